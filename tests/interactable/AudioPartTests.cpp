// Horns, tone generators and radios: their sounds against their parents, the requests' delays,
// the tone's sound list, window and preview, and the radio's toggles.
#include "PartFixture.h"
#include "effect/AudioManager.h"
#include "support/LogCapture.h"

#include <json/reader.h>

namespace audio_part_tests {

using namespace parttest;

namespace {

class AudioParts : public PartTest {
protected:
  std::shared_ptr<LeverController> switchFeeding(const std::shared_ptr<ControllerBase>& pChild, bool bOn) {
    auto pSwitch = make<LeverController>(m_uNext++);
    pSwitch->assignActive(bOn);
    EXPECT_TRUE(pSwitch->addChild(pChild));
    return pSwitch;
  }
  std::shared_ptr<ToneController> tone(uint32_t uId) {
    auto pTone = make<ToneController>(uId);
    Json::Value definition;
    EXPECT_TRUE(Json::Reader().parse(R"({"audio": [{"event": "Retro"}, {"event": "Dance"}]})", definition));
    EXPECT_TRUE(pTone->loadDefinition(definition));
    return pTone;
  }
  AudioManager m_audio;
  uint32_t m_uNext = 100;
};

// A horn sounds while its parent is on: started on the tick after the parent turns on, given a
// key-off when it turns off or goes; without a parent it never sounds.
TEST_F(AudioParts, AHornFollowsItsParent) {
  auto pHorn = make<HornController>(1);
  pHorn->tick();
  ASSERT_TRUE(pHorn->m_pAudioEvent);
  EXPECT_EQ(pHorn->getAudioEventName(), "Horn");
  EXPECT_FALSE(pHorn->m_pAudioEvent->isStarting());
  auto pSwitch = switchFeeding(pHorn, true);
  pHorn->tick();
  EXPECT_TRUE(pHorn->m_pAudioEvent->isStarting());
  EXPECT_FLOAT_EQ(pHorn->m_pAudioEvent->getParameter("pitch"), 0.5f);
  pHorn->updateVisuals(0.05f);
  EXPECT_FLOAT_EQ(pHorn->getPoseWeight(0), 0.5f);
  pSwitch->assignActive(false);
  pHorn->tick();
  EXPECT_TRUE(pHorn->m_pAudioEvent->isKeyOffPending());
  pSwitch->assignActive(true);
  pHorn->tick();
  pSwitch->removeChild(pHorn);
  pHorn->m_pAudioEvent->start(); // clears the key-off
  pHorn->tick();
  EXPECT_TRUE(pHorn->m_pAudioEvent->isKeyOffPending()) << "a parent that goes ends the sound";
}

// Blueprint requests wait 0.1 s of frames before they are sent; a horn without "pitch" asks for
// 0.5, a tone for 0; a tone's integers keep their low byte.
TEST_F(AudioParts, BlueprintRequestsWaitForTheirDelay) {
  struct Case {
    const char* szName;
    bool bTone;
    const char* szJson;
    float fPitch;
    uint8_t uIndex;
  };
  const Case cases[] = {{"horn with a pitch", false, R"({"pitch": 0.8})", 0.8f, 0},
                        {"horn without", false, R"({})", 0.5f, 0},
                        {"tone without pitch", true, R"({"audioIndex": 300})", 0.0f, 44},
                        {"pitch past the top", false, R"({"pitch": 7})", 1.0f, 0}};
  uint32_t uId = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    std::shared_ptr<HornController> pHorn =
        c.bTone ? std::static_pointer_cast<HornController>(tone(++uId)) : make<HornController>(++uId);
    Json::Value object;
    ASSERT_TRUE(Json::Reader().parse(c.szJson, object));
    pHorn->readJson(object, 1, 0, {});
    EXPECT_FALSE(pHorn->hasSettingsChanged());
    pHorn->updateVisuals(0.05f);
    EXPECT_FALSE(pHorn->hasSettingsChanged());
    pHorn->updateVisuals(0.06f);
    ASSERT_TRUE(pHorn->hasSettingsChanged());
    EXPECT_FLOAT_EQ(pHorn->m_fPitch, 0.5f) << "kept until the host answers";
    ASSERT_TRUE(sendSettings(*pHorn));
    EXPECT_FLOAT_EQ(pHorn->m_fPitch, c.fPitch);
    if (c.bTone) {
      EXPECT_EQ(std::static_pointer_cast<ToneController>(pHorn)->m_uAudioIndex, c.uIndex);
    }
  }
}

TEST_F(AudioParts, ToneDefinitionsAreBounded) {
  LogCapture log;
  struct Case {
    const char* szName;
    size_t uEntries;
    bool bMissing;
    bool bAccepted;
    const char* szError;
  };
  const Case cases[] = {{"no audio", 0, true, false, "Missing 'audio' json element"},
                        {"254 entries", 254, false, true, ""},
                        {"255 entries", 255, false, false, "Audio list max size: 255"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    log.clear();
    Json::Value definition(Json::objectValue);
    if (!c.bMissing) {
      definition["audio"] = Json::Value(Json::arrayValue);
      for (size_t i = 0; i < c.uEntries; ++i)
        definition["audio"][Json::ArrayIndex(i)]["event"] = "Tone " + std::to_string(i);
    }
    ToneController tone(1);
    EXPECT_EQ(tone.loadDefinition(definition), c.bAccepted);
    if (*c.szError) {
      ASSERT_EQ(log.errors().size(), 1u);
      EXPECT_NE(log.errors()[0].find(c.szError), std::string::npos) << log.errors()[0];
    }
  }
}

// The sound index chooses the list's sound; one past the list keeps the old one.
TEST_F(AudioParts, TheToneIndexChoosesItsSound) {
  auto pTone = tone(1);
  EXPECT_EQ(pTone->getAudioEventName(), "Retro");
  struct Step {
    uint8_t uIndex;
    const char* szSound;
  };
  for (const Step& step : {Step{1, "Dance"}, Step{7, "Dance"}, Step{0, "Retro"}}) {
    SCOPED_TRACE(int(step.uIndex));
    pTone->onSoundButton(step.uIndex);
    ASSERT_TRUE(sendSettings(*pTone));
    EXPECT_EQ(pTone->m_uAudioIndex, step.uIndex);
    EXPECT_EQ(pTone->getAudioEventName(), step.szSound);
  }
}

// A new sound chosen while the parent holds the tone on starts at the next tick; the old one stops.
TEST_F(AudioParts, ANewSoundStartsWhileTheParentIsOn) {
  auto pTone = tone(1);
  auto pSwitch = switchFeeding(pTone, true);
  pTone->tick();
  std::shared_ptr<AudioEvent> pRetro = pTone->m_pAudioEvent;
  ASSERT_TRUE(pRetro->isStarting());
  pTone->onSoundButton(1);
  ASSERT_TRUE(sendSettings(*pTone));
  EXPECT_TRUE(pRetro->isStopping());
  pTone->tick();
  EXPECT_EQ(pTone->getAudioEventName(), "Dance");
  EXPECT_TRUE(pTone->m_pAudioEvent->isStarting());
  pSwitch->removeAllChildren();
}

// Dragging the pitch over several steps within four ticks plays one preview, with the last pitch;
// a volume of 0 silences the sound and the preview alike.
TEST_F(AudioParts, ThePitchPreviewPlaysOnceWithTheLastPitch) {
  auto pTone = tone(1);
  ASSERT_TRUE(pTone->onInteract(nullptr));
  EXPECT_EQ(m_gui.mapWidgets["Handle.position"].asUInt(), 12u);
  pTone->m_uVolume = 0;
  pTone->onPitchSlider(13);
  pTone->tick();
  pTone->onPitchSlider(14);
  pTone->tick();
  pTone->onPitchSlider(18);
  for (int i = 0; i < 3; ++i) {
    pTone->tick();
    EXPECT_FALSE(pTone->m_pPreviewEvent) << "tick " << i;
  }
  pTone->tick();
  ASSERT_TRUE(pTone->m_pPreviewEvent);
  EXPECT_EQ(pTone->m_pPreviewEvent->getName(), "Retro");
  EXPECT_FLOAT_EQ(pTone->m_pPreviewEvent->getParameter("pitch"), 18.0f / 24.0f);
  EXPECT_TRUE(pTone->m_pPreviewEvent->isKeyOffPending());
  EXPECT_FLOAT_EQ(pTone->m_pPreviewEvent->getVolume(), 0.0f);
  EXPECT_FLOAT_EQ(pTone->m_pAudioEvent->getVolume(), 0.0f);
  auto pPreview = pTone->m_pPreviewEvent;
  for (int i = 0; i < 6; ++i)
    pTone->tick();
  EXPECT_EQ(pTone->m_pPreviewEvent, pPreview) << "one preview only";
}

// A radio with a parent follows it; a use then only tells the player; hits toggle a radio without
// parent or under a seat, never one under a switch.
TEST_F(AudioParts, RadioToggles) {
  auto pFree = make<RadioController>(1);
  EXPECT_FALSE(pFree->onInteract(nullptr));
  EXPECT_FALSE(pFree->onInteract(nullptr));
  ASSERT_TRUE(pFree->hasSettingsChanged());
  ASSERT_TRUE(sendSettings(*pFree));
  EXPECT_TRUE(pFree->isActive()) << "two uses before sending are one toggle";
  pFree->tick();
  EXPECT_TRUE(pFree->m_pAudioEvent->isStarting());
  EXPECT_EQ(pFree->m_pAudioEvent->getName(), "Radio");
  pFree->frameUpdate(1);
  EXPECT_FLOAT_EQ(pFree->getPoseWeight(0), 1.0f);

  auto pSwitched = make<RadioController>(2);
  auto pSwitch = switchFeeding(pSwitched, false);
  EXPECT_TRUE(pSwitched->onInteract(nullptr));
  ASSERT_FALSE(m_gui.vecAlerts.empty());
  EXPECT_EQ(m_gui.vecAlerts.back().first, "#{ALERT_CONTROL_OVERRIDE}");
  EXPECT_FALSE(pSwitched->hasSettingsChanged());
  pSwitched->onProjectile(LuaProjectileHitArgs{});
  EXPECT_FALSE(pSwitched->hasSettingsChanged());
  pSwitched->tick();
  EXPECT_FALSE(pSwitched->m_pAudioEvent->isStarting());
  pSwitch->assignActive(true);
  pSwitched->tick();
  EXPECT_TRUE(pSwitched->m_pAudioEvent->isStarting()) << "the parent rules, whatever the radio's switch";

  auto pSeated = make<RadioController>(3);
  auto pSeat = make<SeatController>(4);
  ASSERT_TRUE(pSeat->addChild(pSeated));
  pSeated->onProjectile(LuaProjectileHitArgs{});
  EXPECT_TRUE(pSeated->hasSettingsChanged());

  RadioController fromBlueprint(5);
  fromBlueprint.readJson(Json::Value(Json::objectValue), 1, 0, {});
  EXPECT_FALSE(fromBlueprint.isActive());
}

} // namespace

} // namespace audio_part_tests
