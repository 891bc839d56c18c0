#pragma once
// Uncompressed 32-bit TGA files written by hand, so tests can feed image loaders pixels they know.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

struct TestPixel {
  uint8_t r, g, b, a;
};

// Rows are stored bottom row first (the TGA default origin); pixel(x, y) counts y from the bottom.
inline void writeTga(const std::filesystem::path& path, uint32_t uWidth, uint32_t uHeight,
                     const std::function<TestPixel(uint32_t, uint32_t)>& pixel) {
  uint8_t header[18] = {};
  header[2] = 2; // uncompressed true colour
  header[12] = uint8_t(uWidth), header[13] = uint8_t(uWidth >> 8);
  header[14] = uint8_t(uHeight), header[15] = uint8_t(uHeight >> 8);
  header[16] = 32;
  header[17] = 8; // 8 alpha bits, bottom-left origin
  std::vector<uint8_t> vecBytes(header, header + 18);
  for (uint32_t y = 0; y < uHeight; ++y)
    for (uint32_t x = 0; x < uWidth; ++x) {
      const TestPixel p = pixel(x, y);
      vecBytes.insert(vecBytes.end(), {p.b, p.g, p.r, p.a});
    }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(vecBytes.data()), vecBytes.size());
}
