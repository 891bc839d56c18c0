// Asset records of the terrain and harvestable renderers: the ids of the instances placed from an
// asset, and the harvestable asset read from a definition (slope flags, renderable, name, slots).
#include "renderer/HarvestableAssetRendering.h"
#include "renderer/Renderable.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

namespace harvestable_asset_rendering_test {

namespace {

// Loads harvestable asset definitions from small JSON texts and checks what the rendering object
// then stores under the asset's uuid. The helpers below build those texts, and most tests follow
// the same path: load a definition, look the asset up with findAsset, and inspect its flags,
// renderable or instance ids. Loading the same uuid again replaces the asset's settings but keeps
// its instances. Log messages are captured where a rejected or repeated definition is expected to
// report something.
const char* kUuid = "3f1b2c4d-5e6f-4a1b-8c2d-9e0f1a2b3c4d";

Json::Value parse(const std::string& sText) {
  Json::Value root;
  Json::Reader().parse(sText, root);
  return root;
}

// The argument is pasted in right after the name, so it must be empty or start with its own comma,
// as in , "slope": "skew". The renderable text stays the same in each call.
Json::Value definition(const std::string& sSlopeMember) {
  return parse(std::string("{\"uuid\": \"") + kUuid + "\", \"name\": \"Pine\"" + sSlopeMember +
               ", \"renderable\": {\"lodList\": [{\"mesh\": \"$GAME_DATA/Mesh/pine.mesh\", \"subMeshList\": "
               "[{\"material\": \"Tree\"}]}]}}");
}

TEST(HarvestableAssetRendering, SlopeFlagsAreReadExactly) {
  struct Case {
    const char* szMember;
    uint32_t uFlags;
  } arrCases[] = {
      {", \"slope\": \"rotate\"", 2u},
      {", \"slope\": \"skew\"", 1u},
      {", \"slope\": \"Rotate\"", 0u},
      {", \"slope\": 3", 0u},
      {"", 0u},
  };
  for (const Case& c : arrCases) {
    HarvestableAssetRendering rendering;
    ASSERT_TRUE(rendering.loadHarvestableAsset(definition(c.szMember), Uuid())) << c.szMember;
    const auto* pAsset = rendering.findAsset(Uuid::fromString(kUuid));
    ASSERT_NE(pAsset, nullptr);
    EXPECT_EQ(pAsset->m_uFlags, c.uFlags) << c.szMember;
    EXPECT_EQ(pAsset->m_pRenderable->m_sName, "Pine");
    EXPECT_TRUE(pAsset->m_pRenderable->m_bAsset);
    // The stored object itself must be a HarvestableAsset, whatever pointer type findAsset
    // returns.
    EXPECT_NE(dynamic_cast<const HarvestableAssetRendering::HarvestableAsset*>(pAsset), nullptr);
  }
}

TEST(HarvestableAssetRendering, ADefinitionWithoutARenderableStoresNothing) {
  struct Case {
    const char* szName;
    const char* szRenderable;
    // The more specific message expected besides the general one. It is null for a missing
    // renderable, where no such message is checked.
    const char* szFirstError;
  } arrCases[] = {
      {"missing", "", nullptr},
      {"no sub-meshes", ", \"renderable\": {\"lodList\": [{\"subMeshList\": []}]}", "it has no submeshes"},
      {"an array", ", \"renderable\": [1, 2]", "Failed to load renderable for Asset rendering {"},
  };
  for (const Case& c : arrCases) {
    // The capture has to exist before the load, or the messages would be missed.
    LogCapture log;
    HarvestableAssetRendering rendering;
    const Json::Value def =
        parse(std::string("{\"uuid\": \"") + kUuid + "\", \"name\": \"Bush\"" + c.szRenderable + "}");
    EXPECT_FALSE(rendering.loadHarvestableAsset(def, Uuid())) << c.szName;
    EXPECT_EQ(rendering.getAssetCount(), 0u) << c.szName;
    EXPECT_EQ(log.count("No renderable found for harvestable asset with name 'Bush'"), 1u) << c.szName;
    if (c.szFirstError) {
      EXPECT_EQ(log.count(c.szFirstError), 1u) << c.szName << "\n" << log.all();
    }
  }
}

TEST(HarvestableAssetRendering, TheSameDescriptionIsLoadedOnceAndAMalformedUuidIsTheNilUuid) {
  HarvestableAssetRendering rendering;
  ASSERT_TRUE(rendering.loadHarvestableAsset(definition(""), Uuid()));
  // Holding a shared pointer keeps the first renderable alive, so the equality below cannot come
  // from a new object placed at the same address.
  const std::shared_ptr<Renderable> pFirst = rendering.findAsset(Uuid::fromString(kUuid))->m_pRenderable;
  LogCapture log;
  // Only the slope differs from the first definition, so the renderable is shared while the flags
  // go from 0 to 1. The capture began after the first load, so the warning naming the uuid belongs
  // to this one.
  ASSERT_TRUE(rendering.loadHarvestableAsset(definition(", \"slope\": \"skew\""), Uuid()));
  EXPECT_EQ(rendering.findAsset(Uuid::fromString(kUuid))->m_pRenderable, pFirst);
  EXPECT_EQ(rendering.findAsset(Uuid::fromString(kUuid))->m_uFlags, 1u) << "the later asset wins";
  EXPECT_TRUE(log.warned(kUuid));

  Json::Value bad = definition("");
  // A uuid that cannot be parsed does not stop the load; the asset is filed under the nil uuid.
  bad["uuid"] = "not a uuid";
  ASSERT_TRUE(rendering.loadHarvestableAsset(bad, Uuid()));
  EXPECT_NE(rendering.findAsset(Uuid()), nullptr);
}

TEST(HarvestableAssetRendering, SlotsInUseAreTheHighestTextureSlotSetPlusOne) {
  // A made-up address that stands for "a texture is set". It must not be dereferenced, so counting
  // may only check for null.
  auto* pTexture = reinterpret_cast<TextureResource*>(uintptr_t(0x1000));
  struct Case {
    std::vector<std::vector<TextureResource*>> vecSubMeshes;
    int32_t iCount;
  } arrCases[] = {
      {{}, 0},
      {{{nullptr, nullptr}}, 0},
      {{{pTexture}, {nullptr, nullptr, pTexture}}, 3},
      {{{nullptr, pTexture, nullptr, nullptr}}, 2},
      {{{pTexture, pTexture, pTexture, pTexture, pTexture}}, 4},
  };
  for (const Case& c : arrCases) {
    HarvestableAssetRendering::HarvestableAsset asset;
    // One level of detail with as many sub-meshes as the case lists, which makes the indexing
    // below valid.
    asset.m_pRenderable = std::make_shared<Renderable>(Renderable::Asset, 1, uint32_t(c.vecSubMeshes.size()));
    for (size_t i = 0; i < c.vecSubMeshes.size(); ++i)
      asset.m_pRenderable->m_vecLods[0].m_vecSubMeshes[i].m_vecTextures = c.vecSubMeshes[i];
    EXPECT_EQ(HarvestableAssetRendering::countSlotsInUse(asset), c.iCount) << c.vecSubMeshes.size();
  }
}

TEST(AssetRendering, AnAssetListsTheInstancesPlacedFromIt) {
  HarvestableAssetRendering rendering;
  ASSERT_TRUE(rendering.loadHarvestableAsset(definition(""), Uuid()));
  const Uuid uuid = Uuid::fromString(kUuid);
  const Vec3 up(0.0f, 0.0f, 1.0f);
  rendering.addInstance(7, uuid, Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f), up, {});
  rendering.addInstance(3, uuid, Vec3(1.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f), up, {});
  // No asset was loaded for this uuid. Adding the instance is accepted, and id 9 must not appear
  // in the other asset's list.
  rendering.addInstance(9, Uuid::fromString("00000000-0000-0000-0000-000000000009"), Vec3(0.0f),
                        Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f), up, {});
  // The ids are listed in the order they were added, not sorted.
  EXPECT_EQ(rendering.findAsset(uuid)->m_vecInstanceIds, (std::vector<uint32_t>{7, 3}));
  rendering.removeInstance(7);
  EXPECT_EQ(rendering.findAsset(uuid)->m_vecInstanceIds, (std::vector<uint32_t>{3}))
      << "a removed instance's id leaves the list";

  LogCapture log;
  // Defining the asset again must carry the remaining id 3 over. A list that started empty would
  // lose track of an instance that is still placed.
  ASSERT_TRUE(rendering.loadHarvestableAsset(definition(", \"slope\": \"rotate\""), Uuid()));
  EXPECT_EQ(rendering.findAsset(uuid)->m_vecInstanceIds, (std::vector<uint32_t>{3}))
      << "an asset defined again lists the instances that now draw with it";
}

} // namespace

} // namespace harvestable_asset_rendering_test
