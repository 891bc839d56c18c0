#pragma once
// What the Mapwright program's tests share: what the window shows, read back from its back buffer
// after the GUI was drawn (rows from the top, RGBA) and kept as a PNG under RIGWORK_TEST_SHOTS for
// a person to look at, and a shipped tile installed as a tile content of the player's.
#include "bootstrap/RigworkBootstrap.h"
#include "core/Uuid.h"
#include "core/io/PathGlobals.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/d3d11_device.h"
#include "terrain/TerrainTileReader.h"

#include <FreeImage.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace mapwright_driver {

struct Frame {
  uint32_t uWidth = 0, uHeight = 0;
  std::vector<uint8_t> vecPixels;
  bool valid() const { return uWidth != 0 && !vecPixels.empty(); }
  std::array<int, 3> at(int iX, int iY) const {
    const uint8_t* p = &vecPixels[(size_t(iY) * uWidth + size_t(iX)) * 4];
    return {p[0], p[1], p[2]};
  }
  // The share of a box's pixels for which the test holds.
  template <class Fn> double share(int iLeft, int iTop, int iWidth, int iHeight, Fn&& fn) const {
    int iHits = 0;
    for (int y = iTop; y < iTop + iHeight; ++y)
      for (int x = iLeft; x < iLeft + iWidth; ++x)
        iHits += fn(at(x, y)) ? 1 : 0;
    return double(iHits) / double(iWidth * iHeight);
  }
};

// Grass green: green well above red and blue.
inline bool isGrass(const std::array<int, 3>& p) { return p[1] > p[0] + 15 && p[1] > p[2] + 15; }
// Sky blue: blue well above red, brighter than the ground's shade.
inline bool isSky(const std::array<int, 3>& p) { return p[2] > p[0] + 30 && p[2] > 150; }

inline Frame readFrame(RigworkBootstrap& bootstrap) {
  Frame frame;
  rend::Renderer* pRenderer = bootstrap.getRenderer();
  rend::D3D11Device* pDevice = pRenderer != nullptr ? pRenderer->getDevice() : nullptr;
  if (pDevice == nullptr || pDevice->getGpuDevice() == nullptr || !pDevice->getBackBuffer()) return frame;
  const gpu::Texture2DPtr& pBackBuffer = pDevice->getBackBuffer();
  gpu::Device& gpuDevice = *pDevice->getGpuDevice();
  gpu::Texture2DDesc desc = pBackBuffer->getDesc();
  desc.eUsage = gpu::Usage::Staging;
  desc.uBindFlags = 0;
  desc.uCpuAccessFlags = gpu::CpuAccess::Read;
  desc.uMipLevels = 1;
  gpu::Texture2DPtr pStaging;
  if (gpuDevice.createTexture2D(desc, nullptr, pStaging) != gpu::Result::Ok) return frame;
  gpu::Context& context = gpuDevice.getImmediateContext();
  context.copyResource(pStaging.get(), pBackBuffer.get());
  gpu::MappedSubresource mapped;
  if (context.map(pStaging.get(), 0, gpu::MapType::Read, &mapped) != gpu::Result::Ok) return frame;
  frame.uWidth = desc.uWidth;
  frame.uHeight = desc.uHeight;
  frame.vecPixels.resize(size_t(desc.uWidth) * desc.uHeight * 4);
  // Rendered rows are bottom first: turn them over.
  for (uint32_t uRow = 0; uRow < desc.uHeight; ++uRow)
    std::memcpy(&frame.vecPixels[size_t(uRow) * desc.uWidth * 4],
                static_cast<const uint8_t*>(mapped.pData) +
                    size_t(desc.uHeight - 1 - uRow) * mapped.uRowPitch,
                size_t(desc.uWidth) * 4);
  context.unmap(pStaging.get(), 0);
  return frame;
}

// With RIGWORK_TEST_SHOTS set, the frame is kept there as "<name>.png".
inline void keepShot(const Frame& frame, const std::string& sName) {
  const char* szDir = std::getenv("RIGWORK_TEST_SHOTS");
  if (szDir == nullptr || !frame.valid()) return;
  FIBITMAP* pBitmap = FreeImage_Allocate(int(frame.uWidth), int(frame.uHeight), 24);
  if (pBitmap == nullptr) return;
  for (uint32_t y = 0; y < frame.uHeight; ++y) {
    // The picture's rows are bottom first.
    BYTE* pRow = FreeImage_GetScanLine(pBitmap, int(frame.uHeight - 1 - y));
    for (uint32_t x = 0; x < frame.uWidth; ++x) {
      const std::array<int, 3> p = frame.at(int(x), int(y));
      pRow[x * 3 + FI_RGBA_RED] = BYTE(p[0]);
      pRow[x * 3 + FI_RGBA_GREEN] = BYTE(p[1]);
      pRow[x * 3 + FI_RGBA_BLUE] = BYTE(p[2]);
    }
  }
  const std::string sPath = (std::filesystem::path(szDir) / (sName + ".png")).string();
  FreeImage_Save(FIF_PNG, pBitmap, sPath.c_str(), 0);
  FreeImage_Unload(pBitmap);
}

// A copy of a shipped tile as a tile content of the player's, with the picture by the tile's uuid
// that makes it placeable (the checkerboard unless a picture of the data is named); the content's
// tile path (empty when the tile does not read).
inline std::string installTile(const std::filesystem::path& data, const std::string& sName, int iContent,
                               const std::string& sPicture = "Data/Gui/Editor/checkerboard.png") {
  namespace fs = std::filesystem;
  const fs::path source = data / "Data/Terrain/Tiles/ClassicCreativeTiles" / sName;
  Uuid tileId;
  if (!terrain::TerrainTileReader::readTileUuid(source.string(), tileId)) return "";
  const std::string sLocalId = "6a0c4e1f-2b3d-4c5e-8f70-81920a1b2c" + std::to_string(10 + iContent);
  const fs::path folder = fs::path(g_sTilesPath) / sLocalId;
  fs::create_directories(folder);
  std::ofstream(folder / "description.json")
      << R"({ "name": "Tile )" << iContent << R"(", "type": "Tile", "version": 1, "localId": ")" << sLocalId
      << R"(" })";
  fs::copy_file(source, folder / sName);
  fs::copy_file(data / sPicture, folder / (tileId.toString() + ".png"));
  return "$CONTENT_" + sLocalId + "/" + sName;
}

} // namespace mapwright_driver
