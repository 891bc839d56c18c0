#pragma once
// The local player's inventory window and the HUD hotbar. The HUD hotbar ("HotbarPanel" of
// "Inventory/Hotbar.layout", on the "Back" layer, never taking the mouse) shows the ten slots of
// the current row with their key number and the item's icon (its name while it has none), the
// selected slot tinted amber; the in-game GUI manager shows it while nothing hides it. The window
// (root "Inventory" covering the view on the "Overlapped" layer, "Inventory/Inventory.layout")
// opens with the Inventory key through the local `Inventory`: its main grid lists the catalogue
// (unlimited inventory) or the inventory slots past the hotbar (limited), kind tabs and a search
// box narrow it by an item filter task (the result grid), and its hotbar strip shows the current
// row with the row buttons. Items are dragged between the grids or Shift-clicked; the moves go to
// the `Inventory` (InventoryMoves holds the rules) and from there to the host. While it is open
// the HUD hotbar hides. Hovering a cell of its grids shows the item's tooltip panel
// ("ToolTipMainPanel" beside the pointer): its name, a line in its kind's colour, its model turning
// in the "Preview" canvas, its description, four rating rows and whether it burns. Without a GUI
// only the state is kept. Main thread only.
#include "Boltvale/items/InventoryModGui.h"
#include "Boltvale/items/InventoryMoves.h"
#include "Boltvale/items/ItemFilter.h"
#include "Boltvale/items/ItemIcons.h"
#include "Boltvale/items/ShapeGridGui.h"
#include "Boltvale/visual/ItemPreview.h"
#include "core/Uuid.h"
#include "gui/GuiBase.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace MyGUI {
class Button;
class EditBox;
class ImageBox;
class ScrollBar;
class TextBox;
class Widget;
struct MouseButton;
struct ToolTipInfo;
} // namespace MyGUI

class InventoryGui : public GuiBase {
public:
  static constexpr int32_t kSlots = 10;
  static constexpr int32_t kCellSize = 74; // at a GUI height of 720

  InventoryGui();
  ~InventoryGui() override;

  void initialize() override;
  void shutdown() override;
  // False without a local character or while it is downed.
  bool open() override;
  bool close() override;
  bool isActive() const override { return m_bActive; }
  bool isOpen() const { return m_bActive; }
  void closeRequested() override;
  bool hasSearchField() const override { return true; }
  bool closesWhenDowned() const override { return true; }
  void focusSearchField() override;
  void tick(float fDt) override;
  // The HUD slots follow the local player's hotbar; the open window follows the catalogue or the
  // player's container, shows a finished search and keeps the hotbar strip current.
  void update(float fDt) override;
  bool onKeyEvent(const InputEvent& event) override;

  void setHotbarShown(bool bShown);
  bool isHotbarShown() const { return m_bHotbarShown; }
  // The HUD hotbar panel.
  MyGUI::Widget* getHotbarPanel() const { return m_pHotbarPanel; }
  // What the last update showed in the HUD hotbar.
  int32_t getShownSelectedSlot() const { return m_iSelectedSlot; }
  const std::string& getShownName(int32_t iSlot) const { return m_arrNames[size_t(iSlot)]; }
  MyGUI::ImageBox* getHudIcon(int32_t iSlot) const { return m_arrSlotIcons[size_t(iSlot)]; }
  ItemIcons& getIcons() { return m_icons; }

  // The window's grids and parts (tests and the other windows).
  ShapeGridGui& getMainGrid() { return m_mainGrid; }
  ShapeGridGui& getSearchGrid() { return m_searchGrid; }
  ShapeGridGui& getHotbarGrid() { return m_hotbarGrid; }
  MyGUI::Widget* getWindowPanel() const { return m_pWindowPanel; }
  MyGUI::EditBox* getSearchBox() const { return m_pSearchBox; }
  const std::string& getCategory() const { return m_sCategory; }
  bool isSearchShown() const;
  size_t getRunningFilterCount() const { return m_filterTasks.size(); }
  // The hovered item's tooltip panel and its preview.
  MyGUI::Widget* getToolTipPanel() const { return m_pToolTipPanel; }
  const ItemPreview& getItemPreview() const { return m_itemPreview; }
  // The free screen area above the HUD hotbar, where the item windows centre themselves.
  MyGUI::IntCoord getFreeArea() const { return m_freeArea; }

