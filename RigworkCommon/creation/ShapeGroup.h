#pragma once
// A set of child shapes and joints that entered the world together from one blueprint and stay
// together as a unit: removing any member removes the whole group, paid back through its root
// shape. Members carry the group's id (`ChildShape::m_iShapeGroupId`, `Joint::m_iShapeGroupId`),
// and the root has its root flag set. Made on the host and kept in the save database; clients
// receive an empty state.
#include "core/memory/Aligned16Base.h"
#include "network/NetObj.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

class ChildShape;
class Joint;
class RigidBody;

namespace Json {
class Value;
}

class ShapeGroup : public NetObj, public Aligned16Base {
public:
  explicit ShapeGroup(uint32_t uId) : NetObj(uId) {}
  // The most shapes (and joints) the saved form counts.
  static constexpr size_t kMaxMembers = 0xFFFF;

  uint8_t getType() const override { return NetObjType::ShapeGroup; }
  uint8_t getSubType() const override { return 0; }
  bool isPersistent() const override { return true; }
  // Root id (32 bits), child count (16 bits), child ids, joint count (16 bits), joint ids.
  void writeToDatabase(BitStream& stream) const override;
  // Links every member that is registered with the creation manager (members load first); a
  // missing member is reported and keeps no link. False when the stream ends early.
  bool readFromDatabase(BitStream& stream) override;
  void readState(BitStream&, bool) override { setChanged(); }
  // The save database indexes a group by its root shape's id (32 bits).
  void writeDatabaseKeys(BitStream& stream) const override;

  // The root shape as the creation manager has it; empty when it is not registered.
  std::shared_ptr<ChildShape> getRootShape() const;
  // The whole creation of the root shape's body; empty when the root shape is not registered.
  std::set<std::shared_ptr<RigidBody>> getBodies() const;

  // One "shapeGroups" entry: "root" and "childs" as child indices, "joints" as joint ids. A member
  // the map does not hold throws std::out_of_range, which ends the export.
  void writeJson(Json::Value& json, const std::map<int32_t, int32_t>& mapChildIndexById) const;
  // Fills the group from one "shapeGroups" entry and marks the members. An index or id that the
  // maps do not hold throws std::out_of_range, which ends the import.
  void readJson(const Json::Value& json, const std::vector<std::shared_ptr<ChildShape>>& vecChildByIndex,
                const std::map<int32_t, std::shared_ptr<Joint>>& mapJointById);

  int32_t m_iRootId = -1;
  std::vector<int32_t> m_vecChildIds;
  std::vector<int32_t> m_vecJointIds;
};
