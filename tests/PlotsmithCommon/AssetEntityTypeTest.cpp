// Assets and harvestables placed in the editor from the shipped catalogues: their names, icons,
// pivots and drawn instances, their colours, and the records they leave in a tile, read back by
// the game's tile reader and by the editor with the same fields.
#include "PlotsmithCommon/AssetEntityType.h"
#include "PlotsmithCommon/DecalEntityType.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityRecords.h"
#include "PlotsmithCommon/Gizmo.h"
#include "PlotsmithCommon/HarvestableEntityType.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PrefabEntityType.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "renderer/HarvestableAssetRendering.h"
#include "renderer/RenderableUtil.h"
#include "support/FrameReadBack.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "terrain/TerrainRecords.h"
#include "terrain/TerrainTileReader.h"
#include "ugc/UgcBase.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <lz4.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <tuple>

namespace asset_entity_type_test {

namespace {

using plotsmith::AssetEntityType;
using plotsmith::Entity;
using plotsmith::EntityCreateArgs;
using plotsmith::Gizmo;
using plotsmith::HarvestableEntityType;

const Uuid kRock = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000001");
const Uuid kTree = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000002");
const Uuid kBush = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000003");
const Uuid kBoulder = Uuid::fromString("3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d01");
const Uuid kTile = Uuid::fromString("5c0ffee0-0000-4000-8000-0000000000a1");

Transform placed(float fX, float fY, float fZ, float fYaw, float fScale) {
  return Transform(Vec3(fX, fY, fZ), glm::angleAxis(fYaw, Vec3(0.0f, 0.0f, 1.0f)), Vec3(fScale));
}

bool near(const Vec3& a, const Vec3& b) { return glm::length(a - b) < 1e-4f; }

// Over a headless renderer: the catalogues' renderables load with their meshes and materials.
class ShippedKinds : public FrameReadBackFixture {
protected:
  void SetUp() override {
    FrameReadBackFixture::SetUp();
    if (HasFatalFailure()) return;
    DirectoryManager::addKey("$ENTITY_DATA", m_entityDir.str());
    m_pCore = std::make_unique<plotsmith::Plotsmith>(m_camera, false, 0, nullptr);
    m_pCore->newTile(2, 2);
    m_pCore->getTile().m_uuid = kTile;
  }
  void TearDown() override {
    m_pReader.reset();
    m_pCore.reset();
    DirectoryManager::removeKey("$ENTITY_DATA");
    FrameReadBackFixture::TearDown();
  }
  // Keeps the frame as a PPM in RIGWORK_SHOT_DIR when it is set.
  void keep(const std::vector<Rgba>& vecPixels, const char* szName) const {
    const char* szDir = std::getenv("RIGWORK_SHOT_DIR");
    if (szDir == nullptr) return;
    std::ofstream file(std::string(szDir) + "/" + szName + ".ppm", std::ios::binary);
    file << "P6\n" << m_uWidth << " " << m_uHeight << "\n255\n";
    for (const Rgba& p : vecPixels)
      file.write(reinterpret_cast<const char*>(p.data()), 3);
  }
  AssetEntityType& assets() const { return *m_pCore->m_pEntities->getEntityType<AssetEntityType>(); }
  HarvestableEntityType& harvestables() const {
    return *m_pCore->m_pEntities->getEntityType<HarvestableEntityType>();
  }
  Entity placeAsset(const Uuid& uuid, const Transform& transform, const plotsmith::TagSet& tags = {}) {
    EntityCreateArgs args = EntityCreateArgs::makeAsset(uuid, transform, {}, tags);
    return m_pCore->m_pEntities->createEntity(args);
  }
  Entity placeHarvestable(const Uuid& uuid, const Transform& transform) {
    EntityCreateArgs args = EntityCreateArgs::makeHarvestable(uuid, transform, 0, {}, {"crop"});
    return m_pCore->m_pEntities->createEntity(args);
  }

