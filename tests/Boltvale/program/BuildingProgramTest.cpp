// A player builds, wires and paints in the whole program: the real window's event queue carries synthesised
// keys, mouse moves and clicks to the local player, whose requests the host builds. After each step the
// host's world holds the change, and a reopened save still holds what was built.
#include "Boltvale/program/BuildingDriver.h"
#include "Boltvale/program/FrameReadBack.h"

#include "Boltvale/net/CharacterManagerClient.h"
#include "Boltvale/player/PaintTool.h"
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "character/CharacterSeatHooks.h"
#include "character/RagDoll3.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <glm/gtc/quaternion.hpp>

namespace building_program_test {

namespace {

using namespace building_driver;

// The steps share one growing state: the ground point, the row's block centres and the two linked
// parts are each found by one step and read by later ones, so the order of the list is part of the
// test. It plays the list with a loop of its own, because it also counts the shapes on each frame.
// The program is then run a second time on the save the first run left.
TEST_F(BuildingProgram,
       APlayerBuildsARowTurnsAPartWiresASwitchToALightUsesItPaintsBreaksWalksZoomsAndTheSaveKeepsIt) {
  // Where the play-frame hook stands between frames: uStep is the step being played, and
  // iStepFrames counts the frames it has had. A zero in iStepFrames means that the step's act is
  // still to run.
  size_t uStep = 0;
  int iStepFrames = 0;
  std::string sFailed;
  Uuid block, part;
  int32_t iBlockSlot = -1, iPartSlot = -1;
  // The number of blocks of the chosen kind just before the first building click. The building
  // steps compare with this number plus one, two and three, so each asks for exactly one more
  // block than the step before.
  size_t uBefore = 0;
  int32_t iRotationBefore = 0;
  // The preview's axes after Q has turned it, kept so that the next step can find the built part
  // with the same uuid and the same orientation.
  Vec3i partZ, partX;
  Vec3 start(0.0f);
  // This must differ from the aimed block's own colour, or the painting step would be done without
  // any paint. The step asserts this before it clicks.
  constexpr uint32_t kPaint = 0xFF2040C0u;
  const Uuid kSwitch = Uuid::fromString("c8c15449-e14c-54f6-8a03-e4d691feaa6d");
  const Uuid kLamp = Uuid::fromString("adaebf9c-1f01-5548-b46a-e8d7f235ca20"); // the headlight
  std::shared_ptr<ControllerBase> pSwitch, pLamp;
  std::shared_ptr<ChildShape> pAimed;
  // The row's cells on the ground, in the world: the first half a metre to the right and a metre
  // and a half ahead of the character, the others along +x.
  Vec3 ground(NAN);
  // Filled in building order by the steps that see a new block appear. The centres are copies
  // taken at that moment, so later steps aim at where a block stood when it was built, even after
  // the second one has been broken.
  std::vector<Vec3> vecRow; // the centres of the row's blocks
  // Reads ground when it is called, so it may be defined while ground is still NaN; a step must
  // have set ground before the result can be aimed at. The index moves it by one block's width:
  // cell(0) is taken 0.5 to the right of the character, cell(1) 0.75 and cell(2) 1.0, with 1.5
  // ahead for all three.
  auto cell = [&](int i) { return groundCell(ground + Vec3(0.5f + 0.25f * float(i), 1.5f, 0.0f)); };
  // An index that has no block yet gives NaN instead of reading past the end. A distance to NaN
  // compares false, so a step that asks for such a block is simply not done.
  auto rowBlock = [&](size_t i) { return i < vecRow.size() ? vecRow[i] : Vec3(NAN); };
  // The centre of the block nearest a point.
  auto nearestBlock = [&](const Vec3& point) {
    // The search starts at NaN, and a comparison with NaN is false, so the negated >= below lets
    // the first block in; a plain < would reject it and leave the result NaN. After that a block
    // at an equal or greater distance is passed over. With no block in the world the result stays
    // NaN.
    Vec3 best(NAN);
    for (const auto& pShape : hostShapes())
      if (pShape->getUuid() == block &&
          !(glm::distance(shapeCentre(*pShape), point) >= glm::distance(best, point)))
        best = shapeCentre(*pShape);
    return best;
  };
  // A finished turn says where the view points but not what the ray meets first, so the steps ask
  // this as well. The centimetre of tolerance is far below the 0.25 between neighbouring blocks,
  // so a neighbour cannot pass for the block asked for.
  auto aimsAtBlock = [&](MyPlayer& player, size_t i) {
    const std::shared_ptr<ChildShape> pShape = aimedShape(player);
    return pShape != nullptr && pShape->getUuid() == block &&
           glm::distance(shapeCentre(*pShape), rowBlock(i)) < 0.01f;
  };

  // Counts over all the bodies of the host's world, so the result does not depend on whether the
  // blocks were joined into one body or stand on several.
  auto count = [](const Uuid& uuid) {
    size_t u = 0;
    for (const auto& pShape : hostShapes())
      u += pShape->getUuid() == uuid ? 1 : 0;
    return u;
  };
  // Both events go into the queue in the same frame, the press first. Steps that hold a button
  // while the view turns call button() themselves and leave the release to a later step.
  auto click = [](uint8_t uButton) {
    button(uButton, true);
    button(uButton, false);
  };
  // The lambdas take the test's locals by reference: the list is written down before the ground,
  // the slots or the parts are known, and each value is read when its step runs. Some done checks
  // also store what later steps need. They are asked again on every frame until they hold, so they
  // store such one-time results just before they return true.
  const std::vector<Step> vecSteps = {
      {"the character stands and the view turns down with the mouse", [](MyPlayer&) { move(0, 726); },
       [&](MyPlayer& player) {
         // The turn is spread over frames, so the ground is not taken from the first ray that hits
         // something: the pitch must have come down to -1 or below and the ray must have a target.
         if (player.getPitch() > -1.0f || player.getLookTarget().valid == 0) return false;
         const Vec3 at = player.getPosition();
         // The x and y are the character's and the height is that of the point the ray met, so the
         // cells are measured from beneath the character at ground level. It is taken once and
         // does not follow the character when it walks later.
         ground = Vec3(at.x, at.y, player.getLookTarget().pointWorld.z());
         return true;
       }},
      {"the view turns to the row's first cell", [&](MyPlayer& player) { steer(player, cell(0)); },
       [&](MyPlayer& player) { return steer(player, cell(0)); }},
      {"a number key selects the hotbar's block",
       [&](MyPlayer& player) {
         // The loop runs to the end on purpose: each block found replaces the last, while the part
         // keeps the first slot found. With blocks on slots 0 and 3 and parts on 1 and 2,
         // iBlockSlot ends as 3 and iPartSlot as 1.
         for (int32_t i = 0; i < MyPlayer::kPaintToolSlot; ++i) {
           const Uuid item = player.getHotbarItem(i);
           // An empty slot is neither kind. Without this line it would go on to the tests below,
           // where whatever is not a block counts as the part.
           if (item.isNil() || g_rigworkShapeManager == nullptr) continue;
           // The last block, so that the key chooses it over the first slot's.
           if (g_rigworkShapeManager->isBlock(item)) iBlockSlot = i, block = item;
           if (!g_rigworkShapeManager->isBlock(item) && iPartSlot < 0) iPartSlot = i, part = item;
         }
         // A failed ASSERT returns from this lambda alone, so the key is not pressed and the step
         // then runs out its frames, which ends the run through sFailed. A slot still at -1, when
         // the hotbar has no block, is caught here too.
         ASSERT_GE(iBlockSlot, 1) << "the test wants a block away from the first slot";
         // The digit keys 1 to 9 follow one another both in the scancodes and in the key symbols,
         // so the slot index is added to the first: slot 3 gives the key 4.
         key(SDL_Scancode(SDL_SCANCODE_1 + iBlockSlot), SDLK_1 + iBlockSlot, true);
         key(SDL_Scancode(SDL_SCANCODE_1 + iBlockSlot), SDLK_1 + iBlockSlot, false);
       },
       [&](MyPlayer& player) {
         // Selecting the slot is not enough for the next step. The preview must also have found a
         // valid place where the view aims, because the click that follows is sent once and not
         // repeated.
         return player.getInventory().getSelectedSlot() == iBlockSlot &&
                player.getConstruction().getValidity() == Construction::Valid;
       }},
      {"a click on the ground builds the first block",
       [&](MyPlayer&) {
         // Counted before the click goes out, so that the new block cannot already be part of the
         // number it is compared with.
         uBefore = count(block);
         click(SDL_BUTTON_LEFT);
       },
       [&](MyPlayer&) {
         // The click is a request that the host answers some frames later, so the count is asked
         // for again on each frame. Nothing is stored until it has changed.
         if (count(block) != uBefore + 1) return false;
         // Half a block's height above the cell is where the centre of a 0.25 block resting on the
         // ground belongs. The block nearest that point is the one just built, which tells it from
         // blocks that stood there before.
         vecRow.push_back(nearestBlock(cell(0) + Vec3(0.0f, 0.0f, 0.125f)));
         return true;
       }},
      // The row goes to the right, a cell at a time: the ground beside the last block is aimed at.
      {"the view turns to the next cell", [&](MyPlayer& player) { steer(player, cell(1)); },
       [&](MyPlayer& player) {
         // The order matters here: steer has to come first. If the preview were asked first, the
         // && would skip the turn on each frame with an invalid preview, and the view would stop
         // short of the cell.
         return steer(player, cell(1)) && player.getConstruction().getValidity() == Construction::Valid;
       }},
      {"a second click builds the next block of the row", [&](MyPlayer&) { click(SDL_BUTTON_LEFT); },
       [&](MyPlayer&) {
         // Compared with the count before the first block, not with the last one, so a click that
         // built two blocks or none would both leave this step unfinished.
         if (count(block) != uBefore + 2) return false;
         vecRow.push_back(nearestBlock(cell(1) + Vec3(0.0f, 0.0f, 0.125f)));
         return true;
       }},
      {"the view turns to the third cell", [&](MyPlayer& player) { steer(player, cell(2)); },
       [&](MyPlayer& player) {
         return steer(player, cell(2)) && player.getConstruction().getValidity() == Construction::Valid;
       }},
      {"a third click builds the third", [&](MyPlayer&) { click(SDL_BUTTON_LEFT); },
       [&](MyPlayer&) {
         // With all three centres known, the spacing is compared as a vector, which also catches a
         // block that is offset sideways or in height. These are EXPECTs because a gtest ASSERT
         // cannot be used in a lambda that returns a bool.
         if (count(block) != uBefore + 3) return false;
         vecRow.push_back(nearestBlock(cell(2) + Vec3(0.0f, 0.0f, 0.125f)));
         // The row stands on the ground along +x, each block a block's width from the last.
         for (size_t i = 1; i < 3; ++i)
           EXPECT_LT(glm::distance(rowBlock(i) - rowBlock(i - 1), Vec3(0.25f, 0.0f, 0.0f)), 0.01f)
               << i << ": " << rowBlock(i).x << "," << rowBlock(i).y << "," << rowBlock(i).z << " after "
               << rowBlock(i - 1).x << "," << rowBlock(i - 1).y << "," << rowBlock(i - 1).z << " cells "
               << cell(int(i)).x << "," << cell(int(i)).y;
         return true;
       }},
      {"the view turns to the last block's front",
       [&](MyPlayer& player) { steer(player, rowBlock(2) - Vec3(0.0f, 0.12f, 0.0f)); },
       [&](MyPlayer& player) {
         // The aim point is 0.12 from the centre towards the character, 0.005 inside the front
         // face of a block whose half width is 0.125. The ray therefore enters through that face,
         // and aimsAtBlock confirms that no other shape is in its way.
         return steer(player, rowBlock(2) - Vec3(0.0f, 0.12f, 0.0f)) && aimsAtBlock(player, 2);
       }},
      {"the part's key selects it",
       [&](MyPlayer&) {
         // Stops the step here if the hotbar held no part; the key sum below would otherwise start
         // from -1 and press the wrong key.
         ASSERT_GE(iPartSlot, 0);
         key(SDL_Scancode(SDL_SCANCODE_1 + iPartSlot), SDLK_1 + iPartSlot, true);
         key(SDL_Scancode(SDL_SCANCODE_1 + iPartSlot), SDLK_1 + iPartSlot, false);
       },
       [&](MyPlayer& player) {
         return player.getInventory().getSelectedSlot() == iPartSlot &&
                player.getConstruction().getValidity() == Construction::Valid;
       }},
      {"Q turns the part",
       [&](MyPlayer& player) {
         // The rotation before the key, so that the check asks for a change and not for one
         // particular value.
         iRotationBefore = player.getConstruction().getRotation();
         key(SDL_SCANCODE_Q, SDLK_q, true);
         key(SDL_SCANCODE_Q, SDLK_q, false);
       },
       [&](MyPlayer& player) {
         // Turning can leave the preview without a valid place for a while, so both are waited for
         // together: the rotation has moved on and the part can be built as it now stands.
         if (player.getConstruction().getRotation() == iRotationBefore ||
             player.getConstruction().getValidity() != Construction::Valid)
           return false;
         // The axes are read in the same frame in which the preview is found valid, and nothing
         // turns it before the click in the next step. They are what the built shape is compared
         // with.
         partZ = player.getConstruction().getZAxis();
         partX = player.getConstruction().getXAxis();
         return true;
       }},
      {"a click builds the turned part", [&](MyPlayer&) { click(SDL_BUTTON_LEFT); },
       [&](MyPlayer&) {
         // Two axes settle an orientation completely, so a part of the right kind that the host
         // built unturned, or turned another way, does not end this step.
         for (const auto& pShape : hostShapes())
           if (pShape->getUuid() == part && pShape->getZAxis() == partZ && pShape->getXAxis() == partX)
             return true;
         return false;
       }},
      {"the view turns back to the first block's front",
       [&](MyPlayer& player) { steer(player, rowBlock(0) - Vec3(0.0f, 0.12f, 0.0f)); },
       [&](MyPlayer& player) {
         // The row's first block is aimed at again after the view has been at the other end of the
         // row, so the shape under the ray is compared by position as well as by kind.
         return steer(player, rowBlock(0) - Vec3(0.0f, 0.12f, 0.0f)) && aimsAtBlock(player, 0);
       }},
      // A switch on the first block's front and a lamp on its top, one creation: the connect tool
      // links them. The creative hotbar has neither
      // part, and no inventory window exists yet to put them there, so the test puts them on the
      // first two slots.
      {"the switch goes on the first slot and its key selects it",
       [&](MyPlayer& player) {
         // This replaces whatever the first slot held. The block's slot must be neither this one
         // nor the next, which the lamp takes, because the block's key is pressed again later for
         // repainting and breaking.
         player.setHotbarItem(0, kSwitch);
         ASSERT_NE(iBlockSlot, 0);
         ASSERT_NE(iBlockSlot, 1);
         key(SDL_SCANCODE_1, SDLK_1, true);
         key(SDL_SCANCODE_1, SDLK_1, false);
       },
       [](MyPlayer& player) {
         return player.getInventory().getSelectedSlot() == 0 &&
                player.getConstruction().getValidity() == Construction::Valid;
       }},
      {"a click builds the switch on the block's side", [&](MyPlayer&) { click(SDL_BUTTON_LEFT); },
       [&](MyPlayer&) { return (pSwitch = controllerOfKind(kSwitch)) != nullptr; }},
      {"the view rises to the block's top and the lamp's key selects it",
       [&](MyPlayer& player) {
         // The item must be on its slot before the key is pressed, or the key would select what
         // the slot held before.
         player.setHotbarItem(1, kLamp);
         key(SDL_SCANCODE_2, SDLK_2, true);
         key(SDL_SCANCODE_2, SDLK_2, false);
         // A first turn is given here and the check goes on turning from its first call. The point
         // is 0.005 below the block's top face, over its centre.
         steer(player, rowBlock(0) + Vec3(0.0f, 0.0f, 0.12f));
       },
       [&](MyPlayer& player) {
         // The surface normal shows that the ray has come over the edge and meets the top. While
         // it still hits the front face the preview could be valid there, and the lamp would be
         // built beside the switch instead of above it.
         return steer(player, rowBlock(0) + Vec3(0.0f, 0.0f, 0.12f)) &&
                player.getLookTarget().normalWorld.z() > 0.9f &&
                player.getConstruction().getValidity() == Construction::Valid;
       }},
      {"a click builds the lamp on the top", [&](MyPlayer&) { click(SDL_BUTTON_LEFT); },
       [&](MyPlayer&) { return (pLamp = controllerOfKind(kLamp)) != nullptr; }},
      {"key 8 selects the connect tool",
       [](MyPlayer&) {
         key(SDL_SCANCODE_8, SDLK_8, true);
         key(SDL_SCANCODE_8, SDLK_8, false);
       },
       [](MyPlayer& player) {
         return player.getInventory().getSelectedSlot() == MyPlayer::kConnectToolSlot;
       }},
      {"the view turns onto the switch", [&](MyPlayer& player) { steer(player, partPoint(pSwitch)); },
       [&](MyPlayer& player) {
         // The ids are compared, not the shapes: the tool reports the part it hovers as a number.
         // pSwitch is set by the time this runs, because the step that built the switch ends when
         // it has been found.
         return steer(player, partPoint(pSwitch)) &&
                player.getConnectTool().getHoveredController() == int32_t(pSwitch->getId());
       }},
      {"the build key goes down on it", [](MyPlayer&) { button(SDL_BUTTON_LEFT, true); },
       [&](MyPlayer& player) {
         // The button stays down after this step. The link is made as a drag, from the press on
         // the switch to the release on the lamp, so the two steps that follow must run while it
         // is held.
         return player.getConnectTool().getSelectedController() == int32_t(pSwitch->getId());
       }},
      {"the view turns onto the lamp", [&](MyPlayer& player) { steer(player, partPoint(pLamp)); },
       [&](MyPlayer& player) {
         // The release must wait until the tool itself reports the lamp; once the button is up the
         // drag is over and no later step repeats it.
         return steer(player, partPoint(pLamp)) &&
                player.getConnectTool().getHoveredController() == int32_t(pLamp->getId());
       }},
      {"the key comes up there and the host links them", [](MyPlayer&) { button(SDL_BUTTON_LEFT, false); },
       [&](MyPlayer&) { return pLamp->hasParent(pSwitch.get()); }, "h40-connected"},
      // The look ray reaches the switch itself: the use key turns it on and off.
      {"the view turns onto the switch again", [&](MyPlayer& player) { steer(player, partPoint(pSwitch)); },
       [&](MyPlayer& player) {
         // The connect tool was steered to the part's point, but here the shape under the look ray
         // is asked for, since the use key is to act on the part in view. Both conditions have to
         // hold in the same frame.
         const std::shared_ptr<ChildShape> pShape = aimedShape(player);
         return steer(player, partPoint(pSwitch)) && pShape != nullptr && pShape->getUuid() == kSwitch;
       }},
      {"E switches it on",
       [](MyPlayer&) {
         key(SDL_SCANCODE_E, SDLK_e, true);
         key(SDL_SCANCODE_E, SDLK_e, false);
       },
       [&](MyPlayer&) { return pSwitch->isActive(); }},
      {"E again switches it off",
       [](MyPlayer&) {
         key(SDL_SCANCODE_E, SDLK_e, true);
         key(SDL_SCANCODE_E, SDLK_e, false);
       },
       [&](MyPlayer&) { return !pSwitch->isActive(); }},
      // The first block's left side is free of the parts.
      {"the view turns to the first block's left side",
       [&](MyPlayer& player) { steer(player, rowBlock(0) - Vec3(0.12f, 0.0f, 0.0f)); },
       [&](MyPlayer& player) {
         // The row grows along +x, so nothing stands beside the first block on this side. The face
         // looks towards the character, which is about half a metre further left, so the ray can
         // reach it without moving.
         return steer(player, rowBlock(0) - Vec3(0.12f, 0.0f, 0.0f)) && aimsAtBlock(player, 0);
       }},
      {"key 9 selects the paint tool",
       [](MyPlayer&) {
         key(SDL_SCANCODE_9, SDLK_9, true);
         key(SDL_SCANCODE_9, SDLK_9, false);
       },
       [](MyPlayer& player) {
         // The host has put the tool in the hands: the buttons reach it.
         return player.getInventory().getSelectedSlot() == MyPlayer::kPaintToolSlot &&
                player.getPaintTool() != nullptr && player.getEquippedTool() == player.getPaintTool();
       }},
      {"a click paints the aimed block",
       [&](MyPlayer& player) {
         // Guards the calls through the pointer below. If it fails, the lambda ends before the
         // click and the step is reported by its name.
         ASSERT_NE(player.getPaintTool(), nullptr);
         player.getPaintTool()->setColor(kPaint);
         // Kept for the check of this step, which reads the colour from the very shape that was
         // aimed at when the click was sent.
         pAimed = aimedShape(player);
         ASSERT_NE(pAimed, nullptr);
         ASSERT_NE(pAimed->getColor(), kPaint);
         click(SDL_BUTTON_LEFT);
       },
       [&](MyPlayer&) { return pAimed && pAimed->getColor() == kPaint; }},
      {"a right click erases it to its default colour", [&](MyPlayer&) { click(SDL_BUTTON_RIGHT); },
       [&](MyPlayer& player) {
         // The host may cut the block anew: the aimed shape is looked up again.
         pAimed = aimedShape(player);
         return pAimed && pAimed->getColor() == g_rigworkShapeManager->getDefaultColor(pAimed->getUuid());
       }},
      {"the block's key again",
       [&](MyPlayer&) {
         // Goes back to another slot before the paint tool is chosen a second time, so that key 9
         // has to equip the tool again and its check cannot hold just because nothing had changed.
         key(SDL_Scancode(SDL_SCANCODE_1 + iBlockSlot), SDLK_1 + iBlockSlot, true);
         key(SDL_Scancode(SDL_SCANCODE_1 + iBlockSlot), SDLK_1 + iBlockSlot, false);
       },
       [&](MyPlayer& player) { return player.getInventory().getSelectedSlot() == iBlockSlot; }},
      {"key 9 again, to paint it once more for the save to keep",
       [&](MyPlayer&) {
         key(SDL_SCANCODE_9, SDLK_9, true);
         key(SDL_SCANCODE_9, SDLK_9, false);
       },
       [](MyPlayer& player) {
         // The host has put the tool in the hands: the buttons reach it.
         return player.getInventory().getSelectedSlot() == MyPlayer::kPaintToolSlot &&
                player.getPaintTool() != nullptr && player.getEquippedTool() == player.getPaintTool();
       }},
      {"the paint click", [&](MyPlayer&) { click(SDL_BUTTON_LEFT); },
       [&](MyPlayer& player) {
         // Looked up again on each frame, since after the erasing and repainting the shape may be
         // a different object from the one held before.
         pAimed = aimedShape(player);
         return pAimed && pAimed->getColor() == kPaint;
       }},
      {"the block's key, to break with",
       [&](MyPlayer&) {
         // With the paint tool in the hands a right click erases paint, as an earlier step uses
         // it. Breaking needs the block selected first.
         key(SDL_Scancode(SDL_SCANCODE_1 + iBlockSlot), SDLK_1 + iBlockSlot, true);
         key(SDL_Scancode(SDL_SCANCODE_1 + iBlockSlot), SDLK_1 + iBlockSlot, false);
       },
       [&](MyPlayer& player) { return player.getInventory().getSelectedSlot() == iBlockSlot; }},
      {"the view turns to the second block's front",
       [&](MyPlayer& player) { steer(player, rowBlock(1) - Vec3(0.0f, 0.12f, 0.0f)); },
       [&](MyPlayer& player) {
         // The last condition uses the aimed shape without testing it for null. That holds because
         // aimsAtBlock comes before it and is false when nothing is aimed at, so the order must
         // stay. The colour keeps the painted first block out of the breaking.
         return steer(player, rowBlock(1) - Vec3(0.0f, 0.12f, 0.0f)) && aimsAtBlock(player, 1) &&
                aimedShape(player)->getColor() != kPaint;
       }},
      {"a right click on it breaks the block", [&](MyPlayer&) { click(SDL_BUTTON_RIGHT); },
       [&](MyPlayer&) { return count(block) + count(part) == uBefore + 3; }},
      {"W walks the character ahead",
       [&](MyPlayer& player) {
         // The key goes down here and comes up in the next step, so the character walks for as
         // many frames as it takes to cover the distance.
         start = player.getPosition();
         key(SDL_SCANCODE_W, SDLK_w, true);
       },
       [&](MyPlayer& player) {
         // Only x and y are measured, so a change of height alone does not count as walking.
         const Vec3 now = player.getPosition();
         return std::hypot(now.x - start.x, now.y - start.y) > 1.0f;
       }},
      {"W comes up", [](MyPlayer&) { key(SDL_SCANCODE_W, SDLK_w, false); },
       [](MyPlayer& player) { return (player.getInputRecord().uFlags & MyPlayer::kInputMoving) == 0; }},
      // The zoom keys pull the camera back behind the character and bring it to the eye again.
      {"C five times pulls the camera back over the shoulder",
       [](MyPlayer&) {
         // Five separate presses in one frame, each with its own release, so the zoom moves five
         // levels. The check waits for exactly 5, and the step with X takes the same five back to
         // 0.
         for (int i = 0; i < 5; ++i) {
           key(SDL_SCANCODE_C, SDLK_c, true);
           key(SDL_SCANCODE_C, SDLK_c, false);
         }
       },
       [](MyPlayer& player) {
         // The distance from the camera to the start of the look ray tells whether the view has
         // really been pulled back, which the zoom level alone does not show.
         const PlayerCamera& camera = player.getCamera();
         // Behind the character its body shows.
         return player.getFreeZoom() == 5 && !player.isFirstPerson() &&
                glm::distance(camera.getPosition(), camera.getRaycastStart()) > 1.0f &&
                player.getOwnGraphics() != nullptr && player.getOwnGraphics()->isBodyShown();
       },
       "h40-third-person"},
      {"X five times brings it back to the eye",
       [](MyPlayer&) {
         // The mirror of the step before: one press for each level. The check then wants the
         // camera to be exactly at the eye, with no distance allowed.
         for (int i = 0; i < 5; ++i) {
           key(SDL_SCANCODE_X, SDLK_x, true);
           key(SDL_SCANCODE_X, SDLK_x, false);
         }
       },
       [](MyPlayer& player) {
         // From inside the head the body would fill the view: it is hidden.
         return player.getFreeZoom() == 0 && player.isFirstPerson() &&
                player.getCamera().getPosition() == player.getEyePosition() &&
                player.getOwnGraphics() != nullptr && !player.getOwnGraphics()->isBodyShown();
       },
       "h40-first-person"},
  };

  // The host's world is gone once run returns, so the counts are copied out on each frame. What
  // remains are the numbers of the last frame that was played.
  size_t uBlocks = 0, uParts = 0, uPainted = 0;
  auto painted = [&]() {
    size_t u = 0;
    for (const auto& pShape : hostShapes())
      u += pShape->getColor() == kPaint ? 1 : 0;
    return u;
  };
  // The hook returns true both when the list is finished and when a step fails, so the program
  // leaves the game in an orderly way in both cases and returns 0. Whether the steps succeeded is
  // told by sFailed afterwards.
  EXPECT_EQ(run([&](PlayState&, MyPlayer& player, int) {
              // Taken before the end of the list is tested. On the frame that ends the run the
              // counts therefore already include the effect of the last step.
              uBlocks = count(block);
              uParts = count(part);
              uPainted = painted();
              if (uStep >= vecSteps.size()) return true;
              const Step& step = vecSteps[uStep];
              // The act runs once, on the step's first frame, and is not sent again, so a step
              // whose request is lost ends by running out of frames.
              if (iStepFrames == 0) step.act(player);
              ++iStepFrames;
              // Two frames pass before done is first asked, which gives the queued events time to
              // be handled before a state left by an earlier step can be taken for the result.
              if (iStepFrames > 2 && step.done(player)) {
                // Only the name is set here. The fixture writes the picture at the start of the
                // next play frame, before this hook is called again, so even the last step's
                // picture is kept although the run then ends.
                if (step.szShot != nullptr) m_sShot = step.szShot;
                ++uStep;
                iStepFrames = 0;
              } else if (iStepFrames > 400) {
                // Everything is gathered now, while the world and the player still exist; after
                // the run only this text is left. The aim, the preview and the contents of the
                // host's world are enough to tell a missed target from a request that was not
                // carried out.
                sFailed =
                    std::string(step.szName) + " (pitch " + std::to_string(player.getPitch()) + ", aim " +
                    std::to_string(int(player.getLookTarget().valid)) + ", target " +
                    std::to_string(int(player.getLookTarget().type)) + " at " +
                    std::to_string(player.getLookTarget().pointWorld.x()) + "," +
                    std::to_string(player.getLookTarget().pointWorld.y()) + "," +
                    std::to_string(player.getLookTarget().pointWorld.z()) + ", validity " +
                    std::to_string(player.getConstruction().getValidity()) + ", state " +
                    std::to_string(player.getConstruction().getState()) + ", shapes " +
                    std::to_string(hostShapes().size()) + ", carry " + carry(player) + ", lamps " +
                    [&] {
                      // The part id of each lamp in the world. An empty list says that the lamp
                      // was not built, a 0 that its shape has no part, which controllerOfKind
                      // passes over.
                      std::string sLamps;
                      for (const auto& pShape : hostShapes())
                        if (pShape->getUuid() == kLamp)
                          sLamps += std::to_string(pShape->m_uControllerId) + " ";
                      return sLamps;
                    }() +
                    ", part " +
                    (g_rigworkShapeManager ? g_rigworkShapeManager->getShapeName(part) : std::string()) +
                    ", eye z " + std::to_string(player.getEyePosition().z) + ", switch at " +
                    [&] {
                      const Vec3 p = partPoint(pSwitch), b = rowBlock(0);
                      const RaycastResult& t = player.getLookTarget();
                      std::string sOut = std::to_string(p.x) + "," + std::to_string(p.y) + "," +
                                         std::to_string(p.z) + " block0 " + std::to_string(b.x) + "," +
                                         std::to_string(b.y) + "," + std::to_string(b.z) + " object " +
                                         std::to_string(t.objectId) + " child " +
                                         std::to_string(t.childIndex);
                      // For each body the host's shapes are listed next to the number of children
                      // in its drawn collision shape. The look ray reports a child index, so two
                      // lists of different length explain an aim that names the wrong shape.
                      if (g_rigworkCreationManager)
                        for (int32_t iBody : g_rigworkCreationManager->getBodyIds()) {
                          sOut += " body " + std::to_string(iBody) + ":";
                          for (const auto& pShape : g_rigworkCreationManager->getBodyChildShapes(iBody))
                            sOut += " " + g_rigworkShapeManager->getShapeName(pShape->getUuid());
                          auto pProxy = g_rigworkCreationManager->getBodyProxy(iBody);
                          if (pProxy && pProxy->m_pInterpolatedRaycastCollisionObject) {
                            auto* pShape = pProxy->m_pInterpolatedRaycastCollisionObject->getCollisionShape();
                            if (pShape->isCompound())
                              sOut += " [children " +
                                      std::to_string(
                                          static_cast<const btCompoundShape*>(pShape)->getNumChildShapes()) +
                                      "]";
                          }
                        }
                      return sOut;
                    }() +
                    ")";
                return true;
              }
              return false;
            }),
            0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << "\n" << m_sLog;
  // False when the hook did not return true, for example when the fixture's limit of 6000 frames
  // for the whole run ended the program first. That limit also covers the menu and the loading.
  EXPECT_TRUE(m_bLeft) << m_sLog;
  // Three blocks were built and the middle one broken: 3 - 1 = 2. The number is absolute, so it
  // also says that the new world held no block of this kind at the start.
  EXPECT_EQ(uBlocks, 2u);
  EXPECT_EQ(uParts, 1u);

  // The save, opened again, holds what was built and broken.
  size_t uReopenedBlocks = 0, uReopenedParts = 0, uReopenedPainted = 0;
  // A copy is needed: the second run assigns m_sSave on each of its play frames, while the
  // argument list holds a bare pointer to the characters of the path until the program has ended.
  const std::string sSave = m_sSave;
  // With arguments given, the fixture skips the menu and waits for the loaded game. Its hook has
  // no steps to play; it watches the counts until they match what the first run ended with.
  EXPECT_EQ(run(
                [&](PlayState&, MyPlayer&, int iFrame) {
                  // Counted anew on each frame, as the shapes need not all be there on the first
                  // one. If they do not come to match, the frame limit ends the run and the
                  // expectations below show which count differs.
                  uReopenedBlocks = count(block);
                  uReopenedParts = count(part);
                  uReopenedPainted = 0;
                  for (const auto& pShape : hostShapes())
                    uReopenedPainted += pShape->getColor() == kPaint ? 1 : 0;
                  return (uReopenedBlocks == uBlocks && uReopenedParts == uParts && uReopenedPainted == 1) ||
                         iFrame > 400;
                },
                {"-open", sSave.c_str()}),
            0);
  EXPECT_EQ(uReopenedBlocks, uBlocks) << m_sLog;
  EXPECT_EQ(uReopenedParts, uParts);
  // Without this the comparison below would also hold for 0 and 0, that is, if no paint had been
  // in the world when the first run ended.
  EXPECT_GE(uPainted, 1u);
  EXPECT_EQ(uReopenedPainted, uPainted) << "what was painted keeps its colour";
}

// A player aims at each part and presses E, and sets it up through its window: the engine's speed, the
// timer's delay and the logic gate's mode reach the host as the window shows them.
TEST_F(BuildingProgram, APlayerPressesEAtAnEngineATimerAndALogicGateAndTheirWindowsSetWhatTheHostKeeps) {
  // The same stepping state as in the test above: zero frames means the step's act has yet to run.
  // The list is longer here, since each of the three parts brings its own block, window and
  // settings.
  size_t uStep = 0;
  int iStepFrames = 0;
  std::string sFailed;
  const Uuid kEngine = Uuid::fromString("086f2c6b-3ec9-5fc6-9f37-1c6444855c7a");
  const Uuid kTimer = Uuid::fromString("e0e10b56-3bf7-5749-84dd-d44daf0e12ad");
  const Uuid kLogic = Uuid::fromString("54eb3420-4ed2-5fbc-bd8f-8fe1d4f69bcf");
  // Null until the step that clicks each part into the world finds it there. The steps read these
  // locals by reference, so they see the part although the list was put together before it
  // existed.
  std::shared_ptr<ControllerBase> pEngine, pTimer, pLogic;
  uint32_t uDelayBefore = 0;
  // Used for two things: the centre of a widget the pointer goes to, and in one step the
  // character's position in whole centimetres. A character at x 1.234, y -0.5 is kept as 123, -50,
  // which makes standing still a plain comparison of integers.
  MyGUI::IntPoint handle;
  // The parts' blocks stand on the ground ahead, half a metre apart along +x.
  Vec3 ground(NAN);
  // The cells are 0.5 apart, twice a block's width, so a block's width of ground stays free
  // between neighbours. For i = 2 the point is 1.5 to the right and 1.5 ahead.
  auto cell = [&](int i) { return groundCell(ground + Vec3(0.5f + 0.5f * float(i), 1.5f, 0.0f)); };
  auto press = [](SDL_Scancode eCode, SDL_Keycode iSym) {
    key(eCode, iSym, true);
    key(eCode, iSym, false);
  };
  auto click = [](uint8_t uButton) {
    button(uButton, true);
    button(uButton, false);
  };
  // The window that currently takes the input, or null when there is none or the manager does not
  // exist yet. The steps use null as the sign that a window has closed.
  auto exclusive = [] {
    return g_rigworkInGameGuiManager != nullptr ? g_rigworkInGameGuiManager->getExclusiveGui() : nullptr;
  };
  // Builds the two steps that aim at a part and open its window. The part is taken by reference
  // because it is still null at this point, and the window by a function because the manager that
  // owns it is looked up when the step runs.
  auto use = [&](std::shared_ptr<ControllerBase>& pPart, std::function<GuiBase*()> window,
                 const char* szShot = nullptr) {
    // The two checks capture differently for a reason. pPart refers to a local of the test that
    // outlives the list, so a reference will do. window is a parameter that is gone when this
    // function returns, so the check that calls it keeps copies.
    return std::vector<Step>{
        {"the view turns onto the part", [&](MyPlayer& player) { steer(player, partPoint(pPart)); },
         [&](MyPlayer& player) {
           // The ray must lie on the shape that belongs to this very part. Its id is compared,
           // because the block beneath stands close by and the turn alone would not tell the two
           // apart.
           const std::shared_ptr<ChildShape> pShape = aimedShape(player);
           return steer(player, partPoint(pPart)) && pShape != nullptr &&
                  pShape->m_uControllerId == pPart->getId();
         }},
        {"E opens its window", [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
         [=](MyPlayer&) { return exclusive() == window() && window()->isActive(); }, szShot}};
  };
  // One step, copied into the list after each window. It must follow there, because while a window
  // is open it takes the keys that select and aim in the next steps.
  auto closeWindow = Step{"E closes the window", [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
                          [&](MyPlayer&) { return exclusive() == nullptr; }};
  // The first steps write ground and the later ones read it through cell. Both work on the same
  // local, since cell holds a reference to it even when it is copied into the steps.
  std::vector<Step> vecSteps = lookDownAtTheFirstCell(ground, cell);
  // Ends with the engine selected and its preview valid. The view is not turned in between: it
  // still points at the cell where the block has just been built, and the click in the next step
  // uses that aim.
  for (Step& step : placeOnBlock(0, kEngine))
    vecSteps.push_back(step);
  vecSteps.insert(vecSteps.end(),
                  {
                      {"a click builds the engine on the block", [&](MyPlayer&) { click(SDL_BUTTON_LEFT); },
                       [&](MyPlayer&) { return (pEngine = controllerOfKind(kEngine)) != nullptr; }},
                  });
  for (Step& step : use(
           pEngine, [] { return static_cast<GuiBase*>(&g_rigworkInGameGuiManager->getEngineGui()); },
           "h40-engine-window-by-e"))
    vecSteps.push_back(step);
  vecSteps.insert(vecSteps.end(),
                  {
                      {"the up arrow sets the next speed and the host keeps it",
                       [&](MyPlayer&) { press(SDL_SCANCODE_UP, SDLK_UP); },
                       [&](MyPlayer&) {
                         // Both ends are compared, the host's part and the value in the window, so
                         // a slider that moved without the host hearing of it does not pass.
                         auto* pMotor = dynamic_cast<MotorController*>(pEngine.get());
                         return pMotor != nullptr && pMotor->m_uGear == 1 &&
                                g_rigworkInGameGuiManager->getEngineGui().getSettingValue() == 1;
                       }},
                      {"a movement key stays in the window",
                       [&](MyPlayer& player) {
                         // Taken before the key, for the check to compare with. The position is
                         // cut to whole centimetres, so tiny movements of a standing character
                         // within the same centimetre do not count.
                         handle = MyGUI::IntPoint(int(player.getPosition().x * 100),
                                                  int(player.getPosition().y * 100));
                         press(SDL_SCANCODE_W, SDLK_w);
                       },
                       [&](MyPlayer& player) {
                         // The gear going from 1 to 2 shows that the window received W, and the
                         // unchanged position shows that the character did not receive it as well.
                         auto* pMotor = dynamic_cast<MotorController*>(pEngine.get());
                         // W steps the slider up as the up arrow does; the character does not walk.
                         return pMotor != nullptr && pMotor->m_uGear == 2 &&
                                handle == MyGUI::IntPoint(int(player.getPosition().x * 100),
                                                          int(player.getPosition().y * 100));
                       }},
                      closeWindow,
                      {"the view turns to the next cell", [&](MyPlayer& player) { steer(player, cell(1)); },
                       [&](MyPlayer& player) { return steer(player, cell(1)); }},
                  });
  // The timer takes slot 1, as the engine keeps slot 0. placeOnBlock finds the block's slot again
  // each time and asserts that it lies behind the slot given here, so the parts must stay on the
  // first slots.
  for (Step& step : placeOnBlock(1, kTimer))
    vecSteps.push_back(step);
  vecSteps.insert(vecSteps.end(),
                  {
                      {"a click builds the timer", [&](MyPlayer&) { click(SDL_BUTTON_LEFT); },
                       [&](MyPlayer&) { return (pTimer = controllerOfKind(kTimer)) != nullptr; }},
                  });
  for (Step& step :
       use(pTimer, [] { return static_cast<GuiBase*>(&g_rigworkInGameGuiManager->getTimerGui()); }))
    vecSteps.push_back(step);
  vecSteps.insert(
      vecSteps.end(),
      {
          {"the pointer goes down on the seconds handle",
           [&](MyPlayer&) {
             // The delay before the drag. The check adds the slider's share to it, so the timer
             // need not start from 0. The cast to a reference would throw if the part were of
             // another kind.
             uDelayBefore = dynamic_cast<TimerController&>(*pTimer).getDelay();
             handle = centreOf(g_rigworkInGameGuiManager->getTimerGui().getSlider("Seconds")->getHandle());
             // The motion has to come before the press: button() carries the fixed point 640, 360,
             // so this event is the one that brings the pointer to the handle.
             pointTo(handle.left, handle.top);
             button(SDL_BUTTON_LEFT, true);
           },
           [&](MyPlayer&) {
             return g_rigworkInGameGuiManager->getTimerGui().getSlider("Seconds")->isDragging();
           }},
          {"it drags the handle up and lets go",
           [&](MyPlayer&) {
             // Screen y grows downwards, so subtracting moves the handle up. The release is queued
             // behind the motion and therefore takes effect where the drag has ended.
             pointTo(handle.left, handle.top - 120);
             button(SDL_BUTTON_LEFT, false);
           },
           [&](MyPlayer&) {
             // Each unit of the seconds slider is worth 40 in the part's delay: with the handle at
             // 3 and a delay of 0 before, the host must hold 120. How far 120 pixels move the
             // handle is left open, as long as the value is above 0 and the two agree.
             const auto& timer = dynamic_cast<TimerController&>(*pTimer);
             const VerticalSlider* pSeconds = g_rigworkInGameGuiManager->getTimerGui().getSlider("Seconds");
             return !pSeconds->isDragging() && pSeconds->getValue() > 0 &&
                    timer.getDelay() == uDelayBefore + 40u * uint32_t(pSeconds->getValue());
           }},
          closeWindow,
          {"the view turns to the third cell", [&](MyPlayer& player) { steer(player, cell(2)); },
           [&](MyPlayer& player) { return steer(player, cell(2)); }},
      });
  // The third slot and the third cell. The view was turned to that cell in the step before, with
  // the timer's window closed, since placeOnBlock builds wherever the view already aims.
  for (Step& step : placeOnBlock(2, kLogic))
    vecSteps.push_back(step);
  vecSteps.insert(vecSteps.end(),
                  {
                      {"a click builds the logic gate", [&](MyPlayer&) { click(SDL_BUTTON_LEFT); },
                       [&](MyPlayer&) { return (pLogic = controllerOfKind(kLogic)) != nullptr; }},
                  });
  for (Step& step :
       use(pLogic, [] { return static_cast<GuiBase*>(&g_rigworkInGameGuiManager->getLogicGui()); }))
    vecSteps.push_back(step);
  vecSteps.insert(vecSteps.end(),
                  {
                      {"a click on XNOR sets the gate's mode",
                       [&](MyPlayer&) {
                         // The button is found by its index, which is also the mode's number on
                         // the host: button 5 must give mode 5 there, and the window must then
                         // name it Xnor.
                         handle = centreOf(g_rigworkInGameGuiManager->getLogicGui().getModeButton(5));
                         pointTo(handle.left, handle.top);
                         click(SDL_BUTTON_LEFT);
                       },
                       [&](MyPlayer&) {
                         return dynamic_cast<LogicController&>(*pLogic).getMode() == 5 &&
                                g_rigworkInGameGuiManager->getLogicGui().getSelectedMode() == "Xnor";
                       }},
                      closeWindow,
                  });

  // The same loop as in the first test, without the counting. A step that runs out of frames also
  // ends the run with true, so the game is left normally and sFailed carries the result.
  EXPECT_EQ(run([&](PlayState&, MyPlayer& player, int) {
              if (uStep >= vecSteps.size()) return true;
              const Step& step = vecSteps[uStep];
              if (iStepFrames == 0) step.act(player);
              ++iStepFrames;
              if (iStepFrames > 2 && step.done(player)) {
                if (step.szShot != nullptr) m_sShot = step.szShot;
                ++uStep;
                iStepFrames = 0;
              } else if (iStepFrames > 400) {
                // Held in a variable because the message asks it for two things, and a null shape,
                // when the ray meets no body, is written as "nothing".
                const std::shared_ptr<ChildShape> pAimed = aimedShape(player);
                sFailed = std::to_string(uStep) + ": " + step.szName + " (aimed " +
                          (pAimed ? pAimed->getUuid().toString() + " part " +
                                        std::to_string(pAimed->m_uControllerId)
                                  : std::string("nothing")) +
                          ", target " + std::to_string(int(player.getLookTarget().type)) + " at " +
                          std::to_string(player.getLookTarget().pointWorld.x()) + "," +
                          std::to_string(player.getLookTarget().pointWorld.y()) + "," +
                          std::to_string(player.getLookTarget().pointWorld.z()) + " eye " +
                          std::to_string(player.getEyePosition().x) + "," +
                          std::to_string(player.getEyePosition().y) + "," +
                          std::to_string(player.getEyePosition().z) + " pitch " +
                          std::to_string(player.getPitch()) +
                          [&] {
                            // The engine's point is written beside the eye and the target, so that
                            // a view that turned to the wrong place can be told from a part that
                            // was not built.
                            Vec3 point;
                            if (!pEngine || !ConnectTool::controllerPoint(*pEngine, point))
                              return std::string(" no point");
                            return " engine " + std::to_string(point.x) + "," + std::to_string(point.y) +
                                   "," + std::to_string(point.z);
                          }() +
                          ")";
                return true;
              }
              return false;
            }),
            0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << "\n" << m_sLog;
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

// A controller and a bearing are built on two blocks, linked on the host, and then one cell of the
// controller's window is dragged. The result is read in three places: the controller's settings,
// the row it plays for the joint and the window's own channel. At the end the drawn cell itself is
// read back from the frame.
TEST_F(BuildingProgram, APlayerDragsASequenceStepInTheControllersWindowAndTheHostPlaysIt) {
  std::string sFailed;
  const Uuid kController = Uuid::fromString("7abd3cfd-60e8-5b6b-9055-4d81e0c1fa75");
  const Uuid kBearing = Uuid::fromString("d1dd52fc-36e7-515a-8cd7-4929a265469b");
  std::shared_ptr<ControllerBase> pController;
  std::shared_ptr<Joint> pBearing;
  // The centre of the step cell on the screen, read when the pointer goes down. The drag in the
  // next step is measured from it and not from where the cell may be drawn by then.
  MyGUI::IntPoint cell;
  // The controller's and the bearing's blocks stand on the ground ahead, half a metre apart along +x.
  Vec3 ground(NAN);
  auto groundAhead = [&](int i) { return groundCell(ground + Vec3(0.5f + 0.5f * float(i), 1.5f, 0.0f)); };
  auto press = [](SDL_Scancode eCode, SDL_Keycode iSym) {
    key(eCode, iSym, true);
    key(eCode, iSym, false);
  };
  auto click = [](uint8_t uButton) {
    button(uButton, true);
    button(uButton, false);
  };
  auto window = [] { return &g_rigworkInGameGuiManager->getSequenceGui(); };
  // Null while the controller is not built or if it is of another kind. The steps that use it
  // without asking come after the one that asserts it.
  auto sequence = [&] { return dynamic_cast<SequenceController*>(pController.get()); };
  // A bearing is a joint and not a shape with a part, so controllerOfKind cannot find it. The
  // joints of each body are searched instead, and the first with the bearing's uuid is taken.
  auto hostBearing = [&]() -> std::shared_ptr<Joint> {
    for (int32_t iBody : g_rigworkCreationManager->getBodyIds())
      for (const auto& pJoint : g_rigworkCreationManager->getBodyJoints(iBody))
        if (pJoint && pJoint->getUuid() == kBearing) return pJoint;
    return nullptr;
  };
  std::vector<Step> vecSteps = {
      {"the view turns down to the ground", [](MyPlayer&) { move(0, 726); },
       [&](MyPlayer& player) {
         // As in the first test, the height is taken once the view is well down and the ray has
         // met something, so a frame in the middle of the turn does not set it.
         if (player.getPitch() > -1.0f || player.getLookTarget().valid == 0) return false;
         const Vec3 at = player.getPosition();
         ground = Vec3(at.x, at.y, player.getLookTarget().pointWorld.z());
         return true;
       }},
      {"the view turns to the first cell", [&](MyPlayer& player) { steer(player, groundAhead(0)); },
       [&](MyPlayer& player) { return steer(player, groundAhead(0)); }},
  };
  // The controller goes on slot 0 and the bearing later on slot 1, both in front of the block's
  // slot, which each call needs for building its own block.
  for (Step& step : placeOnBlock(0, kController))
    vecSteps.push_back(step);
  vecSteps.push_back({"a click builds the controller on the block",
                      [&](MyPlayer&) { click(SDL_BUTTON_LEFT); },
                      [&](MyPlayer&) { return (pController = controllerOfKind(kController)) != nullptr; }});
  vecSteps.push_back({"the view turns to the next cell",
                      [&](MyPlayer& player) { steer(player, groundAhead(1)); },
                      [&](MyPlayer& player) { return steer(player, groundAhead(1)); }});
  for (Step& step : placeOnBlock(1, kBearing))
    vecSteps.push_back(step);
  // The step that closes the window must stay the last one in this list, because another step is
  // inserted just before the end further down and needs the window open.
  vecSteps.insert(vecSteps.end(),
                  {
                      {"a click builds the bearing", [&](MyPlayer&) { click(SDL_BUTTON_LEFT); },
                       [&](MyPlayer&) { return (pBearing = hostBearing()) != nullptr; }},
                      // The link the connect tool makes from the controller to the bearing, made on the host.
                      {"the controller drives the bearing",
                       [&](MyPlayer&) { ASSERT_TRUE(sequence() && sequence()->addChildJoint(pBearing)); },
                       [&](MyPlayer&) { return sequence()->isChildJoint(pBearing->getId()); }},
                      {"the view turns onto the controller",
                       [&](MyPlayer& player) { steer(player, partPoint(pController)); },
                       [&](MyPlayer& player) {
                         // The shape's part id is compared with the controller's, so that E in the
                         // next step goes to the controller and not to the block it stands on.
                         const std::shared_ptr<ChildShape> pShape = aimedShape(player);
                         return steer(player, partPoint(pController)) && pShape != nullptr &&
                                pShape->m_uControllerId == pController->getId();
                       }},
                      {"E opens the controller's window", [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
                       [&](MyPlayer&) {
                         // The cell of the first row and first step has to exist too: the next
                         // step asks for its centre, and a row is there only when the window has
                         // taken up the linked bearing.
                         return g_rigworkInGameGuiManager->getExclusiveGui() == window() &&
                                window()->isActive() && window()->getStepCell(0, 0) != nullptr;
                       }},
                      {"the pointer goes down on the bearing's first step",
                       [&](MyPlayer&) {
                         // The pointer is moved onto the cell before the press, as the press
                         // itself carries no position of the cell.
                         cell = centreOf(window()->getStepCell(0, 0));
                         pointTo(cell.left, cell.top);
                         button(SDL_BUTTON_LEFT, true);
                       },
                       [&](MyPlayer&) { return window()->isDragging(); }},
                      {"it drags three steps right and lets go",
                       [&](MyPlayer&) {
                         // One motion for each step, each landing 2 pixels past a multiple of the
                         // drag width, so rounding at the boundary cannot lose a step. With a
                         // width of 10 the pointer would go to 12, 22 and 32 right of the cell's
                         // centre. The three steps make 45, so one is worth 15.
                         for (int i = 1; i <= 3; ++i)
                           pointTo(cell.left + i * window()->getDragStepPixels() + 2, cell.top);
                         button(SDL_BUTTON_LEFT, false);
                       },
                       [&](MyPlayer&) {
                         // The row is looked up by the joint's id. The conditions are ordered so
                         // that the entry is known to exist and to hold something before its first
                         // value is read.
                         const auto& rows = sequence()->m_settings.mapBearingRows;
                         const auto it = rows.find(int32_t(pBearing->getId()));
                         return !window()->isDragging() && it != rows.end() && !it->second.empty() &&
                                it->second[0] == 45 &&
                                sequence()->getJointSettingsRow(pBearing->getId()).at(0) == 45 &&
                                window()->getChannel(0)["sequence"][0].asInt() == 45;
                       },
                       "h52-sequence-window"},
                      {"E closes the window", [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
                       [&](MyPlayer&) { return g_rigworkInGameGuiManager->getExclusiveGui() == nullptr; }},
                  });
  // Before the window closes, the step's picture: the ring of a turn with its first eighth in the
  // step's green over the cell, not a square filled flat.
  frame_readback::BoxShares rotationShares;
  // Put in before the closing step, the last in the list. It has no act of its own: it looks at
  // what the drag left on the screen, and inserting it at the very end would find the window
  // closed.
  vecSteps.insert(vecSteps.end() - 1,
                  {"the dragged step shows its turn as an arc in green", [](MyPlayer&) {},
                   [&](MyPlayer&) {
                     // The cell or its picture may not be there on a given frame, and a widget can
                     // be hidden through its parent, so visibility is asked with the parents
                     // included. In these cases the step is not done and is asked again on the
                     // next frame.
                     MyGUI::Widget* pCell = window()->getStepCell(0, 0);
                     MyGUI::Widget* pRotation = pCell != nullptr ? pCell->findWidget("Rotation") : nullptr;
                     if (pRotation == nullptr || !pRotation->getInheritedVisible()) return false;
                     const MyGUI::IntCoord c = pRotation->getAbsoluteCoord();
                     // Stored outside the lambda so that the failure message can print the last
                     // shares measured. The box is the widget's place on the screen, matched
                     // against the frame that was drawn.
                     rotationShares = frame_readback::boxShares(frame_readback::readFrame(*g_rigwork), c.left,
                                                                c.top, c.width, c.height, {0xc4, 0xf4, 0x2b});
                     // The green share shows that the turned part is drawn. The share unlike the
                     // cell must lie between 0.1 and 0.6: less would mean that hardly any picture
                     // is there, and a cell filled flat would come out above the upper limit.
                     return rotationShares.fOfColour > 0.015 && rotationShares.fUnlikeBackdrop > 0.1 &&
                            rotationShares.fUnlikeBackdrop < 0.6;
                   },
                   "h59-sequence-window"});

  // playSteps keeps references to the list and to sFailed, so both must live until run returns,
  // and the list is complete before it is handed over.
  EXPECT_EQ(run(playSteps(vecSteps, sFailed)), 0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed
                               << " (rotation picture: " << rotationShares.fOfColour << " green, "
                               << rotationShares.fUnlikeBackdrop << " unlike the cell)\n"
                               << m_sLog;
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

// The local character's seated ragdoll has its bodies in a world, the pelvis where the character
// is held, the feet lower and the hands higher than it and both ahead of it, towards the seat's
// wheel; its drawn model's bones stand on their bodies.
bool driverSeatedByItsRagdoll(int32_t iCharacterId) {
  // All of this is looked up on the client's side, where the character is drawn. Each lookup may
  // come back null while the character or its model is not ready, and the next one is made only on
  // what was found.
  const AnimatedCharacter* pAnimated =
      g_rigworkCharacterManagerClient ? g_rigworkCharacterManagerClient->getAnimatedCharacter(iCharacterId)
                                      : nullptr;
  const RagDoll3* pRagdoll = pAnimated ? pAnimated->getSeatedRagdoll() : nullptr;
  const std::shared_ptr<CharacterGraphics> pGraphics =
      g_rigworkCharacterManagerClient ? g_rigworkCharacterManagerClient->getCharacterGraphics(iCharacterId)
                                      : nullptr;
  const std::shared_ptr<Character> pCharacter =
      g_rigworkCharacterManagerClient ? g_rigworkCharacterManagerClient->getCharacter(iCharacterId) : nullptr;
  // Whatever is used further down is tested here at once. A result of false just means "not yet":
  // the step that calls this asks again on the next frame.
  if (!pRagdoll || !pRagdoll->getWorld() || pRagdoll->getBodies().size() != 11 || !pGraphics || !pCharacter ||
      !pGraphics->getMesh() || !pGraphics->getMesh()->getSkeleton())
    return false;
  // Finds a body of the ragdoll by its name and gives its origin in the world. An unknown name
  // gives NaN, and the conditions below are written as a negated "is within" so that NaN fails
  // them; turned around, they would let it pass.
  const auto body = [&](const char* szName) {
    for (const RagDoll3::Body& b : pRagdoll->getBodies())
      if (b.sName == szName) {
        const btVector3 o = b.pBody->getWorldTransform().getOrigin();
        return Vec3(o.x(), o.y(), o.z());
      }
    return Vec3(NAN);
  };
  const Vec3 pelvis = body("Pelvis");
  const Quat model = pGraphics->getModelRotation();
  // The seat's front is its -y, where its wheel stands.
  btTransform seat;
  // The part that holds the character gives the seat's transform through a hook. It is filled in
  // by the call, so it may be read only when the hook exists and has returned true.
  const std::shared_ptr<ControllerBase> pSeat = pCharacter->getLockingInteractable();
  const CharacterSeatHooks& hooks = getCharacterSeatHooks();
  if (!pSeat || !hooks.fnSeatTransform || !hooks.fnSeatTransform(*pSeat, seat)) return false;
  // The basis alone is applied, without the seat's position, because a direction is wanted. For a
  // seat that is not turned this is -y itself.
  const btVector3 front = seat.getBasis() * btVector3(0, -1, 0);
  const Vec3 facing(front.x(), front.y(), front.z());
  if (!(glm::distance(pelvis, pCharacter->getWorldPosition()) < 0.1f)) return false;
  // The dot product with the seat's front is the distance ahead of the pelvis, whichever way the
  // seat is turned. With the pelvis at height 1.0 a foot must be below 0.6 and more than 0.3
  // ahead.
  for (const char* szFoot : {"Foot_L", "Foot_R"})
    if (!(body(szFoot).z < pelvis.z - 0.4f && glm::dot(body(szFoot) - pelvis, facing) > 0.3f)) return false;
  for (const char* szHand : {"Hand_L", "Hand_R"})
    if (!(body(szHand).z > pelvis.z && glm::dot(body(szHand) - pelvis, facing) > 0.2f)) return false;
  const Skeleton& skeleton = *pGraphics->getMesh()->getSkeleton();
  // Three bones from different ends of the skeleton are compared with their bodies. The fourth
  // column of a bone's matrix is its position within the model, so it is turned by the model's
  // rotation and moved by its position before it can be compared in the world.
  for (const auto& [szBone, szBody] : {std::pair{"jnt_hips", "Pelvis"}, std::pair{"jnt_left_foot", "Foot_L"},
                                       std::pair{"jnt_right_hand", "Hand_R"}}) {
    const Vec4 bone = skeleton.getBoneAnimatedTransform(SkeletonResource::hashName(szBone))[3];
    if (!(glm::distance(pGraphics->getModelPosition() + model * Vec3(bone), body(szBody)) < 0.15f))
      return false;
  }
  return true;
}

// A player aims at a driver's seat and presses E: the character sits in it on the host and the
// camera takes the seated view; W held is the seat's forward drive on the host while the character
// stays put, and E again gets up.
TEST_F(BuildingProgram, APlayerSitsInADriversSeatWithEItsKeysDriveOnTheHostAndEGetsUp) {
  // The stepping state of this test's own loop, which it has so that a failure can report the
  // seat, its power, the camera and the bearing's angle.
  size_t uStep = 0;
  int iStepFrames = 0;
  std::string sFailed;
  const Uuid kDriverSeat = Uuid::fromString("6b278dfd-cc35-5c1a-883c-d02eecc00e7d");
  std::shared_ptr<ControllerBase> pSeat;
  int32_t iBlockSlot = -1;
  size_t uShapes = 0;
  // seated is where the character was when it had sat down. Later steps measure from it twice:
  // while driving the character must stay there, and after getting up it must walk away from it.
  Vec3 ground(NAN), seated(NAN);
  auto press = [](SDL_Scancode eCode, SDL_Keycode iSym) {
    key(eCode, iSym, true);
    key(eCode, iSym, false);
  };
  auto click = [](uint8_t uButton) {
    button(uButton, true);
    button(uButton, false);
  };
  // The host's character of the local player and the part that holds it.
  auto holder = [](MyPlayer& player) -> std::shared_ptr<ControllerBase> {
    // Null both when the host has no such character and when nothing holds it. The step that gets
    // up relies on null, the step that sits down on the seat itself.
    const std::shared_ptr<Character> pCharacter =
        g_rigworkCharacterManager != nullptr
            ? g_rigworkCharacterManager->getCharacter(player.getCharacterId())
            : nullptr;
    return pCharacter ? pCharacter->getLockingInteractable() : nullptr;
  };
  // Without a seat the value is -2, which none of the steps waits for: they ask for 1, 0 or -1.
  auto power = [&] { return pSeat ? pSeat->getPower() : -2.0f; };
  const Vec3 kCell(0.5f, 1.5f, 0.0f);
  // A bearing on the seat's left side (as the player sees it), wired to it: the seat steers it.
  const Uuid kBearing = Uuid::fromString("d1dd52fc-36e7-515a-8cd7-4929a265469b");
  const Uuid kWheel = Uuid::fromString("0bdd55a7-e832-5e8f-9b32-b6f085be2a3d");
  std::shared_ptr<RotationalJoint> pBearing;
  // The angle reached with A held, kept for the step with D to compare its own angle with.
  double dLeftAngle = 0.0;
  // A point 0.005 inside the seat's face towards -x. Half a cell is 0.125, so a seat 4 cells wide
  // gives 0.5 - 0.005 = 0.495 left of its centre. While the seat is not built the result is NaN.
  auto seatSide = [&] {
    for (const auto& pShape : hostShapes())
      if (pSeat && pShape->m_uControllerId == pSeat->getId()) {
        Vec3i lo, hi;
        pShape->getCellBounds(lo, hi);
        return shapeCentre(*pShape) - Vec3(0.125f * float(hi.x - lo.x) - 0.005f, 0, 0);
      }
    return Vec3(NAN);
  };
  auto bearingPoint = [&] {
    Vec3 point(NAN);
    if (pBearing) ConnectTool::jointPoint(*pBearing, point);
    return point;
  };
  // NaN without a bearing, so that the comparisons on the angle are false and no steering step is
  // taken as done.
  auto bearingAngle = [&] { return pBearing ? pBearing->m_dAngle : double(NAN); };
  const std::vector<Step> vecSteps = {
      {"the view turns down to the ground", [](MyPlayer&) { move(0, 726); },
       [&](MyPlayer& player) {
         if (player.getPitch() > -1.0f || player.getLookTarget().valid == 0) return false;
         const Vec3 at = player.getPosition();
         ground = Vec3(at.x, at.y, player.getLookTarget().pointWorld.z());
         return true;
       }},
      {"the view turns to a cell ahead", [&](MyPlayer& player) { steer(player, groundCell(ground + kCell)); },
       [&](MyPlayer& player) { return steer(player, groundCell(ground + kCell)); }},
      {"the block's key selects it",
       [&](MyPlayer& player) {
         // The last block wins, as the loop does not stop. Slot 0 must stay free of it, because
         // the seat replaces what is there.
         for (int32_t i = 0; i < MyPlayer::kPaintToolSlot; ++i)
           if (g_rigworkShapeManager->isBlock(player.getHotbarItem(i))) iBlockSlot = i;
         ASSERT_GE(iBlockSlot, 1) << "the seat goes on the first slot";
         press(SDL_Scancode(SDL_SCANCODE_1 + iBlockSlot), SDLK_1 + iBlockSlot);
       },
       [&](MyPlayer& player) {
         return player.getInventory().getSelectedSlot() == iBlockSlot &&
                player.getConstruction().getValidity() == Construction::Valid;
       }},
      {"a click builds the block",
       [&](MyPlayer&) {
         // All shapes are counted here and not one kind, since the test does not otherwise need to
         // know which block the hotbar holds.
         uShapes = hostShapes().size();
         click(SDL_BUTTON_LEFT);
       },
       [&](MyPlayer&) { return hostShapes().size() == uShapes + 1; }},
      {"the view rises to the block's top and the seat's key selects it",
       [&](MyPlayer& player) {
         // The view is not turned here; the check does it from its first call on. The seat is put
         // on the slot before its key is pressed.
         player.setHotbarItem(0, kDriverSeat);
         press(SDL_SCANCODE_1, SDLK_1);
       },
       [&](MyPlayer& player) {
         // The block stands on the ground cell and is 0.25 high, so 0.245 above the cell is just
         // under its top face. The normal then confirms that the ray meets the top and not the
         // front.
         const Vec3 top = groundCell(ground + kCell) + Vec3(0.0f, 0.0f, 0.245f);
         return steer(player, top) && player.getLookTarget().normalWorld.z() > 0.9f &&
                player.getInventory().getSelectedSlot() == 0 &&
                player.getConstruction().getValidity() == Construction::Valid;
       }},
      {"a click builds the driver's seat on it", [&](MyPlayer&) { click(SDL_BUTTON_LEFT); },
       [&](MyPlayer&) { return (pSeat = controllerOfKind(kDriverSeat)) != nullptr; }},
      {"key 3 selects a bearing and the view turns to the seat's side",
       [&](MyPlayer& player) {
         // Both items are set now, although the wheel is selected only some steps later. The block
         // is not selected again from here on, so its slot may be overwritten.
         player.setHotbarItem(2, kBearing);
         player.setHotbarItem(3, kWheel);
         press(SDL_SCANCODE_3, SDLK_3);
       },
       [&](MyPlayer& player) {
         // The normal must point to -x, so that the bearing goes on the seat's side. steer stands
         // first in the chain because the other conditions can hold only after the turn.
         return steer(player, seatSide()) && player.getLookTarget().normalWorld.x() < -0.9f &&
                player.getInventory().getSelectedSlot() == 2 &&
                player.getConstruction().getValidity() == Construction::Valid;
       }},
      {"a click builds the bearing on the seat's side", [&](MyPlayer&) { click(SDL_BUTTON_LEFT); },
       [&](MyPlayer&) {
         // The last rotational joint found is kept, with no look at its uuid. This is enough here
         // because the test builds a single one, in a world it has just created.
         for (int32_t iBody : g_rigworkCreationManager->getBodyIds())
           for (const auto& pJoint : g_rigworkCreationManager->getBodyJoints(iBody))
             if (auto pRotational = std::dynamic_pointer_cast<RotationalJoint>(pJoint))
               pBearing = pRotational;
         return pBearing != nullptr;
       }},
      {"key 8 takes the connect tool and the view turns onto the seat",
       [&](MyPlayer& player) {
         press(SDL_Scancode(SDL_SCANCODE_1 + MyPlayer::kConnectToolSlot),
               SDLK_1 + MyPlayer::kConnectToolSlot);
       },
       [&](MyPlayer& player) {
         // The hover is asked from the tool, so this also waits until the tool selected in the
         // same step is in use.
         return steer(player, partPoint(pSeat)) &&
                player.getConnectTool().getHoveredController() == int32_t(pSeat->getId());
       }},
      {"the build key goes down on the seat", [](MyPlayer&) { button(SDL_BUTTON_LEFT, true); },
       [&](MyPlayer& player) {
         // The button is held from here until the view has reached the bearing. Its release there
         // makes the link.
         return player.getConnectTool().getSelectedController() == int32_t(pSeat->getId());
       }},
      {"the view turns onto the bearing", [&](MyPlayer& player) { steer(player, bearingPoint()); },
       [&](MyPlayer& player) {
         // A bearing is reported as a hovered joint and not as a controller, so its id is compared
         // with the joint's.
         return steer(player, bearingPoint()) &&
                player.getConnectTool().getHoveredJoint() == int32_t(pBearing->getId());
       }},
      {"the key comes up there and the host gives the seat the bearing to steer",
       [](MyPlayer&) { button(SDL_BUTTON_LEFT, false); },
       [&](MyPlayer&) { return pBearing->getConnectedController() == pSeat; }},
      {"key 4 selects a wheel and the view turns to the bearing's end",
       [&](MyPlayer& player) { press(SDL_SCANCODE_4, SDLK_4); },
       [&](MyPlayer& player) {
         // The wheel goes on the outer end of the bearing, so the aim is moved 0.011 further out
         // along -x from the joint's point, away from the seat.
         return steer(player, bearingPoint() + Vec3(-0.011f, 0, 0)) &&
                player.getInventory().getSelectedSlot() == 3 &&
                player.getConstruction().getValidity() == Construction::Valid;
       }},
      {"a click builds a wheel on the bearing, clear of the ground",
       [&](MyPlayer&) { click(SDL_BUTTON_LEFT); }, [&](MyPlayer&) { return pBearing->isComplete(); }},
      {"the view turns onto the seat", [&](MyPlayer& player) { steer(player, partPoint(pSeat)); },
       [&](MyPlayer& player) {
         const std::shared_ptr<ChildShape> pShape = aimedShape(player);
         return steer(player, partPoint(pSeat)) && pShape != nullptr &&
                pShape->m_uControllerId == pSeat->getId();
       }},
      {"E sits the character in the seat and the camera takes the seated view",
       [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
       [&](MyPlayer& player) {
         // The host is asked first, so the camera and the position are not looked at before the
         // character is really held by this seat.
         if (holder(player) != pSeat) return false;
         // Seated, the camera is pulled back by the seated zoom over the seat.
         const PlayerCamera& camera = player.getCamera();
         // Taken anew on each frame until the step is done, so what remains is the position at
         // which all the conditions held.
         seated = player.getPosition();
         return player.getSeatedZoom() > 0 && !player.isFirstPerson() &&
                glm::distance(camera.getPosition(), partPoint(pSeat)) > 1.0f &&
                glm::distance(seated, partPoint(pSeat)) < 1.0f;
       },
       "h40-seated"},
      // The driver drawn in the seat: the seat's ragdoll is in the world, its pelvis on the seat,
      // its feet and hands ahead of it, and the drawn skeleton's bones are on their bodies.
      {"the driver sits in the seat as its ragdoll poses it", [](MyPlayer&) {},
       [&](MyPlayer& player) { return driverSeatedByItsRagdoll(player.getCharacterId()); },
       "h36-driver-seated"},
      {"W held drives the seat forward on the host", [](MyPlayer&) { key(SDL_SCANCODE_W, SDLK_w, true); },
       [&](MyPlayer& player) {
         // The power is compared exactly, as a held key gives the full value, while the position
         // has 0.05 of room for small movements of the seat.
         return power() == 1.0f && glm::distance(player.getPosition(), seated) < 0.05f;
       }},
      {"W comes up and the drive stops", [](MyPlayer&) { key(SDL_SCANCODE_W, SDLK_w, false); },
       [&](MyPlayer&) { return power() == 0.0f; }},
      {"S held drives it backward", [](MyPlayer&) { key(SDL_SCANCODE_S, SDLK_s, true); },
       [&](MyPlayer&) { return power() == -1.0f; }},
      {"S comes up", [](MyPlayer&) { key(SDL_SCANCODE_S, SDLK_s, false); },
       [&](MyPlayer&) { return power() == 0.0f; }},
      // A and D turn the steered bearing on the host one way and the other; it comes back when the
      // key comes up.
      {"A held turns the steered bearing", [](MyPlayer&) { key(SDL_SCANCODE_A, SDLK_a, true); },
       [&](MyPlayer&) {
         // Overwritten until the angle passes 0.3 in either direction; which sign belongs to A is
         // not assumed. The step with D then wants the product of both angles below -0.09, so the
         // signs must differ: after 0.31 with A it needs an angle below about -0.29.
         dLeftAngle = bearingAngle();
         return std::fabs(dLeftAngle) > 0.3;
       }},
      {"A comes up and the bearing turns back", [](MyPlayer&) { key(SDL_SCANCODE_A, SDLK_a, false); },
       [&](MyPlayer&) { return std::fabs(bearingAngle()) < 0.05; }},
      {"D held turns it the other way", [](MyPlayer&) { key(SDL_SCANCODE_D, SDLK_d, true); },
       [&](MyPlayer&) { return bearingAngle() * dLeftAngle < -0.09; }},
      {"D comes up and it turns back", [](MyPlayer&) { key(SDL_SCANCODE_D, SDLK_d, false); },
       [&](MyPlayer&) { return std::fabs(bearingAngle()) < 0.05; }},
      {"E gets the character up, standing by the seat", [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
       [&](MyPlayer& player) { return holder(player) == nullptr && player.isFirstPerson(); }},
      {"W then walks the character", [](MyPlayer&) { key(SDL_SCANCODE_W, SDLK_w, true); },
       [&](MyPlayer& player) {
         // W now has to move the character and leave the seat alone: the distance shows the first
         // and a power of 0 the second.
         return glm::distance(player.getPosition(), seated) > 1.0f && power() == 0.0f;
       }},
      {"W comes up again", [](MyPlayer&) { key(SDL_SCANCODE_W, SDLK_w, false); },
       [](MyPlayer&) { return true; }},
  };
  // Plays the list like the loops above. The keys held over several steps are released by steps of
  // their own, so the order also ensures that no key is still down when the next one is tried.
  EXPECT_EQ(run([&](PlayState&, MyPlayer& player, int) {
              if (uStep >= vecSteps.size()) return true;
              const Step& step = vecSteps[uStep];
              if (iStepFrames == 0) step.act(player);
              ++iStepFrames;
              if (iStepFrames > 2 && step.done(player)) {
                if (step.szShot != nullptr) m_sShot = step.szShot;
                ++uStep;
                iStepFrames = 0;
              } else if (iStepFrames > 400) {
                // Read while the player still exists; after the run only the message is left. The
                // seat is written as 1 or 0 for held or not, and a power of -2 in it means that no
                // seat was found.
                const Vec3 c = player.getCamera().getPosition(), p = player.getPosition();
                sFailed = std::to_string(uStep) + ": " + step.szName + " (seat " +
                          std::to_string(holder(player) != nullptr) + " power " + std::to_string(power()) +
                          " camera " + std::to_string(c.x) + "," + std::to_string(c.y) + "," +
                          std::to_string(c.z) + " character " + std::to_string(p.x) + "," +
                          std::to_string(p.y) + "," + std::to_string(p.z) + " target " +
                          std::to_string(int(player.getLookTarget().type)) + " bearing angle " +
                          std::to_string(bearingAngle()) + ")";
                return true;
              }
              return false;
            }),
            0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << "\n" << m_sLog;
  // Tells a run that was left from its play frames from one cut off by the limit on frames, for
  // which sFailed could still be empty.
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

} // namespace

} // namespace building_program_test
