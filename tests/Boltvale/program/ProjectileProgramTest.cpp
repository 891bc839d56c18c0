// Projectiles seen in flight in the whole program: the loot a dropped item flies as, fired in the
// shown world a few metres before the camera, is drawn as its crate where it flies, from its first
// frames until it lands.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "core/io/PathGlobals.h"
#include "core/task/ThreadContext.h"
#include "physics/ProjectileManager.h"
#include "physics/ProjectileWorld.h"
#include "renderer/Renderable.h"

#include "FrameReadBack.h"
#include "ProgramFolders.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <SDL2/SDL.h>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace projectile_program_test {

namespace {

using namespace frame_readback;

const Uuid kLoot = Uuid::fromString("45209992-1a59-479e-a446-57140b605836");

// Pushes a made-up focus-gained event, so that the game meets it in its event queue like one from
// the system. The window id comes from the thread's current GL context, so call this only where
// that context is current, as in the frame hook.
void focus() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  event.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  SDL_PushEvent(&event);
}

class ProjectileProgram : public testing::Test {
protected:
  // Sets the folders itself, because a run without the data is to be skipped here: GTEST_SKIP
  // returns from SetUp, so nothing below it sees a null szData.
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    if (szData == nullptr) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    setenv("RIGWORK_USER_DIR", (m_user / "user").c_str(), 1);
    setenv("RIGWORK_LOG_DIR", (m_user / "logs").c_str(), 1);
    setenv("RIGWORK_INSTALL_DIR", std::filesystem::path(szData).parent_path().c_str(), 1);
    // Lands in user/User/DefaultUser/settings.json below m_user, inside the folder that
    // RIGWORK_USER_DIR names, so it must be written before the game starts.
    test_settings::capFrameRate(m_user.path());
    start_cache::seed(m_user.path());
  }
  void TearDown() override {
    // A failed run publishes nothing from its folder.
    if (!HasFailure()) start_cache::publish(m_user.path());
  }
  TempDir m_user;
};

// The screen point (pixels from the top left) of a world point, and false behind the camera.
bool project(const glm::mat4& viewProjection, const Vec3& point, const Frame& frame, float& fX, float& fY) {
  // For a perspective view clip.w is the depth before the camera; the limit of 0.05 also keeps the
  // divisions below away from zero, and a rejected point leaves fX and fY as they were. Dividing
  // by w gives -1 to 1, and y turns over because rows count downwards. With clip x and y of 1, w
  // of 4 and a 1280 by 720 frame, the point is (800, 270).
  const glm::vec4 clip = viewProjection * glm::vec4(glm::vec3(point), 1.0f);
  if (clip.w < 0.05f) return false;
  fX = (clip.x / clip.w * 0.5f + 0.5f) * float(frame.uWidth);
  fY = (0.5f - clip.y / clip.w * 0.5f) * float(frame.uHeight);
  return true;
}

