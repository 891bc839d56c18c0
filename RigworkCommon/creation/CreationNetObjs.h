#pragma once
// Creation, lookup and removal by type of the replicated objects that creations hold (bodies and
// joints), for the client's object receiver and the save loader. Other object types are refused
// with a logged error until their holders replicate them. Runs on the thread that owns the managers.
#include "network/NetObjReceiver.h"

#include <cstdint>
#include <memory>

class BitStream;
class NetObj;

namespace NetObjUtil {

// Empty for an unknown type, subtype or id; nothing is registered and nothing read then.
std::shared_ptr<NetObj> allocateRigidBody(uint8_t uSubType, uint32_t uId);
std::shared_ptr<NetObj> allocateJoint(uint8_t uSubType, uint32_t uId);

// Objects whose destruction is requested are not found.
std::shared_ptr<NetObj> findNetObj(uint8_t uType, uint32_t uId);

// Allocates, binds the owner, reads the create data and registers. A record the object cannot
// read is logged and refused with the read position restored.
std::shared_ptr<NetObj> createNetObj(uint8_t uType, uint8_t uSubType, uint32_t uId, BitStream& stream, bool bFromDatabase);
std::shared_ptr<NetObj> readNetObjUpdate(uint8_t uType, uint32_t uId, BitStream& stream, bool bFromDatabase);
std::shared_ptr<NetObj> applyPreUpdate(uint8_t uType, uint32_t uId);
// Requests destruction; the holder frees the object on its own tick.
std::shared_ptr<NetObj> removeNetObj(uint8_t uType, uint32_t uId, BitStream& stream);

}  // namespace NetObjUtil

// The receiver's handler over the creation manager.
class CreationNetObjHandler : public NetObjHandler {
public:
  bool createNetObj(uint8_t uType, uint8_t uSubType, uint32_t uId, BitStream& stream) override;
  bool applyPreUpdate(uint8_t uType, uint32_t uId) override;
  bool readNetObjUpdate(uint8_t uType, uint32_t uId, BitStream& stream) override;
  bool removeNetObj(uint8_t uType, uint32_t uId, BitStream& stream) override;
  bool readNetObjActiveBit(uint8_t uType, uint32_t uId, BitStream& stream) override;
  bool readNetObjTickData(uint8_t uType, uint32_t uId, uint32_t uServerTick, BitStream& stream) override;
};
