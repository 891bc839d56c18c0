// Movement animation blending: the character's travel, heading, crouch, sprint and swim blends,
// air time and landing turned into the weights and times of the movement animation states.
#include "Resources/SkeletonResource.h"
#include "character/AnimatedMesh.h"
#include "character/AnimationComponents.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The float machine epsilon. Weights at or below it count as none, so rounding residue does not
// keep a state active.
constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kPi = 3.14159265f;

// rand() / 32767 from the runtime's generator, its low 15 bits (glibc's reaches 2^31 - 1).
float uniformValue() { return float(std::rand() & 0x7fff) / 32767.0f; }

float clamp01(float f) { return std::clamp(f, 0.0f, 1.0f); }
float sign(float f) { return f > 0.0f ? 1.0f : (f < 0.0f ? -1.0f : 0.0f); }

Skeleton* skeletonOf(const std::shared_ptr<AnimatedCharacterShared>& pShared) {
  return pShared && pShared->m_pCharMesh ? pShared->m_pCharMesh->getSkeleton() : nullptr;
}

} // namespace

void AnimatedCharacterShared::markBones() {
  Skeleton* pSkeleton = m_pCharMesh ? m_pCharMesh->getSkeleton() : nullptr;
  if (!pSkeleton) return;
  if (Skeleton::Bone* pBone = pSkeleton->findBone(SkeletonResource::hashName("jnt_spine2")))
    pSkeleton->setBoneMask(*pBone);
  for (const char* szName : {"jnt_hair", "jnt_face"})
    if (Skeleton::Bone* pBone = pSkeleton->findBone(SkeletonResource::hashName(szName)))
      pSkeleton->clearBoneMask(*pBone);
  // Bit 4 is or-ed in, so the mask bits a bone already has survive. A skeleton without one of
  // these bones simply goes unmarked there.
  for (const char* szName : {"jnt_spine1", "jnt_spine2", "jnt_spine3", "jnt_neck", "jnt_head"})
    if (Skeleton::Bone* pBone = pSkeleton->findBone(SkeletonResource::hashName(szName)))
      pBone->uMaskBits |= 4u;
}

// Writes one named state whole: activity, weight, time and mask. The time is written for inactive
// states too, so a state that becomes active again starts at the shared phase and not where it
// last stopped.
void AnimatedCharacterMovement::setState(const char* szName, bool bActive, float fWeight, float fTime,
                                         const WeightMask* pMask) {
  Skeleton* pSkeleton = skeletonOf(m_pShared);
  if (!pSkeleton) return;
  SkeletonAnimation* pState = pSkeleton->getAnimation(SkeletonResource::hashName(szName), true);
  pState->bActive = bActive;
  pState->fWeight = fWeight;
  pState->setTime(fTime);
  // An explicit mask wins. Otherwise m_bZeroMask chooses a default-constructed mask, and without
  // that flag the movement mask that update has just put into the shared block is used.
  const WeightMask& mask = pMask ? *pMask : (m_bZeroMask ? WeightMask{} : m_pShared->m_movementMask);
  pState->setWeightMask(mask.uBits, mask.fMasked, mask.fUnmasked);
}

void AnimatedCharacterMovement::randomisePhases() {
  Skeleton* pSkeleton = skeletonOf(m_pShared);
  if (!pSkeleton) return;
  const auto durationOf = [&](const char* szName) {
    return pSkeleton->getAnimation(SkeletonResource::hashName(szName), true)->getDuration();
  };
  m_fRunDuration = durationOf("run");
  m_fCrouchDuration = durationOf("crouch_fwd");
  m_fJumpDuration = durationOf("jump");
  m_fLandDuration = durationOf("jump_land");
  m_fSprintDuration = durationOf("sprint");
  m_fShuffleDuration = durationOf("shuffle_left");
  m_fSwimDuration = durationOf("swim_fwd");
  // One draw serves all four phases, so the gaits start at the same fraction of their own lengths:
  // with r = 0.5, a run of 0.8 s starts at 0.4 and a sprint of 0.6 s at 0.3. The durations have to
  // be read before this.
  const float r = uniformValue();
  m_fRunPhase = r * m_fRunDuration;
  m_fCrouchPhase = r * m_fCrouchDuration;
  m_fSprintPhase = r * m_fSprintDuration;
  m_fSwimPhase = r * m_fSwimDuration;
}

