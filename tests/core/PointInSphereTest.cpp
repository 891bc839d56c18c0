// Random points of a ball: where three draws land, and that a run of real draws fills the whole
// ball and stays in it.
#include "core/math/RandomPoint.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace point_in_sphere_test {

namespace {

struct SphereCase {
  const char* pName;
  float fU1, fU2, fU3;
  Vec3 expected; // offset from the centre (2, 3, 4), radius 8
};

class PointInSphere : public testing::TestWithParam<SphereCase> {};

TEST_P(PointInSphere, LandsWhereTheDrawsSay) {
  const SphereCase& c = GetParam();
  const Vec3 centre(2.0f, 3.0f, 4.0f);
  const Vec3 p = pointInSphere(centre, 8.0f, c.fU1, c.fU2, c.fU3);
  EXPECT_NEAR(p.x - centre.x, c.expected.x, 1e-4f);
  EXPECT_NEAR(p.y - centre.y, c.expected.y, 1e-4f);
  EXPECT_NEAR(p.z - centre.z, c.expected.z, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointInSphere,
    testing::Values(SphereCase{"NoDistanceIsTheCentre", 0.3f, 0.7f, 0.0f, Vec3(0.0f)},
                    // u2 = 1: straight up the Y axis, azimuth does not matter.
                    SphereCase{"TopPole", 0.9f, 1.0f, 1.0f, Vec3(0.0f, 8.0f, 0.0f)},
                    SphereCase{"BottomPole", 0.2f, 0.0f, 1.0f, Vec3(0.0f, -8.0f, 0.0f)},
                    // On the equator: u1 = 0 along +X, then a full turn about +Y through +Z and -X.
                    SphereCase{"EquatorAlongX", 0.0f, 0.5f, 1.0f, Vec3(8.0f, 0.0f, 0.0f)},
                    SphereCase{"EquatorQuarterTurn", 0.25f, 0.5f, 1.0f, Vec3(0.0f, 0.0f, 8.0f)},
                    SphereCase{"EquatorHalfTurn", 0.5f, 0.5f, 1.0f, Vec3(-8.0f, 0.0f, 0.0f)},
                    SphereCase{"EquatorFullTurn", 1.0f, 0.5f, 1.0f, Vec3(8.0f, 0.0f, 0.0f)},
                    SphereCase{"HalfQuarter", 0.125f, 0.5f, 1.0f, Vec3(5.656854f, 0.0f, 5.656854f)},
                    // The distance is the cube root of u3: an eighth of the draw is half the radius.
                    SphereCase{"CubeRootDistance", 0.0f, 0.5f, 0.125f, Vec3(4.0f, 0.0f, 0.0f)}),
    NameField<&SphereCase::pName>());

TEST(RandomPointInSphere, FillsEveryQuarterOfTheBallAndStaysInIt) {
  std::srand(7);
  const Vec3 centre(-10.0f, 0.5f, 100.0f);
  int arrQuarters[4] = {};
  for (int i = 0; i < 2000; ++i) {
    const Vec3 p = randomPointInSphere(centre, 3.0f);
    const Vec3 d = p - centre;
    ASSERT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z)) << "draw " << i;
    ASSERT_LE(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 3.0f + 1e-4f) << "draw " << i;
    ++arrQuarters[(d.x < 0.0f ? 1 : 0) + (d.z < 0.0f ? 2 : 0)];
  }
  // Even by azimuth: each quarter about +Y holds about 500 of the 2000.
  for (int iQuarter = 0; iQuarter < 4; ++iQuarter)
    EXPECT_GT(arrQuarters[iQuarter], 400) << "quarter " << iQuarter;
}

} // namespace

} // namespace point_in_sphere_test
