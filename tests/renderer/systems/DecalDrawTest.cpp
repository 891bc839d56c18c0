// Decals through the whole frame, read back: the default "Scorch" decal projected onto a flat slab
// darkens the slab's pixels under its mark and changes no pixel outside its box, nor the pixels of a
// character standing inside the box (characters do not take decals); the batching of the draws.
#include "renderer/DecalManager.h"
#include "renderer/RenderableUtil.h"
#include "support/FrameReadBack.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include <fstream>

namespace decal_draw_test {

namespace {

// Renders a small scene at 160 by 120 and compares the pixel arrays read back from successive
// frames. The helpers build the scene and submit the decal, and groundPoint ties a pixel to a spot
// on the slab, so that a test can say which pixels ought to change. Other tests read the manager's
// record of its last frame, which is filled by renderFrame, so they submit first, then render,
// then check. The damaged sheet is tried on a separate manager and needs no frame.
class DecalDrawTest : public FrameReadBackFixture {
protected:
  DecalDrawTest() : FrameReadBackFixture(160, 120) {}

  void SetUp() override {
    FrameReadBackFixture::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the lines below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    decals().loadDecalSets();
    m_pResources->finishLoadTasks();
  }
  DecalManager& decals() { return *m_pStates->getDecalManager(); }

  // A flat white slab, 8 by 8 m, its top at z = 0.
  void addSlab() {
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // loadRenderable opens it.
    std::ofstream((m_dir / "slab.rend").string())
        << R"({"smallestVisibleSize": 1, "lodList": [{"mesh": "$GAME_DATA/Mesh/cube.mesh",
        "subMeshList": [{"material": "Default", "textureList": ["$GAME_DATA/Textures/white.png"]}]}]})";
    auto pSlab = RenderableUtil::loadRenderable("$TEST_DATA/slab.rend", rend::RenderableLoadOptions{0});
    ASSERT_TRUE(pSlab);
    rend::InstanceDataAsset data;
    // The diagonal holds the reciprocals of the instance's scale (8, 8, 0.2), here 1/8, 1/8 and 5.
    // Change it together with the scale below.
    data.arrInverse = {1.0f / 8.0f, 0, 0, 0, 1.0f / 8.0f, 0, 0, 0, 1.0f / 0.2f};
    data.uColor = 0xC8C8C8FFu;
    pSlab->m_bCullInstances = 1;
    // Centred at z = -0.1 and 0.2 thick, the slab spans -0.2 to 0, and groundPoint relies on that
    // top.
    pSlab->addInstance(
        Transform(Vec3(0.0f, 0.0f, -0.1f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(8.0f, 8.0f, 0.2f)), data);
    show(std::move(pSlab));
  }
  void addCharacter(const Vec3& position) {
    auto pBody = RenderableUtil::loadRenderable("$GAME_DATA/Character/Char_Male/Animations/char_male_tp.rend",
                                                rend::RenderableLoadOptions{MaterialCategory_Characters});
    ASSERT_TRUE(pBody);
    pBody->m_eScene = 0;
    pBody->resizeInstances<rend::InstanceDataCharacters>(1);
    // The right-hand rotation applies first: a quarter turn about x takes the model's up (0, 1, 0)
    // to (0, 0, 1), then the half turn about z changes its facing and leaves it upright.
    pBody->m_vecInstances[0].m_transform =
        Transform(position,
                  glm::angleAxis(glm::pi<float>(), Vec3(0.0f, 0.0f, 1.0f)) *
                      glm::angleAxis(glm::half_pi<float>(), Vec3(1.0f, 0.0f, 0.0f)),
                  Vec3(1.0f));
    show(std::move(pBody));
  }
  // The scorch mark over the slab: a 2 by 2 m box, 1 m deep, centred on the origin.
  CPUDecal scorch() {
    CPUDecal decal;
    decal.transform = Transform(Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(2.0f, 2.0f, 1.0f));
    decal.uColor = 0xFFFFFFFFu;
    decal.uDecalId = decals().findDecal(Uuid::parse("6f3b1d52-0c1e-4a8e-9d55-2f1c7a9e4b01"));
    return decal;
  }
  std::vector<Rgba> frame(bool bDecal) {
    if (bDecal) {
      EXPECT_TRUE(decals().submit(scorch()));
    }
    renderFrame();
    return backBuffer();
  }
  // Where the ray through a pixel centre meets the plane z = 0.
  Vec3 groundPoint(uint32_t x, uint32_t y) const {
    const glm::mat4 inverse = glm::inverse(glm::mat4(m_projection) * glm::mat4(m_view));
    // The half addresses the pixel's centre: x = 0 gives 0.5 / 160 * 2 - 1 = -0.996875. The y
    // below is flipped because rows count downwards.
    const float fx = (float(x) + 0.5f) / float(m_uWidth) * 2.0f - 1.0f;
    const float fy = 1.0f - (float(y) + 0.5f) / float(m_uHeight) * 2.0f;
    // Two depths on the same pixel give two points of its ray; each needs its own division by w.
    glm::vec4 a = inverse * glm::vec4(fx, fy, 1.0f, 1.0f), b = inverse * glm::vec4(fx, fy, 0.5f, 1.0f);
    const glm::vec3 p = glm::vec3(a) / a.w, q = glm::vec3(b) / b.w;
    // Solves p.z + t * (q.z - p.z) = 0: with p.z = 3 and q.z = 1, t is 1.5. A ray parallel to the
    // plane has no solution.
    const float t = p.z / (p.z - q.z);
    return Vec3(p + t * (q - p));
  }
  // Compares the first three channels with a tolerance of 2 each: 100 and 102 match, 100 and 103
  // do not.
  static bool same(const Rgba& a, const Rgba& b) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(int(a[size_t(i)]) - int(b[size_t(i)])) > 2) return false;
    return true;
  }
};

