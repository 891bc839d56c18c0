#pragma once
// Rigid transforms of the physics library as the engine's 4 x 4 float matrices (column major, the
// translation in the last column).
#include "core/math/MathTypes.h"

class btTransform;

// The matrix of the rigid transform: its basis and its origin.
Mat4 getTransformMatrix(const btTransform& transform);
// The matrix of the inverse rigid transform: the transposed basis and the translation -R^T t. It
// is exact for a rigid transform (no general matrix inversion); a basis that is not a rotation
// gives the transpose, not the inverse.
Mat4 getInverseTransformMatrix(const btTransform& transform);
