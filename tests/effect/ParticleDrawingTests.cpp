// The GPU side of the particle scenes, through a device that records every call: the atlas and
// technique records a load builds, the instance buffer a frame borrows and what it holds, the
// pipelines and draws of each list, and the frames that draw nothing.
#include "effect/EffectHooks.h"
#include "effect/ParticleDrawDevice.h"
#include "effect/ParticleSystemManager.h"

#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <json/reader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <set>

namespace particle_drawing_tests {

namespace {

// Runs the particle manager and its scenes against RecordingDevice, which keeps calls and bytes in
// plain members instead of talking to a GPU. A test defines systems from JSON text, creates them
// at chosen positions, ends the load, runs a few updates and then has the scene prepare, draw and
// release a frame. The order matters: the sorted pipeline depends on the systems shown, so the
// device is told its pipelines after the updates. The checks then read the device's counters,
// instance bytes and draws, or the captured log where a report is expected.
Json::Value json(const std::string& sText) {
  Json::Value value;
  EXPECT_TRUE(Json::Reader().parse(sText, value)) << sText;
  return value;
}

// Every call, with what the draws and binds were given.
class RecordingDevice : public ParticleDrawDevice {
public:
  // One entry per drawInstances call, with the pipeline and blend that were current at that
  // moment. The define list is copied out because the pipeline handle alone says little in a
  // failed comparison.
  struct Draw {
    const void* pPipeline;
    std::vector<std::string> vecDefines;
    int iBlend; // -1 kept, else the Blend value
    uint32_t uCount, uFirst;
  };
  std::map<std::string, uint64_t> mapAtlas; // path -> key
  // Each key's rectangle and page, filled together with mapAtlas and cleared with it.
  std::map<uint64_t, std::pair<std::array<float, 4>, int32_t>> mapEntries;
  bool bAtlasBuilt = false;
  uint32_t uAtlasBuilds = 0;
  uint32_t uAtlases = 0, uAtlasReleases = 0;
  uint32_t uTechniqueWrites = 0, uTechniqueBytes = 0;
  std::vector<uint8_t> vecTechniqueRecords;
  uint32_t uBorrows = 0, uReturns = 0, uBorrowedBytes = 0, uBorrowedStride = 0;
  std::vector<uint8_t> vecInstances;
  std::vector<Draw> vecDraws;
  std::vector<std::vector<std::string>> vecLookups;
  // A pipeline handle is the address of an element in this vector, so the vector must not
  // reallocate or be cleared between a bind and the draw that follows it.
  std::vector<std::vector<std::string>> vecKnown;                 // the pipelines the cache holds
  std::vector<std::vector<std::string>> vecCompiling;             // those it has yet to compile
  std::vector<std::vector<std::vector<std::string>>> vecPrepared; // each call's define lists
  uint32_t uPreparedCompiling = 0; // completion calls that still leave prepared pipelines compiling
  uint32_t uCompletions = 0;
  uint32_t uWaits = 0;
  bool bAmbient = false;
  bool bPreviewPipeline = true;
  uint32_t uRenderState = 0;
  int iBlend = -1;
  const void* pBound = nullptr;
  bool bStrip = false;
  uint32_t uTextureBinds = 0, uTextureClears = 0;
  void* pBoundTechniques = nullptr;

