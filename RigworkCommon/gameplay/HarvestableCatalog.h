#pragma once
// Which uuids name harvestable types and which of them are kinematic. The harvestable manager owns
// one, fills it as it reads the definitions and registers it as the terrain's catalog, so that
// tiles and prefabs keep only the entries of known types in the list they belong to.
//
// Filled on the loading thread; read from every terrain generator's thread under a shared lock.
#include "core/Uuid.h"
#include "terrain/TerrainHarvestableCatalog.h"

#include <cstddef>
#include <map>
#include <shared_mutex>

class HarvestableCatalog : public terrain::ITerrainHarvestableCatalog {
public:
  // A type read again takes the later family.
  void setKind(const Uuid& uuid, bool bKinematic);
  Kind getHarvestableKind(const Uuid& uuid) const override;
  size_t size() const;

private:
  mutable std::shared_mutex m_mutex;
  std::map<Uuid, bool> m_mapKinematic;
};
