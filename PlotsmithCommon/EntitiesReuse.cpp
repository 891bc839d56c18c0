// Keeping unchanged entities alive when an undo state is read back: before the state's sections
// are read, every saved entity is written as its byte record and read back, exactly as the state's
// own records will be, and indexed by the hash of the arguments that gives. Each of the state's
// records that finds an entity of the same hash and transform there keeps that entity instead of
// making a new one; whatever is left in the index at the end is no longer in the state and goes.
#include "PlotsmithCommon/BlueprintEntityType.h"
#include "PlotsmithCommon/DecalEntityType.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityRecords.h"
#include "PlotsmithCommon/HarvestableEntityType.h"
#include "PlotsmithCommon/NodeEntityType.h"
#include "core/Assert.h"
#include "platform/concurrency/Parallel.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace plotsmith {

namespace {

// The eight lists the index is built from.
enum ReuseList : size_t {
  Assets,
  Blueprints,
  Prefabs,
  Nodes,
  Decals,
  Harvestables,
  Kinematics,
  VoxelMeshes,
  Count
};

constexpr std::array<RecordKind, ReuseList::Count> kListKinds = {
    RecordKind::Asset, RecordKind::Blueprint,   RecordKind::Prefab,      RecordKind::Node,
    RecordKind::Decal, RecordKind::Harvestable, RecordKind::Harvestable, RecordKind::VoxelMesh};

constexpr std::array<const char*, ReuseList::Count> kCountChecks = {
    "uCount == vecAssets.size()",     "uCount == vecBlueprints.size()", "uCount == vecPrefab.size()",
    "uCount == vecNodes.size()",      "uCount == vecDecals.size()",     "uCount == vecHarvestables.size()",
    "uCount == vecKinematics.size()", "uCount == vecVoxelMeshes.size()"};

} // namespace

void Entities::indexCreateArgs(const std::vector<EntityCreateArgs>& vecArgs,
                               const std::vector<Entity>& vecHandles) {
  const size_t uCount = std::min(vecArgs.size(), vecHandles.size());
  std::vector<uint64_t> vecHashes(uCount);
  for (size_t u = 0; u < uCount; ++u)
    vecHashes[u] = EntityCreateArgs::hash(vecArgs[u]);
  std::lock_guard<std::mutex> lock(m_reuseMutex);
  m_mapReuseIndex.reserve(m_mapReuseIndex.size() + uCount);
  for (size_t u = 0; u < uCount; ++u)
    m_mapReuseIndex.emplace(vecHashes[u], ReuseEntry{vecHandles[u], vecArgs[u].transform});
}

