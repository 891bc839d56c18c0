#pragma once
// Import and export requests (messages 45 and 46): a blueprint put onto the sender's own lift, and
// the creation on it written out for the sender. Main thread only, inside the host's receive step.
#include <cstdint>

#include "request/RequestContext.h"

class BitStream;
class RequestRouter;

namespace ImportExportRequests {

// Largest blueprint text an import may announce (the export's own limit).
inline constexpr uint32_t kMaxImportText = 0xA00000;

// Takes messages 45 and 46.
void addRoutes(RequestRouter& router);

// Message 45: lift id, uncompressed size, block length, the LZ4 block of the blueprint text. The
// blueprint is read on a worker and goes onto the sender's own empty lift in the sender's world at
// the next flush of the client communication, which also answers the sender with the result
// (message 45): OK, the blueprint's failure, InvalidPlacement (the creation then waits as ghost
// bodies for a while) or InsufficientMaterials (in games that limit items, paid in one transaction,
// nothing spent when refused). One import per client at a time. False when no import was started.
bool requestImport(const RequestContext& ctx, BitStream& stream);

// Message 46: the creation on the sender's own lift as LZ4-compressed blueprint text, queued for
// the sender; a missing lift, someone else's, an empty one or a text beyond the client's limit
// gives an entry of size 0, so the requester always hears back. False without a client entry.
bool requestExport(const RequestContext& ctx, uint32_t uLiftId);

} // namespace ImportExportRequests
