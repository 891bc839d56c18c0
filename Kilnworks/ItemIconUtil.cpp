/*
 * Packs icon pictures into one atlas and writes it as a PNG picture with an XML description.
 * createAtlasFromFolder lists the pictures and sizes the atlas; buildIconAtlas then feeds a
 * TextureAtlasPacker one icon at a time, turns the returned cells into pixel positions and saves
 * both files. The packer's buffer is the master copy and has its top row first, while FreeImage
 * and the device texture have the bottom row first, so rows are turned over on the way in and out.
 * With a texture, upload has to run after the last placement and before savePicture, which then
 * reads the texture.
 */
#include "Kilnworks/ItemIconUtil.h"

#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "Resources/TextureUtil.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuObjects.h"
#include "renderer/dx11/d3d11_device.h"
#include "renderer/dx11/d3d11_texture.h"

#include <FreeImage.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Owns one FreeImage bitmap and unloads it at the end of the scope, so the early returns in
// addImage and savePicture need no clean-up. Copying is deleted because two owners would unload
// the same bitmap twice. A null pointer is allowed and stands for a load, conversion or allocation
// that failed.
struct Bitmap {
  FIBITMAP* p = nullptr;
  explicit Bitmap(FIBITMAP* pBitmap) : p(pBitmap) {}
  ~Bitmap() {
    if (p) FreeImage_Unload(p);
  }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
};

std::string utf8(const fs::path& path) {
  // u8string gives UTF-8 on every platform, whereas string() would use the native narrow encoding
  // on Windows.
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

// The picture's parent folder exists before anything is written into it.
void makeParentFolder(const std::string& sFile) {
  const fs::path parent = fs::u8path(sFile).parent_path();
  // A bare file name has no parent, so there is nothing to create.
  if (parent.empty()) return;
  // The error code keeps create_directories from throwing. Its value is dropped, as a missing
  // folder shows when the file itself is written.
  std::error_code error;
  fs::create_directories(parent, error);
}

} // namespace

// The texture is requested only when a resource manager exists; otherwise m_pTexture stays null
// and the packer works from its buffer alone. The buffer size is multiplied as size_t, so it does
// not wrap at 32 bits on a 64-bit build.
TextureAtlasPacker::TextureAtlasPacker(uint32_t uWidth, uint32_t uHeight, const std::string& sTextureName,
                                       bool bTexture, uint8_t uGapX, uint8_t uGapY)
    : m_uGapX(uGapX), m_uGapY(uGapY), m_uRowPitch(uWidth * 4), m_uWidth(uWidth), m_uHeight(uHeight),
      m_uCursorX(uGapX), m_uCursorY(uGapY), m_uRowTop(uGapY), m_vecPixels(size_t(uWidth) * 4 * uHeight, 0) {
  if (bTexture && g_rigworkResourceManager != nullptr)
    m_pTexture = g_rigworkResourceManager->createSystemTexture(
        int32_t(uWidth), int32_t(uHeight), SystemTexture_Dynamic, resource::TextureResourceLayout_RGBA8, 0, 0,
        sTextureName);
}

TextureAtlasPacker::~TextureAtlasPacker() = default;

int64_t TextureAtlasPacker::pathHash(const std::string& sPath) {
  // Unsigned arithmetic makes the wrap well defined, which signed overflow is not. The text "ab"
  // gives 97 * 101 + 98 = 9895; a byte above 127 counts as negative, so 0xE9 adds -23.
  uint64_t uHash = 0;
  for (const char c : sPath)
    uHash = uHash * 101u + uint64_t(int64_t(static_cast<signed char>(c)));
  return int64_t(uHash);
}

