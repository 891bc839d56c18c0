#pragma once
// Reading and writing the fields of old records (savedb upgrade sources only). A part is a stream
// that holds one record's fields after its key fields; each stage of an upgrade reads the part from
// its start and writes the next layout into a fresh part that takes its place.
#include "core/io/BitStream.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace SaveUpgrade {

// A value of the stream, 0 when the stream runs short (the record's later fields then read as 0).
template <typename T> T get(BitStream& bs) {
  T value{};
  bs.Read(value);
  return value;
}

// A unit of N bytes written and read whole (its bytes reversed in the stream).
template <size_t N> using Unit = std::array<uint8_t, N>;

inline bool getBit(BitStream& bs) {
  bool b = false;
  bs.ReadBit(b);
  return b;
}

// Everything left in the part after its read offset.
inline void copyRest(BitStream& from, BitStream& to) { to.WriteBitsFrom(from, from.GetNumberOfUnreadBits()); }

// Starts the reading of a part's current layout.
inline void rewind(BitStream& part) { part.SetReadOffset(0); }

// The part without its first 32 bits.
inline void dropLeadingWord(BitStream& part) {
  rewind(part);
  get<uint32_t>(part);
  BitStream next;
  copyRest(part, next);
  part = std::move(next);
}

// A vec3 unit of three signed 32-bit values.
struct IVec3 {
  int32_t x = 0, y = 0, z = 0;
};
inline IVec3 getIVec3(BitStream& bs) {
  const Unit<12> unit = get<Unit<12>>(bs);
  IVec3 v;
  std::memcpy(&v, unit.data(), 12);
  return v;
}
inline void putIVec3(BitStream& bs, const IVec3& v) {
  Unit<12> unit;
  std::memcpy(unit.data(), &v, 12);
  bs.Write(unit);
}

// A list: a count (u32 up to version 20, u8 after) and that many u32 values.
struct List {
  std::vector<uint32_t> values;
};
inline List getList32(BitStream& bs) {
  List list;
  uint32_t uCount = get<uint32_t>(bs);
  for (uint32_t i = 0; i < uCount && bs.GetNumberOfUnreadBits() >= 32; ++i)
    list.values.push_back(get<uint32_t>(bs));
  return list;
}
inline void putList32(BitStream& bs, const List& list) {
  bs.Write(uint32_t(list.values.size()));
  for (uint32_t u : list.values)
    bs.Write(u);
}
// The u8 count keeps the low 8 bits of the old count, and that many values follow.
inline void putList8(BitStream& bs, const List& list) {
  const uint8_t uCount = uint8_t(list.values.size());
  bs.Write(uCount);
  for (uint32_t i = 0; i < uCount; ++i)
    bs.Write(list.values[i]);
}

} // namespace SaveUpgrade
