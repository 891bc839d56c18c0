// Impostors on the GPU, read back: a registered asset is drawn once into its 36 view cells and
// cached; a restart reads the same pictures from the file without drawing; a damaged file is
// logged, drawn again and written again to the same bytes. In the frame an asset instance is its
// mesh while its screen size is above its renderable's impostor threshold and its impostor below;
// its fade thins either to its share, and in the cross-fade band the two fill each other's gaps.
#include "Resources/TextureResource.h"
#include "core/math/Transform.h"
#include "renderer/AssetRendering.h"
#include "renderer/Frustum.h"
#include "renderer/HarvestableAssetRendering.h"
#include "renderer/ImpostorManager.h"
#include "renderer/RenderableUtil.h"
#include "renderer/dx11/d3d11_texture.h"
#include "support/FrameReadBack.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <json/value.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

namespace impostor_test {

namespace {

constexpr uint32_t kWidth = 128, kHeight = 72;
const Uuid kAsset = Uuid::fromString("5a1e0000-0000-4000-8000-00000000b0c5");
constexpr float kThreshold = 30.0f;

class ImpostorTest : public FrameReadBackFixture {
protected:
  void configure(GraphicsSettings& settings) override {
    settings.iDrawDistance = 3; // level-of-detail scale 1
  }
  void SetUp() override {
    FrameReadBackFixture::SetUp();
    if (HasFatalFailure()) return;
    std::ofstream((m_dir / "box.rend").string()) << R"({"smallestVisibleSize": 1, "impostorThreshold": 30,
      "lodList": [{"mesh": "$GAME_DATA/Mesh/cube.mesh",
      "subMeshList": [{"material": "Default", "textureList": ["$GAME_DATA/Textures/white.png"]}]}]})";
    m_pRenderable = RenderableUtil::loadRenderable("$TEST_DATA/box.rend", rend::RenderableLoadOptions{0});
    ASSERT_TRUE(m_pRenderable);
    m_pResources->m_bLoadingPhase = true; // every texture streams in
    for (int i = 0; i < 200 && !texturesLoaded(); ++i) {
      m_pRenderable->touchTextures();
      m_pResources->finishLoadTasks();
      m_pResources->update();
    }
    ASSERT_TRUE(texturesLoaded());
  }
  bool texturesLoaded() const {
    for (const rend::RenderableLod& lod : m_pRenderable->m_vecLods)
      for (const rend::RenderableSubMesh& subMesh : lod.m_vecSubMeshes)
        for (const TextureResource* pTexture : subMesh.m_vecTextures)
          if (pTexture && pTexture->getLoadState() != TextureLoadState_Loaded) return false;
    return true;
  }
  void releaseScene() override {
    m_pHarvestables.reset();
    m_pAssets.reset();
    m_pRenderable.reset();
  }

