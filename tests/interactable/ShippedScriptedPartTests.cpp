// The shipped scripted part: its model carries a skeleton and an "open" animation, which the
// creation rendering gives the part's drawn instance through the shape database.
#include "Resources/ResourceManager.h"
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "core/io/DirectoryManager.h"
#include "creation/CreationManager.h"
#include "renderer/CreationRendering.h"
#include "shape/ShapeManager.h"
#include "support/DrawnWorlds.h"
#include "support/LogCapture.h"
#include "support/ShippedData.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace shipped_scripted_part_tests {

namespace {

// Draws parts of the loaded shape sets in world 1 and checks the skeleton and animation of each
// drawn instance. SetUp registers the data folders and loads the shapes; a test then finds a part
// by its name, draws it, and passes the returned render id to each later call. The rows set a time
// with setAnimTime and run updateAnimations before they read the lid's position.
class ShippedScriptedPart : public ::testing::Test {
protected:
  void SetUp() override {
    // The skip returns from SetUp before any shape is loaded, and GoogleTest then leaves out the
    // test body.
    if (!addShippedDataRoots()) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    DirectoryManager::addKey("$CACHE_DATA", m_cache.path().string());
    ASSERT_TRUE(m_shapes.loadGameShapeSets());
  }
  // Returns a nil Uuid when no shape has the name, so callers assert on isNil() before they draw.
  Uuid named(const std::string& sName) const {
    for (const auto& [uuid, def] : m_shapes.m_shapeMap)
      if (def.m_name == sName) return uuid;
    return Uuid();
  }
  uint32_t draw(const Uuid& uuid) {
    CreationRendering::Description description;
    description.eKind = CreationRendering::GroupKind::Part;
    description.uuid = uuid;
    return rendering().create(description);
  }
  CreationRendering::WorldInstance& rendering() { return *m_creations.getWorldRendering(1); }
  // Without a skeleton the result is -1 on each axis, a height no row expects (they run from 1.0
  // to 2.0), so a missing skeleton fails the comparison instead of crashing.
  Vec3 lid(uint32_t uRenderId) {
    const Skeleton* pSkeleton = rendering().getSkeleton(uRenderId);
    return pSkeleton ? Vec3(pSkeleton->getBoneAnimatedTransform(SkeletonResource::hashName("j_lid"))[3])
                     : Vec3(-1.0f);
  }

  // Members are built from top to bottom and destroyed in reverse: the log listens before the
  // first manager exists, and the creations go before the shapes and resources they draw from.
  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TempDir m_cache; // where the game keeps its converted meshes
  ResourceManager m_resources{0};
  ShapeManager m_shapes;
  DrawnWorlds m_drawn{1};
  CreationManager m_creations;
};

TEST_F(ShippedScriptedPart, ItsLidRisesWithItsOpenAnimation) {
  const Uuid part = named("Scripted part");
  ASSERT_FALSE(part.isNil());
  const uint32_t uRenderId = draw(part);
  const Skeleton* pSkeleton = rendering().getSkeleton(uRenderId);
  ASSERT_NE(pSkeleton, nullptr) << m_log.all();
  EXPECT_TRUE(pSkeleton->hasBone(SkeletonResource::hashName("j_root")));
  const SkeletonAnimation* pOpen = rendering().getAnimation(uRenderId, "open");
  ASSERT_NE(pOpen, nullptr) << m_log.all();
  EXPECT_FLOAT_EQ(pOpen->getDuration(), 1.0f) << "a second (key times are kept in seconds)";

  // The rows run in order on one instance, and bMoved compares each with the row before: 0.5 after
  // 0.5 moves nothing. While active the lid stands at 1.0 + progress, so 0.5 gives 1.5; the last
  // row is inactive, so its 0.25 is ignored and the height is 1.0, not 1.25.
  struct Row {
    const char* szWhat;
    float fProgress;
    bool bActive;
    bool bMoved;
    float fLidHeight; // model units
  } const rows[] = {
      {"started at rest", 0.0f, true, true, 1.0f},          {"halfway", 0.5f, true, true, 1.5f},
      {"the same again", 0.5f, true, false, 1.5f},          {"open", 1.0f, true, true, 2.0f},
      {"stopped: the bind pose", 0.25f, false, true, 1.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    EXPECT_EQ(rendering().setAnimTime(uRenderId, "open", row.fProgress, row.bActive), row.bMoved);
    rendering().updateAnimations(uRenderId);
    EXPECT_NEAR(lid(uRenderId).z, row.fLidHeight, 1e-4f);
  }
  EXPECT_FALSE(rendering().setAnimTime(uRenderId, "close", 1.0f, true)) << "no such animation";
  EXPECT_EQ(rendering().getAnimation(uRenderId, "close"), nullptr);
  EXPECT_EQ(m_log.count("skeleton"), 0u) << m_log.all();
  // Leaving out the first letter matches both "Animation" and "animation". Asking for the absent
  // "close" above must not log either.
  EXPECT_EQ(m_log.count("nimation"), 0u) << m_log.all();
}

TEST_F(ShippedScriptedPart, APartWithoutSkeletonSaysSo) {
  const Uuid part = named("Switch");
  ASSERT_FALSE(part.isNil());
  const uint32_t uRenderId = draw(part);
  EXPECT_EQ(rendering().getSkeleton(uRenderId), nullptr);
  EXPECT_FALSE(rendering().setAnimTime(uRenderId, "open", 1.0f, true));
  // A different progress from the call above, so this is a second real request, yet the count
  // below still allows one message at most.
  EXPECT_FALSE(rendering().setAnimTime(uRenderId, "open", 0.5f, true));
  const std::string sLog = m_log.all();
  EXPECT_NE(sLog.find("Attempt to get skeleton on part instance which dosen't have a skeleton"),
            std::string::npos)
      << sLog;
  // Written once a run: an earlier test may have written it already.
  EXPECT_LE(m_log.count("Attempt to set anim time on part instance which dosen't have a skeleton"), 1u)
      << sLog;
}

} // namespace

} // namespace shipped_scripted_part_tests
