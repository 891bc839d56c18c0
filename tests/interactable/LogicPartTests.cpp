// Switches, buttons, logic gates and timers in circuits: modes, the one-tick delay of every link,
// the timer's delay line, its lights and its saved form.
#include "PartFixture.h"

#include "body/Lift.h"
#include "body/LiftManager.h"
#include "network/UniqueIdProvider.h"
#include "support/AssertCapture.h"
#include "support/NetworkFakes.h"

#include <json/value.h>

#include <optional>

namespace logic_part_tests {

using namespace parttest;

namespace {

class LogicPartTest : public PartTest {
protected:
  // A gate with n switch parents, of which the first k are on (published).
  std::shared_ptr<LogicController> gateOver(uint32_t n, uint32_t k, uint8_t uMode) {
    auto pGate = make<LogicController>(1000 + m_uNext++);
    pGate->m_uMode = uMode;
    for (uint32_t i = 0; i < n; ++i) {
      auto pSwitch = make<LeverController>(2000 + m_uNext++);
      pSwitch->assignActive(i < k);
      EXPECT_TRUE(pSwitch->addChild(pGate));
    }
    return pGate;
  }
  uint32_t m_uNext = 0;
};

TEST_F(LogicPartTest, EachModeCombinesItsParentsOneTickLate) {
  struct Row {
    uint8_t uMode;
    uint32_t n, k;
    bool bOn;
  } rows[] = {
      // No parents is off in every mode.
      {0, 0, 0, false}, {3, 0, 0, false}, {4, 0, 0, false},
      {5, 0, 0, false}, {0, 3, 3, true},  {0, 3, 2, false}, // and
      {1, 3, 1, true},  {1, 3, 0, false},                   // or
      {2, 3, 3, true},  {2, 4, 2, false},                   // xor: odd count
      {3, 3, 3, false}, {3, 3, 2, true},                    // nand
      {4, 2, 0, true},  {4, 2, 1, false},                   // nor
      {5, 4, 2, true},  {5, 3, 1, false}, {5, 2, 0, true},  // xnor: even count
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << int(r.uMode) << ", " << r.k << " of " << r.n);
    auto pGate = gateOver(r.n, r.k, r.uMode);
    pGate->tick();
    // Computed, not yet published: a child reading it now still sees the old output.
    EXPECT_FALSE(pGate->isActive());
    pGate->postTick();
    EXPECT_EQ(pGate->isActive(), r.bOn);
    EXPECT_EQ(pGate->isActiveBitChanged(), r.bOn);
    EXPECT_EQ(pGate->getUvFrameIndex(), r.uMode + (r.bOn ? 6u : 0u));
  }
}

TEST_F(LogicPartTest, AModePastFiveKeepsTheOutput) {
  auto pGate = gateOver(1, 1, 1);
  runTicks(1);
  ASSERT_TRUE(pGate->isActive());
  pGate->m_uMode = 7;
  m_vecOrder[1]->removeChild(std::shared_ptr<ControllerBase>(pGate));
  runTicks(1);
  EXPECT_FALSE(pGate->isActive()); // no parents: off whatever the mode
  auto pKept = gateOver(1, 1, 9);
  pKept->m_bNextActive = true;
  pKept->tick();
  pKept->postTick();
  EXPECT_TRUE(pKept->isActive());
  EXPECT_EQ(pKept->getUvFrameIndex(), 15u);
}

// Parents are held weakly: one destroyed goes from its children's lists, one that went with its
// whole creation (its lists cleared without telling) stays listed but reads as off. The parents
// after it must keep their places either way.
TEST_F(LogicPartTest, ParentsThatGoReadAsOffAndTheOthersKeepTheirPlaces) {
  struct Row {
    const char* szName;
    uint8_t uMode;
    bool bTellChildren; // destroyed (it lets go of its children) or removed with its creation
    bool bOn;
  } rows[] = {
      {"and, first of three destroyed", 0, true, true},
      {"and, first of three gone with its creation", 0, false, false},
      {"or, first of three gone with its creation", 1, false, true},
      {"xor, first of three destroyed", 2, true, false},
      {"xnor, first of three gone with its creation", 5, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.szName);
    auto pGate = std::make_shared<LogicController>(1);
    NetObj::setSelf(pGate);
    pGate->m_uMode = r.uMode;
    std::vector<std::shared_ptr<LeverController>> vecSwitches;
    for (uint32_t i = 0; i < 3; ++i) {
      vecSwitches.push_back(std::make_shared<LeverController>(10 + i));
      NetObj::setSelf(vecSwitches.back());
      vecSwitches.back()->assignActive(true);
      ASSERT_TRUE(vecSwitches.back()->addChild(pGate));
    }
    if (!r.bTellChildren) vecSwitches[0]->detachForRemoval(1);
    vecSwitches.erase(vecSwitches.begin());
    EXPECT_EQ(pGate->getParentCount(), r.bTellChildren ? 2u : 3u);
    pGate->tick();
    pGate->postTick();
    EXPECT_EQ(pGate->isActive(), r.bOn);
    // The survivors are still the gate's parents, in their places.
    vecSwitches[1]->assignActive(false);
    pGate->tick();
    pGate->postTick();
    EXPECT_EQ(pGate->isActive(),
              LogicController::combine(r.uMode, uint32_t(pGate->getParentCount()), 1, false));
  }
}

// Every link adds one tick whatever order the parts tick in.
TEST_F(LogicPartTest, AChainTurnsOnTwoTicksAfterTheSwitchInEitherOrder) {
  for (bool bReversed : {false, true}) {
    SCOPED_TRACE(bReversed ? "reversed" : "link order");
    m_vecOrder.clear();
    const uint32_t uBase = bReversed ? 10 : 20;
    auto pSwitch = make<LeverController>(uBase);
    auto pFirst = make<LogicController>(uBase + 1);
    auto pSecond = make<LogicController>(uBase + 2);
    pFirst->m_uMode = pSecond->m_uMode = 1;
    ASSERT_TRUE(pSwitch->addChild(pFirst));
    ASSERT_TRUE(pFirst->addChild(pSecond));
    pSwitch->assignActive(true); // published by the settings message between ticks
    runTicks(1, bReversed);
    EXPECT_TRUE(pFirst->isActive());
    EXPECT_FALSE(pSecond->isActive());
    runTicks(1, bReversed);
    EXPECT_TRUE(pSecond->isActive());
  }
}

// Emptying the manager (leaving a game) lets every linked part go, whichever of two linked parts
// comes first by id: each is released only once all of them are marked for destroying.
TEST_F(LogicPartTest, EmptyingTheManagerReleasesLinkedPartsWithEveryLinkAlreadyMarked) {
  struct Row {
    const char* szName;
    uint32_t uSwitchId, uFirstGateId, uSecondGateId;
  } rows[] = {
      {"parents before children", 10, 11, 12},
      {"children before parents", 22, 21, 20},
      {"a gate between its parent and child", 31, 30, 32},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.szName);
    auto pSwitch = make<LeverController>(r.uSwitchId);
    auto pFirst = make<LogicController>(r.uFirstGateId);
    auto pSecond = make<LogicController>(r.uSecondGateId);
    ASSERT_TRUE(pSwitch->addChild(pFirst));
    ASSERT_TRUE(pFirst->addChild(pSecond));
    AssertCapture asserts;
    m_creations.removeAll();
    EXPECT_TRUE(asserts.empty()) << asserts.texts().front();
    for (const auto& p :
         {std::static_pointer_cast<ControllerBase>(pSwitch), std::static_pointer_cast<ControllerBase>(pFirst),
          std::static_pointer_cast<ControllerBase>(pSecond)})
      EXPECT_TRUE(p->wantsDestroyOrUnload()) << p->getId();
    EXPECT_TRUE(pFirst->getChildControllers().empty());
    EXPECT_EQ(m_creations.getController(r.uSwitchId), nullptr);
  }
}

