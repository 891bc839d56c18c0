#pragma once
// The game information of one game: what a host tells its clients (message 2) and what a save
// stores about the game (mode, seed, tick, the content it uses) plus the start options of the
// game script; and the content file checksums both sides compute to prove they run the same
// content.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Uuid.h"
#include "core/blob/BlobData.h"

class BitStream;

// A content item: its workshop file id (0 for local content) and its local uuid.
struct UgcIdPair {
  uint64_t m_uFileId = 0;
  Uuid m_localId;
};

struct FileChecksum {
  std::string m_strPath;
  uint32_t m_uChecksum = 0;
};

struct GameInfo {
  static constexpr uint32_t kModeError = 255; // no game information yet
  static constexpr uint32_t kProtocolVersion = 729;
  // Counts of a received record beyond which it is refused: no real game comes near them.
  static constexpr uint32_t kMaxUgcPairs = 4096;
  static constexpr uint32_t kMaxKeys = 65536;

  // Fields 1-12 of message 2, after the id byte; the tick written is uGameTick.
  void write(BitStream& stream, uint32_t uGameTick) const;
  void write(BitStream& stream) const { write(stream, m_uGameTick); }
  // Fills the record from message 2 (positioned after the id) and logs it. Throws
  // VersionMismatchException for another protocol version and RigworkException for a record
  // whose counts cannot be real (the sender is not a game of ours).
  void read(BitStream& stream);

  // The version written into message 2 (a host of another build writes its own).
  uint32_t m_uProtocolVersion = kProtocolVersion;
  uint32_t m_eGameMode = kModeError;
  uint32_t m_uSeed = 0;
  uint32_t m_uGameTick = 0;
  std::vector<UgcIdPair> m_vecUsedUgcIdPairs;
  std::string m_sScriptData; // JSON text for the game script; travels as the record's text
  // The game runs in developer mode (the host's start option; a client must match it).
  bool m_bModDeveloperMode = false;
  UgcIdPair m_gameModContent; // a custom game's game mod
  UgcIdPair m_worldContent;   // a created-terrain game's world
  std::vector<BlobDataKey> m_initializationScriptDataKeys;
  std::vector<BlobDataKey> m_initializationGenericDataKeys;
  std::string m_strDatabasePath;
  std::vector<FileChecksum> m_vecFileChecksums;
};

const char* gameModeName(uint32_t eGameMode);

// The content files both sides hash, in order.
const std::vector<std::string>& getCrcFileList();

// Appends a checksum per file of the list to the record (each seeded with the previous readable
// file's checksum; an unreadable file gets 0 and leaves the chain) and returns the last readable
// file's checksum, 0 when none was readable.
uint32_t calculateFileChecksums(GameInfo& gameInfo);
uint32_t calculateFileChecksums(GameInfo& gameInfo, const std::vector<std::string>& vecFiles);
