// Blueprint ghosts: what a blueprint, a single shape and the pool's requests turn into, read from
// a small shape set of our own (a block, a part, a spring and a generic rotational joint).
#include "visualization/BlueprintVisualization.h"
#include "visualization/BlueprintVisualizationManager.h"
#include "visualization/GhostCollection.h"
#include "visualization/ShapeVisualization.h"
#include "visualization/VisualizationShapeRenderSystem.h"

#include "core/ShapeGridData.h"
#include "renderer/CreationRendering.h"
#include "support/ShapeTestFixture.h"

#include <json/reader.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace blueprint_visualization_test {

namespace {

constexpr const char* kBlock = "b10cb10c-0000-4000-8000-000000000001";
constexpr const char* kPart = "9a879a87-0000-4000-8000-000000000002";
constexpr const char* kSpring = "5b1a95b1-0000-4000-8000-000000000003";
constexpr const char* kGeneric = "6e6e6e6e-0000-4000-8000-000000000004";

Json::Value parse(const std::string& sText) {
  Json::Value value;
  Json::Reader().parse(sText, value);
  return value;
}

class BlueprintGhost : public ShapeTestFixture {
protected:
  void SetUp() override {
    ShapeTestFixture::SetUp();
    loadSet(std::string(R"({"blockList": [{"uuid": ")") + kBlock + R"(", "dif": "$GAME_DATA/b.tga"}],
        "partList": [)" +
            partEntry(kPart, "", R"("box": {"x": 1, "y": 2, "z": 3})") + ", " +
            partEntry(kSpring, R"("spring": {})") + ", " +
            partEntry(kGeneric, R"("genericRotational": {})",
                      R"("cylinder": {"diameter": 1, "depth": 1, "axis": "Z"})") +
            "]}");
    g_rigworkShapeManager = &manager();
  }
  void TearDown() override {
    g_rigworkShapeManager = nullptr;
    ShapeTestFixture::TearDown();
  }
};

// Two bodies: a block and two parts on the first (both parts name joint 5), an unreadable child
// and a generic rotational joint on the second; joint 7 is named by no child.
TEST_F(BlueprintGhost, ABlueprintGivesOneGhostBodyPerBodyAndDrawsEachReferencedJointOnce) {
  const Json::Value blueprint = parse(
      std::string(R"({
    "bodies": [
      {"childs": [
        {"shapeId": ")") +
      kBlock + R"(", "pos": {"x": 0, "y": 0, "z": 0}, "bounds": {"x": 2, "y": 1, "z": 1}, "color": "FF0000"},
        {"shapeId": ")" +
      kPart + R"(", "pos": {"x": 4, "y": 0, "z": 0}, "joints": [{"id": 5}]},
        {"shapeId": ")" +
      kPart + R"(", "pos": {"x": 8, "y": 0, "z": 0}, "joints": [{"id": 5}, {"id": 9}]}]},
      {"childs": [
        {"shapeId": "not-a-uuid", "pos": {"x": 0, "y": 0, "z": 0}},
        {"shapeId": ")" +
      kBlock + R"(", "pos": {"x": 0, "y": 0, "z": 4}, "bounds": {"x": 1, "y": 1, "z": 1}}]}],
    "joints": [
      {"id": 5, "shapeId": ")" +
      kSpring + R"(", "posA": {"x": 4, "y": 0, "z": 1}, "zaxisA": 3, "xaxisA": 1},
      {"id": 7, "shapeId": ")" +
      kSpring + R"(", "posA": {"x": 0, "y": 0, "z": 0}, "zaxisA": 3, "xaxisA": 1},
      {"id": 9, "shapeId": ")" +
      kGeneric + R"(", "posA": {"x": 8, "y": 0, "z": 1}, "zaxisA": 3, "xaxisA": 1}]})");
  BlueprintVisualization ghost;
  ghost.loadFromJson(blueprint);
  const GhostShapeSet& set = ghost.getPendingSet();
  ASSERT_EQ(set.vecBodies.size(), 2u);
  ASSERT_TRUE(set.vecBodies[0].pGrid);
  ASSERT_TRUE(set.vecBodies[1].pGrid);
  EXPECT_NE(set.vecBodies[0].pGrid->getCell(Vec3i(1, 0, 0)), 0u) << "the block's second cell";
  EXPECT_EQ(set.vecBodies[0].pGrid->getCell(Vec3i(2, 0, 0)), 0u);
  // Two parts and the spring once; no generic rotational joint, no unnamed joint.
  ASSERT_EQ(set.vecParts.size(), 3u);
  size_t uJoints = 0;
  for (const GhostPartEntry& part : set.vecParts) {
    if (part.uKind != GhostPartEntry::Joint) continue;
    ++uJoints;
    EXPECT_EQ(part.uuid, uuid(kSpring));
    // The joint's cell centre, moved along its z axis by (length 2 - 1) eighths of a metre.
    EXPECT_NEAR(part.position.x, 1.125f, 1e-5f);
    EXPECT_NEAR(part.position.z, 0.375f + 0.125f, 1e-5f);
    EXPECT_EQ(part.uBodyIndex, 0u);
  }
  EXPECT_EQ(uJoints, 1u);
  // A part sits at its cell corner plus its box's centre (1 x 2 x 3 cells).
  EXPECT_NEAR(set.vecParts[0].position.x, 1.0f + 0.125f, 1e-5f);
  EXPECT_NEAR(set.vecParts[0].position.y, 0.25f, 1e-5f);
  EXPECT_NEAR(set.vecParts[0].position.z, 0.375f, 1e-5f);
  EXPECT_TRUE(errorContains("BlueprintVisualization:156 Failed to find shape with uuid: {not-a-uuid}"))
      << allErrors();
}

TEST_F(BlueprintGhost, OneShapeGhostTakesThePlacementLookAndAnUnknownShapeLeavesOneEmptyBody) {
  struct Case {
    const char* szUuid;
    size_t uParts;
    bool bGrid;
  } arrCases[] = {{kBlock, 0, true}, {kPart, 1, false}, {"01234567-89ab-4cde-8f01-23456789abcd", 0, false}};
  for (const Case& c : arrCases) {
    BlueprintVisualization ghost;
    ghost.setShape(uuid(c.szUuid), Vec3i(2, 2, 1));
    const GhostShapeSet& set = ghost.getPendingSet();
    ASSERT_EQ(set.vecBodies.size(), 1u) << c.szUuid;
    EXPECT_EQ(set.vecParts.size(), c.uParts) << c.szUuid;
    EXPECT_EQ(bool(set.vecBodies[0].pGrid), c.bGrid) << c.szUuid;
    EXPECT_EQ(set.uQueueMask, 0xC00000000ull);
    EXPECT_EQ(set.uStyle, 4u);
    EXPECT_EQ(set.uRebuild, 1u);
  }
}

// The placement ghost is one slot of its ghost pool, registered by the pool with the shown world's
// ghost group: one collection of the visualisation's render system, in the placement queues; its
// style is the blocked one over the locked one over the buildable one; moving or turning it builds
// nothing, another item or size gives its slot back and builds it again (the pool hands the same
// slot out again, one generation on).
TEST_F(BlueprintGhost, ThePlacementGhostsStyleAndRebuildsFollowItsCandidate) {
  CreationRendering rendering;
  rendering.addWorld(1, false);
  rendering.setVisibleWorld(1);
  BlueprintVisualizationManager pool;
  ShapeVisualization ghost(&pool);
  ghost.setWorld(1);
  ShapeVisualization::Candidate candidate;
  candidate.bActive = true;
  candidate.shapeUuid = uuid(kBlock);
  candidate.box = Vec3i(1, 2, 1);
  struct Row {
    const char* szWhat;
    bool bIllegal, bLocked;
    Vec3 position;
    Uuid shape;
    Vec3i box;
    uint8_t uStyle;
    uint32_t uRebuilds;
  } const rows[] = {
      {"buildable", false, false, Vec3(0.0f), uuid(kBlock), Vec3i(1, 2, 1), 4, 1},
      {"locked, and moved", false, true, Vec3(1.0f, 0.0f, 0.0f), uuid(kBlock), Vec3i(1, 2, 1), 5, 1},
      {"blocked over locked", true, true, Vec3(2.0f, 0.0f, 0.0f), uuid(kBlock), Vec3i(1, 2, 1), 6, 1},
      {"blocked", true, false, Vec3(2.0f, 0.0f, 0.0f), uuid(kBlock), Vec3i(1, 2, 1), 6, 1},
      {"another size", false, false, Vec3(2.0f, 0.0f, 0.0f), uuid(kBlock), Vec3i(3, 1, 1), 4, 2},
      {"another item", false, false, Vec3(2.0f, 0.0f, 0.0f), uuid(kPart), Vec3i(3, 1, 1), 4, 3},
  };
  uint32_t uLastHandle = BlueprintVisualizationManager::kNoHandle, uReused = 0;
  std::map<uint32_t, uint32_t> mapGenerations; // slot index to the generation last handed out
  for (const Row& row : rows) {
    candidate.bIllegal = row.bIllegal;
    candidate.bLocked = row.bLocked;
    candidate.position = row.position;
    candidate.shapeUuid = row.shape;
    candidate.box = row.box;
    EXPECT_EQ(ghost.update(candidate), row.bIllegal) << row.szWhat;
    pool.update(1);
    EXPECT_TRUE(ghost.isShown()) << row.szWhat;
    EXPECT_EQ(ghost.getStyle(), row.uStyle) << row.szWhat;
    EXPECT_EQ(ghost.getRebuildCount(), row.uRebuilds) << row.szWhat;
    const BlueprintVisualization* pSlot = ghost.getGhost();
    ASSERT_NE(pSlot, nullptr) << row.szWhat;
    EXPECT_TRUE(pSlot->isRegistered()) << row.szWhat;
    EXPECT_EQ(pSlot->getRotation(), candidate.rotation) << row.szWhat;
    // A block's cells start at its lowest corner; a part stands at the candidate's centre.
    const Vec3 corner = row.position - Vec3(row.box) * 0.125f;
    EXPECT_EQ(pSlot->getPosition(), row.shape == uuid(kBlock) ? corner : row.position) << row.szWhat;
    VisualizationShapeRenderSystem* pSystem = VisualizationShapeRenderSystem::get();
    ASSERT_NE(pSystem, nullptr);
    // Of the system's collections only the ghost's pending set draws a body: the old slot's is gone.
    std::vector<const GhostCollection*> vecDrawing;
    for (const GhostCollection* pCollection : pSystem->getCollections())
      if (!pCollection->getEntries().empty()) vecDrawing.push_back(pCollection);
    ASSERT_NE(ghost.getCollection(), nullptr);
    EXPECT_EQ(vecDrawing, (std::vector<const GhostCollection*>{ghost.getCollection()})) << row.szWhat;
    EXPECT_EQ(ghost.getCollection()->getQueueMask(), ShapeVisualization::kQueueMask);
    EXPECT_EQ(ghost.getCollection()->findGroup(), &rendering.getWorldInstance(1)->getGhostGroup());
    EXPECT_EQ(ghost.getCollection()->getStyle(), row.uStyle) << row.szWhat;
    const uint32_t uHandle = ghost.getGhostHandle();
    if (uLastHandle != BlueprintVisualizationManager::kNoHandle && uHandle != uLastHandle) {
      // Built again: the old slot is given back (freed by the pool's update after the new one was
      // taken), and a slot given back earlier is handed out again a generation on.
      EXPECT_EQ(pool.get(uLastHandle), nullptr) << row.szWhat << ": the old handle is stale";
      auto it = mapGenerations.find(uHandle & 0xFFFFFFu);
      if (it != mapGenerations.end()) {
        EXPECT_EQ(uHandle >> 24, (it->second + 1) & 0xFF) << row.szWhat;
        ++uReused;
      }
    }
    mapGenerations[uHandle & 0xFFFFFFu] = uHandle >> 24;
    uLastHandle = uHandle;
  }
  EXPECT_EQ(uReused, 1u) << "the third build takes the first build's slot again";
  EXPECT_EQ(pool.getSlotCount(), 2u) << "two slots for three builds";
  // Kept out of the frame by its owner although its world is shown, and back.
  ghost.setGhostDrawn(false);
  ghost.update(candidate);
  pool.update(1);
  EXPECT_FALSE(ghost.getCollection()->isDrawn());
  ghost.setGhostDrawn(true);
  ghost.update(candidate);
  pool.update(1);
  EXPECT_TRUE(ghost.getCollection()->isDrawn());
  candidate.bActive = false;
  ghost.update(candidate);
  pool.update(1);
  EXPECT_FALSE(ghost.isShown());
  EXPECT_EQ(pool.get(uLastHandle), nullptr) << "its slot given back";
  EXPECT_TRUE(VisualizationShapeRenderSystem::get() == nullptr ||
              VisualizationShapeRenderSystem::get()->getCollections().empty())
      << "nothing of the ghost is left drawing";
}

// A kit's placement ghost is its whole blueprint (its joints too) in the placement look, from the
// kit's lowest corner; the same blueprint moved builds nothing, another one builds again.
TEST_F(BlueprintGhost, AKitsPlacementGhostIsItsBlueprintInThePlacementLook) {
  CreationRendering rendering;
  rendering.addWorld(1, false);
  rendering.setVisibleWorld(1);
  BlueprintVisualizationManager pool;
  ShapeVisualization ghost(&pool);
  ghost.setWorld(1);
  auto pKit = std::make_shared<const Json::Value>(parse(std::string(R"({"bodies": [{"childs": [
      {"shapeId": ")") + kBlock + R"(", "pos": {"x": 0, "y": 0, "z": 0}, "bounds": {"x": 2, "y": 1, "z": 1}},
      {"shapeId": ")" + kPart + R"(", "pos": {"x": 4, "y": 0, "z": 0}, "joints": [{"id": 5}]}]}],
    "joints": [{"id": 5, "shapeId": ")" + kSpring + R"(", "posA": {"x": 4, "y": 0, "z": 1}, "zaxisA": 3,
      "xaxisA": 1}]})"));
  ShapeVisualization::Candidate candidate;
  candidate.bActive = true;
  candidate.shapeUuid = uuid(kPart); // a kit is also a part of its own
  candidate.box = Vec3i(4, 1, 2);
  candidate.position = Vec3(1.0f, 2.0f, 3.0f);
  candidate.pBlueprint = pKit;
  ghost.update(candidate);
  pool.update(1);
  ASSERT_TRUE(ghost.isShown());
  EXPECT_TRUE(ghost.isFromBlueprint());
  EXPECT_EQ(ghost.getShownBlocks(), 1u);
  EXPECT_EQ(ghost.getShownParts(), 2u) << "the part and the joint it names";
  const BlueprintVisualization* pSlot = ghost.getGhost();
  ASSERT_NE(pSlot, nullptr);
  const GhostShapeSet& set = pSlot->getPendingSet();
  EXPECT_EQ(set.uQueueMask, ShapeVisualization::kQueueMask);
  EXPECT_EQ(set.uRebuild, 1u);
  ASSERT_EQ(set.vecBodies.size(), 1u) << "the blueprint's one body, no empty one beside it";
  ASSERT_TRUE(set.vecBodies[0].pGrid);
  EXPECT_NE(set.vecBodies[0].pGrid->getCell(Vec3i(1, 0, 0)), 0u);
  EXPECT_EQ(pSlot->getPosition(), candidate.position - Vec3(candidate.box) * 0.125f) << "from the corner";
  candidate.position = Vec3(2.0f, 2.0f, 3.0f);
  ghost.update(candidate);
  pool.update(1);
  EXPECT_EQ(ghost.getRebuildCount(), 1u) << "moved, not rebuilt";
  candidate.pBlueprint = std::make_shared<const Json::Value>(*pKit);
  ghost.update(candidate);
  pool.update(1);
  EXPECT_EQ(ghost.getRebuildCount(), 2u) << "another blueprint";
  candidate.pBlueprint = std::make_shared<const Json::Value>(Json::nullValue);
  ghost.update(candidate);
  pool.update(1);
  EXPECT_FALSE(ghost.isFromBlueprint()) << "a null blueprint leaves the item's own shape";
  EXPECT_EQ(ghost.getShownParts(), 1u);
}

