// The lighting pieces the frame reads without a device: the light manager's records and the light
// buffer it fills, the spot lights' cones, the sun's shadow cascades and the view matrix they are
// built with.
#include "renderer/Frustum.h"
#include "renderer/LightCone.h"
#include "renderer/LightManager.h"
#include "renderer/ShadowCascades.h"
#include "renderer/SharedRenderPrimitives.h"
#include "support/LogCapture.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace lighting_test {

namespace {

// A light cone along +z from the origin: 45 degrees half angle, caps at 1 and 10 m.
rend::LightCone coneAlongZ() {
  rend::LightCone cone;
  cone.apex = Vec3(0.0f);
  cone.axis = Vec3(0, 0, 1);
  cone.slope = 1.0f;
  cone.fNear = 1.0f;
  cone.fFar = 10.0f;
  return cone;
}

TEST(LightCone, SpheresMeetTheConeInsideAndThroughItsRoundedCaps) {
  struct Case {
    const char* szName;
    Vec3 centre;
    float fRadius;
    bool bMeets;
  };
  const Case arrCases[] = {
      {"on the axis inside", Vec3(0, 0, 5), 0.1f, true},
      {"beside the cone wall", Vec3(5.5f, 0, 5), 0.4f, false},
      {"touching the cone wall", Vec3(5.5f, 0, 5), 0.6f, true},
      {"half a radius beyond the far cap", Vec3(0, 0, 10.5f), 1.0f, true},
      {"one and a half radii beyond the far cap", Vec3(0, 0, 11.5f), 1.0f, false},
      {"behind the apex, out of reach of the near cap", Vec3(0, 0, -0.5f), 1.0f, false},
      {"before the near cap, reaching it", Vec3(0, 0, 0.5f), 1.0f, true},
      // Beyond the far cap the reach sideways shrinks with the sphere's curvature: at the cap's edge
      // plus half a radius out, a sphere whose centre lies a whole radius past the cap misses.
      {"past the far cap's rim", Vec3(10.5f, 0, 10.9f), 1.0f, false},
  };
  const rend::LightCone cone = coneAlongZ();
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    EXPECT_EQ(rend::LightCone::intersectsSphere(cone, c.centre, c.fRadius), c.bMeets);
    float fDistance = -1.0f;
    EXPECT_EQ(rend::LightCone::sphereDistance(cone, c.centre, c.fRadius, fDistance), c.bMeets);
    EXPECT_FLOAT_EQ(fDistance, glm::length(c.centre) - c.fRadius);
  }
}

TEST(ShapeViewMatrix, TheEyeIsTheOriginAndTheDirectionLooksDownMinusZ) {
  const Vec3 eye(3, -2, 7), direction = glm::normalize(Vec3(1, 1, -1));
  const Mat4 view = rend::makeViewMatrix(eye, direction, Vec3(0, 0, 1));
  const Vec4 origin = view * Vec4(eye, 1.0f);
  EXPECT_NEAR(glm::length(Vec3(origin)), 0.0f, 1e-5f);
  const Vec4 ahead = view * Vec4(eye + direction * 2.0f, 1.0f);
  EXPECT_NEAR(ahead.x, 0.0f, 1e-5f);
  EXPECT_NEAR(ahead.y, 0.0f, 1e-5f);
  EXPECT_NEAR(ahead.z, -2.0f, 1e-5f);
  // Up stays up on screen: a point above the eye has a positive y in view space.
  EXPECT_GT((view * Vec4(eye + Vec3(0, 0, 1), 1.0f)).y, 0.0f);
}

class ShadowCascadesTest : public ::testing::Test {
protected:
  // The camera at 1.7 m looking along +y with the game's reversed-depth perspective.
  void update(const Vec3& eye, const Vec3& sun, float fOffset = 200.0f) {
    m_view = Mat4(glm::lookAtRH(eye, eye + Vec3(0, 1, 0), Vec3(0, 0, 1)));
    m_projection = Mat4(glm::perspectiveRH_ZO(glm::radians(60.0f), 16.0f / 9.0f, 1000.0f, 0.1f));
    m_cascades.update(glm::normalize(sun), m_view, m_projection, fOffset, 4.2f, 2);
  }
  // The corner k (0-3) of the camera frustum at distance fAlong along its edge from the near plane.
  Vec3 edgePoint(int k, float fAlong) const {
    const glm::mat4 inverse = glm::inverse(glm::mat4(m_projection) * glm::mat4(m_view));
    const Vec2 arrNdc[4] = {Vec2(-1, 1), Vec2(1, 1), Vec2(1, -1), Vec2(-1, -1)};
    Vec4 n = inverse * Vec4(arrNdc[k], 1.0f, 1.0f), f = inverse * Vec4(arrNdc[k], 0.0f, 1.0f);
    const Vec3 near = Vec3(n) / n.w, far = Vec3(f) / f.w;
    return near + glm::normalize(far - near) * fAlong;
  }
  rend::ShadowCascades m_cascades;
  Mat4 m_view{1.0f}, m_projection{1.0f};
};

