/*
 * Runs one playing effect from its waiting parts to the last sound or particle system. After
 * construction, initialize() copies the definition's curves and parts in, and update() then
 * advances the clock, follows the host, evaluates curves, activates the parts that are due and
 * visits the running ones kind by kind. All parts read one parameter map, and two version counters
 * tell lights, sounds and texts when their values must be pushed again. Lights and drawn objects
 * belong to sinks reached through the hooks, so their handles are given back on stopping and in
 * the destructor.
 */
#include "effect/EffectInstance.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/BitStream.h"
#include "effect/AudioManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "effect/ParticleSystemManager.h"

#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace {

// Atomic, so instances built on different threads still get different ids until the 32-bit counter
// wraps.
std::atomic<uint32_t> g_uNextInstanceId{0};

constexpr uint64_t kOffsetPosition = nameHash("offsetPosition");
constexpr uint64_t kOffsetRotation = nameHash("offsetRotation");
constexpr uint64_t kRemainingInstances = nameHash("RemainingInstances");
constexpr uint64_t kShakeStrength = nameHash("shakeStrength");
constexpr uint64_t kShakeRadius = nameHash("shakeRadius");
constexpr uint64_t kExtraLightValue = 0x9F0E54CF290AB6F5ull;

const Quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);

// parent x child: position = parent.position + parent.rotation (parent.scale * child.position).
EffectPlacement compose(const EffectPlacement& parent, const Vec3& position, const Quat& rotation) {
  EffectPlacement out;
  // Scale, then rotation, then translation: with an unrotated parent at (1, 0, 0) and scale 2, the
  // child position (0, 0, 3) lands at (1, 0, 6).
  out.position = parent.position + parent.rotation * (parent.scale * position);
  out.rotation = parent.rotation * rotation;
  out.scale = parent.scale;
  return out;
}

// 0 stands for "no bone": computePartTransform() then skips the bone lookup.
uint32_t boneHashOf(const std::string& sBone) {
  return sBone.empty() ? 0u : XXH32(sBone.data(), sBone.size(), 0);
}

// StoppingBreakSustain is left out, so the update methods that test this do not release their
// objects in that state; processStop() does it there.
bool stops(EffectState e) { return e == EffectState::Stopping || e == EffectState::StoppingImmediately; }

// Takes constant time but changes the order: the last element moves into slot i. Loops that go on
// after a removal therefore run from the back, where the moved element has already been visited.
template <typename T> void swapRemove(std::vector<T>& vec, size_t i) {
  vec[i] = std::move(vec.back());
  vec.pop_back();
}

} // namespace

// For an effect placed freely in the world. A start time other than zero marks it as started late,
// which makes sounds activated in the first update() begin part way in.
EffectInstance::EffectInstance(uint64_t uNameHash, uint16_t uWorldId, uint8_t uLayer,
                               const ParamMap& parameters, const Vec3& position, const Vec3& scale,
                               const Vec3& velocity, const Quat& rotation, float fStartTime,
                               uint32_t uRemainingInstances, const EffectDefinition* pDefinition)
    : m_uNameHash(uNameHash), m_uId(g_uNextInstanceId.fetch_add(1)), m_fElapsed(fStartTime),
      m_bStartedLate(fStartTime != 0.0f), m_position(position), m_velocity(velocity), m_scale(scale),
      m_rotation(rotation), m_mapParameters(parameters), m_uWorldId(uWorldId), m_uLayer(uLayer) {
  // Replaces a value the caller may have passed under this name. It is stored as a float because
  // Greater and Less conditions compare floats only.
  m_mapParameters[kRemainingInstances] = ParamValue::makeFloat(float(uRemainingInstances));
  if (pDefinition) presetCamera(*pDefinition);
}

// For an effect bound to a host. No world placement is passed in: trackHost() fetches it from the
// host during update(). The bone's name is kept beside its hash for the warning in
// computePartTransform().
EffectInstance::EffectInstance(uint64_t uNameHash, uint16_t uWorldId, uint8_t uLayer,
                               const ParamMap& parameters, uint8_t uHostType, int32_t iHostId,
                               const std::string& sBone, const Vec3& offset, const Quat& offsetRotation,
                               const Vec3& scale, float fStartTime, uint32_t uRemainingInstances,
                               const EffectDefinition* pDefinition)
    : m_uNameHash(uNameHash), m_uId(g_uNextInstanceId.fetch_add(1)), m_uHostType(uHostType),
      m_iHostId(iHostId), m_sBone(sBone), m_uBoneHash(boneHashOf(sBone)), m_fElapsed(fStartTime),
      m_bStartedLate(fStartTime != 0.0f), m_scale(scale), m_offsetPosition(offset),
      m_offsetRotation(offsetRotation), m_mapParameters(parameters), m_uWorldId(uWorldId), m_uLayer(uLayer) {
  m_mapParameters[kRemainingInstances] = ParamValue::makeFloat(float(uRemainingInstances));
  if (pDefinition) presetCamera(*pDefinition);
}

// The sinks must still be in the hooks at this point, because without a sink the handles are
// dropped with nobody told to free them. After processStop() the lists are already empty and this
// does nothing.
EffectInstance::~EffectInstance() {
  releaseLights();
  releaseRenderables();
  releaseTexts();
}

// Gives the camera a pose before the first update() by taking the first key of the camera track
// that starts earliest.
void EffectInstance::presetCamera(const EffectDefinition& definition) {
  const EffectPartDefinition* pFirst = nullptr;
  // On equal delays the later part wins because of <=: delays 2, 0.5 and 0.5 pick the third.
  for (const EffectPartDefinition& part : definition.vecParts)
    if (part.eType == EffectPartType::CameraTrack && !part.vecCameraKeys.empty() &&
        (!pFirst || part.fDelay <= pFirst->fDelay))
      pFirst = &part;
  if (!pFirst) return;
  const CameraTrackKey& key = pFirst->vecCameraKeys[0];
  m_cameraPosition = m_position + m_rotation * key.position;
  m_cameraRotation = m_rotation * key.rotation;
  if (key.bOverrideFOV) m_fCameraFov = key.fFOV;
}

// Must run once, before the first update(), which has no parts or curves to work on until then.
void EffectInstance::initialize(const EffectDefinition& definition) {
  if (!(m_vecPartsToActivate.empty() && m_eState == EffectState::NonInitialized))
    RW_ASSERT_TEXT("m_vecEffectPartsToActivate.empty() && m_eState == EffectState::NonInitialized");
  // emplace leaves existing entries alone, so parameters given at creation win over the
  // definition's defaults.
  for (const auto& [uHash, value] : definition.mapParameters)
    m_mapParameters.emplace(uHash, value);
  // The curves come in here, so only a setParameter() call made after this can take one out again.
  m_mapCurves = definition.mapCurves;
  // A copy of the instance's own, since update() moves the parts out of this list one by one.
  m_vecPartsToActivate = definition.vecParts;
  m_eState = EffectState::Playing;
}

