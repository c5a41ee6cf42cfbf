#pragma once
// A read-only mapping of part of a file, as shared bytes: nothing is copied,
// the pages come from the system's file cache as they are touched, and the
// process's claim on them can be given back at any time.
//
// A file that shrinks under its mapping takes pages away that the program
// then faults on: map only a file the system keeps from shrinking (see
// MapOwnExecutablePart).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/core/shared_bytes.h"
#include "platform/os/file_stream.h"

namespace pellux {

class TFileMapping final : public TByteStore {
  // Only Map makes mappings.
  struct TMadeByMap {
    explicit TMadeByMap() = default;
  };

public:
  explicit TFileMapping(TMadeByMap) {}
  // `size` bytes of `file` from `offset`. Raises EReadError ("Stream read
  // error") when they do not lie inside the file or the system refuses the
  // mapping.
  static std::shared_ptr<const TFileMapping> Map(const TFileStream& file, int64_t offset, int64_t size);
  // The same of the file at `path`, opened for it (EFOpenError, "Cannot open
  // file %s", when it cannot be); the mapping outlives the open file.
  static std::shared_ptr<const TFileMapping> Map(const std::string& path, int64_t offset, int64_t size) {
    TFileStream file(path, fmOpenRead | fmShareDenyNone);
    return Map(file, offset, size);
  }
  ~TFileMapping() override;

  // The whole pages inside `part` leave the process's resident set; the
  // system reads them from its cache again when they are touched.
  void GiveBack(std::span<const uint8_t> part) const override;

private:
  // The whole pages (of `pageSize`, a power of two) inside `part`, cut to
  // this mapping's bytes: [first, second), empty when first >= second.
  std::pair<uintptr_t, uintptr_t> wholePagesWithin(std::span<const uint8_t> part, uintptr_t pageSize) const {
    const auto address = [](const uint8_t* at) { return reinterpret_cast<uintptr_t>(at); };
    const uintptr_t begin = std::max(address(part.data()), address(bytes_.data()));
    const uintptr_t end = std::min(address(part.data() + part.size()), address(bytes_.data() + bytes_.size()));
    return {(begin + pageSize - 1) & ~(pageSize - 1), end & ~(pageSize - 1)};
  }

  // Takes over the system's view of `viewSize` bytes; the mapped bytes are
  // `size` of them from `at`.
  void holdView(void* view, size_t viewSize, int64_t at, int64_t size) {
    view_ = view;
    viewSize_ = viewSize;
    bytes_ = std::span<const uint8_t>(static_cast<const uint8_t*>(view) + at, static_cast<size_t>(size));
  }

  void* view_ = nullptr;  // where the system mapped from, a boundary it maps at
  size_t viewSize_ = 0;
};

}  // namespace pellux
