// Effects steer the picture exporter through their renderables' "tag": an "ExpandPicture"
// renderable widens the framing to hold its box, an "ExcludeFromPicture" one is hidden while each
// picture renders and shown again after it; other renderables neither frame nor hide.
#include "core/task/ThreadContext.h"
#include "effect/Effect.h"
#include "effect/EffectHooks.h"
#include "effect/EffectManager.h"
#include "gameplay/PictureExporter.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>
#include <string>
#include <vector>

namespace picture_effect_tags_test {

namespace {

// Renderables that stand for a unit box at their effect's place and record every visibility change.
class RecordingSink : public EffectPartSink {
public:
  struct Part {
    std::string sName;
    Vec3 position{0.0f};
    bool bVisible = false;
    std::vector<bool> vecSetVisible; // what setRenderableVisible was told, in order
  };
  // The effects of these tests hold only renderables, so lights and texts are answered with values
  // that stand for none.
  int32_t createLight(uint32_t, const EffectLightDesc&) override { return -1; }
  void updateLight(uint32_t, int32_t, const EffectLightDesc&) override {}
  void removeLight(uint32_t, int32_t) override {}
  // The part's address is the handle the effect passes back to the other calls. Parts are held by
  // pointer so that this address stays good when the vector grows.
  void* createRenderable(const std::string& sName, uint8_t, bool) override {
    m_vecParts.push_back(std::make_unique<Part>());
    m_vecParts.back()->sName = sName;
    return m_vecParts.back().get();
  }
  // Sets the visibility without adding to the recorded list, so the list holds only explicit calls
  // to show or hide and not the state of ordinary frames.
  void updateRenderable(void* p, const EffectPlacement& placement, bool bVisible, const Vec4&,
                        const Vec4&) override {
    static_cast<Part*>(p)->position = placement.position;
    static_cast<Part*>(p)->bVisible = bVisible;
  }
  // Parts are kept until the sink itself goes, so a pointer a test got from find stays valid.
  void releaseRenderable(void*) override {}
  void appendRenderableWorldBoxes(void* p, std::vector<Aabb>& vecOut) const override {
    const Vec3 c = static_cast<Part*>(p)->position;
    // The box ignores any turn or scale in the placement: a part at x = 10 spans 9.5 to 10.5.
    vecOut.push_back(Aabb::fromMinMax(c - Vec3(0.5f), c + Vec3(0.5f)));
  }
  void setRenderableVisible(void* p, bool bVisible) override {
    static_cast<Part*>(p)->bVisible = bVisible;
    static_cast<Part*>(p)->vecSetVisible.push_back(bVisible);
  }
  void* createText(uint8_t) override { return nullptr; }
  void updateText(void*, const TextState&) override {}
  void releaseText(void*) override {}

  // Gives the first part of that name, so with two effects of one kind playing it finds the
  // earlier; null if there is none.
  Part* find(const std::string& sName) const {
    for (const auto& p : m_vecParts)
      if (p->sName == sName) return p.get();
    return nullptr;
  }
  std::vector<std::unique_ptr<Part>> m_vecParts;
};

class PictureEffectTagsTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_previousHooks = getEffectHooks();
    // Starts from the hooks already in place so that only the sink changes. It has to be set
    // before any effect creates its renderables.
    EffectHooks hooks = m_previousHooks;
    hooks.pPartSink = m_pSink;
    setEffectHooks(hooks);
    Json::Value set;
    ASSERT_TRUE(Json::Reader().parse(R"({
      "Widen": {"parameterList": {"tag": "ExpandPicture"},
                "effectList": [{"type": "renderable", "name": "widen.rend"}]},
      "Hide": {"parameterList": {"tag": "ExcludeFromPicture"},
               "effectList": [{"type": "renderable", "name": "hide.rend"}]},
      "Plain": {"parameterList": {"tag": "Scenery"},
                "effectList": [{"type": "renderable", "name": "plain.rend"}]}})",
                                     set));
    m_effects.readEffectSet(set, "test/effects.json", false, 0);
  }
  // The hooks outlive the fixture, so without this later tests would go on feeding this sink.
  void TearDown() override { setEffectHooks(m_previousHooks); }

  void play(const char* szName, const Vec3& position) {
    std::shared_ptr<Effect> p = m_effects.createEffect(szName, 0, 0, EffectHost::None, -1);
    // A failed assertion leaves only this helper, not the test that called it; the test then goes
    // on without the effect.
    ASSERT_TRUE(p);
    // Placing, starting and updating effects all happen under the PreRend context in this fixture.
    ThreadContextScope context(ThreadContext::PreRend);
    p->setPosition(position);
    p->start(0.0f);
    // Holding the effect keeps it alive for the rest of the test.
    m_vecEffects.push_back(p);
  }
  void frame() {
    ThreadContextScope context(ThreadContext::PreRend);
    // Tests call this between play and any look at the sink, as that is when they expect the parts
    // to be there and in place.
    m_effects.updateInstances(0.016f);
  }
  // The camera bounds a world of only these points would have.
  static PictureCamera framing(float fHeading, const std::vector<Vec3>& vecPoints) {
    PictureCamera camera(fHeading);
    for (const Vec3& p : vecPoints)
      camera.include(p);
    return camera;
  }
  // The three low bits of i pick the signs of x, y and z: i = 5, binary 101, gives +x, -y, +z.
  static std::vector<Vec3> corners(const Vec3& c, float fHalf) {
    std::vector<Vec3> vec;
    for (int i = 0; i < 8; ++i)
      vec.push_back(c + fHalf * Vec3((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f));
    return vec;
  }

  // Declared before the effects and their manager, so it is destroyed after them.
  std::shared_ptr<RecordingSink> m_pSink = std::make_shared<RecordingSink>();
  EffectHooks m_previousHooks;
  EffectManager m_effects;
  std::vector<std::shared_ptr<Effect>> m_vecEffects;
};

