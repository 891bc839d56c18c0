#pragma once
// A unit (an AI-driven character) as far as its script needs it: id, character, script instance
// and class record, definition data and creation parameters.
#include "core/BitStream.h"
#include "script/LuaScriptClasses.h"

#include <json/value.h>

#include <cstdint>

class Unit {
public:
  Unit(int32_t iId, int32_t iCharacterId) : m_iId(iId), m_iCharacterId(iCharacterId) {}
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

  int32_t getId() const { return m_iId; }
  int32_t getCharacterId() const { return m_iCharacterId; }
  // A unit is saved unless its class says otherwise.
  bool isPersistent() const { return m_scriptClass.bIsSaveObject != 0; }

  int32_t m_iScriptRef = -2;
  UnitScriptClass m_scriptClass;
  Json::Value m_data;  // the "data" of the "unit" entry of its character definition
  BitStream m_params;

private:
  int32_t m_iId;
  int32_t m_iCharacterId;
};
