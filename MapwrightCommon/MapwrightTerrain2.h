#pragma once
// The world editor's terrain preview: it owns the render terrain on which the layout is shown.
// The terrain draws a fixed area of 4 x 4 surface regions around the origin (in the detail the
// editor's "High Quality" entry chooses), loads every asset
// level of every cell in reach and refreshes each frame; what it shows is whatever the editor's
// generator (MapwrightTerrainGenerator) answers for each cell.
//
// Threads: made, initialised and destroyed on the main thread; the terrain runs its own task.
#include <cstdint>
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
  // How finely the fixed area is drawn: 1 (the editor's high quality, samples 8 m apart over the
  // world's middle) or 2 (16 m apart, a quarter of the ground to build). Takes effect at the
  // terrain's next run.
  void setDetailLevel(int32_t iDetail);
  int32_t getDetailLevel() const { return m_iDetailLevel; }
  std::shared_ptr<terrain::Terrain3> getTerrain3() const { return m_pTerrain; }
  const std::string& getGroundMaterialSetPath() const { return m_sGroundMaterialSetPath; }
  // Draws the ground with another material set (a data path; the standard set when it does not
  // load), once the terrain's running task has finished; every tile is built again.
  void setGroundMaterialSet(const std::string& sPath);

private:
  std::string m_sGroundMaterialSetPath;
  std::shared_ptr<terrain::Terrain3> m_pTerrain;
  int32_t m_iDetailLevel = 1;
};
