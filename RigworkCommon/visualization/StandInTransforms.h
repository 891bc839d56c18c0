#pragma once
// Transforms for bodies that are drawn a second time (highlights, ghosts): a body that moves has a
// transform of its own in the transform manager; one that does not gets a stand-in made at its
// placement now, under an id of the owner's range, and freed with the others. Main thread.
#include <cstdint>
#include <vector>

class RigidBody;

class StandInTransforms {
public:
  explicit StandInTransforms(uint32_t uIdBase) : m_uIdBase(uIdBase) {}
  ~StandInTransforms() { clear(); }
  StandInTransforms(const StandInTransforms&) = delete;
  StandInTransforms& operator=(const StandInTransforms&) = delete;

  // The transform index the body is drawn by (needs the transform manager).
  uint32_t indexFor(const RigidBody& body);
  // Frees every stand-in.
  void clear();

private:
  uint32_t m_uIdBase;
  std::vector<uint32_t> m_vecIds;
};
