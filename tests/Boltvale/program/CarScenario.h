#pragma once
// The creative game's car as a player builds it through the window, and the steps that drive it:
// what the whole-program scenarios of a creative world share (the host's scenario through the
// menu, and a joined friend who sits in the car and builds on it). Every step waits on a condition
// with a generous frame bound: the machine may be loaded.
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/partguis/BlueprintGuis.h"
#include "Boltvale/partguis/LiftGui.h"
#include "Boltvale/player/LuaTool.h"
#include "Boltvale/player/SledgehammerTool.h"
#include "Boltvale/program/BuildingDriver.h"
#include "FrameReadBack.h"
#include "MenuDriver.h"
#include "NewWorldDriver.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "character/Character.h"
#include "core/FrameGlobals.h"
#include "interactable/SteeringComponent.h"
#include "ugc/UgcBase.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace car_scenario {
using namespace building_driver;

inline const Uuid kDriverSeat = Uuid::fromString("6b278dfd-cc35-5c1a-883c-d02eecc00e7d");
inline const Uuid kEngine = Uuid::fromString("086f2c6b-3ec9-5fc6-9f37-1c6444855c7a");
inline const Uuid kBearing = Uuid::fromString("d1dd52fc-36e7-515a-8cd7-4929a265469b");
inline const Uuid kWheel = Uuid::fromString("0bdd55a7-e832-5e8f-9b32-b6f085be2a3d");
inline const Uuid kLiftTool = Uuid::fromString("5cc12f03-275e-4c8e-b013-79fc0f913e1b");
inline const Uuid kWood = Uuid::fromString("8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8");
inline const Uuid kPassengerSeat = Uuid::fromString("ed992571-d3f4-5aa2-b95a-bb6d7d49c02c");

enum Slot : int32_t {
  kBlockSlot = 0,
  kSeatSlot,
  kEngineSlot,
  kBearingSlot,
  kWheelSlot,
  kLiftSlot,
  kWoodSlot
};

inline void press(SDL_Scancode eCode, SDL_Keycode iSym) {
  key(eCode, iSym, true);
  key(eCode, iSym, false);
}
inline void pressSlot(int32_t iSlot) {
  const int32_t iKey = (iSlot + 1) % 10;
  press(iKey == 0 ? SDL_SCANCODE_0 : SDL_Scancode(SDL_SCANCODE_1 + iKey - 1), SDLK_0 + iKey);
}
inline void click(uint8_t uButton) {
  button(uButton, true);
  button(uButton, false);
}

inline std::vector<std::shared_ptr<Joint>> hostJoints() {
  std::vector<std::shared_ptr<Joint>> vec;
  std::set<uint32_t> setSeen;
  if (g_rigworkCreationManager == nullptr) return vec;
  for (int32_t iBody : g_rigworkCreationManager->getBodyIds())
    for (const auto& pJoint : g_rigworkCreationManager->getBodyJoints(iBody))
      if (pJoint && setSeen.insert(pJoint->getId()).second) vec.push_back(pJoint);
  return vec;
}

inline Vec3 jointPoint(const std::shared_ptr<Joint>& pJoint) {
  Vec3 point(NAN);
  if (pJoint) ConnectTool::jointPoint(*pJoint, point);
  return point;
}

inline std::shared_ptr<ControllerBase> driverOf(const std::shared_ptr<Joint>& pJoint) {
  return pJoint ? std::dynamic_pointer_cast<ControllerBase>(pJoint->getConnectedController()) : nullptr;
}

inline std::shared_ptr<Lift> ownLift(MyPlayer& player) {
  std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayer(player.getPlayerId());
  return pPlayer && g_rigworkLiftManager != nullptr ? g_rigworkLiftManager->getLiftByOwner(pPlayer->m_uUserId)
                                                    : nullptr;
}

inline std::shared_ptr<Character> hostCharacter(MyPlayer& player) {
  return g_rigworkCharacterManager != nullptr
             ? g_rigworkCharacterManager->getCharacter(player.getCharacterId())
             : nullptr;
}

inline std::shared_ptr<ControllerBase> seat() { return controllerOfKind(kDriverSeat); }
inline std::shared_ptr<ControllerBase> engine() { return controllerOfKind(kEngine); }

// The host's seat body: where it stands, how fast it goes and which way its y axis points.
inline std::shared_ptr<BodyPhysicsProxy> seatProxy() {
  const std::shared_ptr<ControllerBase> pSeat = seat();
  const std::shared_ptr<RigidBody> pBody = pSeat ? pSeat->getBody() : nullptr;
  return pBody ? g_rigworkCreationManager->getBodyProxy(pBody->getBodyId()) : nullptr;
}
inline Vec3 carPosition() {
  const std::shared_ptr<BodyPhysicsProxy> pProxy = seatProxy();
  if (!pProxy) return Vec3(NAN);
  const btVector3 c = pProxy->computeBodyWorldMatrix().getOrigin();
  return Vec3(c.x(), c.y(), c.z());
}
inline float carSpeed() {
  const std::shared_ptr<BodyPhysicsProxy> pProxy = seatProxy();
  if (!pProxy || pProxy->m_pDynamicsWorldRigidBody == nullptr) return NAN;
  const btVector3 v = pProxy->m_pDynamicsWorldRigidBody->getLinearVelocity();
  return std::hypot(v.x(), v.y());
}
inline float carHeading() {
  const std::shared_ptr<BodyPhysicsProxy> pProxy = seatProxy();
  if (!pProxy) return NAN;
  const btVector3 y = pProxy->computeBodyWorldMatrix().getBasis().getColumn(1);
  return std::atan2(y.y(), y.x());
}
// The z of the car's up axis: 1 standing on its wheels, below 0 on its back.
inline float carUp() {
  const std::shared_ptr<BodyPhysicsProxy> pProxy = seatProxy();
  return pProxy ? float(pProxy->computeBodyWorldMatrix().getBasis().getColumn(2).z()) : NAN;
}
inline Vec3 seatPoint(const Uuid& kind = kDriverSeat) {
  for (const auto& pShape : hostShapes())
    if (pShape->getUuid() == kind) return shapeCentre(*pShape);
  return Vec3(NAN);
}
inline Vec3 drawnSeatPoint(const Uuid& kind = kDriverSeat) {
  for (const auto& pShape : hostShapes())
    if (pShape->getUuid() == kind) return drawnShapeCentre(*pShape);
  return Vec3(NAN);
}
// Where this frame draws a character (its drawn capsule's place).
inline Vec3 drawnCharacterPoint(const Character& character) {
  const std::shared_ptr<CharacterPhysicsProxy>& pProxy = character.getPhysicsProxy();
  if (!pProxy || pProxy->m_pInterpolatedRaycastCollisionObject == nullptr) return Vec3(NAN);
  const btVector3 c = pProxy->m_pInterpolatedRaycastCollisionObject->getWorldTransform().getOrigin();
  return Vec3(c.x(), c.y(), c.z());
}
inline float flatDistance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

