// Custom game content over real folders: what its configuration sets when it is loaded, the
// running game's rules its installation writes (and when it writes nothing), and how the registry
// makes, validates and installs it.
#include "ugc/UgcCustomGameMod.h"
#include "core/GameMode.h"
#include "core/io/DirectoryManager.h"
#include "script/LuaVM.h"
#include "ugc/UgcManager.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace ugc_custom_game_mod_test {

namespace {

// Already a lower-case version-4 id, so loading keeps it and the keys, paths and settings expected
// below can be built from this constant. A description whose id is not in that form is given a new
// one when it is read.
constexpr const char* kId = "3d2c1b0a-9f8e-4d7c-8b6a-5f4e3d2c1b0a";

// An existing file is replaced whole, and binary mode keeps line ends as given. The stream is a
// temporary, so the file is closed before the function returns and the code under test can read it
// at once.
void writeFile(const std::filesystem::path& path, const std::string& sText) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << sText;
}

// Each test gets its own temporary folder, but the settings and the developer mode flag are global
// to the process, so the fixture puts both into a known state before a test and cleans up after
// it.
class UgcCustomGameModTest : public testing::Test {
protected:
  void SetUp() override {
    // Rules left by an earlier test would make a refused installation look as if it had written
    // something, and a successful one look right without having written anything.
    g_rigworkCustomGameSettings.reset();
    m_bPreviousDevMode = g_bDevMode;
    g_bDevMode = false;
  }
  void TearDown() override {
    g_bDevMode = m_bPreviousDevMode;
    g_rigworkCustomGameSettings.reset();
  }

  // A custom game folder with its description and, unless nullopt, its configuration.
  std::filesystem::path package(const std::optional<std::string>& config) {
    // The folder is the same on each call. A second package in one test therefore lands on the
    // first one's files, which is why the tests remove "Mods" between packages.
    const std::filesystem::path path = m_dir / "Mods" / "Game";
    writeFile(path / "description.json",
              std::string("{ \"name\": \"Arena\", \"type\": \"Custom Game\", \"localId\": \"") + kId +
                  "\" }");
    // nullopt and "{}" are different cases: the first leaves no config.json at all, the second
    // leaves a file holding an empty object. Validation tells them apart.
    if (config) writeFile(path / "config.json", *config);
    return path;
  }
  // The package as the registry makes it: description read, key registered, kind loaded.
  std::shared_ptr<UgcCustomGameMod> loaded(const std::optional<std::string>& config) {
    const std::filesystem::path path = package(config);
    auto pContent = std::make_shared<UgcCustomGameMod>();
    // The qualified name picks the base class's load, which reads the description; the load
    // without arguments further down is the kind's own. The order matters: the key is made from
    // the local id in the description, and the paths the kind's load finds start with that key. A
    // non-fatal check is used because the fatal ones cannot stand in a function that returns a
    // value.
    EXPECT_TRUE(pContent->UgcBase::load(path.string(), false, 0));
    pContent->registerDirectoryKey();
    pContent->load();
    return pContent;
  }
  static std::string key() { return std::string("$CONTENT_") + kId; }

  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TempDir m_dir;
  bool m_bPreviousDevMode = false;
};

TEST_F(UgcCustomGameModTest, TheBaseGameContentIsReadOnlyFromItsExactNames) {
  struct Row {
    const char* szConfig;
    uint32_t uBase;
  };
  // The number 3 is refused although it equals the value "Survival" gives, so only the exact text
  // counts. A missing member, a wrong letter case and text that does not parse all end at 0.
  const Row rows[] = {
      {R"({ "baseGameContent": "Survival" })", 3},
      {R"({ "baseGameContent": "Creative" })", 1},
      {R"({ "baseGameContent": "None" })", 0},
      {R"({ "baseGameContent": "survival" })", 0},
      {R"({ "baseGameContent": 3 })", 0},
      {R"({ })", 0},
      {"{ not json", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szConfig);
    EXPECT_EQ(loaded(std::string(row.szConfig))->getBaseGameContent(), row.uBase);
    // The content made for the row was a temporary and is already gone here, so the next row
    // starts from an empty folder.
    std::filesystem::remove_all(m_dir / "Mods");
  }
}

