// A level's "$CONTENT_DATA" paths go into a pack only when they name a file inside the level's own
// folder: a ".." step or a path without "/" after the macro would read a file beside the level and
// overwrite one beside the pack's level folder, so such a path is refused, logged and left out.
#include "Boltvale/menus/ChallengePack.h"
#include "ugc/UgcBase.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace challenge_pack_path_test {

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& sText) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << sText;
}

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class ChallengePackPaths : public ::testing::Test {
protected:
  void SetUp() override {
    m_level.m_sFolderPath = (m_root / "levels" / "level").string();
    m_pack.m_sFolderPath = (m_root / "packs" / "pack").string();
    m_level.m_idPair.m_localId = Uuid::fromString("0c000000-0000-4000-8000-000000000001");
    writeFile(m_root / "levels" / "level" / "tile.tile", "tile");
    writeFile(m_root / "levels" / "level" / "sub" / "start.blueprint", "start");
    writeFile(m_root / "levels" / "secret.txt", "secret");
    writeFile(m_root / "levels" / "levelsecret.txt", "secret");
    writeFile(m_root / "packs" / "victim.txt", "keep");
    fs::create_directories(levelInPack());
  }

  fs::path levelInPack() const { return m_root / "packs" / "pack" / m_level.getLocalId().toString(); }

  // Every file below the root, as a path relative to it.
  std::set<std::string> files() const {
    std::set<std::string> setFiles;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_root.path()))
      if (entry.is_regular_file()) setFiles.insert(fs::relative(entry.path(), m_root.path()).string());
    return setFiles;
  }

  TempDir m_root;
  UgcBase m_level;
  UgcBase m_pack;
};

TEST_F(ChallengePackPaths, APathOutsideTheLevelFolderIsRefusedAndNothingIsCopied) {
  const char* const szRefused[] = {"$CONTENT_DATA/../secret.txt",
                                   "$CONTENT_DATA/../../packs/victim.txt",
                                   "$CONTENT_DATAsecret.txt",
                                   "$CONTENT_DATA..\\secret.txt",
                                   "$CONTENT_DATA/sub/../../x",
                                   "$CONTENT_DATA/",
                                   "$CONTENT_DATA",
                                   "$CONTENT_DATA//etc/passwd",
                                   "$CONTENT_DATA/./../secret.txt"};
  const std::set<std::string> before = files();
  for (const char* szPath : szRefused) {
    LogCapture log;
    EXPECT_EQ(ChallengePack::rebaseLevelPath(szPath, m_pack, m_level), "") << szPath;
    EXPECT_TRUE(log.contains("lies outside its folder")) << szPath;
    EXPECT_EQ(files(), before) << szPath;
  }
  EXPECT_EQ(readFile(m_root / "packs" / "victim.txt"), "keep");
}

TEST_F(ChallengePackPaths, APathInsideTheLevelFolderIsRebasedAndCopied) {
  const std::string sId = m_level.getLocalId().toString();
  EXPECT_EQ(ChallengePack::rebaseLevelPath("$CONTENT_DATA/tile.tile", m_pack, m_level),
            "$CONTENT_DATA/" + sId + "/tile.tile");
  EXPECT_EQ(readFile(levelInPack() / "tile.tile"), "tile");
  fs::create_directories(levelInPack() / "sub");
  EXPECT_EQ(ChallengePack::rebaseLevelPath("$CONTENT_DATA/sub/start.blueprint", m_pack, m_level),
            "$CONTENT_DATA/" + sId + "/sub/start.blueprint");
  EXPECT_EQ(readFile(levelInPack() / "sub" / "start.blueprint"), "start");
  // Other paths are not the level's files: kept as they are, nothing copied.
  EXPECT_EQ(ChallengePack::rebaseLevelPath("$GAME_DATA/Tiles/a.tile", m_pack, m_level),
            "$GAME_DATA/Tiles/a.tile");
}

