#pragma once
// The creations of the game: their bodies, joints and part controllers by id, with the physics
// proxies they own. So far it only keeps what others look up; building, merging and
// splitting creations come later.
//
// Threads: registered and unregistered on the logic side while no physics pass or query runs;
// looked up from any thread in between.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class ChildShape;

class BodyPhysicsProxy;
class ControllerBase;
class Joint;
class JointPhysicsProxy;
class RigidBody;

class CreationManager {
public:
  CreationManager();
  ~CreationManager();
  CreationManager(const CreationManager&) = delete;
  CreationManager& operator=(const CreationManager&) = delete;

  void addBody(const std::shared_ptr<RigidBody>& pBody, const std::shared_ptr<BodyPhysicsProxy>& pProxy);
  void removeBody(int32_t iBodyId);
  std::shared_ptr<RigidBody> getBody(int32_t iBodyId) const;
  std::shared_ptr<BodyPhysicsProxy> getBodyProxy(int32_t iBodyId) const;

  void addJoint(const std::shared_ptr<Joint>& pJoint, const std::shared_ptr<JointPhysicsProxy>& pProxy = nullptr);
  void removeJoint(uint32_t uJointId);
  std::shared_ptr<Joint> getJoint(uint32_t uJointId) const;
  std::shared_ptr<JointPhysicsProxy> getJointProxy(uint32_t uJointId) const;

  // Part controllers under their own id (the caller passes it: controllers are built above this
  // library). Each id is registered once; a taken id or an empty pointer is refused (false).
  bool addController(uint32_t uControllerId, const std::shared_ptr<ControllerBase>& pController);
  void removeController(uint32_t uControllerId);
  std::shared_ptr<ControllerBase> getController(uint32_t uControllerId) const;

  // Child shapes by id. Merging puts the shape into the body as its next child; the body's
  // children are kept in child-index order.
  bool addChildShape(const std::shared_ptr<ChildShape>& pShape);
  void removeChildShape(uint32_t uShapeId);
  std::shared_ptr<ChildShape> getChildShape(uint32_t uShapeId) const;
  void mergeIntoBody(const std::shared_ptr<ChildShape>& pShape, const std::shared_ptr<RigidBody>& pBody);
  // Takes the shape out of its body (the later children move up one index); it stays registered.
  void takeOutOfBody(uint32_t uShapeId);
  const std::vector<std::shared_ptr<ChildShape>>& getBodyChildShapes(int32_t iBodyId) const;
  // Moves every child shape of one body into another, shifted by a grid offset (cells).
  void moveChildShapes(int32_t iFromBodyId, const std::shared_ptr<RigidBody>& pTo, int32_t iDx, int32_t iDy, int32_t iDz);

private:
  struct BodyEntry {
    std::shared_ptr<RigidBody> pBody;
    std::shared_ptr<BodyPhysicsProxy> pProxy;
  };
  struct JointEntry {
    std::shared_ptr<Joint> pJoint;
    std::shared_ptr<JointPhysicsProxy> pProxy;
  };
  std::map<int32_t, BodyEntry> m_mapBodies;
  std::map<uint32_t, JointEntry> m_mapJoints;
  std::map<uint32_t, std::shared_ptr<ControllerBase>> m_mapControllers;
  std::map<uint32_t, std::shared_ptr<ChildShape>> m_mapChildShapes;
  std::map<int32_t, std::vector<std::shared_ptr<ChildShape>>> m_mapBodyChildren;
};

extern CreationManager* g_rigworkCreationManager;
