// What the local player's aim and use key reach beyond standing parts: the look ray through the
// drawn physics world (a part on a moving creation), harvestables, other characters and the
// player's own lift, the player script's interaction callback, carrying, and the use of a part
// through the bearing it drives.
#include "Boltvale/hud/HudGui2.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/net/Client2ServerEvents.h"
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/partguis/LiftGui.h"
#include "Boltvale/player/ClientTool.h"
#include "Boltvale/player/MyPlayer.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/GameMode.h"
#include "core/UuidConstants.h"
#include "core/input/InputEvent.h"
#include "core/io/BitStream.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/AudioManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManagerBase.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartControllers.h"
#include "network/RequestRecords.h"
#include "request/ImportExportRequests.h"
#include "script/LuaCallbacks.h"
#include "script/LuaManager.h"
#include "shape/ShapeManager.h"
#include "support/AssertCapture.h"
#include "support/LogCapture.h"
#include "support/PhysicsTestWorld.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcContentKinds.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace local_interaction_test {

namespace {

constexpr int32_t kPlayer = 3, kCharacter = 40, kOther = 41;
constexpr uint64_t kUser = 77;

template <typename Record> void giveCallback(Record& record, const char* szName) {
  for (size_t i = 0; i < Record::kCallbacks.size(); ++i)
    if (std::strcmp(Record::kCallbacks[i], szName) == 0) record.arrHas[i] = 1;
}

// A part that notes what the player does with it.
class UseProbe : public ControllerBase {
public:
  explicit UseProbe(uint32_t uId) : ControllerBase(uId, 4) {}
  bool canInteract(const std::shared_ptr<Character>&) const override { return true; }
  bool onInteract(const std::shared_ptr<Character>&) override { return note("use"); }
  bool onInteractRelease(const std::shared_ptr<Character>&) override { return note("release"); }
  bool canInteractThroughJoint(const std::shared_ptr<Character>&) const override { return bThroughJoint; }
  bool onInteractThroughJoint(const std::shared_ptr<Character>& p, const std::shared_ptr<Joint>& j) override {
    return note(
        ("joint " + std::to_string(j ? j->getId() : 0) + (p && p->getId() == kCharacter ? "" : "?")).c_str());
  }
  bool note(const char* szWhat) {
    sLog += std::string(sLog.empty() ? "" : ",") + szWhat;
    return true;
  }
  bool bThroughJoint = true;
  std::string sLog;
};

InputEvent key(int32_t iKey, bool bReleased) {
  InputEvent event;
  event.eKind = InputEventKind::Key;
  event.key.iVirtualKey = iKey;
  event.key.iReleased = bReleased ? 1 : 0;
  return event;
}

RaycastResult aimAt(PhysicsProxyType eType, uint32_t uObject, uint32_t uChild = 0) {
  RaycastResult target;
  target.valid = 1;
  target.type = eType;
  target.objectId = uObject;
  target.childIndex = uChild;
  return target;
}

// One queued script callback: its class, script and the interaction arguments.
struct Queued {
  uint8_t uClass;
  int32_t iRef;
  int32_t iCharacter;
  uint8_t bPressed;
  bool operator==(const Queued&) const = default;
};

class LocalInteractionTest : public ::testing::Test {
protected:
  LocalInteractionTest() {
    m_bindings.setDefaults();
    m_pCharacter = std::make_shared<Character>(kCharacter);
    m_pCharacter->m_uWorldId = 1;
    m_characters.addCharacter(m_pCharacter);
    m_pPlayer = m_players.addPlayer(kPlayer);
    m_pPlayer->m_iCharacterId = kCharacter;
    m_pPlayer->m_uUserId = kUser;
    m_pPlayer->m_iScriptRef = 5;
    giveCallback(m_pPlayer->m_scriptClass, "client_onInteract");
    m_pWorld = std::make_shared<World>(uint16_t(1));
    m_worlds.addWorld(m_pWorld);
    m_pWorld->m_pPhysics = m_scene.m_pPhysics;
    m_worlds.setGameMode(1);
  }
  std::shared_ptr<UseProbe> probe(uint32_t uId) {
    auto p = std::make_shared<UseProbe>(uId);
    NetObj::setSelf(p);
    m_creations.addController(uId, p);
    return p;
  }
  // Every record queued since the last call, in order.
  std::vector<Queued> takeQueued() {
    std::vector<Queued> vecOut;
    const LuaManager::CallBuffer& buffer = m_lua.getWriteBuffer();
    for (uint64_t u = m_uRead; u + sizeof(LuaCallRecordHeader) <= buffer.m_uUsed;) {
      LuaCallRecordHeader header;
      std::memcpy(&header, buffer.m_pStorage + u, sizeof(header));
      u += sizeof(header);
      LuaInteractArgs args{-99, 99};
      if (header.uDataSize == sizeof(args)) std::memcpy(&args, buffer.m_pStorage + u, sizeof(args));
      vecOut.push_back({header.uClassId, header.iScriptRef, args.iCharacterId, args.bState});
      u += header.uDataSize;
      m_uRead = u;
    }
    return vecOut;
  }
  // One frame of use with that aim: the key events, then the player's use steps.
  void frame(const std::vector<InputEvent>& vecEvents, const RaycastResult& target) {
    for (const InputEvent& event : vecEvents)
      event.key.iReleased ? m_player.onKeyReleased(event) : m_player.onKeyPressed(event);
    m_player.updateUse(target);
    m_player.updateTinker(target);
    if (m_player.getUseState() == MyPlayer::kButtonPressed) m_player.interactThroughJoint(target);
    m_player.endButtonFrame();
  }

