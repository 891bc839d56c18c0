/*
 * Loads and plays the effects that accompany a character's movement animation. load turns a JSON
 * file into lists per movement cycle; update then takes the weights and phases from the shared
 * animation outputs and passes them cycle by cycle to stepState, which fires frame effects when
 * the frame number changes and starts or stops sustained effects by weight. Jump, landing and
 * crouch changes play one-shot effects by name. Effects are hosted by the character in m_ownerId,
 * so that id must be set before load, which already binds the sustained effects to it.
 */
#include "character/AnimationComponents.h"

#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "character/CharacterSeatHooks.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"

#include "core/Log.h"
#include "core/Util.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <json/value.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr uint8_t kCharacterHost = 2;

// An array, or an object whose values are taken in order; anything else holds nothing.
std::vector<const Json::Value*> entriesOf(const Json::Value& list) {
  std::vector<const Json::Value*> vecOut;
  if (!list.isArray() && !list.isObject()) return vecOut;
  // Entries past kMaxEntries are dropped without a message. The pointers lead into the document,
  // so the result must not outlive it.
  for (const Json::Value& v : list)
    if (vecOut.size() < CharacterMovementEffects::kMaxEntries) vecOut.push_back(&v);
  return vecOut;
}

std::string stringOf(const Json::Value& entry, const char* szKey) {
  // jsoncpp refuses a key lookup on a value that is neither an object nor null, so other entries
  // are diverted to the null value and read as an empty string.
  const Json::Value& v = entry.isObject() ? entry[szKey] : Json::Value::nullSingleton();
  return v.isString() ? v.asString() : std::string();
}

float minWeightOf(const Json::Value& entry) {
  const Json::Value& v = entry.isObject() ? entry["minWeight"] : Json::Value::nullSingleton();
  // A missing, non-numeric or non-finite weight falls back to 0.2, the default the entry structs
  // carry too.
  const float f = v.isNumeric() ? v.asFloat() : 0.2f;
  return std::isfinite(f) ? f : 0.2f;
}

int32_t frameOf(const Json::Value& entry) {
  const Json::Value& v = entry.isObject() ? entry["frame"] : Json::Value::nullSingleton();
  if (!v.isNumeric()) return 0;
  const double d = v.asDouble();
  // NaN would pass through the clamp, and casting it or an out-of-range double to int32_t is
  // undefined. So 2.9 gives frame 2, 1e12 gives 2147483647 and NaN gives 0.
  if (!(d == d)) return 0;
  return int32_t(std::clamp(d, -2147483648.0, 2147483647.0));
}

} // namespace

CharacterMovementEffects::~CharacterMovementEffects() {
  // Destroyed, not just let go: the effect manager would keep them for as long as it runs.
  clearEffects();
}

void CharacterMovementEffects::clearEffects() {
  for (StateEffects& state : m_arrStateEffects) {
    for (SustainedEffect& sustained : state.vecSustainedEffects)
      if (sustained.pEffect) sustained.pEffect->destroy();
    state.vecSustainedEffects.clear();
    state.vecFrameEffects.clear();
  }
  for (std::string& sName : m_arrEventEffects)
    sName.clear();
}

void CharacterMovementEffects::load(const std::string& sPath) {
  clearEffects();
  if (sPath.empty()) return;
  Json::Value doc;
  if (!loadJsonFile(sPath, doc) || !doc.isObject()) return;
  // A content item's file names its own data by the content's root.
  if (sPath.rfind("$CONTENT_", 0) == 0 && sPath.size() >= 9 + 36)
    resolveContentPathsInJson(doc, Uuid::fromString(sPath.substr(9, 36)));
  for (size_t i = 0; i < 5; ++i) {
    const Json::Value& state = doc[kStateNames[i]];
    if (!state.isObject()) continue;
    StateEffects& effects = m_arrStateEffects[i];
    // Sustained effects are created here and need the manager now; frame effects are kept by name,
    // and playOnce looks for the manager when they fire.
    if (state.isMember("sustainedEffects") && g_rigworkEffectManager != nullptr)
      for (const Json::Value* pEntry : entriesOf(state["sustainedEffects"])) {
        SustainedEffect sustained;
        sustained.sEffect = stringOf(*pEntry, "effect");
        sustained.fMinWeight = minWeightOf(*pEntry);
        sustained.pEffect = g_rigworkEffectManager->createEffect(sustained.sEffect, 0xFFFE, 0, kCharacterHost,
                                                                 m_ownerId, stringOf(*pEntry, "joint"));
        effects.vecSustainedEffects.push_back(std::move(sustained));
      }
    for (const Json::Value* pEntry : entriesOf(state["frameEffects"])) {
      const std::string sEffect = stringOf(*pEntry, "effect");
      const float fMinWeight = minWeightOf(*pEntry);
      const Json::Value& frames = pEntry->isObject() ? (*pEntry)["frames"] : Json::Value::nullSingleton();
      // One entry becomes one FrameEffect per frame it lists. The limit is tested again on the
      // flattened list, since 256 entries of 256 frames would make 65536.
      for (const Json::Value* pFrame : entriesOf(frames))
        if (effects.vecFrameEffects.size() < kMaxEntries)
          effects.vecFrameEffects.push_back(
              FrameEffect{frameOf(*pFrame), fMinWeight, sEffect, stringOf(*pFrame, "joint")});
    }
  }
  for (size_t i = 0; i < 4; ++i)
    if (doc[kEventNames[i]].isString()) m_arrEventEffects[i] = doc[kEventNames[i]].asString();
}

