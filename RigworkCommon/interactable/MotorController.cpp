// Engines: the throttle ramp and drive of the logic tick, the bearings they turn and the two
// drives (electric: a velocity drive; gas: a torque drive).
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "effect/AudioEvent.h"
#include "effect/AudioManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "gui/GuiInterface.h"
#include "interactable/PartControllers.h"
#include "interactable/PartGui.h"
#include "interactable/PartJson.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <typeinfo>

// Null has two meanings here: the id is not among the child joints, or the joint is of another
// kind. Callers skip it in both cases. The raw pointer belongs to m_listChildJoints, so it must
// not be used after that joint is unlinked.
RotationalJoint* MotorController::findBearing(uint32_t uJointId) const {
  for (const std::shared_ptr<Joint>& pJoint : m_listChildJoints)
    if (pJoint->getId() == uJointId)
      return pJoint->getJointType() == JointType_Rotational ? static_cast<RotationalJoint*>(pJoint.get())
                                                            : nullptr;
  return nullptr;
}

// The bearings take the applied drive (each in its direction); inlined into the tick.
[[gnu::always_inline]] inline void MotorController::driveBearings() {
  const uint32_t uCount = m_vecBearings.size();
  if (uCount == 0) return;
  // The kept pointers are renewed before the first is used; a joint unlinked since the last tick
  // could otherwise be driven through a stale pointer.
  if (m_uBearingsRevision != getJointLinkRevision()) resolveBearings();
  const BearingLink* pLinks = m_vecBearings.data();
  for (uint32_t i = 0; i < uCount; ++i) {
    RotationalJoint* pBearing = i < uint32_t(kMaxLinks) ? m_arrBearings[i] : findBearing(pLinks[i].uJointId);
    if (!pBearing) continue;
    // A bearing that is not reversed takes the negated velocity: with 10 applied it gets -10, a
    // reversed one gets 10. Each bearing takes the whole impulse; it is not shared out among them.
    const float fVelocity = pLinks[i].bReversed ? m_fAppliedVelocity : -m_fAppliedVelocity;
    pBearing->setMotorVelocity(double(fVelocity), m_fAppliedImpulse);
  }
}

template <class Drive> void MotorController::tickDrive(Drive& engine) {
  // setDrive and updateSound index the gear list without a check of their own, so an engine with
  // no gears has to leave here. Its bearings are then not driven either.
  if (engine.m_vecGears.empty()) return;
  const ControllerBase* pParent = engine.firstParent();
  if (!pParent) {
    // An engine without a parent runs at full input. m_fThrottle is left alone, so a parent linked
    // later ramps on from the value it last had.
    engine.setDrive(1.0f, 1.0f, true);
  } else {
    const float fPower = pParent->getPower();
    // Not a number counts as full reverse, as anything below -1 does.
    const float fInput = std::isnan(fPower) ? -1.0f : std::clamp(fPower, -1.0f, 1.0f);
    const bool bActive = pParent->isActive();
    // The throttle opens only while there is input: an engine whose parent stood idle (an empty
    // seat) sets off from a closed throttle when the driver, just seated, presses forward, rather
    // than at once with its full drive, which threw the car up and round.
    const float fStep = fInput != 0.0f ? 0.025f : -0.025f;
    // At 0.025 a tick the throttle opens or closes in about 40 ticks. Only zero input closes it:
    // swinging the input from 1 to -1 leaves it as far open as it was.
    engine.m_fThrottle = std::clamp(engine.m_fThrottle + fStep, 0.0f, 1.0f);
    engine.setDrive(fInput, engine.m_fThrottle, bActive);
  }
  // An engine's sound needs an audio event, which it makes only once its host is on a body: the
  // engine classes' own sound is skipped without a call while it has neither.
  if constexpr (!std::is_same_v<Drive, MotorController>) {
    if (engine.m_pAudioEvent || engine.getHostShape()) engine.updateSound(0.025f);
  } else {
    engine.updateSound(0.025f);
  }
  // driveChildJoints is final: its body is called in line.
  engine.driveBearings();
}

void MotorController::tick() { tickDrive(*this); }

namespace {
// The pass calls of an object of exactly the drive class D: its tick with the drive's members
// called directly, the tick's end and the frame update the engine's own.
template <class D> ControllerBase::PassCall drivePassCall(const D& engine, uint8_t uPass) {
  // The type has to match exactly, as the calls below name the class's own members and would pass
  // over the overrides of a class derived from D. Null sends getPassCall to the base class's
  // answer.
  if (typeid(engine) != typeid(D)) return nullptr;
  if (uPass == FramePass::Tick)
    return [](ControllerBase& c, uint32_t) { MotorController::tickDrive(static_cast<D&>(c)); };
  if (uPass == FramePass::PostTick)
    return [](ControllerBase& c, uint32_t) { static_cast<D&>(c).MotorController::postTick(); };
  if (uPass == FramePass::FrameUpdate)
    return
        [](ControllerBase& c, uint32_t uTicks) { static_cast<D&>(c).MotorController::frameUpdate(uTicks); };
  return nullptr;
}
} // namespace

