#pragma once
// The host's handling of the world-changing requests of clients: what the network server hands to
// its ServerRequestHandler, decoded, bounded and checked against what the sender may do, then
// applied through the managers. Main thread only, inside the host's receive step.
#include "core/Uuid.h"
#include "core/math/Vec3.h"
#include "network/NetworkServer.h"
#include "network/RequestRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ChildShape;
struct ContainerAction;
class ClientCommunication;
class Lift;
class NetworkSendInterface;
class RigidBody;
class ShapeGroup;

class BuildRequestHandler : public ServerRequestHandler {
public:
  // Largest block edge and grid coordinate a client may ask for; beyond them a request is refused.
  static constexpr int32_t kMaxBlockEdge = 256;
  static constexpr int32_t kMaxGridCoordinate = 1 << 22;

  explicit BuildRequestHandler(ClientCommunication& clientCommunication)
      : m_clientCommunication(clientCommunication) {}

  bool handleRequest(uint8_t uId, uint64_t uUserId, BitStream& stream) override;

  // Message 34. Throws InvalidShapeException for a shape the host does not know.
  bool createShape(const CreateShapeRecord& record, uint64_t uUserId);

  // The kit part of message 34: the kit's blueprint imported with new ids into the sender's world
  // at the record's placement, registered and attached to its target. Exactly one shape group
  // comes back; on any refusal nothing of it stays in the world and the result is empty.
  std::shared_ptr<ShapeGroup> placeKit(const CreateShapeRecord& record, const std::string& sPath,
                                       uint16_t uWorldId, uint64_t uUserId);

  // Message 35: gives the items back, then removes. False when nothing was removed.
  bool removeShape(const ShapeTargetRecord& record, uint64_t uUserId);
  // Message 36.
  bool paintShape(const ShapeTargetRecord& record, uint64_t uUserId);
  // Message 37.
  bool paintJoint(uint32_t uJointId, uint32_t uColor, uint64_t uUserId);
  // Paints the blocks of the body inside [start, end), cutting those that stick out.
  bool paintBlockArea(const std::shared_ptr<RigidBody>& pBody, const Vec3i& start, const Vec3i& end,
                      uint32_t uColor);

  // Message 39: gives the joint's item back, then removes the joint.
  bool removeJoint(uint32_t uJointId, uint64_t uUserId);
  // Message 47: the receiving static body absorbs the other's shapes.
  bool attachBodies(uint32_t uReceivingId, uint32_t uAbsorbedId, uint64_t uUserId);

  // Messages 48 and 49: the creation of the second shape is welded onto the first shape's body
  // (BuildUtil::weld) at the record's placement. For 49 the joint must join the two shapes: it lets
  // go of its end on the moved side for the weld and takes up whatever shape covers its free end
  // afterwards; a refused re-placement leaves it as it was. Refused, with nothing changed, unless
  // both shapes and the moved creation are alive in the sender's world, the placement is a rigid
  // grid placement within bounds, the first shape and its body allow building, and the moved
  // creation is dynamic or on the sender's own lift and allows lifting.
  bool weldShapes(uint32_t uFirstShapeId, uint32_t uSecondShapeId, uint32_t uJointId, bool bMoveJoint,
                  const JointPlacementRecord& record, uint64_t uUserId);

  // Message 42 (and the import of a creation onto a new lift): the sender's new lift, which
  // replaces its old one (whatever stood on that is released first), carrying the named body's
  // creation when every body of it is dynamic or ghost and may be lifted. Empty when refused.
  std::shared_ptr<Lift> createLift(const CreateLiftRecord& record, uint64_t uUserId);
  // Message 43: the creation on the sender's own lift (in the sender's world) goes back into the
  // sender's inventory and is removed; the lift stays, empty. When the inventory cannot take all of
  // it ("#{ALERT_UNABLE_TO_COLLECT_ALL}" to the sender) or the game does not limit items, nothing
  // changes.
  bool collectLift(uint32_t uLiftId, uint64_t uUserId);
  // Message 52: the lift id, then the lift's own data (the owner's held input); only the owner's
  // lift takes it.
  bool receiveLiftData(BitStream& stream, uint64_t uUserId);

  // Message 44: flags (0x01 controller target, 0x02 joint target, 0x10 connect, 0x20 disconnect,
  // 0x40 / 0x80 toggles), source controller id, target id.
  bool connectInteractables(uint8_t uFlags, uint32_t uSourceId, uint32_t uTargetId, uint64_t uUserId);