void EffectInstance::setParameter(uint64_t uNameHash, const ParamValue& value) {
  auto it = m_mapParameters.find(uNameHash);
  const ParamValue none;
  // Only a real change raises the version; otherwise setting the same value every frame would make
  // lights, sounds and texts push their state every frame.
  if (!(it == m_mapParameters.end() ? none : it->second).equals(value)) ++m_uParamVersion;
  m_mapParameters[uNameHash] = value;
  // An explicit value ends the curve of that parameter, which would otherwise write over it in the
  // next update().
  m_mapCurves.erase(uNameHash);
}

// Meant for effects without a host: on a hosted one, trackHost() puts the host's position and
// rotation back in the next update().
void EffectInstance::setTransform(const Vec3& position, const Quat& rotation, const Vec3& scale,
                                  const Vec3& velocity) {
  m_position = position;
  m_rotation = rotation;
  m_scale = scale;
  m_velocity = velocity;
  m_uTransformVersion += 2;
}

// The offset counts only for an effect with a host, see computePartTransform(). The new version
// makes lights and texts take it up.
void EffectInstance::setOffset(const Vec3& position, const Quat& rotation) {
  m_offsetPosition = position;
  m_offsetRotation = rotation;
  ++m_uTransformVersion;
}

float EffectInstance::getFloat(const char* szName, float fDefault) const {
  return GetFloatParameter(m_mapParameters, nameHash(szName), fDefault, m_uNameHash);
}

void EffectInstance::trackHost() {
  HostPlacement host;
  const EffectHooks& hooks = getEffectHooks();
  // When the host cannot be found, the last known placement and velocity stay, so the effect
  // remains where the host was.
  if (!hooks.hostPlacement || !hooks.hostPlacement(m_uHostType, m_iHostId, host)) return;
  // Taken before the test for movement, so the velocity is current even while the host's placement
  // has not changed.
  m_velocity = host.velocity;
  // An exact comparison: a host standing still raises no version, and its lights are not sent
  // again.
  const bool bMoved = host.position != m_position || host.rotation.x != m_rotation.x ||
                      host.rotation.y != m_rotation.y || host.rotation.z != m_rotation.z ||
                      host.rotation.w != m_rotation.w;
  if (!bMoved) return;
  m_position = host.position;
  m_rotation = host.rotation;
  ++m_uTransformVersion;
}

// Builds the part's world placement by chaining host, bone, instance offset, offset parameters and
// part offset, each in the frame of the one before. Unrotated, a host at (10, 0, 0), an instance
// offset of (0, 0, 1) and a part offset of (0, 0, 2) give (10, 0, 3).
void EffectInstance::computePartTransform(EffectPartRunTimeData& data) const {
  EffectPlacement placement;
  placement.position = m_position;
  placement.rotation = m_rotation;
  // A host id of -1 means no host; bone and instance offset are then left out.
  if (m_iHostId != -1) {
    if (m_uBoneHash != 0) {
      Vec3 bonePosition(0.0f);
      Quat boneRotation = kIdentity;
      const EffectHooks& hooks = getEffectHooks();
      // If the bone is not found, the part falls back to the host's own placement. Only characters
      // log this.
      if (hooks.hostBone && hooks.hostBone(m_uHostType, m_iHostId, m_uBoneHash, bonePosition, boneRotation))
        placement = compose(placement, bonePosition, boneRotation);
      else if (m_uHostType == EffectHost::Character)
        RW_LOG_WARNING("Cant find bone: '", m_sBone, "' for animated character id: ", m_iHostId);
    }
    placement = compose(placement, m_offsetPosition, m_offsetRotation);
  }
  placement = compose(placement, GetVec3Parameter(m_mapParameters, kOffsetPosition, Vec3(0.0f), m_uNameHash),
                      GetQuatParameter(m_mapParameters, kOffsetRotation, kIdentity, m_uNameHash));
  placement = compose(placement, data.m_effectPart.offset, data.m_effectPart.rotation);
  // Set last on purpose: the chain above runs at scale 1, so m_scale sizes the part without
  // stretching its offsets. At scale 2 a part offset by 1 unit still sits 1 unit away.
  placement.scale = m_scale;
  data.worldTransform = placement;
  // A detached part does not take up the instance's velocity.
  if (data.m_effectPart.bAttached) data.worldVelocity = m_velocity;
}

// ---- the frame ----

void EffectInstance::update(float fDt) {
  // The order matters: clock, host and curves come before activation, so a part that starts in
  // this frame already sees this frame's placement and parameters.
  m_fElapsed += fDt;
  if (m_iHostId != -1) trackHost();
  bool bCurveChanged = false;
  for (const auto& [uHash, curve] : m_mapCurves) {
    // evaluate() asserts on fewer than two keys, so such curves are passed over.
    if (curve.m_vecTimes.size() < 2) continue;
    ParamValue value = curve.evaluate(m_fElapsed);
    auto it = m_mapParameters.find(uHash);
    // Only values that differ are written, and however many curves changed, the version goes up
    // once below.
    if (it == m_mapParameters.end() || !it->second.equals(value)) {
      m_mapParameters[uHash] = std::move(value);
      bCurveChanged = true;
    }
  }
  if (bCurveChanged) ++m_uParamVersion;
  // A free effect drifts by its own velocity, for example 1.5 units at speed 3 over half a second.
  // A hosted one got its position from trackHost().
  if (m_iHostId == -1) m_position += m_velocity * fDt;

  for (size_t i = m_vecPartsToActivate.size(); i-- > 0;) {
    // The clock must have gone past the delay, not just reached it: a delay of 0.5 still waits at
    // 0.5 and starts at 0.52. A delay of 0 needs a clock above zero.
    if (m_vecPartsToActivate[i].fDelay >= m_fElapsed) continue;
    EffectPartRunTimeData data;
    data.m_effectPart = std::move(m_vecPartsToActivate[i]);
    const size_t uNames = data.m_effectPart.vecNames.size();
    // Drawn once per activation and then kept, so conditions may replace the name later but the
    // random choice stays. The test for no names avoids a modulo by zero.
    data.m_effectPart.uSelectedName = uNames ? uint32_t(std::rand() % int(uNames)) : 0;
    // Must come before activate(), which places sounds and particle systems from this transform.
    // For detached ones it is the only time it is computed.
    computePartTransform(data);
    swapRemove(m_vecPartsToActivate, i);
    // The result is not used: a part that could not be activated has already left the waiting list
    // and is not tried again.
    activate(std::move(data));
  }

  const ShownWorld shown = getShownWorld();
  // Without a world holder everything is visible. With one, a world must be shown, and it must be
  // the effect's own unless the effect has id 0xFFFF, which fits any shown world. This has to be
  // settled before the part updates below read it.
  m_bVisible = !shown.bHolder || (shown.bWorld && (shown.uId == m_uWorldId || m_uWorldId == 0xFFFF));

  updateParticles(fDt);
  updateAudio(fDt);
  updateLights(fDt);
  updateCameraShakes(fDt);
  updateRenderables(fDt);
  updateShapes(fDt);
  updateGarments(fDt);
  updateTexts(fDt);
  updateCameraTracks(fDt);
  // Only sounds activated during the first update() skip ahead; later ones start from their
  // beginning.
  m_bStartedLate = false;
}

