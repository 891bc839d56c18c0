/*
 * Keeps the open tile's top-level entities in step with what refers to them: the list and its
 * id-to-position map, the selection's vector and its id set, and the pick spheres in the editor's
 * collision world. A creation goes from the arguments to the kind in the slot of their type id;
 * once the entity exists it gets a pick sphere and a place in the list, and destroyEntity takes
 * all of that back. Handles carry a raw pointer to their kind, so entities go before kinds, and
 * kinds before the services. setEditTransform moves the pick sphere and the entity together.
 * Without an editor instance the lists still work, but there are no pick spheres and no refresh
 * requests.
 */
#include "PlotsmithCommon/Entities.h"

#include "PlotsmithCommon/AssetEntityType.h"
#include "PlotsmithCommon/BlueprintEntityType.h"
#include "PlotsmithCommon/CharacterEntityType.h"
#include "PlotsmithCommon/DecalEntityType.h"
#include "PlotsmithCommon/EditorPicking.h"
#include "PlotsmithCommon/GridEntityType.h"
#include "PlotsmithCommon/HarvestableEntityType.h"
#include "PlotsmithCommon/NodeEntityType.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PrefabEntityType.h"
#include "PlotsmithCommon/SelectorEntityType.h"
#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/MessageManager.h"
#include "editor/TransformTool.h"
#include "effect/EffectManager.h"
#include "effect/ParticleSystemManager.h"
#include "network/UniqueIdProvider.h"
#include "network/UuidNetworkMap.h"
#include "renderer/BillboardBatch.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <xxhash.h>

#include <string>

