/*
 * Turns replicated objects into byte-aligned store records and reads such records back, and works
 * out the map cell that a position belongs to. A record is a head with its size and identity, then
 * key columns, creation data and net state; writing ends by patching the size in front, which the
 * loader uses to step from record to record. Two tables indexed by object type steer this: the
 * expected key bits and an optional writer for whole runs. The key bits must be registered before
 * records are written or loaded, because an unregistered type counts as having no key columns.
 */
#include "network/NetObjUtil.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/math/Aabb.h"
#include "network/NetObj.h"
#include "network/NetObjReceiver.h"
#include "network/NetObjUser.h"

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// The fields go out in the reverse of the order in which makeCellKey fills the struct, so copying
// the struct as it lies would give different bytes.
void writeCellKey(BitStream& stream, const NetObjUtil::SizedCellKey& key) {
  stream.Write(key.size);
  stream.Write(key.y);
  stream.Write(key.x);
  stream.Write(key.worldId);
}

void writeChunkKey(BitStream& stream, const NetObjUtil::CellKey& key) {
  stream.Write(key.y);
  stream.Write(key.x);
  stream.Write(key.worldId);
}

namespace {

// Rounds down, where plain division would round towards zero and merge the cells on both sides of
// the origin: -1 and -64 give -1, -65 gives -2, 63 gives 0.
int32_t floorDiv64(int64_t i) { return int32_t(i >= 0 ? i / 64 : -((-i + 63) / 64)); }

// Clamps before converting, since a double outside the integer's range has no defined conversion;
// infinities end at the int32 limits too.
int64_t clampedFloor(double d) {
  if (!(d == d)) return 0; // NaN positions have no cell; keep them out of undefined conversions
  const double f = std::floor(d);
  if (f < double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (f > double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return int64_t(f);
}

} // namespace

int32_t NetObjUtil::databaseCell(float fCoordinate) { return floorDiv64(clampedFloor(fCoordinate)); }

// Multiplies as double so that a large chunk coordinate is clamped instead of overflowing. Four
// chunks share a cell: chunk 3 gives 48 and cell 0, chunk 4 gives 64 and cell 1, chunk -1 gives
// -16 and cell -1.
int32_t NetObjUtil::databaseChunkCell(int32_t iChunkCoordinate) {
  return floorDiv64(clampedFloor(double(iChunkCoordinate) * 16.0));
}

NetObjUtil::SizedCellKey NetObjUtil::makeCellKey(uint16_t uWorldId, float fX, float fY, uint8_t uSize) {
  return SizedCellKey{uWorldId, databaseCell(fX), databaseCell(fY), uSize};
}

namespace {
// The key bits of each type, registered from the kind table.
std::array<uint32_t, NetObjType::Count> s_arrDatabaseKeyBits{};
} // namespace

// A type beyond the table is ignored here and reads back as 0 key bits below.
void NetObjUtil::setDatabaseKeyBits(uint8_t uType, uint32_t uBits) {
  if (uType < s_arrDatabaseKeyBits.size()) s_arrDatabaseKeyBits[uType] = uBits;
}

uint32_t NetObjUtil::databaseKeyBits(uint8_t uType) {
  return uType < s_arrDatabaseKeyBits.size() ? s_arrDatabaseKeyBits[uType] : 0;
}

void NetObjUtil::writeBodyKeys(BitStream& stream, uint16_t uWorldId, const Aabb& bounds, bool bSurvival) {
  if (bSurvival && bounds == NullAabb)
    RW_ASSERT_TEXT("!SharedCore::isSurvivalMode() || aabb != Aabb::NullAabb");
  // Written as a negated comparison so that a NaN bound fails it as well.
  if (!(bounds.m_min.x <= bounds.m_max.x)) RW_ASSERT_TEXT("bounds.m_fMinX <= bounds.m_fMaxX");
  if (!(bounds.m_min.y <= bounds.m_max.y)) RW_ASSERT_TEXT("bounds.m_fMinY <= bounds.m_fMaxY");
  stream.Write(uWorldId);
  stream.Write(bounds.m_max.y);
  stream.Write(bounds.m_min.y);
  stream.Write(bounds.m_max.x);
  stream.Write(bounds.m_min.x);
}

// The loader skips the key columns by the registered width without reading them, so a record with
// any other width would have its creation data read from the wrong bit.
bool NetObjUtil::storeKeysFit(const NetObj& object, uint32_t uKeyBits) {
  if (uKeyBits == databaseKeyBits(object.getType())) return true;
  RW_LOG_ERROR("Store record of ", netObjTypeName(object.getType()), " ", object.getId(), " has ", uKeyBits,
               " key bits instead of ", databaseKeyBits(object.getType()), "; not stored");
  return false;
}

namespace {

// The size field in front of a record is 16 bits wide, hence the limit of 65535 bytes for the
// whole record.
bool storeRecordFits(const NetObj& object, uint32_t uBytes) {
  if (uBytes <= 65535) return true;
  RW_ASSERT_TEXT("( endOffset - startOffset ) / 8 <= 65535");
  RW_LOG_ERROR("Store record of ", netObjTypeName(object.getType()), " ", object.getId(), " is ", uBytes,
               " bytes, more than a record can hold; not stored");
  return false;
}

// Size, type, subtype, store value, id and columns; the bits the columns took.
uint32_t writeStoreRecordHead(const NetObj& object, BitStream& stream) {
  // Holds the place of the size, which is known only once the whole record is written.
  stream.Write(uint16_t(0));
  stream.Write(object.getType());
  stream.Write(object.getSubType());
  stream.Write(uint8_t(DbStore));
  stream.Write(object.getId());
  const uint32_t uKeysStart = stream.GetNumberOfBitsUsed();
  object.writeDatabaseKeys(stream);
  return stream.GetNumberOfBitsUsed() - uKeysStart;
}

// A null entry means the type has no run writer and its objects are written one at a time.
std::array<NetObjUtil::RecordRunWriter, NetObjType::Count> s_arrRecordRunWriters{};

} // namespace

// uStartBit must lie on a byte boundary. Padding comes before measuring, so the size is in whole
// bytes; a refused record is taken off the stream again by moving the write offset back to its
// start.
bool NetObjUtil::closeStoreRecord(const NetObj& object, BitStream& stream, uint32_t uStartBit) {
  stream.AlignWriteToByteBoundary();
  if (!storeRecordFits(object, (stream.GetNumberOfBitsUsed() - uStartBit) / 8)) {
    stream.SetWriteOffset(uStartBit);
    return false;
  }
  writeLengthPrefix(stream, uStartBit);
  return true;
}

// The kind only decides whether a record is written; it is not stored in it. On refusal not even
// alignment padding reaches the stream.
bool NetObjUtil::writeDatabaseRecord(uint8_t uKind, const std::shared_ptr<NetObj>& pObject,
                                     BitStream& stream) {
  if (uKind != NetObjUpdateType_Create && uKind != NetObjUpdateType_Update &&
      uKind != NetObjUpdateType_Unload)
    return false;
  if (!pObject) return false;

  // Built apart and appended whole, so a refused record leaves the stream as it was.
  BitStream record;
  if (!storeKeysFit(*pObject, writeStoreRecordHead(*pObject, record))) return false;
  pObject->writeDatabaseData(record, true);
  pObject->writeNetState(record, true, true, 0);
  record.AlignWriteToByteBoundary();
  if (!storeRecordFits(*pObject, record.GetNumberOfBytesUsed())) return false;
  writeLengthPrefix(record, 0);
  stream.AlignWriteToByteBoundary();
  stream.WriteBytes(record.GetData(), record.GetNumberOfBytesUsed());
  return true;
}

// Spares the separate buffer of writeDatabaseRecord by undoing a refused record with the write
// offset. Padding added in front of the record stays even then.
bool NetObjUtil::writeStoreRecordInPlace(const NetObj& object, BitStream& stream) {
  stream.AlignWriteToByteBoundary();
  const uint32_t uStart = stream.GetNumberOfBitsUsed();
  if (!storeKeysFit(object, writeStoreRecordHead(object, stream))) {
    stream.SetWriteOffset(uStart);
    return false;
  }
  object.writeDatabaseData(stream, true);
  object.writeNetState(stream, true, true, 0);
  return closeStoreRecord(object, stream, uStart);
}

void NetObjUtil::setRecordRunWriter(uint8_t uType, RecordRunWriter fnWriter) {
  if (uType < s_arrRecordRunWriters.size()) s_arrRecordRunWriters[uType] = fnWriter;
}

NetObjUtil::RecordRunWriter NetObjUtil::recordRunWriter(uint8_t uType) {
  return uType < s_arrRecordRunWriters.size() ? s_arrRecordRunWriters[uType] : nullptr;
}

// Fills in where each entry's record lies in the stream; uBytes of 0 marks a refused object, whose
// offset means nothing.
void NetObjUtil::writeStoreRecordRun(uint8_t uType, std::span<RecordRunEntry> entries, BitStream& stream) {
  stream.AlignWriteToByteBoundary();
  const RecordRunWriter fnWriter = recordRunWriter(uType);
  if (fnWriter == nullptr) {
    for (RecordRunEntry& entry : entries) {
      const uint32_t uStart = stream.GetNumberOfBitsUsed();
      entry.uByteOffset = uStart / 8;
      entry.uBytes =
          writeStoreRecordInPlace(*entry.pObject, stream) ? (stream.GetNumberOfBitsUsed() - uStart) / 8 : 0;
    }
    return;
  }
  // The writer may take the objects in any order: its records are put in the entries' order.
  BitStream run;
  fnWriter(RecordForm::Store, entries, run);
  for (RecordRunEntry& entry : entries) {
    if (entry.uBytes == 0) continue;
    // The writer's offsets count from the start of its own buffer, so they are replaced by the
    // place in the stream. Counting in bytes is exact because the stream was aligned above and
    // only whole bytes follow.
    const uint32_t uOffset = stream.GetNumberOfBytesUsed();
    stream.WriteBytes(run.GetData() + entry.uByteOffset, entry.uBytes);
    entry.uByteOffset = uOffset;
  }
}

// Groups objects by type for the run writers, yet puts the records out in the given order. With
// A1, B1, A2, where only type A has a run writer, the places are 0, kAlone, 1: A1 and A2 are
// written together first, then the last loop emits A1, B1, A2. Null pointers are skipped, and the
// result is true if at least one record was written.
bool NetObjUtil::writeStoreRecordsInOrder(std::span<const NetObj* const> objects, BitStream& stream) {
  // Each type with a run writer: its objects in the order given, and the stream its run went to.
  struct TypeRun {
    std::vector<RecordRunEntry> vecEntries;
    BitStream stream;
  };
  constexpr uint32_t kAlone = ~0u;
  std::array<std::unique_ptr<TypeRun>, NetObjType::Count> arrRuns;
  std::vector<uint32_t> vecPlaces(objects.size(), kAlone); // where each object is in its type's run
  for (size_t i = 0; i < objects.size(); ++i) {
    const NetObj* pObject = objects[i];
    // A type beyond the table also gets null here, which keeps the index into arrRuns in range.
    if (pObject == nullptr || recordRunWriter(pObject->getType()) == nullptr) continue;
    std::unique_ptr<TypeRun>& pRun = arrRuns[pObject->getType()];
    if (!pRun) pRun = std::make_unique<TypeRun>();
    vecPlaces[i] = uint32_t(pRun->vecEntries.size());
    pRun->vecEntries.push_back({pObject});
  }
  for (size_t uType = 0; uType < arrRuns.size(); ++uType)
    if (arrRuns[uType])
      s_arrRecordRunWriters[uType](RecordForm::Store, arrRuns[uType]->vecEntries, arrRuns[uType]->stream);
  bool bWritten = false;
  for (size_t i = 0; i < objects.size(); ++i) {
    const NetObj* pObject = objects[i];
    if (pObject == nullptr) continue;
    if (vecPlaces[i] == kAlone) {
      if (writeStoreRecordInPlace(*pObject, stream)) bWritten = true;
      continue;
    }
    const TypeRun& run = *arrRuns[pObject->getType()];
    const RecordRunEntry& entry = run.vecEntries[vecPlaces[i]];
    if (entry.uBytes == 0) continue; // refused, as it would be alone
    stream.AlignWriteToByteBoundary();
    stream.WriteBytes(run.stream.GetData() + entry.uByteOffset, entry.uBytes);
    bWritten = true;
  }
  return bWritten;
}

// On failure the read offset returns to the record's start and the caller's header is left
// unchanged.
bool NetObjUtil::readStoredRecordHeader(BitStream& stream, StoredRecordHeader& header) {
  stream.AlignReadToByteBoundary();
  const uint32_t uStart = stream.GetReadOffset();
  StoredRecordHeader h;
  h.uStartBit = uStart;
  if (!stream.Read(h.uSize) || !stream.Read(h.uType) || !stream.Read(h.uSubType) ||
      !stream.Read(h.uStoreValue) || !stream.Read(h.uId)) {
    RW_LOG_ERROR("Stored object record cut short at byte ", uStart / 8, "; refused");
    stream.SetReadOffset(uStart);
    return false;
  }
  // The size counts from the record's first byte, so it must cover at least the head and, for a
  // DbStore record, its key columns. The end is computed in 64 bits so that it cannot wrap.
  const uint32_t uMinimumBytes =
      kRecordHeaderBytes + (h.uStoreValue == DbStore ? databaseKeyBits(h.uType) / 8 : 0);
  if (h.uSize < uMinimumBytes || uint64_t(uStart) + uint64_t(h.uSize) * 8 > stream.GetNumberOfBitsUsed()) {
    RW_LOG_ERROR("Stored object record at byte ", uStart / 8, " claims ", h.uSize, " bytes, ",
                 (stream.GetNumberOfBitsUsed() - uStart) / 8, " remain and ", uMinimumBytes,
                 " are needed; refused");
    stream.SetReadOffset(uStart);
    return false;
  }
  header = h;
  return true;
}

// Works in two passes, so the accepted objects have all been created before the first net state is
// read. Returns how many were accepted; an object that create refuses gets no state.
uint32_t NetObjUtil::loadStoredRecords(BitStream& stream, const StoredCreateFn& create,
                                       const StoredStateFn& readState) {
  struct Loaded {
    StoredRecordHeader header;
    uint32_t uStateBit; // within the record
  };
  std::vector<Loaded> vecLoaded;
  stream.AlignReadToByteBoundary();
  while (stream.GetNumberOfUnreadBits() >= 8) {
    StoredRecordHeader h;
    // Without a valid size the next record cannot be found, so reading stops, but the objects
    // created so far still get their state.
    if (!readStoredRecordHeader(stream, h)) break;
    const uint32_t uNext = h.uStartBit + uint32_t(h.uSize) * 8;
    if (h.uStoreValue != DbStore) {
      RW_ASSERT_TEXT("storeValue == DbStore");
      stream.SetReadOffset(uNext);
      continue;
    }
    BitStream record(stream.GetData() + h.uStartBit / 8, h.uSize, false);
    const uint32_t uCreateBit = kRecordHeaderBytes * 8 + databaseKeyBits(h.uType);
    record.SetReadOffset(uCreateBit);
    // The state begins where create stopped reading, so create must consume exactly what
    // writeDatabaseData wrote.
    if (create(h.uType, h.uSubType, h.uId, record)) vecLoaded.push_back({h, record.GetReadOffset()});
    // Moves on by the stored size, however much of the record create has read.
    stream.SetReadOffset(uNext);
  }
  for (const Loaded& loaded : vecLoaded) {
    BitStream record(stream.GetData() + loaded.header.uStartBit / 8, loaded.header.uSize, false);
    record.SetReadOffset(loaded.uStateBit);
    readState(loaded.header.uType, loaded.header.uId, record);
  }
  return uint32_t(vecLoaded.size());
}

void NetObjUtil::logControllerNotFound(uint32_t uId) { RW_LOG_ERROR("Controller ", uId, "not found!"); }

void NetObjUtil::logUnimplementedStateUpdate(uint8_t uType) {
  RW_LOG_ERROR("Unimplemented state update received: ", netObjTypeName(uType), " (", int(uType), ")");
}

void NetObjUtil::logUnimplementedUnreliableUpdate(uint8_t uType) {
  RW_LOG_ERROR("Unimplemented unreliable update received: ", netObjTypeName(uType), " (", int(uType), ")");
}
