// A headless scene of creations in one world's physics, ticked at 40 Hz with the world's own
// tasks: a static body of blocks, a creation on it with a turntable on a bearing and a slab on a
// piston, both driven by their motors, and a second creation dropped onto the static body. The
// same scene run twice ends with the same poses.
#include "support/PhysicsTestWorld.h"

#include "body/BodyHooks.h"
#include "body/BodyProxyBuilder.h"
#include "body/ContactCallback.h"
#include "body/Joint.h"
#include "body/JointPhysicsProxy.h"
#include "body/Shape.h"
#include "body/ShapeCollisionManager.h"

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/ConstraintSolver/btTypedConstraint.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace creation_scene_test {

namespace {

const Uuid kBlock = Uuid::parse("00000000-0000-0000-0000-0000000000c1");
const Uuid kPart = Uuid::parse("00000000-0000-0000-0000-0000000000c2");
constexpr float kDensity = 500.0f; // kg per cubic metre

struct Pose {
  btVector3 origin;
  btQuaternion rotation;
};

// Every block of the scene is of wood-like stuff: full friction, no bounce (what the creation
// side's materials give the contact callback in the game).
class BlockMaterials : public IContactMaterialSource {
public:
  bool getChildMaterialAtPoint(int32_t, const btVector3&, float& fFriction,
                               float& fRestitution) const override {
    fFriction = 1.0f;
    fRestitution = 0.0f;
    return true;
  }
  bool getChildMaterialByIndex(int32_t, int, float& fFriction, float& fRestitution) const override {
    fFriction = 1.0f;
    fRestitution = 0.0f;
    return true;
  }
};

// Builds body proxies from blocks the way the dynamic body kind does: children relative to the
// centre of mass, the simulation compound merged by the optimiser.
class CreationScene {
public:
  CreationScene() : m_saved(getBodyHooks()) {
    BodyHooks hooks = m_saved;
    hooks.pContactMaterials = &m_materials;
    setBodyHooks(hooks);
  }
  ~CreationScene() {
    setBodyHooks(m_saved);
    for (auto& pJoint : m_vecJointProxies)
      m_scene.physics().getDynamicsWorld()->removeConstraint(pJoint->m_pConstraint.get());
  }

  // Blocks of one cell at the given cells of a body whose grid origin is at `origin`, its proxy
  // built as the body kinds build theirs.
  std::shared_ptr<BodyPhysicsProxy> body(int32_t iId, const btVector3& origin,
                                         const std::vector<Vec3i>& vecCells, bool bDynamic) {
    BodyProxyDesc desc;
    desc.uWorldId = 1;
    desc.iBodyId = iId;
    desc.transform = btTransform(btQuaternion::getIdentity(), origin);
    desc.boundsMin = Vec3i(INT32_MAX, INT32_MAX, INT32_MAX);
    desc.boundsMax = Vec3i(INT32_MIN, INT32_MIN, INT32_MIN);
    std::vector<std::unique_ptr<Shape>>& vecShapes = m_vecShapes.emplace_back();
    auto pOwn = std::make_unique<btCompoundShape>();
    for (const Vec3i& cell : vecCells) {
      vecShapes.push_back(std::make_unique<BoxShape>(kBlock, 0, Vec3i(1, 1, 1), kDensity, true, 0.0f, 1.0f));
      desc.vecShapes.push_back({vecShapes.back().get(), cell});
      pOwn->addChildShape(childLocalTransform(desc.vecShapes.back()), vecShapes.back()->getCollisionShape());
      for (int i = 0; i < 3; ++i) {
        desc.boundsMin[i] = std::min(desc.boundsMin[i], cell[i]);
        desc.boundsMax[i] = std::max(desc.boundsMax[i], cell[i] + 1);
      }
    }
    std::shared_ptr<BodyPhysicsProxy> pProxy =
        bDynamic ? createDynamicBodyProxy(desc, BodyProxyBuildFlags::Optimise)
                 : createStaticBodyProxy(desc, pOwn.get(), 0);
    m_vecOwnedCompounds.push_back(std::move(pOwn));
    m_scene.physics().addBodyProxyPair(pProxy);
    m_scene.m_vecProxies.push_back(pProxy);
    return pProxy;
  }

  void addJoint(const std::shared_ptr<Joint>& pJoint, BodyPhysicsProxy& a, BodyPhysicsProxy& b) {
    auto pProxy = pJoint->createPhysicsProxy(&a, &b);
    ASSERT_TRUE(pProxy);
    m_scene.physics().getDynamicsWorld()->addConstraint(pProxy->m_pConstraint.get());
    m_vecJoints.push_back(pJoint);
    m_vecJointProxies.push_back(pProxy);
  }

  // The physics world's own hooks drive the joints around every step.
  void run(int iTicks) {
    m_scene.physics().m_preTickCallback = [this](int32_t) {
      for (size_t i = 0; i < m_vecJoints.size(); ++i) {
        m_vecJoints[i]->storePreviousState();
        m_vecJoints[i]->setMotorState(m_vecJointProxies[i].get());
      }
    };
    m_scene.physics().m_postTickCallback = [this](int32_t) {
      for (size_t i = 0; i < m_vecJoints.size(); ++i)
        m_vecJoints[i]->updateAngle(m_vecJointProxies[i].get());
    };
    for (int i = 0; i < iTicks; ++i)
      m_scene.frame(1, 0.0f);
  }

  BlockMaterials m_materials;
  BodyHooks m_saved;
  // In the order they must outlive each other: the pools outlive the shapes, which outlive the
  // compounds, which outlive the world holding the proxies.
  ShapeCollisionManager m_pools;
  std::vector<std::vector<std::unique_ptr<Shape>>> m_vecShapes;
  std::vector<std::unique_ptr<btCompoundShape>> m_vecOwnedCompounds;
  TestScene m_scene;
  std::vector<std::shared_ptr<Joint>> m_vecJoints;
  std::vector<std::shared_ptr<JointPhysicsProxy>> m_vecJointProxies;
};

std::vector<Vec3i> slab(int iX, int iY, int iZ, int iDx, int iDy, int iDz) {
  std::vector<Vec3i> vec;
  for (int z = iZ; z < iZ + iDz; ++z)
    for (int y = iY; y < iY + iDy; ++y)
      for (int x = iX; x < iX + iDx; ++x)
        vec.emplace_back(x, y, z);
  return vec;
}

struct Outcome {
  std::vector<Pose> vecPoses;
  double dHingeSpeed = 0.0;
  float fPistonLength = 0.0f;
  int iBaseChildren = 0;
  btVector3 dropped;
  bool bFreeBodyDeep = false;
};

Outcome runScene() {
  Outcome out;
  CreationScene scene;
  // The ground: a static body of 16 x 16 blocks, top at z = 0.25 m.
  auto pGround = scene.body(1, btVector3(-2, -2, 0), slab(0, 0, 0, 16, 16, 1), false);
  // The first creation: a 4 x 4 base on the ground...
  auto pBase = scene.body(2, btVector3(0, 0, 0.25f), slab(0, 0, 0, 4, 4, 1), true);
  out.iBaseChildren = pBase->m_pDynamicsCompoundShape->getNumChildShapes();
  // ...a 2 x 2 turntable on a bearing at the base's cell (1, 1, 1), turning about z...
  auto pTable = scene.body(3, btVector3(0.25f, 0.25f, 0.5f), slab(0, 0, 0, 2, 2, 1), true);
  auto pBearing = std::make_shared<RotationalJoint>(10, kPart, 0xFFFFFFFFu);
  pBearing->setChildShapeA(1);
  pBearing->setChildShapeB(2);
  pBearing->m_posA = Vec3i(1, 1, 1);
  pBearing->m_posB = Vec3i(0, 0, 0);
  pBearing->setConnectedController(std::make_shared<NetObj>(90));
  pBearing->setMotorVelocity(2.0, 1000.0f);
  scene.addJoint(pBearing, *pBase, *pTable);
  // ...and a slab on a piston of length 4 out of the base's +x side, raised a cell above the ground.
  auto pSlide = scene.body(4, btVector3(1.25f, 0.25f, 0.5f), slab(0, 0, 0, 1, 2, 1), true);
  auto pPiston = std::make_shared<PistonJoint>(11, kPart, 0xFFFFFFFFu);
  pPiston->setChildShapeA(3);
  pPiston->setChildShapeB(4);
  pPiston->m_uLength = 4;
  pPiston->m_posA = Vec3i(4, 1, 1);
  pPiston->m_zAxisA = pPiston->m_zAxisB = Vec3i(1, 0, 0);
  pPiston->m_xAxisA = pPiston->m_xAxisB = Vec3i(0, 0, 1);
  pPiston->m_posB = Vec3i(0, 0, 0);
  pPiston->setTargetLength(4.0f);
  pPiston->setSpeed(4.0f);
  scene.addJoint(pPiston, *pBase, *pSlide);
  // The second creation: a 2 x 2 x 2 cube dropped from 2 m onto the ground away from the first.
  auto pCube = scene.body(5, btVector3(-1.5f, -1.5f, 2.0f), slab(0, 0, 0, 2, 2, 2), true);

  scene.run(160); // 4 s
  for (const auto& pProxy : scene.m_scene.m_vecProxies) {
    const btTransform t = pProxy->getWorldMatrix();
    out.vecPoses.push_back({t.getOrigin(), t.getRotation()});
  }
  out.dHingeSpeed = pBearing->m_fAngularVelocity;
  out.fPistonLength = pPiston->getCurrentLength();
  out.dropped = pCube->getWorldMatrix().getOrigin();
  return out;
}

TEST(CreationScene, CreationsStandDropAndMoveUnderTheirMotorsTheSameOnEveryRun) {
  const Outcome first = runScene();
  EXPECT_EQ(first.iBaseChildren, 1); // the 16 blocks of the base simulate as one box
  // The cube landed on the ground (its grid origin one block above its floor).
  EXPECT_NEAR(float(first.dropped.z()), 0.25f, 0.02f);
  EXPECT_NEAR(float(first.dropped.x()), -1.5f, 0.05f);
  EXPECT_NEAR(first.dHingeSpeed, 2.0, 0.1);     // the turntable turns at its motor's speed
  EXPECT_NEAR(first.fPistonLength, 4.0f, 0.1f); // the piston is out
  // The base stayed on the ground.
  EXPECT_NEAR(float(first.vecPoses[1].origin.z()), 0.25f, 0.02f);

  const Outcome second = runScene();
  ASSERT_EQ(first.vecPoses.size(), second.vecPoses.size());
  for (size_t i = 0; i < first.vecPoses.size(); ++i) {
    EXPECT_EQ(first.vecPoses[i].origin, second.vecPoses[i].origin) << i;
    EXPECT_EQ(first.vecPoses[i].rotation, second.vecPoses[i].rotation) << i;
  }
}

} // namespace

} // namespace creation_scene_test
