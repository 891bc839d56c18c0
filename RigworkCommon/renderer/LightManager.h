#pragma once
// The light manager: every point, spot and ambient light of the rendered world. Owners (the effect
// system's light parts) add a light, update it from a LightDesc and remove it by the index they
// were given. Once a frame the render state manager lets it pick the lights that matter for the
// camera, write them into one constant buffer ("LightCBuffer", slot 8) and draw them as instanced
// light volumes (a sphere per point light, a cone per spot light) into the light accumulation
// target. Spot lights may own one of 24 shadow slots whose maps the render state manager renders
// (at most 4 a frame) into its "Spot Light Shadow" array; in zoned worlds spot lights are culled
// through the rooms their cone reaches and their range is shortened to those rooms.
//
// Main thread only; nothing is locked.
#include "core/math/MathTypes.h"
#include "renderer/LightCone.h"
#include "renderer/dx11/Pipeline.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class BufferResource;
class IndexBufferResource;
struct Frustum;

namespace rend {

class Renderer;
struct PortalCullingData;

// What an owner says about a light (metres, radians, linear colours 0..1).
struct LightDesc {
  Vec3 position{0.0f};
  Vec3 direction{0.0f, 0.0f, -1.0f};
  Vec3 colour{1.0f};
  float fRadius = 1.0f;
  float fInnerAngle = 0.0f;
  float fConeAngle = 0.5f;
  float fRange = 1.0f;
  float fIntensity = 1.0f;
  float fMaxIntensity = 0.0f; // 0: none
  int32_t iFalloffMode = 0;   // 0 inverse square, 1 inverse cubic, 2 inverse quadratic, 3 linear, 4 power
  int32_t iShadowMode = 0;    // 0 off, 1 static, 2 dynamic (spot lights)
  float fFalloffFactor = 1.0f;
  float fAmbientMaxIntensity = 0.0f; // 0: unlimited
  float fAmbientRangeScale = 1.0f;
  float fAmbientIntensityScale = 1.0f;
  float fAmbientPositionScale = 0.0f;
  bool bAdditive = false;
  bool bAmbient = false;
};

struct PointLight {
  Vec3 position{0.0f};
  float fRadius = 0.0f;
  uint32_t uColor = 0;
  float fIntensity = 0.0f;
  float fMaxIntensity = 0.0f;
  int32_t iAmbientLight = -1;
  float fFalloffExponent = 0.0f;
  bool bAdditive = false;
};

struct SpotLight {
  Vec3 position{0.0f};
  Vec3 direction{0.0f, 1.0f, 0.0f};
  Vec3 coneEnd{0.0f};
  float fInnerAngle = 0.0f;
  float fRange = 0.0f;
  int32_t iAmbientLight = -1;
  uint32_t uColor = 0;
  float fConeEndRadius = 0.0f;
  float fConeAngle = 0.0f;
  float fIntensity = 0.0f;
  int32_t iShadowMode = 0;
  int32_t iShadowSlot = -1;
  float fEffectiveRange = 0.0f;
  float fMaxIntensity = 0.0f;
  float fFalloffExponent = 0.0f;
  bool bAdditive = false;
};

struct AmbientLight {
  Vec3 position{0.0f};
  Vec3 colour{0.0f};
  float fIntensity = 0.0f;
  float fRadius = 0.0f;
};

// Where a spot light's cone leaves a room, and its radius there.
struct SpotGroupReach {
  uint32_t uGroup = 0;
  Vec3 exitPoint{0.0f};
  float fRadius = 0.0f;
};

struct LightCullingCache {
  std::vector<SpotGroupReach> vecReach;
  bool bDirty = true;
};

template <typename T> struct LightSet {
  std::vector<uint32_t> vecFree;
  uint32_t uNext = 0;
  std::vector<T> vecLights;
  std::vector<LightCullingCache> vecCaches;
  std::vector<uint32_t> vecActive; // bit i of word i / 32
  uint32_t uActiveCount = 0;

  // The last freed index, else the next one; its record zeroed and marked active.
  uint32_t allocate();
  bool isActive(uint32_t uIndex) const {
    return uIndex < vecLights.size() && (vecActive[uIndex >> 5] >> (uIndex & 31) & 1u) != 0;
  }
  void release(uint32_t uIndex);
};

struct ShadowSlot {
  static constexpr uint32_t kFlagRender = 0x01, kFlagUsed = 0x02, kFlagDynamic = 0x10, kFlagRendered = 0x20,
                            kFlagBoundsChanged = 0x40;
  Mat4 view{1.0f};
  Mat4 projection{1.0f};
  Vec3 position{0.0f};
  Vec3 direction{0.0f};
  float fShadowRange = 0.0f;
  float fConeAngle = 0.0f;
  int32_t iLightIndex = -1;
  uint32_t uLastRenderFrame = 0;
  uint32_t uLastCasterCheckFrame = 0;
  float fDistanceKey = 0.0f;
  float fFade = 0.0f;
  uint32_t uFlags = 0;
  float fNearestCaster = 0.0f;
  LightCone cone;
};

class LightManager {
public:
  static constexpr uint32_t kBufferSize = 59408;
  static constexpr uint32_t kShadowSlotCapacity = 64;
  static constexpr uint32_t kSpotShadowSlots = 24;
  static constexpr uint32_t kMaxPointRecords = 128, kMaxSpotRecords = 128, kMaxAmbientRecords = 64;
  static constexpr uint32_t kLightBufferSlot = 8;

