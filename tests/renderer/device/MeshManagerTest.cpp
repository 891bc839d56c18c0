// Meshes through the resource manager on the device: buffers shared by sub-meshes, ranges, the
// remembered failure, and the index width of mixed sub-meshes.
#include "DeviceFixture.h"

#include "Resources/MeshResource.h"
#include "core/io/DirectoryManager.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/ThreadGate.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace mesh_manager_test {

namespace {

using namespace MeshFlags;

// Each test gets a temporary folder with its Data and Cache parts behind the two path keys, and
// one small mesh file to load through m_pResources. The tests then compare what the manager hands
// out (pointers, ranges, buffers read back from the device) with counts worked out from that file,
// and its failures with the lines in m_log.
class MeshManagerTest : public DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    std::filesystem::create_directories(m_dir / "Data/Mesh");
    std::filesystem::create_directories(m_dir / "Cache");
    m_pDirectories = std::make_unique<DirectoryManager>();
    m_pDirectories->addKey("$GAME_DATA", (m_dir / "Data").string());
    m_pDirectories->addKey("$CACHE_DATA", (m_dir / "Cache").string());
    // Two triangles over four corners, sharing the edge 2-3: welded that is 4 vertices and 6
    // indices, unwelded 6 corners. The counts expected below rest on this text.
    writeAll(m_dir / "Data/Mesh/tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n");
  }
  void TearDown() override {
    // The meshes go before the base fixture's teardown, and the path keys go last of all.
    m_pResources->destroyAllResources();
    DeviceTest::TearDown();
    m_pDirectories.reset();
  }
  TempDir m_dir;
  std::unique_ptr<DirectoryManager> m_pDirectories;
};

TEST_F(MeshManagerTest, LoadedMeshesAreSharedAndFailuresRemembered) {
  MeshResource* pMesh = m_pResources->loadMesh(MESH_POSITION, "$GAME_DATA/Mesh/tri.obj");
  ASSERT_NE(pMesh, nullptr) << m_log.all();
  EXPECT_EQ(m_pResources->loadMesh(MESH_POSITION, "$GAME_DATA/Mesh/tri.obj"), pMesh);
  ASSERT_NE(pMesh->m_pVertexBuffer, nullptr);
  ASSERT_NE(pMesh->m_pIndexBuffer, nullptr);
  // A range is first element and count: four welded vertices from 0, and two triangles of three
  // indices from 0.
  EXPECT_EQ(pMesh->m_vecVertexRanges[0], std::make_pair(0u, 4u));
  EXPECT_EQ(pMesh->m_vecIndexRanges[0], std::make_pair(0u, 6u));
  // A position is three floats, 12 bytes, so four vertices read back as 48.
  EXPECT_EQ(readBuffer(pMesh->m_pVertexBuffer->getBuffer()->getBuffer()).size(), 4u * 12);

  // Other flags make another mesh of the same file: this one keeps its positions in memory and has
  // no vertex buffer, which is why its vertex range is empty.
  MeshResource* pCpu = m_pResources->loadMesh(CPU_ONLY_POSITION, "$GAME_DATA/Mesh/tri.obj");
  ASSERT_NE(pCpu, nullptr);
  EXPECT_EQ(pCpu->m_pVertexBuffer, nullptr);
  ASSERT_EQ(pCpu->getCpuPositions().size(), 1u);
  // The size counts floats: 6 corners x 3 = 18.
  EXPECT_EQ(pCpu->getCpuPositions()[0].size(), 18u); // not welded: six corners
  EXPECT_EQ(pCpu->m_vecVertexRanges[0], std::make_pair(0u, 0u));
  // Called just for the line it logs; a mesh loaded without the CPU flag has no positions to give.
  pMesh->getCpuPositions();
  EXPECT_TRUE(
      m_log.contains("Failed to LOAD cpu positions, mesh resources flags where not 'CPU_ONLY_POSITION'"));

  EXPECT_EQ(m_pResources->loadMesh(MESH_POSITION, "Mesh/tri.obj"), nullptr);
  EXPECT_TRUE(m_log.contains("File path is not valid! 'Mesh/tri.obj'"));
  EXPECT_EQ(m_pResources->loadMesh(MESH_POSITION, "$GAME_DATA/Mesh/none.obj"), nullptr);
  EXPECT_TRUE(m_log.contains("Failed to load Mesh: '$GAME_DATA/Mesh/none.obj'"));
  // The second ask still gives null, but the "reload" line shows that the failure was remembered
  // under this path and these flags.
  EXPECT_EQ(m_pResources->loadMesh(MESH_POSITION, "$GAME_DATA/Mesh/none.obj"), nullptr);
  EXPECT_TRUE(m_log.contains("Failed to reload Mesh: '$GAME_DATA/Mesh/none.obj'"));
  // The two forms of tri.obj and the remembered failure of none.obj make three; the path without a
  // key left no entry.
  EXPECT_EQ(m_pResources->getMeshCount(), 3u);

  EXPECT_TRUE(m_pResources->buildMeshCache(MESH_POSITION | MESH_NORMAL, "$GAME_DATA/Mesh/tri.obj"));
  // The cache is looked up by source path and flags together, so the read has to name the same
  // flags as the build.
  EXPECT_NE(MCO::read("$GAME_DATA/Mesh/tri.obj", MESH_POSITION | MESH_NORMAL), nullptr);
  EXPECT_FALSE(m_pResources->buildMeshCache(MESH_POSITION, "$GAME_DATA/Mesh/none.obj"));
  EXPECT_TRUE(m_log.contains("Failed to create .mco for mesh file '$GAME_DATA/Mesh/none.obj'"));
}

