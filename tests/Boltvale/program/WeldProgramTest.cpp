// A player welds two bodies through the real window: a block built on the ground stands; a second
// block built on the lift is let go by putting the lift down elsewhere and falls free; the weld
// tool taken from the hotbar picks the free block by its top face and, clicked on the standing
// block's top, asks the host to weld it there: the host's free block is then part of the standing
// block's body, on top of it.
#include "Boltvale/LuaTool.h"
#include "Boltvale/WeldTool.h"
#include "Boltvale/program/BuildingDriver.h"
#include "FrameReadBack.h"
#include "body/Lift.h"
#include "body/LiftManager.h"

#include <cmath>
#include <string>

namespace {

using namespace building_driver;

const Uuid kLiftTool = Uuid::fromString("5cc12f03-275e-4c8e-b013-79fc0f913e1b");
const Uuid kWelder = Uuid::fromString("3cbe7ddb-f57f-43e8-b2bd-18a6df88da12");
enum Slot : int32_t { kBlockSlot = 0, kLiftSlot = 5, kWelderSlot = 6 };

void pressSlot(int32_t iSlot) {
  key(SDL_Scancode(SDL_SCANCODE_1 + iSlot), SDLK_1 + iSlot, true);
  key(SDL_Scancode(SDL_SCANCODE_1 + iSlot), SDLK_1 + iSlot, false);
}
void click() {
  button(SDL_BUTTON_LEFT, true);
  button(SDL_BUTTON_LEFT, false);
}

std::shared_ptr<Lift> ownLift(MyPlayer& player) {
  std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayer(player.getPlayerId());
  return pPlayer && g_rigworkLiftManager != nullptr ? g_rigworkLiftManager->getLiftByOwner(pPlayer->m_uUserId)
                                                    : nullptr;
}

bool heldScriptedTool(MyPlayer& player) {
  return std::dynamic_pointer_cast<LuaTool>(player.getEquippedTool()) != nullptr;
}

std::shared_ptr<WeldTool> heldWelder(MyPlayer& player) {
  return std::dynamic_pointer_cast<WeldTool>(player.getEquippedTool());
}

// The newest host shape (the one a build just made).
std::shared_ptr<ChildShape> newestShape() {
  std::shared_ptr<ChildShape> pNewest;
  for (const auto& pShape : hostShapes())
    if (!pNewest || pShape->getId() > pNewest->getId()) pNewest = pShape;
  return pNewest;
}

TEST_F(BuildingProgram, APlayerWeldsAFreeBlockOntoAStandingOneWithTheWeldTool) {
  Vec3 ground(NAN), top(NAN), rest(NAN);
  Uuid block;
  std::shared_ptr<ChildShape> pStanding, pFree;
  size_t uShapes = 0;
  int iStill = 0;
  std::string sSeen; // what the step that failed last saw
  const Vec3 standingSpot(1.0f, 1.5f, 0.0f), liftSpot(-1.25f, 2.5f, 0.0f), liftAway(-3.5f, 0.75f, 0.0f);
  auto topOf = [](const std::shared_ptr<ChildShape>& pShape) {
    return pShape ? shapeCentre(*pShape) + Vec3(0.0f, 0.0f, 0.125f) : Vec3(NAN);
  };
  const std::vector<Step> vecSteps = {
      {"the view turns down to the ground", [](MyPlayer&) { move(0, 573); },
       [&](MyPlayer& player) {
         if (player.getPitch() > -0.7f || player.getLookTarget().valid == 0) return false;
         const Vec3 at = player.getPosition();
         ground = Vec3(at.x, at.y, player.getLookTarget().pointWorld.z());
         for (int32_t i = 0; i < MyPlayer::kConnectToolSlot && block.isNil(); ++i)
           if (g_rigworkShapeManager->isBlock(player.getHotbarItem(i))) block = player.getHotbarItem(i);
         player.setHotbarItem(kBlockSlot, block);
         player.setHotbarItem(kLiftSlot, kLiftTool);
         player.setHotbarItem(kWelderSlot, kWelder);
         return !block.isNil();
       }},
      {"key 1 takes the block and the view turns to the ground beside the player",
       [&](MyPlayer& player) {
         pressSlot(kBlockSlot);
         steer(player, groundCell(ground + standingSpot));
       },
       [&](MyPlayer& player) {
         return steer(player, groundCell(ground + standingSpot)) &&
                player.getConstruction().getValidity() == Construction::Valid;
       }},
      {"a click builds the standing block",
       [&](MyPlayer&) {
         uShapes = hostShapes().size();
         click();
       },
       [&](MyPlayer&) {
         if (hostShapes().size() != uShapes + 1) return false;
         pStanding = newestShape();
         return pStanding && pStanding->getBody() && pStanding->getBody()->isStaticBody();
       }},
      {"key 6 takes the lift and the view turns to where it goes",
       [&](MyPlayer& player) {
         pressSlot(kLiftSlot);
         steer(player, groundCell(ground + liftSpot));
       },
       [&](MyPlayer& player) {
         return steer(player, groundCell(ground + liftSpot)) && heldScriptedTool(player);
       }},
      {"a click puts the lift there", [](MyPlayer&) { click(); },
       [&](MyPlayer& player) {
         const std::shared_ptr<Lift> pLift = ownLift(player);
         if (!pLift || pLift->getBaseProxy() == nullptr) return false;
         const Vec3i at = pLift->getPosition();
         top = Vec3(float(at.x), float(at.y), float(at.z + pLift->getLevel() + 2)) * 0.25f;
         return true;
       }},
      {"key 1 takes the block and the view turns to the platform",
       [&](MyPlayer& player) {
         pressSlot(kBlockSlot);
         steer(player, top + Vec3(0.125f, 0.125f, 0.0f));
       },
       [&](MyPlayer& player) {
         return steer(player, top + Vec3(0.125f, 0.125f, 0.0f)) &&
                player.getLookTarget().type == PhysicsProxyType::Lift &&
                player.getConstruction().getValidity() == Construction::Valid;
       }},
      {"a click builds the second block on the lift",
       [&](MyPlayer&) {
         uShapes = hostShapes().size();
         click();
       },
       [&](MyPlayer&) {
         if (hostShapes().size() != uShapes + 1) return false;
         pFree = newestShape();
         return pFree && pFree->getBody() && pFree->getBody()->isOnLift();
       }},
      {"key 6 and a click put the lift down elsewhere",
       [&](MyPlayer& player) {
         pressSlot(kLiftSlot);
         steer(player, groundCell(ground + liftAway));
       },
       [&](MyPlayer& player) {
         if (!steer(player, groundCell(ground + liftAway)) || !heldScriptedTool(player)) return false;
         click();
         return true;
       }},
      {"the block on the old place falls free", [](MyPlayer&) {},
       [&](MyPlayer& player) {
         const std::shared_ptr<RigidBody> pBody = pFree->getBody();
         const std::shared_ptr<Lift> pLift = ownLift(player);
         sSeen =
             std::string("free block body ") +
             (pBody ? (pBody->isDynamicBody() ? "dynamic" : "static") : "none") +
             (pBody && pBody->isOnLift() ? " on the lift" : "") + " lift at " +
             (pLift ? std::to_string(pLift->getPosition().x) + "," + std::to_string(pLift->getPosition().y)
                    : std::string("none"));
         if (!pBody || !pBody->isDynamicBody()) return false;
         const Vec3 now = shapeCentre(*pFree);
         sSeen += " at " + std::to_string(now.x) + "," + std::to_string(now.y) + "," + std::to_string(now.z) +
                  " ground " + std::to_string(ground.z);
         // Some frames to land (where it lands on the terrain ground it may not quite settle).
         rest = now;
         return ++iStill > 40;
       }},
      {"key 7 takes the weld tool and the view turns to the free block's top",
       [&](MyPlayer& player) {
         pressSlot(kWelderSlot);
         steer(player, topOf(pFree));
       },
       [&](MyPlayer& player) {
         const std::shared_ptr<WeldTool> pTool = heldWelder(player);
         steer(player, topOf(pFree));
         return pTool && pTool->getPick().iShapeId == int32_t(pFree->getId()) &&
                player.getLookTarget().normalWorld.z() > 0.9f;
       }},
      {"a click picks the free block up", [](MyPlayer&) { click(); },
       [&](MyPlayer& player) {
         const std::shared_ptr<WeldTool> pTool = heldWelder(player);
         return pTool && pTool->getState() == WeldTool::kMoving;
       }},
      {"the view turns to the standing block's top, where the free one fits",
       [&](MyPlayer& player) { steer(player, topOf(pStanding)); },
       [&](MyPlayer& player) {
         const std::shared_ptr<WeldTool> pTool = heldWelder(player);
         return steer(player, topOf(pStanding)) && pTool && pTool->getShown().bPlacementValid;
       }},
      {"a click welds it there on the host", [](MyPlayer&) { click(); },
       [&](MyPlayer&) {
         const std::shared_ptr<ChildShape> pWelded = g_rigworkCreationManager->getChildShape(pFree->getId());
         if (!pWelded || !pWelded->getBody() || pWelded->getBody() != pStanding->getBody()) return false;
         // On the standing block's top, in that body's grid.
         EXPECT_EQ(pWelded->getPosition().z, pStanding->getPosition().z + 1);
         frame_readback::keepShot(frame_readback::readFrame(*g_rigwork), "h40-welded");
         return true;
       }},
  };
  std::string sFailed;
  ASSERT_EQ(run(playSteps(vecSteps, sFailed)), 0) << m_sLog;
  EXPECT_EQ(sFailed, "") << sSeen << "\n" << m_sLog.substr(m_sLog.size() > 20000 ? m_sLog.size() - 20000 : 0);
}

} // namespace
