/*
 * Assembles one skinned mesh from renderable parts kept by slot, slot 0 being the base, and feeds
 * their bone matrices and colours to the GPU. Parts come in through a replaceable loader, and
 * rebuildSkeleton merges the enabled ones into one skeleton and one animation collection. Adding
 * or removing a part reaches the skeleton at such a rebuild, which a caller can put off to batch
 * several changes. From then on update evaluates the pose and updateParts writes it out for the
 * bound parts, creating their buffers on first use. The bone getters place that same pose in the
 * world.
 */
#include "character/AnimatedMesh.h"

#include "Resources/AnimationCollection.h"
#include "Resources/BufferResource.h"
#include "Resources/MeshResource.h"
#include "Resources/MeshVertexFormat.h"
#include "Resources/ResourceManager.h"
#include "Resources/SkeletonResource.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "effect/ParamValue.h"
#include "renderer/RenderableUtil.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <json/value.h>
#include <map>

namespace {

// An event's parameters as its effect takes them (a `ParamMap` by the same name hashes): the
// skeleton's copy of the event holds it for the character's graphics to hand on; none without any.
std::shared_ptr<const void> eventParameters(const rend::AnimationEvent& event) {
  if (event.mapParameters.empty()) return {};
  auto pParameters = std::make_shared<ParamMap>();
  for (const auto& [uName, value] : event.mapParameters) {
    const auto& a = value.arrValues;
    // The kind decides how many of the stored floats are read: kind 2 takes two, while 4 and 9
    // both take four and differ in the value they make.
    switch (value.uKind) {
    case 1:
      (*pParameters)[uName] = ParamValue::makeFloat(a[0]);
      break;
    case 2:
      (*pParameters)[uName] = ParamValue::makeVec2(Vec2(a[0], a[1]));
      break;
    case 3:
      (*pParameters)[uName] = ParamValue::makeVec3(Vec3(a[0], a[1], a[2]));
      break;
    case 4:
      (*pParameters)[uName] = ParamValue::makeVec4(Vec4(a[0], a[1], a[2], a[3]));
      break;
    case 9:
      (*pParameters)[uName] = ParamValue::makeColor(Vec4(a[0], a[1], a[2], a[3]));
      break;
    default:
      break; // a value that did not parse carries nothing
    }
  }
  return pParameters;
}

bool isFiniteMatrix(const Mat4& matrix) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!std::isfinite(matrix[c][r])) return false;
  return true;
}

