/*
 * Works out size, local centre and mass for the box, cylinder, hull, sphere and slant shapes, and
 * borrows their physics shapes from a shared pool on demand. Constructors only store parameters;
 * the first getCollisionShape call goes through the virtual acquirePooled to the manager and keeps
 * the returned handle. A resize marks that handle stale, so the next call gives it back before
 * taking another. The destructor returns whatever is still held.
 */
#include "body/Shape.h"

#include "body/ShapeCollisionManager.h"
#include "core/Assert.h"

#include <algorithm>

namespace {
constexpr float kMassFloor = 1e-5f;
// Multiplies as floats, so a large size cannot overflow an integer product before the mass is
// scaled.
float cells(const Vec3i& s) { return float(s.x) * float(s.y) * float(s.z); }
} // namespace

Shape::Shape(const Uuid& uuid, uint32_t uColor, float fDensity, float fRestitution, float fFriction)
    : m_uuid(uuid), m_uColor(uColor), m_fDensity(fDensity), m_fRestitution(fRestitution),
      m_fFriction(fFriction) {}

Shape::~Shape() {
  // A compound still holding the physics shape would point at a shape given back below.
  if (getIsInCompound()) RW_ASSERT_TEXT("!getIsInCompound()");
  // The derived part is already gone here, which is fine because releasing needs only the handle
  // kept in the base class.
  releasePooled();
}

void Shape::releasePooled() const {
  // With no manager left there is nowhere to return the handle, so it is simply dropped.
  if (m_pooled.m_pShape && g_rigworkShapeCollisionManager)
    g_rigworkShapeCollisionManager->releaseShape(m_pooled);
  // Emptying the handle keeps a second call from returning the same use twice.
  m_pooled = PooledCollisionShape{};
  m_bDirty = false;
}

btCollisionShape* Shape::getCollisionShape() const {
  // Release comes before acquire because the handle is the only record of the old use; overwriting
  // it would leave that use unreturned.
  if (m_pooled.m_pShape && m_bDirty) releasePooled();
  if (m_pooled.m_pShape) return m_pooled.m_pShape;
  // A shape in a compound must already have its physics shape.
  if (getIsInCompound()) RW_ASSERT_TEXT("!getIsInCompound()");
  // The acquirePooled overrides use the manager unchecked and rely on this test.
  if (!g_rigworkShapeCollisionManager) return nullptr;
  const PooledCollisionShape h = acquirePooled();
  // A shape the pool could not build is not held: nothing to give back, and the next ask retries.
  if (h.m_pShape) m_pooled = h;
  m_bDirty = false;
  return m_pooled.m_pShape;
}

uint8_t Shape::getSubType() const {
  // The build type decides, not the class: a box or slant made as a part gets 32.
  switch (m_eShapeType) {
  case ShapeType_Block:
    return 31;
  case ShapeType_Slant:
    return 40;
  default:
    return 32;
  }
}

int32_t Shape::getCellCount() const {
  if (m_eShapeType == ShapeType_Part) return 1;
  return m_size.x * m_size.y * m_size.z;
}

BoxShape::BoxShape(const Uuid& uuid, uint32_t uColor, const Vec3i& size, float fDensity, bool bBlock,
                   float fRestitution, float fFriction)
    : Shape(uuid, uColor, fDensity, fRestitution, fFriction), m_bBlock(bBlock) {
  m_eShapeType = bBlock ? ShapeType_Block : ShapeType_Part;
  m_size = size;
  // A cell is 0.25 m wide, so 64 cells make a cubic metre: 4x4x4 cells at density 500 weigh 500
  // kg.
  m_fMass = std::max(fDensity * cells(size) / 64.0f, kMassFloor);
  m_vCentre = Vec3(size) * (kCellSize * 0.5f);
}

void BoxShape::setSize(const Vec3i& size) {
  m_size = size;
  m_uFaceMask = ShapeBox::kAllFaces;
  // Must stay the same formula as in the constructor, or a resized block would weigh differently
  // from one built at that size.
  m_fMass = std::max(m_fDensity * cells(size) / 64.0f, kMassFloor);
  m_vCentre = Vec3(size) * (kCellSize * 0.5f);
  // Nothing is rebuilt here, so several resizes in a row cost one new acquire at the next ask.
  markResized();
}

PooledCollisionShape BoxShape::acquirePooled() const {
  return g_rigworkShapeCollisionManager->acquireBox(m_size);
}

