/*
 * Checks how a block texture definition in Json becomes a tiling, a material kind and three
 * texture paths, and how textures are then given layers. Definitions are parsed from short strings
 * and read on their own, without touching any image file. Layers are counted separately for each
 * tiling class, so the number addTexture returns has a meaning only together with its class.
 */
#include "Resources/BlockTextures.h"

#include "core/Uuid.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <json/json.h>

namespace block_textures_test {

namespace {

Json::Value parse(const std::string& sText) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string sErrors;
  // newCharReader hands its caller the ownership of the reader, hence the unique_ptr.
  std::unique_ptr<Json::CharReader> pReader(builder.newCharReader());
  pReader->parse(sText.data(), sText.data() + sText.size(), &value, &sErrors);
  return value;
}

TEST(BlockTextures, DefinitionsReadTilingKindAndPaths) {
  struct Row {
    const char* szJson;
    uint8_t uTiling, uKind;
  };
  // A tiling of 260 keeps its low byte, 260 - 256 = 4, while 4294967296 does not fit 32 bits and
  // gives 255. The kind is 1 by default and 3 for glass; alpha gives 4 and wins when both are set.
  for (const Row& row :
       {Row{R"({})", 0, 1}, Row{R"({"tiling": 3})", 3, 1}, Row{R"({"tiling": 260})", 4, 1},
        Row{R"({"tiling": 4294967296})", 255, 1}, Row{R"({"tiling": 16, "glass": true})", 16, 3},
        Row{R"({"alpha": true, "glass": true})", 0, 4}}) {
    const Json::Value value = parse(row.szJson);
    const BlockTextureSet set = readBlockTextureDefinition(&value);
    EXPECT_EQ(set.m_uTiling, row.uTiling) << row.szJson;
    EXPECT_EQ(set.m_uMaterialKind, row.uKind) << row.szJson;
  }
  // A null definition is allowed and yields the fallback paths.
  const BlockTextureSet absent = readBlockTextureDefinition(nullptr);
  EXPECT_EQ(absent.m_sDif, "$GAME_DATA/Textures/error.tga");
  EXPECT_EQ(absent.m_sAsg, "$GAME_DATA/Textures/white.png");
  EXPECT_EQ(absent.m_sNor, "$GAME_DATA/Textures/Materialtextures/normal_nor.tga");
  const Json::Value given = parse(R"({"dif": "$GAME_DATA/a_dif.tga"})");
  EXPECT_EQ(readBlockTextureDefinition(&given).m_sDif, "$GAME_DATA/a_dif.tga");
}

TEST(BlockTextures, LayersCountPerClassAndUnknownTilingIsFourByFour) {
  LogCapture log;
  BlockTextures textures;
  const Uuid uuid = Uuid::fromString("0d6a6c9b-2f0e-4a8d-9c3b-5f1e2d3c4b5a");
  EXPECT_EQ(textures.addTexture(uuid, 2, "a", "b", "c"), 0u);
  // Class 1 starts at layer 0 although class 2 already has a texture.
  EXPECT_EQ(textures.addTexture(uuid, 1, "a", "b", "c"), 0u);
  EXPECT_EQ(textures.addTexture(uuid, 2, "a", "b", "c"), 1u);
  EXPECT_EQ(textures.addTexture(uuid, 2, "a", "b", "c"), 2u);
  // 3 is not a known tiling, so the texture becomes layer 0 of class 4 and a message names its
  // uuid.
  EXPECT_EQ(textures.addTexture(uuid, 3, "a", "b", "c"), 0u);
  EXPECT_TRUE(
      log.contains("Textures with uuid {0d6a6c9b-2f0e-4a8d-9c3b-5f1e2d3c4b5a} missing tiling settings in "
                   "Json. Will default to 4x4."));
  EXPECT_EQ(textures.getPathCount(4), 1u);
  EXPECT_EQ(textures.getPathCount(2), 3u);
}

} // namespace

} // namespace block_textures_test
