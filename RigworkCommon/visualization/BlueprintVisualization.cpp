/*
 * Turns blueprints, single shapes and block boxes into ghost drawings. Loading just fills shape
 * sets: block cells go into a grid per body, other parts into a flat list that names its body by
 * index. addToRenderGroup then makes ghost collections with render ids from the three sets and the
 * highlights, and removeFromRenderGroup takes them out again, so a set has to be filled before it
 * is registered. A ghost without creation bodies hangs on one transform of its own, refreshed from
 * position, rotation and scale by frameUpdate; a ghost laid over a creation uses the transforms of
 * that creation's bodies.
 */
#include "visualization/BlueprintVisualization.h"

#include "body/BodyHooks.h"
#include "body/PartRenderRecord.h"
#include "body/RigidBody.h"
#include "body/ShapeBox.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/ShapeGridData.h"
#include "core/Util.h"
#include "creation/BlueprintMatch.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "renderer/CreationRendering.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/RenderStateManager.h"
#include "renderer/TransformManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "visualization/GhostCollection.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <atomic>

namespace {

// Shared by all ghosts and atomic, so that two of them loaded at the same time still get different
// ids.
std::atomic<int32_t> s_iNextId{0};

constexpr char kSource[] = "BlueprintVisualization";

void logMissingShape(int iLine, const std::string& sText) {
  UTILS::logError(kSource, iLine, "Failed to find shape with uuid: {" + sText + "}");
}

// A JSON member of an object; null for a missing key or a value that is no object.
const Json::Value& member(const Json::Value& object, const char* szKey) {
  // Static, because a reference to it is returned and has to outlive the call. The const
  // operator[] of JsonCpp gives a null value for a missing key and adds nothing to the object.
  static const Json::Value s_null;
  return object.isObject() ? object[szKey] : s_null;
}

// A missing or malformed vector becomes zero, so a child without a position lands in the origin
// cell.
Vec3i readIntVector(const Json::Value& value) {
  if (!value.isObject()) return Vec3i(0, 0, 0);
  return Vec3i(jsonAsIntClamped(value["x"]), jsonAsIntClamped(value["y"]), jsonAsIntClamped(value["z"]));
}

Vec3i readAxis(const Json::Value& object, const char* szKey, int32_t iDefault, const Vec3i& fallback) {
  const Json::Value& value = member(object, szKey);
  const int32_t iCode = value.isNull() ? iDefault : jsonAsIntClamped(value, iDefault);
  // The low byte is read as a signed axis code: -3 & 0xFF is 253, which the cast turns back into
  // -3. Higher bits are dropped, so 259 reads as 3.
  return Vec3i::fromAxis(int8_t(iCode & 0xFF), fallback);
}

uint32_t readColor(const Json::Value& object) {
  const Json::Value& value = member(object, "color");
  return parseColorHex(value.isString() ? value.asString() : std::string());
}

// The text form of a UUID has 36 characters, 32 digits and 4 dashes; any other length gives the
// nil id, which callers treat as a failure. sText keeps the raw text for their log line.
Uuid readShapeUuid(const Json::Value& object, std::string& sText) {
  const Json::Value& value = member(object, "shapeId");
  sText = value.isString() ? value.asString() : std::string();
  return sText.size() == 36 ? Uuid::fromString(sText) : Uuid();
}

// The rotation with the columns x, z x x, z.
glm::mat3 basisFromAxes(const Vec3i& xAxis, const Vec3i& zAxis) {
  const glm::vec3 x(xAxis), z(zAxis);
  // With x = (1,0,0) and z = (0,0,1) the middle column is (0,1,0), the identity. The other order
  // of the product would give (0,-1,0), a mirrored basis that quat_cast cannot express as a
  // rotation.
  return glm::mat3(x, glm::cross(z, x), z);
}

} // namespace

// Made on first use, so a body without blocks has no grid and addGhostSet sets none for it. The
// result may be null, which callers test.
const std::shared_ptr<ShapeGridData>& GhostBodyEntry::getOrCreateGrid(int iLine) {
  if (!pGrid) pGrid = ShapeGridData::create(kSource, iLine);
  return pGrid;
}

