/*
 * Keeps the state of the loading screen in plain members and mirrors it into widgets. show, hide
 * and initialize all end in updateWidgets, which builds the widgets if the GUI exists and they
 * don't, then applies the whole state; calls made without a GUI therefore still count once it is
 * there. The fade is separate: hide sets the overlays' alpha and advanceFade lowers it with time.
 */
#include "Boltvale/LoadingScreen.h"

#include "core/Log.h"
#include "core/Timer.h"
#include "core/Util.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <json/json.h>
#include <vector>

// A full-window panel with the title, the hint and the progress bar.
struct LoadingScreen::Widgets {
  // Holds just the panel. The other widgets are its children and go when it is destroyed, so the
  // pointers below must not be used after that.
  std::vector<MyGUI::Widget*> vecRoots;
  MyGUI::Widget* pPanel = nullptr;
  MyGUI::TextBox* pHint = nullptr;
  MyGUI::Widget* pBar = nullptr;
  // Width of the full bar in pixels, taken from the view size when the widgets are built.
  int iBarWidth = 0;
};

LoadingScreen::LoadingScreen() = default;

LoadingScreen::~LoadingScreen() { destroyWidgets(); }

void LoadingScreen::initialize() { updateWidgets(); }

void LoadingScreen::destroyWidgets() {
  if (m_pWidgets != nullptr && g_rigworkGuiSystemManager != nullptr)
    g_rigworkGuiSystemManager->destroyWidgets(m_pWidgets->vecRoots);
  delete m_pWidgets;
  // A null pointer is what makes updateWidgets build a new set after a GUI rebuild.
  m_pWidgets = nullptr;
}

void LoadingScreen::show(uint8_t uKind, bool bShowHint) {
  m_uKind = uKind;
  // The keep and start kinds leave the picture alone, which also holds m_uPictureKind within 0 to
  // 2, the range of the colour table in updateWidgets.
  if (uKind <= Kind_Challenge) m_uPictureKind = uKind;
  m_bHintShown = bShowHint;
  if (bShowHint)
    pickHint();
  else
    m_sHintText.clear();
  // A second show while the screen is up keeps the first time, so the duration logged by hide
  // covers the whole stretch.
  if (!m_bShown) m_iShownSince = monotonicNanoseconds();
  m_bShown = true;
  m_bHandOff = false;
  updateWidgets();
}

void LoadingScreen::hide(bool bFade) {
  if (m_bShown)
    RW_LOG(UTILS::LogFlag::Default, "Loading screen was shown for ",
           double(monotonicNanoseconds() - m_iShownSince) * 1e-6, "ms");
  m_bShown = false;
  // Both overlays get the alpha, but one that is not active stays invisible and is not faded.
  for (FadeOverlay& overlay : m_arrOverlays)
    overlay.m_fAlpha = bFade ? 1.0f : 0.0f;
  updateWidgets();
}

void LoadingScreen::setProgress(float fProgress) {
  // Stored as a whole number of thousandths: 0.5 becomes 500, and values outside 0 to 1 end at 0
  // or 1000.
  m_iProgressPosition = int32_t(std::lround(double(kProgressRange) * std::clamp(fProgress, 0.0f, 1.0f)));
  // A full width of 640 at position 500 gives 640 * 500 / 1000 = 320 pixels; at position 0 one
  // pixel remains.
  if (m_pWidgets != nullptr && m_pWidgets->pBar != nullptr)
    m_pWidgets->pBar->setSize(std::max(1, m_pWidgets->iBarWidth * m_iProgressPosition / kProgressRange), 8);
}

void LoadingScreen::advanceFade(float fDt) {
  // A step of 0.25 s takes the alpha from 1 to 0.75; it stops at 0.
  for (FadeOverlay& overlay : m_arrOverlays)
    if (overlay.m_bActive) overlay.m_fAlpha = std::max(0.0f, overlay.m_fAlpha - fDt / kFadeSeconds);
}

void LoadingScreen::pickHint() {
  Json::Value root;
  // Cleared first, so a missing file, an empty list or an entry that is not a string leaves no
  // hint instead of the previous one.
  m_sHintText.clear();
  if (!loadJsonFile("$GAME_DATA/Gui/Language/English/LoadingScreenTexts.json", root)) return;
  const Json::Value& texts = root["texts"];
  if (texts.isArray() && !texts.empty()) {
    // The check for an empty list above keeps this remainder from dividing by zero.
    const Json::Value& text = texts[Json::ArrayIndex(std::rand() % int(texts.size()))];
    if (text.isString()) m_sHintText = text.asString();
  }
}

void LoadingScreen::updateWidgets() {
  MyGUI::Gui* pGui = g_rigworkGuiSystemManager != nullptr && g_rigworkGuiSystemManager->isCreated()
                         ? MyGUI::Gui::getInstancePtr()
                         : nullptr;
  if (pGui == nullptr) return;
  if (m_pWidgets == nullptr) {
    const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
    m_pWidgets = new Widgets;
    m_pWidgets->pPanel = pGui->createWidget<MyGUI::Widget>(
        "PanelSkin", MyGUI::IntCoord(0, 0, view.width, view.height), MyGUI::Align::Stretch, "Loading");
    m_pWidgets->vecRoots.push_back(m_pWidgets->pPanel);
    auto* pTitle = m_pWidgets->pPanel->createWidget<MyGUI::TextBox>(
        "TextSkin", MyGUI::IntCoord(view.width / 2 - 200, view.height / 2 - 60, 400, 40),
        MyGUI::Align::Center);
    pTitle->setCaption(g_rigworkGuiSystemManager->localise("#{MENU_TITLE}"));
    pTitle->setTextAlign(MyGUI::Align::Center);
    m_pWidgets->pHint = m_pWidgets->pPanel->createWidget<MyGUI::TextBox>(
        "TextSkin", MyGUI::IntCoord(40, view.height - 120, view.width - 80, 40),
        MyGUI::Align::HStretch | MyGUI::Align::Bottom);
    m_pWidgets->pHint->setTextAlign(MyGUI::Align::Center);
    m_pWidgets->iBarWidth = view.width / 2;
    m_pWidgets->pBar = m_pWidgets->pPanel->createWidget<MyGUI::Widget>(
        "PanelSkin", MyGUI::IntCoord(view.width / 4, view.height - 60, 1, 8),
        MyGUI::Align::Bottom | MyGUI::Align::Left);
    m_pWidgets->pBar->setColour(MyGUI::Colour(1.0f, 0.78f, 0.2f));
  }
  // The picture kinds tint the panel until the pictures exist.
  static const MyGUI::Colour arrColours[] = {
      MyGUI::Colour(0.12f, 0.16f, 0.1f), MyGUI::Colour(0.1f, 0.14f, 0.22f), MyGUI::Colour(0.2f, 0.12f, 0.1f)};
  // The keep kind has no colour of its own: it falls to the table and shows the last picture kind.
  m_pWidgets->pPanel->setColour(m_uKind == Kind_Start ? MyGUI::Colour(0.05f, 0.06f, 0.09f)
                                                      : arrColours[m_uPictureKind]);
  m_pWidgets->pHint->setCaption(
      m_bHintShown ? MyGUI::UString(g_rigworkGuiSystemManager->localise(m_sHintText)) : MyGUI::UString());
  m_pWidgets->pPanel->setVisible(m_bShown);
  // Gives a newly built bar, created one pixel wide, its real width. The stored position survives
  // the round trip: 333 becomes 0.333 and rounds back to 333.
  setProgress(float(m_iProgressPosition) / float(kProgressRange));
}
