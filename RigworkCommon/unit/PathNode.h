#pragma once
// A point of the path graph with its outgoing links, a replicated object that only the save
// database stores (clients get no data of it). The pathfinder owns the nodes. Game-logic side only.
#include "core/math/MathTypes.h"
#include "network/NetObj.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct LinkAction {
  static constexpr uint8_t ActionType_NULL = 1;
  uint8_t m_eActionType = ActionType_NULL;
  float fStart = 0.0f;
  float fEnd = 0.0f;
};

struct LinkCondition {
  enum EPropertyType : uint8_t { Height = 0, Target = 1, Null = 2 };
  uint8_t m_ePropertyType = Null;
  uint8_t uCondition = 6; // no comparison
  float fValue = -1.0f;
};

struct PathLink {
  int32_t m_iToNodeId = -1;
  std::vector<LinkAction> vecActions;
  std::vector<LinkCondition> vecConditions;
  float fPenalty = 1.0f;
  float fLength = 0.0f;
};

class PathNode : public NetObj {
public:
  explicit PathNode(uint32_t uId) : NetObj(uId) {}
  PathNode(uint32_t uId, uint16_t uWorldId, const Vec3& position, float fValue)
      : NetObj(uId), m_position(position), m_fValue(fValue) {
    m_uWorldId = uWorldId;
  }

  uint8_t getType() const override { return NetObjType::PathNode; }
  bool isPersistent() const override { return true; }
  // Column: world, cell of the position, size 255.
  void writeDatabaseKeys(BitStream& stream) const override;
  // World, position, value and the links (at most 255, each with its actions and conditions);
  // nothing outside the save database. A record with a position, value or link length or penalty
  // that is not a finite number in range is refused (logged, no links kept).
  void writeDatabaseData(BitStream& stream, bool bToDatabase) const override;
  bool readDatabaseData(BitStream& stream, bool bFromDatabase) override;
  void readState(BitStream&, bool) override { bumpRevision(); }

  // The most links a node keeps, and actions and conditions a link keeps (the save counts each in
  // a byte).
  static constexpr size_t kMaxLinks = 255;
  // A second link to the same target is reported and appended all the same. A link past the
  // kMaxLinks-th, or one with more than kMaxLinks actions or conditions, is logged and refused
  // (false).
  bool addLink(const PathLink& pathLink);
  // Removes the first link to the node (marking the node changed); false when there is none.
  bool removeLinkTo(int32_t iNodeId);

  Vec3 m_position{0.0f};
  float m_fValue = 0.0f;
  std::vector<PathLink> m_vecPathLinks;
};
