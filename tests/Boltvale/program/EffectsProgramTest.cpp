// The game's effects seen and heard in the whole program: the sound goes to OpenAL Soft's wave
// writer, a file of what the player would hear. A hammer knock on the ground, swung through the
// window, shows its dust where the particles' positions project and sounds its thud; a block placed
// with a click sounds its placement; a wood block the hammer breaks throws chips that fall, rest on
// the ground where they are drawn and go when their life is over. Music, ambience and the interface are muted
// so that the file holds the effects alone.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/net/CharacterManagerClient.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/player/SledgehammerTool.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/ClientWorld.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "core/io/PathGlobals.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/AudioManager.h"
#include "effect/Effect.h"
#include "effect/EffectInstance.h"
#include "effect/EffectManager.h"
#include "effect/ParamValue.h"
#include "effect/ParticleDefinition.h"
#include "effect/ParticleScene.h"
#include "effect/ParticleSystemManager.h"
#include "gameplay/MeleeManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "physics/DebrisManager.h"

#include "Resources/SkeletonResource.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "character/Character.h"
#include "core/math/Aabb.h"
#include "renderer/RenderHandle.h"
#include "renderer/Renderable.h"
#include "renderer/dx11/d3d11_device.h"
#include "script/LuaManager.h"
#include "script/ScriptApiPush.h"
#include "shape/ShapeManager.h"
#include "visualization/EffectGarments.h"
#include "visualization/SkinnedModel.h"
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "FrameReadBack.h"
#include "ProgramFolders.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <SDL2/SDL.h>
#include <glm/gtc/quaternion.hpp>
#include <json/reader.h>
#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace effects_program_test {

namespace {

// The sledgehammer in the player's hands, once the host has put it there and its swing's take has
// loaded (a press before then swings nothing); null before.
std::shared_ptr<SledgehammerTool> heldHammer(const MyPlayer& player) {
  // The cast gives null for a null tool as well as for a tool of another type, so callers need
  // only the one null test. The duration test comes after it and may use the pointer freely.
  auto pHammer = std::dynamic_pointer_cast<SledgehammerTool>(player.getEquippedTool());
  return pHammer && pHammer->getSwingDuration(0) > 0.0f ? pHammer : nullptr;
}
// False also while the hammer is not ready, so a test can ask each frame without checking first.
// The wood block test counts blows by watching this answer change from false to true.
bool heldHammerSwinging(const MyPlayer& player) {
  const std::shared_ptr<SledgehammerTool> pHammer = heldHammer(player);
  return pHammer && pHammer->isSwinging();
}

using namespace frame_readback;

// The event comes in by value so that the window's id can be written into the copy. SDL keeps
// windowID at the same offset in its window, key, button and motion events, so the write through
// motion serves all four kinds sent here. SDL_PushEvent answers 1 when the event was queued, 0
// when a filter dropped it and a negative number on error. A failed assertion leaves only this
// function, and the caller goes on.
void push(SDL_Event event) {
  event.motion.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// Tells the program that its window gained the focus, whatever the desktop did. The tests send it
// in the menu and again once the world has loaded, each time ahead of the input that follows.
void focus() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  push(event);
}

// A whole tap: the press and the release are queued one after the other in the same call, so both
// are waiting when the program next reads its events. A key that must stay down needs its two
// edges sent apart, as the walking test does with its own lambda.
void key(SDL_Scancode eCode, SDL_Keycode iSym) {
  for (bool bDown : {true, false}) {
    SDL_Event event{};
    event.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = eCode;
    event.key.keysym.sym = iSym;
    push(event);
  }
}

// Sends one edge of the button only, so the caller decides how long it is held: placing a block
// sends both edges in one frame, while breaking the wood block keeps the button down over many
// blows. A test that leaves a step with the button down must send the release itself.
void button(uint8_t uButton, bool bDown) {
  SDL_Event event{};
  event.type = bDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.button = uButton;
  event.button.state = bDown ? SDL_PRESSED : SDL_RELEASED;
  event.button.x = 640;
  event.button.y = 360;
  push(event);
}

// The pointer's position stays fixed and only the relative motion carries the turn. SDL counts y
// downwards, so a positive iDy lowers the view: the tests send 726 or 500 once and then wait for
// the pitch to fall below their limit.
void move(int iDx, int iDy) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = 640;
  event.motion.y = 360;
  event.motion.xrel = iDx;
  event.motion.yrel = iDy;
  push(event);
}

// Counts the shapes of all bodies, the world's own creations included, so the number means
// something only beside an earlier one: a test notes it before the click and waits for it to grow.
// Without a creation manager the count is 0.
size_t hostShapeCount() {
  size_t u = 0;
  if (g_rigworkCreationManager == nullptr) return u;
  for (int32_t iBody : g_rigworkCreationManager->getBodyIds())
    u += g_rigworkCreationManager->getBodyChildShapes(iBody).size();
  return u;
}

// The screen points (pixels from the top left) of the world scene's live particles in front of
// the camera.
std::vector<std::pair<float, float>> projectedParticles(const Mat4& viewProjection, const Frame& frame) {
  // Points beyond the screen's edges are kept, since only the depth is tested; callers clamp the
  // box they build from them. The matrix must be the projection times the view of the moment the
  // frame shows, or the points drift away from the pixels.
  std::vector<std::pair<float, float>> vec;
  const ParticleScene* pScene = g_rigworkParticleSystemManager->getParticleScene(0);
  const ParticleEmitterInstance* pEmitters = pScene->getEmitters();
  // Slots in use may lie anywhere in the array, so a free one is stepped over and does not end the
  // walk. The live particles of a slot are a run of uLiveCount entries starting at the pointer the
  // scene gives.
  for (uint32_t e = 0; e < ParticleScene::kEmitterCapacity; ++e) {
    const ParticleEmitterInstance& emitter = pEmitters[e];
    if (!emitter.bInUse) continue;
    const Particle* pLive = pScene->liveParticles(emitter);
    for (uint32_t i = 0; i < emitter.uLiveCount; ++i) {
      const glm::vec4 clip = glm::mat4(viewProjection) * glm::vec4(glm::vec3(pLive[i].position), 1.0f);
      // The clip w grows with the distance in front of the camera and is negative behind it.
      // Dropping small and negative values keeps the division below finite and stops points behind
      // the camera from being mirrored onto the screen.
      if (clip.w < 0.05f) continue;
      // After the division x and y run from -1 to 1 across the view, with y upwards, while pixels
      // count downwards. In a frame 1280 by 720, x 0 gives (0 + 0.5) * 1280 = 640, and y 0.5 gives
      // (0.5 - 0.25) * 720 = 180, a quarter of the way down.
      vec.emplace_back((clip.x / clip.w * 0.5f + 0.5f) * float(frame.uWidth),
                       (0.5f - clip.y / clip.w * 0.5f) * float(frame.uHeight));
    }
  }
  return vec;
}

// Runs the code as a client callback of the local player's script (the chunk sees the instance as
// self); the error, empty when it ran.
std::string runInPlayerScript(MyPlayer& player, const std::string& sCode) {
  // The instance is found through the player's script reference; -2 is Lua's LUA_NOREF, the
  // reference that stands for no object. The early return for a missing instance comes before the
  // callback begins, so there is nothing to close on that path.
  const std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->getPlayer(player.getPlayerId()) : nullptr;
  const int32_t iRef = pPlayer ? pPlayer->m_iScriptRef : -2;
  auto* pInstance = g_rigworkLuaManager != nullptr
                        ? const_cast<LuaScriptInstance*>(g_rigworkLuaManager->findInstance(iRef))
                        : nullptr;
  if (pInstance == nullptr) return "no script instance of the local player";
  lua_State* L = g_rigworkLuaManager->getLuaVM()->getState();
  // From here to endCallback there is no return: a chunk that does not compile and one that raises
  // an error both fall through to the end, so the callback that was begun is closed on each path.
  g_rigworkLuaManager->beginGenericCallback(pInstance, "test", 1, 0);
  std::string sError;
  if (luaL_loadstring(L, ("local self = ...\n" + sCode).c_str()) != 0) {
    sError = lua_tostring(L, -1);
  } else {
    // Pushes the script's own table or object from the registry above the compiled chunk, where
    // the protected call takes it as its single argument. An error then comes back as a string on
    // the stack instead of unwinding through the game.
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
    if (lua_pcall(L, 1, 0, 0) != 0) sError = lua_tostring(L, -1);
  }
  // Empties the whole stack of this state, not just what was pushed here, so a caller must not
  // have values of its own waiting on it. The error text has been copied into sError by then, as
  // Lua may collect the string once it is off the stack.
  lua_settop(L, 0);
  g_rigworkLuaManager->endCallback();
  return sError;
}

