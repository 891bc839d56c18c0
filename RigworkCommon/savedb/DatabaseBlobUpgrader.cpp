// The object record frame of an upgrade and the upgrades of bodies, child shapes, joints,
// containers, tools and units.
#include "savedb/DatabaseBlobUpgrader.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "network/LegacyShapeIds.h"
#include "savedb/DatabaseUpgradeUtil.h"

#include <cmath>
#include <string>

using namespace SaveUpgrade;

namespace {

// These are the values of a record's first byte, on which upgradeObjectBlobs picks the stages. A
// type without a case of its own there passes through with its payload unchanged.
constexpr uint8_t kTypeRigidBody = 0;
constexpr uint8_t kTypeChildShape = 1;
constexpr uint8_t kTypeJoint = 2;
constexpr uint8_t kTypeController = 3;
constexpr uint8_t kTypeContainer = 4;
constexpr uint8_t kTypeHarvestable = 5;
constexpr uint8_t kTypeTool = 8;
constexpr uint8_t kTypeUnit = 11;

// The second byte of a record means something only together with the first, so the body, shape,
// joint and controller kinds below are never compared across types.
constexpr uint8_t kBodyStatic = 1;
constexpr uint8_t kBodyDynamic = 2;
constexpr uint8_t kShapeBlock = 31;
constexpr uint8_t kShapePart = 32;
constexpr uint8_t kJointBearing = 3;
constexpr uint8_t kJointSpring = 4;
constexpr uint8_t kJointPiston = 28;
constexpr uint8_t kControllerSpring = 23;
constexpr uint8_t kControllerSpotLight = 25;

// The record length (with its length field) of a block child shape, before subtypes told blocks
// from parts.
uint32_t blockRecordLength(int32_t iVersion) {
  // Each length is the sum of the block layout its version reads below. Versions 11 to 19: 2
  // length, 7 header (type, subtype, store value, id), 4 column, then 4 word, 16 UUID, 4 body, 12
  // position, 4 colour and 12 size, 65 in all. Version 20 lost the leading word, hence 61. A part
  // is shorter, 54 bytes in versions 11 to 19.
  if (iVersion < 8) return 109;
  if (iVersion <= 9) return 63;
  if (iVersion == 10) return 61;
  if (iVersion <= 19) return 65;
  return 61;
}

// Starts as the identity rotation. putQuat stores the members in the order x, y, z, w.
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
};

// The rotation of a column-major 4x4 matrix, by the largest of the four trace sums.
Quat quatFromMatrix(const float m[16]) {
  // The first index is the column and the second the row, so the translation of such a matrix sits
  // in elements 12 to 14.
  const auto at = [m](int c, int r) { return m[c * 4 + r]; };
  const float fourX = at(0, 0) - at(1, 1) - at(2, 2);
  const float fourY = at(1, 1) - at(0, 0) - at(2, 2);
  const float fourZ = at(2, 2) - at(0, 0) - at(1, 1);
  const float fourW = at(0, 0) + at(1, 1) + at(2, 2);
  int iBiggest = 0;
  float fBiggest = fourW;
  if (fourX > fBiggest) {
    fBiggest = fourX;
    iBiggest = 1;
  }
  if (fourY > fBiggest) {
    fBiggest = fourY;
    iBiggest = 2;
  }
  if (fourZ > fBiggest) {
    fBiggest = fourZ;
    iBiggest = 3;
  }
  // The largest sum equals four times the square of its component, minus one, so this gives the
  // component itself. In a true rotation it is at least 0.5, which keeps the division below away
  // from zero. Identity: fourW is 3, fBig is 1, and the differences are 0, giving (0, 0, 0, 1).
  const float fBig = std::sqrt(fBiggest + 1.0f) * 0.5f;
  const float fMult = 0.25f / fBig;
  Quat q;
  switch (iBiggest) {
  case 0:
    q = {(at(1, 2) - at(2, 1)) * fMult, (at(2, 0) - at(0, 2)) * fMult, (at(0, 1) - at(1, 0)) * fMult, fBig};
    break;
  case 1:
    q = {fBig, (at(0, 1) + at(1, 0)) * fMult, (at(2, 0) + at(0, 2)) * fMult, (at(1, 2) - at(2, 1)) * fMult};
    break;
  case 2:
    q = {(at(0, 1) + at(1, 0)) * fMult, fBig, (at(1, 2) + at(2, 1)) * fMult, (at(2, 0) - at(0, 2)) * fMult};
    break;
  default:
    q = {(at(2, 0) + at(0, 2)) * fMult, (at(1, 2) + at(2, 1)) * fMult, fBig, (at(0, 1) - at(1, 0)) * fMult};
    break;
  }
  return q;
}

