// Portal transfers over the host's managers: characters are made again behind the destination
// opening, whole dynamic creations become new bodies whose shapes the request manager moves over,
// and a seat that leaves without its passenger lets them go.
#include "RequestTestWorld.h"

#include "body/AreaTrigger.h"
#include "body/Joint.h"
#include "interactable/PartControllers.h"
#include "network/NetObjManager.h"
#include "request/PortalServices.h"
#include "request/RequestManager.h"
#include "support/NetworkFakes.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"
#include "world/Portal.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace portal_transfer_tests {

namespace {

const Uuid kBlock = Uuid::fromString("a6c6ce30-dd47-4587-b475-085d55c6a3b4");
const Uuid kSeat = Uuid::fromString("b2a1e3f5-6f48-4d4a-b0c1-1e2f9a7c8d01");
const Uuid kBearing = Uuid::fromString("4a1b886b-913e-4aad-b5b6-6e41b0db23a6");
constexpr uint16_t kSource = 1;
constexpr uint16_t kDestination = 2;
constexpr uint64_t kUser = 0x1100000000000001ull;
constexpr uint8_t kBodyKind = 4;
constexpr uint8_t kCharacterKind = 7;
constexpr float kPi = 3.14159265358979f;

Quat aboutZ(float fRadians) { return glm::angleAxis(fRadians, Vec3(0.0f, 0.0f, 1.0f)); }

class PortalTransferTest : public ::testing::Test, public ConsoleFirst, public HostManagers {
protected:
  PortalTransferTest() {
    define(kBlock, ShapeFlag::Block | ShapeFlag::BoxCollision, 0x808080FFu);
    define(kSeat, ShapeFlag::BoxCollision, 0xFF0000FFu);
    for (uint16_t uWorld : {kSource, kDestination}) {
      m_pWorlds->addWorld(std::make_shared<World>(uWorld));
      m_requests.addWorld(uWorld);
    }
    // New ids lie above those the tests choose.
    for (uint32_t uKind : {0u, 2u, 3u})
      while (m_pIds->getNextId(uKind) < 1000) {
      }
    registerPortalServices();
  }
  ~PortalTransferTest() override {
    setPortalServices(PortalServices{});
    m_pCreations->waitForSplitChecks();
  }

  // A dynamic body with one block (shape id = body id * 10) at its grid origin.
  std::shared_ptr<RigidBody> addCar(uint32_t uBodyId, const Vec3& origin, bool bStatic = false) {
    std::shared_ptr<RigidBody> pBody = addBody(uBodyId, kSource, bStatic, origin);
    addChildShape(pBody, uBodyId * 10, kBlock, Vec3i(0, 0, 0), Vec3i(2, 2, 1), 0x102030FFu);
    return pBody;
  }
  // A seat part on the body, holding the character.
  void seat(const std::shared_ptr<RigidBody>& pBody, uint32_t uControllerId, Character& character) {
    auto pShape =
        addChildShape(pBody, pBody->getBodyId() * 10 + 1, kSeat, Vec3i(0, 0, 1), Vec3i(1, 1, 1), 0u);
    auto pSeat = std::make_shared<SeatController>(uControllerId);
    NetObj::setSelf(pSeat);
    ASSERT_TRUE(m_pCreations->addController(uControllerId, pSeat));
    pShape->m_uControllerId = uControllerId;
    std::shared_ptr<Character> pCharacter = m_pCharacters->getCharacter(character.getId());
    ASSERT_TRUE(pCharacter);
    pSeat->m_seat.seat(pCharacter);
  }
  // Bolts body B to body A with a complete bearing between their blocks.
  void joinBodies(const std::shared_ptr<RigidBody>& pA, const std::shared_ptr<RigidBody>& pB,
                  uint32_t uJointId) {
    auto pJoint = std::make_shared<RotationalJoint>(uJointId, kBearing, 0u);
    NetObj::setSelf(pJoint);
    pJoint->setChildShapeA(uint32_t(pA->getBodyId()) * 10);
    pJoint->setChildShapeB(uint32_t(pB->getBodyId()) * 10);
    m_pCreations->addJoint(pJoint);
    m_pCreations->linkJoint(*pJoint);
  }
  std::shared_ptr<Character> playerCharacter(int32_t iCharacterId, const Vec3& position, float fYaw) {
    addPlayer(3, kUser, iCharacterId, kSource, -1);
    auto pCharacter = m_pCharacters->getCharacter(iCharacterId);
    pCharacter->m_uOwnerUserId = kUser;
    pCharacter->setOwner(3, true);
    pCharacter->m_position = position;
    pCharacter->m_fYaw = fYaw;
    return pCharacter;
  }
  // The live characters of a world other than the given one.
  // The characters standing in a world once the main thread's next join has registered what a
  // transfer made (a transfer puts them on the pending list, as the logic task must).
  std::vector<std::shared_ptr<Character>> charactersIn(uint16_t uWorld) const {
    m_pCharacters->addPendingCharacters([](uint16_t) { return true; });
    std::vector<std::shared_ptr<Character>> vecOut;
    for (int32_t iId = 1000; iId < 1010; ++iId)
      if (auto p = m_pCharacters->getCharacter(iId); p && p->getWorldId() == uWorld) vecOut.push_back(p);
    return vecOut;
  }
  std::vector<std::shared_ptr<RigidBody>> bodiesIn(uint16_t uWorld) const {
    return m_pCreations->getBodiesInWorld(uWorld);
  }

