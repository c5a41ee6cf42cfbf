#include "gif/gif_decode_ahead.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "gif/gif_extension_blocks.h"
#include "gif/gif_unit.h"
#include "platform/core/scope_exit.h"
#include "platform/os/usable_cores.h"

namespace pellux {

namespace {

constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kControlLabel = TGIFGraphicControlExtension::kLabel;
constexpr uint8_t kPlainTextLabel = TGIFTextExtension::kLabel;
constexpr int64_t kControlBytes = 2 + 6;     // introducer, label, the fixed block with its terminator
constexpr int64_t kPlainTextHeader = 2 + 13;  // introducer, label, the fixed text header

// Warnings kept for the reader. Running out of memory here must not look
// like an error of the data, so it is only noted.
class TRecordedWarnings final : public TDecodeWarningSink {
public:
  explicit TRecordedWarnings(std::vector<std::string>& messages) : messages_(messages) {}
  void Warning(const char* message) override {
    try {
      messages_.emplace_back(message);
    } catch (const std::bad_alloc&) {
      failed_ = true;
    }
  }
  bool Failed() const { return failed_; }

private:
  std::vector<std::string>& messages_;
  bool failed_ = false;
};

}  // namespace

TFrameDecodeAhead::TFrameDecodeAhead(const uint8_t* memory, int64_t size, int64_t position, int screenWidth,
                                     int screenHeight, TSharedBytes pages)
    : memory_(memory), size_(size), pages_(std::move(pages)) {
  scan(position, screenWidth, screenHeight);
}

// The flag is set under the lock so that a worker about to wait cannot miss it. A worker in the
// middle of a decode finishes it before the join returns.
TFrameDecodeAhead::~TFrameDecodeAhead() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

int TFrameDecodeAhead::AutomaticWorkers() {
  // On a single processor the threads would only take turns with the reader.
  const int cores = UsableProcessorCount();
  return cores >= 2 ? std::min(cores, kMaxWorkers) : 0;
}

void TFrameDecodeAhead::scan(int64_t pos, int screenWidth, int screenHeight) {
  // The same walk as the frame list's reader, predicting only: where it
  // guesses wrong, the reader finds no match and decodes for itself.
  const uint8_t* m = memory_;
  // Of mapped bytes the walk keeps no more than a step resident.
  int64_t passedFrom = pos;
  auto givePassedBack = [&](int64_t atLeast) {
    const int64_t passed = std::min(pos, size_) - passedFrom;
    if (!pages_ || passed < atLeast || passed <= 0) return;
    pages_->GiveBack(std::span<const uint8_t>(m + passedFrom, static_cast<size_t>(passed)));
    passedFrom = pos;
  };
  TScopeExit giveRestBack([&] { givePassedBack(0); });
  auto skipSubBlocks = [&] {
    while (pos < size_) {
      const uint8_t length = m[pos++];
      if (length == 0) return;
      pos += length;
    }
  };
  for (;;) {
    while (pos < size_ && m[pos] == 0) ++pos;
    if (pos >= size_ || (m[pos] != kExtensionIntroducer && m[pos] != kImageSeparator)) return;

    bool transparent = false;
    bool haveControl = false;
    uint8_t transparentIndex = 0;
    while (pos < size_ && m[pos] == kExtensionIntroducer) {
      if (pos + 1 >= size_) return;
      const uint8_t label = m[pos + 1];
      if (label == kControlLabel) {
        if (pos + kControlBytes > size_) return;
        // The first control block gives the index, any of them the flag.
        if (!haveControl) transparentIndex = m[pos + 6];
        haveControl = true;
        if (m[pos + 3] & 0x01) transparent = true;
        pos += kControlBytes;
      } else {
        pos += label == kPlainTextLabel ? kPlainTextHeader : 2;
        skipSubBlocks();
      }
    }
    if (pos >= size_) return;
    if (m[pos] == kTrailer || m[pos] == 0) continue;  // a frame of extensions only
    if (m[pos] != kImageSeparator || pos + 10 > size_) return;

    int width = GetLE16(m + pos + 5);
    int height = GetLE16(m + pos + 7);
    const uint8_t flags = m[pos + 9];
    if (width == 0 || height == 0) {
      width = screenWidth;
      height = screenHeight;
    }
    pos += 10;
    if (flags & 0x80) pos += int64_t{3} * (2 << (flags & 7));
    if (pos >= size_) return;
    const int64_t dataStart = pos;
    ++pos;  // the minimum code size
    skipSubBlocks();

    const int64_t pixels = int64_t{width} * height;
    const TFrameLayout layout{width, height, (flags & 0x40) != 0,
                              static_cast<uint8_t>(transparent && haveControl ? transparentIndex : 0)};
    if (pixels > 0) {
      jobs_.push_back(Job{dataStart, layout, pixels, JobState::Waiting, nullptr});
      scannedPixels_ += pixels;
    }
    givePassedBack(TSharedBytesStream::kGiveBackStep);
  }
}

int TFrameDecodeAhead::Start(int workers) {
  // With a single frame there is nothing to get ahead on.
  if (jobs_.size() < 2) return 0;
  const int wanted = std::min({workers, kMaxWorkers, static_cast<int>(jobs_.size())});
  for (int i = 0; i < wanted; ++i) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // what runs is enough; the reader decodes the rest
    }
  }
  return static_cast<int>(workers_.size());
}

