/*
 * Turns local calls and received play records into EffectInstance objects and carries them through
 * their life. A request looks up its definition by hash, takes one of the effect's remaining slots
 * and enters one of two start queues. updateInstances drains one queue, initialises and advances
 * the live instances and gives back the slots of finished ones. update is the other half of the
 * frame: it flips the queues, updates the handles, removes destroyed ones and lets live instances
 * process their stops. The histories of requested plays have a mutex of their own and are emptied
 * by the take methods.
 */
#include "effect/EffectManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/MessageManager.h"
#include "core/io/BitStream.h"
#include "core/memory/MemoryManager.h"
#include "core/task/ThreadContext.h"
#include "effect/Effect.h"
#include "effect/EffectHooks.h"
#include "effect/EffectInstance.h"
#include "effect/ParticleSystemManager.h"

#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

EffectManager* g_rigworkEffectManager = nullptr;

namespace {

// Ids begin at 1. The counter belongs to the file, not to a manager, so a manager built later
// continues the numbering instead of restarting it.
std::atomic<uint32_t> g_uNextHandleId{1};

// Both contexts belong to the main thread; queueInstance uses the answer to choose a start queue.
bool onMainThread() {
  return tls_threadContext == ThreadContext::Synchronized || tls_threadContext == ThreadContext::PreRend;
}

// Tries the alternatives in turn. Once the three get_if tests have failed only Uuid is left, so
// the final std::get matches. A Vec4 becomes a Vec4 parameter, not a Color.
ParamValue toParamValue(const std::variant<float, Vec3, Vec4, Uuid>& value) {
  if (const float* p = std::get_if<float>(&value)) return ParamValue::makeFloat(*p);
  if (const Vec3* p = std::get_if<Vec3>(&value)) return ParamValue::makeVec3(*p);
  if (const Vec4* p = std::get_if<Vec4>(&value)) return ParamValue::makeVec4(*p);
  return ParamValue::makeUuid(std::get<Uuid>(value));
}

// A flag is set when a component differs from the default by less-than or greater-than.
bool differs(const float* a, const float* b, int n) {
  // NaN is neither less nor greater than anything, so a NaN component counts as equal to the
  // default and does not set a flag by itself.
  for (int i = 0; i < n; ++i)
    if (a[i] < b[i] || a[i] > b[i]) return true;
  return false;
}

// What a peer's play record may carry: vectors and float parameters finite and within this bound.
constexpr float kRecordBound = 1e7f;

bool finiteWithin(const float* p, int n) {
  // Finiteness needs its own test: NaN > 1e7 is false, so the bound alone would let NaN pass. A
  // magnitude of exactly 1e7 is accepted.
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(p[i]) || std::fabs(p[i]) > kRecordBound) return false;
  return true;
}

// Puts the numeric parameter types through the same test as the record's own vectors. Types
// without a case here are accepted as they are.
bool boundedParameter(const ParamValue& value) {
  switch (value.getType()) {
  case ParamType::Float: {
    const float f = value.asFloat();
    return finiteWithin(&f, 1);
  }
  case ParamType::Vec2: {
    const Vec2 v = value.asVec2(Vec2(0.0f));
    return finiteWithin(&v.x, 2);
  }
  case ParamType::Vec3:
  case ParamType::Vec4:
  case ParamType::Color: {
    // A Vec3 is widened with 0 in w, which passes the test, so one four-component check serves all
    // three types.
    const Vec4 v =
        value.getType() == ParamType::Vec3 ? Vec4(value.asVec3(Vec3(0.0f)), 0.0f) : value.asVec4(Vec4(0.0f));
    return finiteWithin(&v.x, 4);
  }
  default:
    return true;
  }
}

} // namespace

// One manager is expected at a time, since the message receiver and the particle hooks find it
// through the global. The message manager must already exist at this point; without it the
// constructor registers no receiver.
EffectManager::EffectManager() {
  if (g_rigworkEffectManager != nullptr) RW_ASSERT_TEXT("g_rigworkEffectManager == nullptr");
  g_rigworkEffectManager = this;
  // The receiver reaches whichever manager lives when a record arrives.
  if (g_rigworkMessageManager)
    g_rigworkMessageManager->registerReceiver(MessageManager::Effect, [](BitStream& stream) {
      if (g_rigworkEffectManager) g_rigworkEffectManager->onPlayMessage(stream);
    });
}