// Two sub-meshes of one triangle each, the first with 16-bit and the second with 32-bit indices,
// go into one index buffer. A buffer has one index width, so the narrow lists must be converted
// and not just copied.
TEST_F(MeshManagerTest, OneWideSubMeshWidensEveryIndexList) {
  MCO mco(MESH_POSITION | MESH_POSITION_INDICES);
  for (int i = 0; i < 2; ++i) {
    McoMesh mesh;
    mesh.uVertexCount = 3;
    mesh.vecVertices.assign(36, 0);
    mesh.uIndexCount = 3;
    mesh.uPositionIndexCount = 3;
    mesh.u32BitIndices = uint32_t(i);
    const uint32_t arr[3] = {0, 1, 2};
    for (uint32_t u : arr) {
      const size_t uWidth = i ? 4 : 2;
      // Both lists get the same three indices, in the sub-mesh's own width: 6 bytes for the first,
      // 12 for the second.
      for (std::vector<uint8_t>* pList : {&mesh.vecIndices, &mesh.vecPositionIndices}) {
        const size_t uAt = pList->size();
        pList->resize(uAt + uWidth);
        std::memcpy(pList->data() + uAt, &u, uWidth);
      }
    }
    mco.m_vecMeshes.push_back(std::move(mesh));
  }
  MeshResource mesh;
  ASSERT_TRUE(mesh.buildFromMco(mco, "$GAME_DATA/Mesh/mixed.obj"));
  EXPECT_TRUE(mesh.m_b32BitIndices);
  EXPECT_EQ(mesh.m_vecIndexRanges[0], std::make_pair(0u, 3u));
  // Ranges count indices, not bytes. Each sub-mesh puts its index list before its position index
  // list, so the lists start at 0, 3, 6 and 9: 12 indices of 4 bytes in all.
  EXPECT_EQ(mesh.m_vecPositionIndexRanges[0], std::make_pair(3u, 3u));
  EXPECT_EQ(mesh.m_vecIndexRanges[1], std::make_pair(6u, 3u));
  EXPECT_EQ(mesh.m_vecVertexRanges[1], std::make_pair(3u, 3u));
  const std::vector<uint8_t> vecIndices = readBuffer(mesh.m_pIndexBuffer->getBuffer()->getBuffer());
  ASSERT_EQ(vecIndices.size(), 12u * 4);
  uint32_t arrFirst[3];
  std::memcpy(arrFirst, vecIndices.data(), 12);
  // Copied unconverted, the 16-bit run 0, 1, 2, 0, 1, 2 would read here as 1 + 2 x 65536 = 131073.
  EXPECT_EQ(arrFirst[2], 2u);
  // This mesh is a local built without loadMesh, so the test gives its buffers back itself and
  // clears the pointers before the mesh goes out of scope.
  m_pResources->destroyBuffer(mesh.m_pVertexBuffer);
  m_pResources->destroyIndexBuffer(mesh.m_pIndexBuffer);
  mesh.m_pVertexBuffer = nullptr;
  mesh.m_pIndexBuffer = nullptr;
  mesh.m_bManagerDestruction = true;
}

} // namespace

