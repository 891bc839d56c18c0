// Effects, particles and audio against the raw work beneath them, in one run:
// (a) over 100,000 particles simulated per frame in four particle scenes (seven emitters of 4096
//     particles each a scene, kept full, drawn opaque so no depth sort), against a plain loop over a
//     struct-of-arrays doing the same arithmetic (below); goal: within 1.5x;
// (b) 64 looping 3D voices moved every frame and mixed by the audio manager (hand-over, audio task,
//     sound system update, mix), against the same 64 voices driven through OpenAL Soft directly on
//     its loopback device (the same buffer, positions, gains and mix); goal: within 1.2x CPU time.
#include "effect/AudioManager.h"
#include "effect/ParticleAffectors.h"
#include "effect/ParticleScene.h"
#include "effect/ParticleSystemManager.h"

#include "core/io/DirectoryManager.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- particles ----

// A scene's pool holds 65,535 particles and an emitter takes twice its most (two halves), so seven
// emitters of 4096 fill a scene: 28,672 particles, 114,688 in four.
constexpr int kScenes = 4;
constexpr int kEmittersPerScene = 7;
constexpr float kDt = 1.0f / 60.0f;

// The literal is parsed afresh on each call, so every scene reads its own copy. At 8000 particles
// a second the cap of 4096 is reached in about half a second (4096 / 8000 = 0.51), so the cap and
// not the rate sets the load.
Json::Value particleSystem() {
  Json::Value value;
  Json::Reader().parse(R"({"system": {"emitters": [{
      "max_particles": 4096, "material": {"scene_blend": "opaque"},
      "emitter": [{"emission_mode": "loop", "emission_rate": 8000, "time_to_live": [1.0, 0.5],
                   "velocity": [2, 1], "angle": 60, "friction": 0.5, "wind": [0.5, 0.2],
                   "force_vector": [0, 0, -1]}]}]}})",
                       value);
  return value;
}

// Four filled scenes with what they were built from. Descriptions sit behind pointers, so moving
// one into its vector leaves the address of its techniques unchanged, and the instance vector gets
// its full size here so that taking references to its elements while the scenes are built stays
// valid.
struct ParticleWorld {
  ParticleRandom random{7};
  std::vector<std::unique_ptr<ParticleScene>> vecScenes;
  std::vector<std::unique_ptr<ParticleSystemDesc>> vecDescs;
  std::vector<ParticleSystemInstance> vecSystems =
      std::vector<ParticleSystemInstance>(kScenes * kEmittersPerScene);
  ParticleSystemManager manager; // the reader

  ParticleWorld() {
    for (int s = 0; s < kScenes; ++s) {
      auto pScene = std::make_unique<ParticleScene>(0, random);
      pScene->m_fFarDistance = 1000.0f;
      // The camera looks along +y from 50 units in front of the emitters, which stand at y = 0, so
      // their depth of 50 is well within the far distance of 1000. The plain loop uses the same
      // two numbers.
      pScene->m_cameraPosition = Vec3(0, -50, 0);
      pScene->m_cameraDirection = Vec3(0, 1, 0);
      auto pDesc = std::make_unique<ParticleSystemDesc>();
      bool bChanged = false;
      // The order matters: the description is read against its scene, then the techniques are
      // built, and only then are emitters added from the first technique.
      manager.readSystem(*pScene, *pDesc, "", particleSystem(), bChanged);
      pScene->buildTechniques();
      for (int i = 0; i < kEmittersPerScene; ++i) {
        // Scenes take consecutive blocks of seven instances: emitter 3 of scene 2 is instance 2 *
        // 7 + 3 = 17.
        ParticleSystemInstance& system = vecSystems[size_t(s * kEmittersPerScene + i)];
        system.iState = 1;
        system.position = Vec3(float(i) * 3.0f, 0.0f, float(s) * 3.0f);
        pScene->addEmitter(system, pDesc->vecTechniques[0]);
      }
      vecScenes.push_back(std::move(pScene));
      vecDescs.push_back(std::move(pDesc));
    }
    // Fill the pools: a few seconds of emission.
    for (int i = 0; i < 180; ++i)
      step();
  }
  // One simulated frame. Every scene is updated before the first wait, so a sort still running for
  // one scene can overlap the update of the next; the waits keep that work inside the measured
  // step. The constructor runs 180 of these, three seconds at 60 a second, before timing begins.
  void step() {
    for (auto& pScene : vecScenes)
      pScene->update(kDt, Vec3(1, 0, 0));
    for (auto& pScene : vecScenes)
      pScene->waitForSort();
  }
  // Summed from the scenes rather than assumed from the caps, so the reported count shows whether
  // the pools really were full.
  uint32_t live() const {
    uint32_t u = 0;
    for (const auto& pScene : vecScenes)
      u += pScene->getLiveParticleCount();
    return u;
  }
};

