/*
 * Binds the bv.gui functions and the methods of the script type GuiInterface to the in-game GUI
 * manager. A creator makes a window object, hands it to createScriptGui and pushes a small
 * userdata holding the interface's script id, not a pointer. A method turns that id back into the
 * LuaGuiInterface, converts its Lua arguments and passes the request on; most callback names are
 * filed in the interface's pending tables together with the running script's reference. A window
 * can be gone while Lua still holds its handle, so the id is looked up afresh for the work at
 * hand.
 */
#include "Boltvale/bindings/wrap_Gui.h"

#include "Boltvale/game/GameStartupParams.h"
#include "Boltvale/game/GameState.h"
#include "Boltvale/hud/ChallengeGuis.h"
#include "Boltvale/hud/ChallengeHudGui.h"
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
#include "Boltvale/partguis/InteractablePartGuis.h"
#include "Boltvale/partguis/InteractableSeatGui.h"
#include "Boltvale/partguis/InteractableSeatUpgradeGui.h"
#include "Boltvale/partguis/InteractableSteeringBearingGui.h"
#include "character/Character.h"
#include "core/GameMode.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "creation/ChildShape.h"
#include "gameplay/ContainerManager2.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"
#include "script/LuaManager.h"
#include "script/LuaUserdataType.h"
#include "script/LuaVM.h"
#include "script/LuaValueTypes.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptPaths.h"
#include "script/ScriptUtils.h"
#include "scriptapi/ScriptApiHandles.h"
#include "world/World.h"

#include <lua.hpp>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// The metatable name, the name in error texts and the key for handle checks in one.
// pushGuiInterface finds the metatable by it, so it must match the registered type.
constexpr char kGuiInterface[] = "GuiInterface";

// Copies the id out of the userdata without checking it; the caller must have made sure that the
// value is a userdata of at least four bytes, as guiExists does.
int32_t idOf(lua_State* L, int iIndex) {
  int32_t iId = 0;
  std::memcpy(&iId, lua_touserdata(L, iIndex), sizeof(iId));
  return iId;
}

// Looks at the value on top of the stack and raises nothing: a wrong type, a wrong size, an absent
// manager and an id the manager does not know all answer false. The size test must come before
// idOf, which reads four bytes blindly.
bool guiExists(lua_State* L) {
  if (lua_type(L, -1) != LUA_TUSERDATA || lua_objlen(L, -1) != 4 || g_rigworkInGameGuiManager == nullptr)
    return false;
  return g_rigworkInGameGuiManager->getGuiByScriptId(idOf(L, -1)) != nullptr;
}

void printGui(void* pUserdata, std::ostream& out) {
  LuaValueTypes::printHandle(kGuiInterface, pUserdata, out);
}

// Never written into script data: a window lives only with the game that made it.
const LuaUserdataType s_guiType{kGuiInterface,
                                LuaUserdataTypeId::GuiInterface,
                                LuaUserdataScope::ClientInterface,
                                printGui,
                                guiExists,
                                nullptr,
                                nullptr};

// A nil hides nothing.
int hideGui(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  // The argument has to be present, since the count is exact, but it may be nil, which reads as
  // false and so withdraws the request.
  const bool bHide = ScriptApi::optBoolean(L, 1, false);
  if (g_rigworkInGameGuiManager != nullptr) g_rigworkInGameGuiManager->setScriptHideRequest(bHide);
  return 0;
}

// The options table of createGuiFromLayout: string keys; the known ones set their field, the
// others are ignored.
LuaGuiSettings readSettings(lua_State* L, int iIndex) {
  LuaGuiSettings settings;
  // Without a table the defaults of LuaGuiSettings stand, and a key missing from the table keeps
  // its default in the same way.
  if (lua_isnoneornil(L, iIndex)) return settings;
  ScriptApi::checkTable(L, iIndex);
  // Pairs each script key with the bool member it sets, so a new flag needs a row here and no
  // further code in the loop.
  const struct {
    const char* szKey;
    bool LuaGuiSettings::*pField;
  } kFlags[] = {{"isHud", &LuaGuiSettings::bIsHud},
                {"needsCursor", &LuaGuiSettings::bNeedsCursor},
                {"isInteractive", &LuaGuiSettings::bIsInteractive},
                {"hidesHotbar", &LuaGuiSettings::bHidesHotbar},
                {"isOverlapped", &LuaGuiSettings::bIsOverlapped}};
  // During a step the key lies at -2 and the value at -1. The pop at the end of the body takes off
  // the value and leaves the key, from which the walk goes on.
  for (ScriptApi::TableWalk walk(L, iIndex, "bv.gui.createGuiFromLayout"); walk.next();) {
    // Checked before lua_tostring because that call turns a number into a string in place, and a
    // changed key would upset the traversal.
    ScriptApi::checkType(L, -2, LUA_TSTRING, "string");
    const std::string sKey = lua_tostring(L, -2);
    // The value is checked only once its key is known: { isHud = true, foo = 1 } sets bIsHud and
    // passes over foo without looking at the 1.
    for (const auto& flag : kFlags)
      if (sKey == flag.szKey) settings.*flag.pField = ScriptApi::checkBoolean(L, -1);
    if (sKey == "backgroundAlpha") settings.fBackgroundAlpha = ScriptApi::checkFiniteNumber(L, -1);
    lua_pop(L, 1);
  }
  return settings;
}

// bv.gui.createGuiFromLayout(layout [, destroyOnClose [, settings]]) -> GuiInterface: a new window
// from the layout, built by the GUI manager's next update and opened when the script asks.
int createGuiFromLayout(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 1, 3);
  // The path and the settings are read before the manager is tested, so bad arguments raise even
  // when no window can be made.
  const std::string sLayout = ScriptApi::checkContentPath(L, 1);
  const bool bDestroyOnClose = lua_gettop(L) >= 2 && ScriptApi::optBoolean(L, 2, false);
  const LuaGuiSettings settings = readSettings(L, 3);
  // Returning 0 gives the script no value, which it sees as nil when it assigns the result.
  if (g_rigworkInGameGuiManager == nullptr) return 0;
  auto pWindow = std::make_shared<GenericLuaGui>(sLayout, settings);
  const std::shared_ptr<LuaGuiInterface> pInterface =
      g_rigworkInGameGuiManager->createScriptGui(pWindow, bDestroyOnClose);
  if (!pInterface) return 0;
  ScriptApi::pushGuiInterface(L, pInterface);
  return 1;
}

