// Terrain asset and harvestable collision: prototypes read from definitions, copies placed with scale,
// rotation and the slope of the ground, and set files with bad entries refused one by one.
#include "body/AssetPhysics.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>
#include <json/reader.h>

#include <array>
#include <cmath>
#include <cstdlib>

namespace asset_physics_test {

namespace {

// The tests in this file that register an asset under a fixed id use this one; the JSON
// definitions parsed in the tests leave "uuid" out, so the tests add it from here before
// loadAsset, and look the asset up again by the same value.
const Uuid kType = Uuid::fromString("3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d99");

Json::Value parse(const char* szText) {
  Json::Value value;
  Json::Reader().parse(szText, value);
  return value;
}

// A prototype hull: a unit square standing on the level, its top at z = 1.
std::unique_ptr<btConvexHullShape> columnHull() {
  // The hull is the full set of corners with x, y and z each 0 or 1. Passing false to addPoint
  // puts off the bounding box update, so recalcLocalAabb must run once after the last point, or
  // the hull would keep stale bounds.
  auto pHull = std::make_unique<btConvexHullShape>();
  for (float x : {0.0f, 1.0f})
    for (float z : {0.0f, 1.0f}) {
      pHull->addPoint(btVector3(x, 0.0f, z), false);
      pHull->addPoint(btVector3(x, 1.0f, z), false);
    }
  pHull->recalcLocalAabb();
  return pHull;
}

// Bullet's shape type numbers start at 0 (the box), so -1 can't be mistaken for a real shape type.
constexpr int kNoShape = -1;

// Runs one definition per row through loadAsset and checks the stored prototype. Sizes in the JSON
// are full lengths while Bullet keeps halves: diameter 3 gives radius 1.5, and a box with only y =
// 4 takes 2 for x and z, giving half extents 1, 2, 1.
TEST(HarvestableAssetPhysics, TheShapeOfADefinition) {
  struct Case {
    const char* szName;
    const char* szJson;
    bool bMeshLoads;
    int iShapeType;
    btVector3 size; // sphere: radius in x; box: half extents
    // The rows expect 1 for "skew", 2 for "rotate", and 0 both for a missing slope and for a word
    // that is neither of the two.
    uint8_t uFlags;
  };
  const Case arrCases[] = {
      {"empty sphere: diameter 2", R"({"col_sphere": {}})", false, SPHERE_SHAPE_PROXYTYPE, {1, 0, 0}, 0},
      {"sphere",
       R"({"col_sphere": {"diameter": 3}, "slope": "rotate"})",
       false,
       SPHERE_SHAPE_PROXYTYPE,
       {1.5f, 0, 0},
       2},
      {"box: missing components 2",
       R"({"col_box": {"y": 4}, "slope": "skew"})",
       false,
       BOX_SHAPE_PROXYTYPE,
       {1, 2, 1},
       1},
      {"box as an array", R"({"col_box": [1, 2, 3]})", false, BOX_SHAPE_PROXYTYPE, {0.5f, 1, 1.5f}, 0},
      {"the mesh wins",
       R"({"col": "rock.obj", "col_box": {}})",
       true,
       CONVEX_HULL_SHAPE_PROXYTYPE,
       {0, 0, 0},
       0},
      {"a mesh without hulls: the box",
       R"({"col": "rock.obj", "col_box": {}})",
       false,
       BOX_SHAPE_PROXYTYPE,
       {1, 1, 1},
       0},
      {"nothing", R"({"slope": "other"})", false, kNoShape, {0, 0, 0}, 0},
  };
  for (const Case& c : arrCases) {
    HarvestableAssetPhysics physics;
    // Must be set before loadAsset, which calls it for the "col" path. The return type is spelled
    // out because the two returns, nullptr and a pointer to a hull, have different types. The path
    // is checked with EXPECT since gtest's ASSERT macros need a function that returns void.
    physics.m_fnLoadCollisionShape = [&](const std::string& sPath) -> std::unique_ptr<btCollisionShape> {
      EXPECT_EQ(sPath, "rock.obj");
      if (!c.bMeshLoads) return nullptr;
      return columnHull();
    };
    Json::Value definition = parse(c.szJson);
    definition["uuid"] = kType.toString();
    physics.loadAsset(definition);
    const terrain::AssetPhysics::Asset* pAsset = physics.findAsset(kType);
    // Even the definition without any shape must be registered, so this holds for every row; it is
    // fatal because the pointer is dereferenced right after.
    ASSERT_NE(pAsset, nullptr) << c.szName;
    EXPECT_EQ(pAsset->m_uFlags, c.uFlags) << c.szName;
    EXPECT_EQ(pAsset->m_pMaterial, nullptr) << c.szName;
    if (c.iShapeType == kNoShape) {
      EXPECT_EQ(pAsset->m_pShape, nullptr) << c.szName;
      // An asset without a shape stays findable, but placing it yields no instance. The continue
      // then keeps the shape checks below from dereferencing the null shape.
      EXPECT_EQ(physics.createHarvestablePhysics(kType, btVector3(0, 0, 0), btQuaternion::getIdentity(),
                                                 btVector3(1, 1, 1)),
                nullptr);
      continue;
    }
    ASSERT_NE(pAsset->m_pShape, nullptr) << c.szName;
    EXPECT_EQ(pAsset->m_pShape->getShapeType(), c.iShapeType) << c.szName;
    if (c.iShapeType == SPHERE_SHAPE_PROXYTYPE) {
      EXPECT_FLOAT_EQ(float(static_cast<const btSphereShape&>(*pAsset->m_pShape).getRadius()),
                      float(c.size.x()))
          << c.szName;
    }
    if (c.iShapeType == BOX_SHAPE_PROXYTYPE) {
      // Bullet stores a box's dimensions less its collision margin, so the getter that adds the
      // margin back is the one that matches the size in the definition.
      const btVector3 half = static_cast<const btBoxShape&>(*pAsset->m_pShape).getHalfExtentsWithMargin();
      for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(float(half[i]), float(c.size[i])) << c.szName;
    }
  }
}

// Here the rotation is carried by the collision objects and only the scale goes into the shape.
// The box 2, 2, 4 has half extents 1, 1, 2; scaled by 0.5, 1, 2 they become 0.5, 1, 4.
TEST(HarvestableAssetPhysics, APlacedHarvestableIsScaledAndTurnedByItsObjects) {
  HarvestableAssetPhysics physics;
  Json::Value definition = parse(R"({"col_box": {"x": 2, "y": 2, "z": 4}})");
  definition["uuid"] = kType.toString();
  physics.loadAsset(definition);
  const btQuaternion turn(btVector3(0, 0, 1), float(M_PI / 2));
  std::unique_ptr<AssetPhysicsInstance> pInstance =
      physics.createHarvestablePhysics(kType, btVector3(5, 6, 7), turn, btVector3(0.5f, 1, 2));
  ASSERT_NE(pInstance, nullptr);
  const btVector3 half = static_cast<const btBoxShape*>(pInstance->m_pShape)->getHalfExtentsWithMargin();
  EXPECT_FLOAT_EQ(float(half.x()), 0.5f);
  EXPECT_FLOAT_EQ(float(half.z()), 4.0f);
  EXPECT_EQ(pInstance->m_pDynamicsObject->getWorldTransform().getOrigin(), btVector3(5, 6, 7));
  // Compares rotations by the angle between them, not by components, since a quaternion and its
  // negation stand for the same turn.
  EXPECT_NEAR(
      float(pInstance->m_pTickRaycastObject->getWorldTransform().getRotation().angleShortestPath(turn)), 0.0f,
      1e-5f);
  EXPECT_TRUE(pInstance->m_pDynamicsObject->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT);
  EXPECT_TRUE(pInstance->m_pTickRaycastObject->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT);
  // The two bodies differ in friction: 1 on the dynamics object, 0.5 on the tick raycast object.
  EXPECT_FLOAT_EQ(float(pInstance->m_pDynamicsObject->getFriction()), 1.0f);
  EXPECT_FLOAT_EQ(float(static_cast<btRigidBody*>(pInstance->m_pTickRaycastObject)->getFriction()), 0.5f);
  // The interpolated raycast object uses the instance's own shape, not a second copy, so that
  // shape has to outlive it.
  EXPECT_EQ(pInstance->m_pInterpolatedRaycastObject->getCollisionShape(), pInstance->m_pShape);
}

// The highest point of a placed hull above its local point (x, y).
float topAt(const btConvexHullShape& hull, float x) {
  // If no point lies at x, the result stays minus infinity and the caller's comparison fails
  // instead of passing by accident. The y of a point is ignored, so both sides of the column
  // count.
  float fTop = -INFINITY;
  // Reads the unscaled points, which leave out any local scaling of the shape; slope and scale
  // therefore have to be worked into the points themselves.
  for (int i = 0; i < hull.getNumPoints(); ++i)
    if (std::abs(float(hull.getUnscaledPoints()[i].x()) - x) < 1e-4f)
      fTop = std::max(fTop, float(hull.getUnscaledPoints()[i].z()));
  return fTop;
}

// For a normal (s, 0, s) the ground falls by nx / nz = 1 for each unit of x, so a skewed column
// keeps its top of 1 at x = 0 and has it at 1 - 1 = 0 at x = 1.
TEST(TerrainAssetPhysics, TheSlopeOfTheGroundSkewsOrTurnsTheCopy) {
  struct Case {
    const char* szName;
    uint8_t uFlags;
    btVector3 normal;
    float fTopAtOne; // z of the top at x = 1
    float fTopAtZero;
  };
  const float s = std::sqrt(0.5f);
  // Half a degree would lower the top at x = 1 by about 0.0087, far more than the tolerance of
  // 1e-5, so the row expecting exactly 1 proves that such a small tilt is ignored.
  const float fHalfDegree = 0.5f * float(M_PI) / 180.0f;
  const Case arrCases[] = {
      {"skewed on 45 degrees: x = 1 drops by 1", terrain::AssetPhysics::kSkew, {s, 0, s}, 0.0f, 1.0f},
      {"skew flag on level ground", terrain::AssetPhysics::kSkew, {0, 0, 1}, 1.0f, 1.0f},
      {"skew flag on less than a degree",
       terrain::AssetPhysics::kSkew,
       {std::sin(fHalfDegree), 0, std::cos(fHalfDegree)},
       1.0f,
       1.0f},
      {"no flag on 45 degrees: upright", 0, {s, 0, s}, 1.0f, 1.0f},
  };
  for (const Case& c : arrCases) {
    terrain::AssetPhysics physics;
    auto pAsset = std::make_unique<terrain::AssetPhysics::Asset>();
    pAsset->m_uFlags = c.uFlags;
    pAsset->m_pShape = columnHull();
    // Registers the prototype directly, without JSON; ownership moves to physics, so pAsset must
    // not be used afterwards.
    physics.insertAsset(kType, std::move(pAsset));
    std::unique_ptr<AssetPhysicsInstance> pInstance = physics.createBodies(
        kType, btVector3(1, 2, 3), btQuaternion::getIdentity(), btVector3(1, 1, 1), c.normal);
    ASSERT_NE(pInstance, nullptr) << c.szName;
    // Fatal, because the cast to a hull on the next line is valid only for this shape type.
    ASSERT_EQ(pInstance->m_pShape->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE) << c.szName;
    const auto& hull = static_cast<const btConvexHullShape&>(*pInstance->m_pShape);
    EXPECT_NEAR(topAt(hull, 1.0f), c.fTopAtOne, 1e-5f) << c.szName;
    EXPECT_NEAR(topAt(hull, 0.0f), c.fTopAtZero, 1e-5f) << c.szName;
    // The rotation lives in the shape; the objects stand at the position, unturned and undrawn.
    const std::array<const btCollisionObject*, 3> arrObjects = {pInstance->m_pDynamicsObject,
                                                                pInstance->m_pTickRaycastObject,
                                                                pInstance->m_pInterpolatedRaycastObject};
    for (const btCollisionObject* pObject : arrObjects) {
      EXPECT_EQ(pObject->getWorldTransform().getOrigin(), btVector3(1, 2, 3)) << c.szName;
      EXPECT_EQ(pObject->getWorldTransform().getBasis(), btMatrix3x3::getIdentity()) << c.szName;
      EXPECT_TRUE(pObject->getCollisionFlags() & btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT) << c.szName;
    }
  }
  // "rotate" turns the copy so that its up axis stands along the normal.
  terrain::AssetPhysics physics;
  auto pAsset = std::make_unique<terrain::AssetPhysics::Asset>();
  pAsset->m_uFlags = terrain::AssetPhysics::kRotate;
  // The bounds are never recalculated here, as the check reads only the points. The second one,
  // (0, 0, 1), is the tip of the up axis.
  auto pHull = std::make_unique<btConvexHullShape>();
  pHull->addPoint(btVector3(0, 0, 0), false);
  pHull->addPoint(btVector3(0, 0, 1), false);
  pHull->addPoint(btVector3(0.1f, 0, 0), false);
  pAsset->m_pShape = std::move(pHull);
  physics.insertAsset(kType, std::move(pAsset));
  std::unique_ptr<AssetPhysicsInstance> pTurned = physics.createBodies(
      kType, btVector3(0, 0, 0), btQuaternion::getIdentity(), btVector3(2, 2, 2), btVector3(s, 0, s));
  ASSERT_NE(pTurned, nullptr);
  // Index 1 relies on the copy keeping the order of the points. Scaled by 2 the tip is (0, 0, 2),
  // and turned onto the normal it lands at (2s, 0, 2s), about 1.414 in x and z.
  const btVector3 top = static_cast<const btConvexHullShape*>(pTurned->m_pShape)->getUnscaledPoints()[1];
  EXPECT_NEAR(float(top.x()), 2.0f * s, 1e-5f);
  EXPECT_NEAR(float(top.z()), 2.0f * s, 1e-5f);
}

TEST(TerrainAssetPhysics, CopiesByKindAndMaterials) {
  // A compound copies child by child; a kind it cannot copy leaves the type without physics.
  btCompoundShape compound;
  // The children live on the stack beside the compound: a btCompoundShape only points to its
  // children and doesn't delete them.
  btBoxShape box(btVector3(1, 1, 1));
  btSphereShape sphere(2.0f);
  compound.addChildShape(btTransform::getIdentity(), &box);
  compound.addChildShape(btTransform::getIdentity(), &sphere);
  // With no rotation and a level normal, only the scale 3, 2, 1 acts. The box's half extent in x
  // goes from 1 to 3; a sphere has just one radius, which goes from 2 to 6, so it follows the
  // factor 3.
  std::unique_ptr<btCollisionShape> pCopy =
      copyShapeForPlacement(compound, btMatrix3x3::getIdentity(), btVector3(3, 2, 1), btVector3(0, 0, 1));
  ASSERT_NE(pCopy, nullptr);
  const auto& copied = static_cast<const btCompoundShape&>(*pCopy);
  ASSERT_EQ(copied.getNumChildShapes(), 2);
  EXPECT_FLOAT_EQ(
      float(static_cast<const btBoxShape*>(copied.getChildShape(0))->getHalfExtentsWithMargin().x()), 3.0f);
  EXPECT_FLOAT_EQ(float(static_cast<const btSphereShape*>(copied.getChildShape(1))->getRadius()), 6.0f);
  btStaticPlaneShape plane(btVector3(0, 0, 1), 0.0f);
  // A compound with a child it cannot copy is no copy at all rather than one with a hole.
  btCompoundShape withPlane;
  withPlane.addChildShape(btTransform::getIdentity(), &box);
  withPlane.addChildShape(btTransform::getIdentity(), &plane);
  EXPECT_EQ(
      copyShapeForPlacement(withPlane, btMatrix3x3::getIdentity(), btVector3(1, 1, 1), btVector3(0, 0, 1)),
      nullptr);
  EXPECT_EQ(copyShapeForPlacement(plane, btMatrix3x3::getIdentity(), btVector3(1, 1, 1), btVector3(0, 0, 1)),
            nullptr);

  terrain::AssetPhysics physics;
  // These two hooks replace the material lookup: "Rock" is 4, any other name gives 0, and the
  // default is 1.
  physics.m_fnMaterialId = [](const std::string& sName) { return sName == "Rock" ? 4 : 0; };
  physics.m_fnDefaultMaterialId = [] { return 1; };
  terrain::AssetPhysics::Asset asset;
  // The same asset is read three times on purpose, to show that each read replaces what the one
  // before it left.
  physics.readMaterial(asset, parse(R"({"material": "Rock", "mass": 250})"));
  ASSERT_NE(asset.m_pMaterial, nullptr);
  EXPECT_EQ(asset.m_pMaterial->m_iMaterialId, 4);
  EXPECT_FLOAT_EQ(asset.m_pMaterial->m_fMass, 250.0f);
  // The lookup gives 0 for "Cloud", so the default id 1 is used. The missing mass becomes 0; the
  // 250 from the previous read must not linger.
  physics.readMaterial(asset, parse(R"({"material": "Cloud"})"));
  EXPECT_EQ(asset.m_pMaterial->m_iMaterialId, 1);
  EXPECT_FLOAT_EQ(asset.m_pMaterial->m_fMass, 0.0f);
  // A null value has no material at all, which clears the earlier one instead of keeping it or
  // falling back to the default.
  physics.readMaterial(asset, Json::Value());
  EXPECT_EQ(asset.m_pMaterial, nullptr);
}

TEST(HarvestableAssetPhysics, ASetFileRefusesEachBadEntryNamingFileAndKey) {
  LogCapture console;
  TempDir dir;
  const std::string sPath = (dir / "hvs_bad.json").string();
  // Entries 0 and 5 are good; the four between them each fail in their own way: unreadable uuid
  // text, a diameter that is a string, a uuid that is a number, and an entry that isn't an object.
  // The good one at the end shows that loading carries on past the bad ones.
  writeAll(sPath, R"({"harvestableList": [
      {"uuid": "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d01", "col_sphere": {}},
      {"uuid": "not a uuid", "col_box": {}},
      {"uuid": "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d03", "col_sphere": {"diameter": "big"}},
      {"uuid": 17},
      12,
      {"uuid": "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d05", "col_box": [1, 1, 1]}
  ]})");
  HarvestableAssetPhysics physics;
  // Refused entries don't fail the load: the result is true with 2 of 6 entries kept.
  EXPECT_TRUE(physics.loadSetFile(sPath));
  EXPECT_EQ(physics.getAssetCount(), 2u);
  EXPECT_NE(physics.findAsset(Uuid::fromString("3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d01")), nullptr);
  EXPECT_NE(physics.findAsset(Uuid::fromString("3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d05")), nullptr);
  // The index in a message is the entry's zero-based place in the file's list, not a count of
  // loaded assets, and a nested key is written with a dot.
  EXPECT_TRUE(console.contains(sPath + ": harvestableList[1] key \"uuid\""));
  EXPECT_TRUE(console.contains(sPath + ": harvestableList[2] key \"col_sphere.diameter\""));
  EXPECT_TRUE(console.contains(sPath + ": harvestableList[3] key \"uuid\""));
  EXPECT_TRUE(console.contains(sPath + ": harvestableList[4] is not an object"));

