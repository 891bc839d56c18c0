// The catalog of harvestable and kinematic types the terrain asks while it reads tiles: read from
// set lists, refusing what cannot be read, and registered while the harvestable manager lives.
#include "gameplay/HarvestableCatalog.h"
#include "gameplay/HarvestableManager.h"

#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Kind = terrain::ITerrainHarvestableCatalog::Kind;

constexpr const char* kBush = "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d01";
constexpr const char* kCart = "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d02";
constexpr const char* kBoth = "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d03";

class HarvestableCatalogTest : public ::testing::Test {
protected:
  // The members are built before this body runs, so the DirectoryManager already exists when the
  // key is added.
  HarvestableCatalogTest() { DirectoryManager::addKey("$GAME_DATA", m_dir.str()); }
  std::string write(const std::string& sName, const std::string& sText) {
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // path is handed out.
    std::ofstream(m_dir / sName) << sText;
    return "$GAME_DATA/" + sName;
  }
  TempDir m_dir;
  DirectoryManager m_directories;
  LogCapture m_log{LogCapture::Asserts::Apart};
};

TEST_F(HarvestableCatalogTest, TypesComeFromTheirSetsAndBadEntriesAreSkipped) {
  // Four entries, of which the second and third lack a valid uuid; they are skipped one by one,
  // and kBoth after them is still read.
  const std::string sPlants =
      write("plants.json", std::string(R"({"harvestableList": [{"uuid": ")") + kBush +
                               R"("}, {"uuid": "not-a-uuid"}, {"name": "no uuid"}, {"uuid": ")" + kBoth +
                               R"("}]})");
  const std::string sCarts = write("carts.json", std::string(R"({"kinematicList": [{"uuid": ")") + kCart +
                                                     R"("}, {"uuid": ")" + kBoth + R"("}]})");
  const std::string sBroken = write("broken.json", R"({"harvestableList": [)");
  // The good set stands first, followed by one cut off in mid-array and one whose path climbs out
  // of the data root; neither may undo what the first one gave.
  const std::string sList =
      write("list.json", R"({"harvestableSetList": [{"name": ")" + sPlants + R"("}, {"name": ")" + sBroken +
                             R"("}, {"name": "$GAME_DATA/../../outside.json"}]})");
  const std::string sKinematicList =
      write("klist.json", R"({"kinematicSetList": [{"name": ")" + sCarts + R"("}]})");

  HarvestableCatalog catalog;
  // The order matters: kBoth is read as a harvestable here and becomes a kinematic with the next
  // list.
  catalog.loadSetList(sList, false);
  catalog.loadSetList(sKinematicList, true);
  struct Case {
    const char* szUuid;
    Kind eKind;
  };
  const Case arrCases[] = {{kBush, Kind::Harvestable},
                           {kCart, Kind::Kinematic},
                           {kBoth, Kind::Kinematic}, // read again from a kinematic set: the later family
                           {"3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d09", Kind::Unknown}};
  for (const Case& c : arrCases)
    EXPECT_EQ(catalog.getHarvestableKind(Uuid::fromString(c.szUuid)), c.eKind) << c.szUuid;
  // Bush, cart and kBoth; the second reading of kBoth replaces the first and adds no entry.
  EXPECT_EQ(catalog.size(), 3u);
  EXPECT_EQ(m_log.count("an entry has no valid uuid"), 2u);
  EXPECT_TRUE(m_log.contains("Failed to parse '" + sBroken + "':"));
  EXPECT_TRUE(m_log.contains("is not a data path inside its root"));
}

TEST_F(HarvestableCatalogTest, TheManagerRegistersItsCatalogWhileItLives) {
  // Holds only if no manager is alive from an earlier test, since the catalog is found through one
  // process-wide registration.
  EXPECT_EQ(terrain::TerrainHarvestableCatalog::get(), nullptr);
  {
    HarvestableManager manager;
    EXPECT_EQ(terrain::TerrainHarvestableCatalog::get(), &manager.getCatalog());
    // Lists this installation does not hold are passed over without a word.
    manager.loadTerrainCatalog();
    // The temporary data folder is empty, so there is no list to read.
    EXPECT_EQ(manager.getCatalog().size(), 0u);
    EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
  }
  EXPECT_EQ(terrain::TerrainHarvestableCatalog::get(), nullptr);
}

} // namespace
