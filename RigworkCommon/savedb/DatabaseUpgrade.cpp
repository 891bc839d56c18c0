// The upgrade of an older save: everything kept is read, upgraded record by record, and written
// into a new save of the current version. The original stays at its path until the new save is
// complete: a copy goes to the Backup folder first, the new save is built under a temporary name,
// and only a finished new save is renamed over the original. A failed upgrade leaves the original
// (and its backup) and is refused.
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "network/NetObj.h"
#include "savedb/DatabaseBlobUpgrader.h"
#include "savedb/DatabaseManager.h"
#include "savedb/DatabaseTransaction.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The shape of the one legacy light whose settings lived in no record: it gains a controller.
const Uuid kLegacySpotLightShape = Uuid::fromString("ed27f5e2-cac5-4a32-a5d9-49f116acc6af");

// Parents before children, as every save stores them.
constexpr uint8_t kStoreOrder[13] = {NetObjType::Container,        NetObjType::Harvestable,
                                     NetObjType::Portal,           NetObjType::RigidBody,
                                     NetObjType::ChildShape,       NetObjType::Joint,
                                     NetObjType::Controller,       NetObjType::Tool,
                                     NetObjType::PathNode,         NetObjType::Unit,
                                     NetObjType::VoxelTerrainCell, NetObjType::ScriptableObject,
                                     NetObjType::ShapeGroup};

void syncPath(const std::string& sPath, bool bFolder) {
  const int iFd = ::open(sPath.c_str(), bFolder ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
  if (iFd < 0) return;
  ::fsync(iFd);
  ::close(iFd);
}

void removeQuietly(const std::string& sPath) {
  std::error_code error;
  fs::remove(sPath, error);
}

// Appends one controller record in the layout of saves before version 12.
void appendLegacyController(BitStream& controllers, uint8_t uSubType, uint32_t uId, uint32_t uHostId,
                            uint8_t uHostType, const BitStream& data) {
  BitStream record;
  record.Write(uint8_t(NetObjType::Controller));
  record.Write(uSubType);
  record.Write(uint8_t(1));
  record.Write(uId);
  record.Write(uHostId);
  record.Write(uHostType);
  record.WriteBytes(data.GetData(), data.GetNumberOfBytesUsed());
  controllers.AlignWriteToByteBoundary();
  controllers.Write(uint16_t(record.GetNumberOfBytesUsed() + 2));
  controllers.WriteBytes(record.GetData(), record.GetNumberOfBytesUsed());
}

} // namespace

std::string DatabaseManager::backupPath(const std::string& sSavePath, const std::tm& localTime) {
  const fs::path save(sSavePath);
  char szTime[32] = {};
  std::strftime(szTime, sizeof(szTime), "%Y-%m-%d_%H-%M-%S", &localTime);
  const std::string sName = save.filename().string();
  const size_t uDot = sName.rfind('.');
  const std::string sStem = uDot == std::string::npos || uDot == 0 ? sName : sName.substr(0, uDot);
  const std::string sExtension = uDot == std::string::npos || uDot == 0 ? std::string() : sName.substr(uDot);
  fs::path folder = save.parent_path();
  if (folder.empty()) folder = ".";
  return (folder / "Backup" / (sStem + "_" + szTime + sExtension)).string();
}

