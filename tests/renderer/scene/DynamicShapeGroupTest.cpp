// Shape groups and what they keep per body: render ids (slot, generation, group type, serial,
// slant bit), body slots with their generations and limit, shapes refused out of range or on
// stale bodies, removal that keeps the others' ids, the instances parts and slants are given
// (rotation codes, colours, pose weights, glow, sub-mesh masks), the cell collections, and the
// creation rendering choosing a group for each body.
#include "renderer/DynamicShapeGroup.h"

#include "renderer/CreationRendering.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/PartRendering.h"
#include "renderer/Renderable.h"
#include "renderer/ShapeRendering.h"
#include "renderer/TransformManager.h"
#include "support/LogCapture.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace dynamic_shape_group_test {

using rend::DynamicShapeGroup;

namespace {

// Two uuids so that a test can tell one shape's from another's. The fixture's loader ignores the
// uuid, so both resolve to the same kind of renderable.
const Uuid kPart = Uuid::fromString("4a1b1c2d-0000-4000-8000-000000000001");
const Uuid kSlant = Uuid::fromString("4a1b1c2d-0000-4000-8000-000000000002");

// The uuid and the slant flag are both chosen by bSlant, so they cannot disagree. Rotation, colour
// and size keep the desc's defaults; a test that needs them sets them on the returned copy.
rend::PartDesc part(const Vec3& position, bool bSlant = false) {
  rend::PartDesc description;
  description.uuid = bSlant ? kSlant : kPart;
  description.position = position;
  description.uKindFlags = bSlant ? rend::PartDesc::kFlagSlant : 0u;
  return description;
}

// Every part uuid has one level with two named sub-meshes, so that showing and hiding by name can
// be seen, and a box of half a metre.
class ShapeRenderingFixture {
public:
  ShapeRenderingFixture() {
    ShapeRenderingSource source;
    // The loader ignores both arguments and builds a new renderable on each call, so a test can
    // use whatever uuid it likes without registering it.
    source.fnLoadPartRenderable = [](const Uuid&, int32_t) {
      auto p = std::make_shared<Renderable>();
      Renderable::Lod& lod = p->m_vecLods.emplace_back();
      lod.m_vecSubMeshes.resize(2);
      // The order of the names matters: a sub-mesh's index is its bit in the visibility masks, so
      // "base" at index 1 is the bit with value 2 that later checks expect to be cleared.
      lod.m_vecSubMeshes[0].m_sName = "lid";
      lod.m_vecSubMeshes[1].m_sName = "base";
      // Only the last sub-mesh is given bounds. They reach 0.25 to each side, so a part placed at
      // x = 1.5 is expected to span 1.25 to 1.75.
      lod.m_vecSubMeshes.back().m_bounds = Aabb::fromMinMax(Vec3(-0.25f), Vec3(0.25f));
      return p;
    };
    m_shapes.setSource(std::move(source));
  }
  ShapeRendering m_shapes;
};

// Members are destroyed in reverse order, so the group goes first, while the shape rendering and
// the log capture are still there. Keep the group declared last.
class DynamicShapeGroupTest : public ::testing::Test {
protected:
  // Adds in two steps, as the group expects: addShape hands out the id, then setPartDesc fills in
  // the entry. When addShape refuses, the invalid id is returned as it is and the second step is
  // skipped, so a test can check the refusal through the result.
  uint64_t add(const Vec3& position, uint32_t uBody, bool bSlant = false) {
    const rend::PartDesc description = part(position, bSlant);
    const uint64_t uId = m_group.addShape(description, uBody);
    if (uId != rend::kInvalidShapeRenderId) m_group.setPartDesc(uId, description);
    return uId;
  }
  LogCapture m_log{LogCapture::Asserts::Apart};
  ShapeRenderingFixture m_fixture;
  DynamicShapeGroup m_group;
};

TEST(RenderIds, PackAndUnpackTheirFields) {
  EXPECT_EQ(rend::packBodyRenderId(0, 0, rend::ShapeGroupType_Dynamic), 0u) << "id 0 is valid";
  // The values differ from field to field, so a field read from the wrong bits shows up as a wrong
  // number.
  const uint32_t uBody = rend::packBodyRenderId(0x12345, 0x55, rend::ShapeGroupType_Ghost);
  EXPECT_EQ(rend::renderIdSlot(uBody), 0x12345u);
  EXPECT_EQ(rend::renderIdGeneration(uBody), 0x55u);
  EXPECT_EQ(rend::UnpackRenderType(uBody), 2u);
  const uint64_t uShape = rend::packShapeRenderId(uBody, 0x1ABCDE, true, 1023);
  // The low 32 bits of a shape id are its body's id. That is why slot, generation and group type
  // can be read from either, and why UnpackRenderType gives 2 for both here.
  EXPECT_EQ(uint32_t(uShape), uBody);
  EXPECT_EQ(rend::renderIdSerial(uShape), 0x1ABCDEu);
  EXPECT_TRUE(rend::renderIdIsSlant(uShape));
  EXPECT_EQ(rend::renderIdZone(uShape), 1023u);
  EXPECT_EQ(rend::UnpackRenderType(uShape), 2u);
  EXPECT_EQ(rend::UnpackRenderType(rend::kInvalidShapeRenderId), 3u) << "no group takes the invalid id";
  // Serials run to one below 0x1FFFFF, then start again at 0.
  uint32_t uCounter = 0x1FFFFE;
  // The call returns the counter's present value and then advances it, so 0x1FFFFE is the last
  // serial handed out before 0. The value 0x1FFFFF itself is skipped.
  EXPECT_EQ(rend::takeShapeSerial(uCounter), 0x1FFFFEu);
  EXPECT_EQ(rend::takeShapeSerial(uCounter), 0u);
  EXPECT_EQ(rend::takeShapeSerial(uCounter), 1u);
}

TEST(BodyCollections, SlotsGrowByPowersOfTwoAndRecycleWithANewGeneration) {
  rend::DynamicBodyCollection bodies;
  // Capacity goes 2, 4, 8: the first add makes room for two, the third add finds both taken and
  // doubles, and the fifth doubles again.
  EXPECT_EQ(bodies.add(), 0u);
  EXPECT_EQ(bodies.m_uCapacity, 2u);
  bodies.add();
  bodies.add();
  EXPECT_EQ(bodies.m_uCapacity, 4u);
  bodies.add();
  bodies.add();
  EXPECT_EQ(bodies.m_uCapacity, 8u);
  // The collection is used here without a group, so the test writes the flags itself. 5 is the
  // value a group's addBody gives to bodies of kinds 0 and 2.
  for (uint32_t i = 0; i < 5; ++i)
    bodies.m_vecFlags[i] = 5;
  // Slot 3 is given bounds and a part so that the checks after its reuse have leftovers to find if
  // the slot were not reset.
  bodies.m_vecLocalAabbs[3] = Aabb::fromMinMax(Vec3(0.0f), Vec3(1.0f));
  bodies.m_vecPartCollections[3]->add(0);
  bodies.remove(3);
  bodies.remove(3);
  // A duplicate entry in the free list would hand slot 3 to two bodies at once.
  EXPECT_EQ(bodies.m_vecFreeIndices.size(), 1u) << "a second removal does nothing";
  EXPECT_EQ(bodies.add(), 3u);
  // Slot 3 began at generation 0 and was removed once with effect, so it stands at 1; the repeated
  // removal did not raise it. Ids made for the slot's earlier body no longer match it.
  EXPECT_EQ(bodies.m_vecGenerations[3], 1u);
  EXPECT_EQ(bodies.m_vecLocalAabbs[3].m_uState, uint32_t(Aabb::Empty)) << "a reused slot starts empty";
  EXPECT_EQ(bodies.m_vecPartCollections[3]->m_uCount, 0u);
  // Generations run 0 .. 125.
  bodies.m_vecGenerations[3] = 125;
  bodies.m_vecFlags[3] = 5;
  // The generation moves on removal and not on reuse: with no add in between, 125 has already
  // wrapped to 0.
  bodies.remove(3);
  EXPECT_EQ(bodies.m_vecGenerations[3], 0u);
}

TEST(BodyCollections, AtTheLimitAddRefusesUntilASlotIsFreed) {
  LogCapture log(LogCapture::Asserts::Apart);
  rend::BodyCollection bodies;
  // Fills slots 0 to 16382, which is 16383 bodies. The single assert counted below belongs to the
  // one add after this loop.
  for (uint32_t i = 0; i < rend::BodyCollection::kMaxSlots; ++i)
    bodies.add();
  for (uint32_t i = 0; i < rend::BodyCollection::kMaxSlots; ++i)
    bodies.m_vecFlags[i] = 1;
  EXPECT_EQ(bodies.add(), rend::BodyCollection::kNone);
  // The refused add leaves the count as it was.
  EXPECT_EQ(bodies.m_uCount, 16383u);
  EXPECT_EQ(log.exactAssertCount("false && \"Body limit reached!\""), 1u);
  // The limit applies to slots in use, not to adds made over time: once slot 77 is free, the next
  // add succeeds and gets that slot.
  bodies.remove(77);
  EXPECT_EQ(bodies.add(), 77u);
}

TEST_F(DynamicShapeGroupTest, BodyIdsCarryTheirGroupTypeAndBodiesTheirFlags) {
  struct Row {
    uint32_t uKind, uType, uFlags;
  };
  // The type in the id comes from the body's kind, as one group gives out types 0 and 2 here.
  // Kinds 0 and 1 share type 0, so only the flags tell them apart: 0x7 is 0x5 with the bit of
  // value 2 added.
  const Row arrRows[] = {{0, 0, 0x5}, {1, 0, 0x7}, {2, 2, 0x5}};
  for (const Row& row : arrRows) {
    const uint32_t uId = m_group.addBody(row.uKind);
    ASSERT_NE(uId, rend::kInvalidRenderId) << row.uKind;
    EXPECT_EQ(rend::UnpackRenderType(uId), row.uType) << row.uKind;
    EXPECT_EQ(m_group.m_bodies.m_vecFlags[rend::renderIdSlot(uId)], row.uFlags) << row.uKind;
  }
}

TEST_F(DynamicShapeGroupTest, ShapesMustSitWhereSixteenBitEighthsHoldThem) {
  const uint32_t uBody = m_group.addBody(0);
  struct Row {
    float fX;
    bool bTaken;
  };
  // Positions are stored as eighths, cut towards zero, and the cut value must fit 16 signed bits.
  // 4095.9 gives 32767.2, stored as 32767; 4096 gives 32768, one too many. -4096.1 gives -32768.8,
  // cut to -32768 and taken; -4096.2 gives -32769.6, cut to -32769 and refused.
  const Row arrRows[] = {{4095.9f, true}, {4096.0f, false}, {-4096.1f, true}, {-4096.2f, false}};
  for (const Row& row : arrRows)
    EXPECT_EQ(add(Vec3(row.fX, 0, 0), uBody) != rend::kInvalidShapeRenderId, row.bTaken) << row.fX;
  EXPECT_EQ(m_log.count("Shape positioned outside acceptable range {"), 1u) << "each line once a run";
}

TEST_F(DynamicShapeGroupTest, StaleAndUnknownBodiesTakeNoShapes) {
  const uint32_t uBody = m_group.addBody(0);
  m_group.removeBody(uBody);
  // The first id was valid once and its body is gone; 999 was never handed out. Both are refused
  // the same way, and the two refusals leave a single log line, so callers have to look at the
  // returned id.
  EXPECT_EQ(add(Vec3(0.0f), uBody), rend::kInvalidShapeRenderId);
  EXPECT_EQ(add(Vec3(0.0f), 999), rend::kInvalidShapeRenderId);
  EXPECT_EQ(m_log.count("Attempt to add shape to non valid body {"), 1u);
  // After clear, an id from before is stale: removing its body raised the slot's generation.
  const uint32_t uAgain = m_group.addBody(0);
  ASSERT_NE(add(Vec3(0.0f), uAgain), rend::kInvalidShapeRenderId);
  m_group.clear();
  EXPECT_EQ(m_group.addShape(part(Vec3(1.0f)), uAgain), rend::kInvalidShapeRenderId);
  EXPECT_EQ(m_group.m_uPartCount, 0u);
}

TEST_F(DynamicShapeGroupTest, RemovingAShapeKeepsTheOthersAndABodyTakesAllOfItsOwn) {
  const uint32_t uBody = m_group.addBody(0);
  // The positions double as markers: x = 0, 1 and 2 are stored as 0, 8 and 16, so the value read
  // back tells which shape an entry belongs to.
  const uint64_t uA = add(Vec3(0.0f), uBody), uB = add(Vec3(1.0f), uBody), uC = add(Vec3(2.0f), uBody);
  const uint64_t uSlant = add(Vec3(3.0f), uBody, true);
  ASSERT_TRUE(rend::renderIdIsSlant(uSlant));
  // Parts and slants are counted apart, so the slant does not appear in the part count.
  EXPECT_EQ(m_group.m_uPartCount, 3u);
  EXPECT_EQ(m_group.m_uSlantCount, 1u);
  // Removal fills the gap with the last part, so entries move while ids stay good, because an id
  // is looked up again on each access. A pointer from findPartInstance should therefore not be
  // kept across a removal.
  m_group.removeShape(uB);
  ASSERT_NE(m_group.findPartInstance(uC), nullptr) << "the last part took the freed slot";
  EXPECT_EQ(m_group.findPartInstance(uC)->arrPosition[0], 16);
  EXPECT_EQ(m_group.findPartInstance(uA)->arrPosition[0], 0);
  EXPECT_EQ(m_group.findPartInstance(uB), nullptr);
  m_group.removeBody(uBody);
  EXPECT_EQ(m_group.m_uPartCount, 0u);
  EXPECT_EQ(m_group.m_uSlantCount, 0u);
  // Lookup entries must go with the shapes; one left behind would point an old id at a slot that
  // later holds another shape.
  EXPECT_TRUE(m_group.m_mapShapeSlots.empty());
  EXPECT_TRUE(m_group.getUuid(uA).isNil()) << "a stale id has no uuid";
}

TEST_F(DynamicShapeGroupTest, PartsKeepTheirInstanceAndDrawState) {
  const uint32_t uBody = m_group.addBody(0);
  // Chosen with bits above the low ten set: the instance is expected to hold 3, so bits 10 and 12
  // of 0x1403 are dropped there.
  m_group.setTransformIndex(uBody, 0x1403);
  rend::PartDesc desc = part(Vec3(1.5f, -0.25f, 2.0f));
  desc.rotation = glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0));
  desc.uColor = 0xFF302010; // red 0x10, green 0x20, blue 0x30
  const uint64_t uId = m_group.addShape(desc, uBody);
  m_group.setPartDesc(uId, desc);
  // The setters below write to this same entry, so the reference sees each change. It must not be
  // read after the body is removed; from there on the test uses only the id.
  const rend::PartInstance& instance = *m_group.findPartInstance(uId);
  // In eighths: 1.5 gives 12, -0.25 gives -2 and 2.0 gives 16.
  EXPECT_EQ(instance.arrPosition[0], 12);
  EXPECT_EQ(instance.arrPosition[1], -2);
  EXPECT_EQ(instance.arrPosition[2], 16);
  // The low digit holds where x points and the high digit where z points.
  EXPECT_EQ(instance.uRotation, 0x30u) << "x turned to -z (0), z to +x (3)";
  // Red sits in the desc's lowest byte but in the instance's highest, so the order is reversed.
  // The lowest byte of the instance's colour is the one the glow multiplier writes.
  EXPECT_EQ(instance.uColor, 0x102030FFu);
  EXPECT_EQ(instance.uTransformIndex, 0x3u);
  // The body's local bounds hold the part's turned box.
  const Aabb& bounds = m_group.getBodyAabb(uBody);
  ASSERT_EQ(bounds.m_uState, uint32_t(Aabb::Finite));
  // The part's centre less 0.25 on x, and plus 0.25 on z. The box is a cube, so the quarter turn
  // does not change its extents.
  EXPECT_NEAR(bounds.m_min.x, 1.25f, 1e-5f);
  EXPECT_NEAR(bounds.m_max.z, 2.25f, 1e-5f);
  EXPECT_NE(m_group.m_bodies.m_vecFlags[rend::renderIdSlot(uBody)] & rend::BodyCollection::kFlagBoundsDirty,
            0u);

  struct Weight {
    float fWeight;
    uint16_t uStored;
  };
  // Weights are scaled by 65535 and cut: 0.5 gives 32767.5, stored as 32767.
  for (const Weight& w : {Weight{1.0f, 65535}, Weight{0.5f, 32767}}) {
    m_group.setPoseWeight(uId, 1, w.fWeight);
    EXPECT_EQ(instance.arrPoseWeights[1], w.uStored) << w.fWeight;
  }
  // Glow is held to 0 to 1 before it is scaled by 255 and cut, so 2.0 stores 255, -1.0 stores 0
  // and 0.5 (127.5) stores 127. Only the lowest byte may change.
  for (const Weight& g : {Weight{2.0f, 255}, Weight{-1.0f, 0}, Weight{0.5f, 127}}) {
    m_group.setGlowMultiplier(uId, g.fWeight);
    EXPECT_EQ(instance.uColor & 0xFFu, g.uStored) << g.fWeight;
    EXPECT_EQ(instance.uColor & 0xFFFFFF00u, 0x10203000u) << "the colour stays";
  }
  // Only the low 16 bits of the frame are kept.
  m_group.setUvFrame(uId, 0x12345);
  EXPECT_EQ(instance.uUvFrame, 0x2345u);
  m_group.showSubMesh(uId, rend::subMeshNameHash("base"), 0);
  const rend::PartCollection& parts = *m_group.m_bodies.m_vecPartCollections[0];
  // All sub-meshes start visible; hiding "base", index 1, clears the bit of value 2 and leaves
  // "lid" alone.
  EXPECT_EQ(parts.m_vecSubMeshMasks[0][0], ~2u);
  m_group.showSubMesh(uId, rend::subMeshNameHash("nothing"), 0);
  EXPECT_EQ(parts.m_vecSubMeshMasks[0][0], ~2u) << "a name that matches nothing";
  // A second desc with another uuid keeps the first renderable.
  rend::PartDesc other = desc;
  other.uuid = kSlant;
  m_group.setPartDesc(uId, other);
  EXPECT_EQ(m_group.getUuid(uId), kPart);
  // No skeleton: the time setter logs once a run, however often it is called.
  EXPECT_FALSE(m_group.setAnimTime(uId, "open", 0.5f, 1));
  EXPECT_FALSE(m_group.setAnimTime(uId, "open", 0.5f, 1));
  EXPECT_EQ(m_log.count("Attempt to set anim time on part instance which dosen't have a skeleton"), 1u);
  m_group.removeBody(uBody);
  // The id outlived its body. The setter must notice that, log it and change nothing.
  m_group.setUvFrame(uId, 3);
  EXPECT_TRUE(m_log.contains("Attempt to access non valid body in setUvFrame"));
}

