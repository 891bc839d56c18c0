// A car on the creative ground, in a hosted game instance without a window: the game's own physics
// world and ground, a car made as the game makes it (a plate of blocks with a driver's seat and an
// engine, four bearings on its sides and a wheel on each) let down just above the ground. Parked,
// it comes to rest standing on its wheels; driven, its wheels roll without slipping.
#include "Boltvale/HeadlessGameFrame.h"
#include "Boltvale/shell/GameInstance.h"
#include "Boltvale/shell/LayerRegistrations.h"
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/FrameGlobals.h"
#include "core/io/DirectoryManager.h"
#include "core/task/TaskManager.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "interactable/PartControllers.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "request/CreationImporter.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/LogCapture.h"
#include "world/Cell.h"
#include "world/CellSurface.h"
#include "world/SimplePhysicsTerrain.h"
#include "world/TerrainInfo.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>
#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace parked_car_test {

namespace {

class ParkedCar : public ::testing::Test {
protected:
  void SetUp() override {
    registerLayerHooks();
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
    ASSERT_EQ(m_tasks.start(), 0);
    GameInfo info;
    info.m_eGameMode = 1;
    m_pGame = std::make_unique<GameInstance>(true, info);
    while (m_pGame->initManagers().eStatus != LoadProgress::Done) {
    }
    while (m_pGame->initEffectManagers().eStatus != LoadProgress::Done) {
    }
    m_pGame->loadLuaManager();
    while (m_pGame->initShapeSets().eStatus != LoadProgress::Done) {
    }
    // The creative ground, generated whole as the game makes it.
    m_pWorld = std::make_shared<World>(1, TerrainInfo::fromGameMode(0));
    m_pGame->getWorldManager()->addWorld(m_pWorld);
    m_pGame->start();
    // What the test's own steps log from here on.
    m_log.clear();
  }
  void TearDown() override {
    if (m_pGame) {
      m_pGame->cleanupGameObjects();
      m_pGame->cleanup();
    }
    m_pGame.reset();
    m_tasks.stop();
  }
  // One frame of the play state's cycle.
  void frame() { playHeadlessFrame(*m_pGame, m_tasks); }
  static Uuid named(const std::string& sName) { return shapeNamed(sName); }
  // The height of the ground under a point, from the cell's own collision object.
  float groundAt(float fX, float fY) const {
    const Cell* pCell = m_pWorld->getCell(int32_t(std::floor(fX / 64.0f)), int32_t(std::floor(fY / 64.0f)),
                                          CellFeature::Surface);
    if (!pCell || !pCell->getSurface()) return -1000.0f;
    const btCollisionObject* pGround = pCell->getSurface()->getPhysicsProxy()->m_pDynamicsWorldRigidBody;
    btTransform from = btTransform::getIdentity(), to = btTransform::getIdentity();
    from.setOrigin(btVector3(fX, fY, 500.0f));
    to.setOrigin(btVector3(fX, fY, -500.0f));
    btCollisionWorld::ClosestRayResultCallback hit(from.getOrigin(), to.getOrigin());
    btCollisionWorld::rayTestSingle(from, to, const_cast<btCollisionObject*>(pGround),
                                    pGround->getCollisionShape(), pGround->getWorldTransform(), hit);
    return hit.hasHit() ? float(hit.m_hitPointWorld.z()) : -1000.0f;
  }

  // The car as a player builds it on the lift, in cells of a quarter metre: a plate four across
  // The car as a player builds it on the lift, in cells of a quarter metre: a plate four across
  // (x) and five along (y), the driver's seat at the back, the engine ahead of it; a bearing on
  // each side face at the near and far row, facing out, and a wheel (three cells across, two
  // deep, its axis along x) on each. The engine drives the two near bearings, the right one
  // reversed so that both push the same way; with bSeat the seat is the engine's parent (an empty
  // seat: the engine holds its bearings), without it the engine runs on its own (full drive).
  // bEngine false leaves every bearing free.
  // bPassenger puts a passenger's seat on the plate beside the driver's, a row ahead of it.
  struct CarLayout {
    bool bEngine = true, bSeat = true, bPassenger = false;
    // As a player builds it through the window: the seat and the engine on the plate's right half,
    // the engine on the driven row, the seat behind it, a spare block ahead of the engine over the
    // plate's edge, the plate and that block of concrete.
    bool bAsBuilt = false;
  };
  // A bearing's joint id, its cell on the plate's side, the wheel's lowest x cell and the
  // bearing's facing (-1 left, 1 right); near row first.
  struct Corner {
    int iJoint, iX, iY, iWheelX, iZAxis;
  };
  static constexpr Corner kCorners[] = {
      {10, -1, 0, -2, -1}, {11, 4, 0, 4, 1}, {12, -1, 4, -2, -1}, {13, 4, 4, 4, 1}};

