// Geometry and placement facts of a uuid: cell sizes, bounds, mass, pooled collision shapes,
// rotation axes and the colour that stands for its kind.
#include "shape/ShapeManager.h"

#include "body/Shape.h"
#include "body/ShapeCollisionManager.h"
#include "core/Assert.h"

#include <algorithm>

namespace {

// Unpacks 0xRRGGBB with red in the highest byte and alpha fixed at 1: for 0xCA5D1F the red byte is
// 202, so red becomes 202 / 255, about 0.79.
Color colorFromHex(uint32_t uRgb) {
  return Color{float((uRgb >> 16) & 0xFF) / 255.0f, float((uRgb >> 8) & 0xFF) / 255.0f,
               float(uRgb & 0xFF) / 255.0f, 1.0f};
}

// Builds the temporary collision shape of a definition (box, cylinder, hull, sphere; slant too
// when bWithSlant), null for any other kind.
std::unique_ptr<Shape> temporaryShape(const ShapeDefinition& e, bool bWithSlant) {
  // The first matching flag wins, so a definition that carries two collision flags becomes the
  // earlier kind. For a cylinder m_size is not a box: x is the diameter, y the length and z the
  // number of the axis.
  const uint32_t f = e.m_uFlags;
  if (f & ShapeFlag::BoxCollision)
    return std::make_unique<BoxShape>(e.m_uuid, e.m_uColor, e.m_size, e.m_fDensity,
                                      (f & ShapeFlag::Block) != 0, e.m_fRestitution, e.m_fFriction);
  if (f & ShapeFlag::CylinderCollision)
    return std::make_unique<CylinderShape>(e.m_uuid, e.m_uColor, e.m_size.x, e.m_size.y, e.m_fMargin,
                                           e.m_size.z, e.m_fDensity, e.m_fRestitution, e.m_fFriction);
  if (f & ShapeFlag::HullCollision)
    return std::make_unique<HullShape>(e.m_uuid, e.m_uColor, e.m_size, e.m_fMargin, e.m_hullPoints,
                                       e.m_fDensity, e.m_fRestitution, e.m_fFriction);
  if (f & ShapeFlag::SphereCollision)
    return std::make_unique<SphereShape>(e.m_uuid, e.m_uColor, e.m_size.x, e.m_fDensity, e.m_fRestitution,
                                         e.m_fFriction);
  if (bWithSlant && (f & ShapeFlag::SlantCollision))
    return std::make_unique<SlantShape>(e.m_uuid, e.m_uColor, e.m_size, e.m_fDensity,
                                        (f & ShapeFlag::Slant) == 0, e.m_fRestitution, e.m_fFriction,
                                        Axis_NegZ, Axis_NegY);
  return nullptr;
}

} // namespace

Vec3i ShapeManager::getShapeCellSize(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  if (!p) return Vec3i();
  const uint32_t f = p->m_uFlags;
  if (f & (ShapeFlag::BoxCollision | ShapeFlag::HullCollision | ShapeFlag::SlantCollision)) return p->m_size;
  if (f & ShapeFlag::SphereCollision) return Vec3i(p->m_size.x, p->m_size.x, p->m_size.x);
  if (f & ShapeFlag::CylinderCollision) {
    const int32_t d = p->m_size.x, h = p->m_size.y;
    // The axis number picks the component that takes the length, and the other two take the
    // diameter: m_size (3, 1, 2) gives (3, 3, 1). Any other axis number yields the default size,
    // as an unknown uuid does.
    switch (p->m_size.z) {
    case 0:
      return Vec3i(h, d, d);
    case 1:
      return Vec3i(d, h, d);
    case 2:
      return Vec3i(d, d, h);
    default:
      return Vec3i();
    }
  }
  return Vec3i();
}

std::pair<Vec3i, uint8_t> ShapeManager::getShapeBounds(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  if (!p) return {Vec3i(), 63};
  // Slants are left out here, so a slant reports a default size beside its own sticky sides;
  // getShapeCellSize does give a slant's size.
  std::unique_ptr<Shape> pShape = temporaryShape(*p, false);
  return {pShape ? pShape->getSizeInCells() : Vec3i(), p->m_uStickySides};
}

std::pair<Mat3, Vec3> ShapeManager::getCollisionOffsetTransform(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  if (!p) return {Mat3(1.0f), Vec3(0.0f)};
  std::unique_ptr<Shape> pShape = temporaryShape(*p, true);
  // The rotation is the identity for each kind; only the centre depends on the shape, and it is
  // copied out before the temporary is destroyed.
  return {Mat3(1.0f), pShape ? pShape->getLocalCenter() : Vec3(0.0f)};
}

// The size argument counts only for definitions flagged Block or Slant; the others are weighed by
// their own m_size.
float ShapeManager::getMass(const Uuid& uuid, const Vec3i& size) const {
  const ShapeDefinition* p = findDefinition(uuid);
  if (!p) return 0.0f;
  const uint32_t f = p->m_uFlags;
  const float D = p->m_fDensity;
  float fMass;
  if (f & ShapeFlag::BoxCollision) {
    const Vec3i s = (f & ShapeFlag::Block) ? size : p->m_size;
    // Density is the mass of 64 cells, so a 4 x 4 x 4 block weighs exactly D. Each factor becomes
    // a float before the product, which keeps large sizes from overflowing an integer.
    fMass = D * float(s.x) * float(s.y) * float(s.z) / 64.0f;
  } else if (f & ShapeFlag::CylinderCollision) {
    const float d = float(p->m_size.x), h = float(p->m_size.y);
    // The factor is pi / 4 over the same 64, the share a round bar fills of its box: diameter 4
    // and length 4 give about 0.785 D.
    fMass = D * d * d * h * 0.012271847f;
  } else if (f & ShapeFlag::HullCollision) {
    // This is 0.75 / 64, so a hull weighs three quarters of its box whatever its points are.
    fMass = D * float(p->m_size.x) * float(p->m_size.y) * float(p->m_size.z) * 0.01171875f;
  } else if (f & ShapeFlag::SphereCollision) {
    const float d = float(p->m_size.x);
    // The factor is pi / 6 over 64, a sphere's share of its cube.
    fMass = D * d * d * d * 0.008181231f;
  } else if (f & ShapeFlag::SlantCollision) {
    const Vec3i s = (f & ShapeFlag::Slant) ? size : p->m_size;
    fMass = D * float(s.x) * float(s.y) * float(s.z) / 128.0f;
  } else {
    return 0.0f;
  }
  // A known shape with a collision kind keeps a mass above zero even when its size or density is
  // zero. The returns of 0 above bypass this floor.
  return std::max(fMass, 1e-5f);
}

