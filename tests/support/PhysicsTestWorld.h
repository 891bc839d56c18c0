#pragma once
// Small headless scenes for the physics tests: a world with a ground, boxes as body proxies,
// frames driven through the same globals the play state writes.
#include "body/BodyPhysicsProxy.h"
#include "core/Assert.h"
#include "core/FrameGlobals.h"
#include "core/task/ThreadContext.h"
#include "physics/PhysicsBase.h"
#include "physics/TickDynamicsWorld.h"
#include "support/AssertCapture.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <memory>
#include <string>
#include <vector>

inline void setFrame(uint32_t uTicks, float fLeftover = 0.0f, float fFrameSeconds = 0.025f) {
  g_uTickCount = uTicks;
  g_uCurrentTick += uTicks;
  g_fTickRemainder = fLeftover;
  g_rigworkFrameTime = fFrameSeconds;
}

inline btTransform at(float x, float y, float z) {
  btTransform frame = btTransform::getIdentity();
  frame.setOrigin(btVector3(x, y, z));
  return frame;
}

class TestScene {
public:
  explicit TestScene(uint16_t uWorldId = 1) {
    tls_threadContext = ThreadContext::Synchronized; // the main thread outside the frame tasks
    m_pPhysics = std::make_shared<PhysicsBase>();
    m_pPhysics->createWorlds(uWorldId);
  }
  ~TestScene() {
    for (auto& pProxy : m_vecProxies)
      m_pPhysics->removeBodyProxyPair(pProxy);
  }

  btCollisionShape* box(float hx, float hy, float hz) {
    m_vecShapes.push_back(std::make_unique<btBoxShape>(btVector3(hx, hy, hz)));
    return m_vecShapes.back().get();
  }
  btCompoundShape* compound() {
    auto pShape = std::make_unique<btCompoundShape>();
    btCompoundShape* pRaw = pShape.get();
    m_vecShapes.push_back(std::move(pShape));
    return pRaw;
  }

  // Bodies of creations are compounds of their child shapes: one child here.
  btCompoundShape* compoundBox(float hx, float hy, float hz) {
    btCompoundShape* pShape = compound();
    pShape->addChildShape(btTransform::getIdentity(), box(hx, hy, hz));
    return pShape;
  }

  std::shared_ptr<BodyPhysicsProxy> addBody(int32_t iId, btCollisionShape* pShape, const btTransform& frame,
                                            float fMass, uint8_t uFlags = BodyPhysicsProxyFlags::Dynamic) {
    auto pProxy =
        std::make_shared<BodyPhysicsProxy>(m_pPhysics->getWorldId(), iId, pShape, fMass, frame, uFlags);
    m_pPhysics->addBodyProxyPair(pProxy);
    if (m_pPhysics->findBodyProxy(iId) == pProxy) m_vecProxies.push_back(pProxy);
    return pProxy;
  }
  std::shared_ptr<BodyPhysicsProxy> addGround(int32_t iId = 1000) {
    return addBody(iId, box(50, 50, 0.5f), at(0, 0, -0.5f), 0.0f, 0);
  }

  // One frame as the game instance runs it when nothing else waits: step, flush, interpolate.
  void frame(uint32_t uTicks = 1, float fLeftover = 0.0f) {
    setFrame(uTicks, fLeftover);
    m_pPhysics->tick(0.025f);
    m_pPhysics->flushRequestQueue();
    m_pPhysics->updateInterpolatedWorld();
  }

  PhysicsBase& physics() { return *m_pPhysics; }
  std::shared_ptr<PhysicsBase> m_pPhysics;
  std::vector<std::unique_ptr<btCollisionShape>> m_vecShapes;
  std::vector<std::shared_ptr<BodyPhysicsProxy>> m_vecProxies;
};
