// The collision object of a part entry ("box", "cylinder", "hull", "sphere" or "slant"), hull
// point preparation, sticky sides and the axis and direction names.
#include "shape/ShapeManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "shape/ShapeReadContext.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>

// Turns the collision JSON of a part entry into the size, margin, hull points, slant sides and
// collision flag of a ShapeDefinition. readCollision drives it: box, cylinder, hull, sphere and
// slant are tried in that order, and the first one present decides the outcome, good or bad. The
// readers of single shapes answer with codes (0 absent, 1 accepted, negative rejected), which
// readCollision turns into a flag or a refusal. Axis names become indices through parseAxisName,
// which gives -1 for an unknown name, so the sign must be tested before an index is used.
int32_t parseAxisName(const std::string& sText) {
  if (sText == "X" || sText == "+X") return Axis_PosX;
  if (sText == "Y" || sText == "+Y") return Axis_PosY;
  if (sText == "Z" || sText == "+Z") return Axis_PosZ;
  if (sText == "-X") return Axis_NegX;
  if (sText == "-Y") return Axis_NegY;
  if (sText == "-Z") return Axis_NegZ;
  return -1;
}

// An index outside 0 to 5 gives the zero vector, which has no direction; readSlant therefore
// rejects -1 before it calls this.
Vec3i axisIndexToVector(int32_t iAxis) {
  switch (iAxis) {
  case Axis_PosX:
    return {1, 0, 0};
  case Axis_PosY:
    return {0, 1, 0};
  case Axis_PosZ:
    return {0, 0, 1};
  case Axis_NegX:
    return {-1, 0, 0};
  case Axis_NegY:
    return {0, -1, 0};
  case Axis_NegZ:
    return {0, 0, -1};
  default:
    return {0, 0, 0};
  }
}

// An unknown name gives (1, 1, 1) here, not the zero vector that axisIndexToVector would return
// for -1.
Vec3i directionFromName(const std::string& sText) {
  const int32_t iAxis = parseAxisName(sText);
  return iAxis < 0 ? Vec3i(1, 1, 1) : axisIndexToVector(iAxis);
}

// Works by substring search, so separators and order don't matter, and "All" wins over "None",
// which wins over single sides. The low three bits are the negative sides and the next three the
// positive ones: "+X -Z" gives 0x08 | 0x04 = 12. The sign is required, so a bare "X" sets nothing,
// although parseAxisName accepts it.
uint8_t readStickySides(const std::string& sText) {
  if (sText.find("All") != std::string::npos) return 63;
  if (sText.find("None") != std::string::npos) return 0;
  uint8_t u = 0;
  if (sText.find("-X") != std::string::npos) u |= 0x01;
  if (sText.find("-Y") != std::string::npos) u |= 0x02;
  if (sText.find("-Z") != std::string::npos) u |= 0x04;
  if (sText.find("+X") != std::string::npos) u |= 0x08;
  if (sText.find("+Y") != std::string::npos) u |= 0x10;
  if (sText.find("+Z") != std::string::npos) u |= 0x20;
  return u;
}

// Compares each point with the ones already kept and drops it when the squared distance is below
// 0.0001, that is, closer than 0.01. The first point of a group survives, but the order of the
// rest can change. False means fewer than two points are left, which includes an empty list.
bool removeDuplicateHullPoints(std::vector<Vec3>& vecPoints, const std::string& sName) {
  for (size_t i = 1; i < vecPoints.size();) {
    bool bDuplicate = false;
    for (size_t j = 0; j < i; ++j) {
      const Vec3 d = vecPoints[i] - vecPoints[j];
      if (d.x * d.x + d.y * d.y + d.z * d.z < 0.0001f) {
        bDuplicate = true;
        break;
      }
    }
    if (bDuplicate) {
      // The last point fills the gap and i stays where it is, so the moved point is itself
      // compared on the next pass. With A, A, B the second A becomes B, the list shrinks to two,
      // and B is then checked against A.
      vecPoints[i] = vecPoints.back();
      vecPoints.pop_back();
    } else {
      ++i;
    }
  }
  if (vecPoints.size() < 2) {
    RW_LOG_ERROR("Not enough vertices in hull shape '", sName, "'");
    return false;
  }
  return true;
}

namespace {

// An explicit null counts as absent, so readCollision moves on to the next kind of shape instead
// of refusing the entry.
bool isPresent(const Json::Value& entry, const char* szKey) {
  return entry.isMember(szKey) && !entry[szKey].isNull();
}

// Kept apart from the small negative codes so that readCollision can return without reporting the
// same problem a second time.
constexpr int kBad = -100; // a value of the wrong type, already reported

bool readSize(ShapeReadContext& ctx, const Json::Value& obj, const std::string& sPrefix, Vec3i& size) {
  return ctx.readInt(obj, "x", size.x, sPrefix) && ctx.readInt(obj, "y", size.y, sPrefix) &&
         ctx.readInt(obj, "z", size.z, sPrefix);
}

} // namespace

