#pragma once
// Saves of older versions, written row by row by the tests: the tables each version held (legacy
// Player, numbered GenericData and GenericDataUuid where the version had them) and a Game row of
// that version. Records are given as the row's data (the record without its length).
#include "core/io/BitStream.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// Bytes built field by field in stream order (big-endian, units reversed as the save has them).
class RecordBytes {
public:
  template <typename T> RecordBytes& put(const T& value) {
    m_bs.Write(value);
    return *this;
  }
  RecordBytes& bytes(const std::vector<uint8_t>& vec) {
    m_bs.WriteBytes(vec.data(), uint32_t(vec.size()));
    return *this;
  }
  RecordBytes& bit(bool b) {
    m_bs.WriteBool(b);
    return *this;
  }
  // A unit of float32 or int32 values written whole.
  template <typename T, size_t N> RecordBytes& unit(const T (&values)[N]) {
    std::array<uint8_t, sizeof(T) * N> raw;
    std::memcpy(raw.data(), values, sizeof(raw));
    m_bs.Write(raw);
    return *this;
  }
  RecordBytes& ivec(int32_t x, int32_t y, int32_t z) {
    const int32_t v[3] = {x, y, z};
    return unit(v);
  }
  std::vector<uint8_t> done() {
    m_bs.AlignWriteToByteBoundary();
    return {m_bs.GetData(), m_bs.GetData() + m_bs.GetNumberOfBytesUsed()};
  }

private:
  BitStream m_bs;
};

class OldSave {
public:
  OldSave(const std::filesystem::path& path, int32_t iVersion) {
    sqlite3_open(path.string().c_str(), &m_db);
    std::string sSchema =
        "CREATE TABLE Game (savegameversion INTEGER, flags INTEGER, seed INTEGER, gametick INTEGER, mods "
        "BLOB, "
        "uniqueIds BLOB);"
        "CREATE TABLE RigidBody (id INTEGER PRIMARY KEY, worldId INTEGER DEFAULT 0, data BLOB);"
        "CREATE VIRTUAL TABLE RigidBodyBounds USING rtree(id, minX, maxX, minY, maxY);"
        "CREATE TABLE ChildShape (id INTEGER PRIMARY KEY, bodyId INTEGER, data BLOB);"
        "CREATE TABLE Joint (id INTEGER PRIMARY KEY, childShapeIdA INTEGER, childShapeIdB INTEGER, data "
        "BLOB);"
        "CREATE TABLE Controller (id INTEGER PRIMARY KEY, hostId INTEGER, hostType INTEGER, data BLOB);"
        "CREATE TABLE Container (id INTEGER PRIMARY KEY, data BLOB);"
        "CREATE TABLE Tool (id INTEGER PRIMARY KEY, data BLOB);"
        "CREATE TABLE Harvestable (id INTEGER PRIMARY KEY, worldId INTEGER, x INTEGER, y INTEGER, size "
        "INTEGER, "
        "data BLOB);"
        "CREATE TABLE Unit (id INTEGER PRIMARY KEY, worldId INTEGER, x INTEGER, y INTEGER, data BLOB);"
        "CREATE TABLE PathNode (id INTEGER PRIMARY KEY, worldId INTEGER, x INTEGER, y INTEGER, data BLOB);"
        "CREATE TABLE VoxelTerrain (id INTEGER PRIMARY KEY, worldId INTEGER, x INTEGER, y INTEGER, data "
        "BLOB);"
        "CREATE TABLE Portal (id INTEGER PRIMARY KEY, worldIdA INTEGER, xA INTEGER, yA INTEGER, worldIdB "
        "INTEGER, xB INTEGER, yB INTEGER, data BLOB);"
        "CREATE TABLE ScriptableObject (id INTEGER PRIMARY KEY, data BLOB);"
        "CREATE TABLE ScriptData (id INTEGER, channel INTEGER, worldId INTEGER, flags INTEGER DEFAULT 7, "
        "data "
        "BLOB);"
        "CREATE TABLE GenericData (id INTEGER, channel INTEGER, worldId INTEGER, flags INTEGER DEFAULT 7, "
        "data "
        "BLOB, PRIMARY KEY (id, channel));"
        "CREATE TABLE ScriptDataUuid (uid BLOB, key BLOB, data BLOB, PRIMARY KEY (uid, key));"
        "CREATE INDEX ChildShape_bodyId_idx ON ChildShape(bodyId);";
    if (iVersion < 19) sSchema += "CREATE TABLE Player (id INTEGER PRIMARY KEY, data BLOB);";
    if (iVersion >= 20 && iVersion <= 24)
      sSchema += "CREATE TABLE GenericDataUuid (id BINARY(16), channel INTEGER, data BLOB, PRIMARY KEY (id, "
                 "channel));";
    exec(sSchema);
    insert("INSERT INTO Game VALUES (?, 1, 77, 500, ?, ?)", {iVersion}, std::vector<uint8_t>{0, 0, 0, 0});
  }
  ~OldSave() { sqlite3_close(m_db); }
  OldSave(const OldSave&) = delete;
  OldSave& operator=(const OldSave&) = delete;

  void exec(const std::string& sSql) { sqlite3_exec(m_db, sSql.c_str(), nullptr, nullptr, nullptr); }
  // Binds the integers in order, then the blob (also once more for a second blob parameter).
  void insert(const std::string& sSql, const std::vector<int64_t>& vecInts,
              const std::vector<uint8_t>& blob) {
    sqlite3_stmt* pStatement = nullptr;
    sqlite3_prepare_v2(m_db, sSql.c_str(), -1, &pStatement, nullptr);
    int iIndex = 1;
    for (int64_t i : vecInts)
      sqlite3_bind_int64(pStatement, iIndex++, i);
    const int iParams = sqlite3_bind_parameter_count(pStatement);
    for (; iIndex <= iParams; ++iIndex)
      sqlite3_bind_blob(pStatement, iIndex, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
    sqlite3_step(pStatement);
    sqlite3_finalize(pStatement);
  }

private:
  sqlite3* m_db = nullptr;
};
