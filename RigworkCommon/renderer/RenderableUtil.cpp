/*
 * Turns the JSON description of a renderable into a rend::Renderable holding lods, sub-meshes with
 * materials, textures and constant buffers, and animations with their events. loadRenderable reads
 * the file and hands the root to parseRenderable, which runs readLod on each lod. The order within
 * a lod matters: the materials are looked up first because they decide the vertex streams and
 * poses to load, then the mesh and poses are loaded, and only then are sub-meshes built on the
 * mesh's parts. LodContext carries those intermediate results between the steps. Bad input below
 * the root mostly costs one entry, or turns it into a default sub-mesh, with a log line. The query
 * functions near the end reuse the entry and flag helpers and must stay in step with the loading
 * path.
 */
#include "renderer/RenderableUtil.h"

#include "Resources/AnimationCollection.h"
#include "Resources/BufferResource.h"
#include "Resources/MaterialManager.h"
#include "Resources/MeshResource.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureUtil.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "renderer/RenderStateManager.h"
#include "renderer/dx11/d3d11_device.h"

#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace {

using rend::RenderableLoadOptions;
using rend::RenderableLod;
using rend::RenderableSubMesh;

// Bounds of what one file may ask for; an entry past them is refused with its file and key.
constexpr uint32_t kMaxLods = 16;
// subMeshEntries logs a longer list and cuts it to its first 256 entries; the lod itself is still
// built.
constexpr uint32_t kMaxSubMeshEntries = 256;
// One texture more than this turns the whole sub-mesh into the default one.
constexpr uint32_t kMaxTextures = 16;
constexpr uint32_t kMaxAnimations = 512;
constexpr uint32_t kMaxEvents = 1024;
// Counted per event, over parameter names in ascending order, so the names kept are the same on
// each load.
constexpr uint32_t kMaxParameters = 64;

// Used in two places: as the mesh of a lod whose own mesh fails to load, and as the geometry of
// the default sub-mesh.
const char* const kCubeMesh = "$GAME_DATA/Mesh/cube.mesh";

#define RENDERABLE_ERROR_ONCE(...) RW_LOG_ERROR_ONCE(__VA_ARGS__)
// A macro and not a function, so that __FILE__ and __LINE__ name the place that warns.
#define RENDERABLE_WARNING_ONCE(...)                                                                         \
  ::UTILS::logTextOnce(::UTILS::sourcePrefix(__FILE__, __LINE__) + ::UTILS::concat(__VA_ARGS__),             \
                       ::UTILS::LogColour::Warning, ::UTILS::LogFlag::Warning)

// Null until the resource manager exists, so callers test the result before they use it.
MaterialManager* materials() {
  return g_rigworkResourceManager ? g_rigworkResourceManager->getMaterialManager() : nullptr;
}

// A missing key reads as a null value, which is not numeric, so absent and wrongly typed values
// both give the default.
float readFloat(const Json::Value& value, float fDefault) {
  return value.isNumeric() ? value.asFloat() : fDefault;
}

// Event parameters are stored under this hash and not under their text, so a lookup has to hash
// the name the same way.
uint64_t hashParameterName(const std::string& sName) { return hashName(sName); }

// Filled in stages: readLod sets the name and switches, meshFlagsFor gathers uStreamFlags,
// loadPoses fills arrPoses, and readLod then sets uPoseCount and pMesh. createSubMesh dereferences
// pMesh, so it must not run before that. The options are held by reference and must outlive the
// context.
struct LodContext {
  const RenderableLoadOptions& options;
  std::string sLodName;
  // Union of the uSemantic bits of the lod's materials; used for the mesh load and again to pick
  // material variants.
  uint64_t uStreamFlags = 0;
  uint32_t uPoseCount = 0; // pose meshes loaded
  bool bOccluder = false;
  bool bStreaming = true;
  const MeshResource* pMesh = nullptr;
  // Three slots, which is why meshFlagsFor caps the pose demand at 3. Slots are filled from the
  // front without gaps.
  const MeshResource* arrPoses[3] = {};
};

// Derives the radius from the final box, so it has to run after the last change to m_bounds.
void finishDefault(RenderableSubMesh& subMesh) {
  for (rend::SubMeshInstanceBounds& bounds : subMesh.m_vecInstanceBounds)
    bounds.uRevision = 0;
  const Aabb& box = subMesh.m_bounds;
  // Half the box diagonal: a box from (0,0,0) to (2,3,6) has diagonal 7 and radius 3.5. A box that
  // is not finite gives 0 instead of a meaningless length.
  subMesh.m_fRadius = box.m_uState == Aabb::Finite ? 0.5f * glm::length(box.m_max - box.m_min) : 0.0f;
}

// Makes one constant buffer of four floats, through the deferred path when the manager asks for
// it. Returns null without a manager or when creation fails; the caller then leaves the buffer
// out.
BufferResource* makeParameterBuffer(const char* szName, const float (&arr)[4], uint8_t uStages) {
  ResourceManager* pManager = g_rigworkResourceManager;
  if (!pManager) return nullptr;
  BufferResource* pBuffer =
      pManager->HasToCreateBufferResourceDeferred()
          ? pManager->createBufferDeferred(arr, sizeof(arr), 4, resource::BufferType_Constant, true, szName,
                                           resource::BufferUsage_Default)
          : pManager->createBuffer(arr, sizeof(arr), 4, resource::BufferType_Constant, szName,
                                   resource::BufferUsage_Default);
  if (!pBuffer) {
    RW_ASSERT_TEXT("pBuffer");
    return nullptr;
  }
  // Set after creation because neither create call takes the stage mask.
  pBuffer->m_uStageFlags = uStages;
  return pBuffer;
}

