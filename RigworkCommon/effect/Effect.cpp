/*
 * Keeps the values set on an effect and the instances its starts made, and carries one to the
 * other. The setters store the new value first, so later starts use it too, then go through apply,
 * which writes to the running instances or marks them for update. The stop calls only set flag
 * bits, whatever the thread; update turns these into instance states and drops the instances that
 * were stopped or are done. updateDistance decides on starts and stops by itself and relies on a
 * later update to carry out the stops. Instances and flags are two parallel vectors under one
 * mutex: index i must mean the same instance in both.
 */
#include "effect/Effect.h"

#include "core/Assert.h"
#include "core/task/ThreadContext.h"
#include "effect/EffectHooks.h"
#include "effect/EffectInstance.h"
#include "effect/EffectManager.h"

#include <algorithm>

namespace {

// Depends on the calling thread's own context, so the same setter may write at once on one thread
// and queue on another.
bool writesDirectly() {
  return tls_threadContext == ThreadContext::Synchronized || tls_threadContext == ThreadContext::PreRend;
}

} // namespace

Effect::Effect(uint64_t uNameHash, uint32_t uId, uint16_t uWorldId, uint8_t uLayer, uint8_t uHostType,
               int32_t iHostId, std::string sBone, std::string sName)
    : m_uNameHash(uNameHash), m_uId(uId), m_uWorldId(uWorldId), m_uLayer(uLayer), m_uHostType(uHostType),
      m_iHostId(iHostId), m_sBone(std::move(sBone)), m_sName(std::move(sName)),
      m_pEventCallbacks(std::make_shared<std::vector<EffectEventCallback>>()) {
  // Without a manager or a definition both squared distances stay 0, which turns the distance rule
  // in updateDistance off.
  if (const EffectDefinition* pDefinition = getDefinition()) {
    m_fStartDistanceSq = pDefinition->fStartDistance * pDefinition->fStartDistance;
    m_fStopDistanceSq = pDefinition->fStopDistance * pDefinition->fStopDistance;
  }
}

const EffectDefinition* Effect::getDefinition() const {
  return g_rigworkEffectManager ? g_rigworkEffectManager->getDefinition(m_uNameHash) : nullptr;
}

// A hosted effect asks for its host's world on each call, so it follows a host that changes
// worlds. Without the hook, or when the host is not found, the stored world id is the answer.
uint16_t Effect::getWorldId() const {
  if (!isHosted()) return m_uWorldId;
  HostPlacement host;
  const EffectHooks& hooks = getEffectHooks();
  if (hooks.hostPlacement && hooks.hostPlacement(m_uHostType, m_iHostId, host)) return host.uWorldId;
  return m_uWorldId;
}

// Adds an instance beside those already running; nothing here stops the earlier ones. The mutex is
// taken only after the manager has returned, so it is not held during the play call.
void Effect::start(float fStartTime) {
  if (m_bDestroyed || !g_rigworkEffectManager) return;
  std::shared_ptr<EffectInstance> pInstance =
      isHosted()
          ? g_rigworkEffectManager->playHostedEffectByHash(
                m_uNameHash, getWorldId(), m_uLayer, m_mapParameters, m_uHostType, m_iHostId, m_sBone,
                m_offsetPosition, m_offsetRotation, m_scale, fStartTime)
          : g_rigworkEffectManager->playEffectByHash(m_uNameHash, m_uWorldId, m_uLayer, m_mapParameters,
                                                     m_position, m_velocity, m_rotation, m_scale, fStartTime);
  // Counts attempts: a start that yields no instance is counted too.
  ++m_uStartCount;
  if (!pInstance) return;
  pInstance->setEventCallbacks(m_pEventCallbacks);
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_vecInstanceFlags.push_back(0);
  m_vecInstances.push_back(std::move(pInstance));
}

