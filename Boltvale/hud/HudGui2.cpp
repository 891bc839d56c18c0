/*
 * Each update turns what the local player looks at into hint lines, a crosshair tint and widget
 * states. addAimedHints appends its lines to a queue that addInteractionText also fills from
 * outside, and showLines then puts the first lines of that queue on the widgets and empties it, so
 * whatever was queued earlier wins the few places. The alert runs down in tick and the removal
 * progress arrives through postTick; update only reads both. Widgets exist only once initialize
 * has got past its checks, and since their pointers are tested for null before use, the rest of
 * the state works without them.
 */
#include "Boltvale/hud/HudGui2.h"

#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/player/ClientTool.h"
#include "Boltvale/player/MyPlayer.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/GameMode.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartControllers.h"
#include "request/RequestRules.h"
#include "shape/ShapeManager.h"
#include "world/WorldManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// The glyph of an action's first binding (key images, or orange key caps).
std::string keyOf(int iAction) {
  // Without key bindings every hint gets the same empty key, and showLines then keeps only the
  // first of them, because it skips a key it has already met.
  return g_rigworkKeyBindings != nullptr ? g_rigworkKeyBindings->makeBindingGlyphText(iAction, 0, true)
                                         : std::string();
}

// A line of the form (nothing, the key of an action, what it does).
std::vector<std::string> hint(int iAction, const char* szTag) { return {"", keyOf(iAction), szTag}; }

constexpr uint32_t kGameModeChallengeBuilder = 6;

// The child shape a look ray hit on a body; null when the body or the shape is gone.
std::shared_ptr<ChildShape> aimedShape(const RaycastResult& target) {
  if (g_rigworkCreationManager == nullptr || !g_rigworkCreationManager->getBody(int32_t(target.objectId)))
    return nullptr;
  const auto& vecShapes = g_rigworkCreationManager->getBodyChildShapes(int32_t(target.objectId));
  // The index comes from the ray, so it is checked against the present list: index 3 on a body
  // with three shapes gives null.
  return target.childIndex < vecShapes.size() ? vecShapes[target.childIndex] : nullptr;
}

std::shared_ptr<RigidBody> aimedBody(uint32_t uBodyId) {
  return g_rigworkCreationManager != nullptr ? g_rigworkCreationManager->getBody(int32_t(uBodyId)) : nullptr;
}

// Whether the game's rules keep the player from working on the body (its erase restriction).
bool eraseRestricted(const RigidBody& body) {
  return RequestRules::restrictionsOn() && (body.m_uRestrictions & ShapeRestriction::Erase) != 0;
}

} // namespace

void HudGui2::initialize() {
  // A second call leaves the existing widgets alone. A call made before the GUI exists changes
  // nothing, so a later one can still build them.
  if (m_pMainPanel != nullptr || g_rigworkGuiSystemManager == nullptr ||
      !g_rigworkGuiSystemManager->isCreated() || MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  const int32_t iLeft = gui.getGuiOffsetX(), iTop = gui.getGuiOffsetY();
  m_pMainPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty", MyGUI::IntCoord(iLeft, iTop, gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Left | MyGUI::Align::Top, "Back", "HUD");
  m_pMainPanel->setNeedKeyFocus(false);
  m_pMainPanel->setNeedMouseFocus(false);
  gui.loadLayout("$GAME_DATA/Gui/Layouts/Hud/Hud_MainHud.layout", m_pMainPanel);
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  // The root grows only after the layout has been loaded into a root of the GUI area's size and
  // offset. Its origin moves from the area's corner to the view's corner, which is why the pieces
  // are shifted below: with iLeft at 240, a piece at 100 goes to 340 and stays at the same place
  // on screen.
  m_pMainPanel->setCoord(0, 0, view.width, view.height);
  // The root now covers the whole view: the pieces laid out on the GUI area move with it.
  m_pCrossHairWidget = GuiHelpersCommon::findWidget(m_pMainPanel, "CrossHair");
  m_pProgress = GuiHelpersCommon::findWidget(m_pMainPanel, "Progress");
  m_pAlertPanel = GuiHelpersCommon::findWidget(m_pMainPanel, "AlertPanel");
  m_pAlert = GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pMainPanel, "Alert");
  for (MyGUI::Widget* p : {m_pCrossHairWidget, m_pProgress, m_pAlertPanel})
    if (p != nullptr) p->setPosition(p->getLeft() + iLeft, p->getTop() + iTop);
  if (m_pCrossHairWidget != nullptr) {
    m_crossHair.load(m_pCrossHairWidget);
    // Applies a setCrosshairShown call made before there was a widget.
    m_pCrossHairWidget->setVisible(m_bCrosshairShown);
  }
  if (m_pProgress != nullptr) m_pProgress->setVisible(false);
  if (m_pAlertPanel != nullptr) m_pAlertPanel->setAlpha(0.0f);
  // Two hint lines under the crosshair, 14/360 of the area's height each, 5/360 apart.
  const int32_t iHeight = gui.getGuiHeight();
  // In an area 1080 high a line is 42 high with a gap of 15, so the first line starts 663 below
  // the area's top and the second 720.
  const int32_t iLine = int32_t(float(iHeight) * 0.03888889f), iGap = int32_t(float(iHeight) * 0.01388889f);
  int32_t iLineTop = iTop + int32_t(float(iHeight) * 0.6138889f);
  for (size_t i = 0; i < kLineWidgets; ++i) {
    // Created with no width and at the left edge; showLines centres the line each time it sets a
    // text.
    auto* pLine = m_pMainPanel->createWidget<MyGUI::HyperTextLine>(
        "PanelEmpty", MyGUI::IntCoord(0, iLineTop, 0, iLine), MyGUI::Align::Left | MyGUI::Align::Top,
        "InteractionText" + std::to_string(i));
    pLine->setNeedMouseFocus(false);
    pLine->setVisible(false);
    pLine->setFontName("Heading");
    pLine->setTextShadow(true);
    pLine->setTextShadowColour(MyGUI::Colour(0.0f, 0.0f, 0.0f, 0.5f));
    m_arrLines[i] = pLine;
    iLineTop += iLine + iGap;
  }
  m_arrShownLines.fill(std::string());
}

