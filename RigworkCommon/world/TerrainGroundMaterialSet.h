#pragma once
// A ground material set: the three ground materials a terrain blends, each with a colour, an asg
// and a normal map of one size, loaded as three texture arrays of three layers. Read from a JSON
// file under the data roots; the voxel terrain manager keeps them by id, the ground surface loads
// its own. Main thread.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TextureResource;

using TerrainTextureArray = std::vector<std::string>;

class TerrainGroundMaterialSet {
public:
  static constexpr uint32_t kMaterialCount = 3;
  static constexpr uint32_t kMaxLayerSize = 8192;

  // True when the file was read, checked and the set now holds it. False, changing nothing, for
  // the path the set already holds, a path that is not "$*/*.json" or "$*/*.materialset", a file
  // that cannot be read, a layer size that is not a power of two (multiple of 4, at most 8192), a
  // "textures" array without exactly three materials, or a material without one of its maps.
  bool loadFromJson(const std::string& sPath);

  // A content hash of the sizes, names and map paths; 0 while nothing is loaded.
  uint32_t m_uHash = 0;
  std::vector<std::string> m_vecNames;
  // The data paths of the maps, material by material.
  TerrainTextureArray m_diffuse;
  TerrainTextureArray m_asgMap;
  TerrainTextureArray m_normalMap;
  // The arrays from the resource manager's cache (not owned); null without a resource manager.
  TextureResource* m_pDiffuseArray = nullptr;
  TextureResource* m_pAsgArray = nullptr;
  TextureResource* m_pNormalArray = nullptr;
  uint32_t m_uWidth = 0;
  uint32_t m_uHeight = 0;
  std::string m_sPath;
  // What the editors list the set as: the "name" of "groundMaterials", else the file's name
  // without its extension.
  std::string m_sName;
};
