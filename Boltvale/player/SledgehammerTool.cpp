/*
 * Turns the local player's buttons into swings and guards, plays them in both animation machines
 * and works out what a swing hits. Control runs in a loop: step reads the buttons and sends a tool
 * event, onAction puts the machines into the state of that name, and update advances them and
 * notices when a swing has run into its exit. The swing index, timer and flags carry a swing
 * across those calls. The equip event has to come first, as it builds the states the rest looks
 * up.
 */
#include "Boltvale/player/SledgehammerTool.h"

#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/player/ToolRenderableLists.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/Joint.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "creation/CreationManager.h"
#include "effect/AudioManager.h"
#include "gameplay/MeleeManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolKindRegistration.h"
#include "gameplay/ToolManagerBase.h"
#include "physics/PhysicsBase.h"
#include "physics/PhysicsTypes.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>

const Uuid SledgehammerTool::kAttack = Uuid::fromString("e7fa1286-152e-463b-a126-100478f50aa8");
const Uuid SledgehammerTool::kItem = Uuid::fromString("6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8f01");

// The host passes on no harder or longer blow than the hammer's.
static_assert(SledgehammerTool::kReach <= MeleeManager::kMaxPeerReach &&
              SledgehammerTool::kPower <= MeleeManager::kMaxPeerPower &&
              SledgehammerTool::kDamage <= MeleeManager::kMaxPeerDamage);

// A chain moves on with 1 - index, so there must be exactly two swings. Each attack and exit name
// must also be a row in both state tables, since the attack is sent as an event and update knows a
// finished swing by its exit's name.
const std::array<SledgehammerTool::Swing, 2> SledgehammerTool::kSwings = {{
    {"sledgehammer_attack1", "sledgehammer_exit1", 0.14f},
    {"sledgehammer_attack2", "sledgehammer_exit2", 0.14f},
}};

// A row's blend time takes effect when its animation runs out: an attack's 0 puts its exit at full
// weight in the next update, while an exit's 0.2 fades to idle over 0.2 seconds.
const std::array<SledgehammerTool::StateRow, 10> SledgehammerTool::kTpStates = {{
    {"equip", "sledgehammer_pickup", "idle", 0.2f, false},
    {"unequip", "sledgehammer_putdown", "", 0.2f, false},
    {"idle", "sledgehammer_idle", "", 0.2f, true},
    {"idle_relaxed", "sledgehammer_idle_relaxed", "", 0.2f, true},
    {"sledgehammer_attack1", "sledgehammer_attack1", "sledgehammer_exit1", 0.0f, false},
    {"sledgehammer_exit1", "sledgehammer_exit1", "idle", 0.2f, false},
    {"sledgehammer_attack2", "sledgehammer_attack2", "sledgehammer_exit2", 0.0f, false},
    {"sledgehammer_exit2", "sledgehammer_exit2", "idle", 0.2f, false},
    {"guard_break", "sledgehammer_guard_break", "idle", 0.2f, false},
    {"guard_hit", "sledgehammer_guard_hit", "guard_idle", 0.2f, false},
}};

// In first person the exits hand over to idle at once.
const std::array<SledgehammerTool::StateRow, 9> SledgehammerTool::kFpStates = {{
    {"equip", "sledgehammer_pickup", "idle", 0.2f, false},
    {"unequip", "sledgehammer_putdown", "", 0.2f, false},
    {"idle", "sledgehammer_idle", "", 0.2f, true},
    {"sledgehammer_attack1", "sledgehammer_attack1", "sledgehammer_exit1", 0.0f, false},
    {"sledgehammer_exit1", "sledgehammer_exit1", "idle", 0.0f, false},
    {"sledgehammer_attack2", "sledgehammer_attack2", "sledgehammer_exit2", 0.0f, false},
    {"sledgehammer_exit2", "sledgehammer_exit2", "idle", 0.0f, false},
    {"guard_break", "sledgehammer_guard_break", "idle", 0.2f, false},
    {"guard_hit", "sledgehammer_guard_hit", "guard_idle", 0.2f, false},
}};

// Copied by index into m_arrMovement, so the order must be that of
// ToolAnimationMachine::kMovementSlotNames; the 14 names stop before the three swimming slots.
const std::array<const char*, 14> SledgehammerTool::kMovement = {
    "sledgehammer_idle",          "sledgehammer_idle_relaxed",  "sledgehammer_run_fwd",
    "sledgehammer_run_bwd",       "sledgehammer_sprint",        "sledgehammer_jump",
    "sledgehammer_jump_up",       "sledgehammer_jump_down",     "sledgehammer_jump_land",
    "sledgehammer_jump_land_fwd", "sledgehammer_jump_land_bwd", "sledgehammer_crouch_idle",
    "sledgehammer_crouch_fwd",    "sledgehammer_crouch_bwd"};

