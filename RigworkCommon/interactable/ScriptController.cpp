// The scripted part: its class's limits, types and colours, the outputs its script sets, and the
// forwarding of interactions, hits and queries to the callbacks of its script instance.
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/blob/BlobDataManager.h"
#include "core/net/SharedCore.h"
#include "interactable/PartControllers.h"
#include "renderer/ShapeGroup.h"
#include "script/LuaCallRecord.h"
#include "script/LuaCallbacks.h"
#include "script/LuaManager.h"

#include <algorithm>
#include <limits>

namespace {
// Connection counts travel as one byte; a class count is taken as unsigned, so anything past 255
// (a negative count among them) is 255.
uint32_t clampCount(int32_t iCount) { return std::min<uint32_t>(static_cast<uint32_t>(iCount), 255u); }

// Each channel times 255, truncated; channels outside 0..1 are clamped first so that the packed
// colour never wraps.
uint32_t packColor(const Color& color) {
  // Red 1, green 0.5, blue 0 and alpha 1 give 255, 127, 0 and 255, packed as 0xFF007FFF.
  // Truncation makes 127.5 into 127.
  auto channel = [](float f) { return static_cast<uint32_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f); };
  return channel(color.r) | (channel(color.g) << 8) | (channel(color.b) << 16) | (channel(color.a) << 24);
}

// Scripts are handed ids, not objects, and -1 stands for no character.
int32_t characterId(const std::shared_ptr<Character>& pCharacter) {
  return pCharacter ? static_cast<int32_t>(pCharacter->getId()) : -1;
}

// A count past the int32 range (a class asking for more than any list holds) stays the largest.
int32_t freePlaces(uint32_t uLimit, size_t uUsed) {
  // The difference is taken in 64 bits because more may be linked than the limit allows: limit 2
  // with 3 used gives -1, where unsigned arithmetic would give about four billion free places.
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t(uLimit) - int64_t(uUsed), INT32_MIN, INT32_MAX));
}
} // namespace

void ScriptController::startScript(const std::string& sScriptPath, const std::string& sClassName) {
  // A part starts its script once. A second start is valid only after onDestroy has ended the
  // first instance.
  RW_ASSERT(m_iScriptRef == (-2));
  // A class that fails a check still runs with the values it did give; the instance's own creation
  // reports a class that cannot be found.
  LuaShapeScript::loadClass(m_scriptClassValues, sScriptPath, sClassName);
  // Limits, types and colours are taken before the manager is looked for, so the part links and
  // shows by its class even when no instance can be created.
  m_uMaxParentCount = clampCount(m_scriptClassValues.iMaxParentCount);
  m_uMaxChildCount = clampCount(m_scriptClassValues.iMaxChildCount);
  m_uConnectionTypeIn = static_cast<uint32_t>(m_scriptClassValues.iConnectionInput);
  m_uConnectionTypeOut = static_cast<uint32_t>(m_scriptClassValues.iConnectionOutput);
  m_uColorNormal = packColor(m_scriptClassValues.colorNormal);
  m_uColorHighlight = packColor(m_scriptClassValues.colorHighlight);
  m_bVisualsChanged = true;
  if (!g_rigworkLuaManager) {
    RW_LOG_ERROR("No script manager to start the script of controller ", getId());
    return;
  }
  // A part without a body still gets its instance, created under the no-world id.
  std::shared_ptr<RigidBody> pBody = getBody();
  // The creation is queued, so the part can be asked things before its instance exists. That is
  // why several methods below test for a positive m_iScriptRef.
  g_rigworkLuaManager->pushCreateScriptInstance(LuaScriptClassId::Shape, static_cast<int32_t>(getId()),
                                                pBody ? pBody->getWorldId() : UWorldId_NoWorld, sScriptPath,
                                                sClassName);
}

// ---- outputs ----

void ScriptController::setActive(bool bActive) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  // The comparison is with the pending state, not the visible one. A script that switches on and
  // off again within one tick ends where it began, and the children never see the change.
  if (bActive == m_bPendingActive) return;
  m_bPendingActive = bActive;
  setChanged();
}

void ScriptController::setPower(float fPower) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  if (fPower == m_fPendingPower) return;
  m_fPendingPower = fPower;
  // The value is kept whatever the output type and reaches m_fPower at the end of the tick. The
  // type only decides whether the part is marked changed for it.
  if ((m_uConnectionTypeOut & ConnectionType::Power) != 0) setChanged();
}

void ScriptController::postTick() {
  // The steering and gyro take the tick's commands on every peer.
  handOverComponents();
  // A client stops here, because its active state and power are replicated from the host. Copying
  // its own pending values would overwrite them.
  if (!SharedCore::isServer()) return;
  // This must come before the copy below, after which the two values are equal and the change
  // could no longer be noticed.
  if (m_bPendingActive != m_bActive) m_bVisualsChanged = true;
  m_bActive = m_bPendingActive;
  m_fPower = m_fPendingPower;
}

