#pragma once
// The client's outbox of requests to the host. A player never changes the shared world directly:
// every change the local player asks for is recorded here, one queue per request kind, and once
// per frame that had ticks the flush sends one message per record to the host, which applies or
// refuses it. The host's own player takes exactly the same route through its in-process client.
//
// Producers run on the main thread or in the logic task; the flush runs on the main thread after
// every task of the frame has finished, so the two never overlap and the queues have no lock.
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/Uuid.h"
#include "network/ContainerTransactionRecord.h"

class NetworkClient;

// Fixed records, packed in the order their fields are listed. Those sent as one block travel as
// their little-endian memory image with every byte reversed (the bit stream's fixed-record write);
// the others go field by field.
#pragma pack(push, 1)

struct GridVector {
  int32_t x = 0, y = 0, z = 0;
};

// Message 34, one block.
struct CreateShapeRequest {
  int32_t iTargetId = 0;
  int32_t iTargetShapeId = 0;
  uint8_t uTargetKind = 0;
  Uuid shapeUuid;
  Uuid itemUuid;
  GridVector position;
  GridVector xAxis;
  GridVector zAxis;
  GridVector attachPosition;
  GridVector size;
  int32_t iQuantity = 0;
  int32_t iHotbarSlot = 0;
};

// Message 35, one block. Target kind 4 names a body, 6 a lift.
struct RemoveShapeRequest {
  uint32_t uTargetId = 0;
  uint32_t uChildShapeId = 0;
  uint8_t uTargetKind = 0;
  GridVector boxMin;
  GridVector boxMax;
};

// Message 36, one block.
struct PaintShapeRequest {
  uint32_t uTargetId = 0;
  uint32_t uChildShapeId = 0;
  uint8_t uTargetKind = 0;
  GridVector boxMin;
  GridVector boxMax;
  uint32_t uColor = 0;
};

// Messages 37 (joint) and 38 (character), one block.
struct PaintObjectRequest {
  uint32_t uObjectId = 0;
  uint32_t uColor = 0;
};

// Message 42, one block: the host's create-lift layout.
struct CreateLiftRequest {
  GridVector position;
  int32_t iHeight = 0;
  int32_t iRotation = 0;
  int32_t iBodyId = 0;
  GridVector offset;
};

// Message 44, one block. Flags: 0x01 the second id is a controller, 0x02 a joint; 0x10 connect,
// 0x20 disconnect, 0x40 and 0x80 the two toggles.
struct ConnectRequest {
  uint8_t uFlags = 0;
  uint32_t uFirstId = 0;
  uint32_t uSecondId = 0;
};

// Message 47, field by field: the receiving body absorbs the other.
struct AttachBodiesRequest {
  uint32_t uFirstId = 0;
  uint32_t uSecondId = 0;
};

// The placement of a weld (messages 48 and 49), one 64-byte block: the second shape relative to
// the first in grid units, row by row: the x components of the x axis, y axis, z axis and
// position, then their y components, then their z components, then four further values (0, 0, 0
// and 1 in every placement the host builds itself).
using JointPlacement = std::array<int32_t, 16>;

// Message 48: the shape attached to and the shape welded on, field by field, then the placement.
struct CreateJointRequest {
  uint32_t uFirstShapeId = 0;
  uint32_t uSecondShapeId = 0;
  JointPlacement arrPlacement{};
};

// Message 49: the two shapes and the joint being re-placed, field by field, then the placement.
struct MoveJointRequest {
  uint32_t uFirstShapeId = 0;
  uint32_t uSecondShapeId = 0;
  uint32_t uJointId = 0;
  JointPlacement arrPlacement{};
};

// Message 31, field by field.
struct HeldItemRequest {
  uint32_t uCharacterId = 0;
  Uuid item;
  uint32_t uInstanceValue = 0;
};

// Message 33, field by field: the host turns the items into loot.
struct DropFromSlotRequest {
  uint32_t uContainerId = 0;
  uint32_t uSlot = 0;
  uint32_t uQuantity = 0;
};

#pragma pack(pop)

