#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/media_package_writer.h"

namespace pellux {

// Restores an archive through the viewer's own archive component; throws
// std::runtime_error with the component's report when it fails.
std::vector<uint8_t> RestoreArchiveBytes(const std::vector<uint8_t>& archive);
// One line per sound of a package.
void PrintPackageItems(const std::vector<TPackageItem>& items, const char* indent);

}  // namespace pellux
