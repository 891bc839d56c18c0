#pragma once
// A harvestable of a world (trees, rocks, plants, ...) as far as its script needs it: id, world,
// script instance and class record, definition data, creation parameters and physics proxy.
#include "core/BitStream.h"
#include "script/LuaScriptClasses.h"

#include <json/value.h>

#include <cstdint>
#include <memory>

class HarvestablePhysicsProxy;

class Harvestable {
public:
  Harvestable(int32_t iId, uint16_t uWorldId) : m_iId(iId), m_uWorldId(uWorldId) {}
  Harvestable(const Harvestable&) = delete;
  Harvestable& operator=(const Harvestable&) = delete;

  int32_t getId() const { return m_iId; }
  uint16_t getWorldId() const { return m_uWorldId; }

  int32_t m_iScriptRef = -2;
  HarvestableScriptClass m_scriptClass;
  Json::Value m_data;  // the harvestable definition's data
  BitStream m_params;  // one serialised Lua value, empty when none was given
  bool m_bRemoved = false;
  std::shared_ptr<HarvestablePhysicsProxy> m_pPhysicsProxy;

private:
  int32_t m_iId;
  uint16_t m_uWorldId;
};
