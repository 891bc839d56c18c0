// The Mapwright program started with "--open" on a world that does not open (a file outside every
// data folder, a missing file, a damaged file): its window shows a message naming the file and why,
// the log has the same line, and once the message is answered the editor goes on, on an empty
// world, the user's file left as it was.
#include "Boltvale/program/MenuDriver.h"
#include "Mapwright/MapwrightDriver.h"
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/WorldData.h"
#include "gui/PopUpManager.h"
#include "support/CaseNames.h"
#include "support/LogCapture.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace mapwright_open_refused_test {

namespace {

namespace fs = std::filesystem;
using namespace mapwright_driver;
namespace drive = menu_driver;

struct Case {
  const char* szName;
  // Where the file is, below the test's folder ("user/Temp" is the data root $TEMP_DATA).
  const char* szFile;
  // Its bytes; null for no file.
  const char* szBytes;
  const char* szWhy;
};

const Case kCases[] = {
    {"Outside", "outside/Far.world", "{ \"version\": 1 }",
     "it lies outside the game's data and user folders"},
    {"Missing", "user/Temp/Gone.world", nullptr, "there is no such file"},
    {"Damaged", "user/Temp/Broken.world", "{ \"version\": 1, \"cellData\": [ ",
     "the file is damaged or is not a world file"},
};

class MapwrightOpenRefused : public MapwrightProgramTest, public testing::WithParamInterface<Case> {};

TEST_P(MapwrightOpenRefused, SaysWhyInTheWindowAndTheLogAndGoesOnOnAnEmptyWorld) {
  const Case& c = GetParam();
  const fs::path file = m_dir / c.szFile;
  fs::create_directories(file.parent_path());
  if (c.szBytes != nullptr) std::ofstream(file) << c.szBytes;
  LogCapture log;
  ASSERT_NO_FATAL_FAILURE(start({"--open", file.string()}));
  ASSERT_TRUE(waitFor([&] {
    return drive::visible("Message") != nullptr && drive::visible("Button") != nullptr;
  })) << "no message in the window";
  const std::string sShown = drive::caption(drive::visible("Message"));
  EXPECT_NE(sShown.find(c.szWhy), std::string::npos) << sShown;
  EXPECT_NE(sShown.find(file.filename().stem().string()), std::string::npos) << sShown;
  EXPECT_EQ(log.errorOrWarningCount(c.szWhy), 1u) << log.find("Could not open the world");
  keepShot(drawn(), std::string("i101-mapwright-open-") + c.szName);

  // The message answered, the editor runs on: an empty world of its own, no file of it.
  MyGUI::Widget* pOk = drive::visible("Button");
  ASSERT_NE(pOk, nullptr);
  drive::click(drive::middle(pOk).left, drive::middle(pOk).top);
  ASSERT_TRUE(waitFor([&] { return g_rigworkPopUpManager->getShown() == nullptr; }));
  frames(5);
  EXPECT_TRUE(core().isRunning());
  EXPECT_TRUE(world().getWorldPath().empty()) << world().getWorldPath();
  ASSERT_NE(world().getWorldData(), nullptr);
  EXPECT_FALSE(world().hasUnsavedChanges());
  if (c.szBytes != nullptr) {
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.szBytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MapwrightOpenRefused, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.szName);
                         });

} // namespace

} // namespace mapwright_open_refused_test
