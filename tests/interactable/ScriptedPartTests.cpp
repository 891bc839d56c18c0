// The outputs a scripted part's script sets: held until the end of the tick, marked changed as the
// part's output types say, and carried by its state records.
#include "PartFixture.h"

namespace scripted_part_tests {

using namespace parttest;

namespace {

class ScriptedPartTest : public PartTest {};

TEST_F(ScriptedPartTest, OutputsSetDuringATickAreSeenFromItsEnd) {
  struct Row {
    const char* szName;
    uint32_t uOutput;
    std::vector<bool> vecActive; // setActive calls within the tick
    std::vector<float> vecPower; // setPower calls within the tick
    bool bActive;
    float fPower;
    int32_t iChanges; // revisions the calls add
  };
  const Row rows[] = {
      {"on", ConnectionType::Logic, {true}, {}, true, 0.0f, 1},
      {"on then off again", ConnectionType::Logic, {true, false}, {}, false, 0.0f, 2},
      {"the same state twice", ConnectionType::Logic, {true, true}, {}, true, 0.0f, 1},
      {"power on a power output",
       ConnectionType::Logic | ConnectionType::Power,
       {},
       {0.5f, 0.5f},
       false,
       0.5f,
       1},
      {"power on a logic output is kept quietly", ConnectionType::Logic, {}, {0.5f, -1.0f}, false, -1.0f, 0},
  };
  uint32_t uId = 1;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.szName);
    auto pPart = make<ScriptController>(uId++);
    pPart->m_uConnectionTypeOut = r.uOutput;
    auto pChild = make<LogicController>(uId++);
    pChild->m_uMode = 1;
    ASSERT_TRUE(pPart->addChild(pChild));
    const int32_t iRevision = pPart->getRevision();
    for (bool b : r.vecActive)
      pPart->setActive(b);
    for (float f : r.vecPower)
      pPart->setPower(f);
    EXPECT_EQ(pPart->getRevision() - iRevision, r.iChanges);
    // Within the tick the child still reads the old outputs.
    EXPECT_FALSE(pPart->isActive());
    EXPECT_FLOAT_EQ(pPart->getPower(), 0.0f);
    pChild->tick();
    pPart->postTick();
    pChild->postTick();
    EXPECT_FALSE(pChild->isActive());
    EXPECT_EQ(pPart->isActive(), r.bActive);
    EXPECT_FLOAT_EQ(pPart->getPower(), r.fPower);
    pChild->tick();
    pChild->postTick();
    EXPECT_EQ(pChild->isActive(), r.bActive);
  }
}

TEST_F(ScriptedPartTest, PowerTravelsOnlyWhereTheOutputCarriesItAndAlwaysInSaves) {
  struct Row {
    uint32_t uOutput;
    bool bDatabase;
    Bytes state; // after the two empty link counts
  };
  const Row rows[] = {
      // The active bit, the power (0.5) when present, then no containers.
      {ConnectionType::Logic, false, {0x80, 0x00}},
      {ConnectionType::Power, false, {0x9F, 0x80, 0x00, 0x00, 0x00, 0x00}},
      {ConnectionType::Logic, true, {0x9F, 0x80, 0x00, 0x00, 0x00, 0x00}}, // saves carry it anyway
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.uOutput << (r.bDatabase ? " saved" : " sent"));
    ScriptController part(1);
    part.m_uConnectionTypeOut = r.uOutput;
    part.setActive(true);
    part.setPower(0.5f);
    part.postTick();
    BitStream stream;
    part.writeNetState(stream, r.bDatabase, false, 0);
    Bytes want{0, 0};
    want.insert(want.end(), r.state.begin(), r.state.end());
    EXPECT_EQ(bytesOf(stream), want);
  }
}

// A part read back from a save keeps its outputs through the host's next end of tick, although
// its script has set nothing yet.
TEST_F(ScriptedPartTest, ASavedPartKeepsItsOutputsPastTheFirstTick) {
  ScriptController saved(1);
  saved.m_uConnectionTypeOut = ConnectionType::Power;
  saved.setActive(true);
  saved.setPower(0.5f);
  saved.postTick();
  BitStream stream;
  saved.writeNetState(stream, true, false, 0);

  ScriptController loaded(1);
  loaded.m_uConnectionTypeOut = ConnectionType::Power;
  loaded.readState(stream, true);
  ASSERT_TRUE(loaded.isActive());
  loaded.postTick();
  EXPECT_TRUE(loaded.isActive());
  EXPECT_FLOAT_EQ(loaded.getPower(), 0.5f);
}

TEST_F(ScriptedPartTest, APartOnALiftDropsWhatItsScriptSet) {
  auto pPart = make<ScriptController>(1);
  pPart->m_uConnectionTypeOut = ConnectionType::Power;
  pPart->setActive(true);
  pPart->setPower(0.75f);
  pPart->postTick();
  pPart->setActive(true);
  pPart->onPlacedOnLift();
  pPart->postTick();
  EXPECT_FALSE(pPart->isActive());
  EXPECT_FLOAT_EQ(pPart->getPower(), 0.0f);
}

} // namespace

} // namespace scripted_part_tests