TEST_F(LogicPartTest, ThreeNorGatesInARingToggleTogetherEveryTick) {
  std::shared_ptr<LogicController> gates[3];
  for (uint32_t i = 0; i < 3; ++i) {
    gates[i] = make<LogicController>(10 + i);
    gates[i]->m_uMode = 4;
  }
  for (uint32_t i = 0; i < 3; ++i)
    ASSERT_TRUE(gates[i]->addChild(gates[(i + 1) % 3]));
  for (bool bExpected : {true, false, true, false}) {
    runTicks(1);
    for (const auto& pGate : gates)
      EXPECT_EQ(pGate->isActive(), bExpected);
  }
}

TEST_F(LogicPartTest, ABlueprintGateTakesItsModeThroughTheSettingsPath) {
  auto pGate = gateOver(2, 1, 0);
  Json::Value object;
  object["mode"] = 4;
  object["active"] = true;
  pGate->readJson(object, 1, 4, {});
  EXPECT_TRUE(pGate->isActive());
  EXPECT_EQ(pGate->getMode(), 0); // until the host's own client sends it
  ASSERT_TRUE(pGate->hasSettingsChanged());
  ASSERT_TRUE(sendSettings(*pGate));
  EXPECT_EQ(pGate->getMode(), 4);
  EXPECT_FALSE(pGate->hasSettingsChanged());
}

