#pragma once
// The texture set of a block type: tiling, material kind and the three texture paths.
#include <cstdint>
#include <string>
#include <vector>

namespace BlockMaterialKind {
enum : uint8_t { Opaque = 1, Glass = 3, Alpha = 4 };
}

struct BlockTextureSet {
  uint8_t m_uTiling = 2;
  uint8_t m_uMaterialKind = BlockMaterialKind::Opaque;
  std::string m_sDif = "$GAME_DATA/Textures/error.tga";
  std::string m_sAsg = "$GAME_DATA/Textures/white.png";
  std::string m_sNor = "$GAME_DATA/Textures/Materialtextures/normal_nor.tga";
};

class TextureResource;
class Uuid;
namespace Json {
class Value;
}

// A block definition's texture settings: "tiling" (1, 2, 4, 8, 16; a value past 32 bits reads as
// 255), "alpha" / "glass" (the material kind) and the three paths, with the error block's defaults.
BlockTextureSet readBlockTextureDefinition(const Json::Value* pObject);

// The texture arrays blocks draw from: per tiling class (1x1 at 128 pixels ... 16x16 at 2048) one
// diffuse and one material-map array (BC3) and one normal array (BC5), a layer per block
// definition. Main thread: definitions add their paths while they load, create makes the arrays
// once, release destroys them.
class BlockTextures {
public:
  static constexpr int kClasses = 5;
  BlockTextures() = default;
  ~BlockTextures();
  BlockTextures(const BlockTextures&) = delete;
  BlockTextures& operator=(const BlockTextures&) = delete;

  // The layer of these textures in their class; an unknown tiling goes to 4x4 with a warning.
  uint32_t addTexture(const Uuid& uuid, uint8_t uTiling, const std::string& sDif, const std::string& sAsg,
                      const std::string& sNor);
  void create(uint32_t uFlags);
  TextureResource* getDifTextureArray(uint8_t uTiling) const;
  TextureResource* getAsgTextureArray(uint8_t uTiling) const;
  TextureResource* getNorTextureArray(uint8_t uTiling) const;
  void release();
  size_t getPathCount(uint8_t uTiling) const;

private:
  struct SizeClass {
    TextureResource* pDif = nullptr;
    TextureResource* pAsg = nullptr;
    TextureResource* pNor = nullptr;
    std::vector<std::string> vecDif, vecAsg, vecNor;
  };
  // Index by tiling: 0 for 1 (128) ... 4 for 16 (2048); -1 for an unknown tiling.
  static int classOf(uint8_t uTiling);
  const SizeClass& classFor(uint8_t uTiling) const;
  SizeClass m_arrClasses[kClasses];
};
