#include "interactable/ControllerFrame.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/net/SharedCore.h"
#include "creation/CreationManager.h"
#include "interactable/ControllerBase.h"
#include "renderer/CreationRendering.h"

#include <typeinfo>

void ControllerFrame::setControllers(std::vector<std::shared_ptr<ControllerBase>> vecControllers) {
  m_vecControllers = std::move(vecControllers);
  m_bOwnList = true;
  controllersChanged();
}

void ControllerFrame::collect() {
  rebuild();
  if (m_bOwnList) return;
  ensurePasses();
  buildPhysicsLists();
}

void ControllerFrame::rebuild() {
  if (m_bOwnList || !g_rigworkCreationManager) return;
  // Most frames find the same controllers: the pass lists are kept unless the list changed.
  if (m_pSource == g_rigworkCreationManager &&
      m_uSourceRevision == g_rigworkCreationManager->getControllersRevision())
    return;
  m_pSource = g_rigworkCreationManager;
  m_uSourceRevision = g_rigworkCreationManager->getControllersRevision();
  const auto& mapControllers = g_rigworkCreationManager->getControllers();
  bool bSame = mapControllers.size() == m_vecControllers.size();
  if (bSame) {
    size_t i = 0;
    for (const auto& [uId, pController] : mapControllers)
      if (m_vecControllers[i++] != pController) {
        bSame = false;
        break;
      }
  }
  if (bSame) return;
  m_vecControllers.clear();
  for (const auto& [uId, pController] : mapControllers)
    m_vecControllers.push_back(pController);
  controllersChanged();
}

void ControllerFrame::ensurePasses() {
  if (m_bPassesStale) {
    m_vecTickPass.clear();
    m_vecPostTickPass.clear();
    m_vecFrameUpdatePass.clear();
    m_vecPhysicsPass.clear();
    m_vecJointHosted.clear();
    for (const std::shared_ptr<ControllerBase>& p : m_vecControllers) {
      const uint8_t uPasses = p->getFramePasses();
      auto entry = [&p](uint8_t uPass) {
        const ControllerBase::PassCall call = p->getPassCall(uPass);
        return PassEntry{p.get(), call, ControllerBase::isVirtualPassCall(call)};
      };
      if (uPasses & FramePass::Tick) m_vecTickPass.push_back(entry(FramePass::Tick));
      if (uPasses & FramePass::PostTick) m_vecPostTickPass.push_back(entry(FramePass::PostTick));
      if (uPasses & FramePass::FrameUpdate) m_vecFrameUpdatePass.push_back(entry(FramePass::FrameUpdate));
      if (uPasses & FramePass::PrePhysicsTick) m_vecPhysicsPass.push_back(p);
      // A controller gets its host before it is registered, so the host kind stays.
      if (p->m_uHostType == ControllerHost::Joint) m_vecJointHosted.push_back(p.get());
    }
    m_bPassesStale = false;
    buildJointLatches();
  } else if (m_uLatchRevision != ControllerBase::getJointLinkRevision()) {
    buildJointLatches();
  }
}

void ControllerFrame::buildJointLatches() {
  m_uLatchRevision = ControllerBase::getJointLinkRevision();
  m_vecLatchBearings.clear();
  m_vecLatchJoints.clear();
  for (const std::shared_ptr<ControllerBase>& p : m_vecControllers)
    for (const std::shared_ptr<Joint>& pJoint : p->getChildJointList()) {
      if (typeid(*pJoint) == typeid(RotationalJoint))
        m_vecLatchBearings.push_back(static_cast<RotationalJoint*>(pJoint.get()));
      else
        m_vecLatchJoints.push_back(pJoint.get());
    }
}

