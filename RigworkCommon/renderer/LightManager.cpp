/*
 * Keeps light records in three sets that recycle their indices and turns them each frame into one
 * packed constant buffer and up to six instanced draws. Adding and updating clamp a LightDesc into
 * a record; a point or spot light can own an ambient light that follows its updates and goes with
 * it. prepareLights culls and sorts the records and fills a CPU copy of the buffer; the counts it
 * leaves tell bindLightBuffer and drawLightVolumes what there is to use. It therefore runs before
 * them, and endFrame, which zeroes the counts and unbinds the buffer, after them.
 */
#include "renderer/LightManager.h"

#include "Resources/BufferResource.h"
#include "Resources/MeshResource.h"
#include "Resources/MeshVertexFormat.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "renderer/DebugDrawer.h"
#include "renderer/Frustum.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/d3d11_device.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rend {

namespace {

constexpr float kMinAngle = 0.017453292f; // 1 degree
constexpr float kMaxAngle = 1.553343f;    // 89 degrees
constexpr float kMoved = 0.025f;

// Byte offsets of the LightCBuffer regions.
constexpr uint32_t kSpotOffset = 0x0000, kAdditiveSpotOffset = 0x3000, kShadowedOffset = 0x6000,
                   kAdditiveShadowedOffset = 0x8800, kPointOffset = 0xB000, kAdditivePointOffset = 0xC800,
                   kAmbientOffset = 0xE000, kHeaderOffset = 0xE800;
// Region size over stride gives the capacity: 0x3000 / 96 = 128 spot, 0x2800 / 160 = 64 shadowed
// spot, 0x1800 / 48 = 128 point and 0x800 / 32 = 64 ambient records. Writing a record checks no
// offset, so a wider record or a higher limit means moving the regions too.
constexpr uint32_t kSpotStride = 96, kShadowedStride = 160, kPointStride = 48, kAmbientStride = 32;

// The renderer's light-volume states: depth less-or-equal without writes, no stencil; front faces
// culled.
constexpr uint8_t kLightVolumeDepthState = 28;
constexpr uint32_t kLightVolumeRasterizer = 2;

void logInactiveLight(const char* szFile, int iLine, const char* szText, uint32_t uIndex) {
  UTILS::logError(szFile, iLine, UTILS::concat(szText, uIndex));
}

// Compares each axis on its own, not the distance: a step of (0.02, 0.02, 0.02) does not count,
// although it is about 0.035 long.
bool movedBeyond(const Vec3& a, const Vec3& b) {
  return std::fabs(a.x - b.x) > kMoved || std::fabs(a.y - b.y) > kMoved || std::fabs(a.z - b.z) > kMoved;
}

// Writes exactly sizeof(T) bytes without a bounds check, so the argument's type sets the field's
// width: a double in place of a float would run over the next field.
template <typename T> void put(std::vector<uint8_t>& vec, uint32_t uOffset, const T& value) {
  std::memcpy(vec.data() + uOffset, &value, sizeof(T));
}
void putVec3(std::vector<uint8_t>& vec, uint32_t uOffset, const Vec3& v) {
  const float arr[3] = {v.x, v.y, v.z};
  std::memcpy(vec.data() + uOffset, arr, 12);
}

Vec3 toView(const Mat4& view, const Vec3& p) { return Vec3(glm::mat4(view) * Vec4(p, 1.0f)); }
// w = 0 keeps the view's translation out, unlike in toView. A zero vector is returned as it is
// instead of being divided by its length.
Vec3 toViewDirection(const Mat4& view, const Vec3& d) {
  const Vec3 v = Vec3(glm::mat4(view) * Vec4(d, 0.0f));
  const float f = glm::length(v);
  return f > 0.0f ? v / f : v;
}

float clampIntensity(float f) { return std::clamp(f, 0.0f, 10.0f); }

// The clamped intensity and the stored max intensity of a description.
void intensitiesOf(const LightDesc& desc, float& fIntensity, float& fMaxIntensity) {
  // A maximum of 0 or less means no limit, and the clamped intensity is then stored as the maximum
  // too. Intensity 5 with maximum 3 gives 3 and 3; intensity 12 with maximum 0 gives 10 and 10.
  const float m = clampIntensity(std::max(desc.fMaxIntensity, 0.0f));
  const float fLimit = m != 0.0f ? m : desc.fIntensity;
  fIntensity = clampIntensity(std::min(desc.fIntensity, fLimit));
  fMaxIntensity = m != 0.0f ? m : fIntensity;
}

float ambientIntensityOf(const LightDesc& desc, float fIntensity) {
  float f = fIntensity * desc.fAmbientIntensityScale;
  if (desc.fAmbientMaxIntensity != 0.0f) f = std::min(f, desc.fAmbientMaxIntensity);
  return clampIntensity(f);
}

// A plane of a frustum rejects a sphere when the sphere lies wholly outside it.
bool sphereVisible(const Frustum& frustum, const Vec3& centre, float fRadius) {
  return Frustum::testSphere(frustum, centre, fRadius);
}

bool loadVolumeMesh(const char* szPath, BufferResource*& pVertices, IndexBufferResource*& pIndices) {
  ResourceManager* pManager = g_rigworkResourceManager;
  if (!pManager) return false;
  // Positions only (three floats), no bones or animations.
  constexpr uint64_t kVolumeMesh =
      MeshFlags::MESH_POSITION | MeshFlags::MESH_NO_BONES | MeshFlags::MESH_NO_ANIMATIONS;
  MeshResource* pMesh = pManager->loadMesh(kVolumeMesh, szPath);
  if (!pMesh) return false;
  pVertices = pMesh->m_pVertexBuffer;
  pIndices = pMesh->m_pIndexBuffer;
  return pVertices && pIndices;
}

} // namespace