// The hooks capture nothing and read the global at each call, so a hook that outlives this manager
// finds null or the next manager instead of a dangling pointer.
void EffectManager::hookParticleSystems(ParticleSystemManager& particles) {
  particles.m_fnPlacementHook = [](uint32_t uHandle) {
    if (g_rigworkEffectManager) g_rigworkEffectManager->updateParticlePlacement(uHandle);
  };
  particles.m_fnReleaseHook = [](uint32_t uHandle) {
    if (g_rigworkEffectManager) g_rigworkEffectManager->releaseParticleSystem(uHandle);
  };
}

EffectManager::~EffectManager() {
  for (const std::shared_ptr<EffectInstance>& pInstance : m_vecLive) {
    // The state is set first so that processStop finds an immediate stop, whatever the instance
    // was doing before.
    pInstance->setState(EffectState::StoppingImmediately);
    pInstance->processStop();
  }
  if (g_rigworkParticleSystemManager) {
    g_rigworkParticleSystemManager->m_fnPlacementHook = nullptr;
    g_rigworkParticleSystemManager->m_fnReleaseHook = nullptr;
  }
  // Cleared only if it still points here, so destroying a manager that has been replaced leaves
  // its successor reachable.
  if (g_rigworkEffectManager == this) g_rigworkEffectManager = nullptr;
}

// ---- definitions ----

void EffectManager::addDefinition(const std::string& sName, uint32_t uMaxInstances) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // operator[] reuses an existing entry: adding a name again overwrites the name and the limit but
  // keeps parameter defaults set earlier.
  EffectDefinition& definition = m_mapDefinitions[hashName(sName)];
  definition.sName = sName;
  definition.uMaxInstances = uMaxInstances;
  m_mapRemaining[hashName(sName)] = uMaxInstances;
}

std::vector<std::string> EffectManager::getEffectNames() const {
  std::vector<std::string> vecNames;
  {
    // The lock covers only the copying; the sort afterwards works on strings that belong to this
    // call.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    vecNames.reserve(m_mapDefinitions.size());
    for (const auto& entry : m_mapDefinitions)
      vecNames.push_back(entry.second.sName);
  }
  std::sort(vecNames.begin(), vecNames.end());
  return vecNames;
}

void EffectManager::setParameterDefault(const std::string& sName, const std::string& sParameter,
                                        const ParamValue& value) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // The definition has to be added first. For an unknown effect nothing is stored, not even the
  // parameter's readable name.
  auto it = m_mapDefinitions.find(hashName(sName));
  if (it == m_mapDefinitions.end()) return;
  it->second.mapParameters[nameHash(sParameter)] = value;
  // A hash cannot be turned back into text, so the name is kept for getParameterName. This table
  // is shared by all effects, not held per definition.
  m_mapParameterNames[nameHash(sParameter)] = sParameter;
}

// The result points into the manager's own table, not at a copy. The play methods take null as the
// sign to refuse the request.
const EffectDefinition* EffectManager::getDefinition(uint64_t uNameHash) const {
  auto it = m_mapDefinitions.find(uNameHash);
  return it == m_mapDefinitions.end() ? nullptr : &it->second;
}

// nullopt tells an unknown effect apart from one whose limit is 0.
std::optional<uint32_t> EffectManager::findMaxInstances(uint64_t uNameHash) const {
  const EffectDefinition* pDefinition = getDefinition(uNameHash);
  if (!pDefinition) return std::nullopt;
  return pDefinition->uMaxInstances;
}

std::string EffectManager::getParameterName(uint64_t uNameHash) const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto it = m_mapParameterNames.find(uNameHash);
  return it == m_mapParameterNames.end() ? std::string() : it->second;
}

const EffectManager::EditorList* EffectManager::getEffectList(uint32_t uIndex) const {
  // The index is unsigned, so the upper bound is the only test needed; an index equal to the size
  // is refused as well.
  if (uIndex >= m_vecEffectLists.size()) {
    RW_ASSERT_TEXT("uIndex >= 0 && uIndex < m_vecEffectLists.size()");
    return nullptr;
  }
  return &m_vecEffectLists[uIndex];
}

const EffectManager::EditorList* EffectManager::getEffectListRawNames(uint32_t uIndex) const {
  if (uIndex >= m_vecEffectListsRawNames.size()) {
    RW_ASSERT_TEXT("uIndex >= 0 && uIndex < m_vecEffectListsRawNames.size()");
    return nullptr;
  }
  return &m_vecEffectListsRawNames[uIndex];
}

