#pragma once
// The client's outbox of requests to the host. A player never changes the shared world directly:
// every change the local player asks for is recorded here, one queue per request kind, and once
// per frame that had ticks the flush sends one message per record to the host, which applies or
// refuses it. The host's own player takes exactly the same route through its in-process client.
//
// Producers run on the main thread or in the logic task; the flush runs on the main thread after
// every task of the frame has finished, so the two never overlap and the queues have no lock.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/Uuid.h"
#include "network/ContainerTransactionRecord.h"
#include "network/RequestRecords.h"

class NetworkClient;

class Client2ServerEvents {
public:
  Client2ServerEvents();
  ~Client2ServerEvents();
  Client2ServerEvents(const Client2ServerEvents&) = delete;
  Client2ServerEvents& operator=(const Client2ServerEvents&) = delete;

  // Each record (network/RequestRecords.h, the wire form the host reads back) is copied to the back
  // of its queue.
  void pushContainerTransaction(std::vector<ContainerAction> vecActions) {
    m_containerTransactions.push_back(std::move(vecActions));
  }
  void pushExportRequest(uint32_t uObjectId) { m_exportRequests.push_back({uObjectId}); }
  void pushCreateShape(const CreateShapeRecord& request) { m_createShape.push_back(request); }
  void pushRemoveShape(const ShapeTargetRecord& request) { m_removeShape.push_back(request); }
  void pushPaintShape(const ShapeTargetRecord& request) { m_paintShape.push_back(request); }
  void pushPaintJoint(uint32_t uJointId, uint32_t uColor) { m_paintJoint.push_back({uJointId, uColor}); }
  void pushPaintCharacter(uint32_t uCharacterId, uint32_t uColor) {
    m_paintCharacter.push_back({uCharacterId, uColor});
  }
  void pushRemoveJoint(uint32_t uJointId) { m_removeJoint.push_back({uJointId}); }
  void pushRemoveHarvestable(uint32_t uHarvestableId) { m_removeHarvestable.push_back({uHarvestableId}); }
  void pushTakeUnitItem(uint32_t uCharacterId) { m_takeUnitItem.push_back({uCharacterId}); }
  void pushCreateLift(const CreateLiftRecord& request) { m_createLift.push_back(request); }
  void pushReleaseLift(uint32_t uLiftId) { m_releaseLift.push_back({uLiftId}); }
  void pushConnect(const ConnectRecord& request) { m_connect.push_back(request); }
  // Compresses the creation's text into the record.
  void pushImportCreation(uint32_t uLiftId, const std::string& sText);
  void pushAttachBodies(uint32_t uFirstId, uint32_t uSecondId) {
    m_attachBodies.push_back({uFirstId, uSecondId});
  }
  void pushCreateJoint(const CreateJointRecord& request) { m_createJoint.push_back(request); }
  void pushMoveJoint(const MoveJointRecord& request) { m_moveJoint.push_back(request); }
  void pushHeldItem(const HeldItemRecord& request) { m_heldItem.push_back(request); }
  void pushDropFromSlot(const DropFromSlotRecord& request) { m_dropFromSlot.push_back(request); }

  // Sends every queued record to the client's host, each queue emptied in turn in a fixed order
  // (not the order the player asked in), one message per record; then the part controllers'
  // settings, seat requests, tool data, lift input, typed messages and the two blob data managers'
  // requests; finally flushes the host's connection and answers the flush's result. Called once
  // per frame that had at least one tick.
  bool flush(NetworkClient& client);

  // Records waiting in all queues together.
  size_t getQueuedCount() const;

private:
  // Declaration order is the order the queues are created (and destroyed in reverse).
  std::deque<std::vector<ContainerAction>> m_containerTransactions;
  std::deque<ObjectIdRecord> m_exportRequests;
  std::deque<CreateShapeRecord> m_createShape;
  std::deque<ShapeTargetRecord> m_removeShape;
  std::deque<ShapeTargetRecord> m_paintShape;
  std::deque<PaintObjectRecord> m_paintJoint;
  std::deque<PaintObjectRecord> m_paintCharacter;
  std::deque<ObjectIdRecord> m_removeJoint;
  std::deque<ObjectIdRecord> m_removeHarvestable;
  std::deque<ObjectIdRecord> m_takeUnitItem;
  std::deque<CreateLiftRecord> m_createLift;
  std::deque<ObjectIdRecord> m_releaseLift;
  std::deque<ConnectRecord> m_connect;
  std::deque<ImportCreationRecord> m_importCreation;
  std::deque<AttachBodiesRecord> m_attachBodies;
  std::deque<CreateJointRecord> m_createJoint;
  std::deque<MoveJointRecord> m_moveJoint;
  std::deque<HeldItemRecord> m_heldItem;
  std::deque<DropFromSlotRecord> m_dropFromSlot;
};

extern Client2ServerEvents* g_rigworkClient2ServerEvents;