void HudGui2::shutdown() {
  m_crossHair.release();
  m_arrLines.fill(nullptr);
  m_pCrossHairWidget = m_pProgress = m_pAlertPanel = nullptr;
  m_pAlert = nullptr;
  GuiBase::shutdown();
}

void HudGui2::setCrosshairShown(bool bShown) {
  // Kept even without a widget, so that initialize can apply it later.
  m_bCrosshairShown = bShown;
  if (m_pCrossHairWidget != nullptr) m_pCrossHairWidget->setVisible(bShown);
}

void HudGui2::showAlert(const std::string& sText, float fSeconds) {
  // A new alert replaces the running one, text and time together; nothing is queued. A negative
  // time counts as 0, which update shows as fully transparent.
  m_sAlertText = sText;
  m_fAlertTimeLeft = std::max(0.0f, fSeconds);
}

void HudGui2::tick(float fDt) {
  if (m_fAlertTimeLeft <= 0.0f) return;
  // Clamping makes the end exactly 0, which the comparison below relies on: 0.01 seconds left and
  // a step of 0.016 give 0, and the text is cleared.
  m_fAlertTimeLeft = std::max(0.0f, m_fAlertTimeLeft - fDt);
  if (m_fAlertTimeLeft == 0.0f) m_sAlertText.clear();
}

void HudGui2::update(float fDt) {
  if (g_rigworkMyPlayer != nullptr) {
    // Without a tool the crosshair closes and shows fully.
    const std::shared_ptr<ClientTool>& pTool = g_rigworkMyPlayer->getEquippedTool();
    m_crossHair.m_fTargetAlpha = pTool ? pTool->getCrossHairAlpha() : 1.0f;
    m_crossHair.m_fTargetSpread = pTool ? pTool->getDispersionFraction() : 0.0f;
    // Has to come before showLines, which empties the queue; the other way round these hints would
    // appear one update late.
    m_bHighlight = addAimedHints(g_rigworkMyPlayer->getLookTarget());
    if (m_bHighlight)
      m_crossHair.setColour(kHighlight[0], kHighlight[1], kHighlight[2], kHighlight[3]);
    else
      m_crossHair.setColour(1.0f, 1.0f, 1.0f, 1.0f);
    m_crossHair.update(fDt);
  }
  showLines();
  // The ring's frame: 1 + floor(f * 359). The ring has 360 frames: a script's fraction past 1 shows
  // the full ring (and never reaches the integer conversion out of its range).
  const float fProgress = std::min(m_fRemovalProgress, 1.0f);
  // Truncating the negated product rounds towards zero, the same as the floor of the positive one:
  // 0.5 gives -179.5, then -179, then frame 180. The smallest progress gives frame 1 and a full
  // one 360.
  m_sProgressFrame =
      fProgress > 0.0f ? std::to_string(1 - int32_t(std::trunc(fProgress * -359.0f))) : std::string();
  if (m_pProgress != nullptr) {
    m_pProgress->setVisible(fProgress > 0.0f);
    if (fProgress > 0.0f)
      if (auto* pImage = m_pProgress->castType<MyGUI::ImageBox>(false)) pImage->setItemName(m_sProgressFrame);
  }
  // The time left serves as the alpha, so an alert is opaque until its last second and then fades:
  // 0.4 seconds left give 0.4.
  if (m_pAlertPanel != nullptr) m_pAlertPanel->setAlpha(std::min(m_fAlertTimeLeft, 1.0f));
  // The replacing form resolves "#{...}" language tags in the text.
  if (m_pAlert != nullptr) m_pAlert->setCaptionWithReplacing(m_sAlertText);
}

