#include "request/CellCreationBuilder.h"
#include "creation/CreationPhysicsProxies.h"
#include "world/CellCreations.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/math/GridTransform.h"
#include "creation/BlockCut.h"
#include "creation/BuildUtil.h"
#include "creation/ChildShape.h"
#include "creation/ShapeGroup.h"
#include "creation/ZoneTree.h"
#include "interactable/ControllerBase.h"
#include "network/UniqueIdProvider.h"
#include "request/BlueprintVisuals.h"
#include "shape/ControllerKind.h"
#include "shape/ShapeManager.h"

#include <glm/gtc/quaternion.hpp>
#include <json/value.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr uint32_t kBodyIdKind = 0, kCreationIdKind = 13;
constexpr int32_t kSpotLightType = 17;

// Rounds halves away from zero into the 32-bit range.
int32_t roundToInt(double d) {
  const double r = std::round(d);
  if (!(r == r)) return 0;
  return int32_t(std::clamp(r, double(std::numeric_limits<int32_t>::min()),
                            double(std::numeric_limits<int32_t>::max())));
}

// The descriptor's placement on the grid: its rotation rounded entry by entry, its offset in cells.
GridTransform gridOf(const CellCreationDesc& desc) {
  const glm::mat3 m = glm::mat3_cast(desc.rot);
  GridTransform grid;
  auto column = [&](int c) { return Vec3i(roundToInt(m[c][0]), roundToInt(m[c][1]), roundToInt(m[c][2])); };
  grid.xAxis = column(0);
  grid.yAxis = column(1);
  grid.zAxis = column(2);
  grid.position = Vec3i(roundToInt(double(desc.pos.x) * 4.0), roundToInt(double(desc.pos.y) * 4.0),
                        roundToInt(double(desc.pos.z) * 4.0));
  return grid;
}

template <typename T> void swapRemove(std::vector<T>& vec, const T& value) {
  auto it = std::find(vec.begin(), vec.end(), value);
  if (it == vec.end()) return;
  *it = std::move(vec.back());
  vec.pop_back();
}

struct Build {
  MergedCellCreation& out;
  IUniqueIdProvider& ids;
  std::shared_ptr<RigidBody> pMerged;
  std::vector<std::shared_ptr<ChildShape>> vecMerged; // the merged body's children, in child order
  std::deque<BuildUtil::OverlapRecord> deqOverlaps;
  std::unordered_map<int32_t, std::shared_ptr<ShapeGroup>> mapGroups;
  std::unordered_map<uint32_t, std::shared_ptr<ChildShape>> mapShapes;

  bool onMerged(const ChildShape& shape) const { return shape.getBody() == pMerged; }

  // A shape joins the merged body as a blueprint's shapes enter a body: its priority becomes its
  // import tag, it swallows the aligned blocks of its kind, colour and priority, takes its place
  // and neighbours, and its overlaps with the shapes already there go to the front of the queue
  // (the new shape counting as the later one).
  void addToMerged(const std::shared_ptr<ChildShape>& pShape, int32_t iPriority) {
    pShape->m_iImportTag = iPriority;
    BuildUtil::mergeBlocks(
        pShape, *pMerged, vecMerged,
        [&](const std::shared_ptr<ChildShape>& pSwallowed) {
          takeFromMerged(pSwallowed);
          mapShapes.erase(pSwallowed->getId());
        },
        [&](uint32_t uJointId) { return findJoint(uJointId); });
    RigidBody::addChildShapeTo(pMerged, vecMerged, pShape);
    BuildUtil::updateShapeNeighboursReportingOverlaps(pShape, *pMerged, vecMerged, deqOverlaps);
  }

  void takeFromMerged(const std::shared_ptr<ChildShape>& pShape) {
    auto it = std::find(vecMerged.begin(), vecMerged.end(), pShape);
    if (it == vecMerged.end()) return;
    RigidBody::removeChildShapeFrom(*pMerged, vecMerged, int32_t(it - vecMerged.begin()));
  }

