// The resource path upgrades read from "$GAME_DATA/upgrade_resources.json": chains followed while
// their targets are missing, the depth limit, particle name hashes, and faulty entries refused.
#include "Resources/ResourceManager.h"

#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace upgrade_list_test {

namespace {

namespace fs = std::filesystem;

// Every test gets its own data folder, log and resource manager. A test lays out files with
// `touch`, then `writeList` stores the list and has the manager read it; the lookups that follow
// show which pairs were kept.
class UpgradeList : public ::testing::Test {
protected:
  // "$GAME_DATA" has to be registered before any list is loaded, as the list is found through that
  // key. A failed assertion here also keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", m_data.str()));
    m_pResources = std::make_unique<ResourceManager>(0);
  }
  // Releases the manager while the data folder, the directory keys and the log capture are still
  // alive.
  void TearDown() override { m_pResources.reset(); }

  // A file at a "$GAME_DATA/..." path.
  void touch(const std::string& sPath) {
    // Cuts the eleven characters of "$GAME_DATA/", so "$GAME_DATA/c.json" becomes "c.json" under
    // the temporary folder. The prefix is taken for granted, not checked.
    const fs::path path = m_data.path() / sPath.substr(std::string("$GAME_DATA/").size());
    // An output stream creates no folders, so the parents must exist before the file is opened.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "{}";
  }
  void writeList(const std::string& sJson) {
    // The unnamed stream closes at the end of this statement, so the whole text is on disk before
    // the load below reads it. An earlier list is overwritten.
    std::ofstream(m_data / "upgrade_resources.json") << sJson;
    m_pResources->loadUpgradeList();
  }

  // Members are destroyed in reverse order, so the manager, declared last, goes before what it
  // depends on.
  DirectoryManager m_directories;
  TempDir m_data;
  // Asserts stay out of `errorCount()` and are counted by `exactAssertCount()`: the faulty list
  // below expects four errors beside one assert.
  LogCapture m_log{LogCapture::Asserts::Apart};
  std::unique_ptr<ResourceManager> m_pResources;
};

TEST_F(UpgradeList, ChainsAreFollowedWhileTheTargetIsMissing) {
  struct Row {
    const char* szName;
    std::vector<std::string> vecExisting;
    const char* szExpectA; // what "$GAME_DATA/a.json" becomes
    const char* szExpectB; // and "$GAME_DATA/b.json"
    size_t uIgnoredPairs;
  };
  // With b present, a is missing and moves to b, where the walk stops because b's own pair is
  // ignored. With nothing present, a goes through b to c, which has no pair and is the result
  // although it is missing too.
  const Row rows[] = {
      {"only the last exists", {"$GAME_DATA/c.json"}, "$GAME_DATA/c.json", "$GAME_DATA/c.json", 0},
      {"the middle exists",
       {"$GAME_DATA/b.json", "$GAME_DATA/c.json"},
       "$GAME_DATA/b.json",
       "$GAME_DATA/b.json",
       1},
      {"nothing exists", {}, "$GAME_DATA/c.json", "$GAME_DATA/c.json", 0},
      {"the old one exists", {"$GAME_DATA/a.json"}, "$GAME_DATA/a.json", "$GAME_DATA/c.json", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    // The rows share one folder, so files left by the row before would change which pairs count.
    // Removing a file that isn't there is no error.
    for (const char* szFile : {"a.json", "b.json", "c.json"})
      fs::remove(m_data / szFile);
    for (const std::string& sPath : row.vecExisting)
      touch(sPath);
    m_log.clear();
    // The two pairs sit in separate groups, so the chain from a to c also has to cross from one
    // group to the next.
    writeList(R"({"upgrade": [[["$GAME_DATA/a.json", "$GAME_DATA/b.json"]],
                              [["$GAME_DATA/b.json", "$GAME_DATA/c.json"]]]})");
    EXPECT_EQ(m_pResources->getUpgradedPath("$GAME_DATA/a.json"), row.szExpectA);
    EXPECT_EQ(m_pResources->getUpgradedPath("$GAME_DATA/b.json"), row.szExpectB);
    EXPECT_EQ(m_log.count("is marked for upgrade, but the file exists. Ignoring upgrade pair"),
              row.uIgnoredPairs);
    // The ignored pairs are the only errors allowed; a final target that does not exist is not
    // reported.
    EXPECT_EQ(m_log.errorCount(), row.uIgnoredPairs) << m_log.all();
  }
  // A path without a pair is its own.
  EXPECT_EQ(m_pResources->getUpgradedPath("$GAME_DATA/other.json"), "$GAME_DATA/other.json");
}