int32_t DatabaseManager::convertLegacyControllers(BitStream& shapes, BitStream& joints,
                                                  BitStream& controllers, int32_t iHighestId) {
  // Springs kept their settings in the joint: each gets a spring controller.
  joints.SetReadOffset(0);
  while (joints.GetNumberOfUnreadBits() >= 16) {
    uint16_t uLength = 0;
    joints.Read(uLength);
    const uint32_t uStart = joints.GetReadOffset();
    uint8_t uType = 0, uSubType = 0, uStore = 0;
    uint32_t uJointId = 0;
    joints.Read(uType);
    joints.Read(uSubType);
    joints.Read(uStore);
    joints.Read(uJointId);
    if (uSubType == 4) {
      const uint32_t uId = uint32_t(++iHighestId);
      BitStream data;
      data.Write(uId);
      data.Write(uJointId);
      data.Write(uint8_t(2));
      data.Write(uint32_t(0));
      data.Write(uint32_t(0));
      appendLegacyController(controllers, 23, uId, uJointId, 2, data);
    }
    joints.SetReadOffset(uStart + (uLength >= 2 ? uLength - 2u : 0u) * 8u);
  }
  joints.SetReadOffset(0);
  // The legacy spot light shape had its light settings built in: it gets a spot light controller.
  shapes.SetReadOffset(0);
  while (shapes.GetNumberOfUnreadBits() >= 16) {
    uint16_t uLength = 0;
    shapes.Read(uLength);
    const uint32_t uStart = shapes.GetReadOffset();
    uint8_t uType = 0, uSubType = 0, uStore = 0;
    uint32_t uShapeId = 0, uBodyId = 0, uLeading = 0;
    shapes.Read(uType);
    shapes.Read(uSubType);
    shapes.Read(uStore);
    shapes.Read(uShapeId);
    shapes.Read(uBodyId);
    shapes.Read(uLeading);
    Uuid shape;
    if (shapes.Read(shape) && shape == kLegacySpotLightShape) {
      const uint32_t uId = uint32_t(++iHighestId);
      BitStream data;
      data.Write(uId);
      data.Write(uShapeId);
      data.Write(uint8_t(1));
      data.Write(uint32_t(0)); // no links
      data.Write(uint32_t(0)); // no joints
      data.Write(uint32_t(0xDF7F00FF));
      data.Write(uint8_t(50));
      data.Write(uint8_t(25));
      appendLegacyController(controllers, 25, uId, uShapeId, 1, data);
    }
    shapes.SetReadOffset(uStart + (uLength >= 2 ? uLength - 2u : 0u) * 8u);
  }
  shapes.SetReadOffset(0);
  return iHighestId;
}

// What an upgrade reads from the older save and makes of it, carried between its steps.
struct SaveUpgrade::UpgradeContent {
  DatabaseManager::ObjectStreams m_oldStreams;
  DatabaseManager::ObjectStreams m_newStreams;
  BitStream m_bsPlayers, m_bsScriptOld, m_bsGenericOld, m_bsGenericUuidOld, m_bsScriptUuidOld;
  BitStream m_bsScriptNew, m_bsGenericNew;
  BitStream m_bsSeededIds;
  GameInfo m_info;
};

