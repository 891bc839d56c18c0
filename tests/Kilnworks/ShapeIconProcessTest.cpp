// The shape icon process over the shipped content, drawn in a hidden tool window: the atlas it
// writes holds a drawn icon of every block, part and tool of the root at the place its description
// names, the same pictures every run, and a shape that cannot be drawn gets a placeholder, a line
// naming it and a failure counted.
#include "Kilnworks/ShapeIconProcess.h"
#include "Kilnworks/ContentProcess.h"
#include "Kilnworks/IconCaptureCanvas.h"
#include "Kilnworks/Kilnworks.h"
#include "bootstrap/RigworkBootstrap.h"
#include "core/io/DirectoryManager.h"
#include "core/io/StartupDirectories.h"
#include "renderer/RenderStateManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <FreeImage.h>
#include <MyGUI.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace shape_icon_process_test {

namespace {

namespace fs = std::filesystem;

struct Picture {
  unsigned uWidth = 0, uHeight = 0;
  std::vector<std::array<uint8_t, 4>> vecPixels; // RGBA, top row first
  const std::array<uint8_t, 4>& at(unsigned x, unsigned y) const { return vecPixels[size_t(y) * uWidth + x]; }
};

Picture loadPicture(const std::string& sPath) {
  Picture picture;
  FIBITMAP* pFile = FreeImage_Load(FreeImage_GetFileType(sPath.c_str(), 0), sPath.c_str(), 0);
  if (pFile == nullptr) return picture;
  FIBITMAP* pRgba = FreeImage_ConvertTo32Bits(pFile);
  FreeImage_Unload(pFile);
  if (pRgba == nullptr) return picture;
  picture.uWidth = FreeImage_GetWidth(pRgba);
  picture.uHeight = FreeImage_GetHeight(pRgba);
  for (unsigned y = 0; y < picture.uHeight; ++y) {
    const uint8_t* pLine = FreeImage_GetScanLine(pRgba, int(picture.uHeight - 1 - y));
    for (unsigned x = 0; x < picture.uWidth; ++x) {
      const uint8_t* p = pLine + x * 4;
      picture.vecPixels.push_back({p[FI_RGBA_RED], p[FI_RGBA_GREEN], p[FI_RGBA_BLUE], p[FI_RGBA_ALPHA]});
    }
  }
  FreeImage_Unload(pRgba);
  return picture;
}

// The index points of an atlas description, by icon name.
std::map<std::string, std::pair<int, int>> atlasIndex(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  const std::string s = text.str();
  std::map<std::string, std::pair<int, int>> mapIndex;
  const std::regex index(R"re(<Index name="([^"]+)">\s*<Frame point="(\d+) (\d+)"\s*/>)re");
  for (auto it = std::sregex_iterator(s.begin(), s.end(), index); it != std::sregex_iterator(); ++it)
    mapIndex[(*it)[1]] = {std::stoi((*it)[2]), std::stoi((*it)[3])};
  return mapIndex;
}

// How much of a 96-pixel cell is drawn, and in how many colours.
struct CellLook {
  size_t uCovered = 0;
  size_t uColours = 0;
};
CellLook lookOf(const Picture& picture, int iX, int iY) {
  CellLook look;
  std::set<uint32_t> setColours;
  for (int y = iY; y < iY + 96; ++y)
    for (int x = iX; x < iX + 96; ++x) {
      const auto& p = picture.at(unsigned(x), unsigned(y));
      if (p[3] < 16) continue;
      ++look.uCovered;
      setColours.insert(uint32_t(p[0] >> 3) | uint32_t(p[1] >> 3) << 5 | uint32_t(p[2] >> 3) << 10);
    }
  look.uColours = setColours.size();
  return look;
}

// A hidden tool window over a copy of the shipped data (the process writes into its data roots).
class ShapeIcons : public testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    fs::copy(szData, m_dir / "data", fs::copy_options::recursive);
    StartupLocations locations;
    locations.sInstallDir = m_dir.str();
    locations.sUserDir = (m_dir / "user").string();
    locations.sLogDir = (m_dir / "logs").string();
    setStartupLocations(locations);
    BootstrapSettings settings;
    settings.programName = "KilnworksProbe";
    settings.windowTitle = "Kilnworks Probe";
    settings.windowClass = "KILNWORKS_PROBE_CLASS";
    settings.hiddenWindow = true;
    ASSERT_TRUE(m_bootstrap.init(BootstrapFlags::Window | BootstrapFlags::Gui | BootstrapFlags::DynamicData,
                                 settings));
    m_pKilnworks = std::make_unique<Kilnworks>(&m_bootstrap);
  }
  void TearDown() override {
    m_pKilnworks.reset();
    m_bootstrap.shutdown();
    setStartupLocations(StartupLocations::fromEnvironment());
  }

  fs::path gameRoot() const { return m_dir / "data" / "Data"; }

  ProcessRunResult runGameIcons() {
    ShapeIconProcess process;
    const ProcessRunResult result = runProcess(process, "$GAME_DATA", "IconMap");
    m_uItems = process.getItems().size();
    return result;
  }

  TempDir m_dir;
  RigworkBootstrap m_bootstrap;
  std::unique_ptr<Kilnworks> m_pKilnworks;
  size_t m_uItems = 0;
};

TEST_F(ShapeIcons, EveryShapeAndToolOfTheRootIsDrawnIntoTheAtlasTheSameEveryRun) {
  LogCapture log;
  const ProcessRunResult first = runGameIcons();
  ASSERT_TRUE(first.bStarted) << log.all();
  EXPECT_EQ(first.uFailures, 0u) << log.all();
  ASSERT_GT(m_uItems, 30u);
  const fs::path picture = gameRoot() / "Gui" / "IconMap.png";
  const fs::path description = gameRoot() / "Gui" / "IconMap.xml";
  ASSERT_TRUE(fs::exists(picture));
  ASSERT_TRUE(fs::exists(description));
  const Picture atlas = loadPicture(picture.string());
  const std::map<std::string, std::pair<int, int>> mapIndex = atlasIndex(description);
  EXPECT_EQ(mapIndex.size(), m_uItems + 1) << "one index per item and the empty one";
  ASSERT_TRUE(mapIndex.count("Empty"));
  for (const auto& [sName, point] : mapIndex) {
    if (sName == "Empty") continue;
    ASSERT_LE(point.first + 96, int(atlas.uWidth)) << sName;
    ASSERT_LE(point.second + 96, int(atlas.uHeight)) << sName;
    const CellLook look = lookOf(atlas, point.first, point.second);
    // A drawn subject: a good share of its cell, shaded (more than a flat silhouette), and not
    // cut by the cell's edge (the frame keeps a margin).
    EXPECT_GT(look.uCovered, 96u * 96u / 20u) << sName;
    EXPECT_GT(look.uColours, 3u) << sName;
  }
  // The temporary pictures are gone.
  for (const auto& [sName, point] : mapIndex)
    EXPECT_FALSE(fs::exists(DirectoryManager::resolvePath("$TEMP_DATA/" + sName + ".png"))) << sName;

  // A second run draws the same atlas.
  const ProcessRunResult second = runGameIcons();
  EXPECT_EQ(second.uFailures, 0u);
  const Picture again = loadPicture(picture.string());
  ASSERT_EQ(again.uWidth, atlas.uWidth);
  ASSERT_EQ(again.uHeight, atlas.uHeight);
  // Icon by icon: a picture that differs names its item.
  for (const auto& [sName, point] : mapIndex) {
    size_t uDiffering = 0;
    for (int y = point.second; y < point.second + 96; ++y)
      for (int x = point.first; x < point.first + 96; ++x)
        for (int c = 0; c < 4; ++c)
          uDiffering += std::abs(int(atlas.at(unsigned(x), unsigned(y))[c]) -
                                 int(again.at(unsigned(x), unsigned(y))[c])) > 2
                            ? 1
                            : 0;
    EXPECT_EQ(uDiffering, 0u) << sName;
  }
  EXPECT_EQ(atlasIndex(description), mapIndex);
}

TEST_F(ShapeIcons, APartWhoseMeshDoesNotLoadGetsAPlaceholderAndANamedFailure) {
  // A part of our own in the copied game data whose renderable names a mesh that is not there.
  const fs::path sets = gameRoot() / "Objects" / "Database" / "ShapeSets";
  std::ofstream(sets / "broken.json") << R"({"partList": [{
    "uuid": "0b0b0b0b-1111-4222-8333-444444444444", "name": "Broken probe", "color": "df7f01",
    "box": {"x": 1, "y": 1, "z": 1}, "physicsMaterial": "Metal",
    "renderable": {"lodList": [{"mesh": "$GAME_DATA/Mesh/no_such_mesh.mesh",
      "subMeshList": [{"material": "Default", "textureList": ["$GAME_DATA/Textures/white.png"]}]}]}}]})";
  std::ofstream(gameRoot() / "Objects" / "Database" / "shapesets.json") << R"({"shapeSetList": [
    "$GAME_DATA/Objects/Database/ShapeSets/blocks.json", "$GAME_DATA/Objects/Database/ShapeSets/parts.json",
    "$GAME_DATA/Objects/Database/ShapeSets/broken.json"]})";
  LogCapture log;
  const ProcessRunResult result = runGameIcons();
  ASSERT_TRUE(result.bStarted) << log.all();
  EXPECT_EQ(result.uFailures, 1u) << log.all();
  EXPECT_TRUE(
      log.contains("The icon of 'Broken probe' {0b0b0b0b-1111-4222-8333-444444444444} shows a placeholder"))
      << log.all();
  // The others are drawn and the placeholder has its cell.
  const std::map<std::string, std::pair<int, int>> mapIndex = atlasIndex(gameRoot() / "Gui" / "IconMap.xml");
  ASSERT_TRUE(mapIndex.count("0b0b0b0b-1111-4222-8333-444444444444"));
  const auto point = mapIndex.at("0b0b0b0b-1111-4222-8333-444444444444");
  const Picture atlas = loadPicture((gameRoot() / "Gui" / "IconMap.png").string());
  EXPECT_GT(lookOf(atlas, point.first, point.second).uCovered, 0u);
}

