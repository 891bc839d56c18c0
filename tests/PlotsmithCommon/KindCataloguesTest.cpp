// The asset and harvestable catalogues follow the content the editor runs with: the built-in set
// lists a custom game builds on, and the sets of user content added and taken away while the
// editor runs, with the open tile's entities made again against what the catalogue holds now.
#include "PlotsmithCommon/AssetEntityType.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/HarvestableEntityType.h"
#include "PlotsmithCommon/KindCatalogue.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/Tile.h"
#include "core/io/DirectoryManager.h"
#include "support/FrameReadBack.h"
#include "support/TempDir.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcCustomGameMod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

namespace kind_catalogues_test {

namespace {

using plotsmith::AssetEntityType;
using plotsmith::Entity;
using plotsmith::EntityCreateArgs;
using plotsmith::HarvestableEntityType;

// The first three ids name entries of the built-in sets, one asset and two harvestables, so the
// tests that look for them depend on the shipped data. The other four are written into files by
// makeContent, the same four for each content it makes, which is how two contents come to define
// the same uuid.
const Uuid kGameRock = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000001");
const Uuid kGameBoulder = Uuid::fromString("3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d01");
const Uuid kSurvivalTree = Uuid::fromString("ece518bb-a5fd-5508-ac84-089e76430a0c");
const Uuid kContentRock = Uuid::fromString("0c0e7e00-1111-4a2b-8c3d-000000000001");
const Uuid kHiddenRock = Uuid::fromString("0c0e7e00-1111-4a2b-8c3d-000000000002");
const Uuid kContentCrop = Uuid::fromString("0c0e7e00-1111-4a2b-8c3d-000000000003");
const Uuid kContentMover = Uuid::fromString("0c0e7e00-1111-4a2b-8c3d-000000000004");

// The parent folders are made first because an output stream does not create them. The stream is a
// temporary that closes at the end of its statement, so the text is on disk before a caller goes
// on to read it.
void writeFile(const std::filesystem::path& path, const std::string& sText) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << sText;
}

// A terrain assets content in a folder of its own: one visible and one hidden asset set, a
// harvestable and a kinematic set, registered under its directory key.
std::shared_ptr<UgcBase> makeContent(const std::filesystem::path& folder, const Uuid& localId,
                                     uint32_t uKind = UgcContentType::TerrainAssetsMod) {
  // Each definition written below shares this one built-in model, so the entries differ only in
  // uuid, name and the list they come from.
  const std::string sRock = "\"renderable\": \"$GAME_DATA/Terrain/Assets/rock_01.rend\"";
  writeFile(folder / "description.json",
            "{\"type\": \"Terrain Assets\", \"localId\": \"" + localId.toString() + "\"}");
  // The two entries cover both ways to give a category: a "categories" list for the visible set,
  // which therefore counts under "Mine" and under "Rocks", and a single "category" for the hidden
  // one.
  writeFile(folder / "Terrain/Database/assetsets.assetdb", R"({"assetSetList": [
      {"assetSet": "$CONTENT_DATA/Terrain/Database/AssetSets/mine.json", "categories": ["Mine", "Rocks"]},
      {"assetSet": "$CONTENT_DATA/Terrain/Database/AssetSets/hidden.json", "category": "Secret", "hidden": true}]})");
  writeFile(folder / "Terrain/Database/AssetSets/mine.json",
            "{\"assetListRenderable\": [{\"uuid\": \"" + kContentRock.toString() +
                "\", \"name\": \"content_rock\", " + sRock + "}]}");
  writeFile(folder / "Terrain/Database/AssetSets/hidden.json",
            "{\"assetListRenderable\": [{\"uuid\": \"" + kHiddenRock.toString() +
                "\", \"name\": \"hidden_rock\", " + sRock + "}]}");
  writeFile(
      folder / "Harvestables/Database/harvestablesets.harvestabledb",
      R"({"harvestableSetList": [{"name": "$CONTENT_DATA/Harvestables/crops.json", "category": "Crops"}]})");
  writeFile(folder / "Harvestables/crops.json", "{\"harvestableList\": [{\"uuid\": \"" +
                                                    kContentCrop.toString() +
                                                    "\", \"name\": \"content_crop\", " + sRock + "}]}");
  // This set list gives no category, so the mover adds nothing to the category counts. Being named
  // in a kinematic list is what sets its bKinematic flag.
  writeFile(folder / "Kinematics/Database/kinematicsets.kinematicdb",
            R"({"kinematicSetList": [{"name": "$CONTENT_DATA/Kinematics/movers.json"}]})");
  writeFile(folder / "Kinematics/movers.json", "{\"kinematicList\": [{\"uuid\": \"" +
                                                   kContentMover.toString() +
                                                   "\", \"name\": \"content_mover\", " + sRock + "}]}");
  auto pContent = std::make_shared<UgcBase>();
  pContent->m_uKind = uKind;
  pContent->m_sName = "Content " + localId.toString();
  pContent->m_idPair.m_localId = localId;
  pContent->m_sFolderPath = folder.string();
  // The id and the folder path are filled in before the key is registered, and the set files are
  // located after it; keep that order when adding a field.
  pContent->registerDirectoryKey();
  // These are EXPECT and not ASSERT checks because a fatal gtest check can only be used in a
  // function that returns void, and this one returns the content.
  EXPECT_TRUE(pContent->locateAssetSets());
  EXPECT_TRUE(pContent->locateHarvestableSets());
  EXPECT_TRUE(pContent->locateKinematicSets());
  return pContent;
}

