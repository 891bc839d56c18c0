/*
 * Keeps one save table per object type in a fixed array and decodes the key columns used when rows
 * are stored. A type of 64 or more is dropped on registration and looks up as the shared empty
 * table, whose members are null.
 */
#include "savedb/SaveTables.h"

#include "core/io/BitStream.h"
#include "savedb/Database.h"

#include <array>
#include <cstddef>

namespace {
// One row per object type the save can hold (types are below 64).
std::array<SaveTable, 64> s_arrTables;
const SaveTable s_empty;
} // namespace

void setSaveTable(uint8_t uType, const SaveTable& table) {
  if (uType < s_arrTables.size()) s_arrTables[uType] = table;
}

const SaveTable& getSaveTable(uint8_t uType) {
  return uType < s_arrTables.size() ? s_arrTables[uType] : s_empty;
}

bool readSizedCellKey(BitStream& stream, NetObjUtil::SizedCellKey& key) {
  NetObjUtil::SizedCellKey read;
  if (!stream.Read(read.size) || !stream.Read(read.y) || !stream.Read(read.x) || !stream.Read(read.worldId))
    return false;
  // The caller's key changes only here, after the last field has been read.
  key = read;
  return true;
}

bool readCellKey(BitStream& stream, NetObjUtil::CellKey& key) {
  NetObjUtil::CellKey read;
  if (!stream.Read(read.y) || !stream.Read(read.x) || !stream.Read(read.worldId)) return false;
  key = read;
  return true;
}
