/*
 * Reads a ground material set from JSON into local values, checks all of it, and only then
 * overwrites the members, so a rejected file leaves the loaded set as it was. The map paths are
 * gathered per kind, one entry per material, and each kind becomes one texture array. The sizes,
 * names and paths also feed one chained hash.
 */
#include "world/TerrainGroundMaterialSet.h"

#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "shape/ShapeDataFiles.h"

#include <json/json.h>
#include <xxhash.h>

#include <cmath>

namespace {

// Layout arguments for the array loads: the diffuse and asg maps use the first, the normal maps
// the second. BC5 stores two channels, so a normal's third component is not in the texture.
constexpr uint32_t kLayoutBc3 = 2;
constexpr uint32_t kLayoutBc5 = 4;

// Absent or not an unsigned number: 0; 2^32 and more: 0xFFFFFFFF.
uint32_t readSize(const Json::Value& value) {
  if (!value.isUInt64()) return 0;
  const uint64_t u = value.asUInt64();
  return u >= 0x100000000ull ? 0xFFFFFFFFu : uint32_t(u);
}

// Missing or non-string members both read as empty. The object is const, so looking up an absent
// key does not add it.
std::string stringMember(const Json::Value& object, const char* szName) {
  const Json::Value& value = object[szName];
  return value.isString() ? value.asString() : std::string();
}

} // namespace

bool TerrainGroundMaterialSet::loadFromJson(const std::string& sPath) {
  // A new set has an empty path, so an empty argument also ends here, without a log line.
  if (sPath == m_sPath) return false;
  if (sPath.empty() || sPath[0] != '$' ||
      !(matchesWildcard(sPath, "$*/*.json") || matchesWildcard(sPath, "$*/*.materialset"))) {
    RW_LOG_ERROR("Failed to load Ground Material Set (", sPath, ") is not a valid path");
    return false;
  }
  Json::Value root;
  if (!loadJsonFile(sPath, root)) return false;
  const Uuid contentUuid = DirectoryManager::getContentUuidFromPath(sPath);
  // Runs before any member is read, so the hash and the stored paths use the resolved text.
  if (!contentUuid.isNil()) shapefiles::resolveContentPathsInJson(root, contentUuid);
  if (!root.isObject() || !root["groundMaterials"].isObject()) {
    RW_LOG_ERROR("Failed to load Ground Material Set (", sPath, ") ",
                 " json 'groundMaterials' was not valid");
    return false;
  }
  const Json::Value& materials = root["groundMaterials"];
  const uint32_t uW = readSize(materials["width"]), uH = readSize(materials["height"]);
  // The layers are block-compressed; a size the file leaves out (or one past 2^32) is not tested here.
  if (!TextureResource::validateTextureSize(sPath, int32_t(uW), int32_t(uH),
                                            resource::TextureResourceLayout_BC3))
    return false;
  // Each result seeds the next call, so order counts: width, height, then name, diffuse, asgMap
  // and normalMap of each material. Paths are hashed, not the images behind them.
  uint32_t uHash = XXH32(&uW, sizeof(uW), 0);
  uHash = XXH32(&uH, sizeof(uH), uHash);
  const Json::Value& textures = materials["textures"];
  if (!textures.isArray()) {
    RW_LOG_ERROR("Failed to load Ground Material Set (", sPath, ") ", " 'textures' was not valid");
    return false;
  }
  if (textures.size() != kMaterialCount) {
    RW_LOG_ERROR("Failed to load. Ground Material Set (", sPath, ") ", " Set has ", textures.size(),
                 " textures needs to be ", kMaterialCount);
    return false;
  }
  std::vector<std::string> vecNames(kMaterialCount);
  TerrainTextureArray diffuse(kMaterialCount), asgMap(kMaterialCount), normalMap(kMaterialCount);
  for (Json::ArrayIndex i = 0; i < kMaterialCount; ++i) {
    const Json::Value& material = textures[i];
    // A skipped entry keeps empty strings, and the check below rejects it for its diffuse path.
    if (!material.isObject()) continue;
    std::string* arrTargets[] = {&vecNames[i], &diffuse[i], &asgMap[i], &normalMap[i]};
    const char* arrKeys[] = {"name", "diffuse", "asgMap", "normalMap"};
    for (int k = 0; k < 4; ++k) {
      *arrTargets[k] = stringMember(material, arrKeys[k]);
      if (!arrTargets[k]->empty()) uHash = XXH32(arrTargets[k]->data(), arrTargets[k]->size(), uHash);
    }
  }
  for (uint32_t i = 0; i < kMaterialCount; ++i) {
    // Names the first missing map of material i, counted from 0; the text starts with the bracket
    // that closes the path. An empty material name is accepted.
    const char* szMissing = diffuse[i].empty()     ? ") diffuse path "
                            : asgMap[i].empty()    ? ") asgMap path "
                            : normalMap[i].empty() ? ") normalMap path "
                                                   : nullptr;
    if (szMissing) {
      RW_LOG_ERROR("Failed to load. Ground Material Set (", sPath, szMissing, i, " is not valid");
      return false;
    }
  }
  m_uHash = uHash;
  m_vecNames = std::move(vecNames);
  m_uWidth = uW;
  m_uHeight = uH;
  // The loads read the path lists, so they must come before the moves below.
  if (g_rigworkResourceManager) {
    m_pDiffuseArray =
        g_rigworkResourceManager->loadFileTextureArray(diffuse, int32_t(uW), int32_t(uH), kLayoutBc3, 0, 0);
    m_pAsgArray =
        g_rigworkResourceManager->loadFileTextureArray(asgMap, int32_t(uW), int32_t(uH), kLayoutBc3, 0, 0);
    m_pNormalArray =
        g_rigworkResourceManager->loadFileTextureArray(normalMap, int32_t(uW), int32_t(uH), kLayoutBc5, 0, 0);
  }
  m_diffuse = std::move(diffuse);
  m_asgMap = std::move(asgMap);
  m_normalMap = std::move(normalMap);
  m_sPath = sPath;
  m_sName = stringMember(materials, "name");
  if (m_sName.empty()) {
    // The accepted patterns guarantee a slash and a dot:
    // "$GAME_DATA/Terrain/Materials/gnd_standard_materialset.json" gives
    // "gnd_standard_materialset".
    const size_t uSlash = sPath.find_last_of('/');
    m_sName = sPath.substr(uSlash + 1);
    m_sName = m_sName.substr(0, m_sName.find_last_of('.'));
  }
  return true;
}
