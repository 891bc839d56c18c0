#pragma once
// Which uuids name harvestable types and which of them are kinematic, read from the harvestable
// and kinematic set lists (root data and installed contents). The harvestable manager owns one and
// registers it as the terrain's catalog, so that tiles and prefabs keep only the entries of known
// types in the list they belong to. Only the uuids are read here; the rest of each definition is
// the harvestable definitions' business.
//
// Filled on the loading thread; read from every terrain generator's thread under a shared lock.
#include "core/Uuid.h"
#include "terrain/TerrainHarvestableCatalog.h"

#include <cstddef>
#include <map>
#include <shared_mutex>
#include <string>

class HarvestableCatalog : public terrain::ITerrainHarvestableCatalog {
public:
  // A set list ("harvestableSetList" or "kinematicSetList", each entry's "name" a set file that
  // must stay inside its data root) and a set ("harvestableList" or "kinematicList"). A file that
  // cannot be read is logged and loads nothing; an entry without a well-formed "uuid" is logged and
  // skipped. A type read again takes the later family.
  void loadSetList(const std::string& sPath, bool bKinematic);
  void loadSet(const std::string& sPath, bool bKinematic);
  // The game's and survival's harvestable lists, the challenge list, survival's kinematic list
  // and each installed content's lists, those present on disk.
  void loadInstalledLists();

  Kind getHarvestableKind(const Uuid& uuid) const override;
  size_t size() const;

private:
  mutable std::shared_mutex m_mutex;
  std::map<Uuid, bool> m_mapKinematic;
};
