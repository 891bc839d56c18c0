// The meshes of the shipped content load through the resource manager: every part mesh the shape
// sets name, and every character renderable's mesh with its skeleton and animations.
#include "DeviceFixture.h"

#include "Resources/AnimationCollection.h"
#include "Resources/MeshResource.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "support/TempDir.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace content_meshes_test {

namespace {

namespace fs = std::filesystem;
using namespace MeshFlags;

constexpr uint64_t kPartFlags = MESH_POSITION | MESH_UV0 | MESH_NORMAL;
constexpr uint64_t kCharacterFlags = kPartFlags | MESH_SKIN | MESH_ANIM_LOOPING;

class ContentMeshesTest : public DeviceTest {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    m_data = szData;
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", m_data + "/Data"));
    ASSERT_TRUE(DirectoryManager::addKey("$SURVIVAL_DATA", m_data + "/Survival"));
    ASSERT_TRUE(DirectoryManager::addKey("$CACHE_DATA", (m_cache / "Cache").string()));
    DeviceTest::SetUp();
    m_log.clear(); // the device's own start-up lines
  }
  void TearDown() override {
    if (m_pResources) m_pResources->destroyAllResources();
    DeviceTest::TearDown();
  }
  // The lod meshes of a renderable, and the animation files it names.
  static void collect(const Json::Value& renderable, std::set<std::string>& setMeshes,
                      std::set<std::string>* pAnimations = nullptr) {
    for (const Json::Value& lod : renderable["lodList"]) {
      setMeshes.insert(lod["mesh"].asString());
      if (pAnimations)
        for (const Json::Value& animation : lod["animationList"])
          pAnimations->insert(animation["file"].asString());
    }
  }

  std::string m_data;
  DirectoryManager m_directories;
  TempDir m_cache;
};

TEST_F(ContentMeshesTest, EveryPartMeshLoadsWithinItsPartsBounds) {
  std::set<std::string> setMeshes;
  for (const char* szSet : {"$GAME_DATA/Objects/Database/ShapeSets/parts.json",
                            "$SURVIVAL_DATA/Objects/Database/ShapeSets/survival_parts.json"}) {
    Json::Value root;
    ASSERT_TRUE(loadJsonFile(szSet, root)) << szSet;
    for (const Json::Value& part : root["partList"])
      collect(part["renderable"], setMeshes);
  }
  ASSERT_GE(setMeshes.size(), 15u);
  for (const std::string& sMesh : setMeshes) {
    SCOPED_TRACE(sMesh);
    MeshResource* pMesh = m_pResources->loadMesh(kPartFlags, sMesh);
    ASSERT_NE(pMesh, nullptr) << m_log.all().substr(0, 2000);
    ASSERT_EQ(pMesh->m_vecSubMeshBounds.size(), 1u);
    EXPECT_NE(pMesh->m_pVertexBuffer, nullptr);
    EXPECT_NE(pMesh->m_pIndexBuffer, nullptr);
    EXPECT_GE(pMesh->m_vecIndexRanges[0].second, 12u);
    // Parts are at most 1 m across (four grid cells) and centred on their cell.
    const Aabb& bounds = pMesh->m_vecSubMeshBounds[0];
    for (int i = 0; i < 3; ++i) {
      EXPECT_LT(bounds.m_max[i] - bounds.m_min[i], 1.001f);
      EXPECT_GT(bounds.m_max[i], bounds.m_min[i]);
      EXPECT_LE(std::abs(bounds.m_max[i] + bounds.m_min[i]), 0.26f);
    }
  }
  EXPECT_EQ(m_log.errorOrWarningCount(), 0u) << m_log.all().substr(0, 2000);
}

