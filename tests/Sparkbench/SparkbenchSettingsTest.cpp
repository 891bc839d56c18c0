// The particle editor's settings file both ways: what a file of each form reads as, what is written
// back, and that neither a malformed file nor a failed write loses anything.
#include "Sparkbench/SparkbenchSettings.h"
#include "support/CaseNames.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <array>
#include <fstream>
#include <sstream>

namespace sparkbench_settings_test {

namespace {

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ReadCase {
  const char* szName;
  const char* szText; // null: no file at all
  const char* szLastFile;
  const char* szWorkspace;
  std::array<float, 4> background;
  bool bLayout; // a layout object is kept
  bool bWarned; // a member of the wrong type is reported
};

std::ostream& operator<<(std::ostream& out, const ReadCase& c) { return out << c.szName; }

class SettingsRead : public testing::TestWithParam<ReadCase> {};

TEST_P(SettingsRead, ReadsWhatTheFileHoldsAndKeepsTheRestAsItWas) {
  const ReadCase& c = GetParam();
  TempDir dir;
  SparkbenchSettings settings;
  settings.m_sPath = (dir / "sparkbench_settings.json").string();
  std::string sText = c.szText ? c.szText : "";
  if (std::string(c.szName) == "NestedPastTheReadersDepth")
    sText = "{\"settings\": " + std::string(5000, '[') + std::string(5000, ']') + "}";
  if (!sText.empty() || c.szText) std::ofstream(settings.m_sPath, std::ios::binary) << sText;
  LogCapture log;
  settings.read();
  EXPECT_EQ(settings.m_sLastOpenFile, c.szLastFile);
  EXPECT_EQ(settings.m_sLastOpenWorkspace, c.szWorkspace);
  const Color& colour = settings.m_backgroundColor;
  const std::array<float, 4> read = {colour.r, colour.g, colour.b, colour.a};
  for (size_t i = 0; i < 4; ++i)
    EXPECT_FLOAT_EQ(read[i], c.background[i]) << i;
  EXPECT_EQ(settings.m_layout.isObject(), c.bLayout);
  EXPECT_EQ(log.errorOrWarningCount() != 0, c.bWarned) << log.all();
  if (c.bWarned && !sText.empty() && log.errorCount() != 0) {
    EXPECT_TRUE(log.contains(settings.m_sPath)) << log.all();
    // A refused file is never written over: it stays for its owner to mend.
    settings.m_sLastOpenFile = "$GAME_DATA/Particles/other.json";
    settings.write();
    EXPECT_EQ(fileText(settings.m_sPath), sText);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsRead,
    testing::Values(
        ReadCase{"Missing", nullptr, "", "", {0, 0, 0, 0}, false, false},
        ReadCase{"Empty", "", "", "", {0, 0, 0, 0}, false, false},
        // A file that does not parse is refused with a line; nesting past the reader's depth throws
        // inside the JSON library and must be refused the same way.
        ReadCase{"Malformed", "{\"settings\": {\"last_open_file\": ", "", "", {0, 0, 0, 0}, false, true},
        ReadCase{"NestedPastTheReadersDepth", nullptr, "", "", {0, 0, 0, 0}, false, true},
        ReadCase{"NoSettings", R"({"layout": {"system_toggle": false}})", "", "", {0, 0, 0, 0}, false, false},
        ReadCase{"Whole",
                 R"({"settings": {"last_open_file": "$GAME_DATA/Particles/a.json",
                     "last_open_workspace": "$GAME_DATA/Particles/", "background_color": [0.25, 0.5, 0.75, 1]},
                     "layout": {"color_picker": [10, 20]}})",
                 "$GAME_DATA/Particles/a.json",
                 "$GAME_DATA/Particles/",
                 {0.25f, 0.5f, 0.75f, 1.0f},
                 true,
                 false},
        // Without a colour the background is white, not the black of an unreadable file.
        ReadCase{"NoColour", R"({"settings": {"last_open_file": "x"}})", "x", "", {1, 1, 1, 1}, false, false},
        ReadCase{"ObjectColourWithoutAlpha",
                 R"({"settings": {"background_color": {"r": 0.5, "g": 0.25, "b": 1}}})",
                 "",
                 "",
                 {0.5f, 0.25f, 1.0f, 0.0f},
                 false,
                 false},
        ReadCase{"ShortArrayColour",
                 R"({"settings": {"background_color": [0.5]}})",
                 "",
                 "",
                 {0.5f, 0, 0, 0},
                 false,
                 false},
        ReadCase{"ByteOrderMark",
                 "\xEF\xBB\xBF{\"settings\": {\"last_open_file\": \"b\"}}",
                 "b",
                 "",
                 {1, 1, 1, 1},
                 false,
                 false},
        // Members of another type are reported and ignored; nothing throws.
        ReadCase{
            "WrongTypes",
            R"({"settings": {"last_open_file": 5, "last_open_workspace": ["w"], "background_color": "red"},
                     "layout": [1, 2]})",
            "",
            "",
            {1, 1, 1, 1},
            false,
            true},
        ReadCase{"SettingsNotAnObject",
                 R"({"settings": "x", "layout": {"a": 1}})",
                 "",
                 "",
                 {0, 0, 0, 0},
                 false,
                 true}),
    NameField<&ReadCase::szName>());