  // Every atlas gets the address of the same map as its handle, which is what bindTextures
  // compares against. The counter, not the handle, tells how many were made.
  void* createAtlas() override { return ++uAtlases, &mapAtlas; }
  void releaseAtlas(void*) override { ++uAtlasReleases, mapAtlas.clear(), mapEntries.clear(); }
  // A path seen before returns its old key and adds nothing. New keys count up from 100: the
  // second image gets key 101, index 1, x 0.5 and page 0, and the third gets key 102, index 2, x 0
  // and page 1.
  uint64_t addAtlasImage(void*, const std::string& sPath) override {
    auto it = mapAtlas.find(sPath);
    if (it != mapAtlas.end()) return it->second;
    const uint64_t uKey = mapAtlas.size() + 100;
    mapAtlas[sPath] = uKey;
    // Two images a page, 0.25 wide.
    const int32_t iIndex = int32_t(mapAtlas.size() - 1);
    mapEntries[uKey] = {{float(iIndex % 2) * 0.5f, 0.0f, 0.25f, 0.5f}, iIndex / 2};
    return uKey;
  }
  // An unknown key returns false and leaves both outputs untouched.
  bool findAtlasImage(const void*, uint64_t uKey, float (&arrRect)[4], int32_t& iPage) const override {
    auto it = mapEntries.find(uKey);
    if (it == mapEntries.end()) return false;
    std::copy(it->second.first.begin(), it->second.first.end(), arrRect);
    iPage = it->second.second;
    return true;
  }
  bool buildAtlas(void*) override {
    ++uAtlasBuilds;
    return bAtlasBuilt = true;
  }
  // All technique buffers share one byte vector, so it shows the last upload, while
  // uTechniqueWrites counts the uploads of every scene.
  void* createTechniqueBuffer(uint32_t uBytes) override {
    uTechniqueBytes = uBytes;
    return &vecTechniqueRecords;
  }
  void writeTechniqueBuffer(void*, const void* pData, uint32_t uBytes) override {
    ++uTechniqueWrites;
    vecTechniqueRecords.assign(static_cast<const uint8_t*>(pData),
                               static_cast<const uint8_t*>(pData) + uBytes);
  }
  void releaseTechniqueBuffer(void*) override {}
  void* borrowInstanceBuffer(uint32_t uBytes, uint32_t uStride) override {
    ++uBorrows;
    uBorrowedBytes = uBytes;
    uBorrowedStride = uStride;
    // The non-zero fill keeps bytes that were not written from passing for zeros. Borrows share
    // this storage too, so a second one wipes the instances of the first.
    vecInstances.assign(uBytes, 0xCD);
    return &vecInstances;
  }
  uint8_t* mapInstanceBuffer(void*) override { return vecInstances.data(); }
  void unmapInstanceBuffer(void*) override {}
  void returnInstanceBuffer(void*) override { ++uReturns; }
  bool hasAmbientLight() const override { return bAmbient; }
  // The list is logged exactly as asked for, before any matching, so a failed lookup is recorded
  // as well. Matching sorts copies of both lists: the order of defines does not make a different
  // pipeline. Null means that vecKnown has no such list.
  const void* findPipeline(const std::vector<std::string>& vecDefines) override {
    vecLookups.push_back(vecDefines);
    std::vector<std::string> vecSorted = vecDefines;
    std::sort(vecSorted.begin(), vecSorted.end());
    for (const std::vector<std::string>& vec : vecKnown) {
      std::vector<std::string> vecKnownSorted = vec;
      std::sort(vecKnownSorted.begin(), vecKnownSorted.end());
      if (vecKnownSorted == vecSorted) return &vec;
    }
    return nullptr;
  }
  void preparePipelines(const std::vector<std::vector<std::string>>& vecDefineLists) override {
    vecPrepared.push_back(vecDefineLists);
  }
  // Returns true while compiles remain. With uPreparedCompiling at 3, calls one to three return
  // true and the fourth false; with the default 0 the first call is already false.
  bool completePreparedPipelines() override { return ++uCompletions <= uPreparedCompiling; }
  // Waiting completes every prepared compile at once.
  void waitForPreparedPipelines() override {
    ++uWaits;
    // Moves the count up to the limit, so the next completion call passes it and reports nothing
    // left.
    uCompletions = uPreparedCompiling;
  }
  bool isCompiling(const std::vector<std::string>& vecDefines) override {
    std::vector<std::string> vecSorted = vecDefines;
    std::sort(vecSorted.begin(), vecSorted.end());
    for (std::vector<std::string> vec : vecCompiling) {
      std::sort(vec.begin(), vec.end());
      if (vec == vecSorted) return true;
    }
    return false;
  }
  // The address of the flag serves as the handle. It is not an element of vecKnown, so preview
  // draws are recorded with an empty define list and are told apart by pPipeline.
  const void* getPreviewPipeline() override { return bPreviewPipeline ? &bPreviewPipeline : nullptr; }
  void applyRenderState(uint32_t uIndex) override {
    uRenderState = uIndex;
    // A render state brings its own blend, so an earlier override ends here; -1 marks draws made
    // without a setBlend call since.
    iBlend = -1;
  }
  void bindTextures(const void* pAtlas, bool, void*) override {
    ++uTextureBinds;
    EXPECT_EQ(pAtlas, &mapAtlas);
  }
  void bindBuffers(void*, void* pTechniques) override { pBoundTechniques = pTechniques; }
  void setStripTopology(bool b) override { bStrip = b; }
  void bindPipeline(const void* p) override { pBound = p; }
  void setBlend(Blend eBlend) override { iBlend = int(eBlend); }
  // Each instance is one quad drawn as a four-vertex strip, so a draw made before the topology is
  // switched fails here.
  void drawInstances(uint32_t uVertices, uint32_t uCount, uint32_t uFirst) override {
    EXPECT_EQ(uVertices, 4u);
    EXPECT_TRUE(bStrip);
    std::vector<std::string> vec;
    for (const std::vector<std::string>& known : vecKnown)
      if (&known == pBound) vec = known;
    vecDraws.push_back({pBound, vec, iBlend, uCount, uFirst});
  }
  void clearTextures() override { ++uTextureClears; }

