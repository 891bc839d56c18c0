/*
 * Keeps a small MyGUI text label over an object in the world. The setters store text, font and
 * colour first and touch the widget only when it exists, so values given early are applied once
 * initialize builds the panel. A frame's update checks the host, builds the panel if it is
 * missing, runs the base class step, then sets visibility, size, opacity and position in that
 * order. Visibility is recomputed from the active, hidden and on-screen flags in showPanel.
 */
#include "Boltvale/hud/NameTagGui.h"

#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

namespace {

MyGUI::Colour toMyGui(const Color& c) { return MyGUI::Colour(c.r, c.g, c.b, c.a); }

} // namespace

NameTagGui::~NameTagGui() = default;

void NameTagGui::initialize() {
  // An early return leaves the panel null, so the next update tries again.
  if (m_pMainPanel != nullptr || g_rigworkGuiSystemManager == nullptr ||
      !g_rigworkGuiSystemManager->isCreated() || MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  const GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  m_pMainPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty",
      MyGUI::IntCoord(gui.getGuiOffsetX(), gui.getGuiOffsetY(), gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Default, "Wallpaper", "NameTag");
  m_pMainPanel->setNeedKeyFocus(false);
  m_pMainPanel->setNeedMouseFocus(false);
  m_pTextBox = m_pMainPanel->createWidget<MyGUI::EditBox>("EditBoxEmpty", MyGUI::IntCoord(0, 0, 100, 20),
                                                          MyGUI::Align::Default, kTextWidget);
  m_pTextBox->setNeedKeyFocus(false);
  m_pTextBox->setNeedMouseFocus(false);
  // A font MyGUI does not know is not applied: the box keeps the font it has, while m_sFont keeps
  // the requested name.
  if (MyGUI::FontManager::getInstance().getByName(m_sFont) != nullptr) m_pTextBox->setFontName(m_sFont);
  m_pTextBox->setTextColour(toMyGui(m_textColour));
  m_pTextBox->setEditMultiLine(true);
  m_pTextBox->setEditStatic(true);
  m_pTextBox->setTextShadow(true);
  m_pTextBox->setOnlyText(m_sText);
  // Must follow the font and the text, since the measured size depends on both.
  fitToText();
  m_pMainPanel->setVisible(false);
}

void NameTagGui::shutdown() {
  GuiBase::shutdown();
  // The box is a child of the main panel and goes with it; a null pointer turns fitToText and the
  // widget part of the setters into no-ops.
  m_pTextBox = nullptr;
}

void NameTagGui::fitToText() {
  if (m_pTextBox == nullptr) return;
  const MyGUI::IntSize text = m_pTextBox->getTextSize();
  m_pTextBox->setSize(text);
  m_pMainPanel->setSize(text);
}

void NameTagGui::showPanel() {
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(m_bActive && !m_bHidden && m_bOnScreen);
}

bool NameTagGui::open() {
  m_bActive = true;
  showPanel();
  return true;
}

bool NameTagGui::close() {
  // One close fires the callback once: closing a closed window is no close.
  const bool bWasActive = m_bActive;
  // Cleared before the callback runs, so a callback that calls close again does not fire a second
  // time.
  m_bActive = false;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(false);
  if (GuiInterface* pInterface = getGuiInterface(); bWasActive && pInterface) pInterface->fireCloseCallback();
  return true;
}

void NameTagGui::setHidden(bool bHidden) {
  m_bHidden = bHidden;
  showPanel();
}

void NameTagGui::update(float fDt) {
  // Checked before anything is built. The close repeats each frame without a host, but only the
  // first one finds the tag active and fires the callback.
  if (!hostExists()) {
    close();
    return;
  }
  // Built on its first update (and again after the interface was rebuilt without it).
  if (m_pMainPanel == nullptr) initialize();
  InWorldGuiBase::update(fDt);
  showPanel();
  if (m_pMainPanel == nullptr) return;
  // A changed text, font or colour takes effect in the same frame.
  fitToText();
  m_pMainPanel->setAlpha(m_fAlpha);
  // The bottom centre on the anchor.
  const MyGUI::IntSize size = m_pMainPanel->getSize();
  // With the anchor at (400, 300) and a 101 x 20 panel, the corner lands at (350, 280); the halved
  // width is cut to a whole pixel.
  m_pMainPanel->setPosition(m_iScreenX - size.width / 2, m_iScreenY - size.height);
}

void NameTagGui::setText(const std::string& sName, const std::string& sText) {
  if (sName != kTextWidget || sText == m_sText) return;
  m_sText = sText;
  if (m_pTextBox != nullptr) {
    // Shown as it is: a name is never markup.
    m_pTextBox->setOnlyText(m_sText);
    fitToText();
  }
}

void NameTagGui::setTextColor(const std::string& sName, const Color& colour) {
  if (sName != kTextWidget) return;
  m_textColour = colour;
  if (m_pTextBox != nullptr) m_pTextBox->setTextColour(toMyGui(colour));
}

void NameTagGui::setFont(const std::string& sName, const std::string& sFont) {
  if (sName != kTextWidget) return;
  m_sFont = sFont;
  if (m_pTextBox != nullptr && MyGUI::FontManager::getInstance().getByName(sFont) != nullptr)
    m_pTextBox->setFontName(sFont);
}
