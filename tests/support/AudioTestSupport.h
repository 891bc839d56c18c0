#pragma once
// The audio manager on the shipped sound content, for suites that drive the game's sounds: the
// game data root of the repository, an output (the loopback device renders what a player would
// hear), and frames of hand-over, audio task and mixing.
#include "core/io/DirectoryManager.h"
#include "effect/AudioManager.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace audiotest {

// "$GAME_DATA" at the repository's data (CTest names it in RIGWORK_TEST_DATA) while it lives.
class GameData {
public:
  GameData() {
    if (const char* szData = std::getenv("RIGWORK_TEST_DATA"))
      m_bRegistered = DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
  }
  bool isRegistered() const { return m_bRegistered; }

private:
  DirectoryManager m_directories;
  bool m_bRegistered = false;
};

inline platform::audio::OutputSettings loopbackOutput(uint32_t uRate = 48000) {
  platform::audio::OutputSettings output;
  output.eKind = platform::audio::OutputSettings::Kind::Loopback;
  output.uSampleRate = uRate;
  return output;
}

inline platform::audio::OutputSettings silentOutput() {
  platform::audio::OutputSettings output;
  output.eKind = platform::audio::OutputSettings::Kind::None;
  return output;
}

// One game frame of fSeconds: the hand-over, the audio task and, on a loopback output, the mix of
// the frame (appended to pOut when given).
inline void frame(AudioManager& audio, float fSeconds = 0.02f, std::vector<float>* pOut = nullptr) {
  audio.synchronize();
  audio.run(fSeconds);
  platform::audio::System* pSystem = audio.getSystem();
  if (!pSystem || pSystem->getSampleRate() == 0) return;
  std::vector<float> vecChunk(size_t(float(pSystem->getSampleRate()) * fSeconds) * 2);
  if (pSystem->renderSamples(vecChunk.data(), uint32_t(vecChunk.size() / 2)) != platform::audio::Result::Ok)
    return;
  if (pOut) pOut->insert(pOut->end(), vecChunk.begin(), vecChunk.end());
}

// Frames for fSeconds; what was mixed.
inline std::vector<float> frames(AudioManager& audio, float fSeconds, float fFrame = 0.02f) {
  std::vector<float> vecOut;
  for (float f = 0.0f; f < fSeconds - 1e-6f; f += fFrame)
    frame(audio, fFrame, &vecOut);
  return vecOut;
}

} // namespace audiotest
