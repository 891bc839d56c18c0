// A dig in the voxel terrain of the world the client shows reaches the lamps' kept spot shadows: a
// block put in a static lamp's light after its map was drawn throws no shadow while digs happen
// away from the cone, and throws it once a dig reaches into the cone, because that map is drawn
// again.
#include "renderer/LightManager.h"
#include "renderer/RenderableUtil.h"
#include "support/FrameReadBack.h"
#include "world/VoxelTerrainManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace voxel_dig_shadow_test {

namespace {

constexpr uint16_t kWorld = 3;

class VoxelDigShadowTest : public FrameReadBackFixture {
protected:
  void configure(GraphicsSettings& settings) override {
    settings.iShadowResolution = 2;
    settings.iShadowQuality = 3;
    settings.bDynamicLights = 1;
  }
  rend::Renderable* addBlock(const Vec3& position, const Vec3& scale = Vec3(1.0f)) {
    std::ofstream((m_dir / "block.rend").string())
        << R"({"smallestVisibleSize": 4, "lodList": [{"mesh": "$GAME_DATA/Mesh/cube.mesh",
        "subMeshList": [{"material": "Default", "textureList": ["$GAME_DATA/Textures/white.png"]}]}]})";
    auto pRenderable =
        RenderableUtil::loadRenderable("$TEST_DATA/block.rend", rend::RenderableLoadOptions{0});
    EXPECT_TRUE(pRenderable);
    if (!pRenderable) return nullptr;
    pRenderable->m_fSmallestVisibleSize = 4.0f;
    rend::InstanceDataAsset data;
    data.uColor = 0xD23C28FFu;
    pRenderable->m_bCullInstances = 1;
    pRenderable->addInstance(Transform(position, Quat(1.0f, 0.0f, 0.0f, 0.0f), scale), data);
    return show(pRenderable);
  }
  float average(const std::vector<Rgba>& vec, const Vec3& p) const {
    const Vec3 s = project(p);
    float f = 0.0f;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        f += brightness(pixel(vec, uint32_t(int(s.x) + dx), uint32_t(int(s.y) + dy)));
    return f / 9.0f;
  }
  // Enough frames for the lamp's slot to be chosen, its map drawn and its shadow faded in.
  std::vector<Rgba> settle() {
    for (int i = 0; i < 40; ++i)
      renderFrame();
    return backBuffer();
  }
};

TEST_F(VoxelDigShadowTest, ADigReachingALampsConeRedrawsItsKeptShadowAndOneAwayFromItDoesNot) {
  ASSERT_NE(addBlock(Vec3(0.0f, 0.0f, -0.1f), Vec3(16.0f, 16.0f, 0.2f)), nullptr);
  ASSERT_NE(m_pStates->m_pLightManager, nullptr);
  rend::LightManager& lights = *m_pStates->m_pLightManager;
  rend::LightDesc desc;
  desc.position = Vec3(0.0f, 0.0f, 4.0f);
  desc.direction = Vec3(0.0f, 0.0f, -1.0f);
  desc.colour = Vec3(1.0f);
  desc.fConeAngle = 0.7853982f;
  desc.fInnerAngle = 0.6f;
  desc.fRange = 10.0f;
  desc.fIntensity = 40.0f;
  desc.iShadowMode = 1;
  const Vec3 shadowed(2.0f, 0.0f, 0.0f), lit(-2.0f, 0.0f, 0.0f);
  look(Vec3(0.0f, -7.0f, 6.0f), Vec3(0.0f, 0.0f, 0.0f));

  WorldManager worlds;
  auto pShown = std::make_shared<World>(kWorld);
  worlds.setCurrentClientWorld(pShown.get());
  VoxelTerrainManager voxels;
  VoxelTerrainDescription terrain;
  terrain.min = Vec3(-64.0f, -64.0f, 0.0f);
  terrain.max = Vec3(64.0f, 64.0f, 256.0f);
  terrain.voxelSetting = 32;
  voxels.addWorld(kWorld, nullptr, terrain);
  terrain::VoxelTerrainWorld& voxelWorld = *voxels.findWorld(kWorld)->pWorld;
  auto dig = [&](const Vec3& centre) {
    ASSERT_TRUE(voxelWorld.queueSphereModification(centre, 2.0f, 1.0f));
    voxels.update();
  };

  const uint32_t uLight = lights.addSpotLight(desc);
  settle();
  ASSERT_NE(addBlock(Vec3(1.0f, 0.0f, 2.0f)), nullptr);
  const std::vector<Rgba> vecStale = settle();
  ASSERT_NEAR(average(vecStale, shadowed), average(vecStale, lit), 6.0f)
      << "the kept map does not know the block";

  // Where the dig is, and whether the kept map is drawn again for it.
  struct Case {
    const char* szName;
    Vec3 centre;
    bool bRedrawn;
  };
  const Case arrCases[] = {
      {"AwayFromTheCone", Vec3(40.0f, 40.0f, 2.0f), false},
      {"InTheCone", Vec3(-1.0f, 1.0f, 1.0f), true},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    dig(c.centre);
    const std::vector<Rgba> vecAfter = settle();
    const float fShadowed = average(vecAfter, shadowed), fLit = average(vecAfter, lit);
    if (c.bRedrawn)
      EXPECT_LT(fShadowed, fLit - 15.0f) << "the map drawn again holds the block's shadow";
    else
      EXPECT_NEAR(fShadowed, fLit, 6.0f) << "the kept map is still the one drawn before the block";
  }
  lights.removeSpotLight(uLight);
}

} // namespace

} // namespace voxel_dig_shadow_test
