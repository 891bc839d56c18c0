#pragma once
// The frame the game last drew, read back from its back buffer, so that program tests check what a
// person sees; with RIGWORK_TEST_SHOTS set a test can keep a frame there to look at.
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/shell/Rigwork.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace frame_readback {

// Rows from the top, RGBA.
struct Frame {
  uint32_t uWidth = 0, uHeight = 0;
  std::vector<uint8_t> vecPixels;
  bool valid() const { return uWidth != 0 && vecPixels.size() == size_t(uWidth) * uHeight * 4; }
  std::array<int, 3> at(int iX, int iY) const {
    const uint8_t* p = &vecPixels[(size_t(iY) * uWidth + size_t(iX)) * 4];
    return {p[0], p[1], p[2]};
  }
  // The summed colour difference of one pixel against another frame.
  int difference(const Frame& other, uint32_t uX, uint32_t uY) const {
    const size_t uPixel = (size_t(uY) * uWidth + uX) * 4;
    int iDelta = 0;
    for (size_t c = 0; c < 3; ++c)
      iDelta += std::abs(int(vecPixels[uPixel + c]) - int(other.vecPixels[uPixel + c]));
    return iDelta;
  }
};

inline Frame readFrame(Rigwork& game) {
  Frame frame;
  if (!game.getRenderDevice()->readBackBuffer(frame.vecPixels)) return {};
  frame.uWidth = game.getRenderDevice()->getBackBufferWidth();
  frame.uHeight = frame.uWidth != 0 ? uint32_t(frame.vecPixels.size() / 4 / frame.uWidth) : 0;
  return frame;
}

// How a picture box was drawn over a plain backdrop: the shares of the box's pixels within 60 of a
// colour (summed over the channels) and further than 40 from the box's most common colour (its
// backdrop). A picture of thin lines in that colour has some of each; a box filled flat has none
// unlike its most common colour.
struct BoxShares {
  double fOfColour = 0.0, fUnlikeBackdrop = 0.0;
};
inline BoxShares boxShares(const Frame& frame, int iLeft, int iTop, int iWidth, int iHeight,
                           const std::array<int, 3>& colour) {
  BoxShares shares;
  if (!frame.valid() || iWidth <= 0 || iHeight <= 0 || iLeft < 0 || iTop < 0 ||
      uint32_t(iLeft + iWidth) > frame.uWidth || uint32_t(iTop + iHeight) > frame.uHeight)
    return shares;
  std::vector<std::pair<std::array<int, 3>, int>> vecSeen;
  for (int y = iTop; y < iTop + iHeight; ++y)
    for (int x = iLeft; x < iLeft + iWidth; ++x) {
      const std::array<int, 3> rgb = frame.at(x, y);
      auto it =
          std::find_if(vecSeen.begin(), vecSeen.end(), [&](const auto& seen) { return seen.first == rgb; });
      if (it == vecSeen.end())
        vecSeen.push_back({rgb, 1});
      else
        ++it->second;
    }
  const std::array<int, 3> backdrop =
      std::max_element(vecSeen.begin(), vecSeen.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
      })->first;
  const auto distance = [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
  };
  int iOfColour = 0, iUnlike = 0;
  for (const auto& [rgb, iCount] : vecSeen) {
    iOfColour += distance(rgb, colour) <= 60 ? iCount : 0;
    iUnlike += distance(rgb, backdrop) > 40 ? iCount : 0;
  }
  const double fAll = double(iWidth) * double(iHeight);
  shares.fOfColour = iOfColour / fAll;
  shares.fUnlikeBackdrop = iUnlike / fAll;
  return shares;
}

// The frame as a binary PPM of that name in RIGWORK_TEST_SHOTS, when it is set.
inline void keepShot(const Frame& frame, const std::string& sName) {
  const char* szDir = std::getenv("RIGWORK_TEST_SHOTS");
  if (szDir == nullptr || !frame.valid()) return;
  std::ofstream out(std::filesystem::path(szDir) / (sName + ".ppm"), std::ios::binary);
  out << "P6\n" << frame.uWidth << " " << frame.uHeight << "\n255\n";
  for (size_t i = 0; i < frame.vecPixels.size(); i += 4)
    out.write(reinterpret_cast<const char*>(&frame.vecPixels[i]), 3);
}

// Magenta pixels (an editor entity's or icon's tint) in a square of half-side iHalf around a point.
inline int magentaAround(const Frame& frame, std::array<int, 2> at, int iHalf) {
  int iCount = 0;
  for (int y = at[1] - iHalf; y <= at[1] + iHalf; ++y)
    for (int x = at[0] - iHalf; x <= at[0] + iHalf; ++x) {
      if (x < 0 || y < 0 || uint32_t(x) >= frame.uWidth || uint32_t(y) >= frame.uHeight) continue;
      const std::array<int, 3> p = frame.at(x, y);
      iCount += p[0] > 120 && p[2] > 120 && p[1] < p[0] / 2 ? 1 : 0;
    }
  return iCount;
}

} // namespace frame_readback