void AnimatedCharacterMovement::addVelocitySample(const Vec3& velocity) {
  // A single NaN or infinity would spoil the sum below for as long as it stayed in the ring, so
  // such a sample is dropped before any field changes.
  if (!std::isfinite(velocity.x) || !std::isfinite(velocity.y) || !std::isfinite(velocity.z)) return;
  m_velocityChange = velocity - m_lastVelocity;
  m_lastVelocity = velocity;
  m_arrVelocitySamples[m_uSampleCount % 12] = velocity;
  ++m_uSampleCount;
  Vec3 sum(0.0f);
  for (const Vec3& v : m_arrVelocitySamples)
    sum += v;
  m_averageVelocity = sum * 0.09090909f;
  int iUp = 0, iDown = 0;
  for (size_t i = 0; i < 12; ++i) {
    const float d = m_arrVelocitySamples[i].z - m_arrVelocitySamples[(i + 1) % 12].z;
    if (d > 0.0f) ++iUp;
    if (d < 0.0f) ++iDown;
  }
  // Compares neighbours around the closed ring, so a steady fall gives 11 steps of one sign and 1
  // of the other where newest meets oldest: 1 - 10/11, about 0.09. A constant vertical speed gives
  // no steps and 1.
  m_verticalSteadiness = Vec3(0.0f, 0.0f, 1.0f - float(std::abs(iUp - iDown)) * 0.09090909f);
}

void AnimatedCharacterMovement::trackAir(float fAirTime, bool bOnGround, const Vec3& groundVelocity) {
  // Still tests the previous call's air time and ground flag, which are overwritten at the end.
  // The call that reports the landing therefore records the flight it ends: 0.5 s in the last
  // airborne call becomes m_fLastAirTime and passes the 0.2 s test below, while a hop of 0.15 s
  // does not.
  if (m_fAirTime > 0.0f && !m_bOnGround) {
    m_airborneVelocity = m_averageVelocity;
    m_fLastAirTime = m_fAirTime;
    m_fTimeOnGround = 0.0f;
  }
  if (m_bWasInAir && bOnGround && m_fLastAirTime > 0.2f) land();
  m_bWasInAir = !bOnGround;
  m_fAirTime = fAirTime;
  m_bOnGround = bOnGround;
  m_groundVelocity = groundVelocity;
}

// Zero starts the jump timer and -1 stops a landing still playing. The recovery timer restarts so
// that land measures this flight and not an earlier one, and m_bJumped makes airWeights follow the
// jump's own length.
void AnimatedCharacterMovement::onJump() {
  if (m_pEffects) m_pEffects->playJump();
  m_fJumpTimer = 0.0f;
  m_fCrouchPhase = 0.0f;
  m_fLandTimer = -1.0f;
  m_fRecoveryTimer = 0.0f;
  m_bJumped = true;
}

void AnimatedCharacterMovement::land() {
  m_bJumped = false;
  // The recovery timer grows in airWeights once a flight has passed 0.1 s, so a landing shows and
  // sounds only after enough counted air time. The jumped flag is dropped either way.
  if (m_fRecoveryTimer > 0.1f) {
    if (m_pEffects) m_pEffects->playLand();
    m_fLandTimer = 0.0f;
    m_fRecoveryTimer = 0.0f;
    // Half the downward speed of the flight, within limits: -1 gives 0.5, -2 or faster gives the
    // full 1, and a soft -0.3 is raised to 0.2.
    m_fLandingStrength = std::clamp(-0.5f * m_airborneVelocity.z, 0.2f, 1.0f);
  }
}