inline std::string text(const Vec3i& v) {
  return std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z);
}
inline std::string text(const Vec3& v) {
  return std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z);
}

// A shape as its body holds it: kind, cells, axes and colour.
inline std::string describe(const ChildShape& shape) {
  Vec3i lo, hi;
  shape.getCellBounds(lo, hi);
  std::ostringstream s;
  s << (g_rigworkShapeManager ? g_rigworkShapeManager->getShapeName(shape.getUuid())
                              : shape.getUuid().toString())
    << " [" << text(lo) << " - " << text(hi) << "] z " << text(shape.getZAxis()) << " x "
    << text(shape.getXAxis()) << " colour " << std::hex << shape.getColor();
  return s.str();
}
inline std::string describe(const Joint& joint) {
  std::ostringstream s;
  s << "joint " << joint.getUuid().toString() << " A " << text(joint.m_posA) << " z " << text(joint.m_zAxisA)
    << " x " << text(joint.m_xAxisA) << " B " << text(joint.m_posB) << " complete " << joint.isComplete();
  if (g_rigworkCreationManager)
    if (const auto pShape = g_rigworkCreationManager->getChildShape(joint.m_uShapeAId))
      s << " on " << describe(*pShape);
  return s.str();
}

// What the host's world holds of creations, one sorted line per shape, joint and link, in terms
// that do not depend on the network ids a load hands out: every shape in its body's cells, every
// joint by its cells and the shape it stands on, every part with its gear, its child parts and the
// bearings it drives (with their reversed flags).
inline std::vector<std::string> creationSnapshot() {
  std::vector<std::string> vec;
  if (g_rigworkCreationManager == nullptr) return vec;
  for (int32_t iBody : g_rigworkCreationManager->getBodyIds())
    for (const auto& pShape : g_rigworkCreationManager->getBodyChildShapes(iBody)) {
      std::string sLine = describe(*pShape);
      if (pShape->m_uControllerId != 0)
        if (const auto pPart = g_rigworkCreationManager->getController(pShape->m_uControllerId)) {
          if (const auto* pMotor = dynamic_cast<const MotorController*>(pPart.get()))
            sLine += " gear " + std::to_string(pMotor->m_uGear);
          std::vector<std::string> vecLinks;
          for (const auto& pChild : pPart->getChildControllers())
            if (pChild && pChild->getHostShape())
              vecLinks.push_back("drives part " + describe(*pChild->getHostShape()));
          for (const auto& pJoint : pPart->getChildJointList())
            if (pJoint)
              vecLinks.push_back("drives " + describe(*pJoint) +
                                 (pPart->isChildJointReversed(pJoint.get()) ? " reversed" : " forward"));
          std::sort(vecLinks.begin(), vecLinks.end());
          for (const std::string& s : vecLinks)
            sLine += "\n    " + s;
        }
      vec.push_back(sLine);
    }
  for (const auto& pJoint : hostJoints())
    vec.push_back(describe(*pJoint));
  std::sort(vec.begin(), vec.end());
  return vec;
}

inline std::string join(const std::vector<std::string>& vec) {
  std::string s;
  for (const std::string& line : vec)
    s += "  " + line + "\n";
  return s;
}

// A step of the scenario: its act runs on its first frame, its check from the third frame on; a
// step not done within its frame bound fails the run. The bounds are generous: on a loaded
// machine a frame may take a good part of a second.
struct ScenarioStep {
  std::string sName;
  std::function<void(MyPlayer&)> act;
  std::function<bool(MyPlayer&)> done;
  const char* szShot = nullptr;
  int iFrameBound = 1500;
};

// The car on the lift, as a player builds it: its shapes and bearings by name as they come.
struct CarBuilder {
  Vec3 ground{NAN}, top{NAN};
  Uuid block;
  uint32_t uFirstLift = 0;
  std::map<std::string, std::shared_ptr<ChildShape>> mapShapes;
  std::map<std::string, std::shared_ptr<Joint>> mapBearings;
  std::set<uint32_t> setShapesBefore, setJointsBefore;
  Vec3 walkFrom{NAN}, settle{NAN}, keyUpAt{NAN}, restAt{NAN};
  float fSlide = NAN;          // how far the character went on after its walk key came up
  Uuid seatKind = kDriverSeat; // the seat this player sits in
  bool bPassengerSeat = false; // a second seat, beside the driver's, goes on the plate
  bool bSpareBlock = true;     // a block of no use goes on the plate's far left corner

  std::shared_ptr<ControllerBase> ownSeat() const { return controllerOfKind(seatKind); }

  // The centre of a plate cell (x across, y along, on the platform's top layer), counted from the
  // lift's middle: four cells across (-2 to 1), five along (-1 to 3).
  Vec3 cell(int i, int j) const {
    return top + Vec3(0.25f * float(i) + 0.125f, 0.25f * float(j) + 0.125f, 0.125f);
  }

  void standStill(std::vector<ScenarioStep>& vec, const std::string& sWhat) {
    auto pFrom = std::make_shared<Vec3>(NAN);
    vec.push_back({sWhat,
                   [=, this](MyPlayer& player) {
                     walkFrom = player.getPosition();
                     *pFrom = walkFrom;
                   },
                   [=, this](MyPlayer& player) {
                     const Vec3 now = player.getPosition();
                     const bool bStill = glm::distance(now, walkFrom) < 0.001f;
                     walkFrom = now;
                     if (bStill)
                       std::fprintf(stderr, "  still after %.3f m\n", double(flatDistance(now, *pFrom)));
                     return bStill;
                   }});
  }

