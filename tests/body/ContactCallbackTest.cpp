// The contact-added callback: group contacts, terrain mesh normals and shape material factors.
#include "body/ContactCallback.h"
#include "body/BodyHooks.h"
#include "body/BodyPhysicsProxy.h"
#include "body/TerrainProxies.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btManifoldPoint.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace contact_callback_test {

namespace {

// Bodies with per-child materials; a point query finds the child whose 0.5 cube holds the point.
class FakeMaterials : public IContactMaterialSource {
public:
  struct Child {
    btVector3 centre;
    float fFriction, fRestitution;
  };
  bool getChildMaterialAtPoint(int32_t iBodyId, const btVector3& point, float& fF, float& fR) const override {
    auto itr = m_mapBodies.find(iBodyId);
    if (itr == m_mapBodies.end()) return false;
    for (const Child& child : itr->second) {
      const btVector3 d = (point - child.centre).absolute();
      if (d.x() <= 0.3f && d.y() <= 0.3f && d.z() <= 0.3f) {
        fF = child.fFriction;
        fR = child.fRestitution;
        return true;
      }
    }
    return false;
  }
  bool getChildMaterialByIndex(int32_t iBodyId, int iIndex, float& fF, float& fR) const override {
    auto itr = m_mapBodies.find(iBodyId);
    if (itr == m_mapBodies.end() || iIndex < 0 || iIndex >= int(itr->second.size())) return false;
    fF = itr->second[size_t(iIndex)].fFriction;
    fR = itr->second[size_t(iIndex)].fRestitution;
    return true;
  }
  std::map<int32_t, std::vector<Child>> m_mapBodies;
};

class ContactCallbackTest : public ::testing::Test {
protected:
  void SetUp() override {
    BodyHooks hooks = getBodyHooks();
    hooks.pContactMaterials = &m_materials;
    setBodyHooks(hooks);
  }
  void TearDown() override {
    BodyHooks hooks = getBodyHooks();
    hooks.pContactMaterials = nullptr;
    setBodyHooks(hooks);
  }

  BodyPhysicsProxy& body(int32_t iId, uint8_t uFlags,
                         const btTransform& localFrame = btTransform::getIdentity()) {
    m_vecBodies.push_back(std::make_unique<BodyPhysicsProxy>(0, iId, &m_box, 1.0f, btTransform::getIdentity(),
                                                             uFlags, localFrame));
    return *m_vecBodies.back();
  }
  btCollisionObjectWrapper wrap(PhysicsProxy& proxy, const btCollisionShape* pShape, int iIndex = -1) {
    return btCollisionObjectWrapper(nullptr, pShape,
                                    proxy.m_pDynamicsWorldRigidBody ? proxy.m_pDynamicsWorldRigidBody
                                                                    : m_terrainObject.get(),
                                    btTransform::getIdentity(), -1, iIndex);
  }
  static btManifoldPoint contact() {
    btManifoldPoint point(btVector3(0, 0, 0), btVector3(0, 0, 0), btVector3(0, 0, 1), 0.0f);
    point.m_combinedFriction = 0.8f;
    point.m_combinedRestitution = 0.4f;
    return point;
  }

