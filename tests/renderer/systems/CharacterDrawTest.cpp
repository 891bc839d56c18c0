// The third-person body of a character drawn through the whole frame, read back: its pixels cover
// the projection of its mesh's triangles and nothing outside them, and they are lit by the sun (the
// side turned to it brighter than the side turned away), not drawn in one flat colour.
#include "renderer/RenderableUtil.h"
#include "support/FrameReadBack.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>
#include <json/value.h>

#include <algorithm>

namespace {

constexpr const char* kBodyPath = "$GAME_DATA/Character/Char_Male/Animations/char_male_tp.rend";

class CharacterDrawTest : public FrameReadBackFixture {
protected:
  CharacterDrawTest() : FrameReadBackFixture(160, 120) {}

  // The body as the character graphics dress every character: one instance, standing upright at
  // the position (the model turned half a turn about z, then a quarter about x), facing -y.
  rend::Renderable* addBody(const Vec3& position) {
    auto pBody =
        RenderableUtil::loadRenderable(kBodyPath, rend::RenderableLoadOptions{MaterialCategory_Characters});
    EXPECT_TRUE(pBody) << m_log.all();
    if (!pBody) return nullptr;
    pBody->m_eScene = 0;
    pBody->resizeInstances<rend::InstanceDataCharacters>(1);
    m_rotation = glm::angleAxis(glm::pi<float>(), Vec3(0.0f, 0.0f, 1.0f)) *
                 glm::angleAxis(glm::half_pi<float>(), Vec3(1.0f, 0.0f, 0.0f));
    m_position = position;
    pBody->m_vecInstances[0].m_transform = Transform(position, m_rotation, Vec3(1.0f));
    return show(std::move(pBody));
  }
  // The body's triangles in world space (the mesh keeps its positions as a triangle list).
  std::vector<std::array<Vec3, 3>> worldTriangles() const {
    std::vector<std::array<Vec3, 3>> vec;
    const std::vector<float> vecPositions = RenderableUtil::getPositions(Json::Value(kBodyPath));
    const Mat4 world = Transform(m_position, m_rotation, Vec3(1.0f)).makeMatrix();
    for (size_t i = 0; i + 8 < vecPositions.size(); i += 9) {
      std::array<Vec3, 3> t;
      for (size_t k = 0; k < 3; ++k)
        t[k] = Vec3(world * Vec4(vecPositions[i + 3 * k], vecPositions[i + 3 * k + 1],
                                 vecPositions[i + 3 * k + 2], 1.0f));
      vec.push_back(t);
    }
    return vec;
  }

  Vec3 m_position{0.0f};
  Quat m_rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

TEST_F(CharacterDrawTest, TheBodyCoversItsProjectionAndIsLitBrighterOnTheSideTurnedToTheSun) {
  // The sun shines towards +y, +x and down: the body's -y side (its front) takes the light.
  ASSERT_NE(addBody(Vec3(0.0f)), nullptr);
  const std::vector<std::array<Vec3, 3>> vecTriangles = worldTriangles();
  ASSERT_GT(vecTriangles.size(), 12u) << "the body's mesh keeps its triangles";
  struct View {
    const char* szName;
    Vec3 eye;
  };
  const View views[] = {{"front", Vec3(0.4f, -2.4f, 1.2f)}, {"front left", Vec3(-1.4f, -1.9f, 1.4f)}};
  for (const View& v : views) {
    look(v.eye, Vec3(0.0f, 0.0f, 0.95f));
    renderFrame();
    const std::vector<Rgba> vecPixels = backBuffer();
    std::vector<std::array<Vec3, 3>> vecScreen;
    for (const auto& t : vecTriangles)
      vecScreen.push_back({project(t[0]), project(t[1]), project(t[2])});
    uint32_t uInside = 0, uMissed = 0, uStray = 0;
    for (uint32_t y = 0; y < m_uHeight; ++y)
      for (uint32_t x = 0; x < m_uWidth; ++x) {
        const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
        bool bInside = false, bNear = false;
        for (const auto& t : vecScreen) {
          bInside = bInside || insidePolygon(t, fx, fy, 0.75f);
          bNear = bNear || insidePolygon(t, fx, fy, -1.0f);
        }
        const bool bDrawn = !isSky(pixel(vecPixels, x, y));
        if (bInside)
          ++uInside, uMissed += !bDrawn;
        else if (!bNear)
          uStray += bDrawn;
      }
    EXPECT_GT(uInside, 400u) << v.szName << ": the body fills a fair part of the view";
    EXPECT_EQ(uMissed, 0u) << v.szName << ": every pixel of the body's projection is drawn";
    EXPECT_EQ(uStray, 0u) << v.szName << ": nothing is drawn outside it";
  }
  // Seen from the front right, the head's face turned to the sun (-y) against its face turned away
  // (+x). The head spans x and y in +-0.14 and z 1.55 to 1.85.
  look(Vec3(1.6f, -1.6f, 1.9f), Vec3(0.0f, 0.0f, 1.7f));
  renderFrame();
  const std::vector<Rgba> vecPixels = backBuffer();
  auto faceOf = [&](const Vec3& a, const Vec3& b) {
    return std::array<Vec3, 4>{project(Vec3(a.x, a.y, 1.56f)), project(Vec3(b.x, b.y, 1.56f)),
                               project(Vec3(b.x, b.y, 1.84f)), project(Vec3(a.x, a.y, 1.84f))};
  };
  float arrSum[2] = {}, arrCount[2] = {};
  float fMax = 0.0f;
  const std::array<Vec3, 4> arrFaces[2] = {faceOf(Vec3(-0.13f, -0.14f, 0), Vec3(0.13f, -0.14f, 0)),
                                           faceOf(Vec3(0.14f, -0.13f, 0), Vec3(0.14f, 0.13f, 0))};
  for (uint32_t y = 0; y < m_uHeight; ++y)
    for (uint32_t x = 0; x < m_uWidth; ++x)
      for (int f = 0; f < 2; ++f)
        if (insidePolygon(arrFaces[f], float(x) + 0.5f, float(y) + 0.5f, 1.0f)) {
          const float fB = brightness(pixel(vecPixels, x, y));
          arrSum[f] += fB, arrCount[f] += 1.0f;
          fMax = std::max(fMax, fB);
        }
  ASSERT_GT(arrCount[0], 20.0f);
  ASSERT_GT(arrCount[1], 20.0f);
  const float fLit = arrSum[0] / arrCount[0], fAway = arrSum[1] / arrCount[1];
  EXPECT_GT(fLit, fAway * 1.3f) << "sun side " << fLit << ", far side " << fAway;
  EXPECT_LT(fMax, 250.0f) << "lit, not a flat white";
}

} // namespace
