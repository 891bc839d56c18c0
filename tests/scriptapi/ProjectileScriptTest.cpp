// Projectiles from scripts: attacks from players and units in their character's world with the
// damage given, the local player's fire, the mass of a kind, the ballistic helper; vectors with a
// NaN or no velocity fire nothing quietly, while wrong sources, sides, counts and types raise.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"
#include "support/TempDir.h"

#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "physics/ProjectileManager.h"
#include "physics/ProjectileWorld.h"
#include "script/LuaObjectSerializer.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiValues.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <fstream>
#include <string>

namespace projectile_script_test {

namespace {

// Mass 2 differs from the 1 that getProjectileMass gives an unknown name, so the mass test can
// tell this kind from the fallback. The unit's attack in the first test picks the same kind by
// this uuid, so the two texts must stay equal.
constexpr const char* kDefinitions = R"({"projectiles": [
  {"uuid": "8e9cd5d1-b788-4e28-bd41-b7e4c0138a14", "name": "plain", "mass": 2, "enableGravity": false}
]})";

// An attack finds its world through the source's character: player 3 has character 21 and unit 7
// has character 40, both in world 6, so shots from either land in m_pWorld. Player 4 has no
// character and serves as a source of the right type that still cannot fire. gtest builds a new
// fixture for each test, so the projectile counts start at 0.
class ProjectileScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    const std::string sPath = (m_dir / "projectiles.json").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before loadDefinitionFile reads it. A named stream would still be open, perhaps with
    // the text in its buffer.
    std::ofstream(sPath) << kDefinitions;
    m_projectiles.loadDefinitionFile(sPath, UidNil);
    ASSERT_EQ(m_projectiles.getDefinitionCount(), 1u);
    m_pWorld = m_projectiles.createWorld(6);
    for (int32_t iId : {21, 40}) {
      auto pCharacter = std::make_shared<Character>(iId);
      pCharacter->m_uWorldId = 6;
      m_characters.addCharacter(pCharacter);
    }
    m_pPlayer = m_players.addPlayer(3);
    // Equals the 1 given to m_host, which makes player 3 the local player. playerFire takes no
    // source argument, and the first test expects its shot to carry source id 3.
    m_pPlayer->m_uUserId = 1; // this machine's
    m_pPlayer->m_iCharacterId = 21;
    m_players.addPlayer(4); // without a character
    m_units.addUnit(std::make_shared<Unit>(7, 40));
    start(true);
    m_iRef = createChunkRunner(LuaScriptClassId::Game, 60);
    ASSERT_GT(m_iRef, 0) << m_log.all();
    // The handles become fields of bv so that chunks can name them. Each push puts the handle
    // above bv, hence index -2, and lua_setfield pops it again, so the single pop at the end
    // leaves the stack as it was.
    lua_getglobal(L, "bv");
    ScriptApi::pushPlayer(L, 3);
    lua_setfield(L, -2, "ada");
    ScriptApi::pushPlayer(L, 4);
    lua_setfield(L, -2, "ghost");
    ScriptApi::pushUnit(L, 7);
    lua_setfield(L, -2, "grunt");
    lua_pop(L, 1);
  }
  void TearDown() override {
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
  }
  // Gives the chunk's result as text: "nil" when it returns nothing, the error message when it
  // raises. bServer picks the side the callback counts as, which decides between a call that runs
  // and a sandbox violation. The chunk is glued behind an expression, so it must not begin with a
  // parenthesis, a brace or a string, which Lua would read as arguments to new.
  std::string call(const std::string& sChunk, bool bServer = true) {
    const int iTop = lua_gettop(L);
    std::string sResult = runChunk(m_iRef, "local v = bv.vec3.new " + sChunk, bServer);
    EXPECT_EQ(lua_gettop(L), iTop) << sChunk;
    return sResult;
  }

  // Members are built in this order and destroyed in reverse, so the host role is in force before
  // the managers below exist and until they are gone.
  ScopedRole m_host{ScopedRole::Host, 1};
  TempDir m_dir;
  ProjectileManager m_projectiles;
  ProjectileWorld* m_pWorld = nullptr;
  CharacterManager m_characters;
  PlayerManager m_players;
  UnitManager m_units;
  std::shared_ptr<Player> m_pPlayer;
  int32_t m_iRef = -1;
};