TEST_F(UgcCustomGameModTest, LoadingFindsThePackagesDataAndNamesItsIconSetAndPreview) {
  // These files have to be there before loaded() runs, because the kind's load looks for them on
  // disk. An empty tile is enough, since only its presence counts.
  writeFile(m_dir / "Mods" / "Game" / "Terrain" / "Tiles" / "a.tile", "");
  writeFile(m_dir / "Mods" / "Game" / "Particles" / "particles_2d.json", "{}");
  writeFile(m_dir / "Mods" / "Game" / "Tools" / "Database" / "toolsets.tooldb", "{}");
  auto pContent = loaded(std::string(R"({ "baseGameContent": "Creative" })"));
  EXPECT_EQ(pContent->m_uKind, UgcContentType::CustomGameMod);
  // Paths are kept in key form, not as disk paths. The particle folder ends in a slash and the
  // tile folder does not, so code joining file names to them must treat the two differently.
  EXPECT_EQ(pContent->m_sTilesFolder, key() + "/Terrain/Tiles");
  EXPECT_EQ(pContent->m_sParticlesFolder, key() + "/Particles/");
  EXPECT_EQ(pContent->m_sToolSetsPath, key() + "/Tools/Database/toolsets.tooldb");
  // Data the package does not bring leaves its path empty; the prefab folder is named regardless.
  EXPECT_EQ(pContent->m_sWorldsFolder, "");
  EXPECT_EQ(pContent->m_sShapeSetsPath, "");
  EXPECT_EQ(pContent->m_sPrefabsFolder, key() + "/Prefabs");
  EXPECT_EQ(pContent->getPreviewPath(), key() + "/preview.jpg");
  EXPECT_EQ(pContent->getIconSetName(), std::string("ItemIconsSet_") + kId);
  EXPECT_EQ(pContent->getAssetIconsPath(), key() + "/Gui/AssetIcons/");
}

TEST_F(UgcCustomGameModTest, InstallingWritesTheRulesOnlyWhenBothScriptsPass) {
  // Two placeholders are in play, $CONTENT_DATA and $MOD_DATA. Both stand for the package's own
  // folder and come out as its $CONTENT_ key.
  const std::string sFull = R"({ "baseGameContent": "Survival",
      "gameScript": { "file": "$CONTENT_DATA/Scripts/Game.lua", "class": "ArenaGame" },
      "playerScript": { "file": "$MOD_DATA/Scripts/Player.lua", "class": "ArenaPlayer" } })";
  const std::string sNoPlayer =
      R"({ "gameScript": { "file": "$CONTENT_DATA/Scripts/Game.lua", "class": "ArenaGame" } })";
  // bGameScriptExists creates Game.lua only; no row ever creates Player.lua. szError is part of
  // the expected message and is null just for the rows that install, where it is not read.
  struct Row {
    const char* szName;
    std::string sConfig;
    bool bDevMode;
    bool bGameScriptExists;
    bool bInstalled;
    const char* szError;
  };
  // In the second row Game.lua exists, so the file reported missing must be the player's. A
  // configuration without a player script gives an empty path: unchecked it installs, checked it
  // fails with "File not found: ''".
  const Row rows[] = {
      {"full, unchecked", sFull, false, false, true, nullptr},
      {"full, checked, player script missing", sFull, true, true, false, "File not found: '"},
      {"no player script, unchecked", sNoPlayer, false, false, true, nullptr},
      {"no player script, checked", sNoPlayer, true, true, false, "File not found: ''"},
      {"game script missing, checked", sFull, true, false, false, "File not found: '"},
      {"malformed", "{ broken", false, false, false, "Custom Game config error"},
      // A script path that leaves its root is refused whether or not files are checked.
      {"game script steps out, unchecked",
       R"({ "gameScript": { "file": "$CONTENT_DATA/../Other/Game.lua", "class": "ArenaGame" } })", false,
       true, false, "Custom game script path refused: '"},
      {"player script absolute, unchecked",
       R"({ "gameScript": { "file": "$CONTENT_DATA/Scripts/Game.lua", "class": "ArenaGame" },
            "playerScript": { "file": "/etc/Player.lua", "class": "P" } })",
       false, true, false, "Custom game script path refused: '/etc/Player.lua'"},
      {"player script steps out, checked",
       R"({ "gameScript": { "file": "$CONTENT_DATA/Scripts/Game.lua", "class": "ArenaGame" },
            "playerScript": { "file": "$CONTENT_DATA/Scripts/..\\..\\Player.lua", "class": "P" } })",
       true, true, false, "Custom game script path refused: '"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    g_rigworkCustomGameSettings.reset();
    auto pContent = loaded(row.sConfig);
    if (row.bGameScriptExists) writeFile(m_dir / "Mods" / "Game" / "Scripts" / "Game.lua", "");
    // The flag is raised after loading, so all rows load alike and only the installation sees the
    // file check. Clearing the log next means that the error looked for below comes from install()
    // and not from loading.
    g_bDevMode = row.bDevMode;
    m_log.clear();
    EXPECT_EQ(pContent->install(), row.bInstalled);
    if (row.bInstalled) {
      EXPECT_EQ(g_rigworkCustomGameSettings.m_uidCustomGame, Uuid::fromString(kId));
      EXPECT_EQ(g_rigworkCustomGameSettings.m_sGameScriptFile, key() + "/Scripts/Game.lua");
      EXPECT_EQ(g_rigworkCustomGameSettings.m_sGameScriptClass, "ArenaGame");
      EXPECT_EQ(g_rigworkCustomGameSettings.m_eBaseGameContent, pContent->getBaseGameContent());
    } else {
      // Nothing of a refused package reaches the running game's rules.
      EXPECT_TRUE(g_rigworkCustomGameSettings.m_uidCustomGame.isNil());
      EXPECT_EQ(g_rigworkCustomGameSettings.m_sGameScriptFile, "");
      EXPECT_EQ(g_rigworkCustomGameSettings.m_eBaseGameContent, 0u);
      const std::vector<std::string> vecErrors = m_log.errors();
      EXPECT_TRUE(std::any_of(vecErrors.begin(), vecErrors.end(), [&](const std::string& s) {
        return s.find(row.szError) != std::string::npos;
      }));
    }
    // Turned off again here because the next row's package is loaded before its own flag is set.
    g_bDevMode = false;
    std::filesystem::remove_all(m_dir / "Mods");
  }
  // The player script of the full configuration had its placeholder rewritten as well.
  loaded(sFull)->install();
  // The last row was refused and left the settings empty, so these values can only come from the
  // installation just made.
  EXPECT_EQ(g_rigworkCustomGameSettings.m_sPlayerScriptFile, key() + "/Scripts/Player.lua");
  EXPECT_EQ(g_rigworkCustomGameSettings.m_sPlayerScriptClass, "ArenaPlayer");
  EXPECT_EQ(g_rigworkCustomGameSettings.m_eBaseGameContent, 3u);
}