  TempDir m_entityDir;
  EditorCamera m_camera;
  std::unique_ptr<plotsmith::Plotsmith> m_pCore;
  std::unique_ptr<plotsmith::Plotsmith> m_pReader;
};

TEST_F(ShippedKinds, TheCataloguesHoldTheShippedDefinitionsInFileOrder) {
  EXPECT_EQ(assets().getVisibleAssets(), (std::vector<Uuid>{kRock, kTree, kBush}));
  EXPECT_EQ(assets().getAsset(kTree)->sName, "asset_tree_01");
  EXPECT_EQ(assets().getIconDirectory(kTree), "$GAME_DATA/Gui/AssetIcons/");
  EXPECT_EQ(harvestables().getIconDirectory(kBoulder), "$GAME_DATA/Gui/HarvestableIcons/");
  LogCapture log;
  EXPECT_EQ(assets().getIconDirectory(kBoulder), "./");
  EXPECT_TRUE(log.contains("Failed to find icon directory for asset {" + kBoulder.toString() + "}"));
  EXPECT_EQ(harvestables().getIconDirectory(kTree), "./");
  EXPECT_TRUE(log.contains("Failed to find icon directory for harvestable {" + kTree.toString() + "}"));
  EXPECT_EQ(assets().getCategories().size(), 0u) << "the shipped set list names no categories";
  ASSERT_NE(harvestables().getDesc(kBoulder), nullptr);
  const auto& boulder = *harvestables().getDesc(kBoulder);
  EXPECT_EQ(boulder.sName, "hvs_boulder_small");
  EXPECT_EQ(boulder.uSize, 1u);
  EXPECT_FALSE(boulder.bKinematic);
  EXPECT_EQ(boulder.vecDefaultColor, (std::vector<uint32_t>{0x8A8780FFu, 0x9C978DFFu, 0x77736CFFu}));
  EXPECT_TRUE(harvestables().getKinematics().empty());
}

// The kinds whose icon does not depend on the entity: each names an icon of the shipped table, found
// by the same name hash the table keys its entries by.
TEST_F(ShippedKinds, KindsWithOneIconFindItInTheShippedTable) {
  const plotsmith::Entities& entities = *m_pCore->m_pEntities;
  struct Row {
    const plotsmith::EntityTypeI* pKind;
    const char* szIcon;
  } arrRows[] = {{entities.getEntityType<plotsmith::PrefabEntityType>(), "prefab"},
                 {entities.getEntityType<plotsmith::DecalEntityType>(), "decal"},
                 {entities.getEntityType<plotsmith::VoxelMeshEntityType>(), "voxelmesh"}};
  for (const Row& row : arrRows) {
    SCOPED_TRACE(row.szIcon);
    ASSERT_NE(row.pKind, nullptr);
    LogCapture log;
    const uint32_t uGizmo = row.pKind->getGizmo(1);
    EXPECT_NE(uGizmo, 0u) << "the generic icon";
    EXPECT_EQ(uGizmo, uint32_t(Gizmo::getGizmoByHash(Gizmo::hashName(row.szIcon))));
    EXPECT_FALSE(log.contains("Gizmo hash"));
  }
}

// What every placed asset and harvestable answers about itself.
TEST_F(ShippedKinds, PlacedEntitiesAnswerAsTheirKinds) {
  const Entity rock = placeAsset(kRock, placed(10.0f, 20.0f, 3.0f, 0.5f, 0.3f));
  const Entity boulder = placeHarvestable(kBoulder, placed(40.0f, 20.0f, 2.0f, 1.0f, 0.5f));
  ASSERT_TRUE(rock.exists());
  ASSERT_TRUE(boulder.exists());
  struct Row {
    Entity entity;
    const char* szName;
    const char* szIcon;
    uint32_t uKindMask;
    uint8_t uScaleFlags;
  } arrRows[] = {{rock, "asset_rock_01", "asset", 0x4, 3},
                 {boulder, "hvs_boulder_small", "harvestable", 0x80, 2}};
  for (const Row& row : arrRows) {
    plotsmith::EntityTypeI& kind = *row.entity.type;
    SCOPED_TRACE(row.szName);
    EXPECT_EQ(kind.getName(row.entity.id), row.szName);
    EXPECT_EQ(kind.getGizmo(row.entity.id), uint32_t(Gizmo::getGizmoByHash(Gizmo::hashName(row.szIcon))));
    EXPECT_NE(kind.getGizmo(row.entity.id), 0u);
    EXPECT_EQ(kind.getKindMask(row.entity.id), row.uKindMask);
    EXPECT_EQ(kind.getScaleFlags(row.entity.id), row.uScaleFlags);
    EXPECT_EQ(kind.getIconTint(row.entity.id), Vec3(1.0f));
    // The pivot is the centre of the model's box, in the entity's own space.
    Aabb box;
    ASSERT_TRUE(kind.getBounds(row.entity.id, box));
    const Transform own = kind.getTransform(row.entity.id);
    const Transform pivot(
        own, Transform(0.5f * (box.m_min + box.m_max), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)));
    EXPECT_TRUE(kind.getPivotWorldTransform(row.entity.id) == pivot);
    EXPECT_TRUE(kind.getCreatePivotTransform(row.entity.id) == pivot);
    // Moving the pivot moves the entity by as much; the creation transform stays.
    Transform moved = kind.getPivotWorldTransform(row.entity.id);
    moved.setPosition(moved.getPosition() + Vec3(5.0f, -2.0f, 1.0f));
    kind.setPivotWorldTransform(row.entity.id, moved);
    EXPECT_TRUE(kind.getPivotWorldTransform(row.entity.id) == moved);
    EXPECT_TRUE(
        near(kind.getTransform(row.entity.id).getPosition(), own.getPosition() + Vec3(5.0f, -2.0f, 1.0f)));
    EXPECT_TRUE(kind.getCreateTransform(row.entity.id) == own);
  }
  // The drawn instances stand where the entities do.
  const auto* pDrawnRock = static_cast<terrain::AssetRendering&>(assets()).findInstance(rock.id);
  ASSERT_NE(pDrawnRock, nullptr);
  EXPECT_TRUE(near(pDrawnRock->position, rock.type->getTransform(rock.id).getPosition()));
  const auto* pDrawnBoulder = harvestables().getRendering().findInstance(boulder.id);
  ASSERT_NE(pDrawnBoulder, nullptr);
  EXPECT_TRUE(near(pDrawnBoulder->position, boulder.type->getTransform(boulder.id).getPosition()));
  // Placed by hand: one of the definition's colours.
  const uint32_t uColor = harvestables().getHarvestableInstance(boulder.id)->uColor;
  const auto& vecDefaults = harvestables().getDesc(kBoulder)->vecDefaultColor;
  EXPECT_NE(std::find(vecDefaults.begin(), vecDefaults.end(), uColor), vecDefaults.end());

