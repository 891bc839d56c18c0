// The bit records of the tile's entities (prefab files), both directions.
#include "PlotsmithCommon/EntityParams.h"
#include "PlotsmithCommon/EntityRecords.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "terrain/TerrainRecords.h"

#include <algorithm>

namespace plotsmith {

namespace {

// The largest count or length an 8-bit field holds. Longer lists and texts are cut to it, so a
// stored count stays equal to the items behind it; a plain cast would turn 256 into 0.
constexpr size_t kShortLimit = 255;

// ---- writing ----

void writeText32(BitStream& out, const std::string& s) {
  // The padding goes in for an empty text as well, and alignedText skips it for length 0 as well,
  // so both sides stay on the same bit.
  out.Write<uint32_t>(uint32_t(s.size()));
  out.AlignWriteToByteBoundary();
  out.WriteBytes(s.data(), uint32_t(s.size()));
}

// An 8-bit length, then the bytes on a byte boundary (where the reader looks for them).
void writeText8(BitStream& out, const std::string& s) {
  const size_t uLength = std::min(s.size(), kShortLimit);
  out.Write<uint8_t>(uint8_t(uLength));
  out.AlignWriteToByteBoundary();
  out.WriteBytes(s.data(), uint32_t(uLength));
}

void writeUuid(BitStream& out, const Uuid& uuid) {
  out.AlignWriteToByteBoundary();
  out.WriteBytes(uuid.m_arrBytes.data(), 16);
}

void writeTags(BitStream& out, const TagSet& tags) {
  // With 300 tags this writes 255, and the loop below writes the first 255 in the set's sorted
  // order.
  out.Write<uint8_t>(uint8_t(std::min(tags.size(), kShortLimit)));
  size_t uWritten = 0;
  for (const std::string& sTag : tags)
    if (uWritten++ < kShortLimit) writeText8(out, sTag);
}

// The block follows its byte size at the current bit, with no alignment call here or in
// BitIn::params; aligning on one side alone would shift everything behind it. An empty block is
// just the zero size.
void writeParams(BitStream& out, const ParamList& params, bool bOnlyExistingTargets) {
  const std::vector<uint8_t> vecBlock = paramBlockBytes(params, bOnlyExistingTargets);
  out.Write<uint32_t>(uint32_t(vecBlock.size()));
  if (!vecBlock.empty()) out.WriteBits(vecBlock.data(), uint32_t(vecBlock.size() * 8));
}

// Seven floats and no scale, the form BitIn::transform(false) reads; the scale comes back as 1.
void writePositionRotation(BitStream& out, const Transform& t) {
  const Vec3& p = t.getPosition();
  const Quat& q = t.getRotation();
  for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w})
    out.Write(f);
}

// Every entry must carry a Node payload, since the pointers are used unchecked; writeBitRecords
// filters for that.
void writeNodeSection(BitStream& out, const std::vector<const EntityCreateArgs*>& vecNodes,
                      const RecordWriteOptions& options) {
  // Tags enter in order of first appearance: nodes tagged {a, b} and {b, c} give the table a, b, c
  // and the indices 0, 1 and 1, 2.
  std::vector<std::string> vecTable;
  for (const EntityCreateArgs* pArgs : vecNodes)
    for (const std::string& sTag : pArgs->payloadAs<EntityCreateArgs::Node>()->tags)
      if (std::find(vecTable.begin(), vecTable.end(), sTag) == vecTable.end()) vecTable.push_back(sTag);
  // An index is one byte, so distinct tags past the first 255 leave the table, and the index loop
  // below skips them.
  vecTable.resize(std::min(vecTable.size(), kShortLimit));
  out.Write<uint8_t>(uint8_t(vecTable.size()));
  for (const std::string& sTag : vecTable)
    writeText8(out, sTag);
  for (const EntityCreateArgs* pArgs : vecNodes) {
    const auto& node = *pArgs->payloadAs<EntityCreateArgs::Node>();
    pArgs->transform.write(out);
    std::vector<uint8_t> vecIndices;
    for (const std::string& sTag : node.tags) {
      const auto it = std::find(vecTable.begin(), vecTable.end(), sTag);
      if (it != vecTable.end() && vecIndices.size() < kShortLimit)
        vecIndices.push_back(uint8_t(it - vecTable.begin()));
    }
    out.Write<uint8_t>(uint8_t(vecIndices.size()));
    for (uint8_t uIndex : vecIndices)
      out.Write<uint8_t>(uIndex);
    writeParams(out, node.params, options.bOnlyExistingTargets);
  }
}

