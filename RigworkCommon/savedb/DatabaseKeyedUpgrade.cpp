// The upgrade of keyed data: players of old saves, script data, generic data and the uuid-keyed
// rows, all into the key uuid, key bytes, world id, flags and data of current rows.
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "savedb/DatabaseBlobUpgrader.h"
#include "savedb/DatabaseUpgradeUtil.h"

#include <lz4.h>

#include <optional>
#include <string_view>
#include <vector>

using namespace SaveUpgrade;

namespace {

// Upper limit for one decompressed payload, 4 MiB. A block that would expand beyond it makes
// LZ4_decompress_safe return a negative number, so the record is refused rather than cut short.
constexpr int kWorkBytes = 4 * 1024 * 1024;

Uuid uuidOf(std::string_view text) { return Uuid::fromString(text); }

// Writes the 16 bytes in stored order, starting on a byte boundary, so the fixed-width fields
// after it start on one too.
void putRawUuid(BitStream& bs, const Uuid& uuid) {
  bs.AlignWriteToByteBoundary();
  bs.WriteBytes(uuid.m_arrBytes.data(), 16);
}

// Shifts the key out byte by byte, so its order does not depend on the host: 0x01020304 is stored
// as 04 03 02 01. The caller must write the key length, 4, just before it.
void putLittleEndianKey(BitStream& bs, uint32_t uKey) {
  bs.AlignWriteToByteBoundary();
  const uint8_t bytes[4] = {uint8_t(uKey), uint8_t(uKey >> 8), uint8_t(uKey >> 16), uint8_t(uKey >> 24)};
  bs.WriteBytes(bytes, 4);
}

// The keyed-data frame: a u32 length counting itself, the record, the next record. The upgrade of
// one record returns false to leave it out.
template <typename Upgrade> void forEachKeyedRecord(BitStream& in, BitStream& out, const Upgrade& upgrade) {
  // Fewer than 32 bits cannot hold another length, so such a remainder ends the loop and is
  // ignored.
  while (in.GetNumberOfUnreadBits() >= 32) {
    const uint32_t uLength = get<uint32_t>(in);
    const uint32_t uStart = in.GetReadOffset();
    // The length counts its own four bytes: 20 means a body of 16 bytes, or 128 bits. A length
    // below 4 is taken as an empty body; the 32 bits already read still move the stream on, so the
    // loop always ends.
    const uint64_t uBodyBits = uLength >= 4 ? uint64_t(uLength - 4) * 8 : 0;
    // The sum is made in 64 bits, so a huge length cannot wrap around, and is then limited to the
    // bits that exist. The last record of a truncated stream therefore yields a shorter body.
    const uint32_t uEnd = uint32_t(std::min<uint64_t>(uStart + uBodyBits, in.GetNumberOfBitsUsed()));
    BitStream body;
    body.WriteBitsFrom(in, uEnd - uStart);
    if (in.GetReadOffset() != uStart + uBodyBits)
      RW_ASSERT_TEXT("bsIn.GetReadOffset() == offset + ( size - sizeof( uint32_t ) ) * 8");
    in.SetReadOffset(uEnd);
    BitStream record;
    // The input already stands at the next frame, so a record left out leaves no gap in the
    // output.
    if (!upgrade(body, record)) continue;
    record.AlignWriteToByteBoundary();
    out.AlignWriteToByteBoundary();
    // The new frame counts its own length field as well: a record of 30 bytes gets the length 34.
    out.Write(uint32_t(record.GetNumberOfBytesUsed() + 4));
    out.WriteBytes(record.GetData(), record.GetNumberOfBytesUsed());
  }
  // Rewound so that the caller can read the result from the start.
  out.SetReadOffset(0);
}

// size bytes of data after a u32 size, which must be all that is left.
std::vector<uint8_t> getSizedData(BitStream& bs, uint32_t& uSize) {
  uSize = get<uint32_t>(bs);
  if (uint64_t(uSize) * 8 != bs.GetNumberOfUnreadBits()) RW_ASSERT_TEXT("blobSize * 8 == sizeRest");
  // Limited to the whole bytes that are there, so a damaged size neither allocates nor reads
  // beyond the body: a size of 100 with 60 bytes left gives 60 bytes. Callers write data.size()
  // and not uSize, which keeps the stored size and the stored bytes in agreement.
  std::vector<uint8_t> data(std::min<uint64_t>(uSize, bs.GetNumberOfUnreadBits() / 8));
  if (!data.empty()) bs.ReadBits(data.data(), uint32_t(data.size() * 8));
  return data;
}

// One LZ4 block rewritten: its fields read from the decompressed bytes and written anew. Empty
// when the block does not decompress or the result does not compress: the record is then refused.
template <typename Rewrite>
std::optional<std::vector<uint8_t>> rewritePayload(const std::vector<uint8_t>& data, const Rewrite& rewrite) {
  // One work buffer per thread, kept between records so that the 4 MiB are not allocated anew for
  // each. Its content lasts only until the next call on the same thread.
  static thread_local std::vector<char> s_work;
  s_work.resize(kWorkBytes);
  // Empty data counts as a failed block, just as a negative result from LZ4 does.
  const int iOriginal = data.empty() ? 0
                                     : LZ4_decompress_safe(reinterpret_cast<const char*>(data.data()),
                                                           s_work.data(), int(data.size()), kWorkBytes);
  if (iOriginal <= 0) {
    RW_ASSERT_TEXT("iOriginalSize > 0");
    return std::nullopt;
  }
  BitStream old(s_work.data(), uint32_t(iOriginal), true);
  BitStream fresh;
  rewrite(old, fresh);
  const int iBound = LZ4_compressBound(int(fresh.GetNumberOfBytesUsed()));
  // LZ4_compressBound returns 0 for input too large for LZ4. The vector still gets 16 bytes then,
  // but the capacity passed on is iBound, so the compression fails and the record is refused.
  std::vector<uint8_t> compressed(size_t(std::max(iBound, 16)));
  const int iCompressed = fresh.GetNumberOfBytesUsed() == 0
                              ? 0
                              : LZ4_compress_default(reinterpret_cast<const char*>(fresh.GetData()),
                                                     reinterpret_cast<char*>(compressed.data()),
                                                     int(fresh.GetNumberOfBytesUsed()), iBound);
  if (iCompressed <= 0) {
    RW_ASSERT_TEXT("iCompressedSize > 0");
    return std::nullopt;
  }
  // Cuts the buffer from the worst-case bound to the bytes really produced, because its size is
  // later stored as the data size.
  compressed.resize(size_t(iCompressed));
  return compressed;
}

// Fields of a player's generic data (channel 4) payload across the versions.
struct PlayerPayload {
  // Fields that a version does not carry keep these zeros. a1 and a2 are read from the old layouts
  // that have them but are not written to the new one.
  uint64_t p = 0;
  uint32_t a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0, a6 = 0;
  uint16_t s = 0;
  Unit<12> vA{}, vB{};
};

// The fields of an old script or generic record. uWorldId stays 0 for script records before
// version 19, which do not store one.
struct GenericRecord {
  uint32_t uKey = 0;
  uint16_t uWorldId = 0;
  uint8_t uChannel = 0;
  uint8_t uFlags = 0;
  std::vector<uint8_t> data;
};

// convertPlayerRows writes its rows under this channel, and upgradeGenericDataRecords picks its
// payload rewrite by it.
constexpr uint8_t kPlayerChannel = 4;
constexpr uint8_t kBlueprintChannel = 1;

// Always returns false, so an upgrade can return its result directly and forEachKeyedRecord leaves
// the record out.
bool refuseRecord(const GenericRecord& record) {
  RW_LOG_ERROR("Generic data record ", record.uKey, " of channel ", uint32_t(record.uChannel),
               " has a payload that cannot be upgraded (it does not decompress); it is left out");
  return false;
}

// The position is the channel number, so the order must not change: a moved entry would file a
// channel's rows under another uuid. Channels 0, 6, 7 and 15 hold the default Uuid.
const Uuid kChannelUuids[19] = {
    Uuid(),
    uuidOf("c52659a0-efd0-4187-85b5-9962dff015a9"),
    uuidOf("3ff36c8b-93f7-4428-ae4d-429a6f0cf77d"),
    uuidOf("fcd1085d-7961-4202-9b0c-c0a3716fa38f"),
    uuidOf("67ce7fe2-f756-4898-b8f0-76080146a358"),
    uuidOf("51868883-d2d2-4953-9135-1ab0bdc2a47e"),
    Uuid(),
    Uuid(),
    uuidOf("51bae402-98dc-44db-be4f-bacae3378132"),
    uuidOf("1dd032ae-292e-4264-b7eb-6c4618adeb42"),
    uuidOf("db77fba8-5911-41c6-9d81-8a209b61767d"),
    uuidOf("5297769d-f451-4e5e-9a38-8b0f95e2edad"),
    uuidOf("21736869-c01e-4d02-b789-fa8dfdced85a"),
    uuidOf("46968863-090a-46b8-ad99-1159b53450fe"),
    uuidOf("d8255f81-8c57-4c02-ad6c-c69450361597"),
    Uuid(),
    uuidOf("a5a3262e-ca46-4e2a-9b98-47c52218e609"),
    uuidOf("f9990b14-89f9-4c2f-910b-b88d3c5cc21b"),
    uuidOf("44ac020c-aec7-4f8b-b230-34d2e3bd23eb"),
};

} // namespace

