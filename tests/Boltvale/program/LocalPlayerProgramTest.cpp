// The local player's first minute in the whole program: the sprint key makes the character run only
// while it heads within 45 degrees of straight ahead (sideways and backwards it walks, however long
// Shift is held); a script that locks the controls takes the keys and the mouse from the player and
// the view then follows the character, to the pole when the script turns it straight up; knocked over
// by a blast, the character neither builds, removes, tinkers nor walks while it tumbles, whatever the
// player holds down, but keeps holding what it uses.
#include "Boltvale/hud/ChatGui.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/program/BuildingDriver.h"
#include "Boltvale/program/MenuDriver.h"
#include "PlayerScript.h"
#include "character/Character.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <string>
#include <vector>

namespace local_player_program_test {

using namespace building_driver;

float flatSpeed(const Character& character) {
  return std::hypot(character.m_velocity.x, character.m_velocity.y);
}

struct MoveKey {
  SDL_Scancode eCode;
  SDL_Keycode iSym;
};
constexpr MoveKey kW{SDL_SCANCODE_W, SDLK_w}, kA{SDL_SCANCODE_A, SDLK_a}, kS{SDL_SCANCODE_S, SDLK_s},
    kD{SDL_SCANCODE_D, SDLK_d};

// One heading walked with Shift held, from standing, for four metres: its peak speed, and whether
// the input record the host moves the character by asked for a sprint on the way.
struct Heading {
  const char* szName;
  std::vector<MoveKey> vecKeys;
  bool bSprints;
  float fPeakSpeed = 0.0f;
  bool bAskedSprint = false;
};

TEST_F(BuildingProgram, ShiftSprintsOnlyWithinFortyFiveDegreesOfAheadAndWalksSidewaysAndBack) {
  std::vector<Heading> vecHeadings = {
      {"straight ahead", {kW}, true},         {"ahead and to the right, 45 degrees off", {kW, kD}, true},
      {"sideways to the right", {kD}, false}, {"sideways to the left", {kA}, false},
      {"straight back", {kS}, false},         {"back and to the left", {kS, kA}, false},
  };
  enum class Phase { Settle, Press, Walk, Stop };
  Phase ePhase = Phase::Settle;
  size_t uHeading = 0;
  int iPhaseFrames = 0;
  Vec3 start(0.0f);
  std::string sFailed;
  const int iResult = run([&](PlayState&, MyPlayer& player, int) {
    const std::shared_ptr<Character> pCharacter = player.getCharacter();
    if (!pCharacter) return false;
    if (++iPhaseFrames > 1500) {
      sFailed = std::string("stuck at ") + vecHeadings[uHeading].szName + " in phase " +
                std::to_string(int(ePhase));
      return true;
    }
    Heading& heading = vecHeadings[uHeading];
    switch (ePhase) {
    case Phase::Settle:
      if (iPhaseFrames < 30 || flatSpeed(*pCharacter) > 0.2f) return false;
      ePhase = Phase::Press;
      iPhaseFrames = 0;
      return false;
    case Phase::Press:
      key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);
      for (const MoveKey& k : heading.vecKeys)
        key(k.eCode, k.iSym, true);
      start = pCharacter->getWorldPosition();
      ePhase = Phase::Walk;
      iPhaseFrames = 0;
      return false;
    case Phase::Walk: {
      heading.fPeakSpeed = std::max(heading.fPeakSpeed, flatSpeed(*pCharacter));
      heading.bAskedSprint =
          heading.bAskedSprint || (player.getInputRecord().uFlags & MyPlayer::kInputSprint) != 0;
      const Vec3 at = pCharacter->getWorldPosition();
      if (std::hypot(at.x - start.x, at.y - start.y) < 4.0f) return false;
      for (const MoveKey& k : heading.vecKeys)
        key(k.eCode, k.iSym, false);
      key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);
      ePhase = Phase::Stop;
      iPhaseFrames = 0;
      return false;
    }
    case Phase::Stop:
      if (iPhaseFrames < 10 || flatSpeed(*pCharacter) > 0.2f) return false;
      if (++uHeading == vecHeadings.size()) return true;
      ePhase = Phase::Press;
      iPhaseFrames = 0;
      return false;
    }
    return false;
  });
  ASSERT_EQ(iResult, 0) << m_sLog;
  ASSERT_TRUE(sFailed.empty()) << sFailed << "\n" << m_sLog;
  // The shipped character walks at 4 m/s and sprints at 8.
  for (const Heading& heading : vecHeadings) {
    SCOPED_TRACE(heading.szName);
    EXPECT_EQ(heading.bAskedSprint, heading.bSprints);
    if (heading.bSprints)
      EXPECT_GT(heading.fPeakSpeed, 6.5f) << "it runs";
    else
      EXPECT_LT(heading.fPeakSpeed, 5.0f) << "it walks";
  }
}

