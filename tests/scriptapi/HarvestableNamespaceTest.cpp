// bv.harvestable as a world script calls it: harvestables made on the host wait in the manager's
// queue with the script's world and the cell ratio as scale; colour, UV frame and pose weights are
// changed on the client side, raising their change flags only when a value differs; the queries,
// members, shared tables, parameters, destruction and seat of a harvestable handle.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "character/KinematicSeatComponent.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "network/RequestRecords.h"
#include "network/UniqueIdProvider.h"
#include "request/RequestManager.h"
#include "script/LuaObjectSerializer.h"
#include "script/ScriptApiPush.h"
#include "shape/MaterialIdManager.h"

#include <json/value.h>
#include <lua.hpp>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace harvestable_namespace_test {

namespace {

constexpr uint16_t kWorld = 6;
constexpr int32_t kObject = 40;
const Uuid kShrub = Uuid::fromString("0000000c-0000-4000-8000-000000000001");
const Uuid kCart = Uuid::fromString("0000000c-0000-4000-8000-000000000002");
const Uuid kUnknown = Uuid::fromString("0000000c-0000-4000-8000-0000000000ff");

// Tells the script manager which world an object belongs to. Just kObject lies in kWorld, and
// another id gets back the default passed in. The fixture's script is created for kObject, so a
// harvestable it makes has to end up in world 6, which the create test checks.
uint16_t worldOfObject(int32_t iObjectId, uint16_t uDefault) {
  return iObjectId == kObject ? kWorld : uDefault;
}

// Fixture with one world script, HarvestApi, and two harvestables it can name by id: 500, a shrub
// that is not kinematic, and 600, a kinematic cart with a seat. Tests send a request through
// run(), compare the text the script leaves in its "result" field, and then look at the C++
// objects for the effect.
class HarvestableNamespace : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    // The shrub has a type, a material, a mass and script data, while the cart below lacks a type
    // and a material. The pair lets the query tests see both a filled-in answer and the answer for
    // a missing entry, such as "tree" against "null".
    Json::Value definition;
    definition["uuid"] = kShrub.toString();
    definition["type"] = "tree";
    definition["material"] = "Wood";
    definition["mass"] = 1000;
    definition["script"]["data"]["wood"] = 5;
    m_harvestables.readHarvestableData(definition, false, Uuid());
    // The id is entered by hand, so "Wood" resolves to 7. The cart names no material and its id
    // comes back as 0.
    m_materials.m_mapMaterialIds["Wood"] = 7;
    // The global points at a member of the fixture, so TearDown has to clear it before the fixture
    // is destroyed. Harvestables that scripts create get their ids while it is set.
    g_rigworkUniqueIdProvider = &m_ids;
    // The World type is overridden so that worldOfObject answers for the script's world. The
    // override goes in before start and create, because the script instance made below has to use
    // it.
    LuaScriptType type{LuaScriptClassId::World, FakeObjects::setup, FakeObjects::getRef, worldOfObject,
                       LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    m_mapTypeOverrides[LuaScriptClassId::World] = type;
    start(true);
    // The returned reference is a key into the Lua registry. Later tests fetch the script's own
    // table with it, and a value of zero or less means that creation failed.
    m_iRef = create(LuaScriptClassId::World, kObject, "HarvestApi", "$GAME_DATA/Scripts/test/HarvestApi.lua");
    ASSERT_GT(m_iRef, 0) << m_log.all();
    // One that stands in the world already, drawn with two pose weights.
    m_pPlaced = std::make_shared<Harvestable>(500, kWorld);
    m_pPlaced->m_uuid = kShrub;
    // With two weights the valid indices are 0 and 1. Index 2 is the first one refused, and the
    // expected error texts quote this count.
    m_pPlaced->setPoseWeightCount(2);
    m_harvestables.addHarvestable(m_pPlaced);
    Json::Value cart;
    cart["uuid"] = kCart.toString();
    cart["mass"] = 800;
    cart["script"]["seat"]["ragdollFile"] = "$DATA/seat.json";
    m_harvestables.readHarvestableData(cart, true, Uuid());
    // The scale of 0.5 is what makes the cart's mass differ from its definition. The quaternion
    // constructor takes w first, so (1, 0, 0, 0) is no rotation.
    m_pCart = std::make_shared<Harvestable>(600, kWorld, kCart, Vec3(0.0f), Quat(1, 0, 0, 0), Vec3(0.5f),
                                            Vec3(0, 0, 1), true);
    m_harvestables.addHarvestable(m_pCart);
  }
  void TearDown() override {
    // Cleared while m_ids is still alive, so that no pointer to it outlives the fixture.
    g_rigworkUniqueIdProvider = nullptr;
    ScriptManagerTest::TearDown();
  }
  // Runs one call of the script; fnArgs fills the argument table on top of the stack.
  std::string run(const char* szWhat, bool bServer, const std::function<void()>& fnArgs = {}) {
    // The request is a single table: "what" selects the action in the script and fnArgs adds the
    // rest. The table must be on top of the stack when fnArgs runs, because set() writes to the
    // table just below the value it has pushed.
    lua_newtable(L);
    lua_pushstring(L, szWhat);
    lua_setfield(L, -2, "what");
    if (fnArgs) fnArgs();
    BitStream stream;
    // The callback takes its arguments as a serialised stream, so the table itself is no longer
    // needed and is popped to leave the stack as it was.
    LuaObjectSerializer::Serialize(L, stream, -1);
    lua_pop(L, 1);
    // This only queues the call; the update on the next line runs it. bServer decides whether the
    // script runs as a server or a client callback, which is what the sandbox checks go by,
    // independently of the ScopedRole a test holds.
    m_pManager->pushGenericCallback("run", m_iRef, stream.GetNumberOfBytesUsed(), stream.GetData(), bServer);
    m_pManager->update();
    return field(m_iRef, "result");
  }
  // fnPush must push exactly one value. The argument table is then at index -2, and lua_setfield
  // pops the value again, so calls can follow one another without disturbing the stack.
  void set(const char* szKey, const std::function<void()>& fnPush) {
    fnPush();
    lua_setfield(L, -2, szKey);
  }

