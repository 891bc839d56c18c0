#pragma once
// One world layout in memory and its ".world" file, the file the game's world loader reads. The
// layout is a rectangle of 64 m cells, each showing one cell of a terrain tile, and the grid of
// corners between them, which carry a ground type. Everything is one data tree inside a data
// resource of the dynamic data manager, whose edit history, change notifications and writer serve
// the world too.
//
// The file: one JSON object with "cellData" (every cell of the rectangle once, sorted by y, then
// x), "cornerData" (every corner, same order), "dependencies" (the workshop contents whose tiles it
// uses) and "version" (1; 0 or none marks the old layout, which is upgraded on load). Readers rely
// on the sorted, dense cell list: the game takes the world's bounds from its first and last cell.
//
// Main thread only.
#include "MapwrightCommon/TileTable.h"
#include "core/dd/DynamicData.h"
#include "network/GameInfo.h"
#include "terrain/TerrainGrid.h"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DynamicDataResource;

namespace mw {

using terrain::IntPos;

// "IntPos{ X=x, Y=y }".
std::string toString(const IntPos& pos);

// What changed since the last report to the terrain generator: the changed cells in "cellData"
// order, and the update handed to the terrain script ("cellData": the changed cells' objects,
// "cornerData": every corner).
struct WorldChangeSet {
  std::vector<IntPos> m_vecCells;
  Json::Value m_update;
};

class WorldData {
public:
  // An edited world lies within these cells in x and in y.
  static constexpr int32_t kMinCell = -16;
  static constexpr int32_t kEndCell = 16;
  static constexpr const char* kTemplateName = "World File";

  // The world of a ".world" file, or none (with an error line naming the file) when the file is
  // missing, malformed, too large or not a dense rectangle of cells.
  static std::unique_ptr<WorldData> load(const std::string& sPath);
  // As the constructor; none when the memory cannot be had.
  static std::unique_ptr<WorldData> create(const IntPos& minCell, const IntPos& endCell,
                                           std::shared_ptr<DynamicDataResource> pResource);

  // With a resource, wraps it (its extent is minCell to endCell, end exclusive); without one, a
  // new empty world of that extent.
  WorldData(const IntPos& minCell, const IntPos& endCell, std::shared_ptr<DynamicDataResource> pResource);
  ~WorldData();
  WorldData(const WorldData&) = delete;
  WorldData& operator=(const WorldData&) = delete;

  // The cell or corner object at a position; the shared null value outside the world, on which
  // reads give defaults and writes are ignored.
  DynamicData::Value& getCell(const IntPos& cell) const;
  DynamicData::Value& getCorner(const IntPos& corner) const;
  bool isCellInside(const IntPos& cell) const;
  bool isCornerInside(const IntPos& corner) const;
  // The root's "cellData"; a shared empty array when the root has none.
  const DynamicData::Array& getCellData() const;

  // The root's "dependencies": one object per content, in list order.
  void setDependencies(const std::vector<UgcIdPair>& vecContents);
  // Writes the world to the path (beside it first, then renamed over it) with these dependencies;
  // from then on the world belongs to that path. False when it could not be written.
  bool saveAs(const std::string& sPath, const std::vector<UgcIdPair>& vecContents);
  // Writes the world to its own file the same way; false when it has none or the write failed.
  bool save(const std::vector<UgcIdPair>& vecContents);
  Json::Value toJson() const;
  // The cells whose content or corners changed since the last call (every cell after
  // construction), with the terrain script's update.
  WorldChangeSet collectChangedCells();
  // Starts the resource's undo snapshot and notifies its listeners a little later.
  void markChanged();

  // Tile footprints. A tile of size s covers s by s cells from its origin, the covered cell with
  // the smallest x and y; each covered cell stores the tile's path, its rotation and the cell's
  // offsets in the tile's own unrotated grid. Cells outside the world are skipped.
  uint64_t getTileHash(const IntPos& cell) const;
  IntPos getTileOrigin(const IntPos& cell) const;
  void isAreaOccupied(const IntPos& origin, int32_t iSize, bool& bOccupied) const;
  bool isAreaInside(const IntPos& origin, int32_t iSize) const;
  bool isAreaFree(const IntPos& origin, int32_t iSize) const;
  bool isTileIntact(const IntPos& cell) const;
  // Writes the footprint; does not mark the resource changed.
  void setTile(const IntPos& origin, int32_t iSize, const TileInfo& tile, int32_t iRotation);
  // Places the tile of a key; without force only inside the world and on free cells. True (and
  // the resource marked changed) when it was written.
  bool placeTile(const IntPos& origin, int32_t iRotation, uint64_t uTileHash, bool bForce);
  // Resets every inside cell of the area; does not mark the resource changed.
  void clearArea(const IntPos& origin, int32_t iSize);
  // Erases the whole tile at a cell when it is intact, else only the cell; true when something
  // was erased.
  bool eraseTileAt(const IntPos& cell);
  // Turns a footprint in place (path untouched); does not mark the resource changed.
  void rotateTile(const IntPos& origin, int32_t iSize, int32_t iRotation);
  bool canMoveTile(const IntPos& from, const IntPos& to) const;
  bool moveTile(const IntPos& from, const IntPos& to);

  // The table the footprints take tile sizes from (the editor core's); without one every tile
  // has size 1.
  void setTileTable(const TileTable* pTiles) { m_pTiles = pTiles; }
  const TileInfo& findTile(uint64_t uTileHash) const;
  int32_t getTileSize(const IntPos& cell) const;

  std::shared_ptr<DynamicDataResource> m_pResource;
  // One per "cellData" element: the hash last reported to the terrain generator.
  std::vector<uint64_t> m_vecLastPushedHashes;
  IntPos m_minCell;
  // One past the last cell in x and in y.
  IntPos m_endCell;
  // The root's content hash when a new world was built; 0 for a loaded one.
  uint64_t m_uInitialHash = 0;

private:
  DynamicData::Value& root() const;
  void writeOffsets(DynamicData::Value& cell, int32_t iRotation, int32_t iRow, int32_t iColumn,
                    int32_t iSize);

  const TileTable* m_pTiles = nullptr;
};

} // namespace mw