// The live debris particles of the world scene (the chips of broken blocks): their positions.
std::vector<Vec3> debrisParticles(std::vector<Vec4>* pColours = nullptr, bool* pAtRest = nullptr) {
  // The answer starts as true and a single unsettled chip clears it, so with no chips at all it
  // stays true. A caller must therefore compare the number of positions returned as well, as the
  // resting step does.
  if (pAtRest) *pAtRest = true;
  std::vector<Vec3> vec;
  const ParticleScene* pScene = g_rigworkParticleSystemManager->getParticleScene(0);
  const ParticleEmitterInstance* pEmitters = pScene->getEmitters();
  for (uint32_t e = 0; e < ParticleScene::kEmitterCapacity; ++e) {
    const ParticleEmitterInstance& emitter = pEmitters[e];
    // Keeps only emitters whose technique has this particle type, the ones whose particles carry a
    // handle to a debris body. The blow's dust lives in the same scene under other emitters and
    // must not be counted among the chips.
    if (!emitter.bInUse || emitter.pTechnique->iParticleType != 2) continue;
    const Particle* pLive = pScene->liveParticles(emitter);
    for (uint32_t i = 0; i < emitter.uLiveCount; ++i) {
      vec.push_back(pLive[i].position);
      if (pColours) pColours->push_back(pLive[i].color);
      const btRigidBody* pBody = g_rigworkDebrisManager->findBody(pLive[i].uDebrisHandle);
      // Low speed alone would not do, since a chip is slow for a moment at the top of its flight;
      // it must also be marked as touched. A chip whose body cannot be found counts as not at
      // rest.
      if (pAtRest && (!pBody || !g_rigworkDebrisManager->isTouched(pLive[i].uDebrisHandle) ||
                      pBody->getLinearVelocity().length() > 0.05f))
        *pAtRest = false;
    }
  }
  return vec;
}

// What OpenAL Soft's wave writer wrote: its samples as floats of one channel (the first), and how
// many bytes a frame of all channels takes (to turn a file size at a moment into a sample index).
struct Recording {
  // The fields stay zero until readWave fills them, and the tests read a zero rate as a file that
  // was not written. vecSamples holds one value for each frame of all channels, so a frame's
  // number is also its index there.
  uint32_t uRate = 0;
  uint32_t uDataOffset = 0;
  uint32_t uFrameBytes = 0;
  std::vector<float> vecSamples;
  // Turns a file size noted during the run into a place in the recording. With the data starting
  // at byte 44 and 4 bytes to a frame, a size of 4044 gives (4044 - 44) / 4 = frame 1000. A frame
  // written only in part is rounded away, and a size inside the header, or an unread file, gives
  // 0.
  size_t frameAt(uintmax_t uFileSize) const {
    return uFileSize > uDataOffset && uFrameBytes ? size_t((uFileSize - uDataOffset) / uFrameBytes) : 0;
  }
  // The loudest 20 ms of [uFrom, uTo) as a root mean square.
  float loudest(size_t uFrom, size_t uTo) const {
    // At 48000 samples a second a window is 960 samples and the next one starts 480 later. The
    // overlap by half keeps a short sound that straddles the border of two windows from being
    // halved in both. A stretch shorter than one window gives 0, which reads as silence.
    const size_t uWindow = std::max<size_t>(1, uRate / 50);
    float fBest = 0.0f;
    // The end mark is the file's size at some moment and may lie past the samples that were read,
    // so it is cut to what there is.
    uTo = std::min(uTo, vecSamples.size());
    for (size_t u = uFrom; u + uWindow <= uTo; u += uWindow / 2) {
      double dSum = 0.0;
      for (size_t i = u; i < u + uWindow; ++i)
        dSum += double(vecSamples[i]) * vecSamples[i];
      fBest = std::max(fBest, float(std::sqrt(dSum / double(uWindow))));
    }
    return fBest;
  }
};

// Loads the whole file, so it must be called after the program has ended and the writer is done
// with it. A path that cannot be opened yields no bytes and so an empty recording.
Recording readWave(const std::filesystem::path& path) {
  Recording rec;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> vecBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Numbers are copied out byte by byte because a chunk may start at an address not aligned for
  // them. The copy takes the machine's own byte order, which on a little-endian machine is the
  // order of a RIFF file. The bounds are the caller's to check.
  auto u32 = [&](size_t at) {
    uint32_t u = 0;
    std::memcpy(&u, vecBytes.data() + at, 4);
    return u;
  };
  auto u16 = [&](size_t at) {
    uint16_t u = 0;
    std::memcpy(&u, vecBytes.data() + at, 2);
    return u;
  };
  if (vecBytes.size() < 12 || std::memcmp(vecBytes.data(), "RIFF", 4) != 0) return rec;
  uint16_t uChannels = 0, uBits = 0, uFormat = 0;
  // Chunks begin after the 12 bytes of the RIFF header, each with a four-letter name and a 32-bit
  // size before its content. The walk ends at the data chunk, so the format has to come before it
  // for the samples to be understood.
  for (size_t at = 12; at + 8 <= vecBytes.size();) {
    const uint32_t uSize = u32(at + 4);
    if (std::memcmp(vecBytes.data() + at, "fmt ", 4) == 0 && at + 24 <= vecBytes.size()) {
      uFormat = u16(at + 8);
      uChannels = u16(at + 10);
      rec.uRate = u32(at + 12);
      uBits = u16(at + 22);
      // The extensible form names its sample format by its sub-format's first two bytes.
      if (uFormat == 0xFFFE && at + 34 <= vecBytes.size()) uFormat = u16(at + 32);
    } else if (std::memcmp(vecBytes.data() + at, "data", 4) == 0) {
      // Only the offset is kept. The samples are read from here to the end of the file, whatever
      // length the chunk states, which matches the marks the tests take from the file's size.
      rec.uDataOffset = uint32_t(at + 8);
      break;
    }
    // RIFF pads a chunk of odd length with one byte that its size does not count. A chunk of 5
    // bytes moves the walk on by 8 + 5 + 1 = 14; without the padding the next name would be read
    // one byte early.
    at += 8 + uSize + (uSize & 1);
  }
  // A width other than 16 or 32 bits leaves the samples empty although the rate may already be
  // set, so a rate above zero alone does not prove that there is sound to judge.
  if (rec.uDataOffset == 0 || uChannels == 0 || (uBits != 16 && uBits != 32)) return rec;
  rec.uFrameBytes = uint32_t(uChannels) * uBits / 8;
  // Steps by whole frames and reads only the value at the start of each, the first channel. A last
  // frame cut short is left out.
  for (size_t at = rec.uDataOffset; at + rec.uFrameBytes <= vecBytes.size(); at += rec.uFrameBytes) {
    if (uBits == 16) {
      // Dividing by 32768 brings the 16-bit range to -1 up to just under 1: -32768 becomes -1 and
      // 16384 becomes 0.5. The 32-bit integers below are scaled the same way by 2 to the power 31,
      // so the loudness limits of the tests hold for either format.
      rec.vecSamples.push_back(float(int16_t(u16(at))) / 32768.0f);
    } else if (uFormat == 3) {
      float f = 0.0f;
      std::memcpy(&f, vecBytes.data() + at, 4);
      rec.vecSamples.push_back(f);
    } else {
      rec.vecSamples.push_back(float(int32_t(u32(at))) / 2147483648.0f);
    }
  }
  return rec;
}

// Each test gets a fixture of its own, and with it its own user folder, log folder and wave file.
// The settings travel by environment variables, so they have to be in place before the test calls
// runGameProgram.
class EffectsProgram : public testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    if (szData == nullptr) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    setenv("RIGWORK_USER_DIR", (m_user / "user").c_str(), 1);
    setenv("RIGWORK_LOG_DIR", (m_user / "logs").c_str(), 1);
    // The install folder is the one that holds the test data folder, hence the parent of the path
    // given.
    setenv("RIGWORK_INSTALL_DIR", std::filesystem::path(szData).parent_path().c_str(), 1);
    test_settings::capFrameRate(m_user.path());
    // None of these tests is about the caches a first start builds.
    start_cache::seed(m_user.path());
    m_wave = m_user / "heard.wav";
    std::ofstream conf(m_user / "alsoft.conf");
    conf << "[general]\ndrivers=wave\n[wave]\nfile=" << m_wave.string() << "\n";
    conf.close();
    // OpenAL Soft reads its settings from the file named here, which sends its output to the wave
    // file; the driver list set next names the same writer. SDL's own audio is given its dummy
    // driver, so neither needs a sound card.
    setenv("ALSOFT_CONF", (m_user / "alsoft.conf").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  void TearDown() override {
    // The environment belongs to the process and outlives the fixture: left set, a later test in
    // the same process would still be pointed at the settings file in this test's folder.
    unsetenv("ALSOFT_CONF");
    unsetenv("ALSOFT_DRIVERS");
    // Each test checks that its run ended well.
    if (!HasFailure()) start_cache::publish(m_user.path());
  }
  // The recording grows as the game plays, so its size at a moment marks that moment on the
  // sound's own time line, whatever the frame rate. Recording::frameAt turns the mark into a
  // sample index later. A file that does not exist yet counts as empty.
  uintmax_t waveSize() const {
    std::error_code error;
    const uintmax_t u = std::filesystem::file_size(m_wave, error);
    return error ? 0 : u;
  }
  TempDir m_user;
  std::filesystem::path m_wave;
};