  // Message 33: drops uQuantity items of a slot of a container the sender may open as one loot
  // projectile from its character.
  bool dropLoot(uint32_t uContainerId, uint32_t uSlot, uint32_t uQuantity, uint64_t uUserId);
  // Message 38: colour 0 is the character type's default colour.
  bool paintCharacter(uint32_t uCharacterId, uint32_t uColor, uint64_t uUserId);
  // Message 40: asks the harvestable's script to handle its removal by the sender's player.
  bool triggerHarvestableRemoval(uint32_t uHarvestableId, uint64_t uUserId);
  // Message 41: the unit's character shape goes into the sender's carry slot, the unit away.
  bool collectUnit(uint32_t uCharacterId, uint64_t uUserId);
  // Message 57: harvestable id, then the character id (missing: -1). Seats or unseats the sender's
  // own character on the harvestable's seat.
  bool setHarvestableSeat(BitStream& stream, uint64_t uUserId);
  // Message 31: the item the sender's own character holds, and its value.
  bool setHeldItem(uint32_t uCharacterId, const Uuid& item, int32_t iValue, uint64_t uUserId);
  // Message 53: tool id (missing: -1), then the tool's own data, read by the tool it belongs to.
  bool receiveToolData(BitStream& stream, uint64_t uUserId);

  // Message 50: the controller id, then the controller's settings record. Only for a controller in
  // the sender's world whose part the sender may use; a record cut short changes nothing (logged
  // with the sender). False when nothing was applied.
  bool applyInteractableSettings(BitStream& stream, uint64_t uUserId);

  // Message 32: the sender's container transaction, read whole and run as one through the
  // container manager once every action names a container the sender may open (its own inventory
  // and carry slot, or a part's container in its world), slots inside it and quantities it could
  // hold; where the game limits items, no action may make items from nothing. Any refusal is
  // logged naming the client and changes nothing.
  bool containerTransaction(BitStream& stream, uint64_t uUserId);
  bool applyContainerTransaction(const std::vector<ContainerAction>& vecActions, uint64_t uUserId);

  // Message 46: the creation on the sender's own lift as LZ4-compressed blueprint text, queued for
  // the sender; a missing lift, someone else's, an empty one or a text beyond the client's limit
  // gives an entry of size 0, so the requester always hears back. False without a client entry.
  bool requestExport(uint32_t uLiftId, uint64_t uUserId);

  // Largest blueprint text an import may announce (the export's own limit).
  static constexpr uint32_t kMaxImportText = 0xA00000;
  // Message 45: lift id, uncompressed size, block length, the LZ4 block of the blueprint text. The
  // blueprint is read on a worker and goes onto the sender's own empty lift in the sender's world
  // at the next flush of the client communication, which also answers the sender with the result
  // (message 45): OK, the blueprint's failure, InvalidPlacement (the creation then waits as ghost
  // bodies for a while) or InsufficientMaterials (in games that limit items, paid in one
  // transaction, nothing spent when refused). One import per client at a time. False when no
  // import was started.
  bool requestImport(BitStream& stream, uint64_t uUserId);

  // Where HUD texts to the sender go ("#{INFO_INVENTORY_FULL}"); none: not sent.
  void setSendInterface(NetworkSendInterface* pSend) { m_pSend = pSend; }

  // The world of the user's character; 0xffff without a player or character.
  static uint16_t getClientWorldId(uint64_t uUserId);

private:
  // The world of the sender when it is loaded; 0xffff (after the warning) when not.
  bool findSenderWorld(uint64_t uUserId, const char* szWhat, uint16_t& uWorldId) const;
  // Spends one paint item in limited-inventory survival games; false when it cannot.
  bool spendPaint(uint64_t uUserId, uint32_t uColor);
  // The lift when it exists, is the sender's own and stands in the sender's world.
  std::shared_ptr<Lift> findOwnLift(uint32_t uLiftId, uint64_t uUserId, uint16_t uWorldId) const;
  // The body when it exists and lies in the sender's world.
  std::shared_ptr<RigidBody> findBodyInWorld(uint32_t uBodyId, uint16_t uWorldId) const;

  ClientCommunication& m_clientCommunication;
  NetworkSendInterface* m_pSend = nullptr;
};
