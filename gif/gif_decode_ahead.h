#pragma once
// Frames of a picture held in memory, decoded ahead of the reader by a few
// threads. The reader still walks the stream in order; when it reaches a
// frame's image data it takes what was decoded there (pixels, the warnings
// in their order, where the data ended, the error that stopped it) and
// reports it as if it had decoded the data itself. Anything it does not
// take, or that does not match the frame it has read, is thrown away.
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gif/gif_lzw.h"
#include "gif/gif_subimage.h"
#include "platform/core/shared_bytes.h"

namespace pellux {

// One frame's image data decoded away from its frame.
struct TDecodedAhead {
  TPixelBuffer Pixels;  // Width x Height bytes, finished as DecodeFrame leaves them
  std::vector<std::string> Warnings;
  int64_t End = 0;  // where the decoder left the data
  std::exception_ptr Error;
};

class TFrameDecodeAhead {
public:
  // Bytes of decoded pixels held ahead of the reader at most; a frame
  // larger than this is left to the reader.
  static constexpr int64_t kWindowBytes = int64_t{8} << 20;
  static constexpr int kMaxWorkers = 4;

  // Walks the block structure from `position` (just after the header) as
  // the reader will, noting where each frame's image data starts and the
  // layout its frame will have. Reads only inside memory[0..size). When
  // `pages` holds that memory, the walk gives back what it has passed.
  TFrameDecodeAhead(const uint8_t* memory, int64_t size, int64_t position, int screenWidth, int screenHeight,
                    TSharedBytes pages = nullptr);
  // Stops the workers and waits for them; results not taken are dropped.
  ~TFrameDecodeAhead();
  TFrameDecodeAhead(const TFrameDecodeAhead&) = delete;
  TFrameDecodeAhead& operator=(const TFrameDecodeAhead&) = delete;

  // Threads worth starting for this process: 0 on a single processor.
  static int AutomaticWorkers();
  int FrameCount() const { return static_cast<int>(jobs_.size()); }
  int64_t ScannedPixels() const { return scannedPixels_; }
  // Starts up to `workers` threads; the number started (none for fewer
  // than two frames, or when the system gives no thread).
  int Start(int workers);
  // Take waits for a worker to claim each frame rather than leaving the
  // frames no worker has started on to the reader: every frame a worker can
  // decode is decoded ahead, however the threads are scheduled.
  void SetReaderWaits(bool waits) { readerWaits_ = waits; }

  // The decode of the image data at memory[position] for a frame of
  // `layout`, waiting for it when a worker has it in hand; null when the
  // reader is to decode the data itself (nothing was noted there, the
  // layout differs, or no worker has started on it: then no worker will).
  std::unique_ptr<TDecodedAhead> Take(const uint8_t* memory, int64_t position, const TFrameLayout& layout);
  // A pixel buffer the reader is done with, for a later frame's decode.
  void Recycle(TPixelBuffer pixels, int64_t bytes);
  // Decodes Take has handed over so far.
  int FramesTaken() const { return framesTaken_; }

private:
  enum class JobState { Waiting, Working, Done, Dropped };
  struct Job {
    int64_t Position;
    TFrameLayout Layout;
    int64_t Bytes;
    JobState State = JobState::Waiting;
    std::unique_ptr<TDecodedAhead> Result;
  };
  void scan(int64_t position, int screenWidth, int screenHeight);
  void work();
  std::unique_ptr<TDecodedAhead> decode(const Job& job);
  bool claimable() const;
  // Under the lock: a job the reader passed by.
  void drop(Job& job);

  const uint8_t* memory_;
  int64_t size_;
  TSharedBytes pages_;
  int64_t scannedPixels_ = 0;
  std::vector<Job> jobs_;
  std::mutex lock_;
  std::condition_variable changed_;
  size_t nextClaim_ = 0;  // jobs before it are the workers' or passed by
  size_t nextTake_ = 0;   // jobs before it are the reader's or passed by
  int64_t bytesAhead_ = 0;  // pixels being decoded or waiting to be taken
  bool stopping_ = false;
  bool readerWaits_ = false;
  int framesTaken_ = 0;  // the reader's thread only
  struct Spare {
    TPixelBuffer Pixels;
    int64_t Bytes;
  };
  // Zero-filled buffers of at least `bytes`: a spare or a new one.
  TPixelBuffer zeroedBuffer(int64_t bytes);
  std::vector<Spare> spares_;  // at most kWindowBytes together
  int64_t spareBytes_ = 0;
  std::vector<std::thread> workers_;
};

}  // namespace pellux