TEST_F(ShadowCascadesTest, EachCascadeHoldsItsSliceOfTheCameraFrustumInItsMapAndDepth) {
  const std::array<float, 4> arrSplits = rend::ShadowCascades::splitDistances(4.2f, 2);
  EXPECT_EQ(arrSplits, (std::array<float, 4>{4.2f, 17.0f, 40.0f, 300.0f}));
  EXPECT_EQ(rend::ShadowCascades::splitDistances(4.2f, 7), arrSplits) << "an unknown quality is quality 2";
  EXPECT_EQ(rend::ShadowCascades::splitDistances(3.0f, 4),
            (std::array<float, 4>{3.0f, 17.0f, 50.0f, 400.0f}));
  m_cascades.m_uShadowMapSize = 2048;
  update(Vec3(10, 20, 1.7f), Vec3(0.3f, 0.2f, -1.0f));
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const glm::mat4 p = glm::mat4(m_cascades.getProjectionMatrix(i)) * glm::mat4(m_cascades.getViewMatrix(i));
    const float fFrom = i == 0 ? 0.0f : arrSplits[i - 1], fTo = arrSplits[i];
    for (int k = 0; k < 4; ++k) {
      for (float fAlong : {fFrom, fTo}) {
        const Vec4 clip = p * Vec4(edgePoint(k, fAlong), 1.0f);
        EXPECT_LE(std::fabs(clip.x / clip.w), 1.0f + 1e-3f);
        EXPECT_LE(std::fabs(clip.y / clip.w), 1.0f + 1e-3f);
        EXPECT_GT(clip.z / clip.w, 0.0f);
        EXPECT_LT(clip.z / clip.w, 1.0f);
      }
    }
    EXPECT_FLOAT_EQ(m_cascades.getNear(i), 0.01f);
    EXPECT_GE(m_cascades.m_arrDepthRatio[i], 2.0f) << "far is at least twice the radius";
    // The sphere's projected origin sits on a whole texel of the map.
    const float fHalf = 1024.0f;
    EXPECT_NEAR(p[3][0] * fHalf, std::round(p[3][0] * fHalf), 2e-3f);
    EXPECT_NEAR(p[3][1] * fHalf, std::round(p[3][1] * fHalf), 2e-3f);
  }
  // Nearer cascades are smaller: their spheres (far / depth ratio) grow with the split.
  for (uint32_t i = 1; i < 4; ++i)
    EXPECT_GT(m_cascades.getFar(i) / m_cascades.m_arrDepthRatio[i],
              m_cascades.getFar(i - 1) / m_cascades.m_arrDepthRatio[i - 1]);
}

TEST_F(ShadowCascadesTest, AHorizontalSunAndASmallHighSphereKeepFiniteCascadesOfTwiceTheirRadius) {
  update(Vec3(0, 0, 1.7f), Vec3(1, 0, 0));
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(std::isfinite(m_cascades.getFar(i)));
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        EXPECT_TRUE(std::isfinite(m_cascades.getViewMatrix(i)[c][r]) &&
                    std::isfinite(m_cascades.getProjectionMatrix(i)[c][r]));
  }
  // The sun straight down with no height offset: the first cascade's light would stand inside its
  // sphere; it stands at least one radius out.
  update(Vec3(0, 0, 1.7f), Vec3(0, 0, -1), 0.0f);
  EXPECT_NEAR(m_cascades.m_arrDepthRatio[0], 2.0f, 1e-4f);
}

