#include "request/CreationExporter.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/math/Transform.h"
#include "creation/BlueprintUtil.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "creation/ShapeGroup.h"
#include "interactable/ControllerBase.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <json/value.h>
#include <json/writer.h>
#include <lz4.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

namespace {
// Content packs and their shapes are listed in uuid byte order.
struct UuidByteLess {
  bool operator()(const Uuid& a, const Uuid& b) const { return a.m_arrBytes < b.m_arrBytes; }
};
} // namespace

bool CreationExporter::exportToJson(const std::vector<std::shared_ptr<RigidBody>>& vecBodies, uint8_t uFlags,
                                    Json::Value& out) {
  out["version"] = 4;
  CreationManager* pCreations = g_rigworkCreationManager;
  std::map<int32_t, int32_t> mapChildIndex;
  std::map<uint32_t, std::shared_ptr<Joint>> mapJoints;
  std::vector<int32_t> vecGroupIds;
  std::map<Uuid, std::set<Uuid, UuidByteLess>, UuidByteLess> mapDependencies;
  int32_t iNextIndex = 0;
  Json::Value& bodies = out["bodies"];
  for (Json::ArrayIndex i = 0; i < vecBodies.size(); ++i) {
    const std::shared_ptr<RigidBody>& pBody = vecBodies[i];
    if (!pBody) continue;
    if (uFlags & ExportFlag::AllDynamic)
      bodies[i]["type"] = 0;
    else if (uFlags & ExportFlag::BodyType)
      bodies[i]["type"] = pBody->isDynamicBody() ? 0 : 1;
    if (uFlags & ExportFlag::Transforms) {
      Json::Value& transform = bodies[i]["transform"];
      transform["pos"] = vec3fToJson(pBody->m_gridOrigin);
      transform["rot"] = quatToJson(pBody->m_gridRotation);
    }
    if (!pCreations) continue;
    Json::ArrayIndex uPosition = 0;
    for (const std::shared_ptr<ChildShape>& pShape : pCreations->getBodyChildShapes(pBody->getBodyId())) {
      const std::string sUuid = pShape->getUuid().toString();
      if ((uFlags & ExportFlag::SkipExcludedShape) && sUuid == kExcludedShapeUuid) continue;
      mapChildIndex.emplace(int32_t(pShape->getId()), iNextIndex++);
      Json::Value& child = bodies[i]["childs"][uPosition++];
      child["pos"] = vec3iToJson(pShape->getPosition());
      child["zaxis"] = int32_t(Vec3i::toAxis(pShape->getZAxis()));
      child["xaxis"] = int32_t(Vec3i::toAxis(pShape->getXAxis()));
      child["shapeId"] = sUuid;
      if (uFlags & ExportFlag::RenderIds) child["renderId"] = Json::UInt64(pShape->m_uRenderId);
      if (pShape->m_iShapeGroupId != -1 &&
          std::find(vecGroupIds.begin(), vecGroupIds.end(), pShape->m_iShapeGroupId) == vecGroupIds.end())
        vecGroupIds.push_back(pShape->m_iShapeGroupId);
      const uint32_t uShapeFlags =
          g_rigworkShapeManager ? g_rigworkShapeManager->getShapeFlags(pShape->getUuid()) : 0;
      if (uShapeFlags & (ShapeFlag::Block | ShapeFlag::Slant))
        child["bounds"] = vec3iToJson(pShape->getSize());
      child["color"] = BlueprintUtil::colorToHex(pShape->getColor());
      if (const ShapeDefinition* pDef =
              g_rigworkShapeManager ? g_rigworkShapeManager->findDefinition(pShape->getUuid()) : nullptr;
          pDef && !pDef->m_contentUuid.isNil())
        mapDependencies[pDef->m_contentUuid].insert(pShape->getUuid());
      for (const ChildShape::JointAttachment& attachment : pShape->getJoints()) {
        std::shared_ptr<Joint> pJoint = pCreations->getJoint(attachment.uJointId);
        if (!pJoint) continue;
        Json::Value entry(Json::objectValue);
        entry["id"] = attachment.uJointId;
        child["joints"].append(entry);
        mapJoints.emplace(attachment.uJointId, pJoint);
      }
      if (pShape->m_uControllerId)
        if (std::shared_ptr<ControllerBase> pController = pCreations->getController(pShape->m_uControllerId))
          writeControllerJson(*pController, child["controller"]);
    }
  }

  auto childIndexOf = [&](uint32_t uShapeId) {
    auto it = mapChildIndex.find(int32_t(uShapeId));
    return it == mapChildIndex.end() ? -1 : it->second;
  };
  for (const auto& [uId, pJoint] : mapJoints) {
    Json::Value entry(Json::objectValue);
    entry["id"] = uId;
    entry["posA"] = vec3iToJson(pJoint->m_posA);
    entry["posB"] = vec3iToJson(pJoint->m_posB);
    entry["zaxisA"] = int32_t(Vec3i::toAxis(pJoint->m_zAxisA));
    entry["xaxisA"] = int32_t(Vec3i::toAxis(pJoint->m_xAxisA));
    entry["zaxisB"] = int32_t(Vec3i::toAxis(pJoint->m_zAxisB));
    entry["xaxisB"] = int32_t(Vec3i::toAxis(pJoint->m_xAxisB));
    entry["shapeId"] = pJoint->getUuid().toString();
    entry["color"] = BlueprintUtil::colorToHex(pJoint->getColor());
    entry["childA"] = pJoint->m_uShapeAId ? childIndexOf(pJoint->m_uShapeAId) : -1;
    entry["childB"] = pJoint->m_uShapeBId ? childIndexOf(pJoint->m_uShapeBId) : -1;
    // Joints have no render instance of their own yet.
    if (uFlags & ExportFlag::RenderIds) entry["renderId"] = Json::UInt64(0xFFFFFFFFu);
    if (pJoint->m_uControllerId && pCreations)
      if (std::shared_ptr<ControllerBase> pController = pCreations->getController(pJoint->m_uControllerId))
        writeControllerJson(*pController, entry["controller"]);
    out["joints"].append(entry);
  }

  for (int32_t iGroupId : vecGroupIds) {
    std::shared_ptr<ShapeGroup> pGroup = pCreations ? pCreations->getShapeGroup(iGroupId) : nullptr;
    if (!pGroup) {
      RW_ASSERT_TEXT("Shape referes to non existing shape group");
      continue;
    }
    Json::Value entry(Json::objectValue);
    try {
      pGroup->writeJson(entry, mapChildIndex);
    } catch (const std::out_of_range&) {
      // A member outside the written shapes would otherwise end the whole export.
      RW_ASSERT_TEXT("Shape group member outside the export");
      continue;
    }
    out["shapeGroups"].append(entry);
  }
  if (!mapDependencies.empty() && g_rigworkUgcManager) {
    Json::Value& dependencies = out["dependencies"] = Json::Value(Json::arrayValue);
    for (const auto& [contentId, setShapes] : mapDependencies) {
      Json::Value entry(Json::objectValue);
      entry["contentId"] = contentId.toString();
      UgcIdPair idPair;
      idPair.m_localId = contentId;
      if (std::shared_ptr<UgcBase> pContent = g_rigworkUgcManager->getContent(idPair)) {
        entry["name"] = pContent->m_sName;
        entry["steamFileId"] = Json::UInt64(pContent->m_idPair.m_uFileId);
      }
      Json::Value& shapeIds = entry["shapeIds"] = Json::Value(Json::arrayValue);
      for (const Uuid& uuid : setShapes)
        shapeIds.append(uuid.toString());
      dependencies.append(entry);
    }
  }
  return true;
}

