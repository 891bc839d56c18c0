/*
 * Turns shape calls into pairs of coloured vertices in one of two growing arrays, and draws the
 * render array once a frame as a line list. Each immediate shape reserves its vertex range with an
 * atomic add, then fills it under a shared lock, so several threads can draw at once. Named and
 * timed shapes are only stored by their setters; render replays them through the same immediate
 * calls. swapBuffers hands the logic array to the render side and has to run while nobody draws.
 * Where a shape mutex and m_vertexLock are both held, the shape mutex is taken first.
 */
#include "renderer/DebugDrawer.h"

#include "Resources/BufferResource.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"
#include "core/memory/MemoryManager.h"
#include "core/task/ThreadContext.h"
#include "renderer/Renderer.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace rend {

DebugDrawer* DebugDrawer::s_pInstance = nullptr;

namespace {

// Compared with squared lengths, so it stands for a length of 2^-23, about 1.2e-7.
constexpr float kTiny = 1.4210855e-14f; // 2^-46
const Vec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);

// Any unit vector at a right angle to d. The cross product with X vanishes when d is parallel to
// X, so Y takes over there: d = (1, 0, 0) gives (0, 0, 1). d itself must not be near zero, as both
// products would then vanish.
Vec3 perpendicular(const Vec3& d) {
  const Vec3 c = glm::cross(d, X);
  if (glm::dot(c, c) < kTiny) return glm::normalize(glm::cross(d, Y));
  return glm::normalize(c);
}

// v rotated about the unit axis n by the angle of (sine, cosine).
Vec3 rotateAbout(const Vec3& v, const Vec3& n, float s, float c) {
  // Rodrigues' formula; it holds only for a unit n. Turning X about Z with s = 1 and c = 0 leaves
  // just the cross term, which is Y.
  return v * c + glm::cross(n, v) * s + n * glm::dot(n, v) * (1.0f - c);
}

} // namespace

uint32_t DebugDrawer::packColour(const Vec4& colour) {
  // The fraction is cut off, not rounded, so 0.5 becomes 127. Values outside 0 to 1 wrap to their
  // low byte instead of being clamped: 2.0 gives 510, stored as 254. Opaque red packs to
  // 0xFF0000FF.
  auto channel = [](float f) { return uint32_t(int64_t(f * 255.0f)) & 0xFFu; };
  return (channel(colour.r) << 24) | (channel(colour.g) << 16) | (channel(colour.b) << 8) | channel(colour.a);
}

DebugDrawer::~DebugDrawer() {
  // The buffer belongs to the resource manager, so it can only be given back while that manager
  // still exists.
  if (m_pLineBufferResource && g_rigworkResourceManager)
    g_rigworkResourceManager->destroyBuffer(m_pLineBufferResource);
  m_pLineBufferResource = nullptr;
  std::free(m_logicVertices.pVertices);
  std::free(m_renderVertices.pVertices);
  // Destroying a drawer that is not the registered one leaves the registered one reachable.
  if (s_pInstance == this) s_pInstance = nullptr;
}

// Only the logic array gets storage here. The render array starts null with capacity 0 and gets
// its storage from the first swap or from its own first reservation.
void DebugDrawer::create() {
  m_logicVertices.uCapacity = kInitialCapacity;
  m_logicVertices.pVertices = static_cast<DebugVertex*>(
      linearAllocate(__FILE__, __LINE__, size_t(kInitialCapacity) * sizeof(DebugVertex)));
  // A capacity of 0 makes the next reservation try to grow the array instead of writing through a
  // null pointer.
  if (!m_logicVertices.pVertices) m_logicVertices.uCapacity = 0;
  if (g_rigworkResourceManager)
    m_pLineBufferResource = g_rigworkResourceManager->createBuffer(
        nullptr, uint64_t(kInitialCapacity) * 16, 16, resource::BufferType_Vertex, "DebugVertexBuffer",
        resource::BufferUsage_Dynamic);
  if (!m_pLineBufferResource) RW_ASSERT_TEXT("m_pLineBufferResource");
  if (g_rigworkMaterialManager) m_pPipeline = g_rigworkMaterialManager->m_pDebugDrawerPipeline;
  // Set last, so getInstance does not hand out this drawer before its storage and buffer have been
  // set up.
  s_pInstance = this;
}

size_t DebugDrawer::getNamedArrowCount() const {
  std::lock_guard<std::mutex> lock(m_namedArrowMutex);
  return m_mapNamedArrows.size();
}

