// pellux-pack hide: writes data into a GIF's pixel indices where the viewer
// looks for hidden data.
#include <string>
#include <vector>

#include "platform/core/streams.h"
#include "tools/lib/hidden_writer.h"
#include "tools/pack/args.h"
#include "tools/pack/command.h"

namespace pellux {

namespace {
int run(const std::vector<std::string>& args) {
  ArgCursor cursor(args);
  std::string output;
  hidden_writer::HideOptions options;
  std::vector<std::string> inputs;
  while (!cursor.done()) {
    const std::string arg = cursor.next();
    if (arg == "-o") {
      output = cursor.value(arg);
    } else if (arg == "--bits") {
      const long long bits = ParseInteger(cursor.value(arg), 1, 4, "--bits");
      if (bits == 3) throw UsageError{"--bits must be 1, 2 or 4"};
      options.bitsPerSample = static_cast<int>(bits);
    } else if (arg == "--layout") {
      options.packageKind = static_cast<uint16_t>(ParseInteger(cursor.value(arg), 1, 2, "--layout"));
    } else if (arg == "--flags") {
      options.flags = static_cast<uint8_t>(ParseInteger(cursor.value(arg), 0, 255, "--flags"));
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError{"unknown option " + arg};
    } else {
      inputs.push_back(arg);
    }
  }
  if (inputs.size() != 2) throw UsageError{"needs CARRIER.gif and DATA"};
  if (output.empty()) throw UsageError{"-o OUT.gif is required"};

  TMemoryStream carrier;
  carrier.LoadFromFile(inputs[0]);
  TMemoryStream data;
  data.LoadFromFile(inputs[1]);
  const std::vector<uint8_t> hidden = hidden_writer::HideInGif(carrier.Bytes(), data.Bytes(), options);
  TMemoryStream out;
  out.WriteBuffer(hidden.data(), static_cast<int64_t>(hidden.size()));
  out.SaveToFile(output);
  return 0;
}

PackCommandRegistration reg(
    {"hide", "hide CARRIER.gif DATA -o OUT.gif [--bits 1|2|4] [--layout 1|2] [--flags N]",
     "hide data in a GIF's pixel indices for the viewer to find", &run,
     "Writes DATA (normally a media package archive) into the low bits of the pixel\n"
     "indices of CARRIER.gif, behind a hidden header the viewer looks for, and saves\n"
     "the result as OUT.gif. Only the image data of the frames that take data is\n"
     "rewritten; every other block is copied as it was.\n"
     "  --bits N     bits per pixel for the data: 1 (default), 2 or 4\n"
     "  --layout N   package layout of the restored data: 1 or 2 (default 2)\n"
     "  --flags N    the header's flags byte, 0 to 255 (default 1: data present)\n"
     "Fails, writing nothing, when the carrier has too little room (the message says\n"
     "how many bytes fit) or has a frame that cannot be rewritten faithfully."});
}  // namespace

}  // namespace pellux