TEST_F(LogicPartTest, AButtonHitByAShotIsOnForOneTick) {
  auto pButton = make<ButtonController>(1);
  auto pGate = make<LogicController>(2);
  pGate->m_uMode = 1;
  ASSERT_TRUE(pButton->addChild(pGate));
  pButton->onProjectile(LuaProjectileHitArgs{});
  runTicks(1);
  EXPECT_TRUE(pButton->isActive());
  runTicks(1);
  EXPECT_FALSE(pButton->isActive());
  EXPECT_TRUE(pGate->isActive());
  runTicks(1);
  EXPECT_FALSE(pGate->isActive());
}

// ---- timer ----

class TimerTest : public PartTest {
protected:
  void SetUp() override {
    PartTest::SetUp();
    m_pButton = make<ButtonController>(1);
    m_pTimer = make<TimerController>(2);
    ASSERT_TRUE(m_pButton->addChild(m_pTimer));
  }
  // One tick in frame order with the button's published output as given.
  void tickWith(bool bOn) {
    m_pButton->assignActive(bOn);
    m_pTimer->tick();
    m_pTimer->postTick();
  }
  std::shared_ptr<ButtonController> m_pButton;
  std::shared_ptr<TimerController> m_pTimer;
};

TEST_F(TimerTest, TheOutputRepeatsThePulseAfterTheDelay) {
  struct Row {
    uint8_t uSeconds, uTicks;
    uint32_t uPulse; // ticks the parent stays on
  } rows[] = {{0, 0, 3}, {0, 5, 1}, {0, 5, 4}, {1, 3, 2}, {59, 40, 1}};
  for (const Row& r : rows) {
    const uint32_t d = r.uSeconds * 40u + r.uTicks;
    SCOPED_TRACE(testing::Message() << "delay " << d << ", pulse " << r.uPulse);
    m_pTimer->clearLine();
    m_pTimer->assignActive(false);
    m_pTimer->m_bNextActive = false;
    m_pTimer->m_uSeconds = r.uSeconds;
    m_pTimer->m_uTicks = r.uTicks;
    std::vector<uint32_t> vecOn;
    for (uint32_t t = 0; t < d + r.uPulse + 5; ++t) {
      tickWith(t < r.uPulse);
      if (m_pTimer->isActive()) vecOn.push_back(t);
    }
    // A value read in tick N is published at the end of tick N + d.
    std::vector<uint32_t> vecExpected;
    for (uint32_t t = 0; t < r.uPulse; ++t)
      vecExpected.push_back(t + d);
    EXPECT_EQ(vecOn, vecExpected);
  }
}

