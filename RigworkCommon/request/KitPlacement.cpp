// Kits: shapes that stand for a blueprint. Placing one imports its blueprint as a creation of its
// own, turned by the request's axes, at the request's position in the target's grid.
#include "request/BuildRequests.h"

#include "body/Joint.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "character/CharacterManager.h"
#include "core/Log.h"
#include "core/Util.h"
#include "creation/BlueprintUtil.h"
#include "creation/BuildUtil.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "creation/ShapeGroup.h"
#include "network/UniqueIdProvider.h"
#include "request/CreationImporter.h"
#include "shape/ShapeManager.h"

#include <json/value.h>

#include <cmath>

namespace {

// The kit's shapes must not take cells the target body's shapes hold. The kit's bodies share the
// target's grid rotation, so their cells move into the target's grid by the difference of the two
// origins, turned back into that grid.
bool overlapsBody(const CreationImport& import, const std::shared_ptr<RigidBody>& pTarget) {
  const CreationManager& creations = *g_rigworkCreationManager;
  for (const std::shared_ptr<ChildShape>& pShape : import.vecChildShapes) {
    const std::shared_ptr<RigidBody> pBody = pShape->getBody();
    if (!pBody) continue;
    const Vec3 d = glm::inverse(pTarget->getGridRotation()) *
                   ((pBody->getGridOrigin() - pTarget->getGridOrigin()) * 4.0f);
    const Vec3i offset(int32_t(std::round(d.x)), int32_t(std::round(d.y)), int32_t(std::round(d.z)));
    Vec3i min, max;
    pShape->getCellBounds(min, max);
    for (const std::shared_ptr<ChildShape>& pOther : creations.getBodyChildShapes(pTarget->getBodyId())) {
      Vec3i otherMin, otherMax;
      pOther->getCellBounds(otherMin, otherMax);
      bool bOverlap = true;
      for (int i = 0; i < 3; ++i)
        bOverlap = bOverlap && min[i] + offset[i] < otherMax[i] && otherMin[i] < max[i] + offset[i];
      if (bOverlap) return true;
    }
  }
  return false;
}

} // namespace

std::shared_ptr<ShapeGroup> BuildRequests::placeKit(const RequestContext& ctx,
                                                    const CreateShapeRecord& record, const std::string& sPath,
                                                    uint16_t uWorldId) {
  const uint64_t uUserId = ctx.uUserId;
  if (!g_rigworkShapeManager || !g_rigworkCreationManager || !g_rigworkUniqueIdProvider) return nullptr;
  CreationManager& creations = *g_rigworkCreationManager;

  // 1. The kit's blueprint.
  Json::Value blueprint;
  if (!loadJsonFile(sPath, blueprint)) {
    RW_LOG_ERROR("Failed to read the blueprint '", sPath, "' of kit {", record.shapeUuid.toString(), "}");
    return nullptr;
  }

  // 2. Turned by the record's axes, placed at the record's cell of the target's grid (of the world
  // when the target is no body).
  std::shared_ptr<RigidBody> pTargetBody;
  if (record.uTargetType == BuildTarget::Body) {
    std::shared_ptr<ChildShape> pTargetShape = creations.getChildShape(record.uTargetShapeId);
    pTargetBody = pTargetShape ? pTargetShape->getBody() : nullptr;
  } else if (record.uTargetType == BuildTarget::Joint) {
    std::shared_ptr<Joint> pJoint = creations.getJoint(record.uTargetId);
    pTargetBody = pJoint ? pJoint->getBodyA() : nullptr;
  }
  if ((record.uTargetType == BuildTarget::Body || record.uTargetType == BuildTarget::Joint) && !pTargetBody) {
    // Nothing to attach the kit to.
    return nullptr;
  }
  if (!BlueprintUtil::transformBlueprint(blueprint, Vec3(0.0f),
                                         BlueprintUtil::rotationFromAxes(record.xAxis, record.zAxis))) {
    RW_LOG_ERROR("Import '", sPath, "' is not a blueprint");
    return nullptr;
  }
  const Quat rotation = pTargetBody ? pTargetBody->getGridRotation() : Quat(1.0f, 0.0f, 0.0f, 0.0f);
  const Vec3 origin =
      (pTargetBody ? pTargetBody->getGridOrigin() : Vec3(0.0f)) + rotation * (Vec3(record.position) * 0.25f);

  // A kit aimed at a lift starts a creation on it, as a shape does: only on the sender's own lift
  // in its world while it carries nothing.
  std::shared_ptr<Lift> pLift;
  if (record.uTargetType == BuildTarget::Lift) {
    pLift = g_rigworkLiftManager ? g_rigworkLiftManager->getLift(record.uTargetId) : nullptr;
    if (!pLift || pLift->wantsDestruction() || pLift->carriesCreation() || pLift->getOwner() != uUserId ||
        pLift->getWorldId() != uWorldId)
      return nullptr;
  }

  // 3. Imported with the permissions the kit's definition leaves, all static on a lift.
  uint32_t uImportFlags = uint8_t(~g_rigworkShapeManager->getRestrictions(record.shapeUuid));
  if (record.uTargetType == BuildTarget::Lift) uImportFlags |= ImportFlag::AllStatic;
  CreationImporter importer(uWorldId, uImportFlags, *g_rigworkUniqueIdProvider);
  CreationImport import;
  if (!importer.importFromJson(blueprint, origin, rotation, import)) return nullptr;

  // 4. A kit is exactly one shape group.
  if (import.vecShapeGroups.size() != 1) {
    RW_LOG_ERROR("Import '", sPath, "' didnt contain a shape group definition");
    return nullptr;
  }

  // 5. The kit takes only free cells: none of its target body, none of the standing bodies of the
  // world whose grid lines up with it. Then it is registered and put on its lift.
  bool bFree = !pTargetBody || !overlapsBody(import, pTargetBody);
  for (const std::shared_ptr<ChildShape>& pShape : import.vecChildShapes)
    bFree = bFree && BuildUtil::isShapeFree(pShape->getBody(), *pShape, uWorldId);
  if (!bFree) {
    RW_LOG(UTILS::LogFlag::Default, "Create shape {", record.shapeUuid.toString(),
           "} failed due to collision");
    return nullptr;
  }
  addImportedCreation(import);
  if (pLift)
    for (const std::shared_ptr<RigidBody>& pBody : import.vecBodies)
      pLift->placeBody(pBody);
  return import.vecShapeGroups[0];
}
