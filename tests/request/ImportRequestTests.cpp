// The import request: a client's blueprint goes onto its own empty lift at the lowest free level,
// paid from its inventory in games that limit items, and the sender alone hears the result. Every
// refusal leaves the world, the inventory and the lift as they were.
#include "RequestTestWorld.h"
#include "support/NetworkFakes.h"

#include "body/Lift.h"
#include "core/io/BitStream.h"
#include "creation/CreationImportExportManager.h"
#include "interactable/PartControllers.h"
#include "network/NetMessageId.h"
#include "network/NetObjManager.h"
#include "network/NetworkClient.h"
#include "physics/PhysicsBase.h"
#include "physics/PhysicsTypes.h"
#include "request/CreationExporter.h"
#include "request/CreationImporter.h"
#include "support/CaseNames.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace import_request_tests {

namespace {

// The owner's id is 72351745 in decimal, the number that the expected log lines name.
constexpr uint64_t kOwner = 0x4500001, kOther = 0x4500002;
constexpr uint16_t kWorld = 3;
constexpr int32_t kInventory = 310, kOtherInventory = 311;
const Uuid kBlock = Uuid::fromString("e0000000-0000-4000-8000-000000000001");
const Uuid kUnknown = Uuid::fromString("e0000000-0000-4000-8000-0000000000ff");
const Vec3i kLiftFoot(8, 8, 0);

// One body: a 4 x 4 block with a single block on it, seventeen blocks' worth.
std::string blueprint(const Uuid& top = kBlock) {
  // The raw strings are closed around each id so that it can be spliced in. The bounds give 4 x 4
  // x 1 = 16 blocks below and 1 on top. Passing another id as the top part yields a blueprint that
  // differs in that part alone.
  return R"({"version": 4, "bodies": [{"childs": [
    {"shapeId": ")" +
         kBlock.toString() + R"(", "pos": {"x": 0, "y": 0, "z": 0}, "xaxis": 1, "zaxis": 3,
     "bounds": {"x": 4, "y": 4, "z": 1}},
    {"shapeId": ")" +
         top.toString() + R"(", "pos": {"x": 0, "y": 0, "z": 1}, "xaxis": 1, "zaxis": 3,
     "bounds": {"x": 1, "y": 1, "z": 1}}]}]})";
}

// A client that reads what the host sends it.
class ReadingClient : public NetworkClient {
public:
  // Nothing is pulled from a socket here: finish() hands each recorded message straight to
  // processPacket.
  void receive(bool) override {}
  uint64_t getMyUserId() const override { return kOwner; }
  uint64_t getHostUserId() const override { return 1; }
};

// The fields of a result that the client's reader reports. The record on the wire is longer, as it
// also carries a placement that the reader does not pass on.
struct Result {
  uint32_t uCreationId = 0;
  Uuid shape;
  uint8_t uCode = 0;
};