PooledCollisionShape ShapeManager::getPooledCollisionShape(const Uuid& uuid, const Vec3i& size) const {
  const ShapeDefinition* p = findDefinition(uuid);
  ShapeCollisionManager* pPool = m_pShapeCollisionManager.get();
  if (!p || !pPool) return PooledCollisionShape();
  const uint32_t f = p->m_uFlags;
  if (f & ShapeFlag::BoxCollision) return pPool->acquireBox((f & ShapeFlag::Block) ? size : p->m_size);
  // Round shapes are passed by half measures, still in cells: diameter 4 and length 3 become
  // radius 2 and half length 1.5. Boxes and slants pass their full size.
  if (f & ShapeFlag::CylinderCollision)
    return pPool->acquireCylinder(float(p->m_size.x) * 0.5f, float(p->m_size.y) * 0.5f, p->m_fMargin,
                                  p->m_size.z);
  if (f & ShapeFlag::HullCollision) return pPool->acquireHull(p->m_fMargin, p->m_hullPoints, uuid.toString());
  if (f & ShapeFlag::SphereCollision) return pPool->acquireSphere(float(p->m_size.x) * 0.5f);
  if (f & ShapeFlag::SlantCollision)
    return pPool->acquireSlant((f & ShapeFlag::Slant) ? size : p->m_size, Axis_NegY, Axis_NegZ);
  return PooledCollisionShape();
}

std::pair<Vec3i, Vec3i> ShapeManager::getRotationAxes(int32_t iRotationSet, uint32_t uRotation,
                                                      const Vec3i& normal) const {
  const std::pair<Vec3i, Vec3i> defaults{Vec3i(0, 0, 1), Vec3i(1, 0, 0)};
  const RotationSet* pSet = getRotationSet(iRotationSet);
  if (!pSet || pSet->m_vecRotations.empty()) return defaults;
  // The index wraps, so rotation 5 of a set of four reads entry 1. The check for an empty list
  // above keeps the modulo from dividing by zero.
  const RotationEntry& r = pSet->m_vecRotations[uRotation % uint32_t(pSet->m_vecRotations.size())];
  if (!pSet->m_bProp) return {r.m_up, r.m_east};
  const Vec3i& N = normal;
  // R must be perpendicular to the normal. For a normal along z the usual (0, 0, -1) would be
  // parallel to it and the cross product S would vanish, so x is used instead.
  const bool bVertical = N == Vec3i(0, 0, 1) || N == Vec3i(0, 0, -1);
  const Vec3i R = bVertical ? Vec3i(1, 0, 0) : Vec3i(0, 0, -1);
  const Vec3i S(N.y * R.z - N.z * R.y, N.z * R.x - N.x * R.z, N.x * R.y - N.y * R.x);
  // Maps the entry's x, y and z onto R, S and N, so its z axis ends up on the normal: with normal
  // (0, 1, 0), an up of (0, 0, 1) becomes (0, 1, 0).
  auto turn = [&](const Vec3i& a) { return Vec3i(R * a.x + S * a.y + N * a.z); };
  return {turn(r.m_up), turn(r.m_east)};
}

std::pair<Vec3i, Vec3i> ShapeManager::getShapeRotationAxes(const Uuid& uuid, uint32_t uRotation,
                                                           const Vec3i& normal) const {
  const ShapeDefinition* p = findDefinition(uuid);
  int32_t iSet = 0;
  if (p) {
    iSet = p->m_iRotationSet;
    if (p->m_uFlags & ShapeFlag::Block) {
      // Without a square block set the block keeps the set of its own definition after the
      // assertion.
      if (m_iSquareBlockRotationSet < 0)
        RW_ASSERT_TEXT("it != m_rotationNameMap.end()");
      else
        iSet = m_iSquareBlockRotationSet;
    }
  }
  return getRotationAxes(iSet, uRotation, normal);
}

Color ShapeManager::getShapeTypeColor(const Uuid& uuid) const {
  const uint32_t f = getShapeFlags(uuid);
  // The order decides between overlapping kinds: a block-like shape that is also interactable
  // takes the block colour unless it has the Interactive flag. An unknown uuid has no flags and so
  // falls to the collision test below.
  if (f & ShapeFlag::Interactive) return colorFromHex(0xCA5D1F);
  if (f & ShapeFlag::BlockLikeMask) return colorFromHex(0x3381C0);
  if (isInteractable(uuid)) return colorFromHex(0xCA5D1F);
  if (f & ShapeFlag::Consumable) return colorFromHex(0xA020F0);
  if (!(f & ShapeFlag::CollisionMask) || (f & ShapeFlag::NotPartMask))
    return uuid.isNil() ? colorFromHex(0x5A5A5A) : colorFromHex(0xFFD504);
  return colorFromHex(0x6BA23B);
}