// Clears just the active flags. Weights and times keep their values until setState writes them
// again.
void AnimatedCharacterMovement::deactivateAll() {
  Skeleton* pSkeleton = skeletonOf(m_pShared);
  if (!pSkeleton) return;
  for (const char* szName :
       {"jump",       "jump_land",      "jump_up",         "jump_down",    "run",
        "run_left",   "run_right",      "run_bwd",         "run_bwd_left", "run_bwd_right",
        "sprint",     "sprint_left_45", "sprint_right_45", "crouch_idle",  "crouch_fwd",
        "crouch_bwd", "crouch_left",    "crouch_right",    "shuffle_left", "shuffle_right"})
    pSkeleton->getAnimation(SkeletonResource::hashName(szName), true)->bActive = false;
}

// Splits the air share between jump, landing and fall so that the three never sum above 1: a
// playing jump zeroes the landing, and the fall gets what both leave over. update relies on this
// when it gives the rest to walking.
void AnimatedCharacterMovement::airWeights(float fDt, float& fJump, float& fLand, float& fFall) {
  fJump = m_fJumpTimer > 0.0f && m_fJumpTimer < m_fJumpDuration ? 1.0f : 0.0f;
  fLand = 0.0f;
  if (m_fLandTimer > 0.0f && m_fLandTimer < m_fLandDuration) {
    const float r = clamp01(m_fLandTimer / m_fLandDuration);
    // The high power holds the landing pose long and drops it late: halfway through, about 95% of
    // the strength is left, and at nine tenths about 37%.
    fLand = (1.0f - std::pow(r, 4.4f)) * m_fLandingStrength * (1.0f - fJump);
  }
  const float f = 1.0f - clamp01(fLand + fJump);
  // Takes away 45 * fDt of the blend, three quarters in a frame of 1/60 s, so 1 becomes 0.25 and
  // then 0.06. Frames longer than 1/45 s would go below zero, which the clamp stops.
  const auto decay = [&] { m_fInAirBlend = clamp01(m_fInAirBlend - m_fInAirBlend * 45.0f * fDt); };
  // Below 0.2 the vertical speed has moved one way through nearly the whole ring, as in a real
  // fall. This tells stepping off a ledge from a brief loss of ground contact; a jump needs no
  // such proof. In the air with neither, the blend stays as it is.
  const bool bUnsteady = std::fabs(m_verticalSteadiness.z) < 0.2f;
  if (!m_bOnGround && (bUnsteady || m_bJumped)) {
    if (m_fAirTime > 0.1f) {
      // After a jump the blend follows the clip, so 0.3 s of a 0.6 s jump gives 0.5. Otherwise, or
      // when the jump has no length to divide by, it eases towards 1, about a sixth of the rest
      // per frame at 60 frames a second.
      m_fInAirBlend =
          clamp01(m_bJumped && m_fJumpDuration > 0.0f ? m_fAirTime / m_fJumpDuration
                                                      : m_fInAirBlend + (1.0f - m_fInAirBlend) * 10.0f * fDt);
      m_fRecoveryTimer += fDt;
    } else {
      m_fRecoveryTimer = 0.0f;
      decay();
    }
  } else {
    if (m_fLastAirTime > 0.2f && m_fRecoveryTimer > 0.2f && m_bJumped) {
      const float h = 1.0f - clamp01(m_fTimeOnGround * 3.030303f);
      m_fInAirBlend = h;
      m_fRecoveryTimer = h > 0.0f ? m_fRecoveryTimer + fDt : 0.0f;
    } else if (m_bOnGround) {
      decay();
    }
  }
  fFall = f * m_fInAirBlend;
}