  TestScene m_scene;
  WorldManager m_worlds;
  std::shared_ptr<World> m_pWorld;
  KeyBindings m_bindings;
  LuaManager m_lua;
  CreationManager m_creations;
  PlayerManager m_players;
  CharacterManager m_characters;
  HarvestableManager m_harvestables;
  LiftManager m_lifts;
  ContainerManager2 m_containers;
  ToolManagerBase m_tools;
  InGameGuiManager m_gui;
  std::shared_ptr<Character> m_pCharacter;
  std::shared_ptr<Player> m_pPlayer;
  MyPlayer m_player{kPlayer};
  uint64_t m_uRead = 0;
};

// A creation moving through the world: its part is used once the aim finds it where it is drawn.
TEST_F(LocalInteractionTest, APartOnAMovingCreationCanBeUsed) {
  m_scene.addGround();
  auto pBody = std::make_shared<DynamicBody>(1u);
  pBody->setWorldId(1);
  NetObj::setSelf(pBody);
  btCompoundShape* pCompound = m_scene.compound();
  pCompound->addChildShape(btTransform::getIdentity(), m_scene.box(0.125f, 0.125f, 0.125f));
  pCompound->addChildShape(at(0.0f, 0.0f, 0.25f), m_scene.box(0.125f, 0.125f, 0.125f));
  // Beside the aim, moving across it without falling.
  auto pProxy = m_scene.addBody(1, pCompound, at(-1.5f, 3.0f, 0.575f), 10.0f);
  ASSERT_TRUE(m_creations.addBody(pBody, pProxy));
  for (uint32_t i = 0; i < 2; ++i) {
    auto pShape = std::make_shared<ChildShape>(500 + i, Uuid(), Vec3i(0, 0, int32_t(i)), Vec3i(0, 0, 1),
                                               Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0xFFFFFFFFu);
    NetObj::setSelf(pShape);
    m_creations.addChildShape(pShape);
    m_creations.mergeIntoBody(pShape, pBody);
  }
  auto pPart = probe(9);
  m_creations.getBodyChildShapes(1)[0]->m_uControllerId = 9;
  btRigidBody* pRigid = pProxy->m_pDynamicsWorldRigidBody;
  ASSERT_NE(pRigid, nullptr);
  pRigid->setGravity(btVector3(0, 0, 0));
  pRigid->setLinearVelocity(btVector3(2.0f, 0, 0));
  pRigid->setActivationState(DISABLE_DEACTIVATION);

  // The eye is at (0, -0.25, 0.575) (the character's middle at the origin, its height 1.4) looking
  // along +y: the part is not in view yet.
  m_player.update(0.025f);
  EXPECT_FALSE(m_player.getLookTarget().valid && m_player.getLookTarget().type == PhysicsProxyType::Body);

  const auto drawnX = [&] {
    return pProxy->m_pInterpolatedRaycastCollisionObject->getWorldTransform().getOrigin().x();
  };
  for (int i = 0; i < 200 && drawnX() < 0.0f; ++i)
    m_scene.frame();
  ASSERT_GE(drawnX(), 0.0f) << "the creation moved";
  ASSERT_LT(drawnX(), 0.1f);

  m_player.onKeyPressed(key('E', false));
  m_player.update(0.025f);
  const RaycastResult& aim = m_player.getLookTarget();
  ASSERT_TRUE(aim.valid);
  EXPECT_EQ(aim.type, PhysicsProxyType::Body);
  EXPECT_EQ(aim.objectId, 1u);
  EXPECT_EQ(aim.childIndex, 0u);
  EXPECT_NEAR(float(aim.pointWorld.y()), 2.875f, 0.02f); // its near face, within the shapes' margin
  EXPECT_EQ(pPart->sLog, "use");
  EXPECT_EQ(m_player.getInteractedId(), 9);

  // It moves on out of the aim: let go.
  for (int i = 0; i < 200 && drawnX() < 0.5f; ++i)
    m_scene.frame();
  m_player.update(0.025f);
  EXPECT_EQ(pPart->sLog, "use,release");
}

// What the HUD offers for the shape the player aims at: Refine (the use key) on a harvest part, and
// Pick up (the attack key) on a shape the host would hand over, only with a limited inventory and
// outside the challenge modes.
TEST_F(LocalInteractionTest, TheHudOffersRefineOnAHarvestPartAndPickUpWhereALimitedInventoryCarries) {
  const Uuid kOre = Uuid::fromString("c0000000-0000-4000-8000-0000000000a1");
  const Uuid kCrate = Uuid::fromString("c0000000-0000-4000-8000-0000000000a2");
  const Uuid kBlock = Uuid::fromString("c0000000-0000-4000-8000-0000000000a3");
  ShapeManager shapes;
  for (const auto& [uuid, uFlags] :
       {std::pair{kOre, uint32_t(ShapeFlag::Harvest)}, std::pair{kCrate, uint32_t(ShapeFlag::CarryItem)},
        std::pair{kBlock, uint32_t(ShapeFlag::Block)}}) {
    ShapeDefinition& def = shapes.m_shapeMap[uuid];
    def.m_uuid = uuid;
    def.m_uFlags = uFlags;
  }
  GameScript game;
  // One body of three cubes along x; the body is moved so that the aimed one is straight ahead.
  auto pBody = std::make_shared<DynamicBody>(1u);
  pBody->setWorldId(1);
  NetObj::setSelf(pBody);
  btCompoundShape* pCompound = m_scene.compound();
  for (int i = 0; i < 3; ++i)
    pCompound->addChildShape(at(2.0f * float(i), 0.0f, 0.0f), m_scene.box(0.125f, 0.125f, 0.125f));
  auto pProxy = m_scene.addBody(1, pCompound, at(0.0f, 3.0f, 0.575f), 0.0f, 0);
  ASSERT_TRUE(m_creations.addBody(pBody, pProxy));
  const Uuid arrKinds[] = {kOre, kCrate, kBlock};
  for (uint32_t i = 0; i < 3; ++i) {
    auto pShape = std::make_shared<ChildShape>(600 + i, arrKinds[i], Vec3i(8 * int32_t(i), 0, 0),
                                               Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0xFFFFFFFFu);
    NetObj::setSelf(pShape);
    m_creations.addChildShape(pShape);
    m_creations.mergeIntoBody(pShape, pBody);
  }
  m_scene.frame();
  const auto keyOf = [&](int iAction) { return m_bindings.makeBindingGlyphText(iAction, 0, true); };
  const std::string sRefine =
      HudGui2::composeLine({"", keyOf(KeyBindings::kActionUse), "#{INTERACTION_REFINE}"});
  const std::string sPickUp =
      HudGui2::composeLine({"", keyOf(KeyBindings::kActionAttack), "#{INTERACTION_PICK_UP}"});
  struct Row {
    const char* szName;
    int iShape;
    bool bLimited;
    uint32_t uGameMode;
    std::string sFirst, sSecond;
  };
  const Row rows[] = {
      {"a harvest part offers Refine", 0, false, 1, sRefine, ""},
      {"and no pick-up: a limited inventory does not carry it", 0, true, 1, sRefine, ""},
      {"a carry item with a limited inventory offers Pick up", 1, true, 1, sPickUp, ""},
      {"without a limited inventory it offers nothing", 1, false, 1, "", ""},
      {"nor in a challenge", 1, true, 5, "", ""},
      {"nor while building a challenge", 1, true, 6, "", ""},
      {"a plain block offers nothing", 2, true, 1, "", ""},
  };
  HudGui2& hud = m_gui.getHud();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    game.m_gameClass.bEnableLimitedInventory = row.bLimited ? 1 : 0;
    m_worlds.setGameMode(row.uGameMode);
    btCollisionObject* pDrawn = pProxy->m_pInterpolatedRaycastCollisionObject;
    pDrawn->setWorldTransform(at(-2.0f * float(row.iShape), 3.0f, 0.575f));
    m_scene.physics().getInterpolatedRaycastWorld()->updateSingleAabb(pDrawn);
    m_player.update(0.025f);
    ASSERT_TRUE(m_player.getLookTarget().valid);
    ASSERT_EQ(m_player.getLookTarget().type, PhysicsProxyType::Body);
    ASSERT_EQ(m_player.getLookTarget().childIndex, uint32_t(row.iShape));
    hud.update(0.016f);
    EXPECT_EQ(hud.getShownLines()[0], row.sFirst);
    EXPECT_EQ(hud.getShownLines()[1], row.sSecond);
  }
}

