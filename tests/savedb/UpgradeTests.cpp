// The upgrade of older saves: each stage on hand-built old records, the keyed data, and whole saves
// of older versions opened, upgraded and backed up, also when the upgrade fails.
#include "OldSaveFixture.h"
#include "SaveTestUtil.h"

#include "core/RigworkException.h"
#include "savedb/DatabaseBlobUpgrader.h"
#include "savedb/DatabaseManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace upgrade_tests {

namespace {

namespace fs = std::filesystem;

// The upgraders in the tests below map shape number 5 to this uuid and number 7 to kShapeB, so a
// numbered old record shows which entry it was resolved with.
const Uuid kShapeA = Uuid::fromString("11111111-2222-3333-4444-555555555555");
const Uuid kShapeB = Uuid::fromString("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
const Uuid kSpotLight = Uuid::fromString("ed27f5e2-cac5-4a32-a5d9-49f116acc6af");

// The length counts its own two bytes: an 11-byte record gets 13. The largest record that fits is
// therefore 65533 bytes long.
std::vector<uint8_t> framed16(const std::vector<uint8_t>& record) {
  RecordBytes bytes;
  bytes.put(uint16_t(record.size() + 2)).bytes(record);
  return bytes.done();
}

// Keyed records use a 32-bit length instead, which likewise counts its own four bytes.
std::vector<uint8_t> framed32(const std::vector<uint8_t>& record) {
  RecordBytes bytes;
  bytes.put(uint32_t(record.size() + 4)).bytes(record);
  return bytes.done();
}

BitStream streamOf(const std::vector<uint8_t>& bytes) {
  BitStream bs;
  bs.WriteBytes(bytes.data(), uint32_t(bytes.size()));
  return bs;
}

// Writes the 7 bytes the object records here begin with: type, subtype, the store byte 1 and a
// 4-byte id. The caller appends the fields of the version under test.
RecordBytes header(uint8_t uType, uint8_t uSubType, uint32_t uId) {
  RecordBytes bytes;
  bytes.put(uType).put(uSubType).put(uint8_t(1)).put(uId);
  return bytes;
}

// A column-major 4x4 matrix: identity rotation at a position.
RecordBytes& matrix(RecordBytes& bytes, float x, float y, float z) {
  // In column-major order the position takes elements 12 to 14, the ones from which the upgraded
  // body gets its position.
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
  return bytes.unit(m);
}

// Bounds expected in bodies upgraded from versions 9 and 18, whose records hold none of their own.
const float kOldBounds[4] = {-704.0f, 704.0f, -704.0f, 704.0f};
// A quaternion with its scalar part last, the rotation expected from an identity matrix.
const float kIdentity[4] = {0, 0, 0, 1};

// One old record with the record the upgrade must make of it. An uAsserts of 0 is checked too: a
// case passes only if the upgrade reports exactly this many assertions.
struct ObjectCase {
  const char* szName;
  int32_t iVersion;
  std::vector<uint8_t> input;    // the row (record without its length)
  std::vector<uint8_t> expected; // empty: the record is dropped
  size_t uAsserts = 0;           // the assertion reports the upgrade makes
  const char* szLog = nullptr;   // a line the upgrade logs
};

// Three tests draw on this list. A new case of version 10 also joins the concatenated stream, and
// a new child shape of version 10 or below also joins the test without shape uuids.
std::vector<ObjectCase> objectCases() {
  std::vector<ObjectCase> cases;
  {
    // The word 7 and the first matrix disappear. The second matrix becomes the quaternion 0, 0, 0,
    // 1 and the position 1, 2, 3, followed by six zero floats and a zero byte. World and bounds
    // are new and take fixed values.
    RecordBytes in = header(0, 2, 5);
    in.put(uint32_t(7));
    // Filled with nines so that a value taken from the wrong matrix would stand out.
    const float m1[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    in.unit(m1);
    matrix(in, 1, 2, 3);
    RecordBytes out = header(0, 2, 5);
    out.put(uint16_t(0)).unit(kOldBounds).put(uint16_t(0));
    for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f})
      out.put(f);
    out.put(uint8_t(0));
    cases.push_back({"dynamic body of version 9", 9, in.done(), out.done()});
  }
  {
    RecordBytes in = header(0, 1, 6);
    // One matrix follows the word 7. It turns into rotation and position, and the trailing word
    // 0xC must stay last, behind a new zero byte.
    in.put(uint32_t(7));
    matrix(in, 4, 5, 6).put(uint32_t(0xC));
    RecordBytes out = header(0, 1, 6);
    out.put(uint16_t(0)).unit(kOldBounds).put(uint16_t(0)).unit(kIdentity);
    out.put(4.0f).put(5.0f).put(6.0f).put(uint8_t(0)).put(uint32_t(0xC));
    cases.push_back({"static body of version 18", 18, in.done(), out.done()});
  }
  {
    const float bounds[4] = {1, 2, 3, 4};
    RecordBytes in = header(0, 1, 6);
    // World, bounds and transform are already in place at version 20; the only difference is the
    // zero byte ahead of 0xC.
    in.put(uint16_t(3)).unit(bounds).put(uint16_t(9)).unit(kIdentity).put(1.0f).put(2.0f).put(3.0f);
    in.put(uint32_t(0xC));
    RecordBytes out = header(0, 1, 6);
    out.put(uint16_t(3)).unit(bounds).put(uint16_t(9)).unit(kIdentity).put(1.0f).put(2.0f).put(3.0f);
    out.put(uint8_t(0)).put(uint32_t(0xC));
    cases.push_back({"static body of version 20", 20, in.done(), out.done()});
  }
  {
    // A dynamic body of 20 spells out its quaternion and gains its two vectors, then a byte.
    const float bounds[4] = {1, 2, 3, 4};
    RecordBytes in = header(0, 2, 40);
    in.put(uint16_t(3)).unit(bounds).put(uint16_t(9)).unit(kIdentity).put(1.0f).put(2.0f).put(3.0f);
    // The old closing byte 5 does not survive: the expected record ends in 0.
    in.put(uint8_t(5));
    RecordBytes out = header(0, 2, 40);
    out.put(uint16_t(3)).unit(bounds).put(uint16_t(9));
    for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f})
      out.put(f);
    const std::vector<uint8_t> current = out.put(uint8_t(0)).done();
    cases.push_back({"dynamic body of version 20", 20, in.done(), current});
    // Version 22 already has the thirteen floats and lacks only the closing byte. The records of
    // 20, 22 and 24 therefore all end up as the same bytes, and 24 passes through untouched.
    RecordBytes v22 = header(0, 2, 40);
    v22.put(uint16_t(3)).unit(bounds).put(uint16_t(9));
    for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f})
      v22.put(f);
    cases.push_back({"dynamic body of version 22", 22, v22.done(), current});
    cases.push_back({"dynamic body of version 24", 24, current, current});
  }
  {
    // A body of another kind keeps nothing of its old part but is kept.
    RecordBytes in = header(0, 19, 41);
    // Both words of the old part are lost, and the result stops after world, bounds and a 16-bit
    // zero. The log line prints subtype 19 as a raw character, hence the \x13.
    in.put(uint32_t(7)).put(uint32_t(0x1234));
    RecordBytes out = header(0, 19, 41);
    out.put(uint16_t(0)).unit(kOldBounds).put(uint16_t(0));
    cases.push_back({"ghost body of version 18", 18, in.done(), out.done(), 0,
                     "Upgrade unimplemented body type! (\x13)"});
  }
  {
    // The oldest child shapes: axis vectors, and blocks with a dropped vector and their block id.
    RecordBytes block = header(1, 0, 8);
    // The vectors of nines and eights are the ones that must vanish. Number 5 picks kShapeA, the
    // subtype turns from 0 to 31, and position and size shrink from 32 to 16 bits per component.
    // The block's axes do not appear in the result.
    block.put(uint32_t(2)).put(uint32_t(1)).ivec(9, 9, 9).ivec(1, 0, 0).ivec(0, 1, 0).put(uint32_t(0));
    block.put(uint32_t(0xFF)).put(uint32_t(3)).ivec(8, 8, 8).put(uint32_t(5)).put(uint32_t(2));
    block.ivec(1, 2, 3).ivec(1, 1, 1);
    RecordBytes blockOut = header(1, 31, 8);
    blockOut.put(uint32_t(2)).put(kShapeA).put(uint32_t(2));
    blockOut.put(int16_t(1)).put(int16_t(2)).put(int16_t(3)).put(uint32_t(0xFF));
    blockOut.put(int16_t(1)).put(int16_t(1)).put(int16_t(1));
    const std::vector<uint8_t> blockCurrent = blockOut.done();
    cases.push_back({"block child shape of version 7", 7, block.done(), blockCurrent});
    // A part takes its uuid from number 7 and becomes subtype 32. Its two axis vectors, (0, 0, -1)
    // and (1, 0, 0), end up packed in the single byte 0x51 at the end.
    RecordBytes part = header(1, 0, 9);
    part.put(uint32_t(2)).put(uint32_t(1)).ivec(9, 9, 9).ivec(0, 0, -1).ivec(1, 0, 0).put(uint32_t(7));
    part.put(uint32_t(0xEE)).put(uint32_t(3)).put(uint32_t(2)).ivec(-1, 0, 4);
    RecordBytes partOut = header(1, 32, 9);
    partOut.put(uint32_t(2)).put(kShapeB).put(uint32_t(2));
    partOut.put(int16_t(-1)).put(int16_t(0)).put(int16_t(4)).put(uint32_t(0xEE)).put(uint8_t(0x51));
    const std::vector<uint8_t> partCurrent = partOut.done();
    cases.push_back({"part child shape of version 7", 7, part.done(), partCurrent});
    // Versions 8 and 9 keep axis codes.
    RecordBytes block8 = header(1, 0, 8);
    // The two axis vectors have become one byte each, and the position stands ahead of 0xFF here.
    // The result must equal that of version 7, so one expected record serves both.
    block8.put(uint32_t(2))
        .put(uint32_t(1))
        .put(uint8_t(1))
        .put(uint8_t(2))
        .put(uint32_t(0))
        .put(uint32_t(3));
    block8.put(uint32_t(5)).put(uint32_t(2)).ivec(1, 2, 3).put(uint32_t(0xFF)).ivec(1, 1, 1);
    cases.push_back({"block child shape of version 8", 8, block8.done(), blockCurrent});
    RecordBytes part9 = header(1, 0, 9);
    // 253 is -3 as a signed byte and stands for the vector (0, 0, -1) of version 7; together with
    // 1 it has to give the same packed 0x51.
    part9.put(uint32_t(2))
        .put(uint32_t(1))
        .put(uint8_t(253))
        .put(uint8_t(1))
        .put(uint32_t(7))
        .put(uint32_t(3));
    part9.put(uint32_t(2)).ivec(-1, 0, 4).put(uint32_t(0xEE));
    cases.push_back({"part child shape of version 9", 9, part9.done(), partCurrent});
  }
  {
    // A numbered bearing takes its shape's uuid, packs its axes and leaves its drive settings.
    RecordBytes in = header(2, 3, 42);
    // Word 44 is the key under which the settings are remembered, and 5 is the shape number. Both
    // leave the record, as do 6, 100 and 200 at the end, while 0xAA moves behind the axes.
    in.put(uint32_t(10)).put(uint32_t(11)).put(uint32_t(44)).put(uint32_t(5));
    in.put(uint32_t(0xAA)).put(uint32_t(0xBB)).put(uint32_t(0xCC));
    in.ivec(1, 1, 1).ivec(2, 2, 2).ivec(1, 0, 0).ivec(0, 1, 0).ivec(0, 0, -1).ivec(0, 0, 1);
    in.put(uint32_t(6)).put(uint64_t(100)).put(uint64_t(200));
    RecordBytes out = header(2, 3, 42);
    out.put(uint32_t(10)).put(uint32_t(11)).put(kShapeA).put(uint32_t(0xBB)).put(uint32_t(0xCC));
    out.ivec(1, 1, 1).ivec(2, 2, 2).put(uint8_t(0x65)).put(uint8_t(0x71)).put(uint32_t(0xAA));
    cases.push_back({"bearing joint of version 10", 10, in.done(), out.done()});
    RecordBytes spring = header(2, 4, 43);
    // At version 18 the uuid and the packed axes are there already, so dropping the key 44 is the
    // whole change.
    spring.put(uint32_t(10))
        .put(uint32_t(11))
        .put(uint32_t(44))
        .put(kShapeA)
        .put(uint32_t(4))
        .put(uint32_t(5));
    spring.ivec(1, 1, 1).ivec(2, 2, 2).put(uint8_t(0x65)).put(uint8_t(0x71)).put(uint32_t(1));
    RecordBytes springOut = header(2, 4, 43);
    springOut.put(uint32_t(10)).put(uint32_t(11)).put(kShapeA).put(uint32_t(4)).put(uint32_t(5));
    springOut.ivec(1, 1, 1).ivec(2, 2, 2).put(uint8_t(0x65)).put(uint8_t(0x71)).put(uint32_t(1));
    cases.push_back({"spring joint of version 18", 18, spring.done(), springOut.done()});
  }
  {
    // 61 bytes at version 10: a block; its block id names the shape.
    RecordBytes in = header(1, 0, 8);
    // The count works out as 7 header bytes, six words (24), a position (12), one word (4) and a
    // size (12): 59, plus 2 for the length. The part in the next case makes 46 and has the same
    // subtype 0.
    in.put(uint32_t(2)).put(uint32_t(1)).put(uint32_t(0)).put(uint32_t(3)).put(uint32_t(5)).put(uint32_t(2));
    in.ivec(1, 2, 3).put(uint32_t(0xFF)).ivec(1, 1, 1);
    RecordBytes out = header(1, 31, 8);
    out.put(uint32_t(2)).put(kShapeA).put(uint32_t(2));
    out.put(int16_t(1)).put(int16_t(2)).put(int16_t(3)).put(uint32_t(0xFF));
    out.put(int16_t(1)).put(int16_t(1)).put(int16_t(1));
    cases.push_back({"block child shape of version 10", 10, in.done(), out.done()});
  }
  {
    RecordBytes in = header(1, 0, 9);
    // Number 7 resolves to kShapeB. The byte 0x56 at the end is carried over as it is, and the
    // words 1 and 3 are dropped.
    in.put(uint32_t(2)).put(uint32_t(1)).put(uint32_t(7)).put(uint32_t(3)).put(uint32_t(2));
    in.ivec(-1, 0, 4).put(uint32_t(0xEE)).put(uint8_t(0x56));
    RecordBytes out = header(1, 32, 9);
    out.put(uint32_t(2)).put(kShapeB).put(uint32_t(2));
    out.put(int16_t(-1)).put(int16_t(0)).put(int16_t(4)).put(uint32_t(0xEE)).put(uint8_t(0x56));
    cases.push_back({"part child shape of version 10", 10, in.done(), out.done()});
  }
  {
    RecordBytes in = header(1, 31, 4);
    // Components are cut to 16 bits and not clamped: 300 and -2 fit, while 70000 becomes 70000 -
    // 65536 = 4464.
    in.put(uint32_t(2)).put(kShapeA).put(uint32_t(2)).ivec(300, -2, 70000).put(uint32_t(1)).ivec(1, 2, 3);
    RecordBytes out = header(1, 31, 4);
    out.put(uint32_t(2)).put(kShapeA).put(uint32_t(2)).put(int16_t(300)).put(int16_t(-2)).put(int16_t(4464));
    out.put(uint32_t(1)).put(int16_t(1)).put(int16_t(2)).put(int16_t(3));
    cases.push_back({"child shape of version 24", 24, in.done(), out.done()});
  }
  {
    RecordBytes in = header(1, 32, 4);
    in.put(uint32_t(2)).put(kShapeA).put(uint32_t(2)).put(int16_t(1)).put(int16_t(2)).put(int16_t(3));
    in.put(uint32_t(1)).put(uint8_t(0x56));
    // From version 25 on the positions already have 16 bits, so the same bytes serve as input and
    // expected output.
    const std::vector<uint8_t> same = in.done();
    cases.push_back({"child shape of version 25", 25, same, same});
  }
  {
    RecordBytes in = header(2, 4, 3);
    // Key 3 is dropped, and of the five numbered words 4 and 5 stay after the uuid and 1 moves to
    // the end. Words 2 and 3 leave the record; the version 11 save further down finds that 2 again
    // in the spring's controller.
    in.put(uint32_t(10)).put(uint32_t(11)).put(uint32_t(3)).put(kShapeA);
    for (uint32_t u = 1; u <= 5; ++u)
      in.put(u);
    in.ivec(1, 1, 1).ivec(2, 2, 2).ivec(1, 0, 0).ivec(0, 1, 0).ivec(0, 0, -1).ivec(0, 0, 1);
    RecordBytes out = header(2, 4, 3);
    out.put(uint32_t(10)).put(uint32_t(11)).put(kShapeA).put(uint32_t(4)).put(uint32_t(5));
    out.ivec(1, 1, 1).ivec(2, 2, 2).put(uint8_t(0x65)).put(uint8_t(0x71)).put(uint32_t(1));
    cases.push_back({"spring joint of version 11", 11, in.done(), out.done()});
  }
  {
    RecordBytes in = header(2, 28, 3);
    // The word 0xAA is dropped and 0xBB kept.
    in.put(uint32_t(10)).put(uint32_t(11)).put(uint32_t(0xAA)).put(uint32_t(0xBB));
    RecordBytes out = header(2, 28, 3);
    out.put(uint32_t(10)).put(uint32_t(11)).put(uint32_t(0xBB));
    cases.push_back({"piston joint of version 19", 19, in.done(), out.done()});
  }
  {
    RecordBytes in = header(2, 28, 3);
    in.put(uint32_t(10)).put(uint32_t(11)).put(uint32_t(0xAA)).put(uint32_t(0xBB));
    // These are the same bytes as in the case before, but read as version 20 they are current and
    // stay. The version given to the upgrade decides, not the look of the record.
    const std::vector<uint8_t> same = in.done();
    cases.push_back({"piston joint of version 20", 20, same, same});
    RecordBytes rotational = header(2, 41, 3);
    // A joint subtype without a change at these versions is copied as it is.
    rotational.put(uint32_t(10)).put(uint32_t(11)).put(uint32_t(0xAA));
    const std::vector<uint8_t> kept = rotational.done();
    cases.push_back({"generic rotational joint of version 12", 12, kept, kept});
  }
  {
    // Before 12 a controller was its child shape's: it gets the shape as host.
    RecordBytes in = header(3, 10, 12);
    // The record's own id 12 becomes the host id, with host type 1. A byte 1 is added after 99,
    // and the link counts 1 and 0 shrink from words to bytes.
    in.put(uint32_t(99)).put(uint32_t(1)).put(uint32_t(0x42)).put(uint32_t(0)).put(uint8_t(7));
    RecordBytes out = header(3, 10, 12);
    out.put(uint32_t(12)).put(uint8_t(1));
    out.put(uint32_t(99)).put(uint8_t(1)).put(uint8_t(1)).put(uint32_t(0x42)).put(uint8_t(0)).put(uint8_t(7));
    cases.push_back({"button controller of version 11", 11, in.done(), out.done()});
  }
  {
    RecordBytes in = header(3, 23, 13);
    // No joint was upgraded beforehand, so there is no stiffness for key 13. The controller gets
    // the value 2 as its last byte, and the missing joint is reported as one assertion.
    in.put(uint32_t(50)).put(uint8_t(2));
    in.put(uint32_t(13)).put(uint32_t(3)).put(uint8_t(2)).put(uint32_t(0)).put(uint32_t(0));
    RecordBytes out = header(3, 23, 13);
    out.put(uint32_t(50)).put(uint8_t(2));
    out.put(uint32_t(3)).put(uint8_t(2)).put(uint8_t(0)).put(uint8_t(0)).put(uint8_t(2));
    cases.push_back({"spring controller of version 11 without its joint", 11, in.done(), out.done(), 1});
  }
  // The second byte goes up by one. From 40 it carries: 10 and 40 become 11 and 1. At 59 there is
  // no room to carry, so 59 and 40 stay as they are. 0xC5 lies above 40 and simply becomes 0xC6.
  for (const auto& [s, t, s2, t2] : {std::tuple<uint8_t, uint8_t, uint8_t, uint8_t>{10, 40, 11, 1},
                                     {59, 40, 59, 40},
                                     {3, 5, 3, 6},
                                     {3, 0xC5, 3, 0xC6}}) {
    RecordBytes in = header(3, 21, 14);
    in.put(uint32_t(1)).put(uint8_t(1)).put(uint32_t(4)).put(uint8_t(2)).put(uint16_t(0));
    in.put(uint32_t(0)).put(uint32_t(0)).put(s).put(t);
    RecordBytes out = header(3, 21, 14);
    out.put(uint32_t(1)).put(uint8_t(1)).put(uint32_t(4)).put(uint8_t(2)).put(uint16_t(0));
    out.put(uint8_t(0)).put(uint8_t(0)).put(s2).put(t2);
    cases.push_back({"timer controller of version 20", 20, in.done(), out.done()});
  }
  {
    // The oldest thrusters gain the level table, which version 20 drops again with the word ahead.
    RecordBytes in = header(3, 13, 22);
    // Of the seven words 0x11, 0x22 and 0x33 survive, 0x44 and 0x55 do not, and the two zero
    // counts become bytes. The host is the record's own id 22, and the last byte, 3, is new.
    for (uint32_t u : {0x11u, 0x22u, 0x33u, 0x44u, 0x55u, 0u, 0u})
      in.put(u);
    RecordBytes out = header(3, 13, 22);
    out.put(uint32_t(22)).put(uint8_t(1));
    out.put(uint32_t(0x11)).put(uint8_t(1)).put(uint32_t(0x22)).put(uint32_t(0x33));
    out.put(uint8_t(0)).put(uint8_t(0)).put(uint8_t(3));
    cases.push_back({"thruster controller of version 6", 6, in.done(), out.done()});
  }
  // Both motor subtypes share one layout across these versions, so the same input is tried as
  // subtype 5 at version 19 and as subtype 6 at version 12.
  for (const auto& [uSubType, iVersion] : {std::pair<uint8_t, int32_t>{5, 19}, {6, 12}}) {
    // Motors drop their old pairs; the low byte of their last word stays.
    RecordBytes in = header(3, uSubType, 30);
    in.put(uint32_t(7)).put(uint8_t(1));
    // 0xDEAD marks the leading word that has to go. The count 1 with its pair 0xA and 0xB goes as
    // well, and the link counts after it become bytes.
    in.put(uint32_t(0xDEAD))
        .put(uint32_t(0x10))
        .put(uint8_t(2))
        .put(uint32_t(1))
        .put(uint32_t(0xA))
        .put(uint32_t(0xB));
    in.put(uint32_t(1))
        .put(uint32_t(0x42))
        .put(uint32_t(1))
        .put(uint32_t(0x99))
        .bit(true)
        .put(uint32_t(0x1FF));
    RecordBytes out = header(3, uSubType, 30);
    out.put(uint32_t(7)).put(uint8_t(1));
    out.put(uint32_t(0x10))
        .put(uint8_t(2))
        .put(uint8_t(1))
        .put(uint32_t(0x42))
        .put(uint8_t(1))
        .put(uint32_t(0x99));
    // 0x1FF does not fit a byte and keeps only its low eight bits, 0xFF.
    out.bit(true).put(uint8_t(0xFF));
    cases.push_back({uSubType == 5 ? "electric motor of version 19" : "petrol motor of version 12", iVersion,
                     in.done(), out.done()});
  }
  {
    // Steering links gain a 64-bit value each and the two trailing words become one zero.
    RecordBytes in = header(3, 8, 31);
    in.put(uint32_t(7)).put(uint8_t(1));
    // The leading word is dropped and the counts 0 and 1 become bytes. The single link, 0x77 with
    // its bit, is followed by eight new zero bytes, and the words 1 and 2 at the end become one
    // zero word.
    in.put(uint32_t(0xDEAD)).put(uint32_t(0x10)).put(uint8_t(3)).put(uint32_t(0));
    in.put(uint32_t(1)).put(uint32_t(0x77)).bit(false).put(uint32_t(0x55)).put(uint32_t(1)).put(uint32_t(2));
    RecordBytes out = header(3, 8, 31);
    out.put(uint32_t(7)).put(uint8_t(1));
    out.put(uint32_t(0x10)).put(uint8_t(3)).put(uint8_t(0)).put(uint8_t(1)).put(uint32_t(0x77)).bit(false);
    out.put(uint64_t(0)).put(uint32_t(0x55)).put(uint32_t(0));
    cases.push_back({"steering of version 15", 15, in.done(), out.done()});
  }
  {
    // A sensor of 9 to 11 has no host fields; 12 to 17 gains a colour mode and colour, and at 20
    // its range byte joins the colour word.
    const auto sensorOut = [](uint32_t uHostId, uint32_t uColour) {
      // The sensors of versions 9, 15 and 18 must all arrive at this record; only the host id and
      // the combined colour word differ between them.
      RecordBytes out = header(3, 12, 32);
      out.put(uHostId).put(uint8_t(1));
      out.put(uint32_t(5)).put(uint8_t(1)).put(uint8_t(1)).put(uint32_t(0x42)).put(uint8_t(0));
      out.put(uint32_t(uColour)).bit(true).bit(false).bit(false).bit(true);
      return out.done();
    };
    RecordBytes v9 = header(3, 12, 32);
    // Range 7 moves into the top byte of the colour word, 7 << 24 = 0x07000000, since this version
    // has no colour. The host is the sensor's own id 32. The third of the four bits in the result
    // is new and false.
    v9.put(uint32_t(5)).put(uint32_t(1)).put(uint32_t(0x42)).put(uint32_t(0)).put(uint8_t(7));
    v9.bit(true).bit(false).bit(true);
    cases.push_back({"sensor of version 9", 9, v9.done(), sensorOut(32, 0x07000000)});
    RecordBytes v15 = header(3, 12, 32);
    v15.put(uint32_t(7)).put(uint8_t(1));
    v15.put(uint32_t(1))
        .put(uint32_t(5))
        .put(uint8_t(1))
        .put(uint32_t(1))
        .put(uint32_t(0x42))
        .put(uint32_t(0));
    v15.put(uint8_t(7)).bit(true).bit(false).bit(true);
    cases.push_back({"sensor of version 15", 15, v15.done(), sensorOut(7, 0x07000000)});
    RecordBytes v18 = header(3, 12, 32);
    // Here the record has its own colour, 0xFFABCDEF. The range replaces the top byte and leaves
    // the rest, giving 0x07ABCDEF, and the bits keep their order.
    v18.put(uint32_t(7)).put(uint8_t(1));
    v18.put(uint32_t(1))
        .put(uint32_t(5))
        .put(uint8_t(1))
        .put(uint32_t(1))
        .put(uint32_t(0x42))
        .put(uint32_t(0));
    v18.put(uint8_t(7)).bit(true).bit(false).bit(false).put(uint32_t(0xFFABCDEF)).bit(true);
    cases.push_back({"sensor of version 18", 18, v18.done(), sensorOut(7, 0x07ABCDEF)});
  }
  {
    // The oldest sensor layout gains its range and flags before the later stages.
    RecordBytes in = header(3, 12, 36);
    // This layout has no range, so the upgrade supplies 10, seen as 0x0A in the top byte of the
    // colour word. The word 0x99 is dropped, and of the four closing bits only one has a source in
    // the record.
    in.put(uint32_t(5)).put(uint32_t(0x99)).put(uint32_t(1)).put(uint32_t(0x42)).put(uint32_t(0)).bit(true);
    RecordBytes out = header(3, 12, 36);
    out.put(uint32_t(36)).put(uint8_t(1));
    out.put(uint32_t(5)).put(uint8_t(1)).put(uint8_t(1)).put(uint32_t(0x42)).put(uint8_t(0));
    out.put(uint32_t(0x0A000000)).bit(true).bit(true).bit(false).bit(true);
    cases.push_back({"sensor of version 8", 8, in.done(), out.done()});
  }
  {
    // A thruster of 7 to 19 loses its stored level table.
    RecordBytes in = header(3, 13, 37);
    in.put(uint32_t(7)).put(uint8_t(1));
    // The leading word goes, and so do the table's count 1 and its two words. The two zero words
    // after it are link counts and shrink to bytes; the closing 3 stays.
    in.put(uint32_t(0xDEAD)).put(uint32_t(0x11)).put(uint8_t(1)).put(uint32_t(0x22)).put(uint32_t(0x33));
    in.put(uint8_t(1)).put(uint32_t(0x450AE385)).put(uint32_t(0x426D096C)).put(uint32_t(0)).put(uint32_t(0));
    in.put(uint8_t(3));
    RecordBytes out = header(3, 13, 37);
    out.put(uint32_t(7)).put(uint8_t(1));
    out.put(uint32_t(0x11))
        .put(uint8_t(1))
        .put(uint32_t(0x22))
        .put(uint32_t(0x33))
        .put(uint8_t(0))
        .put(uint8_t(0));
    out.put(uint8_t(3));
    cases.push_back({"thruster of version 15", 15, in.done(), out.done()});
  }
  {
    RecordBytes in = header(3, 21, 38);
    in.put(uint32_t(7)).put(uint8_t(1));
    // The two characters with their 16-bit length sit between the fixed fields and the links, so
    // they have to be carried over for the rest to line up. The last byte rises from 5 to 6, as in
    // the timers of version 20.
    in.put(uint32_t(0xDEAD))
        .put(uint32_t(1))
        .put(uint8_t(1))
        .put(uint16_t(2))
        .put(uint8_t('a'))
        .put(uint8_t('b'));
    in.put(uint32_t(1)).put(uint32_t(0x42)).put(uint32_t(0)).put(uint8_t(3)).put(uint8_t(5));
    RecordBytes out = header(3, 21, 38);
    out.put(uint32_t(7)).put(uint8_t(1));
    out.put(uint32_t(1)).put(uint8_t(1)).put(uint16_t(2)).put(uint8_t('a')).put(uint8_t('b'));
    out.put(uint8_t(1)).put(uint32_t(0x42)).put(uint8_t(0)).put(uint8_t(3)).put(uint8_t(6));
    cases.push_back({"timer of version 19", 19, in.done(), out.done()});
  }
  {
    // A script controller of 21 gains the flags of its joint links, then its data version.
    RecordBytes in = header(3, 27, 39);
    in.put(uint32_t(7)).put(uint8_t(1));
    // The first link list holds 0x42 and the second 0x43. Only the second gets a flag, the false
    // bit right after it. The 16-bit 1 goes in ahead of the lists, and a zero byte closes the
    // record.
    in.put(uint32_t(1))
        .put(uint8_t(1))
        .put(uint8_t(1))
        .put(uint32_t(0x42))
        .put(uint8_t(1))
        .put(uint32_t(0x43));
    in.bit(true).put(uint32_t(0x12345678));
    RecordBytes out = header(3, 27, 39);
    out.put(uint32_t(7)).put(uint8_t(1));
    out.put(uint32_t(1)).put(uint8_t(1)).put(uint16_t(1)).put(uint8_t(1)).put(uint32_t(0x42)).put(uint8_t(1));
    out.put(uint32_t(0x43)).bit(false).bit(true).put(uint32_t(0x12345678)).put(uint8_t(0));
    cases.push_back({"script controller of version 21", 21, in.done(), out.done()});
  }
  {
    // A spot light kept its host fields before 12 and drops its last byte at 20.
    RecordBytes in = header(3, 25, 33);
    // Unlike the button of version 11, this record already names host 40, so the upgrade must keep
    // it and not put in the light's own id 33.
    in.put(uint32_t(40)).put(uint8_t(1));
    in.put(uint32_t(0xDEAD)).put(uint32_t(9)).put(uint8_t(2)).put(uint32_t(0)).put(uint32_t(0));
    in.put(uint32_t(0xFFAA00)).put(uint8_t(0x30)).put(uint8_t(0x77));
    RecordBytes out = header(3, 25, 33);
    out.put(uint32_t(40)).put(uint8_t(1));
    out.put(uint32_t(9))
        .put(uint8_t(2))
        .put(uint8_t(0))
        .put(uint8_t(0))
        .put(uint32_t(0xFFAA00))
        .put(uint8_t(0x30));
    cases.push_back({"spot light of version 11", 11, in.done(), out.done()});
  }
  {
    // A tone of version 8 gains its volume.
    RecordBytes in = header(3, 16, 34);
    // The host becomes the tone's own id 34. The two zero counts shrink to bytes, and the added
    // volume is 50.
    in.put(uint32_t(3)).put(uint32_t(0)).put(uint32_t(0)).put(uint8_t(0x12)).put(uint32_t(0x1234));
    RecordBytes out = header(3, 16, 34);
    out.put(uint32_t(34)).put(uint8_t(1));
    out.put(uint32_t(3))
        .put(uint8_t(1))
        .put(uint8_t(0))
        .put(uint8_t(0))
        .put(uint8_t(0x12))
        .put(uint32_t(0x1234));
    out.put(uint8_t(50));
    cases.push_back({"tone of version 8", 8, in.done(), out.done()});
  }
  {
    // A logic controller of 19 loses its leading word; at 21 it is current.
    RecordBytes in = header(3, 20, 35);
    in.put(uint32_t(7)).put(uint8_t(1));
    // 0xDEAD is the leading word to be lost; after that only the two link counts change, from four
    // bytes to one.
    in.put(uint32_t(0xDEAD))
        .put(uint32_t(1))
        .put(uint8_t(2))
        .put(uint32_t(1))
        .put(uint32_t(0x42))
        .put(uint32_t(0));
    in.put(uint8_t(3));
    RecordBytes out = header(3, 20, 35);
    out.put(uint32_t(7)).put(uint8_t(1));
    out.put(uint32_t(1)).put(uint8_t(2)).put(uint8_t(1)).put(uint32_t(0x42)).put(uint8_t(0)).put(uint8_t(3));
    const std::vector<uint8_t> current = out.done();
    cases.push_back({"logic controller of version 19", 19, in.done(), current});
    cases.push_back({"logic controller of version 21", 21, current, current});
    // A link count that runs past the record is reported; what was there is kept.
    RecordBytes overrun = header(3, 20, 35);
    overrun.put(uint32_t(7)).put(uint8_t(1));
    // The count says 3, but only one link follows. The upgraded record states the count it really
    // holds, 1, gives the missing second list a count of 0, and one assertion is reported.
    overrun.put(uint32_t(1)).put(uint8_t(2)).put(uint32_t(3)).put(uint32_t(0x42));
    RecordBytes kept = header(3, 20, 35);
    kept.put(uint32_t(7)).put(uint8_t(1));
    kept.put(uint32_t(1)).put(uint8_t(2)).put(uint8_t(1)).put(uint32_t(0x42)).put(uint8_t(0));
    cases.push_back(
        {"logic controller of version 20 whose count overruns", 20, overrun.done(), kept.done(), 1});
  }
  {
    RecordBytes in = header(3, 27, 15);
    // Without joint links there are no flags to add, so this version gains only the 16-bit 1 and
    // the closing zero byte.
    in.put(uint32_t(1)).put(uint8_t(1)).put(uint32_t(4)).put(uint8_t(2)).put(uint8_t(0)).put(uint8_t(0));
    in.bit(true).put(uint32_t(0x12345678));
    RecordBytes out = header(3, 27, 15);
    out.put(uint32_t(1)).put(uint8_t(1)).put(uint32_t(4)).put(uint8_t(2)).put(uint16_t(1)).put(uint8_t(0));
    out.put(uint8_t(0)).bit(true).put(uint32_t(0x12345678)).put(uint8_t(0));
    cases.push_back({"script controller of version 23", 23, in.done(), out.done()});
  }
  {
    RecordBytes in = header(4, 26, 16);
    // The 13 bytes ahead of the item count disappear. The count shrinks to 16 bits and is followed
    // by 0xFFFF; each item gets a word of all ones, and its amount is cut to 16 bits, so 70000 is
    // stored as 4464. A 16-bit zero ends the record.
    in.put(uint32_t(1)).put(uint8_t(2)).put(uint64_t(3)).put(uint32_t(2));
    in.put(kShapeA).put(uint32_t(5)).put(kShapeB).put(uint32_t(70000));
    RecordBytes out = header(4, 26, 16);
    out.put(uint16_t(2)).put(uint16_t(0xFFFF));
    out.put(kShapeA).put(uint32_t(0xFFFFFFFF)).put(uint16_t(5));
    out.put(kShapeB).put(uint32_t(0xFFFFFFFF)).put(uint16_t(70000 & 0xFFFF)).put(uint16_t(0));
    cases.push_back({"container of version 14", 14, in.done(), out.done()});
    // A container older than version 14 has no successor: the empty expected record means that
    // nothing of it may be written, not even a length.
    RecordBytes old = header(4, 26, 17);
    old.put(uint32_t(1));
    cases.push_back({"container of version 13", 13, old.done(), {}});
  }
  {
    RecordBytes in = header(4, 26, 44);
    // Version 22 has the item layout already and lacks only the closing 16-bit zero.
    in.put(uint16_t(1)).put(uint16_t(3)).put(kShapeA).put(uint32_t(7)).put(uint16_t(9));
    RecordBytes out = header(4, 26, 44);
    out.put(uint16_t(1)).put(uint16_t(3)).put(kShapeA).put(uint32_t(7)).put(uint16_t(9)).put(uint16_t(0));
    cases.push_back({"container of version 22", 22, in.done(), out.done()});
    RecordBytes empty = header(4, 26, 45);
    // Without items the count 0, the 0xFFFF and the closing zero still have to be written.
    empty.put(uint32_t(1)).put(uint8_t(2)).put(uint64_t(3)).put(uint32_t(0));
    RecordBytes emptyOut = header(4, 26, 45);
    emptyOut.put(uint16_t(0)).put(uint16_t(0xFFFF)).put(uint16_t(0));
    cases.push_back({"empty container of version 18", 18, empty.done(), emptyOut.done()});
    // From version 20 on a tool holds a single word. The case after this block shows the first of
    // its two words being dropped at version 19.
    RecordBytes tool = header(8, 1, 46);
    tool.put(uint32_t(0xBB));
    const std::vector<uint8_t> same = tool.done();
    cases.push_back({"tool of version 20", 20, same, same});
  }
  {
    RecordBytes in = header(8, 1, 18);
    in.put(uint32_t(0xAA)).put(uint32_t(0xBB));
    RecordBytes out = header(8, 1, 18);
    out.put(uint32_t(0xBB));
    cases.push_back({"tool of version 19", 19, in.done(), out.done()});
  }
  {
    // Builds both forms of a unit from the same fields. The newer one has an extra zero word just
    // before the point count, and since one point follows, the insertion must not damage what
    // comes after it.
    const auto unit = [](RecordBytes bytes, bool bNew) {
      bytes.bytes(std::vector<uint8_t>(11, 0x11)).put(kShapeA).put(uint16_t(3)).ivec(1, 2, 3);
      bytes.put(uint32_t(4)).put(uint32_t(5));
      if (bNew) bytes.put(uint32_t(0));
      bytes.put(uint32_t(1)).ivec(7, 8, 9);
      return bytes.done();
    };
    cases.push_back(
        {"unit of version 26", 26, unit(header(11, 1, 19), false), unit(header(11, 1, 19), true)});
    const std::vector<uint8_t> same = unit(header(11, 1, 19), true);
    cases.push_back({"unit of version 27", 27, same, same});
  }
  return cases;
}