GhostShapeSet::GhostShapeSet() = default;
GhostShapeSet::~GhostShapeSet() = default;
GhostShapeSet::GhostShapeSet(GhostShapeSet&&) noexcept = default;
GhostShapeSet& GhostShapeSet::operator=(GhostShapeSet&&) noexcept = default;

// The collection and the body map flag are left as they are. Take the set out of the renderer
// first, as reset() does: the render ids needed to remove its bodies are lost here.
void GhostShapeSet::clear() {
  vecBodies.clear();
  vecParts.clear();
  uQueueMask = kDefaultQueueMask;
  uRebuild = 0;
  uStyle = kDefaultStyle;
}

// Bodies are added but not cut, so those already present keep their index and their grid.
void GhostShapeSet::growBodies(size_t uCount) {
  if (vecBodies.size() < uCount) vecBodies.resize(uCount);
}

int32_t BlueprintVisualization::nextId() { return s_iNextId.fetch_add(1); }

BlueprintVisualization::BlueprintVisualization() = default;
// The pool resets its slots before it frees them (a moved-from slot owns nothing).
BlueprintVisualization::~BlueprintVisualization() = default;
BlueprintVisualization::BlueprintVisualization(BlueprintVisualization&&) noexcept = default;
BlueprintVisualization& BlueprintVisualization::operator=(BlueprintVisualization&&) noexcept = default;

// Adds one child to the set as a slant, as block cells or as a part, and returns false when its
// shape id cannot be used. The slant test comes first: a shape that carries both flags becomes a
// slant, and loadFromJson leaves it out of the block count by the same rule.
bool BlueprintVisualization::readChild(const Json::Value& child, GhostShapeSet& set, uint64_t uBodyIndex) {
  const Vec3i pos = readIntVector(member(child, "pos"));
  const Vec3i zAxis = readAxis(child, "zaxis", 3, Vec3i(0, 0, 1));
  const Vec3i xAxis = readAxis(child, "xaxis", 1, Vec3i(1, 0, 0));
  const uint32_t uColor = readColor(child);
  const glm::mat3 basis = basisFromAxes(xAxis, zAxis);
  // Positions count cells of a quarter metre: a pos of 4 lies at 1.0 m.
  glm::vec3 origin = glm::vec3(pos) * 0.25f;
  std::string sText;
  const Uuid uuid = readShapeUuid(child, sText);
  if (uuid.isNil()) {
    logMissingShape(156, sText);
    return false;
  }
  const ShapeManager* pShapes = g_rigworkShapeManager;
  const uint32_t uFlags = pShapes != nullptr ? pShapes->getShapeFlags(uuid) : 0u;
  GhostPartEntry entry;
  entry.uBodyIndex = uBodyIndex;
  entry.uuid = uuid;
  entry.uColor = uColor;
  if ((uFlags & ShapeFlag::Slant) != 0) {
    const Vec3i bounds = readIntVector(member(child, "bounds"));
    // 0.125 is half a cell, so the origin moves to the middle of the slant's box: bounds of
    // (2,1,1) add (0.25, 0.125, 0.125), turned with the child.
    origin += basis * (glm::vec3(bounds) * 0.125f);
    entry.position = Vec3(origin);
    entry.rotation = Quat(glm::quat_cast(basis));
    entry.bounds = bounds;
    entry.uKind = GhostPartEntry::Slant;
    set.vecParts.push_back(entry);
    return true;
  }
  if ((uFlags & ShapeFlag::Block) != 0) {
    ShapeBox box;
    box.ivSize = readIntVector(member(child, "bounds"));
    box.uFaceMask = ShapeBox::kAllFaces;
    // The grid takes a cell position and a size but no rotation, so the child's turn has to go
    // into the size.
    const ShapeBox rotated = ShapeBox::rotate(box, zAxis, xAxis);
    // The body must exist before it is indexed on the next line.
    set.growBodies(uBodyIndex + 1);
    const std::shared_ptr<ShapeGridData>& pGrid = set.vecBodies[uBodyIndex].getOrCreateGrid(188);
    if (pGrid) pGrid->addBlock(pShapes->getBlockRenderIndex(uuid), pos, rotated.ivSize, uColor);
    return true;
  }
  if ((uFlags & ShapeFlag::CollisionOrJointMask) != 0) {
    // The offset is given in the shape's own frame, so it is turned by the basis before it is
    // added.
    origin += basis * glm::vec3(pShapes->getCollisionOffsetTransform(uuid).second);
    entry.position = Vec3(origin);
    entry.rotation = Quat(glm::quat_cast(basis));
    entry.uKind = GhostPartEntry::Part;
    set.vecParts.push_back(entry);
    return true;
  }
  // Also reached when there is no shape manager, since the flags are then 0.
  logMissingShape(208, uuid.toString());
  return false;
}