  UniqueIdProvider m_ids;
  MaterialIdManager m_materials;
  HarvestableManager m_harvestables;
  // Both objects are shared with the manager. A test can therefore change a field directly before
  // a call, or read what the script changed after it, without looking the harvestable up again.
  std::shared_ptr<Harvestable> m_pPlaced;
  std::shared_ptr<Harvestable> m_pCart; // kinematic
  int32_t m_iRef = -1;
};

TEST_F(HarvestableNamespace, TheHostMakesHarvestablesThatWaitForTheNextTick) {
  ScopedRole asHost(ScopedRole::Host, 1);
  struct Case {
    const char* szName;
    const char* szWhat;
    bool bServer;
    Uuid type;
    Vec3 position;
    bool bRotation;       // a quarter turn about z
    bool bSlope;          // a slope normal leaning along x
    const char* szResult; // part of the answer; "#" for the new harvestable's id
  };
  const Case arrCases[] = {
      {"defaults", "create", true, kShrub, Vec3(1, 2, 3), false, false, "#"},
      {"turned on a slope", "create", true, kShrub, Vec3(70, 2, 3), true, true, "#"},
      {"by its other name", "createHarvestable", true, kShrub, Vec3(1, 2, 3), false, false, "#"},
      {"an unknown type gives nil", "create", true, kUnknown, Vec3(1, 2, 3), false, false, "nil"},
      {"not from a client callback", "create", false, kShrub, Vec3(1, 2, 3), false, false,
       "Sandbox violation: calling server function"},
      {"too few arguments", "createShort", true, kShrub, Vec3(0), false, false,
       "Expected at least 2 arguments (got 1)"},
      {"too many arguments", "createLong", true, kShrub, Vec3(0), false, false,
       "Expected at most 4 arguments (got 5)"},
      {"a position that is no number", "create", true, kShrub, Vec3(std::nanf(""), 0, 0), false, false,
       "Expected a finite Vec3 as argument 2"},
  };
  // Keeps the id of the newest harvestable made in the loop, so that the colour call after it has
  // one that still waits in the queue.
  int32_t iLastMade = -1;
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    // Counted anew for each row, since successful rows leave their harvestable in the queue.
    // Success must add exactly one to this number and a refusal must leave it unchanged.
    const size_t uQueued = m_harvestables.getQueuedHarvestableCount();
    const std::string sResult = run(c.szWhat, c.bServer, [&] {
      set("uuid", [&] { ScriptApi::pushUuid(L, c.type); });
      set("position", [&] { ScriptApi::pushVec3(L, c.position); });
      // Without this the argument is absent, and the harvestable must come out unrotated, with w
      // at 1. A quarter turn is 90 degrees, so w and z are the cosine and sine of 45 degrees,
      // about 0.7071 each.
      if (c.bRotation) set("rotation", [&] { ScriptApi::pushQuat(L, Quat(0.70710677f, 0, 0, 0.70710677f)); });
      // The vector already has length 1, as 0.36 + 0.64 = 1, so normalising it would leave x at
      // 0.6, the value expected below.
      if (c.bSlope) set("slope", [&] { ScriptApi::pushVec3(L, Vec3(0.6f, 0, 0.8f)); });
    });
    if (std::string(c.szResult) != "#") {
      EXPECT_NE(sResult.find(c.szResult), std::string::npos) << sResult;
      EXPECT_EQ(m_harvestables.getQueuedHarvestableCount(), uQueued);
      continue;
    }
    ASSERT_EQ(m_harvestables.getQueuedHarvestableCount(), uQueued + 1) << sResult << m_log.all();
    // The script answers with the new id as text. It is looked up in the queue, because
    // getHarvestable finds nothing for it until the manager has added it.
    std::shared_ptr<Harvestable> pMade = m_harvestables.findQueuedHarvestable(std::stoi(sResult));
    ASSERT_NE(pMade, nullptr) << sResult;
    iLastMade = int32_t(pMade->getId());
    EXPECT_EQ(pMade->getWorldId(), kWorld) << "the world of the running script";
    EXPECT_EQ(pMade->m_uuid, kShrub);
    EXPECT_EQ(pMade->m_vPosition, c.position);
    EXPECT_EQ(pMade->m_vScale, Vec3(0.25f)) << "a script cannot choose the scale";
    EXPECT_NEAR(pMade->m_qRotation.w, c.bRotation ? 0.70710677f : 1.0f, 1e-6f);
    EXPECT_NEAR(pMade->getSlopeNormal().x, c.bSlope ? 0.6f : 0.0f, 1e-3f);
    EXPECT_EQ(m_harvestables.getHarvestable(int32_t(pMade->getId())), nullptr) << "not yet added";
  }
  EXPECT_TRUE(m_log.contains("not found")) << "the unknown type is logged";
  // A client-side call may colour one that still waits in the queue.
  const std::string sAnswer = run("setColor", false, [&] {
    set("h", [&] { ScriptApi::pushHarvestable(L, iLastMade); });
    set("color", [&] { ScriptApi::pushColor(L, Color{0.0f, 1.0f, 0.0f, 1.0f}); });
  });
  EXPECT_EQ(sAnswer, "ok");
  EXPECT_EQ(m_harvestables.findQueuedHarvestable(iLastMade)->m_vColour.g, 1.0f);
  EXPECT_TRUE(m_harvestables.findQueuedHarvestable(iLastMade)->m_bColorChanged);
}

