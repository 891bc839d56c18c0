// The limited font data of a language: which fonts go into "LimitedFontData.xml" and with which
// runs of code units, from two data roots' layouts, the hand-written font data, the language's tags
// and loading texts; and what a broken or missing input does.
#include "gui/LimitedFontGenerator.h"
#include "core/io/DirectoryManager.h"
#include "gui/FontLoader.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace limited_font_generator_test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kMenuLayout = R"(<?xml version="1.0" encoding="UTF-8"?>
<MyGUI type="Layout" version="3.2.0">
    <Widget type="Widget" skin="PanelEmpty" position="0 0 100 50" layer="Main">
        <Widget type="TextBox" skin="TextBox" position="0 0 100 20">
            <Property key="FontName" value="Body"/><Property key="Caption" value="#{GREETING}"/>
        </Widget>
        <Widget type="Button" skin="Button" position="0 20 100 20">
            <Property key="FontName" value="Body"/><Property key="Caption" value="#ff0000Red"/>
        </Widget>
        <Widget type="EditBox" skin="EditBox" position="0 40 100 20">
            <Property key="FontName" value="Head"/><Property key="Caption" value="Text #{OPEN"/>
        </Widget>
        <Widget type="TextBox" skin="TextBox" position="0 60 100 20">
            <Property key="Caption" value="XYZ"/>
        </Widget>
        <Widget type="ImageBox" skin="ImageBox" position="0 80 100 20">
            <Property key="FontName" value="Head"/><Property key="Caption" value="QQ"/>
            <Widget type="TextBox" skin="TextBox" position="0 0 100 20">
                <Property key="FontName" value="Head"/><Property key="Caption" value="#{NOWHERE}"/>
            </Widget>
        </Widget>
    </Widget>
</MyGUI>)";

// A caption with a line feed (left out) and a carriage return (kept), in the other data root.
constexpr const char* kWinLayout = R"(<?xml version="1.0" encoding="UTF-8"?>
<MyGUI type="Layout" version="3.2.0">
    <Widget type="TextBox" skin="TextBox" position="0 0 100 20">
        <Property key="FontName" value="Body"/><Property key="Caption" value="AB&#10;C&#13;"/>
    </Widget>
</MyGUI>)";

// Not a layout: the extension differs in case.
constexpr const char* kNotALayout = R"(<MyGUI type="Layout"><Widget type="TextBox">
    <Property key="FontName" value="Body"/><Property key="Caption" value="~"/></Widget></MyGUI>)";

constexpr const char* kManual = R"(<?xml version="1.0" encoding="UTF-8"?>
<Font name="Chat"><Data type="Text" value="abc"/><Data type="Override" value="Allow all"/></Font>
<Font name="Ghost"><Data type="Override" value="Something else"/></Font>
<Font name="Head"><Data type="Text" value="5"/></Font>
)";

constexpr const char* kFonts = R"(<?xml version="1.0" encoding="UTF-8"?>
<MyGUI type="Resource" version="1.1">
    <Resource type="ResourceTrueTypeFont" name="Head">
        <Property key="Source" value="DejaVuSans-Bold.ttf"/><Property key="Size" value="15"/>
    </Resource>
    <Resource type="ResourceTrueTypeFont" name="Unused">
        <Property key="Source" value="DejaVuSans.ttf"/><Property key="Size" value="9"/>
    </Resource>
    <Resource type="ResourceTrueTypeFont" name="Body">
        <Property key="Source" value="DejaVuSans.ttf"/><Property key="Size" value="12"/>
        <Property key="LetterSpacing" value="1"/>
    </Resource>
    <Resource type="ResourceTrueTypeFont" name="Chat">
        <Property key="Source" value="DejaVuSans.ttf"/><Property key="Size" value="11"/>
    </Resource>
    <Resource type="ResourceTrueTypeFont" name="BV_TextLarge">
        <Property key="Source" value="DejaVuSans.ttf"/><Property key="Size" value="20"/>
    </Resource>
</MyGUI>)";

// One font of the output: its attributes, its properties' attributes and its "Code" ranges (null
// when it has no "Codes" element).
struct WrittenFont {
  std::map<std::string, std::string> mapAttributes;
  std::vector<std::map<std::string, std::string>> vecProperties;
  bool bCodes = false;
  std::vector<std::string> vecRanges;
};

