// pellux-pack extract-hidden: the data hidden in a GIF, read exactly as the
// viewer reads it.
#include <string>
#include <vector>

#include "hidden/fish_image.h"
#include "platform/core/streams.h"
#include "tools/lib/file_identity.h"
#include "tools/lib/output_file.h"
#include "tools/pack/args.h"
#include "tools/pack/command.h"

namespace pellux {

namespace {
int run(const std::vector<std::string>& args) {
  const std::vector<std::string> operands = OperandsOnly(args);
  if (operands.size() != 2) throw UsageError{"needs GIF and OUT"};
  TInputFiles inputs;
  TMemoryStream gif;
  const std::vector<uint8_t> bytes = inputs.Read(operands[0]);
  gif.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  inputs.RefuseAsOutput(operands[1]);
  TFishImage reader;
  reader.LoadCarrier(gif);
  TMemoryStream data;
  reader.ExtractPayload(&data);
  WriteOutputFile(operands[1], data.Bytes(), OutputRules{.standardOutput = true});
  return 0;
}

TPackCommandRegistration reg({"extract-hidden", "extract-hidden GIF OUT",
                             "write the data hidden in a GIF as the viewer reads it", &run,
                             "Loads GIF the way the viewer loads its picture, finds the hidden header in its\n"
                             "pixel indices and writes the hidden data to OUT. Exits with 1 and the viewer's\n"
                             "message when there is none or it cannot be read; OUT is then not written. When\n"
                             "the header says no data is present, OUT is written empty. OUT - is standard output."});
}  // namespace

}  // namespace pellux
