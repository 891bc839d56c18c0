/*
 * Turns an MCO into a flat byte payload and back, and keeps that payload in a cache file named
 * after the mesh path and flag word. write serialises and hands the bytes to GenericCache with a
 * 12-byte header; read rebuilds the same name and header, fetches the payload and deserialises it
 * into a new MCO. serialize and deserialize must mirror each other field by field, because the
 * payload carries no tags. A change of layout therefore needs a new kVersion, which the header
 * carries, so that older files are not taken for the new layout.
 */
#include "Resources/MeshCache.h"

#include "Resources/MeshVertexFormat.h"

#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "core/io/GenericCache.h"

#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Counts and single floats go out big-endian, while raw copies blocks in the machine's own byte
// order. A payload mixes both, so Reader must use the matching call for each field.
class Writer {
public:
  void u32(uint32_t u) {
    const uint8_t b[4] = {uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
    m_vec.insert(m_vec.end(), b, b + 4);
  }
  void f32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    u32(u);
  }
  // Two length bytes, high first, then the characters without a terminator: a name of 300
  // characters starts with 1 and 44. Longer names are cut to kMaxNameLength because Reader::name
  // refuses them, and the whole payload with them.
  void name(const std::string& s) {
    const size_t uLength = std::min<size_t>(s.size(), MCO::kMaxNameLength);
    m_vec.push_back(uint8_t(uLength >> 8));
    m_vec.push_back(uint8_t(uLength));
    m_vec.insert(m_vec.end(), s.begin(), s.begin() + std::ptrdiff_t(uLength));
  }
  void raw(const void* p, size_t u) {
    const auto* pBytes = static_cast<const uint8_t*>(p);
    m_vec.insert(m_vec.end(), pBytes, pBytes + u);
  }
  // 64 bytes in reverse order: the floats last first, each big-endian.
  void matrix(const McoMatrix& m) {
    uint8_t b[64];
    std::memcpy(b, m.data(), 64);
    std::reverse(b, b + 64);
    raw(b, 64);
  }
  std::vector<uint8_t> m_vec;
};

// Reads from memory it does not own. Each call checks the bytes left before touching them and
// returns false when they run out; m_uAt never passes m_uSize, so m_uSize - m_uAt cannot wrap.
class Reader {
public:
  Reader(const uint8_t* p, size_t u) : m_p(p), m_uSize(u) {}
  bool u32(uint32_t& u) {
    if (!has(4)) return false;
    u = uint32_t(m_p[m_uAt]) << 24 | uint32_t(m_p[m_uAt + 1]) << 16 | uint32_t(m_p[m_uAt + 2]) << 8 |
        m_p[m_uAt + 3];
    m_uAt += 4;
    return true;
  }
  bool f32(float& f) {
    uint32_t u = 0;
    if (!u32(u)) return false;
    std::memcpy(&f, &u, 4);
    return true;
  }
  bool name(std::string& s) {
    if (!has(2)) return false;
    const size_t uLength = size_t(m_p[m_uAt]) << 8 | m_p[m_uAt + 1];
    m_uAt += 2;
    if (uLength > MCO::kMaxNameLength || !has(uLength)) return false;
    s.assign(reinterpret_cast<const char*>(m_p + m_uAt), uLength);
    m_uAt += uLength;
    return true;
  }
  // A count of items of at least uMinBytes each must fit what is left.
  bool count(uint32_t& u, size_t uMinBytes) { return u32(u) && uint64_t(u) * uMinBytes <= m_uSize - m_uAt; }
  // The size is worked out in 64 bits and held against the bytes left before the resize, so a
  // damaged count fails here instead of asking for a huge allocation. Ten hull points of 12 bytes
  // give 120 bytes, or 30 floats.
  template <typename T> bool raw(std::vector<T>& vec, uint64_t uItems, size_t uItemBytes) {
    const uint64_t uBytes = uItems * uItemBytes;
    if (uBytes > m_uSize - m_uAt || uBytes % sizeof(T) != 0) return false;
    vec.resize(size_t(uBytes / sizeof(T)));
    if (uBytes) std::memcpy(vec.data(), m_p + m_uAt, size_t(uBytes));
    m_uAt += size_t(uBytes);
    return true;
  }
  // Reversing the 64 bytes a second time restores the order Writer::matrix started from.
  bool matrix(McoMatrix& m) {
    if (!has(64)) return false;
    uint8_t b[64];
    std::memcpy(b, m_p + m_uAt, 64);
    std::reverse(b, b + 64);
    std::memcpy(m.data(), b, 64);
    m_uAt += 64;
    return true;
  }
  bool atEnd() const { return m_uAt == m_uSize; }

private:
  bool has(size_t u) const { return u <= m_uSize - m_uAt; }
  const uint8_t* m_p;
  size_t m_uSize;
  size_t m_uAt = 0;
};