// bv.gui.exitToMenu(): the game script of a challenge leaves to the menu (through the load state);
// in other games it does nothing (a developer is told).
int exitToMenu(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkGameScript(L);
  ScriptApi::checkArgumentCount(L, 0);
  GameState* pState = g_rigworkCurrentGameState;
  // Keeps the state only if it reports the type Game, as PlayState does; in other states pPlay and
  // pParams stay null and the call falls through to the developer message.
  GameState* pPlay = pState != nullptr && pState->getStateType() == GameStateType::Game ? pState : nullptr;
  const GameStartupParams* pParams = pPlay != nullptr ? pPlay->getStartupParams() : nullptr;
  if (pParams != nullptr && pParams->m_gameInfo.m_eGameMode == EGameMode::Challenge) {
    // A request to the state and not an immediate change, so the calling script runs on after this
    // returns.
    pPlay->requestLeave();
    return 0;
  }
  if (g_rigworkDevMode) RW_LOG_ERROR("Only use 'exitToMenu' in challenge mode!");
  return 0;
}

// bv.gui.createSurvivalHudGui([destroyOnClose]) -> GuiInterface: the survival status HUD, built by
// the GUI manager's next update and opened when the script asks.
int createSurvivalHudGui(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 0, 1);
  // Both no argument and nil mean false here, so the window outlives a close unless the script
  // asks otherwise.
  const bool bDestroyOnClose = lua_gettop(L) >= 1 && ScriptApi::optBoolean(L, 1, false);
  if (g_rigworkInGameGuiManager == nullptr) return 0;
  // The same steps as createItemWindow with a fixed window type; a failed creation returns no
  // value rather than raising.
  const std::shared_ptr<LuaGuiInterface> pInterface =
      g_rigworkInGameGuiManager->createScriptGui(std::make_shared<SurvivalHudGui>(), bDestroyOnClose);
  if (!pInterface) return 0;
  ScriptApi::pushGuiInterface(L, pInterface);
  return 1;
}

// bv.gui.createQuestTrackerGui([destroyOnClose]) -> GuiInterface: the quest tracker, filled by the
// handle's trackQuest and untrackQuest.
int createQuestTrackerGui(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 0, 1);
  const bool bDestroyOnClose = lua_gettop(L) >= 1 && ScriptApi::optBoolean(L, 1, false);
  if (g_rigworkInGameGuiManager == nullptr) return 0;
  // The window type matters later: trackQuest and untrackQuest test for QuestGui when their
  // commands run, and on another window they log an error.
  const std::shared_ptr<LuaGuiInterface> pInterface =
      g_rigworkInGameGuiManager->createScriptGui(std::make_shared<QuestGui>(), bDestroyOnClose);
  if (!pInterface) return 0;
  ScriptApi::pushGuiInterface(L, pInterface);
  return 1;
}

// bv.gui.createLogbookGui([destroyOnClose]) -> GuiInterface: the survival logbook, fed by the
// handle's setData with "Logs" and "Beacons".
int createLogbookGui(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 0, 1);
  const bool bDestroyOnClose = lua_gettop(L) >= 1 && ScriptApi::optBoolean(L, 1, false);
  if (g_rigworkInGameGuiManager == nullptr) return 0;
  const std::shared_ptr<LuaGuiInterface> pInterface =
      g_rigworkInGameGuiManager->createScriptGui(std::make_shared<LogbookGui>(), bDestroyOnClose);
  if (!pInterface) return 0;
  ScriptApi::pushGuiInterface(L, pInterface);
  return 1;
}

// ---- the GuiInterface methods -----------------------------------------------------------------

std::shared_ptr<LuaGuiInterface> gui(lua_State* L, int iArguments) {
  // The way into methods with a fixed argument list. The count includes the handle itself, so
  // gui(L, 3) stands for a handle and two arguments. Methods with optional arguments make the same
  // three checks themselves, with a range in place of the count.
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, iArguments);
  return ScriptApi::checkGuiInterface(L, 1);
}

// A window the game released already (the game's end releases script windows before the scripts'
// own destroy callbacks run) is destroyed once: nothing is left to do.
int luaDestroy(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  // Uses checkHandle rather than checkGuiInterface, because the latter raises when the window is
  // gone, and here that is a normal end.
  const int32_t iId = ScriptApi::checkHandle(L, 1, kGuiInterface);
  if (const std::shared_ptr<LuaGuiInterface> pInterface =
          g_rigworkInGameGuiManager != nullptr ? g_rigworkInGameGuiManager->getGuiByScriptId(iId) : nullptr)
    pInterface->destroy();
  return 0;
}

int luaOpen(lua_State* L) {
  // The shared pointer returned by gui lives to the end of the statement, so the interface cannot
  // vanish during the call.
  gui(L, 1)->open();
  return 0;
}

int luaClose(lua_State* L) {
  gui(L, 1)->close();
  return 0;
}

// As of the last synchronisation, not the live state.
int luaIsActive(lua_State* L) {
  lua_pushboolean(L, gui(L, 1)->active().bActiveMirror);
  return 1;
}

int luaSetFocus(lua_State* L) {
  const auto pGui = gui(L, 2);
  const std::string sWidget = ScriptApi::checkString(L, 2);
  // The command holds a plain pointer, so waiting in the interface's own queue it does not keep
  // that interface alive in a cycle of shared pointers.
  GuiInterface* pRaw = pGui.get();
  pGui->queueCommand([pRaw, sWidget] {
    // Tested when the command runs, not when it is queued, since a window may not be there at that
    // moment.
    if (pRaw->getWindow()) pRaw->getWindow()->setFocus(sWidget);
  });
  return 0;
}

int luaSetText(lua_State* L) {
  const auto pGui = gui(L, 3);
  pGui->setText(ScriptApi::checkString(L, 2), ScriptApi::checkString(L, 3));
  return 0;
}

// handle:setIconImage(widget, uuid): the item picture of a part in the named image boxes.
int luaSetIconImage(lua_State* L) {
  const auto pGui = gui(L, 3);
  pGui->setIconImage(ScriptApi::checkString(L, 2), ScriptApi::checkUuid(L, 3));
  return 0;
}

int luaSetVisible(lua_State* L) {
  const auto pGui = gui(L, 3);
  // The third argument must be given, but nil counts as false and therefore hides the widget.
  pGui->setVisible(ScriptApi::checkString(L, 2), ScriptApi::optBoolean(L, 3, false));
  return 0;
}

int luaSetColor(lua_State* L) {
  const auto pGui = gui(L, 3);
  pGui->setColor(ScriptApi::checkString(L, 2), ScriptApi::checkColor(L, 3));
  return 0;
}

int luaSetButtonState(lua_State* L) {
  const auto pGui = gui(L, 3);
  // As with setVisible, an explicit nil means false.
  pGui->setButtonState(ScriptApi::checkString(L, 2), ScriptApi::optBoolean(L, 3, false));
  return 0;
}

