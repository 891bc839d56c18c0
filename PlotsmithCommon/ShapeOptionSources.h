#pragma once
// The data view's choices that come from the shape database: "physicsMaterial" (the material id
// manager's names) and "rotationSet" (the shape manager's rotation set names), each in name order
// and empty while its manager does not exist. The editor kit cannot see those managers, so every
// program that shows data views registers these at start-up.

namespace plotsmith {

void registerShapeOptionSources();
// Whether both sources are registered (the start-up check).
bool hasShapeOptionSources();

} // namespace plotsmith