// A moving body standing still keeps the world bounds of its matrix until a part grows its local
// bounds: the next refresh takes the part in.
TEST_F(DynamicShapeGroupTest, AStillMovingBodysWorldBoundsTakeInAPartAddedSinceTheLastRefresh) {
  TransformManager transforms;
  const uint32_t uBody = m_group.addBody(rend::BodyKind_Moving);
  const uint32_t uTransform = transforms.createTransform(
      1, TransformKind_Body, Mat4(glm::translate(glm::mat4(1.0f), Vec3(0.0f, 2.0f, 0.0f))));
  m_group.setTransformIndex(uBody, uTransform);
  // Each refresh starts with new buffers, so nothing carries over between calls except what the
  // group itself remembers.
  auto refresh = [&] {
    std::vector<rend::CellRebuildRecord> vecRebuild;
    rend::BoneBuffer bones;
    rend::ShapeCollectCounters counters;
    rend::refreshShapeGroup(m_group, bones, vecRebuild, false, counters);
  };
  // Minimum first, then maximum. This refers into the group's per-slot storage, so no further body
  // should be added while it is in use.
  const std::array<Vec3, 2>& bounds = m_group.m_bodies.m_vecWorldBounds[rend::renderIdSlot(uBody)];
  ASSERT_NE(add(Vec3(1.0f, 0.0f, 0.0f), uBody), rend::kInvalidShapeRenderId);
  refresh();
  EXPECT_NEAR(bounds[1].x, 1.25f, 1e-5f);
  // A refresh with nothing changed lets the body count as standing still, which is the state the
  // next part has to break out of.
  refresh();
  ASSERT_NE(add(Vec3(5.0f, 0.0f, 0.0f), uBody), rend::kInvalidShapeRenderId);
  refresh();
  // The new part reaches 5 + 0.25 on x, the first still sets the minimum at 1 - 0.25, and on y the
  // matrix adds 2 to 0.25.
  EXPECT_NEAR(bounds[1].x, 5.25f, 1e-5f);
  EXPECT_NEAR(bounds[0].x, 0.75f, 1e-5f);
  EXPECT_NEAR(bounds[1].y, 2.25f, 1e-5f) << "under the body's matrix";
}