uint64_t EffectManager::getEditorGizmo(uint64_t uNameHash) const {
  auto it = m_mapEditorGizmos.find(uNameHash);
  return it == m_mapEditorGizmos.end() ? 0 : it->second;
}

// Returns 0 both for an unknown effect and for one whose slots are all taken. The count drops when
// a play is queued, not when it starts.
uint32_t EffectManager::getRemainingInstances(uint64_t uNameHash) const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto it = m_mapRemaining.find(uNameHash);
  return it == m_mapRemaining.end() ? 0 : it->second;
}

// ---- handles and plays ----

std::shared_ptr<Effect> EffectManager::createEffect(const std::string& sName, uint16_t uWorldId,
                                                    uint8_t uLayer, uint8_t uHostType, int32_t iHostId,
                                                    const std::string& sBone) {
  if (!(uHostType == EffectHost::None || iHostId != -1))
    RW_ASSERT_TEXT("eHostType == EHostType::Null || iHostId != -1");
  if (!(sBone.empty() || uHostType != EffectHost::None))
    RW_ASSERT_TEXT("sHostBoneName.empty() || eHostType != EHostType::Null");
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const uint64_t uHash = hashName(sName);
  // An unknown name only logs a warning; the handle is still created and registered, so a non-null
  // result does not prove that the effect exists.
  if (!getDefinition(uHash)) RW_LOG_WARNING("Effect not found: '", sName, "'");
  std::shared_ptr<Effect> pEffect = RW_NEW_SHARED(Effect, uHash, g_uNextHandleId.fetch_add(1), uWorldId,
                                                  uLayer, uHostType, iHostId, sBone, sName);
  if (!pEffect) return {};
  // Each handle is stored twice, in the map for lookup by id and in the vector for the per-frame
  // walk. Removal has to touch both, or the remaining reference would keep the Effect alive.
  m_mapHandles[pEffect->getId()] = pEffect;
  m_vecHandles.push_back(pEffect);
  return pEffect;
}

std::shared_ptr<Effect> EffectManager::getEffect(uint32_t uId) const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto it = m_mapHandles.find(uId);
  return it == m_mapHandles.end() ? nullptr : it->second;
}

size_t EffectManager::getHandleCount() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_vecHandles.size();
}

size_t EffectManager::getPendingStarts() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // Requests stopped while waiting are still counted here until the drain in updateInstances
  // discards them.
  return m_arrStartQueues[0].size() + m_arrStartQueues[1].size();
}

std::shared_ptr<EffectInstance>
EffectManager::playEffect(const std::string& sName, uint16_t uWorldId, uint8_t uLayer,
                          const std::map<std::string, ParamValue>& mapParameters, const Vec3& position,
                          const Vec3& velocity, const Quat& rotation) {
  const uint64_t uHash = hashName(sName);
  if (!getDefinition(uHash)) {
    RW_LOG_ERROR("Failed to play effect with name: '", sName, "'");
    return {};
  }
  ParamMap parameters;
  for (const auto& [sParameter, value] : mapParameters)
    parameters[nameHash(sParameter)] = value;
  return playEffectByHash(uHash, uWorldId, uLayer, parameters, position, velocity, rotation, Vec3(1.0f),
                          0.0f);
}

std::shared_ptr<EffectInstance>
EffectManager::playEffect(const std::string& sName, uint16_t uWorldId, const Vec3& position,
                          const Vec3& velocity, const Quat& rotation,
                          std::vector<std::pair<std::string, float>> vecParameters,
                          std::vector<std::pair<std::string, Vec4>> vecColours) {
  std::map<std::string, ParamValue> mapParameters;
  for (const auto& [sParameter, f] : vecParameters)
    mapParameters[sParameter] = ParamValue::makeFloat(f);
  // Colours go in after the floats, so a name present in both lists ends up with its colour. Of
  // two equal names within one list the last one wins.
  for (const auto& [sParameter, c] : vecColours)
    mapParameters[sParameter] = ParamValue::makeColor(c);
  {
    std::lock_guard<std::mutex> lock(m_historyMutex);
    // Recorded before the definition is looked up, so a play that then fails is also handed to the
    // history. The vectors can be moved away because the map above already holds copies of their
    // values.
    remember(m_vecLocal, LocalEffect{sName,
                                     uWorldId,
                                     position,
                                     velocity,
                                     rotation,
                                     std::move(vecParameters),
                                     std::move(vecColours),
                                     {}});
  }
  return playEffect(sName, uWorldId, 0, mapParameters, position, velocity, rotation);
}