TEST(BlobUpgrade, EachStageOnOldObjectRecords) {
  // Each case gets its own log capture and upgrader, so settings that a joint leaves behind cannot
  // reach a controller in a later case.
  for (const ObjectCase& c : objectCases()) {
    LogCapture console{LogCapture::Asserts::Apart};
    DatabaseBlobUpgrader upgrader(c.iVersion, {{5, kShapeA}, {7, kShapeB}});
    BitStream in = streamOf(framed16(c.input));
    BitStream out;
    upgrader.upgradeObjectBlobs(c.iVersion, in, out);
    // A dropped record must leave the stream empty; framing an empty vector would instead expect a
    // bare length of 2.
    const std::vector<uint8_t> expected = c.expected.empty() ? std::vector<uint8_t>{} : framed16(c.expected);
    EXPECT_EQ(streamBytes(out), expected) << c.szName;
    EXPECT_EQ(console.asserts().size(), c.uAsserts) << c.szName;
    if (c.szLog) {
      EXPECT_TRUE(console.contains(c.szLog)) << c.szName;
    }
  }
}

TEST(BlobUpgrade, RecordsAfterAnUpgradedOneStayInPlaceAndCurrentRecordsPassUnchanged) {
  LogCapture console{LogCapture::Asserts::Apart};
  const std::vector<ObjectCase> cases = objectCases();
  std::vector<uint8_t> input;
  std::vector<uint8_t> expected;
  for (const ObjectCase& c : cases) {
    // One stream can hold records of only one version. Version 10 offers three: a bearing joint, a
    // block and a part, and their lengths change, so each following record has to be found behind
    // a neighbour of another size.
    if (c.iVersion != 10) continue;
    const std::vector<uint8_t> framedIn = framed16(c.input);
    input.insert(input.end(), framedIn.begin(), framedIn.end());
    const std::vector<uint8_t> framedOut = framed16(c.expected);
    expected.insert(expected.end(), framedOut.begin(), framedOut.end());
  }
  DatabaseBlobUpgrader upgrader(10, {{5, kShapeA}, {7, kShapeB}});
  BitStream in = streamOf(input);
  BitStream out;
  upgrader.upgradeObjectBlobs(10, in, out);
  EXPECT_EQ(streamBytes(out), expected);

  // A current stream is copied byte for byte.
  BitStream current = streamOf(expected);
  BitStream copy;
  // At version 27 no stage applies, so the upgraded stream goes through a second time without a
  // change. No shape map is needed for that.
  DatabaseBlobUpgrader(27).upgradeObjectBlobs(27, current, copy);
  EXPECT_EQ(streamBytes(copy), expected);
}

