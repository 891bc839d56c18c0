// The host's requests on world objects: loot, character paint, unit collection, harvestable seats
// and tool data. Every refusal leaves containers, objects and projectiles as they were.
#include "RequestTestWorld.h"
#include "character/KinematicSeatComponent.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManagerBase.h"
#include "network/NetMessageId.h"
#include "physics/ProjectileManager.h"
#include "physics/ProjectileWorld.h"
#include "request/LootData.h"
#include "request/RequestRules.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaUserdataType.h"
#include "support/CaseNames.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace world_object_request_test {

namespace {

// Two connected players, each with a character and an inventory of its own, so that a request can
// name the other one's things. The helpers send as kUser unless told otherwise.
constexpr uint64_t kUser = 0x3300003, kOtherUser = 0x3300004;
constexpr uint16_t kWorld = 4;
constexpr int32_t kPlayerId = 1, kOtherPlayerId = 2;
constexpr int32_t kCharacter = 9, kOtherCharacter = 10;
constexpr int32_t kInventory = 300, kCarry = 301, kOtherInventory = 302;
const Uuid kWood = Uuid::fromString("c0000000-0000-4000-8000-000000000001");
const Uuid kHammer = Uuid::fromString("8f190ce2-3a59-423e-8483-a7aa67bd5bc0");
const Uuid kLootProjectile = Uuid::fromString("45209992-1a59-479e-a446-57140b605836");
const Uuid kPaint = Uuid::fromString("c7322cd1-3158-41d9-b15a-eff2f2f8d9f7");
const Uuid kWocType = Uuid::fromString("c0000000-0000-4000-8000-0000000000a1");
const Uuid kWocShape = Uuid::fromString("c0000000-0000-4000-8000-0000000000a2");
const Uuid kRobotType = Uuid::fromString("c0000000-0000-4000-8000-0000000000a3");

class WorldObjectRequestTest : public RequestTestWorld {
public:
  void SetUp() override {
    // The manager pointer is global, so it is saved here and put back in TearDown; otherwise it
    // would leak into the tests that run afterwards.
    m_pPreviousNetObjManager = g_rigworkNetObjManager;
    // The marker is a single byte and not a manager. The pointer is there to be non-null and must
    // not be dereferenced by anything these tests reach.
    g_rigworkNetObjManager = reinterpret_cast<NetObjManager*>(&s_hostMarker);
    m_pWorlds->addWorld(std::make_shared<World>(kWorld));
    // A second world, for objects and senders that are not in the same world as each other.
    m_pWorlds->addWorld(std::make_shared<World>(kWorld + 1));
    m_pPlayer = addPlayer(kPlayerId, kUser, kCharacter, kWorld, kInventory, kCarry);
    addPlayer(kOtherPlayerId, kOtherUser, kOtherCharacter, kWorld, kOtherInventory);
    m_pSender = m_pCharacters->getCharacter(kCharacter);
    // Slots 0 and 1 are filled below and 2 and 3 stay empty. The tests count on that: slot 2
    // serves as the empty slot and slot 4 is the first one past the end.
    m_pInventory = m_pContainers->createContainer(kInventory, 4, 256);
    // One slot, so a single item is enough to make it full.
    m_pCarry = m_pContainers->createContainer(kCarry, 1, 1);
    m_pOtherInventory = m_pContainers->createContainer(kOtherInventory, 4, 256);
    m_pInventory->setSlot(0, ContainerSlot{kWood, 10});
    m_pInventory->setSlot(1, ContainerSlot{kHammer, 1});
    m_pOtherInventory->setSlot(0, ContainerSlot{kWood, 10});
    Json::Value loot;
    loot["uuid"] = kLootProjectile.toString();
    // Dropped loot is fired as this projectile, so its definition has to be known before any test
    // drops something.
    ASSERT_TRUE(m_pProjectiles->readDefinition(loot, UidNil, "test"));
    m_pProjectileWorld = m_pProjectiles->createWorld(kWorld);
    m_comm.addClient(kUser);
    m_comm.addClient(kOtherUser);
  }
  void TearDown() override { g_rigworkNetObjManager = m_pPreviousNetObjManager; }

