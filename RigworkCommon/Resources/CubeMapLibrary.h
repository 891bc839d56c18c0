#pragma once
// Named cube maps read from one JSON library: each a six-layer FILE texture array of the resource
// manager, looked up by the name's key. Render thread.
#include <cstdint>
#include <string>
#include <unordered_map>

class TextureResource;

class CubeMapLibrary {
public:
  // h = h * 101 + c over the name's bytes as signed values.
  static uint64_t nameKey(const std::string& sName);
  // False when the file cannot be read or parsed; single faulty cube maps are skipped (logged).
  bool load(const std::string& sPath);
  TextureResource* getCubeMap(const std::string& sName) const;
  size_t size() const { return m_mapCubeMaps.size(); }

private:
  std::string m_sPath;
  std::unordered_map<uint64_t, TextureResource*> m_mapCubeMaps;
};
