// A client tool's animation machines: the current state fades in over the machine's blend time
// while the others fade out, a finished state hands over to its next one, a reversed switch starts
// where the reversed state would have been; the third-person machine plays its states on the
// character that holds the tool (and on no other), its "idle" the tool's movement animations; a
// tool event goes to the host and is played only when it comes back.
#include "Boltvale/player/ToolAnimationMachine.h"
#include "Boltvale/net/CharacterManagerClient.h"
#include "Boltvale/player/ClientTool.h"
#include "Boltvale/player/HandbookTool.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/player/WeldTool.h"
#include "Resources/ResourceManager.h"
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "character/AnimationComponents.h"
#include "character/Character.h"
#include "character/ThirdPersonAnimation.h"
#include "core/blob/BlobData.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "core/task/ThreadContext.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManager.h"
#include "renderer/RenderStateManager.h"
#include "visualization/CharacterGraphics.h"

#include "support/LogCapture.h"
#include "support/NetworkFakes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace tool_animation_machine_test {

namespace {

// A tool of that player (owners are set on the host).
std::shared_ptr<Tool> toolOf(uint32_t uId, int32_t iPlayer) {
  auto pTool = std::make_shared<Tool>(uId, Uuid::fromString("e0000000-0000-4000-8000-00000000000e"));
  ScopedRole asHost(ScopedRole::Host, 1);
  pTool->setPlayerId(iPlayer);
  return pTool;
}

ToolAnimationState state(float fDuration, const std::string& sNext = {}, bool bLooping = false,
                         float fBlendTime = 0.2f) {
  ToolAnimationState s;
  s.sAnimation = "anim";
  s.fDuration = fDuration;
  s.sNext = sNext;
  s.bLooping = bLooping;
  s.fBlendTime = fBlendTime;
  return s;
}

class EquippedTool : public ClientTool {
public:
  EquippedTool() { onAction("equip", true); }
};

} // namespace

