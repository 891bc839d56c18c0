/*
 * Turns a world file into an editable data tree and back, and answers position lookups on it.
 * Loading takes the tree from the data manager, lifts an old layout to the current one, sorts the
 * cells and accepts the result only if cells and corners form a gapless rectangle. Lookups rest on
 * that: they compute an index from the position and never search. The tree lives in a shared
 * resource that also keeps the undo history, so edits are made on the tree and then recorded
 * there. A parallel list of hashes, one per cell, tells which cells differ since the last report.
 */
#include "MapwrightCommon/WorldData.h"

#include "core/Assert.h"
#include "core/BugSplatUtil.h"
#include "core/Log.h"
#include "core/dd/DynamicDataManager.h"
#include "core/dd/DynamicDataResource.h"
#include "network/GameInfo.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <xxhash.h>

#include <algorithm>
#include <iomanip>
#include <limits>
#include <new>
#include <set>
#include <sstream>
#include <utility>

namespace mw {

using DynamicData::Array;
using DynamicData::Object;
using DynamicData::Value;

namespace {

// Members of the tree are looked up by the hash of their name, so every access here goes through
// this.
uint64_t key(std::string_view name) { return DynamicData::nameHash(name); }

// Numbers of the file: either integer kind, reals truncated, anything else 0.
int32_t readInt(const Value& value, std::string_view name) {
  // A value that is no object, or lacks the member, reads as 0 too. Sorting and bounds checks can
  // therefore run over malformed elements; isDenseRectangle turns down the ones that are no
  // objects.
  const Object* pObject = value.getObject();
  return pObject ? pObject->find(key(name)).asInt(0) : 0;
}

// Quotes and backslashes within the path are escaped, so a path like a\b is logged as "a\\b".
std::string quoted(const std::string& sPath) {
  std::ostringstream stream;
  stream << std::quoted(sPath, '"', '\\');
  return stream.str();
}

Value makeObject() { return Value::makeObject(false); }

// The cell carries its own position, because load sorts and checks cells by these members and not
// by where they stand in the array.
Value defaultCell(int32_t iX, int32_t iY) {
  Value cell = makeObject();
  Object& object = *cell.getObject();
  object.set(key("offsetX"), Value::fromInt(0));
  object.set(key("offsetY"), Value::fromInt(0));
  object.set(key("rotation"), Value::fromInt(0));
  object.set(key("path"), Value::fromString(""));
  object.set(key("x"), Value::fromInt(iX));
  object.set(key("y"), Value::fromInt(iY));
  return cell;
}

Value defaultCorner(int32_t iX, int32_t iY) {
  Value corner = makeObject();
  Object& object = *corner.getObject();
  object.set(key("x"), Value::fromInt(iX));
  object.set(key("y"), Value::fromInt(iY));
  object.set(key("type"), Value::fromInt(0));
  return corner;
}

// Corners for y from min.y to end.y and x from min.x to end.x, both ends included.
Value cornerRectangle(const IntPos& minCorner, const IntPos& lastCorner) {
  // Setting at the current size appends, so the corners come out row by row, the order getCorner
  // computes its index from.
  Value corners = Value::makeArray();
  Array& array = *corners.getArray();
  for (int32_t iY = minCorner.y; iY <= lastCorner.y; ++iY)
    for (int32_t iX = minCorner.x; iX <= lastCorner.x; ++iX)
      array.set(array.size(), defaultCorner(iX, iY));
  return corners;
}

// Row first, then column: the cell at x 5, y 0 comes before the cell at x -3, y 1.
bool compareCellsByYThenX(const Value& a, const Value& b) {
  const int32_t iAy = readInt(a, "y"), iBy = readInt(b, "y");
  if (iAy != iBy) return iAy < iBy;
  return readInt(a, "x") < readInt(b, "x");
}

// Sorts the array's elements in place; each element takes the place it lands on.
void sortCells(Array& cells) {
  // The values are moved out, sorted and moved back, so no cell is deep-copied. The sort is
  // stable: cells with equal positions keep their file order.
  std::vector<Value> vecCells;
  vecCells.reserve(cells.size());
  for (size_t i = 0; i < cells.size(); ++i)
    vecCells.push_back(std::move(cells.at(i)));
  std::stable_sort(vecCells.begin(), vecCells.end(), compareCellsByYThenX);
  for (size_t i = 0; i < vecCells.size(); ++i)
    cells.set(i, std::move(vecCells[i]));
}

// An old-layout world becomes a square of at least -11 to 10 that holds all its cells; the cells
// it had keep every member, and the corners start over.
// The square is judged against the world's bounds before a cell of it is made: one far cell of a
// small file would otherwise ask for the square out to it.
bool upgradeLegacyCells(Value& root, const std::string& sPath) {
  Object& object = *root.getObject();
  Array& cells = *object.find(key("cellData")).getArray();
  // Example: cells at (0,0) and (12,-3) give iLo -11 and iHi 12, a square of 24 by 24 cells with
  // 25 by 25 corners. One pair of limits serves both axes, which keeps it square.
  int32_t iLo = -11, iHi = 10;
  std::set<std::pair<int32_t, int32_t>> setPresent;
  for (size_t i = 0; i < cells.size(); ++i) {
    const int32_t iX = readInt(cells.at(i), "x"), iY = readInt(cells.at(i), "y");
    iLo = std::min({iLo, iX, iY});
    iHi = std::max({iHi, iX, iY});
    // Two cells at one position collapse in the set but both stay in the array; the cell count
    // then no longer fits the square and isDenseRectangle refuses the world.
    setPresent.insert({iX, iY});
  }
  // A highest cell of 15 passes, since 15 + 1 is 16; 16 is refused. The sum is taken in 64 bits
  // because the file may hold the largest 32-bit integer. Past this check iHi + 1 fits 32 bits
  // again.
  if (iLo < WorldData::kMinCell || int64_t(iHi) + 1 > WorldData::kEndCell) {
    RW_LOG_ERROR("World File bigger than allowed size. Min = ", toString({iLo, iLo}),
                 ". Max = IntPos{ X=", int64_t(iHi) + 1, ", Y=", int64_t(iHi) + 1, " }. Legacy world at ",
                 quoted(sPath), " not upgraded.");
    return false;
  }
  // Missing cells are appended behind the existing ones, so the array is out of order until load
  // sorts it.
  for (int32_t iY = iLo; iY <= iHi; ++iY)
    for (int32_t iX = iLo; iX <= iHi; ++iX)
      if (!setPresent.count({iX, iY})) cells.set(cells.size(), defaultCell(iX, iY));
  object.set(key("cornerData"), cornerRectangle({iLo, iLo}, {iHi + 1, iHi + 1}));
  object.set(key("version"), Value::fromInt(1));
  return true;
}

// Whether the cells are exactly the rectangle from minCell to endCell in order, and the corners
// exactly its corner rectangle: what cell and corner addressing relies on.
bool isDenseRectangle(const Value& root, const IntPos& minCell, const IntPos& endCell) {
  const Object& object = *root.getObject();
  const Array* pCells = object.find(key("cellData")).getArray();
  const Array* pCorners = object.find(key("cornerData")).getArray();
  if (!pCells || !pCorners) return false;
  // The first and last sorted cells need not be opposite corners. With (5,0) first and (2,1) last
  // the width is -2 and the height 2, and the product -4 matches no size.
  const int64_t iWidth = int64_t(endCell.x) - minCell.x, iHeight = int64_t(endCell.y) - minCell.y;
  if (int64_t(pCells->size()) != iWidth * iHeight ||
      int64_t(pCorners->size()) != (iWidth + 1) * (iHeight + 1))
    return false;
  // The counts were compared above, so the running index stays within both arrays. Position for
  // position equality also rules out duplicates and gaps.
  size_t uIndex = 0;
  for (int32_t iY = minCell.y; iY < endCell.y; ++iY)
    for (int32_t iX = minCell.x; iX < endCell.x; ++iX, ++uIndex) {
      const Value& cell = pCells->at(uIndex);
      if (!cell.getObject() || readInt(cell, "x") != iX || readInt(cell, "y") != iY) return false;
    }
  uIndex = 0;
  for (int32_t iY = minCell.y; iY <= endCell.y; ++iY)
    for (int32_t iX = minCell.x; iX <= endCell.x; ++iX, ++uIndex) {
      const Value& corner = pCorners->at(uIndex);
      if (!corner.getObject() || readInt(corner, "x") != iX || readInt(corner, "y") != iY) return false;
    }
  return true;
}

// A resource of the manager holding a copy of the root, with no file behind it; its first edit
// state is the copy.
std::shared_ptr<DynamicDataResource> copyIntoNewResource(const Value& root,
                                                         const DynamicDataTemplateRecord* pTemplate) {
  // The copy is deep, so edits to the new resource leave the source tree untouched.
  std::shared_ptr<DynamicDataResource> pResource = g_rigworkDynamicDataManager->createResource(nullptr);
  DynamicData::Document& document = *pResource->getDocument();
  document.m_root = root.deepCopy(nullptr, true);
  document.m_pTemplate = pTemplate;
  pResource->pushUndoState(true);
  // Read back through the template, so that every place of the copy knows its template member.
  if (pTemplate) pResource->restoreUndoState();
  return pResource;
}

} // namespace

std::string toString(const IntPos& pos) {
  return "IntPos{ X=" + std::to_string(pos.x) + ", Y=" + std::to_string(pos.y) + " }";
}

// Each failure logs a line and gives none. The checks build on each other: the cell list must
// exist and be non-empty before its first and last cells are read, and the bounds must hold before
// the rectangle is walked.
std::unique_ptr<WorldData> WorldData::load(const std::string& sPath) {
  DynamicDataManager* pManager = g_rigworkDynamicDataManager;
  if (!pManager) {
    RW_LOG_ERROR("Error opening world file at", quoted(sPath), ": no data manager.");
    return nullptr;
  }
  const DynamicDataTemplateRecord* pTemplate = pManager->findTemplate(kTemplateName);
  std::shared_ptr<DynamicDataResource> pResource = pManager->loadResource(sPath, pTemplate);
  if (!pResource || !pResource->getDocument() || !pResource->getDocument()->m_root.getObject()) {
    RW_LOG_ERROR("Error opening world file at", quoted(sPath), ".");
    return nullptr;
  }
  const Value* pRoot = &pResource->getDocument()->m_root;
  const Array* pCells = pRoot->getObject()->find(key("cellData")).getArray();
  if (!pCells || pCells->empty()) {
    RW_LOG_ERROR("World file corrupt at ", quoted(sPath), ".");
    return nullptr;
  }
  if (!pResource->getDocument()->m_pTemplate) {
    RW_LOG_ERROR("No DynamicDataTemplate for world file at ", quoted(sPath), ".");
    return nullptr;
  }
  const Value& version = pRoot->getObject()->find(key("version"));
  // A version that is missing, not a number or 0 means the old layout.
  if (!version.isNumber() || version.asDouble(0.0) == 0.0) {
    RW_LOG_COLOUR(9, 1, "Loading legacy world at ", quoted(sPath), ".");
    RW_LOG_COLOUR(9, 1, "Upgrading from version from version 0 -> 1.");
    // The upgrade works on a copy, leaving the loaded resource as its file has it. The copy has no
    // file behind it, so an upgraded world needs saveAs before save can work. pRoot must be
    // pointed at the new tree, as the old one may go with its resource.
    pResource = copyIntoNewResource(*pRoot, nullptr);
    pRoot = &pResource->getDocument()->m_root;
    if (!upgradeLegacyCells(pResource->getDocument()->m_root, sPath)) return nullptr;
  }
  Array& cells = *pResource->getDocument()->m_root.getObject()->find(key("cellData")).getArray();
  // Has to come before the bounds are read, which are taken from the first and last cell. A file
  // with shuffled cells loads as long as they fill the rectangle; corners are not sorted and must
  // already be in order.
  sortCells(cells);
  const IntPos minCell{readInt(cells.at(0), "x"), readInt(cells.at(0), "y")};
  // Computed wide, so that a cell at the largest integer does not wrap round.
  const int64_t iEndX = int64_t(readInt(cells.at(cells.size() - 1), "x")) + 1;
  const int64_t iEndY = int64_t(readInt(cells.at(cells.size() - 1), "y")) + 1;
  if (minCell.x < kMinCell || minCell.y < kMinCell || iEndX > kEndCell || iEndY > kEndCell) {
    RW_LOG_ERROR("World File bigger than allowed size. Min = ", toString(minCell),
                 ". Max = IntPos{ X=", iEndX, ", Y=", iEndY, " }.");
    return nullptr;
  }
  // Narrowing is lossless here, since both ends are at most kEndCell.
  const IntPos endCell{int32_t(iEndX), int32_t(iEndY)};
  if (!isDenseRectangle(*pRoot, minCell, endCell)) {
    RW_LOG_ERROR("World file corrupt at ", quoted(sPath), ": its cells and corners do not fill ",
                 toString(minCell), " to ", toString(endCell), " once each.");
    return nullptr;
  }
  return create(minCell, endCell, std::move(pResource));
}

std::unique_ptr<WorldData> WorldData::create(const IntPos& minCell, const IntPos& endCell,
                                             std::shared_ptr<DynamicDataResource> pResource) {
  // The nothrow form covers the memory of the object itself; an allocation that fails inside the
  // constructor still throws.
  std::unique_ptr<WorldData> pWorld(new (std::nothrow) WorldData(minCell, endCell, std::move(pResource)));
  if (!pWorld)
    RW_LOG_ERROR("Single memory allocation failed (", sizeof(WorldData), ", ", __FILE__, ", ", __LINE__, ")");
  return pWorld;
}

// With neither a resource nor a data manager the world stays without a tree: root() gives the
// shared null, lookups find nothing and the hash list is empty.
WorldData::WorldData(const IntPos& minCell, const IntPos& endCell,
                     std::shared_ptr<DynamicDataResource> pResource)
    : m_pResource(std::move(pResource)), m_minCell(minCell), m_endCell(endCell) {
  if (m_pResource) {
    m_pResource->pushUndoState(true);
  } else if (DynamicDataManager* pManager = g_rigworkDynamicDataManager) {
    m_pResource = pManager->createResource(pManager->findTemplate(kTemplateName));
    Value fresh = makeObject();
    Object& object = *fresh.getObject();
    object.set(key("version"), Value::fromInt(1));
    Value cells = Value::makeArray();
    for (int32_t iY = minCell.y; iY < endCell.y; ++iY)
      for (int32_t iX = minCell.x; iX < endCell.x; ++iX)
        cells.getArray()->set(cells.getArray()->size(), defaultCell(iX, iY));
    object.set(key("cellData"), std::move(cells));
    object.set(key("cornerData"), cornerRectangle(minCell, endCell));
    m_pResource->getDocument()->m_root = std::move(fresh);
    // Recorded and read back at once, as in copyIntoNewResource. The initial hash is taken
    // afterwards, so it describes the tree as it stands after the round trip.
    m_pResource->pushUndoState(true);
    m_pResource->restoreUndoState();
    m_uInitialHash = root().hash(0);
  }
  // One entry for each cell, in the same order; collectChangedCells walks both lists side by side
  // and asserts when their lengths differ.
  m_vecLastPushedHashes.assign(getCellData().size(), 0);
}

WorldData::~WorldData() {
  // The resource is shared and can outlive the world, so it must not keep a pointer to it.
  if (m_pResource) m_pResource->removeListener(this);
}

Value& WorldData::root() const {
  if (!m_pResource || !m_pResource->getDocument()) return Value::sharedNull();
  return m_pResource->getDocument()->m_root;
}

bool WorldData::isCellInside(const IntPos& cell) const {
  return m_minCell.x <= cell.x && cell.x < m_endCell.x && m_minCell.y <= cell.y && cell.y < m_endCell.y;
}

bool WorldData::isCornerInside(const IntPos& corner) const {
  return m_minCell.x <= corner.x && corner.x <= m_endCell.x && m_minCell.y <= corner.y &&
         corner.y <= m_endCell.y;
}

Value& WorldData::getCell(const IntPos& cell) const {
  if (!isCellInside(cell) || !root().getObject()) return Value::sharedNull();
  Array* pCells = root().getObject()->find(key("cellData")).getArray();
  // For a world from -11 to 11 (end exclusive), 22 wide, cell (0,0) is at 11 * 22 + 11 = 253.
  const size_t uIndex =
      size_t(cell.y - m_minCell.y) * size_t(m_endCell.x - m_minCell.x) + size_t(cell.x - m_minCell.x);
  if (!pCells || uIndex >= pCells->size()) return Value::sharedNull();
  return pCells->at(uIndex);
}

Value& WorldData::getCorner(const IntPos& corner) const {
  if (!isCornerInside(corner) || !root().getObject()) return Value::sharedNull();
  Array* pCorners = root().getObject()->find(key("cornerData")).getArray();
  // Corner rows are one longer than cell rows: in the same world corner (0,0) is at 11 * 23 + 11 =
  // 264.
  const size_t uIndex =
      size_t(corner.y - m_minCell.y) * size_t(m_endCell.x - m_minCell.x + 1) + size_t(corner.x - m_minCell.x);
  if (!pCorners || uIndex >= pCorners->size()) return Value::sharedNull();
  return pCorners->at(uIndex);
}

const Array& WorldData::getCellData() const {
  static const Value s_empty = Value::makeArray();
  const Object* pRoot = root().getObject();
  const Array* pCells = pRoot ? pRoot->find(key("cellData")).getArray() : nullptr;
  return pCells ? *pCells : *s_empty.getArray();
}

// Replaces the whole list. A content the manager does not find is still listed by its ids, without
// a name.
void WorldData::setDependencies(const std::vector<UgcIdPair>& vecContents) {
  Object* pRoot = root().getObject();
  if (!pRoot) return;
  Value dependencies = Value::makeArray();
  for (const UgcIdPair& content : vecContents) {
    Value dependency = makeObject();
    Object& object = *dependency.getObject();
    object.set(key("contentId"), Value::fromUuid(content.m_localId));
    if (g_rigworkUgcManager)
      if (const std::shared_ptr<UgcBase> pContent = g_rigworkUgcManager->getContent(content))
        object.set(key("name"), Value::fromString(pContent->m_sName));
    object.set(key("steamFileId"), Value::fromUInt64(content.m_uFileId));
    dependencies.getArray()->set(dependencies.getArray()->size(), std::move(dependency));
  }
  pRoot->set(key("dependencies"), std::move(dependencies));
}

bool WorldData::saveAs(const std::string& sPath, const std::vector<UgcIdPair>& vecContents) {
  DynamicDataManager* pManager = g_rigworkDynamicDataManager;
  if (!m_pResource || !pManager) return false;
  m_pResource->removeListener(this);
  // Copied before the revert below, which would drop the very edits being saved.
  std::shared_ptr<DynamicDataResource> pCopy =
      copyIntoNewResource(root(), pManager->findTemplate(kTemplateName));
  // The resource still cached for the old path goes back to what its file holds.
  m_pResource->revert();
  // From here the world works on the copy, whether or not the write succeeds. Cell and corner
  // references taken earlier belong to the old tree.
  m_pResource = std::move(pCopy);
  m_pResource->setPath(sPath);
  setDependencies(vecContents);
  // The copy's history starts at what its file will hold, so that undoing back to it is unchanged.
  m_pResource->pushUndoState(true);
  pManager->saveResource(m_pResource);
  // A fresh copy has no saved state until its file was written whole.
  return m_pResource->getBaseline() != nullptr;
}

bool WorldData::save(const std::vector<UgcIdPair>& vecContents) {
  DynamicDataManager* pManager = g_rigworkDynamicDataManager;
  if (!m_pResource || !pManager || m_pResource->getPath().empty()) return false;
  // Set before the history step is recorded, so that the step holds the dependencies the file
  // gets.
  setDependencies(vecContents);
  // The saved state is a step of the history (an edit still resting is recorded first).
  m_pResource->pushUndoState(false);
  return pManager->saveResource(m_pResource);
}

Json::Value WorldData::toJson() const {
  Json::Value json;
  if (g_rigworkDynamicDataManager) g_rigworkDynamicDataManager->writeJson(nullptr, root(), json);
  return json;
}

WorldChangeSet WorldData::collectChangedCells() {
  WorldChangeSet changes;
  const Array& cells = getCellData();
  auto itVecPushedHashes = m_vecLastPushedHashes.begin();
  std::vector<const Value*> vecChanged;
  for (size_t i = 0; i < cells.size(); ++i, ++itVecPushedHashes) {
    if (itVecPushedHashes == m_vecLastPushedHashes.end()) {
      RW_ASSERT_TEXT("itVecPushedHashes != m_vecLastPushedHashes.end()");
      break;
    }
    const Value& cell = cells.at(i);
    const IntPos pos{readInt(cell, "x"), readInt(cell, "y")};
    uint64_t uHash = cell.hash(0);
    // A cell's hash takes in its four corners. Changing the inner corner (0,0) therefore reports
    // the cells (-1,-1), (0,-1), (-1,0) and (0,0), though none of their own members changed.
    for (const IntPos& corner :
         {pos, IntPos{pos.x + 1, pos.y}, IntPos{pos.x, pos.y + 1}, IntPos{pos.x + 1, pos.y + 1}}) {
      const uint64_t uCorner = getCorner(corner).hash(0);
      uHash = DynamicData::chainHash(uCorner, uHash);
    }
    // Reporting stores the new hash at once, so a change is handed out a single time and a second
    // call without edits lists no cells.
    if (uHash != *itVecPushedHashes) {
      changes.m_vecCells.push_back(pos);
      vecChanged.push_back(&cell);
      *itVecPushedHashes = uHash;
    }
  }
  if (itVecPushedHashes != m_vecLastPushedHashes.end())
    RW_ASSERT_TEXT("itVecPushedHashes == m_vecLastPushedHashes.end()");
  changes.m_update = Json::Value(Json::objectValue);
  Json::Value& changedCells = changes.m_update["cellData"] = Json::Value(Json::arrayValue);
  Json::Value& corners = changes.m_update["cornerData"] = Json::Value(Json::arrayValue);
  // Without a manager the changed cells are still listed and count as reported, but both arrays of
  // the update stay empty.
  if (DynamicDataManager* pManager = g_rigworkDynamicDataManager) {
    for (const Value* pCell : vecChanged) {
      Json::Value cell;
      pManager->writeJson(nullptr, *pCell, cell);
      changedCells.append(std::move(cell));
    }
    if (const Object* pRoot = root().getObject())
      pManager->writeJson(nullptr, pRoot->find(key("cornerData")), corners);
    // A crash report carries the world being edited.
    if (BugSplatUtil::isActive()) BugSplatUtil::setLatestJson(pManager->toJsonText(root(), nullptr));
  }
  return changes;
}

void WorldData::markChanged() {
  if (m_pResource) m_pResource->markChanged();
}

} // namespace mw