bool TextureAtlasPacker::placePixels(const uint8_t* pBgra, uint32_t uWidth, uint32_t uHeight,
                                     AtlasCell& outCell) {
  // Cleared first, so that a refused picture leaves zeros in the cell and not the values of an
  // earlier call.
  outCell = AtlasCell();
  // In an atlas 1024 wide without gaps, ten pictures of 96 bring the cursor to 960. The eleventh
  // does not fit in the remaining 64 and opens a shelf at y 96.
  if (uWidth > m_uWidth - m_uCursorX) {
    // The shelf is full: the next one starts below its tallest picture.
    m_uRowTop = m_uCursorY = m_uGapY + m_uRowHeight + m_uRowTop;
    m_uCursorX = m_uGapX;
    m_uRowHeight = 0;
  }
  // A picture wider than the atlas, or one that would reach past its bottom edge, is refused
  // rather than written outside the buffer.
  if (uWidth == 0 || uHeight == 0 || uWidth > m_uWidth - m_uCursorX || m_uCursorY > m_uHeight ||
      uHeight > m_uHeight - m_uCursorY)
    return false;
  // The check above compares m_uCursorY with the height before subtracting, because the unsigned
  // difference would wrap for a cursor below the bottom edge.
  for (uint32_t y = 0; y < uHeight; ++y) {
    const uint8_t* pSource = pBgra + size_t(y) * uWidth * 4;
    uint8_t* pTarget = m_vecPixels.data() + size_t(m_uCursorY + y) * m_uRowPitch + size_t(m_uCursorX) * 4;
    for (uint32_t x = 0; x < uWidth; ++x) {
      // Red and blue change places: the source bytes 10, 20, 30, 255 are stored as 30, 20, 10,
      // 255.
      pTarget[x * 4 + 0] = pSource[x * 4 + 2];
      pTarget[x * 4 + 1] = pSource[x * 4 + 1];
      pTarget[x * 4 + 2] = pSource[x * 4 + 0];
      pTarget[x * 4 + 3] = pSource[x * 4 + 3];
    }
  }
  const float fInverseWidth = 1.0f / float(m_uWidth);
  const float fInverseHeight = 1.0f / float(m_uHeight);
  outCell.fU = float(m_uCursorX) * fInverseWidth;
  outCell.fV = float(m_uCursorY) * fInverseHeight;
  outCell.fWidth = float(uWidth) * fInverseWidth;
  outCell.fHeight = float(uHeight) * fInverseHeight;
  m_uCursorX += uWidth + m_uGapX;
  // Pictures on a shelf share their top edge. Heights of 64 and 96 make a shelf of 96, so the next
  // one clears both.
  m_uRowHeight = std::max(m_uRowHeight, uHeight);
  return true;
}

bool TextureAtlasPacker::addImage(const std::string& sPath, AtlasCell& outCell) {
  // Cells are remembered under the path as given, before it is resolved, so two spellings of one
  // file take two cells. A failure is not remembered, and the next call reads the file again.
  const auto cached = m_mapCells.find(sPath);
  if (cached != m_mapCells.end()) {
    outCell = cached->second;
    return true;
  }
  const std::string sFile = DirectoryManager::resolvePath(sPath);
  // FreeImage tells the format from the file's first bytes, so a wrong extension does no harm
  // here.
  const FREE_IMAGE_FORMAT eFormat = FreeImage_GetFileType(sFile.c_str(), 0);
  if (eFormat == FIF_UNKNOWN) {
    RW_LOG_ERROR("Could not determine file format for ", sPath, " (file not found probably)");
    return false;
  }
  Bitmap loaded(FreeImage_Load(eFormat, sFile.c_str(), 0));
  if (loaded.p == nullptr) {
    char szText[256];
    std::snprintf(szText, sizeof(szText), "could not load image %s", sPath.c_str());
    RW_LOG_ERROR(szText);
    return false;
  }
  // FreeImage keeps the bottom row first; the atlas buffer runs top to bottom.
  FreeImage_FlipVertical(loaded.p);
  // Whatever the file held, such as a palette or 24-bit colour, each pixel now has four bytes, as
  // placePixels expects.
  Bitmap converted(FreeImage_ConvertTo32Bits(loaded.p));
  if (converted.p == nullptr) {
    RW_LOG_ERROR("could not convert image ", sPath);
    return false;
  }
  const uint32_t uWidth = FreeImage_GetWidth(converted.p);
  const uint32_t uHeight = FreeImage_GetHeight(converted.p);
  if (m_uRequiredWidth != 0 && (uWidth != m_uRequiredWidth || uHeight != m_uRequiredHeight)) {
    RW_LOG_ERROR("The image ", sPath, " (", uWidth, " x ", uHeight, ") is not ", m_uRequiredWidth, " x ",
                 m_uRequiredHeight, "; it is left out of the atlas");
    return false;
  }
  // placePixels takes rows without padding between them, so the scan lines are copied one by one
  // into a tight buffer. A picture of 96 x 96 needs 36864 bytes.
  std::vector<uint8_t> vecRows(size_t(uWidth) * 4 * uHeight);
  for (uint32_t y = 0; y < uHeight; ++y)
    std::memcpy(vecRows.data() + size_t(y) * uWidth * 4, FreeImage_GetScanLine(converted.p, int(y)),
                size_t(uWidth) * 4);
  if (!placePixels(vecRows.data(), uWidth, uHeight, outCell)) {
    RW_LOG_ERROR("The image ", sPath, " (", uWidth, " x ", uHeight, ") does not fit in the ", m_uWidth, " x ",
                 m_uHeight, " atlas");
    return false;
  }
  m_mapCells.emplace(sPath, outCell);
  return true;
}