TEST_F(HarvestableNamespace, ClientsChangeHowAHarvestableIsDrawn) {
  struct Case {
    const char* szName;
    const char* szWhat;
    bool bServer;
    int32_t iHarvestable;
    double fIndex; // the index argument; NaN: the text "a", kNumericText: the text "1"
    float fWeight;
    const char* szResult; // part of the answer
  };
  // Two special values stand for text in a column of numbers. Neither is used as a real index by a
  // row.
  const double kText = std::nan(""), kNumericText = -1e300; // the index as "a", as "1"
  // The rows act on the same shrub in turn. Index 1 gets 0.5; index 0 gets 1.5, held to 1, and
  // then -2, held to 0. Refused rows must change nothing, so the weights checked after the loop
  // are 0 and 0.5. The last row passes its frame through the index column: 260 is 256 + 4, so the
  // low byte is 4.
  const Case arrCases[] = {
      {"half", "setPose", false, 500, 1, 0.5f, "0.5"},
      {"held to one", "setPose", false, 500, 0, 1.5f, "1"},
      {"held to none", "setPose", false, 500, 0, -2.0f, "0"},
      {"beyond the count", "setPose", false, 500, 2, 0.5f,
       "Pose weight index out of range! index 2, count 2"},
      {"below zero", "getPose", false, 500, -1, 0, "Pose weight index out of range! (index -1, range 2)"},
      {"an index that is no number", "getPose", false, 500, kText, 0, "integer"},
      {"an index that is a numeric string", "getPose", false, 500, kNumericText, 0,
       "integer expected, got string"},
      {"an endless weight", "setPoseEndless", false, 500, 0, 0, "finite number expected"},
      {"not from a server callback", "setPose", true, 500, 0, 0.5f, "Sandbox violation"},
      {"a harvestable that is not there", "setPose", false, 501, 0, 0.5f, "Harvestable does not exist"},
      {"a frame keeps its low byte", "setFrame", false, 500, 260, 0, "4"},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    const std::string sResult = run(c.szWhat, c.bServer, [&] {
      set("h", [&] { ScriptApi::pushHarvestable(L, c.iHarvestable); });
      set("i", [&] {
        // NaN is not equal even to itself, so it needs isnan, while the other marker can be
        // compared directly. The numeric string has a case of its own because Lua's usual
        // conversion would accept "1" as a number, and the call must refuse it.
        if (std::isnan(c.fIndex))
          lua_pushstring(L, "a");
        else if (c.fIndex == kNumericText)
          lua_pushstring(L, "1");
        else
          lua_pushnumber(L, c.fIndex);
      });
      set("w", [&] { lua_pushnumber(L, c.fWeight); });
    });
    EXPECT_NE(sResult.find(c.szResult), std::string::npos) << sResult;
  }
  EXPECT_EQ(m_pPlaced->m_vecPoseWeights[0], 0.0f);
  EXPECT_EQ(m_pPlaced->m_vecPoseWeights[1], 0.5f);
  EXPECT_EQ(m_pPlaced->m_uUvFrameIndex, 4u);

  // Flags go up only for a value that differs.
  struct Flag {
    const char* szName;
    std::function<void()> fnRun;
    // A reference to the harvestable's own field, so the table can be built before the calls and
    // still show the state after each of them.
    const bool& bFlag;
    bool bExpected;
  };
  const auto colour = [&](const Color& color) {
    run("setColor", false, [&] {
      set("h", [&] { ScriptApi::pushHarvestable(L, 500); });
      set("color", [&] { ScriptApi::pushColor(L, color); });
    });
  };
  // Works on index 1, which the rows above left at 0.5. That makes 0.5 the unchanged value in the
  // table below and 0.75 the differing one.
  const auto pose = [&](float fWeight) {
    run("setPose", false, [&] {
      set("h", [&] { ScriptApi::pushHarvestable(L, 500); });
      set("i", [&] { lua_pushinteger(L, 1); });
      set("w", [&] { lua_pushnumber(L, fWeight); });
    });
  };
  const Flag arrFlags[] = {
      {"the same colour", [&] { colour(m_pPlaced->m_vColour); }, m_pPlaced->m_bColorChanged, false},
      {"another colour",
       [&] {
         colour(Color{1.0f, 0.0f, 0.0f, 1.0f});
       },
       m_pPlaced->m_bColorChanged, true},
      {"the same weight", [&] { pose(0.5f); }, m_pPlaced->m_bPoseWeightsChanged, false},
      {"another weight", [&] { pose(0.75f); }, m_pPlaced->m_bPoseWeightsChanged, true},
  };
  for (const Flag& f : arrFlags) {
    SCOPED_TRACE(f.szName);
    // Both flags are lowered before each row, since a flag raised by an earlier change would
    // otherwise hide whether this call raised it.
    m_pPlaced->m_bColorChanged = m_pPlaced->m_bPoseWeightsChanged = false;
    f.fnRun();
    EXPECT_EQ(f.bFlag, f.bExpected);
  }
  EXPECT_EQ(m_pPlaced->m_vColour.r, 1.0f);
}