// Moves the part into the list of its kind and returns true, or returns false when nothing remains
// to be updated, either because it failed or because it was a one-off script event.
bool EffectInstance::activate(EffectPartRunTimeData&& data) {
  const EffectHooks& hooks = getEffectHooks();
  switch (data.m_effectPart.eType) {
  case EffectPartType::Particle: {
    ParticleEntry entry;
    entry.data = std::move(data);
    entry.data.sCurrentName = effectPartName(entry.data.m_effectPart, m_mapParameters);
    // An empty name still keeps the entry, just without a system: updateParticles() creates one as
    // soon as the conditions yield a name.
    entry.uHandle = entry.data.sCurrentName.empty()
                        ? kNoParticleSystem
                        : createParticleSystem(entry.data.sCurrentName, entry.data);
    m_vecParticles.push_back(std::move(entry));
    return true;
  }
  case EffectPartType::Audio: {
    if (!g_rigworkAudioManager) return false;
    const std::string sName = effectPartName(data.m_effectPart, m_mapParameters);
    std::shared_ptr<AudioEvent> pEvent = g_rigworkAudioManager->createEventInstance(sName, m_uWorldId);
    if (!pEvent) return false;
    // Placed and given its parameters before start(), so the event has both when it begins. A
    // parameter missing from the map is sent as 0.
    placeAudio(*pEvent, data, false);
    for (const std::string& sParameter : data.m_effectPart.vecParameterNames) {
      auto it = m_mapParameters.find(nameHash(sParameter));
      pEvent->setParameter(sParameter, it != m_mapParameters.end() ? it->second.asFloat(0.0f) : 0.0f);
    }
    // The values were just sent, so updateAudio() need not repeat them until the version moves.
    data.uSeenParamVersion = m_uParamVersion;
    // An effect created at 3 seconds whose first update() adds 0.02 passes 2.02 for a part with a
    // delay of 1.
    pEvent->start(m_bStartedLate ? m_fElapsed - data.m_effectPart.fDelay : 0.0f);
    m_vecAudio.push_back(AudioEntry{std::move(pEvent), std::move(data)});
    return true;
  }
  case EffectPartType::PointLight:
  case EffectPartType::SpotLight:
  case EffectPartType::AmbientLight:
    // Lights are made for layer 0 only; in other layers the part is dropped.
    if (m_uLayer != 0) return false;
    // -1 means that no light exists yet. updateLights(), later in the same update(), creates it if
    // the effect is visible.
    data.iLightIndex = -1;
    m_vecLights.push_back(std::move(data));
    return true;
  case EffectPartType::CameraShake:
    m_vecCameraShakes.push_back(std::move(data));
    return true;
  case EffectPartType::Renderable: {
    if (!hooks.pPartSink) return false;
    const std::string sName = effectPartName(data.m_effectPart, m_mapParameters);
    const bool bMarker = GetBoolParameter(m_mapParameters, nameHash("marker"), false, m_uNameHash);
    void* pRenderable = hooks.pPartSink->createRenderable(sName, m_uLayer, bMarker);
    if (!pRenderable) return false;
    auto itTag = m_mapParameters.find(nameHash("tag"));
    const uint64_t uTagHash = itTag != m_mapParameters.end() ? effectTagHash(itTag->second.toString()) : 0;
    m_vecRenderables.push_back(ObjectEntry{pRenderable, std::move(data), uTagHash});
    return true;
  }
  case EffectPartType::ShapeRenderable:
    return activateShape(std::move(data));
  case EffectPartType::CustomizationRenderable:
    return activateGarment(std::move(data));
  case EffectPartType::Text: {
    if (!hooks.pPartSink) return false;
    void* pText = hooks.pPartSink->createText(m_uLayer);
    if (!pText) return false;
    data.uSeenParamVersion = 0;
    m_vecTexts.push_back(ObjectEntry{pText, std::move(data)});
    return true;
  }
  case EffectPartType::CameraTrack:
    m_vecCameraTracks.push_back(std::move(data));
    return true;
  case EffectPartType::LuaEvent:
    runScriptEvent(data);
    return false;
  case EffectPartType::None:
    return false;
  }
  return false;
}

// ---- particle parts ----

uint32_t EffectInstance::createParticleSystem(const std::string& sName, const EffectPartRunTimeData& data) {
  ParticleSystemManager* pManager = g_rigworkParticleSystemManager;
  if (!pManager) return kNoParticleSystem;
  const uint64_t uHash = nameHash(sName);
  // Creation below passes only the hash, so the name is registered under it first.
  pManager->addName(uHash, sName);
  return pManager->createParticleSystem(uHash, m_uWorldId, 0.2f, data.worldTransform.position,
                                        data.worldTransform.rotation, m_mapParameters, m_uLayer);
}

// Evaluates each part's name anew, so a parameter change can swap its particle system while the
// effect plays.
void EffectInstance::updateParticles(float fDt) {
  for (size_t i = m_vecParticles.size(); i-- > 0;) {
    ParticleEntry& entry = m_vecParticles[i];
    EffectPartRunTimeData& data = entry.data;
    if (data.m_effectPart.bAttached) computePartTransform(data);
    if (data.m_effectPart.m_fDuration >= 0.0f) data.fPartElapsed += fDt;
    const std::string sName = effectPartName(data.m_effectPart, m_mapParameters);
    if (sName == data.sCurrentName) continue;
    // The outgoing system is not cut off: it moves to the fading set, where
    // updateParticlePlacement() still places it but no longer renews it.
    if (!data.sCurrentName.empty() && entry.uHandle != kNoParticleSystem)
      data.mapFadingSystems[entry.uHandle] = data.sCurrentName;
    uint32_t uHandle = kNoParticleSystem;
    // A system of the wanted name that is still fading is taken back before a new one is made:
    // going from A to B and back to A reuses the first A if it has not been released.
    for (auto it = data.mapFadingSystems.begin(); it != data.mapFadingSystems.end(); ++it) {
      if (it->second != sName) continue;
      uHandle = it->first;
      data.mapFadingSystems.erase(it);
      break;
    }
    if (uHandle == kNoParticleSystem && !sName.empty()) uHandle = createParticleSystem(sName, data);
    entry.uHandle = uHandle;
    data.sCurrentName = sName;
  }
}

