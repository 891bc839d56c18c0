// The scripts' collision callbacks: which scripts a moving pair tells (the world's, a scripted
// part's, a harvestable's, a character's and its owner's), with which record from whose side, on
// the host and on a client, and the pairs that tell nobody.
#include "RequestTestWorld.h"

#include "body/BodyPhysicsProxy.h"
#include "body/BodyProxyBuilder.h"
#include "body/CollisionEffectsExtracter.h"
#include "body/CollisionEffectsFrame.h"
#include "body/Shape.h"
#include "body/ShapeCollisionManager.h"
#include "gameplay/CollisionEffectServices.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "interactable/PartControllers.h"
#include "request/CollisionCallbacks.h"
#include "script/LuaCallRecord.h"
#include "script/LuaCallbacks.h"
#include "script/LuaManager.h"

#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace collision_callback_tests {

namespace {

// The test world in numbers: creation 7 holds three bodies, and a player 6 owns character 20,
// which can walk into harvestable 40. The body, shape and controller ids (1 to 3, 100 to 103, 300)
// are written out in SetUp.
constexpr uint16_t kWorld = 1;
constexpr int32_t kCreation = 7;
// Each script owner has a ref of its own, so a queued call that carries the wrong ref shows in the
// comparison which owner was told by mistake.
constexpr int32_t kWorldRef = 11, kPartRef = 12, kCharacterRef = 13, kHarvestableRef = 14, kPlayerRef = 15;
constexpr int32_t kCharacter = 20, kPlayer = 6, kHarvestable = 40;
const Uuid kBlock = Uuid::fromString("c0000000-0000-4000-8000-000000000001");
const Uuid kPart = Uuid::fromString("c0000000-0000-4000-8000-000000000002");
const Uuid kHarvestPart = Uuid::fromString("c0000000-0000-4000-8000-000000000003");

// One queued call: class, callback name, script ref, and its argument bytes.
struct Call {
  // The argument bytes are not kept here: run() puts them in m_vecArgs at the same index as the
  // call, and args() reads them from there.
  uint8_t uClass;
  std::string sName;
  int32_t iRef;
  bool operator==(const Call& o) const {
    // Arguments take no part in the comparison, so the tests that check who is told stay apart
    // from the one that checks what the records hold.
    return std::tie(uClass, sName, iRef) == std::tie(o.uClass, o.sName, o.iRef);
  }
};
std::ostream& operator<<(std::ostream& os, const Call& c) {
  // gtest prints calls with this when a comparison fails. The class id is widened to int because a
  // uint8_t would be streamed as a character.
  return os << int(c.uClass) << ":" << c.sName << "@" << c.iRef;
}

// Marks a script class as having the named callback: arrHas runs parallel to the name table, so
// the index of the match is the slot to set. A name that is not in the table sets nothing and
// reports nothing.
template <typename Record, size_t N>
void setFlag(Record& record, const std::array<const char*, N>& names, const char* szName) {
  // The std::string makes this a comparison of text; two const char* would be compared by address.
  for (size_t i = 0; i < N; ++i)
    if (std::string(names[i]) == szName) record.arrHas[i] = 1;
}

// Builds one world in which each kind of listener exists once, then follows the same path in each
// test: bodyPair() or characterPair() makes a contact by hand, run() resolves it and decodes the
// calls left in the Lua write buffer, and args() gives the record of one of those calls.
class CollisionCallbackTest : public ::testing::Test, public ConsoleFirst, public HostManagers {
protected:
  void SetUp() override {
    // Puts the process in the host role before anything else is set up; a test that wants a client
    // resets this member later.
    m_netObjects.emplace();
    registerCollisionEffectServices();
    registerCollisionCallbacks();
    define(kBlock, ShapeFlag::Block | ShapeFlag::BoxCollision, 0xFFFFFFFFu);
    define(kPart, ShapeFlag::BoxCollision, 0xFFFFFFFFu);
    define(kHarvestPart, ShapeFlag::BoxCollision | ShapeFlag::HarvestablePart, 0xFFFFFFFFu);

    auto pWorld = std::make_shared<World>(kWorld);
    pWorld->m_iScriptRef = kWorldRef;
    setFlag(pWorld->m_worldScriptSettings, WorldScriptSettings::kCallbacks, "server_onCollision");
    setFlag(pWorld->m_worldScriptSettings, WorldScriptSettings::kCallbacks, "client_onCollision");
    m_pWorlds->addWorld(pWorld);

    // Body 1: a block at cell (0,0,0) and a scripted part at (1,0,0), with a proxy that finds them.
    BodyProxyDesc desc;
    // One desc serves all three bodies. Body 1 takes it with two cells; it is then cut down to one
    // cell for bodies 2 and 3.
    desc.uWorldId = kWorld;
    desc.iBodyId = 1;
    desc.iCreationId = kCreation;
    for (const Vec3i& cell : {Vec3i(0, 0, 0), Vec3i(1, 0, 0)}) {
      // The desc takes raw pointers, so the fixture owns the shapes. Both boxes are made with
      // kBlock; the child shapes 100 and 101, added below in the same two cells, make one a block
      // and the other the part.
      m_vecShapes.push_back(std::make_unique<BoxShape>(kBlock, 0, Vec3i(1, 1, 1), 640.0f, true, 0.0f, 1.0f));
      desc.vecShapes.push_back({m_vecShapes.back().get(), cell});
    }
    desc.boundsMax = Vec3i(2, 1, 1);
    m_pProxy = createDynamicBodyProxy(desc, 0);
    // A fatal failure here ends SetUp and gtest skips the test body, which matters because
    // bodyPair() dereferences the proxy.
    ASSERT_TRUE(m_pProxy);
    m_pBody = addBodyWithProxy(1, m_pProxy);
    addChildShape(m_pBody, 100, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0xFFFFFFFFu);
    auto pPart = addChildShape(m_pBody, 101, kPart, Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0xFFFFFFFFu);
    // The part reaches its script in steps: child shape 101 holds controller id 300, the creation
    // manager finds the controller under that id, and the controller holds script ref 12 and the
    // callback flags. The tests need each of these links.
    m_pController = std::make_shared<ScriptController>(300);
    NetObj::setSelf(m_pController);
    m_pController->m_iScriptRef = kPartRef;
    setFlag(m_pController->m_scriptClassValues, ShapeScriptClass::kCallbacks, "server_onCollision");
    setFlag(m_pController->m_scriptClassValues, ShapeScriptClass::kCallbacks, "client_onCollision");
    m_pCreations->addController(300, m_pController);
    pPart->m_uControllerId = 300;
    // Bodies 2 and 3 of the same creation: a block, and a harvestable part.
    desc.vecShapes.resize(1);
    // Keeps the box at cell (0,0,0) and shrinks the bounds to match, so bodies 2 and 3 are one
    // cell each.
    desc.boundsMax = Vec3i(1, 1, 1);
    for (auto [uBody, uShape, uuid] : {std::tuple{2u, 102u, kBlock}, std::tuple{3u, 103u, kHarvestPart}}) {
      desc.iBodyId = int32_t(uBody);
      auto pBody = addBodyWithProxy(uBody, createDynamicBodyProxy(desc, 0));
      addChildShape(pBody, uShape, uuid, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0xFFFFFFFFu);
    }

    // A player's character, its own script and its player's listening, and a harvestable.
    auto pPlayer = addPlayer(kPlayer, 0x100, kCharacter, kWorld, -1);
    pPlayer->m_iScriptRef = kPlayerRef;
    // The player listens only on the server and the character only on the client. A host therefore
    // queues one call for each, while a client queues the character's alone.
    setFlag(pPlayer->m_scriptClass, PlayerScriptClass::kCallbacks, "server_onCollision");
    m_pCharacter = m_pCharacters->getCharacter(kCharacter);
    m_pCharacter->setOwner(kPlayer, true);
    m_pCharacter->m_iScriptRef = kCharacterRef;
    setFlag(m_pCharacter->m_scriptClass, CharacterScriptClass::kCallbacks, "client_onCollision");
    auto pHarvestable = std::make_shared<Harvestable>(kHarvestable, kWorld);
    NetObj::setSelf(pHarvestable);
    m_harvestables.addHarvestable(pHarvestable, "", "");
    pHarvestable->m_iScriptRef = kHarvestableRef;
    setFlag(pHarvestable->m_scriptClass, HarvestableScriptClass::kCallbacks, "server_onCollision");
    setFlag(pHarvestable->m_scriptClass, HarvestableScriptClass::kCallbacks, "client_onCollision");
  }
  void TearDown() override {
    // The hooks are set through free functions and outlive the fixture, whereas the managers and
    // the Lua buffer are its members. Clearing them keeps a later test from reaching objects that
    // are gone.
    setCollisionCallbackServices(nullptr);
    setCollisionEffectLookup(nullptr);
    setCollisionContactSinks(nullptr);
    setCharacterOwnerScripts(nullptr);
    m_pCreations->waitForSplitChecks();
  }