// ---- visuals ----

uint32_t ScriptController::getPoseWeightCount() const {
  // The negative count is raised to 0 before the cast. Cast first, -1 would become a huge number
  // and end as 3 weights. A class asking for 5 gets 3.
  return std::min<uint32_t>(uint32_t(std::max(m_scriptClassValues.iPoseWeightCount, 0)), kMaxPoseWeights);
}

bool ScriptController::setPoseWeight(uint32_t uIndex, float fWeight) {
  if (uIndex >= getPoseWeightCount()) return false;
  // Clamping comes before the comparison, so setting 1.7 on a weight already at 1 marks nothing
  // changed. The result is still true, since it reports a valid index and not a change.
  fWeight = std::clamp(fWeight, 0.0f, 1.0f);
  if (fWeight != m_arrPoseWeights[uIndex]) {
    m_arrPoseWeights[uIndex] = fWeight;
    m_bVisualsChanged = true;
  }
  return true;
}

void ScriptController::setGlowMultiplier(float fGlow) {
  if (fGlow == m_fGlowMultiplier) return;
  m_fGlowMultiplier = fGlow;
  m_bVisualsChanged = true;
}

// Setting kNoUvFrame is how a frame is taken back: hasUvFrameIndex is false from then on.
void ScriptController::setUvFrameIndex(uint16_t uIndex) {
  if (uIndex == m_uUvFrameIndex) return;
  m_uUvFrameIndex = uIndex;
  m_bVisualsChanged = true;
}

int32_t ScriptController::subMeshNameHash(std::string_view sName) {
  // The renderer matches sub-meshes by the same hash.
  return static_cast<int32_t>(rend::subMeshNameHash(sName));
}

void ScriptController::setSubMeshVisible(std::string_view sName, bool bVisible) {
  // Entries hold the hash and not the name, so two names with equal hashes would share one entry.
  const int32_t iHash = subMeshNameHash(sName);
  auto it = std::find_if(m_vecSubMeshVisibility.begin(), m_vecSubMeshVisibility.end(),
                         [iHash](const SubMeshVisibility& entry) { return entry.iNameHash == iHash; });
  if (it != m_vecSubMeshVisibility.end()) {
    if (it->bVisible == bVisible) return;
    // The entry is flipped and not erased. The list therefore grows by one for each distinct hash
    // ever hidden, not with every toggle.
    it->bVisible = bVisible;
  } else {
    // Shown is what a sub-mesh without entry already is.
    if (bVisible) return;
    m_vecSubMeshVisibility.push_back({iHash, false});
  }
  m_bVisualsChanged = true;
}

// ---- callbacks ----

bool ScriptController::hasCallback(const char* szName) const {
  // The answer comes from the class record, not from the instance, so it can be true before the
  // instance exists or after it is gone.
  return classHasCallback(m_scriptClassValues, szName);
}

bool ScriptController::queueCallback(const char* szName, const void* pArgs, uint32_t uSize) const {
  // The result tells whether the class has the callback, not whether it was queued: without a
  // manager it is still true. onInteract and its siblings pass this result on.
  if (!hasCallback(szName)) return false;
  const LuaCallbackDescriptor* pDescriptor = LuaClassCallbacks::find(LuaScriptClassId::Shape, szName);
  // A reference that is not positive yet (or any more) is refused and logged by the manager.
  if (pDescriptor && g_rigworkLuaManager)
    g_rigworkLuaManager->pushCallback(*pDescriptor, m_iScriptRef, uSize, pArgs);
  return true;
}

bool ScriptController::askBool(const char* szName, const void* pArgs, uint32_t uSize, bool bDefault) const {
  // The default covers each way of getting no answer: no such callback, no manager, no descriptor
  // or a call that did not run. Callers choose it as the outcome for a part whose script stays
  // silent.
  if (!hasCallback(szName) || !g_rigworkLuaManager) return bDefault;
  const LuaCallbackDescriptor* pDescriptor = LuaClassCallbacks::find(LuaScriptClassId::Shape, szName);
  if (!pDescriptor || !g_rigworkLuaManager->callInstantCallback(*pDescriptor, m_iScriptRef, uSize, pArgs))
    return bDefault;
  // The answer is fetched only after a call that ran, since otherwise there is no result of this
  // callback to take.
  return g_rigworkLuaManager->vm().SoftPop<bool>(bDefault);
}