// Places the system behind a handle and keeps it running while its part lasts. The result only
// says whether the handle belongs to this effect, so it is true even where the slot could not be
// written.
bool EffectInstance::updateParticlePlacement(uint32_t uHandle) {
  auto isEntry = [&](const ParticleEntry& e) {
    return e.uHandle == uHandle || e.data.mapFadingSystems.count(uHandle) != 0;
  };
  auto it = std::find_if(m_vecParticles.begin(), m_vecParticles.end(), isEntry);
  if (it == m_vecParticles.end()) return false;
  ParticleSystemManager* pManager = g_rigworkParticleSystemManager;
  // The low 16 bits of a handle are the slot and the high 16 its allocation: 0x00030005 is slot 5,
  // allocation 3.
  if ((uHandle & 0xFFFF) >= ParticleSystemManager::kMaxSystems || !pManager) return true;
  ParticleSystemSlot& slot = pManager->getSlot(uHandle & 0xFFFF);
  // A different allocation means the slot now holds another system, which must not be moved from
  // here.
  if (slot.uHandle >> 16 != uHandle >> 16) {
    RW_ASSERT_TEXT("activeEffect.handle.allocation == handle.allocation");
    return true;
  }
  if (m_eState == EffectState::StoppingImmediately) {
    slot.iState = 2;
    return true;
  }
  slot.position = it->data.worldTransform.position;
  slot.rotation = it->data.worldTransform.rotation;
  // A fading system (its name no longer chosen) is not kept alive: it runs out.
  const bool bCurrent = it->uHandle == uHandle;
  const float fDuration = it->data.m_effectPart.m_fDuration;
  if (bCurrent && m_eState == EffectState::Playing &&
      (fDuration < 0.0f || it->data.fPartElapsed <= fDuration)) {
    // Setting the elapsed time back on each call is what keeps the system going. Once the part's
    // duration is over or the effect stops, this no longer happens.
    slot.iState = 1;
    slot.fElapsed = 0.0f;
  }
  return true;
}

// Forgets a system by its handle. If it is the current one, the whole part entry goes, along with
// the fading handles it holds; if it is fading, only that handle goes.
bool EffectInstance::releaseParticleSystem(uint32_t uHandle) {
  for (size_t i = 0; i < m_vecParticles.size(); ++i) {
    if (m_vecParticles[i].uHandle != uHandle) continue;
    swapRemove(m_vecParticles, i);
    return true;
  }
  for (ParticleEntry& entry : m_vecParticles)
    if (entry.data.mapFadingSystems.erase(uHandle)) return true;
  return false;
}

// ---- audio parts ----

void EffectInstance::placeAudio(AudioEvent& event, const EffectPartRunTimeData& data,
                                bool bOrientation) const {
  AudioAttributes attributes;
  attributes.position = toAudioOrder(data.worldTransform.position);
  attributes.velocity = toAudioOrder(data.worldVelocity);
  // activate() places the sound without orientation, on fixed axes; updateAudio() then passes the
  // part's real forward and up.
  if (bOrientation) {
    attributes.forward = toAudioOrder(data.worldTransform.rotation * Vec3(0.0f, 0.0f, 1.0f));
    attributes.up = toAudioOrder(data.worldTransform.rotation * Vec3(0.0f, 1.0f, 0.0f));
  } else {
    attributes.forward = Vec3(0.0f, 0.0f, 1.0f);
    attributes.up = Vec3(0.0f, 1.0f, 0.0f);
  }
  event.setAttributes(attributes);
}

void EffectInstance::updateAudio(float fDt) {
  for (size_t i = m_vecAudio.size(); i-- > 0;) {
    AudioEntry& entry = m_vecAudio[i];
    EffectPartRunTimeData& data = entry.data;
    AudioEvent& event = *entry.pEvent;
    const float fDuration = data.m_effectPart.m_fDuration;
    // Tested before this frame's time is added, so the sound ends in the update after the one that
    // crossed its duration.
    const bool bExpired = fDuration >= 0.0f && data.fPartElapsed > fDuration;
    if (data.m_effectPart.bAttached) computePartTransform(data);
    if (fDuration >= 0.0f) data.fPartElapsed += fDt;
    // What the last hand-over saw (playing there counts a start it handed over): the audio side may
    // not have run since, so the event's own playing flag can still be false for a sound just begun.
    const AudioEvent::Requests& synchronized = event.audioRequests();
    const bool bSounding = (synchronized.bPlaying || event.isStarting()) && !event.isKeyOffPending() &&
                           !event.requests().bKeyedOff && !bExpired;
    // While the sustain is being broken, a sound already keyed off stays in the list until its
    // playback reports stopped, so its tail keeps following the part.
    const bool bBreakingSustain =
        m_eState == EffectState::StoppingBreakSustain && synchronized.iPlaybackState != AudioEvent::kStopped;
    if (bSounding || bBreakingSustain) {
      placeAudio(event, data, true);
      // Parameters are sent again only when the version moved, while the placement is sent on
      // every pass.
      if (m_uParamVersion != data.uSeenParamVersion) {
        for (const std::string& sParameter : data.m_effectPart.vecParameterNames) {
          auto it = m_mapParameters.find(nameHash(sParameter));
          event.setParameter(sParameter, it != m_mapParameters.end() ? it->second.asFloat(0.0f) : 0.0f);
        }
        data.uSeenParamVersion = m_uParamVersion;
      }
      continue;
    }
    event.stop(false);
    event.release();
    swapRemove(m_vecAudio, i);
  }
}

// ---- lights ----

