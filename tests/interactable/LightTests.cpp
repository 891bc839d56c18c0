// Lights: the spot light's on state from its parent with its effect, the effect's colour (the
// effect's own while unpainted) and luminance, the window's slider, blueprint keys and the preview.
#include "PartFixture.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "interactable/PartControllerRegistry.h"
#include "support/ShapeTestFixture.h"

#include <json/reader.h>

namespace light_tests {

using namespace parttest;

namespace {

constexpr uint32_t kPartColor = 0xFFFFC040u; // "40C0FF" as a shape stores it (red low)

class LightTest : public ShapeTestFixture {
protected:
  void SetUp() override {
    ShapeTestFixture::SetUp();
    loadSet(
        R"({"partList": [)" +
        partEntry(kUuidA, R"("color": "40C0FF", "spotLight": {"effect": "Spot", "defaultLuminance": 30})") +
        "]}");
    g_rigworkPartGui = &m_gui;
    m_effects.addDefinition("Spot", 4);
    m_effects.setParameterDefault("Spot", "color", ParamValue::makeColor(Vec4(1.0f, 1.0f, 0.0f, 1.0f)));
  }
  void TearDown() override {
    g_rigworkPartGui = nullptr;
    ShapeTestFixture::TearDown();
  }
  // A spot light on a part of the test uuid, painted with the colour.
  std::shared_ptr<SpotLightController> spot(uint32_t uId, uint32_t uShapeColor = kPartColor) {
    auto pLight = std::make_shared<SpotLightController>(uId);
    NetObj::setSelf(pLight);
    m_creations.addController(uId, pLight);
    if (!m_creations.getBody(1)) {
      auto pBody = std::make_shared<DynamicBody>(1u);
      pBody->setWorldId(3);
      NetObj::setSelf(pBody);
      m_creations.addBody(pBody, nullptr);
    }
    auto pShape = std::make_shared<ChildShape>(100 + uId, uuid(kUuidA), Vec3i(0, 0, 0), Vec3i(0, 0, 1),
                                               Vec3i(1, 0, 0), Vec3i(1, 1, 1), uShapeColor);
    NetObj::setSelf(pShape);
    m_creations.addChildShape(pShape);
    m_creations.mergeIntoBody(pShape, m_creations.getBody(1));
    pLight->m_pHostShape = pShape;
    pLight->m_uHostType = ControllerHost::ChildShape;
    setupController(manager(), uuid(kUuidA), pLight);
    return pLight;
  }
  Vec4 colorOf(const Effect& effect) {
    return effect.getParameters().at(nameHash("color")).asVec4(Vec4(0.0f));
  }

