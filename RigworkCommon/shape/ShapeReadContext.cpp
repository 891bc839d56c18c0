/*
 * Turns members of a parsed JSON entry into typed values, and logs a message naming the file, the
 * entry and the key when a value has the wrong type. The typed readers share one path: a
 * non-object or a null member leaves the caller's default in place, a good value replaces it, and
 * anything else ends in refuse, whose false result travels back up. The messages depend on
 * m_sEntry and m_sEntryUuid, so readEntries sets the first before any reader runs and readIdentity
 * fills the second.
 */
#include "shape/ShapeReadContext.h"

#include "core/Log.h"

#include <cmath>

bool ShapeReadContext::refuse(const std::string& sKey, const std::string& sProblem) const {
  RW_LOG_ERROR("Shape set '", m_sPath, "': ", m_sEntry, sKey.empty() ? "" : ".", sKey, " ", sProblem,
               m_sEntryUuid.empty() ? "" : " (uuid '" + m_sEntryUuid + "')",
               "; the rest of the file is not read");
  return false;
}

void ShapeReadContext::warn(const std::string& sKey, const std::string& sProblem) const {
  RW_LOG_WARNING("Shape set '", m_sPath, "': ", m_sEntry, sKey.empty() ? "" : ".", sKey, " ", sProblem);
}

bool ShapeReadContext::readString(const Json::Value& obj, const char* szKey, std::string& out,
                                  const std::string& sPrefix) const {
  if (!obj.isObject()) return true;
  // Const indexing gives the null value for a missing key and adds nothing, so missing and null
  // look alike here. JsonCpp allows it only on objects and null, hence the isObject test before
  // it.
  const Json::Value& v = obj[szKey];
  if (v.isNull()) return true;
  if (!v.isString()) return refuse(sPrefix + szKey, "must be a string");
  out = v.asString();
  return true;
}

bool ShapeReadContext::readNumber(const Json::Value& obj, const char* szKey, double& out,
                                  const std::string& sPrefix) const {
  if (!obj.isObject()) return true;
  const Json::Value& v = obj[szKey];
  if (v.isNull()) return true;
  if (!v.isNumeric()) return refuse(sPrefix + szKey, "must be a number");
  const double d = v.asDouble();
  if (!std::isfinite(d)) return refuse(sPrefix + szKey, "must be a finite number");
  out = d;
  return true;
}

bool ShapeReadContext::readFloat(const Json::Value& obj, const char* szKey, float& out,
                                 const std::string& sPrefix) const {
  double d = out;
  if (!readNumber(obj, szKey, d, sPrefix)) return false;
  // The bound is the largest finite float; converting a larger double would be undefined.
  if (std::fabs(d) > 3.4028234663852886e38) return refuse(sPrefix + szKey, "is out of the float range");
  out = float(d);
  return true;
}

bool ShapeReadContext::readInt(const Json::Value& obj, const char* szKey, int32_t& out,
                               const std::string& sPrefix) const {
  if (!obj.isObject()) return true;
  const Json::Value& v = obj[szKey];
  if (v.isNull()) return true;
  // The null test above is needed because readNumber also succeeds on null without touching d, and
  // out would then become 0.
  double d = 0.0;
  if (!readNumber(obj, szKey, d, sPrefix)) return false;
  out = jsonAsIntClampedDouble(d);
  return true;
}

bool ShapeReadContext::readBool(const Json::Value& obj, const char* szKey, bool& out,
                                const std::string& sPrefix) const {
  if (!obj.isObject()) return true;
  const Json::Value& v = obj[szKey];
  if (v.isNull()) return true;
  if (v.isBool()) {
    out = v.asBool();
    return true;
  }
  if (v.isNumeric()) {
    const double d = v.asDouble();
    // NaN differs from 0.0 and would otherwise read as true.
    if (std::isnan(d)) return refuse(sPrefix + szKey, "must be a boolean");
    out = d != 0.0;
    return true;
  }
  return refuse(sPrefix + szKey, "must be a boolean");
}

bool ShapeReadContext::readObject(const Json::Value& obj, const char* szKey, const Json::Value*& out,
                                  const std::string& sPrefix) const {
  out = nullptr;
  if (!obj.isObject()) return true;
  const Json::Value& v = obj[szKey];
  if (v.isNull()) return true;
  if (!v.isObject()) return refuse(sPrefix + szKey, "must be an object");
  // The pointer aims into obj, so it is usable only while that JSON value lives unchanged.
  out = &v;
  return true;
}

bool ShapeReadContext::readIdentity(const Json::Value& entry, ShapeDefinition& def) {
  std::string sUuid;
  if (!readString(entry, "uuid", sUuid)) return false;
  // Stored before parsing so that the refusal below can quote the bad text.
  m_sEntryUuid = sUuid;
  if (!Uuid::tryParse(sUuid, def.m_uuid)) {
    RW_LOG_ERROR("Invalid UUID {", sUuid, "}");
    return refuse("uuid", "is not a valid uuid");
  }
  // The uuid text is the default that readString leaves alone when "name" is missing.
  def.m_name = sUuid;
  return readString(entry, "name", def.m_name);
}