CylinderShape::CylinderShape(const Uuid& uuid, uint32_t uColor, int32_t iDiameter, int32_t iDepth,
                             float fMargin, int32_t iAxis, float fDensity, float fRestitution,
                             float fFriction)
    : Shape(uuid, uColor, fDensity, fRestitution, fFriction), m_iAxis(iAxis),
      m_fRadius(float(iDiameter) * 0.5f), m_fHalfDepth(float(iDepth) * 0.5f), m_fMargin(fMargin) {
  Vec3i size(iDiameter, iDiameter, iDiameter);
  // An axis outside 0 to 2 leaves the bounds a cube of the diameter.
  if (iAxis >= 0 && iAxis < 3) size[iAxis] = iDepth;
  m_size = size;
  m_vCentre = Vec3(size) * (kCellSize * 0.5f);
  // The factor is pi/64, turning radius squared times depth from cells into cubic metres: diameter
  // 2, depth 4 and density 1 give about 0.196 kg.
  m_fMass = std::max(float(iDepth) * fDensity * m_fRadius * (m_fRadius * 0.049087387f), kMassFloor);
}

PooledCollisionShape CylinderShape::acquirePooled() const {
  return g_rigworkShapeCollisionManager->acquireCylinder(m_fRadius, m_fHalfDepth, m_fMargin, m_iAxis);
}

HullShape::HullShape(const Uuid& uuid, uint32_t uColor, const Vec3i& size, float fMargin,
                     const std::vector<Vec3>& vecPoints, float fDensity, float fRestitution, float fFriction)
    : Shape(uuid, uColor, fDensity, fRestitution, fFriction), m_fMargin(fMargin), m_vecPoints(vecPoints) {
  m_size = size;
  m_vCentre = Vec3(size) * (kCellSize * 0.5f);
  // The factor is 0.75/64: a hull is weighed as three quarters of its bounding box, whatever its
  // points enclose.
  m_fMass = std::max(fDensity * cells(size) * 0.01171875f, kMassFloor);
}

PooledCollisionShape HullShape::acquirePooled() const {
  return g_rigworkShapeCollisionManager->acquireHull(m_fMargin, m_vecPoints, m_uuid.toString());
}

SphereShape::SphereShape(const Uuid& uuid, uint32_t uColor, int32_t iDiameter, float fDensity,
                         float fRestitution, float fFriction)
    : Shape(uuid, uColor, fDensity, fRestitution, fFriction), m_fRadius(float(iDiameter) * 0.5f) {
  m_size = Vec3i(iDiameter, iDiameter, iDiameter);
  m_vCentre = Vec3(m_size) * (kCellSize * 0.5f);
  const float d = float(iDiameter), r = d * 0.125f;
  // The factors after 4/3 pi multiply to (d/8) cubed, the radius in metres cubed. For d = 4 that
  // is 0.125, so the volume is about 0.52 cubic metres.
  m_fMass = std::max(fDensity * 4.1887903f * (r * 0.0625f) * (d * 0.25f * d), kMassFloor);
}

PooledCollisionShape SphereShape::acquirePooled() const {
  return g_rigworkShapeCollisionManager->acquireSphere(m_fRadius);
}

SlantShape::SlantShape(const Uuid& uuid, uint32_t uColor, const Vec3i& size, float fDensity, bool bPart,
                       float fRestitution, float fFriction, int32_t iBack, int32_t iBottom)
    : Shape(uuid, uColor, fDensity, fRestitution, fFriction), m_bPart(bPart), m_iAxisB(iBack),
      m_iAxisA(iBottom) {
  m_eShapeType = bPart ? ShapeType_Part : ShapeType_Slant;
  m_size = size;
  if (!bPart) m_uFaceMask = ShapeBox::kSlantFaces;
  m_vCentre = Vec3(size) * (kCellSize * 0.5f);
  // Dividing by 128 instead of 64 gives the wedge half the mass of its full box.
  m_fMass = std::max(fDensity * cells(size) / 128.0f, kMassFloor);
}

void SlantShape::setSize(const Vec3i& size) {
  m_size = size;
  m_uFaceMask = m_bPart ? ShapeBox::kAllFaces : ShapeBox::kSlantFaces;
  m_fMass = std::max(m_fDensity * cells(size) / 128.0f, kMassFloor);
  m_vCentre = Vec3(size) * (kCellSize * 0.5f);
  markResized();
}

PooledCollisionShape SlantShape::acquirePooled() const {
  // The bottom axis goes first here, while the constructor takes the back first.
  return g_rigworkShapeCollisionManager->acquireSlant(m_size, m_iAxisA, m_iAxisB);
}
