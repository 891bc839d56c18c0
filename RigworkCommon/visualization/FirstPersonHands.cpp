/*
 * Keeps one animated mesh of numbered part slots and decides each frame which parts show, which
 * animation runs and where the whole sits in view space. Slots are numbered upwards: the base, the
 * other body parts, the three built-in tools, then tool and script parts as they are asked for.
 * update runs a built-in take on its own clock or, without one, shows what was animated from
 * outside; updateTransform then sums bob, sway, shake and root bone into one position. Part
 * changes mostly just mark the bones dirty, and the rebuild waits for a thread context that
 * permits it.
 */
#include "visualization/FirstPersonHands.h"

#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedMesh.h"
#include "character/Character.h"
#include "core/Log.h"
#include "core/task/ThreadContext.h"
#include "visualization/SkinnedModel.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

namespace {

constexpr uint8_t kInputMove = 0x04;

// In any other context the rebuild is put off: the dirty flag stays set and a later call does the
// work.
bool rebuildsAtOnce() {
  const ThreadContext e = tls_threadContext;
  return e == ThreadContext::Synchronized || e == ThreadContext::PreRend || e == ThreadContext::Logic ||
         e == ThreadContext::LogicSync;
}

// std::clamp lets NaN through, so non-finite values become 0 first, positive infinity included.
float clamp01(float f) { return std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f; }

// A value decays by k per 1/120 s.
float decayFactor(float k, float fDt) { return std::pow(k, fDt * 120.0f); }

// One bad component drops the whole vector, so that it cannot stick in the sums that carry over
// between frames.
Vec3 finiteOr(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) ? v : Vec3(0.0f);
}

} // namespace

size_t FirstPersonHands::PathHash::operator()(const std::string& s) const {
  uint64_t uHash = 14695981039346656037ull;
  for (const unsigned char c : s) {
    uHash ^= c;
    uHash *= 1099511628211ull;
  }
  return size_t(uHash);
}

// Constructor and destructor are defined here because the unique_ptr needs the complete
// SkinnedModel, which the header only forward-declares.
FirstPersonHands::FirstPersonHands() : m_pModel(std::make_unique<SkinnedModel>()) {}

FirstPersonHands::~FirstPersonHands() {
  if (m_pModel) m_pModel->release();
}

// Starts a new mesh with the base in slot 0 and vecOthers[i] in slot i + 1. The equipped list and
// the running take are forgotten because their slot numbers belong to the old mesh. On false there
// is no mesh at all, and the callers return before touching their slot numbers.
bool FirstPersonHands::buildMesh(const std::string& sBase, const std::vector<std::string>& vecOthers) {
  m_pModel->release();
  m_pMesh.reset();
  m_vecEquippedParts.clear();
  m_iPlayingSlot = 0;
  m_sPlayingAnimation.clear();
  try {
    m_pMesh = std::make_shared<AnimatedMesh>(uint8_t(kScene));
  } catch (const std::bad_alloc&) {
    RW_LOG_ERROR("Single memory allocation failed (", sizeof(AnimatedMesh),
                 " bytes, FirstPersonHands.cpp, line ", __LINE__, ")");
    return false;
  }
  // A part that does not load leaves its slot empty (the mesh says why); its number is used anyway.
  m_pMesh->setBaseRenderable(sBase, kLoadFlags, false);
  for (size_t i = 0; i < vecOthers.size(); ++i)
    m_pMesh->addRenderable(uint32_t(i + 1), vecOthers[i], kLoadFlags, false);
  return true;
}

void FirstPersonHands::setDefaultModel() {
  if (!buildMesh(kDefaultBase, {kDefaultArms, kDefaultHands})) return;
  m_iHammerSlot = 3;
  m_iImpactDriverSlot = 4;
  m_iCrowbarSlot = 5;
  const char* arrTools[3] = {kHammerPath, kImpactDriverPath, kCrowbarPath};
  for (int32_t i = 0; i < 3; ++i) {
    m_pMesh->addRenderable(uint32_t(3 + i), arrTools[i], kLoadFlags, false);
    m_pMesh->setRenderableEnabled(uint32_t(3 + i), false);
  }
  m_pMesh->setVisible(false);
  hideAllParts();
  m_bBonesDirty = true;
  m_iNextFreeSlot = 6;
  // A path left in these maps would be taken as loaded and answered with a slot of the discarded
  // mesh.
  m_mapToolSlots.clear();
  m_mapExtraSlots.clear();
  m_bCameraRequested = false;
  m_fBobSpeed = 0.0f;
  m_fShake = 0.0f;
  m_pModel->setMesh(m_pMesh, kScene, 0);
}

