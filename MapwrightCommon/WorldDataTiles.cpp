// Tile footprints in the world data: placing, erasing, moving and turning square tiles of any size
// on the cells they cover.
#include "MapwrightCommon/WorldData.h"

#include "core/Assert.h"
#include "core/dd/DynamicData.h"

#include <vector>

namespace mw {

using DynamicData::Object;
using DynamicData::Value;

namespace {

uint64_t key(std::string_view name) { return DynamicData::nameHash(name); }

int32_t readInt(const Value& cell, std::string_view name) {
  const Object* pObject = cell.getObject();
  return pObject ? pObject->find(key(name)).asInt(0) : 0;
}

std::string_view readPath(const Value& cell) {
  const Object* pObject = cell.getObject();
  if (!pObject) return {};
  const Value& path = pObject->find(key("path"));
  return path.isString() ? path.getString() : std::string_view();
}

bool holdsInteger(const Value& value) {
  return value.tag() == DynamicData::ValueTag::Int || value.tag() == DynamicData::ValueTag::Uint;
}

void setIntegerMember(Object& cell, std::string_view name, int32_t iValue) {
  if (holdsInteger(cell.find(key(name)))) cell.set(key(name), Value::fromInt(iValue));
}

} // namespace

const TileInfo& WorldData::findTile(uint64_t uTileHash) const {
  static const TileInfo s_empty;
  if (!m_pTiles) return s_empty;
  return m_pTiles->find(uTileHash);
}

// Side length in cells. Without a tile table, or on a cell with no path, it is 1, so loops over
// the footprint still visit the cell itself.
int32_t WorldData::getTileSize(const IntPos& cell) const {
  const std::string_view path = readPath(getCell(cell));
  if (!m_pTiles || path.empty()) return 1;
  return m_pTiles->find(TileTable::keyOf(path), path).m_iSize;
}

uint64_t WorldData::getTileHash(const IntPos& cell) const {
  return TileTable::keyOf(readPath(getCell(cell)));
}

// Undoes writeOffsets: the offsets stored in one covered cell lead back to the footprint's lowest
// x and y. At size 3 and rotation 1, the cell in row 2, column 0 stores (2, 2); from cell (10, 12)
// that gives x = 10 + 2 - 3 + 1 = 10 and y = 12 - 2 = 10. The two methods must change together.
IntPos WorldData::getTileOrigin(const IntPos& cell) const {
  const Value& value = getCell(cell);
  const int32_t iSize = getTileSize(cell);
  const int32_t iOx = readInt(value, "offsetX"), iOy = readInt(value, "offsetY");
  switch (readInt(value, "rotation")) {
  case 0:
    return {cell.x - iOx, cell.y - iOy};
  case 1:
    return {cell.x + iOy - iSize + 1, cell.y - iOx};
  case 2:
    return {cell.x + iOx - iSize + 1, cell.y + iOy - iSize + 1};
  case 3:
    return {cell.x - iOy, cell.y + iOx - iSize + 1};
  default:
    return cell;
  }
}

// Raises bOccupied but does not lower it, so the caller starts it at false. Cells outside the
// world are skipped here, which is why isAreaFree tests the bounds first.
void WorldData::isAreaOccupied(const IntPos& origin, int32_t iSize, bool& bOccupied) const {
  for (int32_t i = 0; i < iSize; ++i)
    for (int32_t j = 0; j < iSize; ++j) {
      const IntPos cell{origin.x + j, origin.y + i};
      if (isCellInside(cell) && !readPath(getCell(cell)).empty()) bOccupied = true;
    }
}

// m_endCell is exclusive: with an end of 10, a size 2 tile fits at 8 (last cell 9) but not at 9
// (last cell 10).
bool WorldData::isAreaInside(const IntPos& origin, int32_t iSize) const {
  // Wide sums, so that an origin near the integer limits does not wrap into the world.
  return origin.x >= m_minCell.x && origin.y >= m_minCell.y && int64_t(origin.x) + iSize - 1 < m_endCell.x &&
         int64_t(origin.y) + iSize - 1 < m_endCell.y;
}

bool WorldData::isAreaFree(const IntPos& origin, int32_t iSize) const {
  if (!isAreaInside(origin, iSize)) return false;
  bool bOccupied = false;
  isAreaOccupied(origin, iSize, bOccupied);
  return !bOccupied;
}

// Row and column count from the footprint's lowest corner; the stored offsets are that position
// turned with the tile. At size 2, row 0, column 0 becomes (0, 0), (0, 1), (1, 1) and (1, 0) for
// rotations 0 to 3. The cell must hold an object, which both callers test beforehand.
void WorldData::writeOffsets(Value& cell, int32_t iRotation, int32_t iRow, int32_t iColumn, int32_t iSize) {
  Object& object = *cell.getObject();
  int32_t iOx = 0, iOy = 0;
  switch (iRotation) {
  case 0:
    iOx = iColumn, iOy = iRow;
    break;
  case 1:
    iOx = iRow, iOy = iSize - 1 - iColumn;
    break;
  case 2:
    iOx = iSize - 1 - iColumn, iOy = iSize - 1 - iRow;
    break;
  case 3:
    iOx = iSize - 1 - iRow, iOy = iColumn;
    break;
  default:
    RW_ASSERT_TEXT("false && \"Wrong rotation passed to setTile\"");
    return;
  }
  object.set(key("offsetX"), Value::fromInt(iOx));
  object.set(key("offsetY"), Value::fromInt(iOy));
}

void WorldData::setTile(const IntPos& origin, int32_t iSize, const TileInfo& tile, int32_t iRotation) {
  for (int32_t i = 0; i < iSize; ++i)
    for (int32_t j = 0; j < iSize; ++j) {
      Value& cell = getCell({origin.x + j, origin.y + i});
      Object* pObject = cell.getObject();
      if (!pObject) continue;
      pObject->set(key("path"), Value::fromString(tile.m_sPath));
      setIntegerMember(*pObject, "rotation", iRotation);
      writeOffsets(cell, iRotation, i, j, iSize);
    }
}

// bForce skips the bounds test as well as the occupancy test. Covered cells are then overwritten,
// while other cells of the tiles they belonged to stay as they are.
bool WorldData::placeTile(const IntPos& origin, int32_t iRotation, uint64_t uTileHash, bool bForce) {
  const TileInfo& tile = findTile(uTileHash);
  if (!bForce && !isAreaFree(origin, tile.m_iSize)) return false;
  setTile(origin, tile.m_iSize, tile, iRotation);
  markChanged();
  return true;
}

// Offsets and rotation return to 0 so that getTileOrigin takes a cleared cell as its own origin.
void WorldData::clearArea(const IntPos& origin, int32_t iSize) {
  for (int32_t i = 0; i < iSize; ++i)
    for (int32_t j = 0; j < iSize; ++j) {
      Object* pObject = getCell({origin.x + j, origin.y + i}).getObject();
      if (!pObject) continue;
      setIntegerMember(*pObject, "offsetX", 0);
      setIntegerMember(*pObject, "offsetY", 0);
      setIntegerMember(*pObject, "rotation", 0);
      pObject->set(key("path"), Value::fromString(""));
    }
}

// A tile is intact when its cells inside the world all lead back to one origin and that origin has
// the same path. A cell taken over by a tile with another origin breaks it.
bool WorldData::isTileIntact(const IntPos& cell) const {
  if (!isCellInside(cell)) return false;
  const std::string_view path = readPath(getCell(cell));
  if (path.empty()) return false;
  const int32_t iSize = getTileSize(cell);
  if (iSize == 1) return true;
  const IntPos origin = getTileOrigin(cell);
  if (readPath(getCell(origin)) != path) return false;
  for (int32_t i = 0; i < iSize; ++i)
    for (int32_t j = 0; j < iSize; ++j) {
      const IntPos other{origin.x + j, origin.y + i};
      if (isCellInside(other) && !(getTileOrigin(other) == origin)) return false;
    }
  return true;
}

bool WorldData::eraseTileAt(const IntPos& cell) {
  if (readPath(getCell(cell)).empty()) return false;
  // Offsets that do not fit the tile's size (a tile missing from the table, or one whose size
  // changed) would put the origin elsewhere: only a square that holds the cell is cleared whole.
  const IntPos origin = getTileOrigin(cell);
  const int32_t iSize = getTileSize(cell);
  // Needed beside isTileIntact, which accepts size 1 without looking at offsets. If cell (5, 5)
  // has offsetX 1 and rotation 0 but its tile now has size 1, the origin comes out as (4, 5); 5 <
  // 4 + 1 fails, so (5, 5) alone is cleared.
  const bool bHoldsCell = cell.x >= origin.x && cell.y >= origin.y &&
                          int64_t(cell.x) < int64_t(origin.x) + iSize &&
                          int64_t(cell.y) < int64_t(origin.y) + iSize;
  if (bHoldsCell && isTileIntact(cell))
    clearArea(origin, iSize);
  else
    clearArea(cell, 1);
  markChanged();
  return true;
}

// The square footprint is the same for all rotations, so the paths stay and just rotation and
// offsets are rewritten.
void WorldData::rotateTile(const IntPos& origin, int32_t iSize, int32_t iRotation) {
  for (int32_t i = 0; i < iSize; ++i)
    for (int32_t j = 0; j < iSize; ++j) {
      Value& cell = getCell({origin.x + j, origin.y + i});
      Object* pObject = cell.getObject();
      if (!pObject) continue;
      setIntegerMember(*pObject, "rotation", iRotation);
      writeOffsets(cell, iRotation, i, j, iSize);
    }
}

bool WorldData::canMoveTile(const IntPos& from, const IntPos& to) const {
  if (from == to) return false;
  const IntPos origin = getTileOrigin(from);
  const int32_t iSize = getTileSize(from);
  // The tile's own cells do not block it, because moveTile clears them before placing. A size 2
  // tile at (0, 0) can go to (1, 0), although it still covers (1, 0) and (1, 1) during this test.
  auto inFootprint = [&](const IntPos& cell) {
    return cell.x >= origin.x && cell.y >= origin.y && int64_t(cell.x) < int64_t(origin.x) + iSize &&
           int64_t(cell.y) < int64_t(origin.y) + iSize;
  };
  for (int32_t i = 0; i < iSize; ++i)
    for (int32_t j = 0; j < iSize; ++j) {
      const IntPos cell{to.x + j, to.y + i};
      const bool bBlocked = !isCellInside(cell) || !readPath(getCell(cell)).empty();
      if (bBlocked && !inFootprint(cell)) return false;
    }
  return true;
}

bool WorldData::moveTile(const IntPos& from, const IntPos& to) {
  if (!canMoveTile(from, to)) return false;
  // Origin, rotation, size and hash are read before clearArea, which wipes the members they come
  // from.
  const IntPos origin = getTileOrigin(from);
  const int32_t iRotation = readInt(getCell(origin), "rotation");
  const int32_t iSize = getTileSize(from);
  const uint64_t uTileHash = getTileHash(origin);
  if (!uTileHash) RW_ASSERT_TEXT("uTileHash && \"should be 0\"");
  // The whole footprint goes, wherever in the tile the move was taken from.
  clearArea(origin, iSize);
  placeTile(to, iRotation, uTileHash, false);
  return true;
}

} // namespace mw
