/*
 * Forwards both calls to NetObjUtil with true as the last argument, which marks the record as
 * coming from the save; NetObjTypeHandler passes false for its records.
 */
#include "network/objects/NetObjDatabaseLoader.h"

#include "network/objects/NetObjTypes.h"

std::shared_ptr<NetObj> NetObjDatabaseLoader::createFromDatabase(uint8_t uType, uint8_t uSubType,
                                                                 uint32_t uId, BitStream& stream) {
  return NetObjUtil::createNetObj(uType, uSubType, uId, stream, true);
}

std::shared_ptr<NetObj> NetObjDatabaseLoader::readStateFromDatabase(uint8_t uType, uint32_t uId,
                                                                    BitStream& stream) {
  return NetObjUtil::readNetObjUpdate(uType, uId, stream, true);
}