// The animations a renderable's first level lists ("animationList": name, file, looping), each
// file's merged under the listed name, after the mesh's own; kept for the program's run by path
// (the meshes they point into stay with the resource manager).
const AnimationCollection* listedAnimations(const std::string& sPath, const MeshResource* pMesh) {
  static std::map<std::string, std::unique_ptr<AnimationCollection>> s_mapCollections;
  // The tracks point into the meshes of the resource manager they were loaded by: a later manager
  // (a test's, a restarted renderer's) loads them again.
  static uint64_t s_uGeneration = 0;
  // Comes before the lookup, so that no collection with tracks into a former manager's meshes is
  // handed out. Pointers returned earlier die with the clear.
  if (s_uGeneration != ResourceManager::getGeneration()) {
    s_mapCollections.clear();
    s_uGeneration = ResourceManager::getGeneration();
  }
  // The path alone is the key: a second call returns the first call's collection even when it
  // passes another mesh. The map owns the result and callers borrow it.
  auto [it, bNew] = s_mapCollections.try_emplace(sPath);
  if (!bNew) return it->second.get();
  auto pCollection = std::make_unique<AnimationCollection>();
  if (pMesh && pMesh->m_pAnimations) AnimationCollection::merge(*pCollection, *pMesh->m_pAnimations, 0);
  Json::Value root;
  const Json::Value* pList = nullptr;
  // The object test has to come first, since jsoncpp raises an error when a value such as an array
  // or a string is indexed by name. A file that fails here still yields a collection, holding just
  // the mesh's own animations.
  if (loadJsonFile(sPath, root) && root.isObject() && root["lodList"].isArray() && !root["lodList"].empty())
    pList = &root["lodList"][0]["animationList"];
  if (pList && pList->isArray())
    for (const Json::Value& entry : *pList) {
      // A bad entry costs only itself: it is logged and the rest of the list still loads. The same
      // goes for a file without animations further down.
      if (!entry.isObject() || !entry["name"].isString() || !entry["file"].isString()) {
        RW_LOG_ERROR("Refused an animation of '", sPath, "': it needs a 'name' and a 'file'");
        continue;
      }
      const std::string sName = entry["name"].asString();
      const bool bLooping = entry["looping"].isBool() && entry["looping"].asBool();
      // Just the tracks are wanted from these files, so geometry and bones are left out. A missing
      // or non-boolean "looping" means the animation does not loop.
      const uint64_t uFlags = MeshFlags::MESH_NO_GEOMETRY | MeshFlags::MESH_NO_BONES |
                              (bLooping ? uint64_t(MeshFlags::MESH_ANIM_LOOPING) : 0u);
      const MeshResource* pFile = g_rigworkResourceManager->loadMesh(uFlags, entry["file"].asString());
      if (!pFile || !pFile->m_pAnimations || pFile->m_pAnimations->m_mapAnimations.empty()) {
        RW_LOG_ERROR("Failed to load animation '", sName, "' file '", entry["file"].asString(), "' of '",
                     sPath, "'");
        continue;
      }
      registerAnimationName(sName);
      AnimationCollection::merge(*pCollection, *pFile->m_pAnimations, SkeletonResource::hashName(sName));
    }
  it->second = std::move(pCollection);
  return it->second.get();
}

AnimatedMesh::PartSource loadFromFiles(const std::string& sPath, uint64_t uFlags) {
  AnimatedMesh::PartSource source;
  source.pRenderable =
      RenderableUtil::loadRenderable(sPath, rend::RenderableLoadOptions{Renderable::Characters});
  // Without levels or a resource manager the source goes back with neither skeleton nor
  // animations. setBaseRenderable refuses such a source, while addRenderable can still take one
  // that has levels.
  if (!source.pRenderable || source.pRenderable->m_vecLods.empty() || !g_rigworkResourceManager)
    return source;
  MeshResource* pMesh =
      g_rigworkResourceManager->loadMesh(uFlags, source.pRenderable->m_vecLods[0].m_sMeshPath);
  // Borrowed from the mesh, which has to outlive the part. The first level's mesh alone supplies
  // the skeleton.
  if (pMesh) source.pSkeleton = pMesh->m_pSkeleton.get();
  source.pAnimations = listedAnimations(sPath, pMesh);
  return source;
}

AnimatedMesh::PartLoader& partLoader() {
  // Created on first use, so setPartLoader works even when called during static initialisation.
  static AnimatedMesh::PartLoader s_fnLoader = loadFromFiles;
  return s_fnLoader;
}

} // namespace

void AnimatedMesh::setPartLoader(PartLoader fnLoader) {
  // An empty function brings the file loader back, which lets a caller undo its replacement.
  partLoader() = fnLoader ? std::move(fnLoader) : loadFromFiles;
}

AnimatedMesh::AnimatedMesh(uint8_t uScene) : m_uScene(uScene) {}

AnimatedMesh::~AnimatedMesh() {
  for (auto& [uSlot, part] : m_mapParts)
    releasePart(part);
  m_mapParts.clear();
}

// The pointers are cleared even when the manager is already gone, so a second call does nothing
// and a late destructor does not reach for a manager that no longer exists.
void AnimatedMesh::releasePart(Part& part) {
  if (g_rigworkResourceManager) {
    if (part.pGpuBoneBuffer) g_rigworkResourceManager->destroyBuffer(part.pGpuBoneBuffer);
    if (part.pGpuColorBuffer) g_rigworkResourceManager->destroyBuffer(part.pGpuColorBuffer);
  }
  part.pGpuBoneBuffer = part.pGpuColorBuffer = nullptr;
}

