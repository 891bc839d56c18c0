// The GUI's own files when they are bad: a configuration or skin file that cannot be parsed, a
// layout that cannot be parsed, is missing or steps out of its folder, and a damaged font cache.
// Each is refused with a line naming it, and what stands in still draws.
#include "core/io/DirectoryManager.h"
#include "core/io/ReplaceFile.h"
#include "gui/FontCache.h"
#include "gui/FontLoader.h"
#include "gui/GuiSystemManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace gui_files_test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kGoodLayout = R"(<?xml version="1.0" encoding="UTF-8"?>
<MyGUI type="Layout" version="3.2.0">
    <Widget type="Widget" skin="PanelEmpty" position="0 0 100 50" layer="Main" name="Root">
        <Widget type="TextBox" skin="TextBox" position="0 0 100 20" name="Text"/>
    </Widget>
</MyGUI>)";

// The GUI folder of a data root and the configuration files it names.
class TestAdditions : public GuiAdditionsInterface {
public:
  std::vector<std::string> m_vecConfigFiles;
  void getResourceLocations(std::vector<ResourceLocation>& vecOut) override {
    vecOut.push_back({"$GAME_DATA/Gui", true});
  }
  void getConfigFiles(std::vector<std::string>& vecOut) override { vecOut = m_vecConfigFiles; }
};

class GuiFiles : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(m_device.createHeadless(320, 180), rend::DeviceResult::Ok);
    FontLoader::setFontsFolder((m_fonts / "Fonts").string());
  }
  void TearDown() override {
    m_gui.shutdown();
    FontLoader::setFontsFolder({});
  }

  // A data root of its own, with these files below "Gui".
  void useOwnData(const std::vector<std::pair<std::string, std::string>>& vecFiles) {
    for (const auto& [sName, sText] : vecFiles) {
      fs::create_directories((m_data / "Gui" / sName).parent_path());
      std::ofstream(m_data / "Gui" / sName) << sText;
    }
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", m_data.str()));
  }
  void useShippedData() {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
  }
  bool create() {
    m_gui.setGraphicsDevice(m_device.getGpuDevice());
    return m_gui.createPlatform(320, 180);
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  TempDir m_data;
  TempDir m_fonts;
  DirectoryManager m_directories;
  rend::D3D11Device m_device;
  TestAdditions m_additions;
  GuiSystemManager m_gui{&m_additions, true};
};

TEST_F(GuiFiles, AConfigurationOrSkinFileThatCannotBeParsedIsRefusedByNameAndTheBuiltInSkinsStandIn) {
  useOwnData({{"Config.xml", R"(<?xml version="1.0"?><MyGUI type="List"><List file="Skins.xml"/>)"
                             R"(<List file="Missing.xml"/></MyGUI>)"},
              {"Skins.xml",
               R"(<?xml version="1.0"?><MyGUI type="Resource"><Resource type="ResourceSkin" name="Mine")"}});
  m_additions.m_vecConfigFiles = {"$GAME_DATA/Gui/Config.xml"};
  ASSERT_TRUE(create());
  EXPECT_EQ(m_log.errorOrWarningCount("The GUI file 'Skins.xml' cannot be read and is refused"), 1u);
  EXPECT_EQ(m_log.errorOrWarningCount("The GUI file 'Missing.xml' cannot be read and is refused: not found"),
            1u);
  EXPECT_TRUE(m_log.warned("The built-in GUI layers and skins stand in"));
  // Nothing of the refused file is half used; the built-in skins and layers make widgets.
  EXPECT_FALSE(MyGUI::ResourceManager::getInstance().isExist("Mine"));
  for (const char* szSkin : {"PanelEmpty", "WhiteSkin", "TextBox", "PlainButton"})
    EXPECT_TRUE(MyGUI::ResourceManager::getInstance().isExist(szSkin)) << szSkin;
  std::ofstream(m_data / "Gui" / "Good.layout") << kGoodLayout;
  ASSERT_TRUE(m_gui.scanDirectory((m_data / "Gui").string(), true, ""));
  const std::vector<MyGUI::Widget*> vecWidgets = m_gui.loadLayout("Good.layout");
  ASSERT_EQ(vecWidgets.size(), 1u);
  EXPECT_NE(vecWidgets[0]->findWidget("Text"), nullptr);
}

