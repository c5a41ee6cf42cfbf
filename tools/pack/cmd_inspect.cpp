// pellux-pack inspect: what a viewer copy carries.
#include <algorithm>
#include <cstdio>
#include <string>

#include "payload/payload_directory.h"
#include "platform/core/streams.h"
#include "tools/lib/file_identity.h"
#include "tools/lib/executable_kind.h"
#include "tools/lib/payload_text.h"
#include "tools/pack/args.h"
#include "tools/pack/inspect_details.h"

namespace pellux {

namespace {
int run(const std::vector<std::string>& args) {
  const std::vector<std::string> operands = OperandsOnly(args);
  if (operands.size() != 1) throw UsageError{"inspect takes one FILE"};
  TInputFiles inputs;
  const std::vector<uint8_t> bytes = inputs.Read(operands[0]);
  TMemoryStream file;
  file.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  TPayloadDirectory directory = ReadPayloadDirectory(file);
  if (directory.status == TPayloadStatus::psNoMagic) {
    std::printf("%s: no payload\n", operands[0].c_str());
    // A picture on its own: what a presentation of it would carry.
    if (bytes.size() >= 3 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F') {
      std::printf("as the picture of a presentation:\n");
      std::vector<SoundPackage> packages;
      if (auto hidden = PrintGifDetails(bytes)) packages.push_back(std::move(*hidden));
      PrintSlotPlan(packages);
    }
    return 0;
  }
  if (directory.status == TPayloadStatus::psDamaged) {
    std::printf("%s: damaged payload (directory at %u reaches past the end of the file)\n", operands[0].c_str(),
                directory.directoryOffset);
    return 1;
  }
  std::printf("%s: payload\n", operands[0].c_str());
  // The viewer is everything before the payload's directory.
  std::vector<uint8_t> viewer(std::min<uint64_t>(directory.directoryOffset, 4096));
  file.SetPosition(0);
  file.ReadBuffer(viewer.data(), static_cast<int64_t>(viewer.size()));
  std::printf("viewer: %s\n", DescribeExecutable(viewer).c_str());
  std::printf("directory offset: %u\nsections: %zu\n", directory.directoryOffset, directory.sections.size());
  int index = 0;
  std::vector<SoundPackage> packages;
  std::optional<SoundPackage> hidden;  // of the picture shown: the last one
  for (const auto& section : directory.sections) {
    std::printf("section %d: kind %u, %u bytes\n", index++, section.kind, section.length);
    std::vector<uint8_t> data(section.length);
    file.SetPosition(section.dataOffset);
    file.ReadBuffer(data.data(), section.length);
    if (section.kind == 3) std::printf("  author: \"%s\"\n", ShownPayloadText(data).c_str());
    if (section.kind == 4) std::printf("  homepage: \"%s\"\n", ShownPayloadText(data).c_str());
    if (section.kind == 5) std::printf("  sound font for the MIDI sounds\n");
    if (section.kind == 1) hidden = PrintGifDetails(data);
    if (section.kind == 2) {
      if (auto package = PrintMediaArchiveDetails(data)) {
        package->origin = "section " + std::to_string(index - 1);
        packages.push_back(std::move(*package));
      }
    }
  }
  if (hidden) packages.push_back(std::move(*hidden));
  PrintSlotPlan(packages);
  return 0;
}

TPackCommandRegistration registration({
    "inspect",
    "inspect FILE",
    "list what a viewer copy carries",
    &run,
    "Says whether FILE carries a payload; if so says which system its viewer is for\n"
    "(Windows or Linux, from the executable's headers), prints the directory offset and one line\n"
    "per section (kind and length), with the author and homepage texts, and for a GIF\n"
    "section its logical screen size and frames, and the sounds of media sections and\n"
    "of the picture's hidden package. Last come the sound slots the viewer fills from\n"
    "them, numbered as the viewer numbers them (which also names bgN.mid and mpegN.mp3).\n"
    "A GIF without a payload is described as the picture of a presentation.",
});
}  // namespace

}  // namespace pellux
