// Saving a tile writes the contents it needs into the description of the content that holds it:
// each installed content whose assets, harvestables or blueprints the tile uses (inside prefabs
// too), once, with its workshop file id and name; the game's own data is no dependency, and a
// running custom game keeps the list the game has. Saved under a new name, a tile stays in the
// content of the user's own that holds it, unless that is a tile content (one tile each).
#include "PlotsmithCommon/AssetEntityType.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/HarvestableEntityType.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/Tile.h"
#include "core/io/DirectoryManager.h"
#include "editor/DataLibrary.h"
#include "support/FrameReadBack.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcCustomGameMod.h"
#include "ugc/UgcManager.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tile_dependencies_test {

namespace {

namespace fs = std::filesystem;
using plotsmith::EntityCreateArgs;

// Local ids in the order the list is written in (by local id).
constexpr const char* kRocks = "1a000000-0000-4000-8000-000000000001";
constexpr const char* kCrops = "2b000000-0000-4000-8000-000000000002";
constexpr const char* kBlueprint = "3c000000-0000-4000-8000-000000000003";
// The content every case of the first test saves into. Its description is written with type 3, and
// that makes it the tile content in the second test.
constexpr const char* kTileContent = "4d000000-0000-4000-8000-000000000004";
// Named only in the dependency list the tile's content starts with. No folder is registered under
// it, so an entry with this id can only come from the list as it was before a save.
constexpr const char* kGone = "5e000000-0000-4000-8000-000000000005";
// No asset set written by the fixture declares this id, so placing it must add no entry.
const Uuid kGameRock = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000001");
const Uuid kRockA = Uuid::fromString("0c0e7e00-1111-4a2b-8c3d-0000000000a1");
const Uuid kRockB = Uuid::fromString("0c0e7e00-1111-4a2b-8c3d-0000000000b1");
// Used twice inside the crops content, as an asset in c.json and as a harvestable in h.json, so
// both kinds of entity must lead to the same dependency.
const Uuid kCrop = Uuid::fromString("0c0e7e00-1111-4a2b-8c3d-0000000000c1");
constexpr const char* kConcrete = "4fb73361-df4a-58ab-a0ea-a64754965521";
// A JSON member rather than an id: the text is spliced into the asset entries and into the
// harvestable entry.
constexpr const char* kRock = "\"renderable\": \"$GAME_DATA/Terrain/Assets/rock_01.rend\"";

// The parent folders come first because an ofstream does not create them. The stream is a
// temporary, so the file is closed and complete when the statement ends.
void writeFile(const fs::path& path, const std::string& sText) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << sText;
}

// The extra text goes in just before the closing brace, so a caller that passes any must start it
// with a comma.
std::string description(const std::string& sName, int iType, const std::string& sLocalId, uint64_t uFileId,
                        const std::string& sRest = "") {
  return "{\"name\": \"" + sName + "\", \"type\": " + std::to_string(iType) + ", \"localId\": \"" + sLocalId +
         "\", \"fileId\": " + std::to_string(uFileId) + sRest + "}";
}

std::string assetSet(const Uuid& uuid, const std::string& sName) {
  return "{\"assetListRenderable\": [{\"uuid\": \"" + uuid.toString() + "\", \"name\": \"" + sName + "\", " +
         kRock + "}]}";
}

Transform at(float x) { return Transform(Vec3(x, 8.0f, 0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)); }

