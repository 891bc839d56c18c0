#include "visualization/JointHighlight.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "creation/CreationManager.h"
#include "renderer/CreationRendering.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/ShapeGroup.h"
#include "renderer/TransformManager.h"
#include "visualization/GhostCollection.h"

JointHighlight::JointHighlight()
    : m_pCollection(std::make_unique<GhostCollection>(kQueueMask, kStyle, false)) {
  m_pCollection->setJointPass(true);
}

JointHighlight::~JointHighlight() { clear(); }

void JointHighlight::clear() {
  m_pWorldCollection.reset();
  for (const auto& [iBody, uBody] : m_mapBodies)
    m_pCollection->group().removeBody(uBody);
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
  CreationRendering::WorldInstance* pWorld =
      g_rigworkCreationRendering && iWorldId >= 0
          ? g_rigworkCreationRendering->getWorldInstance(uint16_t(iWorldId))
          : nullptr;
  // Per body of the world's dynamic group: the joints drawn again of it.
  std::map<uint32_t, std::unordered_set<uint64_t>> mapWorldJoints;
  for (const auto& [uId, pJoint] : vecJoints) {
    std::shared_ptr<RigidBody> pBody = pJoint->getBodyA();
    if (!pBody || iWorldId < 0 || pBody->getWorldId() != uint16_t(iWorldId)) continue;
    // The joint as the world draws it: its part in the world's dynamic group, by its render id.
    if (pWorld) {
      const uint32_t uRenderId = g_rigworkCreationManager->getJointRenderId(uId);
      const uint64_t uShape = uRenderId == CreationRendering::kNone ? CreationRendering::kNoGroupId
                                                                    : pWorld->getGroupId(uRenderId);
      if (uShape != CreationRendering::kNoGroupId &&
          pWorld->getGroupOf(uRenderId) == &pWorld->getDynamicGroup() &&
          rend::UnpackRenderType(uShape) == rend::ShapeGroupType_Dynamic) {
        mapWorldJoints[uint32_t(uShape)].insert(uShape);
        m_vecShown.push_back(uId);
        continue;
      }
    }
    // A joint the world does not draw there is drawn from a copy on its first body's transform.
    // The joint is drawn in its first body's space, by that body's own transform.
    auto it = m_mapBodies.find(pBody->getBodyId());
    if (it == m_mapBodies.end()) {
      if (g_rigworkTransformManager == nullptr) continue;
      // A body that does not move is drawn by a stand-in at its placement now.
      const uint32_t uIndex = m_standIns.indexFor(*pBody);
      const uint32_t uBody = m_pCollection->group().addBody(rend::BodyKind_Moving);
      if (uBody == rend::kInvalidRenderId) continue;
      m_pCollection->group().setTransformIndex(uBody, uIndex);
      it = m_mapBodies.emplace(pBody->getBodyId(), uBody).first;
    }
    const PartRenderRecord record = pJoint->getRenderDescription();
    if (rend::addPart(m_pCollection->group(), it->second, record.uuid, record.position, record.rotation,
                      Vec3(record.size), record.uColor,
                      rend::PartDesc::kFlagJoint) == rend::kInvalidShapeRenderId)
      continue;
    m_vecShown.push_back(uId);
  }
  if (mapWorldJoints.empty()) return;
  m_pWorldCollection = std::make_unique<GhostCollection>(
      uint16_t(iWorldId), GhostCollection::WorldGroup::Dynamic, kQueueMask, kStyle, false, false);
  m_pWorldCollection->setJointPass(true);
  m_pWorldCollection->setDrawn(m_pCollection->isDrawn());
  for (auto& [uBody, setShapes] : mapWorldJoints)
    m_pWorldCollection->addEntry(uBody, std::move(setShapes));
}
