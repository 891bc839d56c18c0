// Reading a tile image back into the editor: the whole image is checked and its sections decoded
// first, so that a damaged or truncated file changes nothing in the editor.
#include <atomic>
#include <cstring>

#include "PlotsmithCommon/EditorTerrainClutter.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/EntityRecords.h"
#include "PlotsmithCommon/Tile.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "platform/concurrency/Parallel.h"

namespace plotsmith {

namespace {

struct Decoded {
  TileSection eSection;
  uint32_t uLevel;
  uint32_t uCount;
  std::vector<uint8_t> vecBytes;
};

struct CellData {
  std::vector<uint8_t> vecSurface;
  std::vector<uint8_t> vecClutter;
  std::vector<Decoded> vecSections;
};

// The cell header's entity sections in the file's order, as (section, level, fields).
struct ListRef {
  TileSection eSection;
  uint32_t uLevel;
  uint32_t uCount, uOffset, uCompressed, uSize;
};

std::vector<ListRef> listsOf(const tile::CellHeader& h) {
  std::vector<ListRef> vec;
  for (uint32_t l = 0; l < tile::kListLevels; ++l)
    vec.push_back({TileSection::Assets, l, h.assetListCount[l], h.assetListOffset[l],
                   h.assetListCompressedSize[l], h.assetListSize[l]});
  const auto list = [&vec](TileSection e, const tile::ListSection& s) {
    vec.push_back({e, 0, s.count, s.offset, s.compressedSize, s.size});
  };
  list(TileSection::Blueprints, h.blueprints);
  list(TileSection::Nodes, h.nodes);
  list(TileSection::Prefabs, h.prefabs);
  list(TileSection::Decals, h.decals);
  for (uint32_t l = 0; l < tile::kListLevels; ++l)
    vec.push_back({TileSection::Harvestables, l, h.harvestableListCount[l], h.harvestableListOffset[l],
                   h.harvestableListCompressedSize[l], h.harvestableListSize[l]});
  for (uint32_t l = 0; l < tile::kListLevels; ++l)
    vec.push_back({TileSection::Kinematics, l, h.kinematicListCount[l], h.kinematicListOffset[l],
                   h.kinematicListCompressedSize[l], h.kinematicListSize[l]});
  list(TileSection::VoxelMeshes, h.voxelMesh);
  // The voxel meshes' result, kept for the save of an editor that cannot make it again.
  list(TileSection::VoxelTerrain, h.voxelTerrain);
  return vec;
}

// One section of the image: where its bytes are, what it claims, and what came of it.
struct Pending {
  uint32_t uOffset, uCompressed, uSize;
  std::vector<uint8_t>* pOut;
  bool bInside = false;
  bool bPlausible = false;
  bool bAttempted = false;
  bool bDecoded = false;
};

// Every claimed size is judged against the bytes it is to come from and the tile's total before
// anything is allocated, so a small file cannot make the editor ask for more than it could hold. A
// section that cannot be right is left to be reported as itself (bAllPlausible false); only claims
// that each could be right are judged as a whole.
bool judgeClaims(std::vector<Pending>& vecPending, size_t uFileSize, const std::string& sPath,
                 bool& bAllPlausible) {
  uint64_t uClaimed = 0;
  bAllPlausible = true;
  for (Pending& pending : vecPending) {
    pending.bInside = uint64_t(pending.uOffset) + pending.uCompressed <= uFileSize;
    pending.bPlausible =
        pending.uSize <= tile::kMaxSectionSize && pending.uSize <= tile::maxDecodedSize(pending.uCompressed);
    bAllPlausible = bAllPlausible && pending.bInside && pending.bPlausible;
    uClaimed += pending.uSize;
  }
  if (bAllPlausible && uClaimed > tile::kMaxDecodedTileSize) {
    RW_LOG_ERROR(sPath, ": the sections claim ", uClaimed, " bytes decoded, more than a tile may hold (",
                 tile::kMaxDecodedTileSize, ")");
    return false;
  }
  return true;
}

// A section that does not decode frees its bytes at once.
bool decode(Pending& pending, const std::vector<uint8_t>& bytes) {
  pending.bAttempted = true;
  pending.pOut->resize(pending.uSize);
  pending.bDecoded = tile::decodeBlock(bytes.data() + pending.uOffset, pending.uCompressed,
                                       pending.pOut->data(), pending.uSize);
  if (!pending.bDecoded) std::vector<uint8_t>().swap(*pending.pOut);
  return pending.bDecoded;
}

// Side by side over the scheduler (nothing is logged there); a section that fails stops the rest
// from being decoded, so a file whose sections do not decode holds no more than those in flight.
void decodeAll(std::vector<Pending>& vecPending, const std::vector<uint8_t>& bytes, bool bFailedAlready) {
  std::atomic<bool> bFailed = bFailedAlready;
  concurrency::parallelFor(0, int64_t(vecPending.size()), [&](int64_t i) {
    Pending& pending = vecPending[size_t(i)];
    if (!pending.bInside || !pending.bPlausible || bFailed.load(std::memory_order_relaxed)) return;
    if (!decode(pending, bytes)) bFailed = true;
  });
}

// One section judged in the file's order. One skipped after a later section failed is decoded
// now, so that the first fault in the file's order is the one reported.
bool judgeSection(Pending& pending, const std::vector<uint8_t>& bytes, const std::string& sPath,
                  uint64_t uCell, const std::string& sWhat) {
  if (pending.bInside && pending.bPlausible && !pending.bAttempted) decode(pending, bytes);
  if (!pending.bInside) {
    RW_LOG_ERROR(sPath, ": cell ", uCell, " ", sWhat, ": ", pending.uCompressed, " bytes at ",
                 pending.uOffset, " reach past the file's ", bytes.size());
    return false;
  }
  if (!pending.bPlausible) {
    RW_LOG_ERROR(sPath, ": cell ", uCell, " ", sWhat, " claims ", pending.uSize, " bytes from ",
                 pending.uCompressed, " compressed, more than they can decode to");
    return false;
  }
  if (!pending.bDecoded) {
    RW_LOG_ERROR(sPath, ": cell ", uCell, " ", sWhat, " does not decompress to its ", pending.uSize,
                 " bytes");
    return false;
  }
  return true;
}

} // namespace

struct Tile::Checked {
  tile::Header header;
  std::vector<CellData> vecCells;
};

bool Tile::check(const TileSnapshot& image, const std::string& sPath, Checked& checked) const {
  const std::vector<uint8_t>& bytes = image.vecImage;
  if (bytes.size() < 4) {
    RW_LOG_ERROR("Failed to read magicnumber: ", sPath);
    return false;
  }
  if (std::memcmp(bytes.data(), tile::kMagic, 4) != 0) {
    RW_LOG_ERROR("Wrong magicnumber: ", sPath);
    return false;
  }
  if (bytes.size() < tile::kCellHeadersOffset) {
    RW_LOG_ERROR("Failed to read header: ", sPath);
    return false;
  }
  tile::Header& header = checked.header;
  std::memcpy(&header, bytes.data() + 4, sizeof(header));
  // A later format (or a damaged header) would be read as this one, into entities that are not
  // what the file holds; such a tile is not opened, so it cannot be saved over.
  if (!isReadableRecordVersion(header.uVersion)) {
    RW_LOG_ERROR(sPath, ": the tile is of version ", uint32_t(header.uVersion),
                 header.uVersion > kRecordVersion ? ", newer than" : ", which is not a version",
                 " this editor reads (", kOldestRecordVersion, " to ", kRecordVersion, ")");
    return false;
  }
  RW_ASSERT(header.uCellHeadersOffset == tile::kCellHeadersOffset);
  const uint64_t uCells = uint64_t(header.uSizeX) * header.uSizeY;
  if (header.uCellHeaderSize > sizeof(tile::CellHeader) || header.uSizeX == 0 || header.uSizeY == 0 ||
      header.uSizeX > tile::kMaxSide || header.uSizeY > tile::kMaxSide) {
    RW_LOG_ERROR("Failed to read header: ", sPath, " (", uint32_t(header.uSizeX), " x ",
                 uint32_t(header.uSizeY), " cells with cell headers of ", uint32_t(header.uCellHeaderSize),
                 " bytes)");
    return false;
  }
  const bool bGround = (header.uTypeWord >> 24) == 0;
  checked.vecCells.resize(size_t(uCells));
  std::vector<tile::CellHeader> vecHeaders;
  vecHeaders.resize(size_t(uCells));
  for (uint64_t c = 0; c < uCells; ++c) {
    const uint64_t uAt = uint64_t(tile::kCellHeadersOffset) + c * header.uCellHeaderSize;
    if (uAt + header.uCellHeaderSize > bytes.size()) {
      RW_LOG_ERROR("Failed to read cell header: ", c, " - ", sPath);
      return false;
    }
    std::memcpy(&vecHeaders[size_t(c)], bytes.data() + uAt, header.uCellHeaderSize);
  }
  RW_ASSERT(uint64_t(header.uDataOffset) == tile::kCellHeadersOffset + uCells * header.uCellHeaderSize);
  // Every section is decompressed first, side by side over the scheduler (nothing is logged
  // there); the sections are then judged one after another in the file's order, so that the first
  // fault of the file is the one reported.
  std::vector<Pending> vecPending;
  std::vector<std::vector<ListRef>> vecLists(static_cast<size_t>(uCells));
  for (uint64_t c = 0; c < uCells; ++c) {
    const tile::CellHeader& h = vecHeaders[size_t(c)];
    CellData& cell = checked.vecCells[size_t(c)];
    if (bGround) {
      vecPending.push_back({h.mipOffset[0], h.mipCompressedSize[0], h.mipSize[0], &cell.vecSurface});
      vecPending.push_back({h.clutterOffset, h.clutterCompressedSize, h.clutterSize, &cell.vecClutter});
    }
    for (const ListRef& ref : listsOf(h))
      if (ref.uCount) vecLists[size_t(c)].push_back(ref);
    cell.vecSections.reserve(vecLists[size_t(c)].size());
    for (const ListRef& ref : vecLists[size_t(c)]) {
      cell.vecSections.push_back({ref.eSection, ref.uLevel, ref.uCount, {}});
      vecPending.push_back({ref.uOffset, ref.uCompressed, ref.uSize, &cell.vecSections.back().vecBytes});
    }
  }
  bool bAllPlausible = true;
  if (!judgeClaims(vecPending, bytes.size(), sPath, bAllPlausible)) return false;
  decodeAll(vecPending, bytes, !bAllPlausible);
  size_t uNext = 0;
  const auto section = [&](uint64_t uCell, const std::string& sWhat) {
    return judgeSection(vecPending[uNext++], bytes, sPath, uCell, sWhat);
  };
  for (uint64_t c = 0; c < uCells; ++c) {
    CellData& cell = checked.vecCells[size_t(c)];
    if (bGround) {
      if (!section(c, "surface mip 0") || !section(c, "clutter")) return false;
      if (cell.vecSurface.size() < tile::mipSectionSize(0)) {
        RW_LOG_ERROR(sPath, ": cell ", c, " surface mip 0 holds ", cell.vecSurface.size(), " bytes, not ",
                     tile::mipSectionSize(0));
        return false;
      }
      const size_t uTable = header.uVersion < 2 || cell.vecClutter.empty() ? 0 : cell.vecClutter[0];
      const size_t uClutter =
          header.uVersion < 2 ? size_t(tile::SamplesPerPatch) : 1 + 17 * uTable + tile::SamplesPerPatch;
      if (cell.vecClutter.size() < uClutter) {
        RW_LOG_ERROR(sPath, ": cell ", c, " clutter holds ", cell.vecClutter.size(), " bytes, not ",
                     uClutter);
        return false;
      }
    }
    const std::vector<ListRef>& vecRefs = vecLists[size_t(c)];
    for (size_t r = 0; r < vecRefs.size(); ++r) {
      const ListRef& ref = vecRefs[r];
      Decoded& decoded = cell.vecSections[r];
      const std::string sWhat = std::string(tileSectionName(ref.eSection)) + " " + std::to_string(ref.uLevel);
      if (!m_editor.pEntities || !m_editor.pEntities->canRead(ref.eSection)) {
        RW_LOG_ERROR(sPath, ": cell ", c, " ", sWhat, ": ", ref.uCount,
                     " records and no entity kinds in the editor to take them (no ",
                     tileSectionKindName(ref.eSection), " kind)");
        return false;
      }
      if (!section(c, sWhat)) return false;
      std::string sError;
      if (!m_editor.pEntities->checkSection(ref.eSection, decoded.vecBytes.data(), decoded.vecBytes.size(),
                                            ref.uCount, header.uVersion, sError)) {
        RW_LOG_ERROR(sPath, ": cell ", c, " ", sWhat, ": ", sError);
        return false;
      }
    }
  }
  return true;
}

bool Tile::load(const TileSnapshot& image, const std::string& sSourceFolder, const std::string& sSourceName,
                bool bFromSnapshot, bool bReselect) {
  const std::string sPath = sSourceFolder + "/" + sSourceName;
  Checked checked;
  if (!check(image, sPath, checked)) return false;
  const tile::Header& header = checked.header;
  if (!bFromSnapshot) {
    RW_LOG(UTILS::LogFlag::Default, "Loading: ", sSourceName);
    RW_LOG(UTILS::LogFlag::Default, "Tile File Version: ", uint32_t(header.uVersion));
    RW_LOG(UTILS::LogFlag::Default, "Size: ", uint32_t(header.uSizeX), ", ", uint32_t(header.uSizeY));
    RW_LOG(UTILS::LogFlag::Default, "Type: ", header.uTypeWord >> 24);
    RW_LOG(UTILS::LogFlag::Default, "Tile UUID: {", Uuid::fromBytes(header.uidTileId.data()).toString(), "}");
    RW_LOG(UTILS::LogFlag::Default, "Creator ID: ", uint64_t(header.ulCreatorId));
    m_sFolder = sSourceFolder;
    m_sName = sSourceName;
    m_uuid = Uuid::fromBytes(header.uidTileId.data());
    m_ulCreatorId = header.ulCreatorId;
    m_iSizeX = int32_t(header.uSizeX);
    m_iSizeY = int32_t(header.uSizeY);
    m_iType = int32_t(header.uTypeWord >> 24);
    if (m_editor.setupForTile) m_editor.setupForTile(*this);
  }
  if (bFromSnapshot && m_editor.pEntities) m_editor.pEntities->beginReload(header.uVersion);
  m_uCategory = (header.uTypeWord >> 12) & 0xFu;
  m_iIndex = int32_t(header.uTypeWord & 0xFFFu);
  const bool bGround = (header.uTypeWord >> 24) == 0;
  bool bOk = true;
  for (uint32_t y = 0; y < header.uSizeY; ++y) {
    for (uint32_t x = 0; x < header.uSizeX; ++x) {
      const size_t uCell = size_t(y) * header.uSizeX + x;
      CellData& cell = checked.vecCells[uCell];
      if (bGround && m_editor.pSurface)
        m_editor.pSurface->readCellSurface(cell.vecSurface.data(), cell.vecSurface.size(), int(x), int(y));
      if (bGround && m_editor.pClutter)
        m_editor.pClutter->readCell(cell.vecClutter.data(), cell.vecClutter.size(), int(x), int(y),
                                    header.uVersion);
      const Vec3 vOrigin(64.0f * float(x), 64.0f * float(y), 0.0f);
      for (const Decoded& decoded : cell.vecSections) {
        // Each cell holds the whole section: read from every cell, its entities would be made
        // once for each cell.
        if (uCell != 0 && everyCellHoldsAll(int32_t(header.uTypeWord >> 24), decoded.eSection)) continue;
        size_t uRead = 0;
        std::string sError;
        if (!m_editor.pEntities->readSection(decoded.eSection, decoded.uLevel, decoded.vecBytes.data(),
                                             decoded.vecBytes.size(), decoded.uCount, vOrigin,
                                             header.uVersion, uRead, sError)) {
          RW_LOG_ERROR(sPath, ": cell ", uCell, " ", tileSectionName(decoded.eSection), " ", decoded.uLevel,
                       ": ", sError);
          bOk = false;
        } else if (uRead != decoded.vecBytes.size()) {
          RW_ASSERT_TEXT("uReadSize == uUncompressedSize");
        }
      }
    }
  }
  if (m_editor.pEntities) m_editor.pEntities->finishLoad(bFromSnapshot && bReselect);
  return bOk;
}

} // namespace plotsmith
