// The merged creation of a terrain cell: restriction masks of its bodies, the merged static body
// with the overlaps of its blueprints resolved by priority, zones and skipped blueprints.
#include "BlueprintFixture.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/ShapeGridData.h"
#include "creation/ChildShape.h"
#include "creation/ZoneTree.h"
#include "interactable/ControllerBase.h"
#include "request/CellCreationBuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>

namespace cell_creation_builder_tests {

using namespace blueprinttest;

namespace {

std::string blueprint(const std::string& sBodies) {
  return "?JB:{\"version\": 4, \"bodies\": [" + sBodies + "]}";
}

std::string block(const Uuid& uuid, const Vec3i& pos, const Vec3i& size, const char* szColor) {
  return "{\"shapeId\": \"" + uuid.toString() + "\", \"pos\": [" + std::to_string(pos.x) + ", " +
         std::to_string(pos.y) + ", " + std::to_string(pos.z) + "], \"bounds\": [" + std::to_string(size.x) +
         ", " + std::to_string(size.y) + ", " + std::to_string(size.z) + "], \"color\": \"" + szColor + "\"}";
}

CellCreationDesc desc(const std::string& sText, uint32_t uFlags, int32_t iSorting = 0, int32_t iZone = 0) {
  CellCreationDesc d;
  d.sPathOrJson = sText;
  d.uFlags = uFlags;
  d.iSortingIndex = iSorting;
  d.iZoneIndex = iZone;
  return d;
}

class CellCreationBuilderTest : public BlueprintTest {
protected:
  MergedCellCreation build(const std::vector<CellCreationDesc>& vecDescs) {
    return CreationUtil::createFromJson(1, vecDescs, m_zones, Vec3(64.0f, 128.0f, 0.0f), 0, *m_pIds);
  }
  // Cell -> colour of every block of a body, each cell covered once.
  std::map<std::tuple<int, int, int>, uint32_t> cells(const MergedCellCreation& merged,
                                                      const RigidBody& body) {
    std::map<std::tuple<int, int, int>, uint32_t> out;
    for (const auto& pShape : merged.import.vecChildShapes) {
      if (pShape->getBody().get() != &body) continue;
      Vec3i min, max;
      pShape->getCellBounds(min, max);
      for (int x = min.x; x < max.x; ++x)
        for (int y = min.y; y < max.y; ++y)
          for (int z = min.z; z < max.z; ++z)
            EXPECT_TRUE(out.emplace(std::make_tuple(x, y, z), pShape->getColor()).second) << "overlap left";
    }
    return out;
  }
  ZoneTree m_zones;
};

TEST_F(CellCreationBuilderTest, RestrictionMasksComeFromTheDescriptorAndTheBlueprint) {
  struct Case {
    const char* szName;
    uint32_t uFlags;
    std::string sBodyKeys;
    int iType;
    uint8_t uMask;
  };
  const Case cases[] = {
      // A merged blueprint's static body takes the descriptor's permissions inverted, keys unread.
      {"MergedStatic", 0x800 | 0x05, "\"erasable\": false, \"paintable\": false,", 1, 0xFA},
      // Every other body: the blueprint's keys, the descriptor's permissions by default.
      {"KeysOverDescriptor", 0xFF, "\"erasable\": false,", 1, 0x01},
      {"RestrictedThenAllowed", 0xFF, "\"restricted\": true, \"paintable\": true,", 1, 0xFB},
      {"MergedDynamicByDefault", 0x800 | 0x0F, "", 0, 0xF0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    m_zones.vecZones.clear();
    const std::string sBody = "{" + c.sBodyKeys + " \"type\": " + std::to_string(c.iType) +
                              ", \"childs\": [" + block(kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1), "FFFFFF") +
                              "]}";
    MergedCellCreation merged = build({desc(blueprint(sBody), c.uFlags)});
    ASSERT_EQ(merged.import.vecBodies.size(), 1u);
    EXPECT_EQ(merged.import.vecBodies[0]->m_uRestrictions, c.uMask);
  }
}

TEST_F(CellCreationBuilderTest, OverlapsOnTheMergedBodyGiveWayByPriority) {
  // Blueprint 1: a 4-cell red row; blueprint 2, higher priority: a green cell in its middle;
  // blueprint 3, equal priority to 2 and later: the same green cell again, which gives way whole.
  const uint32_t kMerge = 0x800 | 0xFF;
  MergedCellCreation merged =
      build({desc(blueprint("{\"type\": 1, \"childs\": [" +
                            block(kBlock, Vec3i(0, 0, 0), Vec3i(4, 1, 1), "FF0000") + "]}"),
                  kMerge, 0),
             desc(blueprint("{\"type\": 1, \"childs\": [" +
                            block(kBlock, Vec3i(1, 0, 0), Vec3i(1, 1, 1), "00FF00") + "]}"),
                  kMerge, 5),
             desc(blueprint("{\"type\": 1, \"childs\": [" +
                            block(kBlock, Vec3i(1, 0, 0), Vec3i(1, 1, 1), "0000FF") + "]}"),
                  kMerge, 5)});
  ASSERT_EQ(merged.import.vecBodies.size(), 1u) << "every static body went onto the merged body";
  const RigidBody& body = *merged.import.vecBodies[0];
  EXPECT_EQ(body.getGridOrigin(), Vec3(64.0f, 128.0f, 0.0f));
  const auto map = cells(merged, body);
  ASSERT_EQ(map.size(), 4u);
  EXPECT_EQ(map.at({0, 0, 0}), 0xFF0000FFu);
  EXPECT_EQ(map.at({1, 0, 0}), 0xFF00FF00u);
  EXPECT_EQ(map.at({2, 0, 0}), 0xFF0000FFu);
  EXPECT_EQ(map.at({3, 0, 0}), 0xFF0000FFu);
  EXPECT_TRUE(merged.bMerged);
  // The block grid shows the cells as they came out of the overlaps.
  ASSERT_TRUE(merged.import.bVisualsReady);
  ASSERT_EQ(merged.import.vecBlockGrids.size(), 1u);
  const ShapeGridData& grid = *merged.import.vecBlockGrids[0];
  for (int x = 0; x < 4; ++x)
    EXPECT_NE(grid.getCell(Vec3i(x, 0, 0)), 0u) << x;
  EXPECT_EQ(grid.getCell(Vec3i(4, 0, 0)), 0u);
}

// Blocks entering the merged body merge with the aligned blocks of their kind, colour and priority
// (the priority is their import tag); overlaps then give way by priority, the grown block included.
TEST_F(CellCreationBuilderTest, MergedBlocksGrowWithinOnePriorityAndOverlapsResolveOnTheGrownBlock) {
  const uint32_t kMerge = 0x800 | 0xFF;
  struct Bp {
    std::vector<std::tuple<Vec3i, Vec3i, const char*>> vecBlocks; // position, size, colour
    int32_t iPriority;
  };
  struct Case {
    const char* szName;
    std::vector<Bp> vecBlueprints;
    size_t uShapes;                                                       // on the merged body afterwards
    std::vector<std::pair<std::tuple<int, int, int>, uint32_t>> vecCells; // every cell left
  };
  const uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u;
  const Case arrCases[] = {
      {"a row of one blueprint becomes one block",
       {{{{Vec3i(0, 0, 0), Vec3i(1, 1, 1), "FF0000"}, {Vec3i(1, 0, 0), Vec3i(1, 1, 1), "FF0000"}}, 0}},
       1,
       {{{0, 0, 0}, kRed}, {{1, 0, 0}, kRed}}},
      {"equal priorities of two blueprints merge",
       {{{{Vec3i(0, 0, 0), Vec3i(1, 1, 1), "FF0000"}}, 2}, {{{Vec3i(1, 0, 0), Vec3i(1, 1, 1), "FF0000"}}, 2}},
       1,
       {{{0, 0, 0}, kRed}, {{1, 0, 0}, kRed}}},
      {"other priorities stay apart",
       {{{{Vec3i(0, 0, 0), Vec3i(1, 1, 1), "FF0000"}}, 2}, {{{Vec3i(1, 0, 0), Vec3i(1, 1, 1), "FF0000"}}, 3}},
       2,
       {{{0, 0, 0}, kRed}, {{1, 0, 0}, kRed}}},
      {"other colours stay apart",
       {{{{Vec3i(0, 0, 0), Vec3i(1, 1, 1), "FF0000"}, {Vec3i(1, 0, 0), Vec3i(1, 1, 1), "00FF00"}}, 0}},
       2,
       {{{0, 0, 0}, kRed}, {{1, 0, 0}, kGreen}}},
      // The red pair grows into one 2-cell block before the green cell of higher priority comes;
      // the cut then leaves the red block's first cell.
      {"the grown block is cut by a later blueprint",
       {{{{Vec3i(0, 0, 0), Vec3i(1, 1, 1), "FF0000"}, {Vec3i(1, 0, 0), Vec3i(1, 1, 1), "FF0000"}}, 0},
        {{{Vec3i(1, 0, 0), Vec3i(1, 1, 1), "00FF00"}}, 5}},
       2,
       {{{0, 0, 0}, kRed}, {{1, 0, 0}, kGreen}}},
      // Lower priority coming later: the green cell goes, the grown red block stays whole.
      {"a later block of lower priority gives way to the grown block",
       {{{{Vec3i(0, 0, 0), Vec3i(1, 1, 1), "FF0000"}, {Vec3i(1, 0, 0), Vec3i(1, 1, 1), "FF0000"}}, 5},
        {{{Vec3i(1, 0, 0), Vec3i(1, 1, 1), "00FF00"}}, 0}},
       1,
       {{{0, 0, 0}, kRed}, {{1, 0, 0}, kRed}}},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    m_zones.vecZones.clear();
    std::vector<CellCreationDesc> vecDescs;
    for (const Bp& bp : c.vecBlueprints) {
      std::string sChilds;
      for (const auto& [pos, size, szColor] : bp.vecBlocks)
        sChilds += (sChilds.empty() ? "" : ", ") + block(kBlock, pos, size, szColor);
      vecDescs.push_back(
          desc(blueprint("{\"type\": 1, \"childs\": [" + sChilds + "]}"), kMerge, bp.iPriority));
    }
    MergedCellCreation merged = build(vecDescs);
    ASSERT_EQ(merged.import.vecBodies.size(), 1u);
    const RigidBody& body = *merged.import.vecBodies[0];
    EXPECT_EQ(merged.import.vecChildShapes.size(), c.uShapes);
    const auto map = cells(merged, body);
    EXPECT_EQ(map, (std::map<std::tuple<int, int, int>, uint32_t>(c.vecCells.begin(), c.vecCells.end())));
    // Every shape left is in the body at its index, with its place in the compound.
    EXPECT_EQ(body.m_compound.size(), int32_t(merged.import.vecChildShapes.size()));
    EXPECT_EQ(body.m_vecShapeNeighbours.size(), merged.import.vecChildShapes.size());
    for (size_t i = 0; i < merged.import.vecChildShapes.size(); ++i)
      EXPECT_EQ(merged.import.vecChildShapes[i]->getChildIndex(), int32_t(i));
  }
}

TEST_F(CellCreationBuilderTest, APartOfLowerPriorityGoesWholeWithItsController) {
  const uint32_t kMerge = 0x800 | 0xFF;
  const std::string sLogic =
      "{\"shapeId\": \"" + kLogic.toString() + "\", \"pos\": [0, 0, 0], \"controller\": {\"id\": 1}}";
  MergedCellCreation merged =
      build({desc(blueprint("{\"type\": 1, \"childs\": [" +
                            block(kBlock, Vec3i(0, 0, 0), Vec3i(2, 2, 2), "FF0000") + "]}"),
                  kMerge, 3),
             desc(blueprint("{\"type\": 1, \"childs\": [" + sLogic + "]}"), kMerge, 1)});
  ASSERT_EQ(merged.import.vecChildShapes.size(), 1u);
  EXPECT_EQ(merged.import.vecChildShapes[0]->getUuid(), kBlock);
  EXPECT_TRUE(merged.import.vecControllers.empty());
  EXPECT_TRUE(merged.vecControllerEntries.empty());
}

// A removed part takes its links along: no controller that stays lists it as a child, nor the
// joint it hosted among the joints it drives.
TEST_F(CellCreationBuilderTest, ARemovedPartLeavesNoLinkToItOrItsJointBehind) {
  const uint32_t kMerge = 0x800 | 0xFF;
  const auto part = [](const Uuid& uuid, int iX, const std::string& sController) {
    return "{\"shapeId\": \"" + uuid.toString() + "\", \"pos\": [" + std::to_string(iX) +
           ", 0, 0], \"controller\": " + sController + "}";
  };
  // Gate 1 overlaps the higher block and goes; it hosts bearing 30. Gate 2 lists gate 1 as its
  // child and the seat drives bearing 30.
  const std::string sLow = "?JB:{\"version\": 4, \"bodies\": [{\"type\": 1, \"childs\": [" +
                           part(kLogic, 0, "{\"id\": 1}") + ", " +
                           part(kLogic, 6, "{\"id\": 2, \"controllers\": [{\"id\": 1}]}") + ", " +
                           part(kDriver, 9, "{\"id\": 3, \"joints\": [{\"id\": 30}]}") +
                           "]}], \"joints\": [{\"id\": 30, \"shapeId\": \"" + kBearing.toString() +
                           "\", \"childA\": 0, \"posA\": [0, 0, 1], \"zaxisA\": 3, \"xaxisA\": 1}]}";
  MergedCellCreation merged =
      build({desc(blueprint("{\"type\": 1, \"childs\": [" +
                            block(kBlock, Vec3i(0, 0, 0), Vec3i(2, 2, 2), "FF0000") + "]}"),
                  kMerge, 3),
             desc(sLow, kMerge, 1)});
  EXPECT_TRUE(merged.import.vecJoints.empty()) << "the bearing went with its host";
  ASSERT_EQ(merged.import.vecControllers.size(), 2u);
  for (const auto& pController : merged.import.vecControllers) {
    EXPECT_TRUE(pController->getChildren().empty()) << pController->getId();
    EXPECT_TRUE(pController->getChildJoints().empty()) << pController->getId();
    EXPECT_TRUE(pController->getChildJointList().empty()) << pController->getId();
  }
}

// A joint or link of a cell's blueprint that names nothing is left out; the rest of the blueprint
// is built.
TEST_F(CellCreationBuilderTest, ADanglingJointOrLinkIsLeftOutAndTheRestIsBuilt) {
  const std::string sText =
      "?JB:{\"version\": 4, \"bodies\": [{\"type\": 1, \"childs\": [" +
      block(kBlock, Vec3i(0, 0, 0), Vec3i(2, 2, 1), "FFFFFF") + ", {\"shapeId\": \"" + kDriver.toString() +
      "\", \"pos\": [4, 0, 0], \"controller\": {\"id\": 3, \"controllers\": [{\"id\": 77}], "
      "\"joints\": [{\"id\": 30}, {\"id\": 31}, {\"id\": 99}]}}]}], \"joints\": [" +
      // 30 hangs from a child the blueprint lacks; 31 stands on the block and ends at a missing one.
      "{\"id\": 30, \"shapeId\": \"" + kBearing.toString() +
      "\", \"childA\": 9, \"posA\": [0, 0, 1], \"zaxisA\": 3, \"xaxisA\": 1}, "
      "{\"id\": 31, \"shapeId\": \"" +
      kBearing.toString() +
      "\", \"childA\": 0, \"childB\": 8, \"posA\": [0, 0, 1], \"zaxisA\": 3, \"xaxisA\": 1}]}";
  MergedCellCreation merged = build({desc(sText, 0xFF)});
  ASSERT_EQ(merged.import.vecBodies.size(), 1u) << "the blueprint was built";
  ASSERT_EQ(merged.import.vecChildShapes.size(), 2u);
  ASSERT_EQ(merged.import.vecJoints.size(), 1u) << "the joint without its first child is left out";
  const std::shared_ptr<Joint>& pOpen = merged.import.vecJoints[0];
  EXPECT_NE(pOpen->m_uShapeAId, 0u);
  EXPECT_EQ(pOpen->m_uShapeBId, 0u) << "its far end left open";
  ASSERT_EQ(merged.import.vecControllers.size(), 1u);
  EXPECT_EQ(merged.import.vecControllers[0]->getChildJoints(), std::vector<uint32_t>{pOpen->getId()});
  EXPECT_TRUE(merged.import.vecControllers[0]->getChildren().empty());
  EXPECT_TRUE(logged("names child 9 that the blueprint does not hold; left out"));
  EXPECT_TRUE(logged("links controller 77 that the blueprint does not hold"));
}

TEST_F(CellCreationBuilderTest, ZonesGrowByIndexAndBadBlueprintsAreSkipped) {
  const std::string sRoom = blueprint("{\"type\": 1, \"childs\": [" +
                                      block(kBlock, Vec3i(0, 0, 0), Vec3i(16, 16, 16), "FFFFFF") + "]}");
  MergedCellCreation merged = build(
      {desc(sRoom, 0x800 | 0xFF, 0, 7), desc("?JB:{not json", 0xFF, 0, 2000), desc(sRoom, 0xFF, 0, -5)});
  EXPECT_TRUE(logged("Failed to parse inlined creation, skip to next"));
  // Zone 7 survives the pruning (17^3 cells); the others had nothing and are pruned.
  ASSERT_GE(m_zones.vecZones.size(), 2u);
  EXPECT_EQ(m_zones.vecZones[1].min, Vec3i(0, 0, 0));
  EXPECT_EQ(m_zones.vecZones[1].max, Vec3i(16, 16, 16));
  EXPECT_EQ(merged.import.vecBodies.size(), 2u) << "the merged body and the unmerged blueprint's own";
}

TEST(CellTagHash, HashesTheSignedBytesOfTheText) {
  struct Case {
    const char* szText;
    int64_t iHash;
  };
  const Case cases[] = {
      {"", 0},
      {"A", 65},
      {"AB", 65 * 101 + 66},
      {"\xC3\xA9", -61 * 101 - 87}, // bytes above 127 count negative
  };
  for (const Case& c : cases)
    EXPECT_EQ(CreationUtil::hashTag(c.szText), c.iHash) << c.szText;
  // Long texts wrap in 64 bits instead of overflowing.
  EXPECT_NE(CreationUtil::hashTag(std::string(64, 'z')), 0);
}

// Every part controller gets the descriptor's tags; a scripted part adds its definition's own tag,
// upper-cased.
TEST_F(CellCreationBuilderTest, PartControllersCarryTheTagsAndAScriptedPartItsOwnTag) {
  const Uuid kScripted = Uuid::fromString("b0000000-0000-4000-8000-000000000010");
  const Uuid kUntagged = Uuid::fromString("b0000000-0000-4000-8000-000000000011");
  define(kScripted, ShapeFlag::BoxCollision | ShapeFlag::Controller, ControllerType_Script);
  define(kUntagged, ShapeFlag::BoxCollision | ShapeFlag::Controller, ControllerType_Script);
  m_pShapes->m_shapeMap[kScripted].m_controllerData["tag"] = "loot";
  m_pShapes->m_shapeMap[kUntagged].m_controllerData["tag"] = 7; // not a text: no tag
  auto part = [](const Uuid& uuid, int x) {
    return "{\"shapeId\": \"" + uuid.toString() + "\", \"pos\": [" + std::to_string(x) +
           ", 0, 0], \"controller\": {\"id\": " + std::to_string(x + 1) + "}}";
  };
  CellCreationDesc d = desc(blueprint("{\"type\": 1, \"childs\": [" + part(kLogic, 0) + ", " +
                                      part(kScripted, 2) + ", " + part(kUntagged, 4) + "]}"),
                            0xFF);
  d.vecTags = {"a", "B"};
  MergedCellCreation merged = build({d});
  const std::set<int64_t> descriptorTags = {CreationUtil::hashTag("a"), CreationUtil::hashTag("B")};
  std::set<int64_t> scriptedTags = descriptorTags;
  scriptedTags.insert(CreationUtil::hashTag("LOOT"));
  const std::map<Uuid, std::set<int64_t>> expected = {
      {kLogic, descriptorTags}, {kScripted, scriptedTags}, {kUntagged, descriptorTags}};
  ASSERT_EQ(merged.vecControllerEntries.size(), 3u) << testing::PrintToString(reported());
  for (const CreationControllerEntry& entry : merged.vecControllerEntries) {
    SCOPED_TRACE(entry.uuid.toString());
    ASSERT_TRUE(expected.count(entry.uuid));
    EXPECT_EQ(entry.setTagHashes, expected.at(entry.uuid));
  }
}

// The blueprint's own "name" of a part joins its controller's tags as written (not upper-cased);
// an empty name or one that is no text adds nothing.
TEST_F(CellCreationBuilderTest, APartsBlueprintNameIsOneMoreTag) {
  struct Case {
    const char* szController; // the child's "controller" object, less its id
    std::set<int64_t> expected;
  };
  const std::set<int64_t> cell = {CreationUtil::hashTag("cell")};
  std::set<int64_t> named = cell;
  named.insert(CreationUtil::hashTag("Gate"));
  const Case cases[] = {
      {", \"name\": \"Gate\"", named},
      {", \"name\": \"\"", cell},
      {", \"name\": 12", cell},
      {", \"name\": null", cell},
      {"", cell},
  };
  std::string sChilds;
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (i) sChilds += ", ";
    sChilds += "{\"shapeId\": \"" + kLogic.toString() + "\", \"pos\": [" + std::to_string(2 * i) +
               ", 0, 0], \"controller\": {\"id\": " + std::to_string(i + 1) + cases[i].szController + "}}";
  }
  CellCreationDesc d = desc(blueprint("{\"type\": 1, \"childs\": [" + sChilds + "]}"), 0xFF);
  d.vecTags = {"cell"};
  MergedCellCreation merged = build({d});
  ASSERT_EQ(merged.vecControllerEntries.size(), std::size(cases)) << testing::PrintToString(reported());
  for (const CreationControllerEntry& entry : merged.vecControllerEntries) {
    const size_t uCase = size_t(entry.pController->getHostShape()->getPosition().x / 2);
    ASSERT_LT(uCase, std::size(cases));
    EXPECT_EQ(entry.setTagHashes, cases[uCase].expected) << cases[uCase].szController;
  }
}

} // namespace

