/*
 * Turns blueprint JSON into bodies, child shapes, joints, controllers and shape groups, gathered
 * in a CreationImport that stays apart from the world until addImportedCreation enters it. The
 * entry points obtain a JSON value from compressed bytes, a text, a file or the caller, and pass
 * it to runImport, which turns exceptions into result codes around parseCreation. Objects are made
 * first and linked afterwards: joints and groups name shapes by index in m_vecChildShapes, and
 * controllers name their links by blueprint ids kept in m_mapControllers and m_mapJoints, so these
 * tables must be filled before the link steps run. A grid shift found while bodies are placed is
 * shared through m_vLocalAlignAdjustment with the shapes and joints. removeImportedCreation takes
 * an entered import out again.
 */
#include "request/CreationImporter.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/BugSplatUtil.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/Util.h"
#include "core/math/Transform.h"
#include "creation/BlueprintUtil.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "creation/ShapeGroup.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartControllerRegistry.h"
#include "network/NetObj.h"
#include "network/UniqueIdProvider.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <json/reader.h>
#include <json/value.h>
#include <lz4.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kBodyIdKind = 0, kChildShapeIdKind = 2, kCreationIdKind = 13, kShapeGroupIdKind = 18;

using ResultCode = CreationImport::ResultCode;

// A blueprint's text read by the JSON library's faster reader under the rules of the one the rest
// of the program reads texts with (parseJsonText): comments allowed and dropped, no trailing
// commas, a byte order mark not skipped, text after the root ignored, nesting up to 1,000 deep.
// Never throws: a failure is a parse error like any other.
bool parseBlueprintText(std::string_view text, Json::Value& root, std::string& sErrors) {
  BugSplatUtil::setLatestJson(text);
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["allowComments"] = true;
  builder["allowTrailingCommas"] = false;
  builder["skipBom"] = false;
  builder["strictRoot"] = false;
  builder["failIfExtra"] = false;
  builder["stackLimit"] = 1000;
  const std::unique_ptr<Json::CharReader> pReader(builder.newCharReader());
  // The reader reports a plain syntax error by returning false but throws once the nesting passes
  // stackLimit; the catch gives both the same outcome.
  try {
    return pReader->parse(text.data(), text.data() + text.size(), &root, &sErrors);
  } catch (const Json::Exception& e) {
    sErrors = e.what();
    return false;
  }
}

// A value of the wrong JSON type, or a count beyond the limits: the import ends as invalid JSON.
struct InvalidBlueprint : std::exception {
  explicit InvalidBlueprint(std::string s) : sWhat(std::move(s)) {}
  const char* what() const noexcept override { return sWhat.c_str(); }
  std::string sWhat;
};

// A null object reads as one without members, so look-ups can be chained through missing parents.
// The result is a reference into the object, or to the static null, and must not be kept longer
// than the JSON it came from.
const Json::Value& member(const Json::Value& object, const char* szKey) {
  static const Json::Value s_null;
  if (object.isNull()) return s_null;
  if (!object.isObject())
    throw InvalidBlueprint(std::string("a value holding \"") + szKey + "\" is not an object");
  return object[szKey];
}

// Numbers (and booleans) clamped to int32; a missing or null key gives the default.
int32_t readInt(const Json::Value& object, const char* szKey, int32_t iDefault) {
  const Json::Value& v = member(object, szKey);
  if (v.isNull()) return iDefault;
  if (!v.isNumeric() && !v.isBool())
    throw InvalidBlueprint(std::string("\"") + szKey + "\" must be a number");
  // The clamp turns a number beyond int32 into the nearest limit instead of letting the conversion
  // fail, so callers have to make their own range checks.
  return jsonAsIntClamped(v, iDefault);
}

// The JSON truth rule: null false, numbers when non-zero, strings, arrays and objects when not empty.
bool truthy(const Json::Value& v) {
  switch (v.type()) {
  case Json::nullValue:
    return false;
  case Json::booleanValue:
    return v.asBool();
  case Json::intValue:
  case Json::uintValue:
  case Json::realValue:
    return v.asDouble() != 0.0;
  // The content of a string is not looked at: "false" and "0" both count as true.
  case Json::stringValue:
    return !v.asString().empty();
  default:
    return v.size() != 0;
  }
}

std::string readString(const Json::Value& object, const char* szKey) {
  const Json::Value& v = member(object, szKey);
  if (v.isNull()) return {};
  if (!v.isString()) throw InvalidBlueprint(std::string("\"") + szKey + "\" must be a string");
  return v.asString();
}

// A member already found as a string, without a copy: the view lives as long as the value.
std::string_view stringViewOf(const Json::Value& v, const char* szKey) {
  if (v.isNull()) return {};
  const char* pBegin = nullptr;
  const char* pEnd = nullptr;
  if (!v.getString(&pBegin, &pEnd)) throw InvalidBlueprint(std::string("\"") + szKey + "\" must be a string");
  return std::string_view(pBegin, size_t(pEnd - pBegin));
}

// Takes either {"x": 1, "y": 2, "z": 3} or [1, 2, 3]. A missing vector is zero, and an object may
// leave components out, since a missing key reads as null and null passes the number test; an
// array must have exactly three entries.
Vec3i vec3iOf(const Json::Value& v, const char* szKey) {
  if (v.isNull()) return Vec3i();
  if (!(v.isObject() || (v.isArray() && v.size() == 3)))
    throw InvalidBlueprint(std::string("\"") + szKey + "\" must be a vector of three numbers");
  static constexpr const char* kComponents[3] = {"x", "y", "z"};
  // Each component looked up once (a blueprint has thousands of these).
  Vec3i r;
  for (int i = 0; i < 3; ++i) {
    const Json::Value& c = v.isArray() ? v[i] : v[kComponents[i]];
    if (!c.isNull() && !c.isNumeric())
      throw InvalidBlueprint(std::string("\"") + szKey + "\" holds a value that is not a number");
    // Clamped to int32 before the range test, so a huge number arrives there as an int32 limit and
    // cannot wrap round into a plausible coordinate.
    r[i] = jsonAsIntClamped(c);
    if (r[i] < -CreationImporter::kMaxGridCoordinate || r[i] > CreationImporter::kMaxGridCoordinate)
      throw InvalidBlueprint(std::string("\"") + szKey + "\" lies outside the grid");
  }
  return r;
}

Vec3i readVec3i(const Json::Value& object, const char* szKey) {
  return vec3iOf(member(object, szKey), szKey);
}

// An axis code; a zero result is reported and replaced by the fallback axis.
Vec3i axisOf(const Json::Value& v, const char* szKey, int32_t iDefaultCode, const Vec3i& fallback,
             const char* szReport) {
  if (!v.isNull() && !v.isNumeric() && !v.isBool())
    throw InvalidBlueprint(std::string("\"") + szKey + "\" must be an axis code");
  // Two different defaults meet here: a missing code takes iDefaultCode, while a code that
  // axisFromJson turns into the zero vector is reported and takes the fallback axis. The callers
  // pass matching pairs, such as code 3 with (0, 0, 1).
  Vec3i axis = BlueprintUtil::axisFromJson(v, iDefaultCode);
  if (axis == Vec3i()) {
    RW_ASSERT_TEXT(szReport);
    axis = fallback;
  }
  return axis;
}

Vec3i readAxis(const Json::Value& object, const char* szKey, int32_t iDefaultCode, const Vec3i& fallback,
               const char* szReport) {
  return axisOf(member(object, szKey), szKey, iDefaultCode, fallback, szReport);
}

uint32_t readColor(const Json::Value& object) { return parseColorHex(readString(object, "color")); }

