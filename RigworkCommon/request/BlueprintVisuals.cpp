#include "request/BlueprintVisuals.h"

#include "Resources/ResourceManager.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/ShapeGridData.h"
#include "core/Util.h"
#include "core/math/Transform.h"
#include "creation/BlueprintUtil.h"
#include "creation/ChildShape.h"
#include "request/CreationImporter.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <json/value.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace {

// A missing axis key is the zero axis (the part is then drawn flat), any other value its code.
Vec3i readAxis(const Json::Value& object, const char* szKey, int32_t iDefaultCode) {
  if (!object.isObject() || !object.isMember(szKey))
    return iDefaultCode ? BlueprintUtil::axisFromJson(Json::Value(), iDefaultCode) : Vec3i();
  return BlueprintUtil::axisFromJson(object[szKey], iDefaultCode);
}

Vec3i readCells(const Json::Value& object, const char* szKey) {
  return object.isObject() && object.isMember(szKey) ? jsonToVec3i(object[szKey]) : Vec3i();
}

int32_t readId(const Json::Value& object, const char* szKey, int32_t iDefault) {
  const Json::Value& v = object.isObject() ? object[szKey] : Json::Value::nullSingleton();
  return v.isNumeric() ? jsonAsIntClamped(v, iDefault) : iDefault;
}

uint32_t readColor(const Json::Value& object) {
  const Json::Value& v = object.isObject() ? object["color"] : Json::Value::nullSingleton();
  return parseColorHex(v.isString() ? v.asString() : std::string());
}

// The rotation whose basis columns are the x axis, z x x and the z axis.
Mat3 basisOf(const Vec3i& zAxis, const Vec3i& xAxis) {
  const Vec3 x(xAxis), z(zAxis);
  return Mat3(glm::mat3(x, glm::cross(z, x), z));
}

Vec3i rotateCells(const Vec3i& zAxis, const Vec3i& xAxis, const Vec3i& v) {
  const Vec3i y(zAxis.y * xAxis.z - zAxis.z * xAxis.y, zAxis.z * xAxis.x - zAxis.x * xAxis.z,
                zAxis.x * xAxis.y - zAxis.y * xAxis.x);
  return Vec3i(glm::ivec3(xAxis) * v.x + glm::ivec3(y) * v.y + glm::ivec3(zAxis) * v.z);
}

void growBounds(BlueprintVisuals& out, const Vec3i& position, const Vec3i& box) {
  for (int i = 0; i < 3; ++i) {
    out.minCell[i] = std::min(out.minCell[i], position[i] + std::min(box[i], 0));
    out.maxCell[i] = std::max(out.maxCell[i], position[i] + std::max(box[i], 0));
  }
}

// The joints of a blueprint by their ids, each to be drawn on the body of the first child that
// lists it; a joint whose first child is no group's member is counted as an item.
std::unordered_map<int32_t, BlueprintPartVisual> readJointVisuals(const ShapeManager& shapes,
                                                                  const Json::Value& joints,
                                                                  const std::set<int64_t>& setMembers,
                                                                  BlueprintVisuals& out) {
  std::unordered_map<int32_t, BlueprintPartVisual> mapJoints;
  if (joints.isArray())
    for (const Json::Value& joint : joints) {
      if (!joint.isObject()) continue;
      BlueprintPartVisual visual;
      const Json::Value& shapeId = joint["shapeId"];
      if (!shapeId.isString() || !Uuid::tryParse(shapeId.asString(), visual.uuid)) visual.uuid = UidNil;
      if (!shapes.isJoint(visual.uuid)) continue;
      const JointType eType = shapes.getJointType(visual.uuid);
      const Vec3i zAxis = readAxis(joint, "zaxisA", 0), xAxis = readAxis(joint, "xaxisA", 0);
      const Mat3 basis = basisOf(zAxis, xAxis);
      visual.position = Vec3(readCells(joint, "posA")) * 0.25f + Vec3(0.125f);
      visual.rotation = glm::quat_cast(glm::mat3(basis));
      if (eType == JointType_Spring) {
        Json::Value data;
        int32_t iLength = 2;
        if (shapes.getShapeScriptData(visual.uuid, data) && data.isObject() && data["length"].isNumeric())
          iLength = std::max(0, jsonAsIntClamped(data["length"], 2));
        visual.position += glm::mat3(basis) * Vec3(0.0f, 0.0f, 0.125f * float(iLength - 1));
      }
      visual.uColor = readColor(joint);
      visual.uFlags = BlueprintPartVisual::kJoint;
      mapJoints[readId(joint, "id", -1)] = visual;
      if (!setMembers.count(readId(joint, "childA", -1))) out.mapItemCounts[visual.uuid] += 1;
    }
  return mapJoints;
}

} // namespace