  LightManager();
  ~LightManager();
  LightManager(const LightManager&) = delete;
  LightManager& operator=(const LightManager&) = delete;

  // Adding: allocate an index on the set, then update. The owner keeps the index.
  uint32_t addPointLight(const LightDesc& desc);
  uint32_t addSpotLight(const LightDesc& desc);
  void updatePointLight(uint32_t uIndex, const LightDesc& desc);
  void updateSpotLight(uint32_t uIndex, const LightDesc& desc);
  void removePointLight(uint32_t uIndex);
  void removeSpotLight(uint32_t uIndex);
  void removeAmbientLight(uint32_t uIndex);
  uint32_t addAmbientLight(const Vec3& position, float fRadius, float fIntensity, const Vec3& colour);
  void updateAmbientLight(uint32_t uIndex, const Vec3& position, float fRadius, float fIntensity,
                          const Vec3& colour);
  void debugDrawAmbientLight(uint32_t uIndex);

  // The frame: select the lights of the camera and write them into the buffer (culling data in
  // zoned worlds, else null), bind it, draw the volumes, end the frame, then assign the next frame's
  // shadow slots.
  void prepareLights(const Frustum& camera, const PortalCullingData* pCulling, const Mat4& view,
                     const Vec3& cameraPosition, bool bShadows);
  bool bindLightBuffer();
  // Whether any shadowed spot batch was drawn.
  bool drawLightVolumes(Renderer& renderer, std::string_view sQualityDefine, bool bShadows,
                        std::string_view sShadowDefine);
  void endFrame();

  // Whether any point or spot record was written this frame.
  bool hasLights() const {
    return m_uPointCount + m_uAdditivePointCount + m_uSpotCount + m_uAdditiveSpotCount +
               m_uShadowedSpotCount + m_uAdditiveShadowedSpotCount !=
           0;
  }
  bool hasAmbientLights() const { return m_uAmbientCount != 0; }
  const Vec3& getAmbientTotal() const { return m_vAmbientTotal; }

  // Scene mode 3 widens the three distance limits (1000 m, 100 m, 1000 m; else 100 m, 20 m, 100 m).
  void setSceneMode(uint32_t uMode);

