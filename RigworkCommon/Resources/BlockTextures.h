#pragma once
// The texture set of a block type: tiling, material kind and the three texture paths.
#include <cstdint>
#include <string>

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
