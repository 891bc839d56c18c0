/*
 * Holds the layout tool's constant tables and the small lookups over them. The corner tool's
 * choice is a copy of a table entry, which the highlight colour and the menu's marked index both
 * read back. The world browser's list is put together here, and a chosen item is sorted into new,
 * bad or openable by comparing it with the same new-world entry.
 */
#include "MapwrightCommon/MapwrightTables.h"

#include "core/Assert.h"

namespace mw {

namespace {

CornerType cornerType(const char* szName, int r, int g, int b, int a, uint32_t uId) {
  return CornerType{
      szName, {float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f}, uId};
}

} // namespace

// Position and id are separate numbers: index 3 is Water with id 8, index 4 is Desert with id 3.
const std::array<CornerType, 8> g_arrCornerTypes = {
    cornerType("Clear", 224, 239, 255, 128, 0),     cornerType("Meadow", 170, 255, 0, 128, 1),
    cornerType("Forest", 0, 170, 0, 128, 2),        cornerType("Water", 102, 215, 234, 128, 8),
    cornerType("Desert", 255, 190, 94, 128, 3),     cornerType("Field", 255, 164, 60, 128, 4),
    cornerType("Burnt Forest", 255, 85, 0, 128, 5), cornerType("Autumn", 160, 59, 9, 128, 6),
};

// Must stay below the table: within one source file globals are initialised in order of
// definition, and this copies from the table.
CornerType g_selectedCornerType = g_arrCornerTypes[0];

bool selectCornerType(size_t uIndex) {
  if (uIndex >= g_arrCornerTypes.size()) return false;
  g_selectedCornerType = g_arrCornerTypes[uIndex];
  return true;
}

// Matches by id because the selection is a copy and keeps no index; with Water selected, id 8 is
// found at index 3.
int32_t selectedCornerTypeIndex() {
  for (size_t i = 0; i < g_arrCornerTypes.size(); ++i)
    if (g_arrCornerTypes[i].uId == g_selectedCornerType.uId) return int32_t(i);
  return -1;
}

MyGUI::Colour toolHighlightColour(uint32_t uTool, const MyGUI::Colour& defaultColour) {
  // The cast accepts any number, so one without a case, such as 6, drops out of the switch to the
  // default.
  switch (LayoutTool(uTool)) {
  case LayoutTool::TileGrab:
  case LayoutTool::Rotator:
    return MyGUI::Colour(0.169f, 0.788f, 1.0f, 0.5f);
  case LayoutTool::TilePicker:
    return MyGUI::Colour(1.0f, 1.0f, 1.0f, 0.5f);
  case LayoutTool::Erasor:
    return MyGUI::Colour(1.0f, 0.31f, 0.2f, 0.5f);
  case LayoutTool::Brush:
    return MyGUI::Colour(0.169f, 1.0f, 0.639f, 0.5f);
  case LayoutTool::Corner: {
    const float* c = g_selectedCornerType.arrColour;
    return MyGUI::Colour(c[0], c[1], c[2], c[3]);
  }
  }
  return defaultColour;
}

const WorldBrowserItem g_newWorldItem{"Create New World...", "", "new_world.png", false};

std::vector<WorldBrowserItem> worldBrowserItems(const std::vector<WorldBrowserItem>& vecSavedWorlds) {
  std::vector<WorldBrowserItem> vecItems;
  vecItems.reserve(vecSavedWorlds.size() + 1);
  vecItems.push_back(g_newWorldItem);
  vecItems.insert(vecItems.end(), vecSavedWorlds.begin(), vecSavedWorlds.end());
  return vecItems;
}

WorldBrowserChoice chooseWorldBrowserItem(const WorldBrowserItem& item) {
  // Both fields must match; an item sharing just the name or just the path is not taken for the
  // new-world entry.
  if (item.sWorldPath == g_newWorldItem.sWorldPath && item.sDisplayName == g_newWorldItem.sDisplayName)
    return WorldBrowserChoice::NewWorld;
  if (item.sWorldPath.empty()) {
    RW_ASSERT_TEXT("Bad World File");
    return WorldBrowserChoice::BadWorld;
  }
  return WorldBrowserChoice::OpenWorld;
}

LayoutStyle g_layoutStyle;

void applyEditorStyle(LayoutStyle& style) {
  style.arrMetrics = {36, 56, 64, 64, 16};
  style.sLabelFont = "BV_LabelSmall";
  style.sSmallLabelFont = "BV_LabelSmall";
  style.labelColour = MyGUI::Colour(211.0f / 255.0f, 212.0f / 255.0f, 211.0f / 255.0f, 1.0f);
  style.secondaryLabelColour = MyGUI::Colour(0.511f, 0.511f, 0.503f, 1.0f);
}

} // namespace mw