// A part the shape database does not hold (a missing mod, say) is left out of a cell's creation
// alone: the rest of the blueprint stands, and the children after it take the index it would have
// had. A body none of whose shapes could be made is left out too.
// A dynamic body alone (or beside free bodies only) stands at the blueprint's placement with its
// cells as written; beside a static body it stands in the cell's frame, its cells moved by the
// placement as the static body's are.
TEST_F(CellCreationBuilderTest, ADynamicBodyBesideAStaticOneIsMovedIntoTheCellsFrame) {
  const Quat quarterTurn(0.70710677f, 0.0f, 0.0f, 0.70710677f);
  const std::string sDynamic =
      "{\"type\": 0, \"childs\": [" + block(kBlock, Vec3i(1, 0, 0), Vec3i(1, 1, 1), "FF0000") + "]}";
  const std::string sStatic =
      "{\"type\": 1, \"childs\": [" + block(kBlock, Vec3i(1, 0, 0), Vec3i(1, 1, 1), "00FF00") + "]}";
  auto placed = [&](const std::string& sBodies) {
    CellCreationDesc d = desc(blueprint(sBodies), 0xFF);
    d.pos = Vec3(8.0f, 4.0f, 0.0f);
    d.rot = quarterTurn;
    return d;
  };
  // The block of the static body, or of the dynamic one.
  auto blockOf = [](const MergedCellCreation& merged, bool bStatic) -> std::shared_ptr<ChildShape> {
    for (const auto& pShape : merged.import.vecChildShapes)
      if (pShape->getBody() && pShape->getBody()->isStaticBody() == bStatic) return pShape;
    return nullptr;
  };
  {
    SCOPED_TRACE("alone");
    MergedCellCreation merged = build({placed(sDynamic)});
    const std::shared_ptr<ChildShape> pShape = blockOf(merged, false);
    ASSERT_TRUE(pShape && pShape->getBody());
    EXPECT_EQ(pShape->getPosition(), Vec3i(1, 0, 0));
    EXPECT_LT(glm::length(pShape->getBody()->getGridOrigin() - Vec3(72.0f, 132.0f, 0.0f)), 1e-4f);
  }
  SCOPED_TRACE("beside a static body");
  MergedCellCreation merged = build({placed(sStatic + ", " + sDynamic)});
  const std::shared_ptr<ChildShape> pDynamic = blockOf(merged, false), pStatic = blockOf(merged, true);
  ASSERT_TRUE(pDynamic && pDynamic->getBody() && pStatic && pStatic->getBody());
  EXPECT_FALSE(pDynamic->getBody()->isStaticBody());
  EXPECT_LT(glm::length(pDynamic->getBody()->getGridOrigin() - Vec3(64.0f, 128.0f, 0.0f)), 1e-4f);
  EXPECT_LT(std::abs(pDynamic->getBody()->getGridRotation().w - 1.0f), 1e-6f);
  Vec3i dynamicMin, dynamicMax, staticMin, staticMax;
  pDynamic->getCellBounds(dynamicMin, dynamicMax);
  pStatic->getCellBounds(staticMin, staticMax);
  EXPECT_EQ(dynamicMin, staticMin);
  EXPECT_EQ(dynamicMax, staticMax);
  EXPECT_NE(pDynamic->getPosition(), Vec3i(1, 0, 0));
}

