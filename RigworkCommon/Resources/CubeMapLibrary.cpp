/*
 * Reads a JSON object whose members are cube maps, has the resource manager load the six faces of
 * each as a texture array, and keeps the returned pointers for lookup by name. Each load first
 * empties the map, so it replaces the library and does not add to it. load and getCubeMap meet
 * through nameKey, which both use as the map's key.
 */
#include "Resources/CubeMapLibrary.h"

#include "Resources/ResourceManager.h"

#include "core/Log.h"
#include "core/io/DirectoryManager.h"

#include <json/json.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

// For "ab" this gives 97 * 101 + 98 = 9895. Bytes from 0x80 up count as negative whether or not
// plain char is signed, and long names wrap modulo 2^64.
uint64_t CubeMapLibrary::nameKey(const std::string& sName) {
  uint64_t h = 0;
  for (char c : sName)
    h = h * 101 + uint64_t(int64_t(static_cast<signed char>(c)));
  return h;
}

bool CubeMapLibrary::load(const std::string& sPath) {
  m_mapCubeMaps.clear();
  m_sPath = sPath;
  std::string sText;
  // A refused path, a missing file and an empty one all leave sText empty and end in the same
  // error below.
  if (DirectoryManager::validatePath(sPath, "")) {
    std::ifstream file(DirectoryManager::resolvePath(sPath), std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    sText = buffer.str();
  }
  if (sText.empty()) {
    RW_LOG_ERROR("Error: Failed to read cubemap library '", sPath, "' !");
    return false;
  }
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string sErrors;
  std::unique_ptr<Json::CharReader> pReader(builder.newCharReader());
  if (!pReader->parse(sText.data(), sText.data() + sText.size(), &root, &sErrors)) {
    RW_LOG_ERROR("Error: Failed to parse cubemap library '", sPath, "' !", sErrors);
    return false;
  }
  if (!root.isObject() || !g_rigworkResourceManager) return true;
  for (const std::string& sName : root.getMemberNames()) {
    const Json::Value& entry = root[sName];
    if (!entry.isObject()) {
      RW_LOG_ERROR("Failed to parse cubemap named '", sName, "'");
      continue;
    }
    const Json::Value& textures = entry["textures"];
    if (!textures.isArray()) {
      RW_LOG_ERROR("Failed to parse cubemap textures named '", sName, "'");
      continue;
    }
    if (textures.size() != 6) {
      RW_LOG_ERROR("Cubemap named '", sName, "' has ", textures.size(),
                   " textuers, cubemaps must have 6 textuers");
      continue;
    }
    // A flag that is absent or not a boolean takes its default, so an entry with textures alone is
    // compressed colour, BC3.
    const auto flag = [&](const char* szKey, bool bDefault) {
      return entry[szKey].isBool() ? entry[szKey].asBool() : bDefault;
    };
    const bool bCompress = flag("compress", true), bResources = flag("resources", false),
               bGrayscale = flag("grayscale", false);
    const uint32_t eLayout =
        bGrayscale
            ? (bCompress ? resource::TextureResourceLayout_BC4 : resource::TextureResourceLayout_R8)
            : (bCompress ? resource::TextureResourceLayout_BC3 : resource::TextureResourceLayout_RGBA8);
    std::vector<std::string> vecFaces;
    // A face that is not a string becomes an empty path instead of being left out, so the later
    // faces keep their layer numbers.
    for (const Json::Value& face : textures)
      vecFaces.push_back(face.isString() ? face.asString() : std::string());
    TextureResource* pTexture = g_rigworkResourceManager->loadFileTextureArray(
        vecFaces, 128, 128, eLayout, bResources ? 1 : 0, bResources ? 0x20u : 0x28u);
    // emplace keeps the first texture when two names give the same key.
    if (pTexture) m_mapCubeMaps.emplace(nameKey(sName), pTexture);
  }
  return true;
}

TextureResource* CubeMapLibrary::getCubeMap(const std::string& sName) const {
  const auto found = m_mapCubeMaps.find(nameKey(sName));
  if (found == m_mapCubeMaps.end()) {
    RW_LOG_ERROR("Could not find cubemap named '", sName, "'");
    return nullptr;
  }
  return found->second;
}