  btBoxShape m_box{btVector3(0.5f, 0.5f, 0.5f)};
  FakeMaterials m_materials;
  std::vector<std::unique_ptr<BodyPhysicsProxy>> m_vecBodies;
  std::unique_ptr<btCollisionObject> m_terrainObject = std::make_unique<btCollisionObject>();
};

TEST_F(ContactCallbackTest, SharedNonZeroGroupRemovesFrictionAndBounce) {
  struct Case {
    int32_t iGroup0, iGroup1;
    bool bCleared;
  };
  for (const Case& c : {Case{0, 0, false}, Case{3, 3, true}, Case{3, 4, false}}) {
    SCOPED_TRACE(c.iGroup0 * 10 + c.iGroup1);
    BodyPhysicsProxy& a = body(1, 0);
    BodyPhysicsProxy& b = body(2, 0);
    a.m_iGroup = c.iGroup0;
    b.m_iGroup = c.iGroup1;
    const btCollisionObjectWrapper w0 = wrap(a, &m_box, 0), w1 = wrap(b, &m_box, 0);
    btManifoldPoint point = contact();
    const bool bChanged = onContactAdded(point, &w0, -1, 0, &w1, -1, 0);
    EXPECT_EQ(bChanged, c.bCleared);
    EXPECT_FLOAT_EQ(point.m_combinedFriction, c.bCleared ? 0.0f : 0.8f);
    EXPECT_FLOAT_EQ(point.m_combinedRestitution, c.bCleared ? 0.0f : 0.4f);
  }
}

TEST_F(ContactCallbackTest, ShapeFactorsMultiplyIntoTheContact) {
  m_materials.m_mapBodies[1] = {{btVector3(0, 0, 0), 1.0f, 1.0f}, {btVector3(1, 0, 0), 0.5f, 2.0f}};
  m_materials.m_mapBodies[2] = {{btVector3(0, 0, 0), 1.0f, 1.0f}};
  BodyPhysicsProxy& a = body(1, 0);
  BodyPhysicsProxy& b = body(2, 0);

  // Both children neutral: untouched, not reported as modified.
  {
    const btCollisionObjectWrapper w0 = wrap(a, &m_box, 0), w1 = wrap(b, &m_box, 0);
    btManifoldPoint point = contact();
    EXPECT_FALSE(onContactAdded(point, &w0, -1, 0, &w1, -1, 0));
    EXPECT_FLOAT_EQ(point.m_combinedFriction, 0.8f);
    EXPECT_FLOAT_EQ(point.m_combinedRestitution, 0.4f);
  }
  // Child 1 of a static body by index.
  {
    const btCollisionObjectWrapper w0 = wrap(a, &m_box, 1), w1 = wrap(b, &m_box, 0);
    btManifoldPoint point = contact();
    EXPECT_TRUE(onContactAdded(point, &w0, -1, 1, &w1, -1, 0));
    EXPECT_FLOAT_EQ(point.m_combinedFriction, 0.4f);
    EXPECT_FLOAT_EQ(point.m_combinedRestitution, 0.8f);
  }
  // A body the creation side does not know counts as neutral.
  {
    BodyPhysicsProxy& unknown = body(9, 0);
    const btCollisionObjectWrapper w0 = wrap(unknown, &m_box, 0), w1 = wrap(b, &m_box, 0);
    btManifoldPoint point = contact();
    EXPECT_FALSE(onContactAdded(point, &w0, -1, 0, &w1, -1, 0));
  }
}

TEST_F(ContactCallbackTest, DynamicBodyFindsTheChildAtTheContactPointInItsOwnFrame) {
  m_materials.m_mapBodies[1] = {{btVector3(0, 0, 0), 1.0f, 1.0f}, {btVector3(1, 0, 0), 0.5f, 2.0f}};
  // The rigid body sits at the centre of mass, half a block along x from the body origin.
  btTransform localFrame = btTransform::getIdentity();
  localFrame.setOrigin(btVector3(-0.5f, 0, 0));
  BodyPhysicsProxy& a = body(1, BodyPhysicsProxyFlags::Dynamic, localFrame);
  BodyPhysicsProxy& b = body(2, 0);
  const btCollisionObjectWrapper w0 = wrap(a, &m_box, 0), w1 = wrap(b, &m_box, 0);
  btManifoldPoint point = contact();
  point.m_localPointA = btVector3(0.5f, 0, 0); // body frame x = 1: the second child, not index 0
  EXPECT_TRUE(onContactAdded(point, &w0, -1, 0, &w1, -1, 0));
  EXPECT_FLOAT_EQ(point.m_combinedFriction, 0.4f);
}

TEST_F(ContactCallbackTest, TerrainMeshNormalsPointAwayFromTheGround) {
  TerrainSurfacePhysicsProxy terrain;
  m_terrainObject->setUserPointer(&terrain);
  m_terrainObject->setCollisionShape(&m_box); // not a mesh: the edge adjustment leaves the point
  btTriangleShape triangle(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(0, 1, 0));
  BodyPhysicsProxy& a = body(1, 0);
  const btCollisionObjectWrapper mesh = wrap(terrain, &triangle, 0), other = wrap(a, &m_box, 0);

  btManifoldPoint up = contact();
  onContactAdded(up, &mesh, 0, 0, &other, -1, 0);
  EXPECT_FLOAT_EQ(up.m_normalWorldOnB.z(), -1.0f);

  btManifoldPoint down = contact();
  down.m_normalWorldOnB = btVector3(0, 0, -1);
  onContactAdded(down, &other, -1, 0, &mesh, 0, 0);
  EXPECT_FLOAT_EQ(down.m_normalWorldOnB.z(), 1.0f);

  // A triangle that is not terrain surface is left alone.
  const btCollisionObjectWrapper notTerrain = wrap(a, &triangle, 0);
  btManifoldPoint kept = contact();
  onContactAdded(kept, &notTerrain, 0, 0, &other, -1, 0);
  EXPECT_FLOAT_EQ(kept.m_normalWorldOnB.z(), 1.0f);
}

// A contact on an inner edge of a flat terrain mesh (the diagonal of a square of two triangles,
// the mesh's frame away from the world's origin), with the mesh on either side of the point: the
// normal becomes the ground's, pointing away from the ground on the other body, and the other
// body's local point stays where the contact is on that body (the body's frame differs from the
// mesh's, so a point written in the wrong frame lands elsewhere).
TEST_F(ContactCallbackTest, AnInnerTerrainEdgeKeepsTheOtherBodysPointInItsOwnFrameOnEitherSide) {
  btScalar arrCoords[12] = {0, 0, 0, 2, 0, 0, 0, 2, 0, 2, 2, 0};
  int arrIndices[6] = {0, 1, 2, 1, 3, 2}; // the diagonal from (2, 0) to (0, 2) is shared
  btTriangleIndexVertexArray mesh(2, arrIndices, 3 * sizeof(int), 4, arrCoords, 3 * sizeof(btScalar));
  btBvhTriangleMeshShape meshShape(&mesh, true, true);
  btTriangleInfoMap infoMap;
  btGenerateInternalEdgeInfo(&meshShape, &infoMap);
  TerrainSurfacePhysicsProxy terrain;
  btTransform meshFrame = btTransform::getIdentity();
  meshFrame.setOrigin(btVector3(64, 0, 0));
  m_terrainObject->setUserPointer(&terrain);
  m_terrainObject->setCollisionShape(&meshShape);
  m_terrainObject->setWorldTransform(meshFrame);
  btTriangleShape triangle(btVector3(0, 0, 0), btVector3(2, 0, 0), btVector3(0, 2, 0));

  // The body's frame puts the contact, (65, 1, 0) in the world and (1, 1, 0) in the mesh's frame,
  // at (1.5, 0.5, 0) in its own: on the same diagonal there, but not the same point.
  BodyPhysicsProxy& car = body(1, 0);
  btTransform carFrame = btTransform::getIdentity();
  carFrame.setOrigin(btVector3(63.5f, 0.5f, 0));
  car.m_pDynamicsWorldRigidBody->setWorldTransform(carFrame);
  const btVector3 onCar(65, 1, -0.01f), onGround(65, 1, 0);
  const btVector3 tilted = btVector3(0.3f, 0.2f, 0.9f).normalized(); // off the ground's normal

  struct Case {
    const char* szName;
    bool bMeshIsA;
  };
  for (const Case& c :
       {Case{"the mesh is the point's first object", true}, Case{"the mesh is its second", false}}) {
    SCOPED_TRACE(c.szName);
    const btCollisionObjectWrapper meshWrap(nullptr, &triangle, m_terrainObject.get(), meshFrame, 0, 0);
    const btCollisionObjectWrapper carWrap(nullptr, &m_box, car.m_pDynamicsWorldRigidBody, carFrame, -1, 0);
    // The normal on B points from B toward A; the distance is negative inside.
    const btVector3 a = c.bMeshIsA ? onGround : onCar, b = c.bMeshIsA ? onCar : onGround;
    const btTransform& frameA = c.bMeshIsA ? meshFrame : carFrame;
    const btTransform& frameB = c.bMeshIsA ? carFrame : meshFrame;
    btManifoldPoint point(frameA.invXform(a), frameB.invXform(b), c.bMeshIsA ? -tilted : tilted, -0.01f);
    point.m_positionWorldOnA = a;
    point.m_positionWorldOnB = b;
    if (c.bMeshIsA)
      onContactAdded(point, &meshWrap, 0, 0, &carWrap, -1, 0);
    else
      onContactAdded(point, &carWrap, -1, 0, &meshWrap, 0, 0);
    const btVector3 carNormal =
        c.bMeshIsA ? point.m_normalWorldOnB : -point.m_normalWorldOnB; // toward the ground
    EXPECT_NEAR(carNormal.x(), 0.0f, 1e-4f);
    EXPECT_NEAR(carNormal.y(), 0.0f, 1e-4f);
    EXPECT_NEAR(carNormal.z(), -1.0f, 1e-4f);
    const btVector3 carLocal = c.bMeshIsA ? point.m_localPointB : point.m_localPointA;
    const btVector3 carWorld = carFrame * carLocal;
    EXPECT_NEAR(carWorld.x(), 65.0f, 0.02f);
    EXPECT_NEAR(carWorld.y(), 1.0f, 0.02f);
    EXPECT_NEAR(carWorld.z(), 0.0f, 0.02f);
  }
}

} // namespace

} // namespace contact_callback_test