uint32_t packLightColour(const Vec3& colour) {
  // Going through int64_t keeps the conversion of a negative value defined, which a direct cast to
  // unsigned would not. The mask keeps 8 bits, so channels have to stay within 0..1: 0.5 gives
  // 127, 1.0 gives 255. Bits 0-7 of the result stay 0; writeShadowedSpotLight puts the slot index
  // there.
  auto channel = [](float f) { return uint32_t(int64_t(f * 255.0f)) & 0xFFu; };
  return (channel(colour.r) << 24) | (channel(colour.g) << 16) | (channel(colour.b) << 8);
}

float falloffExponentOf(int32_t iMode, float fFactor) {
  switch (iMode) {
  case 0:
    return 2.0f;
  case 1:
    return 3.0f;
  case 2:
    return 4.0f;
  case 3:
    return 1.0f;
  case 4:
    return std::clamp(fFactor, 0.01f, 100.0f);
  default:
    return 0.01f;
  }
}

// Freed indices are reused before the arrays grow, so an index names its light only until that
// light is removed. Growing can move vecLights, which invalidates references into the same set.
// The new cache starts dirty.
template <typename T> uint32_t LightSet<T>::allocate() {
  uint32_t uIndex;
  if (!vecFree.empty()) {
    uIndex = vecFree.back();
    vecFree.pop_back();
  } else {
    uIndex = uNext++;
    if (vecLights.size() <= uIndex) {
      vecLights.resize(uIndex + 1);
      vecCaches.resize(uIndex + 1);
      vecActive.resize(uIndex / 32 + 1, 0);
    }
  }
  vecActive[uIndex >> 5] |= 1u << (uIndex & 31);
  vecLights[uIndex] = T{};
  vecCaches[uIndex] = LightCullingCache{};
  ++uActiveCount;
  return uIndex;
}

// The index must be active: a second release would list it as free twice and give one record to
// two owners, so the remove methods test isActive first. The record is reset here, so whatever it
// refers to has to be let go before the call.
template <typename T> void LightSet<T>::release(uint32_t uIndex) {
  vecLights[uIndex] = T{};
  vecActive[uIndex >> 5] &= ~(1u << (uIndex & 31));
  vecFree.push_back(uIndex);
  --uActiveCount;
}

// The members are defined in this source file, so other sources can link only against the sets
// instantiated here; a new light type needs its own line.
template struct LightSet<PointLight>;
template struct LightSet<SpotLight>;
template struct LightSet<AmbientLight>;

LightManager::LightManager() {
  for (ShadowSlot& slot : m_arrShadowSlots)
    slot = ShadowSlot{};
  const std::vector<InputElement> vecLayout = {{"POSITION", 0, 6, 0, true}};
  m_spotShaderDesc = {
      "mainVS",  "mainPS", "$GAME_DATA/Shaders/hlsl/light_spotlight.glsl", {"PS_SHADER_QUALITY_HIGH"},
      vecLayout, {}};
  m_pointShaderDesc = {
      "mainVS",  "mainPS", "$GAME_DATA/Shaders/hlsl/light_pointlight.glsl", {"PS_SHADER_QUALITY_HIGH"},
      vecLayout, {}};
  loadVolumeMesh("$GAME_DATA/Mesh/obj_cone.fbx", m_pConeVertexBuffer, m_pConeIndexBuffer);
  loadVolumeMesh("$GAME_DATA/Mesh/obj_sphere.fbx", m_pSphereVertexBuffer, m_pSphereIndexBuffer);
  m_vecBufferData.assign(kBufferSize, 0);
  if (g_rigworkResourceManager)
    m_pLightCBuffer = g_rigworkResourceManager->createBuffer(nullptr, kBufferSize, kBufferSize,
                                                             resource::BufferType_Constant, "LightCBuffer",
                                                             resource::BufferUsage_Dynamic);
  if (!m_pLightCBuffer) RW_ASSERT_TEXT("m_pLightCBuffer");
}

