// The script data of a creative game on a workshop world names the world file for the game script:
// whatever the folder's name holds (a quote, a backslash, a line break, letters of any script),
// the data is valid JSON whose "worldFile" is the path itself.
#include "Boltvale/menus/CreativeModeMenu.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace creative_world_script_data_test {

namespace {

TEST(CreativeWorldScriptData, IsValidJsonNamingTheWorldFileWhateverItsFolderHolds) {
  const std::string paths[] = {"/home/a/worlds/plain/world.world",
                               "/home/a/worlds/say \"hi\"/world.world",
                               "C:\\Users\\a\\world.world",
                               "/home/a/ends with a backslash\\",
                               "/home/a/line\nbreak/\ttab/world.world",
                               "/home/a/Welt \xC3\xBC\xE2\x82\xAC/world.world",
                               ""};
  for (const std::string& sPath : paths) {
    const std::string sData = CreativeModeMenu::worldScriptData(sPath);
    Json::CharReaderBuilder builder;
    builder["strictRoot"] = true;
    Json::Value root;
    std::string sErrors;
    std::istringstream stream(sData);
    ASSERT_TRUE(Json::parseFromStream(builder, stream, &root, &sErrors)) << sData << ": " << sErrors;
    ASSERT_TRUE(root.isObject()) << sData;
    EXPECT_EQ(root.size(), 1u) << sData;
    EXPECT_EQ(root["worldFile"].asString(), sPath) << sData;
  }
  EXPECT_EQ(CreativeModeMenu::worldScriptData("/w/world.world"), R"({"worldFile":"/w/world.world"})");
}

} // namespace

} // namespace creative_world_script_data_test
