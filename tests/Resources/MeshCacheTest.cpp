/*
 * Drives mesh import, the mesh cache and skeleton building against small models written to a
 * temporary folder. A model text goes to disk, MeshResource::importMesh turns it into an MCO and,
 * unless MESH_NO_CACHE is set, leaves a cache file that MCO::read loads back for comparison;
 * SkeletonResource::createFromMco then builds a bone tree from the tables. The fixture registers
 * the $GAME_DATA and $CACHE_DATA keys first, because the mesh and cache paths are spelled with
 * them. Further cases damage the cache file, block its folder or hand raw bytes to deserialize,
 * and expect a refusal.
 */
#include "Resources/MeshCache.h"
#include "Resources/MeshResource.h"
#include "Resources/ResourceManager.h"
#include "Resources/SkeletonResource.h"

#include "core/io/DirectoryManager.h"
#include "core/io/GenericCache.h"
#include "support/AssertCapture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <glm/gtc/packing.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace mesh_cache_test {

namespace {

namespace fs = std::filesystem;
using namespace MeshFlags;

// A cube of 12 triangles with one normal per face: 36 corners, 24 distinct (position, normal).
constexpr const char* kCubeObj = R"(v -1 -1 -1
v 1 -1 -1
v 1 1 -1
v -1 1 -1
v -1 -1 1
v 1 -1 1
v 1 1 1
v -1 1 1
vn 0 0 -1
vn 0 0 1
vn -1 0 0
vn 1 0 0
vn 0 -1 0
vn 0 1 0
f 1//1 3//1 2//1
f 1//1 4//1 3//1
f 5//2 6//2 7//2
f 5//2 7//2 8//2
f 1//3 5//3 8//3
f 1//3 8//3 4//3
f 2//4 3//4 7//4
f 2//4 7//4 6//4
f 1//5 2//5 6//5
f 1//5 6//5 5//5
f 4//6 8//6 7//6
f 4//6 7//6 3//6
)";

// Two joints under an armature node; vertex 0 bound to the root, 1 to the child, 2 to both.
constexpr const char* kSkinnedDae = R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
  <library_geometries>
    <geometry id="tri" name="tri">
      <mesh>
        <source id="tri-pos">
          <float_array id="tri-pos-array" count="9">0 0 0 1 0 0 0 1 0</float_array>
          <technique_common><accessor source="#tri-pos-array" count="3" stride="3">
            <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
          </accessor></technique_common>
        </source>
        <vertices id="tri-vtx"><input semantic="POSITION" source="#tri-pos"/></vertices>
        <triangles count="1"><input semantic="VERTEX" source="#tri-vtx" offset="0"/><p>0 1 2</p></triangles>
      </mesh>
    </geometry>
  </library_geometries>
  <library_controllers>
    <controller id="skin" name="skin">
      <skin source="#tri">
        <bind_shape_matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</bind_shape_matrix>
        <source id="skin-joints">
          <Name_array id="skin-joints-array" count="2">Hip Knee</Name_array>
          <technique_common><accessor source="#skin-joints-array" count="2" stride="1">
            <param name="JOINT" type="name"/></accessor></technique_common>
        </source>
        <source id="skin-bind">
          <float_array id="skin-bind-array" count="32">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 1 0 0 0 0 1 0 -1 0 0 1 0 0 0 0 1</float_array>
          <technique_common><accessor source="#skin-bind-array" count="2" stride="16">
            <param name="TRANSFORM" type="float4x4"/></accessor></technique_common>
        </source>
        <source id="skin-weights">
          <float_array id="skin-weights-array" count="4">1 1 0.25 0.75</float_array>
          <technique_common><accessor source="#skin-weights-array" count="4" stride="1">
            <param name="WEIGHT" type="float"/></accessor></technique_common>
        </source>
        <joints>
          <input semantic="JOINT" source="#skin-joints"/>
          <input semantic="INV_BIND_MATRIX" source="#skin-bind"/>
        </joints>
        <vertex_weights count="3">
          <input semantic="JOINT" source="#skin-joints" offset="0"/>
          <input semantic="WEIGHT" source="#skin-weights" offset="1"/>
          <vcount>1 1 2</vcount>
          <v>0 0 1 1 0 2 1 3</v>
        </vertex_weights>
      </skin>
    </controller>
  </library_controllers>
  <library_visual_scenes>
    <visual_scene id="scene" name="scene">
      <node id="Armature" name="Armature" type="NODE">
        <node id="Hip" name="Hip" sid="Hip" type="JOINT">
          <matrix sid="transform">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>
          <node id="Knee" name="Knee" sid="Knee" type="JOINT">
            <matrix sid="transform">1 0 0 0 0 1 0 1 0 0 1 0 0 0 0 1</matrix>
          </node>
        </node>
      </node>
      <node id="Body" name="Body" type="NODE">
        <instance_controller url="#skin"><skeleton>#Hip</skeleton></instance_controller>
      </node>
    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)";