EffectLightDesc EffectInstance::describeLight(const EffectPartRunTimeData& data) const {
  EffectLightDesc desc;
  desc.position = data.worldTransform.position;
  desc.colour = GetRgbParameter(m_mapParameters, nameHash("color"), Vec3(1.0f), m_uNameHash);
  // Negative settings are cut to zero before they are multiplied or turned into angles.
  auto positive = [](float f) { return std::max(f, 0.0f); };
  const EffectPartType eType = data.m_effectPart.eType;
  // Ambient lights take position, colour, radius and intensity; everything else keeps the defaults
  // of EffectLightDesc.
  if (eType == EffectPartType::AmbientLight) {
    desc.fRadius = getFloat("radius", 5.0f);
    desc.fIntensity = getFloat("intensity", 0.5f);
    return desc;
  }
  desc.fAmbientRangeScale = positive(getFloat("ambientRangeScale", 1.5f));
  desc.fAmbientIntensityScale = positive(getFloat("ambientIntensityScale", 0.5f));
  if (const float f = getFloat("ambientMaxIntensity", 0.0f); f > 0.0f) desc.fAmbientMaxIntensity = f;
  desc.bAmbient = GetBoolParameter(m_mapParameters, nameHash("ambient"), true, m_uNameHash);
  desc.bAdditive = GetBoolParameter(m_mapParameters, nameHash("additive"), false, m_uNameHash);
  // Luminance multiplies both brightness and reach: with luminance 3, intensity 2 becomes 6 and a
  // point light's radius 2 becomes 6.
  const float L = positive(getFloat("luminance", 1.0f));
  const float fIntensity = positive(getFloat("intensity", 1.0f));
  desc.fIntensity = fIntensity * L;
  // The default is the intensity before luminance, so that L enters only once.
  desc.fMaxIntensity = positive(getFloat("maxIntensity", fIntensity)) * L;
  desc.uFalloffMode =
      std::min(GetU32Parameter(m_mapParameters, nameHash("falloffMode"), 0, m_uNameHash), uint32_t(4));
  if (const float f = GetFloatParameter(m_mapParameters, kExtraLightValue, 1.0f, m_uNameHash); f > 0.0f)
    desc.fExtra = f;
  if (eType == EffectPartType::PointLight) {
    desc.fRadius = positive(getFloat("radius", 2.0f)) * L;
    return desc;
  }
  desc.fAmbientPosScale = positive(getFloat("ambientPosScale", 0.25f));
  const float fCone = positive(getFloat("coneAngle", 45.0f));
  const float fFade = positive(getFloat("coneFade", 0.25f));
  desc.fOuterAngle = fCone * 3.14159265f / 180.0f;
  // coneFade is the share of the cone given to the falloff: 45 degrees with a fade of 0.25 gives
  // an outer angle of 0.785 and an inner one of 0.589 radians (33.75 degrees).
  desc.fInnerAngle = (1.0f - fFade) * fCone * 3.14159265f / 180.0f;
  desc.fRange = positive(getFloat("range", 20.0f)) * L;
  const uint32_t uShadow = GetU32Parameter(m_mapParameters, nameHash("shadowMode"), 2, m_uNameHash);
  // Only modes 1 and 2 pass; other values become 0, while a missing parameter counts as 2.
  desc.uShadowMode = uShadow == 1 || uShadow == 2 ? uShadow : 0;
  desc.direction = data.worldTransform.rotation * Vec3(0.0f, 0.0f, 1.0f);
  return desc;
}

void EffectInstance::updateLights(float fDt) {
  if (stops(m_eState)) {
    releaseLights();
    return;
  }
  const std::shared_ptr<EffectPartSink>& pSink = getEffectHooks().pPartSink;
  for (size_t i = m_vecLights.size(); i-- > 0;) {
    EffectPartRunTimeData& data = m_vecLights[i];
    computePartTransform(data);
    if (data.m_effectPart.m_fDuration >= 0.0f) data.fPartElapsed += fDt;
    const bool bExpired =
        data.m_effectPart.m_fDuration >= 0.0f && data.fPartElapsed > data.m_effectPart.m_fDuration;
    const uint32_t uKind = uint32_t(data.m_effectPart.eType);
    // A hidden light is removed from the sink but its entry stays, so it is created again when the
    // effect is shown. Only an expired one leaves the list.
    if (bExpired || !m_bVisible) {
      if (data.iLightIndex != -1 && pSink) pSink->removeLight(uKind, data.iLightIndex);
      data.iLightIndex = -1;
      if (bExpired) swapRemove(m_vecLights, i);
      continue;
    }
    const bool bChanged =
        data.uSeenParamVersion != m_uParamVersion || data.uSeenTransformVersion != m_uTransformVersion;
    // The seen versions are written only when a sink took the values, so without one the change
    // stays pending. A light that could not be created is tried again on the next pass.
    if ((data.iLightIndex == -1 || bChanged) && pSink) {
      const EffectLightDesc desc = describeLight(data);
      if (data.iLightIndex == -1)
        data.iLightIndex = pSink->createLight(uKind, desc);
      else
        pSink->updateLight(uKind, data.iLightIndex, desc);
      data.uSeenParamVersion = m_uParamVersion;
      data.uSeenTransformVersion = m_uTransformVersion;
    }
  }
}

void EffectInstance::releaseLights() {
  const std::shared_ptr<EffectPartSink>& pSink = getEffectHooks().pPartSink;
  for (const EffectPartRunTimeData& data : m_vecLights)
    if (data.iLightIndex != -1 && pSink)
      pSink->removeLight(uint32_t(data.m_effectPart.eType), data.iLightIndex);
  m_vecLights.clear();
}

// ---- camera shakes and tracks ----

void EffectInstance::updateCameraShakes(float fDt) {
  const EffectHooks& hooks = getEffectHooks();
  for (size_t i = m_vecCameraShakes.size(); i-- > 0;) {
    EffectPartRunTimeData& data = m_vecCameraShakes[i];
    const float fDuration = data.m_effectPart.m_fDuration;
    // Tested before fDt is added, so a shake with a duration of 0 still acts for one frame.
    const bool bExpired = fDuration >= 0.0f && data.fPartElapsed > fDuration;
    computePartTransform(data);
    if (fDuration >= 0.0f) data.fPartElapsed += fDt;
    if (bExpired) {
      swapRemove(m_vecCameraShakes, i);
      continue;
    }
    // The part's clock above runs on while the effect is hidden; only the shake itself is
    // withheld.
    if (!m_bVisible || !hooks.cameraShake) continue;
    // Strict about the type: a parameter that is not a Float counts as 0.
    auto floatOf = [&](uint64_t uHash) {
      auto it = m_mapParameters.find(uHash);
      return it != m_mapParameters.end() && it->second.getType() == ParamType::Float ? it->second.asFloat()
                                                                                     : 0.0f;
    };
    hooks.cameraShake(data.worldTransform.position, floatOf(kShakeStrength), floatOf(kShakeRadius));
  }
}

