#include "PlotsmithCommon/TileWriter.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <lz4.h>
#include <lz4hc.h>
#include <set>

#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"

namespace tile {

namespace {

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

void putShortText(std::vector<uint8_t>& out, const std::string& s) {
  const size_t uLength = std::min<size_t>(s.size(), 255);
  put(out, uint8_t(uLength));
  putBytes(out, s.data(), uLength);
}

void putLongText(std::vector<uint8_t>& out, const std::string& s) {
  put(out, uint32_t(s.size()));
  putBytes(out, s.data(), s.size());
}

// A tag set: sorted, unique, at most 255 tags of at most 255 bytes.
void putTagSet(std::vector<uint8_t>& out, const terrain::TagList& tags) {
  const std::set<std::string> sorted(tags.begin(), tags.end());
  put(out, uint8_t(std::min<size_t>(sorted.size(), 255)));
  size_t uWritten = 0;
  for (const std::string& s : sorted) {
    if (uWritten++ == 255) break;
    putShortText(out, s);
  }
}

void putParams(std::vector<uint8_t>& out, const std::vector<uint8_t>& params) {
  put(out, uint32_t(params.size()));
  putBytes(out, params.data(), params.size());
}

std::vector<uint8_t> paramBytes(const std::shared_ptr<BitStream>& pParams) {
  if (!pParams) return {};
  const uint8_t* pData = pParams->GetData();
  return std::vector<uint8_t>(pData, pData + pParams->GetNumberOfBytesUsed());
}

// One LZ4 HC block at level 9.
std::vector<uint8_t> compress(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(size_t(LZ4_compressBound(int(data.size()))));
  const int iSize =
      LZ4_compress_HC(reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(out.data()),
                      int(data.size()), int(out.size()), 9);
  out.resize(size_t(std::max(iSize, 0)));
  return out;
}

} // namespace

CellGround CellGround::flat(float fHeight, uint32_t uColor) {
  CellGround ground;
  ground.vecHeights.assign(33 * 33, fHeight);
  ground.vecColors.assign(33 * 33, uColor);
  ground.vecMaterials.assign(65 * 65, {0u, 0u});
  ground.vecClutter.assign(SamplesPerPatch, 255);
  return ground;
}

uint32_t typeWord(uint8_t uType, uint8_t uCategory, uint16_t uIndex) {
  uint32_t uWord = uint32_t(uType) << 24;
  if (uCategory != 0) uWord += (uint32_t(uCategory & 0xF) << 12) + (uIndex & 0xFFFu);
  return uWord;
}

std::vector<uint8_t> encodeSurfaceMip(const CellGround& ground, int iMip) {
  std::vector<uint8_t> out;
  out.reserve(mipSectionSize(iMip));
  const uint32_t uStep = mipStep(iMip);
  for (uint32_t j = 0; j < surfaceSide(iMip); ++j) {
    for (uint32_t i = 0; i < surfaceSide(iMip); ++i) {
      const size_t uAt = size_t(j * uStep) * 33 + i * uStep;
      put(out, uAt < ground.vecHeights.size() ? ground.vecHeights[uAt] : 0.0f);
      put(out, uAt < ground.vecColors.size() ? ground.vecColors[uAt] : 0u);
    }
  }
  for (uint32_t j = 0; j < materialSide(iMip); ++j) {
    for (uint32_t i = 0; i < materialSide(iMip); ++i) {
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
  std::vector<uint8_t> out;
  put(out, uint8_t(ground.vecClutterKinds.size()));
  for (const auto& [uIndex, uuid] : ground.vecClutterKinds) {
    put(out, uIndex);
    putBytes(out, uuid.m_arrBytes.data(), 16);
  }
  std::vector<uint8_t> samples = ground.vecClutter;
  samples.resize(SamplesPerPatch, 255);
  putBytes(out, samples.data(), samples.size());
  return out;
}

std::vector<uint8_t> writeTileImage(const TileDescription& tile) {
  const size_t uCells = size_t(tile.uSizeX) * tile.uSizeY;
  if (tile.vecCells.size() != uCells || tile.uCellHeaderSize > sizeof(CellHeader)) {
    RW_LOG_ERROR("A tile of ", tile.uSizeX, " x ", tile.uSizeY, " cells was given ", tile.vecCells.size(),
                 " cells and cell headers of ", tile.uCellHeaderSize, " bytes");
    return {};
  }
  std::vector<CellHeader> vecHeaders(uCells);
  std::vector<uint8_t> data;
  const uint32_t uDataOffset = kCellHeadersOffset + uint32_t(uCells) * tile.uCellHeaderSize;

  const auto append = [&](const std::vector<uint8_t>& raw, uint32_t& uOffset, uint32_t& uCompressed,
                          uint32_t& uSize) {
    const std::vector<uint8_t> packed = compress(raw);
    uOffset = uDataOffset + uint32_t(data.size());
    uCompressed = uint32_t(packed.size());
    uSize = uint32_t(raw.size());
    data.insert(data.end(), packed.begin(), packed.end());
  };
  const auto appendList = [&](const RecordStream& stream, uint32_t& uCount, uint32_t& uOffset,
                              uint32_t& uCompressed, uint32_t& uSize) {
    uCount = stream.uCount;
    if (!stream.uCount) return;
    append(stream.vecBytes, uOffset, uCompressed, uSize);
  };

  for (size_t c = 0; c < uCells; ++c) {
    const CellContent& cell = tile.vecCells[c];
    CellHeader& h = vecHeaders[c];
    if (tile.uType == 0) {
      for (int m = 0; m < kMipCount; ++m)
        append(encodeSurfaceMip(cell.ground, m), h.mipOffset[m], h.mipCompressedSize[m], h.mipSize[m]);
      append(encodeClutter(cell.ground), h.clutterOffset, h.clutterCompressedSize, h.clutterSize);
    }
    for (int l = 0; l < kListLevels; ++l)
      appendList(cell.arrAssets[l], h.assetListCount[l], h.assetListOffset[l], h.assetListCompressedSize[l],
                 h.assetListSize[l]);
    for (auto [pStream, pSection] :
         {std::pair{&cell.blueprints, &h.blueprints}, std::pair{&cell.nodes, &h.nodes},
          std::pair{&cell.script, &h.script}, std::pair{&cell.prefabs, &h.prefabs},
          std::pair{&cell.decals, &h.decals}})
      appendList(*pStream, pSection->count, pSection->offset, pSection->compressedSize, pSection->size);
    for (int l = 0; l < kListLevels; ++l)
      appendList(cell.arrHarvestables[l], h.harvestableListCount[l], h.harvestableListOffset[l],
                 h.harvestableListCompressedSize[l], h.harvestableListSize[l]);
    for (int l = 0; l < kListLevels; ++l)
      appendList(cell.arrKinematics[l], h.kinematicListCount[l], h.kinematicListOffset[l],
                 h.kinematicListCompressedSize[l], h.kinematicListSize[l]);
    appendList(cell.voxelMesh, h.voxelMesh.count, h.voxelMesh.offset, h.voxelMesh.compressedSize,
               h.voxelMesh.size);
    appendList(cell.voxelTerrain, h.voxelTerrain.count, h.voxelTerrain.offset, h.voxelTerrain.compressedSize,
               h.voxelTerrain.size);
  }

  Header header;
  header.uVersion = tile.uVersion;
  header.uidTileId = tile.uuid.m_arrBytes;
  header.ulCreatorId = tile.ulCreatorId;
  header.uSizeX = tile.uSizeX;
  header.uSizeY = tile.uSizeY;
  header.uCellHeadersOffset = kCellHeadersOffset;
  header.uCellHeaderSize = tile.uCellHeaderSize;
  header.uDataOffset = uDataOffset;
  header.uTotalDataSize = uint32_t(data.size());
  header.uTypeWord = typeWord(tile.uType, tile.uCategory, tile.uIndex);

  std::vector<uint8_t> image;
  image.reserve(uDataOffset + data.size());
  putBytes(image, kMagic, 4);
  put(image, header);
  for (const CellHeader& h : vecHeaders)
    putBytes(image, &h, tile.uCellHeaderSize);
  image.insert(image.end(), data.begin(), data.end());
  return image;
}

bool saveTile(const std::string& sPath, const TileDescription& tile) {
  const std::vector<uint8_t> image = writeTileImage(tile);
  if (image.empty()) return false;
  std::ofstream file(DirectoryManager::resolvePath(sPath), std::ios::binary | std::ios::trunc);
  if (!file || !file.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()))) {
    RW_LOG_ERROR("Failed writing tile ", sPath);
    return false;
  }
  return true;
}

void RecordWriter::asset(RecordStream& out, const terrain::TerrainAsset& asset) const {
  putVec3(out.vecBytes, asset.pos);
  putQuat(out.vecBytes, asset.rot);
  putVec3(out.vecBytes, asset.scale);
  putBytes(out.vecBytes, asset.uuid.m_arrBytes.data(), 16);
  put(out.vecBytes, uint8_t(std::min<size_t>(asset.colors.size(), 255)));
  size_t uWritten = 0;
  for (const auto& [sName, uColor] : asset.colors) {
    if (uWritten++ == 255) break;
    putShortText(out.vecBytes, sName);
    put(out.vecBytes, uColor);
  }
  if (m_uVersion >= 12) putTagSet(out.vecBytes, asset.tags);
  ++out.uCount;
}

void RecordWriter::blueprint(RecordStream& out, const terrain::TerrainCreation& creation) const {
  putVec3(out.vecBytes, creation.pos);
  putQuat(out.vecBytes, creation.rot);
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
  put(out.vecBytes, harvestable.color);
  if (m_uVersion >= 10) putParams(out.vecBytes, paramBytes(harvestable.params));
  if (m_uVersion >= 12) putTagSet(out.vecBytes, harvestable.tags);
  ++out.uCount;
}

void RecordWriter::nodes(RecordStream& out, const std::vector<terrain::TerrainNode>& vecNodes,
                         const std::vector<std::vector<uint8_t>>& vecParams) const {
  if (vecNodes.empty()) return;
  terrain::TagList table;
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
    putParams(out.vecBytes, n < vecParams.size() ? vecParams[n] : std::vector<uint8_t>{});
    ++out.uCount;
  }
}

void RecordWriter::value(RecordStream& out, uint32_t uValue) const {
  put(out.vecBytes, uValue);
  ++out.uCount;
}

} // namespace tile
