// The creative game as a new player plays it, through the real window from the main menu: a new
// creative world is made by typing its name; a car is built on the lift (a plate of twenty blocks,
// a driver's seat, an engine, four bearings with their wheels, a spare block), wired with the
// connect tool (one driven bearing reversed so that both driven wheels push the same way) and let
// down onto its wheels; the player sits in it, drives it, lets it brake, gets up, breaks a block
// with the sledgehammer and removes the spare block from the car; the pause menu's Exit leaves to
// the main menu, whose creative page opens the save again: the car is there shape for shape, with
// its engine's gear and its links, and drives again. A second car's seat steers its far bearings,
// its driver drawn sitting in the seat as the car drives and steers. A car imported from a
// blueprint through the lift's import window, its far wheels on upright steered bearings, turns
// one way with A held and the other with D.
#include "Boltvale/net/CharacterManagerClient.h"
#include "CarScenario.h"
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "character/RagDoll3.h"
#include "support/TestFiles.h"

#include <glm/gtc/quaternion.hpp>

namespace creative_scenario_program_test {

namespace {

using namespace car_scenario;
using namespace building_driver;

TEST_F(CreativeScenario, ANewPlayerBuildsACarDrivesItBreaksTwoBlocksSavesLeavesAndDrivesItAgain) {
  CarBuilder car;
  std::vector<ScenarioStep> vecFirst;
  car.buildOnTheLift(vecFirst);
  // The seat drives the engine, the engine the two near bearings; the bearings of the two sides
  // face away from each other, so the right one is reversed for both wheels to push forward.
  car.wire(vecFirst, seat, "", engine);
  car.wire(vecFirst, engine, "L near", nullptr);
  car.wire(vecFirst, engine, "R near", nullptr);
  car.reverse(vecFirst, "R near");
  // The engine's window takes it a gear up.
  uint8_t uGearBefore = 0;
  vecFirst.push_back({"the view turns onto the engine",
                      [](MyPlayer& player) { steer(player, partPoint(engine())); },
                      [](MyPlayer& player) {
                        const std::shared_ptr<ChildShape> pShape = aimedShape(player);
                        return steer(player, partPoint(engine())) && pShape && pShape->getUuid() == kEngine;
                      }});
  vecFirst.push_back({"E opens the engine's window", [](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
                      [&](MyPlayer&) {
                        uGearBefore = dynamic_cast<MotorController&>(*engine()).m_uGear;
                        return g_rigworkInGameGuiManager->getExclusiveGui() ==
                               &g_rigworkInGameGuiManager->getEngineGui();
                      },
                      "creative-engine-window"});
  vecFirst.push_back(
      {"the up arrow takes the engine a gear up on the host",
       [](MyPlayer&) { press(SDL_SCANCODE_UP, SDLK_UP); },
       [&](MyPlayer&) { return dynamic_cast<MotorController&>(*engine()).m_uGear == uGearBefore + 1; }});
  vecFirst.push_back({"E closes the window", [](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
                      [](MyPlayer&) { return g_rigworkInGameGuiManager->getExclusiveGui() == nullptr; }});
  vecFirst.push_back({"the car stands on the lift, the plate, seat, engine and spare block one body",
                      [](MyPlayer&) {},
                      [&](MyPlayer&) {
                        if (!seat() || !engine() || seat()->getBody() != engine()->getBody()) return false;
                        for (const auto& [sName, pJoint] : car.mapBearings)
                          if (!pJoint->isComplete()) return false;
                        return car.mapBearings.size() == 4 && seat()->getBody()->isOnLift() &&
                               car.mapShapes["spare block"]->getBody() == seat()->getBody();
                      },
                      "creative-car-on-lift"});
  car.letDown(vecFirst);
  car.sitIn(vecFirst);
  // Driven ten metres on the host, then let go of: the engine holds the wheels and the car brakes.
  Vec3 start(NAN);
  float fTopSpeed = 0.0f, fHeadingAtStart = NAN, fMostTurned = 0.0f;
  vecFirst.push_back({"W drives the car ten metres",
                      [&](MyPlayer& player) {
                        trace(player);
                        start = carPosition();
                        fHeadingAtStart = carHeading();
                        key(SDL_SCANCODE_W, SDLK_w, true);
                      },
                      [&](MyPlayer&) {
                        fTopSpeed = std::max(fTopSpeed, carSpeed());
                        fMostTurned =
                            std::max(fMostTurned,
                                     std::fabs(std::remainder(carHeading() - fHeadingAtStart, 6.2831853f)));
                        return flatDistance(carPosition(), start) > 10.0f;
                      },
                      "creative-car-driving", 6000});
  vecFirst.push_back({"W comes up and the car brakes below a fifth of its top speed",
                      [](MyPlayer&) { key(SDL_SCANCODE_W, SDLK_w, false); },
                      [&](MyPlayer&) { return carSpeed() < 0.2f * fTopSpeed; }, nullptr, 3000});
  car.standUp(vecFirst);
  // A wood block on the ground on the side away from the car, broken by the sledgehammer.
  Vec3 woodCell(NAN);
  vecFirst.push_back({"key 7 takes the wood block and the view turns to the ground away from the car",
                      [&](MyPlayer& player) {
                        const Vec3 p = player.getPosition(), c = carPosition();
                        Vec3 away(p.x - c.x, p.y - c.y, 0.0f);
                        away = glm::length(away) > 0.01f ? glm::normalize(away) : Vec3(1, 0, 0);
                        woodCell = groundCell(Vec3(p.x, p.y, car.ground.z) + away * 1.5f);
                        pressSlot(kWoodSlot);
                        steer(player, woodCell);
                      },
                      [&](MyPlayer& player) {
                        return steer(player, woodCell) &&
                               player.getInventory().getSelectedSlot() == kWoodSlot &&
                               player.getLookTarget().type != PhysicsProxyType::Body &&
                               player.getConstruction().getValidity() == Construction::Valid;
                      }});
  std::shared_ptr<ChildShape> pWood;
  vecFirst.push_back({"a click builds it", [](MyPlayer&) { click(SDL_BUTTON_LEFT); },
                      [&](MyPlayer&) {
                        for (const auto& pShape : hostShapes())
                          if (pShape->getUuid() == kWood) pWood = pShape;
                        return pWood != nullptr;
                      }});
  vecFirst.push_back({"key 0 takes the sledgehammer and the view turns onto the wood block",
                      [&](MyPlayer& player) {
                        pressSlot(MyPlayer::kSledgehammerSlot);
                        steer(player, shapeCentre(*pWood));
                      },
                      [&](MyPlayer& player) {
                        // The hammer swings once the host has put it in the hands.
                        const auto pHammer =
                            std::dynamic_pointer_cast<SledgehammerTool>(player.getEquippedTool());
                        return steer(player, shapeCentre(*pWood)) &&
                               player.getInventory().getSelectedSlot() == MyPlayer::kSledgehammerSlot &&
                               aimedShape(player) == pWood && pHammer && pHammer->getSwingDuration(0) > 0.0f;
                      }});
  vecFirst.push_back({"the button held swings blow after blow until the block breaks",
                      [](MyPlayer&) { button(SDL_BUTTON_LEFT, true); },
                      [&](MyPlayer&) {
                        for (const auto& pShape : hostShapes())
                          if (pShape->getUuid() == kWood) return false;
                        button(SDL_BUTTON_LEFT, false);
                        return true;
                      },
                      "creative-block-broken", 8000});
  // The creative removal: the block's key, and a right click on the car's spare block.
  std::shared_ptr<ChildShape> pSpare;
  vecFirst.push_back({"key 1 takes the block and the view turns onto the car's spare block",
                      [&](MyPlayer& player) {
                        button(SDL_BUTTON_LEFT, false);
                        pSpare = car.mapShapes["spare block"];
                        pressSlot(kBlockSlot);
                        steer(player, shapeCentre(*pSpare) + Vec3(0, 0, 0.12f));
                      },
                      [&](MyPlayer& player) {
                        for (const auto& pShape : hostShapes())
                          if (pShape->getUuid() == pSpare->getUuid() && pShape->getId() == pSpare->getId()) {
                            // The car may rock on its tyres: the ray on the block is what counts.
                            steer(player, shapeCentre(*pSpare) + Vec3(0, 0, 0.12f));
                            return player.getInventory().getSelectedSlot() == kBlockSlot &&
                                   aimedShape(player) == pSpare;
                          }
                        return false;
                      }});
  std::vector<std::string> vecLeft;
  vecFirst.push_back({"a right click removes it from the car", [](MyPlayer&) { click(SDL_BUTTON_RIGHT); },
                      [&](MyPlayer&) {
                        for (const auto& pShape : hostShapes())
                          if (pShape->getId() == pSpare->getId()) return false;
                        return true;
                      },
                      "creative-spare-removed"});
  car.settleCar(vecFirst, "the car stands on its wheels");
  vecFirst.push_back({"what the world holds as the player leaves", [](MyPlayer&) {},
                      [&](MyPlayer&) {
                        vecLeft = creationSnapshot();
                        return true;
                      }});

  // Reopened from the menu: the same creations, then the car driven again.
  std::vector<std::string> vecReopened;
  CarBuilder again;
  again.ground = car.ground;
  std::vector<ScenarioStep> vecAgain;
  vecAgain.push_back({"the reopened world holds the car as it was left", [](MyPlayer&) {},
                      [&](MyPlayer&) {
                        vecReopened = creationSnapshot();
                        return vecReopened == vecLeft;
                      },
                      "creative-reopened", 3000});
  // The hotbar is the player's as it was left, not a new game's.
  vecAgain.push_back({"the reopened hotbar holds what the player put into it", [](MyPlayer&) {},
                      [&](MyPlayer& player) {
                        const std::pair<int32_t, Uuid> arrSlots[] = {
                            {kBlockSlot, car.block},  {kSeatSlot, kDriverSeat}, {kEngineSlot, kEngine},
                            {kBearingSlot, kBearing}, {kWheelSlot, kWheel},     {kLiftSlot, kLiftTool},
                            {kWoodSlot, kWood}};
                        for (const auto& [iSlot, item] : arrSlots)
                          if (player.getHotbarItem(iSlot) != item) return false;
                        return true;
                      },
                      "creative-reopened-hotbar"});
  again.sitIn(vecAgain);
  vecAgain.push_back({"W drives the car three metres again",
                      [&](MyPlayer&) {
                        start = carPosition();
                        key(SDL_SCANCODE_W, SDLK_w, true);
                      },
                      [&](MyPlayer&) { return flatDistance(carPosition(), start) > 3.0f; },
                      "creative-reopened-driving", 6000});
  vecAgain.push_back(
      {"W comes up", [](MyPlayer&) { key(SDL_SCANCODE_W, SDLK_w, false); }, [](MyPlayer&) { return true; }});

  EXPECT_EQ(scenario("Roadster", vecFirst, vecAgain), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uFirstSteps << " and "
                                 << m_uReopenedSteps << " steps\nleft:\n"
                                 << join(vecLeft) << "reopened:\n"
                                 << join(vecReopened) << logTail();
  EXPECT_TRUE(m_bLeft);
  EXPECT_EQ(std::filesystem::path(m_sReopenedSave).filename().string(), "Roadster.db");
  EXPECT_EQ(m_uReopenedSteps, vecAgain.size());
  // A walk on the ground ends within half a metre of where its key came up.
  EXPECT_LT(car.fSlide, 0.6f);
  // The car went straight: both driven wheels pushed the same way and nothing turned it (a few
  // degrees over the ten metres, as a car with its wheels set straight ahead drives; a car that
  // lurched off at full drive turned by a quarter of a radian).
  std::fprintf(stderr, "  the car turned at most %.3f rad on its straight drive\n", double(fMostTurned));
  EXPECT_LT(fMostTurned, 0.15f) << "rad turned over the straight drive";
  // Neither the start nor the seat's build asks a part that is no joint for its joint kind.
  EXPECT_EQ(m_sLog.find("Unimplemented"), std::string::npos) << logTail();
}

// The seat steers the far bearings, the engine drives the near ones: W with A held steers the far
// bearings one way as the car drives on, D the other way.
// The seated driver as this frame drew it: its drawn hips in the driver's seat's frame as the frame
// drew the car, and how far its drawn head stands above them along the seat's up axis. False while
// the driver is not drawn seated by its ragdoll.
struct DrawnDriver {
  btVector3 hipsInSeat{0, 0, 0};
  float fHeadUp = 0.0f;
};
bool drawnDriver(MyPlayer& player, DrawnDriver& out) {
  CharacterManagerClient* pCharacters = g_rigworkCharacterManagerClient;
  const AnimatedCharacter* pAnimated =
      pCharacters ? pCharacters->getAnimatedCharacter(player.getCharacterId()) : nullptr;
  const RagDoll3* pRagdoll = pAnimated ? pAnimated->getSeatedRagdoll() : nullptr;
  const std::shared_ptr<CharacterGraphics> pGraphics =
      pCharacters ? pCharacters->getCharacterGraphics(player.getCharacterId()) : nullptr;
  const std::shared_ptr<ControllerBase> pSeat = seat();
  const std::shared_ptr<BodyPhysicsProxy> pProxy = seatProxy();
  if (!pRagdoll || !pRagdoll->getWorld() || !pGraphics || !pGraphics->getMesh() ||
      !pGraphics->getMesh()->getSkeleton() || !pSeat || !pSeat->getHostShape() || !pProxy)
    return false;
  const Skeleton& skeleton = *pGraphics->getMesh()->getSkeleton();
  const auto drawn = [&](const char* szBone) {
    const Vec3 model(skeleton.getBoneAnimatedTransform(SkeletonResource::hashName(szBone))[3]);
    const Vec3 world = pGraphics->getModelPosition() + pGraphics->getModelRotation() * model;
    return btVector3(world.x, world.y, world.z);
  };
  // The frame drew the car where its body's drawn frame was when the frame began; nothing moves it
  // before the frame's tick.
  const btTransform drawnSeat = pProxy->computeBodyWorldMatrix() * partLocalTransform(*pSeat->getHostShape());
  out.hipsInSeat = drawnSeat.inverse() * drawn("jnt_hips");
  out.fHeadUp = float((drawnSeat.inverse() * drawn("jnt_head")).z() - out.hipsInSeat.z());
  return true;
}

TEST_F(CreativeScenario, ASeatedDriverSteersTheFarBearingsOfACarAsItDrivesDrawnSittingInItsSeat) {
  CarBuilder car;
  std::vector<ScenarioStep> vec;
  car.buildOnTheLift(vec);
  car.wire(vec, seat, "", engine);
  car.wire(vec, engine, "L near", nullptr);
  car.wire(vec, engine, "R near", nullptr);
  car.reverse(vec, "R near");
  car.wire(vec, seat, "L far", nullptr);
  car.wire(vec, seat, "R far", nullptr);
  car.letDown(vec);
  car.sitIn(vec);
  // The driver is drawn posed by its ragdoll, sitting upright in the seat; while the car drives and
  // turns its drawn hips keep their place in the seat as each frame draws the car.
  DrawnDriver rest;
  vec.push_back({"the driver is drawn sitting upright in its seat", [](MyPlayer&) {},
                 [&](MyPlayer& player) {
                   return drawnDriver(player, rest) && rest.hipsInSeat.length() < 0.25f &&
                          rest.fHeadUp > 0.3f;
                 },
                 "h131-seated-driver"});
  float fDrawnWorst = 0.0f, fLowestHead = 10.0f, fDrawnDistance = 0.0f;
  int iDrawnFrames = 0;
  Vec3 drawnFrom(NAN);
  auto followDrawn = [&](MyPlayer& player) {
    DrawnDriver now;
    if (!drawnDriver(player, now)) {
      fDrawnWorst = 10.0f;
      return;
    }
    if (std::isnan(drawnFrom.x)) drawnFrom = carPosition();
    fDrawnDistance = std::max(fDrawnDistance, flatDistance(carPosition(), drawnFrom));
    fDrawnWorst = std::max(fDrawnWorst, float(now.hipsInSeat.distance(rest.hipsInSeat)));
    fLowestHead = std::min(fLowestHead, now.fHeadUp);
    ++iDrawnFrames;
  };
  // How far each steered bearing has turned on the host: the seat servoes it to the steering
  // angle and holds it there while the key is held.
  auto steered = [&](const char* szName) {
    const auto it = car.mapBearings.find(szName);
    return it == car.mapBearings.end() ? 0.0 : static_cast<const RotationalJoint&>(*it->second).m_dAngle;
  };
  // The driver holds W while the car is slow and lets it up while it is fast, so that it goes on
  // at a walking pace.
  bool bThrottle = false;
  auto throttle = [&] {
    const float fSpeed = carSpeed();
    if (!bThrottle && !(fSpeed > 2.0f)) key(SDL_SCANCODE_W, SDLK_w, bThrottle = true);
    if (bThrottle && fSpeed > 3.0f) key(SDL_SCANCODE_W, SDLK_w, bThrottle = false);
  };
  // A held turns both far bearings one way to the steering limit while the car drives on; D
  // turns them the other way. (Their axles lie across the car, so this car slides on its far
  // wheels rather than turning on them: the steering, not the car's heading, is what is seen.)
  Vec3 from(NAN);
  double dLeft = 0.0, dRight = 0.0;
  vec.push_back({"W and A held drive the car on with its far bearings steered one way",
                 [&](MyPlayer&) {
                   from = carPosition();
                   key(SDL_SCANCODE_A, SDLK_a, true);
                   throttle();
                 },
                 [&](MyPlayer& player) {
                   throttle();
                   followDrawn(player);
                   dLeft = steered("L far");
                   dRight = steered("R far");
                   return flatDistance(carPosition(), from) > 3.0f && std::fabs(dLeft) > 0.4 &&
                          std::fabs(dRight) > 0.4;
                 },
                 "creative-car-turning", 6000});
  vec.push_back({"A comes up and D held steers them the other way as the car goes on",
                 [&](MyPlayer&) {
                   from = carPosition();
                   key(SDL_SCANCODE_A, SDLK_a, false);
                   key(SDL_SCANCODE_D, SDLK_d, true);
                 },
                 [&](MyPlayer& player) {
                   throttle();
                   followDrawn(player);
                   const double dLeftNow = steered("L far"), dRightNow = steered("R far");
                   return flatDistance(carPosition(), from) > 1.0f && dLeftNow * dLeft < 0.0 &&
                          dRightNow * dRight < 0.0 && std::fabs(dLeftNow) > 0.4 && std::fabs(dRightNow) > 0.4;
                 },
                 nullptr, 6000});
  vec.push_back({"W and D come up",
                 [&](MyPlayer&) {
                   key(SDL_SCANCODE_D, SDLK_d, false);
                   key(SDL_SCANCODE_W, SDLK_w, bThrottle = false);
                 },
                 [](MyPlayer&) { return true; }});
  car.standUp(vec);
  EXPECT_EQ(scenario("Steering", vec, {}), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uFirstSteps << " steps\n"
                                 << logTail();
  EXPECT_TRUE(m_bLeft);
  EXPECT_GT(iDrawnFrames, 30);
  EXPECT_GT(fDrawnDistance, 3.0f) << "the car drove on while the driver was drawn";
  EXPECT_LT(fDrawnWorst, 0.06f) << "the drawn driver's hips left their place in the drawn seat";
  EXPECT_GT(fLowestHead, 0.3f) << "the drawn driver slumped";
}

// The host engine's speed step, the last step it has and the step its window shows.
int32_t gear() { return int32_t(dynamic_cast<MotorController&>(*engine()).m_uGear); }
int32_t lastGear() { return int32_t(dynamic_cast<MotorController&>(*engine()).m_vecGears.size()) - 1; }
int32_t shown() { return int32_t(g_rigworkInGameGuiManager->getEngineGui().getSettingValue()); }

// The engine's window sets how fast the car goes: the same car, driven from rest with W held for
// the same three seconds of the game's ticks, first with the engine's window at its lowest speed
// and then, the driver up and back at the engine, at its highest, goes faster the second time.
TEST_F(CreativeScenario, TheEnginesSpeedSetInItsWindowIsTheSpeedTheCarDrivesAt) {
  CarBuilder car;
  std::vector<ScenarioStep> vec;
  car.buildOnTheLift(vec);
  car.wire(vec, seat, "", engine);
  car.wire(vec, engine, "L near", nullptr);
  car.wire(vec, engine, "R near", nullptr);
  car.reverse(vec, "R near");
  // E at the engine opens its window; the arrow keys step its speed until the host holds the
  // lowest (bHighest false) or the highest step and the window shows it; E closes the window.
  auto setSpeed = [&](bool bHighest, const char* szShot) {
    vec.push_back({"the view turns onto the engine",
                   [](MyPlayer& player) { steer(player, partPoint(engine())); },
                   [](MyPlayer& player) {
                     const std::shared_ptr<ChildShape> pShape = aimedShape(player);
                     return steer(player, partPoint(engine())) && pShape && pShape->getUuid() == kEngine;
                   }});
    vec.push_back({"E opens the engine's window", [](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
                   [](MyPlayer&) {
                     return g_rigworkInGameGuiManager->getExclusiveGui() ==
                                &g_rigworkInGameGuiManager->getEngineGui() &&
                            shown() == gear();
                   }});
    auto pSince = std::make_shared<int>(0);
    vec.push_back({std::string("the arrow keys step the window to its ") + (bHighest ? "highest" : "lowest") +
                       " speed and the host keeps it",
                   [=](MyPlayer&) { *pSince = 0; },
                   [=](MyPlayer&) {
                     const int32_t iGear = bHighest ? lastGear() : 0;
                     if (gear() == iGear && shown() == iGear) return true;
                     // One step at a time, each once the host has answered the one before.
                     if (++*pSince > 10 && shown() == gear()) {
                       if (iGear > gear())
                         press(SDL_SCANCODE_UP, SDLK_UP);
                       else
                         press(SDL_SCANCODE_DOWN, SDLK_DOWN);
                       *pSince = 0;
                     }
                     return false;
                   },
                   szShot});
    vec.push_back({"E closes the window", [](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
                   [](MyPlayer&) { return g_rigworkInGameGuiManager->getExclusiveGui() == nullptr; }});
  };
  // W held for three seconds of ticks from rest; the top speed the host's car reaches is kept.
  auto drive = [&](float& fTop) {
    auto pFrom = std::make_shared<uint32_t>(0);
    vec.push_back({"W held drives the car for three seconds",
                   [=, &fTop](MyPlayer&) {
                     fTop = 0.0f;
                     *pFrom = g_uCurrentTick;
                     key(SDL_SCANCODE_W, SDLK_w, true);
                   },
                   [=, &fTop](MyPlayer&) {
                     fTop = std::max(fTop, carSpeed());
                     return g_uCurrentTick - *pFrom >= 120;
                   },
                   "creative-car-driving", 6000});
    vec.push_back({"W comes up and the car brakes to a stop",
                   [](MyPlayer&) { key(SDL_SCANCODE_W, SDLK_w, false); },
                   [](MyPlayer&) { return carSpeed() < 0.05f; }, nullptr, 3000});
  };
  setSpeed(false, "engine-window-lowest");
  car.letDown(vec);
  float fSlow = NAN, fFast = NAN;
  car.sitIn(vec);
  drive(fSlow);
  car.standUp(vec);
  car.comeToRest(vec);
  setSpeed(true, "engine-window-highest");
  car.sitIn(vec);
  drive(fFast);
  car.standUp(vec);
  EXPECT_EQ(scenario("Speeds", vec, {}), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uFirstSteps << " steps\n"
                                 << logTail();
  std::fprintf(stderr, "  top speed %.3f m/s at the lowest setting, %.3f at the highest\n", double(fSlow),
               double(fFast));
  EXPECT_GT(fSlow, 0.3f) << "the car moves at the lowest setting";
  // Its gears turn four times as fast: the car goes well over twice as fast in the same time.
  EXPECT_GT(fFast, 2.5f * fSlow) << "the highest setting drives the car faster";
  EXPECT_TRUE(m_bLeft);
}

// A car that turns on its far wheels, as a player gets it from a blueprint through the lift's
// import window: a plate with the seat and the engine, the near wheels on bearings on the plate's
// sides, and at each far corner an upright bearing hanging under an outrigger, turning a knuckle
// of two blocks on whose outer side a free bearing holds the wheel. The seat steers the upright
// bearings, the engine drives the near ones (the right one reversed).
const char* kSteeredCarBlueprint = R"({"bodies":[
 {"childs":[
  {"bounds":{"x":4,"y":6,"z":1},"color":"8A5C2E","joints":[{"id":5},{"id":6}],"pos":{"x":0,"y":0,"z":0},
   "shapeId":"8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8","xaxis":1,"zaxis":3},
  {"bounds":{"x":1,"y":1,"z":1},"color":"8A5C2E","pos":{"x":0,"y":5,"z":1},
   "shapeId":"8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8","xaxis":1,"zaxis":3},
  {"bounds":{"x":1,"y":1,"z":1},"color":"8A5C2E","pos":{"x":3,"y":5,"z":1},
   "shapeId":"8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8","xaxis":1,"zaxis":3},
  {"bounds":{"x":2,"y":1,"z":1},"color":"8A5C2E","joints":[{"id":1}],"pos":{"x":-2,"y":5,"z":1},
   "shapeId":"8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8","xaxis":1,"zaxis":3},
  {"bounds":{"x":2,"y":1,"z":1},"color":"8A5C2E","joints":[{"id":2}],"pos":{"x":4,"y":5,"z":1},
   "shapeId":"8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8","xaxis":1,"zaxis":3},
  {"color":"4A4A4A","controller":{"controllers":[{"id":101}],"id":100,"joints":[{"id":1,"reverse":0},{"id":2,"reverse":0}]},
   "pos":{"x":1,"y":1,"z":1},"shapeId":"6b278dfd-cc35-5c1a-883c-d02eecc00e7d","xaxis":1,"zaxis":3},
  {"color":"E2DB13","controller":{"controllers":null,"gear":1,"id":101,"joints":[{"id":5,"reverse":0},{"id":6,"reverse":1}]},
   "pos":{"x":1,"y":3,"z":1},"shapeId":"086f2c6b-3ec9-5fc6-9f37-1c6444855c7a","xaxis":1,"zaxis":3}]},
 {"childs":[{"bounds":{"x":2,"y":1,"z":1},"color":"8A5C2E","joints":[{"id":1},{"id":3}],"pos":{"x":-3,"y":5,"z":0},
   "shapeId":"8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8","xaxis":1,"zaxis":3}]},
 {"childs":[{"bounds":{"x":2,"y":1,"z":1},"color":"8A5C2E","joints":[{"id":2},{"id":4}],"pos":{"x":5,"y":5,"z":0},
   "shapeId":"8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8","xaxis":1,"zaxis":3}]},
 {"childs":[{"color":"2B2B2D","joints":[{"id":3}],"pos":{"x":-5,"y":4,"z":-1},
   "shapeId":"0bdd55a7-e832-5e8f-9b32-b6f085be2a3d","xaxis":1,"zaxis":3}]},
 {"childs":[{"color":"2B2B2D","joints":[{"id":4}],"pos":{"x":7,"y":4,"z":-1},
   "shapeId":"0bdd55a7-e832-5e8f-9b32-b6f085be2a3d","xaxis":1,"zaxis":3}]},
 {"childs":[{"color":"2B2B2D","joints":[{"id":5}],"pos":{"x":-2,"y":-1,"z":-1},
   "shapeId":"0bdd55a7-e832-5e8f-9b32-b6f085be2a3d","xaxis":1,"zaxis":3}]},
 {"childs":[{"color":"2B2B2D","joints":[{"id":6}],"pos":{"x":4,"y":-1,"z":-1},
   "shapeId":"0bdd55a7-e832-5e8f-9b32-b6f085be2a3d","xaxis":1,"zaxis":3}]}],
"joints":[
 {"childA":3,"childB":7,"color":"DF7F00","id":1,"posA":{"x":-2,"y":5,"z":0},"posB":{"x":-2,"y":5,"z":0},
  "shapeId":"d1dd52fc-36e7-515a-8cd7-4929a265469b","xaxisA":1,"xaxisB":1,"zaxisA":-3,"zaxisB":-3},
 {"childA":4,"childB":8,"color":"DF7F00","id":2,"posA":{"x":5,"y":5,"z":0},"posB":{"x":5,"y":5,"z":0},
  "shapeId":"d1dd52fc-36e7-515a-8cd7-4929a265469b","xaxisA":1,"xaxisB":1,"zaxisA":-3,"zaxisB":-3},
 {"childA":7,"childB":9,"color":"DF7F00","id":3,"posA":{"x":-4,"y":5,"z":0},"posB":{"x":-4,"y":5,"z":0},
  "shapeId":"d1dd52fc-36e7-515a-8cd7-4929a265469b","xaxisA":2,"xaxisB":2,"zaxisA":-1,"zaxisB":-1},
 {"childA":8,"childB":10,"color":"DF7F00","id":4,"posA":{"x":7,"y":5,"z":0},"posB":{"x":7,"y":5,"z":0},
  "shapeId":"d1dd52fc-36e7-515a-8cd7-4929a265469b","xaxisA":2,"xaxisB":2,"zaxisA":1,"zaxisB":1},
 {"childA":0,"childB":11,"color":"DF7F00","id":5,"posA":{"x":-1,"y":0,"z":0},"posB":{"x":-1,"y":0,"z":0},
  "shapeId":"d1dd52fc-36e7-515a-8cd7-4929a265469b","xaxisA":2,"xaxisB":2,"zaxisA":-1,"zaxisB":-1},
 {"childA":0,"childB":12,"color":"DF7F00","id":6,"posA":{"x":4,"y":0,"z":0},"posB":{"x":4,"y":0,"z":0},
  "shapeId":"d1dd52fc-36e7-515a-8cd7-4929a265469b","xaxisA":2,"xaxisB":2,"zaxisA":1,"zaxisB":1}],
"version":4})";

TEST_F(CreativeScenario, ASeatedDriverTurnsACarImportedFromABlueprintOneWayWithAAndTheOtherWithD) {
  const std::filesystem::path folder =
      m_user / "user" / "User" / "DefaultUser" / "Blueprints" / "5e1c7c8e-5a3b-4c11-9d5e-0a6b7c8d9e03";
  std::filesystem::create_directories(folder);
  writeAll(
      folder / "description.json",
      R"({"name": "Steered car", "type": "Blueprint", "localId": "5e1c7c8e-5a3b-4c11-9d5e-0a6b7c8d9e03", "version": 0})");
  writeAll(folder / "blueprint.json", kSteeredCarBlueprint);
  CarBuilder car;
  std::vector<ScenarioStep> vec;
  car.placeLift(vec);
  car.importOntoTheLift(vec, "Steered car");
  // The car stands wider than the lift, over the spot ahead and to the left: the lift goes to the
  // right.
  car.letDown(vec, Vec3(2.5f, 1.5f, 0.0f));
  car.sitIn(vec);
  // The heading turned since a step began, unwrapped game tick by game tick.
  float fTurned = 0.0f, fLast = NAN;
  auto turned = [&] {
    const float fNow = carHeading();
    if (std::isnan(fLast)) fLast = fNow;
    fTurned += std::remainder(fNow - fLast, 6.2831853f);
    fLast = fNow;
    return fTurned;
  };
  auto startTurn = [&] {
    fTurned = 0.0f;
    fLast = carHeading();
  };
  // The driver holds W while the car is slow and lets it up while it is fast, so that it turns on
  // its wheels at a walking pace.
  bool bThrottle = false;
  auto throttle = [&] {
    const float fSpeed = carSpeed();
    if (!bThrottle && !(fSpeed > 2.0f)) key(SDL_SCANCODE_W, SDLK_w, bThrottle = true);
    if (bThrottle && fSpeed > 3.0f) key(SDL_SCANCODE_W, SDLK_w, bThrottle = false);
  };
  // More than a fifth of a right angle each way.
  constexpr float kTurn = 3.14159265f / 10.0f;
  float fSide = 0.0f, fFarthest = 0.0f;
  vec.push_back({"W and A held drive the car round to one side",
                 [&](MyPlayer&) {
                   startTurn();
                   key(SDL_SCANCODE_A, SDLK_a, true);
                   throttle();
                 },
                 [&](MyPlayer&) {
                   throttle();
                   fFarthest = turned();
                   return std::fabs(fFarthest) > kTurn;
                 },
                 "creative-steered-car-turning", 6000});
  vec.push_back({"A comes up and D held turns the car round the other way",
                 [&](MyPlayer&) {
                   fSide = fTurned > 0.0f ? 1.0f : -1.0f;
                   startTurn();
                   key(SDL_SCANCODE_A, SDLK_a, false);
                   key(SDL_SCANCODE_D, SDLK_d, true);
                 },
                 [&](MyPlayer&) {
                   throttle();
                   fFarthest = turned();
                   return fFarthest * fSide < -kTurn;
                 },
                 nullptr, 6000});
  vec.push_back({"W and D come up",
                 [&](MyPlayer&) {
                   key(SDL_SCANCODE_D, SDLK_d, false);
                   key(SDL_SCANCODE_W, SDLK_w, bThrottle = false);
                 },
                 [](MyPlayer&) { return true; }});
  car.standUp(vec);
  EXPECT_EQ(scenario("Steered car", vec, {}), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uFirstSteps
                                 << " steps (heading turned " << fFarthest << ")\n"
                                 << logTail();
  EXPECT_TRUE(m_bLeft);
}

} // namespace

} // namespace creative_scenario_program_test
