/*
 * Collects image files by path, lays them out on square pages and fills an RGBA8 texture array
 * with them. addImage reads just the size of a file and records it under its path's id; the pixels
 * are loaded in build, which places the images tallest first, works out their texture coordinates
 * and then copies them in parallel into one pixel block for upload. The images are themselves the
 * nodes of the packing trees, linked through pRight and pBelow. Until build has run, an entry
 * returned by find has no meaningful rectangle.
 */
#include "renderer/TextureArrayAtlasPacker.h"

#include "Resources/ResourceManager.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "platform/concurrency/Parallel.h"

#include <FreeImage.h>
#include <xxhash.h>

#include <algorithm>
#include <cstring>

TextureArrayAtlasPacker::TextureArrayAtlasPacker(std::string sName, int32_t iSide, int32_t iBorder)
    : m_sName(std::move(sName)), m_iSide(iSide), m_iBorder(iBorder) {}

TextureArrayAtlasPacker::~TextureArrayAtlasPacker() {
  // The texture is handed back only while the resource manager still exists; clear() frees just
  // the image records, so a built texture outlives a clear until the next upload or this
  // destructor.
  if (m_pTexture && g_rigworkResourceManager) g_rigworkResourceManager->destroyDataTexture(m_pTexture);
  clear();
}

void TextureArrayAtlasPacker::clear() {
  m_vecImages.clear();
  m_mapImages.clear();
}

const AtlasImage* TextureArrayAtlasPacker::find(uint64_t uId) const {
  const auto found = m_mapImages.find(uId);
  return found == m_mapImages.end() ? nullptr : found->second;
}

// The id hashes the path exactly as spelled, so adding the same string again returns the same id
// without opening the file, while another spelling of it makes a second entry.
uint64_t TextureArrayAtlasPacker::addImage(const std::string& sPath) {
  if (sPath.empty()) return 0;
  const uint64_t uId = XXH3_64bits(sPath.data(), sPath.size());
  if (m_mapImages.count(uId)) return uId;
  int32_t iWidth = 0, iHeight = 0;
  bool bRead = false;
  if (DirectoryManager::validatePath(sPath, "")) {
    const std::string sFile = DirectoryManager::resolvePath(sPath);
    const FREE_IMAGE_FORMAT eFormat = FreeImage_GetFileType(sFile.c_str(), 0);
    if (eFormat != FIF_UNKNOWN) {
      // FIF_LOAD_NOPIXELS reads the header alone, which is enough for the layout and spares
      // decoding the image twice.
      if (FIBITMAP* pHeader = FreeImage_Load(eFormat, sFile.c_str(), FIF_LOAD_NOPIXELS)) {
        iWidth = int32_t(FreeImage_GetWidth(pHeader));
        iHeight = int32_t(FreeImage_GetHeight(pHeader));
        FreeImage_Unload(pHeader);
        bRead = true;
      }
    }
  }
  if (!bRead) {
    RW_LOG_ERROR_ONCE("Failed to read size of image '", sPath, "'.");
    return 0;
  }
  // An image that opens a page is never tested by insert, so its fit is settled here: with side
  // 256 and border 2, a width of 253 is accepted and 254 refused.
  if (iWidth >= m_iSide - m_iBorder || iHeight >= m_iSide - m_iBorder) {
    RW_LOG_ERROR_ONCE("The image '", sPath, "' is to big to fit in the texure array atlas.");
    return 0;
  }
  auto pImage = std::make_unique<AtlasImage>();
  pImage->sPath = sPath;
  pImage->iWidth = iWidth;
  pImage->iHeight = iHeight;
  // The map holds raw pointers to heap objects owned by m_vecImages, so they stay valid when the
  // vector grows or build sorts it.
  m_mapImages[uId] = pImage.get();
  m_vecImages.push_back(std::move(pImage));
  return uId;
}