  rock.destroy(false);
  EXPECT_EQ(static_cast<terrain::AssetRendering&>(assets()).findInstance(rock.id), nullptr);
}

// A placed asset and a harvestable are drawn where they stand, through the game's renderings;
// moving the asset moves its picture.
TEST_F(ShippedKinds, PlacedEntitiesAreDrawnWhereTheyStand) {
  const Entity rock = placeAsset(kRock, placed(0.0f, 0.0f, 0.0f, 0.0f, 0.5f));
  const Entity boulder = placeHarvestable(kBoulder, placed(8.0f, 0.0f, 0.0f, 0.0f, 1.0f));
  ASSERT_TRUE(rock.exists());
  ASSERT_TRUE(boulder.exists());
  m_frameSettings.m_fFarPlane = 200.0f;
  look(Vec3(4.0f, -24.0f, 6.0f), Vec3(4.0f, 0.0f, 1.0f));
  renderFrame();
  renderFrame();
  std::vector<Rgba> vecPixels = backBuffer();
  keep(vecPixels, "h173-asset-and-harvestable-drawn");
  const auto covered = [this](const std::vector<Rgba>& vec, const Vec3& vWorld) {
    const Vec3 p = project(vWorld);
    return !isSky(pixel(vec, uint32_t(p.x), uint32_t(p.y)));
  };
  const Vec3 vRock = rock.type->getPivotWorldTransform(rock.id).getPosition();
  const Vec3 vBoulder = boulder.type->getPivotWorldTransform(boulder.id).getPosition();
  EXPECT_TRUE(covered(vecPixels, vRock)) << "the rock is drawn at its pivot";
  EXPECT_TRUE(covered(vecPixels, vBoulder)) << "the boulder is drawn at its pivot";
  EXPECT_FALSE(covered(vecPixels, Vec3(-12.0f, 0.0f, 8.0f))) << "the sky beside them";

  // Moved off to the side, the rock leaves its old place and shows at the new one.
  Transform moved = rock.type->getTransform(rock.id);
  moved.setPosition(Vec3(-8.0f, 0.0f, 0.0f));
  rock.setTransform(moved);
  renderFrame();
  vecPixels = backBuffer();
  EXPECT_FALSE(covered(vecPixels, vRock + Vec3(0.0f, 0.0f, 1.0f)));
  EXPECT_TRUE(covered(vecPixels, rock.type->getPivotWorldTransform(rock.id).getPosition()));
}

// The colour slots of an asset's renderable: placed by hand each slot takes one of its
// alternatives; a stored map keeps its colours, loses the slots the asset no longer has and gains
// the new ones in their first alternative.
TEST_F(ShippedKinds, ColourSlotsFollowTheAssetsDefaults) {
  std::ofstream(m_entityDir.path() / "set.json") << R"({"assetListRenderable": [
    {"uuid": "7d1a0c00-3b5e-4e11-9a40-2c7f000000f1", "name": "painted rock",
     "renderable": "$GAME_DATA/Terrain/Assets/rock_01.rend",
     "defaultColors": {"main": ["ff0000", "00ff00"], "trim": "0000ff"}}]})";
  std::ofstream(m_entityDir.path() / "list.json")
      << R"({"assetSetList": [{"assetSet": "$ENTITY_DATA/set.json"}]})";
  assets().loadAssetSetList("$ENTITY_DATA/list.json");
  const Uuid painted = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f000000f1");
  ASSERT_NE(assets().getAsset(painted), nullptr);
  const plotsmith::ColorMap defaults = assets().getDefaultColors(painted, false);
  ASSERT_EQ(defaults.size(), 2u);
  const uint32_t uRed = defaults.at("main"), uBlue = defaults.at("trim");
  const std::vector<uint32_t>& vecMain =
      assets().getAsset(painted)->m_pRenderable->m_mapDefaultColors.at("main");
  ASSERT_EQ(vecMain.size(), 2u);
  EXPECT_EQ(vecMain[0], uRed) << "without chance, the first alternative";
  const uint32_t uGreen = vecMain[1];

  const Entity placedByHand = placeAsset(painted, placed(5.0f, 5.0f, 0.0f, 0.0f, 1.0f));
  ASSERT_TRUE(placedByHand.exists());
  const plotsmith::ColorMap& chosen = assets().getAssetInstance(placedByHand.id)->colorMap;
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_TRUE(chosen.at("main") == uRed || chosen.at("main") == uGreen);
  EXPECT_EQ(chosen.at("trim"), uBlue);

  EntityCreateArgs stored = EntityCreateArgs::makeAsset(painted, placed(9.0f, 5.0f, 0.0f, 0.0f, 1.0f),
                                                        {{"main", 0x11223344u}, {"gone", 0x55667788u}}, {});
  stored.restored = true;
  const Entity restored = m_pCore->m_pEntities->createEntity(stored);
  ASSERT_TRUE(restored.exists());
  EXPECT_EQ(assets().getAssetInstance(restored.id)->colorMap,
            (plotsmith::ColorMap{{"main", 0x11223344u}, {"trim", uBlue}}));
}

// An asset's size level is the diagonal of its box scaled on each axis, compared squared: level i
// holds 0, 8, 24, 72 <= d.
TEST(AssetSizeLevel, FollowsTheScaledDiagonal) {
  const Aabb line = Aabb::fromMinMax(Vec3(0.0f), Vec3(1.0f, 0.0f, 0.0f));
  const Aabb box = Aabb::fromMinMax(Vec3(-1.0f, -2.0f, 0.0f), Vec3(1.0f, 2.0f, 4.0f)); // diagonal 6
  struct Case {
    Aabb box;
    Vec3 scale;
    uint32_t uLevel;
  } arrCases[] = {
      {line, Vec3(0.0f), 0},
      {line, Vec3(7.99f, 1.0f, 1.0f), 0},
      {line, Vec3(8.0f, 1.0f, 1.0f), 1},
      {line, Vec3(23.9f, 1.0f, 1.0f), 1},
      {line, Vec3(24.0f, 1.0f, 1.0f), 2},
      {line, Vec3(71.9f, 1.0f, 1.0f), 2},
      {line, Vec3(72.0f, 1.0f, 1.0f), 3},
      {line, Vec3(1000.0f, 1.0f, 1.0f), 3},
      // A diagonal whose square is beyond the float range is still the largest level.
      {line, Vec3(1e30f, 1.0f, 1.0f), 3},
      // A mirrored asset measures as its mirror image.
      {line, Vec3(-8.0f, 1.0f, 1.0f), 1},
      // Each axis is scaled by its own factor: 2 x 4 x 4 at (4, 1, 1) is 8 x 4 x 4, at (1, 1, 6)
      // 2 x 4 x 24.
      {box, Vec3(1.0f), 0},
      {box, Vec3(4.0f, 1.0f, 1.0f), 1},
      {box, Vec3(1.0f, 1.0f, 6.0f), 2},
      // No box (an asset the catalogue cannot measure) is a point.
      {Aabb{}, Vec3(1000.0f), 0},
  };
  for (const Case& c : arrCases)
    EXPECT_EQ(AssetEntityType::sizeLevelOf(c.box, c.scale), c.uLevel)
        << c.scale.x << " " << c.scale.y << " " << c.scale.z;
}

// The shipped asset kinds at the smallest and largest scale the shipped tiles place them at, and
// larger, with the level each is listed at.
struct KindLevel {
  const char* szKind;
  Uuid uuid;
  float fScale;
  uint32_t uLevel;
};
const KindLevel kShippedKindLevels[] = {
    {"rock", kRock, 0.15f, 0}, {"rock", kRock, 0.35f, 0}, {"rock", kRock, 1.0f, 1}, {"tree", kTree, 0.22f, 1},
    {"tree", kTree, 0.32f, 1}, {"tree", kTree, 1.0f, 2},  {"tree", kTree, 2.0f, 3}, {"bush", kBush, 0.2f, 0},
    {"bush", kBush, 0.3f, 0},  {"bush", kBush, 1.0f, 1},
};

// Without a device, as the generator of the shipped tiles runs, the catalogue measures each asset
// by its mesh file and lists it where the editor on screen does (the same table, below).
TEST(AssetSizeLevel, WithoutADeviceTheShippedKindsAreMeasuredByTheirMeshFiles) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  ASSERT_NE(szData, nullptr);
  DirectoryManager directories;
  ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
  {
    LogCapture log;
    const AssetEntityType assets(true, false);
    for (const KindLevel& c : kShippedKindLevels) {
      SCOPED_TRACE(std::string(c.szKind) + " at " + std::to_string(c.fScale));
      Aabb box;
      ASSERT_TRUE(assets.getAssetBounds(c.uuid, box));
      EXPECT_EQ(box.m_uState, Aabb::Finite);
      EXPECT_EQ(assets.getSizeLevel(c.uuid, Vec3(c.fScale)), c.uLevel);
    }
    EXPECT_FALSE(log.contains("Failed to find bounding box")) << log.all();
  }
  DirectoryManager::removeKey("$GAME_DATA");
}

