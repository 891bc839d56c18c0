#pragma once
// The save database's maker of objects from stored records on the host: every kind through the
// same by-type creation and state readers as the client's receiver, told that the record comes
// from the save. Installed by the listen server when it opens the save; runs on the main thread
// where the loaded records are handed back.
#include "savedb/DatabaseManager.h"

class NetObjDatabaseLoader : public DatabaseManager::ObjectLoader {
public:
  std::shared_ptr<NetObj> createFromDatabase(uint8_t uType, uint8_t uSubType, uint32_t uId,
                                             BitStream& stream) override;
  std::shared_ptr<NetObj> readStateFromDatabase(uint8_t uType, uint32_t uId, BitStream& stream) override;
};