class LimitedFontGeneratorTest : public ::testing::Test {
public:
  void SetUp() override {
    writeTree();
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", (m_data / "Data").string()));
    ASSERT_TRUE(DirectoryManager::addKey("$CHALLENGE_DATA", (m_data / "Challenge").string()));
    FontLoader::setFontsFolder(m_fonts.str());
  }
  void TearDown() override { FontLoader::setFontsFolder({}); }

  // The data tree and the language's font cache folder, made anew.
  void writeTree() {
    for (const TempDir* pDir : {&m_data, &m_fonts})
      for (const fs::directory_entry& entry : fs::directory_iterator(pDir->path()))
        fs::remove_all(entry.path());
    write("Data/Gui/Layouts/Menu.layout", kMenuLayout);
    write("Data/Gui/Layouts/Notes.LAYOUT", kNotALayout);
    write("Challenge/Gui/Sub/Win.layout", kWinLayout);
    write("Data/Gui/Fonts/ManualFontDataInput.xml", kManual);
    write("Data/Gui/Language/English/InterfaceTags.txt", "GREETING Hello\nOPEN x\n");
    // Only the first blank after the tag is skipped; the language's text replaces English's.
    write("Data/Gui/Language/Testish/InterfaceTags.txt", "GREETING  Hej\r\n");
    write("Data/Gui/Language/Testish/LoadingScreenTexts.json",
          R"({"LoadingTexts": [{"text": "\u03a9"}, {"text": 5}]})");
    write("Data/Gui/Language/Testish/Fonts.xml", kFonts);
    fs::create_directories(m_fonts / "Testish");
  }

  void write(const std::string& sName, const std::string& sText) {
    fs::create_directories((m_data / sName).parent_path());
    std::ofstream(m_data / sName, std::ios::binary | std::ios::trunc) << sText;
  }
  fs::path output() const { return m_fonts / "Testish" / "LimitedFontData.xml"; }

