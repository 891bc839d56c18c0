#pragma once
// The world editor's terrain preview: it owns the render terrain on which the layout is shown.
// The terrain draws a fixed area of 4 x 4 surface regions around the origin, loads every asset
// level of every cell in reach and refreshes each frame; what it shows is whatever the editor's
// generator (MapwrightTerrainGenerator) answers for each cell.
//
// Threads: made, initialised and destroyed on the main thread; the terrain runs its own task.
#include <memory>
#include <string>

namespace terrain {
class Terrain3;
}

class MapwrightTerrain2 {
public:
  static constexpr const char* kGroundMaterialSetPath =
      "$GAME_DATA/Terrain/Materials/gnd_standard_materialset.json";

  MapwrightTerrain2();
  // Shuts the terrain down (waits for its task) before letting it go.
  ~MapwrightTerrain2();
  MapwrightTerrain2(const MapwrightTerrain2&) = delete;
  MapwrightTerrain2& operator=(const MapwrightTerrain2&) = delete;

  // Builds the terrain: the editor set-up, the surface's fixed-area mode, every asset level, the
  // ground material set path, an update interval of 0, and the harvestable set lists of the game,
  // challenge and survival data then survival's kinematic set list in the terrain's assets.
  void init();
  std::shared_ptr<terrain::Terrain3> getTerrain3() const { return m_pTerrain; }
  const std::string& getGroundMaterialSetPath() const { return m_sGroundMaterialSetPath; }

private:
  std::string m_sGroundMaterialSetPath;
  std::shared_ptr<terrain::Terrain3> m_pTerrain;
};