TEST_F(DynamicShapeGroupTest, SlantsKeepTheirSizeCodeAndTurnedBox) {
  const uint32_t uBody = m_group.addBody(0);
  rend::PartDesc desc = part(Vec3(1.0f, 0.0f, 0.0f), true);
  desc.size = Vec3(2.0f, 3.0f, 3.0f);
  desc.rotation = glm::angleAxis(glm::radians(180.0f), Vec3(0, 0, 1)); // x along -x
  const uint64_t uId = m_group.addShape(desc, uBody);
  m_group.setPartDesc(uId, desc);
  const rend::SlantInstance* pInstance = m_group.findSlantInstance(uId);
  ASSERT_NE(pInstance, nullptr);
  EXPECT_EQ(pInstance->uSize, rend::slantSizeCode(Vec3i(2, 3, 3)));
  const rend::SlantCollection& slants = *m_group.m_bodies.m_vecSlantCollections[0];
  // The largest size is 3, shared by y and z, and 3 quarters make 0.75; the x size of 2 would have
  // made 0.5.
  EXPECT_FLOAT_EQ(slants.m_vecSpheres[0].w, -0.75f) << "the first largest size, sy";
  // The six numbers are two corners, not a sorted minimum and maximum. The half turn leaves the
  // first corner on the larger x, so code reading a box must not assume an order.
  EXPECT_GT(slants.m_vecBoxes[0][0], slants.m_vecBoxes[0][3]) << "the first corner larger on x";
  // The code packs each size less one: 4, 8, 8 become 3, 7, 7, in two, three and three bits,
  // filling all eight.
  EXPECT_EQ(rend::slantSizeCode(Vec3i(4, 8, 8)), 255u);
  // Sizes out of range are held to it: 5 counts as 4 and 9 as 8, filling the lower five bits (31),
  // while a z of 0 adds nothing.
  EXPECT_EQ(rend::slantSizeCode(Vec3i(5, 9, 0)), 31u);
}