Uuid DatabaseBlobUpgrader::genericChannelUuid(uint32_t uChannel) {
  return uChannel < 19 ? kChannelUuids[uChannel] : Uuid();
}

// Channel 1 has a fixed uuid. Four ranges of ten channels share the same ten slots and differ by
// namespace: channel 83 lies in the range from 80, so slot 3 is named within the second namespace.
// Any other channel, such as 50, reaches the assertion and gets the default Uuid.
Uuid DatabaseBlobUpgrader::scriptChannelUuid(uint32_t uChannel) {
  if (uChannel == 1) return uuidOf("61aa13d7-e715-4153-a269-4d338c0c5bd4");
  static const char* const kSlots[10] = {
      "fa2d34d7-18d2-4cec-a6fd-35662a5870ed", "e8bdb0ca-90ff-4f2f-a296-4a2e8ba72de1",
      "b1668ba4-7680-4052-bb08-6af39fe81e57", "428c04d4-c474-415f-abbb-c33426892eb8",
      "d5493d04-035c-4f29-9c46-f3ceeecc9324", "70282349-0e5b-46e4-b9b2-608b6561b2ef",
      "04428a85-ee85-44f2-a534-3a63b05dd608", "6e4fbfbe-36d3-43de-a16b-08944bb6b0c7",
      "84b266b1-c8f2-4254-bba2-1a5895485ff0", "453b3b65-e7fa-43ce-bbe8-82d1a970b87c"};
  struct Range {
    uint32_t uFirst;
    const char* szNamespace;
  };
  static const Range kRanges[4] = {{40, "7aabd00e-cb5f-4e7a-8c88-386bf709b2cf"},
                                   {80, "940af9b6-d4bc-4f16-9f68-e1b8d0608908"},
                                   {120, "a0d89ac2-7867-4471-92df-c253aec58ed3"},
                                   {160, "710fc7dd-30e9-4eda-a95b-49b5b471b919"}};
  for (const Range& range : kRanges) {
    if (uChannel >= range.uFirst && uChannel < range.uFirst + 10) {
      const Uuid slot = uuidOf(kSlots[uChannel - range.uFirst]);
      // The name is the slot's 16 raw bytes, not its text; the two would give different uuids.
      return Uuid::generateNamed(
          uuidOf(range.szNamespace),
          std::string_view(reinterpret_cast<const char*>(slot.m_arrBytes.data()), slot.m_arrBytes.size()));
    }
  }
  RW_ASSERT_TEXT("false && \"Error\"");
  return Uuid();
}

