// The object messages' budgeting and compression at their bounds, and the bodies' own tick data:
// what a wrong factor or an off-by-one bound would change on the wire.
#include "body/BodyPhysicsProxy.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/io/BitStream.h"
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "network/NetObjReceiver.h"
#include "network/NetObjUser.h"
#include "network/NetObjUtil.h"
#include "support/LogCapture.h"
#include "support/NetObjRecorder.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace net_obj_wire_tests {

namespace {

// An object with fixed records; a body when given a creation.
class WireObj : public NetObj {
public:
  WireObj(uint8_t uType, uint32_t uId) : NetObj(uId), m_uType(uType) { m_iRevision = 1; }
  uint8_t getType() const override { return m_uType; }
  bool isPersistent() const override { return m_bPersistent; }
  void writeDatabaseKeys(BitStream& s) const override { s.Write(uint32_t(0)); } // a child shape's body id
  void writeNetState(BitStream& s, bool, bool, int32_t) const override {
    if (!m_vecState.empty()) s.WriteBytes(m_vecState.data(), uint32_t(m_vecState.size()));
  }
  void writeState(BitStream& s, bool) const override { writeNetState(s, false, false, 0); }
  void writeDatabaseData(BitStream& s, bool) const override {
    if (!m_vecCreate.empty()) s.WriteBytes(m_vecCreate.data(), uint32_t(m_vecCreate.size()));
  }
  bool hasTickData() const override { return !m_vecTick.empty(); }
  void writeTickData(BitStream& s) const override {
    s.WriteBytes(m_vecTick.data(), uint32_t(m_vecTick.size()));
  }
  bool isDynamicBody() const override { return m_bDynamic; }
  int32_t getCreationId() const override { return m_iCreation; }
  void setRevision(int32_t i) { m_iRevision = i; }

  uint8_t m_uType;
  bool m_bPersistent = false;
  bool m_bDynamic = true;
  int32_t m_iCreation = -1;
  std::vector<uint8_t> m_vecState, m_vecCreate, m_vecTick;
};

std::shared_ptr<WireObj> wire(uint8_t uType, uint32_t uId) { return std::make_shared<WireObj>(uType, uId); }

// A tick-data object whose record (size byte, type, id, data) is uRecordBytes long.
std::shared_ptr<WireObj> ticking(uint8_t uType, uint32_t uId, size_t uRecordBytes, int32_t iCreation = -1) {
  auto p = wire(uType, uId);
  p->m_vecTick.assign(uRecordBytes - 6, uint8_t(uId));
  p->m_iCreation = iCreation;
  return p;
}

struct WireFixture : ::testing::Test {
  LogCapture console{LogCapture::Asserts::Apart};
  NetObjManager manager;
  NetObjRecorder recorder;
  NetObjReceiver receiver{&recorder};
  void SetUp() override {
    manager.addClient(5);
    receiver.m_bInitialDataReceived = true;
  }
  NetObjUser& user() { return *manager.findUser(5); }

  // Message 24 within the budget, applied on the receiving side; the ids of the records in order.
  std::vector<std::string> lowPriority(int32_t iBudget) {
    BitStream message;
    message.Write(uint8_t(24));
    message.Write(uint32_t(9));
    message.Write(uint32_t(3));
    user().writeLowPriority(message, iBudget);
    BitStream in(message.GetData(), message.GetNumberOfBytesUsed(), true);
    uint8_t uId = 0;
    in.Read(uId);
    recorder.events.clear();
    receiver.receiveLowPriority(in);
    receiver.processLowPriority(10);
    std::vector<std::string> vec;
    for (const std::string& sEvent : recorder.events)
      vec.push_back(sEvent.substr(0, sEvent.find(',')));
    return vec;
  }