void getMatrix(BitStream& bs, float m[16]) {
  const Unit<64> unit = get<Unit<64>>(bs);
  std::memcpy(m, unit.data(), 64);
}

void putQuat(BitStream& bs, const Quat& q) {
  Unit<16> unit;
  const float f[4] = {q.x, q.y, q.z, q.w};
  std::memcpy(unit.data(), f, 16);
  bs.Write(unit);
}

// The code of a unit axis: 1, 2, 3 for +x, +y, +z and 255, 254, 253 for -x, -y, -z.
uint8_t axisCode(const IVec3& v) {
  // Positive components are tested first, so a vector that isn't a unit axis still gets one code:
  // (-1, 1, 0) gives 2. A zero vector gives 0.
  if (v.x > 0) return 1;
  if (v.y > 0) return 2;
  if (v.z > 0) return 3;
  if (v.x < 0) return 255;
  if (v.y < 0) return 254;
  if (v.z < 0) return 253;
  return 0;
}

uint8_t rotationByte(uint8_t uFirst, uint8_t uSecond) {
  // Adding 4 in eight bits turns the codes 253 to 255 and 1 to 3 into 1 to 3 and 5 to 7, so each
  // fits four bits. The first axis takes the low half and the second the high half: +x (1) and -z
  // (253) become 5 and 1, packed as 0x15.
  return uint8_t(((uint8_t(uSecond + 4) << 4) | uint8_t(uFirst + 4)) & 0xFF);
}

Uuid legacyUuid(const std::map<int32_t, Uuid>& table, uint32_t uId, const char* szWhat) {
  const auto it = table.find(int32_t(uId));
  // An unknown id ends the whole upgrade, not just this record: upgradeObjectBlobs doesn't catch
  // the exception. szWhat only names the kind of record in its text.
  if (it == table.end())
    throw UpgradeFailedException(std::string("Failed to upgrade ") + szWhat + ". Missing UUID for Shape ID " +
                                 std::to_string(uId));
  return it->second;
}

} // namespace

DatabaseBlobUpgrader::DatabaseBlobUpgrader(int32_t iSaveVersion) : m_iSaveVersion(iSaveVersion) {
  // The table is built only for saves that still name shapes by number and stays empty otherwise.
  // The stages go by the iVersion handed to them, so an object constructed for a newer save can't
  // convert records of version 10 or older: the first lookup would throw.
  if (iSaveVersion <= kLastNumericIdVersion) m_mapLegacyShapeIds = NetObjUtil::buildLegacyShapeIdMap();
}

DatabaseBlobUpgrader::DatabaseBlobUpgrader(int32_t iSaveVersion, std::map<int32_t, Uuid> mapLegacyShapeIds)
    : m_iSaveVersion(iSaveVersion), m_mapLegacyShapeIds(std::move(mapLegacyShapeIds)) {}