TEST(BlobUpgrade, ARecordThatOutgrowsItsFrameIsLeftOutAndTheNextIsKept) {
  LogCapture console{LogCapture::Asserts::Apart};
  // A unit of 65534 bytes grows by 4 at version 27: more than a record length can say.
  const auto unit = [](uint32_t uId, uint32_t uPoints) {
    // Without points a record has 60 bytes: 7 header, 11 filler, 16 uuid, 2 + 12 + 8 fields and a
    // 4-byte count. Each point adds 12.
    RecordBytes bytes = header(11, 1, uId);
    bytes.bytes(std::vector<uint8_t>(11, 0x11)).put(kShapeA).put(uint16_t(3)).ivec(1, 2, 3);
    bytes.put(uint32_t(4)).put(uint32_t(5)).put(uPoints);
    for (uint32_t i = 0; i < uPoints; ++i)
      bytes.ivec(int32_t(i), 0, 0);
    return bytes.done();
  };
  // 60 + 5456 * 12 = 65532, and with the length 65534. The word that version 27 adds makes it
  // 65538, above the 65535 that 16 bits can hold.
  const std::vector<uint8_t> big = unit(19, 5456);
  ASSERT_EQ(big.size() + 2, 65534u);
  const std::vector<uint8_t> small = unit(20, 1);
  RecordBytes input;
  input.bytes(framed16(big)).bytes(framed16(small));
  DatabaseBlobUpgrader upgrader(26, {});
  BitStream in = streamOf(input.done());
  BitStream out;
  upgrader.upgradeObjectBlobs(26, in, out);
  const std::vector<uint8_t> bytes = streamBytes(out);
  // What remains is the small unit alone: its record, the 2-byte length and the 4 bytes it gained.
  ASSERT_EQ(bytes.size(), small.size() + 2 + 4);
  // The id follows 2 length bytes and 3 header bytes, so it fills bytes 5 to 8 with the lowest
  // byte last.
  EXPECT_EQ(bytes[8], 20); // the last byte of the small unit's id
  EXPECT_TRUE(console.contains("more than a record can hold"));
}

