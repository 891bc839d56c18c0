// The Mapwright program's world browser, tile browser and create-world window, driven through its
// window on the offscreen video driver with pointer and key events in SDL's queue: the world list
// in front at start shows the player's worlds with their pictures, a search narrows it, a card
// opens its world; a tile card puts its tile in the Brush, which a click on the ground then
// places; the create card and a size button start a new world of that size, asking first over
// unsaved changes. A world saved through the name prompt, changed and saved again with Ctrl+S
// shows its new picture on its card. Each step waits for what the one before must have done.
#include "Boltvale/program/MenuDriver.h"
#include "Mapwright/MapwrightDriver.h"
#include "Mapwright/MapwrightOptions.h"
#include "Mapwright/MapwrightStandalone.h"
#include "MapwrightCommon/CreateWorldWindow.h"
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightCommon/TileBrowserWindow.h"
#include "MapwrightCommon/TileTable.h"
#include "MapwrightCommon/WorldBrowserWindow.h"
#include "MapwrightCommon/WorldData.h"
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/EditorWindow.h"
#include "bootstrap/CommandLineUtil.h"
#include "core/io/DirectoryManager.h"
#include "gui/GuiSystemManager.h"
#include "renderer/RenderStateManager.h"
#include "support/TempDir.h"

#include <FreeImage.h>
#include <MyGUI.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