int luaSetSliderRange(lua_State* L) {
  const auto pGui = gui(L, 3);
  // checkInt32 cuts off fractions and raises outside the 32-bit range; whether the range suits the
  // widget is not tested here.
  pGui->setSliderRange(ScriptApi::checkString(L, 2), ScriptApi::checkInt32(L, 3));
  return 0;
}

int luaSetSliderPosition(lua_State* L) {
  const auto pGui = gui(L, 3);
  pGui->setSliderPosition(ScriptApi::checkString(L, 2), ScriptApi::checkInt32(L, 3));
  return 0;
}

int luaSetSliderRangeLimit(lua_State* L) {
  const auto pGui = gui(L, 3);
  pGui->setSliderRangeLimit(ScriptApi::checkString(L, 2), ScriptApi::checkInt32(L, 3));
  return 0;
}

int luaSetItemIcon(lua_State* L) {
  const auto pGui = gui(L, 5);
  // Four strings after the handle, taken as they are; an item or icon name that means nothing
  // raises no error at this point.
  pGui->setItemIcon(ScriptApi::checkString(L, 2), ScriptApi::checkString(L, 3), ScriptApi::checkString(L, 4),
                    ScriptApi::checkString(L, 5));
  return 0;
}

// handle:setHost(shape or character [, name]): an in-world window follows the shape, or the
// character at the named bone; any other host is passed over without a word.
int luaSetHost(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 2, 3);
  const auto pGui = ScriptApi::checkGuiInterface(L, 1);
  const std::string sName = lua_isnoneornil(L, 3) ? std::string() : ScriptApi::checkString(L, 3);
  // luaL_testudata gives null for another type instead of raising, which is what lets one argument
  // be either kind. The interface receives the host's id and not a pointer, so the host is not
  // kept alive by the window.
  if (luaL_testudata(L, 2, "Shape") != nullptr) {
    pGui->setHostChildShape(ScriptApi::checkShape(L, 2)->getId(), sName);
  } else if (luaL_testudata(L, 2, "Character") != nullptr) {
    pGui->setHostCharacter(ScriptApi::checkCharacter(L, 2)->getId(), sName);
  }
  return 0;
}

// handle:setWorldPosition(position [, world]): without a world, the calling script's.
int luaSetWorldPosition(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 2, 3);
  const auto pGui = ScriptApi::checkGuiInterface(L, 1);
  const Vec3 position = ScriptApi::checkVec3(L, 2);
  // An explicit nil is treated like a missing world, so a script can pass on an optional variable
  // unchanged.
  const uint16_t uWorldId =
      lua_isnoneornil(L, 3) ? ScriptApi::checkScriptWorld(L) : ScriptApi::checkWorld(L, 3)->getWorldId();
  pGui->setWorldPosition(position, uWorldId);
  return 0;
}

int luaSetMaxRenderDistance(lua_State* L) {
  const auto pGui = gui(L, 2);
  // NaN and infinity are refused by the finite check; no lower or upper limit is applied here.
  pGui->setMaxRenderDistance(ScriptApi::checkFiniteNumber(L, 2));
  return 0;
}

int luaSetFadeRange(lua_State* L) {
  const auto pGui = gui(L, 2);
  pGui->setFadeRange(ScriptApi::checkFiniteNumber(L, 2));
  return 0;
}

int luaSetRequireLineOfSight(lua_State* L) {
  const auto pGui = gui(L, 2);
  // Nil switches the requirement off.
  pGui->setRequireLineOfSight(ScriptApi::optBoolean(L, 2, false));
  return 0;
}

// Range, range limit and position, in that order.
int luaSetSliderData(lua_State* L) {
  const auto pGui = gui(L, 4);
  // Arguments are read before the first setter runs, so a bad number raises with the slider
  // untouched.
  const std::string sWidget = ScriptApi::checkString(L, 2);
  const int32_t iRange = ScriptApi::checkInt32(L, 3), iPosition = ScriptApi::checkInt32(L, 4);
  // The position comes last so that it is set against the new range. A call with 100 and 40 gives
  // range 100, limit 100 and position 40.
  pGui->setSliderRange(sWidget, iRange);
  pGui->setSliderRangeLimit(sWidget, iRange);
  pGui->setSliderPosition(sWidget, iPosition);
  return 0;
}

// The callback entry of a setter: the running script instance and the method's name.
LuaGuiInterface::CallbackBinding binding(lua_State* L, int iIndex) {
  LuaGuiInterface::CallbackBinding entry;
  // The reference is taken now because the callback state names the script that is running at this
  // moment; by the time the event fires another script may be running. Without a Lua manager the
  // reference is 0.
  entry.iScriptRef = g_rigworkLuaManager != nullptr ? g_rigworkLuaManager->getCallbackState().iScriptRef : 0;
  // Only the method's name is kept. Nothing here checks that the script has such a method.
  entry.sFunction = ScriptApi::checkString(L, iIndex);
  return entry;
}

int luaSetOnCloseCallback(lua_State* L) {
  const auto pGui = gui(L, 2);
  // Written to the pending side, whereas isActive reads the active side. There is one close
  // binding per window, so a second call replaces the first.
  pGui->pending().closeBinding = binding(L, 2);
  return 0;
}

// Shared by the setters whose callbacks are filed by widget name alone; pTable picks the table.
// Setting a callback again for the same widget overwrites the earlier entry.
int setTableCallback(lua_State* L, LuaGuiInterface::BindingTable LuaGuiInterface::CallbackTables::*pTable) {
  const auto pGui = gui(L, 3);
  const std::string sWidget = ScriptApi::checkString(L, 2);
  (pGui->pending().*pTable)[sWidget] = binding(L, 3);
  return 0;
}

int luaSetButtonCallback(lua_State* L) {
  // The member pointer is the sole difference between this setter and its neighbours.
  return setTableCallback(L, &LuaGuiInterface::CallbackTables::mapButton);
}
int luaSetSliderCallback(lua_State* L) {
  return setTableCallback(L, &LuaGuiInterface::CallbackTables::mapSlider);
}
int luaSetTextChangedCallback(lua_State* L) {
  return setTableCallback(L, &LuaGuiInterface::CallbackTables::mapTextChanged);
}
int luaSetTextAcceptedCallback(lua_State* L) {
  return setTableCallback(L, &LuaGuiInterface::CallbackTables::mapTextAccepted);
}

