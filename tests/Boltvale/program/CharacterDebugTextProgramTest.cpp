// A client script's debug lines on a character are drawn through the real window: in the
// third-person view, tilted up until the point over the head is well inside the frame, the
// player's client script hangs two lines on its own character
// (bv.gui.setCharacterDebugText, the second kept under the first), and the frame shows them as one
// label over the character's head, centred on the head's screen point: white text where the frame
// before showed the sky and ground. Cleared to one line, the label shows that line alone.
#include "Boltvale/hud/CharacterDebugText.h"
#include "Boltvale/program/BuildingDriver.h"
#include "FrameReadBack.h"
#include "PlayerScript.h"
#include "renderer/DebugDrawer.h"

#include <glm/gtc/matrix_inverse.hpp>

#include <cmath>
#include <string>

namespace character_debug_text_program_test {

namespace {

using namespace building_driver;

Rigwork& game() { return *g_rigwork; }
WidgetList& labels() { return rend::DebugDrawer::getInstance()->getWorldLabels(); }

// The camera's place in the frame last drawn.
Vec3 eye() {
  const Mat4 view = game().getCurrentState()->getViewMatrix();
  const glm::mat4 inverse = glm::inverse(glm::mat4(view));
  return Vec3(inverse[3][0], inverse[3][1], inverse[3][2]);
}

// Where the label's point over the character's head is drawn, in pixels from the top left.
Vec2 headOnScreen(const Character& character) {
  const MyGUI::IntSize size = MyGUI::RenderManager::getInstance().getViewSize();
  return projectToScreen(character.getWorldPosition() + Vec3(0.0f, 0.0f, CharacterDebugText::kLabelHeight),
                         game().getCurrentState()->getViewMatrix(),
                         game().getCurrentState()->getProjectionMatrix(), size.width, size.height);
}

// Pixels of the label's box that are nearly white now and were not before.
int newWhitePixels(const frame_readback::Frame& before, const frame_readback::Frame& after,
                   const MyGUI::IntCoord& box) {
  int iCount = 0;
  for (int y = std::max(box.top, 0); y < std::min(box.bottom(), int(after.uHeight)); ++y)
    for (int x = std::max(box.left, 0); x < std::min(box.right(), int(after.uWidth)); ++x) {
      const auto c = after.at(x, y);
      const auto b = before.at(x, y);
      if (c[0] > 215 && c[1] > 215 && c[2] > 215 && (b[0] + b[1] + b[2]) < 3 * 200) ++iCount;
    }
  return iCount;
}

TEST_F(BuildingProgram, AClientScriptsDebugLinesStandOverItsCharacterInTheFrame) {
  m_bPlayAtFrameEnd = true; // the steps run Lua in the player's script
  frame_readback::Frame before, shown;
  Vec3 lastEye(NAN);
  int32_t iRef = -2;
  std::string sError, sSeen;
  MyGUI::IntCoord box;
  const std::vector<Step> vecSteps = {
      {"C zooms out to the third-person view and the camera comes to rest",
       [](MyPlayer&) {
         key(SDL_SCANCODE_C, SDLK_c, true);
         key(SDL_SCANCODE_C, SDLK_c, false);
       },
       [&](MyPlayer& player) {
         const Vec3 now = eye();
         const bool bStill = glm::length(now - lastEye) < 1e-4f;
         lastEye = now;
         const std::shared_ptr<Character> pOwn = player.getCharacter();
         if (player.isFirstPerson() || !bStill || !pOwn || glm::length(now - pOwn->getWorldPosition()) < 1.5f)
           return false;
         // The view tilts up until the point over the head is well inside the frame.
         if (headOnScreen(*pOwn).y < 80.0f) {
           move(0, -30);
           return false;
         }
         return labels().size() == 0;
       }},
      {"the frame before the lines", [](MyPlayer&) {},
       [&](MyPlayer&) {
         before = frame_readback::readFrame(game());
         return before.valid();
       }},
      {"the script hangs two lines on its character and they are drawn over its head",
       [&](MyPlayer& player) {
         sError =
             player_script::runInPlayerScript(player,
                                              "local character = bv.localPlayer.getPlayer().character\n"
                                              "bv.gui.setCharacterDebugText( character, 'DEBUG LINE ONE' )\n"
                                              "bv.gui.setCharacterDebugText( character, 'SECOND', false )\n",
                                              iRef);
       },
       [&](MyPlayer& player) {
         if (!sError.empty() || labels().size() != 1) return false;
         auto* pText = labels().at(0)->castType<MyGUI::TextBox>(false);
         sSeen = pText ? pText->getCaption().asUTF8() : "no text box";
         if (sSeen != "DEBUG LINE ONE\nSECOND") return false;
         box = labels().at(0)->getAbsoluteCoord();
         // Centred on the head's point on the screen.
         const Vec2 head = headOnScreen(*player.getCharacter());
         EXPECT_NEAR(float(box.left + box.width / 2), head.x, 3.0f);
         EXPECT_NEAR(float(box.top + box.height / 2), head.y, 3.0f);
         EXPECT_GT(box.height, 20) << "two rows";
         shown = frame_readback::readFrame(game());
         frame_readback::keepShot(shown, "character-debug-lines");
         return shown.valid() && newWhitePixels(before, shown, box) > 40;
       }},
      {"cleared to one line, the label shows it alone",
       [&](MyPlayer& player) {
         sError = player_script::runInPlayerScript(
             player, "bv.gui.setCharacterDebugText( bv.localPlayer.getPlayer().character, 'ONE' )\n", iRef);
       },
       [&](MyPlayer&) {
         if (!sError.empty() || labels().size() != 1) return false;
         auto* pText = labels().at(0)->castType<MyGUI::TextBox>(false);
         sSeen = pText ? pText->getCaption().asUTF8() : "no text box";
         return sSeen == "ONE" && labels().at(0)->getAbsoluteCoord().height < box.height;
       }},
  };
  std::string sFailed;
  ASSERT_EQ(run(playSteps(vecSteps, sFailed)), 0) << m_sLog;
  EXPECT_EQ(sFailed, "") << "script error: " << sError << ", label: " << sSeen << "\n"
                         << m_sLog.substr(m_sLog.size() > 20000 ? m_sLog.size() - 20000 : 0);
}

} // namespace

} // namespace character_debug_text_program_test
