// The content kinds with files of their own, over real folders: which files each finds (and in
// which layout), what it logs for missing ones, when it can be used, and that the registry makes
// each kind from its description's type.
#include "ugc/UgcContentKinds.h"
#include "core/dd/DynamicDataManager.h"
#include "core/io/DirectoryManager.h"
#include "ugc/UgcManager.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace ugc_content_kinds_test {

namespace {

// The default text serves the tests in which only the presence and name of a file matter.
void writeFile(const std::filesystem::path& path, const std::string& sText = "x") {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << sText;
}

class UgcContentKindsTest : public testing::Test {
protected:
  // A content folder with a description of the name and the files (a name ending in "/" is a
  // folder), loaded as the registry loads it.
  template <typename Kind>
  std::shared_ptr<Kind> loaded(const std::vector<std::string>& vecFiles, const std::string& sName = "Isle") {
    // The counter is read here and raised when the id is printed below, so the folder and the id
    // of an item carry the same number.
    const std::filesystem::path folder = m_dir.path() / ("Item" + std::to_string(m_iItems));
    // Every item its own id, so that each has a key of its own.
    char szId[40];
    // The counter fills the last four hex digits: item 10 gets an id ending in 000a. The id has 36
    // characters, so it fits the buffer with its closing zero.
    std::snprintf(szId, sizeof(szId), "5e1d2c3b-4a59-4687-9a1b-2c3d4e5f%04x", unsigned(m_iItems++));
    m_sId = szId;
    // No type is written, because the template argument chooses the class here. The name goes in
    // as raw JSON text, so it must not need escaping.
    writeFile(folder / "description.json", "{ \"name\": \"" + sName + "\", \"localId\": \"" + m_sId + "\" }");
    for (const std::string& sFile : vecFiles) {
      if (sFile.back() == '/')
        std::filesystem::create_directories(folder / sFile);
      else
        writeFile(folder / sFile);
    }
    auto pContent = std::make_shared<Kind>();
    // The order of these three steps matters. The base load reads the id from the description, the
    // key is made from that id, and the kind's own load then finds its files and gives their paths
    // under the key.
    EXPECT_TRUE(pContent->UgcBase::load(folder.generic_string(), false, 0));
    pContent->registerDirectoryKey();
    pContent->load();
    return pContent;
  }
  // The key of the item loaded last.
  std::string key() const { return "$CONTENT_" + m_sId; }

