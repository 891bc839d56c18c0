#include "body/Shape.h"

#include "body/ShapeCollisionManager.h"

#include <algorithm>

namespace {
constexpr float kMassFloor = 1e-5f;
float cells(const Vec3i& s) { return float(s.x) * float(s.y) * float(s.z); }
} // namespace

Shape::Shape(const Uuid& uuid, uint32_t uColor, float fDensity, float fRestitution, float fFriction)
    : m_uuid(uuid), m_uColor(uColor), m_fDensity(fDensity), m_fRestitution(fRestitution),
      m_fFriction(fFriction) {}

Shape::~Shape() {
  if (m_pCollisionShape && g_rigworkShapeCollisionManager)
    g_rigworkShapeCollisionManager->releaseShape({m_uCollisionKind, m_pCollisionShape});
}

void Shape::setPooled(uint32_t uKind, btCollisionShape* pShape) {
  m_uCollisionKind = uKind;
  m_pCollisionShape = pShape;
}

BoxShape::BoxShape(const Uuid& uuid, uint32_t uColor, const Vec3i& size, float fDensity, bool bBlock,
                   float fRestitution, float fFriction)
    : Shape(uuid, uColor, fDensity, fRestitution, fFriction), m_bBlock(bBlock) {
  m_sizeInCells = size;
  m_fMass = std::max(fDensity * cells(size) / 64.0f, kMassFloor);
  m_localCenter = Vec3(size) * (kCellSize * 0.5f);
  if (g_rigworkShapeCollisionManager) {
    const CollisionShapeHandle h = g_rigworkShapeCollisionManager->acquireBox(size);
    setPooled(h.m_uKind, h.m_pShape);
  }
}

CylinderShape::CylinderShape(const Uuid& uuid, uint32_t uColor, int32_t iDiameter, int32_t iDepth,
                             float fMargin, int32_t iAxis, float fDensity, float fRestitution,
                             float fFriction)
    : Shape(uuid, uColor, fDensity, fRestitution, fFriction), m_iAxis(iAxis),
      m_fRadius(float(iDiameter) * 0.5f), m_fHalfDepth(float(iDepth) * 0.5f), m_fMargin(fMargin) {
  Vec3i size(iDiameter, iDiameter, iDiameter);
  if (iAxis >= 0 && iAxis < 3) size[iAxis] = iDepth;
  m_sizeInCells = size;
  m_localCenter = Vec3(size) * (kCellSize * 0.5f);
  m_fMass = std::max(float(iDepth) * fDensity * m_fRadius * (m_fRadius * 0.049087387f), kMassFloor);
  if (g_rigworkShapeCollisionManager) {
    const CollisionShapeHandle h =
        g_rigworkShapeCollisionManager->acquireCylinder(m_fRadius, m_fHalfDepth, m_fMargin, iAxis);
    setPooled(h.m_uKind, h.m_pShape);
  }
}

HullShape::HullShape(const Uuid& uuid, uint32_t uColor, const Vec3i& size, float fMargin,
                     const std::vector<Vec3>& vecPoints, float fDensity, float fRestitution, float fFriction)
    : Shape(uuid, uColor, fDensity, fRestitution, fFriction) {
  m_sizeInCells = size;
  m_localCenter = Vec3(size) * (kCellSize * 0.5f);
  m_fMass = std::max(fDensity * cells(size) * 0.01171875f, kMassFloor);
  if (g_rigworkShapeCollisionManager) {
    const CollisionShapeHandle h =
        g_rigworkShapeCollisionManager->acquireHull(fMargin, vecPoints, uuid.toString());
    setPooled(h.m_uKind, h.m_pShape);
  }
}

SphereShape::SphereShape(const Uuid& uuid, uint32_t uColor, int32_t iDiameter, float fDensity,
                         float fRestitution, float fFriction)
    : Shape(uuid, uColor, fDensity, fRestitution, fFriction) {
  m_sizeInCells = Vec3i(iDiameter, iDiameter, iDiameter);
  m_localCenter = Vec3(m_sizeInCells) * (kCellSize * 0.5f);
  const float d = float(iDiameter), r = d * 0.125f;
  m_fMass = std::max(fDensity * 4.1887903f * (r * 0.0625f) * (d * 0.25f * d), kMassFloor);
  if (g_rigworkShapeCollisionManager) {
    const CollisionShapeHandle h = g_rigworkShapeCollisionManager->acquireSphere(float(iDiameter) * 0.5f);
    setPooled(h.m_uKind, h.m_pShape);
  }
}

SlantShape::SlantShape(const Uuid& uuid, uint32_t uColor, const Vec3i& size, float fDensity, bool bPart,
                       float fRestitution, float fFriction, int32_t iBack, int32_t iBottom)
    : Shape(uuid, uColor, fDensity, fRestitution, fFriction), m_bPart(bPart), m_iBack(iBack),
      m_iBottom(iBottom) {
  m_sizeInCells = size;
  m_localCenter = Vec3(size) * (kCellSize * 0.5f);
  m_fMass = std::max(fDensity * cells(size) / 128.0f, kMassFloor);
  if (g_rigworkShapeCollisionManager) {
    const CollisionShapeHandle h = g_rigworkShapeCollisionManager->acquireSlant(size, iBottom, iBack);
    setPooled(h.m_uKind, h.m_pShape);
  }
}