// The tool slots follow the length of the list. Three paths fill slots 0 to 2, put the tools in 3
// to 5 and make 6 the next free slot; an empty list still counts as one part, so the tools get 1
// to 3 and the next free slot is 4.
void FirstPersonHands::setCustomization(const std::vector<std::string>& vecPaths, uint32_t uSkinIndex) {
  const std::string sBase = vecPaths.empty() ? std::string(kDefaultBase) : vecPaths[0];
  const std::vector<std::string> vecOthers =
      vecPaths.size() > 1 ? std::vector<std::string>(vecPaths.begin() + 1, vecPaths.end())
                          : std::vector<std::string>{};
  if (!buildMesh(sBase, vecOthers)) return;
  const int32_t n = int32_t(std::max<size_t>(vecPaths.size(), 1));
  // The hands' skin is shaded by the look's skin index, as the character's own is.
  for (int32_t i = 0; i < n; ++i)
    m_pMesh->setRenderableParameter(uint32_t(i),
                                    int32_t(std::min<uint32_t>(uSkinIndex, uint32_t(INT32_MAX))));
  m_iHammerSlot = n;
  m_iImpactDriverSlot = n + 1;
  m_iCrowbarSlot = n + 2;
  const char* arrTools[3] = {kHammerPath, kImpactDriverPath, kCrowbarPath};
  for (int32_t i = 0; i < 3; ++i) {
    m_pMesh->addRenderable(uint32_t(n + i), arrTools[i], kLoadFlags, false);
    m_pMesh->setRenderableEnabled(uint32_t(n + i), false);
  }
  m_pMesh->setVisible(false);
  hideAllParts();
  m_pModel->setMesh(m_pMesh, kScene, 0);
  m_bBonesDirty = true;
  m_iNextFreeSlot = n + 3;
  // The script's extra renderables keep their entries (a later removal then finds nothing).
  m_mapToolSlots.clear();
  m_bCameraRequested = false;
  m_fBobSpeed = 0.0f;
  m_fShake = 0.0f;
}

void FirstPersonHands::setTool(const ToolRef& tool, bool bPreviousExists) {
  if (tool == m_currentTool) return;
  if (!bPreviousExists) m_loadedTool = ToolRef{};
  m_currentTool = tool;
  m_bCameraRequested = false;
}

void FirstPersonHands::setToolRenderables(const ToolRef& tool, const std::vector<std::string>& vecPaths) {
  // Reset even when the call is dropped by the next check.
  m_fBobScale = 1.0f;
  if (!(tool == m_currentTool || tool == m_loadedTool) || !m_pMesh) return;
  for (int32_t iSlot : m_vecEquippedParts) {
    m_pMesh->setRenderableVisible(uint32_t(iSlot), false);
    m_pMesh->setRenderableEnabled(uint32_t(iSlot), false);
  }
  m_vecEquippedParts.clear();
  for (const std::string& sPath : vecPaths) {
    auto it = m_mapToolSlots.find(sPath);
    // A path keeps its slot for as long as the mesh lives. After setDefaultModel the first two new
    // paths get 6 and 7; equipping them again finds 6 and 7 without loading.
    if (it == m_mapToolSlots.end()) {
      const int32_t iSlot = m_iNextFreeSlot++;
      m_pMesh->addRenderable(uint32_t(iSlot), sPath, kLoadFlags, false);
      m_pMesh->setRenderableEnabled(uint32_t(iSlot), false);
      m_pMesh->setRenderableVisible(uint32_t(iSlot), false);
      it = m_mapToolSlots.emplace(sPath, iSlot).first;
    }
    m_vecEquippedParts.push_back(it->second);
  }
  for (int32_t iSlot : m_vecEquippedParts)
    m_pMesh->setRenderableEnabled(uint32_t(iSlot), true);
  m_bBonesDirty = true;
  rebuildBonesIfAllowed();
  resetAnimations();
  // Keeps the new parts hidden until something animates them: without a running take, update draws
  // only when this flag has been set since.
  m_bAnimatedThisFrame = false;
  m_loadedTool = tool;
}