TEST_F(HarvestableNamespace, OnlyKinematicsArePlacedAnewAndTheirPhysicsIsToldOfIt) {
  g_bDevMode = true;
  struct Case {
    const char* szName;
    const char* szWhat;
    int32_t iHarvestable;
    Vec3 position;
    bool bRotation; // a rotation argument (a quarter turn about z)
    const char* szResult;
    bool bMoved;
  };
  // A call on the standing shrub still answers "ok": it is ignored and logged, not raised as a
  // script error. The two bad arguments, in contrast, fail with an error and must not mark the
  // cart as moved.
  const Case arrCases[] = {
      {"a kinematic moves", "move", 600, Vec3(1, 2, 3), false, "ok", true},
      {"a kinematic turns", "turn", 600, Vec3(0), true, "ok", true},
      {"a standing one stays", "move", 500, Vec3(1, 2, 3), false, "ok", false},
      {"nowhere", "move", 600, Vec3(std::nanf(""), 0, 0), false, "finite Vec3", false},
      {"no rotation", "turn", 600, Vec3(0), false, "Quat expected", false},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    // Reset for each row, so that m_bMoved shows what this one call did.
    m_pCart->m_bMoved = m_pPlaced->m_bMoved = false;
    const Vec3 before = m_pPlaced->m_vPosition;
    const std::string sResult = run(c.szWhat, true, [&] {
      set("h", [&] { ScriptApi::pushHarvestable(L, c.iHarvestable); });
      set("position", [&] { ScriptApi::pushVec3(L, c.position); });
      if (c.bRotation) set("rotation", [&] { ScriptApi::pushQuat(L, Quat(0.70710677f, 0, 0, 0.70710677f)); });
    });
    EXPECT_NE(sResult.find(c.szResult), std::string::npos) << sResult;
    const Harvestable& harvestable = c.iHarvestable == 600 ? *m_pCart : *m_pPlaced;
    EXPECT_EQ(harvestable.m_bMoved, c.bMoved);
    if (c.iHarvestable == 500) {
      EXPECT_EQ(m_pPlaced->m_vPosition, before);
    }
  }
  // Position and rotation still hold what the first two rows set. The turn did not apply the
  // Vec3(0) sent along with it, and the refused calls left no partial change.
  EXPECT_EQ(m_pCart->m_vPosition, Vec3(1, 2, 3));
  EXPECT_NEAR(m_pCart->m_qRotation.z, 0.70710677f, 1e-6f);
  EXPECT_TRUE(m_log.contains("setPosition failed for a harvestable with uuid: " + kShrub.toString() +
                             ". setPosition only works on harvestables that are loaded as kinematic."));
}