  void build(std::vector<ScenarioStep>& vec, const std::string& sName, int32_t iSlot,
             std::function<Vec3()> at) {
    vec.push_back({sName + ": its key selects it and the view turns to where it goes",
                   [=](MyPlayer& player) {
                     pressSlot(iSlot);
                     steer(player, at());
                   },
                   [=](MyPlayer& player) {
                     return steer(player, at()) && player.getInventory().getSelectedSlot() == iSlot &&
                            player.getConstruction().getValidity() == Construction::Valid;
                   }});
    vec.push_back({sName + ": a click builds it",
                   [this](MyPlayer&) {
                     setShapesBefore.clear();
                     for (const auto& pShape : hostShapes())
                       setShapesBefore.insert(pShape->getId());
                     setJointsBefore.clear();
                     for (const auto& pJoint : hostJoints())
                       setJointsBefore.insert(pJoint->getId());
                     click(SDL_BUTTON_LEFT);
                   },
                   [=, this](MyPlayer&) {
                     if (iSlot == kBearingSlot) {
                       for (const auto& pJoint : hostJoints())
                         if (!setJointsBefore.count(pJoint->getId())) mapBearings[sName] = pJoint;
                       return mapBearings.count(sName) != 0;
                     }
                     for (const auto& pShape : hostShapes())
                       if (!setShapesBefore.count(pShape->getId())) mapShapes[sName] = pShape;
                     return mapShapes.count(sName) != 0;
                   }});
  }

  std::function<Vec3()> at(int i, int j, Vec3 toward) {
    return [this, i, j, toward] { return cell(i, j) + toward; };
  }
  std::function<Vec3()> bearingEnd(const std::string& sName, float fSide) {
    return [this, sName, fSide] {
      const auto it = mapBearings.find(sName);
      return it != mapBearings.end() ? jointPoint(it->second) + Vec3(fSide * 0.011f, 0, 0) : Vec3(NAN);
    };
  }

  // The connect tool from a part onto another part (to) or onto a bearing (sBearing).
  void wire(std::vector<ScenarioStep>& vec, std::function<std::shared_ptr<ControllerBase>()> from,
            const std::string& sBearing, std::function<std::shared_ptr<ControllerBase>()> to) {
    auto target = [=, this]() -> Vec3 { return to ? partPoint(to()) : jointPoint(mapBearings[sBearing]); };
    const std::string sWhat = to ? std::string("a part") : sBearing;
    vec.push_back({"key 8 takes the connect tool and the view turns onto the part that drives " + sWhat,
                   [=](MyPlayer& player) {
                     pressSlot(MyPlayer::kConnectToolSlot);
                     steer(player, partPoint(from()));
                   },
                   [=](MyPlayer& player) {
                     return from() && steer(player, partPoint(from())) &&
                            player.getConnectTool().getHoveredController() == int32_t(from()->getId());
                   }});
    vec.push_back({"the build key goes down on it", [](MyPlayer&) { button(SDL_BUTTON_LEFT, true); },
                   [=](MyPlayer& player) {
                     return player.getConnectTool().getSelectedController() == int32_t(from()->getId());
                   }});
    vec.push_back({"the view turns onto " + sWhat, [=](MyPlayer& player) { steer(player, target()); },
                   [=, this](MyPlayer& player) {
                     const ConnectTool& tool = player.getConnectTool();
                     return steer(player, target()) &&
                            (to ? tool.getHoveredController() == int32_t(to()->getId())
                                : tool.getHoveredJoint() == int32_t(mapBearings[sBearing]->getId()));
                   }});
    vec.push_back({"the key comes up there and the host links them",
                   [](MyPlayer&) { button(SDL_BUTTON_LEFT, false); },
                   [=, this](MyPlayer&) {
                     return to ? to()->hasParent(from().get()) : driverOf(mapBearings[sBearing]) == from();
                   }});
  }

  // The remove key pressed and released over a driven bearing reverses it.
  void reverse(std::vector<ScenarioStep>& vec, const std::string& sBearing) {
    vec.push_back({"the view turns onto " + sBearing + " with the connect tool",
                   [=, this](MyPlayer& player) { steer(player, jointPoint(mapBearings[sBearing])); },
                   [=, this](MyPlayer& player) {
                     return steer(player, jointPoint(mapBearings[sBearing])) &&
                            player.getConnectTool().getHoveredJoint() ==
                                int32_t(mapBearings[sBearing]->getId());
                   }});
    vec.push_back({"a right click reverses " + sBearing, [](MyPlayer&) { click(SDL_BUTTON_RIGHT); },
                   [=, this](MyPlayer&) {
                     const auto pDriver = driverOf(mapBearings[sBearing]);
                     return pDriver && pDriver->isChildJointReversed(mapBearings[sBearing].get());
                   }});
  }

  // From a standing player in a flat world to the player's lift put down on the ground ahead, the
  // hotbar holding the car's parts and the lift.
  void placeLift(std::vector<ScenarioStep>& vec) {
    const Vec3 liftSpot(-1.25f, 2.5f, 0.0f);
    vec.push_back({"the view turns down to the ground", [](MyPlayer&) { move(0, 573); },
                   [this](MyPlayer& player) {
                     if (player.getPitch() > -0.7f || player.getLookTarget().valid == 0) return false;
                     const Vec3 p = player.getPosition();
                     ground = Vec3(p.x, p.y, player.getLookTarget().pointWorld.z());
                     for (int32_t i = 0; i < MyPlayer::kConnectToolSlot && block.isNil(); ++i)
                       if (g_rigworkShapeManager->isBlock(player.getHotbarItem(i)))
                         block = player.getHotbarItem(i);
                     player.getInventory().setHotbarItem(kBlockSlot, block);
                     player.getInventory().setHotbarItem(kSeatSlot, kDriverSeat);
                     player.getInventory().setHotbarItem(kEngineSlot, kEngine);
                     player.getInventory().setHotbarItem(kBearingSlot, kBearing);
                     player.getInventory().setHotbarItem(kWheelSlot, kWheel);
                     player.getInventory().setHotbarItem(kLiftSlot, kLiftTool);
                     player.getInventory().setHotbarItem(kWoodSlot, bPassengerSeat ? kPassengerSeat : kWood);
                     return !block.isNil();
                   }});
    vec.push_back({"key 6 takes the lift into the hands and the view turns to where it goes",
                   [=, this](MyPlayer& player) {
                     pressSlot(kLiftSlot);
                     steer(player, groundCell(ground + liftSpot));
                   },
                   [=, this](MyPlayer& player) {
                     const auto pTool = std::dynamic_pointer_cast<LuaTool>(player.getEquippedTool());
                     return steer(player, groundCell(ground + liftSpot)) && pTool &&
                            pTool->isScriptEquipped();
                   }});
    vec.push_back({"a click puts the lift there", [](MyPlayer&) { click(SDL_BUTTON_LEFT); },
                   [=, this](MyPlayer& player) {
                     const std::shared_ptr<Lift> pLift = ownLift(player);
                     if (!pLift || pLift->getBaseProxy() == nullptr) return false;
                     uFirstLift = pLift->getId();
                     const Vec3i p = pLift->getPosition();
                     top = Vec3(float(p.x), float(p.y), float(p.z + pLift->getLevel() + 2)) * 0.25f;
                     return std::hypot(top.x - (ground.x + liftSpot.x), top.y - (ground.y + liftSpot.y)) <
                            0.3f;
                   },
                   "creative-lift-placed"});
  }

