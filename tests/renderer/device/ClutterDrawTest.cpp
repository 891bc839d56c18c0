// Ground clutter in the frame, read back: the default clutter kinds grow where the terrain's answer
// (its ground material) is grass and nothing grows on sand, seen over an empty sky; seen from
// beyond the near range of its cell, the grass is drawn as its small pictures, still only where it
// grows. Over a field of cells of every kind, the frame's clutter lists hold each live tuft of the
// near cells once, in one run per kind, and each of the far cells whose kind has a picture once.
#include "renderer/Terrain3ClutterManager.h"
#include "support/FrameReadBack.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace clutter_draw_test {

namespace {

constexpr uint32_t kWidth = 128, kHeight = 72;

class ClutterDrawTest : public FrameReadBackFixture {
protected:
  ClutterDrawTest() { m_bLoadingPhase = true; }
  void SetUp() override {
    FrameReadBackFixture::SetUp();
    m_frameSettings.m_fFarPlane = 200.0f;
  }
  // The kinds' table, buffers and texture arrays are process-wide and made from this fixture's
  // resource manager: they go before it does, so nothing later binds what it freed.
  void releaseScene() override {
    m_pManager.reset();
    Terrain3ClutterManager::releaseClutterState();
  }

  // One cell of clutter; the ground is grass west of x = xSand, sand east of it.
  void growCell(float xSand) {
    growCells(1, 1, [xSand](const ClutterTileKey&, const Vec2& sample) {
      return uint8_t(sample.x < xSand ? 0 : 255);
    });
  }
  // Cells 0 .. iAcross - 1 by 0 .. iAlong - 1 of clutter, the kind at each point the function's.
  template <typename Kind> void growCells(int32_t iAcross, int32_t iAlong, Kind kindAt) {
    m_pManager = std::make_unique<Terrain3ClutterManager>(32, std::array<float, 4>{22, 54, 86, 118});
    m_pManager->setCullingGroups(&m_pStates->getStaticCullingGroups());
    Terrain3ClutterManager::ClutterIndexMap map;
    m_pManager->init(map, [kindAt](const ClutterTileKey& key, const Vec2& sample, float& fHeight,
                                   uint32_t& uColor, Vec3& normal) {
      fHeight = 0.0f;
      uColor = 0xFF30A050u;
      normal = Vec3(0.0f, 0.0f, 1.0f);
      return kindAt(key, sample);
    });
    ASSERT_FALSE(Terrain3ClutterManager::getKinds().empty()) << m_log.all();
    m_pManager->setDensityLevel(4);
    m_pManager->rebuildSampleLists();
    for (int32_t x = 0; x < iAcross; ++x)
      for (int32_t y = 0; y < iAlong; ++y)
        for (int32_t iTier = 0; iTier < 4; ++iTier) {
          std::vector<ClutterItem> vecItems;
          m_pManager->generateCell({x, y, iTier, 0}, vecItems);
          m_pManager->addCell({x, y, iTier, 0}, std::move(vecItems));
        }
  }
  std::vector<Rgba> drawFrom(const glm::vec3& eye, const glm::vec3& at, float fFov = 60.0f) {
    m_view = Mat4(glm::lookAt(eye, at, glm::vec3(0, 0, 1)));
    EXPECT_TRUE(m_pStates->buildProjection(m_projection, fFov, m_frameSettings.m_fFarPlane));
    std::vector<Rgba> vecPixels;
    for (int i = 0; i < 4; ++i) { // the texture array streams in over the first frames
      renderFrame();
      vecPixels = backBuffer();
    }
    return vecPixels;
  }

  void writeShot(const char* szName, const std::vector<Rgba>& vecPixels) const {
    const char* szShots = std::getenv("RIGWORK_TEST_SHOTS");
    if (!szShots) return;
    std::ofstream out((std::string(szShots) + "/" + szName + ".ppm").c_str(), std::ios::binary);
    out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    for (const Rgba& pixel : vecPixels)
      out.write(reinterpret_cast<const char*>(pixel.data()), 3);
  }

  std::unique_ptr<Terrain3ClutterManager> m_pManager;
};

TEST_F(ClutterDrawTest, ClutterGrowsOnTheGrassHalfOfACellAndNotOnItsSandHalf) {
  // The ground material: grass west of x = 16, sand east of it. Grass grows the first kind.
  growCell(16.0f);
  // Looking north along the cell's middle line from its south edge, a little above the ground.
  const std::vector<Rgba> vecPixels = drawFrom(glm::vec3(16.0f, -4.0f, 3.0f), glm::vec3(16.0f, 16.0f, 0.0f));
  writeShot("clutter-grass-and-sand", vecPixels);
  EXPECT_GT(m_pStates->getMainQueueSet().vecClutterDraws.size(), 0u);
  uint32_t uWest = 0, uEast = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      if (isSky(vecPixels[size_t(y) * kWidth + x])) continue;
      if (x + 2 < kWidth / 2) ++uWest;
      if (x > kWidth / 2 + 2) ++uEast;
    }
  EXPECT_GT(uWest, kWidth * kHeight / 20) << "tufts cover the grass side";
  EXPECT_EQ(uEast, 0u) << "nothing grows on the sand side";
}