// Searches a page's tree depth first, trying the space right of a node before the space below it.
// Taking a place links the image in as a new node, so an image must go in only once per build.
bool TextureArrayAtlasPacker::insert(AtlasImage& node, AtlasImage& image) const {
  const int32_t p2 = 2 * m_iBorder;
  if (node.pRight) {
    if (insert(*node.pRight, image)) return true;
  } else if (image.iHeight <= node.iHeight && image.iWidth + p2 < node.iCellWidth - (node.iWidth + p2)) {
    // The right cell keeps the node's row height. With border 2 and a 100 x 50 node in a 256 wide
    // cell, 256 - 104 = 152 remains, so widths up to 147 fit and the new image starts at x 104.
    image.iX = node.iX + node.iWidth + p2;
    image.iY = node.iY;
    image.iCellWidth = node.iCellWidth - (node.iWidth + p2);
    image.iCellHeight = node.iHeight + p2;
    node.pRight = &image;
    return true;
  }
  if (node.pBelow) return insert(*node.pBelow, image);
  if (image.iWidth + p2 <= node.iCellWidth && image.iHeight + p2 < node.iCellHeight - (node.iHeight + p2)) {
    image.iX = node.iX;
    // The cell below spans the node's full cell width; for the same node in a 256 high cell it
    // starts at y 54 and is 202 high.
    image.iY = node.iY + node.iHeight + p2;
    image.iCellWidth = node.iCellWidth;
    image.iCellHeight = node.iCellHeight - (node.iHeight + p2);
    node.pBelow = &image;
    return true;
  }
  return false;
}

// Runs on several threads at once, writing only inside the image's own rectangle of m_vecPixels.
// An image that fails here is logged and leaves its rectangle zero; build still goes on to upload.
void TextureArrayAtlasPacker::copyImage(const AtlasImage& image) {
  const int32_t p = m_iBorder, S = m_iSide;
  if (S < p + image.iX + image.iWidth || S < p + image.iY + image.iHeight) {
    RW_LOG_ERROR_ONCE("image was placed outside of the atlas! ");
    return;
  }
  const std::string sFile = DirectoryManager::resolvePath(image.sPath);
  const FREE_IMAGE_FORMAT eFormat = FreeImage_GetFileType(sFile.c_str(), 0);
  if (eFormat == FIF_UNKNOWN) {
    RW_LOG_ERROR_ONCE("could not determine file format for '", image.sPath, "' (file not found probably) ");
    return;
  }
  FIBITMAP* pBitmap = FreeImage_Load(eFormat, sFile.c_str(), 0);
  if (!pBitmap) {
    RW_LOG_ERROR_ONCE("could not load image '", image.sPath, "'");
    return;
  }
  // The old bitmap is unloaded even when the conversion returned null, so the failure returns
  // below have nothing left to free.
  const auto replace = [&](FIBITMAP* pNew) {
    FreeImage_Unload(pBitmap);
    pBitmap = pNew;
  };
  const FREE_IMAGE_TYPE eType = FreeImage_GetImageType(pBitmap);
  // Types other than these three go through a standard 8-bit bitmap first, scaled linearly; the
  // 32-bit step after it then serves every remaining format.
  if (eType != FIT_BITMAP && eType != FIT_RGB16 && eType != FIT_RGBA16) {
    replace(FreeImage_ConvertToStandardType(pBitmap, TRUE));
    if (!pBitmap) {
      RW_LOG_ERROR_ONCE("Failed to convert image type '", image.sPath, "'");
      return;
    }
  }
  if (FreeImage_GetBPP(pBitmap) != 32) {
    replace(FreeImage_ConvertTo32Bits(pBitmap));
    if (!pBitmap) {
      RW_LOG_ERROR_ONCE("Failed to convert image bpp '", image.sPath, "'");
      return;
    }
  }
  const int32_t iW = int32_t(FreeImage_GetWidth(pBitmap)), iH = int32_t(FreeImage_GetHeight(pBitmap));
  // The rectangle was reserved from the header's size, so a file of another size by now would
  // write over its neighbours.
  if (iW != image.iWidth || iH != image.iHeight) {
    RW_LOG_ERROR_ONCE("image dimensions did not match once the file was converted '", image.sPath,
                      "' w: ", iW, " != ", image.iWidth, " h: ", iH, " != ", image.iHeight);
    FreeImage_Unload(pBitmap);
    return;
  }
  const size_t uPitch = size_t(S) * 4;
  for (int32_t r = 0; r < iH; ++r) {
    const uint8_t* pLine = FreeImage_GetScanLine(pBitmap, r);
    // With side 256 and border 2, an image on layer 1 at x 104, y 0 starts at row 258, column 106:
    // byte 258 x 1024 + 424 = 264616.
    uint8_t* pDst = m_vecPixels.data() + (size_t(image.iLayer) * S + image.iY + p + r) * uPitch +
                    size_t(image.iX + p) * 4;
    for (int32_t x = 0; x < iW; ++x) {
      // FreeImage's channel order depends on the platform, so each channel is picked by its index
      // constant to give RGBA.
      pDst[x * 4 + 0] = pLine[x * 4 + FI_RGBA_RED];
      pDst[x * 4 + 1] = pLine[x * 4 + FI_RGBA_GREEN];
      pDst[x * 4 + 2] = pLine[x * 4 + FI_RGBA_BLUE];
      pDst[x * 4 + 3] = pLine[x * 4 + FI_RGBA_ALPHA];
    }
  }
  FreeImage_Unload(pBitmap);
}