  // A blueprint of the player's (by the name it is listed under) onto the empty lift through the
  // lift's import window: E at the lift, a click on its cell, Import; done when the host holds the
  // creation's seat on the lift.
  void importOntoTheLift(std::vector<ScenarioStep>& vec, const std::string& sName) {
    auto pWait = std::make_shared<int>(0);
    auto liftWindow = [] { return &g_rigworkInGameGuiManager->getLiftGui(); };
    auto listed = [=]() -> std::shared_ptr<UgcBase> {
      BlueprintGridGui& grid = liftWindow()->getImportGui().getGrid();
      for (size_t u = 0; u < grid.getItemCount(); ++u)
        if (grid.getItem(u) && grid.getItem(u)->m_sName == sName) return grid.getItem(u);
      return nullptr;
    };
    vec.push_back({"E at the empty lift opens its import window",
                   [=](MyPlayer&) {
                     *pWait = 0;
                     pressSlot(kBlockSlot);
                   },
                   [=](MyPlayer& player) {
                     const std::shared_ptr<Lift> pLift = ownLift(player);
                     if (!pLift) return false;
                     const Vec3 base = Vec3(pLift->getPosition()) * 0.25f + Vec3(0.0f, -0.4f, 0.2f);
                     const RaycastResult& target = player.getLookTarget();
                     if (!steer(player, base) || !target.valid || target.type != PhysicsProxyType::Lift)
                       return false;
                     if (!liftWindow()->isActive()) {
                       if (++*pWait % 20 == 1) press(SDL_SCANCODE_E, SDLK_e);
                       return false;
                     }
                     if (++*pWait % 60 == 0)
                       std::fprintf(stderr, "  import window %d, %zu blueprints listed\n",
                                    int(liftWindow()->isImportShown()),
                                    liftWindow()->getImportGui().getGrid().getItemCount());
                     return liftWindow()->isImportShown() && menu_driver::visible("ImportGui") != nullptr &&
                            listed() != nullptr;
                   }});
    vec.push_back({"a click on " + sName + " selects it",
                   [=](MyPlayer&) {
                     MyGUI::Widget* pCell = liftWindow()->getImportGui().getGrid().findCell(listed());
                     ASSERT_NE(pCell, nullptr) << sName;
                     const MyGUI::IntPoint point = menu_driver::middle(pCell);
                     menu_driver::click(point.left, point.top);
                   },
                   [=](MyPlayer&) {
                     ImportGui& window = liftWindow()->getImportGui();
                     return window.getGrid().getSelected() == listed() && !window.isLoading() &&
                            window.isImportEnabled();
                   }});
    vec.push_back({"Import builds " + sName + " on the lift",
                   [](MyPlayer&) { ASSERT_TRUE(menu_driver::clickWidget("Import")); },
                   [this](MyPlayer& player) {
                     const std::shared_ptr<ControllerBase> pSeat = seat();
                     if (!pSeat || !pSeat->getBody() || !pSeat->getBody()->isOnLift() ||
                         g_rigworkInGameGuiManager->getLiftGui().isActive())
                       return false;
                     // The host puts the lift down again with the creation on it.
                     const std::shared_ptr<Lift> pLift = ownLift(player);
                     if (pLift) uFirstLift = pLift->getId();
                     return pLift != nullptr;
                   }});
  }

  // From a standing player in a flat world to a car on the lift: the plate of twenty, the seat
  // behind, the engine ahead, a spare block, and a bearing with a wheel near each corner.
  void buildOnTheLift(std::vector<ScenarioStep>& vec) {
    const Vec3 kUp(0, 0, 0.12f), kLeft(-0.12f, 0, 0), kRight(0.12f, 0, 0);
    placeLift(vec);
    vec.push_back({"key 1 takes the block and the view turns to the platform's near left corner",
                   [this](MyPlayer& player) {
                     pressSlot(kBlockSlot);
                     steer(player, cell(-2, -1) + Vec3(0, 0, -0.125f));
                   },
                   [this](MyPlayer& player) {
                     return steer(player, cell(-2, -1) + Vec3(0, 0, -0.125f)) &&
                            player.getLookTarget().type == PhysicsProxyType::Lift &&
                            player.getConstruction().getValidity() == Construction::Valid;
                   }});
    vec.push_back(
        {"the build key goes down", [](MyPlayer&) { button(SDL_BUTTON_LEFT, true); },
         [](MyPlayer& player) { return player.getConstruction().getState() == Construction::Dragging; }});
    vec.push_back({"the view drags the block over the plate",
                   [this](MyPlayer& player) { steer(player, cell(1, 3) + Vec3(0, 0, -0.125f)); },
                   [this](MyPlayer& player) {
                     const Vec3i size = player.getConstruction().getSize();
                     return steer(player, cell(1, 3) + Vec3(0, 0, -0.125f)) &&
                            size.x * size.y * size.z == 20 &&
                            player.getConstruction().getValidity() == Construction::Valid;
                   }});
    vec.push_back({"the key comes up and the host builds the plate of twenty on the lift",
                   [](MyPlayer&) { button(SDL_BUTTON_LEFT, false); },
                   [this](MyPlayer&) {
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
                   }});
    build(vec, "seat", kSeatSlot, at(0, 0, kUp));
    build(vec, "engine", kEngineSlot, at(0, 2, kUp));
    // A passenger's seat takes the wood block's key: on the right, a row ahead of the driver's, out
    // of the driver's way in from the left.
    if (bPassengerSeat) build(vec, "passenger seat", kWoodSlot, at(1, 1, kUp));
    if (bSpareBlock) build(vec, "spare block", kBlockSlot, at(-1, 3, kUp));
    build(vec, "R far", kBearingSlot, at(1, 3, kRight));
    build(vec, "wheel R far", kWheelSlot, bearingEnd("R far", 1.0f));
    build(vec, "R near", kBearingSlot, at(1, -1, kRight));
    build(vec, "wheel R near", kWheelSlot, bearingEnd("R near", 1.0f));
    // A step to the left, past the car's left side.
    vec.push_back({"A walks the character to the left", [](MyPlayer&) { key(SDL_SCANCODE_A, SDLK_a, true); },
                   [this](MyPlayer& player) { return player.getPosition().x < top.x - 1.2f; }});
    vec.push_back({"A comes up", [](MyPlayer&) { key(SDL_SCANCODE_A, SDLK_a, false); },
                   [this](MyPlayer& player) {
                     keyUpAt = player.getPosition();
                     return (player.getInputRecord().uFlags & MyPlayer::kInputMoving) == 0;
                   }});
    standStill(vec, "the character stands");
    vec.push_back({"where the character came to rest", [](MyPlayer&) {},
                   [this](MyPlayer& player) {
                     fSlide = flatDistance(player.getPosition(), keyUpAt);
                     std::fprintf(stderr, "  the character went on %.3f m after its key came up\n",
                                  double(fSlide));
                     return true;
                   }});
    build(vec, "L far", kBearingSlot, at(-2, 3, kLeft));
    build(vec, "wheel L far", kWheelSlot, bearingEnd("L far", -1.0f));
    build(vec, "L near", kBearingSlot, at(-2, -1, kLeft));
    build(vec, "wheel L near", kWheelSlot, bearingEnd("L near", -1.0f));
  }