namespace {

// A mesh loaded ahead on a worker is the one loadMesh then gives, with its GPU buffers made by
// that first ask (no update between), and a failed one is logged once as a plain load logs it,
// the second ask only as a repeat.
// A preload that is done is ended by the next update, without anyone waiting for the preloads.
TEST_F(MeshManagerTest, AFinishedPreloadIsEndedByAnUpdate) {
  m_pResources->preloadMeshes({{MESH_POSITION | MESH_NORMAL, "$GAME_DATA/Mesh/tri.obj"}});
  // A preload counts until this thread ends it, even if the worker is already done, so the count
  // is 1 here however fast the load was.
  EXPECT_EQ(m_pResources->getMeshPreloadCount(), 1u);
  // The deadline turns a preload that never ends into a failed check instead of a hanging test.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (m_pResources->getMeshPreloadCount() != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_pResources->update();
  }
  EXPECT_EQ(m_pResources->getMeshPreloadCount(), 0u);
}

TEST_F(MeshManagerTest, AMeshLoadedAheadIsGivenReadyAndAFailedOneLogsAsALoadDoes) {
  struct Case {
    const char* szName;
    bool bPreload;
    const char* szPath;
  };
  const Case arrCases[] = {
      {"loaded when asked", false, "$GAME_DATA/Mesh/tri.obj"},
      {"loaded ahead", true, "$GAME_DATA/Mesh/tri.obj"},
      {"missing, asked", false, "$GAME_DATA/Mesh/none.obj"},
      {"missing, ahead", true, "$GAME_DATA/Mesh/none.obj"},
  };
  // Shifted before its first use, so each case adds a different bit to the position. With equal
  // flags a later case would meet the mesh, or the remembered failure, of an earlier one.
  uint64_t uFlags = MESH_POSITION;
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    uFlags <<= 1; // a mesh of its own each case (the texture coordinate and later bits)
    const std::string sPath = c.szPath;
    // The log runs on through the cases, so each compares with the counts at its start. The last
    // case starts with one load line and one reload line from the case before, and expects two and
    // one after its first ask.
    const size_t uLoadLines = m_log.count("Failed to load Mesh: '" + sPath + "'");
    const size_t uReloadLines = m_log.count("Failed to reload Mesh: '" + sPath + "'");
    if (c.bPreload) {
      m_pResources->preloadMeshes({{MESH_POSITION | uFlags, sPath}});
      m_pResources->waitForMeshPreloads();
    }
    const bool bMissing = sPath.find("none") != std::string::npos;
    MeshResource* pMesh = m_pResources->loadMesh(MESH_POSITION | uFlags, sPath);
    EXPECT_EQ(m_log.count("Failed to load Mesh: '" + sPath + "'"), uLoadLines + (bMissing ? 1 : 0));
    EXPECT_EQ(m_log.count("Failed to reload Mesh: '" + sPath + "'"), uReloadLines);
    if (bMissing) {
      EXPECT_EQ(pMesh, nullptr);
      EXPECT_EQ(m_pResources->loadMesh(MESH_POSITION | uFlags, sPath), nullptr);
      EXPECT_EQ(m_log.count("Failed to reload Mesh: '" + sPath + "'"), uReloadLines + 1);
      continue;
    }
    ASSERT_NE(pMesh, nullptr) << m_log.all();
    EXPECT_EQ(m_pResources->loadMesh(MESH_POSITION | uFlags, sPath), pMesh);
    ASSERT_NE(pMesh->m_pVertexBuffer, nullptr);
    ASSERT_NE(pMesh->m_pVertexBuffer->getBuffer(), nullptr) << "no GPU vertex buffer yet";
    ASSERT_NE(pMesh->m_pIndexBuffer, nullptr);
    ASSERT_NE(pMesh->m_pIndexBuffer->getBuffer(), nullptr) << "no GPU index buffer yet";
    const uint32_t uVertexSize = MeshResource::getVertexFormat(MESH_POSITION | uFlags, nullptr);
    // tri.obj gives positions only, yet each of its four vertices takes the full size of the
    // format asked for.
    EXPECT_EQ(readBuffer(pMesh->m_pVertexBuffer->getBuffer()->getBuffer()).size(), 4u * uVertexSize);
  }
}

} // namespace