  // Steps the manager until the impostor is ready and nothing is in flight.
  void stepUntilReady(ImpostorManager& manager) {
    for (int i = 0; i < 400; ++i) {
      manager.processPending(++m_uFrame, m_pRenderer.get());
      m_pResources->finishLoadTasks();
      if (manager.getReadyCount() == 1 && manager.getTasksInFlight() == 0 && manager.getToCacheCount() == 0 &&
          manager.getNewCount() == 0)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the impostor never became ready\n" << m_log.all();
  }
  std::vector<uint8_t> fileBytes() const {
    std::ifstream file(DirectoryManager::resolvePath(ImpostorManager::getCacheFileName(kAsset, Uuid())),
                       std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  uint32_t staticDraws() const {
    uint32_t u = 0;
    for (const rend::RenderQueueBucket& bucket : m_pStates->getMainQueueSet().buckets())
      for (const rend::StaticInstanceDraw& draw : bucket.vecStaticDraws)
        u += draw.uInstanceCount;
    return u;
  }

  std::shared_ptr<rend::Renderable> m_pRenderable;
  std::unique_ptr<terrain::AssetRendering> m_pAssets;
  std::unique_ptr<HarvestableAssetRendering> m_pHarvestables;
  uint64_t m_uFrame = 0;
};

TEST_F(ImpostorTest, TheViewsOfABoxFillTheirCellsAndLeaveTheUnusedEdgeClear) {
  ImpostorManager& manager = m_pStates->getImpostorManager();
  ImpostorRecord record;
  record.pRenderable = m_pRenderable;
  record.uResourceHashBase = 1;
  ASSERT_TRUE(ImpostorManager::createCompleteResourceHashAndAabb(record)) << m_log.all();
  const ImpostorDrawData data = manager.drawImpostor(*m_pRenderer, record);
  ASSERT_TRUE(data.difAlpha.isValid());
  ASSERT_TRUE(data.normalMaterial.isValid());
  auto at = [&](const ImpostorPicture& p, uint32_t x, uint32_t y) {
    Rgba c;
    std::memcpy(c.data(), &p.vecPixels[(size_t(y) * p.uWidth + x) * 4], 4);
    return c;
  };
  for (uint32_t uCell = 0; uCell < 36; ++uCell) {
    const uint32_t x = (uCell % 6) * 170, y = (uCell / 6) * 170;
    EXPECT_EQ(at(data.difAlpha, x + 85, y + 85)[3], 0) << "the box covers the middle of cell " << uCell;
    EXPECT_EQ(at(data.difAlpha, x + 2, y + 2), (Rgba{0, 0, 0, 255})) << "a corner of cell " << uCell;
  }
  // The side view from +Z (cell 14) sees the box's +Z face: its normal is the model's +Z.
  const Rgba normal = at(data.normalMaterial, 2 * 170 + 85, 2 * 170 + 85);
  EXPECT_NEAR(normal[2], 255, 3);
  EXPECT_NEAR(normal[0], 128, 3);
  for (uint32_t i = 1020; i < 1024; ++i) {
    EXPECT_EQ(at(data.difAlpha, i, 500), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(at(data.difAlpha, 500, i), (Rgba{0, 0, 0, 255}));
  }
}

// A mesh decal of a renderable reads the normals and materials drawn under it in its own view cell:
// drawn last in the last cell, its plane copy is that cell of the normal picture as the renderable's
// other sub-meshes left it, and not another cell's.
TEST_F(ImpostorTest, MeshDecalsReadTheirOwnCellOfTheNormalPicture) {
  ImpostorManager& manager = m_pStates->getImpostorManager();
  ImpostorRecord record;
  record.pRenderable = m_pRenderable;
  record.uResourceHashBase = 1;
  ASSERT_TRUE(ImpostorManager::createCompleteResourceHashAndAabb(record)) << m_log.all();
  const ImpostorDrawData plain = manager.drawImpostor(*m_pRenderer, record);
  ASSERT_TRUE(plain.normalMaterial.isValid());
  // The box's one sub-mesh is also drawn as an opaque mesh decal over itself.
  rend::RenderableSubMesh& subMesh = m_pRenderable->m_vecLods[0].m_vecSubMeshes[0];
  subMesh.m_uPassMask |= 1ull << 17;
  m_pRenderable->m_uPassMask |= 1ull << 17;
  const ImpostorDrawData withDecal = manager.drawImpostor(*m_pRenderer, record);
  ASSERT_TRUE(withDecal.normalMaterial.isValid());
  TextureResource* pCopy = manager.getPlaneNormalMaterialCopy();
  ASSERT_TRUE(pCopy && pCopy->getTexture() && pCopy->getTexture()->getTexture());
  const std::vector<Rgba> vecCopy = readPixels(pCopy->getTexture()->getTexture());
  ASSERT_EQ(vecCopy.size(), size_t(170 * 170));
  auto differences = [&](uint32_t uCell) {
    const ImpostorPicture& p = plain.normalMaterial;
    const uint32_t x0 = (uCell % 6) * 170, y0 = (uCell / 6) * 170;
    uint32_t u = 0;
    for (uint32_t y = 0; y < 170; ++y)
      for (uint32_t x = 0; x < 170; ++x)
        u += std::memcmp(&p.vecPixels[(size_t(y0 + y) * p.uWidth + x0 + x) * 4],
                         vecCopy[size_t(y) * 170 + x].data(), 4) != 0;
    return u;
  };
  EXPECT_EQ(differences(35), 0u) << "the last cell, as drawn under the decal";
  EXPECT_GT(differences(34), 1000u) << "a neighbouring cell is another view";
}

TEST_F(ImpostorTest, BakedOnceTheCacheRoundTripsAndADamagedCacheIsLoggedAndRebuilt) {
  {
    ImpostorManager& manager = m_pStates->getImpostorManager();
    manager.m_bProcessNewImpostors = true;
    manager.addRenderable(m_pRenderable, kAsset, 77, Uuid());
    stepUntilReady(manager);
    EXPECT_EQ(m_log.count("} got drawn."), 1u);
    EXPECT_TRUE(m_log.contains("} has to cache."));
    EXPECT_TRUE(m_log.contains("} finished cacheing in the background."));
  }
  const std::vector<uint8_t> vecFile = fileBytes();
  const std::vector<uint8_t> vecPayload = m_pStates->getImpostorManager().getImpostors()[0]->vecCacheData;
  ASSERT_GT(vecFile.size(), 16u);
  EXPECT_EQ(std::vector<uint8_t>(vecFile.begin() + 16, vecFile.end()), vecPayload);

  // A restart: a new manager reads the same pictures from the file and draws nothing.
  m_log.clear();
  {
    ImpostorManager restarted;
    restarted.createResources();
    restarted.m_bProcessNewImpostors = true;
    restarted.addRenderable(m_pRenderable, kAsset, 77, Uuid());
    stepUntilReady(restarted);
    EXPECT_EQ(m_log.count("} got drawn."), 0u) << m_log.all();
    EXPECT_EQ(restarted.getImpostors()[0]->vecCacheData, vecPayload);
    restarted.shutdown();
  }

  // One byte more: the file is refused by name, the impostor drawn again and the file rewritten.
  std::vector<uint8_t> vecDamaged = vecFile;
  vecDamaged.push_back(0);
  const std::string sPath = ImpostorManager::getCacheFileName(kAsset, Uuid());
  std::ofstream(DirectoryManager::resolvePath(sPath), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(vecDamaged.data()), std::streamsize(vecDamaged.size()));
  m_log.clear();
  {
    ImpostorManager rebuilt;
    rebuilt.createResources();
    rebuilt.m_bProcessNewImpostors = true;
    rebuilt.addRenderable(m_pRenderable, kAsset, 77, Uuid());
    stepUntilReady(rebuilt);
    EXPECT_TRUE(m_log.contains("Impostor cache (" + sPath + ") miss compressed SIZE missmatch"))
        << m_log.all();
    EXPECT_EQ(m_log.count("} got drawn."), 1u);
    rebuilt.shutdown();
  }
  EXPECT_EQ(fileBytes(), vecFile) << "drawn again to the same bytes";
}

TEST_F(ImpostorTest, AnAssetIsItsMeshAboveItsImpostorThresholdAndItsImpostorBelowIt) {
  ImpostorManager& manager = m_pStates->getImpostorManager();
  manager.m_bProcessNewImpostors = true;
  manager.addRenderable(m_pRenderable, kAsset, 77, Uuid());
  stepUntilReady(manager);
  m_pAssets = std::make_unique<terrain::AssetRendering>(true);
  m_pAssets->setCullingGroups(&m_pStates->getStaticCullingGroups());
  auto pAsset = std::make_unique<terrain::AssetRendering::Asset>();
  pAsset->m_pRenderable = m_pRenderable;
  m_pAssets->addAsset(kAsset, std::move(pAsset));
  m_pAssets->addInstance(1, kAsset, Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f), Vec3(0, 0, 1), {});

  // The distance at which the box's screen size (its sphere's radius over its distance, in pixels
  // of the view's height) equals the threshold, looking straight at it.
  look(Vec3(0.0f, -5.0f, 0.0f), Vec3(0.0f));
  Frustum frustum;
  Frustum::build(frustum, m_view, m_projection, m_frameSettings.m_fFarPlane, m_frameSettings.m_fNearPlane,
                 float(kHeight));
  const float fRadius = 0.5f * std::sqrt(3.0f);
  const float fSwitch = float(kHeight) * fRadius /
                        (frustum.fInverseFocalScale * glm::length(frustum.scaledViewDirection) * kThreshold);
  ASSERT_GT(fSwitch, 1.5f);

  // Seen from beyond the switch, it is asked for as an impostor; the manager makes it resident.
  look(Vec3(0.0f, -1.05f * fSwitch, 0.0f), Vec3(0.0f));
  renderFrame();
  EXPECT_EQ(m_pRenderable->m_iImpostorIndex, -1);
  manager.processPending(++m_uFrame, m_pRenderer.get());
  ASSERT_EQ(m_pRenderable->m_iImpostorIndex, 0) << m_log.all();

  struct Case {
    float fDistance;
    bool bMesh, bImpostor;
  };
  // Inside the cross-fade band just above the threshold both are drawn.
  for (const Case& c : {Case{0.7f, true, false}, Case{0.98f, true, true}, Case{1.02f, false, true},
                        Case{1.5f, false, true}}) {
    look(Vec3(0.0f, -c.fDistance * fSwitch, 0.0f), Vec3(0.0f));
    renderFrame();
    EXPECT_EQ(staticDraws() != 0, c.bMesh) << c.fDistance;
    EXPECT_EQ(m_pStates->getMainQueueSet().uImpostorCount != 0, c.bImpostor) << c.fDistance;
    const std::vector<Rgba> vecPixels = backBuffer();
    const Rgba& centre = vecPixels[size_t(kHeight / 2) * kWidth + kWidth / 2];
    EXPECT_FALSE(isSky(centre)) << "something covers the box's centre at " << c.fDistance;
    uint32_t uCovered = 0;
    for (const Rgba& p : vecPixels)
      uCovered += !isSky(p);
    // The box's front face: 1 m across at its distance, in pixels.
    const float fSide =
        float(kHeight) / (2.0f * std::tan(glm::radians(30.0f)) * (c.fDistance * fSwitch - 0.5f));
    EXPECT_GT(float(uCovered), 0.5f * fSide * fSide) << c.fDistance;
    EXPECT_LT(float(uCovered), 4.0f * fSide * fSide) << c.fDistance;
  }
  m_pAssets->removeInstance(1);
}

// The fade the culling gives an instance thins its pixels to that share: half way into its fade-in
// above the smallest visible size, the mesh near and the impostor far each cover about half of
// what they cover fully shown, and the two dither patterns of the cross-fade never hide a pixel
// from both.
// Beyond a kilometre of its cell's assets the eye sees each of them as its impostor, drawn whole
// however large it looks; a step inside that range it is its mesh again.
TEST_F(ImpostorTest, AnAssetAKilometreAwayIsItsWholeImpostorHoweverLargeItLooks) {
  ImpostorManager& manager = m_pStates->getImpostorManager();
  manager.m_bProcessNewImpostors = true;
  manager.addRenderable(m_pRenderable, kAsset, 77, Uuid());
  stepUntilReady(manager);
  m_pAssets = std::make_unique<terrain::AssetRendering>(true);
  m_pAssets->setCullingGroups(&m_pStates->getStaticCullingGroups());
  auto pAsset = std::make_unique<terrain::AssetRendering::Asset>();
  pAsset->m_pRenderable = m_pRenderable;
  m_pAssets->addAsset(kAsset, std::move(pAsset));
  // A 600 m box: from 1400 m it is well above its impostor threshold.
  m_pAssets->addInstance(1, kAsset, Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(600.0f), Vec3(0, 0, 1),
                         {});
  m_frameSettings.m_fFarPlane = 3000.0f;
  look(Vec3(0.0f, -1400.0f, 0.0f), Vec3(0.0f));
  renderFrame();
  manager.processPending(++m_uFrame, m_pRenderer.get());
  ASSERT_EQ(m_pRenderable->m_iImpostorIndex, 0) << m_log.all();

  struct Case {
    float fDistance;
    bool bMesh;
  };
  // The box reaches 300 m towards the eye; its near range 1000 m beyond that.
  for (const Case& c : {Case{1400.0f, false}, Case{1250.0f, true}}) {
    look(Vec3(0.0f, -c.fDistance, 0.0f), Vec3(0.0f));
    renderFrame();
    const rend::RenderQueueSet& set = m_pStates->getMainQueueSet();
    EXPECT_EQ(staticDraws() != 0, c.bMesh) << c.fDistance;
    ASSERT_EQ(set.uImpostorCount, c.bMesh ? 0u : 1u) << c.fDistance;
    if (!c.bMesh) {
      EXPECT_EQ(set.vecImpostorItems[4], 255u) << "the impostor is drawn whole";
    }
    const std::vector<Rgba> vecPixels = backBuffer();
    EXPECT_FALSE(isSky(vecPixels[size_t(kHeight / 2) * kWidth + kWidth / 2])) << c.fDistance;
    uint32_t uCovered = 0;
    for (const Rgba& p : vecPixels)
      uCovered += !isSky(p);
    // The box's front face: 600 m across at its distance, in pixels.
    const float fSide =
        600.0f * float(kHeight) / (2.0f * std::tan(glm::radians(30.0f)) * (c.fDistance - 300.0f));
    EXPECT_GT(float(uCovered), 0.5f * fSide * fSide) << c.fDistance;
    EXPECT_LT(float(uCovered), 4.0f * fSide * fSide) << c.fDistance;
  }
}

TEST_F(ImpostorTest, AFadedMeshOrImpostorCoversItsShareOfItsPixels) {
  ImpostorManager& manager = m_pStates->getImpostorManager();
  manager.m_bProcessNewImpostors = true;
  manager.addRenderable(m_pRenderable, kAsset, 77, Uuid());
  stepUntilReady(manager);
  m_pAssets = std::make_unique<terrain::AssetRendering>(true);
  m_pAssets->setCullingGroups(&m_pStates->getStaticCullingGroups());
  auto pAsset = std::make_unique<terrain::AssetRendering::Asset>();
  pAsset->m_pRenderable = m_pRenderable;
  m_pAssets->addAsset(kAsset, std::move(pAsset));
  m_pAssets->addInstance(1, kAsset, Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f), Vec3(0, 0, 1), {});
  look(Vec3(0.0f, -5.0f, 0.0f), Vec3(0.0f));
  Frustum frustum;
  Frustum::build(frustum, m_view, m_projection, m_frameSettings.m_fFarPlane, m_frameSettings.m_fNearPlane,
                 float(kHeight));
  const float fRadius = 0.5f * std::sqrt(3.0f);
  // The screen size at a distance: the threshold at the switch distance, falling as 1 / distance.
  const float fSwitch = float(kHeight) * fRadius /
                        (frustum.fInverseFocalScale * glm::length(frustum.scaledViewDirection) * kThreshold);
  look(Vec3(0.0f, -1.5f * fSwitch, 0.0f), Vec3(0.0f));
  renderFrame();
  manager.processPending(++m_uFrame, m_pRenderer.get());
  ASSERT_EQ(m_pRenderable->m_iImpostorIndex, 0) << m_log.all();
  auto covered = [&] {
    renderFrame();
    uint32_t u = 0;
    for (const Rgba& p : backBuffer())
      u += !isSky(p);
    return u;
  };

  struct Case {
    const char* szName;
    float fDistance;
    bool bMesh;
  };
  for (const Case& c : {Case{"mesh", 0.7f, true}, Case{"impostor", 1.5f, false}}) {
    look(Vec3(0.0f, -c.fDistance * fSwitch, 0.0f), Vec3(0.0f));
    m_pRenderable->m_fSmallestVisibleSize = 1.0f;
    const uint32_t uFull = covered();
    EXPECT_EQ(staticDraws() != 0, c.bMesh) << c.szName;
    EXPECT_EQ(m_pStates->getMainQueueSet().uImpostorCount != 0, !c.bMesh) << c.szName;
    ASSERT_GT(uFull, 40u) << c.szName;
    // Five pixels above the smallest visible size: half way through the ten-pixel fade-in.
    m_pRenderable->m_fSmallestVisibleSize = kThreshold / c.fDistance - 5.0f;
    const uint32_t uHalf = covered();
    EXPECT_GT(float(uHalf), 0.3f * float(uFull)) << c.szName;
    EXPECT_LT(float(uHalf), 0.7f * float(uFull)) << c.szName;
  }
  // Inside the cross-fade band both draw, each dithered to its share: the pixels the mesh gives way
  // to are the impostor's, so together they cover at least what the impostor alone covers (its
  // picture lies within the box's outline).
  m_pRenderable->m_fSmallestVisibleSize = 1.0f;
  look(Vec3(0.0f, -0.95f * fSwitch, 0.0f), Vec3(0.0f));
  const uint32_t uBoth = covered();
  ASSERT_NE(m_pStates->getMainQueueSet().uImpostorCount, 0u);
  ASSERT_NE(staticDraws(), 0u);
  m_pRenderable->m_fImpostorThreshold = 40.0f;
  const uint32_t uImpostorAlone = covered();
  ASSERT_EQ(staticDraws(), 0u);
  m_pRenderable->m_fImpostorThreshold = kThreshold;
  EXPECT_GE(float(uBoth), 0.98f * float(uImpostorAlone));
  EXPECT_GT(uImpostorAlone, 100u);
  m_pAssets->removeInstance(1);
}

// A harvestable whose renderable has an impostor threshold registers its impostor when its
// definition is read, and is drawn as it far away and as its mesh near, as terrain assets are;
// another world's harvestables share it.
TEST_F(ImpostorTest, AHarvestableRegistersItsImpostorAndIsDrawnAsItFarAway) {
  const Uuid harvestable = Uuid::fromString("5a1e0000-0000-4000-8000-0000000ba7e5");
  ImpostorManager& manager = m_pStates->getImpostorManager();
  manager.m_bProcessNewImpostors = true;
  m_pHarvestables = std::make_unique<HarvestableAssetRendering>();
  m_pHarvestables->setCullingGroups(&m_pStates->getStaticCullingGroups());
  Json::Value definition;
  definition["uuid"] = harvestable.toString();
  definition["name"] = "Boulder";
  definition["renderable"] = "$TEST_DATA/box.rend";
  ASSERT_TRUE(m_pHarvestables->loadHarvestableAsset(definition, Uuid())) << m_log.all();
  ASSERT_EQ(manager.getImpostors().size(), 1u);
  EXPECT_EQ(manager.getImpostors()[0]->renderableUuid, harvestable);
  const std::shared_ptr<rend::Renderable> pRenderable =
      m_pHarvestables->findAsset(harvestable)->m_pRenderable;
  EXPECT_EQ(manager.getImpostors()[0]->pRenderable, pRenderable);
  stepUntilReady(manager);
  EXPECT_TRUE(std::filesystem::exists(
      DirectoryManager::resolvePath(ImpostorManager::getCacheFileName(harvestable, Uuid()))));

  m_pHarvestables->setVisible(true);
  m_pHarvestables->addInstance(4, harvestable, Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f),
                               Vec3(0, 0, 1), {});
  look(Vec3(0.0f, -5.0f, 0.0f), Vec3(0.0f));
  Frustum frustum;
  Frustum::build(frustum, m_view, m_projection, m_frameSettings.m_fFarPlane, m_frameSettings.m_fNearPlane,
                 float(kHeight));
  const float fSwitch = float(kHeight) * 0.5f * std::sqrt(3.0f) /
                        (frustum.fInverseFocalScale * glm::length(frustum.scaledViewDirection) * kThreshold);
  look(Vec3(0.0f, -1.5f * fSwitch, 0.0f), Vec3(0.0f));
  renderFrame();
  manager.processPending(++m_uFrame, m_pRenderer.get());
  ASSERT_EQ(pRenderable->m_iImpostorIndex, 0) << "asked for far away, it becomes resident\n" << m_log.all();

  struct Case {
    float fDistance;
    bool bMesh;
  };
  for (const Case& c : {Case{0.7f, true}, Case{1.5f, false}}) {
    look(Vec3(0.0f, -c.fDistance * fSwitch, 0.0f), Vec3(0.0f));
    renderFrame();
    EXPECT_EQ(staticDraws() != 0, c.bMesh) << c.fDistance;
    EXPECT_EQ(m_pStates->getMainQueueSet().uImpostorCount != 0, !c.bMesh) << c.fDistance;
    uint32_t uCovered = 0;
    for (const Rgba& p : backBuffer())
      uCovered += !isSky(p);
    EXPECT_GT(uCovered, 40u) << "the boulder is seen at " << c.fDistance;
  }
  m_pHarvestables->removeInstance(4);

  // A second world's harvestables draw the same renderable, and so its impostor: it is not
  // registered again.
  m_log.clear();
  HarvestableAssetRendering second;
  second.setCullingGroups(&m_pStates->getStaticCullingGroups());
  second.setVisible(true);
  ASSERT_TRUE(second.loadHarvestableAsset(definition, Uuid()));
  EXPECT_EQ(second.findAsset(harvestable)->m_pRenderable, pRenderable);
  EXPECT_EQ(manager.getImpostors().size(), 1u);
  EXPECT_FALSE(m_log.contains("is already in the impostor manager")) << m_log.all();
  second.addInstance(5, harvestable, Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f), Vec3(0, 0, 1), {});
  look(Vec3(0.0f, -1.5f * fSwitch, 0.0f), Vec3(0.0f));
  renderFrame();
  EXPECT_NE(m_pStates->getMainQueueSet().uImpostorCount, 0u) << "the second world's boulder is its impostor";
  second.removeInstance(5);
}

} // namespace

