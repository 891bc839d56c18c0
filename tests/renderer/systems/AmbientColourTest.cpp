// The frame's smoothed ambient colour follows the ambient lights in view (and outdoors the sun): in
// an indoor scene mode a warm ambient light near the camera tints it, with none it fades to black.
#include "renderer/LightManager.h"
#include "renderer/RenderStateManager.h"
#include "support/FrameReadBack.h"

#include <cstring>

namespace ambient_colour_test {

namespace {

class AmbientColourTest : public FrameReadBackFixture {
protected:
  Vec3 smoothedAmbient() const {
    Vec3 colour;
    std::memcpy(&colour, m_pStates->getPerframeConstants().data() + 224, sizeof(colour));
    return colour;
  }
  void frames(int iCount) {
    for (int i = 0; i < iCount; ++i)
      renderFrame();
  }
};

TEST_F(AmbientColourTest, TheAmbientLightsInViewTintTheSmoothedAmbientColour) {
  m_pStates->setSceneMode(1); // no sun in the ambient colour
  look(Vec3(0.0f, 0.0f, 2.0f), Vec3(0.0f, 10.0f, 2.0f));
  frames(3);
  EXPECT_EQ(smoothedAmbient(), Vec3(0.0f)) << "no ambient light";
  rend::LightManager& lights = *m_pStates->m_pLightManager;
  const uint32_t uLight = lights.addAmbientLight(Vec3(0.0f, 4.0f, 2.0f), 20.0f, 1.0f, Vec3(1.0f, 0.5f, 0.0f));
  frames(60);
  const Vec3 warm = smoothedAmbient();
  EXPECT_GT(warm.x, 0.05f);
  EXPECT_GT(warm.x, warm.y) << "its hue";
  EXPECT_NEAR(warm.z, 0.0f, 1e-4f);
  lights.removeAmbientLight(uLight);
  frames(60);
  EXPECT_LT(smoothedAmbient().x, warm.x * 0.5f) << "gone: the colour fades";
}

// The lights are chosen by their distance from the frame's camera: far from the origin, the light
// beside the camera tints the colour as it does at the origin.
TEST_F(AmbientColourTest, AnAmbientLightBesideACameraFarFromTheOriginTintsTheColour) {
  m_pStates->setSceneMode(1);
  const Vec3 offset(5000.0f, 0.0f, 3000.0f);
  look(offset + Vec3(0.0f, 0.0f, 2.0f), offset + Vec3(0.0f, 10.0f, 2.0f));
  m_pStates->m_pLightManager->addAmbientLight(offset + Vec3(0.0f, 4.0f, 2.0f), 20.0f, 1.0f,
                                              Vec3(1.0f, 0.5f, 0.0f));
  frames(60);
  EXPECT_GT(smoothedAmbient().x, 0.05f);
}

} // namespace

} // namespace ambient_colour_test