struct Placed {
  bool bAsset;
  Uuid uuid;
  Transform transform;
};

// Assets and harvestables saved into their cells and levels: the game's reader and the editor find
// every field as it was placed.
TEST_F(ShippedKinds, SavedRecordsReadBackWithTheSameFields) {
  const std::vector<Placed> vecPlaced = {
      {true, kRock, placed(10.0f, 10.0f, 1.5f, 0.25f, 0.3f)},
      {true, kTree, placed(100.0f, 20.0f, 4.0f, 1.5f, 0.25f)},
      {true, kBush, placed(70.0f, 120.0f, 2.0f, 3.0f, 1.0f)},
      {true, kRock, placed(20.0f, 90.0f, 0.5f, 0.0f, 20.0f)},
      {false, kBoulder, placed(30.0f, 40.0f, 1.0f, 2.0f, 0.4f)},
      {false, kBoulder, placed(120.0f, 100.0f, 3.0f, 0.5f, 0.2f)},
  };
  std::vector<Entity> vecEntities;
  for (const Placed& p : vecPlaced) {
    vecEntities.push_back(p.bAsset ? placeAsset(p.uuid, p.transform, {"prop"})
                                   : placeHarvestable(p.uuid, p.transform));
    ASSERT_TRUE(vecEntities.back().exists());
  }
  // A tag inherited from a prefab the asset came out of is saved with its own.
  m_pCore->m_pEntities->setInheritedTags(vecEntities[0].id, {"outer"});
  ASSERT_TRUE(m_pCore->saveOpenTile("k.tile", "$ENTITY_DATA"));

  terrain::TerrainTileReader game([](const Uuid&) { return std::string("$ENTITY_DATA/k.tile"); });
  for (size_t u = 0; u < vecPlaced.size(); ++u) {
    const Placed& p = vecPlaced[u];
    SCOPED_TRACE(u);
    const Vec3 vPos = p.transform.getPosition();
    const terrain::TileCellKey key{kTile, {int(vPos.x) / 64, int(vPos.y) / 64}};
    const Vec3 vInCell = vPos - Vec3(float(key.m_offset.x * 64), float(key.m_offset.y * 64), 0.0f);
    if (p.bAsset) {
      const uint32_t uLevel = assets().getSizeLevel(vecEntities[u].id);
      const auto& vecRead = game.getAssets(key, uLevel);
      const auto it = std::find_if(vecRead.begin(), vecRead.end(),
                                   [&](const terrain::TerrainAsset& a) { return near(a.pos, vInCell); });
      ASSERT_NE(it, vecRead.end()) << "level " << uLevel;
      EXPECT_EQ(it->uuid, p.uuid);
      EXPECT_TRUE(near(it->scale, p.transform.getScale()));
      EXPECT_NEAR(std::abs(glm::dot(it->rot, p.transform.getRotation())), 1.0f, 1e-5f);
      const std::vector<std::string> vecTags =
          u == 0 ? std::vector<std::string>{"outer", "prop"} : std::vector<std::string>{"prop"};
      EXPECT_EQ(it->tags, vecTags);
    } else {
      const auto& vecRead = game.getHarvestables(key, 1);
      const auto it = std::find_if(vecRead.begin(), vecRead.end(), [&](const terrain::TerrainHarvestable& h) {
        return near(h.pos, vInCell);
      });
      ASSERT_NE(it, vecRead.end());
      EXPECT_EQ(it->uuid, p.uuid);
      // The game does not read a harvestable's scale: it is not scaled in the editor either.
      EXPECT_NEAR(std::abs(glm::dot(it->rot, p.transform.getRotation())), 1.0f, 1e-5f);
      EXPECT_EQ(it->color, harvestables().getHarvestableInstance(vecEntities[u].id)->uColor);
      EXPECT_EQ(it->tags, std::vector<std::string>{"crop"});
      EXPECT_TRUE(game.getHarvestables(key, 0).empty()) << "a boulder is of size level 1";
    }
  }
  EXPECT_NE(assets().getSizeLevel(vecEntities[3].id), assets().getSizeLevel(vecEntities[0].id))
      << "a rock twenty times as large is listed at another level";

  // The editor opens the file to the same entities, colours kept.
  m_pReader = std::make_unique<plotsmith::Plotsmith>(m_camera, false, 0, nullptr);
  ASSERT_TRUE(m_pReader->openTile("$ENTITY_DATA/k.tile"));
  const auto describe = [](const plotsmith::Plotsmith& core) {
    std::vector<std::tuple<float, float, Uuid, uint32_t>> vec;
    for (const Entity& entity : core.m_pEntities->getEntities()) {
      EntityCreateArgs args;
      EXPECT_TRUE(entity.type->makeCreateArgs(entity.id, args));
      const Vec3 v = args.transform.getPosition();
      if (const auto* pAsset = args.payloadAs<EntityCreateArgs::Asset>())
        vec.emplace_back(v.x, v.y, pAsset->uuid, 0u);
      else if (const auto* pHarvestable = args.payloadAs<EntityCreateArgs::Harvestable>())
        vec.emplace_back(v.x, v.y, pHarvestable->uuid, pHarvestable->color);
    }
    std::sort(vec.begin(), vec.end());
    return vec;
  };
  EXPECT_EQ(describe(*m_pReader), describe(*m_pCore));
  EXPECT_EQ(m_pReader->m_pEntities->getEntities().size(), vecPlaced.size());
}

// On screen the editor measures the shipped kinds by their loaded renderables: the same box as
// their mesh files give without a device, and the same levels.
TEST_F(ShippedKinds, TheShippedKindsTakeTheSameLevelsAsWithoutADevice) {
  for (const KindLevel& c : kShippedKindLevels) {
    SCOPED_TRACE(std::string(c.szKind) + " at " + std::to_string(c.fScale));
    const AssetEntityType::EditorAsset* pAsset = assets().getAsset(c.uuid);
    ASSERT_NE(pAsset, nullptr);
    EXPECT_NE(pAsset->meshFileBounds.m_uState, Aabb::Finite) << "the drawn renderable has a box of its own";
    Aabb drawn;
    ASSERT_TRUE(assets().getAssetBounds(c.uuid, drawn));
    const Aabb read = RenderableUtil::readBounds(*pAsset->pRenderableJson);
    EXPECT_TRUE(near(drawn.m_min, read.m_min) && near(drawn.m_max, read.m_max));
    EXPECT_EQ(assets().getSizeLevel(c.uuid, Vec3(c.fScale)), c.uLevel);
    const Entity entity = placeAsset(c.uuid, placed(10.0f, 10.0f, 0.0f, 1.0f, c.fScale));
    EXPECT_EQ(assets().getSizeLevel(entity.id), c.uLevel);
  }
}

