#pragma once
// The one game script object of a game: the game mode's script instance, its start data and the
// game rules its class declares. Reached through SharedCore::getGameScript(). Logic side only.
#include "script/LuaScriptClasses.h"

#include <json/value.h>

#include <cstdint>

class GameScript {
public:
  GameScript();
  ~GameScript();
  GameScript(const GameScript&) = delete;
  GameScript& operator=(const GameScript&) = delete;

  float m_outdoorLighting = 0.5f;
  // -2 while no instance exists.
  int32_t m_scriptRef = -2;
  // The start data handed to the script ("seed", "dev", "worldFile", ...); null when none.
  Json::Value m_scriptData;
  GameScriptClass m_gameClass;
};
