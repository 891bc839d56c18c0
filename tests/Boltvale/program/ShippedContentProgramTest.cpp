// The shipped content a new survival game reaches, through the real program: the tools' models for
// every character (the challenge robot's lists too), the food and drink's models in the hotbar's
// icons and the item windows, the handbook's sounds as it opens, turns a page and closes, and the
// crafting windows' effects with their sounds. None of it is missing: the log names no missing
// model, material, preview, icon or sound.
#include "Boltvale/hud/HandbookGui.h"
#include "Boltvale/program/BuildingDriver.h"
#include "FrameReadBack.h"
#include "effect/AudioManager.h"
#include "effect/EffectManager.h"
#include "gameplay/ToolManagerBase.h"
#include "platform/audio/AudioSystem.h"
#include "shape/ShapeManager.h"

#include <SDL.h>

#include <string>
#include <vector>

namespace shipped_content_program_test {

namespace {

using namespace building_driver;

const Uuid kBerry = Uuid::fromString("e77d9577-589a-446b-96c1-f6d0d7495489");
const Uuid kRation = Uuid::fromString("7ad0451c-1ddc-56b6-81ca-65bda8bf271e");
const Uuid kWaterBottle = Uuid::fromString("2e13ee0e-8e61-5b9c-bd8b-cd231c691ccc");

void tap(SDL_Scancode eCode, SDL_Keycode iSym) {
  key(eCode, iSym, true);
  key(eCode, iSym, false);
}

bool handbookShown() {
  return g_rigworkInGameGuiManager != nullptr &&
         g_rigworkInGameGuiManager->getExclusiveGui() == &g_rigworkInGameGuiManager->getHandbook();
}

// Whether the hotbar's first row holds the item.
bool onHotbar(MyPlayer& player, const Uuid& item) {
  for (int32_t i = 0; i < int32_t(Inventory::kHotbarRowSize); ++i)
    if (player.getHotbarItem(i) == item) return true;
  return false;
}

class ShippedContentProgram : public BuildingProgram {};

TEST_F(ShippedContentProgram, ANewSurvivalGameFindsEveryModelMaterialAndSoundItReaches) {
  int iFrames = 0;
  const std::vector<Step> vecSteps = {
      {"the survivor holds the food and drink on the hotbar", [](MyPlayer&) {},
       [&](MyPlayer& player) { return onHotbar(player, kRation) && onHotbar(player, kWaterBottle); }},
      {"the food and drink are held as the tool every survivor carries, and stack as items", [](MyPlayer&) {},
       [&](MyPlayer& player) {
         for (const Uuid& item : {kBerry, kRation, kWaterBottle}) {
           SCOPED_TRACE(item.toString());
           EXPECT_EQ(g_rigworkShapeManager->getAutoTool(item), item);
           EXPECT_TRUE(g_rigworkToolManager->isAutoTool(item));
           EXPECT_EQ(MyPlayer::toolTypeOf(item), item);
           EXPECT_GT(g_rigworkShapeManager->getStackSize(item), 1);
           EXPECT_NE(g_rigworkShapeManager->getShapeFlags(item) & ShapeFlag::Consumable, 0u);
         }
         // The four starting rations and bottles take one hotbar slot each.
         for (const Uuid& item : {kRation, kWaterBottle}) {
           int iSlots = 0;
           for (int32_t i = 0; i < int32_t(Inventory::kHotbarRowSize); ++i)
             iSlots += player.getHotbarItem(i) == item ? 1 : 0;
           EXPECT_EQ(iSlots, 1) << item.toString();
         }
         return true;
       }},
      {"H opens the handbook", [](MyPlayer&) { tap(SDL_SCANCODE_H, SDLK_h); },
       [&](MyPlayer&) { return handbookShown(); }},
      {"a page is turned", [&](MyPlayer&) { iFrames = 0; },
       [&](MyPlayer&) {
         // A few frames, so that the opening sound has been played before the page's.
         if (++iFrames == 3) {
           EXPECT_TRUE(g_rigworkInGameGuiManager->getHandbook().showPage("Next"));
         }
         return iFrames > 6;
       }},
      {"H closes it", [](MyPlayer&) { tap(SDL_SCANCODE_H, SDLK_h); },
       [&](MyPlayer&) { return !handbookShown(); }},
      {"I opens the inventory with the food and drink in it",
       [&](MyPlayer&) {
         iFrames = 0;
         tap(SDL_SCANCODE_I, SDLK_i);
       },
       [&](MyPlayer&) {
         if (g_rigworkInGameGuiManager->getExclusiveGui() == nullptr || ++iFrames < 12) return false;
         frame_readback::keepShot(frame_readback::readFrame(*g_rigwork), "h217-food-and-drink");
         return true;
       }},
      {"the sounds and effects the handbook, the crafting windows and the dress bot play are shipped",
       [](MyPlayer&) {},
       [&](MyPlayer&) {
         // The handbook's by their game names; the effects' by the bank's event paths.
         for (const char* szSound :
              {"Handbook - Open", "Handbook - Close", "Handbook - Turn page", "Handbook - Highlight"})
           EXPECT_TRUE(g_rigworkAudioManager->isKnownSound(szSound)) << szSound;
         for (const char* szEvent :
              {"event:/sfx/gui/crafting_done", "event:/sfx/gui/collect", "event:/sfx/gui/upgrade"}) {
           platform::audio::EventId id;
           EXPECT_EQ(g_rigworkAudioManager->getSystem()->lookupId(szEvent, id), platform::audio::Result::Ok)
               << szEvent;
         }
         for (const char* szEffect :
              {"Gui - CraftingDone", "Gui - CraftingDoneCollectButton", "Gui - Upgrade", "Gui - UpgradeIcon",
               "Gui - DressbotBoxReady", "Gui - DressbotNewItem", "Gui - DressbotBoxItem",
               "Gui - DressbotUnboxCommon", "Gui - DressbotUnboxRare", "Gui - DressbotUnboxEpic",
               "Gui - DressbotCollect"})
           EXPECT_TRUE(g_rigworkEffectManager->hasEffect(szEffect)) << szEffect;
         return true;
       }},
      {"Escape closes it", [](MyPlayer&) { tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); },
       [&](MyPlayer&) { return g_rigworkInGameGuiManager->getExclusiveGui() == nullptr; }},
  };
  std::string sFailed;
  ASSERT_EQ(run(playSteps(vecSteps, sFailed), {"-open", "RANDOM"}), 0) << m_sLog;
  EXPECT_EQ(sFailed, "") << m_sLog.substr(m_sLog.size() > 20000 ? m_sLog.size() - 20000 : 0);
  for (const char* szMissing :
       {"model not found", "Unknown material", "Could not find material", "does not load",
        "could not be drawn", "Look up id failed", "Failed to play effect", "has no skeleton"}) {
    const size_t uAt = m_sLog.find(szMissing);
    EXPECT_EQ(uAt, std::string::npos)
        << m_sLog.substr(uAt == std::string::npos ? 0 : m_sLog.rfind('\n', uAt) + 1, 300);
  }
}

} // namespace

} // namespace shipped_content_program_test