bool CharacterMovementEffects::ownerWorld(uint16_t& uWorldId) const {
  const std::shared_ptr<Character> pCharacter =
      g_rigworkCharacterManager ? g_rigworkCharacterManager->getCharacter(m_ownerId, true) : nullptr;
  if (!pCharacter) return false;
  uWorldId = pCharacter->getWorldId();
  return true;
}

void CharacterMovementEffects::playOnce(const std::string& sEffect, uint16_t uWorldId,
                                        const std::string& sJoint) {
  if (sEffect.empty() || g_rigworkEffectManager == nullptr) return;
  g_rigworkEffectManager->playHostedEffect(sEffect, uWorldId, m_mapParameters, kCharacterHost, m_ownerId,
                                           sJoint);
}

void CharacterMovementEffects::stepState(StateEffects& state, float fTime, float fWeight, uint16_t uWorldId) {
  if (!std::isfinite(fTime) || !std::isfinite(fWeight)) return;
  // Play time counts 30 frames a second, so 0.5 s is frame 15. The bounds are the largest floats
  // that fit an int32_t. Comparing with iLastFrame keeps an effect from firing again while several
  // updates fall into the same frame.
  const int32_t iFrame = int32_t(std::clamp(fTime * 30.0f, -2147483520.0f, 2147483520.0f));
  if (iFrame != state.iLastFrame) {
    for (const FrameEffect& effect : state.vecFrameEffects)
      if (fWeight > effect.fMinWeight && effect.iFrame == iFrame)
        playOnce(effect.sEffect, uWorldId, effect.sJoint);
    state.iLastFrame = iFrame;
  }
  for (SustainedEffect& sustained : state.vecSustainedEffects) {
    if (!sustained.pEffect || sustained.pEffect->isDestroyed()) continue;
    // Playing: an instance neither asked to stop nor stopped at once.
    const bool bPlaying = sustained.pEffect->isPlaying();
    // The weight must exceed the minimum: at exactly 0.2 against 0.2 a playing effect is stopped.
    if (fWeight > sustained.fMinWeight && !bPlaying)
      sustained.pEffect->start(fTime);
    else if (fWeight <= sustained.fMinWeight && bPlaying)
      sustained.pEffect->stop();
  }
}

void CharacterMovementEffects::update(float fSurface, bool bCrouching) {
  uint16_t uWorldId = 0;
  if (!ownerWorld(uWorldId) || !m_pShared) return;
  // Set before the cycles are stepped, because playOnce hands this map to the effects they fire.
  m_mapParameters["surface"] = ParamValue::makeFloat(std::isfinite(fSurface) ? fSurface : 0.0f);
  const MovementAnimationOutputs& o = m_pShared->m_outputs;
  // Forward and backward running share one phase and one effect list, so their weights are added.
  stepState(m_arrStateEffects[Run], o.fRunPhase, o.fRun + o.fRunBackward, uWorldId);
  stepState(m_arrStateEffects[Crouch], o.fCrouchPhase, o.fCrouchForward + o.fCrouchBackward, uWorldId);
  stepState(m_arrStateEffects[Sprint], o.fSprintPhase, o.fSprint, uWorldId);
  stepState(m_arrStateEffects[SwimForward], o.fSwimPhase, o.fSwimForward, uWorldId);
  stepState(m_arrStateEffects[SwimBackward], o.fSwimPhase, o.fSwimBackward, uWorldId);
  if (uint8_t(bCrouching) != m_uCrouching) {
    playOnce(m_arrEventEffects[bCrouching ? StartCrouch : StopCrouch], uWorldId, std::string());
    m_uCrouching = uint8_t(bCrouching);
  }
}

void CharacterMovementEffects::playJump() {
  uint16_t uWorldId = 0;
  if (!m_arrEventEffects[Jump].empty() && ownerWorld(uWorldId))
    playOnce(m_arrEventEffects[Jump], uWorldId, {});
}

void CharacterMovementEffects::playLand() {
  uint16_t uWorldId = 0;
  if (!m_arrEventEffects[Land].empty() && ownerWorld(uWorldId))
    playOnce(m_arrEventEffects[Land], uWorldId, {});
}
