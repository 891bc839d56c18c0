/*
 * Builds four small vertex tables and turns them into immutable GPU buffers held in global
 * pointers, and computes look-at view matrices. A table is filled on the first call of its getter
 * and kept in a function-local static, so the create functions and other readers share the same
 * bytes. The create functions hand their table to makeImmutable, which returns null while there is
 * no resource manager, so users of the globals must expect null. Destruction goes through the same
 * manager and has to run while it still exists. makeViewMatrix touches none of this state.
 */
#include "renderer/SharedRenderPrimitives.h"

#include "Resources/BufferResource.h"
#include "Resources/ResourceManager.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/packing.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstring>

namespace rend {

BufferResource* g_pBillboardBuffer = nullptr;
BufferResource* g_pPointBuffer = nullptr;
BufferResource* g_pPartBillboardBuffer = nullptr;
BufferResource* g_pCubeVertexBufferNormal = nullptr;

namespace {

// A 20-byte vertex: position (four halves), uv (two halves), normal (four halves).
void writeHalfVertex(uint8_t* pOut, const Vec3& position, float u, float v, const Vec3& normal) {
  // Ten halves make exactly the 20-byte stride the part billboard and cube buffers are created
  // with. The fourth halves of position and normal are 0 and only fill their groups, so uv starts
  // at byte 8 and the normal at byte 12.
  const uint16_t arr[10] = {glm::packHalf1x16(position.x), glm::packHalf1x16(position.y),
                            glm::packHalf1x16(position.z), glm::packHalf1x16(0.0f),
                            glm::packHalf1x16(u),          glm::packHalf1x16(v),
                            glm::packHalf1x16(normal.x),   glm::packHalf1x16(normal.y),
                            glm::packHalf1x16(normal.z),   glm::packHalf1x16(0.0f)};
  std::memcpy(pOut, arr, 20);
}

BufferResource* makeImmutable(const void* pData, uint64_t uSize, uint32_t uStride, const char* szName) {
  ResourceManager* pManager = g_rigworkResourceManager;
  if (!pManager) return nullptr;
  return pManager->createBuffer(pData, uSize, uStride, resource::BufferType_Vertex, szName,
                                resource::BufferUsage_Immutable);
}

} // namespace

const std::array<float, 6 * 4>& getBillboardBufferData() {
  // Two triangles, counter-clockwise seen from the front: (u, v, x, y) with y up and v down.
  static const std::array<float, 6 * 4> s_data = {0.0f, 1.0f, -0.5f, -0.5f, 1.0f, 1.0f, 0.5f,  -0.5f,
                                                  1.0f, 0.0f, 0.5f,  0.5f,  0.0f, 1.0f, -0.5f, -0.5f,
                                                  1.0f, 0.0f, 0.5f,  0.5f,  0.0f, 0.0f, -0.5f, 0.5f};
  return s_data;
}

void createBillboardBuffer() {
  g_pBillboardBuffer = makeImmutable(getBillboardBufferData().data(),
                                     sizeof(float) * getBillboardBufferData().size(), 16, "BillboardBuffer");
}

const std::array<float, 128 * 4>& getPointBufferData() {
  static const std::array<float, 128 * 4> s_data = [] {
    std::array<float, 128 * 4> arr{};
    // A 64th of a full turn in radians: segment 1 runs from about 0.098 to 0.196.
    const float fStep = 0.09817477f;
    for (int i = 0; i < 64; ++i) {
      const float a0 = float(i) * fStep;
      // The last segment ends at angle 0 itself and not at 64 steps, so its end equals the first
      // segment's start bit for bit and rounding leaves no gap in the circle.
      const float a1 = i == 63 ? 0.0f : float(i + 1) * fStep;
      float* p = &arr[size_t(i) * 8];
      p[0] = 0.0f, p[1] = 0.0f, p[2] = std::cos(a0), p[3] = std::sin(a0);
      p[4] = 0.0f, p[5] = 0.0f, p[6] = std::cos(a1), p[7] = std::sin(a1);
    }
    return arr;
  }();
  return s_data;
}

const std::array<uint8_t, 240>& getPartBillboardData() {
  static const std::array<uint8_t, 240> s_data = [] {
    std::array<uint8_t, 240> arr{};
    struct V {
      float x, y, z, u, v, nz;
    };
    // Both sides span 0 to 1 in x and y and lie 0.03 apart in z. The corner order is reversed
    // between them, so that either side is counter-clockwise when seen from where its normal
    // points.
    const V vertices[12] = {{1, 1, -0.015f, 1, 0, -1}, {0, 0, -0.015f, 0, 1, -1}, {0, 1, -0.015f, 0, 0, -1},
                            {0, 0, -0.015f, 0, 1, -1}, {1, 1, -0.015f, 1, 0, -1}, {1, 0, -0.015f, 1, 1, -1},
                            {0, 1, 0.015f, 0, 0, 1},   {0, 0, 0.015f, 0, 1, 1},   {1, 1, 0.015f, 1, 0, 1},
                            {1, 0, 0.015f, 1, 1, 1},   {1, 1, 0.015f, 1, 0, 1},   {0, 0, 0.015f, 0, 1, 1}};
    for (size_t i = 0; i < 12; ++i)
      writeHalfVertex(arr.data() + i * 20, Vec3(vertices[i].x, vertices[i].y, vertices[i].z), vertices[i].u,
                      vertices[i].v, Vec3(0.0f, 0.0f, vertices[i].nz));
    return arr;
  }();
  return s_data;
}

const std::array<uint8_t, 720>& getCubeVertexNormalData() {
  static const std::array<uint8_t, 720> s_data = [] {
    std::array<uint8_t, 720> arr{};
    // Per face: six corners as signs of x, y and z, and the normal.
    struct Face {
      int8_t corners[6][3];
      Vec3 normal;
    };
    // Corners run counter-clockwise seen from outside the box. Faces share no vertices, because a
    // shared corner could carry just one normal.
    const Face faces[6] = {
        {{{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}}, Vec3(0, 0, -1)},
        {{{1, 1, -1}, {1, 1, 1}, {1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}}, Vec3(1, 0, 0)},
        {{{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}}, Vec3(-1, 0, 0)},
        {{{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}}, Vec3(0, 0, 1)},
        {{{-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}, Vec3(0, -1, 0)},
        {{{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}}, Vec3(0, 1, 0)},
    };
    size_t uVertex = 0;
    for (const Face& face : faces)
      for (const auto& corner : face.corners)
        writeHalfVertex(arr.data() + 20 * uVertex++,
                        Vec3(0.25f * corner[0], 0.25f * corner[1], 0.25f * corner[2]), 0.0f, 0.0f,
                        face.normal);
    return arr;
  }();
  return s_data;
}

void createPointBuffer() {
  g_pPointBuffer = makeImmutable(getPointBufferData().data(), sizeof(float) * getPointBufferData().size(), 16,
                                 "PointBuffer");
  // The table holds pairs of end points and not triangles, so the buffer is marked with its own
  // primitive kind. Creation may have given null.
  if (g_pPointBuffer) g_pPointBuffer->m_uPrimitiveKind = 3;
}

void createPartBillboardBuffer() {
  g_pPartBillboardBuffer =
      makeImmutable(getPartBillboardData().data(), getPartBillboardData().size(), 20, "PartBillboard");
}

BufferResource* createCubeVertexBufferNormal() {
  g_pCubeVertexBufferNormal = makeImmutable(getCubeVertexNormalData().data(),
                                            getCubeVertexNormalData().size(), 20, "CubeVertexBufferNormal");
  return g_pCubeVertexBufferNormal;
}

void destroySharedRenderPrimitives() {
  for (BufferResource** pp :
       {&g_pBillboardBuffer, &g_pPointBuffer, &g_pPartBillboardBuffer, &g_pCubeVertexBufferNormal}) {
    // Without a manager the pointers are still cleared below, so a second call finds only nulls
    // and does nothing.
    if (*pp && g_rigworkResourceManager) g_rigworkResourceManager->destroyBuffer(*pp);
    *pp = nullptr;
  }
}

Mat4 makeViewMatrix(const Vec3& position, const Vec3& direction, const Vec3& up) {
  const Vec3 f = glm::normalize(direction);
  const Vec3 u0 = glm::normalize(up);
  const Vec3 r = glm::normalize(glm::cross(f, u0));
  // The up vector given need not be perpendicular to the direction, so the camera's own up is
  // derived again from r and f.
  const Vec3 u = glm::normalize(glm::cross(r, f));
  // Rows r, u, -f: the world-to-camera rotation; the camera's own rotation is its inverse.
  glm::mat3 rotation;
  rotation[0] = Vec3(r.x, u.x, -f.x);
  rotation[1] = Vec3(r.y, u.y, -f.y);
  rotation[2] = Vec3(r.z, u.z, -f.z);
  const Quat q = glm::quat_cast(rotation);
  // The conjugate over the squared length is the inverse even where rounding left q slightly off
  // unit length.
  const Quat inverse = glm::conjugate(q) / glm::dot(q, q);
  // For position (0, 0, 5), direction (0, 0, -1) and up (0, 1, 0) the rotation is the identity and
  // the result moves the world by -5 in z, which puts the origin 5 in front of a camera looking
  // along -z.
  const glm::mat4 world = glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(inverse);
  return Mat4(glm::inverse(world));
}

} // namespace rend
