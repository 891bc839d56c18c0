// The game's sounds as a player hears them: the audio manager on the shipped sound content, mixed
// by OpenAL Soft's loopback device, and the mix measured.
#include "effect/AudioManager.h"

#include "effect/EffectHooks.h"
#include "effect/EffectInstance.h"
#include "effect/EffectManager.h"

#include "core/task/ThreadContext.h"
#include "support/AudioMeasure.h"
#include "support/AudioTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace audio_output_tests {

namespace {

constexpr uint32_t kRate = 48000;

class AudioOutputTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!m_data.isRegistered()) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    m_audio.initialize(audiotest::loopbackOutput(kRate));
    ASSERT_TRUE(m_audio.getSystem() && m_audio.getSystem()->hasOutput()) << m_log.all();
    ASSERT_EQ(m_audio.getBankCount(), 1u) << m_log.all();
    m_audio.setOneShotsEnabled(true);
    // What the settings give every group at start: full volume.
    for (const AudioGroupInfo& group : m_audio.getAudioGroups())
      m_audio.setAudioGroupVolume(group.sName, 1.0f);
  }

  std::shared_ptr<AudioEvent> startEvent(const std::string& sName, const Vec3& position,
                                         const std::map<std::string, float>& mapParameters = {}) {
    std::shared_ptr<AudioEvent> pEvent = m_audio.createEventInstance(sName, AudioEvent::kEveryWorld);
    audiotest::frame(m_audio); // bound on the audio side
    pEvent->set3DAttributes(position, Vec3(0.0f), Vec3(0, 1, 0), Vec3(0, 0, 1));
    for (const auto& [sParameter, fValue] : mapParameters)
      pEvent->setParameter(sParameter, fValue);
    pEvent->start();
    return pEvent;
  }

  audiotest::GameData m_data;
  LogCapture m_log{LogCapture::Asserts::Apart};
  AudioManager m_audio;
};