  NetObjManager m_netObjects; // this process hosts
  RequestManager m_requests;
  UnitManager m_units;
};

TEST_F(PortalTransferTest, CharacterKeepsItsPlaceAndFacingRelativeToTheOpenings) {
  struct Case {
    const char* szName;
    PortalPose source, destination;
    Vec3 oldPosition;
    float fOldYaw;
    Vec3 newPosition;
    float fNewYaw;
  };
  const Case arrCases[] = {
      {"SameRotation100mApart",
       {Vec3(0, 0, 1), Quat(1, 0, 0, 0)},
       {Vec3(100, 0, 1), Quat(1, 0, 0, 0)},
       Vec3(0, 2, 1),
       0.3f,
       Vec3(100, 2, 1),
       0.3f},
      {"DestinationTurnedQuarter",
       {Vec3(0, 0, 0), Quat(1, 0, 0, 0)},
       {Vec3(50, 50, 0), aboutZ(kPi / 2)},
       Vec3(2, 0, 1),
       0.0f,
       Vec3(50, 52, 1),
       kPi / 2},
      {"BothTurned",
       {Vec3(10, 0, 0), aboutZ(kPi / 2)},
       {Vec3(0, 0, 5), aboutZ(kPi)},
       Vec3(10, 3, 0),
       1.0f,
       Vec3(-3, 0, 5),
       1.0f + kPi / 2},
  };
  int32_t iCharacterId = 10;
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    auto pOld = playerCharacter(iCharacterId, c.oldPosition, c.fOldYaw);
    const PortalPose transform = Portal::openingTransform(c.source, c.destination);
    const std::string sLine =
        Portal::transferContents({{kCharacterKind, iCharacterId}}, transform, kDestination);
    EXPECT_EQ(sLine, "Portal transferring: { 7: " + std::to_string(iCharacterId) + " }");
    auto vecMoved = charactersIn(kDestination);
    ASSERT_EQ(vecMoved.size(), 1u);
    const auto& pNew = vecMoved[0];
    EXPECT_NEAR(glm::length(pNew->getWorldPosition() - c.newPosition), 0.0f, 1e-4f);
    EXPECT_NEAR(std::remainder(pNew->m_fYaw - c.fNewYaw, 2 * kPi), 0.0f, 1e-4f);
    EXPECT_TRUE(pNew->isPlayer());
    EXPECT_EQ(pNew->getOwnerId(), 3);
    EXPECT_EQ(pNew->getOwnerUserId(), kUser);

    // The player manager's next update hands the player the new character and drops the old.
    m_pPlayers->processCharacterSwaps();
    EXPECT_EQ(m_pPlayers->getPlayer(3)->m_iCharacterId, pNew->getId());
    EXPECT_FALSE(m_pCharacters->getCharacter(iCharacterId));
    m_pCharacters->removeCharacter(pNew->getId());
    m_pPlayers->removePlayer(3);
    ++iCharacterId;
  }
}

