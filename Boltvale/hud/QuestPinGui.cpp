/*
 * Places icon panels over points in the world, scaled and faded by the in-world placement.
 * initialize fixes a base size in pixels, and update derives the current size from it each frame
 * and puts the panel on the anchor. The quest pin brings its own layout and size and builds its
 * own panel, but works on the same size members and sets the flag that makes update anchor it by
 * its bottom edge.
 */
#include "Boltvale/hud/QuestPinGui.h"

#include "Boltvale/items/ShapeGridGui.h"
#include "core/Uuid.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <cmath>
#include <utility>

// Base and current size start as the design size, so they hold usable values before initialize
// converts them to pixels.
WorldIconGui::WorldIconGui(std::string sLayout, int32_t iWidth, int32_t iHeight)
    : m_sLayout(std::move(sLayout)), m_iDesignWidth(iWidth), m_iDesignHeight(iHeight), m_iBaseWidth(iWidth),
      m_iBaseHeight(iHeight), m_iIconWidth(iWidth), m_iIconHeight(iHeight) {}

void WorldIconGui::designPixels(int32_t iWidth, int32_t iHeight, float fAreaHeight, int32_t& iOutWidth,
                                int32_t& iOutHeight) {
  // The factor is 1/720, so design sizes are pixels at an area height of 720: 64 x 32 becomes 96 x
  // 48 at a height of 1080.
  const float fScale = fAreaHeight * 0.0013888889f;
  iOutWidth = int32_t(std::lround(float(iWidth) * fScale));
  iOutHeight = int32_t(std::lround(float(iHeight) * fScale));
}

void WorldIconGui::initialize() {
  if (m_pMainPanel != nullptr || g_rigworkGuiSystemManager == nullptr ||
      !g_rigworkGuiSystemManager->isCreated() || MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  designPixels(m_iDesignWidth, m_iDesignHeight, float(gui.getGuiHeight()), m_iBaseWidth, m_iBaseHeight);
  m_pMainPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty", MyGUI::IntCoord(0, 0, m_iBaseWidth, m_iBaseHeight),
      MyGUI::Align::Left | MyGUI::Align::Top, "Wallpaper", "WorldIcon");
  m_pMainPanel->setNeedKeyFocus(false);
  m_pMainPanel->setNeedMouseFocus(false);
  gui.loadLayout(m_sLayout, m_pMainPanel);
  // The layout's own icon, when it has one at its top, decides the size.
  for (size_t u = 0; u < m_pMainPanel->getChildCount(); ++u)
    if (MyGUI::Widget* pChild = m_pMainPanel->getChildAt(u); pChild->getName() == "Icon") {
      // Only direct children are searched and the first match wins; without one, the converted
      // design size stays.
      m_iBaseWidth = pChild->getWidth();
      m_iBaseHeight = pChild->getHeight();
      break;
    }
  m_iIconWidth = m_iBaseWidth;
  m_iIconHeight = m_iBaseHeight;
  m_pMainPanel->setSize(m_iBaseWidth, m_iBaseHeight);
  m_pMainPanel->setVisible(false);
}

bool WorldIconGui::open() {
  m_bActive = true;
  showPanel();
  return true;
}

bool WorldIconGui::close() {
  // One close fires the callback once: closing a closed window is no close.
  const bool bWasActive = m_bActive;
  // Cleared before the callback, so a close made from inside it does not fire again.
  m_bActive = false;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(false);
  if (GuiInterface* pInterface = getGuiInterface(); bWasActive && pInterface) pInterface->fireCloseCallback();
  return true;
}

void WorldIconGui::setHidden(bool bHidden) {
  m_bHidden = bHidden;
  showPanel();
}

void WorldIconGui::setIconImage(const std::string& sName, const Uuid& uuid) {
  const std::string sIcon = ShapeGridGui::iconKeyFor(uuid);
  // Without an icon key, or before the panel exists, the base class handles the call. Otherwise
  // the icon goes to every image box of that name, and widgets of other types are skipped.
  if (sIcon.empty() || m_pMainPanel == nullptr) {
    GuiBase::setIconImage(sName, uuid);
    return;
  }
  for (MyGUI::Widget* pWidget : findWidgetsNamed(sName))
    if (auto* pImage = pWidget->castType<MyGUI::ImageBox>(false))
      ShapeGridGui::applyIcon(pImage, uuid, sIcon);
}