  // The lift put down elsewhere lets go of the car, which comes down onto its wheels.
  // toward: the free spot from where the player stands.
  void letDown(std::vector<ScenarioStep>& vec, Vec3 toward = Vec3(-1.5f, 1.5f, 0.0f)) {
    auto pNext = std::make_shared<Vec3>(NAN);
    vec.push_back({"key 6 takes the lift again and the view turns to a free spot",
                   [=, this](MyPlayer& player) {
                     const Vec3 from = player.getPosition();
                     *pNext = groundCell(Vec3(from.x + toward.x, from.y + toward.y, ground.z));
                     pressSlot(kLiftSlot);
                     steer(player, *pNext);
                   },
                   [=](MyPlayer& player) {
                     const auto pTool = std::dynamic_pointer_cast<LuaTool>(player.getEquippedTool());
                     return steer(player, *pNext) && pTool && pTool->isScriptEquipped();
                   }});
    vec.push_back({"a click moves the lift and the car is let go", [](MyPlayer&) { click(SDL_BUTTON_LEFT); },
                   [this](MyPlayer& player) {
                     const std::shared_ptr<Lift> pLift = ownLift(player);
                     const std::shared_ptr<ControllerBase> pSeat = seat();
                     return pLift && pLift->getId() != uFirstLift && pSeat && pSeat->getBody() &&
                            pSeat->getBody()->isDynamicBody() && !pSeat->getBody()->isOnLift();
                   }});
    settleCar(vec, "the car comes down onto its wheels", true);
    comeToRest(vec);
  }

  // A parked car comes to rest on its wheels and stays there (it used to rock and creep away).
  void comeToRest(std::vector<ScenarioStep>& vec) {
    vec.push_back({"the car comes to rest where it came down", [](MyPlayer&) {},
                   [this](MyPlayer&) {
                     const std::shared_ptr<BodyPhysicsProxy> pProxy = seatProxy();
                     if (!pProxy || pProxy->m_pDynamicsWorldRigidBody == nullptr) return false;
                     const btRigidBody& body = *pProxy->m_pDynamicsWorldRigidBody;
                     if (body.getLinearVelocity().length() >= 0.01f ||
                         body.getAngularVelocity().length() >= 0.02f)
                       return false;
                     restAt = carPosition();
                     return true;
                   },
                   "creative-car-parked"});
  }

  // The car stands on its wheels: upright and no longer falling (with bFall, once it has come
  // down from where the step began).
  void settleCar(std::vector<ScenarioStep>& vec, const std::string& sWhat, bool bFall = false) {
    vec.push_back({sWhat, [this](MyPlayer&) { settle = carPosition(); },
                   [this, bFall](MyPlayer&) {
                     const std::shared_ptr<BodyPhysicsProxy> pProxy = seatProxy();
                     if (!pProxy || pProxy->m_pDynamicsWorldRigidBody == nullptr) return false;
                     const float fFall = float(pProxy->m_pDynamicsWorldRigidBody->getLinearVelocity().z());
                     const bool bCameDown = !bFall || settle.z - carPosition().z > 0.05f;
                     return bCameDown && carUp() > 0.9f && std::fabs(fFall) < 0.3f;
                   }});
  }