// The members of a blueprint child that the import reads, found in one pass over the object: a
// blueprint has thousands of children, and a look-up by name searches the members each time. Null
// for a missing member (or a null child), as a look-up gives.
struct ChildMembers {
  // Stores pointers into the child rather than copies, so the JSON value must outlive this object.
  // A slot whose name does not occur keeps pointing at the shared null value, which lets callers
  // dereference each slot without a test.
  explicit ChildMembers(const Json::Value& child) {
    if (child.isNull()) return;
    if (!child.isObject()) throw InvalidBlueprint("a value holding \"shapeId\" is not an object");
    for (auto it = child.begin(); it != child.end(); ++it) {
      const char* pEnd = nullptr;
      const char* pName = it.memberName(&pEnd);
      const std::string_view sName(pName, size_t(pEnd - pName));
      const Json::Value** ppSlot = sName == "shapeId"      ? &pShapeId
                                   : sName == "pos"        ? &pPos
                                   : sName == "zaxis"      ? &pZAxis
                                   : sName == "xaxis"      ? &pXAxis
                                   : sName == "color"      ? &pColor
                                   : sName == "bounds"     ? &pBounds
                                   : sName == "controller" ? &pController
                                                           : nullptr;
      // Names that match no slot are passed over, so additional members in a child do no harm to
      // the import.
      if (ppSlot) *ppSlot = &*it;
    }
  }
  static const Json::Value& nullValue() {
    static const Json::Value s_null;
    return s_null;
  }
  const Json::Value* pShapeId = &nullValue();
  const Json::Value* pPos = &nullValue();
  const Json::Value* pZAxis = &nullValue();
  const Json::Value* pXAxis = &nullValue();
  const Json::Value* pColor = &nullValue();
  const Json::Value* pBounds = &nullValue();
  const Json::Value* pController = &nullValue();
};

// A missing array passes as null, which has size 0 and iterates as empty, so callers can loop over
// the result directly. Some callers use it for its checks alone and drop the result.
const Json::Value& arrayMember(const Json::Value& object, const char* szKey, size_t uLimit) {
  const Json::Value& v = member(object, szKey);
  if (!v.isNull() && !v.isArray()) throw InvalidBlueprint(std::string("\"") + szKey + "\" must be an array");
  if (v.size() > uLimit) throw InvalidBlueprint(std::string("\"") + szKey + "\" holds too many entries");
  return v;
}

// The remainder keeps the sign of its input: 37 gives 5 and -37 gives -5. Subtracting it therefore
// moves a coordinate towards zero, to 32 or -32.
int32_t truncatedRemainder16(int32_t i) { return i % 16; }

// A spring's relaxed length comes from its definition.
uint32_t springLength(const Uuid& uuid) {
  Json::Value data;
  if (!g_rigworkShapeManager || !g_rigworkShapeManager->getShapeScriptData(uuid, data)) return 1;
  // The script data may be an object with a "length" member or the bare number itself. Anything
  // that is not a number gives length 1, as does a shape without script data; a number is held
  // within 0 to 1024.
  const Json::Value& length = data.isObject() ? data["length"] : data;
  return length.isNumeric() ? uint32_t(std::clamp(jsonAsIntClamped(length), 0, 1024)) : 1;
}

} // namespace

// Stops an import by exception, so the loops that call it need no return path of their own.
// Without a cancel function it does nothing.
void CreationImporter::checkCanceled() const {
  if (m_fnCanceled && m_fnCanceled()) throw LightTaskCancelException();
}

// The shared last stage of the import entry points. True means that parseCreation ran to its end;
// on false the record may hold objects made before the failure, so the caller must not take a
// filled record as a sign of success.
bool CreationImporter::runImport(const Json::Value& root, const Vec3& origin, const Quat& rotation,
                                 CreationImport& import, const char* szFailure) {
  bool bOk = false;
  try {
    bOk = parseCreation(import, root, origin, rotation);
    if (bOk && import.resultCode != ResultCode::OK)
      RW_ASSERT_TEXT("import.resultCode == CreationImport::ResultCode::OK");
    if (!bOk) {
      RW_LOG_ERROR(szFailure);
      // importBodies can return false without setting a code, as when a body cannot be allocated.
      // An OK left in the record would contradict the false result, so it is replaced by Unknown.
      if (import.resultCode == ResultCode::OK) {
        RW_ASSERT_TEXT("import.resultCode != CreationImport::ResultCode::OK");
        import.resultCode = ResultCode::Unknown;
      }
    }
  } catch (const LightTaskCancelException&) {
    // Stopped on request: the record stays as far as it was built.
    if (!m_fnCanceled) RW_ASSERT_TEXT("m_pTask != nullptr");
    // A canceled import sets no result code of its own: whatever the record held at that moment
    // stays, and the return value is what tells that the import did not finish.
    return false;
  } catch (const std::exception& e) {
    // Everything thrown below ends here as invalid JSON: InvalidBlueprint, errors of the JSON
    // library, std::bad_alloc from a failed allocation and std::out_of_range from a group's
    // members. A failedShapeUuid set before the throw stays in the record and names the shape
    // concerned.
    RW_LOG_ERROR("Json importer exception: ", e.what());
    import.resultCode = ResultCode::InvalidJson;
    bOk = false;
  }
  return bOk;
}

// Decompresses the request into a buffer of the announced size, parses it and imports it at the
// world origin without a turn. The world, user and lift ids are written first, so they are in the
// record even when the request is refused.
bool CreationImporter::importRequested(CreationImport& import, int32_t iLiftId, const uint8_t* pCompressed,
                                       uint32_t uCompressedSize, uint32_t uUncompressedSize,
                                       uint64_t uUserId) {
  RW_LOG(1, "Importing creation requested by user: ", uUserId);
  import.worldId = m_worldId;
  import.userId = uUserId;
  import.liftId = iLiftId;
  // The sizes come from a client: bounded before anything is allocated.
  if (!pCompressed || uUncompressedSize == 0 || uUncompressedSize > kMaxRequestedText ||
      uCompressedSize == 0 || uCompressedSize > uint32_t(LZ4_compressBound(int(kMaxRequestedText)))) {
    RW_LOG_ERROR(" Failed to parse json : the blueprint's sizes are out of bounds (", uCompressedSize,
                 " bytes for ", uUncompressedSize, ")");
    import.resultCode = ResultCode::FailedToParseJson;
    return false;
  }
  // A text shorter than announced keeps zero bytes at its end, and the reader decides.
  std::string sText(uUncompressedSize, '\0');
  // LZ4 takes int sizes; the bounds test above has to come first, since the casts rely on it. The
  // result is the number of bytes written, or a negative number when the block is damaged or does
  // not fit the buffer.
  const int iSize = LZ4_decompress_safe(reinterpret_cast<const char*>(pCompressed), sText.data(),
                                        int(uCompressedSize), int(uUncompressedSize));
  Json::Value root;
  std::string sErrors;
  // The negative result is tested before the conversion to size_t, which would turn it into a huge
  // length and hand the reader the entire buffer. Otherwise the reader sees just the iSize bytes
  // that were written.
  if (iSize < 0 || !parseBlueprintText(std::string_view(sText).substr(0, size_t(iSize)), root, sErrors)) {
    RW_LOG_ERROR(" Failed to parse json ");
    import.resultCode = ResultCode::FailedToParseJson;
    return false;
  }
  return runImport(root, Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), import, " Failed to import ");
}