void HudGui2::addInteractionText(std::vector<std::string> vecParts) {
  // An empty line would still take one of the few places on screen.
  if (vecParts.empty()) return;
  if (vecParts.size() > 5) vecParts.resize(5);
  m_vecLines.push_back(std::move(vecParts));
}

std::string HudGui2::composeLine(const std::vector<std::string>& vecParts) {
  // A single part goes through without paragraph tags, while {"", key, "text"} becomes "<p></p>",
  // the key, then "<p>text</p>".
  if (vecParts.size() == 1) return vecParts[0];
  std::string sLine;
  for (size_t i = 0; i < vecParts.size(); ++i)
    sLine += i % 2 == 0 ? "<p>" + vecParts[i] + "</p>" : vecParts[i];
  return sLine;
}

bool HudGui2::addAimedHints(const RaycastResult& target) {
  const MyPlayer* pPlayer = g_rigworkMyPlayer;
  if (pPlayer == nullptr || m_bInteractionSuppressed) return false;
  const std::shared_ptr<Character> pCharacter = pPlayer->getCharacter();
  if (!target.valid || !pCharacter || pCharacter->isSeated() || pCharacter->isDowned()) return false;
  const bool bCarrying = pPlayer->getInventory().isCarrying();
  // With a valid place to put it, putting the carried thing down is the only hint added. Without
  // one the look target is still examined, but the later bCarrying tests hold back using and
  // picking up.
  if (bCarrying && isPlacementValid()) {
    addInteractionText(hint(KeyBindings::kActionCreate, "#{INTERACTION_PUT_DOWN}"));
    return false;
  }
  const uint32_t uGameMode = g_rigworkWorldManager != nullptr ? g_rigworkWorldManager->getGameMode() : 0;
  bool bHighlight = false;
  std::shared_ptr<ControllerBase> pPart;
  std::shared_ptr<Harvestable> pHarvestable;
  bool bPickUp = false;
  switch (target.type) {
  case PhysicsProxyType::Body: {
    // Any body of shapes is something to work on, unless the rules keep it from the player.
    if (const std::shared_ptr<RigidBody> pBody = aimedBody(target.objectId);
        pBody && !g_rigworkCreationManager->getBodyChildShapes(pBody->getBodyId()).empty())
      bHighlight = !eraseRestricted(*pBody);
    pPart = MyPlayer::aimedPart(target, true);
    const std::shared_ptr<ChildShape> pShape = aimedShape(target);
    // The highlight and the part found above stay in force when the shape itself is gone.
    if (!pShape) break;
    // A limited inventory takes parts it may carry into the hands, outside the challenge modes.
    bPickUp = RequestRules::limitedInventory() && uGameMode != MyPlayer::kGameModeChallenge &&
              uGameMode != kGameModeChallengeBuilder && RequestRules::canCarry(*pShape, pPart.get());
    if (g_rigworkShapeManager != nullptr &&
        (g_rigworkShapeManager->getShapeFlags(pShape->getUuid()) & ShapeFlag::Harvest) != 0)
      addInteractionText(hint(KeyBindings::kActionUse, "#{INTERACTION_REFINE}"));
    break;
  }
  case PhysicsProxyType::Joint: {
    pPart = MyPlayer::aimedPart(target, true);
    const std::shared_ptr<Joint> pJoint =
        g_rigworkCreationManager != nullptr ? g_rigworkCreationManager->getJoint(target.objectId) : nullptr;
    // Body A alone decides for a joint; without one the joint itself gives no highlight.
    if (const std::shared_ptr<RigidBody> pBody = pJoint ? pJoint->getBodyA() : nullptr)
      bHighlight = !eraseRestricted(*pBody);
    break;
  }
  case PhysicsProxyType::Lift: {
    const std::shared_ptr<Lift> pLift = pPlayer->getOwnedLift();
    // Only the player's own lift gives hints, so another player's lift shows neither line nor
    // highlight.
    if (uGameMode != MyPlayer::kGameModeChallenge && pLift && pLift->getId() == target.objectId) {
      // Five parts put two keys on one line, leaving the second place free for the use hint.
      addInteractionText({"", keyOf(KeyBindings::kActionLiftUp), "#{INTERACTION_UP}",
                          keyOf(KeyBindings::kActionLiftDown), "#{INTERACTION_DOWN}"});
      // Survival lifts are not used from the outside.
      if (uGameMode != MyPlayer::kGameModeSurvival &&
          g_rigworkCustomGameSettings.kindFor(uGameMode) != uint32_t(BuiltInContent::Survival)) {
        addInteractionText(hint(KeyBindings::kActionUse, "#{INTERACTION_USE}"));
        bHighlight = true;
      }
    }
    break;
  }
  case PhysicsProxyType::Character: {
    const std::shared_ptr<Character> pOther =
        g_rigworkCharacterManager != nullptr
            ? g_rigworkCharacterManager->getCharacter(int32_t(target.objectId), true)
            : nullptr;
    if (pOther) bHighlight = pOther->canInteract(pCharacter->getId());
    break;
  }
  case PhysicsProxyType::Harvestable:
    pHarvestable = g_rigworkHarvestableManager != nullptr
                       ? g_rigworkHarvestableManager->getHarvestable(int32_t(target.objectId))
                       : nullptr;
    break;
  default:
    break;
  }
  if (pPart) {
    const int32_t iType = pPart->getControllerType();
    // Item stacks, simple parts and the two passive kinds show no use hint.
    const bool bPassive = iType == 18 || iType == 20 || iType == 23 || iType == 25;
    // A scripted part is used only when its script takes the use itself: one that only answers
    // whether it could be would take the key and do nothing.
    const auto* pScripted = iType == ScriptController::kControllerType
                                ? dynamic_cast<const ScriptController*>(pPart.get())
                                : nullptr;
    // If the cast fails, pScripted is null and the part is judged by canInteract like any other.
    const bool bUnusedScript =
        pScripted != nullptr && !classHasCallback(pScripted->m_scriptClassValues, "client_onInteract");
    // A usable part turns the highlight on even where the erase restriction left it off. Tinkering
    // below adds a line but no highlight, and is offered while carrying too.
    if (!bCarrying && !bPassive && !bUnusedScript && pPart->canInteract(pCharacter)) {
      addInteractionText(hint(KeyBindings::kActionUse, "#{INTERACTION_USE}"));
      bHighlight = true;
    }
    if (pPart->canTinker(pCharacter))
      addInteractionText(hint(KeyBindings::kActionTinker, "#{INTERACTION_TINKER}"));
  }
  // Queued last, so it is the first to drop out: a shape with both a refine and a use hint has
  // filled the two places already.
  if (!bCarrying && bPickUp) addInteractionText(hint(KeyBindings::kActionAttack, "#{INTERACTION_PICK_UP}"));
  if (!bCarrying && pHarvestable &&
      (pHarvestable->canInteract(pCharacter->getId()) || pHarvestable->canErase()))
    bHighlight = true;
  return bHighlight;
}