// Builds a folder of four contents on disk, registers it, and loads the rock and crop sets into a
// fresh editor. A test places entities, saves, and reads the result back from the description
// file.
class TileDependencies : public FrameReadBackFixture {
protected:
  void SetUp() override {
    FrameReadBackFixture::SetUp();
    // A fatal failure in the base set-up only returns from that function, so it has to be asked
    // for here before its folder is used.
    if (HasFatalFailure()) return;
    const fs::path contents = m_dir.path() / "Contents";
    writeFile(contents / "rocks" / "description.json", description("Rock Pack", 5, kRocks, 41));
    // Two asset sets in one content, so that a tile using an asset of each shows whether the
    // content is listed once.
    writeFile(contents / "rocks" / "sets.json",
              R"({"assetSetList": [{"assetSet": "$CONTENT_DATA/a.json", "category": "Rocks"},
                                   {"assetSet": "$CONTENT_DATA/b.json", "category": "Rocks"}]})");
    writeFile(contents / "rocks" / "a.json", assetSet(kRockA, "rock_a"));
    writeFile(contents / "rocks" / "b.json", assetSet(kRockB, "rock_b"));
    // File id 0 here, where the rocks have 41: a content without a workshop number must still be
    // listed, with the 0 written out.
    writeFile(contents / "crops" / "description.json", description("Crop Pack", 5, kCrops, 0));
    writeFile(contents / "crops" / "sets.json",
              R"({"assetSetList": [{"assetSet": "$CONTENT_DATA/c.json"}]})");
    writeFile(contents / "crops" / "c.json", assetSet(kCrop, "crop_rock"));
    writeFile(contents / "crops" / "harvestables.json",
              R"({"harvestableSetList": [{"name": "$CONTENT_DATA/h.json", "category": "Crops"}]})");
    writeFile(contents / "crops" / "h.json", "{\"harvestableList\": [{\"uuid\": \"" + kCrop.toString() +
                                                 "\", \"name\": \"crop\", " + kRock + "}]}");
    writeFile(contents / "shed" / "description.json", description("Shed", 1, kBlueprint, 77));
    writeFile(
        contents / "shed" / "blueprint.json",
        std::string(R"({"bodies": [{"type": 1, "childs": [{"shapeId": ")") + kConcrete +
            R"(", "color": "8C8C87", "pos": [0, 0, 0], "bounds": [2, 2, 2], "xaxis": 1, "zaxis": 3}]}]})");
    // The tile's own content names a content that is not installed.
    writeFile(
        contents / "mine" / "description.json",
        description("My tile", 3, kTileContent, 0,
                    std::string(", \"dependencies\": [{\"fileId\": 9, \"localId\": \"") + kGone + "\"}]"));
    m_pUgc = std::make_unique<UgcManager>("", "");
    m_pUgc->registerContentFolder(contents.string());
    m_pCore = std::make_unique<plotsmith::Plotsmith>(m_camera, false, 0, nullptr);
    auto& assets = *m_pCore->m_pEntities->getEntityType<plotsmith::AssetEntityType>();
    // The content's local id goes in beside the path, so what is loaded is tied to the content it
    // came from.
    assets.loadAssetSetList(key(kRocks) + "/sets.json", Uuid::fromString(kRocks));
    assets.loadAssetSetList(key(kCrops) + "/sets.json", Uuid::fromString(kCrops));
    m_pCore->m_pEntities->getEntityType<plotsmith::HarvestableEntityType>()->loadHarvestableSetList(
        key(kCrops) + "/harvestables.json", false, Uuid::fromString(kCrops));
    // Blueprint files are read through the data library, as the editor reads them.
    if (DataLibrary::pInstance != nullptr) {
      DataLibrary::pInstance->loadAsync({key(kBlueprint)});
      // The load above is asynchronous, so it is finished here, before a test creates the
      // blueprint entity.
      DataLibrary::pInstance->finishLoad();
    }
    m_pCore->newTile(1, 1);
  }
  // Releases in the reverse order of creation: the editor goes before the content manager it was
  // built after.
  void releaseScene() override {
    // The hook is a global. An assertion that fails between setting and clearing it leaves the
    // test early, and the hook would then carry over into the next test.
    plotsmith::g_runningContent = nullptr;
    m_pCore.reset();
    m_pUgc.reset();
  }
  static std::string key(const char* szLocalId) { return std::string("$CONTENT_") + szLocalId; }
  // Reads the file again on each call, so it shows what the save put on disk and not what the
  // manager holds. A description without the list gives a null value, which loops as an empty one.
  Json::Value savedDependencies() const {
    Json::Value root;
    std::ifstream(m_dir.path() / "Contents" / "mine" / "description.json") >> root;
    return root["dependencies"];
  }

  EditorCamera m_camera;
  std::unique_ptr<UgcManager> m_pUgc;
  std::unique_ptr<plotsmith::Plotsmith> m_pCore;
};

