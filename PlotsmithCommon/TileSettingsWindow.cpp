/*
 * Turns constant tables of tile types into labelled lists and offers them in combo boxes for the
 * open tile. The constructor builds the four lists once, and update() draws the rows from the
 * tile's category and index. A choice in a row comes back through setType(), which checks it,
 * writes it to the tile, then requests an undo snapshot and marks the change. An entry's position
 * in its table is the number stored in the tile, so reordering or inserting entries changes what
 * stored indices mean.
 */
#include "PlotsmithCommon/TileSettingsWindow.h"

#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/EditorChanges.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/Tile.h"

#include <MyGUI.h>

#include <array>

namespace plotsmith {

namespace {

// A road-and-cliff type: four cliff values (0-3) and four road values (0 or 1), stored in this
// order.
struct RoadAndCliffType {
  std::array<int32_t, 4> arrCliffs;
  std::array<int32_t, 4> arrRoads;
};

// The types by index, each as its cliff values in stored order and its roads.
std::vector<RoadAndCliffType> roadAndCliffTypes() {
  struct Group {
    std::array<int32_t, 4> arrRoads;
    std::vector<const char*> vecCliffs;
  };
  // Indices run on through the groups: 0-45 have no roads, 46-60 roads 0011 and 61-69 roads 0101.
  // Without roads, patterns that are rotations of one another appear once: "1000" is listed,
  // "0100" is not.
  static const Group s_groups[] = {
      {{0, 0, 0, 0},
       {"0000", "1000", "2000", "3000", "1100", "2100", "3100", "1200", "2200", "3200", "1300", "2300",
        "3300", "1010", "2010", "3010", "1110", "2110", "3110", "1210", "2210", "3210", "1310", "2310",
        "3310", "2020", "3020", "1120", "2120", "3120", "1220", "2220", "3220", "1320", "2320", "3320",
        "3030", "1130", "2130", "3130", "1230", "2230", "3230", "1330", "2330", "3330"}},
      {{0, 0, 1, 1},
       {"0000", "1000", "0100", "1100", "0010", "1010", "0110", "1110", "0001", "1001", "0101", "1101",
        "0011", "1011", "0111"}},
      {{0, 1, 0, 1}, {"0000", "1000", "0100", "1100", "1010", "0110", "1110", "0101", "1101"}}};
  std::vector<RoadAndCliffType> vecTypes;
  // Each digit character less '0' is its value, so "2100" becomes the cliffs {2, 1, 0, 0}.
  for (const Group& group : s_groups)
    for (const char* szCliffs : group.vecCliffs)
      vecTypes.push_back(
          {{szCliffs[0] - '0', szCliffs[1] - '0', szCliffs[2] - '0', szCliffs[3] - '0'}, group.arrRoads});
  return vecTypes;
}

constexpr const char* kRavines[] = {"0000", "1000", "2000", "1100", "2100", "1200", "2200", "1010", "2010",
                                    "1110", "2110", "1210", "2210", "2020", "1120", "2120", "1220", "2220"};
constexpr const char* kLakes[] = {"0000", "1000", "1100", "1010", "1110", "1111"};

// "<prefix>(" the four stored values from the fourth back to the first ") [index]".
template <size_t N>
std::vector<TileSettingsWindow::Entry> reversedEntries(const char* szPrefix,
                                                       const char* const (&arrTypes)[N]) {
  // The array's size N is deduced, so a table can grow without a separate count. For example
  // kRavines[4], "2100", becomes "Ravine(0012) [4]".
  std::vector<TileSettingsWindow::Entry> vecEntries;
  for (size_t i = 0; i < N; ++i) {
    const std::string sStored = arrTypes[i];
    vecEntries.push_back({std::string(szPrefix) + "(" + std::string(sStored.rbegin(), sStored.rend()) +
                              ") [" + std::to_string(i) + "]",
                          int32_t(i)});
  }
  return vecEntries;
}

} // namespace

// These numbers are the cases of variantsOf(), and setType() accepts a category by comparing it
// with the size of this list, so they must run from 0 without gaps.
std::vector<TileSettingsWindow::Entry> TileSettingsWindow::categoryEntries() {
  return {{"Standard", 0}, {"Cliffs & Roads", 1}, {"Ravines", 2}, {"Lakes", 3}};
}

// Roads are printed in stored order but cliffs from the fourth to the first. Type 47, with roads
// 0011 and cliffs "1000", reads "Road(0011) Cliff(0001) [47]".
std::vector<TileSettingsWindow::Entry> TileSettingsWindow::roadAndCliffEntries() {
  std::vector<Entry> vecEntries;
  const std::vector<RoadAndCliffType> vecTypes = roadAndCliffTypes();
  for (size_t i = 0; i < vecTypes.size(); ++i) {
    const RoadAndCliffType& type = vecTypes[i];
    std::string sLabel = "Road(";
    for (int32_t iRoad : type.arrRoads)
      sLabel += std::to_string(iRoad);
    sLabel += ") Cliff(";
    // The test comes before the decrement, so c takes 3, 2, 1, 0. A test of c >= 0 would never
    // fail for an unsigned type.
    for (size_t c = 4; c-- > 0;)
      sLabel += std::to_string(type.arrCliffs[c]);
    vecEntries.push_back({sLabel + ") [" + std::to_string(i) + "]", int32_t(i)});
  }
  return vecEntries;
}

std::vector<TileSettingsWindow::Entry> TileSettingsWindow::ravineEntries() {
  return reversedEntries("Ravine", kRavines);
}

std::vector<TileSettingsWindow::Entry> TileSettingsWindow::lakeEntries() {
  return reversedEntries("Lake", kLakes);
}

TileSettingsWindow::TileSettingsWindow(EditorWindow* pWindow, const EditorCallbacks& callbacks,
                                       Plotsmith& core)
    : m_pWindow(pWindow), m_core(core) {
  auto* pView = m_pWindow->findWidget("TileSettingsView")->castType<MyGUI::ScrollView>();
  m_pLayout.reset(WidgetLayout::create(pView, callbacks));
  m_pWindow->eventCloseRequested += MyGUI::newDelegate(this, &TileSettingsWindow::onCloseRequested);
  m_vecCategories = categoryEntries();
  m_vecRoadsAndCliffs = roadAndCliffEntries();
  m_vecRavines = ravineEntries();
  m_vecLakes = lakeEntries();
}

// Defined here because the unique_ptr needs the complete WidgetLayout to delete it, and the header
// only declares that class.
TileSettingsWindow::~TileSettingsWindow() = default;

void TileSettingsWindow::onCloseRequested(EditorWindow* /*pWindow*/) { setVisible(false); }

void TileSettingsWindow::setVisible(bool bVisible) {
  m_pWindow->setVisible(bVisible);
  // The editor refreshes the rows only after an edit: a window just shown builds them itself.
  if (bVisible) update();
}

bool TileSettingsWindow::isVisible() const { return m_pWindow->getVisible(); }

// The pointer leads into a member list that is not changed after construction, so it stays valid
// as long as this object. Null also tells update() to leave out the "Type" row.
const std::vector<TileSettingsWindow::Entry>* TileSettingsWindow::variantsOf(uint32_t uCategory) const {
  switch (uCategory) {
  case 1:
    return &m_vecRoadsAndCliffs;
  case 2:
    return &m_vecRavines;
  case 3:
    return &m_vecLakes;
  default:
    return nullptr;
  }
}

// An unknown category leaves the tile alone, while an index outside the category's list falls back
// to 0: with six lakes, setType(3, 9) stores index 0. A negative category cast to unsigned becomes
// huge and is refused by the size test.
void TileSettingsWindow::setType(uint32_t uCategory, int32_t iIndex) {
  if (!m_core.hasDocument()) return;
  Tile& tile = m_core.getTile();
  const std::vector<Entry>* pVariants = variantsOf(uCategory);
  if (uCategory >= m_vecCategories.size()) return;
  if (pVariants == nullptr) iIndex = 0;
  if (pVariants != nullptr && (iIndex < 0 || size_t(iIndex) >= pVariants->size())) iIndex = 0;
  // Choosing what the tile already has must not add an undo step or mark the tile changed.
  if (tile.m_uCategory == uCategory && tile.m_iIndex == iIndex) return;
  tile.m_uCategory = uCategory;
  tile.m_iIndex = iIndex;
  m_core.requestUndoSnapshot(0);
  m_core.markChanged(0);
}

void TileSettingsWindow::update() {
  if (!m_pLayout || !m_core.hasDocument()) return;
  const Tile& tile = m_core.getTile();
  // The combo boxes are bound to these copies and not to the tile's own fields, so that a choice
  // reaches the tile through setType() with its checks and undo step.
  m_iCategory = int32_t(tile.m_uCategory);
  m_iVariant = tile.m_iIndex;
  std::vector<WidgetLayout::ComboItem> vecCategories;
  for (const Entry& entry : m_vecCategories)
    vecCategories.push_back({entry.sLabel, entry.iIndex});
  WidgetLayout& rows = *m_pLayout;
  rows.begin();
  rows.comboBox("Category", &m_iCategory, vecCategories, {}, false,
                [this](int32_t iCategory) { setType(uint32_t(iCategory), 0); });
  if (const std::vector<Entry>* pVariants = variantsOf(tile.m_uCategory)) {
    std::vector<WidgetLayout::ComboItem> vecVariants;
    for (const Entry& entry : *pVariants)
      vecVariants.push_back({entry.sLabel, entry.iIndex});
    // The category is read from the tile when the choice is made, so the index is paired with the
    // category the tile has at that moment.
    rows.comboBox("Type", &m_iVariant, vecVariants, {}, false,
                  [this](int32_t iVariant) { setType(m_core.getTile().m_uCategory, iVariant); });
  }
  rows.end();
}

} // namespace plotsmith
