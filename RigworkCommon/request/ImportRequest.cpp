// The import request: a client's blueprint put onto its own lift. The text is read into objects on
// a worker; what was read is checked and placed on the main thread, when the import and export
// manager hands it back, and the requester hears the outcome as an import result (message 45).
#include "body/LiftManager.h"
#include "request/ImportExportRequests.h"
#include "request/RequestRouter.h"

#include "body/Joint.h"
#include "body/Lift.h"
#include "body/RigidBody.h"
#include "character/CharacterManager.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationImportExportManager.h"
#include "creation/CreationManager.h"
#include "gameplay/ContainerManager2.h"
#include "interactable/PartControllers.h"
#include "network/ClientCommunication.h"
#include "network/NetLog.h"
#include "network/UniqueIdProvider.h"
#include "physics/PhysicsBase.h"
#include "request/CreationExporter.h"
#include "request/CreationImporter.h"
#include "request/LiftCommon.h"
#include "request/LiftRequests.h"
#include "request/RequestRules.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <lz4.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

namespace {

using Manager = CreationImportExportManager;
using Code = CreationImport::ResultCode;
static_assert(ImportExportRequests::kMaxImportText == Manager::kMaxImportText);

// What the worker read: the objects of the blueprint, registered nowhere yet. Kept as a pending
// import when it did not fit above the lift: its bodies are then registered ghosts.
struct ReadImport : Manager::ImportOutcome {
  CreationImport import;

