#pragma once
// The settings windows of the interactable parts, one instance each made by the in-game GUI
// manager and driven by the part's controller through the GuiInterface the manager hands it: the
// controller sets ranges, positions and states by widget name and registers callbacks by name; a
// window reports every change through those callbacks and never talks to the host. Main thread
// only.
//
// - InteractableEngineGui: engines, thrusters and suspensions: one stepped vertical slider
//   ("Setting") beside a title ("Name"), a sub-title, an instruction ("Interaction") and the part's
//   icon, on one of four panels (with or without the upgrade and fuel sections). The fuel section
//   (its owner names the fuel container with setContainer) shows the container's first slot, a gas
//   or battery picture and a copy of the hotbar over the HUD's: fuel is dragged or Shift-clicked
//   between them as container transactions for the host (EngineFuelMoves holds the rules), and
//   both grids redraw when the containers' revisions change.
// - InteractableLightGui: a ten-step luminance slider ("Slider") and its value picture ("Value").
// - InteractableLogicGui: six mode buttons ("And" ... "Xnor"), the mode's description and the three
//   lamps of its truth table.
// - InteractableTimerGui: the delay as whole seconds ("Seconds") and extra ticks ("Ticks"), shown
//   as seconds, milliseconds and the tick count.
// - InteractablePistonGui: a length ("RangeSlider") and a speed slider ("SpeedSlider") on a panel
//   with or without the upgrade section.
#include "Boltvale/items/InteractableGuiBase.h"
#include "Boltvale/items/ShapeGridGui.h"
#include "gui/RadioButtonSet.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace MyGUI {
class Button;
class EditBox;
class ImageBox;
class ItemBox;
class TextBox;
struct MouseButton;
} // namespace MyGUI

class InteractableEngineGui : public InteractableGuiBase {
public:
  struct EngineGuiLayout {
    MyGUI::Widget* pPanel = nullptr;
    MyGUI::Button* pUpgrade = nullptr;
    MyGUI::TextBox* pUpgradeCost = nullptr;
    MyGUI::EditBox* pUpgradeInfo = nullptr;
    MyGUI::ItemBox* pFuelSlot = nullptr;
    // The fuel slot's one-cell view (with the slot).
    std::shared_ptr<ShapeGridGui> pFuelGrid;
    MyGUI::ImageBox* pFuelPicture = nullptr;
    std::shared_ptr<VerticalSlider> pSlider;
  };
  static constexpr const char* kPanelNames[4] = {"MainPanelNoUpgrade", "MainPanelUpgrade",
                                                 "MainPanelFuelNoUpgrade", "MainPanelFuelUpgrade"};
  // The item a fuel container of gas lists; one that lists only others takes batteries.
  static constexpr const char* kGasItem = "d4d68946-aa03-4b8f-b1af-96b81ad4e305";

  InteractableEngineGui();
  ~InteractableEngineGui() override;
  void initialize() override;
  void shutdown() override;
  bool open() override;
  bool close() override;
  // With the fuel section: the hotbar copy follows the player's container and the fuel slot the
  // fuel container, each when its revision changes.
  void update(float fDt) override;
  // The HUD hotbar gives way to the window's own copy while that shows.
  bool hidesHudHotbar() const override;
  // The fuel container (the name is not read): the fuel section shows it; a container the client
  // does not know changes nothing.
  void setContainer(const std::string& sName, uint32_t uContainerId) override;
  // Arrow keys and the movement keys step the slider; the rest as every part window.
  bool onKeyEvent(const InputEvent& event) override;
  void setVisible(const std::string& sName, bool bVisible) override;
  void setText(const std::string& sName, const std::string& sText) override;
  void setSliderRange(const std::string& sName, int32_t iRange) override;
  void setSliderPosition(const std::string& sName, int32_t iPosition) override;
  void setSliderRangeLimit(const std::string& sName, int32_t iLimit) override;
  // "Upgrade": {"cost", "available"}: the button is enabled while available >= cost.
  void setData(const std::string& sName, const Json::Value& data) override;

