// The thruster's drive: run state from its parent, the force on its body each physics step, the
// phase of the force's sideways part from the host, its flame and ground effects, poses and window.
#include "body/BodyPhysicsProxy.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "gui/GuiInterface.h"
#include "interactable/ControllerFrame.h"
#include "interactable/PartControllers.h"
#include "interactable/PartFrame.h"
#include "interactable/PartGui.h"
#include "interactable/PartJson.h"
#include "interactable/PartWindow.h"
#include "network/TickLag.h"
#include "physics/PhysicsBase.h"
#include "physics/ProjectileMath.h"
#include "world/WorldManager.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr float kTwoPi = 6.2831853f;
// Length of one physics step: 40 steps make a second.
constexpr float kStepSeconds = 0.025f;
const char* const kGroundEffect = "Thruster - Ground effect";

// The level the open engine window shows, and whose it is: the game has one engine window, open
// for one part at a time (main thread).
struct ShownLevel {
  // Compared with the part's own id before uLevel is used, as another part may have taken the
  // window over since.
  uint32_t uControllerId = 0;
  uint8_t uLevel = 0;
};
// Written when the window opens and when the slider moves, and compared in updateVisuals with the
// level the part really has.
ShownLevel s_shownLevel;

// Takes whole turns off a growing phase: 7.0 becomes about 0.717. Exactly one turn stays as it is,
// and a phase below zero is not lifted.
float wrapPhase(float fPhase) { return fPhase > kTwoPi ? std::fmod(fPhase, kTwoPi) : fPhase; }

// The raw pointer does not keep the world alive, so use it at once and do not store it.
PhysicsBase* physicsOfWorld(uint16_t uWorldId) {
  std::shared_ptr<World> pWorld = g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(uWorldId) : nullptr;
  return pWorld ? pWorld->m_pPhysics.get() : nullptr;
}

Vec3 toVec(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }

} // namespace

// The random rate and starting phase keep thrusters built together from wobbling in step. Each
// draw lies in 0 to 32767, so the rate is the minimum plus 0 to 0.3 and the phase covers one full
// turn.
ThrusterController::ThrusterController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) {
  m_uMaxParentCount = 1;
  m_fCycleTime_s = kMinCycleTime + float(std::rand() % 32768) * 0.3f / 32767.0f;
  m_fCycle_l = float(std::rand() % 32768) * kTwoPi / 32767.0f;
  m_fVisualPhaseA = m_fVisualPhaseB = m_fCycle_l;
  // Written as a negated range so that a value that is no number fails it too.
  if (!(m_fCycleTime_s >= kMinCycleTime && m_fCycleTime_s <= kMaxCycleTime))
    RW_ASSERT_TEXT("m_fCycleTime_s >= MinCycleTime && m_fCycleTime_s <= MaxCycleTime");
  if (!(m_fCycle_l >= 0.0f && m_fCycle_l <= kTwoPi)) RW_ASSERT_TEXT("m_fCycle_l >= 0 && m_fCycle_l <= Pi*2");
}

// The index of the last row, not the row count; both an empty table and a single row give 0.
// Subclasses may lower it, so code that bounds a level should call this instead of using the
// table's size.
uint8_t ThrusterController::getMaxLevel() const {
  return m_vecLevels.empty() ? 0 : uint8_t(std::min<size_t>(m_vecLevels.size() - 1, 0xFF));
}

ThrusterController::~ThrusterController() {
  if (m_pGroundEffect) m_pGroundEffect->destroy();
  if (m_pEffect) m_pEffect->destroy();
}

// The level as a share of the whole table: with seven rows, level 3 gives 0.5 and level 6 gives 1.
// Taking at least 2 rows avoids a division by zero.
float ThrusterController::levelShare() const {
  return float(m_uLevel) / float(std::max<size_t>(m_vecLevels.size(), 2) - 1);
}