// Fills the parameter buffers the material's features ask for, from the custom object.
void addParameterBuffers(RenderableSubMesh& subMesh, const Material& material, const Json::Value& custom) {
  // Stands for every absent value, so absent keys go through the same readFloat calls as present
  // ones and pick up their defaults there.
  const Json::Value kNull;
  // Returns a reference into custom or to kNull, so the result may be used only while both live,
  // that is, within this function.
  auto member = [&](const char* szKey) -> const Json::Value& {
    return custom.isObject() && custom.isMember(szKey) ? custom[szKey] : kNull;
  };
  // The bits are independent: a material with several of them set gets one buffer for each.
  const uint32_t uFeatures = material.uFlags;
  auto add = [&](const char* szName, const float(&arr)[4], uint8_t uStages) {
    if (BufferResource* pBuffer = makeParameterBuffer(szName, arr, uStages))
      subMesh.addOwnedConstantBuffer(pBuffer);
  };
  // A partial object keeps the other default: {"u": 0.25} gives {0.25, 0.5, 0, 0}. A uv0 of
  // another type leaves the starting values.
  if (uFeatures & 0x08) {
    float arr[4] = {0.5f, 0.5f, 0.0f, 0.0f};
    const Json::Value& uv = member("uv0");
    if (uv.isObject() || uv.isNull()) {
      arr[0] = readFloat(uv.isObject() ? uv["u"] : kNull, 0.5f);
      arr[1] = readFloat(uv.isObject() ? uv["v"] : kNull, 0.5f);
    }
    add("CB_UVFRAME", arr, 1);
  }
  if (uFeatures & 0x10) {
    float arr[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const Json::Value& tiling = member("textureTiling");
    // A short array is filled up with 1: [2, 3] gives {2, 3, 1, 1}. Elements past the fourth are
    // ignored.
    if (tiling.isArray() || tiling.isNull())
      for (Json::ArrayIndex i = 0; i < 4; ++i)
        arr[i] = readFloat(tiling.isArray() && i < tiling.size() ? tiling[i] : kNull, 1.0f);
    add("CB_TILING", arr, 2);
  }
  if (uFeatures & 0x20) {
    float arr[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    const Json::Value& aniso = member("aniso");
    // Only the first two slots are read from the file; the last two stay 0.
    if (aniso.isArray() || aniso.isNull())
      for (Json::ArrayIndex i = 0; i < 2; ++i)
        arr[i] = readFloat(aniso.isArray() && i < aniso.size() ? aniso[i] : kNull, 1.0f);
    add("CB_ANISO", arr, 2);
  }
  // Reads one number of a nested object; the default applies when the object, the member or a
  // numeric type is lacking.
  auto object = [&](const char* szKey, const char* szMember, float fDefault) {
    const Json::Value& v = member(szKey);
    return readFloat(v.isObject() ? v[szMember] : kNull, fDefault);
  };
  // Tells an absent key from one of the wrong type. An absent key goes on to the per-member
  // defaults, while a wrong type keeps the array's starting values.
  auto objectOrMissing = [&](const char* szKey) {
    const Json::Value& v = member(szKey);
    return v.isObject() || v.isNull();
  };
  if (uFeatures & 0x40) {
    float arr[4] = {2.0f, 0.15f, 0.1f, 0.0f};
    if (objectOrMissing("translucent")) {
      // The buffer holds the reciprocal of the thickness: 0.5 becomes 2. The lower limit of 0.0001
      // keeps zero or negative input from dividing by zero or flipping the sign, and caps the
      // result near 10000.
      arr[0] = 1.0f / std::max(object("translucent", "thickness", 0.5f), 0.0001f);
      arr[1] = object("translucent", "refraction", 0.15f);
      arr[2] = object("translucent", "push", 0.1f);
    }
    add("CB_TRANSLUCENT", arr, 2);
  }
  if (uFeatures & 0x80) {
    float arr[4] = {1.0f, 0.15f, -0.25f, 0.0f};
    if (objectOrMissing("parallaxPlane")) {
      // Stored as a reciprocal too, so a size of 4 becomes 0.25.
      arr[0] = 1.0f / std::max(object("parallaxPlane", "size", 1.0f), 0.0001f);
      arr[1] = object("parallaxPlane", "surface", 0.15f);
      arr[2] = object("parallaxPlane", "parallaxSpeed", 0.25f);
      arr[3] = object("parallaxPlane", "scrollSpeed", -0.02f);
    }
    add("CB_PARALLAX_PLANE", arr, 3);
  }
  if (uFeatures & 0x100) {
    float arr[4] = {1.0f / 6.0f, 1.0f, 0.01f, 0.2f};
    if (objectOrMissing("lightCone")) {
      // The three distances are stored as reciprocals with a floor of 0.001: the defaults 6, 1 and
      // 100 become 1/6, 1 and 0.01.
      arr[0] = 1.0f / std::max(object("lightCone", "depthDistance", 6.0f), 0.001f);
      arr[1] = 1.0f / std::max(object("lightCone", "nearDistance", 1.0f), 0.001f);
      arr[2] = 1.0f / std::max(object("lightCone", "farDistance", 100.0f), 0.001f);
      const float fEmission = object("lightCone", "emission", 0.2f);
      // std::clamp would let a NaN through, because comparisons with it are false, so it is turned
      // into 0 first.
      arr[3] = std::isnan(fEmission) ? 0.0f : std::clamp(fEmission, 0.0f, 1.0f);
    }
    add("CB_LIGHT_CONE", arr, 2);
  }
  if (uFeatures & 0x2000) {
    float arr[4] = {0.01f, 0.01f, 0.0f, 0.0f};
    const Json::Value& scroll = member("scrollUv");
    // Without a speed array both speeds stay 0.01; an array of one element leaves the second at
    // 0.01.
    if (scroll.isObject() && scroll["speed"].isArray())
      for (Json::ArrayIndex i = 0; i < 2; ++i)
        arr[i] = readFloat(i < scroll["speed"].size() ? scroll["speed"][i] : kNull, 0.01f);
    add("CB_UV_SCROLL", arr, 1);
  }
  if (uFeatures & 0x4000) {
    float arr[4] = {10.0f, 10.0f, 0.01f, 0.01f};
    const Json::Value& step = member("stepUv");
    if (step.isObject()) {
      if (step["duration"].isArray())
        for (Json::ArrayIndex i = 0; i < 2; ++i) {
          // Once a duration array is given, an element it lacks counts as 0, not as the starting
          // value 10.
          const float fDuration = readFloat(i < step["duration"].size() ? step["duration"][i] : kNull, 0.0f);
          // Durations are stored as rates: [4, 0] gives 0.25 and 0. A zero duration becomes rate 0
          // instead of infinity.
          arr[i] = fDuration != 0.0f ? 1.0f / fDuration : 0.0f;
        }
      // The steps fill slots 2 and 3, behind the two rates, and are read independently of the
      // durations.
      if (step["step"].isArray())
        for (Json::ArrayIndex i = 0; i < 2; ++i)
          arr[2 + i] = readFloat(i < step["step"].size() ? step["step"][i] : kNull, 0.01f);
    }
    add("CB_UV_STEP", arr, 1);
  }
}

// Binds buffers that the managers hand out and share. They go in through setConstantBuffer and not
// addOwnedConstantBuffer, since the sub-mesh does not own them.
void addSharedBuffers(RenderableSubMesh& subMesh, const Material& material) {
  ResourceManager* pManager = g_rigworkResourceManager;
  // Needs only the render state manager, so it comes before the test for the resource manager.
  if ((material.uRenderQueueMask & rend::kVisualizationPassMask) != 0 && g_rigworkRenderStateManager)
    subMesh.setConstantBuffer(g_rigworkRenderStateManager->getVisualizationColorBuffer(0));
  if (!pManager) return;
  if (material.uFlags & 0x200) subMesh.setConstantBuffer(pManager->getDefaultTransformBuffer());
  if (material.uFlags & 0x800) subMesh.setConstantBuffer(pManager->getDefaultEffectParamBuffer());
  if (material.uFlags & 0x04) subMesh.setConstantBuffer(pManager->getDefaultBoneBuffer());
  if (material.uFlags & 0x1000) subMesh.setConstantBuffer(pManager->getDefaultColorBuffer());
}

// Whether the part's ranges lie inside the mesh's buffers (checked once the GPU buffers exist).
bool partRangesFit(const MeshResource& mesh, uint32_t uPart) {
  // uPart must be below the number of vertex ranges; addSubMeshes passes only such parts. The
  // index ranges may be fewer and are tested separately.
  const auto [uVertexStart, uVertexCount] = mesh.m_vecVertexRanges[uPart];
  // A buffer that is absent, empty or without a stride gives nothing to measure against, so its
  // range counts as fitting.
  if (mesh.m_pVertexBuffer && mesh.m_pVertexBuffer->getStride() != 0 &&
      mesh.m_pVertexBuffer->getBufferSize() != 0) {
    const uint64_t uVertices = mesh.m_pVertexBuffer->getBufferSize() / mesh.m_pVertexBuffer->getStride();
    // Added in 64 bits, because a 32-bit sum could wrap: 4294967295 + 2 would become 1 and pass.
    if (uint64_t(uVertexStart) + uVertexCount > uVertices) return false;
  }
  if (uPart < mesh.m_vecIndexRanges.size() && mesh.m_pIndexBuffer &&
      mesh.m_pIndexBuffer->getBufferSize() != 0) {
    const auto [uIndexStart, uIndexCount] = mesh.m_vecIndexRanges[uPart];
    // A 600 byte buffer holds 300 indices of 2 bytes or 150 of 4 bytes.
    const uint64_t uIndices = mesh.m_pIndexBuffer->getBufferSize() / (mesh.m_pIndexBuffer->is32Bit() ? 4 : 2);
    if (uint64_t(uIndexStart) + uIndexCount > uIndices) return false;
  }
  return true;
}

// Builds the sub-mesh of mesh part uPart from the entry; the default sub-mesh whenever a piece of
// it cannot be built.
RenderableSubMesh createSubMesh(const LodContext& lod, uint32_t uPart, const Json::Value& entry,
                                const std::string& sDebugName) {
  const uint8_t eCategory = lod.options.eCategory;
  const Json::Value& material = entry["material"];
  // No log line here: meshFlagsFor warns about entries without a material name before the mesh is
  // loaded.
  if (!material.isString()) return RenderableUtil::CreateDefaultSubmesh(eCategory);
  const std::string sMaterial = material.asString();
  MaterialManager* pMaterials = materials();
  // The mesh was loaded with the streams of all the lod's materials together, so the variant for
  // that combined set is asked for first. The plain material is the fallback.
  const Material* pMaterial =
      pMaterials ? pMaterials->getMaterialVariant(eCategory, sMaterial, lod.uStreamFlags) : nullptr;
  if (!pMaterial && pMaterials) pMaterial = pMaterials->getMaterial(eCategory, sMaterial);
  if (!pMaterial) {
    RENDERABLE_ERROR_ONCE("Could not find material: '", sMaterial, "'. renderable: ", sDebugName);
    return RenderableUtil::CreateDefaultSubmesh(eCategory);
  }
  const MeshResource& mesh = *lod.pMesh;
  // Has to come before the ranges are copied below, so that no sub-mesh is built with a range
  // reaching past its buffers.
  if (!partRangesFit(mesh, uPart)) {
    RENDERABLE_ERROR_ONCE("Mesh part ", uPart, " of '", lod.sLodName,
                          "' lies outside its mesh's buffers. renderable: ", sDebugName);
    return RenderableUtil::CreateDefaultSubmesh(eCategory);
  }
  RenderableSubMesh subMesh;
  subMesh.setMaterial(pMaterial);
  subMesh.m_pVertexBuffer = mesh.m_pVertexBuffer;
  subMesh.m_uVertexStart = mesh.m_vecVertexRanges[uPart].first;
  subMesh.m_uVertexCount = mesh.m_vecVertexRanges[uPart].second;
  // A part without an index range, or with an empty one, keeps no index buffer and has only its
  // vertex range.
  if (uPart < mesh.m_vecIndexRanges.size() && mesh.m_vecIndexRanges[uPart].second != 0 &&
      mesh.m_pIndexBuffer) {
    subMesh.m_pIndexBuffer = mesh.m_pIndexBuffer;
    subMesh.m_uIndexStart = mesh.m_vecIndexRanges[uPart].first;
    subMesh.m_uIndexCount = mesh.m_vecIndexRanges[uPart].second;
  }
  // The position index range lies in the same index buffer as the normal one; only start and count
  // differ.
  if (uPart < mesh.m_vecPositionIndexRanges.size() && mesh.m_vecPositionIndexRanges[uPart].second != 0 &&
      mesh.m_pIndexBuffer) {
    subMesh.m_pAltIndexBuffer = mesh.m_pIndexBuffer;
    subMesh.m_uAltIndexStart = mesh.m_vecPositionIndexRanges[uPart].first;
    subMesh.m_uAltIndexCount = mesh.m_vecPositionIndexRanges[uPart].second;
  }
  // With no box for the part the bounds start from NullAabb, and the pose boxes below may still be
  // merged in.
  subMesh.m_bounds = uPart < mesh.m_vecSubMeshBounds.size() ? mesh.m_vecSubMeshBounds[uPart] : NullAabb;

  const uint32_t uPoses = pMaterial->uPoseCount;
  if (uPoses > 0) {
    // Also catches materials asking for more than 3 poses: the demand is capped at 3 on loading,
    // so a material with 4 finds 3 < 4 and gets the default sub-mesh.
    if (lod.uPoseCount < uPoses) {
      RENDERABLE_ERROR_ONCE("Material:'", sMaterial, "' needs more poses (", uPoses,
                            ") then the lod mesh provided ('", lod.uPoseCount, "). renderable: ", sDebugName);
      return RenderableUtil::CreateDefaultSubmesh(eCategory);
    }
    for (uint32_t k = 0; k < uPoses; ++k) {
      // Keeps the index within the three slots of arrPoses.
      const MeshResource* pPose = k < 3 ? lod.arrPoses[k] : nullptr;
      if (!pPose) {
        RENDERABLE_ERROR_ONCE("Missing Pose ", k, " mesh. renderable: ", sDebugName);
        return RenderableUtil::CreateDefaultSubmesh(eCategory);
      }
      // A pose is matched to the base mesh by part number, so it needs at least uPart + 1 parts.
      if (pPose->m_vecVertexRanges.size() < uPart + 1) {
        RENDERABLE_ERROR_ONCE("Pose mesh (", pPose->m_sName, ") does not have matching submesh (", uPart,
                              ") max submesh count: ", pPose->m_vecVertexRanges.size(),
                              ". renderable: ", sDebugName);
        return RenderableUtil::CreateDefaultSubmesh(eCategory);
      }
      // The box grows to hold the part in each of its poses, not just in the base mesh.
      if (uPart < pPose->m_vecSubMeshBounds.size()) subMesh.m_bounds.merge(pPose->m_vecSubMeshBounds[uPart]);
      if (!pPose->m_pVertexBuffer) {
        RENDERABLE_ERROR_ONCE("Missing Pose", k, " vertex buffer. renderable: ", sDebugName);
        return RenderableUtil::CreateDefaultSubmesh(eCategory);
      }
      // A null buffer or one without a stride counts as 0 vertices, which also avoids a division
      // by zero.
      auto vertexCount = [](const BufferResource* pBuffer) {
        return pBuffer && pBuffer->getStride() ? pBuffer->getBufferSize() / pBuffer->getStride() : 0;
      };
      // The sub-mesh keeps a single vertex range and index range for the base and pose buffers
      // alike, so whole buffers are compared: vertex n must exist in each of them.
      if (vertexCount(pPose->m_pVertexBuffer) != vertexCount(mesh.m_pVertexBuffer)) {
        RENDERABLE_ERROR_ONCE("Pose submesh vertex count (", pPose->m_sName,
                              ") does not match the submeshes vertex count of (", mesh.m_sName, ")",
                              ". renderable: ", sDebugName);
        return RenderableUtil::CreateDefaultSubmesh(eCategory);
      }
      subMesh.m_arrPoseBuffers[k] = pPose->m_pVertexBuffer;
    }
  }
  // Runs after the pose boxes were merged; earlier, the radius would cover the base mesh alone.
  finishDefault(subMesh);

  const Json::Value& textures = entry["textureList"];
  // An object is accepted as well; its values are then taken in key order, and the keys themselves
  // are not used.
  if (textures.isArray() || textures.isObject()) {
    if (textures.size() > kMaxTextures) {
      RENDERABLE_ERROR_ONCE("Too many textures in textureList (", textures.size(), ", at most ", kMaxTextures,
                            "). renderable: ", sDebugName);
      return RenderableUtil::CreateDefaultSubmesh(eCategory);
    }
    for (const Json::Value& texture : textures) {
      if (!texture.isString()) {
        RENDERABLE_ERROR_ONCE(" Invalid Texture in textureList. renderable: ", sDebugName);
        return RenderableUtil::CreateDefaultSubmesh(eCategory);
      }
      const std::string sTexture = texture.asString();
      TextureResource* pTexture = nullptr;
      // An empty name still pushes a null below, so the textures after it keep their positions:
      // ["a", "", "b"] puts b at index 2.
      if (g_rigworkResourceManager && !sTexture.empty())
        pTexture = g_rigworkResourceManager->loadFileTexture(
            sTexture, -1, -1, getTextureLayoutFromName(sTexture), 0, lod.bStreaming ? 4u : 0u);
      subMesh.m_vecTextures.push_back(pTexture);
    }
  }
  // Guarantees at least four slots, null where nothing was given. Longer lists, up to
  // kMaxTextures, are left as they are.
  while (subMesh.m_vecTextures.size() < 4)
    subMesh.m_vecTextures.push_back(nullptr);

  // The entry's own custom object replaces the material's as a whole; the two are not merged, so
  // keys found only in the material's are lost. The const reference keeps the resulting temporary
  // alive to the end of the function.
  const Json::Value& custom =
      entry["custom"].isObject() ? entry["custom"] : (pMaterial->custom ? *pMaterial->custom : Json::Value());
  if (custom.isObject()) {
    subMesh.m_custom = custom;
    // The two lowest bits are the shadow passes. From a mask of 0x63, "shadow": false leaves 0x60
    // and "shadowOnly": true leaves 0x3; with both given nothing remains.
    if (custom["shadow"].isBool() && !custom["shadow"].asBool()) subMesh.m_uPassMask &= ~uint64_t(3);
    if (custom["shadowOnly"].isBool() && custom["shadowOnly"].asBool()) subMesh.m_uPassMask &= uint64_t(3);
  }
  // Bit 0x20 survives only in renderables marked as occluder, whatever the material asks for.
  if (!lod.bOccluder) subMesh.m_uPassMask &= ~uint64_t(0x20);
  // Gets the chosen custom object, so values from the material's defaults reach the buffers as
  // well.
  addParameterBuffers(subMesh, *pMaterial, custom);
  addSharedBuffers(subMesh, *pMaterial);
  return subMesh;
}

void addSubMesh(RenderableLod& lod, const LodContext& context, uint32_t uPart, const Json::Value& entry,
                const std::string& sKey) {
  // Tested before the sub-mesh is made, so a hidden entry loads no textures and creates no
  // buffers.
  if (entry["hidden"].isBool() && entry["hidden"].asBool()) return;
  const std::string sDebugName = context.sLodName + ":" + sKey;
  RenderableSubMesh subMesh = createSubMesh(context, uPart, entry, sDebugName);
  // Set here and not in createSubMesh, so that a default sub-mesh also carries the key of the
  // entry it came from.
  subMesh.m_sName = sKey;
  lod.m_vecSubMeshes.push_back(std::move(subMesh));
}

// True means the mesh is usable, not that pOut is set: when only validating, the cache is built
// and pOut stays null. Callers that need the mesh must test the pointer too.
bool meshLoads(uint64_t uFlags, const std::string& sPath, bool bValidateOnly, const MeshResource*& pOut) {
  pOut = nullptr;
  if (!g_rigworkResourceManager || sPath.empty()) return false;
  if (!DirectoryManager::validatePath(sPath, "")) return false;
  if (bValidateOnly) return g_rigworkResourceManager->buildMeshCache(uFlags, sPath);
  pOut = g_rigworkResourceManager->loadMesh(uFlags, sPath);
  return pOut != nullptr;
}

// The value must be an object, since members are looked up by name without a further test;
// readAnimations checks this.
void readEvent(const Json::Value& value, rend::AnimationEvent& event) {
  event.fTime = readFloat(value["time"], 0.0f);
  event.fWeight = readFloat(value["weight"], 0.5f);
  event.sEffect = value["effect"].isString() ? value["effect"].asString() : std::string();
  // Only an absent bone falls back to "root_jnt"; one that is present but not a string gives an
  // empty name.
  event.sBone = value.isMember("bone") ? (value["bone"].isString() ? value["bone"].asString() : std::string())
                                       : std::string("root_jnt");
  event.bAttached = value["attached"].isBool() && value["attached"].asBool();
  const Json::Value& parameters = value["parameters"];
  if (!parameters.isObject()) return;
  uint32_t uRead = 0;
  for (const std::string& sName : parameters.getMemberNames()) { // ascending
    // Counts every name, including those that fail to parse; the 65th is reported and ends the
    // loop.
    if (++uRead > kMaxParameters) {
      RW_LOG_WARNING("Failed to parse parameter \"", sName, " \" more than ", kMaxParameters, " parameters");
      break;
    }
    const Json::Value& p = parameters[sName];
    // Starts with the defaults of Value. A parameter that fails to parse is still stored at the
    // end of the loop, with these.
    rend::AnimationEvent::Value parsed;
    // Decided by name before type: a "color" is read as hex text whatever its type, and anything
    // but a string counts as white.
    if (sName == "color") {
      const std::string sText = p.isString() ? p.asString() : std::string("ffffff");
      Color colour;
      Color::fromHexString(colour, sText);
      parsed.uKind = 9;
      parsed.arrValues = {colour.r, colour.g, colour.b, colour.a};
    } else if (p.isNumeric() || p.isBool()) {
      // A single number or bool becomes a one-component value, the same kind that a one-element
      // array gets.
      parsed.uKind = 1;
      parsed.arrValues[0] = p.isBool() ? (p.asBool() ? 1.0f : 0.0f) : p.asFloat();
    } else if (p.isArray() || p.isNull()) {
      uint32_t uCount = 0;
      std::array<float, 4> arr{};
      if (p.isArray())
        for (const Json::Value& element : p)
          if (element.isNumeric() || element.isBool()) {
            // Only the first four values are stored, but counting goes on, so an array of five is
            // rejected below instead of being cut. Elements that are neither number nor bool are
            // skipped: [1, "x", 2] gives {1, 2, 0, 0} with count 2.
            if (uCount < 4)
              arr[uCount] = element.isBool() ? (element.asBool() ? 1.0f : 0.0f) : element.asFloat();
            ++uCount;
          }
      if (uCount >= 1 && uCount <= 4) {
        // For vectors the kind is the number of components, 1 to 4. Null and empty arrays have
        // count 0 and end in the warning.
        parsed.uKind = uint8_t(uCount);
        parsed.arrValues = arr;
      } else {
        RW_LOG_WARNING("Failed to parse parameter \"", sName, " \" unknown vector size of: ", uCount);
      }
    } else {
      RW_LOG_WARNING("Failed to parse parameter \"", sName, " \" unknown parameter type ");
    }
    // Two names with the same hash share one slot, and the later one wins.
    event.mapParameters[hashParameterName(sName)] = parsed;
  }
}

// Appends one record for each animation that loads. Failed ones are skipped, so an index into
// m_vecAnimations need not equal the index in the file.
void readAnimations(RenderableLod& lod, const Json::Value& lodValue, const LodContext& context) {
  if (!lodValue.isMember("animationList")) return;
  ResourceManager* pManager = g_rigworkResourceManager;
  const bool bValidate = context.options.bValidateOnly;
  const MeshResource* pReference = nullptr;
  bool bReferenceLoaded = false;
  if (lodValue.isMember("relative_ref")) {
    const std::string sRef =
        lodValue["relative_ref"].isString() ? lodValue["relative_ref"].asString() : std::string();
    // Loaded once, before the list, as every relative animation of the lod uses it. When
    // validating, bReferenceLoaded can be true while pReference stays null.
    if (!sRef.empty()) bReferenceLoaded = meshLoads(0x50000, sRef, bValidate, pReference);
  }
  const Json::Value& list = lodValue["animationList"];
  if (!list.isArray()) return;
  if (list.size() > kMaxAnimations) {
    RW_LOG_ERROR("animationList of '", context.sLodName, "' has ", list.size(), " animations, at most ",
                 kMaxAnimations, " are read");
  }
  const uint32_t uCount = std::min<uint32_t>(list.size(), kMaxAnimations);
  for (uint32_t a = 0; a < uCount; ++a) {
    const Json::Value& element = list[a];
    if (!element.isObject() || !element.isMember("name")) {
      RW_LOG_ERROR("Animation ", a, " is missing 'name' field");
      continue;
    }
    if (!element.isMember("file")) {
      RW_LOG_ERROR("Animation ", a, " is missing 'file' field");
      continue;
    }
    const std::string sName = element["name"].isString() ? element["name"].asString() : std::string();
    const std::string sFile = element["file"].isString() ? element["file"].asString() : std::string();
    const bool bLooping = element["looping"].isBool() && element["looping"].asBool();
    const bool bReference = element["reference"].isBool() && element["reference"].asBool();
    const bool bRelative = element["relative"].isBool() && element["relative"].asBool();
    std::vector<rend::AnimationEvent> vecEvents;
    const Json::Value& events = element["events"];
    if (events.isArray()) {
      if (events.size() > kMaxEvents)
        RW_LOG_ERROR("Animation ", a, " of '", context.sLodName, "' has ", events.size(), " events, at most ",
                     kMaxEvents, " are read");
      for (Json::ArrayIndex e = 0; e < std::min<Json::ArrayIndex>(events.size(), kMaxEvents); ++e)
        if (events[e].isObject()) readEvent(events[e], vecEvents.emplace_back());
    }
    // Without its reference a relative animation cannot be converted, so it is dropped before its
    // file is loaded.
    if (bRelative && !bReferenceLoaded) {
      RENDERABLE_WARNING_ONCE(
          "Animation ", a, " file '", sFile,
          "' was marked as 'relative' but no relative ref was defined or failed. renderable: '",
          context.sLodName, "'");
      continue;
    }
    // The switches are part of the load request: a looping relative animation asks with 0x530000.
    uint64_t uFlags = 0x30000;
    if (bRelative) uFlags |= 0x400000;
    if (bReference) uFlags |= 0x200000;
    if (bLooping) uFlags |= 0x100000;
    const MeshResource* pMesh = nullptr;
    const bool bLoaded = meshLoads(uFlags, sFile, bValidate, pMesh);
    // Validation stops at the file: no record is made and no collection is touched, because pMesh
    // is null here.
    if (bValidate) {
      if (!bLoaded)
        RENDERABLE_ERROR_ONCE("Failed to load animation ", a, " '", sName, "' file '", sFile,
                              "' renderable: '", context.sLodName, "'");
      continue;
    }
    if (!bLoaded || !pManager) {
      RENDERABLE_ERROR_ONCE("Failed to load animation ", a, " '", sName, "' file '", sFile, "' renderable: '",
                            context.sLodName, "'");
      continue;
    }
    // The mesh resource owns the collection and the record below keeps only a raw pointer, so the
    // mesh must outlive the lod.
    AnimationCollection* pCollection = pMesh->m_pAnimations.get();
    if (!pCollection || pCollection->m_mapAnimations.empty()) {
      RENDERABLE_ERROR_ONCE("Animation ", a, " '", sName, "' file '", sFile,
                            "' has no animations . renderable: '", context.sLodName, "'");
      continue;
    }
    // Written to the mesh's own collection and not to a copy, so everything that uses this
    // collection sees the new flags.
    for (auto& [uKey, animation] : pCollection->m_mapAnimations) {
      animation.m_bLooping = bLooping;
      animation.m_bReference = bReference;
    }
    if (bRelative && pReference) {
      // A collection can be relative to one reference only. If it was already converted against
      // another one, this animation is skipped, so the earlier users keep their data.
      if (pCollection->m_pRelativeReference && pCollection->m_pRelativeReference != pReference) {
        RENDERABLE_ERROR_ONCE(
            "Animation ", a, " from file '", sFile,
            "' was marked 'relative' but uses a diffrent relative_ref then what was previously "
            "loaded. This is not supported right now. renderable: '",
            context.sLodName, "'");
        continue;
      }
      AnimationCollection::makeRelative(*pCollection, *pReference);
    }
    registerAnimationName(sName);
    rend::LodAnimation& record = lod.m_vecAnimations.emplace_back();
    // XXH32 with seed 0; a lookup by name must hash the same way. An empty name gets 0.
    record.uNameHash = sName.empty() ? 0 : XXH32(sName.data(), sName.size(), 0);
    record.pCollection = pCollection;
    record.vecEvents = std::move(vecEvents);
  }
}

// A lod's sub-mesh entries: by part name in a map ("subMeshMap", bMap), by position in a list.
using SubMeshEntries = std::vector<std::pair<std::string, const Json::Value*>>;

// The result holds pointers into lodValue, which must outlive it and stay unchanged. A
// "subMeshMap" object wins over a "subMeshList"; with neither, the result is empty. Map entries
// come in ascending name order.
SubMeshEntries subMeshEntries(const Json::Value& lodValue, const std::string& sLodName, bool& bMap) {
  SubMeshEntries vecEntries;
  const Json::Value& map = lodValue["subMeshMap"];
  const Json::Value& list = lodValue["subMeshList"];
  bMap = map.isObject();
  if (bMap) {
    for (const std::string& sName : map.getMemberNames())
      vecEntries.emplace_back(sName, &map[sName]);
  } else if (list.isArray()) {
    for (Json::ArrayIndex i = 0; i < list.size(); ++i)
      vecEntries.emplace_back(std::to_string(i), &list[i]);
  }
  if (vecEntries.size() > kMaxSubMeshEntries) {
    RENDERABLE_ERROR_ONCE(" Too many sub-meshes (", vecEntries.size(), ", at most ", kMaxSubMeshEntries,
                          "). (", sLodName, ")");
    // What is dropped is the end of the order above: for a map the last names, for a list the last
    // positions.
    vecEntries.resize(kMaxSubMeshEntries);
  }
  return vecEntries;
}

// Without a device (a program or test that draws nothing) the description is kept: the mesh path,
// one sub-mesh per entry, named by its key, with its custom values, and the animations with their
// events (a skeleton animates without a device).
void keepLodDescription(rend::Renderable& renderable, RenderableLod& lod, const Json::Value& lodValue,
                        const std::string& sMesh, const SubMeshEntries& vecEntries, bool bMap,
                        const LodContext& context) {
  lod.m_sMeshPath = sMesh;
  for (size_t i = 0; i < vecEntries.size(); ++i) {
    const Json::Value& entry = *vecEntries[i].second;
    // Hidden entries are left out as in addSubMesh, so both paths describe only what would be
    // drawn.
    if (!entry.isObject() || (entry["hidden"].isBool() && entry["hidden"].asBool())) continue;
    RenderableSubMesh& subMesh = lod.m_vecSubMeshes.emplace_back();
    // List entries are named "#0", "#1" and so on, the same form addSubMeshes gives them.
    subMesh.m_sName = bMap ? vecEntries[i].first : "#" + vecEntries[i].first;
    if (entry["custom"].isObject()) subMesh.m_custom = entry["custom"];
  }
  // Only the explicit value can be used: no mesh was loaded, so there are no bounds to derive a
  // size from.
  renderable.m_vecLodMinViewSize.push_back(readFloat(lodValue["minViewSize"], 0.0f));
  if (g_rigworkResourceManager) readAnimations(lod, lodValue, context);
  renderable.m_vecLods.push_back(std::move(lod));
}

// The load flags of the lod's mesh: the vertex streams its entries' materials read (gathered into the
// context) and the extra streams of posed or lit queues; the poses the materials need (at most 3).
uint64_t meshFlagsFor(const SubMeshEntries& vecEntries, bool bMap, LodContext& context,
                      uint32_t& uPosesNeeded, bool bQuiet = false) {
  // Runs before the mesh load and settles which streams it needs. Hidden entries count as well,
  // since only the material is looked at. With bQuiet nothing is logged.
  MaterialManager* pMaterials = materials();
  const std::string& sLodName = context.sLodName;
  uPosesNeeded = 0;
  uint64_t uPassMask = 0;
  for (const auto& [sKey, pEntry] : vecEntries) {
    if (!pEntry->isObject()) {
      if (!bQuiet) RENDERABLE_ERROR_ONCE(" Invalid SubMesh(", sKey, "). (", sLodName, ")");
      continue;
    }
    const Json::Value& material = (*pEntry)["material"];
    if (!material.isString()) {
      if (bQuiet)
        continue;
      else if (bMap)
        RENDERABLE_WARNING_ONCE(" Submesh inline material is no longer supported. (", sLodName, ") ");
      else
        RENDERABLE_WARNING_ONCE("Submesh inline material is no longer supported. (", sLodName, ")");
      continue;
    }
    const Material* pMaterial =
        pMaterials ? pMaterials->getMaterial(context.options.eCategory, material.asString()) : nullptr;
    if (!pMaterial) {
      if (!bQuiet)
        RENDERABLE_WARNING_ONCE("Unknown material: ", material.asString(),
                                " in category: ", uint32_t(context.options.eCategory));
      continue;
    }
    // The largest demand wins, capped at the three slots of LodContext::arrPoses.
    uPosesNeeded = std::max(uPosesNeeded, std::min<uint32_t>(pMaterial->uPoseCount, 3));
    context.uStreamFlags |= pMaterial->uSemantic;
    uPassMask |= pMaterial->uRenderQueueMask;
  }
  uint64_t uFlags = context.uStreamFlags;
  // Just one branch applies, and the order matters. The second queue mask contains all bits of the
  // first, so the narrower one is tested first: queue 0x1 adds 0xC00, queue 0x2 only 0x400. With
  // poses needed, 0x8000 is added and the queues are not consulted.
  if (uPosesNeeded > 0)
    uFlags |= 0x8000;
  else if (uPassMask & 0x1100001)
    uFlags |= 0xC00;
  else if (uPassMask & 0x1980063)
    uFlags |= 0x400;
  return uFlags;
}

// The pose meshes "pose0" ... into the context; how many loaded.
uint32_t loadPoses(const Json::Value& lodValue, uint64_t uFlags, uint32_t uPosesNeeded, uint32_t uLodIndex,
                   const std::string& sMesh, LodContext& context) {
  // Counts successes instead of positions. After a failure the later poses move down a slot, but
  // the count then falls short and readLod gives up on the lod, so shifted poses are not used.
  uint32_t uPosesLoaded = 0;
  for (uint32_t k = 0; k < uPosesNeeded; ++k) {
    const std::string sKey = "pose" + std::to_string(k);
    const std::string sPose = lodValue[sKey].isString() ? lodValue[sKey].asString() : std::string();
    const MeshResource* pPose = nullptr;
    // A pose takes over only bit 0x1000 from the base mesh's flags: 0x9400 leads to 0x9041.
    // meshLoadsOf repeats this expression, and the two must stay equal. When validating, a null
    // pointer is stored but still counted.
    if (meshLoads((uFlags & 0x1000) | 0x8041, sPose, context.options.bValidateOnly, pPose)) {
      context.arrPoses[uPosesLoaded++] = pPose;
    } else {
      RENDERABLE_ERROR_ONCE("Could not load pose mesh '", sMesh, "' lod: '", uLodIndex, "' renderable: '",
                            context.sLodName, "'");
    }
  }
  return uPosesLoaded;
}

// The sub-meshes of the loaded mesh's parts: by part name from the map, or part i as the list's entry
// at position "idx" (i when none) describes it.
void addSubMeshes(RenderableLod& lod, const LodContext& context, const Json::Value& map,
                  const SubMeshEntries& vecEntries, bool bMap, const std::string& sMesh) {
  const MeshResource* pMesh = context.pMesh;
  const uint32_t uPartCount = uint32_t(pMesh->m_vecVertexRanges.size());
  if (bMap) {
    // Goes by the mesh's parts and not by the map, so sub-meshes follow part order. Parts of the
    // same name share one entry, and entries that name no part have no effect.
    for (uint32_t j = 0; j < uPartCount; ++j) {
      const std::string sPart =
          j < pMesh->m_vecSubMeshNames.size() ? pMesh->m_vecSubMeshNames[j] : std::string();
      // An entry that exists but is not an object is skipped without a message, as meshFlagsFor
      // reports it. Only a part with no entry at all is an error here.
      if (map.isMember(sPart) && map[sPart].isObject())
        addSubMesh(lod, context, j, map[sPart], sPart);
      else if (!map.isMember(sPart))
        RENDERABLE_ERROR_ONCE("Could not find subMesh with material name '", sPart, "'. renderable: '",
                              context.sLodName, "'");
    }
    return;
  }
  // Entry i selects mesh part i, while its "idx" selects the entry that describes the part. In a
  // list of three whose first entry has "idx": 2, part 0 gets the material of entry 2.
  for (uint32_t i = 0; i < uint32_t(vecEntries.size()); ++i) {
    const Json::Value& entry = *vecEntries[i].second;
    uint64_t uIdx = i;
    // The limit keeps a huge idx above any list size after the later cast to size_t, so it fails
    // the range test and does not wrap to a valid position.
    if (entry.isObject() && entry.isMember("idx") && entry["idx"].isUInt64())
      uIdx = std::min<uint64_t>(entry["idx"].asUInt64(), std::numeric_limits<uint32_t>::max());
    // The entry at position idx describes mesh part i; both must exist.
    if (i >= uPartCount || uIdx >= vecEntries.size()) {
      RENDERABLE_ERROR_ONCE("Trying to access submesh: ", i, " but mesh: ", sMesh, " only has: ", uPartCount,
                            " submeshes. renderable: '", context.sLodName, "'");
      continue;
    }
    const Json::Value& described = *vecEntries[size_t(uIdx)].second;
    if (described.isObject()) addSubMesh(lod, context, i, described, "#" + std::to_string(i));
  }
}

// The smallest screen size the lod is drawn at: "minViewSize", else the size of its bounds at its
// "maxViewDistance".
float lodMinViewSize(const RenderableLod& lod, const Json::Value& lodValue) {
  // The key wins by being present: a value that is not a number gives 0 and does not fall through
  // to the distance.
  if (lodValue.isMember("minViewSize")) return readFloat(lodValue["minViewSize"], 0.0f);
  Aabb box;
  for (const RenderableSubMesh& subMesh : lod.m_vecSubMeshes)
    box.merge(subMesh.m_bounds);
  const float d = box.m_uState == Aabb::Finite ? glm::length(box.m_max - box.m_min) : 0.0f;
  // With a diagonal of 2 and a distance of 100, t is about 46.63 and the result 0.125 * 2 / 46.63
  // * 1080, about 5.79.
  const float t = 0.46630767f * readFloat(lodValue["maxViewDistance"], 0.0f);
  // An absent, zero or negative distance makes t too small to divide by; the result is then 0.
  return t >= 1.1920929e-7f ? (0.125f * d / t) * 1080.0f : 0.0f;
}

void readLod(rend::Renderable& renderable, const Json::Value& lodValue, const RenderableLoadOptions& options,
             uint32_t uLodIndex, const std::string& sLodName, bool bOccluder, bool bStreaming) {
  RenderableLod lod;
  LodContext context{options, sLodName};
  context.bOccluder = bOccluder;
  context.bStreaming = bStreaming;
  const std::string sMesh = lodValue["mesh"].isString() ? lodValue["mesh"].asString() : std::string();
  // A lod without a mesh is legal and carries only animations.
  if (sMesh.empty()) {
    readAnimations(lod, lodValue, context);
    renderable.m_vecLods.push_back(std::move(lod));
    return;
  }
  bool bMap = false;
  const SubMeshEntries vecEntries = subMeshEntries(lodValue, sLodName, bMap);
  // Materials and GPU buffers need a device, so without one only the description is kept.
  if (!g_rigworkResourceManager || !rend::D3D11Device::getInstance()) {
    keepLodDescription(renderable, lod, lodValue, sMesh, vecEntries, bMap, context);
    return;
  }
  uint32_t uPosesNeeded = 0;
  // Also fills context.uStreamFlags, which createSubMesh later uses to choose material variants.
  const uint64_t uFlags = meshFlagsFor(vecEntries, bMap, context, uPosesNeeded);
  const MeshResource* pMesh = nullptr;
  if (!meshLoads(uFlags, sMesh, options.bValidateOnly, pMesh)) {
    RENDERABLE_ERROR_ONCE("Could not load mesh '", sMesh, "' defaults to cube.mesh. renderable: '", sLodName,
                          "'");
    // The same flags are used, so the cube has the streams the materials read. The entries are
    // then matched against the cube's parts. If this fails too, pMesh stays null and is handled
    // below.
    meshLoads(uFlags, kCubeMesh, options.bValidateOnly, pMesh);
  }
  context.uPoseCount = loadPoses(lodValue, uFlags, uPosesNeeded, uLodIndex, sMesh, context);
  // One pose too few gives up on the whole lod, which then shows a single default sub-mesh, even
  // if some of its materials need no pose.
  if (context.uPoseCount < uPosesNeeded) {
    RENDERABLE_ERROR_ONCE("LOD has:", context.uPoseCount, " poses but material needs:", uPosesNeeded,
                          " renderable: '", sLodName, "'");
    lod.m_vecSubMeshes.push_back(RenderableUtil::CreateDefaultSubmesh(options.eCategory));
    renderable.m_vecLods.push_back(std::move(lod));
    return;
  }
  lod.m_sMeshPath = sMesh;
  // pMesh is null after a validating load even when it succeeded, as well as when the cube failed
  // to load.
  if (options.bValidateOnly || !pMesh) {
    lod.m_vecSubMeshes.push_back(RenderableUtil::CreateDefaultSubmesh(options.eCategory));
    renderable.m_vecLods.push_back(std::move(lod));
    return;
  }
  context.pMesh = pMesh;
  // Skeleton and animations stay owned by the mesh resource; the lod only points to them.
  lod.m_pSkeleton = pMesh->m_pSkeleton.get();
  lod.m_pMeshAnimations = pMesh->m_pAnimations.get();
  addSubMeshes(lod, context, lodValue["subMeshMap"], vecEntries, bMap, sMesh);
  // Has to follow addSubMeshes, because the size may be derived from the sub-meshes' bounds.
  renderable.m_vecLodMinViewSize.push_back(lodMinViewSize(lod, lodValue));
  readAnimations(lod, lodValue, context);
  renderable.m_vecLods.push_back(std::move(lod));
}

bool readRoot(const std::string& sPath, Json::Value& root) {
  std::error_code error;
  const std::string sFile = DirectoryManager::resolvePath(sPath);
  const auto uSize = std::filesystem::file_size(sFile, error);
  // Tested before parsing, so an oversized file is never read into memory here. If the size cannot
  // be found out, the decision is left to loadJsonFile.
  if (!error && uSize > RenderableUtil::kMaxFileBytes) {
    RW_LOG_ERROR("Renderable file '", sPath, "' is ", uSize, " bytes, more than ",
                 RenderableUtil::kMaxFileBytes);
    return false;
  }
  if (!loadJsonFile(sPath, root)) return false;
  // Done only for roots read from a file, as the file's own path supplies the content id. A root
  // passed straight to parseRenderable is taken as it is.
  resolveContentPathsInJson(root, DirectoryManager::getContentUuidFromPath(sPath));
  return true;
}

} // namespace

namespace RenderableUtil {

// Null when the file cannot be read or parseRenderable rejects its root.
std::shared_ptr<rend::Renderable> loadRenderable(const std::string& sPath,
                                                 const RenderableLoadOptions& options) {
  Json::Value root;
  if (!readRenderableFile(sPath, root)) return nullptr;
  return parseRenderable(root, options, sPath);
}

bool readRenderableFile(const std::string& sPath, Json::Value& root) {
  // Accepts only paths that start with a '$' root, such as the cube's "$GAME_DATA/...". The empty
  // test comes first, before the first character is looked at.
  if (sPath.empty() || sPath[0] != '$' || !DirectoryManager::validatePath(sPath, "")) {
    RW_LOG_ERROR("File path is not valid! '", sPath, "'");
    return false;
  }
  return readRoot(sPath, root);
}

// Names each unknown material once, in order of first appearance. Without a material manager the
// list is empty too, so an empty result then says nothing about the materials.
std::vector<std::string> materialsMissingIn(const Json::Value& root, uint8_t eCategory) {
  std::vector<std::string> vecMissing;
  const MaterialManager* pMaterials = materials();
  // Both branches yield references to lasting values, so nothing is copied and lodList does not
  // dangle.
  const Json::Value& lodList = root.isObject() ? root["lodList"] : Json::Value::nullSingleton();
  if (pMaterials == nullptr || !lodList.isArray()) return vecMissing;
  for (Json::ArrayIndex i = 0; i < std::min<Json::ArrayIndex>(lodList.size(), kMaxLods); ++i) {
    if (!lodList[i].isObject()) continue;
    bool bMap = false;
    for (const auto& [sKey, pEntry] : subMeshEntries(lodList[i], std::string(), bMap)) {
      const Json::Value& material = pEntry->isObject() ? (*pEntry)["material"] : Json::Value::nullSingleton();
      if (!material.isString() || pMaterials->getMaterial(eCategory, material.asString()) != nullptr)
        continue;
      if (std::find(vecMissing.begin(), vecMissing.end(), material.asString()) == vecMissing.end())
        vecMissing.push_back(material.asString());
    }
  }
  return vecMissing;
}

// Returns null only for an unsupported category or a root that is not an object. Faults further
// down are logged and leave a renderable with fewer or default pieces.
std::shared_ptr<rend::Renderable>
parseRenderable(const Json::Value& root, const RenderableLoadOptions& options, const std::string& sName) {
  const uint8_t e = options.eCategory;
  if (e != MaterialCategory_Asset && e != MaterialCategory_Characters && e != MaterialCategory_Parts &&
      e != MaterialCategory_PartsFulltransform) {
    RW_ASSERT_TEXT(
        "false && \"RenderableUtil only supports Asset, Characters, Parts and PartsFulltransform\"");
    return nullptr;
  }
  if (!root.isObject()) {
    RW_LOG_ERROR("Renderable root was not an object for '", sName, "'");
    return nullptr;
  }
  auto pRenderable = std::make_shared<rend::Renderable>(e);
  rend::Renderable& renderable = *pRenderable;
  renderable.m_sName = sName;
  if (root.isMember("color")) {
    Color colour;
    Color::fromHexString(colour, root["color"].isString() ? root["color"].asString() : std::string());
    renderable.m_vColor = Vec4(colour.r, colour.g, colour.b, colour.a);
  }
  if (root.isMember("impostorThreshold"))
    renderable.m_fImpostorThreshold = readFloat(root["impostorThreshold"], 0.0f);
  if (root.isMember("impostorPush")) renderable.m_fImpostorPush = readFloat(root["impostorPush"], 0.0f);
  if (root.isMember("smallestVisibleSize"))
    renderable.m_fSmallestVisibleSize = readFloat(root["smallestVisibleSize"], 0.0f);
  const bool bOccluder = root["occluder"].isBool() && root["occluder"].asBool();
  if (bOccluder) renderable.m_uFlags |= rend::RenderableFlag_Occluder;
  bool bStreaming = true;
  // Streaming is on unless the options ask for the key and the file has it. Then only a literal
  // true keeps it on; a wrong type turns it off.
  if (options.bReadStreaming && root.isMember("streaming"))
    bStreaming = root["streaming"].isBool() && root["streaming"].asBool();
  renderable.m_bStreaming = bStreaming;
  const Json::Value& lodList = root["lodList"];
  if (lodList.isArray()) {
    if (lodList.size() > kMaxLods)
      RW_LOG_ERROR("lodList of '", sName, "' has ", lodList.size(), " lods, at most ", kMaxLods, " are read");
    // The name keeps the index from the file while skipped lods leave no gap: in a list of object,
    // number, object, the third lod is named ":2" but stored at position 1.
    for (Json::ArrayIndex i = 0; i < std::min<Json::ArrayIndex>(lodList.size(), kMaxLods); ++i) {
      const std::string sLodName = sName + ":" + std::to_string(i);
      if (!lodList[i].isObject()) {
        RENDERABLE_ERROR_ONCE(" Invalid LOD: ", sLodName);
        continue;
      }
      readLod(renderable, lodList[i], options, i, sLodName, bOccluder, bStreaming);
    }
  }
  // The renderable's mask is the union of its sub-meshes' masks without the visualization bits, so
  // it is known at this level which passes none of them takes part in.
  uint64_t uMask = 0;
  for (const RenderableLod& lod : renderable.m_vecLods)
    for (const RenderableSubMesh& subMesh : lod.m_vecSubMeshes)
      uMask |= subMesh.m_uPassMask;
  renderable.m_uPassMask = uMask & ~rend::kVisualizationPassMask;
  return pRenderable;
}

// Predicts the base and pose mesh loads of parseRenderable, as pairs of flags and path, without
// doing them. It follows readLod and loadPoses, so a change to their flags or conditions belongs
// here too. Animation files and the cube fallback are not listed.
std::vector<std::pair<uint64_t, std::string>> meshLoadsOf(const Json::Value& root,
                                                          const RenderableLoadOptions& options) {
  std::vector<std::pair<uint64_t, std::string>> vecLoads;
  // Without a device, or for a check of the files only, a renderable loads no mesh.
  if (!root.isObject() || options.bValidateOnly || !g_rigworkResourceManager ||
      !rend::D3D11Device::getInstance())
    return vecLoads;
  const Json::Value& lodList = root["lodList"];
  if (!lodList.isArray()) return vecLoads;
  // The same path test as in meshLoads, so paths that would be refused there are not listed.
  const auto add = [&](uint64_t uFlags, const std::string& sPath) {
    if (!sPath.empty() && DirectoryManager::validatePath(sPath, "")) vecLoads.emplace_back(uFlags, sPath);
  };
  for (Json::ArrayIndex i = 0; i < std::min<Json::ArrayIndex>(lodList.size(), kMaxLods); ++i) {
    const Json::Value& lodValue = lodList[i];
    if (!lodValue.isObject() || !lodValue["mesh"].isString()) continue;
    const std::string sMesh = lodValue["mesh"].asString();
    if (sMesh.empty()) continue;
    bool bMap = false;
    // A new context for each lod, because meshFlagsFor adds to uStreamFlags and one lod's streams
    // must not leak into the next.
    LodContext context{options, std::string()};
    const SubMeshEntries vecEntries = subMeshEntries(lodValue, std::string(), bMap);
    uint32_t uPosesNeeded = 0;
    // Quiet, because the real load reports the same faults.
    const uint64_t uFlags = meshFlagsFor(vecEntries, bMap, context, uPosesNeeded, true);
    add(uFlags, sMesh);
    for (uint32_t k = 0; k < uPosesNeeded; ++k) {
      const std::string sKey = "pose" + std::to_string(k);
      if (lodValue[sKey].isString()) add((uFlags & 0x1000) | 0x8041, lodValue[sKey].asString());
    }
  }
  return vecLoads;
}

// Takes the first lod alone; without lods the default box is returned.
Aabb getBounds(const rend::Renderable& renderable) {
  Aabb box;
  if (renderable.m_vecLods.empty()) return box;
  for (const RenderableSubMesh& subMesh : renderable.m_vecLods.front().m_vecSubMeshes)
    box.merge(subMesh.m_bounds);
  return box;
}

// Takes either a path or the description itself and works from the mesh file's boxes, without
// materials or a device. On failure the default box is returned.
Aabb readBounds(const Json::Value& value) {
  Aabb box;
  Json::Value root;
  if (value.isString()) {
    if (!readRoot(value.asString(), root)) return box;
  } else {
    root = value;
  }
  const Json::Value& lodList = root.isObject() ? root["lodList"] : Json::Value::nullSingleton();
  const Json::Value& first =
      lodList.isArray() && !lodList.empty() ? lodList[0] : Json::Value::nullSingleton();
  const std::string sMesh =
      first.isObject() && first["mesh"].isString() ? first["mesh"].asString() : std::string();
  if (sMesh.empty() || !DirectoryManager::validatePath(sMesh, "")) {
    RW_LOG_ERROR("Failed to get bounds for renderable!");
    return box;
  }
  // Positions alone, not cached: a mesh's part boxes do not depend on its vertex streams.
  const std::unique_ptr<MCO> pMco = MeshResource::importMesh(
      uint64_t(MeshFlags::CPU_ONLY_POSITION) | uint64_t(MeshFlags::MESH_NO_CACHE), sMesh);
  if (!pMco) {
    RW_LOG_ERROR("Failed to get bounds for mesh '", sMesh, "'");
    return box;
  }
  const std::vector<McoMesh>& vecParts = pMco->m_vecMeshes;
  bool bMap = false;
  const SubMeshEntries vecEntries = subMeshEntries(first, std::string(), bMap);
  // The same hidden test as in addSubMesh, so undrawn parts do not enlarge the box.
  const auto drawn = [](const Json::Value& entry) {
    return entry.isObject() && !(entry["hidden"].isBool() && entry["hidden"].asBool());
  };
  // The parts addSubMeshes makes sub-meshes of: by material name, or by position in the list.
  for (size_t i = 0; i < vecEntries.size(); ++i) {
    // By name, merging every part that carries it, since addSubMeshes gives each of them a
    // sub-mesh.
    if (bMap) {
      for (const McoMesh& part : vecParts)
        if (part.sName == vecEntries[i].first && drawn(*vecEntries[i].second)) box.merge(part.bounds);
      continue;
    }
    const Json::Value& entry = *vecEntries[i].second;
    uint64_t uIdx = i;
    if (entry.isObject() && entry.isMember("idx") && entry["idx"].isUInt64()) uIdx = entry["idx"].asUInt64();
    // idx is compared in 64 bits before the cast to size_t, so no limit is needed beforehand as in
    // addSubMeshes.
    if (i < vecParts.size() && uIdx < vecEntries.size() && drawn(*vecEntries[size_t(uIdx)].second))
      box.merge(vecParts[i].bounds);
  }
  return box;
}

// Returns the first lod's positions as one flat array, or an empty one on failure. The whole mesh
// is taken, with no regard to hidden entries.
std::vector<float> getPositions(const Json::Value& value) {
  Json::Value root;
  if (value.isString()) {
    if (!readRoot(value.asString(), root)) return {};
  } else {
    root = value;
  }
  if (!root.isObject() || !root["lodList"].isArray() || root["lodList"].empty()) {
    RW_LOG_ERROR("Failed to get positions for renderable!");
    return {};
  }
  const Json::Value& first = root["lodList"][0];
  const std::string sMesh =
      first.isObject() && first["mesh"].isString() ? first["mesh"].asString() : std::string();
  const MeshResource* pMesh = nullptr;
  // Goes through the resource manager, unlike readBounds, so it fails when there is none.
  if (!meshLoads(0xEC001, sMesh, false, pMesh) || !pMesh) {
    RW_LOG_ERROR("Failed to get positions for mesh!");
    return {};
  }
  std::vector<float> vec;
  // Parts are joined in mesh order; where one ends and the next begins is not kept.
  for (const std::vector<float>& part : pMesh->getCpuPositions())
    vec.insert(vec.end(), part.begin(), part.end());
  return vec;
}

// The result for anything that cannot be built: the cube with the category's "Dif" material.
// Without that material an empty sub-mesh is returned, and if the cube fails to load, one with a
// material but no geometry.
RenderableSubMesh CreateDefaultSubmesh(uint8_t eCategory) {
  RenderableSubMesh subMesh;
  MaterialManager* pMaterials = materials();
  const Material* pMaterial = pMaterials ? pMaterials->getMaterial(eCategory, "Dif") : nullptr;
  if (!pMaterial) {
    RW_ASSERT_TEXT("pMaterial && \"Could not find Dif material for CreateDefaultSubmesh!\"");
    return subMesh;
  }
  subMesh.setMaterial(pMaterial);
  const MeshResource* pMesh = nullptr;
  // Loads with the material's own streams, and never in validating mode, because the buffers are
  // needed right below.
  if (meshLoads(pMaterial->uSemantic, kCubeMesh, false, pMesh) && pMesh) {
    subMesh.m_pVertexBuffer = pMesh->m_pVertexBuffer;
    if (BufferResource* pVertices = pMesh->m_pVertexBuffer)
      subMesh.m_uVertexCount =
          pVertices->getStride() ? uint32_t(pVertices->getBufferSize() / pVertices->getStride()) : 0;
    if (IndexBufferResource* pIndices = pMesh->m_pIndexBuffer) {
      subMesh.m_pIndexBuffer = pIndices;
      // Counts cover the whole buffers, since the default sub-mesh draws the cube from start to
      // end and not a single part range.
      subMesh.m_uIndexCount = uint32_t(pIndices->getBufferSize() / (pIndices->is32Bit() ? 4 : 2));
    }
    if (!pMesh->m_vecSubMeshBounds.empty()) subMesh.m_bounds = pMesh->m_vecSubMeshBounds[0];
  }
  finishDefault(subMesh);
  return subMesh;
}

} // namespace RenderableUtil
