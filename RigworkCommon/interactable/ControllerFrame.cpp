#include "interactable/ControllerFrame.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/net/SharedCore.h"
#include "creation/CreationManager.h"
#include "interactable/ControllerBase.h"
#include "renderer/CreationRendering.h"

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
      if (uPasses & FramePass::Tick) m_vecTickPass.push_back(p.get());
      if (uPasses & FramePass::PostTick) m_vecPostTickPass.push_back(p.get());
      if (uPasses & FramePass::FrameUpdate) m_vecFrameUpdatePass.push_back(p.get());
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
  m_vecLatchJoints.clear();
  for (const std::shared_ptr<ControllerBase>& p : m_vecControllers)
    for (const std::shared_ptr<Joint>& pJoint : p->getChildJointList())
      m_vecLatchJoints.push_back(pJoint.get());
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
    if (p->hasPendingSettings()) vecPending.push_back(p->getId());
  return vecPending;
}

namespace {
// The end-of-tick, latch and frame walks are bound by fetching memory: each asks for the line under
// the object header and the one where the base ends and a kind's own fields begin a few entries
// ahead. (The tick reads its links through arrays and other objects; asking ahead for them did not
// measurably help, so it does not.)
constexpr size_t kPrefetchAhead = 16;

void prefetchLines(const void* pObject, size_t uSize) {
  const char* p = static_cast<const char*>(pObject);
  __builtin_prefetch(p);
  __builtin_prefetch(p + uSize);
}

template <class T> void prefetchAhead(const std::vector<T*>& vec, size_t i) {
  if (i + kPrefetchAhead < vec.size()) prefetchLines(vec[i + kPrefetchAhead], sizeof(T));
}
} // namespace

void ControllerFrame::tick() {
  ensurePasses();
  for (size_t i = 0; i < m_vecTickPass.size(); ++i) {
    if (i + kPrefetchAhead < m_vecTickPass.size()) {
      // The header, then the base's last fields (the parent links) and the kind's first ones.
      const char* pAhead = reinterpret_cast<const char*>(m_vecTickPass[i + kPrefetchAhead]);
      __builtin_prefetch(pAhead);
      __builtin_prefetch(pAhead + sizeof(ControllerBase) - 48);
      __builtin_prefetch(pAhead + sizeof(ControllerBase));
      __builtin_prefetch(pAhead + sizeof(ControllerBase) + 64);
    }
    m_vecTickPass[i]->tick();
  }
}

void ControllerFrame::postTick() {
  ensurePasses();
  for (size_t i = 0; i < m_vecPostTickPass.size(); ++i) {
    prefetchAhead(m_vecPostTickPass, i);
    m_vecPostTickPass[i]->postTick();
  }
  // The joints the tick commanded take that command for the physics steps that follow; the
  // physics step reads only this copy, so a command the next tick writes waits for its end. Every
  // command came from tick (no end of tick commands or reads a joint), so the joints latch after
  // every end of tick, from one flat list.
  for (size_t i = 0; i < m_vecLatchJoints.size(); ++i) {
    prefetchAhead(m_vecLatchJoints, i);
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
  for (size_t i = 0; i < m_vecFrameUpdatePass.size(); ++i) {
    prefetchAhead(m_vecFrameUpdatePass, i);
    m_vecFrameUpdatePass[i]->frameUpdate(uTickCount);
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
    if (!pState || pState->uRenderId == CreationRendering::kNone || pState->uWorldId == 0xFFFF) continue;
    CreationRendering& rendering = g_rigworkCreationManager->getCreationRendering(pState->uWorldId);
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