TEST_F(TimerTest, TheLightsShowTheTenthsOfTheLine) {
  // Delay 0: all or nothing with the output.
  tickWith(true);
  EXPECT_EQ(m_pTimer->computeDisplay(), 1023);
  tickWith(false);
  EXPECT_EQ(m_pTimer->computeDisplay(), 0);
  // Delay 5, a one-tick pulse: the light steps through segments floor(k * 5 / 10).
  m_pTimer->m_uTicks = 5;
  m_pTimer->clearLine();
  tickWith(true); // enters at 5, shifted to 4
  EXPECT_EQ(m_pTimer->m_uDisplayMask, (1u << (9 - 8)) | (1u << (9 - 9)));
  tickWith(false); // at 3
  EXPECT_EQ(m_pTimer->m_uDisplayMask, (1u << (9 - 6)) | (1u << (9 - 7)));
  tickWith(false); // at 2
  EXPECT_EQ(m_pTimer->m_uDisplayMask, (1u << (9 - 4)) | (1u << (9 - 5)));
  // Delay 2400: position 2400 is used, the tenth holds 240 positions.
  m_pTimer->m_uSeconds = 59;
  m_pTimer->m_uTicks = 40;
  m_pTimer->clearLine();
  tickWith(true);
  EXPECT_TRUE(m_pTimer->getLineBit(2399));
  EXPECT_EQ(m_pTimer->m_uDisplayMask, 1u);
}

TEST_F(TimerTest, ValuesPastTheWindowNeverReachTheLine) {
  // A settings message of 255 seconds and 255 ticks from a client.
  BitStream stream;
  stream.Write1();
  stream.Write1();
  stream.Write(uint8_t(255));
  stream.Write(uint8_t(255));
  ASSERT_TRUE(m_pTimer->readSettings(stream, 0));
  EXPECT_EQ(m_pTimer->m_uSeconds, 59);
  EXPECT_EQ(m_pTimer->m_uTicks, 40);
  EXPECT_LT(m_pTimer->getDelay(), TimerController::kLineBits);
  for (uint32_t t = 0; t < 3; ++t)
    tickWith(true);
  EXPECT_TRUE(m_pTimer->getLineBit(2400 - 1));
  // The same from a blueprint, of any version.
  Json::Value object;
  object["seconds"] = 200;
  object["ticks"] = 99;
  m_pTimer->readJson(object, 1, 2, {});
  EXPECT_EQ(m_pTimer->m_uPendingSeconds, 59);
  EXPECT_EQ(m_pTimer->m_uPendingTicks, 40);
}

TEST_F(TimerTest, OlderBlueprintsCountedTicksFromZero) {
  struct Row {
    int iSeconds, iTicks;
    uint8_t uSeconds, uTicks;
  } rows[] = {{3, 40, 4, 1}, {59, 40, 59, 40}, {0, 7, 0, 8}, {2, 0, 2, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.iSeconds << " s " << r.iTicks << " ticks");
    Json::Value object;
    object["seconds"] = r.iSeconds;
    object["ticks"] = r.iTicks;
    m_pTimer->readJson(object, 1, 2, {});
    EXPECT_EQ(m_pTimer->m_uPendingSeconds, r.uSeconds);
    EXPECT_EQ(m_pTimer->m_uPendingTicks, r.uTicks);
  }
  Json::Value current;
  current["ticks"] = 7;
  m_pTimer->readJson(current, 1, 3, {});
  EXPECT_EQ(m_pTimer->m_uPendingTicks, 7);
}