// Decides whether the thruster should run and keeps its effects in line with that. The result goes
// into m_fTargetActive, which frameUpdate passes on to the physics and the visuals.
void ThrusterController::tick() {
  if (m_vecLevels.empty()) return;
  std::shared_ptr<RigidBody> pBody = getBody();
  // The effects, once the part is on a body: the flame hosted on the part, the ground effect free.
  if (pBody && g_rigworkEffectManager) {
    // Tried on each tick until it succeeds. This is also how a thruster gets its new flame after
    // an upgrade has dropped the old one.
    if (!m_pEffect && m_pHostShape)
      m_pEffect = g_rigworkEffectManager->createEffect(m_strEffectName, pBody->getWorldId(), false,
                                                       EffectHost::Interactable, int32_t(getId()));
    if (!m_pGroundEffect)
      m_pGroundEffect = g_rigworkEffectManager->createEffect(kGroundEffect, pBody->getWorldId(), false,
                                                             EffectHost::None, -1);
  }
  // The last parent with a logic or power output decides. The run state does not wait for the
  // effects: a machine that shows none still pushes.
  std::shared_ptr<ControllerBase> pCandidate;
  for (const auto& wpParent : getParentControllers()) {
    std::shared_ptr<ControllerBase> pParent = wpParent.lock();
    if (pParent && (pParent->getConnectionTypeOut() & (ConnectionType::Logic | ConnectionType::Power)) != 0)
      pCandidate = pParent;
  }
  // On or off only: the strength of the parent's power does not scale the thrust, and negative
  // power counts as off.
  m_fTargetActive = pCandidate && pCandidate->getPower() > 0.0f && canThrust() ? 1.0f : 0.0f;

  if (!m_pEffect || !m_pGroundEffect) return;
  if (!pBody || !g_rigworkCreationManager || !g_rigworkCreationManager->getBodyProxy(pBody->getBodyId()))
    return;
  // Compared with the effect's own state and not with the last tick's, so a flame that was just
  // created on a running thruster also starts.
  if (m_fTargetActive > 0.0f && !m_pEffect->isPlaying()) {
    m_pEffect->start(0.0f);
  } else if (m_fTargetActive == 0.0f && m_pEffect->isPlaying()) {
    m_pEffect->stop();
    // Needed here because castGroundRay stops the ground effect only when its ray hits nothing,
    // which does not happen while the thruster stands over ground.
    stopGroundEffect();
  }
  Vec3 position(0.0f), velocity(0.0f), direction(0.0f), up(0.0f);
  getWorldMotion(position, velocity, direction, up);
  m_pEffect->setParameter("velocity", glm::length(velocity));
  m_pEffect->setParameter("power", levelShare());
  m_pGroundEffect->setParameter("power", levelShare());
  castGroundRay();
}

void ThrusterController::stopGroundEffect() {
  if (!m_pGroundEffect) return;
  // 1 stands for the far end of the ground ray, the greatest value castGroundRay can report.
  m_pGroundEffect->setParameter("ground_distance", 1.0f);
  m_pGroundEffect->stop();
}

// Places the ground effect where the exhaust meets terrain. It runs each tick whether or not the
// flame burns, but only a burning flame can start the effect.
void ThrusterController::castGroundRay() {
  std::shared_ptr<RigidBody> pBody = getBody();
  if (!pBody || !m_pHostShape || !g_rigworkCreationManager) return;
  std::shared_ptr<BodyPhysicsProxy> pProxy = g_rigworkCreationManager->getBodyProxy(pBody->getBodyId());
  PhysicsBase* pPhysics = physicsOfWorld(pBody->getWorldId());
  if (!pProxy || !pPhysics || !pPhysics->getCastWorld(EPhysicsCastWorld::InterpolatedRaycastWorld)) return;
  // From half a unit to five and a half units out along the part's z axis, where the exhaust leaves.
  const btTransform part = pProxy->computeBodyWorldMatrix() * partLocalTransform(*m_pHostShape);
  const btVector3 z = part.getBasis().getColumn(2);
  PhysicsHit hit;
  // The third argument is the ray's length and direction, not its end point. Starting half a unit
  // out keeps the ray off the part's own origin.
  if (!pPhysics->raycastHit(EPhysicsCastWorld::InterpolatedRaycastWorld, part.getOrigin() + 0.5f * z,
                            5.0f * z, hit)) {
    stopGroundEffect();
    return;
  }
  // Only the ground takes the exhaust: a body or a character in the way changes nothing.
  if (hit.type != PhysicsProxyType::TerrainSurface && hit.type != PhysicsProxyType::TerrainAsset) return;
  if (!m_pEffect || !m_pGroundEffect) return;
  // The fraction runs along the 5 unit ray: 0.4 means 0.5 + 0.4 * 5 = 2.5 units from the part's
  // origin.
  m_pGroundEffect->setParameter("ground_distance", float(hit.fraction));
  m_pGroundEffect->setPosition(toVec(hit.pointWorld));
  m_pGroundEffect->setRotation(rotationOnto(Vec3(0.0f, 0.0001f, 0.9999f), toVec(hit.normalWorld)));
  // Started after its distance, place and rotation are set, so it does not first appear at an old
  // spot.
  if (m_pEffect->isPlaying() && !m_pGroundEffect->isPlaying()) m_pGroundEffect->start(0.0f);
}