bool readBlueprintVisuals(const Json::Value& root, BlueprintVisuals& out) {
  out.minCell = Vec3i(INT_MAX, INT_MAX, INT_MAX);
  out.maxCell = Vec3i(INT_MIN, INT_MIN, INT_MIN);
  if (root.isNull()) return false;
  const ShapeManager* pShapes = g_rigworkShapeManager;
  if (!pShapes) {
    RW_ASSERT_TEXT("g_rigworkShapeManager");
    return true;
  }
  const Json::Value& nothing = Json::Value::nullSingleton();
  auto member = [&](const Json::Value& v, const char* szKey) -> const Json::Value& {
    return v.isObject() ? v[szKey] : nothing;
  };

  // Shape groups: their members are counted through the root only.
  std::set<int64_t> setRoots, setMembers;
  const Json::Value& groups = member(root, "shapeGroups");
  if (groups.isArray() || groups.isObject())
    for (const Json::Value& group : groups) {
      const Json::Value& rootIndex = member(group, "root");
      if (rootIndex.isIntegral()) setRoots.insert(rootIndex.asInt64());
      const Json::Value& childs = member(group, "childs");
      if (childs.isArray())
        for (const Json::Value& index : childs)
          if (index.isIntegral()) setMembers.insert(index.asInt64());
    }

  // Joints: drawn on the body of the first child that lists them.
  std::unordered_map<int32_t, BlueprintPartVisual> mapJoints =
      readJointVisuals(*pShapes, member(root, "joints"), setMembers, out);

  const Json::Value& bodies = member(root, "bodies");
  if (!bodies.isArray()) return true;
  constexpr uint32_t kCollisionKinds = ShapeFlag::BoxCollision | ShapeFlag::CylinderCollision |
                                       ShapeFlag::HullCollision | ShapeFlag::SphereCollision |
                                       ShapeFlag::SlantCollision;
  constexpr uint32_t kNotParts = ShapeFlag::Block | ShapeFlag::Slant | ShapeFlag::Bearing |
                                 ShapeFlag::Spring | ShapeFlag::Piston | ShapeFlag::GenericRotational;
  int64_t iChildIndex = 0;
  int64_t iBlockCells = 0; // of every body's blocks, as the import counts them
  for (const Json::Value& body : bodies) {
    BlueprintBodyVisual bodyVisual;
    const Json::Value& transform = member(body, "transform");
    if (transform.isObject()) {
      bodyVisual.origin = jsonToVec3f(transform["pos"], Vec3(0.0f));
      bodyVisual.rotation = jsonToQuat(transform["rot"]);
    }
    bodyVisual.pGrid = ShapeGridData::create(__FILE__, __LINE__);
    if (!bodyVisual.pGrid) throw std::bad_alloc(); // reported by the allocator; the preview is refused
    const Json::Value& childs = member(body, "childs");
    if (childs.isArray())
      for (const Json::Value& child : childs) {
        const int64_t iIndex = iChildIndex++;
        const Json::Value& shapeId = member(child, "shapeId");
        Uuid uuid;
        if (!shapeId.isString() || !Uuid::tryParse(shapeId.asString(), uuid))
          throw std::invalid_argument("a child's \"shapeId\" is not a uuid");
        const Vec3i zAxis = readAxis(child, "zaxis", 3), xAxis = readAxis(child, "xaxis", 1);
        const Vec3i position = readCells(child, "pos");
        // As the import bounds it: past the grid a block's far corner would run past the integers.
        for (int i = 0; i < 3; ++i)
          if (std::abs(int64_t(position[i])) > CreationImporter::kMaxGridCoordinate)
            throw std::invalid_argument("a child's \"pos\" lies past the grid");
        const uint32_t uFlags = pShapes->getShapeFlags(uuid);
        const uint32_t uColor = readColor(child);
        int64_t iCount = 1;
        Vec3i box;
        if (uFlags & ShapeFlag::Block) {
          // Counted and drawn as the block an import makes of it: an edge below one cell is one.
          Vec3i bounds = readCells(child, "bounds");
          // Checked before the grid takes its cells: past the largest block one block would ask
          // for gigabytes, and the import refuses such a blueprint anyway.
          if (!isBlockShapeSizeAllowed(bounds))
            throw std::invalid_argument("a block's \"bounds\" are past the largest block edge");
          for (int i = 0; i < 3; ++i)
            bounds[i] = std::max(bounds[i], 1);
          iCount = int64_t(bounds.x) * bounds.y * bounds.z;
          iBlockCells += iCount;
          if (iBlockCells > CreationImporter::kMaxBlockCells)
            throw std::invalid_argument("the blueprint's blocks hold more cells than an import takes");
          box = rotateCells(zAxis, xAxis, bounds);
          bodyVisual.pGrid->addBlock(pShapes->getBlockRenderIndex(uuid), position, box, uColor);
        } else if (uFlags & ShapeFlag::Slant) {
          const Vec3i bounds = readCells(child, "bounds");
          if (!isBlockShapeSizeAllowed(bounds))
            throw std::invalid_argument("a slant's \"bounds\" are past the largest block edge");
          BlueprintPartVisual visual;
          visual.uuid = uuid;
          const glm::mat3 basis = basisOf(zAxis, xAxis);
          visual.rotation = glm::quat_cast(basis);
          visual.position = Vec3(position) * 0.25f + basis * (Vec3(bounds) * 0.125f);
          visual.size = bounds;
          visual.uColor = uColor;
          visual.uFlags = BlueprintPartVisual::kSlant;
          bodyVisual.vecParts.push_back(visual);
          iCount = int64_t(bounds.x) * bounds.y * bounds.z;
          box = rotateCells(zAxis, xAxis, bounds);
        } else if ((uFlags & kCollisionKinds) && !(uFlags & kNotParts)) {
          BlueprintPartVisual visual;
          visual.uuid = uuid;
          const glm::mat3 basis = basisOf(zAxis, xAxis);
          const auto [offsetRotation, offsetPosition] = pShapes->getCollisionOffsetTransform(uuid);
          visual.rotation = glm::quat_cast(basis * glm::mat3(offsetRotation));
          visual.position = Vec3(position) * 0.25f + basis * offsetPosition;
          visual.uColor = uColor;
          bodyVisual.vecParts.push_back(visual);
          box = rotateCells(zAxis, xAxis, pShapes->getShapeCellSize(uuid));
        } else {
          continue; // not drawn, not counted (joints are drawn from "joints")
        }
        growBounds(out, position, box);
        const Json::Value& childJoints = member(child, "joints");
        if (childJoints.isArray())
          for (const Json::Value& entry : childJoints) {
            auto it = mapJoints.find(readId(entry, "id", -1));
            if (it == mapJoints.end()) continue;
            bodyVisual.vecParts.push_back(it->second);
            mapJoints.erase(it);
          }
        if (setMembers.count(iIndex) && !setRoots.count(iIndex)) continue;
        out.mapItemCounts[uuid] =
            int32_t(std::clamp<int64_t>(out.mapItemCounts[uuid] + iCount, INT32_MIN, INT32_MAX));
      }
    out.vecBodies.push_back(std::move(bodyVisual));
  }
  return true;
}