  Json::Value carBlueprint(const CarLayout& layout) const {
    const std::string sWheel = named("Wheel").toString(), sBearing = named("Bearing").toString();
    Json::Value root;
    root["version"] = 4;
    Json::Value plate;
    plate["type"] = 0;
    auto child = [](const std::string& sUuid, int x, int y, int z) {
      Json::Value c;
      c["shapeId"] = sUuid;
      c["pos"]["x"] = x;
      c["pos"]["y"] = y;
      c["pos"]["z"] = z;
      c["xaxis"] = 1;
      c["zaxis"] = 3;
      return c;
    };
    const std::string sBlock = named(layout.bAsBuilt ? "Concrete block" : "Plastic block").toString();
    Json::Value block = child(sBlock, 0, 0, 0);
    block["bounds"]["x"] = 4;
    block["bounds"]["y"] = 5;
    block["bounds"]["z"] = 1;
    plate["childs"].append(block);
    const int iPartX = layout.bAsBuilt ? 2 : 1;
    Json::Value seat = child(named("Driver seat").toString(), iPartX, layout.bAsBuilt ? 1 : 0, 1);
    seat["controller"]["id"] = 1;
    if (layout.bEngine && layout.bSeat) {
      Json::Value link;
      link["id"] = 2;
      seat["controller"]["controllers"].append(link);
    }
    plate["childs"].append(seat);
    if (layout.bPassenger) {
      Json::Value passenger = child(named("Seat").toString(), 2, 1, 1);
      passenger["controller"]["id"] = 3;
      plate["childs"].append(passenger);
    }
    Json::Value engine = child(named("Electric engine").toString(), iPartX, layout.bAsBuilt ? 0 : 2, 1);
    engine["controller"]["id"] = 2;
    if (layout.bEngine) {
      for (int iJoint : {10, 11}) {
        Json::Value link;
        link["id"] = iJoint;
        link["reverse"] = iJoint == 11;
        engine["controller"]["joints"].append(link);
      }
    }
    plate["childs"].append(engine);
    if (layout.bAsBuilt) {
      Json::Value spare = child(sBlock, iPartX, -1, 1);
      spare["bounds"]["x"] = spare["bounds"]["y"] = spare["bounds"]["z"] = 1;
      plate["childs"].append(spare);
    }
    root["bodies"].append(plate);
    // The wheels come after the plate's children, one body each, in corner order.
    int iChild = int(plate["childs"].size());
    for (const Corner& c : kCorners) {
      Json::Value wheelBody;
      wheelBody["type"] = 0;
      wheelBody["childs"].append(child(sWheel, c.iWheelX, c.iY - 1, -1));
      root["bodies"].append(wheelBody);
      Json::Value joint;
      joint["id"] = c.iJoint;
      joint["shapeId"] = sBearing;
      joint["childA"] = 0;
      joint["childB"] = iChild++;
      for (const char* szEnd : {"posA", "posB"}) {
        joint[szEnd]["x"] = c.iX;
        joint[szEnd]["y"] = c.iY;
        joint[szEnd]["z"] = 0;
      }
      joint["zaxisA"] = joint["zaxisB"] = c.iZAxis;
      joint["xaxisA"] = joint["xaxisB"] = 2;
      root["joints"].append(joint);
    }
    return root;
  }

