// What a new survival world gives to gather, through the real window: the cells round the spawn grow
// trees, boulders and berry bushes, each drawn; the player stands before the nearest tree and turns
// to its trunk, whose bark fills the view where the hills and the sky would be without it.
#include "BuildingDriver.h"
#include "FrameReadBack.h"
#include "PlayerScript.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace building_driver;

const Uuid kTree = Uuid::fromString("ece518bb-a5fd-5508-ac84-089e76430a0c");
const Uuid kBoulder = Uuid::fromString("4822881c-f76e-51ce-86c4-d3bad7ea9329");
const Uuid kBush = Uuid::fromString("f9e598d1-a605-5862-b14c-bbcac3cf41b1");
const Uuid kBareBush = Uuid::fromString("23b50453-bc72-588b-baca-1e75db425b6d");

class SurvivalHarvestProgram : public BuildingProgram {
protected:
  SurvivalHarvestProgram() { m_bPlayAtFrameEnd = true; }

  void host(MyPlayer& player, const std::string& sCode) {
    int32_t iRef = 0;
    m_sErrors += player_script::runInPlayerScript(player, sCode, iRef, true);
  }

  std::string m_sErrors;
};

TEST_F(SurvivalHarvestProgram, ANewSurvivalWorldShowsTreesBouldersAndBushesRoundTheSpawn) {
  std::map<std::string, int> mapDrawn; // of each kind within 100 m of the spawn, those drawn
  int32_t iTree = -1;
  Vec3 tree(0.0f), stand(0.0f);
  int iWait = 0;
  frame_readback::Frame withTree;
  const std::vector<Step> vecSteps = {
      {"the cells round the spawn grow trees, boulders and bushes, each drawn", [](MyPlayer&) {},
       [&](MyPlayer& player) {
         if (g_rigworkHarvestableManager == nullptr) return false;
         mapDrawn.clear();
         float fNearest = 1e9f;
         const Vec3 at = player.getPosition();
         for (int32_t iId = 1; iId < 4096; ++iId) {
           const std::shared_ptr<Harvestable> p = g_rigworkHarvestableManager->getHarvestable(iId);
           if (!p || std::hypot(p->m_vPosition.x - at.x, p->m_vPosition.y - at.y) > 100.0f) continue;
           const char* szKind = p->m_uuid == kTree                             ? "tree"
                                : p->m_uuid == kBoulder                        ? "boulder"
                                : p->m_uuid == kBush || p->m_uuid == kBareBush ? "bush"
                                                                               : nullptr;
           if (szKind == nullptr || !g_rigworkHarvestableManager->hasGraphics(iId)) continue;
           ++mapDrawn[szKind];
           const float fDistance = std::hypot(p->m_vPosition.x - at.x, p->m_vPosition.y - at.y);
           if (p->m_uuid == kTree && fDistance < fNearest) {
             fNearest = fDistance;
             iTree = iId;
             tree = p->m_vPosition;
           }
         }
         return mapDrawn.size() == 3;
       }},
      {"the player stands before the nearest tree",
       [&](MyPlayer& player) {
         const Vec3 at = player.getPosition();
         Vec3 away(at.x - tree.x, at.y - tree.y, 0.0f);
         const float fLength = std::hypot(away.x, away.y);
         away = fLength > 0.01f ? away / fLength : Vec3(1.0f, 0.0f, 0.0f);
         stand = tree + away * 1.6f;
         char szCode[160];
         std::snprintf(szCode, sizeof(szCode),
                       "self.player.character:setWorldPosition( bv.vec3.new( %.3f, %.3f, %.3f ) )", stand.x,
                       stand.y, tree.z + 1.2f);
         host(player, szCode);
         iWait = 0;
       },
       [&](MyPlayer& player) {
         const Vec3 at = player.getPosition();
         return std::hypot(at.x - stand.x, at.y - stand.y) < 0.3f && ++iWait > 20;
       }},
      {"the view turns to the tree's trunk", [](MyPlayer&) {},
       [&](MyPlayer& player) { return look_steering::steer(player, tree + Vec3(0.0f, 0.0f, 1.2f)); }},
      {"the trunk is drawn in the middle of the view", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         if (++iWait < 10) return false;
         withTree = frame_readback::readFrame(*g_rigwork);
         frame_readback::keepShot(withTree, "survival-tree");
         return withTree.valid();
       }},
  };
  std::string sFailed;
  ASSERT_EQ(run(playSteps(vecSteps, sFailed), {"-open", "RANDOM"}), 0) << m_sLog;
  EXPECT_EQ(sFailed, "") << "drawn: " << mapDrawn["tree"] << " trees, " << mapDrawn["boulder"]
                         << " boulders, " << mapDrawn["bush"] << " bushes\n"
                         << m_sLog.substr(m_sLog.size() > 8000 ? m_sLog.size() - 8000 : 0);
  EXPECT_EQ(m_sErrors, "");
  EXPECT_NE(m_sLog.find("Game mode: Survival"), std::string::npos);
  ASSERT_TRUE(withTree.valid());
  // Looking level at the trunk from a step away: round and above the crosshair, where the hills
  // and the sky would be without the tree, the view is the tree's bark, neither green nor blue.
  int iBackground = 0, iCount = 0;
  for (int y = 360 - 80; y <= 360 + 40; y += 2)
    for (int x = 640 - 24; x <= 640 + 24; x += 2) {
      if (std::abs(x - 640) < 12 && std::abs(y - 360) < 12) continue;
      const std::array<int, 3> p = withTree.at(x, y);
      ++iCount;
      iBackground += (p[2] > p[0] + 20 && p[2] > p[1]) || (p[1] > p[0] + 6 && p[1] > p[2] + 6);
    }
  EXPECT_LT(iBackground, iCount / 10) << iBackground << " of " << iCount << " pixels are hills or sky";
}

} // namespace
