/*
 * Turns the sections of a terrain tile file into cached, typed data for single cells. A getter
 * looks in its cache first; on a miss it calls loadCell, which opens the tile, checks its headers,
 * decodes the requested sections and fills the caches, and the getter then looks again. Compressed
 * and decoded bytes pass through one arena that each section overwrites, so decoders copy out what
 * they keep. A section that fails to decode is logged and not cached, and the getter answers with
 * null, an empty list or a default sample. The member caches and the arena have no lock, unlike
 * the header cache, which is shared by the whole process.
 */
#include "terrain/TerrainTileReader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>

#include "core/Assert.h"
#include "core/BugSplatUtil.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "terrain/ByteCursor.h"

namespace terrain {

namespace {

// One decoded section read through the shared cursor; the first failure makes the whole section
// malformed.
class SectionCursor : public ByteCursor {
public:
  // Adds the composite reads of the tile format to ByteCursor. Reads do not report failure one by
  // one; a decoder runs on and its loops and its caller look at ok().
  SectionCursor(const uint8_t* pData, size_t uSize) : ByteCursor(pData, uSize) {}

  // A count byte, then per tag a length byte and its bytes; empty tags are skipped.
  TagList tagList() {
    // Dropping empty tags means the list can be shorter than the count byte says, so nothing may
    // address these tags by their position in the file.
    TagList tags;
    const uint8_t uCount = u8();
    for (uint8_t i = 0; i < uCount && m_bOk; ++i) {
      std::string s = shortText();
      if (!s.empty()) tags.push_back(std::move(s));
    }
    return tags;
  }
  // A serialised parameter table: u32 size and its bytes, as a shared stream over a copy.
  std::shared_ptr<BitStream> params() {
    // The size is compared with what is left before it is used, so a damaged size fails the
    // section instead of reading past its end. A size of 0 is valid and also gives null; only ok()
    // tells the two apart.
    const uint32_t uSize = u32();
    if (!m_bOk || uSize > remaining()) {
      m_bOk = false;
      return nullptr;
    }
    std::shared_ptr<BitStream> pStream;
    // The stream needs its own copy because the section's bytes lie in the arena, which the next
    // section overwrites while the decoded record lives on in a cache.
    if (uSize) pStream = std::make_shared<BitStream>(m_pData + m_uPos, uSize, true);
    m_uPos += uSize;
    return pStream;
  }
};

// Prefab tags of old tiles: a text cut at every ";"; a trailing separator adds no empty tag.
TagList splitTagText(const std::string& sText) {
  // Empty tags between separators are kept, unlike in tagList(): "a;;b" gives "a", "" and "b",
  // while "a;b;" gives just "a" and "b", since the loop ends once uStart reaches the text's
  // length.
  TagList tags;
  size_t uStart = 0;
  while (uStart < sText.size()) {
    const size_t uEnd = sText.find(';', uStart);
    if (uEnd == std::string::npos) {
      tags.push_back(sText.substr(uStart));
      break;
    }
    tags.push_back(sText.substr(uStart, uEnd - uStart));
    uStart = uEnd + 1;
  }
  return tags;
}

// Room for the records a section can hold at most, whatever its count claims.
template <typename T> void reserveFor(std::vector<T>& vec, uint32_t uCount, size_t uSize, size_t uMinRecord) {
  // The count comes from the file and may be far too large. With 570 decoded bytes and a minimum
  // record of 57, room is made for 10 records even if the count claims millions. The value affects
  // only the reservation; the decoders stop at the section's end by themselves.
  vec.reserve(std::min<size_t>(uCount, uSize / uMinRecord));
}

// With a nil content id the path stays as stored; otherwise it is expanded against that content.
// The list caches therefore hold rewritten paths, not the text of the file.
std::string rewritePath(const std::string& sPath, const Uuid& contentUuid) {
  return contentUuid.isNil() ? sPath : DirectoryManager::expandContentPath(sPath, contentUuid);
}

// The mutex guards the cache for lookups too, because a least-recently-used cache may reorder its
// entries when one is read.
struct HeaderCache {
  std::mutex mutex;
  LRUCache<std::string, tile::Header> cache{TerrainTileReader::kHeaderCacheCapacity};
};

HeaderCache& headerCache() {
  // A function-local static is built on first use, and the language makes that construction safe
  // when several threads arrive at once.
  static HeaderCache s_cache;
  return s_cache;
}

} // namespace

// The state of one loadCell call: openCell fills it, the section readers use it, and the stream
// closes when it goes out of scope at the end of that call.
struct TerrainTileReader::CellFile {
  std::ifstream stream;
  uint64_t uFileSize = 0;
  std::string sPath;
  Uuid contentUuid; // creation and prefab paths of a content's tile are paths of that content
  tile::Header header;
  tile::CellHeader cell;
};

// The arena is one block of two halves, allocated once and reused for each section. The asset,
// harvestable and kinematic lists have one cache per list level, and the level passed to a getter
// is the index into these arrays.
TerrainTileReader::TerrainTileReader(PathProvider pathProvider)
    : m_pArena(new uint8_t[2 * kArenaHalf]),
      m_pathProvider(std::move(pathProvider)), m_arrAssetCache{ListCache<TerrainAsset>(kListCacheCapacity),
                                                               ListCache<TerrainAsset>(kListCacheCapacity),
                                                               ListCache<TerrainAsset>(kListCacheCapacity),
                                                               ListCache<TerrainAsset>(kListCacheCapacity)},
      m_creationCache(kListCacheCapacity), m_prefabCache(kListCacheCapacity), m_nodeCache(kListCacheCapacity),
      m_decalCache(kListCacheCapacity),
      m_arrHarvestableCache{ListCache<TerrainHarvestable>(kListCacheCapacity),
                            ListCache<TerrainHarvestable>(kListCacheCapacity),
                            ListCache<TerrainHarvestable>(kListCacheCapacity),
                            ListCache<TerrainHarvestable>(kListCacheCapacity)},
      m_arrKinematicCache{ListCache<TerrainHarvestable>(kListCacheCapacity),
                          ListCache<TerrainHarvestable>(kListCacheCapacity),
                          ListCache<TerrainHarvestable>(kListCacheCapacity),
                          ListCache<TerrainHarvestable>(kListCacheCapacity)},
      m_scriptCache(kListCacheCapacity), m_voxelTerrainCache(kListCacheCapacity) {}

TerrainTileReader::~TerrainTileReader() = default;

// Set the map before clutter is read. Samples are translated while they are loaded, so cells
// already in the clutter cache keep the numbers of the map that was in place then.
void TerrainTileReader::setClutterIndexMap(ClutterIndexMap&& map) { m_clutterIndexMap = std::move(map); }

namespace {

// The size check each section's decompression must pass, by the section's name in the log.
const char* sizeCheckText(const char* szName) {
  // The first strings must equal the section names that the readers pass to readSection. A name
  // not listed here still works and gets the generic text below.
  static const std::pair<const char*, const char*> s_arrChecks[] = {
      {"assets", "debugSize == cellHeader.assetListCompressedSize[mipOrLevel]"},
      {"surface mip", "debugSize == cellHeader.mipCompressedSize[mip]"},
      {"clutter", "debugSize == cellHeader.clutterCompressedSize"},
      {"blueprints", "debugSize == cellHeader.blueprintListCompressedSize"},
      {"script", "debugSize == cellHeader.scriptCompressedSize"},
      {"nodes", "debugSize == cellHeader.nodeCompressedSize"},
      {"prefabs", "debugSize == cellHeader.prefabCompressedSize"},
      {"decals", "debugSize == cellHeader.decalCompressedSize"},
      {"harvestables", "debugSize == cellHeader.harvestableListCompressedSize[mipOrLevel]"},
      {"kinematics", "debugSize == cellHeader.kinematicListCompressedSize[mipOrLevel]"},
      {"voxel terrain", "debugSize == cellHeader.voxelTerrainCompressedSize"},
  };
  for (const auto& [szSection, szCheck] : s_arrChecks)
    if (std::strcmp(szSection, szName) == 0) return szCheck;
  return "debugSize == compressedSize";
}

} // namespace

// Reads and decompresses one section and returns a pointer to its decoded bytes, or null after
// logging. The pointer refers to the arena and holds only until the next call, so a caller must
// finish decoding before it reads another section.
const uint8_t* TerrainTileReader::readSection(CellFile& file, uint32_t uOffset, uint32_t uCompressedSize,
                                              uint32_t uSize, const char* szName) {
  // Both sizes come from the file and each must fit its half of the arena; this has to be checked
  // before the read and the decompression write there.
  if (uCompressedSize > kArenaHalf || uSize > kArenaHalf) {
    RW_LOG_ERROR_ONCE("Section ", szName, " of terrain tile '", file.sPath, "' is larger than 1 MiB (",
                      uCompressedSize, " compressed, ", uSize, " decoded)");
    return nullptr;
  }
  // The sum is made in 64 bits: an offset of 0xFFFFFFFF plus a size of 2 would wrap to 1 in 32
  // bits and pass the check.
  if (uint64_t(uOffset) + uCompressedSize > file.uFileSize) {
    RW_LOG_ERROR_ONCE("Section ", szName, " of terrain tile '", file.sPath, "' lies outside the file");
    return nullptr;
  }
  // The compressed bytes go to the upper half and the decoded ones to the lower, so the decoder
  // never writes over its own input.
  uint8_t* pCompressed = m_pArena.get() + kArenaHalf;
  uint8_t* pDecoded = m_pArena.get();
  // A failed read for an earlier section leaves the stream's error flags set, and seekg would then
  // fail too. Clearing them lets the remaining sections of the cell be read.
  file.stream.clear();
  file.stream.seekg(std::streamoff(uOffset));
  if (!file.stream.read(reinterpret_cast<char*>(pCompressed), std::streamsize(uCompressedSize))) {
    RW_LOG_ERROR_ONCE("Section ", szName, " of terrain tile '", file.sPath, "' cannot be read");
    return nullptr;
  }
  if (!tile::decodeBlock(pCompressed, uCompressedSize, pDecoded, uSize)) {
    RW_LOG_ERROR_ONCE("Section ", szName, " of terrain tile '", file.sPath,
                      "' does not decompress to its size ", uSize, " (", sizeCheckText(szName), ")");
    return nullptr;
  }
  // A crash while the section is read carries the section.
  BugSplatUtil::setLatestData(pDecoded, uSize);
  return pDecoded;
}

namespace {

void logMalformed(const std::string& sPath, const char* szName) {
  RW_LOG_ERROR_ONCE("Section ", szName, " of terrain tile '", sPath, "' is malformed");
}

// ---- the decoders of the plain lists: each reads uCount records of the file's version ----

void decodeCreations(SectionCursor& cursor, uint32_t uCount, uint32_t uVersion, const Uuid& contentUuid,
                     std::vector<TerrainCreation>& list) {
  // If the cursor fails inside a record, that incomplete record is still appended. This is why
  // readList looks at ok() afterwards and drops the whole list; the other record decoders rely on
  // it in the same way.
  for (uint32_t i = 0; i < uCount && cursor.ok(); ++i) {
    TerrainCreation creation;
    creation.pos = cursor.vec3();
    creation.rot = cursor.quat();
    // The text changed form at version 7, from a short to a long one. Reading the wrong form would
    // shift each field after it.
    creation.pathOrJson = rewritePath(uVersion < 7 ? cursor.shortText() : cursor.longText(), contentUuid);
    if (uVersion >= 13) creation.tags = cursor.tagList();
    list.push_back(std::move(creation));
  }
}

void decodeScriptRecords(SectionCursor& cursor, uint32_t uCount, uint32_t, const Uuid&,
                         std::vector<TerrainTileReader::ScriptRecord>& list) {
  for (uint32_t i = 0; i < uCount && cursor.ok(); ++i) {
    TerrainTileReader::ScriptRecord record{};
    cursor.bytes(record.data(), record.size());
    list.push_back(record);
  }
}

void decodeNodes(SectionCursor& cursor, uint32_t uCount, uint32_t, const Uuid&,
                 std::vector<TerrainNode>& list) {
  // The section starts with a table of tag names, and the nodes refer to it by one-byte indices.
  // Empty names are kept in this table, since dropping one would shift the indices of those after
  // it.
  TagList table;
  const uint8_t uTags = cursor.u8();
  for (uint8_t i = 0; i < uTags && cursor.ok(); ++i)
    table.push_back(cursor.shortText());
  for (uint32_t i = 0; i < uCount && cursor.ok(); ++i) {
    TerrainNode node;
    node.pos = cursor.vec3();
    node.rot = cursor.quat();
    node.scale = cursor.vec3();
    const uint8_t uIndices = cursor.u8();
    for (uint8_t t = 0; t < uIndices && cursor.ok(); ++t) {
      const uint8_t uIndex = cursor.u8();
      // With a table of two names, index 1 gives the second one and index 2 is already past the
      // end.
      if (uIndex >= table.size()) {
        cursor.skip(cursor.remaining() + 1); // an index past the table: malformed
        break;
      }
      node.tags.push_back(table[uIndex]);
    }
    node.params = cursor.params();
    list.push_back(std::move(node));
  }
}

void decodePrefabs(SectionCursor& cursor, uint32_t uCount, uint32_t uVersion, const Uuid& contentUuid,
                   std::vector<TerrainPrefab>& list) {
  for (uint32_t i = 0; i < uCount && cursor.ok(); ++i) {
    TerrainPrefab prefab;
    prefab.pos = cursor.vec3();
    prefab.rot = cursor.quat();
    // Version 8 and older prefabs have no scale in the file, so theirs stays as TerrainPrefab
    // initialises it.
    if (uVersion >= 9) prefab.scale = cursor.vec3();
    prefab.name = rewritePath(cursor.longText(), contentUuid);
    // Up to version 12 the tags are one text with separators; from 13 on they are a counted list.
    prefab.tags = uVersion < 13 ? splitTagText(cursor.shortText()) : cursor.tagList();
    prefab.flags = cursor.u32();
    list.push_back(std::move(prefab));
  }
}

void decodeDecals(SectionCursor& cursor, uint32_t uCount, uint32_t uVersion, const Uuid&,
                  std::vector<TerrainDecal>& list) {
  for (uint32_t i = 0; i < uCount && cursor.ok(); ++i) {
    TerrainDecal decal;
    decal.pos = cursor.vec3();
    decal.rot = cursor.quat();
    decal.scale = cursor.vec3();
    decal.decalId = cursor.uuid();
    decal.color = cursor.u32();
    // The layer is signed but read as raw 32 bits; 0xFFFFFFFF becomes -1.
    decal.layer = int32_t(cursor.u32());
    if (uVersion >= 12) decal.tags = cursor.tagList();
    list.push_back(std::move(decal));
  }
}

void decodeHarvestables(SectionCursor& cursor, uint32_t uCount, uint32_t uVersion, const Uuid&,
                        std::vector<TerrainHarvestable>& list) {
  for (uint32_t i = 0; i < uCount && cursor.ok(); ++i) {
    TerrainHarvestable harvestable;
    harvestable.pos = cursor.vec3();
    harvestable.rot = cursor.quat();
    // A kinematic record has its scale in this place. For a harvestable the twelve bytes are
    // passed over, but they must still be consumed so that the uuid is read from the right
    // position.
    cursor.skip(12);
    harvestable.uuid = cursor.uuid();
    // Harvestable and kinematic colours pass through swapColorOrder, whereas asset and decal
    // colours are kept as stored.
    harvestable.color = swapColorOrder(cursor.u32());
    if (uVersion >= 10) harvestable.params = cursor.params();
    if (uVersion >= 12) harvestable.tags = cursor.tagList();
    list.push_back(std::move(harvestable));
  }
}

void decodeKinematics(SectionCursor& cursor, uint32_t uCount, uint32_t uVersion, const Uuid&,
                      std::vector<TerrainHarvestable>& list) {
  for (uint32_t i = 0; i < uCount && cursor.ok(); ++i) {
    TerrainHarvestable kinematic;
    kinematic.pos = cursor.vec3();
    kinematic.rot = cursor.quat();
    kinematic.scale = cursor.vec3();
    kinematic.uuid = cursor.uuid();
    kinematic.color = swapColorOrder(cursor.u32());
    // No version test is needed here, unlike for harvestables, because readLists reads kinematics
    // only from version 10 on.
    kinematic.params = cursor.params();
    if (uVersion >= 12) kinematic.tags = cursor.tagList();
    list.push_back(std::move(kinematic));
  }
}

void decodeVoxelTerrain(SectionCursor& cursor, uint32_t uCount, uint32_t, const Uuid&,
                        std::vector<uint32_t>& list) {
  for (uint32_t i = 0; i < uCount && cursor.ok(); ++i)
    list.push_back(cursor.u32());
}

} // namespace

// Opens the tile of the key and fills in the file size, tile header and the header of the one
// cell. The checks run in order of dependence: magic, version, cell position, cell header size,
// and then the place of the headers in the file. On false the CellFile is only partly filled and
// must not be used.
bool TerrainTileReader::openCell(const TileCellKey& key, CellFile& file) {
  file.sPath = m_pathProvider(key.uuid);
  file.stream.open(DirectoryManager::resolvePath(file.sPath), std::ios::binary);
  if (!file.stream) {
    RW_LOG_ERROR_ONCE("Failed to open terrain tile '", file.sPath, "'");
    return false;
  }
  // The size is taken once here, and later offsets from the file are compared with it, in this
  // method and in readSection.
  file.stream.seekg(0, std::ios::end);
  file.uFileSize = uint64_t(file.stream.tellg());
  file.stream.seekg(0);
  file.contentUuid = DirectoryManager::getContentUuidFromPath(file.sPath);

  char arrMagic[4] = {};
  if (!file.stream.read(arrMagic, 4) || std::memcmp(arrMagic, tile::kMagic, 4) != 0) {
    RW_LOG_ERROR_ONCE("Not a terrain tile '", file.sPath, "'");
    return false;
  }
  tile::Header& header = file.header;
  // The bytes go straight into the struct, directly after the four magic bytes, so the layout of
  // tile::Header must match the file exactly.
  if (!file.stream.read(reinterpret_cast<char*>(&header), sizeof(header))) {
    RW_LOG_ERROR_ONCE("Failed to read the header of terrain tile '", file.sPath, "'");
    return false;
  }
  if (header.uVersion < tile::kOldestReadVersion) {
    RW_LOG_ERROR_ONCE("Trying to load outdated tile '", file.sPath, "'");
    return false;
  }
  if (header.uVersion > tile::kNewestReadVersion) {
    RW_LOG_ERROR_ONCE("Trying to load too new tile '", file.sPath, "'");
    return false;
  }
  const int32_t iX = key.m_offset.x;
  const int32_t iY = key.m_offset.y;
  // Negative offsets are refused before the casts, since -1 as an unsigned number would be
  // 4294967295.
  if (iX < 0 || iY < 0 || uint32_t(iX) >= header.uSizeX || uint32_t(iY) >= header.uSizeY) {
    RW_LOG_ERROR_ONCE("Cell out of range (", iX, ",", iY, ")! '", file.sPath, "' size (", header.uSizeX, ",",
                      header.uSizeY, ")");
    return false;
  }
  // The file states how long its cell headers are. A shorter one is accepted, but a longer one
  // would be read past the end of the struct.
  if (header.uCellHeaderSize > sizeof(tile::CellHeader)) {
    RW_LOG_ERROR_ONCE("Cell headers of ", header.uCellHeaderSize, " bytes in terrain tile '", file.sPath,
                      "' are larger than 388 bytes");
    return false;
  }
  const uint64_t uCellCount = uint64_t(header.uSizeX) * header.uSizeY;
  if (uint64_t(header.uCellHeadersOffset) + uCellCount * header.uCellHeaderSize > file.uFileSize) {
    RW_LOG_ERROR_ONCE("Cell headers of terrain tile '", file.sPath, "' lie outside the file");
    return false;
  }
  // Cell headers are stored row by row: in a tile 8 cells wide, cell (3,2) has index 2 * 8 + 3 =
  // 19. The step between them is the size given by the file, not the size of the struct.
  const uint64_t uCellIndex = uint64_t(iY) * header.uSizeX + uint64_t(iX);
  file.stream.seekg(std::streamoff(header.uCellHeadersOffset + uCellIndex * header.uCellHeaderSize));
  // Zeroed first because a shorter cell header fills only the front of the struct. The fields it
  // lacks then have a count or size of 0 and are taken as empty sections.
  file.cell = tile::CellHeader{};
  if (!file.stream.read(reinterpret_cast<char*>(&file.cell), std::streamsize(header.uCellHeaderSize))) {
    RW_LOG_ERROR_ONCE("Failed to read the cell header of terrain tile '", file.sPath, "'");
    return false;
  }
  return true;
}

// Reads the asset list of one level. It follows the same rules as readList: a count of 0 is a
// valid empty list that gets cached, and a failure caches nothing.
bool TerrainTileReader::readAssets(CellFile& file, const TileCellKey& key, uint32_t uLevel) {
  const tile::CellHeader& cell = file.cell;
  std::vector<TerrainAsset> list;
  const uint32_t uCount = cell.assetListCount[uLevel];
  bool bValid = true;
  if (uCount) {
    const uint8_t* pData =
        readSection(file, cell.assetListOffset[uLevel], cell.assetListCompressedSize[uLevel],
                    cell.assetListSize[uLevel], "assets");
    if (pData) {
      SectionCursor cursor(pData, cell.assetListSize[uLevel]);
      // 57 bytes is the smallest record: 12 for the position, 16 for the rotation, 12 for the
      // scale, 16 for the uuid and 1 for the colour count.
      reserveFor(list, uCount, cell.assetListSize[uLevel], 57);
      for (uint32_t i = 0; i < uCount && cursor.ok(); ++i) {
        TerrainAsset asset;
        asset.pos = cursor.vec3();
        asset.rot = cursor.quat();
        asset.scale = cursor.vec3();
        asset.uuid = cursor.uuid();
        const uint8_t uColors = cursor.u8();
        for (uint8_t c = 0; c < uColors && cursor.ok(); ++c) {
          // The name must be read in a statement of its own. Since C++17 the right side of an
          // assignment is evaluated before the left, so reading both in one line would take the
          // colour before the name. If a name occurs twice, the later colour replaces the earlier
          // one.
          std::string sName = cursor.shortText();
          const uint32_t uColor = cursor.u32();
          asset.colors[std::move(sName)] = uColor;
        }
        if (file.header.uVersion >= 12) asset.tags = cursor.tagList();
        list.push_back(std::move(asset));
      }
      if (!cursor.ok()) {
        logMalformed(file.sPath, "assets");
        bValid = false;
      }
    } else {
      bValid = false;
    }
    if (!pData || !bValid) list.clear();
  }
  // A failed list is left out of the cache, so the next getAssets call tries the file again
  // instead of finding a false empty list.
  if (!uCount || bValid) m_arrAssetCache[uLevel].put(key, std::move(list));
  return bValid;
}

// Decodes the block of one mip level and caches the parts that uSections asks for. Surface and
// material samples share the block, so requesting both in one loadCell call decodes it once, while
// separate getter calls decode it twice.
bool TerrainTileReader::readMipBlock(CellFile& file, const TileCellKey& key, uint32_t uLevel,
                                     uint32_t uSections) {
  const tile::CellHeader& cell = file.cell;
  if (uLevel >= uint32_t(tile::kMipCount)) {
    RW_ASSERT_TEXT("mip < 6");
    return false;
  }
  // A level without data is not an error, but nothing is cached for it: the getter returns null
  // and opens the file again when next asked.
  if (!cell.mipSize[uLevel]) return true;
  const int iMip = int(uLevel);
  const uint8_t* pData = readSection(file, cell.mipOffset[iMip], cell.mipCompressedSize[iMip],
                                     cell.mipSize[iMip], "surface mip");
  // This check bounds the two copies below; a shorter section would make them read beyond its
  // decoded bytes.
  if (pData && cell.mipSize[iMip] < tile::mipSectionSize(iMip)) {
    logMalformed(file.sPath, "surface mip");
    pData = nullptr;
  }
  if (!pData) return false;
  // Both parts are square grids of 8-byte samples. The surface samples come first and the material
  // samples start right behind them, at uSurface * 8.
  const size_t uSurface = size_t(tile::surfaceSide(iMip)) * tile::surfaceSide(iMip);
  const size_t uMaterial = size_t(tile::materialSide(iMip)) * tile::materialSide(iMip);
  if (uSections & TileSection::SurfaceMip) {
    std::vector<SurfaceSample> samples(uSurface);
    std::memcpy(samples.data(), pData, uSurface * 8);
    m_arrSurfaceCache[iMip][key] = std::move(samples);
  }
  if (uSections & TileSection::MaterialMip) {
    std::vector<MaterialSample> samples(uMaterial);
    std::memcpy(samples.data(), pData + uSurface * 8, uMaterial * 8);
    m_arrMaterialCache[iMip][key] = std::move(samples);
  }
  return true;
}

// The section holds a count byte, that many 17-byte entries of one local index and a 16-byte uuid,
// and then one local index per sample. The caller must rule out a size of 0, because the count
// byte is read before the size is checked.
bool TerrainTileReader::readClutter(CellFile& file, const TileCellKey& key) {
  const tile::CellHeader& cell = file.cell;
  const uint8_t* pData =
      readSection(file, cell.clutterOffset, cell.clutterCompressedSize, cell.clutterSize, "clutter");
  if (!pData) return false;
  const uint32_t uTable = pData[0];
  // With a table of 2 entries the samples start at 1 + 17 * 2 = 35, so the section needs 35 bytes
  // plus SamplesPerPatch.
  if (cell.clutterSize < 1 + 17 * uTable + tile::SamplesPerPatch) {
    logMalformed(file.sPath, "clutter");
    return false;
  }
  // There is a slot for each possible byte value, so a sample can be looked up without a range
  // check; -1 marks a local index that the table does not define.
  std::array<int, 256> arrLocalToGlobal;
  arrLocalToGlobal.fill(-1);
  for (uint32_t i = 0; i < uTable; ++i) {
    const uint8_t* pEntry = pData + 1 + 17 * i;
    const Uuid uuid = Uuid::fromBytes(pEntry + 1);
    auto it = m_clutterIndexMap.find(uuid);
    // A uuid that the map does not know falls back to global index 0, and the cell still loads.
    uint8_t uGlobal = 0;
    if (it == m_clutterIndexMap.end())
      RW_ASSERT_TEXT("false && \"Uuid dosen't exist in the clutter manager, defaulting to 0.\"");
    else
      uGlobal = it->second;
    // If two entries use the same local index, the first one counts.
    if (arrLocalToGlobal[pEntry[0]] < 0) arrLocalToGlobal[pEntry[0]] = uGlobal;
  }
  const uint8_t* pSamples = pData + 1 + 17 * uTable;
  std::vector<uint8_t> samples(tile::SamplesPerPatch);
  bool bReported = false;
  for (int i = 0; i < tile::SamplesPerPatch; ++i) {
    const uint8_t uLocal = pSamples[i];
    // The marker for no clutter is passed through before the lookup, so it keeps its meaning even
    // if the table defines an entry with that number.
    if (uLocal == kNoClutter) {
      samples[i] = kNoClutter;
    } else if (arrLocalToGlobal[uLocal] < 0) {
      // Reported once per cell; otherwise one bad table could raise the assertion for thousands of
      // samples.
      if (!bReported)
        RW_ASSERT_TEXT("find_it != mapLocalToGlobalIdx.end() && \"This should never happend, problem in the "
                       "exporter?\"");
      bReported = true;
      samples[i] = kNoClutter;
    } else {
      samples[i] = uint8_t(arrLocalToGlobal[uLocal]);
    }
  }
  m_clutterCache[key] = std::move(samples);
  return true;
}

// The plain lists share one shape: a count, a version gate, a decoder over a bounded cursor.
template <typename T, typename Decode>
bool TerrainTileReader::readList(CellFile& file, const TileCellKey& key, ListCache<T>& cache,
                                 uint32_t uMinVersion, const tile::ListSection& section, const char* szName,
                                 size_t uMinRecord, Decode decode) {
  std::vector<T> list;
  // A tile older than uMinVersion counts as having an empty list, whatever its cell header says.
  // That empty list is cached and the read succeeds, so the file is not opened again for it while
  // the entry stays cached.
  if (section.count && file.header.uVersion >= uMinVersion) {
    const uint8_t* pData = readSection(file, section.offset, section.compressedSize, section.size, szName);
    if (!pData) return false;
    SectionCursor cursor(pData, section.size);
    reserveFor(list, section.count, section.size, uMinRecord);
    decode(cursor, section.count, file.header.uVersion, file.contentUuid, list);
    // Returning before the put keeps a partly decoded list out of the cache.
    if (!cursor.ok()) {
      logMalformed(file.sPath, szName);
      return false;
    }
  }
  cache.put(key, std::move(list));
  return true;
}

bool TerrainTileReader::readLists(CellFile& file, const TileCellKey& key, uint32_t uLevel,
                                  uint32_t uSections) {
  const tile::CellHeader& cell = file.cell;
  bool bValid = true;
  // The read has already run as the argument when bValid is tested, so a failed section does not
  // stop the ones after it; it only makes the final result false.
  const auto keep = [&bValid](bool bRead) { bValid = bRead && bValid; };
  // The numbers in these calls are the lowest version for which the section is read and its
  // smallest record in bytes. The latter must suit the oldest form: 29 for a creation is 12 of
  // position, 16 of rotation and the length byte of an empty short text.
  if (uSections & TileSection::Blueprints)
    keep(readList(file, key, m_creationCache, 5, cell.blueprints, "blueprints", 29, decodeCreations));
  if (uSections & TileSection::Script)
    keep(readList(file, key, m_scriptCache, 6, cell.script, "script", 16, decodeScriptRecords));
  if (uSections & TileSection::Nodes)
    keep(readList(file, key, m_nodeCache, 6, cell.nodes, "nodes", 45, decodeNodes));
  if (uSections & TileSection::Prefabs)
    keep(readList(file, key, m_prefabCache, 7, cell.prefabs, "prefabs", 37, decodePrefabs));
  if (uSections & TileSection::Decals)
    keep(readList(file, key, m_decalCache, 8, cell.decals, "decals", 64, decodeDecals));
  if (uSections & TileSection::Harvestables) {
    // The cell header keeps these values in separate arrays per level, so they are gathered into
    // one ListSection in the order count, offset, compressed size, size. loadCell has already
    // removed the levelled sections if uLevel is beyond these arrays.
    const tile::ListSection section{cell.harvestableListCount[uLevel], cell.harvestableListOffset[uLevel],
                                    cell.harvestableListCompressedSize[uLevel],
                                    cell.harvestableListSize[uLevel]};
    keep(readList(file, key, m_arrHarvestableCache[uLevel], 5, section, "harvestables", 60,
                  decodeHarvestables));
  }
  if (uSections & TileSection::Kinematics) {
    const tile::ListSection section{cell.kinematicListCount[uLevel], cell.kinematicListOffset[uLevel],
                                    cell.kinematicListCompressedSize[uLevel], cell.kinematicListSize[uLevel]};
    keep(readList(file, key, m_arrKinematicCache[uLevel], 10, section, "kinematics", 64, decodeKinematics));
  }
  if (uSections & TileSection::VoxelTerrain)
    keep(readList(file, key, m_voxelTerrainCache, 11, cell.voxelTerrain, "voxel terrain", 4,
                  decodeVoxelTerrain));
  return bValid;
}

// Reads the sections named by the bits of uSections into the caches, with uLevel serving both mips
// and levelled lists. False means that at least one of them failed; the others may still have been
// cached. The getters ignore the result and look in their cache instead.
bool TerrainTileReader::loadCell(const TileCellKey& key, uint32_t uLevel, uint32_t uSections) {
  if (key.uuid.isNil()) return false;
  CellFile file;
  if (!openCell(key, file)) return false;

  bool bValid = true;
  constexpr uint32_t kLeveled = TileSection::Assets | TileSection::Harvestables | TileSection::Kinematics;
  // Lists have fewer levels than mips. A request for level 5 with SurfaceMip and Assets still
  // reads the surface mip, but the assets are dropped, as level 5 would index past their arrays,
  // and the call returns false.
  if ((uSections & kLeveled) && uLevel >= uint32_t(tile::kListLevels)) {
    RW_ASSERT_TEXT("mipOrLevel >= 0 && mipOrLevel < 4");
    uSections &= ~kLeveled;
    bValid = false;
  }
  // The sections in the order of the file's cell header.
  if ((uSections & TileSection::Assets) && !readAssets(file, key, uLevel)) bValid = false;
  // The mip block serves both the surface and the material samples of its level.
  if ((uSections & (TileSection::SurfaceMip | TileSection::MaterialMip)) &&
      !readMipBlock(file, key, uLevel, uSections))
    bValid = false;
  // Clutter, translated from the tile's own numbering into the game's.
  if ((uSections & TileSection::Clutter) && file.cell.clutterSize && !readClutter(file, key)) bValid = false;
  // Called even if no list is requested; it then reads nothing and returns true.
  if (!readLists(file, key, uLevel, uSections)) bValid = false;
  return bValid;
}

// Returns the samples of one level, or null if the cell has none or cannot be read. uLod indexes
// the cache array at once, so it must be below kMipCount; the sample getters check this first.
const std::vector<TerrainTileReader::SurfaceSample>* TerrainTileReader::getSurfaceMip(const TileCellKey& key,
                                                                                      uint32_t uLod) {
  auto& cache = m_arrSurfaceCache[uLod];
  if (auto it = cache.find(key); it != cache.end()) return &it->second;
  // A full cache is emptied as a whole before the new cell is loaded. Pointers returned by earlier
  // calls become invalid then, so callers should use them at once and not store them.
  if (cache.size() >= kSampleCacheLimit) cache.clear();
  loadCell(key, uLod, TileSection::SurfaceMip);
  auto it = cache.find(key);
  return it != cache.end() ? &it->second : nullptr;
}

const std::vector<TerrainTileReader::MaterialSample>*
TerrainTileReader::getMaterialMip(const TileCellKey& key, uint32_t uLod) {
  auto& cache = m_arrMaterialCache[uLod];
  if (auto it = cache.find(key); it != cache.end()) return &it->second;
  // Emptied in the same way as the surface cache, with the same effect on pointers handed out
  // before.
  if (cache.size() >= kSampleCacheLimit) cache.clear();
  loadCell(key, uLod, TileSection::MaterialMip);
  auto it = cache.find(key);
  return it != cache.end() ? &it->second : nullptr;
}

const std::vector<uint8_t>* TerrainTileReader::getClutterData(const TileCellKey& key) {
  if (auto it = m_clutterCache.find(key); it != m_clutterCache.end()) return &it->second;
  if (m_clutterCache.size() >= kSampleCacheLimit) m_clutterCache.clear();
  // Clutter has no levels, so the 0 is only a filler.
  loadCell(key, 0, TileSection::Clutter);
  auto it = m_clutterCache.find(key);
  return it != m_clutterCache.end() ? &it->second : nullptr;
}

// Takes coordinates from 0 to 64 inclusive, as the grid includes both edges of the cell. A nil
// key, a bad position or missing data gives 0, which a caller cannot tell from a real height of 0.
float TerrainTileReader::getHeightSample(const TileCellKey& key, uint32_t uLod, uint32_t uX, uint32_t uY) {
  if (key.uuid.isNil() || uX > 64 || uY > 64) return 0.0f;
  if (uLod >= uint32_t(tile::kMipCount)) {
    RW_ASSERT_TEXT("lod < 6");
    return 0.0f;
  }
  // Surface samples lie two steps apart. Where levelStep gives 1, the scale is 2 and a row has 64
  // / 2 + 1 = 33 samples, so position (10,4) is index 2 * 33 + 5 = 71.
  const uint32_t uScale = 2 * uint32_t(levelStep(uLod));
  const uint32_t uSide = 64 / uScale + 1;
  const std::vector<SurfaceSample>* pData = getSurfaceMip(key, uLod);
  if (!pData) return 0.0f;
  // Positions between samples are reported, but the division below still rounds them down to a
  // stored sample.
  if (uX % uScale || uY % uScale) RW_ASSERT_TEXT("x % lodScale == 0 && y % lodScale == 0");
  const size_t i = size_t(uY / uScale) * uSide + uX / uScale;
  if (i >= pData->size()) {
    RW_ASSERT_TEXT("i >= 0 && i < mipTileSize*mipTileSize");
    return 0.0f;
  }
  return (*pData)[i].fHeight;
}

uint32_t TerrainTileReader::getColorSample(const TileCellKey& key, uint32_t uLod, uint32_t uX, uint32_t uY) {
  // Failure gives 0xFFFFFFFF, the same value as a stored colour with its bits all set.
  if (key.uuid.isNil() || uX > 64 || uY > 64) return 0xFFFFFFFFu;
  if (uLod >= uint32_t(tile::kMipCount)) {
    RW_ASSERT_TEXT("lod < 6");
    return 0xFFFFFFFFu;
  }
  const uint32_t uScale = 2 * uint32_t(levelStep(uLod));
  const uint32_t uSide = 64 / uScale + 1;
  const std::vector<SurfaceSample>* pData = getSurfaceMip(key, uLod);
  if (!pData) return 0xFFFFFFFFu;
  if (uX % uScale || uY % uScale) RW_ASSERT_TEXT("x % lodScale == 0 && y % lodScale == 0");
  const size_t i = size_t(uY / uScale) * uSide + uX / uScale;
  if (i >= pData->size()) {
    RW_ASSERT_TEXT("i >= 0 && i < mipTileSize*mipTileSize");
    return 0xFFFFFFFFu;
  }
  return (*pData)[i].uColor;
}

void TerrainTileReader::getMaterialSample(const TileCellKey& key, uint32_t uLod, uint32_t uX, uint32_t uY,
                                          uint32_t& uWord0, uint32_t& uWord1) {
  // Zeroed first, so the early returns below leave both words defined.
  uWord0 = uWord1 = 0;
  if (key.uuid.isNil() || uX > 64 || uY > 64) return;
  if (uLod >= uint32_t(tile::kMipCount)) {
    RW_ASSERT_TEXT("lod < 6");
    return;
  }
  // The step is not doubled here as it is for heights and colours: where levelStep gives 1, a
  // material row has 65 samples and not 33.
  const uint32_t uScale = uint32_t(levelStep(uLod));
  const uint32_t uSide = 64 / uScale + 1;
  const std::vector<MaterialSample>* pData = getMaterialMip(key, uLod);
  if (!pData) return;
  if (uX % uScale || uY % uScale) RW_ASSERT_TEXT("x % lodScale == 0 && y % lodScale == 0");
  const size_t i = size_t(uY / uScale) * uSide + uX / uScale;
  if (i >= pData->size()) {
    RW_ASSERT_TEXT("i >= 0 && i < mipTileSize*mipTileSize");
    return;
  }
  uWord0 = (*pData)[i].uWord0;
  uWord1 = (*pData)[i].uWord1;
}

uint8_t TerrainTileReader::getClutterSample(const TileCellKey& key, uint32_t uCx, uint32_t uCy) {
  if (key.uuid.isNil() || uCx > 127 || uCy > 127) return kNoClutter;
  const std::vector<uint8_t>* pData = getClutterData(key);
  if (!pData) return kNoClutter;
  // Samples are stored row by row, with uCx running fastest.
  const size_t i = uCx + size_t(tile::ClutterTileSamples) * uCy;
  if (i >= pData->size()) {
    RW_ASSERT_TEXT("i >= 0 && i < tile::ClutterTileSamples*tile::ClutterTileSamples");
    return kNoClutter;
  }
  return (*pData)[i];
}

template <typename T>
const std::vector<T>& TerrainTileReader::findOrLoad(ListCache<T>& cache, const TileCellKey& key,
                                                    uint32_t uLevel, uint32_t uSection,
                                                    const std::vector<T>& empty) {
  // The cache passed in must be the one that loadCell fills for this section and level, or the
  // second lookup can never succeed. An empty list that was read properly is found here again,
  // while a failed read is repeated on each call.
  if (cache.exist(key)) return cache.get(key);
  loadCell(key, uLevel, uSection);
  if (cache.exist(key)) return cache.get(key);
  // The fallback is returned by reference, so it has to outlive the call; the getters pass member
  // lists.
  return empty;
}

const std::vector<TerrainAsset>& TerrainTileReader::getAssets(const TileCellKey& key, uint32_t uLevel) {
  // Checked here although loadCell checks the level as well, because the cache array is indexed
  // before loadCell runs.
  if (uLevel >= uint32_t(tile::kListLevels)) {
    RW_ASSERT_TEXT("level >= 0 && level < 4");
    return m_emptyAssets;
  }
  return findOrLoad(m_arrAssetCache[uLevel], key, uLevel, TileSection::Assets, m_emptyAssets);
}

const std::vector<TerrainCreation>& TerrainTileReader::getCreations(const TileCellKey& key) {
  return findOrLoad(m_creationCache, key, 0, TileSection::Blueprints, m_emptyCreations);
}

const std::vector<TerrainNode>& TerrainTileReader::getNodes(const TileCellKey& key) {
  return findOrLoad(m_nodeCache, key, 0, TileSection::Nodes, m_emptyNodes);
}

const std::vector<TerrainPrefab>& TerrainTileReader::getPrefabs(const TileCellKey& key) {
  return findOrLoad(m_prefabCache, key, 0, TileSection::Prefabs, m_emptyPrefabs);
}

const std::vector<TerrainDecal>& TerrainTileReader::getDecals(const TileCellKey& key) {
  return findOrLoad(m_decalCache, key, 0, TileSection::Decals, m_emptyDecals);
}

const std::vector<TerrainHarvestable>& TerrainTileReader::getHarvestables(const TileCellKey& key,
                                                                          uint32_t uSizeLevel) {
  if (uSizeLevel >= uint32_t(tile::kListLevels)) {
    RW_ASSERT_TEXT("level >= 0 && level < 4");
    return m_emptyHarvestables;
  }
  return findOrLoad(m_arrHarvestableCache[uSizeLevel], key, uSizeLevel, TileSection::Harvestables,
                    m_emptyHarvestables);
}

const std::vector<TerrainHarvestable>& TerrainTileReader::getKinematics(const TileCellKey& key,
                                                                        uint32_t uSizeLevel) {
  if (uSizeLevel >= uint32_t(tile::kListLevels)) {
    RW_ASSERT_TEXT("level >= 0 && level < 4");
    // Kinematics use the record type of harvestables and can therefore share their empty list.
    return m_emptyHarvestables;
  }
  return findOrLoad(m_arrKinematicCache[uSizeLevel], key, uSizeLevel, TileSection::Kinematics,
                    m_emptyHarvestables);
}

const std::vector<TerrainTileReader::ScriptRecord>&
TerrainTileReader::getScriptRecords(const TileCellKey& key) {
  return findOrLoad(m_scriptCache, key, 0, TileSection::Script, m_emptyScriptRecords);
}

const std::vector<uint32_t>& TerrainTileReader::getVoxelTerrain(const TileCellKey& key) {
  return findOrLoad(m_voxelTerrainCache, key, 0, TileSection::VoxelTerrain, m_emptyVoxelTerrain);
}

// Reads only the tile header, without needing a cell or a reader's own caches. A cached header is
// returned without touching the file, under the path exactly as given. On failure the caller's
// header is left unchanged and nothing is cached.
bool TerrainTileReader::readTileHeader(const std::string& sPath, tile::Header& header) {
  HeaderCache& cache = headerCache();
  {
    // The lock covers the lookup and later the insertion, but not the file access between them, so
    // a slow read does not hold up other threads. Two threads may then read the same tile, and the
    // second simply stores its header again.
    std::lock_guard lock(cache.mutex);
    if (cache.cache.exist(sPath)) {
      header = cache.cache.get(sPath);
      return true;
    }
  }
  std::ifstream stream(DirectoryManager::resolvePath(sPath), std::ios::binary);
  if (!stream) {
    RW_LOG_ERROR_ONCE("Failed to open terrain tile '", sPath, "'");
    return false;
  }
  char arrMagic[4] = {};
  if (!stream.read(arrMagic, 4) || std::memcmp(arrMagic, tile::kMagic, 4) != 0) {
    RW_LOG_ERROR_ONCE("Not a terrain tile '", sPath, "'");
    return false;
  }
  // Read into a local first, so that neither the caller nor the cache receives a header before it
  // has passed the checks below.
  tile::Header read;
  if (!stream.read(reinterpret_cast<char*>(&read), sizeof(read))) {
    RW_LOG_ERROR_ONCE("Failed to read the header of terrain tile '", sPath, "'");
    return false;
  }
  if (read.uVersion < tile::kOldestReadVersion) {
    RW_LOG_ERROR_ONCE("Trying to load outdated tile '", sPath, "'");
    return false;
  }
  // Brushes and hover outlines walk a tile's side x side cells, so no caller may see a side the
  // editors could not have made.
  if (read.uSizeX > tile::kMaxSide || read.uSizeY > tile::kMaxSide) {
    RW_LOG_ERROR_ONCE("Terrain tile '", sPath, "' claims ", read.uSizeX, " x ", read.uSizeY,
                      " cells, more than ", tile::kMaxSide, " a side");
    return false;
  }
  {
    std::lock_guard lock(cache.mutex);
    cache.cache.put(sPath, read);
  }
  header = read;
  return true;
}

// Takes the id from the tile header, through the header cache; uuid stays unchanged if the header
// cannot be read.
bool TerrainTileReader::readTileUuid(const std::string& sPath, Uuid& uuid) {
  tile::Header header;
  if (!readTileHeader(sPath, header)) return false;
  uuid = Uuid::fromBytes(header.uidTileId.data());
  return true;
}

} // namespace terrain