  // The output's fonts in order (empty when the file is missing or not XML).
  std::vector<WrittenFont> readOutput(std::map<std::string, std::string>* pRootAttributes = nullptr) {
    std::vector<WrittenFont> vecFonts;
    MyGUI::xml::Document document;
    if (!document.open(output().string()) || document.getRoot() == nullptr) return vecFonts;
    EXPECT_EQ(document.getRoot()->getName(), "MyGUI");
    if (pRootAttributes != nullptr)
      for (const auto& [sKey, sValue] : document.getRoot()->getAttributes())
        (*pRootAttributes)[sKey] = sValue;
    MyGUI::xml::ElementEnumerator wrappers = document.getRoot()->getElementEnumerator();
    while (wrappers.next()) {
      EXPECT_EQ(wrappers->getName(), "ResourceWrapper");
      MyGUI::xml::ElementEnumerator resources = wrappers->getElementEnumerator();
      if (!resources.next("Resource")) continue;
      WrittenFont font;
      for (const auto& [sKey, sValue] : resources->getAttributes())
        font.mapAttributes[sKey] = sValue;
      MyGUI::xml::ElementEnumerator children = resources->getElementEnumerator();
      while (children.next()) {
        if (children->getName() == "Property") {
          std::map<std::string, std::string> mapProperty;
          for (const auto& [sKey, sValue] : children->getAttributes())
            mapProperty[sKey] = sValue;
          font.vecProperties.push_back(mapProperty);
        } else if (children->getName() == "Codes") {
          font.bCodes = true;
          MyGUI::xml::ElementEnumerator codes = children->getElementEnumerator();
          while (codes.next("Code"))
            font.vecRanges.push_back(codes->findAttribute("range"));
        }
      }
      vecFonts.push_back(font);
    }
    return vecFonts;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TempDir m_data;
  TempDir m_fonts;
};

TEST_F(LimitedFontGeneratorTest, EachUsedFontIsWrittenInInputOrderWithTheRunsOfItsCharacters) {
  LimitedFontGenerator generator;
  EXPECT_EQ(generator.getLayoutFiles().size(), 2u);
  generator.generateForLanguage("Testish");

  std::ifstream file(output());
  std::string sFirstLine;
  std::getline(file, sFirstLine);
  EXPECT_EQ(sFirstLine, R"(<?xml version="1.0" encoding="UTF-8"?>)");

  std::map<std::string, std::string> mapRoot;
  const std::vector<WrittenFont> vecFonts = readOutput(&mapRoot);
  EXPECT_EQ(mapRoot, (std::map<std::string, std::string>{{"type", "Resource"}, {"version", "1.1"}}));
  std::vector<std::string> vecNames;
  for (const WrittenFont& font : vecFonts)
    vecNames.push_back(font.mapAttributes.at("name"));
  // "Unused" has no characters and is left out; "Ghost" never reaches the file.
  ASSERT_EQ(vecNames, (std::vector<std::string>{"Head", "Body", "Chat", "BV_TextLarge"}));

  // Head: "Text " before the unclosed tag, the letters of an unknown tag's name (a child of a widget
  // that shows no text itself) and the manual "5"; nothing of "QQ" nor of the skin-font "XYZ".
  EXPECT_EQ(vecFonts[0].vecRanges,
            (std::vector<std::string>{"32 32", "53 53", "69 69", "72 72", "78 79", "82 82", "84 84", "87 87",
                                      "101 101", "116 116", "120 120"}));
  // Body: " Hej" (the language's text, its second blank kept), "Red" after the colour code, and
  // "AB", "C" and a carriage return from the other root; no line feed, no "~" of the other file.
  EXPECT_EQ(vecFonts[1].vecRanges,
            (std::vector<std::string>{"13 13", "32 32", "65 67", "72 72", "82 82", "100 101", "106 106"}));
  EXPECT_EQ(vecFonts[1].mapAttributes,
            (std::map<std::string, std::string>{{"type", "ResourceTrueTypeFont"}, {"name", "Body"}}));
  ASSERT_EQ(vecFonts[1].vecProperties.size(), 3u);
  EXPECT_EQ(vecFonts[1].vecProperties[2],
            (std::map<std::string, std::string>{{"key", "LetterSpacing"}, {"value", "1"}}));
  // "Allow all": the properties and no "Codes" at all, the texts listed before it dropped.
  EXPECT_FALSE(vecFonts[2].bCodes);
  EXPECT_EQ(vecFonts[2].vecProperties.size(), 2u);
  // The loading texts: only the string entry counts.
  EXPECT_EQ(vecFonts[3].vecRanges, (std::vector<std::string>{"937 937"}));

  EXPECT_EQ(m_log.errorOrWarningCount("Unclosed language tag in 'Menu.layout': 'Text #{OPEN'"), 1u);
  EXPECT_TRUE(m_log.warned("Found font from ManualFontDataInput but is unused in Layouts Ghost"));
  EXPECT_TRUE(m_log.warned("Unused font found in $GAME_DATA/Gui/Language/Testish/Fonts.xml Unused"));
  EXPECT_FALSE(m_log.warned("Layouts Head"));
  EXPECT_TRUE(m_log.asserts().empty());
}

TEST_F(LimitedFontGeneratorTest, TagFilesKeepTheirTextsAfterOneBlankAndALaterTagWins) {
  write("tags.txt", "  FIRST one\n\nSECOND  two\r\nFIRST three\nLONE\n");
  LimitedFontGenerator::TagTable tags;
  ASSERT_TRUE(LimitedFontGenerator::loadLanguageTags(tags, (m_data / "tags.txt").string()));
  EXPECT_EQ(tags,
            (LimitedFontGenerator::TagTable{{u"FIRST", u"three"}, {u"SECOND", u" two"}, {u"LONE", u""}}));
  EXPECT_EQ(LimitedFontGenerator::translateTag(tags, u"SECOND"), u" two");
  EXPECT_EQ(LimitedFontGenerator::translateTag(tags, u"SECOND "), u"SECOND ");
  write("empty.txt", "");
  EXPECT_FALSE(LimitedFontGenerator::loadLanguageTags(tags, (m_data / "empty.txt").string()));
  EXPECT_FALSE(LimitedFontGenerator::loadLanguageTags(tags, (m_data / "missing.txt").string()));
}

// Broken or missing inputs: each is reported (or quietly adds nothing) and no call throws.
TEST_F(LimitedFontGeneratorTest, ABrokenOrMissingInputIsReportedAndNothingHalfIsWritten) {
  struct Case {
    const char* szName;
    std::function<void(LimitedFontGeneratorTest&)> fnBreak;
    bool bWritten;     // the output file is there afterwards
    const char* szLog; // a line that must be logged (empty: none needed)
    const char* szAssert;
  };
  const Case arrCases[] = {
      {"fonts missing", [](auto& t) { fs::remove(t.m_data / "Data/Gui/Language/Testish/Fonts.xml"); }, false,
       "Failed to open '$GAME_DATA/Gui/Language/Testish/Fonts.xml'", "fopen( Fonts.xml ) == 0"},
      {"fonts broken", [](auto& t) { t.write("Data/Gui/Language/Testish/Fonts.xml", "<MyGUI><Resource"); },
       false, "Fonts.xml' cannot be read as fonts and is refused", ""},
      {"no output folder", [](auto& t) { fs::remove_all(t.m_fonts / "Testish"); }, false, "Failed to create",
       "fp"},
      {"tags and loading texts missing",
       [](auto& t) {
         fs::remove(t.m_data / "Data/Gui/Language/Testish/InterfaceTags.txt");
         fs::remove(t.m_data / "Data/Gui/Language/English/InterfaceTags.txt");
         fs::remove(t.m_data / "Data/Gui/Language/Testish/LoadingScreenTexts.json");
       },
       true, "", ""},
      {"layout, manual data and loading texts broken",
       [](auto& t) {
         t.write("Data/Gui/Layouts/Menu.layout", "<MyGUI><Widget type=\"TextBox\"");
         t.write("Data/Gui/Fonts/ManualFontDataInput.xml", "<Font name=\"Head\"><Data");
         t.write("Data/Gui/Language/Testish/LoadingScreenTexts.json", "{\"LoadingTexts\": [");
       },
       true, "ManualFontDataInput.xml' cannot be read and is refused", ""},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    writeTree();
    m_log.clear();
    c.fnBreak(*this);
    EXPECT_NO_THROW({
      LimitedFontGenerator generator;
      generator.generateForLanguage("Testish");
    });
    EXPECT_EQ(fs::exists(output()), c.bWritten);
    if (*c.szLog != '\0') {
      EXPECT_TRUE(m_log.warned(c.szLog)) << c.szLog;
    }
    const std::vector<std::string> vecAsserts = m_log.asserts();
    if (*c.szAssert != '\0') {
      ASSERT_EQ(vecAsserts.size(), 1u);
      EXPECT_NE(vecAsserts[0].find(c.szAssert), std::string::npos) << vecAsserts[0];
    } else {
      EXPECT_TRUE(vecAsserts.empty());
    }
  }
  // The broken layout and manual data drop only their own characters: Body keeps the other
  // root's letters.
  const std::vector<WrittenFont> vecFonts = readOutput();
  ASSERT_FALSE(vecFonts.empty());
  EXPECT_EQ(vecFonts[0].mapAttributes.at("name"), "Body");
  EXPECT_EQ(vecFonts[0].vecRanges, (std::vector<std::string>{"13 13", "65 67"}));
}

TEST_F(LimitedFontGeneratorTest, ALanguageWithoutAFolderWritesNothing) {
  LimitedFontGenerator generator;
  EXPECT_NO_THROW(generator.generateForLanguage("Nowhere"));
  EXPECT_FALSE(fs::exists(m_fonts / "Nowhere"));
  EXPECT_EQ(m_log.errorOrWarningCount("Nowhere"), 0u);
}

// The font loader runs one generator per language folder, side by side, each writing its own file.
TEST_F(LimitedFontGeneratorTest, TheFontLoaderWritesEveryLanguagesFile) {
  write("Data/Gui/Language/Other/Fonts.xml", kFonts);
  write("Data/Gui/Language/English/Fonts.xml", kFonts);
  FontLoader loader;
  loader.updateFontFiles("");
  for (const char* szLanguage : {"Testish", "Other", "English"}) {
    SCOPED_TRACE(szLanguage);
    EXPECT_TRUE(fs::exists(m_fonts / szLanguage / "LimitedFontData.xml"));
  }
  // "Other" has no tags of its own: the English text stands in for the tag.
  std::ifstream file(m_fonts / "Other" / "LimitedFontData.xml");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("name=\"Body\""), std::string::npos);
  EXPECT_NE(text.str().find("range=\"108 108\""), std::string::npos); // the "l" of Hello
}

} // namespace

} // namespace limited_font_generator_test
