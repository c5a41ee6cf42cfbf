#pragma once
// A stream that wraps another and is not a memory stream itself: readers
// take the road through the stream calls unless given the bytes.
#include <cstdint>

#include "platform/core/streams.h"

namespace pellux {

class TForwardingStream final : public TStream {
public:
  explicit TForwardingStream(TStream& inner) : inner_(inner) {}
  int64_t Read(void* buffer, int64_t count) override { return inner_.Read(buffer, count); }
  int64_t Write(const void* buffer, int64_t count) override { return inner_.Write(buffer, count); }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return inner_.Seek(offset, origin); }
  void SetSize(int64_t size) override { inner_.SetSize(size); }

private:
  TStream& inner_;
};

}  // namespace pellux
