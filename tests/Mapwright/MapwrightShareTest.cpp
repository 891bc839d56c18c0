// Sharing a world from the Mapwright program, driven through its window with SDL's pointer and key
// events as a player shares one: "Share World" refuses, each time with its message, a world that
// belongs to no world content, one with unsaved edits, one whose world file is gone and one that
// uses a tile nobody has shared; Ctrl+Shift+S saves the world as a world content of the player's;
// once the tile is shared too, the share asks first, and its yes draws the world's picture into the
// temporary folder and publishes the content into the local workshop folder. Each step waits for
// what the one before must have done, so any machine speed passes.
#include "Boltvale/program/MenuDriver.h"
#include "Mapwright/MapwrightDriver.h"
#include "Mapwright/MapwrightOptions.h"
#include "Mapwright/MapwrightStandalone.h"
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightCommon/TileTable.h"
#include "MapwrightCommon/WorldData.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorWindow.h"
#include "bootstrap/CommandLineUtil.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "gui/PopUpManager.h"
#include "renderer/RenderStateManager.h"
#include "support/TempDir.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <FreeImage.h>
#include <MyGUI.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
namespace drive = menu_driver;
using mapwright_driver::Frame;

class Loop {
public:
  explicit Loop(MapwrightStandalone& program) : m_program(program) {}
  // Passes of the loop until the test holds; false when the editor stopped or it never did.
  bool waitFor(const std::function<bool()>& fnDone, int iPasses = 600) {
    for (int i = 0; i < iPasses; ++i) {
      if (!m_program.runFrame()) return false;
      if (fnDone()) return true;
    }
    return false;
  }
  void frames(int iCount) {
    for (int i = 0; i < iCount; ++i)
      m_program.runFrame();
  }

private:
  MapwrightStandalone& m_program;
};

void clickAt(const MyGUI::Widget* pWidget) {
  const MyGUI::IntPoint at = drive::middle(pWidget);
  drive::click(at.left, at.top);
}

const PopUpManager::PopUpRequest* shown() {
  return g_rigworkPopUpManager != nullptr ? g_rigworkPopUpManager->getShown() : nullptr;
}

// Ctrl (and Shift) with a letter, held over two frames as fingers do, then let go.
void chord(Loop& loop, SDL_Scancode eKey, SDL_Keycode iSym, bool bShift) {
  const uint16_t uMod = uint16_t(KMOD_LCTRL | (bShift ? KMOD_LSHIFT : 0));
  drive::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
  if (bShift) drive::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true, uMod);
  drive::key(eKey, iSym, true, uMod);
  loop.frames(2);
  drive::key(eKey, iSym, false, uMod);
  if (bShift) drive::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false, KMOD_LCTRL);
  drive::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
}

std::string text(const std::string& sName) {
  return "This world uses content from " + sName + " which has not been uploaded.\nPlease upload " + sName +
         " before sharing this world with the community";
}

Json::Value readJson(const fs::path& path) {
  Json::Value root;
  std::ifstream file(path);
  Json::CharReaderBuilder builder;
  std::string sErrors;
  Json::parseFromStream(builder, file, &root, &sErrors);
  return root;
}

class MapwrightShare : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    m_data = szData;
    setenv("RIGWORK_USER_DIR", (m_dir / "user").c_str(), 1);
    setenv("RIGWORK_LOG_DIR", (m_dir / "logs").c_str(), 1);
    setenv("RIGWORK_INSTALL_DIR", m_data.parent_path().c_str(), 1);
    ASSERT_TRUE(
        m_bootstrap.init(mapwright_program::kBootstrapFlags, mapwright_program::makeBootstrapSettings()));
  }
  void TearDown() override { m_bootstrap.shutdown(); }

  fs::path m_data;
  TempDir m_dir;
  RigworkBootstrap m_bootstrap;
};