  // Every pipeline a frame may ask for.
  void knowEveryPipeline(ParticleScene& scene) {
    // A call adds six lists, three for each fog setting. The reserve keeps the handles valid
    // across repeated calls on one device: eight calls make 48 lists, still under 64. The lists
    // reflect the scene and the ambient light at the time of the call, so call it again when those
    // change.
    vecKnown.reserve(64);
    for (bool bFog : {false, true}) {
      vecKnown.push_back(scene.commonPipelineDefines(bFog));
      for (bool bShadows : {false, true})
        vecKnown.push_back(scene.sortedPipelineDefines(bFog, bShadows));
    }
  }
};

bool has(const std::vector<std::string>& vec, const char* sz) {
  return std::find(vec.begin(), vec.end(), sz) != vec.end();
}

// Holds one manager on a recording device and works on scene 0, the world scene. Tests go through
// define, create, finishAndRun and drawFrame in that order; a test that looks at the time between
// borrowing and returning calls the scene's own methods instead of drawFrame.
class ParticleDrawingTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_particles.init();
    m_particles.setDrawDevice(&m_device);
    // The eye is 50 units behind the origin and looks along +y, so a larger y is farther away, and
    // a system at y -100 is behind the camera.
    m_particles.m_camera3d = {Vec3(0, -50, 0), Vec3(0, 1, 0), 1000.0f};
  }
  // Puts a system into the scene without a file: the JSON is read into a new definition, which is
  // then registered under the hash of its name.
  void define(const std::string& sName, const std::string& sSystem) {
    ParticleScene& scene = *m_particles.getParticleScene(0);
    auto pDefinition = std::make_unique<ParticleSystemDefinition>();
    pDefinition->sName = sName;
    bool bChanged = false;
    m_particles.readSystem(scene, pDefinition->desc, "", json(sSystem), bChanged);
    // The map holds a plain pointer and the vector below owns the definition, so the pointer has
    // to be taken before the move empties pDefinition.
    scene.m_mapDefinitions[nameHash(sName)] = pDefinition.get();
    scene.m_vecDefinitions.push_back(std::move(pDefinition));
    m_particles.addName(nameHash(sName), sName);
  }
  // Billboards of one look, count of them at once (long-lived, not moving); the extra text goes
  // into the material, the technique's into the technique.
  static std::string billboards(const char* szBlend, uint32_t uCount, const std::string& sMaterial = "",
                                const std::string& sTechnique = "") {
    // The burst asks for 1,000,000 x 0.01 = 10,000 particles, far more than the tests allow, so
    // max_particles sets the exact count. A life of 100 seconds outlasts the few frames run, and
    // zero velocity keeps the particles at the system's position. Both extra texts are pasted in
    // front of another member and therefore have to end in a comma.
    return std::string(R"({"system": {"emitters": [{"max_particles": )") + std::to_string(uCount) +
           R"(, "material": {)" + sMaterial + R"("scene_blend": ")" + szBlend + R"("}, )" + sTechnique +
           R"("emitter": [{"emission_mode": "burst", "duration": 0.01, "emission_rate": 1000000,
                          "time_to_live": 100, "velocity": 0}]}]}})";
  }
  uint32_t create(const std::string& sName, const Vec3& position = Vec3(0)) {
    return m_particles.createParticleSystem(nameHash(sName), 0xFFFF, std::numeric_limits<float>::max(),
                                            position, Quat(1, 0, 0, 0), {}, 0);
  }
  ParticleScene& scene() { return *m_particles.getParticleScene(0); }
  // The load has to end before the first update, so that techniques have their textures and
  // records. Waiting for the sort at the end gives the draw code a finished order; without it the
  // instance order could vary from run to run.
  void finishAndRun(int iFrames = 3) {
    m_particles.finishLoading();
    for (int i = 0; i < iFrames; ++i)
      m_particles.update(0.02f, Vec3(0));
    scene().waitForSort();
  }
  // One frame's drawing of the world scene.
  void drawFrame(bool bShadows = false, void* pFog = nullptr) {
    // Preparing borrows and fills the instance buffer, drawing reads it and releasing gives it
    // back. The device keeps the bytes after the return, so tests can still inspect them.
    scene().prepareInstances();
    scene().draw(32, bShadows, pFog);
    scene().releaseInstances();
  }

  // Members are destroyed in reverse order: the manager goes first, while the device it points to
  // and the log are still alive.
  LogCapture m_log{LogCapture::Asserts::Apart};
  RecordingDevice m_device;
  ParticleSystemManager m_particles;
};

TEST_F(ParticleDrawingTest, ALoadPutsTexturesInTheAtlasAndUploadsEveryTechniqueRecord) {
  TempDir dir;
  DirectoryManager directories;
  ASSERT_TRUE(DirectoryManager::addKey("$PARTICLE_TEST_DATA", dir.path().string()));
  { std::ofstream(dir / "smoke.tga") << "not really an image"; }
  define("a", billboards("alpha_blend", 4, R"("diffuse": "$PARTICLE_TEST_DATA/smoke.tga", )"));
  define("b", billboards("alpha_blend", 4, R"("diffuse": "/no/such/file.tga", )"));
  m_particles.finishLoading();
  EXPECT_TRUE(m_device.bAtlasBuilt);
  EXPECT_EQ(m_device.mapAtlas.count("$PARTICLE_TEST_DATA/smoke.tga"), 1u) << "offered as written";
  EXPECT_EQ(m_device.mapAtlas.count("/no/such/file.tga"), 0u) << "a missing file is not offered";
  EXPECT_EQ(m_device.mapAtlas.count("$GAME_DATA/Particles/Textures/missing_tex.tga"), 1u);
  const ParticleTechnique& b = scene().m_mapDefinitions.at(nameHash("b"))->desc.vecTechniques.at(0);
  EXPECT_EQ(b.uTextureKey, m_device.mapAtlas.at("$GAME_DATA/Particles/Textures/missing_tex.tga"));
  EXPECT_EQ(b.arrAtlasRect[0], 0.5f) << "the atlas's rectangle of its texture (the second image)";
  EXPECT_EQ(b.arrAtlasRect[2], 0.25f);
  EXPECT_EQ(m_device.uTechniqueBytes, 65536u);
  EXPECT_EQ(m_device.uTechniqueWrites, 2u) << "each scene its own buffer, once";
  // 65536 bytes over 2048 records makes 32 bytes a record. The whole table is uploaded even though
  // two techniques are in use.
  EXPECT_EQ(m_device.vecTechniqueRecords.size(), 65536u) << "all 2048 records at once";
  EXPECT_FALSE(m_particles.finishLoading()) << "once";
}