// Stop and StopImmediate exclude each other: whichever is set first on an instance stays, and
// update asserts on the pair.
void Effect::stop() {
  if (m_bDestroyed) return;
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (uint8_t& uFlags : m_vecInstanceFlags)
    if (!(uFlags & Flag_StopImmediate)) uFlags |= Flag_Stop;
}

void Effect::stopBreakSustain() {
  if (m_bDestroyed) return;
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (uint8_t& uFlags : m_vecInstanceFlags)
    if (!(uFlags & Flag_StopImmediate)) uFlags |= Flag_StopBreakSustain;
}

void Effect::stopImmediate() {
  if (m_bDestroyed) return;
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (uint8_t& uFlags : m_vecInstanceFlags)
    if (!(uFlags & Flag_Stop)) uFlags |= Flag_StopImmediate;
}

// Takes effect in two steps: the flag makes setters, starts and stops do nothing from now on,
// while the instances stay in the list until the next update ends them. Only positive script
// references are released, so {5, 0} is and the empty {-1, 0} is not.
void Effect::destroy() {
  m_bDestroyed = true;
  const EffectHooks& hooks = getEffectHooks();
  for (const EffectEventCallback& callback : *m_pEventCallbacks) {
    const bool bNone =
        (callback.arrReference[0] == -1 || callback.arrReference[0] == -2) && callback.arrReference[1] == 0;
    if (!bNone && callback.arrReference[0] > 0 && hooks.releaseScriptReference)
      hooks.releaseScriptReference(callback.arrReference[0]);
  }
}

// A queued stop counts at once, before update has run. An instance that only has StopBreakSustain
// still counts as playing, so automatic replay waits for it to finish.
bool Effect::isPlaying() const {
  if (m_bDestroyed) return false;
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return std::any_of(m_vecInstanceFlags.begin(), m_vecInstanceFlags.end(),
                     [](uint8_t u) { return !(u & (Flag_Stop | Flag_StopImmediate)); });
}

// True for an empty list, thus also before the first start and after update has dropped the
// stopped instances.
bool Effect::isDone() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return std::all_of(m_vecInstances.begin(), m_vecInstances.end(), [](const auto& p) { return p->isDone(); });
}

// In the queued case only the flag is kept, not the value: several changes before the next update
// merge into one write of the latest values.
template <typename Fn> void Effect::apply(uint8_t uFlag, Fn fnWrite) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const bool bDirect = writesDirectly();
  for (size_t i = 0; i < m_vecInstances.size(); ++i) {
    if (bDirect)
      fnWrite(*m_vecInstances[i]);
    else if (!(m_vecInstanceFlags[i] & Flag_StopImmediate))
      m_vecInstanceFlags[i] |= uFlag;
  }
}

void Effect::setPosition(const Vec3& position) {
  if (isHosted() || m_bDestroyed) return;
  m_position = position;
  apply(Flag_Transform,
        [&](EffectInstance& i) { i.setTransform(m_position, m_rotation, m_scale, m_velocity); });
}

void Effect::setRotation(const Quat& rotation) {
  if (isHosted() || m_bDestroyed) return;
  m_rotation = rotation;
  apply(Flag_Transform,
        [&](EffectInstance& i) { i.setTransform(m_position, m_rotation, m_scale, m_velocity); });
}

void Effect::setVelocity(const Vec3& velocity) {
  if (isHosted() || m_bDestroyed) return;
  m_velocity = velocity;
  apply(Flag_Transform,
        [&](EffectInstance& i) { i.setTransform(m_position, m_rotation, m_scale, m_velocity); });
}

// Unlike position, rotation and velocity, scale is accepted for hosted effects as well.
void Effect::setScale(const Vec3& scale) {
  if (m_bDestroyed) return;
  m_scale = scale;
  apply(Flag_Transform,
        [&](EffectInstance& i) { i.setTransform(m_position, m_rotation, m_scale, m_velocity); });
}