// Cascades updated again after any one input changed are those of a first update with the new
// inputs, whatever the update before them.
TEST(ShadowCascades, AnUpdateAfterAnyInputChangedMatchesAFreshOne) {
  struct Inputs {
    Vec3 sun = glm::normalize(Vec3(0.3f, 0.2f, -1.0f));
    Mat4 view = Mat4(glm::lookAtRH(Vec3(10, 20, 1.7f), Vec3(10, 21, 1.7f), Vec3(0, 0, 1)));
    Mat4 projection = Mat4(glm::perspectiveRH_ZO(glm::radians(60.0f), 16.0f / 9.0f, 1000.0f, 0.1f));
    float fOffset = 200.0f, fFirst = 4.2f;
    int32_t iQuality = 2;
    uint32_t uMapSize = 2048;
  };
  struct Case {
    const char* szName;
    void (*change)(Inputs&);
  };
  const Case arrCases[] = {
      {"nothing", [](Inputs&) {}},
      {"the sun", [](Inputs& in) { in.sun = glm::normalize(Vec3(-0.3f, 0.2f, -1.0f)); }},
      {"the camera", [](Inputs& in) { in.view = Mat4(glm::translate(glm::mat4(in.view), Vec3(3, 0, 0))); }},
      {"the projection",
       [](Inputs& in) {
         in.projection = Mat4(glm::perspectiveRH_ZO(glm::radians(80.0f), 16.0f / 9.0f, 1000.0f, 0.1f));
       }},
      {"the height offset", [](Inputs& in) { in.fOffset = 50.0f; }},
      {"the first distance", [](Inputs& in) { in.fFirst = 8.0f; }},
      {"the quality", [](Inputs& in) { in.iQuality = 4; }},
      {"the shadow-map size", [](Inputs& in) { in.uMapSize = 1000; }},
  };
  auto update = [](rend::ShadowCascades& cascades, const Inputs& in) {
    cascades.m_uShadowMapSize = in.uMapSize;
    cascades.update(in.sun, in.view, in.projection, in.fOffset, in.fFirst, in.iQuality);
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    Inputs changed;
    c.change(changed);
    rend::ShadowCascades again, fresh;
    update(again, Inputs{});
    update(again, changed);
    update(fresh, changed);
    for (uint32_t i = 0; i < rend::ShadowCascades::kCascadeCount; ++i) {
      EXPECT_EQ(std::memcmp(&again.getViewMatrix(i), &fresh.getViewMatrix(i), sizeof(Mat4)), 0) << i;
      EXPECT_EQ(std::memcmp(&again.getProjectionMatrix(i), &fresh.getProjectionMatrix(i), sizeof(Mat4)), 0)
          << i;
      EXPECT_EQ(again.getFar(i), fresh.getFar(i)) << i;
      EXPECT_EQ(again.m_arrDepthRatio[i], fresh.m_arrDepthRatio[i]) << i;
    }
  }
}

TEST_F(ShadowCascadesTest, ACameraMovedByLessThanATexelKeepsTheCascadeOnTheSameTexelGrid) {
  m_cascades.m_uShadowMapSize = 1024;
  const Vec3 sun(0.2f, 0.4f, -1.0f);
  update(Vec3(5, 5, 1.7f), sun);
  const glm::mat4 before =
      glm::mat4(m_cascades.getProjectionMatrix(0)) * glm::mat4(m_cascades.getViewMatrix(0));
  update(Vec3(5.001f, 5.0f, 1.7f), sun);
  const glm::mat4 after =
      glm::mat4(m_cascades.getProjectionMatrix(0)) * glm::mat4(m_cascades.getViewMatrix(0));
  // A world point lands on the map at the same place to within a whole number of texels.
  const Vec4 a = before * Vec4(6, 9, 0, 1), b = after * Vec4(6, 9, 0, 1);
  const float fTexels = (b.x - a.x) * 512.0f;
  EXPECT_NEAR(fTexels, std::round(fTexels), 2e-2f);
}

class LightManagerTest : public ::testing::Test {
protected:
  LightManagerTest() { Frustum::build(m_frustum, m_view, m_projection, 500.0f, 0.1f, 720.0f); }
  uint32_t addSpot(const rend::LightDesc& desc) { return m_lights.addSpotLight(desc); }
  float floatAt(uint32_t uOffset) const {
    float f;
    std::memcpy(&f, m_lights.getBufferData().data() + uOffset, 4);
    return f;
  }
  uint32_t wordAt(uint32_t uOffset) const {
    uint32_t u;
    std::memcpy(&u, m_lights.getBufferData().data() + uOffset, 4);
    return u;
  }
  void prepare() { m_lights.prepareLights(m_frustum, nullptr, m_view, Vec3(0.0f), false); }