// A quick look at a text that makes no objects. It covers the syntax, the root and the size of the
// two top arrays; OK does not promise that an import succeeds, because bodies, shapes and joints
// are not examined here.
CreationImport::ResultCode CreationImporter::checkBlueprintText(std::string_view text, std::string& sReason) {
  sReason.clear();
  Json::Value root;
  if (text.empty()) {
    sReason = "the file is empty or cannot be read";
    return ResultCode::FailedToParseJson;
  }
  if (!parseBlueprintText(text, root, sReason)) {
    // The reader's first line says where the text goes wrong.
    sReason = sReason.substr(0, sReason.find('\n', sReason.find_first_not_of("\n* ")));
    if (sReason.empty()) sReason = "the text is not JSON";
    return ResultCode::FailedToParseJson;
  }
  // Stricter than parseCreation, which lets a null root through as a blueprint without bodies.
  if (!root.isObject()) {
    sReason = "the blueprint is not an object";
    return ResultCode::InvalidJson;
  }
  // Called for the checks alone: a member of the wrong type or beyond its limit throws, and the
  // exception's text becomes the reason.
  try {
    arrayMember(root, "bodies", kMaxBodies);
    arrayMember(root, "joints", kMaxJoints);
  } catch (const InvalidBlueprint& e) {
    sReason = e.what();
    return ResultCode::InvalidJson;
  }
  return ResultCode::OK;
}

bool CreationImporter::importFromJson(const Json::Value& root, const Vec3& origin, const Quat& rotation,
                                      CreationImport& import) {
  import.worldId = m_worldId;
  return runImport(root, origin, rotation, import, "Failed to import");
}

bool CreationImporter::importFromString(const std::string& sText, const Vec3& origin, const Quat& rotation,
                                        CreationImport& import) {
  import.worldId = m_worldId;
  Json::Value root;
  std::string sErrors;
  if (!parseBlueprintText(sText, root, sErrors)) {
    RW_LOG_ERROR("Failed to parse json");
    import.resultCode = ResultCode::FailedToParseJson;
    return false;
  }
  return runImport(root, origin, rotation, import, " Failed to import ");
}

// Unlike importFromString, this reads through loadJsonFromPathOrText and not through
// parseBlueprintText, so the reader rules set up there do not apply to it.
bool CreationImporter::importFromFile(const std::string& sPath, const Vec3& origin, const Quat& rotation,
                                      CreationImport& import) {
  import.worldId = m_worldId;
  Json::Value root;
  if (!loadJsonFromPathOrText(sPath, root)) {
    import.resultCode = ResultCode::FailedToParseJson;
    return false;
  }
  return runImport(root, origin, rotation, import, "Failed to import");
}

// The order of the steps matters. Bodies come first because they fill the table of shapes and find
// the grid shift. Groups are read before linkJoints, so that a joint dropped there can also be
// taken out of its groups. linkControllers follows, so that it no longer finds dropped joints.
// Creation ids come last, as they follow the shape ids that linkJoints writes into the joints.
bool CreationImporter::parseCreation(CreationImport& import, const Json::Value& root, const Vec3& origin,
                                     const Quat& rotation) {
  if (!root.isObject() && !root.isNull()) throw InvalidBlueprint("the blueprint is not an object");
  // A blueprint without a version gets -1, which importJoints treats like the versions below 2.
  m_version = readInt(root, "version", -1);
  if (!importBodies(import, arrayMember(root, "bodies", kMaxBodies), origin, rotation)) {
    RW_LOG_ERROR("Failed to import bodies!");
    return false;
  }
  if (!importJoints(import, arrayMember(root, "joints", kMaxJoints))) {
    RW_LOG_ERROR("Failed to import joints!");
    return false;
  }
  checkCanceled();
  importShapeGroups(import, member(root, "shapeGroups"));
  if (!linkJoints(import) || !linkControllers(import)) return false;
  assignCreationIds(import);
  return true;
}

