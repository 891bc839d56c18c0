// Sub-mesh records of a renderable: every live record has an id no other live one has, assignment
// and copies take new ids, and ids go back to the shared pool when records go.
#include "renderer/RenderHandle.h"
#include "renderer/Renderable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace sub_mesh_id_test {

namespace {

// Duplicates collapse in the set, so its size equals the record count only while no two records
// share an id.
std::set<uint32_t> ids(const std::vector<Renderable::SubMesh>& vec) {
  std::set<uint32_t> set;
  for (const Renderable::SubMesh& subMesh : vec)
    set.insert(subMesh.getId());
  return set;
}

TEST(SubMeshIds, RemovingARecordShiftsTheOthersWithTheirContentsAndNewIds) {
  Renderable renderable(Renderable::Characters, 1, 4);
  std::vector<Renderable::SubMesh>& vec = renderable.m_vecLods[0].m_vecSubMeshes;
  const char* arrNames[] = {"head", "body", "legs", "hat"};
  for (size_t i = 0; i < vec.size(); ++i) {
    vec[i].m_sName = arrNames[i];
    vec[i].m_custom["material"] = std::string("mat_") + arrNames[i];
    // Made-up addresses that differ per record: the test only compares them, to tell which
    // record's texture list ended up where.
    vec[i].m_vecTextures = {reinterpret_cast<TextureResource*>(uintptr_t(0x100 + i))};
    vec[i].m_custom["order"] = int(i);
  }
  ASSERT_EQ(ids(vec).size(), 4u);
  // Read before the erase, because afterwards slots 1 and 2 hold other records.
  const uint32_t uFirst = vec[0].getId(), uLegs = vec[2].getId(), uHat = vec[3].getId();

  // The vector closes the gap by assigning each later element one place down: "legs" goes to slot
  // 1, "hat" to slot 2, and the leftover slot 3 is destroyed. Slot 0 is not touched.
  vec.erase(vec.begin() + 1); // "body" goes
  ASSERT_EQ(vec.size(), 3u);
  const char* arrLeft[] = {"head", "legs", "hat"};
  const uintptr_t arrTextures[] = {0x100, 0x102, 0x103};
  for (size_t i = 0; i < vec.size(); ++i) {
    EXPECT_EQ(vec[i].m_sName, arrLeft[i]);
    EXPECT_EQ(vec[i].m_custom["material"].asString(), std::string("mat_") + arrLeft[i]);
    ASSERT_EQ(vec[i].m_vecTextures.size(), 1u);
    EXPECT_EQ(uintptr_t(vec[i].m_vecTextures[0]), arrTextures[i]);
  }
  // "legs" was filled at i = 2, and that value travels with it to slot 1.
  EXPECT_EQ(vec[1].m_custom["order"].asInt(), 2);
  EXPECT_EQ(vec[0].getId(), uFirst) << "a record not shifted keeps its id";
  EXPECT_NE(vec[1].getId(), uLegs);
  EXPECT_NE(vec[2].getId(), uHat);
  EXPECT_EQ(ids(vec).size(), 3u);
}

TEST(SubMeshIds, ASelfAssignedOrCopiedRecordTakesANewIdAndGoneRecordsGiveTheirsBack) {
  uint32_t uId = 0;
  // Empties the shared pool of ids left by earlier records, so that what is taken from it below
  // was released in this test.
  while (RenderableIds::takeRecycledRenderableId(uId)) {
  }
  Renderable::SubMesh subMesh;
  subMesh.m_sName = "arm";
  subMesh.m_vecTextures = {nullptr};
  subMesh.m_custom["x"] = 1;
  const uint32_t uBefore = subMesh.getId();
  Renderable::SubMesh& self = subMesh;
  // Source and target are the same object, so the contents must survive while the id is replaced.
  subMesh = self;
  EXPECT_NE(subMesh.getId(), uBefore);
  EXPECT_EQ(subMesh.m_sName, "arm");
  EXPECT_EQ(subMesh.m_vecTextures.size(), 1u);
  EXPECT_EQ(subMesh.m_custom["x"].asInt(), 1);
  // The id it had is free again and the next record takes it.
  {
    // Declaration order matters: locals are destroyed in reverse, which fixes the order of the ids
    // in the pool.
    Renderable::SubMesh next;
    EXPECT_EQ(next.getId(), uBefore);
    Renderable::SubMesh copy(subMesh);
    EXPECT_NE(copy.getId(), subMesh.getId());
    EXPECT_EQ(copy.m_sName, "arm");
    // Saved here because `copy` is gone after the brace.
    uId = copy.getId();
  }
  uint32_t uRecycled = 0;
  ASSERT_TRUE(RenderableIds::takeRecycledRenderableId(uRecycled));
  EXPECT_EQ(uRecycled, uBefore) << "the last released first: `next` went after `copy`";
  ASSERT_TRUE(RenderableIds::takeRecycledRenderableId(uRecycled));
  EXPECT_EQ(uRecycled, uId);
}

} // namespace

} // namespace sub_mesh_id_test
