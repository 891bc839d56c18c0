/*
 * Checks how a terrain surface sets itself up: its pool of 512 tiles, its ground materials and its
 * link to the render system. The fixture registers the data directories, then builds an
 * uninitialised surface, and each test calls initialize with the material path it needs. The
 * render system is reached through the fixture's render state and holds pointers to the texture
 * arrays inside a surface, so the tests compare addresses.
 */
#include "support/TempDir.h"

#include "core/Assert.h"
#include "core/io/DirectoryManager.h"
#include "renderer/TerrainSurfaceRenderSystem.h"
#include "support/AssertCapture.h"
#include "support/LogCapture.h"
#include "world/Terrain3Surface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>

namespace terrain3_surface_test {

namespace {

class Terrain3SurfaceTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    // Building a std::string from null is undefined, so set-up stops here when the variable is
    // missing.
    ASSERT_NE(szData, nullptr);
    m_log.emplace();
    DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
    DirectoryManager::addKey("$SURVIVAL_DATA", m_dir.str());
    m_pSurface = std::make_unique<terrain::Terrain3Surface>();
  }
  void TearDown() override {
    // The surface goes first, so the log capture is still in place while its destructor runs.
    m_pSurface.reset();
    m_log.reset();
  }
  TempDir m_dir;
  std::optional<LogCapture> m_log;
  DirectoryManager m_directories;
  RenderStateManager m_renderState;
  std::unique_ptr<terrain::Terrain3Surface> m_pSurface;
};

TEST_F(Terrain3SurfaceTest, SlotsAreNamedAndHandedOutInOrder) {
  m_pSurface->initialize("");
  EXPECT_EQ(m_pSurface->m_groundMaterials.m_sPath, terrain::Terrain3Surface::kStandardMaterialSet);
  EXPECT_EQ(m_pSurface->m_groundMaterials.m_diffuse.size(), 3u);
  for (uint32_t i : {0u, 10u, 511u}) {
    EXPECT_EQ(m_pSurface->m_tiles[i].m_sName, "TerrainSurfaceTile_" + std::to_string(i));
    EXPECT_EQ(m_pSurface->m_tiles[i].m_uTileIdx, i);
  }
  // Fatal on a wrong size, because the takeTile results below are dereferenced unchecked.
  ASSERT_EQ(m_pSurface->m_freeTiles.size(), 512u);
  EXPECT_EQ(m_pSurface->takeTile()->m_uTileIdx, 0u);
  terrain::Terrain3Tile* pOne = m_pSurface->takeTile();
  EXPECT_EQ(pOne->m_uTileIdx, 1u);
  EXPECT_EQ(m_pSurface->takeTile()->m_uTileIdx, 2u);
  // With tiles 0 to 2 taken, a returned tile 1 must come out again ahead of the untouched tile 3.
  m_pSurface->giveBackTile(pOne);
  EXPECT_EQ(m_pSurface->takeTile()->m_uTileIdx, 1u);
  // Three tiles are held here, so this drains the other 509, after which takeTile reports
  // exhaustion with null.
  while (!m_pSurface->m_freeTiles.empty())
    m_pSurface->takeTile();
  EXPECT_EQ(m_pSurface->takeTile(), nullptr);

  TerrainSurfaceRenderSystem* pSystem = m_renderState.m_pTerrainSurfaceRenderSystem;
  ASSERT_NE(pSystem, nullptr) << "the first set-up creates the render system";
  EXPECT_EQ(pSystem->m_pDiffuse, &m_pSurface->m_groundMaterials.m_diffuse);
  EXPECT_EQ(pSystem->getSlotCount(), 512);
}

TEST_F(Terrain3SurfaceTest, MaterialPathsThatFailFallBackToTheStandardSet) {
  // This set has one texture entry instead of three, and that entry lacks its normalMap.
  std::ofstream(m_dir / "broken.json")
      << R"({"groundMaterials": {"textures": [{"diffuse": "a.tga", "asgMap": "b.tga"}]}})";
  std::ofstream(m_dir / "own.json") << R"({"groundMaterials": {"textures": [
      {"diffuse": "a.tga", "asgMap": "b.tga", "normalMap": "c.tga"},
      {"diffuse": "d.tga", "asgMap": "e.tga", "normalMap": "f.tga"},
      {"diffuse": "g.tga", "asgMap": "h.tga", "normalMap": "i.tga"}]}})";
  m_pSurface->initialize("$SURVIVAL_DATA/broken.json");
  EXPECT_EQ(m_pSurface->m_groundMaterials.m_sPath, terrain::Terrain3Surface::kStandardMaterialSet);

  terrain::Terrain3Surface other;
  {
    AssertCapture silenced;
    other.initialize("$SURVIVAL_DATA/own.json"); // the first surface holds every render slot
  }
  EXPECT_EQ(other.m_groundMaterials.m_sPath, "$SURVIVAL_DATA/own.json");
  // Entries keep the order of the file, one array per kind of map.
  EXPECT_EQ(other.m_groundMaterials.m_normalMap, (TerrainTextureArray{"c.tga", "f.tga", "i.tga"}));
  // -1 marks a tile that got no render slot; the materials load all the same.
  EXPECT_EQ(other.m_tiles[0].m_iRenderSlot, -1);
  EXPECT_EQ(m_renderState.m_pTerrainSurfaceRenderSystem->m_pNormalMap, &other.m_groundMaterials.m_normalMap)
      << "each set-up hands its own arrays to the render system";
}

} // namespace

} // namespace terrain3_surface_test