void BM_ParticleScenes(benchmark::State& state) {
  ParticleWorld world;
  for (auto _ : state)
    world.step();
  state.counters["particles"] = double(world.live());
  // Uses the count after the last step for all iterations, which holds as long as the pools stay
  // full.
  state.SetItemsProcessed(int64_t(state.iterations()) * world.live());
}
BENCHMARK(BM_ParticleScenes)->Unit(benchmark::kMillisecond);

// The same arithmetic over plain arrays, one array a field: ageing and the death test with an
// in-place compacting copy, the size reset, spin and angle, friction, force, wind and movement,
// the direction of motion written as four halfs, and the camera-depth test adding the index to a
// draw list. The dead are reborn plainly so the count stays.
void BM_PlainParticleLoop(benchmark::State& state) {
  // 4 * 7 * 4096 = 114,688, the same number as the four full scenes.
  const size_t n = kScenes * kEmittersPerScene * 4096;
  std::vector<float> px(n), py(n), pz(n), vx(n), vy(n), vz(n), age(n), life(n), friction(n), wind(n), spin(n),
      spinSpeed(n), baseAngle(n), angle(n), baseX(n), baseY(n), baseZ(n), sx(n), sy(n), sz(n);
  std::vector<uint16_t> orientation(n * 4);
  std::vector<uint16_t> vecDrawn;
  // A particle is listed at most once a pass, so this capacity is enough and no reallocation falls
  // into the timed loop.
  vecDrawn.reserve(n);
  // Fills slot i, with k spreading ages and lifetimes so that deaths are scattered over the frames
  // instead of coming all at once. For k = 50 the age is 13 / 37 = 0.35 and the life 1.0. Some
  // slots start past their life (k = 36: 0.97 against 0.86) and are dropped in the next pass. Size
  // and angle are not set, as the loop writes them before use.
  auto reborn = [&](size_t i, size_t k) {
    age[i] = float(k % 37) / 37.0f;
    life[i] = 0.5f + float(k % 100) / 100.0f;
    px[i] = py[i] = pz[i] = 0.0f;
    vx[i] = 1.0f;
    vy[i] = 0.0f;
    vz[i] = 2.0f;
    friction[i] = 0.5f;
    wind[i] = 0.5f;
    spin[i] = 0.0f;
    spinSpeed[i] = 0.3f;
    baseAngle[i] = 0.1f;
    baseX[i] = baseY[i] = baseZ[i] = 1.0f;
  };
  for (size_t i = 0; i < n; ++i)
    reborn(i, i);
  const float camY = -50.0f, fFar = 1000.0f;
  for (auto _ : state) {
    vecDrawn.clear();
    // Write position of the compaction. It never passes the read position i, so no particle is
    // overwritten before it is read. With slot 1 of 0, 1, 2 dead, particle 2 moves to slot 1,
    // uKept ends at 2 and slot 2 is reborn.
    size_t uKept = 0;
    for (size_t i = 0; i < n; ++i) {
      const float a = age[i] + kDt;
      if (a >= life[i]) continue;
      const size_t k = uKept++;
      // Until the first death both positions are equal and nothing needs copying. Age, size and
      // angle are missing from the copy because they are written for slot k just below.
      if (k != i) {
        px[k] = px[i], py[k] = py[i], pz[k] = pz[i], vx[k] = vx[i], vy[k] = vy[i], vz[k] = vz[i];
        life[k] = life[i], friction[k] = friction[i], wind[k] = wind[i], spin[k] = spin[i];
        spinSpeed[k] = spinSpeed[i], baseAngle[k] = baseAngle[i];
        baseX[k] = baseX[i], baseY[k] = baseY[i], baseZ[k] = baseZ[i];
      }
      age[k] = a;
      sx[k] = baseX[k], sy[k] = baseY[k], sz[k] = baseZ[k];
      spin[k] += kDt * spinSpeed[k];
      const float f = kDt * friction[k];
      // Friction takes a share of the velocity (0.5 / 60, or 0.83% a frame); the last term is the
      // force of -1 along z over one step.
      float x = vx[k] - vx[k] * f, y = vy[k] - vy[k] * f, z = vz[k] - vz[k] * f - kDt;
      vx[k] = x, vy[k] = y, vz[k] = z;
      // Wind is added to the movement only, not to the stored velocity, so it does not build up
      // from frame to frame.
      const float mx = (wind[k] + x) * kDt, my = y * kDt, mz = z * kDt;
      px[k] += mx, py[k] += my, pz[k] += mz;
      angle[k] = baseAngle[k] + spin[k];
      const float fMovedSq = mx * mx + my * my + mz * mz;
      // The bound is a squared length, so it stands for a movement of 0.001 units in the step. It
      // keeps the division below away from zero.
      if (fMovedSq > 0.000001f) {
        const float r = 1.0f / std::sqrt(fMovedSq);
        orientation[4 * k] = floatToHalf(mx * r);
        orientation[4 * k + 1] = floatToHalf(my * r);
        orientation[4 * k + 2] = floatToHalf(mz * r);
        orientation[4 * k + 3] = floatToHalf(0.0f);
      }
      // With the camera looking along y the depth is a plain difference. Nothing here moves
      // particles in y, so it stays at 50 and every survivor is listed.
      const float fDepth = py[k] - camY;
      if (fDepth >= 0.0f && fDepth < fFar) vecDrawn.push_back(uint16_t(k));
    }
    // Refills the tail left by the dead, so each pass starts with n particles again.
    for (size_t i = uKept; i < n; ++i)
      reborn(i, i);
    benchmark::DoNotOptimize(px.data());
    benchmark::DoNotOptimize(orientation.data());
    benchmark::DoNotOptimize(vecDrawn.data());
  }
  state.counters["particles"] = double(n);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_PlainParticleLoop)->Unit(benchmark::kMillisecond);

