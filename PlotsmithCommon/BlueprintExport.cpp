/*
 * Merges the bodies and joints of the blueprints among some placed entities into one blueprint
 * JSON text and, unless told otherwise, writes it to a file. The entities are gathered and sorted
 * first, then each source is read into export bodies and one shared joint map, with its ids moved
 * to a range of its own. Writing follows: each body's children take their final indices, and
 * writeExportBody puts these into the joint map as it goes. The joints must therefore be written
 * after the last body. Contacts between children are computed on request, for static bodies, and
 * leave their cluster boxes in a shared list for drawing.
 */
#include "PlotsmithCommon/BlueprintExport.h"

#include "PlotsmithCommon/PrefabEntityType.h"
#include "body/ShapeBox.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/io/ReplaceFile.h"
#include "core/math/GridTransform.h"
#include "core/math/Transform.h"
#include "creation/BlueprintUtil.h"
#include "editor/DataLibrary.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>

namespace plotsmith {

namespace {

// The width of the id range each source blueprint gets. Ids from two sources stay apart as long as
// the ids inside a source are below this number.
constexpr int32_t kIdsPerBlueprint = 1000000;
// The edge of a grid cell in metres. gridPlacement uses the inverse, 4 cells per metre, so the two
// must change together.
constexpr float kCell = 0.25f;
// Metres added around a child's box when searching for candidates. It only has to make touching
// boxes overlap; testContact makes the exact decision.
constexpr float kContactMargin = 0.1f;
// Log colours of the export's lines.
constexpr uint32_t kGatherColour = 11;
constexpr uint32_t kBodyColour = 9;
constexpr uint32_t kNeighbourColour = 6;
constexpr uint32_t kClusterColour = 14;
// The collision kinds whose box the shape database knows, and the kinds that have their own.
constexpr uint32_t kCollisionKinds = ShapeFlag::BoxCollision | ShapeFlag::CylinderCollision |
                                     ShapeFlag::HullCollision | ShapeFlag::SphereCollision |
                                     ShapeFlag::SlantCollision;
constexpr uint32_t kOwnBoxKinds = ShapeFlag::Block | ShapeFlag::Slant | ShapeFlag::Bearing |
                                  ShapeFlag::Spring | ShapeFlag::Piston | ShapeFlag::GenericRotational;

// A joint between reading and writing. iChildA and iChildB start as child indices of the source
// blueprint and are replaced by indices of the exported creation in writeExportBody. The id is
// already renumbered and is also the key in ExportJointMap.
struct ExportJoint {
  int32_t iChildA = -1;
  int32_t iChildB = -1;
  int32_t iId = 0;
  uint32_t uColour = 0xFFFFFFFFu;
  Uuid shapeId;
  Vec3i posA, zAxisA{0, 0, 1}, xAxisA{1, 0, 0};
  Vec3i posB, zAxisB{0, 0, 1}, xAxisB{1, 0, 0};
  Json::Value controller;
};
using ExportJointMap = std::map<int32_t, ExportJoint>;

// One child with its box already turned into the grid. iOwnIndex is its index in the source
// blueprint, counted over all bodies, and ties it to the joints even after bodies are merged.
// joints and controller stay as read, with source ids, until they are written. setNeighbours holds
// indices within the child's body, not within the creation.
struct ExportShape {
  int32_t iBlueprint = 0;
  int32_t iOwnIndex = 0;
  Vec3i pos, zAxis{0, 0, 1}, xAxis{1, 0, 0};
  ShapeBox box;
  Uuid shapeId;
  uint32_t uColour = 0xFFFFFFFFu;
  uint32_t uFlags = 0;
  Json::Value joints;
  Json::Value controller;
  std::set<int32_t> setNeighbours;
};

struct ExportBody {
  bool bDynamic = true;
  bool bRestricted = false;
  std::map<std::string, bool> mapRestrictions;
  std::vector<ExportShape> vecChildren;
};

// Without a shape manager every shape has no flags, so readChild takes its branch for shapes that
// are not blocks and writeExportBody writes no bounds.
uint32_t shapeFlags(const Uuid& uuid) {
  return g_rigworkShapeManager != nullptr ? g_rigworkShapeManager->getShapeFlags(uuid) : 0u;
}

// Moves an id into its blueprint's range: id 7 of the blueprint at index 2 becomes 2000007. The
// sum is made in 64 bits so that it cannot overflow before it is clamped to the int32 range.
// Joints, the children's joint lists and controllers must all go through here with the same index,
// or their references no longer match.
int32_t renumber(const Json::Value& id, int32_t iBlueprint) {
  const int64_t iId = int64_t(jsonAsIntClamped(id)) + int64_t(kIdsPerBlueprint) * iBlueprint;
  return int32_t(std::clamp<int64_t>(iId, INT32_MIN, INT32_MAX));
}

// Reads an axis code from the low byte as a signed number, so 253 and -3 name the same axis. A
// missing code takes iDefault, where 3 is z and 1 is x.
Vec3i axisOf(const Json::Value& value, int32_t iDefault) {
  const Vec3i fallback = Vec3i::fromAxis(int8_t(iDefault), Vec3i(0, 0, 1));
  return Vec3i::fromAxis(int8_t(uint8_t(jsonAsIntClamped(value, iDefault) & 0xFF)), fallback);
}

bool readUuid(const Json::Value& value, Uuid& out) {
  return value.isString() && Uuid::tryParse(value.asString(), out);
}

uint32_t colourOf(const Json::Value& value) {
  return parseColorHex(value.isString() ? value.asString() : "");
}

Json::Value vec3iObject(const Vec3i& v) {
  Json::Value object(Json::objectValue);
  object["x"] = v.x;
  object["y"] = v.y;
  object["z"] = v.z;
  return object;
}

// A grid transform applied to a joint end: the position moves (one cell back on each axis the
// rotation turns negative, so the end keeps its cell) and both axes turn.
void transformExportJoint(const GridTransform& m, Vec3i& pos, Vec3i& zAxis, Vec3i& xAxis) {
  pos = m.rotate(pos) + m.position;
  // Turning (1, 1, 1) shows which axes the rotation makes negative. A position names the low
  // corner of its cell: after a half turn about z, the cell from 2 to 3 on x spans -3 to -2, so
  // the turned position -2 must become -3.
  const Vec3i ones = m.rotate(Vec3i(1, 1, 1));
  for (int i = 0; i < 3; ++i)
    if (ones[i] < 0) pos[i] -= 1;
  zAxis = m.rotate(zAxis);
  xAxis = m.rotate(xAxis);
}

// The grid placement of an entity's local transform: the rotation's entries rounded, the
// translation in cells.
GridTransform gridPlacement(const Entity& entity) {
  // Rounding the rotation's entries removes float noise before the matrix is converted. When the
  // rounded rotation does not convert, a default placement is returned and the entity's
  // translation is dropped with it.
  Transform local = entity.type->getTransform(entity.id);
  glm::mat4 matrix = local.getMatrix();
  GridTransform grid;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      matrix[c][r] = std::round(matrix[c][r]);
  if (!GridTransform::fromMatrix(matrix, grid)) return GridTransform();
  // Rounds to the nearest cell rather than truncating: 1.25 m is cell 5, and -0.45 m (-1.8 cells)
  // is cell -2, not -1.
  grid.position = Vec3i(int32_t(std::lround(matrix[3].x * 4.0f)), int32_t(std::lround(matrix[3].y * 4.0f)),
                        int32_t(std::lround(matrix[3].z * 4.0f)));
  return grid;
}

// Adds a blueprint's joints to the shared map, moved by pMove when it is given. A missing list
// counts as success; a joint without a readable shape uuid fails the whole blueprint.
bool readJoints(const Json::Value& joints, int32_t iBlueprint, const GridTransform* pMove,
                ExportJointMap& map, const std::string& sSource) {
  if (!joints.isArray()) return true;
  for (const Json::Value& joint : joints) {
    if (!joint.isObject()) continue;
    ExportJoint out;
    // Still an index into the source blueprint; -1 stands for an end the joint does not name.
    out.iChildA = jsonAsIntClamped(joint["childA"], -1);
    out.iChildB = jsonAsIntClamped(joint["childB"], -1);
    out.iId = renumber(joint["id"], iBlueprint);
    if (!readUuid(joint["shapeId"], out.shapeId)) {
      RW_LOG_ERROR("Blueprint export: a joint of '", sSource, "' has no shape uuid");
      return false;
    }
    out.uColour = colourOf(joint["color"]);
    out.posA = jsonToVec3i(joint["posA"]);
    out.zAxisA = axisOf(joint["zaxisA"], 3);
    out.xAxisA = axisOf(joint["xaxisA"], 1);
    out.posB = jsonToVec3i(joint["posB"]);
    out.zAxisB = axisOf(joint["zaxisB"], 3);
    out.xAxisB = axisOf(joint["xaxisB"], 1);
    if (pMove != nullptr) {
      transformExportJoint(*pMove, out.posA, out.zAxisA, out.xAxisA);
      transformExportJoint(*pMove, out.posB, out.zAxisB, out.xAxisB);
    }
    out.controller = joint["controller"];
    // emplace keeps the first joint when an id occurs twice; the later one is dropped without a
    // message.
    map.emplace(out.iId, std::move(out));
  }
  return true;
}

// Reads one child into grid form: position and axes moved by pMove, box turned by the axes. The
// move comes before the box is turned, because the box must follow the final axes.
bool readChild(const Json::Value& child, int32_t iBlueprint, int32_t iOwnIndex, const GridTransform* pMove,
               ExportShape& out, const std::string& sSource) {
  out.iBlueprint = iBlueprint;
  out.iOwnIndex = iOwnIndex;
  out.box.ivSize = jsonToVec3i(child["bounds"]);
  out.pos = jsonToVec3i(child["pos"]);
  out.zAxis = axisOf(child["zaxis"], 3);
  out.xAxis = axisOf(child["xaxis"], 1);
  if (pMove != nullptr) {
    // There is no step back by a cell here, unlike for joint ends: the child's turned axes carry
    // the direction, and a block's negative extents shift its position further down.
    out.pos = pMove->rotate(out.pos) + pMove->position;
    out.zAxis = pMove->rotate(out.zAxis);
    out.xAxis = pMove->rotate(out.xAxis);
  }
  if (!readUuid(child["shapeId"], out.shapeId)) {
    RW_LOG_ERROR("Blueprint export: a child of '", sSource, "' has no shape uuid");
    return false;
  }
  out.uFlags = shapeFlags(out.shapeId);
  if ((out.uFlags & ShapeFlag::Block) != 0) {
    // A turned block is written as the unturned box anchored at its lowest corner.
    const ShapeBox turned = ShapeBox::rotate(out.box, out.zAxis, out.xAxis);
    // Turned extents can be negative, meaning the box reaches down from its position. With a block
    // at (5, 5, 0) and turned extents (-2, -1, 1), the position becomes (3, 4, 0) and the size (2,
    // 1, 1), covering the same cells with the default axes.
    out.pos += glm::min(glm::ivec3(turned.ivSize), glm::ivec3(0));
    out.box.ivSize = Vec3i(glm::abs(glm::ivec3(turned.ivSize)));
    out.box.uFaceMask = ShapeBox::kAllFaces;
    out.zAxis = Vec3i(0, 0, 1);
    out.xAxis = Vec3i(1, 0, 0);
  } else {
    // For these shapes the size comes from the shape database instead of the child's "bounds". The
    // kinds excluded here keep the size read from the child.
    if ((out.uFlags & kCollisionKinds) != 0 && (out.uFlags & kOwnBoxKinds) == 0 && g_rigworkShapeManager) {
      out.box.ivSize = g_rigworkShapeManager->getShapeCellSize(out.shapeId);
      out.box.uFaceMask = ShapeBox::kAllFaces;
    }
    // Unlike a block, the shape keeps its axes; the turned box is what computeNeighbours tests for
    // contact.
    out.box = ShapeBox::rotate(out.box, out.zAxis, out.xAxis);
  }
  out.uColour = colourOf(child["color"]);
  out.joints = child["joints"];
  out.controller = child["controller"];
  return true;
}

// Reads one blueprint's joints and bodies; false when a shape is not named by a uuid.
bool readBlueprint(const Json::Value& root, const BlueprintInstance& instance, int32_t iBlueprint,
                   const GridTransform* pMove, uint32_t uOptions, ExportJointMap& joints,
                   std::vector<ExportBody>& vecBodies, const std::string& sSource) {
  if (!readJoints(root["joints"], iBlueprint, pMove, joints, sSource)) return false;
  const Json::Value& bodies = root["bodies"];
  if (!bodies.isArray()) return true;
  // Counts on across the bodies, since joints refer to children that way: after a first body of 3
  // children, the second body's first child is 3.
  int32_t iChild = 0;
  for (Json::ArrayIndex k = 0; k < bodies.size(); ++k) {
    const Json::Value& body = bodies[k];
    ExportBody out;
    // The instance's switches win over the blueprint's text, matched by body position. Only a body
    // beyond them falls back to its "type", where 1 is static and anything else dynamic.
    if (k < instance.vecBodySettings.size()) {
      const BlueprintBodySettings& settings = instance.vecBodySettings[k];
      out.bDynamic = settings.bDynamic;
      out.bRestricted = settings.bRestricted;
      out.mapRestrictions = settings.mapRestrictions;
    } else {
      out.bDynamic = !body.isObject() || jsonAsIntClamped(body["type"], 0) != 1;
    }
    // Applied after both sources of the switch, so that it overrides either of them.
    if ((uOptions & BlueprintExportFlags::ForceStatic) != 0) out.bDynamic = false;
    const Json::Value& children = body.isObject() ? body["childs"] : Json::Value::nullSingleton();
    if (children.isArray())
      for (const Json::Value& child : children) {
        ExportShape shape;
        if (!child.isObject()) continue;
        if (!readChild(child, iBlueprint, iChild++, pMove, shape, sSource)) return false;
        out.vecChildren.push_back(std::move(shape));
      }
    vecBodies.push_back(std::move(out));
  }
  return true;
}

Vec3 toVec3(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The touching children of a static body (indices within it), and its clusters logged and boxed.
void computeNeighbours(std::vector<ExportShape>& vecChildren) {
  // The list is shared and emptied on each call, so after an export it describes the last static
  // body computed.
  std::vector<BlueprintDebugBox>& vecBoxes = blueprintDebugBoxes();
  vecBoxes.clear();
  RW_LOG_COLOUR(kNeighbourColour, 1, "Compute Neighbours with compound shape");
  auto start = std::chrono::steady_clock::now();
  std::vector<btDbvtVolume> vecVolumes(vecChildren.size());
  btDbvt tree;
  for (size_t i = 0; i < vecChildren.size(); ++i) {
    Vec3i lower, upper;
    vecChildren[i].box.getCellRange(vecChildren[i].pos, lower, upper);
    const Vec3 vMin = Vec3(lower) * kCell, vMax = Vec3(upper) * kCell;
    vecVolumes[i] =
        btDbvtVolume::FromMM(btVector3(vMin.x, vMin.y, vMin.z), btVector3(vMax.x, vMax.y, vMax.z));
    // The leaf carries the child's index in its data pointer, not an address; Process casts it
    // back and must never dereference it.
    tree.insert(vecVolumes[i], reinterpret_cast<void*>(i));
  }
  struct Overlaps : btDbvt::ICollide {
    std::vector<size_t> vecFound;
    void Process(const btDbvtNode* pLeaf) override {
      vecFound.push_back(reinterpret_cast<size_t>(pLeaf->data));
    }
  };
  for (size_t i = 0; i < vecChildren.size(); ++i) {
    btDbvtVolume grown = vecVolumes[i];
    grown.Expand(btVector3(kContactMargin, kContactMargin, kContactMargin));
    Overlaps overlaps;
    tree.collideTV(tree.m_root, grown, overlaps);
    // The grown box also finds the child itself and children that meet it only at an edge or
    // corner, or across a small gap. Only a shared face counts as touching.
    for (size_t j : overlaps.vecFound)
      if (j != i && ShapeBox::testContact(vecChildren[i].box, vecChildren[i].pos, vecChildren[j].box,
                                          vecChildren[j].pos) == ShapeBox::kFace)
        vecChildren[i].setNeighbours.insert(int32_t(j));
  }
  RW_LOG_COLOUR(kNeighbourColour, 1, "Finnished! Elapsed time: ", float(secondsSince(start)), " seconds");
  RW_LOG_COLOUR(kNeighbourColour, 1, "Compute clusters");
  start = std::chrono::steady_clock::now();
  // Clusters are the connected groups of touching children, numbered by their lowest child.
  std::vector<int32_t> vecCluster(vecChildren.size(), 0);
  std::vector<std::vector<size_t>> vecMembers;
  for (size_t l = 0; l < vecChildren.size(); ++l) {
    // Zero means not yet in a cluster, which is why cluster numbers start at 1.
    if (vecCluster[l] != 0) continue;
    vecMembers.emplace_back();
    const int32_t iNumber = int32_t(vecMembers.size());
    // An explicit stack instead of recursion, so a long chain of touching children cannot exhaust
    // the call stack.
    std::vector<size_t> vecStack{l};
    while (!vecStack.empty()) {
      const size_t u = vecStack.back();
      vecStack.pop_back();
      // Several neighbours can push the same child before it is visited. Without this check it
      // would be listed in the cluster more than once.
      if (vecCluster[u] != 0) continue;
      vecCluster[u] = iNumber;
      vecMembers.back().push_back(u);
      for (int32_t n : vecChildren[u].setNeighbours)
        if (vecCluster[size_t(n)] == 0) vecStack.push_back(size_t(n));
    }
  }
  for (size_t c = 0; c < vecMembers.size(); ++c) {
    RW_LOG_COLOUR(kClusterColour, 1, "Cluster ", c + 1, " Shapes: ", vecMembers[c].size());
    BlueprintDebugBox box;
    // Starts inverted so that the first member sets both corners. The members' own volumes are
    // used, without the contact margin.
    box.vMin = Vec3(FLT_MAX);
    box.vMax = Vec3(-FLT_MAX);
    for (size_t u : vecMembers[c]) {
      box.vMin = glm::min(box.vMin, toVec3(vecVolumes[u].Mins()));
      box.vMax = glm::max(box.vMax, toVec3(vecVolumes[u].Maxs()));
    }
    vecBoxes.push_back(box);
  }
  RW_LOG_COLOUR(kNeighbourColour, 1, "Finnished! Elapsed time: ", float(secondsSince(start)), " seconds");
}

// Writes a child's controller copy with its ids moved to its blueprint's.
Json::Value renumberedController(const Json::Value& controller, int32_t iBlueprint) {
  // Works on a copy, as the shape's controller keeps its source ids. The ids of the listed joints
  // and controllers move together with the controller's own, so that they still name the
  // renumbered entries.
  Json::Value copy = controller;
  if (copy.isObject()) {
    copy["id"] = Json::UInt(uint32_t(renumber(controller["id"], iBlueprint)));
    for (const char* szList : {"joints", "controllers"}) {
      // Looking up a missing list in the non-const copy adds it as null, so the written controller
      // then has that key.
      Json::Value& list = copy[szList];
      if (list.isArray())
        for (Json::Value& element : list)
          if (element.isObject()) element["id"] = Json::UInt(uint32_t(renumber(element["id"], iBlueprint)));
    }
  }
  return copy;
}

// Writes one body and points its joints at the children's new indices. uOffset is the number of
// children in the bodies already written: after a body of 3, child 1 of the next has index 4.
// Returns the number of children written, which the caller adds to its offset; out is left
// untouched for an empty body.
uint32_t writeExportBody(ExportBody& body, bool bDynamic, bool bRestricted, Json::Value& out,
                         uint32_t uOffset, ExportJointMap& joints, uint32_t uOptions) {
  std::vector<ExportShape>& vecChildren = body.vecChildren;
  if (vecChildren.empty()) return uOffset;
  out["type"] = Json::UInt(bDynamic ? 0u : 1u);
  out["restricted"] = bRestricted;
  // Single restrictions are written only for a restricted body, and only those that are on; an
  // absent name means off.
  if (bRestricted)
    for (const auto& [sName, bOn] : body.mapRestrictions)
      if (bOn) out[sName] = true;
  const bool bNeighbours = (uOptions & BlueprintExportFlags::ComputeNeighbours) != 0 && !bDynamic;
  // Has to run before the children are written, as the loop below reads the neighbour sets it
  // fills.
  if (bNeighbours) computeNeighbours(vecChildren);
  Json::Value& children = out["childs"];
  for (size_t i = 0; i < vecChildren.size(); ++i) {
    const ExportShape& shape = vecChildren[i];
    Json::Value& child = children[Json::ArrayIndex(i)];
    child["pos"] = vec3iObject(shape.pos);
    child["zaxis"] = Json::Int(Vec3i::toAxis(shape.zAxis));
    child["xaxis"] = Json::Int(writeAxisCode(shape.xAxis));
    child["shapeId"] = shape.shapeId.toString();
    if ((shape.uFlags & (ShapeFlag::Block | ShapeFlag::Slant)) != 0)
      child["bounds"] = vec3iObject(shape.box.ivSize);
    child["color"] = BlueprintUtil::colorToHex(shape.uColour);
    if (!shape.joints.isNull()) {
      Json::Value& written = child["joints"];
      if (shape.joints.isArray())
        for (Json::ArrayIndex e = 0; e < shape.joints.size(); ++e) {
          // The same renumbering as in readJoints, so this id is the joint's key in the map. An id
          // without a joint is still written to the child, but there is nothing to update.
          const int32_t iId = renumber(shape.joints[e]["id"], shape.iBlueprint);
          written[e]["id"] = Json::UInt(uint32_t(iId));
          const auto it = joints.find(iId);
          if (it == joints.end()) continue;
          if (it->second.iChildA == shape.iOwnIndex)
            it->second.iChildA = int32_t(uOffset + i);
          else
            it->second.iChildB = int32_t(uOffset + i);
        }
    }
    if (bNeighbours) {
      Json::Value& neighbours = child["neighbour"];
      // Set to an array explicitly, so that a child touching nothing gets an empty list instead of
      // null.
      neighbours = Json::Value(Json::arrayValue);
      for (int32_t n : shape.setNeighbours)
        neighbours.append(n);
    }
  }
  for (size_t i = 0; i < vecChildren.size(); ++i)
    if (!vecChildren[i].controller.isNull())
      children[Json::ArrayIndex(i)]["controller"] =
          renumberedController(vecChildren[i].controller, vecChildren[i].iBlueprint);
  return uint32_t(vecChildren.size());
}

} // namespace

// One list for the whole program, made on first use and handed out by reference: callers read and
// change the same boxes.
std::vector<BlueprintDebugBox>& blueprintDebugBoxes() {
  static std::vector<BlueprintDebugBox> s_vecBoxes;
  return s_vecBoxes;
}

// Gives 1, 2 or 3 for +x, +y or +z and the negative number for the opposite direction, so (0, -1,
// 0) is -2. Any other vector asserts and gives 0.
int32_t writeAxisCode(const Vec3i& vAxis) {
  for (int i = 0; i < 3; ++i) {
    Vec3i unit(0, 0, 0);
    unit[i] = 1;
    if (vAxis == unit) return i + 1;
    if (vAxis == -unit) return -(i + 1);
  }
  RW_ASSERT_TEXT("!\"Not an axis\"");
  return 0;
}

// Appends to vecOut without emptying it or looking for duplicates. Prefabs are opened up into the
// blueprints they collect; handles without a type and other kinds are passed over.
void gatherBlueprintEntities(const std::vector<Entity>& vecHandles, std::vector<Entity>& vecOut) {
  for (const Entity& handle : vecHandles) {
    if (handle.type == nullptr) continue;
    if (handle.type->getTypeId() == EntityTypeId_Blueprint)
      vecOut.push_back(handle);
    else if (const auto* pPrefabs = dynamic_cast<const PrefabEntityType*>(handle.type))
      pPrefabs->collectBlueprints({handle}, vecOut);
  }
}

// Returns false when a shape uuid cannot be read, with sOut unchanged, or when the file cannot be
// written, in which case sOut already holds the new text. A blueprint that does not load is left
// out and does not fail the export.
bool exportEntityBlueprints(std::string& sOut, const std::vector<Entity>& vecHandles,
                            const std::string& sPath, uint32_t uOptions) {
  std::vector<Entity> vecBlueprints;
  gatherBlueprintEntities(vecHandles, vecBlueprints);
  RW_LOG_COLOUR(kGatherColour, 1, "Gathered ", vecBlueprints.size(), " blueprints");
  auto sortingIndex = [](const Entity& entity) {
    const auto* pInstance = static_cast<const BlueprintInstance*>(entity.type->findInstance(entity.id));
    return pInstance != nullptr ? pInstance->iSortingIndex : 0;
  };
  // The order decides each blueprint's id range and the order of the written bodies. The sort is
  // stable, so blueprints with equal sorting indices stay in the order they were gathered.
  std::stable_sort(vecBlueprints.begin(), vecBlueprints.end(),
                   [&](const Entity& a, const Entity& b) { return sortingIndex(a) < sortingIndex(b); });
  ExportJointMap joints;
  std::vector<ExportBody> vecBodies;
  // The index j also picks the id range. A skipped blueprint still uses up its index, which leaves
  // a gap in the ids but never shares a range.
  for (size_t j = 0; j < vecBlueprints.size(); ++j) {
    const Entity& entity = vecBlueprints[j];
    const auto* pInstance = entity.type->getTypeId() == EntityTypeId_Blueprint
                                ? static_cast<const BlueprintInstance*>(entity.type->findInstance(entity.id))
                                : nullptr;
    if (pInstance == nullptr) continue;
    const std::string& sSource =
        pInstance->uSourceKind != BlueprintInstance::kFileSource ? pInstance->sJson : pInstance->sPath;
    Json::Value root;
    // An unreadable blueprint has been logged by the reader; the others are still exported.
    if (!loadJsonFromPathOrText(sSource, root) || !root.isObject()) continue;
    GridTransform move;
    const bool bMove = (uOptions & BlueprintExportFlags::ApplyTransform) != 0;
    // Without this option each blueprint stays in its own coordinates, wherever its entity stands.
    if (bMove) move = gridPlacement(entity);
    const std::string sName =
        pInstance->uSourceKind != BlueprintInstance::kFileSource ? "inline blueprint" : pInstance->sPath;
    if (!readBlueprint(root, *pInstance, int32_t(j), bMove ? &move : nullptr, uOptions, joints, vecBodies,
                       sName))
      return false;
  }
  Json::Value out(Json::objectValue);
  out["version"] = 3;
  uint32_t uOffset = 0, uBodyIndex = 0;
  if ((uOptions & BlueprintExportFlags::MergeStaticBodies) != 0) {
    ExportBody merged;
    merged.bDynamic = false;
    // Starts true and falls to false at the first body, static or not, that is unrestricted. The
    // restrictions that are on are gathered from all bodies.
    merged.bRestricted = true;
    for (ExportBody& body : vecBodies) {
      if (!body.bDynamic) {
        // Inserting at the front puts later bodies first: children a1, a2 and then b1 end up as
        // b1, a1, a2. Joints still find them, because they match by source index and not by place
        // in the list.
        merged.vecChildren.insert(merged.vecChildren.begin(),
                                  std::make_move_iterator(body.vecChildren.begin()),
                                  std::make_move_iterator(body.vecChildren.end()));
        // The elements have been moved from. Emptying the list makes the loop below skip this body
        // instead of writing it a second time.
        body.vecChildren.clear();
      }
      if (!body.bRestricted) merged.bRestricted = false;
      for (const auto& [sName, bOn] : body.mapRestrictions)
        if (bOn) merged.mapRestrictions[sName] = true;
    }
    RW_LOG_COLOUR(kBodyColour, 1, "Exporting static body with ", merged.vecChildren.size(),
                  " shapes restricted: ", merged.bRestricted ? 1 : 0);
    // The merged body takes slot 0 and the child indices from 0 on. When it has no children the
    // count is 0 and the next body uses slot 0 instead.
    uOffset = writeExportBody(merged, false, merged.bRestricted, out["bodies"][0u], 0, joints, uOptions);
    uBodyIndex = uOffset != 0 ? 1 : 0;
  }
  for (ExportBody& body : vecBodies) {
    if (body.vecChildren.empty()) continue;
    RW_LOG_COLOUR(kBodyColour, 1, "Exporting body with ", body.vecChildren.size(),
                  " shapes, restricted: ", body.bRestricted ? 1 : 0);
    const uint32_t uCount = writeExportBody(body, body.bDynamic, body.bRestricted, out["bodies"][uBodyIndex],
                                            uOffset, joints, uOptions);
    uOffset += uCount;
    if (uCount != 0) ++uBodyIndex;
  }
  RW_LOG_COLOUR(kBodyColour, 1, "Exporting ", joints.size(), " joints ");
  Json::ArrayIndex n = 0;
  // Runs in ascending id order, as the map is sorted, so each blueprint's joints stay together. An
  // export without joints gets no "joints" entry.
  for (const auto& [iId, joint] : joints) {
    Json::Value& written = out["joints"][n++];
    written["childA"] = joint.iChildA;
    written["childB"] = joint.iChildB;
    written["id"] = joint.iId;
    written["color"] = BlueprintUtil::colorToHex(joint.uColour);
    written["shapeId"] = joint.shapeId.toString();
    written["posA"] = vec3iObject(joint.posA);
    written["posB"] = vec3iObject(joint.posB);
    written["zaxisA"] = writeAxisCode(joint.zAxisA);
    written["xaxisA"] = writeAxisCode(joint.xAxisA);
    written["zaxisB"] = writeAxisCode(joint.zAxisB);
    written["xaxisB"] = writeAxisCode(joint.xAxisB);
    written["controller"] = joint.controller;
  }
  Json::StreamWriterBuilder builder;
  // An empty indentation makes the writer put the whole creation on one line.
  builder["indentation"] = "";
  sOut = Json::writeString(builder, out) + "\n";
  // The caller gets just the text in sOut; sPath is not used.
  if ((uOptions & BlueprintExportFlags::NoFile) != 0) return true;
  // The old file stays whole unless the new text lands whole; a file not written is not registered.
  const FileUtil::ReplaceResult written = FileUtil::replaceFile(DirectoryManager::resolvePath(sPath), sOut);
  if (!written) {
    RW_LOG_ERROR("Failed to write the blueprint file '", sPath, "'",
                 written.sReason.empty() ? std::string() : ": " + written.sReason);
    return false;
  }
  if (DataLibrary::pInstance != nullptr)
    DataLibrary::pInstance->addFile(DirectoryManager::resolvePath(sPath));
  return true;
}

} // namespace plotsmith