// With the controls locked by the player's script, the keys and the mouse no longer move the
// character or the view, and the view goes where the character looks: turned by the script straight
// up, it looks straight up (not just short of it); turned from anywhere else, the view goes with it.
// Unlocked, the view is the player's again and the character takes it.
TEST_F(BuildingProgram, LockedControlsSwallowTheKeysAndTheViewFollowsTheCharacterToThePole) {
  m_bPlayAtFrameEnd = true; // the steps run Lua in the player's script
  int32_t iRef = -2;
  std::string sError, sFailed;
  float fYawBefore = 0.0f;
  Vec3 start(0.0f);
  int iWaited = 0;
  auto character = [](MyPlayer& player) { return player.getCharacter(); };
  const std::vector<Step> vecSteps = {
      {"the script locks the controls",
       [&](MyPlayer& player) {
         sError =
             player_script::runInPlayerScript(player, "bv.localPlayer.setLockedControls( true )\n", iRef);
       },
       [&](MyPlayer& player) { return sError.empty() && player.areControlsLocked(); }},
      {"W held and the mouse moved change nothing",
       [&](MyPlayer& player) {
         fYawBefore = player.getYaw();
         start = character(player)->getWorldPosition();
         iWaited = 0;
         key(SDL_SCANCODE_W, SDLK_w, true);
         move(300, 0);
       },
       [&](MyPlayer& player) {
         if (++iWaited < 60) return false;
         key(SDL_SCANCODE_W, SDLK_w, false);
         const Vec3 at = character(player)->getWorldPosition();
         const bool bStill = std::hypot(at.x - start.x, at.y - start.y) < 0.1f;
         if (!bStill || player.getYaw() != fYawBefore) sFailed = "the locked player walked or turned";
         return true;
       }},
      {"the script turns the character straight up and the view looks straight up",
       [&](MyPlayer& player) {
         sError = player_script::runInPlayerScript(
             player, "bv.localPlayer.setDirection( bv.vec3.new( 0, 0, 1 ) )\n", iRef);
       },
       [&](MyPlayer& player) {
         return sError.empty() && player.getPitch() == std::asin(1.0f) &&
                player.getViewDirection().z > 0.99999f && player.getInputRecord().fPitch == std::asin(1.0f);
       }},
      {"the character turned from elsewhere turns the view",
       [&](MyPlayer& player) {
         const std::shared_ptr<Character> pCharacter = character(player);
         pCharacter->m_fYaw = pCharacter->m_fSmoothYaw = 1.25f;
         pCharacter->m_fPitch = pCharacter->m_fSmoothPitch = -0.5f;
       },
       [&](MyPlayer& player) { return player.getYaw() == 1.25f && player.getPitch() == -0.5f; }},
      {"unlocked, the view is the player's and the character takes it",
       [&](MyPlayer& player) {
         sError =
             player_script::runInPlayerScript(player, "bv.localPlayer.setLockedControls( false )\n", iRef);
         const std::shared_ptr<Character> pCharacter = character(player);
         pCharacter->m_fYaw = pCharacter->m_fSmoothYaw = 2.5f;
       },
       [&](MyPlayer& player) {
         return sError.empty() && !player.areControlsLocked() && player.getYaw() == 1.25f &&
                character(player)->m_fYaw == 1.25f;
       }},
  };
  const int iResult = run(playSteps(vecSteps, sFailed));
  ASSERT_EQ(iResult, 0) << m_sLog;
  EXPECT_TRUE(sFailed.empty()) << sFailed << " " << sError << "\n" << m_sLog;
}