// Works in two passes over the bodies. The first looks for the shift that puts static bodies on
// the coarse grid; the second makes the bodies and their shapes with that shift applied. They
// cannot be merged, because a static body late in the list can set the shift that earlier bodies
// need.
bool CreationImporter::importBodies(CreationImport& import, const Json::Value& bodies, const Vec3& origin,
                                    const Quat& rotation) {
  // Body transforms: the placement, composed with the body's own transform when asked for.
  struct Placement {
    Vec3 origin;
    Quat rotation;
  };
  // Gives a body's place in the world and throws for one that cannot be used. The range test is
  // written as a negated "<=", so that NaN, for which each comparison is false, is refused too.
  // The factor 0.25 turns cells into world units, four cells to a unit.
  auto bodyTransform = [&](const Json::Value& body) {
    Placement placement{origin, glm::normalize(rotation)};
    if ((m_flags & ImportFlag::UseBodyTransforms) && body.isObject() && body.isMember("transform")) {
      const Json::Value& transform = member(body, "transform");
      Quat local = jsonToQuat(member(transform, "rot"));
      // Unturned means relative to the placement: with the identity as its local rotation the body
      // takes the placement's rotation alone.
      if (local == Quat(0.0f, 0.0f, 0.0f, 0.0f)) {
        RW_LOG_WARNING("A body's rotation is the zero quaternion; it is placed unturned");
        local = Quat(1.0f, 0.0f, 0.0f, 0.0f);
      }
      // Uses the placement's rotation before the next line replaces it by the composed one, so the
      // two lines must keep their order. With origin (10, 0, 0) and a quarter turn about z, a body
      // at (1, 0, 0) lands at (10, 1, 0).
      placement.origin = placement.rotation * jsonToVec3f(member(transform, "pos"), Vec3(0.0f)) + origin;
      placement.rotation = glm::normalize(placement.rotation * local);
    }
    // A position that is not a number, or one beyond the grid, cannot be placed on it.
    for (int i = 0; i < 3; ++i)
      if (!(std::abs(placement.origin[i]) <= float(kMaxGridCoordinate) * 0.25f))
        throw InvalidBlueprint("a body lies outside the grid");
    // An infinite component is caught here as well, since normalizing it gives NaN.
    for (int i = 0; i < 4; ++i)
      if (std::isnan(placement.rotation[i])) throw InvalidBlueprint("a body's rotation is not a number");
    return placement;
  };
  // A grid shift turned back into the body's own grid: R^T v with R's elements rounded to whole
  // numbers.
  auto intoBodyGrid = [](const Quat& q, const Vec3i& v) {
    // GLM stores columns first, so m[c][r] summed over r is column c times v, which is the
    // transposed matrix applied to v. For a quarter turn about z, (5, 0, 0) becomes (0, -5, 0),
    // and the body's rotation turns that back into (5, 0, 0). Rounding is exact for quarter turns;
    // at other angles the result is an approximation.
    const glm::mat3 m = glm::mat3_cast(q);
    Vec3i out;
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r)
        out[c] += int32_t(std::round(m[c][r])) * v[r];
    return out;
  };
  // A missing type counts as 1, a static body. The number is limited to 32 bits before the
  // conversion, because converting a larger double would be undefined, and then its low 8 bits are
  // kept.
  auto bodyKind = [&](const Json::Value& body) -> uint8_t {
    const Json::Value& v = member(body, "type");
    if (v.isNull()) return 1;
    if (!v.isNumeric() || v.asDouble() < 0.0) throw InvalidBlueprint("\"type\" must be an unsigned number");
    const double d = v.asDouble();
    return uint8_t(d >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(d));
  };
  auto toCells = [](const Vec3& v) {
    return Vec3i(int32_t(std::round(v.x * 4.0f)), int32_t(std::round(v.y * 4.0f)),
                 int32_t(std::round(v.z * 4.0f)));
  };
  // Runs over the whole list before anything is made, so a malformed entry late in the list is
  // found before ids are spent. Null entries pass here and end later as empty bodies.
  for (const Json::Value& body : bodies)
    if (!body.isObject() && !body.isNull()) throw InvalidBlueprint("a body is not an object");

  // Pass 1: the origin of static bodies goes onto a multiple of 16 cells, their shapes stay put.
  bool bOneStaticBodyDidNotNeedAdjustment = false;
  // One world shift, and one local shift derived from it, serve the entire import. Static bodies
  // are therefore expected to share the same remainder; when they differ, the last body that is
  // off the grid decides.
  Vec3i vWorldSpaceAlignAdjustment;
  if (!(m_flags & ImportFlag::AllDynamic)) {
    for (const Json::Value& body : bodies) {
      checkCanceled();
      if (bodyKind(body) != 1) continue;
      const Placement placement = bodyTransform(body);
      const Vec3i t = toCells(placement.origin);
      const Vec3i m(truncatedRemainder16(t.x), truncatedRemainder16(t.y), truncatedRemainder16(t.z));
      if (m == Vec3i()) {
        bOneStaticBodyDidNotNeedAdjustment = true;
        continue;
      }
      if (bOneStaticBodyDidNotNeedAdjustment) RW_ASSERT_TEXT("!bOneStaticBodyDidNotNeedAdjustment");
      // Example without a turn: an origin at x = 9.25 is cell 37, so m.x is 5. The world shift -5
      // moves the origin to cell 32, and the local shift +5 moves a shape from cell 2 to cell 7.
      // It still stands at world cell 39, as 37 + 2 and 32 + 7 are equal.
      vWorldSpaceAlignAdjustment = -m;
      // The shapes move back by the same shift in the body's own grid.
      m_vLocalAlignAdjustment = intoBodyGrid(placement.rotation, m);
    }
  }

  // Pass 2.
  for (const Json::Value& body : bodies) {
    checkCanceled();
    const Placement placement = bodyTransform(body);
    Vec3 vOrigin = placement.origin;
    // A shift applies to each body of the blueprint, dynamic ones included, because their shapes
    // all receive the local shift. The origin is rounded to whole cells on the way; without a
    // shift it stays exactly as given.
    if (vWorldSpaceAlignAdjustment != Vec3i())
      vOrigin = Vec3(toCells(vOrigin) + vWorldSpaceAlignAdjustment) * 0.25f;
    const uint8_t uKind = bodyKind(body);
    const uint32_t uId = uint32_t(m_ids.getNextId(kBodyIdKind));
    // Kinds 1 and 2 are static, other kinds dynamic. The flags override this, and AllStatic wins
    // when both are set.
    bool bStatic = uKind == 1 || uKind == 2;
    if (m_flags & ImportFlag::AllStatic)
      bStatic = true;
    else if (m_flags & ImportFlag::AllDynamic)
      bStatic = false;
    std::shared_ptr<RigidBody> pBody = makeRigidBody(uId, bStatic);
    if (!pBody) return false; // reported by the allocator
    pBody->setWorldId(m_worldId);
    pBody->setPlacement(vOrigin, placement.rotation);
    // Kind 2 is a static body that names no lift but is not free standing either.
    if (bStatic && uKind == 2) {
      pBody->m_iLiftId = -2;
      pBody->setChanged();
    }

    // The position in this list is the bit number, both in m_flags, where a set bit allows by
    // default, and in m_uRestrictions, where a set bit forbids. Reordering the names would
    // silently change the meaning of both masks.
    static constexpr const char* kKeys[8] = {"erasable", "buildable", "paintable",    "connectable",
                                             "liftable", "usable",    "destructable", "convertableToDynamic"};
    const bool bRestricted = truthy(member(body, "restricted"));
    uint8_t uMask = 0;
    for (int i = 0; i < 8; ++i) {
      // "restricted" merely switches the defaults off; a key given on the body itself still
      // decides. With the defaults all on, a body with "erasable": false gets mask 0x01. A
      // restricted body with "usable": true gets every bit except 0x20, which is 0xDF.
      const bool bDefault = !bRestricted && (m_flags & (1u << i));
      const bool bAllowed = body.isObject() && body.isMember(kKeys[i]) ? truthy(body[kKeys[i]]) : bDefault;
      if (!bAllowed) uMask = uint8_t(uMask | (1u << i));
    }
    if (uMask != pBody->m_uRestrictions) {
      pBody->m_uRestrictions = uMask;
      pBody->setChanged();
    }

    const Json::Value& childs = member(body, "childs");
    if (!childs.isNull() && !childs.isArray()) throw InvalidBlueprint("\"childs\" must be an array");
    // A body without shapes would stand in the world (or on a lift) as nothing at all.
    if (childs.isNull() || childs.empty()) {
      import.resultCode = ResultCode::EmptyRigidBody;
      RW_LOG_ERROR("Empty rigid body");
      return false;
    }
    // The body's shapes are the ones its import appends.
    const size_t uFirstShape = import.vecChildShapes.size();
    if (!importChildShapes(import, childs, pBody)) {
      RW_LOG_ERROR("Failed to import child shapes");
      return false;
    }
    // Left without shapes (none of them could be made): the body would stand for nothing.
    if (import.vecChildShapes.size() == uFirstShape) {
      RW_LOG_WARNING("A body of the blueprint is left out: none of its shapes could be made");
      continue;
    }
    for (size_t i = uFirstShape; i < import.vecChildShapes.size(); ++i) {
      const std::shared_ptr<ChildShape>& pShape = import.vecChildShapes[i];
      Vec3i min, max;
      pShape->getCellBounds(min, max);
      // The first shape sets the bounds outright. Merging it with the initial values could stretch
      // the bounds to a place where no shape stands.
      if (!import.bHasBounds) {
        import.boundsMin = Vec3(min);
        import.boundsMax = Vec3(max);
        import.bHasBounds = true;
      } else {
        import.boundsMin = glm::min(import.boundsMin, Vec3(min));
        import.boundsMax = glm::max(import.boundsMax, Vec3(max));
      }
    }
    import.vecBodies.push_back(pBody);
  }
  import.resultCode = ResultCode::OK;
  return true;
}