SkeletonAnimation* FirstPersonHands::getAnimation(const std::string& sName) const {
  Skeleton* pSkeleton = m_pMesh ? m_pMesh->getSkeleton() : nullptr;
  if (!pSkeleton || !m_pMesh->hasAnimation(sName)) return nullptr;
  return pSkeleton->getAnimation(SkeletonResource::hashName(sName), false);
}

// The toggles alternate two takes for repeated use: the first hammer blow plays smallhammer_use,
// the second smallhammer_use2, the third smallhammer_use again.
void FirstPersonHands::playToolEvent(uint8_t uKind) {
  switch (uKind) {
  case 1:
    playToolAnimation(m_iHammerSlot, m_bHammerToggle ? "smallhammer_use2" : "smallhammer_use");
    m_bHammerToggle = !m_bHammerToggle;
    break;
  case 2:
    playToolAnimation(m_iImpactDriverSlot, m_bImpactDriverToggle ? "impactdriver_use2" : "impactdriver_use");
    m_bImpactDriverToggle = !m_bImpactDriverToggle;
    break;
  case 3:
    playToolAnimation(m_iCrowbarSlot, "crowbar_idlein");
    break;
  case 4:
  case 5:
    playToolAnimation(m_iCrowbarSlot, "crowbar_idleout");
    break;
  case 6:
    playToolAnimation(m_iCrowbarSlot, m_bCrowbarToggle ? "crowbar_use2" : "crowbar_use");
    m_bCrowbarToggle = !m_bCrowbarToggle;
    break;
  default:
    break;
  }
}

// A take in the slot already playing only swaps animation states, with no part change or rebuild.
// Any other slot switches the old tool part and the equipped parts off, the new part on, and marks
// the bones dirty. Slot 0 is the base part, so as m_iPlayingSlot it stands for no tool playing.
void FirstPersonHands::playToolAnimation(int32_t iSlot, const std::string& sName) {
  if (!m_pMesh) return;
  if (iSlot != 0 && iSlot == m_iPlayingSlot) {
    // The old state is cleared before the new one is set: if both names are the same, the second
    // step wins and the take restarts from 0.
    if (SkeletonAnimation* pOld = getAnimation(m_sPlayingAnimation)) {
      pOld->setTime(0.0f);
      pOld->fWeight = 0.0f;
      pOld->bActive = false;
    }
    if (SkeletonAnimation* pNew = getAnimation(sName)) {
      pNew->setTime(0.0f);
      pNew->fWeight = 1.0f;
      pNew->bActive = true;
    }
    m_sPlayingAnimation = sName;
    m_fPlayingTime = 0.0f;
    return;
  }
  if (m_iPlayingSlot != 0) m_pMesh->setRenderableEnabled(uint32_t(m_iPlayingSlot), false);
  for (int32_t iEquipped : m_vecEquippedParts)
    m_pMesh->setRenderableEnabled(uint32_t(iEquipped), false);
  m_iPlayingSlot = iSlot;
  m_pMesh->setRenderableEnabled(uint32_t(iSlot), true);
  m_sPlayingAnimation = sName;
  m_fPlayingTime = 0.0f;
  resetAnimations();
  // Hidden until the next update, which tries the rebuild with the new part before it shows and
  // poses the mesh.
  m_pMesh->setVisible(false);
  m_bBonesDirty = true;
}

// Additions go before removals, so a path queued in both ends up removed. A path already present
// is skipped, and slot numbers are not reused: a part removed from slot 6 and added again gets a
// higher one. The queues are emptied even without a mesh.
void FirstPersonHands::flushPendingRenderables() {
  if (m_pMesh) {
    for (const std::string& sPath : m_vecPendingAdditions) {
      if (m_mapExtraSlots.count(sPath)) continue;
      const int32_t iSlot = m_iNextFreeSlot++;
      m_pMesh->addRenderable(uint32_t(iSlot), sPath, kLoadFlags, true);
      m_pMesh->setRenderableEnabled(uint32_t(iSlot), true);
      m_pMesh->setRenderableVisible(uint32_t(iSlot), true);
      m_mapExtraSlots.emplace(sPath, iSlot);
    }
    for (const std::string& sPath : m_vecPendingRemovals) {
      auto it = m_mapExtraSlots.find(sPath);
      if (it == m_mapExtraSlots.end()) continue;
      m_pMesh->removeRenderable(uint32_t(it->second), true);
      m_mapExtraSlots.erase(it);
    }
  }
  m_vecPendingAdditions.clear();
  m_vecPendingRemovals.clear();
  rebuildBonesIfAllowed();
}