// GoogleTest builds a new fixture for each test, so every test starts with an empty cache folder
// and unmodified models. A cache file left by one test therefore cannot satisfy a read in another,
// and a test may overwrite cube.obj freely.
class MeshCacheTest : public ::testing::Test {
protected:
  // The folders exist before their keys are registered, and the manager exists before a test
  // resolves a path through the static DirectoryManager::resolvePath. Both models are then written
  // under Data/Mesh, where "$GAME_DATA/Mesh/..." points.
  void SetUp() override {
    fs::create_directories(m_dir / "Data/Mesh");
    fs::create_directories(m_dir / "Cache");
    m_pDirectories = std::make_unique<DirectoryManager>();
    m_pDirectories->addKey("$GAME_DATA", (m_dir / "Data").string());
    m_pDirectories->addKey("$CACHE_DATA", (m_dir / "Cache").string());
    writeAll(m_dir / "Data/Mesh/cube.obj", kCubeObj);
    writeAll(m_dir / "Data/Mesh/leg.dae", kSkinnedDae);
  }
  void TearDown() override {
    // This switch is a global, not part of the fixture. The stale-file test turns it on, and
    // without the reset here the tests that run after it in the same process would inherit it.
    g_rigworkValidateCaches = false;
    m_pDirectories.reset();
  }
  // The flags belong to the file name, so a test must pass the same flag word it imported with; a
  // different word names a different file.
  fs::path cacheFile(uint64_t uFlags, const std::string& sPath) {
    return DirectoryManager::resolvePath(MCO::getCacheFileName(uFlags, sPath));
  }
  // Compares two imports field by field with exact equality, floats included, since a cache round
  // trip is expected to return the same bits. The source hash is not compared here; the round-trip
  // test checks it separately. An ASSERT in this helper leaves the helper only, so the calling
  // test carries on after a size mismatch.
  static void expectSame(const MCO& a, const MCO& b) {
    ASSERT_EQ(a.m_vecMeshes.size(), b.m_vecMeshes.size());
    for (size_t i = 0; i < a.m_vecMeshes.size(); ++i) {
      const McoMesh &x = a.m_vecMeshes[i], &y = b.m_vecMeshes[i];
      EXPECT_EQ(x.sName, y.sName);
      EXPECT_EQ(x.uVertexCount, y.uVertexCount);
      EXPECT_EQ(x.uIndexCount, y.uIndexCount);
      EXPECT_EQ(x.uPositionIndexCount, y.uPositionIndexCount);
      EXPECT_EQ(x.vecVertices, y.vecVertices);
      EXPECT_EQ(x.vecIndices, y.vecIndices);
      EXPECT_EQ(x.vecPositionIndices, y.vecPositionIndices);
      EXPECT_EQ(x.vecHull, y.vecHull);
      EXPECT_EQ(x.bounds.m_min, y.bounds.m_min);
      EXPECT_EQ(x.bounds.m_max, y.bounds.m_max);
    }
    // The size check has to be fatal: the loop indexes both vectors with one counter, and a
    // shorter b would be read past its end.
    ASSERT_EQ(a.m_vecBones.size(), b.m_vecBones.size());
    for (size_t i = 0; i < a.m_vecBones.size(); ++i) {
      EXPECT_EQ(a.m_vecBones[i].sName, b.m_vecBones[i].sName);
      EXPECT_EQ(a.m_vecBones[i].matrix, b.m_vecBones[i].matrix);
      EXPECT_EQ(a.m_vecBones[i].uChildCount, b.m_vecBones[i].uChildCount);
    }
    ASSERT_EQ(a.m_vecNodes.size(), b.m_vecNodes.size());
    for (size_t i = 0; i < a.m_vecNodes.size(); ++i) {
      EXPECT_EQ(a.m_vecNodes[i].sName, b.m_vecNodes[i].sName);
      EXPECT_EQ(a.m_vecNodes[i].matrix, b.m_vecNodes[i].matrix);
    }
  }

  LogCapture m_log;
  TempDir m_dir;
  std::unique_ptr<DirectoryManager> m_pDirectories;
};