// The hook is a state machine run once a frame: a step returns until its condition holds, then
// acts and moves to the next. It only gathers pictures, particle positions and file sizes; they
// are judged after the program has ended, when the wave file is complete. The order of the marks
// matters, since each stretch of sound is cut from one mark to the next.
TEST_F(EffectsProgram, AHammerKnockShowsItsDustWhereItsParticlesAreAndEveryBlowAndBlockIsHeard) {
  enum class Step {
    Menu,
    Loading,
    LookDown,
    Hammer,
    Still,
    Swing,
    Dust,
    Settled,
    Block,
    Place,
    Placed,
    Leaving
  };
  Step eStep = Step::Menu;
  int iFrames = 0, iStepFrames = 0, iMenuFrames = 0;
  std::string sFailed;
  Frame before, dust, after;
  std::vector<std::pair<float, float>> vecDust;
  std::vector<LocalEffect> vecKnocks;
  uintmax_t uQuietAt = 0, uSwungAt = 0, uPlacedAt = 0, uEndAt = 0;
  size_t uShapesBefore = 0;
  int32_t iBlockSlot = -1;
  bool bSwung = false;
  size_t uQueued = 0;
  float fLiveAtDust = 0.0f;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    // A last limit above the ones of the single steps, for a step that waits without its own. The
    // comparison is for equality so that it fires in one frame only, and it quits outright because
    // the menu may not be reachable.
    if (++iFrames == 6000) {
      sFailed = "out of frames at step " + std::to_string(int(eStep));
      game.getWindow()->postQuit();
    }
    ++iStepFrames;
    // The counter is raised before the step runs, so a new step sees 1 in its first frame.
    // Changing eStep without clearing it would carry the old step's waiting into the new one's
    // limits.
    auto next = [&](Step e) {
      eStep = e;
      iStepFrames = 0;
    };
    auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
    // Records the reason and leaves by way of the menu as a good run does, so that the program
    // still ends in order and the reason is reported by the check after it. Outside a game there
    // is nothing to leave, hence the test of pPlay.
    auto fail = [&](const std::string& s) {
      sFailed = s;
      if (pPlay) pPlay->requestLeave();
      next(Step::Leaving);
    };
    MyPlayer* pPlayer = g_rigworkMyPlayer;
    switch (eStep) {
    case Step::Menu: {
      if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown()) return;
      focus();
      auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get());
      // Inside the lambda a failed assertion returns from this call of the hook only. The step
      // stays as it was, so the next frame tries again until the frame limit ends the run.
      ASSERT_NE(pMenu, nullptr);
      pMenu->startNewCreativeGame();
      next(Step::Loading);
      return;
    }
    case Step::Loading:
      // The game state alone is not enough: the player must exist, have been given a character,
      // whose id is below 0 until then, and the loading screen must be gone.
      if (game.getCurrentStateType() != GameStateType::Game || pPlayer == nullptr ||
          pPlayer->getCharacterId() < 0 || game.getLoadingScreen()->isShown())
        return;
      focus();
      // The effects alone: the player's options silence the rest.
      for (const char* szGroup : {"Music", "Ambient", "GUI"})
        g_rigworkAudioManager->setAudioGroupVolume(szGroup, 0.0f);
      move(0, 726);
      next(Step::LookDown);
      return;
    case Step::LookDown:
      // Both are needed: the pitch shows that the motion has been taken in, and a valid look
      // target shows that there is something under the crosshair for the hammer and the block to
      // act on.
      if (pPlayer->getPitch() > -1.0f || !pPlayer->getLookTarget().valid) {
        if (iStepFrames > 600) fail("the view did not turn down to the ground");
        return;
      }
      key(SDL_SCANCODE_0, SDLK_0);
      next(Step::Hammer);
      return;
    case Step::Hammer:
      if (pPlayer->getInventory().getSelectedSlot() != MyPlayer::kSledgehammerSlot || !heldHammer(*pPlayer)) {
        if (iStepFrames > 600) fail("key 0 did not take the hammer into the hands");
        return;
      }
      next(Step::Still);
      return;
    case Step::Still:
      // The character's landing and the hammer's draw have passed; the scene stands still.
      if (iStepFrames == 60) uQuietAt = waveSize();
      // Frames 60 to 120 are the silence that the later sounds are measured against, so nothing
      // may be done in them that makes a sound.
      if (iStepFrames < 120) return;
      before = readFrame(game);
      keepShot(before, "effects-before");
      // Taking the effects empties the list, so whatever played before the swing cannot be counted
      // as its knock.
      g_rigworkEffectManager->takeLocalEffects();
      uSwungAt = waveSize();
      button(SDL_BUTTON_LEFT, true);
      next(Step::Swing);
      return;
    case Step::Swing: {
      // The press went out in the step before, so the button is down for a frame or two and then
      // let go. Held longer it would swing again, and the test expects exactly one knock.
      if (iStepFrames == 2) button(SDL_BUTTON_LEFT, false);
      for (LocalEffect& effect : g_rigworkEffectManager->takeLocalEffects())
        if (effect.sName == "Sledgehammer - Hit") vecKnocks.push_back(effect);
      const uint32_t uLive = g_rigworkParticleSystemManager->getParticleScene(0)->getLiveParticleCount();
      // These two feed only the failure text: they tell a press that swung nothing from a swing
      // whose blow was not queued or did not land.
      bSwung = bSwung || heldHammerSwinging(*pPlayer);
      uQueued = std::max(uQueued, g_rigworkMeleeManager->getQueuedCount());
      // The knock and its dust may show up in different frames. Knocks are gathered across frames,
      // so the step can wait until the dust has at least 8 live particles without losing the
      // knock.
      if (vecKnocks.empty() || uLive < 8) {
        if (iStepFrames > 900)
          fail("no knock and no dust after the swing: pitch " + std::to_string(pPlayer->getPitch()) + ", " +
               std::to_string(vecKnocks.size()) + " knocks, " + std::to_string(uLive) + " particles, swung " +
               std::to_string(bSwung) + ", queued " + std::to_string(uQueued));
        return;
      }
      next(Step::Dust);
      return;
    }
    case Step::Dust:
      // A few frames for the dust to spread.
      if (iStepFrames < 3) return;
      dust = readFrame(game);
      keepShot(dust, "effects-dust");
      fLiveAtDust = float(g_rigworkParticleSystemManager->getParticleScene(0)->getLiveParticleCount());
      // The particles drawn were last frame's: the projection of the particles now is within
      // the spread of one step.
      vecDust = projectedParticles(
          Mat4(glm::mat4(pPlay->getProjectionMatrix()) * glm::mat4(pPlay->getViewMatrix())), dust);
      next(Step::Settled);
      return;
    case Step::Settled:
      // The picture after the dust is comparable only when no particle is left in the scene. The
      // further wait of 60 frames runs from the start of the step, so it adds nothing when the
      // dust took longer than that.
      if (g_rigworkParticleSystemManager->getParticleScene(0)->getLiveParticleCount() != 0) {
        if (iStepFrames > 1200) fail("the dust never settled");
        return;
      }
      if (iStepFrames < 60) return;
      after = readFrame(game);
      keepShot(after, "effects-after");
      // Looks through the hotbar from the left and stops at the first block. The number keys
      // follow one another in both SDL lists, so slot 2 is taken with SDLK_1 + 2, the key 3.
      for (int32_t i = 0; i < MyPlayer::kPaintToolSlot && iBlockSlot < 0; ++i)
        if (g_rigworkShapeManager->isBlock(pPlayer->getHotbarItem(i))) iBlockSlot = i;
      if (iBlockSlot < 0) return fail("no block on the hotbar");
      key(SDL_Scancode(SDL_SCANCODE_1 + iBlockSlot), SDLK_1 + iBlockSlot);
      next(Step::Block);
      return;
    case Step::Block:
      if (pPlayer->getInventory().getSelectedSlot() != iBlockSlot ||
          pPlayer->getConstruction().getValidity() != Construction::Valid) {
        if (iStepFrames > 600) fail("the block's key did not take a block that can be built on the ground");
        return;
      }
      // The placement mark also ends the stretch in which the thud is looked for, so this wait
      // gives the thud room and keeps the click out of it.
      if (iStepFrames < 60) return;
      uShapesBefore = hostShapeCount();
      uPlacedAt = waveSize();
      button(SDL_BUTTON_LEFT, true);
      button(SDL_BUTTON_LEFT, false);
      next(Step::Place);
      return;
    case Step::Place:
      // Exactly one shape more is asked for. The count comes from the creation manager, so it
      // shows that the block was really built and not merely previewed.
      if (hostShapeCount() != uShapesBefore + 1) {
        if (iStepFrames > 600) fail("the click built no block");
        return;
      }
      next(Step::Placed);
      return;
    case Step::Placed:
      // Time for the placement's sound to reach the audio side and play through.
      if (iStepFrames < 90) return;
      uEndAt = waveSize();
      pPlay->requestLeave();
      next(Step::Leaving);
      return;
    case Step::Leaving:
      // The program is asked to quit only in the third frame back in the menu, after the world has
      // been left. Because of the equality the request is sent once.
      if (game.getCurrentStateType() == GameStateType::Menu && ++iMenuFrames == 3)
        game.getWindow()->postQuit();
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  EXPECT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  ASSERT_EQ(sFailed, "") << readAll(g_sLogFilePath);

  // Seen: the knock struck the ground ahead, and its dust covers pixels round where its particles
  // project, which stand as before once it has settled.
  ASSERT_EQ(vecKnocks.size(), 1u);
  ASSERT_TRUE(before.valid() && dust.valid() && after.valid());
  ASSERT_GE(vecDust.size(), 8u);
  // The box starts inside out, with its left beyond its right, so that the first point sets all
  // four sides.
  float fLeft = 1e9f, fTop = 1e9f, fRight = -1e9f, fBottom = -1e9f;
  for (const auto& [fX, fY] : vecDust) {
    fLeft = std::min(fLeft, fX), fRight = std::max(fRight, fX);
    fTop = std::min(fTop, fY), fBottom = std::max(fBottom, fY);
  }
  // A particle's billboard reaches past its centre: a margin of a tenth of the screen's height.
  const float fMargin = float(dust.uHeight) * 0.1f;
  // The margin is added before clamping, so the box stays within the picture. Particles that all
  // lie beyond one edge turn it inside out, which the two assertions below report as dust off the
  // screen.
  const int iLeft = std::max(0, int(fLeft - fMargin)),
            iRight = std::min(int(dust.uWidth) - 1, int(fRight + fMargin));
  const int iTop = std::max(0, int(fTop - fMargin)),
            iBottom = std::min(int(dust.uHeight) - 1, int(fBottom + fMargin));
  ASSERT_LT(iLeft, iRight) << "the dust is off the screen";
  ASSERT_LT(iTop, iBottom) << "the dust is off the screen";
  int iInside = 0, iOutside = 0, iSettledInside = 0;
  for (uint32_t y = 0; y < dust.uHeight; ++y)
    for (uint32_t x = 0; x < dust.uWidth; ++x) {
      const bool bIn = int(x) >= iLeft && int(x) <= iRight && int(y) >= iTop && int(y) <= iBottom;
      // A pixel counts as changed only when it differs by more than 24, which leaves out the small
      // flicker between two pictures of the same scene. The settled picture is counted inside the
      // box alone, where the dust was.
      if (dust.difference(before, x, y) > 24) (bIn ? iInside : iOutside) += 1;
      if (bIn && after.difference(before, x, y) > 24) ++iSettledInside;
    }
  const int iBox = (iRight - iLeft + 1) * (iBottom - iTop + 1);
  // The limit grows with the box: one of 200 by 150 pixels needs more than 30000 / 20 = 1500
  // changed pixels, while for boxes under 6000 pixels the floor of 300 holds.
  EXPECT_GT(iInside, std::max(300, iBox / 20))
      << vecDust.size() << " particles (" << fLiveAtDust << " live) in [" << iLeft << "," << iRight << "]x["
      << iTop << "," << iBottom << "]";
  EXPECT_LT(iOutside, iInside) << "the change is not where the particles are";
  EXPECT_LT(iSettledInside, iInside / 5) << "what the dust covered did not come back";

  // Heard: silence before the swing, the thud after it and the click after the block's placing.
  const Recording heard = readWave(m_wave);
  ASSERT_GT(heard.uRate, 0u) << "no wave file was written at " << m_wave;
  // Half the expected length is enough here. The check catches a writer that stopped early, for
  // which the later stretches would be empty and read as silence.
  ASSERT_GT(heard.vecSamples.size(), heard.frameAt(uEndAt) / 2);
  const float fQuiet = heard.loudest(heard.frameAt(uQuietAt), heard.frameAt(uSwungAt));
  const float fKnock = heard.loudest(heard.frameAt(uSwungAt), heard.frameAt(uPlacedAt));
  const float fPlaced = heard.loudest(heard.frameAt(uPlacedAt), heard.frameAt(uEndAt));
  // The fixed limits and the ratio work together: a quiet stretch at 0.0019 passes the first
  // check, but the sounds must then exceed 0.0152 and not just 0.01.
  EXPECT_LT(fQuiet, 0.002f);
  EXPECT_GT(fKnock, 0.01f);
  EXPECT_GT(fPlaced, 0.01f);
  EXPECT_GT(fKnock, fQuiet * 8.0f);
  EXPECT_GT(fPlaced, fQuiet * 8.0f);
}