// Grass is shaded as its ground is, whichever side of a blade the camera sees: seen from behind, a
// blade's normal is not turned into the ground, so no tuft is drawn dark, looking either way.
TEST_F(ClutterDrawTest, GrassSeenFromEitherSideIsLitAsItsGround) {
  growCell(1e9f);
  struct View {
    const char* szName;
    glm::vec3 eye, at;
  };
  const View arrViews[] = {{"looking north", {16.0f, -4.0f, 3.0f}, {16.0f, 16.0f, 0.0f}},
                           {"looking south", {16.0f, 36.0f, 3.0f}, {16.0f, 16.0f, 0.0f}}};
  for (const View& view : arrViews) {
    SCOPED_TRACE(view.szName);
    const std::vector<Rgba> vecPixels = drawFrom(view.eye, view.at);
    std::vector<int> vecGreen;
    for (const Rgba& p : vecPixels)
      if (!isSky(p)) vecGreen.push_back(p[1]);
    ASSERT_GT(vecGreen.size(), size_t(kWidth * kHeight / 10)) << "tufts drawn";
    std::sort(vecGreen.begin(), vecGreen.end());
    const int iMedian = vecGreen[vecGreen.size() / 2];
    const size_t uDark =
        size_t(std::count_if(vecGreen.begin(), vecGreen.end(), [&](int g) { return g * 3 < iMedian; }));
    EXPECT_LT(uDark, vecGreen.size() / 50) << "pixels under a third of the median green " << iMedian;
  }
}

// The cell's clutter is its meshes while the eye stands within 100 m of its clutter box (across x
// and y), and its pictures from farther: the tufts' kinds have pictures, so the grass half of the
// cell still shows, as pictures only, and the sand half stays bare.
TEST_F(ClutterDrawTest, BeyondTheNearRangeGrassIsDrawnAsItsPicturesWhereItGrows) {
  growCell(16.0f);
  m_frameSettings.m_fFarPlane = 400.0f;
  // The first frame brings the group's clutter box up to date.
  drawFrom(glm::vec3(16.0f, -50.0f, 3.0f), glm::vec3(16.0f, 16.0f, 0.0f));
  const StaticCullingGroup* pGroup = m_pStates->getStaticCullingGroups().find(0);
  ASSERT_NE(pGroup, nullptr);
  const float fSouth = pGroup->m_clutter.bounds.m_min.y;
  ASSERT_LT(std::abs(fSouth), 1.0f) << "the tufts stand from the cell's south edge";

  struct Case {
    float fBeyond; // metres south of the near range's edge
    bool bMeshes, bPictures;
    float fFov; // narrow, so that tufts a hundred metres off still cover whole pixels
  };
  for (const Case& c :
       {Case{-2.0f, true, false, 14.0f}, Case{2.0f, false, true, 14.0f}, Case{40.0f, false, true, 11.0f}}) {
    const float fY = fSouth - Terrain3ClutterManager::kNearClutterMargin - c.fBeyond;
    SCOPED_TRACE(testing::Message() << c.fBeyond << " m beyond the near range");
    const std::vector<Rgba> vecPixels =
        drawFrom(glm::vec3(16.0f, fY, 20.0f), glm::vec3(16.0f, 16.0f, 0.0f), c.fFov);
    const rend::RenderQueueSet& set = m_pStates->getMainQueueSet();
    EXPECT_EQ(!set.vecClutterDraws.empty(), c.bMeshes);
    EXPECT_EQ(!set.vecClutterQuads.empty(), c.bPictures);
    if (!c.bPictures) continue;
    writeShot(c.fBeyond > 10.0f ? "clutter-far-pictures" : "clutter-pictures-at-switch", vecPixels);
    uint32_t uWest = 0, uEast = 0, uGreen = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        const Rgba& p = vecPixels[size_t(y) * kWidth + x];
        if (isSky(p)) continue;
        if (x + 2 < kWidth / 2) ++uWest;
        if (x > kWidth / 2 + 2) ++uEast;
        uGreen += p[1] > p[0] && p[1] > p[2];
      }
    EXPECT_GT(uWest, kWidth * kHeight / 40) << "pictures cover the grass side";
    EXPECT_EQ(uEast, 0u) << "nothing stands on the sand side";
    EXPECT_GT(uGreen * 10, (uWest + uEast) * 9) << "the pictures are of grass";
  }
}

