// The group of a world's moving and plain bodies (and of its ghosts): ids that say their kind,
// shapes refused out of range or on stale bodies, removal that keeps the others' ids, the draw
// state parts are given, and the creation rendering choosing a group for each body, with or
// without a world group of its own attached.
#include "renderer/DynamicShapeGroup.h"
#include "renderer/CreationRendering.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/Frustum.h"
#include "renderer/Renderable.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

using rend::DynamicShapeGroup;

namespace {

rend::ShapeDescription part(const Vec3& position, bool bSlant = false) {
  rend::ShapeDescription description;
  description.uuid = Uuid::fromString("4a1b1c2d-0000-4000-8000-000000000001");
  description.position = position;
  description.uFlags = bSlant ? rend::ShapeDescription::kFlagSlant : 0u;
  return description;
}

std::shared_ptr<Renderable> anyRenderable(const rend::ShapeDescription&, bool) {
  // One level with one named sub-mesh, so that showing and hiding by name can be seen.
  auto p = std::make_shared<Renderable>(Renderable::Parts, 1, 2);
  p->m_vecLods[0].m_vecSubMeshes[0].m_sName = "lid";
  p->m_vecLods[0].m_vecSubMeshes[1].m_sName = "base";
  return p;
}

class DynamicShapeGroupTest : public ::testing::Test {
protected:
  void SetUp() override { m_group.m_fnRenderable = anyRenderable; }
  uint64_t add(const Vec3& position, uint32_t uBody, bool bSlant = false) {
    const rend::ShapeDescription description = part(position, bSlant);
    const uint64_t uId = m_group.addShape(description, uBody);
    if (uId != DynamicShapeGroup::kInvalidShape) m_group.setPartDesc(uId, description);
    return uId;
  }
  LogCapture m_log{LogCapture::Asserts::Apart};
  DynamicShapeGroup m_group;
};

TEST_F(DynamicShapeGroupTest, BodyIdsCarryTheirGroupKindAndBodiesTheirState) {
  struct Row {
    uint32_t uKind, uType, uState;
  };
  const Row arrRows[] = {{0, 0, 0x5}, {1, 0, 0x7}, {2, 2, 0x5}};
  for (const Row& row : arrRows) {
    const uint32_t uId = m_group.addBody(row.uKind);
    ASSERT_NE(uId, ~0u) << row.uKind;
    EXPECT_EQ(DynamicShapeGroup::groupType(uId), row.uType) << row.uKind;
    EXPECT_EQ(m_group.m_bodies.slot(DynamicShapeGroup::bodyIndex(uId)).uState, row.uState) << row.uKind;
  }
  // Slot 0 of generation 0 in the dynamic group is id 0, a valid id.
  EXPECT_TRUE(m_group.isValidBody(0));
}

TEST_F(DynamicShapeGroupTest, ShapesMustSitWhereSixteenBitEighthsHoldThem) {
  struct Row {
    float fX;
    bool bTaken;
  };
  const Row arrRows[] = {
      {4095.9f, true}, {4096.0f, false}, {-4096.1f, true}, {-4096.2f, false}, {0.0f, true}};
  const uint32_t uBody = m_group.addBody(0);
  for (const Row& row : arrRows) {
    const uint64_t uId = add(Vec3(row.fX, 0.0f, 0.0f), uBody);
    EXPECT_EQ(uId != DynamicShapeGroup::kInvalidShape, row.bTaken) << row.fX;
  }
  EXPECT_EQ(m_group.m_uPartCount, 3u);
  // Once a run for the same shape, however often it is refused.
  EXPECT_EQ(m_log.count("Shape positioned outside acceptable range {"), 1u);
}

TEST_F(DynamicShapeGroupTest, StaleAndUnknownBodiesTakeNoShapes) {
  const uint32_t uBody = m_group.addBody(0);
  m_group.removeBody(uBody);
  EXPECT_EQ(add(Vec3(0.0f), uBody), DynamicShapeGroup::kInvalidShape);
  EXPECT_TRUE(m_log.contains("Attempt to add shape to non valid body {"));
  // The slot comes back one generation on: the old id stays refused.
  const uint32_t uAgain = m_group.addBody(0);
  EXPECT_EQ(DynamicShapeGroup::bodyIndex(uAgain), DynamicShapeGroup::bodyIndex(uBody));
  EXPECT_NE(uAgain, uBody);
  EXPECT_EQ(add(Vec3(0.0f), uBody), DynamicShapeGroup::kInvalidShape);
  EXPECT_EQ(add(Vec3(0.0f), 7), DynamicShapeGroup::kInvalidShape) << "a slot never handed out";
  EXPECT_EQ(m_group.getUuid(uint64_t(uBody)), Uuid());
  // Without a renderable no shape is taken.
  m_group.m_fnRenderable = nullptr;
  EXPECT_EQ(add(Vec3(0.0f), uAgain), DynamicShapeGroup::kInvalidShape);
}

TEST_F(DynamicShapeGroupTest, RemovingAShapeKeepsTheOthersAndABodyTakesAllOfItsOwn) {
  const uint32_t uBody = m_group.addBody(1);
  const uint64_t uA = add(Vec3(0.0f), uBody), uB = add(Vec3(1.0f), uBody), uC = add(Vec3(2.0f), uBody);
  const uint64_t uSlant = add(Vec3(3.0f), uBody, true);
  ASSERT_TRUE(DynamicShapeGroup::isSlant(uSlant));
  m_group.removeShape(uB);
  EXPECT_EQ(m_group.findInstance(uB), nullptr);
  ASSERT_NE(m_group.findInstance(uA), nullptr);
  ASSERT_NE(m_group.findInstance(uC), nullptr);
  EXPECT_EQ(m_group.findInstance(uC)->uShapeId, uC) << "the last part took the freed place";
  EXPECT_EQ(m_group.findInstance(uC)->position, Vec3(2.0f));
  EXPECT_EQ(m_group.m_uPartCount, 2u);

  // The body's bounds hold every shape placed on it and do not shrink.
  const Aabb& bounds = m_group.getBodyAabb(uBody);
  ASSERT_EQ(bounds.m_uState, Aabb::Finite);
  EXPECT_EQ(bounds.m_min, Vec3(-0.5f));
  EXPECT_EQ(bounds.m_max, Vec3(3.5f));

  m_group.removeBody(uBody);
  EXPECT_EQ(m_group.m_uPartCount, 0u);
  EXPECT_EQ(m_group.m_uSlantCount, 0u);
  EXPECT_TRUE(m_group.m_mapShapeSlots.empty());
  EXPECT_EQ(m_group.getBodyAabb(uBody).m_uState, Aabb::Empty);
}

TEST_F(DynamicShapeGroupTest, PartsKeepTheirDrawState) {
  const uint32_t uBody = m_group.addBody(0);
  const uint64_t uId = add(Vec3(0.0f), uBody);
  struct Row {
    float fValue;
    uint16_t uWeight;
    uint8_t uGlow;
  };
  // Weights are not clamped (the low 16 bits of the truncated product are kept); glow is.
  const Row arrRows[] = {{1.0f, 65535, 255}, {0.5f, 32767, 127}, {2.0f, 65534, 255}, {-1.0f, 1, 0}};
  for (const Row& row : arrRows) {
    m_group.setPoseWeight(uId, 1, row.fValue);
    m_group.setGlowMultiplier(uId, row.fValue);
    EXPECT_EQ(m_group.findInstance(uId)->arrPoseWeights[1], row.uWeight) << row.fValue;
    EXPECT_EQ(m_group.findInstance(uId)->uGlow, row.uGlow) << row.fValue;
  }
  m_group.setPoseWeight(uId, 3, 1.0f); // three slots only: ignored
  m_group.setUvFrame(uId, 9);
  m_group.showSubMesh(uId, rend::subMeshNameHash("lid"), false);
  EXPECT_EQ(m_group.findInstance(uId)->uUvFrame, 9u);
  EXPECT_EQ(m_group.findInstance(uId)->arrSubMeshMasks[0], ~0u & ~1u);
  EXPECT_EQ(m_group.getUuid(uId), part(Vec3(0.0f)).uuid);

  // An id whose body went is refused by every operation, with the operation's name.
  m_group.removeBody(uBody);
  m_log.clear();
  m_group.setUvFrame(uId, 3);
  EXPECT_TRUE(m_log.contains("Attempt to access non valid body in setUvFrame"));
  EXPECT_FALSE(m_group.setAnimTime(uId, "open", 0.5f, true));
}

// The creation rendering of one world without a group of its own: everything lands in the groups
// every world has.
class WorldGroupsTest : public ::testing::Test {
protected:
  void SetUp() override { m_rendering.setRenderableSource(anyRenderable); }
  uint32_t body(uint32_t uObject, uint8_t uKind) {
    CreationRendering::Description description;
    description.eKind = CreationRendering::GroupKind::Body;
    description.uObjectId = uObject;
    description.uBodyKind = uKind;
    return m_rendering.create(description);
  }
  uint32_t shape(uint32_t uBody, bool bVisuals) {
    CreationRendering::Description description;
    description.eKind = CreationRendering::GroupKind::Part;
    description.uParentBodyId = uBody;
    description.bChildShape = !bVisuals;
    description.bPlaced = bVisuals;
    description.position = Vec3(0.25f);
    return m_rendering.create(description);
  }
  rend::ShapeInstance* instanceIn(DynamicShapeGroup& group, uint32_t uRenderId) {
    return group.findInstance(m_rendering.getGroupId(uRenderId));
  }
  LogCapture m_log{LogCapture::Asserts::Apart};
  CreationRendering::WorldInstance m_rendering;
};

TEST_F(WorldGroupsTest, EachBodyKindLandsInItsGroupWithItsShapes) {
  struct Row {
    uint8_t uKind;
    bool bGhostGroup;
  };
  const Row arrRows[] = {{0, false}, {1, false}, {2, true}};
  uint32_t uObject = 10;
  for (const Row& row : arrRows) {
    body(++uObject, row.uKind);
    const uint32_t uShape = shape(uObject, false);
    DynamicShapeGroup& in = row.bGhostGroup ? m_rendering.getGhostGroup() : m_rendering.getDynamicGroup();
    DynamicShapeGroup& other = row.bGhostGroup ? m_rendering.getDynamicGroup() : m_rendering.getGhostGroup();
    ASSERT_NE(instanceIn(in, uShape), nullptr) << int(row.uKind);
    EXPECT_EQ(instanceIn(other, uShape), nullptr) << int(row.uKind);
    EXPECT_EQ(instanceIn(in, uShape)->position, Vec3(0.25f));
  }
}

TEST_F(WorldGroupsTest, AControllersVisualsReachTheDynamicGroupsDrawRecord) {
  body(5, 0);
  const uint32_t uVisuals = shape(5, true);
  CreationRendering::PartVisuals visuals;
  visuals.vecPoseWeights = {1.0f};
  visuals.bHasUvFrame = true;
  visuals.uUvFrame = 4;
  visuals.fGlow = 0.0f;
  visuals.vecSubMeshes = {{rend::subMeshNameHash("base"), false}};
  ASSERT_TRUE(m_rendering.setPartVisuals(uVisuals, visuals));
  const rend::ShapeInstance* pInstance = instanceIn(m_rendering.getDynamicGroup(), uVisuals);
  ASSERT_NE(pInstance, nullptr);
  EXPECT_EQ(pInstance->arrPoseWeights[0], 65535u);
  EXPECT_EQ(pInstance->uUvFrame, 4u);
  EXPECT_EQ(pInstance->uGlow, 0u);
  EXPECT_EQ(pInstance->arrSubMeshMasks[0], ~0u & ~2u);
}

TEST_F(WorldGroupsTest, AnAttachedGroupTakesThePlainBodiesAndGivesThemBack) {
  const uint32_t uPlain = body(1, 0), uMoving = body(2, 1);
  const uint32_t uPlainShape = shape(1, false), uMovingShape = shape(2, false);
  DynamicShapeGroup own;
  own.m_fnRenderable = anyRenderable;
  m_rendering.setShapeGroup(&own);
  EXPECT_NE(instanceIn(own, uPlainShape), nullptr);
  EXPECT_EQ(m_rendering.getDynamicGroup().m_uPartCount, 1u) << "only the moving body's part stayed";
  EXPECT_NE(instanceIn(m_rendering.getDynamicGroup(), uMovingShape), nullptr);

  // A body that starts moving goes to the dynamic group with its shapes.
  CreationRendering::Description description = *m_rendering.find(uPlain);
  description.uBodyKind = 1;
  ASSERT_TRUE(m_rendering.update(uPlain, description));
  EXPECT_EQ(own.m_uPartCount, 0u);
  EXPECT_NE(instanceIn(m_rendering.getDynamicGroup(), uPlainShape), nullptr);
  description.uBodyKind = 0;
  ASSERT_TRUE(m_rendering.update(uPlain, description));
  EXPECT_NE(instanceIn(own, uPlainShape), nullptr);

  // Detached (its owner is destroying it): the plain body comes back to the dynamic group.
  m_rendering.setShapeGroup(nullptr);
  EXPECT_EQ(m_rendering.getDynamicGroup().m_uPartCount, 2u);
  EXPECT_NE(instanceIn(m_rendering.getDynamicGroup(), uPlainShape), nullptr);
  EXPECT_TRUE(m_rendering.remove(uMoving));
  EXPECT_EQ(m_rendering.getDynamicGroup().m_uPartCount, 1u) << "a body takes its shapes out with it";
  EXPECT_TRUE(m_log.asserts().empty());
}

// A preview view sees every part and slant of the drawn bodies, each once, and nothing of a body
// that is not drawn or of a view whose queues the system does not fill.
TEST_F(DynamicShapeGroupTest, APreviewViewSeesEveryShapeOfTheDrawnBodies) {
  const uint32_t uFirst = m_group.addBody(DynamicShapeGroup::kBodyPlain);
  const uint32_t uHidden = m_group.addBody(DynamicShapeGroup::kBodyPlain);
  const uint32_t uSecond = m_group.addBody(DynamicShapeGroup::kBodyMoving);
  ASSERT_NE(add(Vec3(0.0f), uFirst), DynamicShapeGroup::kInvalidShape);
  ASSERT_NE(add(Vec3(1.0f), uFirst, true), DynamicShapeGroup::kInvalidShape);
  ASSERT_NE(add(Vec3(2.0f), uHidden), DynamicShapeGroup::kInvalidShape);
  ASSERT_NE(add(Vec3(3.0f), uSecond), DynamicShapeGroup::kInvalidShape);
  ASSERT_NE(add(Vec3(4.0f), uSecond), DynamicShapeGroup::kInvalidShape);
  m_group.m_bodies.slot(DynamicShapeGroup::bodyIndex(uHidden)).uState &= ~DynamicShapeGroup::kStateDrawn;
  rend::DynamicShapeRenderSystem system(m_group, 0x6);
  const Frustum view;
  rend::ViewResult result;
  system.collect(view, 0x1, result, 0);
  EXPECT_TRUE(result.vecVisibleParts.empty()) << "a view of other queues";
  system.collect(view, 0x2, result, 0);
  const uint32_t uA = DynamicShapeGroup::bodyIndex(uFirst), uB = DynamicShapeGroup::bodyIndex(uSecond);
  EXPECT_EQ(result.vecVisibleParts, (std::vector<uint32_t>{uA << 18, uB << 18, uB << 18 | 1}));
  EXPECT_EQ(result.vecVisibleSlants, (std::vector<uint32_t>{uA << 18}));
  m_group.removeBody(uSecond);
  result.reset();
  system.collect(view, ~0ull, result, 0);
  EXPECT_EQ(result.vecVisibleParts, (std::vector<uint32_t>{uA << 18})) << "a removed body";
}

} // namespace
