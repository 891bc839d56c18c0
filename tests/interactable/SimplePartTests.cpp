// The simple part's pose sweep and sounds against its one parent, and the particle preview's
// effect name along the settings path, its blueprint key, its state and what shows it.
#include "PartFixture.h"
#include "effect/AudioManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "support/EffectTestSupport.h"
#include "support/LogCapture.h"

#include <json/reader.h>

namespace simple_part_tests {

using namespace parttest;

namespace {

class SimpleParts : public PartTest {
protected:
  std::shared_ptr<SimpleController> simple(const char* szDefinition) {
    auto p = make<SimpleController>(m_uNext++);
    host(*p);
    Json::Value definition;
    EXPECT_TRUE(Json::Reader().parse(szDefinition, definition));
    EXPECT_TRUE(p->loadDefinition(definition));
    p->setAudioEvent(ControllerAudioEvent::Enable, "Lid open");
    p->setAudioEvent(ControllerAudioEvent::Disable, "Lid shut");
    m_pSwitch = make<LeverController>(m_uNext++);
    EXPECT_TRUE(m_pSwitch->addChild(p));
    return p;
  }
  // The switch as its output reads, one logic tick, the frame's copy, then frames of fDt.
  void run(SimpleController& part, bool bOn, float fDt, int iFrames = 1) {
    m_pSwitch->assignActive(bOn);
    part.tick();
    part.frameUpdate(1);
    for (int i = 0; i < iFrames; ++i)
      part.updateVisuals(fDt);
  }
  std::vector<std::string> played() const {
    std::vector<std::string> vec;
    // The one-shots (what binds a managed event to its sound is queued too).
    for (const AudioRequest& request : m_audio.getQueuedRequests())
      if (request.uKind != REQUEST_EVENT_INSTANCE) vec.push_back(request.sEventName);
    return vec;
  }
  AudioManager m_audio;
  std::shared_ptr<LeverController> m_pSwitch;
  uint32_t m_uNext = 100;
};

// The client's pending settings as the host reads them.
bool sendSettingsTo(ControllerBase& client, ControllerBase& host) {
  BitStream stream;
  client.writeSettings(stream);
  client.clearSettingsChanged();
  return host.readSettings(stream, 0);
}

} // namespace

TEST_F(SimpleParts, ThePoseSweepsInTheAnimationTime) {
  auto p = simple(R"({"animationTime": 0.5})");
  struct Step {
    bool bOn;
    float fDt;
    float fValue;
    bool bChanged;
  } steps[] = {{true, 0.25f, 0.5f, true}, {true, 0.25f, 1.0f, true}, {true, 0.25f, 1.0f, false},
               {false, 0.1f, 0.8f, true}, {false, 0.5f, 0.0f, true}, {false, 0.1f, 0.0f, false}};
  for (const Step& step : steps) {
    p->m_bVisualsChanged = false;
    run(*p, step.bOn, step.fDt);
    EXPECT_NEAR(p->getPoseWeight(0), step.fValue, 1e-5f);
    EXPECT_EQ(p->m_bVisualsChanged, step.bChanged) << "at rest the pose is not pushed again";
  }
}

TEST_F(SimpleParts, ATimeThatIsNotAboveZeroSweepsInASecond) {
  struct Case {
    const char* szDefinition;
    const char* szError;
  } cases[] = {{R"({})", nullptr},
               {R"({"animationTime": 0})", "Animation time set to 0, clamped to 1.0"},
               {R"({"animationTime": -2})", "Animation time set to -2, clamped to 1.0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szDefinition);
    LogCapture log;
    auto p = simple(c.szDefinition);
    if (c.szError) {
      ASSERT_EQ(log.errors().size(), 1u);
      EXPECT_NE(log.errors()[0].find(c.szError), std::string::npos) << log.errors()[0];
    } else {
      EXPECT_TRUE(log.errors().empty());
    }
    run(*p, true, 0.5f);
    EXPECT_NEAR(p->getPoseWeight(0), 0.5f, 1e-5f);
  }
}

TEST_F(SimpleParts, SoundsFollowTheParentsSwitching) {
  auto p = simple(R"({"sustainedAudio": "Conveyor"})");
  ASSERT_TRUE(p->m_pSustainedAudio);
  run(*p, false, 0.0f);
  EXPECT_TRUE(played().empty());
  run(*p, true, 0.0f);
  EXPECT_EQ(played(), std::vector<std::string>{"Lid open"});
  EXPECT_TRUE(p->m_pSustainedAudio->isStarting());
  run(*p, true, 0.0f);
  EXPECT_EQ(played().size(), 1u) << "once per switch";
  run(*p, false, 0.0f);
  EXPECT_EQ(played(), (std::vector<std::string>{"Lid open", "Lid shut"}));
  EXPECT_TRUE(p->m_pSustainedAudio->isStopping());

  // The only parent going while on turns the part off silently; its sound keeps going.
  run(*p, true, 0.0f);
  ASSERT_TRUE(p->m_pSustainedAudio->isStarting());
  m_pSwitch->removeChild(p);
  run(*p, true, 0.5f);
  EXPECT_FALSE(p->m_bActive);
  EXPECT_EQ(played().size(), 3u);
  EXPECT_FALSE(p->m_pSustainedAudio->isStopping());
  // One parent only.
  ASSERT_TRUE(m_pSwitch->addChild(p));
  auto pOther = make<LeverController>(m_uNext++);
  EXPECT_FALSE(pOther->addChild(p));
}

// ---- particle preview ----

TEST_F(PartTest, APreviewsNameTravelsTheSettingsPath) {
  ParticlePreviewController host(1), client(1);
  // A definition without a name asks for none: nothing is pending, "preview" stays in force.
  ASSERT_TRUE(client.loadDefinition(Json::Value(Json::objectValue)));
  EXPECT_FALSE(client.hasSettingsChanged());
  EXPECT_EQ(client.m_strActiveEffect, "preview");
  // A blueprint without the key asks for "preview".
  client.readJson(Json::Value(Json::objectValue), 1, 0, {});
  EXPECT_TRUE(client.hasSettingsChanged());
  EXPECT_EQ(client.m_strEffect, "preview");

  Json::Value object;
  ASSERT_TRUE(Json::Reader().parse(R"({"effect": "Sparks"})", object));
  client.readJson(object, 1, 0, {});
  ASSERT_TRUE(sendSettingsTo(client, host));
  EXPECT_EQ(host.m_strActiveEffect, "Sparks");
  EXPECT_TRUE(host.m_bActiveEffectChanged);
  Json::Value written;
  host.writeJson(written);
  EXPECT_EQ(written["effect"].asString(), "Sparks") << "the name in force";

  // The same name again changes nothing; an empty name clears it.
  host.m_bActiveEffectChanged = false;
  client.m_bSettingsPending = true;
  ASSERT_TRUE(sendSettingsTo(client, host));
  EXPECT_FALSE(host.m_bActiveEffectChanged);
  client.setEffect("");
  ASSERT_TRUE(sendSettingsTo(client, host));
  EXPECT_EQ(host.m_strActiveEffect, "");
  EXPECT_TRUE(host.m_bActiveEffectChanged);
}

TEST_F(PartTest, APreviewsStateCarriesTheNameInForce) {
  struct Case {
    const char* szName;
    Bytes state;
    std::string sName;
  } cases[] = {
      {"a name", {0, 0, 0, 5, 'S', 'm', 'o', 'k', 'e'}, "Smoke"},
      {"ends at its first zero byte", {0, 0, 0, 4, 'F', 0, 'x', 'y'}, "F"},
      {"cut short", {0, 0, 0, 9, 'S', 'm'}, ""},
      {"no length", {0, 0}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    ParticlePreviewController preview(1);
    // The common part: no child controllers, no child joints.
    BitStream stream(c.state.data(), uint32_t(c.state.size()), false);
    preview.m_bActiveEffectChanged = false;
    preview.readState(stream, false);
    EXPECT_EQ(preview.m_strActiveEffect, c.sName);
    EXPECT_EQ(preview.m_bActiveEffectChanged, c.sName != "preview");
  }
}

TEST_F(PartTest, APreviewShowsTheNameInForceOnItsPart) {
  EffectManager effects;
  defineEffects(effects, {"preview", "fireworks"});
  auto p = make<ParticlePreviewController>(1);
  p->updateVisuals(0.016f);
  EXPECT_TRUE(p->m_bActiveEffectChanged) << "shown once the part is on a body";
  host(*p);
  p->updateVisuals(0.016f);
  ASSERT_TRUE(p->m_pPreview);
  EXPECT_EQ(p->m_pPreview->getName(), "preview");
  EXPECT_EQ(p->m_pPreview->getHostId(), 1);
  EXPECT_TRUE(p->m_pPreview->isPlaying());
  EXPECT_FALSE(p->m_bActiveEffectChanged);
  std::shared_ptr<Effect> pOld = p->m_pPreview;
  BitStream settings;
  settings.WriteString(std::string("Fireworks"));
  ASSERT_TRUE(p->readSettings(settings, 0));
  p->updateVisuals(0.016f);
  EXPECT_TRUE(pOld->isDestroyed());
  EXPECT_EQ(p->m_pPreview->getName(), "Fireworks");
}

} // namespace simple_part_tests