ControllerBase::PassCall ElectricMotor::getPassCall(uint8_t uPass) const {
  PassCall call = drivePassCall(*this, uPass);
  return call ? call : MotorController::getPassCall(uPass);
}

ControllerBase::PassCall PetrolMotor::getPassCall(uint8_t uPass) const {
  PassCall call = drivePassCall(*this, uPass);
  return call ? call : MotorController::getPassCall(uPass);
}

// Null answers are kept too, so a link without a rotational joint costs no new search each tick.
// Slots past the end of the list may hold old pointers; readers stay below m_vecBearings.size().
void MotorController::resolveBearings() {
  m_uBearingsRevision = getJointLinkRevision();
  for (uint32_t i = 0; i < m_vecBearings.size() && i < uint32_t(kMaxLinks); ++i)
    m_arrBearings[i] = findBearing(m_vecBearings[i].uJointId);
}

void MotorController::driveChildJoints() { driveBearings(); }

bool MotorController::addParent(const std::shared_ptr<ControllerBase>& pParent) {
  if (!ControllerBase::addParent(pParent)) return false;
  if (SharedCore::isServer() && m_uGear == 0 && pParent->getControllerType() == ControllerType_Steering) {
    // With three gears min(1, 2) gives gear 1; with a single gear min(1, 0) leaves it at 0.
    m_uGear = uint8_t(std::min<size_t>(1, m_vecGears.empty() ? 0 : m_vecGears.size() - 1));
    m_bVisualsChanged = true;
  }
  return true;
}

const MotorController::BearingLink* MotorController::findBearingLink(uint32_t uJointId) const {
  for (const BearingLink& link : m_vecBearings)
    if (link.uJointId == uJointId) return &link;
  return nullptr;
}

bool MotorController::addChildJoint(const std::shared_ptr<Joint>& pJoint) {
  if (!ControllerBase::addChildJoint(pJoint)) return false;
  const uint32_t uId = pJoint->getId();
  if (BearingLink* pLink = findBearingLink(uId)) {
    pLink->bReversed = false;
    pLink->fLoad = 0.0f;
  } else {
    // Keeps the list in joint id order: adding 7 to 4 and 9 stops at index 1.
    uint32_t uAt = 0;
    while (uAt < m_vecBearings.size() && m_vecBearings[uAt].uJointId < uId)
      ++uAt;
    m_vecBearings.insert(uAt, BearingLink{uId, false, 0.0f});
  }
  // The kept pointers go by position, so an insertion puts them out of step with the list; this
  // forces a new search at the next use.
  bearingsChanged();
  return true;
}

bool MotorController::removeChildJoint(const std::shared_ptr<Joint>& pJoint) {
  if (!ControllerBase::removeChildJoint(pJoint)) return false;
  if (const BearingLink* pLink = findBearingLink(pJoint->getId()))
    m_vecBearings.erase(uint32_t(pLink - m_vecBearings.begin()));
  bearingsChanged();
  return true;
}

bool MotorController::toggleChildJointReversed(const std::shared_ptr<Joint>& pJoint) {
  if (!SharedCore::isServer()) return false;
  setChanged();
  BearingLink* pLink = pJoint ? findBearingLink(pJoint->getId()) : nullptr;
  if (!pLink) return false;
  // The kept pointers do not depend on the direction, so no bearingsChanged is needed; the next
  // driveBearings reads the flag.
  pLink->bReversed = !pLink->bReversed;
  return true;
}

bool MotorController::isChildJointReversed(const Joint* pJoint) const {
  const BearingLink* pLink = pJoint ? findBearingLink(pJoint->getId()) : nullptr;
  return pLink && pLink->bReversed;
}

void MotorController::detachForRemoval(uint16_t uWorldId) {
  // With the list empty, driveBearings returns before it reads a kept pointer, whatever the base
  // class then does with the joints.
  m_vecBearings.clear();
  bearingsChanged();
  ControllerBase::detachForRemoval(uWorldId);
}