TEST_F(GuiFiles, ALayoutThatCannotBeReadIsRefusedByNameAndMakesNoWidget) {
  useOwnData({{"Config.xml", R"(<?xml version="1.0"?><MyGUI type="List"></MyGUI>)"},
              {"Good.layout", kGoodLayout},
              {"Truncated.layout", std::string(kGoodLayout).substr(0, 120)},
              {"Layouts/Inner.layout", kGoodLayout}});
  m_additions.m_vecConfigFiles = {"$GAME_DATA/Gui/Config.xml"};
  ASSERT_TRUE(create());
  struct Case {
    const char* szName;
    const char* szWhy;
  };
  const Case arrCases[] = {
      {"Truncated.layout", "cannot be read and is refused: "},
      {"Absent.layout", "cannot be read and is refused: not found"},
      {"Layouts/../Good.layout", "cannot be read and is refused: not found"},
      {"$GAME_DATA/Gui/Layouts/../Good.layout", "cannot be read and is refused: not found"},
  };
  for (const Case& c : arrCases) {
    EXPECT_TRUE(m_gui.loadLayout(c.szName).empty()) << c.szName;
    EXPECT_EQ(m_log.errorOrWarningCount(std::string("The layout '") + c.szName + "' " + c.szWhy), 1u)
        << c.szName;
  }
  // The same files read well by their own names.
  EXPECT_EQ(m_gui.loadLayout("Good.layout").size(), 1u);
  EXPECT_EQ(m_gui.loadLayout("$GAME_DATA/Gui/Layouts/Inner.layout").size(), 1u);
}

