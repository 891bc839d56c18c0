#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "core/io/BitStream.h"
#include "network/NetMessageId.h"
#include "network/NetObjManager.h"
#include "network/NetObjReceiver.h"
#include "network/NetObjUser.h"
#include "network/UniqueIdProvider.h"
#include "network/UuidNetworkMap.h"
#include "support/LogCapture.h"
#include "support/NetObjRecorder.h"

namespace net_obj_replication_tests {

namespace {

// A replicated object whose records are a fixed payload.
class TestObj : public NetObj {
public:
  TestObj(uint8_t uType, uint32_t uId, std::vector<uint8_t> state)
      : NetObj(uId), m_uType(uType), m_vecState(std::move(state)) {}
  uint8_t getType() const override { return m_uType; }
  void writeNetState(BitStream& s, bool, bool, int32_t) const override {
    s.WriteBytes(m_vecState.data(), uint32_t(m_vecState.size()));
  }
  void writeDatabaseData(BitStream& s, bool) const override {
    if (!m_vecCreate.empty()) s.WriteBytes(m_vecCreate.data(), uint32_t(m_vecCreate.size()));
  }
  bool hasTickData() const override { return m_bTick; }
  void writeTickData(BitStream& s) const override {
    s.WriteBytes(m_vecTick.data(), uint32_t(m_vecTick.size()));
  }
  bool isControlledBy(uint64_t u) const override { return u == m_uController; }
  void setRevision(int32_t i) { m_iRevision = i; }
  uint8_t m_uType;
  std::vector<uint8_t> m_vecState;
  bool m_bTick = false;
  std::vector<uint8_t> m_vecTick;
  uint64_t m_uController = 0;
  std::vector<uint8_t> m_vecCreate;
};

std::shared_ptr<TestObj> make(uint8_t uType, uint32_t uId, std::vector<uint8_t> state,
                              int32_t iRevision = 1) {
  auto p = std::make_shared<TestObj>(uType, uId, std::move(state));
  p->setRevision(iRevision);
  return p;
}

struct Replication : ::testing::Test {
  LogCapture console{LogCapture::Asserts::Apart};
  NetObjManager manager;
  NetObjRecorder recorder;
  NetObjReceiver receiver{&recorder};
  void SetUp() override {
    manager.addClient(5);
    receiver.m_bInitialDataReceived = true;
  }
  NetObjUser& user() { return *manager.findUser(5); }
  // Writes message 22's records and reads them back.
  BitStream roundTrip() {
    BitStream message;
    message.Write(uint8_t(22));
    message.Write(uint32_t(1));
    user().writeUpdates(message);
    BitStream in(message.GetData(), message.GetNumberOfBytesUsed(), true);
    uint8_t id;
    uint32_t tick;
    in.Read(id);
    in.Read(tick);
    receiver.receiveUpdates(in);
    return message;
  }
};

TEST(NetObjRevision, StatesForKnownRevisions) {
  struct Case {
    int32_t iRevision, iKnown;
    uint8_t uState;
  } cases[] = {{1, 0, 1}, {1, 1, 0}, {5, 3, 3}, {-1, 3, 5}, {-2, 3, 4}, {2, 3, 0}, {-1, 0, 0}};
  LogCapture console{LogCapture::Asserts::Apart};
  for (const auto& c : cases) {
    TestObj obj(0, 1, {});
    if (c.iRevision < 0)
      c.iRevision == -1 ? obj.setWantsDestroy() : obj.setWantsUnload();
    else
      obj.setRevision(c.iRevision);
    EXPECT_EQ(obj.getRevisionState(c.iKnown), c.uState) << c.iRevision << " " << c.iKnown;
  }
  // Only the host moves revisions with setChanged; either side with bumpRevision.
  TestObj obj(0, 1, {});
  obj.setChanged();
  EXPECT_EQ(obj.getRevision(), 0);
  obj.bumpRevision();
  EXPECT_EQ(obj.getRevision(), 1);
  {
    NetObjManager host;
    obj.setChanged();
    EXPECT_EQ(obj.getRevision(), 2);
  }
}

TEST(NetObjRevision, ObjectsOnTheirWayOutKeepTheirRequest) {
  LogCapture console{LogCapture::Asserts::Apart};
  // An object being unloaded whose state still arrives stays an unload: counting on to -1 would
  // make the save database delete it.
  TestObj unloading(0, 1, {});
  unloading.setRevision(4);
  unloading.setWantsUnload();
  unloading.bumpRevision();
  EXPECT_EQ(unloading.getRevision(), -2);
  EXPECT_EQ(unloading.getRevisionState(3), NetObjRevision_Unload);
  {
    NetObjManager host;
    unloading.setChanged();
    EXPECT_EQ(unloading.getRevision(), -2);
  }
  TestObj destroyed(0, 2, {});
  destroyed.setRevision(4);
  destroyed.setWantsDestroy();
  destroyed.bumpRevision();
  EXPECT_EQ(destroyed.getRevision(), -1);
  EXPECT_TRUE(console.asserted("!wantsDestruction()"));
}

TEST(NetObjLengthPrefix, CountsItselfAndTheRoundedRecordAndReportsOverflow) {
  LogCapture console{LogCapture::Asserts::Apart};
  BitStream stream;
  stream.Write(uint16_t(0));
  for (int i = 0; i < 13; ++i)
    stream.Write1(); // position 29, rounded to 32
  EXPECT_EQ(writeLengthPrefix(stream, 0), 4);
  EXPECT_EQ(stream.GetNumberOfBitsUsed(), 32u);
  EXPECT_EQ(stream.GetData()[0], 0);
  EXPECT_EQ(stream.GetData()[1], 4);
  // A field reserved behind earlier bytes counts from its own offset.
  stream.Write(uint16_t(0));
  stream.Write(uint32_t(7));
  EXPECT_EQ(writeLengthPrefix(stream, 32), 6);
  EXPECT_EQ(stream.GetData()[5], 6);
  EXPECT_FALSE(console.asserted("65535"));
  BitStream big;
  std::vector<uint8_t> vecBody(65536, 1);
  big.Write(uint16_t(0));
  big.WriteBytes(vecBody.data(), uint32_t(vecBody.size()));
  writeLengthPrefix(big, 0);
  EXPECT_TRUE(console.asserted("65535"));
}

TEST_F(Replication, CreateThenStateRecordsArriveInPassOrderAndRepeatFormRebuildsExactly) {
  // Two child shapes with 20-byte states that differ in 2 bytes, a body and a joint.
  std::vector<uint8_t> s1(15, 7), s2(15, 7);
  s2[3] = 1, s2[9] = 2;
  user().queueObjectUpdate(make(NetObjType::ChildShape, 8, s1));
  user().queueObjectUpdate(make(NetObjType::ChildShape, 9, s2));
  user().queueObjectUpdate(make(NetObjType::RigidBody, 3, {1}));
  user().queueObjectUpdate(make(NetObjType::Joint, 4, {2}));
  BitStream message = roundTrip();
  const std::vector<std::string> expected = {"C0:3",
                                             "C1:8",
                                             "C1:9",
                                             "U1:8," + std::string("7,7,7,7,7,7,7,7,7,7,7,7,7,7,7"),
                                             "U1:9,7,7,7,1,7,7,7,7,7,2,7,7,7,7,7",
                                             "U0:3,1",
                                             "C2:4",
                                             "U2:4,2"};
  EXPECT_EQ(recorder.events, expected);
  EXPECT_NE(receiver.getLastSummary().find("C 1 RigidBody:[3], C 2 ChildShape:[8 9], U 2 ChildShape:[8 9]"),
            std::string::npos)
      << receiver.getLastSummary();
  // Nothing pending any more: the next message writes nothing.
  BitStream again;
  EXPECT_FALSE(user().writeUpdates(again));
}

TEST_F(Replication, RecordsTooLargeForTheirSizeFieldAreLeftOutWithoutGarblingTheRest) {
  auto pSmall = make(NetObjType::ChildShape, 8, {1});
  auto pHugeCreate = make(NetObjType::ChildShape, 9, {2});
  pHugeCreate->m_vecCreate.assign(0x8000, 5);
  auto pAfter = make(NetObjType::ChildShape, 10, {3});
  auto pHugeState = make(NetObjType::ChildShape, 11, std::vector<uint8_t>(0x10000, 6));
  for (const auto& p : {pSmall, pHugeCreate, pAfter, pHugeState})
    user().queueObjectUpdate(p);
  roundTrip();
  const std::vector<std::string> expected = {"C1:8", "C1:10", "C1:11", "U1:8,1", "U1:10,3"};
  EXPECT_EQ(recorder.events, expected);
  EXPECT_EQ(receiver.getLastSummary().find("ERROR"), std::string::npos) << receiver.getLastSummary();
  EXPECT_TRUE(console.asserted("u16ObjSize <= 0x7fff"));
  EXPECT_TRUE(console.contains(
      "Object record of 32774 bytes for ChildShape 9 is too large to send to user 5; left out"));
  // The object whose create was left out is forgotten, so nothing of it follows later; the one
  // whose state was too large is known and keeps its create.
  EXPECT_FALSE(user().isKnown(NetObjType::ChildShape, 9));
  EXPECT_TRUE(user().isKnown(NetObjType::ChildShape, 11));
  recorder.events.clear();
  pAfter->setRevision(2);
  user().queueObjectUpdate(pAfter);
  roundTrip();
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"U1:10,3"}));
}