// The choice hangs on the calling thread's context. Shapes ask once when reserving and again when
// writing, so the context must not change in between, or the index would be used on the other
// array.
DebugVertexArray& DebugDrawer::arrayOfContext() {
  return tls_threadContext == ThreadContext::Render ? m_renderVertices : m_logicVertices;
}

uint32_t DebugDrawer::reserveVertices(uint32_t uCount) {
  DebugVertexArray& array = arrayOfContext();
  // The atomic add gives each caller a range of its own without a lock. With 10 vertices in use, a
  // request for 2 returns 10 and the next caller starts at 12.
  const uint32_t uOld = array.uCount.fetch_add(uCount);
  const uint64_t uNeeded = uint64_t(uOld) + uCount;
  {
    // Capacity may be changed by a growing thread, so even reading it needs the shared lock. The
    // sum is 64-bit so that it cannot wrap past the check.
    std::shared_lock<std::shared_mutex> lock(m_vertexLock);
    if (uint64_t(array.uCapacity) >= uNeeded) return uOld;
  }
  // Rounds up to a power of two strictly above the need, so growth stays rare: needing 2050 gives
  // 4096, and needing exactly 4096 gives 8192. Requests that would pass kMaxVertices fail before
  // anything is allocated.
  const uint64_t uCapacity = std::bit_ceil(uNeeded + 1);
  if (uCapacity > kMaxVertices) return kFailed;
  std::unique_lock<std::shared_mutex> lock(m_vertexLock);
  // The shared lock was released before the exclusive one was taken, so another thread may have
  // grown the array meanwhile; without this second check the array could be shrunk under it.
  if (array.uCapacity < uCapacity) {
    void* pNew = MemoryManager::reallocate(__FILE__, __LINE__, array.pVertices,
                                           size_t(uCapacity) * sizeof(DebugVertex));
    // Pointer and capacity change only after success, so they keep describing the same block.
    if (!pNew) return kFailed;
    array.pVertices = static_cast<DebugVertex*>(pNew);
    array.uCapacity = uint32_t(uCapacity);
  }
  return uOld;
}

// The caller must hold m_vertexLock and own both uFirst and uFirst + 1, since neither is checked
// here.
void DebugDrawer::writeLine(DebugVertexArray& array, uint32_t uFirst, const Vec3& a, const Vec3& b,
                            uint32_t uColor) {
  array.pVertices[uFirst] = {a.x, a.y, a.z, uColor};
  array.pVertices[uFirst + 1] = {b.x, b.y, b.z, uColor};
}

void DebugDrawer::drawLine(const Vec3& from, const Vec3& to, const Vec4& colour) {
  // Reserving comes before locking because growth takes m_vertexLock exclusively, and a thread
  // already holding it shared would block itself. The returned value is an index, not a pointer,
  // so it stays valid if another thread moves the storage before the write.
  const uint32_t uFirst = reserveVertices(2);
  if (uFirst == kFailed) return;
  DebugVertexArray& array = arrayOfContext();
  // Shared is enough for writing: ranges do not overlap, and the lock only has to keep the storage
  // from moving.
  std::shared_lock<std::shared_mutex> lock(m_vertexLock);
  writeLine(array, uFirst, from, to, packColour(colour));
}

namespace {
// The twelve edges of a box by corner numbers (bit 0 x, bit 1 y, bit 2 z): the face at minimum y,
// the face at maximum y, then the four edges parallel to y.
constexpr int kBoxEdges[12][2] = {{0, 1}, {1, 5}, {5, 4}, {4, 0}, {2, 3}, {3, 7},
                                  {7, 6}, {6, 2}, {0, 2}, {1, 3}, {5, 7}, {4, 6}};
} // namespace

void DebugDrawer::drawBox(const Vec3& min, const Vec3& max, const Vec4& colour) {
  // Sorting each component lets the caller pass any two opposite corners.
  drawOrientedBox(glm::min(min, max), glm::max(min, max), Vec3(0.0f), Quat(1, 0, 0, 0), colour);
}