  // Message 22's records as written, and the records read back by the receiver.
  std::vector<uint8_t> updates() {
    BitStream message;
    message.Write(uint8_t(22));
    message.Write(uint32_t(1));
    user().writeUpdates(message);
    BitStream in(message.GetData(), message.GetNumberOfBytesUsed(), true);
    uint8_t uId = 0;
    uint32_t uTick = 0;
    in.Read(uId);
    in.Read(uTick);
    recorder.events.clear();
    receiver.receiveUpdates(in);
    return std::vector<uint8_t>(message.GetData() + 5, message.GetData() + message.GetNumberOfBytesUsed());
  }
};

// The form and length of each record of message 21/22, read the way a receiver reads them.
std::vector<std::pair<char, size_t>> recordForms(const std::vector<uint8_t>& vecRecords) {
  std::vector<std::pair<char, size_t>> vec;
  size_t uAt = 0, uPrevious = 0;
  while (uAt < vecRecords.size()) {
    if ((vecRecords[uAt] & 0x80) != 0) {
      const size_t uBitfield = (uPrevious + 8) / 8;
      size_t uEqual = 0;
      for (size_t i = 0; i < uPrevious; ++i)
        if ((vecRecords[uAt + uBitfield - 1 - i / 8] >> (i % 8)) & 1) ++uEqual;
      const size_t uLength = uBitfield + uPrevious - uEqual;
      vec.emplace_back('R', uLength);
      uAt += uLength;
    } else {
      const size_t uLength = size_t(vecRecords[uAt]) << 8 | vecRecords[uAt + 1];
      vec.emplace_back('P', uLength);
      uPrevious = uLength - 2 <= 63 ? uLength - 2 : 0;
      uAt += uLength;
    }
  }
  return vec;
}

// Each message 24 counts into the running total and into the figure of its wall-clock second, which
// starts again at the first message of a later second.
TEST_F(WireFixture, MessageTwentyFourBitsAreCountedInAllAndPerSecond) {
  struct Step {
    uint32_t uBits;
    int64_t iSecond;
    uint64_t uTotal, uThisSecond;
  } const steps[] = {
      {100, 50, 100, 100}, {40, 50, 140, 140}, {8, 51, 148, 8}, {16, 53, 164, 16}, {24, 53, 188, 40}};
  NetObjReceiver counter{&recorder};
  for (const Step& step : steps) {
    counter.countLowPriorityBits(step.uBits, step.iSecond);
    EXPECT_EQ(counter.m_uLowPriorityBitsTotal, step.uTotal);
    EXPECT_EQ(counter.m_uLowPriorityBitsThisSecond, step.uThisSecond);
    EXPECT_EQ(counter.m_iLowPrioritySecond, step.iSecond);
  }
  // A received message counts in the present second.
  BitStream message;
  message.Write(uint32_t(9));
  message.Write(uint32_t(3));
  BitStream in(message.GetData(), message.GetNumberOfBytesUsed(), true);
  counter.receiveLowPriority(in);
  EXPECT_EQ(counter.m_uLowPriorityBitsTotal, 188u + 64u);
  EXPECT_GT(counter.m_iLowPrioritySecond, 53);
  EXPECT_EQ(counter.m_uLowPriorityBitsThisSecond, 64u);
}

TEST_F(WireFixture, BodiesGetSeventyPerCentOfTheBudget) {
  // A character and a controller whose 58-byte records use up their shares at once, so that what
  // the bodies get is their own share only: 4 body records of 20 bytes need more than 60 bytes.
  struct Case {
    int32_t iBudget;
    size_t uBodies;
  } cases[] = {{100, 4}, {86, 3}, {60, 3}, {57, 2}, {2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iBudget);
    manager.removeClient(5);
    manager.addClient(5);
    user().queueObjectUpdate(ticking(NetObjType::Character, 1, 58));
    user().queueObjectUpdate(ticking(NetObjType::Controller, 2, 58));
    for (uint32_t uId = 10; uId < 14; ++uId)
      user().queueObjectUpdate(ticking(NetObjType::RigidBody, uId, 20, int32_t(uId)));
    std::vector<std::string> expected = {"T6:1"};
    for (uint32_t uId = 10; uId < 10 + c.uBodies; ++uId)
      expected.push_back("T0:" + std::to_string(uId));
    expected.push_back("T3:2");
    EXPECT_EQ(lowPriority(c.iBudget), expected);
  }
}

TEST_F(WireFixture, BodiesOfOneCreationTravelTogether) {
  user().queueObjectUpdate(ticking(NetObjType::Character, 1, 58));
  user().queueObjectUpdate(ticking(NetObjType::Controller, 2, 58));
  // Creation 7's first body fits the 70 bytes; its other two follow whatever the budget; creation
  // 8's second body and creation 9 wait for the next message.
  const std::pair<uint32_t, int32_t> arrBodies[] = {{10, 7}, {11, 8}, {12, 7}, {13, 9}, {14, 7}, {15, 8}};
  for (const auto& [uId, iCreation] : arrBodies)
    user().queueObjectUpdate(ticking(NetObjType::RigidBody, uId, 40, iCreation));
  EXPECT_EQ(lowPriority(100),
            (std::vector<std::string>{"T6:1", "T0:10", "T0:11", "T0:12", "T0:14", "T0:15", "T3:2"}));
  EXPECT_FALSE(console.asserted("isDynamicBody"));
  // Those left out come first next time.
  EXPECT_EQ(lowPriority(100), (std::vector<std::string>{"T6:1", "T0:13", "T0:10", "T0:12", "T0:14", "T3:2"}));

  // A body that is not simulated has no business in the list: reported, still handled.
  auto pStatic = ticking(NetObjType::RigidBody, 30, 20, 4);
  pStatic->m_bDynamic = false;
  manager.removeClient(5);
  manager.addClient(5);
  user().queueObjectUpdate(pStatic);
  EXPECT_EQ(lowPriority(100), (std::vector<std::string>{"T0:30"}));
  EXPECT_TRUE(console.asserted("pBody->isDynamicBody()"));
}

TEST_F(WireFixture, RepeatFormIsUsedOnlyWhenShorterThanThePlainRecord) {
  // A body create of more than 63 payload bytes: plain, and it leaves no previous payload.
  auto pBody = wire(NetObjType::RigidBody, 0x090A0B0C);
  pBody->m_vecCreate.assign(70, 1);
  pBody->m_vecState = {21, 22, 23, 24, 25};
  auto pA = wire(NetObjType::ChildShape, 0x01020304);
  pA->m_vecState = {1, 2, 3, 4, 5};
  auto pB = wire(NetObjType::ChildShape, 0x05060708);
  pB->m_vecState = {11, 12, 13, 14, 15};
  for (const auto& p : {pBody, pA, pB})
    user().queueObjectUpdate(p);
  const std::vector<std::pair<char, size_t>> expected = {
      {'P', 78}, // body create
      {'P', 8},  // A's create (6 payload bytes, none before it)
      {'R', 5},  // B's create: kind and sub-type bytes repeat; 1 + 4 below 8
      {'P', 12}, // A's state: 10 payload bytes after 6
      {'R', 11}, // B's state: only the kind byte repeats, 2 + 9 = 11 is still below 12
      {'P', 12}, // the body's state: nothing repeats, 2 + 10 = 12 is not below 12
  };
  EXPECT_EQ(recordForms(updates()), expected);
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{"C0:151653132", "C1:16909060", "C1:84281096", "U1:16909060,1,2,3,4,5",
                                      "U1:84281096,11,12,13,14,15", "U0:151653132,21,22,23,24,25"}));
  EXPECT_EQ(receiver.getLastSummary().find("ERROR"), std::string::npos) << receiver.getLastSummary();
}

