// pellux-pack view: opens a received presentation by reading it, never by
// running it. Its payload, section for section as it was written, goes into
// a private copy of the installed viewer, which shows it as the presentation
// itself would. A Windows copy plays on Linux and a Linux one on Windows,
// since the payload is the same on both.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "payload/payload_directory.h"
#include "platform/core/streams.h"
#include "tools/lib/file_identity.h"
#include "tools/pack/args.h"
#include "tools/pack/build_checks.h"
#include "tools/pack/check_report.h"
#include "tools/pack/command.h"
#include "tools/pack/error_dialog.h"
#include "tools/pack/private_viewer_run.h"
#include "tools/pack/reader_messages.h"
#include "tools/pack/viewer_location.h"

namespace pellux {

namespace {
bool isGif(const std::vector<uint8_t>& file) {
  return file.size() >= 6 && file[0] == 'G' && file[1] == 'I' && file[2] == 'F';
}

// The sections SHOW carries, in its order, unknown kinds too: what the viewer
// passes over it passes over in our copy as well. A GIF (perhaps with hidden
// sounds) is shown as a presentation of that picture alone.
std::vector<TPayloadSectionData> payloadOf(const std::vector<uint8_t>& file, const std::string& name) {
  TMemoryStream stream;
  stream.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
  const TPayloadDirectory directory = ReadPayloadDirectory(stream);
  if (directory.status == TPayloadStatus::psDamaged)
    throw std::runtime_error(name + ": not a presentation that can be shown: its payload is damaged");
  if (directory.status == TPayloadStatus::psNoMagic) {
    if (isGif(file)) return {{skGif, file}};
    throw std::runtime_error(name + ": not a presentation: it carries no pictures or sounds to show");
  }
  std::vector<TPayloadSectionData> sections;
  for (const TPayloadSection& section : directory.sections)
    sections.push_back({section.kind, std::vector<uint8_t>(file.begin() + section.dataOffset,
                                                           file.begin() + section.dataOffset + section.length)});
  return sections;
}

int show(const std::string& path, std::string viewerPath) {
  TInputFiles inputs;
  const std::vector<TPayloadSectionData> sections = payloadOf(inputs.Read(path), path);
  if (viewerPath.empty()) viewerPath = DefaultViewerPath();
  const std::vector<uint8_t> viewer = inputs.Read(viewerPath);
  TCheckReport report(false);
  CheckViewer(viewer, viewerPath, "", report);
  const int status = ShowInPrivateViewerCopy(viewer, sections);
  if (status != 0) throw std::runtime_error("the viewer ended with status " + std::to_string(status));
  return 0;
}

int run(const std::vector<std::string>& args) {
  TArgCursor cursor(args);
  std::vector<std::string> operands;
  std::string viewer;
  bool dialog = false;
  while (!cursor.done()) {
    const std::string arg = cursor.next();
    if (cursor.positional()) operands.push_back(arg);
    else if (arg == "--dialog") dialog = true;
    else if (arg == "--viewer") viewer = cursor.value(arg);
    else throw UsageError{"unknown option " + arg};
  }
  if (operands.size() != 1) throw UsageError{"needs SHOW"};
  try {
    return show(operands[0], viewer);
  } catch (const std::exception& e) {
    if (dialog && !ShowErrorDialog("Pellux presentation viewer", "Cannot show " + Explained(e.what())))
      std::fprintf(stderr, "pellux-pack: view: no dialog could be shown (no display, or none of zenity, "
                           "kdialog, xmessage installed)\n");
    throw;
  }
}

TPackCommandRegistration registration({
    "view",
    "view SHOW [--viewer PATH] [--dialog]",
    "show a received presentation without running it",
    &run,
    "Reads what SHOW carries (a presentation for Linux or Windows, made by any builder,\n"
    "or a GIF with hidden sounds) and shows it in a private copy of the installed viewer,\n"
    "as SHOW itself would, then removes the copy. SHOW is never run, and needs no\n"
    "permission to be executed. --viewer PATH uses another viewer; --dialog shows a\n"
    "failure in a message box as well (for file managers, which hide standard error).\n"
    "Exits with 1 when SHOW carries nothing to show or the viewer does not end normally.",
});
}  // namespace

}  // namespace pellux
