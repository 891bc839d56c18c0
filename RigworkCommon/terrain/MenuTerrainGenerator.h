#pragma once
// The generator of the menu scene and of worlds of terrain type 2: one tile file whose cells serve
// the world cells (0, 0) to (size x - 1, size y - 1); colours darkened by the detail pattern.
#include <string>

#include "terrain/TileTerrainGenerator.h"

namespace terrain {

class MenuTerrainGenerator : public TileTerrainGenerator {
public:
  static constexpr const char* kMenuTilePath = "$GAME_DATA/Menu/MAINMENU256_01.TILE";
  static constexpr const char* kMenuTileUuid = "b3eaa2c5-49c1-417e-8e5a-ee20f2ed880a";

  // Reads the tile's header for its size (0 by 0 when it cannot be read).
  explicit MenuTerrainGenerator(std::string sTilePath = kMenuTilePath);

  void init(uint16_t uWorldId, uint8_t uTerrainFlag, int iIndex) override;
  int getWorldId() override { return m_uWorldId; }
  bool findTileForCell(int32_t iCellX, int32_t iCellY, TileCellKey& key) override;
  std::string getTilePath(const Uuid&) override { return m_sTilePath; }
  uint32_t getColorAt(int32_t iX, int32_t iY, uint32_t uLod) override;
  std::string getEffectMaterialAt(float, float) override { return "Sand"; }

  uint32_t getSizeX() const { return m_uSizeX; }
  uint32_t getSizeY() const { return m_uSizeY; }

private:
  std::string m_sTilePath;
  Uuid m_tileUuid;
  uint32_t m_uSizeX = 0;
  uint32_t m_uSizeY = 0;
  uint16_t m_uWorldId = 0;
};

} // namespace terrain
