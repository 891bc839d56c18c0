#pragma once
// A compound whose children are all known before its bounding tree is made. Adding children one by
// one to a compound with a tree inserts them in the order given, and the children of a creation come
// in grid order, which grows the tree into a chain (a 100 x 100 plate gives a depth of about 200):
// slow to build and slow to query. This compound is filled without a tree, then buildTree builds
// it top down by median splits. Later additions and removals go through the tree as in any
// compound.
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <LinearMath/btVector3.h>

#include <vector>

class BalancedCompoundShape : public btCompoundShape {
public:
  explicit BalancedCompoundShape(int iCapacity) : btCompoundShape(false, iCapacity) {}

  // Makes the dynamic bounding tree over the children added so far (once; nothing when it exists).
  void buildTree();

  // The order to insert points in: breadth first over a median split along the widest axis of each
  // part. A permutation of 0 .. n-1.
  static std::vector<int> balancedOrder(const std::vector<btVector3>& vecCentres);

  // Builds an empty tree top down over the boxes, splitting each part at the median of its
  // centres along the axis they spread most on (the splits balancedOrder makes), so that no
  // insertion has to search the tree. Leaf i holds iFirstData + i and is outLeaves[i]. Its nodes
  // are allocated as the tree allocates its own (it frees them one by one), all before any is
  // linked: std::bad_alloc leaves the tree as it was. Nothing for no boxes or a tree with a root.
  static void buildTopDown(btDbvt& tree, const std::vector<btDbvtVolume>& vecBounds, int iFirstData,
                           std::vector<btDbvtNode*>& outLeaves);
};