bool TextureAtlasPacker::upload() {
  rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
  rend::D3D11Texture* pTexture = m_pTexture != nullptr ? m_pTexture->getTexture() : nullptr;
  if (pDevice == nullptr || pTexture == nullptr || !pTexture->getTexture()) return false;
  gpu::Context* pContext = pDevice->getContext();
  // WriteDiscard gives up the texture's old contents, so the loop below has to write each row in
  // full, including areas without a picture.
  gpu::MappedSubresource mapped;
  if (pContext == nullptr ||
      pContext->map(pTexture->getTexture().get(), 0, gpu::MapType::WriteDiscard, &mapped) != gpu::Result::Ok)
    return false;
  // The device keeps the bottom row first; the mapped pitch may be wider than the buffer's.
  auto* pTarget = static_cast<uint8_t*>(mapped.pData);
  // With a height of 128, texture row 0 takes buffer row 127 and texture row 127 takes buffer row
  // 0.
  for (uint32_t y = 0; y < m_uHeight; ++y)
    std::memcpy(pTarget + size_t(y) * mapped.uRowPitch,
                m_vecPixels.data() + size_t(m_uHeight - 1 - y) * m_uRowPitch, m_uRowPitch);
  pContext->unmap(pTexture->getTexture().get(), 0);
  return true;
}

bool TextureAtlasPacker::savePicture(const std::string& sPath) const {
  makeParentFolder(DirectoryManager::resolvePath(sPath));
  rend::D3D11Texture* pTexture = m_pTexture != nullptr ? m_pTexture->getTexture() : nullptr;
  if (pTexture != nullptr && pTexture->getTexture())
    return TextureUtil::saveTextureToImageFile(*pTexture, sPath, 0xFFFFFFFFu, 0xFFFFFFFFu, false);
  Bitmap bitmap(FreeImage_Allocate(int(m_uWidth), int(m_uHeight), 32));
  if (bitmap.p == nullptr) return false;
  for (uint32_t y = 0; y < m_uHeight; ++y) {
    const uint8_t* pRow = m_vecPixels.data() + size_t(m_uHeight - 1 - y) * m_uRowPitch;
    uint8_t* pLine = FreeImage_GetScanLine(bitmap.p, int(y));
    for (uint32_t x = 0; x < m_uWidth; ++x) {
      // The FI_RGBA constants are the byte positions FreeImage uses on this platform, so the
      // channels land correctly where blue is stored first.
      pLine[x * 4 + FI_RGBA_RED] = pRow[x * 4 + 0];
      pLine[x * 4 + FI_RGBA_GREEN] = pRow[x * 4 + 1];
      pLine[x * 4 + FI_RGBA_BLUE] = pRow[x * 4 + 2];
      pLine[x * 4 + FI_RGBA_ALPHA] = pRow[x * 4 + 3];
    }
  }
  if (!FreeImage_Save(FIF_PNG, bitmap.p, DirectoryManager::resolvePath(sPath).c_str(), 0)) {
    RW_LOG_ERROR("Failed to save image ", sPath);
    return false;
  }
  return true;
}

