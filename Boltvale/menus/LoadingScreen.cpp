/*
 * Covers the view with a loading panel (text, image, progress bar) or a start panel, and lays two
 * fade layers over the scene. show, hide and setProgress keep their state in members, so they can
 * be called before the widgets exist; initialize builds the widgets and applies that state.
 * updateFades has to run every frame: it takes the queued fade requests and advances the fades
 * only while the screen is not shown. The request functions lock a mutex, the other methods do
 * not.
 */
#include "Boltvale/menus/LoadingScreen.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <json/json.h>

LoadingScreen* g_rigworkLoadingScreen = nullptr;

namespace {
// Serves both as the alpha below which a fade is hidden and as the duration below which it counts
// as having no length.
constexpr float kVisibleAlpha = 1.1920929e-7f;
// Indexed by the kind passed to show, so the order must match the kinds up to Kind_Challenge.
const char* const kBackgrounds[] = {"gui_loadingscreen_survival.png", "gui_loadingscreen_creative.png",
                                    "gui_loadingscreen_challenge.png"};

bool guiReady() { return g_rigworkGuiSystemManager != nullptr && g_rigworkGuiSystemManager->isCreated(); }

// Takes the pointer by reference and always clears it, so a second call does nothing. Without a
// widget manager the widgets are gone already and are not touched.
void destroy(MyGUI::Widget*& pWidget) {
  if (pWidget != nullptr && MyGUI::WidgetManager::getInstancePtr() != nullptr)
    MyGUI::WidgetManager::getInstance().destroyWidget(pWidget);
  pWidget = nullptr;
}
} // namespace

// ---- ScreenFade --------------------------------------------------------------------------------

ScreenFade::ScreenFade(const char* szEasing, float fDuration, float fHold)
    : m_easing(Easing::getFunction(szEasing)), m_fDuration(fDuration), m_fHold(fHold) {}

void ScreenFade::fadeIn(float fDuration, float fHold) {
  m_bFadingOut = false;
  m_fElapsed = 0.0f;
  m_fAlpha = m_fStartAlpha = 0.0f;
  m_bVisible = true;
  m_fDuration = std::clamp(fDuration, 0.0f, 10.0f);
  m_fHold = std::clamp(fHold, 0.0f, 10.0f);
  if (m_pWidget != nullptr) {
    m_pWidget->setVisible(false);
    m_pWidget->setAlpha(0.0f);
  }
}

// Starts from full opacity whatever the alpha was before, so the layer covers the scene at once
// and then clears.
void ScreenFade::fadeOut(float fDuration) {
  m_bFadingOut = true;
  m_fElapsed = 0.0f;
  m_fDuration = std::clamp(fDuration, 0.0f, 10.0f);
  m_fAlpha = m_fStartAlpha = 1.0f;
  m_bVisible = true;
  m_fHold = 0.0f;
  if (m_pWidget != nullptr) {
    m_pWidget->setVisible(true);
    m_pWidget->setAlpha(1.0f);
  }
}

void ScreenFade::update(float fDt) {
  // Time keeps adding up after a fade has ended. The clamp below holds t at the end value, so the
  // extra time does no harm.
  m_fElapsed += fDt;
  // A fade without length is over at once: left at 0 it would hold the screen black for good.
  const float t = m_fDuration <= kVisibleAlpha
                      ? 1.0f
                      : std::clamp(m_easing(std::clamp(m_fElapsed / m_fDuration, 0.0f, 1.0f)), 0.0f, 1.0f);
  if (m_bFadingOut) {
    // With a linear easing, a duration of 0.4 and 0.1 elapsed, t is 0.25 and an alpha that started
    // at 1 is now 0.75.
    m_fAlpha = m_fStartAlpha - t * m_fStartAlpha;
  } else {
    m_fAlpha = m_fStartAlpha + (1.0f - m_fStartAlpha) * t;
    // Turns the fade around by itself, so the black ends even if no end request arrives. It reuses
    // the fade-in duration and starts the clock again.
    if (m_fElapsed > m_fHold) fadeOut(m_fDuration);
  }
  apply();
}

// Puts the state on the widget, if there is one. A layer with almost no alpha is hidden, not drawn
// transparent.
void ScreenFade::apply() {
  if (m_pWidget == nullptr) return;
  m_pWidget->setVisible(m_bVisible && m_fAlpha > kVisibleAlpha);
  m_pWidget->setAlpha(std::clamp(m_fAlpha, 0.0f, 1.0f));
}

void ScreenFade::reset() {
  m_fAlpha = m_fStartAlpha = 0.0f;
  m_bVisible = false;
  // The resting state counts as fading out from alpha 0, so later updates stay at 0. With false
  // here the next update would start to darken the screen.
  m_bFadingOut = true;
  m_fElapsed = 0.0f;
  if (m_pWidget != nullptr) {
    m_pWidget->setVisible(false);
    m_pWidget->setAlpha(0.0f);
  }
}