TEST_F(ImpostorTest, CachingIsCompleteWhenEveryImpostorThatCanBeCachedIsReady) {
  ImpostorManager& manager = m_pStates->getImpostorManager();
  EXPECT_EQ(manager.getCacheableCount(), 0u);
  EXPECT_TRUE(manager.isCachingComplete()) << "nothing registered: nothing to wait for";
  manager.m_bProcessNewImpostors = true;
  // A registration without resources is marked failed and never holds the wait up.
  manager.addRenderable(nullptr, Uuid::fromString("9b0c1d2e-3f40-4152-8364-758697a8b9ca"), 78, Uuid());
  manager.addRenderable(m_pRenderable, kAsset, 77, Uuid());
  EXPECT_EQ(manager.getCacheableCount(), 2u);
  EXPECT_FALSE(manager.isCachingComplete());
  stepUntilReady(manager);
  EXPECT_TRUE(m_log.contains("} has invalid resources."));
  EXPECT_EQ(manager.getCacheableCount(), 1u);
  EXPECT_TRUE(manager.isCachingComplete());

  ImpostorManager failedOnly;
  failedOnly.m_bProcessNewImpostors = true;
  failedOnly.addRenderable(nullptr, Uuid::fromString("9b0c1d2e-3f40-4152-8364-758697a8b9cb"), 79, Uuid());
  EXPECT_FALSE(failedOnly.isCachingComplete());
  failedOnly.processPending(++m_uFrame, m_pRenderer.get());
  EXPECT_EQ(failedOnly.getReadyCount(), 0u);
  EXPECT_TRUE(failedOnly.isCachingComplete());
  failedOnly.shutdown();
}

} // namespace impostor_test
