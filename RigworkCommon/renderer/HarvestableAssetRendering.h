#pragma once
// The drawable harvestables of a world: one asset per harvestable definition with a renderable,
// read from the definition's "uuid", "slope", "name" and "renderable" keys, and the placed
// instances of the harvestables. Threads: as its base.
#include "renderer/AssetRendering.h"

#include <cstdint>

namespace Json {
class Value;
}

class HarvestableAssetRendering : public terrain::AssetRendering {
public:
  struct HarvestableAsset : Asset {
    // How many of the sub-meshes' texture slots the asset's renderable uses (the highest slot in use
    // plus one, over every sub-mesh of every level of detail).
    int32_t m_iSlotsInUse = 0;
  };

  HarvestableAssetRendering() = default;
  ~HarvestableAssetRendering() override;

  // Builds and stores the asset of one definition: its slope flags ("rotate" 2, "skew" 1, compared
  // exactly), the renderable of its "renderable" value (a path of a renderable file or an inline
  // description, made once per content and asset; one with an impostor threshold is registered
  // with the impostor manager, so that far harvestables are drawn as their pictures), named after
  // the definition. A definition
  // without a renderable stores nothing and is logged; a "uuid" that is not a uuid stores the asset
  // under the nil uuid. False when nothing was stored.
  bool loadHarvestableAsset(const Json::Value& definition, const Uuid& contentUuid);

  static int32_t countSlotsInUse(const HarvestableAsset& asset);
};