  // The "Mod" tab's page: the installed packages' items, one section each.
  InventoryModGui& getModBox() { return m_modBox; }
  MyGUI::Widget* getModPanel() const { return m_pModPanel; }
  MyGUI::Button* getModTab() const { return m_pModTab; }
  // Whether the game offers the "Mod" tab: the creative modes, the menu creation and development
  // modes, and a custom game without counted items.
  static bool isModTabMode(uint32_t uGameMode, bool bLimited);

  void selectCategory(const std::string& sCategory);
  void onSearchTextChanged(const std::string& sText);
  void startSearch(std::string sText, const std::string& sCategory);

  // The text a slot shows for an item: the built-in tools' short names, else the item's title (a
  // tool's name in its definition, a shape's name), empty for none.
  static std::string itemName(const Uuid& item);

private:
  void buildWindow();
  void buildHudHotbar();
  void updateHud();
  void refreshMainGrid();
  void refreshHotbarGrid();
  std::vector<ItemData> hotbarEntries() const;
  std::vector<ItemData> inventoryEntries() const;
  std::vector<ItemData> mainCandidates();
  // What the main grid's entries are made from: the inventory mode and its container (the
  // player's own with the limited inventory, else the catalogue).
  GridSourceKey mainSourceKey() const;
  void onFilterResult(std::vector<ItemData>& vecItems);
  void runMoves(const std::vector<InventoryMoves::Move>& vecMoves);
  void selectRow(int32_t iRow);

  // The grid a widget belongs to, and the cell index (-1 for the grid's free area).
  InventoryMoves::Grid gridOf(MyGUI::Widget* pWidget, int32_t& iIndex) const;
  ShapeGridGui* viewOf(InventoryMoves::Grid eGrid, MyGUI::Widget* pCell = nullptr);
  bool modTabOffered() const;
  void showModTab();
  void onCellCreated(MyGUI::ItemBox* pBox, MyGUI::Widget* pCell);
  void buildToolTip();
  void onToolTip(const ItemData* pItem, const MyGUI::ToolTipInfo& info);
  void hideToolTip();
  void onDrawHotbarCell(MyGUI::ItemBox* pBox, MyGUI::Widget* pCell, const MyGUI::IBDrawItemInfo& info);
  void onCellPressed(MyGUI::Widget* pCell, int iLeft, int iTop, MyGUI::MouseButton eButton);
  void onCellDragged(MyGUI::Widget* pCell, int iLeft, int iTop, MyGUI::MouseButton eButton);
  void onCellReleased(MyGUI::Widget* pCell, int iLeft, int iTop, MyGUI::MouseButton eButton);
  void onTabClicked(MyGUI::Widget* pSender);
  void onRowClicked(MyGUI::Widget* pSender);
  void onPrevRow(MyGUI::Widget* pSender);
  void onNextRow(MyGUI::Widget* pSender);
  void onSearchEdited(MyGUI::EditBox* pSender);
  void onSearchBoxFocus(MyGUI::Widget* pSender, MyGUI::Widget* pOld);
  void onSearchBoxLostFocus(MyGUI::Widget* pSender, MyGUI::Widget* pNew);
  void endDrag();