TEST(BlobUpgrade, AShapeOfANumberedSaveWithoutAUuidEndsTheUpgrade) {
  LogCapture console{LogCapture::Asserts::Apart};
  for (const ObjectCase& c : objectCases()) {
    if (c.iVersion > 10) continue;
    // Type 1 selects the child shapes, the records whose shape number has to be looked up.
    if (c.input[0] != 1) continue;
    // The shape map is empty and the version is fixed at 10, whatever version the case was written
    // for.
    DatabaseBlobUpgrader upgrader(10, {});
    BitStream in = streamOf(framed16(c.input));
    BitStream out;
    try {
      upgrader.upgradeObjectBlobs(10, in, out);
      // Reached only if the upgrade returns normally. Another exception type would pass the catch
      // below and fail the test as well.
      ADD_FAILURE() << c.szName;
    } catch (const UpgradeFailedException& e) {
      // The message is compared only up to its number, because the cases name different shapes.
      EXPECT_NE(std::string(e.what()).find("Missing UUID for Shape ID "), std::string::npos) << e.what();
    }
  }
}

TEST(BlobUpgrade, JointsLeaveTheirSettingsForTheirControllers) {
  LogCapture console{LogCapture::Asserts::Apart};
  // The joints and both controllers go through this one upgrader. It remembers the joint settings
  // between calls, so the joints have to be upgraded first.
  DatabaseBlobUpgrader upgrader(15, {});
  // A spring of version 15 keeps its stiffness, a bearing its mode and its two values (the first
  // bearing of a key wins).
  RecordBytes joints;
  {
    RecordBytes spring = header(2, 4, 3);
    // Key 33 is what the controller will refer to, and the closing byte 9 is the stiffness. It
    // differs from the 2 a controller gets when its joint is unknown.
    spring.put(uint32_t(10))
        .put(uint32_t(11))
        .put(uint32_t(33))
        .put(kShapeA)
        .put(uint32_t(4))
        .put(uint32_t(5));
    spring.ivec(1, 1, 1).ivec(2, 2, 2).put(uint8_t(0x65)).put(uint8_t(0x71)).put(uint32_t(1)).put(uint8_t(9));
    joints.bytes(framed16(spring.done()));
    // Two bearings share key 44 with modes 6 and 8; the map must still say 6 afterwards.
    for (uint32_t uMode : {6u, 8u}) {
      RecordBytes bearing = header(2, 3, 4);
      bearing.put(uint32_t(10))
          .put(uint32_t(11))
          .put(uint32_t(44))
          .put(kShapeA)
          .put(uint32_t(4))
          .put(uint32_t(5));
      bearing.ivec(1, 1, 1).ivec(2, 2, 2).put(uint8_t(0x65)).put(uint8_t(0x71)).put(uint32_t(1));
      bearing.put(uMode).put(uint64_t(100)).put(uint64_t(200));
      joints.bytes(framed16(bearing.done()));
    }
  }
  BitStream in = streamOf(joints.done());
  BitStream out;
  upgrader.upgradeObjectBlobs(15, in, out);
  ASSERT_EQ(upgrader.getSpringStiffnessMap().count(33), 1u);
  EXPECT_EQ(upgrader.getSpringStiffnessMap().at(33), 9);
  ASSERT_EQ(upgrader.getRotationalJointMap().count(44), 1u);
  EXPECT_EQ(upgrader.getRotationalJointMap().at(44).uMode, 6u);

  // The spring controller driving joint 33 takes the stiffness; no assertion.
  RecordBytes controller = header(3, 23, 20);
  // Host 3 and its type come first, then the controller's own id 20 and the joint key 33. The zero
  // words are its two link counts.
  controller.put(uint32_t(3)).put(uint8_t(2)).put(uint32_t(20)).put(uint32_t(33)).put(uint8_t(2));
  controller.put(uint32_t(0)).put(uint32_t(0));
  BitStream cin = streamOf(framed16(controller.done()));
  BitStream cout;
  upgrader.upgradeObjectBlobs(15, cin, cout);
  const std::vector<uint8_t> bytes = streamBytes(cout);
  ASSERT_FALSE(bytes.empty());
  // The stiffness is appended as the last byte. A 2 here would mean that the joint was not found.
  EXPECT_EQ(bytes.back(), 9);
  EXPECT_TRUE(console.asserts().empty());

  // A sequence driving bearing 44 takes the bearing's mode and values; its counts become bytes.
  RecordBytes sequence = header(3, 9, 21);
  // The word 0xA is to be dropped. The links to 70 and 71 stay as they are, and the entry naming
  // 44 is the one that finds the bearing's settings.
  sequence.put(uint32_t(44)).put(uint8_t(2)).put(uint32_t(0xA)).put(uint32_t(0xB)).put(uint8_t(0xC));
  sequence.put(uint32_t(1))
      .put(uint32_t(70))
      .put(uint32_t(1))
      .put(uint32_t(71))
      .put(uint32_t(72))
      .put(uint32_t(73));
  sequence.put(uint32_t(1)).put(uint32_t(44)).put(uint32_t(1)).put(uint32_t(81)).put(uint32_t(82));
  sequence.put(uint32_t(83)).put(uint32_t(84)).put(uint32_t(85)).bit(true);
  sequence.put(uint32_t(0xD)).put(uint32_t(0xE)).put(uint32_t(0xF)).put(uint32_t(0x10)).put(uint64_t(0x11));
  RecordBytes expected = header(3, 9, 21);
  expected.put(uint32_t(44)).put(uint8_t(2)).put(uint32_t(0xB)).put(uint8_t(0xC));
  expected.put(uint8_t(1))
      .put(uint32_t(70))
      .put(uint8_t(1))
      .put(uint32_t(71))
      .put(uint32_t(72))
      .put(uint32_t(73));
  expected.put(uint8_t(1)).put(uint32_t(44)).put(uint8_t(1)).put(uint32_t(81)).put(uint32_t(82));
  expected.put(uint32_t(83)).put(uint32_t(84)).put(uint32_t(85)).bit(true);
  // The mode and two values go in behind that entry's bit. They appear in reverse order: the
  // bearing stored 100 and then 200, the sequence holds 200 and then 100.
  expected.put(uint32_t(6)).put(uint64_t(200)).put(uint64_t(100));
  // 0xD shrinks from a word to a byte, while the fields after it keep their widths.
  expected.put(uint8_t(0xD)).put(uint32_t(0xE)).put(uint32_t(0xF)).put(uint32_t(0x10)).put(uint64_t(0x11));
  BitStream sin = streamOf(framed16(sequence.done()));
  BitStream sout;
  upgrader.upgradeObjectBlobs(15, sin, sout);
  EXPECT_EQ(streamBytes(sout), framed16(expected.done()));
  EXPECT_TRUE(console.asserts().empty());
}