// The pipelines' compiles are not waited for in one call: the load's end takes a frame a call
// while they compile, everything else done once in the first, and is over after the last.
TEST_F(ParticleDrawingTest, TheLoadsEndGoesOnOverFramesWhileItsPipelinesCompile) {
  define("a", billboards("alpha_blend", 4));
  m_device.uPreparedCompiling = 3;
  // The first three calls find compiles left; the fourth sees the last one finish and still
  // returns true, because it did part of the load. The fifth returns false without asking the
  // device again, which is why the completion count stays at 4.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(m_particles.finishLoading());
    EXPECT_EQ(m_device.uCompletions, uint32_t(i + 1));
  }
  EXPECT_FALSE(m_particles.finishLoading()) << "done after the last compile";
  EXPECT_EQ(m_device.uCompletions, 4u);
  EXPECT_EQ(m_device.vecPrepared.size(), 1u) << "the pipelines are started once";
  EXPECT_EQ(m_device.uTechniqueWrites, 2u) << "the records are uploaded once";
  EXPECT_EQ(m_device.uAtlasBuilds, 1u) << "the atlas is built once";
}

// A load that may hold its frame (the menu's) waits for the compiles in its one call and is done.
TEST_F(ParticleDrawingTest, ALoadThatWaitsForItsPipelinesIsDoneInOneCall) {
  define("a", billboards("alpha_blend", 4));
  m_device.uPreparedCompiling = 3;
  EXPECT_TRUE(m_particles.finishLoading(true));
  EXPECT_EQ(m_device.uWaits, 1u);
  EXPECT_FALSE(m_particles.finishLoading(true)) << "done after the wait";
  // The second call returns before reaching the device, so the count does not move.
  EXPECT_EQ(m_device.uWaits, 1u);
  EXPECT_EQ(m_device.vecPrepared.size(), 1u) << "the pipelines are started once";
}

// The tiles of one technique and the sort offset of another differ on purpose: neither may split
// the shared index. The atlas page does, because it is part of what a record is compared by.
TEST_F(ParticleDrawingTest, EqualRecordsOnOnePageShareAnIndexWhateverTheirTexturesAndTiles) {
  // The device puts two images a page: the first two textures share page 0, the third is on page 1.
  define("a", billboards("alpha_blend", 4, R"("diffuse": "$GAME_DATA/a.tga", )", R"("tiles": [2, 2], )"));
  define("b", billboards("alpha_blend", 4, R"("diffuse": "$GAME_DATA/b.tga", )", R"("sort_offset": 3, )"));
  for (const char* sz : {"$GAME_DATA/a.tga", "$GAME_DATA/b.tga", "$GAME_DATA/c.tga"})
    m_device.addAtlasImage(&m_device.mapAtlas, sz);
  define("c", billboards("alpha_blend", 4, R"("diffuse": "$GAME_DATA/c.tga", )"));
  // The files do not exist: give the techniques their atlas keys as a load of real files would.
  for (const char* sz : {"a", "b", "c"})
    scene().m_mapDefinitions.at(nameHash(sz))->desc.vecTechniques.at(0).uTextureKey =
        m_device.mapAtlas.at(std::string("$GAME_DATA/") + sz + ".tga");
  // Indices are handed out during this call, so the keys have to be set before it and the indices
  // read after it.
  scene().uploadBuffers();
  auto index = [&](const char* sz) {
    return scene().m_mapDefinitions.at(nameHash(sz))->desc.vecTechniques.at(0).uGpuTechniqueIndex;
  };
  EXPECT_EQ(index("a"), index("b"));
  EXPECT_NE(index("a"), index("c")) << "another page";
}

TEST_F(ParticleDrawingTest, BuffersAreBorrowedInPowersOfTwoOfAtLeast512Instances) {
  struct Row {
    uint32_t uBillboards, uInstances;
  };
  // The capacity is the first power of two above the count, not equal to it: 511 fits in 512, but
  // 512 already takes 1024. A single billboard still gets the minimum.
  for (const Row& row : {Row{300, 512}, Row{511, 512}, Row{512, 1024}, Row{1, 512}, Row{1100, 2048}}) {
    SCOPED_TRACE(row.uBillboards);
    EXPECT_EQ(ParticleScene::instanceCapacityFor(row.uBillboards), row.uInstances);
  }
  define("three hundred", billboards("opaque", 300));
  create("three hundred", Vec3(0, 10, 0));
  finishAndRun();
  m_device.knowEveryPipeline(scene());
  // The byte count below rests on this number, so the test stops here if the camera or the burst
  // did not give 300.
  ASSERT_EQ(scene().getVisibleBillboardCount(), 300u);
  scene().prepareInstances();
  EXPECT_EQ(m_device.uBorrows, 1u);
  EXPECT_EQ(m_device.uBorrowedBytes, 26624u) << "512 instances of 52 bytes";
  EXPECT_EQ(m_device.uBorrowedStride, 52u);
  scene().releaseInstances();
  EXPECT_EQ(m_device.uReturns, 1u);
  EXPECT_EQ(scene().getBorrowedInstanceBuffer(), nullptr);
}

