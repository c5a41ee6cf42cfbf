#pragma once
// Archive content for tests and benchmarks alike.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace pellux {

// Text-like bytes with runs and noise mixed in, so that every kind of block
// and item turns up.
inline std::vector<uint8_t> MixedContent(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  const std::string words[] = {"frame", "sound", "delay", "picture", "loop", "\r\n", " ", "midi"};
  std::vector<uint8_t> out;
  out.reserve(size);
  while (out.size() < size) {
    switch (random() % 8) {
      case 0: out.insert(out.end(), 20 + random() % 5000, static_cast<uint8_t>(random())); break;
      case 1:
        for (int i = 0; i < 2000; ++i) out.push_back(static_cast<uint8_t>(random()));
        break;
      default:
        for (int i = 0; i < 50; ++i) {
          const std::string& w = words[random() % 8];
          out.insert(out.end(), w.begin(), w.end());
        }
    }
  }
  out.resize(size);
  return out;
}

}  // namespace pellux
