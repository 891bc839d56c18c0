// A player welds two bodies through the real window: a block built on the ground stands; a second
// block built on the lift is let go by putting the lift down elsewhere and falls free; the weld
// tool taken from the hotbar picks the free block by its top face and, clicked on the standing
// block's top, asks the host to weld it there: the host's free block is then part of the standing
// block's body, on top of it. On the way the frames show what the tool shows: the picked block
// highlighted with a marker on its aimed face, and the moved block's ghost where it would go.
#include "Boltvale/player/LuaTool.h"
#include "Boltvale/player/WeldTool.h"
#include "Boltvale/program/BuildingDriver.h"
#include "FrameReadBack.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "gameplay/Tool.h"
#include "visualization/FirstPersonHands.h"
#include "visualization/Visualization.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <string>

namespace weld_program_test {

namespace {

using namespace building_driver;

const Uuid kLiftTool = Uuid::fromString("5cc12f03-275e-4c8e-b013-79fc0f913e1b");
const Uuid kWelder = Uuid::fromString("3cbe7ddb-f57f-43e8-b2bd-18a6df88da12");
enum Slot : int32_t { kBlockSlot = 0, kLiftSlot = 5, kWelderSlot = 6, kEmptySlot = 7 };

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

// A frame and the view it was drawn with.
struct Seen {
  frame_readback::Frame frame;
  Mat4 viewProjection = Mat4(1.0f);
};
Seen see() {
  Seen seen;
  seen.frame = frame_readback::readFrame(*g_rigwork);
  if (auto* pPlay = dynamic_cast<PlayState*>(g_rigwork->getCurrentState().get()))
    seen.viewProjection = Mat4(glm::mat4(pPlay->getProjectionMatrix()) * glm::mat4(pPlay->getViewMatrix()));
  return seen;
}

// The pixel a world point is drawn at (-1, -1 off the frame).
std::pair<int, int> pixelOf(const Seen& seen, const Vec3& point) {
  const glm::vec4 clip = glm::mat4(seen.viewProjection) * glm::vec4(point, 1.0f);
  if (clip.w < 0.1f) return {-1, -1};
  const int iX = int((clip.x / clip.w * 0.5f + 0.5f) * float(seen.frame.uWidth));
  const int iY = int((0.5f - clip.y / clip.w * 0.5f) * float(seen.frame.uHeight));
  if (iX < 0 || iY < 0 || iX >= int(seen.frame.uWidth) || iY >= int(seen.frame.uHeight)) return {-1, -1};
  return {iX, iY};
}

Visualization& visualization() { return *g_rigworkVisualization; }

// The look ray on the shape's top face.
bool aimsAt(MyPlayer& player, const ChildShape& shape) {
  const RaycastResult& look = player.getLookTarget();
  return look.valid != 0 && look.type == PhysicsProxyType::Body && shape.getBody() &&
         look.objectId == uint32_t(shape.getBody()->getBodyId()) && look.normalWorld.z() > 0.9f;
}

// How much bluer than red a pixel is.
int blueness(const std::array<int, 3>& c) { return c[2] - c[0]; }

// The newest host shape (the one a build just made).
std::shared_ptr<ChildShape> newestShape() {
  std::shared_ptr<ChildShape> pNewest;
  for (const auto& pShape : hostShapes())
    if (!pNewest || pShape->getId() > pNewest->getId()) pNewest = pShape;
  return pNewest;
}

TEST_F(BuildingProgram, APlayerWeldsAFreeBlockOntoAStandingOneWithTheWeldTool) {
  Vec3 ground(NAN), top(NAN), rest(NAN), plainTop(NAN);
  Uuid block;
  std::shared_ptr<ChildShape> pStanding, pFree;
  size_t uShapes = 0;
  int iStill = 0, iWait = 0;
  Seen plain, marked, empty, ghosted;
  Mat4 marker(1.0f);
  Vec3 ghostCentre(NAN);
  int32_t handsTool = -1, welderId = -2;
  std::vector<std::string> machineIdle;
  std::string sSeen, sMarkerSeen; // what the step that failed last saw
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
      {"with an empty hand the view turns to the free block's top",
       [&](MyPlayer& player) {
         player.setHotbarItem(kEmptySlot, Uuid());
         pressSlot(kEmptySlot);
         steer(player, topOf(pFree));
         iWait = 0;
       },
       [&](MyPlayer& player) {
         // The block may still stir on the ground: the view follows it.
         steer(player, topOf(pFree));
         if (!aimsAt(player, *pFree) || ++iWait < 6) return false;
         plain = see();
         plainTop = topOf(pFree);
         return plain.frame.valid();
       }},
      {"key 7 takes the weld tool: the free block shows highlighted with a marker on its top",
       [&](MyPlayer&) {
         pressSlot(kWelderSlot);
         iWait = 0;
       },
       [&](MyPlayer& player) {
         const std::shared_ptr<WeldTool> pTool = heldWelder(player);
         steer(player, topOf(pFree));
         if (!aimsAt(player, *pFree) || !pTool || pTool->getPick().iShapeId != int32_t(pFree->getId()) ||
             !visualization().isMarkerShown() || ++iWait < 6)
           return false;
         marked = see();
         marker = pTool->getShown().marker;
         // The welder's models: the hands hold it, and both machines play its moves from them.
         const FirstPersonHands* pHands = player.getHands().get();
         handsTool = pHands ? pHands->getLoadedTool().iId : -1;
         welderId = pTool->getTool() ? int32_t(pTool->getTool()->getId()) : -2;
         for (ToolAnimationMachine* pMachine : {&pTool->getFpMachine(), &pTool->getTpMachine()}) {
           const auto it = pMachine->m_mapStates.find("idle");
           machineIdle.push_back(it == pMachine->m_mapStates.end()
                                     ? std::string("none")
                                     : it->second.sAnimation + " " + std::to_string(it->second.fDuration));
         }
         {
           const RaycastResult& look = player.getLookTarget();
           const btTransform t = pFree->getBody()->getInterpolatedTransform();
           const btVector3 z = t.getBasis().getColumn(2);
           sMarkerSeen =
               "pick normal " + std::to_string(pTool->getPick().normal.x) +
               std::to_string(pTool->getPick().normal.y) + std::to_string(pTool->getPick().normal.z) +
               " cell " + std::to_string(pTool->getPick().cell.x) + "," +
               std::to_string(pTool->getPick().cell.y) + "," + std::to_string(pTool->getPick().cell.z) +
               " local normal " + std::to_string(look.normalLocal.x()) + "," +
               std::to_string(look.normalLocal.y()) + "," + std::to_string(look.normalLocal.z()) +
               " body z " + std::to_string(z.x()) + "," + std::to_string(z.y()) + "," +
               std::to_string(z.z()) + " marker at " + std::to_string(marker[3].x) + "," +
               std::to_string(marker[3].y) + "," + std::to_string(marker[3].z) + " hit " +
               std::to_string(look.pointWorld.x()) + "," + std::to_string(look.pointWorld.y()) + "," +
               std::to_string(look.pointWorld.z()) + " local hit " + std::to_string(look.pointLocal.x()) +
               "," + std::to_string(look.pointLocal.y()) + "," + std::to_string(look.pointLocal.z());
         }
         frame_readback::keepShot(marked.frame, "h40-weld-marker");
         return marked.frame.valid();
       }},
      {"the view turns to the standing block's top, where nothing shows yet",
       [&](MyPlayer& player) {
         steer(player, topOf(pStanding));
         iWait = 0;
       },
       [&](MyPlayer& player) {
         if (!steer(player, topOf(pStanding)) || ++iWait < 6) return false;
         empty = see();
         return empty.frame.valid();
       }},
      {"the view turns back to the free block's top", [&](MyPlayer& player) { steer(player, topOf(pFree)); },
       [&](MyPlayer& player) {
         const std::shared_ptr<WeldTool> pTool = heldWelder(player);
         steer(player, topOf(pFree));
         return aimsAt(player, *pFree) && pTool && pTool->getPick().iShapeId == int32_t(pFree->getId());
       }},
      {"a click picks the free block up", [](MyPlayer&) {},
       [&](MyPlayer& player) {
         // The block may still stir on the ground: the view follows it, and the click comes in a
         // frame in which the tool has it under the crosshair.
         const std::shared_ptr<WeldTool> pTool = heldWelder(player);
         steer(player, topOf(pFree));
         sSeen = "state " + std::to_string(pTool ? pTool->getState() : -1) + " pick " +
                 std::to_string(pTool ? pTool->getPick().iShapeId : -1);
         if (!pTool) return false;
         if (pTool->getState() == WeldTool::kIdle && aimsAt(player, *pFree) &&
             pTool->getPick().iShapeId == int32_t(pFree->getId()))
           click();
         return pTool->getState() == WeldTool::kMoving;
       }},
      {"the view turns to the standing block's top, where the free one's ghost shows",
       [&](MyPlayer& player) {
         steer(player, topOf(pStanding));
         iWait = 0;
       },
       [&](MyPlayer& player) {
         const std::shared_ptr<WeldTool> pTool = heldWelder(player);
         if (!steer(player, topOf(pStanding)) || !pTool || !pTool->getShown().bPlacementValid ||
             !visualization().getCreationVisualization().isDrawn() || ++iWait < 6)
           return false;
         ghosted = see();
         ghostCentre = shapeCentre(*pStanding) + Vec3(0.0f, 0.0f, 0.25f);
         frame_readback::keepShot(ghosted.frame, "h40-weld");
         return ghosted.frame.valid();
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
  if (!sFailed.empty()) return;

  EXPECT_EQ(handsTool, welderId);
  EXPECT_EQ(machineIdle, (std::vector<std::string>{"weldtool_idle 2.000000", "weldtool_idle 2.000000"}))
      << "first person, third person";

  // The highlight: the free block's top, plain before, turns bluer under the weld tool.
  auto onMarker = [&](float fX, float fY) { return Vec3(marker * Vec4(fX, fY, -0.012f, 1.0f)); };
  const auto middle = pixelOf(marked, onMarker(0.125f, 0.125f));
  const auto plainAt = pixelOf(plain, plainTop);
  ASSERT_GE(middle.first, 0);
  ASSERT_GE(plainAt.first, 0);
  const auto plainMiddle = plain.frame.at(plainAt.first, plainAt.second);
  const auto markedMiddle = marked.frame.at(middle.first, middle.second);
  EXPECT_GT(blueness(markedMiddle), blueness(plainMiddle) + 20)
      << "plain " << plainMiddle[0] << "," << plainMiddle[1] << "," << plainMiddle[2] << " highlighted "
      << markedMiddle[0] << "," << markedMiddle[1] << "," << markedMiddle[2];
  // The marker: a light blue frame on the aimed face (the highlighted face inside it is darker);
  // none of its colour shows there before the weld tool is taken. The block may still stir on the
  // ground, so the pixels are counted in a box round the face rather than at the frame's edge.
  auto markerLike = [](const std::array<int, 3>& c) { return c[1] > 215 && c[2] > 215 && c[0] < c[1] - 30; };
  auto markerPixels = [&](const Seen& seen, const std::pair<int, int>& at) {
    int iCount = 0;
    for (int dy = -40; dy <= 40; ++dy)
      for (int dx = -40; dx <= 40; ++dx) {
        const int iX = at.first + dx, iY = at.second + dy;
        iCount += iX >= 0 && iY >= 0 && iX < int(seen.frame.uWidth) && iY < int(seen.frame.uHeight) &&
                  markerLike(seen.frame.at(iX, iY));
      }
    return iCount;
  };
  EXPECT_GE(markerPixels(marked, middle), 60) << sMarkerSeen;
  EXPECT_EQ(markerPixels(plain, plainAt), 0);
  EXPECT_FALSE(markerLike(markedMiddle)) << "inside the frame the face shows";

  // The ghost: over the standing block, where the view showed what lies behind, the moved block
  // shows blue.
  const auto ghost = pixelOf(ghosted, ghostCentre);
  ASSERT_GE(ghost.first, 0);
  int iGhost = 0;
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) {
      const auto before = empty.frame.at(ghost.first + dx, ghost.second + dy);
      const auto after = ghosted.frame.at(ghost.first + dx, ghost.second + dy);
      iGhost += empty.frame.difference(ghosted.frame, uint32_t(ghost.first + dx),
                                       uint32_t(ghost.second + dy)) > 40 &&
                blueness(after) > blueness(before) - 10 && blueness(after) > 20;
    }
  EXPECT_GE(iGhost, 30) << "of the 49 pixels round the ghost's middle";

  // The save, opened again, holds the weld: one body with the one block on top of the other.
  auto weldedBody = [&block]() {
    if (g_rigworkCreationManager == nullptr) return false;
    for (int32_t iBody : g_rigworkCreationManager->getBodyIds()) {
      std::vector<Vec3i> vecCells;
      for (const auto& pShape : g_rigworkCreationManager->getBodyChildShapes(iBody))
        if (pShape->getUuid() == block) vecCells.push_back(pShape->getPosition());
      for (const Vec3i& a : vecCells)
        for (const Vec3i& b : vecCells)
          if (b == a + Vec3i(0, 0, 1)) return true;
    }
    return false;
  };
  bool bReopenedWelded = false;
  const std::string sSave = m_sSave;
  EXPECT_EQ(run(
                [&](PlayState&, MyPlayer&, int iFrame) {
                  bReopenedWelded = weldedBody();
                  return bReopenedWelded || iFrame > 400;
                },
                {"-open", sSave.c_str()}),
            0);
  EXPECT_TRUE(bReopenedWelded) << m_sLog;
}

} // namespace

} // namespace weld_program_test