TEST_F(MeshCacheTest, CubeWeldsToTwentyFourVerticesUnlessIndicesAreOff) {
  // One row per index mode. With indices the 36 corners collapse to 24 vertices and 36 indices
  // refer to them; without indices each corner keeps its own vertex. Position indices come as a
  // second list beside the ordinary one and leave the vertex count at 24.
  struct Row {
    uint64_t uFlags;
    uint32_t uVertices, uIndices, uPositionIndices;
  };
  for (const Row& row :
       {Row{MESH_POSITION | MESH_NORMAL | MESH_NO_CACHE, 24, 36, 0},
        Row{MESH_POSITION | MESH_NORMAL | MESH_NO_INDICES | MESH_NO_CACHE, 36, 0, 0},
        Row{MESH_POSITION | MESH_NORMAL | MESH_POSITION_INDICES | MESH_NO_CACHE, 24, 36, 36}}) {
    std::unique_ptr<MCO> pMco = MeshResource::importMesh(row.uFlags, "$GAME_DATA/Mesh/cube.obj");
    ASSERT_NE(pMco, nullptr) << m_log.all();
    ASSERT_EQ(pMco->m_vecMeshes.size(), 1u);
    const McoMesh& mesh = pMco->m_vecMeshes[0];
    EXPECT_EQ(mesh.uVertexCount, row.uVertices);
    EXPECT_EQ(mesh.uIndexCount, row.uIndices);
    EXPECT_EQ(mesh.uPositionIndexCount, row.uPositionIndices);
    // The buffer is raw bytes, so its size checks the vertex layout as well as the count: 24
    // vertices give 480 bytes, the unindexed 36 give 720.
    EXPECT_EQ(mesh.vecVertices.size(), size_t(row.uVertices) * 20); // 12 position + 8 normal
    EXPECT_EQ(mesh.u32BitIndices, 0u);
    EXPECT_EQ(mesh.bounds.m_min, Vec3(-1.0f));
    EXPECT_EQ(mesh.bounds.m_max, Vec3(1.0f));
    if (row.uPositionIndices) {
      // Welded by position alone: the 24 vertices stand for 8 corners.
      std::set<uint16_t> setPositions;
      // The indices are 16 bits wide here, as the zero u32BitIndices above confirms, so each takes
      // two bytes of the byte vector: 36 indices fill 72 bytes. Copying with memcpy avoids reading
      // a uint16_t through a byte pointer.
      for (size_t i = 0; i < mesh.vecPositionIndices.size(); i += 2) {
        uint16_t u;
        std::memcpy(&u, &mesh.vecPositionIndices[i], 2);
        setPositions.insert(u);
      }
      EXPECT_EQ(setPositions.size(), 8u);
    }
  }
  // Each row carries MESH_NO_CACHE, so three imports must not even have created the folder that
  // cached meshes go to.
  EXPECT_FALSE(fs::exists(m_dir / "Cache/Mesh"));
}

// A model's vertex colours become bytes: within 0 to 1 as they stand, a hostile file's huge,
// negative or NaN components clamped (never an undefined conversion), with one line naming the mesh.
TEST_F(MeshCacheTest, VertexColoursOutsideTheUnitRangeAreClampedAndTheMeshNamed) {
  struct Row {
    const char* szColour;
    // Components are scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and so 127, 0.25
    // gives 63.75 and so 63. Out of range, 1e30 and 2 end at 255, while -1e30, -0.5 and nan end at
    // 0.
    std::array<uint8_t, 3> arrExpected;
    bool bWarned;
  };
  const Row rows[] = {
      {"1 0.5 0", {255, 127, 0}, false},
      {"1e30 -1e30 2", {255, 0, 255}, true},
      {"-0.5 nan 0.25", {0, 0, 63}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szColour);
    // The three numbers after each position are the vertex colour. Each of the three vertices gets
    // the same one, so the check below need not know in which order the importer stores them.
    const std::string sObj = std::string("v 0 0 0 ") + row.szColour + "\nv 1 0 0 " + row.szColour +
                             "\nv 0 1 0 " + row.szColour + "\nvn 0 0 1\nf 1//1 2//1 3//1\n";
    writeAll(m_dir / "Data/Mesh/tinted.obj", sObj);
    // The log keeps growing across the rows, so the warning is counted as a difference. Three bad
    // vertices in one mesh must still add exactly one line.
    const size_t uWarnedBefore = m_log.count("has vertex colours outside 0 to 1; they are clamped");
    std::unique_ptr<MCO> pMco =
        MeshResource::importMesh(MESH_POSITION | MESH_COLOR | MESH_NO_CACHE, "$GAME_DATA/Mesh/tinted.obj");
    ASSERT_NE(pMco, nullptr) << m_log.all();
    ASSERT_EQ(pMco->m_vecMeshes.size(), 1u);
    const McoMesh& mesh = pMco->m_vecMeshes[0];
    // The file has a normal, but MESH_NORMAL is not requested, so it takes no room: the colour
    // starts at byte 12 and a vertex is 16 bytes. The loop below checks the first three colour
    // bytes and leaves the fourth alone.
    ASSERT_EQ(mesh.vecVertices.size(), size_t(mesh.uVertexCount) * 16); // 12 position + 4 colour
    for (uint32_t v = 0; v < mesh.uVertexCount; ++v)
      for (size_t c = 0; c < 3; ++c)
        EXPECT_EQ(int(mesh.vecVertices[size_t(v) * 16 + 12 + c]), int(row.arrExpected[c])) << v << " " << c;
    EXPECT_EQ(m_log.count("has vertex colours outside 0 to 1; they are clamped") - uWarnedBefore,
              row.bWarned ? 1u : 0u)
        << m_log.all();
  }
}