TEST_F(PictureEffectTagsTest, AnExpanderWidensTheFramingToHoldItsBox) {
  const float fHeading = 0.7853982f;
  // Both places lie tens of units from the origin, so if either tag widened the framing the bounds
  // would miss the expected ones by far.
  play("Plain", Vec3(-40.0f, 3.0f, 0.0f));
  play("Hide", Vec3(0.0f, -30.0f, 2.0f));
  frame();
  ASSERT_NE(m_pSink->find("plain.rend"), nullptr);
  // Without an expander only the metre round the origin is framed: other tags do not count.
  const PictureCamera empty = PictureExporter::frameWorld(0, fHeading);
  const PictureCamera origin = framing(fHeading, corners(Vec3(0.0f), 0.5f));
  EXPECT_NEAR(empty.boundsMin.x, origin.boundsMin.x, 1e-4f);
  EXPECT_NEAR(empty.boundsMax.z, origin.boundsMax.z, 1e-4f);

  play("Widen", Vec3(10.0f, 4.0f, 1.0f));
  play("Widen", Vec3(-2.0f, 6.0f, 5.0f));
  frame();
  const PictureCamera widened = PictureExporter::frameWorld(0, fHeading);
  // The expected points leave out the cube round the origin: once there are expanders, they alone
  // set the framing, and both of them count.
  std::vector<Vec3> vecPoints = corners(Vec3(10.0f, 4.0f, 1.0f), 0.5f);
  const std::vector<Vec3> vecSecond = corners(Vec3(-2.0f, 6.0f, 5.0f), 0.5f);
  vecPoints.insert(vecPoints.end(), vecSecond.begin(), vecSecond.end());
  const PictureCamera expected = framing(fHeading, vecPoints);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(widened.boundsMin[i], expected.boundsMin[i], 1e-4f) << i;
    EXPECT_NEAR(widened.boundsMax[i], expected.boundsMax[i], 1e-4f) << i;
  }
}

TEST_F(PictureEffectTagsTest, AnExcludedRenderableIsHiddenForEachPictureAndShownAgain) {
  play("Hide", Vec3(1.0f, 0.0f, 0.0f));
  play("Plain", Vec3(-1.0f, 0.0f, 0.0f));
  frame();
  RecordingSink::Part* pHidden = m_pSink->find("hide.rend");
  RecordingSink::Part* pPlain = m_pSink->find("plain.rend");
  ASSERT_NE(pHidden, nullptr);
  ASSERT_NE(pPlain, nullptr);
  // Hidden already before the pictures: it is shown after them all the same.
  pHidden->bVisible = false;
  PictureExporter exporter(std::make_shared<PictureExportQueue>());
  exporter.exportPictures(0, 0.0f, {{64, 36, 1, "$TEST_DATA/a.png"}, {32, 18, 1, "$TEST_DATA/b.png"}});
  // One hide and one show for each of the two pictures. A single pair round the whole export would
  // give only two entries.
  EXPECT_EQ(pHidden->vecSetVisible, (std::vector<bool>{false, true, false, true}));
  EXPECT_TRUE(pHidden->bVisible);
  EXPECT_TRUE(pPlain->vecSetVisible.empty());
  EXPECT_EQ(effectTagHash(""), 0u);
  // If the two tags shared a hash, a match by hash could not tell widening from hiding.
  EXPECT_NE(effectTagHash("ExpandPicture"), effectTagHash("ExcludeFromPicture"));
}

} // namespace

} // namespace picture_effect_tags_test