// An entry with a nil uuid means that there is nothing to draw; loadFromJson drops it.
GhostPartEntry BlueprintVisualization::readJoint(const Json::Value& joint) const {
  GhostPartEntry entry;
  const Vec3i pos = readIntVector(member(joint, "posA"));
  const Vec3i zAxis = readAxis(joint, "zaxisA", 0, Vec3i(0, 0, 0));
  const Vec3i xAxis = readAxis(joint, "xaxisA", 0, Vec3i(0, 0, 0));
  const uint32_t uColor = readColor(joint);
  const glm::mat3 basis = basisFromAxes(xAxis, zAxis);
  // Half a cell on each axis puts the joint in the middle of its cell: posA (4,0,0) gives (1.125,
  // 0.125, 0.125).
  glm::vec3 origin = glm::vec3(pos) * 0.25f + glm::vec3(0.125f);
  std::string sText;
  const Uuid uuid = readShapeUuid(joint, sText);
  if (uuid.isNil()) {
    logMissingShape(228, sText);
    return entry;
  }
  const ShapeManager* pShapes = g_rigworkShapeManager;
  if (pShapes != nullptr && pShapes->exists(uuid) &&
      (pShapes->getShapeFlags(uuid) & ShapeFlag::GenericRotational) != 0)
    return entry; // such joints are not drawn
  const JointType eType =
      pShapes != nullptr && pShapes->isJoint(uuid) ? pShapes->getJointType(uuid) : JointType_Null;
  if (eType == JointType_Null) RW_ASSERT_TEXT("eJointType != JointType_Null");
  // pShapes cannot be null in this branch, because without it the type above is JointType_Null.
  if (eType == JointType_Spring) {
    Json::Value data;
    uint32_t uLength = 2;
    if (pShapes->getShapeScriptData(uuid, data) && data.isObject() && data.isMember("length")) {
      const double dLength = data["length"].isNumeric() ? data["length"].asDouble() : 2.0;
      // Converting a double outside the range of uint32_t is undefined, so both ends are cut off
      // first.
      uLength = dLength <= 0.0 ? 0u : dLength >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(dLength);
    }
    const uint32_t uSteps = uLength - 1u; // a length of 0 wraps, as the cells counted do
    // The origin moves from the first cell's middle to the middle of the whole spring: a length of
    // 3 gives 2 steps, 0.25 m along the joint's z axis, which is one cell on.
    origin += basis * glm::vec3(0.0f, 0.0f, float(uSteps) * 0.125f);
  }
  entry.uuid = uuid;
  entry.position = Vec3(origin);
  entry.rotation = Quat(glm::quat_cast(basis));
  entry.uColor = uColor;
  entry.uKind = GhostPartEntry::Joint;
  return entry;
}

