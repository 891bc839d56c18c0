// Terrain asset instances in the culling groups of their cells: shown while the rendering is
// visible, hidden and freed when removed or hidden, with their colours in the draw records, and
// placed upright, skewed or turned on sloping ground.
#include "core/math/Transform.h"
#include "renderer/AssetRendering.h"
#include "renderer/Renderable.h"
#include "renderer/StaticCullingGroup.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace asset_rendering_groups_test {

namespace {

// Places instances of two made-up assets through terrain::AssetRendering and checks what arrives
// in the StaticCullingGroupMap. Adding an instance records it, lists its id with its asset and,
// while the rendering is visible, takes a slot in a culling group; hiding or removing gives the
// slot back. Three things therefore have to agree after each step: the instance found by its id,
// the id lists of the assets and the live counts of the groups. The last test leaves the groups
// out and checks only the transform that placementOf computes.
const Uuid kRock = Uuid::fromString("5a000000-0000-4000-8000-000000000001");
const Uuid kTree = Uuid::fromString("5a000000-0000-4000-8000-000000000002");
const Vec3 kUp(0.0f, 0.0f, 1.0f);
// The scalar part comes first, so this is the rotation that turns nothing.
const Quat kUpright(1.0f, 0.0f, 0.0f, 0.0f);

std::unique_ptr<terrain::AssetRendering::Asset> asset(uint32_t uFlags = 0) {
  auto pAsset = std::make_unique<terrain::AssetRendering::Asset>();
  pAsset->m_uFlags = uFlags;
  // One level of detail with two sub-meshes, which the lines below fill in by index.
  pAsset->m_pRenderable = std::make_shared<Renderable>(Renderable::Asset, 1, 2);
  Renderable::Lod& lod = pAsset->m_pRenderable->m_vecLods[0];
  lod.m_vecSubMeshes[0].m_bounds = Aabb::fromMinMax(Vec3(-1.0f), Vec3(1.0f));
  lod.m_vecSubMeshes[1].m_bounds = Aabb::fromMinMax(Vec3(0.0f), Vec3(2.0f));
  // Only the first sub-mesh names a colour, so the second shows what happens without a name.
  lod.m_vecSubMeshes[0].m_custom["color"] = "bark";
  // The defaults are 0, so a colour found in a draw record can only have come from the instance.
  pAsset->m_pRenderable->m_mapDefaultColors = {{"bark", {0u}}, {"leaf", {0u}}};
  return pAsset;
}

class AssetRenderingGroups : public ::testing::Test {
protected:
  terrain::AssetRendering& rendering(bool bVisible, bool bSingleGroup = false) {
    // A second call in the same test would replace the rendering and leave the reference returned
    // earlier dangling.
    m_pRendering = std::make_unique<terrain::AssetRendering>(bVisible, bSingleGroup);
    m_pRendering->setCullingGroups(&m_groups);
    m_pRendering->addAsset(kRock, asset());
    m_pRendering->addAsset(kTree, asset());
    return *m_pRendering;
  }
  // Sums over all groups, so an instance left behind in a former cell is counted as well.
  uint32_t liveInstances() const {
    uint32_t u = 0;
    for (uint32_t i = 0; i < m_groups.getGroupCount(); ++i)
      u += m_groups.getGroup(i)->m_instance.uCount;
    return u;
  }
  // Declared before the rendering so that it dies after it: the rendering's destructor still gives
  // back its slots in these groups.
  StaticCullingGroupMap m_groups;
  std::unique_ptr<terrain::AssetRendering> m_pRendering;
};

TEST_F(AssetRenderingGroups, AVisibleRenderingShowsEachInstanceInTheGroupOfItsCell) {
  terrain::AssetRendering& assets = rendering(true);
  // Colours as the terrain keeps them: byte 0 red .. byte 3 alpha.
  assets.addInstance(1, kRock, Vec3(40.0f, -5.0f, 0.0f), kUpright, Vec3(1.0f), kUp, {{"bark", 0xFF302010u}});
  const terrain::AssetRendering::Instance* pInstance = assets.findInstance(1);
  ASSERT_NE(pInstance, nullptr);
  EXPECT_EQ(pInstance->uGroupId, StaticCullingGroup::groupIdAt(40.0f, -5.0f));
  // A slot of -1 means that the instance is in no group. It has to be ruled out before the value
  // is cast to an unsigned index below.
  ASSERT_NE(pInstance->iSlot, -1);
  StaticCullingGroup* pGroup = m_groups.find(pInstance->uGroupId);
  ASSERT_NE(pGroup, nullptr);
  const uint32_t uSlot = uint32_t(pInstance->iSlot);
  EXPECT_TRUE(pGroup->isInstanceUsed(uSlot));
  // The instance's 0xFF302010 holds red 10, green 20, blue 30 and alpha FF from the lowest byte
  // up. The record puts red on top, giving 0x10203000 with the lowest byte at 0, while the draw
  // below has the same order but ends in the alpha, 0x102030FF.
  EXPECT_EQ(pGroup->m_instance.vecRecord[uSlot].uTint, 0x10203000u) << "the first default colour's";
  EXPECT_EQ(pGroup->m_instance.draws.level(uSlot, 0)[0].uColor, 0x102030FFu)
      << "the colour the sub-mesh names";
  EXPECT_EQ(pGroup->m_instance.draws.level(uSlot, 0)[1].uColor, 0xFFFFFFFFu) << "white without a name";
  EXPECT_EQ(pGroup->m_instance.vecRecord[uSlot].fTranslationX, 40.0f);

  EXPECT_TRUE(assets.removeInstance(1));
  // Removing an id that is no longer there is answered with false and changes nothing.
  EXPECT_FALSE(assets.removeInstance(1));
  EXPECT_EQ(liveInstances(), 0u);
  // The group itself stays in the map after its last instance has gone, so the pointer taken above
  // is still good here.
  EXPECT_TRUE(pGroup->isEmpty()) << "the scene may recycle the group";
}

TEST_F(AssetRenderingGroups, AnUnknownAssetIsToldOnceAndNotKept) {
  terrain::AssetRendering& assets = rendering(true);
  LogCapture log;
  const Uuid unknown = Uuid::fromString("5a000000-0000-4000-8000-0000000000fe");
  // Two different ids ask for the same unknown asset, so the single error counted below shows that
  // the report goes by asset and not by instance.
  for (uint32_t uId : {7u, 8u})
    assets.addInstance(uId, unknown, Vec3(0.0f), kUpright, Vec3(1.0f), kUp, {});
  EXPECT_EQ(assets.findInstance(7), nullptr);
  EXPECT_EQ(assets.findInstance(8), nullptr);
  EXPECT_EQ(log.errorCount(), 1u) << log.all();
  EXPECT_NE(log.all().find("Failed to find terrain asset {" + unknown.toString() + "}"), std::string::npos)
      << log.all();
  // The failed adds must not get in the way of a known asset placed afterwards.
  assets.addInstance(9, kRock, Vec3(0.0f), kUpright, Vec3(1.0f), kUp, {});
  EXPECT_NE(assets.findInstance(9), nullptr);
  EXPECT_EQ(liveInstances(), 1u);
}

TEST_F(AssetRenderingGroups, VisibilityShowsAndHidesEveryListedInstanceOnce) {
  // Starts hidden, so the adds below only record their instances and take no slots.
  terrain::AssetRendering& assets = rendering(false);
  assets.addInstance(1, kRock, Vec3(0.0f), kUpright, Vec3(1.0f), kUp, {});
  assets.addInstance(2, kTree, Vec3(100.0f, 0.0f, 0.0f), kUpright, Vec3(1.0f), kUp, {});
  assets.addInstance(3, Uuid::fromString("5a000000-0000-4000-8000-0000000000ff"), Vec3(0.0f), kUpright,
                     Vec3(1.0f), kUp, {});
  EXPECT_EQ(m_groups.getGroupCount(), 0u) << "hidden: in no group";
  // Begun after the add with the unknown asset, so the zero errors expected later speak for
  // showing and hiding only.
  LogCapture log;
  assets.setVisible(true);
  // Repeated on purpose: a second call with the same state must not take further slots, or four
  // instances would be live instead of two.
  assets.setVisible(true);
  EXPECT_EQ(liveInstances(), 2u) << "an instance without its asset stays hidden";
  EXPECT_EQ(m_groups.getGroupCount(), 2u);
  assets.removeInstance(1);
  assets.setVisible(false);
  EXPECT_EQ(liveInstances(), 0u) << "a removed instance's listed id is skipped";
  // Hiding gives up the slot but keeps the instance, which is what lets it be shown again.
  EXPECT_EQ(assets.findInstance(2)->iSlot, -1);
  EXPECT_EQ(log.errorCount(), 0u) << log.all();

  // An id taken over by an instance of another asset leaves the first asset's list: it is shown
  // once, by the asset it now draws with.
  assets.addInstance(2, kRock, Vec3(0.0f), kUpright, Vec3(1.0f), kUp, {});
  assets.setVisible(true);
  EXPECT_EQ(liveInstances(), 1u);
  EXPECT_EQ(assets.findAsset(kTree)->m_vecInstanceIds.size(), 0u);
  EXPECT_EQ(log.errorCount(), 0u) << log.all();
}

// Instances that come and go for as long as the game runs (harvestables streaming in and out, ids
// taken again) leave their assets' lists as they go: the lists hold only placed instances, and
// showing and hiding the rendering shows each once.
TEST_F(AssetRenderingGroups, InstancesThatComeAndGoLeaveTheirAssetsLists) {
  terrain::AssetRendering& assets = rendering(true);
  LogCapture log;
  // Each round adds id 1 twice and removes it once, and moves id 2 between the two assets. The
  // last round, 499, is odd and gives id 2 to the rock, so that list must end as just 2 and the
  // tree's list empty.
  for (uint32_t uRound = 0; uRound < 500; ++uRound) {
    assets.addInstance(1, kRock, Vec3(0.0f), kUpright, Vec3(1.0f), kUp, {});
    assets.addInstance(2, uRound % 2 ? kRock : kTree, Vec3(50.0f), kUpright, Vec3(1.0f), kUp, {});
    assets.addInstance(1, kRock, Vec3(1.0f), kUpright, Vec3(1.0f), kUp, {}); // the same id again
    EXPECT_TRUE(assets.removeInstance(1));
  }
  EXPECT_EQ(assets.findAsset(kRock)->m_vecInstanceIds, (std::vector<uint32_t>{2}));
  EXPECT_TRUE(assets.findAsset(kTree)->m_vecInstanceIds.empty());
  // Hiding and showing walks the lists, so an id left over or listed twice would show up in the
  // live count.
  assets.setVisible(false);
  assets.setVisible(true);
  EXPECT_EQ(liveInstances(), 1u);
  EXPECT_EQ(log.errorCount(), 0u) << log.all();
}

TEST_F(AssetRenderingGroups, OneGroupForAllOrAReplacedInstanceLeavesItsSlot) {
  // The second flag puts everything into one group: the instance 1000 away on both axes shares
  // group 0 with the one at the origin.
  terrain::AssetRendering& assets = rendering(true, true);
  assets.addInstance(1, kRock, Vec3(0.0f), kUpright, Vec3(1.0f), kUp, {});
  assets.addInstance(2, kRock, Vec3(1000.0f, 1000.0f, 0.0f), kUpright, Vec3(1.0f), kUp, {});
  EXPECT_EQ(m_groups.getGroupCount(), 1u);
  EXPECT_EQ(assets.findInstance(2)->uGroupId, 0u);
  // Adding an id that is in use replaces its instance. The old slot has to be freed first, or the
  // count below would be 3.
  assets.addInstance(2, kTree, Vec3(5.0f), kUpright, Vec3(1.0f), kUp, {});
  EXPECT_EQ(liveInstances(), 2u) << "the instance it replaced does not stay behind";
  m_pRendering.reset();
  EXPECT_EQ(liveInstances(), 0u) << "a rendering that goes takes its instances out of the groups";
}

TEST(AssetPlacement, SlopesSkewOrTurnOnlyOnAUnitNormalMoreThanADegreeFromUpright) {
  // The root of one half makes tilted a vector of length 1 that leans 45 degrees from +z towards
  // +x.
  const float s = std::sqrt(0.5f);
  const Vec3 tilted(s, 0.0f, s);
  struct Case {
    const char* szName;
    // Bit 1 asks for a skew along the slope and bit 2 for a turn onto it; when both are set the
    // skew wins.
    uint32_t uFlags;
    Vec3 normal;
    Vec3 shear;     // expected shear normal
    Vec3 rotatedUp; // where the rotation takes +z
  } arrCases[] = {
      {"skew", 1u, tilted, tilted, kUp},
      {"rotate", 2u, tilted, kUp, tilted},
      {"both flags: skew", 3u, tilted, tilted, kUp},
      {"no flag", 0u, tilted, kUp, kUp},
      {"normal of length 0.99", 1u, tilted * 0.99f, kUp, kUp},
      {"within a degree of upright", 2u, glm::normalize(Vec3(0.017f, 0.0f, 1.0f)), kUp, kUp},
  };
  // The last two rows stay upright for different reasons: one normal has length 0.99 and so is not
  // a unit vector, the other leans by the arctangent of 0.017, about 0.97 degrees, which is under
  // the limit of one degree.
  for (const Case& c : arrCases) {
    const Transform t = terrain::AssetRendering::placementOf(c.uFlags, Vec3(1.0f, 2.0f, 3.0f), kUpright,
                                                             Vec3(1.0f), c.normal);
    // The rotation is judged by where it takes +z, which does not depend on the sign of the
    // quaternion.
    const Vec3 shear = t.getShearNormal(), up = t.getRotation() * kUp;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(shear[i], c.shear[i], 1e-5f) << c.szName;
      EXPECT_NEAR(up[i], c.rotatedUp[i], 1e-5f) << c.szName;
    }
    // Compared exactly, since neither a skew nor a turn may move the instance from its place.
    EXPECT_EQ(t.getPosition(), Vec3(1.0f, 2.0f, 3.0f)) << c.szName;
  }
}

} // namespace

} // namespace asset_rendering_groups_test
