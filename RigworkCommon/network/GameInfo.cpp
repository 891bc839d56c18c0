/*
 * Writes and reads the game information record and computes the content checksums kept beside it.
 * The writer and the reader walk the same fields in the same order, so a change to one needs the
 * same change in the other. Checksums, the database path and the mod and world content are not
 * part of the message. The reader appends to the record's lists, so it needs a record whose lists
 * are still empty.
 */
#include "network/GameInfo.h"

#include <xxhash.h>

#include "core/Assert.h"
#include "core/GameMode.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/io/BitStream.h"
#include "core/io/FileCache.h"

const char* gameModeName(uint32_t eGameMode) {
  switch (eGameMode) {
  case EGameMode::AlphaTerrain:
    return "AlphaTerrain";
  case EGameMode::FlatTerrain:
    return "FlatTerrain";
  case EGameMode::ClassicTerrain:
    return "ClassicTerrain";
  case EGameMode::CreatedTerrain_Test:
    return "CreatedTerrain_Test";
  case EGameMode::CreatedTerrain:
    return "CreatedTerrain";
  case EGameMode::Challenge:
    return "Challenge";
  case EGameMode::ChallengeBuilder:
    return "ChallengeBuilder";
  case EGameMode::Terrain:
    return "Terrain";
  case EGameMode::MenuCreation:
    return "Menu Creation";
  case EGameMode::Survival:
    return "Survival";
  case EGameMode::Custom:
    return "Custom";
  case EGameMode::Development:
    return "Development";
  case EGameMode::Error:
    return "Error";
  default:
    return "Unlisted";
  }
}

// The tick comes in as an argument, so a current tick can be sent without changing the stored
// record.
void GameInfo::write(BitStream& stream, uint32_t uGameTick) const {
  stream.Write(m_uProtocolVersion);
  stream.Write(uint32_t(m_eGameMode));
  stream.Write(m_uSeed);
  stream.Write(uGameTick);
  stream.Write(uint32_t(m_vecUsedUgcIdPairs.size()));
  for (const auto& pair : m_vecUsedUgcIdPairs) {
    stream.Write(pair.m_uFileId);
    stream.Write(pair.m_localId);
  }
  stream.WriteString(m_sScriptData);
  stream.Write(uint32_t(m_initializationScriptDataKeys.size()));
  for (const auto& key : m_initializationScriptDataKeys)
    key.write(stream);
  stream.Write(uint32_t(m_initializationGenericDataKeys.size()));
  for (const auto& key : m_initializationGenericDataKeys)
    key.write(stream);
  stream.WriteBool(m_bModDeveloperMode);
}

namespace {

// The count is checked before any key is read: 65536 passes, 65537 throws. Keys are appended, and
// those read before a cut stay in the list.
void readKeys(BitStream& stream, std::vector<BlobDataKey>& vecKeys) {
  uint32_t uCount = 0;
  stream.Read(uCount);
  if (uCount > GameInfo::kMaxKeys) throw RigworkException("Game information with too many data keys");
  for (uint32_t i = 0; i < uCount; ++i) {
    BlobDataKey key;
    if (!key.read(stream)) break; // cut short: the rest keeps its previous content
    vecKeys.push_back(std::move(key));
  }
}

} // namespace

void GameInfo::read(BitStream& stream) {
  uint32_t uVersion = 0;
  stream.Read(uVersion);
  // Checked before any member is touched, so a mismatch leaves the record as it was.
  if (uVersion != kProtocolVersion) throw VersionMismatchException("");
  // The locals start from the current values, which serve as the fallback when the message is too
  // short.
  uint32_t uMode = m_eGameMode, uSeed = m_uSeed;
  stream.Read(uMode);
  stream.Read(uSeed);
  stream.Read(m_uGameTick);
  m_eGameMode = uMode;
  m_uSeed = uSeed;
  RW_ASSERT(m_vecUsedUgcIdPairs.empty());
  uint32_t uPairs = 0;
  stream.Read(uPairs);
  if (uPairs > kMaxUgcPairs) throw RigworkException("Game information with too many content items");
  for (uint32_t i = 0; i < uPairs; ++i) {
    UgcIdPair pair;
    if (!stream.Read(pair.m_uFileId) || !stream.Read(pair.m_localId)) break;
    m_vecUsedUgcIdPairs.push_back(pair);
  }
  stream.ReadString(m_sScriptData);
  readKeys(stream, m_initializationScriptDataKeys);
  readKeys(stream, m_initializationGenericDataKeys);
  // The flag is the last field and may be missing; the record then keeps the value it had.
  if (stream.GetNumberOfUnreadBits() > 0) {
    bool bFlag = m_bModDeveloperMode;
    if (stream.ReadBit(bFlag)) m_bModDeveloperMode = bFlag;
  }
  RW_LOG(UTILS::LogFlag::Default, "Version: ", uVersion);
  RW_LOG(UTILS::LogFlag::Default, "Game mode: ", gameModeName(m_eGameMode));
  // Logged as a signed number, so seed 4294967295 shows as -1.
  RW_LOG(UTILS::LogFlag::Default, "Seed: ", int32_t(m_uSeed));
  RW_LOG(UTILS::LogFlag::Default, "Game tick: ", m_uGameTick);
  RW_LOG(UTILS::LogFlag::Default, "Script key count: ", m_initializationScriptDataKeys.size());
  RW_LOG(UTILS::LogFlag::Default, "Generic key count: ", m_initializationGenericDataKeys.size());
  RW_LOG(UTILS::LogFlag::Default, "Mod developer mode ", m_bModDeveloperMode ? 1 : 0);
}

uint32_t calculateFileChecksums(GameInfo& gameInfo) {
  return calculateFileChecksums(gameInfo, getCrcFileList());
}

// Each hash is seeded with the previous one, so the order of the list matters. With files A, B and
// C where B cannot be read, A is hashed with seed 0, B is recorded as 0, and C is hashed with A's
// checksum, which makes C's the result. An empty file counts as unreadable. Entries are appended,
// so clear the list before computing again.
uint32_t calculateFileChecksums(GameInfo& gameInfo, const std::vector<std::string>& vecFiles) {
  uint32_t uRunning = 0;
  for (const auto& sPath : vecFiles) {
    FileCache::Text text = FileCache::readFile(sPath, FileReadFlags::UseCache | FileReadFlags::StoreInCache);
    if (!text || text->empty()) {
      UTILS::logText("Failed to read file '" + sPath + "' for CRC validation", UTILS::LogColour::Error,
                     UTILS::LogFlag::Error);
      gameInfo.m_vecFileChecksums.push_back({sPath, 0});
      continue;
    }
    uRunning = XXH32(text->data(), text->size(), uRunning);
    gameInfo.m_vecFileChecksums.push_back({sPath, uRunning});
  }
  return uRunning;
}