TEST_F(AudioOutputTest, TheHornSoundsAtThePitchItsParameterSets) {
  // 440 Hz at pitch 0.5, a semitone per 1/24: the tone box's steps.
  for (const float fPitch : {0.5f, 0.75f, 0.25f, 1.0f, 13.0f / 24.0f, 0.0f}) {
    SCOPED_TRACE(fPitch);
    std::shared_ptr<AudioEvent> pHorn = startEvent("Horn", Vec3(0, 2, 0), {{"pitch", fPitch}});
    audiotest::frames(m_audio, 0.1f);
    const double dExpected = 440.0 * std::exp2((double(fPitch) - 0.5) * 24.0 / 12.0);
    const double dHz = audiotest::estimateFrequency(audiotest::frames(m_audio, 0.3f), kRate, 50.0, 2000.0);
    EXPECT_NEAR(dHz, dExpected, dExpected * 0.02);
    pHorn->stop(true);
    audiotest::frames(m_audio, 0.04f);
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(AudioOutputTest, AHarderCollisionIsLouderThanASofterOne) {
  auto loudness = [&](float fSpeed) {
    m_audio.playEventAtWithParameters("Collision - Single",
                                      {{"Velocity_max_50", fSpeed}, {"Size", 0.05f}, {"Material", 1.0f}},
                                      Vec3(0, 2, 0), AudioRequest::kEveryWorld, Vec3(0.0f), false);
    const double d = audiotest::rms(audiotest::frames(m_audio, 0.3f));
    audiotest::frames(m_audio, 0.1f);
    return d;
  };
  const double dSoft = loudness(3.0f), dMedium = loudness(12.0f), dHard = loudness(30.0f);
  EXPECT_GT(dSoft, 0.0);
  EXPECT_GT(dMedium, dSoft * 1.5);
  EXPECT_GT(dHard, dMedium * 1.5);
  EXPECT_NEAR(audiotest::rms(audiotest::frames(m_audio, 0.1f)), 0.0, 1e-6) << "a one-shot ends by itself";
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(AudioOutputTest, ASoundFarAwayIsQuieterThanNear) {
  auto loudnessAt = [&](float fDistance) {
    std::shared_ptr<AudioEvent> pHorn = startEvent("Horn", Vec3(fDistance, 0, 0));
    audiotest::frames(m_audio, 0.06f);
    const double d = audiotest::rms(audiotest::frames(m_audio, 0.1f));
    pHorn->stop(true);
    audiotest::frames(m_audio, 0.04f);
    return d;
  };
  const double dNear = loudnessAt(2.0f), dFar = loudnessAt(30.0f), dFarther = loudnessAt(120.0f);
  EXPECT_GT(dNear, 0.02);
  // Inverse distance past the horn's 3 m: ten times as far, a tenth as loud.
  EXPECT_NEAR(dFar / dNear, 0.1, 0.03);
  EXPECT_LT(dFarther, dFar * 0.5);
}

TEST_F(AudioOutputTest, TheMasterAndEffectVolumesScaleTheOutput) {
  std::shared_ptr<AudioEvent> pHorn = startEvent("Horn", Vec3(0, 2, 0));
  audiotest::frames(m_audio, 0.06f);
  const double dFull = audiotest::rms(audiotest::frames(m_audio, 0.1f));
  m_audio.setMasterVolume(0.5f);
  audiotest::frames(m_audio, 0.06f);
  const double dHalf = audiotest::rms(audiotest::frames(m_audio, 0.1f));
  m_audio.setAudioGroupVolume("Effect", 0.5f);
  audiotest::frames(m_audio, 0.06f);
  const double dQuarter = audiotest::rms(audiotest::frames(m_audio, 0.1f));
  // Another group's volume leaves an effect alone.
  m_audio.setAudioGroupVolume("Music", 0.0f);
  audiotest::frames(m_audio, 0.06f);
  const double dStill = audiotest::rms(audiotest::frames(m_audio, 0.1f));
  m_audio.setAudioGroupVolume("Effect", 0.0f);
  audiotest::frames(m_audio, 0.06f);
  const double dMuted = audiotest::rms(audiotest::frames(m_audio, 0.1f));
  EXPECT_GT(dFull, 0.02);
  EXPECT_NEAR(dHalf / dFull, 0.5, 0.03);
  EXPECT_NEAR(dQuarter / dFull, 0.25, 0.02);
  EXPECT_NEAR(dStill / dFull, 0.25, 0.02);
  EXPECT_NEAR(dMuted, 0.0, 1e-6);
  // The volumes that the settings store keep, by their keys.
  const std::map<std::string, float> mapVolumes = m_audio.getVolumes();
  EXPECT_FLOAT_EQ(mapVolumes.at("MasterVolume"), 0.5f);
  EXPECT_FLOAT_EQ(mapVolumes.at("EffectVolume"), 0.0f);
  EXPECT_FLOAT_EQ(mapVolumes.at("MusicVolume"), 0.0f);
  EXPECT_FLOAT_EQ(mapVolumes.at("AmbientVolume"), 1.0f);
  EXPECT_FLOAT_EQ(mapVolumes.at("GUIVolume"), 1.0f);
}

TEST_F(AudioOutputTest, NoSoundPlaysAfterItsEventIsStopped) {
  struct Row {
    const char* szHow;
    void (*fnStop)(std::shared_ptr<AudioEvent>&);
    float fSettle; // seconds the sound may take to end
  };
  const Row rows[] = {
      {"at once", [](std::shared_ptr<AudioEvent>& p) { p->stop(true); }, 0.04f},
      {"fading out", [](std::shared_ptr<AudioEvent>& p) { p->stop(false); }, 0.1f},
      {"keyed off at its sustain point", [](std::shared_ptr<AudioEvent>& p) { p->keyOff(); }, 0.6f},
      {"its last holder gone", [](std::shared_ptr<AudioEvent>& p) { p.reset(); }, 0.1f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szHow);
    std::shared_ptr<AudioEvent> pHorn = startEvent("Horn", Vec3(0, 2, 0));
    EXPECT_GT(audiotest::rms(audiotest::frames(m_audio, 0.1f)), 0.02);
    if (pHorn) {
      EXPECT_TRUE(pHorn->isPlaying());
    }
    row.fnStop(pHorn);
    audiotest::frames(m_audio, row.fSettle);
    EXPECT_EQ(audiotest::peak(audiotest::frames(m_audio, 0.2f)), 0.0f);
    if (pHorn) {
      EXPECT_FALSE(pHorn->isPlaying());
    }
  }
}

TEST_F(AudioOutputTest, AnEventKeyedOffInTheFrameItStartsIsStillHeardAndCounted) {
  // An effect's one-shot: started and keyed off before the audio side runs. It is not "playing"
  // (it is on its way out) but it sounds to its end, and the count of starts heard says so.
  std::shared_ptr<AudioEvent> pThud =
      startEvent("event:/sfx/collision/impact", Vec3(0, 2, 0), {{"Velocity_max_50", 25.0f}, {"Size", 0.05f}});
  pThud->keyOff();
  EXPECT_EQ(pThud->getTimesSounded(), 0u);
  EXPECT_GT(audiotest::rms(audiotest::frames(m_audio, 0.1f)), 0.0);
  EXPECT_FALSE(pThud->isPlaying());
  EXPECT_EQ(pThud->getTimesSounded(), 1u);
  audiotest::frames(m_audio, 0.4f);
  EXPECT_EQ(audiotest::peak(audiotest::frames(m_audio, 0.1f)), 0.0f);
  EXPECT_EQ(pThud->getTimesSounded(), 1u) << "heard once per start";
  pThud->start();
  audiotest::frames(m_audio, 0.1f);
  EXPECT_EQ(pThud->getTimesSounded(), 2u);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(AudioOutputTest, AnEffectsSoundLastsWhileTheAudioSideHasNotRunSinceItsHandOver) {
  // The game's frames can outrun the audio task: a sound handed over but not yet updated on the
  // audio side counts as playing (as the hand-over saw it), so the effect keeps it and it is heard.
  EffectManager effects;
  Json::Value set;
  ASSERT_TRUE(Json::Reader().parse(R"({"thud": {"parameterList": {"Velocity_max_50": 25, "Size": 0.05},
      "effectList": [{"type": "audio", "name": "event:/sfx/collision/impact",
                      "parameters": ["Velocity_max_50", "Size"]}]}})",
                                   set));
  effects.readEffectSet(set, "test/effects.json", false, 0);
  ThreadContextScope context(ThreadContext::PreRend);
  std::shared_ptr<EffectInstance> pThud =
      effects.playEffect("thud", 0xFFFF, Vec3(0, 2, 0), Vec3(0.0f), Quat(1, 0, 0, 0), {});
  ASSERT_TRUE(pThud);
  auto effectFrame = [&] {
    effects.updateInstances(0.02f);
    effects.update();
  };
  effectFrame();
  ASSERT_EQ(pThud->getAudio().size(), 1u);
  audiotest::frame(m_audio); // its event is made on the audio side; the start waits for a hand-over
  effectFrame();
  m_audio.synchronize(); // the start handed over; the audio task has not run since
  effectFrame();
  effectFrame();
  EXPECT_EQ(pThud->getAudio().size(), 1u) << "kept: playing as of its hand-over";
  m_audio.run(0.02f); // the audio task of that hand-over, late
  EXPECT_GT(audiotest::rms(audiotest::frames(m_audio, 0.1f)), 0.0) << "and heard";
  audiotest::frames(m_audio, 0.4f);
  effectFrame();
  EXPECT_EQ(pThud->getAudio().size(), 0u) << "ended by itself, then let go";
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(AudioOutputTest, SoundsOfAnotherWorldThanTheShownOneAreSilentAndOneShotsDropped) {
  EffectHooks hooks;
  hooks.shownWorld = [] { return ShownWorld{true, true, 5}; };
  setEffectHooks(hooks);
  std::shared_ptr<AudioEvent> pOther = m_audio.createEventInstance("Horn", 3);
  audiotest::frame(m_audio);
  pOther->set3DAttributes(Vec3(0, 2, 0), Vec3(0.0f), Vec3(0, 1, 0), Vec3(0, 0, 1));
  pOther->start();
  audiotest::frames(m_audio, 0.1f);
  EXPECT_EQ(audiotest::peak(audiotest::frames(m_audio, 0.1f)), 0.0f);
  EXPECT_TRUE(pOther->isPlaying()) << "it plays on, silent";
  m_audio.playEventAt("Collision - Single", Vec3(0, 2, 0), 3, Vec3(0.0f), false);
  EXPECT_EQ(audiotest::peak(audiotest::frames(m_audio, 0.2f)), 0.0f);
  m_audio.playEventAtWithParameters("Collision - Single", {{"Velocity_max_50", 20.0f}}, Vec3(0, 2, 0), 5,
                                    Vec3(0.0f), false);
  EXPECT_GT(audiotest::rms(audiotest::frames(m_audio, 0.2f)), 0.0);
  setEffectHooks({});
}

TEST_F(AudioOutputTest, OneShotsAreDroppedWhileDisabled) {
  m_audio.setOneShotsEnabled(false);
  m_audio.playEventAtWithParameters("Collision - Single", {{"Velocity_max_50", 20.0f}}, Vec3(0, 2, 0),
                                    AudioRequest::kEveryWorld, Vec3(0.0f), false);
  audiotest::frame(m_audio);
  m_audio.setOneShotsEnabled(true);
  EXPECT_EQ(audiotest::peak(audiotest::frames(m_audio, 0.3f)), 0.0f) << "dropped, not delayed";
}

// Every sound the shipped parts name (a seat's sitting down and getting up, a horn's, an engine's...)
// is an event of the shipped audio: a name the database lacks is a silent part and an error line at
// every use.
TEST_F(AudioOutputTest, EverySoundTheShippedPartsNameIsAnEvent) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  ASSERT_NE(szData, nullptr);
  std::vector<std::string> vecNames;
  const std::function<void(const Json::Value&)> walk = [&](const Json::Value& value) {
    if (value.isObject()) {
      for (const std::string& sKey : value.getMemberNames()) {
        const Json::Value& member = value[sKey];
        if (member.isString() && sKey.size() > 5 && sKey.compare(sKey.size() - 5, 5, "Audio") == 0)
          vecNames.push_back(member.asString());
        walk(member);
      }
    } else if (value.isArray()) {
      for (const Json::Value& element : value)
        walk(element);
    }
  };
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(szData) + "/Data/Objects/Database/ShapeSets")) {
    std::ifstream in(entry.path());
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string sErrors;
    ASSERT_TRUE(Json::parseFromStream(builder, in, &root, &sErrors)) << entry.path() << sErrors;
    walk(root);
  }
  EXPECT_GE(vecNames.size(), 2u) << "the seats name their sounds";
  for (const std::string& sName : vecNames) {
    EXPECT_TRUE(m_audio.isKnownSound(sName)) << sName;
    platform::audio::EventId id = 0;
    EXPECT_EQ(m_audio.getSystem()->lookupId(m_audio.resolveEventName(sName), id), platform::audio::Result::Ok)
        << sName;
  }
}

TEST(AudioWithoutDevice, OneLineAndSilence) {
  // A fresh process: the sound library takes its drivers from the environment once.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
        audiotest::GameData data;
        LogCapture log{LogCapture::Asserts::Apart};
        AudioManager audio;
        audio.initialize();
        audio.setOneShotsEnabled(true);
        std::shared_ptr<AudioEvent> pHorn = audio.createEventInstance("Horn", AudioEvent::kEveryWorld);
        audio.playEventAt("Collision - Single", Vec3(0.0f), AudioRequest::kEveryWorld, Vec3(0.0f), false);
        for (int i = 0; i < 5; ++i) {
          if (i == 1) pHorn->start();
          audiotest::frame(audio);
        }
        const bool bOneLine =
            log.warnings().size() == 1 && log.errorCount() == 0 && log.contains("No audio output device");
        const bool bSilent = !audio.getSystem()->hasOutput() && pHorn->isPlaying();
        std::exit(bOneLine && bSilent ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace

} // namespace audio_output_tests