// The crosshair's highlight follows whatever the aim is on that the player can work on: a body of
// shapes (not one the game's rules keep from erasing), a joint of such a body, a usable part even on
// a kept body (a scripted one only when its script takes the use), the own lift outside survival,
// a character or harvestable whose script takes the player (a character that is going too).
TEST_F(LocalInteractionTest, TheCrosshairHighlightsWhatTheAimIsOnAndThePlayerMayWorkOn) {
  const Uuid kBlock = Uuid::fromString("c0000000-0000-4000-8000-0000000000b1");
  const Uuid kScripted = Uuid::fromString("c0000000-0000-4000-8000-0000000000b2");
  ShapeManager shapes;
  for (const Uuid& uuid : {kBlock, kScripted}) {
    ShapeDefinition& def = shapes.m_shapeMap[uuid];
    def.m_uuid = uuid;
    def.m_uFlags = ShapeFlag::Block;
  }
  GameScript game;
  auto pBody = std::make_shared<DynamicBody>(1u);
  pBody->setWorldId(1);
  NetObj::setSelf(pBody);
  ASSERT_TRUE(m_creations.addBody(pBody, nullptr));
  // Shape 0 a plain block, 1 a part that is used, 2 and 3 scripted parts with and without a use.
  const Uuid arrKinds[] = {kBlock, kBlock, kScripted, kScripted};
  for (uint32_t i = 0; i < 4; ++i) {
    auto pShape = std::make_shared<ChildShape>(700 + i, arrKinds[i], Vec3i(int32_t(i), 0, 0), Vec3i(0, 0, 1),
                                               Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0xFFFFFFFFu);
    NetObj::setSelf(pShape);
    m_creations.addChildShape(pShape);
    m_creations.mergeIntoBody(pShape, pBody);
  }
  const auto& vecShapes = m_creations.getBodyChildShapes(1);
  probe(9);
  vecShapes[1]->m_uControllerId = 9;
  for (uint32_t i = 2; i < 4; ++i) {
    auto pScript = std::make_shared<ScriptController>(10 + i);
    NetObj::setSelf(pScript);
    m_creations.addController(10 + i, pScript);
    if (i == 2) giveCallback(pScript->m_scriptClassValues, "client_onInteract");
    giveCallback(pScript->m_scriptClassValues, "client_canInteract");
    pScript->_setHostChildShape(vecShapes[i]);
    vecShapes[i]->m_uControllerId = 10 + i;
  }
  auto pEmpty = std::make_shared<DynamicBody>(2u); // a body whose shapes have all gone
  pEmpty->setWorldId(1);
  NetObj::setSelf(pEmpty);
  ASSERT_TRUE(m_creations.addBody(pEmpty, nullptr));
  auto pJoint = std::make_shared<RotationalJoint>(50, Uuid(), 0xFFFFFFFFu);
  NetObj::setSelf(pJoint);
  pJoint->setBodyA(pBody);
  ASSERT_TRUE(m_creations.addJoint(pJoint));
  auto pLoose = std::make_shared<RotationalJoint>(51, Uuid(), 0xFFFFFFFFu); // on no body
  NetObj::setSelf(pLoose);
  ASSERT_TRUE(m_creations.addJoint(pLoose));
  auto pOther = std::make_shared<Character>(kOther);
  m_characters.addCharacter(pOther);
  pOther->m_iScriptRef = 11;
  giveCallback(pOther->m_scriptClass, "client_onInteract");
  auto pGoing = std::make_shared<Character>(kOther + 1);
  m_characters.addCharacter(pGoing);
  pGoing->m_iScriptRef = 12;
  giveCallback(pGoing->m_scriptClass, "client_onInteract");
  m_characters.removeCharacter(kOther + 1);
  auto pTree = std::make_shared<Harvestable>(31, uint16_t(1));
  NetObj::setSelf(pTree);
  m_harvestables.addHarvestable(pTree, "", "");
  pTree->m_iScriptRef = 8;
  pTree->m_bCanInteract = true;
  auto pFelled = std::make_shared<Harvestable>(32, uint16_t(1)); // being removed
  NetObj::setSelf(pFelled);
  m_harvestables.addHarvestable(pFelled, "", "");
  pFelled->m_iScriptRef = 9;
  pFelled->m_bCanInteract = true;
  pFelled->m_bRemoved = true;
  auto pLift = std::make_shared<Lift>(60, uint16_t(1), kUser);
  NetObj::setSelf(pLift);
  ASSERT_TRUE(m_lifts.addLift(pLift));

  constexpr uint32_t kCreative = 1, kCustom = 15;
  struct Row {
    const char* szName;
    RaycastResult target;
    bool bRules; // the game script enables restrictions
    bool bKept;  // the body's erase restriction is set
    uint32_t uMode;
    uint32_t uCustomBase;
    bool bHighlight;
  };
  const Row rows[] = {
      {"a block of a creation", aimAt(PhysicsProxyType::Body, 1, 0), false, true, kCreative, 0, true},
      {"the same body kept by the rules", aimAt(PhysicsProxyType::Body, 1, 0), true, true, kCreative, 0,
       false},
      {"a body the rules do not keep", aimAt(PhysicsProxyType::Body, 1, 0), true, false, kCreative, 0, true},
      {"a body without shapes", aimAt(PhysicsProxyType::Body, 2, 0), false, false, kCreative, 0, false},
      {"a body that is gone", aimAt(PhysicsProxyType::Body, 3, 0), false, false, kCreative, 0, false},
      {"a usable part of a kept body", aimAt(PhysicsProxyType::Body, 1, 1), true, true, kCreative, 0, true},
      {"a scripted part that takes the use", aimAt(PhysicsProxyType::Body, 1, 2), true, true, kCreative, 0,
       true},
      {"a scripted part that only answers whether it could be used", aimAt(PhysicsProxyType::Body, 1, 3),
       true, true, kCreative, 0, false},
      {"a joint of a creation", aimAt(PhysicsProxyType::Joint, 50), false, false, kCreative, 0, true},
      {"a joint of a kept body", aimAt(PhysicsProxyType::Joint, 50), true, true, kCreative, 0, false},
      {"a joint on no body", aimAt(PhysicsProxyType::Joint, 51), false, false, kCreative, 0, false},
      {"a character whose script takes the player", aimAt(PhysicsProxyType::Character, kOther), false, false,
       kCreative, 0, true},
      {"a character that is going", aimAt(PhysicsProxyType::Character, kOther + 1), false, false, kCreative,
       0, true},
      {"a harvestable", aimAt(PhysicsProxyType::Harvestable, 31), false, false, kCreative, 0, true},
      {"a harvestable being removed", aimAt(PhysicsProxyType::Harvestable, 32), false, false, kCreative, 0,
       false},
      {"the own lift", aimAt(PhysicsProxyType::Lift, 60), false, false, kCreative, 0, true},
      {"the own lift in survival", aimAt(PhysicsProxyType::Lift, 60), false, false,
       MyPlayer::kGameModeSurvival, 0, false},
      {"the own lift in a custom game on survival", aimAt(PhysicsProxyType::Lift, 60), false, false, kCustom,
       uint32_t(BuiltInContent::Survival), false},
      {"the own lift in a custom game on creative", aimAt(PhysicsProxyType::Lift, 60), false, false, kCustom,
       uint32_t(BuiltInContent::Creative), true},
      {"the ground", aimAt(PhysicsProxyType::TerrainSurface, 0), false, false, kCreative, 0, false},
  };
  HudGui2& hud = m_gui.getHud();
  const CustomGameSettings customBefore = g_rigworkCustomGameSettings;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    game.m_gameClass.bEnableRestrictions = row.bRules ? 1 : 0;
    pBody->m_uRestrictions = row.bKept ? ShapeRestriction::Erase : 0;
    m_worlds.setGameMode(row.uMode);
    g_rigworkCustomGameSettings.m_eBaseGameContent = row.uCustomBase;
    EXPECT_EQ(hud.addAimedHints(row.target), row.bHighlight);
    hud.update(0.016f); // the frame's lines go
  }
  g_rigworkCustomGameSettings = customBefore;
}

