// The import window's blueprint grid over the shipped cell layout, with a local workshop folder: a
// blueprint the player shared shows the uploaded badge, one installed from the workshop the
// downloaded badge, a local one neither; a click on a badge opens that item's folder in the
// workshop folder through the desktop opener, its path one argument of its own.
#include "Boltvale/partguis/BlueprintGrids.h"
#include "MyGuiCommon/DialogUtil.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "gui/FontLoader.h"
#include "gui/GuiSystemManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/TempDir.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace blueprint_grid_test {

namespace {

// Tells the GUI system where its resources and configuration lie. The paths start with the
// $GAME_DATA key, so SetUp has to register that key before the GUI platform is created.
class GuiFiles : public GuiAdditionsInterface {
public:
  void getResourceLocations(std::vector<ResourceLocation>& vecOut) override {
    vecOut.push_back({"$GAME_DATA/Gui", true});
    vecOut.push_back({"$GAME_DATA/Textures/Gui", true});
  }
  void getConfigFiles(std::vector<std::string>& vecOut) override {
    vecOut = {"$GAME_DATA/Gui/GuiConfig.xml"};
  }
};

// The stream is a temporary that closes at the end of its statement, so the text is on disk before
// the next call reads it. Missing parent folders are created first, as opening a file for writing
// does not create them.
void writeFile(const std::filesystem::path& path, const std::string& sText) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << sText;
}

// A blueprint content's description (with its workshop item when it has one).
std::string blueprint(const std::string& sName, const char* szLocalId, uint64_t uFileId = 0) {
  // A file id of 0 means "not on the workshop" and leaves the field out altogether. With 4711 the
  // text ends in , "fileId": 4711} and with 0 it ends right after the local id.
  return R"({"name": ")" + sName + R"(", "type": "Blueprint", "version": 0, "localId": ")" + szLocalId +
         "\"" + (uFileId != 0 ? ", \"fileId\": " + std::to_string(uFileId) : std::string()) + "}";
}

// Runs the real GUI on a headless device and replaces two pieces of global state, the user path
// and the desktop launcher, which TearDown puts back for the tests that follow.
class BlueprintGrid : public testing::Test {
protected:
  // The order matters: the data key comes first, then the device, whose GPU device the GUI needs,
  // and the layout resolution is set before the platform is created.
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    FontLoader::setFontsFolder(m_fonts.str());
    ASSERT_EQ(m_device.createHeadless(1280, 720), rend::DeviceResult::Ok);
    m_gui.setGraphicsDevice(m_device.getGpuDevice());
    m_gui.m_layoutResolution = m_gui.getGuiResolution(1280, 720);
    ASSERT_TRUE(m_gui.createPlatform(1280, 720));
    m_sUserPathBefore = g_sUserPath;
    g_sUserPath = (m_dir.path() / "User").generic_string();
    // Instead of starting a program, the launcher records the argument list and reports success.
    // It captures this fixture, so it must be removed before the fixture goes away.
    DialogUtil::setLauncher([this](const std::vector<std::string>& vecArguments) {
      m_vecLaunches.push_back(vecArguments);
      return true;
    });
  }
  void TearDown() override {
    DialogUtil::setLauncher({});
    g_sUserPath = m_sUserPathBefore;
    // The grid lets go of its widgets while the GUI that owns them still exists; after the
    // shutdown they would be gone.
    m_grid.detach();
    m_gui.shutdown();
    FontLoader::setFontsFolder({});
  }

  // Sends the click through MyGUI's input path rather than calling a handler, so it lands on
  // whichever widget is on top at that point. The asserts leave only this helper: a missing or
  // hidden widget fails the test, but the caller runs on.
  void click(MyGUI::Widget* pWidget) {
    ASSERT_NE(pWidget, nullptr);
    ASSERT_TRUE(pWidget->getInheritedVisible()) << pWidget->getName();
    const MyGUI::IntCoord c = pWidget->getAbsoluteCoord();
    MyGUI::InputManager& input = MyGUI::InputManager::getInstance();
    // The move comes first because MyGUI directs a press at the widget under the pointer. A widget
    // at (100, 40) of size 20 by 10 is clicked at (110, 45).
    input.injectMouseMove(c.left + c.width / 2, c.top + c.height / 2, 0);
    input.injectMousePress(c.left + c.width / 2, c.top + c.height / 2, MyGUI::MouseButton::Left);
    input.injectMouseRelease(c.left + c.width / 2, c.top + c.height / 2, MyGUI::MouseButton::Left);
  }
  // False for a missing cell, a missing child and a hidden one alike. Inherited visibility is
  // asked for, so a child inside a hidden parent does not count as shown.
  static bool shown(MyGUI::Widget* pCell, const char* szName) {
    MyGUI::Widget* p = pCell != nullptr ? pCell->findWidget(szName) : nullptr;
    return p != nullptr && p->getInheritedVisible();
  }

  // Members are destroyed in reverse order, so the grid goes before the GUI system, and the GUI
  // system before the files object and the device it was given.
  TempDir m_fonts, m_dir;
  DirectoryManager m_directories;
  rend::D3D11Device m_device;
  GuiFiles m_files;
  GuiSystemManager m_gui{&m_files, true};
  std::string m_sUserPathBefore;
  std::vector<std::vector<std::string>> m_vecLaunches;
  BlueprintGridGui m_grid{"$GAME_DATA/Gui/Layouts/Lift/Lift_Import_BlueprintItem.layout", 76, 76};
};

