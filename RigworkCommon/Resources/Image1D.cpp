/*
 * Loads an image, copies one row of its RGBA8 pixels and frees the rest, then blends linearly
 * between neighbouring pixels of that row. load clears the row and the width first, so after a
 * failed load sample gives four zeros.
 */
#include "Resources/Image1D.h"

#include "Resources/TextureUtil.h"

#include "core/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

bool Image1D::load(const std::string& sPath, float fRow, int32_t iHeight) {
  m_vecData.clear();
  m_uWidth = 0;
  m_sPath = sPath;
  m_fRow = fRow;
  TextureLoadSettings settings;
  settings.eLayout = resource::TextureResourceLayout_RGBA8;
  settings.uQuality = 2;
  settings.uWidth = 256;
  settings.uHeight = uint32_t(iHeight);
  settings.uNumMips = 1;
  TextureLoadData data;
  if (!TextureUtil::loadTexture(sPath, settings, "$CACHE_DATA/Textures/", data)) {
    RW_LOG_ERROR("Failed to load Image1D at '", sPath, "' could not load texture data.");
    return false;
  }
  const int64_t iLast = int64_t(data.uHeight) - 1;
  // With 64 rows and fRow 0.5 this is floor(0.5 * 63) = 31. The inner max matters for a height of
  // 0, where the upper bound would be -1 and below the lower one, which std::clamp does not allow.
  const int64_t iRow =
      std::clamp<int64_t>(int64_t(std::floor(double(fRow) * double(iLast))), 0, std::max<int64_t>(iLast, 0));
  const uint64_t uRowBytes = uint64_t(data.uWidth) * 4;
  if (uint64_t(iRow) * uRowBytes + uRowBytes > data.uDataSize) {
    RW_LOG_ERROR("Failed to load Image1D at '", sPath, "' texture data size was smaller then selected row.");
    std::free(data.pData);
    return false;
  }
  m_vecData.assign(data.pData + iRow * int64_t(uRowBytes),
                   data.pData + iRow * int64_t(uRowBytes) + uRowBytes);
  m_uWidth = data.uWidth;
  std::free(data.pData);
  return true;
}

std::array<float, 4> Image1D::sample(float t) const {
  if (m_uWidth == 0 || m_vecData.empty()) return {0, 0, 0, 0};
  // With a width of 256, t = 0.5 gives x = 127.5, so pixels 127 and 128 count half each.
  const float x = float(m_uWidth - 1) * t;
  const int64_t iWidth = m_uWidth;
  // Sky and light colours sample inside the row every frame: the divisions are only for the rest.
  const auto wrap = [iWidth](int64_t i) {
    // As an unsigned number a negative i is huge, so one comparison tests both ends. For i = -1
    // and a width of 256 the division path gives 255.
    return uint64_t(i) < uint64_t(iWidth) ? i : ((i % iWidth) + iWidth) % iWidth;
  };
  const float fFloor = std::floor(x);
  const int64_t i0 = wrap(int64_t(fFloor)), i1 = wrap(int64_t(std::floor(x + 1.0f)));
  const float f = x - fFloor;
  std::array<float, 4> out{};
  for (size_t c = 0; c < 4; ++c) {
    const float a = float(m_vecData[size_t(i0) * 4 + c]) * (1.0f / 255.0f);
    const float b = float(m_vecData[size_t(i1) * 4 + c]) * (1.0f / 255.0f);
    out[c] = (1.0f - f) * a + f * b;
  }
  return out;
}