std::shared_ptr<EffectInstance> EffectManager::playNamedEffect(const std::string& sName, uint16_t uWorldId,
                                                               const Vec3& position, const Vec3& velocity,
                                                               const Quat& rotation,
                                                               const ParamMap& parameters) {
  {
    // The block ends the history lock before the play takes m_mutex, so the two are not held
    // together here.
    std::lock_guard<std::mutex> lock(m_historyMutex);
    remember(m_vecLocal, LocalEffect{sName, uWorldId, position, velocity, rotation, {}, {}, parameters});
  }
  const uint64_t uHash = hashName(sName);
  if (!getDefinition(uHash)) {
    RW_LOG_ERROR("Failed to play effect with name: '", sName, "'");
    return {};
  }
  return playEffectByHash(uHash, uWorldId, 0, parameters, position, velocity, rotation, Vec3(1.0f), 0.0f);
}

std::shared_ptr<EffectInstance>
EffectManager::playHostedEffect(const std::string& sName, uint16_t uWorldId,
                                const std::map<std::string, ParamValue>& mapParameters, uint8_t uHostType,
                                int32_t iHostId, const std::string& sBone) {
  const uint64_t uHash = hashName(sName);
  {
    std::lock_guard<std::mutex> lock(m_historyMutex);
    // Stores the parameters under their readable names and leaves the hashed map at the end empty.
    // Placement is the neutral one that the play below also uses: zero offset, identity rotation,
    // unit scale.
    remember(m_vecHosted, HostedEffect{sName,
                                       uWorldId,
                                       uHostType,
                                       iHostId,
                                       sBone,
                                       uHash,
                                       Vec3(0.0f),
                                       Quat(1.0f, 0.0f, 0.0f, 0.0f),
                                       Vec3(1.0f),
                                       mapParameters,
                                       {}});
  }
  if (!getDefinition(uHash)) {
    RW_LOG_ERROR("Failed to play effect with name: '", sName, "'");
    return {};
  }
  ParamMap parameters;
  for (const auto& [sParameter, value] : mapParameters)
    parameters[nameHash(sParameter)] = value;
  return playHostedEffectByHash(uHash, uWorldId, 0, parameters, uHostType, iHostId, sBone, Vec3(0.0f),
                                Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f), 0.0f);
}

bool EffectManager::playHostedEffect(const std::string& sName, uint16_t uWorldId, uint8_t uHostType,
                                     int32_t iHostId, const std::string& sBone) {
  // A host type other than None needs a host id; the request is refused before anything is
  // recorded or queued.
  if (uHostType != EffectHost::None && iHostId == -1) {
    RW_ASSERT_TEXT("eHostType == EHostType::Null || iHostId != -1");
    return false;
  }
  return playHostedEffect(sName, uWorldId, {}, uHostType, iHostId, sBone) != nullptr;
}

bool EffectManager::createInstances(uint64_t uNameHash, uint16_t uWorldId, uint8_t uHostType, int32_t iHostId,
                                    const std::string& sBone, const Vec3& position, const Quat& rotation,
                                    const Vec3& scale, const ParamMap& parameters) {
  if (uHostType != EffectHost::None && iHostId == -1) {
    RW_ASSERT_TEXT("eHostType == EHostType::Null || iHostId != -1");
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(m_historyMutex);
    // This request is known only by hash, so the record has an empty name and carries its
    // parameters in the hashed map, the reverse of what playHostedEffect stores.
    remember(m_vecHosted, HostedEffect{std::string(),
                                       uWorldId,
                                       uHostType,
                                       iHostId,
                                       sBone,
                                       uNameHash,
                                       position,
                                       rotation,
                                       scale,
                                       {},
                                       parameters});
  }
  return playHostedEffectByHash(uNameHash, uWorldId, 0, parameters, uHostType, iHostId, sBone, position,
                                rotation, scale, 0.0f) != nullptr;
}

