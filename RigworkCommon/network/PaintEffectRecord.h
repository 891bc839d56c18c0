#pragma once
// The paint effect record (typed message 6 of the message manager): the body's id, the low and
// high cell corners of the painted box (high excluded) and the colour, 0 for an erase. Every
// machine plays it; a client sends it beside its paint requests and the host passes it on.
//
// Its box is bounded: no box a player can drag is longer than the builder character's reach and
// its first cell (64 cells) on an axis, and no body's cells lie past the corner bound. A record
// beyond them is nobody's paint, and every machine refuses it: its smoke would be puffs without
// end, its arithmetic past the integers.
#include "core/math/Vec3.h"

#include <cstdint>

class BitStream;
class MessageManager;

namespace PaintEffectRecord {

constexpr int32_t kMaxCells = 64;
constexpr int32_t kMaxCorner = 1 << 20;
constexpr uint32_t kBits = 32 + 96 + 96 + 32;

void write(BitStream& stream, int32_t iBodyId, const Vec3i& low, const Vec3i& high, uint32_t uColor);
// False when the record is cut short.
bool read(BitStream& stream, int32_t& iBodyId, Vec3i& low, Vec3i& high, uint32_t& uColor);
bool isBoxBounded(const Vec3i& low, const Vec3i& high);
// Whether a payload is one whole record of a bounded box.
bool isRecordBounded(BitStream& payload);
// The host's check of what a client sends: records that are not are not passed on.
void registerSenderCheck(MessageManager& messages);

} // namespace PaintEffectRecord