TEST_F(ParticleDrawingTest, OpaqueBillboardsComeFirstThenTheBlendedOnesFarToNear) {
  define("opaque", billboards("opaque", 10));
  define("near", billboards("alpha_blend", 10));
  define("far", billboards("alpha_blend", 10));
  // Creation order is neither the expected order nor its reverse, so a scene that skipped sorting
  // would fail. From the eye at y -50 the distances are 55, 70 and 90; the opaque system lies
  // between the others and still has to come first.
  create("near", Vec3(0, 5, 0));
  create("opaque", Vec3(0, 20, 0));
  create("far", Vec3(0, 40, 0));
  finishAndRun();
  m_device.knowEveryPipeline(scene());
  drawFrame();
  auto y = [&](uint32_t i) {
    float f = 0.0f;
    // An instance takes 52 bytes and starts with its position, so y is the second float, at offset
    // 4. Instance 10, the first blended one, is read at byte 524.
    std::memcpy(&f, m_device.vecInstances.data() + size_t(i) * 52 + 4, 4);
    return f;
  };
  for (uint32_t i = 0; i < 10; ++i)
    EXPECT_FLOAT_EQ(y(i), 20.0f) << "opaque instance " << i;
  for (uint32_t i = 10; i < 20; ++i)
    EXPECT_FLOAT_EQ(y(i), 40.0f) << "far blended instance " << i;
  for (uint32_t i = 20; i < 30; ++i)
    EXPECT_FLOAT_EQ(y(i), 5.0f) << "near blended instance " << i;
  // Two blended systems end up in a single draw, because they share one sorted list and one
  // pipeline.
  ASSERT_EQ(m_device.vecDraws.size(), 2u);
  EXPECT_EQ(m_device.vecDraws[0].uFirst, 0u);
  EXPECT_EQ(m_device.vecDraws[0].uCount, 10u);
  EXPECT_EQ(m_device.vecDraws[0].vecDefines, scene().commonPipelineDefines(false));
  EXPECT_EQ(m_device.vecDraws[1].uFirst, 10u);
  EXPECT_EQ(m_device.vecDraws[1].uCount, 20u);
  EXPECT_EQ(m_device.vecDraws[1].vecDefines, scene().sortedPipelineDefines(false, false));
  EXPECT_EQ(m_device.uRenderState, 32u);
  EXPECT_FALSE(m_device.bStrip) << "back to triangle lists";
  EXPECT_EQ(m_device.uTextureClears, 1u);
  EXPECT_EQ(m_device.pBoundTechniques, scene().getTechniqueBuffer());
}

TEST_F(ParticleDrawingTest, TheSubtractAndMultiplyListsDrawLastWithTheirBlends) {
  define("multiply", billboards("multiply", 3));
  define("subtract", billboards("subtract", 4));
  define("blended", billboards("addative", 5));
  // Created in the reverse of the drawing order. The buffer should hold 5 blended instances from
  // 0, 4 subtract ones from 5 and 3 multiply ones from 9.
  for (const char* sz : {"multiply", "subtract", "blended"})
    create(sz, Vec3(0, 10, 0));
  finishAndRun();
  m_device.knowEveryPipeline(scene());
  drawFrame();
  ASSERT_EQ(m_device.vecDraws.size(), 3u);
  EXPECT_EQ(m_device.vecDraws[0].iBlend, -1) << "the sorted list keeps the render state's blend";
  EXPECT_EQ(m_device.vecDraws[1].iBlend, int(ParticleDrawDevice::Blend::Subtract));
  EXPECT_EQ(m_device.vecDraws[1].uFirst, 5u);
  EXPECT_EQ(m_device.vecDraws[1].uCount, 4u);
  // These lists do not use the sorted pipeline: they share the common one with the opaque list and
  // differ in the blend set before the draw.
  EXPECT_EQ(m_device.vecDraws[1].vecDefines, scene().commonPipelineDefines(false));
  EXPECT_EQ(m_device.vecDraws[2].iBlend, int(ParticleDrawDevice::Blend::Multiply));
  EXPECT_EQ(m_device.vecDraws[2].uFirst, 9u);
  EXPECT_EQ(m_device.vecDraws[2].uCount, 3u);
}

