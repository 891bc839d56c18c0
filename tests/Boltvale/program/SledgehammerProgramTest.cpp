// The sledgehammer through the real window, seen from the third-person view: key 0 takes it, the
// host puts it in the character's hands and the client tool equips it (its pick-up runs into its
// idle) and the character's mesh shows the hammer's models; key 1 puts it away and they go. Key 0
// again and a click swing it: the third-person machine plays the swing.
#include "Boltvale/SledgehammerTool.h"
#include "Boltvale/program/BuildingDriver.h"
#include "FrameReadBack.h"
#include "character/AnimatedMesh.h"
#include "visualization/CharacterGraphics.h"

#include <string>

namespace {

using namespace building_driver;

Rigwork& game() { return *g_rigwork; }

std::shared_ptr<SledgehammerTool> heldHammer(const MyPlayer& player) {
  auto pHammer = std::dynamic_pointer_cast<SledgehammerTool>(player.getEquippedTool());
  return pHammer && pHammer->getSwingDuration(0) > 0.0f ? pHammer : nullptr;
}

// The parts of the own character's mesh that are drawn: enabled, shown and loaded.
int shownParts(MyPlayer& player) {
  const std::shared_ptr<CharacterGraphics> pGraphics = player.getOwnGraphics();
  if (!pGraphics || !pGraphics->getMesh()) return -1;
  int iCount = 0;
  for (const auto& [uSlot, part] : pGraphics->getMesh()->getParts())
    iCount += part.bEnabled && part.bVisible && part.source.pRenderable != nullptr;
  return iCount;
}

TEST_F(BuildingProgram, TheSledgehammerIsTakenIntoTheHandsWithItsModelsAndSwingsInThirdPerson) {
  int iSettle = 0, iHeldParts = -1, iAwayParts = -1;
  const std::vector<Step> vecSteps = {
      {"C zooms out to the third-person view",
       [](MyPlayer&) {
         key(SDL_SCANCODE_C, SDLK_c, true);
         key(SDL_SCANCODE_C, SDLK_c, false);
       },
       [](MyPlayer& player) { return !player.isFirstPerson(); }},
      {"key 0 takes the hammer into the hands and its pick-up runs into its idle",
       [](MyPlayer&) {
         key(SDL_SCANCODE_0, SDLK_0, true);
         key(SDL_SCANCODE_0, SDLK_0, false);
       },
       [](MyPlayer& player) {
         const std::shared_ptr<SledgehammerTool> pHammer = heldHammer(player);
         return pHammer && pHammer->isActive() && pHammer->getTpMachine().m_sCurrent == "idle" &&
                pHammer->getTpMachine().m_mapStates["equip"].fDuration > 0.0f;
       }},
      {"the character's mesh shows the hammer's models", [&](MyPlayer&) { iSettle = 0; },
       [&](MyPlayer& player) {
         // A moment for the camera to come to rest behind the character.
         if (++iSettle < 40) return false;
         iHeldParts = shownParts(player);
         frame_readback::keepShot(frame_readback::readFrame(game()), "sledgehammer-held");
         return iHeldParts > 0;
       }},
      {"key 1 puts the hammer away and its models go",
       [&](MyPlayer&) {
         iSettle = 0;
         key(SDL_SCANCODE_1, SDLK_1, true);
         key(SDL_SCANCODE_1, SDLK_1, false);
       },
       [&](MyPlayer& player) {
         if (player.getEquippedTool() != nullptr || ++iSettle < 40) return false;
         iAwayParts = shownParts(player);
         return iAwayParts >= 0 && iAwayParts < iHeldParts;
       }},
      {"key 0 again and a click: the character swings it",
       [](MyPlayer&) {
         key(SDL_SCANCODE_0, SDLK_0, true);
         key(SDL_SCANCODE_0, SDLK_0, false);
       },
       [](MyPlayer& player) {
         const std::shared_ptr<SledgehammerTool> pHammer = heldHammer(player);
         if (!pHammer || pHammer->getTpMachine().m_sCurrent != "idle") return false;
         button(SDL_BUTTON_LEFT, true);
         button(SDL_BUTTON_LEFT, false);
         return true;
       }},
      {"the third-person machine plays the swing", [](MyPlayer&) {},
       [](MyPlayer& player) {
         const std::shared_ptr<SledgehammerTool> pHammer = heldHammer(player);
         return pHammer && pHammer->getTpMachine().m_sCurrent.rfind("sledgehammer_attack", 0) == 0;
       },
       "sledgehammer-swing"},
  };
  std::string sFailed;
  ASSERT_EQ(run(playSteps(vecSteps, sFailed)), 0) << m_sLog;
  EXPECT_EQ(sFailed, "") << "parts shown: " << iHeldParts << " held, " << iAwayParts << " away\n"
                         << m_sLog.substr(m_sLog.size() > 20000 ? m_sLog.size() - 20000 : 0);
}

} // namespace
