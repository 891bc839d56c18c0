/*
 * Reads a prefab file into lists of entries. load brings the whole file into memory, readHeader
 * takes the version and a table of groups, and readContent then walks the groups in their fixed
 * order on the same stream. The reads go through a Cursor and report failure as false, which is
 * passed up until the content is dropped as a whole. The version decides which groups and fields
 * exist, so a reader that consumes one field too many or too few shifts everything after it.
 */
#include "terrain/PrefabFile.h"

#include "core/Log.h"
#include "core/io/BitStream.h"
#include "script/LuaVM.h"

#include <fstream>
#include <limits>

namespace terrain {

namespace {

// Bounded reads over the stream: each fails, leaving the cursor where it failed, once the data
// runs out, and no length is trusted beyond the bits that are left.
class Cursor {
public:
  // Holds a reference, so the stream must outlive the cursor. The read position belongs to the
  // stream, which lets a new Cursor carry on where an earlier one stopped.
  explicit Cursor(BitStream& stream) : m_stream(stream) {}

  bool u8(uint8_t& u) { return m_stream.Read(u); }
  bool u32(uint32_t& u) { return m_stream.Read(u); }
  bool f32(float& f) { return m_stream.Read(f); }
  bool text(uint32_t uLength, std::string& s) {
    m_stream.AlignReadToByteBoundary();
    // Checked before the string is sized, so a corrupt length cannot cause an allocation larger
    // than the data left.
    if (uLength > m_stream.GetNumberOfUnreadBits() / 8) return false;
    s.assign(uLength, '\0');
    return uLength == 0 || m_stream.ReadAlignedBytes(s.data(), uLength);
  }
  bool text32(std::string& s) {
    uint32_t uLength = 0;
    return u32(uLength) && text(uLength, s);
  }
  bool text8(std::string& s) {
    uint8_t uLength = 0;
    return u8(uLength) && text(uLength, s);
  }
  bool uuid(Uuid& uid) { return m_stream.ReadAlignedBytes(uid.m_arrBytes.data(), 16); }
  bool transform(Vec3& pos, Quat& rot, Vec3* pScale) {
    // The preset values are no rotation and a scale of one. Without pScale only seven floats are
    // consumed, and the outputs are written only after all reads succeed.
    float arr[10] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    const int iCount = pScale ? 10 : 7;
    for (int i = 0; i < iCount; ++i)
      if (!f32(arr[i])) return false;
    pos = Vec3(arr[0], arr[1], arr[2]);
    // The file stores x, y, z, w while Quat takes w first.
    rot = Quat(arr[6], arr[3], arr[4], arr[5]);
    if (pScale) *pScale = Vec3(arr[7], arr[8], arr[9]);
    return true;
  }
  // A length and that many bytes from the current bit position; none for length 0.
  bool params(std::shared_ptr<BitStream>& pOut) {
    uint32_t uLength = 0;
    if (!u32(uLength)) return false;
    if (uLength == 0) return true;
    // Bounds both the allocation and the product uLength * 8 by what the stream still holds.
    if (uLength > m_stream.GetNumberOfUnreadBits() / 8) return false;
    std::vector<uint8_t> vecBytes(uLength);
    if (!m_stream.ReadBits(vecBytes.data(), uLength * 8)) return false;
    pOut = std::make_shared<BitStream>(vecBytes.data(), uLength, true);
    return true;
  }
  bool tagList(TagList& tags) {
    uint8_t uCount = 0;
    if (!u8(uCount)) return false;
    for (uint32_t i = 0; i < uCount; ++i) {
      std::string s;
      if (!text8(s)) return false;
      // Empty tags are consumed but not kept, so a count of 3 may add fewer than three tags. Tags
      // already in the list stay.
      if (!s.empty()) tags.push_back(std::move(s));
    }
    return true;
  }
  bool skip(uint32_t uBits) {
    if (uBits > m_stream.GetNumberOfUnreadBits()) return false;
    m_stream.SetReadOffset(m_stream.GetReadOffset() + uBits);
    return true;
  }

private:
  BitStream& m_stream;
};

// readContent uses only the count and the size in bits; it finds groups by walking them in order,
// not by uPosition.
bool readGroup(Cursor& c, PrefabGroup& g) {
  return c.u32(g.uPosition) && c.u32(g.uCount) && c.u32(g.uThird) && c.u32(g.uSizeBits);
}

bool readBlueprint(Cursor& c, uint32_t uVersion, TerrainCreation& e) {
  if (!c.text32(e.pathOrJson)) return false;
  // From version 10 the tags sit between the text and the transform, so this read cannot move
  // below the next one.
  if (uVersion >= 10 && !c.tagList(e.tags)) return false;
  uint32_t uSorting = 0;
  if (!c.transform(e.pos, e.rot, nullptr) || !c.u32(uSorting)) return false;
  e.sortingIndex = int32_t(uSorting);
  return true;
}

bool readPrefab(Cursor& c, uint32_t uVersion, TerrainPrefab& e) {
  if (!c.text32(e.name)) return false;
  // Before version 5 no scale is stored, and the entry keeps its default.
  if (!c.transform(e.pos, e.rot, uVersion >= 5 ? &e.scale : nullptr)) return false;
  if (uVersion >= 10) {
    if (!c.tagList(e.tags)) return false;
  } else {
    // Older versions store all tags as one text separated by semicolons.
    std::string sTags;
    if (!c.text32(sTags)) return false;
    splitString(sTags, ';', e.tags);
  }
  return c.u32(e.flags);
}

// Tag names are stored once in a table ahead of the nodes, and each node refers to them by
// one-byte indexes. With two names in the table, indexes 1 and 0 add the second name and then the
// first, while index 2 adds nothing.
bool readNodes(Cursor& c, uint32_t uCount, std::vector<TerrainNode>& out) {
  uint8_t uTableSize = 0;
  if (!c.u8(uTableSize)) return false;
  TagList table;
  for (uint32_t i = 0; i < uTableSize; ++i) {
    std::string s;
    if (!c.text8(s)) return false;
    if (!s.empty()) table.push_back(std::move(s));
  }
  for (uint32_t n = 0; n < uCount; ++n) {
    TerrainNode& e = out.emplace_back();
    if (!c.transform(e.pos, e.rot, &e.scale)) return false;
    uint8_t uTags = 0;
    if (!c.u8(uTags)) return false;
    for (uint32_t i = 0; i < uTags; ++i) {
      uint8_t uIndex = 0;
      if (!c.u8(uIndex)) return false;
      // An index outside the table names no tag.
      if (uIndex < table.size()) e.tags.push_back(table[uIndex]);
    }
    if (!c.params(e.params)) return false;
  }
  return true;
}

bool readAsset(Cursor& c, uint32_t uVersion, TerrainAsset& e) {
  if (!c.transform(e.pos, e.rot, &e.scale) || !c.uuid(e.uuid)) return false;
  uint8_t uColors = 0;
  if (!c.u8(uColors)) return false;
  for (uint32_t i = 0; i < uColors; ++i) {
    std::string sName;
    uint32_t uColor = 0;
    if (!c.text8(sName) || !c.u32(uColor)) return false;
    e.colors.emplace(std::move(sName), uColor); // a later colour of the same name is ignored
  }
  // Versions below 9 end the entry here and leave its tags empty; decals and harvestables follow
  // the same rule.
  return uVersion < 9 || c.tagList(e.tags);
}

bool readDecal(Cursor& c, uint32_t uVersion, TerrainDecal& e) {
  uint32_t uLayer = 0;
  if (!c.transform(e.pos, e.rot, &e.scale) || !c.uuid(e.decalId) || !c.u32(e.color) || !c.u32(uLayer))
    return false;
  e.layer = int32_t(uLayer);
  return uVersion < 9 || c.tagList(e.tags);
}

bool readHarvestable(Cursor& c, uint32_t uVersion, TerrainHarvestable& e) {
  uint32_t uColor = 0;
  if (!c.transform(e.pos, e.rot, &e.scale) || !c.uuid(e.uuid) || !c.u32(uColor)) return false;
  const Color color = unpackColorRGBA(uColor);
  // The channels are repacked in another order here, whereas asset and decal colours are kept as
  // read.
  e.color = packColorABGR(color.r, color.g, color.b, color.a);
  if (!c.params(e.params)) return false;
  return uVersion < 9 || c.tagList(e.tags);
}

template <typename T, typename Fn>
bool readEntries(Cursor& c, uint32_t uCount, uint32_t uVersion, std::vector<T>& out, Fn read) {
  // Nothing is reserved from uCount: the list grows one entry at a time, so a false count fails
  // when the data runs out. The entry being read is then left half filled, and readContent
  // discards it.
  for (uint32_t i = 0; i < uCount; ++i)
    if (!read(c, uVersion, out.emplace_back())) return false;
  return true;
}

} // namespace

namespace PrefabFile {

PrefabHeader readHeader(BitStream& stream) {
  PrefabHeader header;
  Cursor c(stream);
  if (!c.u32(header.uMagic) || header.uMagic != PrefabHeader::kMagic) return header;
  // A reference, because the version is read only in the next statement and the tests below must
  // see the value from the file.
  const uint32_t& v = header.uVersion;
  bool bOk = c.u32(header.uVersion) && readGroup(c, header.blueprints) && readGroup(c, header.prefabs) &&
             readGroup(c, header.nodes);
  if (bOk && v > 2) bOk = readGroup(c, header.assets);
  if (bOk && v > 3) bOk = readGroup(c, header.decals);
  if (bOk && v > 5) bOk = readGroup(c, header.harvestables);
  // Kinematics precede voxel meshes although they need a higher version: a version 8 header goes
  // from harvestables straight to voxel meshes, a version 9 header has kinematics in between.
  if (bOk && v > 8) bOk = readGroup(c, header.kinematics);
  if (bOk && v > 7) bOk = readGroup(c, header.voxelMeshes);
  header.bValid = bOk;
  return header;
}

bool readTagList(BitStream& stream, TagList& tags) {
  Cursor c(stream);
  return c.tagList(tags);
}

// The stream must stand just behind the header, where readHeader leaves it.
bool readContent(BitStream& stream, const PrefabHeader& header, uint32_t uFilter, PrefabContent& out) {
  out = PrefabContent();
  Cursor c(stream);
  const uint32_t v = header.uVersion;
  auto group = [&](const PrefabGroup& g, uint32_t uBit, auto&& read) {
    if (!(uFilter & uBit)) return c.skip(g.uSizeBits);
    // Needed for nodes above all: readNodes reads a table size even for a count of zero, and would
    // take that byte from the next group.
    if (g.uSizeBits == 0) return true;
    return read();
  };
  bool bOk = (uFilter & PrefabContentFilter::Blueprints)
                 ? readEntries(c, header.blueprints.uCount, v, out.vecBlueprints, readBlueprint)
                 : c.skip(header.blueprints.uSizeBits);
  // Prefabs are read whatever the filter says.
  bOk = bOk && readEntries(c, header.prefabs.uCount, v, out.vecPrefabs, readPrefab);
  bOk = bOk && group(header.nodes, PrefabContentFilter::Nodes,
                     [&] { return readNodes(c, header.nodes.uCount, out.vecNodes); });
  bOk = bOk && group(header.assets, PrefabContentFilter::Assets,
                     [&] { return readEntries(c, header.assets.uCount, v, out.vecAssets, readAsset); });
  bOk = bOk && group(header.decals, PrefabContentFilter::Decals,
                     [&] { return readEntries(c, header.decals.uCount, v, out.vecDecals, readDecal); });
  bOk = bOk && group(header.harvestables, PrefabContentFilter::Harvestables, [&] {
          return readEntries(c, header.harvestables.uCount, v, out.vecHarvestables, readHarvestable);
        });
  // Kinematics share the entry layout of harvestables, hence the same reader.
  bOk = bOk && group(header.kinematics, PrefabContentFilter::Kinematics, [&] {
          return readEntries(c, header.kinematics.uCount, v, out.vecKinematics, readHarvestable);
        });
  // Callers get the complete selection or nothing, never the entries read before a failure.
  if (!bOk) out = PrefabContent();
  return bOk;
}

LoadResult load(const std::string& sFilePath, const std::string& sShownPath, uint32_t uFilter,
                PrefabContent& out) {
  out = PrefabContent();
  // Opening at the end makes tellg return the file size; the seek below goes back to the start.
  std::ifstream file(sFilePath, std::ios::binary | std::ios::ate);
  if (!file) return LoadResult::CannotOpen;
  const std::streamoff iSize = file.tellg();
  if (iSize < 0 || uint64_t(iSize) > kMaxFileBytes) {
    RW_LOG_ERROR("Invalid prefab file ", sShownPath, " (", iSize, " bytes)");
    return LoadResult::Malformed;
  }
  std::vector<uint8_t> vecBytes(static_cast<size_t>(iSize));
  file.seekg(0);
  // An empty file skips the read and is then reported as NotPrefab, since its magic number cannot
  // be read.
  if (iSize > 0 && !file.read(reinterpret_cast<char*>(vecBytes.data()), iSize)) return LoadResult::CannotOpen;
  BitStream stream(vecBytes.data(), uint32_t(vecBytes.size()), false);
  const PrefabHeader header = readHeader(stream);
  if (!header.bValid) {
    RW_LOG_ERROR("Invalid prefab file ", sShownPath);
    return LoadResult::NotPrefab;
  }
  if (!readContent(stream, header, uFilter, out)) {
    RW_LOG_ERROR("Malformed prefab file ", sShownPath, ": its entries run past its end");
    return LoadResult::Malformed;
  }
  return LoadResult::Loaded;
}

} // namespace PrefabFile

} // namespace terrain
