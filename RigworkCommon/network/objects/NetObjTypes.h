#pragma once
// Creation, lookup and removal by type of every replicated object kind, and the readers of update,
// active-bit and tick records, for the client's object receiver and the save loader. Each
// operation goes by NetObjType; a type it does not handle is reported ("Unimplemented!") and gives
// an empty result. Runs on the thread that owns the object managers.
#include "network/NetObj.h"
#include "network/NetObjReceiver.h"
#include "savedb/SaveTables.h"

#include <array>
#include <cstdint>
#include <memory>

class BitStream;
class NetObj;
class NetObjManager;
class Uuid;

// One replicated object kind: its type and what each object record and its save row do with it. A
// new kind is its class, its type number and name (network/NetObj.h, NetObjReceiver.cpp) and one row
// in `NetObjUtil::netObjKinds`; the operations below and the save go by the row.
struct NetObjKind {
  enum EUpdate : uint8_t { ReadState, BumpRevision };

  uint8_t uType = 0; // its name is netObjTypeName(uType), beside the type numbers
  // Whether the kind's holder (its manager) exists now.
  bool (*holderExists)() = nullptr;
  // Empty for an unknown subtype; the owner is bound before any data is read.
  std::shared_ptr<NetObj> (*allocate)(uint8_t uSubType, uint32_t uId) = nullptr;
  // The holder's object by id, before the pending-destruction rule below is applied.
  std::shared_ptr<NetObj> (*find)(uint32_t uId) = nullptr;
  // Whether objects whose destruction is requested are still found (their holder keeps them until
  // they are freed).
  bool bFindsPendingDestroy = false;
  // Enters a fully read object into its holder; false when the holder refuses it.
  bool (*registerObject)(const std::shared_ptr<NetObj>& pObj) = nullptr;
  // What an update record does: read the state, or only mark a new revision.
  EUpdate eUpdate = ReadState;
  // Handles a remove record for a found object.
  void (*remove)(const std::shared_ptr<NetObj>& pObj, uint32_t uId, BitStream& stream) = nullptr;
  // The records the kind answers besides create, update and remove.
  bool bPreUpdate = false;
  bool bActiveBit = false;
  bool bTickData = false;
  // The script class whose data channels an object of the subtype owns; null when none.
  const Uuid* (*scriptClass)(uint8_t uSubType) = nullptr;
  // Reported when a remove record arrives for the kind, which the host never sends; null otherwise.
  const char* szRemoveReport = nullptr;
  // The save: the bits of key columns its store records carry behind their id (writeDatabaseKeys),
  // and its table, which reads those keys back into the row's columns. A kind without a table
  // keeps neither, and its store records are refused.
  uint32_t uDatabaseKeyBits = 0;
  SaveTable saveTable;
};

namespace NetObjUtil {

// Every type the object receiver accepts, indexed by type. A row without an allocator would be a
// type that is accepted on the wire but not replicated here: every record of it is reported as
// unimplemented. Checked once, on first use: rows in type order, replicated rows whole.
const std::array<NetObjKind, NetObjType::Count>& netObjKinds();
// The row of a replicated kind; null for the others and for unknown types.
const NetObjKind* findNetObjKind(uint8_t uType);
// Hands every row's save columns to the layers that store and check the records: the key bits to
// the network layer (NetObjUtil::setDatabaseKeyBits) and the table to the save database
// (setSaveTable). Called once at start-up on the main thread, before any record is stored.
void registerSaveColumns();
// Hands the network layer the kinds' run writers (NetObjUtil::setRecordRunWriter): the controllers'
// records of the update messages and the save written in one go. Called once at start-up on the
// main thread, before any record is written.
void registerRecordRunWriters();

// Empty for an unknown subtype ("Unimplemented!"); the owner is bound before any data is read.
std::shared_ptr<NetObj> allocateRigidBody(uint8_t uSubType, uint32_t uId);
std::shared_ptr<NetObj> allocateJoint(uint8_t uSubType, uint32_t uId);
std::shared_ptr<NetObj> allocateController(uint8_t uSubType, uint32_t uId);

// The object of a type by id, from its holder; empty when none has the id. Objects whose
// destruction is requested are found only for characters, portals, path nodes, units and voxel
// chunks (as their holders keep them until they are freed).
std::shared_ptr<NetObj> findNetObj(uint8_t uType, uint32_t uId);

// Allocates, binds the owner, reads the create data, registers and requeues script data. A record
// the object cannot read, or an id its holder already has, is logged and refused: nothing is
// registered and the read position is restored.
std::shared_ptr<NetObj> createNetObj(uint8_t uType, uint8_t uSubType, uint32_t uId, BitStream& stream,
                                     bool bFromDatabase);
std::shared_ptr<NetObj> readNetObjUpdate(uint8_t uType, uint32_t uId, BitStream& stream, bool bFromDatabase);
std::shared_ptr<NetObj> applyPreUpdate(uint8_t uType, uint32_t uId);
// Requests destruction; the holder frees the object on its own tick.
std::shared_ptr<NetObj> removeNetObj(uint8_t uType, uint32_t uId, BitStream& stream);
// False, with nothing read, for a missing object or a type without the record.
bool readNetObjActiveBit(uint8_t uType, uint32_t uId, BitStream& stream);
bool readNetObjTickData(uint8_t uType, uint32_t uId, uint32_t uServerTick, BitStream& stream);

// The key of an object's script data in one of the two channel namespaces (0 or 1): the
// name-based uuid of the namespace and the 16 bytes of the kind's script class uuid, with the id.
Uuid scriptDataChannel(uint32_t uNamespace, const Uuid& uidScriptClass);
// Delivers data stored for the object to its script again, in both namespaces in order.
void requeueScriptData(const Uuid& uidScriptClass, uint32_t uId);

// Gives the manager the objects that a joining client gets at once rather than through their
// holders' per-tick queueing: every child shape of the creation manager.
void installSnapshotSources(NetObjManager& manager);

} // namespace NetObjUtil

// The receiver's handler over all object holders.
class NetObjTypeHandler : public NetObjHandler {
public:
  bool createNetObj(uint8_t uType, uint8_t uSubType, uint32_t uId, BitStream& stream) override;
  bool applyPreUpdate(uint8_t uType, uint32_t uId) override;
  bool readNetObjUpdate(uint8_t uType, uint32_t uId, BitStream& stream) override;
  bool removeNetObj(uint8_t uType, uint32_t uId, BitStream& stream) override;
  bool readNetObjActiveBit(uint8_t uType, uint32_t uId, BitStream& stream) override;
  bool readNetObjTickData(uint8_t uType, uint32_t uId, uint32_t uServerTick, BitStream& stream) override;
};
