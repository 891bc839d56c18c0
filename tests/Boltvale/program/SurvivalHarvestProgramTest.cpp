// What a new survival world gives to gather, through the real window: the cells round the spawn grow
// trees, boulders and berry bushes, each drawn; the player stands before the nearest tree and turns
// to its trunk, whose bark fills the view where the hills and the sky would be without it.
#include "Boltvale/player/SledgehammerTool.h"
#include "BuildingDriver.h"
#include "FrameReadBack.h"
#include "PlayerScript.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace survival_harvest_program_test {

namespace {

using namespace building_driver;

const Uuid kTree = Uuid::fromString("ece518bb-a5fd-5508-ac84-089e76430a0c");
const Uuid kBoulder = Uuid::fromString("4822881c-f76e-51ce-86c4-d3bad7ea9329");
const Uuid kBush = Uuid::fromString("f9e598d1-a605-5862-b14c-bbcac3cf41b1");
const Uuid kBareBush = Uuid::fromString("23b50453-bc72-588b-baca-1e75db425b6d");
const Uuid kWood = Uuid::fromString("9c420c36-4831-5df0-9c54-7c1f02822028");

// How many of the item the host's inventory of the local player holds (-1 without one).
int64_t hostCount(MyPlayer& player, const Uuid& item) {
  const std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->getPlayer(player.getPlayerId()) : nullptr;
  const Container* pInventory =
      pPlayer && g_rigworkContainerManager2
          ? g_rigworkContainerManager2->getContainer(pPlayer->m_iInventoryContainerId)
          : nullptr;
  if (pInventory == nullptr) return -1;
  int64_t iCount = 0;
  for (uint16_t u = 0; u < pInventory->getSize(); ++u)
    if (pInventory->getSlot(u).uuid == item) iCount += pInventory->getSlot(u).uQuantity;
  return iCount;
}

class SurvivalHarvestProgram : public BuildingProgram {
protected:
  SurvivalHarvestProgram() { m_bPlayAtFrameEnd = true; }

  void host(MyPlayer& player, const std::string& sCode) {
    int32_t iRef = 0;
    m_sErrors += player_script::runInPlayerScript(player, sCode, iRef, true);
  }

  std::string m_sErrors;
};

// The nearest tree a new survival world grows round the spawn, and where the player stands before it.
struct TreeVisit {
  std::map<std::string, int> mapDrawn; // of each kind within 100 m of the spawn, those drawn
  int32_t iTree = -1;
  Vec3 tree{0.0f}, stand{0.0f};
  int iWait = 0;
};

// The steps to the nearest tree: the world round the spawn grows trees, boulders and bushes, each
// drawn; the player is stood a step from the nearest tree and turns to its trunk.
std::vector<Step> toTheNearestTree(TreeVisit& visit,
                                   std::function<void(MyPlayer&, const std::string&)> host) {
  return {
      {"the cells round the spawn grow trees, boulders and bushes, each drawn", [](MyPlayer&) {},
       [&visit](MyPlayer& player) {
         if (g_rigworkHarvestableManager == nullptr) return false;
         visit.mapDrawn.clear();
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
           ++visit.mapDrawn[szKind];
           const float fDistance = std::hypot(p->m_vPosition.x - at.x, p->m_vPosition.y - at.y);
           if (p->m_uuid == kTree && fDistance < fNearest) {
             fNearest = fDistance;
             visit.iTree = iId;
             visit.tree = p->m_vPosition;
           }
         }
         return visit.mapDrawn.size() == 3;
       }},
      {"the player stands before the nearest tree",
       [&visit, host](MyPlayer& player) {
         const Vec3 at = player.getPosition();
         Vec3 away(at.x - visit.tree.x, at.y - visit.tree.y, 0.0f);
         const float fLength = std::hypot(away.x, away.y);
         away = fLength > 0.01f ? away / fLength : Vec3(1.0f, 0.0f, 0.0f);
         visit.stand = visit.tree + away * 1.6f;
         char szCode[160];
         std::snprintf(szCode, sizeof(szCode),
                       "self.player.character:setWorldPosition( bv.vec3.new( %.3f, %.3f, %.3f ) )",
                       visit.stand.x, visit.stand.y, visit.tree.z + 1.2f);
         host(player, szCode);
         visit.iWait = 0;
       },
       [&visit](MyPlayer& player) {
         const Vec3 at = player.getPosition();
         return std::hypot(at.x - visit.stand.x, at.y - visit.stand.y) < 0.3f && ++visit.iWait > 20;
       }},
      {"the view turns to the tree's trunk", [](MyPlayer&) {},
       [&visit](MyPlayer& player) {
         return look_steering::steer(player, visit.tree + Vec3(0.0f, 0.0f, 1.2f));
       }},
  };
}

