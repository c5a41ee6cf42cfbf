#include "platform/win32/windows_api.h"

#include "platform/core/errors.h"
#include "platform/os/file_mapping.h"

namespace pellux {

namespace {

SYSTEM_INFO SystemInfo() {
  SYSTEM_INFO info{};
  ::GetSystemInfo(&info);
  return info;
}

const SYSTEM_INFO& System() {
  static const SYSTEM_INFO info = SystemInfo();
  return info;
}

}  // namespace

std::shared_ptr<const TFileMapping> TFileMapping::Map(const TFileStream& file, int64_t offset, int64_t size) {
  HANDLE handle = reinterpret_cast<HANDLE>(file.Handle());
  LARGE_INTEGER fileSize{};
  if (offset < 0 || size < 0 || !::GetFileSizeEx(handle, &fileSize) || offset > fileSize.QuadPart ||
      size > fileSize.QuadPart - offset)
    throw EReadError(SReadError);
  auto mapping = std::make_shared<TFileMapping>(TMadeByMap{});
  if (size == 0) return mapping;
  // Views start at the allocation granularity only.
  const int64_t start = offset - offset % static_cast<int64_t>(System().dwAllocationGranularity);
  const int64_t length = offset - start + size;
  if (length > static_cast<int64_t>(SIZE_MAX)) throw EReadError(SReadError);
  HANDLE section = ::CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!section) throw EReadError(SReadError);
  // The view keeps the section alive; while it exists the file cannot be
  // cut below it.
  void* view = ::MapViewOfFile(section, FILE_MAP_READ, static_cast<DWORD>(static_cast<uint64_t>(start) >> 32),
                               static_cast<DWORD>(start & 0xFFFFFFFF), static_cast<SIZE_T>(length));
  ::CloseHandle(section);
  if (!view) throw EReadError(SReadError);
  mapping->holdView(view, static_cast<size_t>(length), offset - start, size);
  return mapping;
}

TFileMapping::~TFileMapping() {
  if (view_) ::UnmapViewOfFile(view_);
}

void TFileMapping::GiveBack(std::span<const uint8_t> part) const {
  // Only ever pages of this view.
  const auto [from, to] = wholePagesWithin(part, System().dwPageSize);
  // Unlocking pages that are not locked takes them out of the working set
  // (and fails with ERROR_NOT_LOCKED, which is expected): they stay valid
  // and fault back in from the file cache. The call rounds out to whole
  // pages, hence the inward rounding above.
  if (to > from) ::VirtualUnlock(reinterpret_cast<void*>(from), to - from);
}

}  // namespace pellux
