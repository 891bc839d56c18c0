// Glowing parts through the whole frame, read back: the game's own lamp part (its model, material
// and textures from the default part set) and a plain part beside it stand on a body of a dynamic
// shape group at night. The glow its controller shows (the low byte of the part's colour word)
// lights the lamp's lens whatever the light: at glow 1 the lens shows its own colour, at glow 0 it
// is as dark as the night makes it, and its housing, the plain part and the sky are the same either
// way.
#include "Resources/MaterialManager.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/RenderableUtil.h"
#include "renderer/ShapeRendering.h"
#include "renderer/TransformManager.h"
#include "support/FrameReadBack.h"

#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <map>
#include <string>

namespace part_glow_draw_test {

namespace {

// The default parts' renderables by part name.
std::map<std::string, std::pair<Uuid, Json::Value>> defaultParts() {
  std::map<std::string, std::pair<Uuid, Json::Value>> parts;
  std::ifstream in(std::string(std::getenv("RIGWORK_TEST_DATA")) +
                   "/Data/Objects/Database/ShapeSets/parts.json");
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string sErrors;
  if (!Json::parseFromStream(builder, in, &root, &sErrors)) return parts;
  for (const Json::Value& part : root["partList"])
    parts[part["name"].asString()] = {Uuid::fromString(part["uuid"].asString()), part["renderable"]};
  return parts;
}

class PartGlowDrawTest : public FrameReadBackFixture {
protected:
  PartGlowDrawTest() : FrameReadBackFixture(128, 96) { m_bLoadingPhase = true; }

  void SetUp() override {
    FrameReadBackFixture::SetUp();
    if (HasFatalFailure()) return;
    m_parts = defaultParts();
    ASSERT_TRUE(m_parts.count("Lamp") && m_parts.count("Logic gate")) << "the default part set";
    m_pTransforms = std::make_unique<TransformManager>();
    m_pShapes = std::make_unique<ShapeRendering>();
    ShapeRenderingSource source;
    source.fnLoadPartRenderable = [this](const Uuid& uuid,
                                         int32_t iMode) -> std::shared_ptr<rend::Renderable> {
      for (const auto& [sName, part] : m_parts)
        if (part.first == uuid)
          return RenderableUtil::parseRenderable(
              part.second,
              rend::RenderableLoadOptions{
                  iMode == 0 ? MaterialCategory_Parts : MaterialCategory_PartsFulltransform, false, false},
              sName);
      return nullptr;
    };
    m_pShapes->setSource(std::move(source));
    m_pShapes->init();
    m_pSystem = std::make_unique<rend::DynamicShapeRenderSystem>(m_group);
    m_pSystem->setEnabled(true);
    m_pStates->registerShapeRenderSystem(m_pSystem.get());
    // Night, and no camera light: only what glows is bright.
    m_frameSettings.m_fLastValue = 0.0f;
    m_frameSettings.m_bFlag0 = true;
    m_frameSettings.m_arrValues0[0] = 0.0f;
    // Textures bound are stamped with the previous present's time: two presents make it now.
    m_pRenderer->onPresented(int64_t(std::time(nullptr)));
    m_pRenderer->onPresented(int64_t(std::time(nullptr)));
  }
  void releaseScene() override {
    if (m_pSystem) m_pStates->unregisterShapeRenderSystem(m_pSystem.get());
    m_pSystem.reset();
    m_group.clear();
    m_pShapes.reset();
    m_pTransforms.reset();
  }