// Two hooks play this together through the captured locals: onFrame walks the steps, takes the
// pictures and asks for the shot with bFire, and onFrameEnded fires it. The pictures are compared
// only after the program has ended.
TEST_F(ProjectileProgram, AFlyingLootCrateIsDrawnWhereItFliesUntilItLands) {
  enum class Step { Menu, Loading, Settle, Fire, Flying, Landed, Leaving };
  Step eStep = Step::Menu;
  int iFrames = 0, iStepFrames = 0, iMenuFrames = 0;
  std::string sFailed;
  Frame before, flying;
  // The crate's centre and radius on the screen, in pixels of the flying picture.
  float fX = 0.0f, fY = 0.0f, fRadius = 0.0f;
  int iDrawnFrames = 0;
  bool bFire = false;
  Vec3 start(0.0f);
  uint16_t uWorld = 0xFFFF;
  int32_t iPlayer = -1;
  GameProgramHooks hooks;
  auto next = [&](Step e) {
    eStep = e;
    iStepFrames = 0;
  };
  // Fired where the game's own requests fire, between the frame's logic task and the next.
  hooks.onFrameEnded = [&](Rigwork&) {
    // The request is cleared before the shot, so one request fires one crate.
    if (!bFire) return;
    bFire = false;
    ThreadContextScope logic(ThreadContext::Logic);
    // Straight up, so it rises and falls back before the camera the whole way.
    g_rigworkProjectileManager->fireProjectile(uWorld, kLoot, 0, EProjectileSourceType::Player,
                                               uint32_t(iPlayer), start, Vec3(0.0f, 0.0f, 4.0f), start, start,
                                               0, nullptr, 0);
  };
  hooks.onFrame = [&](Rigwork& game) {
    // Tested with equality, so a run that hangs in a step asks to quit once and names that step.
    if (++iFrames == 8000) {
      sFailed = "out of frames at step " + std::to_string(int(eStep));
      game.getWindow()->postQuit();
    }
    ++iStepFrames;
    auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
    // Returns nothing, so that a step can write "return fail(...)". It goes on to Leaving rather
    // than quitting at once, so the run still ends by way of the menu.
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
      // A failed ASSERT in a lambda leaves only the lambda, not the test.
      ASSERT_NE(pMenu, nullptr);
      pMenu->startNewCreativeGame();
      next(Step::Loading);
      return;
    }
    case Step::Loading:
      if (game.getCurrentStateType() != GameStateType::Game || pPlayer == nullptr ||
          pPlayer->getCharacterId() < 0 || game.getLoadingScreen()->isShown())
        return;
      next(Step::Settle);
      return;
    // iStepFrames is 1 in a step's first frame. At a cap of 60 frames a second, 240 frames last at
    // least four seconds.
    case Step::Settle: {
      // The world's own objects have come in and the view stands still.
      if (iStepFrames < 240) return;
      ProjectileWorld* pWorld =
          g_rigworkProjectileManager ? g_rigworkProjectileManager->getDrawWorld() : nullptr;
      if (pWorld == nullptr) return fail("no projectile world is drawn for the shown world");
      uWorld = pWorld->m_worldId;
      iPlayer = pPlayer->getPlayerId();
      // The inverse of the view matrix takes camera space to the world: column 3 is the eye and
      // column 2 points backwards, hence the minus sign.
      const glm::mat4 world = glm::inverse(glm::mat4(pPlay->getViewMatrix()));
      const Vec3 eye(world[3]);
      Vec3 forward = -Vec3(world[2]);
      // Flattened so that the four metres run along the ground; a view nearly straight up or down
      // leaves too short a vector to normalize.
      forward.z = 0.0f;
      if (glm::length(forward) < 0.1f) return fail("the camera looks straight up or down");
      // Four metres ahead and a little below the eye, a little beside the view's centre.
      start = eye + glm::normalize(forward) * 4.0f + Vec3(0.0f, 0.0f, -0.3f);
      // The picture without the crate must be read before bFire is set, as the shot may follow at
      // the end of this same frame.
      before = readFrame(game);
      keepShot(before, "projectile-before");
      bFire = true;
      next(Step::Fire);
      return;
    }
    case Step::Fire:
      if (g_rigworkProjectileManager->findWorld(uWorld) == nullptr ||
          g_rigworkProjectileManager->findWorld(uWorld)->getCount() == 0) {
        if (iStepFrames > 600) fail("the loot was never fired");
        return;
      }
      next(Step::Flying);
      return;
    case Step::Flying: {
      // Looked up anew in each frame. From here on an empty world means that the crate has landed,
      // since Fire waited until it held one.
      ProjectileWorld* pWorld = g_rigworkProjectileManager->findWorld(uWorld);
      if (pWorld == nullptr || pWorld->getCount() == 0) {
        if (iDrawnFrames == 0) return fail("the loot landed without ever being drawn");
        next(Step::Landed);
        return;
      }
      const std::shared_ptr<Renderable> pMesh =
          g_rigworkProjectileManager->getDefinition(pWorld->getProjectile(0).projectileIndex).mesh;
      if (!pMesh) return fail("the loot has no mesh to be drawn with");
      // Frames in which the mesh has no instance are not counted as drawn.
      if (pMesh->m_vecInstances.empty()) return;
      ++iDrawnFrames;
      // The first frame it stands clear of where it started is the one looked at.
      const FiredProjectile& p = pWorld->getProjectile(0);
      // One picture is enough, so a valid one ends the search. With a start height of 9.7 it is
      // taken from a drawn height of 10.0 on.
      if (flying.valid() || p.drawnPosition.z < start.z + 0.3f) return;
      // The matrices and the drawn position are taken in the same frame as the picture, or the
      // projected point would miss the crate in it.
      const glm::mat4 viewProjection =
          glm::mat4(pPlay->getProjectionMatrix()) * glm::mat4(pPlay->getViewMatrix());
      flying = readFrame(game);
      keepShot(flying, "projectile-flying");
      float fEdgeX = 0.0f, fEdgeY = 0.0f;
      if (!project(viewProjection, p.drawnPosition, flying, fX, fY) ||
          !project(viewProjection, p.drawnPosition + Vec3(0.0f, 0.0f, 0.25f), flying, fEdgeX, fEdgeY))
        return fail("the loot flies behind the camera");
      // The radius is the screen length of a quarter metre straight up from the crate's centre.
      fRadius = std::hypot(fEdgeX - fX, fEdgeY - fY);
      return;
    }
    case Step::Landed:
      if (pPlay) pPlay->requestLeave();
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
  ASSERT_TRUE(before.valid() && flying.valid()) << "drawn in " << iDrawnFrames << " frames";

  // Seen: round the point the crate projects to, the picture changed from the one before the shot;
  // away from it, it hardly did.
  ASSERT_GT(fRadius, 3.0f) << "the crate is too far to be seen";
  // The whole circle has to lie in the picture, or the share of changed pixels would be taken from
  // a part of the crate.
  ASSERT_TRUE(fX > fRadius && fY > fRadius && fX + fRadius < float(flying.uWidth) &&
              fY + fRadius < float(flying.uHeight))
      << fX << ", " << fY;
  // The ring from 0.7 to 3 radii counts for neither side, as the crate's edge may fall there. With
  // a radius of 20, pixels nearer than 14 are inside and those beyond 60 are far.
  int iInside = 0, iInsideChanged = 0, iFarChanged = 0, iFar = 0;
  for (uint32_t y = 0; y < flying.uHeight; ++y)
    for (uint32_t x = 0; x < flying.uWidth; ++x) {
      const float fDistance = std::hypot(float(x) + 0.5f - fX, float(y) + 0.5f - fY);
      const bool bChanged = flying.difference(before, x, y) > 30;
      if (fDistance < fRadius * 0.7f) {
        ++iInside;
        iInsideChanged += bChanged;
      } else if (fDistance > fRadius * 3.0f) {
        ++iFar;
        iFarChanged += bChanged;
      }
    }
  ASSERT_GT(iInside, 0);
  // More than half must change at the crate and less than a tenth far from it: of 600 inside
  // pixels at least 301, of 10000 far ones at most 999.
  EXPECT_GT(iInsideChanged * 2, iInside)
      << iInsideChanged << " of " << iInside << " pixels at the crate changed";
  EXPECT_LT(iFarChanged * 10, iFar) << iFarChanged << " of " << iFar << " pixels away from it changed";
}

} // namespace

} // namespace projectile_program_test