// handle:setImage(widget, path): the picture of the named image boxes, a path of the script's
// content or a picture the GUI knows by name; any other path raises.
int luaSetImage(lua_State* L) {
  const auto pGui = gui(L, 3);
  const std::string sWidget = ScriptApi::checkString(L, 2);
  std::string sPath = ScriptApi::checkString(L, 3);
  const LuaVM* pVM = ScriptApi::getVM(L);
  // A copy of the script's own spelling, because resolveContentPath rewrites sPath; the fallback
  // and the error text both need the path as it was given.
  const std::string sGiven = sPath;
  // Resolving alone is not enough: the resolved path must also stay inside its root, which is
  // tested second because it needs the resolved form.
  bool bFound = DirectoryManager::resolveContentPath(sPath, pVM ? pVM->m_uidEnvironment : UidNil) &&
                ScriptPaths::staysInsideRoot(sPath);
  // The second chance is for picture names the GUI system knows. Paths beginning with '$' are kept
  // out of it, so a content path refused above cannot come in by this way; the empty test guards
  // the look at the first character.
  if (!bFound && g_rigworkGuiSystemManager != nullptr && !sGiven.empty() && sGiven[0] != '$') {
    g_rigworkGuiSystemManager->resolveGuiFilePath(sGiven, bFound);
    // The window gets the name as given and not the file path found for it; the lookup served only
    // to learn whether the name is known.
    sPath = sGiven;
  }
  if (!bFound) luaL_error(L, "%s is not located in a valid directory", sGiven.c_str());
  pGui->setImage(sWidget, sPath);
  return 0;
}

// handle:clearList(list) / addListItem(list, item, data) / setSelectedListItem(list, item): the rows
// of a list box; data is any value (nil for null) and comes back with the row's selection.
int luaClearList(lua_State* L) {
  const auto pGui = gui(L, 2);
  // Only the list's name is needed; rows added afterwards start from an empty box.
  pGui->clearList(ScriptApi::checkString(L, 2));
  return 0;
}

int luaAddListItem(lua_State* L) {
  const auto pGui = gui(L, 4);
  const std::string sList = ScriptApi::checkString(L, 2), sItem = ScriptApi::checkString(L, 3);
  Json::Value data;
  // Nil is not converted, so data stays a JSON null. Unlike jsonArgument, this takes plain values
  // as well as tables.
  if (!lua_isnoneornil(L, 4)) ScriptUtils::toJson(L, data, 4);
  pGui->addListItem(sList, sItem, data);
  return 0;
}

int luaSetSelectedListItem(lua_State* L) {
  const auto pGui = gui(L, 3);
  const std::string sList = ScriptApi::checkString(L, 2);
  // The row is named by its item text, not by an index.
  pGui->setSelectedListItem(sList, ScriptApi::checkString(L, 3));
  return 0;
}

int luaSetListSelectionCallback(lua_State* L) {
  return setTableCallback(L, &LuaGuiInterface::CallbackTables::mapListSelection);
}
int luaSetGridItemChangedCallback(lua_State* L) {
  return setTableCallback(L, &LuaGuiInterface::CallbackTables::mapGridItemChanged);
}

// handle:setMeshPreview(widget, item): the turning model of the item in the window's canvas.
int luaSetMeshPreview(lua_State* L) {
  const auto pGui = gui(L, 3);
  const std::string sWidget = ScriptApi::checkString(L, 2);
  // Takes a uuid, like setIconImage, so a name in its place raises.
  pGui->setMeshPreview(sWidget, ScriptApi::checkUuid(L, 3));
  return 0;
}

// handle:playEffect(widget, effect [, restart = true]) / stopEffect(widget, effect [, immediate =
// false]): a screen effect at the widget; never replayed by a rebuild.
int luaPlayEffect(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 3, 4);
  const auto pGui = ScriptApi::checkGuiInterface(L, 1);
  const std::string sWidget = ScriptApi::checkString(L, 2), sEffect = ScriptApi::checkString(L, 3);
  // With three arguments the effect restarts; a fourth of nil does the same through the default,
  // and only an explicit false prevents it.
  pGui->playEffect(sWidget, sEffect, lua_gettop(L) < 4 || ScriptApi::optBoolean(L, 4, true));
  return 0;
}

int luaStopEffect(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 3, 4);
  const auto pGui = ScriptApi::checkGuiInterface(L, 1);
  const std::string sWidget = ScriptApi::checkString(L, 2), sEffect = ScriptApi::checkString(L, 3);
  // Leaving out the fourth argument gives false.
  pGui->stopEffect(sWidget, sEffect, ScriptApi::optBoolean(L, 4, false));
  return 0;
}

// ---- the item windows' creators and grid methods ----------------------------------------------

// bv.gui.createContainerGui / createWorkbenchGui / createCraftBotGui / createWrencherStationGui /
// createHideoutGui / createSteeringBearingGui / createSeatUpgradeGui / createDressBotGui /
// createCharacterCustomizationGui([destroyOnClose])
// -> GuiInterface
template <class Window> int createItemWindow(lua_State* L) {
  // Serves every window class that can be made without arguments. Each entry in the function table
  // instantiates it once, so a further window of this kind needs a table row and no new function.
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 0, 1);
  const bool bDestroyOnClose = lua_gettop(L) >= 1 && ScriptApi::optBoolean(L, 1, false);
  if (g_rigworkInGameGuiManager == nullptr) return 0;
  const std::shared_ptr<LuaGuiInterface> pInterface =
      g_rigworkInGameGuiManager->createScriptGui(std::make_shared<Window>(), bDestroyOnClose);
  // A refusal by the manager gives the script no value, in contrast to pushWorldIcon, which pushes
  // nil.
  if (!pInterface) return 0;
  ScriptApi::pushGuiInterface(L, pInterface);
  return 1;
}

// A layout path of a world icon, resolved for the calling script's content; a path outside it
// raises.
std::string checkIconLayout(lua_State* L, std::string sLayout) {
  const LuaVM* pVM = ScriptApi::getVM(L);
  // The resolver changes sLayout in place, which is why it is taken by value; the root test then
  // looks at the resolved path.
  if (!DirectoryManager::resolveContentPath(sLayout, pVM ? pVM->m_uidEnvironment : UidNil) ||
      !ScriptPaths::staysInsideRoot(sLayout))
    luaL_error(L, "%s is not located in a valid directory", sLayout.c_str());
  return sLayout;
}

// Always one value: the icon's handle, or nil.
int pushWorldIcon(lua_State* L, const std::string& sLayout, int32_t iWidth, int32_t iHeight,
                  bool bDestroyOnClose) {
  // Checked before the manager is looked at, so a layout outside the content raises in any case.
  const std::string sPath = checkIconLayout(L, sLayout);
  std::shared_ptr<LuaGuiInterface> pInterface;
  if (g_rigworkInGameGuiManager != nullptr)
    pInterface = g_rigworkInGameGuiManager->createScriptGui(
        std::make_shared<WorldIconGui>(sPath, iWidth, iHeight), bDestroyOnClose);
  // pInterface is still null when there is no manager or the manager refused; pushGuiInterface
  // turns that into nil, which makes the single return value hold.
  ScriptApi::pushGuiInterface(L, pInterface);
  return 1;
}

