#pragma once
// The frame of a part in its body's grid, shared by the drives that push or turn a body at a part.
#include <LinearMath/btTransform.h>

class ChildShape;

// The basis of the part's axes (x, z x x, z), the origin at its cell plus its turned centre (metres).
btTransform partLocalTransform(const ChildShape& shape);