  // Writes the payload without the message id, which is passed separately, and hands it to the
  // request handler directly. The result tells whether the handler accepted the request.
  bool handle(uint8_t uId, const std::function<void(BitStream&)>& fnWrite, uint64_t uUser = kUser) {
    BitStream message;
    fnWrite(message);
    // The reader works on the bytes of the first stream without copying them, so that stream has
    // to live until the handler returns.
    BitStream reader(message.GetData(), message.GetNumberOfBytesUsed(), false);
    return m_handler.handleRequest(uId, uUser, reader);
  }

  static inline char s_hostMarker = 0;
  NetObjManager* m_pPreviousNetObjManager = nullptr;
  std::unique_ptr<HarvestableManager> m_pHarvestables = std::make_unique<HarvestableManager>();
  std::unique_ptr<UnitManager> m_pUnits = std::make_unique<UnitManager>();
  std::unique_ptr<ToolManagerBase> m_pTools = std::make_unique<ToolManagerBase>();
  std::unique_ptr<ProjectileManager> m_pProjectiles = std::make_unique<ProjectileManager>();
  ProjectileWorld* m_pProjectileWorld = nullptr;
  std::shared_ptr<Character> m_pSender;
  std::shared_ptr<Player> m_pPlayer;
  Container* m_pInventory = nullptr;
  Container* m_pCarry = nullptr;
  Container* m_pOtherInventory = nullptr;
  // The number of projectiles expected after a refusal. It is zero except in the case that fills
  // the world beforehand.
  size_t m_uProjectilesBefore = 0;
};

// --- loot (33) ---

bool dropLoot(WorldObjectRequestTest& t, uint32_t uContainer, uint32_t uSlot, uint32_t uQuantity,
              uint64_t uUser = kUser) {
  return t.handle(
      ID_R_LOOT_PICKUP_CLIENT2SERVER,
      [&](BitStream& s) {
        s.Write(uContainer);
        s.Write(uSlot);
        s.Write(uQuantity);
      },
      uUser);
}

TEST_F(WorldObjectRequestTest, LootLeavesTheSlotAsOneProjectileCarryingItsData) {
  // A direction off the main axes, so that loot thrown along a fixed axis would not pass for loot
  // thrown where the character looks.
  m_pSender->m_fYaw = 0.7f;
  ASSERT_TRUE(dropLoot(*this, kInventory, 0, 4));
  EXPECT_EQ(m_pInventory->getSlot(0).uQuantity, 6);
  ASSERT_EQ(m_pProjectileWorld->getCount(), 1u);
  const FiredProjectile& loot = m_pProjectileWorld->getProjectile(0);
  EXPECT_EQ(loot.srcType, EProjectileSourceType::Player);
  EXPECT_EQ(loot.srcId, uint32_t(kPlayerId));
  EXPECT_NEAR(glm::length(loot.velocity), 5.0f, 1e-4f);
  const float fCos = glm::dot(glm::normalize(loot.velocity), m_pSender->getDirection());
  // A larger cosine means a smaller angle, so this accepts any direction up to 20 degrees from the
  // character's view, which is a cosine of about 0.94. The small margin absorbs rounding.
  EXPECT_GE(fCos, std::cos(glm::radians(20.0f)) - 1e-4f);
  ASSERT_TRUE(loot.customData);
  BitStream expected;
  writeLootData(expected, kWood, 4);
  // Compared byte by byte with what writeLootData produces, so the item and the amount taken from
  // the slot are both checked.
  EXPECT_EQ(*loot.customData,
            std::vector<uint8_t>(expected.GetData(), expected.GetData() + expected.GetNumberOfBytesUsed()));
}

TEST(LootData, IsATableOfTheUuidAndTheQuantity) {
  BitStream stream;
  writeLootData(stream, kWood, 7);
  BitStream reader(stream.GetData(), stream.GetNumberOfBytesUsed(), false);
  uint32_t uVersion = 0, uCount = 0;
  // Starts out true so that the later check proves the value was read from the stream.
  bool bArray = true;
  int32_t iFirst = 0, iTypeId = 0, iQuantity = 0;
  std::string sKey;
  ASSERT_TRUE(LuaObjectSerializer::readHeader(reader, uVersion));
  ASSERT_TRUE(LuaObjectSerializer::readTableHeader(reader, uCount, bArray, iFirst));
  EXPECT_EQ(uCount, 2u);
  EXPECT_FALSE(bArray);
  ASSERT_TRUE(LuaObjectSerializer::readString(reader, sKey));
  EXPECT_EQ(sKey, "lootUid");
  // The uuid is read piece by piece here: the type tag, the id of the userdata type, then the
  // uuid. The order of these reads is the format being tested, so they cannot be rearranged.
  uint8_t uTag = 0;
  ASSERT_TRUE(reader.Read(uTag));
  EXPECT_EQ(uTag, uint8_t(LuaSaveDataType::Userdata));
  ASSERT_TRUE(reader.Read(iTypeId));
  EXPECT_EQ(iTypeId, LuaUserdataTypeId::Uuid);
  Uuid item;
  ASSERT_TRUE(reader.Read(item));
  EXPECT_EQ(item, kWood);
  ASSERT_TRUE(LuaObjectSerializer::readString(reader, sKey));
  EXPECT_EQ(sKey, "lootQuantity");
  ASSERT_TRUE(LuaObjectSerializer::readInt32(reader, iQuantity));
  EXPECT_EQ(iQuantity, 7);
  // Nothing may follow the second entry.
  EXPECT_EQ(reader.GetNumberOfUnreadBits(), 0u);
}

struct LootRefusal {
  const char* szName;
  // Unsigned as in the message, so 0xFFFFFFFF stands for the -1 that a client could send as a
  // signed quantity.
  uint32_t uContainer, uSlot, uQuantity;
  std::function<void(WorldObjectRequestTest&)> fnSetUp;
};

class LootRefusalTest : public WorldObjectRequestTest, public ::testing::WithParamInterface<LootRefusal> {};

TEST_P(LootRefusalTest, SpendsNothingAndFiresNothing) {
  const LootRefusal& c = GetParam();
  // Rows that need no preparation pass nullptr, which leaves the function empty and is tested for
  // here.
  if (c.fnSetUp) c.fnSetUp(*this);
  EXPECT_FALSE(dropLoot(*this, c.uContainer, c.uSlot, c.uQuantity));
  EXPECT_EQ(m_pInventory->getSlot(0).uQuantity, 10);
  EXPECT_EQ(m_pInventory->getSlot(1).uQuantity, 1);
  EXPECT_EQ(m_pOtherInventory->getSlot(0).uQuantity, 10);
  // The quantities alone would also match if the items had been taken and put back. The flag and
  // the closed transaction show that the refused request left no trace in the container system
  // either.
  EXPECT_FALSE(m_pInventory->m_bChanged);
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
  EXPECT_EQ(m_pProjectileWorld->getCount(), m_uProjectilesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    DropLoot, LootRefusalTest,
    ::testing::Values(LootRefusal{"EmptySlot", kInventory, 2, 1, nullptr},
                      LootRefusal{"QuantityZero", kInventory, 0, 0, nullptr},
                      LootRefusal{"NegativeQuantity", kInventory, 0, 0xFFFFFFFFu, nullptr},
                      LootRefusal{"MoreThanTheSlotHolds", kInventory, 0, 11, nullptr},
                      LootRefusal{"BuiltInTool", kInventory, 1, 1, nullptr},
                      LootRefusal{"SlotBeyondTheContainer", kInventory, 4, 1, nullptr},
                      LootRefusal{"UnknownContainer", 999, 0, 1, nullptr},
                      LootRefusal{"AnotherPlayersInventory", kOtherInventory, 0, 1, nullptr},
                      LootRefusal{"NoProjectileWorld", kInventory, 0, 1,
                                  [](WorldObjectRequestTest& t) {
                                    // Every world gets one when it is made: this one lost it.
                                    t.m_pProjectiles->removeWorld(kWorld + 1);
                                    // The character's world itself exists; what is missing is the
                                    // world for projectiles, so loot must not be taken from the
                                    // slot before that is known.
                                    t.m_pSender->m_uWorldId = kWorld + 1;
                                  }},
                      LootRefusal{"ProjectileWorldFull", kInventory, 0, 1,
                                  [](WorldObjectRequestTest& t) {
                                    for (size_t i = 0; i < ProjectileWorld::kCapacity; ++i)
                                      t.m_pProjectiles->fireProjectile(
                                          kWorld, kLootProjectile, 0, EProjectileSourceType::Shape, 0,
                                          Vec3(0.0f), Vec3(1.0f), Vec3(0.0f), Vec3(0.0f), 0, nullptr, 0);
                                    // Set after the loop, because the refused request must leave
                                    // exactly the projectiles that filled the world.
                                    t.m_uProjectilesBefore = ProjectileWorld::kCapacity;
                                  }},
                      LootRefusal{"SenderWithoutCharacter", kInventory, 0, 1,
                                  [](WorldObjectRequestTest& t) { t.m_pPlayer->m_iCharacterId = 77; }}),
    NameField<&LootRefusal::szName>());

// --- character paint (38) ---

bool paintCharacter(WorldObjectRequestTest& t, uint32_t uCharacter, uint32_t uColor) {
  // Both values are laid out one after the other and then reversed as a block, so the colour comes
  // first on the wire. On a little-endian machine character 20 with colour 0x80FF0000 is sent as
  // 80 FF 00 00 00 00 00 14.
  uint8_t arrBytes[8];
  std::memcpy(arrBytes, &uCharacter, 4);
  std::memcpy(arrBytes + 4, &uColor, 4);
  std::reverse(std::begin(arrBytes), std::end(arrBytes));
  return t.handle(ID_R_PAINT_CHARACTER_CLIENT2SERVER, [&](BitStream& s) { s.WriteBytes(arrBytes, 8); });
}

class CharacterPaintTest : public WorldObjectRequestTest {
public:
  void SetUp() override {
    WorldObjectRequestTest::SetUp();
    Json::Value def;
    def["uuid"] = kWocType.toString();
    // Painting has to be enabled by the type. The default colour is green, unlike the colours the
    // tests send, so falling back to it can be told apart.
    def["paint"]["enable"] = true;
    def["paint"]["defaultColor"] = "00FF00";
    CharacterDefinition woc;
    ASSERT_TRUE(readCharacterDefinition(def, woc));
    m_pCharacters->addCharacterDefinition(woc);
    m_pWoc = addCharacter(20, kWorld, kWocType);
    // Held by the sender in all the paint tests, so a refusal there has another cause than a
    // missing tool.
    m_pSender->m_uidHeldItem = RequestRules::kPaintTool;
  }
  std::shared_ptr<Character> m_pWoc;
};

TEST_F(CharacterPaintTest, ColourBytesRedLowAndZeroForTheTypesDefault) {
  ASSERT_TRUE(paintCharacter(*this, 20, 0x80FF0000u)); // blue, half transparent
  // Red is the lowest byte and alpha the highest. 0x80FF0000 has red 0, green 0, blue 255 and
  // alpha 128, which is about 0.5.
  EXPECT_EQ(m_pWoc->m_color, (Color{0.0f, 0.0f, 1.0f, float(0x80) / 255.0f}));
  ASSERT_TRUE(paintCharacter(*this, 20, 0));
  // A colour of zero is not taken as transparent black but replaced by the type's default, here
  // with full alpha.
  EXPECT_EQ(m_pWoc->m_color, (Color{0.0f, 1.0f, 0.0f, 1.0f}));
}

TEST_F(CharacterPaintTest, RefusedForUnpaintableTypesAndOtherWorlds) {
  auto pPlain = addCharacter(21, kWorld);
  EXPECT_FALSE(paintCharacter(*this, 21, 0xFF0000FFu));
  EXPECT_EQ(pPlain->m_color, Color{});
  // The same character and tool as in the accepted case; only the world differs from the sender's.
  m_pWoc->m_uWorldId = kWorld + 1;
  EXPECT_FALSE(paintCharacter(*this, 20, 0xFF0000FFu));
  EXPECT_EQ(m_pWoc->m_color, Color{});
}

TEST_F(CharacterPaintTest, SurvivalSpendsOnePaintPerColour) {
  m_pShapes->setGameMode(14);
  m_pGameScript->m_gameClass.bEnableLimitedInventory = 1;
  // A single paint, so the first colour uses up the supply and the second request has to fail.
  m_pInventory->setSlot(2, ContainerSlot{kPaint, 1});
  ASSERT_TRUE(paintCharacter(*this, 20, 0xFF0000FFu));
  EXPECT_EQ(m_pInventory->count(kPaint), 0);
  EXPECT_FALSE(paintCharacter(*this, 20, 0xFFFF0000u)); // out of paint: colour kept
  // Still the red of the first request: the paint has to be spent successfully before the colour
  // is changed.
  EXPECT_EQ(m_pWoc->m_color, (Color{1.0f, 0.0f, 0.0f, 1.0f}));
}

// --- unit collection (41) ---

class CollectUnitTest : public WorldObjectRequestTest {
public:
  void SetUp() override {
    WorldObjectRequestTest::SetUp();
    CharacterDefinition woc;
    woc.uuid = kWocType;
    // Collecting yields this shape. The robot type below is registered without one and so has
    // nothing to give.
    woc.characterShape = kWocShape;
    m_pCharacters->addCharacterDefinition(woc);
    CharacterDefinition robot;
    robot.uuid = kRobotType;
    m_pCharacters->addCharacterDefinition(robot);
    addCharacter(30, kWorld, kWocType);
    // Unit 5 drives character 30. The request names the character, and the host has to find the
    // unit from it.
    m_pUnit = std::make_shared<Unit>(5, 30);
    m_pUnits->addUnit(m_pUnit);
  }
  bool collect(uint32_t uCharacter) {
    return handle(ID_R_COLLECT_UNIT_CLIENT2SERVER, [&](BitStream& s) { s.Write(uCharacter); });
  }
  std::shared_ptr<Unit> m_pUnit;
};

TEST_F(CollectUnitTest, TheShapeGoesIntoTheCarrySlotOnceAndTheUnitAway) {
  ASSERT_TRUE(collect(30));
  EXPECT_EQ(m_pCarry->count(kWocShape), 1);
  EXPECT_TRUE(m_pUnit->wantsDestruction());
  // The same unit again (the request repeated before the unit is gone) yields nothing more.
  m_pCarry->setSlot(0, ContainerSlot{});
  EXPECT_FALSE(collect(30));
  EXPECT_EQ(m_pCarry->count(kWocShape), 0);
}

TEST_F(CollectUnitTest, Refusals) {
  m_pCarry->setSlot(0, ContainerSlot{kWood, 1});
  EXPECT_FALSE(collect(30)) << "carry slot full";
  EXPECT_FALSE(m_pUnit->wantsDestroyOrUnload());
  // Emptied again, because the remaining refusals would otherwise all be explained by the full
  // slot.
  m_pCarry->setSlot(0, ContainerSlot{});
  // The player's character gets the collectable type, so the type cannot be what refuses it.
  m_pCharacters->getCharacter(kOtherCharacter)->m_uidCharacterType = kWocType;
  EXPECT_FALSE(collect(kOtherCharacter)) << "a player's character";
  addCharacter(31, kWorld, kRobotType);
  m_pUnits->addUnit(std::make_shared<Unit>(6, 31));
  EXPECT_FALSE(collect(31)) << "a type without a character shape";
  addCharacter(32, kWorld + 1, kWocType);
  m_pUnits->addUnit(std::make_shared<Unit>(7, 32));
  EXPECT_FALSE(collect(32)) << "a unit of another world";
  // Right type and right world, but no unit was added for it.
  addCharacter(33, kWorld, kWocType);
  EXPECT_FALSE(collect(33)) << "a character no unit drives";
  EXPECT_TRUE(m_pCarry->getSlot(0).isEmpty());
  EXPECT_FALSE(m_pUnit->wantsDestroyOrUnload());
}

// --- harvestable seat (57) ---

class HarvestableSeatTest : public WorldObjectRequestTest {
public:
  void SetUp() override {
    WorldObjectRequestTest::SetUp();
    m_pKinematic = std::make_shared<Harvestable>(40, kWorld);
    NetObj::setSelf(m_pKinematic);
    Json::Value seat;
    // A seat needs at least one bone; createSeat refuses a definition without any.
    seat["bones"][0]["name"] = "pelvis";
    ASSERT_TRUE(m_pKinematic->createSeat(seat));
    m_pHarvestables->addHarvestable(m_pKinematic, "", "");
  }
  // The default of -2 stands for leaving the character id out of the message altogether, which is
  // a different request from sending one. It is a signed 64-bit value so that it cannot collide
  // with an id.
  bool seat(uint32_t uHarvestable, int64_t iCharacter = -2, uint64_t uUser = kUser) {
    return handle(
        ID_R_HARVESTABLE_SEAT_CLIENT2SERVER,
        [&](BitStream& s) {
          s.Write(uHarvestable);
          if (iCharacter != -2) s.Write(uint32_t(iCharacter));
        },
        uUser);
  }
  std::shared_ptr<Harvestable> m_pKinematic;
};

TEST_F(HarvestableSeatTest, TheSameRequestSeatsAndThenReleases) {
  ASSERT_TRUE(seat(40, kCharacter));
  EXPECT_EQ(m_pKinematic->getSeat()->getUser(), m_pSender);
  EXPECT_EQ(m_pSender->getLockingHarvestableId(), 40);
  EXPECT_TRUE(m_pSender->isSeated());
  // Each accepted request raises the revision by one: 1 after sitting down, 2 after the release
  // and 3 after the request without a character.
  EXPECT_EQ(m_pKinematic->getRevision(), 1);
  ASSERT_TRUE(seat(40, kCharacter));
  EXPECT_FALSE(m_pKinematic->getSeat()->getUser());
  // -1 means that no harvestable holds the character. The seat and the character both record the
  // link, so both have to be cleared.
  EXPECT_EQ(m_pSender->getLockingHarvestableId(), -1);
  EXPECT_FALSE(m_pSender->isSeated());
  // Without a character id the harvestable is only sent again.
  ASSERT_TRUE(seat(40));
  EXPECT_FALSE(m_pKinematic->getSeat()->getUser());
  EXPECT_EQ(m_pKinematic->getRevision(), 3);
}

TEST_F(HarvestableSeatTest, OnlyTheSendersOwnCharacterInItsWorld) {
  EXPECT_FALSE(seat(40, kOtherCharacter));
  EXPECT_FALSE(m_pKinematic->getSeat()->getUser());
  // Seated by its own player, the other character cannot be pulled out by the sender.
  ASSERT_TRUE(seat(40, kOtherCharacter, kOtherUser));
  // The same request from the character's own player would release it, so the sender has to be
  // checked before the seat is toggled.
  EXPECT_FALSE(seat(40, kOtherCharacter));
  // A taken seat is not treated as an error: the request succeeds, but the user stays and the
  // sender is not seated.
  ASSERT_TRUE(seat(40, kCharacter)); // taken: nothing changes
  EXPECT_EQ(m_pKinematic->getSeat()->getUser(), m_pCharacters->getCharacter(kOtherCharacter));
  EXPECT_FALSE(m_pSender->isSeated());
  m_pSender->m_uWorldId = kWorld + 1;
  const int32_t iRevision = m_pKinematic->getRevision();
  // Even the request that would merely send the harvestable again is refused from another world,
  // and the revision stays as it was.
  EXPECT_FALSE(seat(40));
  EXPECT_EQ(m_pKinematic->getRevision(), iRevision);
  EXPECT_FALSE(seat(41, kCharacter)) << "no such harvestable";
}

TEST(KinematicSeat, DefinitionReading) {
  auto pHarvestable = std::make_shared<Harvestable>(1, 0);
  NetObj::setSelf(pHarvestable);
  // Neither an object without bones nor an array is a seat definition, and a failed attempt must
  // not leave a half-made seat behind.
  EXPECT_FALSE(pHarvestable->createSeat(Json::Value(Json::objectValue)));
  EXPECT_FALSE(pHarvestable->createSeat(Json::Value(Json::arrayValue)));
  EXPECT_FALSE(pHarvestable->getSeat());
  Json::Value seat;
  seat["ragdollFile"] = "$GAME_DATA/seat.json";
  Json::Value bone;
  bone["name"] = "hand";
  bone["offset"][0] = 4;
  bone["offset"][1] = 0;
  bone["offset"][2] = 2;
  seat["bones"].append(bone);
  bone["freeRotation"] = true;
  seat["bones"].append(bone);
  bone["name"] = "";
  seat["bones"].append(bone);
  ASSERT_TRUE(pHarvestable->createSeat(seat));
  const KinematicSeatComponent& s = *pHarvestable->getSeat();
  // Three entries leave one bone. The second has the same name as the first and replaces it, which
  // the free rotation shows, and the one with an empty name is dropped.
  ASSERT_EQ(s.m_mapBones.size(), 1u);
  // Offsets are given in quarters of a unit, so 4, 0, 2 becomes 1, 0, 0.5.
  EXPECT_EQ(s.m_mapBones.at("hand").offset, Vec3(1.0f, 0.0f, 0.5f));
  EXPECT_TRUE(s.m_mapBones.at("hand").bFreeRotation);
  EXPECT_EQ(s.m_sRagdollFile, "$GAME_DATA/seat.json");
}

// --- tool data (53) ---

class CountingToolData : public IToolNetworkData {
public:
  void write(BitStream& stream) const override { stream.Write(m_uValue); }
  void read(BitStream& stream) override { stream.Read(m_uValue); }
  uint32_t m_uValue = 0;
};

TEST_F(WorldObjectRequestTest, ToolDataOnlyFromTheToolsOwner) {
  auto pTool = std::make_shared<Tool>(60, kHammer);
  NetObj::setSelf(pTool);
  auto pData = std::make_unique<CountingToolData>();
  // Taken before the data is moved into the tool. Moving the pointer does not move the object, so
  // the reference stays valid as long as the tool keeps its data.
  CountingToolData& data = *pData;
  pTool->setNetworkData(std::move(pData));
  pTool->setPlayerId(kPlayerId);
  ASSERT_TRUE(m_pTools->addTool(pTool));
  // Read after the tool is set up, so the later checks count just the changes made by the
  // requests.
  const int32_t iRevision = pTool->getRevision();
  auto send = [&](uint64_t uUser, uint32_t uValue) {
    return handle(
        ID_R_TOOL_DATA_CLIENT2SERVER,
        [&](BitStream& s) {
          // The tool id comes first and the rest is for the tool's own data object to read.
          s.Write(uint32_t(60));
          s.Write(uValue);
        },
        uUser);
  };
  EXPECT_FALSE(send(kOtherUser, 7));
  // The refusal has to come before the data is read, since reading would already overwrite the
  // value.
  EXPECT_EQ(data.m_uValue, 0u);
  EXPECT_EQ(pTool->getRevision(), iRevision);
  ASSERT_TRUE(send(kUser, 9));
  EXPECT_EQ(data.m_uValue, 9u);
  EXPECT_EQ(pTool->getRevision(), iRevision + 1);
  // A tool that does not exist is no error.
  EXPECT_TRUE(handle(ID_R_TOOL_DATA_CLIENT2SERVER, [](BitStream& s) { s.Write(uint32_t(61)); }));
}

} // namespace

} // namespace world_object_request_test
