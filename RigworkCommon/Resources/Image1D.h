#pragma once
// A colour ramp on the CPU: one row of 256 RGBA pixels taken from an image file (through the
// texture cache), sampled with a coordinate that wraps. Any thread; one owner.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Image1D {
public:
  // fRow 0..1 picks the row: 0 the image's bottom row, 1 its top row. iHeight -1 keeps the file's.
  bool load(const std::string& sPath, float fRow, int32_t iHeight);
  std::array<float, 4> sample(float t) const;
  uint32_t getWidth() const { return m_uWidth; }

private:
  std::string m_sPath;
  float m_fRow = 0.0f;
  std::vector<uint8_t> m_vecData;
  uint32_t m_uWidth = 0;
};