TEST_F(TimerTest, TheSavedLineCarriesTheSignalsInFlight) {
  m_pTimer->m_uSeconds = 1;
  tickWith(true);
  tickWith(false);
  tickWith(true);
  BitStream saved;
  m_pTimer->writeDatabaseData(saved, true);
  m_pTimer->writeNetState(saved, true, true, 0);
  auto pLoaded = make<TimerController>(3, false);
  ASSERT_TRUE(pLoaded->readDatabaseData(saved, true));
  pLoaded->readState(saved, true);
  EXPECT_EQ(pLoaded->m_uSeconds, 1);
  uint8_t arrSaved[TimerController::kLineBytes], arrLoaded[TimerController::kLineBytes];
  m_pTimer->getLineBytes(arrSaved);
  pLoaded->getLineBytes(arrLoaded);
  EXPECT_TRUE(std::equal(std::begin(arrLoaded), std::end(arrLoaded), arrSaved));
  // The creation record says it is the first: the line it brought stays.
  EXPECT_TRUE(pLoaded->getLineBit(37));
  EXPECT_TRUE(pLoaded->getLineBit(39));
  // Compressed: size, then the LZ4 block; a damaged block is refused.
  BitStream bad;
  bad.Write(uint32_t(0));
  bad.Write(uint8_t(0));
  bad.Write(uint16_t(4));
  bad.Write(uint32_t(0xFFFFFFFFu));
  auto pBad = make<TimerController>(4, false);
  EXPECT_FALSE(pBad->readDatabaseData(bad, true));
}

TEST_F(TimerTest, ANewDelayDropsTheSignalsInFlight) {
  m_pTimer->m_uTicks = 3;
  for (uint32_t t = 0; t < 4; ++t)
    tickWith(true);
  ASSERT_TRUE(m_pTimer->isActive());
  m_pTimer->setPendingTicks(10);
  EXPECT_FALSE(m_pTimer->hasSettingsChanged()); // the slider must be still for 0.1 s
  m_pTimer->updateVisuals(0.05f);
  EXPECT_FALSE(m_pTimer->hasSettingsChanged());
  m_pTimer->updateVisuals(0.06f);
  ASSERT_TRUE(m_pTimer->hasSettingsChanged());
  ASSERT_TRUE(sendSettings(*m_pTimer));
  EXPECT_EQ(m_pTimer->m_uTicks, 10);
  EXPECT_FALSE(m_pTimer->isActive());
  EXPECT_TRUE(m_pTimer->isLineEmpty());
}

