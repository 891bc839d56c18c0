// A 512 x 512 texture through the texture cache (a ".tco" hit: LZ4 payload of BC1 blocks with
// their mips, then the upload) against the raw path of decoding the image file with FreeImage and
// uploading its RGBA8 pixels. Runs headless on the offscreen driver.
#include "Resources/ResourceManager.h"
#include "Resources/TextureUtil.h"
#include "core/io/DirectoryManager.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/d3d11_device.h"
#include "renderer/dx11/d3d11_texture.h"

#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// Compares two routes from an image on disk to a texture on the device. The shared scene writes a
// noisy PNG, registers the directory keys and starts a headless renderer; bReady is set last, and
// both benchmarks skip when it is false. Both routes end in upload, so they differ in how the
// pixels are obtained. The cache route loads once before its loop so that the timed loads find the
// cache file.
struct TextureScene {
  std::filesystem::path root = std::filesystem::temp_directory_path() / "rigwork-texture-bench";
  std::unique_ptr<DirectoryManager> pDirectories;
  std::unique_ptr<rend::Renderer> pRenderer;
  std::unique_ptr<ResourceManager> pResources;
  bool bReady = false;

  TextureScene() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::filesystem::create_directories(root / "Data");
    std::filesystem::create_directories(root / "Cache");
    pDirectories = std::make_unique<DirectoryManager>();
    pDirectories->addKey("$GAME_DATA", (root / "Data").string());
    pDirectories->addKey("$CACHE_DATA", (root / "Cache").string());
    // A noisy picture, so neither the PNG coder nor LZ4 have it easy.
    FIBITMAP* pBitmap = FreeImage_Allocate(512, 512, 32);
    // A fixed seed gives the same picture on each run.
    uint32_t uSeed = 12345;
    for (int y = 0; y < 512; ++y) {
      uint8_t* pLine = FreeImage_GetScanLine(pBitmap, y);
      for (int x = 0; x < 512 * 4; ++x) {
        uSeed = uSeed * 1664525u + 1013904223u;
        // x counts bytes, not pixels, and the top four bits of the seed add noise of 0 to 15 to a
        // slow ramp. The cast wraps: x = 2047, y = 511 and noise 15 give 319 + 15 = 334, stored as
        // 78.
        pLine[x] = uint8_t((x + y) / 8 + (uSeed >> 28));
      }
    }
    FreeImage_Save(FIF_PNG, pBitmap, (root / "Data/bench_dif.png").c_str(), 0);
    FreeImage_Unload(pBitmap);
    pRenderer.reset(rend::createRenderer());
    if (pRenderer->initHeadless(64, 64) != rend::RendererResult::Ok) return;
    pResources = std::make_unique<ResourceManager>(2);
    bReady = true;
  }
  // Taken down in reverse order of creation, with the folder last. After a failed initHeadless
  // pResources is still null, and resetting it does nothing.
  ~TextureScene() {
    pResources.reset();
    pRenderer.reset();
    pDirectories.reset();
    std::error_code error;
    std::filesystem::remove_all(root, error);
  }
};

TextureScene& scene() {
  static TextureScene s_scene;
  return s_scene;
}

void upload(int32_t eLayout, uint32_t uWidth, uint32_t uHeight, uint32_t uMips, const void* pData,
            uint32_t uSize) {
  rend::TextureDescription desc;
  desc.eLayout = eLayout;
  desc.eUsage = resource::IMMUTABLE_TEXTURE;
  desc.uWidth = uint16_t(uWidth);
  desc.uHeight = uint16_t(uHeight);
  desc.uNumMips = uint16_t(uMips);
  desc.pData = pData;
  // The texture is local, so its release is timed along with its creation. An immutable texture
  // must receive its pixels at creation, which is why desc carries pData.
  rend::D3D11Texture texture;
  texture.create(desc, true, uSize);
}

void BM_TextureCacheLoad(benchmark::State& state) {
  if (!scene().bReady) {
    state.SkipWithError("no device");
    return;
  }
  TextureLoadSettings settings;
  settings.eLayout = resource::TextureResourceLayout_BC1;
  settings.uNumMips = 0;
  TextureLoadData warm;
  TextureUtil::loadTexture("$GAME_DATA/bench_dif.png", settings, "$CACHE_DATA/Textures/",
                           warm); // writes the cache
  // The pixel buffer belongs to the caller and comes from the C heap, so each load is paired with
  // a free.
  std::free(warm.pData);
  for (auto _ : state) {
    TextureLoadData data;
    TextureUtil::loadTexture("$GAME_DATA/bench_dif.png", settings, "$CACHE_DATA/Textures/", data);
    upload(data.eLayout, data.uWidth, data.uHeight, data.uMipCount, data.pData, data.uDataSize);
    std::free(data.pData);
  }
}
BENCHMARK(BM_TextureCacheLoad)->Unit(benchmark::kMillisecond);

void BM_FreeImageDecodeAndUpload(benchmark::State& state) {
  if (!scene().bReady) {
    state.SkipWithError("no device");
    return;
  }
  const std::string sFile = (scene().root / "Data/bench_dif.png").string();
  for (auto _ : state) {
    FIBITMAP* pBitmap = FreeImage_Load(FIF_PNG, sFile.c_str(), 0);
    // The conversion returns a new bitmap even for a 32-bit source, so both have to be unloaded.
    FIBITMAP* p32 = FreeImage_ConvertTo32Bits(pBitmap);
    // A row takes 512 x 4 = 2,048 bytes, already a multiple of four, so FreeImage adds no padding
    // and the whole image is one block of 1,048,576 bytes.
    upload(resource::TextureResourceLayout_RGBA8, 512, 512, 1, FreeImage_GetBits(p32), 512 * 512 * 4);
    FreeImage_Unload(p32);
    FreeImage_Unload(pBitmap);
  }
}
BENCHMARK(BM_FreeImageDecodeAndUpload)->Unit(benchmark::kMillisecond);

} // namespace
