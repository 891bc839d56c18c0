#include "visualization/JointHighlight.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "creation/CreationManager.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/RenderStateManager.h"
#include "renderer/ShapeGroup.h"
#include "renderer/TransformManager.h"

JointHighlight::JointHighlight()
    : m_pGroup(std::make_unique<rend::DynamicShapeGroup>()),
      m_pSystem(std::make_unique<rend::DynamicShapeRenderSystem>(*m_pGroup, kQueueMask)) {
  m_pSystem->setStyle(kStyle);
  m_pSystem->setEnabled(true);
  if (g_rigworkRenderStateManager != nullptr) {
    g_rigworkRenderStateManager->registerShapeRenderSystem(m_pSystem.get());
    m_bRegistered = true;
  }
}

JointHighlight::~JointHighlight() {
  clear();
  if (m_bRegistered && g_rigworkRenderStateManager != nullptr)
    g_rigworkRenderStateManager->unregisterShapeRenderSystem(m_pSystem.get());
}

void JointHighlight::clear() {
  for (const auto& [iBody, uBody] : m_mapBodies)
    m_pGroup->removeBody(uBody);
  m_mapBodies.clear();
  m_vecShown.clear();
  m_standIns.clear();
}

void JointHighlight::update(int16_t iWorldId, const std::vector<uint32_t>& vecJointIds) {
  std::vector<std::pair<uint32_t, std::shared_ptr<Joint>>> vecJoints;
  std::vector<std::pair<uint32_t, int32_t>> vecKey;
  if (g_rigworkCreationManager != nullptr)
    for (uint32_t uId : vecJointIds) {
      std::shared_ptr<Joint> pJoint = g_rigworkCreationManager->getJoint(uId);
      if (!pJoint) continue;
      vecKey.push_back({uId, pJoint->getRevision()});
      vecJoints.push_back({uId, std::move(pJoint)});
    }
  if (vecKey == m_vecKey && iWorldId == m_iKeyWorld) return;
  m_vecKey = std::move(vecKey);
  m_iKeyWorld = iWorldId;
  clear();
  ++m_uRebuilds;
  for (const auto& [uId, pJoint] : vecJoints) {
    std::shared_ptr<RigidBody> pBody = pJoint->getBodyA();
    if (!pBody || iWorldId < 0 || pBody->getWorldId() != uint16_t(iWorldId)) continue;
    // The joint is drawn in its first body's space, by that body's own transform.
    auto it = m_mapBodies.find(pBody->getBodyId());
    if (it == m_mapBodies.end()) {
      if (g_rigworkTransformManager == nullptr) continue;
      // A body that does not move is drawn by a stand-in at its placement now.
      const uint32_t uIndex = m_standIns.indexFor(*pBody);
      const uint32_t uBody = m_pGroup->addBody(rend::BodyKind_Moving);
      if (uBody == rend::kInvalidRenderId) continue;
      m_pGroup->setTransformIndex(uBody, uIndex);
      it = m_mapBodies.emplace(pBody->getBodyId(), uBody).first;
    }
    const PartRenderRecord record = pJoint->getRenderDescription();
    if (rend::addPart(*m_pGroup, it->second, record.uuid, record.position, record.rotation, Vec3(record.size),
                      record.uColor, rend::PartDesc::kFlagJoint) == rend::kInvalidShapeRenderId)
      continue;
    m_vecShown.push_back(uId);
  }
}