// ---- players ----

void DatabaseBlobUpgrader::convertPlayerRows(int32_t iVersion, BitStream& in, BitStream& out) {
  // From version 19 on nothing is converted, and the output stays as it was passed in, only
  // rewound.
  if (iVersion >= 19) {
    out.SetReadOffset(0);
    return;
  }
  uint32_t uRow = 0;
  while (in.GetNumberOfUnreadBits() >= 16) {
    const uint16_t uLength = get<uint16_t>(in);
    if (in.GetReadOffset() % 8 != 0) RW_ASSERT_TEXT("offset % 8 == 0");
    // This length is 16 bits wide and also counts itself: 66 means 64 bytes, the size of the image
    // read for versions up to 10. Lengths below 2 give an empty part, and the end is limited to
    // the bits that exist.
    const uint32_t uEnd = std::min<uint32_t>(in.GetReadOffset() + (uLength >= 2 ? uLength - 2u : 0u) * 8u,
                                             in.GetNumberOfBitsUsed());
    BitStream part;
    part.WriteBitsFrom(in, uEnd - in.GetReadOffset());
    in.SetReadOffset(uEnd);

    uint64_t p = 0;
    Unit<12> vA{}, vB{};
    // c3 keeps all bits set for versions before 14, which have no such field.
    uint32_t c0 = 0, c1 = 0, c3 = 0xFFFFFFFF;
    if (iVersion <= 10) {
      // One 64-byte memory image: p, A, B, c0, c1 and ten numbered shapes (dropped below).
      const Unit<64> unit = get<Unit<64>>(part);
      // The image is picked apart by byte offset: p at 0, A at 8, B at 20, c0 at 32 and c1 at 36.
      // Bytes 40 to 63 are not carried over.
      std::memcpy(&p, unit.data(), 8);
      std::array<float, 3> a{}, b{};
      std::memcpy(a.data(), unit.data() + 8, 12);
      std::memcpy(b.data(), unit.data() + 20, 12);
      std::memcpy(vA.data(), a.data(), 12);
      std::memcpy(vB.data(), b.data(), 12);
      std::memcpy(&c0, unit.data() + 32, 4);
      std::memcpy(&c1, unit.data() + 36, 4);
    } else {
      if (!part.Read(p)) RW_ASSERT_TEXT("success");
      vA = get<Unit<12>>(part);
      vB = get<Unit<12>>(part);
      c0 = get<uint32_t>(part);
      c1 = get<uint32_t>(part);
      // Versions 11-13 carry ten shape uuids that no later version keeps; 14-18 two counters.
      if (iVersion >= 14) {
        // The first counter is read only to reach the second, which is kept.
        get<uint32_t>(part);
        c3 = get<uint32_t>(part);
      }
    }
    // The field order must match what upgradeGenericDataRecords reads for versions below 20: p,
    // a1, a2, a3, s, vA, vB, a4, a5. The constants fill a1, a2 and s, c3 becomes a3, and c0 and c1
    // become a4 and a5.
    BitStream payload;
    payload.Write(p);
    payload.Write(uint32_t(0x7FFFFFFF));
    payload.Write(uint32_t(0));
    payload.Write(c3);
    payload.Write(uint16_t(0));
    payload.Write(vA);
    payload.Write(vB);
    payload.Write(c0);
    payload.Write(c1);
    const int iBytes = int(payload.GetNumberOfBytesUsed());
    // LZ4's worst-case size, so compression cannot fail for lack of room: 510 bytes get 510 + 2 +
    // 16 = 528.
    std::vector<char> compressed(size_t(iBytes + iBytes / 255 + 16));
    const int iCompressed = LZ4_compress_default(reinterpret_cast<const char*>(payload.GetData()),
                                                 compressed.data(), iBytes, int(compressed.size()));
    if (iCompressed <= 0) {
      RW_ASSERT_TEXT("iCompressedSize > 0");
      // A skipped row still uses up its number, so each key remains the row's position in the
      // input.
      ++uRow;
      continue;
    }
    out.AlignWriteToByteBoundary();
    // Length itself, key, world id, channel, flags, one u32 and the data size make 20 bytes; with
    // 50 compressed bytes the length is 70.
    out.Write(uint32_t(4 + 4 + 2 + 1 + 1 + 4 + 4 + iCompressed));
    out.Write(uRow++);
    out.Write(uint16_t(0xFFFF));
    out.Write(kPlayerChannel);
    out.Write(uint8_t(3));
    // Fills the u32 that upgradeGenericDataRecords reads and drops for versions up to 20. Without
    // it the data size would be read from the wrong place.
    out.Write(uint32_t(1));
    out.Write(uint32_t(iCompressed));
    out.WriteBytes(compressed.data(), uint32_t(iCompressed));
  }
  out.SetReadOffset(0);
}