// Returns false before writing a bit when the payload is of another class, so the caller's count
// matches the records in the stream. The field order has to match what readBitRecord expects for
// version 10 and up.
bool writeBitRecord(RecordKind eKind, BitStream& out, const EntityCreateArgs& args,
                    const RecordWriteOptions& options) {
  switch (eKind) {
  case RecordKind::Asset: {
    const auto* p = args.payloadAs<EntityCreateArgs::Asset>();
    if (p == nullptr) return false;
    args.transform.write(out);
    writeUuid(out, p->uuid);
    out.Write<uint8_t>(uint8_t(std::min(p->colorMap.size(), kShortLimit)));
    size_t uWritten = 0;
    for (const auto& [sKey, uColor] : p->colorMap) {
      // The post-increment lets 255 entries through and stops at the 256th, in agreement with the
      // count above.
      if (uWritten++ == kShortLimit) break;
      writeText8(out, sKey);
      out.Write<uint32_t>(uColor);
    }
    writeTags(out, p->tags);
    return true;
  }
  case RecordKind::Harvestable: {
    const auto* p = args.payloadAs<EntityCreateArgs::Harvestable>();
    if (p == nullptr) return false;
    args.transform.write(out);
    writeUuid(out, p->uuid);
    // readBitRecord applies the same swap, so it has to stay on both sides or on neither.
    out.Write<uint32_t>(terrain::swapColorOrder(p->color));
    // Harvestables pass true whatever options.bOnlyExistingTargets says; node records follow the
    // option.
    writeParams(out, p->params, true);
    writeTags(out, p->tags);
    return true;
  }
  case RecordKind::Blueprint: {
    const auto* p = args.payloadAs<EntityCreateArgs::Blueprint>();
    if (p == nullptr) return false;
    // The tags follow the text: where the game's prefab reader looks for them.
    writeText32(out, contentDataPath(p->pathOrJson, options.sContentRoot));
    writeTags(out, p->tags);
    writePositionRotation(out, args.transform);
    out.Write<int32_t>(p->sortingIndex);
    return true;
  }
  case RecordKind::Prefab: {
    const auto* p = args.payloadAs<EntityCreateArgs::Prefab>();
    if (p == nullptr) return false;
    if (p->path.empty() || p->path[0] != '$') RW_ASSERT_TEXT("sPrefabPath[0] == '$'");
    // The path stands for the contents: the children are not written, and the reader builds the
    // prefab with an empty child list.
    writeText32(out, contentDataPath(p->path, options.sContentRoot));
    args.transform.write(out);
    writeTags(out, p->tags);
    out.Write<uint32_t>(p->flags);
    return true;
  }
  case RecordKind::Decal: {
    const auto* p = args.payloadAs<EntityCreateArgs::Decal>();
    if (p == nullptr) return false;
    args.transform.write(out);
    // decalIndex is a place in the decal directory, so the record holds the decal's uuid, which
    // the reader turns back into an index. Without a directory or its uuidOf, a default Uuid is
    // stored.
    writeUuid(out, options.pDecals != nullptr && options.pDecals->uuidOf
                       ? options.pDecals->uuidOf(p->decalIndex)
                       : Uuid());
    out.Write<uint32_t>(p->color);
    out.Write<uint32_t>(p->layer);
    writeTags(out, p->tags);
    return true;
  }
  case RecordKind::VoxelMesh: {
    const auto* p = args.payloadAs<EntityCreateArgs::VoxelMesh>();
    if (p == nullptr) return false;
    args.transform.write(out);
    writeUuid(out, p->uuid);
    out.Write<int32_t>(p->priority);
    out.Write<int32_t>(p->material);
    // A single bit, so the blur mode behind it starts mid-byte; the reader has to use bit() here,
    // not a byte-wide value.
    out.WriteBool(p->subtractive);
    out.Write<int32_t>(p->blurMode);
    return true;
  }
  case RecordKind::Node:
    return false;
  }
  return false;
}

// ---- reading ----

