// Opening a save and its game information: mode, seed, game tick and the mod list.
#include "savedb/DatabaseManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/io/BitStream.h"
#include "network/UniqueIdProvider.h"
#include "savedb/DatabaseBlobUpgrader.h"
#include "savedb/DatabaseTransaction.h"

#include <algorithm>
#include <filesystem>

#include <unistd.h>

void DatabaseManager::writeModList(const std::vector<UgcIdPair>& vecMods, BitStream& stream) {
  stream.Write(uint32_t(vecMods.size()));
  for (const UgcIdPair& pair : vecMods) {
    stream.Write(pair.m_uFileId);
    stream.Write(pair.m_localId);
  }
}

// The count comes from the file: never more pairs than the bytes can hold (or than a real game
// uses); a pair the bytes cannot fully supply stays zero.
void DatabaseManager::readModList(BitStream& stream, std::vector<UgcIdPair>& vecMods) {
  vecMods.clear();
  uint32_t uCount = 0;
  if (!stream.Read(uCount)) return;
  const uint32_t uFit = stream.GetNumberOfUnreadBits() / (8 * 24);
  if (uCount > GameInfo::kMaxUgcPairs) {
    RW_LOG_ERROR("Save lists ", uCount, " mods, more than a game can use; reading ",
                 std::min(uFit, GameInfo::kMaxUgcPairs));
    uCount = std::min(uFit, GameInfo::kMaxUgcPairs);
  }
  for (uint32_t i = 0; i < uCount; ++i) {
    UgcIdPair pair;
    UgcIdPair read;
    if (stream.Read(read.m_uFileId) && stream.Read(read.m_localId)) pair = read;
    vecMods.push_back(pair);
  }
}

namespace {

void loadGameInfoFrom(Database& database, int32_t iVersion, GameInfo& info) {
  info.m_eGameMode = uint32_t(database.queryInt("SELECT flags FROM Game"));
  info.m_uSeed = uint32_t(database.queryInt("SELECT seed FROM Game"));
  if (iVersion > 22) info.m_uGameTick = uint32_t(database.queryInt("SELECT gametick FROM Game"));
  info.m_vecUsedUgcIdPairs.clear();
  // Game tables written by other tools may lack the mod list; they simply have no mods.
  if (iVersion > 14 &&
      database.queryInt("SELECT COUNT(*) FROM pragma_table_info('Game') WHERE name='mods'") > 0) {
    BitStream mods;
    database.readMods(mods);
    DatabaseManager::readModList(mods, info.m_vecUsedUgcIdPairs);
  }
}

} // namespace

bool DatabaseManager::openSave(const std::string& sPath, bool bInMemory) {
  if (!bInMemory) RW_LOG(UTILS::LogFlag::Default, "Opening save file: '", sPath, "'");
  m_database = std::make_shared<Database>();
  int32_t iVersion = 0;
  Database::OpenResult eResult = Database::OpenResult::Failed;
  try {
    eResult = m_database->open(sPath, bInMemory, iVersion);
  } catch (const DatabaseException&) {
    m_database->close();
    throw OpenSaveFailedException("Save file: '" + sPath + "' is not a save file or is damaged");
  }
  if (eResult == Database::OpenResult::Failed) {
    m_database->close();
    throw OpenSaveFailedException("Failed to open save file: '" + sPath + "'");
  }
  if (iVersion > kSaveGameVersion) {
    // Refused before anything is written: a newer game's save stays as that game left it.
    m_database->close();
    throw OpenSaveFailedException("Save file: '" + sPath + "' is newer than game version");
  }
  if (iVersion < 1) {
    // No save was ever written without a version: the Game row is missing or damaged.
    m_database->close();
    throw UpgradeFailedException("Save file: '" + sPath + "' is of version " + std::to_string(iVersion) +
                                 ", which no save has; it is not upgraded");
  }
  if (iVersion < kSaveGameVersion) {
    // An older save is checked in full before anything would be made of it.
    std::vector<std::string> vecProblems;
    if (!m_database->checkIntegrity(true, vecProblems)) {
      m_database->close();
      throw OpenSaveFailedException("Save file: '" + sPath + "' is damaged: " + vecProblems.front());
    }
    RW_LOG(UTILS::LogFlag::Default, "Upgrading save file: '", sPath, "' from version ", iVersion, " to ",
           kSaveGameVersion);
    m_database->close();
    int32_t iReopened = 0;
    if (!m_database->openExisting(sPath, iReopened)) {
      m_database->close();
      throw OpenSaveFailedException("Failed to open save file: '" + sPath + "'");
    }
    upgradeSave(sPath, iVersion);
    eResult = Database::OpenResult::Opened;
  } else if (eResult == Database::OpenResult::Opened) {
    checkOpenedSave(sPath);
  }
  BitStream uniqueIds;
  m_database->readUniqueIds(uniqueIds);
  if (g_rigworkUniqueIdProvider != nullptr && uniqueIds.GetNumberOfBitsUsed() >= 32)
    g_rigworkUniqueIdProvider->readCounters(uniqueIds);
  return eResult == Database::OpenResult::Opened;
}