  LogCapture m_log{LogCapture::Asserts::Apart};
  rend::LightManager m_lights;
  Mat4 m_view = Mat4(glm::lookAtRH(Vec3(0.0f), Vec3(0, 1, 0), Vec3(0, 0, 1)));
  Mat4 m_projection = Mat4(glm::perspectiveRH_ZO(glm::radians(90.0f), 1.0f, 500.0f, 0.1f));
  Frustum m_frustum;
};

TEST_F(LightManagerTest, DescriptionsAreClampedAsTheyAreStored) {
  struct Case {
    const char* szName;
    rend::LightDesc desc;
    float fIntensity, fMaxIntensity, fFalloff, fConeDegrees, fInnerDegrees;
    Vec3 direction;
  };
  auto desc = [](float fIntensity, float fMax, int32_t iFalloff, float fFactor, float fCone, float fInner,
                 const Vec3& direction) {
    rend::LightDesc d;
    d.position = Vec3(0, 5, 0);
    d.direction = direction;
    d.fIntensity = fIntensity;
    d.fMaxIntensity = fMax;
    d.iFalloffMode = iFalloff;
    d.fFalloffFactor = fFactor;
    d.fConeAngle = glm::radians(fCone);
    d.fInnerAngle = glm::radians(fInner);
    d.fRange = 10.0f;
    return d;
  };
  const Case arrCases[] = {
      {"no max intensity: clamped to 10", desc(25, 0, 0, 1, 30, 10, Vec3(0, 0, -1)), 10, 10, 2, 30, 10,
       Vec3(0, 0, -1)},
      {"max 3 over 5", desc(5, 3, 1, 1, 30, 10, Vec3(0, 0, -1)), 3, 3, 3, 30, 10, Vec3(0, 0, -1)},
      {"power 0 and a zero direction", desc(1, 0, 4, 0, 30, 10, Vec3(0.0f)), 1, 1, 0.01f, 30, 10,
       Vec3(0, 1, 0)},
      {"power 500", desc(1, 0, 4, 500, 30, 10, Vec3(1, 0, 0)), 1, 1, 100, 30, 10, Vec3(1, 0, 0)},
      {"90 degrees and a wider inner angle", desc(1, 0, 3, 1, 90, 95, Vec3(0, 2, 0)), 1, 1, 1, 89, 89,
       Vec3(0, 1, 0)},
      {"an unknown falloff mode", desc(1, 0, 9, 1, 30, 0.5f, Vec3(0, 1, 0)), 1, 1, 0.01f, 30, 1,
       Vec3(0, 1, 0)},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    const uint32_t uIndex = addSpot(c.desc);
    const rend::SpotLight& light = m_lights.m_spotLights.vecLights[uIndex];
    EXPECT_FLOAT_EQ(light.fIntensity, c.fIntensity);
    EXPECT_FLOAT_EQ(light.fMaxIntensity, c.fMaxIntensity);
    EXPECT_FLOAT_EQ(light.fFalloffExponent, c.fFalloff);
    EXPECT_NEAR(glm::degrees(light.fConeAngle), c.fConeDegrees, 1e-3f);
    EXPECT_NEAR(glm::degrees(light.fInnerAngle), c.fInnerDegrees, 1e-3f);
    EXPECT_NEAR(glm::length(light.direction - c.direction), 0.0f, 1e-6f);
    m_lights.removeSpotLight(uIndex);
  }
}

TEST_F(LightManagerTest, TheNearest128PointLightsAreWrittenAndNoLightsLeaveTheBufferUnbound) {
  prepare();
  EXPECT_FALSE(m_lights.hasLights());
  EXPECT_FALSE(m_lights.bindLightBuffer());
  // 200 point lights of radius 1 in front of the camera, 2 + 0.4 i metres away (all within the
  // 100 m the lights are taken from).
  for (int i = 0; i < 200; ++i) {
    rend::LightDesc d;
    d.position = Vec3(0, 2.0f + 0.4f * float(i), 0);
    d.fRadius = 1.0f;
    d.colour = Vec3(1, 0.5f, 0.25f);
    d.bAdditive = (i % 2) == 1;
    m_lights.addPointLight(d);
  }
  prepare();
  EXPECT_EQ(m_lights.m_uPointCount + m_lights.m_uAdditivePointCount, 128u);
  EXPECT_EQ(m_lights.m_uPointCount, 64u);
  // The farthest written point light is the 128th nearest: 2 + 0.4 x 127 m along y.
  float fFarthest = 0.0f;
  for (uint32_t i = 0; i < m_lights.m_uPointCount; ++i)
    fFarthest = std::max(fFarthest, floatAt(0xB000 + i * 48 + 4));
  for (uint32_t i = 0; i < m_lights.m_uAdditivePointCount; ++i)
    fFarthest = std::max(fFarthest, floatAt(0xC800 + i * 48 + 4));
  EXPECT_FLOAT_EQ(fFarthest, 2.0f + 0.4f * 127.0f);
  // Record 0: radius x 1.036, the packed colour (red in the top byte), 1 / radius.
  EXPECT_FLOAT_EQ(floatAt(0xB000 + 12), 1.036f);
  EXPECT_EQ(wordAt(0xB000 + 16), 0xFF7F3F00u);
  EXPECT_FLOAT_EQ(floatAt(0xB000 + 44), 1.0f);
  EXPECT_TRUE(m_lights.hasLights());
  m_lights.endFrame();
  EXPECT_FALSE(m_lights.hasLights());
}