// Runs the same kind of frame-by-frame steps, but holds the button until the block breaks. It then
// takes three pictures: chips in flight, chips at rest and chips gone. The picture with the chips
// gone serves as the background for the resting one, so the broken block itself does not count as
// a difference.
TEST_F(EffectsProgram, AHammerBreaksAWoodBlockWhoseChipsFlyRestOnTheGroundWhereTheyAreDrawnAndGo) {
  enum class Step { Menu, Loading, LookDown, Block, Place, Hammer, Swing, Flying, Resting, Gone, Leaving };
  const Uuid wood = Uuid::parse("8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8");
  Step eStep = Step::Menu;
  int iFrames = 0, iStepFrames = 0, iMenuFrames = 0, iSwings = 0;
  bool bWasSwinging = false;
  std::string sFailed;
  Frame flying, resting, gone;
  std::vector<Vec3> vecFlying, vecResting;
  std::vector<std::pair<float, float>> vecRestingOnScreen;
  size_t uShapesBefore = 0, uPieces = 0;
  uint32_t uBlockColour = 0;
  float fGround = 0.0f;
  std::vector<Vec4> vecChipColours;
  int32_t iBlockSlot = -1;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 8000) {
      sFailed = "out of frames at step " + std::to_string(int(eStep));
      game.getWindow()->postQuit();
    }
    ++iStepFrames;
    auto next = [&](Step e) {
      eStep = e;
      iStepFrames = 0;
    };
    auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
    auto fail = [&](const std::string& s) {
      sFailed = s;
      if (pPlay) pPlay->requestLeave();
      next(Step::Leaving);
    };
    MyPlayer* pPlayer = g_rigworkMyPlayer;
    switch (eStep) {
    case Step::Menu: {
      if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown()) return;
      focus();
      auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get());
      ASSERT_NE(pMenu, nullptr);
      pMenu->startNewCreativeGame();
      next(Step::Loading);
      return;
    }
    case Step::Loading:
      if (game.getCurrentStateType() != GameStateType::Game || pPlayer == nullptr ||
          pPlayer->getCharacterId() < 0 || game.getLoadingScreen()->isShown())
        return;
      focus();
      move(0, 726);
      next(Step::LookDown);
      return;
    case Step::LookDown:
      if (pPlayer->getPitch() > -1.0f || !pPlayer->getLookTarget().valid) {
        if (iStepFrames > 600) fail("the view did not turn down to the ground");
        return;
      }
      // The height of the ground under the crosshair, taken before the block stands there; the
      // resting chips are measured against it at the end.
      fGround = pPlayer->getLookTarget().pointWorld.z();
      // A wood block on a key not taken, as the inventory window puts one there.
      iBlockSlot = pPlayer->getInventory().getSelectedSlot() == 1 ? 2 : 1;
      pPlayer->getInventory().setHotbarItem(uint32_t(iBlockSlot), wood);
      key(SDL_Scancode(SDL_SCANCODE_1 + iBlockSlot), SDLK_1 + iBlockSlot);
      next(Step::Block);
      return;
    case Step::Block:
      if (pPlayer->getInventory().getSelectedSlot() != iBlockSlot ||
          pPlayer->getConstruction().getValidity() != Construction::Valid) {
        if (iStepFrames > 600) fail("the block's key did not take a block that can be built on the ground");
        return;
      }
      // The world's own creations have come in by then.
      if (iStepFrames < 240) return;
      uShapesBefore = hostShapeCount();
      button(SDL_BUTTON_LEFT, true);
      button(SDL_BUTTON_LEFT, false);
      next(Step::Place);
      return;
    case Step::Place:
      if (hostShapeCount() <= uShapesBefore) {
        if (iStepFrames > 600)
          fail("the click built no block: " + std::to_string(hostShapeCount()) + " shapes, " +
               std::to_string(uShapesBefore) + " before");
        return;
      }
      // The placed block's colour is read from its shape now, while it still exists, for the
      // comparison with the chips. It is found by its type, so a wood block elsewhere in the world
      // could be the one read last.
      for (int32_t iBody : g_rigworkCreationManager->getBodyIds())
        for (const auto& pShape : g_rigworkCreationManager->getBodyChildShapes(iBody))
          if (pShape->getUuid() == wood) uBlockColour = pShape->getColor();
      key(SDL_SCANCODE_0, SDLK_0);
      next(Step::Hammer);
      return;
    case Step::Hammer:
      if (pPlayer->getInventory().getSelectedSlot() != MyPlayer::kSledgehammerSlot || !heldHammer(*pPlayer)) {
        if (iStepFrames > 600) fail("key 0 did not take the hammer into the hands");
        return;
      }
      if (iStepFrames < 90) return;
      next(Step::Swing);
      return;
    case Step::Swing:
      // The button held down swings blow after blow at the block until it breaks (wood gives way
      // to one blow in four).
      if (g_rigworkDebrisManager->getDebrisCount() > 0) {
        button(SDL_BUTTON_LEFT, false);
        next(Step::Flying);
        return;
      }
      // Pressed once, in the first frame of the step, and then left down. The debris is looked for
      // before this, so the release is sent in the frame that first sees chips.
      if (iStepFrames == 1) button(SDL_BUTTON_LEFT, true);
      {
        const bool bSwinging = heldHammerSwinging(*pPlayer);
        // Counts only the change from not swinging to swinging: the frames no, yes, yes, no, yes
        // make two blows.
        iSwings += bSwinging && !bWasSwinging;
        bWasSwinging = bSwinging;
      }
      // With one chance in four for each blow, forty blows in a row without a break would happen
      // about once in a hundred thousand runs (0.75 to the power 40). The button is let go before
      // the step fails, since nothing later would release it.
      if (iSwings > 40 || iStepFrames > 4000) {
        button(SDL_BUTTON_LEFT, false);
        fail(std::to_string(iSwings) + " blows did not break the block or threw no chips");
      }
      return;
    case Step::Flying:
      // Six frames let the chips leave the block. Their positions, colours and number are all
      // taken in this one frame, so that they agree; the number is what the resting step holds the
      // chips to.
      if (iStepFrames < 6) return;
      flying = readFrame(game);
      keepShot(flying, "h43-chips-flying");
      vecFlying = debrisParticles(&vecChipColours);
      uPieces = g_rigworkDebrisManager->getDebrisCount();
      next(Step::Resting);
      return;
    case Step::Resting: {
      // The dust has settled and the chips lie still.
      // (Frames are counted, not seconds: on a loaded machine one frame may take half a second of
      // game time, so the chips are looked at as soon as they lie still and the dust is gone.)
      bool bAtRest = false;
      const size_t uChips = debrisParticles(nullptr, &bAtRest).size();
      const uint32_t uLive = g_rigworkParticleSystemManager->getParticleScene(0)->getLiveParticleCount();
      // Three things must hold at once: no chip has gone, all of them lie still, and nothing but
      // chips is alive in the scene. The last means the dust is gone and cannot cover them in the
      // picture.
      if (uChips != uPieces || !bAtRest || uLive != uChips) {
        // A number of chips that differs from the first count cannot mend by waiting, so it fails
        // at once; chips still moving are given 900 frames.
        if (uChips != uPieces || iStepFrames > 900) {
          std::string sChips;
          for (const Vec3& p : debrisParticles())
            sChips +=
                " (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ")";
          fail("the chips did not come to rest, or went before they did: " +
               std::to_string(g_rigworkDebrisManager->getDebrisCount()) + " bodies of " +
               std::to_string(uPieces) + ", at rest " + std::to_string(bAtRest) + ", flying at" +
               [&] {
                 // A lambda called on the spot, which lists the heights of the chips in flight
                 // inside the message. Beside the present positions they show whether the chips
                 // fell at all.
                 std::string s;
                 for (const Vec3& p : vecFlying)
                   s += " " + std::to_string(p.z);
                 return s;
               }() +
               ", now" + sChips);
        }
        return;
      }
      resting = readFrame(game);
      keepShot(resting, "h43-chips");
      vecResting = debrisParticles();
      const Mat4 viewProjection(glm::mat4(pPlay->getProjectionMatrix()) * glm::mat4(pPlay->getViewMatrix()));
      for (const Vec3& p : vecResting) {
        const glm::vec4 clip = glm::mat4(viewProjection) * glm::vec4(glm::vec3(p), 1.0f);
        if (clip.w < 0.05f) continue;
        vecRestingOnScreen.emplace_back((clip.x / clip.w * 0.5f + 0.5f) * float(resting.uWidth),
                                        (0.5f - clip.y / clip.w * 0.5f) * float(resting.uHeight));
      }
      next(Step::Gone);
      return;
    }
    case Step::Gone:
      // The bodies and the drawn particles are held by different managers, so both have to be
      // empty before the background picture is taken.
      if (g_rigworkDebrisManager->getDebrisCount() != 0 || !debrisParticles().empty()) {
        if (iStepFrames > 1200) fail("the chips never went");
        return;
      }
      if (iStepFrames < 30) return;
      gone = readFrame(game);
      keepShot(gone, "h43-chips-gone");
      pPlay->requestLeave();
      next(Step::Leaving);
      return;
    case Step::Leaving:
      if (game.getCurrentStateType() == GameStateType::Menu && ++iMenuFrames == 3)
        game.getWindow()->postQuit();
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  EXPECT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  ASSERT_EQ(sFailed, "") << readAll(g_sLogFilePath);

  // The blow threw several chips in the block's colour (stored red in the low byte), and they came
  // down: each rests on the ground the block stood on (a chip is a tenth of a metre across; the ground
  // may slope a little).
  ASSERT_GE(uPieces, 3u);
  ASSERT_FALSE(vecChipColours.empty());
  // Each turn of the loop takes one byte of the colour, the lowest first. For 0x336699 that is red
  // 0x99 = 153 / 255 = 0.6, then green 0x66 = 0.4, then blue 0x33 = 0.2. The first chip stands for
  // the rest.
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(vecChipColours[0][c], float((uBlockColour >> (8 * c)) & 0xFF) / 255.0f, 0.01f)
        << std::hex << uBlockColour;
  ASSERT_EQ(vecFlying.size(), uPieces);
  ASSERT_EQ(vecResting.size(), uPieces) << "a chip went before it came to rest";
  for (const Vec3& p : vecResting) {
    EXPECT_GT(p.z, fGround - 0.06f);
    EXPECT_LT(p.z, fGround + 0.12f);
  }
  // Seen: where the resting chips project the picture changes when they go, and little changes
  // away from them.
  ASSERT_TRUE(resting.valid() && gone.valid());
  ASSERT_GE(vecRestingOnScreen.size(), 2u) << "the chips lie out of view";
  // The reach round a chip follows the picture's size: at a height of 720 it is 28.8 pixels.
  const float fReach = float(resting.uHeight) * 0.04f;
  int iNear = 0, iFar = 0, iChipsSeen = 0;
  std::vector<int> vecPerChip(vecRestingOnScreen.size(), 0);
  for (uint32_t y = 0; y < resting.uHeight; ++y)
    for (uint32_t x = 0; x < resting.uWidth; ++x) {
      if (resting.difference(gone, x, y) <= 24) continue;
      bool bNear = false;
      // The loop does not stop at the first chip found, because a pixel within reach of two chips
      // is counted for both. In the total of near pixels it is counted once.
      for (size_t i = 0; i < vecRestingOnScreen.size(); ++i)
        if (std::hypot(float(x) - vecRestingOnScreen[i].first, float(y) - vecRestingOnScreen[i].second) <
            fReach) {
          bNear = true;
          ++vecPerChip[i];
        }
      (bNear ? iNear : iFar) += 1;
    }
  for (int i : vecPerChip)
    iChipsSeen += i >= 8;
  // Half the chips are enough, since one may lie behind another or project past the edge of the
  // screen. A chip counts as seen from 8 changed pixels on, so a few stray ones do not make it so.
  EXPECT_GE(iChipsSeen, int(vecRestingOnScreen.size()) / 2) << iNear << " near, " << iFar << " far";
  EXPECT_GT(iNear, 80);
  EXPECT_LT(iFar, iNear);
}

} // namespace

