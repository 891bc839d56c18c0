#pragma once
// The drawable terrain assets of a world: one description per asset uuid (its renderable and slope
// flags) and the placed instances the render terrain streams in and out around the camera.
// Derived owners fill the descriptions from their definition files; the instance records are what
// an asset render system draws from.
//
// Threads: filled right after construction, then instances change on the render side only.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

class Renderable;

namespace terrain {

class AssetRendering {
public:
  // Owners may keep records derived from it; it goes through its virtual destructor, which lets go
  // of the id list first and of the renderable after it.
  struct Asset {
    Asset() = default;
    Asset(const Asset&) = delete;
    Asset& operator=(const Asset&) = delete;
    virtual ~Asset() = default;

    uint32_t m_uFlags = 0; // slope flags: 1 skew, 2 rotate
    std::shared_ptr<Renderable> m_pRenderable;
    // The ids of the instances placed from it, in placing order. A removed instance's id stays.
    std::vector<uint32_t> m_vecInstanceIds;
  };

  struct Instance {
    Uuid uuid;
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 scale{1.0f};
    Vec3 slopeNormal{0.0f, 0.0f, 1.0f};
    std::map<std::string, uint32_t> colors;
    // The description the instance draws with; null for a uuid without one (nothing is drawn).
    const Asset* pAsset = nullptr;
  };

  AssetRendering() = default;
  virtual ~AssetRendering();
  AssetRendering(const AssetRendering&) = delete;
  AssetRendering& operator=(const AssetRendering&) = delete;

  // Stores the description under the uuid; a description already stored there is replaced, with a
  // warning, and instances placed afterwards use the new one.
  void addAsset(const Uuid& uuid, std::unique_ptr<Asset> pAsset);
  const Asset* findAsset(const Uuid& uuid) const;
  size_t getAssetCount() const { return m_mapAssets.size(); }

  // Places an instance under its id (an id already in use is replaced); the id joins its asset's
  // list.
  void addInstance(uint32_t uId, const Uuid& uuid, const Vec3& position, const Quat& rotation,
                   const Vec3& scale, const Vec3& slopeNormal, const std::map<std::string, uint32_t>& colors);
  void removeInstance(uint32_t uId);
  const std::unordered_map<uint32_t, Instance>& getInstances() const { return m_mapInstances; }

  // The renderable of a content's asset, made once per content, asset uuid and renderable source
  // (its path or inline text) and shared by every later load of the same; null when none was made.
  // A later definition with another source makes its own, so the later definition is drawn.
  std::shared_ptr<Renderable> findCachedRenderable(const Uuid& contentUuid, const Uuid& assetUuid,
                                                   const std::string& sSource) const;
  void cacheRenderable(const Uuid& contentUuid, const Uuid& assetUuid, const std::string& sSource,
                       std::shared_ptr<Renderable> pRenderable);

protected:
  // The record of a new instance; derived owners may add to it.
  virtual Instance createInstance(const Uuid& uuid);

private:
  std::map<Uuid, std::unique_ptr<Asset>> m_mapAssets;
  std::unordered_map<uint32_t, Instance> m_mapInstances;
  std::map<std::tuple<Uuid, Uuid, std::string>, std::shared_ptr<Renderable>> m_mapRenderableCache;
};

} // namespace terrain
