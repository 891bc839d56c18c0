// Rotation-set files: named lists of the orientations (up and east axes) a shape may take.
#include "shape/ShapeManager.h"

#include "core/Log.h"
#include "core/Util.h"
#include "shape/ShapeDataFiles.h"

#include <json/value.h>

// Passes the content uuid derived from the path along with the document, so that readRotationSets
// can keep the names of different content apart.
bool ShapeManager::loadRotationSets(const std::string& sPath) {
  Json::Value doc;
  if (!shapefiles::loadJson(sPath, doc)) return false;
  return readRotationSets(doc, shapefiles::getContentUuidFromPath(sPath), sPath);
}

// Returns false only when the document has no usable "rotationSet" array. A faulty set is logged
// and skipped while the others are still stored, so true does not mean that every set was taken.
bool ShapeManager::readRotationSets(const Json::Value& doc, const Uuid& contentUuid,
                                    const std::string& sPath) {
  if (!doc.isObject()) {
    RW_LOG_ERROR("Rotation set file '", sPath, "' must be a JSON object with a \"rotationSet\" array, not ",
                 jsonTypeName(doc.type()), "; no rotation sets are read from it");
    return false;
  }
  if (!doc["rotationSet"].isArray()) {
    RW_LOG_ERROR("Rotation set file '", sPath, "': \"rotationSet\" must be an array, not ",
                 doc.isMember("rotationSet") ? jsonTypeName(doc["rotationSet"].type()) : "missing",
                 "; no rotation sets are read from it");
    return false;
  }
  const Json::Value& sets = doc["rotationSet"];
  // Numbering continues from the sets already stored: with three of them the next is 3. It
  // advances only when a set is stored, so skipped sets leave no gaps.
  int32_t iNext = int32_t(m_rotationSets.size());
  for (Json::ArrayIndex i = 0; i < sets.size(); ++i) {
    const Json::Value& set = sets[i];
    const std::string sWhere = "rotationSet[" + std::to_string(i) + "]";
    if (!set.isObject()) continue;
    auto skip = [&](const std::string& sKey, const char* szProblem) {
      RW_LOG_ERROR("Rotation set file '", sPath, "': ", sWhere, ".", sKey, " ", szProblem,
                   "; the set is skipped");
    };
    const Json::Value& name = set["name"];
    if (!name.isNull() && !name.isString()) {
      skip("name", "must be a string");
      continue;
    }
    std::string sName = name.isString() ? name.asString() : std::string();
    // A set without a name could never be looked up, so it is passed over without a message.
    if (sName.empty()) continue;
    // With the uuid in front, two pieces of content can use the same set name without colliding.
    if (!contentUuid.isNil()) sName = contentUuid.toString() + sName;

    RotationSet rotationSet;
    const Json::Value& prop = set["prop"];
    if (!prop.isNull() && !prop.isBool()) {
      skip("prop", "must be a boolean");
      continue;
    }
    rotationSet.m_bProp = prop.isBool() && prop.asBool();

    const Json::Value& rotations = set["rotation"];
    // skip only logs; this flag is what drops the set. One bad rotation discards the whole set,
    // not just itself.
    bool bBad = false;
    if (rotations.isArray()) {
      for (Json::ArrayIndex k = 0; k < rotations.size() && !bBad; ++k) {
        const Json::Value& rotation = rotations[k];
        const std::string sKey = "rotation[" + std::to_string(k) + "]";
        if (!rotation.isObject()) {
          skip(sKey, "must be an object");
          bBad = true;
          break;
        }
        // An empty rotation object ends up with up "Z" and east "X".
        std::string arrTexts[3] = {"Z", "", "X"}; // south, up, east
        const char* arrKeys[3] = {"south", "up", "east"};
        for (int n = 0; n < 3 && !bBad; ++n) {
          const Json::Value& v = rotation[arrKeys[n]];
          if (v.isNull()) continue;
          if (!v.isString()) {
            skip(sKey + "." + arrKeys[n], "must be a string");
            bBad = true;
          } else {
            arrTexts[n] = v.asString();
          }
        }
        // "south" only stands in for a missing "up", so this must follow the loop that reads both.
        // {"south": "Y"} stores up Y and east X; when "up" is given, "south" is checked for its
        // type and then ignored.
        if (rotation["up"].isNull()) arrTexts[1] = arrTexts[0];
        rotationSet.m_vecRotations.push_back(
            {directionFromName(arrTexts[1]), directionFromName(arrTexts[2])});
      }
    } else if (!rotations.isNull()) {
      skip("rotation", "must be an array");
      bBad = true;
    }
    if (bBad) continue;

    if (m_rotationNameMap.count(sName)) continue; // the first definition of a name wins
    m_rotationSets.emplace(iNext, std::move(rotationSet));
    m_rotationNameMap.emplace(sName, iNext);
    // Only a set read with a nil content uuid can match, since the others carry a prefix by now.
    if (sName == "SquareBlock") m_iSquareBlockRotationSet = iNext;
    ++iNext;
  }
  return true;
}

// try_emplace leaves an index that a file has already given the name. Otherwise it enters 0, and
// readRotationSets then skips later sets of that name as duplicates.
int32_t ShapeManager::enterSquareBlockRotationSet() {
  // A block read before any set of that name: index 0 stands for it, and the name keeps it.
  m_iSquareBlockRotationSet = m_rotationNameMap.try_emplace("SquareBlock", 0).first->second;
  return m_iSquareBlockRotationSet;
}

// sName must be in the stored form, including any content uuid prefix. A default of -1 asks
// quietly: an unknown name returns -1 without a message, whereas with a default of 0 it is logged
// and 0 is returned.
int32_t ShapeManager::getRotationSetIndex(const std::string& sName, int32_t iDefault) const {
  if (sName.empty()) return iDefault;
  auto it = m_rotationNameMap.find(sName);
  if (it != m_rotationNameMap.end()) return it->second;
  if (iDefault == -1) return -1;
  RW_LOG_ERROR("Rotation set name not found: ", sName);
  return iDefault;
}
