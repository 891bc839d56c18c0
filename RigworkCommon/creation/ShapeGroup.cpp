/*
 * Converts a group's root and member ids to and from the save stream and blueprint JSON, and finds
 * its root shape and bodies through the global creation manager. Both readers also write to the
 * members, setting their group id and the root's flag, so the members have to exist before their
 * group is read. The group holds ids rather than pointers, and each lookup asks the manager again.
 */
#include "creation/ShapeGroup.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"

#include <json/json.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// Blueprint integers beyond the 32-bit range are clamped into it.
int32_t clampedInt(const Json::Value& value) {
  if (value.isInt()) return value.asInt();
  // A whole number that failed isInt and is not negative lies above 2147483647: 3000000000 becomes
  // 2147483647 instead of wrapping to a negative number.
  if (value.isUInt64() || value.isUInt()) return std::numeric_limits<int32_t>::max();
  if (value.isInt64())
    return value.asInt64() < 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
  if (value.isDouble()) {
    const double d = value.asDouble();
    if (d >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (d <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(d);
  }
  // Null ends up here too, so an entry without "root" ends the import.
  throw std::out_of_range("shape group member is not a number");
}

} // namespace

void ShapeGroup::writeToDatabase(BitStream& stream) const {
  // The counts travel as 16 bits: a group keeps at most kMaxMembers ids of each kind in this form.
  // Imports and cuts keep groups within it; one that grew past it anyway is reported, not cut
  // without a word.
  if (m_vecChildIds.size() > kMaxMembers || m_vecJointIds.size() > kMaxMembers)
    RW_LOG_ERROR("Shape group ", getId(), " has ", m_vecChildIds.size(), " shapes and ", m_vecJointIds.size(),
                 " joints; only the first ", kMaxMembers, " of each are saved");
  // The limit is applied before the cast: 70000 ids give 65535, whereas the cast alone would wrap
  // to 4464.
  const uint16_t uChildren = uint16_t(std::min<size_t>(m_vecChildIds.size(), kMaxMembers));
  const uint16_t uJoints = uint16_t(std::min<size_t>(m_vecJointIds.size(), kMaxMembers));
  stream.Write(uint32_t(m_iRootId));
  stream.Write(uChildren);
  for (uint16_t i = 0; i < uChildren; ++i)
    stream.Write(uint32_t(m_vecChildIds[i]));
  stream.Write(uJoints);
  for (uint16_t i = 0; i < uJoints; ++i)
    stream.Write(uint32_t(m_vecJointIds[i]));
}

void ShapeGroup::writeDatabaseKeys(BitStream& stream) const { stream.Write(uint32_t(m_iRootId)); }

// Each list is sized from its stored count and filled with -1 first. When the stream ends after
// two of three child ids, the list holds those two and a -1, and shapes already linked stay
// linked.
bool ShapeGroup::readFromDatabase(BitStream& stream) {
  uint32_t uRoot = 0;
  uint16_t uCount = 0;
  if (!stream.Read(uRoot) || !stream.Read(uCount)) return false;
  m_iRootId = int32_t(uRoot);
  m_vecChildIds.assign(uCount, -1);
  for (uint16_t i = 0; i < uCount; ++i) {
    uint32_t uId = 0;
    if (!stream.Read(uId)) return false;
    m_vecChildIds[i] = int32_t(uId);
    std::shared_ptr<ChildShape> pShape =
        g_rigworkCreationManager ? g_rigworkCreationManager->getChildShape(uId) : nullptr;
    // The id stays in the list although its shape is missing, so saving the group again writes it
    // back.
    if (!pShape) {
      RW_ASSERT_TEXT("pChildShape");
      continue;
    }
    pShape->m_iShapeGroupId = int32_t(getId());
    // The flag is set only while walking the children, so a root that is absent from the child
    // list gets none.
    if (int32_t(uId) == m_iRootId) pShape->m_bShapeGroupRoot = true;
  }
  if (!stream.Read(uCount)) return false;
  m_vecJointIds.assign(uCount, -1);
  for (uint16_t i = 0; i < uCount; ++i) {
    uint32_t uId = 0;
    if (!stream.Read(uId)) return false;
    m_vecJointIds[i] = int32_t(uId);
    std::shared_ptr<Joint> pJoint =
        g_rigworkCreationManager ? g_rigworkCreationManager->getJoint(uId) : nullptr;
    if (!pJoint) {
      RW_ASSERT_TEXT("pJoint");
      continue;
    }
    pJoint->m_iShapeGroupId = int32_t(getId());
  }
  return true;
}

std::shared_ptr<ChildShape> ShapeGroup::getRootShape() const {
  if (!g_rigworkCreationManager || m_iRootId <= 0) return nullptr;
  return g_rigworkCreationManager->getChildShape(uint32_t(m_iRootId));
}

std::set<std::shared_ptr<RigidBody>> ShapeGroup::getBodies() const {
  std::set<std::shared_ptr<RigidBody>> setBodies;
  std::shared_ptr<ChildShape> pRoot = getRootShape();
  std::shared_ptr<RigidBody> pBody = pRoot ? pRoot->getBody() : nullptr;
  if (!pBody) return setBodies;
  // A body in hand proves that the manager exists, since getRootShape gives nothing without it.
  g_rigworkCreationManager->collectConnectedBodies(pBody, setBodies);
  setBodies.insert(pBody);
  return setBodies;
}

void ShapeGroup::writeJson(Json::Value& json, const std::map<int32_t, int32_t>& mapChildIndexById) const {
  json["root"] = mapChildIndexById.at(m_iRootId);
  Json::Value& childs = json["childs"] = Json::Value(Json::arrayValue);
  for (int32_t iId : m_vecChildIds)
    childs.append(mapChildIndexById.at(iId));
  Json::Value& joints = json["joints"] = Json::Value(Json::arrayValue);
  // Joint ids go out as they are, with no map to check them; readJson replaces them with the ids
  // of the joints it finds.
  for (int32_t iId : m_vecJointIds)
    joints.append(iId);
}

void ShapeGroup::readJson(const Json::Value& json,
                          const std::vector<std::shared_ptr<ChildShape>>& vecChildByIndex,
                          const std::map<int32_t, std::shared_ptr<Joint>>& mapJointById) {
  auto childAt = [&](const Json::Value& index) -> const std::shared_ptr<ChildShape>& {
    const int32_t i = clampedInt(index);
    if (i < 0 || size_t(i) >= vecChildByIndex.size() || !vecChildByIndex[size_t(i)])
      throw std::out_of_range("shape group names child " + std::to_string(i));
    return vecChildByIndex[size_t(i)];
  };
  // The root is resolved first because the loop below compares each child with it. With shapes 40,
  // 41 and 42 at indices 0 to 2, root 0 and childs [2, 0] give root id 40 and child ids 42 and 40,
  // and the second child gets the flag.
  m_iRootId = int32_t(childAt(json["root"])->getId());
  const Json::Value& childs = json["childs"];
  m_vecChildIds.assign(childs.isArray() ? childs.size() : 0u, -1);
  for (Json::ArrayIndex i = 0; i < m_vecChildIds.size(); ++i) {
    const std::shared_ptr<ChildShape>& pShape = childAt(childs[i]);
    m_vecChildIds[i] = int32_t(pShape->getId());
    pShape->m_iShapeGroupId = int32_t(getId());
    if (m_vecChildIds[i] == m_iRootId) pShape->m_bShapeGroupRoot = true;
  }
  const Json::Value& joints = json["joints"];
  // An absent list counts as empty, whereas a bad entry throws and leaves the members marked so
  // far as they are.
  m_vecJointIds.assign(joints.isArray() ? joints.size() : 0u, -1);
  for (Json::ArrayIndex i = 0; i < m_vecJointIds.size(); ++i) {
    const std::shared_ptr<Joint>& pJoint = mapJointById.at(clampedInt(joints[i]));
    if (!pJoint) throw std::out_of_range("shape group names a missing joint");
    m_vecJointIds[i] = int32_t(pJoint->getId());
    pJoint->m_iShapeGroupId = int32_t(getId());
  }
}