void MotorController::updateVisuals(float fDt) {
  // This countdown also releases the chosen gear: hasSettingsChanged answers false until it
  // reaches 0, so without it a slider move would not be sent.
  if (m_fGuiEchoTimer > 0.0f) m_fGuiEchoTimer = std::max(0.0f, m_fGuiEchoTimer - fDt);
  GuiInterface* pWindow = m_partWindow.get();
  // m_uWindowGear is the host's gear last shown, not the slider's place. When the player drags
  // from 1 to 3 it stays 1, as does driveGear, so the slider is left alone until the host's 3
  // arrives.
  if (pWindow == nullptr || m_bPendingGear || m_fGuiEchoTimer > 0.0f || m_uWindowGear == driveGear()) return;
  m_uWindowGear = driveGear();
  pWindow->setSliderPosition("Setting", m_uWindowGear);
}

bool MotorController::onInteract(const std::shared_ptr<Character>& pCharacter) {
  if (m_vecBearings.empty()) PartAlert::show("#{ALERT_NO_CONNECTIONS}");
  if (!PartWindow::isAvailable()) return g_rigworkPartGui && g_rigworkPartGui->openWindow("Engine", getId());
  GuiInterface* pWindow = m_partWindow.open(&InGameGuiManagerInterface::openEngineGui, getId());
  if (pWindow == nullptr) return false;
  const int32_t iGears = int32_t(m_vecGears.size());
  m_uWindowGear = driveGear();
  pWindow->setText("Name", "#{CONTROLLER_ENGINE_TITLE}");
  pWindow->setText("SubTitle", "");
  pWindow->setText("Interaction", "#{CONTROLLER_ENGINE_INSTRUCTION}");
  pWindow->setSliderRange("Setting", iGears);
  pWindow->setSliderRangeLimit("Setting", iGears);
  // A gear still waiting to be sent is shown in place of the host's, or reopening the window would
  // seem to undo the choice.
  pWindow->setSliderPosition("Setting", m_bPendingGear ? m_uPendingGear : m_uWindowGear);
  pWindow->setSliderCallback(
      "Setting", PartWindow::bind<MotorController>(getId(), [](MotorController& engine, int32_t iStep) {
        // A step is kept within the gear list before it is sent; the host bounds it again.
        const int32_t iLast = std::max<int32_t>(int32_t(engine.m_vecGears.size()) - 1, 0);
        engine.onGearSlider(uint8_t(std::clamp(iStep, 0, iLast)));
      }));
  if (m_pHostShape) pWindow->setIconImage("Icon", m_pHostShape->getUuid());
  return true;
}

void MotorController::writeJson(Json::Value& object) const { object["gear"] = int32_t(m_uGear); }

void MotorController::readJson(const Json::Value& object, uint16_t, int32_t,
                               const BlueprintConnections& connections) {
  const uint32_t uGear = PartJson::readByte(object, "gear", 0);
  // The bound turns a saved gear 9 into 4 when there are five gears. The result becomes the
  // pending gear and m_uGear stays as it is.
  setPendingGear(uint8_t(std::min<size_t>(uGear, m_vecGears.empty() ? 0 : m_vecGears.size() - 1)));
}

float MotorController::smoothLoads(float fDt, float fPower) {
  float fSum = 0.0f;
  for (uint32_t i = 0; i < m_vecBearings.size(); ++i) {
    const RotationalJoint* pBearing = linkedBearing(i);
    if (!pBearing) continue;
    float& fLoad = m_vecBearings[i].fLoad;
    // The load rises twice as fast as it falls: with power 300 and a step of 0.025 s, at most 5 up
    // or 2.5 down. Taking the smaller of that and the remaining distance lets it land on the
    // impulse without overshooting. Links without a bearing add nothing to the sum.
    const float d = std::fabs(pBearing->m_fPreviousAppliedImpulse) - fLoad;
    if (d > 0.0f)
      fLoad += std::min(d, fDt * fPower * 0.6666667f);
    else
      fLoad -= std::min(std::fabs(d), fDt * fPower * 0.33333334f);
    fSum += fLoad;
  }
  return fSum;
}

MotorController::~MotorController() {
  if (m_pEffect) m_pEffect->destroy();
}

void MotorController::updateEffect() {
  if (!m_pEffect) {
    std::shared_ptr<RigidBody> pBody = m_pHostShape ? m_pHostShape->getBody() : nullptr;
    // A missing body or manager is no error: m_pEffect stays null and the next frame tries again.
    if (!pBody || !g_rigworkEffectManager) return;
    m_pEffect = g_rigworkEffectManager->createEffect(m_sEffectName, pBody->getWorldId(), false,
                                                     EffectHost::Interactable, int32_t(getId()));
    if (!m_pEffect) return;
  }
  if (m_bEffectPlaying) {
    if (!m_pEffect->isPlaying()) m_pEffect->start(0.0f);
    m_pEffect->setParameter("rpm", m_fEffectRpm);
    m_pEffect->setParameter("load", m_fEffectLoad);
  } else if (m_pEffect->isPlaying()) {
    // updateSound has put these back to their resting values by now; sending them before the stop
    // keeps the effect from ending on its last driving values.
    m_pEffect->setParameter("rpm", m_fEffectRpm);
    m_pEffect->setParameter("load", m_fEffectLoad);
    m_pEffect->stop();
  }
}

