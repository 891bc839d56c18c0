// A blueprint read for drawing only: the bill of items, what is drawn on which body, the cell
// bounds, and the mesh jobs queued for the block grids.
#include "BlueprintFixture.h"

#include "Resources/ResourceManager.h"
#include "core/ShapeGridData.h"
#include "request/BlueprintVisuals.h"
#include "request/CreationImporter.h"

#include <string>

namespace blueprint_visuals_tests {

using namespace blueprinttest;

namespace {

std::string fill(std::string s) {
  const std::pair<const char*, const Uuid*> names[] = {
      {"BLOCK", &kBlock}, {"LOGIC", &kLogic}, {"BEARING", &kBearing}, {"PART", &kPart}};
  for (const auto& [szName, pUuid] : names)
    for (size_t at = s.find(szName); at != std::string::npos; at = s.find(szName))
      s.replace(at, std::string(szName).size(), pUuid->toString());
  return s;
}

// Five children over two bodies: a 2x3x4 block, a logic part, a bearing part (drawn from "joints"
// only), then two logic parts of a group whose root is child 3. The first bearing ends on child
// 4 (a group member), the second on child 1; only child 0 lists a joint (the second).
const char* kBlueprint = R"({"bodies": [
  {"transform": {"pos": [1, 2, 3], "rot": [0, 0, 0, 1]}, "childs": [
    {"shapeId": "BLOCK", "pos": [0, 0, 0], "bounds": [2, 3, 4], "joints": [{"id": 8}]},
    {"shapeId": "LOGIC", "pos": [5, 0, 0]},
    {"shapeId": "BEARING", "pos": [-2, 0, 0]}]},
  {"childs": [
    {"shapeId": "LOGIC", "pos": [0, 0, 9]},
    {"shapeId": "LOGIC", "pos": [1, 0, 9]}]}],
 "joints": [{"id": 7, "shapeId": "BEARING", "childA": 4, "posA": [1, 0, 10]},
            {"id": 8, "shapeId": "BEARING", "childA": 1, "posA": [5, 0, 1]}],
 "shapeGroups": [{"root": 3, "childs": [3, 4]}]})";

class BlueprintVisualsTest : public BlueprintTest {};

} // namespace