TEST_F(ProjectileScriptTest, AttacksFireFromTheirSourcesCharacterWorld) {
  EXPECT_EQ(call("bv.projectile.projectileAttack('plain', 12, v(0, 0, 5), v(10, 0, 0), bv.ada)"), "nil");
  // This has to be an ASSERT: the lines below read index 0, which exists only if the shot was
  // fired. The log often holds the reason when it was not.
  ASSERT_EQ(m_pWorld->getCount(), 1u) << m_log.all();
  EXPECT_EQ(m_pWorld->getProjectile(0).srcType, EProjectileSourceType::Player);
  // The source id is the player's own id, not its character's 21 or its user id 1. For the unit
  // below it is likewise 7, not 40.
  EXPECT_EQ(m_pWorld->getProjectile(0).srcId, 3u);
  EXPECT_EQ(m_pWorld->getProjectile(0).damage, 12u);
  EXPECT_EQ(m_pWorld->getProjectile(0).velocity, Vec3(10, 0, 0));

  EXPECT_EQ(call("bv.projectile.projectileAttack(bv.uuid.new('8e9cd5d1-b788-4e28-bd41-b7e4c0138a14'), 3, "
                 "v(0, 0, 5), v(0, 10, 0), bv.grunt)"),
            "nil");
  ASSERT_EQ(m_pWorld->getCount(), 2u);
  EXPECT_EQ(m_pWorld->getProjectile(1).srcType, EProjectileSourceType::Unit);
  EXPECT_EQ(m_pWorld->getProjectile(1).srcId, 7u);
  EXPECT_EQ(
      call(
          "bv.projectile.customProjectileAttack({ tag = 1 }, 'plain', 5, v(0, 0, 5), v(0, 0, 10), bv.grunt)"),
      "nil");
  EXPECT_EQ(m_pWorld->getCount(), 3u);

  // The local player's fire has no damage; a client callback may make it.
  EXPECT_EQ(call("bv.projectile.playerFire('plain', v(1, 1, 1), v(0, 5, 0))", false), "nil");
  ASSERT_EQ(m_pWorld->getCount(), 4u);
  EXPECT_EQ(m_pWorld->getProjectile(3).srcId, 3u);
  EXPECT_EQ(m_pWorld->getProjectile(3).damage, 0u);

  // Quiet refusals: a NaN or no velocity fires nothing, even from a source that is no player.
  for (const char* szChunk :
       {"bv.projectile.projectileAttack('plain', 1, v(0, 0, 5), v(0, 0, 0), 5)",
        "local a = v(3e38, 0, 0) * 10 bv.projectile.projectileAttack('plain', 1, a - a, v(1, 0, 0), bv.ada)",
        "bv.projectile.playerFire('plain', v(1, 1, 1), v(0, 0, 0))",
        "bv.projectile.harvestableProjectileAttack('plain', 1, v(0, 0, 5), v(0, 0, 0), 5)"})
    EXPECT_EQ(call(szChunk, false), "nil") << szChunk;
  // Still 4 after the refusals. In the NaN chunk, 3e38 * 10 overflows a 32-bit float to infinity,
  // and infinity minus infinity is NaN. The chunks that pass 5 as the source show that the
  // velocity is looked at before the source's type: with a usable velocity the same 5 raises, as
  // the next test checks.
  EXPECT_EQ(m_pWorld->getCount(), 4u);
}

