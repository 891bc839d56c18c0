#pragma once
// The world-layout tool's constant tables: the terrain corner types with their display colours,
// the corner type the corner tool paints with, the highlight colours of the tool buttons, the world
// browser's entry for a new world and the style values its windows share. All are made before
// main runs; only the selected corner type changes afterwards.
#include <MyGUI_Colour.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mw {

// A terrain corner type: its name, its colour in the tool's views (bytes / 255) and the type id
// the world data stores.
struct CornerType {
  std::string sName;
  float arrColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint32_t uId = 0;
};

// The eight corner types in the order the corner tool's menu lists them ("Water" is id 8, not 7).
extern const std::array<CornerType, 8> g_arrCornerTypes;
// What the corner tool paints: a copy of the first entry ("Clear", id 0) at start.
extern CornerType g_selectedCornerType;
// Copies the corner type at uIndex of the table (its name, colour and id) into the selection;
// false, changing nothing, for an index past the table.
bool selectCornerType(size_t uIndex);
// The menu entry marked as selected: the first whose id is the selection's, -1 when none is.
int32_t selectedCornerTypeIndex();

// The tool numbers of the tool bar.
enum class LayoutTool : uint32_t {
  TileGrab = 1,
  TilePicker = 2,
  Erasor = 3,
  Brush = 4,
  Rotator = 5,
  Corner = 7,
};
// A tool button's colour while its tool is the current one; the corner tool shows the selected
// corner type's colour. Any other tool number gives the default button colour.
MyGUI::Colour toolHighlightColour(uint32_t uTool, const MyGUI::Colour& defaultColour);

// An entry of the world browser: the name it shows, the world file's path (UTF-8, empty for the
// new-world entry), its preview picture (empty for the default one) and whether the world is
// shared on the workshop.
struct WorldBrowserItem {
  std::string sDisplayName;
  std::string sWorldPath;
  std::string sPreviewImage;
  bool bPublished = false;
};
extern const WorldBrowserItem g_newWorldItem;
// The browser's list: the new-world entry first, then the saved worlds in the order given.
std::vector<WorldBrowserItem> worldBrowserItems(const std::vector<WorldBrowserItem>& vecSavedWorlds);
// What choosing an item does: the new-world entry (its empty path) opens the new-world window; any
// other item without a path is refused (the assertion "Bad World File"); the rest open their world.
enum class WorldBrowserChoice { NewWorld, BadWorld, OpenWorld };
WorldBrowserChoice chooseWorldBrowserItem(const WorldBrowserItem& item);

// The style values the tool's windows share. The label colour is read as it starts (133/255 grey);
// the editor's start-up sets the sizes, the label fonts and the label colours (applyEditorStyle),
// and its end puts the starting values back.
struct LayoutStyle {
  // The five sizes of the editor's look, in pixels; the third is the height of the menu-bar strip.
  std::array<int32_t, 5> arrMetrics{};
  // The strip along the top that the menu bars lie in.
  int32_t iTopBarHeight = 0;
  MyGUI::Colour labelColour{0.5215686f, 0.5215686f, 0.5215686f, 1.0f};
  // Entries that show no state: tools not in use, undo and redo with nothing to do.
  MyGUI::Colour secondaryLabelColour{0.511f, 0.511f, 0.503f, 1.0f};
  MyGUI::Colour buttonColour{1.0f, 1.0f, 1.0f, 1.0f};
  MyGUI::Colour buttonHighlightColour{1.0f, 1.0f, 1.0f, 1.0f};
  std::string sLabelFont = "BV_LabelTiny";
  std::string sSmallLabelFont = "BV_LabelTiny";
  int32_t iRowHeight = 0;
  int32_t iSpacing = 0;
};
extern LayoutStyle g_layoutStyle;
// The world editor's look, set as it starts.
void applyEditorStyle(LayoutStyle& style);

} // namespace mw