TEST_F(WireFixture, PayloadsUpToSixtyThreeBytesAreRepeatedAndRebuilt) {
  struct Case {
    size_t uPayload;
    char cSecondForm;
  } cases[] = {{62, 'R'}, {63, 'R'}, {64, 'P'}};
  uint32_t uId = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uPayload);
    // State records: kind byte, id, then the state; the two states differ in one byte.
    auto pFirst = wire(NetObjType::ChildShape, uId++);
    pFirst->m_vecState.assign(c.uPayload - 5, 9);
    auto pSecond = wire(NetObjType::ChildShape, uId++);
    pSecond->m_vecState = pFirst->m_vecState;
    pSecond->m_vecState[7] = 3;
    user().queueObjectUpdate(pFirst);
    user().queueObjectUpdate(pSecond);
    updates(); // the creates
    pFirst->setRevision(2);
    pSecond->setRevision(2);
    user().queueObjectUpdate(pFirst);
    user().queueObjectUpdate(pSecond);
    const auto forms = recordForms(updates());
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[0].first, 'P');
    EXPECT_EQ(forms[1].first, c.cSecondForm);
    // The receiver rebuilds the repeated record exactly.
    ASSERT_EQ(recorder.events.size(), 2u);
    std::string sExpected = "U1:" + std::to_string(pSecond->getId());
    for (uint8_t b : pSecond->m_vecState)
      sExpected += "," + std::to_string(b);
    EXPECT_EQ(recorder.events[1], sExpected);
    EXPECT_EQ(receiver.getLastSummary().find("ERROR"), std::string::npos) << receiver.getLastSummary();
  }
}

