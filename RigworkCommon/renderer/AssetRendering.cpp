#include "renderer/AssetRendering.h"

#include "core/Log.h"
#include "renderer/Renderable.h"

namespace terrain {

AssetRendering::~AssetRendering() = default;

void AssetRendering::addAsset(const Uuid& uuid, std::unique_ptr<Asset> pAsset) {
  auto it = m_mapAssets.find(uuid);
  if (it != m_mapAssets.end()) {
    RW_LOG_WARNING("Terrain asset {", uuid.toString(), "} defined again; the later definition is used");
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

AssetRendering::Instance AssetRendering::createInstance(const Uuid& uuid) {
  Instance instance;
  instance.uuid = uuid;
  instance.pAsset = findAsset(uuid);
  return instance;
}

void AssetRendering::addInstance(uint32_t uId, const Uuid& uuid, const Vec3& position, const Quat& rotation,
                                 const Vec3& scale, const Vec3& slopeNormal,
                                 const std::map<std::string, uint32_t>& colors) {
  Instance instance = createInstance(uuid);
  instance.position = position;
  instance.rotation = rotation;
  instance.scale = scale;
  instance.slopeNormal = slopeNormal;
  instance.colors = colors;
  auto itAsset = m_mapAssets.find(uuid);
  if (itAsset != m_mapAssets.end()) itAsset->second->m_vecInstanceIds.push_back(uId);
  m_mapInstances[uId] = std::move(instance);
}

void AssetRendering::removeInstance(uint32_t uId) { m_mapInstances.erase(uId); }

std::shared_ptr<Renderable> AssetRendering::findCachedRenderable(const Uuid& contentUuid,
                                                                 const Uuid& assetUuid,
                                                                 const std::string& sSource) const {
  auto it = m_mapRenderableCache.find({contentUuid, assetUuid, sSource});
  return it == m_mapRenderableCache.end() ? nullptr : it->second;
}

void AssetRendering::cacheRenderable(const Uuid& contentUuid, const Uuid& assetUuid,
                                     const std::string& sSource, std::shared_ptr<Renderable> pRenderable) {
  m_mapRenderableCache[{contentUuid, assetUuid, sSource}] = std::move(pRenderable);
}

} // namespace terrain