void EffectInstance::updateCameraTracks(float fDt) {
  m_bHasActiveCamera = false;
  const EffectHooks& hooks = getEffectHooks();
  // If several tracks run at once, each writes the same camera fields, and the one at the lowest
  // index is visited last and wins.
  for (size_t i = m_vecCameraTracks.size(); i-- > 0;) {
    EffectPartRunTimeData& data = m_vecCameraTracks[i];
    computePartTransform(data);
    const float fDuration = data.m_effectPart.m_fDuration;
    bool bExpired = false;
    if (fDuration >= 0.0f) {
      data.fPartElapsed += fDt;
      bExpired = fDuration < data.fPartElapsed;
    }
    const std::vector<CameraTrackKey>& keys = data.m_effectPart.vecCameraKeys;
    // A track needs a duration above zero and at least two keys. A negative duration, which means
    // endless for other parts, ends a track here at once.
    if (bExpired || fDuration < 1.1920929e-7f || keys.size() < 2) {
      swapRemove(m_vecCameraTracks, i);
      continue;
    }
    m_bHasActiveCamera = true;
    size_t uKey = keys.size() - 2;
    float fLocal = 0.0f, fStart = 0.0f;
    // Finds the segment by adding up key durations: with durations 2 and 3 and 2.5 seconds
    // elapsed, key 1 is active with 0.5 seconds local time. The last key only serves as an end
    // point, so its duration is not read.
    for (size_t k = 0; k + 1 < keys.size(); ++k) {
      if (fStart + keys[k].fDuration > data.fPartElapsed) {
        uKey = k;
        fLocal = data.fPartElapsed - fStart;
        break;
      }
      fStart += keys[k].fDuration;
    }
    const CameraTrackKey& key = keys[uKey];
    const CameraTrackKey& next = keys[uKey + 1];
    // A key without duration counts as finished, which avoids dividing by zero.
    const float fFraction = key.fDuration >= 1.1920929e-7f ? fLocal / key.fDuration : 1.0f;
    const float fWeight = key.easing(fFraction);
    const float fDefaultFov = hooks.defaultFov ? hooks.defaultFov() : 60.0f;
    const EffectPlacement& part = data.worldTransform;
    // A jump cut holds the key's own pose during its segment instead of travelling to the next
    // key.
    if (!key.bJumpCut || fFraction >= 1.0f) {
      // The tangents become control points between the two keys: none gives a straight line, two
      // give a cubic Bezier curve.
      std::vector<Vec3> vecPoints{key.position};
      std::vector<Quat> vecRotations{key.rotation};
      for (const CameraTrackTangent& tangent : key.vecTangents) {
        vecPoints.push_back(tangent.position);
        vecRotations.push_back(tangent.rotation);
      }
      vecPoints.push_back(next.position);
      vecRotations.push_back(next.rotation);
      m_cameraPosition = part.position + part.rotation * bezierPoint(vecPoints, fWeight);
      m_cameraRotation = part.rotation * bezierRotation(vecRotations, fWeight);
      // A key without its own field of view uses the default: from 45 to a default of 60 at weight
      // 0.5 gives 52.5.
      const float fFrom = key.bOverrideFOV ? key.fFOV : fDefaultFov;
      const float fTo = next.bOverrideFOV ? next.fFOV : fDefaultFov;
      m_fCameraFov = fFrom + (fTo - fFrom) * fWeight;
    } else {
      m_cameraPosition = part.position + part.rotation * key.position;
      m_cameraRotation = part.rotation * key.rotation;
      m_fCameraFov = key.bOverrideFOV ? key.fFOV : fDefaultFov;
    }
  }
}

// ---- renderables and texts ----

void EffectInstance::updateRenderables(float fDt) {
  if (stops(m_eState)) {
    releaseRenderables();
    return;
  }
  const std::shared_ptr<EffectPartSink>& pSink = getEffectHooks().pPartSink;
  for (ObjectEntry& entry : m_vecRenderables) {
    EffectPartRunTimeData& data = entry.data;
    computePartTransform(data);
    if (data.m_effectPart.m_fDuration >= 0.0f) data.fPartElapsed += fDt;
    size_t uSlot = 0;
    // The first two listed parameters that exist and are Vec4 or Color fill the two shader slots.
    // Others are skipped without using up a slot, so a list of Float, Color, Vec4 fills both from
    // the last two.
    for (uint64_t uHash : data.m_effectPart.vecParameterHashes) {
      if (uSlot >= 2) break;
      auto it = m_mapParameters.find(uHash);
      if (it == m_mapParameters.end()) continue;
      if (it->second.getType() != ParamType::Vec4 && it->second.getType() != ParamType::Color) continue;
      data.arrShaderValues[uSlot++] = it->second.asVec4(Vec4(0.0f));
    }
    if (pSink)
      pSink->updateRenderable(entry.pObject, data.worldTransform, m_bVisible, data.arrShaderValues[0],
                              data.arrShaderValues[1]);
  }
}

// Lets go of shapes and garments as well. When updateRenderables() calls this on a stop,
// updateShapes() and updateGarments() find empty lists in the same frame.
void EffectInstance::releaseRenderables() {
  const EffectHooks& hooks = getEffectHooks();
  for (const ObjectEntry& entry : m_vecRenderables)
    if (hooks.pPartSink) hooks.pPartSink->releaseRenderable(entry.pObject);
  m_vecRenderables.clear();
  // Shape renderables are shared: they only stop adding instances.
  m_vecShapes.clear();
  for (const GarmentEntry& entry : m_vecGarments)
    if (hooks.pGarmentSink) hooks.pGarmentSink->releaseGarment(entry.pGarment);
  m_vecGarments.clear();
}

// ---- shapes and garments ----

namespace {

// Callers divide by this, so a missing hook or a height of zero or less becomes 720.
float screenHeight() {
  const EffectHooks& hooks = getEffectHooks();
  const int32_t iHeight = hooks.screenHeight ? hooks.screenHeight() : 720;
  return iHeight > 0 ? float(iHeight) : 720.0f;
}

// Rounded to the nearest integer, halves away from zero; what is not a number in range is 1.
int32_t roundedSize(float f) {
  // The range test comes before the conversion, which could not hold huge values: 2.5 gives 3,
  // -2.5 gives -3, and 1e9 gives 1.
  if (!std::isfinite(f) || std::fabs(f) > 1.0e6f) return 1;
  return int32_t(std::lround(f));
}

} // namespace

bool EffectInstance::activateShape(EffectPartRunTimeData&& data) {
  EffectShapeSink* pSink = getEffectHooks().pShapeSink.get();
  if (!pSink || !pSink->hasManager()) {
    RW_LOG_WARNING("No ShapeRenderable manager initialized");
    return false;
  }
  const Uuid uuid = GetUuidParameter(m_mapParameters, nameHash("uuid"), Uuid(), m_uNameHash);
  if (uuid.isNil()) {
    RW_LOG_WARNING("No uuid found for ShapeRenderable effect type");
    return false;
  }
  ShapeEntry entry;
  // A visualisation fetches both its valid and its refused variant up front and needs both,
  // because updateShapes() picks between them every frame.
  if (GetBoolParameter(m_mapParameters, nameHash("visualization"), false, m_uNameHash)) {
    entry.bVisualization = true;
    entry.pShape = pSink->getShape(uuid, m_uLayer, 1);
    entry.pRefused = pSink->getShape(uuid, m_uLayer, 2);
    if (!entry.pShape || !entry.pRefused) {
      RW_LOG_ERROR("Failed to create visualization effect part renderable {", uuid.toString(), "}");
      return false;
    }
  } else {
    entry.pShape = pSink->getShape(uuid, m_uLayer, 0);
    if (!entry.pShape) {
      RW_LOG_ERROR("Failed to create effect part renderable {", uuid.toString(), "}");
      return false;
    }
  }
  const Vec3 size = GetVec3Parameter(m_mapParameters, nameHash("RenderableSize"), Vec3(1.0f), m_uNameHash);
  const int32_t arrSize[3] = {roundedSize(size.x), roundedSize(size.y), roundedSize(size.z)};
  pSink->setBlockSize(entry.pShape, arrSize);
  entry.data = std::move(data);
  m_vecShapes.push_back(std::move(entry));
  return true;
}