TEST(BlockCollections, GrowByPowersOfTwoAndRemoveByMovingTheLast) {
  rend::BlockCollection blocks;
  blocks.reserve(0);
  EXPECT_EQ(blocks.m_uCapacity, 0u) << "0 is not below 0";
  blocks.reserve(1);
  EXPECT_EQ(blocks.m_uCapacity, 2u);
  blocks.reserve(2);
  EXPECT_EQ(blocks.m_uCapacity, 2u);
  const uint32_t uFirst = blocks.add(), uSecond = blocks.add();
  blocks.m_pCentres[uSecond] = Vec3(5.0f);
  // The count is set by hand, since only the list's size matters for the move, not what its blocks
  // contain.
  blocks.m_pCellBlocks[uSecond][3].reserve(6);
  blocks.m_pCellBlocks[uSecond][3].m_uCount = 6;
  // The last block moves into index 0, so uSecond no longer names it. Unlike a group's shape ids,
  // these plain indices do not survive a removal.
  blocks.remove(uFirst);
  EXPECT_EQ(blocks.m_uCount, 1u);
  EXPECT_EQ(blocks.m_pCentres[0], Vec3(5.0f));
  EXPECT_EQ(blocks.m_pCellBlocks[0][3].m_uCount, 6u);
  EXPECT_EQ(blocks.m_pCellBlocks[0][3].m_uCapacity, 6u) << "an exact copy";
  // Cells are 4 wide and the centre lies 2 in: 1 gives 6, -1 gives -2 and 0 gives 2.
  EXPECT_EQ(rend::BlockCollection::cellCentre(Vec3i(1, -1, 0)), Vec3(6.0f, -2.0f, 2.0f));
}