TEST_F(DecalDrawTest, TheScorchDarkensTheSlabUnderItsMarkAndNothingElse) {
  ASSERT_GT(decals().m_uDecalsSize, 0u) << "the default decal sets load\n" << m_log.all();
  ASSERT_NE(decals().m_vecTextureArrays[0], nullptr);
  addSlab();
  look(Vec3(0.0f, -4.0f, 3.5f), Vec3(0.0f, 0.0f, 0.0f));
  // Taken before the character is added, since the difference from the next frame is what
  // identifies the character's pixels.
  const std::vector<Rgba> vecGround = frame(false);
  addCharacter(Vec3(0.75f, 0.0f, 0.0f));
  const std::vector<Rgba> vecPlain = frame(false);
  const std::vector<Rgba> vecDecal = frame(true);
  EXPECT_EQ(decals().m_uVisibleDecalCount, 1u);
  EXPECT_EQ(decals().m_vecLastBatchFirsts.size(), 1u) << "one instanced draw";
  uint32_t uMarked = 0, uOutside = 0, uCharacter = 0;
  for (uint32_t y = 0; y < m_uHeight; ++y)
    for (uint32_t x = 0; x < m_uWidth; ++x) {
      const Rgba &ground = pixel(vecGround, x, y), &plain = pixel(vecPlain, x, y),
                 &decal = pixel(vecDecal, x, y);
      const bool bCharacter = !same(ground, plain);
      const Vec3 g = groundPoint(x, y);
      // Tested first, because the character covers parts of the slab that would otherwise be
      // judged by their ground position.
      if (bCharacter) {
        ++uCharacter;
        EXPECT_TRUE(same(plain, decal)) << "character pixel " << x << ", " << y << " is left alone";
      } else if (isSky(plain)) {
        EXPECT_TRUE(same(plain, decal)) << "sky pixel " << x << ", " << y;
      } else if (std::hypot(g.x, g.y) < 0.45f) {
        // The ring between this radius and the 1.08 limit below is not judged. The box ends at 1,
        // so 0.08 m is left for pixels straddling its edge.
        ++uMarked;
        EXPECT_LT(brightness(decal), brightness(plain) * 0.5f) << "marked pixel " << x << ", " << y;
      } else if (std::abs(g.x) > 1.08f || std::abs(g.y) > 1.08f) {
        ++uOutside;
        EXPECT_TRUE(same(plain, decal)) << "pixel outside the box " << x << ", " << y;
      }
    }
  // These minimum counts keep the loop from passing merely because a class of pixels was empty.
  EXPECT_GT(uMarked, 60u);
  EXPECT_GT(uOutside, 2000u);
  EXPECT_GT(uCharacter, 40u) << "the character stands in the box";
  // The next frame submits afresh: nothing is drawn without a new submission.
  const std::vector<Rgba> vecAfter = frame(false);
  EXPECT_EQ(decals().m_uVisibleDecalCount, 0u);
  uint32_t uDiffering = 0;
  for (size_t i = 0; i < vecAfter.size(); ++i)
    uDiffering += !same(vecAfter[i], vecPlain[i]);
  EXPECT_EQ(uDiffering, 0u);
}

