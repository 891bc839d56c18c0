/*
 * Keeps the placed prefabs: each instance owns handles to its child entities, which may be prefabs
 * themselves, and moves them as one. A child's create transform stays relative to the prefab, and
 * its world transform is worked out from the prefab's transform whenever that changes. create()
 * builds the children first and stores the instance last; destroy() takes the instance out of the
 * map before touching the children. Methods recurse into nested prefabs by id, and a stack of path
 * hashes keeps a prefab from containing itself. For one type of tile, a whole-number box around
 * each top-level prefab's blocks is recorded too.
 */
#include "PlotsmithCommon/PrefabEntityType.h"

#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/BlueprintEntityType.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Gizmo.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "core/Assert.h"
#include "core/Log.h"

#include <xxhash.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace plotsmith {

namespace {

constexpr EntityTypeId kNode = EntityTypeId_Node;
// Children take their parent's prefab index only up to this one.
constexpr uint32_t kMaxInheritedPrefabIndex = 1024;

void reportMissingInstance() { RW_ASSERT_TEXT("pPrefabInstance"); }

// The full notice of an edit: undo snapshot, modified flag and change flags. It does nothing when
// there is no editor instance.
void notifyChange(uint32_t uChangeFlags) {
  Plotsmith* pEditor = Plotsmith::pInstance;
  if (pEditor == nullptr) return;
  pEditor->requestUndoSnapshot(uChangeFlags);
  pEditor->m_bTileModified = true;
  pEditor->markChanged(uChangeFlags);
}

// Sets the flag alone, without an undo snapshot. placeChildren uses it per child, and its callers
// send one notifyChange for the whole move.
void markModified() {
  if (Plotsmith* pEditor = Plotsmith::pInstance) pEditor->m_bTileModified = true;
}

// An empty part adds nothing, an infinite one makes the whole infinite.
void mergeBox(Aabb& box, const Aabb& part) { box.merge(part); }

// A group box edge: the nearest 4 m boundary, halves away from zero.
int32_t toGroupBoundary(int32_t iValue) { return int32_t(std::lround(double(iValue) * 0.0625)) * 16; }

} // namespace

// Positions are in quarter metres: 1.25 m becomes 5. Rotations are expected to be quarter turns,
// whose entries round to -1, 0 or 1; at 45 degrees 0.707 would round to 1 and the matrix would no
// longer be a rotation.
IntMatrix IntMatrix::fromTransform(const Transform& transform) {
  // The rotation alone: a blueprint is never scaled (it is placed at 0.25 by the library), and a
  // scaled rotation would round to nothing.
  const glm::mat3 rotation = glm::mat3_cast(transform.getRotation());
  IntMatrix out;
  // glm indexes a matrix by column first, while m is row first, hence the swapped indices.
  for (int iRow = 0; iRow < 3; ++iRow)
    for (int iColumn = 0; iColumn < 3; ++iColumn)
      out.m[iRow][iColumn] = int32_t(std::lround(rotation[iColumn][iRow]));
  const Vec3& vPosition = transform.getPosition();
  out.m[0][3] = int32_t(std::lround(vPosition.x * 4.0f));
  out.m[1][3] = int32_t(std::lround(vPosition.y * 4.0f));
  out.m[2][3] = int32_t(std::lround(vPosition.z * 4.0f));
  // Needed for products: it carries the left matrix's translation into the result.
  out.m[3][3] = 1;
  return out;
}

// The right-hand matrix acts first, so parent * child takes a point from the child's space to the
// parent's.
IntMatrix IntMatrix::operator*(const IntMatrix& other) const {
  IntMatrix out;
  for (int iRow = 0; iRow < 4; ++iRow)
    for (int iColumn = 0; iColumn < 4; ++iColumn) {
      int32_t iSum = 0;
      for (int k = 0; k < 4; ++k)
        iSum += m[iRow][k] * other.m[k][iColumn];
      out.m[iRow][iColumn] = iSum;
    }
  return out;
}