// Works from what addVelocitySample and trackAir last stored, so those come first in a frame.
// Timers and phases advance, the air weights are settled, walking and turning share the remainder,
// and idle gets what nothing else claimed. Returns the total movement weight, or 0 without a
// shared block or with a non-finite step.
float AnimatedCharacterMovement::update(float fDt, float fStanding, float fLowerWeight, float fUpperWeight) {
  if (!std::isfinite(fDt) || !m_pShared) return 0.0f;
  AnimatedCharacterShared& shared = *m_pShared;
  if (m_bOnGround) m_fTimeOnGround += fDt;
  const float fMoveSpeed = shared.m_movementSettings.moveSpeed;
  // Playback rate of the steps, measured against the ground so that a moving floor does not speed
  // them up. With a move speed of 4, a speed of 5 plays at 1.25, while 2 is raised from 0.5 to
  // 0.75.
  const float k = std::clamp(
      fMoveSpeed > 0.0f ? glm::length(m_lastVelocity - m_groundVelocity) / fMoveSpeed : 0.0f, 0.75f, 1.4f);
  m_smoothedDirection = (1.0f - 6.5f * fDt) * m_smoothedDirection + 6.5f * fDt * shared.m_movementDirection;

  const float a = shared.m_fHeading;
  float m = m_fSmoothedHeading;
  // A jump of three quarters of a turn or more means the heading wrapped, so the smoothed value
  // moves by a full turn to the same side. From 3.1 to -3.1 with 3.0 smoothed, it becomes -3.28
  // and the gap is 0.18 instead of 6.1.
  if (std::fabs(m_fPreviousHeading - a) >= 4.712389f) m += m >= a ? -2.0f * kPi : 2.0f * kPi;
  m_fPreviousHeading = a;
  // The smoothed heading trails by at most 60 degrees: a target of 2.0 and a smoothed 0 continue
  // from 0.95.
  if (std::fabs(a - m) > 1.0471976f) m = a - sign(a - m) * 1.0471976f;
  // The power makes the easing independent of frame rate: one step of 1/30 s closes 19% of the
  // gap, the same as two of 1/60 s closing 10% each.
  m_fSmoothedHeading = m + (1.0f - std::pow(0.9f, 60.0f * fDt)) * (a - m);
  if (std::fabs(a - m_fSmoothedHeading) < 1e-5f) m_fSmoothedHeading = a;
  m_fTurnOffset = a - m_fSmoothedHeading;
  m_fTurnFactor = std::clamp(m_fTurnOffset * 0.95492965f, -1.0f, 1.0f);

  // Wraps the phase into the clip, 0.78 + 0.05 in a clip of 0.8 giving 0.03. A missing clip has no
  // duration, and fmod by zero would yield NaN.
  const auto advance = [](float fPhase, float fStep, float fDuration) {
    return fDuration > 0.0f ? std::fmod(fPhase + fStep, fDuration) : 0.0f;
  };
  m_fRunPhase = advance(m_fRunPhase, k * fDt, m_fRunDuration);
  m_fSwimPhase = advance(m_fSwimPhase, k * fDt, m_fSwimDuration);
  m_fSprintPhase = advance(m_fSprintPhase, fDt, m_fSprintDuration);
  m_fShufflePhase = advance(m_fShufflePhase, fDt, m_fShuffleDuration);
  m_fCrouchPhase = advance(m_fCrouchPhase, k * fDt, m_fCrouchDuration);
  // A negative timer is stopped. Both advance before airWeights, which wants a timer above zero,
  // so a jump begun at 0 already shows in this frame.
  if (m_fJumpTimer >= 0.0f && (m_fJumpTimer += fDt) > m_fJumpDuration) m_fJumpTimer = -1.0f;
  if (m_fLandTimer >= 0.0f && (m_fLandTimer += fDt) > m_fLandDuration) m_fLandTimer = -1.0f;

  float fJump = 0.0f, fLand = 0.0f, fFall = 0.0f;
  airWeights(fDt, fJump, fLand, fFall);
  const float u = fJump + fLand + fFall;
  m_fTotalAirWeight = u;

  const float fM = glm::length(m_smoothedDirection);
  const float fT = std::fabs(m_fTurnFactor);
  const float fTurn = clamp01((1.0f - fM) * fT) * fStanding;
  const float fWalk = (1.0f - u) * fM;
  // Turning gets a share of what air and walking leave: with no air weight, a direction length of
  // 0.3 and a turn factor of 0.5, it is 0.7 * 0.5 = 0.35 when standing fully.
  const float fStandTurn = clamp01((1.0f - (u + fWalk)) * fT) * fStanding;
  const float r = shared.m_bSwimming ? fTurn + fM : fStandTurn + fWalk * fStanding + u;

  // Has to be set before the state groups below, since setState reads it for their masks.
  shared.m_movementMask = WeightMask{1, fUpperWeight, fLowerWeight};
  const float w = shared.m_fSwimBlend;
  // Written as a negated comparison so that a NaN total also lands in the zero branch. That branch
  // still calls every group with zero, because otherwise the states would keep last frame's
  // weights.
  m_bZeroMask = !(r > kEpsilon);
  if (!m_bZeroMask) {
    groundLocomotion(fDt, fWalk * fStanding * (1.0f - w));
    airStates(fM, fJump * fStanding * (1.0f - w), fFall * fStanding, fLand * fStanding);
    turnOnTheSpot(fStandTurn * (1.0f - w));
    swimming(fDt, fM * w);
    swimTurning(fTurn * w);
  } else {
    groundLocomotion(fDt, 0.0f);
    airStates(0.0f, 0.0f, 0.0f, 0.0f);
    // The flag is lowered for this one call, so the shuffle states take the movement mask even at
    // zero weight, and raised again for the swim groups.
    m_bZeroMask = false;
    turnOnTheSpot(0.0f);
    m_bZeroMask = true;
    swimming(fDt, 0.0f);
    swimTurning(0.0f);
  }
  m_bZeroMask = false;

  MovementAnimationOutputs& o = shared.m_outputs;
  // Crouch gives way to the air outputs, and must be scaled before the idle sum reads it. A lone
  // run of 0.3 on land leaves an idle of 0.7.
  const float q =
      1.0f - clamp01(o.fRising + o.fFalling + o.fLandBackward + o.fLandForward + o.fJump + o.fLand);
  o.fCrouchForward *= q;
  o.fCrouchBackward *= q;
  o.fCrouchIdle *= q;
  o.fIdle = (1.0f - std::min(o.fRun + o.fRunBackward + o.fSprint + o.fJump + o.fLand + o.fLandForward +
                                 o.fLandBackward + o.fCrouchIdle + o.fCrouchForward + o.fCrouchBackward +
                                 o.fRising + o.fFalling,
                             1.0f)) *
            (1.0f - w);
  o.fSwimIdle = (1.0f - std::min(o.fSwimForward + o.fSwimBackward, 1.0f)) * w;
  return r;
}

