// Material ids from material_ids.json and the ground material at a world position.
#include "shape/MaterialIdManager.h"

#include "body/TerrainProxies.h"

#include "support/ShapeTestFixture.h"

namespace material_id_manager_test {

namespace {

// Checks how material names become numeric ids and how a world position becomes the id of the
// ground there. The id tests write material_ids.json first and then construct the manager, which
// reads the file as it is made, so a changed file needs a new manager. The ground test replaces
// the terrain with a lookup function that answers by world and cell, and the asset test puts a
// proxy straight into the manager's map. Zero is the answer for names without an id.
class MaterialIdManagerTest : public ShapeTestFixture {};

TEST_F(MaterialIdManagerTest, IdsFromTheFile) {
  write("Data/Objects/Database/material_ids.json", R"({"idList": [
      {"Default": 1, "Wood": 2.9, "Odd": -1, "Huge": 1e12, "Flag": true},
      {"Wood": 4},
      "skipped",
      {"Metal": "five", "Glass": 6}]})");
  MaterialIdManager materials;
  EXPECT_EQ(g_rigworkMaterialIdManager, &materials);
  EXPECT_EQ(materials.getMaterialId("Default"), 1u);
  EXPECT_EQ(materials.getMaterialId("Wood"), 4u); // the later object wins
  // The number is taken as a signed 32-bit value first: -1 keeps its bits and reads as 4294967295,
  // while 1e12 is held at the signed maximum, 2147483647.
  EXPECT_EQ(materials.getMaterialId("Odd"), 4294967295u);
  EXPECT_EQ(materials.getMaterialId("Huge"), 2147483647u);
  EXPECT_EQ(materials.getMaterialId("Flag"), 1u);
  EXPECT_EQ(materials.getMaterialId("Glass"), 6u);
  // An entry with a value of the wrong type is left out, so its name is unknown; "Glass" in the
  // same object is still taken.
  EXPECT_EQ(materials.getMaterialId("Metal"), 0u);
  // Names are matched with their case.
  EXPECT_EQ(materials.getMaterialId("wood"), 0u);
  // The index is the position in the list, counted from 0 with the refused entries included.
  EXPECT_TRUE(errorContains("idList[2] must be an object"));
  EXPECT_TRUE(errorContains("idList[3].Metal must be a number"));
}

