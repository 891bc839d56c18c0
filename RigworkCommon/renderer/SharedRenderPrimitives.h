#pragma once
// Small vertex buffers many renderables share and the view-matrix builder of every pass with a
// camera of its own (cube-map faces, shadow views, impostor and preview views).
//
// - "BillboardBuffer": the billboard quad, 6 vertices of u, v, x, y (x and y from -0.5 to 0.5).
// - "PointBuffer": a unit circle of 64 line segments (128 vertices of u, v, x, y; line list).
// - "PartBillboard": a double-sided unit quad, 12 vertices of half-float position, uv and normal.
// - "CubeVertexBufferNormal": the box -0.25..0.25 as 36 vertices with face normals.
// The render state manager creates them once at initialisation, "BillboardBuffer" first, and
// destroys them at its shutdown. Main thread.
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>

class BufferResource;

namespace rend {

extern BufferResource* g_pBillboardBuffer;
extern BufferResource* g_pPointBuffer;
extern BufferResource* g_pPartBillboardBuffer;
extern BufferResource* g_pCubeVertexBufferNormal;

void createBillboardBuffer();
void createPointBuffer();
void createPartBillboardBuffer();
BufferResource* createCubeVertexBufferNormal();
// Destroys the four buffers (those that exist) and clears the globals.
void destroySharedRenderPrimitives();

// The vertex tables as the buffers hold them.
const std::array<float, 6 * 4>& getBillboardBufferData();
const std::array<float, 128 * 4>& getPointBufferData();
const std::array<uint8_t, 240>& getPartBillboardData();
const std::array<uint8_t, 720>& getCubeVertexNormalData();

// The view matrix of a camera at the position looking along the direction with the up vector
// (any lengths): a right-handed look-at; an up vector parallel to the direction gives no valid
// matrix.
Mat4 makeViewMatrix(const Vec3& position, const Vec3& direction, const Vec3& up);

} // namespace rend
