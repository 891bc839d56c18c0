// Renderables and their instance records: what a new record holds so that the render scene
// rebuilds its matrix and bounds, ids from one counter, typed instance data by category, the
// validity rules by instance stride, default colours and sub-mesh constant buffers.
#include "renderer/Renderable.h"
#include "support/AssertCapture.h"

#include <gtest/gtest.h>

namespace instance_data_test {

namespace {

// The tests build Renderable objects in plain memory and read their public lists back. An instance
// is kept in two parallel stores: a record in m_vecInstances with transform, revision and id, and,
// for categories that have them, extra bytes in m_instanceData. addInstance fills both together,
// and isValid checks the extra bytes against the stride of the materials. A record is out of date
// while m_uRevisionProcessed differs from its transform's revision, as 0 and 2 do at the start.
TEST(InstanceData, ANewRecordIsOutOfDateUntilTheSceneHasSeenIt) {
  std::vector<rend::RenderableInstance> vec(2);
  const rend::RenderableInstance& record = vec[0];
  EXPECT_EQ(record.m_transform.getRevision(), 2u);
  EXPECT_FALSE(record.m_transform.isMatrixValid());
  EXPECT_EQ(record.m_uRevisionProcessed, 0u);
  EXPECT_EQ(record.m_transform.getPosition(), Vec3(0.0f));
  EXPECT_EQ(record.m_transform.getScale(), Vec3(1.0f));
  EXPECT_EQ(record.m_transform.getShearNormal(), Vec3(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(record.m_fRadius, 0.0f);
  EXPECT_EQ(record.m_arrRows[0], Vec4(1.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(record.m_arrRows[2], Vec4(0.0f, 0.0f, 1.0f, 0.0f));
  // The ids come from a shared counter that other tests advance too, so only the difference can be
  // checked, not the values.
  EXPECT_EQ(vec[1].m_uInstanceId, vec[0].m_uInstanceId + 1)
      << "records built in one call take ids in list order";

  const rend::RenderableInstance copy(record);
  EXPECT_EQ(copy.m_uInstanceId, record.m_uInstanceId) << "a copy is the same instance";
  EXPECT_EQ(copy.m_transform.getRevision(), 2u);
}

TEST(InstanceData, AddedInstancesTakeTheirTransformDataAndNewIds) {
  Renderable renderable(Renderable::PartsFulltransform, 1, 1);
  const Transform at(Vec3(1.0f, 2.0f, 3.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(2.0f));
  rend::InstanceDataPartsFulltransform value;
  value.arrBytes[0] = 7;
  EXPECT_EQ(renderable.addInstance(at, value), 0u);
  value.arrBytes[0] = 9;
  EXPECT_EQ(renderable.addInstance(Transform::identity, value), 1u);
  ASSERT_EQ(renderable.m_vecInstances.size(), 2u);
  // Two records of 16 bytes each; the second one starts at byte 16, which getInstanceBytes(1, 16)
  // reads below.
  ASSERT_EQ(renderable.m_instanceData.size(), 32u);
  EXPECT_EQ(renderable.m_vecInstances[0].m_transform.getPosition(), Vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(renderable.m_vecInstances[0].m_transform.getScale(), Vec3(2.0f));
  EXPECT_EQ(renderable.getInstanceBytes(0, 16)[0], 7);
  EXPECT_EQ(renderable.getInstanceBytes(1, 16)[0], 9);
  EXPECT_GT(renderable.m_vecInstances[1].m_uInstanceId, renderable.m_vecInstances[0].m_uInstanceId);
  EXPECT_EQ(renderable.m_vecInstances[0].m_uRevisionProcessed, 0u);
  EXPECT_NE(renderable.m_vecInstances[0].m_transform.getRevision(), 0u)
      << "the scene must see a revision its bounds were not made for";

  // The extra data grows to 2^ceil(log2(size + 1)): 16 bytes in an empty stream take 32, 15 take 16.
  Renderable sixteen(Renderable::PartsFulltransform, 1, 1);
  // The first renderable already holds two records, so a fresh one is needed to see growth from
  // empty. log2(17) is just above 4 and rounds up to 5, giving 32.
  sixteen.addInstance(at, value);
  EXPECT_EQ(sixteen.m_instanceData.capacity(), 32u);

  // Has to exist before the mismatch below, so that the failed checks are counted here by the text
  // of their condition.
  AssertCapture asserts;
  Renderable other(Renderable::Asset, 1, 1);
  other.addInstance(at, value);
  EXPECT_EQ(asserts.count("ValidateInstanceData<InstanceData>()"), 1u);
  EXPECT_EQ(other.m_vecInstances.size(), 1u) << "the mismatch is reported and the operation goes on";
  // Only index 0 exists, so 5 is refused with false as well as an assert.
  EXPECT_FALSE(other.setInstanceData(5, at));
  EXPECT_EQ(asserts.count("uIndex < m_vecInstances.size()"), 1u);
}

TEST(InstanceData, ResizingToOneInstanceKeepsTheFirstOrMakesOne) {
  // The three counts make the resize grow, leave alone and shrink the list.
  for (size_t uBefore : {size_t(0), size_t(1), size_t(3)}) {
    Renderable renderable(Renderable::Characters, 1, 1);
    for (size_t i = 0; i < uBefore; ++i)
      renderable.addInstance(Transform::identity, rend::InstanceDataCharacters{});
    // With no instance before there is no id to keep; the 0 is not compared in that case.
    const uint32_t uFirst = uBefore ? renderable.m_vecInstances[0].m_uInstanceId : 0;
    renderable.resizeInstances<rend::InstanceDataCharacters>(1);
    ASSERT_EQ(renderable.m_vecInstances.size(), 1u) << uBefore;
    // This category keeps no extra bytes, so the stream stays empty however many instances were
    // added.
    EXPECT_TRUE(renderable.m_instanceData.empty());
    if (uBefore)
      EXPECT_EQ(renderable.m_vecInstances[0].m_uInstanceId, uFirst) << uBefore;
    else
      EXPECT_EQ(renderable.m_vecInstances[0].m_transform.getRevision(), 2u);
  }
}

TEST(Renderable, ValidityFollowsMaterialsAndTheInstanceStride) {
  Material material48, material64, otherCategory;
  material48.eCategory = material64.eCategory = MaterialCategory_PartsFulltransform;
  material48.uInstanceStride = 48;
  material64.uInstanceStride = 64;
  otherCategory.eCategory = MaterialCategory_Asset;
  otherCategory.uInstanceStride = 48;
  struct Case {
    const char* szName;
    std::vector<std::vector<const Material*>> lods;
    size_t uInstances;
    bool bValid;
  };
  // Rows expected to be invalid have no instances, so their lods and materials alone must make
  // them fail.
  const Case cases[] = {
      {"no lods", {}, 0, false},
      {"a lod without sub-meshes", {{}}, 0, false},
      {"stride 48 needs no extra data", {{&material48, &material48}}, 3, true},
      {"stride 64 with three instances of 16 bytes", {{&material64}}, 3, true},
      {"strides that differ", {{&material48}, {&material64}}, 0, false},
      {"a material of another category", {{&otherCategory}}, 0, false},
      {"a sub-mesh without material", {{nullptr}}, 0, false},
  };
  AssertCapture asserts;
  for (const Case& c : cases) {
    // Built without counts, the renderable gets its lods only from the case's lists.
    Renderable renderable(Renderable::PartsFulltransform);
    for (const auto& vecMaterials : c.lods) {
      rend::RenderableLod& lod = renderable.m_vecLods.emplace_back();
      for (const Material* pMaterial : vecMaterials)
        lod.m_vecSubMeshes.emplace_back().m_pMaterial = pMaterial;
    }
    // Each instance adds 16 extra bytes whatever the stride. The stride 48 row thus carries 48
    // bytes it does not need and is still valid: a surplus does no harm.
    for (size_t i = 0; i < c.uInstances; ++i)
      renderable.addInstance(Transform::identity, rend::InstanceDataPartsFulltransform{});
    EXPECT_EQ(renderable.isValid(), c.bValid) << c.szName;
  }
  // 64-byte instances need 16 bytes each: a missing record makes it invalid.
  Renderable short64(Renderable::PartsFulltransform, 1, 1);
  short64.m_vecLods[0].m_vecSubMeshes[0].m_pMaterial = &material64;
  // Resizing the lists directly avoids addInstance, which would keep them in step. Two instances
  // need 32 bytes and get 16.
  short64.m_vecInstances.resize(2);
  short64.m_instanceData.resize(16);
  EXPECT_FALSE(short64.isValid());
}

TEST(Renderable, DefaultColoursAreNamedListsInKeyOrder) {
  Renderable renderable;
  Json::Value colours;
  // A bare string counts as a list of one colour. Six digits get an opaque alpha, so ff0000
  // becomes 0xFF0000FF, while eight digits are taken as they are; a leading # is skipped.
  colours["b"] = "ff0000";
  colours["a"].append("00ff00ff");
  colours["a"].append("#0000ff");
  colours["c"] = Json::arrayValue;
  renderable.setDefaultColors(colours);
  // "b" was set first, but a JSON object goes through its keys in sorted order, so "a" becomes the
  // default.
  EXPECT_EQ(renderable.m_sDefaultColorName, "a");
  ASSERT_EQ(renderable.m_mapDefaultColors.size(), 2u) << "an empty list adds no entry";
  EXPECT_EQ(renderable.m_mapDefaultColors["a"], (std::vector<uint32_t>{0x00FF00FFu, 0x0000FFFFu}));
  EXPECT_EQ(renderable.m_mapDefaultColors["b"], (std::vector<uint32_t>{0xFF0000FFu}));
  renderable.setDefaultColors(Json::Value());
  EXPECT_EQ(renderable.m_mapDefaultColors.size(), 2u) << "null changes nothing";
}

} // namespace

} // namespace instance_data_test