// A source without levels is refused before anything changes, so the part already in the slot
// survives a failed call.
bool AnimatedMesh::setPart(uint32_t uSlot, const PartSource& source) {
  if (!source.pRenderable || source.pRenderable->m_vecLods.empty()) return false;
  auto it = m_mapParts.find(uSlot);
  // The old buffers must go before the part is reset below, because the reset would lose the last
  // pointers to them.
  if (it != m_mapParts.end()) releasePart(it->second);
  Part& part = m_mapParts[uSlot];
  part = Part();
  part.source = source;
  if (source.pSkeleton) {
    // Bones past kMaxPartBones are cut off. The index, matrix and binding arrays are all sized to
    // this count, since updateParts passes them to the skeleton side by side with one length.
    part.uBoneCount = std::min<uint32_t>(uint32_t(source.pSkeleton->m_pNodes.size()), kMaxPartBones);
    part.vecBoneIndices.assign(part.uBoneCount, 0);
    part.vecBoneMatrices.assign(part.uBoneCount, Mat4(1.0f));
    part.vecBindings = Skeleton::makeBindings(*source.pSkeleton);
    part.vecBindings.resize(part.uBoneCount);
  }
  part.arrColors = {1.0f, 1.0f, 1.0f, 1.0f};
  part.arrUploadedColors = part.arrColors;
  // Remembered apart from the part because rebuildSkeleton starts from it and does nothing further
  // without it.
  if (uSlot == 0) m_pBaseSkeleton = source.pSkeleton;
  return true;
}

// Edits the given renderable itself and looks at its first level only. The scene is set even when
// there are no levels.
void AnimatedMesh::stripPart(Renderable& renderable) const {
  renderable.m_eScene = m_uScene;
  if (renderable.m_vecLods.empty()) {
    RW_ASSERT_TEXT("!pRenderable->m_vecLods.empty()");
    return;
  }
  std::vector<rend::RenderableSubMesh>& vecSubMeshes = renderable.m_vecLods[0].m_vecSubMeshes;
  // Runs from the back, so erasing one entry does not shift those still to be visited.
  for (size_t i = vecSubMeshes.size(); i-- > 0;) {
    const std::string& sName = vecSubMeshes[i].m_sName;
    if (sName.find("default_body_") != std::string::npos || sName.find("Hathair_mat") != std::string::npos)
      vecSubMeshes.erase(vecSubMeshes.begin() + std::ptrdiff_t(i));
  }
}

// Every check comes before setPart, so a failed load leaves the former base in its slot. Unlike
// other parts, the base needs a skeleton, as the others are merged onto it.
bool AnimatedMesh::setBaseRenderable(const std::string& sPath, uint64_t uFlags, bool bRebuild, bool bStrip) {
  const PartSource source = partLoader()(sPath, uFlags);
  if (!source.pRenderable) return false;
  if (bStrip) stripPart(*source.pRenderable);
  if (source.pRenderable->m_vecLods.empty()) {
    RW_LOG_WARNING("Base renderble '", sPath, "' has no lods!");
    return false;
  }
  if (!source.pSkeleton) {
    RW_LOG_WARNING("Base renderble '", sPath, "' has no skeleton!");
    return false;
  }
  setPart(0, source);
  if (bRebuild) rebuildSkeleton();
  return true;
}

bool AnimatedMesh::addRenderable(uint32_t uSlot, const std::string& sPath, uint64_t uFlags, bool bRebuild,
                                 bool bStrip) {
  // An occupied slot is refused before loading, so callers have to call removeRenderable first. No
  // skeleton is demanded here: a part without one has a bone count of 0 and updateParts passes
  // over it.
  if (m_mapParts.count(uSlot)) {
    RW_LOG_ERROR("Renderable has to be removed before replaced!");
    return false;
  }
  const PartSource source = partLoader()(sPath, uFlags);
  if (source.pRenderable && bStrip) stripPart(*source.pRenderable);
  if (!source.pRenderable || !setPart(uSlot, source)) {
    RW_LOG_ERROR("Failed to load renderable '", sPath, "'");
    return false;
  }
  if (bRebuild) rebuildSkeleton();
  return true;
}