TEST_F(UgcCustomGameModTest, APackageWithoutConfigurationIsNotValid) {
  EXPECT_FALSE(loaded(std::nullopt)->validate());
  const std::vector<std::string> vecErrors = m_log.errors();
  EXPECT_TRUE(std::any_of(vecErrors.begin(), vecErrors.end(), [](const std::string& s) {
    return s.find("Failed to find config.json") != std::string::npos;
  }));
  // Without this the folder would still hold the first package. An empty object is then enough to
  // validate: the file must exist, but none of its members is required.
  std::filesystem::remove_all(m_dir / "Mods");
  EXPECT_TRUE(loaded(std::string("{}"))->validate());
}

TEST_F(UgcCustomGameModTest, TheRegistryMakesTheKindAndInstallsItOnceForAGame) {
  package(std::string(R"({ "baseGameContent": "Creative",
      "gameScript": { "file": "$CONTENT_DATA/Scripts/Game.lua", "class": "ArenaGame" } })"));
  // A second package of another kind, with its type given as a number instead of a name, shows
  // that the registry picks the class from the type: the cast to UgcCustomGameMod must fail for
  // this one.
  writeFile(m_dir / "Mods" / "Plain" / "description.json",
            R"({ "name": "Plain", "type": 3, "localId": "6f1b1f0e-8d47-4f4e-9a36-3b2b1c7f0a01" })");
  UgcManager manager((m_dir / "ugccache.json").string(), "");
  manager.registerContentFolder((m_dir / "Mods").string());
  const UgcIdPair game{0, Uuid::fromString(kId)};
  const UgcIdPair plain{0, Uuid::fromString("6f1b1f0e-8d47-4f4e-9a36-3b2b1c7f0a01")};
  auto pGame = std::dynamic_pointer_cast<UgcCustomGameMod>(manager.getContent(game));
  ASSERT_NE(pGame, nullptr);
  EXPECT_EQ(pGame->getBaseGameContent(), 1u);
  EXPECT_EQ(std::dynamic_pointer_cast<UgcCustomGameMod>(manager.getContent(plain)), nullptr);

  // Zero means that everything asked for is installed. No Game.lua was written, which passes
  // because developer mode is off.
  EXPECT_EQ(manager.installContents({plain, game}), 0);
  EXPECT_EQ(g_rigworkCustomGameSettings.m_sGameScriptClass, "ArenaGame");
  EXPECT_EQ(g_rigworkCustomGameSettings.m_eBaseGameContent, 1u);
  EXPECT_EQ(manager.getInstalledContents().size(), 2u);
  // Installed already: passed over, not installed twice.
  g_rigworkCustomGameSettings.reset();
  // The settings were emptied just before, so a second real installation would write "ArenaGame"
  // again. The class staying empty is the proof that the content was skipped.
  EXPECT_EQ(manager.installContents({game}), 0);
  EXPECT_EQ(g_rigworkCustomGameSettings.m_sGameScriptClass, "");
  EXPECT_EQ(manager.getInstalledContents().size(), 2u);

  const UgcIdPair missing{0, Uuid::fromString("0c3e6b52-21f5-4b8f-8f0e-5d2f8f3b9a02")};
  // Unknown content gives 2, while content that is known but fails to install gives 3 below.
  // Everything is then uninstalled, since content still installed would be passed over and its
  // broken configuration never read.
  EXPECT_EQ(manager.installContents({missing}), 2);
  EXPECT_TRUE(manager.uninstallAll());
  EXPECT_TRUE(manager.getInstalledContents().empty());
  // A package whose configuration went bad since it was found fails its installation.
  writeFile(m_dir / "Mods" / "Game" / "config.json", "{ broken");
  // The list is worked through in order and not rolled back: the plain content before the failing
  // one stays installed, hence a count of 1.
  EXPECT_EQ(manager.installContents({plain, game}), 3);
  EXPECT_EQ(manager.getInstalledContents().size(), 1u);
}

} // namespace

} // namespace ugc_custom_game_mod_test