// Makes the shapes of one body and appends them to the import. A shape is first tested against its
// definition, then created, checked against the range of cells and given its controller. False
// comes with a result code already set; malformed input throws instead.
bool CreationImporter::importChildShapes(CreationImport& import, const Json::Value& childs,
                                         const std::shared_ptr<RigidBody>& pBody) {
  ShapeManager* pShapes = g_rigworkShapeManager;
  for (const Json::Value& child : childs) {
    checkCanceled();
    // The list holds the shapes of all bodies imported so far, so the limit applies to the
    // blueprint as a whole and not to one body.
    if (import.vecChildShapes.size() >= kMaxChildShapes)
      throw InvalidBlueprint("the blueprint holds too many shapes");
    const ChildMembers members(child);
    const std::string_view sUuid = stringViewOf(*members.pShapeId, "shapeId");
    Uuid uuid;
    if (!Uuid::tryParse(sUuid, uuid))
      throw InvalidBlueprint("\"shapeId\" is not a uuid: '" + std::string(sUuid) + "'");
    Vec3i position = vec3iOf(*members.pPos, "pos");
    const Vec3i zAxis = axisOf(*members.pZAxis, "zaxis", 3, Vec3i(0, 0, 1), "zAxis != Vec3i::ZERO");
    const Vec3i xAxis = axisOf(*members.pXAxis, "xaxis", 1, Vec3i(1, 0, 0), "xAxis != Vec3i::ZERO");
    // The dot product must be zero. This refuses equal and opposite axes too: z = (0, 0, 1) with x
    // = (0, 0, -1) gives -1. Such a pair would not define a rotation.
    if (zAxis.x * xAxis.x + zAxis.y * xAxis.y + zAxis.z * xAxis.z != 0) {
      import.failedShapeUuid = uuid;
      throw InvalidBlueprint("the axes of a shape are not at right angles");
    }
    // The counterpart of the origin's shift in importBodies. Leaving out either one would move the
    // shapes in the world.
    position = Vec3i(glm::ivec3(position) + glm::ivec3(m_vLocalAlignAdjustment));
    const Json::Value& color = *members.pColor;
    if (!color.isNull() && !color.isString()) throw InvalidBlueprint("\"color\" must be a string");
    const uint32_t uColor = parseColorHex(color.isNull() ? std::string() : color.asString());

    // Without a shape manager there are no flags and nothing counts as created, so each shape then
    // goes the way of a missing one: skipped or refused, depending on SkipMissingShapes.
    const uint32_t uFlags = pShapes ? pShapes->getShapeFlags(uuid) : 0;
    Vec3i size(1, 1, 1);
    bool bCreated = false;
    if (uFlags & (ShapeFlag::Block | ShapeFlag::Slant)) {
      size = vec3iOf(*members.pBounds, "bounds");
      for (int i = 0; i < 3; ++i)
        size[i] = std::max(size[i], 0);
      const int iAtLeastOne = int(size.x >= 1) + int(size.y >= 1) + int(size.z >= 1);
      // A block needs two edges of at least 1, a slant all three. As a block, 4 x 3 x 0 passes and
      // becomes 4 x 3 x 1 below, while 4 x 0 x 0 is refused; as a slant, 4 x 3 x 0 is refused as
      // well. Negative edges were raised to 0 before this count.
      const bool bTooSmall = (uFlags & ShapeFlag::Block) ? iAtLeastOne < 2 : iAtLeastOne < 3;
      if (bTooSmall || size.x > kMaxBlockEdge || size.y > kMaxBlockEdge || size.z > kMaxBlockEdge) {
        import.failedShapeUuid = uuid;
        import.resultCode = ResultCode::InvalidJson;
        RW_LOG_ERROR("Shape {", sUuid, "} has invalid bounds ", size.x, " ", size.y, " ", size.z);
        return false;
      }
      // A flat block (an edge of 0, or negative) becomes one cell thick there: it is stored,
      // charged and given back as the block it then is.
      if (uFlags & ShapeFlag::Block) {
        const Vec3i read = size;
        for (int i = 0; i < 3; ++i)
          size[i] = std::max(size[i], 1);
        if (size != read)
          RW_LOG_WARNING("Block {", sUuid, "} with bounds ", read.x, " ", read.y, " ", read.z, " becomes ",
                         size.x, " ", size.y, " ", size.z);
        // The running total spans the bodies of the import and uses the size after thin edges were
        // raised, so the 4 x 3 x 0 block adds 12 cells. The cast widens the first factor, so that
        // the product is computed in 64 bits. Slants are not counted.
        m_iBlockCells += int64_t(size.x) * size.y * size.z;
        if (m_iBlockCells > kMaxBlockCells) {
          import.failedShapeUuid = uuid;
          import.resultCode = ResultCode::InvalidJson;
          RW_LOG_ERROR("The blueprint's blocks hold more than ", kMaxBlockCells, " cells, refused at {",
                       sUuid, "}");
          return false;
        }
      }
      // The created object is used just to learn whether the manager can make this shape; it is
      // not kept. The ChildShape allocated further down is what enters the import.
      bCreated = (uFlags & ShapeFlag::Block) ? bool(pShapes->createBlockShape(uuid, uColor, size))
                                             : bool(pShapes->createSlantShape(uuid, uColor, size));
    } else if (pShapes && pShapes->exists(uuid) && !(uFlags & ShapeFlag::Blueprint)) {
      // A kit inside a blueprint would stand for a creation, not a shape.
      bCreated = bool(pShapes->createPartShape(uuid, uColor));
      // A part takes its size from its definition; "bounds" in the blueprint are not read for it.
      size = pShapes->getShapeCellSize(uuid);
    }
    if (!bCreated && (m_uExtraFlags & ImportExtraFlag::SkipMissingShapes)) {
      RW_LOG_ERROR("Failed to create shape {", sUuid, "} ");
      continue;
    }
    if (!bCreated) {
      RW_LOG_ERROR("Blueprint shape {", sUuid, "} does not exist");
      import.failedShapeUuid = uuid;
      import.resultCode = ResultCode::NonExistingShape;
      return false;
    }
    // Through the tracked allocation: out of memory it logs and the import fails whole.
    auto pShape =
        NetObj::allocate<ChildShape>(__FILE__, __LINE__, uint32_t(m_ids.getNextId(kChildShapeIdKind)), uuid,
                                     position, zAxis, xAxis, size, uColor);
    if (!pShape) throw std::bad_alloc();
    Vec3i cellMin, cellMax;
    // cellMax is one past the last occupied cell, hence the -1 in the comparison. The check uses
    // the position after the local shift, so a shape near the limit can pass or fail because of
    // that shift.
    pShape->getCellBounds(cellMin, cellMax);
    for (int i = 0; i < 3; ++i)
      if (cellMin[i] < kMinRecordCell || cellMax[i] - 1 > kMaxRecordCell) {
        import.failedShapeUuid = uuid;
        throw InvalidBlueprint("shape {" + std::string(sUuid) + "} lies beyond the cells a body can hold");
      }
    pShape->setBody(pBody, -1);
    importController(import, *members.pController, pShape);
    // This copy is the table in which joints and groups look up their child indices; the list in
    // the import is the result handed to the caller.
    m_vecChildShapes.push_back(pShape);
    import.vecChildShapes.push_back(pShape);
  }
  return true;
}

// Whether a shape gets a controller depends on its definition, not on the blueprint: one is made
// even when the JSON has none, and a "controller" object on a shape without one is ignored. Its
// links are merely noted here, because they may name controllers and joints that do not exist yet.
void CreationImporter::importController(CreationImport& import, const Json::Value& controller,
                                        const std::shared_ptr<ChildShape>& pShape) {
  ShapeManager* pShapes = g_rigworkShapeManager;
  if (!pShapes) return;
  // Controllers of shapes take their ids from the global provider when there is one. Those of
  // joints, made in importJoints, take theirs from m_ids.
  IUniqueIdProvider& controllerIds = g_rigworkUniqueIdProvider ? *g_rigworkUniqueIdProvider : m_ids;
  std::shared_ptr<ControllerBase> pController = pShapes->createController(pShape->getUuid(), controllerIds);
  if (!pController) return;
  // The host is entered before setupController runs, so the setup sees a controller that already
  // knows its shape.
  pController->m_uHostId = pShape->getId();
  pController->m_uHostType = ControllerHost::ChildShape;
  pController->m_pHostShape = pShape;
  setupController(*pShapes, pShape->getUuid(), pController);
  pShape->m_uControllerId = pController->getId();
  if (!controller.isNull()) {
    if (!controller.isObject()) throw InvalidBlueprint("\"controller\" must be an object");
    // emplace keeps the first entry, so when an id occurs twice, links to it lead to the
    // controller read first. Controllers without an id share the key -1.
    m_mapControllers.emplace(readInt(controller, "id", -1), pController);
    if (const Json::Value& name = member(controller, "name"); name.isString() && !name.asString().empty())
      import.mapControllerNames[pController->getId()] = name.asString();
    // Keeps a pointer to the JSON object, not a copy: the root must stay alive and unchanged until
    // linkControllers has read the settings. In the links below, kind 0 names a controller and
    // kind 1 a joint.
    PendingController pending{pController, {}, &controller};
    // A controller keeps at most 255 links of each kind (its record counts them in a byte).
    const Json::Value& children = arrayMember(controller, "controllers", kMaxControllerLinks);
    const Json::Value& joints = arrayMember(controller, "joints", kMaxControllerLinks);
    for (const Json::Value& link : children)
      pending.vecLinks.push_back({0, readInt(link, "id", -1), false});
    for (const Json::Value& link : joints) {
      const Json::Value& reverse = member(link, "reverse");
      if (!reverse.isNull() && !reverse.isBool() && !reverse.isNumeric())
        throw InvalidBlueprint("\"reverse\" must be a boolean");
      pending.vecLinks.push_back({1, readInt(link, "id", -1), truthy(reverse)});
    }
    m_vecPendingControllers.push_back(std::move(pending));
  }
  import.vecControllers.push_back(pController);
}