bool holds(const std::vector<Uuid>& vec, const Uuid& uuid) {
  return std::find(vec.begin(), vec.end(), uuid) != vec.end();
}

class KindCatalogues : public FrameReadBackFixture {
protected:
  void SetUp() override {
    FrameReadBackFixture::SetUp();
    // A fatal check inside the base SetUp ends only that function, so its outcome is asked for
    // here before the core is built on top of it.
    if (HasFatalFailure()) return;
    m_pCore = std::make_unique<plotsmith::Plotsmith>(m_camera, false, 0, nullptr);
    // The core starts with an open tile, which the remake test needs as the place for its entity.
    m_pCore->newTile(1, 1);
  }
  // The running content is a global, so it is cleared first to keep one test's content from
  // reaching the next. The core and its kinds go next, while the path macros of the contents are
  // still registered, and the base fixture is taken down last.
  void TearDown() override {
    plotsmith::g_runningContent = nullptr;
    m_pCore.reset();
    for (const auto& pContent : m_vecContents)
      pContent->unregisterPathMacro();
    FrameReadBackFixture::TearDown();
  }
  // Each content gets its own subfolder by name, so two contents in one test do not overwrite each
  // other's files. Keeping it in m_vecContents is what lets TearDown unregister its macro; a
  // content made with makeContent directly would skip that.
  std::shared_ptr<UgcBase> content(const char* szName, const Uuid& localId) {
    m_vecContents.push_back(makeContent(m_dir.path() / szName, localId));
    return m_vecContents.back();
  }
  // This and harvestables() give the live kinds of the core, the ones tied to the open tile. Tests
  // that check what is read at construction make separate kinds of their own instead.
  AssetEntityType& assets() const { return *m_pCore->m_pEntities->getEntityType<AssetEntityType>(); }
  HarvestableEntityType& harvestables() const {
    return *m_pCore->m_pEntities->getEntityType<HarvestableEntityType>();
  }

  // Members are destroyed in reverse order, so the temporary folder outlasts the contents and the
  // core that were made from it, and the camera outlasts the core it was passed to.
  TempDir m_dir;
  EditorCamera m_camera;
  std::unique_ptr<plotsmith::Plotsmith> m_pCore;
  std::vector<std::shared_ptr<UgcBase>> m_vecContents;
};