TEST_F(MeshCacheTest, CacheIsWrittenReadBackEqualAndNamedByFlags) {
  const uint64_t uFlags = MESH_POSITION | MESH_NORMAL | MESH_UV0;
  std::unique_ptr<MCO> pImported = MeshResource::importMesh(uFlags, "$GAME_DATA/Mesh/cube.obj");
  ASSERT_NE(pImported, nullptr) << m_log.all();
  ASSERT_TRUE(fs::exists(cacheFile(uFlags, "$GAME_DATA/Mesh/cube.obj")));
  // Reads the file that the import just wrote. The arguments come in the opposite order to
  // importMesh: path first, then flags.
  std::unique_ptr<MCO> pRead = MCO::read("$GAME_DATA/Mesh/cube.obj", uFlags);
  ASSERT_NE(pRead, nullptr) << m_log.all();
  expectSame(*pImported, *pRead);
  EXPECT_EQ(pRead->m_uSourceHash, pImported->m_uSourceHash);

  const std::string sName = MCO::getCacheFileName(uFlags, "$GAME_DATA/Mesh/cube.obj");
  EXPECT_EQ(sName.rfind("$CACHE_DATA/Mesh/cube_", 0), 0u);
  // After the model's base name come 16 characters that depend on path and flags, then a
  // 4-character extension. Those last 20 characters are what the letter-case check below compares,
  // leaving the readable part of the name out of it.
  EXPECT_EQ(sName.size(), std::string("$CACHE_DATA/Mesh/cube_").size() + 16 + 4);
  // Even a flag that says nothing about the vertex layout changes the name, so the whole flag word
  // has to match when a cache file is looked up.
  EXPECT_NE(sName, MCO::getCacheFileName(uFlags | MESH_NO_CACHE, "$GAME_DATA/Mesh/cube.obj"));
  // Letter case tells paths apart here, as it tells the files apart.
  const std::string sUpper = MCO::getCacheFileName(uFlags, "$GAME_DATA/MESH/CUBE.OBJ");
  EXPECT_NE(sName.substr(sName.size() - 20), sUpper.substr(sUpper.size() - 20));
  EXPECT_NE(sUpper.find("/CUBE_"), std::string::npos);

  // An object of nothing is the five counts.
  EXPECT_EQ(MCO(uFlags).serialize().size(), 20u);
  MCO empty(uFlags);
  // The matching accepted case for the refusals tested further down: exactly 20 bytes of counts
  // are a valid, empty object.
  EXPECT_TRUE(empty.deserialize(MCO(uFlags).serialize().data(), 20));
}