// Bounded reads: the first one that runs out of bits sticks.
class BitIn {
public:
  explicit BitIn(BitStream& stream) : m_stream(stream) {}
  bool ok() const { return m_bOk; }
  void fail() { m_bOk = false; }
  // After a failure nothing more is read and the result is a value-initialised T. Callers can
  // therefore read a whole record and check ok() once at the end.
  template <typename T> T value() {
    T v{};
    if (m_bOk && !m_stream.Read(v)) m_bOk = false;
    return v;
  }
  bool bit() {
    bool b = false;
    if (m_bOk && !m_stream.ReadBit(b)) m_bOk = false;
    return b;
  }
  std::string alignedText(uint32_t uLength) {
    std::string s;
    m_stream.AlignReadToByteBoundary();
    // The length is checked against the bytes left before memory is taken for it: with 40 unread
    // bits, 5 passes and 6 fails. A length that text32 or text8 failed to read is caught here too.
    if (!m_bOk || uLength > m_stream.GetNumberOfUnreadBits() / 8) {
      m_bOk = false;
      return s;
    }
    s.assign(uLength, '\0');
    if (uLength != 0 && !m_stream.ReadAlignedBytes(s.data(), uLength)) m_bOk = false;
    return s;
  }
  std::string text32() { return alignedText(value<uint32_t>()); }
  std::string text8() { return alignedText(value<uint8_t>()); }
  Uuid uuid() {
    Uuid u;
    const std::string s = alignedText(16);
    if (m_bOk) std::copy(s.begin(), s.end(), u.m_arrBytes.begin());
    return u;
  }
  Transform transform(bool bScale) {
    // Without a stored scale the last three stay 1; element 6 is the rotation's w.
    float arr[10] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    for (int i = 0; i < (bScale ? 10 : 7); ++i)
      arr[i] = value<float>();
    // The stored order is x, y, z, w, while Quat takes w first. The rotation is rebuilt from Euler
    // angles, so it need not equal the stored floats bit for bit.
    return Transform(Vec3(arr[0], arr[1], arr[2]),
                     eulerToQuat(quatToEuler(Quat(arr[6], arr[3], arr[4], arr[5]))),
                     Vec3(arr[7], arr[8], arr[9]));
  }
  TagSet tags() {
    TagSet set;
    const uint8_t uCount = value<uint8_t>();
    for (uint8_t u = 0; u < uCount && m_bOk; ++u) {
      std::string s = text8();
      if (!s.empty()) set.insert(std::move(s));
    }
    return set;
  }
  ParamList params() {
    const uint32_t uSize = value<uint32_t>();
    if (!m_bOk || uSize == 0) return {};
    // Checked before allocating; the bound also keeps uSize * 8 from wrapping below.
    if (uSize > m_stream.GetNumberOfUnreadBits() / 8) {
      m_bOk = false;
      return {};
    }
    std::vector<uint8_t> vecBytes(uSize);
    if (!m_stream.ReadBits(vecBytes.data(), uSize * 8)) {
      m_bOk = false;
      return {};
    }
    // The block is parsed in a stream of its own, so the outer stream moves on by exactly uSize
    // bytes however much of them the parser uses.
    BitStream block(vecBytes.data(), uSize, true);
    bool bDamaged = false;
    ParamList params = readParamBlock(block, &bDamaged);
    if (bDamaged) m_bOk = false;
    return params;
  }

private:
  BitStream& m_stream;
  bool m_bOk = true;
};