// ---- 64 voices ----

constexpr int kVoices = 64;
constexpr uint32_t kRate = 48000;
// 48,000 / 60 = 800 sample frames, the sound of one 1/60 s step.
constexpr uint32_t kFramesPerStep = kRate / 60;

// Both voice benchmarks take their positions from here, so they mix the same scene. Voices circle
// the origin by 0.01 radians a step, at radii of 4 to 11 and heights of 0 to 3: voice 9 has radius
// 5 and height 1.
Vec3 voicePosition(int i, int iStep) {
  const float a = float(i) * 0.3f + float(iStep) * 0.01f;
  return Vec3(std::cos(a) * (4.0f + float(i % 8)), std::sin(a) * (4.0f + float(i % 8)), float(i % 4));
}

void BM_AudioManagerVoices(benchmark::State& state) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  const std::string sData = szData ? std::string(szData) : std::string(RIGWORK_SOURCE_DIR) + "/data";
  DirectoryManager directories;
  DirectoryManager::addKey("$GAME_DATA", sData + "/Data");
  AudioManager audio;
  platform::audio::OutputSettings output;
  // A loopback device mixes only when samples are asked for, so the loop is not held to the pace
  // of real playback.
  output.eKind = platform::audio::OutputSettings::Kind::Loopback;
  output.uSampleRate = kRate;
  audio.initialize(output);
  for (const AudioGroupInfo& group : audio.getAudioGroups())
    audio.setAudioGroupVolume(group.sName, 1.0f);
  std::vector<std::shared_ptr<AudioEvent>> vecEvents;
  for (int i = 0; i < kVoices; ++i)
    vecEvents.push_back(audio.createEventInstance("event:/sfx/parts/engine_gas", AudioEvent::kEveryWorld));
  // Stereo, so two floats for each sample frame: 1600 in all.
  std::vector<float> vecMix(size_t(kFramesPerStep) * 2);
  // The whole path of a frame: hand-over, the audio run, then the mix pulled from the loopback
  // device.
  auto frame = [&] {
    audio.synchronize();
    audio.run(1.0f / 60.0f);
    audio.getSystem()->renderSamples(vecMix.data(), kFramesPerStep);
  };
  frame();
  for (auto& pEvent : vecEvents)
    pEvent->start();
  int iStep = 0;
  for (auto _ : state) {
    ++iStep;
    for (int i = 0; i < kVoices; ++i)
      vecEvents[size_t(i)]->set3DAttributes(voicePosition(i, iStep), Vec3(0), Vec3(0, 1, 0), Vec3(0, 0, 1));
    frame();
    benchmark::DoNotOptimize(vecMix.data());
  }
  // Should equal the number of voices; a lower figure means less was mixed than in the raw
  // benchmark, and the two times do not compare.
  state.counters["audible"] = double(audio.getSystem()->getAudibleCount());
}
BENCHMARK(BM_AudioManagerVoices)->Unit(benchmark::kMicrosecond);

