#pragma once
// A world of the game as far as its script needs it so far: its id, its script instance and class
// record, and the data it was created with. Game-logic side only.
#include "script/LuaScriptClasses.h"

#include <json/value.h>

#include <cstdint>

class World {
public:
  explicit World(uint16_t uWorldId) : m_uWorldId(uWorldId) {}
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  uint16_t getWorldId() const { return m_uWorldId; }

  int32_t m_iScriptRef = -2;
  WorldScriptClass m_scriptClass;
  Json::Value m_data;  // the data the world was created with

private:
  uint16_t m_uWorldId;
};