TEST_F(CellCreationBuilderTest, AShapeThatCannotBeMadeIsLeftOutAloneAndTakesNoChildIndex) {
  const Uuid kUnknown = Uuid::fromString("b0000000-0000-4000-8000-0000000000ee");
  const std::string sUnknown = "{\"shapeId\": \"" + kUnknown.toString() + "\", \"pos\": [5, 5, 5]}";
  // Child 0 is unknown, so the bearing's "childA": 1 names the second made shape: the top block.
  const std::string sText = "?JB:{\"version\": 4, \"bodies\": [{\"type\": 1, \"childs\": [" + sUnknown +
                            ", " + block(kBlock, Vec3i(0, 0, 0), Vec3i(2, 2, 1), "FFFFFF") + ", " +
                            block(kBlock, Vec3i(0, 0, 4), Vec3i(1, 1, 1), "FF0000") +
                            "]}, {\"type\": 0, \"childs\": [" + sUnknown +
                            "]}], \"joints\": [{\"id\": 3, \"shapeId\": \"" + kBearing.toString() +
                            "\", \"childA\": 1, \"posA\": [0, 0, 5], \"zaxisA\": 3, \"xaxisA\": 1}]}";
  MergedCellCreation merged = build({desc(sText, 0xFF)});
  EXPECT_TRUE(logged("Failed to create shape {" + kUnknown.toString() + "} "));
  ASSERT_EQ(merged.import.vecBodies.size(), 1u) << "the static body; the dynamic one had nothing";
  size_t uShapes = 0;
  for (const auto& pShape : merged.import.vecChildShapes)
    if (pShape->getBody() == merged.import.vecBodies[0]) ++uShapes;
  EXPECT_EQ(uShapes, 2u);
  ASSERT_EQ(merged.import.vecJoints.size(), 1u);
  const uint32_t uShapeA = merged.import.vecJoints[0]->m_uShapeAId;
  std::shared_ptr<ChildShape> pHost;
  for (const auto& pShape : merged.import.vecChildShapes)
    if (pShape->getId() == uShapeA) pHost = pShape;
  ASSERT_TRUE(pHost);
  EXPECT_EQ(pHost->getSize(), Vec3i(1, 1, 1)) << "the top block, not the 2 x 2 one";
}

} // namespace cell_creation_builder_tests