TEST(BlockShaderIds, NamesTilingAndQueuesByShaderId) {
  LogCapture log(LogCapture::Asserts::Apart);
  EXPECT_EQ(rend::blockShaderIdOf(1, 3), 2u) << "tiling 3 takes the 4x4 index";
  EXPECT_EQ(rend::blockShaderIdOf(4, 1), 5u) << "alpha before glass";
  EXPECT_EQ(rend::getBlockMaterialName(7), "DifAsgNorAlpha");
  EXPECT_EQ(rend::getBlockTilingMaterialName(12), "GlassCustomTilingTextureArrays");
  EXPECT_EQ(rend::getBlockSubMeshMaterialName(4), "DifAsgNor_Block");
  EXPECT_EQ(rend::getBlockTilingFactor(4), 16u);
  // 15 is past the known shader ids. Each getter falls back to a harmless value, an empty name or
  // a factor of 1, and raises its own assert, which is why the two are counted by separate texts.
  EXPECT_EQ(rend::getBlockSubMeshMaterialName(15), "");
  EXPECT_EQ(log.exactAssertCount("false && \"Invalid\""), 1u);
  EXPECT_EQ(rend::getBlockTilingFactor(15), 1u);
  EXPECT_EQ(log.exactAssertCount("false && \"Failed to get tiling factor for this shader id\""), 1u);
  EXPECT_EQ(rend::getBlockRenderQueueMask(15) & 0x4003F94703ull, 0u) << "the dynamic systems never draw 15";
}

