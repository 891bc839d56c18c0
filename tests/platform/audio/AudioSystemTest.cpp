// The sound system on OpenAL Soft's loopback device: what it renders is measured.
#include "platform/audio/AudioSystem.h"
#include "support/AudioMeasure.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace audio_system_test {

using namespace platform::audio;

namespace {

// Frames per second, given to the loopback device and to the frequency estimate alike, so that
// measured pitches come out in real hertz.
constexpr uint32_t kRate = 48000;

// Global because the debug callback is a plain function pointer and cannot carry the fixture with
// it.
std::vector<std::string> g_vecMessages;
// Puts the flags in front of the text as a decimal number, so tests look for a part of the message
// and never compare the whole.
void collect(uint32_t uFlags, const char*, int, const char* szMessage) {
  g_vecMessages.push_back(std::to_string(uFlags) + ": " + szMessage);
}

class AudioSystemTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The list outlives a single test, so messages of the test before must go before the callback
    // is installed.
    g_vecMessages.clear();
    setDebugCallback(&collect, DebugLog);
    ASSERT_TRUE(audiotest::writeSine((m_dir / "tone.wav").string(), 440.0, 0.5));
    // A tenth of a second, which is the length of 100 that the sustain test reads back in
    // milliseconds.
    ASSERT_TRUE(audiotest::writeSine((m_dir / "short.wav").string(), 440.0, 0.1));
    std::ofstream(m_dir / "broken.wav") << "not a sound";
    ASSERT_EQ(System::create(m_pSystem), Result::Ok);
  }
  void TearDown() override {
    // The system goes while the callback is still in place and while m_dir still holds the sound
    // files.
    m_pSystem.reset();
    setDebugCallback(nullptr, DebugWarning);
  }

  // iChannels becomes the number of sources, which the virtual voice test lowers to 2. A failed
  // ASSERT in here leaves just this helper; the calling test carries on.
  void startLoopback(int32_t iChannels = 32) {
    OutputSettings output;
    output.eKind = OutputSettings::Kind::Loopback;
    output.uSampleRate = kRate;
    ASSERT_EQ(m_pSystem->initialize(iChannels, output), Result::Ok);
  }

  // The stream is a temporary, so the file is flushed and closed by the end of its statement and
  // can be loaded as soon as the path is returned. It lies beside the wave files, which the banks
  // name without a directory.
  std::string writeBank(const std::string& sName, const std::string& sText) {
    const std::string sPath = (m_dir / sName).string();
    std::ofstream(sPath) << sText;
    return sPath;
  }

  // The pitch curve runs from -12 semitones at 0 to 12 at 1, so the default of 0.5 adds 0 and
  // leaves the tone at its 440 Hz. The broken sound is in the bank on purpose: the load must still
  // answer Ok.
  void loadStandardBank() {
    const std::string sBank = writeBank("standard.json", R"({
      "buses": [{"path": "bus:/effects"}],
      "events": [
        {"path": "event:/tone2d", "sounds": ["tone.wav"], "loop": true, "3d": false, "bus": "bus:/effects",
         "parameters": [{"name": "pitch", "min": 0, "max": 1, "default": 0.5}],
         "modulators": [{"parameter": "pitch", "target": "pitch", "unit": "semitones",
                         "curve": [[0, -12], [1, 12]]}]},
        {"path": "event:/tone3d", "sounds": ["tone.wav"], "loop": true, "min_distance": 2, "max_distance": 200},
        {"path": "event:/fade", "sounds": ["tone.wav"], "loop": true, "3d": false, "fade_out_ms": 50},
        {"path": "event:/held", "sounds": ["short.wav"], "sustain": true, "3d": false},
        {"path": "event:/broken", "sounds": ["broken.wav"], "3d": false}
      ]})");
    Bank bank;
    ASSERT_EQ(m_pSystem->loadBankFile(sBank, bank), Result::Ok);
  }

  // Uses EXPECT throughout, since gtest's ASSERT macros return without a value and do not compile
  // in a function that returns one. Nothing is heard until render() is called.
  EventInstance play(const std::string& sPath) {
    EventDescription description;
    EXPECT_EQ(m_pSystem->getEvent(sPath, description), Result::Ok) << sPath;
    EventInstance instance;
    EXPECT_EQ(description.createInstance(instance), Result::Ok);
    EXPECT_EQ(instance.start(), Result::Ok);
    return instance;
  }

  // Updates and renders in 10 ms steps.
  std::vector<float> render(double dSeconds) {
    // 480 frames, the 10 ms of one step.
    const uint32_t uStep = kRate / 100;
    std::vector<float> vecOut;
    // Adding up 0.01 is not exact in binary, and a sum just short of dSeconds would give one step
    // too many. The small margin prevents that: render(0.05) makes 5 steps, 2400 frames.
    for (double d = 0.0; d < dSeconds - 1e-9; d += 0.01) {
      m_pSystem->update();
      // Two channels: 480 frames need 960 floats, while renderSamples() is told the number of
      // frames.
      std::vector<float> vecChunk(size_t(uStep) * 2);
      EXPECT_EQ(m_pSystem->renderSamples(vecChunk.data(), uStep), Result::Ok);
      vecOut.insert(vecOut.end(), vecChunk.begin(), vecChunk.end());
    }
    return vecOut;
  }

  TempDir m_dir;
  std::unique_ptr<System> m_pSystem;
};

} // namespace

