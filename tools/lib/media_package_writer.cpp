#include "tools/lib/media_package_writer.h"

#include <stdexcept>

namespace pellux {

namespace {
void put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

class TReader {
public:
  explicit TReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint32_t take(int n) {
    need(n);
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | bytes_[at_ + i];
    at_ += n;
    return v;
  }
  std::vector<uint8_t> bytes(int64_t n) {
    if (n < 0) throw std::runtime_error("negative length in package");
    need(n);
    std::vector<uint8_t> out(bytes_.begin() + static_cast<long>(at_), bytes_.begin() + static_cast<long>(at_ + n));
    at_ += static_cast<size_t>(n);
    return out;
  }
  bool atEnd() const { return at_ == bytes_.size(); }

private:
  void need(int64_t n) {
    if (static_cast<uint64_t>(n) > bytes_.size() - at_) throw std::runtime_error("package is cut short");
  }
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
};
}  // namespace

std::vector<uint8_t> BuildPackageLayout2(const std::vector<TPackageItem>& items) {
  if (items.size() > 32) throw std::runtime_error("a package holds at most 32 sounds");
  std::vector<uint8_t> out;
  put(out, items.size(), 2);
  for (const auto& item : items) {
    if (item.kind != 100 && item.kind != 101 && item.kind != 102) throw std::runtime_error("unknown sound kind");
    if (item.frames.size() > 128) throw std::runtime_error("a sound has at most 128 trigger frames");
    out.push_back(item.kind);
    put(out, item.data.size(), 4);
    out.insert(out.end(), item.data.begin(), item.data.end());
    put(out, item.frames.size(), 2);
    for (uint16_t f : item.frames) put(out, f, 2);
  }
  return out;
}

std::vector<uint8_t> BuildPackageLayout1(const std::string& midiExtension, const std::vector<uint8_t>& midi,
                                         const std::vector<uint8_t>& wave, const std::vector<uint16_t>& waveFrames) {
  if (midiExtension.size() > 4) throw std::runtime_error("the MIDI extension has at most 4 characters");
  if (waveFrames.size() > 128) throw std::runtime_error("a sound has at most 128 trigger frames");
  std::vector<uint8_t> out;
  out.reserve(1 + midiExtension.size() + 8 + midi.size() + wave.size() + 2 + 2 * waveFrames.size());
  out.push_back(static_cast<uint8_t>(midiExtension.size()));
  for (char c : midiExtension) out.push_back(static_cast<uint8_t>(c));
  put(out, midi.size(), 4);
  out.insert(out.end(), midi.begin(), midi.end());
  put(out, wave.size(), 4);
  if (!wave.empty()) {
    out.insert(out.end(), wave.begin(), wave.end());
    put(out, waveFrames.size(), 2);
    for (uint16_t f : waveFrames) put(out, f, 2);
  }
  return out;
}

std::vector<TPackageItem> ParsePackage(const std::vector<uint8_t>& package, int layout) {
  TReader r(package);
  std::vector<TPackageItem> items;
  if (layout == 1) {
    uint32_t e = r.take(1);
    std::vector<uint8_t> ext = r.bytes(e);
    auto m = static_cast<int32_t>(r.take(4));
    if (m > 0) {
      std::string extension(ext.begin(), ext.end());
      for (char& c : extension) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      items.push_back({100, r.bytes(m), {1}, extension != ".MID"});
    }
    auto w = static_cast<int32_t>(r.take(4));
    if (w > 0) {
      TPackageItem wav{101, r.bytes(w), {}};
      uint32_t f = r.take(2);
      for (uint32_t i = 0; i < f; ++i) wav.frames.push_back(static_cast<uint16_t>(r.take(2)));
      wav.ignoredByViewer = f == 0;
      items.push_back(std::move(wav));
    }
  } else if (layout == 2) {
    uint32_t n = r.take(2);
    for (uint32_t i = 0; i < n; ++i) {
      TPackageItem item;
      item.kind = static_cast<uint8_t>(r.take(1));
      if (item.kind != 100 && item.kind != 101 && item.kind != 102) throw std::runtime_error("unknown sound kind");
      item.data = r.bytes(static_cast<int32_t>(r.take(4)));
      uint32_t f = r.take(2);
      for (uint32_t j = 0; j < f; ++j) item.frames.push_back(static_cast<uint16_t>(r.take(2)));
      items.push_back(std::move(item));
    }
  } else {
    throw std::runtime_error("unknown package layout");
  }
  if (!r.atEnd()) throw std::runtime_error("bytes after the package's last sound");
  return items;
}

}  // namespace pellux
