// The records of every controller kind, byte for byte: the creation data and state each class
// writes after the common part (no links here: two zero count bytes), in the network form and,
// where the two differ, the database form; and each record read back into a fresh controller.
#include "PartFixture.h"

#include "character/CharacterManager.h"

#include <functional>

namespace record_tests {

using namespace parttest;

namespace {

class RecordTest : public PartTest {
protected:
  void SetUp() override {
    PartTest::SetUp();
    // The seat rows ask the global character manager for character 7 whenever their factory runs,
    // so it has to be there before the first row.
    m_characters.addCharacter(std::make_shared<Character>(7));
  }
  CharacterManager m_characters;
};

// One row of the table: a factory for a controller in a known state, the form to write it in, and
// the bytes expected, which include the two link counts.
struct Golden {
  const char* szName;
  std::function<std::shared_ptr<ControllerBase>(uint32_t)> fnMake;
  bool bDatabase;
  Bytes state;
};

// Turns a setter for one kind into a factory that can be called repeatedly: each call makes a new
// controller with the given id, gives it its shared self and then runs the setter. The controllers
// are not registered with the creation manager, and the caller holds them.
template <typename T>
std::function<std::shared_ptr<ControllerBase>(uint32_t)> with(std::function<void(T&)> fnSet) {
  return [fnSet](uint32_t uId) {
    auto p = std::make_shared<T>(uId);
    NetObj::setSelf(p);
    fnSet(*p);
    return std::static_pointer_cast<ControllerBase>(p);
  };
}

TEST_F(RecordTest, EveryKindsStateAfterTheCommonPart) {
  const Golden rows[] = {
      {"switch on", with<LeverController>([](auto& c) { c.assignActive(true); }), false, {0, 0, 0x80}},
      {"button up", with<ButtonController>([](auto&) {}), false, {0, 0, 0x00}},
      {"logic gate, nand, on",
       with<LogicController>([](auto& c) {
         // The active flag is the top bit and the mode the bits below it: 0x80 | 3 = 0x83.
         c.m_uMode = 3;
         c.assignActive(true);
       }),
       false,
       {0, 0, 0x83}},
      {"timer 2 s 5 ticks, on",
       with<TimerController>([](auto& c) {
         // Seconds take a byte of their own, and the ticks share theirs with the active flag: 0x80
         // | 5 = 0x85.
         c.m_uSeconds = 2;
         c.m_uTicks = 5;
         c.assignActive(true);
       }),
       false,
       {0, 0, 0x02, 0x85}},
      {"seat with character 7",
       with<SeatController>([](auto& c) { c.m_seat.seat(g_rigworkCharacterManager->getCharacter(7)); }),
       false,
       {0, 0, 0, 0, 0, 7}},
      {"seat in a save: never seated",
       with<SeatController>([](auto& c) { c.m_seat.seat(g_rigworkCharacterManager->getCharacter(7)); }),
       true,
       {0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"camera seat: links only",
       with<CameraController>([](auto& c) { c.m_seat.seat(g_rigworkCharacterManager->getCharacter(7)); }),
       false,
       {0, 0}},
      {"light",
       with<LightController>([](auto& c) {
         // Values of several bytes go out highest byte first, here the colour as 11 22 33 44. The
         // luminance follows as one byte, 50 = 0x32.
         c.m_uColor = 0x11223344u;
         c.m_uLuminance = 50;
       }),
       false,
       {0, 0, 0x11, 0x22, 0x33, 0x44, 0x32}},
      {"piston range 3 speed 1",
       with<PistonController>([](auto& c) {
         // The length and the speed levels are not part of the record; just the range and the
         // index of the chosen level are written.
         c.m_iLength = 10;
         c.m_vecSpeedLevels = {1.0f, 2.0f};
         c.m_uRange = 3;
         c.m_uSpeedLevel = 1;
       }),
       false,
       {0, 0, 0x03, 0x01}},
      {"spring level 2",
       with<SpringController>([](auto& c) {
         c.m_vecStiffnessLevels = {1.0f, 2.0f, 3.0f};
         c.m_uStiffnessLevel = 2;
       }),
       false,
       {0, 0, 0x02}},
      {"thruster level 4", with<ThrusterController>([](auto& c) { c.m_uLevel = 4; }), false, {0, 0, 0x04}},
      {"survival thruster to a client: the fuel flag",
       with<SurvivalThrusterController>([](auto& c) {
         // The same three values are set in this row and the next. A client gets one bit for the
         // fuel (0x80), while a save gets the points as a float, 2.0 = 40 00 00 00.
         c.m_uLevel = 1;
         c.m_bHasFuelLatched = true;
         c.m_fFuelPoints = 2.0f;
       }),
       false,
       {0, 0, 0x01, 0x80}},
      {"survival thruster in a save: the fuel points",
       with<SurvivalThrusterController>([](auto& c) {
         c.m_uLevel = 1;
         c.m_bHasFuelLatched = true;
         c.m_fFuelPoints = 2.0f;
       }),
       true,
       {0, 0, 0x01, 0x40, 0x00, 0x00, 0x00}},
      {"sensor",
       with<SensorController>([](auto& c) {
         // The colour is written without its top byte, so FF is absent. The four flags then fill
         // the upper half of the last byte as 1011; the zero is the audio flag, the one flag that
         // is false here.
         c.m_uRange = 10;
         c.m_uColor = 0xFFAABBCCu;
         c.m_bButtonMode = true;
         c.m_bAudioEnabled = false;
         c.m_bColorMode = true;
         c.assignActive(true);
       }),
       false,
       {0, 0, 0x0A, 0xAA, 0xBB, 0xCC, 0xB0}},
      {"horn",
       with<HornController>([](auto& c) { c.m_fPitch = 0.5f; }),
       false,
       {0, 0, 0x3F, 0x00, 0x00, 0x00}},
      {"tone: its own fields, not the horn's",
       with<ToneController>([](auto& c) {
         // Index, pitch and volume in that order: 0.25 is 3E 80 00 00 and 80 is 0x50.
         c.m_uAudioIndex = 2;
         c.m_fPitch = 0.25f;
         c.m_uVolume = 80;
       }),
       false,
       {0, 0, 0x02, 0x3E, 0x80, 0x00, 0x00, 0x50}},
      {"radio on", with<RadioController>([](auto& c) { c.m_bOn = true; }), false, {0, 0, 0x80}},
      {"chest: links only", with<ChestController>([](auto& c) { c.m_uContainerId = 0x42; }), false, {0, 0}},
      {"simple part: links only", with<SimpleController>([](auto&) {}), false, {0, 0}},
      {"particle preview", with<ParticlePreviewController>([](auto& c) { c.m_strActiveEffect = "Fx"; }),
       false,
       [] {
         // The expected text is produced by the stream's own string writer, so this row checks
         // where the string stands and not how the stream encodes it. The 16-bit zero stands for
         // the two link counts.
         BitStream s;
         s.Write(uint16_t(0));
         s.WriteString("Fx");
         return bytesOf(s);
       }()},
      {"sequence",
       with<SequenceController>([](auto& c) {
         // 23 bytes: the counts, the mode, 1.5 as 3F C0 00 00, -1.0 as BF 80 00 00, the frame
         // count in 32 bits, and the time as a double, 0.5 = 3F E0 and six zeros.
         c.m_uPlayMode = 2;
         c.m_fTimePerFrame = 1.5f;
         c.m_fPower = -1.0f;
         c.m_iFrameCount = 4;
         c.m_dTime = 0.5;
       }),
       false,
       {0,    0,    0x02, 0x3F, 0xC0, 0x00, 0x00, 0xBF, 0x80, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x04, 0x3F, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
  };
  // Each row uses up two ids, one for the writer and one for the reader.
  uint32_t uId = 100;
  for (const Golden& r : rows) {
    SCOPED_TRACE(r.szName);
    std::shared_ptr<ControllerBase> pWriter = r.fnMake(uId++);
    BitStream state;
    pWriter->writeNetState(state, r.bDatabase, false, 0);
    EXPECT_EQ(bytesOf(state), r.state);
    pWriter->releaseInteraction(); // a seated character sits in one part at a time
    // Read back by the path of that form, then written again: the same bytes.
    std::shared_ptr<ControllerBase> pReader = r.fnMake(uId++);
    // The reader comes from the same factory, so it already has what the record does not carry,
    // such as a piston's speed levels or a spring's stiffness levels.
    pReader->readState(state, r.bDatabase);
    BitStream again;
    pReader->writeNetState(again, r.bDatabase, false, 0);
    EXPECT_EQ(bytesOf(again), r.state);
  }
}

// The data of each row opens with the same five bytes, the host's id in 32 bits (9) and the host
// type (1), and what the kind adds comes after them.
TEST_F(RecordTest, CreationDataOfTheKindsThatAddToIt) {
  struct Row {
    const char* szName;
    std::function<std::shared_ptr<ControllerBase>(uint32_t)> fnMake;
    // The form matters for the scripted part: its flags add two bytes to a save and nothing for a
    // client, though both rows set the same value.
    bool bDatabase;
    Bytes data;
  } rows[] = {
      {"thruster: cycle time and phase",
       with<ThrusterController>([](auto& c) {
         // 0.5 is 3F 00 00 00 and 0.25 is 3E 80 00 00, so a thruster adds eight bytes. The
         // survival thruster has the same eight and then its container's id in 32 bits.
         c.m_fCycleTime_s = 0.5f;
         c.m_fCycle_l = 0.25f;
       }),
       false,
       {0, 0, 0, 9, 1, 0x3F, 0, 0, 0, 0x3E, 0x80, 0, 0}},
      {"survival thruster: then its fuel container",
       with<SurvivalThrusterController>([](auto& c) {
         c.m_fCycleTime_s = 0.5f;
         c.m_fCycle_l = 0.25f;
         c.m_iFuelContainerId = 0x21;
       }),
       false,
       {0, 0, 0, 9, 1, 0x3F, 0, 0, 0, 0x3E, 0x80, 0, 0, 0, 0, 0, 0x21}},
      {"chest: its container",
       with<ChestController>([](auto& c) { c.m_uContainerId = 0x42; }),
       false,
       {0, 0, 0, 9, 1, 0, 0, 0, 0x42}},
      {"scripted part in a save: its component flags",
       with<ScriptController>([](auto& c) { c.m_uScriptCreateControllerFlags = 0x6; }),
       true,
       {0, 0, 0, 9, 1, 0x00, 0x06}},
      {"scripted part to a client: nothing more",
       with<ScriptController>([](auto& c) { c.m_uScriptCreateControllerFlags = 0x6; }),
       false,
       {0, 0, 0, 9, 1}},
  };
  uint32_t uId = 100;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.szName);
    std::shared_ptr<ControllerBase> p = r.fnMake(uId++);
    // The host is set by hand, with no shape behind it, since the fields themselves are what ends
    // up in the record.
    p->m_uHostId = 9;
    p->m_uHostType = ControllerHost::ChildShape;
    BitStream data;
    p->writeDatabaseData(data, r.bDatabase);
    EXPECT_EQ(bytesOf(data), r.data);
  }
}

// Builds the expected record field by field through a stream: the child links with their data, the
// joint links with theirs, then the sequence's own fields. The record is then read into a second
// sequence, which has to find the same links by id.
TEST_F(RecordTest, ASequencesPerLinkDataFollowsEachLink) {
  auto pSequence = make<SequenceController>(1);
  auto pPiston = make<PistonController>(0x20);
  ASSERT_TRUE(pSequence->addChild(pPiston));
  auto pBearing = std::make_shared<RotationalJoint>(0x30, Uuid(), 0u);
  m_creations.addJoint(pBearing);
  ASSERT_TRUE(pSequence->addChildJoint(pBearing));
  SequenceSettings settings;
  // Rows are keyed by the id of the linked part or joint. They may be shorter than the eleven
  // entries written: {1, 2} goes out as 1, 2 and nine zeros, {90} as 90 and ten zeros.
  settings.mapPistonRows[0x20] = {1, 2};
  settings.mapBearingRows[0x30] = {90};
  pSequence->applyReceivedSettings(settings);
  ASSERT_TRUE(pSequence->toggleChildJointReversed(pBearing));
  BitStream state;
  pSequence->writeNetState(state, false, false, 0);
  BitStream expected;
  expected.Write(uint8_t(1));
  expected.Write(uint32_t(0x20));
  expected.Write(uint8_t(11));
  for (int32_t v : {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0})
    expected.Write(v);
  expected.Write(int32_t(1)); // first setting
  expected.Write(int32_t(0)); // window row
  expected.Write(uint8_t(1));
  expected.Write(uint32_t(0x30));
  expected.Write(uint8_t(11));
  expected.Write(int32_t(90));
  // 90 degrees are about 1.5708 radians, over a frame time of 1. The records are compared byte by
  // byte, so this float has to match to its last bit.
  expected.Write(90.0f * 0.017453294f / 1.0f); // the step over one frame time
  for (int i = 1; i < 11; ++i) {
    expected.Write(int32_t(0));
    expected.Write(0.0f);
  }
  expected.Write(int32_t(90)); // start angle
  expected.Write(int32_t(90)); // end angle
  // The window rows are counted across both kinds of link: the piston has row 0, the bearing row
  // 1.
  expected.Write(int32_t(1));  // window row
  // This is a single bit, so the values after it no longer start on byte boundaries. That is why
  // the expectation is written through a stream instead of listed as bytes.
  expected.Write1();           // reversed
  expected.Write(int32_t(0));
  expected.Write(0.0);
  expected.Write(0.0);
  // From here on come the sequence's own fields, in the order of the sequence row in the state
  // table: mode, time per frame, power, frame count, time. The count of 2 matches the longer of
  // the two rows.
  expected.Write(uint8_t(0));
  expected.Write(1.0f);
  expected.Write(0.0f);
  expected.Write(int32_t(2));
  expected.Write(0.0);
  const Bytes got = bytesOf(state), want = bytesOf(expected);
  EXPECT_EQ(got, want);
  // Names the first byte that differs, which is easier to trace to a field than two whole dumps.
  // If one record is merely longer than the other, nothing is reported here and the comparison
  // above is what fails.
  for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
    if (got[i] != want[i]) {
      ADD_FAILURE() << "first difference at byte " << i << ": " << int(got[i]) << " vs " << int(want[i]);
      break;
    }
  // A client (here the same objects, let go by the writer) takes the links, entries and rows.
  pSequence->detachLinks();
  // The second sequence is not registered. The piston and the bearing are, which lets the ids in
  // the record lead back to them.
  auto pClient = make<SequenceController>(2, false);
  pClient->readState(state, false);
  ASSERT_TRUE(pClient->isChild(0x20));
  EXPECT_TRUE(pClient->isChildJointReversed(pBearing.get()));
  EXPECT_EQ(pClient->getJointSettingsRow(0x30)[0], 90);
  EXPECT_EQ(pClient->m_settings.mapPistonRows.at(0x20)[1], 2);
}

} // namespace

// The kinds that write their whole state record in one go (packed into words, or one run of
// value writes for many links): with and without links, in both forms, after every count of
// leading bits and up to and across the end of the stream's own buffer, the bytes are the general
// writer's, which writes each field through the stream.
TEST_F(RecordTest, OneRunRecordsMatchTheGeneralWriterAtEveryPosition) {
  auto pGate = make<LogicController>(0x10);
  auto pTimer = make<TimerController>(0x11);
  auto pOther = make<LogicController>(0x12);
  auto pSwitch = make<LeverController>(0x13);
  ASSERT_TRUE(pSwitch->addChild(pGate));
  ASSERT_TRUE(pSwitch->addChild(pOther));
  ASSERT_TRUE(pGate->addChild(pTimer));
  pSwitch->assignActive(true);
  pGate->m_uMode = 4;
  pTimer->m_uSeconds = 3;
  pTimer->m_uTicks = 9;
  auto pButton = make<ButtonController>(0x14);
  auto pElectric = make<ElectricMotor>(0x20);
  auto pPetrol = make<PetrolMotor>(0x21);
  for (uint32_t u = 0; u < 2; ++u) {
    auto pBearing = std::make_shared<RotationalJoint>(0x30 + u, Uuid(), 0u);
    m_creations.addJoint(pBearing);
    ASSERT_TRUE(pElectric->addChildJoint(pBearing));
    // One bearing forward and one reversed, so that a direction written for the wrong joint shows
    // in the bytes.
    if (u == 1) {
      ASSERT_TRUE(pElectric->toggleChildJointReversed(pBearing));
    }
  }
  auto pLone = std::make_shared<RotationalJoint>(0x40, Uuid(), 0u);
  m_creations.addJoint(pLone);
  ASSERT_TRUE(pPetrol->addChildJoint(pLone));
  ASSERT_TRUE(pPetrol->toggleChildJointReversed(pLone));
  // More links than are kept in the object: the values go one by one.
  auto pWide = make<LogicController>(0x50);
  for (uint32_t u = 0; u < 7; ++u)
    ASSERT_TRUE(pWide->addChild(make<LogicController>(0x51 + u)));
  pWide->assignActive(true);
  pWide->m_uMode = 2;
  auto pMany = make<ElectricMotor>(0x60);
  for (uint32_t u = 0; u < 6; ++u) {
    auto pBearing = std::make_shared<RotationalJoint>(0x61 + u, Uuid(), 0u);
    m_creations.addJoint(pBearing);
    ASSERT_TRUE(pMany->addChildJoint(pBearing));
    // Bearings 0, 2 and 4 are reversed, so neighbouring links differ in direction.
    if (u % 2 == 0) {
      ASSERT_TRUE(pMany->toggleChildJointReversed(pBearing));
    }
  }
  // The largest record that fits one word: an engine's joint count, bearing, direction and gear.
  pPetrol->m_uGear = 0xFE;
  auto pIdle = make<PetrolMotor>(0x70);
  auto pLoneGate = make<LogicController>(0x71);
  // The highest mode that fits beside the active flag: 0x7F with 0x80 gives a state byte of 0xFF.
  pLoneGate->m_uMode = 0x7F;
  pLoneGate->assignActive(true);
  const std::pair<const char*, std::shared_ptr<ControllerBase>> kinds[] = {
      {"switch, two gates", pSwitch},
      {"gate, one timer", pGate},
      {"gate, no links", pLoneGate},
      {"gate, seven gates", pWide},
      {"timer", pTimer},
      {"button", pButton},
      {"engine, no bearing", pIdle},
      {"engine, two bearings", pElectric},
      {"engine, one bearing", pPetrol},
      {"engine, six bearings", pMany}};
  for (const auto& [szName, p] : kinds) {
    // The three forms tried are an update to a client, a create for a client and a create in a
    // save.
    for (const auto& [bDatabase, bCreate] : {std::pair{false, false}, {false, true}, {true, true}}) {
      // Lead-ins of every shift, near the start and up to and across the end of the in-object
      // buffer.
      std::vector<uint32_t> vecLeads;
      for (uint32_t u = 0; u < 16; ++u)
        vecLeads.push_back(u);
      // Starts 150 bits before the end of the buffer and goes 9 bits past it. Steps of 3 still
      // reach all eight positions within a byte, because 3 and 8 share no factor.
      for (uint32_t u = BitStream::kInlineBits - 150; u < BitStream::kInlineBits + 10; u += 3)
        vecLeads.push_back(u);
      for (uint32_t uLeadBits : vecLeads) {
        SCOPED_TRACE(std::string(szName) + (bDatabase ? ", save" : "") + (bCreate ? ", create" : "") +
                     ", lead " + std::to_string(uLeadBits));
        BitStream fast, general;
        // The lead-in repeats 0, 1, 0, 0, 1. With ones and zeros mixed, a record that disturbs the
        // bits before it in a shared byte changes the result.
        for (uint32_t i = 0; i < uLeadBits; ++i) {
          fast.WriteBool((i * 7 + 3) % 5 < 2);
          general.WriteBool((i * 7 + 3) % 5 < 2);
        }
        p->writeNetState(fast, bDatabase, bCreate, 0);
        // Naming the base class switches off the virtual call, so this runs the general writer on
        // the same object, while the line above runs the kind's own.
        p->ControllerBase::writeNetState(general, bDatabase, bCreate, 0);
        // The bit counts are compared first because the byte vectors are rounded up to whole
        // bytes: records of 17 and 24 bits would both give three. A mismatch ends the test here,
        // as the later comparisons would mean little.
        ASSERT_EQ(fast.GetNumberOfBitsUsed(), general.GetNumberOfBitsUsed());
        EXPECT_EQ(bytesOf(fast), bytesOf(general));
        // A value written after the record lands on the same bits.
        fast.Write(uint32_t(0xA5C3E1F0u));
        general.Write(uint32_t(0xA5C3E1F0u));
        EXPECT_EQ(bytesOf(fast), bytesOf(general));
      }
    }
  }
}

} // namespace record_tests
