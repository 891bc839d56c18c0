/*
 * Loads collision meshes from small text files in a temporary data directory and checks the hulls,
 * the error messages and the sharing of loaded meshes. Each test gets its own directory, log
 * capture and DirectoryManager, through which the $GAME_DATA paths are resolved. A failed load
 * gives no points and an error naming the path, so the tests look at both. With a FileCache alive,
 * repeated loads share one mesh; otherwise each load reads the file again.
 */
#include "Resources/CollisionMesh.h"

#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileCache.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

namespace collision_mesh_test {

namespace {

class CollisionMeshTest : public ::testing::Test {
protected:
  // The log capture comes first so that it also catches what the directory setup reports, and
  // TearDown releases the two in the reverse order. The cube is copied out of the directory named
  // by RIGWORK_TEST_DATA, so tests write beside a copy and never into the shared data.
  void SetUp() override {
    m_log.emplace();
    m_pDirectories = std::make_unique<DirectoryManager>();
    std::filesystem::create_directories(m_dir / "Data/Mesh");
    m_pDirectories->addKey("$GAME_DATA", (m_dir / "Data").string());
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    std::filesystem::copy_file(std::filesystem::path(szData) / "Data/Mesh/cube.mesh",
                               m_dir / "Data/Mesh/cube.mesh");
  }
  void TearDown() override {
    m_pDirectories.reset();
    m_log.reset();
  }
  void write(const std::string& sRelative, const std::string& sText) {
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before a test loads it. Binary mode keeps the line ends as given.
    std::ofstream(m_dir / sRelative, std::ios::binary) << sText;
  }

  TempDir m_dir;
  // Every error line, each ended by a newline.
  std::string errors() const {
    std::string s;
    for (const std::string& sLine : m_log->errors())
      s += sLine + "\n";
    return s;
  }