  // Without the list itself there is nothing to go through, so the whole file is refused and the
  // call returns false, as it does for a file that doesn't exist. A new object is used so that the
  // final count of 0 isn't mixed with the assets loaded above.
  writeAll(sPath, R"({"harvestables": []})");
  HarvestableAssetPhysics other;
  EXPECT_FALSE(other.loadSetFile(sPath));
  EXPECT_TRUE(console.contains("key \"harvestableList\" is not a list"));
  EXPECT_FALSE(other.loadSetFile((dir / "missing.json").string()));
  EXPECT_EQ(other.getAssetCount(), 0u);
}

TEST(HarvestableAssetPhysics, TheDefaultSetLoadsWhole) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  // Fatal, since building a std::string from a null pointer is undefined; the test needs this
  // variable set to the data folder.
  ASSERT_NE(szData, nullptr);
  LogCapture console;
  HarvestableAssetPhysics physics;
  ASSERT_TRUE(physics.loadSetFile(std::string(szData) +
                                  "/Data/Harvestables/Database/HarvestableSets/hvs_basic.json"));
  // Refused entries are reported in the log and don't change the return value, so the load is
  // proved whole by the absence of errors together with the count.
  EXPECT_EQ(console.errorCount(), 0u);
  EXPECT_EQ(physics.getAssetCount(), 6u);
  const terrain::AssetPhysics::Asset* pPost =
      physics.findAsset(Uuid::fromString("3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d03"));
  ASSERT_NE(pPost, nullptr);
  EXPECT_EQ(pPost->m_uFlags, terrain::AssetPhysics::kSkew);
  // An entry without a collision shape still counts among the six: it can be found, but its shape
  // is null.
  EXPECT_EQ(physics.findAsset(Uuid::fromString("3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d04"))->m_pShape, nullptr);
}

} // namespace

} // namespace asset_physics_test
