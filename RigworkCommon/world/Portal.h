#pragma once
// A portal between worlds: two openings of one size, each with an area trigger that notices what
// enters it. A replicated and saved object: its save record holds the size, its network state,
// per opening, a presence bit and the trigger record read and written here.
#include "core/math/MathTypes.h"
#include "network/NetObj.h"

class AreaTrigger;
class BitStream;

class Portal : public NetObj {
public:
  explicit Portal(uint32_t uId = 0) : NetObj(uId) {}

  // Record: has-host bit, host id (32 bits, only with the bit), world id (16 bits), position
  // x, y, z and rotation x, y, z, w as separate 32-bit floats: 241 bits, 273 with a host.
  static void writeTrigger(BitStream& stream, const AreaTrigger& trigger);
  // Moves the opening's trigger to the record's placement, or creates it (reacting to dynamic
  // bodies and characters) when the opening has none. Missing values take their defaults.
  static void readTrigger(BitStream& stream, const Vec3& openingSize, AreaTrigger*& rTriggerSlot);

  uint8_t getType() const override { return NetObjType::Portal; }
  bool isPersistent() const override { return true; }
  // Columns: the cell of each opening (world 0xFFFF and cell (0, 0) for a missing one).
  void writeDatabaseKeys(BitStream& stream) const override;
  // The opening size.
  void writeDatabaseData(BitStream& stream, bool bToDatabase) const override;
  bool readDatabaseData(BitStream& stream, bool bFromDatabase) override;
  void writeState(BitStream& stream, bool bToDatabase) const override;
  void readState(BitStream& stream, bool bFromDatabase) override;

  Vec3 m_openingSize{0.0f};
  AreaTrigger* m_pTriggerA = nullptr;
  AreaTrigger* m_pTriggerB = nullptr;
};