TEST_F(ProjectileScriptTest, MassBallisticArcAndRefusals) {
  EXPECT_EQ(call("return bv.projectile.getProjectileMass('plain')"), "2");
  // An unknown name does not raise: the script gets mass 1 and the log gets the message checked
  // below.
  EXPECT_EQ(call("return bv.projectile.getProjectileMass('nothing')"), "1");
  EXPECT_NE(m_log.all().find("Projectile 'nothing' not found!"), std::string::npos);
  // With speed and gravity both 10 the reach on level ground is 10 * 10 / 10 = 10. A target at 100
  // is out of reach, so both results are nil. At 10 the components are 10 * cos 45 = 7.071. At 5
  // the sine of twice the angle is 0.5, so 15 and 75 degrees both hit, and the flatter arc must
  // come first.
  const struct {
    const char* szChunk;
    const char* szResult;
  } arcs[] = {
      {"local a, b = bv.projectile.solveBallisticArc(v(0, 0, 0), v(100, 0, 0), 10, 10) "
       "return tostring(a) .. tostring(b)",
       "nilnil"},
      // The longest reach: one velocity at 45 degrees.
      {"local a, b = bv.projectile.solveBallisticArc(v(0, 0, 0), v(10, 0, 0), 10, 10) "
       "return string.format('%.3f %.3f %.3f ', a.x, a.y, a.z) .. tostring(b)",
       "7.071 0.000 7.071 nil"},
      {"local a, b = bv.projectile.solveBallisticArc(v(0, 0, 0), v(5, 0, 0), 10, 10) "
       "return tostring(a.z < b.z)",
       "true"},
  };
  for (const auto& arc : arcs)
    EXPECT_EQ(call(arc.szChunk), arc.szResult) << arc.szChunk;

  // The first row has no velocity and yet raises, so a unit on the client is refused before the
  // velocity check that silences other calls. bv.ghost is a real Player, but without a character
  // it gets the same message as a number. 1 / 0 is infinity in Lua, which the ballistic helper
  // does not accept.
  const struct {
    const char* szChunk;
    bool bServer;
    const char* szError;
  } rows[] = {
      {"bv.projectile.projectileAttack('plain', 1, v(0, 0, 5), v(0, 0, 0), bv.grunt)", false,
       "Invalid projectile attack source. Unit is only allowed on server."},
      {"bv.projectile.projectileAttack('plain', 1, v(0, 0, 5), v(1, 0, 0), 5)", true,
       "Invalid projectile attack source. Expected a Player or Unit, but received:"},
      {"bv.projectile.projectileAttack('plain', 1, v(0, 0, 5), v(1, 0, 0), bv.ghost)", true,
       "Invalid projectile attack source. Expected a Player or Unit, but received:"},
      {"bv.projectile.shapeProjectileAttack('plain', 1, v(0, 0, 5), v(1, 0, 0), bv.ada)", true,
       "Invalid projectile attack source. Expected a Shape, but received:"},
      {"bv.projectile.harvestableProjectileAttack('plain', 1, v(0, 0, 5), v(1, 0, 0), bv.ada)", true,
       "Invalid projectile attack source. Expected a Harvestable, but received:"},
      {"bv.projectile.projectileAttack('plain', 'x', v(0, 0, 5), v(1, 0, 0), bv.ada)", true,
       "integer expected, got string"},
      {"bv.projectile.projectileAttack('plain', 1, v(0, 0, 5), v(1, 0, 0))", true,
       "Expected at least 5 arguments (got 4)"},
      {"bv.projectile.customProjectileAttack(1, 'plain', 1, v(0, 0, 5), v(1, 0, 0), bv.ada)", false,
       "Sandbox violation: calling server function from client callback."},
      {"bv.projectile.playerFire('plain', v(1, 1, 1), v(0, 5, 0))", true,
       "Sandbox violation: calling client function from server callback."},
      {"bv.projectile.shapeFire(bv.ada, 'plain', v(0, 0, 0), v(1, 0, 0))", true, "Shape expected"},
      {"bv.projectile.getProjectileMass(5)", true, "Uuid expected"},
      {"bv.projectile.solveBallisticArc(v(0, 0, 0), v(1, 0, 0), 1 / 0, 10)", true, "finite number expected"},
  };
  for (const auto& row : rows) {
    const std::string sResult = call(row.szChunk, row.bServer);
    // A part of the text is enough, since the source errors go on after "received:" with what was
    // passed.
    EXPECT_NE(sResult.find(row.szError), std::string::npos) << row.szChunk << " gave " << sResult;
  }
  EXPECT_EQ(m_pWorld->getCount(), 0u);
}

