// The customisation window of play through the real window: the player's client script makes and
// opens it (bv.gui.createCharacterCustomizationGui), it shows without its Back button, a click on
// the hair's next choice is worn by the player at once (the host's record of the player holds the
// new colour and the player's own drawing takes it), Escape closes it, and the character in the
// third-person view is drawn with the new hair: the head's pixels turn lighter where nothing else
// in the frame changes.
#include "Boltvale/hud/InGameCharacterCustomizationGui.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/program/BuildingDriver.h"
#include "FrameReadBack.h"
#include "PlayerScript.h"
#include "character/CharacterCustomizationManager.h"
#include "gui/GuiHelpersCommon.h"
#include "renderer/WorldLabels.h"
#include "visualization/CharacterGraphics.h"

#include <glm/gtc/matrix_inverse.hpp>

#include <cmath>
#include <string>

namespace {

using namespace building_driver;

Rigwork& game() { return *g_rigwork; }

Vec3 eye() {
  const Mat4 view = game().getCurrentState()->getViewMatrix();
  const glm::mat4 inverse = glm::inverse(glm::mat4(view));
  return Vec3(inverse[3][0], inverse[3][1], inverse[3][2]);
}

// Where a point of the world is drawn, in pixels from the top left.
Vec2 onScreen(const Vec3& point) {
  const MyGUI::IntSize size = MyGUI::RenderManager::getInstance().getViewSize();
  return projectToScreen(point, game().getCurrentState()->getViewMatrix(),
                         game().getCurrentState()->getProjectionMatrix(), size.width, size.height);
}

// The pixels of a box that are lighter by more than iRise (summed over the three channels) than
// in the frame before.
int lighterPixels(const frame_readback::Frame& before, const frame_readback::Frame& after,
                  const MyGUI::IntCoord& box, int iRise) {
  int iCount = 0;
  for (int y = std::max(box.top, 0); y < std::min(box.bottom(), int(after.uHeight)); ++y)
    for (int x = std::max(box.left, 0); x < std::min(box.right(), int(after.uWidth)); ++x) {
      const auto a = after.at(x, y);
      const auto b = before.at(x, y);
      if ((a[0] + a[1] + a[2]) - (b[0] + b[1] + b[2]) > iRise) ++iCount;
    }
  return iCount;
}

InGameCharacterCustomizationGui* shownWindow() {
  return g_rigworkInGameGuiManager != nullptr
             ? dynamic_cast<InGameCharacterCustomizationGui*>(g_rigworkInGameGuiManager->getExclusiveGui())
             : nullptr;
}

TEST_F(BuildingProgram, TheCustomisationWindowOfPlayDressesThePlayerWhoIsDrawnWithTheNewHair) {
  m_bPlayAtFrameEnd = true; // the steps run Lua in the player's script
  constexpr uint32_t kHair = CustomizationCategory_Hair;
  frame_readback::Frame before, after;
  Vec3 lastEye(NAN);
  int32_t iRef = -2;
  int iWait = 0;
  uint32_t uColourBefore = 0;
  std::string sError;
  MyGUI::IntCoord head, corner;
  auto hostPlayer = [](MyPlayer& player) {
    return g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->getPlayer(player.getPlayerId())
                                             : nullptr;
  };
  auto cameraAtRest = [&](MyPlayer& player) {
    const Vec3 now = eye();
    const bool bStill = glm::length(now - lastEye) < 1e-4f;
    lastEye = now;
    return !player.isFirstPerson() && bStill;
  };
  const std::vector<Step> vecSteps = {
      {"C zooms out to the third-person view and the camera comes to rest",
       [](MyPlayer&) {
         key(SDL_SCANCODE_C, SDLK_c, true);
         key(SDL_SCANCODE_C, SDLK_c, false);
       },
       [&](MyPlayer& player) {
         const std::shared_ptr<Character> pOwn = player.getCharacter();
         if (!cameraAtRest(player) || !pOwn || glm::length(eye() - pOwn->getWorldPosition()) < 1.5f)
           return false;
         // The view tilts up until the head is well inside the frame.
         const Vec2 top = onScreen(pOwn->getWorldPosition() + Vec3(0.0f, 0.0f, 0.9f));
         if (top.y < 120.0f) {
           move(0, -30);
           return false;
         }
         return true;
       }},
      {"the frame before, the head's box and a corner of the sky", [](MyPlayer&) {},
       [&](MyPlayer& player) {
         if (!cameraAtRest(player)) return false;
         const std::shared_ptr<Player> pPlayer = hostPlayer(player);
         if (!pPlayer) return false;
         uColourBefore = pPlayer->m_customization.colourIndex[kHair];
         const Vec3 at = player.getCharacter()->getWorldPosition();
         const Vec2 top = onScreen(at + Vec3(0.0f, 0.0f, 0.85f));
         const Vec2 chin = onScreen(at + Vec3(0.0f, 0.0f, 0.55f));
         const int iHalf = std::max(12, int(std::abs(chin.y - top.y)));
         head = MyGUI::IntCoord(int(top.x) - iHalf, int(top.y) - iHalf / 2, 2 * iHalf, 2 * iHalf);
         corner = MyGUI::IntCoord(20, 20, 120, 60);
         before = frame_readback::readFrame(game());
         return before.valid();
       }},
      {"the script makes and opens the window, which shows without its Back button",
       [&](MyPlayer& player) {
         sError = player_script::runInPlayerScript(
             player, "self.custom = bv.gui.createCharacterCustomizationGui()\nself.custom:open()\n", iRef);
       },
       [&](MyPlayer&) {
         InGameCharacterCustomizationGui* pWindow = shownWindow();
         if (!sError.empty() || pWindow == nullptr || !pWindow->isActive()) return false;
         MyGUI::Widget* pBack = GuiHelpersCommon::findWidget(pWindow->getMainPanel(), "Back");
         EXPECT_TRUE(pBack == nullptr || !pBack->getInheritedVisible()) << "no Back in play";
         return GuiHelpersCommon::findWidget(pWindow->getMainPanel(), "Next1") != nullptr;
       }},
      {"a click on the hair's next choice is worn at once", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer& player) {
         InGameCharacterCustomizationGui* pWindow = shownWindow();
         if (pWindow == nullptr) return false;
         ++iWait;
         const MyGUI::IntPoint at = centreOf(GuiHelpersCommon::findWidget(pWindow->getMainPanel(), "Next1"));
         if (iWait == 1) pointTo(at.left, at.top);
         if (iWait == 3) button(SDL_BUTTON_LEFT, true);
         if (iWait == 2) frame_readback::keepShot(frame_readback::readFrame(game()), "customisation-window");
         if (iWait == 4) button(SDL_BUTTON_LEFT, false);
         const std::shared_ptr<Player> pPlayer = hostPlayer(player);
         const std::shared_ptr<CharacterGraphics> pGraphics = player.getOwnGraphics();
         return iWait > 4 && pPlayer && pPlayer->m_customization.colourIndex[kHair] != uColourBefore &&
                pWindow->getCustomization() == pPlayer->m_customization && pGraphics &&
                pGraphics->getCustomizationRevision() == pPlayer->m_uCustomizationRevision;
       }},
      {"Escape closes the window",
       [](MyPlayer&) {
         key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
         key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
       },
       [&](MyPlayer&) { return shownWindow() == nullptr; }},
      {"the character is drawn with the new hair", [](MyPlayer&) {},
       [&](MyPlayer&) {
         after = frame_readback::readFrame(game());
         if (!after.valid()) return false;
         frame_readback::keepShot(after, "customised-hair");
         // The new colour is lighter; the sky's corner stays as it was.
         return lighterPixels(before, after, head, 90) > 40 && lighterPixels(before, after, corner, 30) == 0;
       }},
  };
  std::string sFailed;
  ASSERT_EQ(run(playSteps(vecSteps, sFailed)), 0) << m_sLog;
  EXPECT_EQ(sFailed, "") << "script error: " << sError << ", hair colour before " << uColourBefore
                         << ", lighter " << (after.valid() ? lighterPixels(before, after, head, 90) : -1)
                         << "\n"
                         << m_sLog.substr(m_sLog.size() > 20000 ? m_sLog.size() - 20000 : 0);
}

} // namespace