LightManager::~LightManager() {
  // Unbinds the buffer if it is still bound, so it has to come before the buffer is destroyed.
  endFrame();
  if (m_pLightCBuffer && g_rigworkResourceManager) g_rigworkResourceManager->destroyBuffer(m_pLightCBuffer);
  m_pLightCBuffer = nullptr;
}

uint32_t LightManager::addPointLight(const LightDesc& desc) {
  const uint32_t uIndex = m_pointLights.allocate();
  m_pointLights.vecLights[uIndex].iAmbientLight = -1;
  updatePointLight(uIndex, desc);
  return uIndex;
}

uint32_t LightManager::addSpotLight(const LightDesc& desc) {
  const uint32_t uIndex = m_spotLights.allocate();
  m_spotLights.vecLights[uIndex].iAmbientLight = -1;
  m_spotLights.vecLights[uIndex].iShadowSlot = -1;
  updateSpotLight(uIndex, desc);
  return uIndex;
}

// Keeps the light's ambient companion in step with the description: created by the first update
// that asks for one, updated by later ones, removed once bAmbient is off. An index out of range or
// not active is reported and changes nothing.
void LightManager::updatePointLight(uint32_t uIndex, const LightDesc& desc) {
  if (uIndex >= m_pointLights.vecLights.size()) {
    RW_ASSERT_TEXT("uIndex < m_pointLights.vecLights.size()");
    return;
  }
  if (!m_pointLights.isActive(uIndex)) {
    logInactiveLight(__FILE__, __LINE__, "Attempted to update non active pointlight! index: ", uIndex);
    return;
  }
  // The reference survives the addAmbientLight call below because that call grows the ambient set,
  // a different array from the one it points into.
  PointLight& light = m_pointLights.vecLights[uIndex];
  float fIntensity, fMaxIntensity;
  intensitiesOf(desc, fIntensity, fMaxIntensity);
  const float fRadius = std::clamp(desc.fRadius, 0.0f, 500.0f);
  if (desc.bAmbient) {
    const float fAmbientRadius = std::clamp(desc.fAmbientRangeScale, 0.0f, 10.0f) * fRadius;
    const float fAmbientIntensity = ambientIntensityOf(desc, fIntensity);
    if (light.iAmbientLight == -1)
      light.iAmbientLight =
          int32_t(addAmbientLight(desc.position, fAmbientRadius, fAmbientIntensity, desc.colour));
    else
      updateAmbientLight(uint32_t(light.iAmbientLight), desc.position, fAmbientRadius, fAmbientIntensity,
                         desc.colour);
  } else if (light.iAmbientLight != -1) {
    removeAmbientLight(uint32_t(light.iAmbientLight));
    light.iAmbientLight = -1;
  }
  // Compares with the values of the previous update, so it has to come before they are overwritten
  // below. Changes of colour or intensity leave the cache as it is.
  if (fRadius != light.fRadius || movedBeyond(light.position, desc.position))
    m_pointLights.vecCaches[uIndex].bDirty = true;
  light.position = desc.position;
  light.fRadius = fRadius;
  light.uColor = packLightColour(desc.colour);
  light.fIntensity = fIntensity;
  light.fMaxIntensity = fMaxIntensity;
  light.bAdditive = desc.bAdditive;
  light.fFalloffExponent = falloffExponentOf(desc.iFalloffMode, desc.fFalloffFactor);
}

