// Drawn effect parts through the whole frame, read back: an effect whose part is a renderable file
// shows it where the effect stands, at the effect's scale, and follows the effect when it moves and is
// gone once the effect stops; a text part writes its content and leaves with it. The effect
// manager plays them and the renderer's part sink draws them, as in the game.
#include "core/task/ThreadContext.h"
#include "effect/Effect.h"
#include "effect/EffectHooks.h"
#include "effect/EffectManager.h"
#include "gui/FontLoader.h"
#include "gui/GuiSystemManager.h"
#include "renderer/EffectPartRendering.h"
#include "renderer/TextRenderableManager.h"
#include "support/FrameReadBack.h"

#include <MyGUI.h>
#include <json/reader.h>

#include <fstream>

namespace effect_part_draw_test {

namespace {

class ShippedFonts : public GuiAdditionsInterface {
public:
  void getResourceLocations(std::vector<ResourceLocation>& vecOut) override {
    vecOut.push_back({"$GAME_DATA/Gui", true});
    vecOut.push_back({"$GAME_DATA/Textures/Gui", true});
  }
  void getConfigFiles(std::vector<std::string>& vecOut) override {
    vecOut = {"$GAME_DATA/Gui/GuiConfig.xml"};
  }
};

class EffectPartDrawTest : public FrameReadBackFixture {
protected:
  EffectPartDrawTest() : FrameReadBackFixture(160, 120) {}
  void SetUp() override {
    FrameReadBackFixture::SetUp();
    if (HasFatalFailure()) return;
    std::ofstream(m_dir / "box.rend") << R"({"smallestVisibleSize": 2, "lodList": [{"mesh":
        "$GAME_DATA/Mesh/cube.mesh", "subMeshList": [{"material": "Default", "textureList":
        ["$GAME_DATA/Textures/white.png"]}]}]})";
    m_previousHooks = getEffectHooks();
    EffectHooks hooks = m_previousHooks;
    hooks.pPartSink = std::make_shared<rend::EffectPartRendering>();
    setEffectHooks(hooks);
    Json::Value set;
    ASSERT_TRUE(Json::Reader().parse(R"({
      "Box": {"effectList": [{"type": "renderable", "name": "$TEST_DATA/box.rend"}]},
      "Missing": {"effectList": [{"type": "renderable", "name": "$TEST_DATA/none.rend"}]},
      "Sign": {"parameterList": {"TextContent": "HI", "FontName": "Title", "TextMaterial": "Default",
                                 "FontSize": 60, "Color": "ffffff"},
               "effectList": [{"type": "text", "name": ""}]}})",
                                     set));
    m_effects.readEffectSet(set, "test/effects.json", false, 0);
  }
  void releaseScene() override {
    for (const std::shared_ptr<Effect>& p : m_vecEffects)
      p->destroy();
    m_vecEffects.clear();
    frame();
    frame();
    setEffectHooks(m_previousHooks);
  }
  std::shared_ptr<Effect> play(const char* szName, const Vec3& position, float fScale) {
    std::shared_ptr<Effect> p = m_effects.createEffect(szName, 0, 0, EffectHost::None, -1);
    ThreadContextScope context(ThreadContext::PreRend);
    p->setPosition(position);
    p->setScale(Vec3(fScale));
    p->start(0.0f);
    m_vecEffects.push_back(p);
    return p;
  }
  // A game frame: the effects' update before the frame is drawn, then the post-render step.
  void frame() {
    {
      ThreadContextScope context(ThreadContext::PreRend);
      m_effects.updateInstances(0.016f);
    }
    renderFrame();
    m_effects.update();
  }
  // The drawn pixels inside and outside the projection of a box (centre, half size).
  struct Coverage {
    uint32_t uInside = 0, uInsideDrawn = 0, uOutsideDrawn = 0;
  };
  Coverage coverage(const Vec3& centre, float fHalf) {
    const std::vector<Rgba> vecPixels = backBuffer();
    float fLeft = 1e9f, fTop = 1e9f, fRight = -1e9f, fBottom = -1e9f;
    for (int i = 0; i < 8; ++i) {
      const Vec3 corner =
          centre + fHalf * Vec3((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
      const Vec3 p = project(corner);
      fLeft = std::min(fLeft, p.x), fRight = std::max(fRight, p.x);
      fTop = std::min(fTop, p.y), fBottom = std::max(fBottom, p.y);
    }
    Coverage c;
    for (uint32_t y = 0; y < m_uHeight; ++y)
      for (uint32_t x = 0; x < m_uWidth; ++x) {
        const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
        const bool bDrawn = !isSky(pixel(vecPixels, x, y));
        if (fx > fLeft + 1 && fx < fRight - 1 && fy > fTop + 1 && fy < fBottom - 1) {
          ++c.uInside;
          c.uInsideDrawn += bDrawn;
        } else if (!(fx > fLeft - 1 && fx < fRight + 1 && fy > fTop - 1 && fy < fBottom + 1)) {
          c.uOutsideDrawn += bDrawn;
        }
      }
    return c;
  }

  EffectManager m_effects;
  EffectHooks m_previousHooks;
  std::vector<std::shared_ptr<Effect>> m_vecEffects;
};

TEST_F(EffectPartDrawTest, ARenderablePartStandsWhereItsEffectIsFollowsItAndGoesWhenItStops) {
  look(Vec3(0.0f, -5.0f, 0.0f), Vec3(0.0f));
  std::shared_ptr<Effect> pBox = play("Box", Vec3(-0.8f, 0.0f, 0.3f), 1.0f);
  frame();
  frame();
  // The cube mesh is a unit cube round its origin.
  Coverage c = coverage(Vec3(-0.8f, 0.0f, 0.3f), 0.5f);
  EXPECT_GT(c.uInside, 200u);
  EXPECT_EQ(c.uInsideDrawn, c.uInside) << m_log.all();
  EXPECT_EQ(c.uOutsideDrawn, 0u);
  // Moved, it is drawn at its new place only.
  {
    ThreadContextScope context(ThreadContext::PreRend);
    pBox->setPosition(Vec3(0.9f, 0.0f, -0.4f));
    pBox->setScale(Vec3(0.5f));
  }
  frame();
  c = coverage(Vec3(0.9f, 0.0f, -0.4f), 0.25f);
  EXPECT_GT(c.uInside, 40u);
  EXPECT_EQ(c.uInsideDrawn, c.uInside);
  EXPECT_EQ(c.uOutsideDrawn, 0u);
  // Stopped, it leaves the scene.
  {
    ThreadContextScope context(ThreadContext::PreRend);
    pBox->stopImmediate();
  }
  frame();
  frame();
  for (const Rgba& p : backBuffer())
    ASSERT_TRUE(isSky(p));
  // A renderable file that does not load is named in the log and adds nothing.
  play("Missing", Vec3(0.0f), 1.0f);
  frame();
  EXPECT_TRUE(m_log.contains("none.rend")) << m_log.all();
  for (const Rgba& p : backBuffer())
    ASSERT_TRUE(isSky(p));
}

TEST_F(EffectPartDrawTest, ATextPartWritesItsContentAndLeavesWithItsEffect) {
  TempDir fonts;
  ShippedFonts additions;
  GuiSystemManager gui(&additions, true);
  FontLoader::setFontsFolder(fonts.str());
  gui.setGraphicsDevice(rend::D3D11Device::getInstance()->getGpuDevice());
  gui.m_layoutResolution = gui.getGuiResolution(1280, 720);
  ASSERT_TRUE(gui.createPlatform(1280, 720));
  gui.setLanguage("English");
  look(Vec3(0.0f, -3.0f, 0.0f), Vec3(0.0f));
  std::shared_ptr<Effect> pSign = play("Sign", Vec3(-0.6f, 0.0f, 0.4f), 1.0f);
  frame();
  frame();
  TextRenderableManager& texts = *m_pStates->getTextRenderableManager();
  ASSERT_EQ(texts.m_vecActiveTexts.size(), 1u);
  EXPECT_EQ(texts.m_vecActiveTexts[0]->m_strText, "HI");
  uint32_t uDrawn = 0;
  for (const Rgba& p : backBuffer())
    uDrawn += !isSky(p);
  EXPECT_GT(uDrawn, 40u) << m_log.all();
  {
    ThreadContextScope context(ThreadContext::PreRend);
    pSign->stopImmediate();
  }
  frame();
  frame();
  EXPECT_TRUE(texts.m_vecActiveTexts.empty());
  for (const Rgba& p : backBuffer())
    ASSERT_TRUE(isSky(p));
  gui.shutdown();
  FontLoader::setFontsFolder({});
}

} // namespace

} // namespace effect_part_draw_test
