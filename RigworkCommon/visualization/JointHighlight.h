#pragma once
// The joints the construction's candidate would attach to, drawn a second time over the world in
// the highlight queues (36 and 37) with visualisation style 7 (green) by the visualisation shape
// render system (a body collection of its own, drawn while its joint pass is on), each where its own body
// draws it: a highlight body follows the transform of the joint's first body, so it moves with a
// driven creation. The list is handed in every frame; the drawn set is rebuilt only when a joint
// of it is added, removed or changed (its revision). Joints that are gone or live in another world
// than the shown one are skipped. Main thread.
#include "visualization/StandInTransforms.h"

#include <memory>

#include <cstdint>
#include <unordered_map>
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
  // The body collection the highlights are drawn from.
  GhostCollection& getCollection() const { return *m_pCollection; }

private:
  void clear();

  std::unique_ptr<GhostCollection> m_pCollection;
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