void DatabaseBlobUpgrader::upgradeObjectBlobs(int32_t iVersion, BitStream& in, BitStream& out) {
  // Each record is taken apart into a header with its columns, which go straight to the new
  // record, and a payload, which the stage method of its type rewrites in place. Fewer than 16
  // bits left cannot hold another length, so the loop ends there.
  while (in.GetNumberOfUnreadBits() >= 16) {
    const uint16_t uLength = get<uint16_t>(in);
    const uint32_t uStart = in.GetReadOffset();
    if (uStart % 8 != 0) RW_ASSERT_TEXT("uBsInOffset % 8 == 0");
    if (out.GetNumberOfBitsUsed() % 8 != 0) RW_ASSERT_TEXT("uBsOutOffset % 8 == 0");
    out.AlignWriteToByteBoundary();
    // The record ends where its length says, however much of it the stages read.
    const uint32_t uEnd = std::min<uint64_t>(uint64_t(uStart) + (uLength >= 2 ? uLength - 2u : 0u) * 8u,
                                             in.GetNumberOfBitsUsed());
    // Assembled apart from the output, so the new length is known before anything is written and a
    // record that is dropped leaves no trace in the output.
    BitStream record;
    const uint8_t uType = get<uint8_t>(in);
    uint8_t uSubType = get<uint8_t>(in);
    const uint8_t uStoreValue = get<uint8_t>(in);
    const uint32_t uId = get<uint32_t>(in);
    if (uStoreValue != 1) RW_ASSERT_TEXT("storeValue == 1");
    // The stored subtype is overruled here, and the result both goes into the new record and
    // steers the shape stages. It must be judged by the original length, before a stage changes
    // the size: in version 15 a length of 65 means block, any other means part.
    if (iVersion < 21 && uType == kTypeChildShape)
      uSubType = uLength == blockRecordLength(iVersion) ? kShapeBlock : kShapePart;
    record.Write(uType);
    record.Write(uSubType);
    record.Write(uStoreValue);
    record.Write(uId);

    // Hands the stage what the header and columns left of this record, never bits of the next one.
    // When nothing is left the payload stays empty.
    const auto takeRest = [&](BitStream& part) {
      const uint32_t uOffset = in.GetReadOffset();
      if (uOffset < uEnd) part.WriteBitsFrom(in, uEnd - uOffset);
    };
    bool bKeep = true;
    BitStream part;
    switch (uType) {
    case kTypeRigidBody:
      // Bodies gained a world id and bounds as columns after version 18. Older ones are put in
      // world 0, all with the same rectangle from -704 to 704 on both axes, in the order min x,
      // max x, min y, max y.
      if (iVersion > 18) {
        record.Write(get<uint16_t>(in));
        record.Write(get<Unit<16>>(in));
      } else {
        record.Write(uint16_t(0));
        const float bounds[4] = {-704.0f, 704.0f, -704.0f, 704.0f};
        Unit<16> unit;
        std::memcpy(unit.data(), bounds, 16);
        record.Write(unit);
      }
      takeRest(part);
      upgradeRigidBodyBlob(iVersion, uSubType, part);
      break;
    case kTypeChildShape:
      // The column stays in front of the payload and out of the stages' reach. Joints below have
      // two such columns.
      record.Write(get<uint32_t>(in));
      takeRest(part);
      upgradeChildShapeBlob(iVersion, uSubType, part);
      break;
    case kTypeJoint:
      record.Write(get<uint32_t>(in));
      record.Write(get<uint32_t>(in));
      takeRest(part);
      upgradeJointBlob(iVersion, uSubType, part);
      break;
    case kTypeController:
      if (iVersion < 12 && uSubType != kControllerSpring && uSubType != kControllerSpotLight) {
        // Old controllers were their child shape's: the host is the shape of the same id.
        record.Write(uId);
        record.Write(uint8_t(1));
      } else {
        // These records already name their host, the id first and then the type byte (1 child
        // shape, 2 joint).
        record.Write(get<uint32_t>(in));
        record.Write(get<uint8_t>(in));
      }
      takeRest(part);
      upgradeControllerBlob(iVersion, uSubType, part);
      break;
    case kTypeContainer:
      if (iVersion < 14) {
        // Skipped whole: a dropped record is read to its end like any other.
        in.SetReadOffset(uEnd);
        bKeep = false;
        break;
      }
      takeRest(part);
      upgradeContainerBlob(iVersion, part);
      break;
    case kTypeTool:
      takeRest(part);
      upgradeToolBlob(iVersion, part);
      break;
    case kTypeUnit:
      takeRest(part);
      upgradeUnitBlob(iVersion, part);
      break;
    case kTypeHarvestable:
    default:
      takeRest(part);
      break;
    }
    if (in.GetReadOffset() != uEnd)
      RW_ASSERT_TEXT("bsIn.GetReadOffset() == uBsInOffset + (size - sizeof(uint16_t))*8");
    // The next length is read from here, so the position is forced to the record's end even if the
    // header or a stage path read too little or too much.
    in.SetReadOffset(uEnd);
    if (!bKeep) continue;
    // A stage may leave the read position anywhere, so the payload is copied from its start.
    rewind(part);
    copyRest(part, record);
    record.AlignWriteToByteBoundary();
    // The length counts its own two bytes. A block of version 19 that came in with 65 leaves with
    // 49: it lost the leading word (4), and its position and size shrank from 24 bytes to 12.
    const uint32_t uBytes = record.GetNumberOfBytesUsed() + 2;
    if (uBytes > 65535) {
      // A length the frame cannot hold would misplace every record after it.
      RW_ASSERT_TEXT("( endOffset - startOffset ) / 8 <= 65535");
      RW_LOG_ERROR("Upgraded object record ", uId, " of type ", uint32_t(uType), " is ", uBytes,
                   " bytes, more than a record can hold; it is left out");
      continue;
    }
    out.Write(uint16_t(uBytes));
    out.WriteBytes(record.GetData(), record.GetNumberOfBytesUsed());
  }
}

