// The customisation window of play through the real window: the player's client script makes and
// opens it (bv.gui.createCharacterCustomizationGui), it shows without its Back button; a click on
// the Torso tab shows the torso garments the user may wear, a click on the earned jacket's picture
// and one on another hair swatch are worn at once (the host's record of the player holds them and
// the player's own drawing takes them), Escape closes and saves it, and the character in the
// third-person view is drawn in the jacket and the new hair. The next start of the game dresses the
// player in the same look.
#include "Boltvale/hud/InGameCharacterCustomizationGui.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/program/BuildingDriver.h"
#include "FrameReadBack.h"
#include "PlayerScript.h"
#include "character/CharacterCustomizationManager.h"
#include "character/GarmentUnlocks.h"
#include "gui/GuiHelpersCommon.h"
#include "renderer/WorldLabels.h"
#include "visualization/CharacterGraphics.h"

#include <glm/gtc/matrix_inverse.hpp>

#include <cmath>
#include <string>

namespace customization_program_test {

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

InGameCharacterCustomizationGui* shownWindow() {
  return g_rigworkInGameGuiManager != nullptr
             ? dynamic_cast<InGameCharacterCustomizationGui*>(g_rigworkInGameGuiManager->getExclusiveGui())
             : nullptr;
}

// The pixels of a box that differ by more than iChange (summed over the three channels) from the
// frame before.
int changedPixels(const frame_readback::Frame& before, const frame_readback::Frame& after,
                  const MyGUI::IntCoord& box, int iChange) {
  int iCount = 0;
  for (int y = std::max(box.top, 0); y < std::min(box.bottom(), int(after.uHeight)); ++y)
    for (int x = std::max(box.left, 0); x < std::min(box.right(), int(after.uWidth)); ++x) {
      const auto a = after.at(x, y);
      const auto b = before.at(x, y);
      if (std::abs((a[0] + a[1] + a[2]) - (b[0] + b[1] + b[2])) > iChange) ++iCount;
    }
  return iCount;
}

// Presses and lets go of the left button over a widget, a frame apart; true once let go.
bool clickOn(MyGUI::Widget* pWidget, int& iWait) {
  if (pWidget == nullptr) return false;
  ++iWait;
  const MyGUI::IntPoint at = centreOf(pWidget);
  if (iWait == 1) pointTo(at.left, at.top);
  if (iWait == 3) button(SDL_BUTTON_LEFT, true);
  if (iWait == 5) button(SDL_BUTTON_LEFT, false);
  return iWait > 5;
}

// The cell of the garment grid that shows a garment.
MyGUI::Widget* cellOf(InGameCharacterCustomizationGui& window, const Uuid& garment) {
  MyGUI::ItemBox* pGrid = window.getFeatureGrid();
  for (size_t u = 0; pGrid != nullptr && u < pGrid->getItemCount(); ++u)
    if (pGrid->getItemDataAt<CharacterCustomizationGuiItem>(u)->uuid == garment)
      return pGrid->getWidgetByIndex(u);
  return nullptr;
}

TEST_F(BuildingProgram, TheCustomisationWindowOfPlayDressesThePlayerWhoIsDrawnSoAndStartsSoNextTime) {
  m_bPlayAtFrameEnd = true; // the steps run Lua in the player's script
  constexpr uint32_t kHair = CustomizationCategory_Hair, kTorso = CustomizationCategory_Torso;
  const Uuid jacket = Uuid::fromString("6413e3f6-1eb9-4bf4-8c17-88f32e31f458");
  // The jacket is an earned garment: this user has earned it.
  m_fnAtMenu = [&] { GarmentUnlocks::grantItem(jacket); };
  frame_readback::Frame before, after;
  Vec3 lastEye(NAN);
  int32_t iRef = -2;
  int iWait = 0;
  uint32_t uColourBefore = 0, uColourChosen = 0;
  std::string sError;
  MyGUI::IntCoord body, corner;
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
  auto worn = [&](MyPlayer& player, InGameCharacterCustomizationGui* pWindow) {
    const std::shared_ptr<Player> pPlayer = hostPlayer(player);
    const std::shared_ptr<CharacterGraphics> pGraphics = player.getOwnGraphics();
    return pPlayer && pWindow != nullptr && pWindow->getCustomization() == pPlayer->m_customization &&
           pGraphics && pGraphics->getCustomizationRevision() == pPlayer->m_uCustomizationRevision;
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
      {"the frame before, the character's box and a corner of the sky", [](MyPlayer&) {},
       [&](MyPlayer& player) {
         if (!cameraAtRest(player)) return false;
         const std::shared_ptr<Player> pPlayer = hostPlayer(player);
         if (!pPlayer) return false;
         uColourBefore = pPlayer->m_customization.colourIndex[kHair];
         EXPECT_NE(pPlayer->m_customization.garments[kTorso], jacket);
         const Vec3 at = player.getCharacter()->getWorldPosition();
         const Vec2 top = onScreen(at + Vec3(0.0f, 0.0f, 0.85f));
         const Vec2 waist = onScreen(at + Vec3(0.0f, 0.0f, -0.1f));
         const int iHalf = std::max(12, int(std::abs(waist.y - top.y)));
         body = MyGUI::IntCoord(int(top.x) - iHalf / 2, int(top.y) - 4, iHalf, iHalf);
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
         return pWindow->getCurrentCategory() == CustomizationCategory_Face;
       }},
      {"a click on the Torso tab shows the torso garments, the earned jacket among them",
       [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         InGameCharacterCustomizationGui* pWindow = shownWindow();
         if (pWindow == nullptr ||
             !clickOn(GuiHelpersCommon::findWidget(pWindow->getMainPanel(), "Torso"), iWait))
           return false;
         return pWindow->getCurrentCategory() == CustomizationCategory_Torso &&
                cellOf(*pWindow, jacket) != nullptr;
       }},
      {"a click on the jacket's picture is worn at once", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer& player) {
         InGameCharacterCustomizationGui* pWindow = shownWindow();
         if (pWindow == nullptr || !clickOn(cellOf(*pWindow, jacket), iWait)) return false;
         const std::shared_ptr<Player> pPlayer = hostPlayer(player);
         return pPlayer && pPlayer->m_customization.garments[kTorso] == jacket && worn(player, pWindow);
       }},
      {"a click on the Hair tab shows the hair swatches", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         InGameCharacterCustomizationGui* pWindow = shownWindow();
         if (pWindow == nullptr ||
             !clickOn(GuiHelpersCommon::findWidget(pWindow->getMainPanel(), "Hair"), iWait))
           return false;
         return pWindow->getCurrentCategory() == CustomizationCategory_Hair &&
                pWindow->getColorGrid()->getVisible() && pWindow->getColorGrid()->getItemCount() > 1;
       }},
      {"a click on another swatch is worn at once", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer& player) {
         InGameCharacterCustomizationGui* pWindow = shownWindow();
         if (pWindow == nullptr) return false;
         MyGUI::ItemBox* pSwatches = pWindow->getColorGrid();
         uColourChosen = (uColourBefore + 1) % uint32_t(pSwatches->getItemCount());
         if (iWait == 2) frame_readback::keepShot(frame_readback::readFrame(game()), "customisation-window");
         if (!clickOn(pSwatches->getWidgetByIndex(uColourChosen), iWait)) return false;
         const std::shared_ptr<Player> pPlayer = hostPlayer(player);
         return pPlayer && pPlayer->m_customization.colourIndex[kHair] == uColourChosen &&
                worn(player, pWindow);
       }},
      {"Escape closes the window",
       [](MyPlayer&) {
         key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
         key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
       },
       [&](MyPlayer&) { return shownWindow() == nullptr; }},
      {"the character is drawn in the jacket and the new hair", [](MyPlayer&) {},
       [&](MyPlayer&) {
         after = frame_readback::readFrame(game());
         if (!after.valid()) return false;
         frame_readback::keepShot(after, "customised-character");
         // The character changed where it stands; the sky's corner stays as it was.
         return changedPixels(before, after, body, 60) > 80 && changedPixels(before, after, corner, 30) == 0;
       }},
  };
  std::string sFailed;
  ASSERT_EQ(run(playSteps(vecSteps, sFailed)), 0) << m_sLog;
  ASSERT_EQ(sFailed, "") << "script error: " << sError << ", hair colour before " << uColourBefore
                         << ", changed " << (after.valid() ? changedPixels(before, after, body, 60) : -1)
                         << "\n"
                         << m_sLog.substr(m_sLog.size() > 20000 ? m_sLog.size() - 20000 : 0);

  // The next start: the player joins in the look chosen.
  m_fnAtMenu = nullptr;
  CharacterCustomization joined;
  const std::vector<Step> vecNextTime = {
      {"the player joins the next game in the saved look", [](MyPlayer&) {},
       [&](MyPlayer& player) {
         const std::shared_ptr<Player> pPlayer = hostPlayer(player);
         if (!pPlayer) return false;
         joined = pPlayer->m_customization;
         return true;
       }},
  };
  ASSERT_EQ(run(playSteps(vecNextTime, sFailed)), 0) << m_sLog;
  ASSERT_EQ(sFailed, "");
  EXPECT_EQ(joined.garments[kTorso], jacket);
  EXPECT_EQ(joined.colourIndex[kHair], uColourChosen);
}

} // namespace

} // namespace customization_program_test