  // Spot light rooms and shadow slots.
  void onCullingDataChanged(const PortalCullingData* pCulling);
  bool isSpotLightVisible(const Frustum& camera, const PortalCullingData* pCulling, const SpotLight& light,
                          LightCullingCache& cache);
  void traceSpotLightGroups(SpotLight& light, const PortalCullingData& culling, LightCullingCache& cache);
  void assignShadowSlots(const Frustum& camera, const PortalCullingData* pCulling, float fDt, uint32_t uFrame,
                         const std::vector<Vec4>* pChangedBounds = nullptr);
  void computeShadowCamera(const SpotLight& light, ShadowSlot& slot);
  void keepShadowSlot(SpotLight& light, float fKey, uint32_t uSlot, float fDt, uint32_t uFrame);
  // A size above 0 switches spot shadows on with 24 slots (every slot cleared); 0 or less off.
  void setSpotShadowSize(float fSize);

  // Test access to what prepareLights wrote.
  const std::vector<uint8_t>& getBufferData() const { return m_vecBufferData; }

  bool m_bLightsEnabled = true;
  LightSet<PointLight> m_pointLights;
  LightSet<AmbientLight> m_ambientLights;
  LightSet<SpotLight> m_spotLights;
  uint32_t m_uPointCount = 0, m_uAdditivePointCount = 0, m_uSpotCount = 0, m_uAdditiveSpotCount = 0,
           m_uShadowedSpotCount = 0, m_uAdditiveShadowedSpotCount = 0, m_uAmbientCount = 0;
  std::array<ShadowSlot, kShadowSlotCapacity> m_arrShadowSlots;
  Vec3 m_vAmbientTotal{0.0f};
  ShaderDesc m_spotShaderDesc;
  BufferResource* m_pConeVertexBuffer = nullptr;
  IndexBufferResource* m_pConeIndexBuffer = nullptr;
  ShaderDesc m_pointShaderDesc;
  BufferResource* m_pSphereVertexBuffer = nullptr;
  IndexBufferResource* m_pSphereIndexBuffer = nullptr;
  BufferResource* m_pLightCBuffer = nullptr;
  float m_fSpotShadowSize = 128.0f;
  uint32_t m_uShadowSlotCount = 0;
  // One past the last slot marked used since the last endFrame: the slots it clears.
  uint32_t m_uUsedSlotEnd = 0;
  uint32_t m_uMaxAmbientLights = 64;
  const void* m_pCullingGroups = nullptr;
  uint32_t m_uCullingRevision = 0;
  uint32_t m_uSceneMode = 0;
  float m_fMaxLightDistanceSq = 10000.0f;
  float m_fShadowKeepDistanceSq = 400.0f;
  float m_fMaxAmbientDistanceSq = 10000.0f;
  bool m_bBufferBound = false;

private:
  struct Candidate {
    float fKey;
    uint32_t uIndex;
  };
  void writeShadowedSpotLight(const SpotLight& light, const Mat4& view);
  void writeSpotLight(const SpotLight& light, const Mat4& view);
  void writePointLight(const PointLight& light, const Mat4& view);
  bool isShadowedCase(const SpotLight& light, bool bShadows) const;
  void drawLightBatch(Renderer& renderer, uint32_t uBatch, bool bSpot,
                      std::initializer_list<std::string_view> defines, uint32_t uBlend, uint32_t uCount);

  // One description per light batch, so that each keeps its define list from frame to frame.
  std::array<ShaderDesc, 6> m_arrBatchDescs;
  std::vector<Candidate> m_candidates;
  std::vector<uint8_t> m_vecBufferData;
  uint32_t m_uBoundIndexBuffer = 0;
};

// The packed colour of light records: each channel x 255 truncated, red in bits 24-31, green
// 16-23, blue 8-15.
uint32_t packLightColour(const Vec3& colour);
// The exponent of a falloff mode: 2, 3, 4, 1, the factor (0.01..100) for "Power", else 0.01.
float falloffExponentOf(int32_t iMode, float fFactor);

} // namespace rend