// A link in the level's folder (to a file or a folder) could name any file of the machine: it is
// not followed, the path is left out of the pack with a line that says so, and nothing is copied.
TEST_F(ChallengePackPaths, ALinkInTheLevelFolderIsNotFollowed) {
  const fs::path level = m_level.m_sFolderPath;
  fs::create_symlink(m_root / "levels" / "secret.txt", level / "icon_large.png");
  fs::create_symlink(m_root / "levels", level / "up");
  fs::create_symlink(level / "tile.tile", level / "also.tile");
  const char* const szLinked[] = {"$CONTENT_DATA/icon_large.png", "$CONTENT_DATA/up/secret.txt",
                                  "$CONTENT_DATA/up/level/tile.tile", "$CONTENT_DATA/also.tile"};
  const std::set<std::string> before = files();
  for (const char* szPath : szLinked) {
    LogCapture log;
    EXPECT_EQ(ChallengePack::rebaseLevelPath(szPath, m_pack, m_level), "") << szPath;
    EXPECT_TRUE(log.contains("through a link, which is not followed")) << szPath << log.all();
    EXPECT_EQ(files(), before) << szPath;
  }
  EXPECT_TRUE(fs::is_empty(levelInPack()));
  // A plain file beside the links is still copied, and a file in a plain sub folder is copied
  // into a sub folder made for it.
  EXPECT_NE(ChallengePack::rebaseLevelPath("$CONTENT_DATA/tile.tile", m_pack, m_level), "");
  EXPECT_EQ(readFile(levelInPack() / "tile.tile"), "tile");
  EXPECT_NE(ChallengePack::rebaseLevelPath("$CONTENT_DATA/sub/start.blueprint", m_pack, m_level), "");
  EXPECT_EQ(readFile(levelInPack() / "sub" / "start.blueprint"), "start");
}

// A link already standing in the pack where a level's file goes is replaced, not written through.
TEST_F(ChallengePackPaths, ALinkInThePackIsReplacedNotWrittenThrough) {
  fs::create_symlink(m_root / "packs" / "victim.txt", levelInPack() / "tile.tile");
  EXPECT_NE(ChallengePack::rebaseLevelPath("$CONTENT_DATA/tile.tile", m_pack, m_level), "");
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(levelInPack() / "tile.tile")));
  EXPECT_EQ(readFile(levelInPack() / "tile.tile"), "tile");
  EXPECT_EQ(readFile(m_root / "packs" / "victim.txt"), "keep");
}

TEST_F(ChallengePackPaths, AnEntryKeepsTheLevelsOwnFilesAndLeavesOutTheOthers) {
  writeFile(fs::path(m_level.m_sFolderPath) / ChallengePack::kLevelFile,
            R"({"data": {"tiles": ["$CONTENT_DATA/tile.tile", "$CONTENT_DATA/../secret.txt"],
                         "startCreations": ["$CONTENT_DATAsecret.txt"],
                         "levelCreations": ["$GAME_DATA/x.blueprint"]}})");
  LogCapture log;
  const Json::Value entry = ChallengePack::makePackLevelEntry(m_pack, m_level);
  const std::string sId = m_level.getLocalId().toString();
  ASSERT_EQ(entry["data"]["tiles"].size(), 1u);
  EXPECT_EQ(entry["data"]["tiles"][0].asString(), "$CONTENT_DATA/" + sId + "/tile.tile");
  EXPECT_TRUE(entry["data"]["startCreations"].isNull() || entry["data"]["startCreations"].empty());
  EXPECT_EQ(entry["data"]["levelCreations"][0].asString(), "$GAME_DATA/x.blueprint");
  EXPECT_EQ(log.count("lies outside its folder"), 2u);
  EXPECT_FALSE(fs::exists(m_root / "packs" / "pack" / "secret.txt"));
  EXPECT_FALSE(fs::exists(levelInPack() / "secret.txt"));
}

} // namespace

} // namespace challenge_pack_path_test