TEST_F(WireFixture, OnlyPersistentObjectsLeaveAnUnloadRecord) {
  auto pKept = wire(NetObjType::ChildShape, 3);
  pKept->m_bPersistent = true;
  pKept->m_vecState = {4, 5};
  auto pPassing = wire(NetObjType::ChildShape, 4);
  pPassing->m_vecState = {6, 7};
  pPassing->setWantsUnload();
  manager.writeUnloadedObject(pPassing);
  EXPECT_EQ(manager.m_bsUnloaded.GetNumberOfBitsUsed(), 0u);
  pKept->setWantsUnload();
  manager.writeUnloadedObject(pKept);
  EXPECT_GT(manager.m_bsUnloaded.GetNumberOfBitsUsed(), 0u);
  EXPECT_EQ(manager.m_bsUnloaded.GetNumberOfBitsUsed() % 8, 0u);
  const uint32_t uOne = manager.m_bsUnloaded.GetNumberOfBitsUsed();
  manager.writeUnloadedObject(pPassing);
  EXPECT_EQ(manager.m_bsUnloaded.GetNumberOfBitsUsed(), uOne);
}

// --- the bodies' and characters' own tick data ---

class BodyTickFixture : public ::testing::Test {
protected:
  std::shared_ptr<DynamicBody> addBody(uint32_t uId, const btTransform* pFrame) {
    auto pBody = std::make_shared<DynamicBody>(uId);
    NetObj::setSelf(pBody);
    std::shared_ptr<BodyPhysicsProxy> pProxy;
    if (pFrame)
      pProxy = std::make_shared<BodyPhysicsProxy>(0, int32_t(uId), &m_shape, 2.0f, *pFrame,
                                                  BodyPhysicsProxyFlags::Dynamic);
    m_creations.addBody(pBody, pProxy);
    return pBody;
  }
  static void readInto(DynamicBody& body, uint32_t uTick, const std::vector<uint8_t>& vecData) {
    BitStream stream(vecData.data(), uint32_t(vecData.size()), true);
    body.readTickData(uTick, stream);
  }

  LogCapture m_console{LogCapture::Asserts::Apart};
  btBoxShape m_shape{btVector3(0.5f, 0.5f, 0.5f)};
  NetObjManager m_manager; // this is the host
  CreationManager m_creations;
};