bool AnimatedMesh::removeRenderable(uint32_t uSlot, bool bRebuild) {
  auto it = m_mapParts.find(uSlot);
  if (it == m_mapParts.end()) return false;
  releasePart(it->second);
  m_mapParts.erase(it);
  // With the base gone, a rebuild unbinds the remaining parts and stops, so they are no longer
  // updated until a new base is set and the skeleton rebuilt.
  if (uSlot == 0) m_pBaseSkeleton = nullptr;
  if (bRebuild) rebuildSkeleton();
  return true;
}

// A part that was disabled during the last rebuildSkeleton is still unbound after being enabled,
// and updateParts skips it until the next rebuild.
void AnimatedMesh::setRenderableEnabled(uint32_t uSlot, bool bEnabled) {
  if (auto it = m_mapParts.find(uSlot); it != m_mapParts.end()) it->second.bEnabled = bEnabled;
}

void AnimatedMesh::setRenderableVisible(uint32_t uSlot, bool bVisible) {
  if (auto it = m_mapParts.find(uSlot); it != m_mapParts.end()) it->second.bVisible = bVisible;
}

// Copies three channels; the fourth keeps the 1 it got in setPart. Nothing is sent here:
// updateParts notices the difference from the uploaded copy.
void AnimatedMesh::setRenderableColor(uint32_t uSlot, const Vec4& color) {
  if (auto it = m_mapParts.find(uSlot); it != m_mapParts.end())
    for (int i = 0; i < 3; ++i)
      it->second.arrColors[size_t(i)] = color[i];
}

void AnimatedMesh::setRenderableColors(uint32_t uSlot, const Vec4& color1, const Vec4& color2) {
  // Floats 4 to 7 and 8 to 11, following the first colour, which makes up the 48 bytes updateParts
  // copies to the front of the colour block.
  if (auto it = m_mapParts.find(uSlot); it != m_mapParts.end())
    for (int i = 0; i < 4; ++i) {
      it->second.arrColors[size_t(4 + i)] = color1[i];
      it->second.arrColors[size_t(8 + i)] = color2[i];
    }
}

void AnimatedMesh::setRenderableParameter(uint32_t uSlot, int32_t iParameter) {
  if (auto it = m_mapParts.find(uSlot); it != m_mapParts.end()) it->second.arrParameters[0] = iParameter;
}

void AnimatedMesh::rebuildSkeleton() {
  // Everything is unbound first, so that a part left out below, or any part when there is no base,
  // is not drawn with bone indices from an earlier skeleton.
  for (auto& [uSlot, part] : m_mapParts)
    part.bBound = false;
  if (!m_pBaseSkeleton) return;
  m_pCollection = AnimationCollection::create(__FILE__, __LINE__);
  // The skeleton object is reused over rebuilds, so pointers to it stay valid. Its contents are
  // replaced from the base before the parts are merged in.
  if (!m_pSkeleton) m_pSkeleton = std::make_unique<Skeleton>();
  m_pSkeleton->setSkeletonResource(*m_pBaseSkeleton);
  for (auto& [uSlot, part] : m_mapParts) {
    if (!part.bEnabled) continue;
    // The merge gets the part's index array to fill. updateParts later uses it to find each part
    // bone in the common skeleton.
    if (part.source.pSkeleton && part.uBoneCount > 0)
      m_pSkeleton->mergeSkeletonResource(*part.source.pSkeleton, part.vecBoneIndices.data(), part.uBoneCount);
    if (part.source.pAnimations && m_pCollection)
      AnimationCollection::merge(*m_pCollection, *part.source.pAnimations, 0);
    part.bBound = true;
  }
  if (m_pCollection) m_pSkeleton->setAnimationCollection(*m_pCollection);
  // The effect events the parts' renderables give their animations (the base's first) go with the
  // animations' states; a state the parts do not name keeps none.
  for (auto& [uSlot, part] : m_mapParts) {
    if (!part.bEnabled || !part.source.pRenderable || part.source.pRenderable->m_vecLods.empty()) continue;
    for (const rend::LodAnimation& listed : part.source.pRenderable->m_vecLods[0].m_vecAnimations) {
      if (listed.vecEvents.empty()) continue;
      // Looks up without creating, so an event listed for an animation that has no state is
      // dropped instead of leaving an empty state behind.
      SkeletonAnimation* pState = m_pSkeleton->getAnimation(listed.uNameHash, false);
      if (!pState) continue;
      for (const rend::AnimationEvent& event : listed.vecEvents) {
        AnimationEvent& copy = pState->vecEvents.emplace_back();
        copy.fTime = event.fTime;
        copy.fWeight = event.fWeight;
        copy.sEffectName = event.sEffect;
        copy.sBoneName = event.sBone;
        copy.bAttached = event.bAttached;
        copy.pParameters = eventParameters(event);
      }
    }
  }
  // Both flags make the next update run even for an unseen mesh, so a rebuilt mesh gets a pose and
  // its buffers without waiting to be seen.
  m_bPartsDirty = m_bPoseDirty = true;
}

