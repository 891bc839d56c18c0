// The whole program's sound: on SDL's dummy audio driver and OpenAL Soft's null output the game
// starts, its music plays in the menu and in a game, the character's wind loop plays at the character
// from the game's start to its end, a collision effect sounds and shows its dust,
// and it quits cleanly; on a machine without an audio device it says so in one line and runs silent.
// Each run is a process of its own (the sound library picks its driver once per process).
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/GameInstance.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "core/io/PathGlobals.h"
#include "effect/AudioEvent.h"
#include "effect/AudioManager.h"
#include "effect/EffectInstance.h"
#include "effect/EffectManager.h"
#include "effect/ParticleSystemManager.h"

#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace game_sound_test {

namespace {

// What a run saw of the sound.
struct SoundRun {
  int iResult = -1;
  bool bOutput = false;
  bool bMenuMusic = false;
  bool bGameMusic = false;
  bool bImpactSounded = false;
  bool bImpactShowedDust = false;
  bool bWindPlayed = false;   // the local player's "Character wind" loop sounded in the game
  bool bWindReleased = false; // and was let go when the game ended
  bool bBackInMenu = false;
  std::string sLog;
};

// Hosts a creative game from the menu, plays a hard collision effect in it, leaves and quits.
SoundRun playAGame(const char* szDrivers) {
  setenv("ALSOFT_DRIVERS", szDrivers, 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  TempDir user;
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  setenv("RIGWORK_INSTALL_DIR", std::filesystem::path(szData).parent_path().c_str(), 1);
  setenv("RIGWORK_USER_DIR", (user / "user").c_str(), 1);
  setenv("RIGWORK_LOG_DIR", (user / "logs").c_str(), 1);
  SoundRun run;
  enum class Step { Menu, Loading, Playing, Leaving, Done } eStep = Step::Menu;
  int iFrames = 0, iStepFrames = 0;
  std::shared_ptr<EffectInstance> pImpact;
  std::weak_ptr<AudioEvent> pWindSeen;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 4000) game.getWindow()->postQuit();
    ++iStepFrames;
    AudioManager* pAudio = g_rigworkAudioManager;
    if (!pAudio) return;
    run.bOutput = pAudio->getSystem() && pAudio->getSystem()->hasOutput();
    switch (eStep) {
    case Step::Menu: {
      if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown()) return;
      if (std::shared_ptr<AudioEvent> pMusic = pAudio->getNamedEvent("Music"))
        run.bMenuMusic = run.bMenuMusic || pMusic->isPlaying();
      if (iStepFrames < 30) return;
      auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get());
      if (pMenu == nullptr) return;
      pMenu->startNewCreativeGame();
      eStep = Step::Loading;
      iStepFrames = 0;
      return;
    }
    case Step::Loading:
      if (game.getCurrentStateType() == GameStateType::Game) {
        eStep = Step::Playing;
        iStepFrames = 0;
      }
      return;
    case Step::Playing:
      if (g_rigworkMyPlayer != nullptr)
        if (const std::shared_ptr<AudioEvent>& pWind = g_rigworkMyPlayer->getWindSound()) {
          run.bWindPlayed = run.bWindPlayed || (pWind->isPlaying() && pWind->getTimesSounded() > 0);
          if (pWindSeen.expired()) pWindSeen = pWind;
        }
      if (std::shared_ptr<AudioEvent> pMusic = pAudio->getNamedEvent("CreativeMusic"))
        run.bGameMusic = run.bGameMusic || pMusic->isPlaying();
      if (iStepFrames == 20 && g_rigworkEffectManager)
        pImpact = g_rigworkEffectManager->playEffect("Collision - Impact", 0xFFFF, Vec3(0, 0, 1), Vec3(0),
                                                     Quat(1, 0, 0, 0),
                                                     {{"Velocity_max_50", 25.0f}, {"Size", 0.05f}});
      if (pImpact) {
        for (const EffectInstance::AudioEntry& entry : pImpact->getAudio()) {
          run.bImpactSounded = run.bImpactSounded || entry.pEvent->getTimesSounded() > 0;
        }
        for (const EffectInstance::ParticleEntry& entry : pImpact->getParticles())
          if (entry.uHandle != EffectInstance::kNoParticleSystem && g_rigworkParticleSystemManager &&
              g_rigworkParticleSystemManager->getParticleScene(0)->getLiveParticleCount() > 0)
            run.bImpactShowedDust = true;
      }
      if (iStepFrames == 160) {
        pImpact.reset();
        if (auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get())) pPlay->requestLeave();
        eStep = Step::Leaving;
        iStepFrames = 0;
      }
      return;
    case Step::Leaving:
      if (game.getCurrentStateType() != GameStateType::Menu) return;
      run.bBackInMenu = true;
      run.bWindReleased = pWindSeen.expired() || !pWindSeen.lock()->isPlaying();
      eStep = Step::Done;
      game.getWindow()->postQuit();
      return;
    case Step::Done:
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  run.iResult = runGameProgram(2, arrArgs, hooks);
  run.sLog = readAll(g_sLogFilePath);
  return run;
}

// The log's lines of the audio category that are errors or warnings.
std::vector<std::string> audioComplaints(const std::string& sLog) {
  std::vector<std::string> vec;
  std::istringstream lines(sLog);
  for (std::string sLine; std::getline(lines, sLine);)
    if (sLine.find("[Audio]") != std::string::npos &&
        (sLine.find("ERROR: ") != std::string::npos || sLine.find("WARNING: ") != std::string::npos))
      vec.push_back(sLine);
  return vec;
}

TEST(GameSound, OnTheNullOutputTheGameStartsPlaysItsSoundsAndQuitsCleanly) {
  if (!std::getenv("RIGWORK_TEST_DATA")) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const SoundRun run = playAGame("null");
        const bool bOk = run.iResult == 0 && run.bOutput && run.bMenuMusic && run.bGameMusic &&
                         run.bImpactSounded && run.bImpactShowedDust && run.bBackInMenu && run.bWindPlayed &&
                         run.bWindReleased && audioComplaints(run.sLog).empty();
        if (!bOk) {
          std::fprintf(stderr,
                       "result %d output %d menu music %d game music %d impact %d dust %d menu %d wind %d "
                       "wind released %d\n",
                       run.iResult, run.bOutput, run.bMenuMusic, run.bGameMusic, run.bImpactSounded,
                       run.bImpactShowedDust, run.bBackInMenu, run.bWindPlayed, run.bWindReleased);
          for (const std::string& s : audioComplaints(run.sLog))
            std::fprintf(stderr, "%s\n", s.c_str());
        }
        std::exit(bOk ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(GameSound, WithoutADeviceTheGameSaysSoInOneLineAndRunsSilent) {
  if (!std::getenv("RIGWORK_TEST_DATA")) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const SoundRun run = playAGame("no-such-driver");
        const std::vector<std::string> vecComplaints = audioComplaints(run.sLog);
        const bool bOk = run.iResult == 0 && !run.bOutput && run.bGameMusic && run.bBackInMenu &&
                         vecComplaints.size() == 1 &&
                         vecComplaints[0].find("No audio output device") != std::string::npos;
        if (!bOk) {
          std::fprintf(stderr, "result %d output %d game music %d menu %d\n", run.iResult, run.bOutput,
                       run.bGameMusic, run.bBackInMenu);
          for (const std::string& s : vecComplaints)
            std::fprintf(stderr, "%s\n", s.c_str());
        }
        std::exit(bOk ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace

} // namespace game_sound_test