// Appends the blueprint's bodies and parts to the pending set without clearing it, and returns how
// many children were read as blocks, not how many cells they fill. The new id also names the
// ghost's own transform, so do not load while registered: the removal would look for a different
// transform than the one created.
uint32_t BlueprintVisualization::loadFromJson(const Json::Value& blueprint) {
  m_iId = nextId();
  uint32_t uBlocks = 0;
  std::string sUnused;
  std::unordered_map<int32_t, GhostPartEntry> mapJoints;
  auto readJointId = [](const Json::Value& object) {
    const Json::Value& id = member(object, "id");
    const double d = id.isNumeric() ? id.asDouble() : 0.0;
    // Clamped before the cast, because an out-of-range double has no defined integer value. An
    // object without a numeric id gets 0.
    return int32_t(std::clamp(d, -2147483648.0, 2147483647.0));
  };
  // Joints are read before the bodies, because children refer to them by id. When two share an id,
  // emplace keeps the first.
  const Json::Value& joints = member(blueprint, "joints");
  if (joints.isArray())
    for (const Json::Value& joint : joints) {
      GhostPartEntry entry = readJoint(joint);
      if (!entry.uuid.isNil()) mapJoints.emplace(readJointId(joint), entry);
    }
  const Json::Value& bodies = member(blueprint, "bodies");
  if (!bodies.isArray()) return uBlocks;
  for (const Json::Value& body : bodies) {
    // The index starts after the bodies already in the set, so children refer to their own body
    // even if the set was not empty.
    const uint64_t uBody = m_pending.vecBodies.size();
    GhostBodyEntry entry;
    const Json::Value& childs = member(body, "childs");
    // The body's grid is kept aside while its children are read, then the body is appended.
    GhostShapeSet& set = m_pending;
    // Appended before the children are read, so a body without any still takes its index and those
    // after it keep their order.
    set.vecBodies.push_back(std::move(entry));
    if (!childs.isArray()) continue;
    for (const Json::Value& child : childs) {
      if (readChild(child, set, uBody) && g_rigworkShapeManager != nullptr) {
        const uint32_t uFlags = g_rigworkShapeManager->getShapeFlags(readShapeUuid(child, sUnused));
        uBlocks += (uFlags & ShapeFlag::Block) != 0 && (uFlags & ShapeFlag::Slant) == 0 ? 1u : 0u;
      }
      // Looked at even if the child itself could not be read, so its joints can still be drawn.
      const Json::Value& childJoints = member(child, "joints");
      if (!childJoints.isArray()) continue;
      for (const Json::Value& reference : childJoints) {
        const auto it = mapJoints.find(readJointId(reference));
        if (it == mapJoints.end()) continue;
        // Every body of a loaded ghost is placed by the own transform: body 0 is as good as any.
        set.vecParts.push_back(it->second);
        // Taken out at the first reference, so a joint named by two children is drawn once. One
        // that no child names is not drawn.
        mapJoints.erase(it);
      }
    }
  }
  return uBlocks;
}

// Replaces the pending set with one shape at the ghost's origin. A shape with none of the three
// flags leaves an empty body, so nothing shows.
void BlueprintVisualization::setShape(const Uuid& uuid, const Vec3i& size) {
  beginPlacementShapes();
  const ShapeManager* pShapes = g_rigworkShapeManager;
  const uint32_t uFlags = pShapes != nullptr ? pShapes->getShapeFlags(uuid) : 0u;
  GhostPartEntry entry;
  entry.uuid = uuid;
  entry.uColor = 0xFFFFFFFFu;
  if ((uFlags & ShapeFlag::Slant) != 0) {
    entry.bounds = size;
    entry.uKind = GhostPartEntry::Slant;
    m_pending.vecParts.push_back(entry);
  } else if ((uFlags & ShapeFlag::Block) != 0) {
    // Body 0 exists because beginPlacementShapes has grown the list to one.
    if (const auto& pGrid = m_pending.vecBodies[0].getOrCreateGrid(116))
      pGrid->addBlock(pShapes->getBlockRenderIndex(uuid), Vec3i(0, 0, 0), size, 0xFFFFFFFFu);
  } else if ((uFlags & ShapeFlag::CollisionOrJointMask) != 0) {
    entry.uKind = GhostPartEntry::Part;
    m_pending.vecParts.push_back(entry);
  }
}

void BlueprintVisualization::beginPlacementShapes() {
  m_iId = nextId();
  m_pending.clear();
  // 0xC is binary 1100, and shifted up by 32 bits it sets bits 34 and 35, the two placement
  // queues.
  m_pending.uQueueMask = 0xC00000000ull;
  m_pending.uRebuild = 1;
  m_pending.uStyle = 4;
  m_pending.growBodies(1);
}

