// The script callbacks bound to an animation's time are due once each time the play of the
// animation passes that time: not before, not again while it stands, across a looping state's
// wrap, and never while the state is off.
#include "Resources/MeshVertexFormat.h"
#include "Resources/ResourceManager.h"
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace animation_callback_test {

namespace {

TEST(AnimationCallbacks, ABoundCallbackIsDueOncePerPassOfItsTime) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  if (!szData) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  LogCapture log{LogCapture::Asserts::Apart};
  DirectoryManager directories;
  TempDir cache;
  DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
  DirectoryManager::addKey("$CACHE_DATA", cache.path().string());
  ResourceManager resources{0};
  auto pMesh = std::make_shared<AnimatedMesh>();
  ASSERT_TRUE(pMesh->setBaseRenderable("$GAME_DATA/Character/Char_Male/Animations/char_male_tp.rend",
                                       MeshFlags::MESH_POSITION | MeshFlags::MESH_SKIN, true))
      << log.all();
  AnimatedCharacter animated;
  animated.initialise(pMesh, false, 0, false);
  SkeletonAnimation* pIdle = pMesh->getSkeleton()->getAnimation(SkeletonResource::hashName("idle"), false);
  ASSERT_NE(pIdle, nullptr);
  const float d = pIdle->getDuration();
  ASSERT_GT(d, 0.0f);
  for (const auto& [fAt, szName] :
       {std::pair{0.5f, "middle"}, std::pair{0.95f, "late"}, std::pair{0.05f, "early"}})
    animated.bindAnimationCallback(AnimationCallback{"idle", fAt * d, 7, szName, false});
  animated.bindAnimationCallback(AnimationCallback{"walk", 0.0f, 7, "walking", false});
  pIdle->bLooping = true;
  pIdle->bActive = true;
  pIdle->setTime(0.2f * d);
  animated.takeDueAnimationCallbacks(); // the first look only notes where the play stands

  const struct {
    const char* szWhat;
    float fTo; // fraction of the duration the state is set to (-1: switched off)
    std::vector<std::string> vecDue;
  } rows[] = {
      {"short of every time", 0.4f, {}},
      {"past the middle", 0.6f, {"middle"}},
      {"standing still", 0.6f, {}},
      {"up to the late one", 0.95f, {"late"}},
      {"across the wrap past the early one", 0.1f, {"early"}},
      {"off, past the middle", -1.0f, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.szWhat);
    if (row.fTo < 0.0f) {
      pIdle->setTime(0.7f * d);
      pIdle->bActive = false;
    } else {
      pIdle->setTime(row.fTo * d);
    }
    std::vector<std::string> vecDue;
    for (const AnimationCallback& callback : animated.takeDueAnimationCallbacks()) {
      vecDue.push_back(callback.sCallback);
      EXPECT_EQ(callback.iSandboxId, 7);
    }
    EXPECT_EQ(vecDue, row.vecDue);
  }
}

} // namespace

} // namespace animation_callback_test