void WorldIconGui::showPanel() {
  // The limit is the single-precision epsilon: an icon faded to practically nothing is hidden
  // rather than drawn at zero opacity.
  if (m_pMainPanel != nullptr)
    m_pMainPanel->setVisible(m_bActive && !m_bHidden && m_bOnScreen && m_fAlpha > 1.1920929e-7f);
}

void WorldIconGui::update(float fDt) {
  // A host that is gone leaves the icon as it was, for its script to close or re-host.
  if (!hostExists()) return;
  InWorldGuiBase::update(fDt);
  showPanel();
  if (m_pMainPanel == nullptr) return;
  // Always computed from the base size, so the scale does not build up over frames: a base of 64
  // at scale 0.5 is 32 in each of them.
  m_iIconWidth = int32_t(std::lround(float(m_iBaseWidth) * m_fScale));
  m_iIconHeight = int32_t(std::lround(float(m_iBaseHeight) * m_fScale));
  m_pMainPanel->setAlpha(m_fAlpha);
  // For an anchor at y 300 and a height of 33, the top is 267 when anchored by the bottom and 284
  // when centred.
  const int32_t iTop = m_bBottomAnchored ? m_iScreenY - m_iIconHeight : m_iScreenY - m_iIconHeight / 2;
  m_pMainPanel->setCoord(m_iScreenX - m_iIconWidth / 2, iTop, m_iIconWidth, m_iIconHeight);
}

// Only stores the values; initialize reads them, so a panel already built does not change.
void QuestPinGui::setPin(const std::string& sLayout, int32_t iWidth, int32_t iHeight) {
  m_sPinLayout = sLayout;
  m_iPinWidth = iWidth;
  m_iPinHeight = iHeight;
}

void QuestPinGui::pinPixels(int32_t iWidth, int32_t iHeight, float fAreaHeight, int32_t& iOutWidth,
                            int32_t& iOutHeight) {
  designPixels(iWidth, iHeight, fAreaHeight, iOutWidth, iOutHeight);
}

void QuestPinGui::preloadTextures() {
  if (MyGUI::RenderManager::getInstancePtr() == nullptr) return;
  MyGUI::RenderManager& render = MyGUI::RenderManager::getInstance();
  // Textures the renderer already knows are skipped, so repeated calls do not read the files
  // again.
  for (const char* szName : {"gui_quest_pin.png", "gui_quest_pin_turn.png"})
    if (render.getTexture(szName) == nullptr) render.createTexture(szName)->loadFromFile(szName);
}

void QuestPinGui::initialize() {
  if (m_pMainPanel != nullptr || g_rigworkGuiSystemManager == nullptr ||
      !g_rigworkGuiSystemManager->isCreated() || MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  // The size comes from setPin alone; unlike in WorldIconGui, an "Icon" child of the layout does
  // not change it.
  pinPixels(m_iPinWidth, m_iPinHeight, float(gui.getGuiHeight()), m_iBaseWidth, m_iBaseHeight);
  m_iIconWidth = m_iBaseWidth;
  m_iIconHeight = m_iBaseHeight;
  m_pMainPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty", MyGUI::IntCoord(0, 0, m_iIconWidth, m_iIconHeight),
      MyGUI::Align::Left | MyGUI::Align::Top, "Wallpaper", "QuestPinIcon");
  m_pMainPanel->setNeedKeyFocus(false);
  m_pMainPanel->setNeedMouseFocus(false);
  gui.loadLayout(m_sPinLayout, m_pMainPanel);
  m_pMainPanel->setSize(m_iIconWidth, m_iIconHeight);
  m_pMainPanel->setVisible(false);
  // From here on, update puts the pin's bottom edge on the anchor instead of its middle.
  m_bBottomAnchored = true;
}