// ---- rigid bodies ----

void DatabaseBlobUpgrader::upgradeRigidBodyBlob(int32_t iVersion, uint8_t uSubType, BitStream& part) const {
  // The steps run from oldest to newest, and each leaves the payload in the layout the next one
  // expects, so their order is fixed. A dynamic body of version 9 passes through all of them and
  // goes from 132 bytes to 55. The other stage methods are built the same way.
  const bool bDynamic = uSubType == kBodyDynamic;
  const bool bStatic = uSubType == kBodyStatic;
  if (bDynamic && iVersion < 10) {
    rewind(part);
    const uint32_t a = get<uint32_t>(part);
    float m1[16];
    float m2[16];
    // The first matrix is read only to get past it. Rotation and position both come from the
    // second.
    getMatrix(part, m1);
    getMatrix(part, m2);
    BitStream next;
    next.Write(a);
    putQuat(next, quatFromMatrix(m2));
    next.Write(m2[12]);
    next.Write(m2[13]);
    next.Write(m2[14]);
    // Completes the layout of versions 10 to 18, whose last byte the next step copies for dynamic
    // bodies.
    next.Write(uint8_t(0));
    part = std::move(next);
  }
  if (iVersion <= 18) {
    rewind(part);
    const uint32_t a = get<uint32_t>(part);
    BitStream tail;
    if (bDynamic) {
      // Rotation, position and the byte behind them are each copied only if they are there in
      // full.
      for (uint32_t uBits : {128u, 96u, 8u})
        if (part.GetNumberOfUnreadBits() >= uBits) tail.WriteBitsFrom(part, uBits);
    } else if (bStatic) {
      // Static bodies kept a matrix up to version 18. It shrinks from 64 bytes to 28, rotation and
      // then position, and the word that may follow is carried along.
      float m[16];
      getMatrix(part, m);
      putQuat(tail, quatFromMatrix(m));
      tail.Write(m[12]);
      tail.Write(m[13]);
      tail.Write(m[14]);
      if (part.GetNumberOfUnreadBits() >= 32) tail.WriteBitsFrom(part, 32);
    } else {
      // Such a body is still written, but of its payload only the leading word and the zero below
      // remain at this point.
      RW_LOG_ERROR("Upgrade unimplemented body type! (", char(uSubType), ")");
    }
    BitStream next;
    next.Write(a);
    // Becomes the first field once the leading word is dropped in the next step, and the later
    // steps read it there.
    next.Write(uint16_t(0));
    copyRest(tail, next);
    part = std::move(next);
  }
  if (iVersion <= 19) dropLeadingWord(part);
  if (iVersion <= 20 && bDynamic) {
    rewind(part);
    const uint16_t w = get<uint16_t>(part);
    // The rotation is read as one 16-byte unit and written back as four separate floats, the form
    // the step for version 23 copies word by word.
    const Unit<16> quat = get<Unit<16>>(part);
    float q[4];
    std::memcpy(q, quat.data(), 16);
    const float x = get<float>(part), y = get<float>(part), z = get<float>(part);
    BitStream next;
    next.Write(w);
    for (float f : q)
      next.Write(f);
    next.Write(x);
    next.Write(y);
    next.Write(z);
    // With the seven floats of rotation and position these six make the thirteen words the next
    // step copies. Whatever followed the position is not carried over.
    for (int i = 0; i < 6; ++i)
      next.Write(0.0f);
    part = std::move(next);
  }
  if (iVersion <= 23 && (bDynamic || bStatic)) {
    rewind(part);
    BitStream next;
    next.Write(get<uint16_t>(part));
    if (bDynamic) {
      // The words are copied as plain 32-bit values, so the floats in them keep their exact bits.
      for (int i = 0; i < 13; ++i) {
        uint32_t u = 0;
        if (!part.Read(u)) RW_ASSERT_TEXT("success");
        next.Write(u);
      }
      next.Write(uint8_t(0));
    } else {
      // For a static body the new zero byte goes between the position and the last word, not at
      // the end as for a dynamic one.
      for (int i = 0; i < 7; ++i)
        next.Write(get<uint32_t>(part));
      const uint32_t c = get<uint32_t>(part);
      next.Write(uint8_t(0));
      next.Write(c);
    }
    part = std::move(next);
  }
}

