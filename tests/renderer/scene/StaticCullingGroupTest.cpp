// Static culling groups: slots reused last freed first and blank again, the bit set's growth, instance bounds
// from the sub-mesh boxes, the changed-bounds reports, clearing a group for reuse and the map that hands
// groups out by id, with its limit and compaction.
#include "renderer/StaticCullingGroup.h"
#include "Resources/MeshResource.h"
#include "core/math/Transform.h"
#include "support/LogCapture.h"

#include <glm/gtc/packing.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace static_culling_group_test {

namespace {

// One level of detail with a sub-mesh per box.
Renderable renderableWith(const std::vector<Aabb>& vecBoxes) {
  // The constructor sizes level 0 to one sub-mesh per box, so the loops below fill existing
  // entries and sub-mesh i always carries box i.
  Renderable renderable(Renderable::Asset, 1, uint32_t(vecBoxes.size()));
  for (size_t i = 0; i < vecBoxes.size(); ++i)
    renderable.m_vecLods[0].m_vecSubMeshes[i].m_bounds = vecBoxes[i];
  // The mask (bits 4 and 5) goes on the renderable as well as on its sub-meshes, and the
  // instance's pass mask is checked against the same 0x30 further down.
  renderable.m_uPassMask = 0x30;
  for (Renderable::SubMesh& subMesh : renderable.m_vecLods[0].m_vecSubMeshes)
    subMesh.m_uPassMask = 0x30;
  return renderable;
}

Aabb box(Vec3 min, Vec3 max) { return Aabb::fromMinMax(min, max); }

// The free list works as a stack and is used up before the table grows, so a slot index names an
// instance just until that instance is freed.
TEST(StaticCullingGroup, FreedSlotsComeBackLastFreedFirst) {
  StaticCullingGroupMap map;
  StaticCullingGroup& group = *map.getOrCreate(5);
  Renderable renderable = renderableWith({box(Vec3(-1.0f), Vec3(1.0f))});
  Transform at;
  for (uint32_t u = 0; u < 3; ++u)
    EXPECT_EQ(group.allocateInstance(renderable, at), u);
  // Freeing 1 and then 2 leaves 2 on top, so the next placements get 2, then 1, and then the new
  // slot 3 once the list is empty.
  group.freeInstance(1);
  group.freeInstance(2);
  // The count is of live instances, not of slots: three placed less two freed is 1, while the
  // table still has three slots.
  EXPECT_EQ(group.m_instance.uCount, 1u);
  EXPECT_FALSE(group.isInstanceUsed(2));
  EXPECT_EQ(group.allocateInstance(renderable, at), 2u);
  EXPECT_EQ(group.allocateInstance(renderable, at), 1u);
  EXPECT_EQ(group.allocateInstance(renderable, at), 3u);
  EXPECT_EQ(group.m_instance.uCount, 4u);
  EXPECT_EQ(group.m_instance.vecRecord.size(), 4u) << "every per-slot list has one entry per slot";
  EXPECT_EQ(group.m_instance.draws.slotCount(), 4u);
}

TEST(StaticCullingGroup, AReusedSlotKeepsNothingOfItsFormerInstance) {
  StaticCullingGroupMap map;
  StaticCullingGroup& group = *map.getOrCreate(0);
  // Two sub-meshes here and one in the plain renderable, so reusing the slot must also cut its
  // level from two draw records to one.
  Renderable tinted = renderableWith({box(Vec3(-1.0f), Vec3(1.0f)), box(Vec3(0.0f), Vec3(2.0f))});
  Renderable plain = renderableWith({box(Vec3(-1.0f), Vec3(1.0f))});
  Transform at;
  const uint32_t uSlot = group.allocateInstance(tinted, at);
  // What an owner writes after placing: a tint, colours, pose weights, a flag and a UV frame.
  group.m_instance.vecRecord[uSlot].uTint = 0x20C02000u;
  // The level hands out the stored records themselves, so these writes land in the group and would
  // show up in the next instance if placing did not reset them.
  for (StaticDrawRecord& draw : group.m_instance.draws.level(uSlot, 0)) {
    draw.uColor = 0x20C020FFu;
    draw.arrParams[0] = 65535;
    draw.uFlag = 1;
    draw.uUvFrame = 3;
  }
  group.freeInstance(uSlot);
  // The slot just freed is the next one given out, which puts the plain renderable exactly where
  // the marked records were; the checks below mean nothing in another slot, hence the ASSERT.
  ASSERT_EQ(group.allocateInstance(plain, at), uSlot);
  EXPECT_EQ(group.m_instance.vecRecord[uSlot].uTint, 0u) << "an instance shown without a tint has none";
  ASSERT_EQ(group.m_instance.draws.levelCount(uSlot), 1u);
  ASSERT_EQ(group.m_instance.draws.level(uSlot, 0).size(), 1u);
  const StaticDrawRecord& draw = group.m_instance.draws.level(uSlot, 0)[0];
  EXPECT_EQ(draw.uColor, 0u);
  EXPECT_EQ(draw.arrParams[0], 0u);
  EXPECT_EQ(draw.uFlag, 0u);
  EXPECT_EQ(draw.uUvFrame, 0u);
  // A draw record points at the renderable's own sub-mesh and holds no copy, so the renderable
  // must stay alive and its sub-mesh list unmoved while the instance is placed.
  EXPECT_EQ(draw.pSubMesh, &plain.m_vecLods[0].m_vecSubMeshes[0]);
}

// The word count is slots / 32 + 1: 31 slots need one word, 32 already have two although bits 0 to
// 31 fit in the first, and 64 have three. There is thus a word ready for the next slot index at
// every size tried.
TEST(StaticCullingGroup, TheBitSetGrowsAWordBeforeItIsFull) {
  struct Case {
    uint32_t uSlots;
    size_t uWords;
  } arrCases[] = {{1, 1}, {31, 1}, {32, 2}, {63, 2}, {64, 3}};
  for (const Case& c : arrCases) {
    // A new map for each case, so the slots start at 0 and the word count depends on this case's
    // placements alone.
    StaticCullingGroupMap map;
    StaticCullingGroup& group = *map.getOrCreate(0);
    Renderable renderable = renderableWith({box(Vec3(0.0f), Vec3(1.0f))});
    Transform at;
    for (uint32_t u = 0; u < c.uSlots; ++u)
      group.allocateInstance(renderable, at);
    EXPECT_EQ(group.m_instance.vecUsed.size(), c.uWords) << c.uSlots;
    EXPECT_TRUE(group.isInstanceUsed(c.uSlots - 1)) << c.uSlots;
  }
}

// Empty boxes add nothing to the union, and one infinite box makes the whole instance infinite,
// wherever it stands. In the finite case the union is (-2, 0, 0) to (1, 3, 1), which the move by
// 10 along x turns into (8, 0, 0) to (11, 3, 1).
TEST(StaticCullingGroup, TheInstanceBoxIsTheUnionOfItsSubMeshBoxesWhereItStands) {
  Aabb infinite;
  infinite.m_uState = Aabb::Infinite;
  struct Case {
    const char* szName;
    std::vector<Aabb> vecBoxes;
    Aabb expected;
  } arrCases[] = {
      {"all empty", {NullAabb, NullAabb}, NullAabb},
      {"one infinite", {box(Vec3(0.0f), Vec3(1.0f)), infinite}, infinite},
      {"two finite, moved by (10, 0, 0)",
       {box(Vec3(0.0f), Vec3(1.0f)), NullAabb, box(Vec3(-2.0f, 0.0f, 0.0f), Vec3(0.0f, 3.0f, 1.0f))},
       box(Vec3(8.0f, 0.0f, 0.0f), Vec3(11.0f, 3.0f, 1.0f))},
  };
  for (const Case& c : arrCases) {
    StaticCullingGroupMap map;
    StaticCullingGroup& group = *map.getOrCreate(0);
    Renderable renderable = renderableWith(c.vecBoxes);
    // The quaternion takes w first, so (1, 0, 0, 0) is no rotation and the expected boxes are
    // merely shifted.
    Transform at(Vec3(10.0f, 0.0f, 0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
    const uint32_t uSlot = group.allocateInstance(renderable, at);
    EXPECT_TRUE(group.m_instance.vecAabb[uSlot] == c.expected) << c.szName;
    EXPECT_EQ(group.m_instance.vecPassMask[uSlot], 0x30u) << c.szName;
    ASSERT_EQ(group.m_instance.draws.levelCount(uSlot), 1u);
    // A sub-mesh with an empty box still gets its draw record, which keeps record i matched to
    // sub-mesh i.
    ASSERT_EQ(group.m_instance.draws.level(uSlot, 0).size(), c.vecBoxes.size()) << c.szName;
    EXPECT_EQ(group.m_instance.draws.level(uSlot, 0)[0].pSubMesh, &renderable.m_vecLods[0].m_vecSubMeshes[0]);
    EXPECT_EQ(group.m_instance.draws.level(uSlot, 0)[0].arrRows[0].w, 10.0f) << "row 0 carries x";
    // The level's bounds run parallel to its draw records, each entry pointing at the record it
    // stands for. A pointer left on another record would pair a box with the wrong sub-mesh.
    EXPECT_EQ(group.m_instance.draws.levelBounds(uSlot, 0)[0].pDraw,
              &group.m_instance.draws.level(uSlot, 0)[0]);
  }
}

// One placement with translation, rotation and uniform scale together, so that a swapped index, a
// transposed matrix or a forgotten scale each gives a wrong number in some check.
TEST(StaticCullingGroup, TheRecordHoldsTheMatrixItsInverseAndTheBoxCentre) {
  StaticCullingGroupMap map;
  StaticCullingGroup& group = *map.getOrCreate(0);
  Renderable renderable = renderableWith({box(Vec3(-1.0f), Vec3(1.0f))});
  // A quarter turn about x: row 1 becomes (0, 0, -2), row 2 (0, 2, 0).
  const float fHalf = std::sqrt(0.5f);
  // With w and x both the square root of one half, the half angle is 45 degrees, so the turn is 90
  // degrees about x.
  Transform at(Vec3(4.0f, 5.0f, 6.0f), Quat(fHalf, fHalf, 0.0f, 0.0f), Vec3(2.0f));
  const uint32_t uSlot = group.allocateInstance(renderable, at);
  const StaticInstanceRecord& record = group.m_instance.vecRecord[uSlot];
  EXPECT_EQ(record.fTranslationX, 4.0f);
  EXPECT_EQ(record.fTranslationY, 5.0f);
  // The matrix terms are half floats. 2 and 6 are exact in that format and can be compared for
  // equality; the terms that pass through the rotation carry rounding and get a tolerance.
  EXPECT_EQ(glm::unpackHalf1x16(record.arrMatrix[0]), 2.0f) << "row 0 x";
  // A plain row by row layout would have row 1 z at index 5, but it is expected at 4. Whatever
  // decodes this array has to follow the record's own order.
  EXPECT_NEAR(glm::unpackHalf1x16(record.arrMatrix[4]), -2.0f, 1e-3f) << "row 1 z comes fifth";
  EXPECT_NEAR(glm::unpackHalf1x16(record.arrMatrix[7]), 2.0f, 1e-3f) << "row 2 y comes eighth";
  EXPECT_NEAR(glm::unpackHalf1x16(record.arrMatrix[3]), 0.0f, 1e-3f);
  EXPECT_EQ(glm::unpackHalf1x16(record.arrMatrix[9]), 6.0f) << "z position last";
  // The inverse undoes the scale as well as the turn: a scale of 2 gives 1 / 2 on the axis that
  // the rotation leaves alone.
  EXPECT_FLOAT_EQ(record.arrInverse[0], 0.5f);
  // Index 5 is 3 * 1 + 2, column by column. The sign tells the layouts apart: the transposed
  // matrix would have +0.5 here.
  EXPECT_NEAR(record.arrInverse[5], -0.5f, 1e-6f) << "column 1, row 2 of the inverse";
  // The box is centred on the origin of the mesh, so its centre in the world is the translation
  // itself, z = 6.
  EXPECT_NEAR(record.arrCentre[2], 6.0f, 1e-5f);
  const Vec4& sphere = group.m_instance.vecSphere[uSlot];
  EXPECT_NEAR(sphere.w, -std::sqrt(12.0f), 1e-5f) << "half the diagonal of a 4 m cube, negated";
  // The box of half size 1 scaled by 2 has half size 2, and sqrt(4 + 4 + 4) is the radius. This
  // list stores it positive and vecSphere negative, so w cannot be carried from one to the other
  // unchanged.
  EXPECT_NEAR(group.m_instance.vecCullSphere[uSlot].sphere.w, std::sqrt(12.0f), 1e-5f);
}

// The map gathers the spheres of every change in one list, and nothing empties it during this
// test, so the sizes add up: one for placing, two for moving, one for freeing.
TEST(StaticCullingGroup, PlacingMovingAndFreeingReportTheBoundsThatChanged) {
  StaticCullingGroupMap map;
  StaticCullingGroup& group = *map.getOrCreate(0);
  Renderable renderable = renderableWith({box(Vec3(0.0f), Vec3(2.0f))});
  Transform at;
  const uint32_t uSlot = group.allocateInstance(renderable, at);
  EXPECT_EQ(map.getChangedBounds().size(), 1u);
  // Cleared by hand because placing is a change too; otherwise the flag checked after the move
  // would prove nothing.
  group.m_instance.bChanged = false;
  Transform moved(Vec3(100.0f, 0.0f, 0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
  group.setInstance(uSlot, renderable, moved, false);
  ASSERT_EQ(map.getChangedBounds().size(), 3u) << "moving reports the old sphere, then the new";
  // The box from 0 to 2 has its centre at x = 1, and moved by 100 at x = 101. Both spheres are
  // needed, since what was seen at the old place changes as well as what is seen at the new one.
  EXPECT_EQ(map.getChangedBounds()[1].x, 1.0f);
  EXPECT_EQ(map.getChangedBounds()[2].x, 101.0f);
  EXPECT_TRUE(group.m_instance.bChanged);
  group.freeInstance(uSlot);
  EXPECT_EQ(map.getChangedBounds().size(), 4u);
}

TEST(StaticCullingGroup, FreeingTwiceOrOutOfRangeChangesNothing) {
  // Asserts are kept apart from the log messages here: the double free is looked up with count,
  // the index checks with assertCount.
  LogCapture log(LogCapture::Asserts::Apart);
  StaticCullingGroupMap map;
  StaticCullingGroup& group = *map.getOrCreate(0);
  Renderable renderable = renderableWith({box(Vec3(0.0f), Vec3(1.0f))});
  Transform at;
  group.allocateInstance(renderable, at);
  group.allocateInstance(renderable, at);
  group.freeInstance(0);
  group.freeInstance(0);
  EXPECT_EQ(log.count("Double freed static instance! "), 1u);
  // Two slots exist, so 7 is past the end. The call reports the failed condition and returns
  // without touching the table.
  group.freeInstance(7);
  EXPECT_EQ(log.assertCount("uIndex < m_instance.vecAabb.size()"), 1u);
  // Setting checks the index in the same way and does not grow the table to reach it; new slots
  // come from allocateInstance.
  group.setInstance(7, renderable, at, true);
  EXPECT_EQ(log.assertCount("uIndex < m_instance.vecAabb.size()"), 2u);
  EXPECT_EQ(group.m_instance.uCount, 1u);
  // Slot 0 is listed once although it was freed twice. Listed twice, it would be handed to two
  // later instances, which would then overwrite each other.
  EXPECT_EQ(group.m_instance.vecFree.size(), 1u);
}

TEST(StaticCullingGroup, ClutterSlotsHoldTheirBoxRecordAndKind) {
  StaticCullingGroupMap map;
  StaticCullingGroup& group = *map.getOrCreate(3);
  MeshResource mesh;
  mesh.m_vecSubMeshBounds = {box(Vec3(-1.0f, -1.0f, 0.0f), Vec3(1.0f, 1.0f, 2.0f))};
  // The last argument, 4, divides the box's horizontal extent and leaves its height alone: x runs
  // 10 - 1 / 4 to 10 + 1 / 4, while z runs 3 + 0 to 3 + 2.
  const uint32_t uSlot = group.allocateClutter(&mesh, 0x1A5, Vec3(10.0f, 20.0f, 3.0f), Vec3(0.0f, 0.0f, 1.0f),
                                               0x11223344u, 4.0f);
  EXPECT_TRUE(group.m_clutter.vecAabb[uSlot] == box(Vec3(9.75f, 19.75f, 3.0f), Vec3(10.25f, 20.25f, 5.0f)));
  const ClutterInstance& instance = group.m_clutter.vecInstance[uSlot];
  EXPECT_EQ(instance.fX, 10.0f);
  EXPECT_EQ(glm::unpackHalf1x16(instance.uHeight), 3.0f);
  EXPECT_EQ(glm::unpackHalf1x16(instance.arrNormal[2]), 1.0f);
  // The upper three bytes come from the colour 0x11223344 and its low byte 0x44 is replaced by
  // 0xA5, the low byte of kind 0x1A5.
  EXPECT_EQ(instance.uKindColor, 0x112233A5u) << "the low byte is the kind's";
  // The full kind is kept in a list of its own, because the byte packed into the instance has lost
  // the 0x100.
  EXPECT_EQ(group.m_clutter.vecKind[uSlot], 0x1A5u);
  EXPECT_EQ(group.m_clutter.uCount, 1u);
}

TEST(StaticCullingGroup, FreeingClutterSkipsItemsWithoutSlotAndEmptiesTheList) {
  LogCapture log;
  StaticCullingGroupMap map;
  StaticCullingGroup& group = *map.getOrCreate(9);
  // Clutter may be placed without a mesh and still takes a slot, which is all that the freeing
  // below needs.
  const uint32_t uA = group.allocateClutter(nullptr, 1, Vec3(0.0f), Vec3(0.0f, 0.0f, 1.0f), 0, 1.0f);
  const uint32_t uB = group.allocateClutter(nullptr, 1, Vec3(0.0f), Vec3(0.0f, 0.0f, 1.0f), 0, 1.0f);
  // The first and last items free uA and uB. The second has no slot, and the third names group 42,
  // which this map never created, so both are passed over. If the third did free uB in group 9,
  // the last would be logged as a double free.
  std::vector<StaticCullingGroup::ClutterItem> vecItems = {
      {9, int32_t(uA)}, {9, -1}, {42, int32_t(uB)}, {9, int32_t(uB)}};
  StaticCullingGroup::freeClutter(map, vecItems);
  EXPECT_TRUE(vecItems.empty());
  EXPECT_EQ(group.m_clutter.uCount, 0u);
  EXPECT_EQ(log.count("Double freed clutter! "), 0u);
  // The list was emptied by the first call, so calling again with it does nothing. Emptying it is
  // what keeps an owner from freeing its clutter twice.
  StaticCullingGroup::freeClutter(map, vecItems);
  std::vector<StaticCullingGroup::ClutterItem> vecAgain = {{9, int32_t(uA)}};
  StaticCullingGroup::freeClutter(map, vecAgain);
  // A new list with an old slot does get as far as the group, which logs it and leaves the free
  // list at two entries.
  EXPECT_EQ(log.count("Double freed clutter! "), 1u);
  EXPECT_EQ(group.m_clutter.vecFree.size(), 2u);
}

TEST(StaticCullingGroup, ClearingEmptiesBothTablesButKeepsIdOwnerAndStorage) {
  StaticCullingGroupMap map;
  StaticCullingGroup& group = *map.getOrCreate(77);
  Renderable renderable = renderableWith({box(Vec3(0.0f), Vec3(1.0f))});
  Transform at;
  // Forty instances take the bit set past its first 32-bit word, so clearing has more than one
  // word to drop.
  for (int i = 0; i < 40; ++i)
    group.allocateInstance(renderable, at);
  group.allocateClutter(nullptr, 2, Vec3(0.0f), Vec3(0.0f, 0.0f, 1.0f), 0, 1.0f);
  // The counter and the bounds are written directly, so that clearing has values other than the
  // defaults to reset.
  group.m_clutter.arrCounters[2] = 5;
  group.m_instance.bounds = box(Vec3(0.0f), Vec3(1.0f));
  ASSERT_FALSE(group.isEmpty());
  const size_t uCapacity = group.m_instance.vecRecord.capacity();
  group.clear();
  EXPECT_TRUE(group.isEmpty());
  EXPECT_EQ(group.getId(), 77u);
  EXPECT_EQ(group.getOwner(), &map);
  EXPECT_TRUE(group.m_instance.vecAabb.empty());
  EXPECT_TRUE(group.m_instance.vecUsed.empty());
  EXPECT_EQ(group.m_instance.draws.slotCount(), 0u);
  EXPECT_EQ(group.m_instance.draws.heldRecords(), 0u);
  EXPECT_TRUE(group.m_clutter.vecInstance.empty());
  EXPECT_EQ(group.m_clutter.arrCounters[2], 0u);
  EXPECT_TRUE(group.m_instance.bounds == NullAabb);
  // Clearing also drops the change marks, so a group taken up again does not begin with changes of
  // its former use pending.
  EXPECT_FALSE(group.m_instance.bChanged);
  EXPECT_FALSE(group.m_clutter.bChanged);
  EXPECT_EQ(group.m_instance.vecRecord.capacity(), uCapacity) << "a reused slot refills without allocating";
  // Slots are numbered from 0 again, so any index held from before the clear now refers to another
  // instance or to none.
  EXPECT_EQ(group.allocateInstance(renderable, at), 0u);
}

TEST(StaticCullingGroupMap, HandsOutOneGroupPerIdUpToItsLimit) {
  LogCapture log;
  StaticCullingGroupMap map;
  StaticCullingGroup* pFirst = map.getOrCreate(12);
  EXPECT_EQ(map.getOrCreate(12), pFirst);
  // Group 12 counts towards the limit, so the loop starts at 1 and adds kMaxGroups - 1 more. The
  // ids from 1001 up cannot meet 12.
  for (uint32_t u = 1; u < StaticCullingGroupMap::kMaxGroups; ++u)
    ASSERT_NE(map.getOrCreate(1000 + u), nullptr);
  EXPECT_EQ(map.getGroupCount(), StaticCullingGroupMap::kMaxGroups);
  // A full map answers a new id with null and logs one error, so callers have to check the result
  // before using it.
  EXPECT_EQ(map.getOrCreate(5), nullptr);
  EXPECT_EQ(log.errorCount(), 1u);
  EXPECT_EQ(map.getOrCreate(12), pFirst) << "a group that exists is still found when the map is full";
}

// A group survives if either of its tables is in use: B holds an instance and D just clutter. A
// was never filled and C was filled and freed again, and both count as empty.
TEST(StaticCullingGroupMap, CompactionRecyclesEmptyGroupsAndKeepsTheOthersFindable) {
  StaticCullingGroupMap map;
  Renderable renderable = renderableWith({box(Vec3(0.0f), Vec3(1.0f))});
  Transform at;
  StaticCullingGroup* pA = map.getOrCreate(1);
  StaticCullingGroup* pB = map.getOrCreate(2);
  StaticCullingGroup* pC = map.getOrCreate(3);
  StaticCullingGroup* pD = map.getOrCreate(4);
  pB->allocateInstance(renderable, at);
  pD->allocateClutter(nullptr, 0, Vec3(0.0f), Vec3(0.0f, 0.0f, 1.0f), 0, 1.0f);
  pC->allocateInstance(renderable, at);
  pC->freeInstance(0);
  map.compact();
  EXPECT_EQ(map.getGroupCount(), 2u);
  // Groups that are kept stay at their address, so pointers to them remain valid across a
  // compaction.
  EXPECT_EQ(map.find(2), pB);
  EXPECT_EQ(map.find(4), pD);
  EXPECT_EQ(map.find(1), nullptr);
  EXPECT_EQ(map.find(3), nullptr);
  StaticCullingGroup* pE = map.getOrCreate(5);
  // The storage of an emptied group is given to a new id, so a pointer kept to A or C may now lead
  // to group 5. After a compaction such groups must be looked up by id again.
  EXPECT_TRUE(pE == pA || pE == pC) << "a recycled slot is handed out again";
  EXPECT_TRUE(pE->isEmpty());
  EXPECT_EQ(pE->getId(), 5u);
}

// The id has floor(x / 32) in its low 16 bits and floor(y / 32) in its high 16 bits, negative
// cells in two's complement. (-32, -33) gives cells -1 and -2, hence 0xFFFE in the high half and
// 0xFFFF in the low. Rounding towards zero instead would put -0.1 into cell 0 and merge the cells
// on both sides of the axis.
TEST(StaticCullingGroup, GroupIdsAreThe32MetreCellsOfAPosition) {
  struct Case {
    float fX, fY;
    uint32_t uId;
  } arrCases[] = {
      {0.0f, 0.0f, 0u},
      {31.9f, 31.9f, 0u},
      {32.0f, 0.0f, 1u},
      {0.0f, 64.0f, 2u << 16},
      {-0.1f, 0.0f, 0xFFFFu},
      {0.0f, -0.1f, 0xFFFF0000u},
      {-32.0f, -33.0f, 0xFFFEFFFFu},
  };
  for (const Case& c : arrCases)
    EXPECT_EQ(StaticCullingGroup::groupIdAt(c.fX, c.fY), c.uId) << c.fX << ", " << c.fY;
}

} // namespace

namespace {

TEST(StaticCullingGroupSortKey, TheMaterialSortFieldIsTheHighHalfAndTheSubMeshFieldTheLowHalf) {
  struct Case {
    const char* szName;
    uint32_t uMaterial;
    uint16_t uSubMesh;
    uint32_t uKey;
  } arrCases[] = {
      {"both zero", 0, 0, 0},
      {"sub-mesh only", 0, 0x1234, 0x1234},
      {"material only", 7, 0, 0x70000},
      {"both", 3, 0xFFFF, 0x3FFFF},
      {"the material's high bits fall out", 0x12345, 0x0001, 0x23450001},
  };
  // The material is shifted up by 16 bits, so 0x12345 keeps 0x2345 and shares its sort field with
  // every material that has the same low 16 bits. The order by material holds for ids below
  // 0x10000.
  for (const Case& c : arrCases)
    EXPECT_EQ(staticSortKey(c.uMaterial, c.uSubMesh), c.uKey) << c.szName;

  // Keys order by material first, then by sub-mesh.
  struct Order {
    const char* szName;
    uint32_t uMaterialA;
    uint16_t uSubMeshA;
    uint32_t uMaterialB;
    uint16_t uSubMeshB;
  } arrOrders[] = {
      {"a lower material comes first whatever its sub-mesh", 1, 0xFFFF, 2, 0},
      {"within a material the lower sub-mesh", 5, 3, 5, 4},
  };
  // In the first case 0x1FFFF is still below 0x20000: the largest sub-mesh field cannot carry into
  // the material's half.
  for (const Order& o : arrOrders)
    EXPECT_LT(staticSortKey(o.uMaterialA, o.uSubMeshA), staticSortKey(o.uMaterialB, o.uSubMeshB)) << o.szName;
}

TEST(StaticCullingGroupSortKey, EverySubMeshOfEveryLevelIsKeyedByItsMaterialAndItsOwnId) {
  Renderable renderable(Renderable::Asset, 2, 2);
  uint32_t uMaterial = 40;
  for (Renderable::Lod& lod : renderable.m_vecLods)
    for (Renderable::SubMesh& subMesh : lod.m_vecSubMeshes) {
      subMesh.m_bounds = box(Vec3(0.0f), Vec3(1.0f));
      // Materials 40 to 43, a different one for each sub-mesh, so a key taken from the wrong level
      // or sub-mesh cannot match by chance.
      subMesh.m_uMaterialId = uMaterial++;
    }
  StaticCullingGroupMap map;
  StaticCullingGroup& group = *map.getOrCreate(0);
  Transform at;
  const uint32_t uSlot = group.allocateInstance(renderable, at);
  for (size_t uLod = 0; uLod < 2; ++uLod)
    for (size_t uSub = 0; uSub < 2; ++uSub) {
      const Renderable::SubMesh& subMesh = renderable.m_vecLods[uLod].m_vecSubMeshes[uSub];
      const uint32_t uKey = group.m_instance.draws.levelBounds(uSlot, uint32_t(uLod))[uSub].uSortKey;
      EXPECT_EQ(uKey >> 16, subMesh.m_uMaterialId) << uLod << " " << uSub;
      // Sub-mesh ids are wider than the field, so the key holds the low 16 bits and the id is
      // masked before comparing.
      EXPECT_EQ(uKey & 0xFFFFu, subMesh.getId() & 0xFFFFu) << uLod << " " << uSub;
    }
  // A sub-mesh given another material is keyed anew when the instance is set again.
  renderable.m_vecLods[0].m_vecSubMeshes[1].m_uMaterialId = 2;
  // The key is stored with the bounds at the time of setting, so changing the renderable alone
  // would leave this sub-mesh sorted under its old material 41.
  group.setInstance(uSlot, renderable, at, false);
  EXPECT_EQ(group.m_instance.draws.levelBounds(uSlot, 0)[1].uSortKey >> 16, 2u);
}

} // namespace

} // namespace static_culling_group_test