bool isOrdinaryMiss(uint32_t uCode) {
  return uCode == GenericCache::CannotOpen || uCode == GenericCache::WrongVersion ||
         uCode == GenericCache::KeyDiffers || uCode == 11 || uCode == GenericCache::SourceChanged;
}

// "$*/Mesh/*.mco": the pieces in order.
bool isMeshCacheName(std::string s) {
  // Each search starts behind the piece before it, so "$CACHE_DATA/Mesh/box.mco" passes, but a
  // name whose only ".mco" stands ahead of "/Mesh/" does not.
  std::replace(s.begin(), s.end(), '\\', '/');
  size_t uAt = 0;
  for (const char* szPiece : {"$", "/Mesh/", ".mco"}) {
    const size_t uFound = s.find(szPiece, uAt);
    if (uFound == std::string::npos) return false;
    uAt = uFound + std::strlen(szPiece);
  }
  return true;
}

} // namespace

// Version in bytes 0 to 3, flag word in bytes 4 to 11, both low byte first. Version 11 with flags
// 0x102 gives 0B 00 00 00 02 01 00 00 00 00 00 00.
void MCO::makeHeader(uint8_t (&header)[12], uint64_t uFlags) {
  for (int i = 0; i < 4; ++i)
    header[i] = uint8_t(kVersion >> (8 * i));
  for (int i = 0; i < 8; ++i)
    header[4 + i] = uint8_t(uFlags >> (8 * i));
}

// The folder lies under the path's content key when that key starts with $CONTENT_, else under
// $CACHE_DATA. The hash in the name covers flag word and path, which keeps apart meshes of the
// same stem and one mesh imported under two flag words.
std::string MCO::getCacheFileName(uint64_t uFlags, const std::string& sPath) {
  std::string sDirectory = "$CACHE_DATA/Mesh/";
  std::string sKey;
  if (DirectoryManager::getContentKeyForPath(sPath, sKey) && sKey.rfind("$CONTENT_", 0) == 0)
    sDirectory = sKey + "/Cache/Mesh/";
  uint8_t flagBytes[8];
  for (int i = 0; i < 8; ++i)
    flagBytes[i] = uint8_t(uFlags >> (8 * i));
  uint64_t h = XXH3_64bits(flagBytes, 8);
  // The path as given, letter case and all: the mesh's resource key tells paths of another case
  // apart, as the file system does, so two such meshes must not share (and overwrite) one entry.
  if (!sPath.empty()) h = XXH3_64bits_withSeed(sPath.data(), sPath.size(), h);
  std::string sSlashed = sPath;
  std::replace(sSlashed.begin(), sSlashed.end(), '\\', '/');
  std::string sStem;
  const size_t uSlash = sSlashed.rfind('/');
  if (uSlash == std::string::npos) {
    sStem = sSlashed.substr(0, sSlashed.rfind('.'));
  } else {
    // The dot counts only when a character stands between it and the last slash: "a/box.mesh" and
    // "a.b/box" both give "box", while "a/.mesh" keeps ".mesh".
    const size_t uDot = sSlashed.rfind('.');
    sStem = (uDot != std::string::npos && uDot >= uSlash + 2) ? sSlashed.substr(uSlash + 1, uDot - uSlash - 1)
                                                              : sSlashed.substr(uSlash + 1);
  }
  static const char* const szDigits = "0123456789ABCDEF";
  std::string sName = sDirectory + sStem + "_";
  // Low byte of the hash first: 0x0123456789ABCDEF is written as EFCDAB8967452301.
  for (int i = 0; i < 8; ++i) {
    const uint8_t uByte = uint8_t(h >> (8 * i));
    sName += szDigits[uByte >> 4];
    sName += szDigits[uByte & 15];
  }
  return sName + ".mco";
}