int32_t ScriptController::askInt(const char* szName, const void* pArgs, uint32_t uSize,
                                 int32_t iDefault) const {
  if (!hasCallback(szName) || !g_rigworkLuaManager) return iDefault;
  const LuaCallbackDescriptor* pDescriptor = LuaClassCallbacks::find(LuaScriptClassId::Shape, szName);
  if (!pDescriptor || !g_rigworkLuaManager->callInstantCallback(*pDescriptor, m_iScriptRef, uSize, pArgs))
    return iDefault;
  return g_rigworkLuaManager->vm().SoftPop<int>(iDefault);
}

bool ScriptController::askUse(const std::shared_ptr<Character>& pCharacter, const char* szEvent,
                              const char* szQuery) const {
  // A part its creation forbids to use is never used, whatever its script would answer.
  if (!isUseAllowed()) return false;
  // A class with client_onInteract but no client_canInteract is usable, because the event's
  // presence is the default. If the class has the query, its answer replaces that default.
  const bool bBase = hasCallback(szEvent);
  // Without a character or a running instance there is nothing to ask, so the event's presence
  // decides.
  if (!pCharacter || m_iScriptRef <= 0) return bBase;
  const int32_t iCharacter = characterId(pCharacter);
  return askBool(szQuery, &iCharacter, sizeof(iCharacter), bBase);
}

// The default is true, so a part whose script has no say, or fails to run, can still be erased.
bool ScriptController::canErase() const { return askBool("client_canErase", nullptr, 0, true); }

bool ScriptController::canEraseOnServer() const {
  if (!SharedCore::isServer()) {
    RW_ASSERT_TEXT("SharedCore::isServer()");
    return true;
  }
  return askBool("server_canErase", nullptr, 0, true);
}

bool ScriptController::canCarry() const {
  // Unlike erasing, carrying must be granted: a part without a running instance or without the
  // callback answers false.
  return m_iScriptRef > 0 && askBool("client_canCarry", nullptr, 0, false);
}

bool ScriptController::canInteract(const std::shared_ptr<Character>& pCharacter) const {
  return askUse(pCharacter, "client_onInteract", "client_canInteract");
}

bool ScriptController::onInteract(const std::shared_ptr<Character>& pCharacter) {
  // Press and release raise the same callback and differ in the last argument, 1 here and 0 in
  // onInteractRelease. The tinker pair works the same way.
  const LuaInteractArgs args{characterId(pCharacter), 1};
  return queueCallback("client_onInteract", &args, sizeof(args));
}

bool ScriptController::onInteractRelease(const std::shared_ptr<Character>& pCharacter) {
  const LuaInteractArgs args{characterId(pCharacter), 0};
  return queueCallback("client_onInteract", &args, sizeof(args));
}

bool ScriptController::canTinker(const std::shared_ptr<Character>& pCharacter) const {
  return askUse(pCharacter, "client_onTinker", "client_canTinker");
}

bool ScriptController::onTinker(const std::shared_ptr<Character>& pCharacter) {
  const LuaInteractArgs args{characterId(pCharacter), 1};
  return queueCallback("client_onTinker", &args, sizeof(args));
}

bool ScriptController::onTinkerRelease(const std::shared_ptr<Character>& pCharacter) {
  const LuaInteractArgs args{characterId(pCharacter), 0};
  return queueCallback("client_onTinker", &args, sizeof(args));
}

bool ScriptController::canInteractThroughJoint(const std::shared_ptr<Character>& pCharacter) const {
  return askUse(pCharacter, "client_onInteractThroughJoint", "client_canInteractThroughJoint");
}

bool ScriptController::onInteractThroughJoint(const std::shared_ptr<Character>& pCharacter,
                                              const std::shared_ptr<Joint>& pJoint) {
  // A missing character or joint is passed as -1, and the callback is raised all the same.
  const LuaInteractThroughJointArgs args{characterId(pCharacter),
                                         pJoint ? static_cast<int32_t>(pJoint->getId()) : -1, 1};
  return queueCallback("client_onInteractThroughJoint", &args, sizeof(args));
}

bool ScriptController::onAction(uint32_t uAction) {
  // Actions run at once and are not queued like interactions, because the caller needs the
  // script's answer. It is true when the class has no client_onAction or the call fails.
  const LuaActionArgs args{static_cast<int32_t>(uAction), 1};
  return askBool("client_onAction", &args, sizeof(args), true);
}

bool ScriptController::onActionRelease(uint32_t uAction) {
  const LuaActionArgs args{static_cast<int32_t>(uAction), 0};
  return askBool("client_onAction", &args, sizeof(args), true);
}

void ScriptController::onProjectile(const LuaProjectileHitArgs& hit) {
  // The host queues both callbacks, the server one first, and a client queues only its own.
  // Collisions are handled alike.
  if (SharedCore::isServer()) queueCallback("server_onProjectile", &hit, sizeof(hit));
  queueCallback("client_onProjectile", &hit, sizeof(hit));
}