  std::optional<LogCapture> m_log;
  std::unique_ptr<DirectoryManager> m_pDirectories;
};

TEST_F(CollisionMeshTest, CubeGivesOneHullOfEightCornersAndTwelveTriangles) {
  std::shared_ptr<const CollisionMesh> pMesh = CollisionMeshes::load("$GAME_DATA/Mesh/cube.mesh");
  ASSERT_NE(pMesh, nullptr) << errors();
  ASSERT_EQ(pMesh->m_vecHulls.size(), 1u);
  const CollisionHull& hull = pMesh->m_vecHulls.front();
  ASSERT_EQ(hull.m_vecVertices.size(), 8u) << "shared corners are joined";
  // Twelve triangles of three indices each.
  ASSERT_EQ(hull.m_vecIndices.size(), 36u);
  for (uint32_t uIndex : hull.m_vecIndices)
    EXPECT_LT(uIndex, 8u);
  for (const Vec3& p : hull.m_vecVertices) {
    // The cube has side 1 and is centred on the origin, so each coordinate is 0.5 or -0.5.
    EXPECT_FLOAT_EQ(std::abs(p.x), 0.5f);
    EXPECT_FLOAT_EQ(std::abs(p.y), 0.5f);
    EXPECT_FLOAT_EQ(std::abs(p.z), 0.5f);
  }
  EXPECT_EQ(CollisionMeshes::loadFirstCollisionPoints("$GAME_DATA/Mesh/cube.mesh").size(), 8u);
  EXPECT_TRUE(errors().empty()) << errors();
}

TEST_F(CollisionMeshTest, BadFilesAndPathsGiveNoPointsAndAnErrorNamingTheFile) {
  write("Data/Mesh/empty.mesh", "");
  write("Data/Mesh/text.mesh", "this is not a mesh\nat all\n");
  // Face indices count from 1, and 9 points past the three vertices.
  write("Data/Mesh/index.mesh", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n");
  write("Data/Mesh/nan.mesh", "v nan 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  // This file is a valid mesh, but lies beside the Data directory. When it gives no points, the
  // reason is the path that climbs out of $GAME_DATA and not the content.
  write("secret.mesh", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 2 4\n");
  const char* cases[] = {
      "$GAME_DATA/Mesh/missing.mesh",      "$GAME_DATA/Mesh/empty.mesh", "$GAME_DATA/Mesh/text.mesh",
      "$GAME_DATA/Mesh/index.mesh",        "$GAME_DATA/Mesh/nan.mesh",   "$GAME_DATA/../secret.mesh",
      "$GAME_DATA/Mesh/../../secret.mesh",
  };
  for (const char* szPath : cases) {
    // Clearing the log ties the error found below to this path and not to an earlier one.
    m_log->clear();
    EXPECT_TRUE(CollisionMeshes::loadFirstCollisionPoints(szPath).empty()) << szPath;
    EXPECT_NE(errors().find(std::string("'") + szPath + "'"), std::string::npos) << szPath << "\n"
                                                                                 << errors();
  }
}

TEST_F(CollisionMeshTest, SeveralHullsGiveTheFirstAndAnError) {
  // Vertex indices run on through the whole file, so the first vertex of the second object is
  // number 5.
  write("Data/Mesh/two.mesh", "o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 2 4\n"
                              "o b\nv 5 0 0\nv 6 0 0\nv 5 1 0\nf 5 6 7\n");
  // More than one hull is reported as an error, yet the four points of the first are still
  // returned.
  const std::vector<Vec3> vecPoints = CollisionMeshes::loadFirstCollisionPoints("$GAME_DATA/Mesh/two.mesh");
  EXPECT_EQ(vecPoints.size(), 4u);
  EXPECT_NE(errors().find("contains 2 hulls but is loaded with LoadFirstCollisionPoints."), std::string::npos)
      << errors();
}

// A character entering the world builds its shapes from the hulls read when the game loaded; a
// file read anew (the file cache emptied, or no file cache at all) gives its new contents.
TEST_F(CollisionMeshTest, AFileHeldByTheFileCacheIsReadOnceAndAFileReadAnewGivesItsNewHulls) {
  struct Case {
    const char* szName;
    bool bFileCache;
    bool bRewrite;    // the file gets a second hull before the second load
    bool bClearCache; // the file cache is emptied before the second load
    bool bSameMesh;   // the second load gives the very mesh the first gave
    size_t uHullsAfter;
  };
  // bClearCache may be set only together with bFileCache, as the optional is empty otherwise.
  const Case cases[] = {
      {"held by the file cache", true, false, false, true, 1},
      {"rewritten, the file cache emptied", true, true, true, false, 2},
      {"rewritten, no file cache", false, true, false, false, 2},
  };
  const std::string sOne = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 2 4\n";
  const std::string sTwo = "o a\n" + sOne + "o b\nv 5 0 0\nv 6 0 0\nv 5 1 0\nf 5 6 7\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    write("Data/Mesh/held.mesh", sOne);
    // Made anew for each case and destroyed with it, so no case finds a file held by the one
    // before. load() takes no cache argument: that a FileCache exists is enough for it to be used.
    std::optional<FileCache> fileCache;
    if (c.bFileCache) fileCache.emplace();
    const std::shared_ptr<const CollisionMesh> pFirst = CollisionMeshes::load("$GAME_DATA/Mesh/held.mesh");
    ASSERT_NE(pFirst, nullptr) << errors();
    ASSERT_EQ(pFirst->m_vecHulls.size(), 1u);
    if (c.bRewrite) write("Data/Mesh/held.mesh", sTwo);
    if (c.bClearCache) fileCache->clear();
    const std::shared_ptr<const CollisionMesh> pSecond = CollisionMeshes::load("$GAME_DATA/Mesh/held.mesh");
    ASSERT_NE(pSecond, nullptr) << errors();
    // Compares addresses, not contents. pFirst is still held, so a newly read mesh cannot happen
    // to get the same address.
    EXPECT_EQ(pSecond == pFirst, c.bSameMesh);
    EXPECT_EQ(pSecond->m_vecHulls.size(), c.uHullsAfter);
    EXPECT_EQ(pFirst->m_vecHulls.size(), 1u) << "a mesh given out is never changed";
  }
  EXPECT_TRUE(errors().empty()) << errors();
}

TEST_F(CollisionMeshTest, InstallHandsTheLoaderToEverySink) {
  std::vector<CollisionMeshes::PointsLoader> vecGot(2);
  // The null entry in the middle must be skipped without keeping the loader from the sink after
  // it.
  CollisionMeshes::installPointsLoader(
      {[&](CollisionMeshes::PointsLoader fn) { vecGot[0] = std::move(fn); }, nullptr,
       [&](CollisionMeshes::PointsLoader fn) { vecGot[1] = std::move(fn); }});
  for (const auto& fn : vecGot) {
    ASSERT_TRUE(fn);
    EXPECT_EQ(fn("$GAME_DATA/Mesh/cube.mesh").size(), 8u);
  }
}

} // namespace

} // namespace collision_mesh_test