void EffectInstance::updateShapes(float fDt) {
  EffectShapeSink* pSink = getEffectHooks().pShapeSink.get();
  for (ShapeEntry& entry : m_vecShapes) {
    EffectPartRunTimeData& data = entry.data;
    computePartTransform(data);
    if (data.m_effectPart.m_fDuration >= 0.0f) data.fPartElapsed += fDt;
    // An instance lasts for one frame only, so a hidden effect merely adds none and has nothing to
    // switch off.
    if (!m_bVisible || !pSink) continue;
    const Vec2 offset = GetVec2Parameter(m_mapParameters, nameHash("2dOffset"), Vec2(0.0f), m_uNameHash);
    // The screen height spans 9 world units: at 1080 lines an offset of 120 pixels is 1 unit. A
    // positive y offset moves towards negative z.
    const float k = 9.0f / screenHeight();
    EffectPlacement placement;
    placement.position = data.worldTransform.position + Vec3(offset.x * k, 0.0f, -offset.y * k);
    placement.rotation = data.worldTransform.rotation;
    placement.scale =
        GetVec3Parameter(m_mapParameters, nameHash("offsetScale"), Vec3(1.0f), m_uNameHash) * m_scale;
    if (entry.bVisualization) {
      const bool bValid = GetBoolParameter(m_mapParameters, nameHash("valid"), true, m_uNameHash);
      pSink->addInstance(bValid ? entry.pShape : entry.pRefused, placement, 0xFFFFFFFFu);
      continue;
    }
    // The shared renderable's own colour is the fallback when the effect sets no "color".
    const uint32_t uCurrent = pSink->getColour(entry.pShape);
    const Vec4 colour =
        GetRgbaParameter(m_mapParameters, nameHash("color"), unpackColor(uCurrent), m_uNameHash);
    pSink->addInstance(entry.pShape, placement, packColor(colour));
  }
}

bool EffectInstance::activateGarment(EffectPartRunTimeData&& data) {
  EffectGarmentSink* pSink = getEffectHooks().pGarmentSink.get();
  if (!pSink || !pSink->hasManager()) {
    RW_LOG_ERROR("No customization manager initialized!");
    return false;
  }
  const Uuid uuid = GetUuidParameter(m_mapParameters, nameHash("uuid"), Uuid(), m_uNameHash);
  if (uuid.isNil()) {
    RW_LOG_ERROR("No uuid found for CustomizationRenderable effect type");
    return false;
  }
  const uint32_t arrNone[4] = {0, 0, 0, 0};
  uint32_t arrScissor[4] = {0, 0, 0, 0}; // left, top, right, bottom
  GetUvec4Parameter(m_mapParameters, nameHash("scissor"), arrNone, arrScissor, m_uNameHash);
  EffectGarmentSink::Bounds bounds;
  GarmentEntry entry;
  // Has to come before the fitting below, since this call fills the bounds.
  entry.pGarment = pSink->createGarment(uuid, m_uLayer, bounds);
  if (!entry.pGarment) {
    RW_LOG_ERROR("Failed to create effect customization renderable {", uuid.toString(), "}");
    return false;
  }
  // Fitted into the scissor rectangle by its longer side and centred, in pixels of a screen
  // measured against 720 lines.
  const float fHeight = screenHeight();
  const float f = fHeight / 720.0f;
  const float w = std::fabs(bounds.fMaxX - bounds.fMinX) * f;
  const float h = std::fabs(bounds.fMaxY - bounds.fMinY) * f;
  // Empty bounds leave the scale and offsets at their initial values and avoid a division by zero.
  if (w > 0.0f && h > 0.0f) {
    // Widened to signed 64 bits because the corners are unsigned: a right edge left of the left
    // edge gives a negative width rather than a huge one, and the fit is skipped.
    const float fWidth = float(int64_t(arrScissor[2]) - int64_t(arrScissor[0]));
    const float fTall = float(int64_t(arrScissor[3]) - int64_t(arrScissor[1]));
    // At 720 lines, bounds of 200 by 400 in a 100 by 100 rectangle give 100 / 400 = 0.25.
    if (fWidth > 0.0f && fTall > 0.0f) entry.fFitScale = w > h ? fWidth / w : fTall / h;
    // Moves the middle of the bounds onto the origin: x from 0 to 200 at scale 0.25 and 720 lines
    // gives 0.25 * -100 * 9 / 720 = -0.3125.
    entry.fOffsetX = entry.fFitScale * std::trunc(-(bounds.fMinX + bounds.fMaxX) / 2.0f * f) * 9.0f / fHeight;
    entry.fOffsetZ =
        -(std::trunc((bounds.fMinY + bounds.fMaxY) / 2.0f * f) * 9.0f / fHeight * entry.fFitScale);
  }
  entry.data = std::move(data);
  m_vecGarments.push_back(std::move(entry));
  return true;
}

void EffectInstance::updateGarments(float fDt) {
  EffectGarmentSink* pSink = getEffectHooks().pGarmentSink.get();
  for (GarmentEntry& entry : m_vecGarments) {
    EffectPartRunTimeData& data = entry.data;
    computePartTransform(data);
    if (data.m_effectPart.m_fDuration >= 0.0f) data.fPartElapsed += fDt;
    if (!pSink) continue;
    EffectPlacement placement = data.worldTransform;
    // Unlike a shape instance, a garment stays in its layer between frames, so hiding it has to be
    // told to the sink.
    if (!m_bVisible) {
      pSink->updateGarment(entry.pGarment, placement, false, nullptr);
      continue;
    }
    const Vec2 offset = GetVec2Parameter(m_mapParameters, nameHash("2dOffset"), Vec2(0.0f), m_uNameHash);
    const float k = 9.0f / screenHeight();
    placement.position += Vec3(entry.fOffsetX + offset.x * k * entry.fFitScale, 0.0f,
                               entry.fOffsetZ - offset.y * k * entry.fFitScale);
    placement.scale = GetVec3Parameter(m_mapParameters, nameHash("offsetScale"), Vec3(1.0f), m_uNameHash) *
                      m_scale * entry.fFitScale;
    uint32_t arrScissor[4] = {0, 0, 0, 0};
    const uint32_t* pScissor = nullptr;
    auto it = m_mapParameters.find(nameHash("scissor"));
    // The type is checked first so that a missing rectangle is passed on as null instead of as an
    // empty one.
    if (it != m_mapParameters.end() && it->second.getType() == ParamType::UVec4) {
      const uint32_t arrNone[4] = {0, 0, 0, 0};
      GetUvec4Parameter(m_mapParameters, nameHash("scissor"), arrNone, arrScissor, m_uNameHash);
      pScissor = arrScissor;
    }
    pSink->updateGarment(entry.pGarment, placement, true, pScissor);
  }
}