TEST_F(BodyTickFixture, ABodySendsItsSimulatedMotionAndTheClientKeepsTheLastTen) {
  btTransform frame(btQuaternion(btVector3(0, 0, 1), 0.5f), btVector3(1, 2, 3));
  auto pBody = addBody(40, &frame);
  while (pBody->getRevision() < 3)
    pBody->setChanged();
  btRigidBody* pSimulated = m_creations.getBodyProxy(40)->m_pDynamicsWorldRigidBody;
  pSimulated->setLinearVelocity(btVector3(4, 5, 6));
  pSimulated->setAngularVelocity(btVector3(0.1f, 0.2f, 0.3f));
  EXPECT_TRUE(pBody->hasTickData());

  BitStream awake;
  pBody->writeTickData(awake);
  ASSERT_EQ(awake.GetNumberOfBytesUsed(), 53u);
  EXPECT_EQ(awake.GetData()[52], 0x83); // revision 3, awake
  pSimulated->setActivationState(ISLAND_SLEEPING);
  BitStream asleep;
  pBody->writeTickData(asleep);
  EXPECT_EQ(asleep.GetData()[52], 0x03);
  EXPECT_TRUE(m_console.asserts().empty());

  // The client's body reads the state back for its tick.
  auto pClientBody = std::make_shared<DynamicBody>(40u);
  BitStream in(awake.GetData(), awake.GetNumberOfBytesUsed(), true);
  pClientBody->readTickData(77, in);
  BodyTickState state;
  ASSERT_EQ(pClientBody->findTickState(77, state), DynamicBody::TickLookup::Exact);
  const btQuaternion rotation = frame.getRotation();
  EXPECT_FLOAT_EQ(state.rotation.z, float(rotation.z()));
  EXPECT_FLOAT_EQ(state.rotation.w, float(rotation.w()));
  EXPECT_EQ(state.origin, Vec3(1, 2, 3));
  EXPECT_EQ(state.linearVelocity, Vec3(4, 5, 6));
  EXPECT_FLOAT_EQ(state.angularVelocity.z, 0.3f);
  EXPECT_EQ(state.uRevisionByte, 0x83);

  // The eleventh state pushes out the oldest.
  for (uint32_t uTick = 78; uTick < 88; ++uTick) {
    BitStream again(awake.GetData(), awake.GetNumberOfBytesUsed(), true);
    pClientBody->readTickData(uTick, again);
  }
  EXPECT_EQ(pClientBody->getTickStateCount(), 10u);
  EXPECT_EQ(pClientBody->findTickState(77, state), DynamicBody::TickLookup::Older);
  EXPECT_EQ(state.uTick, 78u);

  // Without a proxy: reported, and the identity at rest goes out awake.
  auto pLoose = addBody(41, nullptr);
  BitStream loose;
  pLoose->writeTickData(loose);
  ASSERT_EQ(loose.GetNumberOfBytesUsed(), 53u);
  EXPECT_TRUE(m_console.asserted("Body proxy not found"));
  BitStream looseAgain;
  pLoose->writeTickData(looseAgain); // every tick: reported the first time only
  EXPECT_EQ(m_console.assertCount("Body proxy not found"), 1u);
  EXPECT_EQ(looseAgain.GetNumberOfBytesUsed(), 53u);
  BitStream looseIn(loose.GetData(), 53, true);
  pClientBody->readTickData(90, looseIn);
  ASSERT_EQ(pClientBody->findTickState(90, state), DynamicBody::TickLookup::Exact);
  EXPECT_EQ(state.rotation, Quat(1, 0, 0, 0));
  EXPECT_EQ(state.origin, Vec3(0.0f));
  EXPECT_EQ(state.uRevisionByte, 0x80 | (pLoose->getRevision() & 0x7F));
}