  std::shared_ptr<RigidBody> addBodyWithProxy(uint32_t uId, const std::shared_ptr<BodyPhysicsProxy>& pProxy) {
    std::shared_ptr<RigidBody> pBody = makeRigidBody(uId, false);
    pBody->setWorldId(kWorld);
    // All three bodies get the same creation id, which the cases about parts of one creation
    // depend on.
    pBody->m_iCreationId = kCreation;
    m_pCreations->addBody(pBody, pProxy);
    return pBody;
  }

  // A pair of body 1's shape at a body cell against something else, moving at fSpeed along -z.
  CollisionPair bodyPair(const Vec3& bodyPoint, PhysicsProxyType eB, int32_t iB, float fSpeed = 3.0f) const {
    CollisionPair pair;
    pair.m_uWorldId = kWorld;
    pair.m_eProxyTypeA = PhysicsProxyType::Body;
    pair.m_iProxyIdA = 1;
    // The revision is read from the body as it is now, so the pair counts as current until a test
    // changes the number.
    pair.m_iRevisionA = m_pBody->getRevision();
    pair.m_iCreationIdA = kCreation;
    // Tests give the point in the body's own grid, but a pair stores it in the proxy's frame, so
    // the proxy's offset is applied first.
    const btVector3 local = m_pProxy->m_localOffset * btVector3(bodyPoint.x, bodyPoint.y, bodyPoint.z);
    pair.m_vLocalPointA = Vec3(float(local.x()), float(local.y()), float(local.z()));
    pair.m_eProxyTypeB = eB;
    pair.m_iProxyIdB = iB;
    if (eB == PhysicsProxyType::Body) {
      // Bodies 2 and 3 have a single cell, so the centre of that cell, 0.125 on each axis, is a
      // point on their only shape.
      pair.m_iRevisionB = m_pCreations->getBody(iB)->getRevision();
      const btVector3 other =
          m_pCreations->getBodyProxy(iB)->m_localOffset * btVector3(0.125f, 0.125f, 0.125f);
      pair.m_vLocalPointB = Vec3(float(other.x()), float(other.y()), float(other.z()));
    }
    pair.m_vWorldPointA = Vec3(1, 2, 3);
    pair.m_vWorldPointB = Vec3(1, 2, 2.9f);
    // Velocity and point velocity are equal, as for a body that does not spin. Against the normal
    // (0,0,1) the default of 3 closes at 3 m/s, well over the 1 m/s limit that the slow case stays
    // under with 0.99.
    pair.m_vVelocityA = pair.m_vPointVelocityA = Vec3(0, 0, -fSpeed);
    pair.m_vNormal = Vec3(0, 0, 1);
    return pair;
  }
  CollisionPair characterPair() const {
    CollisionPair pair;
    pair.m_uWorldId = kWorld;
    pair.m_eProxyTypeA = PhysicsProxyType::Character;
    pair.m_iProxyIdA = kCharacter;
    pair.m_eProxyTypeB = PhysicsProxyType::Harvestable;
    pair.m_iProxyIdB = kHarvestable;
    pair.m_vWorldPointA = Vec3(0, 0, 1);
    pair.m_vWorldPointB = Vec3(0, 0, 0);
    // Moves at 2 m/s straight against the normal (-1,0,0), which is fast enough to be told. The
    // harvestable's velocity keeps its default, which the record test expects to be zero.
    pair.m_vVelocityA = pair.m_vPointVelocityA = Vec3(2, 0, 0);
    pair.m_vNormal = Vec3(-1, 0, 0);
    return pair;
  }

