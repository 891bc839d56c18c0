#pragma once
// The sequence controller's settings window: one row per joint channel of the controller, each row
// a strip of step cells (a bearing step shows its angle, a piston step its length on a small
// slider); a time-per-step slider ("SpeedSlider"), a "Loop" toggle, the part's icon and, for the
// survival controller, an upgrade panel. The controller fills it through its GuiInterface with one
// channel record per row ({"type": "bearing"|"piston", "sequence": [...], "rangeLimit", "level"},
// other keys kept) and hears back through the callbacks: the player drags a step sideways (one
// drag step per 25 pixels at a 1080-line GUI; 15 degrees, or 1 with Shift; a piston step moves the
// later steps with it unless Shift is held) and the whole channel record goes to the owner when
// the button is let go. The window never talks to the host. Main thread only.
#include "Boltvale/items/InteractableGuiBase.h"

#include <MyGUI_MouseButton.h>
#include <MyGUI_Types.h>
#include <json/value.h>

#include <map>
#include <memory>
#include <string>

namespace MyGUI {
class Button;
class EditBox;
class ItemBox;
class ScrollBar;
class TextBox;
class Widget;
struct IBDrawItemInfo;
} // namespace MyGUI

class CompoundButton;

class InteractableSequenceGui : public InteractableGuiBase {
public:
  void initialize() override;
  void shutdown() override;
  // Refuses as every part window does; samples whether Shift is held.
  bool open() override;
  bool close() override;
  // Shift switches fine adjustment (and re-bases a running drag); other keys as every part window.
  bool onKeyEvent(const InputEvent& event) override;
  bool onKeyReleased(const InputEvent& event) override;
  void setVisible(const std::string& sName, bool bVisible) override;
  // Whatever the name: the Loop button's state.
  void setButtonState(const std::string& sName, bool bSelected) override;
  void setIconImage(const std::string& sName, const Uuid& uuid) override;
  void setSliderRange(const std::string& sName, int32_t iRange) override;
  void setSliderPosition(const std::string& sName, int32_t iPosition) override;
  void setSliderRangeLimit(const std::string& sName, int32_t iLimit) override;
  void setGridItem(const std::string& sGrid, int32_t iIndex, const Json::Value& item) override;
  void setGridSize(const std::string& sGrid, int32_t iCount) override;
  // "Upgrade" {"cost", "available"} and "UpgradeInfo" {name: improvement}.
  void setData(const std::string& sName, const Json::Value& data) override;

  // What the window shows, for its owner's checks and tests.
  size_t getChannelCount() const;
  Json::Value getChannel(size_t uIndex) const;
  // The row widget of a channel and the step cell widget of one of its steps (null past the list).
  MyGUI::Widget* getRow(size_t uIndex) const;
  MyGUI::Widget* getStepCell(size_t uChannel, size_t uStep) const;
  HorizontalSlider* getSpeedSlider() const { return m_pSpeedSlider.get(); }
  MyGUI::Widget* getLoopButton() const { return m_pLoopWidget; }
  MyGUI::ScrollBar* getScrollBar() const { return m_pSequenceScroll; }
  int32_t getDragStepPixels() const { return m_iDragStepPixels; }
  bool isDragging() const { return m_bDragging; }
  bool isFineAdjust() const { return m_bFineAdjust; }
  // The drag of a step cell by the mouse (screen pixels), as the cell's own mouse events run it.
  void pressStep(MyGUI::Widget* pCellPanel, int32_t iX, int32_t iY);
  void dragStep(int32_t iX);
  void releaseStep();
  // The caption of a row's index: 01 ... 09, 10, 11 ...
  static std::string indexText(size_t uIndex);
  // The rotation picture frame of a bearing angle: |angle| / 3.6, rounded up.
  static int32_t rotationFrame(int32_t iAngle);

private:
  void onRequestRowCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void onRequestCreateRow(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void onRequestDrawRow(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void onRequestStepCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void onRequestCreateStep(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void onRequestDrawStep(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void onListWheel(MyGUI::Widget* pSender, int iDelta);
  void onScroll(MyGUI::ScrollBar* pSender, size_t uPosition);
  void onStepPressed(MyGUI::Widget* pSender, int iLeft, int iTop, MyGUI::MouseButton button);
  void onStepDragged(MyGUI::Widget* pSender, int iLeft, int iTop, MyGUI::MouseButton button);
  void onStepReleased(MyGUI::Widget* pSender, int iLeft, int iTop, MyGUI::MouseButton button);
  void onStepFocus(MyGUI::Widget* pSender, MyGUI::Widget* pOther);
  void onStepFocusLost(MyGUI::Widget* pSender, MyGUI::Widget* pOther);
  void onLoopClicked(MyGUI::Widget* pSender);
  void fillStepGrid(MyGUI::ItemBox* pSteps, size_t uChannel, const Json::Value& record);
  void setFineAdjust(bool bFine);
  void clearStepSliders();
  int32_t guiHeight() const;

  MyGUI::ItemBox* m_pSequenceGrid = nullptr;
  MyGUI::ScrollBar* m_pSequenceScroll = nullptr;
  MyGUI::Widget* m_pUpgradePanel = nullptr;
  MyGUI::Button* m_pUpgradeButton = nullptr;
  MyGUI::TextBox* m_pUpgradeCost = nullptr;
  MyGUI::EditBox* m_pUpgradeInfo = nullptr;
  std::shared_ptr<HorizontalSlider> m_pSpeedSlider;
  std::shared_ptr<CompoundButton> m_pLoopButton;
  MyGUI::Widget* m_pLoopWidget = nullptr;
  int32_t m_iDragStepPixels = 25;
  bool m_bDragging = false;
  bool m_bFineAdjust = false;
  int32_t m_iAppliedSteps = 0;
  int32_t m_iPressX = 0;
  int32_t m_iPressY = 0;
  Json::Value m_dragStep;
  std::map<MyGUI::Widget*, std::shared_ptr<HorizontalSlider>> m_mapStepSliders;
  bool m_bUpgradeShown = false;
};