// ---- keyed data ----

std::vector<uint8_t> rawUuid(std::string_view text) {
  // Gives the sixteen bytes as they lie in the record, for comparing with upgraded keys.
  const Uuid uuid = Uuid::fromString(text);
  return {uuid.m_arrBytes.begin(), uuid.m_arrBytes.end()};
}

// One keyed record and the step to run on it. The steps are static functions, so no upgrader
// object is needed.
struct KeyedCase {
  const char* szName;
  void (*step)(int32_t, BitStream&, BitStream&);
  int32_t iVersion;
  std::vector<uint8_t> input;
  std::vector<uint8_t> expected; // empty: refused
};

std::vector<uint8_t> lz4(const std::vector<uint8_t>& bytes) {
  // LZ4_compressBound gives the worst-case size, so the compression cannot run out of room; the
  // result is then cut to the length actually used.
  std::vector<char> out(size_t(LZ4_compressBound(int(bytes.size()))));
  const int i = LZ4_compress_default(reinterpret_cast<const char*>(bytes.data()), out.data(),
                                     int(bytes.size()), int(out.size()));
  return {out.begin(), out.begin() + i};
}

std::vector<KeyedCase> keyedCases() {
  std::vector<KeyedCase> cases;
  {
    RecordBytes in;
    // Id 7 turns into a 4-byte key with its lowest byte first, and channel 1 becomes a uuid. The
    // word 1 is dropped, world 0 is put in, and the payload keeps its length 2 and its bytes.
    in.put(uint32_t(7))
        .put(uint8_t(1))
        .put(uint8_t(3))
        .put(uint32_t(1))
        .put(uint32_t(2))
        .put(uint16_t(0xABCD));
    RecordBytes out;
    out.bytes(rawUuid("61aa13d7-e715-4153-a269-4d338c0c5bd4")).put(uint16_t(4)).bytes({7, 0, 0, 0});
    out.put(uint16_t(0)).put(uint8_t(3)).put(uint32_t(2)).put(uint16_t(0xABCD));
    cases.push_back({"script data of version 18", &DatabaseBlobUpgrader::upgradeScriptDataRecords, 18,
                     in.done(), out.done()});
  }
  {
    RecordBytes in;
    in.bytes(rawUuid("61aa13d7-e715-4153-a269-4d338c0c5bd4")).put(uint16_t(4)).bytes({7, 0, 0, 0});
    in.put(uint16_t(0)).put(uint8_t(3)).put(uint32_t(1)).put(uint8_t(5));
    // The layout produced by the case above is the current one, so the step has to return it
    // unchanged.
    const std::vector<uint8_t> same = in.done();
    cases.push_back(
        {"script data of version 27", &DatabaseBlobUpgrader::upgradeScriptDataRecords, 27, same, same});
  }
  {
    RecordBytes in;
    // World 1 and flags 3 are kept, and the word 5 between flags and length is dropped.
    in.put(uint32_t(9)).put(uint16_t(1)).put(uint8_t(2)).put(uint8_t(3)).put(uint32_t(5)).put(uint32_t(1));
    in.put(uint8_t(0x33));
    RecordBytes out;
    out.bytes(rawUuid("3ff36c8b-93f7-4428-ae4d-429a6f0cf77d")).put(uint16_t(4)).bytes({9, 0, 0, 0});
    out.put(uint16_t(1)).put(uint8_t(3)).put(uint32_t(1)).put(uint8_t(0x33));
    cases.push_back({"generic data of channel 2 and version 19",
                     &DatabaseBlobUpgrader::upgradeGenericDataRecords, 19, in.done(), out.done()});
  }
  {
    RecordBytes in;
    // At version 25 that extra word is already gone: the length 1 follows the flags directly.
    in.put(uint32_t(9)).put(uint16_t(1)).put(uint8_t(6)).put(uint8_t(3)).put(uint32_t(1)).put(uint8_t(0x33));
    RecordBytes out;
    out.bytes(std::vector<uint8_t>(16, 0)).put(uint16_t(4)).bytes({9, 0, 0, 0});
    out.put(uint16_t(1)).put(uint8_t(3)).put(uint32_t(1)).put(uint8_t(0x33));
    cases.push_back({"generic data of channel 6 and version 25",
                     &DatabaseBlobUpgrader::upgradeGenericDataRecords, 25, in.done(), out.done()});
  }
  {
    RecordBytes entry;
    entry.put(uint32_t(1)).put(uint16_t(1)).put(uint16_t(2));
    // Two cells, near the start and near the end of the grid, hold 4 and must become 249; the
    // sevens around them have to stay.
    std::vector<uint8_t> grid(64, 7);
    grid[3] = 4;
    grid[60] = 4;
    entry.bytes(grid);
    const std::vector<uint8_t> payload = lz4(entry.done());
    RecordBytes in;
    in.put(uint32_t(2))
        .put(uint16_t(0))
        .put(uint8_t(1))
        .put(uint8_t(3))
        .put(uint32_t(payload.size()))
        .bytes(payload);
    grid[3] = 249;
    grid[60] = 249;
    RecordBytes fixed;
    fixed.put(uint32_t(1)).put(uint16_t(1)).put(uint16_t(2)).bytes(grid);
    // The corrected grid is compressed again, and its size may differ from before, so the length
    // field is taken from the new payload.
    const std::vector<uint8_t> fixedPayload = lz4(fixed.done());
    RecordBytes out;
    out.bytes(rawUuid("c52659a0-efd0-4187-85b5-9962dff015a9")).put(uint16_t(4)).bytes({2, 0, 0, 0});
    out.put(uint16_t(0)).put(uint8_t(3)).put(uint32_t(fixedPayload.size())).bytes(fixedPayload);
    cases.push_back({"generic data of channel 1 and version 24",
                     &DatabaseBlobUpgrader::upgradeGenericDataRecords, 24, in.done(), out.done()});
  }
  {
    RecordBytes in;
    in.put(uint32_t(2)).put(uint16_t(0)).put(uint8_t(4)).put(uint8_t(3)).put(uint32_t(6));
    // Six plain bytes that do not decompress. Such a record is left out of the result instead of
    // being copied as it is.
    in.bytes({1, 2, 3, 4, 5, 6});
    cases.push_back({"player data whose payload is not a block",
                     &DatabaseBlobUpgrader::upgradeGenericDataRecords,
                     25,
                     in.done(),
                     {}});
  }
  // The number ends the new key with its high byte first, in one, two or four bytes: 5 is 05, 300
  // is 01 2C and 70000 is 00 01 11 70. The byte ahead of it changes with the width.
  for (const auto& [uChannel, key] :
       {std::pair<uint32_t, std::vector<uint8_t>>{5, {0x4C, 0x55, 0x41, 0, 0, 0, 1, 8, 5}},
        {300, {0x4C, 0x55, 0x41, 0, 0, 0, 1, 7, 1, 0x2C}},
        {70000, {0x4C, 0x55, 0x41, 0, 0, 0, 1, 6, 0, 1, 0x11, 0x70}}}) {
    RecordBytes in;
    in.put(kShapeA).put(uChannel).put(uint32_t(1)).put(uint8_t(0x44));
    RecordBytes out;
    out.put(kShapeA).put(uint16_t(key.size())).bytes(key).put(uint32_t(1)).put(uint8_t(0x44));
    cases.push_back({"generic data by uuid of version 22",
                     &DatabaseBlobUpgrader::convertGenericDataUuidRecords, 22, in.done(), out.done()});
  }
  {
    RecordBytes in;
    in.put(kShapeA).put(uint16_t(2)).bytes({'a', 'b'}).put(uint32_t(1)).put(uint8_t(0x55));
    // The old uuid is not kept as it is. Its sixteen raw bytes serve as the name from which a new
    // uuid is derived, so the same old uuid gives the same new one on each upgrade.
    const Uuid derived =
        Uuid::generateNamed(Uuid::fromString("bc39cdb5-aaaf-4169-bc02-0bbd994f609b"),
                            std::string_view(reinterpret_cast<const char*>(kShapeA.m_arrBytes.data()), 16));
    RecordBytes out;
    out.bytes({derived.m_arrBytes.begin(), derived.m_arrBytes.end()}).put(uint16_t(2)).bytes({'a', 'b'});
    // Records of this kind had no world and no flags; they get 0xFFFE and 3. The whole save of
    // version 26 below looks for the same pair as 65534 and 3.
    out.put(uint16_t(0xFFFE)).put(uint8_t(3)).put(uint32_t(1)).put(uint8_t(0x55));
    cases.push_back({"script data by uuid of version 26", &DatabaseBlobUpgrader::convertUuidDataRecords, 26,
                     in.done(), out.done()});
  }
  return cases;
}