// Makes the joints and, for springs and pistons, their controllers. The children are kept as
// blueprint indices in m_vecPendingJoints and are resolved in linkJoints. Positions are stored as
// read; the local shift is added there too.
bool CreationImporter::importJoints(CreationImport& import, const Json::Value& joints) {
  ShapeManager* pShapes = g_rigworkShapeManager;
  for (const Json::Value& entry : joints) {
    checkCanceled();
    const int32_t iId = readInt(entry, "id", -1);
    if (iId == -1) RW_ASSERT_TEXT("iId != -1");
    const int32_t iChildA = readInt(entry, "childA", -1);
    if (iChildA == -1) RW_ASSERT_TEXT("Joint always assumed to have A-Child");
    // -1 means that the joint has no far shape. The B axes then keep their defaults, and those in
    // the blueprint are not read.
    const int32_t iChildB = readInt(entry, "childB", -1);
    const Vec3i posA = readVec3i(entry, "posA");
    const Vec3i posB = readVec3i(entry, "posB");
    for (int i = 0; i < 3; ++i)
      for (int32_t iCell : {posA[i], posB[i]})
        if (iCell < kMinRecordCell || iCell > kMaxRecordCell)
          throw InvalidBlueprint("a joint lies beyond the cells a body can hold");
    const Vec3i zAxisA = readAxis(entry, "zaxisA", 3, Vec3i(0, 0, 1), "zAxisA != Vec3i::ZERO");
    const Vec3i xAxisA = readAxis(entry, "xaxisA", 1, Vec3i(1, 0, 0), "xAxisA != Vec3i::ZERO");
    Vec3i zAxisB(0, 0, 1), xAxisB(1, 0, 0);
    if (iChildB != -1) {
      zAxisB = readAxis(entry, "zaxisB", 3, Vec3i(0, 0, 1), "zAxisB != Vec3i::ZERO");
      xAxisB = readAxis(entry, "xaxisB", 1, Vec3i(1, 0, 0), "xAxisB != Vec3i::ZERO");
    }
    Uuid uuid;
    // A text that is not a uuid becomes the nil uuid, so the decision is left to createJoint, and
    // a refusal is reported with the nil uuid as the failed shape.
    if (!Uuid::tryParse(readString(entry, "shapeId"), uuid)) uuid = UidNil;
    const uint32_t uColor = readColor(entry);
    std::shared_ptr<Joint> pJoint = pShapes ? pShapes->createJoint(uuid, uColor, m_ids) : nullptr;
    if (!pJoint) {
      RW_LOG_ERROR("Blueprint joint {", uuid.toString(), "} does not exist");
      import.resultCode = ResultCode::NonExistingShape;
      import.failedShapeUuid = uuid;
      return false;
    }
    pJoint->m_posA = posA;
    pJoint->m_posB = posB;
    pJoint->m_zAxisA = zAxisA;
    pJoint->m_xAxisA = xAxisA;
    pJoint->m_zAxisB = zAxisB;
    pJoint->m_xAxisB = xAxisB;
    const JointType eType = pShapes->getJointType(uuid);
    if (auto pSpring = std::dynamic_pointer_cast<SpringJoint>(pJoint))
      pSpring->m_uSpringLength = springLength(uuid);
    if (eType == JointType_Spring || eType == JointType_Piston) {
      std::shared_ptr<ControllerBase> pController = pShapes->createController(uuid, m_ids);
      // A missing controller is an error here, whereas importController accepts a shape without
      // one: the settings of springs and pistons live in it.
      if (!pController) {
        import.resultCode = ResultCode::NonExistingShape;
        import.failedShapeUuid = uuid;
        return false;
      }
      pController->setHostJoint(pJoint);
      setupController(*pShapes, uuid, pController);
      pJoint->m_uControllerId = pController->getId();
      const Json::Value& controller = member(entry, "controller");
      // Registered under the blueprint's id like the controllers of shapes, so that those can name
      // it among their links.
      m_mapControllers.emplace(readInt(controller, "id", -1), pController);
      if (!controller.isNull() && !controller.isObject())
        throw InvalidBlueprint("\"controller\" must be an object");
      // A missing object reads as the defaults. Documents before version 2 keep a spring's
      // stiffness level on the joint itself ("spring": {"stiffnesLevel": n}, level 2 when absent).
      const Json::Value& spring = member(entry, "spring");
      // Builds a controller object from the old place of the level. A version 1 joint with
      // "spring": {"stiffnesLevel": 5} reads as a controller with "stiffnessLevel": 5. The object
      // is a copy, so the blueprint itself stays as it was given.
      if (eType == JointType_Spring && m_version < 2 && !spring.isNull()) {
        if (!spring.isObject()) throw InvalidBlueprint("\"spring\" must be an object");
        // An explicit "stiffnessLevel" of the controller still wins, as the controller reads last.
        Json::Value legacy = controller.isObject() ? controller : Json::Value(Json::objectValue);
        if (!legacy.isMember("stiffnessLevel"))
          legacy["stiffnessLevel"] =
              spring.isMember("stiffnesLevel") ? spring["stiffnesLevel"] : Json::Value(2);
        pController->readJson(legacy, m_worldId, m_version, BlueprintConnections());
      } else {
        // The settings are read at once with empty connections, because the blueprint's other
        // controllers and joints are not linked yet. Such a controller is not added to the pending
        // ones and is not read a second time.
        pController->readJson(controller, m_worldId, m_version, BlueprintConnections());
      }
      import.vecControllers.push_back(pController);
    }
    m_vecPendingJoints.push_back({pJoint, iChildA, iChildB});
    // As with controllers, the first joint of a repeated id keeps it.
    m_mapJoints.emplace(iId, pJoint);
    import.vecJoints.push_back(pJoint);
  }
  return true;
}

// A missing or oddly typed "shapeGroups" means no groups and is no error. An object is accepted
// like an array, and its values are read as the groups.
void CreationImporter::importShapeGroups(CreationImport& import, const Json::Value& groups) {
  if (!groups.isArray() && !groups.isObject()) return;
  if (groups.size() > kMaxChildShapes) throw InvalidBlueprint("\"shapeGroups\" holds too many entries");
  const std::vector<std::shared_ptr<ChildShape>>& vecChildByIndex = m_vecChildShapes;
  const std::map<int32_t, std::shared_ptr<Joint>> mapJointById(m_mapJoints.begin(), m_mapJoints.end());
  for (const Json::Value& given : groups) {
    // A group without "root" has its first child index as its root.
    Json::Value withRoot;
    // Points at the given entry and turns to a copy just for a group without "root", so the others
    // are read without copying.
    const Json::Value* pEntry = &given;
    if (given.isObject() && !given.isMember("root")) {
      withRoot = given;
      withRoot["root"] = 0;
      pEntry = &withRoot;
    }
    const Json::Value& entry = *pEntry;
    // Its members are counted in 16 bits where it is stored.
    arrayMember(entry, "childs", kMaxGroupMembers);
    arrayMember(entry, "joints", kMaxGroupMembers);
    auto pGroup =
        NetObj::allocate<ShapeGroup>(__FILE__, __LINE__, uint32_t(m_ids.getNextId(kShapeGroupIdKind)));
    if (!pGroup) throw std::bad_alloc();
    // A member the blueprint does not hold throws std::out_of_range: the import is invalid.
    pGroup->readJson(entry, vecChildByIndex, mapJointById);
    import.vecShapeGroups.push_back(pGroup);
  }
}