  // The player walks up to the car, turns onto the seat and presses E once the look rests on it;
  // seated is when the host holds the character in the seat. The walk is taken up again whenever
  // the seat is out of easy reach (a character may nudge the car), and E is pressed again when the
  // view is back on the seat and the earlier press did not seat the character.
  void sitIn(std::vector<ScenarioStep>& vec) {
    struct Approach {
      bool bWalking = false;
      bool bPressed = false;
      int iSincePress = 0;
      int iHidden = 0;        // frames standing with the view off the seat
      int iBlocked = 0;       // frames walking without getting anywhere (against a wheel)
      int iCircling = 0;      // frames left of a sidestep round the car
      bool bLeftward = false; // the sidestep goes left (A) rather than right (D)
      // Where the sidestep stood a moment of game time ago: one that gets nowhere (against a wheel
      // or the lift) turns the other way rather than pressing on for its whole length.
      Vec3 circleFrom{NAN};
      uint32_t uCircleTick = 0;
      Vec3 last{NAN};
    };
    auto pState = std::make_shared<Approach>();
    // A car let down here is still where it came to rest when its driver comes to it (a character
    // walking into it may push it, so the check comes before the walk). Two seconds of the game's
    // ticks, however many frames a loaded machine takes for them.
    auto pFrom = std::make_shared<uint32_t>(0);
    vec.push_back({"two seconds on, the car is still where it came to rest",
                   [=](MyPlayer&) { *pFrom = g_uCurrentTick; },
                   [=, this](MyPlayer&) {
                     if (std::isnan(restAt.x)) return true;
                     if (g_uCurrentTick - *pFrom < 80) return false;
                     const float fMoved = glm::distance(carPosition(), restAt);
                     std::fprintf(stderr, "  the car moved %.3f m from where it came to rest\n",
                                  double(fMoved));
                     return fMoved < 0.05f;
                   },
                   nullptr, 1500});
    vec.push_back({"the character walks up to the car, its view on the seat, and E sits it",
                   [=, this](MyPlayer& player) {
                     *pState = Approach();
                     steer(player, seatPoint(seatKind));
                   },
                   [=, this](MyPlayer& player) {
                     Approach& state = *pState;
                     const std::shared_ptr<Character> pCharacter = hostCharacter(player);
                     if (pCharacter && ownSeat() && pCharacter->getLockingInteractable() == ownSeat()) {
                       key(SDL_SCANCODE_W, SDLK_w, false);
                       key(SDL_SCANCODE_D, SDLK_d, false);
                       key(SDL_SCANCODE_A, SDLK_a, false);
                       return true;
                     }
                     // A press that the aim had left by the time it was handled may have seated the
                     // character in another seat (the passenger's beside this one): E gets it up
                     // again, and the walk goes on from there.
                     if (pCharacter && pCharacter->getLockingInteractable() != nullptr) {
                       if (++state.iSincePress > 80) {
                         std::fprintf(stderr, "  the character sits in another seat at %s: E gets it up\n",
                                      text(player.getPosition()).c_str());
                         press(SDL_SCANCODE_E, SDLK_e);
                         state.iSincePress = 0;
                         state.bPressed = false;
                       }
                       return false;
                     }
                     // The view follows the seat; a rocking car keeps it from resting exactly on the
                     // point, so the ray on the seat is what counts.
                     steer(player, seatPoint(seatKind));
                     const float fDistance = flatDistance(player.getPosition(), seatPoint(seatKind));
                     const Vec3 now = player.getPosition();
                     const bool bStill = glm::distance(now, state.last) < 0.02f;
                     state.last = now;
                     const std::shared_ptr<ChildShape> pShape = aimedShape(player);
                     const bool bOnSeat = pShape && pShape->getUuid() == seatKind;
                     // Where the seat is hidden from here (behind a wheel or the engine) or a wheel
                     // stands in the way, a sidestep with the view on the seat goes round the car.
                     auto sidestepKey = [&](bool bDown) {
                       if (state.bLeftward)
                         key(SDL_SCANCODE_A, SDLK_a, bDown);
                       else
                         key(SDL_SCANCODE_D, SDLK_d, bDown);
                     };
                     auto startSidestep = [&] {
                       state.iCircling = 60;
                       state.circleFrom = now;
                       state.uCircleTick = g_uCurrentTick;
                       sidestepKey(true);
                     };
                     if (state.iCircling > 0) {
                       if (--state.iCircling == 0 || bOnSeat) {
                         sidestepKey(false);
                         state.iCircling = 0;
                       } else if (g_uCurrentTick - state.uCircleTick >= 20) {
                         // Half a second of the game's ticks: a sidestep comes well over a
                         // quarter metre in that time unless something stands in its way.
                         if (flatDistance(now, state.circleFrom) < 0.25f) {
                           std::fprintf(stderr, "  the sidestep is blocked at %s: the other way\n",
                                        text(now).c_str());
                           sidestepKey(false);
                           state.bLeftward = !state.bLeftward;
                           startSidestep();
                         } else {
                           state.circleFrom = now;
                           state.uCircleTick = g_uCurrentTick;
                         }
                       }
                       return false;
                     }
                     // The view settles on a visible seat within a few frames of standing still.
                     if (state.iHidden > 40 || state.iBlocked > 30) {
                       std::fprintf(stderr, "  the seat is %s from %s: a sidestep\n",
                                    state.iBlocked > 30 ? "out of reach" : "hidden", text(now).c_str());
                       if (state.bWalking) key(SDL_SCANCODE_W, SDLK_w, false);
                       state.bWalking = false;
                       state.iHidden = state.iBlocked = 0;
                       startSidestep();
                       return false;
                     }
                     if (!state.bWalking && fDistance > 3.0f) {
                       key(SDL_SCANCODE_W, SDLK_w, true);
                       state.bWalking = true;
                     } else if (state.bWalking && fDistance < 2.0f) {
                       key(SDL_SCANCODE_W, SDLK_w, false);
                       state.bWalking = false;
                     }
                     state.iBlocked = state.bWalking && bStill ? state.iBlocked + 1 : 0;
                     ++state.iSincePress;
                     state.iHidden = state.bWalking || bOnSeat ? 0 : state.iHidden + 1;
                     if (!state.bWalking && bStill && bOnSeat && pCharacter &&
                         pCharacter->getLockingInteractable() == nullptr &&
                         (!state.bPressed || state.iSincePress > 80)) {
                       std::fprintf(stderr, "  E pressed at %s, %.2f m from the seat\n", text(now).c_str(),
                                    double(fDistance));
                       press(SDL_SCANCODE_E, SDLK_e);
                       state.bPressed = true;
                       state.iSincePress = 0;
                     }
                     return false;
                   },
                   nullptr, 6000});
    // The character's weight coming into the seat rocks the car on its tyres; a driver who pulls
    // away while it still rocks sets off askew (a car lurching off turned by a fifth of a radian
    // over ten metres). A quarter second of the game's ticks at rest, however many frames that is.
    auto pStillSince = std::make_shared<uint32_t>(0);
    vec.push_back({"the car comes to rest under its driver", [=](MyPlayer&) { *pStillSince = 0; },
                   [=](MyPlayer&) {
                     const std::shared_ptr<BodyPhysicsProxy> pProxy = seatProxy();
                     if (!pProxy || pProxy->m_pDynamicsWorldRigidBody == nullptr) return false;
                     const btRigidBody& body = *pProxy->m_pDynamicsWorldRigidBody;
                     if (body.getLinearVelocity().length() >= 0.02f ||
                         body.getAngularVelocity().length() >= 0.02f) {
                       *pStillSince = 0;
                       return false;
                     }
                     if (*pStillSince == 0) *pStillSince = g_uCurrentTick;
                     return g_uCurrentTick - *pStillSince >= 10;
                   },
                   nullptr, 1500});
  }

