// Controllers' records written many at a time by their run writer: the state records of the update
// messages and the store records of the save, byte for byte those each record has written alone,
// for every kind and with the kinds mixed, and a refused record refused whole.
#include "PartFixture.h"

#include "character/CharacterManager.h"
#include "network/NetObjUser.h"
#include "network/NetObjUtil.h"
#include "support/AssertCapture.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace record_run_tests {

using namespace parttest;

namespace {

// A part whose state is as long as asked: too long for an update record or a store record.
class OversizedController : public SimpleController {
public:
  using SimpleController::SimpleController;
  uint32_t m_uStateBytes = 0;

protected:
  void writeClassState(BitStream& stream, bool, bool) const override {
    for (uint32_t i = 0; i < m_uStateBytes; ++i)
      stream.Write(uint8_t(i * 7));
  }
};

// An object of a type without a run writer: columns of 32 bits, a few bytes of its own.
class PlainStoredObject : public NetObj {
public:
  using NetObj::NetObj;
  uint8_t getType() const override { return NetObjType::Harvestable; }
  uint8_t getSubType() const override { return 3; }
  void writeDatabaseKeys(BitStream& stream) const override { stream.Write(uint32_t(getId() * 5)); }
  void writeDatabaseData(BitStream& stream, bool) const override { stream.Write(uint16_t(getId())); }
  void writeNetState(BitStream& stream, bool, bool, int32_t) const override {
    stream.WriteBool(true);
    stream.Write(uint8_t(getId()));
  }
};

class RecordRunTest : public PartTest {
protected:
  void SetUp() override {
    PartTest::SetUp();
    m_characters.addCharacter(std::make_shared<Character>(7));
    m_uKeyBits = NetObjUtil::databaseKeyBits(NetObjType::Controller);
    NetObjUtil::setDatabaseKeyBits(NetObjType::Controller, 40);
    NetObjUtil::setRecordRunWriter(NetObjType::Controller, nullptr);
    makeKinds();
  }
  void TearDown() override {
    NetObjUtil::setRecordRunWriter(NetObjType::Controller, nullptr);
    NetObjUtil::setDatabaseKeyBits(NetObjType::Controller, m_uKeyBits);
    PartTest::TearDown();
  }

  template <typename T> std::shared_ptr<T> kind(const char* szName, uint32_t uId) {
    std::shared_ptr<T> p = make<T>(uId);
    host(*p);
    m_vecKinds.emplace_back(szName, p);
    return p;
  }

