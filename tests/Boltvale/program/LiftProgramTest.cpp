// A player builds a car on the lift through the real window and drives it: the lift tool taken from
// the hotbar puts the lift on the ground; a plate dragged out on the empty lift, a driver's seat and
// an engine on it and a bearing with a wheel near each corner are built on the lift; the seat is
// wired to the engine and the engine to the two bearings of one side; the lift put down elsewhere
// lets go of the car, which falls onto its wheels; the player walks up to it, sits in the seat and
// holds W, and the host's car rolls away.
#include "Boltvale/net/CharacterManagerClient.h"
#include "Boltvale/player/LuaTool.h"
#include "Boltvale/program/BuildingDriver.h"
#include "FrameReadBack.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "renderer/RenderHandle.h"
#include "renderer/Renderable.h"
#include "visualization/LiftGraphics.h"
#include "visualization/Visualization.h"

#include <map>
#include <set>

namespace lift_program_test {

namespace {

using namespace building_driver;

// These ids do double duty: they are put into the hotbar slots, and the driver's seat and engine
// ids also find the built parts again among the host's shapes and controllers.
const Uuid kDriverSeat = Uuid::fromString("6b278dfd-cc35-5c1a-883c-d02eecc00e7d");
const Uuid kEngine = Uuid::fromString("086f2c6b-3ec9-5fc6-9f37-1c6444855c7a");
const Uuid kBearing = Uuid::fromString("d1dd52fc-36e7-515a-8cd7-4929a265469b");
const Uuid kWheel = Uuid::fromString("0bdd55a7-e832-5e8f-9b32-b6f085be2a3d");
const Uuid kLiftTool = Uuid::fromString("5cc12f03-275e-4c8e-b013-79fc0f913e1b");

// The slots count from 0 while the keys count from 1, so kLiftSlot, which is 5, is reached with
// key 6.
enum Slot : int32_t { kBlockSlot = 0, kSeatSlot, kEngineSlot, kBearingSlot, kWheelSlot, kLiftSlot };

// Both events go out in one call, so no step can act between them. Keys that must stay down over
// several frames, such as W, A and D, go through key() directly, with the release sent by a later
// call.
void press(SDL_Scancode eCode, SDL_Keycode iSym) {
  key(eCode, iSym, true);
  key(eCode, iSym, false);
}
// Holds for slots 0 to 8 only. SDL numbers the scancodes and keycodes of 1 to 9 in a row, so slot
// 5 gives the codes of key 6; slot 9 would pair the scancode of 0 with the keycode of a colon.
void pressSlot(int32_t iSlot) { press(SDL_Scancode(SDL_SCANCODE_1 + iSlot), SDLK_1 + iSlot); }

// Gathers the joints body by body. A joint reported by more than one body is kept once, by its id,
// and null entries are dropped, so callers may use each pointer unchecked.
std::vector<std::shared_ptr<Joint>> hostJoints() {
  std::vector<std::shared_ptr<Joint>> vec;
  std::set<uint32_t> setSeen;
  for (int32_t iBody : g_rigworkCreationManager->getBodyIds())
    for (const auto& pJoint : g_rigworkCreationManager->getBodyJoints(iBody))
      if (pJoint && setSeen.insert(pJoint->getId()).second) vec.push_back(pJoint);
  return vec;
}

// Gives NaN for a null joint, and also where the connect tool's function leaves the point
// unwritten. The NaN makes later distance comparisons false instead of matching some real place.
Vec3 jointPoint(const std::shared_ptr<Joint>& pJoint) {
  Vec3 point(NAN);
  if (pJoint) ConnectTool::jointPoint(*pJoint, point);
  return point;
}

// Null covers three cases alike: no joint, a joint with no controller, and a controller that is no
// ControllerBase.
std::shared_ptr<ControllerBase> driverOf(const std::shared_ptr<Joint>& pJoint) {
  return pJoint ? std::dynamic_pointer_cast<ControllerBase>(pJoint->getConnectedController()) : nullptr;
}

// Goes from the client's player to the host's record of it and then to the lift by user id. It is
// looked up afresh at each call, because putting the lift down again gives a lift with another id;
// null means none yet.
std::shared_ptr<Lift> ownLift(MyPlayer& player) {
  std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayer(player.getPlayerId());
  return pPlayer && g_rigworkLiftManager != nullptr ? g_rigworkLiftManager->getLiftByOwner(pPlayer->m_uUserId)
                                                    : nullptr;
}

// Null for empty hands as well as for a tool of another type. A tool found here may not be ready
// yet, so callers ask isScriptEquipped() too.
std::shared_ptr<LuaTool> heldScriptedTool(MyPlayer& player) {
  return std::dynamic_pointer_cast<LuaTool>(player.getEquippedTool());
}

// The middle of the host's driver's seat (its body's frame at the last tick).
Vec3 seatPoint() {
  // Takes the first seat it meets, which is enough with one car in the world. Without a seat the
  // result is NaN, and a distance test such as the one in the walk to the car then stays false.
  for (const auto& pShape : hostShapes())
    if (pShape->getUuid() == kDriverSeat) return shapeCentre(*pShape);
  return Vec3(NAN);
}

// The origin of the body's frame on the host, which need not be its middle. That is enough here,
// since callers only compare positions of the same body over time. NaN when there is no body or it
// has no physics proxy.
Vec3 bodyPosition(const std::shared_ptr<RigidBody>& pBody) {
  const std::shared_ptr<BodyPhysicsProxy> pProxy =
      pBody ? g_rigworkCreationManager->getBodyProxy(pBody->getBodyId()) : nullptr;
  if (!pProxy) return Vec3(NAN);
  const btVector3 c = pProxy->computeBodyWorldMatrix().getOrigin();
  return Vec3(c.x(), c.y(), c.z());
}

// The body first only fills a list of steps; nothing is played until run() at the end. Values such
// as the lift's top and the bearings are found while the steps play, so the steps read them
// through lambdas when they need them. The lambdas hold references to the locals here, which
// therefore have to live until run() returns. The order of the list matters: later steps rely on
// what earlier ones stored.
TEST_F(BuildingProgram, APlayerBuildsACarOnTheLiftLetsItDownAndDrivesItAway) {
  // NaN marks a place not yet known. It fails the less-than and greater-than tests of the steps,
  // so a step can't finish on a place that was never set.
  Vec3 ground(NAN), top(NAN), start(NAN);
  Uuid block;
  std::map<std::string, std::shared_ptr<ChildShape>> mapShapes;
  std::map<std::string, std::shared_ptr<Joint>> mapBearings;
  // Shared by all the building steps: each click refills them just before it, so they hold the ids
  // from before the latest click.
  std::set<uint32_t> setShapesBefore, setJointsBefore;
  // Kept to tell the lift put down later from this first one, since the player owns a lift both
  // before and after that click.
  uint32_t uFirstLift = 0;
  int iSettle = 0;
  std::string sSeat; // where the car's seat body was last seen
  Vec3 walkFrom(NAN);
  // Looked up at each call instead of being stored, so the steps can be listed before the seat and
  // engine exist and then see them once the host has built them.
  auto seat = [] { return controllerOfKind(kDriverSeat); };
  auto engine = [] { return controllerOfKind(kEngine); };
  // The centre of a plate cell (x across, y along, on the platform's top layer), counted from the
  // lift's middle. The plate is four cells across (-2 to 1) and five along (-1 to 3): pressed on
  // the platform's arm at its near left corner, dragged to the far right one; its wheels stand
  // clear of the platform's arms.
  auto cell = [&](int i, int j) {
    // Cells are 0.25 m wide and the 0.125 reaches the middle of one. cell(-2, -1) is top +
    // (-0.375, -0.125, 0.125), so the plate spans -0.5 to 0.5 m across and -0.25 to 1 m along.
    return top + Vec3(0.25f * float(i) + 0.125f, 0.25f * float(j) + 0.125f, 0.125f);
  };
  // From a cell's middle to just inside one of its faces: the face is 0.125 m away, so the point
  // lies 5 mm under the surface and the view's ray meets that face on its way there.
  const Vec3 kUp(0, 0, 0.12f), kLeft(-0.12f, 0, 0), kRight(0.12f, 0, 0);
  // Counted from the spot below the character: 1.25 m to the left and 2.5 m ahead.
  const Vec3 liftSpot(-1.25f, 2.5f, 0.0f);

  std::vector<Step> vecSteps = {
      {"the view turns down to the ground", [](MyPlayer&) { move(0, 573); },
       [&](MyPlayer& player) {
         // Until the view is far enough down and hits something, there is no ground height to
         // take, so the step is asked again next frame.
         if (player.getPitch() > -0.7f || player.getLookTarget().valid == 0) return false;
         const Vec3 at = player.getPosition();
         // The character's own x and y with the height of the point looked at, so spots on the
         // ground can be given relative to the character.
         ground = Vec3(at.x, at.y, player.getLookTarget().pointWorld.z());
         // Takes the first block the hotbar already holds and leaves the connect tool's slot and
         // those after it out of the search. This has to come before the slots are filled below,
         // which overwrites what is searched.
         for (int32_t i = 0; i < MyPlayer::kConnectToolSlot && block.isNil(); ++i)
           if (g_rigworkShapeManager->isBlock(player.getHotbarItem(i))) block = player.getHotbarItem(i);
         player.setHotbarItem(kBlockSlot, block);
         player.setHotbarItem(kSeatSlot, kDriverSeat);
         player.setHotbarItem(kEngineSlot, kEngine);
         player.setHotbarItem(kBearingSlot, kBearing);
         player.setHotbarItem(kWheelSlot, kWheel);
         player.setHotbarItem(kLiftSlot, kLiftTool);
         return !block.isNil();
       }},
      {"key 6 takes the lift into the hands and the view turns to where it goes",
       [&](MyPlayer& player) {
         pressSlot(kLiftSlot);
         steer(player, groundCell(ground + liftSpot));
       },
       [&](MyPlayer& player) {
         const std::shared_ptr<LuaTool> pTool = heldScriptedTool(player);
         // steer() stands first so that it keeps turning the view at every poll, even while the
         // tool isn't ready; behind the other tests it would be skipped.
         return steer(player, groundCell(ground + liftSpot)) && pTool && pTool->isScriptEquipped();
       }},
      {"a click puts the lift there",
       [](MyPlayer&) { button(SDL_BUTTON_LEFT, true), button(SDL_BUTTON_LEFT, false); },
       [&](MyPlayer& player) {
         const std::shared_ptr<Lift> pLift = ownLift(player);
         // The lift can be known before it has its base proxy, and the view has to hit it in the
         // next steps, so both are waited for.
         if (!pLift || pLift->getBaseProxy() == nullptr) return false;
         uFirstLift = pLift->getId();
         const Vec3i at = pLift->getPosition();
         // Turns whole cells into metres. The platform's top lies two cells above the lift's
         // position at level 0, and each level adds one: with z 0 and level 0 that is 2 * 0.25 =
         // 0.5 m.
         top = Vec3(float(at.x), float(at.y), float(at.z + pLift->getLevel() + 2)) * 0.25f;
         // The lift sits on whole cells, so it may stand a little off the point aimed at; 0.3 m
         // allows slightly more than one cell.
         return std::hypot(top.x - (ground.x + liftSpot.x), top.y - (ground.y + liftSpot.y)) < 0.3f;
       },
       "h40-lift-placed"},
      // The plate: pressed on the platform, dragged to the far corner in its plane, let go.
      {"key 1 takes the block and the view turns to the platform",
       [&](MyPlayer& player) {
         pressSlot(kBlockSlot);
         // Taking 0.125 off the cell's middle gives a point in the plane of the platform's top,
         // which is the surface the view has to hit.
         steer(player, cell(-2, -1) + Vec3(0, 0, -0.125f));
       },
       [&](MyPlayer& player) {
         // The look target has to be the lift itself. A valid place on the ground beside it would
         // start the drag there and the plate would not be on the lift.
         return steer(player, cell(-2, -1) + Vec3(0, 0, -0.125f)) &&
                player.getLookTarget().type == PhysicsProxyType::Lift &&
                player.getConstruction().getValidity() == Construction::Valid;
       }},
      {"the build key goes down", [](MyPlayer&) { button(SDL_BUTTON_LEFT, true); },
       [](MyPlayer& player) { return player.getConstruction().getState() == Construction::Dragging; }},
      {"the view drags the block over the plate",
       [&](MyPlayer& player) { steer(player, cell(1, 3) + Vec3(0, 0, -0.125f)); },
       [&](MyPlayer& player) {
         const Vec3i size = player.getConstruction().getSize();
         // Columns -2 to 1 are four and rows -1 to 3 are five, so one layer is 4 * 5 * 1 = 20
         // cells. The product doesn't depend on which axis is which.
         return steer(player, cell(1, 3) + Vec3(0, 0, -0.125f)) && size.x * size.y * size.z == 20 &&
                player.getConstruction().getValidity() == Construction::Valid;
       }},
      {"the key comes up and the host builds the plate on the lift",
       [](MyPlayer&) { button(SDL_BUTTON_LEFT, false); },
       [&](MyPlayer&) {
         // No name is known for the new shape, so it is recognised by its volume of 20 cells and
         // by its body being on the lift. The second test leaves out a shape of the same size
         // elsewhere.
         for (const auto& pShape : hostShapes()) {
           Vec3i a, b;
           pShape->getCellBounds(a, b);
           const Vec3i d = b - a;
           if (d.x * d.y * d.z == 20 && pShape->getBody() && pShape->getBody()->isOnLift()) {
             mapShapes["plate"] = pShape;
             return true;
           }
         }
         return false;
       }},
  };
  // One shape built on the lift's creation: its key, the view on where it goes, a click.
  auto build = [&](const std::string& sName, int32_t iSlot, std::function<Vec3()> at) {
    // Appends two steps, aiming and clicking. The name, slot and place are captured by copy, as
    // they are parameters of this lambda and gone by the time the steps play. The place is a
    // function, asked again at each poll.
    vecSteps.push_back({"the item's key selects it and the view turns to where it goes",
                        [=](MyPlayer& player) {
                          pressSlot(iSlot);
                          steer(player, at());
                        },
                        [=](MyPlayer& player) {
                          // The slot is checked along with the validity, because the construction
                          // could still be valid for the item held before the key took effect.
                          return steer(player, at()) && player.getInventory().getSelectedSlot() == iSlot &&
                                 player.getConstruction().getValidity() == Construction::Valid;
                        }});
    vecSteps.push_back({"a click builds it",
                        [&](MyPlayer&) {
                          // The ids are noted right before the click, so whatever id is missing
                          // from them afterwards must be new. That is how a part gets its name
                          // without knowing what id the host gives it.
                          setShapesBefore.clear();
                          for (const auto& pShape : hostShapes())
                            setShapesBefore.insert(pShape->getId());
                          setJointsBefore.clear();
                          for (const auto& pJoint : hostJoints())
                            setJointsBefore.insert(pJoint->getId());
                          button(SDL_BUTTON_LEFT, true);
                          button(SDL_BUTTON_LEFT, false);
                        },
                        [=, &mapShapes, &mapBearings, &setShapesBefore, &setJointsBefore](MyPlayer&) {
                          // A bearing is looked for among the joints and kept in its own map,
                          // since wheels are placed on it and wires led to it by name; other items
                          // are looked for among the shapes.
                          if (iSlot == kBearingSlot) {
                            for (const auto& pJoint : hostJoints())
                              if (!setJointsBefore.count(pJoint->getId())) mapBearings[sName] = pJoint;
                            return mapBearings.count(sName) != 0;
                          }
                          for (const auto& pShape : hostShapes())
                            if (!setShapesBefore.count(pShape->getId())) mapShapes[sName] = pShape;
                          return mapShapes.count(sName) != 0;
                        }});
  };
  // Returns a function, not a point, because top is still NaN while the list is filled. at(1, 3,
  // kRight) later gives top + (0.495, 0.875, 0.125), 5 mm inside the plate's right side at 0.5.
  auto at = [&](int i, int j, Vec3 toward) { return [&, i, j, toward] { return cell(i, j) + toward; }; };
  auto bearingEnd = [&](const std::string& sName, float fSide) {
    return [&, sName, fSide] {
      const auto it = mapBearings.find(sName);
      // Aims 11 mm outward from the joint's point, to the right for fSide 1 and to the left for
      // -1. The lookup uses find() so that a bearing not yet built gives NaN and leaves no empty
      // entry in the map.
      return it != mapBearings.end() ? jointPoint(it->second) + Vec3(fSide * 0.011f, 0, 0) : Vec3(NAN);
    };
  };
  auto wire = [&](std::function<std::shared_ptr<ControllerBase>()> from, const std::string& sBearing,
                  std::function<std::shared_ptr<ControllerBase>()> to) {
    // With a second controller given, the wire ends on that part; with nullptr it ends on the
    // named bearing. The map is indexed only in the second case, so the empty name passed for the
    // seat adds no entry, which would upset the later count of four bearings.
    auto target = [=, &mapBearings]() -> Vec3 {
      return to ? partPoint(to()) : jointPoint(mapBearings[sBearing]);
    };
    // Appends four steps: aim at the source, press, aim at the target, release. The button stays
    // down from the second step to the fourth, so they have to follow one another without another
    // click between them.
    vecSteps.push_back({"key 8 selects the connect tool and the view turns onto the part",
                        [=](MyPlayer& player) {
                          pressSlot(MyPlayer::kConnectToolSlot);
                          steer(player, partPoint(from()));
                        },
                        [=](MyPlayer& player) {
                          // Being turned the right way isn't enough: something nearer could be
                          // hovered instead. The null test comes before the id is read.
                          return steer(player, partPoint(from())) && from() &&
                                 player.getConnectTool().getHoveredController() == int32_t(from()->getId());
                        }});
    vecSteps.push_back({"the build key goes down on it", [](MyPlayer&) { button(SDL_BUTTON_LEFT, true); },
                        [=](MyPlayer& player) {
                          return player.getConnectTool().getSelectedController() == int32_t(from()->getId());
                        }});
    vecSteps.push_back({"the view turns onto what it drives",
                        [=](MyPlayer& player) { steer(player, target()); },
                        [=, &mapBearings](MyPlayer& player) {
                          const ConnectTool& tool = player.getConnectTool();
                          return steer(player, target()) &&
                                 (to ? tool.getHoveredController() == int32_t(to()->getId())
                                     : tool.getHoveredJoint() == int32_t(mapBearings[sBearing]->getId()));
                        }});
    vecSteps.push_back(
        {"the key comes up there and the host links them", [](MyPlayer&) { button(SDL_BUTTON_LEFT, false); },
         [=, &mapBearings](MyPlayer&) {
           // Asks the host's objects and not the connect tool, so the step ends only when the link
           // exists: the engine has the seat as parent, or the bearing's controller is the engine.
           return to ? to()->hasParent(from().get()) : driverOf(mapBearings[sBearing]) == from();
         }});
  };

  // On the plate: the seat behind, the engine ahead; then the right side as the player sees it.
  build("seat", kSeatSlot, at(0, 0, kUp));
  build("engine", kEngineSlot, at(0, 2, kUp));
  // Each bearing comes before its wheel, because the wheel's place is read from the map entry that
  // the bearing's click fills.
  build("R far", kBearingSlot, at(1, 3, kRight));
  build("wheel R far", kWheelSlot, bearingEnd("R far", 1.0f));
  build("R near", kBearingSlot, at(1, -1, kRight));
  build("wheel R near", kWheelSlot, bearingEnd("R near", 1.0f));
  // A step to the left, past the car's left side.
  vecSteps.push_back({"A walks the character to the left",
                      [&](MyPlayer&) { key(SDL_SCANCODE_A, SDLK_a, true); },
                      [&](MyPlayer& player) { return player.getPosition().x < top.x - 1.2f; }});
  vecSteps.push_back({"A comes up and the character stands",
                      [&](MyPlayer& player) {
                        // The earlier step left A down so that the character kept walking while it
                        // was polled; it is released here.
                        key(SDL_SCANCODE_A, SDLK_a, false);
                        walkFrom = player.getPosition();
                      },
                      [&](MyPlayer& player) {
                        const Vec3 now = player.getPosition();
                        // Compares the place with that of the previous poll, so the character
                        // counts as standing once it moved less than 1 mm between two polls.
                        // Aiming while it still slid would miss the small targets.
                        const bool bStill = glm::distance(now, walkFrom) < 0.001f;
                        walkFrom = now;
                        return bStill;
                      }});
  // The left side is built only now because its faces look toward -x and can't be aimed at from
  // where the right side was built.
  build("L far", kBearingSlot, at(-2, 3, kLeft));
  build("wheel L far", kWheelSlot, bearingEnd("L far", -1.0f));
  build("L near", kBearingSlot, at(-2, -1, kLeft));
  build("wheel L near", kWheelSlot, bearingEnd("L near", -1.0f));
  wire(seat, "", engine);
  // Only the two left bearings get the engine; the wheels on the right turn freely.
  wire(engine, "L far", nullptr);
  wire(engine, "L near", nullptr);
  vecSteps.push_back(
      {"the car stands on the lift: the plate, seat and engine one body, a wheel on each bearing",
       [](MyPlayer&) {},
       [&](MyPlayer&) {
         // The wires alone don't prove a car: seat and engine have to belong to the same body, or
         // driving would not take the seat along.
         if (!seat() || !engine() || seat()->getBody() != engine()->getBody()) return false;
         for (const auto& [sName, pJoint] : mapBearings)
           if (!pJoint->isComplete()) return false;
         // Exactly four entries also shows that no lookup slipped an empty bearing into the map.
         return mapBearings.size() == 4 && seat()->getBody()->isOnLift() && engine()->hasParent(seat().get());
       },
       "h40-car-on-lift"});
  // The lift put down again elsewhere (ahead and left of the player, away from the car) lets go
  // of the car.
  Vec3 nextSpot(NAN);
  vecSteps.push_back({"key 6 takes the lift again and the view turns to a free spot",
                      [&](MyPlayer& player) {
                        const Vec3 from = player.getPosition();
                        // Worked out once, when the step begins, and kept, so the target stays the
                        // same for each later poll.
                        nextSpot = groundCell(Vec3(from.x - 1.5f, from.y + 1.5f, ground.z));
                        pressSlot(kLiftSlot);
                        steer(player, nextSpot);
                      },
                      [&](MyPlayer& player) {
                        const std::shared_ptr<LuaTool> pTool = heldScriptedTool(player);
                        return steer(player, nextSpot) && pTool && pTool->isScriptEquipped();
                      }});
  vecSteps.push_back({"a click moves the lift and the car is let go onto its wheels",
                      [](MyPlayer&) { button(SDL_BUTTON_LEFT, true), button(SDL_BUTTON_LEFT, false); },
                      [&](MyPlayer& player) {
                        const std::shared_ptr<Lift> pLift = ownLift(player);
                        const std::shared_ptr<ControllerBase> pSeat = seat();
                        // The player owned a lift already, so only a different id shows that the
                        // click took effect. The body must also be dynamic and off the lift, which
                        // is what letting go of the car means here.
                        return pLift && pLift->getId() != uFirstLift && pSeat && pSeat->getBody() &&
                               pSeat->getBody()->isDynamicBody() && !pSeat->getBody()->isOnLift();
                      }});
  vecSteps.push_back({"the car comes down onto its wheels",
                      [&](MyPlayer&) {
                        // From here start holds the car's place at the last poll; it becomes the
                        // drive's starting point only when the player sits down.
                        start = bodyPosition(seat()->getBody());
                        iSettle = 0;
                      },
                      [&](MyPlayer&) {
                        // A few frames in a row with the car all but still (its free wheels may
                        // let it creep), or long enough for it to have come down.
                        const Vec3 now = bodyPosition(seat()->getBody());
                        // A still poll counts 10 and a moving one 1, so five still polls reach 50,
                        // as do 50 moving ones, or 30 moving and two still.
                        iSettle = glm::distance(now, start) < 0.005f ? iSettle + 10 : iSettle + 1;
                        start = now;
                        sSeat =
                            std::to_string(now.x) + "," + std::to_string(now.y) + "," + std::to_string(now.z);
                        // A NaN place would also count up to 50, one by one, as its distance is
                        // never below the limit; the finite test keeps that from passing.
                        return std::isfinite(now.x) && iSettle >= 50;
                      }});
  // The character walks up to the car until it looks down onto the seat.
  vecSteps.push_back({"W walks the character up to the car",
                      [&](MyPlayer& player) {
                        steer(player, seatPoint());
                        key(SDL_SCANCODE_W, SDLK_w, true);
                      },
                      [&](MyPlayer& player) {
                        // The direction to the seat changes as the character walks, so the view is
                        // turned again at each poll; W goes where the view points.
                        steer(player, seatPoint());
                        const Vec3 p = player.getPosition(), c = seatPoint();
                        // Measured over the ground only, since the character's position and the
                        // seat differ in height.
                        return std::hypot(p.x - c.x, p.y - c.y) < 2.2f;
                      }});
  vecSteps.push_back({"W comes up and the character stands by the car",
                      [&](MyPlayer& player) {
                        key(SDL_SCANCODE_W, SDLK_w, false);
                        walkFrom = player.getPosition();
                      },
                      [&](MyPlayer& player) {
                        const Vec3 now = player.getPosition();
                        const bool bStill = glm::distance(now, walkFrom) < 0.001f;
                        walkFrom = now;
                        return bStill;
                      }});
  // Where the engine or a wheel hides the seat from here, D steps the character round the car with
  // its view on the seat until the seat shows.
  vecSteps.push_back({"the view turns onto the seat", [&](MyPlayer& player) { steer(player, seatPoint()); },
                      [&](MyPlayer& player) {
                        const bool bTurned = steer(player, seatPoint());
                        const std::shared_ptr<ChildShape> pShape = aimedShape(player);
                        const bool bOnSeat = pShape && pShape->getUuid() == kDriverSeat;
                        // Sent at each poll, down or up: D is held only while the view has reached
                        // the seat's direction but hits something else. Once the seat is hit the
                        // same line releases it, so the character isn't still stepping when E is
                        // pressed.
                        key(SDL_SCANCODE_D, SDLK_d, bTurned && !bOnSeat);
                        return bTurned && bOnSeat;
                      }});
  vecSteps.push_back({"E sits the player in the seat", [](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
                      [&](MyPlayer& player) {
                        // Renewed at each poll until the player sits, so the value left over is
                        // the car's place at the moment of sitting down, and the drive is measured
                        // from there.
                        start = bodyPosition(seat()->getBody());
                        const std::shared_ptr<Character> pCharacter =
                            g_rigworkCharacterManager->getCharacter(player.getCharacterId());
                        // The host's character is asked, so the step waits until the host has
                        // locked it to this very seat.
                        return pCharacter && pCharacter->getLockingInteractable() == seat();
                      }});
  vecSteps.push_back({"W drives the car away", [](MyPlayer&) { key(SDL_SCANCODE_W, SDLK_w, true); },
                      [&](MyPlayer&) {
                        const Vec3 now = bodyPosition(seat()->getBody());
                        sSeat = std::to_string(now.x) + "," + std::to_string(now.y) + "," +
                                std::to_string(now.z) + " from " + std::to_string(start.x) + "," +
                                std::to_string(start.y);
                        // Height is left out, so a car that merely drops or tips up doesn't count
                        // as having driven 2 m.
                        return std::hypot(now.x - start.x, now.y - start.y) > 2.0f;
                      },
                      "h40-car-driving"});
  vecSteps.push_back(
      {"W comes up", [](MyPlayer&) { key(SDL_SCANCODE_W, SDLK_w, false); }, [](MyPlayer&) { return true; }});

  size_t uStep = 0;
  int iStepFrames = 0;
  std::string sFailed;
  // Plays the list one frame at a time: the callback returns false to go on and true to end the
  // run, which happens after the last step or after a failure.
  EXPECT_EQ(run([&](PlayState&, MyPlayer& player, int) {
              if (uStep >= vecSteps.size() || !sFailed.empty()) return true;
              const Step& step = vecSteps[uStep];
              if (iStepFrames == 0) step.act(player);
              ++iStepFrames;
              // The action runs in a step's first frame and its result is first asked for in the
              // third, which gives the input time to take effect and keeps a state left from
              // before from passing at once.
              if (iStepFrames > 2 && step.done(player)) {
                if (step.szShot != nullptr) m_sShot = step.szShot;
                ++uStep;
                iStepFrames = 0;
              } else if (iStepFrames > 900) {
                const Vec3 p = player.getPosition();
                const RaycastResult& t = player.getLookTarget();
                const Vec3i size = player.getConstruction().getSize();
                // A step not done after 900 frames ends the test. The text gathers the aim,
                // construction, counts and seat, so that a failure can be understood without
                // playing it again.
                sFailed =
                    std::to_string(uStep) + ": " + step.szName + " (character " + std::to_string(p.x) + "," +
                    std::to_string(p.y) + "," + std::to_string(p.z) + " aim " + std::to_string(int(t.type)) +
                    " at " + std::to_string(t.pointWorld.x()) + "," + std::to_string(t.pointWorld.y()) + "," +
                    std::to_string(t.pointWorld.z()) + " top " + std::to_string(top.x) + "," +
                    std::to_string(top.y) + "," + std::to_string(top.z) + " validity " +
                    std::to_string(player.getConstruction().getValidity()) + " state " +
                    std::to_string(player.getConstruction().getState()) + " size " + std::to_string(size.x) +
                    "x" + std::to_string(size.y) + "x" + std::to_string(size.z) + " shapes " +
                    std::to_string(mapShapes.size()) + " bearings " + std::to_string(mapBearings.size()) +
                    " seat body at " + sSeat + " seat " + std::to_string(seatPoint().x) + "," +
                    std::to_string(seatPoint().y) + "," + std::to_string(seatPoint().z) + " aimed " +
                    (aimedShape(player) ? aimedShape(player)->getUuid().toString() : std::string("nothing")) +
                    ")";
                m_sShot = "h40-car-failed";
                // Goes on for one more frame with the shot's name set; the next call sees sFailed
                // filled and ends the run.
                return false;
              }
              return false;
            }),
            0);
  // Prints at most the last 20000 characters of the log. The size is compared first because
  // subtracting from a shorter, unsigned length would wrap round.
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << "\n"
                               << m_sLog.substr(m_sLog.size() > 20000 ? m_sLog.size() - 20000 : 0);
  EXPECT_TRUE(m_bLeft);
}

// How many pixels of the middle of the view (a square of 2 x iHalf pixels) differ clearly between
// two frames.
int changedAroundMiddle(const frame_readback::Frame& a, const frame_readback::Frame& b, int iHalf) {
  // Frames that can't be compared give -1, which fails a test for more than some number of pixels.
  // With iHalf 40 the square has 80 * 80 = 6400 pixels, so the callers' 3000 is a little under
  // half. The frame has to be at least as large as the square.
  if (!a.valid() || !b.valid() || a.uWidth != b.uWidth || a.uHeight != b.uHeight) return -1;
  int iChanged = 0;
  const int iX0 = int(a.uWidth) / 2, iY0 = int(a.uHeight) / 2;
  for (int y = iY0 - iHalf; y < iY0 + iHalf; ++y)
    for (int x = iX0 - iHalf; x < iX0 + iHalf; ++x)
      if (a.difference(b, uint32_t(x), uint32_t(y)) > 60) ++iChanged;
  return iChanged;
}

// The box of the pixels in the orange of the lift's top above the hotbar (its left, top, right and
// bottom; all -1 for none).
std::array<int, 4> orangeBox(const frame_readback::Frame& frame) {
  std::array<int, 4> box{-1, -1, -1, -1};
  if (!frame.valid()) return box;
  // Only the upper five sixths are searched: of 720 rows, rows 0 to 599.
  for (uint32_t y = 0; y < frame.uHeight * 5 / 6; ++y)
    for (uint32_t x = 0; x < frame.uWidth; ++x) {
      // With a red of 200 and a blue of 40, a green of 120 passes, as 12000 is below 13000, while
      // 140 gives 14000 and is skipped. Multiplying keeps the ratio in whole numbers.
      const std::array<int, 3> p = frame.at(int(x), int(y));
      // The hints' amber key caps (their soft edges too) are yellower than the top: its green is
      // under two thirds of its red, theirs above.
      if (!(p[0] > 120 && p[1] > p[2] + 30 && p[1] * 100 < p[0] * 65)) continue;
      // The first match has to replace the -1 values, as the minimum would otherwise stay at -1
      // for the left and top.
      if (box[0] < 0) box = {int(x), int(y), int(x), int(y)};
      box = {std::min(box[0], int(x)), std::min(box[1], int(y)), std::max(box[2], int(x)),
             std::max(box[3], int(y))};
    }
  return box;
}

std::string boxText(const std::array<int, 4>& box) {
  return std::to_string(box[0]) + "," + std::to_string(box[1]) + " to " + std::to_string(box[2]) + "," +
         std::to_string(box[3]);
}

// Text for failure messages that accepts null. It gives the graphics' own flag and, where a
// renderable exists, that one's flag and scene too, since the two can disagree.
std::string describe(const LiftGraphics* pGraphics) {
  if (pGraphics == nullptr) return "no graphics";
  const RenderHandle* pHandle = pGraphics->getRenderHandle();
  std::string s = "listed " + std::to_string(pGraphics->isVisible());
  if (pHandle && pHandle->getRenderable())
    s += " shown " + std::to_string(int(pHandle->getRenderable()->m_bVisible)) + " scene " +
         std::to_string(int(pHandle->getRenderable()->m_eScene));
  return s;
}

// The lift tool's ghost stands where the view aims, and the lift it puts there stands drawn after
// the tool is put away: both change the middle of the view against the bare ground.
TEST_F(BuildingProgram, TheLiftAndItsGhostAreDrawnWhereTheyStand) {
  Vec3 ground(NAN);
  frame_readback::Frame bare, ghost, placed, raised;
  // Slot 6, so key 7. A nil id is put there, so selecting it leaves the hands empty and no tool or
  // ghost is drawn.
  const int32_t kEmptySlot = kLiftSlot + 1;
  std::string sSeen;
  const std::vector<Step> vecSteps = {
      {"the view turns down to the ground, with nothing in the hands",
       [](MyPlayer& player) {
         move(0, 573);
         player.setHotbarItem(kLiftSlot, kLiftTool);
         player.setHotbarItem(kEmptySlot, Uuid());
         pressSlot(kEmptySlot);
       },
       [&](MyPlayer& player) {
         if (player.getPitch() > -0.7f || player.getLookTarget().valid == 0) return false;
         // Unlike in the car's test this is the point aimed at itself, as the lift is to stand in
         // the middle of the view.
         ground = Vec3(player.getLookTarget().pointWorld.x(), player.getLookTarget().pointWorld.y(),
                       player.getLookTarget().pointWorld.z());
         return player.getInventory().getSelectedSlot() == kEmptySlot;
       }},
      {"the bare ground is seen", [](MyPlayer&) {},
       [&](MyPlayer&) {
         // The reference for the later comparisons. No step after this turns the view or moves the
         // character, so a change in the middle comes from what was put there.
         bare = frame_readback::readFrame(*g_rigwork);
         return bare.valid();
       }},
      {"the lift tool's key shows its ghost where the view aims", [](MyPlayer&) { pressSlot(kLiftSlot); },
       [&](MyPlayer& player) {
         const std::shared_ptr<LuaTool> pTool = heldScriptedTool(player);
         const LiftGraphics* pGhost =
             g_rigworkVisualization != nullptr ? g_rigworkVisualization->getLiftGhostGraphics() : nullptr;
         // Noted before the early returns, so a step that never finishes still reports the last
         // state seen.
         sSeen = describe(pGhost);
         if (!pTool || !pTool->isScriptEquipped() || pGhost == nullptr || !pGhost->isVisible()) return false;
         ghost = frame_readback::readFrame(*g_rigwork);
         return changedAroundMiddle(bare, ghost, 40) > 3000;
       }},
      {"a click puts the lift there and the empty slot puts the tool away",
       [](MyPlayer&) {
         button(SDL_BUTTON_LEFT, true);
         button(SDL_BUTTON_LEFT, false);
       },
       [&](MyPlayer& player) {
         if (!ownLift(player)) return false;
         // Pressed here and not with the click, so that the tool stays in the hands until the lift
         // exists. The step ends in the same call, so the key is pressed once.
         pressSlot(kEmptySlot);
         return true;
       }},
      {"the lift stands drawn where the ghost was", [](MyPlayer&) {},
       [&](MyPlayer& player) {
         const std::shared_ptr<Lift> pLift = ownLift(player);
         const std::shared_ptr<LiftGraphics> pGraphics =
             pLift && g_rigworkCharacterManagerClient != nullptr
                 ? g_rigworkCharacterManagerClient->getLiftGraphics(pLift->getId())
                 : nullptr;
         sSeen = describe(pGraphics.get());
         const LiftGraphics* pGhost = g_rigworkVisualization->getLiftGhostGraphics();
         // While the ghost still shows, the frame could pass because of it, so the lift's own
         // graphics are judged only after it is hidden.
         if (!pGraphics || (pGhost != nullptr && pGhost->isVisible())) return false;
         // It stands where the view aimed (its middle within a cell or two of the aim).
         const Vec3 at = Vec3(pLift->getPosition()) * 0.25f;
         EXPECT_LT(std::hypot(at.x - ground.x, at.y - ground.y), 0.6f);
         placed = frame_readback::readFrame(*g_rigwork);
         // The middle of the view shows the lift's grey, not the ground's green.
         const std::array<int, 3> middle =
             placed.at(int(placed.uWidth) / 2 + 20, int(placed.uHeight) / 2 + 20);
         // A grey of (90, 90, 90) passes, since 90 is below 120; a green of (60, 130, 50) does
         // not. The point is 20 pixels off the exact middle.
         return changedAroundMiddle(bare, placed, 40) > 3000 && middle[1] < middle[0] + 30;
       }},
      {"the lift's level goes up three cells and its top rises toward the view",
       [](MyPlayer& player) {
         // Moves the host's lift directly, without any key or click; the client's graphics then
         // have to follow.
         if (const std::shared_ptr<Lift> pLift = ownLift(player)) pLift->queueStep(3);
       },
       [&](MyPlayer& player) {
         const std::shared_ptr<Lift> pLift = ownLift(player);
         const std::shared_ptr<LiftGraphics> pGraphics =
             pLift && g_rigworkCharacterManagerClient != nullptr
                 ? g_rigworkCharacterManagerClient->getLiftGraphics(pLift->getId())
                 : nullptr;
         sSeen = describe(pGraphics.get());
         // The shown level is compared, not the lift's own, because the frame is only worth
         // reading once the drawn lift has got there.
         if (!pGraphics || pGraphics->getShownLevel() < 3.0f) return false;
         EXPECT_NEAR(pGraphics->getTopOffset().z, 0.75f, 1e-4f) << "three cells up";
         raised = frame_readback::readFrame(*g_rigwork);
         // The eye looks down on the lift from above its top: 0.75 m nearer the eye's height, the
         // top shows higher in the view and wider (nearer), and the view's middle, where the top
         // was, shows the foot under it.
         if (!raised.valid()) return false;
         const std::array<int, 4> before = orangeBox(placed), after = orangeBox(raised);
         // Fails when no orange was found, as the box is then all -1, and so the comparisons below
         // start from a real box.
         EXPECT_GT(before[0], 0) << "the top is seen at level 0";
         EXPECT_LT(after[1], before[1] - 40) << "its far edge higher in the view";
         EXPECT_LT(after[3], before[3] - 40) << "its near edge too";
         // Also catches a raised top that isn't seen at all: its box of -1 would pass the two
         // height checks, but its width is 0. A width of 200 before has to become more than 250.
         EXPECT_GT(after[2] - after[0], (before[2] - before[0]) * 5 / 4) << "wider";
         const std::array<int, 3> middle =
             raised.at(int(raised.uWidth) / 2 + 20, int(raised.uHeight) / 2 + 20);
         EXPECT_GT(before[3], int(placed.uHeight) / 2 + 20) << "at level 0 the top covers the middle";
         // In a grey the red and blue lie close together, while in the top's orange the blue is
         // far below the red.
         EXPECT_LT(std::abs(middle[0] - middle[2]), 40) << "grey, not the top's orange";
         return true;
       }},
  };
  std::string sFailed;
  ASSERT_EQ(run(playSteps(vecSteps, sFailed)), 0) << m_sLog;
  // The changes and boxes are worked out again from the kept frames for the message, so a failure
  // shows which picture was off.
  EXPECT_EQ(sFailed, "") << sSeen << " ghost change " << changedAroundMiddle(bare, ghost, 40)
                         << " placed change " << changedAroundMiddle(bare, placed, 40) << " top at level 0 "
                         << boxText(orangeBox(placed)) << " raised " << boxText(orangeBox(raised));
  // The checks on sFailed don't stop the test, so the pictures are kept after a failed step too;
  // only a run that ended with an error returns before this.
  frame_readback::keepShot(ghost, "h40-lift-ghost");
  frame_readback::keepShot(placed, "h40-lift");
  frame_readback::keepShot(raised, "h92-lift-raised");
}

} // namespace

} // namespace lift_program_test
