#pragma once
// A harvestable of a world (trees, rocks, plants, kinematics, ...) as far as its script and the
// host's requests need it: a replicated object with its world, script instance and class record,
// definition data, creation parameters, physics proxy and, for kinematics, an optional seat.
#include "core/BitStream.h"
#include "network/NetObj.h"
#include "script/LuaScriptClasses.h"

#include <json/value.h>

#include <cstdint>
#include <memory>

class HarvestablePhysicsProxy;
class KinematicSeatComponent;

class Harvestable : public NetObj {
public:
  Harvestable(int32_t iId, uint16_t uWorldId);
  ~Harvestable() override;

  uint8_t getType() const override { return NetObjType::Harvestable; }

  // Creates the seat from the definition's "seat" object; false (no seat) when that is null, an
  // array or an object without members. Call once the harvestable is held by its shared pointer
  // (NetObj::setSelf), so the seat can tell whether its harvestable still exists.
  bool createSeat(const Json::Value& seat);
  KinematicSeatComponent* getSeat() const { return m_pSeat.get(); }

  int32_t m_iScriptRef = -2;
  HarvestableScriptClass m_scriptClass;
  Json::Value m_data;  // the harvestable definition's data
  BitStream m_params;  // one serialised Lua value, empty when none was given
  bool m_bRemoved = false;
  // The definition's "removable" flag.
  bool m_bRemovable = false;
  std::shared_ptr<HarvestablePhysicsProxy> m_pPhysicsProxy;

private:
  std::unique_ptr<KinematicSeatComponent> m_pSeat;
};
