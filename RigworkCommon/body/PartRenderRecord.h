#pragma once
// How one part of a body is drawn: a child shape that is no block, or a joint. The creation
// renderer draws parts from it, and a body hands out its parts' records with its block grid
// (RigidBody::collectPartRenderRecords) for whoever draws the body alone, such as a preview.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

#include <cstdint>
#include <memory>
#include <vector>

class ShapeGridData;

struct PartRenderRecord {
  enum Kind : uint32_t { Part = 0, Joint = 1, Slant = 2 };
  Uuid uuid;
  // Where the part sits in its body's frame (metres) and how it is turned there.
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  // Its cells (a joint: one).
  Vec3i size{1, 1, 1};
  uint32_t uColor = 0xFFFFFFFFu;
  uint32_t uKind = Part;
};

// A body as drawn on its own: its blocks as a grid (empty while the body has none drawn) and its
// parts, the child shapes in child order, then its joints.
struct PartRenderRecords {
  std::shared_ptr<ShapeGridData> pShapeGrid;
  std::vector<PartRenderRecord> vecRecords;
};