DatabaseManager::DiskSpaceProbe& DatabaseManager::diskSpaceProbe() {
  static DiskSpaceProbe s_probe;
  return s_probe;
}

uint64_t DatabaseManager::freeBytes(const std::string& sFolder) {
  if (diskSpaceProbe()) return diskSpaceProbe()(sFolder);
  std::error_code error;
  const std::filesystem::space_info space = std::filesystem::space(sFolder, error);
  // A disk that cannot be asked is not called full.
  return error ? UINT64_MAX : uint64_t(space.available);
}

void DatabaseManager::setDiskSpaceProbe(DiskSpaceProbe probe) { diskSpaceProbe() = std::move(probe); }

void DatabaseManager::checkOpenedSave(const std::string& sPath) {
  Database& database = *m_database;
  const auto refuse = [&](const std::string& sWhy) {
    m_database->close();
    throw OpenSaveFailedException("Save file: '" + sPath + "' " + sWhy);
  };
  const std::string& sFile = database.path();
  std::filesystem::path folder = std::filesystem::path(sFile).parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  const uint64_t uFileBytes = std::filesystem::file_size(sFile, error);

  // What would make every later save fail is said as it is, before any check that writes.
  if (database.isReadOnly()) refuse("cannot be used: the file is write-protected, so nothing could be saved");
  // Each save writes its journal beside the file.
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    refuse("cannot be used: its folder '" + folder.string() +
           "' cannot be written, so nothing could be saved (each save needs its journal there)");
  const uint64_t uFree = freeBytes(folder.string());
  if (uFree < kMinimumFreeBytes)
    refuse("cannot be used: there is no space left on its disk (" + std::to_string(uFree) +
           " bytes free), so nothing could be saved");

  std::string sProblem;
  try {
    const std::string sMissing = database.findMissingTable();
    if (!sMissing.empty()) sProblem = "has no " + sMissing + " table";
  } catch (const DatabaseException& e) {
    sProblem = std::string("cannot be read: ") + e.what();
  }
  if (!sProblem.empty()) refuse("is not a save of this game or is damaged: it " + sProblem);

  // The full check compares every index with its table: the queries by world and cell go through
  // them, so a damaged index would silently hide objects.
  if (database.wasShutDownUncleanly())
    RW_LOG_WARNING("Save file: '", sPath,
                   "' was left in the middle of a save; that save was rolled back and the file is checked");
  std::vector<std::string> vecProblems;
  if (!database.checkIntegrity(true, vecProblems)) {
    if (!Database::onlyIndexesDamaged(vecProblems)) refuse("is damaged: " + vecProblems.front());
    RW_LOG_WARNING("Save file: '", sPath, "' has damaged indexes (", vecProblems.front(),
                   "); they are rebuilt from their tables");
    try {
      DatabaseTransaction transaction(database);
      database.exec("REINDEX");
      transaction.commit();
    } catch (const DatabaseException& e) {
      refuse(std::string("has damaged indexes that could not be rebuilt: ") + e.what());
    }
    if (!database.checkIntegrity(true, vecProblems)) refuse("is damaged: " + vecProblems.front());
    RW_LOG(UTILS::LogFlag::Default, "Save file: '", sPath, "': indexes rebuilt");
  }

  // Compacting rewrites the file through a copy and a journal as large as the file: it is run only
  // when the disk holds both, and a compaction that fails anyway leaves the save as it was.
  const uint64_t uNeeded = 2 * uFileBytes + kMinimumFreeBytes;
  if (uFree < uNeeded) {
    RW_LOG_WARNING("Save file: '", sPath, "' is not compacted: ", uFree, " bytes free on its disk, about ",
                   uNeeded, " needed");
    return;
  }
  try {
    database.exec("VACUUM");
  } catch (const DatabaseException& e) {
    RW_LOG_WARNING("Save file: '", sPath, "' could not be compacted (", e.what(), "); it is used as it is");
  }
}