// A host with two players in one world, each with an inventory and a lift of its own. Tests send a
// request, may change the world while it is being read, and then call finish() to have it applied
// and to collect what the owner was told. The members are public because the refusal rows work on
// the fixture from outside the class.
class ImportRequestTest : public RequestTestWorld {
public:
  void SetUp() override {
    define(kBlock, ShapeFlag::Block, 0x102030FFu);
    // Without this an import would cost nothing, and the inventory counts below would not hold.
    m_pGameScript->m_gameClass.bEnableLimitedInventory = 1;
    auto pWorld = std::make_shared<World>(kWorld);
    pWorld->m_pPhysics = std::make_shared<PhysicsBase>();
    pWorld->m_pPhysics->createWorlds(kWorld);
    m_pPhysics = pWorld->m_pPhysics;
    m_pWorlds->addWorld(pWorld);
    addPlayer(1, kOwner, 11, kWorld, kInventory);
    addPlayer(2, kOther, 12, kWorld, kOtherInventory);
    m_pInventory = m_pContainers->createContainer(kInventory, 4, 256);
    // Twenty blocks pay for one blueprint of seventeen and leave 3, which is too little for a
    // second.
    m_pInventory->setSlot(0, ContainerSlot{kBlock, 20});
    m_pContainers->createContainer(kOtherInventory, 4, 256)->setSlot(0, ContainerSlot{kBlock, 20});
    m_comm.addClient(kOwner);
    m_comm.addClient(kOther);
    // The lift starts at level 5, so a new lift at level 3 shows that the level was searched for
    // and not carried over.
    m_pLift = m_pLifts->createLift(kOwner, kWorld, Vec3(kLiftFoot), 5);
    m_pOtherLift = m_pLifts->createLift(kOther, kWorld, Vec3(20.0f, 20.0f, 0.0f), 0);
    m_client.start(true);
    m_client.m_onImportResult = [this](uint32_t uId, const Uuid& shape, uint8_t uCode) {
      m_vecResults.push_back({uId, shape, uCode});
    };
  }
  void TearDown() override {
    // Reads still running have to end before the members go. The blockers are taken out of the
    // physics world next, since it refers to them by raw pointer and their owners are destroyed
    // after this method.
    manager().waitForImports();
    for (btCollisionObject* pObject : m_vecBlockers)
      m_pPhysics->getCastWorld(EPhysicsCastWorld::DynamicsWorld)->removeCollisionObject(pObject);
  }

  CreationImportExportManager& manager() { return *CreationImportExportManager::of(m_comm); }

  // Message 45 as the client writes it (after the id): lift id, text size, block length, block.
  static BitStream request(uint32_t uLiftId, const std::string& sText) {
    // Two lengths travel with the request: that of the plain text and that of the compressed
    // block. The limit on imports is checked against the text's length, as the row with the long
    // text shows.
    const std::vector<uint8_t> vecBlock = compressBlueprintText(sText);
    BitStream stream;
    stream.Write(uLiftId);
    stream.Write(uint32_t(sText.size()));
    stream.Write(uint32_t(vecBlock.size()));
    stream.AlignWriteToByteBoundary();
    stream.WriteBytes(vecBlock.data(), uint32_t(vecBlock.size()));
    return stream;
  }
  // The stream is taken by value, so each call has its own read position. The result tells whether
  // an import was started, not whether it will succeed.
  bool send(uint64_t uUser, BitStream stream) {
    return m_handler.handleRequest(ID_R_IMPORT_CREATION, uUser, stream);
  }

  // Lets the running reads finish, then flushes as a host tick does. The import results sent to
  // the owner go through the client's reader; nobody else may hear of them.
  std::vector<Result> finish() {
    // The order matters: the reads must be finished before the flush, because the flush applies
    // what has been read and sends the results. Flushing earlier could find nothing to apply and
    // return an empty list.
    manager().waitForImports();
    m_comm.flushQueues(m_send);
    for (const SentMessage& message : m_send.take()) {
      if (message.uUserId != kOwner) {
        ++m_uOthersHeard;
        continue;
      }
      if (message.bytes.empty() || message.bytes[0] != ID_R_IMPORT_CREATION) continue;
      // One id byte and a record of 33: creation id 4, shape id 16, code 1 and placement 12.
      EXPECT_EQ(message.bytes.size(), 34u);
      m_client.processPacket(1, message.bytes.data(), uint32_t(message.bytes.size()), false);
    }
    // Handing the list out also empties it, so the next call returns just the results that came
    // after this one.
    return std::exchange(m_vecResults, {});
  }