void EffectInstance::updateTexts(float fDt) {
  if (stops(m_eState)) {
    releaseTexts();
    return;
  }
  const std::shared_ptr<EffectPartSink>& pSink = getEffectHooks().pPartSink;
  for (ObjectEntry& entry : m_vecTexts) {
    EffectPartRunTimeData& data = entry.data;
    const bool bDirty =
        data.uSeenParamVersion != m_uParamVersion || data.uSeenTransformVersion != m_uTransformVersion;
    // Detached texts are sent only when a version moved; attached ones are sent on every pass.
    if (!bDirty && !data.m_effectPart.bAttached) continue;
    data.uSeenParamVersion = m_uParamVersion;
    data.uSeenTransformVersion = m_uTransformVersion;
    EffectPartSink::TextState state;
    auto text = [&](const char* szName) {
      auto it = m_mapParameters.find(nameHash(szName));
      return it != m_mapParameters.end() ? it->second.toString() : std::string();
    };
    state.sContent = text("TextContent");
    state.sFont = text("FontName");
    state.sMaterial = text("TextMaterial");
    state.iFontSize = int32_t(getFloat("FontSize", 0.0f));
    state.bVisible = m_bVisible;
    computePartTransform(data);
    if (data.m_effectPart.m_fDuration >= 0.0f) data.fPartElapsed += fDt;
    auto it = m_mapParameters.find(nameHash("Color"));
    // The colour's own alpha is replaced by full opacity: 0x11223380 becomes 0x112233FF.
    if (it != m_mapParameters.end() && it->second.getType() == ParamType::Color)
      state.uColour = (packColor(it->second.asVec4(Vec4(0.0f))) & 0xFFFFFF00u) | 0xFFu;
    it = m_mapParameters.find(nameHash("ASG"));
    if (it != m_mapParameters.end() && it->second.getType() == ParamType::Vec3) {
      const Vec3 v = it->second.asVec3(Vec3(0.0f));
      // Cuts off instead of rounding, with x in the lowest byte: (1, 0.5, 0) gives 255 and 127,
      // packed as 0x7FFF.
      auto byte = [](float f) { return uint32_t(int64_t(f * 255.0f)) & 0xFFu; };
      state.uSecondColour = byte(v.x) | byte(v.y) << 8 | byte(v.z) << 16;
    }
    state.placement = data.worldTransform;
    if (pSink) pSink->updateText(entry.pObject, state);
  }
}

void EffectInstance::releaseTexts() {
  const std::shared_ptr<EffectPartSink>& pSink = getEffectHooks().pPartSink;
  for (const ObjectEntry& entry : m_vecTexts)
    if (pSink) pSink->releaseText(entry.pObject);
  m_vecTexts.clear();
}

// ---- script events ----

void EffectInstance::runScriptEvent(const EffectPartRunTimeData& data) {
  // Without registered callbacks nobody is listening, so not even a missing event name is
  // reported.
  if (!m_pEventCallbacks) return;
  if (data.m_effectPart.sEventName.empty()) {
    RW_LOG_ERROR("No event found for LuaEvent effect type");
    return;
  }
  const EffectHooks& hooks = getEffectHooks();
  if (!hooks.pushScriptCallback) return;
  for (const EffectEventCallback& callback : *m_pEventCallbacks) {
    BitStream stream;
    // The script serialiser's header ("LUA", version 1) and the event name as a string.
    stream.AlignWriteToByteBoundary();
    stream.WriteBytes("LUA", 3);
    stream.Write<uint32_t>(1);
    stream.Write<uint8_t>(4);
    // The name is written as its length followed by the bare bytes, with no terminator: "hit" is 3
    // and three bytes.
    stream.Write<uint32_t>(uint32_t(data.m_effectPart.sEventName.size()));
    stream.AlignWriteToByteBoundary();
    stream.WriteBytes(data.m_effectPart.sEventName.data(), uint32_t(data.m_effectPart.sEventName.size()));
    stream.AlignWriteToByteBoundary();
    // The callback's arguments are already serialised and follow the event name unchanged.
    if (!callback.vecArguments.empty())
      stream.WriteBytes(callback.vecArguments.data(), uint32_t(callback.vecArguments.size()));
    const uint8_t* pData = stream.GetData();
    // Copied out because the stream ends with this pass of the loop.
    std::vector<uint8_t> vecBytes(pData, pData + stream.GetNumberOfBytesUsed());
    hooks.pushScriptCallback(callback.uScriptInstance, callback.sCallback, vecBytes, callback.arrReference[0],
                             callback.arrReference[1]);
  }
}

// ---- stopping ----

bool EffectInstance::isDone() const {
  // Before initialize() the lists are empty as well, which must not count as finished.
  if (m_eState == EffectState::NonInitialized) return false;
  if (!m_vecPartsToActivate.empty() || !m_vecAudio.empty() || !m_vecLights.empty() ||
      !m_vecCameraShakes.empty() || !m_vecRenderables.empty() || !m_vecShapes.empty() ||
      !m_vecGarments.empty() || !m_vecTexts.empty() || !m_vecCameraTracks.empty())
    return false;
  // A particle part is finished when it has no system or its duration has passed. An endless one
  // holds the effect open until releaseParticleSystem() removes it.
  return std::all_of(m_vecParticles.begin(), m_vecParticles.end(), [](const ParticleEntry& e) {
    return e.uHandle == kNoParticleSystem ||
           (e.data.m_effectPart.m_fDuration >= 0.0f && e.data.fPartElapsed > e.data.m_effectPart.m_fDuration);
  });
}

// Carries out a stop that the state already asks for and does nothing in other states. It can be
// called repeatedly: sounds that are still ringing out stay listed, and the rest is already empty.
void EffectInstance::processStop() {
  if (m_eState != EffectState::Stopping && m_eState != EffectState::StoppingImmediately &&
      m_eState != EffectState::StoppingBreakSustain)
    return;
  // Sounds stopped at once are not placed again: their host may be gone already (the characters
  // are torn down before the effects), and a bone looked up on it would only warn.
  if (m_eState != EffectState::StoppingImmediately) updateAudio(0.0f);
  for (AudioEntry& entry : m_vecAudio) {
    entry.pEvent->keyOff();
    if (m_eState == EffectState::StoppingImmediately) {
      entry.pEvent->stop(false);
      entry.pEvent->release();
    }
  }
  // Cleared after the loop, once each event has been stopped and released.
  if (m_eState == EffectState::StoppingImmediately) m_vecAudio.clear();
  // Lights, drawn objects and texts go at once in all three stopping states; only sounds and
  // particle systems may take time to end.
  releaseLights();
  releaseRenderables();
  releaseTexts();
  // Parts whose delay has not passed yet will no longer start, and isDone() does not wait for
  // them.
  m_vecPartsToActivate.clear();
}