TEST(BlobUpgrade, EachStageOnOldKeyedRecords) {
  for (const KeyedCase& c : keyedCases()) {
    LogCapture console{LogCapture::Asserts::Apart};
    BitStream in = streamOf(framed32(c.input));
    BitStream out;
    c.step(c.iVersion, in, out);
    // A refused record must leave no bytes behind, but it has to be mentioned in the log.
    const std::vector<uint8_t> expected = c.expected.empty() ? std::vector<uint8_t>{} : framed32(c.expected);
    EXPECT_EQ(streamBytes(out), expected) << c.szName;
    if (c.expected.empty()) {
      EXPECT_TRUE(console.contains("left out")) << c.szName;
    }
  }
}

TEST(BlobUpgrade, PlayerRowsBecomePlayerDataOfTheCurrentForm) {
  LogCapture console{LogCapture::Asserts::Apart};
  RecordBytes rows;
  // Three rows, so that the numbering of the new keys from 0 to 2 can be seen. The ten uuids at
  // the end of each row are not expected in the result.
  for (uint32_t i = 0; i < 3; ++i) {
    RecordBytes row;
    row.put(uint64_t(0x1122334455667788ull + i));
    const float a[3] = {1, 2, 3};
    const float b[3] = {4, 5, 6};
    row.unit(a).unit(b).put(uint32_t(10)).put(uint32_t(11));
    for (int k = 0; k < 10; ++k)
      row.put(kShapeA);
    rows.bytes(framed16(row.done()));
  }
  DatabaseBlobUpgrader upgrader(12, {});
  BitStream in = streamOf(rows.done());
  BitStream players;
  // The conversion takes two steps. The rows first become generic data in the layout of version
  // 19, and the regular generic data step then brings them to the current form.
  upgrader.convertPlayerRows(12, in, players);
  BitStream generic;
  DatabaseBlobUpgrader::upgradeGenericDataRecords(19, players, generic);

  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t uLength = 0;
    // The length only has to be read past; the fields behind it are checked one by one.
    ASSERT_TRUE(generic.Read(uLength));
    BlobDataKey key;
    ASSERT_TRUE(key.read(generic));
    EXPECT_EQ(key.getChannel(), Uuid::fromString("67ce7fe2-f756-4898-b8f0-76080146a358"));
    // The integer key is the row's position and not the 64-bit player value, which moves into the
    // payload.
    EXPECT_EQ(key.getInt(), int32_t(i));
    uint16_t uWorld = 0;
    uint8_t uFlags = 0;
    uint32_t uSize = 0;
    generic.Read(uWorld);
    generic.Read(uFlags);
    generic.Read(uSize);
    EXPECT_EQ(uWorld, 0xFFFF);
    EXPECT_EQ(uFlags, 3);
    std::vector<char> compressed(uSize);
    generic.ReadBytes(compressed.data(), uSize);
    std::vector<char> payload(256);
    // 256 bytes are ample for the expected 54: 2 + 12 + 12 + 8 + 8 + 12. A damaged block gives a
    // negative result, which the assertion below catches before the value is used as a length.
    const int iBytes = LZ4_decompress_safe(compressed.data(), payload.data(), int(uSize), 256);
    RecordBytes expected;
    const float a[3] = {1, 2, 3};
    const float b[3] = {4, 5, 6};
    // The old fields follow a 16-bit zero, the 64-bit value moves from the front to behind them,
    // and three words of all ones close the payload.
    expected.put(uint16_t(0)).unit(a).unit(b).put(uint32_t(10)).put(uint32_t(11));
    expected.put(uint64_t(0x1122334455667788ull + i)).put(uint32_t(0xFFFFFFFF)).put(uint32_t(0xFFFFFFFF));
    expected.put(uint32_t(0xFFFFFFFF));
    ASSERT_GT(iBytes, 0);
    EXPECT_EQ(std::vector<uint8_t>(payload.begin(), payload.begin() + iBytes), expected.done()) << i;
  }
  // Less than one 32-bit length may remain, so no fourth record follows.
  EXPECT_LT(generic.GetNumberOfUnreadBits(), 32u);
}