static_assert(sizeof(CreateShapeRequest) == 109);
static_assert(sizeof(RemoveShapeRequest) == 33);
static_assert(sizeof(PaintShapeRequest) == 37);
static_assert(sizeof(PaintObjectRequest) == 8);
static_assert(sizeof(CreateLiftRequest) == 36);
static_assert(sizeof(ConnectRequest) == 9);
static_assert(sizeof(CreateJointRequest) == 72);
static_assert(sizeof(MoveJointRequest) == 76);
static_assert(sizeof(HeldItemRequest) == 24);
static_assert(sizeof(DropFromSlotRequest) == 12);

// Message 45: the lift the creation goes on, the length of the creation's text and the text as
// one LZ4 block.
struct ImportCreationRequest {
  uint32_t uLiftId = 0;
  uint32_t uUncompressedLength = 0;
  std::vector<uint8_t> vecCompressed;
};

class Client2ServerEvents {
public:
  Client2ServerEvents();
  ~Client2ServerEvents();
  Client2ServerEvents(const Client2ServerEvents&) = delete;
  Client2ServerEvents& operator=(const Client2ServerEvents&) = delete;

  // Each record is copied to the back of its queue.
  void pushContainerTransaction(std::vector<ContainerAction> vecActions) {
    m_containerTransactions.push_back(std::move(vecActions));
  }
  void pushExportRequest(uint32_t uObjectId) { m_exportRequests.push_back(uObjectId); }
  void pushCreateShape(const CreateShapeRequest& request) { m_createShape.push_back(request); }
  void pushRemoveShape(const RemoveShapeRequest& request) { m_removeShape.push_back(request); }
  void pushPaintShape(const PaintShapeRequest& request) { m_paintShape.push_back(request); }
  void pushPaintJoint(uint32_t uJointId, uint32_t uColor) { m_paintJoint.push_back({uJointId, uColor}); }
  void pushPaintCharacter(uint32_t uCharacterId, uint32_t uColor) {
    m_paintCharacter.push_back({uCharacterId, uColor});
  }
  void pushRemoveJoint(uint32_t uJointId) { m_removeJoint.push_back(uJointId); }
  void pushRemoveHarvestable(uint32_t uHarvestableId) { m_removeHarvestable.push_back(uHarvestableId); }
  void pushTakeUnitItem(uint32_t uCharacterId) { m_takeUnitItem.push_back(uCharacterId); }
  void pushCreateLift(const CreateLiftRequest& request) { m_createLift.push_back(request); }
  void pushReleaseLift(uint32_t uLiftId) { m_releaseLift.push_back(uLiftId); }
  void pushConnect(const ConnectRequest& request) { m_connect.push_back(request); }
  // Compresses the creation's text into the record.
  void pushImportCreation(uint32_t uLiftId, const std::string& sText);
  void pushAttachBodies(uint32_t uFirstId, uint32_t uSecondId) {
    m_attachBodies.push_back({uFirstId, uSecondId});
  }
  void pushCreateJoint(const CreateJointRequest& request) { m_createJoint.push_back(request); }
  void pushMoveJoint(const MoveJointRequest& request) { m_moveJoint.push_back(request); }
  void pushHeldItem(const HeldItemRequest& request) { m_heldItem.push_back(request); }
  void pushDropFromSlot(const DropFromSlotRequest& request) { m_dropFromSlot.push_back(request); }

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
  std::deque<uint32_t> m_exportRequests;
  std::deque<CreateShapeRequest> m_createShape;
  std::deque<RemoveShapeRequest> m_removeShape;
  std::deque<PaintShapeRequest> m_paintShape;
  std::deque<PaintObjectRequest> m_paintJoint;
  std::deque<PaintObjectRequest> m_paintCharacter;
  std::deque<uint32_t> m_removeJoint;
  std::deque<uint32_t> m_removeHarvestable;
  std::deque<uint32_t> m_takeUnitItem;
  std::deque<CreateLiftRequest> m_createLift;
  std::deque<uint32_t> m_releaseLift;
  std::deque<ConnectRequest> m_connect;
  std::deque<ImportCreationRequest> m_importCreation;
  std::deque<AttachBodiesRequest> m_attachBodies;
  std::deque<CreateJointRequest> m_createJoint;
  std::deque<MoveJointRequest> m_moveJoint;
  std::deque<HeldItemRequest> m_heldItem;
  std::deque<DropFromSlotRequest> m_dropFromSlot;
};

extern Client2ServerEvents* g_rigworkClient2ServerEvents;
