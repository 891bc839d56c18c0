/*
 * Shows tooltips from two prebuilt slots, one plain and one rounded, each an initially hidden root
 * widget with its layout loaded inside. createWidgets must succeed before show has an effect, and
 * it records the layout's sizes, from which show works out the size for each text. The latest
 * instance is reachable through a global pointer that does not own it.
 */
#include "gui/ToolTipGui.h"

#include "core/Assert.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <cmath>

ToolTipGui* g_rigworkToolTipGui = nullptr;

ToolTipGui::ToolTipGui() : m_vecSlots(2) {
  if (g_rigworkToolTipGui != nullptr) RW_ASSERT_TEXT("g_rigworkToolTipGui == nullptr");
  g_rigworkToolTipGui = this;
}

ToolTipGui::~ToolTipGui() {
  // Clears the pointer only if it still names this object, so a later instance stays registered.
  if (g_rigworkToolTipGui == this) g_rigworkToolTipGui = nullptr;
}

// Can be called again, for example after the GUI height changes: old widgets are destroyed and
// sizes and offsets are worked out anew.
void ToolTipGui::createWidgets() {
  if (g_rigworkGuiSystemManager == nullptr || !g_rigworkGuiSystemManager->isCreated()) return;
  destroyWidgets();
  const char* const arrLayouts[] = {"$GAME_DATA/Gui/Layouts/Common/ToolTip.layout",
                                    "$GAME_DATA/Gui/Layouts/Common/RoundedToolTip.layout"};
  for (size_t u = 0; u < m_vecSlots.size(); ++u) {
    Slot& slot = m_vecSlots[u];
    slot.pRoot = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
        "PanelEmpty", MyGUI::IntCoord(0, 0, 0, 0), MyGUI::Align::Default, "Info", "ToolTip");
    // Keeps the root from taking the mouse from the widget beneath it.
    slot.pRoot->setNeedMouseFocus(false);
    g_rigworkGuiSystemManager->loadLayout(arrLayouts[u], slot.pRoot);
    if (MyGUI::Widget* pBackground = GuiHelpersCommon::findWidget(slot.pRoot, "Background")) {
      // The background's layout width later serves as the margin added to the text width.
      slot.iBackgroundWidth = pBackground->getWidth();
      slot.iBackgroundHeight = pBackground->getHeight();
      slot.pRoot->setSize(slot.iBackgroundWidth, slot.iBackgroundHeight);
    }
    slot.pText = GuiHelpersCommon::findWidget<MyGUI::TextBox>(slot.pRoot, "Text");
    slot.iTextHeight = slot.pText != nullptr ? slot.pText->getHeight() : 0;
    slot.pRoot->setVisible(false);
  }
  const float fGuiHeight = float(g_rigworkGuiSystemManager->getGuiHeight());
  // Offsets from the pointer scale with the GUI height: 1080 gives 15 across and 24 down.
  m_iMouseOffsetX = int32_t(std::lround(fGuiHeight / 72.0f));
  m_iMouseOffsetY = int32_t(std::lround(fGuiHeight / 45.0f));
}

void ToolTipGui::destroyWidgets() {
  for (Slot& slot : m_vecSlots) {
    // MyGUI may already be shut down here. The slot is reset either way, so no old pointer is
    // kept.
    if (slot.pRoot != nullptr && MyGUI::WidgetManager::getInstancePtr() != nullptr)
      MyGUI::WidgetManager::getInstance().destroyWidget(slot.pRoot);
    slot = Slot{};
  }
}

// A kind other than show or hide only moves the slot, using its last size. Hiding affects all
// slots, though uSlot must still name a created one.
void ToolTipGui::show(int iKind, const std::string& sText, int32_t iX, int32_t iY, size_t uSlot,
                      int iPlacement) {
  if (uSlot >= m_vecSlots.size()) return;
  Slot& slot = m_vecSlots[uSlot];
  if (slot.pRoot == nullptr) return;
  if (iKind == Kind_Show) {
    // The caption must be set before getTextSize, which measures it. Replacing also expands
    // language tags in the text.
    if (slot.pText != nullptr) slot.pText->setCaptionWithReplacing(sText);
    const int32_t iWidth =
        (slot.pText != nullptr ? slot.pText->getTextSize().width : 0) + slot.iBackgroundWidth;
    const int32_t iHeight = slot.iBackgroundHeight;
    slot.pRoot->setSize(iWidth, iHeight);
    if (MyGUI::Widget* pBackground = slot.pRoot->findWidget("Background"))
      pBackground->setSize(iWidth, iHeight);
    if (slot.pText != nullptr) slot.pText->setSize(iWidth, slot.iTextHeight);
    if (uSlot == 1) {
      if (MyGUI::Widget* pLeft = slot.pRoot->findWidget("Left")) pLeft->setCoord(0, 0, iWidth / 2, iHeight);
      // The right half takes the odd pixel: a width of 101 splits into 50 and 51, leaving no gap.
      if (MyGUI::Widget* pRight = slot.pRoot->findWidget("Right"))
        pRight->setCoord(iWidth / 2, 0, (iWidth + 1) / 2, iHeight);
    }
    slot.pRoot->setVisible(true);
  } else if (iKind == Kind_Hide) {
    for (Slot& each : m_vecSlots)
      if (each.pRoot != nullptr) each.pRoot->setVisible(false);
  }
  // Read after any resizing above, so the centring uses the new text's width.
  const int32_t iWidth = slot.pRoot->getWidth(), iHeight = slot.pRoot->getHeight();
  const int32_t iGap = g_rigworkGuiSystemManager != nullptr
                           ? int32_t(std::lround(float(g_rigworkGuiSystemManager->getGuiHeight()) / 180.0f))
                           : 6;
  switch (iPlacement) {
  case Placement_Mouse:
    slot.pRoot->setPosition(iX + m_iMouseOffsetX, iY + m_iMouseOffsetY);
    break;
  case Placement_Above:
    // The lower edge ends iGap below iY: with iY 500, height 40 and gap 6, the tooltip spans 466
    // to 506.
    slot.pRoot->setPosition(iX - iWidth / 2, iY + iGap - iHeight);
    break;
  case Placement_Below:
    // The distance below iY is the tooltip's own height, so at height 40 and iY 500 it starts at
    // 540.
    slot.pRoot->setPosition(iX - iWidth / 2, iY + iHeight);
    break;
  default:
    break;
  }
}