// The host's custom attacks from a part and from a harvestable carry the script's value with the
// shot: a part's local position and velocity turned by its body into the world, a harvestable's
// taken as they are; the plain attack carries none. Clients, wrong sources, counts and types are
// refused and fire nothing.
TEST_F(ProjectileScriptTest, CustomAttacksFromPartsAndHarvestablesCarryTheScriptsValue) {
  CreationManager creations;
  auto pBody = std::make_shared<DynamicBody>(900);
  pBody->setWorldId(6);
  // A quarter turn about z sends the body's +x to the world's +y, so a missing rotation would show
  // in both the start position and the velocity.
  pBody->setTransform(btTransform(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI), btVector3(10, 0, 0)));
  creations.addBody(pBody, nullptr);
  auto pShape = std::make_shared<ChildShape>(61);
  pShape->setBody(pBody, 0);
  ASSERT_TRUE(creations.addChildShape(pShape));
  HarvestableManager harvestables;
  harvestables.queueHarvestable(std::make_shared<Harvestable>(70, uint16_t(6)));
  lua_getglobal(L, "bv");
  ScriptApi::pushIdUserdata(L, "Shape", 61);
  lua_setfield(L, -2, "part");
  ScriptApi::pushIdUserdata(L, "Harvestable", 70);
  lua_setfield(L, -2, "tree");
  // No harvestable has id 71. The handle still has the right type, so it passes the type check and
  // reaches the "does not exist" error instead of the wrong source one.
  ScriptApi::pushIdUserdata(L, "Harvestable", 71);
  lua_setfield(L, -2, "goneTree");
  lua_pop(L, 1);
  // The value a shot carries, as a script gets it back.
  const auto carried = [&](size_t uIndex) -> std::string {
    const auto& pData = m_pWorld->getProjectile(uIndex).customData;
    if (!pData || pData->empty()) return "none";
    BitStream in(pData->data(), uint32_t(pData->size()), false);
    const int iTop = lua_gettop(L);
    if (!LuaObjectSerializer::Deserialize(L, in, true)) return "unreadable";
    std::string sOut;
    if (lua_istable(L, iTop + 1)) {
      lua_getfield(L, iTop + 1, "tag");
      // lua_tostring gives null for a value that is neither string nor number, and a std::string
      // must not be built from null, hence the test before use.
      sOut = std::string("{tag=") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil") + "}";
    } else {
      sOut = lua_tostring(L, iTop + 1) ? lua_tostring(L, iTop + 1) : "?";
    }
    lua_settop(L, iTop);
    return sOut;
  };

  ASSERT_EQ(call("bv.projectile.shapeCustomProjectileAttack({ tag = 1 }, 'plain', 4, v(1, 0, 0), v(5, 0, 0), "
                 "bv.part)"),
            "nil");
  ASSERT_EQ(m_pWorld->getCount(), 1u) << m_log.all();
  // Both this reference and fromTree are read before the next attack fires, so nothing here
  // depends on a reference staying valid while the world gains projectiles.
  const FiredProjectile& fromPart = m_pWorld->getProjectile(0);
  EXPECT_EQ(fromPart.srcType, EProjectileSourceType::Shape);
  EXPECT_EQ(fromPart.srcId, 61u);
  EXPECT_EQ(fromPart.damage, 4u);
  // The part's frame stands at the centre of its 0.25 m cell, (0.125, 0.125) turned to (-0.125, 0.125).
  EXPECT_NEAR(fromPart.startPosition.x, 9.875f, 1e-4f);
  // Local (1, 0) plus the frame's (0.125, 0.125) is (1.125, 0.125). The quarter turn makes it
  // (-0.125, 1.125), and the body's position (10, 0) moves it to (9.875, 1.125). The velocity is
  // turned but not moved: (5, 0, 0) becomes (0, 5, 0).
  EXPECT_NEAR(fromPart.startPosition.y, 1.125f, 1e-4f);
  EXPECT_NEAR(fromPart.velocity.x, 0.0f, 1e-4f);
  EXPECT_NEAR(fromPart.velocity.y, 5.0f, 1e-4f);
  EXPECT_EQ(carried(0), "{tag=1}");

  ASSERT_EQ(
      call("bv.projectile.harvestableCustomProjectileAttack('note', 'plain', 6, v(0, 0, 5), v(0, 0, -10), "
           "bv.tree, 2)"),
      "nil");
  ASSERT_EQ(m_pWorld->getCount(), 2u) << m_log.all();
  const FiredProjectile& fromTree = m_pWorld->getProjectile(1);
  EXPECT_EQ(fromTree.srcType, EProjectileSourceType::Harvestable);
  EXPECT_EQ(fromTree.srcId, 70u);
  EXPECT_EQ(fromTree.damage, 6u);
  // An exact comparison works here because no rotation touches the value, unlike the part's, which
  // needs a tolerance.
  EXPECT_EQ(fromTree.velocity, Vec3(0, 0, -10));
  EXPECT_EQ(carried(1), "note");

  ASSERT_EQ(call("bv.projectile.shapeProjectileAttack('plain', 1, v(0, 0, 0), v(1, 0, 0), bv.part)"), "nil");
  ASSERT_EQ(m_pWorld->getCount(), 3u);
  EXPECT_EQ(carried(2), "none") << "the plain attack carries no value";

  // For the shape attack 5 and 8 arguments are refused, while 6 and 7 pass; the seventh is
  // optional and must be an integer. The last two rows have a valid source and no velocity, so
  // they must stay quiet.
  const struct {
    const char* szChunk;
    bool bServer;
    const char* szError; // null: fires nothing and raises nothing
  } rows[] = {
      {"bv.projectile.shapeCustomProjectileAttack(1, 'plain', 1, v(0, 0, 0), v(1, 0, 0), bv.part)", false,
       "Sandbox violation: calling server function from client callback."},
      {"bv.projectile.harvestableCustomProjectileAttack(1, 'plain', 1, v(0, 0, 0), v(1, 0, 0), bv.tree)",
       false, "Sandbox violation: calling server function from client callback."},
      {"bv.projectile.shapeCustomProjectileAttack(1, 'plain', 1, v(0, 0, 0), v(1, 0, 0))", true,
       "Expected at least 6 arguments (got 5)"},
      {"bv.projectile.shapeCustomProjectileAttack(1, 'plain', 1, v(0, 0, 0), v(1, 0, 0), bv.part, 0, 0)",
       true, "Expected at most 7 arguments (got 8)"},
      {"bv.projectile.harvestableCustomProjectileAttack(1, 'plain', 1, v(0, 0, 0), v(1, 0, 0), bv.tree, 0, "
       "0)",
       true, "Expected at most 7 arguments (got 8)"},
      {"bv.projectile.shapeCustomProjectileAttack(1, 'plain', 1, v(0, 0, 0), v(1, 0, 0), bv.tree)", true,
       "Invalid projectile attack source. Expected a Shape, but received:"},
      {"bv.projectile.harvestableCustomProjectileAttack(1, 'plain', 1, v(0, 0, 0), v(1, 0, 0), bv.part)",
       true, "Invalid projectile attack source. Expected a Harvestable, but received:"},
      {"bv.projectile.harvestableCustomProjectileAttack(1, 'plain', 1, v(0, 0, 0), v(1, 0, 0), bv.goneTree)",
       true, "Harvestable does not exist"},
      {"bv.projectile.shapeCustomProjectileAttack(1, 'plain', 'x', v(0, 0, 0), v(1, 0, 0), bv.part)", true,
       "integer expected, got string"},
      {"bv.projectile.harvestableCustomProjectileAttack(1, 'plain', 1, 5, v(1, 0, 0), bv.tree)", true,
       "Vec3 expected"},
      {"bv.projectile.shapeCustomProjectileAttack(1, 'plain', 1, v(0, 0, 0), v(1, 0, 0), bv.part, 'soon')",
       true, "integer expected"},
      {"bv.projectile.shapeCustomProjectileAttack(1, 'plain', 1, v(0, 0, 0), v(0, 0, 0), bv.part)", true,
       nullptr},
      {"bv.projectile.harvestableCustomProjectileAttack(1, 'plain', 1, v(0, 0, 0), v(0, 0, 0), bv.tree)",
       true, nullptr},
  };
  for (const auto& row : rows) {
    const std::string sResult = call(row.szChunk, row.bServer);
    // The branch is needed because std::string::find must not be given a null pointer.
    if (row.szError)
      EXPECT_NE(sResult.find(row.szError), std::string::npos) << row.szChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, "nil") << row.szChunk;
  }
  EXPECT_EQ(m_pWorld->getCount(), 3u) << "the refused attacks fired nothing";
}

} // namespace

} // namespace projectile_script_test