  // A box in the world's dynamics world, centred at c with half extents h (metres).
  void addBlocker(const btVector3& c, const btVector3& h) {
    // Shapes and objects are held through unique_ptr, so their addresses stay put when the vectors
    // grow. The shapes are declared before the objects and are therefore destroyed after them,
    // which matters because each object points at its shape.
    m_vecBlockerShapes.push_back(std::make_unique<btBoxShape>(h));
    auto pObject = std::make_unique<btCollisionObject>();
    pObject->setCollisionShape(m_vecBlockerShapes.back().get());
    btTransform frame = btTransform::getIdentity();
    frame.setOrigin(c);
    pObject->setWorldTransform(frame);
    // Group 1 with a mask of all bits: the box can be hit by a query of any group that accepts
    // group 1.
    m_pPhysics->getCastWorld(EPhysicsCastWorld::DynamicsWorld)->addCollisionObject(pObject.get(), 1, -1);
    // The raw pointer is noted before the move, which leaves pObject empty.
    m_vecBlockers.push_back(pObject.get());
    m_vecBlockerObjects.push_back(std::move(pObject));
  }

  // The neighbouring world is counted too, because one refusal row moves the sender there: a
  // creation placed in either world would change the count.
  size_t bodyCount() const {
    return m_pCreations->getBodiesInWorld(kWorld).size() + m_pCreations->getBodiesInWorld(kWorld + 1).size();
  }
  void leave(uint64_t uUser) { m_comm.removeClient(uUser); }
  int64_t blocks(const Container* pContainer) const { return pContainer->count(kBlock); }

  std::unique_ptr<NetObjManager> m_pNetObjs = std::make_unique<NetObjManager>(); // this process hosts
  std::shared_ptr<PhysicsBase> m_pPhysics;
  std::vector<std::unique_ptr<btBoxShape>> m_vecBlockerShapes;
  std::vector<std::unique_ptr<btCollisionObject>> m_vecBlockerObjects;
  std::vector<btCollisionObject*> m_vecBlockers;
  RecordingSend m_send;
  ReadingClient m_client;
  std::vector<Result> m_vecResults;
  uint32_t m_uOthersHeard = 0; // messages to anyone but the owner
  Container* m_pInventory = nullptr;
  std::shared_ptr<Lift> m_pLift, m_pOtherLift;
};

} // namespace

// The plain success path: the request starts a read, the flush replaces the old lift by a new one
// carrying the creation, and payment, lift and result must all agree with each other.
TEST_F(ImportRequestTest, BlueprintStandsOnANewOwnLiftAtTheLowestFreeLevelPaidInOneGo) {
  // Something beside the lift's column, under a corner of the creation, holds it off the three
  // lowest levels.
  addBlocker(btVector3(2.45f, 2.45f, 0.65f), btVector3(0.15f, 0.15f, 0.65f));
  ASSERT_TRUE(send(kOwner, request(m_pLift->getId(), blueprint())));
  // The sender counts as importing from the accepted request until the flush has applied the
  // import.
  EXPECT_TRUE(manager().isImporting(kOwner));
  EXPECT_EQ(bodyCount(), 0u) << "nothing enters the world before the flush";

  const std::vector<Result> results = finish();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].uCode, uint8_t(CreationImport::ResultCode::OK));
  EXPECT_EQ(m_uOthersHeard, 0u) << "only the sender hears of its import";
  EXPECT_FALSE(manager().isImporting(kOwner));

  // The old lift made way for one at the same foot, at the free level, carrying the creation.
  EXPECT_TRUE(m_pLift->wantsDestruction());
  std::shared_ptr<Lift> pNew = m_pLifts->getLiftByOwner(kOwner);
  ASSERT_TRUE(pNew);
  ASSERT_NE(pNew, m_pLift);
  EXPECT_EQ(pNew->getPosition(), kLiftFoot);
  // With levels 0, 1 and 2 blocked, 3 is the lowest that fits.
  EXPECT_EQ(pNew->getLevel(), 3);
  ASSERT_EQ(pNew->getBodies().size(), 1u);
  const std::shared_ptr<RigidBody>& pBody = *pNew->getBodies().begin();
  EXPECT_EQ(m_pCreations->getBody(pBody->getBodyId()), pBody);
  // The result names the creation by the id of its body.
  EXPECT_EQ(results[0].uCreationId, uint32_t(pBody->getBodyId()));
  EXPECT_TRUE(pBody->isStaticBody());
  EXPECT_EQ(pBody->m_iLiftId, int32_t(pNew->getId()));
  EXPECT_EQ(pBody->getWorldId(), kWorld);
  EXPECT_EQ(m_pCreations->getBodyChildShapes(pBody->getBodyId()).size(), 2u);
  // The anchor cell's corner sits on the platform centre.
  EXPECT_EQ(pNew->getAnchor(), Vec3i(2, 2, 0));
  // At 0.25 m a cell the anchor (2, 2, 0) lies 0.5 m from the grid origin in x and y, the middle
  // of the 4 x 4 block, so the creation stands centred on the platform.
  const Vec3 corner = pBody->getGridOrigin() + Vec3(pNew->getAnchor()) * 0.25f;
  EXPECT_NEAR(glm::length(corner - pNew->getPlatformTop()), 0.0f, 1e-5f);

  EXPECT_EQ(blocks(m_pInventory), 3) << "seventeen blocks' worth";
  EXPECT_EQ(blocks(m_pContainers->getContainer(kOtherInventory)), 20);
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
  EXPECT_TRUE(m_pOtherLift->getBodies().empty());
}