namespace {

using SaveUpgrade::UpgradeContent;

// The object rows of the old save, and for saves before 12 the controllers their springs and spot
// lights had built in. Returns the highest id those converted controllers took (0 when none).
int32_t readKeptObjects(Database& old, int32_t v, UpgradeContent& content) {
  DatabaseManager::ObjectStreams& streams = content.m_oldStreams;
  std::vector<int32_t> vecBodies, vecShapes, vecJoints;
  old.readAllRigidBodies(vecBodies, streams[NetObjType::RigidBody]);
  old.readChildShapesOfBodies(vecBodies, vecShapes, streams[NetObjType::ChildShape]);
  old.readJointsOfChildShapes(vecShapes, vecJoints, streams[NetObjType::Joint]);
  int32_t iHighestNewController = 0;
  if (v >= 12) {
    std::vector<ControllerHostKey> vecHosts;
    for (int32_t iId : vecShapes)
      vecHosts.push_back({1, iId});
    for (int32_t iId : vecJoints)
      vecHosts.push_back({2, iId});
    old.readControllersOfHosts(vecHosts, streams[NetObjType::Controller]);
    if (v >= 13) old.readAllContainers(streams[NetObjType::Container]);
    if (v < 19) old.readAllPlayers(content.m_bsPlayers);
  } else {
    // Old controllers were keyed by their child shape's id.
    old.readControllers(vecShapes, streams[NetObjType::Controller]);
    int32_t iHighest = 0;
    for (int32_t iId : vecShapes)
      iHighest = std::max(iHighest, iId);
    iHighestNewController =
        DatabaseManager::convertLegacyControllers(streams[NetObjType::ChildShape], streams[NetObjType::Joint],
                                                  streams[NetObjType::Controller], iHighest);
    old.readAllPlayers(content.m_bsPlayers);
  }
  return iHighestNewController;
}

// The keyed data rows of the old save, and the object tables of the later versions.
void readKeptDataAndLaterTables(Database& old, int32_t v, UpgradeContent& content) {
  DatabaseManager::ObjectStreams& streams = content.m_oldStreams;
  if (v >= 16) {
    if (v < 19) {
      old.readAllScriptData(content.m_bsScriptOld);
    } else {
      old.readScriptDataByFlags(content.m_bsScriptOld, 0, 0);
      old.readGenericDataByFlags(content.m_bsGenericOld, 0, 0);
    }
  }
  // Some saves of version 20 never got this table: they simply have no such rows (the file is
  // not repaired in place, so the backup is the file as it was).
  if (v >= 20 && v <= 24 && old.tableExists("GenericDataUuid"))
    old.readAllGenericDataUuid(content.m_bsGenericUuidOld);
  if (v >= 19) old.readAllTools(streams[NetObjType::Tool]);
  if (v >= 25) {
    old.readAllHarvestables(streams[NetObjType::Harvestable]);
    old.readAllPortals(streams[NetObjType::Portal]);
    old.readAllPathNodes(streams[NetObjType::PathNode]);
    old.readAllUnits(streams[NetObjType::Unit]);
    if (v <= 26) old.readAllScriptDataUuid(content.m_bsScriptUuidOld);
  }
}

// The id counters, above every id the old save holds: a u32 count of 15, then the counters.
BitStream seededUniqueIds(Database& old, int32_t iHighestNewController) {
  const auto maxId = [&old](const char* szTable, const char* szSql) {
    return old.tableExists(szTable) ? old.queryInt(szSql) : 0;
  };
  const bool bNumberedGenericData =
      old.tableExists("GenericData") &&
      old.queryInt("SELECT COUNT(*) FROM pragma_table_info('GenericData') WHERE name='channel'") > 0;
  const auto maxGeneric = [&](int32_t iChannel) {
    return bNumberedGenericData ? std::max(old.queryMaxGenericDataId(iChannel), 0) : 0;
  };
  // The converted controllers of old saves take ids above the highest child shape id, which may
  // lie above every stored controller: new controllers must start above both.
  const int32_t iMaxController =
      std::max(maxId("Controller", "SELECT MAX(id) FROM Controller"), iHighestNewController);
  const uint32_t arrSeeded[15] = {
      uint32_t(maxId("RigidBody", "SELECT MAX(id) FROM RigidBody") + 1),
      uint32_t(maxId("Joint", "SELECT MAX(id) FROM Joint") + 1),
      uint32_t(maxId("ChildShape", "SELECT MAX(id) FROM ChildShape") + 1),
      uint32_t(iMaxController + 1),
      uint32_t(maxId("Container", "SELECT MAX(id) FROM Container") + 1),
      uint32_t(maxId("Harvestable", "SELECT MAX(id) FROM Harvestable") + 1),
      uint32_t(maxGeneric(11) + 1),
      uint32_t(maxId("Tool", "SELECT MAX(id) FROM Tool") + 1),
      uint32_t(maxGeneric(4) + 1),
      uint32_t(maxId("Unit", "SELECT MAX(id) FROM Unit") + 1),
      uint32_t(maxGeneric(8) + 1),
      uint32_t(maxId("Portal", "SELECT MAX(id) FROM Portal") + 1),
      uint32_t(maxId("PathNode", "SELECT MAX(id) FROM PathNode") + 1),
      uint32_t(maxId("VoxelTerrain", "SELECT MAX(id) FROM VoxelTerrain")),
      uint32_t(maxId("ScriptableObject", "SELECT MAX(id) FROM ScriptableObject")),
  };
  BitStream seeded;
  seeded.Write(uint32_t(15));
  for (uint32_t u : arrSeeded)
    seeded.Write(u);
  return seeded;
}

// The records, upgraded in the order the upgrader needs (joints before controllers).
void upgradeRecords(const std::string& sPath, int32_t v, UpgradeContent& content) {
  BitStream streamP, streamQ, streamR;
  try {
    DatabaseBlobUpgrader upgrader(v);
    for (uint8_t uType : {NetObjType::RigidBody, NetObjType::ChildShape, NetObjType::Joint,
                          NetObjType::Controller, NetObjType::Container, NetObjType::Harvestable,
                          NetObjType::Tool, NetObjType::Portal, NetObjType::PathNode, NetObjType::Unit}) {
      content.m_oldStreams[uType].SetReadOffset(0);
      upgrader.upgradeObjectBlobs(v, content.m_oldStreams[uType], content.m_newStreams[uType]);
    }
    upgrader.convertPlayerRows(v, content.m_bsPlayers, streamP);
    DatabaseBlobUpgrader::upgradeScriptDataRecords(v, content.m_bsScriptOld, content.m_bsScriptNew);
    DatabaseBlobUpgrader::upgradeGenericDataRecords(19, streamP, content.m_bsGenericNew);
    DatabaseBlobUpgrader::upgradeGenericDataRecords(v, content.m_bsGenericOld, content.m_bsGenericNew);
    DatabaseBlobUpgrader::convertGenericDataUuidRecords(v, content.m_bsGenericUuidOld, streamQ);
    DatabaseBlobUpgrader::convertUuidDataRecords(25, streamQ, streamR);
    DatabaseBlobUpgrader::convertUuidDataRecords(v, content.m_bsScriptUuidOld, streamR);
    DatabaseBlobUpgrader::upgradeScriptDataRecords(27, streamR, content.m_bsScriptNew);
  } catch (const UpgradeFailedException&) {
    throw;
  } catch (const RigworkException& e) {
    throw UpgradeFailedException("Failed to upgrade '" + sPath + "': " + e.what());
  }
}

// A copy of the original in the Backup folder (the original stays where it is); returns its path.
std::string backUpSave(const std::string& sPath, const std::string& sFile) {
  const std::time_t now = std::time(nullptr);
  std::tm localTime{};
  localtime_r(&now, &localTime);
  // A second upgrade within the same second never writes over the first one's backup.
  std::string sBackup = DatabaseManager::backupPath(sFile, localTime);
  for (int i = 2; fs::exists(sBackup) && i < 1000; ++i) {
    const std::string sFirst = DatabaseManager::backupPath(sFile, localTime);
    const fs::path first(sFirst);
    sBackup =
        (first.parent_path() / (first.stem().string() + "-" + std::to_string(i) + first.extension().string()))
            .string();
  }
  std::error_code error;
  fs::create_directories(fs::path(sBackup).parent_path(), error);
  error.clear();
  fs::copy_file(sFile, sBackup, fs::copy_options::none, error);
  if (error) {
    removeQuietly(sBackup);
    throw UpgradeFailedException("Failed to backup '" + sPath + "\nto '" + sBackup + "'\n" + error.message());
  }
  syncPath(sBackup, false);
  syncPath(fs::path(sBackup).parent_path().string(), true);
  RW_LOG(UTILS::LogFlag::Default, "Created backup: '", sBackup, "'");
  return sBackup;
}

// Keyed data rows: each record is the row's data column, its key read from its head.
void storeKeyedRows(Database& database, BitStream& stream, bool bScript) {
  stream.SetReadOffset(0);
  while (stream.GetNumberOfUnreadBits() >= 32) {
    uint32_t uLength = 0;
    stream.Read(uLength);
    const uint32_t uStart = stream.GetReadOffset();
    const uint32_t uBytes = uLength >= 4 ? uLength - 4 : 0;
    const uint32_t uEnd = std::min<uint32_t>(uStart + uBytes * 8, stream.GetNumberOfBitsUsed());
    BlobDataKey key;
    uint16_t uWorldId = 0;
    uint8_t uFlags = 0;
    const bool bRead = key.read(stream) && stream.Read(uWorldId) && stream.Read(uFlags);
    if (!bRead) {
      RW_LOG_ERROR("Upgraded ", bScript ? "script" : "generic", " data record of ", uBytes,
                   " bytes is cut short; it is left out");
    } else if (bScript) {
      database.storeScriptData(key, uWorldId, uFlags, stream.GetData() + uStart / 8, (uEnd - uStart) / 8);
    } else {
      database.storeGenericData(key, uWorldId, uFlags, stream.GetData() + uStart / 8, (uEnd - uStart) / 8);
    }
    stream.SetReadOffset(uEnd);
  }
}

} // namespace