void AnimatedCharacterMovement::groundLocomotion(float fDt, float g) {
  const float fStep = 5.0f * fDt;
  m_fForwardBlend = clamp01(m_fForwardBlend + (m_smoothedDirection.y > -0.017452406f ? fStep : -fStep));
  if (!skeletonOf(m_pShared)) return;
  AnimatedCharacterShared& shared = *m_pShared;
  const Vec3& d = m_smoothedDirection;
  // Dividing by the sum of both axes makes the sideways and forward parts add up to g: a direction
  // of (0.3, 0.3) with g = 0.6 gives 0.3 each. Without a direction they stay 0 and nothing is
  // divided by zero.
  const float l = std::fabs(d.x) + std::fabs(d.y);
  float m = 0.0f, o = 0.0f, t = 0.0f;
  if (l > kEpsilon) {
    m = d.x * g / l;
    o = d.y * g / l;
    t = d.z * g / l;
  }
  const float u = shared.m_fCrouchBlend;
  const float fK = u * g;
  const float fA = (1.0f - u) * g;
  const float v = glm::length(Vec3(m, o, t)) > 0.0f ? 1.0f : 0.0f;
  const float s = m > 0.0f ? 1.0f : -1.0f;
  float fF = 0.0f, fBk = 1.0f, fRunBase = fA, fBack = 0.0f;
  if (o > 0.0f) {
    fF = 1.0f;
    fBk = 0.0f;
  } else if (o < -0.01f) {
    fRunBase = 0.0f;
    fBack = 1.0f;
  }
  const float fSum = std::fabs(o) + std::fabs(m);
  // How diagonal the movement is: 0 along an axis and 1 at 45 degrees. With o = 0.6 and m = 0.2 it
  // is 1 - 0.4 / 0.8 = 0.5, shared evenly between straight and diagonal clips.
  const float e = fSum > 0.0f ? 1.0f - std::fabs(std::fabs(o) - std::fabs(m)) / fSum : 0.0f;
  const float sigma = shared.m_fSprintBlend;

  MovementAnimationOutputs& out = shared.m_outputs;
  out.fRun = (1.0f - sigma) * fRunBase;
  out.fRunBackward = (1.0f - sigma) * fBack * fA;
  out.fRunPhase = m_fRunPhase;
  out.fSprint = fA * sigma;
  out.fSprintPhase = m_fSprintPhase;
  out.fCrouchForward = fF * v * fK;
  out.fCrouchBackward = fBk * v * fK;
  out.fCrouchIdle = u - clamp01(out.fCrouchForward + out.fCrouchBackward);
  out.fCrouchPhase = m_fCrouchPhase;

  const auto crouch = [&](const char* szName, float fFactor) {
    setState(szName, std::fabs(fFactor) > kEpsilon, fFactor * fK, m_fCrouchPhase);
  };
  crouch("crouch_fwd", (1.0f - e) * std::fabs(o) * fF);
  crouch("crouch_bwd", (1.0f - e) * std::fabs(o) * fBk);
  crouch("crouch_fwd_left45", -fF * s * e);
  crouch("crouch_fwd_right45", fF * s * e);
  crouch("crouch_left", -(1.0f - e) * std::fabs(m) * s);
  crouch("crouch_right", (1.0f - e) * std::fabs(m) * s);
  crouch("crouch_bwd_left45", -fBk * s * e);
  crouch("crouch_bwd_right45", fBk * s * e);

  const float fSprintFactor = (1.0f - e) * std::fabs(o) * fF;
  setState("sprint", fSprintFactor > kEpsilon, fSprintFactor * fA * sigma, m_fSprintPhase);
  setState("sprint_left_45", m < -kEpsilon, -e * s * fA * sigma, m_fSprintPhase);
  setState("sprint_right_45", m > kEpsilon, e * s * fA * sigma, m_fSprintPhase);

  // Splits sideways running between the forward and backward strafes, so that a reversal fades
  // over instead of snapping. With m = 0.4, phi = 0.75, no sprint and fA = 1, run_right gets 0.3
  // and run_bwd_right 0.1.
  const float phi = m_fForwardBlend;
  setState("run", o > kEpsilon, (1.0f - sigma) * o * fA, m_fRunPhase);
  setState("run_bwd", o < -kEpsilon, -o * fA, m_fRunPhase);
  setState("run_left", m < -kEpsilon && phi > 0.0f, (sigma - 1.0f) * fA * m * phi, m_fRunPhase);
  setState("run_right", m > kEpsilon && phi > 0.0f, (1.0f - sigma) * phi * fA * m, m_fRunPhase);
  setState("run_bwd_right", m > kEpsilon && phi < 1.0f, (1.0f - phi) * m * fA, m_fRunPhase);
  setState("run_bwd_left", m < -kEpsilon && phi < 1.0f, (phi - 1.0f) * m * fA, m_fRunPhase);
}