TEST_F(BlueprintVisualsTest, TheBillCountsBlocksByVolumeAndGroupsThroughTheirRoot) {
  BlueprintVisuals visuals;
  ASSERT_TRUE(readBlueprintVisuals(parse(fill(kBlueprint)), visuals));
  EXPECT_EQ(visuals.mapItemCounts[kBlock], 24);
  EXPECT_EQ(visuals.mapItemCounts[kLogic], 2);   // children 1 and 3; 4 is a member, not the root
  EXPECT_EQ(visuals.mapItemCounts[kBearing], 1); // joint 8; joint 7 ends on a member, the part is not drawn
  ASSERT_EQ(visuals.vecBodies.size(), 2u);
  const BlueprintBodyVisual& first = visuals.vecBodies[0];
  EXPECT_EQ(first.origin, Vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(visuals.vecBodies[1].origin, Vec3(0.0f));
  EXPECT_EQ(visuals.vecBodies[1].rotation, Quat(1, 0, 0, 0));
  // The joint that child 0 lists (drawn as child 0 is read), then the logic part; joint 7 is
  // listed by no child, so it is not drawn.
  ASSERT_EQ(first.vecParts.size(), 2u);
  EXPECT_EQ(first.vecParts[0].uFlags, BlueprintPartVisual::kJoint);
  EXPECT_EQ(first.vecParts[0].position, Vec3(5.0f * 0.25f + 0.125f, 0.125f, 0.25f + 0.125f));
  EXPECT_EQ(first.vecParts[1].uuid, kLogic);
  EXPECT_EQ(first.vecParts[1].uFlags, 0u);
  EXPECT_NE(first.pGrid->getCell(Vec3i(1, 2, 3)), 0u);
  EXPECT_EQ(first.pGrid->getCell(Vec3i(2, 0, 0)), 0u);
  // Cell bounds over both bodies' drawn shapes (the bearing part is not among them).
  EXPECT_EQ(visuals.minCell, Vec3i(0, 0, 0));
  EXPECT_EQ(visuals.maxCell, Vec3i(6, 3, 10));
}

TEST_F(BlueprintVisualsTest, ANullRootIsRefusedAndABadShapeUuidThrows) {
  BlueprintVisuals visuals;
  EXPECT_FALSE(readBlueprintVisuals(Json::Value(), visuals));
  EXPECT_THROW(readBlueprintVisuals(parse(R"({"bodies": [{"childs": [{"shapeId": "nope"}]}]})"), visuals),
               std::exception);
  BlueprintVisualsRequest request;
  request.sPath = "?JB:" + std::string(R"({"bodies": [{"childs": [{"shapeId": "nope"}]}]})");
  loadBlueprintVisuals(request);
  EXPECT_TRUE(logged("Exception "));
}

TEST_F(BlueprintVisualsTest, EveryGridSegmentIsLeftDirtyForTheRenderSystemThatDrawsIt) {
  BlueprintVisualsRequest request;
  request.sPath =
      "?JB:" +
      fill(R"({"bodies": [{"childs": [{"shapeId": "BLOCK", "pos": [0, 0, 0], "bounds": [20, 1, 1]}]}]})");
  const BlueprintVisuals visuals = loadBlueprintVisuals(request);
  ASSERT_EQ(visuals.vecBodies.size(), 1u);
  const ShapeGridData& grid = *visuals.vecBodies[0].pGrid;
  ASSERT_GE(grid.m_uChunkCount, 2u); // 20 cells reach into a second 16-cell segment
  for (uint32_t uSegment = 0; uSegment < grid.m_uChunkCount; ++uSegment)
    EXPECT_TRUE(grid.isDirty(uSegment)) << uSegment;
  EXPECT_EQ(grid.m_uPrebuilt, 0u);

  CreationImporter importer(1, 0xFF, *m_pIds);
  CreationImport import;
  importer.importFromString(
      fill(R"({"bodies": [{"childs": [{"shapeId": "BLOCK", "pos": [0, 0, 0], "bounds": [2, 2, 2]}]}]})"),
      Vec3(0.0f), Quat(1, 0, 0, 0), import);
  prepareImportBlockGrids(import);
  EXPECT_TRUE(import.bVisualsReady);
  ASSERT_EQ(import.vecBlockGrids.size(), 1u);
  EXPECT_NE(import.vecBlockGrids[0]->getCell(Vec3i(1, 1, 1)), 0u);
  for (uint32_t uSegment = 0; uSegment < import.vecBlockGrids[0]->m_uChunkCount; ++uSegment)
    EXPECT_TRUE(import.vecBlockGrids[0]->isDirty(uSegment)) << uSegment;
}

// A block is bounded by the largest edge the shape database makes wherever a blueprint is read: the
// importer (files, the workshop and a client's import all go through it) refuses it before anything
// is made, and the preview before its grid takes a cell (edge 512 took 689 MB there, 4,096 a
// host's whole memory in the creation tick).
TEST_F(BlueprintVisualsTest, ABlockPastTheLargestEdgeIsRefusedBeforeItsCellsAreTaken) {
  // Many of the largest blocks apart from one another ask for as much as one block past the edge.
  const auto largestBlocks = [](int iCount) {
    std::string sChilds;
    for (int i = 0; i < iCount; ++i)
      sChilds += std::string(i ? ", " : "") + R"({"shapeId": "BLOCK", "pos": [0, 0, )" +
                 std::to_string(i * 2) + R"(], "bounds": [256, 256, 1]})";
    return sChilds;
  };
  struct Case {
    const char* szWhat;
    std::string sChilds;
    bool bTaken;
  } const cases[] = {
      {"the largest block", R"({"shapeId": "BLOCK", "pos": [0, 0, 0], "bounds": [256, 256, 1]})", true},
      {"a long one on each axis", R"({"shapeId": "BLOCK", "pos": [0, 0, 0], "bounds": [1, 256, 256]})", true},
      {"one cell past it", R"({"shapeId": "BLOCK", "pos": [0, 0, 0], "bounds": [257, 1, 1]})", false},
      {"past it on z", R"({"shapeId": "BLOCK", "pos": [0, 0, 0], "bounds": [1, 1, 257]})", false},
      {"the importer's old bound", R"({"shapeId": "BLOCK", "pos": [0, 0, 0], "bounds": [4096, 4096, 4096]})",
       false},
      {"as many of the largest as an import takes", largestBlocks(512), true},
      {"one more of them", largestBlocks(513), false},
  };
  for (const Case& c : cases) {
    const std::string sText = fill(R"({"bodies": [{"childs": [)" + c.sChilds + "]}]}");
    CreationImporter importer(1, 0xFF, *m_pIds, 0);
    CreationImport result;
    importer.importFromString(sText, Vec3(0.0f), Quat(1, 0, 0, 0), result);
    EXPECT_EQ(result.resultCode == CreationImport::ResultCode::OK, c.bTaken) << c.szWhat;
    if (!c.bTaken) {
      EXPECT_EQ(result.failedShapeUuid, kBlock) << c.szWhat;
    }

    BlueprintVisuals visuals;
    if (c.bTaken) {
      ASSERT_TRUE(readBlueprintVisuals(parse(sText), visuals)) << c.szWhat;
    } else {
      EXPECT_THROW(readBlueprintVisuals(parse(sText), visuals), std::invalid_argument) << c.szWhat;
      BlueprintVisualsRequest request;
      request.sPath = "?JB:" + sText;
      const BlueprintVisuals shown = loadBlueprintVisuals(request);
      EXPECT_TRUE(shown.vecBodies.empty()) << c.szWhat << ": a refused blueprint shows nothing";
    }
  }
  // A block placed past the grid, whose far corner would run past the integers, as the import refuses it.
  BlueprintVisuals visuals;
  EXPECT_THROW(
      readBlueprintVisuals(
          parse(fill(
              R"({"bodies": [{"childs": [{"shapeId": "BLOCK", "pos": [2147483647, 0, 0], "bounds": [2, 1, 1]}]}]})")),
          visuals),
      std::invalid_argument);
}

} // namespace blueprint_visuals_tests
