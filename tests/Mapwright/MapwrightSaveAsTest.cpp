// Save As under the name of one of the player's worlds, through the window: the world list opens
// the world, Ctrl+Shift+S and the name prompt save it under its own name again. Nothing is
// replaced, so nothing needs asking: the saved world becomes a world content of its own beside
// the first, whose file and picture stay byte for byte, and the next Ctrl+S writes the new one.
#include "Boltvale/program/MenuDriver.h"
#include "Mapwright/MapwrightDriver.h"
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightCommon/WorldBrowserWindow.h"
#include "core/io/DirectoryManager.h"
#include "gui/PopUpManager.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace mapwright_save_as_test {

namespace {

namespace fs = std::filesystem;
namespace drive = menu_driver;

using MapwrightSaveAs = mapwright_driver::MapwrightProgramTest;

std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void clickAt(const MyGUI::Widget* pWidget) {
  const MyGUI::IntPoint at = drive::middle(pWidget);
  drive::moveTo(at.left, at.top);
  drive::button(at.left, at.top, true);
  drive::button(at.left, at.top, false);
}

// The picture of the world list's card of that index, null while it is not built.
MyGUI::Widget* cardIcon(const mw::WorldBrowserWindow& worlds, size_t uIndex) {
  MyGUI::Widget* pItem = worlds.getList()->getWidgetByIndex(uIndex);
  return pItem != nullptr ? pItem->findWidget("WorldIcon") : nullptr;
}

size_t cardsNamed(const mw::WorldBrowserWindow& worlds, const std::string& sName) {
  size_t uCount = 0;
  for (const mw::WorldBrowserItem& item : worlds.getItems())
    uCount += item.sDisplayName == sName ? 1 : 0;
  return uCount;
}

bool questionShown() {
  const PopUpManager::PopUpRequest* pShown =
      g_rigworkPopUpManager != nullptr ? g_rigworkPopUpManager->getShown() : nullptr;
  return pShown != nullptr && pShown->iKind == PopUpManager::Kind_YesNo;
}

TEST_F(MapwrightSaveAs, UnderTheNameOfAnExistingWorldMakesAWorldOfItsOwnAndLeavesTheFirstByteForByte) {
  const fs::path first = mapwright_driver::installWorld(m_data, "Coast", 0);
  ASSERT_FALSE(first.empty());
  const fs::path firstPicture = fs::path(first).replace_extension(".png");
  const std::string sFileBefore = bytesOf(first), sPictureBefore = bytesOf(firstPicture);
  ASSERT_FALSE(sFileBefore.empty());
  ASSERT_FALSE(sPictureBefore.empty());
  ASSERT_NO_FATAL_FAILURE(start({}));
  auto* pWorlds = dynamic_cast<mw::WorldBrowserWindow*>(screen().getWorldBrowser());
  ASSERT_NE(pWorlds, nullptr);
  const mw::WorldBrowserWindow& worlds = *pWorlds;

  // The world list's card opens the world.
  ASSERT_TRUE(waitFor([&] { return worlds.getItems().size() == 2 && cardIcon(worlds, 1) != nullptr; }));
  ASSERT_EQ(worlds.getItems()[1].sDisplayName, "Coast");
  clickAt(cardIcon(worlds, 1));
  ASSERT_TRUE(waitFor([&] { return !worlds.isVisible(); }));
  const std::string sFirstPath = world().getWorldPath();
  ASSERT_EQ(fs::path(DirectoryManager::resolvePath(sFirstPath)).lexically_normal(), first.lexically_normal());

  // An edit, then Save As under the world's own name.
  world().paintCorners({0, 0}, 2, 1);
  ASSERT_TRUE(world().hasUnsavedChanges());
  drive::moveTo(640, 360);
  chord(SDL_SCANCODE_S, SDLK_s, true);
  ASSERT_TRUE(waitFor([] { return drive::visible("Input") != nullptr; })) << "no name prompt";
  ASSERT_TRUE(answerNamePrompt("Coast"));
  bool bAsked = false;
  ASSERT_TRUE(waitFor([&] {
    bAsked = bAsked || questionShown();
    return !world().hasUnsavedChanges();
  })) << "the world was not saved";
  EXPECT_NE(world().getWorldPath(), sFirstPath);
  const fs::path second = fs::path(DirectoryManager::resolvePath(world().getWorldPath())).lexically_normal();
  EXPECT_FALSE(bAsked) << "nothing is replaced, so nothing is asked";
  EXPECT_EQ(second.filename().string(), "Coast.world");
  EXPECT_NE(second.parent_path(), first.lexically_normal().parent_path()) << "a world content of its own";
  EXPECT_TRUE(bytesOf(first) == sFileBefore) << "the first world's file stays byte for byte";
  EXPECT_TRUE(bytesOf(firstPicture) == sPictureBefore) << "and so does its picture";
  EXPECT_TRUE(bytesOf(second) != sFileBefore) << "the new world holds the edit";
  EXPECT_TRUE(fs::is_regular_file(fs::path(second).replace_extension(".png")));

  // The world list shows both worlds of that name.
  chord(SDL_SCANCODE_O, SDLK_o, false);
  EXPECT_TRUE(waitFor([&] { return worlds.isVisible() && cardsNamed(worlds, "Coast") == 2; }))
      << cardsNamed(worlds, "Coast") << " cards named Coast";
  ASSERT_NO_FATAL_FAILURE(closeWorldBrowser());

  // The next edit and Ctrl+S write the world now open, never the first.
  const std::string sSecondBefore = bytesOf(second);
  world().paintCorners({1, 1}, 3, 1);
  ASSERT_TRUE(world().hasUnsavedChanges());
  drive::moveTo(640, 360);
  chord(SDL_SCANCODE_S, SDLK_s, false);
  ASSERT_TRUE(waitFor([&] { return !world().hasUnsavedChanges(); }));
  EXPECT_TRUE(bytesOf(second) != sSecondBefore);
  EXPECT_TRUE(bytesOf(first) == sFileBefore) << "Ctrl+S after Save As left the first world alone";
}

} // namespace

} // namespace mapwright_save_as_test