TEST_F(PortalTransferTest, CreationMovesAsNewBodiesAndItsShapesFollowInTheFrame) {
  auto pCar = addCar(1, Vec3(0, 2, 0));
  auto pWheel = addCar(2, Vec3(1, 2, 0));
  joinBodies(pCar, pWheel, 40);
  const PortalPose transform =
      Portal::openingTransform({Vec3(0, 0, 0), Quat(1, 0, 0, 0)}, {Vec3(100, 0, 0), aboutZ(kPi / 2)});
  Portal::transferContents({{kBodyKind, 1}}, transform, kDestination);
  m_requests.processRequests();

  auto vecMoved = bodiesIn(kDestination);
  ASSERT_EQ(vecMoved.size(), 2u);
  // New ids in the order of the old ones; each carries its old body's shapes and the turn.
  const Vec3 arrExpected[] = {Vec3(98, 0, 0), Vec3(98, 1, 0)};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto& pNew = vecMoved[i];
    EXPECT_TRUE(pNew->isDynamicBody());
    EXPECT_GE(pNew->getBodyId(), 1000);
    EXPECT_NEAR(glm::length(pNew->getGridOrigin() - arrExpected[i]), 0.0f, 1e-4f);
    EXPECT_NEAR(std::abs(glm::dot(pNew->getGridRotation(), aboutZ(kPi / 2))), 1.0f, 1e-5f);
    ASSERT_EQ(m_pCreations->getBodyChildShapes(pNew->getBodyId()).size(), 1u);
    EXPECT_EQ(m_pCreations->getBodyChildShapes(pNew->getBodyId())[0]->getId(), uint32_t(10 * (i + 1)));
  }
  EXPECT_LT(vecMoved[0]->getBodyId(), vecMoved[1]->getBodyId());
  EXPECT_TRUE(m_pCreations->getBodyChildShapes(1).empty());
}

TEST_F(PortalTransferTest, APassengerLeftBehindGetsUpAndOneInsideTravelsWithTheCar) {
  for (bool bPassengerInside : {true, false}) {
    SCOPED_TRACE(bPassengerInside ? "passenger inside" : "only the car inside");
    const uint32_t uBody = bPassengerInside ? 1 : 2;
    const int32_t iCharacterId = bPassengerInside ? 20 : 21;
    auto pDriver = playerCharacter(iCharacterId, Vec3(0, 0, 2), 0.0f);
    auto pCar = addCar(uBody, Vec3(0, 0, 0));
    seat(pCar, 500 + uBody, *pDriver);
    std::set<std::pair<uint8_t, int32_t>> setContents{{kBodyKind, int32_t(uBody)}};
    if (bPassengerInside) setContents.insert({kCharacterKind, iCharacterId});
    const size_t uBodiesBefore = bodiesIn(kDestination).size();
    Portal::transferContents(setContents, Portal::openingTransform({}, {Vec3(0, 50, 0), Quat(1, 0, 0, 0)}),
                             kDestination);
    m_requests.processRequests();
    EXPECT_EQ(bodiesIn(kDestination).size(), uBodiesBefore + 1) << "the car moves either way";
    EXPECT_EQ(charactersIn(kDestination).size(), bPassengerInside ? 1u : 0u);
    // Only a passenger left behind is let out of the seat.
    EXPECT_EQ(pDriver->isSeated(), bPassengerInside);
    EXPECT_EQ(pDriver->getLockingInteractable() != nullptr, bPassengerInside);
    for (const auto& p : charactersIn(kDestination))
      m_pCharacters->removeCharacter(p->getId());
    m_pPlayers->removePlayer(3);
  }
}

TEST_F(PortalTransferTest, NothingOfACreationBoltedToStaticGroundMoves) {
  auto pGround = addCar(1, Vec3(0, 0, 0), true);
  auto pCar = addCar(2, Vec3(1, 0, 0));
  joinBodies(pGround, pCar, 41);
  Portal::transferContents({{kBodyKind, 2}}, Portal::openingTransform({}, {Vec3(9, 0, 0), Quat(1, 0, 0, 0)}),
                           kDestination);
  m_requests.processRequests();
  EXPECT_TRUE(bodiesIn(kDestination).empty());
  EXPECT_EQ(m_pCreations->getBodyChildShapes(2).size(), 1u);
}

TEST_F(PortalTransferTest, UnitCharacterMovesAndAGonePlayersCharacterStays) {
  auto pUnitCharacter = addCharacter(30, kSource);
  pUnitCharacter->setOwner(77, false);
  auto pUnit = std::make_shared<Unit>(77, 30);
  m_units.addUnit(pUnit);
  auto pOrphan = addCharacter(31, kSource);
  pOrphan->m_uOwnerUserId = 0x2200000000000002ull; // a user with no player
  Portal::transferContents({{kCharacterKind, 30}, {kCharacterKind, 31}},
                           Portal::openingTransform({}, {Vec3(5, 0, 0), Quat(1, 0, 0, 0)}), kDestination);
  auto vecMoved = charactersIn(kDestination);
  ASSERT_EQ(vecMoved.size(), 1u);
  EXPECT_FALSE(vecMoved[0]->isPlayer());
  EXPECT_EQ(vecMoved[0]->getOwnerId(), 77);
  EXPECT_TRUE(m_console.contains("Tried to swap player 2449958197289549826 character, but no player found"));
  m_units.processCharacterSwaps();
  EXPECT_EQ(pUnit->getCharacterId(), vecMoved[0]->getId());
  EXPECT_FALSE(m_pCharacters->getCharacter(30));
  EXPECT_TRUE(m_pCharacters->getCharacter(31));
}