// Every asset of the shipped tiles: (kind, position in its cell, cell, level), in order.
using ListedAsset = std::tuple<std::string, int, int, int, int, uint32_t>;
std::vector<ListedAsset> listedAssets(const std::string& sPath) {
  tile::Header header{};
  EXPECT_TRUE(terrain::TerrainTileReader::readTileHeader(sPath, header)) << sPath;
  Uuid tileId;
  EXPECT_TRUE(terrain::TerrainTileReader::readTileUuid(sPath, tileId));
  terrain::TerrainTileReader reader([sPath](const Uuid&) { return sPath; });
  std::vector<ListedAsset> vec;
  const auto kindOf = [](const Uuid& uuid) {
    return uuid == kRock ? "rock" : uuid == kTree ? "tree" : uuid == kBush ? "bush" : uuid.toString();
  };
  for (uint32_t y = 0; y < header.uSizeY; ++y)
    for (uint32_t x = 0; x < header.uSizeX; ++x)
      for (uint32_t uLevel = 0; uLevel < 4; ++uLevel)
        for (const terrain::TerrainAsset& a : reader.getAssets({tileId, {int(x), int(y)}}, uLevel))
          vec.emplace_back(kindOf(a.uuid), int(std::lround(a.pos.x * 100.0f)),
                           int(std::lround(a.pos.y * 100.0f)), int(x), int(y), uLevel);
  std::sort(vec.begin(), vec.end());
  return vec;
}

// The tiles the game ships with assets on them list each at the level the editor gives it, and a
// tile opened and saved again in the editor keeps every asset at its level.
TEST_F(ShippedKinds, ShippedTilesKeepTheirAssetsLevelsWhenResaved) {
  const std::string sData = std::string(std::getenv("RIGWORK_TEST_DATA")) + "/Data/";
  for (const char* szTile : {"flat_01", "flat_02", "flat_big_01", "hill_01", "hills_big_01", "pond_01"}) {
    SCOPED_TRACE(szTile);
    const std::string sShipped = sData + "Terrain/Tiles/ClassicCreativeTiles/" + szTile + ".tile";
    const std::vector<ListedAsset> vecShipped = listedAssets(sShipped);
    std::set<std::string> setKinds;
    terrain::TerrainTileReader reader([sShipped](const Uuid&) { return sShipped; });
    Uuid tileId;
    ASSERT_TRUE(terrain::TerrainTileReader::readTileUuid(sShipped, tileId));
    for (const auto& [sKind, iX, iY, iCellX, iCellY, uLevel] : vecShipped) {
      setKinds.insert(sKind);
      for (const terrain::TerrainAsset& a : reader.getAssets({tileId, {iCellX, iCellY}}, uLevel)) {
        if (std::lround(a.pos.x * 100.0f) == iX && std::lround(a.pos.y * 100.0f) == iY) {
          EXPECT_EQ(assets().getSizeLevel(a.uuid, a.scale), uLevel) << sKind << " at scale " << a.scale.x;
        }
      }
    }
    EXPECT_EQ(setKinds, (std::set<std::string>{"bush", "rock", "tree"}));

    m_pReader = std::make_unique<plotsmith::Plotsmith>(m_camera, false, 0, nullptr);
    ASSERT_TRUE(m_pReader->openTile(std::string("$GAME_DATA/Terrain/Tiles/ClassicCreativeTiles/") + szTile +
                                    ".tile"));
    ASSERT_TRUE(m_pReader->saveOpenTile(std::string(szTile) + ".tile", "$ENTITY_DATA"));
    EXPECT_EQ(listedAssets((m_entityDir.path() / (std::string(szTile) + ".tile")).string()), vecShipped);
    m_pReader.reset();
  }
}