TEST(SettingsWrite, WritesOneCompactLineThatReadsBackTheSame) {
  TempDir dir;
  SparkbenchSettings settings;
  settings.m_sPath = (dir / "sparkbench_settings.json").string();
  settings.m_sLastOpenFile = "$GAME_DATA/Particles/fire/smoke.json";
  settings.m_sLastOpenWorkspace = "$GAME_DATA/Particles/";
  settings.m_backgroundColor = Color(0.7f, 0.35f, 0.123456f, 1.0f);
  Json::Value layout(Json::objectValue);
  layout["color_picker"].append(3);
  layout["color_picker"].append(4);
  settings.m_layout = layout;
  settings.write();
  const std::string sText = fileText(settings.m_sPath);
  ASSERT_FALSE(sText.empty());
  EXPECT_EQ(sText.find('\n'), sText.size() - 1) << sText;
  Json::Value root;
  ASSERT_TRUE(Json::Reader().parse(sText, root));
  EXPECT_EQ(root["layout"], layout);
  const Json::Value& colour = root["settings"]["background_color"];
  ASSERT_TRUE(colour.isArray());
  ASSERT_EQ(colour.size(), 4u);
  // Five decimals, cut toward minus infinity.
  EXPECT_DOUBLE_EQ(colour[2].asDouble(), 0.12345);

  // Every save after a read keeps the five decimals it read: the values do not creep.
  for (int i = 0; i < 3; ++i) {
    SparkbenchSettings again;
    again.m_sPath = settings.m_sPath;
    again.read();
    again.write();
  }
  ASSERT_TRUE(Json::Reader().parse(fileText(settings.m_sPath), root));
  EXPECT_DOUBLE_EQ(root["settings"]["background_color"][0].asDouble(), 0.7);
  EXPECT_DOUBLE_EQ(root["settings"]["background_color"][1].asDouble(), 0.35);
  EXPECT_DOUBLE_EQ(root["settings"]["background_color"][2].asDouble(), 0.12345);
  EXPECT_EQ(root["settings"]["last_open_file"].asString(), "$GAME_DATA/Particles/fire/smoke.json");
  EXPECT_EQ(root["settings"]["last_open_workspace"].asString(), "$GAME_DATA/Particles/");
  EXPECT_EQ(root["layout"], layout);
}

TEST(SettingsWrite, AFileThatCannotBeWrittenIsReportedAndTheOldOneStaysWhole) {
  TempDir dir;
  // The settings path is a folder: nothing can be written over it.
  SparkbenchSettings settings;
  settings.m_sPath = (dir / "taken").string();
  std::filesystem::create_directories(dir / "taken" / "inside");
  LogCapture log;
  settings.write();
  EXPECT_TRUE(log.contains("Failed to save file at path '" + settings.m_sPath + "'")) << log.all();
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken" / "inside"));
}

} // namespace

} // namespace sparkbench_settings_test