TEST_F(LocalInteractionTest, TheLookRayFindsTheNearestHitOrNothing) {
  const float fNan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    const char* szName;
    Vec3 origin, direction;
    uint16_t uWorld;
    bool bHit;
    float fZ; // where it hits
  };
  const Row rows[] = {
      {"down where the world has no ground", Vec3(0, 0, 1.6f), Vec3(0, 0, -7.5f), 1, false, 0.0f},
      {"a standing block above the ground", Vec3(5, 5, 3.0f), Vec3(0, 0, -7.5f), 1, true, 1.125f},
      {"a world without physics", Vec3(0, 0, 1.6f), Vec3(0, 0, -7.5f), 2, false, 0.0f},
      {"no length", Vec3(0, 0, 1.6f), Vec3(0.0f), 1, false, 0.0f},
      {"not a number", Vec3(fNan, 0, 1.6f), Vec3(0, 0, -7.5f), 1, false, 0.0f},
      {"out of reach", Vec3(0, 0, 9.0f), Vec3(0, 0, -7.5f), 1, false, 0.0f},
  };
  m_worlds.addWorld(std::make_shared<World>(uint16_t(2)));
  // World 1 has no terrain in its physics: nothing stands in for ground that is not there.
  m_scene.addBody(7, m_scene.compoundBox(0.125f, 0.125f, 0.125f), at(5, 5, 1.0f), 0.0f, 0);
  m_scene.frame();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    const RaycastResult hit = MyPlayer::raycast(row.origin, row.direction, row.uWorld, m_pCharacter.get());
    EXPECT_EQ(hit.valid != 0, row.bHit);
    if (row.bHit) {
      EXPECT_NEAR(float(hit.pointWorld.z()), row.fZ, 0.02f);
    }
  }
}

// The look ray passes the character it is cast for (its body parts and its capsule, either of
// which may be missing) and stops at anyone else's.
TEST_F(LocalInteractionTest, TheLookRayPassesItsOwnCharacterOnly) {
  m_scene.addBody(7, m_scene.compoundBox(0.125f, 0.125f, 0.125f), at(5, 5, 1.0f), 0.0f, 0);
  btCollisionWorld* pDrawn = m_scene.physics().getInterpolatedRaycastWorld();
  ASSERT_NE(pDrawn, nullptr);
  auto pProxy = std::make_shared<CharacterPhysicsProxy>();
  pProxy->m_iObjectId = kCharacter;
  btCollisionShape* pPart = m_scene.box(0.3f, 0.3f, 0.3f);
  btCollisionObject parts, capsule;
  for (auto [pObject, fZ] : {std::pair{&parts, 3.0f}, std::pair{&capsule, 2.0f}}) {
    pObject->setCollisionShape(pPart);
    pObject->setWorldTransform(at(5, 5, fZ));
    pObject->setUserPointer(pProxy.get());
    pDrawn->addCollisionObject(pObject, 1, -1);
  }
  m_scene.frame();
  auto pStranger = std::make_shared<Character>(kCharacter + 1);
  struct Row {
    const char* szName;
    btCollisionObject* pParts;
    btCollisionObject* pCapsule;
    const Character* pIgnored;
    float fZ; // where the ray stops
  };
  const Row rows[] = {
      {"past its own two", &parts, &capsule, m_pCharacter.get(), 1.125f},
      {"past its parts without a capsule", &parts, nullptr, m_pCharacter.get(), 2.3f},
      {"past its capsule without parts", nullptr, &capsule, m_pCharacter.get(), 3.3f},
      {"at another character's", &parts, &capsule, pStranger.get(), 3.3f},
      {"at every character's when none is named", &parts, &capsule, nullptr, 3.3f},
  };
  m_pCharacter->m_pPhysicsProxy = pProxy;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    pProxy->m_pInterpolatedRaycastCollisionObject = row.pParts;
    pProxy->m_pInterpolatedRaycastCollisionObject2 = row.pCapsule;
    const RaycastResult hit = MyPlayer::raycast(Vec3(5, 5, 5.0f), Vec3(0, 0, -7.5f), 1, row.pIgnored);
    ASSERT_TRUE(hit.valid);
    EXPECT_NEAR(float(hit.pointWorld.z()), row.fZ, 0.02f);
  }
  m_pCharacter->m_pPhysicsProxy.reset();
  pProxy->m_pInterpolatedRaycastCollisionObject = pProxy->m_pInterpolatedRaycastCollisionObject2 = nullptr;
  pDrawn->removeCollisionObject(&parts);
  pDrawn->removeCollisionObject(&capsule);
}