// The cell tasks write asset and harvestable records straight from the kinds' instances: every
// asset and harvestable list of every cell holds the bytes the general record writer gives for
// the same entities (own and inherited tags merged, a tag cut at 255 bytes, more than 255 tags).
TEST_F(ShippedKinds, CellListsHoldTheGeneralWritersBytes) {
  const std::string sLong(300, 'x');
  plotsmith::TagSet manyTags;
  for (int i = 0; i < 260; ++i)
    manyTags.insert("t" + std::to_string(i));
  struct Case {
    bool bAsset;
    Uuid uuid;
    Transform transform;
    plotsmith::TagSet own;
    plotsmith::TagSet inherited;
  };
  const std::vector<Case> vecCases = {
      {true, kRock, placed(10.0f, 10.0f, 1.5f, 0.25f, 0.3f), {"b", "d"}, {"a", "c", "d"}},
      {true, kTree, placed(100.0f, 20.0f, 4.0f, 1.5f, 0.25f), {}, {}},
      {true, kBush, placed(70.0f, 120.0f, 2.0f, 3.0f, 1.0f), {sLong}, {"z"}},
      {true, kRock, placed(20.0f, 90.0f, 0.5f, 0.0f, 20.0f), manyTags, {}},
      {true, kRock, placed(127.0f, 127.0f, -3.0f, 2.0f, 1.0f), {"", "e"}, {"e", "f"}},
      {false, kBoulder, placed(30.0f, 40.0f, 1.0f, 2.0f, 0.4f), {"crop"}, {"crop", "field"}},
      {false, kBoulder, placed(120.0f, 100.0f, 3.0f, 0.5f, 0.2f), {}, {}},
      {false, kBoulder, placed(64.0f, 0.0f, 3.0f, 0.5f, 0.2f), manyTags, {"zz"}},
  };
  std::vector<Entity> vecAssets, vecHarvestables;
  for (const Case& c : vecCases) {
    EntityCreateArgs args = c.bAsset ? EntityCreateArgs::makeAsset(c.uuid, c.transform, {}, c.own)
                                     : EntityCreateArgs::makeHarvestable(c.uuid, c.transform, 0, {}, c.own);
    const Entity entity = m_pCore->m_pEntities->createEntity(args);
    ASSERT_TRUE(entity.exists());
    if (!c.inherited.empty()) m_pCore->m_pEntities->setInheritedTags(entity.id, c.inherited);
    (c.bAsset ? vecAssets : vecHarvestables).push_back(entity);
  }
  LogCapture log;
  const plotsmith::TileSnapshot image =
      m_pCore->getTile().writeHeaders(plotsmith::ImageFlag::File | plotsmith::ImageFlag::Saving);
  ASSERT_GT(image.vecImage.size(), tile::kCellHeadersOffset + 4 * sizeof(tile::CellHeader));
  const auto section = [&](uint32_t uOffset, uint32_t uCompressed, uint32_t uSize) {
    std::vector<uint8_t> vecRaw(uSize);
    const int iRead =
        LZ4_decompress_safe(reinterpret_cast<const char*>(image.vecImage.data() + uOffset),
                            reinterpret_cast<char*>(vecRaw.data()), int(uCompressed), int(uSize));
    EXPECT_EQ(iRead, int(uSize));
    return vecRaw;
  };
  // The general writer's bytes of the kind's entities in the cell at the level, in list order.
  const auto expected = [&](plotsmith::RecordKind eKind, const std::vector<Entity>& vecAll, int x, int y,
                            uint32_t uLevel, uint32_t& uCount) {
    std::vector<Entity> vecIn;
    for (const Entity& entity : vecAll) {
      const Vec3 v = entity.type->getTransform(entity.id).getPosition();
      const uint32_t uEntityLevel = eKind == plotsmith::RecordKind::Asset
                                        ? assets().getSizeLevel(entity.id)
                                        : harvestables().getSizeLevel(entity.id);
      if (int(std::floor(v.x / 64.0f)) == x && int(std::floor(v.y / 64.0f)) == y && uEntityLevel == uLevel)
        vecIn.push_back(entity);
    }
    plotsmith::RecordWriteOptions options;
    options.vOrigin = Vec3(64.0f * float(x), 64.0f * float(y), 0.0f);
    options.pInheritedTags = &m_pCore->m_pEntities->getInheritedTagMap();
    std::vector<uint8_t> vecBytes;
    uCount = plotsmith::writeByteRecords(eKind, vecBytes, vecIn, options);
    return vecBytes;
  };
  size_t uRecords = 0;
  for (int c = 0; c < 4; ++c) {
    tile::CellHeader h;
    std::memcpy(&h, image.vecImage.data() + tile::kCellHeadersOffset + size_t(c) * sizeof(h), sizeof(h));
    for (uint32_t l = 0; l < 4; ++l) {
      SCOPED_TRACE("cell " + std::to_string(c) + " level " + std::to_string(l));
      uint32_t uCount = 0;
      const std::vector<uint8_t> vecAssetBytes =
          expected(plotsmith::RecordKind::Asset, vecAssets, c % 2, c / 2, l, uCount);
      EXPECT_EQ(h.assetListCount[l], uCount);
      if (uCount) {
        EXPECT_EQ(section(h.assetListOffset[l], h.assetListCompressedSize[l], h.assetListSize[l]),
                  vecAssetBytes);
      }
      uRecords += uCount;
      const std::vector<uint8_t> vecHarvest =
          expected(plotsmith::RecordKind::Harvestable, vecHarvestables, c % 2, c / 2, l, uCount);
      EXPECT_EQ(h.harvestableListCount[l], uCount);
      if (uCount) {
        EXPECT_EQ(
            section(h.harvestableListOffset[l], h.harvestableListCompressedSize[l], h.harvestableListSize[l]),
            vecHarvest);
      }
      uRecords += uCount;
    }
  }
  EXPECT_EQ(uRecords, vecCases.size());
}

// A harvestable whose definition names no renderable is not drawn, yet it stands where it was
// placed and moved: it is saved there, the game reads it in its cell, and the editor opens it there.
TEST_F(ShippedKinds, AHarvestableWithoutARenderableIsSavedWhereItStands) {
  const Uuid kCrate = Uuid::fromString("3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d02");
  const Entity crate = placeHarvestable(kCrate, placed(90.0f, 30.0f, 2.0f, 0.5f, 1.0f));
  ASSERT_TRUE(crate.exists());
  EXPECT_TRUE(near(crate.type->getTransform(crate.id).getPosition(), Vec3(90.0f, 30.0f, 2.0f)));
  crate.type->setTransform(crate.id, placed(100.0f, 40.0f, 3.0f, 1.0f, 1.0f));
  EXPECT_TRUE(near(crate.type->getTransform(crate.id).getPosition(), Vec3(100.0f, 40.0f, 3.0f)));
  ASSERT_TRUE(m_pCore->saveOpenTile("c.tile", "$ENTITY_DATA"));

  terrain::TerrainTileReader game([](const Uuid&) { return std::string("$ENTITY_DATA/c.tile"); });
  EXPECT_TRUE(game.getHarvestables({kTile, {0, 0}}, 0).empty());
  const auto& vecRead = game.getHarvestables({kTile, {1, 0}}, 0);
  ASSERT_EQ(vecRead.size(), 1u);
  EXPECT_EQ(vecRead[0].uuid, kCrate);
  EXPECT_TRUE(near(vecRead[0].pos, Vec3(36.0f, 40.0f, 3.0f)));
  EXPECT_NEAR(std::abs(glm::dot(vecRead[0].rot, glm::angleAxis(1.0f, Vec3(0.0f, 0.0f, 1.0f)))), 1.0f, 1e-5f);

  m_pReader = std::make_unique<plotsmith::Plotsmith>(m_camera, false, 0, nullptr);
  ASSERT_TRUE(m_pReader->openTile("$ENTITY_DATA/c.tile"));
  ASSERT_EQ(m_pReader->m_pEntities->getEntities().size(), 1u);
  const Entity opened = m_pReader->m_pEntities->getEntities()[0];
  EXPECT_TRUE(near(opened.type->getTransform(opened.id).getPosition(), Vec3(100.0f, 40.0f, 3.0f)));
}