  // The first ghost lost its shapes: the creation went onto a lift (or was taken apart).
  bool isSettled() const override {
    return import.vecBodies.empty() || !g_rigworkCreationManager ||
           g_rigworkCreationManager->getBodyChildShapes(import.vecBodies.front()->getBodyId()).empty();
  }
  // Every shape still on a ghost goes with the joints it hosts and its controller, then the ghosts.
  void expire() override {
    if (!g_rigworkCreationManager) return;
    CreationManager& creations = *g_rigworkCreationManager;
    std::set<int32_t> setGroups;
    for (const std::shared_ptr<RigidBody>& pGhost : import.vecBodies) {
      const std::vector<std::shared_ptr<ChildShape>> vecShapes =
          creations.getBodyChildShapes(pGhost->getBodyId());
      for (const std::shared_ptr<ChildShape>& pShape : vecShapes) {
        if (pShape->m_iShapeGroupId != -1 && pShape->m_bShapeGroupRoot)
          setGroups.insert(pShape->m_iShapeGroupId);
        std::vector<std::shared_ptr<Joint>> vecHosted;
        for (uint32_t uJointId : creations.getHostedJoints(*pShape))
          if (std::shared_ptr<Joint> pJoint = creations.getJoint(uJointId)) vecHosted.push_back(pJoint);
        std::vector<uint32_t> vecRemovedJoints;
        creations.removeShapeWithJoints(pGhost, pShape->getId(), vecRemovedJoints);
        for (const std::shared_ptr<Joint>& pJoint : vecHosted)
          if (!pJoint->wantsDestroyOrUnload()) pJoint->setWantsDestroy();
        if (!pShape->wantsDestroyOrUnload()) pShape->setWantsDestroy();
      }
      if (!pGhost->wantsDestroyOrUnload()) pGhost->setWantsDestroy();
    }
    for (int32_t iGroupId : setGroups)
      if (creations.getShapeGroup(iGroupId)) creations.destroyShapeGroup(iGroupId);
  }
};

// Worker thread: the blueprint text into objects with fresh ids. Nothing but the id provider is
// shared with the main thread.
std::unique_ptr<Manager::ImportOutcome> readBlueprint(const Manager::ImportJob& job) {
  auto pRead = std::make_unique<ReadImport>();
  CreationImport& import = pRead->import;
  if (!g_rigworkUniqueIdProvider) {
    import.resultCode = Code::Unknown;
  } else {
    // Static bodies that may be changed in every way, placed as they are in the blueprint's grid.
    constexpr uint32_t kImportFlags = 0x1FF;
    CreationImporter importer(job.uWorldId, kImportFlags, *g_rigworkUniqueIdProvider);
    importer.setCancelCheck(job.fnCanceled);
    importer.importRequested(import, int32_t(job.uLiftId), job.vecCompressed.data(),
                             uint32_t(job.vecCompressed.size()), job.uUncompressedSize, job.uUserId);
  }
  import.worldId = job.uWorldId;
  import.userId = job.uUserId;
  import.liftId = int32_t(job.uLiftId);
  return pRead;
}

void queueResult(Manager& manager, uint64_t uUserId, Code code, uint32_t uBodyId = 0,
                 const Uuid& shape = Uuid(), const Vec3i& placement = Vec3i()) {
  Manager::ImportResult result;
  result.uUserId = uUserId;
  std::memcpy(result.arrRecord, &uBodyId, 4);
  std::memcpy(result.arrRecord + 4, shape.m_arrBytes.data(), 16);
  result.arrRecord[20] = uint8_t(code);
  for (int i = 0; i < 3; ++i)
    std::memcpy(result.arrRecord + 21 + 4 * i, &placement[i], 4);
  manager.queueImportResult(result);
}

// What the imported creation is worth in items, counted as taking it back from the lift counts
// it (its shapes, the joints they host, the whole of each item stack), so that importing and
// collecting again never makes items.
std::map<Uuid, int64_t> countImportItems(const CreationImport& import) {
  std::unordered_map<uint32_t, std::shared_ptr<ControllerBase>> mapControllers;
  for (const std::shared_ptr<ControllerBase>& pController : import.vecControllers)
    if (pController) mapControllers[pController->getId()] = pController;
  std::map<Uuid, int64_t> mapItems =
      LiftCommon::countWorth(import.vecChildShapes, [&mapControllers](uint32_t uControllerId) {
        auto it = mapControllers.find(uControllerId);
        return it == mapControllers.end() ? nullptr : it->second;
      });
  // Its joints are registered nowhere yet: they are counted here, once each, as their host does.
  for (const std::shared_ptr<Joint>& pJoint : import.vecJoints)
    if (pJoint && pJoint->m_iShapeGroupId == -1) mapItems[pJoint->getUuid()] += 1;
  return mapItems;
}

// In games that limit items, the creation is paid from the requester's inventory in one
// transaction: all of it or nothing. Short of items, the requester hears "insufficient materials".
bool spendImportItems(Manager& manager, uint64_t uUserId, const std::map<Uuid, int64_t>& mapItems) {
  if (!RequestRules::limitedInventory()) return true;
  Container* pInventory = LiftCommon::findInventory(uUserId);
  if (!pInventory) return false;
  const LiftCommon::Payment payment = LiftCommon::spendAll(*pInventory, mapItems);
  if (payment == LiftCommon::Payment::Short) queueResult(manager, uUserId, Code::InsufficientMaterials);
  return payment == LiftCommon::Payment::Paid;
}

// Gives back what spendImportItems took when the creation could not be placed after all.
void refundImportItems(uint64_t uUserId, const std::map<Uuid, int64_t>& mapItems) {
  if (!RequestRules::limitedInventory()) return;
  Container* pInventory = LiftCommon::findInventory(uUserId);
  ContainerManager2* pContainers = g_rigworkContainerManager2;
  std::optional<ContainerTransactionScope> transaction;
  if (pInventory) transaction.emplace(*pContainers);
  if (!transaction || !transaction->isOpen()) {
    NET_LOG_ERROR("Could not give client ", uUserId, " back the items of an import that was not placed");
    return;
  }
  for (const auto& [uuid, iCount] : mapItems)
    pContainers->collect(pInventory->getId(), uuid, iCount, false);
  if (!transaction->commit())
    NET_LOG_ERROR("Could not give client ", uUserId, " back the items of an import that was not placed");
}

// Main thread: what the worker read goes onto the requester's lift, when that lift is still the
// requester's own, empty, in the requester's world, the creation fits above it and (with limited
// items) the requester pays for it. Otherwise nothing of it enters the world.
// The creation waits above nothing as ghost bodies with the blueprint's placement, for its owner to
// put onto a lift with the lift tool (which pays for it then); it goes after a while otherwise.
void registerAsGhosts(CreationImport& import) {
  std::unordered_map<const RigidBody*, std::shared_ptr<RigidBody>> mapGhosts;
  // The shapes and joints know their bodies only weakly: the originals stay until all point on.
  const std::vector<std::shared_ptr<RigidBody>> vecOriginals = import.vecBodies;
  for (std::shared_ptr<RigidBody>& pBody : import.vecBodies) {
    // The body was never registered or sent, so its ghost takes over its id.
    auto pGhost = NetObj::allocate<GhostBody>(__FILE__, __LINE__, pBody->getId());
    if (!pGhost) continue; // reported by the allocator; the body stays as read
    pGhost->setWorldId(pBody->getWorldId());
    pGhost->m_iCreationId = pBody->m_iCreationId;
    pGhost->m_uRestrictions = pBody->m_uRestrictions;
    pGhost->setPlacement(pBody->getGridOrigin(), pBody->getGridRotation());
    mapGhosts[pBody.get()] = pGhost;
    pBody = pGhost;
  }
  for (const std::shared_ptr<ChildShape>& pShape : import.vecChildShapes) {
    auto it = mapGhosts.find(pShape->getBody().get());
    if (it != mapGhosts.end()) pShape->setBody(it->second, pShape->getChildIndex());
  }
  for (const std::shared_ptr<Joint>& pJoint : import.vecJoints) {
    auto it = mapGhosts.find(pJoint->getBodyA().get());
    if (it != mapGhosts.end()) pJoint->setBodyA(it->second);
  }
  addImportedCreation(import);
}

void applyImport(ClientCommunication& comm, const Manager::ImportJob& job,
                 std::unique_ptr<Manager::ImportOutcome>& pOutcome) {
  Manager* pManager = Manager::of(comm);
  auto* pRead = dynamic_cast<ReadImport*>(pOutcome.get());
  if (!pManager || !pRead) return;
  CreationImport& import = pRead->import;
  const uint64_t uUserId = job.uUserId;

  if (import.resultCode != Code::OK) {
    NET_LOG_WARNING("The blueprint client ", uUserId, " asked to import was refused with result ",
                    uint32_t(import.resultCode));
    // A text that is not a blueprint object at all (or a read that never ran) gets no answer: the
    // requester's window does not wait for one. The reading errors name what went wrong.
    if (import.resultCode != Code::Unknown && import.resultCode != Code::InvalidPlacement &&
        import.resultCode != Code::InvalidJson)
      queueResult(*pManager, uUserId, import.resultCode, 0, import.failedShapeUuid);
    return;
  }

  // The lift may have gone, been replaced, loaded or changed hands while the text was read, and
  // the requester may have moved to another world.
  std::shared_ptr<Lift> pLift = g_rigworkLiftManager ? g_rigworkLiftManager->getLift(job.uLiftId) : nullptr;
  if (!pLift || pLift->wantsDestruction() || pLift->carriesCreation() || pLift->getOwner() != uUserId ||
      pLift->getWorldId() != import.worldId || RequestContext::worldOf(uUserId) != import.worldId) {
    NET_LOG_WARNING("Lift was removed before import finnished");
    return;
  }
  if (import.vecBodies.empty()) {
    NET_LOG_ERROR("No bodies found in the import");
    return;
  }
  std::shared_ptr<World> pWorld =
      g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(import.worldId) : nullptr;
  if (!pWorld || !g_rigworkCreationManager) {
    NET_LOG_WARNING("A client tried to import a creation in a non-existent world: ", import.worldId);
    return;
  }

  // Where the creation goes: its anchor cell on the platform, at the lowest free level. The
  // blueprint's bodies share one grid frame, so their shapes' cells are the creation's cells.
  const Vec3i min(int32_t(import.boundsMin.x), int32_t(import.boundsMin.y), int32_t(import.boundsMin.z));
  const Vec3i max(int32_t(import.boundsMax.x), int32_t(import.boundsMax.y), int32_t(import.boundsMax.z));
  std::vector<std::pair<Vec3i, Vec3i>> vecBoxes;
  vecBoxes.reserve(import.vecChildShapes.size());
  for (const std::shared_ptr<ChildShape>& pShape : import.vecChildShapes) {
    Vec3i boxMin, boxMax;
    pShape->getCellBounds(boxMin, boxMax);
    vecBoxes.emplace_back(boxMin, boxMax);
  }
  const Vec3i anchor = Lift::findAnchor(vecBoxes, min, max);
  btCollisionWorld* pCollisionWorld =
      pWorld->m_pPhysics ? pWorld->m_pPhysics->getCastWorld(EPhysicsCastWorld::DynamicsWorld) : nullptr;
  // The creation stands on its lift by the first entry of the lift rotation set.
  const LiftRotation rotation = LiftCommon::liftRotation(0);
  int32_t iLevel = 0;
  if (!Lift::checkCollision(pCollisionWorld, pLift->getCollisionObjects(), min, max, rotation,
                            pLift->getPosition(), anchor, iLevel)) {
    NET_LOG_WARNING("The creation client ", uUserId, " asked to import does not fit above lift ",
                    job.uLiftId);
    registerAsGhosts(import);
    queueResult(*pManager, uUserId, Code::InvalidPlacement, uint32_t(import.vecBodies.front()->getBodyId()),
                Uuid(), anchor);
    pManager->addPendingImport(std::move(pOutcome));
    return;
  }

  const std::map<Uuid, int64_t> mapItems = countImportItems(import);
  if (!spendImportItems(*pManager, uUserId, mapItems)) {
    NET_LOG_ERROR("Player lacks materials");
    return;
  }

  // A new lift at the free level replaces the old one, and the creation goes on it.
  CreateLiftRecord record;
  record.position = pLift->getPosition();
  record.iHeight = iLevel;
  record.offset = anchor;
  std::shared_ptr<Lift> pNewLift =
      LiftRequests::createLift(RequestContext::of(uUserId, comm, nullptr), record);
  if (!pNewLift) {
    refundImportItems(uUserId, mapItems);
    return;
  }
  pNewLift->importCreation(import.vecBodies, anchor, rotation);
  addImportedCreation(import);
  queueResult(*pManager, uUserId, Code::OK, uint32_t(import.vecBodies.front()->getBodyId()));
}

} // namespace