// Called under the lock. An oversized job counts as claimable so that workers can step past it,
// and an empty window admits any job. Otherwise the sum must fit: with 6 MiB ahead, a 3 MiB frame
// waits until the reader takes or drops something.
bool TFrameDecodeAhead::claimable() const {
  if (nextClaim_ >= jobs_.size()) return false;
  const int64_t bytes = jobs_[nextClaim_].Bytes;
  return bytes > kWindowBytes || bytesAhead_ == 0 || bytesAhead_ + bytes <= kWindowBytes;
}

void TFrameDecodeAhead::work() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return stopping_ || nextClaim_ >= jobs_.size() || claimable(); });
    if (stopping_ || nextClaim_ >= jobs_.size()) return;
    Job& job = jobs_[nextClaim_++];
    // The job stays Waiting, which makes Take return null for it.
    if (job.Bytes > kWindowBytes) continue;  // the reader's
    job.State = JobState::Working;
    bytesAhead_ += job.Bytes;
    hold.unlock();
    std::unique_ptr<TDecodedAhead> result = decode(job);
    hold.lock();
    // The reader passed this job by during the decode. Its bytes were left in the count until now
    // because the buffer still existed.
    if (job.State == JobState::Dropped) {
      bytesAhead_ -= job.Bytes;
    } else {
      job.Result = std::move(result);
      job.State = JobState::Done;
    }
    changed_.notify_all();
  }
}

// Takes the first spare that is large enough and clears only the bytes asked for. Both the
// clearing and the allocation happen outside the lock, so other threads are not held up.
TPixelBuffer TFrameDecodeAhead::zeroedBuffer(int64_t bytes) {
  TPixelBuffer pixels;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (size_t i = 0; i < spares_.size(); ++i) {
      if (spares_[i].Bytes < bytes) continue;
      pixels = std::move(spares_[i].Pixels);
      spareBytes_ -= spares_[i].Bytes;
      spares_.erase(spares_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (pixels) {
    std::memset(pixels.get(), 0, static_cast<size_t>(bytes));
    return pixels;
  }
  return TPixelBuffer(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1)));
}

void TFrameDecodeAhead::Recycle(TPixelBuffer pixels, int64_t bytes) {
  if (!pixels || bytes <= 0) return;
  std::lock_guard<std::mutex> hold(lock_);
  if (stopping_ || spareBytes_ + bytes > kWindowBytes) return;  // freed on the way out
  spares_.push_back(Spare{std::move(pixels), bytes});
  spareBytes_ += bytes;
}

std::unique_ptr<TDecodedAhead> TFrameDecodeAhead::decode(const Job& job) {
  try {
    auto decoded = std::make_unique<TDecodedAhead>();
    decoded->Pixels = zeroedBuffer(job.Bytes);
    if (!decoded->Pixels) return nullptr;
    TRecordedWarnings warnings(decoded->Warnings);
    TImageDataResult result =
        DecodeImageData(memory_, size_, job.Position, decoded->Pixels.get(), job.Layout, &warnings);
    if (warnings.Failed()) return nullptr;
    // Short of memory, the reader's own decode decides what happens.
    if (result.Error) {
      try {
        std::rethrow_exception(result.Error);
      } catch (const std::bad_alloc&) {
        return nullptr;
      } catch (...) {
      }
    }
    decoded->End = result.End;
    decoded->Error = result.Error;
    return decoded;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// A finished job gives back its bytes here; one still being decoded is only marked, and its worker
// gives them back.
void TFrameDecodeAhead::drop(Job& job) {
  if (job.State == JobState::Done) {
    job.Result.reset();
    bytesAhead_ -= job.Bytes;
  }
  job.State = JobState::Dropped;
}

std::unique_ptr<TDecodedAhead> TFrameDecodeAhead::Take(const uint8_t* memory, int64_t position,
                                                      const TFrameLayout& layout) {
  std::unique_lock<std::mutex> hold(lock_);
  if (memory != memory_) return nullptr;
  size_t found = nextTake_;
  while (found < jobs_.size() && jobs_[found].Position < position) ++found;
  if (found >= jobs_.size() || jobs_[found].Position != position) return nullptr;

  // Jobs the reader passed by are of no use any more.
  for (size_t i = nextTake_; i < found; ++i)
    if (jobs_[i].State != JobState::Waiting) drop(jobs_[i]);
  nextClaim_ = std::max(nextClaim_, found);
  nextTake_ = found + 1;
  Job& job = jobs_[found];
  if (readerWaits_ && job.State == JobState::Waiting && !workers_.empty()) {
    // Until a worker claims it, or passes it by as too large.
    changed_.notify_all();
    changed_.wait(hold, [&] { return job.State != JobState::Waiting || nextClaim_ > found || stopping_; });
  }
  if (job.State == JobState::Waiting) {
    nextClaim_ = std::max(nextClaim_, found + 1);
    job.State = JobState::Dropped;
    changed_.notify_all();
    return nullptr;
  }
  changed_.wait(hold, [&job] { return job.State == JobState::Done; });
  std::unique_ptr<TDecodedAhead> decoded = std::move(job.Result);
  bytesAhead_ -= job.Bytes;
  job.State = JobState::Dropped;
  changed_.notify_all();
  if (!(job.Layout == layout) || !decoded) return nullptr;
  ++framesTaken_;
  return decoded;
}

}  // namespace pellux