// A first start renders every resolution row while the rows before are compressed on the workers:
// by the time the language is set each row's file is whole and readable, the checksum that marks
// the cache valid is written, and the next start builds nothing.
TEST_F(GuiFiles, AFirstStartWritesEveryRowsFileBeforeTheChecksum) {
  useShippedData();
  m_additions.m_vecConfigFiles = {"$GAME_DATA/Gui/GuiConfig.xml"};
  ASSERT_TRUE(create());
  m_gui.setLanguage("English");
  ASSERT_NE(MyGUI::FontManager::getInstance().getByName("Default"), nullptr);
  const fs::path folder = m_fonts / "Fonts" / "English";
  EXPECT_TRUE(fs::exists(folder / "checksum"));
  for (const FontResolution& row : FontLoader::kResolutions) {
    const std::string sPath = (folder / ("English_" + std::string(row.szName) + ".lco")).string();
    FontCacheData data;
    ASSERT_TRUE(readFontCache(sPath, "English", data)) << sPath;
    EXPECT_FALSE(data.vecSheets.empty()) << sPath;
    EXPECT_TRUE(m_log.contains("Completed optimal cache for: English - " + std::string(row.szName)));
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all().substr(0, 4000);
  m_gui.shutdown();
  m_log.clear();
  ASSERT_TRUE(create());
  m_gui.setLanguage("English");
  EXPECT_FALSE(m_log.contains("Generating optimal cache for:"));
  EXPECT_NE(MyGUI::FontManager::getInstance().getByName("Default"), nullptr);
}

TEST_F(GuiFiles, ADamagedFontCacheIsRefusedAndBuiltAgainOnce) {
  useShippedData();
  m_additions.m_vecConfigFiles = {"$GAME_DATA/Gui/GuiConfig.xml"};
  ASSERT_TRUE(create());
  m_gui.setLanguage("English");
  ASSERT_NE(MyGUI::FontManager::getInstance().getByName("Default"), nullptr);
  std::vector<fs::path> vecCaches;
  for (const fs::directory_entry& entry : fs::directory_iterator(m_fonts / "Fonts" / "English"))
    if (entry.path().extension() == ".lco") vecCaches.push_back(entry.path());
  ASSERT_FALSE(vecCaches.empty());
  for (const fs::path& path : vecCaches)
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a font cache";

  m_gui.shutdown();
  ASSERT_TRUE(create());
  m_gui.setLanguage("English");
  EXPECT_EQ(m_log.errorOrWarningCount("is refused and built again"), 1u);
  EXPECT_NE(MyGUI::FontManager::getInstance().getByName("Default"), nullptr);
  EXPECT_FALSE(m_log.warned("has no font 'Default'"));
  // Built again: the next start reads it without a word.
  m_gui.shutdown();
  ASSERT_TRUE(create());
  m_gui.setLanguage("English");
  EXPECT_EQ(m_log.errorOrWarningCount("is refused and built again"), 1u);
  EXPECT_NE(MyGUI::FontManager::getInstance().getByName("Default"), nullptr);
}

// A cache that cannot be stored whole is reported and the one stored before still reads.
TEST(FontCacheFile, AStoreThatFailsKeepsTheOldCacheWhole) {
  TempDir dir;
  DirectoryManager directories;
  ASSERT_TRUE(DirectoryManager::addKey("$CACHE_DATA", dir.path().string()));
  const std::string sPath = "$CACHE_DATA/English_High.lco";
  FontCacheData old;
  old.fRuntimeScale = 1.5f;
  FontCacheData sheets;
  sheets.fRuntimeScale = 2.0f;
  sheets.vecSheets.resize(1);
  sheets.vecSheets[0].uWidth = 64;
  sheets.vecSheets[0].uHeight = 64;
  uint32_t uNoise = 1; // coverage that does not compress, so the new file is the larger
  for (int i = 0; i < 64 * 64; ++i)
    sheets.vecSheets[0].vecCoverage.push_back(uint8_t((uNoise = uNoise * 1664525u + 1013904223u) >> 24));
  struct Row {
    const char* szName;
    bool bBlocked;  // a folder where the writer puts its own file
    bool bFullDisk; // or no room for the new cache
  };
  for (const Row& row : {Row{"its own place taken", true, false}, Row{"a full disk", false, true}}) {
    SCOPED_TRACE(row.szName);
    LogCapture log{LogCapture::Asserts::Apart};
    ASSERT_TRUE(storeFontCache(sPath, old));
    const fs::path file(DirectoryManager::resolvePath(sPath));
    std::ifstream in(file, std::ios::binary);
    const std::string sOld(std::istreambuf_iterator<char>(in), {});
    in.close();
    const fs::path blocked(FileUtil::replacingPath(file.string()));
    if (row.bBlocked) fs::create_directories(blocked);
    {
      std::optional<FileSizeLimit> limit;
      if (row.bFullDisk) limit.emplace(sOld.size() + 1);
      EXPECT_FALSE(storeFontCache(sPath, sheets));
    }
    // Either failure is named in the log, with the system's reason where there is one.
    EXPECT_EQ(log.errorOrWarningCount("Failed to write the font cache '" + sPath + "'"), 1u) << log.all();
    if (row.bFullDisk) {
      EXPECT_TRUE(log.contains("File too large")) << log.all();
    }
    fs::remove(blocked);
    std::ifstream after(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), sOld);
    FontCacheData read;
    ASSERT_TRUE(readFontCache(sPath, "English", read)) << log.all();
    EXPECT_EQ(read.fRuntimeScale, 1.5f);
    EXPECT_TRUE(read.vecSheets.empty());
    EXPECT_EQ(log.asserts().size(), row.bBlocked ? 1u : 0u);
  }
}