// Two mesh files whose paths differ only in letter case are two meshes (two resource keys): each
// keeps a cache entry of its own, whichever was imported last.
TEST_F(MeshCacheTest, PathsThatDifferOnlyInCaseKeepACacheEntryEach) {
  const uint64_t uFlags = MESH_POSITION | MESH_NORMAL | MESH_UV0;
  // The fixture already made Data/Mesh. The test needs a file system that tells letter case apart;
  // on another one the three folders would be one, and the cube written last would replace the
  // triangle expected at index 1.
  fs::create_directories(m_dir / "Data/mesh");
  fs::create_directories(m_dir / "Data/MESH");
  writeAll(m_dir / "Data/mesh/cube.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n");
  writeAll(m_dir / "Data/MESH/cube.obj", kCubeObj);
  const std::string paths[] = {"$GAME_DATA/Mesh/cube.obj", "$GAME_DATA/mesh/cube.obj",
                               "$GAME_DATA/MESH/cube.obj"};
  std::vector<std::unique_ptr<MCO>> vecImported;
  // The three imports finish before the first read. If two paths shared a cache file, the later
  // import would have overwritten the earlier one by the time it is compared.
  for (const std::string& sPath : paths) {
    vecImported.push_back(MeshResource::importMesh(uFlags, sPath));
    ASSERT_NE(vecImported.back(), nullptr) << sPath << m_log.all();
  }
  ASSERT_EQ(vecImported[1]->m_vecMeshes.size(), 1u);
  EXPECT_EQ(vecImported[1]->m_vecMeshes[0].uVertexCount, 3u);
  for (size_t i = 0; i < std::size(paths); ++i) {
    SCOPED_TRACE(paths[i]);
    // Checks that the two naming schemes agree rather than what either returns: two paths share a
    // resource key exactly when they share a cache file. At i = 0 a path is compared with itself,
    // so both sides are true.
    EXPECT_EQ(ResourceManager::meshKey(uFlags, paths[i]) == ResourceManager::meshKey(uFlags, paths[0]),
              MCO::getCacheFileName(uFlags, paths[i]) == MCO::getCacheFileName(uFlags, paths[0]));
    std::unique_ptr<MCO> pRead = MCO::read(paths[i], uFlags);
    ASSERT_NE(pRead, nullptr) << m_log.all();
    expectSame(*vecImported[i], *pRead);
  }
}

TEST_F(MeshCacheTest, DamagedStaleAndForeignCacheFilesAreRefused) {
  const uint64_t uFlags = MESH_POSITION | MESH_NORMAL;
  const std::string sPath = "$GAME_DATA/Mesh/cube.obj";
  ASSERT_NE(MeshResource::importMesh(uFlags, sPath), nullptr);
  const fs::path file = cacheFile(uFlags, sPath);
  const std::string sGood = readAll(file);
  ASSERT_FALSE(sGood.empty());

  struct Case {
    const char* szName;
    std::string sContent;
  };
  // Leaves the first 40 bytes as they were and changes each later byte, because an XOR with a
  // nonzero value cannot return the same byte. The file keeps its length, so a length check alone
  // would not notice.
  std::string sFlipped = sGood;
  for (size_t i = 40; i < sFlipped.size(); ++i)
    sFlipped[i] = char(sFlipped[i] ^ 0x33);
  const std::vector<Case> vecCases = {
      {"truncated", sGood.substr(0, sGood.size() - 7)},
      {"header only", sGood.substr(0, 24)},
      {"payload damaged", sFlipped},
  };
  for (const Case& c : vecCases) {
    writeAll(file, c.sContent);
    EXPECT_EQ(MCO::read(sPath, uFlags), nullptr) << c.szName;
  }
  // Another flag word's file under this name: its key is not ours.
  writeAll(file, sGood);
  // This import writes its own file, since other flags give another name. Its bytes are then
  // copied over the file for uFlags, which makes a file that is intact in itself but belongs to a
  // different flag word.
  ASSERT_NE(MeshResource::importMesh(MESH_POSITION, sPath), nullptr);
  writeAll(file, readAll(cacheFile(MESH_POSITION, sPath)));
  m_log.clear();
  EXPECT_EQ(MCO::read(sPath, uFlags), nullptr);
  // The code in the log separates the reasons for a miss: a foreign key is reported as 9 here and
  // a changed model file as 12 below. Clearing the log first keeps earlier misses from satisfying
  // the check.
  EXPECT_TRUE(m_log.contains("Mesh cache miss! Path: '$GAME_DATA/Mesh/cube.obj' Flags:65' error code: 9"));

  // A damaged file costs a new import, which rewrites it.
  writeAll(file, sGood.substr(0, 30));
  // Unlike MCO::read, which only reports a miss, load falls back to the model file. The read after
  // it succeeds, which shows that the 30-byte stump was replaced by a complete cache file.
  MeshResource mesh;
  ASSERT_TRUE(mesh.load(uFlags, sPath)); // no resource manager here: no buffers
  mesh.m_bManagerDestruction = true;
  EXPECT_EQ(mesh.m_vecSubMeshNames.size(), 1u);
  EXPECT_NE(MCO::read(sPath, uFlags), nullptr);

  // Stale: in developer mode a changed model file is a miss.
  g_rigworkValidateCaches = true;
  // Only a comment line is added, so the geometry is the same as before and the miss must come
  // from the file itself having changed. The cache file was read successfully just above, which
  // rules out damage as the cause.
  writeAll(m_dir / "Data/Mesh/cube.obj", std::string(kCubeObj) + "\n# changed\n");
  m_log.clear();
  EXPECT_EQ(MCO::read(sPath, uFlags), nullptr);
  EXPECT_TRUE(m_log.contains("error code: 12"));
}

