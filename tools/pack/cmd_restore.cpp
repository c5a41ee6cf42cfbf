// pellux-pack restore: restores an archive exactly as the viewer does, into
// memory through the archive component's stream restore, then saves it.
#include <cstdio>
#include <string>
#include <vector>

#include "archive/backup_file.h"
#include "platform/core/streams.h"
#include "tools/pack/args.h"
#include "tools/pack/command.h"

namespace pellux {

namespace {
int run(const std::vector<std::string>& args) {
  if (args.size() != 2) throw UsageError{"needs ARCHIVE and OUT"};
  TMemoryStream archive;
  archive.LoadFromFile(args[0]);
  TMemoryStream restored;

  TBackupFile backup;
  bool reported = false;
  backup.OnError = [&reported](TBackupFile*, int32_t, const std::string& text) {
    std::fprintf(stderr, "pellux-pack restore: %s\n", text.c_str());
    reported = true;
  };
  if (!backup.RestoreStream(&archive, &restored)) {
    if (!reported) std::fprintf(stderr, "pellux-pack restore: restore failed\n");
    return 1;
  }
  restored.SaveToFile(args[1]);
  return 0;
}

PackCommandRegistration reg({"restore", "restore ARCHIVE OUT", "restore an archive as the viewer does", &run,
                             "Restores ARCHIVE in memory the way the viewer restores a media package and writes\n"
                             "the restored bytes to OUT. Exits with 1, printing the error report (or \"restore\n"
                             "failed\"), when the restore does not succeed; OUT is then not written."});
}  // namespace

}  // namespace pellux