void LightManager::updateSpotLight(uint32_t uIndex, const LightDesc& desc) {
  if (uIndex >= m_spotLights.vecLights.size()) {
    RW_ASSERT_TEXT("uIndex < m_spotLights.vecLights.size()");
    return;
  }
  if (!m_spotLights.isActive(uIndex)) {
    logInactiveLight(__FILE__, __LINE__, "Attempted to update non active spot light! index: ", uIndex);
    return;
  }
  SpotLight& light = m_spotLights.vecLights[uIndex];
  float fIntensity, fMaxIntensity;
  intensitiesOf(desc, fIntensity, fMaxIntensity);
  Vec3 direction = desc.direction;
  const float fLengthSq = glm::dot(direction, direction);
  direction = fLengthSq <= 1.1920929e-7f ? Vec3(0.0f, 1.0f, 0.0f) : direction / std::sqrt(fLengthSq);
  const float fRange = std::clamp(desc.fRange, 0.0f, 500.0f);
  // The limit below 90 degrees keeps the tangent behind fConeEndRadius finite; at 45 degrees a
  // range of 10 gives an end radius of 10. The inner angle ends up between 1 degree and this
  // angle.
  const float fCone = std::clamp(desc.fConeAngle, kMinAngle, kMaxAngle);
  const float fInner = desc.fInnerAngle < kMinAngle ? kMinAngle : std::min(desc.fInnerAngle, fCone);
  if (desc.bAmbient) {
    const float fAmbientRadius = std::clamp(desc.fAmbientRangeScale, 0.0f, 10.0f) * fRange;
    const float fAmbientIntensity = ambientIntensityOf(desc, fIntensity);
    // Slides the ambient light along the axis in units of the range: with range 10, scale 0.5 puts
    // it 5 from the apex and scale 0 on the apex.
    const Vec3 position =
        desc.position + direction * fRange * std::clamp(desc.fAmbientPositionScale, 0.0f, 10.0f);
    if (light.iAmbientLight == -1)
      light.iAmbientLight =
          int32_t(addAmbientLight(position, fAmbientRadius, fAmbientIntensity, desc.colour));
    else
      updateAmbientLight(uint32_t(light.iAmbientLight), position, fAmbientRadius, fAmbientIntensity,
                         desc.colour);
  } else if (light.iAmbientLight != -1) {
    removeAmbientLight(uint32_t(light.iAmbientLight));
    light.iAmbientLight = -1;
  }
  if (movedBeyond(light.position, desc.position) || fCone != light.fConeAngle || fRange != light.fRange ||
      movedBeyond(light.direction, direction))
    m_spotLights.vecCaches[uIndex].bDirty = true;
  light.position = desc.position;
  light.direction = direction;
  light.fRange = fRange;
  light.coneEnd = desc.position + direction * fRange;
  light.fConeEndRadius = std::tan(fCone) * fRange;
  light.fConeAngle = fCone;
  light.fInnerAngle = fInner;
  light.uColor = packLightColour(desc.colour);
  light.fIntensity = fIntensity;
  light.fMaxIntensity = fMaxIntensity;
  light.bAdditive = desc.bAdditive;
  light.fFalloffExponent = falloffExponentOf(desc.iFalloffMode, desc.fFalloffFactor);
  light.iShadowMode = desc.iShadowMode;
  light.fEffectiveRange = fRange;
}

void LightManager::removePointLight(uint32_t uIndex) {
  if (uIndex >= m_pointLights.vecLights.size()) {
    RW_ASSERT_TEXT("uIndex < m_pointLights.vecLights.size()");
    return;
  }
  if (!m_pointLights.isActive(uIndex)) return;
  PointLight& light = m_pointLights.vecLights[uIndex];
  if (light.iAmbientLight != -1) removeAmbientLight(uint32_t(light.iAmbientLight));
  m_pointLights.vecCaches[uIndex].bDirty = true;
  m_pointLights.release(uIndex);
}

void LightManager::removeSpotLight(uint32_t uIndex) {
  if (uIndex >= m_spotLights.vecLights.size()) {
    RW_ASSERT_TEXT("uIndex < m_spotLights.vecLights.size()");
    return;
  }
  if (!m_spotLights.isActive(uIndex)) return;
  SpotLight& light = m_spotLights.vecLights[uIndex];
  if (light.iAmbientLight != -1) removeAmbientLight(uint32_t(light.iAmbientLight));
  // Detaches the shadow slot while the record still knows it. The freed index can go to another
  // light, and a slot that still named it would then refer to the wrong one.
  if (light.iShadowSlot >= 0 && uint32_t(light.iShadowSlot) < kShadowSlotCapacity)
    m_arrShadowSlots[size_t(light.iShadowSlot)].iLightIndex = -1;
  m_spotLights.vecCaches[uIndex].bDirty = true;
  m_spotLights.release(uIndex);
}

void LightManager::removeAmbientLight(uint32_t uIndex) {
  if (uIndex >= m_ambientLights.vecLights.size()) {
    RW_ASSERT_TEXT("uIndex < m_ambientLights.vecLights.size()");
    return;
  }
  if (!m_ambientLights.isActive(uIndex)) return;
  m_ambientLights.vecCaches[uIndex].bDirty = true;
  m_ambientLights.release(uIndex);
}

uint32_t LightManager::addAmbientLight(const Vec3& position, float fRadius, float fIntensity,
                                       const Vec3& colour) {
  const uint32_t uIndex = m_ambientLights.allocate();
  updateAmbientLight(uIndex, position, fRadius, fIntensity, colour);
  return uIndex;
}

