// The Plotsmith program started with "--open" on a tile that does not open (a file outside every
// data folder, a missing file, a damaged file): its window stays and shows a message naming the
// file and why, the log has the same line, and once the message is answered the editor goes on, on
// an empty tile of its own, the user's file left as it was; the run ends with 0 when the window is
// closed.
#include "Plotsmith/PlotsmithDriver.h"
#include "PlotsmithCommon/Tile.h"
#include "gui/PopUpManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace plotsmith_open_refused_test {

namespace {

namespace fs = std::filesystem;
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
    {"Outside", "outside/far.tile", "TILE", "it lies outside the game's data and user folders"},
    {"Missing", "user/Temp/gone.tile", nullptr, "there is no such file"},
    {"Damaged", "user/Temp/broken.tile", "TILEbroken", "the file is damaged or is not a tile"},
};

class PlotsmithOpenRefused : public plotsmith_driver::ProgramSteps,
                             public testing::WithParamInterface<Case> {};

TEST_P(PlotsmithOpenRefused, SaysWhyInTheWindowAndTheLogAndGoesOnOnAnEmptyTile) {
  const Case& c = GetParam();
  const fs::path file = m_dir / c.szFile;
  fs::create_directories(file.parent_path());
  if (c.szBytes != nullptr) std::ofstream(file, std::ios::binary) << c.szBytes;
  std::string sShown;
  const auto shown = [] {
    return g_rigworkPopUpManager != nullptr ? g_rigworkPopUpManager->getShown() : nullptr;
  };
  runSteps(
      {
          {"the window shows a message",
           [&](PlotsmithStandalone& app) {
             return app.getRenderedFrames() > 5 && shown() != nullptr &&
                    drive::visible("Message") != nullptr && drive::visible("Button") != nullptr;
           },
           [&](PlotsmithStandalone&) {
             drive::focus();
             sShown = drive::caption(drive::visible("Message"));
             MyGUI::Widget* pOk = drive::visible("Button");
             drive::click(drive::middle(pOk).left, drive::middle(pOk).top);
           }},
          {"the message is answered and the editor goes on",
           [&](PlotsmithStandalone&) { return shown() == nullptr; }, [](PlotsmithStandalone&) {}},
          {"the editor is on an empty tile of its own",
           [](PlotsmithStandalone& app) { return app.getCore() != nullptr && app.getCore()->hasDocument(); },
           [](PlotsmithStandalone& app) {
             const plotsmith::Tile& tile = app.getCore()->getTile();
             EXPECT_TRUE(tile.getPath().empty()) << tile.getPath();
             EXPECT_FALSE(tile.hasUnsavedChanges());
             EXPECT_TRUE(app.getCore()->m_bRunning);
           }},
      },
      {"--open", file.string()});
  EXPECT_NE(sShown.find(c.szWhy), std::string::npos) << sShown;
  EXPECT_NE(sShown.find(file.filename().string()), std::string::npos) << sShown;
  // The program's log has the error line.
  std::string sLog;
  for (const fs::directory_entry& entry : fs::directory_iterator(m_dir / "logs")) {
    std::ifstream in(entry.path());
    sLog.append(std::istreambuf_iterator<char>(in), {});
  }
  const size_t uLine = sLog.find("ERROR: PlotsmithDocuments.cpp");
  ASSERT_NE(uLine, std::string::npos) << sLog.substr(0, 2000);
  EXPECT_NE(sLog.find(c.szWhy, uLine), std::string::npos);
  if (c.szBytes != nullptr) {
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.szBytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlotsmithOpenRefused, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.szName);
                         });

} // namespace

} // namespace plotsmith_open_refused_test