TEST_F(BlueprintGrid,
       EachBlueprintOnTheWorkshopShowsWhetherItWasUploadedOrDownloadedAndItsBadgeOpensItsFolder) {
  const std::filesystem::path user = m_dir.path() / "User" / "Blueprints";
  const std::filesystem::path workshop = m_dir.path() / "Workshop";
  constexpr const char* kShared = "0b000000-0000-4000-8000-0000000000a1";
  constexpr const char* kLocal = "0b000000-0000-4000-8000-0000000000a2";
  constexpr const char* kFetched = "0b000000-0000-4000-8000-0000000000a3";
  // The player's own blueprint shared as item 4711, a local one, and another creator's item 4712.
  writeFile(user / "Shared" / "description.json", blueprint("Shared", kShared, 4711));
  // The shared blueprint exists twice under one local id, in the user folder and in the workshop
  // folder. That lets the test tell which of the two folders its badge opens.
  writeFile(workshop / "4711" / "description.json", blueprint("Shared", kShared, 4711));
  writeFile(user / "Local" / "description.json", blueprint("Local", kLocal));
  writeFile(workshop / "4712" / "description.json", blueprint("Fetched", kFetched, 4712));
  UgcManager ugc("", "");
  // Only the two blueprints of the user folder are added by hand. The third reaches the grid
  // solely through the workshop manager, which is what makes it the downloaded one.
  const std::shared_ptr<UgcBase> pShared = ugc.addContentItem((user / "Shared").generic_string(), 0);
  const std::shared_ptr<UgcBase> pLocal = ugc.addContentItem((user / "Local").generic_string(), 0);
  SteamWorkshopManager workshopManager(workshop.generic_string());
  workshopManager.init(ugc);
  ASSERT_TRUE(pShared && pLocal);
  // Asserted before the lookup below, because at() throws when the key is missing.
  ASSERT_EQ(workshopManager.getWorkshopItems().count(4712), 1u);
  const std::shared_ptr<UgcBase> pFetched = workshopManager.getWorkshopItems().at(4712).pContent;
  ASSERT_NE(pFetched, nullptr);
  EXPECT_EQ(workshopItemOf(*pShared), 4711u);
  EXPECT_EQ(workshopItemOf(*pFetched), 4712u);
  EXPECT_EQ(workshopItemOf(*pLocal), 0u);

  auto* pBox = MyGUI::Gui::getInstance().createWidget<MyGUI::ItemBox>(
      "ItemBox", MyGUI::IntCoord(20, 20, 600, 300), MyGUI::Align::Default, "Main");
  m_grid.attach(pBox, nullptr);
  // The order given here fixes the cell indexes used from now on: 0 is shared, 1 local, 2 fetched.
  m_grid.setItems({pShared, pLocal, pFetched});
  ASSERT_EQ(pBox->getItemCount(), 3u);
  const struct {
    size_t uCell;
    bool bBadge;
    const char* szIcon;
  } kCells[] = {{0, true, "gui_icon_lift_uploaded.png"},
                {1, false, nullptr},
                {2, true, "gui_icon_lift_downloaded.png"}};
  // The trace adds the cell's index to a failure message, which would otherwise not say which pass
  // of the loop failed.
  for (const auto& c : kCells) {
    SCOPED_TRACE(c.uCell);
    MyGUI::Widget* pCell = pBox->getWidgetByIndex(c.uCell);
    EXPECT_EQ(shown(pCell, "SteamIcon"), c.bBadge);
    EXPECT_EQ(shown(pCell, "Workshop"), c.bBadge);
    // The local blueprint has no expected picture, so its hidden icon's texture is not looked at.
    if (c.szIcon != nullptr) {
      EXPECT_EQ(pCell->findWidget("SteamIcon")->_getTextureName(), c.szIcon);
    }
  }

  // The badges open the items' folders; the press does not select the cell's blueprint.
  click(pBox->getWidgetByIndex(2)->findWidget("Workshop"));
  // The cells are clicked in reverse order, so the launches must come back as 4712 and then 4711.
  // A badge tied to the wrong cell would show up as swapped folders.
  click(pBox->getWidgetByIndex(0)->findWidget("Workshop"));
  ASSERT_EQ(m_vecLaunches.size(), 2u);
  EXPECT_EQ(m_vecLaunches[0],
            (std::vector<std::string>{"xdg-open", workshopManager.getWorkshopItems().at(4712).sFolder}));
  // The shared blueprint was added from the user folder, yet its badge must open the workshop's
  // copy. The path is a separate element of the argument list, so spaces in it would need no
  // quoting.
  EXPECT_EQ(m_vecLaunches[1], (std::vector<std::string>{"xdg-open", workshop.generic_string() + "/4711"}));
  EXPECT_FALSE(m_grid.getSelected());
  MyGUI::Gui::getInstance().destroyWidget(pBox);
}

} // namespace

} // namespace blueprint_grid_test
