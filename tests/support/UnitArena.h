#pragma once
// A flat ground 120 m across (its top at z = 0) in a dynamics world and in the tick ray-cast
// world that units sweep, for the suites that walk units and characters; boxes added to it stand
// in both. One step is one logic tick.
#include "character/Character.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <memory>
#include <vector>

constexpr float kArenaStep = 0.025f;

class UnitArena {
public:
  UnitArena() {
    m_dynamics.getPairCache()->setInternalGhostPairCallback(&m_ghostPairs);
    m_dynamics.setGravity(btVector3(0, 0, -10));
    addBox(btVector3(60, 60, 1), btVector3(0, 0, -1));
  }
  ~UnitArena() {
    for (auto& p : m_bodies)
      m_dynamics.removeRigidBody(p.get());
    for (auto& p : m_tickCopies)
      m_tick.removeCollisionObject(p.get());
  }
  void addBox(const btVector3& halfExtents, const btVector3& centre) {
    m_shapes.push_back(std::make_unique<btBoxShape>(halfExtents));
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, m_shapes.back().get());
    info.m_startWorldTransform.setOrigin(centre);
    m_bodies.push_back(std::make_unique<btRigidBody>(info));
    m_dynamics.addRigidBody(m_bodies.back().get(), 2, -1);
    m_tickCopies.push_back(std::make_unique<btCollisionObject>());
    m_tickCopies.back()->setCollisionShape(m_shapes.back().get());
    m_tickCopies.back()->getWorldTransform().setOrigin(centre);
    m_tick.addCollisionObject(m_tickCopies.back().get(), 2, -1);
  }
  // Another object of the tick ray-cast world (taken out again with the arena or by the caller).
  void addTickObject(btCollisionObject* pObject, int32_t iGroup = 1, int32_t iMask = -1) {
    m_tick.addCollisionObject(pObject, iGroup, iMask);
  }
  void removeTickObject(btCollisionObject* pObject) { m_tick.removeCollisionObject(pObject); }
  CharacterWorlds worlds() { return CharacterWorlds{&m_dynamics, &m_tick, nullptr, nullptr}; }
  void step() { m_dynamics.stepSimulation(kArenaStep, 0, kArenaStep); }

private:
  struct Parts {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
  };
  Parts m_tickParts;
  btCollisionWorld m_tick{&m_tickParts.dispatcher, &m_tickParts.broadphase, &m_tickParts.config};
  btDefaultCollisionConfiguration m_config;
  btCollisionDispatcher m_dispatcher{&m_config};
  btDbvtBroadphase m_broadphase;
  btSequentialImpulseConstraintSolver m_solver;
  btGhostPairCallback m_ghostPairs;
  btDiscreteDynamicsWorld m_dynamics{&m_dispatcher, &m_broadphase, &m_solver, &m_config};
  std::vector<std::unique_ptr<btCollisionShape>> m_shapes;
  std::vector<std::unique_ptr<btRigidBody>> m_bodies;
  std::vector<std::unique_ptr<btCollisionObject>> m_tickCopies;
};