// ---- LoadingScreen -----------------------------------------------------------------------------

LoadingScreen::LoadingScreen()
    : m_blackFade("easeOutCubic", 0.45f, 4.0f), m_blurFade("easeOutCubic", 0.45f, 4.0f) {
  g_rigworkLoadingScreen = this;
}

LoadingScreen::~LoadingScreen() {
  // Cleared only if it still points here, so a newer loading screen that has taken the pointer
  // keeps it.
  if (g_rigworkLoadingScreen == this) g_rigworkLoadingScreen = nullptr;
  shutdown();
}

// Can run again, for example after the view size changed: shutdown removes the old widgets, while
// text, background, progress and shown state survive in members and are applied to the new ones.
void LoadingScreen::initialize() {
  if (!guiReady()) return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  MyGUI::Gui& myGui = MyGUI::Gui::getInstance();
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  const int32_t W = view.width, H = view.height;
  const MyGUI::IntCoord area(gui.getGuiOffsetX(), gui.getGuiOffsetY(), gui.getGuiWidth(), gui.getGuiHeight());
  const MyGUI::IntCoord full(0, 0, W, H);
  shutdown();
  m_blurFade.m_pWidget = myGui.createWidget<MyGUI::Widget>("BlurryBackgroundSkin", full,
                                                           MyGUI::Align::Stretch, "BlackFade", "BlurryFade");
  m_blurFade.apply();
  m_blackFade.m_pWidget =
      myGui.createWidget<MyGUI::Widget>("WhiteSkin", full, MyGUI::Align::Stretch, "BlackFade", "BlackFade");
  m_blackFade.m_pWidget->setColour(MyGUI::Colour::Black);
  m_blackFade.m_pWidget->setNeedMouseFocus(false);
  m_blurFade.m_pWidget->setNeedMouseFocus(false);
  m_blackFade.apply();

  auto makePanel = [&](const char* szName, const char* szLayout) {
    MyGUI::Widget* pPanel =
        myGui.createWidget<MyGUI::Widget>("WhiteSkin", area, MyGUI::Align::Default, "FadeMiddle", szName);
    gui.loadLayout(szLayout, pPanel);
    // The layout is loaded into a panel of the GUI area, which is then widened to the whole view.
    // The logo panel moves by half the difference: a view 2560 wide and a GUI 1920 wide give (2560
    // - 1920) / 2 = 320.
    if (MyGUI::Widget* pLogo = GuiHelpersCommon::findWidget(pPanel, "LogoMainPanel"))
      pLogo->setPosition((W - area.width) / 2, (H - area.height) / 2);
    pPanel->setColour(MyGUI::Colour::Black);
    pPanel->setCoord(full);
    return pPanel;
  };
  m_pLoadingPanel = makePanel("LoadingScreen", "$GAME_DATA/Gui/Layouts/LoadingScreen/LoadingScreen.layout");
  m_pInfoText = GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pLoadingPanel, "InfoText");
  m_pProgressBar = GuiHelpersCommon::findWidget<MyGUI::ProgressBar>(m_pLoadingPanel, "LoadingBar");
  m_pBackground = GuiHelpersCommon::findWidget<MyGUI::ImageBox>(m_pLoadingPanel, "Background");
  // The negative position cancels the offset of the logo panel. With the logo panel at left 320
  // the image starts at -320, and it takes the full view size.
  if (MyGUI::Widget* pLogo = GuiHelpersCommon::findWidget(m_pLoadingPanel, "LogoMainPanel"))
    if (m_pBackground != nullptr)
      m_pBackground->setCoord(MyGUI::IntCoord(-pLogo->getLeft(), -pLogo->getTop(), W, H));
  m_pLoadingPanel->setVisible(m_bShown && !m_bStartMode);
  if (m_pInfoText != nullptr) m_pInfoText->setCaptionWithReplacing(m_sCurrentText);
  if (m_pProgressBar != nullptr) {
    // A layout without a range gets the default one first, because the position below is measured
    // within it.
    if (m_pProgressBar->getProgressRange() == 0) m_pProgressBar->setProgressRange(kProgressRange);
    m_pProgressBar->setProgressPosition(size_t(std::max(0, m_iProgressPosition)));
  }
  if (m_pBackground != nullptr) {
    // Setting each image once loads its texture here and not at the first show. The call after the
    // loop puts the wanted one back.
    for (const char* szBackground : kBackgrounds)
      m_pBackground->setImageTexture(szBackground);
    m_pBackground->setImageTexture(m_sBackground.empty() ? std::string(kBackgrounds[0]) : m_sBackground);
  }
  m_pStartPanel = makePanel("StartScreen", "$GAME_DATA/Gui/Layouts/LoadingScreen/StartScreen.layout");
  m_pStartPanel->setVisible(m_bShown && m_bStartMode);

  Json::Value root;
  // The root is checked first, because jsoncpp raises an error when a key is looked up in an
  // array. If the file or the section is absent, the values set earlier stay; a missing or
  // mistyped key gets the default given here.
  if (loadJsonFile(kSettingsFile, root) && root.isObject() && root["loadingScreenSettings"].isObject()) {
    const Json::Value& settings = root["loadingScreenSettings"];
    auto text = [&](const char* szKey, const char* szDefault) {
      return settings[szKey].isString() ? settings[szKey].asString() : std::string(szDefault);
    };
    m_blackFade.m_easing = Easing::getFunction(text("fadeToBlackEasing", "easeOutCubic"));
    m_blurFade.m_easing = Easing::getFunction(text("fadeToBlurEasing", "linear"));
    m_fFadeToBlackTime =
        settings["fadeToBlackGame"].isNumeric() ? settings["fadeToBlackGame"].asFloat() : 0.45f;
  }
}