TEST(BlobUpgrade, ScriptChannelUuids) {
  LogCapture console{LogCapture::Asserts::Apart};
  const Uuid slot5 = Uuid::fromString("70282349-0e5b-46e4-b9b2-608b6561b2ef");
  // Channel 45 does not use the listed uuid itself but one derived from its sixteen bytes. Channel
  // 50 has no entry: it gives a nil uuid and one assertion.
  EXPECT_EQ(
      DatabaseBlobUpgrader::scriptChannelUuid(45),
      Uuid::generateNamed(Uuid::fromString("7aabd00e-cb5f-4e7a-8c88-386bf709b2cf"),
                          std::string_view(reinterpret_cast<const char*>(slot5.m_arrBytes.data()), 16)));
  EXPECT_TRUE(console.asserts().empty());
  EXPECT_TRUE(DatabaseBlobUpgrader::scriptChannelUuid(50).isNil());
  EXPECT_EQ(console.asserts().size(), 1u);
}

// ---- whole saves ----

TEST(SaveUpgrade, BackupNames) {
  std::tm time{};
  // std::tm counts years from 1900 and months from 0, so 125 and 1 mean February 2025. Single
  // digits must appear with a leading zero.
  time.tm_year = 125;
  time.tm_mon = 1;
  time.tm_mday = 3;
  time.tm_hour = 14;
  time.tm_min = 5;
  time.tm_sec = 9;
  // The time goes in front of the last dot of the file name. A dot in a folder name, as in b.c,
  // does not count as an extension, and a save without a folder gets ./Backup.
  const struct {
    const char* szSave;
    const char* szBackup;
  } cases[] = {
      {"Saves/World.db", "Saves/Backup/World_2025-02-03_14-05-09.db"},
      {"Saves/World", "Saves/Backup/World_2025-02-03_14-05-09"},
      {"Saves/my.world.db", "Saves/Backup/my.world_2025-02-03_14-05-09.db"},
      {"/a/b.c/World", "/a/b.c/Backup/World_2025-02-03_14-05-09"},
      {"World.db", "./Backup/World_2025-02-03_14-05-09.db"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DatabaseManager::backupPath(c.szSave, time), c.szBackup) << c.szSave;
}

std::vector<fs::path> backups(const fs::path& folder) {
  std::vector<fs::path> vec;
  // With an error code, a missing Backup folder gives an empty list instead of an exception. The
  // order of the entries is not defined, so tests with several backups compare each one.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder / "Backup", error))
    vec.push_back(entry.path());
  return vec;
}

TEST(SaveUpgrade, ASaveOfVersion26KeepsItsObjectsAndKeyedDataAndIsBackedUp) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  const fs::path path = dir / "World.db";
  RecordBytes body = header(0, 1, 4);
  const float bounds[4] = {0, 10, 0, 10};
  // This body already has the layout of the newest version, so its row can be compared byte for
  // byte after the upgrade.
  body.put(uint16_t(2)).unit(bounds).put(uint16_t(0)).unit(kIdentity).put(1.0f).put(2.0f).put(3.0f);
  body.put(uint8_t(0)).put(uint32_t(0xC));
  RecordBytes harvestable = header(5, 39, 8);
  harvestable.put(uint8_t(255)).put(int32_t(0)).put(int32_t(0)).put(uint16_t(2)).bytes({1, 2, 3});
  RecordBytes unit = header(11, 1, 9);
  // A unit without points in the form of version 26, which lacks the word added at 27.
  unit.bytes(std::vector<uint8_t>(11, 0x11)).put(kShapeA).put(uint16_t(3)).ivec(1, 2, 3);
  unit.put(uint32_t(4)).put(uint32_t(5)).put(uint32_t(0));
  RecordBytes uuidData;
  uuidData.put(kShapeA).put(uint16_t(1)).bytes({'k'}).put(uint32_t(1)).put(uint8_t(0x55));
  const std::vector<uint8_t> bodyRow = body.done();
  {
    OldSave save(path, 26);
    save.insert("INSERT INTO RigidBody (id, worldId, data) VALUES (4, 2, ?)", {}, bodyRow);
    save.insert("INSERT INTO Harvestable VALUES (8, 2, 0, 0, 255, ?)", {}, harvestable.done());
    save.insert("INSERT INTO Unit VALUES (9, 2, 0, 0, ?)", {}, unit.done());
    save.insert("INSERT INTO ScriptDataUuid VALUES (x'01', x'02', ?)", {}, uuidData.done());
  }
  // Read after the inner block has closed the old save and before the manager opens it; the backup
  // must match these bytes.
  const std::vector<uint8_t> original = fileBytes(path);
  DatabaseManager manager;
  ASSERT_TRUE(manager.openSave(path.string(), false));
  sqlite3* pDb = manager.getDatabase()->handle();
  EXPECT_EQ(sqlInt(pDb, "SELECT savegameversion FROM Game"), 27);
  EXPECT_EQ(sqlInt(pDb, "SELECT seed FROM Game"), 77);
  EXPECT_EQ(sqlInt(pDb, "SELECT gametick FROM Game"), 500);
  EXPECT_EQ(sqlBlob(pDb, "SELECT data FROM RigidBody WHERE id = 4"), bodyRow);
  EXPECT_EQ(sqlInt(pDb, "SELECT worldId FROM RigidBody WHERE id = 4"), 2);
  // The test inserted no bounds row, so this one has to come from the bounds inside the body's
  // record.
  EXPECT_EQ(sqlInt(pDb, "SELECT COUNT(*) FROM RigidBodyBounds WHERE id = 4 AND maxX = 10"), 1);
  EXPECT_EQ(sqlInt(pDb, "SELECT size FROM Harvestable WHERE id = 8"), 255);
  // The 4 is the extra word that version 27 gives a unit.
  EXPECT_EQ(sqlBlob(pDb, "SELECT data FROM Unit WHERE id = 9").size(), unit.done().size() + 4);
  EXPECT_EQ(sqlInt(pDb, "SELECT COUNT(*) FROM ScriptData WHERE worldId = 65534 AND flags = 3"), 1);
  // Counters above the stored ids.
  const std::vector<uint8_t> ids = sqlBlob(pDb, "SELECT uniqueIds FROM Game");
  // Here the column holds sixteen 4-byte counters without a count in front, while a normal save
  // writes 68 bytes. Byte 7 is therefore the lowest byte of counter 1.
  ASSERT_EQ(ids.size(), 64u);
  EXPECT_EQ(ids[7], 5); // bodies: 4 + 1
  const std::vector<fs::path> vecBackups = backups(dir.path());
  ASSERT_EQ(vecBackups.size(), 1u);
  EXPECT_EQ(vecBackups[0].extension(), ".db");
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix.
  EXPECT_EQ(vecBackups[0].filename().string().rfind("World_", 0), 0u);
  EXPECT_EQ(fileBytes(vecBackups[0]), original);
  // The upgrade builds the new save under this name, and it must be gone once the upgrade has
  // succeeded.
  EXPECT_FALSE(fs::exists(dir / "World.db.upgrading"));
}

TEST(SaveUpgrade, ASaveOfVersion24KeepsItsToolsAndLeavesItsLaterTablesInTheBackup) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  const fs::path path = dir / "World.db";
  RecordBytes body = header(0, 1, 4);
  const float bounds[4] = {0, 10, 0, 10};
  body.put(uint16_t(2)).unit(bounds).put(uint16_t(0)).unit(kIdentity).put(1.0f).put(2.0f).put(3.0f);
  body.put(uint8_t(0)).put(uint32_t(0xC));
  RecordBytes tool = header(8, 1, 6);
  tool.put(uint32_t(0xBB));
  RecordBytes harvestable = header(5, 39, 8);
  harvestable.put(uint8_t(255)).put(int32_t(0)).put(int32_t(0)).put(uint16_t(2)).bytes({1, 2, 3});
  const std::vector<uint8_t> bodyRow = body.done();
  const std::vector<uint8_t> toolRow = tool.done();
  {
    // Body and tool have the same layout in versions 24 and 27, so both rows must come through
    // unchanged. The harvestable is there to be left behind.
    OldSave save(path, 24);
    save.insert("INSERT INTO RigidBody (id, worldId, data) VALUES (4, 2, ?)", {}, bodyRow);
    save.insert("INSERT INTO Tool VALUES (6, ?)", {}, toolRow);
    save.insert("INSERT INTO Harvestable VALUES (8, 2, 0, 0, 255, ?)", {}, harvestable.done());
  }
  DatabaseManager manager;
  ASSERT_TRUE(manager.openSave(path.string(), false));
  sqlite3* pDb = manager.getDatabase()->handle();
  EXPECT_EQ(sqlInt(pDb, "SELECT savegameversion FROM Game"), 27);
  EXPECT_EQ(sqlBlob(pDb, "SELECT data FROM RigidBody WHERE id = 4"), bodyRow);
  EXPECT_EQ(sqlBlob(pDb, "SELECT data FROM Tool WHERE id = 6"), toolRow);
  EXPECT_EQ(sqlInt(pDb, "SELECT COUNT(*) FROM Harvestable"), 0);
  const std::vector<fs::path> vecBackups = backups(dir.path());
  ASSERT_EQ(vecBackups.size(), 1u);
  sqlite3* pBackup = nullptr;
  // Opened read-only so that the check cannot alter the backup. The harvestable missing from the
  // new save has to be found here.
  ASSERT_EQ(sqlite3_open_v2(vecBackups[0].string().c_str(), &pBackup, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  EXPECT_EQ(sqlInt(pBackup, "SELECT COUNT(*) FROM Harvestable"), 1);
  sqlite3_close(pBackup);
}

TEST(SaveUpgrade, ASaveOfVersion11GainsControllersNumberedAboveEverything) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  const fs::path path = dir / "World";
  {
    // The ids are chosen to collide if numbering is careless: the highest shape and controller id
    // is 41, so converted controllers must start at 42.
    OldSave save(path, 11);
    RecordBytes body = header(0, 1, 1);
    body.put(uint32_t(7));
    matrix(body, 0, 0, 0).put(uint32_t(0));
    save.insert("INSERT INTO RigidBody (id, data) VALUES (1, ?)", {}, body.done());
    // Child shapes 40 (the legacy spot light) and 41, two springs between them.
    for (const auto& [uId, shape] : {std::pair<uint32_t, Uuid>{40, kSpotLight}, {41, kShapeA}}) {
      RecordBytes cs = header(1, 0, uId);
      cs.put(uint32_t(1)).put(uint32_t(0)).put(shape).put(uint32_t(1)).ivec(0, 0, 0).put(uint32_t(0));
      cs.put(uint8_t(0x56));
      save.insert("INSERT INTO ChildShape VALUES (?, 1, ?)", {uId}, cs.done());
    }
    for (uint32_t uJoint : {5u, 6u}) {
      RecordBytes joint = header(2, 4, uJoint);
      // The third word is the joint's key, here equal to its id. Of the words 1 to 5, the 2 is the
      // stiffness that its new controller has to carry.
      joint.put(uint32_t(40)).put(uint32_t(41)).put(uJoint).put(kShapeA);
      for (uint32_t u = 1; u <= 5; ++u)
        joint.put(u);
      joint.ivec(1, 1, 1).ivec(2, 2, 2).ivec(1, 0, 0).ivec(0, 1, 0).ivec(0, 0, -1).ivec(0, 0, 1);
      save.insert("INSERT INTO Joint VALUES (?, 40, 41, ?)", {uJoint}, joint.done());
    }
    // The shape's own button controller, keyed by the shape's id.
    RecordBytes button = header(3, 10, 41);
    button.put(uint32_t(41)).put(uint32_t(0)).put(uint32_t(0)).put(uint8_t(7));
    save.insert("INSERT INTO Controller VALUES (41, 0, 0, ?)", {}, button.done());
  }
  DatabaseManager manager;
  ASSERT_TRUE(manager.openSave(path.string(), false));
  sqlite3* pDb = manager.getDatabase()->handle();
  // One stored button, one controller for each of the two springs and one for the spot light.
  EXPECT_EQ(sqlInt(pDb, "SELECT COUNT(*) FROM Controller"), 4);
  // The springs are numbered first, 42 for joint 5 and 43 for joint 6, with host type 2. The light
  // follows as 44 with host type 1 and shape 40.
  EXPECT_EQ(sqlInt(pDb, "SELECT hostType FROM Controller WHERE id = 42"), 2);
  EXPECT_EQ(sqlInt(pDb, "SELECT hostId FROM Controller WHERE id = 42"), 5);
  EXPECT_EQ(sqlInt(pDb, "SELECT hostId FROM Controller WHERE id = 43"), 6);
  EXPECT_EQ(sqlInt(pDb, "SELECT hostType FROM Controller WHERE id = 44"), 1);
  EXPECT_EQ(sqlInt(pDb, "SELECT hostId FROM Controller WHERE id = 44"), 40);
  // The button keeps id 41 and gets the shape of the same number as its host.
  EXPECT_EQ(sqlInt(pDb, "SELECT hostId FROM Controller WHERE id = 41"), 41);
  // The springs' controllers carry the stiffness their joints had (2 at version 11).
  EXPECT_EQ(sqlBlob(pDb, "SELECT data FROM Controller WHERE id = 42").back(), 2);
  // The spot light's controller ends with the legacy shape's colour and luminance 50.
  const std::vector<uint8_t> vecLight = sqlBlob(pDb, "SELECT data FROM Controller WHERE id = 44");
  ASSERT_GE(vecLight.size(), 5u);
  EXPECT_EQ(std::vector<uint8_t>(vecLight.end() - 5, vecLight.end()),
            (std::vector<uint8_t>{0xDF, 0x7F, 0x00, 0xFF, 50}));
  // The next controller id lies above the converted ones, not just above the stored ones.
  const std::vector<uint8_t> ids = sqlBlob(pDb, "SELECT uniqueIds FROM Game");
  ASSERT_EQ(ids.size(), 64u);
  // Bytes 16 to 19 are counter 4 of the sixteen, highest byte first. The expected 45 is one above
  // the light's controller.
  const uint32_t uNextController =
      uint32_t(ids[16]) << 24 | uint32_t(ids[17]) << 16 | uint32_t(ids[18]) << 8 | uint32_t(ids[19]);
  EXPECT_EQ(uNextController, 45u);
  EXPECT_EQ(sqlInt(pDb, "SELECT COUNT(*) FROM ChildShape"), 2);
  EXPECT_EQ(backups(dir.path()).size(), 1u);
  // The save's name has no extension, so its backup must not get one either.
  EXPECT_EQ(backups(dir.path())[0].extension(), "");
}

