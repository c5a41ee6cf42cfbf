// pellux-pack archive: packs files into an archive the viewer restores.
#include <string>
#include <vector>

#include "archive/file_date.h"
#include "platform/core/errors.h"
#include "platform/core/streams.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/file_identity.h"
#include "tools/lib/output_file.h"
#include "tools/pack/args.h"
#include "tools/pack/command.h"

namespace pellux {

namespace {
// With no slash the whole path is the name, and "a/b.txt" gives "b.txt". A path ending in a slash
// gives an empty string, which run refuses.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int run(const std::vector<std::string>& args) {
  TArgCursor cursor(args);
  std::string output;
  TArchiveOptions options;
  std::vector<std::string> files;
  while (!cursor.done()) {
    const std::string arg = cursor.next();
    if (cursor.positional()) {
      files.push_back(arg);
    } else if (arg == "-o") {
      output = cursor.value(arg);
    } else if (arg == "--method") {
      const std::string method = cursor.value(arg);
      if (method == "ec2") options.method = TArchiveMethod::ec2;
      else if (method == "ecs") options.method = TArchiveMethod::ecs;
      else throw UsageError{"--method must be ec2 or ecs, not '" + method + "'"};
    } else if (arg == "--title") {
      options.title = cursor.value(arg);
    } else if (arg == "--file-list") {
      options.fileList = true;
    } else {
      throw UsageError{"unknown option " + arg};
    }
  }
  if (output.empty()) throw UsageError{"-o OUT is required"};
  if (files.empty()) throw UsageError{"no FILE to pack"};

  TInputFiles inputs;
  std::vector<TArchiveEntry> entries;
  for (const std::string& path : files) {
    if (path == "-") throw UsageError{"an archive entry needs a file name; - is not one"};
    std::vector<uint8_t> content = inputs.Read(path);
    TArchiveEntry entry;
    entry.name = BaseName(path);
    if (entry.name.empty()) throw Exception("No file name in '" + path + "'");
    entry.fileDate = FileAge(path);
    entry.data = std::move(content);
    entries.push_back(std::move(entry));
  }
  TMemoryStream archive;
  WriteArchive(archive, entries, options);
  inputs.RefuseAsOutput(output);
  WriteOutputFile(output, archive.Bytes(), OutputRules{.standardOutput = true});
  return 0;
}

TPackCommandRegistration reg({"archive", "archive -o OUT [--method ec2|ecs] [--title TEXT] [--file-list] FILE...",
                             "pack files into an archive that the viewer restores", &run,
                             "Writes an archive with one entry per FILE, named by the file's name and dated by its\n"
                             "modification time.\n"
                             "  -o OUT           the archive to write (- for standard output)\n"
                             "  --method ec2     zlib blocks, stored where zlib does not pay (the default)\n"
                             "  --method ecs     LZRW1KH blocks\n"
                             "  --title TEXT     the archive title\n"
                             "  --file-list      add a FILE:LIST entry naming the files"});
}  // namespace

}  // namespace pellux
