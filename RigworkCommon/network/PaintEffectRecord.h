#pragma once
// The paint effect record (typed message 6 of the message manager): the body's id, the low and
// high cell corners of the painted box (high excluded) and the colour, 0 for an erase. Every
// machine plays it; a client sends it beside its paint requests and the host passes it on.
//
// Its box is bounded: no box a player can drag is longer than the builder character's reach and
// its first cell (64 cells) on an axis, and no body's cells lie past the corner bound. A record
// beyond them is nobody's paint, and every machine refuses it: its smoke would be puffs without
// end, its arithmetic past the integers.
//
// A sender's records are budgeted too: a player paints a few boxes a second, and each box asks every
// machine for up to a box's puffs of smoke, so the host passes on a burst of kBudgetBurst records and
// kBudgetPerSecond more each second, and drops the rest (logged once a flood, naming the sender).
#include "core/math/Vec3.h"

#include <cstdint>
#include <functional>

class BitStream;
class MessageManager;

namespace PaintEffectRecord {

constexpr int32_t kMaxCells = 64;
constexpr int32_t kMaxCorner = 1 << 20;
constexpr uint32_t kBits = 32 + 96 + 96 + 32;
constexpr double kBudgetBurst = 24.0;
constexpr double kBudgetPerSecond = 8.0;

void write(BitStream& stream, int32_t iBodyId, const Vec3i& low, const Vec3i& high, uint32_t uColor);
// False when the record is cut short.
bool read(BitStream& stream, int32_t& iBodyId, Vec3i& low, Vec3i& high, uint32_t& uColor);
bool isBoxBounded(const Vec3i& low, const Vec3i& high);
// Whether a payload is one whole record of a bounded box.
bool isRecordBounded(BitStream& payload);
// The smoke puffs a machine plays along an edge of a box of that many cells, and over a whole box.
int32_t puffsAlong(int32_t iCells);
int64_t puffCount(const Vec3i& low, const Vec3i& high);
// The host's check of what a client sends: records that are not bounded are not passed on, nor a
// sender's records past its budget. fnNow gives the host's clock in seconds (a steady clock when
// empty).
void registerSenderCheck(MessageManager& messages, std::function<double()> fnNow = {});

} // namespace PaintEffectRecord