TEST(SaveUpgrade, PlayersAndScriptDataOfVersion18BecomeKeyedRows) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  const fs::path path = dir / "World.db";
  {
    OldSave save(path, 18);
    for (uint32_t uPlayer : {1u, 2u}) {
      RecordBytes row;
      const float a[3] = {1, 2, 3};
      // A shorter row than in the conversion test above: four words follow the two vectors, and
      // there are no uuids.
      row.put(uint64_t(uPlayer)).unit(a).unit(a).put(uint32_t(5)).put(uint32_t(6)).put(uint32_t(7));
      row.put(uint32_t(8));
      save.insert("INSERT INTO Player VALUES (?, ?)", {uPlayer}, row.done());
    }
    RecordBytes script;
    script.put(uint32_t(7))
        .put(uint8_t(1))
        .put(uint8_t(3))
        .put(uint32_t(1))
        .put(uint32_t(2))
        .put(uint16_t(0xABCD));
    save.insert("INSERT INTO ScriptData (id, channel, data) VALUES (7, 1, ?)", {}, script.done());
  }
  DatabaseManager manager;
  ASSERT_TRUE(manager.openSave(path.string(), false));
  sqlite3* pDb = manager.getDatabase()->handle();
  const Uuid player = Uuid::fromString("67ce7fe2-f756-4898-b8f0-76080146a358");
  const Uuid channel1 = Uuid::fromString("61aa13d7-e715-4153-a269-4d338c0c5bd4");
  // SQLite's hex() gives capital letters without dashes, so the uuid's text is brought to that
  // form before it goes into the query.
  const auto hexOf = [](const Uuid& uuid) {
    std::string s = uuid.toString();
    s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
    for (char& c : s)
      c = char(std::toupper(c));
    return s;
  };
  // Both player rows share this uid and world 65535; they differ only in their key.
  EXPECT_EQ(sqlInt(pDb, "SELECT COUNT(*) FROM GenericData WHERE hex(uid) = '" + hexOf(player) +
                            "' AND worldId = 65535"),
            2);
  EXPECT_EQ(sqlInt(pDb, "SELECT COUNT(*) FROM ScriptData WHERE hex(uid) = '" + hexOf(channel1) +
                            "' AND hex(key) = "
                            "'07000000' AND worldId = 0 AND flags = 3"),
            1);
}

TEST(SaveUpgrade, AFailedUpgradeLeavesTheOriginalAndIsRefusedEveryTime) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  const fs::path path = dir / "World.db";
  {
    // A shape numbered 99999, which no shape set names.
    OldSave save(path, 10);
    RecordBytes body = header(0, 1, 1);
    body.put(uint32_t(7));
    matrix(body, 0, 0, 0).put(uint32_t(0));
    save.insert("INSERT INTO RigidBody (id, data) VALUES (1, ?)", {}, body.done());
    RecordBytes cs = header(1, 0, 2);
    // The third word is the shape number. The lookup must fail for it, and the message has to name
    // that number.
    cs.put(uint32_t(1)).put(uint32_t(1)).put(uint32_t(99999)).put(uint32_t(3)).put(uint32_t(1));
    cs.ivec(0, 0, 0).put(uint32_t(0)).put(uint8_t(0x56));
    save.insert("INSERT INTO ChildShape VALUES (2, 1, ?)", {}, cs.done());
  }
  const std::vector<uint8_t> original = fileBytes(path);
  // The second attempt shows that the first left nothing behind that would make the save look
  // upgraded.
  for (int iAttempt = 0; iAttempt < 2; ++iAttempt) {
    DatabaseManager manager;
    try {
      manager.openSave(path.string(), false);
      ADD_FAILURE() << "opened";
    } catch (const UpgradeFailedException& e) {
      EXPECT_NE(std::string(e.what()).find("Missing UUID for Shape ID 99999"), std::string::npos) << e.what();
    }
    EXPECT_EQ(fileBytes(path), original);
    EXPECT_FALSE(fs::exists(dir / "World.db.upgrading"));
  }
}

TEST(SaveUpgrade, AnObjectTheNewSaveRefusesFailsTheUpgrade) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  const fs::path path = dir / "World.db";
  {
    // Bounds the bounds index refuses (minimum above maximum).
    OldSave save(path, 26);
    RecordBytes body = header(0, 1, 4);
    // Each pair has its minimum above its maximum. The record itself is well formed, so the
    // failure appears only when the new save is asked to store it.
    const float bounds[4] = {10, 0, 10, 0};
    body.put(uint16_t(2)).unit(bounds).put(uint16_t(0)).unit(kIdentity).put(1.0f).put(2.0f).put(3.0f);
    body.put(uint8_t(0)).put(uint32_t(0xC));
    save.insert("INSERT INTO RigidBody (id, worldId, data) VALUES (4, 2, ?)", {}, body.done());
  }
  const std::vector<uint8_t> original = fileBytes(path);
  DatabaseManager manager;
  // An object that cannot be stored ends the upgrade; it is not skipped, since the player would
  // lose it without noticing.
  EXPECT_THROW(manager.openSave(path.string(), false), UpgradeFailedException);
  EXPECT_EQ(fileBytes(path), original);
  EXPECT_FALSE(fs::exists(dir / "World.db.upgrading"));
  EXPECT_TRUE(console.contains("its objects could not be stored"));
}

TEST(SaveUpgrade, ANewSaveThatCannotBeMadeLeavesTheOriginalAndTheBackup) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  const fs::path path = dir / "World.db";
  {
    OldSave save(path, 26);
    RecordBytes unit = header(11, 1, 9);
    unit.bytes(std::vector<uint8_t>(11, 0x11)).put(kShapeA).put(uint16_t(3)).ivec(1, 2, 3);
    unit.put(uint32_t(4)).put(uint32_t(5)).put(uint32_t(0));
    save.insert("INSERT INTO Unit VALUES (9, 2, 0, 0, ?)", {}, unit.done());
  }
  const std::vector<uint8_t> original = fileBytes(path);
  // Something that is no file stands where the new save would be built.
  const fs::path obstacle = dir / "World.db.upgrading.creating";
  // The folder has a child, so it is not empty and a plain remove cannot clear it out of the way.
  fs::create_directories(obstacle / "inside");
  for (int iAttempt = 0; iAttempt < 2; ++iAttempt) {
    DatabaseManager manager;
    EXPECT_THROW(manager.openSave(path.string(), false), UpgradeFailedException);
    EXPECT_EQ(fileBytes(path), original) << iAttempt;
    // Each attempt adds a backup of its own, 1 and then 2, even if both fall within the same
    // second and would get the same time in their name.
    ASSERT_EQ(backups(dir.path()).size(), size_t(iAttempt + 1));
    for (const fs::path& backup : backups(dir.path()))
      EXPECT_EQ(fileBytes(backup), original);
  }
  EXPECT_TRUE(console.contains("the save is left as it was"));
  // With the obstacle gone the same file upgrades normally, which shows that the failed attempts
  // did it no harm.
  fs::remove_all(obstacle);
  DatabaseManager manager;
  ASSERT_TRUE(manager.openSave(path.string(), false));
  EXPECT_EQ(sqlInt(manager.getDatabase()->handle(), "SELECT COUNT(*) FROM Unit"), 1);
}

} // namespace

} // namespace upgrade_tests