// ---- child shapes ----

void DatabaseBlobUpgrader::upgradeChildShapeBlob(int32_t iVersion, uint8_t uSubType, BitStream& part) const {
  if (iVersion < 8) {
    rewind(part);
    const uint32_t a = get<uint32_t>(part);
    getIVec3(part);
    const IVec3 axisA = getIVec3(part);
    const IVec3 axisB = getIVec3(part);
    const uint32_t uPartId = get<uint32_t>(part);
    const uint32_t uColour = get<uint32_t>(part);
    const uint32_t x = get<uint32_t>(part);
    uint32_t uBlockId = 0;
    // A part id of 0 marks a block, and only blocks carry the block id and, at the end, a size.
    // Each later read depends on this test, so a wrong answer would shift all the fields behind
    // it.
    if (uPartId == 0) {
      getIVec3(part);
      uBlockId = get<uint32_t>(part);
    }
    const uint32_t uBodyId = get<uint32_t>(part);
    const IVec3 pos = getIVec3(part);
    IVec3 size;
    if (uPartId == 0) size = getIVec3(part);
    BitStream next;
    next.Write(a);
    // Two axis vectors of 12 bytes shrink to one byte each. With the two vectors left out, a
    // block's payload falls from 96 bytes to 50, the 63 of versions 8 and 9 less 13 bytes of frame
    // and column.
    next.Write(axisCode(axisA));
    next.Write(axisCode(axisB));
    next.Write(uPartId);
    next.Write(x);
    if (uPartId == 0) next.Write(uBlockId);
    next.Write(uBodyId);
    putIVec3(next, pos);
    next.Write(uColour);
    if (uPartId == 0) putIVec3(next, size);
    part = std::move(next);
  }
  if (iVersion <= 9) {
    rewind(part);
    const uint32_t a = get<uint32_t>(part);
    const uint8_t uCodeA = get<uint8_t>(part);
    const uint8_t uCodeB = get<uint8_t>(part);
    const uint32_t uPartId = get<uint32_t>(part);
    const uint32_t x = get<uint32_t>(part);
    const uint32_t uBlockId = uPartId == 0 ? get<uint32_t>(part) : 0;
    const uint32_t uBodyId = get<uint32_t>(part);
    const IVec3 pos = getIVec3(part);
    const uint32_t uColour = get<uint32_t>(part);
    BitStream next;
    next.Write(a);
    next.Write(uPartId);
    next.Write(x);
    if (uPartId == 0) next.Write(uBlockId);
    next.Write(uBodyId);
    putIVec3(next, pos);
    next.Write(uColour);
    // The size is the last field, so it can be read at the moment it is written. Blocks lose their
    // axis codes here, while a part gets both packed into one byte where a block has its size.
    if (uPartId == 0)
      putIVec3(next, getIVec3(part));
    else
      next.Write(rotationByte(uCodeA, uCodeB));
    part = std::move(next);
  }
  if (iVersion <= 10) {
    rewind(part);
    const uint32_t a = get<uint32_t>(part);
    const uint32_t uPartId = get<uint32_t>(part);
    get<uint32_t>(part); // x, no longer kept
    const uint32_t uBlockId = uPartId == 0 ? get<uint32_t>(part) : 0;
    const uint32_t uBodyId = get<uint32_t>(part);
    const IVec3 pos = getIVec3(part);
    const uint32_t uColour = get<uint32_t>(part);
    // Parts and blocks share one table, and the id that isn't 0 is looked up. From here on the
    // payload no longer tells the two apart, which is why the step for version 24 needs the
    // subtype.
    const Uuid shape = legacyUuid(m_mapLegacyShapeIds, uPartId != 0 ? uPartId : uBlockId, "Shape");
    BitStream next;
    next.Write(a);
    next.Write(shape);
    next.Write(uBodyId);
    putIVec3(next, pos);
    next.Write(uColour);
    if (uPartId == 0)
      putIVec3(next, getIVec3(part));
    else
      next.Write(get<uint8_t>(part));
    part = std::move(next);
  }
  if (iVersion <= 19) dropLeadingWord(part);
  if (iVersion <= 24) {
    rewind(part);
    const Unit<16> shape = get<Unit<16>>(part);
    const uint32_t uBodyId = get<uint32_t>(part);
    const IVec3 pos = getIVec3(part);
    const uint32_t uColour = get<uint32_t>(part);
    BitStream next;
    next.Write(shape);
    next.Write(uBodyId);
    // Position and size go from 32 to 16 bits per number, so they must lie between -32768 and
    // 32767.
    next.Write(int16_t(pos.x));
    next.Write(int16_t(pos.y));
    next.Write(int16_t(pos.z));
    next.Write(uColour);
    if (uSubType == kShapeBlock) {
      const IVec3 size = getIVec3(part);
      next.Write(int16_t(size.x));
      next.Write(int16_t(size.y));
      next.Write(int16_t(size.z));
    } else {
      if (uSubType != kShapePart) RW_ASSERT_TEXT("netObjSubType == NetObjSubType_Part");
      if (part.GetNumberOfUnreadBits() >= 8) next.Write(get<uint8_t>(part));
    }
    part = std::move(next);
  }
}