// bv.gui.createBagIconGui / createBeaconIconGui / createWaypointIconGui([destroyOnClose]): a world
// icon of a fixed layout and size.
template <int iSize, bool bBeacon> int createFixedIcon(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 0, 1);
  const bool bDestroyOnClose = lua_gettop(L) >= 1 && ScriptApi::optBoolean(L, 1, false);
  // Size and layout are template arguments fixed in the function table: <44, true> makes a beacon
  // icon of 44 by 44, while <32, false> uses the default layout at 32 by 32.
  return pushWorldIcon(L,
                       bBeacon ? "$GAME_DATA/Gui/Layouts/Hud/Hud_BeaconIcon.layout" : WorldIconGui::kLayout,
                       iSize, iSize, bDestroyOnClose);
}

// bv.gui.createWorldIconGui(width, height [, layout [, destroyOnClose]]): sizes in pixels of a
// 720-line GUI, truncated.
int createWorldIconGui(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 2, 4);
  // A fraction is cut off, so 32.9 gives 32. Zero and negative sizes are not refused here.
  const int32_t iWidth = ScriptApi::checkInt32(L, 1);
  const int32_t iHeight = ScriptApi::checkInt32(L, 2);
  const std::string sLayout =
      lua_isnoneornil(L, 3) ? std::string(WorldIconGui::kLayout) : ScriptApi::checkString(L, 3);
  const bool bDestroyOnClose = ScriptApi::optBoolean(L, 4, false);
  return pushWorldIcon(L, sLayout, iWidth, iHeight, bDestroyOnClose);
}

// bv.gui.createWidget(...): the widget functions are gone; a script still calling it is told.
int createWidget(lua_State*) {
  // Takes no arguments into account and raises nothing, so an old script goes on running with no
  // value in place of its widget.
  RW_LOG_WARNING("bv.gui.createWidget has been removed");
  return 0;
}

// A table argument as JSON (nil and none give null).
Json::Value jsonArgument(lua_State* L, int iIndex) {
  Json::Value value;
  // The stack height is compared first, as an index beyond the top holds no argument. A value that
  // is neither nil nor a table raises, so what comes back was a table or is null.
  if (lua_gettop(L) >= iIndex && !lua_isnil(L, iIndex)) {
    luaL_checktype(L, iIndex, LUA_TTABLE);
    ScriptUtils::toJson(L, value, iIndex);
  }
  return value;
}

int luaSetContainer(lua_State* L) {
  const auto pGui = gui(L, 3);
  const std::string sGrid = ScriptApi::checkString(L, 2);
  // The container travels as its id; the interface is not given the object itself.
  pGui->setContainer(sGrid, uint32_t(ScriptApi::checkContainer(L, 3)->getId()));
  return 0;
}

// The most containers a grid shows, or options a drop-down lists: each becomes a widget.
constexpr size_t kMaxGridEntries = 1024;

int luaSetContainers(lua_State* L) {
  const auto pGui = gui(L, 3);
  const std::string sGrid = ScriptApi::checkString(L, 2);
  luaL_checktype(L, 3, LUA_TTABLE);
  std::vector<uint32_t> vecIds;
  // For a table with holes lua_objlen may report any border, so scripts need to pass a dense list.
  // { a, b } gives 2.
  const size_t uCount = lua_objlen(L, 3);
  // Refused before the loop, so an oversized table costs no lookups, and the grid keeps what it
  // had. Exactly 1024 entries are still accepted.
  if (uCount > kMaxGridEntries) {
    LuaVM::logCallRefusal(L, "GuiInterface:setContainers",
                          UTILS::concat("GuiInterface:setContainers of ", uCount,
                                        " containers refused (at most ", kMaxGridEntries, ")"));
    return luaL_error(L, "GuiInterface:setContainers takes at most %d entries (got %d)", int(kMaxGridEntries),
                      int(uCount));
  }
  for (size_t u = 1; u <= uCount; ++u) {
    lua_rawgeti(L, 3, int(u));
    // lua_gettop gives the entry's absolute index, so an error can name a proper argument
    // position. An entry that is no container raises here, before setContainers runs, so the grid
    // is not changed by half a list.
    vecIds.push_back(uint32_t(ScriptApi::checkContainer(L, lua_gettop(L))->getId()));
    // Keeps the stack level; without it up to 1024 entries would pile up on it.
    lua_pop(L, 1);
  }
  pGui->setContainers(sGrid, vecIds);
  return 0;
}

int luaClearGrid(lua_State* L) {
  const auto pGui = gui(L, 2);
  pGui->clearGrid(ScriptApi::checkString(L, 2));
  return 0;
}

// (grid, path [, data]): the data's members are laid over every item of the file.
int luaAddGridItemsFromFile(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 3, 4);
  const auto pGui = ScriptApi::checkGuiInterface(L, 1);
  const std::string sGrid = ScriptApi::checkString(L, 2);
  const std::string sPath = ScriptApi::checkContentPath(L, 3);
  // With no fourth argument the overlay is null. The path has been resolved for the calling
  // content by now.
  pGui->addGridItemsFromFile(sGrid, sPath, jsonArgument(L, 4));
  return 0;
}

int luaAddGridItem(lua_State* L) {
  const auto pGui = gui(L, 3);
  const std::string sGrid = ScriptApi::checkString(L, 2);
  // The item has to be a table or nil; another type raises in jsonArgument.
  pGui->addGridItem(sGrid, jsonArgument(L, 3));
  return 0;
}

int luaSetGridSize(lua_State* L) {
  const auto pGui = gui(L, 3);
  // Takes one number as the size, cut to an integer; its sign is not looked at.
  pGui->setGridSize(ScriptApi::checkString(L, 2), ScriptApi::checkInt32(L, 3));
  return 0;
}

int luaSetGridItem(lua_State* L) {
  const auto pGui = gui(L, 4);
  const std::string sGrid = ScriptApi::checkString(L, 2);
  // The index is handed on unchecked apart from the 32-bit range.
  pGui->setGridItem(sGrid, ScriptApi::checkInt32(L, 3), jsonArgument(L, 4));
  return 0;
}

// (button widget, function name [, grid]): without a grid the callback hears the button of every
// grid the window reports with no grid name (the crafting windows' Craft and Collect).
int luaSetGridButtonCallback(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 3, 4);
  const auto pGui = ScriptApi::checkGuiInterface(L, 1);
  const std::string sButton = ScriptApi::checkString(L, 2);
  const std::string sGrid = lua_isnoneornil(L, 4) ? std::string() : ScriptApi::checkString(L, 4);
  // Filed by grid first and button second, so the same button name can have a different callback
  // in each grid; a repeated pair replaces the earlier binding.
  pGui->pending().mapGridButton[sGrid][sButton] = binding(L, 3);
  return 0;
}

