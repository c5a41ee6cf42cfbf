#include "tools/pack/output_folder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "tools/lib/native_path.h"
#include "tools/lib/output_file.h"

namespace pellux {

namespace fs = std::filesystem;

OutputFolder::OutputFolder(const std::string& path, bool force, const InputFiles& inputs, const NameTest& isOurs,
                           const std::string& what)
    : path_(path) {
  std::error_code error;
  const fs::file_status status = fs::status(NativePath(path), error);
  if (!fs::exists(status)) {
    fs::create_directories(NativePath(path), error);
    if (error) throw std::runtime_error(path + ": " + error.message());
    made_ = true;
    return;
  }
  if (!fs::is_directory(status)) throw std::runtime_error(path + ": is not a folder");
  std::vector<fs::path> ours;
  bool others = false;
  for (const fs::directory_entry& entry : fs::directory_iterator(NativePath(path), error)) {
    if (isOurs(Utf8Path(entry.path().filename())) && !entry.is_directory()) ours.push_back(entry.path());
    else others = true;
  }
  if (error) throw std::runtime_error(path + ": " + error.message());
  if ((!ours.empty() || others) && !force)
    throw std::runtime_error(path + ": the folder is not empty; only an empty or new folder is written (--force "
                             "replaces " + what + ", and nothing else)");
  for (const fs::path& old : ours) inputs.RefuseAsOutput(Utf8Path(old));
  for (const fs::path& old : ours) {
    fs::remove(old, error);
    if (error) throw std::runtime_error(Utf8Path(old) + ": " + error.message());
  }
}

OutputFolder::~OutputFolder() {
  if (kept_) return;
  std::error_code ignored;
  for (const std::string& file : written_) fs::remove(NativePath(file), ignored);
  if (made_) fs::remove(NativePath(path_), ignored);  // only when empty again
}

void OutputFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string file = JoinPath(path_, name);
  OutputFile out(file, OutputRules{});
  out.Write(bytes);
  out.Commit();
  written_.push_back(file);
}

}  // namespace pellux
