#pragma once
// The joints the construction's candidate would attach to, drawn a second time over the world in
// the highlight queues (36 and 37) with visualisation style 7 (green) by the visualisation shape
// render system (drawn while its joint pass is on), each where the world draws it: an entry of the
// world's dynamic group naming the joint's body with a filter of the joint's part, so it is the
// world's own record and moves and goes with it. A joint the world does not draw there is copied
// into a collection of its own on its first body's transform. The list is handed in every frame; the drawn
// set is rebuilt only when a joint of it is added, removed or changed (its revision). Joints that are gone or
// live in another world than the shown one are skipped. Main thread.
#include "visualization/StandInTransforms.h"

#include <memory>

#include <cstdint>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct GhostCollection;

class JointHighlight {
public:
  // The highlight queues 36 and 37.
  static constexpr uint64_t kQueueMask = 0x3000000000ull;
  static constexpr uint8_t kStyle = 7;

  // Joins the visualisation shape render system.
  JointHighlight();
  ~JointHighlight();
  JointHighlight(const JointHighlight&) = delete;
  JointHighlight& operator=(const JointHighlight&) = delete;

  void update(int16_t iWorldId, const std::vector<uint32_t>& vecJointIds);

  // The joints drawn now (ids in the order handed in).
  const std::vector<uint32_t>& getShownJoints() const { return m_vecShown; }
  uint32_t getRebuildCount() const { return m_uRebuilds; }
  // The body collection the highlights are drawn from: the entries of the world's joints, else
  // the copies.
  GhostCollection& getCollection() const { return m_pWorldCollection ? *m_pWorldCollection : *m_pCollection; }
  // The entries of the world's joints (null when none is drawn that way).
  const GhostCollection* getWorldCollection() const { return m_pWorldCollection.get(); }

private:
  void clear();

  // Copies of joints the world does not draw in its dynamic group.
  std::unique_ptr<GhostCollection> m_pCollection;
  // Entries of the world's dynamic group: each joint's body with a filter of its joints' parts.
  std::unique_ptr<GhostCollection> m_pWorldCollection;
  // What the drawn set was built from: joint id and revision pairs, and the world.
  std::vector<std::pair<uint32_t, int32_t>> m_vecKey;
  int16_t m_iKeyWorld = -1;
  std::vector<uint32_t> m_vecShown;
  // A highlight body per first body of the shown joints (body id to the group's body).
  std::unordered_map<int32_t, uint32_t> m_mapBodies;
  // Transforms of its own for bodies that have none.
  StandInTransforms m_standIns{0x4A480000u};
  uint32_t m_uRebuilds = 0;
};