// handle:setData(name, data): a window's named data (the craft bot's "Upgrade" cost, the logbook's
// entries): a value of any kind the JSON reader takes, nil for null.
int luaSetData(lua_State* L) {
  const auto pGui = gui(L, 3);
  const std::string sName = ScriptApi::checkString(L, 2);
  Json::Value data;
  // Skipped for nil, which leaves the JSON null that a window receives as "no data".
  if (!lua_isnoneornil(L, 3)) ScriptUtils::toJson(L, data, 3);
  pGui->setData(sName, data);
  return 0;
}

// handle:createGridFromJson(grid, description): a script belonging to content resolves its
// "$CONTENT_DATA" paths first; the grid's recorded items are dropped with the old grid.
int luaCreateGridFromJson(lua_State* L) {
  const auto pGui = gui(L, 3);
  const std::string sGrid = ScriptApi::checkString(L, 2);
  Json::Value description;
  if (!lua_isnoneornil(L, 3)) ScriptUtils::toJson(L, description, 3);
  const LuaVM* pVM = ScriptApi::getVM(L);
  const Uuid content = pVM != nullptr ? pVM->m_uidEnvironment : Uuid();
  // Done here because the calling script's content is known only during this call; later the paths
  // could not be told apart by owner. A script without content has a nil uuid, and its description
  // goes through unchanged.
  if (!content.isNil()) resolveContentPathsInJson(description, content);
  pGui->createGridFromJson(sGrid, description);
  return 0;
}

// handle:playGridEffect(grid, index, effect [, restart]) / stopGridEffect(grid, index, effect)
int luaPlayGridEffect(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 4, 5);
  const auto pGui = ScriptApi::checkGuiInterface(L, 1);
  const std::string sGrid = ScriptApi::checkString(L, 2);
  const int32_t iIndex = ScriptApi::checkInt32(L, 3);
  const std::string sEffect = ScriptApi::checkString(L, 4);
  // The restart flag is the fifth argument here because the cell index comes in between; left out
  // or nil it is true.
  pGui->playGridEffect(sGrid, iIndex, sEffect, lua_gettop(L) < 5 || ScriptApi::optBoolean(L, 5, true));
  return 0;
}

int luaStopGridEffect(lua_State* L) {
  const auto pGui = gui(L, 4);
  const std::string sGrid = ScriptApi::checkString(L, 2);
  const int32_t iIndex = ScriptApi::checkInt32(L, 3);
  // Unlike stopEffect there is no flag for stopping at once, so the argument count is exact.
  pGui->stopGridEffect(sGrid, iIndex, ScriptApi::checkString(L, 4));
  return 0;
}

// handle:setGridMouseFocusCallback(widget, function name [, grid]): the entered and left events of
// the widget in the grid's cells (in every grid without one).
int luaSetGridMouseFocusCallback(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 3, 4);
  const auto pGui = ScriptApi::checkGuiInterface(L, 1);
  const std::string sWidget = ScriptApi::checkString(L, 2);
  // The binding is taken with the method name at position 3; the grid name is optional and comes
  // after it.
  const LuaGuiInterface::CallbackBinding entry = binding(L, 3);
  const std::string sGrid = lua_isnoneornil(L, 4) ? std::string() : std::string(ScriptApi::checkString(L, 4));
  // Grid first and widget second, as for the grid buttons, so one widget name may report to
  // different functions in different grids.
  pGui->pending().mapGridMouseFocus[sGrid][sWidget] = entry;
  return 0;
}

// handle:createDropDown(widget, function name, options): the options are the table's strings in
// traversal order; the chosen one goes to the function.
int luaCreateDropDown(lua_State* L) {
  const auto pGui = gui(L, 4);
  const std::string sWidget = ScriptApi::checkString(L, 2);
  const LuaGuiInterface::CallbackBinding entry = binding(L, 3);
  ScriptApi::checkTable(L, 4);
  std::vector<std::string> vecOptions;
  // The walk is given the same limit of 1024 that setContainers uses, as each option becomes a
  // widget.
  for (ScriptApi::TableWalk walk(L, 4, "GuiInterface:createDropDown", kMaxGridEntries); walk.next();) {
    // Numbers are refused instead of being converted, so { "1", 2 } raises at the second option
    // and no drop-down is made.
    ScriptApi::checkType(L, -1, LUA_TSTRING, "string");
    vecOptions.emplace_back(lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  // The binding does not go into the pending tables here: textNotifier wraps it and the drop-down
  // gets the result directly.
  pGui->createDropDown(sWidget, vecOptions, LuaGuiInterface::textNotifier(entry));
  return 0;
}

int luaSetSelectedDropDownItem(lua_State* L) {
  const auto pGui = gui(L, 3);
  const std::string sWidget = ScriptApi::checkString(L, 2);
  // The choice is named by its text, as it was given in the options.
  pGui->setSelectedDropDownItem(sWidget, ScriptApi::checkString(L, 3));
  return 0;
}

// handle:createVerticalSlider(widget, range, position, function name): counted from the bottom.
int luaCreateVerticalSlider(lua_State* L) {
  const auto pGui = gui(L, 5);
  const std::string sWidget = ScriptApi::checkString(L, 2);
  const int32_t iRange = ScriptApi::checkInt32(L, 3), iPosition = ScriptApi::checkInt32(L, 4);
  // The function name is read last, so the slider is created only after all five arguments have
  // passed their checks.
  pGui->createVerticalSlider(sWidget, iRange, iPosition, LuaGuiInterface::positionNotifier(binding(L, 5)));
  return 0;
}

// handle:createHorizontalSlider(widget, range, position, function name [, step labels [, inverted]])
int luaCreateHorizontalSlider(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 5, 7);
  const auto pGui = ScriptApi::checkGuiInterface(L, 1);
  const std::string sWidget = ScriptApi::checkString(L, 2);
  const int32_t iRange = ScriptApi::checkInt32(L, 3), iPosition = ScriptApi::checkInt32(L, 4);
  const LuaGuiInterface::CallbackBinding entry = binding(L, 5);
  // Both flags are optional and default to false. To set inverted alone a script passes nil or
  // false for the step labels, since the arguments go by position.
  const bool bStepLabels = ScriptApi::optBoolean(L, 6, false), bInverted = ScriptApi::optBoolean(L, 7, false);
  pGui->createHorizontalSlider(sWidget, iRange, iPosition, LuaGuiInterface::positionNotifier(entry),
                               bStepLabels, bInverted);
  return 0;
}

// Compares the ids, so two handles to one window are equal although they are different userdata.
// Neither window needs to exist any more.
int luaEq(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 2);
  lua_pushboolean(L,
                  ScriptApi::checkHandle(L, 1, kGuiInterface) == ScriptApi::checkHandle(L, 2, kGuiInterface));
  return 1;
}