TEST_F(BuildingProgram, ATumblingCharacterDropsBuildTinkerAndWalkingEachBatchButKeepsItsUse) {
  std::string sFailed, sCommand;
  int iHeld = 0;
  struct Seen {
    bool bUseHeld = true, bTinkerDropped = true, bStill = true, bNoBuild = true;
    int iFrames = 0;
  } seen;
  auto tumbling = [](MyPlayer& player) {
    const std::shared_ptr<Character> pCharacter = player.getCharacter();
    return pCharacter && pCharacter->getStance() == Character::kStanceTumbling;
  };
  const std::vector<Step> vecSteps = {
      {"the chat opens",
       [&](MyPlayer& player) {
         // Two metres to the right of the character, a metre up: the blast reaches it.
         const Vec3 at = player.getCharacter()->getWorldPosition();
         sCommand = "/explode " + std::to_string(int(std::round(at.x)) + 2) + " " +
                    std::to_string(int(std::round(at.y))) + " " + std::to_string(int(std::round(at.z)) + 1) +
                    " 3";
         menu_driver::tap(SDL_SCANCODE_RETURN, SDLK_RETURN);
       },
       [](MyPlayer&) { return g_rigworkInGameGuiManager->getChatGui().isOpen(); }},
      {"the blast is typed", [&](MyPlayer&) { menu_driver::type(sCommand); },
       [&](MyPlayer&) { return g_rigworkInGameGuiManager->getChatGui().getInputText() == sCommand; }},
      {"the blast knocks the character over",
       [](MyPlayer&) { menu_driver::tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }, tumbling},
      {"while it tumbles the player holds use, tinker, forward and the build button",
       [&](MyPlayer&) {
         iHeld = 0;
         key(SDL_SCANCODE_E, SDLK_e, true);
         key(SDL_SCANCODE_U, SDLK_u, true);
         key(SDL_SCANCODE_W, SDLK_w, true);
         button(SDL_BUTTON_LEFT, true);
       },
       [&](MyPlayer& player) {
         if (!tumbling(player)) {
           sFailed = "the tumble ended before the keys were watched";
           return true;
         }
         // From the frame after the presses came in, each frame's tick batch has had its say.
         if (++iHeld < 4) return false;
         seen.bUseHeld = seen.bUseHeld && player.getUseState() == MyPlayer::kButtonHeld;
         seen.bTinkerDropped = seen.bTinkerDropped && player.getTinkerState() == MyPlayer::kButtonIdle;
         seen.bStill = seen.bStill && (player.getInputRecord().uFlags & MyPlayer::kInputMoving) == 0;
         // Cancel is the player's only while a build or removal is under way.
         seen.bNoBuild = seen.bNoBuild && !player.onActionPressed(KeyBindings::kActionCancel);
         return ++seen.iFrames == 20;
       }},
      {"the keys come up",
       [](MyPlayer&) {
         key(SDL_SCANCODE_E, SDLK_e, false);
         key(SDL_SCANCODE_U, SDLK_u, false);
         key(SDL_SCANCODE_W, SDLK_w, false);
         button(SDL_BUTTON_LEFT, false);
       },
       [](MyPlayer&) { return true; }},
  };
  const int iResult = run(playSteps(vecSteps, sFailed));
  ASSERT_EQ(iResult, 0) << m_sLog;
  ASSERT_TRUE(sFailed.empty()) << sFailed << "\n" << m_sLog;
  EXPECT_EQ(seen.iFrames, 20);
  EXPECT_TRUE(seen.bUseHeld) << "the use key stays held";
  EXPECT_TRUE(seen.bTinkerDropped) << "the tinker key is let go at every batch";
  EXPECT_TRUE(seen.bStill) << "forward held does not walk";
  EXPECT_TRUE(seen.bNoBuild) << "the build button held builds nothing";
}

} // namespace local_player_program_test