// Which built-in sets each running content brings, read by kinds made while it runs.
TEST_F(KindCatalogues, BuiltInSetsFollowTheRunningContent) {
  struct Row {
    const char* szCase;
    int32_t iBase; // -1: nothing runs; 99: a running content that is not a custom game
    std::vector<std::string> vecAssetLists;
    bool bGameBoulder;
    bool bSurvivalTree;
  } arrRows[] = {
      {"nothing runs", -1, {AssetEntityType::kGameAssetSets}, true, false},
      {"custom game on creative",
       1,
       {AssetEntityType::kGameAssetSets, AssetEntityType::kSurvivalAssetSets},
       true,
       false},
      {"custom game on survival",
       3,
       {AssetEntityType::kGameAssetSets, AssetEntityType::kSurvivalAssetSets},
       false,
       true},
      {"custom game on challenge data", 2, {AssetEntityType::kChallengeAssetSets}, false, false},
      {"custom game on no base", 0, {}, false, false},
      {"another content runs", 99, {}, false, false},
  };
  for (const Row& row : arrRows) {
    SCOPED_TRACE(row.szCase);
    std::shared_ptr<UgcBase> pRunning;
    // This row differs from "nothing runs": a content of kind Tile is active and is not a custom
    // game, and the expected result is no built-in list at all, not the game's.
    if (row.iBase == 99) {
      pRunning = std::make_shared<UgcBase>();
      pRunning->m_uKind = UgcContentType::Tile;
    } else if (row.iBase >= 0) {
      auto pGame = std::make_shared<UgcCustomGameMod>();
      pGame->m_eBaseGameContent = uint32_t(row.iBase);
      pRunning = pGame;
    }
    // Both branches must have one type for the conditional to compile, hence the explicit
    // std::function on each side. The empty function is how "nothing runs" is expressed, as
    // opposed to a function that returns null.
    plotsmith::g_runningContent = pRunning ? std::function([pRunning] { return pRunning; })
                                           : std::function<std::shared_ptr<UgcBase>()>();
    EXPECT_EQ(AssetEntityType::builtInSetLists(plotsmith::catalogueBaseContent()), row.vecAssetLists);
    // The kinds have to be made after g_runningContent is set for the row, since setting it later
    // would not change what they have already read.
    const AssetEntityType assetKind(true, false);
    // The game rock is expected only where the game's list comes first. The challenge row has one
    // list but not that one, so it expects false, and the rows without lists stop at empty()
    // before index 0 is touched.
    EXPECT_EQ(holds(assetKind.getVisibleAssets(), kGameRock),
              !row.vecAssetLists.empty() && row.vecAssetLists[0] == AssetEntityType::kGameAssetSets);
    const HarvestableEntityType harvestableKind(true, false);
    EXPECT_EQ(harvestableKind.getDesc(kGameBoulder) != nullptr, row.bGameBoulder);
    EXPECT_EQ(harvestableKind.getDesc(kSurvivalTree) != nullptr, row.bSurvivalTree);
    // The survival kinematics are read as kinematics (the shipped list is empty).
    const auto vecLists = HarvestableEntityType::builtInSetLists(plotsmith::catalogueBaseContent());
    // With no entry to look up, the list itself is counted: base 3 must give one list marked
    // kinematic and each other row none.
    EXPECT_EQ(std::count_if(vecLists.begin(), vecLists.end(), [](const auto& l) { return l.bKinematic; }),
              row.bSurvivalTree ? 1 : 0);
  }
}

