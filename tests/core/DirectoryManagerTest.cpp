/*
 * Checks how keys such as $GAME_DATA at the head of a path map to folders and back, and how paths
 * are held inside the folder of their key. The calls are static but work on the keys of a live
 * DirectoryManager, so the fixture owns one and registers three keys over a temporary tree before
 * its tests run. The tests on path text alone and the one that has no manager do without the
 * fixture. Log lines and asserts are captured, because whether a failure is reported or stays
 * quiet is part of the result.
 */
#include "core/io/DirectoryManager.h"
#include "core/Assert.h"
#include "core/io/FileUtil.h"

#include "support/AssertCapture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <fstream>

namespace directory_manager_test {

namespace fs = std::filesystem;

namespace {

const std::string kContentId = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

// Two game roots side by side, a sibling whose name extends one of them, and one content item.
class DirectoryManagerTest : public ::testing::Test {
protected:
  // The manager is a member and so exists before the keys are added. A failed ASSERT_TRUE here is
  // fatal, which makes GoogleTest skip the test body instead of running it with a key missing.
  void SetUp() override {
    // Expected paths below are built by appending to this string and compared as text, so it needs
    // the same normal form that the manager's results have.
    m_sInstall = FileUtil::normalisePath(m_dir.str());
    for (const char* szFolder : {"Data/Scripts", "Survival", "Data2", "Mods/item"})
      fs::create_directories(m_dir / szFolder);
    // The stream is a temporary, so the file is closed and on disk by the end of this statement.
    std::ofstream(m_dir / "Data/Scripts/x.lua") << "print()";
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", m_sInstall + "/Data"));
    ASSERT_TRUE(DirectoryManager::addKey("$SURVIVAL_DATA", m_sInstall + "/Survival/"));
    ASSERT_TRUE(DirectoryManager::addKey("$CONTENT_" + kContentId, m_sInstall + "/Mods/item"));
  }

