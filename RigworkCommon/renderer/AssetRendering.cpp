/*
 * Keeps asset descriptions by uuid and placed instances by id, and moves the instances in and out
 * of slots in static culling groups. addInstance settles an instance's description, colours and
 * group; show turns that record into a slot with draw records, and hide gives the slot back. The
 * slot number ties these together, with -1 meaning that the instance stands in no group. Assets
 * have to be added before their instances, because an unknown uuid is refused. Renderables are
 * looked up in the rendering's own cache, then in one shared by the process, before they are made
 * from a file or inline JSON.
 */
#include "renderer/AssetRendering.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/math/Transform.h"
#include "renderer/ImpostorManager.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableUtil.h"
#include "renderer/StaticCullingGroup.h"

#include <json/value.h>
#include <json/writer.h>
#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <typeinfo>

namespace terrain {

namespace {

// A colour of an instance's map (byte 0 red .. byte 3 alpha) as a draw colour (red in the top byte).
uint32_t drawColorOf(uint32_t uColor) {
  uint32_t uOut = 0;
  for (int i = 0; i < 4; ++i) {
    const float f = float((uColor >> (8 * i)) & 0xFFu) * 0.003921569f;
    // Byte i lands at bit 24 - 8 * i, so the byte order is reversed: 0x800000FF (red 255, alpha
    // 128) becomes 0xFF000080.
    uOut |= uint32_t(int32_t(f * 255.0f)) << (24 - 8 * i);
  }
  return uOut;
}

} // namespace

AssetRendering::~AssetRendering() {
  for (auto& [uId, instance] : m_mapInstances)
    hide(instance);
}

// Looked up anew on each call and null when neither map exists, so callers check it. A slot only
// has meaning in the map it was allocated from, so the map must stay the same while instances are
// shown.
StaticCullingGroupMap* AssetRendering::groups() const {
  if (m_pGroups) return m_pGroups;
  return g_rigworkRenderStateManager ? &g_rigworkRenderStateManager->getStaticCullingGroups() : nullptr;
}

Transform AssetRendering::placementOf(uint32_t uSlopeFlags, const Vec3& position, const Quat& rotation,
                                      const Vec3& scale, const Vec3& groundNormal) {
  Transform transform(position, rotation, scale);
  const float fLength = glm::length(groundNormal);
  // The comparisons are negated so that a NaN normal also fails them and leaves the plain
  // transform. 0.999848 is about the cosine of one degree; flatter ground needs no tilt.
  if (!(fLength >= 0.9999999f) || !(groundNormal.z < 0.999848f)) return transform;
  if (uSlopeFlags & 1u) {
    transform.setShearNormal(groundNormal);
  } else if (uSlopeFlags & 2u) {
    // The axis is perpendicular to both up and the normal, and the angle lies between them. For
    // the normal (0.6, 0, 0.8) the axis is (0, 1, 0) and the angle acos(0.8), about 36.9 degrees.
    const Vec3 axis = glm::normalize(glm::cross(Vec3(0.0f, 0.0f, 1.0f), groundNormal));
    const float fAngle = std::acos(std::clamp(groundNormal.z, -1.0f, 1.0f));
    // A normal pointing straight down has a zero cross product, which normalizes to NaN; the
    // instance then keeps its own rotation. Otherwise the tilt is multiplied on the left, so it
    // acts after that rotation, in world space.
    if (std::isfinite(axis.x) && std::isfinite(axis.y) && std::isfinite(axis.z))
      transform.setRotation(glm::angleAxis(fAngle, axis) * rotation);
  }
  return transform;
}

// The pointer stays good while other instances are added, since an unordered_map does not move its
// elements, but not past the removal of this one.
AssetRendering::Instance* AssetRendering::findInstance(uint32_t uId) {
  auto it = m_mapInstances.find(uId);
  return it == m_mapInstances.end() ? nullptr : &it->second;
}

bool AssetRendering::moveInstance(uint32_t uId, const Vec3& position, const Quat& rotation) {
  Instance* pInstance = findInstance(uId);
  if (!pInstance) return false;
  // The pose is stored before any check, so a hidden instance appears at the new place when it is
  // next shown. The result only tells whether the id exists, not whether something was redrawn.
  pInstance->position = position;
  pInstance->rotation = rotation;
  if (pInstance->iSlot == -1 || !pInstance->pAsset || !pInstance->pAsset->m_pRenderable) return true;
  StaticCullingGroupMap* pGroups = groups();
  StaticCullingGroup* pGroup = pGroups ? pGroups->find(pInstance->uGroupId) : nullptr;
  if (!pGroup) return true;
  Transform transform =
      placementOf(pInstance->pAsset->m_uFlags, position, rotation, pInstance->scale, pInstance->slopeNormal);
  pGroup->setInstance(uint32_t(pInstance->iSlot), *pInstance->pAsset->m_pRenderable, transform, false);
  return true;
}

void AssetRendering::show(Instance& instance) {
  // A second allocation would overwrite the only record of the first slot, which could then never
  // be freed.
  if (instance.iSlot != -1) {
    RW_LOG_ERROR("Wants to show asset instance that is already in a group");
    return;
  }
  if (!instance.pAsset || !instance.pAsset->m_pRenderable) return;
  StaticCullingGroupMap* pGroups = groups();
  StaticCullingGroup* pGroup = pGroups ? pGroups->getOrCreate(instance.uGroupId) : nullptr;
  if (!pGroup) return; // no group left: the instance stays hidden
  const Renderable& renderable = *instance.pAsset->m_pRenderable;
  Transform transform = placementOf(instance.pAsset->m_uFlags, instance.position, instance.rotation,
                                    instance.scale, instance.slopeNormal);
  const uint32_t uSlot = pGroup->allocateInstance(renderable, transform);
  // Set as soon as the slot exists, because hide recognises a shown instance by this number alone.
  instance.iSlot = int32_t(uSlot);
  // The tint is the colour named by the renderable's first default colour.
  if (!renderable.m_mapDefaultColors.empty()) {
    auto itTint = instance.colors.find(renderable.m_mapDefaultColors.begin()->first);
    // The mask drops the alpha byte, so 0xFF000080 is stored as 0xFF000000. Without a matching
    // colour the record keeps what allocateInstance gave it.
    if (itTint != instance.colors.end())
      pGroup->m_instance.vecRecord[uSlot].uTint = drawColorOf(itTint->second) & 0xFFFFFF00u;
  }
  StaticDrawStore& draws = pGroup->m_instance.draws;
  // The colours were laid out for the renderable known to addInstance, and addAsset may have put
  // another description in its place since. Both loops therefore stop at the shorter side, and
  // draws beyond it stay as allocateInstance left them.
  for (uint32_t uLod = 0; uLod < draws.levelCount(uSlot) && uLod < instance.vecSubMeshColors.size(); ++uLod) {
    const std::span<StaticDrawRecord> level = draws.level(uSlot, uLod);
    for (size_t uSub = 0; uSub < level.size() && uSub < instance.vecSubMeshColors[uLod].size(); ++uSub) {
      StaticDrawRecord& draw = level[uSub];
      draw.uColor = instance.vecSubMeshColors[uLod][uSub];
      std::copy(std::begin(instance.arrParams), std::end(instance.arrParams), draw.arrParams);
      draw.uUvFrame = instance.uUvFrame;
    }
  }
}

void AssetRendering::hide(Instance& instance) {
  if (instance.iSlot == -1) return;
  StaticCullingGroupMap* pGroups = groups();
  // The render scene went first: nothing is left to free.
  if (!pGroups) {
    instance.iSlot = -1;
    return;
  }
  // Uses find, not getOrCreate: an instance with a slot must already have its group, so a missing
  // one is an error and not a reason to make an empty group.
  StaticCullingGroup* pGroup = pGroups->find(instance.uGroupId);
  if (!pGroup)
    RW_ASSERT_TEXT("pGroup != nullptr");
  else
    pGroup->freeInstance(uint32_t(instance.iSlot));
  // Cleared even when the group was missing, so that a repeated hide does nothing and a later show
  // can allocate again.
  instance.iSlot = -1;
}

bool AssetRendering::showInstance(uint32_t uId) {
  Instance* pInstance = findInstance(uId);
  if (pInstance == nullptr) return false;
  // The slot is tested here so that showing an instance twice is harmless and does not reach the
  // error in show.
  if (m_bVisible && pInstance->iSlot == -1) show(*pInstance);
  return true;
}

// The wish to stay hidden is not remembered: switching the whole rendering off and on again with
// setVisible shows this instance too.
bool AssetRendering::hideInstance(uint32_t uId) {
  Instance* pInstance = findInstance(uId);
  if (pInstance == nullptr) return false;
  hide(*pInstance);
  return true;
}

void AssetRendering::setVisible(bool bVisible) {
  // Without this return, a repeated setVisible(true) would call show on instances that already
  // hold a slot and log an error for each.
  if (bVisible == m_bVisible) return;
  m_bVisible = bVisible;
  for (auto& [uuid, pAsset] : m_mapAssets)
    for (uint32_t uId : pAsset->m_vecInstanceIds)
      if (Instance* pInstance = findInstance(uId)) {
        if (bVisible)
          show(*pInstance);
        else
          hide(*pInstance);
      }
}

// The description must not be null: the loop below writes to its id list when instances of the
// uuid exist.
void AssetRendering::addAsset(const Uuid& uuid, std::unique_ptr<Asset> pAsset) {
  auto it = m_mapAssets.find(uuid);
  if (it != m_mapAssets.end()) {
    RW_LOG_WARNING("Terrain asset {", uuid.toString(), "} defined again; the later definition is used");
    // Destroying the old description here could free a renderable that shown instances still draw.
    // Their slots are not touched by the replacement.
    m_vecReplacedAssets.push_back(std::move(it->second));
    it->second = std::move(pAsset);
  } else {
    it = m_mapAssets.emplace(uuid, std::move(pAsset)).first;
  }
  // Instances keep a pointer to their description: point those of this uuid at the new one, which
  // lists them from now on.
  for (auto& [uId, instance] : m_mapInstances)
    if (instance.uuid == uuid) {
      instance.pAsset = it->second.get();
      it->second->m_vecInstanceIds.push_back(uId);
    }
}

const AssetRendering::Asset* AssetRendering::findAsset(const Uuid& uuid) const {
  auto it = m_mapAssets.find(uuid);
  return it == m_mapAssets.end() ? nullptr : it->second.get();
}

// An override can fill fields that addInstance leaves alone, such as arrParams and uUvFrame; the
// pose, colours and group are overwritten afterwards.
AssetRendering::Instance AssetRendering::createInstance(const Uuid& uuid) {
  Instance instance;
  instance.uuid = uuid;
  instance.pAsset = findAsset(uuid);
  return instance;
}

void AssetRendering::addInstance(uint32_t uId, const Uuid& uuid, const Vec3& position, const Quat& rotation,
                                 const Vec3& scale, const Vec3& slopeNormal,
                                 const std::map<std::string, uint32_t>& colors) {
  // An asset no definition named (content that went, a misspelt uuid) is told once and not kept.
  if (!findAsset(uuid)) {
    RW_LOG_ERROR_ONCE("Failed to find terrain asset {", uuid.toString(), "}");
    return;
  }
  Instance instance = createInstance(uuid);
  instance.position = position;
  instance.rotation = rotation;
  instance.scale = scale;
  instance.slopeNormal = slopeNormal;
  instance.colors = colors;
  // The cell is chosen from the position at placing time, and show, hide and moveInstance all find
  // the group again through this stored id.
  instance.uGroupId = m_bSingleGroup ? 0u : StaticCullingGroup::groupIdAt(position.x, position.y);
  // Each sub-mesh takes the instance's colour its description names, else white.
  if (instance.pAsset && instance.pAsset->m_pRenderable) {
    const Renderable& renderable = *instance.pAsset->m_pRenderable;
    instance.vecSubMeshColors.resize(renderable.m_vecLods.size());
    for (size_t uLod = 0; uLod < renderable.m_vecLods.size(); ++uLod)
      for (const Renderable::SubMesh& subMesh : renderable.m_vecLods[uLod].m_vecSubMeshes) {
        uint32_t uColor = 0xFFFFFFFFu;
        const Json::Value& name =
            subMesh.m_custom.isObject() ? subMesh.m_custom["color"] : Json::Value::nullSingleton();
        // A sub-mesh without a custom object yields the null value, which is no string, so it
        // stays white just like one naming a colour the instance lacks.
        if (name.isString())
          if (auto itColor = colors.find(name.asString()); itColor != colors.end())
            uColor = drawColorOf(itColor->second);
        instance.vecSubMeshColors[uLod].push_back(uColor);
      }
  }
  // The old record holds the only note of its slot, so it must be hidden before it is overwritten.
  // It is unlisted under its own uuid, which may differ from the new one.
  if (Instance* pOld = findInstance(uId)) {
    hide(*pOld);
    unlistInstance(uId, pOld->uuid);
  }
  auto itAsset = m_mapAssets.find(uuid);
  // Appended only after the old entry is gone, so replacing an instance of the same asset still
  // leaves its id in the list once.
  if (itAsset != m_mapAssets.end()) itAsset->second->m_vecInstanceIds.push_back(uId);
  // show has to work on the stored record, not the local one, or the slot number would be lost on
  // return.
  Instance& stored = m_mapInstances[uId] = std::move(instance);
  if (m_bVisible) show(stored);
}

bool AssetRendering::removeInstance(uint32_t uId) {
  auto it = m_mapInstances.find(uId);
  if (it == m_mapInstances.end()) return false;
  hide(it->second);
  unlistInstance(uId, it->second.uuid);
  // Erased last, since hide and unlistInstance still read the slot and the uuid from this record.
  m_mapInstances.erase(it);
  return true;
}

void AssetRendering::unlistInstance(uint32_t uId, const Uuid& uuid) {
  auto itAsset = m_mapAssets.find(uuid);
  if (itAsset == m_mapAssets.end()) return;
  std::vector<uint32_t>& vecIds = itAsset->second->m_vecInstanceIds;
  auto itId = std::find(vecIds.begin(), vecIds.end(), uId);
  // Erasing in place, not swapping with the last entry, keeps the remaining ids in placing order.
  if (itId != vecIds.end()) vecIds.erase(itId);
}

namespace {

// Every rendering of one kind shares the renderables its kind made of an asset while any of them
// (or the impostor manager, which keeps the registered ones) still holds it: a second world, or a
// world loaded again, draws the same renderable, and so the impostor registered for it.
using SharedKey = std::tuple<std::string, Uuid, Uuid, std::string>;
std::mutex& sharedLock() {
  static std::mutex s_lock;
  return s_lock;
}
// Holds weak pointers, so an entry alone keeps no renderable alive. Every access must be made
// under sharedLock.
std::map<SharedKey, std::weak_ptr<Renderable>>& sharedRenderables() {
  static std::map<SharedKey, std::weak_ptr<Renderable>> s_map;
  return s_map;
}

} // namespace

std::shared_ptr<Renderable> AssetRendering::findCachedRenderable(const Uuid& contentUuid,
                                                                 const Uuid& assetUuid,
                                                                 const std::string& sSource) const {
  auto it = m_mapRenderableCache.find({contentUuid, assetUuid, sSource});
  // The rendering's own cache holds strong pointers and is read without the lock; only the shared
  // map needs it.
  if (it != m_mapRenderableCache.end()) return it->second;
  std::lock_guard lock(sharedLock());
  // typeid of the object gives its dynamic class, which keeps renderables of different kinds of
  // rendering apart even when uuids and source agree.
  auto itShared = sharedRenderables().find({typeid(*this).name(), contentUuid, assetUuid, sSource});
  if (itShared == sharedRenderables().end()) return nullptr;
  std::shared_ptr<Renderable> pRenderable = itShared->second.lock();
  // The last holder has let go, so the dead entry is removed and the caller makes a new
  // renderable.
  if (!pRenderable) sharedRenderables().erase(itShared);
  return pRenderable;
}

void AssetRendering::cacheRenderable(const Uuid& contentUuid, const Uuid& assetUuid,
                                     const std::string& sSource, std::shared_ptr<Renderable> pRenderable) {
  {
    std::lock_guard lock(sharedLock());
    // Copied here and moved only below; the other order would store an empty pointer in the shared
    // map.
    sharedRenderables()[{typeid(*this).name(), contentUuid, assetUuid, sSource}] = pRenderable;
  }
  m_mapRenderableCache[{contentUuid, assetUuid, sSource}] = std::move(pRenderable);
}

std::shared_ptr<Renderable>
AssetRendering::loadAssetRenderable(const Json::Value& value, const Uuid& contentUuid, const Uuid& assetUuid,
                                    const Json::Value& defaultColors, const std::string& sInlineName,
                                    bool bKeepEmpty) {
  if (value.isNull()) return nullptr;
  const bool bPath = value.isString();
  // An inline description is identified by its serialized JSON, so whitespace in the definition
  // file makes no difference to the key.
  const std::string sSource = bPath ? value.asString() : Json::FastWriter().write(value);
  // Assets with a nil uuid cannot be told apart by key, so they bypass the caches and get a new
  // renderable on each load.
  if (!assetUuid.isNil())
    if (std::shared_ptr<Renderable> pCached = findCachedRenderable(contentUuid, assetUuid, sSource)) {
      // A hit may come from the shared map, which does not keep it alive; storing it again gives
      // this rendering its own strong reference. The renderable is returned as it was made,
      // without applying this call's defaultColors.
      cacheRenderable(contentUuid, assetUuid, sSource, pCached);
      return pCached;
    }
  std::shared_ptr<Renderable> pRenderable;
  // The text the renderable was made from names its impostor pictures: a changed file draws them
  // again.
  std::string sText;
  if (bPath) {
    sText = readFileToString(sSource);
    // An empty file counts as unreadable too, since the text is all there is to judge by.
    if (sText.empty()) {
      RW_LOG_ERROR("Failed to load renderable for Asset rendering, could not read json file at path: '",
                   sSource, "'");
      return nullptr;
    }
    pRenderable = RenderableUtil::loadRenderable(sSource, rend::RenderableLoadOptions{Renderable::Asset});
  } else {
    sText = sSource;
    pRenderable = RenderableUtil::parseRenderable(
        value, rend::RenderableLoadOptions{Renderable::Asset, false, true}, sInlineName);
  }
  if (!pRenderable) {
    RW_LOG_ERROR("Failed to load renderable for Asset rendering {", assetUuid.toString(), "}");
    return nullptr;
  }
  // One level with a sub-mesh is enough; other levels may be empty.
  const bool bSubMeshes = std::any_of(pRenderable->m_vecLods.begin(), pRenderable->m_vecLods.end(),
                                      [](const Renderable::Lod& lod) { return !lod.m_vecSubMeshes.empty(); });
  if (!bSubMeshes && !bKeepEmpty) {
    RW_LOG_ERROR("Failed to load renderable for Asset rendering, it has no submeshes {", assetUuid.toString(),
                 "}");
    return nullptr;
  }
  // Applied before caching, so that everyone who shares the renderable gets it with its colours
  // set.
  if (!defaultColors.isNull()) pRenderable->setDefaultColors(defaultColors);
  if (!assetUuid.isNil()) cacheRenderable(contentUuid, assetUuid, sSource, pRenderable);
  // Only a renderable with sub-meshes has a picture to draw.
  if (bSubMeshes && pRenderable->m_fImpostorThreshold != 0.0f && g_rigworkRenderStateManager) {
    // The 64-bit hash of the text is hashed once more to get the 32-bit value that addRenderable
    // receives.
    const uint64_t uTextHash = XXH3_64bits(sText.data(), sText.size());
    const uint32_t uContentHash = XXH32(&uTextHash, sizeof(uTextHash), 0);
    g_rigworkRenderStateManager->getImpostorManager().addRenderable(pRenderable, assetUuid, uContentHash,
                                                                    contentUuid);
  }
  return pRenderable;
}

} // namespace terrain
