#pragma once
// The points an item occupies, for framing its icon: flat lists of x, y, z triples in grid units (a
// quarter of a metre). Main thread (the shape database and the resource manager are read).
#include "core/Uuid.h"

#include <cstdint>
#include <functional>
#include <vector>

struct BlueprintVisuals;

// The mesh points of every part and joint of a creation's bodies, each placed where it sits in its
// body; plain blocks add none. Shapes the database does not hold add none either.
std::vector<float> collectCreationPoints(const BlueprintVisuals& creation);
// The same over the given shape lookups: a shape's flags and its preview points (grid units).
struct ShapePointSource {
  std::function<uint32_t(const Uuid&)> fnFlags;
  std::function<std::vector<float>(const Uuid&)> fnPoints;
};
std::vector<float> collectCreationPoints(const BlueprintVisuals& creation, const ShapePointSource& shapes);
