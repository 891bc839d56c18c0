/*
 * Lists a mesh's parts in a scene by holding one render handle per slot that has a renderable.
 * Both setMesh and place go through refresh, which matches the handle map to the mesh's current
 * parts; place then writes the transform and decides visibility part by part. A newly listed part
 * stays hidden until a place call finds it skinned, so the mesh's own update has to run before
 * place in a frame.
 */
#include "visualization/SkinnedModel.h"

#include "character/AnimatedMesh.h"
#include "renderer/RenderHandle.h"
#include "renderer/Renderable.h"

SkinnedModel::SkinnedModel() = default;

SkinnedModel::~SkinnedModel() { release(); }

void SkinnedModel::setMesh(std::shared_ptr<AnimatedMesh> pMesh, uint16_t uScene, uint64_t uValue) {
  // Old handles go first, so refresh makes new ones with the new scene and value instead of
  // keeping those made with the old.
  release();
  m_pMesh = std::move(pMesh);
  m_uScene = uScene;
  m_uValue = uValue;
  refresh();
}

void SkinnedModel::release() {
  m_mapHandles.clear();
  m_pMesh.reset();
}

void SkinnedModel::refresh() {
  if (!m_pMesh) {
    m_mapHandles.clear();
    return;
  }
  const std::map<uint32_t, AnimatedMesh::Part>& mapParts = m_pMesh->getParts();
  for (auto it = m_mapHandles.begin(); it != m_mapHandles.end();) {
    auto found = mapParts.find(it->first);
    // A slot that stayed but had its renderable swapped counts as gone: its handle is dropped here
    // and the loop below lists the replacement in the same call.
    if (found == mapParts.end() || !it->second ||
        found->second.source.pRenderable != it->second->getRenderable())
      it = m_mapHandles.erase(it);
    else
      ++it;
  }
  for (const auto& [uSlot, part] : mapParts) {
    if (m_mapHandles.count(uSlot) || !part.source.pRenderable) continue;
    const std::shared_ptr<rend::Renderable>& pRenderable = part.source.pRenderable;
    pRenderable->m_eScene = m_uScene;
    // place writes to instance 0 and skips a renderable without instances, so one is made here;
    // existing instances are kept.
    if (pRenderable->m_vecInstances.empty()) pRenderable->resizeInstances<rend::InstanceDataCharacters>(1);
    // Hidden until the mesh has written its bones: a part drawn before would be skinned by
    // whatever bone block the previous draw left bound.
    pRenderable->m_bVisible = 0;
    m_mapHandles.emplace(uSlot, std::make_unique<RenderHandle>(pRenderable, m_uValue));
  }
}

void SkinnedModel::place(const Vec3& position, const Quat& rotation, bool bShown, const Vec3& scale) {
  refresh();
  if (!m_pMesh) return;
  const bool bMeshShown = bShown && m_pMesh->isVisible();
  for (const auto& [uSlot, pHandle] : m_mapHandles) {
    const AnimatedMesh::Part* pPart = m_pMesh->getPart(uSlot);
    rend::Renderable* pRenderable = pHandle ? pHandle->getRenderable().get() : nullptr;
    if (!pPart || !pRenderable || pRenderable->m_vecInstances.empty()) continue;
    Transform& transform = pRenderable->m_vecInstances[0].m_transform;
    transform.setPosition(position);
    transform.setRotation(rotation);
    transform.setScale(scale);
    const bool bSkinned = pPart->pGpuBoneBuffer != nullptr && pPart->pGpuColorBuffer != nullptr;
    pRenderable->m_bVisible =
        uint8_t(bMeshShown && pPart->bVisible && pPart->bEnabled && pPart->bBound && bSkinned);
  }
}

const RenderHandle* SkinnedModel::getHandle(uint32_t uSlot) const {
  auto it = m_mapHandles.find(uSlot);
  return it == m_mapHandles.end() ? nullptr : it->second.get();
}

const RenderHandle* SkinnedModel::getFirstHandle() const {
  return m_mapHandles.empty() ? nullptr : m_mapHandles.begin()->second.get();
}