  bool m_bActive = false;
  // The HUD hotbar.
  MyGUI::Widget* m_pHudRoot = nullptr;
  MyGUI::Widget* m_pHotbarPanel = nullptr;
  std::array<MyGUI::Widget*, kSlots> m_arrSlots{};
  std::array<MyGUI::TextBox*, kSlots> m_arrSlotNames{};
  std::array<MyGUI::ImageBox*, kSlots> m_arrSlotIcons{};
  std::array<std::string, kSlots> m_arrNames{};
  std::array<std::string, kSlots> m_arrIcons{};
  std::array<Uuid, kSlots> m_arrItems{};
  int32_t m_iSelectedSlot = -1;
  bool m_bHotbarShown = true;
  // The window.
  MyGUI::Widget* m_pWindowPanel = nullptr;
  MyGUI::ItemBox* m_pMainBox = nullptr;
  MyGUI::ItemBox* m_pSearchBoxGrid = nullptr;
  MyGUI::ItemBox* m_pHotbarBox = nullptr;
  MyGUI::ScrollBar* m_pSlider = nullptr;
  MyGUI::EditBox* m_pSearchBox = nullptr;
  // The tooltip panel and its parts; the last item it showed (one for all grids).
  MyGUI::Widget* m_pToolTipPanel = nullptr;
  MyGUI::TextBox* m_pToolTipName = nullptr;
  MyGUI::EditBox* m_pToolTipDescription = nullptr;
  MyGUI::Widget* m_pColorLine = nullptr;
  MyGUI::TextBox* m_pFlammableText = nullptr;
  std::array<std::vector<MyGUI::Button*>, 4> m_arrRatingRows;
  Uuid m_toolTipItem;
  int32_t m_iToolTipInstance = -1;
  bool m_bToolTipItem = false;
  ItemPreview m_itemPreview;
  MyGUI::Widget* m_pIndicatorPanel = nullptr;
  std::vector<MyGUI::Button*> m_vecTabs;
  MyGUI::Button* m_pModTab = nullptr;
  MyGUI::Widget* m_pModPanel = nullptr;
  InventoryModGui m_modBox;
  // The mod section whose cell a drag left.
  ShapeGridGui* m_pDragView = nullptr;
  std::vector<MyGUI::Button*> m_vecRowButtons;
  ShapeGridGui m_mainGrid;
  ShapeGridGui m_searchGrid;
  ShapeGridGui m_hotbarGrid;
  std::string m_sCategory;
  bool m_bSearchEntered = false;
  ItemFilterTasks m_filterTasks;
  std::vector<ItemData> m_vecFilterResult;
  bool m_bFilterResultWaiting = false;
  // What the main and hotbar grids were last drawn from (drawn again only when it changes), and the
  // hotbar row whose button shows selected.
  GridSourceKey m_drawnMainKey;
  GridSourceKey m_drawnHotbarKey;
  int32_t m_iDrawnRow = -1;
  bool m_bLastLimited = false;
  MyGUI::IntCoord m_freeArea;
  // The drag under way: the grid and cell it left, its quantity and button; the icon that follows
  // the pointer.
  InventoryMoves::Grid m_eDragGrid = InventoryMoves::Grid::None;
  int32_t m_iDragIndex = -1;
  uint32_t m_uDragQuantity = 0;
  int32_t m_iDragButton = -1;
  bool m_bDragging = false;
  MyGUI::IntPoint m_pressPoint;
  ItemData m_dragItem;
  DragItemIcon m_dragIcon{"InventoryDragItem"};
  ItemIcons m_icons;
  // The picture lookups this inventory took over at its start, given back when it goes; a lookup
  // another window took over since is left to that window.
  struct PictureLookup {
    InventoryGui* pOwner = nullptr;
    std::string operator()(const Uuid& item) const;
  };
  std::function<std::string(const Uuid&)> m_previousIconSource, m_previousPictureSource;
  bool m_bOwnsPictureSources = false;
  void takePictureSources();
  void giveBackPictureSources();
  // Catalogue entries skipped for having no shape or tool, each logged once.
  std::vector<Uuid> m_vecSkipped;
};
