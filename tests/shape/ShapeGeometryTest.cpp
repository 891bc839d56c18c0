// Cell sizes, bounds, masses, pooled shapes, rotation axes and kind colours.
#include "support/ShapeTestFixture.h"

#include "body/ShapeCollisionManager.h"

namespace shape_geometry_test {

namespace {

// Checks what ShapeManager derives from a registered shape definition: mass, cell size, bounds,
// collision offset, rotation axes and colour, and how equal requests share one pooled collision
// shape. Each test writes the default rotation sets, registers small definitions through add, then
// queries the manager and compares the answers with values worked out by hand. Two tests also edit
// an entry of m_shapeMap in place, so their last query depends on that edit as well as on the
// registration.
class ShapeGeometryTest : public ShapeTestFixture {
protected:
  // Returns the manager's own entry, not the local def, so a caller can change the stored shape
  // through it. All shapes get sticky sides 0x21, the value the bounds checks expect back.
  ShapeDefinition& add(const char* szUuid, uint32_t uFlags, const Vec3i& size) {
    ShapeDefinition def;
    def.m_uuid = uuid(szUuid);
    def.m_uFlags = uFlags;
    def.m_size = size;
    def.m_uStickySides = 0x21;
    manager().registerDefinition(def);
    return manager().m_shapeMap.at(def.m_uuid);
  }
};

TEST_F(ShapeGeometryTest, MassByKind) {
  writeDefaultRotationSets();
  add(kUuidA, ShapeFlag::Block | ShapeFlag::BoxCollision, {1, 1, 1});
  add(kUuidB, ShapeFlag::Slant | ShapeFlag::SlantCollision, {1, 1, 1});
  add(kUuidC, ShapeFlag::Controller, {1, 1, 1});
  // For a cylinder the size reads as diameter 4, length 2 and axis 0.
  add(kUuidD, ShapeFlag::CylinderCollision, {4, 2, 0});
  const ShapeManager& m = manager();
  // A cell is 0.25 on a side, so at density 500 it weighs 500 * 0.015625 = 7.8125. Eight cells
  // give 62.5, and a slant weighs half of its box.
  EXPECT_FLOAT_EQ(m.getMass(uuid(kUuidA), {1, 1, 1}), 7.8125f);
  EXPECT_FLOAT_EQ(m.getMass(uuid(kUuidA), {2, 2, 2}), 62.5f);
  EXPECT_FLOAT_EQ(m.getMass(uuid(kUuidB), {1, 1, 1}), 3.90625f);
  EXPECT_FLOAT_EQ(m.getMass(uuid(kUuidC), {1, 1, 1}), 0.0f);
  // The passed {9, 9, 9} has no effect, as the definition fixes a cylinder's size. 0.012271847 is
  // pi/4 * 0.25^3, so diameter² 16 times length 2 gives about 196.35.
  EXPECT_NEAR(m.getMass(uuid(kUuidD), {9, 9, 9}), 500.0f * 16 * 2 * 0.012271847f, 1e-3f);
  EXPECT_FLOAT_EQ(m.getMass(Uuid::parse("12345678-0000-4000-8000-000000000000"), {1, 1, 1}), 0.0f);
  manager().m_shapeMap.at(uuid(kUuidA)).m_fDensity = 0.0f;
  // Zero density still gives a tiny positive mass; exactly 0 is left to the controller and the
  // unknown uuid above.
  EXPECT_FLOAT_EQ(m.getMass(uuid(kUuidA), {1, 1, 1}), 1e-5f);
}

TEST_F(ShapeGeometryTest, CellSizesAndBounds) {
  writeDefaultRotationSets();
  add(kUuidA, ShapeFlag::CylinderCollision, {2, 3, 3}); // axis -X
  add(kUuidB, ShapeFlag::CylinderCollision, {2, 3, 0});
  add(kUuidC, ShapeFlag::SlantCollision, {2, 1, 3});
  add(kUuidD, ShapeFlag::SphereCollision, {3, 1, 1});
  const ShapeManager& m = manager();
  EXPECT_EQ(m.getShapeCellSize(uuid(kUuidA)), Vec3i(0, 0, 0));
  // Axis 0 puts the length 3 on x and the diameter 2 on y and z. Axis 3 above yields no size at
  // all.
  EXPECT_EQ(m.getShapeCellSize(uuid(kUuidB)), Vec3i(3, 2, 2));
  EXPECT_EQ(m.getShapeCellSize(uuid(kUuidC)), Vec3i(2, 1, 3));
  EXPECT_EQ(m.getShapeCellSize(uuid(kUuidD)), Vec3i(3, 3, 3));
  EXPECT_EQ(m.getShapeBounds(uuid(kUuidB)), std::make_pair(Vec3i(3, 2, 2), uint8_t(0x21)));
  EXPECT_EQ(m.getShapeBounds(uuid(kUuidC)),
            std::make_pair(Vec3i(0, 0, 0), uint8_t(0x21))); // slant parts: none
  EXPECT_EQ(m.getShapeBounds(uuid(kUuidD)).first, Vec3i(3, 3, 3));
  // The nil uuid has no extent but sets all six low side bits.
  EXPECT_EQ(m.getShapeBounds(UidNil), std::make_pair(Vec3i(0, 0, 0), uint8_t(63)));
  const auto [rotation, position] = m.getCollisionOffsetTransform(uuid(kUuidC));
  EXPECT_EQ(rotation, Mat3(1.0f));
  // The offset is half the cell size in units of 0.25: {2, 1, 3} * 0.125.
  EXPECT_EQ(position, Vec3(0.25f, 0.125f, 0.375f));
  // The temporary shapes gave their pooled shapes back.
  EXPECT_EQ(m.m_pShapeCollisionManager->getUseCount(m.getPooledCollisionShape(uuid(kUuidC), {}).m_pShape),
            1u);
}

TEST_F(ShapeGeometryTest, PooledShapesAreSharedForEqualArguments) {
  writeDefaultRotationSets();
  add(kUuidA, ShapeFlag::Block | ShapeFlag::BoxCollision, {1, 1, 1});
  add(kUuidB, ShapeFlag::Controller, {1, 1, 1});
  ShapeManager& m = manager();
  PooledCollisionShape a = m.getPooledCollisionShape(uuid(kUuidA), {2, 1, 1});
  PooledCollisionShape b = m.getPooledCollisionShape(uuid(kUuidA), {2, 1, 1});
  PooledCollisionShape c = m.getPooledCollisionShape(uuid(kUuidA), {1, 1, 1});
  EXPECT_EQ(a.m_uKind, PooledShapeKind::Box);
  EXPECT_EQ(a.m_pShape, b.m_pShape);
  EXPECT_NE(a.m_pShape, c.m_pShape);
  // Each get adds one use, so both must be released with their kind before the count is back at 0.
  EXPECT_EQ(m.m_pShapeCollisionManager->getUseCount(a.m_pShape), 2u);
  m.m_pShapeCollisionManager->releaseShape(a.m_uKind, a.m_pShape);
  m.m_pShapeCollisionManager->releaseShape(b.m_uKind, b.m_pShape);
  EXPECT_EQ(m.m_pShapeCollisionManager->getUseCount(a.m_pShape), 0u);
  m.m_pShapeCollisionManager->releaseShape(c.m_uKind, c.m_pShape);
  EXPECT_EQ(m.getPooledCollisionShape(uuid(kUuidB), {1, 1, 1}).m_uKind, PooledShapeKind::None);
}

TEST_F(ShapeGeometryTest, RotationAxes) {
  writeDefaultRotationSets(); // 0 Default (two entries), 1 SquareBlock, 2 PropY (prop: up Y, east X)
  const ShapeManager& m = manager();
  // An unknown set falls back to up Z and east X.
  EXPECT_EQ(m.getRotationAxes(99, 0, {0, 0, 1}), std::make_pair(Vec3i(0, 0, 1), Vec3i(1, 0, 0)));
  EXPECT_EQ(m.getRotationAxes(0, 3, {0, 0, 1}), std::make_pair(Vec3i(0, 0, 1), Vec3i(0, 1, 0))); // 3 mod 2
  // Prop sets turn the stored axes into the frame of the normal.
  EXPECT_EQ(m.getRotationAxes(2, 0, {0, 0, -1}),
            std::make_pair(Vec3i(0, -1, 0), Vec3i(1, 0, 0))); // R (1,0,0), S (0,-1,0)
  EXPECT_EQ(m.getRotationAxes(2, 0, {1, 0, 0}),
            std::make_pair(Vec3i(0, 1, 0), Vec3i(0, 0, -1))); // R (0,0,-1), S (0,1,0)

  add(kUuidA, ShapeFlag::Block | ShapeFlag::BoxCollision, {1, 1, 1});
  manager().m_shapeMap.at(uuid(kUuidA)).m_iRotationSet = 0;
  // The number is not read as in getRotationAxes: 1 gives east X here, while entry 1 of set 0 has
  // east Y above.
  EXPECT_EQ(m.getShapeRotationAxes(uuid(kUuidA), 1, {0, 0, 1}),
            std::make_pair(Vec3i(0, 0, 1), Vec3i(1, 0, 0)));
}

TEST_F(ShapeGeometryTest, KindColors) {
  writeDefaultRotationSets();
  add(kUuidA, ShapeFlag::Block | ShapeFlag::BoxCollision, {1, 1, 1});
  add(kUuidB, ShapeFlag::BoxCollision, {1, 1, 1});
  add(kUuidC, ShapeFlag::BoxCollision | ShapeFlag::Controller, {1, 1, 1});
  add(kUuidD, ShapeFlag::Consumable, {1, 1, 1});
  const ShapeManager& m = manager();
  auto hex = [](uint32_t u) {
    return Color{float(u >> 16 & 255) / 255.0f, float(u >> 8 & 255) / 255.0f, float(u & 255) / 255.0f, 1.0f};
  };
  EXPECT_EQ(m.getShapeTypeColor(UidNil), hex(0x5A5A5A));
  EXPECT_EQ(m.getShapeTypeColor(uuid(kUuidA)), hex(0x3381C0));
  EXPECT_EQ(m.getShapeTypeColor(uuid(kUuidB)), hex(0x6BA23B));
  // The controller flag outranks box collision, which alone gives the colour of the shape before.
  EXPECT_EQ(m.getShapeTypeColor(uuid(kUuidC)), hex(0xCA5D1F));
  EXPECT_EQ(m.getShapeTypeColor(uuid(kUuidD)), hex(0xA020F0));
  EXPECT_EQ(m.getShapeTypeColor(Uuid::parse("12345678-0000-4000-8000-000000000000")), hex(0xFFD504));
}

} // namespace

} // namespace shape_geometry_test
