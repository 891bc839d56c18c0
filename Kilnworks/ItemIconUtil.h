#pragma once
// Icon atlases: icon pictures of 96 x 96 pixels packed on shelves into one RGBA picture, written as
// "<base>.png" beside a GUI image-set description "<base>.xml" (a "ResourceImageSet" whose one
// group names the picture by its bare file name and holds an index per icon at its top-left pixel,
// after an "Empty" index at 0 0). This is the file the game's content icon sets read (a content's
// "Gui/IconMap.xml"). Pictures are read and written through FreeImage and the renderer's texture
// saving. Main thread (the atlas texture belongs to the renderer).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TextureResource;

// A cell of the atlas as fractions of its size; v counts from the top.
struct AtlasCell {
  float fU = 0.0f;
  float fV = 0.0f;
  float fWidth = 0.0f;
  float fHeight = 0.0f;
};

// A shelf packer over one CPU-side RGBA buffer (R, G, B, A bytes, rows top to bottom, transparent
// black at creation) backed, when a renderer exists, by a dynamic texture of the same size.
class TextureAtlasPacker {
public:
  // bTexture: also create the atlas texture through the resource manager (a renderer must exist).
  // The gaps are the free pixels between cells (none in the game's atlases).
  TextureAtlasPacker(uint32_t uWidth, uint32_t uHeight, const std::string& sTextureName, bool bTexture = true,
                     uint8_t uGapX = 0, uint8_t uGapY = 0);
  ~TextureAtlasPacker();
  TextureAtlasPacker(const TextureAtlasPacker&) = delete;
  TextureAtlasPacker& operator=(const TextureAtlasPacker&) = delete;

  // Loads one picture file (a data path or a plain one) and places it, or gives the cell already
  // placed for the same path; false (logged, naming the file) when it cannot be read or placed.
  bool addImage(const std::string& sPath, AtlasCell& outCell);
  // Pictures addImage takes must have this size (0 x 0: any); one of another size is refused,
  // logged with its size, rather than packed over a cell's neighbours.
  void requireImageSize(uint32_t uWidth, uint32_t uHeight) {
    m_uRequiredWidth = uWidth;
    m_uRequiredHeight = uHeight;
  }
  // Places pixels of 32 bits in B, G, R, A byte order, rows top to bottom. False (nothing written)
  // for a picture that does not fit in what is left of the atlas.
  bool placePixels(const uint8_t* pBgra, uint32_t uWidth, uint32_t uHeight, AtlasCell& outCell);

  // Copies the buffer into the texture; false without a texture.
  bool upload();
  // Writes the picture: through the texture when there is one, else straight from the buffer.
  bool savePicture(const std::string& sPath) const;

  uint32_t getWidth() const { return m_uWidth; }
  uint32_t getHeight() const { return m_uHeight; }
  const std::vector<uint8_t>& getPixels() const { return m_vecPixels; }
  TextureResource* getTexture() const { return m_pTexture; }
  // The cache key of a path: h = h * 101 + c over its bytes (signed), from 0, wrapping.
  static int64_t pathHash(const std::string& sPath);

private:
  TextureResource* m_pTexture = nullptr;
  uint8_t m_uGapX = 0;
  uint8_t m_uGapY = 0;
  uint32_t m_uRowPitch = 0;
  uint32_t m_uWidth = 0;
  uint32_t m_uHeight = 0;
  uint32_t m_uCursorX = 0;
  uint32_t m_uCursorY = 0;
  uint32_t m_uRowTop = 0;
  uint32_t m_uRowHeight = 0;
  uint32_t m_uRequiredWidth = 0;
  uint32_t m_uRequiredHeight = 0;
  std::vector<uint8_t> m_vecPixels;
  // By path text: two paths whose weak hashes collide must not share a cell.
  std::map<std::string, AtlasCell> m_mapCells;
};

namespace ItemIconUtil {

inline constexpr int32_t kIconWidth = 96;
inline constexpr int32_t kIconHeight = 96;

// The smallest power-of-two sides that hold uCount icons (callers count the "Empty" cell too): the width from
// the square root of the count, the height from the rows that width leaves. 1 gives 128 x 128, 100 gives 1024
// x 1024.
void computeAtlasSize(uint32_t uCount, int32_t& outWidth, int32_t& outHeight);
// folder + "/" + name, or name alone when folder is empty.
std::string joinPath(const std::string& sFolder, const std::string& sName);

// One icon's place in a written atlas: its index name and top-left pixel.
struct AtlasEntry {
  std::string sName;
  int32_t iX = 0;
  int32_t iY = 0;
  bool bPlaced = false; // false: the picture did not load; its index points at 0 0, the "Empty" cell
};

struct AtlasBuildResult {
  std::vector<AtlasEntry> vecEntries; // in input order
  size_t uFailures = 0;               // pictures that could not be read or placed
  bool bPictureWritten = false;
  bool bDescriptionWritten = false;
};

// Builds one atlas at folder/fileName (".png" and ".xml"); names and paths are parallel (icon i is
// drawn from paths[i]). The first cell is "Empty", left transparent; the icons follow it, and each
// must be kIconWidth x kIconHeight. Failures are logged, naming the file, and counted.
AtlasBuildResult buildIconAtlas(const std::string& sFolder, const std::string& sFileName, int32_t iWidth,
                                int32_t iHeight, const std::vector<std::string>& vecNames,
                                const std::vector<std::string>& vecPaths, const std::string& sResourceName,
                                const std::string& sGroupName);

// The description text of an atlas (what buildIconAtlas writes beside the picture).
std::string describeAtlas(const std::string& sFileName, const std::string& sResourceName,
                          const std::string& sGroupName, const std::vector<AtlasEntry>& vecEntries);

// The ".png" files directly in the input folder (sorted by name) packed into the atlas named by the
// output path (its folder, its file name, and its stem as resource and group name). False when
// nothing was written (a missing or empty folder, logged); uFailures counts the pictures that
// did not load.
bool createAtlasFromFolder(const std::string& sInputFolder, const std::string& sOutputPath,
                           size_t& uFailures);

} // namespace ItemIconUtil