namespace plotsmith {

namespace {

// World units, the same for every entity whatever its scale.
constexpr float kPickRadius = 0.75f;

Plotsmith* editor() { return Plotsmith::pInstance; }

// Null without an editor, so callers test the result before they touch the collision world.
btCollisionWorld* pickingWorld() {
  Plotsmith* pEditor = editor();
  return pEditor != nullptr ? pEditor->getCollisionWorld().getWorld() : nullptr;
}

} // namespace

// Defined here rather than in the template that calls it, so the header does not need the
// assertion macro.
void reportMissingKind() { RW_ASSERT_TEXT("m_arrEntityTypes[T::GetTypeId()]"); }

Entities::Entities(bool bLoadGameData, bool bLoadModData)
    : m_pTransformTool(std::make_unique<TransformTool>()) {
  // The services come first: the kinds start effects (a blueprint's lights) as they load.
  startServices(bLoadGameData, bLoadModData);
  setKind(std::make_unique<AssetEntityType>(bLoadGameData, bLoadModData));
  // The blueprint and prefab kinds receive the manager while it is still being built: during their
  // constructors only the kinds registered above can be looked up.
  setKind(std::make_unique<BlueprintEntityType>(*this, bLoadGameData, bLoadModData));
  setKind(std::make_unique<PrefabEntityType>(*this));
  setKind(std::make_unique<GridEntityType>());
  setKind(std::make_unique<CharacterEntityType>());
  setKind(std::make_unique<DecalEntityType>());
  setKind(std::make_unique<SelectorEntityType>());
  setKind(std::make_unique<HarvestableEntityType>(bLoadGameData, bLoadModData));
  setKind(std::make_unique<NodeEntityType>(bLoadGameData, bLoadModData));
  setKind(std::make_unique<VoxelMeshEntityType>(bLoadGameData));
  // Only after setKind, since the typed lookup asserts on an empty slot.
  getEntityType<VoxelMeshEntityType>()->setManager(this);
}

Entities::~Entities() {
  // Has to run while the slots are still filled: it calls into the kind of each entity and then
  // into every kind.
  clear();
  releaseIcons();
  // The kinds go in the reverse of their construction.
  for (EntityTypeId e : {EntityTypeId_VoxelMesh, EntityTypeId_Harvestable, EntityTypeId_Selector,
                         EntityTypeId_Decal, EntityTypeId_Character, EntityTypeId_Grid, EntityTypeId_Node,
                         EntityTypeId_Blueprint, EntityTypeId_Prefab, EntityTypeId_Asset})
    m_arrEntityTypes[e].reset();
  // Last, so that kinds holding effects let go of them while the effect manager still exists.
  stopServices();
}

// Each global is tested first and a service is made only where none exists. The member pointer
// therefore also records ownership: it stays null for a service someone else made, and the update
// and the shutdown leave that one alone.
void Entities::startServices(bool bLoadGameData, bool bLoadModData) {
  if (g_rigworkUniqueIdProvider == nullptr) m_pUniqueIdProvider = std::make_unique<UniqueIdProvider>();
  if (g_rigworkUuidNetworkMap == nullptr) m_pUuidNetworkMap = std::make_unique<UuidNetworkMap>();
  if (g_rigworkMessageManager == nullptr) m_pMessageManager = std::make_unique<MessageManager>();
  if (g_rigworkParticleSystemManager == nullptr) {
    m_pParticleSystemManager = std::make_unique<ParticleSystemManager>();
    m_pParticleSystemManager->init();
    m_pParticleSystemManager->loadParticles(bLoadGameData, bLoadModData);
    // Its pipelines go on compiling on the workers; each frame completes the finished ones.
    m_pParticleSystemManager->finishLoading();
  }
  if (g_rigworkEffectManager == nullptr) {
    m_pEffectManager = std::make_unique<EffectManager>();
    // The editor reads the game's own effect set list, not the survival and challenge ones.
    m_pEffectManager->m_bLoadBaseLists = bLoadGameData;
    m_pEffectManager->m_bLoadContentLists = bLoadModData;
    m_pEffectManager->m_bBaseListsOnly = true;
    // The particle systems the effects make are kept alive and let go through the particle manager.
    if (g_rigworkParticleSystemManager != nullptr)
      EffectManager::hookParticleSystems(*g_rigworkParticleSystemManager);
    // The list flags and the particle hook are set before this call so that they already hold
    // while the effects load.
    m_pEffectManager->loadEffects(bLoadGameData, bLoadModData, true);
  }
}

void Entities::stopServices() {
  // The effects go before the particle systems they hold; each destructor clears its global.
  m_pEffectManager.reset();
  if (m_pParticleSystemManager) m_pParticleSystemManager->shutdown();
  m_pParticleSystemManager.reset();
  m_pMessageManager.reset();
  m_pUuidNetworkMap.reset();
  m_pUniqueIdProvider.reset();
}

// Steps only what startServices made; a service found already running is stepped by its owner, and
// stepping it here too would advance it twice a frame.
void Entities::updateServices(float fDt, const Transform& camera, float fViewDistance) {
  if (m_pEffectManager) {
    m_pEffectManager->updateInstances(fDt);
    m_pEffectManager->update();
  }
  if (!m_pParticleSystemManager) return;
  ParticleSystemManager& particles = *m_pParticleSystemManager;
  particles.finishLoading();
  // The editor's camera looks down its own -z.
  particles.m_camera3d.position = camera.getPosition();
  particles.m_camera3d.forward = glm::normalize(camera.getRotation() * Vec3(0.0f, 0.0f, -1.0f));
  particles.m_camera3d.fViewDistance = fViewDistance;
  particles.update(fDt, Vec3(1.0f, 0.0f, 0.0f));
  particles.takeQueue();
}

// The slot comes from the kind itself, so a kind cannot be filed under another's id. Replacing
// destroys the previous object, to which entity handles and pick objects hold raw pointers; none
// of its entities may be left by then.
bool Entities::setKind(std::unique_ptr<EntityTypeI> pKind) {
  if (!pKind) return false;
  // Read before the move below, which leaves pKind empty.
  const EntityTypeId eTypeId = pKind->getTypeId();
  if (eTypeId >= EntityTypeId_COUNT) return false;
  m_arrEntityTypes[eTypeId] = std::move(pKind);
  return true;
}

void Entities::dropKind(EntityTypeId eTypeId) {
  if (eTypeId < EntityTypeId_COUNT) m_arrEntityTypes[eTypeId].reset();
}

// Does nothing without an editor, which lets the manager run on its own.
void Entities::markRefresh(uint32_t uChangeBits) const {
  if (Plotsmith* pEditor = editor()) pEditor->markChanged(uChangeBits);
}

// ---- creation and destruction ----

PrefabStack Entities::openTilePrefabStack() const {
  // The stack holds path hashes, not paths: folder "A" and name "b" give the hash of "A/b". A tile
  // without a folder or a name has an empty path and adds nothing.
  PrefabStack prefabStack;
  if (m_openTile && m_openTile->bOpenedFromPrefab) {
    const std::string sPath = m_openTile->path();
    if (!sPath.empty()) prefabStack.push_back(XXH3_64bits(sPath.data(), sPath.size()));
  }
  return prefabStack;
}

// Writes the id, and in a prefab tile the prefab index, back into the caller's arguments. With no
// open tile it returns before either counter moves.
Entity Entities::createEntity(EntityCreateArgs& args) {
  if (!m_openTile) return Entity();
  // Prefabs placed inside an opened prefab file are numbered by their own counter, apart from the
  // entity ids. The number is used up even if the creation fails further on.
  if (m_openTile->uType == 1 && args.eTypeId == EntityTypeId_Prefab) args.prefabIndex = m_uNextPrefabIndex++;
  const PrefabStack prefabStack = openTilePrefabStack();
  if (args.eTypeId >= EntityTypeId_COUNT) {
    RW_ASSERT_TEXT("args.eTypeId < EntityTypeId_COUNT");
    return Entity();
  }
  Entity result;
  EntityTypeI* pKind = m_arrEntityTypes[args.eTypeId].get();
  if (pKind == nullptr) {
    RW_LOG_ERROR("Failed to create entity. No type registered for type id ", uint32_t(args.eTypeId));
  } else {
    // Taken before the kind is asked: if 5 is handed out and the kind refuses, the next attempt
    // gets 6.
    args.id = m_uNextId++;
    if (pKind->create(args, prefabStack)) result = Entity{args.id, pKind};
  }
  markRefresh(ChangeFlag::Entities);
  // The kind is asked again whether the entity is really there, so that the list, the map and the
  // picking world never take in a handle with nothing behind it.
  if (result.type != nullptr && result.type->exists(result.id)) {
    createEntityIcon(result, result.type->getKindMask(result.id));
    // The size before the push is the position the entity is about to get.
    m_mapIdToIndex[result.id] = uint32_t(m_vecEntities.size());
    m_vecEntities.push_back(result);
  }
  return result;
}

void Entities::createEntities(std::vector<EntityCreateArgs>& vecArgs, std::vector<size_t>* pRefused) {
  // The index starts out active, so a first load normally takes the path below with an empty
  // index: everything is created and also collected in m_vecCreated. This branch, after
  // completeReload, does not collect.
  if (!m_bReuseIndexActive) {
    for (size_t u = 0; u < vecArgs.size(); ++u) {
      EntityCreateArgs& args = vecArgs[u];
      args.restored = true;
      if (!createEntity(args).exists() && pRefused != nullptr) pRefused->push_back(u);
    }
    return;
  }
  for (size_t u = 0; u < vecArgs.size(); ++u) {
    EntityCreateArgs& args = vecArgs[u];
    // The hash only narrows the search; the transform is compared separately, so an entity that
    // merely moved does not match and is made anew.
    const auto [first, last] = m_mapReuseIndex.equal_range(EntityCreateArgs::hash(args));
    bool bReused = false;
    for (auto it = first; it != last; ++it)
      if (it->second.transform == args.transform) {
        // Each kept entity uses up its entry, so duplicates are counted correctly: three identical
        // records against two indexed entities keep two and create one. The break must follow, as
        // the erase invalidates the iterator.
        m_mapReuseIndex.erase(it);
        bReused = true;
        break;
      }
    if (bReused) continue;
    args.restored = true;
    const Entity made = createEntity(args);
    if (made.exists())
      m_vecCreated.push_back(made);
    else if (pRefused != nullptr)
      pRefused->push_back(u);
  }
}

void Entities::completeReload(bool bSelectCreated) {
  // createEntities has removed the entry of every entity it kept, so what remains matched no
  // record. This must run after the whole batch, or entities whose records are still to come would
  // be destroyed.
  for (const auto& [uHash, entry] : m_mapReuseIndex)
    destroyEntity(entry.entity, false);
  m_mapReuseIndex.clear();
  m_bReuseIndexActive = false;
  if (bSelectCreated) selectEntities(m_vecCreated);
  m_vecCreated.clear();
}

// Removes by moving the last entity into the gap, so the list order and other entities' positions
// can change: destroying A in A, B, C leaves C, B. Ids stay valid, stored positions do not. A
// handle that is not in the list, such as a prefab's child, is ignored.
void Entities::destroyEntity(Entity entity, bool bDetachLinks) {
  const auto it = m_mapIdToIndex.find(entity.id);
  if (it == m_mapIdToIndex.end()) return;
  const uint32_t uIndex = it->second;
  // A copy, because its slot is overwritten below while the id is still needed.
  const Entity stored = m_vecEntities[uIndex];
  stored.destroy(bDetachLinks);
  // Out of the picking world before its object goes (the handle only reaches the core's manager).
  removePickRecord(stored.id);
  m_mapPickRecords.erase(stored.id);
  removeFromSelection(stored);
  const Entity last = m_vecEntities.back();
  m_vecEntities[uIndex] = last;
  m_mapIdToIndex[last.id] = uIndex;
  m_vecEntities.pop_back();
  // After the last entity's position is written, not before: when the destroyed entity is itself
  // the last, that write puts its id back and this erase removes it.
  m_mapIdToIndex.erase(stored.id);
  m_mapInheritedTags.erase(stored.id);
}

// The reference points into the map and ends when the entity is destroyed, the manager is cleared,
// or its entry is otherwise erased.
const TagSet& Entities::getInheritedTags(uint32_t uId) const {
  static const TagSet s_empty;
  const auto it = m_mapInheritedTags.find(uId);
  return it == m_mapInheritedTags.end() ? s_empty : it->second;
}

// Ids start at 1 again, so the maps keyed by id must be emptied in the same call, or a new entity
// 1 would find an old one's tags or pick record. The selection is cleared first, while its
// entities still exist to be told. The open tile stays set.
void Entities::clear() {
  m_vecKeptRecords.clear();
  m_mapKeptVoxelTerrain.clear();
  m_bVoxelMeshesMade = false;
  m_uNextId = 1;
  m_uNextPrefabIndex = 1;
  clearSelection();
  for (const Entity& entity : m_vecEntities) {
    entity.destroy(false);
    removePickRecord(entity.id);
  }
  m_mapPickRecords.clear();
  m_vecEntities.clear();
  m_mapIdToIndex.clear();
  m_mapInheritedTags.clear();
  for (const std::unique_ptr<EntityTypeI>& pKind : m_arrEntityTypes)
    if (pKind) pKind->clear();
}

void Entities::initializeKinds() {
  for (const std::unique_ptr<EntityTypeI>& pKind : m_arrEntityTypes)
    if (pKind) pKind->initialize();
}

// Uses pivots whatever the origin mode and changes only the position; the grid keeps its rotation
// and scale. Pivots at x 2 and x 6 put the grid at x 4.
void Entities::moveGridToSelection(Entity grid) {
  if (grid.isNull() || !grid.exists()) return;
  Vec3 vSum(0.0f);
  uint32_t uCount = 0;
  for (const Entity& entity : m_vecSelection) {
    // The grid may be selected too; counting it would pull the mean towards where it already
    // stands.
    if (!entity.exists() || entity == grid) continue;
    vSum += entity.type->getPivotWorldTransform(entity.id).getPosition();
    ++uCount;
  }
  // Nothing but the grid selected: leaving here also avoids a division by zero.
  if (uCount == 0) return;
  Transform transform = grid.type->getPivotWorldTransform(grid.id);
  transform.setPosition(vSum / float(uCount));
  updateEntityIcon(grid, transform);
  grid.type->setPivotWorldTransform(grid.id, transform);
  markRefresh(ChangeFlag::Transforms);
}

int64_t Entities::findEntity(uint32_t uId) const {
  const auto it = m_mapIdToIndex.find(uId);
  return it == m_mapIdToIndex.end() ? -1 : int64_t(it->second);
}

Entity Entities::getEntity(uint32_t uId) const {
  const int64_t iIndex = findEntity(uId);
  return iIndex < 0 ? Entity() : m_vecEntities[size_t(iIndex)];
}

// ---- selection ----

void Entities::selectEntity(Entity entity, bool bAdditive) {
  // An existing entity that cannot be selected leaves the selection untouched, even without
  // bAdditive. A handle to nothing clears it, even with bAdditive, which is how a click on empty
  // space can deselect.
  const bool bExists = entity.exists();
  if (bExists && !entity.isSelectable()) return;
  if (!bAdditive || !bExists) clearSelection();
  // The set refuses duplicates, so adding an already selected entity neither notifies its kind
  // again nor moves it to the end: the active entity stays the same.
  if (bExists && m_setSelection.insert(entity.id).second) {
    m_vecSelection.push_back(entity);
    entity.type->onSelected(entity.id);
    if (Plotsmith* pEditor = editor()) pEditor->m_sColorSlotName.clear();
  }
  markRefresh(ChangeFlag::Selection);
}

void Entities::selectEntities(const std::vector<Entity>& vecEntities) {
  clearSelection();
  for (const Entity& entity : vecEntities)
    selectEntity(entity, true);
}

void Entities::selectAllOfKind(EntityTypeId eTypeId) {
  clearSelection();
  // Walks a copy, so a kind that changes the entity list in its selection callback does not break
  // the loop. Entities that cannot be selected are skipped by selectEntity.
  for (const Entity& entity : std::vector<Entity>(m_vecEntities))
    if (entity.type != nullptr && entity.type->getTypeId() == eTypeId) selectEntity(entity, true);
}

// The kinds are told before the containers are emptied, so isSelected still answers true during
// onDeselected.
void Entities::clearSelection() {
  for (const Entity& entity : m_vecSelection)
    if (entity.exists()) entity.type->onDeselected(entity.id);
  m_setSelection.clear();
  m_vecSelection.clear();
  markRefresh(ChangeFlag::Selection);
}

// Does not call onDeselected: destroyEntity comes here when the entity is already gone. The erase
// keeps the order, so the last remaining entity is the active one.
void Entities::removeFromSelection(Entity entity) {
  if (m_setSelection.erase(entity.id) == 0) return;
  for (auto it = m_vecSelection.begin(); it != m_vecSelection.end(); ++it) {
    if (it->id == entity.id) {
      m_vecSelection.erase(it);
      break;
    }
  }
}

// ---- transforms ----

Transform Entities::getEditTransform(Entity entity) const {
  // Needs a handle with a kind; callers check that first.
  return m_bOriginMode ? entity.type->getTransform(entity.id)
                       : entity.type->getPivotWorldTransform(entity.id);
}

// If a drag step raises a kind's change count from 7 to 9, 9 is written into the icon key, and the
// next frame finds the layout still current.
void Entities::setEditTransform(Entity entity, const Transform& transform) {
  // The kinds' change counts the laid-out icons are current with, before the move.
  std::array<uint64_t, kEntityKindCount> arrBefore{};
  // A layout that was already out of date, or never made, must not be marked current at the end;
  // one differing kind or count is enough to rule that out.
  bool bIconsCurrent = m_iconKey.has_value();
  for (size_t k = 0; bIconsCurrent && k < m_arrEntityTypes.size(); ++k) {
    const EntityTypeI* pKind = m_arrEntityTypes[k].get();
    arrBefore[k] = pKind != nullptr ? pKind->getChangeCount() : 0;
    bIconsCurrent = m_iconKey->arrKinds[k].first == pKind && m_iconKey->arrKinds[k].second == arrBefore[k];
  }
  // Read before updateEntityIcon, which raises the counter when the entity is not selected.
  const uint64_t uUnselectedMoves = m_uUnselectedMoves;
  updateEntityIcon(entity, transform);
  if (m_bOriginMode)
    entity.type->setTransform(entity.id, transform);
  else
    entity.type->setPivotWorldTransform(entity.id, transform);
  // A selected entity shows no icon: when it alone moved (no unselected entity, such as a prefab's
  // child, moved with it), the icons laid out before stand as they were, and a drag does not lay
  // out every icon again on each of its steps.
  if (bIconsCurrent && isSelected(entity.id) && m_uUnselectedMoves == uUnselectedMoves)
    for (size_t k = 0; k < m_arrEntityTypes.size(); ++k)
      if (const EntityTypeI* pKind = m_arrEntityTypes[k].get())
        m_iconKey->arrKinds[k].second = pKind->getChangeCount();
}

void Entities::transformSelectionWithEntity(const std::function<void(Transform&, Entity)>& fn) {
  // A copy, so the callback or a kind may change the selection during the loop; entities destroyed
  // meanwhile are skipped by the check below.
  for (const Entity& entity : std::vector<Entity>(m_vecSelection)) {
    if (!entity.exists()) continue;
    Transform transform = getEditTransform(entity);
    const Vec3 vScale = transform.getScale();
    fn(transform, entity);
    // A kind that allows no scaling at all keeps the scale it had.
    if (entity.type->getScaleFlags(entity.id) == 0) transform.setScale(vScale);
    setEditTransform(entity, transform);
    markRefresh(0);
  }
}

void Entities::transformSelection(const std::function<void(Transform&)>& fn) {
  transformSelectionWithEntity([&fn](Transform& transform, Entity) { fn(transform); });
}

// Returns the mode now in force, not whether it changed. The pick spheres are moved because an
// entity's own position and its pivot can differ.
bool Entities::setOriginMode(bool bOriginMode) {
  if (bOriginMode == m_bOriginMode) return m_bOriginMode;
  m_bOriginMode = bOriginMode;
  for (const Entity& entity : m_vecEntities)
    if (entity.type != nullptr) updateEntityIcon(entity, getEditTransform(entity));
  markRefresh(0);
  return m_bOriginMode;
}

// ---- pick records ----

void Entities::createEntityIcon(Entity entity, uint32_t uKindMask) {
  if (editor() == nullptr) return;
  const Transform transform = getEditTransform(entity);
  PickRecord record;
  // Bullet's object keeps only a raw pointer to its shape, so the record owns both.
  record.pShape = std::make_shared<btSphereShape>(kPickRadius);
  record.pObject = std::make_shared<btCollisionObject>();
  record.pObject->setCollisionShape(record.pShape.get());
  const Quat& q = transform.getRotation();
  const Vec3& p = transform.getPosition();
  record.pObject->setWorldTransform(btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z)));
  // Kind and id together are the entity handle, which lets a ray hit be turned back into its
  // entity.
  record.pObject->setUserPointer(entity.type);
  record.pObject->setUserIndex(int(entity.id));
  editor()->getCollisionWorld().addObject(record.pObject.get(), int(uKindMask), -1);
  // Takes out an older object under the same id before the assignment below frees it; otherwise
  // the collision world would keep a dangling pointer.
  removePickRecord(entity.id);
  m_mapPickRecords[entity.id] = std::move(record);
}

