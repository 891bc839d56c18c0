#pragma once
// A unit (an AI-driven character) as far as its script and the host's requests need it: a
// replicated object with its character, script instance and class record, definition data and
// creation parameters.
#include "core/BitStream.h"
#include "network/NetObj.h"
#include "script/LuaScriptClasses.h"

#include <json/value.h>

#include <cstdint>

class Unit : public NetObj {
public:
  Unit(int32_t iId, int32_t iCharacterId) : NetObj(uint32_t(iId)), m_iCharacterId(iCharacterId) {}

  uint8_t getType() const override { return NetObjType::Unit; }
  int32_t getCharacterId() const { return m_iCharacterId; }
  // A unit is saved unless its class says otherwise.
  bool isPersistent() const override { return m_scriptClass.bIsSaveObject != 0; }

  int32_t m_iScriptRef = -2;
  UnitScriptClass m_scriptClass;
  Json::Value m_data;  // the "data" of the "unit" entry of its character definition
  BitStream m_params;

private:
  int32_t m_iCharacterId;
};
