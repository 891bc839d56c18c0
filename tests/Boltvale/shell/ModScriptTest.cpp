// A blocks-and-parts mod from the local workshop folder, used by a hosted creative game, headless:
// the game installs it, its shape set's scripted part is made in the world by a world script of
// the mod, and the part's script runs in the mod's own sandbox (Scripts/ of its folder readable,
// nothing outside it, no io or os commands, shared tables read-only). The game runs its frames as
// the play state does.
#include "Boltvale/HeadlessGameFrame.h"
#include "Boltvale/shell/GameInstance.h"
#include "Boltvale/shell/LayerRegistrations.h"
#include "core/io/DirectoryManager.h"
#include "core/task/TaskManager.h"
#include "core/task/ThreadContext.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/EffectInstance.h"
#include "effect/EffectManager.h"
#include "interactable/PartControllers.h"
#include "network/NetObjManager.h"
#include "script/LuaManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace mod_script_test {

namespace {

// The same id stands in the mod's description, the game's list of used content, the world script's
// path and the effect names, so all of them must be built from this constant.
const char* const kModId = "7a3c1e52-0d4b-4c8e-9f21-6b5a4d3c2e10";
const char* const kPartId = "c1d2e3f4-a5b6-4c7d-8e9f-0a1b2c3d4e5f";

void writeFile(const std::filesystem::path& path, const std::string& sText) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << sText;
}

// Builds the mod on disk, then loads a hosted game up to its shape sets; each test goes on from
// there.
class ModScript : public ::testing::Test {
protected:
  void SetUp() override {
    registerLayerHooks();
    // Without this variable the assertion ends SetUp and the test body is skipped, but TearDown
    // still runs, with no game made yet.
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
    // The mod must be on disk before the workshop manager's init below. Its folder is named 100,
    // the number paired with kModId in the game info.
    writeMod(m_dir.path() / "Workshop" / "100");
    m_pUgc = std::make_unique<UgcManager>((m_dir.path() / "ugccache.json").string(), "");
    m_pWorkshop = std::make_unique<SteamWorkshopManager>((m_dir.path() / "Workshop").string());
    m_pWorkshop->init(*m_pUgc);
    ASSERT_EQ(m_tasks.start(), 0);
    GameInfo info;
    info.m_eGameMode = 1;
    info.m_vecUsedUgcIdPairs.push_back(UgcIdPair{100, Uuid::fromString(kModId)});
    m_pGame = std::make_unique<GameInstance>(true, info);
    m_pGame->loadLuaManager();
    // Each stage is called again until it reports Done, and only then does the next one start. The
    // mod's content is installed before the effects and shape sets load, so that its lists are
    // there to be read with the game's own.
    while (m_pGame->initManagers().eStatus != LoadProgress::Done) {
    }
    while (m_pGame->installContent().eStatus != LoadProgress::Done) {
    }
    while (m_pGame->initEffectManagers().eStatus != LoadProgress::Done) {
    }
    while (m_pGame->initShapeSets().eStatus != LoadProgress::Done) {
    }
  }
  void TearDown() override {
    if (m_pGame) {
      m_pGame->cleanupGameObjects();
      m_pGame->cleanup();
    }
    // The game is destroyed while the task manager still runs, and the tasks stop only afterwards.
    m_pGame.reset();
    m_tasks.stop();
  }

