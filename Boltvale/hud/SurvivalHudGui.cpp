/*
 * Builds and drives a survival status HUD from a MyGUI layout: initialize() loads it hidden,
 * caches the widgets and places the panels; scripts then push values through the slider setters,
 * which write straight into the progress bars. update() does all the animation from one clock,
 * m_fPhase, which wraps each second and serves as blink phase, as sampling tick for the bar
 * histories and as interpolation factor for the loss bars. Pickup rows move between an active and
 * a spare list, so that their widgets are reused. Widget pointers may be null when the layout
 * lacks a name, so most steps check them.
 */
#include "Boltvale/hud/SurvivalHudGui.h"

#include "Boltvale/hud/HandbookGui.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/hud/LogbookGui.h"
#include "Boltvale/items/InventoryGui.h"
#include "Boltvale/items/ItemFilter.h"
#include "Boltvale/options/KeyBindings.h"
#include "core/Log.h"
#include "gameplay/ToolManagerBase.h"
#include "gui/GuiEffect.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "shape/ControllerKind.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831853f;

// Gives null for a missing root, a missing widget or one that is not a progress bar:
// castType(false) returns null instead of raising an error.
MyGUI::ProgressBar* findBarWidget(MyGUI::Widget* pRoot, const char* szName) {
  MyGUI::Widget* pWidget = pRoot != nullptr ? pRoot->findWidget(szName) : nullptr;
  return pWidget != nullptr ? pWidget->castType<MyGUI::ProgressBar>(false) : nullptr;
}

// The range goes first because MyGUI cuts a position to the range it holds at that moment; a new,
// larger position would otherwise be cut to the old range.
void setBar(MyGUI::ProgressBar* pBar, uint32_t uRange, uint32_t uPosition) {
  if (pBar == nullptr) return;
  pBar->setProgressRange(uRange);
  pBar->setProgressPosition(std::min(uPosition, uRange));
}

// A missing bar reads as 0, which for health also stops the food and water sampling in update().
uint32_t barPosition(const MyGUI::ProgressBar* pBar) {
  return pBar != nullptr ? uint32_t(pBar->getProgressPosition()) : 0u;
}

// The history moves one back; the newest sample goes first.
void shiftIn(SurvivalHudGui::Bar& bar, uint32_t uSample) {
  // Runs from the oldest slot down so that each value is copied before it is overwritten: with a
  // history of 4 it copies 2 to 3, 1 to 2, then 0 to 1.
  for (size_t u = bar.uHistory; u-- > 1;)
    bar.arrHistory[u] = bar.arrHistory[u - 1];
  bar.arrHistory[0] = uSample;
}

// Resetting the whole entry drops the pointers into the destroyed widgets. If MyGUI itself is
// already gone, only the entry is cleared.
void destroyRow(SurvivalHudGui::PickupEntry& entry) {
  if (!entry.vecLoaded.empty() && MyGUI::Gui::getInstancePtr() != nullptr)
    MyGUI::Gui::getInstance().destroyWidgets(entry.vecLoaded);
  entry = SurvivalHudGui::PickupEntry{};
}

} // namespace

// Health keeps 4 samples instead of 10, so its loss bar looks about three seconds back, where food
// and water look about nine.
SurvivalHudGui::SurvivalHudGui() { m_health.uHistory = 4; }

SurvivalHudGui::~SurvivalHudGui() {
  if (m_pLogbookFlash) m_pLogbookFlash->destroy();
}

// One sine over the phase: at 0.25 green is about 0.345 and the alpha 0.5, the strongest point; at
// 0.75 both are back at 1.
void SurvivalHudGui::blink(float fPhase, float& fIconGreen, float& fBarAlpha) {
  const float s = std::sin(kTwoPi * fPhase);
  fIconGreen = 0.672549f - 0.327451f * s;
  fBarAlpha = 0.75f - 0.25f * s;
}

