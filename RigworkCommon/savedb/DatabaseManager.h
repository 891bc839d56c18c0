#pragma once
// The world save database manager. So far it holds the batch record that its per-tick collection
// and the save upgrade append to the pending list, and that the background task stores in one
// transaction.
#include "core/BitStream.h"
#include "core/BlobData.h"
#include "network/GameInfo.h"

#include <cstdint>
#include <string>
#include <vector>

class DatabaseManager {
public:
  static constexpr int32_t kSaveGameVersion = 27;

  // The game information stored in a save (mode, seed, game tick), read through a connection of
  // its own; never creates the file. A file that cannot be read as a save gives mode 255.
  static GameInfo readGameInfo(const std::string& sPath);

  // One batch of changes: serialised objects to store or delete, the unique id provider's state
  // with the game tick, and the blob data records to store (size above 0) or delete (size 0).
  struct UpdateData {
    // Takes ownership of pObjectData (a block from the memory manager, freed with std::free; may
    // be null with size 0).
    UpdateData(uint32_t uSequenceNumber, uint32_t uGameTick, uint8_t* pObjectData, uint32_t uObjectDataSize);
    ~UpdateData();
    UpdateData(const UpdateData&) = delete;
    UpdateData& operator=(const UpdateData&) = delete;
    UpdateData(UpdateData&& other) noexcept;
    UpdateData& operator=(UpdateData&& other) noexcept;

    // Frees the object data block once stored.
    void releaseObjectData();

    uint32_t m_uSequenceNumber;
    uint32_t m_uGameTick;
    uint8_t* m_pObjectData;
    uint32_t m_uObjectDataSize;
    BitStream m_bsUniqueIds;  // must hold at least one byte when the record is stored
    std::vector<BlobDataPtr> m_vecScriptData;
    std::vector<BlobDataPtr> m_vecGenericData;
  };
};
