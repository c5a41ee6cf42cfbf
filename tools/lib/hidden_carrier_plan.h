#pragma once
// Which colour table each frame uses, how its frames use it, the tables
// arranged for a number of bits per sample, and the walk over the pixels the
// viewer's reader will take once the frames are remapped: frames in stream
// order, indices first to last; in a picture of several frames an index
// equal to the frame's skip index is passed over, the last pixel of a frame
// being tested against the next frame's; a frame without pixels, and the
// last pixel of the last frame, end the walk (the reader fails on them).
// Where the frames that share the global table show more colours together
// than its groups hold, the frames that would not fit get a local table of
// their own (a copy of the global one, arranged for that frame alone), so
// that every frame whose colours fit stays exact.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/lib/hidden_palette.h"

namespace pellux {

class TGIFImage;

namespace hidden_writer {

struct FrameFacts {
  const uint8_t* pixels = nullptr;  // display order; null when the frame has none
  int32_t count = 0;
  int table = -1;                   // 0 the global table, 1 + frame a local one, -1 none
  bool ownTable = false;            // took the global table, gets a local copy
  int transparent = -1;             // the index drawn transparent, -1 for none
  int skip = -1;                    // the index the reader passes over, -1 for none
};

class TCarrierPlan {
public:
  TCarrierPlan(const TGIFImage& picture, int bits);

  int Bits() const { return bits_; }
  int FrameCount() const { return static_cast<int>(frames_.size()); }
  const FrameFacts& Frame(int frame) const { return frames_[static_cast<size_t>(frame)]; }
  // The frames that use a table, in order.
  const std::vector<int>& FramesUsing(int table) const { return users_[static_cast<size_t>(table)]; }
  // Frames that took the global table and get a local copy of their own:
  // they are rewritten whenever the global table is.
  const std::vector<int>& FramesGivenOwnTable() const { return givenOwnTable_; }
  // A table's entries as the viewer has them (the global one filled up).
  const std::vector<Rgb>& TableEntries(int table) const { return tables_[static_cast<size_t>(table)].entries; }

  // Arranges the table on first use; HideError when it cannot be.
  const TableArrangement& Arrangement(int table);
  // Old index -> the index a frame's pixel gets: its table's arrangement
  // once the table is arranged and the frame has pixels to remap, otherwise
  // the index itself.
  const std::array<uint8_t, 256>& RemapTable(int frame) const;
  // The skip index a frame will have in the written stream.
  int RemappedSkip(int frame) const;

  // Usable pixels when every frame is remapped.
  int64_t CountUsable();

  // Calls enter(frame) before the walk reads a frame's first pixel, and
  // visit(frame, offset, value, skipped) for each pixel the reader takes
  // (skipped false, value the remapped index, whose low bits take a sample)
  // and for a last pixel that has to become the next frame's skip index to
  // keep its colour (skipped true, value that index). visit returns whether
  // the walk goes on.
  template <class Enter, class Visit>
  void Walk(Enter&& enter, Visit&& visit);

private:
  // Which users of the global table get a local copy instead.
  void SplitGlobalTable(const std::vector<std::array<uint64_t, 256>>& counts);
  void AddUse(int frame, const std::array<uint64_t, 256>& counts);

  std::vector<FrameFacts> frames_;
  std::vector<int> givenOwnTable_;
  std::vector<TableUse> tables_;
  std::vector<std::vector<int>> users_;
  std::vector<std::optional<TableArrangement>> arranged_;
  int bits_;
};

template <class Enter, class Visit>
void TCarrierPlan::Walk(Enter&& enter, Visit&& visit) {
  const int frameCount = FrameCount();
  const bool skipping = frameCount > 1;
  for (int f = 0; f < frameCount; ++f) {
    const FrameFacts& frame = Frame(f);
    if (frame.count == 0) return;
    enter(f);
    const int skip = skipping ? RemappedSkip(f) : -1;
    const std::array<uint8_t, 256>& remap = RemapTable(f);
    for (int32_t p = 0; p + 1 < frame.count; ++p) {
      const uint8_t value = remap[frame.pixels[p]];
      if (value != skip && !visit(f, p, value, false)) return;
    }
    if (f + 1 == frameCount) return;
    // The reader enters the next frame before it tests the last pixel.
    enter(f + 1);
    const int next = RemappedSkip(f + 1);
    const uint8_t value = remap[frame.pixels[frame.count - 1]];
    if (value == next) continue;
    const bool sameGroup = next >= 0 && (next >> bits_) == (value >> bits_);
    if (!visit(f, frame.count - 1, sameGroup ? static_cast<uint8_t>(next) : value, sameGroup)) return;
  }
}

}  // namespace hidden_writer

}  // namespace pellux