// Removes each trace of a joint that linkJoints cannot attach, so that later steps do not find it:
// its entry in the result, its blueprint id, its controller and its place in the groups. The
// argument must not refer to an element of import.vecJoints, because the first erase would change
// what it names; the caller passes the pending list's pointer.
void CreationImporter::dropJoint(CreationImport& import, const std::shared_ptr<Joint>& pJoint) {
  std::erase(import.vecJoints, pJoint);
  std::erase_if(m_mapJoints, [&](const auto& entry) { return entry.second == pJoint; });
  // An id of 0 means that the joint has no controller. Otherwise the controller goes as well, or
  // links could still lead to one whose joint is gone.
  if (const uint32_t uControllerId = pJoint->m_uControllerId) {
    std::erase_if(import.vecControllers,
                  [&](const std::shared_ptr<ControllerBase>& p) { return p && p->getId() == uControllerId; });
    std::erase_if(m_mapControllers,
                  [&](const auto& entry) { return entry.second->getId() == uControllerId; });
  }
  for (const std::shared_ptr<ShapeGroup>& pGroup : import.vecShapeGroups)
    std::erase(pGroup->m_vecJointIds, int32_t(pJoint->getId()));
}

// Replaces the child indices by shapes, enters each joint in the shapes it connects and checks the
// geometry. With SkipDanglingLinks a missing near shape drops the joint and a missing far shape
// leaves that end open; without it both end the import.
bool CreationImporter::linkJoints(CreationImport& import) {
  auto findChild = [&](int64_t iIndex) -> std::shared_ptr<ChildShape> {
    if (iIndex < 0 || uint64_t(iIndex) >= m_vecChildShapes.size()) return nullptr;
    return m_vecChildShapes[size_t(iIndex)];
  };
  const bool bSkipDangling = (m_uExtraFlags & ImportExtraFlag::SkipDanglingLinks) != 0;
  for (const PendingJoint& pending : m_vecPendingJoints) {
    Joint& joint = *pending.pJoint;
    std::shared_ptr<ChildShape> pA = findChild(pending.iChildA);
    if (!pA && bSkipDangling) {
      RW_LOG_WARNING("Joint ", joint.getId(), " names child ", pending.iChildA,
                     " that the blueprint does not hold; left out");
      dropJoint(import, pending.pJoint);
      continue;
    }
    if (!pA) {
      import.resultCode = ResultCode::JointConnectionError;
      return false;
    }
    joint.setChildShapeA(pA->getId());
    joint.setBodyA(pA->getBody());
    // Shapes were already shifted when they were made, so the joint must follow before it is
    // handed to the shape and before the checks below, which compare the two.
    joint.m_posA = Vec3i(glm::ivec3(joint.m_posA) + glm::ivec3(m_vLocalAlignAdjustment));
    pA->addJoint(joint.getId(), joint.m_posA);
    std::shared_ptr<ChildShape> pB;
    if (pending.iChildB != -1) {
      pB = findChild(pending.iChildB);
      if (!pB && bSkipDangling) {
        RW_LOG_WARNING("Joint ", joint.getId(), " names child ", pending.iChildB,
                       " that the blueprint does not hold; its far end is left open");
        joint.attachChildB(0, Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0));
      } else if (!pB) {
        import.resultCode = ResultCode::JointConnectionError;
        return false;
      }
    }
    if (pB) {
      joint.setChildShapeB(pB->getId());
      joint.m_posB = Vec3i(glm::ivec3(joint.m_posB) + glm::ivec3(m_vLocalAlignAdjustment));
      pB->addJoint(joint.getId(), joint.m_posB);
    }
    bool bValid = true;
    const int32_t iLength = joint.getLengthInCells();
    // The far position must lie exactly one joint length along the near axis: with A at (0, 0, 0),
    // axis (0, 0, 1) and length 2, B has to be at (0, 0, 2). Both touching tests use A's position
    // and axis, since they describe the same box seen from either shape.
    if (pB && Vec3i(joint.m_posA + joint.m_zAxisA * iLength) != joint.m_posB) bValid = false;
    if (!isJointTouchingShape(*pA, joint.m_posA, joint.m_zAxisA, iLength)) bValid = false;
    if (pB && !isJointTouchingShape(*pB, joint.m_posA, joint.m_zAxisA, iLength)) bValid = false;
    if (!bValid && !(m_uExtraFlags & ImportExtraFlag::IgnoreJointPlacement)) {
      import.resultCode = ResultCode::InvalidJointPositions;
      return false;
    }
  }
  return true;
}

// Adds the noted links and then reads each controller's settings. The connections are validated in
// a second loop, once all links exist, because the number of parents is not known until the last
// controller has added its children.
bool CreationImporter::linkControllers(CreationImport& import) {
  // The blueprint's ids of what the import made, for controllers whose own settings name links.
  BlueprintConnections connections;
  connections.mapIdToController.insert(m_mapControllers.begin(), m_mapControllers.end());
  connections.mapIdToJoint.insert(m_mapJoints.begin(), m_mapJoints.end());
  for (const PendingController& pending : m_vecPendingControllers) {
    for (const auto& [uKind, iId, bReverse] : pending.vecLinks) {
      if (iId == -1)
        RW_ASSERT_TEXT(uKind == 0 ? "controller link without an id" : "joint link without an id");
      // Looks the id up in the map of its own kind, so a controller and a joint may share a
      // number. A joint removed by dropJoint is not found here either.
      const bool bFound = uKind == 0 ? m_mapControllers.count(iId) != 0 : m_mapJoints.count(iId) != 0;
      if (!bFound && (m_uExtraFlags & ImportExtraFlag::SkipDanglingLinks)) {
        RW_LOG_WARNING("Controller ", pending.pController->getId(), " links ",
                       uKind == 0 ? "controller " : "joint ", iId,
                       " that the blueprint does not hold; the link is left out");
        continue;
      }
      if (uKind == 0) {
        auto it = m_mapControllers.find(iId);
        if (it == m_mapControllers.end()) {
          import.resultCode = ResultCode::ControllerConnectionError;
          return false;
        }
        pending.pController->addChild(it->second);
      } else {
        auto it = m_mapJoints.find(iId);
        if (it == m_mapJoints.end()) {
          import.resultCode = ResultCode::ControllerConnectionError;
          return false;
        }
        pending.pController->addChildJoint(it->second);
        // Follows addChildJoint because it acts on the link just added. The link starts as it was
        // added, and "reverse" toggles it once.
        if (bReverse) pending.pController->toggleChildJointReversed(it->second);
      }
    }
    // The controller's own settings; an import of inactive parts switches them off.
    const Json::Value& object = *pending.pJson;
    // Applies when the blueprint has a boolean "active"; a controller without one is read
    // unchanged. The switch is made in a copy, as the JSON belongs to the caller.
    if ((m_flags & ImportFlag::Inactive) && object.isMember("active") && object["active"].isBool()) {
      Json::Value inactive = object;
      inactive["active"] = false;
      pending.pController->readJson(inactive, m_worldId, m_version, connections);
    } else {
      pending.pController->readJson(object, m_worldId, m_version, connections);
    }
  }
  // Links a blueprint may hold but the parts cannot (types that do not match, more parents than
  // allowed) go.
  for (const PendingController& pending : m_vecPendingControllers)
    pending.pController->validateConnections();
  return true;
}