void ThrusterController::updateVisuals(float fDt) {
  // The phases add up from frame to frame, so a single step that is no number would spoil them for
  // good.
  if (!std::isfinite(fDt) || fDt < 0.0f) return;
  // The open window shows the level the host confirmed once nothing the player chose waits.
  if (GuiInterface* pWindow = m_partWindow.get(); pWindow != nullptr && !m_bPendingSettings &&
                                                  s_shownLevel.uControllerId == getId() &&
                                                  s_shownLevel.uLevel != m_uLevel) {
    // Recorded before the slider is moved, so the next frame sees no difference and leaves the
    // slider alone.
    s_shownLevel.uLevel = m_uLevel;
    pWindow->setSliderPosition("Setting", m_uLevel);
  }
  const float fOldAmount = m_fThrustAmount, fOldFlicker = m_fFlickerPhase;
  // The rates are 3.7, 7.3 and 10 turns a second. The first two drive the flame's brightness, the
  // third the poses.
  m_fVisualPhaseA = wrapPhase(m_fVisualPhaseA + 23.247787f * fDt);
  m_fVisualPhaseB = wrapPhase(m_fVisualPhaseB + 45.867256f * fDt);
  m_fFlickerPhase = wrapPhase(m_fFlickerPhase + 62.831856f * fDt);
  // Fades fully in or out within a tenth of a second: a frame of 0.025 s moves the amount by 0.25.
  m_fThrustAmount = std::clamp(m_fThrustAmount + (m_fActive != 0.0f ? 10.0f : -10.0f) * fDt, 0.0f, 1.0f);
  if (m_pEffect) {
    m_pEffect->setParameter("radius", 1.75f * m_fThrustAmount);
    // The two sines sum to between -2 and 2, so the bracket stays between 0.8 and 1.0 and a full
    // flame's intensity between 1.6 and 2.0. The uneven rates keep the flicker from looking
    // regular.
    m_pEffect->setParameter("intensity",
                            ((std::sin(m_fVisualPhaseA) + std::sin(m_fVisualPhaseB)) * 0.05f + 0.9f) *
                                m_fThrustAmount * 2.0f);
  }
  if (m_fThrustAmount != fOldAmount || m_fFlickerPhase != fOldFlicker) m_bVisualsChanged = true;
}

// Blends three poses from e, the flicker scaled by the thrust, and s, the level's share. With both
// at 0.5 each pose gets 0.25. The sum is e + s - e * s, which does not exceed 1. With no thrust e
// is 0, so only pose 1 remains and still shows the level.
float ThrusterController::getPoseWeight(uint32_t uIndex) const {
  if (m_vecLevels.empty()) return 0.0f;
  const float e = (std::sin(m_fFlickerPhase) + 1.0f) * 0.5f * m_fThrustAmount;
  const float s = levelShare();
  switch (uIndex) {
  case 0:
    return (1.0f - s) * e;
  case 1:
    return (1.0f - e) * s;
  case 2:
    return e * s;
  default:
    return 0.0f;
  }
}

