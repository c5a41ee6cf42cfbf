#pragma once
#include <cstdint>
#include <vector>

// The demo presentation's picture as GIF bytes.
std::vector<uint8_t> MakeDemoPicture();