TEST_F(ShapeIcons, ACaptureIsWrittenByTheNextFrameAndNotByAResize) {
  IconCaptureCanvas canvas(false, "preview");
  MyGUI::Canvas* pWidget = MyGUI::Gui::getInstance().createWidget<MyGUI::Canvas>(
      "Canvas", 0, 0, 256, 256, MyGUI::Align::Default, "Overlapped", "ProbeCanvas");
  canvas.attach(pWidget);
  canvas.setMatrices(ShapeIconProcess::blockProjection(), ShapeIconProcess::iconView());
  const std::string sPath = "$TEMP_DATA/probe_capture.png";
  canvas.queueCapture(32, 32, 256, 256, sPath);
  EXPECT_FALSE(fs::exists(DirectoryManager::resolvePath(sPath)));
  canvas.serveUpdate(false, false); // a resize alone
  EXPECT_EQ(canvas.getQueuedCount(), 1u);
  EXPECT_FALSE(fs::exists(DirectoryManager::resolvePath(sPath)));
  m_bootstrap.pumpWindow();
  EXPECT_EQ(canvas.getQueuedCount(), 0u);
  EXPECT_EQ(canvas.getWrittenCount(), 1u);
  const Picture written = loadPicture(DirectoryManager::resolvePath(sPath));
  EXPECT_EQ(written.uWidth, 32u);
  EXPECT_EQ(written.uHeight, 32u);
  EXPECT_TRUE(canvas.releaseTexture());
  EXPECT_FALSE(canvas.releaseTexture());
  MyGUI::Gui::getInstance().destroyWidget(pWidget);
}

} // namespace