namespace ItemIconUtil {

void computeAtlasSize(uint32_t uCount, int32_t& outWidth, int32_t& outHeight) {
  // Starts from a square grid of icons. Two icons give a side of 2 and a width of 192, raised to
  // 256; its two columns need one row, and 96 is raised to 128, so the atlas is 256 x 128.
  const float fSide = std::ceil(std::sqrt(float(uCount)));
  const auto powerAbove = [](float fValue) {
    // The factor is 1 / ln 2, which makes this a base-2 logarithm: 96 gives about 6.58, rounded up
    // to 7, hence 128. Nonzero sizes passed in are multiples of 96 and so never an exact power of
    // two, where a tiny rounding error could double the result.
    return int32_t(std::pow(2.0f, std::ceil(std::log(fValue) * 1.442695f)));
  };
  outWidth = powerAbove(fSide * float(kIconWidth));
  // A count of 0 gives a width of 0; the lower bound of one column then prevents a division by
  // zero.
  const int32_t iColumns = std::max(outWidth / kIconWidth, 1);
  const float fRows = std::ceil(float(uCount) / float(iColumns));
  outHeight = powerAbove(std::max(fRows, 1.0f) * float(kIconHeight));
  if ((outWidth / kIconWidth) * (outHeight / kIconHeight) < int32_t(uCount))
    RW_LOG_ERROR(
        "( out_iTextureWidth / IconWidth ) * ( out_iTextureHeight / IconHeight ) >= (int)uItemCount");
}

std::string joinPath(const std::string& sFolder, const std::string& sName) {
  return sFolder.empty() ? sName : sFolder + "/" + sName;
}

std::string describeAtlas(const std::string& sFileName, const std::string& sResourceName,
                          const std::string& sGroupName, const std::vector<AtlasEntry>& vecEntries) {
  tinyxml2::XMLDocument document;
  document.InsertEndChild(document.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
  tinyxml2::XMLElement* pRoot = document.NewElement("MyGUI");
  pRoot->SetAttribute("type", "Resource");
  pRoot->SetAttribute("version", "1.1");
  document.InsertEndChild(pRoot);
  tinyxml2::XMLElement* pResource = pRoot->InsertNewChildElement("Resource");
  pResource->SetAttribute("type", "ResourceImageSet");
  pResource->SetAttribute("name", sResourceName.c_str());
  tinyxml2::XMLElement* pGroup = pResource->InsertNewChildElement("Group");
  pGroup->SetAttribute("name", sGroupName.c_str());
  // SetAttribute copies its text, so the temporary strings may end with the statement. The printer
  // escapes characters such as & in names.
  pGroup->SetAttribute("texture", (sFileName + ".png").c_str());
  pGroup->SetAttribute("size", (std::to_string(kIconWidth) + " " + std::to_string(kIconHeight)).c_str());
  const auto addIndex = [pGroup](const std::string& sName, int32_t iX, int32_t iY) {
    tinyxml2::XMLElement* pIndex = pGroup->InsertNewChildElement("Index");
    pIndex->SetAttribute("name", sName.c_str());
    pIndex->InsertNewChildElement("Frame")->SetAttribute(
        "point", (std::to_string(iX) + " " + std::to_string(iY)).c_str());
  };
  addIndex("Empty", 0, 0);
  for (const AtlasEntry& entry : vecEntries)
    addIndex(entry.sName, entry.iX, entry.iY);
  tinyxml2::XMLPrinter printer;
  document.Print(&printer);
  return printer.CStr();
}

AtlasBuildResult buildIconAtlas(const std::string& sFolder, const std::string& sFileName, int32_t iWidth,
                                int32_t iHeight, const std::vector<std::string>& vecNames,
                                const std::vector<std::string>& vecPaths, const std::string& sResourceName,
                                const std::string& sGroupName) {
  AtlasBuildResult result;
  const std::string sBase = joinPath(sFolder, sFileName);
  TextureAtlasPacker packer(uint32_t(iWidth), uint32_t(iHeight), sFileName);
  // The description states one size for the whole group, so an icon of another size would be shown
  // cut off or with its neighbours.
  packer.requireImageSize(uint32_t(kIconWidth), uint32_t(kIconHeight));
  // "Empty" has a cell of its own, transparent, so that it never shows the first icon.
  const std::vector<uint8_t> vecEmpty(size_t(kIconWidth) * kIconHeight * 4, 0);
  AtlasCell empty;
  // Placed before any icon, so that it takes the top-left corner: the position describeAtlas gives
  // "Empty" and an unplaced entry keeps.
  packer.placePixels(vecEmpty.data(), uint32_t(kIconWidth), uint32_t(kIconHeight), empty);
  for (size_t i = 0; i < vecNames.size(); ++i) {
    AtlasEntry entry;
    entry.sName = vecNames[i];
    AtlasCell cell;
    // A name without a matching path counts as a failure instead of reading past the end of
    // vecPaths. A path listed twice gives both names the same cell.
    entry.bPlaced = i < vecPaths.size() && packer.addImage(vecPaths[i], cell);
    if (entry.bPlaced) {
      // Turns the fraction back into pixels: 96 / 1024 is 0.09375, and times 1024 it is 96 again.
      // Rounding matters for widths whose fractions are inexact, where truncation could lose a
      // pixel.
      entry.iX = int32_t(std::lround(float(iWidth) * cell.fU));
      entry.iY = int32_t(std::lround(float(iHeight) * cell.fV));
    } else {
      ++result.uFailures;
    }
    // Failed icons stay in the list, so the entries match the names in number and order.
    result.vecEntries.push_back(std::move(entry));
  }
  // Without a renderer (or when its texture cannot take the pixels) the picture is written straight
  // from the packed buffer.
  packer.upload();
  result.bPictureWritten = packer.savePicture(sBase + ".png");
  const std::string sDescription = DirectoryManager::resolvePath(sBase + ".xml");
  makeParentFolder(sDescription);
  tinyxml2::XMLDocument document;
  const std::string sText = describeAtlas(sFileName, sResourceName, sGroupName, result.vecEntries);
  // The text is parsed back before it is saved, so text that is not well-formed XML never reaches
  // the file.
  result.bDescriptionWritten = document.Parse(sText.c_str()) == tinyxml2::XML_SUCCESS &&
                               document.SaveFile(sDescription.c_str()) == tinyxml2::XML_SUCCESS;
  if (!result.bDescriptionWritten) RW_LOG_ERROR("Failed to write the atlas description ", sBase, ".xml");
  return result;
}

bool createAtlasFromFolder(const std::string& sInputFolder, const std::string& sOutputPath,
                           size_t& uFailures) {
  // Set before the first return, so that the caller reads 0 after an early failure too.
  uFailures = 0;
  const std::string sResolved = DirectoryManager::resolvePath(sInputFolder);
  if (!DirectoryManager::pathExists(sResolved)) {
    RW_LOG_ERROR("Path doesn't exist '", sInputFolder, "'");
    return false;
  }
  std::vector<fs::path> vecFiles;
  std::error_code error;
  // The error code makes an unreadable folder end the loop instead of throwing. Subfolders are not
  // entered, and the extension test is case-sensitive: "Gear.PNG" is passed over.
  for (fs::directory_iterator it(fs::u8path(sResolved), error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file(error) && it->path().extension() == ".png") vecFiles.push_back(it->path());
  if (vecFiles.empty()) {
    RW_LOG_ERROR("The folder '", sInputFolder, "' holds no \".png\" picture; no atlas was made");
    return false;
  }
  // Listed by name, so that two runs over the same folder write the same atlas.
  std::sort(vecFiles.begin(), vecFiles.end());
  std::vector<std::string> vecNames, vecPaths;
  for (const fs::path& file : vecFiles) {
    // The index name is the file name without its extension: "Gear.png" becomes "Gear".
    vecNames.push_back(utf8(file.stem()));
    vecPaths.push_back(utf8(file));
  }
  int32_t iWidth = 0, iHeight = 0;
  // One cell more than there are files, for "Empty". With 100 pictures the 101 cells need a side
  // of 11, so 1056 is raised to 2048; 21 columns then need 5 rows, and 480 is raised to 512.
  computeAtlasSize(uint32_t(vecFiles.size()) + 1, iWidth, iHeight);
  std::string sOutput = sOutputPath;
  // With a single kind of separator one search finds the last part: "Out\Icons" becomes
  // "Out/Icons", with folder "Out" and file name "Icons".
  std::replace(sOutput.begin(), sOutput.end(), '\\', '/');
  const size_t uSlash = sOutput.rfind('/');
  const std::string sFolder = uSlash == std::string::npos ? std::string() : sOutput.substr(0, uSlash);
  const std::string sFileName = uSlash == std::string::npos ? sOutput : sOutput.substr(uSlash + 1);
  // Searched in the file name alone, so a dot in a folder name does not cut the stem: "v1.2/Icons"
  // gives "Icons".
  const size_t uDot = sFileName.rfind('.');
  const std::string sStem = uDot == std::string::npos ? sFileName : sFileName.substr(0, uDot);
  const AtlasBuildResult result =
      buildIconAtlas(sFolder, sFileName, iWidth, iHeight, vecNames, vecPaths, sStem, sStem);
  uFailures = result.uFailures;
  // Both files have to be written for true. Icons that failed do not change the result; the caller
  // learns of them through uFailures.
  return result.bPictureWritten && result.bDescriptionWritten;
}

} // namespace ItemIconUtil