// The creation rendering of one world without a group of its own: everything lands in the groups
// every world has.
class WorldGroupsTest : public ::testing::Test {
protected:
  // Returns the render id, but shapes name their body by uObject. The two must not be mixed up
  // when calling shape() or hostPart().
  uint32_t body(uint32_t uObject, uint8_t uKind) {
    CreationRendering::Description description;
    description.eKind = CreationRendering::GroupKind::Body;
    description.uObjectId = uObject;
    description.uBodyKind = uKind;
    return m_rendering.create(description);
  }
  // Takes the body's object id. No object id of its own is set, so a test that needs a host for a
  // controller uses hostPart() instead.
  uint32_t shape(uint32_t uBody) {
    CreationRendering::Description description;
    description.eKind = CreationRendering::GroupKind::Part;
    description.uParentBodyId = uBody;
    description.bChildShape = true;
    description.position = Vec3(0.25f);
    return m_rendering.create(description);
  }
  // A child shape of the body with its object id and colour.
  uint32_t hostPart(uint32_t uBody, uint32_t uObject, uint32_t uColor) {
    CreationRendering::Description description;
    description.eKind = CreationRendering::GroupKind::Part;
    description.uObjectId = uObject;
    description.uParentBodyId = uBody;
    description.bChildShape = true;
    description.uColor = uColor;
    description.position = Vec3(0.25f);
    return m_rendering.create(description);
  }
  // A controller's visuals hosted by the child shape uHost of the body.
  uint32_t controllerVisuals(uint32_t uBody, uint32_t uHost) {
    CreationRendering::Description description;
    description.eKind = CreationRendering::GroupKind::Part;
    // Offset by 900 so that the controller's object id differs from its host's: host 77 gives 977.
    description.uObjectId = 900 + uHost;
    description.uParentBodyId = uBody;
    description.bPlaced = true;
    description.uHostObjectId = uHost;
    description.position = Vec3(0.25f);
    return m_rendering.create(description);
  }
  // Goes from the world's render id to the id inside the group on each call, since that id changes
  // when a body changes group. Null means the shape is not drawn in the given group.
  rend::PartInstance* instanceIn(DynamicShapeGroup& group, uint32_t uRenderId) {
    return group.findPartInstance(m_rendering.getGroupId(uRenderId));
  }
  LogCapture m_log{LogCapture::Asserts::Apart};
  ShapeRenderingFixture m_fixture;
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
    // Object ids run 11, 12, 13, one for each row, because the earlier bodies stay in the world
    // and a repeated id would make the shape's parent ambiguous.
    body(++uObject, row.uKind);
    const uint32_t uShape = shape(uObject);
    DynamicShapeGroup& in = row.bGhostGroup ? m_rendering.getGhostGroup() : m_rendering.getDynamicGroup();
    DynamicShapeGroup& other = row.bGhostGroup ? m_rendering.getDynamicGroup() : m_rendering.getGhostGroup();
    ASSERT_NE(instanceIn(in, uShape), nullptr) << int(row.uKind);
    EXPECT_EQ(instanceIn(other, uShape), nullptr) << int(row.uKind);
    EXPECT_EQ(instanceIn(in, uShape)->arrPosition[0], 2);
  }
}