// What a handle answers, through its methods, the namespace and its members. The placed shrub
// (mass 1000, scale 1) has a definition; the cart is kinematic with scale 0.5 and a seat.
TEST_F(HarvestableNamespace, HandlesAnswerForTheirHarvestable) {
  ScopedRole asHost(ScopedRole::Host, 1);
  g_bDevMode = false;
  // The text in szFunction is sent as both "fn" and "key", so one row layout serves calls by name
  // as well as member reads.
  struct Case {
    const char* szName;
    const char* szWhat; // method, namespace, member
    int32_t iHarvestable;
    const char* szFunction; // the method, function or member
    const char* szResult;   // part of the answer
  };
  // Mass follows volume: the cart's 800 at scale 0.5 gives 800 * 0.5 * 0.5 * 0.5 = 100, both by
  // method and as a member. Rows expecting "attempt to call" rely on Lua's own error for calling
  // nil, which shows that the namespace has no function of that name.
  const Case arrCases[] = {
      {"the type", "method", 500, "getType", "tree"},
      {"the type as a function", "namespace", 500, "getType", "tree"},
      {"a type without one", "method", 600, "getType", "null"},
      {"every one is a harvestable", "namespace", 600, "getName", "harvestable"},
      {"the material", "namespace", 500, "getMaterial", "Wood"},
      {"its id", "method", 500, "getMaterialId", "7"},
      {"a material without an id", "method", 600, "getMaterialId", "0"},
      {"the mass", "method", 500, "getMass", "1000"},
      {"the mass of a scaled one", "method", 600, "getMass", "100"},
      {"kinematic", "method", 600, "isKinematic", "true"},
      {"not kinematic", "method", 500, "isKinematic", "false"},
      {"a seat", "method", 600, "hasSeat", "true"},
      {"no seat", "method", 500, "hasSeat", "false"},
      {"nobody seated", "method", 600, "getSeatCharacter", "nil"},
      {"the definition's data", "method", 500, "getData", "table"},
      {"no public data yet", "method", 500, "getPublicData", "nil"},
      {"mass is only a method", "namespace", 500, "getMass", "attempt to call"},
      {"member id", "member", 500, "id", "500"},
      {"member type", "member", 500, "type", "tree"},
      {"member materialId", "member", 500, "materialId", "7"},
      {"member mass", "member", 600, "mass", "100"},
      {"a method is found as a member", "member", 500, "getId", "function"},
      {"an unknown member", "member", 500, "height", "Unknown member 'height' in userdata"},
      {"no bounds without physics", "bounds", 500, "",
       "Harvestable {0000000c-0000-4000-8000-000000000001} has no collision object"},
      {"the uuid is only a method", "namespace", 500, "getUuid", "attempt to call"},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    const std::string sResult = run(c.szWhat, true, [&] {
      set("h", [&] { ScriptApi::pushHarvestable(L, c.iHarvestable); });
      set("fn", [&] { lua_pushstring(L, c.szFunction); });
      set("key", [&] { lua_pushstring(L, c.szFunction); });
    });
    EXPECT_NE(sResult.find(c.szResult), std::string::npos) << sResult;
  }
}

