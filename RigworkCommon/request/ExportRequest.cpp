// The export request: the creation standing on a lift written as blueprint text for its requester.
#include "core/io/BitStream.h"
#include "network/NetMessageId.h"
#include "network/RequestRecords.h"
#include "request/ImportExportRequests.h"
#include "request/RequestRouter.h"

#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "character/CharacterManager.h"
#include "creation/CreationImportExportManager.h"
#include "network/ClientCommunication.h"
#include "network/NetLog.h"
#include "request/CreationExporter.h"

#include <vector>

// False comes back only when the client or its import/export manager is absent. A refused or
// failed export still returns true, because a reply is queued for it.
bool ImportExportRequests::requestExport(const RequestContext& ctx, uint32_t uLiftId) {
  const uint64_t uUserId = ctx.uUserId;
  if (!ctx.pClient) return false;
  CreationImportExportManager* pManager = CreationImportExportManager::of(ctx.clientCommunication);
  if (!pManager) return false;

  // Built before any check on the lift, so a missing lift, a foreign one or an oversized creation
  // all reach queueExport with no data.
  CreationImportExportManager::ExportReply reply;
  reply.uUserId = uUserId;
  std::shared_ptr<Lift> pLift = g_rigworkLiftManager ? g_rigworkLiftManager->getLift(uLiftId) : nullptr;
  // A lift already marked for destruction counts as not found.
  if (pLift && pLift->wantsDestruction()) pLift = nullptr;
  // A creation is exported only from the requester's own lift: another player's creation is theirs.
  if (pLift && pLift->getOwner() != uUserId) {
    NET_LOG_WARNING("Client ", uUserId, " asked to export lift ", uLiftId, " of another player");
    pLift = nullptr;
  }
  if (pLift) {
    std::vector<std::shared_ptr<RigidBody>> vecBodies;
    // Bodies about to be destroyed or unloaded are left out of the text; the rest are still
    // exported.
    for (const std::shared_ptr<RigidBody>& pBody : pLift->getBodies())
      if (pBody && !pBody->wantsDestroyOrUnload()) vecBodies.push_back(pBody);
    const std::string sText = RigidBody::exportBodiesToBlueprintText(vecBodies, ExportFlag::Lift);
    // The limit applies to the text before compression, and a text of exactly kMaxExportText bytes
    // still passes.
    if (sText.size() > CreationImportExportManager::kMaxExportText) {
      NET_LOG_WARNING("The creation on lift ", uLiftId, " is too large to export (", sText.size(), " bytes)");
    } else if (!sText.empty()) {
      reply.vecData = compressBlueprintText(sText);
      // The size is that of the uncompressed text, set only when compression gave data.
      if (!reply.vecData.empty()) reply.uUncompressedSize = uint32_t(sText.size());
    }
  }
  pManager->queueExport(std::move(reply));
  return true;
}

void ImportExportRequests::addRoutes(RequestRouter& router) {
  router.addRoute(ID_R_IMPORT_CREATION, &requestImport);
  // The record's object id is the lift id; a record that cannot be read fails the route before any
  // export starts.
  router.addRoute(ID_R_EXPORT_CREATION, [](const RequestContext& ctx, BitStream& stream) {
    ObjectIdRecord record;
    return record.read(stream) && requestExport(ctx, record.uObjectId);
  });
}