  // Declared first, so it is in place while the other members are built and is destroyed after
  // them.
  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TempDir m_dir;
  int m_iItems = 0;
  std::string m_sId;
};

TEST_F(UgcContentKindsTest, ATileTakesItsOneTileFileAndTheFirstPicture) {
  // Expected paths are written without the key, which is known only after loading. An empty string
  // means that the getter must return an empty string, not the bare key.
  const struct {
    const char* szName;
    std::vector<std::string> vecFiles;
    std::string sTile, sIcon;
    std::vector<std::string> vecLogs;
    bool bValid;
  } kCases[] = {
      {"one tile among look-alikes",
       {"a.tile", "b.TILE", "c.tile/", "a.tile.bak", "x.png"},
       "/a.tile",
       "/x.png",
       {},
       true},
      {"two tiles",
       {"z.tile", "a.tile", "j.png", "i.png"},
       "/a.tile",
       "/i.png",
       {"Multiple .tile files found in content directory: '"},
       true},
      {"nothing", {}, "", "", {"No .tile file found for Isle", "No icon file found for tile: Isle"}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szName);
    // The log is shared by the cases, and the first case checks that a message is absent, so older
    // lines have to go.
    m_log.clear();
    auto pTile = loaded<UgcTile>(c.vecFiles);
    EXPECT_EQ(pTile->getTilePath(), c.sTile.empty() ? "" : key() + c.sTile);
    EXPECT_EQ(pTile->getIconPath(), c.sIcon.empty() ? "" : key() + c.sIcon);
    for (const std::string& sLog : c.vecLogs)
      EXPECT_TRUE(m_log.contains(sLog)) << sLog;
    // Both the message for several tiles and the one for none contain this piece of text, so one
    // check rules out both.
    if (c.vecLogs.empty()) {
      EXPECT_FALSE(m_log.contains(".tile file"));
    }
    // Several tiles are logged but the content stays usable: of z.tile and a.tile the first by
    // name is taken, although z.tile was written first.
    EXPECT_EQ(pTile->validate(), c.bValid);
    // The description written by loaded has no version, so this number comes from the class and
    // not from the file.
    EXPECT_EQ(pTile->getVersion(), 1u);
  }
}

TEST_F(UgcContentKindsTest, AWorldFindsItsFileByTheDescriptionsName) {
  // A .world file wins over a .json of the same name. Without a name, files called just ".world"
  // and ".png" are not taken, and a name that climbs out of the folder finds nothing.
  const struct {
    const char* szName;
    std::string sWorldName;
    std::vector<std::string> vecFiles;
    std::string sWorld, sIcon;
  } kCases[] = {
      {"older json world", "Island", {"Island.json", "Island.png"}, "/Island.json", "/Island.png"},
      {"world file first", "Island", {"Island.world", "Island.json"}, "/Island.world", ""},
      {"no name", "", {".world", ".png"}, "", ""},
      {"a name leaving the folder", "../Island", {"Island.world"}, "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szName);
    auto pWorld = loaded<UgcWorld>(c.vecFiles, c.sWorldName);
    EXPECT_EQ(pWorld->getWorldPath(), c.sWorld.empty() ? "" : key() + c.sWorld);
    EXPECT_EQ(pWorld->getIconPath(), c.sIcon.empty() ? "" : key() + c.sIcon);
    // Only the world file decides; the second case has no icon and can still be used.
    EXPECT_EQ(pWorld->validate(), !c.sWorld.empty());
  }
}

TEST_F(UgcContentKindsTest, ABlueprintWithoutIconKeepsItsFileAndOnlyChallengeBlueprintsAreBuiltIn) {
  auto pBlueprint = loaded<UgcBlueprint>({"blueprint.json"});
  EXPECT_EQ(pBlueprint->getBlueprintPath(), key() + "/blueprint.json");
  EXPECT_EQ(pBlueprint->getIconPath(), "");
  EXPECT_TRUE(m_log.contains("Blueprint: 'Isle' Missing icon file!"));
  // Checked before the second blueprint is loaded, because that one logs this very line and the
  // log is not cleared in between.
  EXPECT_FALSE(m_log.contains("Blueprint without blueprint file"));
  EXPECT_FALSE(pBlueprint->isBuiltIn());

  // The reverse case: the icon alone is found and kept, and the missing blueprint file is what
  // gets logged.
  auto pEmpty = loaded<UgcBlueprint>({"icon.png"});
  EXPECT_EQ(pEmpty->getBlueprintPath(), "");
  EXPECT_EQ(pEmpty->getIconPath(), key() + "/icon.png");
  EXPECT_TRUE(m_log.contains("Blueprint without blueprint file"));

  DirectoryManager::addKey("$CHALLENGE_DATA", m_dir.path().generic_string());
  // This folder is not created anywhere. The answer depends on the path lying below the folder of
  // the key, not on anything on disk.
  pBlueprint->m_sFolderPath = (m_dir.path() / "Blueprints" / "Bridge").generic_string();
  EXPECT_TRUE(pBlueprint->isBuiltIn());
  // A key left in the stored path is not resolved before comparing, so the same place written this
  // way does not count as built in.
  pBlueprint->m_sFolderPath = "$CHALLENGE_DATA/Blueprints/Bridge"; // text, not the folder
  EXPECT_FALSE(pBlueprint->isBuiltIn());
}

TEST_F(UgcContentKindsTest, ABlocksAndPartsModReadsTheOlderLayoutsButNeedsTheShapeSetDatabase) {
  // Both particle layouts are present, to show that Particles/ is preferred to Effects/Particles/.
  // The shape sets are given as b before a, and c.txt has the wrong extension.
  auto pOld = loaded<UgcBlocksAndPartsMod>(
      {"preview.png", "Particles/particles_2d.json", "Effects/Particles/particles.json",
       "Objects/Database/ShapeSets/b.json", "Objects/Database/ShapeSets/a.json",
       "Objects/Database/ShapeSets/c.txt", "Objects/Database/rotationsets.json",
       "Effects/Database/EffectSets/e.json"});
  EXPECT_EQ(pOld->getPreviewPath(), key() + "/preview.png");
  EXPECT_EQ(pOld->m_sParticlesFolder, key() + "/Particles/");
  // The list is in name order whatever the order of writing, and holds only the .json files.
  EXPECT_EQ(pOld->getShapeSetFiles(),
            (std::vector<std::string>{key() + "/Objects/Database/ShapeSets/a.json",
                                      key() + "/Objects/Database/ShapeSets/b.json"}));
  EXPECT_EQ(pOld->getEffectSetFiles(),
            std::vector<std::string>{key() + "/Effects/Database/EffectSets/e.json"});
  EXPECT_EQ(pOld->m_sRotationSetsPath, key() + "/Objects/Database/rotationsets.json");
  EXPECT_EQ(pOld->getIconSetName(), "ItemIconsSet_" + m_sId);
  // The shape set files found above do not make up for the missing database; without it the mod
  // cannot be used.
  EXPECT_FALSE(pOld->validate());
  EXPECT_TRUE(m_log.contains("Failed to find /Objects/Database/shapesets.shapedb"));

  m_log.clear();
  auto pNew = loaded<UgcBlocksAndPartsMod>(
      {"Objects/Database/shapesets.shapedb", "Effects/Particles/particles.json"});
  EXPECT_TRUE(m_log.contains("No preview image found for block mod: Isle"));
  // The database file is not itself listed as a shape set, so a mod with the database alone has an
  // empty list and is still valid.
  EXPECT_TRUE(pNew->getShapeSetFiles().empty());
  EXPECT_EQ(pNew->m_sParticlesFolder, key() + "/Effects/Particles/");
  // Rotation sets are optional: an absent file leaves the path empty and does not affect validate.
  EXPECT_EQ(pNew->m_sRotationSetsPath, "");
  EXPECT_TRUE(pNew->validate());
}

TEST_F(UgcContentKindsTest, ATerrainAssetsModFallsBackToTheOlderAssetSetsAndTheGuiIconFolder) {
  // Two previews match: the .jpg is taken and the double match is logged. The asset sets lie in
  // the older place, without the Terrain folder.
  auto pMod = loaded<UgcTerrainAssetsMod>({"preview.jpg", "preview.png", "Database/assetsets.json"});
  EXPECT_EQ(pMod->getPreviewPath(), key() + "/preview.jpg");
  EXPECT_TRUE(m_log.contains("Multiple matches found for 'preview.' Terrain Assets mod: Isle"));
  EXPECT_EQ(pMod->m_sAssetSetsPath, key() + "/Database/assetsets.json");
  // This mod has neither icon folder, so the Gui path is a plain fallback that is given without
  // looking whether the folder exists.
  EXPECT_EQ(pMod->getAssetIconsPath(), key() + "/Gui/AssetIcons/");

  auto pIcons = loaded<UgcTerrainAssetsMod>({"Icons/", "Terrain/Database/assetsets.assetdb"});
  // The first mod had previews, so this line can only come from the second one although the log
  // was not cleared.
  EXPECT_TRUE(m_log.contains("No preview image found for Terrain Assets mod: Isle"));
  EXPECT_EQ(pIcons->m_sAssetSetsPath, key() + "/Terrain/Database/assetsets.assetdb");
  EXPECT_EQ(pIcons->getAssetIconsPath(), key() + "/Icons/");
}

// A mod can be used only when each of its data files that a template declares passes it: the first
// that does not is named with the template, its place in the mod and what did not fit. Files no
// template declares are passed over.
TEST_F(UgcContentKindsTest, AModWhoseDataFileDoesNotPassItsTemplateCannotBeUsed) {
  // The path of the test data comes from the environment. Without it the test fails at once and is
  // not skipped.
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  ASSERT_NE(szData, nullptr);
  // The key has to exist before the dynamic data manager is made, since that is given no path of
  // its own.
  DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
  DynamicDataManager dynamicData;
  const std::string sFits = R"({"version": 1, "name": "Isle", "seed": 3, "size": [4, 4], "kind": "island",
      "groundColor": [0.3, 0.5, 0.2, 1.0], "tiles": [], "labels": {"spawn": [0.0, 0.0, 0.0]}})";
  const std::string sWorld =
      R"({"version": 1, "cellData": [{"offsetX": 0, "offsetY": 0, "path": "", "rotation": 0,
      "x": 0, "y": 0}], "cornerData": [], "dependencies": []})";
  std::string sWrongType = sFits;
  // The first "3," in the text is the seed's, ahead of the one in 0.3 of the colour. One character
  // is replaced and the comma stays, so the seed turns from 3 into "three" and the rest is
  // unchanged.
  sWrongType.replace(sWrongType.find("3,"), 1, "\"three\"");
  const struct {
    const char* szName;
    const char* szFile;
    std::string sText;
    bool bValid;
    // A fault in a parsed file is logged as three lines: the template's name, the place in the mod
    // and what did not fit. A file that does not parse is reported as a failed read instead, under
    // its full key path.
    const char* szError; // a part of each logged error
  } kCases[] = {
      {"no data files", nullptr, "", true, nullptr},
      {"a world layout that fits", "Worlds/Isle.worldlayout", sFits, true, nullptr},
      {"a world layout of the wrong type", "Worlds/Isle.worldlayout", sWrongType, false,
       "World Layout\n/Worlds/Isle.worldlayout\n'seed'"},
      {"a world layout without a member", "Worlds/Deep/Isle.worldlayout", R"({"name": "Isle"})", false,
       "World Layout\n/Worlds/Deep/Isle.worldlayout\n'Root' is missing 'version'"},
      {"a world file that fits", "Worlds/Isle.world", sWorld, true, nullptr},
      {"a world file without its cells", "Worlds/Isle.world",
       R"({"version": 1, "cornerData": [], "dependencies": []})", false,
       "World File\n/Worlds/Isle.world\n'Root' is missing 'cellData'"},
      {"a world file that does not parse", "Worlds/Isle.world", "{ broken", false,
       "Failed to read $CONTENT_"},
      {"a file no template declares", "Notes/notes.json", "{ broken", true, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szName);
    std::vector<std::string> vecFiles = {"preview.png"};
    auto pTerrain = loaded<UgcTerrainAssetsMod>(vecFiles);
    // The data file is written after the mod was loaded, so validate must look at the folder when
    // called and not rely on what loading found.
    if (c.szFile) writeFile(std::filesystem::path(pTerrain->m_sFolderPath) / c.szFile, c.sText);
    // Dropped here so that only validate and the second mod below add to the log.
    m_log.clear();
    EXPECT_EQ(pTerrain->validate(), c.bValid);
    // A blocks-and-parts mod with its shapes is checked the same way.
    auto pBlocks = loaded<UgcBlocksAndPartsMod>({"Objects/Database/shapesets.shapedb"});
    if (c.szFile) writeFile(std::filesystem::path(pBlocks->m_sFolderPath) / c.szFile, c.sText);
    EXPECT_EQ(pBlocks->validate(), c.bValid);
    const std::vector<std::string> vecErrors = m_log.errors();
    if (c.bValid) {
      // The text after the check is evaluated only when the check fails, so front is not called on
      // an empty list.
      EXPECT_TRUE(vecErrors.empty()) << vecErrors.front();
      continue;
    }
    // One error for each of the two mods. The layout that has only a name lacks several members,
    // yet only the first fault is reported.
    ASSERT_EQ(vecErrors.size(), 2u);
    for (const std::string& sError : vecErrors)
      EXPECT_NE(sError.find(c.szError), std::string::npos) << sError;
  }
}