// The byte sizes of the vertex, index and hull blocks are not stored. deserialize derives them
// from the counts, the index width and the flag word, so each vector must hold exactly what its
// count says.
std::vector<uint8_t> MCO::serialize() const {
  Writer w;
  w.u32(m_uMeshSource);
  w.u32(uint32_t(m_vecMeshes.size()));
  w.u32(uint32_t(m_vecBones.size()));
  w.u32(uint32_t(m_vecNodes.size()));
  w.u32(uint32_t(m_vecAnimations.size()));
  for (const McoMesh& mesh : m_vecMeshes) {
    w.name(mesh.sName);
    w.u32(mesh.uVertexCount);
    w.u32(mesh.uIndexCount);
    w.u32(mesh.uPositionIndexCount);
    w.u32(mesh.u32BitIndices);
    w.u32(mesh.uHullPointCount);
    w.u32(mesh.uHullValue);
    for (int i = 0; i < 3; ++i)
      w.f32(mesh.bounds.m_min[i]);
    for (int i = 0; i < 3; ++i)
      w.f32(mesh.bounds.m_max[i]);
    w.raw(mesh.vecVertices.data(), mesh.vecVertices.size());
    w.raw(mesh.vecIndices.data(), mesh.vecIndices.size());
    w.raw(mesh.vecPositionIndices.data(), mesh.vecPositionIndices.size());
    w.raw(mesh.vecHull.data(), mesh.vecHull.size() * 4);
  }
  for (const McoBone& bone : m_vecBones) {
    w.name(bone.sName);
    w.matrix(bone.matrix);
    w.u32(bone.uChildCount);
  }
  for (const McoNode& node : m_vecNodes) {
    w.name(node.sName);
    w.matrix(node.matrix);
  }
  for (const McoAnimation& animation : m_vecAnimations) {
    w.name(animation.sName);
    w.f32(animation.fDuration);
    w.u32(uint32_t(animation.vecChannels.size()));
    // Each key list stores one count, that of its times; the values must hold 3, 4 and 3 floats
    // per time for position, rotation and scale.
    for (const McoChannel& c : animation.vecChannels) {
      w.name(c.sName);
      w.u32(uint32_t(c.vecPositionTimes.size()));
      w.raw(c.vecPositionTimes.data(), c.vecPositionTimes.size() * 4);
      w.raw(c.vecPositions.data(), c.vecPositions.size() * 4);
      w.u32(uint32_t(c.vecRotationTimes.size()));
      w.raw(c.vecRotationTimes.data(), c.vecRotationTimes.size() * 4);
      w.raw(c.vecRotations.data(), c.vecRotations.size() * 4);
      w.u32(uint32_t(c.vecScaleTimes.size()));
      w.raw(c.vecScaleTimes.data(), c.vecScaleTimes.size() * 4);
      w.raw(c.vecScales.data(), c.vecScales.size() * 4);
    }
  }
  return std::move(w.m_vec);
}