std::vector<uint32_t> ControllerFrame::updateTick(uint32_t uTickCount) {
  std::vector<uint32_t> vecPending;
  if (uTickCount == 0) return vecPending;
  rebuild();
  for (const std::shared_ptr<ControllerBase>& p : m_vecControllers)
    p->updateTick(uTickCount);
  // Controllers on their way out leave with everything they link to.
  std::vector<std::shared_ptr<ControllerBase>> vecKept;
  vecKept.reserve(m_vecControllers.size());
  for (const std::shared_ptr<ControllerBase>& p : m_vecControllers) {
    if (!p->wantsDestroyOrUnload()) {
      vecKept.push_back(p);
      continue;
    }
    p->onDestroy();
    p->releaseInteraction();
    std::shared_ptr<RigidBody> pBody = p->getBody();
    p->detachForRemoval(pBody ? pBody->getWorldId() : uint16_t(0xFFFF));
  }
  if (vecKept.size() != m_vecControllers.size()) {
    controllersChanged();
    // The list no longer matches the creation manager's: the next rebuild compares them again.
    m_pSource = nullptr;
  }
  m_vecControllers.swap(vecKept);
  if (SharedCore::isServer())
    for (const std::shared_ptr<ControllerBase>& p : m_vecControllers)
      p->checkCreationChanged();
  for (const std::shared_ptr<ControllerBase>& p : m_vecControllers)
    if (p->hasSettingsChanged()) vecPending.push_back(p->getId());
  return vecPending;
}

namespace {
// The walks are bound by fetching memory: each asks a few entries ahead for the lines its call
// reads: the header (for a call through the virtual table), then the base's last fields (the
// parent links) and the kind's first ones. (The tick reads more of the kind's fields than the end
// of tick and the frame update do.)
constexpr size_t kPrefetchAhead = 16;

// Always inlined: a helper left out of line has no visible effect, and the compiler drops its
// calls.
template <class Entry>
[[gnu::always_inline]] inline void prefetchEntry(const Entry& entry, uint32_t uKindLines) {
  const char* p = reinterpret_cast<const char*>(entry.pController);
  if (entry.bVirtual) __builtin_prefetch(p);
  __builtin_prefetch(p + sizeof(ControllerBase) - 48);
  if (uKindLines > 0) __builtin_prefetch(p + sizeof(ControllerBase));
  if (uKindLines > 1) __builtin_prefetch(p + sizeof(ControllerBase) + 64);
  if (uKindLines > 2) __builtin_prefetch(p + sizeof(ControllerBase) + 128);
  if (uKindLines > 3) __builtin_prefetch(p + sizeof(ControllerBase) + 192);
}

// A joint's first line (its virtual table) only when the latch goes through it; the kind's own
// members (a bearing's latched state runs over two lines).
template <class J>
[[gnu::always_inline]] inline void prefetchJoint(const std::vector<J*>& vec, size_t i, bool bVirtual) {
  if (i + kPrefetchAhead >= vec.size()) return;
  const char* p = reinterpret_cast<const char*>(vec[i + kPrefetchAhead]);
  if (bVirtual) __builtin_prefetch(p);
  __builtin_prefetch(p + sizeof(Joint));
  __builtin_prefetch(p + sizeof(Joint) + 64);
}
} // namespace

void ControllerFrame::tick() {
  ensurePasses();
  const size_t uCount = m_vecTickPass.size();
  for (size_t i = 0; i < uCount; ++i) {
    if (i + kPrefetchAhead < uCount) prefetchEntry(m_vecTickPass[i + kPrefetchAhead], 4);
    const PassEntry& entry = m_vecTickPass[i];
    entry.pCall(*entry.pController, 0);
  }
}

void ControllerFrame::postTick() {
  ensurePasses();
  const size_t uCount = m_vecPostTickPass.size();
  for (size_t i = 0; i < uCount; ++i) {
    if (i + kPrefetchAhead < uCount) prefetchEntry(m_vecPostTickPass[i + kPrefetchAhead], 1);
    const PassEntry& entry = m_vecPostTickPass[i];
    entry.pCall(*entry.pController, 0);
  }
  // The joints the tick commanded take that command for the physics steps that follow; the
  // physics step reads only this copy, so a command the next tick writes waits for its end. Every
  // command came from tick (no end of tick commands or reads a joint), so the joints latch after
  // every end of tick, from one flat list.
  for (size_t i = 0; i < m_vecLatchBearings.size(); ++i) {
    prefetchJoint(m_vecLatchBearings, i, false);
    m_vecLatchBearings[i]->RotationalJoint::storePreviousState();
  }
  for (size_t i = 0; i < m_vecLatchJoints.size(); ++i) {
    prefetchJoint(m_vecLatchJoints, i, true);
    m_vecLatchJoints[i]->storePreviousState();
  }
  for (ControllerBase* p : m_vecJointHosted)
    if (std::shared_ptr<Joint> pHost = p->getHostJoint()) pHost->storePreviousState();
  ++s_uGameTick;
}

void ControllerFrame::runTick() {
  tick();
  postTick();
}