// A collected handle lets go of its window as destroy does.
int luaGc(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  // Collection can come long after the window has gone, so an unknown id or an absent manager is
  // passed over quietly, and no client-side check is made.
  const int32_t iId = ScriptApi::checkHandle(L, 1, kGuiInterface);
  if (g_rigworkInGameGuiManager != nullptr)
    if (const auto pGui = g_rigworkInGameGuiManager->getGuiByScriptId(iId)) pGui->destroy();
  return 0;
}

// handle:trackQuest(quest, title, main, tasks): the quest tracker shows the quest in its main or
// side slot; the command keeps the last quest of each slot for a rebuild. A task value the JSON
// reader cannot take ends the command before the tracker changes.
int luaTrackQuest(lua_State* L) {
  const auto pGui = gui(L, 5);
  const std::string sQuest = ScriptApi::checkString(L, 2), sTitle = ScriptApi::checkString(L, 3);
  const bool bMain = ScriptApi::optBoolean(L, 4, false);
  // Excludes nil and plain values before the conversion, so a wrong task argument raises in the
  // script that passed it and not later in the command.
  ScriptApi::checkTable(L, 5);
  Json::Value tasks;
  ScriptUtils::toJson(L, tasks, 5);
  const std::string sIcon = bMain ? "icon_mainquest_medium.png" : "icon_sidequest_medium.png";
  // Slot 1 is the main quest and slot 0 the side quest. The command owns copies of its strings and
  // JSON and a reference to the window, because it runs after this function and its Lua arguments
  // are gone.
  pGui->trackQuest(bMain ? 1 : 0, [pWindow = pGui->getWindow(), sQuest, sTitle, sIcon, bMain, tasks] {
    // The window type is known only at run time; on any other window the cast gives null and the
    // error goes to the log, as no script call is there to raise in.
    auto* pTracker = dynamic_cast<QuestGui*>(pWindow.get());
    if (pTracker == nullptr) {
      RW_LOG_ERROR("trackQuest called on non QuestGui");
      return;
    }
    std::vector<QuestTaskInfo> vecTasks;
    try {
      // A null, for instance, is not walked, and the quest is then tracked with an empty task
      // list.
      if (tasks.isArray() || tasks.isObject())
        for (const Json::Value& task : tasks)
          vecTasks.push_back(QuestGui::readQuestTask(task));
    } catch (const Json::Exception& error) {
      RW_LOG_ERROR("trackQuest: ", error.what());
      return;
    }
    pTracker->trackQuest(sQuest, sTitle, sIcon, bMain, std::move(vecTasks));
  });
  return 0;
}

// handle:untrackQuest(quest)
int luaUntrackQuest(lua_State* L) {
  const auto pGui = gui(L, 2);
  const std::string sQuest = ScriptApi::checkString(L, 2);
  // Kept in a variable because it is used twice: once queued to run, and once recorded under the
  // quest's name.
  const GuiInterface::Command command = [pWindow = pGui->getWindow(), sQuest] {
    auto* pTracker = dynamic_cast<QuestGui*>(pWindow.get());
    if (pTracker == nullptr) {
      RW_LOG_ERROR("untrackQuest called on non QuestGui");
      return;
    }
    pTracker->untrackQuest(sQuest);
  };
  pGui->queueCommand(command);
  pGui->recordCommand("GuiInterface::untrackQuest", sQuest, command);
  return 0;
}

// handle:addToPickupDisplay(item, quantity): a row of the survival HUD's pickup display; any other
// window ignores it. Not recorded: a rebuilt HUD shows no old pickups.
int luaAddToPickupDisplay(lua_State* L) {
  const auto pGui = gui(L, 3);
  const Uuid item = ScriptApi::checkUuid(L, 2);
  const int32_t iQuantity = ScriptApi::checkInt32(L, 3);
  pGui->queueCommand([pWindow = pGui->getWindow(), item, iQuantity] {
    if (auto* pHud = dynamic_cast<SurvivalHudGui*>(pWindow.get())) pHud->addToPickupDisplay(item, iQuantity);
  });
  return 0;
}

} // namespace