// ---- script data ----

void DatabaseBlobUpgrader::upgradeScriptDataRecords(int32_t iVersion, BitStream& in, BitStream& out) {
  forEachKeyedRecord(in, out, [iVersion](BitStream& body, BitStream& record) {
    // Records from version 27 on already have the new layout and are copied unchanged.
    if (iVersion >= 27) {
      copyRest(body, record);
      return true;
    }
    GenericRecord rec;
    rec.uKey = get<uint32_t>(body);
    // Reading this from an older record would consume the channel and flags bytes instead.
    if (iVersion >= 19) rec.uWorldId = get<uint16_t>(body);
    rec.uChannel = get<uint8_t>(body);
    rec.uFlags = get<uint8_t>(body);
    if (iVersion <= 20) get<uint32_t>(body); // w, no longer kept
    uint32_t uSize = 0;
    rec.data = getSizedData(body, uSize);
    putRawUuid(record, scriptChannelUuid(rec.uChannel));
    // Keys are now byte strings with their own length; an old numeric key becomes one of exactly
    // four bytes. The header up to the data is 16 + 2 + 4 + 2 + 1 + 4 = 29 bytes, so 10 bytes of
    // data make a record of 39.
    record.Write(uint16_t(4));
    putLittleEndianKey(record, rec.uKey);
    record.Write(rec.uWorldId);
    record.Write(rec.uFlags);
    record.Write(uint32_t(rec.data.size()));
    if (!rec.data.empty()) record.WriteBytes(rec.data.data(), uint32_t(rec.data.size()));
    return true;
  });
}

