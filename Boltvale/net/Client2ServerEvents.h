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
#include <tuple>
#include <vector>

#include "core/Uuid.h"
#include "network/ContainerTransactionRecord.h"
#include "network/NetMessageId.h"
#include "network/RequestRecords.h"

class NetworkClient;

class Client2ServerEvents {
public:
  Client2ServerEvents();
  ~Client2ServerEvents();
  Client2ServerEvents(const Client2ServerEvents&) = delete;
  Client2ServerEvents& operator=(const Client2ServerEvents&) = delete;

  // Each record (network/RequestRecords.h, the wire form the host reads back) is copied to the back
  // of its request's queue.
  template <NetMessageId eId, typename Record> void push(Record record) {
    queue<eId>().push_back(std::move(record));
  }
  void pushContainerTransaction(std::vector<ContainerAction> vecActions) {
    m_containerTransactions.push_back(std::move(vecActions));
  }
  void pushExportRequest(uint32_t uObjectId) { push<ID_R_EXPORT_CREATION>(ObjectIdRecord{uObjectId}); }
  void pushCreateShape(const CreateShapeRecord& request) { push<ID_R_CREATE_SHAPE_CLIENT2SERVER>(request); }
  void pushRemoveShape(const ShapeTargetRecord& request) { push<ID_R_REMOVE_SHAPE_CLIENT2SERVER>(request); }
  void pushPaintShape(const ShapeTargetRecord& request) { push<ID_R_PAINT_SHAPE_CLIENT2SERVER>(request); }
  void pushPaintJoint(uint32_t uJointId, uint32_t uColor) {
    push<ID_R_PAINT_JOINT_CLIENT2SERVER>(PaintObjectRecord{uJointId, uColor});
  }
  void pushPaintCharacter(uint32_t uCharacterId, uint32_t uColor) {
    push<ID_R_PAINT_CHARACTER_CLIENT2SERVER>(PaintObjectRecord{uCharacterId, uColor});
  }
  void pushRemoveJoint(uint32_t uJointId) { push<ID_R_REMOVE_JOINT_CLIENT2SERVER>(ObjectIdRecord{uJointId}); }
  void pushRemoveHarvestable(uint32_t uHarvestableId) {
    push<ID_R_REMOVE_HARVESTABLE_CLIENT2SERVER>(ObjectIdRecord{uHarvestableId});
  }
  void pushTakeUnitItem(uint32_t uCharacterId) {
    push<ID_R_COLLECT_UNIT_CLIENT2SERVER>(ObjectIdRecord{uCharacterId});
  }
  void pushCreateLift(const CreateLiftRecord& request) { push<ID_R_CREATE_LIFT_CLIENT2SERVER>(request); }
  void pushReleaseLift(uint32_t uLiftId) { push<ID_R_LIFT_COLLECT_CLIENT2SERVER>(ObjectIdRecord{uLiftId}); }
  void pushConnect(const ConnectRecord& request) { push<ID_R_CONNECT_INTERACTABLE_CLIENT2SERVER>(request); }
  // Compresses the creation's text into the record. False, logged and nothing queued, for a text
  // the host would refuse (empty or above its import limit) or one that does not compress.
  bool pushImportCreation(uint32_t uLiftId, const std::string& sText);
  void pushAttachBodies(uint32_t uFirstId, uint32_t uSecondId) {
    push<ID_R_ATTACH_BODIES_CLIENT2SERVER>(AttachBodiesRecord{uFirstId, uSecondId});
  }
  void pushCreateJoint(const CreateJointRecord& request) { push<ID_R_CREATE_JOINT_CLIENT2SERVER>(request); }
  void pushMoveJoint(const MoveJointRecord& request) { push<ID_R_MOVE_JOINT_CLIENT2SERVER>(request); }
  void pushHeldItem(const HeldItemRecord& request) { push<ID_R_HELD_ITEM_CLIENT2SERVER>(request); }
  void pushDropFromSlot(const DropFromSlotRecord& request) { push<ID_R_LOOT_PICKUP_CLIENT2SERVER>(request); }

  // Sends every queued record to the client's host, each queue emptied in turn in a fixed order
  // (not the order the player asked in), one message per record; then the part controllers'
  // settings, seat requests, tool data, lift input, typed messages and the two blob data managers'
  // requests; finally flushes the host's connection and answers the flush's result. Called once
  // per frame that had at least one tick.
  bool flush(NetworkClient& client);

  // Records waiting in all queues together.
  size_t getQueuedCount() const;
  // The records waiting in one queue, oldest first.
  template <NetMessageId eId> const auto& getQueued() { return queue<eId>(); }
  const std::deque<std::vector<ContainerAction>>& getQueuedContainerTransactions() const {
    return m_containerTransactions;
  }

private:
  // The queue of one request: its id and the record it carries.
  template <NetMessageId eId, typename Record> struct Queue {
    static constexpr NetMessageId kId = eId;
    std::deque<Record> m_records;
  };
  // One line per queued request, in the order the flush sends them.
  using Queues = std::tuple<Queue<ID_R_CREATE_SHAPE_CLIENT2SERVER, CreateShapeRecord>,
                            Queue<ID_R_REMOVE_SHAPE_CLIENT2SERVER, ShapeTargetRecord>,
                            Queue<ID_R_PAINT_SHAPE_CLIENT2SERVER, ShapeTargetRecord>,
                            Queue<ID_R_PAINT_JOINT_CLIENT2SERVER, PaintObjectRecord>,
                            Queue<ID_R_PAINT_CHARACTER_CLIENT2SERVER, PaintObjectRecord>,
                            Queue<ID_R_REMOVE_JOINT_CLIENT2SERVER, ObjectIdRecord>,
                            Queue<ID_R_REMOVE_HARVESTABLE_CLIENT2SERVER, ObjectIdRecord>,
                            Queue<ID_R_COLLECT_UNIT_CLIENT2SERVER, ObjectIdRecord>,
                            Queue<ID_R_CREATE_LIFT_CLIENT2SERVER, CreateLiftRecord>,
                            Queue<ID_R_LIFT_COLLECT_CLIENT2SERVER, ObjectIdRecord>,
                            Queue<ID_R_CONNECT_INTERACTABLE_CLIENT2SERVER, ConnectRecord>,
                            Queue<ID_R_IMPORT_CREATION, ImportCreationRecord>,
                            Queue<ID_R_EXPORT_CREATION, ObjectIdRecord>,
                            Queue<ID_R_ATTACH_BODIES_CLIENT2SERVER, AttachBodiesRecord>,
                            Queue<ID_R_CREATE_JOINT_CLIENT2SERVER, CreateJointRecord>,
                            Queue<ID_R_MOVE_JOINT_CLIENT2SERVER, MoveJointRecord>,
                            Queue<ID_R_HELD_ITEM_CLIENT2SERVER, HeldItemRecord>,
                            Queue<ID_R_LOOT_PICKUP_CLIENT2SERVER, DropFromSlotRecord>>;

  template <NetMessageId eId, size_t i = 0> auto& queue() {
    if constexpr (std::tuple_element_t<i, Queues>::kId == eId)
      return std::get<i>(m_queues).m_records;
    else
      return queue<eId, i + 1>();
  }

  Queues m_queues;
  // Sent after every other request; its writer puts the id itself.
  std::deque<std::vector<ContainerAction>> m_containerTransactions;
};

extern Client2ServerEvents* g_rigworkClient2ServerEvents;