bool DatabaseManager::writeGameInfo(const GameInfo& info) {
  if (!m_database || !m_database->isOpen()) return false;
  if (info.m_eGameMode > 254) {
    RW_LOG_ERROR("Game information with mode ", info.m_eGameMode, " is not written to the save");
    return false;
  }
  m_database->execInt("UPDATE Game SET seed = ?", int32_t(info.m_uSeed));
  m_database->execInt("UPDATE Game SET flags = ?", int32_t(info.m_eGameMode));
  m_database->execInt("UPDATE Game SET gametick = ?", int32_t(info.m_uGameTick));
  BitStream mods;
  DatabaseManager::writeModList(info.m_vecUsedUgcIdPairs, mods);
  m_database->setMods(mods.GetData(), mods.GetNumberOfBytesUsed());
  return true;
}

bool DatabaseManager::loadGameInfo(GameInfo& info) {
  if (!m_database || !m_database->isOpen()) return false;
  const int32_t iVersion = m_database->queryInt("SELECT savegameversion FROM Game");
  loadGameInfoFrom(*m_database, iVersion, info);
  return info.m_eGameMode != GameInfo::kModeError;
}

bool DatabaseManager::updateSaveInfo(const std::string& sPath, const GameInfo& info) {
  if (m_database) RW_ASSERT_TEXT("m_database == nullptr");
  m_database = std::make_shared<Database>();
  int32_t iVersion = 0;
  // An older save is checked in full and upgraded first; a failure throws and is reported below.
  const auto upgradeOlder = [&] {
    std::vector<std::string> vecProblems;
    if (!m_database->checkIntegrity(true, vecProblems))
      throw UpgradeFailedException("Save file: '" + sPath + "' is damaged: " + vecProblems.front());
    RW_LOG(UTILS::LogFlag::Default, "Upgrading save file: '", sPath, "' from version ", iVersion, " to ",
           kSaveGameVersion);
    upgradeSave(sPath, iVersion);
    return true;
  };
  bool bCommitted = false;
  try {
    // Only an existing save is changed: a missing path is not created here.
    if (!m_database->openExisting(sPath, iVersion)) {
      RW_LOG_ERROR("Failed to to update mod list for '", sPath, "'\nCould not open file.");
    } else if (iVersion > kSaveGameVersion || iVersion < 1) {
      // A newer game's save is not ours to change.
      RW_LOG_ERROR("Failed to to update mod list for '", sPath, "'\nSave version ", iVersion, " is not ",
                   kSaveGameVersion, ".");
    } else if (iVersion < kSaveGameVersion && !upgradeOlder()) {
    } else if (const std::string sMissing = m_database->findMissingTable(); !sMissing.empty()) {
      RW_LOG_ERROR("Failed to to update mod list for '", sPath, "'\nIt has no ", sMissing, " table.");
    } else {
      DatabaseTransaction transaction(*m_database);
      if (writeGameInfo(info)) {
        transaction.commit();
        bCommitted = true;
      }
    }
  } catch (const RigworkException& e) {
    RW_LOG_ERROR("Failed to to update mod list for '", sPath, "'\n", e.what());
  }
  m_database.reset();
  return bCommitted;
}

GameInfo DatabaseManager::readGameInfo(const std::string& sPath) {
  GameInfo info;
  info.m_eGameMode = GameInfo::kModeError;
  RW_LOG(UTILS::LogFlag::Default, "Fetching game info for: '", sPath, "'");
  Database database;
  int32_t iVersion = 0;
  // Read-only and without creating: a missing file stays missing.
  if (!database.openExisting(sPath, iVersion, true)) {
    RW_LOG_ERROR("Failed to read world info from '", sPath, "'");
    return info;
  }
  RW_LOG(UTILS::LogFlag::Default, "Save version is: ", iVersion);
  if (!(iVersion <= kSaveGameVersion)) RW_ASSERT_TEXT("version <= SaveGameVersion");
  try {
    loadGameInfoFrom(database, iVersion, info);
    info.m_strDatabasePath = sPath;
  } catch (const DatabaseException&) {
    RW_LOG_ERROR("Failed to read world info from '", sPath, "'");
    info = GameInfo();
    info.m_eGameMode = GameInfo::kModeError;
  }
  if (info.m_eGameMode > 254) info.m_eGameMode = GameInfo::kModeError;
  return info;
}