TEST_F(UgcContentKindsTest, TheRegistryMakesEachKindFromItsType) {
  // The types are pasted in as raw JSON, so the quotes belong to the text. Some rows give the type
  // by name and others by number, and both spellings must work.
  const struct {
    const char* szType;
    const char* szId;
    bool (*isKind)(const std::shared_ptr<UgcBase>&);
  } kCases[] = {
      {"\"Blueprint\"", "0a000000-0000-4000-8000-000000000001",
       [](const std::shared_ptr<UgcBase>& p) {
         return std::dynamic_pointer_cast<UgcBlueprint>(p) != nullptr;
       }},
      {"2", "0a000000-0000-4000-8000-000000000002",
       [](const std::shared_ptr<UgcBase>& p) {
         return std::dynamic_pointer_cast<UgcBlocksAndPartsMod>(p) != nullptr;
       }},
      {"\"Tile\"", "0a000000-0000-4000-8000-000000000003",
       [](const std::shared_ptr<UgcBase>& p) { return std::dynamic_pointer_cast<UgcTile>(p) != nullptr; }},
      {"4", "0a000000-0000-4000-8000-000000000004",
       [](const std::shared_ptr<UgcBase>& p) { return std::dynamic_pointer_cast<UgcWorld>(p) != nullptr; }},
      {"\"Terrain Assets\"", "0a000000-0000-4000-8000-000000000005",
       [](const std::shared_ptr<UgcBase>& p) {
         return std::dynamic_pointer_cast<UgcTerrainAssetsMod>(p) != nullptr;
       }},
      {"6", "0a000000-0000-4000-8000-000000000006",
       [](const std::shared_ptr<UgcBase>& p) {
         auto pPack = std::dynamic_pointer_cast<UgcChallengePack>(p);
         // The pack file is not written in this test, so the path is set from the key alone
         // without looking for the file. The challenge level below behaves the same way.
         return pPack != nullptr && pPack->m_sPackFile == p->m_sDirectoryKey + "/challengePack.json";
       }},
      {"\"Challenge Level\"", "0a000000-0000-4000-8000-000000000007",
       [](const std::shared_ptr<UgcBase>& p) {
         auto pLevel = std::dynamic_pointer_cast<UgcChallengeLevel>(p);
         return pLevel != nullptr && pLevel->m_sLevelFile == p->m_sDirectoryKey + "/challengeLevel.json";
       }},
  };
  // A type no kind has is refused by name.
  writeFile(m_dir.path() / "Mods" / "0a000000-0000-4000-8000-000000000008" / "description.json",
            R"({ "name": "N", "type": 0, "localId": "0a000000-0000-4000-8000-000000000008" })");
  // All folders have to be complete before registerContentFolder, which loads what it finds there.
  for (const auto& c : kCases)
    writeFile(m_dir.path() / "Mods" / c.szId / "description.json",
              std::string("{ \"name\": \"N\", \"type\": ") + c.szType + ", \"localId\": \"" + c.szId +
                  "\" }");
  // Only the tile gets a file of its own, for the last check. The name of the file need not match
  // the description's name, which is "N".
  writeFile(m_dir.path() / "Mods" / "0a000000-0000-4000-8000-000000000003" / "Isle.tile");
  UgcManager manager((m_dir.path() / "ugccache.json").string(), "");
  manager.registerContentFolder((m_dir.path() / "Mods").string());
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szType);
    const std::shared_ptr<UgcBase> pContent = manager.getContent(UgcIdPair{0, Uuid::fromString(c.szId)});
    ASSERT_NE(pContent, nullptr);
    EXPECT_TRUE(c.isKind(pContent));
  }
  // The folder with type 0 must not stop the others: they were all found above, and only this one
  // is left out.
  EXPECT_EQ(manager.getContent(UgcIdPair{0, Uuid::fromString("0a000000-0000-4000-8000-000000000008")}),
            nullptr);
  EXPECT_TRUE(m_log.contains("Unknown UGC type: 0")) << m_log.all();
  // The kind's own files were found once its key was registered.
  auto pTile = std::dynamic_pointer_cast<UgcTile>(
      manager.getContent(UgcIdPair{0, Uuid::fromString("0a000000-0000-4000-8000-000000000003")}));
  ASSERT_NE(pTile, nullptr);
  EXPECT_EQ(pTile->getTilePath(), "$CONTENT_0a000000-0000-4000-8000-000000000003/Isle.tile");
}