void Effect::setOffsetPosition(const Vec3& offset) {
  if (!isHosted() || m_bDestroyed) return;
  m_offsetPosition = offset;
  apply(Flag_Offset, [&](EffectInstance& i) { i.setOffset(m_offsetPosition, m_offsetRotation); });
}

void Effect::setOffsetRotation(const Quat& rotation) {
  if (!isHosted() || m_bDestroyed) return;
  m_offsetRotation = rotation;
  apply(Flag_Offset, [&](EffectInstance& i) { i.setOffset(m_offsetPosition, m_offsetRotation); });
}

void Effect::setParameter(uint64_t uNameHash, const ParamValue& value) {
  if (m_bDestroyed) return;
  m_mapParameters[uNameHash] = value;
  apply(Flag_Parameters, [&](EffectInstance& i) { i.setParameter(uNameHash, value); });
}

void Effect::setParameter(const std::string& sName, const Value& value) {
  if (const float* pFloat = std::get_if<float>(&value))
    setParameter(nameHash(sName), ParamValue::makeFloat(*pFloat));
  else
    setParameter(nameHash(sName), ParamValue::makeColor(std::get<Vec4>(value)));
}

void Effect::setTimeOfDay(bool bEnabled, float fStart, float fEnd, bool bInvert) {
  m_bTimeOfDayEnabled = bEnabled;
  m_fTimeOfDayStart = fStart;
  m_fTimeOfDayEnd = fEnd;
  m_bTimeOfDayInvert = bInvert;
}

// Written as a negated condition so that a NaN is refused too. A refused pair leaves the old
// distances in place.
bool Effect::setStartStopDistance(float fStart, float fStop) {
  if (!(fStart >= 0.0f && fStart < fStop)) return false;
  m_fStartDistanceSq = fStart * fStart;
  m_fStopDistanceSq = fStop * fStop;
  return true;
}

void Effect::addEventCallback(EffectEventCallback callback) {
  m_pEventCallbacks->push_back(std::move(callback));
}

void Effect::clearEventCallbacks() { m_pEventCallbacks->clear(); }

// Returns a copy, so the caller can walk it without the mutex and its shared pointers outlive a
// removal by update.
std::vector<std::shared_ptr<EffectInstance>> Effect::getInstances() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_vecInstances;
}

std::vector<uint8_t> Effect::getInstanceFlags() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_vecInstanceFlags;
}

void Effect::update() {
  if (isHosted()) {
    HostPlacement host;
    const EffectHooks& hooks = getEffectHooks();
    // A host that has not been found yet is waited for; only one that was found before and is now
    // missing destroys the effect.
    const bool bFound = hooks.hostPlacement && hooks.hostPlacement(m_uHostType, m_iHostId, host);
    if (bFound)
      m_bHostSeen = true;
    else if (m_bHostSeen)
      destroy();
  }
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_bDestroyed) {
    for (const std::shared_ptr<EffectInstance>& pInstance : m_vecInstances)
      pInstance->setState(EffectState::StoppingImmediately);
    m_vecInstances.clear();
    m_vecInstanceFlags.clear();
    return;
  }
  // Pending values are written before the stop state. With flags 0x29 (Stop, Transform,
  // Parameters) the transform and all parameters are written, the mask leaves 0x01, the state
  // becomes Stopping and the loop below drops the instance.
  for (size_t i = 0; i < m_vecInstances.size(); ++i) {
    EffectInstance& instance = *m_vecInstances[i];
    uint8_t& uFlags = m_vecInstanceFlags[i];
    if (uFlags & Flag_Transform) instance.setTransform(m_position, m_rotation, m_scale, m_velocity);
    if (uFlags & Flag_Offset) instance.setOffset(m_offsetPosition, m_offsetRotation);
    if (uFlags & Flag_Parameters)
      for (const auto& [uHash, value] : m_mapParameters)
        instance.setParameter(uHash, value);
    uFlags &= uint8_t(~(Flag_Transform | Flag_Offset | Flag_Parameters));
    if (uFlags & Flag_Stop) {
      if (uFlags & Flag_StopImmediate) RW_ASSERT_TEXT("( uFlags & EffectFlag_StopImmediate ) == 0");
      instance.setState(EffectState::Stopping);
    } else if (uFlags & Flag_StopBreakSustain) {
      if (uFlags & Flag_StopImmediate) RW_ASSERT_TEXT("(uFlags& EffectFlag_StopImmediate) == 0");
      instance.setState(EffectState::StoppingBreakSustain);
    } else if (uFlags & Flag_StopImmediate) {
      instance.setState(EffectState::StoppingImmediately);
    }
  }
  // Runs backwards because a removal fills the gap with the last element, which has already been
  // checked. A stopped instance leaves the list here even if it is not done, so later setters no
  // longer reach it.
  for (size_t i = m_vecInstances.size(); i-- > 0;) {
    const uint8_t uFlags = m_vecInstanceFlags[i];
    if (m_vecInstances[i]->isDone() || (uFlags & (Flag_Stop | Flag_StopImmediate))) {
      m_vecInstances[i] = std::move(m_vecInstances.back());
      m_vecInstances.pop_back();
      m_vecInstanceFlags[i] = m_vecInstanceFlags.back();
      m_vecInstanceFlags.pop_back();
    }
  }
}