// A client script of the local player plays a sound and starts a particle system at the point the
// player looks at on the ground: the sound is heard in the wave file after a silence, and the dust
// is drawn round where its particles project.
TEST_F(EffectsProgram, AClientScriptsSoundIsHeardAndItsParticlesAreDrawnWhereTheyProject) {
  // Fewer steps than the hammer's test, as the script needs no tool in the hands. The picture and
  // the sound mark before the script are taken in the same frame in which it runs, so all that
  // differs afterwards falls after them.
  enum class Step { Menu, Loading, LookDown, Still, Drawn, Heard, Leaving };
  Step eStep = Step::Menu;
  int iFrames = 0, iStepFrames = 0, iMenuFrames = 0;
  std::string sFailed;
  Frame before, drawn;
  std::vector<std::pair<float, float>> vecDrawn;
  uintmax_t uQuietAt = 0, uScriptAt = 0, uEndAt = 0;
  GameProgramHooks hooks;
  // At the frame's end, once the game's logic task has finished: the VM the script runs in is the
  // logic task's while it runs. The back buffer still holds the frame just presented.
  hooks.onFrameEnded = [&](Rigwork& game) {
    if (++iFrames == 6000) {
      sFailed = "out of frames at step " + std::to_string(int(eStep));
      game.getWindow()->postQuit();
    }
    ++iStepFrames;
    auto next = [&](Step e) {
      eStep = e;
      iStepFrames = 0;
    };
    auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
    auto fail = [&](const std::string& s) {
      sFailed = s;
      if (pPlay) pPlay->requestLeave();
      next(Step::Leaving);
    };
    MyPlayer* pPlayer = g_rigworkMyPlayer;
    switch (eStep) {
    case Step::Menu: {
      if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown()) return;
      focus();
      auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get());
      ASSERT_NE(pMenu, nullptr);
      pMenu->startNewCreativeGame();
      next(Step::Loading);
      return;
    }
    case Step::Loading:
      if (game.getCurrentStateType() != GameStateType::Game || pPlayer == nullptr ||
          pPlayer->getCharacterId() < 0 || game.getLoadingScreen()->isShown())
        return;
      focus();
      for (const char* szGroup : {"Music", "Ambient", "GUI"})
        g_rigworkAudioManager->setAudioGroupVolume(szGroup, 0.0f);
      move(0, 726);
      next(Step::LookDown);
      return;
    case Step::LookDown:
      if (pPlayer->getPitch() > -1.0f || !pPlayer->getLookTarget().valid) {
        if (iStepFrames > 600) fail("the view did not turn down to the ground");
        return;
      }
      next(Step::Still);
      return;
    case Step::Still: {
      if (iStepFrames == 60) uQuietAt = waveSize();
      if (iStepFrames < 120) return;
      before = readFrame(game);
      keepShot(before, "script-effects-before");
      uScriptAt = waveSize();
      const btVector3& point = pPlayer->getLookTarget().pointWorld;
      lua_State* L = g_rigworkLuaManager->getLuaVM()->getState();
      // The point is raised a tenth of a metre so that the particles do not start in the ground.
      // It is handed over as a global, which lua_setglobal also takes off the stack; that must
      // happen before runInPlayerScript, which clears the stack when it is done.
      ScriptApi::pushVec3(L, Vec3(point.x(), point.y(), point.z() + 0.1f));
      lua_setglobal(L, "sm_effectPoint");
      const std::string sError = runInPlayerScript(
          *pPlayer,
          "bv.audio.play('Construction - Block placed', sm_effectPoint)\n"
          "bv.particle.createParticle('collision_dust', sm_effectPoint, nil, bv.color.new(1, 0.2, 0.2, 1))");
      if (!sError.empty()) return fail("the script failed: " + sError);
      next(Step::Drawn);
      return;
    }
    case Step::Drawn:
      // The particle count proves that the system started, and the four frames give it time to
      // spread before the picture.
      if (g_rigworkParticleSystemManager->getParticleScene(0)->getLiveParticleCount() < 4 ||
          iStepFrames < 4) {
        if (iStepFrames > 600) fail("the script's particle system shows no particles");
        return;
      }
      drawn = readFrame(game);
      keepShot(drawn, "script-effects-drawn");
      // The picture and the projection are taken in the same call, after the frame has ended, so
      // the matrices and the particles belong to the frame that was read.
      vecDrawn = projectedParticles(
          Mat4(glm::mat4(pPlay->getProjectionMatrix()) * glm::mat4(pPlay->getViewMatrix())), drawn);
      next(Step::Heard);
      return;
    case Step::Heard:
      // Time for the sound to reach the audio side and play through.
      if (iStepFrames < 90) return;
      uEndAt = waveSize();
      pPlay->requestLeave();
      next(Step::Leaving);
      return;
    case Step::Leaving:
      if (game.getCurrentStateType() == GameStateType::Menu && ++iMenuFrames == 3)
        game.getWindow()->postQuit();
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  EXPECT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  ASSERT_EQ(sFailed, "") << readAll(g_sLogFilePath);

  // Seen: pixels changed round where the particles project, more than elsewhere.
  ASSERT_TRUE(before.valid() && drawn.valid());
  ASSERT_GE(vecDrawn.size(), 4u);
  float fLeft = 1e9f, fTop = 1e9f, fRight = -1e9f, fBottom = -1e9f;
  // The same box as for the hammer's dust: the extremes of the projected points, widened by a
  // tenth of the height and cut to the picture.
  for (const auto& [fX, fY] : vecDrawn) {
    fLeft = std::min(fLeft, fX), fRight = std::max(fRight, fX);
    fTop = std::min(fTop, fY), fBottom = std::max(fBottom, fY);
  }
  const float fMargin = float(drawn.uHeight) * 0.1f;
  const int iLeft = std::max(0, int(fLeft - fMargin)),
            iRight = std::min(int(drawn.uWidth) - 1, int(fRight + fMargin));
  const int iTop = std::max(0, int(fTop - fMargin)),
            iBottom = std::min(int(drawn.uHeight) - 1, int(fBottom + fMargin));
  ASSERT_LT(iLeft, iRight) << "the particles are off the screen";
  ASSERT_LT(iTop, iBottom) << "the particles are off the screen";
  int iInside = 0, iOutside = 0;
  for (uint32_t y = 0; y < drawn.uHeight; ++y)
    for (uint32_t x = 0; x < drawn.uWidth; ++x)
      if (drawn.difference(before, x, y) > 24)
        (int(x) >= iLeft && int(x) <= iRight && int(y) >= iTop && int(y) <= iBottom ? iInside : iOutside) +=
            1;
  EXPECT_GT(iInside, 200) << vecDrawn.size() << " particles in [" << iLeft << "," << iRight << "]x[" << iTop
                          << "," << iBottom << "]";
  EXPECT_LT(iOutside, iInside) << "the change is not where the particles are";

  // Heard: silence before the script, its sound after.
  const Recording heard = readWave(m_wave);
  ASSERT_GT(heard.uRate, 0u) << "no wave file was written at " << m_wave;
  // The first stretch ends and the second begins at the same mark, taken just before the script
  // ran, so its sound cannot fall into the silence.
  const float fQuiet = heard.loudest(heard.frameAt(uQuietAt), heard.frameAt(uScriptAt));
  const float fPlayed = heard.loudest(heard.frameAt(uScriptAt), heard.frameAt(uEndAt));
  EXPECT_LT(fQuiet, 0.002f);
  EXPECT_GT(fPlayed, 0.01f);
  EXPECT_GT(fPlayed, fQuiet * 8.0f);
}