TEST_F(ParticleDrawingTest, TheSortedPipelineFollowsTheBlendedTechniquesAndTheShadowSwitch) {
  struct Row {
    const char* szCase;
    std::vector<std::string> vecSystems; // extra text of each blended system
    bool bShadows;
    std::vector<const char*> vecWith, vecWithout;
  };
  const Row rows[] = {
      {"blend_add only",
       {R"("material": {"scene_blend": "blend_add"}, )"},
       false,
       {"PS_BLEND_ADD"},
       {"PS_ADDITIVE_BLEND", "SHADOWS", "NORMALS"}},
      {"and one addative",
       {R"("material": {"scene_blend": "blend_add"}, )", R"("material": {"scene_blend": "addative"}, )"},
       false,
       {"PS_BLEND_ADD", "PS_ADDITIVE_BLEND"},
       {}},
      {"shadows set but the switch off",
       {R"("material": {"scene_blend": "alpha_blend", "shadows": true}, )"},
       false,
       {},
       {"SHADOWS"}},
      {"shadows set and the switch on",
       {R"("material": {"scene_blend": "alpha_blend", "shadows": true}, )"},
       true,
       {"SHADOWS"},
       {}},
      {"the switch on without shadows",
       {R"("material": {"scene_blend": "alpha_blend"}, )"},
       true,
       {},
       {"SHADOWS"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szCase);
    // Each row gets its own device and manager, because the flags are gathered over the techniques
    // of a scene and those of an earlier row would leak into the next. The fixture's own manager
    // stays idle.
    RecordingDevice device;
    ParticleSystemManager particles;
    particles.init();
    particles.setDrawDevice(&device);
    particles.m_camera3d = {Vec3(0, -50, 0), Vec3(0, 1, 0), 1000.0f};
    ParticleScene& scene = *particles.getParticleScene(0);
    int i = 0;
    for (const std::string& sExtra : row.vecSystems) {
      const std::string sName = "s" + std::to_string(i++);
      auto pDefinition = std::make_unique<ParticleSystemDefinition>();
      bool bChanged = false;
      particles.readSystem(scene, pDefinition->desc, "",
                           json(R"({"system": {"emitters": [{"max_particles": 5, )" + sExtra +
                                R"("emitter": [{"emission_mode": "burst", "duration": 0.01,
                                   "emission_rate": 1000000, "time_to_live": 100, "velocity": 0}]}]}})"),
                           bChanged);
      scene.m_mapDefinitions[nameHash(sName)] = pDefinition.get();
      scene.m_vecDefinitions.push_back(std::move(pDefinition));
      particles.addName(nameHash(sName), sName);
      particles.createParticleSystem(nameHash(sName), 0xFFFF, 1e9f, Vec3(0, 10, 0), Quat(1, 0, 0, 0), {}, 0);
    }
    particles.finishLoading();
    for (int f = 0; f < 3; ++f)
      particles.update(0.02f, Vec3(0));
    // This has to follow the updates: the sorted list of defines comes from the blended techniques
    // on show, and lists taken earlier might not match what the draw asks for.
    device.knowEveryPipeline(scene);
    scene.prepareInstances();
    scene.draw(32, row.bShadows, nullptr);
    scene.releaseInstances();
    // Every system in the table is blended, so even the row with two systems gives one draw, whose
    // defines combine the flags of both.
    ASSERT_EQ(device.vecDraws.size(), 1u);
    const std::vector<std::string>& vecDefines = device.vecDraws[0].vecDefines;
    EXPECT_EQ(vecDefines.front(), "FORWARD");
    for (const char* sz : row.vecWith)
      EXPECT_TRUE(has(vecDefines, sz)) << sz;
    for (const char* sz : row.vecWithout)
      EXPECT_FALSE(has(vecDefines, sz)) << sz;
  }
}

// The load has the device make, before any frame, exactly the pipelines that frames of its
// techniques look up: whichever of the sorted techniques a frame shows (their flags gathered into
// one pipeline), with or without an ambient light, fog and the shadow switch.
TEST(ParticlePreparedPipelines, TheLoadPreparesExactlyWhatItsFramesLookUp) {
  struct Row {
    const char* szCase;
    std::vector<std::string> vecSorted; // material and technique text of each sorted system
  };
  const std::vector<Row> rows = {
      {"one plain blend", {R"("material": {"scene_blend": "alpha_blend"}, )"}},
      {"shipped kinds: smoke and sparks",
       {R"("material": {"scene_blend": "alpha_blend"}, )",
        R"("billboard_type": "axial_self", "material": {"scene_blend": "addative"}, )"}},
      {"shadows, normals, sprites and a cut-off",
       {R"("material": {"scene_blend": "alpha_blend", "shadows": true, "normal": true}, )",
        R"("billboard_type": "sprite", "material": {"scene_blend": "blend_add"}, )",
        R"("billboard_type": "axial_self", "material": {"scene_blend": "addative"},
           "affector": [{"name": "Cutoff", "length": 1}], )"}},
  };
  auto system = [](const std::string& sExtra) {
    return json(R"({"system": {"emitters": [{"max_particles": 5, )" + sExtra +
                R"("emitter": [{"emission_mode": "burst", "duration": 0.01,
                   "emission_rate": 1000000, "time_to_live": 100, "velocity": 0}]}]}})");
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szCase);
    std::set<std::vector<std::string>> setPrepared, setLookedUp;
    // Each frame shows the opaque system and one subset of the sorted ones; every system is
    // known to the load.
    const uint32_t uSubsets = 1u << row.vecSorted.size();
    // Bit i of uShown decides whether sorted system i is created. Three sorted systems give 8
    // subsets, from none to all, and each is drawn under 8 combinations of ambient light, fog and
    // shadows.
    for (uint32_t uShown = 0; uShown < uSubsets; ++uShown) {
      RecordingDevice device;
      ParticleSystemManager particles;
      particles.init();
      particles.setDrawDevice(&device);
      particles.m_camera3d = {Vec3(0, -50, 0), Vec3(0, 1, 0), 1000.0f};
      ParticleScene& scene = *particles.getParticleScene(0);
      std::vector<std::string> vecSystems = row.vecSorted;
      vecSystems.push_back(R"("material": {"scene_blend": "opaque"}, )");
      for (size_t i = 0; i < vecSystems.size(); ++i) {
        const std::string sName = "s" + std::to_string(i);
        auto pDefinition = std::make_unique<ParticleSystemDefinition>();
        bool bChanged = false;
        particles.readSystem(scene, pDefinition->desc, "", system(vecSystems[i]), bChanged);
        scene.m_mapDefinitions[nameHash(sName)] = pDefinition.get();
        scene.m_vecDefinitions.push_back(std::move(pDefinition));
        particles.addName(nameHash(sName), sName);
        // The opaque system comes last in the list and is created in every subset. The others are
        // defined either way, so the load knows techniques that the frame may not show.
        if (i + 1 == vecSystems.size() || (uShown & (1u << i)))
          particles.createParticleSystem(nameHash(sName), 0xFFFF, 1e9f, Vec3(0, 10, 0), Quat(1, 0, 0, 0), {},
                                         0);
      }
      ASSERT_TRUE(particles.finishLoading());
      ASSERT_EQ(device.vecPrepared.size(), 1u) << "one call, at the end of the load";
      // Both sets hold sorted copies, so a list that differs only in the order of its defines
      // counts as the same pipeline.
      for (std::vector<std::string> vec : device.vecPrepared[0]) {
        std::sort(vec.begin(), vec.end());
        setPrepared.insert(vec);
      }
      for (int f = 0; f < 3; ++f)
        particles.update(0.02f, Vec3(0));
      for (const bool bAmbient : {false, true})
        for (const bool bFog : {false, true})
          for (const bool bShadows : {false, true}) {
            device.bAmbient = bAmbient;
            // The ambient flag has to be set first, since the defines ask the device for it.
            // Without a fresh call the new combination would be missing from vecKnown and the draw
            // would report it.
            device.knowEveryPipeline(scene);
            scene.prepareInstances();
            // Fog is on when the pointer is not null. The device's address will do, because the
            // recording device ignores what it is given.
            scene.draw(32, bShadows, bFog ? &device : nullptr);
            scene.releaseInstances();
          }
      for (std::vector<std::string> vec : device.vecLookups) {
        std::sort(vec.begin(), vec.end());
        setLookedUp.insert(vec);
      }
      EXPECT_EQ(device.vecPrepared[0].size(),
                std::set<std::vector<std::string>>(device.vecPrepared[0].begin(), device.vecPrepared[0].end())
                    .size())
          << "no list twice";
    }
    // Compared after all subsets, because one subset looks up only part of the lists. Equality
    // works both ways: a list missing from the load would leave a frame without its pipeline, and
    // an extra one would be compiled for nothing.
    EXPECT_EQ(setPrepared, setLookedUp);
  }
}