// Unlike beginPlacementShapes, this makes no body up front and takes no id, as loadFromJson does
// both.
uint32_t BlueprintVisualization::loadPlacementFromJson(const Json::Value& blueprint) {
  m_pending.clear();
  m_pending.uQueueMask = 0xC00000000ull;
  m_pending.uRebuild = 1;
  m_pending.uStyle = 4;
  return loadFromJson(blueprint);
}

void BlueprintVisualization::setBlockBox(const Uuid& block, const Vec3i& size) {
  m_iId = nextId();
  m_pending.clear();
  m_pending.uQueueMask = 0xC00000000ull;
  m_pending.uRebuild = 1;
  m_pending.uStyle = 4;
  m_pending.growBodies(1);
  const ShapeManager* pShapes = g_rigworkShapeManager;
  uint32_t uIndex = pShapes != nullptr ? pShapes->getBlockRenderIndex(block) : 0u;
  // A block the database does not hold is drawn as its first block (index 0 is the error block).
  if (uIndex == 0 && pShapes != nullptr && pShapes->getBlockTypeCount() > 1) uIndex = 1;
  if (const auto& pGrid = m_pending.vecBodies[0].getOrCreateGrid(__LINE__))
    pGrid->addBlock(uIndex, Vec3i(0, 0, 0), size, 0xFFFFFFFFu);
}

// A negative world id means no world; without the test the cast would turn -1 into 65535.
CreationRendering::WorldInstance* BlueprintVisualization::findWorldRendering() const {
  if (g_rigworkCreationRendering == nullptr || m_iWorldId < 0) return nullptr;
  return g_rigworkCreationRendering->getWorldInstance(uint16_t(m_iWorldId));
}

// Gives the set's bodies and parts their render ids and stores the collection that draws them.
// m_uOwnTransformIndex has to be set before, as bodies of a ghost without a creation are attached
// to it.
void BlueprintVisualization::addGhostSet(GhostShapeSet& set) {
  // The ghost bodies join the ghost group of the world's creation rendering; where no world draws
  // (a preview), the collection keeps a group of its own.
  CreationRendering::WorldInstance* pWorld = findWorldRendering();
  auto pCollection =
      pWorld ? std::make_unique<GhostCollection>(uint16_t(m_iWorldId), GhostCollection::WorldGroup::Ghost,
                                                 set.uQueueMask, set.uStyle, set.uRebuild != 0, true)
             : std::make_unique<GhostCollection>(set.uQueueMask, set.uStyle, set.uRebuild != 0);
  rend::DynamicShapeGroup& group = pCollection->group();
  for (size_t i = 0; i < set.vecBodies.size(); ++i) {
    GhostBodyEntry& body = set.vecBodies[i];
    // An id still set here would mean that the set is already registered, and its old body would
    // be lost from the group.
    if (body.uRenderId != ~0u) RW_ASSERT_TEXT("body.m_bodyRenderId == ~0u");
    body.uRenderId = group.addBody(rend::BodyKind_Moving);
    if (body.uRenderId == rend::kInvalidRenderId) continue;
    if (body.pGrid) group.setShapeGrid(body.uRenderId, body.pGrid);
    // Without creation bodies the ghost hangs on its own transform. Otherwise the map is tried
    // first, so that with a map of {2, 0} ghost body 0 follows creation body 2; without a usable
    // entry the ghost body follows the creation body of the same index. A body beyond both lists
    // keeps the index it had.
    if (m_vecCreationBodies.empty()) {
      body.uTransformIndex = m_uOwnTransformIndex;
    } else if (set.bUseBodyMap != 0 && i < m_vecBodyIndexMap.size() &&
               m_vecBodyIndexMap[i] < m_vecCreationBodies.size()) {
      body.uTransformIndex = creationTransformIndex(m_vecBodyIndexMap[i]);
    } else if (i < m_vecCreationBodies.size()) {
      body.uTransformIndex = creationTransformIndex(i);
    }
    group.setTransformIndex(body.uRenderId, body.uTransformIndex);
    // In the world's shared group the collection has to name its bodies, as the group also holds
    // others; a group of its own needs no such list.
    if (!pCollection->ownsGroup()) pCollection->addEntry(body.uRenderId);
  }
  // Parts come after the bodies because they are attached by their body's render id.
  for (GhostPartEntry& part : set.vecParts) {
    if (part.uBodyIndex >= set.vecBodies.size() || set.vecBodies[part.uBodyIndex].uRenderId == ~0u) {
      RW_ASSERT_TEXT("body.m_bodyRenderId != ~0u");
      continue;
    }
    part.uRenderId = rend::addPart(
        group, set.vecBodies[part.uBodyIndex].uRenderId, part.uuid, part.position, part.rotation,
        Vec3(part.bounds), part.uColor,
        rend::partKindFlags(part.uKind == GhostPartEntry::Joint, part.uKind == GhostPartEntry::Slant));
  }
  // setDrawn reaches just the collections that exist at that moment, so a new one has to pick up
  // the present state.
  pCollection->setDrawn(m_bDrawn && !m_bHidden);
  set.pCollection = std::move(pCollection);
}

