// A new game's record of the content it uses: a created-terrain world brings along what its
// world file's own content depends on.
#include "Boltvale/game/GameStartupParams.h"
#include "core/Uuid.h"
#include "core/io/DirectoryManager.h"
#include "support/TempDir.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace game_startup_test {

namespace {

// The world's description names kPartsId as its dependency. kOtherId is not part of that link:
// usedBy() passes it to create() directly, so in mode 4 it is expected whether or not a world file
// is found.
constexpr const char* kWorldId = "6f1b1f0e-8d47-4f4e-9a36-3b2b1c7f0a01";
constexpr const char* kPartsId = "0c3e6b52-21f5-4b8f-8f0e-5d2f8f3b9a02";
constexpr const char* kOtherId = "1d4f7c63-32a6-4c9f-9f1f-6e3f9f4cab03";

// The parent folders are made first because an ofstream creates none. The stream is a temporary,
// so the file is flushed and closed before the function returns.
void writeFile(const std::filesystem::path& path, const std::string& sText) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << sText;
}

// sDependencies is spliced in right after the closing quote of localId, so it must be empty or
// start with a comma.
std::string description(const std::string& sId, const std::string& sDependencies) {
  return std::string("{ \"name\": \"n\", \"type\": 3, \"version\": 1, \"localId\": \"") + sId + "\"" +
         sDependencies + " }";
}

Uuid id(const char* sz) { return Uuid::fromString(sz); }

class GameStartupTest : public testing::Test {
protected:
  void SetUp() override {
    writeFile(
        m_dir / "Content" / "world" / "description.json",
        description(kWorldId, std::string(", \"dependencies\": [{\"localId\": \"") + kPartsId + "\"}]"));
    writeFile(m_dir / "Content" / "world" / "Worlds" / "island.world", "{}");
    writeFile(m_dir / "Content" / "parts" / "description.json", description(kPartsId, ""));
    // The name starts with "world" as well, so comparing bare path prefixes would confuse the two
    // folders.
    writeFile(m_dir / "Content" / "worldly" / "description.json", description(kOtherId, ""));
    m_manager.registerContentFolder((m_dir / "Content").generic_string());
    // A fatal failure here skips the test body, which dereferences this content without a check.
    ASSERT_NE(m_manager.getContentByLocalId(id(kWorldId)), nullptr);
  }
  // Returns the local ids in the order they were recorded. EXPECT_TRUE is used since a fatal
  // assertion cannot stand in a function that returns a value.
  std::vector<Uuid> usedBy(const std::string& sScriptData, uint32_t uMode) {
    GameStartupParams request;
    EXPECT_TRUE(GameStartupParams::create(":memory:", uMode, sScriptData, UgcIdPair{},
                                          UgcIdPair{0, id(kOtherId)}, {}, request));
    std::vector<Uuid> vec;
    for (const UgcIdPair& pair : request.m_gameInfo.m_vecUsedUgcIdPairs)
      vec.push_back(pair.m_localId);
    return vec;
  }
  // generic_string() writes forward slashes, so no backslash has to be escaped in the JSON text.
  std::string worldFile(const std::string& sPath) {
    return "{\"worldFile\": \"" + std::filesystem::path(sPath).generic_string() + "\"}";
  }

  // Members are built in this order: m_manager takes its cache path from m_dir, so it must come
  // after it, and it is destroyed first.
  DirectoryManager m_directories;
  TempDir m_dir;
  UgcManager m_manager{(m_dir / "ugccache.json").string(), ""};
};

TEST_F(GameStartupTest, ACreatedTerrainWorldBringsTheDependenciesOfItsWorldFilesContent) {
  const std::shared_ptr<UgcBase> pWorld = m_manager.getContentByLocalId(id(kWorldId));
  const std::string sFile = (m_dir / "Content" / "world" / "Worlds" / "island.world").string();
  // vecUsed is compared whole, so order and duplicates count: the id passed in comes first, then
  // the dependency. Script data that is unusable still lets create() succeed, and mode 1 leaves
  // even kOtherId out.
  struct Case {
    const char* szName;
    std::string sScriptData;
    uint32_t uMode;
    std::vector<Uuid> vecUsed;
  } const cases[] = {
      {"the world file's content's dependency joins", worldFile(sFile), 4, {id(kOtherId), id(kPartsId)}},
      {"a path under the content's key does too",
       worldFile(pWorld->m_sDirectoryKey + "/Worlds/island.world"),
       4,
       {id(kOtherId), id(kPartsId)}},
      {"a folder that only begins with the content's name is not its",
       worldFile((m_dir / "Content" / "worldly2" / "x.world").string()),
       4,
       {id(kOtherId)}},
      {"no world file", "{}", 4, {id(kOtherId)}},
      {"script data that does not parse", "{worldFile", 4, {id(kOtherId)}},
      {"another mode never looks", worldFile(sFile), 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    EXPECT_EQ(usedBy(c.sScriptData, c.uMode), c.vecUsed);
  }
}

} // namespace

} // namespace game_startup_test