  // A car let down with its wheels' lowest points fHeight above the ground under spot: the plate
  // first, then the four wheels (near left, near right, far left, far right).
  std::vector<std::shared_ptr<BodyPhysicsProxy>> letDown(const CarLayout& layout, const Vec3& spot,
                                                         float fHeight) {
    CreationImporter importer(1, 0xFF, *g_rigworkUniqueIdProvider);
    CreationImport import;
    const float fGround = groundAt(spot.x, spot.y) + CellSurface::kMargin;
    EXPECT_TRUE(importer.importFromJson(carBlueprint(layout), Vec3(spot.x, spot.y, fGround + 0.25f + fHeight),
                                        Quat(1, 0, 0, 0), import))
        << int(import.resultCode) << m_log.all();
    addImportedCreation(import);
    // The creation manager makes the proxies and joints in its next tick.
    frame();
    std::vector<std::shared_ptr<BodyPhysicsProxy>> vecProxies;
    for (const auto& pBody : import.vecBodies)
      vecProxies.push_back(g_rigworkCreationManager->getBodyProxy(pBody->getBodyId()));
    return vecProxies;
  }
  static const btRigidBody& rigid(const std::shared_ptr<BodyPhysicsProxy>& pProxy) {
    return *pProxy->m_pDynamicsWorldRigidBody;
  }
  // The wheel's radius as it collides: its cylinder's, margin included.
  static float wheelRadius(const BodyPhysicsProxy& wheel) {
    const auto* pCompound =
        static_cast<const btCompoundShape*>(wheel.m_pDynamicsWorldRigidBody->getCollisionShape());
    return float(static_cast<const btCylinderShape*>(pCompound->getChildShape(0))->getRadius());
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TaskManager m_tasks;
  NetObjManager m_host;
  std::unique_ptr<GameInstance> m_pGame;
  std::shared_ptr<World> m_pWorld;
};

// Parked cars on the creative ground come to rest where they were let down, standing on their
// wheels: held by an empty seat's engine, with free wheels, across a cell border and the ground's
// quad diagonals, and let go just above it. The ground meets a wheel through its triangles'
// margin, and a small body's contacts with a triangle used to come only once it was 3 cm into that
// margin: the cars sank in, were thrown out, fell back, and rocked and crept for ever.
TEST_F(ParkedCar, LetDownOnTheGroundItComesToRestOnItsWheels) {
  const struct {
    const char* szName;
    CarLayout layout;
    Vec3 spot;
    float fHeight;
  } arrCases[] = {
      {"an empty seat's engine holding the near wheels", {true, true}, Vec3(10.0f, 10.0f, 0.0f), 0.03f},
      {"every wheel free", {false, false}, Vec3(40.0f, 40.0f, 0.0f), 0.03f},
      {"across a cell border and quad diagonals", {true, true}, Vec3(63.4f, 30.6f, 0.0f), 0.03f},
      {"let go 1 cm above the ground", {true, true}, Vec3(-30.0f, -30.0f, 0.0f), 0.01f},
  };
  struct Car {
    std::vector<std::shared_ptr<BodyPhysicsProxy>> vecProxies;
    btVector3 start;
    float fLinear = 0.0f, fAngular = 0.0f; // the largest over the last second
  };
  std::vector<Car> vecCars;
  for (const auto& c : arrCases) {
    // Flat under the whole car, so that a car at rest has no slope to roll down.
    for (float dx : {-1.5f, 1.5f})
      for (float dy : {-0.5f, 2.0f})
        ASSERT_FLOAT_EQ(groundAt(c.spot.x + dx, c.spot.y + dy), groundAt(c.spot.x, c.spot.y)) << c.szName;
    Car car;
    car.vecProxies = letDown(c.layout, c.spot, c.fHeight);
    ASSERT_EQ(car.vecProxies.size(), 5u) << c.szName;
    for (const auto& pProxy : car.vecProxies)
      ASSERT_TRUE(pProxy && pProxy->m_pDynamicsWorldRigidBody &&
                  pProxy->m_pDynamicsWorldRigidBody->isInWorld())
          << c.szName;
    car.start = rigid(car.vecProxies[0]).getCenterOfMassPosition();
    vecCars.push_back(car);
  }
  // Ten seconds of ticks, then one more second in which every body is measured.
  for (int i = 0; i < 400; ++i)
    frame();
  for (int i = 0; i < 40; ++i) {
    frame();
    for (Car& car : vecCars)
      for (const auto& pProxy : car.vecProxies) {
        car.fLinear = std::max(car.fLinear, float(rigid(pProxy).getLinearVelocity().length()));
        car.fAngular = std::max(car.fAngular, float(rigid(pProxy).getAngularVelocity().length()));
      }
  }
  for (size_t u = 0; u < vecCars.size(); ++u) {
    SCOPED_TRACE(arrCases[u].szName);
    const Car& car = vecCars[u];
    EXPECT_LT(car.fLinear, 0.01f) << "m/s";
    EXPECT_LT(car.fAngular, 0.02f) << "rad/s";
    const btVector3 at = rigid(car.vecProxies[0]).getCenterOfMassPosition();
    EXPECT_LT(btVector3(at.x() - car.start.x(), at.y() - car.start.y(), 0).length(), 0.05f)
        << "where it was let down";
    // Upright: the plate's up axis (its grid's, from its centre-of-mass frame) still points up.
    const btTransform grid = rigid(car.vecProxies[0]).getWorldTransform() * car.vecProxies[0]->m_localOffset;
    EXPECT_GT(grid.getBasis().getColumn(2).z(), 0.999f);
    for (size_t w = 1; w < car.vecProxies.size(); ++w) {
      const btVector3 centre = rigid(car.vecProxies[w]).getCenterOfMassPosition();
      const float fLowest = float(centre.z()) - wheelRadius(*car.vecProxies[w]);
      // The surface the ground's contacts are made against: its triangles grown by their margin.
      const float fSurface = groundAt(float(centre.x()), float(centre.y())) + CellSurface::kMargin;
      EXPECT_NEAR(fLowest, fSurface, 0.01f) << "wheel " << w << " rests on the ground, not in it";
    }
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// A car whose engine drives its near wheels on flat ground rolls on them: its speed is the wheels'
// turn times their radius, the driven and the free wheels alike, within 15 %.
TEST_F(ParkedCar, DrivenOnFlatGroundItsWheelsRollWithoutSlipping) {
  const Vec3 spot(-40.0f, -50.0f, 0.0f);
  const std::vector<std::shared_ptr<BodyPhysicsProxy>> vecProxies = letDown({true, false}, spot, 0.01f);
  ASSERT_EQ(vecProxies.size(), 5u);
  for (const auto& pProxy : vecProxies)
    ASSERT_TRUE(pProxy && pProxy->m_pDynamicsWorldRigidBody);
  // Up to speed: the engine's throttle and the car settle within two seconds; then two seconds
  // measured, tick by tick.
  for (int i = 0; i < 80; ++i)
    frame();
  const btVector3 from = rigid(vecProxies[0]).getCenterOfMassPosition();
  float fSpeed = 0.0f;
  std::vector<float> vecRoll(vecProxies.size(), 0.0f);
  const int iTicks = 80;
  for (int i = 0; i < iTicks; ++i) {
    frame();
    const btRigidBody& plate = rigid(vecProxies[0]);
    const btVector3 across =
        (plate.getWorldTransform() * vecProxies[0]->m_localOffset).getBasis().getColumn(0);
    const btVector3 v = plate.getLinearVelocity();
    fSpeed += float(btVector3(v.x(), v.y(), 0).length()) / float(iTicks);
    for (size_t w = 1; w < vecProxies.size(); ++w) {
      // The wheel's turn about its axle (the plate's x), against the plate's own.
      const float fTurn =
          float((rigid(vecProxies[w]).getAngularVelocity() - plate.getAngularVelocity()).dot(across));
      vecRoll[w] += std::fabs(fTurn) * wheelRadius(*vecProxies[w]) / float(iTicks);
    }
  }
  const btVector3 to = rigid(vecProxies[0]).getCenterOfMassPosition();
  std::fprintf(stderr, "speed %.3f m/s, rolled %.3f %.3f %.3f %.3f m/s, went %.2f %.2f\n", double(fSpeed),
               double(vecRoll[1]), double(vecRoll[2]), double(vecRoll[3]), double(vecRoll[4]),
               double(to.x() - from.x()), double(to.y() - from.y()));
  EXPECT_GT(fSpeed, 0.5f) << "the engine drives the car";
  EXPECT_LT(std::fabs(float(to.x() - from.x())), 0.1f * float((to - from).length())) << "straight ahead";
  for (size_t w = 1; w < vecProxies.size(); ++w)
    EXPECT_NEAR(vecRoll[w], fSpeed, 0.15f * fSpeed)
        << "wheel " << w << ": turn times radius against the car's speed";
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// Forward held at the driver's seat: the seat's engine drives the near wheels, the far ones roll
// free, and the car sets off smoothly and keeps its heading, however its weight sits (the seat
// and engine on one side, a passenger's seat beside the driver's). The engine of a seat that stood
// empty used to set off at full speed at once, which threw the car up and round.
TEST_F(ParkedCar, DrivenFromItsSeatItSetsOffSmoothlyAndKeepsItsHeading) {
  const struct {
    const char* szName;
    CarLayout layout;
    Vec3 spot;
  } arrCases[] = {
      {"the driver's seat alone", {true, true, false}, Vec3(10.0f, 10.0f, 0.0f)},
      {"as built: seat and engine on the right, a spare block ahead",
       {true, true, false, true},
       Vec3(10.0f, 40.0f, 0.0f)},
      {"a passenger's seat beside the driver's", {true, true, true}, Vec3(40.0f, 40.0f, 0.0f)},
  };
  for (const auto& c : arrCases) {
    SCOPED_TRACE(c.szName);
    // Flat all along the way, so that no slope turns it.
    for (float dx : {-2.0f, 2.0f})
      for (float dy : {-1.0f, 12.0f})
        EXPECT_FLOAT_EQ(groundAt(c.spot.x + dx, c.spot.y + dy), groundAt(c.spot.x, c.spot.y));
    const std::vector<std::shared_ptr<BodyPhysicsProxy>> vecProxies = letDown(c.layout, c.spot, 0.01f);
    ASSERT_EQ(vecProxies.size(), 5u);
    for (const auto& pProxy : vecProxies)
      ASSERT_TRUE(pProxy && pProxy->m_pDynamicsWorldRigidBody);
    std::shared_ptr<SteeringController> pSeat;
    for (const auto& pShape : g_rigworkCreationManager->getBodyChildShapes(vecProxies[0]->getBodyId()))
      if (auto p = std::dynamic_pointer_cast<SteeringController>(
              g_rigworkCreationManager->getController(pShape->m_uControllerId)))
        pSeat = p;
    ASSERT_TRUE(pSeat);
    // Settled on its wheels, then W held for five seconds of ticks.
    for (int i = 0; i < 80; ++i)
      frame();
    auto heading = [&] {
      const btTransform grid = rigid(vecProxies[0]).getWorldTransform() * vecProxies[0]->m_localOffset;
      const btVector3 y = grid.getBasis().getColumn(1);
      return std::atan2(float(y.y()), float(y.x()));
    };
    const float fStart = heading();
    const btVector3 from = rigid(vecProxies[0]).getCenterOfMassPosition();
    float fTurned = 0.0f, fLast = fStart;
    float fSetOff = 0.0f, fCruise = 0.0f;
    for (int i = 0; i < 200; ++i) {
      pSeat->m_steering.m_uSteeringFlags = SteeringFlag::Forward;
      frame();
      // The fastest the engine turns a bearing: five ticks in, and at the end of the drive.
      if (i == 4 || i == 199)
        for (const auto& pJoint : g_rigworkCreationManager->getBodyJoints(vecProxies[0]->getBodyId()))
          if (auto pBearing = std::dynamic_pointer_cast<RotationalJoint>(pJoint))
            (i == 4 ? fSetOff : fCruise) = std::max(
                i == 4 ? fSetOff : fCruise, float(std::fabs(pBearing->getMotorState().dTargetVelocity)));
      const float fNow = heading();
      fTurned += std::remainder(fNow - fLast, 6.2831853f);
      fLast = fNow;
    }
    pSeat->m_steering.m_uSteeringFlags = 0;
    const btVector3 to = rigid(vecProxies[0]).getCenterOfMassPosition();
    const float fWent = float(btVector3(to.x() - from.x(), to.y() - from.y(), 0).length());
    std::fprintf(stderr, "%s: went %.2f m, turned %.3f rad\n", c.szName, double(fWent), double(fTurned));
    EXPECT_GT(fWent, 3.0f) << "the seat's engine drives the car";
    // The throttle opens over a second from closed, though the seat stood empty before: a tenth of
    // a second in, the wheels are driven at a small part of their speed (at once at full speed,
    // they threw the car up and turned it).
    EXPECT_GT(fCruise, 1.0f) << "rad/s";
    EXPECT_LT(fSetOff, 0.25f * fCruise) << "rad/s five ticks after forward was pressed";
    // A car whose wheels all point ahead turns by no more than a few degrees over the drive.
    EXPECT_LT(std::fabs(fTurned), 0.05f) << "rad over " << fWent << " m";
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

} // namespace

} // namespace parked_car_test
