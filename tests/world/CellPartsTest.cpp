// What a cell builds from its generator's placements: nodes in world space with the volumes their
// tags stand for, asset bodies that enter and leave the physics world with the cell, and
// harvestables made on the worker and handed to the harvestable manager when the cell is applied.
#include "world/CellParts.h"
#include "world/Cell.h"

#include "../terrain/FakeTerrainGenerator.h"
#include "body/AssetPhysics.h"
#include "core/io/BitStream.h"
#include "gameplay/CellHarvestableServices.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "network/UniqueIdProvider.h"
#include "physics/PhysicsBase.h"
#include "support/LogCapture.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <cmath>

namespace cell_parts_test {

namespace {

terrain::TerrainNode node(const Vec3& pos, std::vector<std::string> tags, const Vec3& scale = Vec3(2.0f),
                          const Quat& rot = Quat(1.0f, 0.0f, 0.0f, 0.0f)) {
  terrain::TerrainNode n;
  n.pos = pos;
  n.scale = scale;
  n.rot = rot;
  n.tags = std::move(tags);
  return n;
}

void expectNear(const Vec3& a, const Vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(CellNodes, SpecialTagsDeriveTheirVolumes) {
  FakeTerrainGenerator generator;
  const float fHalf = std::sqrt(0.5f);
  const Quat turn45(std::cos(float(M_PI) / 8.0f), 0.0f, 0.0f, std::sin(float(M_PI) / 8.0f));
  generator.m_nodes = {
      node(Vec3(1, 2, 3), {"WATER", "OIL", "WATER"}),
      node(Vec3(10, 10, 0), {"CHEMICALS"}, Vec3(2.0f), turn45),
      node(Vec3(0, 0, 0), {"water", "Oil", "tbox0"}),
      node(Vec3(5, 5, 5), {"TBOX3", "TBOX1", "ZONE_PORTAL"}, Vec3(1, 2, 4)),
  };
  CellNodes nodes;
  nodes.build(generator, 2, -1);
  ASSERT_EQ(nodes.vecNodes.size(), 4u);
  EXPECT_EQ(nodes.vecNodes[0].pos, Vec3(129, -62, 3)); // cell-local x and y moved to the world
  EXPECT_EQ(nodes.vecNodes[0].tags, (std::vector<std::string>{"OIL", "WATER", "WATER"}));
  // A tag given twice counts once; each liquid tag adds one volume.
  ASSERT_EQ(nodes.vecWaterVolumes.size(), 1u);
  ASSERT_EQ(nodes.vecOilVolumes.size(), 1u);
  expectNear(nodes.vecWaterVolumes[0].min, Vec3(128, -63, 2));
  expectNear(nodes.vecWaterVolumes[0].max, Vec3(130, -61, 4));
  EXPECT_EQ(nodes.vecWaterVolumes[0].iKind, 2);
  // Turned 45 degrees about z: half the scale turned, not the turned box's extent, so zero wide in x.
  ASSERT_EQ(nodes.vecChemicalVolumes.size(), 1u);
  expectNear(nodes.vecChemicalVolumes[0].min, Vec3(138, -54 - 2 * fHalf, -1));
  expectNear(nodes.vecChemicalVolumes[0].max, Vec3(138, -54 + 2 * fHalf, 1));
  // Case matters: the lower-case node adds nothing.
  ASSERT_EQ(nodes.vecNumberedBoxes.size(), 2u);
  EXPECT_EQ(nodes.vecNumberedBoxes[0].iNumber, 1);
  EXPECT_EQ(nodes.vecNumberedBoxes[1].iNumber, 3);
  EXPECT_EQ(nodes.vecNumberedBoxes[1].fValue, 1.0f);
  expectNear(nodes.vecNumberedBoxes[1].min, Vec3(132.5f, -60, 3));
  ASSERT_EQ(nodes.vecZonePortals.size(), 1u);
  EXPECT_EQ(nodes.vecZonePortals[0].scale, Vec3(1, 2, 4));
  EXPECT_TRUE(nodes.vecReflectionProbes.empty());
}

// The scripts' node lookups: nodes in the cell's order, tags compared whole.
TEST(CellNodes, SelectedByTagAndByRequiredAndExcludedTags) {
  const auto node = [](terrain::TagList tags) {
    terrain::TerrainNode n;
    n.tags = std::move(tags);
    return n;
  };
  const std::vector<terrain::TerrainNode> vecNodes = {
      node({"spawn", "north"}), node({"spawn"}), node({"north", "lamp"}), node({}), node({"spawn", "spawn"}),
  };
  struct Case {
    std::vector<std::string> vecTags;
    std::vector<size_t> vecExpected;
  };
  const Case cases[] = {
      {{"spawn"}, {0, 1, 4}},
      // Required tags in any order: the node's list is compared sorted.
      {{"north", "spawn"}, {0}},
      {{"north", "~spawn"}, {2}},
      {{"~north"}, {1, 3, 4}},
      {{}, {0, 1, 2, 3, 4}},
      {{"gate"}, {}},
      // A tag named twice must be carried twice.
      {{"spawn", "spawn"}, {4}},
      // Tags compare by case.
      {{"Spawn"}, {}},
      {{"~"}, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    std::string sName;
    for (const std::string& sTag : c.vecTags)
      sName += sTag + " ";
    SCOPED_TRACE(sName);
    EXPECT_EQ(CellNodes::selectByTags(vecNodes, c.vecTags), c.vecExpected);
  }
  EXPECT_EQ(CellNodes::selectByTag(vecNodes, "north"), (std::vector<size_t>{0, 2}));
  // A single tag is taken as written: "~spawn" is a tag of its own.
  EXPECT_TRUE(CellNodes::selectByTag(vecNodes, "~spawn").empty());
}

TEST(CellNodes, ReflectionProbeIdsStartAboveZeroAndKeepCountingAcrossBuilds) {
  FakeTerrainGenerator generator;
  const Quat turn90(std::cos(float(M_PI) / 4.0f), 0.0f, 0.0f, std::sin(float(M_PI) / 4.0f));
  generator.m_nodes = {node(Vec3(0), {"REFLECTION"}, Vec3(1, 2, 3), turn90)};
  CellNodes first, second;
  first.build(generator, 0, 0);
  second.build(generator, 0, 0);
  ASSERT_EQ(first.vecReflectionProbes.size(), 1u);
  ASSERT_EQ(second.vecReflectionProbes.size(), 1u);
  EXPECT_EQ(second.vecReflectionProbes[0].iId, first.vecReflectionProbes[0].iId + 1);
  // 0 would name an empty slot of the reflection manager: not even the process's first probe has it.
  EXPECT_GT(first.vecReflectionProbes[0].iId, 0);
  expectNear(first.vecReflectionProbes[0].extent, Vec3(-4, 2, 6)); // signed, not made absolute
}

// Asset collision from 1 m boxes for one known kind; anything else has none.
class BoxAssets : public terrain::AssetPhysics {
public:
  explicit BoxAssets(const Uuid& known) {
    auto pAsset = std::make_unique<Asset>();
    pAsset->m_pShape = std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
    insertAsset(known, std::move(pAsset));
  }
};

const Uuid kRock = Uuid::fromString("0b5d3c3e-2f7a-4c61-9d1e-5a6b7c8d9e0f");
const Uuid kBush = Uuid::fromString("3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d01");

TEST(CellAssets, UnknownPlacementsAreSkippedAndAnEmptyListHoldsNoStorage) {
  FakeTerrainGenerator generator;
  BoxAssets physics(kRock);
  terrain::TerrainAsset rock, other;
  rock.uuid = kRock;
  rock.pos = Vec3(4, 5, 6);
  other.uuid = kBush;
  generator.m_assets = {rock, other, rock};
  CellAssets assets;
  assets.build(generator, 1, 1, &physics);
  // Two of three placements per level, over the four levels.
  ASSERT_EQ(assets.vecInstances.size(), 8u);
  const btVector3 origin = assets.vecInstances[0]->m_pDynamicsObject->getWorldTransform().getOrigin();
  EXPECT_EQ(origin, btVector3(68, 69, 6));

  generator.m_assets = {other};
  assets.build(generator, 0, 0, &physics);
  EXPECT_TRUE(assets.vecInstances.empty());
  EXPECT_EQ(assets.vecInstances.capacity(), 0u);
}

class CellHarvestablesTest : public ::testing::Test {
protected:
  CellHarvestablesTest() {
    g_rigworkUniqueIdProvider = &m_ids;
    registerCellHarvestableServices();
  }
  ~CellHarvestablesTest() override {
    setCellHarvestableServices({});
    g_rigworkUniqueIdProvider = nullptr;
  }
  LogCapture m_log{LogCapture::Asserts::Apart};
  UniqueIdProvider m_ids;
  HarvestableManager m_manager;
};

TEST_F(CellHarvestablesTest, PlacementsBecomeHarvestablesWithTheirColourAndParameters) {
  FakeTerrainGenerator generator;
  terrain::TerrainHarvestable red, plain;
  red.uuid = kBush;
  red.pos = Vec3(1, 2, 3);
  red.color = 0xFF0000FFu; // red in the top byte, alpha in the lowest
  red.params = std::make_shared<BitStream>();
  red.params->Write<uint32_t>(0xABCD1234u);
  plain.uuid = kRock;
  plain.color = 0xFFFFFFFFu;
  generator.m_harvestables = {red, plain};

  CellHarvestables harvestables;
  harvestables.add(generator, -1, 2, 1, 4, false);
  const auto& vec = harvestables.getHarvestableVector();
  ASSERT_EQ(vec.size(), 2u);
  EXPECT_EQ(vec[0]->m_vColour, (Color{1.0f, 0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(vec[0]->m_vPosition, Vec3(-63, 130, 3));
  EXPECT_EQ(vec[0]->getWorldId(), 4);
  EXPECT_EQ(vec[0]->m_params.GetNumberOfBitsUsed(), 32u);
  EXPECT_EQ(vec[1]->m_vColour, (Color{1.0f, 1.0f, 1.0f, 1.0f}));
  EXPECT_NE(vec[0]->getId(), vec[1]->getId());
  EXPECT_FALSE(vec[0]->isKinematic());
  // Nothing joins the game until the cell is applied.
  EXPECT_EQ(m_manager.getHarvestable(int32_t(vec[0]->getId())), nullptr);
  const int32_t iFirst = int32_t(vec[0]->getId());
  harvestables.handOver();
  EXPECT_TRUE(harvestables.getHarvestableVector().empty());
  EXPECT_NE(m_manager.getHarvestable(iFirst), nullptr);
}

TEST_F(CellHarvestablesTest, ACellAddsOnlyTheSizeClassesItWasAskedFor) {
  // Placements by size class, kinematic ones apart.
  class ClassGenerator : public FakeTerrainGenerator {
  public:
    const std::vector<terrain::TerrainHarvestable>& getHarvestablesForCell(int32_t, int32_t,
                                                                           uint32_t uClass) override {
      m_vecAsked.push_back(uClass);
      return m_byClass[uClass];
    }
    const std::vector<terrain::TerrainHarvestable>& getKinematicsForCell(int32_t, int32_t,
                                                                         uint32_t) override {
      return m_kinematics;
    }
    void prepareCell(int32_t, int32_t, uint32_t uFlags) override { m_uPrepared = uFlags; }
    std::vector<terrain::TerrainHarvestable> m_byClass[4];
    std::vector<terrain::TerrainHarvestable> m_kinematics;
    std::vector<uint32_t> m_vecAsked;
    uint32_t m_uPrepared = 0;
  } generator;
  for (uint32_t u = 0; u < 4; ++u)
    generator.m_byClass[u].resize(u + 1);
  generator.m_kinematics.resize(5);

  struct Case {
    uint32_t uAdded;
    uint32_t uPrepare;
    size_t uHarvestables, uKinematics;
  };
  const Case arrCases[] = {
      {CellFeature::Harvestables1, 0x10, 2, 0},
      {CellFeature::Harvestables0 | CellFeature::Harvestables3, 0x10, 5, 0},
      {CellFeature::Kinematics2, 0x20, 0, 5},
  };
  for (const Case& c : arrCases) {
    Cell cell(0, 0, 1);
    cell.m_addedFeatures = c.uAdded;
    generator.m_vecAsked.clear();
    cell.generateFeatures(generator);
    EXPECT_EQ(generator.m_uPrepared, c.uPrepare);
    EXPECT_EQ(cell.getHarvestables() ? cell.getHarvestables()->getHarvestableVector().size() : 0u,
              c.uHarvestables);
    EXPECT_EQ(cell.getKinematics() ? cell.getKinematics()->getHarvestableVector().size() : 0u, c.uKinematics);
    if (cell.getKinematics()) {
      EXPECT_TRUE(cell.getKinematics()->getHarvestableVector()[0]->isKinematic());
    }
  }
}

TEST(CellAssetBodies, EnterAndLeaveThePhysicsWorldWithTheCell) {
  LogCapture log(LogCapture::Asserts::Apart);
  PhysicsBase physics;
  physics.createWorlds(1);
  FakeTerrainGenerator generator;
  BoxAssets assetPhysics(kRock);
  // The physics world wants a proxy behind every terrain body.
  terrain::TerrainAsset rock;
  rock.uuid = kRock;
  generator.m_assets = {rock};
  Cell cell(0, 0, 1);
  cell.m_addedFeatures = CellFeature::Assets;
  cell.generateFeatures(generator, &assetPhysics);
  ASSERT_NE(cell.getAssets(), nullptr);
  int iProxy = 0;
  for (const auto& pInstance : cell.getAssets()->vecInstances) {
    pInstance->m_pDynamicsObject->setUserPointer(&iProxy);
    pInstance->m_pTickRaycastObject->setUserPointer(&iProxy);
    pInstance->m_pInterpolatedRaycastObject->setUserPointer(&iProxy);
  }
  cell.applyPhysicsChanges(&physics);
  cell.m_features = CellFeature::Assets;
  for (const auto& pInstance : cell.getAssets()->vecInstances)
    EXPECT_TRUE(pInstance->m_pDynamicsObject->isInWorld());
  const int iBefore = physics.getTickRaycastWorld()->getNumCollisionObjects();

  cell.releaseRemovedFeatures(false);
  cell.m_removedFeatures = CellFeature::Assets;
  cell.applyPhysicsChanges(&physics);
  EXPECT_EQ(physics.getTickRaycastWorld()->getNumCollisionObjects(), iBefore - 4);
  for (const auto& pInstance : cell.getAssets()->vecInstances) // kept until the release
    EXPECT_FALSE(pInstance->m_pDynamicsObject->isInWorld());
  cell.releaseRemovedFeatures(false);
  EXPECT_EQ(cell.getAssets(), nullptr);
  EXPECT_TRUE(log.asserts().empty());
}

} // namespace

} // namespace cell_parts_test