// An effect whose part shows a shape of the shape database, played in the running game: the game's
// own effect part renderables draw the shape (a metre of concrete, in red) where the effect stands,
// on the ground the player looks at; a part showing a garment of the customisation catalogue makes
// its garment; no part of either effect misses its manager.
TEST_F(EffectsProgram, AShapeEffectPartIsDrawnWhereItsEffectStandsThroughTheGamesOwnManager) {
  // Two effects are played one after the other at the same spot, each with its own picture of the
  // empty scene before it. The effect pointer is shared by both, so the first is destroyed and
  // dropped before the second is made. The boxes to check are worked out from matrices and bounds
  // saved in the run, as the scene no longer exists when they are used.
  enum class Step { Menu, Loading, LookDown, Still, Drawn, GarmentStill, GarmentDrawn, Leaving };
  Step eStep = Step::Menu;
  int iFrames = 0, iStepFrames = 0, iMenuFrames = 0, iWait = 0;
  bool bCentred = false;
  std::string sFailed;
  Frame before, drawn, garmentBefore, garmentDrawn;
  size_t uGarments = 0;
  Aabb garmentBox;
  std::string sGarmentState;
  Mat4 garmentViewProjection(1.0f);
  Vec3 centre(NAN);
  Mat4 viewProjection(1.0f);
  std::shared_ptr<Effect> pEffect;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 6000) {
      sFailed = "out of frames at step " + std::to_string(int(eStep));
      game.getWindow()->postQuit();
    }
    ++iStepFrames;
    auto next = [&](Step e) {
      eStep = e;
      iStepFrames = 0;
    };
    auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
    auto fail = [&](const std::string& s) {
      sFailed = s;
      if (pPlay) pPlay->requestLeave();
      next(Step::Leaving);
    };
    MyPlayer* pPlayer = g_rigworkMyPlayer;
    switch (eStep) {
    case Step::Menu: {
      if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown()) return;
      focus();
      auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get());
      ASSERT_NE(pMenu, nullptr);
      pMenu->startNewCreativeGame();
      next(Step::Loading);
      return;
    }
    case Step::Loading:
      if (game.getCurrentStateType() != GameStateType::Game || pPlayer == nullptr ||
          pPlayer->getCharacterId() < 0 || game.getLoadingScreen()->isShown())
        return;
      focus();
      move(0, 500);
      next(Step::LookDown);
      return;
    case Step::LookDown:
      // A flatter view than in the other tests, with a smaller motion and a higher limit.
      if (pPlayer->getPitch() > -0.6f || !pPlayer->getLookTarget().valid) {
        if (iStepFrames > 600) fail("the view did not turn down to the ground");
        return;
      }
      next(Step::Still);
      return;
    case Step::Still: {
      if (iStepFrames < 60) return;
      before = readFrame(game);
      const btVector3& point = pPlayer->getLookTarget().pointWorld;
      // The cube is a metre high and placed by its centre, so half a metre above the ground puts
      // its lower face on the ground.
      centre = Vec3(point.x(), point.y(), point.z() + 0.5f);
      // The two effects are given as text here and read in under their own names. The part's name
      // is left empty and the thing to show is set through the uuid parameter on the effect.
      Json::Value set;
      Json::Reader().parse(R"({"Program - Shape": {"effectList": [{"type": "shapeRenderable", "name": ""}]},
          "Program - Garment": {"effectList": [{"type": "customizationRenderable", "name": ""}]}})",
                           set);
      g_rigworkEffectManager->readEffectSet(set, "program/effects.json", false, 0);
      pEffect = g_rigworkEffectManager->createEffect(
          "Program - Shape", uint16_t(g_rigworkClientWorld->getVisibleWorldId()), 0, EffectHost::None, -1);
      if (!pEffect) return fail("the effect was not made");
      pEffect->setParameter(EffectManager::hashName("uuid"),
                            ParamValue::makeUuid(Uuid::parse("4fb73361-df4a-58ab-a0ea-a64754965521")));
      // A size of 4 gives the cube that the checks take to be one metre wide, so one unit of this
      // parameter is a quarter of a metre. The parameters are set before start, so the effect
      // begins with its shape, size and colour known.
      pEffect->setParameter(EffectManager::hashName("RenderableSize"), ParamValue::makeVec3(Vec3(4.0f)));
      pEffect->setParameter(EffectManager::hashName("color"),
                            ParamValue::makeColor(Vec4(1.0f, 0.0f, 0.0f, 1.0f)));
      pEffect->setPosition(centre);
      pEffect->start(0.0f);
      next(Step::Drawn);
      return;
    }
    case Step::Drawn:
      if (!pEffect->isPlaying() || iStepFrames < 10) {
        if (iStepFrames > 600) fail("the effect never played");
        return;
      }
      drawn = readFrame(game);
      keepShot(drawn, "shape-effect");
      viewProjection = Mat4(glm::mat4(pPlay->getProjectionMatrix()) * glm::mat4(pPlay->getViewMatrix()));
      // Taken away while the game is still running, so that its drawing is gone from the pictures
      // that follow and the pointer holds nothing when the garment's effect is stored in it.
      pEffect->destroy();
      pEffect.reset();
      next(Step::GarmentStill);
      return;
    case Step::GarmentStill:
      // The cube gone: a jacket of the customisation catalogue, standing where the cube was.
      if (iStepFrames < 10) return;
      // A fresh background without the cube. Compared with the first picture instead, anything
      // that had changed since then would count against the garment.
      garmentBefore = readFrame(game);
      pEffect = g_rigworkEffectManager->createEffect(
          "Program - Garment", uint16_t(g_rigworkClientWorld->getVisibleWorldId()), 0, EffectHost::None, -1);
      if (!pEffect) return fail("the garment effect was not made");
      pEffect->setParameter(EffectManager::hashName("uuid"),
                            ParamValue::makeUuid(Uuid::parse("6413e3f6-1eb9-4bf4-8c17-88f32e31f458")));
      // Stood up on its pose's feet, whose jacket is 1.1 to 1.5 m up: lowered so that the jacket
      // stands over the ground the view looks down at.
      pEffect->setPosition(centre - Vec3(0.0f, 0.0f, 1.3f));
      // A quarter turn about x takes the y axis onto z: the garment's pose stands along y, while
      // the world's up is z.
      pEffect->setRotation(glm::angleAxis(1.5707964f, glm::vec3(1.0f, 0.0f, 0.0f)));
      pEffect->start(0.0f);
      next(Step::GarmentDrawn);
      return;
    case Step::GarmentDrawn: {
      if (!pEffect->isPlaying() || iStepFrames < 10) {
        if (iStepFrames > 600) fail("the garment effect never played");
        return;
      }
      // Counted afresh in each frame, as this step runs many times for the same effect; a running
      // sum would exceed the one garment expected.
      uGarments = 0;
      const void* pGarment = nullptr;
      Vec3 centring(0.0f);
      for (const auto& pInstance : pEffect->getInstances())
        if (pInstance) {
          uGarments += pInstance->getGarments().size();
          if (!pInstance->getGarments().empty()) {
            pGarment = pInstance->getGarments()[0].pGarment;
            centring = Vec3(pInstance->getGarments()[0].fOffsetX, 0.0f, pInstance->getGarments()[0].fOffsetZ);
          }
        }
      // The part moves the garment by the centre of its catalogue bounds (fitted for the interface):
      // the effect stands that much the other way, so that the jacket stays over the ground.
      if (!bCentred && pGarment != nullptr) {
        // The flag makes the shift happen once, in the first frame in which the garment exists, as
        // its offset cannot be read before. The waiting starts over, because pictures of the old
        // place are of no use.
        bCentred = true;
        pEffect->setPosition(centre - Vec3(0.0f, 0.0f, 1.3f) - centring);
        iWait = 0;
        return;
      }
      // Drawn once its garment's part is placed visible: a few frames more for the frame to show it.
      const AnimatedMesh* pMesh = EffectGarments::meshOf(pGarment);
      const SkinnedModel* pModel = EffectGarments::modelOf(pGarment);
      const AnimatedMesh::Part* pPart = pMesh ? pMesh->getPart(1) : nullptr;
      const RenderHandle* pHandle = pModel ? pModel->getHandle(1) : nullptr;
      const rend::Renderable* pRenderable = pHandle ? pHandle->getRenderable().get() : nullptr;
      // Kept outside the hook and refreshed each frame, so that a check made after the run can
      // still tell how far the garment got.
      sGarmentState = pPart == nullptr ? "no garment part"
                      : pRenderable == nullptr
                          ? "no renderable listed"
                          : std::string("bound ") + std::to_string(pPart->bBound) + ", bones " +
                                std::to_string(pPart->uBoneCount) + ", bone buffer " +
                                (pPart->pGpuBoneBuffer ? "made" : "missing") + ", colour buffer " +
                                (pPart->pGpuColorBuffer ? "made" : "missing") + ", placed visible " +
                                std::to_string(int(pRenderable->m_bVisible));
      // The count stands last in the chain, so it rises only in frames where the garment is
      // listed, visible and has an instance. It lets the fourth such frame through. The tests
      // before it also guard the use of the first instance below.
      if (pRenderable == nullptr || pRenderable->m_bVisible == 0 || pRenderable->m_vecInstances.empty() ||
          ++iWait < 4) {
        if (iStepFrames > 600) fail("the garment was never placed visible: " + sGarmentState);
        return;
      }
      garmentDrawn = readFrame(game);
      keepShot(garmentDrawn, "garment-effect");
      // The box is built from the part's own bounds and the place it was really drawn at, not from
      // the position set on the effect, so it follows whatever offsets were applied on the way.
      garmentBox = Aabb::transform(pPart->bounds, pRenderable->m_vecInstances[0].m_transform.makeMatrix());
      garmentViewProjection =
          Mat4(glm::mat4(pPlay->getProjectionMatrix()) * glm::mat4(pPlay->getViewMatrix()));
      pEffect->destroy();
      pEffect.reset();
      pPlay->requestLeave();
      next(Step::Leaving);
      return;
    }
    case Step::Leaving:
      if (game.getCurrentStateType() == GameStateType::Menu && ++iMenuFrames == 3)
        game.getWindow()->postQuit();
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  EXPECT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  const std::string sLog = readAll(g_sLogFilePath);
  ASSERT_EQ(sFailed, "") << sLog;
  // These searches catch a part that was left out with a mere line in the log, which the pictures
  // alone might not explain.
  EXPECT_EQ(sLog.find("No ShapeRenderable manager initialized"), std::string::npos) << sLog;
  EXPECT_EQ(sLog.find("Failed to create effect part renderable"), std::string::npos) << sLog;
  EXPECT_EQ(sLog.find("No customization manager initialized"), std::string::npos) << sLog;
  EXPECT_EQ(sLog.find("Failed to create effect customization renderable"), std::string::npos) << sLog;
  ASSERT_TRUE(before.valid() && drawn.valid());

  // The cube's projection: its pixels turned red; beside it the frame is as before.
  float fLeft = 1e9f, fTop = 1e9f, fRight = -1e9f, fBottom = -1e9f;
  // The three low bits of i choose the side along x, y and z: 5 is binary 101, so it takes +x, -y
  // and +z. Eight turns give all the corners.
  for (int i = 0; i < 8; ++i) {
    const glm::vec4 corner(centre.x + ((i & 1) ? 0.5f : -0.5f), centre.y + ((i & 2) ? 0.5f : -0.5f),
                           centre.z + ((i & 4) ? 0.5f : -0.5f), 1.0f);
    const glm::vec4 clip = glm::mat4(viewProjection) * corner;
    const float fX = (clip.x / clip.w * 0.5f + 0.5f) * float(drawn.uWidth);
    const float fY = (0.5f - clip.y / clip.w * 0.5f) * float(drawn.uHeight);
    fLeft = std::min(fLeft, fX), fRight = std::max(fRight, fX);
    fTop = std::min(fTop, fY), fBottom = std::max(fBottom, fY);
  }
  // An area of more than 400 pixels, such as 20 by 20, is needed for the shares counted below to
  // mean anything.
  ASSERT_GT((fRight - fLeft) * (fBottom - fTop), 400.0f) << "the cube is in view";
  int iInside = 0, iRed = 0, iOutside = 0, iOutsideChanged = 0;
  const float fMargin = 4.0f;
  for (uint32_t y = 0; y < drawn.uHeight; ++y)
    for (uint32_t x = 0; x < drawn.uWidth; ++x) {
      const float fX = float(x) + 0.5f, fY = float(y) + 0.5f;
      const bool bIn = fX > fLeft && fX < fRight && fY > fTop && fY < fBottom;
      // Pixels up to 4 outside the box are in neither count, so the soft edge of the cube does not
      // count as a change beside it.
      const bool bNear =
          fX > fLeft - fMargin && fX < fRight + fMargin && fY > fTop - fMargin && fY < fBottom + fMargin;
      if (bIn) {
        ++iInside;
        const auto p = drawn.at(int(x), int(y));
        // Red must be more than twice each other channel plus 10, which the lit and the shaded
        // faces can both meet: 200, 60, 60 passes, as 200 is over 130, while 200, 100, 100 fails
        // against 210. The comparison with the earlier picture leaves out ground that was red
        // already.
        iRed += drawn.difference(before, x, y) > 24 && p[0] > 2 * p[1] + 10 && p[0] > 2 * p[2] + 10;
      } else if (!bNear && y < drawn.uHeight * 4 / 5) {
        // Above the hotbar: the world beside the cube.
        ++iOutside;
        iOutsideChanged += drawn.difference(before, x, y) > 24;
      }
    }
  // A cube fills at least a third of its box's projection.
  EXPECT_GT(iRed, iInside / 3) << iRed << " of " << iInside;
  // One pixel in fifty may differ beside the cube, which leaves room for movement elsewhere in the
  // world.
  EXPECT_LT(iOutsideChanged, iOutside / 50) << iOutsideChanged << " of " << iOutside;

  // The jacket: its garment is made through the game's catalogue and drawn where its posed bones
  // put it: the pixels inside their box (widened by a hand's breadth for the skin) change, little
  // beside it does.
  EXPECT_EQ(uGarments, 1u);
  ASSERT_TRUE(garmentBefore.valid() && garmentDrawn.valid()) << sGarmentState;
  fLeft = 1e9f, fTop = 1e9f, fRight = -1e9f, fBottom = -1e9f;
  // The 0.4 is spread over both sides, so the box grows by 0.2 metres in each direction about its
  // middle.
  const Vec3 wide = garmentBox.m_max - garmentBox.m_min + Vec3(0.4f);
  const Vec3 middle = 0.5f * (garmentBox.m_min + garmentBox.m_max);
  for (int i = 0; i < 8; ++i) {
    const glm::vec4 corner(middle.x + ((i & 1) ? 0.5f : -0.5f) * wide.x,
                           middle.y + ((i & 2) ? 0.5f : -0.5f) * wide.y,
                           middle.z + ((i & 4) ? 0.5f : -0.5f) * wide.z, 1.0f);
    const glm::vec4 clip = glm::mat4(garmentViewProjection) * corner;
    // The projection divides by w, so a corner at or behind the camera would give a meaningless
    // box; the test stops here instead.
    ASSERT_GT(clip.w, 0.1f) << "the garment stands in front of the view";
    const float fX = (clip.x / clip.w * 0.5f + 0.5f) * float(garmentDrawn.uWidth);
    const float fY = (0.5f - clip.y / clip.w * 0.5f) * float(garmentDrawn.uHeight);
    fLeft = std::min(fLeft, fX), fRight = std::max(fRight, fX);
    fTop = std::min(fTop, fY), fBottom = std::max(fBottom, fY);
  }
  int iBoxed = 0, iBoxedChanged = 0, iBeside = 0, iBesideChanged = 0;
  // The lowest fifth of the picture, where the hotbar is, is left out for both counts. Unlike for
  // the cube there is no ring between inside and beside, as the box has been widened already.
  for (uint32_t y = 0; y < garmentDrawn.uHeight * 4 / 5; ++y)
    for (uint32_t x = 0; x < garmentDrawn.uWidth; ++x) {
      const float fX = float(x) + 0.5f, fY = float(y) + 0.5f;
      const bool bChanged = garmentDrawn.difference(garmentBefore, x, y) > 24;
      if (fX > fLeft && fX < fRight && fY > fTop && fY < fBottom) {
        ++iBoxed;
        iBoxedChanged += bChanged;
      } else {
        ++iBeside;
        iBesideChanged += bChanged;
      }
    }
  ASSERT_GT(iBoxed, 400) << "the garment is in view: box " << garmentBox.m_min.x << "," << garmentBox.m_min.y
                         << "," << garmentBox.m_min.z << " to " << garmentBox.m_max.x << ","
                         << garmentBox.m_max.y << "," << garmentBox.m_max.z << " centre " << centre.x << ","
                         << centre.y << "," << centre.z;
  // A tenth is enough: the box is wider than the garment on all sides, and a jacket fills it far
  // less than a cube fills its own.
  EXPECT_GT(iBoxedChanged, iBoxed / 10) << iBoxedChanged << " of " << iBoxed << "; " << sGarmentState;
  EXPECT_LT(iBesideChanged, iBeside / 50) << iBesideChanged << " of " << iBeside;
}

