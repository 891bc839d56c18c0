// The functions of bv.gui that make no window: the screen size, the main HUD's alert line,
// interaction lines and progress ring, key binding texts, tick counts as times, the fade to black,
// the language and its tags, characters' debug lines and chat lines. Each checks its arguments and
// hands the values to what owns them; the HUD shows them from its next update.
#include "Boltvale/bindings/wrap_Gui.h"
#include "Boltvale/hud/CharacterDebugText.h"
#include "Boltvale/hud/HudGui2.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/options/KeyBindings.h"
#include "character/Character.h"
#include "core/GameSettings.h"
#include "core/Log.h"
#include "script/ScriptApi.h"
#include "scriptapi/ScriptApiHandles.h"

#include <MyGUI_LanguageManager.h>
#include <MyGUI_RenderManager.h>
#include <lua.hpp>

#include <string>
#include <vector>

namespace {

int getScreenSize(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 0);
  const MyGUI::RenderManager* pRender = MyGUI::RenderManager::getInstancePtr();
  const MyGUI::IntSize size = pRender != nullptr ? pRender->getViewSize() : MyGUI::IntSize();
  lua_pushinteger(L, size.width);
  lua_pushinteger(L, size.height);
  return 2;
}

// displayAlertText(text [, seconds]): 4 seconds unless given; a new alert replaces the one showing.
int displayAlertText(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 1, 2);
  const std::string sText = ScriptApi::checkString(L, 1);
  const float fSeconds = lua_isnoneornil(L, 2) ? 4.0f : ScriptApi::checkFiniteNumber(L, 2);
  if (g_rigworkInGameGuiManager != nullptr) g_rigworkInGameGuiManager->displayAlertText(sText, fSeconds);
  return 0;
}

// setInteractionText(part1 [, ... part5]): one hint line of this frame.
int setInteractionText(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 1, 5);
  std::vector<std::string> vecParts;
  for (int i = 1; i <= lua_gettop(L); ++i)
    vecParts.emplace_back(ScriptApi::checkString(L, i));
  if (g_rigworkInGameGuiManager != nullptr) g_rigworkInGameGuiManager->getHud().addInteractionText(vecParts);
  return 0;
}

// The HUD has no centre icon to set: the name is checked and nothing else happens.
int setCenterIcon(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  ScriptApi::checkString(L, 1);
  return 0;
}

// setProgressFraction(fraction): the ring's pending fraction, unclamped; shown from the next frame
// for one frame.
int setProgressFraction(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  const float fFraction = ScriptApi::checkFiniteNumber(L, 1);
  if (g_rigworkInGameGuiManager != nullptr) g_rigworkInGameGuiManager->getHud().setRemovalProgress(fFraction);
  return 0;
}

// getKeyBinding(action [, rich]): the text of the action's first binding (plain, or the rich
// glyph markup); an action name that is not one (the case matters) is named back as invalid.
int getKeyBinding(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 1, 2);
  const std::string sAction = ScriptApi::checkString(L, 1);
  const bool bRich = ScriptApi::optBoolean(L, 2, false);
  std::string sText = "'" + sAction + "' #{MENU_OPTIONS_CONTROLS_INVALID_ACTION}";
  if (const KeyBindings* pBindings = g_rigworkKeyBindings) {
    auto it = pBindings->m_mapActionIds.find(sAction);
    if (it != pBindings->m_mapActionIds.end()) sText = pBindings->makeBindingGlyphText(it->second, 0, bRich);
  }
  lua_pushlstring(L, sText.data(), sText.size());
  return 1;
}

std::string twoDigits(uint64_t uValue) { return (uValue < 10 ? "0" : "") + std::to_string(uValue); }

// ticksToTimeString(ticks) -> "mm:ss" at 40 ticks a second; minutes may take more digits. The
// count is a signed 32-bit one widened unsigned, so a negative count wraps to a very large one.
int ticksToTimeString(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  const uint64_t uTicks = uint64_t(int64_t(ScriptApi::checkInt32(L, 1)));
  const std::string sText = twoDigits(uTicks / 2400) + ":" + twoDigits((uTicks / 40) % 60);
  lua_pushlstring(L, sText.data(), sText.size());
  return 1;
}

int startFadeToBlack(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 2);
  const float fFade = ScriptApi::checkFiniteNumber(L, 1);
  const float fLongest = ScriptApi::checkFiniteNumber(L, 2);
  if (g_rigworkLoadingScreen != nullptr) g_rigworkLoadingScreen->requestFadeToBlack(fFade, fLongest);
  return 0;
}

int endFadeToBlack(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  const float fFade = ScriptApi::checkFiniteNumber(L, 1);
  if (g_rigworkLoadingScreen != nullptr) g_rigworkLoadingScreen->requestEndFadeToBlack(fFade);
  return 0;
}

// The "Language" setting; empty without one.
int getCurrentLanguage(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 0);
  std::string sLanguage;
  if (g_rigworkGameSettings == nullptr || !g_rigworkGameSettings->getText("Language", sLanguage))
    sLanguage.clear();
  lua_pushlstring(L, sLanguage.data(), sLanguage.size());
  return 1;
}

int translateLocalizationTags(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  std::string sText = ScriptApi::checkString(L, 1);
  if (MyGUI::LanguageManager* pLanguage = MyGUI::LanguageManager::getInstancePtr())
    sText = pLanguage->replaceTags(MyGUI::UString(sText)).asUTF8();
  lua_pushlstring(L, sText.data(), sText.size());
  return 1;
}

// setCharacterDebugText(character, text [, clear]): the lines are cleared first unless clear is
// false; the text (empty for nil) is appended as a line.
int setCharacterDebugText(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 2, 3);
  const std::shared_ptr<Character> pCharacter = ScriptApi::checkCharacter(L, 1);
  const std::string sText = lua_isnil(L, 2) ? std::string() : std::string(ScriptApi::checkString(L, 2));
  const bool bClear = lua_isnoneornil(L, 3) || ScriptApi::checkBoolean(L, 3);
  CharacterDebugText::addLine(int32_t(pCharacter->getId()), sText, bClear);
  return 0;
}

// chatMessage(text): a line of this machine's chat, from either side; without a chat window the
// line is lost and logged.
int chatMessage(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const std::string sText = ScriptApi::checkString(L, 1);
  if (g_rigworkInGameGuiManager != nullptr)
    g_rigworkInGameGuiManager->getChatGui().addLocalMessage(sText);
  else
    RW_LOG_ERROR("Failed to add the chat message. Chat gui did not exist.");
  return 0;
}

} // namespace

namespace ScriptApi {

void registerGuiHudFunctions(LuaVM& vm) {
  static const luaL_Reg kFunctions[] = {{"getScreenSize", getScreenSize},
                                        {"displayAlertText", displayAlertText},
                                        {"setInteractionText", setInteractionText},
                                        {"setCenterIcon", setCenterIcon},
                                        {"setProgressFraction", setProgressFraction},
                                        {"getKeyBinding", getKeyBinding},
                                        {"ticksToTimeString", ticksToTimeString},
                                        {"startFadeToBlack", startFadeToBlack},
                                        {"endFadeToBlack", endFadeToBlack},
                                        {"getCurrentLanguage", getCurrentLanguage},
                                        {"translateLocalizationTags", translateLocalizationTags},
                                        {"setCharacterDebugText", setCharacterDebugText},
                                        {"chatMessage", chatMessage},
                                        {nullptr, nullptr}};
  vm.registerFunctions("bv.gui", kFunctions);
}

} // namespace ScriptApi
