// Pictures as PNG files: 8-bit RGBA, deflate's stored blocks (no compression),
// which every PNG reader takes. Enough for the item pictures the program hands
// to containers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace karvex {

// pixels: width x height values 0xAARRGGBB, row by row from the top.
std::string EncodePng(int width, int height, const std::vector<uint32_t>& pixels);

}   // namespace karvex
