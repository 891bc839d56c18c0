// The seat upgrade window in the whole program, made and fed by a client script as a survival
// seat's script would: the window knows the seat's level from its part, shows the level picture and
// the five pips in the level's colours (read back from the frame), the cost against what the player
// holds, and reports the Upgrade click to the script; at the last level the view without an upgrade
// takes its place, and Tinker closes it.
#include "BuildingDriver.h"
#include "FrameReadBack.h"
#include "PlayerScript.h"

#include "Boltvale/partguis/InteractableSeatUpgradeGui.h"

#include <array>

namespace seat_upgrade_program_test {

namespace {

using namespace building_driver;
using namespace frame_readback;
using namespace player_script;

// Null both when there is no GUI manager and when no window holds the exclusive slot, so the last
// step can compare with null to see the window gone.
GuiBase* exclusive() {
  return g_rigworkInGameGuiManager != nullptr ? g_rigworkInGameGuiManager->getExclusiveGui() : nullptr;
}

// The colour a pip is drawn in, from the middle of its square.
std::array<int, 3> drawn(const Frame& frame, const MyGUI::Widget* pPip) {
  // One pixel decides the colour, so it is taken at the pip's centre, away from the edges where
  // neighbouring colours blend in.
  const MyGUI::IntPoint at = centreOf(pPip);
  return frame.at(at.left, at.top);
}

// Each channel may be off by at most 23. Dark and grey lie 123 apart in the first channel and grey
// and white 96, so no colour can pass for two of the three.
bool near(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  return std::abs(a[0] - b[0]) < 24 && std::abs(a[1] - b[1]) < 24 && std::abs(a[2] - b[2]) < 24;
}

// The grey is the same colour as the 9f9e9e tag in the cost caption checked below.
const std::array<int, 3> kDark{0x24, 0x23, 0x20}, kGrey{0x9f, 0x9e, 0x9e}, kWhite{0xff, 0xff, 0xff};

// Its steps run Lua in the player's script: they play at the frame's end.
class SeatUpgradeProgram : public BuildingProgram {
protected:
  SeatUpgradeProgram() { m_bPlayAtFrameEnd = true; }
};

// The steps share the locals below by reference and build on one another: the first one finds the
// window, and the later ones use that pointer and the state the script was left in.
TEST_F(SeatUpgradeProgram, AScriptsSeatUpgradeWindowShowsTheSeatsLevelAndReportsTheUpgrade) {
  // Counts the checks made within one step. A step that reads pips or clicks must set it to 0 when
  // it starts, or the waits below are skipped.
  int iWait = 0;
  int32_t iRef = -2;
  std::string sFailed;
  InteractableSeatUpgradeGui* pWindow = nullptr;
  // A Lua error fails the test with the code that caused it, but the steps go on.
  auto script = [&](MyPlayer& player, const std::string& sCode) {
    EXPECT_EQ(runInPlayerScript(player, sCode, iRef), "") << sCode;
  };
  // The pips of the view shown, as drawn, once a few frames have passed.
  auto pipsDrawn = [&](const InteractableSeatUpgradeGui::View& view,
                       std::array<std::array<int, 3>, 5>& arrOut) {
    // The first three checks only wait, so that the change just made has been drawn. From the
    // fourth on, a frame that could not be read is simply tried again at the next check.
    if (++iWait < 4) return false;
    const Frame frame = readFrame(*g_rigwork);
    if (!frame.valid()) return false;
    for (size_t u = 0; u < 5; ++u)
      arrOut[u] = drawn(frame, view.arrPips[u]);
    keepShot(frame, "h45-seat-upgrade");
    return true;
  };
  // Spreads a click over several checks: the pointer moves at the first, the button goes down at
  // the third and up at the fourth. From the fifth on it returns true without clicking again, so a
  // caller can go on waiting for the effect.
  auto clickOn = [&](MyGUI::Widget* pWidget) {
    ++iWait;
    const MyGUI::IntPoint at = centreOf(pWidget);
    if (iWait == 1) pointTo(at.left, at.top);
    if (iWait == 3) button(SDL_BUTTON_LEFT, true);
    if (iWait == 4) button(SDL_BUTTON_LEFT, false);
    return iWait > 4;
  };
  std::array<std::array<int, 3>, 5> arrPips{};
  const std::vector<Step> vecSteps = {
      {"a script opens the window for a steering seat at its last level, one short of the cost",
       [&](MyPlayer& player) {
         // With 4 of 5 held the upgrade is not affordable. The callback stores the button's name
         // and a running count, so the first click leaves 'Upgrade 1' in heard.
         script(player,
                "self.upgrades = 0\n"
                "self.onUpgrade = function(self, button) self.upgrades = self.upgrades + 1\n"
                "  self.heard = button .. ' ' .. self.upgrades end\n"
                "self.seat = bv.gui.createSeatUpgradeGui()\n"
                "self.seat:setButtonCallback('Upgrade', 'onUpgrade')\n"
                "self.seat:setIconImage('Icon', bv.uuid.new('9dd1ccea-1e44-430d-b706-3ff45416583e'))\n"
                "self.seat:setData('Upgrade', { cost = 5, available = 4 })\n"
                "self.seat:setData('UpgradeInfo', { Speed = 2 })\n"
                "self.seat:open()");
       },
       [&](MyPlayer&) {
         // Another window in the slot casts to null and the step keeps waiting. The caption
         // carries MyGUI colour tags: a red 4 for what is held, then a grey /5 for the cost.
         pWindow = dynamic_cast<InteractableSeatUpgradeGui*>(exclusive());
         return pWindow != nullptr && pWindow->isActive() &&
                pWindow->getUpgradeView().pPanel->getInheritedVisible() &&
                pWindow->getUpgradeView().sLevelGroup == "SteeringLevels" &&
                pWindow->getUpgradeView().sLevelName == "5" &&
                pWindow->getUpgradeView().pPanel->findWidget("SettingsText")->getVisible() &&
                !pWindow->getUpgradeButton()->getEnabled() &&
                pWindow->getUpgradeCost()->getCaption() == "#f42b2b4#9f9e9e/5";
       }},
      {"its pips are drawn dark up to the fourth and white at the fifth", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         // The colours are judged once, on the first readable frame, since the step then ends
         // whether they match or not; a wrong colour shows as a failed expectation, not as a step
         // that never finishes.
         if (!pipsDrawn(pWindow->getUpgradeView(), arrPips)) return false;
         for (size_t u = 0; u < 4; ++u)
           EXPECT_TRUE(near(arrPips[u], kDark)) << "pip " << u + 1 << ": " << arrPips[u][0];
         EXPECT_TRUE(near(arrPips[4], kWhite)) << arrPips[4][0];
         return true;
       }},
      {"enough material enables Upgrade, and its click reaches the script",
       [&](MyPlayer& player) {
         iWait = 0;
         script(player, "self.seat:setData('Upgrade', { cost = 5, available = 5 })");
       },
       [&](MyPlayer&) {
         // The click must not start counting before the button is enabled, or its events would be
         // spent on a disabled button.
         if (!pWindow->getUpgradeButton()->getEnabled()) return false;
         // A click reported twice would read 'Upgrade 2' and never match.
         return clickOn(pWindow->getUpgradeButton()) && instanceField(iRef, "heard") == "Upgrade 1";
       }},
      {"a plain seat at its last level hides the steering text and darkens all five pips",
       [&](MyPlayer& player) {
         iWait = 0;
         script(player,
                "self.seat:setIconImage('Icon', bv.uuid.new('42f70341-207d-4e9d-b8ed-37962603a926'))\n"
                "self.seat:setVisible('Upgrade', false)");
       },
       [&](MyPlayer&) {
         // The view is checked before the pips, so the four checks of waiting start only once the
         // plain view is up and no pip is read from the old one.
         const InteractableSeatUpgradeGui::View& plain = pWindow->getPlainView();
         if (!plain.pPanel->getInheritedVisible() || pWindow->getUpgradeView().pPanel->getVisible() ||
             plain.sLevelGroup != "SeatLevels" || plain.sLevelName != "5" ||
             plain.pPanel->findWidget("SettingsText")->getVisible())
           return false;
         if (!pipsDrawn(plain, arrPips)) return false;
         for (size_t u = 0; u < 5; ++u)
           EXPECT_TRUE(near(arrPips[u], kDark)) << "pip " << u + 1 << ": " << arrPips[u][0];
         return true;
       }},
      {"a steering seat of level 1 shows its first pip dark and the rest grey",
       [&](MyPlayer& player) {
         iWait = 0;
         script(player,
                "self.seat:setIconImage('Icon', bv.uuid.new('77c2687c-2e13-4df8-996a-96fb26d75ee0'))");
       },
       [&](MyPlayer&) {
         // The order of the two conditions matters: pipsDrawn starts counting only when the level
         // reads 1, so the frame it takes shows the new level.
         if (pWindow->getPlainView().sLevelName != "1" || !pipsDrawn(pWindow->getPlainView(), arrPips))
           return false;
         EXPECT_TRUE(near(arrPips[0], kDark)) << arrPips[0][0];
         for (size_t u = 1; u < 5; ++u)
           EXPECT_TRUE(near(arrPips[u], kGrey)) << "pip " << u + 1 << ": " << arrPips[u][0];
         return true;
       }},
      {"Tinker closes it",
       [](MyPlayer&) {
         key(SDL_SCANCODE_U, SDLK_u, true);
         key(SDL_SCANCODE_U, SDLK_u, false);
       },
       [&](MyPlayer&) { return exclusive() == nullptr && !pWindow->isActive(); }},
  };
  EXPECT_EQ(run(playSteps(vecSteps, sFailed)), 0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << "\n" << m_sLog;
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

} // namespace

} // namespace seat_upgrade_program_test