  uint32_t getCurrentLayout() const { return m_uCurrentLayout; }
  // The current panel's slider value (0 without one).
  uint32_t getSettingValue() const;
  const std::vector<EngineGuiLayout>& getLayouts() const { return m_vecLayouts; }
  bool hasFuelSection() const { return m_bFuel; }
  bool isGas() const { return m_bGas; }
  int32_t getFuelContainerId() const { return m_iFuelContainerId; }
  ShapeGridGui& getHotbarGrid() { return m_hotbarGrid; }
  MyGUI::Widget* getHotbarRoot() const { return m_pHotbarRoot; }
  // The current panel's fuel slot view; null for a panel without one.
  ShapeGridGui* getFuelGrid() const;

private:
  void selectLayout();
  void onSliderMoved(uint64_t uValue);
  void buildHotbar();
  void refreshHotbar();
  void refreshFuelSlot();
  void showFuelPictures();
  // The container a grid's box stands for (-1 for none) and the box under a widget with the cell index.
  int32_t containerOfBox(MyGUI::ItemBox* pBox) const;
  MyGUI::ItemBox* boxOf(MyGUI::Widget* pWidget, int32_t& iIndex) const;
  const ItemData* entryOf(MyGUI::ItemBox* pBox, int32_t iIndex) const;
  void onCellCreated(MyGUI::ItemBox* pBox, MyGUI::Widget* pCell);
  void onDrawHotbarCell(MyGUI::ItemBox* pBox, MyGUI::Widget* pCell, const MyGUI::IBDrawItemInfo& info);
  void onDrawFuelCell(MyGUI::ItemBox* pBox, MyGUI::Widget* pCell, const MyGUI::IBDrawItemInfo& info);
  void onCellPressed(MyGUI::Widget* pCell, int iLeft, int iTop, MyGUI::MouseButton eButton);
  void onCellDragged(MyGUI::Widget* pCell, int iLeft, int iTop, MyGUI::MouseButton eButton);
  void onCellReleased(MyGUI::Widget* pCell, int iLeft, int iTop, MyGUI::MouseButton eButton);
  void quickMove(MyGUI::ItemBox* pBox, int32_t iIndex, int32_t iButton);
  void endDrag();

  std::vector<EngineGuiLayout> m_vecLayouts;
  uint32_t m_uCurrentLayout = 0;
  bool m_bUpgrade = false;
  bool m_bFuel = false;
  bool m_bFuelPicture = false;
  bool m_bGas = true;
  int32_t m_iFuelContainerId = -1;
  int64_t m_iFuelRevision = -1;
  int64_t m_iPlayerRevision = -1;
  MyGUI::Widget* m_pHotbarRoot = nullptr;
  MyGUI::ItemBox* m_pHotbarBox = nullptr;
  ShapeGridGui m_hotbarGrid;
  // The drag under way: the box and cell it left, its item and quantity, the icon at the pointer.
  MyGUI::ItemBox* m_pDragBox = nullptr;
  int32_t m_iDragIndex = -1;
  ItemData m_dragItem;
  uint32_t m_uDragQuantity = 0;
  bool m_bDragging = false;
  MyGUI::IntPoint m_pressPoint;
  DragItemIcon m_dragIcon{"EngineDragItem"};
};

class InteractableLightGui : public InteractableGuiBase {
public:
  void initialize() override;
  void shutdown() override;
  // Left and right (or the strafe keys) step the slider.
  bool onKeyEvent(const InputEvent& event) override;
  void setSliderRange(const std::string& sName, int32_t iRange) override;
  // Positions count from 1 (step = position - 1).
  void setSliderPosition(const std::string& sName, int32_t iPosition) override;
  void setSliderRangeLimit(const std::string& sName, int32_t iLimit) override;
  uint32_t getStep() const;
  const std::string& getValueItem() const { return m_sValueItem; }

private:
  void onStep(uint64_t uStep);

  MyGUI::ImageBox* m_pValue = nullptr;
  std::shared_ptr<HorizontalSlider> m_pSlider;
  std::string m_sValueItem;
};