void LoadingScreen::shutdown() {
  destroy(m_blackFade.m_pWidget);
  destroy(m_blurFade.m_pWidget);
  destroy(m_pLoadingPanel);
  destroy(m_pStartPanel);
  // These three lie inside the loading panel and were destroyed with it, so they are only cleared.
  m_pBackground = nullptr;
  m_pInfoText = nullptr;
  m_pProgressBar = nullptr;
}

// The path depends on the current language, so a language change gives a new path and a new load.
// The same path with texts already held returns early; an empty list is tried again at the next
// call.
void LoadingScreen::loadTexts() {
  const std::string sPath = guiReady()
                                ? MyGUI::LanguageManager::getInstance().replaceTags(kTextsFile).asUTF8()
                                : std::string("$GAME_DATA/Gui/Language/English/LoadingScreenTexts.json");
  if (!m_vecTexts.empty() && sPath == m_sTextsPath) return;
  m_sTextsPath = sPath;
  const std::string sText = readFileToString(sPath);
  if (sText.empty()) {
    RW_ASSERT_TEXT("string.length() > 0");
    // The old texts go as well, so a failed load never leaves hints of the previous language.
    m_vecTexts.clear();
    return;
  }
  Json::Value root;
  std::string sErrors;
  if (!parseJsonText(sText, root, sErrors)) {
    RW_ASSERT_TEXT("reader.parse( string, root )");
    m_vecTexts.clear();
    return;
  }
  m_vecTexts.clear();
  // A root that is not an object gives the null value, which fails the array test below and leaves
  // the list empty.
  const Json::Value& texts = root.isObject() ? root["LoadingTexts"] : Json::Value::nullSingleton();
  if (texts.isArray())
    for (const Json::Value& entry : texts)
      if (entry.isObject() && entry["text"].isString()) m_vecTexts.push_back(entry["text"].asString());
}

// Works without widgets too, since text, background and flags are stored for initialize. A kind
// that is neither Kind_Start nor at most Kind_Challenge keeps the previous background.
void LoadingScreen::show(uint8_t uKind, bool bShowHint) {
  m_uKind = uKind;
  if (uKind == Kind_Start) {
    if (m_pStartPanel != nullptr) m_pStartPanel->setVisible(true);
  } else {
    m_sCurrentText.clear();
    if (bShowHint) {
      loadTexts();
      // The emptiness check has to come first, because a remainder by zero is undefined.
      if (!m_vecTexts.empty()) m_sCurrentText = m_vecTexts[size_t(std::rand()) % m_vecTexts.size()];
    }
    if (m_pInfoText != nullptr) m_pInfoText->setCaptionWithReplacing(m_sCurrentText);
    if (uKind <= Kind_Challenge) m_sBackground = kBackgrounds[uKind];
    if (m_pLoadingPanel != nullptr) {
      if (uKind <= Kind_Challenge && m_pBackground != nullptr) m_pBackground->setImageTexture(m_sBackground);
      m_pLoadingPanel->setVisible(true);
    }
  }
  // Ends any running fade, so that no black layer is left over the panel or carries on after hide.
  m_blackFade.reset();
  m_blurFade.reset();
  m_bShown = true;
  m_bStartMode = uKind == Kind_Start;
  m_bHandOff = false;
  m_bPointerThrough = false;
  // Takes the pointer back after an earlier letPointerThrough, so the screen blocks clicks again.
  for (MyGUI::Widget* pPanel : {m_pLoadingPanel, m_pStartPanel})
    if (pPanel != nullptr) pPanel->setNeedMouseFocus(true);
  m_timer.start();
}