TEST_F(SurvivalHarvestProgram, ANewSurvivalWorldShowsTreesBouldersAndBushesRoundTheSpawn) {
  TreeVisit visit;
  int iWait = 0;
  frame_readback::Frame withTree;
  std::vector<Step> vecSteps =
      toTheNearestTree(visit, [this](MyPlayer& player, const std::string& sCode) { host(player, sCode); });
  vecSteps.insert(vecSteps.end(),
                  {
                      {"the trunk is drawn in the middle of the view", [&](MyPlayer&) { iWait = 0; },
                       [&](MyPlayer&) {
                         if (++iWait < 10) return false;
                         withTree = frame_readback::readFrame(*g_rigwork);
                         frame_readback::keepShot(withTree, "survival-tree");
                         return withTree.valid();
                       }},
                  });
  std::map<std::string, int>& mapDrawn = visit.mapDrawn;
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

// A new survivor gathers with what it starts with: the sledgehammer of its starting hotbar, taken
// by its key, swings at the nearest tree while the button is held until the tree breaks, and the
// tree's wood comes into the inventory.
TEST_F(SurvivalHarvestProgram, ANewSurvivorChopsTheNearestTreeWithTheStartingSledgehammerForWood) {
  TreeVisit visit;
  int32_t iHammerKey = -1;
  int64_t iWoodBefore = -1, iWoodAfter = -1;
  std::vector<Step> vecSteps =
      toTheNearestTree(visit, [this](MyPlayer& player, const std::string& sCode) { host(player, sCode); });
  vecSteps.insert(vecSteps.end(),
                  {
                      {"the sledgehammer's key of the starting hotbar takes it into the hands",
                       [&](MyPlayer& player) {
                         for (int32_t i = 0; i < 10 && iHammerKey < 0; ++i)
                           if (player.getHotbarItem(i) == SledgehammerTool::kItem) iHammerKey = i;
                         if (iHammerKey < 0) return;
                         key(SDL_Scancode(SDL_SCANCODE_1 + iHammerKey), SDLK_1 + iHammerKey, true);
                         key(SDL_Scancode(SDL_SCANCODE_1 + iHammerKey), SDLK_1 + iHammerKey, false);
                       },
                       [&](MyPlayer& player) {
                         const auto pHammer =
                             std::dynamic_pointer_cast<SledgehammerTool>(player.getEquippedTool());
                         iWoodBefore = hostCount(player, kWood);
                         return iHammerKey >= 0 && pHammer && pHammer->getSwingDuration(0) > 0.0f &&
                                iWoodBefore >= 0 &&
                                look_steering::steer(player, visit.tree + Vec3(0.0f, 0.0f, 1.2f));
                       }},
                      {"the button held swings blow after blow until the tree breaks and its wood comes in",
                       [](MyPlayer&) { button(SDL_BUTTON_LEFT, true); },
                       [&](MyPlayer& player) {
                         iWoodAfter = hostCount(player, kWood);
                         if (g_rigworkHarvestableManager->getHarvestable(visit.iTree) != nullptr ||
                             iWoodAfter <= iWoodBefore)
                           return false;
                         button(SDL_BUTTON_LEFT, false);
                         return true;
                       },
                       "h158-survival-tree-chopped"},
                  });
  std::string sFailed;
  ASSERT_EQ(run(playSteps(vecSteps, sFailed), {"-open", "RANDOM"}), 0) << m_sLog;
  EXPECT_EQ(sFailed, "") << "hammer key " << iHammerKey << ", wood " << iWoodBefore << " then " << iWoodAfter
                         << "\n"
                         << m_sLog.substr(m_sLog.size() > 8000 ? m_sLog.size() - 8000 : 0);
  EXPECT_EQ(m_sErrors, "");
  // The tree's whole yield, six wood, on top of the ten a survivor starts with.
  EXPECT_EQ(iWoodBefore, 10);
  EXPECT_EQ(iWoodAfter, 16);
}

} // namespace

} // namespace survival_harvest_program_test