// ---- generic data ----

void DatabaseBlobUpgrader::upgradeGenericDataRecords(int32_t iVersion, BitStream& in, BitStream& out) {
  forEachKeyedRecord(in, out, [iVersion](BitStream& body, BitStream& record) {
    if (iVersion >= 27) {
      copyRest(body, record);
      return true;
    }
    GenericRecord rec;
    rec.uKey = get<uint32_t>(body);
    // Unlike script records, generic records are read with a world id at every version before 27.
    rec.uWorldId = get<uint16_t>(body);
    rec.uChannel = get<uint8_t>(body);
    rec.uFlags = get<uint8_t>(body);
    if (iVersion <= 20) get<uint32_t>(body); // w, no longer kept
    uint32_t uSize = 0;
    rec.data = getSizedData(body, uSize);

    if (rec.uChannel == kPlayerChannel) {
      // The player payload through its layouts, decompressed once and compressed once.
      if (iVersion <= 26) {
        auto rewritten = rewritePayload(rec.data, [iVersion](BitStream& old, BitStream& fresh) {
          PlayerPayload pl;
          // Before version 20 p comes first and there is no a6, which is set to all bits; from 20
          // on p follows a5.
          if (iVersion < 20) {
            pl.p = get<uint64_t>(old);
            pl.a1 = get<uint32_t>(old);
            pl.a2 = get<uint32_t>(old);
            pl.a3 = get<uint32_t>(old);
            pl.s = get<uint16_t>(old);
            pl.vA = get<Unit<12>>(old);
            pl.vB = get<Unit<12>>(old);
            pl.a4 = get<uint32_t>(old);
            pl.a5 = get<uint32_t>(old);
            pl.a6 = 0xFFFFFFFF;
          } else {
            // a1 is present up to version 24 and a2 up to 23: version 22 has both, 24 only a1, 25
            // neither. Both must be read where present, though they are dropped, or every later
            // field would be taken 32 bits too early.
            if (iVersion <= 24) pl.a1 = get<uint32_t>(old);
            pl.s = get<uint16_t>(old);
            pl.vA = get<Unit<12>>(old);
            pl.vB = get<Unit<12>>(old);
            pl.a4 = get<uint32_t>(old);
            pl.a5 = get<uint32_t>(old);
            pl.p = get<uint64_t>(old);
            if (iVersion <= 23) pl.a2 = get<uint32_t>(old);
            pl.a3 = get<uint32_t>(old);
            pl.a6 = get<uint32_t>(old);
          }
          // The one current order, whichever layout was read. It must stay in step with the
          // version 25 and 26 reading above, which it extends by one last u32.
          fresh.Write(pl.s);
          fresh.Write(pl.vA);
          fresh.Write(pl.vB);
          fresh.Write(pl.a4);
          fresh.Write(pl.a5);
          fresh.Write(pl.p);
          fresh.Write(pl.a3);
          fresh.Write(pl.a6);
          // No older layout has this field, so every upgraded player gets the same value.
          fresh.Write(uint32_t(0xFFFFFFFF));
        });
        if (!rewritten) return refuseRecord(rec);
        rec.data = std::move(*rewritten);
      }
    } else if (rec.uChannel == kBlueprintChannel && iVersion <= 24) {
      auto rewritten = rewritePayload(rec.data, [](BitStream& old, BitStream& fresh) {
        const uint32_t uCount = get<uint32_t>(old);
        fresh.Write(uCount);
        // The count comes from the payload, so the loop also stops once fewer than 32 bits remain;
        // a damaged count cannot keep it running. Each entry is two u16 values and 64 bytes, 68
        // bytes in all.
        for (uint32_t i = 0; i < uCount && old.GetNumberOfUnreadBits() >= 32; ++i) {
          fresh.Write(get<uint16_t>(old));
          fresh.Write(get<uint16_t>(old));
          uint8_t bytes[64] = {};
          old.ReadAlignedBytes(bytes, 64);
          // Only bytes equal to 4 change, to 249; all other values pass through. The version check
          // above keeps this from touching payloads of version 25 and later.
          for (uint8_t& b : bytes)
            if (b == 4) b = 249;
          fresh.AlignWriteToByteBoundary();
          fresh.WriteBytes(bytes, 64);
        }
      });
      if (!rewritten) return refuseRecord(rec);
      rec.data = std::move(*rewritten);
    }

    if (rec.uChannel >= 19) RW_ASSERT_TEXT("channel < arrChannelToUuid.size()");
    putRawUuid(record, genericChannelUuid(rec.uChannel));
    record.Write(uint16_t(4));
    putLittleEndianKey(record, rec.uKey);
    record.Write(rec.uWorldId);
    record.Write(rec.uFlags);
    record.Write(uint32_t(rec.data.size()));
    if (!rec.data.empty()) record.WriteBytes(rec.data.data(), uint32_t(rec.data.size()));
    return true;
  });
}

