#pragma once
// The engine-side handle of one texture: a FILE texture, a file array (also cube maps), a DATA
// array built from memory or a SYSTEM texture made by the engine. Until it is loaded everything
// that binds it gets its fallback texture.
#include "renderer/dx11/d3d11_texture.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TextureFlags {
enum : uint32_t {
  TextureFlags_FLIP_V = 0x1,
  TextureFlags_FULL_QUALITY = 0x2,
  TextureFlags_DEFERRED = 0x4,
  TextureFlags_CUBEMAP = 0x8,
  TextureFlags_SYSTEM = 0x10,
  TextureFlags_BEST_COMPRESSION = 0x20,
  TextureFlags_IMMEDIATE = 0x40,
};
}

enum class TexturePendingTask : uint8_t { None, Preparation, DataLoad, TextureLoad };

enum TextureLoadState : uint32_t {
  TextureLoadState_Queued = 0,
  TextureLoadState_NotLoaded = 1,
  TextureLoadState_TaskQueued = 2,
  TextureLoadState_Loaded = 3,
  TextureLoadState_Failed = 4,
};

enum TextureSystemKind : uint32_t {
  SystemTexture_RenderTarget = 0,
  SystemTexture_DepthBuffer = 1,
  SystemTexture_Default = 2,
  SystemTexture_Dynamic = 3,
  SystemTexture_CubeRenderTarget = 4,
};

class TextureResource {
public:
  // The CPU side of a load: all slices, each with the mips the quality keeps.
  struct TextureData {
    uint32_t uWidth = 0;
    uint32_t uHeight = 0;
    uint32_t uNumMips = 0;
    uint32_t uArraySize = 0;
    uint32_t uContentHash = 0;
    uint32_t uSize = 0;
    uint32_t uQuality = 0;
    const uint8_t* pRead = nullptr;
    void* pAllocation = nullptr; // std::free
  };

  TextureResource() = default;
  ~TextureResource();
  TextureResource(const TextureResource&) = delete;
  TextureResource& operator=(const TextureResource&) = delete;

  // The loaded texture when loaded, else the fallback (which may be null).
  rend::D3D11Texture* getTexture() const {
    return m_uLoadState.load() == TextureLoadState_Loaded && m_pTexture ? m_pTexture.get() : m_pFallback;
  }
  uint32_t getLoadState() const { return m_uLoadState.load(); }
  void setLoadState(uint32_t uState) { m_uLoadState.store(uState); }
  // Last use: wall-clock seconds of the frame that drew with it (streaming reads it).
  void markUsed(uint64_t uSeconds) { m_uLastUse.store(uSeconds, std::memory_order_relaxed); }
  uint64_t getLastUse() const { return m_uLastUse.load(std::memory_order_relaxed); }
  uint32_t getGPUSize() const { return m_uGPUSize; }
  bool isStreamable() const { return (m_uFlags & TextureFlags::TextureFlags_DEFERRED) != 0; }
  uint32_t getWidth() const;
  uint32_t getHeight() const;
  uint32_t getArraySize() const;
  uint32_t getMipCount() const;

  // The texture cache folder of a path: a content item's own, else the engine's.
  static std::string getTextureCacheDirectory(const std::string& sPath);
  // Levels a quality leaves out of a chain of uMips levels.
  static uint32_t skippedLevels(uint32_t uMips, uint32_t uQuality, uint32_t uFlags);
  // Whether a size is usable in a layout: block-compressed sizes are multiples of 4 and powers of
  // two, and no side is above 8192; -1 stands for a size not known yet and passes every test. The
  // reason for a refusal is logged once per distinct text, as an error naming sName.
  static bool validateTextureSize(const std::string& sName, int32_t iWidth, int32_t iHeight,
                                  uint32_t eLayout);

  void setupArray(const std::vector<std::string>& vecFilenames, uint64_t uKey, int32_t iWidth,
                  int32_t iHeight, uint32_t eLayout, uint32_t uMips, uint32_t uFlags);
  // Any thread: the three predicted sizes (reading the cache header or the image header when the
  // size is the file's); failure marks the texture failed.
  void predictGPUSize();
  // Any thread: the pixel data for a quality; failure marks the texture failed.
  bool loadTextureData(TextureData& out, uint32_t uQuality);
  // bCreateView on the main thread only; then the texture is loaded (state 3).
  bool createFromData(const TextureData& data, bool bCreateView);
  // Main thread.
  void createSystemTexture(int32_t iWidth, int32_t iHeight, uint32_t eSystemKind, uint32_t eLayout,
                           uint32_t uMips, uint32_t uFlags);
  void createSystemTextureArray(int32_t iWidth, int32_t iHeight, uint32_t uArraySize, uint32_t eSystemKind,
                                uint32_t eLayout, uint32_t uMips, uint32_t uFlags);
  void resizeSystemTexture(uint32_t uWidth, uint32_t uHeight, uint32_t uArraySize);
  // Main thread, a depth texture: clears the depth-stencil view of one slice, or of every slice.
  void clearDepthStencil(float fDepth, uint8_t uStencil, uint32_t uSubResource);
  void clearAllDepthStencils(float fDepth);
  // Main thread: CPU data into one subresource of a texture made with DEFAULT_TEXTURE usage (a
  // SYSTEM texture of the default kind); a texture of another usage is refused.
  void updateData(const void* pData, uint32_t uRowPitch, uint32_t uDepthPitch, uint32_t uSubresource);
  // Drops the GPU texture: size 0, not loaded.
  void unload();

private:
  void createSystem(int32_t iWidth, int32_t iHeight, uint32_t uArraySize, bool bIsArray, uint32_t eSystemKind,
                    uint32_t eLayout, uint32_t uMips, uint32_t uFlags);

public:
  std::unique_ptr<rend::D3D11Texture> m_pTexture;
  rend::D3D11Texture* m_pFallback = nullptr;
  std::atomic<uint32_t> m_uLoadState{TextureLoadState_NotLoaded};
  uint32_t m_eLoadedQuality = 1;
  uint8_t m_bLowQualityRequest = 0;
  std::atomic<uint64_t> m_uLastUse{0};
  uint32_t m_uGPUSize = 0;
  uint32_t m_arrPredictedGPUSize[3] = {0, 0, 0};
  uint32_t m_uContentHash = 0;
  uint32_t m_uPreloadedWidth = 0;
  uint32_t m_uPreloadedHeight = 0;
  uint8_t bArray = 0;
  std::vector<std::string> m_vecUtf8Filenames;
  uint64_t m_uKey = 0;
  int32_t m_iWidth = -1;
  int32_t m_iHeight = -1;
  uint32_t m_uNumMips = 0;
  uint32_t m_uArraySize = 1;
  uint32_t m_eLayout = resource::TextureResourceLayout_None;
  uint32_t m_eSystemKind = SystemTexture_Default;
  uint32_t m_uFlags = 0;
  std::string m_sDebugName;
  uint32_t m_uPendingTask = 0; // preparation or load task id in the manager's task vectors
  // The manager's task vector m_uPendingTask was queued in. The tasks change the load state while
  // they run, and a finished task waits for its completion after that, so the state cannot tell
  // whether a task still refers to the texture; an id already collected is simply not found.
  TexturePendingTask m_ePendingTask = TexturePendingTask::None;
  uint32_t m_uManagerValue = 0; // the resource manager's registration kind
  int32_t m_iTextureType = 9;
  uint32_t m_uHolderCount = 0; // FILE textures: requests not yet matched by a destroy
};
