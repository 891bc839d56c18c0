/*
 * Places four arm widgets round the centre of their root and eases their spread and alpha towards
 * targets. load finds the arms and measures the centre, layout turns centre, gap and spread into
 * positions through the four static arm functions, and update steps the values by the frame time.
 * update lays out again only when the spread moves, so a gap changed alone shows at the next
 * layout.
 */
#include "visualization/HudCrossHair.h"

#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <cmath>

namespace {

// Rounds down, also below zero: a room of -3 at spread 0.5 gives -2, not -1.
int32_t floorTimes(int32_t iRoom, float fSpread) { return int32_t(std::floor(float(iRoom) * fSpread)); }

// Lands exactly on the target when the step would pass it (0.9 towards 1.0 by 0.3 gives 1.0),
// which lets the inequality tests in update settle. The step must not be negative.
float toward(float fValue, float fTarget, float fStep) {
  return fValue < fTarget ? std::min(fTarget, fValue + fStep) : std::max(fTarget, fValue - fStep);
}

} // namespace

HudCrossHair::Point HudCrossHair::leftArm(int32_t iCentreX, int32_t iCentreY, int32_t iWidth, int32_t iHeight,
                                          int32_t iGap, float fSpread) {
  // The arm's x at spread 0, and so its way to the root's edge. Centre 100, width 10 and gap 5
  // give 85; spread 0.5 puts the arm at 85 - 42 = 43, spread 1 at 0.
  const int32_t iRoom = iCentreX - iWidth - iGap;
  return {iRoom - floorTimes(iRoom, fSpread), iCentreY - iHeight / 2};
}

HudCrossHair::Point HudCrossHair::rightArm(int32_t iCentreX, int32_t iCentreY, int32_t iWidth,
                                           int32_t iHeight, int32_t iGap, float fSpread) {
  const int32_t iRoom = iCentreX - iWidth - iGap;
  // Mirrors the left arm: with the same numbers x is 105 at spread 0 and 190 at spread 1, where
  // the arm ends at 200, the edge of a root 200 wide.
  return {iCentreX + iGap + floorTimes(iRoom, fSpread), iCentreY - iHeight / 2};
}

HudCrossHair::Point HudCrossHair::topArm(int32_t iCentreX, int32_t iCentreY, int32_t iWidth, int32_t iHeight,
                                         int32_t iGap, float fSpread) {
  const int32_t iRoom = iCentreY - iHeight - iGap;
  return {iCentreX - iWidth / 2, iRoom - floorTimes(iRoom, fSpread)};
}

HudCrossHair::Point HudCrossHair::bottomArm(int32_t iCentreX, int32_t iCentreY, int32_t iWidth,
                                            int32_t iHeight, int32_t iGap, float fSpread) {
  const int32_t iRoom = iCentreY - iHeight - iGap;
  return {iCentreX - iWidth / 2, iCentreY + iGap + floorTimes(iRoom, fSpread)};
}

void HudCrossHair::load(MyGUI::Widget* pRoot) {
  // Comes before the early return, so a failed load keeps no pointers to earlier widgets.
  release();
  if (pRoot == nullptr || g_rigworkGuiSystemManager == nullptr) return;
  g_rigworkGuiSystemManager->loadLayout("$GAME_DATA/Gui/Layouts/Hud/Hud_CrossHair.layout", pRoot);
  m_pRoot = pRoot;
  m_iCentreX = pRoot->getWidth() / 2;
  m_iCentreY = pRoot->getHeight() / 2;
  m_pLeft = GuiHelpersCommon::findWidget(pRoot, "Left");
  m_pRight = GuiHelpersCommon::findWidget(pRoot, "Right");
  m_pTop = GuiHelpersCommon::findWidget(pRoot, "Top");
  m_pBottom = GuiHelpersCommon::findWidget(pRoot, "Bottom");
  // update passes the alpha on only when it changes, so new widgets need the current one here.
  for (MyGUI::Widget* p : {m_pLeft, m_pRight, m_pTop, m_pBottom})
    if (p != nullptr) p->setAlpha(m_fAlpha);
  layout();
}

void HudCrossHair::release() { m_pRoot = m_pLeft = m_pRight = m_pTop = m_pBottom = nullptr; }

void HudCrossHair::layout() {
  auto place = [this](MyGUI::Widget* p, Point (*pfnArm)(int32_t, int32_t, int32_t, int32_t, int32_t, float)) {
    if (p == nullptr) return;
    const Point at = pfnArm(m_iCentreX, m_iCentreY, p->getWidth(), p->getHeight(), m_iGap, m_fSpread);
    p->setPosition(at.iX, at.iY);
  };
  place(m_pLeft, &HudCrossHair::leftArm);
  place(m_pRight, &HudCrossHair::rightArm);
  place(m_pTop, &HudCrossHair::topArm);
  place(m_pBottom, &HudCrossHair::bottomArm);
}

void HudCrossHair::setColour(float fR, float fG, float fB, float fA) {
  m_arrColour[0] = fR;
  m_arrColour[1] = fG;
  m_arrColour[2] = fB;
  m_arrColour[3] = fA;
}

void HudCrossHair::update(float fDt) {
  if (m_fSpread != m_fTargetSpread) {
    m_fSpread = toward(m_fSpread, m_fTargetSpread, m_fSpreadSpeed * fDt);
    layout();
  }
  // Noted before the step: the last step makes both values equal, and that final alpha must still
  // reach the widgets.
  const bool bAlphaChanged = m_fAlpha != m_fTargetAlpha;
  if (bAlphaChanged) m_fAlpha = toward(m_fAlpha, m_fTargetAlpha, m_fAlphaSpeed * fDt);
  const MyGUI::Colour colour(m_arrColour[0], m_arrColour[1], m_arrColour[2], m_arrColour[3]);
  for (MyGUI::Widget* p : {m_pLeft, m_pRight, m_pTop, m_pBottom}) {
    if (p == nullptr) continue;
    if (bAlphaChanged) p->setAlpha(m_fAlpha);
    p->setColour(colour);
  }
}
