#pragma once
// The save table of each replicated object kind: how the store task turns one of its store records
// into a row, and how it deletes the row again. The kinds register here from their rows of the
// kind table (network/objects, NetObjUtil::registerSaveColumns) at start-up, before the save task
// runs; the task only reads. A kind with no table registers nothing, and its records are refused.
#include <cstdint>

class BitStream;
class Database;
namespace NetObjUtil {
struct CellKey;
struct SizedCellKey;
} // namespace NetObjUtil

struct SaveTable {
  // Reads the record's key columns from the stream (it stands behind the record's id) and stores
  // the row with the record as its data; false, with nothing stored, when the keys are cut short.
  bool (*fnStore)(Database& database, int32_t iId, BitStream& keys, const uint8_t* pData,
                  uint32_t uSize) = nullptr;
  // Deletes the kind's row by id ("DELETE FROM <table> WHERE id=?").
  const char* szDelete = nullptr;
  // A second row deleted with it (a body's bounds); null for none.
  const char* szDeleteAlso = nullptr;
};

void setSaveTable(uint8_t uType, const SaveTable& table);
// The kind's table; an empty one for a kind that registered none.
const SaveTable& getSaveTable(uint8_t uType);

// The key columns as the kinds write them: a cell with its size (size, y, x, world) and a cell
// (y, x, world). False, with the key left alone, when the stream ends inside it.
bool readSizedCellKey(BitStream& stream, NetObjUtil::SizedCellKey& key);
bool readCellKey(BitStream& stream, NetObjUtil::CellKey& key);
