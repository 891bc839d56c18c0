#pragma once
// Requests about the world's other objects (messages 31, 33, 38, 40, 41, 53 and 57): the held item
// of the sender's character, loot dropped from a slot, painted characters, harvestables, units,
// seats and tools. Main thread only, inside the host's receive step.
#include <cstdint>

#include "core/Uuid.h"
#include "request/RequestContext.h"

class BitStream;
class RequestRouter;

namespace WorldObjectRequests {

// Takes messages 31, 33, 38, 40, 41, 53 and 57.
void addRoutes(RequestRouter& router);

// Message 31: the item the sender's own character holds, and its value.
bool setHeldItem(const RequestContext& ctx, uint32_t uCharacterId, const Uuid& item, int32_t iValue);
// Message 33: drops uQuantity items of a slot of a container the sender may open as one loot
// projectile from its character.
bool dropLoot(const RequestContext& ctx, uint32_t uContainerId, uint32_t uSlot, uint32_t uQuantity);
// Message 38: colour 0 is the character type's default colour.
bool paintCharacter(const RequestContext& ctx, uint32_t uCharacterId, uint32_t uColor);
// Message 40: asks the harvestable's script to handle its removal by the sender's player.
bool triggerHarvestableRemoval(const RequestContext& ctx, uint32_t uHarvestableId);
// Message 41: the unit's character shape goes into the sender's carry slot, the unit away.
bool collectUnit(const RequestContext& ctx, uint32_t uCharacterId);
// Message 53: tool id (missing: -1), then the tool's own data, read by the tool it belongs to.
bool receiveToolData(const RequestContext& ctx, BitStream& stream);
// Message 57: harvestable id, then the character id (missing: -1). Seats or unseats the sender's
// own character on the harvestable's seat.
bool setHarvestableSeat(const RequestContext& ctx, BitStream& stream);

} // namespace WorldObjectRequests
