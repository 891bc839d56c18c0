// Requests that reach scripts: removing a harvestable asks its script (or its definition) and hands
// the removal to the script's "server_onRemoved" with the sender's player (nothing is removed
// here); painting a unit's character tells the unit's script the new colour.
#include "support/ScriptManagerFixture.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/net/SharedCore.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/ClientCommunication.h"
#include "request/BuildRequests.h"
#include "request/ContainerRequests.h"
#include "request/ImportExportRequests.h"
#include "request/LiftRequests.h"
#include "request/PartSettingsRequests.h"
#include "request/RemovePaintRequests.h"
#include "request/RequestRouter.h"
#include "request/WeldRequests.h"
#include "request/WorldObjectRequests.h"
#include "script/LuaUserdataType.h"
#include "scriptapi/LuaHarvestableScriptType.h"
#include "shape/ShapeManager.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <cstring>
#include <functional>
#include <vector>

namespace harvestable_removal_test {

namespace {

// Runs requests beside a started script manager and inspects the script calls they queue, without
// running those calls. queuedBy() notes how full the manager's write buffer is, runs a request and
// decodes the record that appeared behind that mark. add() supplies harvestables with a live
// script instance, and the tests then vary the definition's flag, the script's "erasable" field,
// the world and the destroy mark. The last test uses the same helper for a unit whose character is
// painted.
constexpr uint64_t kUser = 0x4400004;
constexpr uint16_t kWorld = 3;
constexpr int32_t kPlayerId = 6;

class HarvestableRemovalTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    m_pPrevious = g_rigworkNetObjManager;
    // The global gets the address of a one-byte marker, not of a real manager: it is good for a
    // null check but must not be dereferenced.
    g_rigworkNetObjManager = reinterpret_cast<NetObjManager*>(&s_marker);
    m_mapTypeOverrides[LuaScriptClassId::Harvestable] = LuaHarvestableScript::scriptType();
    start(true);
    m_worlds.addWorld(std::make_shared<World>(kWorld));
    // User, player 6, character 8 and world 3 form a chain: the request knows only the user id,
    // and the sender's world is that of the player's character.
    auto pCharacter = std::make_shared<Character>(8);
    pCharacter->m_uWorldId = kWorld;
    m_characters.addCharacter(pCharacter);
    auto pPlayer = m_players.addPlayer(kPlayerId);
    pPlayer->m_uUserId = kUser;
    pPlayer->m_iCharacterId = 8;
    m_comm.init();
    m_comm.addClient(kUser);
  }
  void TearDown() override {
    // The base fixture shuts down while the marker is still in place, the reverse of the order in
    // SetUp().
    ScriptManagerTest::TearDown();
    g_rigworkNetObjManager = m_pPrevious;
  }
  std::shared_ptr<Harvestable> add(int32_t iId, const char* szClass, bool bRemovable,
                                   uint16_t uWorld = kWorld) {
    auto pHarvestable = std::make_shared<Harvestable>(iId, uWorld);
    pHarvestable->m_bRemovable = bRemovable;
    m_harvestables.addHarvestable(pHarvestable, "$GAME_DATA/Scripts/test/Harvest.lua", szClass);
    m_pManager->update();
    // The tests need a valid reference, both to set fields on the instance and to match it against
    // the queued call.
    EXPECT_GT(pHarvestable->m_iScriptRef, 0) << m_log.all();
    return pHarvestable;
  }
  // Runs the request; the bytes of the call it queued, empty when it queued none.
  std::vector<uint8_t> queuedBy(const std::function<void()>& fnRequest, const char* szCallback,
                                int32_t iScriptRef) {
    // The scope spans the request and both looks at the write buffer, so all of them happen in the
    // Logic context.
    ThreadContextScope scope(ThreadContext::Logic);
    // Calls from earlier requests may still be in the buffer. If 40 bytes are used before, the new
    // header starts at byte 40 and its data at 40 + sizeof(header).
    const uint64_t uBefore = m_pManager->getWriteBuffer().m_uUsed;
    fnRequest();
    const LuaManager::CallBuffer& buffer = m_pManager->getWriteBuffer();
    if (buffer.m_uUsed == uBefore) return {};
    LuaCallRecordHeader header;
    // Copied out because a record can start at an offset that is not aligned for the header type.
    std::memcpy(&header, buffer.m_pStorage + uBefore, sizeof(header));
    EXPECT_EQ(header.uCallbackHash, luaNameHash(szCallback));
    EXPECT_EQ(header.iScriptRef, iScriptRef);
    const uint8_t* pData = buffer.m_pStorage + uBefore + sizeof(header);
    // Only the first new record is decoded. A call without arguments would also give an empty
    // vector, so emptiness means "none queued" only for callbacks that carry data, as the ones
    // here do.
    return std::vector<uint8_t>(pData, pData + header.uDataSize);
  }
  // Gives back both results of one request: its own answer in bResult and the argument bytes it
  // queued.
  std::vector<uint8_t> request(const Harvestable& harvestable, bool& bResult) {
    return queuedBy(
        [&] {
          bResult =
              WorldObjectRequests::triggerHarvestableRemoval(m_handler.context(kUser), harvestable.getId());
        },
        "server_onRemoved", harvestable.m_iScriptRef);
  }