// Contents of a chest are priced like parts. The same player first asks for more ore than it has
// and then for an amount it can pay, so the second half also shows that the refusal left enough
// behind: 16 of the 20 blocks are needed again.
TEST_F(ImportRequestTest, WhatABlueprintsChestHoldsIsPaidForLikeItsShapes) {
  const Uuid kChest = Uuid::fromString("e0000000-0000-4000-8000-000000000002");
  const Uuid kOre = Uuid::fromString("e0000000-0000-4000-8000-0000000000a1");
  ShapeDefinition& chest = define(kChest, ShapeFlag::BoxCollision | ShapeFlag::Controller, 0x112233FFu);
  chest.m_eControllerType = ControllerType_Chest;
  chest.m_size = Vec3i(1, 1, 1);
  m_pInventory->setSlot(1, ContainerSlot{kChest, 2});
  m_pInventory->setSlot(2, ContainerSlot{kOre, 10});
  // The chest stands on the 4 x 4 block and its container lists one stack of iOre.
  auto withChest = [&](int iOre) {
    return R"({"version": 4, "bodies": [{"childs": [
      {"shapeId": ")" +
           kBlock.toString() + R"(", "pos": {"x": 0, "y": 0, "z": 0}, "xaxis": 1, "zaxis": 3,
       "bounds": {"x": 4, "y": 4, "z": 1}},
      {"shapeId": ")" +
           kChest.toString() + R"(", "pos": {"x": 0, "y": 0, "z": 1}, "xaxis": 1, "zaxis": 3,
       "controller": {"id": 1, "container": [{"uuid": ")" +
           kOre.toString() + R"(", "quantity": )" + std::to_string(iOre) + R"(}]}}]}]})";
  };
  // A chest of 1,000 ore is worth 1,000 ore: short of it, nothing is spent or placed.
  ASSERT_TRUE(send(kOwner, request(m_pLift->getId(), withChest(1000))));
  std::vector<Result> results = finish();
  ASSERT_EQ(results.size(), 1u);
  // The shapes alone could be paid for, so it is the ore, 10 held against 1,000 wanted, that
  // refuses the whole import.
  EXPECT_EQ(results[0].uCode, uint8_t(CreationImport::ResultCode::InsufficientMaterials));
  EXPECT_EQ(m_pInventory->count(kOre), 10);
  EXPECT_EQ(m_pInventory->count(kChest), 2);
  EXPECT_EQ(bodyCount(), 0u);
  // A chest of 4 ore takes 4 from the inventory along with the shapes, and holds them.
  ASSERT_TRUE(send(kOwner, request(m_pLift->getId(), withChest(4))));
  results = finish();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].uCode, uint8_t(CreationImport::ResultCode::OK));
  // 10 ore less 4, and 2 chests less the one placed.
  EXPECT_EQ(m_pInventory->count(kOre), 6);
  EXPECT_EQ(m_pInventory->count(kChest), 1);
  // The ore must arrive as well as leave: the contents of the placed chests are summed through the
  // containers their controllers name.
  int64_t iInChests = 0;
  for (const auto& [uId, pController] : m_pCreations->getControllers())
    if (auto pChest = std::dynamic_pointer_cast<ChestController>(pController))
      if (const Container* pItems = m_pContainers->getContainer(pChest->getContainerId()))
        iInChests += pItems->count(kOre);
  EXPECT_EQ(iInChests, 4);
}

