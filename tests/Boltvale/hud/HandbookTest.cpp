// The handbook's page rules without widgets: Next and Prev turn through a chapter and across into
// the neighbouring chapter at its ends, and do nothing past the first and the last page of the
// book; the Next button flashes only while pages follow; the keys of the movement and logbook
// actions go on to the game, Cancel and Handbook close it, the arrow keys turn. The shipped
// document names a page layout the toolkit reads for every page of every chapter. A page's video
// link asks the platform to open its web page when clicked.
#include "Boltvale/hud/HandbookGui.h"
#include "Boltvale/options/KeyBindings.h"
#include "core/Util.h"
#include "core/input/KeyCodes.h"
#include "core/io/DirectoryManager.h"
#include "gui/GuiSystemManager.h"
#include "platform/steam/SteamApi.h"
#include "platform/steam/SteamFriends.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <MyGUI.h>

#include <MyGUI_XmlDocument.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace handbook_test {

namespace {

// Three pages in HowToPlay, one in every other chapter but FAQ, which has two.
Json::Value book() {
  Json::Value document(Json::objectValue);
  for (const char* szKey : HandbookGui::kChapters) {
    const int iPages = std::string(szKey) == "HowToPlay" ? 3 : std::string(szKey) == "FAQ" ? 2 : 1;
    for (int i = 0; i < iPages; ++i) {
      Json::Value page(Json::objectValue);
      page["layout"] = std::string(szKey) + std::to_string(i);
      document[szKey].append(page);
    }
  }
  return document;
}

TEST(Handbook, PagesTurnThroughAndAcrossChaptersAndStopAtTheBooksEnds) {
  HandbookGui handbook(book());
  handbook.selectChapter("HowToPlay");
  struct Step {
    const char* szButton;
    bool bTurned;
    uint32_t uChapter;
    int32_t iPage;
    bool bBlink;
  };
  const Step steps[] = {
      {"Prev", false, 0, 0, true},                              // the first page of the book
      {"Next", true, 0, 1, true},  {"Next", true, 0, 2, false}, // the chapter's last page: no flash
      {"Next", true, 1, 0, false}, // into the next chapter's first page (a one-page chapter)
      {"Prev", true, 0, 2, false}, // back into the last page of the previous one
      {"", true, 0, 2, false},     // shown again
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.szButton) + " to chapter " + std::to_string(step.uChapter) + " page " +
                 std::to_string(step.iPage));
    EXPECT_EQ(handbook.showPage(step.szButton), step.bTurned);
    EXPECT_EQ(handbook.getChapter(), step.uChapter);
    EXPECT_EQ(handbook.getPage(), step.iPage);
    EXPECT_EQ(handbook.isBlinking(), step.bBlink);
  }
  handbook.selectChapter("FAQ");
  EXPECT_EQ(handbook.getChapter(), 11u);
  EXPECT_EQ(handbook.getPageCount(), 2);
  EXPECT_TRUE(handbook.showPage("Next"));
  EXPECT_FALSE(handbook.showPage("Next")) << "the last page of the book";
  EXPECT_EQ(handbook.getPage(), 1);
  handbook.selectChapter("NoSuchChapter");
  EXPECT_EQ(handbook.getChapter(), 11u) << "a name that is no key keeps the chapter";
  EXPECT_EQ(handbook.getPageCount(), 0);
}

TEST(Handbook, MovementAndLogbookKeysGoOnCancelAndHandbookCloseArrowsTurn) {
  KeyBindings bindings;
  bindings.setDefaults();
  HandbookGui handbook(book());
  handbook.selectChapter("HowToPlay");
  auto key = [](int iVirtualKey) {
    InputEvent event{};
    event.eKind = InputEventKind::Key;
    event.key.iVirtualKey = iVirtualKey;
    return event;
  };
  struct Case {
    const char* szName;
    int iKey;
    bool bTaken;
    int32_t iPageAfter;
  };
  const Case cases[] = {
      {"Forward (W) goes on", 'W', false, 0},         {"Jump (Space) goes on", VirtualKey::Space, false, 0},
      {"Logbook (L) goes on", 'L', false, 0},         {"Right turns forward", VirtualKey::Right, true, 1},
      {"Left turns back", VirtualKey::Left, true, 0}, {"Use (E) is taken", 'E', true, 0},
      {"Handbook (H) closes", 'H', true, 0},          {"Cancel (Escape) closes", VirtualKey::Escape, true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(handbook.onKeyEvent(key(c.iKey)), c.bTaken) << c.szName;
    EXPECT_EQ(handbook.getPage(), c.iPageAfter) << c.szName;
  }
}

TEST(Handbook, TheShippedBookHasAnExistingLayoutForEveryPageOfEveryChapter) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  const std::string sData = std::string(szData ? szData : "data") + "/Data";
  DirectoryManager directories;
  DirectoryManager::addKey("$GAME_DATA", sData);
  HandbookGui handbook;
  for (const char* szKey : HandbookGui::kChapters) {
    SCOPED_TRACE(szKey);
    handbook.selectChapter(szKey);
    ASSERT_GT(handbook.getPageCount(), 0);
  }
  Json::Value document;
  ASSERT_TRUE(loadJsonFile(HandbookGui::kDocument, document));
  for (const char* szKey : HandbookGui::kChapters) {
    EXPECT_FALSE(document[szKey][0u]["tooltip"].asString().empty()) << szKey;
    for (const Json::Value& page : document[szKey]) {
      std::string sPath = page["layout"].asString();
      ASSERT_EQ(sPath.rfind("$GAME_DATA/", 0), 0u) << sPath;
      // The toolkit's own reader takes it (it refuses, for one, character references in a caption).
      MyGUI::xml::Document layout;
      EXPECT_TRUE(layout.open(sData + "/" + sPath.substr(11)) && layout.getRoot() != nullptr)
          << sPath << ": " << layout.getLastError();
    }
  }
}