// Returns false when a body cannot be referenced, and the caller then draws copies instead.
// m_pHighlights is set at the very end, so a failure leaves nothing half made.
bool BlueprintVisualization::addWorldHighlights(CreationRendering::WorldInstance& world) {
  // The wrong shapes are drawn from the creation's own bodies in the world's dynamic group, only
  // their parts: the bodies' own drawing stays as it is, and the highlight moves with them.
  if (g_rigworkCreationManager == nullptr) return false;
  rend::DynamicShapeGroup& group = world.getDynamicGroup();
  struct Entry {
    uint32_t uBodyId;
    std::unordered_set<uint64_t> setParts;
  };
  std::vector<Entry> vecEntries;
  for (const auto& [uBody, setKeys] : m_mapHighlights) {
    if (uBody >= m_vecCreationBodies.size() || !m_vecCreationBodies[uBody]) continue;
    const uint32_t uRenderId =
        g_rigworkCreationManager->getBodyRenderId(m_vecCreationBodies[uBody]->getBodyId());
    // A body drawn by another group (a zoned world's own) cannot be referenced.
    if (uRenderId == CreationRendering::kNone || world.getGroupOf(uRenderId) != &group) return false;
    Entry entry{uint32_t(world.getGroupId(uRenderId)), {}};
    for (const uint64_t uKey : setKeys) {
      // The highlight keys are render ids of the creation rendering, while a collection entry
      // needs ids of the group itself, so body and shapes are both translated.
      const uint64_t uShape = world.getGroupId(uint32_t(uKey));
      if (uShape != CreationRendering::kNoGroupId) entry.setParts.insert(uShape);
    }
    vecEntries.push_back(std::move(entry));
  }
  auto pCollection =
      std::make_unique<GhostCollection>(uint16_t(m_iWorldId), GhostCollection::WorldGroup::Dynamic,
                                        kHighlightQueueMask, kObstructionStyle, false, false);
  for (Entry& entry : vecEntries)
    pCollection->addEntry(entry.uBodyId, std::move(entry.setParts));
  pCollection->setDrawn(m_bDrawn && !m_bHidden);
  m_pHighlights = std::move(pCollection);
  return true;
}

// Tries the world's own bodies first and falls back to a separate group filled with copies. The
// copies are taken once, at registration, so later changes to a shape do not show in them.
void BlueprintVisualization::addHighlights() {
  if (m_mapHighlights.empty()) return;
  if (CreationRendering::WorldInstance* pWorld = findWorldRendering())
    if (addWorldHighlights(*pWorld)) return;
  const BodyHooks& hooks = getBodyHooks();
  if (!hooks.fnShapeRenderRecord) return;
  // Without a world's drawing of the bodies, their wrong parts are drawn again from copies.
  auto pCollection = std::make_unique<GhostCollection>(kHighlightQueueMask, kObstructionStyle, false);
  rend::DynamicShapeGroup& group = pCollection->group();
  for (const auto& [uBody, setKeys] : m_mapHighlights) {
    if (uBody >= m_vecCreationBodies.size() || !m_vecCreationBodies[uBody]) continue;
    const RigidBody& body = *m_vecCreationBodies[uBody];
    const uint32_t uRenderBody = group.addBody(rend::BodyKind_Moving);
    if (uRenderBody == rend::kInvalidRenderId) continue;
    // Attached to the creation body's transform, so the copies move with it.
    group.setTransformIndex(uRenderBody, creationTransformIndex(uBody));
    for (const std::shared_ptr<ChildShape>& pShape : body.getChildShapes()) {
      if (!pShape || setKeys.count(pShape->m_uRenderId) == 0) continue;
      PartRenderRecord record;
      if (!hooks.fnShapeRenderRecord(*pShape, record)) continue;
      rend::addPart(group, uRenderBody, record.uuid, record.position, record.rotation, Vec3(record.size),
                    record.uColor,
                    rend::partKindFlags(record.uKind == PartRenderRecord::Joint,
                                        record.uKind == PartRenderRecord::Slant));
    }
  }
  pCollection->setDrawn(m_bDrawn && !m_bHidden);
  m_pHighlights = std::move(pCollection);
}