// A controller's visuals are shown on its host part's own entry: the part is drawn once, in its
// colour, with what the controller pushed, whether the push came before the part was drawn or
// after, and again when the part is drawn anew or repainted.
TEST_F(WorldGroupsTest, AControllersVisualsAreShownOnItsHostPartDrawnOnceInItsColour) {
  body(5, 0);
  CreationRendering::PartVisuals visuals;
  visuals.vecPoseWeights = {1.0f};
  visuals.bHasUvFrame = true;
  visuals.uUvFrame = 4;
  visuals.fGlow = 0.0f;
  // Hides "base"; the values above are likewise unlike those of a freshly drawn part, so each
  // check shows that the push arrived.
  visuals.vecSubMeshes = {{rend::subMeshNameHash("base"), false}};
  const uint32_t uVisuals = controllerVisuals(5, 77);
  ASSERT_TRUE(m_rendering.setPartVisuals(uVisuals, visuals)) << "pushed before its host is drawn";
  EXPECT_EQ(m_rendering.getGroupId(uVisuals), CreationRendering::kNoGroupId);
  const uint32_t uFirst = hostPart(5, 77, 0xFF2020FFu);
  const auto check = [&](uint32_t uHost, const char* szWhen) {
    SCOPED_TRACE(szWhen);
    DynamicShapeGroup& group = m_rendering.getDynamicGroup();
    EXPECT_EQ(group.m_uPartCount, 1u) << "the part is drawn once";
    // The visuals have no entry of their own; they share the host's.
    EXPECT_EQ(m_rendering.getGroupId(uVisuals), m_rendering.getGroupId(uHost));
    const rend::PartInstance* pInstance = instanceIn(group, uHost);
    ASSERT_NE(pInstance, nullptr);
    // The lowest byte is left out of the comparison because it holds the glow, checked by itself
    // below.
    EXPECT_EQ(pInstance->uColor & 0xFFFFFF00u, rend::gpuColourOf(0xFF2020FFu) & 0xFFFFFF00u) << "its colour";
    EXPECT_EQ(pInstance->arrPoseWeights[0], 65535u);
    EXPECT_EQ(pInstance->uUvFrame, 4u);
    EXPECT_EQ(pInstance->uColor & 0xFFu, 0u) << "the glow";
    EXPECT_EQ(group.m_bodies.m_vecPartCollections[0]->m_vecSubMeshMasks[0][0], ~2u);
  };
  check(uFirst, "pushed before");
  ASSERT_TRUE(m_rendering.remove(uFirst));
  EXPECT_EQ(m_rendering.getDynamicGroup().m_uPartCount, 0u);
  // The same object id, 77, is what joins the new part to the waiting visuals; the render id from
  // before plays no role.
  const uint32_t uAgain = hostPart(5, 77, 0xFF2020FFu);
  check(uAgain, "the part drawn anew");
  // Repainted where it stands: the entry is written again in the new colour (which resets its
  // glow) and still shows what the controller pushed.
  CreationRendering::Description repainted = *m_rendering.find(uAgain);
  repainted.uColor = 0xFF20FF20u;
  ASSERT_TRUE(m_rendering.update(uAgain, repainted));
  const rend::PartInstance* pRepainted = instanceIn(m_rendering.getDynamicGroup(), uAgain);
  ASSERT_NE(pRepainted, nullptr);
  EXPECT_EQ(pRepainted->uColor & 0xFFFFFF00u, rend::gpuColourOf(0xFF20FF20u) & 0xFFFFFF00u);
  EXPECT_EQ(pRepainted->uColor & 0xFFu, 0u) << "the glow stays off";
  EXPECT_EQ(pRepainted->arrPoseWeights[0], 65535u);
  visuals.fGlow = 1.0f;
  ASSERT_TRUE(m_rendering.setPartVisuals(uVisuals, visuals));
  // Looked up afresh instead of through the earlier pointer, so the check does not depend on the
  // entry having stayed in place.
  EXPECT_EQ(instanceIn(m_rendering.getDynamicGroup(), uAgain)->uColor & 0xFFu, 0xFFu) << "pushed after";
  // Another part on the body does not take them.
  const uint32_t uOther = hostPart(5, 78, 0xFF2020FFu);
  EXPECT_EQ(instanceIn(m_rendering.getDynamicGroup(), uOther)->uUvFrame, 0u);
  EXPECT_TRUE(m_log.asserts().empty());
}