// True means that the kind has a single-record form, not that the read went well: the caller must
// check in.ok() too. Fields go into locals first because C++ leaves the evaluation order of call
// arguments open, and the reads must follow the stream.
bool readBitRecord(RecordKind eKind, BitIn& in, const RecordReadContext& context, EntityCreateArgs& out) {
  const uint32_t v = context.uVersion;
  switch (eKind) {
  case RecordKind::Asset: {
    const Transform transform = in.transform(true);
    const Uuid uuid = in.uuid();
    ColorMap colors;
    const uint8_t uColors = in.value<uint8_t>();
    for (uint8_t u = 0; u < uColors && in.ok(); ++u) {
      std::string sKey = in.text8();
      const uint32_t uColor = in.value<uint32_t>();
      colors.emplace(std::move(sKey), uColor); // the first of a key twice is kept
    }
    // A version 8 asset has no tags in its record, so nothing is read for them; reading a count
    // here would eat into the next record.
    const TagSet tags = v >= 9 ? in.tags() : TagSet();
    out = EntityCreateArgs::makeAsset(uuid, transform, colors, tags);
    return true;
  }
  case RecordKind::Harvestable: {
    const Transform transform = in.transform(true);
    const Uuid uuid = in.uuid();
    const uint32_t uColor = terrain::swapColorOrder(in.value<uint32_t>());
    const ParamList params = v >= 7 ? in.params() : ParamList();
    const TagSet tags = v >= 9 ? in.tags() : TagSet();
    out = EntityCreateArgs::makeHarvestable(uuid, transform, uColor, params, tags);
    return true;
  }
  case RecordKind::Blueprint: {
    const std::string sText = in.text32();
    const TagSet tags = v >= 10 ? in.tags() : TagSet();
    const Transform transform = in.transform(false);
    const int32_t iSorting = in.value<int32_t>();
    out =
        EntityCreateArgs::makeBlueprint(transform, blueprintRecordText(sText, context, true), iSorting, tags);
    return true;
  }
  case RecordKind::Prefab: {
    const std::string sPath = in.text32();
    const Transform transform = in.transform(v >= 5);
    // Before version 10 a prefab's tags are one text with a 32-bit length. It has to be read even
    // when empty, or the flags would be taken from its bits.
    const TagSet tags = v >= 10 ? in.tags() : splitTagText(in.text32());
    const uint32_t uFlags = in.value<uint32_t>();
    out = EntityCreateArgs::makePrefab(contentPath(sPath, context), transform, {}, tags, uFlags);
    return true;
  }
  case RecordKind::Decal: {
    const Transform transform = in.transform(true);
    const Uuid uuid = in.uuid();
    const uint32_t uColor = in.value<uint32_t>();
    const uint32_t uLayer = in.value<uint32_t>();
    const TagSet tags = v >= 9 ? in.tags() : TagSet();
    // Leaves before the lookup, so a truncated record neither trips the assertion nor logs a
    // missing decal; the caller drops it because ok() is false.
    if (!in.ok()) return true;
    uint32_t uIndex = 0;
    const DecalDirectory* pDecals = context.pDecals;
    if (pDecals == nullptr || pDecals->bEmpty) RW_ASSERT_TEXT("m_uDecalsSize != 0");
    const int64_t iIndex = pDecals != nullptr && pDecals->indexOf ? pDecals->indexOf(uuid) : -1;
    if (iIndex >= 0)
      uIndex = uint32_t(iIndex);
    else
      RW_LOG_ERROR("No decal found for hash {", uuid.toString(), "} defaulting to decal at index 0");
    out = EntityCreateArgs::makeDecal(transform, uColor, uIndex, uLayer, tags);
    return true;
  }
  case RecordKind::VoxelMesh: {
    const Transform transform = in.transform(true);
    const Uuid uuid = in.uuid();
    const int32_t iPriority = in.value<int32_t>();
    const int32_t iMaterial = in.value<int32_t>();
    const bool bSubtractive = in.bit();
    const int32_t iBlur = in.value<int32_t>();
    // The last argument turns takeSettingsFromAsset off, so the stored settings apply.
    out = EntityCreateArgs::makeVoxelMesh(uuid, transform, iPriority, iMaterial, bSubtractive, iBlur, false);
    return true;
  }
  case RecordKind::Node:
    return false;
  }
  return false;
}

void readNodeSection(BitIn& in, uint32_t uCount, std::vector<EntityCreateArgs>& out, uint32_t& uFailed) {
  std::vector<std::string> vecTable;
  const uint8_t uTags = in.value<uint8_t>();
  // Empty texts stay in the table, unlike in tags(), because the indices count positions.
  for (uint8_t u = 0; u < uTags && in.ok(); ++u)
    vecTable.push_back(in.text8());
  for (uint32_t u = 0; u < uCount && in.ok(); ++u) {
    // Set before reading, so a failure names this node. If the tag table itself fails, the loop is
    // skipped and the value stays 0, reported as record 1.
    uFailed = u;
    const Transform transform = in.transform(true);
    std::vector<std::string> vecNodeTags;
    const uint8_t uIndices = in.value<uint8_t>();
    for (uint8_t t = 0; t < uIndices && in.ok(); ++t) {
      const uint8_t uIndex = in.value<uint8_t>();
      if (in.ok() && uIndex >= vecTable.size()) in.fail();
      if (in.ok()) vecNodeTags.push_back(vecTable[uIndex]);
    }
    const ParamList params = in.params();
    if (in.ok()) out.push_back(EntityCreateArgs::makeNode(transform, vecNodeTags, params));
  }
}

} // namespace