void DatabaseManager::readUpgradeContent(const std::string& sPath, int32_t iVersion,
                                         SaveUpgrade::UpgradeContent& content) {
  try {
    Database& old = *m_database;
    DatabaseTransaction transaction(old);
    const int32_t iHighestNewController = readKeptObjects(old, iVersion, content);
    readKeptDataAndLaterTables(old, iVersion, content);
    content.m_bsSeededIds = seededUniqueIds(old, iHighestNewController);
    loadGameInfo(content.m_info);
    transaction.commit();
  } catch (const DatabaseException& e) {
    m_database.reset();
    throw UpgradeFailedException("Failed to upgrade '" + sPath + "': it cannot be read (" + e.what() + ")");
  }
  m_database.reset();
}

void DatabaseManager::queueUpgradedObjects(const std::string& sPath,
                                           const SaveUpgrade::UpgradeContent& content) {
  for (uint8_t uType : kStoreOrder) {
    const BitStream& stream = content.m_newStreams[uType];
    if (stream.GetNumberOfBitsUsed() == 0) continue;
    if (stream.GetNumberOfBitsUsed() % 8 != 0) RW_ASSERT_TEXT("bs.GetNumberOfBitsUsed() % 8 == 0");
    uint8_t* pBytes = static_cast<uint8_t*>(std::malloc(stream.GetNumberOfBytesUsed()));
    if (pBytes == nullptr) throw UpgradeFailedException("Failed to create '" + sPath + "': out of memory");
    std::memcpy(pBytes, stream.GetData(), stream.GetNumberOfBytesUsed());
    UpdateData& update = m_updateQueue.emplace_back(takeSequenceNumber(), content.m_info.m_uGameTick, pBytes,
                                                    stream.GetNumberOfBytesUsed());
    update.m_bsUniqueIds = content.m_bsSeededIds;
  }
}