TEST_F(WorldGroupsTest, AnAttachedGroupTakesThePlainBodiesAndGivesThemBack) {
  const uint32_t uPlain = body(1, 0), uMoving = body(2, 1);
  const uint32_t uPlainShape = shape(1), uMovingShape = shape(2);
  DynamicShapeGroup own;
  // The group is local to the test and is destroyed before the fixture's world, so it has to be
  // detached again before the test ends.
  m_rendering.setShapeGroup(&own);
  EXPECT_NE(instanceIn(own, uPlainShape), nullptr);
  EXPECT_EQ(m_rendering.getDynamicGroup().m_uPartCount, 1u) << "only the moving body's part stayed";
  EXPECT_NE(instanceIn(m_rendering.getDynamicGroup(), uMovingShape), nullptr);

  // A body that starts moving goes to the dynamic group with its shapes.
  CreationRendering::Description description = *m_rendering.find(uPlain);
  description.uBodyKind = 1;
  // The change of kind is applied through update; the shape keeps its render id and follows its
  // body, although its id inside the group is a new one.
  ASSERT_TRUE(m_rendering.update(uPlain, description));
  EXPECT_EQ(own.m_uPartCount, 0u);
  EXPECT_NE(instanceIn(m_rendering.getDynamicGroup(), uPlainShape), nullptr);
  description.uBodyKind = 0;
  ASSERT_TRUE(m_rendering.update(uPlain, description));
  EXPECT_NE(instanceIn(own, uPlainShape), nullptr);

  // Detached (its owner is destroying it): the plain body comes back to the dynamic group.
  m_rendering.setShapeGroup(nullptr);
  // The plain body's part has joined the moving body's part, which never left.
  EXPECT_EQ(m_rendering.getDynamicGroup().m_uPartCount, 2u);
  EXPECT_NE(instanceIn(m_rendering.getDynamicGroup(), uPlainShape), nullptr);
  EXPECT_TRUE(m_rendering.remove(uMoving));
  EXPECT_EQ(m_rendering.getDynamicGroup().m_uPartCount, 1u) << "a body takes its shapes out with it";
  EXPECT_TRUE(m_log.asserts().empty());
}

} // namespace

} // namespace dynamic_shape_group_test
