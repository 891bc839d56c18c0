// Render handles keep a renderable listed in its scene while they live; released renderable ids
// come back newest first, each exactly once.
#include "renderer/RenderHandle.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

namespace render_handle_test {

namespace {

// The scene is set before a handle takes the renderable, because the handle lists it under that
// scene.
std::shared_ptr<Renderable> makeRenderable(uint8_t uKind, uint16_t uScene, uint32_t uKindValue) {
  auto pRenderable = std::make_shared<Renderable>(uKind, 1, 1);
  pRenderable->m_eScene = uScene;
  pRenderable->m_uKindValue = uKindValue;
  return pRenderable;
}

TEST(RenderHandle, ListsTheRenderableInItsSceneWhileItLives) {
  // The handle is given no manager, yet it is this one's lists that change, so it has to exist
  // before the handles and outlive them.
  RenderStateManager manager;
  struct Case {
    uint8_t uKind;
    uint16_t uScene;
    // Only the Shapes kind reports the value stored in the renderable; the other kinds tried here
    // give 0 although 77 is set.
    uint32_t uExpectedKindValue;
  };
  const Case cases[] = {{Renderable::Asset, 0, 0},
                        {Renderable::Parts, 3, 0},
                        {Renderable::Shapes, 2, 77},
                        {Renderable::Shapes, 4, 77}};
  for (const Case& c : cases) {
    std::shared_ptr<Renderable> pRenderable = makeRenderable(c.uKind, c.uScene, 77);
    // A weak pointer does not keep the renderable alive, so it can show below that neither the
    // handle nor a list still owns it.
    std::weak_ptr<Renderable> pWeak = pRenderable;
    {
      RenderHandle handle(std::move(pRenderable), 0x1234);
      EXPECT_EQ(handle.getValue(), 0x1234u);
      EXPECT_EQ(handle.m_vCounts, glm::ivec3(1, 1, 1));
      EXPECT_EQ(handle.getKindValue(), c.uExpectedKindValue) << int(c.uKind);
      for (uint32_t uScene = 0; uScene < RenderStateManager::Scene_COUNT; ++uScene)
        EXPECT_EQ(manager.getRenderableList(uScene)->contains(handle.getRenderable().get()),
                  uScene == c.uScene)
            << "scene " << c.uScene << " list " << uScene;
    }
    EXPECT_TRUE(pWeak.expired()) << "the handle lets its renderable go";
    for (uint32_t uScene = 0; uScene < RenderStateManager::Scene_COUNT; ++uScene)
      EXPECT_TRUE(manager.getRenderableList(uScene)->getRenderables().empty());
  }
}

TEST(RenderHandle, RecycledIdsComeBackNewestFirstAndOnce) {
  uint32_t uId = 0;
  // The released ids are shared by the whole process, so any left by earlier tests are drained
  // first; otherwise the order checked below could be disturbed.
  while (RenderableIds::takeRecycledRenderableId(uId)) {
  }
  EXPECT_FALSE(RenderableIds::takeRecycledRenderableId(uId));
  RenderableIds::releaseRenderableId(5);
  RenderableIds::releaseRenderableId(9);
  ASSERT_TRUE(RenderableIds::takeRecycledRenderableId(uId));
  EXPECT_EQ(uId, 9u);
  ASSERT_TRUE(RenderableIds::takeRecycledRenderableId(uId));
  EXPECT_EQ(uId, 5u);
  EXPECT_FALSE(RenderableIds::takeRecycledRenderableId(uId));

  // Threads giving back and taking ids at once: every id released is taken exactly once.
  constexpr uint32_t kPerThread = 2000;
  std::vector<std::vector<uint32_t>> vecTaken(4);
  std::vector<std::thread> vecThreads;
  for (uint32_t t = 0; t < 4; ++t)
    vecThreads.emplace_back([t, &vecTaken] {
      for (uint32_t i = 0; i < kPerThread; ++i) {
        // Each thread releases a range of its own (thread 3 gives 6000 to 7999), so an id seen
        // twice can only come from being handed out twice.
        RenderableIds::releaseRenderableId(t * kPerThread + i);
        uint32_t uTaken = 0;
        // Taking on every second pass removes at most 4000 of the 8000 ids, possibly ones another
        // thread released. Each thread appends only to its own vector, so these need no lock.
        if (i % 2 == 0 && RenderableIds::takeRecycledRenderableId(uTaken)) vecTaken[t].push_back(uTaken);
      }
    });
  for (std::thread& thread : vecThreads)
    thread.join();
  // A multiset keeps duplicates, which a plain set would hide.
  std::multiset<uint32_t> setAll;
  for (const auto& vec : vecTaken)
    setAll.insert(vec.begin(), vec.end());
  while (RenderableIds::takeRecycledRenderableId(uId))
    setAll.insert(uId);
  ASSERT_EQ(setAll.size(), 4 * kPerThread);
  // The total alone could match with one id lost and another taken twice, so each id is counted
  // too.
  for (uint32_t i = 0; i < 4 * kPerThread; ++i)
    EXPECT_EQ(setAll.count(i), 1u) << i;
}

} // namespace

} // namespace render_handle_test