  // Up from the seat, and a sidestep (A, or the key given) off the car to the ground beside it.
  void standUp(std::vector<ScenarioStep>& vec, SDL_Scancode eStep = SDL_SCANCODE_A,
               SDL_Keycode iStep = SDLK_a) {
    vec.push_back({"E gets the character up", [](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
                   [](MyPlayer& player) {
                     const std::shared_ptr<Character> pCharacter = hostCharacter(player);
                     return pCharacter && pCharacter->getLockingInteractable() == nullptr &&
                            player.isFirstPerson();
                   },
                   nullptr, 3000});
    // Getting up may leave the character on top of the car; a step to the left takes it down to
    // the ground beside it.
    vec.push_back({"a sidestep takes the character off the car onto the ground beside it",
                   [=](MyPlayer&) { key(eStep, iStep, true); },
                   [=, this](MyPlayer& player) {
                     const Vec3 p = player.getPosition();
                     if (p.z > ground.z + 1.0f || flatDistance(p, seatPoint(seatKind)) < 2.5f) return false;
                     key(eStep, iStep, false);
                     return true;
                   },
                   nullptr, 3000});
    standStill(vec, "the character stands beside the car");
  }
};

// Where the car is and how its bearings turn: a failing run shows how it came there.
inline void trace(MyPlayer& player) {
  const std::shared_ptr<BodyPhysicsProxy> pProxy = seatProxy();
  if (!pProxy || pProxy->m_pDynamicsWorldRigidBody == nullptr) return;
  const btVector3 w = pProxy->m_pDynamicsWorldRigidBody->getAngularVelocity();
  std::fprintf(stderr, "    car at %s speed %.3f spin %.3f,%.3f,%.3f character %s",
               text(carPosition()).c_str(), double(carSpeed()), double(w.x()), double(w.y()), double(w.z()),
               text(player.getPosition()).c_str());
  for (const auto& pJoint : hostJoints())
    if (pJoint->getJointType() == JointType_Rotational) {
      const auto& bearing = static_cast<const RotationalJoint&>(*pJoint);
      std::fprintf(stderr, " | %u a %.2f w %.2f v %.2f i %.0f", pJoint->getId(), bearing.m_dAngle,
                   double(bearing.m_fAngularVelocity), bearing.getAppliedMotorState().dTargetVelocity,
                   double(bearing.getAppliedMotorState().fMaxImpulse));
    }
  // The steering keys the driver's machine holds and sent, and those in force on the host.
  const std::shared_ptr<ControllerBase> pHostSeat = seat();
  const std::shared_ptr<Character> pOwn = player.getCharacter();
  const std::shared_ptr<ControllerBase> pOwnSeat = pOwn ? pOwn->getLockingInteractable() : nullptr;
  if (const SteeringComponent* p = pHostSeat ? pHostSeat->getSteeringComponent() : nullptr)
    std::fprintf(stderr, " | host keys %x input %.0f", unsigned(p->m_uSteeringFlags),
                 double(p->m_fSteerInput));
  if (const SteeringComponent* p = pOwnSeat ? pOwnSeat->getSteeringComponent() : nullptr)
    std::fprintf(stderr, " | own keys %x sent %x", unsigned(p->m_uInputFlags),
                 unsigned(p->m_uSentInputFlags));
  std::fprintf(stderr, "\n");
}

// Plays a list of steps; false (with sFailed) when one is not done within its bound.
struct StepRunner {
  const std::vector<ScenarioStep>* pSteps = nullptr;
  size_t uStep = 0;
  int iFrames = 0;
  std::chrono::steady_clock::time_point stepStart{};
  bool frame(MyPlayer& player, std::string& sFailed, std::string& sShot) {
    if (uStep >= pSteps->size()) return true;
    const ScenarioStep& step = (*pSteps)[uStep];
    if (iFrames == 0) {
      stepStart = std::chrono::steady_clock::now();
      step.act(player);
    }
    ++iFrames;
    if (iFrames % 30 == 0) trace(player);
    if (iFrames > 2 && step.done(player)) {
      // Each step's end goes to the test's output: a run that fails shows how far it came.
      const double dSeconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - stepStart).count();
      std::fprintf(stderr, "  step %zu done in %d frames, %.1f s: %s\n", uStep, iFrames, dSeconds,
                   step.sName.c_str());
      if (step.szShot != nullptr) sShot = step.szShot;
      ++uStep;
      iFrames = 0;
    } else if (iFrames > step.iFrameBound) {
      const Vec3 p = player.getPosition();
      const RaycastResult& t = player.getLookTarget();
      sFailed = std::to_string(uStep) + ": " + step.sName + " (character " + text(p) + " aim " +
                std::to_string(int(t.type)) + " at " + std::to_string(t.pointWorld.x()) + "," +
                std::to_string(t.pointWorld.y()) + "," + std::to_string(t.pointWorld.z()) + " validity " +
                std::to_string(player.getConstruction().getValidity()) + " aimed " +
                (aimedShape(player) ? describe(*aimedShape(player)) : std::string("no shape")) + " seat at " +
                text(seatPoint()) + " car at " + text(carPosition()) + " speed " +
                std::to_string(carSpeed()) + " heading " + std::to_string(carHeading()) + " up " +
                std::to_string(carUp()) + ")";
      return true;
    }
    return uStep >= pSteps->size();
  }
};