class GuiData : public GuiAdditionsInterface {
public:
  void getResourceLocations(std::vector<ResourceLocation>& vecOut) override {
    vecOut.push_back({"$GAME_DATA/Gui", true});
  }
  void getConfigFiles(std::vector<std::string>& vecOut) override {
    vecOut = {"$GAME_DATA/Gui/GuiConfig.xml"};
  }
};

TEST(Handbook, AVideoLinksClickAsksThePlatformToOpenItsLink) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  ASSERT_NE(szData, nullptr);
  LogCapture log{LogCapture::Asserts::Apart};
  DirectoryManager directories;
  TempDir dir;
  ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
  ASSERT_TRUE(DirectoryManager::addKey("$PAGES_DATA", dir.str()));
  // A page with two video links, one of which is no web address.
  std::ofstream(dir.path() / "VideoPage.layout") << R"(<?xml version="1.0" encoding="UTF-8"?>
<MyGUI type="Layout" version="3.2.0">
  <Widget type="Widget" skin="PanelEmpty" position="0 0 400 300" name="MainPanel">
    <Widget type="ImageBox" skin="ImageBox" position="10 10 64 64" name="Video">
      <UserString key="Link" value="https://example.org/videos/connect-tool"/>
    </Widget>
    <Widget type="Widget" skin="PanelEmpty" position="100 10 200 200" name="Column">
      <Widget type="ImageBox" skin="ImageBox" position="0 0 64 64" name="Video">
        <UserString key="Link" value="file:///etc/passwd"/>
      </Widget>
    </Widget>
  </Widget>
</MyGUI>
)";
  Json::Value document(Json::objectValue);
  for (const char* szKey : HandbookGui::kChapters)
    document[szKey].append(Json::Value(Json::objectValue));
  document["HowToPlay"][0u]["layout"] = "$PAGES_DATA/VideoPage.layout";
  SteamApi platform;
  ASSERT_TRUE(platform.init((dir.path() / "user").string(), nullptr));
  std::vector<std::string> vecOpened;
  SteamFriends::setWebPageOpener([&](const std::string& sUrl) {
    vecOpened.push_back(sUrl);
    return true;
  });
  rend::D3D11Device device;
  ASSERT_EQ(device.createHeadless(1280, 720), rend::DeviceResult::Ok);
  GuiData additions;
  {
    GuiSystemManager gui(&additions, true);
    gui.setGraphicsDevice(device.getGpuDevice());
    ASSERT_TRUE(gui.createPlatform(1280, 720));
    {
      HandbookGui handbook(document);
      handbook.initialize();
      handbook.selectChapter("HowToPlay");
      std::vector<MyGUI::Widget*> vecVideos;
      const std::function<void(MyGUI::Widget*)> collect = [&](MyGUI::Widget* pWidget) {
        if (pWidget->getName() == "Video") vecVideos.push_back(pWidget);
        for (size_t u = 0; u < pWidget->getChildCount(); ++u)
          collect(pWidget->getChildAt(u));
      };
      MyGUI::EnumeratorWidgetPtr widgets = MyGUI::Gui::getInstance().getEnumerator();
      while (widgets.next())
        collect(widgets.current());
      ASSERT_EQ(vecVideos.size(), 2u) << log.all();
      for (MyGUI::Widget* pVideo : vecVideos)
        pVideo->eventMouseButtonClick(pVideo);
      EXPECT_EQ(vecOpened, std::vector<std::string>{"https://example.org/videos/connect-tool"});
      EXPECT_TRUE(log.contains("A web page link is refused")) << log.all();
      handbook.shutdown();
    }
    gui.shutdown();
  }
  SteamFriends::setWebPageOpener({});
  platform.shutdown();
}

} // namespace

} // namespace handbook_test