// Opens the game's window where there is one and the part window otherwise; false when neither
// opens. The survival thruster calls this first and then writes its own limits over the ones set
// here.
bool ThrusterController::onInteract(const std::shared_ptr<Character>&) {
  const uint32_t uId = getId();
  const uint32_t uCount = uint32_t(m_vecLevels.size());
  if (PartWindow::isAvailable()) {
    // The game's engine window: the same one engines open.
    GuiInterface* pWindow = m_partWindow.open(&InGameGuiManagerInterface::openEngineGui, uId);
    if (pWindow == nullptr) return false;
    // A choice still waiting to be sent is shown in place of the confirmed level, so reopening the
    // window does not appear to undo it.
    s_shownLevel = {uId, m_bPendingSettings ? m_uPendingLevel : m_uLevel};
    pWindow->setText("Name", "#{CONTROLLER_THRUSTER_TITLE}");
    pWindow->setText("SubTitle", "");
    pWindow->setText("Interaction", "#{CONTROLLER_THRUSTER_INSTRUCTION}");
    // The range is a count of positions: seven levels give steps 0 to 6.
    pWindow->setSliderRange("Setting", int32_t(uCount));
    pWindow->setSliderRangeLimit("Setting", int32_t(uCount));
    pWindow->setSliderPosition("Setting", m_bPendingSettings ? m_uPendingLevel : m_uLevel);
    pWindow->setSliderCallback(
        "Setting", PartWindow::bind<ThrusterController>(uId, [](ThrusterController& thruster, int32_t iStep) {
          // A step is kept within the levels the part may run before it is sent; the host bounds it
          // again.
          const uint32_t uLevel = uint32_t(std::clamp<int32_t>(iStep, 0, thruster.getMaxLevel()));
          // The window may belong to another part by the time the slider reports, so the shared
          // record is touched only while it still names this one.
          if (s_shownLevel.uControllerId == thruster.getId()) s_shownLevel.uLevel = uint8_t(uLevel);
          thruster.onLevelSlider(uLevel);
        }));
    if (m_pHostShape) pWindow->setIconImage("Icon", m_pHostShape->getUuid());
    return true;
  }
  if (!g_rigworkPartGui || !g_rigworkPartGui->openWindow("Engine", uId)) return false;
  PartGui& gui = *g_rigworkPartGui;
  gui.setWidget(uId, "Name", "text", "#{CONTROLLER_THRUSTER_TITLE}");
  gui.setWidget(uId, "SubTitle", "text", "");
  gui.setWidget(uId, "Interaction", "text", "#{CONTROLLER_THRUSTER_INSTRUCTION}");
  gui.setWidget(uId, "Setting", "range", uCount);
  gui.setWidget(uId, "Setting", "rangeLimit", uCount);
  gui.setWidget(uId, "Setting", "position", uint32_t(m_uLevel));
  gui.setWidget(uId, "Icon", "icon", m_pHostShape ? m_pHostShape->getUuid().toString() : std::string());
  return true;
}

// Saves the confirmed level, not a choice that is still pending.
void ThrusterController::writeJson(Json::Value& object) const { object["level"] = int32_t(m_uLevel); }

void ThrusterController::readJson(const Json::Value& object, uint16_t, int32_t,
                                  const BlueprintConnections& connections) {
  // Bounded by the table and not by the upgrade level; frameUpdate applies the stricter limit. The
  // table has to be filled first, since with an empty one any saved level reads as 0.
  const uint8_t uLast = m_vecLevels.empty() ? 0 : uint8_t(std::min<size_t>(m_vecLevels.size() - 1, 0xFF));
  // Goes in as a pending setting, as a player's choice would, instead of straight into m_uLevel.
  m_uPendingLevel = std::min(PartJson::readByte(object, "level", 0), uLast);
  m_bPendingSettings = true;
}

void ThrusterController::frameUpdate(uint32_t) {
  if (m_vecLevels.empty()) return;
  // The physics step reads m_fActive and m_currentLevel, so a level or power change takes effect
  // here and not in the middle of a frame. A stored level 6 on a level 1 survival thruster runs as
  // min(6, 2) = 2.
  m_fActive = m_fTargetActive;
  // A level is bounded wherever it came from; the copy never reads past what the part may run.
  m_currentLevel = m_vecLevels[std::min(m_uLevel, getMaxLevel())];
}