bool TextureArrayAtlasPacker::build() {
  if (m_vecImages.empty()) {
    RW_LOG(UTILS::LogFlag::Default, "Can't build a atlas with no textures.");
    return false;
  }
  // Tallest first means a later image is never taller than a node already placed, so it can share
  // that node's row; the stable sort keeps equal heights in their existing order.
  std::stable_sort(m_vecImages.begin(), m_vecImages.end(),
                   [](const auto& a, const auto& b) { return a->iHeight > b->iHeight; });
  std::vector<AtlasImage*> vecRoots;
  for (auto& pImage : m_vecImages) {
    AtlasImage& image = *pImage;
    // Links from an earlier build are dropped before the image joins a tree, which lets build run
    // again after more images were added.
    image.pRight = image.pBelow = nullptr;
    image.iX = image.iY = 0;
    bool bPlaced = false;
    for (size_t uPage = 0; uPage < vecRoots.size() && !bPlaced; ++uPage)
      if (insert(*vecRoots[uPage], image)) {
        image.iLayer = int32_t(uPage);
        bPlaced = true;
      }
    if (!bPlaced) {
      if (int32_t(vecRoots.size()) >= kMaxLayers) {
        RW_LOG_ERROR("The txture array atlas has reached the max amount of layers possible: ", kMaxLayers);
        return false;
      }
      // The first image of a page is its root and owns the whole page as its cell, at x 0, y 0.
      image.iCellWidth = image.iCellHeight = m_iSide;
      image.iLayer = int32_t(vecRoots.size());
      vecRoots.push_back(&image);
    }
    const float fSide = float(m_iSide);
    // The coordinates skip the border: x 104 with border 2 and side 256 gives 106 / 256 =
    // 0.4140625.
    image.fU = float(m_iBorder + image.iX) / fSide;
    image.fV = float(m_iBorder + image.iY) / fSide;
    image.fUWidth = float(image.iWidth) / fSide;
    image.fVHeight = float(image.iHeight) / fSide;
  }
  const int32_t iPages = int32_t(vecRoots.size());
  // The block gets its final size before the parallel copies start, since they write through its
  // data pointer; the zero fill is what remains in borders and unused space.
  m_vecPixels.assign(size_t(m_iSide) * m_iSide * 4 * size_t(iPages), 0);
  concurrency::parallelFor(0, int64_t(m_vecImages.size()),
                           [&](int64_t i) { copyImage(*m_vecImages[size_t(i)]); });
  m_iLayerCount = iPages;
  if (g_rigworkResourceManager) {
    if (m_pTexture) g_rigworkResourceManager->destroyDataTexture(m_pTexture);
    m_pTexture = g_rigworkResourceManager->createDataTextureArray(
        m_vecPixels.data(), m_iSide, m_iSide, uint32_t(iPages), resource::TextureResourceLayout_RGBA8, 0, 0,
        m_sName);
  }
  // Swapping with an empty temporary releases the memory, where a plain clear would keep the
  // capacity.
  if (!m_bKeepPixels) std::vector<uint8_t>().swap(m_vecPixels);
  return true;
}