// A language whose fonts name a damaged TrueType file beside a sound one: the damaged file is
// named once and the system font is drawn in its place; the sound font keeps its own glyphs.
TEST_F(GuiFiles, ADamagedSourceFontIsRefusedByNameAndTheSystemFontStandsIn) {
  const std::string sFonts = R"(<?xml version="1.0" encoding="UTF-8"?>
<MyGUI type="Resource" version="1.1">
    <Resource type="ResourceTrueTypeFont" name="Default">
        <Property key="Source" value="Broken.ttf"/><Property key="Size" value="12"/>
    </Resource>
    <Resource type="ResourceTrueTypeFont" name="Small">
        <Property key="Source" value="DejaVuSans.ttf"/><Property key="Size" value="10"/>
    </Resource>
    <Resource type="ResourceTrueTypeFont" name="Cut">
        <Property key="Source" value="Cut.ttf"/><Property key="Size" value="14"/>
    </Resource>
</MyGUI>)";
  // A TrueType header whose table directory runs past the end of the file, and plain text.
  const std::string sCut("\x00\x01\x00\x00\x00\x09\x00\x80\x00\x03\x00\x10glyf", 16);
  useOwnData(
      {{"Config.xml", R"(<?xml version="1.0"?><MyGUI type="List"></MyGUI>)"},
       {"Language/English/Fonts.xml", sFonts},
       {"Language/English/InterfaceTags.txt", "Hello Hello\n"},
       // No layout names these fonts: the hand-written font data keeps them in the cache.
       {"Fonts/ManualFontDataInput.xml", R"(<Font name="Default"><Data type="Text" value="Hello"/></Font>
<Font name="Small"><Data type="Text" value="Hello"/></Font>
<Font name="Cut"><Data type="Text" value="Hello"/></Font>)"},
       {"Fonts/Broken.ttf", "this is not a font at all, only some words of text"},
       {"Fonts/Cut.ttf", sCut}});
  m_additions.m_vecConfigFiles = {"$GAME_DATA/Gui/Config.xml"};
  ASSERT_TRUE(create());
  m_gui.setLanguage("English");
  for (const char* szFile : {"Broken.ttf", "Cut.ttf"})
    EXPECT_EQ(m_log.errorOrWarningCount(std::string("The font file '") + szFile +
                                        "' cannot be read as a font and is refused"),
              1u)
        << szFile;
  EXPECT_FALSE(m_log.warned("has no font 'Default'"));
  // Every font draws its letters: the refused ones from the stand-in, at their own sizes.
  int arrHeights[3] = {};
  int i = 0;
  for (const char* szFont : {"Default", "Small", "Cut"}) {
    MyGUI::IResource* pResource = MyGUI::ResourceManager::getInstance().findByName(szFont);
    ASSERT_NE(pResource, nullptr) << szFont;
    auto* pFont = pResource->castType<MyGUI::IFont>(false);
    ASSERT_NE(pFont, nullptr) << szFont;
    const MyGUI::GlyphInfo* pGlyph = pFont->getGlyphInfo('H');
    ASSERT_NE(pGlyph, nullptr) << szFont;
    EXPECT_GT(pGlyph->width, 2.0f) << szFont;
    EXPECT_GT(pGlyph->height, 2.0f) << szFont;
    arrHeights[i++] = pFont->getDefaultHeight();
  }
  EXPECT_LT(arrHeights[1], arrHeights[0]);
  EXPECT_LT(arrHeights[0], arrHeights[2]);
}

// Skins are looked up by name across every file the GUI loads: a second skin of a name silently
// replaces the first for every widget that asked for it (and the replaced one is never freed), so
// no two shipped skins share one, nor take the name of the skin the GUI makes for itself.
TEST(ShippedGuiFiles, NoTwoSkinsShareAName) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  ASSERT_NE(szData, nullptr);
  const std::regex skinTag(R"re(<Resource\s[^>]*type="ResourceSkin"[^>]*>)re");
  const std::regex nameOf(R"re(\sname="([^"]+)")re");
  std::map<std::string, std::string> mapFirstFile = {{"Default", "the GUI's own default skin"}};
  size_t uSkins = 0;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(szData) / "Data" / "Gui")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
    std::ifstream in(entry.path());
    const std::string sText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::sregex_iterator it(sText.begin(), sText.end(), skinTag), end; it != end; ++it) {
      const std::string sTag = it->str();
      std::smatch name;
      if (!std::regex_search(sTag, name, nameOf)) continue;
      ++uSkins;
      const auto [itFirst, bNew] = mapFirstFile.emplace(name[1].str(), entry.path().string());
      EXPECT_TRUE(bNew) << "skin \"" << name[1].str() << "\" in " << entry.path() << " and "
                        << itFirst->second;
    }
  }
  EXPECT_GT(uSkins, 60u) << "the shipped skins were found";
}

} // namespace

} // namespace gui_files_test