// Vectors and uuids come back as the bytes of their values.
TEST_F(HarvestableNamespace, PlacementScaleAndTypeComeBackAsValues) {
  // The current and initial positions are made different, so that a getter reading the wrong one
  // of the two is noticed.
  m_pCart->m_vPosition = Vec3(4, 5, 6);
  m_pCart->m_vInitialPosition = Vec3(1, 2, 3);
  m_pCart->m_vColour = Color{1.0f, 0.5f, 0.0f, 1.0f};
  struct Case {
    const char* szName;
    const char* szWhat;
    const char* szFunction;
    std::vector<float> vecFloats; // empty: the cart's type uuid
  };
  // The floats are listed in memory order. A quaternion is stored as x, y, z, w, so no rotation
  // reads {0, 0, 0, 1} here although its constructor takes w first.
  const Case arrCases[] = {
      {"the scale", "keepMethod", "getScale", {0.5f, 0.5f, 0.5f}},
      {"where it is", "keepMember", "worldPosition", {4, 5, 6}},
      {"where it was placed", "keepMember", "initialPosition", {1, 2, 3}},
      {"how it was turned", "keepMember", "initialRotation", {0, 0, 0, 1}},
      {"the type", "keepMember", "uuid", {}},
      {"the type by its method", "keepMethod", "getUuid", {}},
      {"where it is, by its method", "keepMethod", "getPosition", {4, 5, 6}},
      {"how it is turned", "keepMember", "worldRotation", {0, 0, 0, 1}},
      {"how it is turned, by its method", "keepMethod", "getRotation", {0, 0, 0, 1}},
      {"its colour", "keepMethod", "getColor", {1.0f, 0.5f, 0.0f, 1.0f}},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    ASSERT_EQ(run(c.szWhat, true,
                  [&] {
                    set("h", [&] { ScriptApi::pushHarvestable(L, 600); });
                    set("fn", [&] { lua_pushstring(L, c.szFunction); });
                    set("key", [&] { lua_pushstring(L, c.szFunction); });
                  }),
              "kept");
    // The script answers "kept" and leaves the value itself in its field of that name, because the
    // text result could not show the raw bytes. The registry reference leads to the script's
    // table, and the field is read from there.
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_iRef);
    lua_getfield(L, -1, "kept");
    ASSERT_EQ(lua_type(L, -1), LUA_TUSERDATA);
    const void* pValue = lua_touserdata(L, -1);
    if (c.vecFloats.empty()) {
      ASSERT_EQ(lua_objlen(L, -1), 16u);
      EXPECT_EQ(std::memcmp(pValue, kCart.m_arrBytes.data(), 16), 0);
    } else {
      // The size is checked before the bytes, so the comparison cannot read past the userdata.
      // Comparing bytes demands exact floats, which holds because the values were stored without
      // any arithmetic.
      ASSERT_EQ(lua_objlen(L, -1), c.vecFloats.size() * sizeof(float));
      EXPECT_EQ(std::memcmp(pValue, c.vecFloats.data(), lua_objlen(L, -1)), 0);
    }
    // Removes the value and the script's table, so each row starts from the same stack.
    lua_pop(L, 2);
  }
  // Its world comes back as the World of its id.
  ASSERT_EQ(run("keepMethod", true,
                [&] {
                  set("h", [&] { ScriptApi::pushHarvestable(L, 600); });
                  set("fn", [&] { lua_pushstring(L, "getWorld"); });
                }),
            "kept");
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_iRef);
  lua_getfield(L, -1, "kept");
  ASSERT_EQ(lua_type(L, -1), LUA_TUSERDATA);
  int32_t iWorld = -1;
  // A World handle carries its id in its first four bytes as a signed integer, wider than the
  // 16-bit world id it is compared with.
  std::memcpy(&iWorld, lua_touserdata(L, -1), sizeof(iWorld));
  EXPECT_EQ(iWorld, int32_t(kWorld));
  ASSERT_TRUE(lua_getmetatable(L, -1));
  luaL_getmetatable(L, "World");
  // An id alone would not tell a World from another handle of the same layout. The raw comparison
  // asks whether both are the very same metatable, without calling a metamethod.
  EXPECT_TRUE(lua_rawequal(L, -1, -2)) << "a World handle";
  // Four values are left to remove: the script's table, the handle, the handle's metatable and the
  // registered one.
  lua_pop(L, 4);
}

