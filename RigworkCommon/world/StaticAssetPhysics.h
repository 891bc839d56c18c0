#pragma once
// The collision half of the static terrain assets: per asset uuid its collision shape, physics
// material and slope flags, read from asset set lists and sets. The world's physics terrain makes
// one at its construction; cells build the bodies of their placed assets from it on worker tasks,
// which is safe because nothing changes after loading.
//
// Every kind of asset shares one physics proxy for the whole program (kept by the material id
// manager, made from the first loaded definition), so collision effects find its material.
#include "body/AssetPhysics.h"
#include "body/TerrainProxies.h"

#include <string>

namespace terrain {

class StaticAssetPhysics : public AssetPhysics {
public:
  struct StaticAsset : Asset {
    // The uuid's shared proxy, taken when the asset is loaded so that bodies built on worker tasks
    // never read the program-wide table while another world's terrain adds to it.
    std::shared_ptr<TerrainAssetPhysicsProxy> m_pProxy;
  };

  // Collision meshes through the collision mesh loader, material names through the material id
  // manager.
  StaticAssetPhysics();
  ~StaticAssetPhysics() override;

  // Loads every asset set the list names, in list order.
  void loadAssetSetList(const std::string& sPath);
  // Loads every asset of the set; a later definition of a uuid replaces the earlier one.
  void loadAssetSet(const std::string& sPath);

  // The base's three objects for the placed asset, each pointing to the uuid's shared proxy; null
  // when the asset is unknown or has no collision.
  std::unique_ptr<AssetPhysicsInstance> createBodies(const Uuid& uuid, const btVector3& position,
                                                     const btQuaternion& rotation, const btVector3& scale,
                                                     const btVector3& slopeNormal) override;

private:
  void loadAsset(const Json::Value& element);
};

} // namespace terrain