namespace {

TEST_F(ShapeIcons, HighResolutionPicturesAreKeptAndASecondRunDrawsOnlyTheMissingOnes) {
  LogCapture log;
  auto run = [&] {
    ShapeIconProcess process;
    process.setHighResolution(true);
    const ProcessRunResult result = runProcess(process, "$CHALLENGE_DATA", "IconMapChallenge");
    EXPECT_TRUE(result.bStarted) << log.all();
    EXPECT_EQ(result.uFailures, 0u) << log.all();
    return process.getItems();
  };
  const std::vector<Uuid> vecItems = run();
  ASSERT_FALSE(vecItems.empty());
  const fs::path folder = DirectoryManager::resolvePath("$CACHE_DATA/IconExport");
  // Items without a shape name (the challenge tools) are exported under their uuid text.
  std::map<fs::path, fs::file_time_type> mapWritten;
  for (const Uuid& item : vecItems) {
    const fs::path picture = folder / (item.toString() + ".png");
    ASSERT_TRUE(fs::exists(picture)) << picture;
    mapWritten[picture] = fs::last_write_time(picture);
  }
  const Picture first = loadPicture(mapWritten.begin()->first.string());
  EXPECT_EQ(first.uWidth, 1024u);
  EXPECT_EQ(first.uHeight, 1024u);
  size_t uCovered = 0;
  for (const auto& pixel : first.vecPixels)
    uCovered += pixel[3] > 16 ? 1 : 0;
  EXPECT_GT(uCovered, first.vecPixels.size() / 50);
  EXPECT_FALSE(fs::exists(m_dir / "data" / "ChallengeData" / "Gui" / "IconMapChallenge.png")) << "no atlas";

  // One picture gone: only it is drawn again.
  const fs::path removed = mapWritten.begin()->first;
  fs::remove(removed);
  run();
  EXPECT_TRUE(fs::exists(removed));
  for (const auto& [picture, written] : mapWritten)
    if (picture != removed) {
      EXPECT_EQ(fs::last_write_time(picture), written) << picture;
    }
}

} // namespace

} // namespace shape_icon_process_test
