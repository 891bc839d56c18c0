#pragma once
// What the terrain script libraries ask of the game's harvestable definitions: whether a uuid
// names a harvestable and whether that one is kinematic. The terrain layer owns the question;
// the harvestable manager answers it by registering itself at start-up and unregistering at
// shutdown. Without a registered catalog every entry of a tile is kept.
#include "core/Uuid.h"

namespace terrain {

class ITerrainHarvestableCatalog {
public:
  enum class Kind { Unknown, Harvestable, Kinematic };
  virtual ~ITerrainHarvestableCatalog() = default;
  virtual Kind getHarvestableKind(const Uuid& uuid) const = 0;
};

namespace TerrainHarvestableCatalog {
// Null unregisters. The catalog is read from every terrain generator's thread; it must answer
// under its own lock and stay alive until it unregisters.
void set(const ITerrainHarvestableCatalog* pCatalog);
const ITerrainHarvestableCatalog* get();
} // namespace TerrainHarvestableCatalog

} // namespace terrain
