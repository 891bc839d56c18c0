#pragma once
// A portal between worlds: two openings of one size, each with an area trigger that notices what
// enters it. The portal's network state carries, per opening, a presence bit and the trigger
// record read and written here.
#include "core/MathTypes.h"

class AreaTrigger;
class BitStream;

class Portal {
public:
  // Record: has-host bit, host id (32 bits, only with the bit), world id (16 bits), position
  // x, y, z and rotation x, y, z, w as separate 32-bit floats: 241 bits, 273 with a host.
  static void writeTrigger(BitStream& stream, const AreaTrigger& trigger);
  // Moves the opening's trigger to the record's placement, or creates it (reacting to dynamic
  // bodies and characters) when the opening has none. Missing values take their defaults.
  static void readTrigger(BitStream& stream, const Vec3& openingSize, AreaTrigger*& rTriggerSlot);

  Vec3 m_openingSize{0.0f};
  AreaTrigger* m_pTriggerA = nullptr;
  AreaTrigger* m_pTriggerB = nullptr;
};