TEST_F(UgcContentKindsTest, TheRegistryRefusesAFolderWrittenForALaterVersionOfItsKind) {
  // A folder is accepted up to the highest version its kind knows. For tiles that is 1, so version
  // 2 is refused; for blueprints it is 0, so even version 1 is too new.
  const struct {
    const char* szType;
    uint32_t uVersion;
    const char* szId;
    bool bAccepted;
  } kCases[] = {
      {"\"Tile\"", 1, "0b000000-0000-4000-8000-000000000001", true},
      {"\"Tile\"", 2, "0b000000-0000-4000-8000-000000000002", false},
      {"\"Blueprint\"", 1, "0b000000-0000-4000-8000-000000000003", false},
      {"\"World\"", 0, "0b000000-0000-4000-8000-000000000004", true},
      {"\"Custom Game\"", 1, "0b000000-0000-4000-8000-000000000005", false},
      {"\"Terrain Assets\"", 1, "0b000000-0000-4000-8000-000000000006", true},
      {"\"Challenge Pack\"", 1, "0b000000-0000-4000-8000-000000000007", true},
      {"\"Challenge Pack\"", 2, "0b000000-0000-4000-8000-000000000008", false},
      {"\"Challenge Level\"", 1, "0b000000-0000-4000-8000-000000000009", true},
      {"7", 2, "0b000000-0000-4000-8000-00000000000a", false},
  };
  for (const auto& c : kCases)
    writeFile(m_dir.path() / "Mods" / c.szId / "description.json",
              std::string("{ \"name\": \"N\", \"type\": ") + c.szType +
                  ", \"version\": " + std::to_string(c.uVersion) + ", \"localId\": \"" + c.szId + "\" }");
  UgcManager manager((m_dir.path() / "ugccache.json").string(), "");
  manager.registerContentFolder((m_dir.path() / "Mods").string());
  // All the folders lie side by side, so this also shows that a refused one does not keep its
  // neighbours from loading.
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.szType) + " " + std::to_string(c.uVersion));
    EXPECT_EQ(manager.getContent(UgcIdPair{0, Uuid::fromString(c.szId)}) != nullptr, c.bAccepted);
  }
  // One line for each of the five rows that are not accepted, and none for the others.
  EXPECT_EQ(m_log.count("The content is created for a later version of the game"), 5u);
  EXPECT_TRUE(m_log.contains("Tile: N\nThe content is created for a later version of the game"));
  EXPECT_TRUE(m_log.contains("Custom Game: N\nThe content is created"));
  EXPECT_TRUE(m_log.contains("Challenge Pack: N\nThe content is created"));
  // This row gives its type as the number 7, so the name in the message comes from the registry
  // and not from the description.
  EXPECT_TRUE(m_log.contains("Challenge Level: N\nThe content is created"));
}