  // Members are destroyed in reverse order: the log capture and the manager go before the
  // temporary directory they were used with.
  TempDir m_dir;
  std::string m_sInstall;
  DirectoryManager m_manager;
  LogCapture m_log;
};

} // namespace

TEST_F(DirectoryManagerTest, ResolvesKeysAndLeavesOtherPathsAlone) {
  struct Case {
    std::string sIn;
    std::string sOut;
  };
  // Backslashes become slashes only where a key was replaced: "$GAME_DATA\Scripts\x.lua" comes out
  // with slashes, while "C:\x\y" has no key and keeps its own.
  const Case cases[] = {
      {"$GAME_DATA/Scripts/x.lua", m_sInstall + "/Data/Scripts/x.lua"},
      {"$GAME_DATA\\Scripts\\x.lua", m_sInstall + "/Data/Scripts/x.lua"},
      {"$GAME_DATA", m_sInstall + "/Data"},
      {"$SURVIVAL_DATA/a.json", m_sInstall + "/Survival/a.json"}, // stored without the trailing "/"
      {"C:\\x\\y", "C:\\x\\y"},
      {"relative/file.txt", "relative/file.txt"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DirectoryManager::resolvePath(c.sIn), c.sOut) << c.sIn;
  // Has to come before the unknown key below, which does log. Up to here even the paths without a
  // key were passed through silently.
  EXPECT_EQ(m_log.size(), 0u);

  // An unknown key is no hard failure: the caller gets its input back and the only sign is the log
  // line.
  EXPECT_EQ(DirectoryManager::resolvePath("$NOPE_DATA/a.json"), "$NOPE_DATA/a.json");
  EXPECT_TRUE(m_log.contains("Unable to replace key for path: '$NOPE_DATA/a.json'"));
}

TEST_F(DirectoryManagerTest, KeysAreRegisteredOnceAndMustLookLikeKeys) {
  // The first registration stays in force. Had the second call replaced the folder, the next line
  // would give ".../Survival/a".
  EXPECT_FALSE(DirectoryManager::addKey("$GAME_DATA", m_sInstall + "/Survival"));
  EXPECT_EQ(DirectoryManager::resolvePath("$GAME_DATA/a"), m_sInstall + "/Data/a");

  std::vector<std::string> vecAsserts;
  {
    // Lives in its own block so that asserts are captured only for the two malformed keys. The
    // texts are copied out before the capture ends and compared after it.
    AssertCapture asserts;
    // Unlike the accepted keys, "$GAMEDATA" has no "_DATA" ending, and "$CONTENT_1234" does not
    // carry a whole uuid. Each refusal raises one assert, whose text is "0".
    EXPECT_FALSE(DirectoryManager::addKey("$GAMEDATA", m_sInstall));
    EXPECT_FALSE(DirectoryManager::addKey("$CONTENT_1234", m_sInstall));
    vecAsserts = asserts.texts();
  }
  EXPECT_EQ(vecAsserts, (std::vector<std::string>{"0", "0"}));

  // A directory is a file-system path, never a data path.
  EXPECT_FALSE(DirectoryManager::addKey("$OTHER_DATA", "$GAME_DATA/x"));
}

TEST_F(DirectoryManagerTest, FindsTheKeyOfAPath) {
  struct Case {
    std::string sPath;
    std::string sKey;
  };
  // Data paths are matched by the text before the first "/", file-system paths by folder after
  // normalising. So ".../Survival/../Data/x" is first reduced to ".../Data/x" and then belongs to
  // $GAME_DATA, and a folder counts as inside itself with or without a trailing slash.
  const Case cases[] = {
      {"$GAME_DATA/Scripts/x.lua", "$GAME_DATA"},
      {"$GAME_DATA", ""}, // a data path without "/" names no key
      {"$NOPE_DATA/x", ""},
      {m_sInstall + "/Data/Scripts/x.lua", "$GAME_DATA"},
      {m_sInstall + "/Data", "$GAME_DATA"},
      {m_sInstall + "/Data/", "$GAME_DATA"},
      {m_sInstall + "/Data2/x.lua", ""}, // a sibling that only shares the prefix is outside
      {m_sInstall + "/Datax", ""},
      {m_sInstall + "/Survival/../Data/x", "$GAME_DATA"},
      {m_sInstall + "/Mods/item/a/b.json", "$CONTENT_" + kContentId},
      {m_sInstall, ""},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DirectoryManager::findKeyForPath(c.sPath), c.sKey) << c.sPath;

  std::string sKey, sDirectory;
  // Fatal on failure, because the two output strings mean something only when the call returns
  // true.
  ASSERT_TRUE(DirectoryManager::getKeyAndDirectory(m_sInstall + "/Survival/y", sKey, sDirectory));
  EXPECT_EQ(sKey, "$SURVIVAL_DATA");
  EXPECT_EQ(sDirectory, m_sInstall + "/Survival");
  // The path does have a key, but $SURVIVAL_DATA is not a content key, so this narrower lookup
  // refuses it.
  EXPECT_FALSE(DirectoryManager::getContentKeyForPath(m_sInstall + "/Survival/y", sKey));
  ASSERT_TRUE(DirectoryManager::getContentKeyForPath("$CONTENT_" + kContentId + "/a", sKey));
  EXPECT_EQ(sKey, "$CONTENT_" + kContentId);
}

TEST_F(DirectoryManagerTest, OnlyAPathUnderARegisteredKeyIsAMacroPath) {
  struct Case {
    std::string sPath;
    bool bMacro;
  };
  // Only the head of the text counts: it must be a registered key followed by "/". No file has to
  // exist, as "a.png" shows.
  const Case cases[] = {
      {"$GAME_DATA/Scripts/x.lua", true},
      {"$CONTENT_" + kContentId + "/a.png", true},
      {"$GAME_DATA", false},               // no "/" after the key
      {"$NOPE_DATA/x", false},             // a key nobody registered
      {m_sInstall + "/Data/x.png", false}, // a file-system path under a key's folder is not one
      {"x/$GAME_DATA/y", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DirectoryManager::isMacroPath(c.sPath), c.bMacro) << c.sPath;
}

TEST_F(DirectoryManagerTest, TurnsFileSystemPathsBackIntoDataPaths) {
  EXPECT_EQ(DirectoryManager::replacePathWithKey(m_sInstall + "/Data/Scripts/x.lua", true),
            "$GAME_DATA/Scripts/x.lua");
  // The path is normalised before the key is put in: "Data/./Scripts/../y.json" reduces to
  // "Data/y.json", so no dot parts reach the data path.
  EXPECT_EQ(DirectoryManager::replacePathWithKey(m_sInstall + "/Data/./Scripts/../y.json", true),
            "$GAME_DATA/y.json");
  // Empty input gives an empty result without a warning, even though the flag asks for one.
  EXPECT_EQ(DirectoryManager::replacePathWithKey("", true), "");
  EXPECT_EQ(m_log.size(), 0u);

  // The flag decides whether a path outside the registered folders is logged. The result is empty
  // either way, so a caller that passes false has to test for the empty string.
  EXPECT_EQ(DirectoryManager::replacePathWithKey(m_sInstall + "/Data2/x", false), "");
  EXPECT_EQ(m_log.size(), 0u);
  EXPECT_EQ(DirectoryManager::replacePathWithKey("/elsewhere/x", true), "");
  // Fatal, because the next line indexes the first entry. Exactly one line also shows that the
  // warning is not repeated.
  ASSERT_EQ(m_log.size(), 1u);
  EXPECT_EQ(m_log.lines()[0].uFlags, UTILS::LogFlag::Warning);
  EXPECT_TRUE(m_log.contains("Unable to find suitable key for path: /elsewhere/x"));

  // toContentDataPath shortens the item's own key to the $CONTENT_DATA placeholder, which drops
  // the uuid, so the item must be known to expand the result again. Paths under other keys keep
  // those keys, and a path under no key comes back as it was, where replacePathWithKey would give
  // an empty string.
  const std::string sContent = "$CONTENT_" + kContentId;
  EXPECT_EQ(DirectoryManager::toContentDataPath(m_sInstall + "/Mods/item/Scripts/a.lua"),
            "$CONTENT_DATA/Scripts/a.lua");
  EXPECT_EQ(DirectoryManager::toContentDataPath(sContent + "/Scripts/a.lua"), "$CONTENT_DATA/Scripts/a.lua");
  EXPECT_EQ(DirectoryManager::toContentDataPath("$GAME_DATA/a.lua"), "$GAME_DATA/a.lua");
  EXPECT_EQ(DirectoryManager::toContentDataPath(m_sInstall + "/Data/a.lua"), "$GAME_DATA/a.lua");
  EXPECT_EQ(DirectoryManager::toContentDataPath("/elsewhere/a.lua"), "/elsewhere/a.lua");
}

TEST(DirectoryManagerText, ContentPlaceholdersAndUuids) {
  // No key is registered on this manager, so the results below come from the path text and the
  // uuid alone.
  DirectoryManager manager;
  LogCapture log;
  const Uuid uuid = Uuid::fromString(kContentId);
  struct Case {
    std::string sIn;
    std::string sExpanded; // expandContentPath with the uuid
    bool bUnresolved;
  };
  const Case cases[] = {
      {"$MOD_DATA/a.json", "$CONTENT_" + kContentId + "/a.json", true},
      {"$CONTENT_DATA/Scripts/x.lua", "$CONTENT_" + kContentId + "/Scripts/x.lua", true},
      {"$MOD_DATAX/a.json", "$MOD_DATAX/a.json", false}, // not exactly the placeholder
      {"$CONTENT_DATA", "$CONTENT_DATA", false},         // no "/": nothing to replace
      {"$GAME_DATA/a.json", "$GAME_DATA/a.json", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryManager::expandContentPath(c.sIn, uuid), c.sExpanded) << c.sIn;
    // A nil uuid means there is no item to fill in, so the placeholder stays in the text.
    EXPECT_EQ(DirectoryManager::expandContentPath(c.sIn, UidNil), c.sIn) << c.sIn;
    EXPECT_EQ(DirectoryManager::isUnresolvedContentPath(c.sIn), c.bUnresolved) << c.sIn;
  }
  // Only a leading "$TILE_" is turned into "$CONTENT_"; the same text further along the path, as
  // in the next check, is an ordinary file name.
  EXPECT_EQ(DirectoryManager::upgradeTilePath("$TILE_" + kContentId + "/a.tile"),
            "$CONTENT_" + kContentId + "/a.tile");
  EXPECT_EQ(DirectoryManager::upgradeTilePath("$GAME_DATA/$TILE_x"), "$GAME_DATA/$TILE_x");

  // The flag asks for a log line when the path still holds a placeholder. A malformed uuid or
  // another key gives nil quietly even when it is true, so nil alone does not tell these cases
  // apart.
  EXPECT_EQ(DirectoryManager::getContentUuidFromPath("$CONTENT_" + kContentId + "/x", true), uuid);
  EXPECT_EQ(DirectoryManager::getContentUuidFromPath("$MOD_" + kContentId + "/x", true), uuid);
  EXPECT_EQ(DirectoryManager::getContentUuidFromPath("$CONTENT_1234/x", true), UidNil);
  EXPECT_EQ(DirectoryManager::getContentUuidFromPath("$GAME_DATA/x", true), UidNil);
  // Checked before the placeholder calls below, which add lines to the same log.
  EXPECT_EQ(log.size(), 0u);
  EXPECT_EQ(DirectoryManager::getContentUuidFromPath("$CONTENT_DATA/x", false), UidNil);
  EXPECT_EQ(log.size(), 0u);
  EXPECT_EQ(DirectoryManager::getContentUuidFromPath("$CONTENT_DATA/x", true), UidNil);
  EXPECT_TRUE(log.contains("Trying to get uuid from unresolved $CONTENT_DATA"));
  EXPECT_EQ(DirectoryManager::getContentUuidFromPath("$MOD_DATA/x", true), UidNil);
  EXPECT_TRUE(log.contains("Trying to get uuid from unresolved $MOD_DATA"));
}

// Every way out of a root we could think of; none may pass.
TEST_F(DirectoryManagerTest, ValidatePathKeepsPathsInsideTheirRoot) {
  const std::string sContentKey = "$CONTENT_" + kContentId;
  // Far longer than the file name limit of common file systems. Since "$GAME_DATA/" + sDeep +
  // "/x/../../y" must pass, the check has to work on the text and cannot ask the disk.
  const std::string sDeep(5000, 'a');
  std::string sManyUps;
  // Two hundred steps up are more than the depth of the temporary root, so these paths run into
  // "/" and continue from there with "/etc/passwd".
  for (int i = 0; i < 200; ++i)
    sManyUps += "/..";
  struct Case {
    std::string sPath;
    std::string sContentKey;
    bool bValid;
  };
  // The path is expanded with the content key, normalised and then compared with the folder of its
  // own key. "$CONTENT_DATA/../../Data/x.lua" becomes <install>/Data/x.lua, which lies in a
  // registered root but not in the item's, so it fails. The string with an embedded zero is given
  // its length of 33, because a plain literal would end after "$GAME_DATA/x" and pass.
  const Case cases[] = {
      {"$GAME_DATA/Scripts/x.lua", "", true},
      {"$GAME_DATA/Scripts/missing.lua", "", true}, // existence is not the question
      {"$GAME_DATA/Scripts/../x.lua", "", true},
      {"$GAME_DATA/./Scripts//x.lua", "", true},
      {"$GAME_DATA", "", true},
      {"$GAME_DATA/../Survival/x.lua", "", false}, // lands in another root
      {"$GAME_DATA/..", "", false},
      {"$GAME_DATA/../../etc/passwd", "", false},
      {"$GAME_DATA/../Data2/x.lua", "", false}, // sibling that shares the prefix
      {"$GAME_DATA/../Data2", "", false},
      {"$GAME_DATA/../Datax/../Data/x", "", true}, // leaves and comes back in
      {"$GAME_DATA\\..\\..\\etc\\passwd", "", false},
      {"$GAME_DATA/Scripts\\..\\..\\..\\x", "", false},
      {"$GAME_DATA//etc/passwd", "", true}, // an absolute tail is still below the root
      {"$GAME_DATA/" + sDeep + "/../../../x", "", false},
      {"$GAME_DATA/" + sDeep + "/x/../../y", "", true},
      {"$GAME_DATA" + sManyUps + "/etc/passwd", "", false},
      {"$GAME_DATA/" + sDeep + sManyUps + "/x", "", false},
      {std::string("$GAME_DATA/x\0/../../../etc/passwd", 33), "", false},
      {"/etc/passwd", "", false},
      {"../Data/x.lua", "", false},
      {"Data/x.lua", "", false},
      {"", "", false},
      {"$", "", false},
      {"$NOPE_DATA/x", "", false},
      {"$CONTENT_DATA/Scripts/x.lua", "", false}, // placeholder without a content key
      {"$CONTENT_DATA/Scripts/x.lua", sContentKey, true},
      {"$MOD_DATA/Scripts/x.lua", sContentKey, true},
      {"$CONTENT_DATA/../../Data/x.lua", sContentKey, false},
      {"$CONTENT_DATA/../item2/x.lua", sContentKey, false},
      {"$CONTENT_DATA/../../../../../../etc/passwd", sContentKey, false},
      {"$GAME_DATA/Scripts/x.lua", sContentKey, true}, // content may read game data
      {"$GAME_DATA/../Mods/item/x.lua", "", false},    // reaching into another root
      {sContentKey + "/x.lua", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DirectoryManager::validatePath(c.sPath, c.sContentKey), c.bValid)
        << c.sPath.substr(0, 80) << " / " << c.sContentKey;
}

TEST_F(DirectoryManagerTest, NormalisationIsLexicalAndFollowsNoLinks) {
  // A link inside the root is not resolved: "link/.." is the root again, not the link target's parent.
  fs::create_directory_symlink("/", m_dir / "Data/link");
  EXPECT_EQ(DirectoryManager::getFullPath("$GAME_DATA/link/.."), m_sInstall + "/Data");
  // Neither "no" nor "such" exists, yet ".." still removes "such", because nothing is looked up on
  // disk.
  EXPECT_EQ(DirectoryManager::getFullPath("$GAME_DATA/no/such/../file"), m_sInstall + "/Data/no/file");
  // Two folders deep and four steps up: the extra steps stop at "/".
  EXPECT_EQ(FileUtil::normalisePath("/a/b/../../../.."), "/");
  EXPECT_EQ(FileUtil::normalisePath("/a\\b\\..\\c/"), "/a/c");
  // Empty stays empty and does not turn into the current directory, although relative paths are
  // completed with it.
  EXPECT_EQ(FileUtil::normalisePath(""), "");
  const std::string sCwd = FileUtil::normalisePath(fs::current_path().string());
  EXPECT_EQ(FileUtil::normalisePath("x/./y"), sCwd + "/x/y");
}

TEST_F(DirectoryManagerTest, ContentPathsCheckAgainstTheirItem) {
  const Uuid uuid = Uuid::fromString(kContentId);
  std::string sPath = "$CONTENT_DATA/Scripts/a.lua";
  // The path is changed in place, and only on success: the placeholder is replaced by the item's
  // full key.
  ASSERT_TRUE(DirectoryManager::resolveContentPath(sPath, uuid));
  EXPECT_EQ(sPath, "$CONTENT_" + kContentId + "/Scripts/a.lua");

  // Leads from Mods/item to <install>/Data/a.lua, a registered folder but not this item's. The
  // caller's string must then still hold the original text.
  sPath = "$CONTENT_DATA/../../Data/a.lua";
  EXPECT_FALSE(DirectoryManager::resolveContentPath(sPath, uuid));
  EXPECT_EQ(sPath, "$CONTENT_DATA/../../Data/a.lua");

  // An item nobody registered has no root.
  sPath = "$CONTENT_DATA/a.lua";
  EXPECT_FALSE(
      DirectoryManager::resolveContentPath(sPath, Uuid::fromString("11111111-2222-3333-4444-555555555555")));
  // With a nil uuid the placeholder cannot be expanded, so there is no root to check against.
  EXPECT_FALSE(DirectoryManager::resolveContentPath(sPath, UidNil));

  sPath = "$GAME_DATA/Scripts/x.lua";
  // Without a placeholder no item is needed, so a nil uuid does not matter here.
  EXPECT_TRUE(DirectoryManager::resolveContentPath(sPath, UidNil));
  EXPECT_EQ(sPath, "$GAME_DATA/Scripts/x.lua");
}

TEST_F(DirectoryManagerTest, FileSystemQueries) {
  EXPECT_TRUE(DirectoryManager::pathExists("$GAME_DATA/Scripts/x.lua"));
  EXPECT_TRUE(DirectoryManager::pathExists("$GAME_DATA/Scripts"));
  EXPECT_FALSE(DirectoryManager::pathExists("$GAME_DATA/nothing"));

  // The result is an error code, so false means success. The missing parents "a" and "b" are made
  // along the way.
  EXPECT_FALSE(DirectoryManager::createDirectories("$GAME_DATA/a/b/c"));
  EXPECT_TRUE(fs::is_directory(m_dir / "Data/a/b/c"));
  EXPECT_FALSE(DirectoryManager::createDirectories("$GAME_DATA/a/b/c")); // present already: fine
  // "x.lua" is a regular file and cannot hold a folder, so an error is reported.
  EXPECT_TRUE(DirectoryManager::createDirectories("$GAME_DATA/Scripts/x.lua/sub"));

  // Owner read is 0400 and group read 0040, together the 0440 expected below. A missing path gives
  // 0.
  fs::permissions(m_dir / "Data/Scripts/x.lua", fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(DirectoryManager::getPermissions("$GAME_DATA/Scripts/x.lua"), 0440u);
  EXPECT_EQ(DirectoryManager::getPermissions("$GAME_DATA/nothing"), 0u);
}

TEST_F(DirectoryManagerTest, CreatingUnderAReadOnlyFolderReportsPermissionDenied) {
  // The superuser is not bound by permission bits on POSIX systems, so under root the creation
  // would succeed and the expected error would not appear.
  runUnprivileged(
      [&] {
        fs::create_directory(m_dir / "Data/locked");
        // Read and execute without write: the folder can be entered and listed, but nothing can be
        // created in it.
        fs::permissions(m_dir / "Data/locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(DirectoryManager::createDirectories("$GAME_DATA/locked/x"), std::errc::permission_denied);
        EXPECT_FALSE(fs::exists(m_dir / "Data/locked/x"));
        fs::permissions(m_dir / "Data/locked", fs::perms::owner_all);
      },
      {m_dir.path()});
}

TEST_F(DirectoryManagerTest, FindsMovedAssetsInOtherRoots) {
  std::ofstream(m_dir / "Survival/moved.json") << "{}";
  const auto acceptAll = [](const std::string&, const std::string&) { return true; };
  // The part after the key, "moved.json", is tried under other data roots, and the key of the root
  // that has it replaces the old one.
  EXPECT_EQ(DirectoryManager::findInOtherDataRoots("$GAME_DATA/moved.json", acceptAll),
            "$SURVIVAL_DATA/moved.json");
  EXPECT_EQ(DirectoryManager::findInOtherDataRoots("$GAME_DATA/Scripts/x.lua", acceptAll),
            "$GAME_DATA/Scripts/x.lua");
  // The callback has the last word: the file is there under Survival, but a refusal leaves the
  // path as it was.
  EXPECT_EQ(DirectoryManager::findInOtherDataRoots(
                "$GAME_DATA/moved.json", [](const std::string&, const std::string&) { return false; }),
            "$GAME_DATA/moved.json");
  // Nothing found also returns the input, so a caller learns of a move only by comparing the
  // result with what it passed in.
  EXPECT_EQ(DirectoryManager::findInOtherDataRoots("$GAME_DATA/gone.json", acceptAll),
            "$GAME_DATA/gone.json");
  EXPECT_EQ(m_log.errorCount(), 0u); // roots that are not registered are skipped quietly
}

// Not on the fixture, because its manager member would supply the instance that must be absent
// here.
TEST(DirectoryManagerInstance, WithoutAnInstanceEveryKeyIsUnknown) {
  LogCapture log;
  EXPECT_EQ(DirectoryManager::resolvePath("$GAME_DATA/a"), "$GAME_DATA/a");
  EXPECT_FALSE(DirectoryManager::validatePath("$GAME_DATA/a", ""));
  // Without an instance there is nowhere to store a key, so it is refused and not kept for a later
  // manager.
  EXPECT_FALSE(DirectoryManager::addKey("$GAME_DATA", "/tmp"));
}

} // namespace directory_manager_test