namespace {
constexpr float kReady = 1.1920929e-7f;
constexpr int32_t kSweepMask = 0x9787;
constexpr float kBlend = 0.2f;

bool isAttackState(const std::string& sName) {
  return sName == SledgehammerTool::kSwings[0].szAttack || sName == SledgehammerTool::kSwings[1].szAttack;
}

// guard_exit is left out, so a new press while the guard is coming down raises it again. guard_hit
// is left out too: a release during it takes effect once it has handed over to guard_idle.
bool isGuardRaised(const std::string& sState) { return sState == "guard_into" || sState == "guard_idle"; }

// The loaders leave a state's animation empty while it is not loaded; named, it takes its length
// once it is (catchUpLoadedAnimations).
void nameStates(ToolAnimationMachine& machine, const char* szPrefix,
                std::initializer_list<std::pair<const char*, const char*>> names) {
  for (const auto& [szState, szAnimation] : names) {
    auto it = machine.m_mapStates.find(szState);
    if (it != machine.m_mapStates.end() && it->second.sAnimation.empty())
      it->second.sAnimation = std::string(szPrefix) + szAnimation;
  }
}

ToolAnimationState rowState(const SledgehammerTool::StateRow& row, ToolAnimationState state) {
  state.sAnimation = row.szAnimation;
  state.sNext = row.szNext;
  state.fBlendTime = row.fBlendTime;
  if (row.bLooping) state.bLooping = true;
  // The pick-up starts at full weight: nothing is blended in from before the hammer was held.
  if (std::string(row.szName) == "equip") state.fWeight = 1.0f;
  return state;
}
} // namespace

// The timer runs on plain frame time even while a hit pause slows the animation, so it can reach 0
// before the attack state ends.
void SledgehammerTool::tick(float fDt) { m_fSwingTimer = std::max(m_fSwingTimer - fDt, 0.0f); }

void SledgehammerTool::buildTpStates() {
  ToolAnimationMachine& tp = getTpMachine();
  tp.m_mapStates.clear();
  for (const StateRow& row : kTpStates)
    tp.m_mapStates[row.szName] = rowState(row, makeTpAnimationState(row.szAnimation));
  tp.addGuardStates();
  nameStates(tp, "sledgehammer_",
             {{"guard_into", "guard_into"}, {"guard_idle", "guard_idle"}, {"guard_exit", "guard_exit"}});
  for (size_t i = 0; i < kMovement.size(); ++i)
    tp.m_arrMovement[i] = kMovement[i];
  // These third-person lengths stand in until the first-person ones are known. While the first
  // swing's length is still 0, step starts no swing.
  for (size_t i = 0; i < kSwings.size(); ++i)
    m_arrSwingDuration[i] = tp.m_mapStates[kSwings[i].szAttack].fDuration;
}

void SledgehammerTool::buildFpStates() {
  ToolAnimationMachine& fp = getFpMachine();
  fp.m_mapStates.clear();
  for (const StateRow& row : kFpStates)
    fp.m_mapStates[row.szName] = rowState(row, makeFpAnimationState(row.szAnimation));
  fp.addFpSequence("sprint_into", "sprint_idle", "sprint_exit", "sledgehammer_sprint_into",
                   "sledgehammer_sprint_idle", "sledgehammer_sprint_exit");
  fp.addFpSequence("guard_into", "guard_idle", "guard_exit", "sledgehammer_guard_into",
                   "sledgehammer_guard_idle", "sledgehammer_guard_exit");
  nameStates(fp, "sledgehammer_",
             {{"sprint_into", "sprint_into"},
              {"sprint_idle", "sprint_idle"},
              {"sprint_exit", "sprint_exit"},
              {"guard_into", "guard_into"},
              {"guard_idle", "guard_idle"},
              {"guard_exit", "guard_exit"}});
  takeSwingDurations();
}

// Only a positive length is taken over: an attack state whose animation has not loaded has length
// 0, which would otherwise wipe the one buildTpStates put there.
void SledgehammerTool::takeSwingDurations() {
  const auto& states = getFpMachine().m_mapStates;
  for (size_t i = 0; i < kSwings.size(); ++i) {
    auto it = states.find(kSwings[i].szAttack);
    if (it != states.end() && it->second.fDuration > 0.0f) m_arrSwingDuration[i] = it->second.fDuration;
  }
}

