// Boxes that hold nothing, everything or a finite span: growing, merging, transforming and the
// ground-plane overlap test.
#include "core/math/Aabb.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace aabb_test {

namespace {

// Checks that a box's state decides how its corners are used. This infinite box has zero corners,
// so a result that treats it as unbounded can only come from its state. The tables compare merging
// and overlap across empty, finite and infinite boxes, and the last test follows corners through a
// matrix.
const Aabb kInfinite{Vec3(0.0f), Vec3(0.0f), Aabb::Infinite};

TEST(Aabb, MergingFollowsEachBoxsState) {
  struct Case {
    const char* szName;
    Aabb box, other;
    Aabb expected;
  };
  const Aabb unit = Aabb::fromMinMax(Vec3(0.0f), Vec3(1.0f));
  const Aabb far = Aabb::fromMinMax(Vec3(4.0f), Vec3(5.0f));
  // An infinite other changes only the state, so the unit box keeps its corners 0 and 1; a box
  // already infinite keeps its own corners too.
  const Case arrCases[] = {
      {"empty other", unit, NullAabb, unit},
      {"empty box takes the other", NullAabb, far, far},
      {"infinite other", unit, kInfinite, Aabb{Vec3(0.0f), Vec3(1.0f), Aabb::Infinite}},
      {"infinite box", kInfinite, far, kInfinite},
      {"finite boxes", unit, far, Aabb::fromMinMax(Vec3(0.0f), Vec3(5.0f))},
  };
  for (const Case& c : arrCases) {
    Aabb box = c.box;
    box.merge(c.other);
    EXPECT_EQ(box.m_uState, c.expected.m_uState) << c.szName;
    EXPECT_EQ(box.m_min, c.expected.m_min) << c.szName;
    EXPECT_EQ(box.m_max, c.expected.m_max) << c.szName;
  }
}

TEST(Aabb, MergeFiniteTakesTheCornersWhateverTheStates) {
  Aabb box;
  box.mergeFinite(Aabb{Vec3(1.0f), Vec3(2.0f), Aabb::Empty});
  EXPECT_EQ(box, Aabb::fromMinMax(Vec3(1.0f), Vec3(2.0f))) << "an empty box becomes finite";
  // Corners combine per axis and the Infinite state is ignored: the minimum becomes (-1, 0, 0) and
  // the maximum (2, 3, 2), with z still 2 from the first merge.
  box.mergeFinite(Aabb{Vec3(-1.0f, 0.0f, 0.0f), Vec3(0.0f, 3.0f, 0.0f), Aabb::Infinite});
  EXPECT_EQ(box, Aabb::fromMinMax(Vec3(-1.0f, 0.0f, 0.0f), Vec3(2.0f, 3.0f, 2.0f)));
}

TEST(Aabb, BoxesIntersectWhenTheyOverlapInTheGroundPlane) {
  struct Case {
    const char* szName;
    Aabb a, b;
    bool bIntersects;
  };
  const Aabb unit = Aabb::fromMinMax(Vec3(0.0f), Vec3(1.0f));
  // Height is z and does not count, shared faces do, and an empty box meets nothing, not even an
  // infinite one.
  const Case arrCases[] = {
      {"far apart in height only", unit, Aabb::fromMinMax(Vec3(0.5f, 0.5f, 100.0f), Vec3(2.0f, 2.0f, 101.0f)),
       true},
      {"touching at a face", unit, Aabb::fromMinMax(Vec3(1.0f, 0.0f, 0.0f), Vec3(2.0f, 1.0f, 1.0f)), true},
      {"apart in x", unit, Aabb::fromMinMax(Vec3(1.5f, 0.0f, 0.0f), Vec3(2.0f, 1.0f, 1.0f)), false},
      {"apart in y", unit, Aabb::fromMinMax(Vec3(0.0f, -3.0f, 0.0f), Vec3(1.0f, -2.0f, 1.0f)), false},
      {"an empty box", unit, NullAabb, false},
      {"empty against infinite", NullAabb, kInfinite, false},
      {"an infinite box", kInfinite, Aabb::fromMinMax(Vec3(50.0f), Vec3(60.0f)), true},
  };
  for (const Case& c : arrCases) {
    EXPECT_EQ(c.a.intersects(c.b), c.bIntersects) << c.szName;
    EXPECT_EQ(c.b.intersects(c.a), c.bIntersects) << c.szName << " (turned round)";
  }
}

TEST(Aabb, ATransformedBoxHoldsItsTurnedCornersWithinTheFloatRange) {
  // The rotation applies first: a quarter turn about z takes x from 0..1 to -1..0, then the shift
  // by 10 gives 9..10, while y stays 0..1.
  const glm::mat4 turned =
      glm::rotate(glm::translate(glm::mat4(1.0f), Vec3(10.0f, 0.0f, 0.0f)), 1.5707964f, Vec3(0, 0, 1));
  const Aabb box = Aabb::transform(Aabb::fromMinMax(Vec3(0.0f), Vec3(1.0f)), turned);
  EXPECT_EQ(box.m_uState, Aabb::Finite);
  EXPECT_NEAR(box.m_min.x, 9.0f, 1e-5f);
  EXPECT_NEAR(box.m_max.x, 10.0f, 1e-5f);
  EXPECT_NEAR(box.m_min.y, 0.0f, 1e-5f);
  EXPECT_NEAR(box.m_max.y, 1.0f, 1e-5f);

  // Corners of 10 scaled by 1e38 are beyond the largest float.
  const Aabb huge =
      Aabb::transform(Aabb::fromMinMax(Vec3(-10.0f), Vec3(10.0f)), glm::scale(glm::mat4(1.0f), Vec3(1e38f)));
  // 10 times 1e38 would overflow to infinity, so the corners are held at the largest finite float
  // of each sign.
  EXPECT_EQ(huge.m_max, Vec3(3.4028235e38f)) << "a corner beyond the range stays at its edge";
  EXPECT_EQ(huge.m_min, Vec3(-3.4028235e38f));
  // An empty box has no corners to move and stays empty under any matrix.
  EXPECT_EQ(Aabb::transform(NullAabb, turned), NullAabb);
}

} // namespace

} // namespace aabb_test