  std::shared_ptr<Joint> findJoint(uint32_t uId) const {
    for (const std::shared_ptr<Joint>& p : out.import.vecJoints)
      if (p->getId() == uId) return p;
    return nullptr;
  }

  void removeShape(const BuildUtil::OverlapRecord& pair, const std::shared_ptr<ChildShape>& pShape);
};

void Build::removeShape(const BuildUtil::OverlapRecord& pair, const std::shared_ptr<ChildShape>& pShape) {
  CreationImport& import = out.import;
  const std::shared_ptr<RigidBody> pBody = pShape->getBody();
  // Joints: the ones it hosts leave the record; the ones ending on it lose that end.
  for (const ChildShape::JointAttachment& attachment : std::vector(pShape->getJoints())) {
    std::shared_ptr<Joint> pJoint = findJoint(attachment.uJointId);
    if (!pJoint) continue;
    if (pJoint->m_uShapeAId == pShape->getId()) {
      if (pJoint->m_uShapeBId)
        if (auto it = mapShapes.find(pJoint->m_uShapeBId); it != mapShapes.end())
          it->second->removeJoint(pJoint->getId());
      // No controller that stays may drive the joint, and the joint's own part leaves its links.
      for (const std::shared_ptr<ControllerBase>& p : import.vecControllers)
        if (p->isChildJoint(pJoint->getId())) p->removeChildJoint(pJoint);
      if (const uint32_t uJointController = pJoint->m_uControllerId)
        for (const std::shared_ptr<ControllerBase>& p : std::vector(import.vecControllers))
          if (p->getId() == uJointController) {
            swapRemove(import.vecControllers, p);
            p->detachLinks();
            p->setWantsDestroy();
          }
      swapRemove(import.vecJoints, pJoint);
    } else if (pJoint->m_uShapeBId == pShape->getId()) {
      pJoint->setChildShapeB(0);
      pJoint->m_posB = Vec3i(0, 0, 0);
      pJoint->m_zAxisB = Vec3i(0, 0, 1);
      pJoint->m_xAxisB = Vec3i(1, 0, 0);
    }
    pShape->removeJoint(attachment.uJointId);
  }
  // Controller and its entry.
  if (const uint32_t uControllerId = pShape->m_uControllerId) {
    for (const std::shared_ptr<ControllerBase>& p : std::vector(import.vecControllers))
      if (p->getId() == uControllerId) {
        swapRemove(import.vecControllers, p);
        p->detachLinks();
        p->setWantsDestroy();
      }
    auto& entries = out.vecControllerEntries;
    for (size_t i = 0; i < entries.size();)
      if (entries[i].pController->getId() == uControllerId) {
        entries[i] = std::move(entries.back());
        entries.pop_back();
      } else {
        ++i;
      }
    pShape->m_uControllerId = 0;
  }
  // A plain block of the merged body loses only the overlapping cells; a group goes whole.
  if (pShape->m_iShapeGroupId == -1) {
    if (BlockCut::isBlock(*pShape) && pBody == pMerged) {
      const BlockCut::CutBlock cut = BlockCut::cutBlock(pShape, pair.min, pair.max);
      const int32_t iPriority = pShape->m_iImportTag;
      takeFromMerged(pShape);
      for (const BlockCut::CutPiece& piece : cut.vecOutside) {
        auto pPiece = NetObj::allocate<ChildShape>(__FILE__, __LINE__, uint32_t(ids.getNextId(2)),
                                                   pShape->getUuid(), piece.min, Vec3i(0, 0, 1),
                                                   Vec3i(1, 0, 0), piece.max - piece.min, pShape->getColor());
        if (!pPiece) continue; // reported by the allocator
        mapShapes[pPiece->getId()] = pPiece;
        addToMerged(pPiece, iPriority);
      }
    }
  } else {
    auto itGroup = mapGroups.find(pShape->m_iShapeGroupId);
    if (itGroup != mapGroups.end()) {
      const std::shared_ptr<ShapeGroup> pGroup = itGroup->second;
      mapGroups.erase(itGroup);
      swapRemove(import.vecShapeGroups, pGroup);
      pShape->m_iShapeGroupId = -1;
      pShape->m_bShapeGroupRoot = false;
      for (int32_t iMember : pGroup->m_vecChildIds) {
        auto it = mapShapes.find(uint32_t(iMember));
        if (it == mapShapes.end() || it->second == pShape || !it->second->getBody()) continue;
        removeShape(pair, it->second);
      }
    }
    pShape->m_iShapeGroupId = -1;
    pShape->m_bShapeGroupRoot = false;
  }
  if (pShape->getBody()) {
    if (pBody == pMerged)
      takeFromMerged(pShape);
    else
      pShape->setBody(nullptr, -1);
  }
  if (pBody == pMerged || !pBody) return;
  swapRemove(import.vecChildShapes, pShape);
  const bool bEmpty =
      std::none_of(import.vecChildShapes.begin(), import.vecChildShapes.end(),
                   [&](const std::shared_ptr<ChildShape>& p) { return p->getBody() == pBody; });
  if (bEmpty) swapRemove(import.vecBodies, pBody);
}