void LightManager::updateAmbientLight(uint32_t uIndex, const Vec3& position, float fRadius, float fIntensity,
                                      const Vec3& colour) {
  if (uIndex >= m_ambientLights.vecLights.size() || !m_ambientLights.isActive(uIndex)) return;
  AmbientLight& light = m_ambientLights.vecLights[uIndex];
  const float fClampedRadius = std::clamp(fRadius, 0.0f, 500.0f);
  if (fClampedRadius != light.fRadius || movedBeyond(light.position, position))
    m_ambientLights.vecCaches[uIndex].bDirty = true;
  light.position = position;
  light.fRadius = fClampedRadius;
  light.fIntensity = clampIntensity(fIntensity);
  light.colour = colour;
}

void LightManager::setSceneMode(uint32_t uMode) {
  m_uSceneMode = uMode;
  if (uMode == 3) {
    m_fMaxLightDistanceSq = 1000000.0f;
    m_fShadowKeepDistanceSq = 10000.0f;
    m_fMaxAmbientDistanceSq = 1000000.0f;
  } else {
    m_fMaxLightDistanceSq = 10000.0f;
    m_fShadowKeepDistanceSq = 400.0f;
    m_fMaxAmbientDistanceSq = 10000.0f;
  }
}

// Appends to the additive or the plain region; the region's counter is both the next free place
// and, later, the instance count of its draw. The caller keeps to the record limit. The radius at
// offset 12 is enlarged by 3.6 percent, so 10 becomes 10.36, while the inverse at 44 comes from
// the real radius, with a floor of 0.001 against dividing by 0.
void LightManager::writePointLight(const PointLight& light, const Mat4& view) {
  const bool bAdditive = light.bAdditive;
  uint32_t& uCount = bAdditive ? m_uAdditivePointCount : m_uPointCount;
  const uint32_t uOffset = (bAdditive ? kAdditivePointOffset : kPointOffset) + uCount * kPointStride;
  std::vector<uint8_t>& d = m_vecBufferData;
  putVec3(d, uOffset + 0, light.position);
  put(d, uOffset + 12, light.fRadius * 1.036f);
  put(d, uOffset + 16, light.uColor);
  put(d, uOffset + 20, light.fIntensity);
  put(d, uOffset + 24, light.fMaxIntensity);
  put(d, uOffset + 28, light.fFalloffExponent);
  putVec3(d, uOffset + 32, toView(view, light.position));
  put(d, uOffset + 44, 1.0f / std::max(light.fRadius, 0.001f));
  ++uCount;
}

void LightManager::writeSpotLight(const SpotLight& light, const Mat4& view) {
  const bool bAdditive = light.bAdditive;
  uint32_t& uCount = bAdditive ? m_uAdditiveSpotCount : m_uSpotCount;
  const uint32_t uOffset = (bAdditive ? kAdditiveSpotOffset : kSpotOffset) + uCount * kSpotStride;
  std::vector<uint8_t>& d = m_vecBufferData;
  putVec3(d, uOffset + 0, light.position);
  put(d, uOffset + 12, std::tan(light.fConeAngle * 1.036f));
  putVec3(d, uOffset + 16, light.direction);
  put(d, uOffset + 28, light.fRange);
  putVec3(d, uOffset + 32, toView(view, light.position));
  put(d, uOffset + 44, light.fEffectiveRange);
  putVec3(d, uOffset + 48, toViewDirection(view, light.direction));
  put(d, uOffset + 60, light.fIntensity);
  put(d, uOffset + 64, light.uColor);
  put(d, uOffset + 68, std::cos(light.fConeAngle));
  put(d, uOffset + 72, std::cos(light.fInnerAngle));
  put(d, uOffset + 76, light.fMaxIntensity);
  put(d, uOffset + 80, light.fFalloffExponent);
  ++uCount;
}

void LightManager::writeShadowedSpotLight(const SpotLight& light, const Mat4& view) {
  const bool bAdditive = light.bAdditive;
  uint32_t& uCount = bAdditive ? m_uAdditiveShadowedSpotCount : m_uShadowedSpotCount;
  const uint32_t uOffset = (bAdditive ? kAdditiveShadowedOffset : kShadowedOffset) + uCount * kShadowedStride;
  // Relies on isShadowedCase having accepted the light, since iShadowSlot is used as an index here
  // without a check.
  const ShadowSlot& slot = m_arrShadowSlots[size_t(light.iShadowSlot)];
  std::vector<uint8_t>& d = m_vecBufferData;
  putVec3(d, uOffset + 0, light.position);
  put(d, uOffset + 12, std::tan(light.fConeAngle * 1.036f));
  putVec3(d, uOffset + 16, light.direction);
  put(d, uOffset + 28, light.fRange);
  putVec3(d, uOffset + 32, toView(view, light.position));
  put(d, uOffset + 44, light.fEffectiveRange);
  putVec3(d, uOffset + 48, toViewDirection(view, light.direction));
  put(d, uOffset + 60, light.fIntensity);
  const glm::mat4 viewProjection = glm::mat4(slot.projection) * glm::mat4(slot.view);
  std::memcpy(d.data() + uOffset + 64, &viewProjection[0][0], 64);
  put(d, uOffset + 128, std::cos(light.fConeAngle));
  // The slot index takes the low byte, which packLightColour leaves 0; 8 bits are enough for the
  // 64 slots.
  put(d, uOffset + 132, (light.uColor & 0xFFFFFF00u) | (uint32_t(light.iShadowSlot) & 0xFFu));
  put(d, uOffset + 136, 1.0f - std::min(slot.fFade, 1.0f));
  put(d, uOffset + 140, std::cos(light.fInnerAngle));
  put(d, uOffset + 144, light.fMaxIntensity);
  put(d, uOffset + 148, light.fFalloffExponent);
  ++uCount;
}

