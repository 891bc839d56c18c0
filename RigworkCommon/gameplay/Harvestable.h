#pragma once
// A harvestable of a world (trees, rocks, plants, ...) as far as its script and its records need
// it: id, world, type, placement, colour, script instance and class record, definition data,
// creation parameters and physics proxy. A replicated object; kinematic harvestables (those that
// move) are never saved.
#include "core/BitStream.h"
#include "core/MathTypes.h"
#include "core/Uuid.h"
#include "network/NetObj.h"
#include "script/LuaScriptClasses.h"

#include <json/value.h>

#include <cstdint>
#include <memory>

class HarvestablePhysicsProxy;

class Harvestable : public NetObj {
public:
  Harvestable(int32_t iId, uint16_t uWorldId) : NetObj(uint32_t(iId)) { m_uWorldId = uWorldId; }
  // For a record about to be read.
  Harvestable(uint32_t uId, bool bKinematic) : NetObj(uId), m_bKinematic(bKinematic) {}

  int32_t getId() const { return int32_t(NetObj::getId()); }
  uint16_t getWorldId() const { return m_uWorldId; }
  bool isKinematic() const { return m_bKinematic; }
  using NetObj::m_uWorldId;

  uint8_t getType() const override { return NetObjType::Harvestable; }
  uint8_t getSubType() const override { return m_bKinematic ? 39 : 0; }
  bool isPersistent() const override { return !m_bKinematic; }
  // Column: world, cell of the position, size class of the definition.
  void writeDatabaseKeys(BitStream& stream) const override;
  // World, type (the uuid in a save, its 16-bit network index otherwise), position, rotation, then
  // the scale of a kinematic one or the slope normal of a static one.
  void writeDatabaseData(BitStream& stream, bool bToDatabase) const override;
  bool readDatabaseData(BitStream& stream, bool bFromDatabase) override;
  // The colour packed as RGBA bytes (red highest), then the seated character of a seat.
  void writeState(BitStream& stream, bool bToDatabase) const override;
  void readState(BitStream& stream, bool bFromDatabase) override;

  int32_t m_iScriptRef = -2;
  HarvestableScriptClass m_scriptClass;
  Json::Value m_data;  // the harvestable definition's data
  BitStream m_params;  // one serialised Lua value, empty when none was given
  bool m_bRemoved = false;
  std::shared_ptr<HarvestablePhysicsProxy> m_pPhysicsProxy;

  Uuid m_uidType;
  Vec3 m_vPosition{0.0f};
  Quat m_qRotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 m_vInitialPosition{0.0f};
  Quat m_qInitialRotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 m_vScale{1.0f};
  int16_t m_arrSlopeNormal[2] = {0, 0};  // x and y of the unit normal times 32767; z is positive
  Color m_color{1.0f};
  uint8_t m_uSizeClass = 0;  // of the definition
  // The character in the harvestable's seat (when it has one), -1 when empty.
  bool m_bHasSeat = false;
  int32_t m_iSeatedCharacterId = -1;

private:
  bool m_bKinematic = false;
};