  // Every kind, the ones written in line with and without links between the ones written by
  // their own calls, so that no two neighbours in the list are written in the same loop.
  void makeKinds() {
    auto pSwitch = kind<LeverController>("switch, two gates", 0x10);
    auto pSeat = kind<SeatController>("seat, seated", 0x11);
    pSeat->m_seat.seat(g_rigworkCharacterManager->getCharacter(7));
    auto pGate = kind<LogicController>("gate, one timer", 0x12);
    auto pLight = kind<LightController>("light", 0x13);
    pLight->m_uColor = 0x11223344u;
    pLight->m_uLuminance = 50;
    auto pTimer = kind<TimerController>("timer", 0x14);
    auto pSequence = kind<SequenceController>("sequence", 0x15);
    pSequence->m_uPlayMode = 2;
    pSequence->m_fTimePerFrame = 1.5f;
    pSequence->m_iFrameCount = 4;
    auto pElectric = kind<ElectricMotor>("engine, two bearings", 0x16);
    kind<CameraController>("camera seat", 0x17);
    auto pButton = kind<ButtonController>("button", 0x18);
    auto pPiston = kind<PistonController>("piston", 0x19);
    pPiston->m_iLength = 10;
    pPiston->m_vecSpeedLevels = {1.0f, 2.0f};
    pPiston->m_uRange = 3;
    pPiston->m_uSpeedLevel = 1;
    auto pPetrol = kind<PetrolMotor>("engine, one bearing, gear 0xFE", 0x1A);
    auto pSpring = kind<SpringController>("spring", 0x1B);
    pSpring->m_vecStiffnessLevels = {1.0f, 2.0f, 3.0f};
    pSpring->m_uStiffnessLevel = 2;
    auto pWide = kind<LogicController>("gate, seven gates", 0x1C);
    kind<ThrusterController>("thruster", 0x1D)->m_uLevel = 4;
    auto pSurvival = kind<SurvivalThrusterController>("survival thruster", 0x1E);
    pSurvival->m_uLevel = 1;
    pSurvival->m_bHasFuelLatched = true;
    pSurvival->m_fFuelPoints = 2.0f;
    pSurvival->m_iFuelContainerId = 5;
    kind<PetrolMotor>("engine, no bearing", 0x1F);
    auto pSensor = kind<SensorController>("sensor", 0x20);
    pSensor->m_uRange = 10;
    pSensor->m_uColor = 0xFFAABBCCu;
    pSensor->assignActive(true);
    auto pLoneGate = kind<LogicController>("gate, no links", 0x21);
    kind<HornController>("horn", 0x22)->m_fPitch = 0.5f;
    auto pTone = kind<ToneController>("tone", 0x23);
    pTone->m_uAudioIndex = 2;
    pTone->m_uVolume = 80;
    auto pMany = kind<ElectricMotor>("engine, six bearings", 0x24);
    kind<RadioController>("radio", 0x25)->m_bOn = true;
    kind<ChestController>("chest", 0x26)->m_uContainerId = 0x42;
    kind<SimpleController>("simple part", 0x27);
    kind<ParticlePreviewController>("particle preview", 0x28)->m_strActiveEffect = "Fx";

    ASSERT_TRUE(pSwitch->addChild(pGate));
    ASSERT_TRUE(pSwitch->addChild(pLoneGate));
    ASSERT_TRUE(pGate->addChild(pTimer));
    pSwitch->assignActive(true);
    pGate->m_uMode = 4;
    pTimer->m_uSeconds = 3;
    pTimer->m_uTicks = 9;
    pButton->assignActive(true);
    for (uint32_t u = 0; u < 7; ++u)
      ASSERT_TRUE(pWide->addChild(make<LogicController>(0x40 + u)));
    pWide->m_uMode = 2;
    pLoneGate->m_uMode = 0x7F;
    pLoneGate->assignActive(true);
    ASSERT_TRUE(pSequence->addChild(pPiston));
    auto bearing = [this](uint32_t uId) {
      auto pBearing = std::make_shared<RotationalJoint>(uId, Uuid(), 0u);
      NetObj::setSelf(pBearing);
      m_creations.addJoint(pBearing);
      return pBearing;
    };
    for (uint32_t u = 0; u < 2; ++u) {
      auto pBearing = bearing(0x60 + u);
      ASSERT_TRUE(pElectric->addChildJoint(pBearing));
      if (u == 1) {
        ASSERT_TRUE(pElectric->toggleChildJointReversed(pBearing));
      }
    }
    auto pLone = bearing(0x62);
    ASSERT_TRUE(pPetrol->addChildJoint(pLone));
    ASSERT_TRUE(pPetrol->toggleChildJointReversed(pLone));
    pPetrol->m_uGear = 0xFE;
    for (uint32_t u = 0; u < 6; ++u) {
      auto pBearing = bearing(0x63 + u);
      ASSERT_TRUE(pMany->addChildJoint(pBearing));
      if (u % 2 == 0) {
        ASSERT_TRUE(pMany->toggleChildJointReversed(pBearing));
      }
    }
  }

  std::vector<std::shared_ptr<ControllerBase>> kinds(uint32_t uOversizedBytes) {
    std::vector<std::shared_ptr<ControllerBase>> vec;
    for (const auto& [sName, p] : m_vecKinds)
      vec.push_back(p);
    if (uOversizedBytes != 0) {
      auto pOversized = make<OversizedController>(0x30);
      host(*pOversized);
      pOversized->m_uStateBytes = uOversizedBytes;
      vec.insert(vec.begin() + 3, pOversized);
    }
    return vec;
  }