TEST_F(LightManagerTest, AmbientLightsAreHalvedAndScaledBy4WhileLightsAreOnAndFullAt18WhenOff) {
  m_lights.addAmbientLight(Vec3(0, 5, 0), 3.0f, 2.0f, Vec3(0.5f, 0.5f, 1.0f));
  struct Case {
    bool bEnabled;
    float fIntensity, fScale;
  };
  for (const Case& c : {Case{true, 1.0f, 4.0f}, Case{false, 2.0f, 1.8f}}) {
    SCOPED_TRACE(c.bEnabled);
    m_lights.m_bLightsEnabled = c.bEnabled;
    prepare();
    EXPECT_EQ(m_lights.m_uAmbientCount, 1u);
    EXPECT_EQ(wordAt(0xE800), 1u);
    EXPECT_FLOAT_EQ(floatAt(0xE800 + 12), c.fScale);
    EXPECT_FLOAT_EQ(floatAt(0xE000 + 28), c.fIntensity);
    EXPECT_FLOAT_EQ(floatAt(0xE000 + 12), 1.0f / 3.0f);
    EXPECT_TRUE(m_lights.hasAmbientLights());
    EXPECT_GT(m_lights.getAmbientTotal().z, 0.0f);
    m_lights.endFrame();
  }
}

// A slot is marked used only for the frame that kept or assigned it: once its light is out of
// view, a new light takes it, whether the slot was last assigned or last kept.
TEST_F(LightManagerTest, SlotsOfLightsGoneFromViewGoToNewLights) {
  m_lights.setSpotShadowSize(256.0f);
  ASSERT_EQ(m_lights.m_uShadowSlotCount, rend::LightManager::kSpotShadowSlots);
  const uint32_t uCount = rend::LightManager::kSpotShadowSlots;
  auto spot = [](uint32_t i, float fY, float fZ) {
    rend::LightDesc d;
    d.position = Vec3(-6.0f + 0.5f * float(i), fY, fZ);
    d.direction = Vec3(0, 1, 0);
    d.fRange = 4.0f;
    d.iShadowMode = 1;
    return d;
  };
  uint32_t uFrame = 0;
  auto frame = [&] {
    m_lights.endFrame();
    m_lights.assignShadowSlots(m_frustum, nullptr, 0.016f, ++uFrame);
  };
  std::vector<uint32_t> vecLights;
  for (uint32_t i = 0; i < uCount; ++i)
    vecLights.push_back(addSpot(spot(i, 5.0f, 0.0f)));
  frame();
  // Round 0: the lights leaving view were assigned their slots in the last frame; round 1: they
  // kept them in it.
  for (uint32_t uRound = 0; uRound < 2; ++uRound) {
    SCOPED_TRACE(uRound);
    if (uRound == 1) frame();
    std::vector<uint32_t> vecNew;
    for (uint32_t i = 0; i < uCount; ++i) {
      m_lights.updateSpotLight(vecLights[i], spot(i, -50.0f, 0.0f)); // behind the camera
      vecNew.push_back(addSpot(spot(i, 6.0f + float(uRound), 1.0f + float(uRound))));
    }
    frame();
    std::vector<bool> vecTaken(uCount, false);
    for (uint32_t uLight : vecNew) {
      const int32_t iSlot = m_lights.m_spotLights.vecLights[uLight].iShadowSlot;
      ASSERT_GE(iSlot, 0) << uLight;
      ASSERT_LT(uint32_t(iSlot), uCount);
      EXPECT_FALSE(vecTaken[size_t(iSlot)]) << iSlot;
      vecTaken[size_t(iSlot)] = true;
      EXPECT_EQ(m_lights.m_arrShadowSlots[size_t(iSlot)].iLightIndex, int32_t(uLight));
    }
    vecLights = vecNew;
  }
}

