#pragma once
// The store records of the save database: one byte-aligned record per object, its length first,
// then type, subtype, store value, id, the columns the database indexes, the create data and the
// state. The same object operations serve the network's records, with bToDatabase false.
// Callers run these on the thread that owns the object managers and the stream.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

class BitStream;
class NetObj;
struct Aabb;

enum DbStoreValue : uint8_t { DbStore = 1, DbRemove = 2 };

namespace NetObjUtil {

// The indexed cell columns of a store record, which the save database keeps and queries by; each
// is written as one packed unit, last member first. A cell is a world and a 64 m cell of its
// grid; a sized cell adds the object's size class (255 for none).
struct CellKey {
  uint16_t worldId = 0;
  int32_t x = 0;
  int32_t y = 0;
};
struct SizedCellKey {
  uint16_t worldId = 0;
  int32_t x = 0;
  int32_t y = 0;
  uint8_t size = 0;
};

} // namespace NetObjUtil

// Size, y, x, worldId (88 bits) and y, x, worldId (80 bits).
void writeCellKey(BitStream& stream, const NetObjUtil::SizedCellKey& key);
void writeChunkKey(BitStream& stream, const NetObjUtil::CellKey& key);

namespace NetObjUtil {

// Bytes of size, type, subtype, store value and id.
inline constexpr uint32_t kRecordHeaderBytes = 9;

// Cells are 64 m, counted from the floor of the coordinate toward negative infinity.
int32_t databaseCell(float fCoordinate);
// The cell of a voxel chunk coordinate (16 m chunks).
int32_t databaseChunkCell(int32_t iChunkCoordinate);
SizedCellKey makeCellKey(uint16_t uWorldId, float fX, float fY, uint8_t uSize);

// Bits of the indexed columns of a type, as its row of the kind table registered them
// (NetObjUtil::registerSaveColumns, network/objects); 0 for types without columns, unknown ones and
// before the registration. Set on the main thread at start-up, read by the save task afterwards.
uint32_t databaseKeyBits(uint8_t uType);
void setDatabaseKeyBits(uint8_t uType, uint32_t uBits);

// The columns of a body: its world id and the x/y extent of its creation's bounds (maxY, minY,
// maxX, minX on the stream). Asserts on bounds that are empty in survival or out of order; the
// columns are written either way.
void writeBodyKeys(BitStream& stream, uint16_t uWorldId, const Aabb& bounds, bool bSurvival);

// Appends one store record for kind Create (1), Update (3) or Unload (4); any other kind writes
// nothing and gives false. The object supplies its columns (NetObj::writeDatabaseKeys); columns of
// the wrong width, or a record longer than the 16-bit size can say, are logged and refused with
// nothing written, since either would misplace every record after it.
bool writeDatabaseRecord(uint8_t uKind, const std::shared_ptr<NetObj>& pObject, BitStream& stream);

// ---- runs of records through one writer ----
// A kind may write the records of many of its objects in one go, so that each record costs no
// call and no set-up of its own: the state records of the update messages (the 16-bit size, the
// type with kind 3, the id and NetObj::writeNetState without the database flag) and the store
// records above. Whatever order a run writer takes the objects in, each record's bytes are those
// the object's record written alone has.
enum class RecordForm : uint8_t { UpdateState, Store };
// One object of a run; the writer fills in where its record went in the run's stream (whole
// bytes from uByteOffset), or no bytes for a record it refused (store records only).
struct RecordRunEntry {
  const NetObj* pObject = nullptr;
  // The update state form's create flag and the revision the user knew.
  bool bIsCreate = false;
  int32_t iPreviousRevision = 0;
  uint32_t uByteOffset = 0;
  uint32_t uBytes = 0;
};
// Writes every entry's record into stream, each from a byte boundary, in any order.
using RecordRunWriter = void (*)(RecordForm eForm, std::span<RecordRunEntry> entries, BitStream& stream);
// The run writer of a type (null: its records are written one by one). Set on the main thread at
// start-up by the program (NetObjUtil::registerRecordRunWriters, network/objects).
void setRecordRunWriter(uint8_t uType, RecordRunWriter fnWriter);
RecordRunWriter recordRunWriter(uint8_t uType);

// The two refusals of a store record, for run writers that build it in place: the columns must
// have the width the type registered; the record must fit its 16-bit size. Both log what was
// refused. closeStoreRecord pads the record at uStartBit to a byte and fills in its size, or, when
// it is too long, takes it back from the stream.
bool storeKeysFit(const NetObj& object, uint32_t uKeyBits);
bool closeStoreRecord(const NetObj& object, BitStream& stream, uint32_t uStartBit);
// One store record written in place (the columns, create data and state through the object's own
// calls), taken back whole when refused; true when it was written.
bool writeStoreRecordInPlace(const NetObj& object, BitStream& stream);

// The store records of one type's objects, appended to stream in the order of the entries as
// writeDatabaseRecord would append them one by one; the type's run writer writes them when it
// has one. Each entry's uBytes tells whether its record was written (non-zero) or refused.
void writeStoreRecordRun(uint8_t uType, std::span<RecordRunEntry> entries, BitStream& stream);
// The store records of objects of any types, appended to stream in the order given as
// writeDatabaseRecord would append them one by one: the objects of each type that has a run
// writer go through it in one run, and their records are put in their places; the others are
// written in place. Null entries are skipped. True when any record was written.
bool writeStoreRecordsInOrder(std::span<const NetObj* const> objects, BitStream& stream);

struct StoredRecordHeader {
  uint16_t uSize = 0;
  uint8_t uType = 0;
  uint8_t uSubType = 0;
  uint8_t uStoreValue = 0;
  uint32_t uId = 0;
  uint32_t uStartBit = 0;
};
// Reads the header at the (byte-aligned) read position and checks that the record's length covers
// its header and columns and lies inside the stream; a record that does not is logged and refused
// with the read position unchanged. On success the stream stands after the id.
bool readStoredRecordHeader(BitStream& stream, StoredRecordHeader& header);

// Loads store records laid back to back: every object is created (pass 1) before the first state
// is read (pass 2). Each callback sees a stream over its own record only, positioned after the
// columns (pass 2: after the create data the first pass read), so no object reads into the next
// record. A record that is cut short or sized wrongly ends the load there; earlier records stay.
// Returns the number of objects created.
using StoredCreateFn = std::function<bool(uint8_t uType, uint8_t uSubType, uint32_t uId, BitStream& stream)>;
using StoredStateFn = std::function<bool(uint8_t uType, uint32_t uId, BitStream& stream)>;
uint32_t loadStoredRecords(BitStream& stream, const StoredCreateFn& create, const StoredStateFn& readState);

void logControllerNotFound(uint32_t uId);
void logUnimplementedStateUpdate(uint8_t uType);
void logUnimplementedUnreliableUpdate(uint8_t uType);

} // namespace NetObjUtil
