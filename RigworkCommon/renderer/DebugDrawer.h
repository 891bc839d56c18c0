#pragma once
// The debug drawer: coloured world-space lines for editors, tools and diagnostics (lines, boxes,
// oriented boxes, arrows, circles, spheres, cones, camera frustums, and arrows kept by name until
// removed). Immediate mode: every line lives one frame, except the shapes kept by name (boxes,
// oriented boxes, lines, spheres, axis crosses and axis frames, drawn every frame until removed) and
// the timed ones (oriented boxes, lines and spheres, drawn every frame until their seconds have run
// out). Any thread may draw; lines drawn in thread
// context 5 (the render side, set while the render scene collects) go straight to the render array,
// all others to the logic array, which the per-frame swap after the game state's update hands to
// the render side. Drawn once a frame as one line list.
//
// The render state manager makes and initialises the one drawer and destroys it at shutdown.
#include "core/math/MathTypes.h"
#include "renderer/WorldLabels.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

class BufferResource;
class TextureResource;
struct Pipeline;

namespace rend {

class Renderer;

// 16 bytes: position, then the colour word (red in bits 24-31 ... alpha 0-7).
struct DebugVertex {
  float x, y, z;
  uint32_t uColor;
};
static_assert(sizeof(DebugVertex) == 16);

struct DebugVertexArray {
  DebugVertex* pVertices = nullptr;
  uint32_t uCapacity = 0;
  std::atomic<uint32_t> uCount{0};
};

class DebugDrawer {
public:
  static constexpr uint32_t kInitialCapacity = 2048;
  static constexpr uint32_t kMaxVertices = 0x800000;
  static constexpr uint32_t kFailed = 0xFFFFFFFFu;

  DebugDrawer() = default;
  ~DebugDrawer();
  DebugDrawer(const DebugDrawer&) = delete;
  DebugDrawer& operator=(const DebugDrawer&) = delete;

  // The drawer made by the render state manager (null before create and after destruction).
  static DebugDrawer* getInstance() { return s_pInstance; }

  // The logic array's storage, the GPU buffer and the pipeline.
  void create();

  void drawLine(const Vec3& from, const Vec3& to, const Vec4& colour);
  void drawBox(const Vec3& min, const Vec3& max, const Vec4& colour);
  void drawOrientedBox(const Vec3& min, const Vec3& max, const Vec3& position, const Quat& rotation,
                       const Vec4& colour);
  void drawArrow(const Vec3& from, const Vec3& to, const Vec4& colour);
  void drawCircle(const Vec3& centre, float fRadius, const Vec3& normal, const Vec4& colour);
  void drawSphere(const Vec3& centre, float fRadius, const Vec4& colour);
  void drawSphereOutline(const Vec3& centre, float fRadius, const Vec4& colour);
  void drawCone(const Vec3& apex, const Vec3& direction, float fLength, float fRadius, const Vec4& colour);
  // The frustum of a camera given its view (first) and projection (second) matrices.
  void drawFrustum(const Mat4& first, const Mat4& second, const Vec4& colour);
  void setNamedArrow(const std::string& sName, const Vec3& from, const Vec3& to, const Vec4& colour);
  void removeNamedArrow(const std::string& sName);

  // Shapes kept under a name until removed, drawn by every render in its own frame; setting a name
  // again replaces that kind's shape of the name. Axis crosses and frames colour their x, y and z
  // lines red, green and blue.
  void setBox(const std::string& sName, const Vec3& min, const Vec3& max, const Vec4& colour);
  void setOrientedBox(const std::string& sName, const Vec3& min, const Vec3& max, const Vec3& position,
                      const Quat& rotation, const Vec4& colour);
  void setLine(const std::string& sName, const Vec3& from, const Vec3& to, const Vec4& colour);
  void setSphere(const std::string& sName, const Vec3& centre, float fRadius, const Vec4& colour);
  // Unit lines from the point along x, y and z.
  void setAxisCross(const std::string& sName, const Vec3& point);
  // Lines of the length from the position along the rotated x, y and z axes.
  void setAxisFrame(const std::string& sName, const Vec3& position, const Quat& rotation, float fLength);
  // Every kept shape of the name, of every kind, the named arrow included.
  void removeShapes(const std::string& sName);
  // Every kept shape and named arrow.
  void clearShapes();
  size_t getPersistentShapeCount() const;

