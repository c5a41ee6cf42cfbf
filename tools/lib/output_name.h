#pragma once
// Where an output name leads (POSIX). Links are followed only where the
// kernel's protected-links rule would follow them: the link belongs to us or
// to its folder's owner, or the folder is not sticky and world-writable. A
// link that another user placed in /tmp therefore cannot send our output
// onto one of our files. The folder that holds the final name is returned
// open, so that the name is created and renamed relative to it and never
// resolved through a path again.
#ifndef _WIN32
#include <sys/stat.h>

#include <string>

#include "tools/lib/unique_fd.h"

namespace pellux {

struct TResolvedName {
  TUniqueFd folder;        // the folder that holds `name`
  std::string folderPath;  // that folder, for messages
  std::string name;        // one component, no slash
  bool exists = false;     // `info` describes what stands at `name` (never a link)
  struct stat info {};
};

// std::runtime_error "PATH: reason" where a link is not followed or the
// folder cannot be opened.
TResolvedName ResolveOutputName(const std::string& path);

// The last component of a path and the folder part before it ("." when none).
std::string FolderPartOf(const std::string& path);
std::string LastPartOf(const std::string& path);

}  // namespace pellux
#endif
