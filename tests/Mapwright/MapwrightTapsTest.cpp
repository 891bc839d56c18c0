// Keys tapped and clicks made between two frames of the Mapwright program, as a slow frame sees
// them: the key went down and up again before the frame read the input. Each still acts once.
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightCommon/TileTable.h"
#include "MapwrightCommon/WorldData.h"
#include "MapwrightDriver.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace mapwright_taps_test {

namespace {

using MapwrightTaps = mapwright_driver::MapwrightProgramTest;

// Down and up in one go: both reach the program in the same frame.
void tap(SDL_Scancode eKey, SDL_Keycode iSym, uint16_t uMod = KMOD_NONE) {
  if (uMod & KMOD_LCTRL) menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
  menu_driver::key(eKey, iSym, true, uMod);
  menu_driver::key(eKey, iSym, false, uMod);
  if (uMod & KMOD_LCTRL) menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
}

TEST_F(MapwrightTaps, TappedKeysAndAQuickClickActWithinOneFrame) {
  const std::string sTile = startWithTile("sand_01.tile");
  ASSERT_FALSE(sTile.empty());
  mw::Mapwright& core = this->core();
  mw::EditorWorld& world = *core.getEditorWorld();
  ASSERT_NO_FATAL_FAILURE(closeWorldBrowser());
  const mw::ToolRouter& tools = *core.getTools();

  tap(SDL_SCANCODE_E, SDLK_e);
  EXPECT_TRUE(waitFor([&] { return tools.getState().m_eTool == mw::LayoutTool::Erasor; }, 60)) << "E";
  tap(SDL_SCANCODE_R, SDLK_r);
  EXPECT_TRUE(waitFor([&] { return tools.getState().m_eTool == mw::LayoutTool::Rotator; }, 60)) << "R";

  // A click of the Brush, down and up before the frame reads the button, lays the tile.
  const uint64_t uKey = mw::TileTable::keyOf(sTile);
  ASSERT_TRUE(core.getTiles().contains(uKey));
  core.selectTile(uKey);
  ASSERT_EQ(tools.getState().m_eTool, mw::LayoutTool::Brush);
  const MyGUI::IntPoint at = mapwright_driver::pixelOver(core, 32.0f, 32.0f);
  menu_driver::moveTo(at.left, at.top);
  frames(3);
  const mw::IntPos cell = mw::cellUnder(core.screenToGround(at.left, at.top));
  ASSERT_EQ(world.getWorldData()->getTileHash(cell), 0u);
  menu_driver::button(at.left, at.top, true);
  menu_driver::button(at.left, at.top, false);
  EXPECT_TRUE(waitFor([&] { return world.getWorldData()->getTileHash(cell) == uKey; }, 60)) << "the click";
  ASSERT_TRUE(world.hasUnsavedChanges());

  tap(SDL_SCANCODE_S, SDLK_s, KMOD_LCTRL);
  EXPECT_TRUE(waitFor([&] { return !world.hasUnsavedChanges(); }, 120)) << "Ctrl+S";
}

} // namespace

} // namespace mapwright_taps_test
