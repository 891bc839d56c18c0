#pragma once
// The tile browser: a modal window of tile cards (picture, name, a workshop mark when published)
// from the built-in creative and survival tiles, the user's own tiles and the running content's,
// with a search box and an "Options" menu of those sources. A left press on a card, or Enter in the
// search box (the first card), opens the tile through the editor core, which asks first when the
// open document has unsaved changes. Main thread only.
#include "core/Uuid.h"

#include <MyGUI_ItemBox.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class AdvanceEditBox;
class EditorScrollBar;
class EditorWindow;
class UgcBase;

namespace plotsmith {

class Plotsmith;

// The content the game runs (a custom game, a mod) while the editor is open: its data roots and
// tiles are offered first. The host sets it when it runs one; without it there is none.
extern std::function<std::shared_ptr<UgcBase>()> g_runningContent;
std::shared_ptr<UgcBase> runningContent();

// The data paths of the user's own tiles: the tile contents in the user's tile folder, then the
// tiles the editor saved into the user's tile folder (a data path) without a content of their own.
std::vector<std::string> userTilePaths(const std::string& sUserTileFolder);

struct TileFileItem {
  Uuid uuid;
  std::string name;
  std::string path;
  std::string previewPath;
  std::string category;
  bool published = false;
};

class OpenTileWindow {
public:
  static constexpr const char* kErrorPicture = "$GAME_DATA/Gui/Editor/ed_error_tile.png";

  OpenTileWindow(EditorWindow* pWindow, Plotsmith& core);
  OpenTileWindow(const OpenTileWindow&) = delete;
  OpenTileWindow& operator=(const OpenTileWindow&) = delete;

  // Called after a tile was opened from the window and when the window is closed.
  std::function<void()> m_onClosed;
  // The Control key as the source entries read it; the input manager's unless a test sets it.
  std::function<bool()> m_isControlDown;

  // Shows the window over a fresh scan of the sources.
  void open();
  void scan();
  void applyFilter();
  void updateMenu();
  static TileFileItem makeItem(const std::string& sPath, const std::string& sCategory);
  // The window's place in a render view of that size: left, top, width, height.
  static MyGUI::IntCoord placeFor(int iViewWidth, int iViewHeight);
  void setSearchText(const std::string& sText);
  void setCategoryTicked(const std::string& sName, bool bTicked);
  // Opens a card's tile and hides the window.
  void openItem(const TileFileItem& item);
  void onSearchEnter();

  EditorWindow* getWindow() const { return m_pWindow; }
  MyGUI::ItemBox* getItemBox() const { return m_pItemBox; }
  const std::vector<TileFileItem>& getAllItems() const { return m_allItems; }
  const std::vector<TileFileItem>& getVisibleItems() const { return m_visibleItems; }
  const std::set<std::string>& getSelectedCategories() const { return m_selectedCategories; }
  const std::set<std::string>& getAvailableCategories() const { return m_availableCategories; }

private:
  void createItem(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void itemCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void drawItem(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void onItemNotify(MyGUI::ItemBox* pSender, const MyGUI::IBNotifyItemData& info);
  void onSearchChanged(MyGUI::EditBox* pSender);
  void onSearchEnterBox(AdvanceEditBox* pSender);
  void onClose(EditorWindow* pWindow);
  bool controlDown() const;

  Plotsmith* m_pCore;
  std::vector<TileFileItem> m_allItems;
  std::vector<TileFileItem> m_visibleItems;
  std::set<std::string> m_selectedCategories;
  std::set<std::string> m_availableCategories;
  std::string m_sContentName;
  std::string m_sContentTiles;
  EditorWindow* m_pWindow;
  EditorScrollBar* m_pScrollBar = nullptr;
  MyGUI::ItemBox* m_pItemBox = nullptr;
  AdvanceEditBox* m_pSearchBox = nullptr;
  std::vector<std::string> m_searchWords;
};

} // namespace plotsmith