TEST_F(UpgradeList, ALongChainStopsAfterNineSubstitutions) {
  // Eleven missing paths p0 ... p10 chained by ten pairs.
  std::string sJson = R"({"upgrade": [[)";
  for (int i = 0; i < 10; ++i)
    sJson += (i ? "," : "") + std::string(R"([ "$GAME_DATA/p)") + std::to_string(i) +
             R"(.json", "$GAME_DATA/p)" + std::to_string(i + 1) + R"(.json" ])";
  sJson += "]]}";
  writeList(sJson);
  // Ten pairs lie between p0 and p10. Reaching the limit gives the path arrived at, not the one
  // asked for.
  EXPECT_EQ(m_pResources->getUpgradedPath("$GAME_DATA/p0.json"), "$GAME_DATA/p10.json");
  EXPECT_EQ(m_pResources->getUpgradedPath("$GAME_DATA/p5.json"), "$GAME_DATA/p10.json");
  // One message for the whole list: the other chains are shorter, p5 for instance being five steps
  // from p10.
  ASSERT_EQ(m_log.count("has reached the max upgrade depth of: 8"), 1u) << m_log.all();
  EXPECT_TRUE(m_log.contains("Failed to internaly upgrade the path: \"$GAME_DATA/p10.json\""));
  // Resolving by hand from the start takes nine substitutions too.
  m_log.clear();
  EXPECT_EQ(m_pResources->resolveUpgradePath("$GAME_DATA/p9.json", 0), "$GAME_DATA/p10.json");
  EXPECT_EQ(m_log.errorCount(), 0u);
}

