/*
 * Checks how icon names become paths: a name is hashed, a GizmoTable built from a JSON file maps
 * the hash to an index, and the index leads to a path. Index 0 belongs to the default icon, so a
 * failed lookup at either stage still ends in a usable path. Gizmo::loadGizmoPaths reads the same
 * file into a plain list, and the tests hold its positions equal to the table's indices.
 */
#include "PlotsmithCommon/Gizmo.h"

#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"
#include "support/ShippedData.h"
#include "support/TempDir.h"
#include "support/ThreadGate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gizmo_test {

namespace {

using plotsmith::Gizmo;
using plotsmith::GizmoTable;

TEST(GizmoTest, HashesNamesLikeTheCallbackNames) {
  EXPECT_EQ(Gizmo::hashName(""), 0u);
  EXPECT_EQ(Gizmo::hashName("a"), 97u);
  // Each step multiplies the running hash by 101 and adds the next character, so order matters:
  // "ab" gives 97 * 101 + 98 = 9895.
  EXPECT_EQ(Gizmo::hashName("ab"), 97u * 101u + 98u);
  // Bytes above 127 count as negative.
  EXPECT_EQ(Gizmo::hashName("\xff"), uint64_t(-1));
}

// Skipped entries leave no gap in the numbering: the first "asset" is 1, "decal" 2 and the second
// "asset" 3.
TEST(GizmoTest, EntriesNeedANameAndAPathToTakeAnIndex) {
  TempDir dir;
  writeTreeFile(dir / "gizmos.json", R"({"gizmos": [
    {"name": "asset", "path": "$GAME_DATA/a.png"},
    {"name": "", "path": "$GAME_DATA/nameless.png"},
    {"path": "$GAME_DATA/missing_name.png"},
    {"name": "pathless", "path": ""},
    {"name": "decal", "path": "$GAME_DATA/d.png"},
    {"name": "asset", "path": "$GAME_DATA/a2.png"}
  ]})");
  LogCapture log;
  const GizmoTable table((dir / "gizmos.json").string());
  EXPECT_EQ(table.getByHash(Gizmo::hashName("decal")), 2);
  EXPECT_EQ(table.getByHash(Gizmo::hashName("asset")), 3) << "the later entry wins the name";
  EXPECT_EQ(table.getPath(1), "$GAME_DATA/a.png");
  EXPECT_EQ(table.getPath(3), "$GAME_DATA/a2.png");
  EXPECT_EQ(table.getByHash(0), 0);
  EXPECT_EQ(table.getPath(0), Gizmo::kDefaultPath);

  // Asked twice on purpose: both calls fall back to 0, but the log may hold only one message for
  // this hash.
  EXPECT_EQ(table.getByHash(Gizmo::hashName("pathless")), 0);
  EXPECT_EQ(table.getByHash(Gizmo::hashName("pathless")), 0);
  EXPECT_EQ(log.count("Gizmo hash " + std::to_string(Gizmo::hashName("pathless")) + " not found"), 1u);
  EXPECT_EQ(table.getPath(9), Gizmo::kDefaultPath);
  EXPECT_EQ(table.getPath(9), Gizmo::kDefaultPath);
  EXPECT_EQ(log.count("Gizmo 9 not found"), 1u);

  // The first "asset" path keeps its slot although its name now leads to index 3; dropping it
  // would shift later indices.
  const std::vector<std::string> expected = {Gizmo::kDefaultPath, "$GAME_DATA/a.png", "$GAME_DATA/d.png",
                                             "$GAME_DATA/a2.png"};
  EXPECT_EQ(Gizmo::loadGizmoPaths((dir / "gizmos.json").string()), expected);
}

TEST(GizmoTest, AMissingOrMalformedFileLeavesTheDefaultIconAlone) {
  TempDir dir;
  writeTreeFile(dir / "broken.json", "{ \"gizmos\": [");
  // Valid JSON whose "gizmos" is no array, unlike broken.json, which ends mid-array; none.json is
  // never written.
  writeTreeFile(dir / "number.json", R"({"gizmos": 4})");
  for (const std::string& sPath :
       {(dir / "none.json").string(), (dir / "broken.json").string(), (dir / "number.json").string()}) {
    SCOPED_TRACE(sPath);
    LogCapture log;
    const GizmoTable table(sPath);
    EXPECT_EQ(table.getPath(0), Gizmo::kDefaultPath);
    EXPECT_EQ(table.getByHash(Gizmo::hashName("asset")), 0);
    EXPECT_EQ(Gizmo::loadGizmoPaths(sPath), std::vector<std::string>{Gizmo::kDefaultPath});
  }
}

TEST(GizmoTest, TheShippedTableNamesAnIconForEveryModellessKind) {
  DirectoryManager directories;
  ASSERT_TRUE(addShippedDataRoots()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  // The file read as the process's table reads it at its first lookup. The process's own table
  // is not asked: whichever test looks an icon up first builds it from the data roots of the
  // moment, and it is kept for the process.
  const GizmoTable table(Gizmo::kTablePath);
  const std::vector<std::string> vecPaths = Gizmo::loadGizmoPaths();
  for (const char* szKind : {"asset", "decal", "error", "harvestable", "kinematic", "prefab", "voxelmesh"}) {
    SCOPED_TRACE(szKind);
    const int32_t iIndex = table.getByHash(Gizmo::hashName(szKind));
    // Index 0 would mean the kind fell back to the default icon. Both bounds are asserted because
    // the index is used on vecPaths next.
    ASSERT_GT(iIndex, 0);
    ASSERT_LT(size_t(iIndex), vecPaths.size());
    EXPECT_EQ(table.getPath(iIndex), vecPaths[size_t(iIndex)]);
    EXPECT_TRUE(DirectoryManager::pathExists(vecPaths[size_t(iIndex)]));
  }
  EXPECT_TRUE(DirectoryManager::pathExists(Gizmo::kDefaultPath));
}

} // namespace

} // namespace gizmo_test
