// The shape database hands its blocks' textures to the block texture arrays: each registered block
// gets a layer in the arrays of its tiling, and initialising the shape renderer makes the arrays of
// every tiling that has blocks, once; the arrays go with the shape database.
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "renderer/ShapeRendering.h"
#include "support/ShapeTestFixture.h"

#include <memory>
#include <string>

namespace shape_block_textures_test {

namespace {

class ShapeBlockTexturesTest : public ShapeTestFixture {
protected:
  void SetUp() override {
    ShapeTestFixture::SetUp();
    m_pResources = std::make_unique<ResourceManager>(0);
  }
  void TearDown() override {
    // The shape database first, while the resource manager lives; then the resource manager, whose
    // texture jobs still running look up the directory manager the fixture ends with.
    m_pManager.reset();
    m_pResources.reset();
    ShapeTestFixture::TearDown();
  }
  static std::string block(const char* szUuid, const std::string& sKeys) {
    return std::string(R"({"uuid": ")") + szUuid + R"(", "dif": "$GAME_DATA/)" + szUuid + R"(_dif.tga")" +
           (sKeys.empty() ? "" : ", " + sKeys) + "}";
  }

  std::unique_ptr<ResourceManager> m_pResources;
};

constexpr const char* kA = "11111111-0000-4000-8000-000000000001";
constexpr const char* kB = "11111111-0000-4000-8000-000000000002";
constexpr const char* kC = "11111111-0000-4000-8000-000000000003";
constexpr const char* kD = "11111111-0000-4000-8000-000000000004";

TEST_F(ShapeBlockTexturesTest, BlocksGetLayersAndTheRendererMakesTheirArraysOnce) {
  ShapeManager& m =
      loadSet(R"({"blockList": [)" + block(kA, R"("tiling": 1)") + ", " + block(kB, R"("tiling": 4)") + ", " +
              block(kC, R"("tiling": 1, "glass": true)") + ", " + block(kD, R"("tiling": 4)") + "]}");
  m.registerNewShapeRenderables(false);
  const ShapeRendering& rendering = *m.m_pShapeRendering;
  // The error block (tiling 2) first, then the blocks in the order they were read.
  struct Row {
    const char* szUuid;
    uint8_t uTiling;
    uint32_t uLayer;
  };
  const Row rows[] = {{kA, 1, 0}, {kB, 4, 0}, {kC, 1, 1}, {kD, 4, 1}};
  for (const Row& row : rows) {
    const BlockType& type = rendering.getBlockType(m.getBlockRenderIndex(uuid(row.szUuid)));
    EXPECT_EQ(type.uTiling, row.uTiling) << row.szUuid;
    EXPECT_EQ(type.uLayer, row.uLayer) << row.szUuid;
  }
  EXPECT_EQ(rendering.getBlockType(m.getBlockRenderIndex(UidNil)).uTiling, 2);
  EXPECT_EQ(rendering.getBlockTextures().getPathCount(1), 2u);
  EXPECT_EQ(rendering.getBlockTextures().getDifTextureArray(1), nullptr) << "not before init";

  EXPECT_FALSE(m.isShapeRenderingInitialized());
  m.initShapeRendering();
  m.initShapeRendering(); // once: no second set of arrays, no assertion
  EXPECT_TRUE(m.isShapeRenderingInitialized());
  EXPECT_EQ(m_log->count("Creating 1x1 block texture arrays..."), 1u);
  EXPECT_EQ(m_log->count("Creating 2x2 block texture arrays..."), 1u);
  EXPECT_EQ(m_log->count("Creating 4x4 block texture arrays..."), 1u);
  EXPECT_FALSE(m_log->contains("Creating 8x8"));
  const BlockTextures& textures = rendering.getBlockTextures();
  for (uint8_t uTiling : {1, 2, 4}) {
    ASSERT_NE(textures.getDifTextureArray(uTiling), nullptr) << int(uTiling);
    EXPECT_NE(textures.getAsgTextureArray(uTiling), nullptr);
    EXPECT_NE(textures.getNorTextureArray(uTiling), nullptr);
  }
  EXPECT_EQ(textures.getDifTextureArray(8), nullptr);
  EXPECT_EQ(textures.getPathCount(1), 0u) << "the paths are not kept";
  // The nine arrays, the connection line texture and the visualisation blocks' normal map.
  EXPECT_EQ(m_pResources->getFileTextureCount(), 11u);
  EXPECT_TRUE(m_asserts->texts().empty()) << m_asserts->texts().front();

  // The shape database takes its arrays with it; the two single textures stay with the resource
  // manager.
  m_pManager.reset();
  EXPECT_EQ(m_pResources->getFileTextureCount(), 2u);
}

} // namespace

} // namespace shape_block_textures_test