// ---- joints ----

void DatabaseBlobUpgrader::upgradeJointBlob(int32_t iVersion, uint8_t uSubType, BitStream& part) {
  // Besides rewriting the payload, this method collects joint settings that the newer layout has
  // no room for in two maps of the object, keyed by the joint payload's leading word. Pistons lose
  // only that word, and other kinds stay as they are.
  if (uSubType == kJointPiston) {
    if (iVersion <= 19) dropLeadingWord(part);
    return;
  }
  const bool bBearing = uSubType == kJointBearing;
  const bool bSpring = uSubType == kJointSpring;
  if (!bBearing && !bSpring) return;

  if (iVersion < 11) {
    rewind(part);
    BitStream next;
    next.Write(get<uint32_t>(part)); // j
    next.Write(
        legacyUuid(m_mapLegacyShapeIds, get<uint32_t>(part), bBearing ? "RotationalJoint" : "SpringJoint"));
    copyRest(part, next);
    part = std::move(next);
  }
  if (iVersion <= 11) {
    rewind(part);
    const uint32_t j = get<uint32_t>(part);
    const Unit<16> shape = get<Unit<16>>(part);
    // The old order is p, q, r and, for springs alone, s and t. The new layout has two words
    // behind the UUID: q and r for a bearing, s and t for a spring, whose q and r are dropped. The
    // word p moves behind the rotation bytes.
    const uint32_t p = get<uint32_t>(part);
    const uint32_t q = get<uint32_t>(part);
    const uint32_t r = get<uint32_t>(part);
    uint32_t s = 0, t = 0;
    if (bSpring) {
      s = get<uint32_t>(part);
      t = get<uint32_t>(part);
    }
    const Unit<12> vA = get<Unit<12>>(part);
    const Unit<12> vB = get<Unit<12>>(part);
    uint8_t codes[4];
    for (uint8_t& c : codes)
      c = axisCode(getIVec3(part));
    BitStream next;
    next.Write(j);
    next.Write(shape);
    next.Write(bBearing ? q : s);
    next.Write(bBearing ? r : t);
    next.Write(vA);
    next.Write(vB);
    next.Write(rotationByte(codes[0], codes[1]));
    next.Write(rotationByte(codes[2], codes[3]));
    next.Write(p);
    // A bearing's remaining fields are kept for the step below that moves them into the map. A
    // spring gets the value 2 instead, which the step for version 16 then takes out again, so
    // every spring of version 11 or older ends up in the stiffness map with 2.
    if (bBearing)
      copyRest(part, next); // m, e1, e2
    else
      next.Write(uint8_t(2));
    part = std::move(next);
  }
  if (bBearing && iVersion <= 19) {
    rewind(part);
    const int32_t j = int32_t(get<uint32_t>(part));
    BitStream next;
    // Copies the 54 bytes that stay. The leading word was read just before and so is left out,
    // which makes dropLeadingWord needless for bearings.
    next.WriteBitsFrom(part, 128 + 32 + 32 + 96 + 96 + 8 + 8 + 32);
    RotationalJointSettings settings;
    settings.uMode = get<uint32_t>(part);
    settings.uFirst = get<uint64_t>(part);
    settings.uSecond = get<uint64_t>(part);
    // If the same key comes twice, emplace keeps the first settings, whereas the spring map below
    // keeps the last value.
    m_rotationalJointMap.emplace(j, settings);
    part = std::move(next);
  }
  if (bSpring && iVersion <= 16) {
    rewind(part);
    BitStream next;
    const uint32_t uKeep = 32 + 128 + 32 + 32 + 96 + 96 + 8 + 8 + 32;
    const int32_t j = int32_t(get<uint32_t>(part));
    // The word was read only as the map's key. Going back to the start keeps it in the 58 bytes
    // copied, because the last step drops it for all springs up to version 19, and without it that
    // step would cut into the UUID.
    part.SetReadOffset(0);
    next.WriteBitsFrom(part, uKeep);
    m_springStiffnessMap[j] = get<uint8_t>(part);
    part = std::move(next);
  }
  if (bSpring && iVersion <= 19) dropLeadingWord(part);
}