// m_uFlags must be set before the call, since the vertex size comes from it. A false result leaves
// the object partly filled, to be thrown away as read does.
bool MCO::deserialize(const uint8_t* pData, size_t uSize) {
  Reader r(pData, uSize);
  const uint32_t uVertexSize = MeshVertexFormat::getVertexFormat(m_uFlags, nullptr);
  uint32_t uMeshes = 0, uBones = 0, uNodes = 0, uAnimations = 0;
  // The smallest records: a sub-mesh 2 + 6 x 4 + 24 bytes, a bone 2 + 64 + 4, a node 2 + 64, an
  // animation 2 + 8.
  if (!r.u32(m_uMeshSource) || !r.count(uMeshes, 50) || !r.count(uBones, 70) || !r.count(uNodes, 66) ||
      !r.count(uAnimations, 10))
    return false;
  m_vecMeshes.assign(uMeshes, {});
  for (McoMesh& mesh : m_vecMeshes) {
    if (!r.name(mesh.sName) || !r.u32(mesh.uVertexCount) || !r.u32(mesh.uIndexCount) ||
        !r.u32(mesh.uPositionIndexCount) || !r.u32(mesh.u32BitIndices) || !r.u32(mesh.uHullPointCount) ||
        !r.u32(mesh.uHullValue) || mesh.u32BitIndices > 1)
      return false;
    for (int i = 0; i < 3; ++i)
      if (!r.f32(mesh.bounds.m_min[i])) return false;
    for (int i = 0; i < 3; ++i)
      if (!r.f32(mesh.bounds.m_max[i])) return false;
    // The payload holds only the two corners of the box, so the state is set here.
    mesh.bounds.m_uState = Aabb::Finite;
    const size_t uWidth = mesh.u32BitIndices ? 4 : 2;
    if (!r.raw(mesh.vecVertices, mesh.uVertexCount, uVertexSize) ||
        !r.raw(mesh.vecIndices, mesh.uIndexCount, uWidth) ||
        !r.raw(mesh.vecPositionIndices, mesh.uPositionIndexCount, uWidth) ||
        !r.raw(mesh.vecHull, mesh.uHullPointCount, 12))
      return false;
    // Indices must stay inside their sub-mesh's vertices.
    for (const std::vector<uint8_t>* pList : {&mesh.vecIndices, &mesh.vecPositionIndices})
      for (size_t i = 0; i < pList->size(); i += uWidth) {
        // Starts at 0 because a 16-bit index fills only two of the four bytes. In a sub-mesh of 4
        // vertices index 3 passes and 4 fails.
        uint32_t uIndex = 0;
        std::memcpy(&uIndex, pList->data() + i, uWidth);
        if (uIndex >= mesh.uVertexCount) return false;
      }
  }
  m_vecBones.assign(uBones, {});
  for (McoBone& bone : m_vecBones)
    if (!r.name(bone.sName) || !r.matrix(bone.matrix) || !r.u32(bone.uChildCount) ||
        bone.uChildCount > uBones)
      return false;
  m_vecNodes.assign(uNodes, {});
  for (McoNode& node : m_vecNodes)
    if (!r.name(node.sName) || !r.matrix(node.matrix)) return false;
  m_vecAnimations.assign(uAnimations, {});
  for (McoAnimation& animation : m_vecAnimations) {
    uint32_t uChannels = 0;
    if (!r.name(animation.sName) || !r.f32(animation.fDuration) || !r.count(uChannels, 14)) return false;
    animation.vecChannels.assign(uChannels, {});
    for (McoChannel& c : animation.vecChannels) {
      // Reused for the three key lists. The minimum sizes cover a time and its value: 4 + 12 bytes
      // for position and scale, 4 + 16 for rotation.
      uint32_t uCount = 0;
      if (!r.name(c.sName) || !r.count(uCount, 16) || !r.raw(c.vecPositionTimes, uCount, 4) ||
          !r.raw(c.vecPositions, uCount, 12) || !r.count(uCount, 20) ||
          !r.raw(c.vecRotationTimes, uCount, 4) || !r.raw(c.vecRotations, uCount, 16) ||
          !r.count(uCount, 16) || !r.raw(c.vecScaleTimes, uCount, 4) || !r.raw(c.vecScales, uCount, 12))
        return false;
    }
  }
  return r.atEnd();
}

bool MCO::write(MCO& mco, const std::string& sPath) {
  const std::vector<uint8_t> vecPayload = mco.serialize();
  const std::string sName = getCacheFileName(mco.m_uFlags, sPath);
  if (!isMeshCacheName(sName)) {
    RW_LOG_ERROR("Failed to write mesh cache file:", sName, " the locations is invalid! ");
    return false;
  }
  uint8_t header[12];
  makeHeader(header, mco.m_uFlags);
  uint32_t uHash = 0;
  if (!GenericCache::write(sName, sPath, header, 12, vecPayload.data(), uint32_t(vecPayload.size()), uHash)) {
    RW_LOG_ERROR("Failed to create mesh cache:", sName, " with size: ", vecPayload.size(),
                 " for mesh: ", sPath);
    return false;
  }
  mco.m_uSourceHash = uHash;
  return true;
}

std::unique_ptr<MCO> MCO::read(const std::string& sPath, uint64_t uFlags) {
  uint8_t header[12];
  makeHeader(header, uFlags);
  uint8_t* pPayload = nullptr;
  uint32_t uSize = 0, uHash = 0;
  const uint32_t uCode =
      GenericCache::read(getCacheFileName(uFlags, sPath), sPath, header, 12, pPayload, uSize, uHash);
  if (uCode == GenericCache::Success) {
    auto pMco = std::make_unique<MCO>(uFlags);
    pMco->m_uSourceHash = uHash;
    const bool bOk = pMco->deserialize(pPayload, uSize);
    // deserialize has copied what it keeps, so the buffer is released whether it succeeded or not.
    std::free(pPayload);
    if (bOk) return pMco;
    RW_LOG_ERROR("Failed to deserialize cache for mesh:", sPath);
    return nullptr;
  }
  // MeshResource::load answers a null result with a fresh import, so an ordinary miss is only
  // noted, while other codes go to the error log.
  const std::string sText = UTILS::concat("Path: '", sPath, "' Flags:", uFlags, "' error code: ", uCode);
  if (isOrdinaryMiss(uCode))
    RW_LOG_COLOUR(8, UTILS::LogFlag::Default, "Mesh cache miss! ", sText);
  else
    RW_LOG_ERROR_ONCE("Mesh cache failed! ", sText);
  return nullptr;
}
