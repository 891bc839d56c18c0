#pragma once
// Many small image files packed into one RGBA8 texture array: square pages of a fixed side, a
// packing tree per page leaving a border around every image, uploaded as one DATA texture array of
// the resource manager. Each image is known by the XXH3 id of its path; after build the id gives
// its page and its rectangle in texture coordinates. One thread; build on the main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TextureResource;

struct AtlasImage {
  std::string sPath;
  int32_t iX = 0, iY = 0;                  // top-left of the image's cell on its page
  int32_t iCellWidth = 0, iCellHeight = 0; // the free region this tree node owns
  int32_t iWidth = 0, iHeight = 0;
  int32_t iLayer = 0;
  float fU = 0, fV = 0, fUWidth = 0, fVHeight = 0;
  AtlasImage* pRight = nullptr;
  AtlasImage* pBelow = nullptr;
};

class TextureArrayAtlasPacker {
public:
  static constexpr int32_t kMaxLayers = 2048;

  TextureArrayAtlasPacker(std::string sName, int32_t iSide, int32_t iBorder);
  ~TextureArrayAtlasPacker();
  TextureArrayAtlasPacker(const TextureArrayAtlasPacker&) = delete;
  TextureArrayAtlasPacker& operator=(const TextureArrayAtlasPacker&) = delete;

  // 0 when the image cannot be read or does not fit a page.
  uint64_t addImage(const std::string& sPath);
  bool build();
  void clear();
  const AtlasImage* find(uint64_t uId) const;
  int32_t getLayerCount() const { return m_iLayerCount; }
  TextureResource* getTexture() const { return m_pTexture; }
  // With the pixels kept, the pages of the last build stay readable after the upload (rows of
  // side x 4 bytes, page after page); otherwise they are freed once uploaded.
  void setKeepPixels(bool bKeep) { m_bKeepPixels = bKeep; }
  const std::vector<uint8_t>& getPixels() const { return m_vecPixels; }

private:
  bool insert(AtlasImage& node, AtlasImage& image) const;
  void copyImage(const AtlasImage& image);

  std::string m_sName;
  int32_t m_iSide = 0;
  int32_t m_iBorder = 0;
  int32_t m_iLayerCount = 0;
  std::vector<std::unique_ptr<AtlasImage>> m_vecImages;
  std::unordered_map<uint64_t, AtlasImage*> m_mapImages;
  TextureResource* m_pTexture = nullptr;
  std::vector<uint8_t> m_vecPixels;
  bool m_bKeepPixels = false;
};
