#pragma once
// The one game script object of a game: the game mode's script instance, its start data, the
// game rules its class declares (which the host's script may change and sends to every client),
// the language last seen and the chat commands the script bound. Reached through
// SharedCore::getGameScript(). Logic side and main thread (never both at once).
#include "core/Uuid.h"
#include "gameplay/ChatCommandManager.h"
#include "renderer/FrameSettings.h"
#include "script/LuaScriptClasses.h"

#include <json/value.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class BitStream;

// The game rules, in the order their record carries them.
enum class GameRule : uint8_t {
  LimitedInventory,
  Restrictions,
  AmmoConsumption,
  FuelConsumption,
  Upgrade,
  Aggro
};

class GameScript {
public:
  // The channel of the game-rule record (world 0xFFFE, sent to every client, not delivered to the
  // host itself); its one byte holds the six rules from the most significant bit down.
  static const Uuid kRulesChannel;
  static constexpr uint16_t kRulesWorld = 0xFFFE;
  static constexpr uint8_t kRulesFlags = 12;
  // The channel of the challenge test record (same world and flags as the rules): one byte, 1
  // while a level built in the challenge builder is being tested, 0 once building again.
  static const Uuid kChallengeTestChannel;

  GameScript();
  ~GameScript();
  GameScript(const GameScript&) = delete;
  GameScript& operator=(const GameScript&) = delete;

  // Once a frame: a change of the "Language" setting is reported to the script; a client that does
  // not host applies every rule record it received, in order.
  void update();

  bool getRule(GameRule eRule) const;
  // Sets a rule; the host sends the whole record again.
  void setRule(GameRule eRule, bool bValue);
  void sendGameRules();
  uint8_t encodeGameRules() const;
  // A record of any other length is refused (false) and changes nothing.
  bool applyGameRules(const uint8_t* pData, uint32_t uSize);

  // Host: tells the script at once that a player joined (bNewPlayer: never placed in this game
  // before) or left. False when nothing was called: no script instance, a class without the
  // callback, not the host, or the call failed.
  bool onPlayerJoined(int32_t iPlayerId, bool bNewPlayer);
  bool onPlayerLeft(int32_t iPlayerId);
  // The arguments of those callbacks in the script value form: the player object, then for the
  // join the new-player flag.
  static void writePlayerArgs(BitStream& stream, int32_t iPlayerId);
  // Queued script calls: the host's reset, and the new language on either side. False when nothing
  // was queued.
  bool onReset();
  // The in-game menu's requests to the host's script, queued without arguments: "server_onReset",
  // "server_onRestart", "server_onSaveLevel", "server_onTestLevel", "server_onStopTest". False
  // when nothing was queued (not the host, no instance, or a class without the callback). A queued
  // test request starts the challenge test run and a queued stop request ends it.
  bool queueMenuRequest(const char* szCallback);
  // The challenge test flag of this process (SharedCore::isChallengeTest). The host sends every
  // change to the clients, which take it up in update(); a game starts and ends outside a test.
  void setChallengeTest(bool bTesting);
  // A record of any other length is refused (false) and changes nothing.
  static bool applyChallengeTest(const uint8_t* pData, uint32_t uSize);
  bool onLanguageChange(const std::string& sLanguage);
  // The loading screen went away: "client_onLoadingScreenLifted" is queued without arguments.
  bool onLoadingScreenLifted();

  // A chat command the script bound: the callback is called on the script instance under the side
  // it was bound from.
  struct ChatCommandBinding {
    int32_t iScriptRef = -2;
    std::string sCallback;
    bool bServer = false;
  };
  // The program's callback-name hash: h = h * 101 + c over the signed bytes, from 0.
  static uint64_t hashName(std::string_view sName);
  bool hasChatCommand(const std::string& sCommand) const {
    return m_chatCommands.count(hashName(sCommand)) != 0;
  }
  // Registers the command with the chat command manager (when there is one) and keeps the binding.
  void bindChatCommand(const std::string& sCommand, std::vector<ChatCommandManager::Param> vecParams,
                       ChatCommandBinding binding, const std::string& sHelp);
  // The handler of a bound command: queues the bound callback with one array, the command text and
  // then the arguments in parameter order (nil for an optional one not given). Answers the empty
  // reply.
  std::string runChatCommand(const std::string& sCommand, const ChatCommandManager::Arguments& args);
  // The array runChatCommand hands the script, in the script value form.
  static void writeChatCommandArgs(BitStream& stream, const std::string& sCommand,
                                   const ChatCommandManager::Arguments& args);

  float m_outdoorLighting = 0.5f;
  // The game's part of the frame's render settings, the renderer's defaults until a script sets
  // them; the play state hands them to the renderer every frame with the outdoor lighting.
  struct WorldRenderSettings {
    bool bFlag0 = false;
    std::array<float, 5> arrValues0 = {0.5f, 0.5f, 1.0f, 1.0f, 1.0f};
    EnvironmentSettings environment;
    bool bFlag1 = false;
    std::array<float, 14> arrValues1 = {0.27f, 6.4f,  1.15f, 1.25f, 1.38f, 1.12f, 1.52f,
                                        1.13f, 1.12f, 1.52f, 1.13f, 1.02f, 1.17f, 1.191f};
  };
  WorldRenderSettings m_worldRender;
  // Writes the outdoor lighting and the world render settings into the frame's settings.
  void applyRenderSettings(FrameSettings& settings) const;
  // -2 while no instance exists.
  int32_t m_scriptRef = -2;
  // The start data handed to the script ("seed", "dev", "worldFile", ...); null when none.
  Json::Value m_scriptData;
  GameScriptClass m_gameClass;
  std::string m_strLanguage;
  std::unordered_map<uint64_t, ChatCommandBinding> m_chatCommands;
};
