#pragma once
// The creation manager that every game instance runs, the host's included: the shared creation
// logic plus the queue of part controllers whose settings the local player changed, which the
// request flush sends to the host as message 50, one controller per message, the bodies whose
// state changed this frame, and a hittable copy of each body and of each bearing and piston of the
// shown world in the client's own collision world, at the drawn poses. Main thread only, but for
// queueBodyUpdate (any thread).
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

#include "creation/CreationManager.h"

class BitStream;
class btCollisionObject;
class btCollisionShape;
class btCollisionWorld;
class World;

class CreationManagerClient : public CreationManager {
public:
  CreationManagerClient();
  ~CreationManagerClient();

  // The base tick, then every controller with pending settings joins the pending queue, unless it
  // is already waiting there.
  void tick(uint32_t uTickCount) override;

  void queueControllerSettings(uint32_t uControllerId) {
    m_deqPendingControllerSettings.push_back(uControllerId);
  }
  bool hasPendingControllerSettings() const { return !m_deqPendingControllerSettings.empty(); }
  size_t getPendingControllerSettingsCount() const { return m_deqPendingControllerSettings.size(); }

  // Takes the oldest pending controller. When it still exists writes its id (32 bits) and its
  // settings, clears its pending settings and answers true; otherwise logs "Controller <id> not found"
  // and answers false, so that no message goes out for it.
  bool writeNextControllerSettings(BitStream& stream);

  // Claims the next of kMaxPendingBodies slots for the body; the ids past the first
  // kMaxPendingBodies of a frame are dropped (the count still grows).
  void queueBodyUpdate(uint32_t uBodyId) override;
  // The base frame update, then every queued body of the frame is looked up: one whose physics
  // proxy is gone is reported ("Could not find body id <id>") and the others still are looked at.
  // The queue is empty afterwards; ids claimed while it runs are dropped with it.
  void frameUpdate(double dFrameSeconds, uint32_t uTickCount) override;
  static constexpr uint32_t kMaxPendingBodies = 1024;
  // Queue calls since the last frame update, also those past the slots.
  uint32_t getPendingBodyCount() const { return m_uPendingBodyCount.load(); }

  // The shown world changed: the copies of the world shown before leave the collision world; the
  // next frame's transforms and tick make the new world's.
  void setVisibleWorld(const std::shared_ptr<World>& pWorld, const Vec3& position);

  // The frame's transforms (the base's), then the body copies follow the shown world's bodies.
  void updateTransforms() override;

  // The collision world the bodies' and joints' copies live in (null: none are made); the copies
  // of the world given before leave it first. Its owner hands null before the world goes.
  void setJointCollisionWorld(btCollisionWorld* pWorld);
  btCollisionWorld* getJointCollisionWorld() const { return m_pJointCollisionWorld; }
  void clearJointCollisions() override;
  // The copy goes when its joint went, changed since the copy was made, no longer has a piece, or
  // gets a fresh piece on every change (a piston's stretches).
  void removeJointCollision(const std::shared_ptr<Joint>& pJoint) override;
  // A copy for a joint of the shown world that has a piece, is hosted by a body with a proxy and
  // has none yet: group 2048, hit by every query whose mask names joints; placed at once.
  void addJointCollision(const JointState& state) override;
  // The copy at body A's drawn pose and the joint's frame, stretched to the joint's extent along
  // its axis: the measured distance between its ends when both are attached, else a quarter metre
  // per segment; a joint without segments (a bearing) is a quarter-metre disc at end A's face.
  void updateJointCollision(const std::shared_ptr<Joint>& pJoint) override;
  struct JointCollision {
    std::shared_ptr<btCollisionShape> pShape;
    std::shared_ptr<JointPhysicsProxy> pProxy; // the user object of the collision object
    std::shared_ptr<btCollisionObject> pObject;
    int32_t iRevision = 0; // of the joint when the copy was made
  };
  const std::map<int32_t, JointCollision>& getJointCollisions() const { return m_mapJointCollisions; }

  // One copy per body of the shown world that has a drawn object: its shape and its proxy as user
  // object (so a hit names the body and its child shape), at the body's drawn pose. The record
  // holds the body and its proxy, so that a body that went since the last frame leaves nothing
  // dangling behind its copy until the next frame drops it.
  struct BodyCollision {
    std::shared_ptr<RigidBody> pBody;
    std::shared_ptr<BodyPhysicsProxy> pProxy;
    const btCollisionShape* pShape = nullptr; // the drawn object's, when the copy was made
    std::shared_ptr<btCollisionObject> pObject;
  };
  const std::map<int32_t, BodyCollision>& getBodyCollisions() const { return m_mapBodyCollisions; }
  // Makes, places and drops the body copies: a copy for every body of the shown world with a drawn
  // object, made anew when the body's proxy or shape was rebuilt, at the drawn pose of the frame;
  // the copies of bodies gone or moved to another world are dropped.
  void updateBodyCollisions();
  void clearBodyCollisions();

private:
  void removeBodyCollision(std::map<int32_t, BodyCollision>::iterator it);

  std::map<int32_t, JointCollision> m_mapJointCollisions;
  std::map<int32_t, BodyCollision> m_mapBodyCollisions;
  btCollisionWorld* m_pJointCollisionWorld = nullptr;
  std::deque<uint32_t> m_deqPendingControllerSettings;
  // The lifts queue bodies from the physics tasks of their worlds: each caller writes only the slot
  // its increment gave it.
  std::array<std::atomic<uint32_t>, kMaxPendingBodies> m_arrPendingBodyIds{};
  std::atomic<uint32_t> m_uPendingBodyCount{0};
};

extern CreationManagerClient* g_rigworkCreationManagerClient;