// Ids that cannot be taken as they stand are named with their key and the id they become; a file
// without "Default" says that the default material id is 0.
TEST_F(MaterialIdManagerTest, FractionsRangeAndAMissingDefaultAreNamed) {
  struct Case {
    const char* szList;
    const char* szName;
    uint32_t uExpected;
    const char* szLine; // expected warning or error, after "Material id file '<path>': "
  };
  const Case cases[] = {
      {R"([{"Default": 1, "Wood": 2.9}])", "Wood", 2u,
       "idList[0].Wood is 2.9, not a whole number; taken as 2"},
      {R"([{"Default": 1}, {"Sand": -0.5}])", "Sand", 0u,
       "idList[1].Sand is -0.5, not a whole number; taken as 0"},
      {R"([{"Default": 1, "Huge": 1e12}])", "Huge", 2147483647u,
       "idList[0].Huge is 1e+12, beyond the 32-bit range; taken as 2147483647"},
      {R"([{"Wood": 2}])", "Default", 0u,
       "idList names no \"Default\" material; the default material id is 0"},
      {R"([])", "Default", 0u, "idList names no \"Default\" material; the default material id is 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szList);
    // Without this, a line logged for an earlier case could satisfy the check of a later one.
    clearLog();
    write("Data/Objects/Database/material_ids.json", std::string(R"({"idList": )") + c.szList + "}");
    MaterialIdManager materials;
    EXPECT_EQ(materials.getMaterialId(c.szName), c.uExpected);
    const std::string sLine =
        std::string("Material id file '$GAME_DATA/Objects/Database/material_ids.json': ") + c.szLine;
    // The table does not say which of the two severities a line has, so either will do.
    EXPECT_TRUE(errorContains(sLine) || warningContains(sLine)) << allErrors();
  }
  clearLog();
  // A negative whole number fits the 32-bit range and is taken without a message, unlike a
  // fraction.
  write("Data/Objects/Database/material_ids.json", R"({"idList": [{"Default": 1, "Wood": 2, "Odd": -1}]})");
  MaterialIdManager materials;
  EXPECT_TRUE(errors().empty() && warnings().empty()) << allErrors();
}

TEST_F(MaterialIdManagerTest, MissingFileGivesZeroIds) {
  MaterialIdManager materials;
  EXPECT_EQ(materials.getDefaultMaterialId(), 0u);
  EXPECT_TRUE(
      errorContains("Failed to parse '$GAME_DATA/Objects/Database/material_ids.json'. File not found!"));
}

TEST_F(MaterialIdManagerTest, GroundMaterialByRoundedPosition) {
  write("Data/Objects/Database/material_ids.json", R"({"idList": [{"Default": 3}]})");
  MaterialIdManager materials;
  GroundMaterialGrid surface;
  // The grid is indexed [x][y] within a cell of 64 by 64. Position x = -1 lies in cell -1 at local
  // 63, since -1 = -1 * 64 + 63, and y = 1 lies in cell 0 at local 1.
  surface.m_arrIds[63][1] = 11;
  surface.m_arrIds[0][0] = 12;
  std::vector<std::tuple<uint16_t, int, int>> queries;
  // The lookup gets cell coordinates, not positions. Only world 1 has terrain, with the cells (-1,
  // 0), (1, 0) and (2, 2) loaded; the last has no surface, and 150 falls in it because 150 / 64 is
  // 2 and a remainder.
  materials.setGroundLookup([&](uint16_t uWorld, int32_t x, int32_t y) {
    queries.emplace_back(uWorld, x, y);
    MaterialIdManager::GroundQuery q;
    q.m_bWorldHasTerrain = uWorld == 1;
    q.m_bCellLoaded = (x == -1 && y == 0) || (x == 1 && y == 0) || (x == 2 && y == 2);
    q.m_pSurface = (x == 2) ? nullptr : &surface;
    return q;
  });
  EXPECT_EQ(materials.getGroundMaterialId({-0.5f, 0.5f, 9.0f}, 1), 11u); // rounds to (-1, 1)
  EXPECT_EQ(queries.back(), std::make_tuple(uint16_t(1), -1, 0));
  EXPECT_EQ(materials.getGroundMaterialId({63.5f, 0.0f, 0.0f}, 1), 12u);    // rounds to 64: cell 1, local 0
  EXPECT_EQ(materials.getGroundMaterialId({150.0f, 150.0f, 0.0f}, 1), 0u);  // a cell without surface
  EXPECT_EQ(materials.getGroundMaterialId({500.0f, 0.0f, 0.0f}, 1), 3u);    // no such cell: "Default"
  EXPECT_EQ(materials.getGroundMaterialId({0.0f, 0.0f, 0.0f}, 0xFFFF), 3u); // no world
  EXPECT_TRUE(m_asserts->texts().empty());
}

TEST_F(MaterialIdManagerTest, AssetProxiesByUuid) {
  MaterialIdManager materials;
  const Uuid asset = uuid(kUuidA);
  EXPECT_EQ(materials.findAssetMaterial(asset), nullptr);
  TerrainAssetMaterialRecord record{5, 120.0f};
  // The static factory copies the uuid's bytes, the material id and the mass into the proxy;
  // putting it in the map by hand avoids the need for a terrain asset.
  materials.m_mapAssetProxies.emplace(asset, MaterialIdManager::createAssetProxy(asset, &record));
  auto pProxy = materials.findAssetMaterial(asset);
  ASSERT_NE(pProxy, nullptr);
  EXPECT_EQ(pProxy->m_arrAssetId, asset.m_arrBytes);
  EXPECT_EQ(pProxy->m_iMaterialId, 5);
  EXPECT_FLOAT_EQ(pProxy->m_fMass, 120.0f);
  EXPECT_EQ(pProxy->m_iObjectId, -1);
  // A null record is allowed and gives material id 0.
  EXPECT_EQ(MaterialIdManager::createAssetProxy(asset, nullptr)->m_iMaterialId, 0);
}

} // namespace

} // namespace material_id_manager_test