namespace {
// The audio event of an engine whose host part is on a body; empty otherwise.
bool ensureAudio(MotorController& engine) {
  if (engine.m_pAudioEvent) return true;
  std::shared_ptr<RigidBody> pBody = engine.getHostShape() ? engine.getHostShape()->getBody() : nullptr;
  if (!pBody || !g_rigworkAudioManager) return false;
  engine.m_pAudioEvent = g_rigworkAudioManager->createEventInstance("Brake", pBody->getWorldId());
  return engine.m_pAudioEvent != nullptr;
}

// The engine's brake sound stands and moves with the part, every tick, whether it plays or not.
void placeAudio(MotorController& engine) {
  Vec3 position(0.0f), velocity(0.0f), direction(0.0f), up(0.0f);
  if (!engine.m_pAudioEvent) return;
  // Only the position and velocity are used; the sound takes fixed axes, whichever way the part is
  // turned.
  engine.getWorldMotion(position, velocity, direction, up);
  engine.m_pAudioEvent->set3DAttributes(position, velocity, Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f));
}

bool hostOnLift(const ControllerBase& controller) {
  std::shared_ptr<RigidBody> pBody =
      controller.getHostShape() ? controller.getHostShape()->getBody() : nullptr;
  return pBody && pBody->isOnLift();
}
} // namespace

// ---- electric ----

void ElectricMotor::setDrive(float fInput, float fThrottle, bool bParentActive) {
  const Gear& gear = m_vecGears[driveGear()];
  // The throttle scales the speed alone: gear velocity 10, input 0.5 and throttle 0.5 give 2.5,
  // while the impulse is the gear's full power from the first tick. At zero input the target is 0
  // with that impulse kept, so the bearings are held still, twice as hard under an inactive
  // parent.
  m_fTargetVelocity = fInput * fThrottle * gear.fVelocity;
  m_fMaxImpulse = gear.fPower * (bParentActive ? 1.0f : 2.0f);
  m_fInput = fInput;
}

void ElectricMotor::updateSound(float fDt) {
  // Without an audio event nothing below runs, so the loads and the effect's state stand still as
  // well.
  if (!ensureAudio(*this)) return;
  const Gear& gear = m_vecGears[driveGear()];
  // The sum takes off the sign that driveBearings put on each bearing, so forward counts as
  // positive and bearings turning against each other cancel out.
  float fSumVelocity = 0.0f;
  for (uint32_t i = 0; i < m_vecBearings.size(); ++i)
    if (const RotationalJoint* p = linkedBearing(i))
      fSumVelocity +=
          m_vecBearings[i].bReversed ? p->m_fPreviousAngularVelocity : -p->m_fPreviousAngularVelocity;
  const float fSumLoad = smoothLoads(fDt, gear.fPower);
  const float n = float(m_vecBearings.size());
  const float fAvgLoad = n > 0.0f ? fSumLoad / n : 0.0f;
  const float fAvgVelocity = n > 0.0f ? fSumVelocity / n : 0.0f;
  const float fLoadRatio = (m_fInput != 0.0f && gear.fPower > 0.0f) ? fAvgLoad / gear.fPower : 0.0f;
  // The factor 1.2 brings the ratio to 1 at five sixths of the gear's speed.
  const float fRpmRatio = gear.fVelocity > 0.0f ? (1.2f / gear.fVelocity) * std::fabs(fAvgVelocity) : 0.0f;
  const bool bDriving = !m_vecBearings.empty() && !hostOnLift(*this) && m_fAppliedVelocity != 0.0f;
  // The effect starts as soon as a velocity is handed to the bearings but ends only when their
  // average has come to rest, so it runs on while they spin down.
  if (!m_bEffectPlaying && bDriving) {
    m_bEffectPlaying = true;
  } else if (m_bEffectPlaying && !bDriving && fRpmRatio < 1.1920929e-07f) {
    m_fEffectRpm = 0.0f;
    m_fEffectLoad = 0.5f;
    m_bEffectPlaying = false;
  }
  // A load ratio of 0.8 and an rpm ratio of 0.3 give 0.5, which becomes an effect load of 0.75.
  // Without input the 0 becomes 0.5, the same as at rest.
  const float fLoad = m_fInput != 0.0f ? fLoadRatio - std::min(fRpmRatio, 1.0f) : 0.0f;
  // In the third of five gears (m_uGear 2) the fraction is 0.6, the highest rpm of that gear; half
  // the gear's speed gives 0.3.
  const float fFraction = float(m_uGear + 1) / float(m_vecGears.size());
  const float fRpm = gear.fVelocity != 0.0f
                         ? std::min(fFraction * std::fabs(fAvgVelocity / gear.fVelocity), fFraction)
                         : fFraction;
  if (m_bEffectPlaying) {
    m_fEffectRpm = fRpm;
    m_fEffectLoad = (fLoad + 1.0f) * 0.5f;
  }
  placeAudio(*this);
}