void SledgehammerTool::playAtOwner(const char* szEvent) const {
  if (g_rigworkAudioManager == nullptr) return;
  const std::shared_ptr<Character> pOwner = ownerCharacter();
  if (!pOwner) return;
  g_rigworkAudioManager->playEventAt(szEvent, pOwner->getWorldPosition(), pOwner->getWorldId(), Vec3(0.0f),
                                     false);
}

// Runs for tool events and, for the sprint pose, straight from step. The same name drives both
// machines, and a machine without a state of that name stays as it was.
bool SledgehammerTool::onAction(const std::string& sName, bool bFromServer) {
  ClientTool::onAction(sName, bFromServer);
  const bool bLocal = getTool() != nullptr && isLocalPlayerTool();
  if (sName == "equip") {
    const bool bBuilderBot = isLocalBuilderBot();
    giveTpRenderables(g_sledgehammerRenderables.thirdPerson(bBuilderBot));
    if (getTpMachine().m_mapStates.empty()) buildTpStates();
    if (bLocal) {
      setFpRenderables(g_sledgehammerRenderables.firstPerson(bBuilderBot));
      if (!m_bFpAnimationsReady) {
        m_bFpAnimationsReady = true;
        buildFpStates();
      }
    }
    if (bFromServer) playAtOwner("Sledgehammer - Equip");
  } else if (sName == "unequip" && bFromServer) {
    playAtOwner("Sledgehammer - Unequip");
  }
  const bool bAttack = isAttackState(sName);
  ToolAnimationMachine& tp = getTpMachine();
  // The sprint states have no third-person row, so a sprint event passes this machine by. An
  // attack gets blend time 0 and so has full weight in the next update.
  if (auto it = tp.m_mapStates.find(sName); it != tp.m_mapStates.end()) {
    if (bAttack) it->second.fSpeed = 1.0f;
    tp.setState(sName, bAttack ? 0.0f : kBlend);
  }
  if (!bLocal) return false;
  ToolAnimationMachine& fp = getFpMachine();
  // A hit pause may have left the swing slowed.
  if (bAttack)
    if (auto it = fp.m_mapStates.find(sName); it != fp.m_mapStates.end()) it->second.fSpeed = 1.0f;
  // The search matches guard_exit too, so sprinting stays blocked until the lowered guard has
  // handed over to idle, where update lifts the block.
  setBlockSprint(bAttack || sName.find("guard") != std::string::npos);
  // Switching to one half of an into and exit pair while the other half plays starts it at the
  // mirrored point, so a guard raised halfway comes down from there. Other names start from time
  // 0.
  if (sName == "guard_into")
    fp.switchReversing("guard_into", "guard_exit", kBlend);
  else if (sName == "guard_exit")
    fp.switchReversing("guard_exit", "guard_into", 0.0f);
  else if (sName == "sprint_into")
    fp.switchReversing("sprint_into", "sprint_exit", 0.0f);
  else if (sName == "sprint_exit")
    fp.switchReversing("sprint_exit", "sprint_into", 0.0f);
  else
    fp.setState(sName, bAttack || sName == "equip" || sName == "unequip" ? 0.0f : kBlend);
  return false;
}

void SledgehammerTool::update(float fDt) {
  // Models owed to the character and lengths of states made before their animations loaded; the
  // swings' lengths follow their first-person animations once those are there.
  catchUpLoadedAnimations(true);
  updateTpAnimations(fDt);
  if (getTool() == nullptr || !isLocalPlayerTool()) return;
  takeSwingDurations();
  ToolAnimationMachine& fp = getFpMachine();
  const Swing& swing = kSwings[m_uSwingIndex];
  if (fp.m_sCurrent == swing.szAttack) {
    // A fresh pause freezes the swing and lets it go again along the fourth power.
    const float c = std::clamp(m_fHitPause / kHitPause, 0.0f, 1.0f);
    // With 0.075 s left c is 1 and the speed 0; with 0.0375 s left the speed is 0.5 to the fourth
    // power, 0.0625; with nothing left it is 1, the normal pace.
    fp.m_mapStates[swing.szAttack].fSpeed = std::pow(1.0f - c, 4.0f);
    m_fHitPause = std::max(m_fHitPause - fDt, 0.0f);
  }
  const std::string sBefore = fp.m_sCurrent;
  updateFpAnimations(fDt);
  if (fp.m_sCurrent == sBefore) return;
  if (m_bComboQueued && sBefore == swing.szAttack && fp.m_sCurrent == swing.szExit) {
    // The swing ran out into its exit with the next one asked for: the other swing follows.
    startSwing(1 - m_uSwingIndex);
    // Blocked here at once, because the machine may still stand in the exit state until the
    // attack's event reaches onAction.
    setBlockSprint(true);
  } else {
    setBlockSprint(fp.m_sCurrent.find("guard") != std::string::npos);
  }
}