  // Resolves the pair, runs what it gives, and reads the calls it queued.
  std::vector<Call> run(const CollisionPair& pair, bool& bNobody) {
    // Only the arguments of the latest run are kept, so indices for args() start from zero again
    // after each call.
    m_vecArgs.clear();
    const LuaManager::CallBuffer& buffer = m_lua.getWriteBuffer();
    // The buffer is never emptied between runs, so reading starts where this run's records will
    // begin. For instance, the seven cases of the first test all append to the same buffer.
    const uint64_t uBefore = buffer.m_uUsed;
    const std::function<void()> fnCallbacks = CollisionCallbacks::resolve(pair);
    // An empty function is how resolve() says that no script listens. It is reported separately
    // from the calls, so a test can tell "nothing to run" from "ran and queued nothing".
    bNobody = !fnCallbacks;
    if (fnCallbacks) fnCallbacks();
    std::vector<Call> vecCalls;
    for (uint64_t uAt = uBefore; uAt < buffer.m_uUsed;) {
      LuaCallRecordHeader header;
      // Records lie back to back with data of varying size between the headers, so a header may
      // sit at any address; copying it out avoids a misaligned read.
      std::memcpy(&header, buffer.m_pStorage + uAt, sizeof(header));
      const LuaCallbackDescriptor* pTable = LuaClassCallbacks::getTable(header.uClassId);
      // A hash missing from the class's table, or a class without a table, leaves "?", which makes
      // the comparison fail visibly. The table ends at the entry whose name is null.
      std::string sName = "?";
      for (const LuaCallbackDescriptor* p = pTable; p && p->szName; ++p)
        if (p->uHash == header.uCallbackHash) sName = p->szName;
      vecCalls.push_back({header.uClassId, sName, header.iScriptRef});
      m_vecArgs.emplace_back(buffer.m_pStorage + uAt + sizeof(header),
                             buffer.m_pStorage + uAt + sizeof(header) + header.uDataSize);
      // Header plus data is the whole stride to the next record; a header with the wrong size
      // would throw off every record after it.
      uAt += sizeof(header) + header.uDataSize;
    }
    return vecCalls;
  }
  template <typename T> T args(size_t i) const {
    T value{};
    // The size check catches a record of another type. It is an EXPECT because gtest's ASSERT
    // cannot be used in a function that returns a value; on a mismatch the caller gets a zeroed
    // record.
    EXPECT_EQ(m_vecArgs.at(i).size(), sizeof(T));
    if (m_vecArgs.at(i).size() == sizeof(T)) std::memcpy(&value, m_vecArgs[i].data(), sizeof(T));
    return value;
  }