void ControllerFrame::prePhysicsTick(uint16_t uWorldId) {
  auto it = m_mapPhysicsLists.find(uWorldId);
  if (it == m_mapPhysicsLists.end()) return;
  for (const std::shared_ptr<ControllerBase>& p : it->second.vecControllers)
    p->prePhysicsTick();
}

void ControllerFrame::frameUpdate(uint32_t uTickCount) {
  // The applied copies of the controllers that make them, then each one's place in its world's list (the
  // lists are rewritten in place: an entry that already names the same controller is kept, so a frame whose
  // controllers stay where they were copies no shared pointer; a world's list is found again only
  // when the world changes from one controller to the next).
  rebuild();
  ensurePasses();
  const size_t uCount = m_vecFrameUpdatePass.size();
  for (size_t i = 0; i < uCount; ++i) {
    if (i + kPrefetchAhead < uCount) prefetchEntry(m_vecFrameUpdatePass[i + kPrefetchAhead], 1);
    const PassEntry& entry = m_vecFrameUpdatePass[i];
    entry.pCall(*entry.pController, uTickCount);
  }
  buildPhysicsLists();
}

void ControllerFrame::buildPhysicsLists() {
  // Only controllers with a physics step go into the lists.
  for (auto& [uWorldId, list] : m_mapPhysicsLists)
    list.uUsed = 0;
  PhysicsList* pList = nullptr;
  uint32_t uListWorld = 0x10000;
  for (const std::shared_ptr<ControllerBase>& p : m_vecPhysicsPass) {
    const uint32_t uWorldId = p->getBodyWorldId();
    if (uWorldId != uListWorld) {
      pList = &m_mapPhysicsLists[uint16_t(uWorldId)];
      uListWorld = uWorldId;
    }
    std::vector<std::shared_ptr<ControllerBase>>& vec = pList->vecControllers;
    if (pList->uUsed == vec.size())
      vec.push_back(p);
    else if (vec[pList->uUsed].get() != p.get())
      vec[pList->uUsed] = p;
    ++pList->uUsed;
  }
  for (auto& [uWorldId, list] : m_mapPhysicsLists)
    list.vecControllers.resize(list.uUsed);
}

void ControllerFrame::pushVisuals(float fDt) {
  if (!g_rigworkCreationManager) return;
  for (const std::shared_ptr<ControllerBase>& p : m_vecControllers) {
    const CreationManager::ControllerState* pState =
        g_rigworkCreationManager->findControllerState(p->getId());
    CreationRendering::WorldInstance* pRendering =
        pState && pState->uRenderId != CreationRendering::kNone && pState->uWorldId != 0xFFFF
            ? g_rigworkCreationManager->getWorldRendering(pState->uWorldId)
            : nullptr;
    if (!pRendering) {
      if (p->updatesVisualsUndrawn()) p->updateVisuals(fDt);
      continue;
    }
    CreationRendering::WorldInstance& rendering = *pRendering;
    // Animated parts: every animation's progress and enabled state; posed again when a time moved.
    bool bMoved = false;
    for (const auto& [sName, animation] : p->getAnimations())
      bMoved |= rendering.setAnimTime(pState->uRenderId, sName, animation.fProgress, animation.bEnabled);
    if (bMoved) rendering.updateAnimations(pState->uRenderId);
    p->updateVisuals(fDt);
    if (!p->m_bVisualsChanged) continue;
    p->m_bVisualsChanged = false;
    CreationRendering::PartVisuals visuals;
    const uint32_t uPoseWeights = p->getPoseWeightCount();
    for (uint32_t i = 0; i < uPoseWeights; ++i)
      visuals.vecPoseWeights.push_back(p->getPoseWeight(i));
    visuals.bHasUvFrame = p->hasUvFrameIndex();
    if (visuals.bHasUvFrame) visuals.uUvFrame = p->getUvFrameIndex();
    visuals.fGlow = p->getGlowMultiplier();
    const uint32_t uSubMeshes = p->getSubMeshVisibilityCount();
    for (uint32_t i = 0; i < uSubMeshes; ++i) {
      const ControllerBase::SubMeshVisibility entry = p->getSubMeshVisibility(i);
      visuals.vecSubMeshes.push_back({uint32_t(entry.iNameHash), entry.bVisible});
    }
    rendering.setPartVisuals(pState->uRenderId, visuals);
  }
}