// The curve is linear between its ends: 0.75 lies halfway from 0 to 12 semitones, so it gives 6,
// and 440 * 2^(6/12) is about 622 Hz. The 2 % tolerance is well below the 6 % of one semitone, so
// a pitch wrong by a semitone fails.
TEST_F(AudioSystemTest, PitchParameterSetsTheFrequencyInSemitones) {
  startLoopback();
  loadStandardBank();
  struct Row {
    float fPitch;
    double dHz;
  };
  for (const Row& row :
       {Row{0.5f, 440.0}, Row{1.0f, 880.0}, Row{0.0f, 220.0}, Row{0.75f, 440.0 * std::sqrt(2.0)}}) {
    EventInstance instance = play("event:/tone2d");
    ASSERT_EQ(instance.setParameterByName("pitch", row.fPitch), Result::Ok);
    // The first 50 ms are thrown away, so the estimate works on a tone that has settled at its new
    // pitch.
    render(0.05);
    const double dHz = audiotest::estimateFrequency(render(0.2), kRate);
    EXPECT_NEAR(dHz, row.dHz, row.dHz * 0.02) << row.fPitch;
    // Without the stop this looping tone would sound on into the next row and spoil its estimate.
    instance.stop(StopMode::Immediate);
    instance.release();
  }
}

TEST_F(AudioSystemTest, AFarSoundIsQuieterThanANearOne) {
  startLoopback();
  loadStandardBank();
  // Plays the looping tone alone at the given distance along z and stops it before returning, so
  // the three measurements do not add up.
  auto loudnessAt = [&](float fDistance) {
    EventInstance instance = play("event:/tone3d");
    Attributes3D attributes;
    attributes.position = {0.0f, 0.0f, fDistance};
    instance.set3DAttributes(attributes);
    const double d = audiotest::rms(render(0.1));
    instance.stop(StopMode::Immediate);
    instance.release();
    return d;
  };
  const double dNear = loudnessAt(2.0f), dMid = loudnessAt(20.0f), dFar = loudnessAt(100.0f);
  // Guards the ratio below, which would mean nothing if the near sound were silent.
  EXPECT_GT(dNear, 0.05);
  // Inverse distance beyond the minimum: ten times as far is about a tenth as loud.
  EXPECT_NEAR(dMid / dNear, 0.1, 0.03);
  // 100 is still within the event's max_distance of 200, so the level goes on falling between 20
  // and 100.
  EXPECT_LT(dFar, dMid);
}

TEST_F(AudioSystemTest, BusAndInstanceVolumesScaleTheOutput) {
  startLoopback();
  loadStandardBank();
  EventInstance instance = play("event:/tone2d");
  const double dFull = audiotest::rms(render(0.1));
  Bus effects;
  ASSERT_EQ(m_pSystem->getBus("bus:/effects", effects), Result::Ok);
  effects.setVolume(0.5f);
  render(0.02); // the output glides to a new gain over a few milliseconds
  const double dHalf = audiotest::rms(render(0.1));
  Bus master;
  // The root bus is found although the bank file does not list it.
  ASSERT_EQ(m_pSystem->getBus("bus:/", master), Result::Ok);
  master.setVolume(0.5f);
  instance.setVolume(0.5f);
  render(0.02);
  const double dEighth = audiotest::rms(render(0.1));
  EXPECT_GT(dFull, 0.05);
  EXPECT_NEAR(dHalf / dFull, 0.5, 0.02);
  // The effects bus is still at a half, so three halves multiply: 0.5 * 0.5 * 0.5 = 0.125.
  EXPECT_NEAR(dEighth / dFull, 0.125, 0.01);
}

