#include "creation/CreationManager.h"

#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/JointPhysicsProxy.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "creation/ChildShape.h"

#include <algorithm>

CreationManager* g_rigworkCreationManager = nullptr;

CreationManager::CreationManager() {
  RW_ASSERT(g_rigworkCreationManager == nullptr);
  g_rigworkCreationManager = this;
}

CreationManager::~CreationManager() {
  RW_ASSERT(g_rigworkCreationManager == this);
  g_rigworkCreationManager = nullptr;
}

void CreationManager::addBody(const std::shared_ptr<RigidBody>& pBody, const std::shared_ptr<BodyPhysicsProxy>& pProxy) {
  if (!pBody) return;
  m_mapBodies[pBody->getBodyId()] = BodyEntry{pBody, pProxy};
}

void CreationManager::removeBody(int32_t iBodyId) {
  m_mapBodies.erase(iBodyId);
  m_mapBodyChildren.erase(iBodyId);
}

std::shared_ptr<RigidBody> CreationManager::getBody(int32_t iBodyId) const {
  auto it = m_mapBodies.find(iBodyId);
  return it == m_mapBodies.end() ? nullptr : it->second.pBody;
}

std::shared_ptr<BodyPhysicsProxy> CreationManager::getBodyProxy(int32_t iBodyId) const {
  auto it = m_mapBodies.find(iBodyId);
  return it == m_mapBodies.end() ? nullptr : it->second.pProxy;
}

void CreationManager::addJoint(const std::shared_ptr<Joint>& pJoint, const std::shared_ptr<JointPhysicsProxy>& pProxy) {
  if (!pJoint) return;
  m_mapJoints[pJoint->getId()] = JointEntry{pJoint, pProxy};
}

void CreationManager::removeJoint(uint32_t uJointId) { m_mapJoints.erase(uJointId); }

std::shared_ptr<Joint> CreationManager::getJoint(uint32_t uJointId) const {
  auto it = m_mapJoints.find(uJointId);
  return it == m_mapJoints.end() ? nullptr : it->second.pJoint;
}

std::shared_ptr<JointPhysicsProxy> CreationManager::getJointProxy(uint32_t uJointId) const {
  auto it = m_mapJoints.find(uJointId);
  return it == m_mapJoints.end() ? nullptr : it->second.pProxy;
}

bool CreationManager::addController(uint32_t uControllerId, const std::shared_ptr<ControllerBase>& pController) {
  if (!pController) return false;
  return m_mapControllers.emplace(uControllerId, pController).second;
}

void CreationManager::removeController(uint32_t uControllerId) { m_mapControllers.erase(uControllerId); }

std::shared_ptr<ControllerBase> CreationManager::getController(uint32_t uControllerId) const {
  auto it = m_mapControllers.find(uControllerId);
  return it == m_mapControllers.end() ? nullptr : it->second;
}

bool CreationManager::addChildShape(const std::shared_ptr<ChildShape>& pShape) {
  if (!pShape) return false;
  return m_mapChildShapes.emplace(pShape->getId(), pShape).second;
}

void CreationManager::removeChildShape(uint32_t uShapeId) {
  auto it = m_mapChildShapes.find(uShapeId);
  if (it == m_mapChildShapes.end()) return;
  if (std::shared_ptr<RigidBody> pBody = it->second->getBody()) {
    auto& vecChildren = m_mapBodyChildren[pBody->getBodyId()];
    vecChildren.erase(std::remove(vecChildren.begin(), vecChildren.end(), it->second), vecChildren.end());
    for (size_t i = 0; i < vecChildren.size(); ++i) vecChildren[i]->setBody(pBody, int32_t(i));
  }
  m_mapChildShapes.erase(it);
}

std::shared_ptr<ChildShape> CreationManager::getChildShape(uint32_t uShapeId) const {
  auto it = m_mapChildShapes.find(uShapeId);
  return it == m_mapChildShapes.end() ? nullptr : it->second;
}

void CreationManager::takeOutOfBody(uint32_t uShapeId) {
  auto it = m_mapChildShapes.find(uShapeId);
  if (it == m_mapChildShapes.end()) return;
  std::shared_ptr<RigidBody> pBody = it->second->getBody();
  if (!pBody) return;
  auto& vecChildren = m_mapBodyChildren[pBody->getBodyId()];
  vecChildren.erase(std::remove(vecChildren.begin(), vecChildren.end(), it->second), vecChildren.end());
  for (size_t i = 0; i < vecChildren.size(); ++i) vecChildren[i]->setBody(pBody, int32_t(i));
  it->second->setBody(nullptr, -1);
}

void CreationManager::mergeIntoBody(const std::shared_ptr<ChildShape>& pShape, const std::shared_ptr<RigidBody>& pBody) {
  if (!pShape || !pBody) return;
  auto& vecChildren = m_mapBodyChildren[pBody->getBodyId()];
  pShape->setBody(pBody, int32_t(vecChildren.size()));
  vecChildren.push_back(pShape);
}

const std::vector<std::shared_ptr<ChildShape>>& CreationManager::getBodyChildShapes(int32_t iBodyId) const {
  static const std::vector<std::shared_ptr<ChildShape>> s_vecNone;
  auto it = m_mapBodyChildren.find(iBodyId);
  return it == m_mapBodyChildren.end() ? s_vecNone : it->second;
}

void CreationManager::moveChildShapes(int32_t iFromBodyId, const std::shared_ptr<RigidBody>& pTo, int32_t iDx,
                                      int32_t iDy, int32_t iDz) {
  auto it = m_mapBodyChildren.find(iFromBodyId);
  if (it == m_mapBodyChildren.end() || !pTo || pTo->getBodyId() == iFromBodyId) return;
  std::vector<std::shared_ptr<ChildShape>> vecMoved = std::move(it->second);
  m_mapBodyChildren.erase(it);
  for (const auto& pShape : vecMoved) {
    pShape->setPosition(Vec3i(pShape->getPosition().x + iDx, pShape->getPosition().y + iDy, pShape->getPosition().z + iDz));
    mergeIntoBody(pShape, pTo);
  }
}