// One update of the third-person machine, case by case: the states' weights, times and the
// current state afterwards.
TEST(ToolAnimationMachineTest, TheCurrentStateFadesInTheOthersOutAndAFinishedOneHandsOver) {
  struct Expect {
    const char* szState;
    float fWeight, fTime;
  };
  struct Row {
    const char* szWhat;
    std::function<void(ToolAnimationMachine&, ClientTool&)> fnSetUp;
    float fDt;
    std::string sCurrentAfter;
    float fBlendAfter;
    std::vector<Expect> vecExpect;
  };
  const Row rows[] = {
      {"blend time 0: the current state is whole at once, the others gone",
       [](ToolAnimationMachine& m, ClientTool&) {
         m.m_mapStates["a"] = state(1.0f);
         m.m_mapStates["b"] = state(1.0f);
         m.m_mapStates["b"].fWeight = 1.0f;
         m.setState("a", 0.0f);
       },
       0.016f,
       "a",
       0.0f,
       {{"a", 1.0f, 0.016f}, {"b", 0.0f, 0.016f}}},
      {"blend time 0.2: a quarter in 0.05 s each way",
       [](ToolAnimationMachine& m, ClientTool&) {
         m.m_mapStates["a"] = state(1.0f);
         m.m_mapStates["b"] = state(1.0f);
         m.m_mapStates["b"].fWeight = 1.0f;
         m.setState("a", 0.2f);
       },
       0.05f,
       "a",
       0.2f,
       {{"a", 0.25f, 0.05f}, {"b", 0.75f, 0.05f}}},
      {"a finished state hands over: its next starts at 0 with the finished one's blend time",
       [](ToolAnimationMachine& m, ClientTool&) {
         m.m_mapStates["use"] = state(0.1f, "after", false, 0.3f);
         m.m_mapStates["after"] = state(1.0f);
         m.m_mapStates["after"].fTime = 0.7f;
         m.setState("use", 0.0f);
       },
       0.1f,
       "after",
       0.3f,
       {{"use", 1.0f, 0.1f}, {"after", 0.0f, 0.0f}}},
      {"a looping state never hands over",
       [](ToolAnimationMachine& m, ClientTool&) {
         m.m_mapStates["loop"] = state(0.1f, "after", true);
         m.setState("loop", 0.0f);
       },
       0.5f,
       "loop",
       0.0f,
       {{"loop", 1.0f, 0.5f}}},
      {"a finished state without a next makes the empty name current, a state of its own",
       [](ToolAnimationMachine& m, ClientTool&) {
         m.m_mapStates["use"] = state(0.1f);
         m.setState("use", 0.0f);
       },
       0.2f,
       "",
       0.2f,
       {{"use", 1.0f, 0.2f}, {"", 0.0f, 0.0f}}},
      {"a state without animation data finishes on its first update",
       [](ToolAnimationMachine& m, ClientTool&) {
         m.m_mapStates["empty"] = ToolAnimationState{};
         m.m_mapStates["empty"].sNext = "idle";
         m.m_mapStates["idle"] = state(1.0f, {}, true);
         m.setState("empty", 0.1f);
       },
       0.016f,
       "idle",
       0.2f,
       {{"empty", 0.16f, 0.016f}, {"idle", 0.0f, 0.0f}}},
      {"an unequipped tool's machine stands still",
       [](ToolAnimationMachine& m, ClientTool& tool) {
         m.m_mapStates["a"] = state(1.0f);
         m.setState("a", 0.2f);
         tool.onAction("unequip", true);
       },
       0.05f,
       "a",
       0.2f,
       {{"a", 0.0f, 0.0f}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    EquippedTool tool;
    ToolAnimationMachine& machine = tool.getTpMachine();
    row.fnSetUp(machine, tool);
    tool.updateTpAnimations(row.fDt);
    EXPECT_EQ(machine.m_sCurrent, row.sCurrentAfter);
    EXPECT_FLOAT_EQ(machine.m_fBlendTime, row.fBlendAfter);
    EXPECT_EQ(machine.m_mapStates.size(), row.vecExpect.size());
    for (const Expect& expect : row.vecExpect) {
      SCOPED_TRACE(expect.szState);
      ASSERT_EQ(machine.m_mapStates.count(expect.szState), 1u);
      EXPECT_NEAR(machine.m_mapStates[expect.szState].fWeight, expect.fWeight, 1e-5f);
      EXPECT_NEAR(machine.m_mapStates[expect.szState].fTime, expect.fTime, 1e-5f);
    }
  }
}

// Switching states by name: unknown names change nothing; a switch reversing the current state
// starts the target mirrored and blends over 0.2 s.
TEST(ToolAnimationMachineTest, SwitchesTakeOnlyStatesAndAReversedOneStartsMirrored) {
  EquippedTool tool;
  ToolAnimationMachine& m = tool.getTpMachine();
  m.m_mapStates["equip"] = state(2.0f);
  m.m_mapStates["unequip"] = state(1.0f);
  EXPECT_FALSE(m.setState("Equip", 0.0f)) << "names are exact";
  EXPECT_FALSE(m.switchReversing("equip", "gone", 0.0f));
  EXPECT_EQ(m.m_sCurrent, "");

  ASSERT_TRUE(m.setState("unequip", 0.5f));
  m.m_mapStates["unequip"].fTime = 0.3f; // 30 % of its second
  ASSERT_TRUE(m.switchReversing("equip", "unequip", 0.0f));
  EXPECT_EQ(m.m_sCurrent, "equip");
  EXPECT_NEAR(m.m_mapStates["equip"].fTime, 1.4f, 1e-5f) << "70 % of its two seconds";
  EXPECT_FLOAT_EQ(m.m_fBlendTime, 0.2f);
  EXPECT_FLOAT_EQ(m.m_mapStates["equip"].fWeight, 0.0f) << "it blends in";

  // Not reversing the current state: the target starts at 0, whole at once with blend time 0.
  m.m_mapStates["other"] = state(1.0f);
  m.m_mapStates["unequip"].fTime = 0.5f;
  ASSERT_TRUE(m.switchReversing("unequip", "other", 0.0f));
  EXPECT_EQ(m.m_sCurrent, "unequip");
  EXPECT_FLOAT_EQ(m.m_mapStates["unequip"].fTime, 0.0f);
  EXPECT_FLOAT_EQ(m.m_mapStates["unequip"].fWeight, 1.0f);
  EXPECT_FLOAT_EQ(m.m_fBlendTime, 0.0f);
  // Reversed from the state's end: the target starts at its beginning.
  m.m_mapStates["unequip"].fTime = 1.5f;
  ASSERT_TRUE(m.switchReversing("equip", "unequip", 0.7f));
  EXPECT_FLOAT_EQ(m.m_mapStates["equip"].fTime, 0.0f) << "clamped";
}

// Movement slots are addressed by their exact names; a wrong one is warned of.
TEST(ToolAnimationMachineTest, AMovementSlotIsNamedExactly) {
  LogCapture log;
  EquippedTool tool;
  tool.setMovementAnimation("idleRelaxed", "relaxed");
  tool.setMovementAnimation("swimBwd", "back");
  tool.setMovementAnimation("Idle", "wrong");
  const auto& slots = tool.getTpMachine().m_arrMovement;
  EXPECT_EQ(slots[ToolAnimationMachine::IdleRelaxed], "relaxed");
  EXPECT_EQ(slots[ToolAnimationMachine::SwimBwd], "back");
  EXPECT_EQ(slots[ToolAnimationMachine::Idle], "");
  EXPECT_TRUE(log.warned("There is no movement animation by the name: Idle"));
}

// The first-person machine runs for the local player's tool alone, at each state's speed; a
// finished state without a next drops out and stays current.
TEST(ToolAnimationMachineTest, TheFirstPersonMachineRunsForTheLocalPlayersToolAlone) {
  LogCapture log(LogCapture::Asserts::Apart);
  MyPlayer me(5);
  for (int32_t iOwner : {5, 6}) {
    SCOPED_TRACE(iOwner == 5 ? "the local player's tool" : "another player's");
    const std::shared_ptr<Tool> pTool = toolOf(70, iOwner);
    EquippedTool tool;
    tool.initialize(pTool);
    ToolAnimationMachine& m = tool.getFpMachine();
    m.m_mapStates["use"] = state(0.5f);
    m.m_mapStates["use"].fSpeed = 2.0f;
    m.setState("use", 0.0f);
    tool.updateFpAnimations(0.3f);
    const bool bLocal = iOwner == 5;
    EXPECT_EQ(tool.isLocalPlayerTool(), bLocal);
    EXPECT_NEAR(m.m_mapStates["use"].fTime, bLocal ? 0.6f : 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(m.m_mapStates["use"].fWeight, 0.0f) << "finished (or never started)";
    EXPECT_EQ(m.m_sCurrent, "use");
  }
  EXPECT_TRUE(log.asserts().empty());
}

namespace {

// A player's character drawn on this machine, holding tool 70 of that player (a tool the tool
// manager knows).
class HeldToolTest : public ::testing::Test {
protected:
  static constexpr int32_t kPlayer = 3, kCharacter = 40, kTool = 70;
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    DirectoryManager::addKey("$GAME_DATA", std::string(szData ? szData : "data") + "/Data");
    DirectoryManager::addKey("$CACHE_DATA", m_cache.path().string());
    ToolDefinition definition;
    definition.uuid = kToolUuid;
    definition.element["uuid"] = kToolUuid.toString();
    m_tools.addToolDefinition(definition);
    m_players.addPlayer(kPlayer)->m_iCharacterId = kCharacter;
    m_characters.setVisibleWorld(0);
    m_pCharacter = std::make_shared<Character>(kCharacter);
    m_pCharacter->m_position = Vec3(0.0f, 0.0f, 0.7f);
    // The player's character, as the host marks it when the player takes it.
    m_pCharacter->m_bIsPlayer = true;
    m_pCharacter->m_iOwnerId = kPlayer;
    hold(kTool);
    m_characters.addCharacter(m_pCharacter);
    m_pTool = toolOf(uint32_t(kTool), kPlayer);
    m_tool.initialize(m_pTool);
    m_pGraphics = m_characters.getCharacterGraphics(kCharacter);
  }
  void hold(int32_t iTool) {
    m_pCharacter->m_uidHeldItem = kToolUuid;
    m_pCharacter->m_iHeldItemValue = iTool;
  }
  // Frames of the drawn character, the tool's machine first.
  void run(float fSeconds) {
    for (int i = 0; i < int(fSeconds * 60.0f + 0.5f); ++i) {
      m_tool.updateTpAnimations(1.0f / 60.0f);
      m_characters.update(1.0f / 60.0f);
      m_characters.frameUpdate(1.0f / 60.0f);
    }
  }
  ThirdPersonAnimation& layer() { return *m_pGraphics->getAnimatedCharacter()->m_pThirdPersonAnimation; }
  // The right hand's height above the model's feet (the model's y is up).
  float handHeight() {
    return m_pGraphics->getMesh()
        ->getSkeleton()
        ->getBoneAnimatedTransform(SkeletonResource::hashName("jnt_right_hand"))[3]
        .y;
  }

  const Uuid kToolUuid = Uuid::fromString("e0000000-0000-4000-8000-00000000000e");
  DirectoryManager m_directories;
  TempDir m_cache;
  RenderStateManager m_render;
  ResourceManager m_resources{0};
  ToolManager m_tools;
  PlayerManager m_players;
  CharacterManagerClient m_characters;
  std::shared_ptr<Character> m_pCharacter;
  std::shared_ptr<Tool> m_pTool;
  EquippedTool m_tool;
  std::shared_ptr<CharacterGraphics> m_pGraphics;
};

} // namespace

// A state made from one of the character's animations takes its length; played as the current
// state it raises the arm that holds the tool, which comes down once the state has handed over to
// the movement "idle" — and a character holding another tool plays none of this tool's states.
TEST_F(HeldToolTest, TheCurrentStateIsPlayedOnTheCharacterThatHoldsTheTool) {
  ASSERT_TRUE(m_pGraphics && m_pGraphics->getMesh() && m_pGraphics->getMesh()->getSkeleton());
  ToolAnimationMachine& m = m_tool.getTpMachine();
  ToolAnimationState use = m_tool.makeTpAnimationState("smallhammer_use");
  EXPECT_EQ(use.sAnimation, "smallhammer_use");
  EXPECT_NEAR(use.fDuration, 0.45f, 1e-3f);
  EXPECT_FALSE(use.bLooping);
  EXPECT_TRUE(m_tool.makeTpAnimationState("no_such_animation").sAnimation.empty());
  EXPECT_TRUE(m_tool.makeTpAnimationState("crowbar_idle").bLooping);
  use.sNext = "idle";
  m.m_mapStates["use"] = use;
  m.m_mapStates["idle"] = ToolAnimationState{};
  m.m_mapStates["idle"].bLooping = true;
  run(0.5f);
  EXPECT_EQ(layer().getEquippedTool(), kTool);
  const float fRest = handHeight();
  {
    // The hand that holds the tools is the character's right one.
    const Skeleton& skeleton = *m_pGraphics->getMesh()->getSkeleton();
    const Mat4 model =
        Transform(m_pGraphics->getModelPosition(), m_pGraphics->getModelRotation(), Vec3(1.0f)).makeMatrix();
    const Vec3 hand(model *
                    skeleton.getBoneAnimatedTransform(SkeletonResource::hashName("jnt_right_hand"))[3]);
    const Vec3 facing = m_pGraphics->getModelRotation() * Vec3(0.0f, 0.0f, 1.0f);
    const Vec3 right = glm::cross(facing, Vec3(0.0f, 0.0f, 1.0f));
    EXPECT_GT(glm::dot(hand - m_pGraphics->getModelPosition(), right), 0.15f);
  }

  struct Row {
    const char* szWhat;
    int32_t iHeld;
    bool bRaised;
  } const rows[] = {{"held: the arm swings", kTool, true},
                    {"another tool held: nothing plays", kTool + 1, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    hold(row.iHeld);
    run(0.3f);
    ASSERT_TRUE(m.setState("use", 0.05f));
    run(0.2f);
    const SkeletonAnimation* pState = layer().getAnimation("smallhammer_use");
    ASSERT_NE(pState, nullptr);
    if (row.bRaised) {
      EXPECT_TRUE(pState->bActive);
      EXPECT_NEAR(pState->fTime, m.m_mapStates["use"].fTime, 1e-4f) << "the state's own time";
      EXPECT_GT(handHeight(), fRest + 0.3f) << "the arm is raised";
    } else {
      EXPECT_NEAR(handHeight(), fRest, 0.05f);
    }
    run(0.6f);
    EXPECT_EQ(m.m_sCurrent, "idle");
    EXPECT_NEAR(handHeight(), fRest, 0.05f) << "the arm down again";
  }
}

// The "idle" state plays the tool's movement slots, each weighted by the character's own movement
// weight; the relaxed idle shares the idle after 6 s in it.
TEST_F(HeldToolTest, TheIdleStatePlaysTheMovementSlotsByHowTheCharacterMoves) {
  ASSERT_TRUE(m_pGraphics && m_pGraphics->getMesh());
  run(0.5f);
  MovementAnimationOutputs& outputs = m_pGraphics->getAnimatedCharacter()->m_pShared->m_outputs;
  struct Row {
    const char* szWhat;
    bool bRelaxedSet;
    float fIdleTime;
    float fIdle, fRun; // the character's weights
    float fWeight;     // of the state
    float fPlayedIdle, fPlayedRelaxed, fPlayedRun;
  } const rows[] = {
      {"standing", false, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
      {"half idle, half running, at half weight", false, 1.0f, 0.5f, 0.5f, 0.5f, 0.25f, 0.0f, 0.25f},
      {"no relaxed idle: the idle at any time", false, 30.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
      {"relaxed idle set, before 6 s", true, 5.9f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
      {"relaxed idle set, 6.1 s: half each", true, 6.1f, 1.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.0f},
      {"relaxed idle set, 6.2 s: the relaxed one whole", true, 6.2f, 0.8f, 0.0f, 1.0f, 0.0f, 0.8f, 0.0f},
  };
  // The tool's own animations in the slots (the hand tools' of the shipped body).
  m_tool.setMovementAnimation("idle", "crowbar_idle");
  m_tool.setMovementAnimation("runFwd", "smallhammer_use");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    m_tool.setMovementAnimation("idleRelaxed", row.bRelaxedSet ? "impactdriver_use" : "");
    outputs.fIdle = row.fIdle;
    outputs.fRun = row.fRun;
    outputs.fRunPhase = 0.1f;
    m_tool.updateMovementAnimation(row.fIdleTime, row.fWeight);
    const auto weight = [&](const char* szName) {
      const SkeletonAnimation* pState = layer().getAnimation(szName);
      return pState && pState->bActive ? pState->fWeight : 0.0f;
    };
    EXPECT_NEAR(weight("crowbar_idle"), row.fPlayedIdle, 1e-4f);
    EXPECT_NEAR(weight("impactdriver_use"), row.fPlayedRelaxed, 1e-4f);
    EXPECT_NEAR(weight("smallhammer_use"), row.fPlayedRun, 1e-4f);
    if (row.fPlayedRun > 0.0f) {
      EXPECT_NEAR(layer().getAnimation("smallhammer_use")->fTime, 0.1f, 1e-4f);
    }
  }
}

// A tool event leaves for the host keyed by the tool's id and is not played at once: the machine
// plays it when the host hands it back (through the tool manager's onAction(name, true)).
TEST_F(HeldToolTest, AToolEventGoesToTheHostAndIsNotPlayedAtOnce) {
  constexpr uint64_t kHostUser = 99, kMe = 7;
  GenericDataManager client;
  BlobDataManager host(13, 14, 27, 28);
  host.addUser(kMe);
  struct Recording : EquippedTool {
    std::vector<std::string> vecActions;
    bool onAction(const std::string& sName, bool bFromServer) override {
      vecActions.push_back(sName + (bFromServer ? " from the host" : ""));
      return ClientTool::onAction(sName, bFromServer);
    }
  } tool;
  tool.initialize(m_pTool);
  tool.vecActions.clear();
  RecordingSend send;
  {
    ScopedRole asClient(ScopedRole::Client, kMe);
    tool.sendEvent("swing");
    EXPECT_TRUE(tool.vecActions.empty()) << "not at send time";
    client.writeClientMessages(send, kHostUser);
  }
  for (const SentMessage& message : send.take()) {
    BitStream stream(message.bytes.data(), uint32_t(message.bytes.size()), false);
    uint8_t uId = 0;
    stream.Read(uId);
    host.receiveFromClient(kMe, stream);
  }
  std::vector<std::string> vecReceived;
  BlobData::forEachRequest(
      host, ToolManagerBase::kToolEventChannel,
      [&](const BlobDataKey& key, uint16_t uWorld, uint64_t uSender, const uint8_t* pData, uint32_t uSize) {
        vecReceived.push_back(std::to_string(key.getInt()) + " " + std::to_string(uWorld) + " " +
                              std::to_string(uSender) + " " +
                              std::string(reinterpret_cast<const char*>(pData), uSize));
      });
  EXPECT_EQ(vecReceived, std::vector<std::string>{"70 65534 7 swing"});
}

// A built-in tool picked up before its owner's character is seen holding it: the character took
// none of its models then and its states were made without their animations (no lengths). Once
// the character holds it the tool gives the models again, and its states take the lengths of the
// animations that came with them, so a pick-up plays for its length instead of handing over at
// once.
TEST_F(HeldToolTest, AToolPickedUpBeforeItsCharacterHoldsItGetsItsModelsAndLengthsOnceItDoes) {
  ASSERT_TRUE(m_pGraphics && m_pGraphics->getMesh());
  LogCapture log(LogCapture::Asserts::Apart);
  MyPlayer other(kPlayer + 1); // the tool is another player's: third person only
  // The character takes new models at once in a task that may rebuild its skeleton.
  const ThreadContext before = tls_threadContext;
  tls_threadContext = ThreadContext::Synchronized;
  struct Row {
    const char* szKind;
    std::function<std::shared_ptr<ClientTool>()> fnMake;
    const char* szPickUp; // the "equip" state's animation
  } const rows[] = {
      {"weld", [] { return std::make_shared<WeldTool>(); }, "weldtool_pickup"},
      {"handbook", [] { return std::make_shared<HandbookTool>(); }, "handbook_pickup"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szKind);
    hold(kTool + 1);
    run(0.1f);
    ASSERT_EQ(layer().getEquippedTool(), kTool + 1);
    const std::shared_ptr<ClientTool> pKind = row.fnMake();
    pKind->initialize(m_pTool);
    pKind->onAction("equip", true);
    ToolAnimationMachine& m = pKind->getTpMachine();
    ASSERT_EQ(m.m_mapStates.count("equip"), 1u);
    EXPECT_EQ(m.m_mapStates["equip"].fDuration, 0.0f) << "made before the character held the tool";
    EXPECT_EQ(layer().getAnimation(row.szPickUp), nullptr);
    hold(kTool);
    const auto frame = [&] {
      pKind->update(1.0f / 60.0f);
      m_characters.update(1.0f / 60.0f);
      m_characters.frameUpdate(1.0f / 60.0f);
    };
    for (int i = 0; i < 600 && m.m_mapStates["equip"].fDuration <= 0.0f; ++i)
      frame();
    EXPECT_NE(layer().getAnimation(row.szPickUp), nullptr) << "the models were given again";
    EXPECT_GT(m.m_mapStates["equip"].fDuration, 0.1f);
    EXPECT_GT(m.m_mapStates["idle"].fDuration, 0.0f);
    EXPECT_TRUE(m.m_mapStates["idle"].bLooping);
    // Picked up again now: the pick-up runs for its length before the idle takes over.
    ASSERT_TRUE(m.setState("equip", 0.0f));
    frame();
    EXPECT_EQ(m.m_sCurrent, "equip");
    for (int i = 0; i < 600 && m.m_sCurrent == "equip"; ++i)
      frame();
    EXPECT_EQ(m.m_sCurrent, "idle");
    pKind->onAction("unequip", true);
  }
  tls_threadContext = before;
}

} // namespace tool_animation_machine_test
