#pragma once
// A picture file the game wrote (PNG, JPEG or any format the image library tells by its bytes),
// read back as 8-bit RGB for tests that check what the program saved.
#include <FreeImage.h>

#include <array>
#include <string>
#include <vector>

namespace program_pictures {

struct PictureFile {
  unsigned uWidth = 0, uHeight = 0;
  std::vector<std::array<int, 3>> vecPixels; // bottom row first, as the file stores them
  const std::array<int, 3>& at(unsigned x, unsigned y) const { return vecPixels[size_t(y) * uWidth + x]; }
};

// Empty (0 x 0) when the file cannot be read.
inline PictureFile loadPictureFile(const std::string& sPath) {
  PictureFile picture;
  const FREE_IMAGE_FORMAT eFormat = FreeImage_GetFileType(sPath.c_str(), 0);
  FIBITMAP* pFile = eFormat != FIF_UNKNOWN ? FreeImage_Load(eFormat, sPath.c_str(), 0) : nullptr;
  if (pFile == nullptr) return picture;
  FIBITMAP* pRgb = FreeImage_ConvertTo24Bits(pFile);
  FreeImage_Unload(pFile);
  if (pRgb == nullptr) return picture;
  picture.uWidth = FreeImage_GetWidth(pRgb);
  picture.uHeight = FreeImage_GetHeight(pRgb);
  picture.vecPixels.reserve(size_t(picture.uWidth) * picture.uHeight);
  for (unsigned y = 0; y < picture.uHeight; ++y)
    for (unsigned x = 0; x < picture.uWidth; ++x) {
      RGBQUAD colour{};
      FreeImage_GetPixelColor(pRgb, x, y, &colour);
      picture.vecPixels.push_back({colour.rgbRed, colour.rgbGreen, colour.rgbBlue});
    }
  FreeImage_Unload(pRgb);
  return picture;
}

} // namespace program_pictures