void DatabaseManager::buildUpgradedSave(const std::string& sPath, const std::string& sFile,
                                        const std::string& sBuild, SaveUpgrade::UpgradeContent& content) {
  m_database = std::make_shared<Database>();
  int32_t iNewVersion = 0;
  if (m_database->open(sBuild, false, iNewVersion) != Database::OpenResult::Created)
    throw UpgradeFailedException("Failed to create '" + sPath + "'");
  {
    Database& database = *m_database;
    DatabaseTransaction transaction(database);
    writeGameInfo(content.m_info);
    storeKeyedRows(database, content.m_bsScriptNew, true);
    storeKeyedRows(database, content.m_bsGenericNew, false);
    queueUpgradedObjects(sPath, content);
    database.setGameTickAndUniqueIds(int32_t(content.m_info.m_uGameTick), content.m_bsSeededIds);
    transaction.commit();
  }
  // Every upgraded object must reach the new save: one the save refuses fails the upgrade rather
  // than leaving it out of the only copy that would be played.
  const uint32_t uDroppedBefore = getDroppedPartCount();
  flush(false);
  if (!m_bLastSaveSucceeded.load() || !m_pendingUpdateQueue.empty() || !m_updateQueue.empty() ||
      getDroppedPartCount() != uDroppedBefore)
    throw UpgradeFailedException("Failed to create '" + sPath + "': its objects could not be stored");
  m_database.reset();
  // The finished save takes the original's place in one step.
  std::error_code error;
  fs::rename(sBuild, sFile, error);
  if (error) throw UpgradeFailedException("Failed to create '" + sPath + "': " + error.message());
  syncPath(fs::path(sFile).parent_path().empty() ? std::string(".") : fs::path(sFile).parent_path().string(),
           true);
  m_database = std::make_shared<Database>();
  int32_t iOpened = 0;
  if (m_database->open(sFile, false, iOpened) != Database::OpenResult::Opened || iOpened != kSaveGameVersion)
    throw UpgradeFailedException("Failed to open the upgraded save '" + sPath + "'");
}

void DatabaseManager::upgradeSave(const std::string& sPath, int32_t iVersion) {
  const std::string sFile = m_database->path();
  SaveUpgrade::UpgradeContent content;
  readUpgradeContent(sPath, iVersion, content);
  upgradeRecords(sPath, iVersion, content);
  const std::string sBackup = backUpSave(sPath, sFile);

  // The new save, built beside the original.
  const std::string sBuild = sFile + ".upgrading";
  const auto discardBuild = [&] {
    m_database.reset();
    removeQuietly(sBuild + "-journal");
    removeQuietly(sBuild);
  };
  discardBuild();
  try {
    buildUpgradedSave(sPath, sFile, sBuild, content);
  } catch (const RigworkException& e) {
    m_updateQueue.clear();
    m_pendingUpdateQueue.clear();
    discardBuild();
    RW_LOG_ERROR("Upgrade of '", sPath, "' failed; the save is left as it was (a copy is in '", sBackup,
                 "')");
    if (dynamic_cast<const UpgradeFailedException*>(&e) != nullptr) throw;
    throw UpgradeFailedException("Failed to create '" + sPath + "': " + e.what());
  }
}
