// The third-person body of a character drawn skinned through the whole frame, read back: in its
// bind pose its pixels cover the projection of its mesh's triangles and nothing outside them, and
// they are lit by the sun (the side turned to it brighter than the side turned away), not drawn in
// one flat colour; animated, its legs are drawn where the skeleton's pose puts its feet, and its
// part's colour tints it.
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedMesh.h"
#include "renderer/RenderableUtil.h"
#include "support/FrameReadBack.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>
#include <json/value.h>

#include <algorithm>

namespace character_draw_test {

namespace {

constexpr const char* kBodyPath = "$GAME_DATA/Character/Char_Male/Animations/char_male_tp.rend";
// The shipped figure is authored 1.9 m tall and drawn at its capsule's 1.4 m: the views and the
// measures below are those of the authored figure at that scale.
constexpr float kFigure = 1.4f / 1.9f;

class CharacterDrawTest : public FrameReadBackFixture {
protected:
  CharacterDrawTest() : FrameReadBackFixture(160, 120) {}

  void releaseScene() override { m_pMesh.reset(); }

  // The body as the character graphics dress every character: the animated mesh's base part, one
  // instance standing upright at the position (the model turned half a turn about z, then a
  // quarter about x), facing -y; skinned by the mesh's bone block.
  rend::Renderable* addBody(const Vec3& position) {
    m_pMesh = std::make_shared<AnimatedMesh>(uint8_t(0));
    EXPECT_TRUE(m_pMesh->setBaseRenderable(kBodyPath, 0, true)) << m_log.all();
    const AnimatedMesh::Part* pPart = m_pMesh->getPart(0);
    if (!pPart || !pPart->source.pRenderable) return nullptr;
    std::shared_ptr<rend::Renderable> pBody = pPart->source.pRenderable;
    pBody->m_eScene = 0;
    pBody->resizeInstances<rend::InstanceDataCharacters>(1);
    m_rotation = glm::angleAxis(glm::pi<float>(), Vec3(0.0f, 0.0f, 1.0f)) *
                 glm::angleAxis(glm::half_pi<float>(), Vec3(1.0f, 0.0f, 0.0f));
    m_position = position;
    pBody->m_vecInstances[0].m_transform = Transform(position, m_rotation, Vec3(1.0f));
    m_pMesh->update();
    return show(std::move(pBody));
  }
  // Renders a frame and averages the colour of every pixel that is not sky.
  std::array<double, 3> averageOfDrawn() {
    renderFrame();
    const std::vector<Rgba> vecPixels = backBuffer();
    std::array<double, 3> arr{};
    double dCount = 0.0;
    for (uint32_t y = 0; y < m_uHeight; ++y)
      for (uint32_t x = 0; x < m_uWidth; ++x) {
        const Rgba& p = pixel(vecPixels, x, y);
        if (isSky(p)) continue;
        for (int c = 0; c < 3; ++c)
          arr[size_t(c)] += p[size_t(c)];
        dCount += 1.0;
      }
    for (double& d : arr)
      d /= std::max(dCount, 1.0);
    return arr;
  }
  // Only the named state plays, at that time.
  void pose(const char* szAnimation, float fTime) {
    Skeleton* pSkeleton = m_pMesh->getSkeleton();
    ASSERT_NE(pSkeleton, nullptr);
    pSkeleton->resetAnimations();
    SkeletonAnimation* pState = pSkeleton->getAnimation(SkeletonResource::hashName(szAnimation), false);
    ASSERT_NE(pState, nullptr) << szAnimation;
    pState->bActive = true;
    pState->bLooping = true;
    pState->fWeight = 1.0f;
    pState->setTime(fTime);
    m_pMesh->update();
  }
  // Where the pose puts a bone, in the world.
  Vec3 boneInWorld(const char* szBone) const {
    const Mat4 model = Transform(m_position, m_rotation, Vec3(1.0f)).makeMatrix();
    return Vec3(model *
                m_pMesh->getSkeleton()->getBoneAnimatedTransform(SkeletonResource::hashName(szBone))[3]);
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
  std::shared_ptr<AnimatedMesh> m_pMesh;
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
  const View views[] = {{"front", Vec3(0.4f, -2.4f, 1.2f) * kFigure},
                        {"front left", Vec3(-1.4f, -1.9f, 1.4f) * kFigure}};
  for (const View& v : views) {
    look(v.eye, Vec3(0.0f, 0.0f, 0.95f) * kFigure);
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
  // (+x). The head spans x and y in +-0.14 and z 1.55 to 1.85 as authored.
  look(Vec3(1.6f, -1.6f, 1.9f) * kFigure, Vec3(0.0f, 0.0f, 1.7f) * kFigure);
  renderFrame();
  const std::vector<Rgba> vecPixels = backBuffer();
  auto faceOf = [&](const Vec3& a, const Vec3& b) {
    return std::array<Vec3, 4>{
        project(Vec3(a.x, a.y, 1.56f) * kFigure), project(Vec3(b.x, b.y, 1.56f) * kFigure),
        project(Vec3(b.x, b.y, 1.84f) * kFigure), project(Vec3(a.x, a.y, 1.84f) * kFigure)};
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

// Seen from its side, the walk's first frame spreads the legs (one foot ahead, one behind) and its
// quarter brings them together under the hips: each frame's feet are drawn where its skeleton puts
// them, and where the other frame's feet were there is sky.
TEST_F(CharacterDrawTest, TheWalkDrawsTheFeetWhereItsPosePutsThemAndNowhereElse) {
  ASSERT_NE(addBody(Vec3(0.0f)), nullptr);
  look(Vec3(-4.0f, 0.0f, 0.5f), Vec3(0.0f, 0.0f, 0.5f));
  struct Phase {
    float fTime;
    Vec3 leftFoot, rightFoot;
    std::vector<Rgba> vecPixels;
  };
  std::array<Phase, 2> arrPhases{Phase{0.0f, {}, {}, {}}, Phase{0.25f, {}, {}, {}}};
  for (Phase& phase : arrPhases) {
    pose("walk", phase.fTime);
    phase.leftFoot = boneInWorld("jnt_left_foot");
    phase.rightFoot = boneInWorld("jnt_right_foot");
    renderFrame();
    phase.vecPixels = backBuffer();
  }
  // The spread feet lie a third of the authored metre and more ahead of and behind the gathered ones.
  ASSERT_GT(std::abs(arrPhases[0].leftFoot.y - arrPhases[1].leftFoot.y), 0.3f * kFigure);
  ASSERT_GT(std::abs(arrPhases[0].rightFoot.y - arrPhases[1].rightFoot.y), 0.3f * kFigure);
  // A few pixels around a point: drawn when most of them are not sky.
  const auto drawnAt = [&](const std::vector<Rgba>& vecPixels, const Vec3& at) {
    const Vec3 p = project(at);
    int iDrawn = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = int(p.x) + dx, y = int(p.y) + dy;
        if (x >= 0 && y >= 0 && x < int(m_uWidth) && y < int(m_uHeight))
          iDrawn += !isSky(pixel(vecPixels, uint32_t(x), uint32_t(y)));
      }
    return iDrawn >= 6;
  };
  // A foot's box reaches a little below and ahead of its joint.
  const Vec3 toSole(0.0f, 0.0f, 0.02f);
  for (int i = 0; i < 2; ++i) {
    const Phase& shown = arrPhases[size_t(i)];
    const Phase& other = arrPhases[size_t(1 - i)];
    SCOPED_TRACE(i == 0 ? "legs spread" : "legs together");
    EXPECT_TRUE(drawnAt(shown.vecPixels, shown.leftFoot + toSole));
    EXPECT_TRUE(drawnAt(shown.vecPixels, shown.rightFoot + toSole));
    EXPECT_FALSE(drawnAt(shown.vecPixels, other.leftFoot + toSole)) << "no foot where the other frame had it";
    EXPECT_FALSE(drawnAt(shown.vecPixels, other.rightFoot + toSole))
        << "no foot where the other frame had it";
  }
}

// A part's colour block tints what it draws: the same body drawn red has the red of its white
// texture and loses its green and blue.
TEST_F(CharacterDrawTest, ThePartsColourTintsTheBody) {
  ASSERT_NE(addBody(Vec3(0.0f)), nullptr);
  look(Vec3(0.4f, -2.4f, 1.2f), Vec3(0.0f, 0.0f, 0.95f));
  const std::array<double, 3> white = averageOfDrawn();
  m_pMesh->setRenderableColor(0, Vec4(1.0f, 0.0f, 0.0f, 1.0f));
  m_pMesh->update();
  const std::array<double, 3> red = averageOfDrawn();
  EXPECT_GT(red[0], white[0] * 0.6) << "red kept";
  EXPECT_LT(red[1], white[1] * 0.3) << "green gone";
  EXPECT_LT(red[2], white[2] * 0.3) << "blue gone";
}

// Skin is shaded by the look's entry of the frame's skin palette (the body's material is skin):
// the part's first parameter picks the entry, an index outside the palette takes the first one, and
// a palette never written (no catalogue) leaves the body as its texture draws it.
TEST_F(CharacterDrawTest, SkinTakesThePaletteEntryOfTheLooksIndex) {
  ASSERT_NE(addBody(Vec3(0.0f)), nullptr);
  look(Vec3(0.4f, -2.4f, 1.2f), Vec3(0.0f, 0.0f, 0.95f));
  m_pMesh->setRenderableParameter(0, 3);
  m_pMesh->update();
  const std::array<double, 3> unwritten = averageOfDrawn();
  auto& palette = g_rigworkRenderStateManager->m_characterPalette;
  palette[0] = {0.0f, 0.0f, 1.0f, 1.0f};
  palette[3] = {1.0f, 0.0f, 0.0f, 1.0f};
  palette[16 + 3] = {0.0f, 1.0f, 0.0f, 1.0f}; // the second colours are not the skin's tint
  const std::array<double, 3> red = averageOfDrawn();
  m_pMesh->setRenderableParameter(0, 40);
  m_pMesh->update();
  const std::array<double, 3> outside = averageOfDrawn();
  palette = {};
  const std::array<double, 3> cleared = averageOfDrawn();

  EXPECT_GT(unwritten[1], 20.0) << "drawn as its texture while the palette is empty";
  EXPECT_GT(red[0], unwritten[0] * 0.6) << "entry 3: red kept";
  EXPECT_LT(red[1], unwritten[1] * 0.3) << "entry 3: green gone";
  EXPECT_LT(red[2], unwritten[2] * 0.3) << "entry 3: blue gone";
  EXPECT_LT(outside[0], unwritten[0] * 0.3) << "index 40 takes entry 0 (blue): red gone";
  EXPECT_GT(outside[2], unwritten[2] * 0.6) << "index 40 takes entry 0: blue kept";
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(cleared[size_t(c)], unwritten[size_t(c)], 3.0) << "channel " << c;
}

} // namespace

} // namespace character_draw_test
