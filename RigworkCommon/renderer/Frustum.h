#pragma once
// One camera view for culling: the six clipping planes of the view-projection (a point p is
// inside a plane when a*p.x + b*p.y + c*p.z + d >= 0) and the camera values the culling and
// level-of-detail code reads beside them. The render state makes one per frame; the default
// record has zero planes and vectors (every point lies on every plane, so nothing is outside) and
// leaves the scalar fields to the frame's build.
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>

struct Frustum {
  Frustum() : arrPlanes{}, cameraPosition(0.0f), viewDirection(0.0f), scaledViewDirection(0.0f) {}

  // 0 = r3 - r0, 1 = r3 + r0, 2 = r3 - r1, 3 = r3 + r1, 4 = r3 - r2 (far), 5 = r2 (near).
  std::array<std::array<float, 4>, 6> arrPlanes;
  Vec3 cameraPosition;
  float fFarDistance;
  float fNearDistance;
  float fViewportHeight;
  Vec3 viewDirection;
  float fViewDirectionLengthSquared;
  Vec3 scaledViewDirection;
  bool bOrthographic;
  float fInverseFocalScale;

  // Fills every field from the camera: the planes of projection times view (each divided by the
  // length of its normal), the camera values beside them.
  static void build(Frustum& frustum, const Mat4& view, const Mat4& projection, float fFarDistance,
                    float fNearDistance, float fViewportHeight);
  // Where a box (world minimum and maximum corners) lies: 0 outside a plane, 1 across one, 2 inside
  // all six.
  static int32_t testAabb(const Frustum& frustum, const Vec3& boxMin, const Vec3& boxMax);
  // Whether a sphere reaches inside every plane (its centre no further than the radius outside).
  static bool testSphere(const Frustum& frustum, const Vec3& centre, float fRadius);
  // The same for a sphere stored with its radius negated (w = -radius): inside a plane when
  // normal . centre + d >= w.
  static bool testSphereW(const Frustum& frustum, const Vec3& centre, float fW) {
    return testSphere(frustum, centre, -fW);
  }
  // The frustum expressed in an object's space, so that boxes in that space are tested without
  // transforming them: localToWorld maps the object's space into the frustum's. The planes are
  // not renormalised (a scaled object keeps its plane distances in world units); the camera
  // position and direction go through the inverse; the scalar fields are copied.
  static Frustum& transform(Frustum& out, const Frustum& frustum, const Mat4& localToWorld);
  static Frustum& toLocal(Frustum& out, const Frustum& frustum, const Mat4& localToWorld) {
    return transform(out, frustum, localToWorld);
  }
  // Only the planes of transform (the same values), written into a plane array of their own: for
  // an object's space that is only tested against, which needs no inverse of the matrix nor the
  // camera fields.
  static void transformPlanes(std::array<std::array<float, 4>, 6>& out, const Frustum& frustum,
                              const Mat4& localToWorld);
};

// A frustum built again only when what it is built from differs bit for bit from the last build's:
// a view whose camera stays (a cascade under a still sun, the first-person view) skips the
// matrix product, the six normalisations and the inverse of the view each frame.
class KeptFrustum {
public:
  const Frustum& build(const Mat4& view, const Mat4& projection, float fFarDistance, float fNearDistance,
                       float fViewportHeight);

private:
  struct Inputs {
    Mat4 view, projection;
    float arrScalars[3]; // far distance, near distance, viewport height
  };
  Frustum m_frustum;
  Inputs m_inputs{};
  bool m_bBuilt = false;
};