// Finds the host's phase for a tick in a ring of ten samples. It walks from newest to oldest and
// relies on the ticks falling along the way. False only when there is no sample.
bool ThrusterController::findPhaseAtTick(uint32_t uTick, float& fPhase) const {
  if (m_uSampleCount == 0) return false;
  auto sample = [&](uint32_t uBack) -> const PhaseSample& {
    // m_uNextSample is the slot written next, so the newest is one before it: with 3 next, (3 + 19
    // - 0) % 10 = 2. Adding 19 keeps the sum from going below zero for each step back up to 9.
    return m_arrSamples[(m_uNextSample + 19 - uBack) % 10];
  };
  if (m_uSampleCount == 1) {
    fPhase = sample(0).fPhase;
    return true;
  }
  for (uint32_t i = 0; i + 1 < m_uSampleCount; ++i) {
    const PhaseSample& n = sample(i);
    const PhaseSample& o = sample(i + 1);
    // A tick past the newest sample holds that sample's phase; nothing is projected forward.
    if (uTick >= n.uTick && (i == 0 || uTick == n.uTick)) {
      fPhase = n.fPhase;
      return true;
    }
    // Both bounds are strict, so the division is never by zero. With phase 1.0 at tick 100 and 2.0
    // at tick 110, tick 104 gives x = 0.4 and phase 1.4.
    if (uTick > o.uTick && uTick < n.uTick) {
      const float x = float(uTick - o.uTick) / float(n.uTick - o.uTick);
      fPhase = (1.0f - x) * o.fPhase + x * n.fPhase;
      return true;
    }
    if (uTick == o.uTick) {
      fPhase = o.fPhase;
      return true;
    }
  }
  // The tick is older than all the samples, so the oldest is the closest there is.
  fPhase = sample(m_uSampleCount - 1).fPhase;
  return true;
}

// Advances the phase first and applies the force second. The phase moves on even without a body to
// push, so it does not stall while the part has none.
void ThrusterController::prePhysicsTick() {
  if (!SharedCore::isServer() && m_uSampleCount > 0) {
    const int32_t iOffset = g_rigworkTickLag ? g_rigworkTickLag->m_iTickOffset : 0;
    float fPhase = 0.0f;
    // A client takes the host's phase for the tick it is showing, shifted by the lag offset, so
    // the sideways push matches the host's. Without a sample it keeps counting on its own.
    if (findPhaseAtTick(uint32_t(int64_t(ControllerFrame::getGameTick()) + iOffset), fPhase) &&
        std::isfinite(fPhase))
      m_fCycle_l = fPhase;
  }
  // Adding to a value that is no number would never recover, so the phase restarts from 0.
  if (!std::isfinite(m_fCycle_l)) m_fCycle_l = 0.0f;
  // Despite its name m_fCycleTime_s works as a rate in radians per second: a value of 2 moves the
  // phase by 0.05 a step, and a larger value turns faster.
  m_fCycle_l += m_fCycleTime_s * kStepSeconds;
  if (m_fCycle_l > kTwoPi) m_fCycle_l = std::fmod(m_fCycle_l, kTwoPi);

  std::shared_ptr<RigidBody> pBody = getBody();
  if (!pBody || !m_pHostShape || !g_rigworkCreationManager) return;
  std::shared_ptr<BodyPhysicsProxy> pProxy = g_rigworkCreationManager->getBodyProxy(pBody->getBodyId());
  // A body that is not dynamic cannot be pushed, so the step ends here for it.
  if (!pProxy || !pProxy->isDynamic() || !pProxy->m_pDynamicsWorldRigidBody) return;
  btRigidBody& body = *pProxy->m_pDynamicsWorldRigidBody;

  const btTransform part = pProxy->getWorldMatrix() * partLocalTransform(*m_pHostShape);
  const btMatrix3x3& axes = part.getBasis();
  const float a = m_fActive, A = m_currentLevel.fAverageForce, V = m_currentLevel.fForceVariation;
  const float phi = m_fCycle_l;
  // The main push goes against the part's z axis, opposite to the exhaust. The variation is a
  // sideways force of constant length V that circles: along x at phase 0, along y a quarter turn
  // later. At the 7500 level that is 200 to the side.
  const btVector3 force = a * (V * std::sin(phi) * axes.getColumn(1) + V * std::cos(phi) * axes.getColumn(0) -
                               A * axes.getColumn(2));
  // A record can carry any phase or level: a force that is not finite never reaches the body.
  if (!std::isfinite(force.x()) || !std::isfinite(force.y()) || !std::isfinite(force.z())) return;
  // Bullet does not move a sleeping body, so a running thruster wakes it first. An idle one does
  // not, which lets a resting machine stay asleep.
  if (a > 0.0f && body.getActivationState() == ISLAND_SLEEPING) body.activate(true);
  // Bullet expects the point relative to the centre of mass, in world axes. A thruster mounted off
  // centre therefore also turns the body.
  body.applyForce(force, part.getOrigin() - body.getCenterOfMassPosition());
}