  static inline char s_marker = 0;
  NetObjManager* m_pPrevious = nullptr;
  HarvestableManager m_harvestables;
  UnitManager m_units;
  WorldManager m_worlds;
  CharacterManager m_characters;
  PlayerManager m_players;
  ClientCommunication m_comm;
  RequestRouter m_handler{m_comm};
};

TEST_F(HarvestableRemovalTest, TheScriptDecidesAndGetsTheSendersPlayer) {
  auto pCrop = add(21, "Crop", true);
  // Starts as true so that the false below must come from the request.
  bool bResult = true;
  EXPECT_TRUE(request(*pCrop, bResult).empty());
  EXPECT_FALSE(bResult);
  // The definition allowed removal all along, so this field alone turns the refusal into a grant.
  setField(pCrop->m_iScriptRef, "erasable", true);
  const std::vector<uint8_t> vecArgs = request(*pCrop, bResult);
  EXPECT_TRUE(bResult);
  // The expected bytes are built with the serializer itself: its header, a userdata header for a
  // player, then the player id 6, not the sender's user id.
  BitStream expected;
  LuaObjectSerializer::writeHeader(expected);
  LuaObjectSerializer::writeUserdataHeader(expected, LuaUserdataTypeId::Player);
  expected.Write<int32_t>(kPlayerId);
  EXPECT_EQ(vecArgs,
            std::vector<uint8_t>(expected.GetData(), expected.GetData() + expected.GetNumberOfBytesUsed()));
  EXPECT_EQ(m_harvestables.getHarvestable(21), pCrop) << "the script removes it, not the request";
}

TEST_F(HarvestableRemovalTest, TheDefinitionMustAllowItToo) {
  struct Case {
    const char* szClass;
    bool bRemovable, bErasable;
    bool bExpected;
  };
  // Weed goes by the definition's flag alone, while Crop needs the flag and its "erasable" field:
  // in the third row the script agrees, but the definition still refuses.
  const Case arrCases[] = {{"Weed", false, false, false},
                           {"Weed", true, false, true},
                           {"Crop", false, true, false},
                           {"Crop", true, true, true}};
  int32_t iId = 30;
  for (const Case& c : arrCases) {
    auto pHarvestable = add(iId++, c.szClass, c.bRemovable);
    if (c.bErasable) setField(pHarvestable->m_iScriptRef, "erasable", true);
    bool bResult = false;
    EXPECT_EQ(request(*pHarvestable, bResult).empty(), !c.bExpected) << c.szClass << " " << c.bRemovable;
    EXPECT_EQ(bResult, c.bExpected) << c.szClass << " " << c.bRemovable;
  }
}

TEST_F(HarvestableRemovalTest, OnlyInTheSendersWorldAndWhileItStays) {
  // A removable Weed passes every other check, so the world, 4 instead of 3, is the only reason
  // for the refusal.
  auto pElsewhere = add(40, "Weed", true, kWorld + 1);
  bool bResult = true;
  EXPECT_TRUE(request(*pElsewhere, bResult).empty());
  EXPECT_FALSE(bResult);
  auto pGoing = add(41, "Weed", true);
  // The harvestable is still registered, but one already marked to go must not get a second
  // removal.
  pGoing->setWantsDestroy();
  EXPECT_TRUE(request(*pGoing, bResult).empty());
  EXPECT_FALSE(bResult);
}

TEST_F(HarvestableRemovalTest, APaintedUnitHearsItsNewColourOnce) {
  CharacterDefinition type;
  type.uuid = Uuid::fromString("c0000000-0000-4000-8000-0000000000b1");
  type.bPaintEnable = true;
  m_characters.addCharacterDefinition(type);
  auto pCharacter = std::make_shared<Character>(50);
  pCharacter->m_uWorldId = kWorld;
  pCharacter->m_uidCharacterType = type.uuid;
  m_characters.addCharacter(pCharacter);
  // Unit 51 owns character 50: the request names the character, and the call must reach the unit's
  // script.
  auto pUnit = std::make_shared<Unit>(51, 50);
  pUnit->m_iScriptRef = create(LuaScriptClassId::Unit, 51);
  pUnit->m_scriptClass.arrHas[6] = 1; // server_onCharacterChangedColor
  m_units.addUnit(pUnit);
  ShapeManager shapes;
  ContainerManager2 containers;
  auto paint = [&] { WorldObjectRequests::paintCharacter(m_handler.context(kUser), 50, 0xFF0000FFu); };
  const std::vector<uint8_t> vecColour =
      queuedBy(paint, "server_onCharacterChangedColor", pUnit->m_iScriptRef);
  // Must hold before the copy below, which reads a whole Color from these bytes.
  ASSERT_EQ(vecColour.size(), sizeof(Color));
  Color colour;
  std::memcpy(&colour, vecColour.data(), sizeof(colour));
  // The packed colour reads red, green, blue, alpha from the top byte down, each divided by 255:
  // 0xFF0000FF gives 1, 0, 0, 1.
  EXPECT_EQ(colour, (Color{1.0f, 0.0f, 0.0f, 1.0f}));
  // The character already has this colour from the first call, so the repeat changes nothing and
  // queues nothing.
  EXPECT_TRUE(queuedBy(paint, "server_onCharacterChangedColor", pUnit->m_iScriptRef).empty())
      << "same colour";
}

} // namespace

} // namespace harvestable_removal_test