// Accepts a light only if its slot is flagged as rendered, has a fade above 0 and a shadowed
// record is still free. The answer depends on the counters, so it can turn false while records are
// being written; such a light is treated as a plain spot light.
bool LightManager::isShadowedCase(const SpotLight& light, bool bShadows) const {
  if (!bShadows || light.iShadowMode == 0 || light.iShadowSlot < 0 ||
      uint32_t(light.iShadowSlot) >= m_uShadowSlotCount)
    return false;
  const ShadowSlot& slot = m_arrShadowSlots[size_t(light.iShadowSlot)];
  return (slot.uFlags & ShadowSlot::kFlagRendered) != 0 && slot.fFade > 0.0f &&
         m_uShadowedSpotCount + m_uAdditiveShadowedSpotCount < m_uShadowSlotCount;
}

void LightManager::prepareLights(const Frustum& camera, const PortalCullingData* pCulling, const Mat4& view,
                                 const Vec3& cameraPosition, bool bShadows) {
  if (bShadows) onCullingDataChanged(pCulling);
  m_vAmbientTotal = Vec3(0.0f);
  // With no light in any set this returns before the counters are reset and uploads nothing, so it
  // relies on endFrame having zeroed the previous frame's counts.
  if (m_pointLights.uActiveCount == 0 && m_spotLights.uActiveCount == 0 && m_ambientLights.uActiveCount == 0)
    return;
  m_uPointCount = m_uAdditivePointCount = m_uSpotCount = m_uAdditiveSpotCount = 0;
  m_uShadowedSpotCount = m_uAdditiveShadowedSpotCount = m_uAmbientCount = 0;
  if (m_bLightsEnabled) {
    m_candidates.clear();
    for (uint32_t i = 0; i < m_pointLights.vecLights.size(); ++i) {
      if (!m_pointLights.isActive(i)) continue;
      const PointLight& light = m_pointLights.vecLights[i];
      const Vec3 d = light.position - cameraPosition;
      // Squared distance less squared radius, so large lights are kept from further away and a
      // light that encloses the camera gets a negative key and sorts early. At distance 105 with
      // radius 40 the key is 11025 - 1600 = 9425, within a limit of 10000.
      const float fKey = glm::dot(d, d) - light.fRadius * light.fRadius;
      if (fKey < m_fMaxLightDistanceSq && sphereVisible(camera, light.position, light.fRadius))
        m_candidates.push_back({fKey, i});
    }
    std::sort(m_candidates.begin(), m_candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.fKey < b.fKey; });
    for (const Candidate& candidate : m_candidates) {
      // The candidates are sorted, so those with the largest keys drop out. Additive and plain
      // lights share the limit of 128, hence neither region overflows even if all lights are of
      // one kind.
      if (m_uPointCount + m_uAdditivePointCount >= kMaxPointRecords) break;
      writePointLight(m_pointLights.vecLights[candidate.uIndex], view);
    }

    m_candidates.clear();
    for (uint32_t i = 0; i < m_spotLights.vecLights.size(); ++i) {
      if (!m_spotLights.isActive(i)) continue;
      SpotLight& light = m_spotLights.vecLights[i];
      // Measured to the middle of the axis, with no allowance for the range: a spot light at the
      // camera with range 60 has the key 30 * 30 = 900.
      const Vec3 d = light.position + light.direction * light.fRange * 0.5f - cameraPosition;
      const float fKey = glm::dot(d, d);
      // The negated comparison also drops a NaN key, which would break the ordering std::sort
      // needs. The visibility test runs only for lights that pass the distance limit.
      if (!(fKey < m_fMaxLightDistanceSq) ||
          !isSpotLightVisible(camera, pCulling, light, m_spotLights.vecCaches[i]))
        continue;
      // Shadowed lights are written at once, in index order, and do not count towards
      // kMaxSpotRecords; the others wait to be sorted.
      if (isShadowedCase(light, bShadows))
        writeShadowedSpotLight(light, view);
      else
        m_candidates.push_back({fKey, i});
    }
    std::sort(m_candidates.begin(), m_candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.fKey < b.fKey; });
    for (const Candidate& candidate : m_candidates) {
      const SpotLight& light = m_spotLights.vecLights[candidate.uIndex];
      if (isShadowedCase(light, bShadows)) {
        writeShadowedSpotLight(light, view);
        continue;
      }
      if (m_uSpotCount + m_uAdditiveSpotCount >= kMaxSpotRecords) break;
      writeSpotLight(light, view);
    }
  }

  m_candidates.clear();
  float fMinKey = 0.0f, fMaxKey = 0.0f;
  for (uint32_t i = 0; i < m_ambientLights.vecLights.size(); ++i) {
    if (!m_ambientLights.isActive(i)) continue;
    const AmbientLight& light = m_ambientLights.vecLights[i];
    const Vec3 d = light.position - cameraPosition;
    const float fKey = glm::dot(d, d) - light.fRadius * light.fRadius;
    if (!(fKey < m_fMaxAmbientDistanceSq) || !sphereVisible(camera, light.position, light.fRadius)) continue;
    m_candidates.push_back({fKey, i});
    fMinKey = std::min(fMinKey, fKey);
    fMaxKey = std::max(fMaxKey, fKey);
  }
  // Twice the key range, so that the weight 1 - (key - fMinKey) / fSpread stays between 0.5 and 1.
  // Both bounds start at 0, so keys 100 and 300 give a range of 0 to 300, a spread of 600 and
  // weights of 0.833 and 0.5. If all keys are 0, or there is no candidate, 0.1 avoids a division
  // by 0.
  const float fSpread =
      fMaxKey != fMinKey ? 2.0f * (fMaxKey - fMinKey) : (fMaxKey != 0.0f ? 2.0f * fMaxKey : 0.1f);
  std::sort(m_candidates.begin(), m_candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.fKey < b.fKey; });
  const uint32_t uMaxAmbient = std::min(m_uMaxAmbientLights, kMaxAmbientRecords);
  float fSum = 0.0f;
  for (const Candidate& candidate : m_candidates) {
    if (m_uAmbientCount >= uMaxAmbient) break;
    const AmbientLight& light = m_ambientLights.vecLights[candidate.uIndex];
    const uint32_t uOffset = kAmbientOffset + m_uAmbientCount * kAmbientStride;
    putVec3(m_vecBufferData, uOffset, toView(view, light.position));
    put(m_vecBufferData, uOffset + 12, 1.0f / std::max(light.fRadius, 0.001f));
    putVec3(m_vecBufferData, uOffset + 16, light.colour);
    put(m_vecBufferData, uOffset + 28, m_bLightsEnabled ? light.fIntensity * 0.5f : light.fIntensity);
    fSum += 1.0f - (candidate.fKey - fMinKey) / fSpread;
    ++m_uAmbientCount;
  }
  // Turns weights into shares: 0.833 and 0.5 add up to 1.333 and become 0.625 and 0.375. The sum
  // is 0 when no ambient light was written.
  const float fNorm = fSum != 0.0f ? 1.0f / fSum : 1.0f;
  for (const Candidate& candidate : m_candidates) {
    const AmbientLight& light = m_ambientLights.vecLights[candidate.uIndex];
    // The last factor dims a light as its key nears the distance limit: a key of 5000 with a limit
    // of 10000 halves it.
    m_vAmbientTotal += light.colour * (1.0f - (candidate.fKey - fMinKey) / fSpread) * fNorm *
                       (1.0f - candidate.fKey / m_fMaxAmbientDistanceSq);
  }
  put(m_vecBufferData, kHeaderOffset, m_uAmbientCount);
  put(m_vecBufferData, kHeaderOffset + 12, m_bLightsEnabled ? 4.0f : 1.8f);
  // The whole array is uploaded, with old records still lying beyond this frame's counts. The
  // point and spot draws stop at their instance counts, and the header carries the ambient count.
  if (m_pLightCBuffer) m_pLightCBuffer->writeData(m_vecBufferData.data(), kBufferSize);
}

