// The collision object of part entries and the sticky-side texts.
#include "support/ShapeTestFixture.h"

#include "Resources/CollisionMesh.h"
#include "support/CaseNames.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace shape_collision_test {

namespace {

// Covers how the collision object of a part entry turns into flags, a size and hull points, and
// how side and axis texts are read. Each row of the table holds one collision text with either the
// flag and size it must give or the error that refuses it; the test loads it as part A followed by
// a plain part B, which shows whether reading went on. The hull tests go further into the points,
// which come from the entry itself or through a loader that has to be installed before the set is
// loaded. The last two tests call the text parsers directly.
struct CollisionCase {
  const char* szCollision;
  uint32_t uCollisionFlag; // 0: the entry is refused
  Vec3i size;
  const char* szMessage; // expected error (refused) or warning text
};

class ShapeCollisionTest : public ShapeTestFixture, public ::testing::WithParamInterface<CollisionCase> {};

TEST_P(ShapeCollisionTest, CollisionObjectGivesKindAndSizeOrStopsTheFile) {
  const CollisionCase& c = GetParam();
  // Part A carries the case and part B is always valid, so B's presence afterwards tells whether
  // the file was read to its end.
  ShapeManager& m =
      loadSet(R"({"partList": [)" + partEntry(kUuidA, {}, c.szCollision) + ", " + partEntry(kUuidB) + "]}");
  const ShapeDefinition* p = m.findDefinition(uuid(kUuidA));
  if (c.uCollisionFlag == 0) {
    EXPECT_EQ(p, nullptr);
    EXPECT_FALSE(m.exists(uuid(kUuidB))); // the rest of the file is not read
    // The table's text stops right before the uuid, so the uuid, the closing quote and the full
    // stop are added here. The same is done for warnings below.
    EXPECT_TRUE(errorContains(std::string(c.szMessage) + kUuidA + "'.")) << allErrors();
    // A refused part has no definition, so the checks through p below must not be reached.
    return;
  }
  ASSERT_NE(p, nullptr) << allErrors();
  // The mask drops the other flags; the comparison also fails if a second collision kind was set
  // beside the expected one.
  EXPECT_EQ(p->m_uFlags & ShapeFlag::CollisionMask, c.uCollisionFlag);
  EXPECT_EQ(p->m_size, c.size);
  EXPECT_TRUE(m.exists(uuid(kUuidB)));
  // An empty message means that warnings are not checked for this row, not that there must be
  // none.
  if (*c.szMessage) {
    EXPECT_TRUE(warningContains(std::string(c.szMessage) + kUuidA + "'."));
  }
}

// Some rows show an order of choice. The first has a box and a sphere of diameter 0: the box is
// taken and the bad sphere does not matter. The last has three equal hull points: one is left, too
// few for a hull, so the part stays with a warning and becomes a box of the hull's bounds. An
// empty pointList or zero bounds, by contrast, refuse the part. The row with an empty text is
// named "NoShape", since the collision text otherwise serves as the name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShapeCollisionTest,
    ::testing::Values(
        CollisionCase{R"("box": {"x": 2, "y": 1, "z": 3}, "sphere": {"diameter": 0})",
                      ShapeFlag::BoxCollision,
                      {2, 1, 3},
                      ""},
        CollisionCase{
            R"("box": {"x": 1, "y": 0, "z": 1})", 0, {}, "Invalid box definition for part with UUID: '"},
        CollisionCase{R"("box": {})", 0, {}, "Invalid box definition for part with UUID: '"},
        CollisionCase{R"("cylinder": {"diameter": 1, "depth": 2, "axis": "+Z"})",
                      ShapeFlag::CylinderCollision,
                      {1, 2, 2},
                      ""},
        CollisionCase{R"("cylinder": {"diameter": 1, "depth": 2, "axis": "-Z"})",
                      0,
                      {},
                      "Invalid cylinder definition for part with UUID: '"},
        CollisionCase{R"("cylinder": {"diameter": 1, "depth": 2, "margin": 3})",
                      0,
                      {},
                      "Invalid cylinder definition for part with UUID: '"},
        CollisionCase{R"("sphere": {"diameter": 3})", ShapeFlag::SphereCollision, {3, 1, 1}, ""},
        CollisionCase{R"("sphere": {})", 0, {}, "Invalid sphere definition for part with UUID: '"},
        CollisionCase{R"("slant": {})", ShapeFlag::SlantCollision, {1, 1, 1}, ""},
        CollisionCase{R"("slant": {"x": 1, "y": 1, "z": 1, "back": "+Z", "bottom": "-Z"})",
                      0,
                      {},
                      "Invalid slant definition for part with UUID: '"},
        CollisionCase{R"("slant": {"back": "up"})", 0, {}, "Invalid slant definition for part with UUID: '"},
        CollisionCase{R"("slant": {"x": 0})", 0, {}, "Invalid slant definition for part with UUID: '"},
        CollisionCase{"", 0, {}, "Missing shape definition for part with uuid:\n'"},
        CollisionCase{R"("hull": {"x": 1, "y": 1, "z": 1, "pointList": []})",
                      0,
                      {},
                      "Empty pointList in hull. UUID: '"},
        CollisionCase{R"("hull": {"x": 0, "y": 1, "z": 1, "pointList": [{"x": 1}]})",
                      0,
                      {},
                      "Invalid hull bounds. UUID: '"},
        CollisionCase{R"("hull": {"x": 1, "y": 1, "z": 1, "col": "$GAME_DATA/none.col"})",
                      0,
                      {},
                      "Invalid hull col. UUID: '"},
        CollisionCase{R"("hull": {"x": 2, "y": 2, "z": 2, "pointList": [{"x": 1}, {"x": 1}, {"x": 1}]})",
                      ShapeFlag::BoxCollision,
                      {2, 2, 2},
                      "Hull has too few points after removing duplicates. UUID: '"}),
    namedBy([](const CollisionCase& c) { return *c.szCollision ? c.szCollision : "NoShape"; }));