// ---- gas ----

void PetrolMotor::setDrive(float fInput, float fThrottle, bool bParentActive) {
  const Gear& gear = m_vecGears[driveGear()];
  float t = fThrottle;
  // The gear's velocity is only a switch here: 0 or not a number means neutral, without impulse.
  if (gear.fVelocity == 0.0f || std::isnan(gear.fVelocity)) t = 0.0f;
  // Zero input from an active parent lets the bearings coast. Under an inactive one the else
  // branch asks for speed 0 with the throttle doubled, which brakes while the tick closes the
  // throttle: from fully open, 1.95 times the power in the first tick and nothing after about 40.
  if ((fInput == 0.0f || std::isnan(fInput)) && bParentActive) {
    m_fTargetVelocity = 0.0f;
    t = 0.0f;
  } else {
    m_fTargetVelocity = fInput * kTargetSpeed;
    if (!bParentActive) t = t + t;
  }
  // The size of the input changes only the target speed: input 0.5 aims at about 37.04 with the
  // same impulse as input 1.
  m_fMaxImpulse = t * gear.fPower;
  m_bParentActive = bParentActive;
  m_fInput = fInput;
}

void PetrolMotor::updateSound(float fDt) {
  if (!ensureAudio(*this)) return;
  const Gear& gear = m_vecGears[driveGear()];
  if (!firstParent()) m_fInput = 1.0f;
  // Speeds are summed without their sign, so unlike in the electric engine, bearings turning
  // against each other do not cancel out.
  float fSumSpeed = 0.0f;
  for (uint32_t i = 0; i < m_vecBearings.size(); ++i)
    if (const RotationalJoint* p = linkedBearing(i)) fSumSpeed += std::fabs(p->m_fPreviousAngularVelocity);
  const float fSumLoad = smoothLoads(fDt, gear.fPower);
  const float n = float(m_vecBearings.size());
  const float fAvgLoad = n > 0.0f ? fSumLoad / n : 0.0f;
  const float fAvgSpeed = std::min(n > 0.0f ? fSumSpeed / n : 0.0f, kTargetSpeed);
  const float fLoadRatio =
      (m_fInput != 0.0f && gear.fPower > 0.0f) ? std::fabs(fAvgLoad) / gear.fPower : 0.0f;
  // At kTargetSpeed this gives 1.2, so the ratio passes 1 at a speed of about 61.7; the uses below
  // limit it.
  const float fRpmRatio = fAvgSpeed * 0.0162f;
  // The input plays no part, so the effect idles at standstill under an active parent. It also
  // stops at once when driving ends, without waiting for the bearings.
  const bool bDriving = !m_vecBearings.empty() && !hostOnLift(*this) && gear.fVelocity != 0.0f &&
                        (m_bParentActive || !firstParent());
  if (!m_bEffectPlaying && bDriving) {
    m_bEffectPlaying = true;
  } else if (m_bEffectPlaying && !bDriving) {
    m_fEffectLoad = 0.5f;
    m_fEffectRpm = 0.0f;
    m_bEffectPlaying = false;
  }
  const float fFraction = float(m_uGear + 1) / float(m_vecGears.size());
  const float F = 0.9f * fFraction;
  // 0.1 is the idle rpm. In the second of four gears F is 0.45, so the rpm runs from 0.1 to 0.55;
  // the last gear reaches 1.
  const float fRpm = fAvgSpeed > 0.0f ? 0.1f + std::min(F * fRpmRatio, F) : 0.1f;
  const float fLoad = m_fInput != 0.0f ? fLoadRatio - std::min(fRpmRatio, 1.0f) : 0.0f;
  if (m_bEffectPlaying) {
    m_fEffectRpm = fRpm;
    m_fEffectLoad = (fLoad + 1.0f) * 0.5f;
  }
  placeAudio(*this);
}