  NetObjManager m_host;
  CreationManager m_creations;
  EffectManager m_effects;
  RecordingGui m_gui;
};

// Without a parent a spot light is on and its effect plays; behind a switch it follows the switch
// one tick later, its effect stopped while off and started again when on, its part glowing only
// while on.
TEST_F(LightTest, ASpotLightFollowsItsParent) {
  auto pLight = spot(1);
  EXPECT_EQ(pLight->m_uLuminance, 30);
  pLight->tick();
  ASSERT_TRUE(pLight->m_pEffect);
  EXPECT_TRUE(pLight->isActive());
  EXPECT_TRUE(pLight->m_pEffect->isPlaying());
  EXPECT_EQ(pLight->m_pEffect->getWorldId(), 3);
  EXPECT_EQ(pLight->getPoseWeight(0), 1.0f);

  auto pSwitch = std::make_shared<LeverController>(2);
  NetObj::setSelf(pSwitch);
  ASSERT_TRUE(pSwitch->addChild(pLight));
  // What the part shows follows too: its lens glows while on, and each change is pushed once.
  EXPECT_EQ(pLight->getGlowMultiplier(), 1.0f);
  pLight->m_bVisualsChanged = false;
  const struct {
    bool bSwitch;
    bool bOn;
    bool bChanged;
  } steps[] = {{false, false, true},
               {false, false, false},
               {true, true, true},
               {true, true, false},
               {false, false, true}};
  for (const auto& step : steps) {
    pSwitch->assignActive(step.bSwitch);
    pLight->tick();
    EXPECT_EQ(pLight->isActive(), step.bOn);
    EXPECT_EQ(pLight->m_pEffect->isPlaying(), step.bOn);
    EXPECT_EQ(pLight->getGlowMultiplier(), step.bOn ? 1.0f : 0.0f);
    EXPECT_EQ(pLight->getPoseWeight(0), step.bOn ? 1.0f : 0.0f);
    EXPECT_EQ(pLight->m_bVisualsChanged, step.bChanged);
    pLight->m_bVisualsChanged = false;
  }
  EXPECT_EQ(pLight->m_pEffect->getStartCount(), 2u) << "started once at first and once after the switch";
  pSwitch->removeAllChildren();
}

// The effect shows the effect's own colour while the part keeps its default colour, the paint
// otherwise; the luminance is a fraction.
TEST_F(LightTest, TheEffectCarriesTheColourAndLuminance) {
  struct Case {
    const char* szName;
    uint32_t uShapeColor;
    Vec4 expected;
  };
  const Case cases[] = {{"unpainted: the effect's colour", kPartColor, Vec4(1.0f, 1.0f, 0.0f, 1.0f)},
                        {"painted red", 0xFF0000FFu, Vec4(1.0f, 0.0f, 0.0f, 1.0f)}};
  uint32_t uId = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    auto pLight = spot(++uId, c.uShapeColor);
    pLight->tick();
    ASSERT_TRUE(pLight->m_pEffect);
    EXPECT_EQ(colorOf(*pLight->m_pEffect), c.expected);
    EXPECT_FLOAT_EQ(pLight->m_pEffect->getParameters().at(nameHash("luminance")).asFloat(), 0.3f);
  }
}

// The window's slider: luminance 50 is step 4; step 9 sends 100, which comes back in the state
// and reaches the effect as 1.0.
TEST_F(LightTest, TheSliderSetsTheLuminanceThroughTheHost) {
  auto pLight = spot(1);
  pLight->m_uLuminance = 50;
  pLight->tick();
  ASSERT_TRUE(pLight->onInteract(nullptr));
  EXPECT_EQ(m_gui.vecOpened.back().first, "InteractableLightGui");
  EXPECT_EQ(m_gui.mapWidgets["Slider.position"].asUInt(), 4u);
  EXPECT_EQ(m_gui.mapWidgets["Slider.range"].asUInt(), 10u);
  pLight->onSliderChanged(9);
  ASSERT_TRUE(pLight->hasSettingsChanged());
  BitStream settings;
  pLight->writeSettings(settings);
  pLight->clearSettingsChanged();
  ASSERT_TRUE(pLight->readSettings(settings, 0));
  BitStream state;
  pLight->writeState(state, false);
  pLight->m_uLuminance = 0;
  pLight->readState(state, false);
  EXPECT_EQ(pLight->m_uLuminance, 100);
  EXPECT_FLOAT_EQ(pLight->m_pEffect->getParameters().at(nameHash("luminance")).asFloat(), 1.0f);
  EXPECT_EQ(pLight->m_uColor, LightController::reversed(kPartColor)) << "the host shape's colour";
}

// Blueprint keys: "color" RRGGBB (fewer than six digits: white), "luminance", a spot light's
// "coneAngle"; a key of the wrong type refuses the blueprint.
TEST_F(LightTest, BlueprintKeys) {
  struct Case {
    const char* szJson;
    uint32_t uColor;
    uint8_t uLuminance;
    uint8_t uCone;
  };
  const Case cases[] = {
      {R"({"color":"FF0000","luminance":80,"coneAngle":45})", 0xFF0000FFu, 80, 45},
      {R"({"color":"abc"})", 0xFFFFFFFFu, 30, 0},
      {R"({"luminance":7e10})", 0xFFFFFFFFu, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szJson);
    Json::Value object;
    ASSERT_TRUE(Json::Reader().parse(c.szJson, object));
    SpotLightController light(1);
    light.m_uLuminance = 30;
    light.readJson(object, 1, 0, {});
    EXPECT_EQ(light.m_uColor, c.uColor);
    EXPECT_EQ(light.m_uLuminance, c.uLuminance);
    EXPECT_EQ(light.m_uConeAngle, c.uCone);
    EXPECT_TRUE(light.hasSettingsChanged());
    Json::Value written;
    light.writeJson(written);
    SpotLightController again(2);
    again.readJson(written, 1, 0, {});
    EXPECT_EQ(again.m_uColor, c.uColor);
    EXPECT_EQ(again.m_uConeAngle, c.uCone);
  }
  Json::Value red;
  SpotLightController opaque(3);
  opaque.m_uColor = 0xFF0000FFu;
  opaque.writeJson(red);
  EXPECT_EQ(red["color"].asString(), "FF0000");
  for (const char* szBad : {R"({"color":12})", R"({"luminance":"bright"})", R"({"coneAngle":-3})"}) {
    SCOPED_TRACE(szBad);
    Json::Value object;
    ASSERT_TRUE(Json::Reader().parse(szBad, object));
    SpotLightController light(1);
    EXPECT_THROW(light.readJson(object, 1, 0, {}), std::invalid_argument);
  }
}

// A point light has no effect and no inputs; it is on from its first tick.
TEST_F(LightTest, APointLightIsAlwaysOn) {
  LightController light(5);
  EXPECT_EQ(light.getConnectionTypeIn(), 0u);
  EXPECT_FALSE(light.isActive());
  light.tick();
  EXPECT_TRUE(light.isActive());
  EXPECT_FALSE(light.m_pEffect);
}

// The editor's preview starts the effect in world 1 with the part's colours.
TEST_F(LightTest, PreviewStartsTheEffect) {
  SpotLightController light(6);
  light.loadDefinition(manager().findDefinition(uuid(kUuidA))->m_controllerData);
  light.setupPreview(uuid(kUuidA), 0xFF00FF00u);
  ASSERT_TRUE(light.m_pEffect);
  EXPECT_TRUE(light.m_pEffect->isPlaying());
  EXPECT_EQ(light.m_pEffect->getWorldId(), 1);
  EXPECT_EQ(colorOf(*light.m_pEffect), Vec4(0.0f, 1.0f, 0.0f, 1.0f));
}

} // namespace

} // namespace light_tests