// A swap hands the player its new character; the old one is removed when the swap asks for that (a
// portal's and a script's swaps do) and otherwise stays in the world as nobody's.
TEST_F(PortalTransferTest, ASwapRemovesTheOldCharacterOnlyWhenAskedAndOtherwiseLeavesItOwnerless) {
  const struct {
    const char* szName;
    bool bDestroyOld;
  } arrCases[] = {{"removed", true}, {"left behind", false}};
  int32_t iOld = 50;
  for (const auto& c : arrCases) {
    SCOPED_TRACE(c.szName);
    addPlayer(4, kUser, iOld, kSource, -1);
    auto pOld = m_pCharacters->getCharacter(iOld);
    ASSERT_TRUE(pOld);
    pOld->setOwner(4, true);
    pOld->m_uOwnerUserId = kUser;
    auto pNew = addCharacter(iOld + 1, kDestination);
    pNew->setOwner(4, true);
    pNew->m_uOwnerUserId = kUser;
    m_pPlayers->queueCharacterSwap(kUser, uint32_t(iOld + 1), c.bDestroyOld);
    m_pPlayers->processCharacterSwaps();
    EXPECT_EQ(m_pPlayers->getPlayer(4)->m_iCharacterId, iOld + 1);
    const auto pLeft = m_pCharacters->getCharacter(iOld);
    EXPECT_EQ(pLeft != nullptr, !c.bDestroyOld);
    if (pLeft) {
      EXPECT_EQ(pLeft->getOwnerId(), -1) << "nobody's";
      EXPECT_FALSE(pLeft->isPlayer());
      m_pCharacters->removeCharacter(iOld);
    }
    m_pCharacters->removeCharacter(iOld + 1);
    m_pPlayers->removePlayer(4);
    iOld += 2;
  }
}

// A swap whose user has left by the time it is applied takes the character made for that user out
// of the world, and says so; a character of another user stays.
TEST_F(PortalTransferTest, ASwapForAUserWhoLeftIsCancelledAndItsCharacterGoes) {
  constexpr uint64_t kGone = 0x2200000000000003ull;
  auto pMade = addCharacter(40, kDestination);
  pMade->m_uOwnerUserId = kGone;
  auto pOther = addCharacter(41, kDestination);
  pOther->m_uOwnerUserId = kUser;
  m_pPlayers->queueCharacterSwap(kGone, 40);
  m_pPlayers->queueCharacterSwap(kGone, 41);
  m_pPlayers->processCharacterSwaps();
  EXPECT_FALSE(m_pCharacters->getCharacter(40));
  EXPECT_TRUE(m_pCharacters->getCharacter(41)) << "not the leaving user's";
  EXPECT_TRUE(m_console.contains("Cancelled an invalid character swap"));
}

TEST_F(PortalTransferTest, AMissingOpeningRefusesTheTransfer) {
  Portal portal(5);
  AreaTrigger opening(1, kSource, Vec3(1.0f), Vec3(0.0f), 0, false);
  portal.m_pOpeningA = &opening;
  EXPECT_FALSE(portal.transferAToB());
  EXPECT_FALSE(portal.transferBToA());
  portal.m_pOpeningB = &opening;
  EXPECT_TRUE(portal.transferAToB());
  portal.m_pOpeningA = portal.m_pOpeningB = nullptr;
}

// A portal into a world that cannot be loaded moves nothing: the transfer is refused with a line,
// and no world is made up for it.
TEST_F(PortalTransferTest, ATransferIntoAWorldThatCannotBeLoadedIsRefused) {
  ScopedRole asHost(ScopedRole::Host, 1);
  Portal portal(5);
  AreaTrigger opening(1, kSource, Vec3(1.0f), Vec3(0.0f), 0, false);
  AreaTrigger nowhere(2, 77, Vec3(1.0f), Vec3(0.0f), 0, false);
  portal.m_pOpeningA = &opening;
  portal.m_pOpeningB = &nowhere;
  EXPECT_FALSE(portal.transferAToB());
  EXPECT_TRUE(m_console.contains("Portal 5 refused a transfer into world 77, which cannot be loaded"));
  EXPECT_FALSE(m_pWorlds->getWorld(77, true));
  EXPECT_TRUE(portal.transferBToA()) << "into a world that is there";
  portal.m_pOpeningA = portal.m_pOpeningB = nullptr;
}

} // namespace

} // namespace portal_transfer_tests