// A field of all three kinds (the first two with pictures), ten cells deep, seen from its south
// edge: the cells the eye stands near give each of their live tufts once, kind by kind in one run
// each, in the order of the cells and their slots; the far ones give each of theirs whose kind has
// a picture once, with the picture's layer in its index byte.
TEST_F(ClutterDrawTest, TheFrameDrawsEveryNearTuftOnceInOneRunPerKindAndEveryPicturedFarOne) {
  growCells(2, 10, [](const ClutterTileKey& key, const Vec2& sample) {
    return uint8_t((int32_t(sample.x / 5.0f) + int32_t(sample.y / 7.0f) + key.x + key.y) % 3);
  });
  ASSERT_EQ(Terrain3ClutterManager::getKinds().size(), 3u);
  ASSERT_TRUE(Terrain3ClutterManager::hasFarPicture(0) && Terrain3ClutterManager::hasFarPicture(1));
  ASSERT_FALSE(Terrain3ClutterManager::hasFarPicture(2));
  m_frameSettings.m_fFarPlane = 400.0f;
  const std::vector<Rgba> vecPixels =
      drawFrom(glm::vec3(32.0f, -20.0f, 12.0f), glm::vec3(32.0f, 200.0f, 0.0f));
  writeShot("clutter-kinds-near-and-far", vecPixels);
  const rend::RenderQueueSet& set = m_pStates->getMainQueueSet();
  ASSERT_GE(set.vecClutterGroups.size(), 4u) << "near cells";
  ASSERT_GE(set.vecFarClutterGroups.size(), 4u) << "far cells";

  // Near: kind by kind, the cells in their list's order, each cell's slots in order.
  std::vector<uint8_t> vecNear;
  std::vector<rend::ClutterDraw> vecRuns;
  for (uint32_t uKind = 0; uKind < 3; ++uKind) {
    const uint32_t uStart = uint32_t(vecNear.size() / rend::kClutterInstanceBytes);
    for (const StaticCullingGroup* pGroup : set.vecClutterGroups)
      for (uint32_t i = 0; i < pGroup->m_clutter.vecInstance.size(); ++i)
        if (pGroup->isClutterUsed(i) && pGroup->m_clutter.vecKind[i] == uKind) {
          const auto* p = reinterpret_cast<const uint8_t*>(&pGroup->m_clutter.vecInstance[i]);
          vecNear.insert(vecNear.end(), p, p + rend::kClutterInstanceBytes);
        }
    const uint32_t uEnd = uint32_t(vecNear.size() / rend::kClutterInstanceBytes);
    if (uEnd > uStart) vecRuns.push_back(rend::ClutterDraw{uKind, uEnd - uStart, uStart});
  }
  ASSERT_EQ(vecRuns.size(), 3u) << "every kind grows near the eye";
  EXPECT_EQ(set.vecClutterInstances, vecNear);
  ASSERT_EQ(set.vecClutterDraws.size(), vecRuns.size());
  for (size_t k = 0; k < vecRuns.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(set.vecClutterDraws[k].uMesh, vecRuns[k].uMesh);
    EXPECT_EQ(set.vecClutterDraws[k].uInstanceCount, vecRuns[k].uInstanceCount);
    EXPECT_EQ(set.vecClutterDraws[k].uFirstInstance, vecRuns[k].uFirstInstance);
  }

  // Far: each pictured tuft once (in whatever order), its index byte the picture's layer.
  using Datum = std::array<uint8_t, rend::kClutterInstanceBytes>;
  std::multiset<Datum> setFar, setDrawn;
  std::set<uint8_t> setLayers;
  for (const StaticCullingGroup* pGroup : set.vecFarClutterGroups)
    for (uint32_t i = 0; i < pGroup->m_clutter.vecInstance.size(); ++i) {
      const uint32_t uKind = pGroup->m_clutter.vecKind[i];
      if (!pGroup->isClutterUsed(i) || !Terrain3ClutterManager::hasFarPicture(uKind)) continue;
      Datum datum;
      std::memcpy(datum.data(), &pGroup->m_clutter.vecInstance[i], datum.size());
      datum[16] = uint8_t(uKind); // the first two kinds have the first two pictures
      setFar.insert(datum);
    }
  ASSERT_EQ(set.vecClutterQuads.size() % rend::kClutterInstanceBytes, 0u);
  for (size_t at = 0; at < set.vecClutterQuads.size(); at += rend::kClutterInstanceBytes) {
    Datum datum;
    std::memcpy(datum.data(), set.vecClutterQuads.data() + at, datum.size());
    setDrawn.insert(datum);
    setLayers.insert(datum[16]);
  }
  EXPECT_EQ(setLayers, (std::set<uint8_t>{0, 1}));
  EXPECT_EQ(setDrawn.size(), setFar.size());
  EXPECT_TRUE(setDrawn == setFar) << "the far cells' pictured tufts, each once";
}

} // namespace

} // namespace clutter_draw_test