  // The lamp at the origin, its lens up, and the plain part a cell and a half to its right.
  void addParts() {
    const uint32_t uBody = m_group.addBody(rend::BodyKind_Plain);
    m_group.setTransformIndex(uBody, m_pTransforms->createTransform(1, TransformKind_Body, Mat4(1.0f)));
    const auto add = [&](const char* szName, const Vec3& position) {
      rend::PartDesc desc;
      desc.uuid = m_parts.at(szName).first;
      desc.position = position;
      desc.uColor = 0xEEEEEEFFu;
      const uint64_t uShape = m_group.addShape(desc, uBody);
      m_group.setPartDesc(uShape, desc);
      return uShape;
    };
    m_uLamp = add("Lamp", Vec3(0.0f));
    add("Logic gate", Vec3(0.375f, 0.0f, 0.0f));
    look(Vec3(0.15f, -0.55f, 0.5f), Vec3(0.15f, 0.0f, 0.0f));
  }
  std::vector<Rgba> drawWithGlow(float fGlow) {
    m_group.setGlowMultiplier(m_uLamp, fGlow);
    m_pTransforms->uploadBuffers();
    renderFrame();
    if (!m_bStreamed) {
      // The headless device reports no video memory: the streaming gets a budget of its own, and
      // the textures the frame used come in.
      m_bStreamed = true;
      m_pResources->setVideoMemoryBudget(ResourceManager::computeVideoMemoryBudget(1ull << 30, 1ull << 30));
      m_pResources->setLastFrameTimestamp(uint64_t(std::time(nullptr)));
      for (int i = 0; i < 3; ++i) {
        m_pResources->update();
        m_pResources->finishLoadTasks();
      }
    }
    renderFrame();
    return backBuffer();
  }
  // With RIGWORK_TEST_SHOTS set, the frame is kept there as a PPM picture to look at.
  void keepShot(const std::vector<Rgba>& vecPixels, const char* szName) const {
    const char* szDir = std::getenv("RIGWORK_TEST_SHOTS");
    if (szDir == nullptr) return;
    std::ofstream out(std::string(szDir) + "/" + szName + ".ppm", std::ios::binary);
    out << "P6\n" << m_uWidth << " " << m_uHeight << "\n255\n";
    for (const Rgba& p : vecPixels)
      out.write(reinterpret_cast<const char*>(p.data()), 3);
  }
  Rgba at(const std::vector<Rgba>& vecPixels, const Vec3& world) const {
    const Vec3 p = project(world);
    return pixel(vecPixels, uint32_t(p.x), uint32_t(p.y));
  }

