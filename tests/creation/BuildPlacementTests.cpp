// Placing one shape by aiming at a body: cover the aimed cell, overlap nothing, stick to a
// neighbour across the build axis or hang on a joint's free end; the nearest valid cell; shapes
// under a restriction; the lift tool's check.
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "body/RigidBody.h"
#include "body/Shape.h"
#include "creation/BuildUtil.h"
#include "creation/ChildShape.h"
#include "creation/CreationHooks.h"
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/AssertCapture.h"
#include "support/CaseNames.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>

namespace build_placement_tests {

namespace {

const Uuid kBlock = Uuid::fromString("e0000000-0000-4000-8000-000000000001");
const Uuid kSlant = Uuid::fromString("e0000000-0000-4000-8000-000000000002");
const Uuid kPart = Uuid::fromString("e0000000-0000-4000-8000-000000000003");

// Gives each test one body holding a single base block, plus helpers that add shapes and joints to
// it and a query that is valid until a test changes it. Tests alter one or two fields of that
// query, so a changed result can be traced to those fields.
class BuildPlacementTest : public ::testing::Test {
public:
  void SetUp() override {
    // The elements of the list must all have one type, which is why the flags are cast to uint32_t
    // and the last value is written 0u.
    for (const auto& [uuid, uFlags] : {std::pair{kBlock, uint32_t(ShapeFlag::Block)},
                                       std::pair{kSlant, uint32_t(ShapeFlag::Slant)}, std::pair{kPart, 0u}}) {
      ShapeDefinition definition;
      definition.m_uuid = uuid;
      // The flag is added to whatever the definition starts with, so its defaults stay in force.
      definition.m_uFlags |= uFlags;
      m_shapes.registerDefinition(definition);
    }
    m_pBody = std::make_shared<DynamicBody>(10);
    NetObj::setSelf(m_pBody);
    // Without a physics proxy this body is known by its grid cells alone.
    m_pCreations->addBody(m_pBody, nullptr);
    // The base fills the one cell from (0, 0, 0) to (1, 1, 1); the coordinates in the tests are
    // chosen around it.
    m_pBase = addShape(100, Vec3i(0, 0, 0));
  }

  // Puts a shape straight into m_pBody without asking whether its cells are free, so a test can
  // also build overlapping scenes. The caller picks an id that is not yet in use. Shapes for
  // another body need the same two manager calls written out with that body.
  std::shared_ptr<ChildShape> addShape(uint32_t uId, const Vec3i& position,
                                       const Vec3i& size = Vec3i(1, 1, 1), const Uuid& uuid = kBlock) {
    auto p = std::make_shared<ChildShape>(uId, uuid, position, Vec3i(0, 0, 1), Vec3i(1, 0, 0), size, 0u);
    m_pCreations->addChildShape(p);
    m_pCreations->mergeIntoBody(p, m_pBody);
    return p;
  }
  // A joint hosted by the base block at its cell above the block, pointing up.
  template <class T> std::shared_ptr<T> addJoint(uint32_t uId) {
    auto p = std::make_shared<T>(uId, kPart, 0u);
    NetObj::setSelf(p);
    // The link is kept on both sides: the joint stores its body and the id of its shape, and the
    // base stores the joint's id and cell. Both sides must name the same cell, and the joint is
    // handed to the manager once it is filled in.
    p->setBodyA(m_pBody);
    p->setChildShapeA(m_pBase->getId());
    p->m_posA = Vec3i(0, 0, 1);
    p->m_zAxisA = Vec3i(0, 0, 1);
    m_pBase->addJoint(p->getId(), p->m_posA);
    m_pCreations->addJoint(p);
    return p;
  }
  // A block aimed at the top face of the base.
  BuildUtil::PlacementQuery onTop(const Vec3i& size = Vec3i(1, 1, 1)) {
    BuildUtil::PlacementQuery q;
    q.body = m_pBody;
    q.attachShape = m_pBase;
    // targetCell is the cell that must end up covered, while position is where the shape's own
    // corner goes. They agree here, but a case that moves only one of them tests the cover rule.
    q.targetCell = Vec3i(0, 0, 1);
    q.position = Vec3i(0, 0, 1);
    q.shape = std::make_shared<BoxShape>(kBlock, 0u, size, 500.0f, true, 0.0f, 1.0f);
    // Axes count from 0, so 2 is Z: the neighbour that holds the shape has to be below or above
    // it.
    q.buildAxis = 2;
    return q;
  }

