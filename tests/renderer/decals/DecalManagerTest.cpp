// Decal set loading: a good list replaces the sets, a broken one keeps what was loaded.
#include "renderer/DecalManager.h"
#include "core/io/DirectoryManager.h"

#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

TEST(DecalManagerTest, LoadsSetsSkipsBadEntriesAndKeepsSetsOnAMalformedList) {
  TempDir dir;
  const std::string sPath = (dir / "decalsets.json").string();
  std::ofstream(sPath) << R"({ "decalSets": [
    { "name": "Stripes", "decals": [ { "name": "wide", "texture": "$GAME_DATA/Decals/wide.png" },
                                     { "name": "no texture" } ] },
    { "decals": [] },
    { "name": "Dots", "decals": [] } ] })";
  DecalManager manager;
  manager.loadDecalSets(sPath);
  ASSERT_EQ(manager.getDecalSets().size(), 2u);
  const DecalManager::DecalSet* pStripes = manager.findDecalSet("Stripes");
  ASSERT_NE(pStripes, nullptr);
  ASSERT_EQ(pStripes->vecDecals.size(), 1u);
  EXPECT_EQ(pStripes->vecDecals[0].sTexture, "$GAME_DATA/Decals/wide.png");
  EXPECT_NE(manager.findDecalSet("Dots"), nullptr);

  for (const char* szBroken : {"{ \"decalSets\": [", "{ \"decalSets\": 3 }", "[]"}) {
    std::ofstream(sPath, std::ios::trunc) << szBroken;
    manager.loadDecalSets(sPath);
    EXPECT_EQ(manager.getDecalSets().size(), 2u) << szBroken;
  }
  manager.loadDecalSets((dir / "missing.json").string());
  EXPECT_EQ(manager.getDecalSets().size(), 2u);
}

} // namespace
