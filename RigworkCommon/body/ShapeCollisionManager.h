#pragma once
// Pooled physics collision shapes of blocks and parts: equal parameters share one shape, which is
// freed when its last user gives it back. Any thread may take and give back shapes.
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

class btCollisionShape;

// Kind codes of pooled shapes.
namespace CollisionShapeKind {
enum : uint32_t { Box = 0, Cylinder = 1, Slant = 2, Sphere = 3, Hull = 4, None = 5 };
}

struct CollisionShapeHandle {
  uint32_t m_uKind = CollisionShapeKind::None;
  btCollisionShape* m_pShape = nullptr;
};

class ShapeCollisionManager {
public:
  ShapeCollisionManager();
  ~ShapeCollisionManager();
  ShapeCollisionManager(const ShapeCollisionManager&) = delete;
  ShapeCollisionManager& operator=(const ShapeCollisionManager&) = delete;

  // Sizes in cells (0.25 m).
  CollisionShapeHandle getBoxShape(const Vec3i& size);
  CollisionShapeHandle getCylinderShape(float fRadius, float fHalfDepth, float fMargin, int32_t iAxis);
  CollisionShapeHandle getSlantShape(const Vec3i& size, int32_t iBack, int32_t iBottom);
  CollisionShapeHandle getSphereShape(float fRadius);
  CollisionShapeHandle getHullShape(const std::vector<Vec3>& vecPoints, float fMargin,
                                    const std::string& sName);
  void releaseShape(uint32_t uKind, btCollisionShape* pShape);

  // Users of a pooled shape (0 when it is not pooled).
  uint32_t getUseCount(const btCollisionShape* pShape) const;

private:
  struct Entry {
    btCollisionShape* m_pShape = nullptr;
    uint32_t m_uUses = 0;
  };
  using Key = std::tuple<uint32_t, std::vector<float>, std::string>;
  CollisionShapeHandle acquire(uint32_t uKind, std::vector<float> vecParams, const std::string& sName);

  mutable std::mutex m_mutex;
  std::map<Key, Entry> m_mapShapes;
};

extern ShapeCollisionManager* g_rigworkShapeCollisionManager;