// Rotates, then adds the translation column: with no rotation and a translation of 4 in x, (2, 0,
// 0) becomes (6, 0, 0).
std::array<int32_t, 3> IntMatrix::apply(const std::array<int32_t, 3>& point) const {
  std::array<int32_t, 3> out{};
  for (int iRow = 0; iRow < 3; ++iRow)
    out[iRow] = m[iRow][0] * point[0] + m[iRow][1] * point[1] + m[iRow][2] * point[2] + m[iRow][3];
  return out;
}

// An empty path has the fixed hash 0, so two prefabs without a path, one inside the other, count
// as recursion.
uint64_t prefabPathHash(const std::string& sPath) {
  return sPath.empty() ? 0 : XXH3_64bits(sPath.data(), sPath.size());
}

// The stack holds the hashes of the prefabs being created around this one. It is only tested here;
// the caller pushes its own hash after a true result. A stack that already holds kMaxPrefabDepth
// entries admits no more.
bool mayEnterPrefab(const PrefabStack& stack, const std::string& sPath, uint64_t uHash) {
  if (std::find(stack.begin(), stack.end(), uHash) != stack.end()) {
    RW_LOG_ERROR_ONCE("Recursive Prefab at path: ", sPath);
    return false;
  }
  if (stack.size() >= kMaxPrefabDepth) {
    RW_LOG_ERROR_ONCE("Prefab stack is to deep at path: ", sPath);
    return false;
  }
  return true;
}

PrefabEntityType::~PrefabEntityType() = default;

// Gives a writable instance even from const methods, which the transform and lookup code shares.
// Null means the id is unknown, and the caller decides whether to report it.
PrefabInstance* PrefabEntityType::find(uint32_t uId) const {
  const auto it = m_mapInstances.find(uId);
  if (it == m_mapInstances.end()) return nullptr;
  return const_cast<PrefabInstance*>(&it->second);
}

// Rolls back a create that failed halfway, when the instance is not in the map yet and destroy()
// could not find it.
void PrefabEntityType::destroyChildren(const std::vector<Entity>& vecChildren) const {
  for (const Entity& child : vecChildren)
    child.destroy(false);
}

// Grows the box in the prefab's own space, using each child's create transform and not its world
// one. Nodes are left out unless the prefab consists of nothing else, since it would then have no
// bounds at all. The box is merged into, not reset.
void PrefabEntityType::addChildBounds(const PrefabInstance& instance, Aabb& box) const {
  for (const Entity& child : instance.children) {
    if (child.type == nullptr) continue;
    if (child.type->getTypeId() == kNode && !instance.nodesOnly) continue;
    Aabb own;
    if (!child.type->getBounds(child.id, own)) continue;
    mergeBox(box, Aabb::transform(own, child.type->getCreateTransform(child.id).makeMatrix()));
  }
}

// World transforms are worked out afresh from the create transforms, so repeated moves do not add
// up rounding errors. A nested prefab places its own children in turn through setTransform.
void PrefabEntityType::placeChildren(PrefabInstance& instance) const {
  for (const Entity& child : instance.children) {
    const Transform world(instance.transform, child.type->getCreateTransform(child.id));
    m_entities.updateEntityIcon(child, world);
    child.type->setTransform(child.id, world);
    markModified();
  }
}

