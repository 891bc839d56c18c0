#pragma once
// Looking up the children of a compound collision shape by box through its dynamic AABB tree,
// whose leaves carry their child's index.
//
// Threads: any; the tree must not change during the walk.
#include <LinearMath/btVector3.h>

#include <cstdint>
#include <vector>

struct btDbvtNode;

// Appends the child index of every leaf below pRoot whose box overlaps [min, max] (closed on all
// three axes), depth first, leaves in tree order. An empty tree appends nothing. The walk's stack
// starts with room for 64 nodes and doubles; when it cannot grow the walk ends with what it found.
void queryCompoundTree(const btDbvtNode* pRoot, const btVector3& min, const btVector3& max,
                       std::vector<int32_t>& outIndices);

// The child index of the first leaf that walk would append, or -1 when none overlaps. Allocates
// nothing for trees up to 64 levels deep (the contact callback asks this for every new point).
int32_t findFirstInCompoundTree(const btDbvtNode* pRoot, const btVector3& min, const btVector3& max);
