// Effect parts that show a shape of the shape database or a garment of the customisation catalogue,
// through the whole frame, read back: a block part is drawn where its effect stands, at its size in
// cells and in its colour, follows the effect and is gone once it stops; a visualisation shows the
// valid or the refused variant as its "valid" parameter says; a garment part draws the garment's
// posed mesh where the effect stands and only there; shapes and garments the databases do not know
// are logged and draw nothing. The effect manager plays them and the program's sinks draw them.
#include "character/AnimatedMesh.h"
#include "character/CharacterCustomizationManager.h"
#include "core/task/ThreadContext.h"
#include "effect/Effect.h"
#include "effect/EffectHooks.h"
#include "effect/EffectInstance.h"
#include "effect/EffectManager.h"
#include "renderer/RenderHandle.h"
#include "renderer/Renderable.h"
#include "shape/EffectPartRenderableManager.h"
#include "shape/ShapeManager.h"
#include "support/FrameReadBack.h"
#include "visualization/EffectGarments.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>
#include <json/reader.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace effect_shape_draw_test {

namespace {

// The shipped concrete block and torso garment.
constexpr const char* kConcrete = "4fb73361-df4a-58ab-a0ea-a64754965521";
constexpr const char* kJacket = "6413e3f6-1eb9-4bf4-8c17-88f32e31f458";

class EffectShapeDrawTest : public FrameReadBackFixture {
protected:
  EffectShapeDrawTest() : FrameReadBackFixture(160, 120) {}
  void SetUp() override {
    FrameReadBackFixture::SetUp();
    if (HasFatalFailure()) return;
    m_previousHooks = getEffectHooks();
    EffectHooks hooks = m_previousHooks;
    hooks.pShapeSink = std::make_shared<EffectShapeParts>();
    hooks.pGarmentSink = std::make_shared<EffectGarments>();
    hooks.screenHeight = [] { return 720; };
    setEffectHooks(hooks);
    m_pShapes = std::make_unique<ShapeManager>();
    ASSERT_TRUE(m_pShapes->loadRotationSets("$GAME_DATA/Objects/Database/rotationsets.json"));
    m_pShapes->loadGameShapeSets();
    ASSERT_NE(m_pShapes->findDefinition(Uuid::parse(kConcrete)), nullptr) << m_log.all();
    // As a game starts: the blocks' texture arrays, which a lone block is drawn from.
    m_pShapes->registerNewShapeRenderables(false);
    m_pShapes->initShapeRendering();
    Json::Value set;
    ASSERT_TRUE(Json::Reader().parse(R"({
      "Shape": {"effectList": [{"type": "shapeRenderable", "name": ""}]},
      "Garment": {"effectList": [{"type": "customizationRenderable", "name": ""}]}})",
                                     set));
    m_effects.readEffectSet(set, "test/effects.json", false, 0);
  }
  void releaseScene() override {
    for (const std::shared_ptr<Effect>& p : m_vecEffects)
      p->destroy();
    m_vecEffects.clear();
    frame();
    frame();
    m_pParts.reset();
    m_pCatalogue.reset();
    m_pShapes.reset();
    setEffectHooks(m_previousHooks);
  }
  void makeManagers(bool bShapes, bool bCatalogue) {
    if (bShapes) m_pParts = std::make_unique<EffectPartRenderableManager>();
    if (bCatalogue)
      m_pCatalogue =
          std::make_unique<CharacterCustomizationManager>(CharacterCustomizationManager::kCataloguePath);
  }
  std::shared_ptr<Effect> play(const char* szName, const std::map<std::string, ParamValue>& mapParameters,
                               const Vec3& position, const Quat& rotation = Quat(1.0f, 0.0f, 0.0f, 0.0f)) {
    std::shared_ptr<Effect> p = m_effects.createEffect(szName, 0, 0, EffectHost::None, -1);
    ThreadContextScope context(ThreadContext::PreRend);
    for (const auto& [sName, value] : mapParameters)
      p->setParameter(EffectManager::hashName(sName), value);
    p->setPosition(position);
    p->setRotation(rotation);
    p->start(0.0f);
    m_vecEffects.push_back(p);
    return p;
  }
  void frame() {
    {
      ThreadContextScope context(ThreadContext::PreRend);
      m_effects.updateInstances(0.016f);
    }
    renderFrame();
    m_effects.update();
  }
  struct Coverage {
    uint32_t uInside = 0, uInsideDrawn = 0, uOutsideDrawn = 0, uRed = 0;
  };
  // The drawn pixels inside and outside the projection of a box (centre, half sizes).
  Coverage coverage(const Vec3& centre, const Vec3& half) {
    const std::vector<Rgba> vecPixels = backBuffer();
    float fLeft = 1e9f, fTop = 1e9f, fRight = -1e9f, fBottom = -1e9f;
    for (int i = 0; i < 8; ++i) {
      const Vec3 corner =
          centre + half * Vec3((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
      const Vec3 p = project(corner);
      fLeft = std::min(fLeft, p.x), fRight = std::max(fRight, p.x);
      fTop = std::min(fTop, p.y), fBottom = std::max(fBottom, p.y);
    }
    Coverage c;
    for (uint32_t y = 0; y < m_uHeight; ++y)
      for (uint32_t x = 0; x < m_uWidth; ++x) {
        const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
        const Rgba& p = pixel(vecPixels, x, y);
        const bool bDrawn = !isSky(p);
        if (fx > fLeft + 1 && fx < fRight - 1 && fy > fTop + 1 && fy < fBottom - 1) {
          ++c.uInside;
          c.uInsideDrawn += bDrawn;
          c.uRed += p[0] > 40 && p[0] > 2 * p[1] + 10 && p[0] > 2 * p[2] + 10;
        } else if (!(fx > fLeft - 1 && fx < fRight + 1 && fy > fTop - 1 && fy < fBottom + 1)) {
          c.uOutsideDrawn += bDrawn;
        }
      }
    return c;
  }
  uint32_t drawnCount() {
    uint32_t u = 0;
    for (const Rgba& p : backBuffer())
      u += !isSky(p);
    return u;
  }
  static ParamValue uuidValue(const char* sz) { return ParamValue::makeUuid(Uuid::parse(sz)); }

  EffectManager m_effects;
  EffectHooks m_previousHooks;
  std::unique_ptr<ShapeManager> m_pShapes;
  std::unique_ptr<EffectPartRenderableManager> m_pParts;
  std::unique_ptr<CharacterCustomizationManager> m_pCatalogue;
  std::vector<std::shared_ptr<Effect>> m_vecEffects;
};

TEST_F(EffectShapeDrawTest, ABlockPartIsDrawnAtItsSizeAndColourWhereItsEffectIsAndGoesWhenItStops) {
  makeManagers(true, false);
  look(Vec3(0.0f, -5.0f, 0.0f), Vec3(0.0f));
  // Six by four by four cells of a quarter metre, in red.
  std::shared_ptr<Effect> pBlock = play("Shape",
                                        {{"uuid", uuidValue(kConcrete)},
                                         {"RenderableSize", ParamValue::makeVec3(Vec3(6.0f, 4.0f, 3.6f))},
                                         {"color", ParamValue::makeColor(Vec4(1.0f, 0.0f, 0.0f, 1.0f))}},
                                        Vec3(-0.6f, 0.0f, 0.3f));
  frame();
  frame();
  Coverage c = coverage(Vec3(-0.6f, 0.0f, 0.3f), Vec3(0.75f, 0.5f, 0.5f));
  EXPECT_GT(c.uInside, 300u);
  EXPECT_EQ(c.uInsideDrawn, c.uInside) << m_log.all();
  EXPECT_EQ(c.uRed, c.uInside) << "drawn in the part's colour";
  EXPECT_EQ(c.uOutsideDrawn, 0u);
  // Moved and halved, it is drawn at its new place only, shifted by its offset on the screen (9
  // units over the screen's 720 lines, its y going down).
  {
    ThreadContextScope context(ThreadContext::PreRend);
    pBlock->setPosition(Vec3(0.0f, 0.0f, -0.05f));
    pBlock->setScale(Vec3(0.5f));
    pBlock->setParameter(EffectManager::hashName("2dOffset"), ParamValue::makeVec2(Vec2(64.0f, 36.0f)));
  }
  frame();
  c = coverage(Vec3(0.8f, 0.0f, -0.5f), Vec3(0.375f, 0.25f, 0.25f));
  EXPECT_GT(c.uInside, 60u);
  EXPECT_EQ(c.uInsideDrawn, c.uInside);
  EXPECT_EQ(c.uOutsideDrawn, 0u);
  // A second effect of the same shape shares the renderable: two instances in one frame.
  play("Shape", {{"uuid", uuidValue(kConcrete)}, {"RenderableSize", ParamValue::makeVec3(Vec3(6, 4, 4))}},
       Vec3(-0.8f, 0.0f, 0.6f));
  frame();
  ASSERT_EQ(m_pParts->size(), 1u);
  const rend::Renderable& shared = *m_pParts->getOrCreate(Uuid::parse(kConcrete), 0, 0)->getRenderable();
  EXPECT_EQ(shared.m_vecInstances.size(), 2u);
  // Without a "color" a part keeps its shape's own colour, which the sink hands over as 0xRRGGBBAA
  // (the shape database keeps it as 0xAABBGGRR).
  const uint32_t uShape = m_pShapes->getDefaultColor(Uuid::parse(kConcrete));
  const uint32_t uRgba =
      (uShape & 0xFFu) << 24 | ((uShape >> 8) & 0xFFu) << 16 | ((uShape >> 16) & 0xFFu) << 8 | uShape >> 24;
  EXPECT_EQ(EffectShapeParts().getColour(m_pParts->getOrCreate(Uuid::parse(kConcrete), 0, 0)), uRgba);
  // Stopped, it leaves the frame.
  for (const std::shared_ptr<Effect>& p : m_vecEffects) {
    ThreadContextScope context(ThreadContext::PreRend);
    p->stopImmediate();
  }
  frame();
  frame();
  EXPECT_EQ(drawnCount(), 0u);
  EXPECT_TRUE(shared.m_vecInstances.empty());
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

TEST_F(EffectShapeDrawTest, AVisualisationShowsTheValidOrTheRefusedVariantAsItsParameterSays) {
  makeManagers(true, false);
  look(Vec3(0.0f, -5.0f, 0.0f), Vec3(0.0f));
  std::shared_ptr<Effect> pGhost = play("Shape",
                                        {{"uuid", uuidValue(kConcrete)},
                                         {"visualization", ParamValue::makeBool(true)},
                                         {"RenderableSize", ParamValue::makeVec3(Vec3(4.0f))}},
                                        Vec3(0.0f));
  frame();
  const Uuid concrete = Uuid::parse(kConcrete);
  const rend::Renderable& valid = *m_pParts->getOrCreate(concrete, 0, 1)->getRenderable();
  const rend::Renderable& refused = *m_pParts->getOrCreate(concrete, 0, 2)->getRenderable();
  EXPECT_EQ(valid.m_vecInstances.size(), 1u);
  EXPECT_TRUE(refused.m_vecInstances.empty());
  {
    ThreadContextScope context(ThreadContext::PreRend);
    pGhost->setParameter(EffectManager::hashName("valid"), ParamValue::makeBool(false));
  }
  frame();
  EXPECT_TRUE(valid.m_vecInstances.empty());
  ASSERT_EQ(refused.m_vecInstances.size(), 1u);
  // Drawn white: the visualisation colours are the variant's own.
  const uint8_t* pBytes = refused.m_instanceData.data();
  EXPECT_TRUE(std::all_of(pBytes, pBytes + 4, [](uint8_t u) { return u == 0xFF; }));
  EXPECT_EQ(m_pParts->size(), 2u) << "no plain variant was made";
}

TEST_F(EffectShapeDrawTest, AGarmentPartDrawsTheGarmentsPosedMeshWhereItsEffectStands) {
  makeManagers(false, true);
  // The shipped figure is authored 1.9 m tall and drawn at its capsule's 1.4 m: the view and the
  // move aside are those of the authored figure at that scale.
  constexpr float kFigure = 1.4f / 1.9f;
  look(Vec3(0.0f, -4.0f, 0.9f) * kFigure, Vec3(0.0f, 0.0f, 0.9f) * kFigure);
  // Upright, facing the camera (the model's own up is its y).
  const Quat upright = glm::angleAxis(glm::pi<float>(), Vec3(0.0f, 0.0f, 1.0f)) *
                       glm::angleAxis(glm::half_pi<float>(), Vec3(1.0f, 0.0f, 0.0f));
  // A garment is centred on its catalogue bounds (pixels of a 720-line screen, as this screen is),
  // moved by its fit: each play here stands where that move brings it back to the origin.
  const std::array<float, 4> bounds = m_pCatalogue->getItemPreview(Uuid::parse(kJacket)).projection;
  const float fW = bounds[1] - bounds[0], fH = bounds[3] - bounds[2];
  ASSERT_GT(fW, 1.0f) << "the jacket's fitting bounds";
  ASSERT_GT(fH, 1.0f) << "the jacket's fitting bounds";
  auto moveFor = [&](float fFit) {
    return Vec3(fFit * std::trunc(-(bounds[0] + bounds[1]) / 2.0f) * 9.0f / 720.0f, 0.0f,
                -fFit * std::trunc((bounds[2] + bounds[3]) / 2.0f) * 9.0f / 720.0f);
  };
  std::shared_ptr<Effect> pGarment = play("Garment", {{"uuid", uuidValue(kJacket)}}, -moveFor(1.0f), upright);
  frame();
  frame();
  ASSERT_EQ(pGarment->getInstances().size(), 1u) << m_log.all();
  const std::vector<EffectInstance::GarmentEntry>& vecGarments = pGarment->getInstances()[0]->getGarments();
  ASSERT_EQ(vecGarments.size(), 1u) << m_log.all();
  const AnimatedMesh* pMesh = EffectGarments::meshOf(vecGarments[0].pGarment);
  ASSERT_NE(pMesh, nullptr);
  const AnimatedMesh::Part* pPart = pMesh->getPart(1);
  ASSERT_NE(pPart, nullptr) << "the garment's slot";
  // The garment's posed bones, placed as the effect stands, bound what is drawn.
  const Aabb world = Aabb::transform(pPart->bounds, Transform(Vec3(0.0f), upright, Vec3(1.0f)).makeMatrix());
  const Vec3 centre = 0.5f * (world.m_min + world.m_max);
  // The skin reaches past the bones by a hand's breadth.
  const Vec3 half = 0.5f * (world.m_max - world.m_min) + Vec3(0.2f);
  Coverage c = coverage(centre, half);
  EXPECT_GT(c.uInsideDrawn, 150u) << m_log.all();
  EXPECT_EQ(c.uOutsideDrawn, 0u);
  // Moved aside, it is drawn there.
  {
    ThreadContextScope context(ThreadContext::PreRend);
    pGarment->setPosition(Vec3(-kFigure, 0.0f, 0.0f) - moveFor(1.0f));
  }
  frame();
  c = coverage(centre + Vec3(-kFigure, 0.0f, 0.0f), half);
  EXPECT_GT(c.uInsideDrawn, 150u);
  EXPECT_EQ(c.uOutsideDrawn, 0u);
  {
    ThreadContextScope context(ThreadContext::PreRend);
    pGarment->stopImmediate();
  }
  frame();
  frame();
  EXPECT_EQ(drawnCount(), 0u);
  // Fitted into a scissor rectangle (the left half of the view) by the longer side of its bounds;
  // placed back by its move and scaled back by its offset scale, it is drawn as before, but
  // clipped to the left.
  const float fFit = fW > fH ? float(m_uWidth / 2) / fW : float(m_uHeight) / fH;
  const Vec3 move = moveFor(fFit);
  std::shared_ptr<Effect> pClipped = play("Garment",
                                          {{"uuid", uuidValue(kJacket)},
                                           {"scissor", ParamValue::makeUVec4(0, 0, m_uWidth / 2, m_uHeight)},
                                           {"offsetScale", ParamValue::makeVec3(Vec3(1.0f / fFit))}},
                                          -move, upright);
  frame();
  frame();
  ASSERT_EQ(pClipped->getInstances().size(), 1u) << m_log.all();
  const EffectInstance::GarmentEntry& fitted = pClipped->getInstances()[0]->getGarments()[0];
  EXPECT_FLOAT_EQ(fitted.fFitScale, fFit);
  EXPECT_NEAR(fitted.fOffsetX, move.x, 1e-5f);
  EXPECT_NEAR(fitted.fOffsetZ, move.z, 1e-5f);
  const std::vector<Rgba> vecPixels = backBuffer();
  uint32_t uLeft = 0, uRight = 0;
  for (uint32_t y = 0; y < m_uHeight; ++y)
    for (uint32_t x = 0; x < m_uWidth; ++x)
      (x < m_uWidth / 2 ? uLeft : uRight) += !isSky(pixel(vecPixels, x, y));
  EXPECT_GT(uLeft, 60u);
  EXPECT_EQ(uRight, 0u);
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

TEST_F(EffectShapeDrawTest, WhatTheDatabasesDoNotKnowIsLoggedAndDrawsNothing) {
  look(Vec3(0.0f, -5.0f, 0.0f), Vec3(0.0f));
  const char* kUnknown = "01234567-89ab-4cde-8f01-23456789abcd";
  struct Case {
    const char* szWhat;
    bool bShapes, bCatalogue;
    const char* szEffect;
    std::map<std::string, ParamValue> mapParameters;
    std::string sLine;
    bool bError;
  } arrCases[] = {
      {"no part renderables manager",
       false,
       true,
       "Shape",
       {{"uuid", uuidValue(kConcrete)}},
       "No ShapeRenderable manager initialized",
       false},
      {"no shape uuid", true, true, "Shape", {}, "No uuid found for ShapeRenderable effect type", false},
      {"an unknown shape",
       true,
       true,
       "Shape",
       {{"uuid", uuidValue(kUnknown)}},
       std::string("Failed to create effect part renderable {") + kUnknown + "}",
       true},
      {"an unknown shape's visualisation",
       true,
       true,
       "Shape",
       {{"uuid", uuidValue(kUnknown)}, {"visualization", ParamValue::makeBool(true)}},
       std::string("Failed to create visualization effect part renderable {") + kUnknown + "}",
       true},
      {"no catalogue",
       true,
       false,
       "Garment",
       {{"uuid", uuidValue(kJacket)}},
       "No customization manager initialized!",
       true},
      {"no garment uuid",
       true,
       true,
       "Garment",
       {},
       "No uuid found for CustomizationRenderable effect type",
       true},
      {"an unknown garment",
       true,
       true,
       "Garment",
       {{"uuid", uuidValue(kUnknown)}},
       std::string("Failed to create effect customization renderable {") + kUnknown + "}",
       true},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szWhat);
    m_log.clear();
    makeManagers(c.bShapes, c.bCatalogue);
    std::shared_ptr<Effect> p = play(c.szEffect, c.mapParameters, Vec3(0.0f));
    frame();
    frame();
    const std::vector<std::string> vecLines = c.bError ? m_log.errors() : m_log.warnings();
    EXPECT_TRUE(std::any_of(vecLines.begin(), vecLines.end(), [&](const std::string& s) {
      return s.find(c.sLine) != std::string::npos;
    })) << m_log.all();
    // The part was skipped: the instance, left without parts, has ended.
    EXPECT_TRUE(p->getInstances().empty());
    if (m_pParts) {
      EXPECT_EQ(m_pParts->size(), 0u);
    }
    EXPECT_EQ(drawnCount(), 0u);
    {
      ThreadContextScope context(ThreadContext::PreRend);
      p->destroy();
    }
    frame();
    m_pParts.reset();
    m_pCatalogue.reset();
  }
}

} // namespace

} // namespace effect_shape_draw_test