// ---- uuid-keyed data ----

void DatabaseBlobUpgrader::convertGenericDataUuidRecords(int32_t iVersion, BitStream& in, BitStream& out) {
  forEachKeyedRecord(in, out, [iVersion](BitStream& body, BitStream& record) {
    if (iVersion >= 25) {
      copyRest(body, record);
      return true;
    }
    const Unit<16> uuid = get<Unit<16>>(body);
    const uint32_t uChannel = get<uint32_t>(body);
    uint32_t uSize = 0;
    const std::vector<uint8_t> data = getSizedData(body, uSize);
    // The channel as the script serialiser writes one integer: "LUA", format 1, a tagged value.
    BitStream key;
    key.WriteBytes("LUA", 3);
    key.Write(uint32_t(1));
    // The narrowest signed width that holds the number decides the tag: 127 is stored as tag 8 and
    // one byte, 200 as tag 7 and two, 40000 as tag 6 and four. The limits matter because the key
    // is compared as bytes, and the same number in another width is a different key.
    if (uChannel <= 127) {
      key.Write(uint8_t(8));
      key.Write(uint8_t(uChannel));
    } else if (uChannel <= 32767) {
      key.Write(uint8_t(7));
      key.Write(uint16_t(uChannel));
    } else {
      if (uChannel >= 2147483648u) RW_ASSERT_TEXT("( (double)( (int32_t)uChannel ) == (double)uChannel )");
      key.Write(uint8_t(6));
      key.Write(uChannel);
    }
    // This is the layout that convertUuidDataRecords reads: uuid, key length, key, data size,
    // data. World id and flags are added there.
    record.Write(uuid);
    record.Write(uint16_t(key.GetNumberOfBytesUsed()));
    record.AlignWriteToByteBoundary();
    record.WriteBytes(key.GetData(), key.GetNumberOfBytesUsed());
    record.Write(uint32_t(data.size()));
    record.AlignWriteToByteBoundary();
    if (!data.empty()) record.WriteBytes(data.data(), uint32_t(data.size()));
    return true;
  });
}