TEST_F(TileDependencies, ASavedTileListsTheContentsItsEntitiesComeFrom) {
  // The first four values index the asset array in the loop and are told apart by comparing with
  // CropRock, so their order must match that array.
  enum What { GameRock, RockA, RockB, CropRock, Crop, Shed, PrefabOfRockB };
  struct Case {
    const char* szName;
    std::vector<What> vecPlaced;
    bool bCustomGame;
    // "localId fileId name" of each entry written, in order.
    std::vector<std::string> vecExpected;
  };
  const std::string sRocks = std::string(kRocks) + " 41 Rock Pack";
  const std::string sCrops = std::string(kCrops) + " 0 Crop Pack";
  const std::string sShed = std::string(kBlueprint) + " 77 Shed";
  // The entry has no name, and a missing member reads as an empty string, so the expected text
  // ends in a space.
  const std::string sGone = std::string(kGone) + " 9 ";
  // The cases share one description file, so each save starts from the list the case before it
  // left. The empty tile after the custom game therefore also shows that an old entry is removed.
  const std::vector<Case> vecCases = {
      // First, while the content still holds the list it was made with.
      {"a custom game runs", {RockA}, true, {sGone}},
      {"nothing placed", {}, false, {}},
      {"the game's own assets", {GameRock, GameRock}, false, {}},
      {"assets of two contents", {RockB, GameRock, CropRock, RockA}, false, {sRocks, sCrops}},
      {"a harvestable and a blueprint", {Crop, Shed}, false, {sCrops, sShed}},
      {"inside a prefab", {PrefabOfRockB}, false, {sRocks}},
  };
  for (const Case& c : vecCases) {
    SCOPED_TRACE(c.szName);
    // A new tile for each case, so that entities placed by the case before do not add their
    // contents to the list.
    m_pCore->newTile(1, 1);
    float x = 4.0f;
    for (What what : c.vecPlaced) {
      EntityCreateArgs args;
      const Uuid arrAssets[] = {kGameRock, kRockA, kRockB, kCrop};
      if (what <= CropRock)
        args = EntityCreateArgs::makeAsset(arrAssets[what], at(x), {}, {});
      else if (what == Crop)
        args = EntityCreateArgs::makeHarvestable(kCrop, at(x), 0xFFFFFFFFu, {}, {});
      else if (what == Shed)
        args = EntityCreateArgs::makeBlueprint(at(x), key(kBlueprint) + "/blueprint.json", 0, {});
      else
        args = EntityCreateArgs::makePrefab("$TEST_DATA/none.prefab", at(x),
                                            {EntityCreateArgs::makeAsset(kRockB, at(0.0f), {}, {})}, {}, 0);
      ASSERT_FALSE(m_pCore->m_pEntities->createEntity(args).isNull()) << what << "\n" << m_log.all();
      // Entities stand 8 apart from x = 4, so the longest case of four reaches x = 28.
      x += 8.0f;
    }
    std::shared_ptr<UgcBase> pGame;
    if (c.bCustomGame) {
      pGame = std::make_shared<UgcCustomGameMod>();
      pGame->m_uKind = UgcContentType::CustomGameMod;
      // The lambda holds its own reference to the game, which lives until the hook is cleared.
      plotsmith::g_runningContent = [pGame] { return pGame; };
    }
    ASSERT_TRUE(m_pCore->saveTile("mine", key(kTileContent))) << m_log.all();
    plotsmith::g_runningContent = nullptr;
    const Json::Value list = savedDependencies();
    std::vector<std::string> vecWritten;
    for (const Json::Value& entry : list)
      vecWritten.push_back(entry["localId"].asString() + " " + std::to_string(entry["fileId"].asUInt64()) +
                           " " + entry["name"].asString());
    EXPECT_EQ(vecWritten, c.vecExpected);
    const std::shared_ptr<UgcBase> pOwner = m_pUgc->getContentByLocalId(Uuid::fromString(kTileContent));
    ASSERT_NE(pOwner, nullptr);
    // Looks at the content in memory, since the check above only proves what the file says.
    EXPECT_EQ(pOwner->getDependencies().size(), c.vecExpected.size()) << "the content knows its list at once";
  }
}

TEST_F(TileDependencies, SavedUnderANewNameATileStaysInTheUsersContentThatHoldsIt) {
  struct Case {
    const char* szName;
    const char* szHolder; // the content the open tile was saved into
    bool bUsersOwn;       // the content lies in one of the user's folders
    bool bStays;          // the copy goes into the same folder
  };
  const Case arrCases[] = {
      {"a terrain assets content of the user's own", kRocks, true, true},
      {"a tile content of the user's own", kTileContent, true, false},
      {"a content that is not the user's", kRocks, false, false},
  };
  fs::create_directories(m_dir.path() / "UserTiles");
  // The folder for tiles that do not stay in a content; each case checks that the copy exists
  // wherever the tile ended up.
  m_pCore->m_sUserTileFolder = "$TEST_DATA/UserTiles";
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    // The user's folder is the parent of the contents, not a content itself. With an empty list
    // the same rocks content no longer counts as the user's own.
    m_pUgc->setUserFolders(c.bUsersOwn ? std::vector<std::string>{(m_dir.path() / "Contents").string()}
                                       : std::vector<std::string>{});
    m_pCore->newTile(1, 1);
    ASSERT_TRUE(m_pCore->saveTile("first", key(c.szHolder))) << m_log.all();
    // The empty folder leaves the choice to the save, which is the decision under test.
    ASSERT_TRUE(m_pCore->saveTile("second", "")) << m_log.all();
    const std::string sFolder = m_pCore->getTile().m_sFolder;
    EXPECT_EQ(sFolder == key(c.szHolder), c.bStays) << sFolder;
    EXPECT_EQ(DirectoryManager::pathExists(key(c.szHolder) + "/second.tile"), c.bStays);
    EXPECT_TRUE(DirectoryManager::pathExists(sFolder + "/second.tile")) << sFolder;
    // The first and the last case use the same content, so a second.tile left by the first would
    // make the last one fail. Removing a file that is not there is no error.
    fs::remove(DirectoryManager::resolvePath(key(c.szHolder)) + "/first.tile");
    fs::remove(DirectoryManager::resolvePath(key(c.szHolder)) + "/second.tile");
  }
}

} // namespace

} // namespace tile_dependencies_test
