// A returning player stands where it left: a new creative world is made from the main menu, the
// character walks away from the spawn and comes to rest, the pause menu's Exit leaves to the menu,
// and the save opened again from the creative page puts the character back where it stood, not at
// the spawn (the game script, told of the join before the character was restored, used to make it
// a new one there).
#include "CarScenario.h"

namespace returning_player_program_test {

namespace {

using namespace car_scenario;
using namespace building_driver;

TEST_F(CreativeScenario, AReopenedWorldPutsTheCharacterBackWhereItStood) {
  Vec3 spawn(NAN), left(NAN), last(NAN);
  std::vector<ScenarioStep> vecFirst;
  vecFirst.push_back({"W walks the character six metres away from the spawn",
                      [&](MyPlayer& player) {
                        spawn = player.getPosition();
                        key(SDL_SCANCODE_W, SDLK_w, true);
                      },
                      [&](MyPlayer& player) { return flatDistance(player.getPosition(), spawn) > 6.0f; },
                      nullptr, 3000});
  vecFirst.push_back(
      {"W comes up", [](MyPlayer&) { key(SDL_SCANCODE_W, SDLK_w, false); },
       [](MyPlayer& player) { return (player.getInputRecord().uFlags & MyPlayer::kInputMoving) == 0; }});
  vecFirst.push_back({"the character comes to rest", [&](MyPlayer& player) { last = player.getPosition(); },
                      [&](MyPlayer& player) {
                        const Vec3 now = player.getPosition();
                        const bool bStill = glm::distance(now, last) < 0.001f;
                        last = now;
                        if (bStill) left = now;
                        return bStill;
                      },
                      "returning-left", 3000});

  std::vector<ScenarioStep> vecAgain;
  vecAgain.push_back({"the reopened character stands where it was left", [](MyPlayer&) {},
                      [&](MyPlayer& player) {
                        last = player.getPosition();
                        return flatDistance(last, left) < 0.5f;
                      },
                      "returning-reopened", 600});

  EXPECT_EQ(scenario("Wanderer", vecFirst, vecAgain), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << "\nspawn " << text(spawn) << " left "
                                 << text(left) << " reopened at " << text(last) << logTail();
  EXPECT_EQ(m_uReopenedSteps, vecAgain.size());
  EXPECT_GT(flatDistance(left, spawn), 5.0f);
}

} // namespace

} // namespace returning_player_program_test