int ShapeManager::readBox(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def) {
  if (!isPresent(entry, "box")) return 0;
  const Json::Value& box = entry["box"];
  if (!box.isObject()) return -1;
  Vec3i size;
  if (!readSize(ctx, box, "box.", size)) return kBad;
  // Stored before the range check, so a rejected entry still leaves its size in def.
  def.m_size = size;
  return (size.x >= 1 && size.y >= 1 && size.z >= 1) ? 1 : -1;
}

int ShapeManager::readCylinder(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def) {
  if (!isPresent(entry, "cylinder")) return 0;
  const Json::Value& cyl = entry["cylinder"];
  if (!cyl.isObject()) return -1;
  int32_t iDiameter = 0, iDepth = 0;
  std::string sAxis = "Z";
  float fMargin = 0.16f;
  if (!ctx.readInt(cyl, "diameter", iDiameter, "cylinder.") ||
      !ctx.readInt(cyl, "depth", iDepth, "cylinder.") || !ctx.readString(cyl, "axis", sAxis, "cylinder.") ||
      !ctx.readFloat(cyl, "margin", fMargin, "cylinder."))
    return kBad;
  const int32_t iAxis = parseAxisName(sAxis);
  // m_size doubles as storage for three unrelated values: diameter 4, depth 2 and axis "Y" become
  // (4, 2, 1). createPartShape unpacks them in the same order.
  def.m_size = Vec3i(iDiameter, iDepth, iAxis);
  def.m_fMargin = fMargin;
  // Indices above 2 are the negative axes, so "-X" (3) is refused even though parseAxisName knows
  // it.
  if (iDiameter < 1 || iDepth < 1 || iAxis < 0 || iAxis > 2) return -1;
  if (fMargin * 0.5f > float(iDiameter) || fMargin * 0.5f > float(iDepth)) return -1;
  return 1;
}

int ShapeManager::readHull(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def) {
  if (!isPresent(entry, "hull")) return 0;
  const Json::Value& hull = entry["hull"];
  if (!hull.isObject()) return -1;
  Vec3i size;
  float fMargin = 0.16f;
  if (!readSize(ctx, hull, "hull.", size) || !ctx.readFloat(hull, "margin", fMargin, "hull.")) return kBad;
  def.m_size = size;
  def.m_fMargin = fMargin;
  if (size.x < 1 || size.y < 1 || size.z < 1) return -1;
  const float fSmallest = float(std::min({size.x, size.y, size.z}));
  if (fSmallest < fMargin * 0.25f * 2.0f) return -1;
  const Vec3 half = Vec3(size) * 0.5f;

  std::vector<Vec3> vecPoints;
  std::string sName = ctx.m_sEntryUuid;
  // A "col" string takes precedence, and pointList is then not read. Its points are used as
  // loaded, without the scaling by half the size, but they still pass through the clamp and the
  // duplicate removal below.
  if (hull["col"].isString()) {
    sName.clear();
    if (m_fnLoadCollisionPoints) vecPoints = m_fnLoadCollisionPoints(hull["col"].asString());
    // Covers both an unset loader and one that returned nothing.
    if (vecPoints.empty()) return -3;
  } else {
    bool bBlockUnits = false;
    if (!ctx.readBool(hull, "blockUnits", bBlockUnits, "hull.")) return kBad;
    const Json::Value& list = hull["pointList"];
    // A missing list passes this test and ends as -2 below, so it is reported as empty and not as
    // a wrong type.
    if (!list.isNull() && !list.isArray() && !list.isObject()) {
      ctx.refuse("hull.pointList", "must be an array");
      return kBad;
    }
    size_t uIndex = 0;
    const bool bOk = forEachElement(list, [&](const Json::Value& point) {
      // The key ends in a dot so that field names can be appended, as in "hull.pointList[2].x";
      // the message about the whole point cuts that dot off again.
      const std::string sKey = "hull.pointList[" + std::to_string(uIndex++) + "].";
      if (!point.isObject()) return ctx.refuse(sKey.substr(0, sKey.size() - 1), "must be an object");
      Vec3 p(0.0f);
      if (!ctx.readFloat(point, "x", p.x, sKey) || !ctx.readFloat(point, "y", p.y, sKey) ||
          !ctx.readFloat(point, "z", p.z, sKey))
        return false;
      // Without blockUnits, coordinates are fractions of the half size: in a hull 4 wide, x = 0.5
      // becomes 0.5 * 2 = 1.0. With blockUnits, 0.5 stays 0.5.
      if (!bBlockUnits) p *= half;
      vecPoints.push_back(p);
      return true;
    });
    if (!bOk) return kBad;
    if (vecPoints.empty()) return -2;
  }

  // Pulls points inside the bounds less the margin. For size 1 and margin 0.16 the limit is 0.5 -
  // 0.004 - 0.16 = 0.336. This must come before the duplicate removal, because clamping can merge
  // points: 0.4 and 0.5 both end at 0.336.
  for (Vec3& p : vecPoints) {
    for (int a = 0; a < 3; ++a) {
      const float fLimit = half[a] - 0.004f - fMargin;
      if (p[a] > fLimit) p[a] = fLimit;
      if (p[a] < -fLimit) p[a] = -fLimit;
    }
  }
  const bool bEnough = removeDuplicateHullPoints(vecPoints, sName);
  def.m_hullPoints = std::move(vecPoints);
  return bEnough ? 1 : -4;
}

