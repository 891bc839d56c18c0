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
  void markUsed(uint64_t uFrame) { m_uLastUse.store(uFrame, std::memory_order_relaxed); }
  uint64_t getLastUse() const { return m_uLastUse.load(std::memory_order_relaxed); }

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
  uint32_t m_uPendingTask = 0;
  uint32_t m_uManagerValue = 0;
};
