/*
 * Encodes a tile as one binary image and writes it to disk. RecordWriter appends records to
 * streams in the layout of a given format version and counts them. writeTileImage() passes those
 * streams and the encoded ground to one CellBuilder per cell, which compresses each section and
 * notes its offset within that cell's data. joinCells() then lays out the magic, the header, the
 * cell headers and the data of the cells, and turns those offsets into file positions. An empty
 * image means failure, and saveTile() does not write it.
 */
#include "PlotsmithCommon/TileWriter.h"

#include <algorithm>
#include <cstring>
#include <lz4.h>
#include <lz4hc.h>
#include <map>
#include <memory>
#include <set>

#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "core/io/ReplaceFile.h"

namespace tile {

namespace {

// Appends the value's bytes as they lie in memory, so the byte order is the machine's and a struct
// such as Header is written with its exact layout. The copy goes through memcpy because the
// position in the buffer need not be aligned for T.
template <typename T> void put(std::vector<uint8_t>& out, const T& value) {
  const size_t uAt = out.size();
  out.resize(uAt + sizeof(T));
  std::memcpy(out.data() + uAt, &value, sizeof(T));
}

void putBytes(std::vector<uint8_t>& out, const void* pData, size_t uSize) {
  const auto* p = static_cast<const uint8_t*>(pData);
  out.insert(out.end(), p, p + uSize);
}

void putVec3(std::vector<uint8_t>& out, const Vec3& v) {
  put(out, v.x);
  put(out, v.y);
  put(out, v.z);
}

void putQuat(std::vector<uint8_t>& out, const Quat& q) {
  put(out, q.x);
  put(out, q.y);
  put(out, q.z);
  put(out, q.w);
}

// The length is one byte, so a text of 300 bytes is written as 255 followed by its first 255
// bytes. The cut counts bytes and may fall inside a UTF-8 character.
void putShortText(std::vector<uint8_t>& out, const std::string& s) {
  const size_t uLength = std::min<size_t>(s.size(), 255);
  put(out, uint8_t(uLength));
  putBytes(out, s.data(), uLength);
}

// A four-byte length lets the text pass the 255 bytes of putShortText().
void putLongText(std::vector<uint8_t>& out, const std::string& s) {
  put(out, uint32_t(s.size()));
  putBytes(out, s.data(), s.size());
}

// A tag set: sorted, unique, at most 255 tags of at most 255 bytes.
void putTagSet(std::vector<uint8_t>& out, const terrain::TagList& tags) {
  // The set sorts the tags and drops repeats, so the same tags give the same bytes in whatever
  // order they were added: b, a, b is written as count 2, then a, then b.
  const std::set<std::string> sorted(tags.begin(), tags.end());
  put(out, uint8_t(std::min<size_t>(sorted.size(), 255)));
  size_t uWritten = 0;
  for (const std::string& s : sorted) {
    // Stops at the number the count byte can hold, so that the count and the tags after it agree.
    if (uWritten++ == 255) break;
    putShortText(out, s);
  }
}

void putParams(std::vector<uint8_t>& out, const std::vector<uint8_t>& params) {
  put(out, uint32_t(params.size()));
  putBytes(out, params.data(), params.size());
}

// A missing stream gives no bytes, which putParams() writes as a length of 0.
std::vector<uint8_t> paramBytes(const std::shared_ptr<BitStream>& pParams) {
  if (!pParams) return {};
  const uint8_t* pData = pParams->GetData();
  return std::vector<uint8_t>(pData, pData + pParams->GetNumberOfBytesUsed());
}

} // namespace

// Heights and colours form a grid of 33 by 33 points, materials one of 65 by 65. The clutter
// samples are all 255, which encodeClutter() treats as no kind.
CellGround CellGround::flat(float fHeight, uint32_t uColor) {
  CellGround ground;
  ground.vecHeights.assign(33 * 33, fHeight);
  ground.vecColors.assign(33 * 33, uColor);
  ground.vecMaterials.assign(65 * 65, {0u, 0u});
  ground.vecClutter.assign(SamplesPerPatch, 255);
  return ground;
}

// The type fills the top byte, the category bits 12-15 and the index the low 12 bits: type 1,
// category 3, index 4 gives 0x01003004. With category 0 the index is left out, and higher bits of
// either value are masked off so they cannot spill into a neighbour.
uint32_t typeWord(uint8_t uType, uint8_t uCategory, uint16_t uIndex) {
  uint32_t uWord = uint32_t(uType) << 24;
  if (uCategory != 0) uWord += (uint32_t(uCategory & 0xF) << 12) + (uIndex & 0xFFFu);
  return uWord;
}

// A mip is made by taking every uStep-th point of the full grid, without averaging. All height and
// colour pairs come first, row by row, then all material pairs. Points beyond the end of a short
// array are written as zero, so the section keeps its full size.
std::vector<uint8_t> encodeSurfaceMip(const CellGround& ground, int iMip) {
  std::vector<uint8_t> out;
  out.reserve(mipSectionSize(iMip));
  const uint32_t uStep = mipStep(iMip);
  for (uint32_t j = 0; j < surfaceSide(iMip); ++j) {
    for (uint32_t i = 0; i < surfaceSide(iMip); ++i) {
      // The row is scaled by the step before it is multiplied by the full width: with a step of 4,
      // point i = 2, j = 1 is read at 4 * 33 + 8 = 140.
      const size_t uAt = size_t(j * uStep) * 33 + i * uStep;
      put(out, uAt < ground.vecHeights.size() ? ground.vecHeights[uAt] : 0.0f);
      put(out, uAt < ground.vecColors.size() ? ground.vecColors[uAt] : 0u);
    }
  }
  for (uint32_t j = 0; j < materialSide(iMip); ++j) {
    for (uint32_t i = 0; i < materialSide(iMip); ++i) {
      // Same step as above but on rows of 65, so with a step of 4 point i = 2, j = 1 is read at 4
      // * 65 + 8 = 268.
      const size_t uAt = size_t(j * uStep) * 65 + i * uStep;
      const std::array<uint32_t, 2> words =
          uAt < ground.vecMaterials.size() ? ground.vecMaterials[uAt] : std::array<uint32_t, 2>{0u, 0u};
      put(out, words[0]);
      put(out, words[1]);
    }
  }
  return out;
}

std::vector<uint8_t> encodeClutter(const CellGround& ground) {
  // Works on a copy brought to the fixed size: missing samples become 255 and surplus ones are
  // cut, because the section stores no sample count.
  std::vector<uint8_t> samples = ground.vecClutter;
  samples.resize(SamplesPerPatch, 255);
  // Only the kinds the samples use are listed, in ascending index order, as the editor writes them.
  std::array<bool, 256> arrUsed{};
  for (uint8_t uSample : samples)
    arrUsed[uSample] = true;
  // The map puts the kinds in ascending order and keeps the first of two entries with the same
  // index. If the samples use 1 and 3 and the ground lists 7, 3 and 1, then 1 and 3 are written.
  std::map<uint8_t, Uuid> mapKinds;
  for (const auto& [uIndex, uuid] : ground.vecClutterKinds)
    if (uIndex != 255 && arrUsed[uIndex]) mapKinds.emplace(uIndex, uuid);
  std::vector<uint8_t> out;
  // Index 255 is never listed, so there are at most 255 kinds and the count fits its byte.
  put(out, uint8_t(mapKinds.size()));
  for (const auto& [uIndex, uuid] : mapKinds) {
    put(out, uIndex);
    putBytes(out, uuid.m_arrBytes.data(), 16);
  }
  putBytes(out, samples.data(), samples.size());
  return out;
}

// Returns an empty vector when the input is too large for LZ4 or the compression fails. The raw
// size is not part of the block, so the caller has to store it.
std::vector<uint8_t> compressBlock(const uint8_t* pData, size_t uSize, bool bHighCompression) {
  if (uSize > size_t(LZ4_MAX_INPUT_SIZE)) return {};
  // This is LZ4's bound for input that does not compress, so the output always has room: 1000
  // bytes get 1000 + 3 + 16 = 1019.
  std::vector<uint8_t> out(uSize + uSize / 255 + 16);
  int iSize = 0;
  if (bHighCompression) {
    // The compressor's state (a quarter of a megabyte) is kept per thread rather than allocated
    // for every section; it is reset for each block, so the bytes are those of LZ4_compress_HC.
    thread_local std::unique_ptr<uint8_t[]> pState(new uint8_t[size_t(LZ4_sizeofStateHC())]);
    iSize = LZ4_compress_HC_extStateHC(pState.get(), reinterpret_cast<const char*>(pData),
                                       reinterpret_cast<char*>(out.data()), int(uSize), int(out.size()), 9);
  } else {
    iSize = LZ4_compress_default(reinterpret_cast<const char*>(pData), reinterpret_cast<char*>(out.data()),
                                 int(uSize), int(out.size()));
  }
  // LZ4 returns 0 on failure, and the clamp keeps a negative result from becoming a huge size.
  out.resize(size_t(std::max(iSize, 0)));
  return out;
}

// The offset is taken before the bytes are appended and counts from the start of this cell's data:
// after a first section of 100 packed bytes, the second is at 100. joinCells() adds the cell's
// place in the file.
void CellBuilder::section(const std::vector<uint8_t>& raw, uint32_t& uOffset, uint32_t& uCompressed,
                          uint32_t& uSize) {
  const std::vector<uint8_t> packed = compressBlock(raw.data(), raw.size(), m_bHighCompression);
  uOffset = uint32_t(m_vecData.size());
  uCompressed = uint32_t(packed.size());
  uSize = uint32_t(raw.size());
  m_vecData.insert(m_vecData.end(), packed.begin(), packed.end());
}

// Appends bytes that are compressed already, so the caller must give the matching raw size. A null
// pointer appends nothing and records both sizes as 0.
void CellBuilder::compressedSection(const uint8_t* pCompressed, uint32_t uCompressedSize, uint32_t uRawSize,
                                    uint32_t& uOffset, uint32_t& uCompressed, uint32_t& uSize) {
  uOffset = uint32_t(m_vecData.size());
  uCompressed = pCompressed ? uCompressedSize : 0;
  uSize = pCompressed ? uRawSize : 0;
  if (pCompressed) m_vecData.insert(m_vecData.end(), pCompressed, pCompressed + uCompressedSize);
}

// A list without records appends nothing and has offset 0, which joinCells() keeps at 0 because
// the count is 0. The raw size is recorded in both cases.
void CellBuilder::list(uint32_t uRecords, const std::vector<uint8_t>& raw, uint32_t& uCount,
                       uint32_t& uOffset, uint32_t& uCompressed, uint32_t& uSize) {
  uCount = uRecords;
  uSize = uint32_t(raw.size());
  if (!uRecords) {
    uOffset = uCompressed = 0;
    return;
  }
  section(raw, uOffset, uCompressed, uSize);
}

// Does what list() does for bytes that are compressed already; here too the raw size comes from
// the caller.
void CellBuilder::packedList(uint32_t uRecords, uint32_t uRawSize, const std::vector<uint8_t>& packed,
                             uint32_t& uCount, uint32_t& uOffset, uint32_t& uCompressed, uint32_t& uSize) {
  uCount = uRecords;
  uSize = uRawSize;
  if (!uRecords) {
    uOffset = uCompressed = 0;
    return;
  }
  uOffset = uint32_t(m_vecData.size());
  uCompressed = uint32_t(packed.size());
  m_vecData.insert(m_vecData.end(), packed.begin(), packed.end());
}

// Needs exactly one builder per cell, and empties each builder's data while joining, so the same
// builders cannot be joined again. A failed check is logged and returns an empty image before any
// builder is touched.
std::vector<uint8_t> joinCells(const TileIdentity& identity, std::vector<CellBuilder>& vecCells,
                               bool bGround) {
  const size_t uCells = size_t(identity.uSizeX) * identity.uSizeY;
  // The header size may be smaller than CellHeader, in which case only its first bytes are
  // written. A larger one would make the copy below read past the struct.
  if (vecCells.size() != uCells || identity.uCellHeaderSize > sizeof(CellHeader)) {
    RW_LOG_ERROR("A tile of ", identity.uSizeX, " x ", identity.uSizeY, " cells was given ", vecCells.size(),
                 " cells and cell headers of ", identity.uCellHeaderSize, " bytes");
    return {};
  }
  // The sizes are added in 64 bits, since a 32-bit sum would wrap around and slip past the limit
  // check below.
  const uint64_t uDataOffset = uint64_t(kCellHeadersOffset) + uint64_t(uCells) * identity.uCellHeaderSize;
  uint64_t uTotal = 0;
  for (const CellBuilder& cell : vecCells)
    uTotal += cell.m_vecData.size();
  if (uDataOffset + uTotal > 0xFFFFFFFFull) {
    RW_LOG_ERROR("A tile of ", uDataOffset + uTotal, " bytes does not fit the format's 32-bit offsets");
    return {};
  }
  Header header;
  header.uVersion = identity.uVersion;
  header.uidTileId = identity.uuid.m_arrBytes;
  header.ulCreatorId = identity.ulCreatorId;
  header.uSizeX = identity.uSizeX;
  header.uSizeY = identity.uSizeY;
  header.uCellHeadersOffset = kCellHeadersOffset;
  header.uCellHeaderSize = identity.uCellHeaderSize;
  header.uDataOffset = uint32_t(uDataOffset);
  header.uTotalDataSize = uint32_t(uTotal);
  header.uTypeWord = identity.uTypeWord;

  std::vector<uint8_t> image;
  image.reserve(size_t(uDataOffset + uTotal));
  putBytes(image, kMagic, 4);
  put(image, header);
  // Fills the space of the cell headers with zeros. The loop writes each header into its slot
  // while the data grows behind them.
  image.resize(size_t(uDataOffset));
  // The file position where the data of the current cell begins.
  uint32_t uAt = uint32_t(uDataOffset);
  // Turns a list's offset into a file position, or 0 for an empty list. If the data begins at 1000
  // and the first cell has 300 bytes, a list at 40 in the second cell moves to 1340.
  const auto move = [&uAt](uint32_t uCount, uint32_t& uOffset) { uOffset = uCount ? uOffset + uAt : 0; };
  for (size_t c = 0; c < uCells; ++c) {
    CellHeader h = vecCells[c].m_header;
    // Ground sections have no record count to show that they are absent, so the caller says
    // whether they exist. Without this test the zero offsets of a tile without ground would become
    // positions.
    if (bGround) {
      for (int m = 0; m < kMipCount; ++m)
        h.mipOffset[m] += uAt;
      h.clutterOffset += uAt;
    }
    for (int l = 0; l < kListLevels; ++l) {
      move(h.assetListCount[l], h.assetListOffset[l]);
      move(h.harvestableListCount[l], h.harvestableListOffset[l]);
      move(h.kinematicListCount[l], h.kinematicListOffset[l]);
    }
    for (ListSection* p :
         {&h.blueprints, &h.nodes, &h.script, &h.prefabs, &h.decals, &h.voxelMesh, &h.voxelTerrain})
      move(p->count, p->offset);
    // Copies only as many bytes as the identity asks for, and the slots are spaced by that same
    // size.
    std::memcpy(image.data() + kCellHeadersOffset + c * identity.uCellHeaderSize, &h,
                identity.uCellHeaderSize);
    image.insert(image.end(), vecCells[c].m_vecData.begin(), vecCells[c].m_vecData.end());
    uAt += uint32_t(vecCells[c].m_vecData.size());
    vecCells[c].m_vecData = {};
  }
  RW_ASSERT(header.uDataOffset + header.uTotalDataSize == image.size());
  return image;
}

// Compresses the sections of each cell in a fixed order, which is also their order in the file,
// and then joins the cells. vecCells must hold uSizeX * uSizeY cells, or joinCells() refuses them.
std::vector<uint8_t> writeTileImage(const TileDescription& tile) {
  std::vector<CellBuilder> vecCells(tile.vecCells.size(), CellBuilder(true));
  for (size_t c = 0; c < tile.vecCells.size(); ++c) {
    const CellContent& cell = tile.vecCells[c];
    CellBuilder& b = vecCells[c];
    CellHeader& h = b.m_header;
    // Only type 0 has ground. The same test is passed to joinCells() below, and the two must agree
    // for the ground offsets to be moved correctly.
    if (tile.uType == 0) {
      for (int m = 0; m < kMipCount; ++m)
        b.section(encodeSurfaceMip(cell.ground, m), h.mipOffset[m], h.mipCompressedSize[m], h.mipSize[m]);
      b.section(encodeClutter(cell.ground), h.clutterOffset, h.clutterCompressedSize, h.clutterSize);
    }
    for (int l = 0; l < kListLevels; ++l)
      b.list(cell.arrAssets[l].uCount, cell.arrAssets[l].vecBytes, h.assetListCount[l], h.assetListOffset[l],
             h.assetListCompressedSize[l], h.assetListSize[l]);
    for (auto [pStream, pSection] :
         {std::pair{&cell.blueprints, &h.blueprints}, std::pair{&cell.nodes, &h.nodes},
          std::pair{&cell.script, &h.script}, std::pair{&cell.prefabs, &h.prefabs},
          std::pair{&cell.decals, &h.decals}})
      b.list(pStream->uCount, pStream->vecBytes, *pSection);
    for (int l = 0; l < kListLevels; ++l)
      b.list(cell.arrHarvestables[l].uCount, cell.arrHarvestables[l].vecBytes, h.harvestableListCount[l],
             h.harvestableListOffset[l], h.harvestableListCompressedSize[l], h.harvestableListSize[l]);
    for (int l = 0; l < kListLevels; ++l)
      b.list(cell.arrKinematics[l].uCount, cell.arrKinematics[l].vecBytes, h.kinematicListCount[l],
             h.kinematicListOffset[l], h.kinematicListCompressedSize[l], h.kinematicListSize[l]);
    b.list(cell.voxelMesh.uCount, cell.voxelMesh.vecBytes, h.voxelMesh);
    b.list(cell.voxelTerrain.uCount, cell.voxelTerrain.vecBytes, h.voxelTerrain);
  }
  TileIdentity identity;
  identity.uVersion = tile.uVersion;
  identity.uuid = tile.uuid;
  identity.ulCreatorId = tile.ulCreatorId;
  identity.uSizeX = tile.uSizeX;
  identity.uSizeY = tile.uSizeY;
  identity.uTypeWord = typeWord(tile.uType, tile.uCategory, tile.uIndex);
  identity.uCellHeaderSize = tile.uCellHeaderSize;
  return joinCells(identity, vecCells, tile.uType == 0);
}

// The view wraps the image's bytes without copying them and carries their size, so zero bytes
// inside do not end the text early.
bool writeImageFile(const std::string& sPath, const std::vector<uint8_t>& image) {
  return bool(
      FileUtil::replaceFile(DirectoryManager::resolvePath(sPath),
                            std::string_view(reinterpret_cast<const char*>(image.data()), image.size())));
}

bool saveTile(const std::string& sPath, const TileDescription& tile) {
  const std::vector<uint8_t> image = writeTileImage(tile);
  // joinCells() has already logged the reason, and an existing file at the path is left as it was.
  if (image.empty()) return false;
  if (!writeImageFile(sPath, image)) {
    RW_LOG_ERROR("Failed writing tile ", sPath);
    return false;
  }
  return true;
}

// The version decides the layout: before 4 the name stands in place of the id, before 5 only
// scale.x is written, and tags come from 12 on. A version 4 record thus has an id and a single
// scale value.
void RecordWriter::asset(RecordStream& out, const terrain::TerrainAsset& asset,
                         const std::string& sName) const {
  putVec3(out.vecBytes, asset.pos);
  putQuat(out.vecBytes, asset.rot);
  if (m_uVersion >= 5)
    putVec3(out.vecBytes, asset.scale);
  else
    put(out.vecBytes, asset.scale.x);
  if (m_uVersion >= 4)
    putBytes(out.vecBytes, asset.uuid.m_arrBytes.data(), 16);
  else
    putShortText(out.vecBytes, sName);
  // Count and loop share the limit of 255, so the count matches the colours that follow. Inside
  // the loop sName is the colour's name and hides the parameter.
  put(out.vecBytes, uint8_t(std::min<size_t>(asset.colors.size(), 255)));
  size_t uWritten = 0;
  for (const auto& [sName, uColor] : asset.colors) {
    if (uWritten++ == 255) break;
    putShortText(out.vecBytes, sName);
    put(out.vecBytes, uColor);
  }
  if (m_uVersion >= 12) putTagSet(out.vecBytes, asset.tags);
  // The count goes into the cell header beside the bytes, so each record must raise it exactly
  // once.
  ++out.uCount;
}

void RecordWriter::blueprint(RecordStream& out, const terrain::TerrainCreation& creation) const {
  putVec3(out.vecBytes, creation.pos);
  putQuat(out.vecBytes, creation.rot);
  // Before version 7 the text has a one-byte length and is cut at 255 bytes; from 7 on it is
  // written whole.
  if (m_uVersion < 7)
    putShortText(out.vecBytes, creation.pathOrJson);
  else
    putLongText(out.vecBytes, creation.pathOrJson);
  if (m_uVersion >= 13) putTagSet(out.vecBytes, creation.tags);
  ++out.uCount;
}

void RecordWriter::prefab(RecordStream& out, const terrain::TerrainPrefab& prefab) const {
  putVec3(out.vecBytes, prefab.pos);
  putQuat(out.vecBytes, prefab.rot);
  if (m_uVersion >= 9) putVec3(out.vecBytes, prefab.scale);
  putLongText(out.vecBytes, prefab.name);
  if (m_uVersion >= 13) {
    putTagSet(out.vecBytes, prefab.tags);
  } else {
    // Before version 13 the tags are one text in their given order, joined by semicolons: a and b
    // become "a;b". The 255-byte limit then applies to all tags together.
    std::string sText;
    for (size_t i = 0; i < prefab.tags.size(); ++i)
      sText += (i ? ";" : "") + prefab.tags[i];
    putShortText(out.vecBytes, sText);
  }
  put(out.vecBytes, prefab.flags);
  ++out.uCount;
}

void RecordWriter::decal(RecordStream& out, const terrain::TerrainDecal& decal) const {
  putVec3(out.vecBytes, decal.pos);
  putQuat(out.vecBytes, decal.rot);
  putVec3(out.vecBytes, decal.scale);
  putBytes(out.vecBytes, decal.decalId.m_arrBytes.data(), 16);
  put(out.vecBytes, decal.color);
  put(out.vecBytes, decal.layer);
  if (m_uVersion >= 12) putTagSet(out.vecBytes, decal.tags);
  ++out.uCount;
}

void RecordWriter::harvestable(RecordStream& out, const terrain::TerrainHarvestable& harvestable) const {
  putVec3(out.vecBytes, harvestable.pos);
  putQuat(out.vecBytes, harvestable.rot);
  putVec3(out.vecBytes, harvestable.scale);
  putBytes(out.vecBytes, harvestable.uuid.m_arrBytes.data(), 16);
  // The record's word has red in its high byte; the file's, as every colour of a tile, in its low.
  put(out.vecBytes, terrain::swapColorOrder(harvestable.color));
  // The parameters come from version 10 on and the tags from 12, so a version 11 record ends with
  // its parameters.
  if (m_uVersion >= 10) putParams(out.vecBytes, paramBytes(harvestable.params));
  if (m_uVersion >= 12) putTagSet(out.vecBytes, harvestable.tags);
  ++out.uCount;
}

// Takes all nodes at once because their shared tag table stands at the head of the stream, so call
// it once per stream. Without nodes nothing is written, not even an empty table.
void RecordWriter::nodes(RecordStream& out, const std::vector<terrain::TerrainNode>& vecNodes,
                         const std::vector<std::vector<uint8_t>>& vecParams) const {
  if (vecNodes.empty()) return;
  terrain::TagList table;
  // The table holds each tag once, in the order of first appearance. Nodes tagged a, b and b, c
  // give the table a, b, c, and the second node is written with the indices 1 and 2.
  for (const terrain::TerrainNode& node : vecNodes)
    for (const std::string& sTag : node.tags)
      if (std::find(table.begin(), table.end(), sTag) == table.end()) table.push_back(sTag);
  put(out.vecBytes, uint8_t(std::min<size_t>(table.size(), 255)));
  for (size_t i = 0; i < table.size() && i < 255; ++i)
    putShortText(out.vecBytes, table[i]);
  for (size_t n = 0; n < vecNodes.size(); ++n) {
    const terrain::TerrainNode& node = vecNodes[n];
    putVec3(out.vecBytes, node.pos);
    putQuat(out.vecBytes, node.rot);
    putVec3(out.vecBytes, node.scale);
    put(out.vecBytes, uint8_t(std::min<size_t>(node.tags.size(), 255)));
    for (size_t t = 0; t < node.tags.size() && t < 255; ++t)
      put(out.vecBytes, uint8_t(std::find(table.begin(), table.end(), node.tags[t]) - table.begin()));
    // Parameters are matched to nodes by position, and a node beyond the end of vecParams gets a
    // length of 0.
    putParams(out.vecBytes, n < vecParams.size() ? vecParams[n] : std::vector<uint8_t>{});
    ++out.uCount;
  }
}

// The record is the bare four-byte value, with no version-dependent fields.
void RecordWriter::value(RecordStream& out, uint32_t uValue) const {
  put(out.vecBytes, uValue);
  ++out.uCount;
}

} // namespace tile