class ShapeHullTest : public ShapeTestFixture {};

TEST_F(ShapeHullTest, PointsAreScaledClampedAndDeduplicated) {
  // Part A uses the default units, where the third point repeats the second and is dropped. Part B
  // gives its points in block units with no margin, so they are expected back unchanged.
  ShapeManager& m = loadSet(
      R"({"partList": [)" + partEntry(kUuidA, {}, R"("hull": {"x": 1, "y": 1, "z": 1, "pointList": [
                                {"x": 1, "y": 1, "z": 1}, {"x": -1, "y": -1, "z": -1}, {"x": -1, "y": -1, "z": -1}]})") +
      ", " + partEntry(kUuidB, {}, R"("hull": {"x": 4, "y": 2, "z": 2, "blockUnits": true, "margin": 0,
                                "pointList": [{"x": 1, "y": 0.5, "z": 0}, {"x": -1}]})") +
      "]}");
  const ShapeDefinition* a = m.findDefinition(uuid(kUuidA));
  ASSERT_NE(a, nullptr) << allErrors();
  EXPECT_EQ(a->m_uFlags & ShapeFlag::CollisionMask, ShapeFlag::HullCollision);
  ASSERT_EQ(a->m_hullPoints.size(), 2u);
  // The corner points 1 and -1 come out at equal distances from the centre, 0.336 and -0.336,
  // which is inside the half-size of 0.5.
  EXPECT_NEAR(a->m_hullPoints[0].x, 0.336f, 1e-6f);
  EXPECT_NEAR(a->m_hullPoints[1].z, -0.336f, 1e-6f);
  const ShapeDefinition* b = m.findDefinition(uuid(kUuidB));
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->m_hullPoints.size(), 2u);
  EXPECT_FLOAT_EQ(b->m_hullPoints[0].x, 1.0f); // grid units, inside the bounds
  EXPECT_FLOAT_EQ(b->m_hullPoints[0].y, 0.5f);
}

TEST_F(ShapeHullTest, CollisionMeshPointsComeFromTheLoader) {
  // Stands in for reading a mesh: it knows one path and returns no points for others, which is how
  // a loader reports failure. Two points are enough here for the part to be kept.
  manager().setCollisionPointsLoader([](const std::string& sPath) {
    return sPath == "$GAME_DATA/Mesh/wheel.col" ? std::vector<Vec3>{{0, 0, 0}, {0.2f, 0, 0}}
                                                : std::vector<Vec3>{};
  });
  ShapeManager& m = loadSet(
      R"({"partList": [)" +
      partEntry(kUuidA, {}, R"("hull": {"x": 1, "y": 1, "z": 1, "col": "$GAME_DATA/Mesh/wheel.col"})") +
      "]}");
  ASSERT_TRUE(m.exists(uuid(kUuidA))) << allErrors();
  EXPECT_EQ(m.findDefinition(uuid(kUuidA))->m_hullPoints.size(), 2u);
}

