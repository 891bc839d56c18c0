/*
 * Serves a single tile file as ground, matching world cells one to one with tile cells and
 * darkening the colours the base class finds.
 */
#include "terrain/MenuTerrainGenerator.h"

#include "terrain/AlphaTerrainGenerator.h"
#include "terrain/TerrainTileReader.h"
#include "terrain/TileFormat.h"

namespace terrain {

MenuTerrainGenerator::MenuTerrainGenerator(std::string sTilePath)
    : m_sTilePath(std::move(sTilePath)), m_tileUuid(Uuid::fromString(kMenuTileUuid)) {
  tile::Header header;
  if (TerrainTileReader::readTileHeader(m_sTilePath, header)) {
    m_uSizeX = header.uSizeX;
    m_uSizeY = header.uSizeY;
  }
}

void MenuTerrainGenerator::init(uint16_t uWorldId, uint8_t, int) { m_uWorldId = uWorldId; }

bool MenuTerrainGenerator::findTileForCell(int32_t iCellX, int32_t iCellY, TileCellKey& key) {
  // A size left at 0 by 0 by an unreadable header refuses every cell here.
  if (iCellX < 0 || iCellY < 0 || uint32_t(iCellX) >= m_uSizeX || uint32_t(iCellY) >= m_uSizeY) return false;
  key.uuid = m_tileUuid;
  key.m_offset = {iCellX, iCellY};
  return true;
}

uint32_t MenuTerrainGenerator::getColorAt(int32_t iX, int32_t iY, uint32_t uLod) {
  // The qualified call reaches the base version; an unqualified one would call this override again
  // without end.
  return applyDetailPattern(TileTerrainGenerator::getColorAt(iX, iY, uLod), iX, iY);
}

} // namespace terrain