  std::optional<NetObjManager> m_netObjects; // this process hosts while it holds one
  LuaManager m_lua;                          // no VM: the calls stay queued for the test to read
  HarvestableManager m_harvestables;
  ShapeCollisionManager m_pools;
  std::vector<std::unique_ptr<Shape>> m_vecShapes;
  std::shared_ptr<RigidBody> m_pBody;
  std::shared_ptr<BodyPhysicsProxy> m_pProxy;
  std::shared_ptr<ScriptController> m_pController;
  std::shared_ptr<Character> m_pCharacter;
  std::vector<std::vector<uint8_t>> m_vecArgs;
};

using C = LuaScriptClassId;
// A cell is 0.25 wide, so x = 0.125 is the middle of cell 0, the block, and x = 0.375 (0.25 +
// 0.125) the middle of cell 1, the part. z = 0 puts both on the lower face.
const Vec3 kOnBlock(0.125f, 0.125f, 0.0f), kOnPart(0.375f, 0.125f, 0.0f);

// Calls are compared in order: the world first, then side A, then side B, with the server callback
// ahead of the client one for the same script. The player comes before its character.
TEST_F(CollisionCallbackTest, EachPairTellsTheScriptsOfWhatItTouchedFromEachSide) {
  const Call worldServer{C::World, "server_onCollision", kWorldRef};
  const Call worldClient{C::World, "client_onCollision", kWorldRef};
  CollisionPair stale = bodyPair(kOnPart, PhysicsProxyType::TerrainSurface, -1);
  // One revision off is enough for the part's script to drop out, although the point still lies on
  // the part; the world is told all the same.
  ++stale.m_iRevisionA;
  struct Case {
    const char* szName;
    CollisionPair pair;
    bool bHost;
    std::vector<Call> vecWanted;
  };
  const Case arrCases[] = {
      {"a part hitting the ground",
       bodyPair(kOnPart, PhysicsProxyType::TerrainSurface, -1),
       true,
       {worldServer,
        worldClient,
        {C::Shape, "server_onCollision", kPartRef},
        {C::Shape, "client_onCollision", kPartRef}}},
      {"a part hitting the ground, on a client",
       bodyPair(kOnPart, PhysicsProxyType::TerrainSurface, -1),
       false,
       {worldClient, {C::Shape, "client_onCollision", kPartRef}}},
      {"a block without a script",
       bodyPair(kOnBlock, PhysicsProxyType::TerrainSurface, -1),
       true,
       {worldServer, worldClient}},
      {"a body at another revision counts as nothing", stale, true, {worldServer, worldClient}},
      {"a character walking into a harvestable",
       characterPair(),
       true,
       {worldServer,
        worldClient,
        {C::Player, "server_onCollision", kPlayerRef},
        {C::Character, "client_onCollision", kCharacterRef},
        {C::Harvestable, "server_onCollision", kHarvestableRef},
        {C::Harvestable, "client_onCollision", kHarvestableRef}}},
      {"the same, on a client",
       characterPair(),
       false,
       {worldClient,
        {C::Character, "client_onCollision", kCharacterRef},
        {C::Harvestable, "client_onCollision", kHarvestableRef}}},
      {"a harvestable part of the same creation",
       bodyPair(kOnBlock, PhysicsProxyType::Body, 3),
       true,
       {worldServer, worldClient}},
  };
  for (const Case& c : arrCases) {
    // The cases share one fixture and switch its role: a host case after a client case needs the
    // manager back, while consecutive host cases keep the one they have.
    if (c.bHost && !m_netObjects) m_netObjects.emplace();
    if (!c.bHost) m_netObjects.reset();
    bool bNobody = false;
    EXPECT_EQ(run(c.pair, bNobody), c.vecWanted) << c.szName;
    EXPECT_FALSE(bNobody) << c.szName;
  }
}

TEST_F(CollisionCallbackTest, SlowPairsAndPartsOfOneCreationTellNobody) {
  // Apart from the speed, this is the pair that reaches four callbacks in the test above, so the
  // limit alone silences it.
  CollisionPair slow = bodyPair(kOnPart, PhysicsProxyType::TerrainSurface, -1, 0.99f);
  const std::pair<const char*, CollisionPair> arrCases[] = {
      {"slower than 1 m/s", slow},
      {"two blocks of one creation", bodyPair(kOnBlock, PhysicsProxyType::Body, 2)},
  };
  for (const auto& [szName, pair] : arrCases) {
    bool bNobody = false;
    EXPECT_TRUE(run(pair, bNobody).empty()) << szName;
    EXPECT_TRUE(bNobody) << szName;
  }
}

TEST_F(CollisionCallbackTest, EachSideGetsTheRecordFromItsOwnSide) {
  bool bNobody = false;
  // The indices used below follow from the order of the six calls: 0 and 1 are the world's, 2 the
  // player's, 3 the character's, 4 and 5 the harvestable's.
  ASSERT_EQ(run(characterPair(), bNobody).size(), 6u);
  const auto world = args<LuaWorldCollisionArgs>(0);
  EXPECT_EQ(world.uKindA, uint8_t(CallbackObjectKind::Character));
  EXPECT_EQ(world.iIdA, kCharacter);
  EXPECT_EQ(world.uKindB, uint8_t(CallbackObjectKind::Harvestable));
  EXPECT_EQ(world.iIdB, kHarvestable);
  EXPECT_EQ(world.position, Vec3(0, 0, 0.5f)); // between the two points
  EXPECT_EQ(world.normal, Vec3(-1, 0, 0));
  // The character's (and its player's) record: the harvestable, its own point, the normal as given.
  for (size_t i : {2u, 3u}) {
    const auto own = args<LuaCollisionArgs>(i);
    EXPECT_EQ(own.uOtherKind, uint8_t(CallbackObjectKind::Harvestable)) << i;
    EXPECT_EQ(own.iOtherId, kHarvestable) << i;
    EXPECT_EQ(own.position, Vec3(0, 0, 1)) << i;
    EXPECT_EQ(own.velocity, Vec3(2, 0, 0)) << i;
    EXPECT_EQ(own.otherVelocity, Vec3(0.0f)) << i;
    EXPECT_EQ(own.normal, Vec3(-1, 0, 0)) << i;
  }
  // The harvestable's: the character, its own point and velocity, the normal turned towards it.
  const auto other = args<LuaCollisionArgs>(4);
  EXPECT_EQ(other.uOtherKind, uint8_t(CallbackObjectKind::Character));
  EXPECT_EQ(other.iOtherId, kCharacter);
  EXPECT_EQ(other.position, Vec3(0, 0, 0));
  EXPECT_EQ(other.velocity, Vec3(0.0f));
  EXPECT_EQ(other.otherVelocity, Vec3(2, 0, 0));
  EXPECT_EQ(other.normal, Vec3(1, 0, 0));

  // A part's record names what it hit (the ground: nothing) and the world's names the part.
  ASSERT_EQ(run(bodyPair(kOnPart, PhysicsProxyType::TerrainSurface, -1), bNobody).size(), 4u);
  EXPECT_EQ(args<LuaWorldCollisionArgs>(0).uKindA, uint8_t(CallbackObjectKind::Shape));
  // A part is named by its child shape id, 101, and not by its controller's id, 300.
  EXPECT_EQ(args<LuaWorldCollisionArgs>(0).iIdA, 101);
  EXPECT_EQ(args<LuaWorldCollisionArgs>(0).uKindB, uint8_t(CallbackObjectKind::None));
  EXPECT_EQ(args<LuaCollisionArgs>(2).uOtherKind, uint8_t(CallbackObjectKind::None));
}

TEST_F(CollisionCallbackTest, ASeatedCharacterAndItsOwnerHearNothing) {
  // Sitting removes the player's and the character's calls, so six become four; the world and the
  // harvestable still hear of the contact.
  m_pCharacter->m_bSeated = true;
  bool bNobody = false;
  const std::vector<Call> vecCalls = run(characterPair(), bNobody);
  const std::vector<Call> vecWanted = {{C::World, "server_onCollision", kWorldRef},
                                       {C::World, "client_onCollision", kWorldRef},
                                       {C::Harvestable, "server_onCollision", kHarvestableRef},
                                       {C::Harvestable, "client_onCollision", kHarvestableRef}};
  EXPECT_EQ(vecCalls, vecWanted);
}

} // namespace

} // namespace collision_callback_tests
