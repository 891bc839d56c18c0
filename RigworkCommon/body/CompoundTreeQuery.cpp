/*
 * Walks a compound's box tree with an explicit stack instead of recursion, skipping each subtree
 * whose box misses the query. One function collects the overlapping leaves, the other stops at the
 * first. Both push the second child before the first, and that shared order makes the single
 * result equal the first entry of the full list.
 */
#include "body/CompoundTreeQuery.h"

#include "core/Log.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <LinearMath/btAlignedObjectArray.h>

#include <new>

void queryCompoundTree(const btDbvtNode* pRoot, const btVector3& min, const btVector3& max,
                       std::vector<int32_t>& outIndices) {
  if (!pRoot) return;
  const btDbvtVolume box = btDbvtVolume::FromMM(min, max);
  btAlignedObjectArray<const btDbvtNode*> stack;
  try {
    // The array is resized rather than reserved because the walk writes by index; iDepth, not the
    // array's size, tells how many entries are in use.
    stack.resize(64);
  } catch (const std::bad_alloc&) {
    RW_LOG_ERROR("No memory for the compound tree walk");
    return;
  }
  int iDepth = 1;
  stack[0] = pRoot;
  while (iDepth > 0) {
    const btDbvtNode* pNode = stack[--iDepth];
    if (!Intersect(pNode->volume, box)) continue;
    // The leaf test has to come first: Bullet keeps the child pointers and the leaf's integer in
    // one union, so only one of them is meaningful in a node.
    if (pNode->isleaf()) {
      outIndices.push_back(int32_t(pNode->dataAsInt));
      continue;
    }
    // Room for both children is made before either is written. With 64 slots, a depth of 62 still
    // fits (slots 62 and 63), while 63 doubles the array to 128.
    if (iDepth + 2 > stack.size()) {
      try {
        stack.resize(stack.size() * 2);
      } catch (const std::bad_alloc&) {
        RW_LOG_ERROR("No memory to grow the compound tree walk; the query ends with what it found");
        return;
      }
    }
    // The second child goes below the first, so the first is walked first.
    stack[iDepth++] = pNode->childs[1];
    stack[iDepth++] = pNode->childs[0];
  }
}

int32_t findFirstInCompoundTree(const btDbvtNode* pRoot, const btVector3& min, const btVector3& max) {
  if (!pRoot) return -1;
  const btDbvtVolume box = btDbvtVolume::FromMM(min, max);
  constexpr size_t kInline = 64;
  const btDbvtNode* arrInline[kInline];
  std::vector<const btDbvtNode*> vecDeeper; // only for a tree deeper than the inline stack
  size_t uDepth = 1;
  arrInline[0] = pRoot;
  auto push = [&](const btDbvtNode* pNode) {
    if (uDepth < kInline)
      arrInline[uDepth] = pNode;
    else
      vecDeeper.push_back(pNode);
    // uDepth counts the entries of both stores together: indices 0 to 63 lie inline, and the 65th
    // entry, index 64, is the first in vecDeeper. The pop lowers uDepth before testing it, so it
    // looks in the store the push used.
    ++uDepth;
  };
  try {
    while (uDepth > 0) {
      --uDepth;
      const btDbvtNode* pNode = nullptr;
      if (uDepth < kInline) {
        pNode = arrInline[uDepth];
      } else {
        pNode = vecDeeper.back();
        vecDeeper.pop_back();
      }
      if (!Intersect(pNode->volume, box)) continue;
      if (pNode->isleaf()) return int32_t(pNode->dataAsInt);
      // The same order as the full walk: the first child is walked first.
      push(pNode->childs[1]);
      push(pNode->childs[0]);
    }
  } catch (const std::bad_alloc&) {
    RW_LOG_ERROR("No memory to grow the compound tree walk; the query finds nothing");
  }
  // An empty tree, no overlap and a failed growth of the stack all give -1.
  return -1;
}