SkeletonAnimation* AnimatedMesh::getAnimation(const std::string& sName, bool bCreate) {
  return m_pSkeleton ? m_pSkeleton->getAnimation(SkeletonResource::hashName(sName), bCreate) : nullptr;
}

// Asks the merged collection and not the skeleton's states, because a state can be created for a
// name that no part supplies.
bool AnimatedMesh::hasAnimation(const std::string& sName) const {
  return m_pCollection && m_pCollection->find(SkeletonResource::hashName(sName)) != nullptr;
}

void AnimatedMesh::update(bool bSeen) {
  if (!m_pSkeleton) return;
  // An unseen mesh with nothing changed skips the whole evaluation. Its bones then keep the last
  // pose, and so do the bone getters.
  if (!m_bPartsDirty && !m_bPoseDirty && !bSeen) return;
  m_pSkeleton->evaluatePose();
  m_bPoseDirty = false;
  updateParts();
}

void AnimatedMesh::updateParts() {
  if (!m_pSkeleton) return;
  m_bPartsDirty = false;
  for (auto& [uSlot, part] : m_mapParts) {
    if (!part.bEnabled || !part.bBound || part.uBoneCount == 0 || part.vecBoneMatrices.empty()) continue;
    if (!part.source.pRenderable || part.source.pRenderable->m_vecLods.empty() ||
        part.source.pRenderable->m_vecLods[0].m_vecSubMeshes.empty())
      continue;
    part.bounds = Aabb();
    m_pSkeleton->writePartBoneMatrices(part.vecBoneMatrices.data(), part.bounds, part.vecBindings.data(),
                                       part.vecBoneIndices.data(), part.uBoneCount);
    // A pose gone non-finite (a faulty animation, override or ragdoll) never reaches the skinning:
    // such a bone is drawn in the mesh's own pose.
    for (Mat4& matrix : part.vecBoneMatrices)
      if (!isFiniteMatrix(matrix)) matrix = Mat4(1.0f);
    ResourceManager* pResources = g_rigworkResourceManager;
    // Without a resource manager the matrices and bounds are still computed, so the pose can be
    // used where nothing is drawn.
    if (!pResources) {
      part.arrUploadedColors = part.arrColors;
      part.arrUploadedParameters = part.arrParameters;
      continue;
    }
    const uint64_t uBoneBytes = uint64_t(part.uBoneCount) * 64u;
    // The block is 64 bytes: three colours of four floats in the first 48 and the parameters in
    // the last 16.
    std::array<uint8_t, 64> arrBlock{};
    std::memcpy(arrBlock.data(), part.arrColors.data(), 48);
    std::memcpy(arrBlock.data() + 48, part.arrParameters.data(), 16);
    // The common path once both buffers exist. The matrices change with the pose and are written
    // each time, 30 bones being 1920 bytes, while the colour block is sent only when it differs
    // from the uploaded copy.
    if (part.pGpuBoneBuffer && part.pGpuColorBuffer) {
      part.pGpuBoneBuffer->writeData(part.vecBoneMatrices.data(), uBoneBytes);
      if (part.arrColors != part.arrUploadedColors || part.arrParameters != part.arrUploadedParameters) {
        part.pGpuColorBuffer->writeData(arrBlock.data(), 64);
        part.arrUploadedColors = part.arrColors;
        part.arrUploadedParameters = part.arrParameters;
      }
      continue;
    }
    // Reached with at most one buffer present, left from a creation that half failed. It is freed
    // so that both can be made anew without leaking it.
    releasePart(part);
    // The skinning programs declare the block at its largest (kMaxPartBones matrices): the buffer
    // holds that many, the part's own first. Both are rewritten every update.
    std::vector<Mat4> vecBlock(kMaxPartBones, Mat4(1.0f));
    std::copy(part.vecBoneMatrices.begin(), part.vecBoneMatrices.end(), vecBlock.begin());
    part.pGpuBoneBuffer =
        pResources->createBuffer(vecBlock.data(), uint64_t(kMaxPartBones) * 64u, 64,
                                 resource::BufferType_Constant, "CB_BONES", resource::BufferUsage_Dynamic);
    if (part.pGpuBoneBuffer) part.pGpuBoneBuffer->m_uStageFlags = 1;
    part.pGpuColorBuffer = pResources->createBuffer(arrBlock.data(), 64, 0, resource::BufferType_Constant,
                                                    "CB_COLOR", resource::BufferUsage_Dynamic);
    if (part.pGpuColorBuffer) part.pGpuColorBuffer->m_uStageFlags = 1;
    part.arrUploadedColors = part.arrColors;
    part.arrUploadedParameters = part.arrParameters;
    // A failed creation is retried at the next call, since the path above wants both buffers.
    if (!part.pGpuBoneBuffer) RW_ASSERT_TEXT("instance->pGpuBoneBuffer");
    if (!part.pGpuColorBuffer) RW_ASSERT_TEXT("instance->pGpuColorBuffer");
    // Every level gets the same buffers, so a change of level keeps the pose. Once is enough, as
    // later writes go into these buffers.
    for (Renderable::Lod& lod : part.source.pRenderable->m_vecLods)
      for (Renderable::SubMesh& subMesh : lod.m_vecSubMeshes) {
        if (part.pGpuBoneBuffer) subMesh.setConstantBuffer(part.pGpuBoneBuffer);
        if (part.pGpuColorBuffer) subMesh.setConstantBuffer(part.pGpuColorBuffer);
      }
  }
}