void SledgehammerTool::startSwing(uint32_t uIndex) {
  m_uSwingIndex = uIndex;
  sendEvent(kSwings[uIndex].szAttack);
  if (g_rigworkAudioManager != nullptr)
    g_rigworkAudioManager->playEvent("Sledgehammer - Swing", AudioRequest::kEveryWorld);
  m_bHitPending = true;
  m_bComboQueued = false;
  // Holds off another start while the event is on its way and the machine does not show the attack
  // yet; without it a held button would send the swing again on the next call.
  m_fSwingTimer = m_arrSwingDuration[uIndex];
}

ClientTool::EquippedUpdate SledgehammerTool::onEquippedUpdate(int32_t iSecondaryState, int32_t iPrimaryState,
                                                              bool /*bForceBuild*/, float /*fDt*/) {
  static const RaycastResult s_none;
  return step(iSecondaryState, iPrimaryState,
              g_rigworkMyPlayer != nullptr ? g_rigworkMyPlayer->getLookTarget() : s_none);
}

// The hit is handled first, so a swing started further down can strike at the next call at the
// earliest. It falls on the first call at or past the hit time: with frames of 0.05 s, a hit time
// of 0.14 is met at 0.15.
ClientTool::EquippedUpdate SledgehammerTool::step(int32_t iSecondaryState, int32_t iPrimaryState,
                                                  const RaycastResult& look) {
  constexpr int32_t kIdle = 0, kPressed = 1, kHeld = 2, kReleased = 3;
  ToolAnimationMachine& fp = getFpMachine();
  const Swing& swing = kSwings[m_uSwingIndex];
  // 1. The hit, once a swing, at its hit time into the attack state.
  if (m_bHitPending && fp.m_sCurrent == swing.szAttack && swing.fHitTime != 0.0f &&
      fp.m_mapStates[swing.szAttack].fTime >= swing.fHitTime) {
    // Cleared before the strike, so a swing has one try even when strike returns early.
    m_bHitPending = false;
    strike(look);
  }
  // 2. The primary swings, or queues the next swing late in one.
  if (iPrimaryState == kPressed || iPrimaryState == kHeld) {
    // Any state but the running attack will do, the exit or a raised guard included, once the
    // timer is out. A start from here is the first swing; the second comes only from the chain in
    // update.
    if (fp.m_sCurrent != kSwings[m_uSwingIndex].szAttack) {
      // A swing whose animation has not loaded yet has no length: it waits for it.
      if (m_fSwingTimer <= kReady && m_arrSwingDuration[0] > 0.0f) startSwing(0);
    } else if (m_fSwingTimer < m_arrSwingDuration[m_uSwingIndex] - kChainAfter) {
      // In a swing 1 s long this opens once the timer is below 0.75. A button held past that point
      // counts like a press, and letting go afterwards does not take the request back.
      m_bComboQueued = true;
    }
  }
  // 3, 4. The secondary raises the guard on its press and lowers it once let go.
  if (iSecondaryState == kPressed && !isGuardRaised(fp.m_sCurrent) && m_fSwingTimer <= kReady)
    sendEvent("guard_into");
  // Idle counts as well as released: if the button is let go before guard_into has arrived, the
  // release frame finds no raised guard and a later idle frame lowers it.
  if ((iSecondaryState == kIdle || iSecondaryState == kReleased) && isGuardRaised(fp.m_sCurrent))
    sendEvent("guard_exit");
  // 5, 6. The sprint pose, here alone.
  if (isSprinting() && fp.m_sCurrent == "idle" && m_fSwingTimer <= kReady) onAction("sprint_into", true);
  if (!isSprinting() && (fp.m_sCurrent == "sprint_into" || fp.m_sCurrent == "sprint_idle"))
    onAction("sprint_exit", true);
  EquippedUpdate result;
  result.bTookOver = true;
  result.bSuppressDestruction = true;
  return result;
}

// The timer is not reset and goes on counting in tick, so putting the hammer away and taking it
// out again does not make the next swing ready sooner.
void SledgehammerTool::deactivate() {
  ClientTool::deactivate();
  m_bHitPending = false;
}

bool SledgehammerTool::isSwinging() const {
  const std::string& sCurrent = const_cast<SledgehammerTool*>(this)->getFpMachine().m_sCurrent;
  return isAttackState(sCurrent);
}

