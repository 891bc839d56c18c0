// A part loaded for a preview of its own is stripped: it goes into the mesh's scene and its finest
// level of detail loses the stand-in body and the hair under a hat; without the flag it stays whole.
#include "character/AnimatedMesh.h"
#include "renderer/Renderable.h"
#include "support/AssertCapture.h"
#include "support/CharacterRig.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace animated_mesh_strip_test {

namespace {

// The names pin down the matching: "default_body_legs" is removed while plain "default_body"
// stays, and the hair is found at the start of a name as well as in the middle, as in
// "hat_Hathair_mat_2".
const std::vector<std::string> kNames = {"default_body_legs", "jacket_mat", "Hathair_mat", "default_body",
                                         "hat_Hathair_mat_2"};

class AnimatedMeshStripTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Each call builds a fresh renderable and keeps it in m_pLoaded, so a test can inspect the
    // very object the mesh received. m_uLods is read at the call, not in SetUp, so a test may
    // change it first.
    AnimatedMesh::setPartLoader([this](const std::string&, uint64_t) {
      m_pLoaded = std::make_shared<Renderable>(Renderable::Characters, m_uLods, uint32_t(kNames.size()));
      for (auto& lod : m_pLoaded->m_vecLods)
        for (size_t i = 0; i < kNames.size(); ++i)
          lod.m_vecSubMeshes[i].m_sName = kNames[i];
      return AnimatedMesh::PartSource{m_pLoaded, &m_rig.resource, &m_rig.collection};
    });
  }
  // The loader is static and captures this, so it must be taken out before the fixture is
  // destroyed.
  void TearDown() override { AnimatedMesh::setPartLoader({}); }
  static std::vector<std::string> names(const rend::RenderableLod& lod) {
    std::vector<std::string> vec;
    for (const rend::RenderableSubMesh& subMesh : lod.m_vecSubMeshes)
      vec.push_back(subMesh.m_sName);
    return vec;
  }

  LogCapture m_log;
  CharacterRig m_rig;
  uint32_t m_uLods = 2;
  std::shared_ptr<Renderable> m_pLoaded;
};

TEST_F(AnimatedMeshStripTest, OnlyTheFinestLevelOfAStrippedPartLosesTheBodyAndHatHair) {
  // A part can enter as the base or as a further one, and both ways have to strip it alike.
  for (const bool bBase : {true, false}) {
    SCOPED_TRACE(bBase ? "base" : "further part");
    AnimatedMesh mesh(2);
    ASSERT_TRUE(bBase ? mesh.setBaseRenderable("$GAME_DATA/a.rend", 1024, false, true)
                      : mesh.addRenderable(1, "$GAME_DATA/a.rend", 1024, true, true));
    EXPECT_EQ(m_pLoaded->m_eScene, 2);
    EXPECT_EQ(names(m_pLoaded->m_vecLods[0]), (std::vector<std::string>{"jacket_mat", "default_body"}));
    EXPECT_EQ(names(m_pLoaded->m_vecLods[1]), kNames);
  }
}

TEST_F(AnimatedMeshStripTest, WithoutTheFlagThePartStaysWhole) {
  AnimatedMesh mesh(2);
  ASSERT_TRUE(mesh.addRenderable(1, "$GAME_DATA/a.rend", 1024, true));
  EXPECT_EQ(names(m_pLoaded->m_vecLods[0]), kNames);
  // The scene stays 0 although the mesh was made with 2: moving the part is tied to the flag too.
  EXPECT_EQ(m_pLoaded->m_eScene, 0);
}

TEST_F(AnimatedMeshStripTest, APartWithoutLevelsIsReported) {
  AssertCapture asserts;
  m_uLods = 0;
  AnimatedMesh mesh(1);
  // With no levels there is no finest one to strip, so the part is refused and the failed check is
  // reported exactly once.
  EXPECT_FALSE(mesh.addRenderable(1, "$GAME_DATA/a.rend", 1024, true, true));
  EXPECT_EQ(asserts.exactCount("!pRenderable->m_vecLods.empty()"), 1u);
}

} // namespace

} // namespace animated_mesh_strip_test