void Entities::updateEntityIcon(Entity entity, const Transform& transform) {
  // Before the early returns, so that the icon layout is invalidated even without an editor or a
  // pick record. The rotation is dropped further down because a sphere looks the same from every
  // side.
  if (entity.type != nullptr) entity.type->markIconsChanged();
  if (!isSelected(entity.id)) ++m_uUnselectedMoves;
  if (editor() == nullptr) return;
  const auto it = m_mapPickRecords.find(entity.id);
  if (it == m_mapPickRecords.end()) return;
  const Vec3& p = transform.getPosition();
  // Setting the world transform also raises the object's update revision.
  it->second.pObject->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
  // The picking world is never stepped: its broadphase box follows only when told.
  btCollisionWorld* pWorld = pickingWorld();
  // An object without a broadphase handle is not in the world and has no box to update.
  if (pWorld != nullptr && it->second.pObject->getBroadphaseHandle() != nullptr)
    pWorld->updateSingleAabb(it->second.pObject.get());
}

btCollisionObject* Entities::getPickObject(uint32_t uId) const {
  const auto it = m_mapPickRecords.find(uId);
  return it == m_mapPickRecords.end() ? nullptr : it->second.pObject.get();
}

// Leaves the record in the map; the caller erases or overwrites it. A second call does no harm,
// since Bullet clears the handle on removal.
void Entities::removePickRecord(uint32_t uId) {
  const auto it = m_mapPickRecords.find(uId);
  if (it == m_mapPickRecords.end()) return;
  btCollisionObject* pObject = it->second.pObject.get();
  btCollisionWorld* pWorld = pickingWorld();
  if (pWorld != nullptr && pObject->getBroadphaseHandle() != nullptr) pWorld->removeCollisionObject(pObject);
}

void Entities::refreshKinds() {
  for (const std::unique_ptr<EntityTypeI>& pKind : m_arrEntityTypes)
    if (pKind) pKind->refresh();
}

} // namespace plotsmith
