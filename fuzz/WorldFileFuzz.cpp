// A ".world" file as a shared world may bring it (damaged, cut short, hand-made) through the world
// editor's reader: loading, the change hashes, tile footprints placed, moved and erased by the
// input's first bytes, and saving. None may crash or read outside the world; a world that loaded
// must save and load again with the same extent.
//
// Input: four bytes steering the footprint edits, then the file.
#include "FuzzSupport.h"

#include "MapwrightCommon/WorldData.h"
#include "core/dd/DynamicDataManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Roots {
  Roots() {
    // The templates are the shipped ones; the files go below the fuzz folder's user root.
    DirectoryManager::removeKey("$GAME_DATA");
    DirectoryManager::addKey("$GAME_DATA", RIGWORK_SHIPPED_GAME_DATA);
    manager = std::make_unique<DynamicDataManager>();
    for (int32_t iSize = 1; iSize <= 4; ++iSize)
      tiles.add("$GAME_DATA/Terrain/Tiles/fuzz" + std::to_string(iSize) + ".tile", iSize);
  }
  fuzz::DataRoots roots;
  std::unique_ptr<DynamicDataManager> manager;
  mw::TileTable tiles;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize) {
  fuzz::quietAsserts();
  if (uSize < 4 || uSize > 0x100000) return 0;
  static Roots s_roots;
  s_roots.roots.write("USER_DATA/fuzz.world", pData + 4, uSize - 4);
  {
    std::unique_ptr<mw::WorldData> pWorld = mw::WorldData::load("$USER_DATA/fuzz.world");
    if (pWorld) {
      pWorld->setTileTable(&s_roots.tiles);
      pWorld->collectChangedCells();
      const mw::IntPos at{pWorld->m_minCell.x + (pData[0] & 7) - 2,
                          pWorld->m_minCell.y + (pData[0] >> 3 & 7) - 2};
      const mw::IntPos to{at.x + (pData[1] & 3) - 1, at.y + (pData[1] >> 2 & 3) - 1};
      const uint64_t uTile = mw::TileTable::keyOf("$GAME_DATA/Terrain/Tiles/fuzz" +
                                                  std::to_string(1 + (pData[2] & 3)) + ".tile");
      pWorld->placeTile(at, pData[2] >> 2 & 7, uTile, (pData[2] & 0x20) != 0);
      pWorld->rotateTile(at, pData[3] & 3, pData[3] >> 2 & 3);
      pWorld->isTileIntact(to);
      pWorld->moveTile(at, to);
      pWorld->eraseTileAt(to);
      pWorld->getCorner(to).getObject();
      pWorld->collectChangedCells();
      const mw::IntPos minCell = pWorld->m_minCell, endCell = pWorld->m_endCell;
      if (!pWorld->saveAs("$USER_DATA/saved.world", {})) std::abort();
      pWorld.reset();
      DynamicDataManager::releaseUnusedResources();
      std::unique_ptr<mw::WorldData> pAgain = mw::WorldData::load("$USER_DATA/saved.world");
      if (!pAgain || !(pAgain->m_minCell == minCell) || !(pAgain->m_endCell == endCell)) std::abort();
    }
  }
  DynamicDataManager::releaseUnusedResources();
  return 0;
}
