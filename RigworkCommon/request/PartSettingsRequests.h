#pragma once
// Part requests (messages 44 and 50): the wiring between part controllers and joints, and the
// settings a client sends for a part. Main thread only, inside the host's receive step.
#include <cstdint>

#include "request/RequestContext.h"

class BitStream;
class RequestRouter;

namespace PartSettingsRequests {

// Takes messages 44 and 50.
void addRoutes(RequestRouter& router);

// Message 44: flags (0x01 controller target, 0x02 joint target, 0x10 connect, 0x20 disconnect,
// 0x40 / 0x80 toggles), source controller id, target id.
bool connectInteractables(const RequestContext& ctx, uint8_t uFlags, uint32_t uSourceId, uint32_t uTargetId);

// Message 50: the controller id, then the controller's settings record. Only for a controller in
// the sender's world whose part the sender may use; a record cut short changes nothing (logged
// with the sender). False when nothing was applied.
bool applyInteractableSettings(const RequestContext& ctx, BitStream& stream);

} // namespace PartSettingsRequests