TEST_F(MapwrightShare, RefusesWithItsMessagesThenAsksAndPublishesTheWorldWithItsPicture) {
  {
    mw::WorldData start({-3, -3}, {3, 3}, nullptr);
    ASSERT_TRUE(start.saveAs("$TEMP_DATA/Loose.world", {}));
  }
  const std::string sTile = mapwright_driver::installTile(m_data, "sand_01.tile", 0);
  ASSERT_FALSE(sTile.empty());
  cxxopts::Options options = mapwright_program::makeOptions();
  const cxxopts::ParseResult result = CommandLineUtil::parseArguments(
      mapwright_program::kProgramName, options, {"--open", (m_dir / "user/Temp/Loose.world").string()});
  MapwrightStandalone program(m_bootstrap);
  g_rigworkWindowEventReceiver = &program;
  ASSERT_TRUE(program.setUp(result));
  mw::Mapwright& core = *program.getCore();
  mw::MapwrightInterface& screen = *core.getInterface();
  mw::EditorWorld& world = *core.getEditorWorld();
  Loop loop(program);
  drive::focus();
  clickAt(screen.getWorldBrowser()->getWindow()->getCloseButton());
  ASSERT_TRUE(loop.waitFor([&] { return !screen.isWorldBrowserVisible(); }));

  // The share button, and the message it brings up answered with its OK.
  MyGUI::Widget* pShare = screen.getRightMenuBar()->findButton("Share World");
  ASSERT_NE(pShare, nullptr);
  auto refusal = [&](const char* szWhen) -> std::pair<std::string, std::string> {
    clickAt(pShare);
    if (!loop.waitFor([] { return shown() != nullptr; })) {
      ADD_FAILURE() << "no message " << szWhen;
      return {};
    }
    const std::pair<std::string, std::string> message{shown()->sTitle, shown()->sMessage};
    EXPECT_EQ(shown()->iKind, PopUpManager::Kind_Message) << szWhen;
    MyGUI::Widget* pOk = drive::visible("Button");
    EXPECT_NE(pOk, nullptr) << szWhen;
    if (pOk != nullptr) clickAt(pOk);
    EXPECT_TRUE(loop.waitFor([] { return shown() == nullptr; })) << szWhen;
    return message;
  };

  // A world file of no world content.
  EXPECT_EQ(refusal("for a loose file"),
            std::make_pair(std::string("#{ERRMSG_TITLE_WARNING}"), std::string("Error sharing world")));

  // The tile placed with the Brush: an unsaved edit.
  const uint64_t uKey = mw::TileTable::keyOf(sTile);
  core.selectTile(uKey);
  const MyGUI::IntPoint ground = [&] {
    MyGUI::IntPoint best;
    float fBest = 1e9f;
    for (int y = 80; y < int(core.m_camera.m_fViewHeight * 0.7f); y += 4)
      for (int x = 0; x < int(core.m_camera.m_fViewWidth); x += 4) {
        const Vec3 at = core.screenToGround(x, y);
        const float fDistance = std::abs(at.x - 32.0f) + std::abs(at.y - 32.0f);
        if (fDistance < fBest) {
          fBest = fDistance;
          best = {x, y};
        }
      }
    return best;
  }();
  drive::moveTo(ground.left, ground.top);
  ASSERT_TRUE(loop.waitFor([&] { return MyGUI::InputManager::getInstance().getMousePosition() == ground; }));
  drive::button(ground.left, ground.top, true);
  loop.frames(1);
  drive::button(ground.left, ground.top, false);
  ASSERT_TRUE(loop.waitFor([&] { return world.getWorldData()->getTileHash({0, 0}) == uKey; }));
  EXPECT_EQ(refusal("with an unsaved edit"),
            std::make_pair(std::string("#{MAPWRIGHT_WORLD_UNSAVED}"),
                           std::string("Save the world before publishing.")));

  // Ctrl+Shift+S asks for a name; the world becomes a world content of that name.
  drive::moveTo(960, 500);
  chord(loop, SDL_SCANCODE_S, SDLK_s, true);
  ASSERT_TRUE(loop.waitFor([] { return shown() != nullptr; }));
  EXPECT_EQ(shown()->iKind, PopUpManager::Kind_TextInput);
  EXPECT_EQ(shown()->sTitle, "#{MAPWRIGHT_WORLD_SAVEAS}");
  MyGUI::Widget* pInput = drive::visible("Input");
  ASSERT_NE(pInput, nullptr);
  clickAt(pInput);
  ASSERT_TRUE(loop.waitFor([&] { return MyGUI::InputManager::getInstance().getKeyFocusWidget() == pInput; }));
  drive::type("Shared Lake");
  loop.frames(2);
  ASSERT_NE(drive::visible("Ok"), nullptr);
  clickAt(drive::visible("Ok"));
  ASSERT_TRUE(
      loop.waitFor([&] { return world.getWorldPath().find("Shared Lake.world") != std::string::npos; }));
  EXPECT_FALSE(world.hasUnsavedChanges());
  const std::shared_ptr<UgcBase> pContent = g_rigworkUgcManager->getContent(world.getWorldId());
  ASSERT_NE(pContent, nullptr);
  const fs::path worldFile = DirectoryManager::resolvePath(world.getWorldPath());
  EXPECT_EQ(fs::path(pContent->m_sFolderPath).lexically_normal(), worldFile.parent_path().lexically_normal());

  // Its world file gone: the content no longer holds a world.
  const fs::path aside = m_dir / "aside.world";
  fs::copy_file(worldFile, aside);
  ASSERT_TRUE(fs::remove(worldFile));
  EXPECT_EQ(refusal("without the world file"),
            std::make_pair(std::string("#{ERRMSG_TITLE_WARNING}"), std::string("Failed to validate")));

  // The file back: the tile's content was never shared, and the message names it twice.
  fs::copy_file(aside, worldFile);
  EXPECT_EQ(refusal("with an unshared tile"),
            std::make_pair(std::string("#{ERRMSG_TITLE_WARNING}"), text("Tile 0")));

  // The tile shared (as the tile editor shares it): now the share asks first.
  const std::shared_ptr<UgcBase> pTile = g_rigworkUgcManager->getContentByPath(sTile);
  ASSERT_NE(pTile, nullptr);
  const uint64_t uTileItem = g_rigworkSteamWorkshopManager->publishItem(*pTile, "A sandy tile");
  ASSERT_NE(uTileItem, 0u);
  ASSERT_TRUE(loop.waitFor([&] {
    return g_rigworkSteamWorkshopManager->getPublishState(uTileItem).uCode ==
               SteamWorkshopManager::Complete &&
           pTile->m_idPair.m_uFileId == uTileItem;
  }));
  clickAt(pShare);
  ASSERT_TRUE(loop.waitFor([] { return shown() != nullptr; }));
  EXPECT_EQ(shown()->iKind, PopUpManager::Kind_YesNo);
  EXPECT_EQ(shown()->sTitle, "#{MENU_YN_TITLE_ARE_YOU_SURE}");
  EXPECT_EQ(shown()->sMessage, "#{MENU_YN_MESSAGE_SHARE_WORLD}");
  // The player reads the question in words, not its key.
  ASSERT_NE(drive::visible("Message"), nullptr);
  EXPECT_EQ(drive::caption(drive::visible("Message")), "Share this world with everyone?");
  {
    Frame asked;
    program.m_onFrameDrawn = [&](MapwrightStandalone&) { asked = mapwright_driver::readFrame(m_bootstrap); };
    loop.frames(1);
    program.m_onFrameDrawn = nullptr;
    mapwright_driver::keepShot(asked, "h193-share");
  }
  // The content's dependency carries the tile's workshop id now.
  ASSERT_EQ(pContent->getDependencies().size(), 1u);
  EXPECT_EQ(pContent->getDependencies()[0].m_uFileId, uTileItem);

  // Yes: the picture, the item in the workshop folder, the progress until it is there.
  const fs::path icon = fs::path(g_sTempPath) / "WorldWorkshopIcon.jpg";
  fs::remove(icon);
  ASSERT_NE(drive::visible("Yes"), nullptr);
  clickAt(drive::visible("Yes"));
  ASSERT_TRUE(
      loop.waitFor([] { return shown() != nullptr && shown()->iKind == PopUpManager::Kind_LoadingBar; }));
  EXPECT_EQ(shown()->sTitle, "#{STEAM_WORKSHOP_UPLOADING}");
  ASSERT_TRUE(loop.waitFor([&] { return shown() == nullptr && pContent->m_idPair.m_uFileId != 0; }));
  const uint64_t uItem = pContent->m_idPair.m_uFileId;
  EXPECT_NE(uItem, uTileItem);
  ASSERT_TRUE(fs::is_regular_file(icon));
  FIBITMAP* pIcon = FreeImage_Load(FreeImage_GetFileType(icon.c_str(), 0), icon.c_str(), 0);
  ASSERT_NE(pIcon, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(pIcon), 1920u);
  EXPECT_EQ(FreeImage_GetHeight(pIcon), 1080u);
  FreeImage_Unload(pIcon);
  const fs::path item = fs::path(g_rigworkSteamWorkshopManager->getFolder()) / std::to_string(uItem);
  EXPECT_TRUE(fs::is_regular_file(item / "Shared Lake.world"));
  EXPECT_TRUE(fs::is_regular_file(item / "preview.png"));
  const Json::Value description = readJson(item / "description.json");
  EXPECT_EQ(description["name"].asString(), "Shared Lake");
  EXPECT_EQ(description["localId"].asString(), pContent->m_idPair.m_localId.toString());

  program.tearDown();
  g_rigworkWindowEventReceiver = nullptr;
}

} // namespace