// Creates the transform before the sets, since addGhostSet reads its index. With creation bodies
// the first body's transform is borrowed and m_bOwnTransform is left unset, so the removal does
// not destroy it.
void BlueprintVisualization::addToRenderGroup() {
  if (m_bRegistered != 0) {
    UTILS::logError(kSource, 986, "Instance already exists in group");
    return;
  }
  if (m_vecCreationBodies.empty()) {
    if (g_rigworkTransformManager != nullptr) {
      m_uOwnTransformIndex = g_rigworkTransformManager->createTransform(kOwnTransformIdBase + uint32_t(m_iId),
                                                                        TransformKind_Custom, getOwnMatrix());
      m_bOwnTransform = true;
    }
  } else {
    m_uOwnTransformIndex = creationTransformIndex(0);
  }
  addGhostSet(m_pending);
  addGhostSet(m_current);
  addGhostSet(m_obstruction);
  addHighlights();
  m_bRegistered = 1;
}

void BlueprintVisualization::removeFromRenderGroup() {
  if (m_bRegistered == 0) return;
  for (GhostShapeSet* pSet : {&m_pending, &m_current, &m_obstruction}) {
    // Ghost bodies in a world's group leave it (their parts and cells with them), unless the world
    // already went with its groups.
    rend::DynamicShapeGroup* pWorldGroup =
        pSet->pCollection && !pSet->pCollection->ownsGroup() ? pSet->pCollection->findGroup() : nullptr;
    // The world's group was looked up above because the collection that knows it ends here. A
    // group owned by the collection goes with it, so its bodies are not removed one by one below.
    pSet->pCollection.reset();
    for (GhostBodyEntry& body : pSet->vecBodies) {
      if (body.uRenderId == ~0u) RW_ASSERT_TEXT("body.m_bodyRenderId != ~0u");
      if (pWorldGroup && body.uRenderId != rend::kInvalidRenderId) pWorldGroup->removeBody(body.uRenderId);
      // Back to unset, which addGhostSet asserts when the ghost is registered again.
      body.uRenderId = ~0u;
    }
    for (GhostPartEntry& part : pSet->vecParts)
      part.uRenderId = ~0ull;
  }
  m_pHighlights.reset();
  // Destroyed after the ghost bodies that were attached to it, and under the same id it was
  // created with, so m_iId must not have changed in between.
  if (m_bOwnTransform && g_rigworkTransformManager != nullptr)
    g_rigworkTransformManager->destroyTransform(kOwnTransformIdBase + uint32_t(m_iId), TransformKind_Custom);
  m_bOwnTransform = false;
  m_bRegistered = 0;
}

// Remembers the wish even while the ghost is hidden; hidden wins over drawn.
void BlueprintVisualization::setDrawn(bool bDrawn) {
  m_bDrawn = bDrawn;
  for (GhostShapeSet* pSet : {&m_pending, &m_current, &m_obstruction})
    if (pSet->pCollection) pSet->pCollection->setDrawn(bDrawn && !m_bHidden);
  if (m_pHighlights) m_pHighlights->setDrawn(bDrawn && !m_bHidden);
}

