#pragma once
// What the weld tool shows of a weld before it is made: a weld test's contact handler that turns
// every touching pair with a joint on either side into spark points along the border of the face
// the two share, placed by the drawn pose of the body on the far side, and notes the joints on the
// far side. Pairs of two shapes add nothing (their sparks come from the placed creation).
// Threads: the main thread, inside the weld test it is handed to.
#include "creation/BuildUtil.h"

#include <cstdint>
#include <vector>

class btTransform;

class WeldContactHandler : public BuildUtil::IContactInterface {
public:
  // Neither list is owned: they are the tool's and outlive the test.
  WeldContactHandler(std::vector<Vec3>& vecPoints, std::vector<uint32_t>& vecJointIds)
      : m_vecPoints(vecPoints), m_vecJointIds(vecJointIds) {}
  void onContact(const BuildUtil::WeldContact& contact, const Vec3i& regionMin, const Vec3i& regionMax,
                 const RigidBody& movedBody, const RigidBody& otherBody) override;

private:
  std::vector<Vec3>& m_vecPoints;
  std::vector<uint32_t>& m_vecJointIds;
};

// The grid points on the border of a flat contact box [min, max] (grid points; flat along its
// thinnest axis, the later axis on a tie), at that axis's minimum, placed by the body's transform
// (0.25 m a grid unit): a face of w by h grid units gives 2w + 2h points, the first of its two
// axes (x, y, z order) outermost, both ascending. A box that gives none is reported.
void appendContactRectanglePoints(const Vec3i& min, const Vec3i& max, const btTransform& body,
                                  std::vector<Vec3>& vecPoints);