void ScriptController::onExplosion(const Vec3& centre, int32_t iLevel) {
  // Explosions have a server callback and no client one, so there is nothing to raise elsewhere.
  if (!SharedCore::isServer()) return;
  const LuaExplosionArgs args{centre, iLevel};
  queueCallback("server_onExplosion", &args, sizeof(args));
}

void ScriptController::onMelee(const LuaMeleeArgs& hit) {
  if (SharedCore::isServer()) {
    // A player's hit is also a sledgehammer blow.
    if (hit.uAttackerKind == uint8_t(CallbackObjectKind::Player)) {
      // One blow by a player can raise three callbacks on the host, in this order:
      // server_onSledgehammer, server_onMelee and client_onMelee. Other attackers raise only the
      // melee ones.
      const LuaSledgehammerArgs args{hit.iAttackerId, hit.position};
      queueCallback("server_onSledgehammer", &args, sizeof(args));
    }
    queueCallback("server_onMelee", &hit, sizeof(hit));
  }
  queueCallback("client_onMelee", &hit, sizeof(hit));
}

void ScriptController::onCollision(const LuaCollisionArgs& hit) {
  if (SharedCore::isServer()) queueCallback("server_onCollision", &hit, sizeof(hit));
  queueCallback("client_onCollision", &hit, sizeof(hit));
}

void ScriptController::onUnload() {
  // The callback runs at once. A queued one would wait for the manager's next update, when the
  // part may already be gone.
  if (!SharedCore::isServer() || !hasCallback("server_onUnload") || !g_rigworkLuaManager) return;
  const LuaCallbackDescriptor* pDescriptor =
      LuaClassCallbacks::find(LuaScriptClassId::Shape, "server_onUnload");
  if (pDescriptor) g_rigworkLuaManager->callInstantCallback(*pDescriptor, m_iScriptRef, 0, nullptr);
}

void ScriptController::onDestroy() {
  LuaManager* pManager = g_rigworkLuaManager;
  // Resetting the reference to -2 keeps a repeated call from releasing the same table twice. Only
  // positive references are registry entries to release.
  if (m_iPublicDataScriptRef != -2) {
    if (m_iPublicDataScriptRef > 0 && pManager && pManager->getLuaVM())
      pManager->vm().releaseRefLate(m_iPublicDataScriptRef);
    m_iPublicDataScriptRef = -2;
  }
  if (m_iScriptRef == -2) return;
  // A destroyed part takes its script's stored data along; an unloaded one keeps it for its return.
  if (SharedCore::isServer() && wantsDestruction() && g_rigworkScriptDataManager)
    g_rigworkScriptDataManager->removeData(
        BlobDataKey(LuaManager::getStorageChannel(LuaScriptClassId::Shape), static_cast<int32_t>(getId())));
  if (pManager) {
    pManager->instantDestroy(m_iScriptRef);
  } else {
    if (m_iScriptRef <= 0) RW_LOG_ERROR("instantDestroy - Invalid script ref: ", m_iScriptRef);
    // Without a manager there is no instance left to destroy, so the reference alone is put back
    // to its unstarted value.
    m_iScriptRef = -2;
  }
}

int32_t ScriptController::getAvailableParentConnectionCount(uint32_t uType) const {
  // A type sharing no bit with the part's input mask gets no place, and the script is not asked.
  if ((uType & m_uConnectionTypeIn) == 0) return 0;
  // The script's answer replaces the class limit altogether. If the call fails, the result is 0
  // and not the counted places, so a failing script blocks new links.
  if (m_iScriptRef > 0 && hasCallback("client_getAvailableParentConnectionCount"))
    return askInt("client_getAvailableParentConnectionCount", &uType, sizeof(uType), 0);
  return freePlaces(m_uMaxParentCount, getParentCount());
}

int32_t ScriptController::getAvailableChildConnectionCount(uint32_t uType, bool bShowMessage) const {
  if ((uType & m_uConnectionTypeOut) == 0) return 0;
  // Children and joints share one limit: with a limit of 4, 3 children and 1 joint leave 0 places.
  const int32_t iFree =
      m_iScriptRef > 0 && hasCallback("client_getAvailableChildConnectionCount")
          ? askInt("client_getAvailableChildConnectionCount", &uType, sizeof(uType), 0)
          : freePlaces(m_uMaxChildCount, m_listChildControllers.size() + m_listChildJoints.size());
  // Negative counts raise the alert too. A type that does not match has returned above, so it
  // never shows a message about full connections.
  if (iFree <= 0 && bShowMessage) showMaxConnectionsAlert();
  return iFree;
}