void CreationExporter::writeControllerJson(const ControllerBase& controller, Json::Value& out) {
  out["id"] = controller.getId();
  Json::Value& controllers = out["controllers"];
  for (uint32_t uChild : controller.getChildren()) {
    Json::Value entry(Json::objectValue);
    entry["id"] = uChild;
    controllers.append(entry);
  }
  Json::Value& joints = out["joints"];
  for (uint32_t uJoint : controller.getChildJoints()) {
    Json::Value entry(Json::objectValue);
    entry["id"] = uJoint;
    entry["reverse"] = 0;
    joints.append(entry);
  }
  controller.writeJson(out);
}

std::string CreationExporter::exportToText(const std::vector<std::shared_ptr<RigidBody>>& vecBodies,
                                           uint8_t uFlags) {
  if (vecBodies.empty()) return {};
  Json::Value document(Json::objectValue);
  if (!exportToJson(vecBodies, uFlags, document)) return {};
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, document) + "\n";
}

std::vector<uint8_t> compressBlueprintText(const std::string& sText) {
  if (sText.empty() || sText.size() > size_t(LZ4_MAX_INPUT_SIZE)) return {};
  const int iBound = int(sText.size() + sText.size() / 255 + 16);
  std::vector<uint8_t> vecOut(static_cast<size_t>(iBound));
  const int iSize =
      LZ4_compress_default(sText.data(), reinterpret_cast<char*>(vecOut.data()), int(sText.size()), iBound);
  if (iSize <= 0) return {};
  vecOut.resize(size_t(iSize));
  return vecOut;
}

bool decompressBlueprintText(const uint8_t* pData, uint32_t uByteCount, uint32_t uSize, std::string& sOut) {
  if (!pData || uSize == 0 || uSize > uint32_t(LZ4_MAX_INPUT_SIZE) ||
      uByteCount > uint32_t(LZ4_MAX_INPUT_SIZE))
    return false;
  sOut.assign(uSize, '\0');
  const int iSize =
      LZ4_decompress_safe(reinterpret_cast<const char*>(pData), sOut.data(), int(uByteCount), int(uSize));
  return iSize == int(uSize);
}