// The scene is empty here, so the common list does not depend on the techniques loaded. Ambient
// light comes from the device and fog from the argument, and both go in right after FORWARD; the
// comparison is exact, order included.
TEST_F(ParticleDrawingTest, TheCommonPipelineTakesTheAmbientLightAndTheFog) {
  EXPECT_EQ(scene().commonPipelineDefines(false),
            (std::vector<std::string>{"FORWARD", "NORMALS", "PS_ADDITIVE_BLEND", "CUTOFF", "VS_TYPE_SPRITE",
                                      "VS_TYPE_AXIAL_SELF"}));
  m_device.bAmbient = true;
  EXPECT_EQ(
      scene().commonPipelineDefines(true),
      (std::vector<std::string>{"FORWARD", "VS_AMBIENT_LIGHT", "OUTDOOR_FOG", "NORMALS", "PS_ADDITIVE_BLEND",
                                "CUTOFF", "VS_TYPE_SPRITE", "VS_TYPE_AXIAL_SELF"}));
}

TEST_F(ParticleDrawingTest, AFrameWithoutVisibleBillboardsBorrowsNothingAndDrawsNothing) {
  define("behind", billboards("opaque", 10));
  create("behind", Vec3(0, -100, 0)); // behind the camera
  finishAndRun();
  m_device.knowEveryPipeline(scene());
  EXPECT_EQ(scene().getVisibleBillboardCount(), 0u);
  // Drops any lookups made before the frame, so the comparison below sees those of drawFrame
  // alone.
  m_device.vecLookups.clear();
  drawFrame();
  EXPECT_EQ(m_device.uBorrows, 0u);
  EXPECT_TRUE(m_device.vecDraws.empty());
  // Its pipelines are still asked for: a pipeline compiles over the frames after it is first asked
  // for, and is to be ready by the time particles come.
  EXPECT_EQ(m_device.vecLookups,
            (std::vector<std::vector<std::string>>{scene().commonPipelineDefines(false),
                                                   scene().sortedPipelineDefines(false, false)}));
  EXPECT_EQ(m_device.uTextureBinds, 0u);
  EXPECT_TRUE(m_log.asserts().empty());
}

TEST_F(ParticleDrawingTest, AMissingPipelineIsReportedAndItsListsSkipped) {
  define("opaque", billboards("opaque", 2));
  define("blended", billboards("alpha_blend", 3));
  create("opaque", Vec3(0, 10, 0));
  create("blended", Vec3(0, 10, 0));
  finishAndRun();
  // Only the sorted pipeline exists and vecCompiling is empty, so the common one counts as missing
  // and not as late.
  m_device.vecKnown = {scene().sortedPipelineDefines(false, false)};
  drawFrame();
  EXPECT_TRUE(m_log.asserted("pCommonPipeline"));
  ASSERT_EQ(m_device.vecDraws.size(), 1u) << "only the sorted list, whose pipeline is there";
  // The two opaque instances are still written to the buffer although their list is skipped, so
  // the sorted list starts at 2.
  EXPECT_EQ(m_device.vecDraws[0].uFirst, 2u);
}