// The limit is per sender and lasts until the flush. A second request from the same client is
// turned away with a warning and is not queued, so one creation and one payment follow.
TEST_F(ImportRequestTest, OneImportInFlightPerClient) {
  ASSERT_TRUE(send(kOwner, request(m_pLift->getId(), blueprint())));
  EXPECT_FALSE(send(kOwner, request(m_pLift->getId(), blueprint())));
  EXPECT_TRUE(m_console.warned("Client 72351745 already importing creation."));
  // The bound also lets 0 pass, so the check does not depend on how far the read has got.
  EXPECT_LE(manager().getImportsInFlight(), 1u);
  // Another client is not held up.
  EXPECT_TRUE(send(kOther, request(m_pOtherLift->getId(), blueprint())));

  EXPECT_EQ(finish().size(), 1u);
  EXPECT_EQ(m_uOthersHeard, 1u) << "the other client hears of its own import";
  EXPECT_EQ(bodyCount(), 2u) << "one creation each";
  EXPECT_EQ(blocks(m_pInventory), 3) << "paid once";
  // Once the import is applied the owner may import again: onto a lift of its own that is empty.
  EXPECT_FALSE(manager().isImporting(kOwner));
  // The owner's other lift now carries the first creation and would be refused. The 3 blocks left
  // do not stop this request from starting, since materials are checked when the import is
  // applied, not when it is sent.
  std::shared_ptr<Lift> pEmpty = m_pLifts->createLift(kOwner, kWorld, Vec3(30.0f, 30.0f, 0.0f), 0);
  EXPECT_TRUE(send(kOwner, request(pEmpty->getId(), blueprint())));
  EXPECT_EQ(m_console.count("already importing creation."), 1);
}