const AnimatedMesh::Part* AnimatedMesh::getPart(uint32_t uSlot) const {
  auto it = m_mapParts.find(uSlot);
  return it == m_mapParts.end() ? nullptr : &it->second;
}

Vec3 AnimatedMesh::getBoneWorldPosition(uint32_t uNameHash) const {
  // Without a skeleton the result is the world origin, not the mesh's own position.
  if (!m_pSkeleton) return Vec3(0.0f);
  // The fourth column of the bone's matrix is its translation. The w of 1 in the next step lets
  // the world translation apply to it.
  const Vec3 local(m_pSkeleton->getBoneAnimatedTransform(uNameHash)[3]);
  return Vec3(m_worldTransform.makeMatrix() * Vec4(local, 1.0f));
}

Quat AnimatedMesh::getBoneWorldRotation(uint32_t uNameHash) const {
  if (!m_pSkeleton) return Quat(1.0f, 0.0f, 0.0f, 0.0f);
  // A scaled bone matrix does not give a unit quaternion, so the result is normalised before use.
  const Quat bone =
      glm::normalize(glm::quat_cast(glm::mat3(m_pSkeleton->getBoneAnimatedTransform(uNameHash))));
  // The mesh's rotation stands on the left, so the bone turns within the model first and the model
  // is turned after. Only the rotation is taken from the world transform, which keeps its scale
  // out of the result.
  return glm::quat_cast(glm::mat3_cast(m_worldTransform.getRotation()) * glm::mat3_cast(bone));
}