void BM_RawOpenAlVoices(benchmark::State& state) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  const std::string sData = szData ? std::string(szData) : std::string(RIGWORK_SOURCE_DIR) + "/data";
  // libsndfile expects the format field to be zero when a file is opened for reading, hence the
  // braces.
  SF_INFO info{};
  SNDFILE* pFile = sf_open((sData + "/Data/Audio/Banks/Sounds/engine_gas.wav").c_str(), SFM_READ, &info);
  if (!pFile) {
    state.SkipWithError("no sound file");
    return;
  }
  std::vector<short> vecSamples(size_t(info.frames) * size_t(info.channels));
  sf_readf_short(pFile, vecSamples.data(), info.frames);
  sf_close(pFile);
  auto openLoopback =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto renderSamples =
      reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  ALCdevice* pDevice = openLoopback(nullptr);
  // Stereo floats at kRate, matching the layout of vecMix. HRTF and the output limiter are turned
  // off to keep their cost out of the mix. The list must end with a zero.
  const ALCint arrAttributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                  ALC_STEREO_SOFT,
                                  ALC_FORMAT_TYPE_SOFT,
                                  ALC_FLOAT_SOFT,
                                  ALC_FREQUENCY,
                                  ALCint(kRate),
                                  ALC_HRTF_SOFT,
                                  ALC_FALSE,
                                  ALC_OUTPUT_LIMITER_SOFT,
                                  ALC_FALSE,
                                  0};
  ALCcontext* pContext = alcCreateContext(pDevice, arrAttributes);
  alcMakeContextCurrent(pContext);
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  ALuint uBuffer = 0;
  alGenBuffers(1, &uBuffer);
  alBufferData(uBuffer, AL_FORMAT_MONO16, vecSamples.data(), ALsizei(vecSamples.size() * sizeof(short)),
               ALsizei(info.samplerate));
  std::vector<ALuint> vecSources(kVoices);
  alGenSources(kVoices, vecSources.data());
  // All sources share the one buffer. With the clamped inverse model and the default rolloff, the
  // gain at distance d is 3 / d beyond the reference distance: voice 0 at distance 4 gets 0.75,
  // before its own gain of 0.8.
  for (ALuint uSource : vecSources) {
    alSourcei(uSource, AL_BUFFER, ALint(uBuffer));
    alSourcei(uSource, AL_LOOPING, AL_TRUE);
    alSourcef(uSource, AL_REFERENCE_DISTANCE, 3.0f);
    alSourcef(uSource, AL_MAX_DISTANCE, 120.0f);
    alSourcef(uSource, AL_PITCH, 0.6f);
    alSourcef(uSource, AL_GAIN, 0.8f);
    alSourcePlay(uSource);
  }
  std::vector<float> vecMix(size_t(kFramesPerStep) * 2);
  int iStep = 0;
  for (auto _ : state) {
    ++iStep;
    for (int i = 0; i < kVoices; ++i) {
      const Vec3 p = voicePosition(i, iStep);
      // Turns z-up coordinates into OpenAL's y-up ones, where forward is -z: (1, 2, 3) becomes (1,
      // 3, -2).
      const ALfloat arr[3] = {p.x, p.z, -p.y};
      const ALuint uSource = vecSources[size_t(i)];
      alSourcefv(uSource, AL_POSITION, arr);
      // Gain and pitch do not change, but setting them and reading the state each frame puts those
      // calls into the raw figure too.
      alSourcef(uSource, AL_GAIN, 0.8f);
      alSourcef(uSource, AL_PITCH, 0.6f);
      ALint iState = 0;
      alGetSourcei(uSource, AL_SOURCE_STATE, &iState);
    }
    renderSamples(pDevice, vecMix.data(), ALCsizei(kFramesPerStep));
    benchmark::DoNotOptimize(vecMix.data());
  }
  // Sources go first, since a buffer still attached to a source cannot be deleted. Both need the
  // context current, and the device can be closed only once its context is destroyed.
  alDeleteSources(kVoices, vecSources.data());
  alDeleteBuffers(1, &uBuffer);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(pContext);
  alcCloseDevice(pDevice);
}
BENCHMARK(BM_RawOpenAlVoices)->Unit(benchmark::kMicrosecond);

} // namespace