namespace {

// One way for an import to fail, with what the sender and the log must show of it. Where bStarted
// is false the handler refuses at once; otherwise the refusal comes when the import is applied.
struct Refusal {
  const char* szName;
  // Sends the request (and changes the world while it is read, for some); returns whether the
  // handler started an import.
  std::function<bool(ImportRequestTest&)> fnRun;
  bool bStarted;
  const char* szLog; // a warning or error line containing this; empty: none required
  int iCode;         // the result the sender hears; -1: none
};

class ImportRefusal : public ImportRequestTest, public ::testing::WithParamInterface<Refusal> {};

// One character past the limit, which is why the log line names 10485761 bytes. A run of blanks
// compresses well, so the request itself stays small.
std::string longText() { return std::string(ImportExportRequests::kMaxImportText + 1, ' '); }

// The hand-written code numbers are part of what is tested. A refusal is not necessarily heard: a
// blueprint of the wrong shape is logged with result 3 but sends nothing, while malformed text is
// both logged and sent as 4.
const Refusal kRefusals[] = {
    {"NoSuchLift", [](ImportRequestTest& t) { return t.send(kOwner, t.request(999, blueprint())); }, false,
     "", -1},
    {"AnotherPlayersLift",
     [](ImportRequestTest& t) { return t.send(kOwner, t.request(t.m_pOtherLift->getId(), blueprint())); },
     false, "which is not its own lift in its world", -1},
    {"LiftCarryingACreation",
     [](ImportRequestTest& t) {
       // The body put on the lift makes it unfit as a target, though it is the sender's own.
       t.m_pLift->placeBody(t.addBody(900, kWorld, true));
       return t.send(kOwner, t.request(t.m_pLift->getId(), blueprint()));
     },
     false, "", -1},
    {"UnknownSender",
     [](ImportRequestTest& t) { return t.send(0x999, t.request(t.m_pLift->getId(), blueprint())); }, false,
     "", -1},
    {"TextBeyondTheLimit",
     [](ImportRequestTest& t) { return t.send(kOwner, t.request(t.m_pLift->getId(), longText())); }, false,
     "Client 72351745 sent an import of 10485761 bytes", -1},
    {"MalformedBlueprint",
     [](ImportRequestTest& t) { return t.send(kOwner, t.request(t.m_pLift->getId(), "{\"bodies\": [ {")); },
     true, "client 72351745 asked to import was refused with result 4", 4},
    {"BlueprintOfTheWrongShape",
     [](ImportRequestTest& t) { return t.send(kOwner, t.request(t.m_pLift->getId(), "{\"bodies\": 7}")); },
     true, "client 72351745 asked to import was refused with result 3", -1},
    {"UnknownShape",
     [](ImportRequestTest& t) { return t.send(kOwner, t.request(t.m_pLift->getId(), blueprint(kUnknown))); },
     true, "refused with result 5", 5},
    {"LacksMaterials",
     [](ImportRequestTest& t) {
       t.m_pInventory->setSlot(0, ContainerSlot{kBlock, 16}); // one short
       return t.send(kOwner, t.request(t.m_pLift->getId(), blueprint()));
     },
     true, "Player lacks materials", 10},
    {"LiftRemovedWhileRead",
     [](ImportRequestTest& t) {
       // The request goes out while the lift still exists and the lift is removed afterwards, so
       // the handler's first check passes and the later one, before applying, has to catch it.
       const bool bStarted = t.send(kOwner, t.request(t.m_pLift->getId(), blueprint()));
       t.m_pLift->setWantsDestroy();
       t.m_pLifts->removeLift(t.m_pLift);
       return bStarted;
     },
     true, "Lift was removed before import finnished", -1},
    {"LiftGivenACreationWhileRead",
     [](ImportRequestTest& t) {
       const bool bStarted = t.send(kOwner, t.request(t.m_pLift->getId(), blueprint()));
       t.m_pLift->placeBody(t.addBody(901, kWorld, true));
       return bStarted;
     },
     true, "Lift was removed before import finnished", -1},
    {"SenderMovedToAnotherWorldWhileRead",
     [](ImportRequestTest& t) {
       const bool bStarted = t.send(kOwner, t.request(t.m_pLift->getId(), blueprint()));
       t.m_pWorlds->addWorld(std::make_shared<World>(kWorld + 1));
       // Character 11 is the owner's. The lift stays behind in the first world, so it no longer
       // counts as a lift the sender can import onto, and the log line is the one for a removed
       // lift.
       t.m_pCharacters->getCharacter(11)->m_uWorldId = kWorld + 1;
       return bStarted;
     },
     true, "Lift was removed before import finnished", -1},
    {"SenderLeftWhileRead",
     [](ImportRequestTest& t) {
       const bool bStarted = t.send(kOwner, t.request(t.m_pLift->getId(), blueprint()));
       // The client goes after its import has started, so there is nobody left to tell the result.
       t.leave(kOwner);
       return bStarted;
     },
     true, "Player was removed before import finnished", -1},
};

} // namespace