TEST_F(BlueprintGhost, RegisteringTwiceIsRefusedWithAMessageAndKeepsTheFirstRegistration) {
  BlueprintVisualization ghost;
  ghost.setShape(uuid(kPart), Vec3i(1, 1, 1));
  ghost.addToRenderGroup();
  ASSERT_TRUE(ghost.isRegistered());
  const uint64_t uPart = ghost.getPendingSet().vecParts[0].uRenderId;
  EXPECT_NE(uPart, ~0ull);
  ghost.addToRenderGroup();
  EXPECT_TRUE(errorContains("BlueprintVisualization:986 Instance already exists in group")) << allErrors();
  EXPECT_EQ(ghost.getPendingSet().vecParts[0].uRenderId, uPart);
  ghost.removeFromRenderGroup();
  EXPECT_FALSE(ghost.isRegistered());
  EXPECT_EQ(ghost.getPendingSet().vecBodies[0].uRenderId, ~0u);
}

// Handles carry the slot's generation: a freed slot comes back one generation on, and after 256
// frees at generation 0 again; the old handle does nothing any more.
TEST(BlueprintPool, AFreedSlotReturnsWithTheNextGenerationAndItsOldHandleIsStale) {
  BlueprintVisualizationManager pool;
  const uint32_t uFirst = pool.allocate(3);
  ASSERT_EQ(uFirst, 0u);
  EXPECT_EQ(pool.get(uFirst)->getWorldId(), 3);
  pool.requestDestroy(uFirst);
  pool.update(3);
  EXPECT_EQ(pool.get(uFirst), nullptr);
  const uint32_t uSecond = pool.allocate(4);
  EXPECT_EQ(uSecond, 1u << 24) << "the same slot, one generation on";
  EXPECT_EQ(pool.getSlotCount(), 1u);
  // A stale handle's requests are dropped: its destroy does not free the new ghost.
  pool.requestDestroy(uFirst);
  pool.update(4);
  ASSERT_NE(pool.get(uSecond), nullptr);
  uint32_t uHandle = uSecond;
  for (int i = 1; i < 256; ++i) {
    pool.requestDestroy(uHandle);
    pool.update(4);
    uHandle = pool.allocate(4);
  }
  EXPECT_EQ(uHandle, 0u) << "256 frees bring the generation back to 0";
}

// In one frame a guide's rebuild comes before its destroy, and its add request is then stale.
TEST(BlueprintPool, UpdateDestroyAndAddOfOneHandleInAFrameRebuildThenFree) {
  BlueprintVisualizationManager pool;
  const uint32_t uHandle = pool.allocate(0);
  pool.requestAdd(uHandle);
  pool.requestUpdate(uHandle);
  pool.requestDestroy(uHandle);
  pool.update(0);
  EXPECT_EQ(pool.get(uHandle), nullptr);
  EXPECT_EQ(pool.getGeneration(0), 1u);
  EXPECT_EQ(pool.allocate(0), 1u << 24);
  EXPECT_EQ(pool.allocate(0), 1u) << "a second slot once the free one is taken";
}

} // namespace

} // namespace blueprint_visualization_test
