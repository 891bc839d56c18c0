// What a new survival world gives to gather, through the real window: the cells round the spawn grow
// trees, boulders and berry bushes, each drawn; the player stands before the nearest tree, turns to
// its trunk, takes the sledgehammer with key 0 and swings it with the mouse until the tree breaks:
// the wood lands in the inventory, and where the trunk was drawn the view now shows what lay behind.
#include "Boltvale/SledgehammerTool.h"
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
const char* const kWood = "9c420c36-4831-5df0-9c54-7c1f02822028";

class SurvivalHarvestProgram : public BuildingProgram {
protected:
  SurvivalHarvestProgram() { m_bPlayAtFrameEnd = true; }

  void host(MyPlayer& player, const std::string& sCode) {
    int32_t iRef = 0;
    m_sErrors += player_script::runInPlayerScript(player, sCode, iRef, true);
  }

  std::string m_sErrors;
};

// How many of the local player's inventory slots' items are of a kind.
int64_t inventoryCount(MyPlayer& player, const char* szUuid) {
  std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager ? g_rigworkPlayerManager->getPlayer(player.getPlayerId()) : nullptr;
  const Container* pInventory =
      pPlayer && g_rigworkContainerManager2
          ? g_rigworkContainerManager2->getContainer(pPlayer->m_iInventoryContainerId)
          : nullptr;
  int64_t iCount = 0;
  for (uint16_t u = 0; pInventory && u < pInventory->getSize(); ++u) {
    const ContainerSlot& slot = pInventory->getSlot(u);
    if (!slot.isEmpty() && slot.uuid.toString() == szUuid) iCount += slot.uQuantity;
  }
  return iCount;
}

std::shared_ptr<SledgehammerTool> heldHammer(const MyPlayer& player) {
  auto pHammer = std::dynamic_pointer_cast<SledgehammerTool>(player.getEquippedTool());
  return pHammer && pHammer->getSwingDuration(0) > 0.0f ? pHammer : nullptr;
}

TEST_F(SurvivalHarvestProgram, ANewSurvivalWorldShowsTreesBouldersAndBushesAndATreeIsChoppedForWood) {
  std::map<std::string, int> mapDrawn; // of each kind within 100 m of the spawn, those drawn
  int32_t iTree = -1;
  Vec3 tree(0.0f), stand(0.0f);
  int64_t iWoodBefore = -1;
  int iWait = 0, iBlows = 0;
  frame_readback::Frame withTree, withoutTree;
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
      {"key 0 takes the sledgehammer",
       [](MyPlayer&) {
         key(SDL_SCANCODE_0, SDLK_0, true);
         key(SDL_SCANCODE_0, SDLK_0, false);
       },
       [&](MyPlayer& player) {
         const std::shared_ptr<SledgehammerTool> pHammer = heldHammer(player);
         if (!pHammer || !pHammer->isActive() || pHammer->getTpMachine().m_sCurrent != "idle") return false;
         withTree = frame_readback::readFrame(*g_rigwork);
         frame_readback::keepShot(withTree, "survival-tree");
         iWoodBefore = inventoryCount(player, kWood);
         return withTree.valid();
       }},
      {"blows of the hammer break the tree and its wood lands in the inventory", [](MyPlayer&) {},
       [&](MyPlayer& player) {
         if (inventoryCount(player, kWood) > iWoodBefore &&
             !g_rigworkHarvestableManager->getHarvestable(iTree))
           return true;
         const std::shared_ptr<SledgehammerTool> pHammer = heldHammer(player);
         if (pHammer && pHammer->getTpMachine().m_sCurrent == "idle" && iBlows < 12) {
           ++iBlows;
           button(SDL_BUTTON_LEFT, true);
           button(SDL_BUTTON_LEFT, false);
         }
         return false;
       }},
      {"where the trunk was drawn the view shows what lay behind", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         if (++iWait < 10) return false;
         withoutTree = frame_readback::readFrame(*g_rigwork);
         frame_readback::keepShot(withoutTree, "survival-tree-chopped");
         return withoutTree.valid();
       }},
  };
  std::string sFailed;
  ASSERT_EQ(run(playSteps(vecSteps, sFailed), {"-open", "RANDOM"}), 0) << m_sLog;
  EXPECT_EQ(sFailed, "") << "drawn: " << mapDrawn["tree"] << " trees, " << mapDrawn["boulder"]
                         << " boulders, " << mapDrawn["bush"] << " bushes; " << iBlows << " blows\n"
                         << m_sLog.substr(m_sLog.size() > 8000 ? m_sLog.size() - 8000 : 0);
  EXPECT_EQ(m_sErrors, "");
  EXPECT_NE(m_sLog.find("Game mode: Survival"), std::string::npos);
  ASSERT_TRUE(withTree.valid() && withoutTree.valid());
  // The trunk filled the middle of the view: most of the pixels round the crosshair change once it
  // is gone (the crosshair itself stays).
  int iChanged = 0, iCount = 0;
  for (int y = 360 - 60; y <= 360 + 60; y += 2)
    for (int x = 640 - 30; x <= 640 + 30; x += 2) {
      if (std::abs(x - 640) < 12 && std::abs(y - 360) < 12) continue;
      const std::array<int, 3> a = withTree.at(x, y), b = withoutTree.at(x, y);
      ++iCount;
      iChanged += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 30;
    }
  EXPECT_GT(iChanged, iCount / 2) << iChanged << " of " << iCount;
}

} // namespace