// Each row runs first, and then the same checks hold for all: world, inventory, transaction and
// lifts are as the row left them, whether the refusal came at once or after the read.
TEST_P(ImportRefusal, ChangesNothingAndSpendsNothing) {
  const Refusal& row = GetParam();
  const bool bStarted = row.fnRun(*this);
  // Counted after the row has run, because two rows place a body of their own that must not be
  // taken for a part of the blueprint.
  const size_t uBodies = bodyCount(); // with what the row itself put in the world
  EXPECT_EQ(bStarted, row.bStarted);
  const std::vector<Result> results = finish();
  EXPECT_EQ(m_uOthersHeard, 0u);
  if (row.iCode < 0) {
    EXPECT_TRUE(results.empty());
  } else {
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].uCode, uint8_t(row.iCode));
    if (row.iCode == 5) {
      EXPECT_EQ(results[0].shape, kUnknown) << "the result names the shape";
    }
  }
  if (*row.szLog) {
    EXPECT_TRUE(m_console.warned(row.szLog)) << row.szLog;
  }
  EXPECT_EQ(bodyCount(), uBodies) << "nothing of the blueprint entered the world";
  // The row with code 10 lowers the stock to 16 itself, so 16 is its untouched amount.
  EXPECT_EQ(blocks(m_pInventory), row.iCode == 10 ? 16 : 20) << "nothing spent";
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
  EXPECT_EQ(m_pLifts->getLiftByOwner(kOther), m_pOtherLift);
  EXPECT_TRUE(m_pOtherLift->getBodies().empty());
  // The row whose name contains this word takes the owner's lift away itself, so these checks
  // cannot hold for it.
  if (std::string(row.szName).find("Removed") == std::string::npos) {
    EXPECT_EQ(m_pLifts->getLiftByOwner(kOwner), m_pLift) << "the lift is the one it was";
    EXPECT_FALSE(m_pLift->wantsDestruction());
  }
  EXPECT_FALSE(manager().isImporting(kOwner)) << "the sender may try again";
}

// The row names become the test names, so each has to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Import, ImportRefusal, ::testing::ValuesIn(kRefusals),
                         NameField<&Refusal::szName>());

// A creation with no free level enters the world as an unpaid ghost that waits for a limited time.
// The first round lets it expire; the second has the owner place it in time and then passes the
// same deadline.
TEST_F(ImportRequestTest, CreationThatFitsNowhereWaitsAsGhostsUntilTakenUpOrExpired) {
  // Beside the creation at every level.
  addBlocker(btVector3(2.45f, 2.45f, 5.0f), btVector3(0.15f, 0.15f, 5.0f));
  for (int iRound = 0; iRound < 2; ++iRound) {
    ASSERT_TRUE(send(kOwner, request(m_pLift->getId(), blueprint())));
    manager().waitForImports();
    // Here the import is applied by update() alone, so the raw record can be inspected while it is
    // still queued. finish() below then sends it.
    manager().update();
    ASSERT_EQ(manager().getImportResults().size(), 1u);
    const uint8_t* pRecord = manager().getImportResults().front().arrRecord;
    int32_t arrPlacement[3];
    // The placement starts at byte 21, after 4 + 16 + 1 bytes. It is copied out because that
    // offset is not aligned for an int32_t.
    std::memcpy(arrPlacement, pRecord + 21, 12);
    EXPECT_EQ(Vec3i(arrPlacement[0], arrPlacement[1], arrPlacement[2]), Vec3i(2, 2, 0)) << "the anchor";
    const std::vector<Result> results = finish();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].uCode, uint8_t(CreationImport::ResultCode::InvalidPlacement));
    std::shared_ptr<RigidBody> pGhost = m_pCreations->getBody(int32_t(results[0].uCreationId));
    ASSERT_TRUE(pGhost) << "the result names the first ghost";
    EXPECT_TRUE(pGhost->isGhostBody());
    EXPECT_EQ(m_pCreations->getBodyChildShapes(pGhost->getBodyId()).size(), 2u);
    EXPECT_EQ(blocks(m_pInventory), 20) << "a preview costs nothing";
    EXPECT_EQ(m_pLifts->getLiftByOwner(kOwner), m_pLift);
    EXPECT_EQ(manager().getPendingImports(), 1u);
    // A waiting ghost does not block its owner from importing again.
    EXPECT_FALSE(manager().isImporting(kOwner));

    // The clock is read after the ghost was made, so one lifetime plus 1 ns counted from here is
    // past its deadline, and half a lifetime is still before it.
    const uint64_t uNow = CreationImportExportManager::steadyNowNs();
    manager().update(uNow + CreationImportExportManager::kPendingImportLifetimeNs / 2);
    EXPECT_EQ(manager().getPendingImports(), 1u) << "still waiting";
    if (iRound == 0) {
      // Nobody takes it up: what is left of it goes.
      manager().update(uNow + CreationImportExportManager::kPendingImportLifetimeNs + 1);
      EXPECT_EQ(manager().getPendingImports(), 0u);
      EXPECT_TRUE(pGhost->wantsDestruction());
      EXPECT_TRUE(m_pCreations->getBodyChildShapes(pGhost->getBodyId()).empty());
      continue;
    }
    // The owner puts it on a lift where it fits: it is paid for then, and stays.
    CreateLiftRecord record;
    // The spot is well away from the blocker, and the offset repeats the anchor taken from the
    // record.
    record.position = Vec3i(40, 40, 0);
    record.iBodyId = pGhost->getBodyId();
    record.offset = Vec3i(2, 2, 0);
    ASSERT_TRUE(LiftRequests::createLift(m_handler.context(kOwner), record));
    // Payment falls due when the ghost is taken up: 20 - 17 = 3.
    EXPECT_EQ(blocks(m_pInventory), 3);
    std::shared_ptr<Lift> pLift = m_pLifts->getLiftByOwner(kOwner);
    ASSERT_EQ(pLift->getBodies().size(), 1u);
    const std::shared_ptr<RigidBody> pPlaced = *pLift->getBodies().begin();
    // The deadline passes for the placed creation as well. The waiting entry must go without
    // taking the parts with it.
    manager().update(uNow + CreationImportExportManager::kPendingImportLifetimeNs + 1);
    EXPECT_EQ(manager().getPendingImports(), 0u);
    EXPECT_EQ(m_pCreations->getBodyChildShapes(pPlaced->getBodyId()).size(), 2u)
        << "the placed creation stays";
    m_pLift = pLift;
  }
}