// A pipeline the cache is still compiling is no fault: its lists wait for it, unreported, while
// the lists of a ready pipeline draw.
TEST_F(ParticleDrawingTest, APipelineStillCompilingSkipsItsListsWithoutAReport) {
  define("opaque", billboards("opaque", 2));
  define("blended", billboards("alpha_blend", 3));
  create("opaque", Vec3(0, 10, 0));
  create("blended", Vec3(0, 10, 0));
  finishAndRun();
  const struct {
    const char* szName;
    bool bCommonReady, bSortedReady;
    std::vector<uint32_t> vecFirstDrawn;
  } arrCases[] = {
      {"the common pipeline compiling", false, true, {2}},
      {"the sorted pipeline compiling", true, false, {0}},
      {"both compiling", false, false, {}},
  };
  for (const auto& c : arrCases) {
    SCOPED_TRACE(c.szName);
    const std::vector<std::string> vecCommon = scene().commonPipelineDefines(false),
                                   vecSorted = scene().sortedPipelineDefines(false, false);
    // Device and log live as long as the fixture, so pipelines, draws and messages of the previous
    // case have to go before the next one is set up.
    m_device.vecKnown.clear();
    m_device.vecCompiling.clear();
    (c.bCommonReady ? m_device.vecKnown : m_device.vecCompiling).push_back(vecCommon);
    (c.bSortedReady ? m_device.vecKnown : m_device.vecCompiling).push_back(vecSorted);
    m_device.vecDraws.clear();
    m_log.clear();
    drawFrame();
    EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
    std::vector<uint32_t> vecFirst;
    for (const auto& draw : m_device.vecDraws)
      vecFirst.push_back(draw.uFirst);
    EXPECT_EQ(vecFirst, c.vecFirstDrawn);
  }
}

TEST_F(ParticleDrawingTest, ABufferNotGivenBackIsReportedAndReplaced) {
  define("opaque", billboards("opaque", 2));
  create("opaque", Vec3(0, 10, 0));
  finishAndRun();
  scene().prepareInstances();
  // The second call comes without a release in between. It reports the buffer still held, returns
  // it and borrows another, which makes two borrows and one return; the release at the end evens
  // the count.
  scene().prepareInstances();
  EXPECT_TRUE(m_log.asserted("m_pGPUBorrowedInstanceBuffer == nullptr"));
  EXPECT_EQ(m_device.uBorrows, 2u);
  EXPECT_EQ(m_device.uReturns, 1u) << "the old one goes back to the pool";
  scene().releaseInstances();
  EXPECT_EQ(m_device.uReturns, 2u);
}

TEST_F(ParticleDrawingTest, ThePreviewDrawsEveryListWithItsOnePipeline) {
  define("opaque", billboards("opaque", 2));
  define("multiply", billboards("multiply", 3));
  create("opaque", Vec3(0, 10, 0));
  create("multiply", Vec3(0, 10, 0));
  finishAndRun();
  scene().prepareInstances();
  // Nothing is put into vecKnown: the preview does not look pipelines up by their defines, it
  // takes the device's preview pipeline for each list and changes only the blend.
  scene().drawPreview(19);
  // From here the device returns null for the preview pipeline. The second call has to report that
  // and add no draws, so the total stays at the first call's two.
  m_device.bPreviewPipeline = false;
  scene().drawPreview(19);
  scene().releaseInstances();
  EXPECT_EQ(m_device.uRenderState, 19u);
  ASSERT_EQ(m_device.vecDraws.size(), 2u) << "the second preview has no pipeline and draws nothing";
  EXPECT_EQ(m_device.vecDraws[0].pPipeline, &m_device.bPreviewPipeline);
  EXPECT_EQ(m_device.vecDraws[1].uFirst, 2u);
  EXPECT_EQ(m_device.vecDraws[1].iBlend, int(ParticleDrawDevice::Blend::Multiply));
  EXPECT_TRUE(m_log.asserted("pPreviewPipeline"));
}

TEST(ParticleDrawingDevice, TheManagerTakesTheEffectHooksDeviceAtInit) {
  RecordingDevice device;
  EffectHooks hooks;
  // The hook captures the local device by reference and is stored globally, so it must not outlive
  // this test.
  hooks.particleDevice = [&] { return &device; };
  setEffectHooks(hooks);
  {
    // The inner scope ends the manager while the device and the hooks still exist.
    ParticleSystemManager particles;
    particles.init();
    EXPECT_EQ(particles.getDrawDevice(), &device);
    EXPECT_EQ(particles.getParticleScene(0)->getDrawDevice(), &device);
    EXPECT_EQ(particles.getParticleScene(3)->getDrawDevice(), &device);
    EXPECT_NE(particles.getParticleScene(0)->getTechniqueBuffer(), nullptr);
    EXPECT_EQ(device.uAtlases, 1u) << "the manager's own atlas";
    particles.shutdown();
    EXPECT_EQ(device.uAtlasReleases, 1u);
  }
  // Clears the global hooks before the device goes out of scope; otherwise a manager made by a
  // later test would be handed a dangling pointer.
  setEffectHooks({});
}

} // namespace

} // namespace particle_drawing_tests