// The line kept as a ring must behave, tick for tick, as a 304-byte line shifted towards bit 0: the
// output, the lights and the saved bytes, also after its head has gone round the ring.
TEST_F(TimerTest, TheLineMatchesAShiftedLineOverManyTicks) {
  struct Row {
    uint8_t uSeconds, uTicks;
    uint32_t uPeriod, uOn; // the parent is on for uOn ticks of every uPeriod
  } rows[] = {{0, 0, 3, 1}, {0, 7, 5, 2}, {1, 24, 97, 30}, {15, 0, 700, 1}, {59, 40, 1301, 650}};
  for (const Row& r : rows) {
    const uint32_t d = r.uSeconds * 40u + r.uTicks;
    SCOPED_TRACE(testing::Message() << "delay " << d);
    m_pTimer->m_uSeconds = r.uSeconds;
    m_pTimer->m_uTicks = r.uTicks;
    m_pTimer->clearLine();
    m_pTimer->assignActive(false);
    m_pTimer->m_bNextActive = false;
    uint8_t arrShifted[TimerController::kLineBytes] = {};
    auto bit = [&](uint32_t i) { return ((arrShifted[i >> 3] >> (i & 7)) & 1) != 0; };
    for (uint32_t t = 0; t < 3 * TimerController::kLineBits + 11; ++t) {
      const bool bIn = t % r.uPeriod < r.uOn;
      if (bIn) arrShifted[d >> 3] |= uint8_t(1u << (d & 7));
      const bool bOut = bit(0);
      for (uint32_t i = 0; i + 1 < TimerController::kLineBytes; ++i)
        arrShifted[i] = uint8_t((arrShifted[i] >> 1) | (arrShifted[i + 1] << 7));
      arrShifted[TimerController::kLineBytes - 1] >>= 1;
      uint16_t uLights = 0;
      for (uint32_t k = 0; k < 10; ++k) {
        const uint32_t uFirst = k * d / 10, uCount = d < 10 ? 1 : d / 10;
        bool bOn = false;
        for (uint32_t i = uFirst; i < uFirst + uCount; ++i)
          bOn = bOn || bit(i);
        if (bOn) uLights |= uint16_t(1u << (9 - k));
      }
      tickWith(bIn);
      ASSERT_EQ(m_pTimer->isActive(), bOut) << "tick " << t;
      if (d > 0) {
        ASSERT_EQ(m_pTimer->m_uDisplayMask, uLights) << "tick " << t;
      }
      if (t % 601 == 0 || t + 1 == 3 * TimerController::kLineBits + 11) {
        uint8_t arrRecord[TimerController::kLineBytes];
        m_pTimer->getLineBytes(arrRecord);
        ASSERT_TRUE(std::equal(std::begin(arrRecord), std::end(arrRecord), arrShifted)) << "tick " << t;
        ASSERT_EQ(m_pTimer->isLineEmpty(), std::all_of(std::begin(arrShifted), std::end(arrShifted),
                                                       [](uint8_t u) { return u == 0; }));
      }
    }
    // A line loaded from its bytes goes on from where the saved one was.
    uint8_t arrRecord[TimerController::kLineBytes];
    m_pTimer->getLineBytes(arrRecord);
    auto pLoaded = make<TimerController>(50, false);
    pLoaded->setLineBytes(arrRecord);
    for (uint32_t i = 0; i < TimerController::kLineBits; i += 37)
      ASSERT_EQ(pLoaded->getLineBit(i), bit(i)) << "bit " << i;
    EXPECT_FALSE(pLoaded->getLineBit(TimerController::kLineBits));
  }
}

} // namespace

namespace {

// On the host a switch whose body is put on a lift turns off; a client leaves its parts to the host.
TEST_F(LogicPartTest, ASwitchOnABodyPutOnALiftTurnsOffOnTheHost) {
  UniqueIdProvider ids;
  LiftManager lifts;
  struct Case {
    const char* szName;
    bool bHost;
    bool bOnAfter;
  };
  const Case arrCases[] = {{"host", true, false}, {"client", false, true}};
  int32_t iBody = 10;
  for (const Case& c : arrCases) {
    auto pSwitch = make<LeverController>(4000 + uint32_t(iBody));
    pSwitch->assignActive(true);
    std::shared_ptr<ChildShape> pShape = host(*pSwitch, iBody);
    std::shared_ptr<Lift> pLift = lifts.createLift(uint64_t(iBody), 1, Vec3(0.0f), 0);
    ASSERT_TRUE(pLift) << c.szName;
    std::optional<ScopedRole> role;
    if (!c.bHost) role.emplace(ScopedRole::Client, 2);
    pLift->placeBody(m_creations.getBody(iBody));
    EXPECT_EQ(pSwitch->isActive(), c.bOnAfter) << c.szName;
    ++iBody;
  }
}

TEST_F(TimerTest, ATimerWhoseParentWentWithItsCreationTakesNoMoreSignals) {
  auto pSwitch = std::make_shared<LeverController>(10);
  NetObj::setSelf(pSwitch);
  auto pTimer = make<TimerController>(11);
  pTimer->m_uTicks = 2;
  ASSERT_TRUE(pSwitch->addChild(pTimer));
  pSwitch->assignActive(true);
  pSwitch->detachForRemoval(1);
  pSwitch.reset();
  ASSERT_EQ(pTimer->getParentCount(), 1u);
  for (int i = 0; i < 4; ++i) {
    pTimer->tick();
    pTimer->postTick();
    EXPECT_FALSE(pTimer->isActive());
  }
}

} // namespace

} // namespace logic_part_tests