int ShapeManager::readSlant(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def) {
  if (!isPresent(entry, "slant")) return 0;
  const Json::Value& slant = entry["slant"];
  if (!slant.isObject()) return -1;
  Vec3i size(1, 1, 1);
  std::string sBack = "-Z", sBottom = "-Y";
  if (!readSize(ctx, slant, "slant.", size) || !ctx.readString(slant, "back", sBack, "slant.") ||
      !ctx.readString(slant, "bottom", sBottom, "slant."))
    return kBad;
  def.m_size = size;
  if (size.x < 1 || size.y < 1 || size.z < 1) return -1;
  def.m_iSlantBack = parseAxisName(sBack);
  def.m_iSlantBottom = parseAxisName(sBottom);
  if (def.m_iSlantBack < 0 || def.m_iSlantBottom < 0) return -2;
  const Vec3i a = axisIndexToVector(def.m_iSlantBack), b = axisIndexToVector(def.m_iSlantBottom);
  // The cross product of the two directions is zero when they lie on one axis, so back "-Z" with
  // bottom "+Z" gives -3. The defaults "-Z" and "-Y" give (-1, 0, 0) and pass.
  const Vec3i c(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  if (c.x * c.x + c.y * c.y + c.z * c.z == 0) return -3;
  return 1;
}

// On success exactly one collision flag is added to def. After false, def may hold values from the
// rejected entry and should not be used.
bool ShapeManager::readCollision(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def) {
  const std::string& sUuid = ctx.m_sEntryUuid;
  auto stop = [&](const std::string& sMessage, const char* szKey, const char* szProblem) {
    RW_LOG_ERROR(sMessage, sUuid, "'.");
    return ctx.refuse(szKey, szProblem);
  };
  int iResult = readBox(ctx, entry, def);
  if (iResult == kBad) return false;
  if (iResult != 0) {
    if (iResult < 0) return stop("Invalid box definition for part with UUID: '", "box", "is invalid");
    def.m_uFlags |= ShapeFlag::BoxCollision;
    return true;
  }
  iResult = readCylinder(ctx, entry, def);
  if (iResult == kBad) return false;
  if (iResult != 0) {
    if (iResult < 0)
      return stop("Invalid cylinder definition for part with UUID: '", "cylinder", "is invalid");
    def.m_uFlags |= ShapeFlag::CylinderCollision;
    return true;
  }
  iResult = readHull(ctx, entry, def);
  switch (iResult) {
  case kBad:
    return false;
  case 1:
    def.m_uFlags |= ShapeFlag::HullCollision;
    return true;
  case -1:
    return stop("Invalid hull bounds. UUID: '", "hull", "has invalid bounds");
  case -2:
    return stop("Empty pointList in hull. UUID: '", "hull.pointList", "is empty");
  case -3:
    return stop("Invalid hull col. UUID: '", "hull.col", "gives no points");
  case -4: {
    // The one rejected hull that still yields a part: it becomes a box of the hull's size, so the
    // entry loads with simpler collision.
    RW_LOG_WARNING("Hull has too few points after removing duplicates. UUID: '", sUuid, "'.");
    const Json::Value& hull = entry["hull"];
    Vec3i size;
    if (!readSize(ctx, hull, "hull.", size)) return false;
    def.m_size = size;
    def.m_uFlags |= ShapeFlag::BoxCollision;
    return true;
  }
  // Only 0, no hull present, gets here and goes on to the sphere.
  default:
    break;
  }
  if (isPresent(entry, "sphere")) {
    const Json::Value& sphere = entry["sphere"];
    int32_t iDiameter = 0;
    // A sphere that isn't an object skips the read, keeps diameter 0 and is refused by the test
    // below.
    if (sphere.isObject() && !ctx.readInt(sphere, "diameter", iDiameter, "sphere.")) return false;
    def.m_size.x = iDiameter;
    if (iDiameter < 1) return stop("Invalid sphere definition for part with UUID: '", "sphere", "is invalid");
    def.m_uFlags |= ShapeFlag::SphereCollision;
    return true;
  }
  iResult = readSlant(ctx, entry, def);
  if (iResult == kBad) return false;
  // Slant is tried last, so 0 here means that none of the five objects is present.
  if (iResult == 0) {
    RW_LOG_ERROR("Missing shape definition for part with uuid:\n'", sUuid, "'.");
    return ctx.refuse("", "has no collision object (box, cylinder, hull, sphere or slant)");
  }
  if (iResult < 0) return stop("Invalid slant definition for part with UUID: '", "slant", "is invalid");
  def.m_uFlags |= ShapeFlag::SlantCollision;
  return true;
}