// A running custom game's own sets are read when the kinds are made, and no other content's.
TEST_F(KindCatalogues, ARunningCustomGameBringsItsOwnSets) {
  auto pGame = std::make_shared<UgcCustomGameMod>();
  // pFolder only serves to write and register the files. The custom game takes over its id and two
  // of its set paths, so the game itself needs no folder, and the fixture still unregisters the
  // key through pFolder.
  const std::shared_ptr<UgcBase> pFolder =
      content("game", Uuid::fromString("0c0e7e00-2222-4a2b-8c3d-000000000009"));
  pGame->m_idPair = pFolder->m_idPair;
  pGame->m_uKind = UgcContentType::CustomGameMod;
  pGame->m_eBaseGameContent = 1;
  pGame->m_sAssetSetsPath = pFolder->m_sAssetSetsPath;
  // The kinematic sets path is left out on purpose; the crop must then be found and the mover must
  // not.
  pGame->m_sHarvestableSetsPath = pFolder->m_sHarvestableSetsPath;
  plotsmith::g_runningContent = [pGame] { return std::shared_ptr<UgcBase>(pGame); };
  const AssetEntityType assetKind(true, true);
  EXPECT_TRUE(holds(assetKind.getVisibleAssets(), kContentRock));
  EXPECT_TRUE(holds(assetKind.getVisibleAssets(), kGameRock));
  EXPECT_TRUE(assetKind.isContentLoaded(pGame->getLocalId()));
  const HarvestableEntityType harvestableKind(true, true);
  EXPECT_NE(harvestableKind.getDesc(kContentCrop), nullptr);
  EXPECT_EQ(harvestableKind.getDesc(kContentMover), nullptr) << "the game names no kinematic sets";
}

// A tool that works on one content makes its kinds for it: whether the content is read at the
// kinds' start (a custom game) or after it (a terrain assets content), each of its sets is read
// once, no built-in set is read, and the content that ran before runs again afterwards.
TEST_F(KindCatalogues, AKindMadeForOneContentReadsItsSetsOnce) {
  const std::shared_ptr<UgcBase> pAssets =
      content("assets", Uuid::fromString("0c0e7e00-3333-4a2b-8c3d-000000000001"));
  const std::shared_ptr<UgcBase> pFolder =
      content("game", Uuid::fromString("0c0e7e00-3333-4a2b-8c3d-000000000002"));
  auto pGame = std::make_shared<UgcCustomGameMod>();
  pGame->m_idPair = pFolder->m_idPair;
  pGame->m_uKind = UgcContentType::CustomGameMod;
  pGame->m_eBaseGameContent = 1;
  pGame->m_sAssetSetsPath = pFolder->m_sAssetSetsPath;
  pGame->m_sHarvestableSetsPath = pFolder->m_sHarvestableSetsPath;
  // This content has no sets and matters only as a pointer to compare with: if the helper left its
  // own content running, or none, the check after both kinds are made would fail.
  const auto pBefore = std::make_shared<UgcBase>();
  struct Row {
    const char* szCase;
    std::shared_ptr<UgcBase> pContent;
    bool bKinematics;
  } arrRows[] = {{"a terrain assets content", pAssets, true}, {"a custom game", pGame, false}};
  for (const Row& row : arrRows) {
    SCOPED_TRACE(row.szCase);
    plotsmith::g_runningContent = [pBefore] { return pBefore; };
    const auto pAssetKind = plotsmith::makeKindForContent<AssetEntityType>(row.pContent);
    const auto pHarvestableKind = plotsmith::makeKindForContent<HarvestableEntityType>(row.pContent);
    EXPECT_EQ(plotsmith::runningContent(), pBefore);
    EXPECT_TRUE(holds(pAssetKind->getVisibleAssets(), kContentRock));
    EXPECT_FALSE(holds(pAssetKind->getVisibleAssets(), kGameRock));
    // One visible entry lists "Mine", so a single read counts 1; a second read would show up here
    // or in the reference count. at() throws when the category is absent, which also fails the
    // test.
    EXPECT_EQ(pAssetKind->getCategories().at("Mine"), 1u);
    EXPECT_EQ(pAssetKind->getReferenceCount(kContentRock), 1u);
    EXPECT_EQ(pHarvestableKind->getCategories().at("Crops"), 1u);
    EXPECT_NE(pHarvestableKind->getDesc(kContentCrop), nullptr);
    EXPECT_EQ(pHarvestableKind->getDesc(kContentMover) != nullptr, row.bKinematics);
    EXPECT_EQ(pHarvestableKind->getDesc(kGameBoulder), nullptr);
  }
}