// Harvestable definitions: kinematics from a kinematic list, size levels, colours, parameters.
TEST_F(ShippedKinds, HarvestableDefinitionsAndTheirParameters) {
  std::ofstream(m_entityDir.path() / "kin.json") << R"({"kinematicList": [
    {"uuid": "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3e01", "name": "mover", "size": 7, "color": "#102030",
     "params": [{"name": "speed", "type": "float", "default": 2.5}],
     "optionalParams": [{"name": "loop", "type": "bool", "default": true}]},
    {"uuid": "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3e02", "name": "hidden", "showInEditor": false},
    {"uuid": "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3e03", "color": [[1, 0, 0, 1], "00ff00"]}]})";
  std::ofstream(m_entityDir.path() / "kinlist.json")
      << R"({"kinematicSetList": [{"name": "$ENTITY_DATA/kin.json"}]})";
  harvestables().loadHarvestableSetList("$ENTITY_DATA/kinlist.json", true);
  ASSERT_EQ(harvestables().getKinematics().size(), 2u) << "one is kept out of the editor";
  const auto& mover = *harvestables().getKinematics()[0];
  EXPECT_EQ(mover.sName, "mover");
  EXPECT_EQ(mover.uSize, 3u) << "sizes above 3 are 3";
  EXPECT_EQ(mover.vecDefaultColor, std::vector<uint32_t>{0x102030FFu});
  EXPECT_EQ(harvestables().getKinematics()[1]->sName, "Unamed");
  EXPECT_EQ(harvestables().getKinematics()[1]->vecDefaultColor,
            (std::vector<uint32_t>{0xFF0000FFu, 0x00FF00FFu}));

  // A stored parameter the definition lacks is dropped; the required one it misses gets its default.
  auto pStray = plotsmith::createParam("stray", plotsmith::ParamType::Float, Json::Value(1.0));
  auto pLoop = plotsmith::createParam("loop", plotsmith::ParamType::Bool, Json::Value(false));
  EntityCreateArgs args = EntityCreateArgs::makeHarvestable(mover.uuid, placed(5.0f, 5.0f, 0.0f, 0.0f, 1.0f),
                                                            0x11223344u, {pStray, pLoop}, {});
  args.restored = true;
  const Entity entity = m_pCore->m_pEntities->createEntity(args);
  ASSERT_TRUE(entity.exists());
  const auto* pInstance = harvestables().getHarvestableInstance(entity.id);
  EXPECT_EQ(pInstance->uColor, 0x11223344u) << "stored records keep their colour";
  std::vector<std::string> vecNames;
  for (const auto& pParam : pInstance->params)
    vecNames.push_back(pParam->name);
  EXPECT_EQ(vecNames, (std::vector<std::string>{"loop", "speed"}));
  EXPECT_EQ(pInstance->vecOptionalFlags, std::vector<uint8_t>{1});
  EXPECT_TRUE(harvestables().isKinematic(entity.id));
  EXPECT_EQ(entity.type->getScaleFlags(entity.id), 3u);
  EXPECT_EQ(entity.type->getGizmo(entity.id), uint32_t(Gizmo::getGizmoByHash(Gizmo::hashName("kinematic"))));

  // Saved to the kinematic list of its level, not the harvestable one.
  ASSERT_TRUE(m_pCore->saveOpenTile("m.tile", "$ENTITY_DATA"));
  terrain::TerrainTileReader game([](const Uuid&) { return std::string("$ENTITY_DATA/m.tile"); });
  EXPECT_EQ(game.getKinematics({kTile, {0, 0}}, 3).size(), 1u);
  EXPECT_TRUE(game.getHarvestables({kTile, {0, 0}}, 3).empty());

  // Placing one the catalogue lacks is refused with its uuid.
  LogCapture log;
  EntityCreateArgs unknown = EntityCreateArgs::makeHarvestable(
      Uuid::fromString("3f6b2c10-8a4e-4d2b-9c71-000000000000"), Transform(), 0, {}, {});
  EXPECT_TRUE(m_pCore->m_pEntities->createEntity(unknown).isNull());
  EXPECT_TRUE(log.contains("No harvestable found for uuid {3f6b2c10-8a4e-4d2b-9c71-000000000000}"))
      << log.all();
}

TEST(HarvestableColours, TakeTheirDefinitionsForms) {
  struct Case {
    const char* szJson;
    std::vector<uint32_t> vecColors;
  } arrCases[] = {
      {R"("8a8780")", {0x8A8780FFu}},
      {R"("##8A8780")", {0x8A8780FFu}},
      {R"("abc")", {0xFFFFFFFFu}},
      {R"([0, 0.5, 1, 0.5])", {0x007FFF7Fu}},
      {R"([])", {}},
      {R"(3)", {0xFFFFFFFFu}},
  };
  for (const Case& c : arrCases) {
    Json::Value value;
    ASSERT_TRUE(Json::Reader().parse(c.szJson, value)) << c.szJson;
    EXPECT_EQ(plotsmith::harvestableColorsOf(value), c.vecColors) << c.szJson;
  }
}

// Terrain assets mods come and go with what they bring: their categories, assets and harvestables
// are listed
// while one content that brought them is loaded, and a content that is neither the user's own nor a
// kept workshop item is taken out again as soon as it arrives.
TEST_F(ShippedKinds, AssetModsBringTheirCategoriesAndAssetsAndTakeThemAway) {
  const Uuid shared = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f000000a1");
  const Uuid own = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f000000a2");
  const auto writeMod = [this](const std::string& sName, const std::vector<Uuid>& vecAssets) {
    std::string sSet = R"({"assetListRenderable": [)";
    for (size_t u = 0; u < vecAssets.size(); ++u)
      sSet += std::string(u ? ", " : "") + R"({"uuid": ")" + vecAssets[u].toString() +
              R"(", "name": "rock", "renderable": "$GAME_DATA/Terrain/Assets/rock_01.rend"})";
    std::ofstream(m_entityDir.path() / (sName + "_set.json")) << sSet << "]}";
    std::ofstream(m_entityDir.path() / (sName + ".json"))
        << R"({"assetSetList": [{"assetSet": "$ENTITY_DATA/)" << sName << R"(_set.json",
             "categories": ["Mod rocks"]}]})";
    auto pMod = std::make_shared<UgcBase>();
    pMod->m_uKind = UgcContentType::TerrainAssetsMod;
    pMod->m_idPair.m_localId = Uuid::generateRandom();
    pMod->m_sAssetSetsPath = "$ENTITY_DATA/" + sName + ".json";
    pMod->m_sFolderPath = m_entityDir.str() + "/Mods/" + sName;
    return pMod;
  };
  const std::shared_ptr<UgcBase> pFirst = writeMod("first", {shared, own});
  const std::shared_ptr<UgcBase> pSecond = writeMod("second", {shared});
  // The first also brings a harvestable.
  const Uuid crop = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f000000a3");
  std::ofstream(m_entityDir.path() / "crops.json")
      << R"({"harvestableList": [{"uuid": ")" << crop.toString() << R"(", "name": "mod crop"}]})";
  std::ofstream(m_entityDir.path() / "croplist.json")
      << R"({"harvestableSetList": [{"name": "$ENTITY_DATA/crops.json", "categories": ["Mod crops"]}]})";
  pFirst->m_sHarvestableSetsPath = "$ENTITY_DATA/croplist.json";
  const auto harvestable = [this](const Uuid& uuid) {
    for (const auto& pDesc : harvestables().getHarvestables())
      if (pDesc->uuid == uuid) return true;
    return false;
  };
  auto pTile = std::make_shared<UgcBase>(*pFirst);
  pTile->m_uKind = UgcContentType::Tile;
  pTile->m_idPair.m_localId = Uuid::generateRandom();
  const auto listed = [this](const Uuid& uuid) {
    const std::vector<Uuid> vecVisible = assets().getVisibleAssets();
    return std::find(vecVisible.begin(), vecVisible.end(), uuid) != vecVisible.end();
  };
  const auto category = [this]() -> uint32_t {
    const auto it = assets().getCategories().find("Mod rocks");
    return it == assets().getCategories().end() ? 0u : it->second;
  };

  const std::string sUserPath = g_sUserPath;
  g_sUserPath = m_entityDir.str();
  m_pCore->onContentAdded({pFirst, pSecond, pTile, pFirst});
  EXPECT_TRUE(listed(shared));
  EXPECT_TRUE(listed(own));
  EXPECT_EQ(category(), 2u) << "each content once; a tile brings no assets";
  EXPECT_FALSE(assets().isContentLoaded(pTile->getLocalId()));
  EXPECT_TRUE(harvestable(crop));
  EXPECT_EQ(harvestables().getCategories().count("Mod crops"), 1u);

  m_pCore->onContentRemoved({pFirst});
  EXPECT_TRUE(listed(shared)) << "the second mod still brings it";
  EXPECT_FALSE(listed(own));
  EXPECT_EQ(category(), 1u);
  EXPECT_NE(assets().getAsset(own), nullptr) << "the definition stays for what was placed";
  EXPECT_FALSE(harvestable(crop));
  EXPECT_EQ(harvestables().getCategories().count("Mod crops"), 0u);

  m_pCore->onContentRemoved({pSecond});
  EXPECT_FALSE(listed(shared));
  EXPECT_EQ(category(), 0u);

  // Outside the user's folders and kept by no workshop manager: in and out again at once.
  g_sUserPath = m_entityDir.str() + "/elsewhere";
  m_pCore->onContentAdded({pFirst});
  EXPECT_FALSE(listed(own));
  EXPECT_FALSE(harvestable(crop));
  EXPECT_EQ(category(), 0u);
  g_sUserPath = sUserPath;
}

} // namespace