// The rotation turns the box about its local origin, not its centre, and the position is added
// afterwards. A box from (0, 0, 0) to (1, 1, 1) therefore swings around its corner.
void DebugDrawer::drawOrientedBox(const Vec3& min, const Vec3& max, const Vec3& position,
                                  const Quat& rotation, const Vec4& colour) {
  const uint32_t uFirst = reserveVertices(24);
  if (uFirst == kFailed) return;
  Vec3 corners[8];
  // The bits of i choose max or min per axis: corner 5 is binary 101, so it has maximum x, minimum
  // y and maximum z. kBoxEdges relies on this numbering.
  for (int i = 0; i < 8; ++i)
    corners[i] =
        position + rotation * Vec3((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z);
  const uint32_t uColor = packColour(colour);
  DebugVertexArray& array = arrayOfContext();
  std::shared_lock<std::shared_mutex> lock(m_vertexLock);
  // Edge e fills vertices 2e and 2e + 1 of the range, so edge 11 ends at the 24th vertex.
  for (int e = 0; e < 12; ++e)
    writeLine(array, uFirst + uint32_t(e) * 2, corners[kBoxEdges[e][0]], corners[kBoxEdges[e][1]], uColor);
}

void DebugDrawer::drawArrow(const Vec3& from, const Vec3& to, const Vec4& colour) {
  const Vec3 delta = to - from;
  // An arrow without length has no direction to normalise. The test precedes the reservation
  // because reserved vertices are not given back.
  if (glm::dot(delta, delta) < kTiny) return;
  // Two vertices for the shaft and two for each of the three barbs.
  const uint32_t uFirst = reserveVertices(8);
  if (uFirst == kFailed) return;
  const Vec3 d = glm::normalize(delta);
  const Vec3 p = perpendicular(d);
  // From the tip, a barb runs 0.1 back along the shaft and 0.1 sideways, about 0.14 long at 45
  // degrees. The head keeps that size whatever the arrow's length.
  const Vec3 b = 0.1f * (p - d);
  const uint32_t uColor = packColour(colour);
  DebugVertexArray& array = arrayOfContext();
  std::shared_lock<std::shared_mutex> lock(m_vertexLock);
  writeLine(array, uFirst, from, to, uColor);
  // 10, 130 and 250 degrees in radians, spacing the barbs evenly around the shaft.
  const float arrAngles[3] = {0.17453292f, 2.268928f, 4.363323f};
  for (int i = 0; i < 3; ++i)
    writeLine(array, uFirst + 2 + uint32_t(i) * 2, to,
              to + rotateAbout(b, d, std::sin(arrAngles[i]), std::cos(arrAngles[i])), uColor);
}

void DebugDrawer::drawCircle(const Vec3& centre, float fRadius, const Vec3& normal, const Vec4& colour) {
  if (fRadius < FLT_EPSILON) return;
  // Larger circles get more segments: radius 0.1 gives 8, radius 1 gives 16, and the limit of 1024
  // is reached at about radius 127.
  const int iSegments = std::clamp(4 * int(std::round(2.0f * fRadius)) + 8, 8, 1024);
  const uint32_t uFirst = reserveVertices(uint32_t(iSegments) * 2);
  if (uFirst == kFailed) return;
  // A normal too short to normalise falls back to Z, giving a circle in the xy plane.
  const Vec3 n = glm::dot(normal, normal) < kTiny ? Z : glm::normalize(normal);
  Vec3 v = fRadius * perpendicular(n);
  const float fAngle = 6.2831855f / float(iSegments);
  // One sine and cosine serve the whole loop, since each step turns the previous spoke by the same
  // angle; 16 segments turn it by 22.5 degrees a step.
  const float s = std::sin(fAngle), c = std::cos(fAngle);
  const uint32_t uColor = packColour(colour);
  DebugVertexArray& array = arrayOfContext();
  std::shared_lock<std::shared_mutex> lock(m_vertexLock);
  for (int i = 0; i < iSegments; ++i) {
    const Vec3 next = rotateAbout(v, n, s, c);
    writeLine(array, uFirst + uint32_t(i) * 2, centre + v, centre + next, uColor);
    v = next;
  }
}

// One circle around the equator and four through the poles on z, 45 degrees apart. At radius 1
// this costs 5 circles of 16 segments, or 160 vertices.
void DebugDrawer::drawSphere(const Vec3& centre, float fRadius, const Vec4& colour) {
  for (const Vec3& n : {Z, X, Y, glm::normalize(X + Y), glm::normalize(Y - X)})
    drawCircle(centre, fRadius, n, colour);
}

// The lighter form: the equator and two pole circles at right angles, 96 vertices at radius 1.
void DebugDrawer::drawSphereOutline(const Vec3& centre, float fRadius, const Vec4& colour) {
  for (const Vec3& n : {Z, glm::normalize(X + Y), glm::normalize(Y - X)})
    drawCircle(centre, fRadius, n, colour);
}

void DebugDrawer::drawCone(const Vec3& apex, const Vec3& direction, float fLength, float fRadius,
                           const Vec4& colour) {
  if (fRadius < FLT_EPSILON) return;
  // The direction is not normalised here, so fLength is the true height only for a unit direction;
  // a direction of length 2 puts the base twice as far away.
  const Vec3 base = apex + direction * fLength;
  const Vec3 u = perpendicular(direction);
  const Vec3 axis = glm::dot(direction, direction) > 0.0f ? glm::normalize(direction) : Z;
  // u turned a quarter about the axis, so that the four side lines meet the base circle 90 degrees
  // apart.
  const Vec3 v = rotateAbout(u, axis, std::sin(1.5707964f), std::cos(1.5707964f));
  drawLine(apex, base + fRadius * u, colour);
  drawLine(apex, base - fRadius * u, colour);
  drawLine(apex, base + fRadius * v, colour);
  drawLine(apex, base - fRadius * v, colour);
  drawCircle(base, fRadius, direction, colour);
}

void DebugDrawer::drawFrustum(const Mat4& first, const Mat4& second, const Vec4& colour) {
  // first is applied before second, so the inverse of their product takes clip-space corners back
  // to world space.
  const glm::mat4 m = glm::inverse(glm::mat4(second) * glm::mat4(first));
  Vec3 corners[8];
  for (int i = 0; i < 8; ++i) {
    // Clip space here spans -1 to 1 in x and y but 0 to 1 in depth, as in Direct3D.
    const Vec4 p = m * Vec4((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : 0.0f, 1.0f);
    // The inverse of a perspective matrix leaves w different from 1, so the division is needed to
    // get world positions.
    corners[i] = Vec3(p) / p.w;
  }
  const Vec4 opaque(colour.r, colour.g, colour.b, 1.0f);
  // Corners are numbered by the same bits as above: four edges at depth 0, four at depth 1, then
  // the four joining them.
  const int arrEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                               {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (const auto& edge : arrEdges)
    drawLine(corners[edge[0]], corners[edge[1]], opaque);
}

void DebugDrawer::setNamedArrow(const std::string& sName, const Vec3& from, const Vec3& to,
                                const Vec4& colour) {
  std::lock_guard<std::mutex> lock(m_namedArrowMutex);
  m_mapNamedArrows[sName] = {from, to, colour};
}

void DebugDrawer::removeNamedArrow(const std::string& sName) {
  std::lock_guard<std::mutex> lock(m_namedArrowMutex);
  m_mapNamedArrows.erase(sName);
}

void DebugDrawer::setBox(const std::string& sName, const Vec3& min, const Vec3& max, const Vec4& colour) {
  std::lock_guard<std::mutex> lock(m_persistentMutex);
  m_mapBoxes[sName] = {min, max, colour};
}

void DebugDrawer::setOrientedBox(const std::string& sName, const Vec3& min, const Vec3& max,
                                 const Vec3& position, const Quat& rotation, const Vec4& colour) {
  std::lock_guard<std::mutex> lock(m_persistentMutex);
  m_mapOrientedBoxes[sName] = {min, max, position, rotation, colour};
}

void DebugDrawer::setLine(const std::string& sName, const Vec3& from, const Vec3& to, const Vec4& colour) {
  std::lock_guard<std::mutex> lock(m_persistentMutex);
  m_mapLines[sName] = {from, to, colour};
}

void DebugDrawer::setSphere(const std::string& sName, const Vec3& centre, float fRadius, const Vec4& colour) {
  std::lock_guard<std::mutex> lock(m_persistentMutex);
  m_mapSpheres[sName] = {centre, fRadius, colour};
}

void DebugDrawer::setAxisCross(const std::string& sName, const Vec3& point) {
  std::lock_guard<std::mutex> lock(m_persistentMutex);
  m_mapAxisCrosses[sName] = point;
}

void DebugDrawer::setAxisFrame(const std::string& sName, const Vec3& position, const Quat& rotation,
                               float fLength) {
  std::lock_guard<std::mutex> lock(m_persistentMutex);
  m_mapAxisFrames[sName] = {position, rotation, fLength};
}

// The inner scope releases m_persistentMutex before the named arrow's mutex is taken, so the two
// are not held together and need no order between them. Names that are not present are ignored.
void DebugDrawer::removeShapes(const std::string& sName) {
  {
    std::lock_guard<std::mutex> lock(m_persistentMutex);
    m_mapBoxes.erase(sName);
    m_mapOrientedBoxes.erase(sName);
    m_mapLines.erase(sName);
    m_mapSpheres.erase(sName);
    m_mapAxisCrosses.erase(sName);
    m_mapAxisFrames.erase(sName);
  }
  removeNamedArrow(sName);
}

void DebugDrawer::clearShapes() {
  {
    std::lock_guard<std::mutex> lock(m_persistentMutex);
    m_mapBoxes.clear();
    m_mapOrientedBoxes.clear();
    m_mapLines.clear();
    m_mapSpheres.clear();
    m_mapAxisCrosses.clear();
    m_mapAxisFrames.clear();
  }
  std::lock_guard<std::mutex> lock(m_namedArrowMutex);
  m_mapNamedArrows.clear();
}

// Named arrows and timed shapes have their own counts and are left out.
size_t DebugDrawer::getPersistentShapeCount() const {
  std::lock_guard<std::mutex> lock(m_persistentMutex);
  return m_mapBoxes.size() + m_mapOrientedBoxes.size() + m_mapLines.size() + m_mapSpheres.size() +
         m_mapAxisCrosses.size() + m_mapAxisFrames.size();
}

void DebugDrawer::drawTimedOrientedBox(const Vec3& min, const Vec3& max, const Vec3& position,
                                       const Quat& rotation, const Vec4& colour, float fSeconds) {
  std::lock_guard<std::mutex> lock(m_timedMutex);
  m_vecTimedOrientedBoxes.push_back({{min, max, position, rotation, colour}, fSeconds});
}

// Only stores the line. Even with fSeconds of 0 or less it is drawn by one render, because drawing
// comes before the time check.
void DebugDrawer::drawTimedLine(const Vec3& from, const Vec3& to, const Vec4& colour, float fSeconds) {
  std::lock_guard<std::mutex> lock(m_timedMutex);
  m_vecTimedLines.push_back({{from, to, colour}, fSeconds});
}

void DebugDrawer::drawTimedSphere(const Vec3& centre, float fRadius, const Vec4& colour, float fSeconds) {
  std::lock_guard<std::mutex> lock(m_timedMutex);
  m_vecTimedSpheres.push_back({{centre, fRadius, colour}, fSeconds});
}

size_t DebugDrawer::getTimedShapeCount() const {
  std::lock_guard<std::mutex> lock(m_timedMutex);
  return m_vecTimedOrientedBoxes.size() + m_vecTimedLines.size() + m_vecTimedSpheres.size();
}

void DebugDrawer::drawAxes(const Vec3& position, const Quat& rotation, float fLength) {
  drawLine(position, position + rotation * Vec3(fLength, 0.0f, 0.0f), Vec4(1, 0, 0, 1));
  drawLine(position, position + rotation * Vec3(0.0f, fLength, 0.0f), Vec4(0, 1, 0, 1));
  drawLine(position, position + rotation * Vec3(0.0f, 0.0f, fLength), Vec4(0, 0, 1, 1));
}

// Holds the mutex for the whole replay, so setters on other threads wait until it ends. The
// vertices go to the array of the caller's context, which render sets beforehand.
void DebugDrawer::drawPersistentShapes() {
  std::lock_guard<std::mutex> lock(m_persistentMutex);
  for (const auto& [sName, box] : m_mapBoxes)
    drawBox(box.min, box.max, box.colour);
  for (const auto& [sName, box] : m_mapOrientedBoxes)
    drawOrientedBox(box.min, box.max, box.position, box.rotation, box.colour);
  for (const auto& [sName, line] : m_mapLines)
    drawLine(line.from, line.to, line.colour);
  for (const auto& [sName, sphere] : m_mapSpheres)
    drawSphere(sphere.centre, sphere.fRadius, sphere.colour);
  for (const auto& [sName, point] : m_mapAxisCrosses)
    drawAxes(point, Quat(1, 0, 0, 0), 1.0f);
  for (const auto& [sName, frame] : m_mapAxisFrames)
    drawAxes(frame.position, frame.rotation, frame.fLength);
}

namespace {
// Calls fnDraw for every record, takes the frame time off its seconds and drops, the last record
// moving into its place, every record whose seconds are no longer above 0.
template <typename Record, typename Draw>
void ageTimed(std::vector<Record>& vecRecords, float fDt, Draw fnDraw) {
  // No increment here: after a removal, slot i holds the former last record, which still has to be
  // drawn and aged in this pass. With 0.5 seconds and frames of 0.25, a record is drawn twice and
  // then dropped.
  for (size_t i = 0; i < vecRecords.size();) {
    fnDraw(vecRecords[i]);
    vecRecords[i].fSeconds -= fDt;
    if (vecRecords[i].fSeconds > 0.0f) {
      ++i;
      continue;
    }
    vecRecords[i] = vecRecords.back();
    vecRecords.pop_back();
  }
}
} // namespace

void DebugDrawer::drawTimedShapes(float fDt) {
  std::lock_guard<std::mutex> lock(m_timedMutex);
  ageTimed(m_vecTimedOrientedBoxes, fDt, [&](const TimedOrientedBox& r) {
    drawOrientedBox(r.box.min, r.box.max, r.box.position, r.box.rotation, r.box.colour);
  });
  ageTimed(m_vecTimedLines, fDt,
           [&](const TimedLine& r) { drawLine(r.line.from, r.line.to, r.line.colour); });
  ageTimed(m_vecTimedSpheres, fDt,
           [&](const TimedSphere& r) { drawSphere(r.sphere.centre, r.sphere.fRadius, r.sphere.colour); });
}

// Pointers and capacities are exchanged without a lock, hence the need for no concurrent drawing.
// The counts are moved by load and store because atomics cannot be swapped with std::swap.
void DebugDrawer::swapBuffers() {
  std::swap(m_logicVertices.pVertices, m_renderVertices.pVertices);
  std::swap(m_logicVertices.uCapacity, m_renderVertices.uCapacity);
  const uint32_t uCount = m_logicVertices.uCount.load();
  m_logicVertices.uCount.store(m_renderVertices.uCount.load());
  m_renderVertices.uCount.store(uCount);
}

void DebugDrawer::render(float fDt, Renderer& renderer, TextureResource* pTexture) {
  {
    std::lock_guard<std::mutex> lock(m_namedArrowMutex);
    // Drawn in the calling thread's own context, outside the scope below. If that context is not
    // Render, the arrows land in the logic array and show only after the next swap.
    for (const auto& [sName, arrow] : m_mapNamedArrows)
      drawArrow(arrow.from, arrow.to, arrow.colour);
  }
  {
    // The kept and timed shapes go into the array drawn below, so that they show in this frame.
    ThreadContextScope context(ThreadContext::Render);
    drawPersistentShapes();
    drawTimedShapes(fDt);
  }
  const uint32_t uCount = m_renderVertices.uCount.load();
  // A failed growth can leave the count above the capacity; drawing then would read past the
  // storage.
  if (uCount != 0 && m_renderVertices.uCapacity >= uCount && m_pLineBufferResource) {
    // Sized by capacity, not count, so the GPU buffer is remade only when the array has outgrown
    // it. A capacity of 4096 needs 65536 bytes.
    const uint64_t uBytes = uint64_t(m_renderVertices.uCapacity) * 16;
    if (m_pLineBufferResource->getBufferSize() < uBytes) {
      if (!g_rigworkResourceManager ||
          !g_rigworkResourceManager->recreateBuffer(m_pLineBufferResource, nullptr, uBytes, 16, 0,
                                                    resource::BufferUsage_Dynamic))
        return;
    }
    if (m_pPipeline) {
      renderer.bindShaders(m_pPipeline, false);
      renderer.setPixelTexture(pTexture, 0);
      m_pLineBufferResource->writeData(m_renderVertices.pVertices, uint64_t(uCount) * 16);
      renderer.forgetBoundBuffers();
      m_pLineBufferResource->m_uPrimitiveKind = 3;
      renderer.setVertexBuffer(m_pLineBufferResource);
      renderer.drawVertices(uCount, 0);
      renderer.setTopology(0);
      renderer.clearPixelTexture(0);
      renderer.forgetBoundBuffers();
    } else {
      RW_ASSERT_TEXT("pPipeline");
    }
  }
  // Only the count is reset; the storage stays for reuse and goes to the logic side at the next
  // swap.
  m_renderVertices.uCount.store(0);
}

} // namespace rend