// Needs m_pMainPanel. A widget that is not found is logged and its pointer stays null; the other
// widgets of the bar still work.
void SurvivalHudGui::findBar(Bar& bar, const char* szIcon, const char* szBar, const char* szLoss) {
  bar.pIcon = m_pMainPanel->findWidget(szIcon);
  bar.pBar = findBarWidget(m_pMainPanel, szBar);
  bar.pLoss = findBarWidget(m_pMainPanel, szLoss);
  if (bar.pIcon == nullptr) logWidgetNotFound(__FILE__, __LINE__, szIcon);
  if (bar.pBar == nullptr) logWidgetNotFound(__FILE__, __LINE__, szBar);
  if (bar.pLoss == nullptr) logWidgetNotFound(__FILE__, __LINE__, szLoss);
  // uRange and uLast may have been set by the script before the widgets existed, so the fresh bars
  // take their values from there.
  setBar(bar.pBar, bar.uRange, bar.uLast);
  setBar(bar.pLoss, bar.uRange, bar.uLast);
  if (bar.pLoss != nullptr) bar.pLoss->setAlpha(0.0f);
}

// Does nothing while a panel exists, so a repeated call cannot build the HUD twice.
void SurvivalHudGui::initialize() {
  if (m_pMainPanel != nullptr || g_rigworkGuiSystemManager == nullptr ||
      MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  m_pMainPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty",
      MyGUI::IntCoord(gui.getGuiOffsetX(), gui.getGuiOffsetY(), gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Default, "Back", "SurvivalHUD");
  m_pMainPanel->setNeedKeyFocus(false);
  m_pMainPanel->setNeedMouseFocus(false);
  gui.loadLayout(kLayout, m_pMainPanel);
  // The final size must be set before placePanels(), which works out its positions from the
  // panel's width and height.
  m_pMainPanel->setCoord(0, 0, int(gui.getViewWidth()), int(gui.getViewHeight()));
  placePanels();
  findBar(m_health, "HealthIcon", "Health", "HealthLoss");
  findBar(m_food, "FoodIcon", "Food", "FoodLoss");
  findBar(m_water, "WaterIcon", "Water", "WaterLoss");
  if (MyGUI::Widget* pText = m_pMainPanel->findWidget("HealthLossText")) {
    m_pHealthLossText = pText->castType<MyGUI::TextBox>(false);
    pText->setAlpha(0.0f);
  }
  m_pBreathPanel = m_pMainPanel->findWidget("BreathPanel");
  m_pBreathIcon = m_pMainPanel->findWidget("BreathIcon");
  m_pBreath = findBarWidget(m_pMainPanel, "Breath");
  // Full is one below the range, 100 of 101 by default. With a range of 0 the subtraction wraps to
  // the largest uint32_t, and setBar cuts it back to 0.
  setBar(m_pBreath, m_uBreathRange, m_uBreathRange - 1);
  if (m_pBreathPanel != nullptr) m_pBreathPanel->setVisible(m_bBreathVisible);
  // The index order inventory, logbook, handbook is shared with the actions in updateCaptions(),
  // the flags in updateSelectedIcons() and the fixed index 1 in updateLogbookFlash(); change them
  // together.
  const char* kBindings[] = {"InventoryBinding", "LogbookBinding", "HandbookBinding"};
  const char* kBackgrounds[] = {"InventoryIconBackground", "LogbookIconBackground", "HandbookIconBackground"};
  for (size_t u = 0; u < 3; ++u) {
    m_arrBindings[u] = m_pMainPanel->findWidget(kBindings[u]);
    m_arrIconBackgrounds[u] = m_pMainPanel->findWidget(kBackgrounds[u]);
  }
  // The inventory's caption and icon widths stand for all three. They are taken here, before
  // updateCaptions() starts to resize the captions.
  if (m_arrBindings[0] != nullptr) m_iBindingWidth = m_arrBindings[0]->getWidth();
  if (m_arrIconBackgrounds[0] != nullptr) m_iIconWidth = m_arrIconBackgrounds[0]->getWidth();
  m_pLogbookNotification = m_pMainPanel->findWidget("LogbookNotification");
  if (m_pLogbookNotification == nullptr) logWidgetNotFound(__FILE__, __LINE__, "LogbookNotification");
  m_pPickupPanel = m_pMainPanel->findWidget("PickupPanel");
  if (m_pPickupPanel == nullptr) {
    logWidgetNotFound(__FILE__, __LINE__, "PickupPanel");
  } else {
    // Its right edge under the handbook icon's, its bottom on the key panel's top.
    const MyGUI::Widget* pHandbook = m_arrIconBackgrounds[2];
    const MyGUI::Widget* pBindings = m_pMainPanel->findWidget("BindingPanel");
    // The edges below are absolute, but setPosition() takes coordinates within the parent, so the
    // parent's origin is subtracted: a right edge of 1900, a width of 300 and an origin of 1000
    // give a left of 600. placePanels() must have moved the key panel by now.
    const MyGUI::IntPoint origin = m_pPickupPanel->getParent()->getAbsolutePosition();
    const int iRight =
        pHandbook != nullptr ? pHandbook->getAbsoluteRect().right : m_pPickupPanel->getAbsoluteRect().right;
    const int iBottom =
        pBindings != nullptr ? pBindings->getAbsoluteTop() : m_pPickupPanel->getAbsoluteRect().bottom;
    m_pPickupPanel->setPosition(iRight - m_pPickupPanel->getWidth() - origin.left,
                                iBottom - m_pPickupPanel->getHeight() - origin.top);
  }
  m_pMainPanel->setVisible(false);
  if (m_pLogbookFlash) m_pLogbookFlash->destroy();
  m_pLogbookFlash = GuiEffect::create(kLogbookFlash);
}

// Key panel to the bottom right, breath to the top centre, status to the bottom left. Panels the
// layout lacks are skipped.
void SurvivalHudGui::placePanels() {
  const int iWidth = m_pMainPanel->getWidth(), iHeight = m_pMainPanel->getHeight();
  if (MyGUI::Widget* p = m_pMainPanel->findWidget("BindingPanel"))
    p->setPosition(iWidth - p->getWidth(), iHeight - p->getHeight());
  if (MyGUI::Widget* p = m_pMainPanel->findWidget("BreathPanel"))
    p->setPosition((iWidth - p->getWidth()) / 2, 0);
  if (MyGUI::Widget* p = m_pMainPanel->findWidget("StatusPanel")) p->setPosition(0, iHeight - p->getHeight());
}

// The rows are destroyed before the base shuts down, because they are children of the pickup panel
// and would be left dangling if it went first. With the cached pointers null, the slider setters
// only store their values; ranges, last values and histories are kept for a later initialize().
void SurvivalHudGui::shutdown() {
  for (std::vector<PickupEntry>* pList : {&m_vecPickups, &m_vecSparePickups}) {
    for (PickupEntry& entry : *pList)
      destroyRow(entry);
    pList->clear();
  }
  if (m_pLogbookFlash) m_pLogbookFlash->destroy();
  m_pLogbookFlash.reset();
  m_pLogbookNotification = m_pPickupPanel = nullptr;
  m_health.pIcon = m_food.pIcon = m_water.pIcon = nullptr;
  m_health.pBar = m_food.pBar = m_water.pBar = m_health.pLoss = m_food.pLoss = m_water.pLoss = nullptr;
  m_pBreathPanel = m_pBreathIcon = nullptr;
  m_pBreath = nullptr;
  m_pHealthLossText = nullptr;
  m_arrBindings.fill(nullptr);
  m_arrIconBackgrounds.fill(nullptr);
  GuiBase::shutdown();
}

// The open state is recorded even while hidden or not yet built, so setHidden(false) can show the
// panel later.
bool SurvivalHudGui::open() {
  m_bOpen = true;
  if (m_pMainPanel != nullptr && !m_bHidden) m_pMainPanel->setVisible(true);
  return true;
}

bool SurvivalHudGui::close() {
  m_bOpen = false;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(false);
  // Stopped here rather than left to updateLogbookFlash(), which acts only at the next update.
  if (m_pLogbookFlash) m_pLogbookFlash->stop();
  return true;
}

void SurvivalHudGui::setHidden(bool bHidden) {
  m_bHidden = bHidden;
  // Open and hidden are separate states: unhiding a closed HUD does not show it.
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(m_bOpen && !m_bHidden);
}

void SurvivalHudGui::setSliderRange(const std::string& sName, int32_t iRange) {
  // A negative range counts as 0, which updateLow() treats as a full bar instead of dividing by
  // it.
  const uint32_t uRange = uint32_t(std::max(iRange, 0));
  if (sName == "Breath") {
    m_uBreathRange = uRange;
    if (m_pBreath != nullptr) m_pBreath->setProgressRange(uRange);
    return;
  }
  Bar* pBar = sName == "Health"  ? &m_health
              : sName == "Food"  ? &m_food
              : sName == "Water" ? &m_water
                                 : nullptr;
  if (pBar == nullptr) return;
  pBar->uRange = uRange;
  if (pBar->pBar != nullptr) pBar->pBar->setProgressRange(uRange);
  if (pBar->pLoss != nullptr) pBar->pLoss->setProgressRange(uRange);
}

void SurvivalHudGui::setSliderPosition(const std::string& sName, int32_t iPosition) {
  const uint32_t v = uint32_t(std::max(iPosition, 0));
  if (sName == "Breath") {
    // With a range of 101, position 100 hides the panel and 99 shows it. The signed 64-bit compare
    // makes a range of 0 give -1, so the panel then stays hidden, where unsigned arithmetic would
    // wrap.
    m_bBreathVisible = int64_t(v) < int64_t(m_uBreathRange) - 1;
    if (m_pBreath != nullptr) m_pBreath->setProgressPosition(v);
    if (m_pBreathPanel != nullptr) m_pBreathPanel->setVisible(m_bBreathVisible);
    return;
  }
  Bar* pBar = sName == "Health"  ? &m_health
              : sName == "Food"  ? &m_food
              : sName == "Water" ? &m_water
                                 : nullptr;
  if (pBar == nullptr) return;
  // The widget is preferred because it holds the value as cut to its range; uLast holds it uncut
  // and serves while there is no widget.
  const uint32_t uOld = pBar->pBar != nullptr ? barPosition(pBar->pBar) : pBar->uLast;
  if (v < uOld) {
    if (pBar == &m_health) {
      // The text shows a tenth of the loss, rounded: a fall of 47 reads "-5". A further fall
      // replaces the number and does not add to it.
      if (m_pHealthLossText != nullptr)
        m_pHealthLossText->setCaption("-" + std::to_string(std::lround(double(uOld - v) * 0.1)));
      pBar->fLossTimeLeft = kLossDisplayTime;
      // With health at 0 the old food and water samples are wiped, and update() adds no new ones
      // until health is above 0, so their loss bars do not show values from before.
      if (v == 0) {
        m_food.arrHistory.fill(0);
        m_water.arrHistory.fill(0);
      }
    } else {
      // Nothing sets the time above kLossDisplayTime, so this restarts the full two seconds, as
      // for health.
      pBar->fLossTimeLeft = std::max(pBar->fLossTimeLeft, kLossDisplayTime);
    }
  } else if (v > uOld) {
    // Lifts older samples to at least the new value, so the loss bar does not trail below the bar
    // after a rise: 60, 50, 40, 40 with a new value of 55 becomes 60, 55, 55, 55.
    for (size_t u = 0; u < pBar->uHistory; ++u)
      pBar->arrHistory[u] = std::max(pBar->arrHistory[u], v);
  }
  if (pBar->pBar != nullptr) pBar->pBar->setProgressPosition(v);
  pBar->uLast = v;
}

// Runs every frame and also writes the normal white and opaque look, so a bar that recovers stops
// blinking at once. With a range of 101 and a threshold of 0.05, position 5 (0.0495) blinks and 6
// (0.059) does not.
void SurvivalHudGui::updateLow(MyGUI::Widget* pIcon, MyGUI::ProgressBar* pBar, uint32_t uRange,
                               float fThreshold) {
  if (pBar == nullptr) return;
  const float fShare = uRange != 0 ? float(barPosition(pBar)) / float(uRange) : 1.0f;
  float fGreen = 1.0f, fAlpha = 1.0f;
  if (fShare < fThreshold) blink(m_fPhase, fGreen, fAlpha);
  if (pIcon != nullptr) pIcon->setColour(MyGUI::Colour(1.0f, fGreen, fGreen, 1.0f));
  pBar->setAlpha(fAlpha);
}

// uOldest must be at least 1 and below the bar's uHistory, as the sample after it is read too.
void SurvivalHudGui::updateLoss(Bar& bar, size_t uOldest, float fDt) {
  if (bar.fLossTimeLeft <= 0.0f) return;
  bar.fLossTimeLeft = std::max(0.0f, bar.fLossTimeLeft - fDt);
  // Opaque until one second is left, then fading evenly. The call that reaches 0 still writes
  // alpha 0 before later calls return early.
  const float fAlpha = std::min(bar.fLossTimeLeft, 1.0f);
  if (bar.pLoss != nullptr) {
    bar.pLoss->setAlpha(fAlpha);
    // Moves from the oldest sample to the next as the second passes, so the bar glides instead of
    // jumping at each shift: 80 and 60 at phase 0.25 give 75.
    const float a = float(bar.arrHistory[uOldest]), b = float(bar.arrHistory[uOldest - 1]);
    bar.pLoss->setProgressPosition(size_t(std::lround(a + (b - a) * m_fPhase)));
  }
  if (&bar == &m_health && m_pHealthLossText != nullptr) m_pHealthLossText->setAlpha(fAlpha);
}

// Done every frame, so a changed key binding shows without a notification.
void SurvivalHudGui::updateCaptions() {
  if (g_rigworkKeyBindings == nullptr) return;
  const int kActions[] = {KeyBindings::kActionInventory, KeyBindings::kActionLogbook,
                          KeyBindings::kActionHandbook};
  for (size_t u = 0; u < 3; ++u) {
    MyGUI::Widget* pBinding = m_arrBindings[u];
    auto* pText = pBinding != nullptr ? pBinding->castType<MyGUI::TextBox>(false) : nullptr;
    if (pText == nullptr) continue;
    const std::string sText = g_rigworkKeyBindings->makeBindingGlyphText(kActions[u], 0, false);
    if (pText->getCaption() != sText) pText->setCaption(sText);
    // As wide as the text plus 8, within the caption's and the icon's original widths: for 30 and
    // 60, a text of 40 gives 48 and one of 70 gives 60. The inner max keeps the upper bound from
    // falling below the lower, which std::clamp does not allow.
    const int iWidth =
        std::clamp(pText->getTextSize().width + 8, m_iBindingWidth, std::max(m_iIconWidth, m_iBindingWidth));
    // Centred on the icon's background, or left in place without one.
    const int iLeft = m_arrIconBackgrounds[u] != nullptr
                          ? m_arrIconBackgrounds[u]->getLeft() + m_iIconWidth / 2 - iWidth / 2
                          : pBinding->getLeft();
    pBinding->setCoord(iLeft, pBinding->getTop(), iWidth, pBinding->getHeight());
  }
}

// Sampling comes before updateLoss(), so that the histories and the phase belong to the same
// second when the loss bars are interpolated.
void SurvivalHudGui::update(float fDt) {
  if (m_pMainPanel == nullptr) return;
  m_fPhase += fDt;
  if (m_fPhase >= 1.0f) {
    // Keeps the fraction, so the beat does not drift. A frame longer than a second still takes a
    // single sample.
    m_fPhase = std::fmod(m_fPhase, 1.0f);
    const uint32_t uHealth = barPosition(m_health.pBar);
    shiftIn(m_health, uHealth);
    if (uHealth != 0) {
      shiftIn(m_food, barPosition(m_food.pBar));
      shiftIn(m_water, barPosition(m_water.pBar));
    }
  }
  updateLow(m_health.pIcon, m_health.pBar, m_health.uRange, kLowThreshold);
  updateLow(m_food.pIcon, m_food.pBar, m_food.uRange, kLowThreshold);
  updateLow(m_water.pIcon, m_water.pBar, m_water.uRange, kLowThreshold);
  updateLow(m_pBreathIcon, m_pBreath, m_uBreathRange, kLowBreathThreshold);
  // 3 and 9 are the last indices of the 4-sample and 10-sample histories.
  updateLoss(m_health, 3, fDt);
  updateLoss(m_food, 9, fDt);
  updateLoss(m_water, 9, fDt);
  updateCaptions();
  updateSelectedIcons();
  updateLogbookFlash();
  updatePickups(fDt);
}

void SurvivalHudGui::updateLogbookFlash() {
  if (!m_pLogbookFlash) return;
  const bool bShown = m_pMainPanel->getInheritedVisible() && m_pLogbookNotification != nullptr &&
                      m_pLogbookNotification->getInheritedVisible();
  // An effect that ends by itself is started again while the notice shows, and each start moves it
  // to the logbook icon's current place.
  if (bShown && !m_pLogbookFlash->isPlaying()) {
    m_pLogbookFlash->moveTo(m_arrIconBackgrounds[1]);
    m_pLogbookFlash->start();
  } else if (!bShown && m_pLogbookFlash->isPlaying()) {
    m_pLogbookFlash->stop();
  }
}

// The first match wins, so a consumable that is also a block gets the consumable skin. Without a
// shape manager the flags are 0 and only the tool test can match.
const char* SurvivalHudGui::pickupBackgroundSkin(const Uuid& item) {
  const ShapeManager* pShapes = g_rigworkShapeManager;
  const uint32_t uFlags = pShapes != nullptr ? pShapes->getShapeFlags(item) : 0u;
  if (uFlags & ShapeFlag::Consumable) return "PickupBgConsumables";
  if (uFlags & (ShapeFlag::Block | ShapeFlag::Slant)) return "PickupBgBlocks";
  constexpr uint32_t kInteractive = ShapeFlag::Bearing | ShapeFlag::Spring | ShapeFlag::Piston |
                                    ShapeFlag::GenericRotational | ShapeFlag::Controller;
  // pShapes is not null here, as flags other than 0 can only come from it. Item stack controllers
  // fall through; the Controller flag also bars them from the parts test below, so they end as a
  // tool or in the logged default.
  if ((uFlags & kInteractive) && pShapes->getControllerType(item) != ControllerType_ItemStack)
    return "PickupBgInteractives";
  constexpr uint32_t kCollision = ShapeFlag::BoxCollision | ShapeFlag::CylinderCollision |
                                  ShapeFlag::HullCollision | ShapeFlag::SphereCollision |
                                  ShapeFlag::SlantCollision;
  if ((uFlags & kCollision) && !(uFlags & (ShapeFlag::Block | ShapeFlag::Slant | kInteractive)))
    return "PickupBgParts";
  if (g_rigworkToolManager != nullptr && g_rigworkToolManager->isTool(item)) return "PickupBgTools";
  UTILS::logText(UTILS::concat(__FILE__, ":", __LINE__, " Item: {", item.toString(),
                               "} was not a type checked by pickup display"),
                 UTILS::LogColour::Error, UTILS::LogFlag::Error);
  return "PickupBgParts";
}

// Fills a spare or freshly loaded row, lays it out from right to left (icon, number, text), pushes
// the older rows up a slot and adds the new one at the bottom, transparent. updatePickups() does
// the movement and fading from there.
void SurvivalHudGui::addToPickupDisplay(const Uuid& item, int32_t iQuantity) {
  if (m_pPickupPanel == nullptr || g_rigworkGuiSystemManager == nullptr) return;
  PickupEntry entry;
  // A spare still has its widgets, so only the timing and slot fields are reset; captions, skin
  // and icon are set again below.
  if (!m_vecSparePickups.empty()) {
    entry = std::move(m_vecSparePickups.back());
    m_vecSparePickups.pop_back();
    entry.fAge = entry.fFadeOut = 0.0f;
    entry.fSlide = 10.0f;
    entry.iSlideStart = entry.iSlot = entry.iBaseTop = 0;
  } else {
    entry.vecLoaded = g_rigworkGuiSystemManager->loadLayout(kPickupLayout, m_pPickupPanel);
    for (MyGUI::Widget* pWidget : entry.vecLoaded)
      if (pWidget->getName() == "PickupPanel") entry.pRoot = pWidget;
    if (entry.pRoot == nullptr) {
      // Removes whatever the layout did load, so a failed row leaves no widgets in the panel.
      destroyRow(entry);
      UTILS::logText(UTILS::concat(__FILE__, ":", __LINE__, " No root widget found in ", kPickupLayout),
                     UTILS::LogColour::Error, UTILS::LogFlag::Error);
      return;
    }
    entry.pText = GuiHelpersCommon::findWidget<MyGUI::TextBox>(entry.pRoot, "Text");
    entry.pNumber = GuiHelpersCommon::findWidget<MyGUI::TextBox>(entry.pRoot, "Number");
    entry.pIcon = GuiHelpersCommon::findWidget<MyGUI::ImageBox>(entry.pRoot, "Icon");
    entry.pBackground = GuiHelpersCommon::findWidget<MyGUI::Widget>(entry.pRoot, "Background");
  }
  MyGUI::Widget* pRoot = entry.pRoot;
  pRoot->setPosition(m_pPickupPanel->getWidth() / 2 - pRoot->getWidth() / 2,
                     m_pPickupPanel->getHeight() - pRoot->getHeight());
  const int iIconLeft = entry.pIcon != nullptr ? entry.pIcon->getLeft() : pRoot->getWidth();
  int iNumberWidth = 0, iNumberLeft = iIconLeft;
  if (entry.pNumber != nullptr) {
    entry.pNumber->setCaption("+" + std::to_string(iQuantity));
    // Measured after the caption is set, since the width depends on the text.
    iNumberWidth = entry.pNumber->getTextSize().width;
    iNumberLeft = iIconLeft - iNumberWidth;
    entry.pNumber->setCoord(iNumberLeft, entry.pNumber->getTop(), iNumberWidth, entry.pNumber->getHeight());
  }
  int iTextWidth = 0;
  if (entry.pText != nullptr) {
    // Titled as the other item windows title it: the description's title, else the shape's name.
    const std::string sTitle = itemTitle(item);
    // The added space keeps the title apart from the number to its right.
    entry.pText->setCaption(MyGUI::UString(GuiHelpersCommon::fitTextWithEllipsis(sTitle + " ", entry.pText)));
    iTextWidth = entry.pText->getTextSize().width;
    entry.pText->setPosition(iNumberLeft - entry.pText->getWidth(), entry.pText->getTop());
  }
  if (entry.pBackground != nullptr) {
    entry.pBackground->changeWidgetSkin(pickupBackgroundSkin(item));
    const int iIconWidth = entry.pIcon != nullptr ? entry.pIcon->getWidth() : 0;
    // The parts' widths plus a margin of 2% of the row: a 310 wide row with icon 40, number 25 and
    // text 90 gives 40 + 25 + 6 + 90 = 161. The left of 149 then puts the background's right edge
    // on the row's.
    const int iWidth = iIconWidth + iNumberWidth + int(float(pRoot->getWidth()) * 0.02f) + iTextWidth;
    const MyGUI::Widget* pText = entry.pText;
    const int iTop = pText != nullptr
                         ? pText->getBottom() - pText->getHeight() / 2 - entry.pBackground->getHeight() / 2
                         : entry.pBackground->getTop();
    entry.pBackground->setCoord(pRoot->getWidth() - iWidth, iTop, iWidth, entry.pBackground->getHeight());
  }
  for (PickupEntry& older : m_vecPickups) {
    // Slides from where the row is now, not from its slot, so a pickup arriving in mid-slide
    // causes no jump.
    older.iSlideStart = older.pRoot->getTop();
    older.fSlide = 0.0f;
    older.iSlot += 1;
    older.pRoot->setAlpha(1.0f);
  }
  // One clock serves all rows, so each new pickup also prolongs the display of the older ones.
  m_fPickupClock = 0.0f;
  // Any value at or past kPickupSlideTime means no slide; the new row appears in place.
  entry.fSlide = 5.0f;
  if (entry.pIcon != nullptr) {
    // Above the background, which the skin change put over it.
    entry.pIcon->detachFromWidget();
    entry.pIcon->attachToWidget(pRoot);
    GuiHelpersCommon::setItemIcon(entry.pIcon, item);
  }
  pRoot->setAlpha(0.0f);
  pRoot->setVisible(true);
  entry.iBaseTop = pRoot->getTop();
  m_vecPickups.push_back(std::move(entry));
}

// The row is hidden, not destroyed, so addToPickupDisplay() can reuse it. The active list's order
// changes, and references into it must not be used afterwards.
void SurvivalHudGui::retirePickup(size_t uIndex) {
  m_vecPickups[uIndex].pRoot->setVisible(false);
  m_vecSparePickups.push_back(std::move(m_vecPickups[uIndex]));
  // The check avoids moving the last entry onto itself.
  if (uIndex + 1 != m_vecPickups.size()) m_vecPickups[uIndex] = std::move(m_vecPickups.back());
  m_vecPickups.pop_back();
}

void SurvivalHudGui::updatePickups(float fDt) {
  if (m_vecPickups.empty()) return;
  // Each entry once, even when retiring one moves the last entry into its place.
  std::vector<MyGUI::Widget*> vecRoots;
  for (const PickupEntry& entry : m_vecPickups)
    vecRoots.push_back(entry.pRoot);
  // Walks a copy of the root pointers and looks each one up again, because indices shift as rows
  // retire while the roots stay unique.
  for (size_t uStep = vecRoots.size(); uStep-- > 0;) {
    size_t i = 0;
    while (i < m_vecPickups.size() && m_vecPickups[i].pRoot != vecRoots[uStep])
      ++i;
    if (i == m_vecPickups.size()) continue;
    PickupEntry& entry = m_vecPickups[i];
    const int iRowHeight = entry.pRoot->getHeight();
    if (entry.fSlide < kPickupSlideTime) {
      entry.fSlide = std::clamp(entry.fSlide + fDt, 0.0f, kPickupSlideTime);
      // Each slot is one row height above the base: base 200, height 40 and slot 2 give a top of
      // 120.
      const int iTarget = entry.iBaseTop - entry.iSlot * iRowHeight;
      const int iTop =
          entry.iSlideStart + int(float(iTarget - entry.iSlideStart) * entry.fSlide / kPickupSlideTime);
      entry.pRoot->setPosition(entry.pRoot->getLeft(), iTop);
      // A row pushed past the panel's top retires at once, without a fade-out. The continue is
      // needed because entry no longer refers to this row.
      if (iTop < 0) {
        retirePickup(i);
        continue;
      }
    }
    // The extra 0.1 s gives a frame the chance to land past the fade-in time, where r is 1 and the
    // row becomes fully opaque. The curve starts fast and eases out: r = 0.5 gives 0.75.
    if (entry.fAge <= kPickupFadeInTime + 0.1f) {
      const float r = std::clamp(entry.fAge, 0.0f, kPickupFadeInTime) / kPickupFadeInTime;
      entry.pRoot->setAlpha((2.0f - r) * r);
    } else if (m_fPickupClock >= kPickupDisplayTime - float(entry.iSlot) * kPickupFadeOutTime) {
      // Older rows reach this sooner: slot 0 at 7.85 s on the clock, slot 1 at 7.58, slot 2 at
      // 7.31. Each step equals one fade-out time, so a row starts to fade about when the one above
      // it is gone.
      entry.fFadeOut = std::clamp(entry.fFadeOut + fDt, 0.0f, kPickupFadeOutTime);
      const float u = entry.fFadeOut / kPickupFadeOutTime;
      // Slow at first and faster towards the end: u = 0.5 still leaves 0.75.
      entry.pRoot->setAlpha((1.0f + u) * (1.0f - u));
      if (u >= 1.0f) {
        entry.fAge += fDt;
        retirePickup(i);
        continue;
      }
    }
    entry.fAge += fDt;
  }
  // Advances only while rows are active, as an empty list returns early; the next pickup sets it
  // back to 0 anyway.
  m_fPickupClock += fDt;
}

void SurvivalHudGui::updateSelectedIcons() {
  const GuiBase* pExclusive =
      g_rigworkInGameGuiManager != nullptr ? g_rigworkInGameGuiManager->getExclusiveGui() : nullptr;
  // With no exclusive window the casts give null, so all three icons are deselected.
  const bool arrSelected[] = {dynamic_cast<const InventoryGui*>(pExclusive) != nullptr,
                              dynamic_cast<const LogbookGui*>(pExclusive) != nullptr,
                              dynamic_cast<const HandbookGui*>(pExclusive) != nullptr};
  // Widgets that are not buttons are skipped, and the state is written only when it differs.
  for (size_t u = 0; u < 3; ++u)
    for (MyGUI::Widget* pWidget : {m_arrBindings[u], m_arrIconBackgrounds[u]})
      if (auto* pButton = pWidget != nullptr ? pWidget->castType<MyGUI::Button>(false) : nullptr)
        if (pButton->getStateSelected() != arrSelected[u]) pButton->setStateSelected(arrSelected[u]);
}
