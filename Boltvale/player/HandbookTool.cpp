/*
 * Drives the handbook's animations and sounds and opens its window on a press. onAction does most
 * of the work: it passes the action to the base class, sets up models and state tables on a
 * pick-up, then switches the animation machines. The third-person machine is switched for whoever
 * holds the book, the first-person one only for the local player's tool. State tables are built
 * only by a pick-up, so that action has to come before the others.
 */
#include "Boltvale/player/HandbookTool.h"

#include "Boltvale/player/GameGuiServices.h"
#include "Boltvale/player/ToolRenderableLists.h"
#include "character/AnimatedCharacter.h"
#include "character/Character.h"
#include "character/ThirdPersonAnimation.h"
#include "effect/AudioManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolKindRegistration.h"
#include "gameplay/ToolManagerBase.h"

#include <atomic>

// Each row holds a state, its animation, the state that follows and whether looping is forced. By
// the third column equip_use runs into use and then into the looping useidle, while close_unequip
// runs into unequip and close returns to idle.
const std::array<HandbookTool::StateRow, 8> HandbookTool::kStates = {{
    {"equip", "handbook_pickup", "idle", false},
    {"equip_use", "handbook_pickup_special", "use", false},
    {"idle", "handbook_idle", "", true},
    {"use", "handbook_use_into", "useidle", false},
    {"useidle", "handbook_use_idle", "", true},
    {"unequip", "handbook_putdown", "", false},
    {"close", "handbook_use_exit", "idle", false},
    {"close_unequip", "handbook_use_exit_special", "unequip", false},
}};

const std::array<const char*, 14> HandbookTool::kMovement = {
    "handbook_idle",       "handbook_idle_relaxed",  "handbook_run_fwd",       "handbook_run_bwd",
    "handbook_sprint",     "handbook_jump",          "handbook_jump_up",       "handbook_jump_down",
    "handbook_jump_land",  "handbook_jump_land_fwd", "handbook_jump_land_bwd", "handbook_crouch_idle",
    "handbook_crouch_fwd", "handbook_crouch_bwd"};

namespace {
constexpr float kBlend = 0.2f;

// The states in which an equip must not disturb the book, from the special pick-up to reading.
bool isOpeningState(const std::string& sState) {
  return sState == "equip_use" || sState == "use" || sState == "useidle";
}
} // namespace

void HandbookTool::update(float fDt) {
  // Models owed to the character and lengths of states made before their animations loaded.
  catchUpLoadedAnimations(true);
  updateTpAnimations(fDt);
  updateFpAnimations(fDt);
}

// Replaces the whole state map but leaves the machine's current state name alone. Both views use
// the same rows and differ only in the function that makes the state.
void HandbookTool::buildStates(ToolAnimationMachine& machine, bool bFirstPerson) const {
  machine.m_mapStates.clear();
  for (const StateRow& row : kStates) {
    ToolAnimationState state =
        bFirstPerson ? makeFpAnimationState(row.szAnimation) : makeTpAnimationState(row.szAnimation);
    state.sAnimation = row.szAnimation;
    state.sNext = row.szNext;
    // The flag only switches looping on; for the other rows the value from the make function
    // stands.
    if (row.bAlwaysLooping) state.bLooping = true;
    // Both pick-ups start at full weight: nothing is blended in from before the book was held.
    const std::string sName = row.szName;
    if (sName == "equip" || sName == "equip_use") state.fWeight = 1.0f;
    machine.m_mapStates[sName] = state;
  }
}

void HandbookTool::playSound(const char* szEvent) const {
  if (g_rigworkAudioManager == nullptr) return;
  const std::shared_ptr<Character> pOwner = ownerCharacter();
  if (!pOwner) return;
  g_rigworkAudioManager->playEventAt(szEvent, pOwner->getWorldPosition(), pOwner->getWorldId(), Vec3(0.0f),
                                     false);
}

bool HandbookTool::onAction(const std::string& sName, bool bFromServer) {
  // The special pick-up and put-away equip and unequip the book as the plain ones do.
  const bool bEquip = sName == "equip" || sName == "equip_use";
  const bool bUnequip = sName == "unequip" || sName == "close_unequip";
  // The base class is given the plain names, while the machines below are given sName itself, so
  // the special animations still play.
  ClientTool::onAction(bEquip     ? std::string("equip")
                       : bUnequip ? std::string("unequip")
                                  : sName,
                       bFromServer);
  const bool bLocal = getTool() != nullptr && isLocalPlayerTool();
  if (bEquip) {
    const bool bBuilderBot = isLocalBuilderBot();
    giveTpRenderables(g_handbookRenderables.thirdPerson(bBuilderBot));
    ToolAnimationMachine& tp = getTpMachine();
    // Rebuilt on every pick-up; the current state's name survives the rebuild.
    buildStates(tp, false);
    for (size_t i = 0; i < kMovement.size(); ++i)
      tp.m_arrMovement[i] = kMovement[i];
    if (bLocal) {
      setFpRenderables(g_handbookRenderables.firstPerson(bBuilderBot));
      // The first-person states are built on the first local pick-up only, unlike the third-person
      // ones, which are rebuilt each time.
      if (!m_bFpAnimationsReady) {
        m_bFpAnimationsReady = true;
        buildStates(getFpMachine(), true);
      }
    }
    if (bFromServer) playSound("Handbook - Equip");
  } else if (sName == "unequip" && bFromServer) {
    playSound("Handbook - Unequip");
  }
  // An equip while the book is being opened or read leaves it open; an unequip while the special
  // put-away runs lets that run into "unequip" by itself.
  const std::string& sCurrent = getTpMachine().m_sCurrent;
  // The third-person state decides for both views: returning here leaves the first-person machine
  // as it is too. Models and states have been renewed above by then.
  if (sName == "equip" && isOpeningState(sCurrent)) return true;
  if (sName == "unequip" && sCurrent == "close_unequip") return true;
  getTpMachine().setState(sName, kBlend);
  if (bLocal) {
    // In first person, picking up and putting away switch without a blend, while opening and
    // closing take 0.2 s. The third-person machine blends in every case.
    const bool bAtOnce =
        sName == "equip" || sName == "equip_use" || sName == "unequip" || sName == "close_unequip";
    getFpMachine().setState(sName, bAtOnce ? 0.0f : kBlend);
  }
  return true;
}

ClientTool::EquippedUpdate HandbookTool::onEquippedUpdate(int32_t /*iSecondaryState*/, int32_t iPrimaryState,
                                                          bool /*bForceBuild*/, float /*fDt*/) {
  constexpr int32_t kPressed = 1;
  // Only the press opens the window, so holding the input does not ask for it again on each
  // update. The input is reported as taken over in any case, even without GUI services.
  if (iPrimaryState == kPressed && g_rigworkGameGuiServices != nullptr)
    g_rigworkGameGuiServices->openHandbook();
  EquippedUpdate result;
  result.bTookOver = true;
  return result;
}

size_t HandbookTool::preloadRenderables() { return g_handbookRenderables.preloadOnce("Handbook"); }

size_t registerHandbookTools(ToolManagerBase& tools) {
  const size_t uCount = registerBuiltInToolKind<HandbookTool>(tools, "handbook");
  // Models are preloaded only if at least one tool of this kind was registered.
  if (uCount > 0) HandbookTool::preloadRenderables();
  return uCount;
}