// A use press reaches what the aim names, and the player's script hears of every press and release.
TEST_F(LocalInteractionTest, UseReachesHarvestablesCharactersAndTheOwnLift) {
  auto pHarvestable = std::make_shared<Harvestable>(31, uint16_t(1));
  NetObj::setSelf(pHarvestable);
  m_harvestables.addHarvestable(pHarvestable, "", "");
  pHarvestable->m_iScriptRef = 8;
  giveCallback(pHarvestable->m_scriptClass, "client_onInteract");
  pHarvestable->m_bCanInteract = true; // what loading a class with "client_onInteract" sets
  auto pMute = std::make_shared<Harvestable>(32, uint16_t(1)); // a script without the callback
  NetObj::setSelf(pMute);
  m_harvestables.addHarvestable(pMute, "", "");
  pMute->m_iScriptRef = 9;
  auto pOther = std::make_shared<Character>(kOther);
  m_characters.addCharacter(pOther);
  pOther->m_iScriptRef = 11;
  giveCallback(pOther->m_scriptClass, "client_onInteract");
  auto pLift = std::make_shared<Lift>(60, uint16_t(1), kUser);
  NetObj::setSelf(pLift);
  ASSERT_TRUE(m_lifts.addLift(pLift));
  auto pForeignLift = std::make_shared<Lift>(61, uint16_t(1), kUser + 1);
  NetObj::setSelf(pForeignLift);
  ASSERT_TRUE(m_lifts.addLift(pForeignLift));

  const Queued press{LuaScriptClassId::Player, 5, kCharacter, 1};
  const Queued release{LuaScriptClassId::Player, 5, kCharacter, 0};
  struct Row {
    const char* szName;
    RaycastResult target;
    uint32_t uGameMode;
    std::vector<Queued> vecOnPress; // the player's script first, then what was used
    int64_t iLiftGui;
    bool bReleaseFollows; // the press is not spent: the player's script hears the release
  };
  const Row rows[] = {
      {"a harvestable",
       aimAt(PhysicsProxyType::Harvestable, 31),
       1,
       {press, {LuaScriptClassId::Harvestable, 8, kCharacter, 1}},
       -1,
       true},
      {"a harvestable whose script does not listen",
       aimAt(PhysicsProxyType::Harvestable, 32),
       1,
       {press},
       -1,
       true},
      {"a harvestable that is gone", aimAt(PhysicsProxyType::Harvestable, 33), 1, {press}, -1, true},
      {"another character",
       aimAt(PhysicsProxyType::Character, kOther),
       1,
       {press, {LuaScriptClassId::Character, 11, kCharacter, 1}},
       -1,
       true},
      {"the own lift", aimAt(PhysicsProxyType::Lift, 60), 1, {press}, 60, false},
      {"the own lift in survival",
       aimAt(PhysicsProxyType::Lift, 60),
       MyPlayer::kGameModeSurvival,
       {press},
       -1,
       false},
      {"the own lift in a challenge",
       aimAt(PhysicsProxyType::Lift, 60),
       MyPlayer::kGameModeChallenge,
       {press},
       -1,
       true},
      {"someone else's lift", aimAt(PhysicsProxyType::Lift, 61), 1, {press}, -1, true},
      {"nothing", RaycastResult(), 1, {press}, -1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    m_worlds.setGameMode(row.uGameMode);
    m_gui.closeActiveGui();
    takeQueued();
    frame({key('E', false)}, row.target);
    EXPECT_EQ(takeQueued(), row.vecOnPress);
    EXPECT_EQ(m_gui.getLiftGui().getOpenLiftId(), row.iLiftGui);
    EXPECT_EQ(m_gui.getExclusiveGui() == &m_gui.getLiftGui(), row.iLiftGui >= 0);
    frame({key('E', true)}, row.target);
    frame({}, row.target);
    EXPECT_EQ(takeQueued(), row.bReleaseFollows ? std::vector<Queued>{release} : std::vector<Queued>{});
    EXPECT_EQ(m_player.getUseState(), MyPlayer::kButtonIdle);
  }
}

// With something in the hands the use key starts nothing (the player's script still hears it),
// and the player holds its carry tool.
TEST_F(LocalInteractionTest, CarryingStartsNothingAndHoldsTheCarryTool) {
  auto pPart = probe(9);
  auto pBody = std::make_shared<DynamicBody>(1u);
  pBody->setWorldId(1);
  NetObj::setSelf(pBody);
  m_creations.addBody(pBody, nullptr);
  auto pShape = std::make_shared<ChildShape>(500, Uuid(), Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                             Vec3i(1, 1, 1), 0xFFFFFFFFu);
  NetObj::setSelf(pShape);
  m_creations.addChildShape(pShape);
  m_creations.mergeIntoBody(pShape, pBody);
  pShape->m_uControllerId = 9;

  Container* pCarry = m_containers.createContainer(70, 1, 1);
  ASSERT_NE(pCarry, nullptr);
  m_pPlayer->m_iCarryContainerId = 70;
  const Uuid carried = Uuid::fromString("0b6a3c1e-5d2f-4a7e-9c81-3f2e1d0c9b8a");
  m_player.setHotbarItem(0, Uuid::fromString("1c7b4d2f-6e30-4b8f-ad92-402f2e1dac9b"));
  m_player.selectHotbarSlot(0);

  EXPECT_FALSE(m_player.getInventory().isCarrying());
  EXPECT_EQ(m_player.getHeldItem().uuid, m_player.getHotbarItem(0));

  pCarry->setSlot(0, {carried, 1});
  ASSERT_TRUE(m_player.getInventory().isCarrying());
  {
    AssertCapture asserts;
    EXPECT_EQ(m_player.getHeldItem().uuid, UidNil) << "no carry tool";
    EXPECT_EQ(asserts.count("pTool"), 1u);
  }
  auto pTool = std::make_shared<Tool>(90, UidCarryTool);
  BitStream owner;
  owner.Write<uint32_t>(uint32_t(kPlayer));
  pTool->readState(owner, true);
  auto pForeign = std::make_shared<Tool>(80, UidCarryTool); // another player's
  ASSERT_TRUE(m_tools.addTool(pTool));
  ASSERT_TRUE(m_tools.addTool(pForeign));
  EXPECT_EQ(m_player.getHeldItem().uuid, UidCarryTool);
  EXPECT_EQ(m_player.getHeldItem().uInstance, 90u);

  takeQueued();
  frame({key('E', false)}, aimAt(PhysicsProxyType::Body, 1, 0));
  EXPECT_EQ(pPart->sLog, "") << "nothing is used while carrying";
  EXPECT_EQ(takeQueued(), (std::vector<Queued>{{LuaScriptClassId::Player, 5, kCharacter, 1}}));

  pCarry->setSlot(0, {});
  frame({key('E', true)}, aimAt(PhysicsProxyType::Body, 1, 0));
  frame({}, aimAt(PhysicsProxyType::Body, 1, 0));
  frame({key('E', false)}, aimAt(PhysicsProxyType::Body, 1, 0));
  EXPECT_EQ(pPart->sLog, "use") << "hands empty again";
}

// Without a limited inventory the host keeps the held hotbar buildable in the carry container:
// that copy is not carried, so the next hotbar item is still what the player holds.
TEST_F(LocalInteractionTest, TheHostsCopyOfTheHeldBuildableIsNotCarried) {
  Container* pCarry = m_containers.createContainer(70, 1, 1);
  ASSERT_NE(pCarry, nullptr);
  m_pPlayer->m_iCarryContainerId = 70;
  const Uuid first = Uuid::fromString("1c7b4d2f-6e30-4b8f-ad92-402f2e1dac9b");
  const Uuid second = Uuid::fromString("2d8c5e30-7f41-4c90-be03-513f3f2ebdac");
  const Uuid found = Uuid::fromString("0b6a3c1e-5d2f-4a7e-9c81-3f2e1d0c9b8a"); // on no hotbar slot
  m_player.setHotbarItem(0, first);
  m_player.setHotbarItem(1, second);
  m_player.selectHotbarSlot(0);

  pCarry->setSlot(0, {first, 1});
  EXPECT_FALSE(m_player.getInventory().isCarrying());
  m_player.selectHotbarSlot(1); // before the host's copy follows
  EXPECT_EQ(m_player.getHeldItem().uuid, second);
  pCarry->setSlot(0, {found, 1});
  EXPECT_TRUE(m_player.getInventory().isCarrying()) << "an item from elsewhere is carried";
}

// The host hears the held item whenever it differs from what it heard last, whatever changed it:
// a new item put in the selected slot (the host's copy of the one before is then not carried), the
// host making the player's tool of a held tool kind, a new character. Nothing is sent otherwise.
TEST_F(LocalInteractionTest, TheHeldItemIsReportedWheneverItDiffersFromTheLastReport) {
  Client2ServerEvents queues;
  Container* pCarry = m_containers.createContainer(70, 1, 1);
  ASSERT_NE(pCarry, nullptr);
  m_pPlayer->m_iCarryContainerId = 70;
  const Uuid first = Uuid::fromString("1c7b4d2f-6e30-4b8f-ad92-402f2e1dac9b");
  const Uuid second = Uuid::fromString("2d8c5e30-7f41-4c90-be03-513f3f2ebdac");
  const Uuid kind = Uuid::fromString("5cc12f03-275e-4c8e-b013-79fc0f913e1b"); // a tool kind
  ToolDefinition definition;
  definition.uuid = kind;
  m_tools.addToolDefinition(definition);
  size_t uSeen = 0;
  auto sent = [&queues, &uSeen]() { // the records queued since the last call
    std::vector<std::pair<Uuid, uint32_t>> vec;
    const auto& queued = queues.getQueued<ID_R_HELD_ITEM_CLIENT2SERVER>();
    for (; uSeen < queued.size(); ++uSeen)
      vec.push_back({queued[uSeen].item, queued[uSeen].uInstanceValue});
    return vec;
  };
  using Sent = std::vector<std::pair<Uuid, uint32_t>>;
  const uint32_t kNone = 0xFFFFFFFFu;

  m_player.getInventory().setUnlimitedHotbarItem(0, first);
  m_player.selectHotbarSlot(0);
  m_player.updateHeldItem();
  EXPECT_EQ(sent(), (Sent{{first, kNone}}));
  m_player.updateHeldItem();
  EXPECT_EQ(sent(), Sent{}) << "nothing changed";

  // The host's copy of the first item stays in the hands' slot until it hears of the second.
  pCarry->setSlot(0, {first, 1});
  m_player.getInventory().setUnlimitedHotbarItem(0, second); // as a window's drag or a script puts it
  EXPECT_FALSE(m_player.getInventory().isCarrying()) << "the copy of the item reported is not carried";
  m_player.updateHeldItem();
  EXPECT_EQ(sent(), (Sent{{second, kNone}}));
  pCarry->setSlot(0, {second, 1}); // the host's copy follows

  // A tool kind is held as the player's own tool once the host has made it.
  m_player.getInventory().setUnlimitedHotbarItem(0, kind);
  m_player.updateHeldItem();
  EXPECT_EQ(sent(), (Sent{{kind, kNone}}));
  auto pTool = std::make_shared<Tool>(91, kind);
  BitStream owner;
  owner.Write<uint32_t>(uint32_t(kPlayer));
  pTool->readState(owner, true);
  ASSERT_TRUE(m_tools.addTool(pTool));
  m_player.updateHeldItem();
  EXPECT_EQ(sent(), (Sent{{kind, 91u}}));
  EXPECT_FALSE(m_player.getInventory().isCarrying()) << "the copy of the item before a tool is not carried";

  // A new character hears it again.
  auto pNew = std::make_shared<Character>(kCharacter + 1);
  m_characters.addCharacter(pNew);
  m_pPlayer->m_iCharacterId = kCharacter + 1;
  m_player.updateHeldItem();
  EXPECT_EQ(sent(), (Sent{{kind, 91u}}));
}

// Use pressed on a bearing that a part drives uses the part through that joint, when it agrees.
TEST_F(LocalInteractionTest, UseThroughTheDrivenBearing) {
  auto pBearing = std::make_shared<RotationalJoint>(50, Uuid(), 0xFFFFFFFFu);
  NetObj::setSelf(pBearing);
  ASSERT_TRUE(m_creations.addJoint(pBearing));
  auto pFree = std::make_shared<RotationalJoint>(51, Uuid(), 0xFFFFFFFFu); // driven by nothing
  NetObj::setSelf(pFree);
  ASSERT_TRUE(m_creations.addJoint(pFree));
  auto pPiston = std::make_shared<PistonJoint>(52, Uuid(), 0xFFFFFFFFu);
  NetObj::setSelf(pPiston);
  ASSERT_TRUE(m_creations.addJoint(pPiston));
  auto pPart = probe(9);
  pBearing->setConnectedController(pPart);
  pPiston->setConnectedController(pPart);

  struct Row {
    const char* szName;
    RaycastResult target;
    bool bAgrees;
    const char* szLog;
  };
  const Row rows[] = {
      {"the driven bearing", aimAt(PhysicsProxyType::BodyJoint, 50), true, "joint 50"},
      {"the same, named as a joint", aimAt(PhysicsProxyType::Joint, 50), true, "joint 50"},
      {"a part that refuses", aimAt(PhysicsProxyType::BodyJoint, 50), false, ""},
      {"a bearing nothing drives", aimAt(PhysicsProxyType::BodyJoint, 51), true, ""},
      {"a piston is no bearing", aimAt(PhysicsProxyType::Joint, 52), true, ""},
      {"a joint that is gone", aimAt(PhysicsProxyType::BodyJoint, 53), true, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    pPart->sLog.clear();
    pPart->bThroughJoint = row.bAgrees;
    frame({key('E', false)}, row.target);
    frame({}, row.target); // held: no second use
    frame({key('E', true)}, row.target);
    frame({}, row.target);
    EXPECT_EQ(pPart->sLog, row.szLog);
  }
}

// The own lift's window: the import window for an empty lift, the export window with the lift's
// linked blueprint for one that carries a creation, nothing for a downed player; Use and Cancel
// close it, Inventory and Handbook close it through the GUI manager, Logbook is not its key and
// every other key is swallowed; the character going down closes it.
TEST_F(LocalInteractionTest, TheOwnLiftsWindowShowsImportOrExportAndTakesItsKeys) {
  auto pLift = std::make_shared<Lift>(60, uint16_t(1), kUser);
  NetObj::setSelf(pLift);
  ASSERT_TRUE(m_lifts.addLift(pLift));
  LiftGui& window = m_gui.getLiftGui();
  auto pBlueprint = std::make_shared<UgcBase>();
  auto pBody = std::make_shared<DynamicBody>(1u);
  NetObj::setSelf(pBody);
  struct OpenRow {
    const char* szName;
    bool bCarries, bLinked, bDowned;
    bool bOpened, bExport, bSearch;
  };
  for (const OpenRow& row : {OpenRow{"an empty lift", false, false, false, true, false, true},
                             OpenRow{"a lift with a creation", true, false, false, true, true, false},
                             OpenRow{"its creation's blueprint", true, true, false, true, true, false},
                             OpenRow{"a downed player", false, false, true, false, false, false}}) {
    SCOPED_TRACE(row.szName);
    pLift->releaseBodies();
    if (row.bCarries) pLift->placeBody(pBody);
    window.setLiftBlueprint(pLift, row.bLinked ? pBlueprint : nullptr);
    m_pCharacter->m_uStateFlags = row.bDowned ? 0x01 : 0x00;
    EXPECT_EQ(m_gui.openGui(&window), row.bOpened);
    EXPECT_EQ(window.isActive(), row.bOpened);
    EXPECT_EQ(window.isExportShown(), row.bExport);
    EXPECT_EQ(window.isImportShown(), row.bOpened && !row.bExport);
    EXPECT_EQ(window.hasSearchField(), row.bSearch);
    EXPECT_EQ(window.getOpenLiftId(), row.bOpened ? 60 : -1);
    EXPECT_EQ(window.getShownBlueprint(), row.bLinked ? pBlueprint : nullptr);
    m_gui.closeActiveGui();
    EXPECT_FALSE(window.isActive());
  }
  m_pCharacter->m_uStateFlags = 0;
  pLift->releaseBodies();
  // A link belongs to the lift itself: another lift does not share it, and unlinking leaves none.
  auto pOtherLift = std::make_shared<Lift>(61, uint16_t(1), kUser + 1);
  window.setLiftBlueprint(pLift, pBlueprint);
  EXPECT_EQ(window.getLiftBlueprint(pOtherLift), nullptr);
  EXPECT_EQ(window.getLiftBlueprint(pLift), pBlueprint);

  struct KeyRow {
    const char* szName;
    int32_t iKey;
    bool bTaken, bOpen;
  };
  for (const KeyRow& row : {KeyRow{"Use", 'E', true, false}, KeyRow{"Cancel", 27, true, false},
                            KeyRow{"Inventory", 'I', true, false}, KeyRow{"Handbook", 'H', true, false},
                            KeyRow{"Logbook", 'L', false, true}, KeyRow{"a movement key", 'W', true, true}}) {
    SCOPED_TRACE(row.szName);
    ASSERT_TRUE(m_gui.openGui(&window));
    EXPECT_EQ(window.onKeyEvent(key(row.iKey, false)), row.bTaken);
    EXPECT_EQ(window.isActive(), row.bOpen);
    m_gui.update(0.0f);
    EXPECT_EQ(m_gui.getExclusiveGui() == &window, row.bOpen);
    if (row.bOpen) m_gui.closeActiveGui();
  }
  // Going down closes the open window.
  ASSERT_TRUE(m_gui.openGui(&window));
  m_player.update(0.025f);
  EXPECT_TRUE(window.isActive());
  m_pCharacter->m_uStateFlags = 0x01;
  m_player.update(0.025f);
  EXPECT_FALSE(window.isActive());
  EXPECT_EQ(m_gui.getExclusiveGui(), nullptr);
  m_pCharacter->m_uStateFlags = 0;
}

// The import view's Import action: the blueprint becomes the pending import and the window closes
// in every case; its text is queued for the host (with "Blueprint - Build") only when the file has
// text and the player's own lift carries nothing.
TEST_F(LocalInteractionTest, TheImportActionRecordsThePendingImportAndAsksOnlyForAnEmptyOwnLift) {
  TempDir dir;
  writeAll(dir / "blueprint.json", R"({"bodies": []})");
  writeAll(dir / "empty.json", "");
  writeAll(dir / "large.json", std::string(ImportExportRequests::kMaxImportText + 1, ' '));
  auto pLift = std::make_shared<Lift>(60, uint16_t(1), kUser);
  NetObj::setSelf(pLift);
  ASSERT_TRUE(m_lifts.addLift(pLift));
  auto pBody = std::make_shared<DynamicBody>(1u);
  NetObj::setSelf(pBody);
  Client2ServerEvents queues;
  AudioManager audio;
  LiftGui& window = m_gui.getLiftGui();
  struct Row {
    const char* szName;
    const char* szFile; // null: a content that is not a blueprint
    bool bCarries;
    size_t uQueued;
  };
  for (const Row& row : {Row{"an empty own lift", "blueprint.json", false, 1},
                         Row{"a lift that carries a creation", "blueprint.json", true, 0},
                         Row{"an empty blueprint file", "empty.json", false, 0},
                         Row{"a missing blueprint file", "missing.json", false, 0},
                         Row{"a text above the host's import limit", "large.json", false, 0},
                         Row{"not a blueprint", nullptr, false, 0}}) {
    SCOPED_TRACE(row.szName);
    LogCapture log;
    pLift->releaseBodies();
    if (row.bCarries) pLift->placeBody(pBody);
    std::shared_ptr<UgcBase> pContent;
    if (row.szFile != nullptr) {
      auto pBlueprint = std::make_shared<UgcBlueprint>();
      pBlueprint->m_sBlueprintPath = (dir / row.szFile).string();
      pContent = pBlueprint;
    } else {
      pContent = std::make_shared<UgcBase>();
    }
    ASSERT_TRUE(m_gui.openGui(&window));
    const size_t uSounds = audio.getQueuedRequests().size();
    const size_t uBefore = queues.getQueued<ID_R_IMPORT_CREATION>().size();
    EXPECT_TRUE(window.importBlueprint(pContent));
    EXPECT_EQ(window.getPendingImport(), pContent);
    EXPECT_FALSE(window.isActive()) << "closed whether or not it was sent";
    EXPECT_EQ(log.count("Importing creation: "), 1u);
    const auto& queued = queues.getQueued<ID_R_IMPORT_CREATION>();
    ASSERT_EQ(queued.size(), uBefore + row.uQueued);
    const std::vector<AudioRequest> vecSounds = audio.getQueuedRequests();
    ASSERT_EQ(vecSounds.size(), uSounds + row.uQueued);
    if (row.uQueued > 0) {
      EXPECT_EQ(queued.back().uLiftId, 60u);
      EXPECT_EQ(queued.back().uUncompressedLength, 14u);
      EXPECT_EQ(vecSounds.back().sEventName, "Blueprint - Build");
    }
    EXPECT_EQ(window.requestImport(*pContent), row.uQueued > 0) << "true only when it was queued";
    EXPECT_EQ(audio.getQueuedRequests().size(), uSounds + 2 * row.uQueued);
    m_gui.update(0.0f);
  }
  const std::shared_ptr<UgcBase> pKept = window.getPendingImport();
  EXPECT_FALSE(window.importBlueprint(nullptr));
  EXPECT_EQ(window.getPendingImport(), pKept) << "nothing to import changes nothing";
  pLift->releaseBodies();
}

// Carrying, the hands hold the carry tool, and in water only while what they carry is the one
// thing that may be carried swimming.
TEST_F(LocalInteractionTest, ACarriedItemIsLetGoOfInWaterUnlessItMayBeCarriedSwimming) {
  Container* pCarry = m_containers.createContainer(70, 1, 1);
  ASSERT_NE(pCarry, nullptr);
  m_pPlayer->m_iCarryContainerId = 70;
  auto pTool = std::make_shared<Tool>(90, UidCarryTool);
  BitStream owner;
  owner.Write<uint32_t>(uint32_t(kPlayer));
  pTool->readState(owner, true);
  ASSERT_TRUE(m_tools.addTool(pTool));
  const Uuid crate = Uuid::fromString("0b6a3c1e-5d2f-4a7e-9c81-3f2e1d0c9b8a");
  struct Row {
    const char* szName;
    Uuid carried;
    uint8_t uState;
    bool bHeld;
  } const rows[] = {
      {"a crate on foot", crate, 0, true},
      {"a crate swimming", crate, 0x02, false},
      {"the swimming carry item on foot", UidSwimCarryItem, 0, true},
      {"the swimming carry item swimming", UidSwimCarryItem, 0x02, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    pCarry->setSlot(0, {row.carried, 1});
    ASSERT_TRUE(m_player.getInventory().isCarrying());
    m_pCharacter->m_uStateFlags = row.uState;
    EXPECT_EQ(m_player.getHeldItem().uuid, row.bHeld ? UidCarryTool : Uuid());
  }
  m_pCharacter->m_uStateFlags = 0;
}

// The hands hold nothing seated, and the restricted items neither swimming nor as a builder
// character; other items stay held swimming.
TEST_F(LocalInteractionTest, TheHandsAreEmptySeatedAndRestrictedItemsStayOutOfThemSwimmingOrAsABuilder) {
  const Uuid plain = Uuid::fromString("1c7b4d2f-6e30-4b8f-ad92-402f2e1dac9b");
  struct Row {
    const char* szName;
    Uuid item;
    uint8_t uState;
    Uuid type;
    bool bSeated;
    bool bHeld;
  } const rows[] = {
      {"a restricted item on foot", g_arrRestrictedItems[0], 0, Uuid(), false, true},
      {"a restricted item swimming", g_arrRestrictedItems[1], 0x02, Uuid(), false, false},
      {"a restricted item as a builder character", g_arrRestrictedItems[2], 0, UidSpecialCharacter, false,
       false},
      {"a plain item swimming", plain, 0x02, Uuid(), false, true},
      {"a plain item as a builder character", plain, 0, UidSpecialCharacter, false, true},
      {"a plain item seated", plain, 0, Uuid(), true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    m_player.setHotbarItem(0, row.item);
    m_player.selectHotbarSlot(0);
    m_pCharacter->m_uStateFlags = row.uState;
    m_pCharacter->m_uidCharacterType = row.type;
    m_pCharacter->m_bSeated = row.bSeated;
    EXPECT_EQ(m_player.getHeldItem().uuid, row.bHeld ? row.item : Uuid());
  }
}

// Tumbling or downed, the player sends the empty item once and lets go of a forced tool; back on
// its feet it reports what it holds again.
TEST_F(LocalInteractionTest, ADownedOrTumblingCharacterSendsTheEmptyItemOnceAndDropsTheForcedTool) {
  Client2ServerEvents queues;
  const Uuid kind = Uuid::fromString("5cc12f03-275e-4c8e-b013-79fc0f913e1b");
  ToolDefinition definition;
  definition.uuid = kind;
  m_tools.addToolDefinition(definition);
  m_tools.registerToolFactory(kind, [] { return std::make_shared<ClientTool>(); });
  auto pTool = std::make_shared<Tool>(91, kind);
  BitStream owner;
  owner.Write<uint32_t>(uint32_t(kPlayer));
  pTool->readState(owner, true);
  ASSERT_TRUE(m_tools.addTool(pTool));
  m_tools.getToolImplementation(pTool);
  size_t uSeen = 0;
  auto sent = [&queues, &uSeen]() {
    std::vector<Uuid> vec;
    const auto& queued = queues.getQueued<ID_R_HELD_ITEM_CLIENT2SERVER>();
    for (; uSeen < queued.size(); ++uSeen)
      vec.push_back(queued[uSeen].item);
    return vec;
  };
  m_player.setHotbarItem(0, Uuid::fromString("1c7b4d2f-6e30-4b8f-ad92-402f2e1dac9b"));
  m_player.selectHotbarSlot(0);
  for (const uint8_t uState : {uint8_t(0x01), uint8_t(0x20)}) {
    SCOPED_TRACE(uState == 0x01 ? "downed" : "tumbling");
    m_pCharacter->m_uStateFlags = 0;
    m_player.forceTool(pTool);
    ASSERT_EQ(m_player.getForcedTool(), pTool);
    m_player.updateHeldItem();
    EXPECT_EQ(sent(), std::vector<Uuid>{kind});
    m_pCharacter->m_uStateFlags = uState;
    m_player.updateHeldItem();
    EXPECT_EQ(sent(), std::vector<Uuid>{Uuid()}) << "the empty item";
    EXPECT_EQ(m_player.getForcedTool(), nullptr);
    m_player.updateHeldItem();
    EXPECT_TRUE(sent().empty()) << "once";
    m_pCharacter->m_uStateFlags = 0;
    m_player.updateHeldItem();
    EXPECT_EQ(sent(), std::vector<Uuid>{m_player.getHotbarItem(0)}) << "up again it holds the hotbar's";
  }
  m_tools.releaseTools();
}

// A part whose shape set names a tool is held as the player's tool of that kind. The build logic
// keeps the part when that tool is one every player is given ("autoTool"), else it builds nothing.
TEST_F(LocalInteractionTest, APartThatNamesItsToolIsHeldAsThatToolAndBuildsOnlyForAnAutoTool) {
  ShapeManager shapes;
  const Uuid part = Uuid::fromString("6dd23014-386f-4d9f-a124-8a0d10a24f2c");
  const Uuid autoKind = Uuid::fromString("7ee34125-4970-4eaf-b235-9b1e21b35a3d");
  const Uuid plainKind = Uuid::fromString("8ff45236-5a81-4fb0-8346-ac2f32c46b4e");
  for (const auto& [uuid, bAuto] : {std::pair{autoKind, true}, std::pair{plainKind, false}}) {
    ToolDefinition definition;
    definition.uuid = uuid;
    definition.element["autoTool"] = bAuto;
    m_tools.addToolDefinition(definition);
    auto pTool = std::make_shared<Tool>(bAuto ? 92 : 93, uuid);
    BitStream owner;
    owner.Write<uint32_t>(uint32_t(kPlayer));
    pTool->readState(owner, true);
    ASSERT_TRUE(m_tools.addTool(pTool));
  }
  struct Row {
    const char* szName;
    Uuid tool;
    uint32_t uInstance;
    Uuid built;
  } const rows[] = {
      {"held as the auto tool, it builds the part", autoKind, 92u, part},
      {"held as another tool, it builds nothing", plainKind, 93u, Uuid()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    shapes.m_autoToolMap[part] = row.tool;
    m_player.setHotbarItem(0, part);
    m_player.selectHotbarSlot(0);
    EXPECT_EQ(m_player.getHeldItem().uuid, row.tool);
    EXPECT_EQ(m_player.getHeldItem().uInstance, row.uInstance);
    EXPECT_EQ(m_player.getConstruction().getItemUuid(), row.built);
  }
  shapes.m_autoToolMap.clear();
  m_player.setHotbarItem(0, part);
  m_player.selectHotbarSlot(0);
  EXPECT_EQ(m_player.getHeldItem().uuid, part) << "a part without a tool is itself";
  m_tools.releaseTools();
}

} // namespace

} // namespace local_interaction_test