TEST_F(DecalDrawTest, RunsOfEqualStateShareOneDrawAndTheOrderComesFirst) {
  addSlab();
  look(Vec3(0.0f, -4.0f, 3.5f), Vec3(0.0f, 0.0f, 0.0f));
  const uint32_t uScorch = scorch().uDecalId;
  const uint32_t uArrow = decals().findDecal(Uuid::parse("6f3b1d52-0c1e-4a8e-9d55-2f1c7a9e4b03"));
  // With equal ids all three decals would share one key and the expected split could not appear.
  ASSERT_NE(uScorch, uArrow);
  // Keys A, A, B: two draws, the second starting at record 2; then an order-0 decal drawn first.
  for (const auto& [fX, uId] : {std::pair{-1.5f, uScorch}, {0.0f, uScorch}, {1.5f, uArrow}}) {
    CPUDecal decal = scorch();
    decal.transform.setPosition(Vec3(fX, 0.0f, 0.0f));
    decal.uDecalId = uId;
    decal.uOrder = 1;
    ASSERT_TRUE(decals().submit(decal));
  }
  renderFrame();
  ASSERT_EQ(decals().m_uVisibleDecalCount, 3u);
  // Records 0 and 1 are the scorches and share a draw; the arrow opens the second at 2.
  EXPECT_EQ(decals().m_vecLastBatchFirsts, (std::vector<uint32_t>{0, 2}));
  for (uint32_t i = 0; i < 3; ++i) {
    CPUDecal decal = scorch();
    decal.transform.setPosition(Vec3(-1.5f + 1.5f * float(i), 0.0f, 0.0f));
    // The arrow is submitted last but has the lowest order, so it becomes record 0 and the
    // scorches follow from 1. Submission order would have given {0, 2} again.
    decal.uOrder = i == 2 ? 0 : 1;
    decal.uDecalId = i == 2 ? uArrow : uScorch;
    ASSERT_TRUE(decals().submit(decal));
  }
  renderFrame();
  EXPECT_EQ(decals().m_vecLastBatchFirsts, (std::vector<uint32_t>{0, 1}));
  // A decal whose box holds the camera is drawn with its back faces.
  CPUDecal around = scorch();
  // Centred on the camera position given to look, so the camera is well inside the 3 m box.
  around.transform = Transform(Vec3(0.0f, -4.0f, 3.5f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(3.0f));
  ASSERT_TRUE(decals().submit(around));
  renderFrame();
  ASSERT_EQ(decals().m_uVisibleDecalCount, 1u);
  EXPECT_EQ((decals().m_arrVisibleDecals[0].first >> 21) & 1u, 1u) << "the near flag";
}

TEST_F(DecalDrawTest, ADamagedSheetIsNamedAndItsPlaceholderStandsIn) {
  // Begins like a PNG and continues as plain text, so it cannot be decoded. Binary mode keeps the
  // line-ending bytes as written.
  std::ofstream((m_dir / "broken_dif.png").string(), std::ios::binary) << "\x89PNG\r\n not really";
  std::ofstream((m_dir / "set.json").string())
      << R"({"difSheet": "$TEST_DATA/broken_dif.png", "decalList": {"Mark": {"uuid":
      "6f3b1d52-0c1e-4a8e-9d55-2f1c7a9e4b0f", "region": [0, 3, 0, 3], "material": "Dif"}}})";
  std::ofstream((m_dir / "list.json").string())
      << R"({"decalSetList": [{"set": "$TEST_DATA/set.json", "category": "Broken"}]})";
  // Created before the manager so that it captures what loading reports.
  LogCapture log{LogCapture::Asserts::Apart};
  DecalManager manager;
  manager.loadDecalSets("$TEST_DATA/list.json");
  m_pResources->finishLoadTasks();
  m_pResources->update();
  // The decal still counts although its sheet is unreadable.
  ASSERT_EQ(manager.m_uDecalsSize, 1u);
  TextureResource* pSheets = manager.m_vecTextureArrays[0];
  ASSERT_NE(pSheets, nullptr) << "the placeholder array stands in";
  EXPECT_TRUE(log.contains("broken_dif.png")) << log.all();
}

} // namespace

} // namespace decal_draw_test