TEST_F(HarvestableNamespace, MembersTablesParamsDestructionAndSeats) {
  ScopedRole asHost(ScopedRole::Host, 1);
  // These managers live for this test alone. The first receives the destruction request, and the
  // second knows character 77 but not 78, which gives the seat rows a present and an absent
  // character.
  RequestManager requests;
  CharacterManager characters;
  characters.addCharacter(std::make_shared<Character>(77));
  g_bDevMode = true;
  const auto handle = [&](const char* szKey, int32_t iId) {
    set(szKey, [&] { ScriptApi::pushHarvestable(L, iId); });
  };
  struct Case {
    const char* szName;
    const char* szWhat;
    bool bServer;
    std::function<void()> fnArgs;
    const char* szResult;
  };
  // Some effects are checked after the loop, so the rows must not overwrite each other. The
  // refused parameter call goes to the cart, and the shrub keeps the parameters the host's call
  // gave it. The seat request for 78 comes after the one for 77 and must not replace it.
  const Case arrCases[] = {
      {"a read-only member", "assign", true,
       [&] {
         handle("h", 500);
         set("key", [&] { lua_pushstring(L, "id"); });
         set("value", [&] { lua_pushinteger(L, 3); });
       },
       "Cannot modify member 'id' in userdata"},
      {"a method is no member to write", "assign", true,
       [&] {
         handle("h", 500);
         set("key", [&] { lua_pushstring(L, "getId"); });
         set("value", [&] { lua_pushinteger(L, 3); });
       },
       "Unknown member 'getId' in userdata"},
      {"public data is shared, the last table wins", "share", true,
       [&] {
         handle("h", 500);
         set("set", [&] { lua_pushstring(L, "setPublicData"); });
         set("get", [&] { lua_pushstring(L, "getPublicData"); });
         set("key", [&] { lua_pushstring(L, "publicData"); });
       },
       "3 true"},
      {"client public data likewise", "share", false,
       [&] {
         handle("h", 600);
         set("set", [&] { lua_pushstring(L, "setClientPublicData"); });
         set("get", [&] { lua_pushstring(L, "getClientPublicData"); });
         set("key", [&] { lua_pushstring(L, "clientPublicData"); });
       },
       "3 true"},
      {"public data is the host's", "share", false,
       [&] {
         handle("h", 500);
         set("set", [&] { lua_pushstring(L, "setPublicData"); });
         set("get", [&] { lua_pushstring(L, "getPublicData"); });
         set("key", [&] { lua_pushstring(L, "publicData"); });
       },
       "Sandbox violation"},
      {"only a table is shared", "assign", true,
       [&] {
         handle("h", 500);
         set("key", [&] { lua_pushstring(L, "publicData"); });
         set("value", [&] { lua_pushinteger(L, 3); });
       },
       "table"},
      {"equal handles", "same", true, [&] { handle("h", 500), handle("other", 500); }, "true"},
      {"different handles", "same", true, [&] { handle("h", 500), handle("other", 600); }, "false"},
      {"a held one exists", "exists", true, [&] { handle("h", 500); }, "true"},
      {"an unknown one does not", "exists", true, [&] { handle("h", 501); }, "false"},
      {"parameters", "params", true, [&] { handle("h", 500); }, "ok"},
      {"parameters are the host's", "params", false, [&] { handle("h", 600); }, "Sandbox violation"},
      {"the seat takes a request", "seat", true,
       [&] {
         handle("h", 600);
         set("character", [&] { ScriptApi::pushCharacter(L, 77); });
       },
       "ok"},
      {"no seat to request", "seat", true,
       [&] {
         handle("h", 500);
         set("character", [&] { ScriptApi::pushCharacter(L, 77); });
       },
       "Function can only be called on a kinematic with a seat component"},
      {"a character that is not there", "seat", true,
       [&] {
         handle("h", 600);
         set("character", [&] { ScriptApi::pushCharacter(L, 78); });
       },
       "Character does not exist"},
      {"the standing one's initial position is pointed out", "member", true,
       [&] {
         handle("h", 500);
         set("key", [&] { lua_pushstring(L, "initialPosition"); });
       },
       "0"},
      {"destruction is queued", "destroy", true, [&] { handle("h", 500); }, "ok"},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    const std::string sResult = run(c.szWhat, c.bServer, c.fnArgs);
    EXPECT_NE(sResult.find(c.szResult), std::string::npos) << sResult;
  }
  g_bDevMode = false;
  // Reading initialPosition on the shrub is no error: the script gets a value, and the hint goes
  // to the log.
  EXPECT_TRUE(m_log.contains("This harvestable is not kinematic. Use 'harvestable.worldPosition' instead!"));
  // The accepted call just notes the character on the seat; the refused request that followed it
  // left 77 in place.
  EXPECT_EQ(m_pCart->getSeat()->m_iSeatRequest, 77);
  EXPECT_FALSE(m_pPlaced->wantsDestroyOrUnload()) << "nothing happens at once";
  EXPECT_FALSE(requests.isQueueEmpty()) << "the request manager's next pass destroys it";
  // The parameters are the serialised value, bit for bit.
  lua_newtable(L);
  // Builds the same table here, with size 3, and serialises it the way run() does its arguments,
  // as the reference for what the harvestable stores.
  lua_pushinteger(L, 3);
  lua_setfield(L, -2, "size");
  BitStream expected;
  LuaObjectSerializer::Serialize(L, expected, -1);
  lua_pop(L, 1);
  // The bit counts are compared first, which also keeps the byte comparison within both streams.
  ASSERT_EQ(m_pPlaced->m_params.GetNumberOfBitsUsed(), expected.GetNumberOfBitsUsed());
  EXPECT_EQ(std::memcmp(m_pPlaced->m_params.GetData(), expected.GetData(), expected.GetNumberOfBytesUsed()),
            0);
}

} // namespace