bool LightManager::bindLightBuffer() {
  // Ambient lights alone are enough to bind the buffer, while drawLightVolumes needs a point or
  // spot record. m_bBufferBound tells endFrame that there is something to unbind.
  if (!hasLights() && m_uAmbientCount == 0) return false;
  if (!m_pLightCBuffer) return false;
  m_bBufferBound = true;
  m_pLightCBuffer->bind(kLightBufferSlot);
  return true;
}

void LightManager::drawLightBatch(Renderer& renderer, uint32_t uBatch, bool bSpot,
                                  std::initializer_list<std::string_view> defines, uint32_t uBlend,
                                  uint32_t uCount) {
  if (uCount == 0) return;
  BufferResource* pVertices = bSpot ? m_pConeVertexBuffer : m_pSphereVertexBuffer;
  IndexBufferResource* pIndices = bSpot ? m_pConeIndexBuffer : m_pSphereIndexBuffer;
  if (!pVertices || !pIndices) return;
  ShaderDesc& desc = m_arrBatchDescs[uBatch];
  const ShaderDesc& base = bSpot ? m_spotShaderDesc : m_pointShaderDesc;
  // The base is copied only while the paths differ, as on a batch's first use; later calls replace
  // just the defines.
  if (desc.sPath != base.sPath) desc = base;
  setDefines(desc.vecDefines, defines);
  const Pipeline* pPipeline = PipelineCache::findPipeline(desc);
  if (!pPipeline) {
    RW_ASSERT_TEXT("pPipeline");
    return;
  }
  renderer.bindShaders(pPipeline, false);
  D3D11Device* pDevice = D3D11Device::getInstance();
  if (pDevice) pDevice->setBlendState(uint8_t(uBlend), nullptr);
  renderer.setVertexBuffer(pVertices);
  const uint32_t uIndexCount = uint32_t(pIndices->getBufferSize() / (pIndices->is32Bit() ? 4 : 2));
  renderer.drawIndexed(pIndices, uIndexCount, 0, 0, uCount, 0);
}