  // The mod: its description, its shape set database naming one set with one scripted part, the
  // part's script, a helper beside it, and the world script that makes the part.
  static void writeMod(const std::filesystem::path& folder) {
    writeFile(folder / "description.json",
              std::string(R"({ "name": "Box mod", "type": 2, "version": 1, "localId": ")") + kModId +
                  R"(" })");
    writeFile(folder / "preview.png", "x");
    // $CONTENT_DATA stands for the mod's own folder, so the database finds its set wherever the
    // temporary folder lies.
    writeFile(folder / "Objects/Database/shapesets.shapedb",
              R"({ "shapeSetList": [ "$CONTENT_DATA/Objects/Database/ShapeSets/boxes.json" ] })");
    writeFile(folder / "Objects/Database/ShapeSets/boxes.json",
              std::string(R"({ "partList": [ { "uuid": ")") + kPartId + R"(", "name": "Mod box",
                 "box": { "x": 1, "y": 1, "z": 1 }, "physicsMaterial": "Wood", "color": "aa3322",
                 "renderable": { "lodList": [ { "mesh": "$GAME_DATA/Mesh/Parts/chest.obj",
                   "subMeshList": [ { "material": "DifAsg", "textureList": [ "$GAME_DATA/Textures/white.png" ] } ] } ] },
                 "scripted": { "filename": "$CONTENT_DATA/Scripts/ModBox.lua", "classname": "ModBox", "data": {} } } ] })");
    writeFile(folder / "Effects/Database/effectsets.effectdb",
              R"({ "effectSetList": [ "$CONTENT_DATA/Effects/Database/EffectSets/boxes.json" ] })");
    writeFile(
        folder / "Effects/Database/EffectSets/boxes.json",
        R"({ "Mod box - Hum": { "effectList": [ { "type": "audio", "name": "event:/sfx/build/place" } ] } })");
    // Each of these two scripts sets a global, so ModBox.lua can tell from the global whether the
    // file really ran: this one must, escape.lua must not.
    writeFile(folder / "Scripts/helper.lua", "ModBoxHelperAnswer = 42\n");
    writeFile(folder / "Outside/escape.lua", "ModBoxEscaped = true\n");
    // The script notes its findings in fields of self, which the test reads back through field().
    // The two dofile calls on escape.lua stand outside pcall, so the fields after them are set
    // only if a refusal raises no error. For sharedReadOnly the assignment has to raise an error
    // and bv.shape has to be there still.
    writeFile(folder / "Scripts/ModBox.lua", R"(
ModBox = class()
function ModBox.server_onCreate( self )
	self.ran = true
	self.noIo = ( io == nil )
	self.noExecute = ( os.execute == nil and os.remove == nil and os.getenv == nil )
	self.ownHelper = pcall( dofile, "$CONTENT_DATA/Scripts/helper.lua" ) and ModBoxHelperAnswer == 42
	dofile( "$CONTENT_DATA/Outside/escape.lua" )
	dofile( "$CONTENT_DATA/Scripts/../Outside/escape.lua" )
	self.outsideRefused = ( ModBoxEscaped == nil )
	self.sharedReadOnly = not pcall( function() bv.shape = nil end ) and bv.shape ~= nil
end
)");
    // The update runs again and again; self.box keeps it from making a second part once the first
    // exists.
    writeFile(folder / "Scripts/ModWorld.lua", std::string(R"(
ModWorld = class()
function ModWorld.server_onFixedUpdate( self )
	if self.box == nil then
		self.box = bv.shape.createPart( bv.uuid.new( ")") +
                                                   kPartId +
                                                   R"(" ), bv.vec3.new( 0, 0, 5 ), bv.quat.identity(), false )
	end
end
)");
  }

  void frame() { playHeadlessFrame(*m_pGame, m_tasks); }

  // A field of the script instance as text ("" for nil).
  static std::string field(int32_t iRef, const char* szName) {
    lua_State* L = g_rigworkLuaManager->vm().getState();
    // References handed out by luaL_ref for real values are positive, so zero or less means there
    // is no instance to read.
    if (iRef <= 0) return "";
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      return "";
    }
    lua_getfield(L, -1, szName);
    std::string s;
    // Only booleans become text, so a check that failed ("false") differs from one the script
    // never reached ("").
    if (lua_isboolean(L, -1)) s = lua_toboolean(L, -1) ? "true" : "false";
    // Takes off both the field's value and the instance table, leaving the Lua stack as it was
    // found.
    lua_pop(L, 2);
    return s;
  }

  // Declared first, the log capture outlives the other members and also catches what they log
  // while being built and destroyed.
  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TempDir m_dir;
  std::unique_ptr<UgcManager> m_pUgc;
  std::unique_ptr<SteamWorkshopManager> m_pWorkshop;
  TaskManager m_tasks;
  NetObjManager m_host;
  // Declared last, so it would be the first destroyed even if TearDown had not reset it.
  std::unique_ptr<GameInstance> m_pGame;
};

