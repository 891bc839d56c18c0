#include "visualization/JointHighlight.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "creation/CreationManager.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/RenderStateManager.h"
#include "renderer/ShapeGroup.h"
#include "renderer/TransformManager.h"

#include <glm/gtc/type_ptr.hpp>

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
  if (g_rigworkTransformManager != nullptr)
    for (uint32_t uId : m_vecCustomIds)
      g_rigworkTransformManager->destroyTransform(uId, TransformKind_Custom);
  m_vecCustomIds.clear();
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
      TransformManager& transforms = *g_rigworkTransformManager;
      const uint32_t uBodyId = uint32_t(pBody->getBodyId());
      uint32_t uIndex;
      if (transforms.hasTransform(uBodyId)) {
        uIndex = transforms.getTransformIndex(uBodyId, TransformKind_Body);
      } else {
        // A body that does not move has no transform of its own: its placement now is a
        // transform of the highlight's.
        const btTransform world = pBody->getTickTransform();
        btScalar arrMatrix[16];
        world.getOpenGLMatrix(arrMatrix);
        float arrFloats[16];
        for (int i = 0; i < 16; ++i)
          arrFloats[i] = float(arrMatrix[i]);
        const Mat4 matrix(glm::make_mat4(arrFloats));
        const uint32_t uId = kCustomIdBase + uint32_t(m_vecCustomIds.size());
        uIndex = transforms.createTransform(uId, TransformKind_Custom, matrix);
        m_vecCustomIds.push_back(uId);
      }
      const uint32_t uBody = m_pGroup->addBody(rend::BodyKind_Moving);
      if (uBody == rend::kInvalidRenderId) continue;
      m_pGroup->setTransformIndex(uBody, uIndex);
      it = m_mapBodies.emplace(pBody->getBodyId(), uBody).first;
    }
    const PartRenderRecord record = pJoint->getRenderDescription();
    rend::PartDesc desc;
    desc.uuid = record.uuid;
    desc.position = record.position;
    desc.rotation = record.rotation;
    desc.size = Vec3(record.size);
    desc.uColor = record.uColor;
    desc.uKindFlags = rend::PartDesc::kFlagJoint;
    const uint64_t uShape = m_pGroup->addShape(desc, it->second);
    if (uShape == rend::kInvalidShapeRenderId) continue;
    m_pGroup->setPartDesc(uShape, desc);
    m_vecShown.push_back(uId);
  }
}
