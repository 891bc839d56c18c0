#pragma once
// The container window: a container in the world (a chest) in its upper grid, the player's own
// items in its lower grid (the inventory past the hotbar with the limited inventory, else the
// catalogue) and the current hotbar row in its hotbar strip, with the row buttons and an optional
// take-all button. Its owner (the chest's controller, a script) names the containers with
// setContainer("UpperGrid" / "LowerGrid", id); each frame the grids follow what the client knows
// of those containers. Dragging a stack (whole; one or half with the right or middle button in the
// limited inventory), Shift-clicking a cell and take-all become container transactions or drop-item
// requests queued for the host (ContainerMoves holds the rules); the window changes no container
// itself. Use and Cancel close it; closing forgets both containers. Main thread only.
#include "Boltvale/items/ContainerMoves.h"
#include "Boltvale/items/InteractableGuiBase.h"
#include "Boltvale/items/ShapeGridGui.h"

#include <cstdint>
#include <string>
#include <vector>

namespace MyGUI {
class Button;
class ItemBox;
class ScrollBar;
class Widget;
struct MouseButton;
} // namespace MyGUI

class ContainerGui2 : public InteractableGuiBase {
public:
  static constexpr int32_t kCellSize = 74; // at a GUI height of 720

  ContainerGui2();
  // A typed container window: its upper grid's and lower grid's cell layouts.
  ContainerGui2(std::string sUpperSlotLayout, std::string sLowerSlotLayout);
  ~ContainerGui2() override;

  void initialize() override;
  void shutdown() override;
  bool close() override;
  void update(float fDt) override;
  bool onKeyEvent(const InputEvent& event) override;
  bool hidesHudHotbar() const override { return true; }
  // Sets the container of "UpperGrid" or "LowerGrid" (the two must differ); other names change nothing.
  void setContainer(const std::string& sGrid, uint32_t uContainerId) override;
  virtual std::string getLayoutPath() const;

  int32_t getUpperContainerId() const { return m_iUpperContainerId; }
  int32_t getLowerContainerId() const { return m_iLowerContainerId; }
  // The rules' view of the window now (the local player's container and hotbar row).
  ContainerMoves::Window windowState() const;
  bool isHotbarShown() const { return ContainerMoves::showsHotbar(windowState()); }

  ShapeGridGui& getUpperGrid() { return m_upperGrid; }
  ShapeGridGui& getLowerGrid() { return m_lowerGrid; }
  ShapeGridGui& getHotbarGrid() { return m_hotbarGrid; }
  MyGUI::Widget* getBackPanel() const { return m_pBackPanel; }
  MyGUI::Widget* getTakeAllButton() const { return m_pTakeAll; }

  // The take-all button's click and the amount pop-up's answer (the players' and the tests' ways in).
  void onTakeAll(MyGUI::Widget* pSender);
  void onAmountEntered(const std::string& sText, int32_t iContainer, uint16_t uSlot, const ItemData& item);

private:
  void refreshGrids();
  std::vector<ItemData> entriesFor(ContainerMoves::Grid eGrid) const;
  // What those entries are made from: the inventory mode, the grid's container and, for a grid of
  // the player's inventory or the catalogue, the catalogue and the upper container's item list.
  GridSourceKey sourceKeyFor(ContainerMoves::Grid eGrid) const;
  std::vector<ItemData> hotbarEntries() const;
  void selectRow(int32_t iRow);
  void runPlan(const ContainerMoves::Plan& plan);
  ShapeGridGui* viewOf(ContainerMoves::Grid eGrid);
  ContainerMoves::Grid gridOf(MyGUI::Widget* pWidget, int32_t& iIndex) const;
  void onCellCreated(MyGUI::ItemBox* pBox, MyGUI::Widget* pCell);
  void onDrawHotbarCell(MyGUI::ItemBox* pBox, MyGUI::Widget* pCell, const MyGUI::IBDrawItemInfo& info);
  void onCellPressed(MyGUI::Widget* pCell, int iLeft, int iTop, MyGUI::MouseButton eButton);
  void onCellDragged(MyGUI::Widget* pCell, int iLeft, int iTop, MyGUI::MouseButton eButton);
  void onCellReleased(MyGUI::Widget* pCell, int iLeft, int iTop, MyGUI::MouseButton eButton);
  void onRowClicked(MyGUI::Widget* pSender);
  void quickMove(ContainerMoves::Grid eGrid, int32_t iIndex, int32_t iButton);
  void endDrag();

  std::string m_sUpperSlotLayout;
  MyGUI::Widget* m_pBackPanel = nullptr;
  MyGUI::ItemBox* m_pUpperBox = nullptr;
  MyGUI::ItemBox* m_pLowerBox = nullptr;
  MyGUI::ItemBox* m_pHotbarBox = nullptr;
  MyGUI::Widget* m_pIndicatorPanel = nullptr;
  MyGUI::Widget* m_pTakeAll = nullptr;
  std::vector<MyGUI::Button*> m_vecRowButtons;
  ShapeGridGui m_upperGrid;
  ShapeGridGui m_lowerGrid;
  ShapeGridGui m_hotbarGrid;
  int32_t m_iUpperContainerId = ContainerMoves::kNone;
  int32_t m_iLowerContainerId = ContainerMoves::kNone;
  // What each grid was last drawn from (drawn again only when it changes) and the row drawn.
  GridSourceKey m_drawnUpperKey, m_drawnLowerKey, m_drawnHotbarKey;
  int32_t m_iDrawnRow = -1;
  // The drag under way: the grid and cell it left, its quantity; the icon that follows the pointer.
  ContainerMoves::Grid m_eDragGrid = ContainerMoves::Grid::None;
  int32_t m_iDragIndex = -1;
  uint32_t m_uDragQuantity = 0;
  bool m_bDragging = false;
  MyGUI::IntPoint m_pressPoint;
  ItemData m_dragItem;
  DragItemIcon m_dragIcon{"ContainerDragItem"};
};