namespace {

// A script's seat request leaves with the harvestable manager's next tick as message 57: the
// harvestable and the character, once; the seat forgets the request.
TEST_F(HarvestableNamespace, ASeatRequestGoesToTheHostAsMessage57OnTheNextTick) {
  ScopedRole asHost(ScopedRole::Host, 1);
  CharacterManager characters;
  characters.addCharacter(std::make_shared<Character>(77));
  const std::string sResult = run("seat", true, [&] {
    set("h", [&] { ScriptApi::pushHarvestable(L, 600); });
    set("character", [&] { ScriptApi::pushCharacter(L, 77); });
  });
  ASSERT_NE(sResult.find("ok"), std::string::npos) << sResult;
  // At this point the request exists only on the cart's seat. The manager's outgoing requests are
  // still empty, because it collects from the seats in its tick.
  EXPECT_FALSE(m_harvestables.hasSeatRequests()) << "nothing leaves before the tick";

  m_harvestables.tick();
  // A seat with no request holds -1. The tick resets it as it takes the request over, and this is
  // what keeps the next tick from sending the same one again.
  EXPECT_EQ(m_pCart->getSeat()->m_iSeatRequest, -1);
  ASSERT_TRUE(m_harvestables.hasSeatRequests());
  BitStream stream;
  ASSERT_TRUE(m_harvestables.writeSeatRequest(stream));
  // Reads the stream back through the record type, so the check covers the written layout and not
  // just the queued values.
  HarvestableSeatRecord record;
  ASSERT_TRUE(record.read(stream));
  EXPECT_EQ(record.uHarvestableId, 600u);
  // The character is optional in the record, so the flag has to be set before the id after it
  // means anything.
  ASSERT_TRUE(record.bHasCharacter);
  EXPECT_EQ(record.uCharacterId, 77u);

  m_harvestables.tick();
  EXPECT_FALSE(m_harvestables.hasSeatRequests()) << "a request goes once";
}

} // namespace

} // namespace harvestable_namespace_test