// The stack is taken by value, so the hash pushed here is seen by the children but not by
// siblings: the same prefab may stand twice side by side, but not inside itself. The instance
// enters the map only at the end, so a failure leaves no entry behind.
bool PrefabEntityType::create(EntityCreateArgs& args, PrefabStack prefabStack) {
  markIconsChanged();
  const auto* pContents = args.payloadAs<EntityCreateArgs::Prefab>();
  if (pContents == nullptr) {
    RW_LOG_ERROR_ONCE("Failed to create prefab: ", "<no prefab contents>");
    return false;
  }
  const uint64_t uHash = prefabPathHash(pContents->path);
  if (!mayEnterPrefab(prefabStack, pContents->path, uHash)) return false;
  prefabStack.push_back(uHash);

  PrefabInstance instance;
  instance.path = pContents->path;
  instance.tags = pContents->tags;
  instance.transform = args.transform;
  instance.createTransform = args.transform;
  instance.flags = pContents->flags;
  if (pContents->children.empty()) {
    RW_LOG_ERROR_ONCE("Failed to create prefab: ", pContents->path);
    return false;
  }
  for (const EntityCreateArgs& childArgs : pContents->children) {
    EntityCreateArgs child = childArgs;
    child.parentId = args.id;
    // An index of 1024 is passed on, 1025 gives the children 0.
    child.prefabIndex = args.prefabIndex <= kMaxInheritedPrefabIndex ? args.prefabIndex : 0;
    child.restored = true;
    const Entity handle = m_entities.createChildEntity(child, prefabStack);
    // One failed child fails the whole prefab. The children made before it are destroyed; the
    // failed one was not added to the list.
    if (handle.type == nullptr || !handle.type->exists(handle.id)) {
      RW_LOG_ERROR_ONCE("Failed to create prefab type: ", uint32_t(child.eTypeId));
      destroyChildren(instance.children);
      return false;
    }
    instance.children.push_back(handle);
    // Once cleared by a child that is not a node, it stays false.
    instance.nodesOnly = instance.nodesOnly && handle.type->getTypeId() == kNode;
  }

  Aabb bounds;
  addChildBounds(instance, bounds);
  if (bounds == NullAabb) RW_ASSERT_TEXT("prefabBounds != Aabb::NullAabb");
  // The pivot is the centre of the bounds snapped to a quarter metre, in the prefab's space.
  // Bounds from 0 to 3.3 have their centre at 1.65; times 4 that is 6.6, rounded to 7, which gives
  // 1.75.
  const Vec3 vCentre = bounds.m_min + glm::abs(bounds.m_max - bounds.m_min) * 0.5f;
  const Vec3 vPivot(std::roundf(vCentre.x * 4.0f) * 0.25f, std::roundf(vCentre.y * 4.0f) * 0.25f,
                    std::roundf(vCentre.z * 4.0f) * 0.25f);
  instance.pivot = Transform(vPivot, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
  // Until now the children stand at their create transforms, relative to the prefab; this moves
  // them into the world.
  placeChildren(instance);
  // Must come before the instance is moved into the map, which empties the local one.
  recordGroupBox(args, instance);

  const bool bAdded = m_mapInstances.emplace(args.id, std::move(instance)).second;
  if (!bAdded) RW_ASSERT_TEXT("success");
  notifyChange(ChangeFlag::Entities);
  return true;
}

// Only prefabs without a parent in a tile of type 1 get a box. It covers the blocks of all
// blueprints inside, at any depth, and is stored under the prefab index. Without any blocks
// nothing is stored.
void PrefabEntityType::recordGroupBox(const EntityCreateArgs& args, const PrefabInstance& instance) {
  const OpenTile* pTile = m_entities.getOpenTile();
  if (args.parentId != 0 || pTile == nullptr || pTile->uType != 1) return;
  // Starts inside out, so the first corner replaces both ends.
  std::array<int32_t, 3> min{INT_MAX, INT_MAX, INT_MAX};
  std::array<int32_t, 3> max{INT_MIN, INT_MIN, INT_MIN};
  bool bFound = false;
  const IntMatrix matrix = IntMatrix::fromTransform(instance.createTransform);
  for (const Entity& child : instance.children)
    accumulateGroupBox(matrix, child, bFound, min, max);
  if (!bFound) return;
  PrefabGroupBox box;
  // Values are in quarter metres, so 16 is 4 m: 23 goes to 16, 24 to 32 and -24 to -32. Rounding
  // is to the nearest boundary, so the box can end up smaller than the blocks.
  for (int i = 0; i < 3; ++i) {
    box.min[i] = toGroupBoundary(min[i]);
    box.max[i] = toGroupBoundary(max[i]);
  }
  // Grows only, so boxes at other indices are kept; skipped indices get default boxes.
  if (m_vecGroupBoxes.size() < size_t(args.prefabIndex) + 1)
    m_vecGroupBoxes.resize(size_t(args.prefabIndex) + 1);
  m_vecGroupBoxes[args.prefabIndex] = box;
}

// The matrix leads from the space of the handle's parent to the world. Nested prefabs multiply
// their own create transform onto it and recurse, and blueprints add their block corners. Entities
// of other types are ignored.
void PrefabEntityType::accumulateGroupBox(const IntMatrix& matrix, const Entity& handle, bool& bFound,
                                          std::array<int32_t, 3>& min, std::array<int32_t, 3>& max) const {
  if (handle.type == nullptr) return;
  if (handle.type->getTypeId() == EntityTypeId_Prefab) {
    const PrefabInstance* pInstance = find(handle.id);
    if (pInstance == nullptr) return;
    const IntMatrix nested = matrix * IntMatrix::fromTransform(pInstance->createTransform);
    for (const Entity& child : pInstance->children)
      accumulateGroupBox(nested, child, bFound, min, max);
    return;
  }
  if (handle.type->getTypeId() != EntityTypeId_Blueprint) return;
  const auto* pBlueprint = static_cast<const BlueprintInstance*>(handle.type->findInstance(handle.id));
  if (pBlueprint == nullptr || !pBlueprint->bHasBlocks) return;
  const IntMatrix placed = matrix * IntMatrix::fromTransform(pBlueprint->createTransform);
  const Vec3i& vLow = pBlueprint->vBlockMin;
  const Vec3i& vHigh = pBlueprint->vBlockMax;
  // The three bits of iCorner choose low or high for x, y and z: 5 is high x, low y, high z. The
  // corners are compared after placing, because a rotation can turn a low end into a high one.
  for (int iCorner = 0; iCorner < 8; ++iCorner) {
    const std::array<int32_t, 3> corner =
        placed.apply({(iCorner & 1) != 0 ? vHigh.x : vLow.x, (iCorner & 2) != 0 ? vHigh.y : vLow.y,
                      (iCorner & 4) != 0 ? vHigh.z : vLow.z});
    for (int i = 0; i < 3; ++i) {
      min[i] = std::min(min[i], corner[i]);
      max[i] = std::max(max[i], corner[i]);
    }
  }
  bFound = true;
}

// Nested prefabs among the children come back here with their own id, and bDetachLinks is handed
// down unchanged.
void PrefabEntityType::destroy(uint32_t uId, bool bDetachLinks) {
  markIconsChanged();
  const auto it = m_mapInstances.find(uId);
  if (it == m_mapInstances.end()) {
    reportMissingInstance();
    return;
  }
  // Taken out first: a child's destroy must not find a half-destroyed parent.
  const std::vector<Entity> vecChildren = std::move(it->second.children);
  m_mapInstances.erase(it);
  for (const Entity& child : vecChildren)
    child.destroy(bDetachLinks);
  notifyChange(ChangeFlag::Entities);
}

std::string PrefabEntityType::getName(uint32_t uId) const {
  const PrefabInstance* pInstance = find(uId);
  if (pInstance == nullptr) {
    reportMissingInstance();
    return "<Null Prefab>";
  }
  // Both kinds of slash count: "houses/barn.x" gives "barn.x", and a path without a slash is
  // returned whole.
  const size_t uSlash = pInstance->path.find_last_of("/\\");
  return uSlash == std::string::npos ? pInstance->path : pInstance->path.substr(uSlash + 1);
}

std::string PrefabEntityType::getPath(uint32_t uId) const {
  const PrefabInstance* pInstance = find(uId);
  return pInstance != nullptr ? pInstance->path : std::string();
}

Transform PrefabEntityType::getPivotWorldTransform(uint32_t uId) const {
  const PrefabInstance* pInstance = find(uId);
  if (pInstance == nullptr) {
    reportMissingInstance();
    return Transform();
  }
  return Transform(pInstance->transform, pInstance->pivot);
}

void PrefabEntityType::setPivotWorldTransform(uint32_t uId, const Transform& transform) {
  markIconsChanged();
  PrefabInstance* pInstance = find(uId);
  if (pInstance == nullptr) {
    reportMissingInstance();
    return;
  }
  // Undoes the pivot offset so that getPivotWorldTransform returns the requested transform. With
  // the pivot at x = 1.75 and no rotation, asking for x = 10 puts the prefab at 8.25.
  setTransform(uId, Transform(transform, pInstance->pivot.getInverse()));
}

Transform PrefabEntityType::getTransform(uint32_t uId) const {
  const PrefabInstance* pInstance = find(uId);
  if (pInstance == nullptr) {
    reportMissingInstance();
    return Transform();
  }
  return pInstance->transform;
}

void PrefabEntityType::setTransform(uint32_t uId, const Transform& transform) {
  markIconsChanged();
  PrefabInstance* pInstance = find(uId);
  if (pInstance == nullptr) {
    reportMissingInstance();
    return;
  }
  // An unchanged transform stops here, so it causes no undo snapshot and does not mark the tile as
  // modified.
  if (transform == pInstance->transform) return;
  // Set before placeChildren, which reads it to work out the children's world transforms.
  pInstance->transform = transform;
  placeChildren(*pInstance);
  notifyChange(ChangeFlag::Transforms);
}

// The pivot as placed at creation; for a nested prefab that is relative to its parent.
Transform PrefabEntityType::getCreatePivotTransform(uint32_t uId) const {
  const PrefabInstance* pInstance = find(uId);
  if (pInstance == nullptr) {
    reportMissingInstance();
    return Transform();
  }
  return Transform(pInstance->createTransform, pInstance->pivot);
}

Transform PrefabEntityType::getCreateTransform(uint32_t uId) const {
  const PrefabInstance* pInstance = find(uId);
  if (pInstance == nullptr) {
    reportMissingInstance();
    return Transform();
  }
  return pInstance->createTransform;
}

// The result is in the prefab's own space, and whatever the box held on entry stays included, so
// callers pass an empty one to get the prefab alone.
bool PrefabEntityType::getBounds(uint32_t uId, Aabb& box) const {
  const PrefabInstance* pInstance = find(uId);
  if (pInstance == nullptr) {
    reportMissingInstance();
    return false;
  }
  addChildBounds(*pInstance, box);
  if (box == NullAabb) RW_ASSERT_TEXT("outAabb != Aabb::NullAabb");
  return true;
}

void* PrefabEntityType::findInstance(uint32_t uId) const { return find(uId); }

void PrefabEntityType::drawProperties(uint32_t uId, WidgetLayout& layout) {
  layout.button("Open Prefab", this, [this, uId] { openPrefab(uId); });
  layout.button("Un-Prefab", &m_entities, [this, uId] { unprefab(uId); });
}

void PrefabEntityType::openPrefab(uint32_t uId) const {
  const PrefabInstance* pInstance = find(uId);
  if (pInstance == nullptr) {
    reportMissingInstance();
    return;
  }
  Plotsmith* pEditor = Plotsmith::pInstance;
  if (pEditor != nullptr && pEditor->m_openDocument) pEditor->m_openDocument(pInstance->path);
}

// The contents are loaded again from the path and not gathered from the live children; transform,
// tags and flags come from the instance. The empty stack starts the recursion check anew.
bool PrefabEntityType::makeCreateArgs(uint32_t uId, EntityCreateArgs& args) const {
  const PrefabInstance* pInstance = find(uId);
  if (pInstance == nullptr) {
    reportMissingInstance();
    return false;
  }
  args = m_entities.loadPrefabContents(pInstance->path, pInstance->transform, pInstance->tags,
                                       pInstance->flags, PrefabStack());
  return true;
}

uint8_t PrefabEntityType::getScaleFlags(uint32_t uId) const {
  const PrefabInstance* pInstance = find(uId);
  if (pInstance == nullptr) {
    reportMissingInstance();
    return 0;
  }
  // Scalable needs every child to be scalable, while one child is enough to impose Uniform or
  // FixedHeight. Children with Scalable and Scalable | Uniform give Scalable | Uniform; without
  // children the result is 0.
  bool bAllScalable = !pInstance->children.empty();
  uint8_t uAny = 0;
  for (const Entity& child : pInstance->children) {
    const uint8_t uFlags = child.type->getScaleFlags(child.id);
    bAllScalable = bAllScalable && (uFlags & ScaleFlag::Scalable) != 0;
    uAny |= uFlags & (ScaleFlag::Uniform | ScaleFlag::FixedHeight);
  }
  return uint8_t(uAny | (bAllScalable ? ScaleFlag::Scalable : 0));
}

bool PrefabEntityType::isTransformRestricted(uint32_t uId) const {
  const PrefabInstance* pInstance = find(uId);
  if (pInstance == nullptr) {
    reportMissingInstance();
    // An unknown prefab counts as restricted, so it is not offered for free movement.
    return true;
  }
  return std::any_of(pInstance->children.begin(), pInstance->children.end(),
                     [](const Entity& child) { return child.type->isTransformRestricted(child.id); });
}

uint32_t PrefabEntityType::getGizmo(uint32_t /*uId*/) const {
  return uint32_t(Gizmo::getGizmoByHash(Gizmo::hashName("prefab")));
}

// Replaces the prefab by independent copies of its direct children; nested prefabs stay prefabs.
// Descriptions and tags are all read before anything is created, and the prefab goes last, taking
// the original children with it.
void PrefabEntityType::unprefab(uint32_t uId) {
  const PrefabInstance* pInstance = find(uId);
  if (pInstance == nullptr) return;
  std::vector<EntityCreateArgs> vecArgs;
  for (const Entity& child : pInstance->children) {
    EntityCreateArgs args;
    if (child.type->makeCreateArgs(child.id, args)) vecArgs.push_back(std::move(args));
  }
  // What comes out of the prefab keeps the prefab's tags (and those the prefab inherited) as
  // inherited tags: they are saved with it.
  TagSet inherited = m_entities.getInheritedTags(uId);
  inherited.insert(pInstance->tags.begin(), pInstance->tags.end());
  for (EntityCreateArgs& args : vecArgs) {
    // The original children still exist at this point, so their ids are not reused, and parent 0
    // makes the copy a top-level entity.
    args.id = 0;
    args.parentId = 0;
    const Entity created = m_entities.createEntity(args);
    if (!created.isNull() && !inherited.empty()) m_entities.setInheritedTags(created.id, inherited);
  }
  m_entities.destroyEntity(Entity{uId, this}, false);
}

// Appends blueprints depth first in child order, without clearing vecOut. The recursion ends
// because create() refuses a prefab inside itself.
void PrefabEntityType::collectBlueprints(const std::vector<Entity>& vecHandles,
                                         std::vector<Entity>& vecOut) const {
  for (const Entity& handle : vecHandles) {
    if (handle.type == nullptr) continue;
    if (handle.type->getTypeId() == EntityTypeId_Blueprint) {
      vecOut.push_back(handle);
    } else if (handle.type->getTypeId() == EntityTypeId_Prefab) {
      if (const PrefabInstance* pInstance = find(handle.id)) collectBlueprints(pInstance->children, vecOut);
    }
  }
}

std::set<const btCollisionObject*>
PrefabEntityType::collectBlueprintObjects(const PrefabInstance& instance) const {
  // Nested prefabs return their own sets, which are merged in. Blueprints without a picking object
  // add nothing, so the set never holds null.
  std::set<const btCollisionObject*> setObjects;
  const auto* pBlueprints = m_entities.getEntityType<BlueprintEntityType>();
  for (const Entity& child : instance.children) {
    if (child.type == nullptr) continue;
    if (child.type->getTypeId() == EntityTypeId_Blueprint && pBlueprints != nullptr) {
      if (const btCollisionObject* pObject = pBlueprints->getPickingObject(child.id))
        setObjects.insert(pObject);
    } else if (child.type->getTypeId() == EntityTypeId_Prefab) {
      if (const PrefabInstance* pNested = find(child.id)) setObjects.merge(collectBlueprintObjects(*pNested));
    }
  }
  return setObjects;
}

} // namespace plotsmith