namespace mapwright_browser_window_test {

namespace {

namespace fs = std::filesystem;
using namespace mapwright_driver;
namespace drive = menu_driver;

// The window pixel of a GUI point: MyGUI's view is the window's client area.
MyGUI::IntPoint onWindow(const MyGUI::IntPoint& gui) { return gui; }

void clickAt(const MyGUI::Widget* pWidget, uint8_t uButton = SDL_BUTTON_LEFT) {
  const MyGUI::IntPoint at = onWindow(drive::middle(pWidget));
  drive::moveTo(at.left, at.top);
  drive::button(at.left, at.top, true, uButton);
  drive::button(at.left, at.top, false, uButton);
}

// The named child of the list's i-th item widget.
MyGUI::Widget* cardPart(MyGUI::ItemBox* pList, size_t uIndex, const char* szName) {
  MyGUI::Widget* pItem = pList != nullptr ? pList->getWidgetByIndex(uIndex) : nullptr;
  return pItem != nullptr ? pItem->findWidget(szName) : nullptr;
}

std::array<int, 3> pixelAt(const Frame& frame, const MyGUI::Widget* pWidget) {
  const MyGUI::IntPoint at = onWindow(drive::middle(pWidget));
  return frame.at(at.left, at.top);
}

// A little inside the widget's top left corner: a card on a row the window cuts shows its top.
std::array<int, 3> pixelNearTop(const Frame& frame, const MyGUI::Widget* pWidget) {
  const MyGUI::IntCoord coord = pWidget->getAbsoluteCoord();
  return frame.at(coord.left + 20, coord.top + 12);
}

using MapwrightBrowsers = MapwrightProgramTest;

TEST_F(MapwrightBrowsers, ListOpenPickPlaceAndCreateThroughTheWindow) {
  const std::string sBeta = installWorld(m_data, "Beta Lake", 0, "Data/Gui/Editor/tumb_terrain_custom.png");
  const std::string sAlpha = installWorld(m_data, "Alpha Hills", 1, "Data/Gui/Editor/ed_error_tile.png");
  ASSERT_FALSE(sAlpha.empty());
  ASSERT_FALSE(sBeta.empty());
  const std::string sTile = installTile(m_data, "hill_01.tile", 0, "Data/Gui/Editor/ed_error_tile.png");
  ASSERT_FALSE(sTile.empty());
  ASSERT_NO_FATAL_FAILURE(start({}));
  ASSERT_EQ(core().m_camera.m_fFovDegrees, 45.0f);
  mw::Mapwright& core = this->core();
  mw::EditorWorld& world = *core.getEditorWorld();
  // The editor's interface made its windows in their slots.
  ASSERT_NE(core.getInterface(), nullptr);
  auto* pWorlds = dynamic_cast<mw::WorldBrowserWindow*>(core.getInterface()->getWorldBrowser());
  auto* pTiles = dynamic_cast<mw::TileBrowserWindow*>(core.getInterface()->getTileBrowser());
  auto* pCreate = dynamic_cast<mw::CreateWorldWindow*>(core.getInterface()->getCreateWorldWindow());
  ASSERT_TRUE(pWorlds != nullptr && pTiles != nullptr && pCreate != nullptr);
  mw::WorldBrowserWindow& worlds = *pWorlds;
  mw::TileBrowserWindow& tiles = *pTiles;
  mw::CreateWorldWindow& create = *pCreate;

  // The world list is in front at start: the create card, then the player's worlds by name, each
  // with its picture.
  ASSERT_TRUE(worlds.isVisible());
  const Frame start = drawnAfter([&] { return worlds.getList()->getItemCount() == 3; });
  ASSERT_FALSE(start.vecPixels.empty());
  keepShot(start, "h183-world-browser");
  ASSERT_EQ(worlds.getItems().size(), 3u);
  EXPECT_EQ(worlds.getItems()[0].sDisplayName, "Create New World...");
  EXPECT_EQ(worlds.getItems()[1].sDisplayName, "Alpha Hills");
  EXPECT_EQ(worlds.getItems()[2].sDisplayName, "Beta Lake");
  const std::array<int, 3> alphaPicture = pixelAt(start, cardPart(worlds.getList(), 1, "WorldIcon"));
  EXPECT_GT(alphaPicture[0], 180) << "the red cross of Alpha's picture";
  EXPECT_LT(alphaPicture[1], 110);
  const std::array<int, 3> betaPicture = pixelNearTop(start, cardPart(worlds.getList(), 2, "WorldIcon"));
  EXPECT_GT(betaPicture[1], betaPicture[0]) << "Beta's green picture";

  // A search typed in capitals narrows the list to the world holding it; the create card stays.
  clickAt(worlds.getSearchBox());
  ASSERT_TRUE(waitFor(
      [&] { return MyGUI::InputManager::getInstance().getKeyFocusWidget() == worlds.getSearchBox(); }));
  drive::type("LAKE");
  ASSERT_TRUE(waitFor([&] { return worlds.getItems().size() == 2; }));
  EXPECT_EQ(worlds.getItems()[1].sDisplayName, "Beta Lake");
  EXPECT_EQ(worlds.getSearch(), "*lake");

  // Choosing Beta's card opens that world and puts the list away.
  ASSERT_TRUE(waitFor([&] { return worlds.getList()->getWidgetByIndex(1) != nullptr; }));
  clickAt(cardPart(worlds.getList(), 1, "WorldIcon"));
  ASSERT_TRUE(waitFor([&] { return !worlds.isVisible(); }));
  EXPECT_NE(world.getWorldPath().find("Beta Lake.world"), std::string::npos) << world.getWorldPath();
  EXPECT_EQ(world.getWorldData()->m_minCell.x, -2);

  // The tile browser shows the tile with its picture; pressing its card gives the Brush that tile,
  // and the card gets the selected border. A search for the hills keeps the card in view beside
  // the shipped tiles.
  clickAt(tiles.getSearchBox());
  ASSERT_TRUE(waitFor(
      [&] { return MyGUI::InputManager::getInstance().getKeyFocusWidget() == tiles.getSearchBox(); }));
  drive::type("hill");
  ASSERT_TRUE(waitFor([&] { return tiles.getItems().size() <= 3; }));
  const uint64_t uKey = mw::TileTable::keyOf(sTile);
  ASSERT_TRUE(
      waitFor([&] { return !tiles.getItems().empty() && tiles.getList()->getWidgetByIndex(0) != nullptr; }));
  size_t uCard = 0;
  while (uCard < tiles.getItems().size() && tiles.getItems()[uCard].hash != uKey)
    ++uCard;
  ASSERT_LT(uCard, tiles.getItems().size());
  MyGUI::Widget* pIcon = cardPart(tiles.getList(), uCard, "TileIcon");
  ASSERT_NE(pIcon, nullptr);
  clickAt(pIcon);
  ASSERT_TRUE(waitFor([&] { return core.getCurrentTile() == uKey; }));
  EXPECT_EQ(core.getTools()->getState().m_eTool, mw::LayoutTool::Brush);
  const Frame picked =
      drawnAfter([&] { return cardPart(tiles.getList(), uCard, "SelectedBorder")->getVisible(); });
  ASSERT_FALSE(picked.vecPixels.empty());
  keepShot(picked, "h183-tile-browser-picked");
  const std::array<int, 3> tilePicture = pixelAt(picked, pIcon);
  EXPECT_GT(tilePicture[0], 180) << "the tile's picture is drawn on its card";

  // A click on the ground places the Brush's tile in the cell under the pointer.
  // The pixel over the middle of cell (0, 0), above the tile browser, as the editor picks ground.
  int iX = 0, iY = 0;
  float fBest = 1e9f;
  for (int y = 0; y < int(core.m_camera.m_fViewHeight * 0.75f); y += 4)
    for (int x = 0; x < int(core.m_camera.m_fViewWidth); x += 4) {
      const Vec3 at = core.screenToGround(x, y);
      const float fDistance = std::abs(at.x - 32.0f) + std::abs(at.y - 32.0f);
      if (fDistance < fBest) {
        fBest = fDistance;
        iX = x;
        iY = y;
      }
    }
  const mw::IntPos cell = mw::cellUnder(core.screenToGround(iX, iY));
  ASSERT_EQ(cell.x, 0);
  ASSERT_EQ(cell.y, 0);
  // The pointer arrives, the button goes down in one frame and comes up in a later one.
  drive::moveTo(iX, iY);
  ASSERT_TRUE(waitFor(
      [&] { return MyGUI::InputManager::getInstance().getMousePosition() == MyGUI::IntPoint(iX, iY); }));
  drive::button(iX, iY, true);
  ASSERT_TRUE(waitFor([] { return true; }));
  drive::button(iX, iY, false);
  ASSERT_TRUE(waitFor([&] { return world.getWorldData()->getTileHash(cell) == uKey; }));
  EXPECT_TRUE(world.hasUnsavedChanges());

  // The create card shows the create-world window; "8 x 8" asks first over the unsaved tile, and
  // the window is gone while it asks; yes starts the new world of 8 x 8 cells.
  worlds.setVisible(true);
  drive::moveTo(1, 1);
  ASSERT_TRUE(waitFor([&] { return worlds.getList()->getWidgetByIndex(0) != nullptr; }));
  clickAt(cardPart(worlds.getList(), 0, "WorldIcon"));
  ASSERT_TRUE(waitFor([&] { return create.isVisible(); }));
  EXPECT_FALSE(worlds.isVisible());
  ASSERT_EQ(create.getButtons().size(), 8u);
  EXPECT_EQ(create.getWindow()->getHeight(), 460);
  const Frame asked = drawnAfter([] { return true; });
  keepShot(asked, "h183-create-world");
  clickAt(create.getButtons()[2]);
  ASSERT_TRUE(waitFor([&] { return drive::visible("Yes") != nullptr; }));
  EXPECT_FALSE(create.isVisible());
  EXPECT_EQ(world.getWorldData()->getTileHash(cell), uKey) << "nothing changes before the answer";
  clickAt(drive::visible("Yes"));
  ASSERT_TRUE(waitFor([&] { return world.getWorldData()->m_endCell.x == 4; }));
  EXPECT_EQ(world.getWorldData()->m_minCell.x, -4);
  EXPECT_EQ(world.getWorldData()->m_minCell.y, -4);
  EXPECT_EQ(world.getWorldData()->m_endCell.y, 4);
  EXPECT_EQ(world.getWorldData()->getTileHash(cell), 0u);
  EXPECT_TRUE(world.getWorldPath().empty());
}

// Ground as the world's picture draws it: sand has more red than green and more green than blue.
bool isSand(const std::array<int, 3>& p) { return p[0] > p[1] + 15 && p[1] > p[2]; }

// The share of sand in the picture shown on a card, away from its edges.
double sandOnCard(const Frame& frame, const MyGUI::Widget* pPicture) {
  const MyGUI::IntCoord coord = pPicture->getAbsoluteCoord();
  return frame.share(coord.left + coord.width / 10, coord.top + coord.height / 10, coord.width * 8 / 10,
                     coord.height * 8 / 10, isSand);
}

// The share of sand in a picture file.
double sandInFile(const fs::path& file) {
  FIBITMAP* pLoaded = FreeImage_Load(FreeImage_GetFileType(file.c_str(), 0), file.c_str(), 0);
  if (pLoaded == nullptr) return -1.0;
  FIBITMAP* pBitmap = FreeImage_ConvertTo24Bits(pLoaded);
  FreeImage_Unload(pLoaded);
  const int iWidth = int(FreeImage_GetWidth(pBitmap)), iHeight = int(FreeImage_GetHeight(pBitmap));
  int iSand = 0, iAll = 0;
  for (int y = iHeight / 10; y < iHeight * 9 / 10; ++y)
    for (int x = iWidth / 10; x < iWidth * 9 / 10; ++x, ++iAll) {
      RGBQUAD colour;
      FreeImage_GetPixelColor(pBitmap, unsigned(x), unsigned(y), &colour);
      iSand += isSand({colour.rgbRed, colour.rgbGreen, colour.rgbBlue}) ? 1 : 0;
    }
  FreeImage_Unload(pBitmap);
  return iAll != 0 ? double(iSand) / iAll : -1.0;
}

// A world saved, changed and saved again: its card in the world list shows the second picture.
TEST_F(MapwrightBrowsers, ASavedWorldsCardShowsItsNewPictureAfterTheNextSave) {
  const std::string sTile = installTile(m_data, "sand_01.tile", 0);
  ASSERT_FALSE(sTile.empty());
  ASSERT_NO_FATAL_FAILURE(start({}));
  auto* pWorlds = dynamic_cast<mw::WorldBrowserWindow*>(screen().getWorldBrowser());
  auto* pCreate = dynamic_cast<mw::CreateWorldWindow*>(screen().getCreateWorldWindow());
  ASSERT_TRUE(pWorlds != nullptr && pCreate != nullptr);

  // A world of 2 x 2 cells from the create card, saved with Ctrl+S under a name.
  ASSERT_TRUE(waitFor([&] { return pWorlds->getList()->getWidgetByIndex(0) != nullptr; }));
  clickAt(cardPart(pWorlds->getList(), 0, "WorldIcon"));
  ASSERT_TRUE(waitFor([&] { return pCreate->isVisible(); }));
  clickAt(pCreate->getButtons()[0]);
  ASSERT_TRUE(waitFor([&] { return world().getWorldData()->m_endCell.x == 1 && !pCreate->isVisible(); }));
  drive::moveTo(640, 360);
  chord(SDL_SCANCODE_S, SDLK_s, false);
  ASSERT_TRUE(waitFor([] { return drive::visible("Input") != nullptr; }));
  ASSERT_TRUE(answerNamePrompt("Card Lake"));
  ASSERT_TRUE(waitFor([&] { return world().getWorldPath().find("Card Lake.world") != std::string::npos; }));
  const fs::path picture =
      fs::path(DirectoryManager::resolvePath(world().getWorldPath())).replace_extension(".png");
  ASSERT_TRUE(fs::is_regular_file(picture));
  const double fSandBefore = sandInFile(picture);

  // The world list (Ctrl+O) shows its card with the picture of the empty world.
  auto card = [&]() -> MyGUI::Widget* {
    for (size_t u = 0; u < pWorlds->getItems().size(); ++u)
      if (pWorlds->getItems()[u].sDisplayName == "Card Lake")
        return cardPart(pWorlds->getList(), u, "WorldIcon");
    return nullptr;
  };
  chord(SDL_SCANCODE_O, SDLK_o, false);
  const Frame first = drawnAfter([&] { return pWorlds->isVisible() && card() != nullptr; });
  ASSERT_TRUE(first.valid());
  keepShot(first, "h200-card-first-save");
  const double fShownBefore = sandOnCard(first, card());
  ASSERT_NO_FATAL_FAILURE(closeWorldBrowser());

  // The sand tile laid on cell (0, 0) with the Brush; once the preview draws its sand, Ctrl+S.
  const uint64_t uKey = mw::TileTable::keyOf(sTile);
  core().selectTile(uKey);
  const MyGUI::IntPoint ground = pixelOver(core(), 32.0f, 32.0f);
  drive::moveTo(ground.left, ground.top);
  ASSERT_TRUE(waitFor([&] { return MyGUI::InputManager::getInstance().getMousePosition() == ground; }));
  drive::button(ground.left, ground.top, true);
  frames(1);
  drive::button(ground.left, ground.top, false);
  ASSERT_TRUE(waitFor([&] { return world().getWorldData()->getTileHash({0, 0}) == uKey; }));
  int iSandFrames = 0;
  ASSERT_TRUE(waitFor(
      [&] {
        const Frame frame = drawn();
        iSandFrames = frame.valid() && isSand(frame.at(ground.left, ground.top)) ? iSandFrames + 1 : 0;
        return iSandFrames >= 10;
      },
      3000))
      << "the preview never drew the tile's sand";
  chord(SDL_SCANCODE_S, SDLK_s, false);
  ASSERT_TRUE(waitFor([&] { return !world().hasUnsavedChanges(); }));
  const double fSandAfter = sandInFile(picture);
  ASSERT_GT(fSandAfter, fSandBefore + 0.05) << "the second picture shows the tile's sand";

  // The card shows the second picture, as the file holds it.
  chord(SDL_SCANCODE_O, SDLK_o, false);
  const Frame second = drawnAfter([&] { return pWorlds->isVisible() && card() != nullptr; });
  ASSERT_TRUE(second.valid());
  keepShot(second, "h200-card-second-save");
  const double fShownAfter = sandOnCard(second, card());
  EXPECT_LT(std::abs(fShownBefore - fSandBefore), 0.03) << fShownBefore << " " << fSandBefore;
  EXPECT_GT(fShownAfter, fShownBefore + 0.05) << fShownAfter << " " << fShownBefore;
  EXPECT_LT(std::abs(fShownAfter - fSandAfter), 0.03) << fShownAfter << " " << fSandAfter;
}

} // namespace

} // namespace mapwright_browser_window_test