TEST_F(LightManagerTest, RemovingASpotLightFreesItsIndexItsSlotAndItsAmbientChild) {
  rend::LightDesc d;
  d.position = Vec3(0, 5, 0);
  d.fRange = 8.0f;
  d.bAmbient = true;
  d.fAmbientRangeScale = 1.0f;
  d.fAmbientIntensityScale = 1.0f;
  const uint32_t uSpot = addSpot(d);
  const int32_t iAmbient = m_lights.m_spotLights.vecLights[uSpot].iAmbientLight;
  ASSERT_GE(iAmbient, 0);
  EXPECT_TRUE(m_lights.m_ambientLights.isActive(uint32_t(iAmbient)));
  m_lights.m_spotLights.vecLights[uSpot].iShadowSlot = 3;
  m_lights.m_arrShadowSlots[3].iLightIndex = int32_t(uSpot);
  m_lights.removeSpotLight(uSpot);
  EXPECT_FALSE(m_lights.m_spotLights.isActive(uSpot));
  EXPECT_FALSE(m_lights.m_ambientLights.isActive(uint32_t(iAmbient)));
  EXPECT_EQ(m_lights.m_arrShadowSlots[3].iLightIndex, -1);
  EXPECT_EQ(addSpot(d), uSpot) << "the freed index is taken again first";
  // Updating a light no longer there is logged and changes nothing.
  m_lights.removeSpotLight(uSpot);
  m_lights.updateSpotLight(uSpot, d);
  EXPECT_TRUE(m_log.contains("Attempted to update non active spot light! index: "));
  EXPECT_FALSE(m_lights.m_spotLights.isActive(uSpot));
}

// A changed bound inside the cone of a light whose shadow is rendered and whose slot it kept this
// frame marks the slot's shadow stale; a bound beside the cone, or a shadow not yet rendered, stays.
TEST_F(LightManagerTest, ChangedBoundsInsideARenderedShadowsConeMarkItsSlot) {
  struct Case {
    const char* szName;
    Vec3 centre;
    bool bRendered;
    bool bMarked;
  };
  const Case arrCases[] = {{"InsideTheCone", Vec3(0.5f, 8.0f, 0.0f), true, true},
                           {"BesideTheCone", Vec3(20.5f, 8.0f, 0.0f), true, false},
                           {"NotYetRendered", Vec3(0.5f, 8.0f, 0.0f), false, false}};
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    rend::LightManager lights;
    lights.setSpotShadowSize(256.0f);
    // Two nearer lights take the first slots, so that this one's is not the first.
    rend::LightDesc d;
    d.direction = Vec3(0.0f, 1.0f, 0.0f);
    d.fRange = 4.0f;
    d.iShadowMode = 1;
    for (float x : {0.0f, -0.25f}) {
      d.position = Vec3(x, 6.0f, 0.0f);
      lights.addSpotLight(d);
    }
    d.position = Vec3(0.5f, 6.0f, 0.0f);
    const uint32_t uLight = lights.addSpotLight(d);
    lights.assignShadowSlots(m_frustum, nullptr, 0.016f, 1, nullptr);
    const int32_t iSlot = lights.m_spotLights.vecLights[uLight].iShadowSlot;
    ASSERT_GE(iSlot, 2);
    rend::ShadowSlot& slot = lights.m_arrShadowSlots[size_t(iSlot)];
    if (c.bRendered)
      slot.uFlags = (slot.uFlags & ~rend::ShadowSlot::kFlagRender) | rend::ShadowSlot::kFlagRendered;
    lights.endFrame();
    const std::vector<Vec4> vecChanged = {Vec4(c.centre, 0.0f)};
    lights.assignShadowSlots(m_frustum, nullptr, 0.016f, 2, &vecChanged);
    ASSERT_EQ(lights.m_spotLights.vecLights[uLight].iShadowSlot, iSlot) << "the light keeps its slot";
    EXPECT_EQ((slot.uFlags & rend::ShadowSlot::kFlagBoundsChanged) != 0, c.bMarked);
  }
}

} // namespace

} // namespace lighting_test