// ---- containers, tools, units ----

void DatabaseBlobUpgrader::upgradeContainerBlob(int32_t iVersion, BitStream& part) {
  if (iVersion >= 14 && iVersion <= 18) {
    rewind(part);
    const uint32_t a = get<uint32_t>(part);
    get<uint8_t>(part);
    get<uint64_t>(part);
    const uint32_t uCount = get<uint32_t>(part);
    BitStream next;
    next.Write(a);
    next.Write(uint16_t(uCount));
    // An entry grows from 20 bytes to 24: the new word of all ones goes between its 16-byte unit
    // and its last word. The test for 160 bits stops the loop when the payload runs out before the
    // count does.
    for (uint32_t i = 0; i < uint16_t(uCount) && part.GetNumberOfUnreadBits() >= 160; ++i) {
      next.Write(get<Unit<16>>(part));
      next.Write(uint32_t(0xFFFFFFFF));
      next.Write(get<uint32_t>(part));
    }
    part = std::move(next);
  }
  if (iVersion <= 19) {
    rewind(part);
    get<uint32_t>(part);
    const uint16_t uCount = get<uint16_t>(part);
    BitStream next;
    next.Write(uCount);
    // The leading word goes, and this value is put behind the count. It is the largest that still
    // fits the 16 bits to which the next step narrows it.
    next.Write(uint32_t(65535));
    copyRest(part, next);
    part = std::move(next);
  }
  if (iVersion <= 20) {
    rewind(part);
    const uint16_t uCount = get<uint16_t>(part);
    const uint32_t d = get<uint32_t>(part);
    BitStream next;
    next.Write(uCount);
    next.Write(uint16_t(d));
    // Entries shrink from 24 bytes to 22, as their last word is cut to 16 bits. A container of
    // version 14 with one entry goes from 37 bytes to 26 by now, and to 28 with the zero appended
    // below.
    for (uint32_t i = 0; i < uCount && part.GetNumberOfUnreadBits() >= 192; ++i) {
      next.Write(get<Unit<16>>(part));
      next.Write(get<uint32_t>(part));
      next.Write(uint16_t(get<uint32_t>(part)));
    }
    part = std::move(next);
  }
  if (iVersion <= 24) {
    rewind(part);
    BitStream next;
    copyRest(part, next);
    next.Write(uint16_t(0));
    part = std::move(next);
  }
}

void DatabaseBlobUpgrader::upgradeToolBlob(int32_t iVersion, BitStream& part) {
  if (iVersion < 20) dropLeadingWord(part);
}

void DatabaseBlobUpgrader::upgradeUnitBlob(int32_t iVersion, BitStream& part) {
  // A payload of version 27 already has the current layout; running it through would insert the
  // extra word a second time.
  if (iVersion >= 27) return;
  rewind(part);
  BitStream next;
  // The first 49 bytes stay as they are, and the new zero word goes between them and the entry
  // count.
  next.WriteBitsFrom(part, 88 + 128 + 16 + 96 + 32 + 32);
  next.Write(uint32_t(0));
  const uint32_t uCount = get<uint32_t>(part);
  next.Write(uCount);
  for (uint32_t i = 0; i < uCount; ++i) {
    // An entry takes 12 bytes. The check ends the loop at the end of the payload, however large
    // the count read from it is.
    if (part.GetNumberOfUnreadBits() < 96) {
      RW_ASSERT_TEXT("bSuccess");
      break;
    }
    next.WriteBitsFrom(part, 96);
  }
  part = std::move(next);
}
