#pragma once
// The world editor's tile palette, docked along the bottom of the screen: one card per tile the
// editor knows (its picture, its name, a pin mark, a workshop mark, and a border around the tile
// the Brush paints with), narrowed by a search box and filtered by tile size and data root from
// the window's "Options" menu. A left press on a card makes its tile the Brush's; a right click
// offers to pin the tile to the front of the list (or unpin it). Pins, search and filters live in
// memory only and start empty, empty and all-selected.
//
// Main thread only; one per editor, living as long as it.
#include "MapwrightCommon/MapwrightInterface.h"

#include <MyGUI_Types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class AdvanceEditBox;
class EditorScrollBar;
class EditorWindow;
class UgcBase;
struct EditorStyle;

namespace MyGUI {
class EditBox;
class ItemBox;
class Widget;
struct IBDrawItemInfo;
struct IBNotifyItemData;
struct ToolTipInfo;
} // namespace MyGUI

namespace mw {

struct TileBrowserItem {
  int32_t size = 1;
  std::string name;
  // The tile's path with the content's folder key put in.
  std::string tileDir;
  std::string path;
  // The tile's picture; empty for none.
  std::string iconDir;
  uint64_t hash = 0;
  bool hasFileId = false;
  bool pinned = false;
};

class TileBrowserWindow final : public MapwrightWindow {
public:
  static constexpr const char* kItemLayout = "$GAME_DATA/Gui/Layouts/Mapwright/WorldTileBrowserItem.layout";
  static constexpr int32_t kItemWidth = 140;
  static constexpr int32_t kItemHeight = 144;
  // The height that shows a row of whole cards below the window's bar and search strip.
  static constexpr int32_t kMinimumHeight = 212;
  using DataPath = std::pair<std::string, std::string>;

  // Over the window "TileBrowserWindow" (holding the item box "TileList"); the content being
  // edited, when there is one, names a data root of its own.
  explicit TileBrowserWindow(EditorWindow* pWindow, std::shared_ptr<UgcBase> pActiveContent = nullptr);
  ~TileBrowserWindow() override;
  TileBrowserWindow(const TileBrowserWindow&) = delete;
  TileBrowserWindow& operator=(const TileBrowserWindow&) = delete;

  // Rebuilds the cards from the editor's tile table: pinned first, then by size.
  void refresh() override;
  // The "Options" menu with its size and data-root filters.
  void rebuildMenu();
  // A plain click leaves only that entry selected (or none, when it was the only one and is
  // unchecked); with Control held one entry is added or removed.
  void toggleSize(int32_t iSize, bool bChecked);
  void toggleDataPath(const DataPath& root, bool bChecked);
  void selectAllSizes();
  void selectAllDataPaths();
  void pinTile(const TileBrowserItem& item);
  void unpinTile(const TileBrowserItem& item);
  // The five-line tool tip of a card.
  static std::string toolTipText(const TileBrowserItem& item);
  // The window's place along the bottom of a parent of that size: a tenth of the width in from
  // either side, a fifth of the height high but at least kMinimumHeight.
  static MyGUI::IntCoord placeFor(int32_t iWidth, int32_t iHeight);

  const std::vector<TileBrowserItem>& getItems() const { return m_vecItems; }
  MyGUI::ItemBox* getList() const { return m_pList; }
  AdvanceEditBox* getSearchBox() const { return m_pSearchBox; }
  const std::set<int32_t>& getSelectedSizes() const { return m_setSelectedSizes; }
  const std::set<DataPath>& getDataPaths() const { return m_setDataPaths; }
  const std::set<DataPath>& getSelectedDataPaths() const { return m_setSelectedDataPaths; }
  const std::map<int32_t, std::string>& getSizes() const { return m_mapSizes; }
  // Whether Control counts as held; the input manager's state when not set.
  bool (*m_pfnControlHeld)() = nullptr;

private:
  bool controlHeld() const;
  bool listed(const TileBrowserItem& item) const;
  void onSearchChanged(MyGUI::EditBox* pSender);
  void onCreateItem(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void onCoordItem(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void onDrawItem(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void onNotifyItem(MyGUI::ItemBox* pSender, const MyGUI::IBNotifyItemData& info);
  void onToolTip(MyGUI::Widget* pSender, const MyGUI::ToolTipInfo& info);

  std::vector<TileBrowserItem> m_vecItems;
  EditorScrollBar* m_pScrollBar = nullptr;
  MyGUI::ItemBox* m_pList = nullptr;
  AdvanceEditBox* m_pSearchBox = nullptr;
  std::string m_strSearch;
  std::set<uint64_t> m_setPinned;
  std::set<DataPath> m_setDataPaths;
  std::set<DataPath> m_setSelectedDataPaths;
  std::map<int32_t, std::string> m_mapSizes;
  std::set<int32_t> m_setSelectedSizes;
  const EditorStyle* m_pStyle = nullptr;
  std::shared_ptr<UgcBase> m_pActiveContent;
};

} // namespace mw