// A cache folder that cannot be written (here its "Mesh" folder is a file) costs the cache, not the
// mesh: a load keeps what it read from the model file and says so, while building the cache (a plain
// import) still fails.
TEST_F(MeshCacheTest, AMeshWhoseCacheCannotBeWrittenIsStillLoaded) {
  const uint64_t uFlags = MESH_POSITION | MESH_NORMAL;
  const std::string sPath = "$GAME_DATA/Mesh/cube.obj";
  // A plain file now holds the name that the cache folder needs, so neither the folder nor a file
  // inside it can be created.
  writeAll(m_dir / "Cache/Mesh", "not a folder");
  MeshResource mesh;
  ASSERT_TRUE(mesh.load(uFlags, sPath)); // no resource manager here: no buffers
  mesh.m_bManagerDestruction = true;
  EXPECT_EQ(mesh.m_vecSubMeshNames.size(), 1u);
  EXPECT_TRUE(m_log.contains("Failed to write mesh cache to disk: '$GAME_DATA/Mesh/cube.obj'"));
  EXPECT_EQ(MCO::read(sPath, uFlags), nullptr) << "nothing cached";
  // Starts as true so that the false expected below must have been written by the call. Passing
  // the pointer lets a caller learn about the failed write and still get the mesh; without it, as
  // in the last line of this test, the same failure gives null.
  bool bCached = true;
  EXPECT_NE(MeshResource::importMesh(uFlags, sPath, &bCached), nullptr);
  EXPECT_FALSE(bCached);
  EXPECT_EQ(MeshResource::importMesh(uFlags, sPath), nullptr) << "a cache build fails";
}

TEST_F(MeshCacheTest, HostileCountsAndSizesAreRefusedWithoutAllocating) {
  const uint64_t uFlags = MESH_POSITION;
  // Appends a 32-bit number with its highest byte first, the order the counts are stored in. Calls
  // joined by the comma operator run from left to right, so the bytes land in the order written.
  auto be = [](std::vector<uint8_t>& v, uint32_t u) {
    v.insert(v.end(), {uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)});
  };
  struct Case {
    const char* szName;
    std::vector<uint8_t> payload;
  };
  std::vector<Case> vecCases;
  {
    // Five counts open a payload, the second being the number of sub-meshes. Here it claims
    // 4294967295 of them while the data ends after these 20 bytes.
    std::vector<uint8_t> v;
    be(v, 0), be(v, 0xFFFFFFFFu), be(v, 0), be(v, 0), be(v, 0);
    vecCases.push_back({"sub-mesh count past the end", v});
  }
  {
    std::vector<uint8_t> v;
    be(v, 0), be(v, 1), be(v, 0), be(v, 0), be(v, 0);
    v.insert(v.end(), {0xFF, 0xFF}); // name of 65535 bytes
    vecCases.push_back({"name too long", v});
  }
  {
    // One sub-mesh with an empty name: two zero bytes of name length, then twelve 32-bit numbers,
    // the first of them the vertex count.
    std::vector<uint8_t> v;
    be(v, 0), be(v, 1), be(v, 0), be(v, 0), be(v, 0);
    v.insert(v.end(), {0, 0});
    // At 12 bytes per position this claims 268435456 * 12 = 3221225472 bytes, while 12 bytes
    // follow. The claim has to be checked against the bytes left before it is used as a size.
    be(v, 0x10000000); // vertices claimed
    for (int i = 0; i < 11; ++i)
      be(v, 0);
    v.resize(v.size() + 12);
    vecCases.push_back({"vertex data past the end", v});
  }
  {
    // The sizes in this payload add up, 20 + 2 + 48 + 12 + 6 = 88 bytes, so only looking at the
    // index values can reveal the error.
    std::vector<uint8_t> v;
    be(v, 0), be(v, 1), be(v, 0), be(v, 0), be(v, 0);
    v.insert(v.end(), {0, 0});
    be(v, 1), be(v, 3), be(v, 0), be(v, 0), be(v, 0), be(v, 0);
    for (int i = 0; i < 6; ++i)
      be(v, 0);
    v.resize(v.size() + 12);               // one vertex
    // Index data is stored with the low byte first, unlike the counts. With one vertex, 0 is the
    // only valid index.
    v.insert(v.end(), {0, 0, 1, 0, 9, 0}); // indices 0, 1, 9: past the one vertex
    vecCases.push_back({"index past the vertices", v});
  }
  {
    // Without the extra byte this is the empty object accepted in the round-trip test, so the
    // refusal can only come from the 21st byte: the payload must be used up exactly.
    std::vector<uint8_t> v = MCO(uFlags).serialize();
    v.push_back(0);
    vecCases.push_back({"bytes left over", v});
  }
  for (const Case& c : vecCases) {
    MCO mco(uFlags);
    EXPECT_FALSE(mco.deserialize(c.payload.data(), c.payload.size())) << c.szName;
  }
}

