// The upgrade of controller records: the settings of interactable parts over the save versions.
// Springs and sequences take over settings that older saves kept in their joints.
#include "core/Assert.h"
#include "core/io/BitStream.h"
#include "savedb/DatabaseBlobUpgrader.h"
#include "savedb/DatabaseUpgradeUtil.h"

using namespace SaveUpgrade;

namespace {

// The values are compared with the sub-type stored in each record, so they are fixed by existing
// saves and must not be renumbered. Sub-types not named here still pass through the general stages
// by way of the default branches.
enum : uint8_t {
  kElectricMotor = 5,
  kPetrolMotor = 6,
  kSteering = 8,
  kSequence = 9,
  kSensor = 12,
  kThruster = 13,
  kTone = 16,
  kTimer = 21,
  kSpring = 23,
  kSpotLight = 25,
  kScript = 27,
};

// Thrust levels of the oldest thrusters: seven pairs, each 1.5 times the one before.
constexpr uint32_t kThrusterLevels[14] = {0x450AE385, 0x426D096C, 0x45505548, 0x42B1C71E, 0x459C4000,
                                          0x4305553F, 0x45EA6000, 0x43480000, 0x462FC800, 0x43960000,
                                          0x4683D600, 0x43E10000, 0x46C5C100, 0x4428C000};

// One link of a motor or steering controller. On the stream it takes 33 bits, the id and then a
// single flag bit, so whatever follows it is no longer byte-aligned.
struct LinkEntry {
  uint32_t uId = 0;
  bool bFlag = false;
};

// The loop asks for 33 unread bits, a whole entry, before each read. A count larger than the part
// can hold therefore ends the loop early, and callers write back entries.size() rather than the
// stored count.
std::vector<LinkEntry> getEntries32(BitStream& bs) {
  std::vector<LinkEntry> entries;
  const uint32_t uCount = get<uint32_t>(bs);
  for (uint32_t i = 0; i < uCount && bs.GetNumberOfUnreadBits() >= 33; ++i) {
    LinkEntry entry;
    entry.uId = get<uint32_t>(bs);
    entry.bFlag = getBit(bs);
    entries.push_back(entry);
  }
  return entries;
}

// A u32 count of a list that must be empty, and whatever values it has.
List getEmptyList32(BitStream& bs) {
  // The values are kept even when the list is not empty, so the caller can pass them on and the
  // fields behind them are still read from the right place.
  List list = getList32(bs);
  if (!list.values.empty()) RW_ASSERT_TEXT("jointCount == 0");
  return list;
}

// A u32 count m, then m groups of uGroup u32 values.
std::vector<uint32_t> getCounted(BitStream& bs, uint32_t uGroup, uint32_t& uOutCount) {
  // uOutCount receives the count as stored, in groups and not in values. If the part ends early,
  // the returned vector holds fewer than uOutCount * uGroup values.
  std::vector<uint32_t> values;
  uOutCount = get<uint32_t>(bs);
  // The product is formed in 64 bits because a large stored count times uGroup could wrap in 32
  // bits and end the loop too soon.
  for (uint64_t i = 0; i < uint64_t(uOutCount) * uGroup && bs.GetNumberOfUnreadBits() >= 32; ++i)
    values.push_back(get<uint32_t>(bs));
  return values;
}

// The u32 count stored at a bit offset of the part, 0 where the part ends first; the read offset
// is left as it was.
uint32_t peekCount(BitStream& bs, uint64_t uOffset) {
  // The offset is 64 bits wide because callers derive it from a stored count: 32 times a large u32
  // does not fit in 32 bits. The range test comes before the narrowing cast for the same reason.
  const uint32_t uSaved = bs.GetReadOffset();
  uint32_t uCount = 0;
  if (uOffset + 32 <= bs.GetNumberOfBitsUsed()) {
    bs.SetReadOffset(uint32_t(uOffset));
    bs.Read(uCount);
  }
  bs.SetReadOffset(uSaved);
  return uCount;
}

// Writes the values alone; the caller has to write their count first.
void putValues(BitStream& bs, const std::vector<uint32_t>& values) {
  for (uint32_t u : values)
    bs.Write(u);
}

// Reads the part's current layout from its start and writes the next one in its place.
template <typename Write> void rewritePart(BitStream& part, Write write) {
  // Each stage starts at bit 0, wherever the stage before stopped reading. Since the part is
  // replaced as a whole, anything the write function does not copy is gone, which is how fields
  // are dropped.
  rewind(part);
  BitStream next;
  write(part, next);
  part = std::move(next);
}

// ---- 1-3: the oldest layouts of thrusters, sensors and tones ----

void addThrusterLevels(BitStream& part, BitStream& next) {
  // Seven words come in; the fourth and fifth are dropped. The last two land where
  // dropThrusterLevels, several stages later, reads the counts of its two lists, with the closing
  // byte 3 behind them.
  uint32_t t[7];
  for (uint32_t& u : t)
    u = get<uint32_t>(part);
  next.Write(t[0]);
  next.Write(t[1]);
  next.Write(t[2]);
  // This is the number of pairs, not of words: 7 announces the 14 words of kThrusterLevels.
  // dropThrusterLevels skips 2 * n words by it, so the byte and the table must change together.
  next.Write(uint8_t(7));
  for (uint32_t u : kThrusterLevels)
    next.Write(u);
  next.Write(t[5]);
  next.Write(t[6]);
  next.Write(uint8_t(3));
}

// Drops the second word and puts a byte of 10 and two set bits before the old flag, which stays
// last. addSensorColour reads exactly this order once addOwnId has run.
void addSensorRange(BitStream& part, BitStream& next) {
  const uint32_t a = get<uint32_t>(part);
  get<uint32_t>(part);
  const List list = getList32(part);
  const uint32_t c = get<uint32_t>(part);
  const bool w = getBit(part);
  next.Write(a);
  putList32(next, list);
  next.Write(c);
  next.Write(uint8_t(10));
  next.Write1();
  next.Write1();
  next.WriteBool(w);
}

// Copies the 136 bits of the old layout and appends a byte of 50. Bits beyond those 136 are not
// carried over.
void addToneVolume(BitStream& part, BitStream& next) {
  next.WriteBitsFrom(part, 32 + 32 + 32 + 8 + 32);
  next.Write(uint8_t(50));
}

// ---- 4: controllers became objects of their own, with their own id ----

void addOwnId(BitStream& part, BitStream& next) {
  // The first word is written twice, followed by a byte of 1. Later, dropLeadingWordOf removes the
  // first copy, so the kind functions behind it start at the second copy and this byte.
  const uint32_t x = get<uint32_t>(part);
  next.Write(x);
  next.Write(x);
  next.Write(uint8_t(1));
  copyRest(part, next);
}

// ---- 5: the stiffness of a spring moved from its joint to its controller ----

void addSpringStiffness(const std::map<int32_t, uint8_t>& stiffnesses, BitStream& part, BitStream& next) {
  // The second word is the key into the stiffness map. It is signed there, hence the casts, but it
  // goes back to the stream with the same bits.
  next.WriteBitsFrom(part, 32);
  const int32_t b = int32_t(get<uint32_t>(part));
  next.Write(uint32_t(b));
  copyRest(part, next);
  // The value used when the map has no entry for the key. The record is then still written in the
  // full new layout, so the stages after this one can read it.
  uint8_t uStiffness = 2;
  const auto it = stiffnesses.find(b);
  if (it == stiffnesses.end())
    RW_ASSERT_TEXT("it != m_springStiffnessMap.end()");
  else
    uStiffness = it->second;
  next.Write(uStiffness);
}

// ---- 6: sensors gained a colour mode and a colour ----

void addSensorColour(BitStream& part, BitStream& next) {
  const uint32_t a = get<uint32_t>(part), b = get<uint32_t>(part);
  const uint8_t c = get<uint8_t>(part);
  const List list = getList32(part);
  const uint32_t d = get<uint32_t>(part);
  const uint8_t e = get<uint8_t>(part);
  const bool f = getBit(part), g = getBit(part), h = getBit(part);
  next.Write(a);
  next.Write(b);
  next.Write(c);
  putList32(next, list);
  next.Write(d);
  next.Write(e);
  next.WriteBool(f);
  next.WriteBool(g);
  // The new bit and the zero word go before the last flag, not behind it. mergeSensorColour relies
  // on this: it reads three bits, the word and then one final bit.
  next.Write0();
  next.Write(uint32_t(0));
  next.WriteBool(h);
}

// ---- 7: the leading word goes; several kinds lose or reorder settings ----
// Each reads the part after its leading word.

void dropMotorPairs(BitStream& part, BitStream& next) {
  // The counted pairs are read only to get past them and are not written. The last field shrinks
  // from a word to a byte, keeping its low eight bits.
  const uint32_t b = get<uint32_t>(part);
  const uint8_t c = get<uint8_t>(part);
  uint32_t uPairs = 0;
  getCounted(part, 2, uPairs);
  const List list = getList32(part);
  const std::vector<LinkEntry> entries = getEntries32(part);
  const uint32_t d = get<uint32_t>(part);
  next.Write(b);
  next.Write(c);
  putList32(next, list);
  next.Write(uint32_t(entries.size()));
  for (const LinkEntry& entry : entries) {
    next.Write(entry.uId);
    next.WriteBool(entry.bFlag);
  }
  next.Write(uint8_t(d));
}

// Each entry grows by 64 zero bits, from 33 to 97, and a zero word is added after the closing one.
// The order of the existing fields stays as it was.
void reorderSteering(BitStream& part, BitStream& next) {
  const uint32_t b = get<uint32_t>(part);
  const uint8_t c = get<uint8_t>(part);
  const List list = getList32(part);
  const std::vector<LinkEntry> entries = getEntries32(part);
  const uint32_t d = get<uint32_t>(part);
  next.Write(b);
  next.Write(c);
  putList32(next, list);
  next.Write(uint32_t(entries.size()));
  for (const LinkEntry& entry : entries) {
    next.Write(entry.uId);
    next.WriteBool(entry.bFlag);
    next.Write(uint64_t(0));
  }
  next.Write(d);
  next.Write(uint32_t(0));
}

using RotationalJointMap = std::map<int32_t, DatabaseBlobUpgrader::RotationalJointSettings>;

// Copies steps and joints unchanged and adds 160 bits to each joint: a u32 mode and two u64
// values. byteCountsOfSequence counts these bits in the fixed tail it copies, so the two functions
// must agree on the size.
void addSequenceJointSettings(const RotationalJointMap& joints, BitStream& part, BitStream& next) {
  next.Write(get<uint32_t>(part));
  next.Write(get<uint8_t>(part));
  const uint32_t uSteps = get<uint32_t>(part);
  next.Write(uSteps);
  // An item needs at least 64 bits for its id and its inner count, so a damaged outer count stops
  // at the end of the part instead of running up to four billion rounds.
  for (uint32_t i = 0; i < uSteps && part.GetNumberOfUnreadBits() >= 64; ++i) {
    next.Write(get<uint32_t>(part));
    uint32_t m = 0;
    const std::vector<uint32_t> values = getCounted(part, 1, m);
    next.Write(m);
    putValues(next, values);
    next.Write(get<uint32_t>(part));
    next.Write(get<uint32_t>(part));
  }
  const uint32_t uJoints = get<uint32_t>(part);
  next.Write(uJoints);
  for (uint32_t i = 0; i < uJoints && part.GetNumberOfUnreadBits() >= 64; ++i) {
    const int32_t iJoint = int32_t(get<uint32_t>(part));
    next.Write(uint32_t(iJoint));
    uint32_t m = 0;
    const std::vector<uint32_t> values = getCounted(part, 2, m);
    next.Write(m);
    putValues(next, values);
    next.Write(get<uint32_t>(part));
    next.Write(get<uint32_t>(part));
    next.Write(get<uint32_t>(part));
    next.WriteBool(getBit(part));
    // A joint that left no settings behind gets zeros.
    DatabaseBlobUpgrader::RotationalJointSettings settings;
    const auto it = joints.find(iJoint);
    if (it == joints.end())
      RW_ASSERT_TEXT("itr != m_rotationalJointMap.end()");
    else
      settings = it->second;
    next.Write(settings.uMode);
    // The second value is written before the first, the reverse of their order in
    // RotationalJointSettings.
    next.Write(settings.uSecond);
    next.Write(settings.uFirst);
  }
  for (int i = 0; i < 4; ++i)
    next.Write(get<uint32_t>(part));
  next.Write(get<uint64_t>(part));
}

// In a sensor that came through addSensorRange, the word after the first list is read here as the
// count of the joint list.
void mergeSensorColour(BitStream& part, BitStream& next) {
  const uint32_t b = get<uint32_t>(part);
  const uint8_t c = get<uint8_t>(part);
  const List list = getList32(part);
  const List joints = getEmptyList32(part);
  const uint8_t d = get<uint8_t>(part);
  const bool e = getBit(part), f = getBit(part), g = getBit(part);
  const uint32_t h = get<uint32_t>(part);
  const bool i = getBit(part);
  next.Write(b);
  next.Write(c);
  putList32(next, list);
  putList32(next, joints);
  // The byte moves into the top eight bits and the colour keeps its low 24. A byte of 10 with
  // colour 0, as the earlier stages write them, gives 0x0A000000.
  next.Write(uint32_t(uint32_t(d) << 24 | (h & 0xFFFFFF)));
  next.WriteBool(e);
  next.WriteBool(f);
  next.WriteBool(g);
  next.WriteBool(i);
}

// Skips the table of pairs and keeps the closing byte. With n = 7, the value addThrusterLevels
// writes, 14 words are passed over before the two lists.
void dropThrusterLevels(BitStream& part, BitStream& next) {
  const uint32_t a = get<uint32_t>(part);
  const uint8_t b = get<uint8_t>(part);
  const uint32_t c = get<uint32_t>(part), d = get<uint32_t>(part);
  const uint8_t n = get<uint8_t>(part);
  for (uint32_t k = 0; k < 2u * n; ++k)
    get<uint32_t>(part);
  const List list = getList32(part);
  const List joints = getEmptyList32(part);
  const uint8_t e = get<uint8_t>(part);
  next.Write(a);
  next.Write(b);
  next.Write(c);
  next.Write(d);
  putList32(next, list);
  putList32(next, joints);
  next.Write(e);
}

// The fields come out in the order and width they had; the stage only adds the check that the
// second list is empty. The u16 length counts bytes, hence the factor 8.
void checkTimerJoints(BitStream& part, BitStream& next) {
  next.Write(get<uint32_t>(part));
  next.Write(get<uint8_t>(part));
  const uint16_t uLength = get<uint16_t>(part);
  next.Write(uLength);
  next.WriteBitsFrom(part, uint32_t(uLength) * 8);
  putList32(next, getList32(part));
  putList32(next, getEmptyList32(part));
  next.Write(get<uint8_t>(part));
  next.Write(get<uint8_t>(part));
}

// Every field read here is written again. What goes is whatever follows the last byte, because
// rewritePart keeps only what was written.
void dropSpotLightByte(BitStream& part, BitStream& next) {
  next.Write(get<uint32_t>(part));
  next.Write(get<uint8_t>(part));
  putList32(next, getList32(part));
  putList32(next, getEmptyList32(part));
  next.Write(get<uint32_t>(part));
  next.Write(get<uint8_t>(part));
}

// The discarded word is the one addOwnId doubled in saves below 12. It is read before the switch,
// so no kind function may skip it again.
void dropLeadingWordOf(uint8_t uSubType, const RotationalJointMap& joints, BitStream& part, BitStream& next) {
  get<uint32_t>(part);
  switch (uSubType) {
  case kElectricMotor:
  case kPetrolMotor:
    dropMotorPairs(part, next);
    break;
  case kSteering:
    reorderSteering(part, next);
    break;
  case kSequence:
    addSequenceJointSettings(joints, part, next);
    break;
  case kSensor:
    mergeSensorColour(part, next);
    break;
  case kThruster:
    dropThrusterLevels(part, next);
    break;
  case kTimer:
    checkTimerJoints(part, next);
    break;
  case kSpotLight:
    dropSpotLightByte(part, next);
    break;
  default:
    copyRest(part, next);
    break;
  }
}

// ---- 8: link counts became bytes ----

void byteCountsOfSequence(BitStream& part, BitStream& next) {
  next.Write(get<uint32_t>(part));
  next.Write(get<uint8_t>(part));
  const uint32_t uSteps = get<uint32_t>(part);
  next.Write(uint8_t(uSteps));
  for (uint32_t i = 0; i < uSteps && part.GetNumberOfUnreadBits() >= 64; ++i) {
    const uint32_t uId = get<uint32_t>(part);
    uint32_t m = 0;
    const std::vector<uint32_t> values = getCounted(part, 1, m);
    const uint32_t x1 = get<uint32_t>(part), x2 = get<uint32_t>(part);
    // Items from the 257th on are still read in full before they are skipped, because the read
    // offset has to reach the fields behind the list.
    if (i >= 256) continue;
    next.Write(uId);
    next.Write(uint8_t(m));
    // The bound is the narrowed count, so the byte and the values agree: with m = 300 the byte
    // holds 44 and 44 values follow it.
    for (uint32_t k = 0; k < uint8_t(m) && k < values.size(); ++k)
      next.Write(values[k]);
    next.Write(x1);
    next.Write(x2);
  }
  const uint32_t uJoints = get<uint32_t>(part);
  next.Write(uint8_t(uJoints));
  for (uint32_t i = 0; i < uJoints && part.GetNumberOfUnreadBits() >= 64; ++i) {
    const uint32_t uId = get<uint32_t>(part);
    uint32_t m = 0;
    const std::vector<uint32_t> values = getCounted(part, 2, m);
    BitStream tail;
    // These 257 bits are three words and a flag from the old record, then the mode and two u64
    // values added by addSequenceJointSettings. They are taken out before the skip test so that
    // the next joint starts at the right bit.
    tail.WriteBitsFrom(part, 32 * 3 + 1 + 32 + 64 + 64);
    if (i >= 256) continue;
    next.Write(uId);
    next.Write(uint8_t(m));
    for (uint32_t k = 0; k < 2u * uint8_t(m) && k < values.size(); ++k)
      next.Write(values[k]);
    copyRest(tail, next);
  }
  // The first of the four closing words is narrowed to a byte as well; the other three and the u64
  // keep their width.
  next.Write(uint8_t(get<uint32_t>(part)));
  for (int i = 0; i < 3; ++i)
    next.Write(get<uint32_t>(part));
  next.Write(get<uint64_t>(part));
}

void byteCountsOfThruster(BitStream& part, BitStream& next) {
  next.Write(get<uint32_t>(part));
  next.Write(get<uint8_t>(part));
  next.Write(get<uint32_t>(part));
  next.Write(get<uint32_t>(part));
  putList8(next, getList32(part));
  putList8(next, getList32(part));
  copyRest(part, next);
}

void byteCountsOfTimer(BitStream& part, BitStream& next) {
  next.Write(get<uint32_t>(part));
  next.Write(get<uint8_t>(part));
  const uint16_t uLength = get<uint16_t>(part);
  next.Write(uLength);
  next.WriteBitsFrom(part, uint32_t(uLength) * 8);
  putList8(next, getList32(part));
  putList8(next, getList32(part));
  // The low six bits of t hold the ticks and the top two are carried through. For example, s = 3
  // with 40 ticks becomes s = 4 with tick 1, and 5 ticks become 6. At s = 59 a count of 40 stays
  // 40, so the seconds never pass 59.
  uint8_t s = get<uint8_t>(part);
  const uint8_t t = get<uint8_t>(part);
  // Timers counted ticks from 0 and now from 1: a full second of 40 ticks carries over.
  uint8_t k = t & 0x3F;
  if (k == 40) {
    if (s < 59) {
      ++s;
      k = 1;
    }
  } else {
    ++k;
  }
  next.Write(s);
  // The mask keeps the raised count out of the top two bits, even when all six tick bits were set.
  next.Write(uint8_t((t & 0xC0) | (k & 0x3F)));
}

// Motor and steering links are wider than 32 bits, yet they pass through here too. For n links,
// the first 32 * n bits are read as list values and the remainder goes with the rest, in unchanged
// order. Two steering links take 194 bits: 64 count as the list and 130 as rest.
void byteCountsOfLinks(BitStream& part, BitStream& next) {
  next.Write(get<uint32_t>(part));
  next.Write(get<uint8_t>(part));
  // The rest the two lists' counts leave must be what is left: a count that runs past the
  // record means the layout was not the one expected.
  const uint64_t uListStart = part.GetReadOffset();
  const uint64_t uSecondStart = uListStart + 32 + 32 * uint64_t(peekCount(part, uListStart));
  const uint64_t uRestStart = uSecondStart + 32 + 32 * uint64_t(peekCount(part, uSecondStart));
  // Signed, because counts that overrun the part put uRestStart behind its end. The difference is
  // then negative and cannot equal the size of the copy, so the check reports it.
  const int64_t iSizeRest = int64_t(part.GetNumberOfBitsUsed()) - int64_t(uRestStart);
  const List controllers = getList32(part);
  const List joints = getList32(part);
  putList8(next, controllers);
  putList8(next, joints);
  BitStream bsCopy;
  copyRest(part, bsCopy);
  if (int64_t(bsCopy.GetNumberOfBitsUsed()) != iSizeRest)
    RW_ASSERT_TEXT("bsCopy.GetNumberOfBitsUsed() == iSizeRest");
  copyRest(bsCopy, next);
}

void byteCountsOf(uint8_t uSubType, BitStream& part, BitStream& next) {
  switch (uSubType) {
  case kSequence:
    byteCountsOfSequence(part, next);
    break;
  case kThruster:
    byteCountsOfThruster(part, next);
    break;
  case kTimer:
    byteCountsOfTimer(part, next);
    break;
  default:
    byteCountsOfLinks(part, next);
    break;
  }
}

// ---- 9-10: script controllers gained flags on their joint links, a data version and a trailer ----

void addScriptJointFlags(BitStream& part, BitStream& next) {
  next.Write(get<uint32_t>(part));
  next.Write(get<uint8_t>(part));
  const uint8_t n1 = get<uint8_t>(part);
  next.Write(n1);
  next.WriteBitsFrom(part, uint32_t(n1) * 32);
  const uint8_t n2 = get<uint8_t>(part);
  next.Write(n2);
  for (uint32_t i = 0; i < n2; ++i) {
    next.Write(get<uint32_t>(part));
    // Each joint link grows from 32 to 33 bits by a cleared flag. addScriptDataVersion copies the
    // links at that width, so this stage has to run first.
    next.Write0();
  }
  next.WriteBool(getBit(part));
  next.Write(get<uint32_t>(part));
}

// Inserts a u16 of 1 after the leading byte and appends a zero byte at the end; the two lists and
// the fields behind them are copied as they are.
void addScriptDataVersion(BitStream& part, BitStream& next) {
  next.Write(get<uint32_t>(part));
  next.Write(get<uint8_t>(part));
  next.Write(uint16_t(1));
  const uint8_t n1 = get<uint8_t>(part);
  next.Write(n1);
  next.WriteBitsFrom(part, uint32_t(n1) * 32);
  const uint8_t n2 = get<uint8_t>(part);
  next.Write(n2);
  next.WriteBitsFrom(part, uint32_t(n2) * 33);
  next.WriteBool(getBit(part));
  next.Write(get<uint32_t>(part));
  next.Write(uint8_t(0));
}

} // namespace