namespace {

// While a load ahead is held in flight, this thread's load of any other mesh (another file, or the
// same file in another vertex format) runs at once instead of waiting for the held one; the held
// mesh itself is still loaded once, by the worker.
TEST_F(MeshManagerTest, ALoadHeldInFlightHoldsNoOtherMeshsLoad) {
  writeAll(m_dir / "Data/Mesh/quad.obj", "v 0 0 0\nv 2 0 0\nv 0 2 0\nv 2 2 0\nf 1 2 3\nf 2 4 3\n");
  struct Case {
    const char* szName;
    uint64_t uHeldFlags; // a held mesh of its own each case
    uint64_t uFlags;
    const char* szPath;
  };
  const Case arrCases[] = {
      {"another file", MESH_POSITION | MESH_UV0, MESH_POSITION, "$GAME_DATA/Mesh/quad.obj"},
      {"the same file in another format", MESH_POSITION | MESH_UV1, MESH_POSITION | MESH_NORMAL,
       "$GAME_DATA/Mesh/tri.obj"},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    const uint64_t uHeldFlags = c.uHeldFlags;
    const std::string sHeld = "$GAME_DATA/Mesh/tri.obj";
    // The worker opens the first gate when it reaches the hook and then stays at the second, which
    // keeps the held mesh in flight for as long as the test needs.
    ThreadGate entered, release;
    std::atomic<bool> bTimedOut{false};
    std::atomic<bool> bLoaded{false};
    std::atomic<int> iHookCalls{0};
    // The hook refers to locals of this loop pass, so it is taken out again below, once the
    // preloads have ended and before those locals go.
    m_pResources->setMeshPreloadHook([&](const std::string&) {
      ++iHookCalls;
      entered.open();
      release.wait();
    });
    // Lets the held load go after a while, so that a load that waits for it still ends.
    std::thread watchdog([&] {
      entered.wait();
      // At most 300 x 10 ms, about three seconds, and less once the other load is done.
      for (int i = 0; i < 300 && !bLoaded; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // Set before the gate opens: a load that waited for the held mesh can return only after
      // that, and so finds the flag already true.
      if (!bLoaded) bTimedOut = true;
      release.open();
    });
    m_pResources->preloadMeshes({{uHeldFlags, sHeld}});
    // Without this wait the other load could run before the worker has begun, and would show
    // nothing.
    entered.wait();
    MeshResource* pOther = m_pResources->loadMesh(c.uFlags, c.szPath);
    bLoaded = true;
    // The checks up to the join are EXPECTs: an ASSERT would return with the watchdog still
    // joinable, and destroying such a thread ends the program.
    EXPECT_FALSE(bTimedOut) << "the load waited for the mesh held in flight";
    EXPECT_NE(pOther, nullptr) << m_log.all();
    release.open();
    watchdog.join();
    // The worker may still be loading this mesh; the ask must then give the worker's mesh and not
    // load a second one.
    MeshResource* pHeld = m_pResources->loadMesh(uHeldFlags, sHeld);
    m_pResources->waitForMeshPreloads();
    m_pResources->setMeshPreloadHook({});
    EXPECT_NE(pHeld, nullptr) << m_log.all();
    EXPECT_NE(pHeld, pOther);
    // One call is the held preload's own; the loads made on this thread add none.
    EXPECT_EQ(iHookCalls.load(), 1);
    EXPECT_EQ(m_pResources->loadMesh(uHeldFlags, sHeld), pHeld);
  }
}

} // namespace

} // namespace mesh_manager_test