void AnimatedCharacterMovement::airStates(float fM, float fJump, float fFall, float fLand) {
  setState("jump", fJump > kEpsilon, fJump, m_fJumpTimer);
  // Maps an average vertical speed of -4 to 4 onto 0 to 1: rising at 2 gives 0.75 to jump_up and
  // 0.25 to jump_down.
  const float e = (std::clamp(m_averageVelocity.z * 0.25f, -1.0f, 1.0f) + 1.0f) * 0.5f;
  const float fwd = m_smoothedDirection.y > 0.0f ? 1.0f : 0.0f;
  MovementAnimationOutputs& o = m_pShared->m_outputs;
  o.fJump = fJump;
  o.fJumpTime = m_fJumpTimer;
  o.fRising = e * fFall;
  o.fFalling = (1.0f - e) * fFall;
  o.fAirTime = m_fAirTime;
  // The three landings add up to fLand. Standing still uses the plain one, and movement with no
  // forward part, sideways included, counts as backward.
  o.fLand = (1.0f - fM) * fLand;
  o.fLandForward = fM * fLand * fwd;
  o.fLandBackward = fM * fLand * (1.0f - fwd);
  o.fLandTime = m_fLandTimer;
  // These two are timed by the air time, which can outrun any clip, so they have to loop.
  if (Skeleton* pSkeleton = skeletonOf(m_pShared))
    for (const char* szName : {"jump_up", "jump_down"})
      pSkeleton->getAnimation(SkeletonResource::hashName(szName), true)->bLooping = true;
  setState("jump_up", o.fRising > kEpsilon, o.fRising, m_fAirTime);
  setState("jump_down", o.fFalling > kEpsilon, o.fFalling, m_fAirTime);
  setState("jump_land", o.fLand > kEpsilon, o.fLand, m_fLandTimer);
  setState("jump_land_fwd", o.fLandForward > kEpsilon, o.fLandForward, m_fLandTimer);
  setState("jump_land_bwd", o.fLandBackward > kEpsilon, o.fLandBackward, m_fLandTimer);
}

