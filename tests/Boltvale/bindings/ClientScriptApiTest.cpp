// The game client's script namespaces as client scripts call them: bv.audio and bv.particle (what
// reaches the audio and particle managers, the names they find, the names they log), bv.render, the
// functions of bv.gui that make no window (what reaches the HUD, the chat, the fades and the
// characters), the window creators of bv.gui (which window class each one registers), the rest of
// bv.localPlayer, and the names each namespace holds. Each binding's side, count and argument
// errors come with the table of its calls.
#include "support/ScriptManagerFixture.h"

#include "Boltvale/bindings/wrap_LocalPlayer.h"
#include "Boltvale/game/GameStartupParams.h"
#include "Boltvale/game/GameState.h"
#include "Boltvale/hud/ChallengeGuis.h"
#include "Boltvale/hud/ChallengeHudGui.h"
#include "Boltvale/hud/CharacterDebugText.h"
#include "Boltvale/hud/GenericLuaGui.h"
#include "Boltvale/hud/InGameCharacterCustomizationGui.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/hud/LogbookGui.h"
#include "Boltvale/hud/NameTagGui.h"
#include "Boltvale/hud/QuestGui.h"
#include "Boltvale/hud/QuestPinGui.h"
#include "Boltvale/hud/SurvivalHudGui.h"
#include "Boltvale/items/ContainerKindGuis.h"
#include "Boltvale/items/CraftBotGui.h"
#include "Boltvale/items/DressbotGui.h"
#include "Boltvale/items/HideoutGui.h"
#include "Boltvale/items/WorkbenchGui.h"
#include "Boltvale/items/WrencherStationGui.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/partguis/InteractablePartGuis.h"
#include "Boltvale/partguis/InteractableSeatGui.h"
#include "Boltvale/partguis/InteractableSeatUpgradeGui.h"
#include "Boltvale/partguis/InteractableSteeringBearingGui.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/shell/Rigwork.h"
#include "character/Character.h"
#include "character/CharacterCustomizationManager.h"
#include "character/CharacterManager.h"
#include "core/GameSettings.h"
#include "core/net/SharedCore.h"
#include "effect/AudioManager.h"
#include "effect/ParticleSystemManager.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "script/ScriptApiPush.h"
#include "script/ScriptUtils.h"
#include "visualization/FirstPersonHands.h"

#include <json/value.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace client_script_api_test {

namespace {

// The first player gets a character and a world, the last one neither, so its scripts meet the
// errors for a missing world.
constexpr int32_t kPlayer = 3, kCharacter = 40, kWorldlessPlayer = 4;

// The player script of kPlayer plays in world 1; any other has no world.
uint16_t playerWorld(int32_t iObjectId, uint16_t uDefault) { return iObjectId == kPlayer ? 1 : uDefault; }

// A game state that does no work of its own and lets a test set the two camera matrices directly.
// Both start as identity.
class FakeState final : public GameState {
public:
  // The parameters are passed on by pointer, so a test must keep them alive as long as the state.
  explicit FakeState(GameStartupParams* pParams) : GameState(pParams) {}
  void frameUpdate(float) override {}
  LoadProgress load() override { return LoadProgress::done(); }
  GameStateType getStateType() override { return GameStateType::Game; }
  GameStateType getRequestedState() override { return GameStateType::Null; }
  Mat4 getViewMatrix() override { return m_view; }
  Mat4 getProjectionMatrix() override { return m_projection; }
  Mat4 m_view = Mat4::identity, m_projection = Mat4::identity;
};

// Fills the managers with a few known names, starts the script manager with the client
// registrations and makes two player scripts, one with a world and one without. Tests then run Lua
// text through run() and look at what arrived in the managers.
class ClientScriptApiTest : public ScriptManagerTest {
protected:
  // The order counts: sounds, particle systems, the type override and the registrations are in
  // place before start(), and the scripts are created after it.
  void SetUp() override {
    ScriptManagerTest::SetUp();
    Json::Value events(Json::arrayValue);
    // The third name is the content's uuid followed by Quack, which is how a script of that
    // content can ask for plain 'Quack'. Its text lives in a static string, so the pointer taken
    // here stays valid.
    for (const auto& [szGame, szPath] :
         {std::pair{"WeldTool - Weld", "event:/tools/weld"}, std::pair{"Horn - Honk", "event:/parts/horn"},
          std::pair{ownSound().c_str(), "event:/mods/quack"}}) {
      Json::Value entry;
      entry["game event"] = szGame;
      entry["audio event"] = szPath;
      events.append(entry);
    }
    m_audio.readEvents(events);
    m_particles.init();
    // As with the sounds, one system has a plain name and the other carries the content's uuid in
    // front.
    for (const std::string& sName : {std::string("Sparks"), content().toString() + "Bubbles"}) {
      ParticleScene& scene = *m_particles.getParticleScene(0);
      auto pDefinition = std::make_unique<ParticleSystemDefinition>();
      pDefinition->sName = sName;
      // The map keeps a plain pointer and the vector the ownership. The pointer has to be taken
      // first, since the move on the next line empties pDefinition.
      scene.m_mapDefinitions[nameHash(sName)] = pDefinition.get();
      scene.m_vecDefinitions.push_back(std::move(pDefinition));
    }

    // Replaces the way Player scripts find their object: setup and reference come from the fakes
    // and the world from playerWorld, while the method table stays the one of the real class.
    m_mapTypeOverrides[LuaScriptClassId::Player] = {LuaScriptClassId::Player, FakeObjects::setup,
                                                    FakeObjects::getRef, playerWorld,
                                                    LuaClassCallbacks::getTable(LuaScriptClassId::Player)};
    m_pExtraRegistrations = ScriptApi::getClientRegistrations();
    start(true);
    m_iRef = create(LuaScriptClassId::Player, kPlayer);
    m_iWorldlessRef = create(LuaScriptClassId::Player, kWorldlessPlayer);
    // Stops here with the log when a script could not be made; otherwise each test would fail
    // later with a less telling error.
    ASSERT_GT(m_iRef, 0) << m_log.all();
    ASSERT_GT(m_iWorldlessRef, 0) << m_log.all();

    // Character and player record are linked by the id 40, and the character's world is the one
    // playerWorld answers for this player.
    m_pCharacter = std::make_shared<Character>(kCharacter);
    m_pCharacter->m_uWorldId = 1;
    m_characters.addCharacter(m_pCharacter);
    m_pRecord = m_players.addPlayer(kPlayer);
    m_pRecord->m_iCharacterId = kCharacter;
    // The local player has the same id as the record above. It is held by pointer so that a test
    // can take it away and try the calls without one.
    m_pPlayer = std::make_unique<MyPlayer>(kPlayer);
  }
  void TearDown() override {
    // The render test points this global at a state on its own stack, so it must be cleared before
    // another test can read it.
    g_rigworkCurrentGameState = nullptr;
    ScriptManagerTest::TearDown();
  }
  static Uuid content() { return testUuid(0x0d); }
  static const std::string& ownSound() {
    static const std::string s = content().toString() + "Quack";
    return s;
  }
  // Runs the code in a client (or server) callback of a player's script; the error, empty when it
  // ran.
  std::string run(const std::string& sCode, bool bServerCallback = false, int32_t iRef = 0) {
    // A reference of 0 stands for the player script with a world; this is free to use because
    // SetUp insists that real references are above 0. The cast is needed as the lookup gives a
    // const instance and the callback wants a mutable one.
    auto* pInstance = const_cast<LuaScriptInstance*>(m_pManager->findInstance(iRef != 0 ? iRef : m_iRef));
    EXPECT_NE(pInstance, nullptr);
    m_pManager->beginGenericCallback(pInstance, "test", 1, bServerCallback ? 1 : 0);
    // Names the content whose script is calling. Lookups of 'Quack' and 'Bubbles' depend on it, as
    // those are stored under the uuid.
    m_pManager->getLuaVM()->m_uidEnvironment = content();
    std::string sError;
    // The message is copied into the string at once, because Lua guarantees its pointer only while
    // the value is on the stack, and the next line empties the stack.
    if (luaL_dostring(L, sCode.c_str()) != 0) sError = lua_tostring(L, -1);
    // Clears results as well as errors, so nothing on the stack survives a run. Tests that need a
    // value back store it in a Lua global and read that.
    lua_settop(L, 0);
    // Reached after a Lua error too, since the error was caught by luaL_dostring; each begin is
    // thus matched by an end.
    m_pManager->endCallback();
    return sError;
  }
  // The error must hold the text; an empty text asks for no error.
  void expectError(const std::string& sError, const char* szExpected) {
    // The empty case needs its own branch: searching for an empty text succeeds in every string,
    // so an unexpected error would pass unnoticed.
    if (*szExpected == 0)
      EXPECT_EQ(sError, "");
    else
      EXPECT_NE(sError.find(szExpected), std::string::npos) << sError;
  }
  // Puts a vector into a global, where code run later can name it. Globals outlast the stack
  // clearing in run().
  void setVec3(const char* szName, const Vec3& value) {
    ScriptApi::pushVec3(L, value);
    lua_setglobal(L, szName);
  }