// Must run with m_mutex held, as both callers do. The check for a free slot, the push and the
// decrement then form one step, and two threads asking for the last slot cannot both get it.
std::shared_ptr<EffectInstance> EffectManager::queueInstance(std::shared_ptr<EffectInstance> pInstance,
                                                             const EffectDefinition* pDefinition,
                                                             uint64_t uNameHash) {
  // Tested before the decrement, so a failed allocation costs the effect no slot.
  if (!pInstance) return {};
  // From the main thread into the queue the next update drains; from others into the one drained
  // after the next flip.
  const uint32_t uQueue = onMainThread() ? 1 - m_uSelector : m_uSelector;
  // With m_uSelector at 0, a main-thread request goes into queue 1, which updateInstances picks as
  // 1 - 0. A request from another thread goes into queue 0 and waits until update sets the
  // selector to 1.
  m_arrStartQueues[uQueue].push_back(StartRequest{pDefinition, pInstance});
  --m_mapRemaining[uNameHash];
  return pInstance;
}

std::shared_ptr<EffectInstance> EffectManager::playEffectByHash(uint64_t uNameHash, uint16_t uWorldId,
                                                                uint8_t uLayer, const ParamMap& parameters,
                                                                const Vec3& position, const Vec3& velocity,
                                                                const Quat& rotation, const Vec3& scale,
                                                                float fStartTime) {
  const EffectDefinition* pDefinition = getDefinition(uNameHash);
  if (!pDefinition) return {};
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const uint32_t uRemaining = m_mapRemaining[uNameHash];
  // With a limit of 2, two queued plays bring the count from 2 to 0 and a third gets an empty
  // pointer, until an instance finishes or a waiting request is dropped. A hash without an entry
  // reads as 0 and is refused too.
  if (uRemaining == 0) return {};
  return queueInstance(RW_NEW_SHARED(EffectInstance, uNameHash, uWorldId, uLayer, parameters, position, scale,
                                     velocity, rotation, fStartTime, uRemaining, pDefinition),
                       pDefinition, uNameHash);
}

std::shared_ptr<EffectInstance>
EffectManager::playHostedEffectByHash(uint64_t uNameHash, uint16_t uWorldId, uint8_t uLayer,
                                      const ParamMap& parameters, uint8_t uHostType, int32_t iHostId,
                                      const std::string& sBone, const Vec3& offset, const Quat& rotation,
                                      const Vec3& scale, float fStartTime) {
  const EffectDefinition* pDefinition = getDefinition(uNameHash);
  if (!pDefinition) return {};
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // The same count serves positioned and hosted plays, so both kinds share the effect's one limit.
  const uint32_t uRemaining = m_mapRemaining[uNameHash];
  if (uRemaining == 0) return {};
  return queueInstance(RW_NEW_SHARED(EffectInstance, uNameHash, uWorldId, uLayer, parameters, uHostType,
                                     iHostId, sBone, offset, rotation, scale, fStartTime, uRemaining,
                                     pDefinition),
                       pDefinition, uNameHash);
}

// ---- the frame ----

void EffectManager::updateInstances(float fDt) {
  // The shared shape renderables take this frame's instances afresh.
  if (const std::shared_ptr<EffectShapeSink>& pShapes = getEffectHooks().pShapeSink) pShapes->beginFrame();
  std::deque<StartRequest>& queue = m_arrStartQueues[1 - m_uSelector];
  while (!queue.empty()) {
    // Moved out and popped before initialize runs, so the queue is consistent if initialisation
    // queues another effect from the main thread. That request lands in this same queue and is
    // drained by this loop.
    StartRequest request = std::move(queue.front());
    queue.pop_front();
    // Stopped before it started: dropped without starting.
    if (request.pInstance->getState() != EffectState::NonInitialized) {
      std::lock_guard<std::recursive_mutex> lock(m_mutex);
      // The slot was taken when the request was queued; without giving it back, each cancelled
      // start would lower the number of plays the effect still allows.
      ++m_mapRemaining[request.pInstance->getNameHash()];
      continue;
    }
    // The play methods refuse a request without a definition, so the pointer is not null here. The
    // instance then joins the live list and gets its first update below with the full fDt.
    request.pInstance->initialize(*request.pDefinition);
    m_vecLive.push_back(std::move(request.pInstance));
  }
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // Runs backwards because a finished entry is replaced by the last one. With four live instances
  // and index 1 done, the one at index 3 moves to index 1, and it has already been updated in this
  // pass; a forward walk would skip it.
  for (size_t i = m_vecLive.size(); i-- > 0;) {
    EffectInstance& instance = *m_vecLive[i];
    instance.update(fDt);
    if (!instance.isDone()) continue;
    instance.releaseLights();
    instance.releaseRenderables();
    instance.releaseTexts();
    uint32_t& uRemaining = m_mapRemaining[instance.getNameHash()];
    ++uRemaining;
    // After the increment, 0 can only come from wrap-around, 0xFFFFFFFF + 1, which means the count
    // had been taken below zero.
    if (uRemaining == 0) RW_ASSERT_TEXT("uRemainingInstances > 0");
    m_vecLive[i] = std::move(m_vecLive.back());
    m_vecLive.pop_back();
  }
  Vec3 listener(0.0f);
  // Without the hook the listener stays at the origin, and the handles are still updated against
  // that point.
  if (const EffectHooks& hooks = getEffectHooks(); hooks.listenerPosition) hooks.listenerPosition(listener);
  for (const std::shared_ptr<Effect>& pEffect : m_vecHandles)
    pEffect->updateDistance(listener);
}