// The steps build on each other and cannot be reordered. The count for "Mine" goes 1 after the
// first content, still 1 when it is added again, 2 with the second, 1 when the first leaves, and
// the entry is gone when the second leaves.
TEST_F(KindCatalogues, UserContentComesAndGoes) {
  const std::shared_ptr<UgcBase> pFirst =
      content("first", Uuid::fromString("0c0e7e00-2222-4a2b-8c3d-000000000001"));
  const std::shared_ptr<UgcBase> pSecond =
      content("second", Uuid::fromString("0c0e7e00-2222-4a2b-8c3d-000000000002"));
  // The copy keeps the set paths of the first content and changes only kind and id, so if nothing
  // is read from it, the kind is the reason and not a lack of files.
  auto pBlueprint = std::make_shared<UgcBase>(*pFirst);
  pBlueprint->m_uKind = UgcContentType::Blueprint;
  pBlueprint->m_idPair.m_localId = Uuid::fromString("0c0e7e00-2222-4a2b-8c3d-000000000003");

  // A content of another kind brings nothing.
  assets().addContents({pBlueprint});
  harvestables().addContents({pBlueprint});
  EXPECT_FALSE(holds(assets().getVisibleAssets(), kContentRock));
  EXPECT_EQ(harvestables().getDesc(kContentCrop), nullptr);

  assets().addContents({pFirst});
  harvestables().addContents({pFirst});
  EXPECT_EQ(assets().getVisibleAssets().back(), kContentRock) << "after the built-in assets";
  EXPECT_FALSE(holds(assets().getVisibleAssets(), kHiddenRock));
  EXPECT_NE(assets().getAsset(kHiddenRock), nullptr) << "a hidden set still loads";
  EXPECT_EQ(assets().getAsset(kContentRock)->contentUuid, pFirst->getLocalId());
  EXPECT_EQ(assets().getCategories().at("Mine"), 1u);
  EXPECT_EQ(assets().getCategories().count("Secret"), 0u) << "a hidden entry's category is not counted";
  EXPECT_EQ(harvestables().getCategories().at("Crops"), 1u);
  ASSERT_NE(harvestables().getDesc(kContentCrop), nullptr);
  // Crops and movers share one catalogue, and only this flag tells them apart.
  EXPECT_FALSE(harvestables().getDesc(kContentCrop)->bKinematic);
  ASSERT_NE(harvestables().getDesc(kContentMover), nullptr);
  EXPECT_TRUE(harvestables().getDesc(kContentMover)->bKinematic);
  EXPECT_EQ(harvestables().getDesc(kContentCrop)->sIconDirectory,
            pFirst->m_sDirectoryKey + "/Gui/HarvestableIcons/");

  // The same content again is not read twice.
  assets().addContents({pFirst});
  harvestables().addContents({pFirst});
  // Were the repeat counted, the one removal further down would leave a reference behind and the
  // asset would never go away.
  EXPECT_EQ(assets().getCategories().at("Mine"), 1u);
  EXPECT_EQ(assets().getReferenceCount(kContentRock), 1u);

  // A second content defining the same uuids: the uuid stays until both are gone.
  assets().addContents({pSecond});
  harvestables().addContents({pSecond});
  EXPECT_EQ(assets().getCategories().at("Mine"), 2u);
  // The category counts entries per content, while the order holds each uuid once, so two contents
  // give 2 for "Mine" but a single place for the rock.
  EXPECT_EQ(std::count(assets().getAssetOrder().begin(), assets().getAssetOrder().end(), kContentRock), 1);
  assets().removeContents({pFirst});
  harvestables().removeContents({pFirst});
  EXPECT_TRUE(holds(assets().getVisibleAssets(), kContentRock));
  EXPECT_NE(harvestables().getDesc(kContentCrop), nullptr);
  EXPECT_EQ(assets().getCategories().at("Mine"), 1u);
  // The content is marked as gone even though its uuids are still held by the second one. That
  // mark must be cleared, or adding the content again at the end would be taken for a repeat.
  EXPECT_FALSE(assets().isContentLoaded(pFirst->getLocalId()));
  assets().removeContents({pSecond});
  harvestables().removeContents({pSecond});
  EXPECT_FALSE(holds(assets().getVisibleAssets(), kContentRock));
  EXPECT_EQ(harvestables().getDesc(kContentCrop), nullptr);
  EXPECT_EQ(harvestables().getDesc(kContentMover), nullptr);
  // A category whose count falls to zero is erased, not kept with 0, so a menu built from the map
  // would not show an empty entry.
  EXPECT_EQ(assets().getCategories().count("Mine"), 0u);
  EXPECT_EQ(harvestables().getCategories().count("Crops"), 0u);
  EXPECT_EQ(assets().getCategories().count("Rocks"), 0u);
  EXPECT_TRUE(holds(assets().getVisibleAssets(), kGameRock)) << "the built-in assets stay";
  EXPECT_NE(harvestables().getDesc(kGameBoulder), nullptr);

  // Read again once taken away.
  assets().addContents({pFirst});
  EXPECT_TRUE(holds(assets().getVisibleAssets(), kContentRock));
}