  // Members are destroyed in reverse order, so the local player goes before the record, the
  // character and the managers declared above it.
  AudioManager m_audio;
  ParticleSystemManager m_particles;
  CharacterManager m_characters;
  PlayerManager m_players;
  std::shared_ptr<Character> m_pCharacter;
  std::shared_ptr<Player> m_pRecord;
  std::unique_ptr<MyPlayer> m_pPlayer;
  // Both are -1 until SetUp has created the scripts.
  int32_t m_iRef = -1, m_iWorldlessRef = -1;
};

// Each instance of this template is a plain function, so a table row can hold its address. A null
// window gives false, and a class derived from Window also passes.
template <class Window> bool isA(const GuiBase* pWindow) {
  return dynamic_cast<const Window*>(pWindow) != nullptr;
}

// One piece of Lua and the text its error must contain. The name goes into the failure trace, and
// in some tables it also decides which side the code runs on.
struct CallRow {
  const char* szName;
  const char* szCode;
  const char* szError; // empty: none
};

// Each row runs one call and then looks at the manager's queue: either exactly one new request of
// the given kind and sound, or none.
TEST_F(ClientScriptApiTest, AudioPlayFindsTheSoundAndAsksTheAudioManagerInTheScriptsWorld) {
  setVec3("p", Vec3(1.0f, 2.0f, 3.0f));
  // Identity, with w first. It serves as a value of the wrong type where a position is wanted.
  ScriptApi::pushQuat(L, Quat(1.0f, 0.0f, 0.0f, 0.0f));
  lua_setglobal(L, "q");
  struct Row {
    const char* szName;
    const char* szCode;
    const char* szError;
    // The 3D kind is expected when a position is given, the plain kind when it is left out or nil.
    uint32_t uKind; // of the one request; 99 for none
    const char* szSound;
  };
  const Row rows[] = {
      {"a table name at the listener", "bv.audio.play('WeldTool - Weld')", "", REQUEST_EVENT_SINGLE,
       "WeldTool - Weld"},
      {"an audio event path at a position", "bv.audio.play('event:/parts/horn', p)", "",
       REQUEST_EVENT_SINGLE_3D, "event:/parts/horn"},
      {"nil for the position plays at the listener", "bv.audio.play('Horn - Honk', nil)", "",
       REQUEST_EVENT_SINGLE, "Horn - Honk"},
      {"the calling content's own sound", "bv.audio.play('Quack', p)", "", REQUEST_EVENT_SINGLE_3D,
       ownSound().c_str()},
      {"an unknown name plays nothing", "bv.audio.play('Moo')", "", 99, ""},
      {"no argument", "bv.audio.play()", "Expected at least 1 arguments (got 0)", 99, ""},
      {"three arguments", "bv.audio.play('Horn - Honk', p, 1)", "Expected at most 2 arguments (got 3)", 99,
       ""},
      {"a name that is no string", "bv.audio.play(5)", "string expected, got number", 99, ""},
      {"a position that is no vector", "bv.audio.play('Horn - Honk', q)", "Vec3 expected", 99, ""},
      {"from a server callback", "bv.audio.play('Horn - Honk')",
       "Sandbox violation: calling client function from server callback.", 99, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    // The requests of earlier rows are still queued, so a row is judged by growth and not by the
    // total.
    const size_t uBefore = m_audio.getQueuedRequests().size();
    // The side is chosen by comparing the row's name, so renaming that row would silently run it
    // as a client callback.
    expectError(run(row.szCode, std::string(row.szName) == "from a server callback"), row.szError);
    const std::vector<AudioRequest> vecRequests = m_audio.getQueuedRequests();
    if (row.uKind == 99) {
      EXPECT_EQ(vecRequests.size(), uBefore);
      continue;
    }
    // Must hold before back() is used; on an empty list that would be undefined.
    ASSERT_EQ(vecRequests.size(), uBefore + 1);
    const AudioRequest& request = vecRequests.back();
    EXPECT_EQ(request.uKind, row.uKind);
    // The request holds the name found in the table and not the audio path behind it. For 'Quack'
    // that is the name with the uuid in front.
    EXPECT_EQ(request.sEventName, row.szSound);
    // The world comes from the calling script, by way of playerWorld; the Lua code never names it.
    EXPECT_EQ(request.uWorldId, 1);
    if (row.uKind == REQUEST_EVENT_SINGLE_3D) {
      // Kept in the sound system's order (x, z, y), with no velocity.
      EXPECT_EQ(request.position, Vec3(1.0f, 3.0f, 2.0f));
      EXPECT_EQ(request.velocity, Vec3(0.0f));
    }
  }
  // The unknown name is logged once, however often it is asked for.
  EXPECT_EQ(run("bv.audio.play('Moo') bv.audio.play('Moo')"), "");
  // 'Moo' has now been asked for three times, once in the table and twice in the run above, and
  // still gives one line.
  EXPECT_EQ(m_log.count("Sound not found: Moo"), 1u) << m_log.all();

  // A script without a world: a known name needs the world, an unknown one is only logged.
  expectError(run("bv.audio.play('Horn - Honk')", false, m_iWorldlessRef),
              "Calling world dependent functions in a no world script!");
  // A new name is needed here, since 'Moo' has already had its one log line and would leave
  // nothing to check.
  EXPECT_EQ(run("bv.audio.play('Baa')", false, m_iWorldlessRef), "");
  EXPECT_TRUE(m_log.contains("Sound not found: Baa"));

  // The sound list: every table name, in byte order (the uuid's digits first), from 1.
  EXPECT_EQ(run("local l = bv.audio.soundList assert(#l == 3 and l[1] == '" + ownSound() +
                "' and l[2] == 'Horn - Honk' and l[3] == 'WeldTool - Weld')"),
            "");
}

// Works like the audio test: a row either adds one queued system, whose name, place, rotation and
// colour are checked, or leaves the queue as it was.
TEST_F(ClientScriptApiTest, ParticleCreateQueuesTheSystemItFindsInTheScriptsWorld) {
  setVec3("p", Vec3(4.0f, 5.0f, 6.0f));
  struct Row {
    const char* szName;
    const char* szCode;
    const char* szError;
    const char* szSystem; // queued; empty for none
    Quat rotation;
    Vec4 colour;
  };
  // Quaternions are written w first, so the second is a half turn about the z axis.
  const Quat identity(1.0f, 0.0f, 0.0f, 0.0f), half(0.0f, 0.0f, 0.0f, 1.0f);
  const Vec4 white(1.0f), red(1.0f, 0.0f, 0.0f, 1.0f);
  const std::string sBubbles = content().toString() + "Bubbles";
  ScriptApi::pushQuat(L, half);
  lua_setglobal(L, "halfTurn");
  // The same red as the C++ value above, now as a Lua colour for the scripts.
  ScriptApi::pushColor(L, Color(1.0f, 0.0f, 0.0f, 1.0f));
  lua_setglobal(L, "red");
  const Row rows[] = {
      {"a game system, the defaults", "bv.particle.createParticle('Sparks', p)", "", "Sparks", identity,
       white},
      {"nil for the rotation and the colour", "bv.particle.createParticle('Sparks', p, nil, nil)", "",
       "Sparks", identity, white},
      {"a rotation and a colour", "bv.particle.createParticle('Sparks', p, halfTurn, red)", "", "Sparks",
       half, red},
      {"the calling content's own system", "bv.particle.createParticle('Bubbles', p)", "", sBubbles.c_str(),
       identity, white},
      {"an unknown name", "bv.particle.createParticle('Smoke', p)", "", "", identity, white},
      {"one argument", "bv.particle.createParticle('Sparks')", "Expected at least 2 arguments (got 1)", "",
       identity, white},
      {"five arguments", "bv.particle.createParticle('Sparks', p, nil, nil, 1)",
       "Expected at most 4 arguments (got 5)", "", identity, white},
      {"a position that is no vector", "bv.particle.createParticle('Sparks', 1)", "Vec3 expected", "",
       identity, white},
      {"a colour that is no colour", "bv.particle.createParticle('Sparks', p, nil, p)", "Color expected", "",
       identity, white},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    const size_t uBefore = m_particles.getQueuedSystems().size();
    expectError(run(row.szCode), row.szError);
    const std::vector<QueuedParticleSystem> vecQueued = m_particles.getQueuedSystems();
    // Covers two cases: calls that fail with an error, and the unknown name, which raises none and
    // is only logged.
    if (*row.szSystem == 0) {
      EXPECT_EQ(vecQueued.size(), uBefore);
      continue;
    }
    ASSERT_EQ(vecQueued.size(), uBefore + 1);
    const QueuedParticleSystem& queued = vecQueued.back();
    EXPECT_EQ(queued.sName, row.szSystem);
    // All rows run in the script that has world 1; the script without a world is tried at the end.
    EXPECT_EQ(queued.uWorldId, 1);
    EXPECT_EQ(queued.position, Vec3(4.0f, 5.0f, 6.0f));
    // A quaternion and its negative are the same rotation, so the sign of the dot product is
    // dropped. For unit quaternions 1 then means equal.
    EXPECT_NEAR(std::fabs(glm::dot(queued.rotation, row.rotation)), 1.0f, 1e-6f);
    // One parameter is expected in the default rows too, so the colour is handed on even when the
    // script gives none.
    ASSERT_EQ(queued.parameters.size(), 1u);
    // The fallback of 0.5 differs from white and from red, so a missing colour parameter cannot
    // pass as the expected one.
    EXPECT_EQ(GetRgbaParameter(queued.parameters, nameHash("Color"), Vec4(0.5f), 0), row.colour);
  }
  // The name is logged in quotes here, unlike a sound's.
  EXPECT_TRUE(m_log.contains("Particle not found: \"Smoke\"")) << m_log.all();
  expectError(run("bv.particle.createParticle('Sparks', p)", false, m_iWorldlessRef),
              "Calling world dependent functions in a no world script!");
}

// Goes through lighting, draw distance and projection in turn. The order matters for the draw
// distance, which is first asked for while no game state is set.
TEST_F(ClientScriptApiTest, RenderReadsTheGameAndProjectsThroughTheCurrentCamera) {
  // Nothing passes this object to the bindings, yet the lighting a script sets is read from it
  // below, so it has to exist before the first call.
  GameScript game;
  GameSettings settings;
  GameStartupParams params;
  // The mode is changed again later through this same object, and the draw distance follows, so
  // the parameters must outlive the state.
  params.m_gameInfo.m_eGameMode = 1;
  FakeState state(&params);
  // Looking along +y from the origin; +z up.
  state.m_view = glm::lookAt(glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
  // A vertical opening of 60 degrees at 16:9, which fits the 1280 by 720 screen the scripts ask
  // about.
  state.m_projection = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.1f, 1000.0f);
  // Straight ahead of the camera, so it must land in the middle; the second point is 5 to the
  // right at the same depth.
  setVec3("ahead", Vec3(0.0f, 10.0f, 0.0f));
  setVec3("aheadRight", Vec3(5.0f, 10.0f, 0.0f));

  EXPECT_EQ(run("assert(bv.render.getOutdoorLighting() == 0.5)"), "") << "from the start of play";
  EXPECT_EQ(run("bv.render.setOutdoorLighting(0.25)"), "");
  EXPECT_FLOAT_EQ(game.m_outdoorLighting, 0.25f);

  // No game state yet.
  expectError(run("bv.render.getDrawDistance()"), "Could not get draw distance");
  // From here the bindings find a state. The object lives on this test's stack, and TearDown
  // clears the pointer.
  g_rigworkCurrentGameState = &state;
  struct Row {
    uint32_t uMode;
    int32_t iSetting; // 0: none
    float fDistance;
  };
  // The row without a setting has to come first, because a value once written stays. In mode 1,
  // setting 3 gives 1500, while 7 gives the same 1000 as no setting. With setting 1, mode 6 gives
  // 2000 and mode 14 gives 500, so the mode has its say too.
  for (const Row& row : {Row{1, 0, 1000.0f}, Row{1, 3, 1500.0f}, Row{1, 7, 1000.0f}, Row{5, 3, 2000.0f},
                         Row{6, 1, 2000.0f}, Row{14, 1, 500.0f}}) {
    // Packs both numbers into one for the trace: mode 14 with setting 1 shows as 1401.
    SCOPED_TRACE(row.uMode * 100 + uint32_t(row.iSetting));
    params.m_gameInfo.m_eGameMode = row.uMode;
    if (row.iSetting != 0) settings.setInt("DrawDistance", row.iSetting);
    // The result goes through the global d, because run() empties the stack before it returns.
    EXPECT_EQ(run("d = bv.render.getDrawDistance()"), "");
    lua_getglobal(L, "d");
    EXPECT_FLOAT_EQ(float(lua_tonumber(L, -1)), row.fDistance);
    lua_pop(L, 1);
  }
  EXPECT_EQ(run("assert(not bv.render.isOutdoor())"), "") << "no client world";

  // The point looked at is the middle of the screen; one to the right is right of it, y downwards.
  EXPECT_EQ(run("x, y = bv.render.getScreenCoordinatesFromWorldPosition(ahead, 1280, 720.9)"), "");
  lua_getglobal(L, "x");
  lua_getglobal(L, "y");
  // x was pushed first and so lies below y, at -2.
  EXPECT_NEAR(lua_tonumber(L, -2), 640.0, 1e-3);
  // 720.9 becomes 720, whose half is 360. Without the truncation the middle would be 360.45, well
  // outside the tolerance.
  EXPECT_NEAR(lua_tonumber(L, -1), 360.0, 1e-3) << "the height is an integer, truncated";
  lua_pop(L, 2);
  EXPECT_EQ(run("x, y = bv.render.getScreenCoordinatesFromWorldPosition(aheadRight, 1280, 720)"), "");
  lua_getglobal(L, "x");
  // By the camera above, the point is about 0.49 of the half width to the right, near 952 on a
  // screen 1280 wide. The test asks just for the direction.
  EXPECT_GT(lua_tonumber(L, -1), 640.0);
  lua_pop(L, 1);
  // It takes no side: code outside any callback may ask.
  EXPECT_EQ(luaL_dostring(L, "x = bv.render.getScreenCoordinatesFromWorldPosition(ahead, 100, 100)"), 0);
  // This call did not go through run(), so the stack is emptied by hand.
  lua_settop(L, 0);

  // The size as the string '1280' is refused although Lua could convert it; the bindings want the
  // exact type.
  const CallRow errors[] = {
      {"lighting that is not finite", "bv.render.setOutdoorLighting(1/0)", "finite number expected"},
      {"lighting that is no number", "bv.render.setOutdoorLighting('dim')", "number expected, got string"},
      {"lighting from a server callback", "bv.render.getOutdoorLighting()",
       "Sandbox violation: calling client function from server callback."},
      {"a size that is no number", "bv.render.getScreenCoordinatesFromWorldPosition(ahead, '1280', 720)",
       "integer expected, got string"},
      {"a position that is no vector", "bv.render.getScreenCoordinatesFromWorldPosition(1, 1280, 720)",
       "Vec3 expected"},
      {"two arguments", "bv.render.getScreenCoordinatesFromWorldPosition(ahead, 1280)",
       "Expected 3 arguments (got 2)"},
  };
  for (const CallRow& row : errors) {
    SCOPED_TRACE(row.szName);
    // Here the word server anywhere in the name selects the server side, so no other row may use
    // it.
    expectError(run(row.szCode, std::string(row.szName).find("server") != std::string::npos), row.szError);
  }
  EXPECT_FLOAT_EQ(game.m_outdoorLighting, 0.25f) << "refused values change nothing";
}

// Calls the functions from Lua and reads the result from the object that shows it. Several of them
// take effect only at a later step (postTick, update, updateFades, tick), so the place of these
// steps between the checks is part of the test.
TEST_F(ClientScriptApiTest, HudTextAndChatFunctionsHandTheirValuesOn) {
  InGameGuiManager guis;
  LoadingScreen loading;
  GameSettings settings;
  // Set for the language question further down.
  settings.setText("Language", "English");
  // No file is expected at this path, so the bindings tested are those setDefaults makes.
  KeyBindings bindings(std::string("/nonexistent/keybinds.json"));
  bindings.setDefaults();
  // A reference into guis, valid while guis lives.
  HudGui2& hud = guis.getHud();

  // The alert: 4 seconds unless given.
  for (const auto& [szCode, fSeconds] : {std::pair{"bv.gui.displayAlertText('Hello')", 4.0f},
                                         std::pair{"bv.gui.displayAlertText('Hello', nil)", 4.0f},
                                         std::pair{"bv.gui.displayAlertText('Hello', 1.5)", 1.5f}}) {
    ASSERT_EQ(run(szCode), "") << szCode;
    EXPECT_EQ(hud.getAlertText(), "Hello");
    // No time passes between the call and this check, so the time left is still the full length.
    EXPECT_FLOAT_EQ(hud.getAlertTimeLeft(), fSeconds) << szCode;
  }
  // The progress: shown from the frame's end, for that frame only.
  ASSERT_EQ(run("bv.gui.setProgressFraction(0.4)"), "");
  // The script's value is waiting at this point and is not yet shown.
  EXPECT_EQ(hud.getRemovalProgress(), 0.0f);
  guis.postTick();
  EXPECT_FLOAT_EQ(hud.getRemovalProgress(), 0.4f);
  // No script call came before this second step, so the bar falls back to 0. A script has to set
  // the fraction again for every frame it wants it shown.
  guis.postTick();
  EXPECT_EQ(hud.getRemovalProgress(), 0.0f) << "not written again";
  // An interaction line of five parts.
  ASSERT_EQ(run("bv.gui.setInteractionText('a', 'b', 'c', 'd', 'e')"), "");
  // A step of no length builds the lines without letting time pass.
  hud.update(0.0f);
  // The expected line comes from the HUD's own composing function, so this checks that all five
  // parts arrive in order, not how the line is put together.
  EXPECT_EQ(hud.getShownLines()[0], HudGui2::composeLine({"a", "b", "c", "d", "e"}));

  // Tick counts as times at 40 a second; integers are truncated.
  struct TimeRow {
    // Kept as text, because it is pasted into the Lua code and may have a fraction or a sign.
    const char* szTicks;
    const char* szText;
  };
  // 59.9 is cut to 59 ticks, which is 1 second; 2399 is 59 seconds and 2400 a full minute. 240000
  // is 6000 seconds, shown as 100 minutes with no hours. -1 counts as 2^64 - 1 ticks, or
  // 461168601842738790 seconds, which gives 7686143364045646 minutes and 30 seconds.
  for (const TimeRow& row :
       {TimeRow{"0", "00:00"}, TimeRow{"59.9", "00:01"}, TimeRow{"2399", "00:59"}, TimeRow{"2400", "01:00"},
        TimeRow{"240000", "100:00"}, TimeRow{"-1", "7686143364045646:30"}}) {
    SCOPED_TRACE(row.szTicks);
    // The second argument of assert is its message, so a failure reports the string that was
    // really made.
    EXPECT_EQ(run(std::string("assert(bv.gui.ticksToTimeString(") + row.szTicks + ") == '" + row.szText +
                  "', bv.gui.ticksToTimeString(" + row.szTicks + "))"),
              "");
  }
  // Key bindings: a known action's first binding, an unknown one (the case counts) named back.
  const std::string sUse = bindings.makeBindingGlyphText(bindings.m_mapActionIds.at("Use"), 0, false);
  // The expected text was taken from the same bindings, so the test holds whatever the default key
  // is.
  EXPECT_EQ(run("assert(bv.gui.getKeyBinding('Use') == '" + sUse + "')"), "");
  EXPECT_EQ(
      run("assert(bv.gui.getKeyBinding('use', true) == \"'use' #{MENU_OPTIONS_CONTROLS_INVALID_ACTION}\")"),
      "");
  EXPECT_EQ(run("assert(bv.gui.getCurrentLanguage() == 'English')"), "");

  // The fade to black: a start outside the phase starts it, a second start is ignored, an end jumps
  // to black and fades back; the longest black time ends it by itself.
  ASSERT_EQ(run("bv.gui.startFadeToBlack(20, 1) bv.gui.startFadeToBlack(0.5, 9)"), "");
  EXPECT_FALSE(loading.isFadingToBlack()) << "taken by the next fade update";
  // A step of 0 takes up the waiting request without moving the fade on.
  loading.updateFades(0.0f);
  EXPECT_TRUE(loading.isFadingToBlack());
  // The first start asked for 20, the second for 0.5; 10 shows that the first was used and
  // limited.
  EXPECT_FLOAT_EQ(loading.m_blackFade.m_fDuration, 10.0f) << "cut to 10 s; the second start ignored";
  // 1.5 seconds is more than the 1 second given as the second argument, though far less than the
  // 10 second fade.
  loading.updateFades(1.5f);
  EXPECT_FALSE(loading.isFadingToBlack()) << "past the longest black time";
  EXPECT_FLOAT_EQ(loading.m_blackFade.m_fAlpha, 1.0f) << "jumps to black first";
  ASSERT_EQ(run("bv.gui.endFadeToBlack(2)"), "");
  loading.updateFades(0.0f);
  // Still 10 and not 2: the phase ended by itself above, so there was nothing left for this end to
  // act on.
  EXPECT_FLOAT_EQ(loading.m_blackFade.m_fDuration, 10.0f) << "an end outside the phase is ignored";
  // Both requests wait for the same update. The start is taken first, so the end finds a running
  // phase and its 3 seconds replace the start's 1.
  ASSERT_EQ(run("bv.gui.startFadeToBlack(1, 5) bv.gui.endFadeToBlack(3)"), "");
  loading.updateFades(0.0f);
  EXPECT_FALSE(loading.isFadingToBlack());
  EXPECT_FLOAT_EQ(loading.m_blackFade.m_fDuration, 3.0f);

  // Chat lines from either side; debug lines on a character.
  ASSERT_EQ(run("bv.gui.chatMessage('from the client')"), "");
  ASSERT_EQ(run("bv.gui.chatMessage('from the host')", true), "");
  // The chat gets one tick before its messages are read.
  guis.getChatGui().tick(0.0f);
  std::vector<std::string> vecLines;
  for (const ChatMessage& message : guis.getChatGui().getMessages())
    vecLines.push_back(message.m_sText);
  // Lines from both sides land in one list, in the order of the calls.
  EXPECT_EQ(vecLines, (std::vector<std::string>{"from the client", "from the host"}));
  ScriptApi::pushCharacter(L, kCharacter);
  lua_setglobal(L, "c");
  // The third argument says whether to replace the lines already there. False adds a line, and nil
  // as the text adds an empty one.
  ASSERT_EQ(run("bv.gui.setCharacterDebugText(c, 'one') bv.gui.setCharacterDebugText(c, 'two', false) "
                "bv.gui.setCharacterDebugText(c, nil, false)"),
            "");
  EXPECT_EQ(CharacterDebugText::getLines(kCharacter), (std::vector<std::string>{"one", "two", ""}));
  // Nil for the flag acts as if it were left out: the three lines are replaced by this one.
  ASSERT_EQ(run("bv.gui.setCharacterDebugText(c, 'three', nil)"), "");
  EXPECT_EQ(CharacterDebugText::getLines(kCharacter), (std::vector<std::string>{"three"}));

  // 1e30 is finite but too large for the range, 1/0 is infinite; both get the same range error,
  // with the value as Lua prints it.
  const CallRow errors[] = {
      {"an alert time that is not finite", "bv.gui.displayAlertText('x', 0/0)", "finite number expected"},
      {"six interaction parts", "bv.gui.setInteractionText('a', 'b', 'c', 'd', 'e', 'f')",
       "Expected at most 5 arguments (got 6)"},
      {"an interaction part that is no string", "bv.gui.setInteractionText('a', 2)",
       "string expected, got number"},
      {"no centre icon", "bv.gui.setCenterIcon()", "Expected 1 arguments (got 0)"},
      {"a tick count that is no number", "bv.gui.ticksToTimeString('5')", "integer expected, got string"},
      {"a tick count past the 32-bit range", "bv.gui.ticksToTimeString(1e30)",
       "integer of the 32-bit range expected, got 1e+30"},
      {"a tick count that is not finite", "bv.gui.ticksToTimeString(1/0)",
       "integer of the 32-bit range expected, got inf"},
      {"a fade with one time", "bv.gui.startFadeToBlack(1)", "Expected 2 arguments (got 1)"},
      {"a rich flag that is a number", "bv.gui.getKeyBinding('Use', 1)", "boolean expected, got number"},
      {"a character that is gone", "bv.gui.setCharacterDebugText(gone, 'x')", "Character does not exist"},
      {"a chat line that is no string", "bv.gui.chatMessage(1)", "string expected, got number"},
      {"from a server callback", "bv.gui.getScreenSize()",
       "Sandbox violation: calling client function from server callback."},
  };
  // No character with this id was added. A handle to it can still be made, and the error comes
  // when it is used. The global is set after the table, which is fine because the table holds just
  // code text.
  ScriptApi::pushCharacter(L, 999);
  lua_setglobal(L, "gone");
  for (const CallRow& row : errors) {
    SCOPED_TRACE(row.szName);
    expectError(run(row.szCode, std::string(row.szName) == "from a server callback"), row.szError);
  }
}

// Every creator goes through the same steps: three windows made with different arguments, their
// class and flag checked, then three calls that must fail. The world icon with sizes and the
// removed creator have their own checks after the loop.
TEST_F(ClientScriptApiTest, EachCreatorRegistersItsWindowClassAsAScriptWindow) {
  InGameGuiManager guis;
  struct Row {
    const char* szCreator;
    // Points at an instance of isA, so the row carries the class to test for.
    bool (*fnIsClass)(const GuiBase*);
  };
  // The bag, beacon and waypoint creators share one window class, so the class alone cannot tell
  // them apart. createWorldIconGui is missing here because it cannot be called without sizes.
  const Row rows[] = {
      {"createContainerGui", isA<ContainerGui2>},
      {"createWorkbenchGui", isA<WorkbenchGui>},
      {"createCraftBotGui", isA<CraftBotGui>},
      {"createWrencherStationGui", isA<WrencherStationGui>},
      {"createSurvivalHudGui", isA<SurvivalHudGui>},
      {"createHideoutGui", isA<HideoutGui>},
      {"createEngineGui", isA<InteractableEngineGui>},
      {"createSeatGui", isA<InteractableSeatGui>},
      {"createNameTagGui", isA<NameTagGui>},
      {"createAmmunitionContainerGui", isA<AmmunitionContainerGui>},
      {"createBatteryContainerGui", isA<BatteryContainerGui>},
      {"createChemicalContainerGui", isA<ChemicalContainerGui>},
      {"createFertilizerContainerGui", isA<FertilizerContainerGui>},
      {"createGasContainerGui", isA<GasContainerGui>},
      {"createSeedContainerGui", isA<SeedContainerGui>},
      {"createWaterContainerGui", isA<WaterContainerGui>},
      {"createSteeringBearingGui", isA<InteractableSteeringBearingGui>},
      {"createSeatUpgradeGui", isA<InteractableSeatUpgradeGui>},
      {"createDressBotGui", isA<DressbotGui>},
      {"createCharacterCustomizationGui", isA<InGameCharacterCustomizationGui>},
      {"createChallengeHUDGui", isA<ChallengeHUDGui>},
      {"createChallengeMessageGui", isA<ChallengeMessageGui>},
      {"createLogbookGui", isA<LogbookGui>},
      {"createQuestTrackerGui", isA<QuestGui>},
      {"createBagIconGui", isA<WorldIconGui>},
      {"createBeaconIconGui", isA<WorldIconGui>},
      {"createWaypointIconGui", isA<WorldIconGui>},
  };
  // Follows a Lua global back to its window. The userdata begins with the window's script id,
  // which is copied out and looked up in the manager.
  const auto windowOf = [&](const char* szGlobal) -> std::shared_ptr<LuaGuiInterface> {
    lua_getglobal(L, szGlobal);
    int32_t iId = -1;
    // luaL_testudata gives null for a value of another kind and raises no error, so the id then
    // stays -1.
    if (void* p = luaL_testudata(L, -1, "GuiInterface")) std::memcpy(&iId, p, sizeof(iId));
    lua_pop(L, 1);
    return guis.getGuiByScriptId(iId);
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szCreator);
    const std::string sCreator = std::string("bv.gui.") + row.szCreator;
    // Covers the three forms of the optional flag: left out, true and nil.
    ASSERT_EQ(run("a = " + sCreator + "() b = " + sCreator + "(true) c = " + sCreator + "(nil)"), "");
    const auto pA = windowOf("a"), pB = windowOf("b"), pC = windowOf("c");
    // A creator that registered nothing is stopped here, before the pointers are used.
    ASSERT_TRUE(pA && pB && pC);
    EXPECT_TRUE(row.fnIsClass(pA->getWindow().get()));
    // b was made right after a in the same code, so its id must be the next one.
    EXPECT_EQ(pB->getScriptGuiId(), pA->getScriptGuiId() + 1) << "two windows, the next ids";
    EXPECT_NE(pA->getWindow(), pB->getWindow());
    // The flag is off by default, and nil counts as left out.
    EXPECT_FALSE(pA->isDestroyOnClose());
    EXPECT_TRUE(pB->isDestroyOnClose());
    EXPECT_FALSE(pC->isDestroyOnClose());
    // Checks the inequality on the Lua side too, where a script compares the handles and not the
    // windows.
    EXPECT_EQ(run("assert(a ~= b)"), "");
    expectError(run(sCreator + "(true, 1)"), "Expected at most 1 arguments (got 2)");
    // A number is refused and not taken as true, as plain Lua would do.
    expectError(run(sCreator + "(1)"), "boolean expected, got number");
    expectError(run(sCreator + "()", true),
                "Sandbox violation: calling client function from server callback.");
  }

  // The kinds' layouts.
  GasContainerGui gas;
  // The kind's name is part of the file name, both here and in the slot layout below.
  EXPECT_EQ(gas.getLayoutPath(), "$GAME_DATA/Gui/Layouts/Interactable/Interactable_ContainerGas.layout");
  EXPECT_EQ(ContainerKindGui::slotLayoutOf("Gas"), "$GAME_DATA/Gui/Layouts/Interactable/ItemSlot_Gas.layout");

  // World icons: sizes in 720-line pixels, truncated; the layout stays inside the script's content.
  ASSERT_EQ(run("w = bv.gui.createWorldIconGui(64.9, 32) v = bv.gui.createBeaconIconGui()"), "");
  // 64.9 is cut to 64. The beacon creator takes no sizes and gives 44 by 44.
  for (const auto& [szGlobal, iWidth, iHeight] : {std::tuple{"w", 64, 32}, std::tuple{"v", 44, 44}}) {
    const auto pIcon = windowOf(szGlobal);
    ASSERT_TRUE(pIcon);
    // The plain pointer is good for as long as pIcon is held, to the end of this loop step.
    const auto* pWorldIcon = dynamic_cast<const WorldIconGui*>(pIcon->getWindow().get());
    ASSERT_NE(pWorldIcon, nullptr);
    EXPECT_EQ(pWorldIcon->getIconWidth(), iWidth) << szGlobal;
    EXPECT_EQ(pWorldIcon->getIconHeight(), iHeight) << szGlobal;
  }
  // 2^31 is one more than the largest 32-bit integer, 2147483647. The climbing path starts with an
  // allowed root, so looking at its beginning would not be enough to refuse it.
  const CallRow errors[] = {
      {"one size", "bv.gui.createWorldIconGui(64)", "Expected at least 2 arguments (got 1)"},
      {"a size that is no number", "bv.gui.createWorldIconGui('64', 32)", "integer expected, got string"},
      {"a size past the 32-bit range", "bv.gui.createWorldIconGui(64, 2^31)",
       "integer of the 32-bit range expected, got 2147483648"},
      {"a layout out of the data roots", "bv.gui.createWorldIconGui(64, 32, '/etc/passwd')",
       "/etc/passwd is not located in a valid directory"},
      {"a layout climbing out", "bv.gui.createWorldIconGui(64, 32, '$GAME_DATA/../../x.layout')",
       "is not located in a valid directory"},
      {"a layout that is no string", "bv.gui.createWorldIconGui(64, 32, 7)", "string expected, got number"},
  };
  for (const CallRow& row : errors) {
    SCOPED_TRACE(row.szName);
    expectError(run(row.szCode), row.szError);
  }
  // The removed widget creator answers nothing, from any side, and says so.
  EXPECT_EQ(run("assert(select('#', bv.gui.createWidget(1, 2)) == 0)", true), "");
  // The call above ran as a server callback and raised no side error; this log line is the trace
  // it leaves.
  EXPECT_TRUE(m_log.contains("bv.gui.createWidget has been removed"));
}

// The old single-widget interface: an old script keeps running, told at every call that it is gone.
TEST_F(ClientScriptApiTest, TheRemovedWidgetInterfaceWarnsAtEveryCallAndYieldsNothing) {
  // No script can make a Widget any more; one made here stands for what an old script still holds.
  std::memcpy(lua_newuserdata(L, sizeof(uint32_t)), "\x07\0\0\0", sizeof(uint32_t));
  // Pushes nil when no such kind is registered, which the next check catches before the value is
  // used as a table.
  luaL_getmetatable(L, "Widget");
  ASSERT_TRUE(lua_istable(L, -1)) << "the Widget kind is not registered";
  lua_getfield(L, -1, "__typeid");
  EXPECT_EQ(lua_tointeger(L, -1), 20001);
  // Drops the number so that the metatable is on top again, with the userdata just below it, as
  // lua_setmetatable needs.
  lua_pop(L, 1);
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_setglobal(L, "w");
  lua_setglobal(L, "w2");
  // select('#', ...) counts the returned values, so 0 means nothing at all came back, which is
  // different from a single nil.
  const CallRow rows[] = {
      {"a namespace function with no argument", "assert(select('#', bv.gui.widget.getName()) == 0)", ""},
      {"the same with any arguments", "assert(select('#', bv.gui.widget.getName(1, {}, 'x')) == 0)", ""},
      {"from a server callback", "assert(select('#', bv.gui.widget.setText(w, 'x')) == 0)", ""},
      {"the last function", "assert(select('#', bv.gui.widget.bindOnClick()) == 0)", ""},
      {"a method", "assert(select('#', w:getTypeName()) == 0)", ""},
      {"reading a member", "assert(w.position == nil)", ""},
      {"the id member", "assert(w.id == nil)", ""},
      {"writing a member with a setter", "w.visible = true", ""},
  };
  for (const CallRow& row : rows) {
    SCOPED_TRACE(row.szName);
    // Emptied for each row, so the one line expected below belongs to this row's call.
    m_log.clear();
    expectError(run(row.szCode, std::string(row.szName) == "from a server callback"), row.szError);
    const std::vector<LogCapture::Line> vecLines = m_log.lines();
    // Exactly one line per call: a warning given just once for the whole run would fail from the
    // second row on.
    ASSERT_EQ(vecLines.size(), 1u) << m_log.all();
    EXPECT_NE(vecLines[0].sText.find("bv.gui.widget has been removed"), std::string::npos);
    // Masks out the two flags of interest; others may be set as well.
    EXPECT_EQ(vecLines[0].uFlags & (UTILS::LogFlag::Warning | UTILS::LogFlag::Lua),
              UTILS::LogFlag::Warning | UTILS::LogFlag::Lua);
  }
  // Errors are still raised for names the widget never had and for writing its id, even though
  // valid members do nothing.
  const CallRow errors[] = {
      {"the id is read only", "w.id = 3", "Cannot modify member 'id' in userdata"},
      {"an unknown member written", "w.colour = 1", "Unknown member 'colour' in userdata"},
      {"an unknown member read", "local x = w.colour", "Unknown member 'colour' in userdata"},
      {"equal ids are one widget", "assert(w == w2)", ""},
  };
  for (const CallRow& row : errors) {
    SCOPED_TRACE(row.szName);
    expectError(run(row.szCode), row.szError);
  }
  // What a script's print shows of one.
  lua_getglobal(L, "w");
  std::ostringstream out;
  ScriptUtils::printValue(L, out, -1);
  lua_pop(L, 1);
  // The 7 is the id stored in the userdata's first byte when it was made.
  EXPECT_EQ(out.str(), "{<Widget>, id = 7}");
}

// Runs in three stages that build on each other: the player's record and rules, the first-person
// model before and after initialize(), and last the same calls once the local player is gone.
TEST_F(ClientScriptApiTest, TheLocalPlayersContainersFirstPersonModelAndLocks) {
  GameScript game;
  // Two different ids, so that a mix-up of the two containers would show.
  m_pRecord->m_iInventoryContainerId = 12;
  m_pRecord->m_iCarryContainerId = 13;
  m_pRecord->m_uCarryColor = 0xFF0000FFu; // red in the lowest byte, alpha in the highest
  // The garment is added first and unlocked after that. The second uuid, given to Lua as nothing,
  // is never added.
  CharacterCustomizationManager customization;
  const Uuid garment = testUuid(0x51);
  customization.addGarment(garment);
  customization.setUnlocked(garment, true);
  ScriptApi::pushUuid(L, garment);
  lua_setglobal(L, "garment");
  ScriptApi::pushUuid(L, testUuid(0x52));
  lua_setglobal(L, "nothing");

  // Each byte over 255 (as 0.003921569 times it).
  ASSERT_EQ(run("carried = bv.localPlayer.getCarryColor()"), "");
  lua_getglobal(L, "carried");
  // Points into memory owned by Lua, so the value stays on the stack until its last field has been
  // read.
  const auto* pCarried = static_cast<const Color*>(luaL_testudata(L, -1, "Color"));
  ASSERT_NE(pCarried, nullptr);
  // 255 times 0.003921569 is a hair over 1, so the full channels get a tolerance while the zero
  // ones are compared exactly.
  EXPECT_NEAR(pCarried->r, 1.0f, 1e-5f);
  EXPECT_EQ(pCarried->g, 0.0f);
  EXPECT_EQ(pCarried->b, 0.0f);
  EXPECT_NEAR(pCarried->a, 1.0f, 1e-5f);
  lua_pop(L, 1);
  // Without the limited inventory rule, container 12 is reached as the hotbar and the inventory
  // call is refused.
  EXPECT_EQ(run("assert(bv.localPlayer.getCarry().id == 13 and bv.localPlayer.getHotbar().id == 12)"), "");
  expectError(run("bv.localPlayer.getInventory()"), "Failed to find MyPlayers inventory");
  // The rule turns this round: the same container 12 is now the inventory, and the hotbar call is
  // the one refused.
  game.setRule(GameRule::LimitedInventory, true);
  EXPECT_EQ(run("assert(bv.localPlayer.getInventory().id == 12)"), "");
  expectError(run("bv.localPlayer.getHotbar()"), "Not allowed to access hotbar in limited inventory mode");
  EXPECT_EQ(run("assert(bv.localPlayer.getOwnedLift() == nil)"), "") << "no lift";

  ASSERT_EQ(run("bv.localPlayer.setBlockSprinting(true)"), "");
  EXPECT_EQ(run("assert(bv.localPlayer.isGarmentUnlocked(garment))"), "");
  EXPECT_EQ(run("assert(not bv.localPlayer.isGarmentUnlocked(nothing))"), "");
  // A garment that does not exist counts as locked and leaves a log line, but raises no error.
  EXPECT_TRUE(m_log.contains("Customization item {" + testUuid(0x52).toString() + "} doesn't exist"));

  // The first-person model: without one, nothing is found; renderables wait in the hands' queues.
  EXPECT_EQ(run("assert(bv.localPlayer.getFpAnimationInfo('idle') == nil and "
                "bv.localPlayer.getFpBonePos('jnt_head') == nil)"),
            "");
  EXPECT_EQ(run("bv.localPlayer.updateFpAnimation('idle', 0.5)"), "") << "no such animation: nothing";
  // Creates the hands that the renderable calls below write to; the calls before this line ran
  // without them.
  m_pPlayer->initialize();
  ASSERT_NE(m_pPlayer->getHands(), nullptr);
  ASSERT_EQ(run("bv.localPlayer.addRenderable('$GAME_DATA/Character/Char_Tools/hat.rend') "
                "bv.localPlayer.removeRenderable('$GAME_DATA/Character/Char_Tools/cap.rend')"),
            "");
  // Looks just at the newest entry, so anything already waiting in the queue does not matter.
  EXPECT_EQ(m_pPlayer->getHands()->m_vecPendingAdditions.back(), "$GAME_DATA/Character/Char_Tools/hat.rend");
  EXPECT_EQ(m_pPlayer->getHands()->m_vecPendingRemovals.back(), "$GAME_DATA/Character/Char_Tools/cap.rend");

  const CallRow errors[] = {
      {"a renderable outside the data roots", "bv.localPlayer.addRenderable('/tmp/x.rend')",
       "'/tmp/x.rend' is not located in a valid directory"},
      {"an animation time that is not finite", "bv.localPlayer.updateFpAnimation('idle', 1/0)",
       "finite number expected"},
      {"one animation argument", "bv.localPlayer.updateFpAnimation('idle')",
       "Expected at least 2 arguments (got 1)"},
      {"a sprint block that is a number", "bv.localPlayer.setBlockSprinting(1)",
       "boolean expected, got number"},
      {"a garment that is no uuid", "bv.localPlayer.isGarmentUnlocked('x')", "Uuid expected"},
      {"a bone that is no string", "bv.localPlayer.getFpBonePos(1)", "string expected, got number"},
      {"from a server callback", "bv.localPlayer.getCarry()",
       "Sandbox violation: calling client function from server callback."},
  };
  for (const CallRow& row : errors) {
    SCOPED_TRACE(row.szName);
    // The script runs as a client callback unless the row has exactly this name.
    expectError(run(row.szCode, std::string(row.szName) == "from a server callback"), row.szError);
  }

  // Without a local player: the arguments first where they come first, then the player; the
  // garment test needs none.
  m_pPlayer.reset();
  // Passing 1 to getFpBonePos gave a type error while there was a player; now the missing player
  // is reported first. setBlockSprinting works the other way round and still complains about its
  // argument.
  const CallRow missing[] = {
      {"the carry", "bv.localPlayer.getCarry()", "Local player doesn't exist"},
      {"the lift", "bv.localPlayer.getOwnedLift()", "Local player doesn't exist"},
      {"the bone: the player before the name", "bv.localPlayer.getFpBonePos(1)",
       "Local player doesn't exist"},
      {"the sprint block: the flag before the player", "bv.localPlayer.setBlockSprinting(1)",
       "boolean expected, got number"},
      {"the sprint block", "bv.localPlayer.setBlockSprinting(true)", "Local player doesn't exist"},
      {"the garment", "assert(bv.localPlayer.isGarmentUnlocked(garment))", ""},
  };
  for (const CallRow& row : missing) {
    SCOPED_TRACE(row.szName);
    expectError(run(row.szCode), row.szError);
  }
}

// What each client namespace holds, by name: nothing missing, nothing extra.
TEST_F(ClientScriptApiTest, TheClientNamespacesHoldTheirNames) {
  using Names = std::set<std::string>;
  // A dot in the name means a table inside another one. A function added to or removed from a
  // namespace has to be changed here too.
  const std::pair<const char*, Names> namespaces[] = {
      {"audio", {"play", "soundList"}},
      {"particle", {"createParticle"}},
      {"visualization",
       {"setCreationBodies", "setCreationVisible", "setCreationValid", "setCreationFreePlacement",
        "setCreationFreePlacementPosition", "setCreationFreePlacementRotation", "setLiftPosition",
        "setLiftLevel", "setLiftVisible", "setLiftValid", "setBlockVisualization",
        "getShapePlacementVisualization", "createBlueprint", "createBuilderGuide"}},
      {"render",
       {"setOutdoorLighting", "getOutdoorLighting", "getDrawDistance", "isOutdoor",
        "getScreenCoordinatesFromWorldPosition"}},
      {"camera",
       {"setPosition",
        "getPosition",
        "getDefaultPosition",
        "setRotation",
        "getRotation",
        "getDefaultRotation",
        "setDirection",
        "getDirection",
        "getUp",
        "getRight",
        "setFov",
        "getFov",
        "getDefaultFov",
        "setShake",
        "setCameraState",
        "getCameraState",
        "setCameraPullback",
        "getCameraPullback",
        "cameraSphereCast",
        "state"}},
      {"localPlayer",
       {"getPlayer",
        "getId",
        "getPosition",
        "getDirection",
        "getRight",
        "getUp",
        "getRaycastStart",
        "getRaycast",
        "isInFirstPersonView",
        "getFpBonePos",
        "getActiveItem",
        "getSelectedHotbarSlot",
        "getCarryColor",
        "getCarry",
        "getInventory",
        "getHotbar",
        "getOwnedLift",
        "setDirection",
        "getFpAnimationInfo",
        "updateFpAnimation",
        "addRenderable",
        "removeRenderable",
        "setBlockSprinting",
        "setLockedControls",
        "getMouseDelta",
        "getAimSensitivity",
        "isGarmentUnlocked"}},
      {"gui",
       {"createWidget",
        "getScreenSize",
        "createGuiFromLayout",
        "createContainerGui",
        "createWorkbenchGui",
        "createCraftBotGui",
        "createWrencherStationGui",
        "createSurvivalHudGui",
        "createHideoutGui",
        "createEngineGui",
        "createSeatGui",
        "createNameTagGui",
        "createBagIconGui",
        "createBeaconIconGui",
        "createWaypointIconGui",
        "createWorldIconGui",
        "createAmmunitionContainerGui",
        "createBatteryContainerGui",
        "createChemicalContainerGui",
        "createFertilizerContainerGui",
        "createGasContainerGui",
        "createSeedContainerGui",
        "createWaterContainerGui",
        "createSteeringBearingGui",
        "createSeatUpgradeGui",
        "createDressBotGui",
        "ticksToTimeString",
        "startFadeToBlack",
        "endFadeToBlack",
        "createChallengeHUDGui",
        "createChallengeMessageGui",
        "createLogbookGui",
        "createQuestTrackerGui",
        "displayAlertText",
        "hideGui",
        "getKeyBinding",
        "setInteractionText",
        "setCenterIcon",
        "setProgressFraction",
        "createCharacterCustomizationGui",
        "setCharacterDebugText",
        "exitToMenu",
        "chatMessage",
        "getCurrentLanguage",
        "translateLocalizationTags",
        "widget"}},
      {"gui.widget",
       {"getId", "getName", "getTypeName", "getPosition", "setPosition", "getVisible", "setVisible",
        "getSize", "setSize", "getText", "setText", "destroy", "find", "bindOnClick"}},
  };
  for (const auto& [szNamespace, expected] : namespaces) {
    lua_getglobal(L, "bv");
    // Nested names go through gui, the one parent used in the table.
    const bool bNested = std::strchr(szNamespace, '.') != nullptr;
    if (bNested) lua_getfield(L, -1, "gui");
    // For gui.widget this skips to the text after the dot, widget. The field is read from
    // whichever table is on top, bv or gui.
    lua_getfield(L, -1, bNested ? std::strchr(szNamespace, '.') + 1 : szNamespace);
    // lua_next may be called on a table only, so anything else has to stop the test here.
    ASSERT_TRUE(lua_istable(L, -1)) << szNamespace;
    Names found;
    // A nil key makes lua_next start from the first entry.
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
      // Works because the keys are strings. On a number key lua_tostring would change the key in
      // place and confuse the next lua_next.
      found.insert(lua_tostring(L, -2));
      // Removes the value and leaves the key, which lua_next needs to find the following entry.
      lua_pop(L, 1);
    }
    // The last lua_next has already taken the key away, so what remains is bv, the namespace and,
    // when nested, gui.
    lua_pop(L, bNested ? 3 : 2);
    // Sets ignore the order in which Lua walks the table, which is not fixed.
    EXPECT_EQ(found, expected) << "bv." << szNamespace;
  }
}

} // namespace

} // namespace client_script_api_test