  CharacterManager m_characters;
  uint32_t m_uKeyBits = 0;
  std::vector<std::pair<std::string, std::shared_ptr<ControllerBase>>> m_vecKinds;
};

void useRunWriter(bool bOn) {
  NetObjUtil::setRecordRunWriter(NetObjType::Controller, bOn ? &ControllerBase::writeRecordRun : nullptr);
}

// The update message of a user as the host opens it: id and server tick, then the records.
Bytes updateMessage(NetObjUser& user, bool bRunWriter, NetObjRecordCache* pCache = nullptr) {
  BitStream message;
  message.Write(uint8_t(22));
  message.Write(uint32_t(1234));
  useRunWriter(bRunWriter);
  user.writeUpdates(message, pCache);
  useRunWriter(false);
  return bytesOf(message);
}

TEST_F(RecordRunTest, EachKindsStateRecordInARunIsTheOneWrittenAlone) {
  // One kind at a time (a run of one) and every kind together, in creates and then in updates.
  for (const auto& [sName, p] : m_vecKinds) {
    SCOPED_TRACE(sName);
    NetObjUser alone(1), inRun(2);
    p->bumpRevision();
    for (int iRound = 0; iRound < 2; ++iRound) {
      alone.queueObjectUpdate(p);
      inRun.queueObjectUpdate(p);
      const Bytes expected = updateMessage(alone, false);
      EXPECT_GT(expected.size(), 5u);
      EXPECT_EQ(updateMessage(inRun, true), expected);
      p->bumpRevision();
    }
  }
}

TEST_F(RecordRunTest, AnUpdateMessageOfMixedKindsIsTheOneWrittenRecordByRecord) {
  struct Case {
    const char* szName;
    uint32_t uOversizedBytes; // a state too long for an update record, left out
    bool bSharedCache;        // a user served before with half the objects shares its records
  };
  const Case cases[] = {{"every kind", 0, false},
                        {"with a record too long to send", 40000, false},
                        {"after a user that shared half the records", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    std::vector<std::shared_ptr<ControllerBase>> vec = kinds(c.uOversizedBytes);
    NetObjUser alone(1), inRun(2), half(3);
    for (const auto& p : vec)
      p->bumpRevision();
    for (int iRound = 0; iRound < 3; ++iRound) {
      SCOPED_TRACE(iRound == 0 ? "creates" : "updates");
      NetObjRecordCache cache;
      for (size_t i = 0; i < vec.size(); ++i) {
        alone.queueObjectUpdate(vec[i]);
        inRun.queueObjectUpdate(vec[i]);
        if (c.bSharedCache && i % 2 == 0) half.queueObjectUpdate(vec[i]);
      }
      if (c.bSharedCache) updateMessage(half, true, &cache);
      AssertCapture aloneAsserts;
      const Bytes expected = updateMessage(alone, false);
      const size_t uAloneAsserts = aloneAsserts.texts().size();
      aloneAsserts.clear();
      EXPECT_EQ(updateMessage(inRun, true, c.bSharedCache ? &cache : nullptr), expected);
      EXPECT_EQ(aloneAsserts.texts().size(), uAloneAsserts);
      // The next round: every other object changed, so the repeat form meets other neighbours.
      for (size_t i = iRound % 2; i < vec.size(); i += 2)
        vec[i]->bumpRevision();
    }
  }
}

TEST_F(RecordRunTest, StoreRecordsOfARunAreThoseStoredOneByOne) {
  struct Case {
    const char* szName;
    uint32_t uKeyBits;        // the columns the save expects of a controller
    uint32_t uOversizedBytes; // a state too long for a store record
    uint32_t uLeadBytes;      // what the stream holds before the run
    size_t uRefused;
  };
  const Case cases[] = {
      {"every kind", 40, 0, 0, 0},
      {"across the end of the stream's own buffer", 40, 0, BitStream::kInlineBits / 8 - 5, 0},
      {"a record too long for its size is refused whole", 40, 70000, 3, 1},
      {"columns of another width refuse every record", 48, 0, 3, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    NetObjUtil::setDatabaseKeyBits(NetObjType::Controller, c.uKeyBits);
    std::vector<std::shared_ptr<ControllerBase>> vec = kinds(c.uOversizedBytes);
    ASSERT_EQ(vec.size(), c.uOversizedBytes != 0 ? 26u : 25u);
    BitStream alone;
    for (uint32_t i = 0; i < c.uLeadBytes; ++i)
      alone.Write(uint8_t(0xA0 + i));
    std::vector<bool> vecStored;
    for (const auto& p : vec)
      vecStored.push_back(NetObjUtil::writeDatabaseRecord(NetObjUpdateType_Update, p, alone));
    EXPECT_EQ(size_t(std::count(vecStored.begin(), vecStored.end(), false)), c.uRefused);
    for (bool bRunWriter : {true, false}) {
      SCOPED_TRACE(bRunWriter ? "run writer" : "in place, one by one");
      BitStream run;
      for (uint32_t i = 0; i < c.uLeadBytes; ++i)
        run.Write(uint8_t(0xA0 + i));
      std::vector<NetObjUtil::RecordRunEntry> vecEntries;
      for (const auto& p : vec)
        vecEntries.push_back({p.get()});
      useRunWriter(bRunWriter);
      NetObjUtil::writeStoreRecordRun(NetObjType::Controller, vecEntries, run);
      useRunWriter(false);
      EXPECT_EQ(bytesOf(run), bytesOf(alone));
      for (size_t i = 0; i < vec.size(); ++i) {
        EXPECT_EQ(vecEntries[i].uBytes != 0, vecStored[i]) << i;
        if (vecEntries[i].uBytes == 0) continue;
        // Each entry names its own record: its size field and its id.
        const uint8_t* pRecord = run.GetData() + vecEntries[i].uByteOffset;
        EXPECT_EQ(uint32_t(pRecord[0] << 8 | pRecord[1]), vecEntries[i].uBytes) << i;
        EXPECT_EQ(uint32_t(pRecord[5]) << 24 | uint32_t(pRecord[6]) << 16 | uint32_t(pRecord[7]) << 8 |
                      pRecord[8],
                  vec[i]->getId())
            << i;
      }
    }
  }
}

// The save's periodic pass: objects of several types in the order given, the controllers among
// them taken by their run writer and put back in their places, byte for byte the records written
// one by one, a refused one left out in both.
TEST_F(RecordRunTest, StoreRecordsOfMixedTypesInAGivenOrderAreThoseStoredOneByOne) {
  struct Case {
    const char* szName;
    uint32_t uOversizedBytes;
    uint32_t uLeadBytes;
    bool bBackwards; // the controllers in the reverse of their list's order
  };
  const Case cases[] = {
      {"controllers with other objects between them", 0, 0, false},
      {"backwards, after bytes across the end of the stream's own buffer", 0, BitStream::kInlineBits / 8 - 5,
       true},
      {"a record too long for its size is refused whole", 70000, 3, false},
  };
  const uint32_t uPlainKeyBits = NetObjUtil::databaseKeyBits(NetObjType::Harvestable);
  NetObjUtil::setDatabaseKeyBits(NetObjType::Harvestable, 32);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    std::vector<std::shared_ptr<ControllerBase>> vecControllers = kinds(c.uOversizedBytes);
    if (c.bBackwards) std::reverse(vecControllers.begin(), vecControllers.end());
    std::vector<std::shared_ptr<NetObj>> vecObjects;
    for (size_t i = 0; i < vecControllers.size(); ++i) {
      vecObjects.push_back(vecControllers[i]);
      if (i % 3 == 1) vecObjects.push_back(std::make_shared<PlainStoredObject>(uint32_t(0x200 + i)));
    }
    std::vector<const NetObj*> vecPointers;
    for (const auto& p : vecObjects)
      vecPointers.push_back(p.get());
    vecPointers.insert(vecPointers.begin() + 2, nullptr);
    BitStream alone;
    for (uint32_t i = 0; i < c.uLeadBytes; ++i)
      alone.Write(uint8_t(0xA0 + i));
    size_t uStored = 0;
    for (const auto& p : vecObjects)
      if (NetObjUtil::writeDatabaseRecord(NetObjUpdateType_Update, p, alone)) ++uStored;
    EXPECT_EQ(uStored, vecObjects.size() - (c.uOversizedBytes != 0 ? 1 : 0));
    for (bool bRunWriter : {true, false}) {
      SCOPED_TRACE(bRunWriter ? "run writer" : "in place, one by one");
      BitStream inOrder;
      for (uint32_t i = 0; i < c.uLeadBytes; ++i)
        inOrder.Write(uint8_t(0xA0 + i));
      useRunWriter(bRunWriter);
      EXPECT_TRUE(NetObjUtil::writeStoreRecordsInOrder(vecPointers, inOrder));
      useRunWriter(false);
      EXPECT_EQ(bytesOf(inOrder), bytesOf(alone));
    }
  }
  // Nothing to write, or every record refused: false, and the stream as it was.
  BitStream empty;
  EXPECT_FALSE(NetObjUtil::writeStoreRecordsInOrder({}, empty));
  NetObjUtil::setDatabaseKeyBits(NetObjType::Controller, 48);
  useRunWriter(true);
  const std::vector<std::shared_ptr<ControllerBase>> vecRefused = kinds(0);
  std::vector<const NetObj*> vecRefusedPointers;
  for (const auto& p : vecRefused)
    vecRefusedPointers.push_back(p.get());
  EXPECT_FALSE(NetObjUtil::writeStoreRecordsInOrder(vecRefusedPointers, empty));
  useRunWriter(false);
  EXPECT_EQ(empty.GetNumberOfBitsUsed(), 0u);
  NetObjUtil::setDatabaseKeyBits(NetObjType::Harvestable, uPlainKeyBits);
}

} // namespace

} // namespace record_run_tests