void Entities::buildReuseIndex(const std::string& sTileKey, uint32_t uVersion,
                               const ReuseRecordWriter& write) {
  // Links and inline texts as a save would write them.
  if (auto* pNodes = dynamic_cast<NodeEntityType*>(getKind(EntityTypeId_Node)))
    pNodes->updateConnectionCells();
  if (const auto* pBlueprints = dynamic_cast<const BlueprintEntityType*>(getKind(EntityTypeId_Blueprint)))
    pBlueprints->refreshInlineTexts();
  const auto* pHarvestables = dynamic_cast<const HarvestableEntityType*>(getKind(EntityTypeId_Harvestable));
  std::array<std::vector<Entity>, ReuseList::Count> arrLists;
  for (const Entity& entity : m_vecEntities) {
    if (entity.type == nullptr) continue;
    switch (entity.type->getTypeId()) {
    case EntityTypeId_Asset:
      arrLists[Assets].push_back(entity);
      break;
    case EntityTypeId_Blueprint:
      arrLists[Blueprints].push_back(entity);
      break;
    case EntityTypeId_Prefab:
      arrLists[Prefabs].push_back(entity);
      break;
    case EntityTypeId_Node:
      arrLists[Nodes].push_back(entity);
      break;
    case EntityTypeId_Decal:
      arrLists[Decals].push_back(entity);
      break;
    case EntityTypeId_Harvestable:
      arrLists[pHarvestables != nullptr && pHarvestables->isKinematic(entity.id) ? Kinematics : Harvestables]
          .push_back(entity);
      break;
    case EntityTypeId_VoxelMesh:
      arrLists[VoxelMeshes].push_back(entity);
      break;
    default: // the kinds that are never saved stay as they are
      break;
    }
  }
  m_mapReuseIndex.clear();
  m_mapReuseIndex.reserve(m_vecEntities.size());
  m_vecCreated.clear();
  const auto* pDecalKind = dynamic_cast<const DecalEntityType*>(getKind(EntityTypeId_Decal));
  const DecalDirectory decals = pDecalKind != nullptr ? pDecalKind->getDirectory() : DecalDirectory();
  // The lists of assets, harvestables and kinematics (the long ones, whose records stand alone) are
  // written and read back in chunks side by side, the others as one piece each; the pieces of a
  // list are joined in order.
  struct Piece {
    size_t uList;
    size_t uBegin;
    size_t uEnd;
    std::vector<EntityCreateArgs> vecRead;
    bool bRead = true;
  };
  constexpr size_t kChunk = 4096;
  std::vector<Piece> vecPieces;
  for (size_t u = 0; u < ReuseList::Count; ++u) {
    const size_t uSize = arrLists[u].size();
    const size_t uStep =
        u == Assets || u == Harvestables || u == Kinematics ? kChunk : std::max<size_t>(uSize, 1);
    for (size_t uBegin = 0; uBegin < uSize; uBegin += uStep)
      vecPieces.push_back({u, uBegin, std::min(uSize, uBegin + uStep), {}, true});
  }
  const auto task = [&](Piece& piece) {
    const std::vector<Entity> vecList(arrLists[piece.uList].begin() + ptrdiff_t(piece.uBegin),
                                      arrLists[piece.uList].begin() + ptrdiff_t(piece.uEnd));
    std::vector<uint8_t> vecBytes;
    vecBytes.reserve(4096);
    uint32_t uCount = 0;
    if (write) {
      uCount = write(kListKinds[piece.uList], vecList, vecBytes);
    } else {
      RecordWriteOptions options;
      options.pDecals = &decals;
      options.pInheritedTags = &m_mapInheritedTags;
      uCount = writeByteRecords(kListKinds[piece.uList], vecBytes, vecList, options);
    }
    if (uCount != vecList.size()) RW_ASSERT_TEXT(kCountChecks[piece.uList]);
    RecordReadContext context;
    context.sSource = "the editor's entities";
    context.uVersion = uVersion;
    context.sContentKey = sTileKey;
    context.pDecals = &decals;
    size_t uOffset = 0;
    piece.bRead = readByteRecords(kListKinds[piece.uList], piece.vecRead, vecBytes.data(), vecBytes.size(),
                                  uOffset, uCount, context);
  };
  // Reading a node's record may start its effect or build its track's documents, which only the
  // main thread may do: the nodes' piece is written and read here, the others side by side.
  std::vector<Piece*> vecParallel;
  for (Piece& piece : vecPieces)
    if (piece.uList != Nodes) vecParallel.push_back(&piece);
  concurrency::parallelFor(0, int64_t(vecParallel.size()), [&](int64_t i) { task(*vecParallel[size_t(i)]); });
  for (Piece& piece : vecPieces)
    if (piece.uList == Nodes) task(piece);
  std::array<std::vector<EntityCreateArgs>, ReuseList::Count> arrRead;
  std::array<bool, ReuseList::Count> arrFailed{};
  for (Piece& piece : vecPieces) {
    std::vector<EntityCreateArgs>& vecRead = arrRead[piece.uList];
    if (!piece.bRead) arrFailed[piece.uList] = true;
    if (arrFailed[piece.uList]) continue;
    if (vecRead.empty()) vecRead.reserve(arrLists[piece.uList].size());
    vecRead.insert(vecRead.end(), std::make_move_iterator(piece.vecRead.begin()),
                   std::make_move_iterator(piece.vecRead.end()));
  }
  for (size_t u = 0; u < ReuseList::Count; ++u)
    if (arrFailed[u]) arrRead[u].clear();
  // A prefab record names only its file: its contents are read as the state's own prefabs will be,
  // here on the caller's thread (a file that moved may ask the user). One whose file no longer
  // reads keeps the arguments as read, which no record of the state can match.
  const PrefabStack prefabStack = openTilePrefabStack();
  for (EntityCreateArgs& args : arrRead[Prefabs]) {
    std::vector<EntityCreateArgs> vecOne{args};
    loadPrefabRecordContents(vecOne, prefabStack, true);
    if (vecOne.size() == 1 && vecOne[0].eTypeId < EntityTypeId_COUNT) args = std::move(vecOne[0]);
  }
  for (size_t u = 0; u < ReuseList::Count; ++u)
    if (arrRead[u].size() == arrLists[u].size()) {
      indexCreateArgs(arrRead[u], arrLists[u]);
    } else {
      // Records that did not read back cannot be matched: their entities are left to the end of
      // the reload, which takes them away.
      std::lock_guard<std::mutex> lock(m_reuseMutex);
      for (const Entity& entity : arrLists[u])
        m_mapReuseIndex.emplace(
            0, ReuseEntry{entity, Transform(Vec3(-1e30f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(0.0f))});
    }
  m_bReuseIndexActive = true;
}

} // namespace plotsmith