// Expects records with byte-string keys, so those from before version 25 must first pass through
// convertGenericDataUuidRecords.
void DatabaseBlobUpgrader::convertUuidDataRecords(int32_t iVersion, BitStream& in, BitStream& out) {
  static const Uuid kNamespace = uuidOf("bc39cdb5-aaaf-4169-bc02-0bbd994f609b");
  forEachKeyedRecord(in, out, [iVersion](BitStream& body, BitStream& record) {
    if (iVersion >= 27) {
      copyRest(body, record);
      return true;
    }
    const uint32_t uBodyBits = body.GetNumberOfBitsUsed();
    const Uuid old = get<Uuid>(body);
    const uint16_t uKeyLength = get<uint16_t>(body);
    std::vector<uint8_t> key(uKeyLength);
    // A record with an empty key is reported but still written, with key length 0 and no key
    // bytes.
    if (uKeyLength == 0)
      RW_ASSERT_TEXT("numberOfBytesToRead > 0");
    else
      body.ReadAlignedBytes(key.data(), uKeyLength);
    const uint32_t uSize = get<uint32_t>(body);
    // 22 is the fixed part: 16 bytes of uuid, 2 of key length and 4 of data size. A 9-byte key
    // with 50 bytes of data must fill 81 bytes, or 648 bits.
    if (uint64_t(uBodyBits) != (22ull + uKeyLength + uSize) * 8) RW_ASSERT_TEXT("uBlobSize * 8 == uSizeRest");
    std::vector<uint8_t> data(std::min<uint64_t>(uSize, body.GetNumberOfUnreadBits() / 8));
    if (!data.empty()) body.ReadAlignedBytes(data.data(), uint32_t(data.size()));
    // The new uuid depends only on the old one and the namespace, so rows that shared a uuid still
    // share one. Another namespace would give every row a different uuid.
    const Uuid fresh =
        Uuid::generateNamed(kNamespace, std::string_view(reinterpret_cast<const char*>(old.m_arrBytes.data()),
                                                         old.m_arrBytes.size()));
    putRawUuid(record, fresh);
    record.Write(uKeyLength);
    if (!key.empty()) record.WriteBytes(key.data(), uint32_t(key.size()));
    // The old rows store neither world id nor flags, so every upgraded row gets these same two
    // values. The world id differs from the 0xFFFF that convertPlayerRows writes.
    record.Write(uint16_t(0xFFFE));
    record.Write(uint8_t(3));
    record.Write(uint32_t(data.size()));
    if (!data.empty()) record.WriteBytes(data.data(), uint32_t(data.size()));
    return true;
  });
}
