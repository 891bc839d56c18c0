// A terrain cell's creations: ordinary placements imported one by one with their tags, the merged
// and zoned ones built together with the cell's zones, records that failed kept and logged, and the
// records that imported created in the creation manager with their bodies' physics proxies.
#include "BlueprintFixture.h"

#include "body/BodyPhysicsProxy.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "interactable/ControllerBase.h"
#include "network/NetObjManager.h"
#include "request/CellCreationImport.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <algorithm>
#include <set>
#include <string>

namespace cell_creation_import_tests {

using namespace blueprinttest;

namespace {

std::string blueprint(int iType, const Uuid& uuid, const Vec3i& pos) {
  return "?JB:{\"version\": 4, \"bodies\": [{\"type\": " + std::to_string(iType) +
         ", \"childs\": [{\"shapeId\": \"" + uuid.toString() + "\", \"pos\": [" + std::to_string(pos.x) +
         ", " + std::to_string(pos.y) + ", " + std::to_string(pos.z) +
         "], \"bounds\": [1, 1, 1], \"controller\": {\"id\": 1}}]}]}";
}

terrain::TerrainCreation placement(const std::string& sText, uint32_t uFlags, int32_t iZone = 0,
                                   terrain::TagList tags = {}) {
  terrain::TerrainCreation p;
  p.pathOrJson = sText;
  p.flags = uFlags;
  p.zoneIndex = iZone;
  p.tags = std::move(tags);
  return p;
}

class CellCreationImportTest : public BlueprintTest {
protected:
  std::unique_ptr<CellCreationRecords> build(const std::vector<terrain::TerrainCreation>& vecPlacements,
                                             bool bInitFlag = true,
                                             const Json::Value& params = Json::Value()) {
    return buildCellCreations(vecPlacements, 2, -1, 1, params, bInitFlag, *m_pIds);
  }
  NetObjManager m_netObjects; // this process hosts
};

TEST_F(CellCreationImportTest, OrdinaryPlacementsImportAloneWithTheirTags) {
  auto pRecords = build({placement(blueprint(0, kLogic, Vec3i(0, 0, 0)), 0xFF, 0, {"A", "AB", ""}),
                         placement(blueprint(1, kBlock, Vec3i(2, 0, 0)), 0xFF)});
  ASSERT_EQ(pRecords->m_vecRecords.size(), 2u) << testing::PrintToString(reported());
  EXPECT_TRUE(pRecords->m_zoneTree.vecZones.empty());
  EXPECT_FALSE(pRecords->m_bHasZones);
  EXPECT_FALSE(pRecords->m_bZoneBuilt);
  const MergedCellCreation& logic = pRecords->m_vecRecords[0];
  EXPECT_EQ(logic.import.resultCode, CreationImport::ResultCode::OK);
  EXPECT_FALSE(logic.bMerged);
  ASSERT_EQ(logic.vecControllerEntries.size(), 1u);
  EXPECT_EQ(logic.vecControllerEntries[0].setTagHashes, (std::set<int64_t>{65, 6631, 0}));
  // Placed at the cell's corner plus the placement's position.
  ASSERT_EQ(logic.import.vecBodies.size(), 1u);
  EXPECT_EQ(logic.import.vecBodies[0]->getGridOrigin(), Vec3(128.0f, -64.0f, 0.0f));
}

// A placement of a zoned build (zone index 3, no merge flag) and a merged one are built together,
// after the ordinary ones; the world takes the zones only when the generator asked for them.
TEST_F(CellCreationImportTest, MergedAndZonedPlacementsBuildOneRecordWithTheZones) {
  for (bool bInitFlag : {true, false}) {
    SCOPED_TRACE(bInitFlag);
    auto pRecords = build({placement(blueprint(1, kBlock, Vec3i(0, 0, 0)), 0xFF, 3),
                           placement(blueprint(0, kLogic, Vec3i(0, 0, 0)), 0xFF),
                           placement(blueprint(1, kBlock, Vec3i(4, 0, 0)), 0x800 | 0xFF)},
                          bInitFlag);
    ASSERT_EQ(pRecords->m_vecRecords.size(), 2u);
    EXPECT_FALSE(pRecords->m_vecRecords[0].bMerged);
    const MergedCellCreation& merged = pRecords->m_vecRecords[1];
    EXPECT_TRUE(merged.bMerged);
    EXPECT_TRUE(pRecords->m_bZoneBuilt);
    EXPECT_FALSE(pRecords->m_zoneTree.vecZones.empty()); // the outside stays, small zones are pruned
    EXPECT_EQ(pRecords->m_bHasZones, bInitFlag);
    // Every body of the merged record comes with its physics proxy, the merged static body too.
    ASSERT_EQ(merged.import.vecBodyPhysicProxies.size(), merged.import.vecBodies.size());
    for (const auto& pProxy : merged.import.vecBodyPhysicProxies)
      EXPECT_NE(pProxy, nullptr);
  }
}

TEST(CellLightReductionChance, ReadAsUnsigned) {
  struct Case {
    const char* szParameters;
    uint32_t uChance;
  };
  const Case cases[] = {
      {"null", 0},
      {"[30]", 0},
      {"{}", 0},
      {"{\"lightReductionChance\": 30}", 30},
      {"{\"lightReductionChance\": \"30\"}", 0},
      {"{\"lightReductionChance\": 4294967296}", 4294967295u},
      {"{\"lightReductionChance\": -1}", 4294967295u},
      {"{\"lightReductionChance\": 1e30}", 4294967295u},
  };
  for (const Case& c : cases) {
    Json::Value params;
    ASSERT_TRUE(Json::Reader().parse(c.szParameters, params)) << c.szParameters;
    EXPECT_EQ(lightReductionChanceOf(params), c.uChance) << c.szParameters;
  }
}

// A record that failed keeps its place and is logged when applied; the others become creations,
// the merged body with the proxy it was built with.
TEST_F(CellCreationImportTest, ApplyCreatesTheRecordsThatImportedAndLogsTheOthers) {
  auto pRecords = build({placement("?JB:{\"bodies\": [", 0xFF),
                         placement(blueprint(0, kLogic, Vec3i(0, 0, 0)), 0xFF, 0, {"gate"}),
                         placement(blueprint(1, kBlock, Vec3i(0, 0, 0)), 0x800 | 0xFF)});
  ASSERT_EQ(pRecords->m_vecRecords.size(), 3u);
  EXPECT_NE(pRecords->m_vecRecords[0].import.resultCode, CreationImport::ResultCode::OK);
  const std::shared_ptr<RigidBody> pDynamic = pRecords->m_vecRecords[1].import.vecBodies.at(0);
  const std::shared_ptr<RigidBody> pMerged = pRecords->m_vecRecords[2].import.vecBodies.at(0);
  const std::shared_ptr<BodyPhysicsProxy> pMergedProxy =
      pRecords->m_vecRecords[2].import.vecBodyPhysicProxies.at(0);
  pRecords->apply();
  const int32_t iFailed = int32_t(pRecords->m_vecRecords[0].import.resultCode);
  const std::vector<std::string> vecTexts = m_log->texts();
  EXPECT_EQ(std::count(vecTexts.begin(), vecTexts.end(), "Failed creation Code: " + std::to_string(iFailed)),
            1)
      << m_log->all();
  EXPECT_EQ(m_pCreations->getBody(pDynamic->getBodyId()), pDynamic);
  EXPECT_EQ(m_pCreations->getBody(pMerged->getBodyId()), pMerged);
  EXPECT_EQ(m_pCreations->getBodyProxy(pMerged->getBodyId()), pMergedProxy);
  EXPECT_EQ(m_pCreations->getBodyChildShapes(pMerged->getBodyId()).size(), 1u);
  EXPECT_TRUE(pRecords->m_vecRecords[2].import.vecBodies.empty()) << "the manager holds them now";
  // The scripts find the interactables of the records that imported, with their placement's tags.
  std::vector<CellInteractable> vecInteractables;
  pRecords->collectInteractables(vecInteractables);
  ASSERT_EQ(vecInteractables.size(), 1u) << "the failed record has none, the block none either";
  const std::shared_ptr<ControllerBase> pLogic =
      pRecords->m_vecRecords[1].vecControllerEntries.at(0).pController;
  EXPECT_EQ(vecInteractables[0].uControllerId, pLogic->getId());
  EXPECT_EQ(m_pCreations->getController(pLogic->getId()), pLogic);
  EXPECT_EQ(vecInteractables[0].partUuid, kLogic);
  EXPECT_EQ(vecInteractables[0].setTagHashes, std::set<int64_t>{CellCreations::hashTag("gate")});
  // The release checks whether the created bodies still hold together.
  pRecords->queueSplitChecks();
  EXPECT_EQ(m_pCreations->getQueuedSplitCheckCount(), 2u);
  m_pCreations->waitForSplitChecks();
}

} // namespace

} // namespace cell_creation_import_tests