void FirstPersonHands::rebuildBonesIfAllowed() {
  if (!m_bBonesDirty || !m_pMesh || !rebuildsAtOnce()) return;
  m_pMesh->rebuildSkeleton();
  m_bBonesDirty = false;
}

void FirstPersonHands::resetAnimations() {
  if (Skeleton* pSkeleton = m_pMesh ? m_pMesh->getSkeleton() : nullptr) pSkeleton->resetAnimations();
}

void FirstPersonHands::hideAllParts() {
  if (!m_pMesh) return;
  for (const auto& [uSlot, part] : m_pMesh->getParts())
    m_pMesh->setRenderableVisible(uSlot, false);
}

void FirstPersonHands::showAllParts() {
  if (!m_pMesh) return;
  for (const auto& [uSlot, part] : m_pMesh->getParts())
    m_pMesh->setRenderableVisible(uSlot, true);
}

void FirstPersonHands::poseBones() {
  if (m_pMesh) m_pMesh->update(true);
}

// A built-in take goes before animations driven from outside. The call uses up
// m_fPlayerAnimationSum and m_bAnimatedThisFrame, so whoever writes them must do so again before
// each update.
void FirstPersonHands::update(float fDt) {
  if (!std::isfinite(fDt) || fDt < 0.0f) fDt = 0.0f;
  const float a = clamp01(m_fPlayerAnimationSum);
  m_fPlayerAnimationWeight = a;
  m_fPlayerAnimationSum = 0.0f;
  const bool bOn = a >= kEpsilon;
  const bool bStarted = !m_bPlayerAnimationWasOn && bOn;
  if (m_pMesh && !m_sPlayingAnimation.empty()) {
    // The take's tool part lends its animations once the skeleton is rebuilt with it.
    rebuildBonesIfAllowed();
    SkeletonAnimation* pState = getAnimation(m_sPlayingAnimation);
    m_fPlayingTime += fDt;
    if (pState) {
      pState->setTime(m_fPlayingTime);
      pState->fWeight = 1.0f;
      pState->bActive = true;
    }
    m_pMesh->setVisible(m_bEnabled);
    if (m_bEnabled)
      showAllParts();
    else
      hideAllParts();
    // Timed on its own clock: a looping state's time wraps and would never end.
    const float fEnd = pState && pState->hasTracks() ? pState->getDuration() : 1.0f;
    // A take without a state or tracks counts as one second long, so it still ends when its part
    // did not load.
    if (m_fPlayingTime >= fEnd) {
      // Raising the crowbar leads into its idle take, normally in the same slot and so without a
      // rebuild. Other takes end here: the tool part is switched off and the bones are marked
      // dirty so that the skeleton is rebuilt without it.
      if (m_sPlayingAnimation == "crowbar_idlein") {
        playToolAnimation(m_iCrowbarSlot, "crowbar_idle");
      } else {
        m_sPlayingAnimation.clear();
        if (m_iPlayingSlot != 0) m_pMesh->setRenderableEnabled(uint32_t(m_iPlayingSlot), false);
        m_iPlayingSlot = 0;
        hideAllParts();
        m_bBonesDirty = true;
      }
    }
    if (m_bEnabled) poseBones();
  } else if (m_pMesh) {
    // Repeated every frame while player animations run, so that a tool equipped meanwhile is
    // switched off too. The reset and the dirty mark below happen only on the frame they start, or
    // the skeleton would be rebuilt each frame.
    if (bOn) {
      for (int32_t iSlot : m_vecEquippedParts)
        m_pMesh->setRenderableEnabled(uint32_t(iSlot), false);
      if (bStarted) {
        resetAnimations();
        m_pMesh->setVisible(false);
        m_bBonesDirty = true;
      }
    } else if (m_bPlayerAnimationWasOn) {
      hideAllParts();
      m_bBonesDirty = true;
    }
    Skeleton* pSkeleton = m_pMesh->getSkeleton();
    bool bShown = false;
    if (m_bEnabled && pSkeleton) {
      const auto& states = pSkeleton->getAnimations();
      const bool bAnyActive = std::any_of(states.begin(), states.end(), [](const SkeletonAnimation& s) {
        return s.bActive && s.fWeight != 0.0f;
      });
      // An active state alone is not enough: one left over from an earlier frame would keep the
      // hands on screen after its driver stopped.
      if (bAnyActive && m_bAnimatedThisFrame) {
        m_pMesh->setVisible(true);
        showAllParts();
        poseBones();
        bShown = true;
      }
    }
    if (!bShown) m_pMesh->setVisible(false);
  }
  if (m_bCameraRequested)
    m_fCameraBlend += (1.0f - m_fCameraBlend) * fDt * 8.0f;
  else
    m_fCameraBlend -= m_fCameraBlend * fDt * 8.0f;
  // The blend covers 8 * fDt of the remaining way: from 0 at 60 frames a second it goes to 0.133,
  // then 0.249. A frame longer than 0.125 s would overshoot, as 0.25 s gives 2, hence the clamp.
  m_fCameraBlend = clamp01(m_fCameraBlend);
  m_bPlayerAnimationWasOn = bOn;
  m_bAnimatedThisFrame = false;
}