  // Shapes drawn by every render until the frame times it was given add up to their seconds: a
  // shape with 0.05 s left is drawn once more in a frame of 0.05 s and then dropped.
  void drawTimedOrientedBox(const Vec3& min, const Vec3& max, const Vec3& position, const Quat& rotation,
                            const Vec4& colour, float fSeconds);
  void drawTimedLine(const Vec3& from, const Vec3& to, const Vec4& colour, float fSeconds);
  void drawTimedSphere(const Vec3& centre, float fRadius, const Vec4& colour, float fSeconds);
  size_t getTimedShapeCount() const;

  // The first reserved vertex in the calling context's array, or kFailed when it cannot grow.
  uint32_t reserveVertices(uint32_t uCount);
  // Main thread, right after the game state's update, while nothing draws.
  void swapBuffers();
  // Once a frame, after the forward queues: the kept and the timed shapes into the render array
  // (each timed shape's seconds then less the frame time), the render array as one line list (the
  // texture at pixel slot 0), then emptied.
  void render(float fDt, Renderer& renderer, TextureResource* pTexture);

  const DebugVertexArray& getLogicVertices() const { return m_logicVertices; }
  const DebugVertexArray& getRenderVertices() const { return m_renderVertices; }
  BufferResource* getLineBuffer() const { return m_pLineBufferResource; }
  size_t getNamedArrowCount() const;

  // The colour word of a float colour.
  static uint32_t packColour(const Vec4& colour);

  // The frame's world labels: the main loop destroys them right after swapBuffers, and callers
  // add the new frame's (main thread).
  WidgetList& getWorldLabels() { return m_worldLabels; }

private:
  DebugVertexArray& arrayOfContext();
  void writeLine(DebugVertexArray& array, uint32_t uFirst, const Vec3& a, const Vec3& b, uint32_t uColor);
  void drawAxes(const Vec3& position, const Quat& rotation, float fLength);
  void drawPersistentShapes();
  void drawTimedShapes(float fDt);

  static DebugDrawer* s_pInstance;
  mutable std::mutex m_namedArrowMutex;
  struct NamedArrow {
    Vec3 from, to;
    Vec4 colour;
  };
  std::map<std::string, NamedArrow> m_mapNamedArrows;

  struct Box {
    Vec3 min, max;
    Vec4 colour;
  };
  struct OrientedBox {
    Vec3 min, max, position;
    Quat rotation;
    Vec4 colour;
  };
  struct Line {
    Vec3 from, to;
    Vec4 colour;
  };
  struct Sphere {
    Vec3 centre;
    float fRadius;
    Vec4 colour;
  };
  struct AxisFrame {
    Vec3 position;
    Quat rotation;
    float fLength;
  };
  mutable std::mutex m_persistentMutex;
  std::map<std::string, Box> m_mapBoxes;
  std::map<std::string, OrientedBox> m_mapOrientedBoxes;
  std::map<std::string, Line> m_mapLines;
  std::map<std::string, Sphere> m_mapSpheres;
  std::map<std::string, Vec3> m_mapAxisCrosses;
  std::map<std::string, AxisFrame> m_mapAxisFrames;

  // Each record ends with its seconds left.
  struct TimedOrientedBox {
    OrientedBox box;
    float fSeconds;
  };
  struct TimedLine {
    Line line;
    float fSeconds;
  };
  struct TimedSphere {
    Sphere sphere;
    float fSeconds;
  };
  mutable std::mutex m_timedMutex;
  std::vector<TimedOrientedBox> m_vecTimedOrientedBoxes;
  std::vector<TimedLine> m_vecTimedLines;
  std::vector<TimedSphere> m_vecTimedSpheres;
  std::shared_mutex m_vertexLock;
  DebugVertexArray m_logicVertices;
  DebugVertexArray m_renderVertices;
  const Pipeline* m_pPipeline = nullptr;
  BufferResource* m_pLineBufferResource = nullptr;
  WidgetList m_worldLabels;
};

} // namespace rend