// The crouch blend divides the weight between upright and crouched shuffles: with g = 0.4 and a
// blend of 0.25, a positive turn gives shuffle_left 0.3 and crouch_shuffle_left 0.1. Without a
// turn the sign is 0 and all four go inactive.
void AnimatedCharacterMovement::turnOnTheSpot(float g) {
  const float d = m_pShared->m_fCrouchBlend;
  const float st = sign(m_fTurnFactor);
  const auto turn = [&](const char* szName, float fFactor) {
    setState(szName, std::fabs(fFactor) > kEpsilon, fFactor * g, m_fShufflePhase);
  };
  turn("shuffle_left", st * (1.0f - d));
  turn("shuffle_right", -st * (1.0f - d));
  turn("crouch_shuffle_left", st * d);
  turn("crouch_shuffle_right", -st * d);
}

// Spreads g over the swim directions as groundLocomotion does for running, and steps the same
// m_fForwardBlend, so the two groups share one idea of facing forward or back.
void AnimatedCharacterMovement::swimming(float fDt, float g) {
  const float fStep = 5.0f * fDt;
  m_fForwardBlend = clamp01(m_fForwardBlend + (m_smoothedDirection.y > -0.017452406f ? fStep : -fStep));
  if (!skeletonOf(m_pShared)) return;
  const Vec3& d = m_smoothedDirection;
  const float fL = std::fabs(d.x) + std::fabs(d.y);
  float l = 0.0f, h = 0.0f;
  if (fL > kEpsilon) {
    l = d.y * g / fL;
    h = d.x * g / fL;
  }
  MovementAnimationOutputs& o = m_pShared->m_outputs;
  o.fSwimPhase = m_fSwimPhase;
  setState("swim_fwd", l > kEpsilon, l, m_fSwimPhase);
  // The outputs carry the whole weight one way or the other. Pure sideways swimming counts as
  // forward, unlike the states, which divide it by direction.
  o.fSwimForward = l < -0.01f ? 0.0f : g;
  setState("swim_bwd", l < -kEpsilon, -l, m_fSwimPhase);
  o.fSwimBackward = l < -0.01f ? g : 0.0f;
  const float phi = m_fForwardBlend;
  setState("swim_left", h < -kEpsilon && phi > 0.0f, -h * phi, m_fSwimPhase);
  setState("swim_right", h > kEpsilon && phi > 0.0f, h * phi, m_fSwimPhase);
  setState("swim_bwd_right", h > kEpsilon && phi < 1.0f, (1.0f - phi) * h, m_fSwimPhase);
  setState("swim_bwd_left", h < -kEpsilon && phi < 1.0f, (phi - 1.0f) * h, m_fSwimPhase);
}

void AnimatedCharacterMovement::swimTurning(float g) {
  const float st = sign(m_fTurnFactor);
  setState("swim_shuffle_left", std::fabs(st) > kEpsilon, st * g, m_fShufflePhase);
  setState("swim_shuffle_right", std::fabs(st) > kEpsilon, -st * g, m_fShufflePhase);
}
