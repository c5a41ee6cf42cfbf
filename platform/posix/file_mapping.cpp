#include "platform/os/file_mapping.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/errors.h"

namespace pellux {

namespace {

uintptr_t PageSize() {
  static const uintptr_t size = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

std::shared_ptr<const TFileMapping> TFileMapping::Map(const TFileStream& file, int64_t offset, int64_t size) {
  const int fd = static_cast<int>(file.Handle());
  struct stat info {};
  if (offset < 0 || size < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || offset > info.st_size ||
      size > info.st_size - offset)
    throw EReadError(SReadError);
  auto mapping = std::make_shared<TFileMapping>(TMadeByMap{});
  if (size == 0) return mapping;
  // The system maps from page boundaries only.
  const int64_t start = offset - offset % static_cast<int64_t>(PageSize());
  const size_t length = static_cast<size_t>(offset - start + size);
  if (static_cast<int64_t>(length) != offset - start + size) throw EReadError(SReadError);
  void* view = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(start));
  if (view == MAP_FAILED) throw EReadError(SReadError);
  mapping->holdView(view, length, offset - start, size);
  return mapping;
}

TFileMapping::~TFileMapping() {
  if (view_) ::munmap(view_, viewSize_);
}

void TFileMapping::GiveBack(std::span<const uint8_t> part) const {
  // Only ever pages of this mapping: elsewhere the call would drop memory.
  const auto [from, to] = wholePagesWithin(part, PageSize());
  // Pages of a clean file mapping: dropped, they fault in again from the
  // file cache with the same bytes, also under a reader on another thread.
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

}  // namespace pellux