// Returns the number of records written. The stream does not hold it, so the caller has to keep it
// and pass it to readBitRecords as uCount.
uint32_t writeBitRecords(RecordKind eKind, BitStream& out, const std::vector<EntityCreateArgs>& vecArgs,
                         const RecordWriteOptions& options) {
  std::vector<const EntityCreateArgs*> vecKept;
  // keep gets a default Entity, also when reached through the entity overload below, so a filter
  // has to judge by the arguments.
  for (const EntityCreateArgs& args : vecArgs)
    if (!options.keep || options.keep(Entity(), args)) vecKept.push_back(&args);
  if (eKind == RecordKind::Node) {
    std::vector<const EntityCreateArgs*> vecNodes;
    for (const EntityCreateArgs* pArgs : vecKept)
      if (pArgs->payloadAs<EntityCreateArgs::Node>() != nullptr) vecNodes.push_back(pArgs);
    // No nodes means no bits, not even an empty tag table; readBitRecords likewise consumes
    // nothing for a count of 0.
    if (!vecNodes.empty()) writeNodeSection(out, vecNodes, options);
    return uint32_t(vecNodes.size());
  }
  uint32_t uCount = 0;
  for (const EntityCreateArgs* pArgs : vecKept)
    if (writeBitRecord(eKind, out, *pArgs, options)) ++uCount;
  return uCount;
}

uint32_t writeBitRecords(RecordKind eKind, BitStream& out, const std::vector<Entity>& vecEntities,
                         const RecordWriteOptions& options) {
  std::vector<EntityCreateArgs> vecArgs;
  vecArgs.reserve(vecEntities.size());
  for (const Entity& entity : vecEntities) {
    EntityCreateArgs args;
    // Entities without a type, or whose type declines, are left out and not counted in the result.
    if (entity.type != nullptr && entity.type->makeRecordArgs(entity.id, args)) {
      args.id = entity.id;
      vecArgs.push_back(std::move(args));
    }
  }
  return writeBitRecords(eKind, out, vecArgs, options);
}

// All or nothing: records gather in a local list and reach vecOut only when the whole batch was
// read. On failure vecOut is unchanged and the read offset goes back to where it was.
bool readBitRecords(RecordKind eKind, std::vector<EntityCreateArgs>& vecOut, BitStream& in, uint32_t uCount,
                    const RecordReadContext& context) {
  if (uCount == 0) return true;
  const uint32_t uStart = in.GetReadOffset();
  BitIn cursor(in);
  std::vector<EntityCreateArgs> vecRead;
  // Bounded by the data left, so a damaged count cannot force a huge allocation: a billion records
  // with 640 unread bits reserve 640 / 64 + 1 = 11.
  vecRead.reserve(std::min<size_t>(uCount, in.GetNumberOfUnreadBits() / 64 + 1));
  uint32_t uFailed = 0;
  if (eKind == RecordKind::Node) {
    readNodeSection(cursor, uCount, vecRead, uFailed);
  } else {
    for (uint32_t u = 0; u < uCount && cursor.ok(); ++u) {
      uFailed = u;
      EntityCreateArgs args;
      if (readBitRecord(eKind, cursor, context, args) && cursor.ok()) vecRead.push_back(std::move(args));
    }
  }
  if (!cursor.ok()) {
    RW_LOG_ERROR("Record ", uFailed + 1, " of the ", uCount, " ", recordKindName(eKind), " records of '",
                 context.sSource, "' runs past its data or is damaged; none of them is loaded");
    in.SetReadOffset(uStart);
    return false;
  }
  vecOut.insert(vecOut.end(), std::make_move_iterator(vecRead.begin()),
                std::make_move_iterator(vecRead.end()));
  return true;
}

} // namespace plotsmith