// A record is queued by hand, with no import behind it, to test the byte layout: creation id at 0,
// shape id at 4, code at 20, placement from 21.
TEST_F(ImportRequestTest, ResultRecordReachesTheClientsReaderWhole) {
  CreationImportExportManager::ImportResult result;
  result.uUserId = kOwner;
  const uint32_t uCreation = 0x01020304;
  std::memcpy(result.arrRecord, &uCreation, 4);
  std::memcpy(result.arrRecord + 4, kUnknown.m_arrBytes.data(), 16);
  result.arrRecord[20] = 5;
  result.arrRecord[21] = 0x7F; // the placement is not the client's to read
  manager().queueImportResult(result);
  const std::vector<Result> results = finish();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].uCreationId, uCreation);
  EXPECT_EQ(results[0].shape, kUnknown);
  EXPECT_EQ(results[0].uCode, 5);
}

TEST_F(ImportRequestTest, DestroyingTheHostWhileAnImportIsReadAppliesNothing) {
  // A separate host object is used because it has to be destroyed in mid-import. It works on the
  // same lift, inventory and world as the fixture, so anything it applied would show in the checks
  // below.
  auto pComm = std::make_unique<ClientCommunication>();
  pComm->init();
  pComm->addClient(kOwner);
  RequestRouter handler(*pComm);
  BitStream stream = request(m_pLift->getId(), blueprint());
  ASSERT_TRUE(handler.handleRequest(ID_R_IMPORT_CREATION, kOwner, stream));
  pComm.reset(); // waits for the read, applies nothing
  EXPECT_EQ(bodyCount(), 0u);
  EXPECT_EQ(blocks(m_pInventory), 20);
  EXPECT_FALSE(m_pLift->wantsDestruction());
}

} // namespace import_request_tests
