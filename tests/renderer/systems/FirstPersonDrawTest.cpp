// The first-person scene drawn through the whole frame, read back: the first-person arms (their
// base part, skinned by its bone block) listed in scene 1 and placed in view space are drawn with
// the first-person projection wherever the camera looks, at the bottom right where their pose puts
// the right hand; a view that does not draw the first-person scene shows none of it.
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedMesh.h"
#include "support/FrameReadBack.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

namespace first_person_draw_test {

namespace {

constexpr const char* kArmsPath = "$GAME_DATA/Character/Char_Male/Animations/char_male_fp.rend";

class FirstPersonDrawTest : public FrameReadBackFixture {
protected:
  FirstPersonDrawTest() : FrameReadBackFixture(160, 90) {}

  void releaseScene() override {
    if (m_pArms) m_pStates->getScene(1).removeRenderable(m_pArms.get());
    m_pArms.reset();
    m_pMesh.reset();
  }

  // The arms as the hands place them: a quarter of their size, half a turn about the view's up
  // axis, the eye 4.5 units above their root.
  void addArms() {
    m_pMesh = std::make_shared<AnimatedMesh>(uint8_t(1));
    ASSERT_TRUE(m_pMesh->setBaseRenderable(kArmsPath, 4, true)) << m_log.all();
    m_pArms = m_pMesh->getPart(0)->source.pRenderable;
    m_pArms->m_eScene = 1;
    m_pArms->resizeInstances<rend::InstanceDataCharacters>(1);
    m_placement = Transform(Vec3(0.0f, -1.125f, -0.3f),
                            glm::angleAxis(glm::pi<float>(), Vec3(0.0f, 1.0f, 0.0f)), Vec3(0.25f));
    m_pArms->m_vecInstances[0].m_transform = m_placement;
    m_pMesh->update();
    m_pResources->finishLoadTasks();
    m_pStates->getScene(1).addRenderable(m_pArms.get());
  }
  // A bone on the screen through the first-person projection (46 degrees high) from the identity
  // view.
  Vec3 onScreen(const char* szBone) {
    const Mat4 bone = m_pMesh->getSkeleton()->getBoneAnimatedTransform(SkeletonResource::hashName(szBone));
    const Vec4 view = m_placement.getMatrix() * bone[3];
    const Mat4 projection = Mat4::perspectiveFov(46.0f, float(m_uWidth), float(m_uHeight),
                                                 m_frameSettings.m_fFarPlane, m_frameSettings.m_fNearPlane);
    const glm::vec4 clip = glm::mat4(projection) * glm::vec4(view);
    return Vec3((clip.x / clip.w * 0.5f + 0.5f) * float(m_uWidth),
                (0.5f - clip.y / clip.w * 0.5f) * float(m_uHeight), clip.z / clip.w);
  }
  int drawnAround(const std::vector<Rgba>& vecPixels, const Vec3& at) const {
    int iDrawn = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = int(at.x) + dx, y = int(at.y) + dy;
        if (x >= 0 && y >= 0 && x < int(m_uWidth) && y < int(m_uHeight))
          iDrawn += !isSky(pixel(vecPixels, uint32_t(x), uint32_t(y)));
      }
    return iDrawn;
  }

  std::shared_ptr<AnimatedMesh> m_pMesh;
  std::shared_ptr<rend::Renderable> m_pArms;
  Transform m_placement;
};

TEST_F(FirstPersonDrawTest, TheArmsAreDrawnFromTheViewWhereverTheCameraLooksAndOnlyWhenTheViewDrawsThem) {
  addArms();
  const Vec3 hand = onScreen("jnt_right_hand");
  ASSERT_GT(hand.x, 0.5f * float(m_uWidth)) << "the right hand right of the middle";
  ASSERT_GT(hand.y, 0.5f * float(m_uHeight)) << "and below it";
  ASSERT_LT(hand.y, float(m_uHeight));
  const Vec3 left = onScreen("jnt_left_hand");
  ASSERT_LT(left.x, 0.5f * float(m_uWidth));
  struct Row {
    const char* szWhat;
    Vec3 eye, at;
    bool bDraw;
    bool bDrawn;
  };
  const Row rows[] = {
      {"looking ahead", Vec3(0.0f, 0.0f, 2.0f), Vec3(0.0f, 10.0f, 2.0f), true, true},
      {"looking down from elsewhere", Vec3(30.0f, -5.0f, 8.0f), Vec3(31.0f, -4.0f, 0.0f), true, true},
      {"a view without the first-person scene", Vec3(0.0f, 0.0f, 2.0f), Vec3(0.0f, 10.0f, 2.0f), false,
       false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    m_frameSettings.m_arrFlags[1] = row.bDraw;
    look(row.eye, row.at);
    renderFrame();
    const std::vector<Rgba> vecPixels = backBuffer();
    EXPECT_EQ(drawnAround(vecPixels, hand) >= 8, row.bDrawn) << "the right hand";
    EXPECT_EQ(drawnAround(vecPixels, left) >= 8, row.bDrawn) << "the left hand";
    // Nothing but the hands in the top half of the view.
    uint32_t uStray = 0;
    for (uint32_t y = 0; y < m_uHeight / 3; ++y)
      for (uint32_t x = 0; x < m_uWidth; ++x)
        uStray += !isSky(pixel(vecPixels, x, y));
    EXPECT_EQ(uStray, 0u);
  }
}

// The world drawn behind does not cover the hands: a body standing right before the camera fills
// the bottom of the view, and the hands are still drawn over it.
TEST_F(FirstPersonDrawTest, TheArmsAreDrawnOverTheWorldBehindThem) {
  addArms();
  auto pBody = std::make_shared<AnimatedMesh>(uint8_t(0));
  ASSERT_TRUE(
      pBody->setBaseRenderable("$GAME_DATA/Character/Char_Male/Animations/char_male_tp.rend", 0, true));
  std::shared_ptr<rend::Renderable> pRenderable = pBody->getPart(0)->source.pRenderable;
  pRenderable->m_eScene = 0;
  pRenderable->resizeInstances<rend::InstanceDataCharacters>(1);
  pRenderable->m_vecInstances[0].m_transform =
      Transform(Vec3(0.0f, 0.0f, 0.0f),
                glm::angleAxis(glm::pi<float>(), Vec3(0.0f, 0.0f, 1.0f)) *
                    glm::angleAxis(glm::half_pi<float>(), Vec3(1.0f, 0.0f, 0.0f)),
                Vec3(20.0f));
  pBody->update();
  show(pRenderable);
  look(Vec3(0.0f, -4.0f, 22.0f), Vec3(0.0f, 0.0f, 21.0f));
  const Vec3 hand = onScreen("jnt_right_hand");
  m_frameSettings.m_arrFlags[1] = false;
  renderFrame();
  const std::vector<Rgba> vecWorld = backBuffer();
  m_frameSettings.m_arrFlags[1] = true;
  renderFrame();
  const std::vector<Rgba> vecBoth = backBuffer();
  ASSERT_GE(drawnAround(vecWorld, hand), 8) << "the body fills the view there";
  int iChanged = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const Rgba& a = pixel(vecWorld, uint32_t(int(hand.x) + dx), uint32_t(int(hand.y) + dy));
      const Rgba& b = pixel(vecBoth, uint32_t(int(hand.x) + dx), uint32_t(int(hand.y) + dy));
      iChanged += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 12;
    }
  EXPECT_GE(iChanged, 8) << "the hand is drawn over the body";
  pBody.reset();
}

} // namespace

} // namespace first_person_draw_test