  // Members are built in this order and destroyed in reverse, so the net object and id managers
  // exist before the creation manager and the bodies, and outlive them.
  std::unique_ptr<NetObjManager> m_pNetObjs = std::make_unique<NetObjManager>();
  std::unique_ptr<UniqueIdProvider> m_pIds = std::make_unique<UniqueIdProvider>();
  ShapeManager m_shapes;
  std::unique_ptr<CreationManager> m_pCreations = std::make_unique<CreationManager>();
  std::shared_ptr<RigidBody> m_pBody;
  std::shared_ptr<ChildShape> m_pBase;
};

// fnQuery gets the fixture as an argument because the parameters are created before any fixture
// exists. It may add shapes or joints to the scene before it returns the query.
struct PlacementCase {
  const char* szName;
  std::function<BuildUtil::PlacementQuery(BuildPlacementTest&)> fnQuery;
  bool bValid;
};

class ValidatePlacement : public BuildPlacementTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(ValidatePlacement, FollowsTheGridRules) {
  // The arguments are evaluated first, so the scene is complete by the time the query is checked.
  EXPECT_EQ(BuildUtil::validatePlacement(GetParam().fnQuery(*this)), GetParam().bValid);
}

// At namespace scope the lambdas below can read it without a capture.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Build, ValidatePlacement,
    ::testing::Values(PlacementCase{"OnTopOfABlock", [](BuildPlacementTest& t) { return t.onTop(); }, true},
                      PlacementCase{"SidewaysMissesTheAimedCell",
                                    [](BuildPlacementTest& t) {
                                      auto q = t.onTop();
                                      // The one-cell block now fills (1, 0, 1) only and leaves the
                                      // aimed cell (0, 0, 1) empty.
                                      q.position = Vec3i(1, 0, 1);
                                      return q;
                                    },
                                    false},
                      PlacementCase{"OverlapWinsOverAFaceContact",
                                    [](BuildPlacementTest& t) {
                                      // The slab rests on the base with its first cell, but its
                                      // second one is (1, 0, 1), which this shape already fills.
                                      t.addShape(101, Vec3i(1, 0, 1));
                                      return t.onTop(Vec3i(2, 1, 1));
                                    },
                                    false},
                      PlacementCase{"NeighbourOnlyAcrossAnotherAxis",
                                    [](BuildPlacementTest& t) {
                                      auto q = t.onTop();
                                      // The base touches this cell across X, yet the build axis is
                                      // still Z, and the cells above and below (1, 0, 0) are
                                      // empty.
                                      q.targetCell = q.position = Vec3i(1, 0, 0);
                                      return q;
                                    },
                                    false},
                      // A slant block has no top face: nothing sticks on it.
                      PlacementCase{"OnTopOfASlant",
                                    [](BuildPlacementTest& t) {
                                      auto q = t.onTop();
                                      // The slant stands clear of the base block, so it alone
                                      // could hold the new shape.
                                      q.attachShape = t.m_pBase =
                                          t.addShape(102, Vec3i(5, 5, 5), Vec3i(1, 1, 1), kSlant);
                                      q.targetCell = q.position = Vec3i(5, 5, 6);
                                      return q;
                                    },
                                    false},
                      // Its +X face holds.
                      PlacementCase{"BesideASlant",
                                    [](BuildPlacementTest& t) {
                                      auto q = t.onTop();
                                      q.attachShape = t.m_pBase =
                                          t.addShape(102, Vec3i(5, 5, 5), Vec3i(1, 1, 1), kSlant);
                                      q.targetCell = q.position = Vec3i(6, 5, 5);
                                      // With the axis switched to X, the slant at (5, 5, 5) counts
                                      // as the neighbour of cell (6, 5, 5).
                                      q.buildAxis = 0;
                                      return q;
                                    },
                                    true},
                      PlacementCase{"TurnedLongBlockCoversTheCell",
                                    [](BuildPlacementTest& t) {
                                      auto q = t.onTop(Vec3i(3, 1, 1));
                                      // x axis -X (so y is -Y): the block reaches from x 1 down to
                                      // -2 and from y 1 down to 0.
                                      q.position = Vec3i(1, 1, 1);
                                      // The cells filled are x -2, -1 and 0 at y 0 and z 1, so the
                                      // aimed cell (0, 0, 1) is just inside. Position is the
                                      // corner the shape grows from along its own axes, and after
                                      // a turn that need not be its lowest corner.
                                      q.xAxis = Vec3i(-1, 0, 0);
                                      return q;
                                    },
                                    true},
                      PlacementCase{"NothingAimedAtNeedsNoNeighbour",
                                    [](BuildPlacementTest& t) {
                                      auto q = t.onTop();
                                      // Cell (9, 9, 9) has no neighbour at all; what makes it
                                      // valid is that no shape is aimed at and the cell is free.
                                      q.attachShape = nullptr;
                                      q.targetCell = q.position = Vec3i(9, 9, 9);
                                      return q;
                                    },
                                    true},
                      PlacementCase{"AxesThatAreNoOrientation",
                                    [](BuildPlacementTest& t) {
                                      auto q = t.onTop();
                                      // The x axis now lies along the z axis, so the two cannot
                                      // span a frame.
                                      q.xAxis = Vec3i(0, 0, 1);
                                      return q;
                                    },
                                    false},
                      PlacementCase{"BuildAxisOutOfRange",
                                    [](BuildPlacementTest& t) {
                                      auto q = t.onTop();
                                      // The valid axis indices are 0 to 2.
                                      q.buildAxis = 3;
                                      return q;
                                    },
                                    false},
                      // The extra cells two above the new block (a door's swing, say) are taken.
                      PlacementCase{"ExtraBoxTaken",
                                    [](BuildPlacementTest& t) {
                                      t.addShape(103, Vec3i(0, 0, 3));
                                      auto q = t.onTop();
                                      // The box is taken relative to the query's position: at (0,
                                      // 0, 1) its z range of 1 to 3 becomes 2 to 4 on the grid,
                                      // which cuts into the shape filling z 3 to 4. Read as grid
                                      // coordinates it would only touch that shape.
                                      q.extraBox =
                                          Aabb::fromMinMax(Vec3(0.0f, 0.0f, 1.0f), Vec3(1.0f, 1.0f, 3.0f));
                                      return q;
                                    },
                                    false},
                      // Only touching the extra box is no hit.
                      PlacementCase{"ExtraBoxTouchedOnly",
                                    [](BuildPlacementTest& t) {
                                      t.addShape(103, Vec3i(0, 0, 3));
                                      auto q = t.onTop();
                                      // Moved along with the block, this box spans z 2 to 3 and
                                      // ends exactly where the shape at z 3 begins. Shared faces
                                      // do not count as overlap.
                                      q.extraBox =
                                          Aabb::fromMinMax(Vec3(0.0f, 0.0f, 1.0f), Vec3(1.0f, 1.0f, 2.0f));
                                      return q;
                                    },
                                    true},
                      PlacementCase{"ExtraBoxNotFinite",
                                    [](BuildPlacementTest& t) {
                                      auto q = t.onTop();
                                      // Comparisons with NaN come out false, so an overlap test on
                                      // such a box proves nothing; the query is refused instead.
                                      q.extraBox = Aabb::fromMinMax(Vec3(0.0f), Vec3(kNaN, 1.0f, 1.0f));
                                      return q;
                                    },
                                    false},
                      PlacementCase{"BlockOnABearing",
                                    [](BuildPlacementTest& t) {
                                      // The bearing sits in the very cell the block will fill, and
                                      // that does not count as an overlap.
                                      t.addJoint<RotationalJoint>(200);
                                      return t.onTop();
                                    },
                                    true},
                      PlacementCase{"JointPartOnAJoint",
                                    [](BuildPlacementTest& t) {
                                      t.addJoint<RotationalJoint>(200);
                                      auto q = t.onTop();
                                      // The scene is the same as for the block on a bearing; this
                                      // flag alone turns the answer to false.
                                      q.definitionFlags = 0x80;
                                      return q;
                                    },
                                    false},
                      PlacementCase{"PistonCellTakesNoShape",
                                    [](BuildPlacementTest& t) {
                                      // The piston stands where the bearing stood in the case
                                      // above, but unlike the bearing it keeps its cell to itself.
                                      t.addJoint<PistonJoint>(201);
                                      return t.onTop();
                                    },
                                    false},
                      // At the piston's free end (one cell out) the block hangs on the piston alone.
                      PlacementCase{"PistonFreeEnd",
                                    [](BuildPlacementTest& t) {
                                      auto q = t.onTop();
                                      q.attachJoint = t.addJoint<PistonJoint>(201);
                                      // The joint's cell is (0, 0, 1) and its axis points up, so
                                      // the free end is (0, 0, 2). No shape lies directly under
                                      // that cell, so the base cannot be what holds the block.
                                      q.targetCell = q.position = Vec3i(0, 0, 2);
                                      return q;
                                    },
                                    true},
                      PlacementCase{"PistonAimedBesideItsFreeEnd",
                                    [](BuildPlacementTest& t) {
                                      auto q = t.onTop();
                                      q.attachJoint = t.addJoint<PistonJoint>(201);
                                      // This is one cell past the free end, and naming the joint
                                      // in the query does not make up for the gap.
                                      q.targetCell = q.position = Vec3i(0, 0, 3);
                                      return q;
                                    },
                                    false}),
    NameField<&PlacementCase::szName>());

TEST_F(BuildPlacementTest, NearestValidCellPrefersTheFirstOffsetOfATie) {
  // A 2 x 2 slab aimed on the base would overlap the block at (1, 1, 1); one cell toward -x or -y
  // it fits, both one cell away: -x is tried first.
  addShape(101, Vec3i(1, 1, 1));
  BuildUtil::PlacementQuery q = onTop(Vec3i(2, 2, 1));
  // Makes sure the search has something to do; a valid start would be returned unchanged.
  ASSERT_FALSE(BuildUtil::validatePlacement(q));
  Vec3i out;
  ASSERT_TRUE(BuildUtil::findNearestValidPlacement(q, out));
  // At (-1, 0, 1) the slab fills x -1 and 0 and y 0 and 1. It still covers the aimed cell above
  // the base and misses the block at (1, 1, 1). Moving to (0, -1, 1) would do as well, so this
  // result fixes the search order.
  EXPECT_EQ(out, Vec3i(-1, 0, 1));

  // A valid query keeps its own cell.
  q = onTop();
  ASSERT_TRUE(BuildUtil::findNearestValidPlacement(q, out));
  EXPECT_EQ(out, Vec3i(0, 0, 1));

  // No valid cell within reach: the aimed cell is taken and nothing within three cells both covers
  // it and is free.
  addShape(102, Vec3i(-4, -4, 1), Vec3i(9, 9, 1));
  q = onTop(Vec3i(2, 2, 1));
  EXPECT_FALSE(BuildUtil::findNearestValidPlacement(q, out));
}

TEST_F(BuildPlacementTest, RestrictedShapesAreFoundInsideTheBoxOnly) {
  // The base's part forbids erasing, the one beside it painting.
  const Uuid kPaintLocked = Uuid::fromString("e0000000-0000-4000-8000-000000000004");
  ShapeDefinition definition;
  definition.m_uuid = kPaintLocked;
  definition.m_uFlags = ShapeFlag::Block;
  // The bit is set in both fields, and each of the two shapes gets a different one, so the mask in
  // a case tells which shape was found.
  definition.m_uRestrictionMask = definition.m_uRestrictions = 0x04;
  m_shapes.registerDefinition(definition);
  // SetUp has already registered this definition, so the entry in the map is changed directly.
  m_shapes.m_shapeMap[kBlock].m_uRestrictionMask = m_shapes.m_shapeMap[kBlock].m_uRestrictions = 0x01;
  CreationRuleHooks rules;
  rules.fnRestrictionsEnabled = [] { return true; };
  // The hooks are global state and are put back at the end of the test. Keep the checks in between
  // non-fatal: a failing ASSERT would return before the reset and leave the hooks on for later
  // tests.
  setCreationRuleHooks(rules);
  addShape(101, Vec3i(1, 0, 0), Vec3i(1, 1, 1), kPaintLocked);
  struct Case {
    Vec3i min, max;
    uint8_t uMask;
    bool bFound;
  };
  // The upper bound is exclusive. A box up to x 1 holds the base but not its neighbour, so mask
  // 0x04 finds nothing until the box reaches x 2. The box ending at x 0 merely touches the base,
  // and the last one lies above both shapes, so even a full mask finds nothing.
  for (const Case& c : {Case{{0, 0, 0}, {1, 1, 1}, 0x01, true}, Case{{0, 0, 0}, {1, 1, 1}, 0x04, false},
                        Case{{0, 0, 0}, {2, 1, 1}, 0x04, true}, Case{{-1, 0, 0}, {0, 1, 1}, 0x01, false},
                        Case{{0, 0, 1}, {2, 1, 2}, 0xFF, false}})
    EXPECT_EQ(BuildUtil::hasRestrictedShapeInBox(m_pBody, c.min, c.max, c.uMask), c.bFound)
        << c.min.x << " " << c.max.x << " mask " << int(c.uMask);
  setCreationRuleHooks({});
}

TEST_F(BuildPlacementTest, LiftPlacementOfACreationSpansAllItsBodies) {
  AssertCapture asserts;
  // A second body: a bar at z 5 over the middle and a post at the far end.
  auto pOther = std::make_shared<StaticBody>(11);
  NetObj::setSelf(pOther);
  m_pCreations->addBody(pOther, nullptr);
  // The bar fills x 0 to 8 at z 5 and the post fills one cell at x 7. Under the middle of the bar
  // nothing is in the way, so the anchor has to come from the bar and not from the lowest shape.
  for (const auto& [uId, position, size] :
       {std::tuple{200u, Vec3i(0, 0, 5), Vec3i(8, 1, 1)}, std::tuple{201u, Vec3i(7, 0, 0), Vec3i(1, 1, 1)}}) {
    auto p = std::make_shared<ChildShape>(uId, kBlock, position, Vec3i(0, 0, 1), Vec3i(1, 0, 0), size, 0u);
    m_pCreations->addChildShape(p);
    m_pCreations->mergeIntoBody(p, pOther);
  }
  // A body without shapes has no bounds to add; it is skipped, and the skip raises an assert.
  auto pEmpty = std::make_shared<StaticBody>(12);
  NetObj::setSelf(pEmpty);
  m_pCreations->addBody(pEmpty, nullptr);
  struct Case {
    const char* szName;
    std::vector<std::shared_ptr<RigidBody>> vecBodies;
    Vec3i min, max, anchor;
    size_t uAsserts;
  };
  // Maxima are exclusive: the bar at z 5 is one cell high and gives 6. The middle of 0 to 8 is x 4
  // and that of 0 to 1 is y 0, which leads to the anchor (4, 0, 5). With nothing to place, both
  // bounds and the anchor are zero.
  const Case arrCases[] = {
      // The base block at the origin widens the bounds; the anchor is the bar's cell over the middle.
      {"two bodies", {m_pBody, pOther}, {0, 0, 0}, {8, 1, 6}, {4, 0, 5}, 0},
      {"a body without shapes is left out", {pEmpty, m_pBody, pOther}, {0, 0, 0}, {8, 1, 6}, {4, 0, 5}, 1},
      {"the base alone", {m_pBody}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, 0},
      {"nothing to place", {pEmpty}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1},
  };
  for (const Case& c : arrCases) {
    // The capture lasts for the whole test, so it is emptied to count each case by itself.
    asserts.clear();
    Vec3i min, max;
    EXPECT_EQ(BuildUtil::computeCreationLiftPlacement(c.vecBodies, min, max), c.anchor) << c.szName;
    EXPECT_EQ(min, c.min) << c.szName;
    EXPECT_EQ(max, c.max) << c.szName;
    EXPECT_EQ(asserts.texts().size(), c.uAsserts) << c.szName;
  }
}

TEST_F(BuildPlacementTest, LiftPlacementProbesABodyWithAProxyByItsCollisionShape) {
  // One block whose cells span the bounds, while its proxy is a plate tilted 45 degrees about x whose
  // lowest edge lies far off the middle: the probe over the middle rises under the plate.
  auto pPlate = std::make_shared<StaticBody>(13);
  NetObj::setSelf(pPlate);
  // Bullet boxes take half extents, so the plate is 2 by 6 and 0.1 thick. Tilted by 45 degrees it
  // reaches about 2.16 up and down from its centre at height 2.5, which puts its lowest edge near
  // 0.34.
  btBoxShape plate(btVector3(1.0f, 3.0f, 0.05f));
  const btTransform placed(btQuaternion(btVector3(1, 0, 0), SIMD_PI / 4), btVector3(1.0f, 1.0f, 2.5f));
  auto pProxy = std::make_shared<BodyPhysicsProxy>(1, 13, &plate, 0.0f, placed, 0, placed.inverse());
  m_pCreations->addBody(pPlate, pProxy);
  auto pShape = std::make_shared<ChildShape>(300u, kBlock, Vec3i(0, -5, 1), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                             Vec3i(8, 18, 18), 0u);
  m_pCreations->addChildShape(pShape);
  m_pCreations->mergeIntoBody(pShape, pPlate);
  Vec3i min, max;
  // The bounds still come from the cells: (0, -5, 1) plus (8, 18, 18) gives (8, 13, 19), with the
  // middle at x 4 and y 4. The height is the part that depends on the plate: going by the cells
  // alone, the anchor would be the block's lowest layer, z 1, and not 7.
  EXPECT_EQ(BuildUtil::computeCreationLiftPlacement({pPlate}, min, max), Vec3i(4, 4, 7));
  EXPECT_EQ(min, Vec3i(0, -5, 1));
  EXPECT_EQ(max, Vec3i(8, 13, 19));
}

TEST_F(BuildPlacementTest, LiftCheckIgnoresTheCreationsOwnObjects) {
  // The world keeps pointers to the dispatcher, broadphase and configuration, so they are declared
  // before it and destroyed after it.
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &configuration);
  // The creation's own body stands where it would go on the lift, in the tick world.
  btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
  auto pOwn = std::make_shared<DynamicBody>(11);
  NetObj::setSelf(pOwn);
  auto pProxy = std::make_shared<BodyPhysicsProxy>(
      1, pOwn->getBodyId(), &box, 0.0f, btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 1)), 0);
  ASSERT_TRUE(pProxy->m_pTickRaycastCollisionObject);
  // The test puts the object into the world itself; the lift check looks for obstacles in the
  // world it is given.
  world.addCollisionObject(pProxy->m_pTickRaycastCollisionObject);
  ASSERT_TRUE(m_pCreations->addBody(pOwn, pProxy));

  // Starting at -1 shows that the 0 expected below was really written by the call.
  int32_t iLevel = -1;
  // This call and the next differ only in the list of bodies, so the change from true to false
  // comes from leaving out pOwn.
  EXPECT_TRUE(BuildUtil::checkLiftCollision({pOwn}, Vec3(0.9f, 0.0f, 0.0f), &world, Vec3i(0, 0, 0),
                                            Vec3i(2, 2, 2), LiftRotation(), Vec3i(1, 1, 0), iLevel));
  EXPECT_EQ(iLevel, 0);
  // Not named as the creation's, its body is in the way of the lift's column.
  EXPECT_FALSE(BuildUtil::checkLiftCollision({}, Vec3(0.9f, 0.0f, 0.0f), &world, Vec3i(0, 0, 0),
                                             Vec3i(2, 2, 2), LiftRotation(), Vec3i(1, 1, 0), iLevel));
  // A lift position that is not finite fails at level 0.
  EXPECT_FALSE(BuildUtil::checkLiftCollision({pOwn}, Vec3(kNaN, 0.0f, 0.0f), &world, Vec3i(0, 0, 0),
                                             Vec3i(2, 2, 2), LiftRotation(), Vec3i(1, 1, 0), iLevel));
  EXPECT_EQ(iLevel, 0);
  // The world holds a plain pointer and does not own the object, so the object is taken out while
  // both are still alive.
  world.removeCollisionObject(pProxy->m_pTickRaycastCollisionObject);
}

} // namespace

} // namespace build_placement_tests