void LoadingScreen::hide(bool bFade) {
  // The black layer starts opaque, so it takes over from the panel and then clears to show the
  // scene. Without bFade the scene is visible at once.
  if (bFade) m_blackFade.fadeOut(m_fFadeToBlackTime);
  if (m_pLoadingPanel != nullptr) m_pLoadingPanel->setVisible(false);
  if (m_pStartPanel != nullptr) m_pStartPanel->setVisible(false);
  // From here on updateFades advances the fades, including the one started above.
  m_bShown = false;
  m_bStartMode = false;
  RW_LOG(UTILS::LogFlag::Default, "Loading screen time: ", m_timer.stop(), "s");
}

void LoadingScreen::letPointerThrough() {
  // Works once per show, which resets the flag; repeated calls must not keep resetting the mouse
  // focus.
  if (m_bPointerThrough) return;
  m_bPointerThrough = true;
  // A panel without the pointer hides its whole tree from it; the widget that held the pointer
  // until now would keep it until the next move.
  for (MyGUI::Widget* pPanel : {m_pLoadingPanel, m_pStartPanel})
    if (pPanel != nullptr) pPanel->setNeedMouseFocus(false);
  if (MyGUI::InputManager* pInput = MyGUI::InputManager::getInstancePtr()) pInput->_resetMouseFocusWidget();
}

// Before any panel exists the stored flag answers; after that the panels themselves do.
bool LoadingScreen::isVisible() const {
  if (m_pLoadingPanel == nullptr && m_pStartPanel == nullptr) return m_bShown;
  return (m_pLoadingPanel != nullptr && m_pLoadingPanel->getVisible()) ||
         (m_pStartPanel != nullptr && m_pStartPanel->getVisible());
}

// Stricter than isVisible: it needs the flag and a visible panel, so it is false while no widgets
// exist.
bool LoadingScreen::coversView() const {
  return m_bShown && ((m_pLoadingPanel != nullptr && m_pLoadingPanel->getVisible()) ||
                      (m_pStartPanel != nullptr && m_pStartPanel->getVisible()));
}

void LoadingScreen::setProgress(float fProgress) {
  const int32_t iRange =
      m_pProgressBar != nullptr ? int32_t(m_pProgressBar->getProgressRange()) : kProgressRange;
  // Rounds to the nearest step and limits the input. With a range of 1000, 0.2567 gives 257 and
  // 1.5 gives 1000.
  m_iProgressPosition = int32_t(std::lround(double(iRange) * double(std::clamp(fProgress, 0.0f, 1.0f))));
  if (m_pProgressBar != nullptr) m_pProgressBar->setProgressPosition(size_t(m_iProgressPosition));
}

// Only queues the request. The fade itself changes in the next updateFades, so the widgets are not
// touched on the caller's thread.
void LoadingScreen::requestFadeToBlack(float fFadeTime, float fLongestBlack) {
  std::lock_guard<std::mutex> lock(m_fadeMutex);
  m_vecFadeRequests.push_back(FadeRequest{true, fFadeTime, fLongestBlack});
}

void LoadingScreen::requestEndFadeToBlack(float fFadeTime) {
  std::lock_guard<std::mutex> lock(m_fadeMutex);
  m_vecFadeRequests.push_back(FadeRequest{false, fFadeTime, 0.0f});
}

void LoadingScreen::updateFades(float fDt) {
  std::vector<FadeRequest> vecRequests;
  {
    std::lock_guard<std::mutex> lock(m_fadeMutex);
    // The swap empties the queue in one short step, so callers do not wait on the lock while the
    // fades are worked out.
    vecRequests.swap(m_vecFadeRequests);
  }
  for (const FadeRequest& request : vecRequests) {
    // Requests are taken in the order they came. A start during a running fade to black is
    // ignored, so it does not jump back to clear; an end without one is ignored, so it does not
    // flash black.
    if (request.bStart && !isFadingToBlack())
      m_blackFade.fadeIn(request.fFadeTime, request.fLongestBlack);
    else if (!request.bStart && isFadingToBlack())
      m_blackFade.fadeOut(request.fFadeTime);
  }
  for (ScreenFade* pFade : {&m_blackFade, &m_blurFade}) {
    if (m_bShown) {
      // While the screen is shown the layers are hidden and their time stands still, so a fade
      // requested now begins after hide.
      pFade->m_bVisible = false;
      pFade->apply();
    } else {
      pFade->m_bVisible = true;
      pFade->update(fDt);
    }
  }
}

float LoadingScreen::getSceneVisibility() const {
  // Counts the black layer only, not the panels or the blur: a black alpha of 0.25 gives 0.75.
  return std::clamp(1.0f - m_blackFade.m_fAlpha, 0.0f, 1.0f);
}