// An empty tag gives 0 instead of the hash of an empty string, which keeps 0 as the mark for
// untagged renderables.
uint64_t effectTagHash(std::string_view sTag) {
  return sTag.empty() ? 0 : uint64_t(XXH3_64bits(sTag.data(), sTag.size()));
}

std::vector<void*> EffectManager::findTaggedRenderables(uint64_t uTagHash) const {
  std::vector<void*> vecFound;
  // Renderables without a tag carry 0, so a search for 0 would otherwise match every one of them.
  if (uTagHash == 0) return vecFound;
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (const std::shared_ptr<EffectInstance>& pInstance : m_vecLive)
    if (pInstance)
      for (const EffectInstance::ObjectEntry& entry : pInstance->getRenderables())
        if (entry.uTagHash == uTagHash && entry.pObject) vecFound.push_back(entry.pObject);
  // The pointers are borrowed. An instance that finishes in a later updateInstances gives its
  // renderables back, so callers should use the result at once and not keep it across frames.
  return vecFound;
}

void EffectManager::update() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // The flip happens under the same lock as queueing, so a request from another thread falls
  // entirely before or after it. What other threads queued up to now becomes the queue the next
  // updateInstances drains.
  m_uSelector = 1 - m_uSelector;
  for (size_t i = m_vecHandles.size(); i-- > 0;) {
    // A copy, not a reference: it keeps the Effect alive while the map and the vector both let go
    // of it below.
    std::shared_ptr<Effect> pEffect = m_vecHandles[i];
    pEffect->update();
    if (!pEffect->isDestroyed()) continue;
    m_mapHandles.erase(pEffect->getId());
    // The last handle fills the gap; thanks to the backward walk it has already had its update in
    // this pass.
    m_vecHandles[i] = std::move(m_vecHandles.back());
    m_vecHandles.pop_back();
  }
  // Comes after the handles, so a stop state that a handle has just written is seen in the same
  // step.
  for (const std::shared_ptr<EffectInstance>& pInstance : m_vecLive)
    pInstance->processStop();
}

void EffectManager::updateParticlePlacement(uint32_t uHandle) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // Asks one live instance after another until one claims the handle. A handle that none of them
  // owns is ignored.
  for (const std::shared_ptr<EffectInstance>& pInstance : m_vecLive)
    if (pInstance->updateParticlePlacement(uHandle)) return;
}

void EffectManager::releaseParticleSystem(uint32_t uHandle) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (const std::shared_ptr<EffectInstance>& pInstance : m_vecLive)
    if (pInstance->releaseParticleSystem(uHandle)) return;
}

// ---- play records ----