namespace ScriptApi {

// Shared by the bindings that need a 32-bit integer. A numeric string is refused by the type
// check, and fractions are cut toward zero: 7.9 gives 7 and -7.9 gives -7.
int32_t checkInt32(lua_State* L, int iIndex) {
  checkType(L, iIndex, LUA_TNUMBER, "integer");
  const double dValue = std::trunc(lua_tonumber(L, iIndex));
  // The negated form also catches NaN, for which both comparisons are false. The test works on the
  // double because casting an out-of-range value to int32_t is undefined.
  if (!(dValue >= double(INT32_MIN) && dValue <= double(INT32_MAX))) {
    // lua_tostring converts a number in place, so it is given a copy and the argument itself stays
    // a number.
    lua_pushvalue(L, iIndex);
    const char* szText = lua_tostring(L, -1);
    luaL_argerror(L, iIndex, lua_pushfstring(L, "integer of the 32-bit range expected, got %s", szText));
  }
  return int32_t(dValue);
}

// Pushes exactly one value: a handle, or nil for a null pointer.
void pushGuiInterface(lua_State* L, const std::shared_ptr<LuaGuiInterface>& pInterface) {
  if (!pInterface) {
    lua_pushnil(L);
    return;
  }
  const int32_t iId = pInterface->getScriptGuiId();
  // The userdata holds just the four id bytes, the size guiExists tests for and idOf reads. It
  // owns no C++ object, so collection has nothing to destruct in it.
  std::memcpy(lua_newuserdata(L, sizeof(iId)), &iId, sizeof(iId));
  // The metatable brings luaGc with it. Each push makes a new userdata, so if a window were pushed
  // twice, collecting either handle would destroy it.
  luaL_getmetatable(L, kGuiInterface);
  lua_setmetatable(L, -2);
}

// First checks that the value is a handle of this type, then that its window still exists; the two
// failures raise different errors. The result is not null, which lets callers use it without a
// test.
std::shared_ptr<LuaGuiInterface> checkGuiInterface(lua_State* L, int iIndex) {
  const int32_t iId = checkHandle(L, iIndex, kGuiInterface);
  std::shared_ptr<LuaGuiInterface> pInterface =
      g_rigworkInGameGuiManager != nullptr ? g_rigworkInGameGuiManager->getGuiByScriptId(iId) : nullptr;
  if (!pInterface) luaL_error(L, "%s does not exist", kGuiInterface);
  return pInterface;
}

// Registers the handle type first and the functions that create handles after it. The lists are
// static and end in a null pair; an entry added behind that pair would not be seen.
bool registerGuiNamespace(LuaVM& vm) {
  static const luaL_Reg kMethods[] = {{"destroy", luaDestroy},
                                      {"open", luaOpen},
                                      {"close", luaClose},
                                      {"isActive", luaIsActive},
                                      {"setFocus", luaSetFocus},
                                      {"setText", luaSetText},
                                      {"setVisible", luaSetVisible},
                                      {"setIconImage", luaSetIconImage},
                                      {"setColor", luaSetColor},
                                      {"setButtonState", luaSetButtonState},
                                      {"setImage", luaSetImage},
                                      {"setItemIcon", luaSetItemIcon},
                                      {"setSliderRange", luaSetSliderRange},
                                      {"setSliderPosition", luaSetSliderPosition},
                                      {"setSliderRangeLimit", luaSetSliderRangeLimit},
                                      {"setSliderData", luaSetSliderData},
                                      {"setOnCloseCallback", luaSetOnCloseCallback},
                                      {"setButtonCallback", luaSetButtonCallback},
                                      {"setSliderCallback", luaSetSliderCallback},
                                      {"setTextChangedCallback", luaSetTextChangedCallback},
                                      {"setTextAcceptedCallback", luaSetTextAcceptedCallback},
                                      {"trackQuest", luaTrackQuest},
                                      {"untrackQuest", luaUntrackQuest},
                                      {"addToPickupDisplay", luaAddToPickupDisplay},
                                      {"setContainer", luaSetContainer},
                                      {"setContainers", luaSetContainers},
                                      {"clearGrid", luaClearGrid},
                                      {"addGridItemsFromFile", luaAddGridItemsFromFile},
                                      {"addGridItem", luaAddGridItem},
                                      {"setGridItem", luaSetGridItem},
                                      {"setGridSize", luaSetGridSize},
                                      {"setGridButtonCallback", luaSetGridButtonCallback},
                                      {"setData", luaSetData},
                                      {"createGridFromJson", luaCreateGridFromJson},
                                      {"playGridEffect", luaPlayGridEffect},
                                      {"stopGridEffect", luaStopGridEffect},
                                      {"setGridMouseFocusCallback", luaSetGridMouseFocusCallback},
                                      {"createDropDown", luaCreateDropDown},
                                      {"setSelectedDropDownItem", luaSetSelectedDropDownItem},
                                      {"createVerticalSlider", luaCreateVerticalSlider},
                                      {"createHorizontalSlider", luaCreateHorizontalSlider},
                                      {"clearList", luaClearList},
                                      {"addListItem", luaAddListItem},
                                      {"setSelectedListItem", luaSetSelectedListItem},
                                      {"setListSelectionCallback", luaSetListSelectionCallback},
                                      {"setGridItemChangedCallback", luaSetGridItemChangedCallback},
                                      {"setMeshPreview", luaSetMeshPreview},
                                      {"playEffect", luaPlayEffect},
                                      {"stopEffect", luaStopEffect},
                                      {"setHost", luaSetHost},
                                      {"setWorldPosition", luaSetWorldPosition},
                                      {"setMaxRenderDistance", luaSetMaxRenderDistance},
                                      {"setFadeRange", luaSetFadeRange},
                                      {"setRequireLineOfSight", luaSetRequireLineOfSight},
                                      {nullptr, nullptr}};
  // A handle has no members: an unknown field raises as on every kind without members.
  static const luaL_Reg kMetaMethods[] = {{"__eq", luaEq},
                                          {"__gc", luaGc},
                                          {"__index", ScriptApi::plainIndex},
                                          {"__newindex", ScriptApi::plainNewIndex},
                                          {nullptr, nullptr}};
  // The metamethods are passed apart from the methods, so __gc and __eq do not appear among the
  // names a script finds on a handle.
  vm.registerUserdataType(s_guiType, kMethods, kMetaMethods);
  static const luaL_Reg kFunctions[] = {
      {"hideGui", hideGui},
      {"createGuiFromLayout", createGuiFromLayout},
      {"createSurvivalHudGui", createSurvivalHudGui},
      {"createQuestTrackerGui", createQuestTrackerGui},
      {"createLogbookGui", createLogbookGui},
      {"createContainerGui", createItemWindow<ContainerGui2>},
      {"createWorkbenchGui", createItemWindow<WorkbenchGui>},
      {"createChallengeMessageGui", createItemWindow<ChallengeMessageGui>},
      {"createChallengeHUDGui", createItemWindow<ChallengeHUDGui>},
      {"exitToMenu", exitToMenu},
      {"createCraftBotGui", createItemWindow<CraftBotGui>},
      {"createWrencherStationGui", createItemWindow<WrencherStationGui>},
      {"createHideoutGui", createItemWindow<HideoutGui>},
      {"createSteeringBearingGui", createItemWindow<InteractableSteeringBearingGui>},
      {"createEngineGui", createItemWindow<InteractableEngineGui>},
      {"createSeatGui", createItemWindow<InteractableSeatGui>},
      {"createNameTagGui", createItemWindow<NameTagGui>},
      {"createAmmunitionContainerGui", createItemWindow<AmmunitionContainerGui>},
      {"createBatteryContainerGui", createItemWindow<BatteryContainerGui>},
      {"createChemicalContainerGui", createItemWindow<ChemicalContainerGui>},
      {"createFertilizerContainerGui", createItemWindow<FertilizerContainerGui>},
      {"createGasContainerGui", createItemWindow<GasContainerGui>},
      {"createSeedContainerGui", createItemWindow<SeedContainerGui>},
      {"createWaterContainerGui", createItemWindow<WaterContainerGui>},
      {"createBagIconGui", createFixedIcon<32, false>},
      {"createBeaconIconGui", createFixedIcon<44, true>},
      {"createWaypointIconGui", createFixedIcon<66, false>},
      {"createWorldIconGui", createWorldIconGui},
      {"createWidget", createWidget},
      {"createSeatUpgradeGui", createItemWindow<InteractableSeatUpgradeGui>},
      {"createDressBotGui", createItemWindow<DressbotGui>},
      {"createCharacterCustomizationGui", createItemWindow<InGameCharacterCustomizationGui>},
      {nullptr, nullptr}};
  vm.registerFunctions("bv.gui", kFunctions);
  registerGuiHudFunctions(vm);
  return true;
}

} // namespace ScriptApi