// bShadows has to match the value given to prepareLights. Records written as shadowed are drawn by
// batches 2 and 5 alone, so passing false here after true there would leave those lights out.
bool LightManager::drawLightVolumes(Renderer& renderer, std::string_view sQualityDefine, bool bShadows,
                                    std::string_view sShadowDefine) {
  if (!hasLights()) return false;
  D3D11Device* pDevice = D3D11Device::getInstance();
  if (pDevice) {
    pDevice->setDepthStencilState(kLightVolumeDepthState, 0);
    pDevice->setRasterizerState(kLightVolumeRasterizer);
  }
  renderer.forgetBoundBuffers();
  drawLightBatch(renderer, 0, false, {sQualityDefine, "ADDITIVE"}, 5, m_uAdditivePointCount);
  drawLightBatch(renderer, 1, true, {sQualityDefine, "ADDITIVE"}, 5, m_uAdditiveSpotCount);
  const bool bShadowed = bShadows && (m_uAdditiveShadowedSpotCount + m_uShadowedSpotCount) != 0;
  if (bShadows)
    drawLightBatch(renderer, 2, true, {sQualityDefine, sShadowDefine, "ADDITIVE", "SHADOWS"}, 5,
                   m_uAdditiveShadowedSpotCount);
  drawLightBatch(renderer, 3, false, {sQualityDefine}, 11, m_uPointCount);
  drawLightBatch(renderer, 4, true, {sQualityDefine}, 11, m_uSpotCount);
  if (bShadows)
    drawLightBatch(renderer, 5, true, {sQualityDefine, sShadowDefine, "SHADOWS"}, 12, m_uShadowedSpotCount);
  renderer.forgetBoundBuffers();
  return bShadowed;
}

// A second call in a row changes nothing, which lets the destructor call it at any time. Used
// flags are cleared only up to m_uUsedSlotEnd, and slots for the next frame have to be assigned
// after this call or their marks are lost.
void LightManager::endFrame() {
  for (uint32_t s = 0; s < m_uUsedSlotEnd; ++s)
    m_arrShadowSlots[s].uFlags &= ~ShadowSlot::kFlagUsed;
  m_uUsedSlotEnd = 0;
  m_uPointCount = m_uAdditivePointCount = m_uSpotCount = m_uAdditiveSpotCount = 0;
  m_uShadowedSpotCount = m_uAdditiveShadowedSpotCount = m_uAmbientCount = 0;
  if (m_bBufferBound) {
    if (m_pLightCBuffer) m_pLightCBuffer->unbind(kLightBufferSlot);
    m_bBufferBound = false;
  }
}

void LightManager::debugDrawAmbientLight(uint32_t uIndex) {
  if (!m_ambientLights.isActive(uIndex)) return;
  const AmbientLight& light = m_ambientLights.vecLights[uIndex];
  if (DebugDrawer* pDrawer = DebugDrawer::getInstance())
    pDrawer->drawSphere(light.position, light.fRadius, Vec4(light.colour, 0.33f));
}

} // namespace rend