TEST_F(ModScript, AWorkshopModsPartRunsItsScriptInTheModsOwnSandbox) {
  // Shows that the mod's shape set was loaded, before anything is made from it.
  ASSERT_EQ(shapeNamed("Mod box"), Uuid::fromString(kPartId)) << m_log.all();
  auto pWorld = std::make_shared<World>(77);
  // The recipe is given from outside the mod, so the path names the mod by its id, where the mod's
  // own files say $CONTENT_DATA.
  pWorld->applyRecipe(1, 0, std::string("$CONTENT_") + kModId + "/Scripts/ModWorld.lua", "ModWorld", "");
  m_pGame->start();
  m_pGame->getWorldManager()->addWorld(pWorld);
  std::shared_ptr<ScriptController> pBox;
  // The part appears only after the world script has had an update, and its own script runs later
  // still, so up to 60 frames are played. The loop ends early once "ran" reads true.
  for (int i = 0; i < 60 && !(pBox && field(pBox->m_iScriptRef, "ran") == "true"); ++i) {
    frame();
    // The search stops once the part is found. A shape whose controller id is still 0 is passed
    // over and looked at again after the next frame.
    if (!pBox && g_rigworkCreationManager)
      for (int32_t iBody : g_rigworkCreationManager->getBodyIds())
        for (const auto& pShape : g_rigworkCreationManager->getBodyChildShapes(iBody))
          if (pShape->getUuid() == Uuid::fromString(kPartId) && pShape->m_uControllerId != 0)
            pBox = std::dynamic_pointer_cast<ScriptController>(
                g_rigworkCreationManager->getController(pShape->m_uControllerId));
  }
  // Tells a part that was never made from one whose script did not run, which the check of "ran"
  // below reports.
  ASSERT_NE(pBox, nullptr) << m_log.all();
  const int32_t iRef = pBox->m_iScriptRef;
  ASSERT_EQ(field(iRef, "ran"), "true") << m_log.all();
  EXPECT_EQ(field(iRef, "noIo"), "true");
  EXPECT_EQ(field(iRef, "noExecute"), "true") << "os offers no commands, files or environment";
  EXPECT_EQ(field(iRef, "ownHelper"), "true") << "a script of the mod's own Scripts folder loads\n"
                                              << m_log.all();
  EXPECT_EQ(field(iRef, "outsideRefused"), "true")
      << "a script outside the Scripts folder, or reached by climbing out of it, does not run";
  EXPECT_TRUE(m_log.contains("LuaVM: Invalid file location: '$CONTENT_DATA/Outside/escape.lua'"))
      << m_log.all();
  // The path is logged as the script wrote it. It begins with the permitted Scripts folder and
  // leaves it through "..", so comparing the beginning alone would let it pass.
  EXPECT_TRUE(m_log.contains("LuaVM: Invalid file location: '$CONTENT_DATA/Scripts/../Outside/escape.lua'"))
      << m_log.all();
  EXPECT_EQ(field(iRef, "sharedReadOnly"), "true") << "the shared bv table cannot be changed";
}

// The effects of a mod the game installs load with the game's own: the mod's effect set list is
// read under its content's name, so that its effects play by their content-qualified names.
TEST_F(ModScript, AnInstalledModsEffectsLoadWithTheGamesOwn) {
  ASSERT_NE(g_rigworkEffectManager, nullptr);
  // The qualified name is the mod's id followed directly by the effect's name, with nothing
  // between them.
  EXPECT_TRUE(g_rigworkEffectManager->hasEffect(std::string(kModId) + "Mod box - Hum")) << m_log.all();
  EXPECT_TRUE(g_rigworkEffectManager->hasEffect("Character - Footstep")) << "the game's own stay";
  // The scope object lives to the end of the test, so playEffect is called within the PreRend
  // context.
  ThreadContextScope context(ThreadContext::PreRend);
  EXPECT_TRUE(g_rigworkEffectManager->playEffect(std::string(kModId) + "Mod box - Hum", 0xFFFF, Vec3(0.0f),
                                                 Vec3(0.0f), Quat(1, 0, 0, 0), {}));
}

} // namespace

} // namespace mod_script_test