TEST_F(MeshCacheTest, SkinnedMeshGivesItsSkeletonTablesAndBindings) {
  const uint64_t uFlags = MESH_POSITION | MESH_SKIN;
  std::unique_ptr<MCO> pMco = MeshResource::importMesh(uFlags, "$GAME_DATA/Mesh/leg.dae");
  ASSERT_NE(pMco, nullptr) << m_log.all();
  // Skin entries, in the order the meshes name them, with their inverse bind matrices.
  ASSERT_EQ(pMco->m_vecNodes.size(), 2u) << m_log.all();
  EXPECT_EQ(pMco->m_vecNodes[0].sName, "Hip");
  EXPECT_EQ(pMco->m_vecNodes[1].sName, "Knee");
  // The model file writes the matrix row by row, so its -1 is the eighth number there; stored by
  // columns it moves to index 3 * 4 + 1 = 13.
  EXPECT_FLOAT_EQ(pMco->m_vecNodes[1].matrix[13], -1.0f); // row 1, column 3 stored column after column
  // The hierarchy from the armature node, pre-order with child counts.
  ASSERT_EQ(pMco->m_vecBones.size(), 3u);
  EXPECT_EQ(pMco->m_vecBones[0].sName, "Armature");
  EXPECT_EQ(pMco->m_vecBones[0].uChildCount, 1u);
  EXPECT_EQ(pMco->m_vecBones[1].sName, "Hip");
  EXPECT_EQ(pMco->m_vecBones[1].uChildCount, 1u);
  EXPECT_EQ(pMco->m_vecBones[2].sName, "Knee");
  EXPECT_EQ(pMco->m_vecBones[2].uChildCount, 0u);
  EXPECT_FLOAT_EQ(pMco->m_vecBones[2].matrix[13], 1.0f);

  // Vertices: position 12 bytes, indices 4, weights 4 halves.
  ASSERT_EQ(pMco->m_vecMeshes.size(), 1u);
  const McoMesh& mesh = pMco->m_vecMeshes[0];
  ASSERT_EQ(mesh.uVertexCount, 3u);
  bool bSawBoth = false;
  for (uint32_t v = 0; v < 3; ++v) {
    // A vertex is 24 bytes: the joint indices begin at byte 12 and the four half floats at byte
    // 16. The indices count into m_vecNodes, where 0 is Hip and 1 is Knee, not into the bone
    // table.
    const uint8_t* p = mesh.vecVertices.data() + v * 24;
    float x;
    std::memcpy(&x, p, 4);
    uint16_t arrWeights[4];
    std::memcpy(arrWeights, p + 16, 8);
    float fSum = 0;
    for (uint16_t w : arrWeights)
      fSum += glm::unpackHalf1x16(w);
    EXPECT_NEAR(fSum, 1.0f, 1e-3f);
    // A second weight above zero occurs on just one vertex of the model, the one bound to both
    // joints. Finding it by its weights keeps the test independent of the order in which vertices
    // are stored.
    if (glm::unpackHalf1x16(arrWeights[1]) > 0.0f) {
      // The heavier binding first: 0.75 to the knee, 0.25 to the hip.
      bSawBoth = true;
      EXPECT_EQ(p[12], 1);
      EXPECT_EQ(p[13], 0);
      EXPECT_NEAR(glm::unpackHalf1x16(arrWeights[0]), 0.75f, 1e-3f);
    }
  }
  // Without this, a mesh that lost its second binding would skip the block above and pass
  // unchecked.
  EXPECT_TRUE(bSawBoth);

  // Through the cache into the run-time skeleton.
  std::unique_ptr<MCO> pRead = MCO::read("$GAME_DATA/Mesh/leg.dae", uFlags);
  ASSERT_NE(pRead, nullptr);
  expectSame(*pMco, *pRead);
  std::unique_ptr<SkeletonResource> pSkeleton = SkeletonResource::createFromMco(*pRead);
  ASSERT_EQ(pSkeleton->m_uBoneCount, 3u);
  EXPECT_EQ(pSkeleton->m_pRootBone->name, "Armature");
  const SkeletonBone* pKnee = pSkeleton->findBone(SkeletonResource::hashName("Knee"));
  ASSERT_NE(pKnee, nullptr);
  EXPECT_EQ(pKnee->pParent->name, "Hip");
  EXPECT_EQ(pKnee->translation, Vec3(0.0f, 1.0f, 0.0f));
  // Fixes the name hash to XXH32 with seed 0 over the four letters, without a terminating zero.
  // Bones and animations are looked up by such hashes, so both sides must compute them alike.
  EXPECT_EQ(pSkeleton->m_pNodes[1].uNameHash, XXH32("Knee", 4, 0));
}