// The melee attack goes out whenever there is a character and a usable ray; the sweep after it
// only sets the hit pause. A missing world or physics therefore costs the pause, not the attack.
void SledgehammerTool::strike(const RaycastResult& look) {
  const std::shared_ptr<Tool> pTool = getTool();
  const int32_t iPlayerId = pTool ? pTool->getPlayerId() : -1;
  std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager && pTool ? g_rigworkPlayerManager->getPlayer(iPlayerId) : nullptr;
  std::shared_ptr<Character> pCharacter =
      pPlayer && g_rigworkCharacterManager
          ? g_rigworkCharacterManager->getCharacter(pPlayer->m_iCharacterId, true)
          : nullptr;
  const Vec3 rayStart(look.originWorld.x(), look.originWorld.y(), look.originWorld.z());
  const Vec3 rayVector(look.directionWorld.x(), look.directionWorld.y(), look.directionWorld.z());
  const float fLength = glm::length(rayVector);
  // A look ray without a way (no world to cast in) has nothing to strike along.
  if (!pCharacter || !(fLength > 0.0f) || !std::isfinite(fLength)) return;
  // Scaled to kReach whatever the ray's own length: a direction of (0, 3, 0) has length 3 and
  // becomes (0, 2.4, 0).
  const Vec3 range = rayVector / fLength * kReach;
  if (g_rigworkMeleeManager)
    g_rigworkMeleeManager->meleeAttack(kAttack, kDamage, pCharacter->getWorldId(), rayStart, range,
                                       MeleeManager::kPlayerAttacker, iPlayerId, 0, kPower);
  // The swing's own sweep decides whether it freezes for a moment.
  std::shared_ptr<World> pWorld =
      g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(pCharacter->getWorldId()) : nullptr;
  if (!pWorld || !pWorld->m_pPhysics) return;
  // The striker's own collision object is left out, as the ray starts at the player and the sweep
  // could otherwise end on it.
  std::set<const btCollisionObject*> setIgnore;
  if (const std::shared_ptr<CharacterPhysicsProxy>& pProxy = pCharacter->getPhysicsProxy())
    if (pProxy->m_pInterpolatedRaycastCollisionObject)
      setIgnore.insert(pProxy->m_pInterpolatedRaycastCollisionObject);
  btSphereShape sphere(kSweepRadius);
  sphere.setMargin(kSweepRadius);
  RaycastResult hit;
  if (pWorld->m_pPhysics->convexSweepIgnoring(
          EPhysicsCastWorld::InterpolatedRaycastWorld, &sphere, btVector3(rayStart.x, rayStart.y, rayStart.z),
          btVector3(range.x, range.y, range.z), hit, setIgnore, -1, kSweepMask) &&
      countsForHitPause(hit))
    m_fHitPause = kHitPause;
}

bool SledgehammerTool::countsForHitPause(const RaycastResult& hit) {
  if (!hit.valid) return false;
  switch (hit.type) {
  case PhysicsProxyType::TerrainSurface:
  case PhysicsProxyType::TerrainAsset:
  case PhysicsProxyType::Lift:
  case PhysicsProxyType::Character:
  case PhysicsProxyType::Harvestable:
    return true;
  case PhysicsProxyType::Body: {
    // The body is looked up before its child shapes are asked for, so a hit on a body that is
    // already gone causes no pause.
    if (!g_rigworkCreationManager || !g_rigworkCreationManager->getBody(int32_t(hit.objectId))) return false;
    const auto& vecChildren = g_rigworkCreationManager->getBodyChildShapes(int32_t(hit.objectId));
    // The index comes from the physics hit and the list from the creation, so the range is checked
    // before the element is read.
    return hit.childIndex < vecChildren.size() && vecChildren[hit.childIndex] != nullptr;
  }
  case PhysicsProxyType::Joint: {
    std::shared_ptr<Joint> pJoint =
        g_rigworkCreationManager ? g_rigworkCreationManager->getJoint(hit.objectId) : nullptr;
    return pJoint && pJoint->getBodyA();
  }
  default:
    return false;
  }
}

size_t SledgehammerTool::preloadRenderables() {
  return g_sledgehammerRenderables.preloadOnce("Sledgehammer");
}

size_t registerSledgehammerTools(ToolManagerBase& tools) {
  const size_t uCount = registerBuiltInToolKind<SledgehammerTool>(tools, "sledgehammer");
  if (uCount > 0) SledgehammerTool::preloadRenderables();
  return uCount;
}