class InteractableLogicGui : public InteractableGuiBase {
public:
  static constexpr const char* kModes[6] = {"And", "Or", "Xor", "Nand", "Nor", "Xnor"};

  void initialize() override;
  void shutdown() override;
  // With true: the named button is selected and those before it deselected; the set then settles
  // (no mode button of the name: "And", as a click would).
  void setButtonState(const std::string& sName, bool bSelected) override;
  // The selected mode's name (empty before initialize).
  std::string getSelectedMode() const;
  // The lamp words ("on"/"off") of 00, 01 and 11 as shown.
  const std::array<std::string, 3>& getLamps() const { return m_arrLamps; }
  MyGUI::Button* getModeButton(size_t u) const { return u < m_vecButtons.size() ? m_vecButtons[u] : nullptr; }

private:
  void onModeChanged(MyGUI::Button* pSelected);
  void tintIcon(MyGUI::Widget* pButton, bool bFocus);

  std::vector<MyGUI::Button*> m_vecButtons;
  std::shared_ptr<RadioButtonSet> m_pModes;
  std::array<std::string, 3> m_arrLamps;
};

class InteractableTimerGui : public InteractableGuiBase {
public:
  void initialize() override;
  void shutdown() override;
  bool closesWhenDowned() const override { return false; }
  void setSliderRange(const std::string& sName, int32_t iRange) override;
  void setSliderPosition(const std::string& sName, int32_t iPosition) override;
  void setSliderRangeLimit(const std::string& sName, int32_t iLimit) override;
  // The three texts from the seconds and ticks values: "SecondsText" (two digits), "MillisecondsText"
  // (three) and the total tick count in "TicksText".
  static void timeTexts(uint32_t uSeconds, uint32_t uTicks, std::string& sSeconds, std::string& sMilliseconds,
                        uint32_t& uTotal);
  VerticalSlider* getSlider(const std::string& sName) const;

private:
  void writeTexts();
  void setUpSlider(std::shared_ptr<VerticalSlider>& pSlider, const std::string& sHost);

  std::shared_ptr<VerticalSlider> m_pTicksSlider;
  std::shared_ptr<VerticalSlider> m_pSecondsSlider;
  MyGUI::TextBox* m_pSecondsText = nullptr;
  MyGUI::TextBox* m_pMillisecondsText = nullptr;
  MyGUI::TextBox* m_pTicksText = nullptr;
};

class InteractablePistonGui : public InteractableGuiBase {
public:
  void initialize() override;
  void shutdown() override;
  bool close() override;
  // "Upgrade" shows the upgrade panel (true) or the plain one; "RangeSlider"/"SpeedSlider" show or
  // hide both sliders of that kind.
  void setVisible(const std::string& sName, bool bVisible) override;
  // Both sliders of a kind get every command, so both panels show the same state; positions are
  // 0-based.
  void setSliderRange(const std::string& sName, int32_t iRange) override;
  void setSliderPosition(const std::string& sName, int32_t iPosition) override;
  void setSliderRangeLimit(const std::string& sName, int32_t iLimit) override;
  void setData(const std::string& sName, const Json::Value& data) override;
  HorizontalSlider* getSlider(const std::string& sName, bool bUpgradePanel) const;
  bool isUpgradeable() const { return m_bUpgradeable; }

private:
  std::vector<HorizontalSlider*> slidersNamed(const std::string& sName) const;

  MyGUI::Widget* m_pUpgradePanel = nullptr;
  MyGUI::Widget* m_pPlainPanel = nullptr;
  // Length and speed of the upgrade panel, then of the plain panel.
  std::array<std::shared_ptr<HorizontalSlider>, 4> m_arrSliders;
  MyGUI::Button* m_pUpgrade = nullptr;
  MyGUI::TextBox* m_pUpgradeCost = nullptr;
  MyGUI::EditBox* m_pUpgradeInfo = nullptr;
  bool m_bUpgradeable = false;
};