// Treats bodies as the nodes of a graph and joints as its edges, and gives each connected group
// one id. With bodies A, B and C and a joint between A and B, A and B share the first id and C
// gets the next one. A blueprint can thus yield several creations.
void CreationImporter::assignCreationIds(CreationImport& import) {
  // Bodies joined through joints form one creation.
  std::map<RigidBody*, std::set<RigidBody*>> mapLinks;
  std::unordered_map<uint32_t, RigidBody*> mapBodyOfShape;
  // The table is needed for joints alone; without any, each body simply becomes a creation of its
  // own.
  if (!import.vecJoints.empty()) {
    mapBodyOfShape.reserve(import.vecChildShapes.size());
    for (const auto& pShape : import.vecChildShapes)
      mapBodyOfShape.emplace(pShape->getId(), pShape->getBody().get());
  }
  auto bodyOf = [&](uint32_t uShapeId) -> RigidBody* {
    auto itr = mapBodyOfShape.find(uShapeId);
    return itr == mapBodyOfShape.end() ? nullptr : itr->second;
  };
  for (const auto& pJoint : import.vecJoints) {
    RigidBody* pA = bodyOf(pJoint->m_uShapeAId);
    RigidBody* pB = pJoint->m_uShapeBId ? bodyOf(pJoint->m_uShapeBId) : nullptr;
    // A joint with an open end connects nothing. One whose ends lie on the same body links that
    // body to itself, which the visited test below absorbs.
    if (pA && pB) {
      mapLinks[pA].insert(pB);
      mapLinks[pB].insert(pA);
    }
  }
  std::set<RigidBody*> setNamed;
  for (const auto& pBody : import.vecBodies) {
    if (setNamed.count(pBody.get())) continue;
    const int32_t iCreationId = m_ids.getNextId(kCreationIdKind);
    std::vector<RigidBody*> vecOpen{pBody.get()};
    while (!vecOpen.empty()) {
      RigidBody* p = vecOpen.back();
      vecOpen.pop_back();
      // A body reachable by several ways can be pushed more than once. The insert reports whether
      // it is new, which also ends the walk round a ring of bodies.
      if (!setNamed.insert(p).second) continue;
      p->m_iCreationId = iCreationId;
      for (RigidBody* pNext : mapLinks[p])
        vecOpen.push_back(pNext);
    }
  }
}

// Builds the joint's box of cells and compares it with the shape's. Boxes run from their first
// cell to one past the last, so equal borders mean contact without overlap.
bool CreationImporter::isJointTouchingShape(const ChildShape& shape, const Vec3i& posA, const Vec3i& zAxisA,
                                            int32_t iLength) {
  Vec3i shapeMin, shapeMax;
  shape.getCellBounds(shapeMin, shapeMax);
  // Takes the component with the largest magnitude as the joint's direction; on a tie the lower
  // index wins.
  int iAxis = 0;
  for (int i = 1; i < 3; ++i)
    if (std::abs(zAxisA[i]) > std::abs(zAxisA[iAxis])) iAxis = i;
  Vec3i jointMin = posA, jointMax = posA + Vec3i(1, 1, 1);
  if (zAxisA[iAxis] >= 0) {
    jointMax[iAxis] = posA[iAxis] + iLength;
  } else {
    // With a negative axis the joint grows downwards from the cell at posA, and that cell still
    // belongs to it. For posA.z = 5 and length 3 the box runs from 3 to 6 and covers cells 3, 4
    // and 5.
    jointMax[iAxis] = posA[iAxis] + 1;
    jointMin[iAxis] = jointMax[iAxis] - iLength;
  }
  int iOverlapping = 0, iTouching = -1;
  for (int i = 0; i < 3; ++i) {
    if (jointMin[i] < shapeMax[i] && shapeMin[i] < jointMax[i]) {
      ++iOverlapping;
    } else if (jointMax[i] == shapeMin[i] || shapeMax[i] == jointMin[i]) {
      // Stores the axis on which the boxes meet; 3 stands for more than one such axis and matches
      // no joint direction.
      iTouching = iTouching == -1 ? i : 3;
    }
  }
  // Overlap on all three axes means that the boxes share cells, which counts as touching.
  // Otherwise two must overlap and the third must meet along the joint: a z joint in cells 0 to 1
  // touches a shape that begins at z = 2, but not one that merely lies beside it.
  if (iOverlapping == 3) return true;
  // Only the joint's two end faces count for touching.
  return iOverlapping == 2 && iTouching == iAxis;
}

// Enters the finished import in the creation manager, bodies first, then shapes, joints,
// controllers and groups, so that each kind comes after those it refers to. Without a manager it
// does nothing.
void addImportedCreation(const CreationImport& import) {
  CreationManager* pCreations = g_rigworkCreationManager;
  if (!pCreations) return;
  // The part meshes the creation will be drawn with load beside the rest of the import and the
  // first tick, which shows the parts.
  if (g_rigworkShapeManager) {
    std::vector<Uuid> vecParts;
    // Drops repeats that follow each other directly, as in a row of equal parts. A uuid can still
    // occur several times in the list.
    for (const auto& pShape : import.vecChildShapes)
      if (vecParts.empty() || vecParts.back() != pShape->getUuid()) vecParts.push_back(pShape->getUuid());
    for (const auto& pJoint : import.vecJoints)
      vecParts.push_back(pJoint->getUuid());
    g_rigworkShapeManager->preloadPartMeshes(vecParts);
  }
  // Proxies are matched to bodies by index, so they are used just when both lists have the same
  // length; otherwise each body is added without one.
  const bool bProxies =
      import.bWithPhysicsProxies && import.vecBodyPhysicProxies.size() == import.vecBodies.size();
  for (size_t i = 0; i < import.vecBodies.size(); ++i)
    pCreations->addBody(import.vecBodies[i], bProxies ? import.vecBodyPhysicProxies[i] : nullptr);
  // Each body's shapes come together in the record: they enter it in one pass.
  for (size_t uFirst = 0; uFirst < import.vecChildShapes.size();) {
    // importBodies appends shapes body by body, so a run of equal owners holds all shapes of one
    // body. Reordering vecChildShapes would split a body into several runs and merge it piece by
    // piece.
    const std::shared_ptr<RigidBody> pBody = import.vecChildShapes[uFirst]->getBody();
    size_t uEnd = uFirst + 1;
    while (uEnd < import.vecChildShapes.size() && import.vecChildShapes[uEnd]->getBody() == pBody)
      ++uEnd;
    const std::vector<std::shared_ptr<ChildShape>> vecRun(
        import.vecChildShapes.begin() + std::ptrdiff_t(uFirst),
        import.vecChildShapes.begin() + std::ptrdiff_t(uEnd));
    pCreations->mergeIntoBody(vecRun, pBody);
    for (const auto& pShape : vecRun)
      pCreations->addChildShape(pShape);
    uFirst = uEnd;
  }
  for (const auto& pJoint : import.vecJoints)
    pCreations->addJoint(pJoint);
  for (const auto& pController : import.vecControllers)
    pCreations->addController(pController->getId(), pController);
  for (const auto& pGroup : import.vecShapeGroups)
    pCreations->addShapeGroup(pGroup);
  // The bodies' block meshes are built beside the main thread while the first tick runs.
  for (const auto& pBody : import.vecBodies)
    pCreations->prebuildBodyBlocks(pBody);
}

// Takes the parts out in roughly the opposite order of addImportedCreation, so that what refers to
// other parts goes before the parts themselves. It works from the record, which must therefore
// still hold what was added.
void removeImportedCreation(const CreationImport& import) {
  CreationManager* pCreations = g_rigworkCreationManager;
  if (!pCreations) return;
  for (const auto& pGroup : import.vecShapeGroups) {
    // The group is emptied before it is marked for destruction, so it names no shapes or joints
    // while these are removed below.
    pGroup->m_iRootId = -1;
    pGroup->m_vecChildIds.clear();
    pGroup->m_vecJointIds.clear();
    pGroup->setWantsDestroy();
  }
  for (const auto& pController : import.vecControllers)
    pCreations->removeController(pController->getId());
  for (const auto& pJoint : import.vecJoints)
    pCreations->removeJoint(pJoint->getId());
  // Shapes leave in the reverse of the order in which they were added.
  for (auto it = import.vecChildShapes.rbegin(); it != import.vecChildShapes.rend(); ++it)
    pCreations->removeChildShape((*it)->getId());
  for (const auto& pBody : import.vecBodies) {
    pBody->setWantsDestroy();
    pCreations->removeBody(pBody->getBodyId());
  }
}