bool EffectManager::writePlayRecord(BitStream& stream, uint64_t uNameHash, uint16_t uWorldId,
                                    const ParamList& parameters, const Vec3& position, const Vec3& velocity,
                                    const Quat& rotation, const Vec3& scale) {
  // onPlayMessage must read exactly this order: hash, world id, flags, then position, rotation,
  // scale and velocity where their flags are set, then the parameter count and the pairs of hash
  // and value. A change here needs the same change there.
  stream.Write<uint64_t>(uNameHash);
  stream.Write<uint16_t>(uWorldId);
  const float arrZero[3] = {0.0f, 0.0f, 0.0f}, arrOne[3] = {1.0f, 1.0f, 1.0f};
  const float arrRotation[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
  const float arrIdentity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // A play at (5, 0, 0) with default rotation, scale and velocity and one parameter gives 0x01 |
  // 0x10 = 0x11, so only the position and the parameter list follow the flags.
  uint8_t uFlags = 0;
  if (differs(&position.x, arrZero, 3)) uFlags |= 0x01;
  // Compared by component, not by meaning: (0, 0, 0, -1) turns nothing, just like the identity,
  // but it still sets the flag and is sent.
  if (differs(arrRotation, arrIdentity, 4)) uFlags |= 0x02;
  if (differs(&scale.x, arrOne, 3)) uFlags |= 0x04;
  if (differs(&velocity.x, arrZero, 3)) uFlags |= 0x08;
  if (!parameters.empty()) uFlags |= 0x10;
  stream.Write<uint8_t>(uFlags);
  if (uFlags & 0x01) stream.Write<Vec3>(position);
  if (uFlags & 0x02) {
    // x, y, z, w as one 16-byte value, written reversed: w, z, y, x on the wire.
    uint8_t bytes[16];
    std::memcpy(bytes, arrRotation, 16);
    stream.Write<Uuid>(Uuid::fromBytes(bytes));
  }
  if (uFlags & 0x04) stream.Write<Vec3>(scale);
  if (uFlags & 0x08) stream.Write<Vec3>(velocity);
  if (parameters.empty()) return true;
  // The count travels in 16 bits, and 65534 is the largest one accepted. On false the stream
  // already holds the start of a record, so the caller has to discard it, as both callers do.
  if (parameters.size() >= 65535) {
    RW_LOG_ERROR_ONCE("Failed to serialize effect messaged, with many parameters. hash: ", uNameHash);
    return false;
  }
  stream.Write<uint16_t>(uint16_t(parameters.size()));
  for (const auto& [uHash, value] : parameters) {
    stream.Write<uint64_t>(uHash);
    value.serialize(stream);
  }
  return true;
}

ParamList EffectManager::toParamList(const std::vector<EffectParameter>& vecParameters) {
  // Order and duplicates are kept. The receiver stores the values in a map, so the last of two
  // equal hashes wins there.
  ParamList list;
  for (const EffectParameter& parameter : vecParameters)
    list.emplace_back(parameter.uNameHash, toParamValue(parameter.value));
  return list;
}

void EffectManager::playEffectNetworked(uint64_t uNameHash, uint16_t uWorldId, const ParamList& parameters,
                                        const Vec3& position, const Vec3& velocity, const Quat& rotation,
                                        const Vec3& scale) {
  BitStream record;
  // Only sends; it starts no instance itself. A copy plays wherever onPlayMessage handles the
  // record.
  if (!writePlayRecord(record, uNameHash, uWorldId, parameters, position, velocity, rotation, scale)) return;
  if (g_rigworkMessageManager) g_rigworkMessageManager->sendToAll(MessageManager::Effect, record);
}

bool EffectManager::playEffectNetworked(const PlayedEffect& effect) {
  // This overload checks the definition and records the request; the one it calls does neither.
  // Since the check comes first, an unknown effect does not enter this history, unlike the local
  // and hosted ones.
  if (!getDefinition(effect.uNameHash)) {
    RW_LOG_ERROR_ONCE("Failed to network play effect with hash name: '", effect.uNameHash,
                      "' does not exist");
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(m_historyMutex);
    remember(m_vecPlayed, effect);
  }
  playEffectNetworked(effect.uNameHash, effect.uWorldId, toParamList(effect.vecParams), effect.position,
                      effect.velocity, effect.rotation, effect.scale);
  return true;
}

void EffectManager::sendEffectToUser(uint64_t uUserId, uint64_t uNameHash, uint16_t uWorldId,
                                     const ParamList& parameters, const Vec3& position,
                                     const Quat& rotation) {
  if (!getDefinition(uNameHash)) {
    RW_LOG_ERROR_ONCE("Failed to send effect with hash name: '", uNameHash, "' does not exist");
    return;
  }
  BitStream record;
  // Velocity and scale are fixed at their defaults, so flags 0x04 and 0x08 stay clear and the
  // receiver fills in zero velocity and unit scale.
  if (!writePlayRecord(record, uNameHash, uWorldId, parameters, position, Vec3(0.0f), rotation, Vec3(1.0f)))
    return;
  if (g_rigworkMessageManager) g_rigworkMessageManager->sendToUser(uUserId, MessageManager::Effect, record);
}

bool EffectManager::sendEffectToUser(uint64_t uUserId, const PlayedEffect& effect) {
  if (!getDefinition(effect.uNameHash)) {
    RW_LOG_ERROR_ONCE("Failed to send effect with hash name: '", effect.uNameHash, "' does not exist");
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(m_historyMutex);
    // Kept with the target user, in a list separate from the plays sent to everyone.
    remember(m_vecUserEffects, UserEffect{uUserId, effect});
  }
  sendEffectToUser(uUserId, effect.uNameHash, effect.uWorldId, toParamList(effect.vecParams), effect.position,
                   effect.rotation);
  return true;
}

void EffectManager::onPlayMessage(BitStream& stream) {
  uint64_t uNameHash = 0;
  // The hash is the one field a record cannot do without; the rest have defaults to fall back on.
  if (!stream.Read(uNameHash)) return;
  uint16_t uWorldId = kScriptWorld;
  uint8_t uFlags = 0;
  stream.Read(uWorldId);
  stream.Read(uFlags);
  Vec3 position(0.0f), velocity(0.0f), scale(1.0f);
  Quat rotation(1.0f, 0.0f, 0.0f, 0.0f);
  ParamMap parameters;
  // Fields a short record lacks keep their defaults; what others send is bounded before use.
  auto finite = [](const float* p, int n) { return finiteWithin(p, n); };
  Vec3 v(0.0f);
  // The order of the tests matters: the value is read before it is judged, so a rejected one is
  // still consumed and the following fields stay aligned. A position of (2e7, 0, 0) is dropped and
  // the effect plays at the origin.
  if ((uFlags & 0x01) && stream.Read(v) && finite(&v.x, 3)) position = v;
  if (uFlags & 0x02) {
    Uuid bytes;
    if (stream.Read(bytes)) {
      float arr[4];
      std::memcpy(arr, bytes.m_arrBytes.data(), 16);
      // The bytes are back in x, y, z, w order here, while Quat takes w first, hence arr[3] in
      // front.
      if (finite(arr, 4)) rotation = Quat(arr[3], arr[0], arr[1], arr[2]);
    }
  }
  if ((uFlags & 0x04) && stream.Read(v) && finite(&v.x, 3)) scale = v;
  if ((uFlags & 0x08) && stream.Read(v) && finite(&v.x, 3)) velocity = v;
  if (uFlags & 0x10) {
    uint16_t uCount = 0;
    // If the count itself cannot be read, the effect plays without parameters. A failure inside
    // the list is stricter: with a count of 3 and only two complete pairs, i = 2 fails and nothing
    // is played.
    if (stream.Read(uCount)) {
      for (uint32_t i = 0; i < uCount; ++i) {
        uint64_t uHash = 0;
        ParamValue value;
        // A parameter that is cut short, of no known type or not a finite number within the bound
        // would reach curves, particles and sounds unchecked: the whole record is refused.
        if (!stream.Read(uHash) || !value.deserialize(stream) || !boundedParameter(value)) {
          RW_LOG_ERROR("Dropped an effect play record for hash ", uNameHash, ": parameter ", i, " of ",
                       uCount, " is cut short, of an unknown type or not a finite number within ",
                       kRecordBound);
          return;
        }
        parameters[uHash] = std::move(value);
      }
    }
  }
  // Received plays draw on the same slots as local ones. An unknown hash or a used-up limit yields
  // an empty pointer, and the record then has no result.
  playEffectByHash(uNameHash, uWorldId, 0, parameters, position, velocity, rotation, scale, 0.0f);
}

// The exchange hands over the whole list and leaves an empty one in a single step under the lock,
// so a recorded play is returned once and one added meanwhile waits for the next call.
std::vector<LocalEffect> EffectManager::takeLocalEffects() {
  std::lock_guard<std::mutex> lock(m_historyMutex);
  return std::exchange(m_vecLocal, {});
}

// Works like takeLocalEffects and shares its mutex, but the two lists are emptied independently.
std::vector<HostedEffect> EffectManager::takeHostedEffects() {
  std::lock_guard<std::mutex> lock(m_historyMutex);
  return std::exchange(m_vecHosted, {});
}