class CreativeScenario : public BuildingProgram {
protected:
  // From the main menu: a new creative flat world named sWorld, the first steps played in it, the
  // pause menu's Exit and Yes back to the menu; then, when there are reopened steps, the save
  // opened again from the creative page and those steps played, and the game left.
  int scenario(const std::string& sWorld, const std::vector<ScenarioStep>& vecFirst,
               const std::vector<ScenarioStep>& vecReopened) {
    enum class Phase { NewWorld, First, Exit, Menu, Saves, Loading, Reopened, Leaving, Done };
    Phase ePhase = Phase::NewWorld;
    program_world::NewCreativeWorld newWorld(sWorld, "Flat world");
    StepRunner first{&vecFirst}, reopened{&vecReopened};
    int iFrames = 0, iPhaseFrames = 0, iExit = 0;
    // The logic task gives the player its character while the frame is presented, so the present
    // hook reads what the frame's end noted once that task had finished.
    bool bHasCharacter = false;
    GameProgramHooks hooks;
    auto next = [&](Phase e) {
      ePhase = e;
      iPhaseFrames = 0;
    };
    // A loaded machine may take a tenth of a second a frame, so the steps' frame bounds alone could
    // outlast the test's own time limit (1,200 s): only past this much wall time, which a run that
    // still makes progress never needs, the step under way fails with its report, and the game
    // still leaves and its peers end before the test is killed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1100);
    hooks.onFrame = [&](Rigwork& game) {
      ++iPhaseFrames;
      if (++iFrames == 60000) {
        m_sFailed += " (out of frames)";
        game.getWindow()->postQuit();
      }
      if (m_sFailed.empty() && std::chrono::steady_clock::now() > deadline &&
          (ePhase == Phase::First || ePhase == Phase::Reopened)) {
        const StepRunner& runner = ePhase == Phase::First ? first : reopened;
        const std::vector<ScenarioStep>& vec = ePhase == Phase::First ? vecFirst : vecReopened;
        m_sFailed = std::to_string(runner.uStep) + ": " +
                    (runner.uStep < vec.size() ? vec[runner.uStep].sName : std::string("the end")) +
                    " (out of time after " + std::to_string(runner.iFrames) + " frames of it)";
      }
      auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
      if (pPlay != nullptr && !m_sShot.empty()) {
        writeShot(game, m_sShot);
        m_sShot.clear();
      }
      const bool bMenu =
          game.getCurrentStateType() == GameStateType::Menu && !game.getLoadingScreen()->isShown();
      switch (ePhase) {
      case Phase::NewWorld:
        if (newWorld.step(game)) next(Phase::First);
        return;
      case Phase::First:
      case Phase::Reopened:
        return; // played at the frame's end (playSteps)
      case Phase::Exit:
        // Escape opens the pause menu; its Exit asks, and Yes leaves to the menu with the save written.
        if (bMenu) {
          m_bLeft = true;
          next(vecReopened.empty() ? Phase::Done : Phase::Menu);
          return;
        }
        if (pPlay == nullptr) return;
        if (iExit == 0) {
          menu_driver::tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
          iExit = 1;
        } else if (iExit == 1 && menu_driver::visible("Exit") != nullptr && iPhaseFrames > 3) {
          writeShot(game, "creative-pause-menu");
          menu_driver::clickWidget("Exit");
          iExit = 2;
        } else if (iExit == 2 && menu_driver::visible("Yes") != nullptr) {
          menu_driver::clickWidget("Yes");
          iExit = 3;
        } else if (iPhaseFrames > 3000) {
          m_sFailed = "the pause menu's Exit and Yes did not leave to the menu";
          pPlay->requestLeave();
          next(Phase::Leaving);
        }
        return;
      case Phase::Menu:
        if (!bMenu) return;
        menu_driver::focus();
        if (iPhaseFrames < 5) return;
        if (menu_driver::clickWidget("Play")) next(Phase::Saves);
        return;
      case Phase::Saves: {
        // The creative card opens the creative saves, the world named first; its Play opens it.
        if (iPhaseFrames == 3) {
          MyGUI::Widget* pCard = menu_driver::visible("Creative");
          MyGUI::Widget* pArea = pCard != nullptr ? pCard->findWidget("ClickArea") : nullptr;
          if (pArea == nullptr) {
            iPhaseFrames = 0;
            return;
          }
          const MyGUI::IntPoint point = menu_driver::middle(pArea);
          menu_driver::click(point.left, point.top);
        } else if (iPhaseFrames > 6) {
          MyGUI::Widget* pTitle = nullptr;
          for (MyGUI::Widget* p : menu_driver::findVisible("Title"))
            if (menu_driver::caption(p) == sWorld) pTitle = p;
          MyGUI::Widget* pInfo = menu_driver::visible("GameInfoPanel");
          MyGUI::Widget* pPlayButton = pInfo != nullptr ? pInfo->findWidget("Play") : nullptr;
          if (pTitle == nullptr || pPlayButton == nullptr) {
            if (iPhaseFrames > 3000) {
              m_sFailed = "the creative page shows no save named " + sWorld;
              game.getWindow()->postQuit();
              next(Phase::Done);
            }
            return;
          }
          if (iPhaseFrames == 7) {
            const MyGUI::IntPoint point = menu_driver::middle(pTitle);
            menu_driver::click(point.left, point.top);
          } else if (iPhaseFrames >= 10 && pPlayButton->getEnabled()) {
            writeShot(game, "creative-saves-page");
            const MyGUI::IntPoint point = menu_driver::middle(pPlayButton);
            menu_driver::click(point.left, point.top);
            next(Phase::Loading);
          }
        }
        return;
      }
      case Phase::Loading:
        if (game.getCurrentStateType() != GameStateType::Game || !bHasCharacter ||
            game.getLoadingScreen()->isShown()) {
          if (iPhaseFrames > 6000) {
            m_sFailed = "the save did not open from the creative page";
            game.getWindow()->postQuit();
            next(Phase::Done);
          }
          return;
        }
        menu_driver::focus();
        m_sReopenedSave = pPlay != nullptr ? pPlay->getSavePath() : "";
        next(Phase::Reopened);
        return;
      case Phase::Leaving:
        if (bMenu && iPhaseFrames > 3) next(Phase::Done);
        return;
      case Phase::Done:
        if (++m_iDoneFrames == 3) game.getWindow()->postQuit();
        return;
      }
    };
    // The steps act on and look at the game's state, which the frame's logic and world tasks
    // change while the frame is presented: they run once those tasks have finished.
    hooks.onFrameEnded = [&](Rigwork& game) {
      auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
      bHasCharacter =
          pPlay != nullptr && g_rigworkMyPlayer != nullptr && g_rigworkMyPlayer->getCharacterId() >= 0;
      if (pPlay == nullptr) return;
      if (ePhase == Phase::First) {
        m_sSave = pPlay->getSavePath();
        // A run that can no longer succeed (a peer it plays with has gone) ends at once.
        if (m_fnFirstAbort && m_sFailed.empty()) m_sFailed = m_fnFirstAbort();
        if (!m_sFailed.empty() || first.frame(*g_rigworkMyPlayer, m_sFailed, m_sShot)) {
          if (!m_sFailed.empty()) {
            pPlay->requestLeave();
            next(Phase::Leaving);
          } else {
            next(Phase::Exit);
          }
        }
      } else if (ePhase == Phase::Reopened) {
        if (m_fnReopenedAbort && m_sFailed.empty()) m_sFailed = m_fnReopenedAbort();
        if (!m_sFailed.empty() || reopened.frame(*g_rigworkMyPlayer, m_sFailed, m_sShot)) {
          pPlay->requestLeave();
          next(Phase::Leaving);
        }
      }
    };
    const char* arrArgs[] = {"Boltvale", "-window"};
    const int iResult = runGameProgram(2, arrArgs, hooks);
    m_sLog = readAll(g_sLogFilePath);
    m_uFirstSteps = first.uStep;
    m_uReopenedSteps = reopened.uStep;
    return iResult;
  }

  std::string logTail() const { return m_sLog.substr(m_sLog.size() > 20000 ? m_sLog.size() - 20000 : 0); }

  std::string m_sFailed, m_sReopenedSave;
  // Asked every frame of the first steps and of the reopened ones: a non-empty answer fails the
  // run there.
  std::function<std::string()> m_fnFirstAbort, m_fnReopenedAbort;
  size_t m_uFirstSteps = 0, m_uReopenedSteps = 0;
  int m_iDoneFrames = 0;
};

} // namespace car_scenario