TEST_F(AudioSystemTest, NothingSoundsAfterAStop) {
  startLoopback();
  loadStandardBank();
  EventInstance instance = play("event:/tone2d");
  EXPECT_GT(audiotest::rms(render(0.05)), 0.05);
  instance.stop(StopMode::Immediate);
  // Compared with exactly zero: an immediate stop may leave no tail, not even in the first chunk
  // after it.
  EXPECT_EQ(audiotest::peak(render(0.1)), 0.0f);
  // Preset to a state other than the expected one, so a getter that writes nothing cannot pass the
  // check.
  PlaybackState eState = PlaybackState::Playing;
  instance.getPlaybackState(eState);
  EXPECT_EQ(eState, PlaybackState::Stopped);

  // A fading stop fades over its 50 ms and is silent after.
  EventInstance fading = play("event:/fade");
  render(0.05);
  fading.stop(StopMode::AllowFadeOut);
  fading.getPlaybackState(eState);
  // Read before any further update: the stop call itself moves the instance to Stopping.
  EXPECT_EQ(eState, PlaybackState::Stopping);
  // 80 ms cover the 50 ms fade with 30 ms to spare, so the next render must be wholly silent.
  render(0.08);
  EXPECT_EQ(audiotest::peak(render(0.1)), 0.0f);
  fading.getPlaybackState(eState);
  EXPECT_EQ(eState, PlaybackState::Stopped);
}

TEST_F(AudioSystemTest, ASustainedSoundRepeatsUntilKeyedOffThenEnds) {
  startLoopback();
  loadStandardBank();
  EventDescription description;
  ASSERT_EQ(m_pSystem->getEvent("event:/held", description), Result::Ok);
  bool bSustain = false;
  description.hasSustainPoint(bSustain);
  EXPECT_TRUE(bSustain);
  int32_t iLength = 0;
  description.getLength(iLength);
  EXPECT_EQ(iLength, 100);
  EventInstance instance = play("event:/held");
  // 300 ms are three lengths of the sound, and kRate / 10 is 4800 frames, one length.
  EXPECT_GT(audiotest::rms(render(0.3), 0, kRate / 10), 0.05) << "it goes on past its 100 ms";
  instance.keyOff();
  // After the key-off the pass under way may still play out, at most 100 ms, which 150 ms cover.
  // The instance then reaches Stopped without a call to stop().
  render(0.15);
  EXPECT_EQ(audiotest::peak(render(0.05)), 0.0f);
  PlaybackState eState = PlaybackState::Playing;
  instance.getPlaybackState(eState);
  EXPECT_EQ(eState, PlaybackState::Stopped);
}

TEST_F(AudioSystemTest, AnUnreadableSoundIsRefusedAndItsEventStaysSilent) {
  startLoopback();
  loadStandardBank();
  // front() on an empty vector is undefined, so this has to end the test rather than just record a
  // failure.
  ASSERT_FALSE(g_vecMessages.empty());
  EXPECT_NE(g_vecMessages.front().find("broken.wav"), std::string::npos) << g_vecMessages.front();
  // play() expects creation and start to succeed even here; the missing sound shows as silence and
  // an instance that has already stopped after 50 ms.
  EventInstance instance = play("event:/broken");
  EXPECT_EQ(audiotest::peak(render(0.05)), 0.0f);
  PlaybackState eState = PlaybackState::Playing;
  instance.getPlaybackState(eState);
  EXPECT_EQ(eState, PlaybackState::Stopped);
}

TEST_F(AudioSystemTest, MalformedBanksAreRefusedNamingTheKey) {
  startLoopback();
  struct Row {
    const char* szText;
    const char* szKey;
  };
  // Where two values contradict each other, the later one is named: max_distance 1 under
  // min_distance 5, max 0 under min 1, and curve[1], whose position 0 comes after 1.
  const Row rows[] = {
      {R"([1, 2])", "(root)"},
      {R"({"buses": []})", "'events'"},
      {R"({"events": {}})", "'events'"},
      {R"({"events": [{"sounds": []}]})", "'events[0].path'"},
      {R"({"events": [{"path": "sound:/x"}]})", "'events[0].path'"},
      {R"({"events": [{"path": "event:/x", "min_distance": "far"}]})", "'events[0].min_distance'"},
      {R"({"events": [{"path": "event:/x", "min_distance": 5, "max_distance": 1}]})",
       "'events[0].max_distance'"},
      {R"({"events": [{"path": "event:/x", "volume": 1e30}]})", "'events[0].volume'"},
      {R"({"events": [{"path": "event:/x", "loop": 1}]})", "'events[0].loop'"},
      {R"({"events": [{"path": "event:/x", "sounds": ["../../etc/passwd"]}]})", "'events[0].sounds[0]'"},
      {R"({"events": [{"path": "event:/x", "sounds": ["/tmp/a.wav"]}]})", "'events[0].sounds[0]'"},
      {R"({"events": [{"path": "event:/x", "bus": "bus:/nowhere"}]})", "'events[0].bus'"},
      {R"({"buses": [{"path": "bus:/a", "parent": "bus:/b"}], "events": []})", "'buses[0].parent'"},
      {R"({"events": [{"path": "event:/x", "parameters": [{"name": "p", "min": 1, "max": 0}]}]})",
       "'events[0].parameters[0].max'"},
      {R"({"events": [{"path": "event:/x", "modulators": [{"parameter": "p", "curve": [[0, 1]]}]}]})",
       "'events[0].modulators[0].parameter'"},
      {R"({"events": [{"path": "event:/x", "parameters": [{"name": "p"}],
          "modulators": [{"parameter": "p", "curve": [[1, 1], [0, 2]]}]}]})",
       "'events[0].modulators[0].curve[1]'"},
  };
  int i = 0;
  for (const Row& row : rows) {
    g_vecMessages.clear();
    const std::string sPath = writeBank("bad" + std::to_string(i++) + ".json", row.szText);
    Bank bank;
    EXPECT_EQ(m_pSystem->loadBankFile(sPath, bank), Result::FileBad) << row.szText;
    // One message per bank, so loading reports one fault and gives up. ASSERT, because the lines
    // below index the first message.
    ASSERT_EQ(g_vecMessages.size(), 1u) << row.szText;
    EXPECT_NE(g_vecMessages[0].find(sPath), std::string::npos) << g_vecMessages[0];
    EXPECT_NE(g_vecMessages[0].find(row.szKey), std::string::npos) << g_vecMessages[0];
    EventId id = 0;
    // Some rows hold an otherwise good event:/x. It must not be registered by a refused bank, or
    // it would also be found in the rows after.
    EXPECT_EQ(m_pSystem->lookupId("event:/x", id), Result::EventNotFound);
  }
}