// The player walks forward through the window: each footstep its run plays is hosted on its
// character's foot bone and sounds where the drawn foot is, on the left foot and on the right.
TEST_F(EffectsProgram, AWalkingPlayersFootstepsSoundAtItsDrawnFeet) {
  enum class Step { Menu, Loading, Walking, Leaving };
  Step eStep = Step::Menu;
  int iFrames = 0, iStepFrames = 0, iMenuFrames = 0;
  std::string sFailed;
  struct Footstep {
    std::string sBone;
    float fFromFoot = 0.0f;   // between the sound and the drawn foot bone
    float fFromOrigin = 0.0f; // between the sound and the character's position
  };
  std::vector<Footstep> vecSteps;
  std::vector<uint32_t> vecSeen;
  // Sends one edge of W, since the key has to stay down from the end of loading until enough steps
  // were heard. Both ways out of the walk, the good one and fail, send the release.
  auto walk = [](bool bDown) {
    SDL_Event event{};
    event.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = SDL_SCANCODE_W;
    event.key.keysym.sym = SDLK_w;
    push(event);
  };
  GameProgramHooks hooks;
  hooks.onFrameEnded = [&](Rigwork& game) {
    if (++iFrames == 6000) {
      sFailed = "out of frames at step " + std::to_string(int(eStep));
      game.getWindow()->postQuit();
    }
    ++iStepFrames;
    auto next = [&](Step e) {
      eStep = e;
      iStepFrames = 0;
    };
    auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
    auto fail = [&](const std::string& s) {
      sFailed = s;
      walk(false);
      if (pPlay) pPlay->requestLeave();
      next(Step::Leaving);
    };
    MyPlayer* pPlayer = g_rigworkMyPlayer;
    switch (eStep) {
    case Step::Menu: {
      if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown()) return;
      focus();
      auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get());
      ASSERT_NE(pMenu, nullptr);
      pMenu->startNewCreativeGame();
      next(Step::Loading);
      return;
    }
    case Step::Loading:
      if (game.getCurrentStateType() != GameStateType::Game || pPlayer == nullptr ||
          pPlayer->getCharacterId() < 0 || game.getLoadingScreen()->isShown())
        return;
      focus();
      walk(true);
      next(Step::Walking);
      return;
    case Step::Walking: {
      const int32_t iCharacter = pPlayer->getCharacterId();
      const AnimatedCharacter* pAnimated =
          g_rigworkCharacterManagerClient ? g_rigworkCharacterManagerClient->getAnimatedCharacter(iCharacter)
                                          : nullptr;
      const std::shared_ptr<AnimatedMesh> pMesh = pAnimated ? pAnimated->getMesh() : nullptr;
      const std::shared_ptr<Character> pCharacter = pPlayer->getCharacter();
      if (pMesh && pCharacter)
        for (const std::shared_ptr<EffectInstance>& pInstance : g_rigworkEffectManager->getLiveInstances()) {
          // Keeps effects that are hosted on this character, name a bone and have a sound. An
          // effect lives for many frames, so its id is remembered and it is measured only in the
          // first frame it is seen, before the foot has moved on from where the step fell.
          if (pInstance->getHostType() != EffectHost::Character || pInstance->getHostId() != iCharacter ||
              pInstance->getBoneName().empty() || pInstance->getAudio().empty() ||
              std::find(vecSeen.begin(), vecSeen.end(), pInstance->getId()) != vecSeen.end())
            continue;
          vecSeen.push_back(pInstance->getId());
          const Vec3 sound = pInstance->getAudio().front().data.worldTransform.position;
          // The foot is looked up by the bone that the effect itself names, so a left step is
          // measured against the left foot. The position comes from the mesh that is drawn, not
          // from the physics character.
          const Vec3 foot = pMesh->getBoneWorldPosition(SkeletonResource::hashName(pInstance->getBoneName()));
          vecSteps.push_back({pInstance->getBoneName(), glm::length(sound - foot),
                              glm::length(sound - pCharacter->getWorldPosition())});
        }
      // Six steps should bring both feet in more than once. The effects are gathered until then,
      // and the walk may take up to 1200 frames.
      if (vecSteps.size() < 6) {
        if (iStepFrames > 1200) fail("the walk played " + std::to_string(vecSteps.size()) + " footsteps");
        return;
      }
      walk(false);
      pPlay->requestLeave();
      next(Step::Leaving);
      return;
    }
    case Step::Leaving:
      if (game.getCurrentStateType() == GameStateType::Menu && ++iMenuFrames == 3)
        game.getWindow()->postQuit();
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  EXPECT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  const std::string sLog = readAll(g_sLogFilePath);
  ASSERT_EQ(sFailed, "") << sLog;

  bool bLeft = false, bRight = false;
  for (const Footstep& step : vecSteps) {
    bLeft = bLeft || step.sBone == "jnt_left_foot";
    bRight = bRight || step.sBone == "jnt_right_foot";
    // The two limits belong together: within 0.1 metres of the foot and more than 0.3 from the
    // character's position. The second shows that the two places are far enough apart for the
    // first to tell them from each other.
    EXPECT_LT(step.fFromFoot, 0.1f) << step.sBone << " sounds " << step.fFromFoot << " from the drawn foot";
    EXPECT_GT(step.fFromOrigin, 0.3f) << step.sBone << " sounds at the character's origin";
  }
  EXPECT_TRUE(bLeft && bRight) << "the walk stepped on one foot only";
  // Every step found its foot: none fell back to the character's origin with a warning.
  EXPECT_EQ(sLog.find("Cant find bone"), std::string::npos) << sLog;
}

} // namespace effects_program_test
