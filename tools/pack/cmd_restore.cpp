// pellux-pack restore: restores an archive exactly as the viewer does, into
// memory through the archive component's stream restore, then saves it.
#include <cstdio>
#include <string>
#include <vector>

#include "archive/backup_file.h"
#include "platform/core/streams.h"
#include "tools/lib/file_identity.h"
#include "tools/lib/output_file.h"
#include "tools/pack/args.h"
#include "tools/pack/command.h"
#include "tools/pack/reader_messages.h"

namespace pellux {

namespace {
// An entry name from the archive, safe to print: other bytes than printable
// ASCII are shown as \xNN.
std::string printable(const std::string& name) {
  std::string text;
  for (const unsigned char c : name) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      text += char(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    }
  }
  return text;
}

int run(const std::vector<std::string>& args) {
  const std::vector<std::string> operands = OperandsOnly(args);
  if (operands.size() != 2) throw UsageError{"needs ARCHIVE and OUT"};
  TInputFiles inputs;
  const std::vector<uint8_t> bytes = inputs.Read(operands[0]);
  inputs.RefuseAsOutput(operands[1]);
  TMemoryStream archive;
  archive.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  archive.SetPosition(0);
  TMemoryStream restored;

  TBackupFile backup;
  bool reported = false;
  // Each report names the archive, and the entry where one was being read.
  auto report = [&](const std::string& text) {
    const std::string& entry = backup.CurrentEntryName();
    std::fprintf(stderr, "pellux-pack: restore: %s: %s%s\n", operands[0].c_str(),
                 entry.empty() ? "" : ("entry \"" + printable(entry) + "\": ").c_str(), Explained(text).c_str());
    reported = true;
  };
  backup.OnError = [&report](TBackupFile*, int32_t, const std::string& text) { report(text); };
  if (!backup.RestoreStream(&archive, &restored)) {
    if (!reported) report("restore failed");
    return 1;
  }
  WriteOutputFile(operands[1], restored.Bytes(), OutputRules{.standardOutput = true});
  return 0;
}

TPackCommandRegistration reg({"restore", "restore ARCHIVE OUT", "restore an archive as the viewer does", &run,
                             "Restores ARCHIVE in memory the way the viewer restores a media package and writes\n"
                             "the restored bytes to OUT. Exits with 1, printing the error report (or \"restore\n"
                             "failed\"), when the restore does not succeed; OUT is then not written."});
}  // namespace

}  // namespace pellux