BlueprintVisuals loadBlueprintVisuals(const BlueprintVisualsRequest& request) {
  BlueprintVisuals visuals;
  try {
    Json::Value root;
    if (loadJsonFromPathOrText(request.sPath, root) && readBlueprintVisuals(root, visuals)) {
      // The grids' cells stay marked dirty: the render system that draws them meshes them.
      if (request.bCanceled.load()) throw LightTaskCancelException();
    }
  } catch (const LightTaskCancelException&) {
    // The window closed or asked for another blueprint.
  } catch (const std::exception& e) {
    RW_LOG_ERROR("Exception ", e.what());
    visuals = BlueprintVisuals(); // a refused blueprint shows nothing, not the part read before
  }
  return visuals;
}

void prepareImportBlockGrids(CreationImport& import) {
  const ShapeManager* pShapes = g_rigworkShapeManager;
  import.vecBlockGrids.clear();
  for (const std::shared_ptr<RigidBody>& pBody : import.vecBodies) {
    std::shared_ptr<ShapeGridData> pGrid = ShapeGridData::create(__FILE__, __LINE__);
    if (!pGrid) continue; // reported by the allocator: this body is drawn without its blocks
    for (const std::shared_ptr<ChildShape>& pShape : import.vecChildShapes)
      if (pShape->getBody() == pBody && pShapes &&
          (pShapes->getShapeFlags(pShape->getUuid()) & ShapeFlag::Block))
        pGrid->addBlock(pShapes->getBlockRenderIndex(pShape->getUuid()), pShape->getPosition(),
                        rotateCells(pShape->getZAxis(), pShape->getXAxis(), pShape->getSize()),
                        pShape->getColor());
    // Its cells stay dirty: the render system meshes them with the body's own transform.
    import.vecBlockGrids.push_back(std::move(pGrid));
  }
  import.bVisualsReady = true;
}