// Read in binary so that line ends are compared as they were written. A missing file gives an
// empty text, which does not equal the expected bytes.
std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// New content from the registry's creators: a folder named by a fresh lower-case version-4 uuid
// below the given parent, a description of exactly the kind's members, the kind's own file, the
// directory key, and nothing registered until the caller adds it. A parent that cannot hold a
// folder is refused with a logged line and leaves no content.
TEST_F(UgcContentKindsTest, EachCreatorWritesANewFolderNamedByItsFreshIdAndLeavesItUnregistered) {
  // Tab-indented, a line feed at the end, members in name order.
  const std::string kLevelFile = "{\n"
                                 "\t\"data\" : \n"
                                 "\t{\n"
                                 "\t\t\"levelCreations\" : [],\n"
                                 "\t\t\"startCreations\" : [],\n"
                                 "\t\t\"tiles\" : \n"
                                 "\t\t[\n"
                                 "\t\t\t\"$CHALLENGE_DATA/Terrain/Tiles/ChallengeBuilderDefault.tile\"\n"
                                 "\t\t],\n"
                                 "\t\t\"world\" : \n"
                                 "\t\t{\n"
                                 "\t\t\t\"classname\" : \"ChallengeWorld\",\n"
                                 "\t\t\t\"filename\" : \"$CONTENT_DATA/Scripts/ChallengeWorld.lua\"\n"
                                 "\t\t}\n"
                                 "\t}\n"
                                 "}\n";
  using Creator = std::function<std::shared_ptr<UgcBase>(UgcManager&, const std::string&)>;
  const struct {
    const char* szName;
    // The manager is passed in because createBlueprint is called on an instance. The other
    // creators are static and leave it unused.
    Creator create;
    uint32_t uKind;
    const char* szType;
    uint32_t uVersion;
    // The description's members besides "type", "version" and "localId".
    std::vector<std::pair<std::string, std::string>> vecMore;
    const char* szOwnFile; // with its exact bytes, or none
    std::string sOwnBytes;
    // The pack's text is also the start of the level's message. The log is cleared for each case,
    // so the two cannot be mixed up.
    const char* szLog;
  } kCases[] = {
      {"challenge pack",
       [](UgcManager&, const std::string& sParent) { return UgcManager::createChallengePack(sParent); },
       UgcContentType::ChallengePack,
       "Challenge Pack",
       1,
       {{"description", "This challenge pack has no description."}},
       "challengePack.json",
       "{\n\t\"levelList\" : []\n}\n",
       "Created new challenge"},
      {"challenge level",
       [](UgcManager&, const std::string& sParent) { return UgcManager::createChallengeLevel(sParent); },
       UgcContentType::ChallengeLevel,
       "Challenge Level",
       1,
       {{"description", "This challenge has no description."}},
       "challengeLevel.json",
       kLevelFile,
       "Created new challenge level"},
      {"blueprint",
       [](UgcManager& manager, const std::string& sParent) {
         return manager.createBlueprint(sParent, "Cart");
       },
       UgcContentType::Blueprint,
       "Blueprint",
       0,
       {{"name", "Cart"}},
       nullptr,
       "",
       "Created new blueprint"},
      {"tile",
       [](UgcManager&, const std::string& sParent) { return UgcManager::createTile(sParent); },
       UgcContentType::Tile,
       "Tile",
       1,
       {},
       nullptr,
       "",
       "Created new tile"},
      {"world",
       [](UgcManager&, const std::string& sParent) { return UgcManager::createWorld(sParent); },
       UgcContentType::World,
       "World",
       0,
       {},
       nullptr,
       "",
       "Created new world"},
  };
  // The third group must begin with 4, the version, and the fourth with 8, 9, a or b, the variant.
  // 1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e03 would match; upper-case digits would not.
  const std::regex freshId("[a-f0-9]{8}-[a-f0-9]{4}-4[a-f0-9]{3}-[89ab][a-f0-9]{3}-[a-f0-9]{12}");
  UgcManager manager((m_dir.path() / "ugccache.json").string(), "");
  // Neither of these two folders is made here, so the first creator has to make the missing
  // parents as well. The later ones find them in place.
  const std::filesystem::path parent = m_dir.path() / "User" / "Challenges";
  // A plain file, used below as a parent that cannot hold a folder.
  writeFile(m_dir.path() / "NotAFolder");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szName);
    m_log.clear();
    const std::shared_ptr<UgcBase> pNew = c.create(manager, parent.generic_string());
    ASSERT_NE(pNew, nullptr) << m_log.all();
    EXPECT_TRUE(pNew->isCreated());
    EXPECT_EQ(pNew->m_uKind, c.uKind);
    const std::filesystem::path folder(pNew->m_sFolderPath);
    EXPECT_EQ(folder.parent_path(), parent);
    const std::string sId = folder.filename().string();
    EXPECT_TRUE(std::regex_match(sId, freshId)) << sId;
    // Folder name, local id and directory key must all carry the same id.
    EXPECT_EQ(pNew->getLocalId().toString(), sId);
    EXPECT_EQ(pNew->m_sDirectoryKey, "$CONTENT_" + sId);
    // The key already works although the registry does not know the content yet, so the caller can
    // write files through it before adding it.
    EXPECT_EQ(DirectoryManager::resolvePath(pNew->m_sDirectoryKey + "/description.json"),
              (folder / "description.json").generic_string());
    EXPECT_EQ(m_log.count(c.szLog), 1u);
    EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();

    Json::Value description;
    std::string sError;
    std::ifstream descriptionFile(folder / "description.json");
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), descriptionFile, &description, &sError))
        << sError;
    // These three are common to all the kinds. The list is sorted after the extra members are
    // added, because getMemberNames returns the names in order.
    std::vector<std::string> vecExpected = {"localId", "type", "version"};
    for (const auto& [sKey, sValue] : c.vecMore) {
      vecExpected.push_back(sKey);
      EXPECT_EQ(description[sKey].asString(), sValue) << sKey;
    }
    std::sort(vecExpected.begin(), vecExpected.end());
    // Compared as whole lists, so a member too many fails as well as one too few.
    EXPECT_EQ(description.getMemberNames(), vecExpected);
    EXPECT_EQ(description["type"].asString(), c.szType);
    // The version must be stored as a number; asUInt alone would not tell an integer from a value
    // converted to one.
    EXPECT_TRUE(description["version"].isIntegral());
    EXPECT_EQ(description["version"].asUInt(), c.uVersion);
    EXPECT_EQ(description["localId"].asString(), sId);
    if (c.szOwnFile != nullptr) {
      EXPECT_EQ(readAll(folder / c.szOwnFile), c.sOwnBytes);
    }

    // Known to the registry only once added, then as the kind its description names.
    EXPECT_EQ(manager.getContentByLocalId(pNew->getLocalId()), nullptr);
    // The manager is shared by the cases and keeps what earlier ones added. This holds because no
    // two rows have the same kind.
    EXPECT_TRUE(manager.getContentsOfKind(c.uKind).empty());
    const std::shared_ptr<UgcBase> pAdded = manager.addContent(*pNew);
    ASSERT_NE(pAdded, nullptr);
    EXPECT_EQ(pAdded->m_uKind, c.uKind);
    EXPECT_EQ(manager.getContentByLocalId(pNew->getLocalId()), pAdded);
    // Read back from the description, in contrast to getVersion, which gives a number even when
    // the description has none.
    EXPECT_EQ(pAdded->getJsonVersion(), c.uVersion);

    // Below a file, or with no folder at all, nothing is made.
    for (const std::filesystem::path& bad : {m_dir.path() / "NotAFolder", std::filesystem::path()}) {
      m_log.clear();
      // Counted just before the call, since the registry already holds the content added by this
      // case and the earlier ones.
      const size_t uContents = manager.getActiveContents().size();
      EXPECT_EQ(c.create(manager, bad.generic_string()), nullptr) << bad;
      // One line for one refusal, and the success message must be absent.
      EXPECT_EQ(m_log.errorCount(), 1u) << m_log.all();
      EXPECT_FALSE(m_log.contains(c.szLog)) << m_log.all();
      EXPECT_EQ(manager.getActiveContents().size(), uContents);
    }
  }
  // After all the refused attempts the file is still a file and was not replaced by a folder.
  EXPECT_TRUE(std::filesystem::is_regular_file(m_dir.path() / "NotAFolder"));
}

} // namespace

} // namespace ugc_content_kinds_test
