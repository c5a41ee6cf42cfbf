#pragma once
#include <cstdint>
#include <vector>

namespace pellux {

// Details printed under a section line of 'inspect'.
void PrintGifDetails(const std::vector<uint8_t>& gif);
// Hidden data in a GIF's pixels, and the package it holds.
void PrintHiddenDetails(const std::vector<uint8_t>& gif);
void PrintMediaArchiveDetails(const std::vector<uint8_t>& archive);

}  // namespace pellux