TEST_F(Replication, ObjectsGoneBeforeTheUserKnewThemAreNeverSentKnownOnesAreRemoved) {
  auto pKnown = make(NetObjType::Harvestable, 11, {1});
  user().queueObjectUpdate(pKnown);
  roundTrip();
  recorder.events.clear();
  auto pNever = make(NetObjType::Harvestable, 12, {1});
  pNever->setWantsDestroy();
  user().queueObjectUpdate(pNever);
  pKnown->setWantsUnload();
  user().queueObjectUpdate(pKnown);
  roundTrip();
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"R5:11"}));
  EXPECT_FALSE(user().isKnown(NetObjType::Harvestable, 11));
  // The database user only forgets an unloaded object.
  NetObjUser& db = *manager.findUser(0);
  auto pSaved = make(NetObjType::Harvestable, 13, {1});
  db.queueObjectUpdate(pSaved);
  BitStream ignored;
  db.writeUpdates(ignored);
  pSaved->setWantsUnload();
  db.queueObjectUpdate(pSaved);
  BitStream none;
  EXPECT_FALSE(db.writeUpdates(none));
  EXPECT_FALSE(db.isKnown(NetObjType::Harvestable, 13));
}

// Queued twice between two messages (two ticks of one frame, or the save's collect period): a
// removal takes the object's earlier pending records with it, and cancels a pending create.
TEST_F(Replication, ARemovalSupersedesWhatIsStillPendingForTheObject) {
  auto pKnown = make(NetObjType::Harvestable, 21, {1});
  user().queueObjectUpdate(pKnown);
  roundTrip();
  recorder.events.clear();
  pKnown->setRevision(2);
  user().queueObjectUpdate(pKnown);
  pKnown->setWantsDestroy();
  user().queueObjectUpdate(pKnown);
  roundTrip();
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"R5:21"}));

  NetObjUser& db = *manager.findUser(0);
  auto pBrief = make(NetObjType::Harvestable, 22, {1});
  db.queueObjectUpdate(pBrief);
  pBrief->setWantsDestroy();
  db.queueObjectUpdate(pBrief);
  EXPECT_TRUE(db.getPendingUpdates(NetObjType::Harvestable).empty());
  EXPECT_FALSE(db.isKnown(NetObjType::Harvestable, 22));
}

