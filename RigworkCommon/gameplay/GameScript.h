#pragma once
// The one game script object of a game: the game mode's script instance, its start data and the
// game rules its class declares. Reached through SharedCore::getGameScript(). Logic side only.
#include "script/LuaScriptClasses.h"

#include <json/value.h>

#include <cstdint>
#include <string>

class BitStream;
class Uuid;

class GameScript {
public:
  GameScript();
  ~GameScript();
  GameScript(const GameScript&) = delete;
  GameScript& operator=(const GameScript&) = delete;

  // Host: tells the script at once that a player joined (bNewPlayer: never placed in this game
  // before) or left. False when nothing was called: no script instance, a class without the
  // callback, not the host, or the call failed.
  bool onPlayerJoined(int32_t iPlayerId, bool bNewPlayer);
  bool onPlayerLeft(int32_t iPlayerId);
  // The arguments of those callbacks in the script value form: the player object, then for the
  // join the new-player flag.
  static void writePlayerArgs(BitStream& stream, int32_t iPlayerId);

  // Once a frame on the main thread: a changed "Language" setting goes to the script's
  // client_onLanguageChange (queued); a client takes every game-rule record the host sent, in
  // order, so that the last one wins.
  void update();
  // Queues client_onLanguageChange with the language when a script instance runs and its class
  // defines the callback; false when nothing was queued.
  bool onLanguageChange(const std::string& sLanguage);
  // Host: stores the six rules as one record for every client.
  void sendGameRules() const;
  // The rules' record: limited inventory, restrictions, ammunition, fuel, upgrade, aggro, one bit
  // each from the top of a single byte.
  static uint8_t packGameRules(const GameScriptClass& gameClass);
  static void unpackGameRules(uint8_t uBits, GameScriptClass& gameClass);
  static const Uuid& gameRulesChannel();

  float m_outdoorLighting = 0.5f;
  // -2 while no instance exists.
  int32_t m_scriptRef = -2;
  // The start data handed to the script ("seed", "dev", "worldFile", ...); null when none.
  Json::Value m_scriptData;
  GameScriptClass m_gameClass;
  // The language last seen; a change of the setting is reported once.
  std::string m_strLanguage;
};
