// The byte records of the tile's entities (tile cells, undo images), both directions.
#include "PlotsmithCommon/EntityRecords.h"

#include "PlotsmithCommon/EditorConfirm.h"
#include "PlotsmithCommon/EntityParams.h"
#include "PlotsmithCommon/TileWriter.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileUtil.h"
#include "editor/DataLibrary.h"
#include "terrain/ByteCursor.h"
#include "terrain/TerrainRecords.h"

#include <algorithm>
#include <cstring>

namespace plotsmith {

namespace {

// A stored count or length is 8 bits: longer lists and texts are cut, so the record stays readable.
constexpr size_t kShortLimit = 255;

// This only logs; the callers do the cutting.
void warnCut(const char* szWhat, size_t uSize) {
  RW_LOG_WARNING("Only the first 255 of ", uSize, " ", szWhat, " are saved");
}

// ---- writing ----

class ByteOut {
public:
  // The writer appends to the caller's vector and keeps a reference to it, so the vector has to
  // outlive the writer.
  explicit ByteOut(std::vector<uint8_t>& out) : m_out(out) {}
  void bytes(const void* p, size_t u) {
    const auto* pBytes = static_cast<const uint8_t*>(p);
    m_out.insert(m_out.end(), pBytes, pBytes + u);
  }
  // The value's memory is copied as it is, so the type fixes the stored width and T must be a
  // plain type. That is why counts are cast at the call, as in uint8_t(uLength).
  template <typename T> void value(const T& v) { bytes(&v, sizeof(T)); }
  void vec3(const Vec3& v) {
    // The components go through an array so that exactly 12 bytes are stored, whatever the layout
    // of Vec3 is.
    const float arr[3] = {v.x, v.y, v.z};
    bytes(arr, sizeof(arr));
  }
  void quat(const Quat& q) {
    const float arr[4] = {q.x, q.y, q.z, q.w};
    bytes(arr, sizeof(arr));
  }
  void transform(const Transform& t, const Vec3& vOrigin) {
    // Positions are stored relative to the origin, which storedTransform adds back on reading.
    // With rotation and scale the record takes 12 + 16 + 12 = 40 bytes.
    vec3(t.getPosition() - vOrigin);
    quat(t.getRotation());
    vec3(t.getScale());
  }
  void shortTransform(const Transform& t, const Vec3& vOrigin) {
    // Without the scale this takes 28 bytes; readShortTransform supplies a scale of 1.
    vec3(t.getPosition() - vOrigin);
    quat(t.getRotation());
  }
  void uuid(const Uuid& u) { bytes(u.m_arrBytes.data(), 16); }
  void longText(const std::string& s) {
    // The length takes four bytes here, so long paths and inline blueprint texts are stored uncut.
    value(uint32_t(s.size()));
    bytes(s.data(), s.size());
  }
  void shortText(const std::string& s) {
    if (s.size() > kShortLimit) warnCut("bytes of a tag", s.size());
    // Count and bytes are both taken from the cut length, otherwise the reader would lose its
    // place. A text of 300 bytes is stored as the number 255 and its first 255 bytes.
    const size_t uLength = std::min(s.size(), kShortLimit);
    value(uint8_t(uLength));
    bytes(s.data(), uLength);
  }
  void tags(const TagSet& tags) {
    if (tags.size() > kShortLimit) warnCut("tags", tags.size());
    // The count goes out before the tags, so the loop below must write exactly as many: of 300
    // tags it writes 255 and passes over the rest.
    value(uint8_t(std::min(tags.size(), kShortLimit)));
    size_t uWritten = 0;
    for (const std::string& sTag : tags)
      if (uWritten++ < kShortLimit) shortText(sTag);
  }
  void params(const ParamList& params, bool bOnlyExistingTargets) {
    const std::vector<uint8_t> vecBlock = paramBlockBytes(params, bOnlyExistingTargets);
    // The size in front of the block lets ByteIn::params step over it without understanding its
    // entries. An empty list is stored as size 0 alone.
    value(uint32_t(vecBlock.size()));
    bytes(vecBlock.data(), vecBlock.size());
  }

private:
  std::vector<uint8_t>& m_out;
};

TagSet withInherited(const TagSet& own, uint32_t uId, const RecordWriteOptions& options) {
  // Without an inherited set for this id the entity's own tags are written as they are.
  if (options.pInheritedTags == nullptr) return own;
  const auto it = options.pInheritedTags->find(uId);
  if (it == options.pInheritedTags->end()) return own;
  TagSet all = own;
  // Both groups go into one set, so a tag that is both own and inherited is stored once.
  all.insert(it->second.begin(), it->second.end());
  return all;
}

// The node section: the table of every distinct tag in first-met order, then the nodes.
void writeNodeSection(ByteOut& out, const std::vector<const EntityCreateArgs*>& vecNodes,
                      const RecordWriteOptions& options) {
  // The table needs a pass of its own before the first node is written, as the nodes refer to its
  // places. The payload is used without a test here, so vecNodes may hold node arguments only;
  // writeDescribed sees to that.
  std::vector<std::string> vecTable;
  for (const EntityCreateArgs* pArgs : vecNodes)
    for (const std::string& sTag : pArgs->payloadAs<EntityCreateArgs::Node>()->tags)
      if (std::find(vecTable.begin(), vecTable.end(), sTag) == vecTable.end()) vecTable.push_back(sTag);
  if (vecTable.size() > kShortLimit) warnCut("node tags", vecTable.size());
  // With at most 255 entries the highest place is 254, so both the count and each index fit into a
  // byte.
  vecTable.resize(std::min(vecTable.size(), kShortLimit));
  out.value(uint8_t(vecTable.size()));
  for (const std::string& sTag : vecTable)
    out.shortText(sTag);
  for (const EntityCreateArgs* pArgs : vecNodes) {
    const auto& node = *pArgs->payloadAs<EntityCreateArgs::Node>();
    out.transform(pArgs->transform, options.vOrigin);
    std::vector<uint8_t> vecIndices;
    for (const std::string& sTag : node.tags) {
      // A tag that was cut from the table is not found and is left out of the node. With 300
      // distinct tags, those at place 255 and above are lost, while the nodes themselves are still
      // written.
      const auto it = std::find(vecTable.begin(), vecTable.end(), sTag);
      if (it != vecTable.end() && vecIndices.size() < kShortLimit)
        vecIndices.push_back(uint8_t(it - vecTable.begin()));
    }
    // The count is taken from the indices actually collected, not from node.tags, so it agrees
    // with the bytes that follow.
    out.value(uint8_t(vecIndices.size()));
    out.bytes(vecIndices.data(), vecIndices.size());
    out.params(node.params, options.bOnlyExistingTargets);
  }
}

// One record of a kind other than nodes; false when the arguments are not of the kind.
bool writeByteRecord(RecordKind eKind, ByteOut& out, const EntityCreateArgs& args, uint32_t uId,
                     const RecordWriteOptions& options) {
  switch (eKind) {
  // Assets and harvestables are laid out by the tile writer's own record encoder.
  case RecordKind::Asset: {
    const auto* p = args.payloadAs<EntityCreateArgs::Asset>();
    // The kind is tested before the first byte goes out. A false result therefore adds nothing to
    // the output, and the record count stays in step with the bytes; the other cases keep to this
    // too.
    if (p == nullptr) return false;
    // Only the warning is given here; the colours and tags are handed to the tile writer whole.
    if (p->colorMap.size() > kShortLimit) warnCut("colour slots", p->colorMap.size());
    const TagSet tags = withInherited(p->tags, uId, options);
    if (tags.size() > kShortLimit) warnCut("tags", tags.size());
    terrain::TerrainAsset asset;
    asset.uuid = p->uuid;
    asset.pos = args.transform.getPosition() - options.vOrigin;
    asset.rot = args.transform.getRotation();
    asset.scale = args.transform.getScale();
    asset.colors = p->colorMap;
    asset.tags.assign(tags.begin(), tags.end());
    tile::RecordStream stream;
    // The encoder is given the current record version, so its output fits the records laid out by
    // hand below.
    tile::RecordWriter(kRecordVersion).asset(stream, asset);
    out.bytes(stream.vecBytes.data(), stream.vecBytes.size());
    return true;
  }
  case RecordKind::Harvestable: {
    const auto* p = args.payloadAs<EntityCreateArgs::Harvestable>();
    if (p == nullptr) return false;
    const TagSet tags = withInherited(p->tags, uId, options);
    if (tags.size() > kShortLimit) warnCut("tags", tags.size());
    terrain::TerrainHarvestable harvestable;
    harvestable.uuid = p->uuid;
    harvestable.pos = args.transform.getPosition() - options.vOrigin;
    harvestable.rot = args.transform.getRotation();
    harvestable.scale = args.transform.getScale();
    harvestable.color = p->color;
    // The parameter stream is made only when there is something to put into it.
    if (!p->params.empty()) {
      harvestable.params = std::make_shared<BitStream>();
      writeParamBlock(*harvestable.params, p->params, options.bOnlyExistingTargets);
    }
    harvestable.tags.assign(tags.begin(), tags.end());
    tile::RecordStream stream;
    tile::RecordWriter(kRecordVersion).harvestable(stream, harvestable);
    out.bytes(stream.vecBytes.data(), stream.vecBytes.size());
    return true;
  }
  case RecordKind::Blueprint: {
    const auto* p = args.payloadAs<EntityCreateArgs::Blueprint>();
    if (p == nullptr) return false;
    out.shortTransform(args.transform, options.vOrigin);
    // The text may be a path or inline JSON. A path inside the tile's own content is rewritten to
    // "$CONTENT_DATA", other text is stored unchanged.
    out.longText(contentDataPath(p->pathOrJson, options.sContentRoot));
    out.tags(withInherited(p->tags, uId, options));
    return true;
  }
  case RecordKind::Prefab: {
    const auto* p = args.payloadAs<EntityCreateArgs::Prefab>();
    if (p == nullptr) return false;
    // The empty test comes first, so that path[0] is not looked at in an empty path.
    if (p->path.empty() || p->path[0] != '$') RW_ASSERT_TEXT("sPrefabPath[0] == '$'");
    out.transform(args.transform, options.vOrigin);
    out.longText(contentDataPath(p->path, options.sContentRoot));
    out.tags(withInherited(p->tags, uId, options));
    out.value(p->flags);
    return true;
  }
  case RecordKind::Decal: {
    const auto* p = args.payloadAs<EntityCreateArgs::Decal>();
    if (p == nullptr) return false;
    out.transform(args.transform, options.vOrigin);
    // The decal is stored by uuid, because its index is only a place in the directory at hand. On
    // reading, decalIndex turns the uuid back into an index. Without a directory a nil uuid is
    // stored.
    out.uuid(options.pDecals != nullptr && options.pDecals->uuidOf ? options.pDecals->uuidOf(p->decalIndex)
                                                                   : Uuid());
    out.value(p->color);
    out.value(p->layer);
    out.tags(withInherited(p->tags, uId, options));
    return true;
  }
  case RecordKind::VoxelMesh: {
    const auto* p = args.payloadAs<EntityCreateArgs::VoxelMesh>();
    if (p == nullptr) return false;
    out.transform(args.transform, options.vOrigin);
    out.uuid(p->uuid);
    out.value(p->priority);
    out.value(p->material);
    // Stored as exactly 0 or 1; the reader takes a larger byte for damage.
    out.value(uint8_t(p->subtractive ? 1 : 0));
    out.value(p->blurMode);
    return true;
  }
  // Nodes share one tag table, so they cannot be written one by one and go through
  // writeNodeSection instead.
  case RecordKind::Node:
    return false;
  }
  return false;
}

bool insideFilter(const Aabb& filter, const Vec3& p) {
  // Without a finite box there is no limit and every point passes.
  if (filter.m_uState != Aabb::Finite) return true;
  // The lower faces belong to the box and the upper ones do not, so a point on the face between
  // two adjoining boxes is saved in one of them only. With boxes from 0 to 64 and from 64 to 128,
  // x = 64 falls into the second.
  return p.x >= filter.m_min.x && p.x < filter.m_max.x && p.y >= filter.m_min.y && p.y < filter.m_max.y &&
         p.z >= filter.m_min.z && p.z < filter.m_max.z;
}

// The filters every writer applies: the box (at the test point), export-only prefabs, the caller's.
bool passes(RecordKind eKind, const Entity* pEntity, const EntityCreateArgs& args, const Vec3& vTestPoint,
            const RecordWriteOptions& options) {
  if (!insideFilter(options.filter, vTestPoint)) return false;
  // For an export only prefabs with bit 0x2 in their flags remain: flags of 3 pass, flags of 1 do
  // not.
  if (eKind == RecordKind::Prefab && options.bExportOnly) {
    const auto* p = args.payloadAs<EntityCreateArgs::Prefab>();
    if (p == nullptr || (p->flags & 0x2) == 0) return false;
  }
  // The caller's test runs last and sees only what passed the others. When the records come from
  // bare arguments there is no entity, and it gets a default one.
  return !options.keep || options.keep(pEntity != nullptr ? *pEntity : Entity(), args);
}

uint32_t writeDescribed(RecordKind eKind, std::vector<uint8_t>& out,
                        const std::vector<std::pair<uint32_t, const EntityCreateArgs*>>& vecKept,
                        const RecordWriteOptions& options) {
  ByteOut writer(out);
  if (eKind == RecordKind::Node) {
    std::vector<const EntityCreateArgs*> vecNodes;
    for (const auto& [uId, pArgs] : vecKept)
      if (pArgs->payloadAs<EntityCreateArgs::Node>() != nullptr) vecNodes.push_back(pArgs);
    // No nodes means no bytes at all, not even an empty tag table. This matches readByteRecords,
    // which returns at a count of zero without reading a table.
    if (!vecNodes.empty()) writeNodeSection(writer, vecNodes, options);
    return uint32_t(vecNodes.size());
  }
  // Only records that were really written are counted. The reader has to be given this number,
  // since the bytes themselves do not hold it.
  uint32_t uCount = 0;
  for (const auto& [uId, pArgs] : vecKept)
    if (writeByteRecord(eKind, writer, *pArgs, uId, options)) ++uCount;
  return uCount;
}

} // namespace

bool recordKindOf(EntityTypeId eTypeId, RecordKind& eKind) {
  switch (eTypeId) {
  case EntityTypeId_Asset:
    eKind = RecordKind::Asset;
    return true;
  case EntityTypeId_Blueprint:
    eKind = RecordKind::Blueprint;
    return true;
  case EntityTypeId_Prefab:
    eKind = RecordKind::Prefab;
    return true;
  case EntityTypeId_Node:
    eKind = RecordKind::Node;
    return true;
  case EntityTypeId_Decal:
    eKind = RecordKind::Decal;
    return true;
  case EntityTypeId_Harvestable:
    eKind = RecordKind::Harvestable;
    return true;
  case EntityTypeId_VoxelMesh:
    eKind = RecordKind::VoxelMesh;
    return true;
  default:
    // For a type without a record kind eKind is left untouched, so it may be used only after a
    // true result.
    return false;
  }
}

const char* recordKindName(RecordKind eKind) {
  // The kind's number is the index, so the names must stay in the order of the RecordKind values.
  static constexpr const char* kNames[] = {"asset",  "harvestable", "blueprint", "node",
                                           "prefab", "decal",       "voxel mesh"};
  return kNames[size_t(eKind)];
}

std::string contentDataPath(const std::string& sPath, const std::string& sContentRoot) {
  static constexpr std::string_view kContentKeyPrefix = "$CONTENT_";
  // The root must be a content key with something after the prefix, and the path must go on with a
  // slash right behind it. With the root "$CONTENT_ab", "$CONTENT_ab/x.blueprint" becomes
  // "$CONTENT_DATA/x.blueprint", while "$CONTENT_abc/x.blueprint" has a "c" where the slash should
  // be and stays as it is.
  if (sContentRoot.size() <= kContentKeyPrefix.size() || sContentRoot.rfind(kContentKeyPrefix, 0) != 0 ||
      sPath.size() <= sContentRoot.size() || sPath.rfind(sContentRoot, 0) != 0 ||
      sPath[sContentRoot.size()] != '/')
    return sPath;
  return "$CONTENT_DATA" + sPath.substr(sContentRoot.size());
}

uint32_t writeByteRecords(RecordKind eKind, std::vector<uint8_t>& out,
                          const std::vector<EntityCreateArgs>& vecArgs, const RecordWriteOptions& options) {
  // The list points into vecArgs, which stays unchanged for the length of the call.
  std::vector<std::pair<uint32_t, const EntityCreateArgs*>> vecKept;
  for (const EntityCreateArgs& args : vecArgs)
    if (passes(eKind, nullptr, args, args.transform.getPosition(), options))
      vecKept.push_back({args.id, &args});
  return writeDescribed(eKind, out, vecKept, options);
}

uint32_t writeByteRecords(RecordKind eKind, std::vector<uint8_t>& out, const std::vector<Entity>& vecEntities,
                          const RecordWriteOptions& options) {
  // The vector gets its full size at once because vecKept holds pointers to its elements; growing
  // it in the loop would leave them dangling.
  std::vector<EntityCreateArgs> vecDescribed(vecEntities.size());
  std::vector<std::pair<uint32_t, const EntityCreateArgs*>> vecKept;
  for (size_t u = 0; u < vecEntities.size(); ++u) {
    const Entity& entity = vecEntities[u];
    // An entity without a type, or one whose type makes no record arguments, is passed over and
    // not counted.
    if (entity.type == nullptr || !entity.type->makeRecordArgs(entity.id, vecDescribed[u])) continue;
    // The test point is only asked for when there is a box to test it against.
    const bool bPivot = eKind == RecordKind::Blueprint || eKind == RecordKind::Prefab;
    // Blueprints and prefabs are placed by their pivot, the other kinds by their own position. The
    // zero point is harmless, as insideFilter does not look at it without a finite box.
    const Vec3 vTest =
        options.filter.m_uState != Aabb::Finite
            ? Vec3(0.0f)
            : (bPivot ? entity.type->getPivotWorldTransform(entity.id) : entity.type->getTransform(entity.id))
                  .getPosition();
    if (passes(eKind, &entity, vecDescribed[u], vTest, options))
      vecKept.push_back({entity.id, &vecDescribed[u]});
  }
  return writeDescribed(eKind, out, vecKept, options);
}

// ---- reading ----

TagSet splitTagText(const std::string& sText) {
  TagSet set;
  size_t uStart = 0;
  // The text "a;;b" gives "a" and "b": the empty piece between the separators is skipped. After
  // the last piece uEnd is the text's size, so uStart passes it and the loop ends.
  while (uStart <= sText.size()) {
    const size_t uEnd = std::min(sText.find(';', uStart), sText.size());
    if (uEnd > uStart) set.insert(sText.substr(uStart, uEnd - uStart));
    uStart = uEnd + 1;
  }
  return set;
}

std::string contentPath(const std::string& sPath, const RecordReadContext& context) {
  // With no content key in the context the path is kept as stored.
  return context.sContentKey.empty() ? sPath
                                     : DirectoryManager::replaceContentKey(sPath, context.sContentKey);
}

std::string blueprintRecordText(const std::string& sText, const RecordReadContext& context, bool bInPrefab) {
  // Text with this prefix is not treated as a path and goes through unchanged.
  if (sText.rfind("?JB:", 0) == 0) return sText;
  std::string sPath = contentPath(sText, context);
  // Only a path that starts with a root key can be moved, so an empty or other path is returned as
  // it is.
  if (sPath.empty() || sPath[0] != '$') return sPath;
  // Only a path of one of the data roots themselves moves to another root; the library, when there
  // is one, knows every file of the roots without looking at the disk.
  const size_t uSlash = sPath.find('/');
  // The root is the part before the first slash. A path without a slash, or with a key that has no
  // directory, is given back below.
  const std::string sRoot = sPath.substr(0, uSlash);
  std::string sDirectory;
  if (uSlash == std::string::npos || !DirectoryManager::getDirectoryForKey(sRoot, sDirectory)) return sPath;
  // The path is resolved to its full form and the key is looked up again from that. If another key
  // owns the place, the path is left alone.
  const std::string sOwner =
      DirectoryManager::findKeyForPath(FileUtil::toForwardSlashes(DirectoryManager::getFullPath(sPath)));
  if (sOwner != sRoot) return sPath;
  // A file the library knows is accepted here, before the search that may put a question to the
  // user.
  if (DataLibrary* pLibrary = DataLibrary::pInstance; pLibrary != nullptr && pLibrary->hasFile(sPath))
    return sPath;
  return DirectoryManager::findInOtherDataRoots(
      sPath, [bInPrefab](const std::string& sOld, const std::string& sCandidate) {
        // The user decides on a replacement; bInPrefab changes only the title of the question.
        return confirm(bInPrefab ? "Blueprint not found in prefab!" : "Blueprint not found in tile!",
                       "Would you like to replace\n'" + sOld + "' with '" + sCandidate + "'");
      });
}

namespace {

// A record cursor (the shared bounded cursor) with the editor's tag sets and parameter blocks.
class ByteIn : public terrain::ByteCursor {
public:
  ByteIn(const uint8_t* pData, size_t uSize, size_t uOffset) : ByteCursor(pData, uSize, uOffset) {}
  TagSet tags() {
    TagSet set;
    const uint8_t uCount = value<uint8_t>();
    // The loop also ends when the cursor fails, so a damaged count does not lead to a long run of
    // empty reads. Empty tags are dropped.
    for (uint8_t u = 0; u < uCount && m_bOk; ++u) {
      std::string s = shortText();
      if (!s.empty()) set.insert(std::move(s));
    }
    return set;
  }
  ParamList params() {
    const uint32_t uSize = value<uint32_t>();
    if (!m_bOk || uSize == 0) return {};
    // The size is compared with what is left instead of being added to the position, so a huge
    // stored size cannot wrap around and pass.
    if (uSize > m_uSize - m_uPos) {
      m_bOk = false;
      return {};
    }
    BitStream stream(m_pData + m_uPos, uSize, false);
    // The cursor moves by the stored size, however much of the block readParamBlock uses. A block
    // with a parameter of no known kind thus gives no parameters, and the next field is still read
    // from the right place.
    m_uPos += uSize;
    bool bDamaged = false;
    ParamList params = readParamBlock(stream, &bDamaged);
    // A block that breaks its layout fails the cursor and with it the whole read.
    if (bDamaged) m_bOk = false;
    return params;
  }
};

// Position (plus the origin), rotation and scale; the rotation settled through its Euler angles.
Transform storedTransform(const Vec3& vPosition, const Quat& qRotation, const Vec3& vScale,
                          const Vec3& vOrigin) {
  return Transform(vPosition + vOrigin, eulerToQuat(quatToEuler(qRotation)), vScale);
}

Transform readTransform(ByteIn& in, const Vec3& vOrigin) {
  const Vec3 vPosition = in.vec3();
  const Quat qRotation = in.quat();
  const Vec3 vScale = in.vec3();
  return storedTransform(vPosition, qRotation, vScale, vOrigin);
}

Transform readOneScaleTransform(ByteIn& in, const Vec3& vOrigin) {
  const Vec3 vPosition = in.vec3();
  const Quat qRotation = in.quat();
  const float fScale = in.value<float>();
  // The single stored scale is used for all three axes.
  return storedTransform(vPosition, qRotation, Vec3(fScale), vOrigin);
}

// The definition an old asset record names; nil (logged) when none has the name. Nothing is
// looked up for a record that already ran past its data.
Uuid assetOfName(const std::string& sName, bool bRead, const RecordReadContext& context) {
  if (!bRead) return Uuid();
  const Uuid uuid = context.assetNamed ? context.assetNamed(sName) : Uuid();
  if (uuid.isNil()) RW_LOG_ERROR("Asset named '", sName, "' not found!");
  return uuid;
}

Transform readShortTransform(ByteIn& in, const Vec3& vOrigin) {
  const Vec3 vPosition = in.vec3();
  const Quat qRotation = in.quat();
  return storedTransform(vPosition, qRotation, Vec3(1.0f), vOrigin);
}

uint32_t decalIndex(const Uuid& uuid, const DecalDirectory* pDecals) {
  if (pDecals == nullptr || pDecals->bEmpty) RW_ASSERT_TEXT("m_uDecalsSize != 0");
  // The value -1 stands for not found and is also used when there is no directory. Both cases end
  // at index 0 with an error in the log, so the decal is kept.
  const int64_t iIndex = pDecals != nullptr && pDecals->indexOf ? pDecals->indexOf(uuid) : -1;
  if (iIndex >= 0) return uint32_t(iIndex);
  RW_LOG_ERROR("No decal found for hash {", uuid.toString(), "} defaulting to decal at index 0");
  return 0;
}

// One record of a kind other than nodes; false when it is dropped (old blueprints naming prefabs).
bool readByteRecord(RecordKind eKind, ByteIn& in, const RecordReadContext& context, EntityCreateArgs& out) {
  // The fields have no names in the data, so each must be read in stored order and only if the
  // version has it. A harvestable of version 11, for instance, has parameters (from 10) but no
  // tags (from 12); reading tags there would eat into the next record.
  const uint32_t v = context.uVersion;
  const Vec3& vOrigin = context.vOrigin;
  switch (eKind) {
  case RecordKind::Asset: {
    // Tiles of version 4 and older hold one scale for the three axes, of version 3 and older the
    // asset's name in place of its uuid.
    const Transform transform = v >= 5 ? readTransform(in, vOrigin) : readOneScaleTransform(in, vOrigin);
    Uuid uuid;
    if (v >= 4) {
      uuid = in.uuid();
    } else {
      const std::string sName = in.shortText();
      uuid = assetOfName(sName, in.ok(), context);
    }
    ColorMap colors;
    const uint8_t uColors = in.value<uint8_t>();
    for (uint8_t u = 0; u < uColors && in.ok(); ++u) {
      // The key is read in a statement of its own. In C++17 an assignment evaluates its right side
      // first, so doing both in one line would read the colour before the key.
      std::string sKey = in.shortText();
      colors[sKey] = in.value<uint32_t>();
    }
    const TagSet tags = v >= 12 ? in.tags() : TagSet();
    out = EntityCreateArgs::makeAsset(uuid, transform, colors, tags);
    return true;
  }
  case RecordKind::Harvestable: {
    const Transform transform = readTransform(in, vOrigin);
    const Uuid uuid = in.uuid();
    // The harvestable's colour has its channel order swapped on reading; the decal's below is
    // taken as stored.
    const uint32_t uColor = terrain::swapColorOrder(in.value<uint32_t>());
    const ParamList params = v >= 10 ? in.params() : ParamList();
    const TagSet tags = v >= 12 ? in.tags() : TagSet();
    out = EntityCreateArgs::makeHarvestable(uuid, transform, uColor, params, tags);
    return true;
  }
  case RecordKind::Blueprint: {
    const Transform transform = readShortTransform(in, vOrigin);
    // Up to version 6 the length is a single byte, after that it takes four.
    const std::string sText = v <= 6 ? in.shortText() : in.longText();
    const TagSet tags = v >= 13 ? in.tags() : TagSet();
    // Such a record is dropped only after it has been read to its end, so the cursor stands at the
    // next one. Returning false is no failure here: the caller leaves the record out and goes on.
    if (v == 6 && sText.size() >= 7 && sText.compare(sText.size() - 7, 7, ".prefab") == 0) return false;
    out = EntityCreateArgs::makeBlueprint(transform, blueprintRecordText(sText, context, false), 0, tags);
    return true;
  }
  case RecordKind::Prefab: {
    const Transform transform = v <= 8 ? readShortTransform(in, vOrigin) : readTransform(in, vOrigin);
    const std::string sPath = in.longText();
    // Up to version 12 the tags are one text separated by semicolons, later a counted list. The
    // flags follow in both forms.
    const TagSet tags = v <= 12 ? splitTagText(in.shortText()) : in.tags();
    const uint32_t uFlags = in.value<uint32_t>();
    out = EntityCreateArgs::makePrefab(contentPath(sPath, context), transform, {}, tags, uFlags);
    return true;
  }
  case RecordKind::Decal: {
    const Transform transform = readTransform(in, vOrigin);
    const Uuid uuid = in.uuid();
    const uint32_t uColor = in.value<uint32_t>();
    const uint32_t uLayer = in.value<uint32_t>();
    const TagSet tags = v >= 12 ? in.tags() : TagSet();
    // After a failed read the uuid means nothing, and looking it up would log a misleading error.
    // The true result does no harm, as the caller checks the cursor before it keeps the record.
    if (!in.ok()) return true;
    out = EntityCreateArgs::makeDecal(transform, uColor, decalIndex(uuid, context.pDecals), uLayer, tags);
    return true;
  }
  case RecordKind::VoxelMesh: {
    const Transform transform = readTransform(in, vOrigin);
    const Uuid uuid = in.uuid();
    const int32_t iPriority = in.value<int32_t>();
    const int32_t iMaterial = in.value<int32_t>();
    const uint8_t uSubtractive = in.value<uint8_t>();
    const int32_t iBlur = in.value<int32_t>();
    // The writer stores only 0 or 1, so a larger byte shows that the data is damaged or out of
    // step.
    if (uSubtractive > 1) in.fail();
    out = EntityCreateArgs::makeVoxelMesh(uuid, transform, iPriority, iMaterial, uSubtractive != 0, iBlur,
                                          false);
    return true;
  }
  case RecordKind::Node:
    return false;
  }
  return false;
}

void readNodeSection(ByteIn& in, uint32_t uCount, const RecordReadContext& context,
                     std::vector<EntityCreateArgs>& out, uint32_t& uFailed) {
  std::vector<std::string> vecTable;
  // The table is read even if its tags go unused, since the nodes start right behind it.
  const uint8_t uTags = in.value<uint8_t>();
  for (uint8_t u = 0; u < uTags && in.ok(); ++u)
    vecTable.push_back(in.shortText());
  for (uint32_t u = 0; u < uCount && in.ok(); ++u) {
    // Set before the node is read, so it names the node at which the cursor failed. If the tag
    // table itself fails it stays 0, and the log speaks of record 1.
    uFailed = u;
    const Transform transform = readTransform(in, context.vOrigin);
    std::vector<std::string> vecNodeTags;
    const uint8_t uIndices = in.value<uint8_t>();
    for (uint8_t t = 0; t < uIndices && in.ok(); ++t) {
      const uint8_t uIndex = in.value<uint8_t>();
      if (!in.ok()) break;
      // An index past the table fails the whole section instead of losing the tag. In a table of 3
      // tags only 0, 1 and 2 are valid.
      if (uIndex >= vecTable.size()) {
        in.fail();
        break;
      }
      vecNodeTags.push_back(vecTable[uIndex]);
    }
    const ParamList params = in.params();
    if (in.ok()) out.push_back(EntityCreateArgs::makeNode(transform, vecNodeTags, params));
  }
}

} // namespace

bool readByteRecords(RecordKind eKind, std::vector<EntityCreateArgs>& vecOut, const uint8_t* pData,
                     size_t uSize, size_t& uOffset, uint32_t uCount, const RecordReadContext& context) {
  // The version is checked before the count, so an unreadable version is reported even when there
  // are no records.
  if (!isReadableRecordVersion(context.uVersion)) {
    RW_LOG_ERROR("The ", recordKindName(eKind), " records of '", context.sSource, "' are of version ",
                 context.uVersion, ", which this editor does not read");
    return false;
  }
  if (uCount == 0) return true;
  ByteIn in(pData, uSize, uOffset);
  // The records are gathered apart from vecOut, so a failure halfway leaves both the caller's list
  // and its offset as they were.
  std::vector<EntityCreateArgs> vecRead;
  // Every record holds a few bytes at least, whatever its count claims.
  vecRead.reserve(std::min<size_t>(uCount, in.remaining() / 8 + 1));
  uint32_t uFailed = 0;
  if (eKind == RecordKind::Node) {
    readNodeSection(in, uCount, context, vecRead, uFailed);
  } else {
    for (uint32_t u = 0; u < uCount && in.ok(); ++u) {
      uFailed = u;
      EntityCreateArgs args;
      // A record is kept only if it was accepted and the cursor is still good. Dropped records are
      // not counted as errors, so fewer than uCount may be added.
      if (readByteRecord(eKind, in, context, args) && in.ok()) vecRead.push_back(std::move(args));
    }
  }
  if (!in.ok()) {
    RW_LOG_ERROR("Record ", uFailed + 1, " of the ", uCount, " ", recordKindName(eKind), " records of '",
                 context.sSource, "' runs past its data or is damaged; none of them is loaded");
    return false;
  }
  // The offset moves only on success and then points at the first byte after these records, where
  // the next section can be read.
  uOffset = in.position();
  vecOut.insert(vecOut.end(), std::make_move_iterator(vecRead.begin()),
                std::make_move_iterator(vecRead.end()));
  return true;
}

} // namespace plotsmith