// A removal among many queued updates takes out exactly the removed object's updates, however
// many it has and wherever they stand; the rest keep their order, also when the queue was read
// (and tidied) between two removals, and when another object carries the same id.
TEST_F(Replication, ARemovalTakesOnlyItsObjectsUpdatesAndKeepsTheOrderOfTheRest) {
  enum Op : uint8_t { Queue, Bump, Destroy, Read, Send };
  struct Step {
    Op eOp;
    char cObject;
  };
  struct Case {
    const char* szName;
    std::vector<Step> vecSteps;
    std::vector<std::string> vecPending; // object and update kind
  } cases[] = {
      {"created and changed, one removed",
       {{Queue, 'a'}, {Queue, 'b'}, {Queue, 'c'}, {Bump, 'b'}, {Bump, 'a'}, {Bump, 'b'}, {Destroy, 'b'}},
       {"a1", "c1", "a3"}},
      {"known, changed twice, removed",
       {{Queue, 'a'},
        {Queue, 'b'},
        {Queue, 'c'},
        {Send, 0},
        {Bump, 'b'},
        {Bump, 'a'},
        {Bump, 'b'},
        {Bump, 'c'},
        {Destroy, 'b'}},
       {"a3", "c3", "b5"}},
      {"read between two removals",
       {{Queue, 'a'},
        {Queue, 'b'},
        {Queue, 'c'},
        {Queue, 'd'},
        {Destroy, 'a'},
        {Read, 0},
        {Bump, 'b'},
        {Destroy, 'c'},
        {Bump, 'd'}},
       {"b1", "d1", "b3", "d3"}},
      {"another object with the same id stays",
       {{Queue, 'a'}, {Send, 0}, {Bump, 'a'}, {Queue, 'A'}, {Destroy, 'a'}},
       {"A3", "a5"}},
      {"nothing pending for the removed one",
       {{Queue, 'a'}, {Queue, 'b'}, {Send, 0}, {Bump, 'b'}, {Destroy, 'a'}, {Destroy, 'a'}},
       {"b3", "a5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    manager.removeClient(5);
    manager.addClient(5);
    // 'A' is another object under a's id, at a revision the user has not seen.
    std::map<char, std::shared_ptr<TestObj>> mapObjects = {{'a', make(NetObjType::Harvestable, 40, {1})},
                                                           {'b', make(NetObjType::Harvestable, 41, {2})},
                                                           {'c', make(NetObjType::Harvestable, 42, {3})},
                                                           {'d', make(NetObjType::Harvestable, 43, {4})},
                                                           {'A', make(NetObjType::Harvestable, 40, {5}, 9)}};
    for (const Step& step : c.vecSteps) {
      const std::shared_ptr<TestObj>& pObject = mapObjects[step.cObject];
      if (step.eOp == Bump) pObject->setRevision(pObject->getRevision() + 1);
      if (step.eOp == Destroy && pObject->getRevision() > 0) pObject->setWantsDestroy();
      if (step.eOp == Queue || step.eOp == Bump || step.eOp == Destroy) user().queueObjectUpdate(pObject);
      if (step.eOp == Read) user().getPendingUpdates(NetObjType::Harvestable);
      if (step.eOp == Send) roundTrip();
    }
    std::vector<std::string> vecPending;
    for (const NetObjUser::NetObjUpdate& update : user().getPendingUpdates(NetObjType::Harvestable))
      for (const auto& [cObject, pObject] : mapObjects)
        if (update.pNetObj == pObject) vecPending.push_back(cObject + std::to_string(update.eUpdateType));
    EXPECT_EQ(vecPending, c.vecPending);
  }
}

TEST_F(Replication, LowPriorityBudgetSplitsAndControlledObjectsComeFirst) {
  auto pMine = make(NetObjType::Character, 1, {});
  pMine->m_bTick = true;
  pMine->m_vecTick.assign(52, 1); // a 58-byte record
  pMine->m_uController = 5;
  auto pOther = make(NetObjType::Character, 2, {});
  pOther->m_bTick = true;
  pOther->m_vecTick.assign(52, 2);
  user().queueObjectUpdate(pOther);
  user().queueObjectUpdate(pMine);
  BitStream message;
  message.Write(uint8_t(24));
  message.Write(uint32_t(9));
  message.Write(uint32_t(3));
  // Budget 100: characters get 15 and the controlled one is written first (leaving -43); the
  // remaining 42 bytes run a second sweep over the others.
  EXPECT_TRUE(user().writeLowPriority(message, 100));
  BitStream in(message.GetData(), message.GetNumberOfBytesUsed(), true);
  uint8_t id;
  in.Read(id);
  receiver.receiveLowPriority(in);
  receiver.processLowPriority(10);
  ASSERT_FALSE(recorder.events.empty());
  ASSERT_EQ(recorder.events.size(), 2u);
  EXPECT_EQ(recorder.events[0].substr(0, 5), "T6:1,");
  EXPECT_EQ(recorder.events[1].substr(0, 5), "T6:2,");
}

TEST_F(Replication, ManagerSnapshotAndLoadedObjects) {
  manager.addSnapshotSource(
      [](std::vector<std::shared_ptr<NetObj>>& v) { v.push_back(make(NetObjType::ChildShape, 70, {1})); });
  EXPECT_TRUE(manager.queueInitialSnapshot(5));
  EXPECT_FALSE(manager.queueInitialSnapshot(77));
  roundTrip();
  EXPECT_EQ(recorder.events.front(), "C1:70");
  // A reconnecting user starts from nothing known.
  manager.removeClient(5);
  manager.addClient(5);
  EXPECT_FALSE(user().isKnown(NetObjType::ChildShape, 70));
  console.clear();
  // A portal loaded twice keeps its first revision without a report; a body reports it.
  manager.addLoadedObject(make(NetObjType::Portal, 1, {}, 4));
  manager.addLoadedObject(make(NetObjType::Portal, 1, {}, 9));
  EXPECT_EQ(manager.findUser(0)->getKnownRevision(NetObjType::Portal, 1), 4);
  EXPECT_TRUE(console.asserts().empty());
  manager.addLoadedObject(make(NetObjType::RigidBody, 1, {}, 4));
  manager.addLoadedObject(make(NetObjType::RigidBody, 1, {}, 4));
  EXPECT_TRUE(console.asserted("res.second"));
}

TEST(UniqueIds, CountersPersistTheSavedKindsOnly) {
  UniqueIdProvider ids;
  EXPECT_EQ(ids.getNextId(2), 1);
  EXPECT_EQ(ids.getNextId(2), 2);
  EXPECT_EQ(ids.getNextId(3), 1);
  ids.getNextId(3);
  BitStream saved;
  ids.writeCounters(saved);
  EXPECT_EQ(saved.GetNumberOfBytesUsed(), 4u + 16 * 4);
  UniqueIdProvider* pFirst = g_rigworkUniqueIdProvider;
  g_rigworkUniqueIdProvider = nullptr;
  {
    UniqueIdProvider loaded;
    BitStream in(saved.GetData(), saved.GetNumberOfBytesUsed(), true);
    loaded.readCounters(in);
    EXPECT_EQ(loaded.getNextId(2), 3);
    EXPECT_EQ(loaded.getNextId(3), 1); // kind 3 is not saved
  }
  g_rigworkUniqueIdProvider = pFirst;
}

TEST(UniqueIds, ReadingTakesAtMostSixteenCountersAndLeavesTheRest) {
  UniqueIdProvider* pFirst = g_rigworkUniqueIdProvider;
  g_rigworkUniqueIdProvider = nullptr;
  {
    UniqueIdProvider ids;
    BitStream saved;
    saved.Write(uint32_t(20));
    for (uint32_t i = 0; i < 20; ++i)
      saved.Write(uint32_t(100 + i));
    BitStream in(saved.GetData(), saved.GetNumberOfBytesUsed(), true);
    ids.readCounters(in);
    EXPECT_EQ(in.GetNumberOfUnreadBits(), 4u * 32);
    EXPECT_EQ(ids.getNextId(0), 100);  // first persisted kind
    EXPECT_EQ(ids.getNextId(5), 103);  // fourth persisted kind
    EXPECT_EQ(ids.getNextId(18), 115); // last persisted kind
    EXPECT_EQ(ids.getNextId(13), 1);   // not persisted
  }
  g_rigworkUniqueIdProvider = pFirst;
}

TEST(UuidNetworkMapTest, NilIsZeroUnknownIsFfffDuplicatesKeepTheirFirstId) {
  LogCapture console{LogCapture::Asserts::Apart};
  UuidNetworkMap map;
  Uuid a = Uuid::fromString("11111111-2222-4333-8444-555555555555");
  EXPECT_EQ(map.getNetworkId(0, Uuid()), 0);
  map.addUuid(0, a);
  map.addUuid(0, a);
  EXPECT_EQ(map.getNetworkId(0, a), 1);
  EXPECT_EQ(map.getUuid(0, 2), a);
  EXPECT_EQ(map.getNetworkId(1, a), 0xFFFF);
  EXPECT_EQ(map.getUuid(0, 500), Uuid());
}

TEST(UuidNetworkMapTest, AFullDomainRefusesFurtherUuidsInsteadOfWrapping) {
  LogCapture console{LogCapture::Asserts::Apart};
  UuidNetworkMap* pFirst = g_rigworkUuidNetworkMap;
  g_rigworkUuidNetworkMap = nullptr;
  {
    UuidNetworkMap map;
    auto uuidOf = [](uint32_t i) {
      uint8_t arrBytes[16] = {1};
      std::memcpy(arrBytes + 4, &i, 4);
      return Uuid::fromBytes(arrBytes);
    };
    for (uint32_t i = 1; i < 0xFFFF; ++i)
      map.addUuid(1, uuidOf(i));
    EXPECT_EQ(map.getNetworkId(1, uuidOf(0xFFFE)), 0xFFFE);
    EXPECT_FALSE(console.contains("is full"));
    map.addUuid(1, uuidOf(0xFFFF));
    map.addUuid(1, uuidOf(0x10000));
    EXPECT_EQ(console.count("Network id domain 1 is full"), 2);
    EXPECT_EQ(map.getNetworkId(1, uuidOf(0x10000)), 0xFFFF);
    EXPECT_EQ(map.getUuid(1, 0), Uuid()); // id 0 still stands for no definition
    EXPECT_EQ(map.getUuid(1, 0xFFFE), uuidOf(0xFFFE));
  }
  g_rigworkUuidNetworkMap = pFirst;
}

} // namespace

// Writes its state like TestObj and counts how often it was asked to.
class CountingObj : public TestObj {
public:
  using TestObj::TestObj;
  void writeNetState(BitStream& s, bool bDb, bool bCreate, int32_t iPrevious) const override {
    ++m_iStateWrites;
    TestObj::writeNetState(s, bDb, bCreate, iPrevious);
  }
  mutable int m_iStateWrites = 0;
};

// The send of one frame shares the records among the clients: every client gets exactly the bytes
// it would get alone, whatever it already knew, and each record is written once.
TEST(NetObjRecordCache, EveryClientGetsTheBytesItWouldGetAloneAndEachRecordIsWrittenOnce) {
  LogCapture console{LogCapture::Asserts::Apart};
  struct Side {
    NetObjManager manager;
    std::vector<std::shared_ptr<CountingObj>> vecObjects;
  };
  Side shared, alone;
  for (Side* pSide : {&shared, &alone}) {
    for (uint64_t uUser : {5u, 6u, 7u})
      pSide->manager.addClient(uUser);
    // Same sizes and near-same payloads (the repeat form), a body, and one too large to send.
    for (uint32_t uId = 1; uId <= 4; ++uId) {
      std::vector<uint8_t> vecState(12, uint8_t(uId));
      vecState[0] = 9;
      pSide->vecObjects.push_back(std::make_shared<CountingObj>(NetObjType::ChildShape, uId, vecState));
    }
    pSide->vecObjects.push_back(
        std::make_shared<CountingObj>(NetObjType::RigidBody, 20, std::vector<uint8_t>{4}));
    pSide->vecObjects.push_back(
        std::make_shared<CountingObj>(NetObjType::ChildShape, 30, std::vector<uint8_t>{1}));
    pSide->vecObjects.back()->m_vecCreate.assign(0x9000, 1);
    for (const auto& p : pSide->vecObjects)
      p->setRevision(1);
    // User 6 already knows the first shape at revision 1; it changes to revision 2 before the send.
    NetObjUser& six = *pSide->manager.findUser(6);
    six.queueObjectUpdate(pSide->vecObjects[0]);
    BitStream first;
    six.writeUpdates(first);
    pSide->vecObjects[0]->setRevision(2);
    pSide->vecObjects[0]->m_iStateWrites = 0;
    for (const auto& p : pSide->vecObjects)
      pSide->manager.queueForEveryUser(p);
  }
  NetObjRecordCache cache;
  for (uint64_t uUser : {5u, 6u, 7u}) {
    BitStream withCache, without;
    EXPECT_TRUE(shared.manager.findUser(uUser)->writeUpdates(withCache, &cache)) << uUser;
    EXPECT_TRUE(alone.manager.findUser(uUser)->writeUpdates(without)) << uUser;
    ASSERT_EQ(withCache.GetNumberOfBytesUsed(), without.GetNumberOfBytesUsed()) << uUser;
    EXPECT_EQ(std::memcmp(withCache.GetData(), without.GetData(), without.GetNumberOfBytesUsed()), 0)
        << uUser;
    // The one too large is left out for each, and forgotten: nothing of it follows later.
    EXPECT_FALSE(shared.manager.findUser(uUser)->isKnown(NetObjType::ChildShape, 30)) << uUser;
  }
  // Once as a create (users 5 and 7) and once as an update from revision 1 (user 6).
  EXPECT_EQ(shared.vecObjects[0]->m_iStateWrites, 2);
  EXPECT_EQ(alone.vecObjects[0]->m_iStateWrites, 3);
  for (size_t i = 1; i + 1 < shared.vecObjects.size(); ++i)
    EXPECT_EQ(shared.vecObjects[i]->m_iStateWrites, 1) << i;
  // A cleared cache writes again.
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
}

// A body written for one user is handed whole to the users queued the same (a creation made after
// they all joined), but never to one whose queue differs in an object, a kind or a known revision.
TEST(NetObjRecordCache, UsersQueuedTheSameShareOneBodyAndOthersGetTheirOwn) {
  LogCapture console{LogCapture::Asserts::Apart};
  constexpr uint32_t kShapes = uint32_t(NetObjUser::kSharedMessageMinimum) + 6;
  struct Side {
    NetObjManager manager;
    std::vector<std::shared_ptr<CountingObj>> vecObjects;
  };
  // Users 6 and 8 knew shape 1 and the body at revision 1; user 9 is not queued the last shape.
  const uint64_t arrUsers[] = {5, 6, 7, 8, 9, 10};
  Side shared, alone;
  for (Side* pSide : {&shared, &alone}) {
    for (uint64_t uUser : arrUsers)
      pSide->manager.addClient(uUser);
    for (uint32_t uId = 1; uId <= kShapes; ++uId)
      pSide->vecObjects.push_back(std::make_shared<CountingObj>(
          NetObjType::ChildShape, uId, std::vector<uint8_t>{9, uint8_t(uId), uint8_t(uId >> 8), 3}));
    pSide->vecObjects.push_back(
        std::make_shared<CountingObj>(NetObjType::RigidBody, 900, std::vector<uint8_t>{4}));
    // Too large to send: left out, and forgotten by every user that was sent the body.
    pSide->vecObjects.push_back(
        std::make_shared<CountingObj>(NetObjType::ChildShape, 901, std::vector<uint8_t>{1}));
    pSide->vecObjects.back()->m_vecCreate.assign(0x9000, 1);
    for (const auto& p : pSide->vecObjects)
      p->setRevision(1);
    for (const auto& [uUser, uKnown] : {std::pair<uint64_t, uint32_t>{6, 0}, {8, kShapes}}) {
      NetObjUser& user = *pSide->manager.findUser(uUser);
      user.queueObjectUpdate(pSide->vecObjects[uKnown]);
      BitStream first;
      user.writeUpdates(first);
    }
    pSide->vecObjects[0]->setRevision(2);
    pSide->vecObjects[kShapes]->setRevision(2);
    for (const auto& p : pSide->vecObjects) {
      p->m_iStateWrites = 0;
      for (uint64_t uUser : arrUsers)
        if (uUser != 9 || p != pSide->vecObjects[kShapes - 1])
          pSide->manager.findUser(uUser)->queueObjectUpdate(p);
    }
  }
  NetObjRecordCache cache;
  for (uint64_t uUser : arrUsers) {
    NetObjUser& user = *shared.manager.findUser(uUser);
    const uint32_t uMessages = user.getUpdateMessageCount();
    BitStream withCache, without;
    withCache.Write(uint8_t(22));
    without.Write(uint8_t(22));
    EXPECT_TRUE(user.writeUpdates(withCache, &cache)) << uUser;
    EXPECT_TRUE(alone.manager.findUser(uUser)->writeUpdates(without)) << uUser;
    ASSERT_EQ(withCache.GetNumberOfBytesUsed(), without.GetNumberOfBytesUsed()) << uUser;
    EXPECT_EQ(std::memcmp(withCache.GetData(), without.GetData(), without.GetNumberOfBytesUsed()), 0)
        << uUser;
    EXPECT_EQ(user.getUpdateMessageCount(), uMessages + 1) << uUser;
    EXPECT_FALSE(user.isKnown(NetObjType::ChildShape, 901)) << uUser;
    EXPECT_TRUE(user.isKnown(NetObjType::ChildShape, 1)) << uUser;
    // Nothing stays queued: the next body is empty.
    BitStream next;
    EXPECT_FALSE(user.writeUpdates(next, &cache)) << uUser;
    EXPECT_EQ(next.GetNumberOfBytesUsed(), 0u) << uUser;
  }
  // Users 5, 7 and 10 share one body; 6, 8 and 9 each have their own.
  EXPECT_EQ(cache.messageCount(), 4u);
  // Shape 1 as a create (5, 7, 8, 9, 10: the records are shared too) and as an update (6).
  EXPECT_EQ(shared.vecObjects[0]->m_iStateWrites, 2);
  EXPECT_EQ(shared.vecObjects[1]->m_iStateWrites, 1);
}

// A run queued for every user leaves in each user's queue what queueing the same objects one at a
// time leaves: the same kinds and known revisions in the same order, whatever each user was told
// before (never told, told this revision, told an older one, destruction, unloading, never changed,
// created and destroyed between two sends).
TEST_F(Replication, ARunQueuedForEveryUserLeavesWhatOneAtATimeLeaves) {
  struct Case {
    const char* szName;
    int32_t iSentRevision;    // queued and sent before; 0: never
    int32_t iPendingRevision; // then queued and not yet sent; 0: not
    int32_t iRevision;
  };
  const std::vector<Case> vecCases = {
      {"new", 0, 0, 1},
      {"told this revision", 2, 0, 2},
      {"told an older one", 1, 0, 3},
      {"destroyed", 2, 0, -1},
      {"unloading", 2, 0, -2},
      {"never changed", 0, 0, 0},
      {"created and destroyed between two sends", 0, 1, -1},
      {"changed twice between two sends", 1, 2, 3},
  };
  // One object per case queued one at a time (ids from 1), one queued in a run (ids from 101).
  std::vector<std::shared_ptr<TestObj>> vecSingles, vecRun;
  for (size_t i = 0; i < vecCases.size(); ++i) {
    vecSingles.push_back(make(NetObjType::Harvestable, uint32_t(i + 1), {1, 2}, vecCases[i].iSentRevision));
    vecRun.push_back(make(NetObjType::Harvestable, uint32_t(i + 101), {1, 2}, vecCases[i].iSentRevision));
  }
  const auto queueAll = [&](int32_t Case::*pRevision) {
    for (size_t i = 0; i < vecCases.size(); ++i)
      for (const auto& p : {vecSingles[i], vecRun[i]}) {
        p->setRevision(vecCases[i].*pRevision);
        manager.queueForEveryUser(p);
      }
  };
  queueAll(&Case::iSentRevision);
  for (uint64_t uUser : {uint64_t(0), uint64_t(5)})
    manager.findUser(uUser)->clearPendingUpdates();
  queueAll(&Case::iPendingRevision);
  for (size_t i = 0; i < vecCases.size(); ++i) {
    vecSingles[i]->setRevision(vecCases[i].iRevision);
    vecRun[i]->setRevision(vecCases[i].iRevision);
  }
  for (const auto& p : vecSingles)
    manager.queueForEveryUser(p);
  std::vector<const std::shared_ptr<TestObj>*> vecHolders;
  for (const auto& p : vecRun)
    vecHolders.push_back(&p);
  manager.queueForEveryUser(std::span<const std::shared_ptr<TestObj>* const>(vecHolders));

  EXPECT_TRUE(console.asserts().empty()) << "an object never changed is not queued";
  for (uint64_t uUser : {uint64_t(0), uint64_t(5)}) {
    NetObjUser& u = *manager.findUser(uUser);
    std::vector<std::tuple<uint32_t, uint8_t, int32_t>> vecSingle, vecOfRun;
    for (const NetObjUser::NetObjUpdate& update : u.getPendingUpdates(NetObjType::Harvestable)) {
      const uint32_t uId = update.pNetObj->getId();
      (uId > 100 ? vecOfRun : vecSingle)
          .emplace_back(uId % 100, update.eUpdateType, update.iPreviousRevision);
    }
    EXPECT_EQ(vecOfRun, vecSingle) << "user " << uUser;
    for (size_t i = 0; i < vecCases.size(); ++i) {
      EXPECT_EQ(u.getKnownRevision(NetObjType::Harvestable, uint32_t(i + 101)),
                u.getKnownRevision(NetObjType::Harvestable, uint32_t(i + 1)))
          << vecCases[i].szName << ", user " << uUser;
      EXPECT_EQ(u.isKnown(NetObjType::Harvestable, uint32_t(i + 101)),
                u.isKnown(NetObjType::Harvestable, uint32_t(i + 1)))
          << vecCases[i].szName << ", user " << uUser;
    }
  }
  // The cases reach different outcomes: a create, updates, a removal, an unload for the save.
  EXPECT_GE(manager.findUser(5)->getPendingUpdates(NetObjType::Harvestable).size(), 10u);
}

// A run passes over the objects every user knew at their revision when it last met them. Whatever
// changed since (a revision, the set of users however it changed, a user that forgot an object),
// what the run leaves with each user is what queueing the objects one at a time leaves.
TEST_F(Replication, ARunPassesOverWhatEveryUserKnewOnlyWhileTheyStillDo) {
  struct Case {
    const char* szName;
    std::function<void(TestObj&)> fnObject; // done to every object
    std::function<void(NetObjManager&)> fnUsers;
    std::vector<uint64_t> vecQueuedFor; // the users that must have the objects queued after it
  };
  const auto none = [](auto&) {};
  const std::vector<Case> vecCases = {
      {"nothing changed", none, none, {}},
      {"a new revision", [](TestObj& o) { o.setRevision(3); }, none, {0, 5}},
      {"a client joined", none, [](NetObjManager& m) { m.addClient(7); }, {7}},
      {"a user put straight into the clients",
       none,
       [](NetObjManager& m) { m.m_mapClients.emplace(8, std::make_shared<NetObjUser>(8)); },
       {8}},
      {"a user made anew under the same id",
       none,
       [](NetObjManager& m) { m.m_mapClients[5] = std::make_shared<NetObjUser>(5); },
       {5}},
      {"a client left and came back",
       none,
       [](NetObjManager& m) {
         m.removeClient(5);
         m.addClient(5);
       },
       {5}},
      {"a create too large to send left out",
       [](TestObj& o) { o.m_vecCreate.assign(0x9000, 1); },
       [](NetObjManager& m) {
         BitStream sent;
         m.findUser(5)->writeUpdates(sent);
       },
       {5}},
  };
  for (const Case& c : vecCases) {
    SCOPED_TRACE(c.szName);
    NetObjManager& m = manager;
    m.m_mapClients.clear();
    m.addClient(0);
    m.addClient(5);
    // Objects queued one at a time (ids 1 to 3) and the same in a run (ids 101 to 103).
    std::vector<std::shared_ptr<TestObj>> vecSingles, vecRun;
    std::vector<const std::shared_ptr<TestObj>*> vecHolders;
    for (uint32_t uId = 1; uId <= 3; ++uId) {
      vecSingles.push_back(make(NetObjType::Harvestable, uId, {1, 2}, 2));
      vecRun.push_back(make(NetObjType::Harvestable, uId + 100, {1, 2}, 2));
    }
    for (const auto& p : vecRun)
      vecHolders.push_back(&p);
    const auto queueBoth = [&] {
      for (const auto& p : vecSingles)
        m.queueForEveryUser(p);
      m.queueForEveryUser(std::span<const std::shared_ptr<TestObj>* const>(vecHolders));
    };
    // Told, then met again while every user knows them: the run passes over them from here on.
    queueBoth();
    queueBoth();
    for (const auto& p : vecSingles)
      c.fnObject(*p);
    for (const auto& p : vecRun)
      c.fnObject(*p);
    c.fnUsers(m);
    for (const auto& [uUser, pUser] : m.m_mapClients)
      pUser->clearPendingUpdates();
    queueBoth();
    for (const auto& [uUser, pUser] : m.m_mapClients) {
      std::vector<std::tuple<uint32_t, uint8_t, int32_t>> vecSingle, vecOfRun;
      for (const NetObjUser::NetObjUpdate& update : pUser->getPendingUpdates(NetObjType::Harvestable)) {
        const uint32_t uId = update.pNetObj->getId();
        (uId > 100 ? vecOfRun : vecSingle)
            .emplace_back(uId % 100, update.eUpdateType, update.iPreviousRevision);
      }
      EXPECT_EQ(vecOfRun, vecSingle) << "user " << uUser;
      const bool bQueued = std::count(c.vecQueuedFor.begin(), c.vecQueuedFor.end(), uUser) != 0;
      EXPECT_EQ(vecOfRun.size(), bQueued ? 3u : 0u) << "user " << uUser;
      for (uint32_t uId = 1; uId <= 3; ++uId)
        EXPECT_EQ(pUser->getKnownRevision(NetObjType::Harvestable, uId + 100),
                  pUser->getKnownRevision(NetObjType::Harvestable, uId))
            << "user " << uUser << ", object " << uId;
    }
  }
}

} // namespace net_obj_replication_tests