// A scripted part's own tag from its definition's feature data, upper-cased; empty without one.
std::string scriptPartTag(const Uuid& uuid) {
  Json::Value data;
  if (!g_rigworkShapeManager || !g_rigworkShapeManager->getShapeScriptData(uuid, data) || !data.isObject())
    return {};
  const Json::Value& tag = data["tag"];
  if (!tag.isString()) return {};
  std::string sTag = tag.asString();
  for (char& c : sTag)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  return sTag;
}

} // namespace

namespace CreationUtil {

int64_t hashTag(const std::string& sText) { return CellCreations::hashTag(sText); }

uint8_t cellRestrictionMask(bool bMergeCreation, const RigidBody& body, uint32_t uDescriptorFlags) {
  if (bMergeCreation && body.isStaticBody() && body.m_iLiftId != -2)
    return uint8_t(~uDescriptorFlags & CellCreationFlag::Permissions);
  return body.m_uRestrictions;
}

} // namespace CreationUtil

namespace {

using CreationUtil::hashTag;

// Colours the cell replaces: the keys are written 0xRRGGBBFF.
void replaceColors(const CreationImport& one, const CellCreationDesc& desc) {
  for (const std::shared_ptr<ChildShape>& pShape : one.vecChildShapes) {
    const uint32_t c = pShape->getColor();
    const uint32_t uKey =
        ((c & 0xFFu) << 24) | (((c >> 8) & 0xFFu) << 16) | (((c >> 16) & 0xFFu) << 8) | 0xFFu;
    if (auto it = desc.mapChangeColor.find(uKey); it != desc.mapChangeColor.end())
      pShape->setColor(it->second);
  }
}

// One creation's bodies placed in the cell. Static bodies stand in the cell's frame with their
// cells moved by the placement; the first static body of a merged blueprint goes onto the merged
// body. Dynamic bodies stay at the placement only in a blueprint of free bodies alone (dynamic and
// free-standing); beside a static body they are moved into the cell's frame as it is. The bodies
// whose cells moved go to setRegridded.
void placeBodies(Build& build, CreationImport& one, const CellCreationDesc& desc, const GridTransform& grid,
                 ZoneTree& zones, int32_t iZone, const Vec3& cellOrigin,
                 std::set<std::shared_ptr<RigidBody>>& setRegridded) {
  const bool bMerge = (desc.uFlags & CellCreationFlag::MergeCreation) != 0;
  auto standsInTheCell = [](const RigidBody& body) { return body.isStaticBody() && body.m_iLiftId != -2; };
  const bool bOnlyFreeBodies =
      std::none_of(one.vecBodies.begin(), one.vecBodies.end(),
                   [&](const std::shared_ptr<RigidBody>& pBody) { return standsInTheCell(*pBody); });
  // The body's shapes moved by the placement; the blocks of a standing body grow its zone.
  const auto regrid = [&](const std::shared_ptr<RigidBody>& pBody, bool bGrowZone) {
    setRegridded.insert(pBody);
    for (const std::shared_ptr<ChildShape>& pShape : one.vecChildShapes) {
      if (pShape->getBody() != pBody) continue;
      pShape->setBody(nullptr, -1);
      pShape->applyTransform(grid);
      pShape->setBody(pBody, -1);
      if (bGrowZone && BlockCut::isBlock(*pShape)) {
        Vec3i min, max;
        pShape->getCellBounds(min, max);
        zones.grow(iZone, min, max - min);
      }
    }
    pBody->setGridOrigin(cellOrigin);
    pBody->setGridRotation(Quat(1.0f, 0.0f, 0.0f, 0.0f));
  };
  bool bStaticSeen = false;
  for (const std::shared_ptr<RigidBody>& pBody : std::vector(one.vecBodies)) {
    const uint8_t uMask = CreationUtil::cellRestrictionMask(bMerge, *pBody, desc.uFlags);
    if (!pBody->isStaticBody() && !bOnlyFreeBodies) {
      regrid(pBody, false);
      continue;
    }
    if (!standsInTheCell(*pBody)) continue;
    regrid(pBody, true);
    const bool bOntoMerged = bMerge && !bStaticSeen;
    bStaticSeen |= bMerge;
    if (!bOntoMerged) {
      pBody->m_uRestrictions = uint8_t(pBody->m_uRestrictions | uMask);
      continue;
    }
    build.pMerged->m_uRestrictions = uint8_t(build.pMerged->m_uRestrictions | uMask);
    swapRemove(one.vecBodies, pBody);
    std::vector<std::shared_ptr<ChildShape>> vecKept;
    for (const std::shared_ptr<ChildShape>& pShape : one.vecChildShapes)
      if (pShape->getBody() == pBody) {
        build.mapShapes[pShape->getId()] = pShape;
        build.addToMerged(pShape, desc.iSortingIndex);
        for (const ChildShape::JointAttachment& a : pShape->getJoints())
          if (std::shared_ptr<Joint> pJoint = build.findJoint(a.uJointId);
              pJoint && pJoint->getBodyA() == pBody)
            pJoint->setBodyA(build.pMerged);
      } else {
        vecKept.push_back(pShape);
      }
    one.vecChildShapes.swap(vecKept);
  }
}

// Joint ends on moved shapes move with them.
void moveJointEnds(const Build& build, const CreationImport& one, const GridTransform& grid,
                   const std::set<std::shared_ptr<RigidBody>>& setRegridded) {
  for (const std::shared_ptr<Joint>& pJoint : one.vecJoints) {
    auto moved = [&](uint32_t uShapeId) {
      for (const std::shared_ptr<ChildShape>& p : one.vecChildShapes)
        if (p->getId() == uShapeId) return setRegridded.count(p->getBody()) != 0;
      auto it = build.mapShapes.find(uShapeId);
      return it != build.mapShapes.end();
    };
    if (pJoint->m_uShapeAId && moved(pJoint->m_uShapeAId)) pJoint->transformEndA(grid);
    if (pJoint->m_uShapeBId && moved(pJoint->m_uShapeBId)) pJoint->transformEndB(grid);
  }
}

// The controllers of shapes with their tags and zone.
void addControllerEntries(MergedCellCreation& out, const CreationImport& one, const CellCreationDesc& desc,
                          int32_t iZone) {
  std::set<int64_t> setTags;
  for (const std::string& sTag : desc.vecTags)
    setTags.insert(hashTag(sTag));
  for (const std::shared_ptr<ControllerBase>& pController : one.vecControllers) {
    const std::shared_ptr<ChildShape>& pHost = pController->getHostShape();
    if (!pHost) continue;
    CreationControllerEntry entry{pController, pHost->getUuid(), setTags, iZone};
    if (pController->getControllerType() == ControllerType_Script)
      if (const std::string sTag = scriptPartTag(pHost->getUuid()); !sTag.empty())
        entry.setTagHashes.insert(hashTag(sTag));
    // The blueprint's own name of the part is one more tag.
    if (auto it = one.mapControllerNames.find(pController->getId()); it != one.mapControllerNames.end())
      entry.setTagHashes.insert(hashTag(it->second));
    out.vecControllerEntries.push_back(std::move(entry));
  }
}

// One descriptor's creation read and placed in the cell; a blueprint that cannot be read is
// skipped with its line.
void buildCreation(Build& build, const CellCreationDesc& desc, ZoneTree& zones, const Vec3& cellOrigin) {
  MergedCellCreation& out = build.out;
  const uint16_t uWorldId = out.import.worldId;
  const int32_t iZone = desc.iZoneIndex >= 0 && desc.iZoneIndex <= 1024 ? desc.iZoneIndex : 0;
  if (int32_t(zones.vecZones.size()) <= iZone) zones.resize(uint32_t(iZone + 1));
  const GridTransform grid = gridOf(desc);
  CreationImporter importer(uWorldId, desc.uFlags & CellCreationFlag::Permissions, build.ids,
                            ImportExtraFlag::SkipMissingShapes | ImportExtraFlag::SkipDanglingLinks);
  CreationImport one;
  const bool bInline = desc.sPathOrJson.rfind("?JB:", 0) == 0;
  const bool bRead =
      bInline ? importer.importFromString(desc.sPathOrJson.substr(4), cellOrigin + desc.pos, desc.rot, one)
              : importer.importFromFile(desc.sPathOrJson, cellOrigin + desc.pos, desc.rot, one);
  if (!bRead) {
    if (bInline)
      RW_LOG_ERROR("Failed to parse inlined creation, skip to next");
    else
      RW_LOG_ERROR("Failed to parse creation: ", desc.sPathOrJson, ", skip to next");
    return;
  }
  replaceColors(one, desc);
  std::set<std::shared_ptr<RigidBody>> setRegridded;
  placeBodies(build, one, desc, grid, zones, iZone, cellOrigin, setRegridded);
  moveJointEnds(build, one, grid, setRegridded);
  // Everything else joins the cell's record as it was built.
  for (const std::shared_ptr<ChildShape>& pShape : one.vecChildShapes)
    build.mapShapes[pShape->getId()] = pShape;
  for (const std::shared_ptr<ShapeGroup>& pGroup : one.vecShapeGroups)
    build.mapGroups[int32_t(pGroup->getId())] = pGroup;
  addControllerEntries(out, one, desc, iZone);
  auto append = [](auto& to, auto& from) { to.insert(to.end(), from.begin(), from.end()); };
  append(out.import.vecBodies, one.vecBodies);
  append(out.import.vecChildShapes, one.vecChildShapes);
  append(out.import.vecControllers, one.vecControllers);
  append(out.import.vecJoints, one.vecJoints);
  append(out.import.vecShapeGroups, one.vecShapeGroups);
}

// The overlaps of the merged body, the latest first; a merged body left with shapes joins the
// record.
void resolveOverlaps(Build& build) {
  RW_LOG(UTILS::LogFlag::Default, "Initial number of dungeon shapes: ", build.vecMerged.size());
  if (build.vecMerged.empty()) return;
  RW_LOG(UTILS::LogFlag::Default, "Initial shape collisions: ", build.deqOverlaps.size());
  // The second shape of a record gives way; a record whose shape went meanwhile (removed, or
  // swallowed by a merge) is passed over.
  while (!build.deqOverlaps.empty()) {
    const BuildUtil::OverlapRecord pair = build.deqOverlaps.front();
    build.deqOverlaps.pop_front();
    if (!pair.pFirst->getBody() || !pair.pSecond->getBody()) continue;
    if (pair.pFirst->getBody() != pair.pSecond->getBody())
      RW_ASSERT_TEXT(
          "shapeCollision.pShapeA->getParentBodyId() == shapeCollision.pShapeB->getParentBodyId()");
    build.removeShape(pair, pair.pSecond);
  }
  RW_LOG(UTILS::LogFlag::Default, "Number of dungeon shapes: ", build.vecMerged.size());
  for (const std::shared_ptr<ChildShape>& pShape : build.vecMerged)
    build.out.import.vecChildShapes.push_back(pShape);
  build.out.import.vecBodies.push_back(build.pMerged);
}

// One creation id per group of jointed bodies, in the order of their first body.
void assignCreationIds(Build& build) {
  CreationImport& import = build.out.import;
  std::map<uint32_t, std::shared_ptr<RigidBody>> mapOpen;
  for (const std::shared_ptr<RigidBody>& pBody : import.vecBodies)
    mapOpen[uint32_t(pBody->getBodyId())] = pBody;
  std::multimap<int32_t, int32_t> mapLinks;
  for (const std::shared_ptr<Joint>& pJoint : import.vecJoints) {
    std::shared_ptr<RigidBody> pA = pJoint->getBodyA();
    auto itB = build.mapShapes.find(pJoint->m_uShapeBId);
    std::shared_ptr<RigidBody> pB = itB != build.mapShapes.end() ? itB->second->getBody() : nullptr;
    if (!pA || !pB) continue;
    mapLinks.emplace(pA->getBodyId(), pB->getBodyId());
    mapLinks.emplace(pB->getBodyId(), pA->getBodyId());
  }
  for (const std::shared_ptr<RigidBody>& pBody : import.vecBodies) {
    if (!mapOpen.count(uint32_t(pBody->getBodyId()))) continue;
    const int32_t iCreationId = build.ids.getNextId(kCreationIdKind);
    std::vector<int32_t> vecOpen{pBody->getBodyId()};
    while (!vecOpen.empty()) {
      const int32_t iId = vecOpen.back();
      vecOpen.pop_back();
      auto it = mapOpen.find(uint32_t(iId));
      if (it == mapOpen.end()) continue;
      it->second->m_iCreationId = iCreationId;
      mapOpen.erase(it);
      auto [b, e] = mapLinks.equal_range(iId);
      for (auto l = b; l != e; ++l)
        vecOpen.push_back(l->second);
    }
  }
}

// Spot lights wired at random to the light switch nearest their zone's centre.
void reduceLights(const MergedCellCreation& out, const ZoneTree& zones, int32_t iLightReductionChance) {
  const Uuid switchUuid = Uuid::fromString(CreationUtil::kLightSwitchUuid);
  std::vector<const CreationControllerEntry*> vecSwitches, vecLights;
  for (const CreationControllerEntry& entry : out.vecControllerEntries) {
    if (entry.uuid == switchUuid)
      vecSwitches.push_back(&entry);
    else if (entry.pController->getControllerType() == kSpotLightType)
      vecLights.push_back(&entry);
  }
  if (vecSwitches.empty() || vecLights.empty()) return;
  const CreationControllerEntry* pSwitch = nullptr;
  int32_t iLastZone = -1;
  for (const CreationControllerEntry* pLight : vecLights) {
    if (pLight->iZone != iLastZone || !pSwitch) {
      iLastZone = pLight->iZone;
      const Zone& zone =
          zones.vecZones[size_t(std::min<int32_t>(pLight->iZone, int32_t(zones.vecZones.size()) - 1))];
      const glm::i64vec3 centre =
          glm::i64vec3(zone.min) + (glm::i64vec3(zone.max) - glm::i64vec3(zone.min)) / int64_t(2);
      int64_t iBest = std::numeric_limits<int64_t>::max();
      for (const CreationControllerEntry* pCandidate : vecSwitches) {
        const std::shared_ptr<ChildShape>& pHost = pCandidate->pController->getHostShape();
        if (!pHost) continue;
        const glm::i64vec3 d = glm::i64vec3(pHost->getPosition()) - centre;
        const int64_t iDistance = d.x * d.x + d.y * d.y + d.z * d.z;
        if (iDistance < iBest) {
          iBest = iDistance;
          pSwitch = pCandidate;
        }
      }
    }
    if (pSwitch && uint32_t(std::rand()) % 100u < uint32_t(iLightReductionChance))
      pSwitch->pController->addChild(pLight->pController);
  }
}

// Every body's physics proxy (the merged static body's too), so that the cell's creations stand
// in the world as soon as they are registered; one that cannot be made is left to the tick.
void buildPhysicsProxies(Build& build) {
  CreationImport& import = build.out.import;
  std::unordered_map<uint32_t, std::shared_ptr<Joint>> mapJoints;
  for (const std::shared_ptr<Joint>& pJoint : import.vecJoints)
    mapJoints[pJoint->getId()] = pJoint;
  const CreationPhysicsProxies::JointLookup fnJoint = [&](uint32_t uId) {
    auto it = mapJoints.find(uId);
    return it != mapJoints.end() ? it->second : nullptr;
  };
  const CreationPhysicsProxies::ShapeLookup fnShape = [&](uint32_t uId) {
    auto it = build.mapShapes.find(uId);
    return it != build.mapShapes.end() ? it->second : nullptr;
  };
  for (const std::shared_ptr<RigidBody>& pBody : import.vecBodies) {
    std::vector<std::shared_ptr<ChildShape>> vecChildren;
    for (const std::shared_ptr<ChildShape>& pShape : import.vecChildShapes)
      if (pShape->getBody() == pBody) vecChildren.push_back(pShape);
    import.vecBodyPhysicProxies.push_back(
        CreationPhysicsProxies::buildBodyProxy(*pBody, vecChildren, fnJoint, fnShape, 1));
    if (!import.vecBodyPhysicProxies.back()) RW_ASSERT_TEXT("pPhysicsProxy");
  }
  if (import.vecBodies.size() != import.vecBodyPhysicProxies.size())
    RW_ASSERT_TEXT(
        "mergedCreationImport.vecBodies.size() == mergedCreationImport.vecBodyPhysicProxies.size()");
}

} // namespace