void FirstPersonHands::updateTransform(float fDt, const Character& character, const Vec3& lookDelta,
                                       const Vec3& velocityStep) {
  if (!std::isfinite(fDt) || fDt < 0.0f) fDt = 0.0f;
  // The cap keeps a long frame from throwing the bob: 9 * h is at most 0.45, so the bob speed
  // nears its target without passing it. Sway, lag and shake use the full fDt.
  const float h = std::min(fDt, 0.05f);
  // The wanted move: the input's move bit, the speed the character moves at.
  const bool bMoving = (character.m_input.uFlags & kInputMove) != 0 && !character.isSeated();
  const float fSpeed = bMoving ? std::max(character.getCurrentMovementSpeed(0), 0.0f) : 0.0f;
  const float fWalk = std::max(character.getMovementSettings().moveSpeed, 0.001f);
  const float fSprint = std::max(character.getMovementSettings().sprintSpeed, 0.001f);
  const float fFalling = character.m_bOnGround || character.isSeated() ? 0.0f : 1.0f;
  // In the air the factor is 1 - 5 = -4, clamped to 0, so the bob dies away; on the ground or
  // seated it is 1.
  const float g = clamp01(1.0f - 5.0f * fFalling) * fSpeed;
  m_fBobSpeed += (g / fSprint - m_fBobSpeed) * 9.0f * h;
  // A character that sprints no faster than it walks strides as it walks.
  const float fStride = fSprint > fWalk ? (fSprint * 0.23333333f - fWalk * 0.3f) * std::max(g - fWalk, 0.0f) /
                                                  (fSprint - fWalk) +
                                              fWalk * 0.3f
                                        : fWalk * 0.3f;
  // The stride is 0.3 s of travel at walking speed and, for a faster sprint, 0.2333 s at sprinting
  // speed. The phase thus gains 3.33 a second walking and 4.29 sprinting; a full swing is 2, or
  // 0.6 s and 0.47 s.
  m_fBobPhase += fStride > 0.0f ? h * g / fStride : 0.0f;
  // The phase only matters modulo 2: keep it small so that sin and cos stay exact.
  m_fBobPhase = std::fmod(m_fBobPhase, 2.0f);
  const float s = std::sin(glm::pi<float>() * m_fBobPhase), c = std::cos(glm::pi<float>() * m_fBobPhase);
  // The absolute value gives two vertical beats for each sideways swing: the lift is near 1 around
  // s = 0 and 0.8 at s = 1 or -1. Both offsets scale with the bob speed and vanish at rest.
  const float fLift = s != 0.0f ? std::pow(1.25f, -std::abs(s)) : 0.0f;
  const float fBobX = (0.6f * m_fBobScale + c) * m_fBobScale * 0.1f * m_fBobSpeed;
  const float fBobY = m_fBobScale * 0.6f * (fLift - 0.3f * m_fBobScale) * m_fBobSpeed;

  m_sway += 1.5f * finiteOr(lookDelta);
  m_velocityLag += finiteOr(velocityStep);
  // The lag feeds the sway in proportion to speed, from nothing at rest to full strength at
  // walking speed and above.
  const float r = std::min(fSpeed, fWalk);
  m_sway.x += 100.0f * r / fWalk * fDt * m_velocityLag.x;
  m_sway.y += 100.0f * r / fWalk * fDt * m_velocityLag.y;
  m_sway.z += fDt * m_velocityLag.z * 100.0f * r / fWalk;
  // The power makes the decay independent of the frame rate: one 1/60 s step gives 0.8 squared,
  // 0.64, the same as two steps of 1/120 s.
  m_sway *= decayFactor(0.8f, fDt);
  m_velocityLag *= decayFactor(0.9f, fDt);
  Vec3 swayDisplacement(0.0f);
  const float L = glm::length(m_sway);
  if (L != 0.0f && std::isfinite(L)) {
    // The stored sway is cut to length 6, so a fast turn cannot pile up more. The offset keeps its
    // direction but levels off below 0.5: length 1 gives 0.316, length 6 gives 0.499.
    const float m = std::min(L, 6.0f);
    m_sway = m_sway / L * m;
    swayDisplacement = m_sway / m * 0.5f * (1.0f - std::exp(-m));
  } else if (!std::isfinite(L)) {
    // An infinite or NaN sway would survive every later decay, so it starts over from zero.
    m_sway = Vec3(0.0f);
  }

  Vec3 shake(0.0f);
  m_fShakeClock += fDt * 40.0f;
  if (m_fShake > 0.0005f) {
    const float t = m_fShakeClock;
    const float sx = std::sin(1.8f * t + 0.8f) * m_fShake, sy = std::sin(1.1f * t) * m_fShake,
                sz = std::sin(2.0f * t + 1.8f) * m_fShake;
    m_fShake *= 0.9375f;
    // P is the length of (sz, 0.55 sy, 0.35 sx). The shake is that direction put through the same
    // curve as the sway, which is where 0.5, 0.275 and 0.175 come from; P = 0 is skipped because
    // it is the divisor.
    const float P = std::sqrt(0.3025f * sy * sy + sz * sz + 0.1225f * sx * sx);
    const float m = std::min(P, 6.0f), e = std::exp(-m);
    if (m > 0.0f)
      shake = Vec3(sz * 0.5f * (1.0f - e) / P, sy * 0.275f * (1.0f - e) / P, sx * 0.175f * (1.0f - e) / P);
  }

  Vec3 root(0.0f);
  if (const Skeleton* pSkeleton = m_pMesh ? m_pMesh->getSkeleton() : nullptr) {
    const uint32_t uRoot = SkeletonResource::hashName("root_jnt");
    if (pSkeleton->hasBone(uRoot)) root = finiteOr(Vec3(pSkeleton->getBoneAnimatedTransform(uRoot)[3]));
  }
  // With no offsets the hands rest at (0, -1.125, -0.3). Offsets are multiplied by 0.25 to match
  // the mesh scale, and the vertical ones are subtracted, so a positive value lowers the hands.
  m_viewPosition = Vec3(0.25f * (swayDisplacement.x + fBobX + shake.x + root.x),
                        -1.125f - 0.25f * (swayDisplacement.y + fBobY + shake.y + root.y),
                        0.25f * (swayDisplacement.z + shake.z + root.z) - 0.3f);
  // Half a turn about the vertical axis makes the mesh's +z point along the view's -z. Mesh and
  // model get the same placement and must stay in step.
  const Quat rotation = glm::angleAxis(glm::pi<float>(), Vec3(0.0f, 1.0f, 0.0f));
  if (m_pMesh) {
    Transform transform;
    transform.setPosition(m_viewPosition);
    transform.setRotation(rotation);
    transform.setScale(Vec3(0.25f));
    m_pMesh->setTransform(transform);
  }
  if (m_pModel) m_pModel->place(m_viewPosition, rotation, true, Vec3(0.25f));
}