void BlueprintVisualization::setHidden(bool bHidden) {
  m_bHidden = bHidden;
  // Applies the remembered wish again: a ghost that was drawn shows once more after hiding ends,
  // and one that was not stays away.
  setDrawn(m_bDrawn);
}

// The matrix scales first, then rotates, then moves: with scale 2, no rotation and position
// (1,0,0), the point (1,0,0) ends at (3,0,0).
Mat4 BlueprintVisualization::getOwnMatrix() const {
  glm::mat4 matrix = glm::translate(glm::mat4(1.0f), glm::vec3(m_position));
  matrix *= glm::mat4_cast(glm::quat(m_rotation));
  matrix = glm::scale(matrix, glm::vec3(m_scale));
  return Mat4(matrix);
}

// However often a ghost is moved between two calls, its transform is written once. The flag is
// cleared even without an own transform; addToRenderGroup builds the matrix afresh, so a move made
// before registration is not lost. The style is handed on at each call, for the pending set alone.
void BlueprintVisualization::updateOwnTransform() {
  if (m_bTransformDirty != 0 && m_vecCreationBodies.empty() && m_bOwnTransform &&
      g_rigworkTransformManager != nullptr)
    g_rigworkTransformManager->setTransform(m_uOwnTransformIndex, getOwnMatrix());
  m_bTransformDirty = 0;
  if (m_pending.pCollection) m_pending.pCollection->setStyle(m_pending.uStyle);
}

// Just marks the change, as do the rotation and scale setters; the renderer gets it at the next
// frameUpdate.
void BlueprintVisualization::setPosition(const Vec3& position) {
  m_position = position;
  m_bTransformDirty = 1;
}

void BlueprintVisualization::setRotation(const Quat& rotation) {
  m_rotation = rotation;
  m_bTransformDirty = 1;
}

void BlueprintVisualization::setScale(const Vec3& scale) {
  m_scale = scale;
  m_bTransformDirty = 1;
}

void BlueprintVisualization::clearSet(GhostShapeSet& set) {
  set.clear();
  // GhostShapeSet::clear leaves this flag alone, so it is put back here.
  set.bUseBodyMap = 1;
}

// Returns the slot to its starting state for reuse. Removal from the renderer comes first, because
// it needs the render ids and collections that the following steps clear.
void BlueprintVisualization::reset() {
  removeFromRenderGroup();
  m_position = Vec3(0.0f);
  m_scale = Vec3(1.0f);
  m_rotation = Quat(1.0f, 0.0f, 0.0f, 0.0f);
  m_iWorldId = kNoWorld;
  for (GhostShapeSet* pSet : {&m_pending, &m_current, &m_obstruction})
    clearSet(*pSet);
  m_mapHighlights.clear();
  m_vecOrderLines.clear();
  m_vecWrongLines.clear();
  releasePins();
  m_uOwnTransformIndex = 0;
  m_bTransformDirty = 0;
  m_blueprint = Json::Value();
  m_pHost.reset();
  m_pPrevious.reset();
  destroyStaticTransforms();
  m_vecCreationBodies.clear();
  m_vecBodyIndexMap.clear();
  m_bNeedsTool = 0;
  m_bRegistered = 0;
  m_uGuideMissing = 0;
  m_bDrawn = true;
  m_bHidden = false;
}

void BlueprintVisualization::frameUpdate(LineBatch* pArrowLines, LineBatch* pErrorLines) {
  updateOwnTransform();
  updatePins(pArrowLines, pErrorLines);
}

void BlueprintVisualization::destroyStaticTransforms() {
  if (g_rigworkTransformManager != nullptr)
    for (const StaticTransform& entry : m_vecStaticTransforms)
      if (entry.bMade) g_rigworkTransformManager->destroyTransform(entry.uId, TransformKind_Custom);
  // Entries whose bMade is not set have no transform to destroy, but they leave the list too.
  m_vecStaticTransforms.clear();
}

// One counter serves all ghosts, so their static transforms do not share ids, even when requested
// from several threads.
uint32_t BlueprintVisualization::nextStaticTransformId() {
  static std::atomic<uint32_t> s_uNext{0x42570000u};
  return s_uNext.fetch_add(1);
}