void HudGui2::showLines() {
  if (m_bInteractionSuppressed) m_vecLines.clear();
  std::set<std::string> setKeys;
  size_t uWidget = 0;
  for (const std::vector<std::string>& vecParts : m_vecLines) {
    if (uWidget == kLineWidgets) break;
    // A line without a key is never a duplicate. A skipped line does not advance uWidget, so the
    // next one takes its place.
    if (vecParts.size() >= 2 && !setKeys.insert(vecParts[1]).second) continue;
    if (vecParts.size() >= 4 && !setKeys.insert(vecParts[3]).second) continue;
    const std::string sLine = composeLine(vecParts);
    if (MyGUI::HyperTextLine* pLine = m_arrLines[uWidget]) {
      pLine->setLineText(sLine);
      // Centred after the text is set, as the width depends on the text.
      pLine->setPosition(pLine->getParent()->getWidth() / 2 - pLine->getWidth() / 2, pLine->getTop());
      pLine->setVisible(true);
    }
    // Recorded even without a widget, so getShownLines gives the same answer without a GUI.
    m_arrShownLines[uWidget++] = sLine;
  }
  for (; uWidget < kLineWidgets; ++uWidget) {
    // Otherwise a line from the previous update would stay on screen.
    if (m_arrLines[uWidget] != nullptr) m_arrLines[uWidget]->setVisible(false);
    m_arrShownLines[uWidget].clear();
  }
  // Lines last for one update, so a hint that should stay must be added again every frame.
  m_vecLines.clear();
}