TEST_F(ContentMeshesTest, CharacterMeshesCarryTheirSkeletonAndAnimations) {
  std::set<std::string> setMeshes, setAnimations;
  size_t uRenderables = 0, uWholeTrees = 0;
  for (const auto& entry : fs::recursive_directory_iterator(m_data + "/Data/Character")) {
    if (entry.path().extension() != ".rend") continue;
    Json::Value root;
    ASSERT_TRUE(loadJsonFile(entry.path().string(), root)) << entry.path();
    collect(root, setMeshes, &setAnimations);
    ++uRenderables;
  }
  // Four bases (third person, swimming, first person, outfit poses), the shared arms, seven body
  // parts and the six challenge reward garments of two body types, the player lift and the three
  // hand tools in third and in first person, and the weld tool's four (the character's weld moves,
  // the tool's own third-person and first-person lists, the welder) and the handbook's four (the
  // character's handbook moves, the book, its third-person and first-person lists), and the
  // sledgehammer's, the connect tool's and the paint tool's four the same way, and the small hammer
  // the hammer and the builder show in their icons, and the challenge builder's own sledgehammer
  // moves.
  ASSERT_EQ(uRenderables, 60u);
  for (const std::string& sMesh : setMeshes) {
    SCOPED_TRACE(sMesh);
    MeshResource* pMesh = m_pResources->loadMesh(kCharacterFlags, sMesh);
    ASSERT_NE(pMesh, nullptr) << m_log.all().substr(0, 2000);
    ASSERT_NE(pMesh->m_pSkeleton, nullptr);
    const SkeletonResource& skeleton = *pMesh->m_pSkeleton;
    ASSERT_GE(skeleton.m_uNodeCount, 1u);
    ASSERT_NE(skeleton.m_pRootBone, nullptr);
    // The joint tree holds every joint the skin binds, under the root the skin's joints meet at.
    for (const SkeletonNode& node : skeleton.m_pNodes)
      EXPECT_NE(skeleton.findBone(node.uNameHash), nullptr) << node.name;
    // A skin that binds the pelvis hangs from the character's root joint: the whole tree.
    if (skeleton.findBone(SkeletonResource::hashName("jnt_hips")) != nullptr &&
        std::any_of(skeleton.m_pNodes.begin(), skeleton.m_pNodes.end(),
                    [](const SkeletonNode& node) { return node.name == "jnt_hips"; })) {
      EXPECT_EQ(skeleton.m_pRootBone->name, "root_jnt");
      EXPECT_EQ(skeleton.m_uBoneCount, 12u);
      ++uWholeTrees;
    }
  }
  // The third-person base, both bodies' legs and trial trousers, and the character's weld,
  // handbook, sledgehammer, connect tool and paint tool moves.
  EXPECT_EQ(uWholeTrees, 10u);
  for (const std::string& sFile : setAnimations) {
    SCOPED_TRACE(sFile);
    MeshResource* pMesh = m_pResources->loadMesh(kCharacterFlags, sFile);
    ASSERT_NE(pMesh, nullptr);
    ASSERT_NE(pMesh->m_pAnimations, nullptr);
    for (const auto& [uKey, animation] : pMesh->m_pAnimations->m_mapAnimations) {
      EXPECT_TRUE(animation.m_bLooping);
      EXPECT_GT(animation.m_fDuration, 0.0f);
      // Every joint the skin binds is driven, animated or at rest.
      for (const SkeletonNode& node : pMesh->m_pSkeleton->m_pNodes)
        EXPECT_TRUE(animation.m_mapTracks.count(node.uNameHash))
            << getAnimationName(uKey) << " " << node.name;
    }
  }
  // The walk swings the left leg 25 degrees about x at its start, then back. The files are Y up with
  // the front along +Z: the left leg hangs at +x (the body's left, seen from its front on the
  // viewer's right), the head above at +y.
  MeshResource* pWalkFile = m_pResources->loadMesh(
      kCharacterFlags, "$GAME_DATA/Character/Char_Male/Animations/char_male_tp_walk.dae");
  ASSERT_NE(pWalkFile, nullptr);
  ASSERT_EQ(pWalkFile->m_pAnimations->m_mapAnimations.size(), 1u);
  const Animation& walk = pWalkFile->m_pAnimations->m_mapAnimations.begin()->second;
  const AnimationTrack* pLeg = walk.m_mapTracks.at(SkeletonResource::hashName("jnt_left_upleg"));
  ASSERT_GE(pLeg->m_uRotationCount, 3u);
  const Quat start = pLeg->sampleRotation(pLeg->m_pRotationTimes[0]);
  EXPECT_NEAR(std::abs(start.x), std::sin(25.0f * 3.14159265f / 360.0f), 1e-3f);
  // The figure is authored 1.9 m tall and written at its capsule's 1.4 m: its joints sit at that
  // scale (the hip 0.12 m out, the head 0.45 m over the chest as authored).
  constexpr float kFigure = 1.4f / 1.9f;
  EXPECT_NEAR(pLeg->samplePosition(0.0f).x, 0.12f * kFigure, 1e-4f);
  // A joint the walk leaves alone holds its rest pose.
  const AnimationTrack* pHead = walk.m_mapTracks.at(SkeletonResource::hashName("jnt_head"));
  EXPECT_EQ(pHead->m_uRotationCount, 1u);
  EXPECT_NEAR(pHead->samplePosition(0.3f).y, 0.45f * kFigure, 1e-4f);
  EXPECT_EQ(m_log.errorOrWarningCount(), 0u) << m_log.all().substr(0, 2000);
}

} // namespace

} // namespace content_meshes_test