// An asset of content not installed yet is kept in the tile without a name or a model; once the
// content comes the tile is made again from its undo state, and the entity has both.
TEST_F(KindCatalogues, AddedContentRemakesTheOpenTile) {
  const std::shared_ptr<UgcBase> pContent =
      content("late", Uuid::fromString("0c0e7e00-2222-4a2b-8c3d-000000000005"));
  EntityCreateArgs args = EntityCreateArgs::makeAsset(
      kContentRock, Transform(Vec3(10.0f, 12.0f, 0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)), {}, {});
  ASSERT_FALSE(m_pCore->m_pEntities->createEntity(args).isNull());
  // The entity was created after the tile, so a state that holds it has to be pushed before the
  // content arrives; the remake works from that state and would otherwise lose the entity. The
  // history size is taken after the push for the same reason.
  m_pCore->getTile().pushUndoState(true);
  const size_t uStates = m_pCore->getTile().getHistory().size();
  // The entities are collected anew on each call, because the remake replaces them and an id taken
  // before it must not be used afterwards.
  const auto assetEntities = [this] {
    std::vector<Entity> vec;
    for (const Entity& entity : m_pCore->m_pEntities->getEntities())
      if (entity.type == &assets()) vec.push_back(entity);
    return vec;
  };
  ASSERT_EQ(assetEntities().size(), 1u);
  EXPECT_EQ(assets().getName(assetEntities()[0].id), "");

  assets().addContents({pContent});
  const std::vector<Entity> vecAfter = assetEntities();
  ASSERT_EQ(vecAfter.size(), 1u);
  EXPECT_EQ(assets().getName(vecAfter[0].id), "content_rock");
  EXPECT_LT(glm::length(assets().getTransform(vecAfter[0].id).getPosition() - Vec3(10.0f, 12.0f, 0.0f)),
            1e-4f);
  const auto itDrawn = assets().getInstances().find(vecAfter[0].id);
  ASSERT_NE(itDrawn, assets().getInstances().end());
  EXPECT_EQ(itDrawn->second.pAsset, assets().findAsset(kContentRock))
      << "drawn with the new definition's model";
  // Two null pointers would also pass the comparison above, so the model's definition is checked
  // to exist as well.
  EXPECT_NE(itDrawn->second.pAsset, nullptr);
  EXPECT_EQ(m_pCore->getSnapshotHoldFrames(), 2);
  EXPECT_EQ(m_pCore->getTile().getHistory().size(), uStates) << "the reload is no edit";
}

} // namespace

} // namespace kind_catalogues_test
