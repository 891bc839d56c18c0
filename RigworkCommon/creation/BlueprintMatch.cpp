/*
 * Compares a target blueprint with a creation as built, both as JSON, and works out how far the
 * building has come. Parts, joints, connections and block cells are turned into hash keys, so that
 * a built item is found in the target's tables by one lookup. The target is read first and fills
 * those tables along with the amount each stage requires; the built creation is then looked up in
 * them, adding to the amount done and to a score per pair of bodies. From the scores follows which
 * built body stands for each target body, and from the two amounts the first stage still short.
 * The result keeps pointers into the JSON documents, so these must outlive it.
 */
#include "creation/BlueprintMatch.h"

#include "core/Util.h"
#include "creation/BlueprintUtil.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

namespace BlueprintUtil {

namespace {

// The position in the table is the stage number, so the order matters. The first entry is also the
// colour that colorStage assumes when none is given.
constexpr uint32_t kPaletteColors[BlueprintMatchResult::kStageCount] = {
    0xFFEEEEEE, 0xFF71F0F5, 0xFF6FF6CB, 0xFF88FF68, 0xFFEDED7E, 0xFFE36F4C, 0xFFF079AE, 0xFFF07BEE,
    0xFF6767F0, 0xFF5CAFEE, 0xFF7F7F7F, 0xFF13DBE2, 0xFF00EAA0, 0xFF53E719, 0xFFE6E62C, 0xFFE23E0A,
    0xFFED1475, 0xFFD211CF, 0xFF2525D0, 0xFF007FDF, 0xFF4A4A4A, 0xFF007C81, 0xFF077D57, 0xFF31800E,
    0xFF878711, 0xFF912E0F, 0xFFA60A50, 0xFF740A72, 0xFF00007C, 0xFF003B67, 0xFF222222, 0xFF003032,
    0xFF005037, 0xFF234006, 0xFF44440A, 0xFF5A1D0A, 0xFF6C0835, 0xFF530652, 0xFF020256, 0xFF002847,
};

uint64_t hashText(const std::string& s) { return XXH3_64bits_withSeed(s.data(), s.size(), 0); }

// Built once, on first use. Keys are hashes of the text colorToHex produces, so a colour is found
// only if its text agrees with that form exactly.
const std::unordered_map<uint64_t, int32_t>& palette() {
  static const std::unordered_map<uint64_t, int32_t> s_palette = [] {
    std::unordered_map<uint64_t, int32_t> map;
    for (int32_t i = 0; i < BlueprintMatchResult::kStageCount; ++i)
      map.emplace(hashText(colorToHex(kPaletteColors[i])), i);
    return map;
  }();
  return s_palette;
}

// Keys chain their fields: the first is hashed with seed 0, every further one with the key so far.
class KeyChain {
public:
  // Hashes the raw bytes of the value, so the type's width is part of the key: a 3 added as one
  // byte and a 3 added as an int32_t give different keys. Types with padding bytes must not be
  // passed. Order counts as well, and both documents have to add the same fields in the same
  // order.
  template <typename T> KeyChain& add(const T& value) {
    m_uKey = XXH3_64bits_withSeed(&value, sizeof(value), m_bStarted ? m_uKey : 0);
    m_bStarted = true;
    return *this;
  }
  KeyChain& add(const Uuid& uuid) {
    m_uKey = XXH3_64bits_withSeed(uuid.m_arrBytes.data(), uuid.m_arrBytes.size(), m_bStarted ? m_uKey : 0);
    m_bStarted = true;
    return *this;
  }
  KeyChain& add(const Vec3i& v) { return add(int32_t(v.x)).add(int32_t(v.y)).add(int32_t(v.z)); }
  uint64_t get() const { return m_uKey; }

private:
  uint64_t m_uKey = 0;
  bool m_bStarted = false;
};

// Booleans read as 0 or 1; text, objects and null give the default.
int32_t readInt(const Json::Value& value, int32_t iDefault) {
  return value.isNumeric() || value.isBool() ? jsonAsIntClamped(value, iDefault) : iDefault;
}

// Accepts both {"x", "y", "z"} and a list of exactly three. A missing or non-numeric component is
// 0, and a list of another length gives (0, 0, 0).
Vec3i readVec3i(const Json::Value& value) {
  Vec3i v(0, 0, 0);
  if (value.isObject()) {
    const char* szKeys[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i)
      if (const Json::Value* p = value.find(szKeys[i], szKeys[i] + 1)) v[i] = readInt(*p, 0);
  } else if (value.isArray() && value.size() == 3) {
    for (Json::ArrayIndex i = 0; i < 3; ++i)
      v[int(i)] = readInt(value[i], 0);
  }
  return v;
}

// Missing members and non-objects yield a shared null value, so lookups can be chained without
// checks in between. The reference otherwise points into the object and lives only as long as it.
const Json::Value& member(const Json::Value& object, const char* szKey) {
  static const Json::Value s_null;
  if (!object.isObject()) return s_null;
  const Json::Value* p = object.find(szKey, szKey + std::char_traits<char>::length(szKey));
  return p ? *p : s_null;
}

int32_t clampToInt32(int64_t i) {
  return int32_t(
      std::clamp<int64_t>(i, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The turned box of a shape: rotated size and face mask (the faces follow their outward normals).
struct TurnedBox {
  Vec3i min, max;
  uint8_t uFaceMask = 0;
};
// The position is the corner the shape's own axes start from, and each size runs along its turned
// axis. With x turned to (0, 1, 0) and z kept, y becomes (-1, 0, 0); size (2, 1, 3) at (5, 0, 0)
// then spans (4, 0, 0) to (5, 2, 3).
TurnedBox turnBox(const Vec3i& pos, const Vec3i& size, uint8_t uMask, const Vec3i& zAxis,
                  const Vec3i& xAxis) {
  const Vec3i yAxis(zAxis.y * xAxis.z - zAxis.z * xAxis.y, zAxis.z * xAxis.x - zAxis.x * xAxis.z,
                    zAxis.x * xAxis.y - zAxis.y * xAxis.x);
  const Vec3i columns[3] = {xAxis, yAxis, zAxis};
  int64_t extent[3] = {0, 0, 0};
  int32_t low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      extent[j] += int64_t(columns[i][j]) * size[i];
    for (int j = 0; j < 3; ++j) {
      // Mask bits 0 to 2 are the low x, y and z faces, bits 3 to 5 the high ones. Here each set
      // face adds its axis to the low or high sum, from whose signs the turned side is read below.
      if (uMask & (1u << i)) low[j] += columns[i][j];
      if (uMask & (8u << i)) high[j] += columns[i][j];
    }
  }
  TurnedBox box;
  for (int j = 0; j < 3; ++j) {
    // The sum is made in 64 bits and then clamped, because position and size come from the
    // document and may lie near the int32_t limits.
    box.min[j] = clampToInt32(int64_t(pos[j]) + std::min<int64_t>(extent[j], 0));
    box.max[j] = clampToInt32(int64_t(pos[j]) + std::max<int64_t>(extent[j], 0));
    // A low face whose axis now points backwards becomes a high face, and the other way round.
    // With x turned to (0, 1, 0), low x (bit 0) becomes low y (bit 1), and low y (bit 1) becomes
    // high x (bit 3).
    if (low[j] > 0 || high[j] < 0) box.uFaceMask |= uint8_t(1u << j);
    if (high[j] > 0 || low[j] < 0) box.uFaceMask |= uint8_t(8u << j);
  }
  return box;
}

Vec3i childAxis(const Json::Value& child, const char* szKey, int32_t iDefault) {
  return axisFromJson(member(child, szKey), iDefault);
}

// The key is made from the turned box and faces and not from the stored axes, so two ways of
// writing a placement that fill the same cells with the same open faces match. The group key sets
// a member of a shape group apart from the same part standing alone.
uint64_t boxKey(const Uuid& uuid, const Json::Value& child, const Vec3i& size, uint8_t uMask,
                uint64_t uGroupKey) {
  const TurnedBox box = turnBox(readVec3i(member(child, "pos")), size, uMask, childAxis(child, "zaxis", 3),
                                childAxis(child, "xaxis", 1));
  return KeyChain().add(uuid).add(box.min).add(box.max).add(box.uFaceMask).add(uGroupKey).get();
}

// The order is part of the key: a link from one item to another differs from the link back.
uint64_t pairKey(uint64_t uFirst, uint64_t uSecond) { return KeyChain().add(uFirst).add(uSecond).get(); }

// Boxes that only share a face do not overlap: 0 to 4 and 4 to 8 fail the strict comparison.
bool boxesOverlap(const Vec3i& aMin, const Vec3i& aMax, const Vec3i& bMin, const Vec3i& bMax) {
  for (int i = 0; i < 3; ++i)
    if (!(aMin[i] < bMax[i] && bMin[i] < aMax[i])) return false;
  return true;
}

// Calls fn(cell) for the cells of [min, max) in x, y, z order, at most kMaxComparedBlockCells;
// stops early when fn returns false.
template <typename Fn> void forEachCell(const Vec3i& min, const Vec3i& max, Fn&& fn) {
  // Box sizes come from the document and can be huge, so one budget for the whole walk bounds the
  // time and the number of table entries.
  int64_t iLeft = kMaxComparedBlockCells;
  for (int64_t z = min.z; z < max.z; ++z)
    for (int64_t y = min.y; y < max.y; ++y)
      for (int64_t x = min.x; x < max.x; ++x) {
        if (iLeft-- <= 0) return;
        if (!fn(Vec3i(int32_t(x), int32_t(y), int32_t(z)))) return;
      }
}

// The shape groups of one document: member child index -> root child index, joint id -> root.
class ShapeGroupIndex {
public:
  // Children are numbered through all bodies in order: with 3 children in the first body, index 3
  // is the first child of the second. Entries that are not objects are counted too, which keeps
  // the numbers in step with the ChildInfo lists. Only pointers are stored, so the document must
  // outlive the index.
  explicit ShapeGroupIndex(const Json::Value& document) {
    const Json::Value& bodies = member(document, "bodies");
    if (bodies.isArray())
      for (const Json::Value& body : bodies) {
        const Json::Value& childs = member(body, "childs");
        if (!childs.isArray()) continue;
        for (const Json::Value& child : childs)
          m_vecChilds.push_back(&child);
      }
    const Json::Value& groups = member(document, "shapeGroups");
    if (!groups.isArray()) return;
    for (const Json::Value& group : groups) {
      const int64_t iRoot = readInt(member(group, "root"), -1);
      const Json::Value& childs = member(group, "childs");
      if (childs.isArray())
        for (const Json::Value& child : childs) {
          const int64_t iChild = readInt(child, -1);
          // The root is left out because the group's key is the root's own key, made with group
          // key 0. It is therefore matched like a part standing alone. A child named by two groups
          // stays with the first.
          if (iChild != iRoot) m_mapChildRoot.emplace(iChild, iRoot);
        }
      const Json::Value& joints = member(group, "joints");
      if (joints.isArray())
        for (const Json::Value& joint : joints)
          m_mapJointRoot.emplace(readId(joint), iRoot);
    }
  }
  size_t childCount() const { return m_vecChilds.size(); }
  const Json::Value* child(int64_t iIndex) const {
    return iIndex >= 0 && uint64_t(iIndex) < m_vecChilds.size() ? m_vecChilds[size_t(iIndex)] : nullptr;
  }
  // (key, stage) of the group a child or joint belongs to; false when it belongs to none.
  bool childGroup(int64_t iChild, uint64_t& uKey, int32_t& iStage) {
    // The outputs are not written when this returns false, so callers set their own values in that
    // case.
    auto it = m_mapChildRoot.find(iChild);
    return it != m_mapChildRoot.end() && rootKeyAndStage(it->second, uKey, iStage);
  }
  bool jointGroup(int64_t iJointId, uint64_t& uKey, int32_t& iStage) {
    auto it = m_mapJointRoot.find(iJointId);
    return it != m_mapJointRoot.end() && rootKeyAndStage(it->second, uKey, iStage);
  }

private:
  // A group is known by the part key of its root and takes its stage from the root's colour. The
  // pair is kept per root, so a large group does not hash its root again for every member. A root
  // index outside the document means no group.
  bool rootKeyAndStage(int64_t iRoot, uint64_t& uKey, int32_t& iStage) {
    const Json::Value* pRoot = child(iRoot);
    if (!pRoot) return false;
    auto it = m_mapCache.find(iRoot);
    if (it == m_mapCache.end()) {
      const Uuid uuid = readUuid(member(*pRoot, "shapeId"));
      it = m_mapCache.emplace(iRoot, std::make_pair(partKey(uuid, *pRoot, 0), colorStage(*pRoot))).first;
    }
    uKey = it->second.first;
    iStage = it->second.second;
    return true;
  }

  std::vector<const Json::Value*> m_vecChilds;
  std::unordered_map<int64_t, int64_t> m_mapChildRoot, m_mapJointRoot;
  std::unordered_map<int64_t, std::pair<uint64_t, int32_t>> m_mapCache;
};

// What a controller id leads to: the key and body of the child that carries it.
struct ControllerRecord {
  uint64_t uKey;
  int32_t iBody;
  const Json::Value* pChild;
};
// The outgoing links of one child, still as the ids written in the document. They are resolved
// only after all children and joints are read, since a link may name something that comes later.
struct ConnectionSource {
  uint64_t uKey;
  int32_t iBody;
  const Json::Value* pChild;
  std::vector<int64_t> vecControllers;
  std::vector<std::pair<int64_t, bool>> vecJoints;
};
struct ConnectionTables {
  std::unordered_map<int64_t, ControllerRecord> mapControllers;
  std::vector<ConnectionSource> vecSources;
};

void collectConnections(ConnectionTables& tables, const Json::Value& child, uint64_t uKey, int32_t iBody) {
  const Json::Value& controller = member(child, "controller");
  if (!controller.isObject()) return;
  // Each child with a controller is entered here, even one without outgoing links, because others
  // may link to it. The first child with an id keeps it.
  tables.mapControllers.emplace(readId(member(controller, "id")), ControllerRecord{uKey, iBody, &child});
  ConnectionSource source{uKey, iBody, &child, {}, {}};
  const Json::Value& controllers = member(controller, "controllers");
  if (controllers.isArray())
    for (const Json::Value& entry : controllers)
      source.vecControllers.push_back(readId(member(entry, "id")));
  const Json::Value& joints = member(controller, "joints");
  if (joints.isArray())
    for (const Json::Value& entry : joints) {
      const Json::Value& reverse = member(entry, "reverse");
      // The type is checked before asBool, which jsoncpp refuses for text, lists and objects;
      // anything else reads as not reversed.
      source.vecJoints.emplace_back(readId(member(entry, "id")),
                                    (reverse.isNumeric() || reverse.isBool()) && reverse.asBool());
    }
  if (!source.vecControllers.empty() || !source.vecJoints.empty())
    tables.vecSources.push_back(std::move(source));
}

enum class ChildKind { None, Part, Block };
// One entry per child in document order. A child that is not an object keeps kind None, so that
// later indices do not shift.
struct ChildInfo {
  ChildKind eKind = ChildKind::None;
  uint64_t uKey = 0;    // parts and slants
  // An index into the target volumes, set only for the target's blocks; blocks of the built
  // creation leave it at 0.
  uint32_t uVolume = 0; // blocks
  int32_t iBody = -1;
};

bool isSlant(const Uuid& uuid) {
  return g_rigworkShapeManager && (g_rigworkShapeManager->getShapeFlags(uuid) & ShapeFlag::Slant) != 0;
}

// By position only, any block material fills the cell; otherwise the material and the group have
// to agree as well.
uint64_t cellKey(const Vec3i& cell, bool bPositionOnly, const Uuid& uuid, uint64_t uGroupKey) {
  KeyChain key;
  key.add(cell);
  if (!bPositionOnly) key.add(uuid).add(uGroupKey);
  return key.get();
}

} // namespace

// Lower-case text is accepted because it is raised to upper case before hashing. A missing colour
// or one outside the palette gives stage 0.
int32_t colorStage(const Json::Value& object) {
  const Json::Value& color = member(object, "color");
  std::string sText = color.isString() ? color.asString() : std::string("EEEEEE");
  for (char& c : sText)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  auto it = palette().find(hashText(sText));
  return it == palette().end() ? 0 : it->second;
}

Uuid readUuid(const Json::Value& value) {
  Uuid uuid;
  if (value.isString()) Uuid::tryParse(value.asString(), uuid);
  return uuid;
}

// A missing id reads as 0. Negative numbers, text, fractions and values from 4294967296 upwards
// read as -1.
int64_t readId(const Json::Value& value) {
  if (value.isNull()) return 0;
  if (value.isUInt64()) {
    const uint64_t u = value.asUInt64();
    return u < (uint64_t(1) << 32) ? int64_t(u) : -1;
  }
  return -1;
}

// Without a shape database each part counts as one cell with all six faces set. Both documents are
// read with the same fallback, so equal parts still get equal keys.
uint64_t partKey(const Uuid& uuid, const Json::Value& child, uint64_t uGroupKey) {
  Vec3i size(1, 1, 1);
  uint8_t uMask = 63;
  if (g_rigworkShapeManager) {
    const auto [bounds, mask] = g_rigworkShapeManager->getShapeBounds(uuid);
    size = bounds;
    uMask = mask;
  }
  return boxKey(uuid, child, size, uMask, uGroupKey);
}

// The size comes from the child because slants have bounds of their own. Mask 15 sets the three
// low faces and high x, so a turn shows in the key even when the box stays the same: turning x to
// (0, 1, 0) about z changes 15 to 30. With all faces set, no turn would show.
uint64_t slantKey(const Uuid& uuid, const Json::Value& child, uint64_t uGroupKey) {
  return boxKey(uuid, child, readVec3i(member(child, "bounds")), 15, uGroupKey);
}

// Only the A end, its axis and the kind count, so a joint matches whatever stands at its other
// end. The axis is cut to one byte: -1 becomes 255.
uint64_t jointKey(const Json::Value& joint, uint64_t uGroupKey) {
  const uint8_t uZAxis = uint8_t(uint32_t(readInt(member(joint, "zaxisA"), 3)) & 0xFF);
  return KeyChain()
      .add(readUuid(member(joint, "shapeId")))
      .add(readVec3i(member(joint, "posA")))
      .add(uZAxis)
      .add(uGroupKey)
      .get();
}

// The bounds may be negative and the box then reaches the other way: (2, -3, 4) at the origin
// without a turn spans y from -3 to 0 and counts 24 cells.
BlockVolume blockVolume(const Json::Value& child) {
  BlockVolume volume;
  volume.bounds = readVec3i(member(child, "bounds"));
  const TurnedBox box = turnBox(readVec3i(member(child, "pos")), volume.bounds, 63,
                                childAxis(child, "zaxis", 3), childAxis(child, "xaxis", 1));
  volume.min = box.min;
  volume.max = box.max;
  // Counted from the box, so that a negative or overflowing bounds cannot make a negative count.
  volume.iCellCount = 1;
  for (int i = 0; i < 3; ++i) {
    const int64_t iEdge = int64_t(volume.max[i]) - volume.min[i];
    constexpr int64_t kLimit = int64_t(1) << 62;
    // An edge can be close to 2^32, so three of them would overflow 64 bits. The division tests
    // this before multiplying and holds the count at 2^62; an edge of 0 makes the count 0.
    volume.iCellCount = iEdge == 0                           ? 0
                        : volume.iCellCount > kLimit / iEdge ? kLimit
                                                             : volume.iCellCount * iEdge;
  }
  return volume;
}

namespace {

constexpr int32_t kStages = BlueprintMatchResult::kStageCount;

// Stages index the required and done arrays, so they are brought into range before use.
int32_t clampStage(int32_t i) { return std::clamp(i, 0, kStages - 1); }

// Group key 0 means no group, so two items outside any group are not in one together.
bool oneGroup(uint64_t uA, uint64_t uB) { return uA != 0 && uA == uB; }

const ChildInfo* infoAt(const std::vector<ChildInfo>& vec, int64_t i) {
  return i >= 0 && uint64_t(i) < vec.size() && vec[size_t(i)].eKind != ChildKind::None ? &vec[size_t(i)]
                                                                                       : nullptr;
}

struct CurrentJoint {
  uint64_t uKey;
  int32_t iBodyA;
  const Json::Value* pJoint;
};

// One match of a built creation against its target: the target is read first (what each stage
// requires), then the creation as built (what is done), then the target's bodies are mapped onto
// the built ones and the stage is found.
class BlueprintMatcher {
public:
  BlueprintMatcher(bool bCellsByPositionOnly, bool bCollectMismatches, BlueprintMatchResult& result)
      : m_bCellsByPositionOnly(bCellsByPositionOnly), m_bCollectMismatches(bCollectMismatches),
        m_result(result) {}

  // The order is fixed: joints look up the children's bodies and stages, and connections need the
  // keys of both. The score table needs the body count found with the children and must have its
  // size before readCurrent writes to it.
  void readTarget(const Json::Value& target) {
    ShapeGroupIndex groups(target);
    readTargetChilds(member(target, "bodies"), groups);
    m_vecScores.resize(m_uTargetBodies);
    readTargetJoints(member(target, "joints"), groups);
    readTargetConnections();
  }

  // Needs a finished readTarget, since everything here is looked up in the target's tables.
  // Children come before joints and joints before connections, as each step uses what the one
  // before has recorded.
  void readCurrent(const Json::Value& current) {
    ShapeGroupIndex groups(current);
    readCurrentChilds(member(current, "bodies"), groups);
    readCurrentJoints(member(current, "joints"), groups);
    matchCurrentConnections();
  }

  void mapBodies();
  void findStage();

private:
  void readTargetChilds(const Json::Value& targetBodies, ShapeGroupIndex& groups);
  void readTargetJoints(const Json::Value& targetJoints, ShapeGroupIndex& groups);
  void readTargetConnections();
  void readCurrentChilds(const Json::Value& currentBodies, ShapeGroupIndex& groups);
  void matchCurrentPart(const Json::Value& child, const Uuid& uuid, uint64_t uGroupKey, int32_t iBody);
  void matchCurrentBlock(const Json::Value& child, const Uuid& uuid, uint64_t uGroupKey, int32_t iBody);
  void readCurrentJoints(const Json::Value& currentJoints, ShapeGroupIndex& groups);
  void matchCurrentConnections();
  // For the target's children only. The at() call relies on readTargetChilds having entered the
  // part under the same key; parts with equal keys share the first one's stage.
  int32_t targetStageOf(const ChildInfo& info) const {
    if (info.eKind == ChildKind::Part) return m_result.targetShapes.at(info.uKey).iStage;
    if (info.eKind == ChildKind::Block) return m_result.targetVolumes[info.uVolume].iStage;
    return 0;
  }
  bool targetGroupKey(uint64_t uKey, bool bJoint, uint64_t& uGroup) const {
    if (bJoint) {
      auto it = m_result.targetJoints.find(uKey);
      if (it == m_result.targetJoints.end()) return false;
      uGroup = it->second.uGroupKey;
      return true;
    }
    auto it = m_result.targetShapes.find(uKey);
    if (it == m_result.targetShapes.end()) return false;
    uGroup = it->second.uGroupKey;
    return true;
  }
  // Used to keep links inside one group out of the mismatches, because readTargetConnections does
  // not enter them in the target either. The source is a part in each case; the other end may be a
  // joint.
  bool inOneTargetGroup(uint64_t uSource, uint64_t uOther, bool bJoint) const {
    uint64_t uA = 0, uB = 0;
    return targetGroupKey(uSource, false, uA) && targetGroupKey(uOther, bJoint, uB) && oneGroup(uA, uB);
  }

  const bool m_bCellsByPositionOnly;
  const bool m_bCollectMismatches;
  BlueprintMatchResult& m_result;
  // Amounts per stage in one common unit: a part, a joint or a link between controllers is 1, a
  // block counts its cells, and a link to a joint is 2.
  std::array<int64_t, kStages> m_arrRequired{}, m_arrDone{};
  std::vector<ChildInfo> m_vecTargetChilds;
  std::unordered_map<int64_t, uint64_t> m_mapTargetJointKeys;
  ConnectionTables m_targetTables;
  Json::ArrayIndex m_uTargetBodies = 0;
  // Per target body: the score of every built body it may be.
  std::vector<std::unordered_map<int32_t, int64_t>> m_vecScores;
  std::vector<ChildInfo> m_vecCurrentChilds;
  ConnectionTables m_currentTables;
  std::unordered_map<int64_t, CurrentJoint> m_mapCurrentJoints;
};

// Sorts children into parts and blocks and adds each to its stage. A member of a shape group takes
// the stage of the group's root and not of its own colour.
void BlueprintMatcher::readTargetChilds(const Json::Value& targetBodies, ShapeGroupIndex& groups) {
  m_uTargetBodies = targetBodies.isArray() ? targetBodies.size() : 0;
  for (Json::ArrayIndex b = 0; b < m_uTargetBodies; ++b) {
    const Json::Value& childs = member(targetBodies[b], "childs");
    if (!childs.isArray()) continue;
    for (const Json::Value& child : childs) {
      const int64_t iIndex = int64_t(m_vecTargetChilds.size());
      // The entry is added before any check, so that the position in this list equals the child
      // index that joints and groups refer to.
      m_vecTargetChilds.emplace_back();
      if (!child.isObject()) continue;
      const Uuid uuid = readUuid(member(child, "shapeId"));
      uint64_t uGroupKey = 0;
      int32_t iStage = 0;
      if (!groups.childGroup(iIndex, uGroupKey, iStage)) {
        uGroupKey = 0;
        iStage = colorStage(child);
      }
      iStage = clampStage(iStage);
      ChildInfo& info = m_vecTargetChilds.back();
      info.iBody = int32_t(b);
      const Json::Value& bounds = member(child, "bounds");
      // A child without bounds is a part of fixed size, a slant is a part with its own bounds, and
      // the rest are blocks compared cell by cell. readCurrentChilds must split in the same way,
      // or equal children would never meet.
      if (!bounds.isObject() || isSlant(uuid)) {
        const uint64_t uKey =
            bounds.isObject() ? slantKey(uuid, child, uGroupKey) : partKey(uuid, child, uGroupKey);
        m_result.targetShapes.emplace(
            uKey, BlueprintTargetShape{&child, uuid, int32_t(b), iStage, uGroupKey, false});
        // Each part is counted, even one whose key is already in the table; matchCurrentPart
        // likewise counts each match.
        m_arrRequired[size_t(iStage)] += 1;
        collectConnections(m_targetTables, child, uKey, int32_t(b));
        info.eKind = ChildKind::Part;
        info.uKey = uKey;
      } else {
        const BlockVolume volume = blockVolume(child);
        m_arrRequired[size_t(iStage)] += volume.iCellCount;
        info.eKind = ChildKind::Block;
        // Taken before the push, when the size is still the index the new volume will get.
        info.uVolume = uint32_t(m_result.targetVolumes.size());
        m_result.targetVolumes.push_back(BlueprintTargetVolume{&child, volume.min, volume.max, uuid,
                                                               int32_t(b), iStage, uGroupKey, 0, false});
      }
    }
  }
}

void BlueprintMatcher::readTargetJoints(const Json::Value& targetJoints, ShapeGroupIndex& groups) {
  if (!targetJoints.isArray()) return;
  for (const Json::Value& joint : targetJoints) {
    if (!joint.isObject()) continue;
    const int64_t iId = readId(member(joint, "id"));
    uint64_t uGroupKey = 0;
    int32_t iStage = 0;
    if (!groups.jointGroup(iId, uGroupKey, iStage)) {
      uGroupKey = 0;
      iStage = colorStage(joint);
    }
    iStage = clampStage(iStage);
    int32_t iBodyA = -1, iBodyB = -1;
    if (const ChildInfo* pA = infoAt(m_vecTargetChilds, readInt(member(joint, "childA"), -1))) {
      iBodyA = pA->iBody;
      // A joint that came out at stage 0 is due together with the child at its A end: on a part of
      // stage 3 it becomes stage 3.
      if (iStage == 0) iStage = targetStageOf(*pA);
    }
    if (const ChildInfo* pB = infoAt(m_vecTargetChilds, readInt(member(joint, "childB"), -1)))
      iBodyB = pB->iBody;
    const uint64_t uKey = jointKey(joint, uGroupKey);
    // Connections name joints by id, but ids need not agree between the two documents, so they are
    // translated to keys.
    m_mapTargetJointKeys.emplace(iId, uKey);
    m_arrRequired[size_t(iStage)] += 1;
    m_result.targetJoints.emplace(uKey,
                                  BlueprintTargetJoint{&joint, iBodyA, iBodyB, iStage, uGroupKey, false});
  }
}

void BlueprintMatcher::readTargetConnections() {
  for (const ConnectionSource& source : m_targetTables.vecSources) {
    auto itSource = m_result.targetShapes.find(source.uKey);
    if (itSource == m_result.targetShapes.end()) continue;
    const BlueprintTargetShape& shape = itSource->second;
    // Links to ids that lead nowhere are dropped, and so are links inside one shape group; neither
    // adds to what is required.
    for (int64_t iController : source.vecControllers) {
      auto itRecord = m_targetTables.mapControllers.find(iController);
      if (itRecord == m_targetTables.mapControllers.end()) continue;
      auto itOther = m_result.targetShapes.find(itRecord->second.uKey);
      if (itOther == m_result.targetShapes.end() || oneGroup(shape.uGroupKey, itOther->second.uGroupKey))
        continue;
      // A link can be made only when both ends stand, so it belongs to the later stage: ends at 2
      // and 5 put it in stage 5.
      const int32_t iStage = std::max(shape.iStage, itOther->second.iStage);
      m_arrRequired[size_t(iStage)] += 1;
      m_result.targetConnections.emplace(
          pairKey(source.uKey, itRecord->second.uKey),
          BlueprintTargetConnection{source.uKey, itRecord->second.uKey, false, false, iStage, false, true});
    }
    for (const auto& [iJointId, bReverse] : source.vecJoints) {
      auto itKey = m_mapTargetJointKeys.find(iJointId);
      if (itKey == m_mapTargetJointKeys.end()) continue;
      auto itJoint = m_result.targetJoints.find(itKey->second);
      if (itJoint == m_result.targetJoints.end() || oneGroup(shape.uGroupKey, itJoint->second.uGroupKey))
        continue;
      const int32_t iStage = std::max(shape.iStage, itJoint->second.iStage);
      // One for the link and one for its direction, which matchCurrentConnections credits
      // separately.
      m_arrRequired[size_t(iStage)] += 2;
      m_result.targetConnections.emplace(
          pairKey(source.uKey, itKey->second),
          BlueprintTargetConnection{source.uKey, itKey->second, true, bReverse, iStage, false, false});
    }
  }
}

void BlueprintMatcher::readCurrentChilds(const Json::Value& currentBodies, ShapeGroupIndex& groups) {
  const Json::ArrayIndex uCurrentBodies = currentBodies.isArray() ? currentBodies.size() : 0;
  for (Json::ArrayIndex c = 0; c < uCurrentBodies; ++c) {
    const Json::Value& childs = member(currentBodies[c], "childs");
    if (!childs.isArray()) continue;
    for (const Json::Value& child : childs) {
      const int64_t iIndex = int64_t(m_vecCurrentChilds.size());
      m_vecCurrentChilds.emplace_back();
      if (!child.isObject()) continue;
      m_vecCurrentChilds.back().iBody = int32_t(c);
      const Uuid uuid = readUuid(member(child, "shapeId"));
      uint64_t uGroupKey = 0;
      int32_t iIgnored = 0;
      // The stage is ignored here: what a built item counts towards is decided by the target entry
      // it matches.
      if (!groups.childGroup(iIndex, uGroupKey, iIgnored)) uGroupKey = 0;
      const Json::Value& bounds = member(child, "bounds");
      if (!bounds.isObject() || isSlant(uuid))
        matchCurrentPart(child, uuid, uGroupKey, int32_t(c));
      else
        matchCurrentBlock(child, uuid, uGroupKey, int32_t(c));
    }
  }
}

void BlueprintMatcher::matchCurrentPart(const Json::Value& child, const Uuid& uuid, uint64_t uGroupKey,
                                        int32_t iBody) {
  const uint64_t uKey =
      member(child, "bounds").isObject() ? slantKey(uuid, child, uGroupKey) : partKey(uuid, child, uGroupKey);
  m_vecCurrentChilds.back().eKind = ChildKind::Part;
  m_vecCurrentChilds.back().uKey = uKey;
  auto it = m_result.targetShapes.find(uKey);
  if (it != m_result.targetShapes.end()) {
    // Evidence that this built body is the target body. A part or a joint end weighs 100 and a
    // block cell 5, so 20 cells weigh as much as one part.
    m_vecScores[size_t(it->second.iBody)][iBody] += 100;
    it->second.bMatched = true;
    m_arrDone[size_t(it->second.iStage)] += 1;
    // Only matched parts are collected, so the links of a part that is itself wrong are not
    // reported a second time as wrong connections.
    collectConnections(m_currentTables, child, uKey, iBody);
  } else if (m_bCollectMismatches) {
    const Json::Value& renderId = member(child, "renderId");
    m_result.wrongShapes.emplace_back(iBody, renderId.isUInt64() ? renderId.asUInt64() : 0);
  }
}

// Compares cell by cell, so a block built in other pieces than the target's still matches. With a
// target spanning 0 to 2 on x and a built block spanning 1 to 4 on the same row, cell 1 is done
// and scores 5, and cells 2 and 3 are wrong.
void BlueprintMatcher::matchCurrentBlock(const Json::Value& child, const Uuid& uuid, uint64_t uGroupKey,
                                         int32_t iBody) {
  m_vecCurrentChilds.back().eKind = ChildKind::Block;
  const BlockVolume volume = blockVolume(child);
  bool bOverlaps = false;
  for (uint32_t v = 0; v < m_result.targetVolumes.size(); ++v) {
    BlueprintTargetVolume& targetVolume = m_result.targetVolumes[v];
    if (!boxesOverlap(volume.min, volume.max, targetVolume.min, targetVolume.max)) continue;
    bOverlaps = true;
    // A target volume is spread into cells when the first built block overlaps it, and only once.
    // A second time would bring back cells that were already matched and erased.
    if (targetVolume.bExpanded) continue;
    targetVolume.bExpanded = true;
    forEachCell(targetVolume.min, targetVolume.max, [&](const Vec3i& cell) {
      m_result.targetCells.emplace(
          cellKey(cell, m_bCellsByPositionOnly, targetVolume.uuid, targetVolume.uGroupKey),
          BlueprintTargetCell{v, cell, targetVolume.iBody});
      return true;
    });
  }
  // A block clear of all target volumes is reported as one volume instead of one entry per cell.
  if (!bOverlaps) {
    if (m_bCollectMismatches) m_result.wrongVolumes.push_back({uuid, volume.min, volume.max, iBody});
    return;
  }
  forEachCell(volume.min, volume.max, [&](const Vec3i& cell) {
    auto it = m_result.targetCells.find(cellKey(cell, m_bCellsByPositionOnly, uuid, uGroupKey));
    if (it != m_result.targetCells.end()) {
      BlueprintTargetVolume& targetVolume = m_result.targetVolumes[it->second.uVolume];
      m_vecScores[size_t(it->second.iBody)][iBody] += 5;
      m_arrDone[size_t(targetVolume.iStage)] += 1;
      targetVolume.uMatchedCells += 1;
      // Erasing makes a target cell count only once, even if two built blocks cover it. It comes
      // last because the iterator is still needed for the volume and the body above.
      m_result.targetCells.erase(it);
    } else if (m_bCollectMismatches) {
      m_result.wrongCells.push_back({uuid, cell, iBody});
    }
    // Once no target cells are left, the remaining cells can only be mismatches, so the walk goes
    // on only if those are wanted.
    return m_bCollectMismatches || !m_result.targetCells.empty();
  });
}

void BlueprintMatcher::readCurrentJoints(const Json::Value& currentJoints, ShapeGroupIndex& groups) {
  if (!currentJoints.isArray()) return;
  for (const Json::Value& joint : currentJoints) {
    if (!joint.isObject()) continue;
    const int64_t iId = readId(member(joint, "id"));
    uint64_t uGroupKey = 0;
    int32_t iIgnored = 0;
    if (!groups.jointGroup(iId, uGroupKey, iIgnored)) uGroupKey = 0;
    const uint64_t uKey = jointKey(joint, uGroupKey);
    const ChildInfo* pA = infoAt(m_vecCurrentChilds, readInt(member(joint, "childA"), -1));
    const ChildInfo* pB = infoAt(m_vecCurrentChilds, readInt(member(joint, "childB"), -1));
    // Recorded before the match is tested, so that links to this joint can be resolved even if it
    // is wrong or a repeat. Without a known child at the A end, links to it are dropped.
    if (pA) m_mapCurrentJoints.emplace(iId, CurrentJoint{uKey, pA->iBody, &joint});
    auto it = m_result.targetJoints.find(uKey);
    if (it != m_result.targetJoints.end()) {
      BlueprintTargetJoint& targetJoint = it->second;
      // A second built joint with the same key is neither counted nor reported as wrong.
      if (targetJoint.bMatched) continue;
      if (targetJoint.iBodyA != -1 && pA) m_vecScores[size_t(targetJoint.iBodyA)][pA->iBody] += 100;
      if (targetJoint.iBodyB != -1) {
        if (pB)
          m_vecScores[size_t(targetJoint.iBodyB)][pB->iBody] += 100;
        else if (pA)
          m_vecScores[size_t(targetJoint.iBodyB)][pA->iBody] += 1;
      }
      targetJoint.bMatched = true;
      m_arrDone[size_t(targetJoint.iStage)] += 1;
    } else if (m_bCollectMismatches) {
      const Json::Value& renderId = member(joint, "renderId");
      m_result.wrongShapes.emplace_back(pA ? pA->iBody : -1, renderId.isUInt64() ? renderId.asUInt64() : 0);
    }
  }
}

void BlueprintMatcher::matchCurrentConnections() {
  for (const ConnectionSource& source : m_currentTables.vecSources) {
    for (int64_t iController : source.vecControllers) {
      auto itRecord = m_currentTables.mapControllers.find(iController);
      if (itRecord == m_currentTables.mapControllers.end()) continue;
      // The key is built with the source first, as in readTargetConnections; a link made the wrong
      // way round is not found.
      auto it = m_result.targetConnections.find(pairKey(source.uKey, itRecord->second.uKey));
      if (it != m_result.targetConnections.end()) {
        it->second.bMatched = true;
        m_arrDone[size_t(it->second.iStage)] += 1;
      } else if (m_bCollectMismatches && !inOneTargetGroup(source.uKey, itRecord->second.uKey, false)) {
        m_result.wrongConnections.push_back(
            {source.iBody, itRecord->second.iBody, source.pChild, itRecord->second.pChild, false});
      }
    }
    for (const auto& [iJointId, bReverse] : source.vecJoints) {
      auto itJoint = m_mapCurrentJoints.find(iJointId);
      if (itJoint == m_mapCurrentJoints.end()) continue;
      auto it = m_result.targetConnections.find(pairKey(source.uKey, itJoint->second.uKey));
      if (it != m_result.targetConnections.end()) {
        it->second.bMatched = true;
        m_arrDone[size_t(it->second.iStage)] += 1;
        // A link to the right joint with the wrong direction earns 1 of the 2 required, so its
        // stage stays open until the direction agrees.
        if (it->second.bReverse == bReverse) {
          it->second.bReverseMatched = true;
          m_arrDone[size_t(it->second.iStage)] += 1;
        }
      } else if (m_bCollectMismatches && !inOneTargetGroup(source.uKey, itJoint->second.uKey, true)) {
        m_result.wrongConnections.push_back(
            {source.iBody, itJoint->second.iBodyA, source.pChild, itJoint->second.pJoint, true});
      }
    }
  }
}

// Two target bodies may end up on the same built body, for example when the built creation has not
// been divided there yet. Those that no score or joint reaches stay at -1.
void BlueprintMatcher::mapBodies() {
  // Which built body each target body is: the best score, ties to the lower index.
  m_result.bodyMapping.assign(m_uTargetBodies, -1);
  bool bUnmapped = false;
  for (Json::ArrayIndex t = 0; t < m_uTargetBodies; ++t) {
    int64_t iBest = std::numeric_limits<int64_t>::min();
    // The map has no fixed order, so the tie rule is needed for a repeatable result: scores of 105
    // for bodies 3 and 1 give body 1.
    for (const auto& [iBody, iScore] : m_vecScores[t])
      if (iScore > iBest || (iScore == iBest && iBody < m_result.bodyMapping[t])) {
        iBest = iScore;
        m_result.bodyMapping[t] = iBody;
      }
    bUnmapped |= m_result.bodyMapping[t] == -1;
  }
  // Bodies without a match of their own take the body a joint ties them to.
  bool bChanged = true;
  // A pass can hand a body on along a chain of joints. If bodies 0, 1 and 2 hang together and only
  // 2 is mapped, the first pass settles 1 and the second settles 0. The loop ends when a pass
  // changes nothing, when all are mapped, or after as many passes as there are bodies.
  for (Json::ArrayIndex uPass = 0; bChanged && bUnmapped && uPass < m_uTargetBodies; ++uPass) {
    bChanged = bUnmapped = false;
    for (Json::ArrayIndex t = 0; t < m_uTargetBodies; ++t) {
      if (m_result.bodyMapping[t] != -1) continue;
      for (const auto& [uKey, joint] : m_result.targetJoints) {
        if (joint.iBodyA == int32_t(t) && joint.iBodyB != -1 &&
            m_result.bodyMapping[size_t(joint.iBodyB)] != -1) {
          m_result.bodyMapping[t] = m_result.bodyMapping[size_t(joint.iBodyB)];
          break;
        }
        if (joint.iBodyB == int32_t(t) && joint.iBodyA != -1 &&
            m_result.bodyMapping[size_t(joint.iBodyA)] != -1) {
          m_result.bodyMapping[t] = m_result.bodyMapping[size_t(joint.iBodyA)];
          break;
        }
      }
      if (m_result.bodyMapping[t] != -1)
        bChanged = true;
      else
        bUnmapped = true;
    }
  }
}

// The first stage that falls short is the current one, whatever has been done in later stages.
// Required 3, 2, 4 against done 3, 1, 4 gives stage 1. A stage that requires nothing is passed
// over, and when none falls short currentStage is not written.
void BlueprintMatcher::findStage() {
  m_result.complete = true;
  for (int32_t iStage = 0; iStage < kStages; ++iStage)
    if (m_arrDone[size_t(iStage)] < m_arrRequired[size_t(iStage)]) {
      m_result.currentStage = iStage;
      m_result.complete = false;
      break;
    }
}

} // namespace

// The result should come in fresh, because the matcher adds to its tables without clearing them.
// It refers to children and joints of both documents by pointer, so neither may be changed or
// freed while it is in use.
void matchBlueprint(const Json::Value& target, const Json::Value& current, bool bCellsByPositionOnly,
                    bool bCollectMismatches, BlueprintMatchResult& result) {
  BlueprintMatcher matcher(bCellsByPositionOnly, bCollectMismatches, result);
  matcher.readTarget(target);
  matcher.readCurrent(current);
  matcher.mapBodies();
  matcher.findStage();
}

// Mismatches are not collected, which lets the block comparison stop early. The full result stays
// local, so no pointers into the documents remain after the call.
void computeBuilderGuideStage(const Json::Value& target, const Json::Value& current,
                              bool bCellsByPositionOnly, int32_t& iStage, bool& bComplete) {
  BlueprintMatchResult result;
  matchBlueprint(target, current, bCellsByPositionOnly, false, result);
  iStage = result.currentStage;
  bComplete = result.complete;
}

} // namespace BlueprintUtil
