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

namespace Json {
class Value;
}
namespace rend {
class Renderable;
}
using Renderable = rend::Renderable;
class StaticCullingGroupMap;
class Transform;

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
    // The ids of the instances placed from it, in placing order, each once: a removed or replaced
    // instance's id leaves the list.
    std::vector<uint32_t> m_vecInstanceIds;
  };

  struct Instance {
    Uuid uuid;
    // The culling group of its cell (0 for a rendering that keeps one group) and its slot there,
    // -1 while it is in none.
    uint32_t uGroupId = 0;
    int32_t iSlot = -1;
    // Per level of detail and sub-mesh: red in bits 31-24 down to alpha in bits 7-0.
    std::vector<std::vector<uint32_t>> vecSubMeshColors;
    // Pose weights as 16-bit fractions and the UV frame, copied into every draw record.
    uint16_t arrParams[3] = {};
    uint8_t uUvFrame = 0;
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 scale{1.0f};
    Vec3 slopeNormal{0.0f, 0.0f, 1.0f};
    std::map<std::string, uint32_t> colors;
    // The description the instance draws with; null for a uuid without one (nothing is drawn).
    const Asset* pAsset = nullptr;
  };

  // Instances stand in the culling groups of their cells only while the rendering is visible; with
  // bSingleGroup every instance goes to group 0.
  explicit AssetRendering(bool bVisible = false, bool bSingleGroup = false)
      : m_bVisible(bVisible), m_bSingleGroup(bSingleGroup) {}
  // Takes every instance still standing in a group out of it.
  virtual ~AssetRendering();
  AssetRendering(const AssetRendering&) = delete;
  AssetRendering& operator=(const AssetRendering&) = delete;

  // Stores the description under the uuid; a description already stored there is replaced, with a
  // warning, and instances use the new one from now on (the old one is kept until the rendering
  // goes: instances shown with it still draw its renderable).
  void addAsset(const Uuid& uuid, std::unique_ptr<Asset> pAsset);
  const Asset* findAsset(const Uuid& uuid) const;
  size_t getAssetCount() const { return m_mapAssets.size(); }
  // Every stored description by uuid, in uuid order.
  const std::map<Uuid, std::unique_ptr<Asset>>& getAssets() const { return m_mapAssets; }

  // Places an instance under its id (an instance already under the id leaves its group and its
  // asset's list and is replaced); the id joins its asset's list. When visible, an instance of a known asset
  // is shown.
  void addInstance(uint32_t uId, const Uuid& uuid, const Vec3& position, const Quat& rotation,
                   const Vec3& scale, const Vec3& slopeNormal, const std::map<std::string, uint32_t>& colors);
  // Takes the instance out of its group and its asset's list and drops it; false when there is
  // none.
  bool removeInstance(uint32_t uId);
  // Shows or hides every instance listed by an asset.
  void setVisible(bool bVisible);
  bool isVisible() const { return m_bVisible; }
  // The groups instances are shown in: the render state manager's unless set.
  void setCullingGroups(StaticCullingGroupMap* pGroups) { m_pGroups = pGroups; }
  StaticCullingGroupMap* getCullingGroups() const { return groups(); }
  Instance* findInstance(uint32_t uId);
  // Puts one placed instance back into its group or takes it out (while the rendering is visible;
  // a hidden rendering shows none); false when there is no instance under the id. Hiding one that
  // stands in no group changes nothing.
  bool showInstance(uint32_t uId);
  bool hideInstance(uint32_t uId);
  // Moves a placed instance (and its place in its group while shown); false when there is none.
  bool moveInstance(uint32_t uId, const Vec3& position, const Quat& rotation);

  // Where an instance of an asset with the slope flags stands: on a ground normal of unit length
  // more than a degree from upright, skewed along it (flag 1) or else turned onto it (flag 2).
  static Transform placementOf(uint32_t uSlopeFlags, const Vec3& position, const Quat& rotation,
                               const Vec3& scale, const Vec3& groundNormal);
  const std::unordered_map<uint32_t, Instance>& getInstances() const { return m_mapInstances; }

  // The renderable of a content's asset, made once per content, asset uuid and renderable source
  // (its path or inline text) and shared by every later load of the same, in this rendering and in
  // every other of its kind while one of them (or the impostor manager) still holds it; null when
  // none was made. A later definition with another source makes its own, so the later definition
  // is drawn.
  std::shared_ptr<Renderable> findCachedRenderable(const Uuid& contentUuid, const Uuid& assetUuid,
                                                   const std::string& sSource) const;
  void cacheRenderable(const Uuid& contentUuid, const Uuid& assetUuid, const std::string& sSource,
                       std::shared_ptr<Renderable> pRenderable);

  // The renderable of an asset's description: a data path of a renderable file, or an inline
  // description built under sInlineName (any other value is built as one, and fails). It is made
  // once per content, asset uuid and source and then shared; with its default colours applied; and
  // when newly made with an impostor threshold it is registered with the impostor manager under
  // the asset and content uuids and a hash of the text it was made from, so that a changed
  // description draws its pictures again. Null (and logged) when there is nothing to draw: a null
  // description (not logged), an unreadable file, a description that builds no renderable, or one
  // without sub-meshes unless bKeepEmpty (the terrain's asset sets keep those: the asset stays
  // known and draws nothing; it has no impostor).
  std::shared_ptr<Renderable> loadAssetRenderable(const Json::Value& value, const Uuid& contentUuid,
                                                  const Uuid& assetUuid, const Json::Value& defaultColors,
                                                  const std::string& sInlineName, bool bKeepEmpty = false);

protected:
  // The record of a new instance; derived owners may add to it.
  virtual Instance createInstance(const Uuid& uuid);

private:
  StaticCullingGroupMap* groups() const;
  void show(Instance& instance);
  void hide(Instance& instance);
  // Takes the id out of the list of the asset stored under the uuid.
  void unlistInstance(uint32_t uId, const Uuid& uuid);

  bool m_bVisible = false;
  bool m_bSingleGroup = false;
  StaticCullingGroupMap* m_pGroups = nullptr;
  std::map<Uuid, std::unique_ptr<Asset>> m_mapAssets;
  std::vector<std::unique_ptr<Asset>> m_vecReplacedAssets;
  std::unordered_map<uint32_t, Instance> m_mapInstances;
  std::map<std::tuple<Uuid, Uuid, std::string>, std::shared_ptr<Renderable>> m_mapRenderableCache;
};

} // namespace terrain