TEST_F(AudioSystemTest, ABankLoadsOnceAndItsHandlesGoWhenItIsUnloaded) {
  startLoopback();
  const std::string sPath =
      writeBank("b.json", R"({"events": [{"path": "event:/a", "sounds": ["tone.wav"]}]})");
  Bank bank, again;
  ASSERT_EQ(m_pSystem->loadBankFile(sPath, bank), Result::Ok);
  EXPECT_EQ(m_pSystem->loadBankFile(sPath, again), Result::BankLoaded);
  EventInstance instance = play("event:/a");
  ASSERT_TRUE(instance.isValid());
  ASSERT_EQ(bank.unload(), Result::Ok);
  // Unloading takes playing instances along, though this one was neither stopped nor released.
  EXPECT_FALSE(instance.isValid());
  EXPECT_EQ(instance.start(), Result::InvalidHandle);
  EXPECT_EQ(bank.unload(), Result::InvalidHandle);
  // The path counts as loaded just until the unload, so the same file is accepted again.
  EXPECT_EQ(m_pSystem->loadBankFile(sPath, again), Result::Ok);
}

TEST_F(AudioSystemTest, VoicesPastTheSourcesPlayVirtuallyAndTakeASourceWhenOneIsFree) {
  // Two sources for three looping voices, which are alike in event, volume and position; the one
  // started last goes without.
  startLoopback(2);
  loadStandardBank();
  EXPECT_EQ(m_pSystem->getSourceCount(), 2u);
  EventInstance a = play("event:/tone3d"), b = play("event:/tone3d"), c = play("event:/tone3d");
  render(0.02);
  EXPECT_EQ(m_pSystem->getAudibleCount(), 2u);
  EXPECT_FALSE(c.isAudible());
  PlaybackState eState = PlaybackState::Stopped;
  c.getPlaybackState(eState);
  EXPECT_EQ(eState, PlaybackState::Playing) << "a virtual voice plays on";
  a.stop(StopMode::Immediate);
  // The freed source is handed on while updating, so c becomes audible after a render and not at
  // the stop itself.
  render(0.02);
  EXPECT_TRUE(c.isAudible());
  // A released instance goes once it has stopped.
  b.release();
  // The tone loops and would never end by itself, so the release alone leaves the handle valid
  // until the stop and the next update.
  EXPECT_TRUE(b.isValid());
  b.stop(StopMode::Immediate);
  render(0.01);
  EXPECT_FALSE(b.isValid());
}

TEST_F(AudioSystemTest, WithoutOutputEverythingRunsSilently) {
  OutputSettings output;
  output.eKind = OutputSettings::Kind::None;
  ASSERT_EQ(m_pSystem->initialize(16, output), Result::Ok);
  EXPECT_FALSE(m_pSystem->hasOutput());
  loadStandardBank();
  // A sustained sound is used because it does not end before its key-off, so Playing is certain
  // after the update.
  EventInstance instance = play("event:/held");
  m_pSystem->update();
  PlaybackState eState = PlaybackState::Stopped;
  instance.getPlaybackState(eState);
  EXPECT_EQ(eState, PlaybackState::Playing);
  // Room for 32 frames of two channels; rendering by hand is refused without a loopback device.
  std::vector<float> vecBuffer(64);
  EXPECT_EQ(m_pSystem->renderSamples(vecBuffer.data(), 32), Result::NotSupported);
}

} // namespace audio_system_test
