#pragma once
// What the Mapwright program's window tests share: the back buffer read back as a person sees it,
// the frame kept as a picture when RIGWORK_TEST_SHOTS is set, the quit event, and a shipped tile
// installed as one of the player's tile contents.
#include "bootstrap/RigworkBootstrap.h"
#include "core/Uuid.h"
#include "core/io/PathGlobals.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/d3d11_device.h"
#include "terrain/TerrainTileReader.h"

#include <SDL.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace mapwright_test {

namespace fs = std::filesystem;

// Rows from the top, RGBA.
struct Frame {
  uint32_t uWidth = 0, uHeight = 0;
  std::vector<uint8_t> vecPixels;
  std::array<int, 3> at(int iX, int iY) const {
    const uint8_t* p = &vecPixels[(size_t(iY) * uWidth + size_t(iX)) * 4];
    return {p[0], p[1], p[2]};
  }
};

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

// With RIGWORK_TEST_SHOTS set, the frame is kept there as a picture to look at.
inline void keepShot(const Frame& frame, const std::string& sName) {
  const char* szDir = std::getenv("RIGWORK_TEST_SHOTS");
  if (szDir == nullptr || frame.vecPixels.empty()) return;
  std::ofstream out(fs::path(szDir) / (sName + ".ppm"), std::ios::binary);
  out << "P6\n" << frame.uWidth << " " << frame.uHeight << "\n255\n";
  for (size_t i = 0; i < frame.vecPixels.size(); i += 4)
    out.write(reinterpret_cast<const char*>(&frame.vecPixels[i]), 3);
}

inline void pushQuit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  SDL_PushEvent(&event);
}

// A copy of a shipped tile as a tile content of the player's, with the picture by the tile's uuid
// that makes it placeable (the checkerboard unless named); the content's tile path.
inline std::string installTile(const fs::path& data, const std::string& sName, int iContent,
                               const std::string& sPicture = "Data/Gui/Editor/checkerboard.png") {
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

} // namespace mapwright_test