// The first rule that applies decides alone: the time window, then the distances, then plain
// automatic replay.
void Effect::updateDistance(const Vec3& listener) {
  if (m_bTimeOfDayEnabled) {
    const EffectHooks& hooks = getEffectHooks();
    const float t = hooks.outdoorLighting ? hooks.outdoorLighting() : 0.0f;
    // The end is exclusive. Inversion gives a window across the wrap: with 0.25 to 0.75 inverted,
    // 0.8 and 0.2 play and 0.5 does not.
    const bool bInside = m_fTimeOfDayStart <= t && t < m_fTimeOfDayEnd;
    const bool bShouldPlay = bInside != m_bTimeOfDayInvert;
    if (!bShouldPlay) {
      if (isPlaying()) stop();
    } else if (!isPlaying()) {
      start(0.0f);
    }
    return;
  }
  // The gap between the distances prevents flicker. With start 10 and stop 15 (100 and 225
  // squared), 16 away (256) stops, 12 away (144) changes nothing and 9 away (81) starts again,
  // even without automatic replay if distance caused the stop.
  if (m_fStartDistanceSq > 0.0f) {
    const Vec3 d = m_position - listener;
    const float fDistanceSq = glm::dot(d, d);
    if (fDistanceSq >= m_fStartDistanceSq) {
      if (fDistanceSq > m_fStopDistanceSq && isPlaying()) {
        stop();
        m_bStoppedByDistance = true;
      }
    } else if (!isPlaying() && (m_bAutoPlay || m_bStoppedByDistance)) {
      start(0.0f);
      m_bStoppedByDistance = false;
    }
    return;
  }
  if (m_bAutoPlay && !isPlaying()) start(0.0f);
}

uint32_t getEffectParameterDefault(const EffectDefinition* pDefinition, const std::string& sName,
                                   uint32_t uFallback) {
  if (!pDefinition) return uFallback;
  auto it = pDefinition->mapParameters.find(nameHash(sName));
  if (it == pDefinition->mapParameters.end()) return uFallback;
  const ParamValue& value = it->second;
  if (value.getType() != ParamType::Vec4 && value.getType() != ParamType::Color) return uFallback;
  // Clamps to 0..1 and truncates instead of rounding: 0.5 gives 127, so (1, 0.5, 0, 1) packs to
  // 0xFF7F00FF.
  auto byte = [](float f) { return uint32_t(std::clamp(f, 0.0f, 1.0f) * 255.0f); };
  const Vec4 c = value.asVec4(Vec4(1.0f));
  return byte(c.x) << 24 | byte(c.y) << 16 | byte(c.z) << 8 | byte(c.w);
}