TEST(SkeletonTables, FlatBoneTableBuildsItsTree) {
  MCO mco;
  McoMatrix identity{};
  identity[0] = identity[5] = identity[10] = identity[15] = 1.0f;
  // Rows are in pre-order, each with its number of direct children, which is enough to rebuild the
  // tree. The root takes two: P has none and ends at once, so Q is the second child; Q takes one,
  // which is R.
  mco.m_vecBones = {{"root", identity, 2}, {"P", identity, 0}, {"Q", identity, 1}, {"R", identity, 0}};
  std::unique_ptr<SkeletonResource> pSkeleton = SkeletonResource::createFromMco(mco);
  ASSERT_EQ(pSkeleton->m_uBoneCount, 4u);
  const SkeletonBone& root = pSkeleton->m_pBones[0];
  ASSERT_EQ(root.vecChildren.size(), 2u);
  EXPECT_EQ(root.vecChildren[0]->name, "P");
  EXPECT_EQ(root.vecChildren[1]->name, "Q");
  ASSERT_EQ(root.vecChildren[1]->vecChildren.size(), 1u);
  EXPECT_EQ(root.vecChildren[1]->vecChildren[0]->name, "R");
  // Parent links must point at the elements of m_pBones themselves, not at copies, which is why
  // addresses are compared rather than names.
  EXPECT_EQ(pSkeleton->m_pBones[3].pParent, &pSkeleton->m_pBones[2]);
}

TEST_F(MeshCacheTest, ObjPointsMakeOneHull) {
  // Six lines, five points: the leading blanks and the carriage return of the fourth line must be
  // tolerated, and the "vt" line must not be taken for a vertex although it starts with the same
  // letter.
  writeAll(m_dir / "Data/Mesh/points.obj", "v 0 0 0\nv 1 0 0\nv 1.005 0 0\n  v 0 1 0\r\nvt 1 1\nv 0 0 1\n");
  std::vector<Vec3> vecPoints = MeshResource::readObjPoints("$GAME_DATA/Mesh/points.obj");
  ASSERT_EQ(vecPoints.size(), 5u);
  ASSERT_TRUE(MeshResource::removeDuplicateHullPoints(vecPoints, "p"));
  EXPECT_EQ(vecPoints.size(), 4u); // 1.005 is within 0.01 of 1
  // The points lie 0.001 apart, so one remains after merging, too few for a hull. The second
  // argument is the name that appears in the log message.
  std::vector<Vec3> vecClose = {Vec3(0.0f), Vec3(0.001f, 0.0f, 0.0f)};
  EXPECT_FALSE(MeshResource::removeDuplicateHullPoints(vecClose, "close"));
  EXPECT_TRUE(m_log.contains("Not enough vertices in hull shape 'close'"));

  // With this flag the cube yields hull points instead of drawable vertices: its 24 position and
  // normal pairs reduce to the 8 distinct corners, and the vertex count stays 0.
  std::unique_ptr<MCO> pMco = MeshResource::importMesh(CPU_ONLY_COLLISION_HULL, "$GAME_DATA/Mesh/cube.obj");
  ASSERT_NE(pMco, nullptr);
  ASSERT_EQ(pMco->m_vecMeshes.size(), 1u);
  EXPECT_EQ(pMco->m_vecMeshes[0].uHullPointCount, 8u);
  EXPECT_EQ(pMco->m_vecMeshes[0].uVertexCount, 0u);
}

} // namespace

} // namespace mesh_cache_test