namespace {

// The wireframe pass draws pure green over what it covers.
bool isWireframe(const std::array<uint8_t, 4>& p) { return p[0] < 40 && p[1] > 215 && p[2] < 40; }

// A selected asset shows its wireframe over its model; the last selected three instances of one
// asset keep theirs on the right entities as others are deselected, and a moved one takes it along.
TEST_F(ShippedKinds, SelectedAssetsShowTheirWireframe) {
  const Entity left = placeAsset(kRock, placed(-8.0f, 0.0f, 0.0f, 0.0f, 0.5f));
  const Entity middle = placeAsset(kRock, placed(0.0f, 0.0f, 0.0f, 0.0f, 0.5f));
  const Entity right = placeAsset(kRock, placed(8.0f, 0.0f, 0.0f, 0.0f, 0.5f));
  ASSERT_TRUE(left.exists() && middle.exists() && right.exists());
  m_frameSettings.m_fFarPlane = 200.0f;
  look(Vec3(0.0f, -24.0f, 6.0f), Vec3(0.0f, 0.0f, 1.0f));
  // The green pixels within a few pixels of where an entity's pivot is drawn.
  const auto greenAround = [this](const std::vector<Rgba>& vec, const Entity& entity) {
    const Vec3 p = project(entity.type->getPivotWorldTransform(entity.id).getPosition());
    uint32_t uCount = 0;
    for (int iY = int(p.y) - 6; iY <= int(p.y) + 6; ++iY)
      for (int iX = int(p.x) - 6; iX <= int(p.x) + 6; ++iX)
        if (iX >= 0 && iY >= 0 && uint32_t(iX) < m_uWidth && uint32_t(iY) < m_uHeight &&
            isWireframe(pixel(vec, uint32_t(iX), uint32_t(iY))))
          ++uCount;
    return uCount;
  };
  renderFrame();
  renderFrame();
  std::vector<Rgba> vecPixels = backBuffer();
  for (const Entity& entity : {left, middle, right})
    EXPECT_EQ(greenAround(vecPixels, entity), 0u) << "nothing selected, no wireframe";

  m_pCore->m_pEntities->selectEntities({left, middle, right});
  renderFrame();
  vecPixels = backBuffer();
  for (const Entity& entity : {left, middle, right})
    EXPECT_GT(greenAround(vecPixels, entity), 4u) << "each selected asset is drawn as a wireframe";

  // Deselecting the first moves the last wireframe instance into its place: the other two keep
  // theirs where they stand.
  m_pCore->m_pEntities->selectEntities({middle, right});
  EXPECT_FALSE(assets().isWireframeVisible(left.id));
  renderFrame();
  vecPixels = backBuffer();
  keep(vecPixels, "h238-asset-wireframe");
  EXPECT_EQ(greenAround(vecPixels, left), 0u);
  EXPECT_GT(greenAround(vecPixels, middle), 4u);
  EXPECT_GT(greenAround(vecPixels, right), 4u);

  // The wireframe follows a move.
  Transform moved = right.type->getTransform(right.id);
  moved.setPosition(Vec3(-8.0f, 0.0f, 4.0f));
  right.setTransform(moved);
  m_pCore->m_pEntities->selectEntities({right});
  renderFrame();
  vecPixels = backBuffer();
  EXPECT_GT(greenAround(vecPixels, right), 4u);
  EXPECT_EQ(greenAround(vecPixels, middle), 0u);

  // A destroyed entity takes its wireframe with it.
  m_pCore->m_pEntities->destroyEntity(right, false);
  m_pCore->m_pEntities->clearSelection();
  renderFrame();
  vecPixels = backBuffer();
  uint32_t uGreen = 0;
  for (const Rgba& p : vecPixels)
    uGreen += isWireframe(p) ? 1 : 0;
  EXPECT_EQ(uGreen, 0u);
}

} // namespace

} // namespace asset_entity_type_test