TEST_F(BodyTickFixture, TickStatesAreFoundFromTheNewestBack) {
  auto pBody = std::make_shared<DynamicBody>(50u);
  BodyTickState state;
  EXPECT_EQ(pBody->findTickState(5, state), DynamicBody::TickLookup::Empty);
  BitStream record;
  for (int i = 0; i < 13; ++i)
    record.Write(float(i));
  record.Write(uint8_t(0x85));
  const std::vector<uint8_t> vecData(record.GetData(), record.GetData() + record.GetNumberOfBytesUsed());
  readInto(*pBody, 5, vecData);
  EXPECT_EQ(pBody->findTickState(6, state), DynamicBody::TickLookup::Newer);
  EXPECT_EQ(pBody->findTickState(4, state), DynamicBody::TickLookup::Older);
  readInto(*pBody, 7, vecData);
  struct Case {
    uint32_t uTick;
    DynamicBody::TickLookup eResult;
    uint32_t uStateTick;
  } cases[] = {{8, DynamicBody::TickLookup::Newer, 7},
               {7, DynamicBody::TickLookup::Exact, 7},
               {6, DynamicBody::TickLookup::Between, 5},
               {5, DynamicBody::TickLookup::Exact, 5},
               {4, DynamicBody::TickLookup::Older, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(pBody->findTickState(c.uTick, state), c.eResult) << c.uTick;
    EXPECT_EQ(state.uTick, c.uStateTick) << c.uTick;
  }
  // A record cut short is not kept; one without its byte reads the byte as 0.
  readInto(*pBody, 9, std::vector<uint8_t>(vecData.begin(), vecData.begin() + 40));
  EXPECT_EQ(pBody->getTickStateCount(), 2u);
  readInto(*pBody, 9, std::vector<uint8_t>(vecData.begin(), vecData.begin() + 52));
  ASSERT_EQ(pBody->findTickState(9, state), DynamicBody::TickLookup::Exact);
  EXPECT_EQ(state.uRevisionByte, 0);
  EXPECT_EQ(state.angularVelocity, Vec3(10, 11, 12));
}

TEST_F(BodyTickFixture, DynamicBodiesReachMessage24AndCharactersOfPlayersComeFirst) {
  const btTransform frame = btTransform::getIdentity();
  auto pBody = addBody(60, &frame); // a body without a simulated proxy has nothing to send
  pBody->m_iCreationId = 3;
  m_manager.addClient(5);
  NetObjUser& user = *m_manager.findUser(5);
  user.queueObjectUpdate(pBody);
  BitStream message;
  EXPECT_TRUE(user.writeLowPriority(message, 200));
  EXPECT_EQ(message.GetNumberOfBytesUsed(), 1u + 1 + 4 + 53);
  EXPECT_EQ(message.GetData()[1], NetObjType::RigidBody);

  CharacterManager characters;
  auto player = [&](int32_t iId, uint64_t uUser, const Vec3& position, bool bIsPlayer) {
    auto pCharacter = std::make_shared<Character>(iId);
    NetObj::setSelf(pCharacter);
    pCharacter->setOwner(iId, bIsPlayer);
    pCharacter->m_uOwnerUserId = bIsPlayer ? uUser : 0;
    pCharacter->m_position = position;
    characters.addCharacter(pCharacter);
    return pCharacter;
  };
  auto pMine = player(1, 5, Vec3(0, 0, 0), true);
  auto pNear = player(2, 0, Vec3(31.9f, 0, 0), false);
  auto pFar = player(3, 0, Vec3(0, 32.0f, 0), false);
  auto pOthers = player(4, 6, Vec3(500, 0, 0), true);
  EXPECT_TRUE(pMine->isControlledBy(5));
  EXPECT_TRUE(pOthers->isControlledBy(5)); // every player's character is served first
  EXPECT_TRUE(pNear->isControlledBy(5));
  EXPECT_FALSE(pFar->isControlledBy(5));  // exactly 32 m away
  EXPECT_FALSE(pNear->isControlledBy(7)); // a user without a character
  // A tumbling character counts from its tumble body.
  pFar->m_uStateFlags = 0x20;
  pFar->m_tumble.position = Vec3(0, 10, 0);
  EXPECT_TRUE(pFar->isControlledBy(5));
}

} // namespace

} // namespace net_obj_wire_tests
