// A world file dropped on the window is opened as the menu's Open opens one: over unsaved edits the
// program asks first, and No keeps the world and its edits.
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightDriver.h"
#include "gui/PopUpManager.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace mapwright_drop_test {

namespace {

using MapwrightDrop = mapwright_driver::MapwrightProgramTest;

// The file as the desktop drops it on the window.
void dropFile(const std::string& sPath) {
  SDL_Event drop{};
  drop.type = SDL_DROPFILE;
  drop.drop.file = static_cast<char*>(SDL_malloc(sPath.size() + 1));
  std::memcpy(drop.drop.file, sPath.c_str(), sPath.size() + 1);
  SDL_PushEvent(&drop);
  SDL_Event done{};
  done.type = SDL_DROPCOMPLETE;
  SDL_PushEvent(&done);
}

TEST_F(MapwrightDrop, ADroppedWorldAsksBeforeUnsavedEditsAreDropped) {
  const std::string sStart = saveWorld("Kept", {-3, -3}, {3, 3});
  const std::string sOther = saveWorld("Dropped", {-2, -2}, {2, 2});
  ASSERT_FALSE(sStart.empty());
  ASSERT_FALSE(sOther.empty());
  ASSERT_NO_FATAL_FAILURE(start({"--open", sStart}));
  mw::EditorWorld& world = *core().getEditorWorld();
  ASSERT_EQ(world.getWorldPath(), "$TEMP_DATA/Kept.world");
  world.paintCorners({0, 0}, 2, 1);
  ASSERT_TRUE(world.hasUnsavedChanges());
  const auto asked = [] {
    const PopUpManager::PopUpRequest* pShown =
        g_rigworkPopUpManager != nullptr ? g_rigworkPopUpManager->getShown() : nullptr;
    return pShown != nullptr && pShown->iKind == PopUpManager::Kind_YesNo;
  };
  dropFile(sOther);
  ASSERT_TRUE(waitFor(asked)) << "the drop opened the world without asking";
  EXPECT_EQ(core().getEditorWorld()->getWorldPath(), "$TEMP_DATA/Kept.world");
  g_rigworkPopUpManager->onNo();
  frames(2);
  EXPECT_EQ(core().getEditorWorld()->getWorldPath(), "$TEMP_DATA/Kept.world");
  EXPECT_TRUE(core().getEditorWorld()->hasUnsavedChanges()) << "the edits stay";
  // Dropped again and answered Yes, the dropped world opens.
  dropFile(sOther);
  ASSERT_TRUE(waitFor(asked));
  g_rigworkPopUpManager->onYes();
  EXPECT_TRUE(waitFor([&] { return core().getEditorWorld()->getWorldPath() == "$TEMP_DATA/Dropped.world"; }));
}

} // namespace

} // namespace mapwright_drop_test