bool ImportExportRequests::requestImport(const RequestContext& ctx, BitStream& stream) {
  const uint64_t uUserId = ctx.uUserId;
  uint32_t uLiftId = 0, uUncompressedSize = 0, uLength = 0;
  if (!stream.Read(uLiftId) || !stream.Read(uUncompressedSize) || !stream.Read(uLength)) return false;
  stream.AlignReadToByteBoundary();
  if (uint64_t(uLength) * 8 > stream.GetNumberOfUnreadBits()) {
    NET_LOG_WARNING("Client ", uUserId, " sent an import whose text runs past the message; refused");
    return false;
  }
  if (!ctx.pClient) return false;
  Manager* pManager = Manager::of(ctx.clientCommunication);
  if (!pManager) return false;
  // The host makes room for the announced size before it reads: both sizes are bounded first.
  if (uUncompressedSize == 0 || uUncompressedSize > kMaxImportText || uLength == 0 ||
      uLength > uint32_t(LZ4_COMPRESSBOUND(kMaxImportText))) {
    NET_LOG_WARNING("Client ", uUserId, " sent an import of ", uUncompressedSize, " bytes in a block of ",
                    uLength, " bytes; refused");
    return false;
  }
  if (pManager->isImporting(uUserId)) {
    NET_LOG_WARNING("Client ", uUserId, " already importing creation.");
    return false;
  }
  uint16_t uWorldId = 0;
  if (!ctx.findWorld("import a creation", uWorldId)) return false;
  // Only onto the sender's own lift in its world, and only while nothing stands on it.
  std::shared_ptr<Lift> pLift = ctx.findOwnLift(uLiftId);
  if (!pLift || pLift->wantsDestruction() || pLift->carriesCreation()) return false;
  // The blueprint goes where the lift stands: the owner imports from beside it.
  if (!ctx.liftWithinReach(*pLift, "import a creation onto its lift")) return false;

  Manager::ImportJob job;
  job.uLiftId = uLiftId;
  job.uUncompressedSize = uUncompressedSize;
  job.uUserId = uUserId;
  job.uWorldId = uWorldId;
  job.vecCompressed.resize(uLength);
  if (!stream.ReadAlignedBytes(job.vecCompressed.data(), uLength)) return false;
  ClientCommunication* pComm = &ctx.clientCommunication;
  return pManager->requestImport(
      std::move(job), &readBlueprint,
      [pComm](const Manager::ImportJob& finished, std::unique_ptr<Manager::ImportOutcome>& pOutcome) {
        applyImport(*pComm, finished, pOutcome);
      });
}