  std::map<std::string, std::pair<Uuid, Json::Value>> m_parts;
  std::unique_ptr<TransformManager> m_pTransforms;
  std::unique_ptr<ShapeRendering> m_pShapes;
  rend::DynamicShapeGroup m_group;
  std::unique_ptr<rend::DynamicShapeRenderSystem> m_pSystem;
  uint64_t m_uLamp = 0;
  bool m_bStreamed = false;
};

// The lens (the top of the lamp's cylinder), the housing's front face, the plain part's top and a
// corner of the sky, at glow 0, 0.5 and 1: only the lens changes, and it brightens with the glow.
TEST_F(PartGlowDrawTest, ALampsLensGlowsInTheDarkByItsGlowAndNothingElseChanges) {
  addParts();
  const Vec3 lens(0.0f, 0.0f, 0.1f), housing(0.0f, -0.125f, -0.08f), plain(0.375f, 0.0f, 0.12f);
  const std::vector<Rgba> vecOff = drawWithGlow(0.0f);
  const std::vector<Rgba> vecHalf = drawWithGlow(0.5f);
  const std::vector<Rgba> vecOn = drawWithGlow(1.0f);
  keepShot(vecOff, "lamp-glow-off");
  keepShot(vecOn, "lamp-glow-on");
  ASSERT_TRUE(m_log.errors().empty()) << m_log.all();
  ASSERT_FALSE(isSky(at(vecOff, lens))) << "the lamp is drawn";
  ASSERT_FALSE(isSky(at(vecOff, plain))) << "the plain part is drawn";
  EXPECT_LT(brightness(at(vecOff, lens)), 60.0f) << "an unlit lens is dark at night";
  EXPECT_GT(brightness(at(vecOn, lens)), 150.0f) << "a glowing one shows its own light grey";
  EXPECT_GT(brightness(at(vecHalf, lens)), brightness(at(vecOff, lens)) + 30.0f);
  EXPECT_LT(brightness(at(vecHalf, lens)), brightness(at(vecOn, lens)) - 30.0f);
  for (const Vec3& point : {housing, plain}) {
    const Rgba off = at(vecOff, point), on = at(vecOn, point);
    EXPECT_LT(brightness(off), 60.0f);
    for (size_t c = 0; c < 3; ++c)
      EXPECT_NEAR(int(off[c]), int(on[c]), 2) << "at " << point.x << ", " << point.y << ", " << point.z;
  }
  // Away from the lens nothing changed at all.
  const Vec3 lensOnScreen = project(lens);
  uint32_t uChangedElsewhere = 0, uBrighterLens = 0;
  for (uint32_t y = 0; y < m_uHeight; ++y)
    for (uint32_t x = 0; x < m_uWidth; ++x) {
      const float fDelta = brightness(pixel(vecOn, x, y)) - brightness(pixel(vecOff, x, y));
      const bool bNearLens = std::hypot(float(x) - lensOnScreen.x, float(y) - lensOnScreen.y) < 30.0f;
      if (!bNearLens) uChangedElsewhere += std::fabs(fDelta) > 2.0f;
      if (bNearLens) uBrighterLens += fDelta > 60.0f;
    }
  EXPECT_EQ(uChangedElsewhere, 0u);
  EXPECT_GT(uBrighterLens, 100u) << "the lens's top and side glow";
}

// Bloom spreads what glows onto its surroundings: with it on, the pixels just outside the glowing
// lens brighten when the lens lights up, and pixels far from it do not; with it off the glow stays
// within the lens.
TEST_F(PartGlowDrawTest, BloomBrightensThePixelsAroundAGlowingLensOnlyWhenOn) {
  addParts();
  const auto setBloom = [&](bool bOn) {
    GraphicsSettings settings = m_pStates->getQualitySettings();
    settings.bBloom = bOn ? 1 : 0;
    m_pStates->setQualitySettings(settings);
  };
  setBloom(false);
  const std::vector<Rgba> vecDark = drawWithGlow(0.0f), vecLit = drawWithGlow(1.0f);
  setBloom(true);
  const std::vector<Rgba> vecDarkBloom = drawWithGlow(0.0f), vecLitBloom = drawWithGlow(1.0f);
  keepShot(vecLitBloom, "lamp-glow-bloom");
  ASSERT_TRUE(m_log.errors().empty()) << m_log.all();
  // The lens: what the glow lights without bloom.
  std::vector<bool> vecLens(vecDark.size(), false);
  for (size_t i = 0; i < vecDark.size(); ++i)
    vecLens[i] = brightness(vecLit[i]) - brightness(vecDark[i]) > 60.0f;
  ASSERT_GT(std::count(vecLens.begin(), vecLens.end(), true), 50);
  // Each other pixel's distance to the nearest lens pixel.
  const auto distanceToLens = [&](uint32_t x, uint32_t y) {
    float fNearest = 1e9f;
    for (uint32_t v = 0; v < m_uHeight; ++v)
      for (uint32_t u = 0; u < m_uWidth; ++u)
        if (vecLens[size_t(v) * m_uWidth + u])
          fNearest = std::min(fNearest, std::hypot(float(u) - float(x), float(v) - float(y)));
    return fNearest;
  };
  struct Band {
    uint32_t uPixels = 0, uBrighter = 0;
    float fDelta = 0.0f;
  };
  Band ringOff, ringOn, farOff, farOn;
  for (uint32_t y = 0; y < m_uHeight; ++y)
    for (uint32_t x = 0; x < m_uWidth; ++x) {
      const size_t i = size_t(y) * m_uWidth + x;
      if (vecLens[i]) continue;
      const float fDistance = distanceToLens(x, y);
      const bool bRing = fDistance >= 2.0f && fDistance <= 6.0f;
      const bool bFar = fDistance > 40.0f;
      if (!bRing && !bFar) continue;
      const float fOff = brightness(vecLit[i]) - brightness(vecDark[i]);
      const float fOn = brightness(vecLitBloom[i]) - brightness(vecDarkBloom[i]);
      for (auto [pBand, fDelta] :
           {std::pair{bRing ? &ringOff : &farOff, fOff}, {bRing ? &ringOn : &farOn, fOn}}) {
        ++pBand->uPixels;
        pBand->fDelta = std::max(pBand->fDelta, std::fabs(fDelta));
        pBand->uBrighter += fDelta > 4.0f;
      }
    }
  ASSERT_GT(ringOn.uPixels, 40u);
  ASSERT_GT(farOn.uPixels, 100u);
  EXPECT_EQ(ringOff.uBrighter, 0u) << "without bloom the glow stays in the lens";
  EXPECT_GT(ringOn.uBrighter, ringOn.uPixels * 3 / 4) << "bloom spreads it around the lens";
  EXPECT_LE(farOn.fDelta, 2.0f) << "but not across the picture";
  EXPECT_LE(farOff.fDelta, 2.0f);
}

} // namespace

} // namespace part_glow_draw_test
