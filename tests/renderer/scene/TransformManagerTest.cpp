// The GPU transform store without a device: indices from 6, reuse of freed ones, growth by pages
// of 1024, the two id tables, the error lines of missing ids and the rotation and translation kept
// of a scaled matrix.
#include "renderer/TransformManager.h"

#include "support/LogCapture.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace transform_manager_test {

namespace {

TEST(TransformManagerTest, IndicesStartAtSixAndFreedOnesComeBackFirst) {
  TransformManager manager;
  EXPECT_EQ(g_rigworkTransformManager, &manager);
  const uint32_t uFirst = manager.createTransform(10, TransformKind_Body, Mat4::identity);
  EXPECT_EQ(uFirst, 6u);
  EXPECT_EQ(manager.createTransform(11, TransformKind_Body, Mat4::identity), 7u);
  manager.destroyTransform(10, TransformKind_Body);
  EXPECT_FALSE(manager.hasTransform(10));
  EXPECT_EQ(manager.createTransform(12, TransformKind_Body, Mat4::identity), 6u);
  // The same id in both kinds has two indices.
  const uint32_t uCustom = manager.createTransform(12, TransformKind_Custom, Mat4::identity);
  EXPECT_NE(uCustom, manager.getTransformIndex(12, TransformKind_Body));
  EXPECT_EQ(manager.getTransformIndex(12, TransformKind_Custom), uCustom);
}

TEST(TransformManagerTest, TheIndexThatPassesAPageAddsOne) {
  TransformManager manager;
  EXPECT_EQ(manager.getMatrixCount(), 1024u);
  EXPECT_EQ(manager.getBufferCount(), 1u);
  uint32_t uLast = 0;
  for (uint32_t i = 6; i <= 1024; ++i)
    uLast = manager.allocateIndex();
  EXPECT_EQ(uLast, 1024u);
  EXPECT_EQ(manager.getMatrixCount(), 2048u);
  EXPECT_EQ(manager.getBufferCount(), 2u);
  EXPECT_EQ(manager.getMatrix(2047), Mat4::identity);
}

TEST(TransformManagerTest, MissingIdsAreLoggedAndChangeNothing) {
  LogCapture log;
  TransformManager manager;
  EXPECT_EQ(manager.getTransformIndex(99, TransformKind_Body), 1u);
  EXPECT_TRUE(log.contains("Get transform idx: No transform at id 99 found."));
  manager.destroyTransform(98, TransformKind_Custom);
  EXPECT_TRUE(log.contains("Destroy custom transform: No transform at id 98 found."));
  EXPECT_EQ(manager.allocateIndex(), 6u) << "the free list stayed empty";
}

TEST(TransformManagerTest, OnlyRotationAndTranslationAreStored) {
  TransformManager manager;
  const glm::mat4 rotation = glm::rotate(glm::mat4(1.0f), 0.5f, glm::vec3(0, 0, 1));
  const glm::mat4 world = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)) * rotation *
                          glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
  const uint32_t uIndex = manager.createTransform(5, TransformKind_Body, Mat4(world));
  const Mat4 stored = manager.getMatrix(uIndex);
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      EXPECT_NEAR(stored[c][r], rotation[c][r], 1e-5f);
  EXPECT_EQ(Vec3(stored[3]), Vec3(1, 2, 3));
  const Transform transform = manager.getTransform(uIndex);
  EXPECT_EQ(transform.getPosition(), Vec3(1, 2, 3));
  EXPECT_EQ(transform.getScale(), Vec3(1.0f));
  // A fresh index is the identity.
  const Transform fresh = manager.getTransform(manager.allocateIndex());
  EXPECT_EQ(fresh.getPosition(), Vec3(0.0f));
  EXPECT_NEAR(fresh.getRotation().w, 1.0f, 1e-6f);
  // Bodies follow updateTransform only when they have an index.
  manager.updateTransform(5, Mat4(glm::translate(glm::mat4(1.0f), glm::vec3(4, 5, 6))));
  EXPECT_EQ(Vec3(manager.getMatrix(uIndex)[3]), Vec3(4, 5, 6));
  manager.updateTransform(77, Mat4::identity);
}

} // namespace

} // namespace transform_manager_test
