/*
 * Manages the voxel meshes placed in the editor and keeps three things in step: the record in
 * m_mapInstances, the instance drawn by m_pRendering, and the voxels computed from all the meshes
 * together. Edits change the record, then the drawing, and those that alter the shape raise
 * m_bVoxelisationWanted. update turns that flag into a task, one at a time, and the finished
 * result goes into the caches, the chunk map and the voxel terrain. Records refer to their mesh
 * asset by uuid, so an asset has to be registered before create can use it.
 */
#include "PlotsmithCommon/VoxelMeshEntityType.h"

#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityRecords.h"
#include "PlotsmithCommon/Gizmo.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "renderer/AssetRendering.h"
#include "renderer/StaticCullingGroup.h"
#include "terrain/VoxelTerrainWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

namespace plotsmith {

namespace {

// A sphere of radius 1 around the origin (the camera cut-out, scaled to 15).
std::shared_ptr<const std::vector<float>> cutoutSphere() {
  // Built on the first call and shared from then on, so a cut-out costs no new vertices. 12 rings
  // of 24 segments, less the 48 triangles left out at the poles, give 528 triangles or 4752
  // floats.
  static const std::shared_ptr<const std::vector<float>> s_pSphere = [] {
    constexpr int kRings = 12, kSegments = 24;
    auto point = [](int r, int s) {
      const float fTheta = 3.14159265f * float(r) / float(kRings),
                  fPhi = 6.2831853f * float(s) / float(kSegments);
      return Vec3(std::sin(fTheta) * std::cos(fPhi), std::sin(fTheta) * std::sin(fPhi), std::cos(fTheta));
    };
    auto pVertices = std::make_shared<std::vector<float>>();
    auto add = [&](const Vec3& a, const Vec3& b, const Vec3& c) {
      for (const Vec3& p : {a, b, c})
        pVertices->insert(pVertices->end(), {p.x, p.y, p.z});
    };
    for (int r = 0; r < kRings; ++r) {
      for (int s = 0; s < kSegments; ++s) {
        // At the poles a ring shrinks to one point, so one triangle of the quad would have no
        // area; the first ring leaves out its upper one and the last ring its lower one.
        if (r != 0) add(point(r, s), point(r + 1, s), point(r, s + 1));
        if (r != kRings - 1) add(point(r + 1, s), point(r + 1, s + 1), point(r, s + 1));
      }
    }
    return std::shared_ptr<const std::vector<float>>(std::move(pVertices));
  }();
  return s_pSphere;
}

} // namespace

VoxelMeshEntityType::VoxelMeshEntityType(bool bLoadGameData)
    : m_pRendering(std::make_unique<terrain::AssetRendering>(true, true)) {
  // Data without voxel meshes has no list, as with the other catalogues; one that is there and
  // does not read is an error.
  if (bLoadGameData && DirectoryManager::pathExists(kGameVoxelMeshes)) loadVoxelMeshList(kGameVoxelMeshes);
}

VoxelMeshEntityType::~VoxelMeshEntityType() {
  // Tasks hold a pointer to m_caches and their callback captures this object, so they must have
  // ended before the members are destroyed.
  resetVoxelisation();
  // The drawn instances leave their group before the meshes go.
  m_pRendering.reset();
}

// Draws the instance from its record, for a new mesh and again when the scale changes. A uuid the
// renderer does not know gets no drawn instance, but its record still gets its colour. The hidden
// flag is applied again here, so a hidden mesh placed anew stays hidden. The colour comes last,
// because it is written into the drawn instance.
void VoxelMeshEntityType::placeDrawnInstance(const VoxelMeshInstance& instance) {
  const uint32_t uId = uint32_t(instance.iEntityId);
  if (m_pRendering->findAsset(instance.uuid) != nullptr) {
    const Transform& t = instance.transform;
    m_pRendering->addInstance(uId, instance.uuid, t.getPosition(), t.getRotation(), t.getScale(),
                              Vec3(0.0f, 0.0f, 1.0f), {});
    if (instance.bHidden) m_pRendering->hideInstance(uId);
  }
  updateInstanceColour(uId, instance.bSubtractive);
}

// With uChangeBits 0 the tile counts as modified but no kind of change is reported to the editor.
void VoxelMeshEntityType::markModified(uint32_t uChangeBits) const {
  markIconsChanged();
  Plotsmith* pEditor = Plotsmith::pInstance;
  if (pEditor == nullptr) return;
  pEditor->m_bTileModified = true;
  if (uChangeBits != 0) pEditor->markChanged(uChangeBits);
}

// bReport is for callers that expect the id to exist: an unknown id then raises an assertion, but
// null is still returned and has to be handled.
const VoxelMeshEntityType::VoxelMeshInstance* VoxelMeshEntityType::find(uint32_t uId, bool bReport) const {
  const auto it = m_mapInstances.find(uId);
  if (it != m_mapInstances.end()) return &it->second;
  if (bReport) RW_ASSERT_TEXT("pInstance");
  return nullptr;
}

// Gives write access to the record. A change made through the pointer reaches neither the drawn
// instance nor the voxels by itself; the caller has to pass it on.
VoxelMeshEntityType::VoxelMeshInstance* VoxelMeshEntityType::findVoxelMesh(uint32_t uId) const {
  return const_cast<VoxelMeshInstance*>(find(uId, false));
}

// Replaces an asset already stored under the uuid. Placed meshes look their asset up by uuid when
// needed, so they find the new one without being changed.
void VoxelMeshEntityType::addMeshAsset(const Uuid& uuid, MeshAsset asset) {
  m_mapAssets[uuid] = std::move(asset);
}

const VoxelMeshEntityType::MeshAsset* VoxelMeshEntityType::findMeshAsset(const Uuid& uuid) const {
  const auto it = m_mapAssets.find(uuid);
  return it == m_mapAssets.end() ? nullptr : &it->second;
}

bool VoxelMeshEntityType::create(EntityCreateArgs& args, PrefabStack /*prefabStack*/) {
  markIconsChanged();
  const auto* pPayload = args.payloadAs<EntityCreateArgs::VoxelMesh>();
  if (pPayload == nullptr) return false;
  const MeshAsset* pAsset = findMeshAsset(pPayload->uuid);
  if (pAsset == nullptr) {
    RW_LOG_ERROR("Failed to create VoxelMesh {", pPayload->uuid.toString(), "}");
    return false;
  }
  VoxelMeshInstance& instance = m_mapInstances[args.id];
  // The map returns the existing record when the id is in use; the reset keeps its hidden flag and
  // other settings out of the new mesh.
  instance = VoxelMeshInstance();
  instance.uuid = pPayload->uuid;
  instance.iEntityId = int32_t(args.id);
  instance.transform = args.transform;
  instance.localTransform = args.transform;
  if (pPayload->takeSettingsFromAsset) {
    instance.iPriority = pAsset->iPriority;
    instance.iMaterial = pAsset->iMaterial;
    instance.bSubtractive = pAsset->bSubtractive;
    instance.iBlurMode = pAsset->iBlurMode;
    // Only the world transform takes the asset's scale; localTransform keeps the one from the
    // arguments.
    instance.transform.setScale(pAsset->vDefaultScale);
  } else {
    instance.iPriority = pPayload->priority;
    instance.iMaterial = pPayload->material;
    instance.bSubtractive = pPayload->subtractive;
    instance.iBlurMode = pPayload->blurMode;
  }
  const Aabb& bounds = pAsset->localBounds;
  // The centre of the local bounds: an axis from -1 to 3 gives -1 + 0.5 * 4 = 1. The pivot thus
  // sits in the middle of the mesh, wherever its own origin lies.
  const Vec3 vCentre = bounds.m_min + 0.5f * glm::abs(bounds.m_max - bounds.m_min);
  instance.pivot = Transform(vCentre, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
  placeDrawnInstance(instance);
  markModified(ChangeFlag::Entities);
  if (m_bVoxelisationOn) m_bVoxelisationWanted = true;
  return true;
}

void VoxelMeshEntityType::destroy(uint32_t uId, bool /*bDetachLinks*/) {
  markIconsChanged();
  m_mapInstances.erase(uId);
  m_pRendering->removeInstance(uId);
  // The running task reads the removed mesh's settings no more; its result would bring it back.
  m_tasks.cancelAndWaitAll();
  // update lowered the flag when it started the cancelled task, so it is raised again here;
  // otherwise the voxels would keep the removed mesh.
  m_bVoxelisationWanted = true;
  markModified(ChangeFlag::Entities);
}

std::string VoxelMeshEntityType::getName(uint32_t uId) const {
  const VoxelMeshInstance* pInstance = find(uId, true);
  const MeshAsset* pAsset = pInstance ? findMeshAsset(pInstance->uuid) : nullptr;
  return pAsset ? pAsset->sName : "<Null VoxelMesh>";
}

Transform VoxelMeshEntityType::getPivotWorldTransform(uint32_t uId) const {
  const VoxelMeshInstance* pInstance = find(uId, true);
  return pInstance ? Transform(pInstance->transform, pInstance->pivot) : Transform();
}

// Solves for the mesh transform that puts the pivot at the given place, by applying the inverse
// pivot. With no rotation or scale and a pivot at x = 1, a target of x = 15 puts the mesh at x =
// 14.
void VoxelMeshEntityType::setPivotWorldTransform(uint32_t uId, const Transform& transform) {
  markIconsChanged();
  const VoxelMeshInstance* pInstance = find(uId, true);
  if (pInstance == nullptr) return;
  Transform pivot = pInstance->pivot;
  setTransform(uId, Transform(transform, pivot.getInverse()));
}

Transform VoxelMeshEntityType::getTransform(uint32_t uId) const {
  const VoxelMeshInstance* pInstance = find(uId, true);
  return pInstance ? pInstance->transform : Transform();
}

void VoxelMeshEntityType::setTransform(uint32_t uId, const Transform& transform) {
  markIconsChanged();
  VoxelMeshInstance* pInstance = const_cast<VoxelMeshInstance*>(find(uId, true));
  // An unchanged transform stops here, so it neither marks the tile modified nor asks for a voxel
  // run.
  if (pInstance == nullptr || pInstance->transform == transform) return;
  pInstance->transform = transform;
  markModified(ChangeFlag::Transforms);
  // The record has moved by now even when the asset is unknown; only the drawing and the voxel
  // request are left out.
  if (findMeshAsset(pInstance->uuid) == nullptr) {
    RW_LOG_ERROR("Failed to find VoxelMesh uuid: {", pInstance->uuid.toString(), "}");
    return;
  }
  // The drawn instance keeps its scale when moved: a new scale places it again.
  const terrain::AssetRendering::Instance* pDrawn = m_pRendering->findInstance(uId);
  if (pDrawn != nullptr && pDrawn->scale != transform.getScale())
    placeDrawnInstance(*pInstance);
  else
    m_pRendering->moveInstance(uId, transform.getPosition(), transform.getRotation());
  m_bVoxelisationWanted = true;
}

// localTransform is set by create and left alone by setTransform, so this and getCreateTransform
// still report the placement at creation after the mesh has been moved.
Transform VoxelMeshEntityType::getCreatePivotTransform(uint32_t uId) const {
  const VoxelMeshInstance* pInstance = find(uId, true);
  return pInstance ? Transform(pInstance->localTransform, pInstance->pivot) : Transform();
}

Transform VoxelMeshEntityType::getCreateTransform(uint32_t uId) const {
  const VoxelMeshInstance* pInstance = find(uId, true);
  return pInstance ? pInstance->localTransform : Transform();
}

// The box is in the mesh's own space, without the instance's transform; worldBoundsOf gives the
// placed one. The result is true even for an unknown id or asset, with a default box and a logged
// error.
bool VoxelMeshEntityType::getBounds(uint32_t uId, Aabb& box) const {
  const VoxelMeshInstance* pInstance = find(uId, true);
  const Uuid uuid = pInstance ? pInstance->uuid : Uuid();
  if (const MeshAsset* pAsset = findMeshAsset(uuid)) {
    box = pAsset->localBounds;
  } else {
    RW_LOG_ERROR("Failed to find bounding box for Voxel Mesh {", uuid.toString(), "}");
    box = Aabb();
  }
  return true;
}

// The pointer is to a VoxelMeshInstance and has to be cast back to that type. An unknown id
// asserts and gives null.
void* VoxelMeshEntityType::findInstance(uint32_t uId) const {
  return const_cast<VoxelMeshInstance*>(find(uId, true));
}

bool VoxelMeshEntityType::makeCreateArgs(uint32_t uId, EntityCreateArgs& args) const {
  const VoxelMeshInstance* pInstance = find(uId, true);
  if (pInstance == nullptr) return false;
  // The values come from the record, not the asset, so a copy carries the scale and settings the
  // mesh has now.
  args = EntityCreateArgs::makeVoxelMesh(pInstance->uuid, pInstance->transform, pInstance->iPriority,
                                         pInstance->iMaterial, pInstance->bSubtractive, pInstance->iBlurMode,
                                         false);
  return true;
}

uint32_t VoxelMeshEntityType::getGizmo(uint32_t /*uId*/) const {
  return uint32_t(Gizmo::getGizmoByHash(Gizmo::hashName("voxelmesh")));
}

// Hiding affects the drawing alone: buildVoxelTask does not look at the flag, so a hidden mesh
// still shapes the voxels. The flag is stored before the drawn instance is looked up, so a mesh
// that is not drawn remembers it too.
void VoxelMeshEntityType::setInstanceHidden(uint32_t uId, bool bHidden) {
  VoxelMeshInstance* pInstance = findVoxelMesh(uId);
  if (pInstance == nullptr || pInstance->bHidden == bHidden) return;
  pInstance->bHidden = bHidden;
  const terrain::AssetRendering::Instance* pDrawn = m_pRendering->findInstance(uId);
  if (pDrawn == nullptr) return;
  if (!bHidden) {
    m_pRendering->showInstance(uId);
    // While an instance has no slot, updateInstanceColour cannot reach the group's records, so the
    // colour is written again once it is shown.
    updateInstanceColour(uId, pInstance->bSubtractive);
  } else if (pDrawn->iSlot == -1) {
    RW_LOG_ERROR("Wants to hide asset instance that is not in a group");
  } else {
    m_pRendering->hideInstance(uId);
  }
}

// Writes the colour to the record, to the drawn instance's sub-meshes and to the culling group's
// slot, stopping at the first one that is absent. bSubtractive only picks the colour here; the
// record's own flag is not changed.
void VoxelMeshEntityType::updateInstanceColour(uint32_t uId, bool bSubtractive) {
  VoxelMeshInstance* pInstance = findVoxelMesh(uId);
  if (pInstance == nullptr) return;
  const uint32_t uColour = bSubtractive ? kSubtractiveColour : kAdditiveColour;
  pInstance->uColour = uColour;
  terrain::AssetRendering::Instance* pDrawn = m_pRendering->findInstance(uId);
  if (pDrawn == nullptr) return;
  for (std::vector<uint32_t>& vecColours : pDrawn->vecSubMeshColors)
    std::fill(vecColours.begin(), vecColours.end(), uColour);
  StaticCullingGroupMap* pGroups = m_pRendering->getCullingGroups();
  // A slot of -1 means the instance is in no group; cast to unsigned it would index far past the
  // group's records.
  StaticCullingGroup* pGroup = pGroups && pDrawn->iSlot != -1 ? pGroups->find(pDrawn->uGroupId) : nullptr;
  if (pGroup == nullptr) return;
  const uint32_t uSlot = uint32_t(pDrawn->iSlot);
  // The tint gets the colour with its lowest byte cleared, 0x11223344 becoming 0x11223300, while
  // the draw records below take all four bytes.
  pGroup->m_instance.vecRecord[uSlot].uTint = uColour & 0xFFFFFF00u;
  for (StaticDrawRecord& draw : pGroup->m_instance.draws.records(uSlot))
    draw.uColor = uColour;
}

// ---- records ----

void VoxelMeshEntityType::writeTileRecords(std::vector<uint8_t>& vecOut,
                                           const std::vector<Entity>& vecHandles, const Vec3& vOrigin,
                                           const Aabb& cellBox, uint32_t& uCount) const {
  RecordWriteOptions options;
  options.vOrigin = vOrigin;
  options.filter = cellBox;
  // Adds to the caller's count instead of setting it, so the caller must have given it a starting
  // value.
  uCount += writeByteRecords(RecordKind::VoxelMesh, vecOut, vecHandles, options);
}

bool VoxelMeshEntityType::readTileRecords(std::vector<EntityCreateArgs>& vecOut, const uint8_t* pData,
                                          size_t uSize, size_t& uReadPos, const Vec3& vOrigin,
                                          uint32_t uCount, const std::string& sFile) {
  RecordReadContext context;
  context.sSource = sFile;
  context.vOrigin = vOrigin;
  return readByteRecords(RecordKind::VoxelMesh, vecOut, pData, uSize, uReadPos, uCount, context);
}

void VoxelMeshEntityType::writePrefabRecords(BitStream& stream, const std::vector<Entity>& vecHandles) const {
  writeBitRecords(RecordKind::VoxelMesh, stream, vecHandles);
}

bool VoxelMeshEntityType::readPrefabRecords(std::vector<EntityCreateArgs>& vecOut, BitStream& stream,
                                            uint32_t uCount, const std::string& sFile) {
  // Prefab records are read without an origin, unlike tile records, so the context keeps its
  // default one.
  RecordReadContext context;
  context.sSource = sFile;
  return readBitRecords(RecordKind::VoxelMesh, vecOut, stream, uCount, context);
}

// ---- voxelisation ----

Aabb VoxelMeshEntityType::worldBoundsOf(const VoxelMeshInstance& instance, Transform transform) const {
  const MeshAsset* pAsset = findMeshAsset(instance.uuid);
  if (pAsset == nullptr) {
    RW_LOG_ERROR("Failed to find bounding box for Voxel Mesh {", instance.uuid.toString(), "}");
    // Without an asset the box shrinks to the mesh's position. buildVoxelTask skips such meshes
    // before asking for their bounds.
    const Vec3 vOrigin = transform.getPosition();
    return Aabb::fromMinMax(vOrigin, vOrigin);
  }
  return Aabb::transform(pAsset->localBounds, transform.getMatrix());
}

// Copies what a run needs from the records and shares the vertex arrays, so later edits do not
// reach a task already built; they need another run.
VoxelTask VoxelMeshEntityType::buildVoxelTask(bool bCameraCutout) {
  VoxelTask task;
  std::vector<const VoxelMeshInstance*> vecInstances;
  for (const auto& [uId, instance] : m_mapInstances)
    vecInstances.push_back(&instance);
  // Ordered by entity id, so that the same meshes give the same task whatever order the map yields
  // them in.
  std::sort(
      vecInstances.begin(), vecInstances.end(),
      [](const VoxelMeshInstance* a, const VoxelMeshInstance* b) { return a->iEntityId < b->iEntityId; });
  for (const VoxelMeshInstance* pInstance : vecInstances) {
    const MeshAsset* pAsset = findMeshAsset(pInstance->uuid);
    if (pAsset == nullptr || !pAsset->pVertices) {
      RW_LOG_ERROR("Vertex Data not found for uuid : ", pInstance->uuid.toString());
      continue;
    }
    Transform transform = pInstance->transform;
    VoxelInstanceData data;
    data.pVertices = pAsset->pVertices;
    data.mTransform = transform.getMatrix();
    data.worldBounds = worldBoundsOf(*pInstance, transform);
    data.iBlurMode = pInstance->iBlurMode;
    data.iEntityId = pInstance->iEntityId;
    data.iMaterial = pInstance->iMaterial;
    data.iPriority = pInstance->iPriority;
    data.uSubtractive = pInstance->bSubtractive ? 1 : 0;
    task.m_vecInstances.push_back(std::move(data));
  }
  if (bCameraCutout) {
    VoxelInstanceData cutout;
    cutout.pVertices = cutoutSphere();
    // The scale applies first, then the translation: with the camera at x = 10 the sphere's point
    // x = 1 lands at 25. The other way round, the camera position would be scaled too and the
    // point would land at 165.
    cutout.mTransform = glm::scale(glm::translate(glm::mat4(1.0f), m_vCameraPosition), glm::vec3(15.0f));
    cutout.worldBounds = Aabb::fromMinMax(m_vCameraPosition - Vec3(15.0f), m_vCameraPosition + Vec3(15.0f));
    // The largest int32 serves as id and priority, so no mesh can have a higher priority than the
    // cut-out.
    cutout.iEntityId = 0x7FFFFFFF;
    cutout.iPriority = 0x7FFFFFFF;
    cutout.uSubtractive = 1;
    task.m_vecInstances.push_back(std::move(cutout));
  }
  // 16 voxels to a chunk, 64 to a cell: a tile of n x m cells spans 4n x 4m chunks.
  task.m_vChunkMin = Vec3(0.0f, 0.0f, -64.0f);
  // A tile of 2 x 3 cells gives 8 x 12 chunks; the height is fixed at 128 chunks, or 2048 voxels,
  // half of them below zero.
  task.m_vChunkMax = Vec3(4.0f * float(m_uTileCellsX), 4.0f * float(m_uTileCellsY), 64.0f);
  // The task points into this object, so the caches must not be reset while one is running.
  task.m_pCaches = &m_caches;
  return task;
}

void VoxelMeshEntityType::applyVoxelChunks(std::vector<terrain::CellVoxelChunk>& vecChunks) {
  ++m_uAppliedRuns;
  for (const terrain::CellVoxelChunk& chunk : vecChunks) {
    const ChunkKey key{chunk.x, chunk.y, chunk.z};
    // Chunks without voxels are dropped, so the map holds only chunks with content. Chunks the
    // result does not mention keep what they had.
    if (std::all_of(chunk.voxels.begin(), chunk.voxels.end(), [](uint8_t u) { return u == 0; }))
      m_mapVoxelChunks.erase(key);
    else
      m_mapVoxelChunks[key] = chunk.voxels;
  }
  if (m_pVoxelTerrain == nullptr || vecChunks.empty()) return;
  // The terrain gets the whole result, empty chunks included, so that it also learns where voxels
  // have gone.
  m_pVoxelTerrain->applyVoxelBlocks(vecChunks, terrain::Vec3i(0, 0, 0));
  m_pVoxelTerrain->loadAllCells();
}

std::vector<terrain::CellVoxelChunk> VoxelMeshEntityType::getVoxelChunks() const {
  std::vector<terrain::CellVoxelChunk> vecChunks;
  for (const auto& [key, bytes] : m_mapVoxelChunks) {
    terrain::CellVoxelChunk& chunk = vecChunks.emplace_back();
    chunk.x = key.x;
    chunk.y = key.y;
    chunk.z = key.z;
    chunk.voxels = bytes;
  }
  return vecChunks;
}

void VoxelMeshEntityType::resetVoxelisation() {
  // Stopping the tasks comes first: one still running uses the caches, and a result applied later
  // would fill the map again. The voxel terrain and the wanted flag stay as they are.
  m_tasks.cancelAndWaitAll();
  m_caches.reset();
  m_mapVoxelChunks.clear();
}

void VoxelMeshEntityType::update(float /*fDt*/) {
  if (Plotsmith* pEditor = Plotsmith::pInstance) {
    m_vCameraPosition = pEditor->getCamera().m_position;
    // With no tile open, the last known size is kept for the next task.
    if (const OpenTile* pTile = pEditor->m_pEntities ? pEditor->m_pEntities->getOpenTile() : nullptr) {
      m_uTileCellsX = pTile->uCellsX;
      m_uTileCellsY = pTile->uCellsY;
    }
  }
  // Finished tasks are handled before the count is tested, so a new run can start in the same
  // update.
  m_tasks.processFinished();
  // Edits made during a run leave the flag raised and are gathered into one further run. With the
  // camera cut-out on, a new run starts whenever none is left, without any edit.
  if (!m_bVoxelisationOn || !(m_bVoxelisationWanted || m_bCameraCutout) || m_tasks.size() != 0) return;
  m_tasks.add(buildVoxelTask(m_bCameraCutout), [this](VoxelTaskResult& result) {
    VoxelTask::commit(m_caches, result);
    applyVoxelChunks(result.vecChunks);
  });
  // Lowered only now that the task has copied the records; an edit after this raises it again.
  m_bVoxelisationWanted = false;
}

} // namespace plotsmith