TEST_F(UpgradeList, ParticleDefinitionsThatMovedUpgradeTheirNameHashes) {
  writeList(R"({"upgrade": [[
      ["$GAME_DATA/Effects/Particles/fire.json", "$GAME_DATA/Effects/Particles/New/flame.json"],
      ["$GAME_DATA/Effects/Particles/smoke.json", "$GAME_DATA/Effects/Particles/Old/smoke.json"],
      ["$GAME_DATA/Textures/rust.json", "$GAME_DATA/Textures/Old/rust2.json"]]]})");
  const auto h = &ResourceManager::upgradeNameHash;
  struct Row {
    std::string sFrom, sTo;
  };
  // A moved definition is known by two hashes, that of its full path and that of its bare file
  // name without ".json". Smoke changes only its folder, so just its path hash changes.
  const Row rows[] = {
      {"$GAME_DATA/Effects/Particles/fire.json", "$GAME_DATA/Effects/Particles/New/flame.json"},
      {"fire", "flame"},
      {"$GAME_DATA/Effects/Particles/smoke.json", "$GAME_DATA/Effects/Particles/Old/smoke.json"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(m_pResources->getUpgradedHash(h(row.sFrom)), h(row.sTo)) << row.sFrom;
  // Equal file names record no name pair; a pair outside any Particles folder records nothing.
  for (const std::string& sName :
       {std::string("smoke"), std::string("rust"), std::string("$GAME_DATA/Textures/rust.json")})
    EXPECT_EQ(m_pResources->getUpgradedHash(h(sName)), h(sName)) << sName;
  // The engine's name hash: h = h * 101 + c over signed bytes.
  EXPECT_EQ(h("ab"), uint64_t(97 * 101 + 98));
  // The byte 0xff counts as -1, so 0 * 101 - 1 wraps to the largest 64-bit value; read as unsigned
  // it would give 255.
  EXPECT_EQ(h("\xff"), uint64_t(-1));
}

TEST_F(UpgradeList, ParticlePathPattern) {
  struct Row {
    const char* szPath;
    bool bParticle;
  };
  // The second row shows that another key and deeper folders are accepted as well.
  const Row rows[] = {
      {"$GAME_DATA/Effects/Particles/fire.json", true},
      {"$CONTENT_x/Particles/a/b.json", true},
      {"$GAME_DATA/Particles.json", false},     // no "/Particles/"
      {"GAME_DATA/Particles/fire.json", false}, // no "$"
      {"$GAME_DATA/Particles/fire.jso", false}, // no ".json"
      {"$GAME_DATA/x.json/Particles/a", false}, // ".json" only before "/Particles/"
  };
  for (const Row& row : rows)
    EXPECT_EQ(ResourceManager::isParticlePath(row.szPath), row.bParticle) << row.szPath;
}

TEST_F(UpgradeList, FaultyEntriesAreReportedAndTheRestIsRead) {
  // The second group mixes one good pair with three items, one item, two items that are not
  // strings, and a bare string. The last group proves that reading goes on after a group that is
  // not an array.
  writeList(R"({"upgrade": [
      [["$GAME_DATA/a.json", "$GAME_DATA/b.json"]],
      [["$GAME_DATA/c.json", "$GAME_DATA/d.json"], ["$GAME_DATA/e.json", "$GAME_DATA/f.json", "x"],
       ["$GAME_DATA/g.json"], [1, {"k": 2}], "$GAME_DATA/h.json"],
      "not a group",
      [["$GAME_DATA/i.json", "$GAME_DATA/j.json"]]]})");
  EXPECT_EQ(m_pResources->getUpgradedPath("$GAME_DATA/a.json"), "$GAME_DATA/b.json");
  EXPECT_EQ(m_pResources->getUpgradedPath("$GAME_DATA/c.json"), "$GAME_DATA/d.json");
  // An entry of three items is refused whole; its first two are not taken as a pair.
  EXPECT_EQ(m_pResources->getUpgradedPath("$GAME_DATA/e.json"), "$GAME_DATA/e.json");
  EXPECT_EQ(m_pResources->getUpgradedPath("$GAME_DATA/i.json"), "$GAME_DATA/j.json");
  // Numbered within their group, from 1.
  const std::string sList = " in \"$GAME_DATA/upgrade_resources.json\" ";
  EXPECT_TRUE(m_log.contains("Entry no 2" + sList + "does not consist of two items!")) << m_log.all();
  EXPECT_TRUE(m_log.contains("Entry no 3" + sList + "does not consist of two items!"));
  // This entry has two items, so it passes the size check and fails on their types.
  EXPECT_TRUE(m_log.contains("Entry no 4" + sList + "is not a pair of path strings!"));
  EXPECT_TRUE(m_log.contains("Entry no 5" + sList + "does not consist of two items!"));
  EXPECT_EQ(m_log.errorCount(), 4u) << m_log.all();
  EXPECT_EQ(m_log.exactAssertCount("jUpgrade.isArray()"), 1u);
}

TEST_F(UpgradeList, AMissingOrMalformedListGivesNoUpgrades) {
  // A good list comes first, so that the first row shows a failed load dropping pairs read
  // earlier.
  writeList(R"({"upgrade": [[["$GAME_DATA/a.json", "$GAME_DATA/b.json"]]]})");
  ASSERT_EQ(m_pResources->getUpgradedPath("$GAME_DATA/a.json"), "$GAME_DATA/b.json");
  struct Row {
    const char* szName;
    const char* szJson; // null: no file
    bool bAssert;       // "jTopNode.isArray()"
  };
  // Two of the later lists still spell out the pair from a to b, which would show up if their
  // wrong shape were read anyway.
  const Row rows[] = {
      {"missing file", nullptr, false},
      {"not JSON", R"({"upgrade": [[[)", false},
      {"not an object", R"([[["$GAME_DATA/a.json", "$GAME_DATA/b.json"]]])", false},
      {"upgrade not an array", R"({"upgrade": {"$GAME_DATA/a.json": "$GAME_DATA/b.json"}})", true},
      {"no upgrade member", R"({})", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    m_log.clear();
    if (row.szJson) {
      writeList(row.szJson);
    } else {
      // `writeList` would create the file again, so this branch calls the load itself.
      fs::remove(m_data / "upgrade_resources.json");
      m_pResources->loadUpgradeList();
    }
    EXPECT_EQ(m_pResources->getUpgradedPath("$GAME_DATA/a.json"), "$GAME_DATA/a.json");
    EXPECT_EQ(m_log.exactAssertCount("jTopNode.isArray()"), row.bAssert ? 1u : 0u);
  }
}

} // namespace

} // namespace upgrade_list_test