namespace CreationUtil {

MergedCellCreation createFromJson(uint16_t uWorldId, const std::vector<CellCreationDesc>& vecDescs,
                                  ZoneTree& zones, const Vec3& cellOrigin, int32_t iLightReductionChance,
                                  IUniqueIdProvider& ids) {
  const auto start = std::chrono::steady_clock::now();
  MergedCellCreation out;
  out.import.worldId = uWorldId;
  Build build{out, ids, makeRigidBody(uint32_t(ids.getNextId(kBodyIdKind)), true), {}, {}, {}, {}};
  if (!build.pMerged) return out; // reported by the allocator: nothing is built
  build.pMerged->setWorldId(uWorldId);
  build.pMerged->setGridOrigin(cellOrigin);
  RW_LOG(UTILS::LogFlag::Default, "Number of cell creations: ", vecDescs.size());
  for (const CellCreationDesc& desc : vecDescs)
    buildCreation(build, desc, zones, cellOrigin);
  resolveOverlaps(build);
  assignCreationIds(build);

  // Zones and lights.
  zones.snap();
  if (iLightReductionChance != 0) reduceLights(out, zones, iLightReductionChance);
  zones.prune();
  for (const std::shared_ptr<ControllerBase>& pController : out.import.vecControllers)
    pController->validateConnections();
  buildPhysicsProxies(build);
  // The bodies' block grids, so that the cell shows its creations as soon as it applies them.
  prepareImportBlockGrids(out.import);
  out.import.resultCode = CreationImport::ResultCode::OK;
  out.bMerged = true;
  const double dMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  RW_LOG(UTILS::LogFlag::Profile, "MAKE DUNGEON - ", dMs, "ms");
  return out;
}

} // namespace CreationUtil