TEST_F(ShapeHullTest, CollisionMeshFilesGiveHullsAndABadMeshRefusesOnlyItsPart) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  // Without the data folder this test fails, whereas the default content test skips.
  ASSERT_NE(szData, nullptr);
  std::ifstream cube(std::filesystem::path(szData) / "Data/Mesh/cube.mesh", std::ios::binary);
  write("Data/Mesh/cube.mesh", std::string(std::istreambuf_iterator<char>(cube), {}));
  // The face names vertex 7 while the file has three, so the mesh can be opened but not used.
  write("Data/Mesh/bad.mesh", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 7\n");
  // The faces of this mesh name only vertices it has; what sets it apart is its place outside the
  // data root, reached through "..".
  write("Outside/cube.mesh", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 2 4\n");
  const auto hullPart = [](const char* szUuid, const char* szCol) {
    return partEntry(szUuid, {}, std::string(R"("hull": {"x": 1, "y": 1, "z": 1, "col": ")") + szCol + "\"}");
  };
  const char* badCols[] = {"$GAME_DATA/Mesh/bad.mesh", "$GAME_DATA/Mesh/missing.mesh",
                           "$GAME_DATA/../Outside/cube.mesh"};
  for (const char* szCol : badCols) {
    // Each bad path gets a new shape manager and an empty log, so neither part B nor a message can
    // be left over from the round before. The loader belongs to the manager and has to be
    // installed again, before the set is loaded.
    m_pManager.reset();
    clearLog();
    CollisionMeshes::installPointsLoader(
        {[this](CollisionMeshes::PointsLoader fn) { manager().setCollisionPointsLoader(std::move(fn)); }});
    // The good part stands first, so this shows that an entry already read stays defined when a
    // later one is refused.
    ShapeManager& m = loadSet(R"({"partList": [)" + hullPart(kUuidA, "$GAME_DATA/Mesh/cube.mesh") + "," +
                              hullPart(kUuidB, szCol) + "]}");
    const ShapeDefinition* pCube = m.findDefinition(uuid(kUuidA));
    ASSERT_NE(pCube, nullptr) << szCol << "\n" << allErrors();
    EXPECT_EQ(pCube->m_uFlags & ShapeFlag::CollisionMask, ShapeFlag::HullCollision);
    EXPECT_EQ(pCube->m_hullPoints.size(), 8u);
    EXPECT_FALSE(m.exists(uuid(kUuidB))) << szCol;
    EXPECT_TRUE(errorContains("Invalid hull col.")) << szCol << "\n" << allErrors();
    EXPECT_TRUE(errorContains(szCol)) << "the mesh file is named: " << szCol << "\n" << allErrors();
  }
}

TEST(ShapeStickySides, TextsGiveSideMasks) {
  // Each side has one bit: -X 0x01, -Y 0x02, -Z 0x04, +X 0x08, +Y 0x10, +Z 0x20. "+X+Y" is 0x08 |
  // 0x10 = 0x18 and "+Z-Z" is 0x20 | 0x04 = 0x24. "None" wins over sides named after it, and a
  // text without a side gives 0.
  const std::pair<const char*, uint8_t> cases[] = {{"All", 63},  {"None+X", 0},       {"+X+Y", 0x18},
                                                   {"-Y", 0x02}, {"+Z-Z", 0x24},      {"", 0},
                                                   {"sides", 0}, {"-X-Y-Z+X+Y+Z", 63}};
  for (const auto& [szText, uExpected] : cases)
    EXPECT_EQ(readStickySides(szText), uExpected) << szText;
}

TEST(ShapeAxisNames, TextsGiveAxisIndices) {
  // The positive axes come first here, 0 to 2, and the negative ones follow, so -Z is 5. The
  // sticky-side bits run the other way round, negative sides first, so an axis index cannot be
  // used as a bit number there. Anything but an exact upper-case name gives -1.
  EXPECT_EQ(parseAxisName("X"), 0);
  EXPECT_EQ(parseAxisName("+Y"), 1);
  EXPECT_EQ(parseAxisName("-Z"), 5);
  EXPECT_EQ(parseAxisName("x"), -1);
  EXPECT_EQ(parseAxisName(" X"), -1);
}

} // namespace

} // namespace shape_collision_test