// The stages run in a fixed order because each reads what the one before wrote. A sensor of
// version 5 passes addSensorRange, addOwnId, addSensorColour, mergeSensorColour and
// byteCountsOfLinks. A script of version 23 gets only addScriptDataVersion, and from 25 on the
// part is left untouched.
void DatabaseBlobUpgrader::upgradeControllerBlob(int32_t iVersion, uint8_t uSubType, BitStream& part) const {
  int32_t v = iVersion;
  if (uSubType == kThruster && v <= 6)
    rewritePart(part, addThrusterLevels);
  else if (uSubType == kSensor && v < 9)
    rewritePart(part, addSensorRange);
  else if (uSubType == kTone && v < 9)
    rewritePart(part, addToneVolume);

  if (v < 12) {
    // Springs and spot lights of these saves are made by the legacy conversion in the new layout.
    if (uSubType != kSpring && uSubType != kSpotLight) rewritePart(part, addOwnId);
    // Needed by the sensor test below, which asks for v >= 12. A sensor of version 8 would
    // otherwise miss addSensorColour, and mergeSensorColour would read the wrong fields.
    v = 12;
  }
  // The map must already hold the joints of this save. If controllers came first, the lookup would
  // fail and each spring would get the default stiffness of 2.
  if (uSubType == kSpring && v < 17)
    rewritePart(part,
                [this](BitStream& in, BitStream& out) { addSpringStiffness(m_springStiffnessMap, in, out); });
  if (uSubType == kSensor && v >= 12 && v <= 17) rewritePart(part, addSensorColour);
  if (v <= 19)
    rewritePart(part, [&](BitStream& in, BitStream& out) {
      dropLeadingWordOf(uSubType, m_rotationalJointMap, in, out);
    });
  if (v <= 20) {
    // Runs for every sub-type, since those without a function of their own are taken to have the
    // two plain link lists of byteCountsOfLinks.
    rewritePart(part, [&](BitStream& in, BitStream& out) { byteCountsOf(uSubType, in, out); });
    v = 21;
  }
  if (uSubType == kScript && v < 22) rewritePart(part, addScriptJointFlags);
  if (uSubType == kScript && v <= 24) rewritePart(part, addScriptDataVersion);
}
