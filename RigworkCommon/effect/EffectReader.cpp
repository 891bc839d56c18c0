// The effect manager's readers: effect set lists, effect set files and effect definitions with
// their parameters, curves, parts and conditions.
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/math/Transform.h"
#include "effect/EffectHooks.h"
#include "effect/EffectManager.h"
#include "effect/ParticleSystemManager.h"

#include <json/writer.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// Looks a key up without ever adding it. A missing key, or an object argument that is no JSON
// object, gives the shared null value, so callers chain lookups and test the type once at the end.
// The result is a reference into the document and lives no longer than it.
const Json::Value& member(const Json::Value& object, const char* szKey) {
  return object.isObject() ? object[szKey] : Json::Value::nullSingleton();
}
// True also for a key whose value is null, which tells a key written as null from one left out. An
// effect with "effectList": null passes this test and is an effect without parts, while one
// without the key is refused.
bool has(const Json::Value& object, const char* szKey) { return object.isObject() && object.isMember(szKey); }

// Numbers (and booleans) as floats; other types are the default.
float number(const Json::Value& object, const char* szKey, float fDefault) {
  const Json::Value& v = member(object, szKey);
  if (v.isBool()) return v.asBool() ? 1.0f : 0.0f;
  return v.isNumeric() ? float(v.asDouble()) : fDefault;
}
// A number counts as true unless it is 0, so 1 and 0.5 both switch a flag on. A text such as
// "true" is neither a boolean nor a number and gives the default.
bool boolean(const Json::Value& object, const char* szKey, bool bDefault) {
  const Json::Value& v = member(object, szKey);
  if (v.isBool()) return v.asBool();
  return v.isNumeric() ? v.asDouble() != 0.0 : bDefault;
}
std::string text(const Json::Value& object, const char* szKey, const std::string& sDefault = {}) {
  const Json::Value& v = member(object, szKey);
  return v.isString() ? v.asString() : sDefault;
}
// A value that is no text becomes an empty name instead of being dropped, so the names read from
// an array keep their count and places.
std::string asText(const Json::Value& v) { return v.isString() ? v.asString() : std::string(); }

// Every "$CONTENT_DATA" and "$MOD_DATA" text of a content file names that content.
void resolveContentPaths(Json::Value& value, const Uuid& contentUuid) {
  // Files that belong to no content keep their texts as written; there is no id to put into the
  // path.
  if (contentUuid.isNil()) return;
  if (value.isString()) {
    const std::string s = value.asString();
    for (const char* szKey : {"$CONTENT_DATA", "$MOD_DATA"}) {
      // Searching backwards from position 0 tests the start of the text only, so a key in the
      // middle of a text is left alone.
      if (s.rfind(szKey, 0) == 0) {
        // With the content id written as U, "$CONTENT_DATA/a/b.json" loses its first 13 characters
        // and becomes "$CONTENT_U/a/b.json". The new text no longer starts with either key, so
        // resolving the same document twice changes nothing more.
        value = "$CONTENT_" + contentUuid.toString() + s.substr(std::char_traits<char>::length(szKey));
        return;
      }
    }
  } else if (value.isArray() || value.isObject()) {
    // Visits the values by reference so that they change in place. The member names of an object
    // are not touched, so an effect's name is never rewritten.
    for (Json::Value& child : value)
      resolveContentPaths(child, contentUuid);
  }
}

// The shortest-arc rotation that turns +Z onto a unit direction.
Quat rotationFromZ(const Vec3& d) {
  // The argument must have length 1. The quaternion (1 + cosine, cross product) points at half the
  // angle once normalised. For d = (1, 0, 0) the cosine is 0 and the cross product (0, 1, 0),
  // which gives (0.707, 0, 0.707, 0), a quarter turn about y.
  const Vec3 z(0.0f, 0.0f, 1.0f);
  const float c = glm::dot(z, d);
  // Close to -Z both 1 + c and the cross product go to zero, and normalising them would divide by
  // almost nothing. Here any axis across Z gives a shortest half turn, so one is fixed.
  if (c < -0.9999999f) return Quat(0.0f, 1.0f, 0.0f, 0.0f); // a half turn about x
  const Vec3 axis = glm::cross(z, d);
  Quat q(1.0f + c, axis.x, axis.y, axis.z);
  return glm::normalize(q);
}

// The start and stop distances ("maxDistance" gives both); a range that is no range is logged and
// taken as 0.
void readDistances(const Json::Value& value, const std::string& sName, EffectDefinition& definition) {
  float fStart = 0.0f, fStop = 0.0f;
  bool bNumbers = true;
  // An absent key is a plain 0, but a key of the wrong type also clears bNumbers, so the pair as a
  // whole is turned down below and not just the one distance.
  auto distance = [&](const char* szKey) {
    const Json::Value& v = member(value, szKey);
    if (v.isNull()) return 0.0f;
    if (!v.isNumeric() || v.isBool()) {
      bNumbers = false;
      return 0.0f;
    }
    return float(v.asDouble());
  };
  // When "maxDistance" is present the other two keys are not looked at, not even to check them.
  if (has(value, "maxDistance")) {
    fStart = fStop = distance("maxDistance");
  } else {
    fStart = distance("startDistance");
    fStop = distance("stopDistance");
  }
  // Equal distances are allowed. A start of 40 with a stop of 50 is kept; a start of 50 with a
  // stop of 40 sets both to 0. The effect itself is still loaded, as this reader has no failure to
  // return.
  if (!bNumbers || !std::isfinite(fStart) || !std::isfinite(fStop) || fStart < 0.0f || fStop < 0.0f ||
      fStart > fStop) {
    RW_LOG_ERROR(sName, "Invalid range for startDistance and stopDistance. Defaulting to 0");
    fStart = fStop = 0.0f;
  }
  definition.fStartDistance = fStart;
  definition.fStopDistance = fStop;
}

// The curves of declared parameters; false for a curve of an undeclared parameter or an unreadable key.
bool readParameterCurves(const Json::Value& value, const std::string& sName, EffectDefinition& definition) {
  // Runs after readParameterList, since each curve takes its default from the declared parameters
  // in the definition. No curves at all is a success.
  const Json::Value& curves = member(value, "parameterCurves");
  if (!curves.isObject()) return true;
  for (const std::string& sParameter : curves.getMemberNames()) {
    const uint64_t uHash = nameHash(sParameter);
    auto itDefault = definition.mapParameters.find(uHash);
    if (itDefault == definition.mapParameters.end()) {
      RW_LOG_ERROR("No parameter '", sParameter, "' found in 'parameterList' effect: ", sName);
      return false;
    }
    const Json::Value& curve = curves[sParameter];
    // Speed is folded into the stored times here: with speed 2 the factor is 0.5, so a key at 4
    // seconds is stored at 2 and a loop of 6 becomes 3. Speeds below 0.01, zero and negative ones
    // included, count as 0.01, which avoids a division by zero and stretches times by 100 at most.
    const float fSpeedFactor = 1.0f / std::max(number(curve, "speed", 1.0f), 0.01f);
    TimeValue timeValue;
    // The curve starts from the value declared in the parameter list, so a curve with no timeline
    // still carries a value.
    timeValue.m_defaultValue = itDefault->second;
    timeValue.m_fLoopTime = number(curve, "loop", 0.0f) * fSpeedFactor;
    const Json::Value& timeline = member(curve, "timeline");
    if (timeline.isArray()) {
      for (const Json::Value& key : timeline) {
        const float fTime = number(key, "time", 0.0f);
        ParamValue keyValue;
        // One key that cannot be read fails the curve, and through readEffectDefinition the whole
        // effect; no curve with a gap in it is kept.
        if (!ParamValue::fromJson(member(key, "value"), keyValue)) {
          RW_LOG_ERROR("Failed to parse timeline value for time ", fTime, " '", sParameter,
                       "' effect: ", sName);
          return false;
        }
        const Json::Value& easing = member(key, "easing");
        timeValue.addKey(fTime * fSpeedFactor, keyValue,
                         Easing::getFunction(easing.isString() ? easing.asString() : std::string()));
      }
    }
    definition.mapCurves.emplace(uHash, std::move(timeValue));
  }
  return true;
}

// The keys of a camera track; the track lasts the sum of their durations but the last one's.
void readCameraTrack(const Json::Value& track, EffectPartDefinition& part) {
  // A track that is no array leaves the part's duration as readEffectPart read it from "duration".
  if (!track.isArray()) return;
  float fSum = 0.0f;
  for (Json::ArrayIndex i = 0; i < track.size(); ++i) {
    const Json::Value& key = track[i];
    // A key needs both a position and a rotation. One without them is left out, and its duration
    // is not added to the track's length either.
    if (!has(key, "position") || !has(key, "rotation")) continue;
    CameraTrackKey trackKey;
    const Json::Value& easing = member(key, "easing");
    trackKey.easing = Easing::getFunction(easing.isString() ? easing.asString() : std::string());
    trackKey.fDuration = number(key, "duration", 1.0f);
    trackKey.bJumpCut = boolean(key, "jumpCut", false);
    trackKey.position = jsonToVec3f(key["position"], Vec3(0.0f));
    trackKey.rotation = eulerToQuat(jsonToVec3f(key["rotation"], Vec3(0.0f)));
    // The last key is where the camera arrives, so its own duration adds nothing. Keys lasting 2,
    // 3 and 4 seconds make a track of 5.
    if (i + 1 != track.size()) fSum += trackKey.fDuration;
    trackKey.bOverrideFOV = boolean(key, "overrideFOV", false);
    trackKey.fFOV = number(key, "FOV", 60.0f);
    if (key["tangents"].isArray()) {
      for (const Json::Value& t : key["tangents"]) {
        // A tangent may give only a position or only a rotation; the half that is absent keeps the
        // default of the type.
        CameraTrackTangent tangent;
        if (has(t, "position")) tangent.position = jsonToVec3f(t["position"], Vec3(0.0f));
        if (has(t, "rotation")) tangent.rotation = eulerToQuat(jsonToVec3f(t["rotation"], Vec3(0.0f)));
        trackKey.vecTangents.push_back(tangent);
      }
    }
    part.vecCameraKeys.push_back(std::move(trackKey));
  }
  // Replaces whatever "duration" the part was given. An empty track array, or one with a single
  // key, gives 0.
  part.m_fDuration = fSum;
}

// The part's kind from its "type", with the names and camera keys its kind reads; false for an
// unknown kind.
bool readPartKind(const Json::Value& object, const std::string& sName, const Uuid& contentUuid,
                  EffectPartDefinition& part) {
  // Called by readEffectPart after "name" has been read into vecNames and "duration" into the
  // part: the branches here append to those names, choose by the first of them, or overwrite the
  // duration.
  const std::string sType = text(object, "type");
  if (sType == "particle") {
    part.eType = EffectPartType::Particle;
    if (object["particles"].isArray())
      for (const Json::Value& n : object["particles"])
        part.vecNames.push_back(asText(n));
    if (!contentUuid.isNil()) {
      for (std::string& sParticle : part.vecNames) {
        // A content's effect may name its own particle system or a shared one by the same short
        // name. The name with the content id in front wins if it is known at this moment;
        // otherwise the short name stays. The choice is made once, while reading, so the particle
        // systems must be loaded before the effects that use them.
        const std::string sPrefixed = contentUuid.toString() + sParticle;
        if (g_rigworkParticleSystemManager && g_rigworkParticleSystemManager->hasParticleSystem(sPrefixed))
          sParticle = sPrefixed;
      }
    }
  } else if (sType == "audio") {
    part.eType = EffectPartType::Audio;
    if (object["audio"].isArray())
      for (const Json::Value& n : object["audio"])
        part.vecNames.push_back(asText(n));
  } else if (sType == "light") {
    // The old kind has no type of its own for the two lights, so the first name decides: exactly
    // "Point" makes a point light, anything else, or no name, a spot light. The effect still loads
    // after the warning.
    part.eType = !part.vecNames.empty() && part.vecNames[0] == "Point" ? EffectPartType::PointLight
                                                                       : EffectPartType::SpotLight;
    RW_LOG_WARNING("Legacy light definition found! Please change type to \"pointLight\" or \"spotLight\"",
                   " effect: ", sName);
  } else if (sType == "pointLight") {
    part.eType = EffectPartType::PointLight;
  } else if (sType == "spotLight") {
    part.eType = EffectPartType::SpotLight;
  } else if (sType == "ambientLight") {
    part.eType = EffectPartType::AmbientLight;
  } else if (sType == "cameraShake") {
    part.eType = EffectPartType::CameraShake;
  } else if (sType == "renderable") {
    part.eType = EffectPartType::Renderable;
  } else if (sType == "shapeRenderable") {
    part.eType = EffectPartType::ShapeRenderable;
  } else if (sType == "customizationRenderable") {
    part.eType = EffectPartType::CustomizationRenderable;
  } else if (sType == "text") {
    part.eType = EffectPartType::Text;
  } else if (sType == "cameraTrack") {
    part.eType = EffectPartType::CameraTrack;
    readCameraTrack(object["cameraTrack"], part);
  } else if (sType == "luaEvent") {
    part.eType = EffectPartType::LuaEvent;
    part.sEventName = text(object, "event");
  } else {
    // The false goes up through readEffectPart and refuses the whole effect, not just this part.
    RW_LOG_ERROR("Unknown effect part: ", sType);
    return false;
  }
  return true;
}

} // namespace

// Loads the lists one after the other, base lists before those of contents. The order counts:
// addEffect replaces a definition that has the same full name, so the set read later wins. Editor
// lists get their positions in this order too.
void EffectManager::loadEffects(bool bLoadBaseLists, bool bLoadContentLists, bool bBaseListsOnly) {
  m_bLoadBaseLists = bLoadBaseLists;
  m_bLoadContentLists = bLoadContentLists;
  m_bBaseListsOnly = bBaseListsOnly;
  // Without the hook the sources are default ones, and what loads then follows from their
  // defaults.
  const EffectContentSources content =
      getEffectHooks().effectContent ? getEffectHooks().effectContent() : EffectContentSources{};
  const std::pair<const char*, const char*> game{"Game", "$GAME_DATA/Effects/Database/effectsets.json"};
  const std::pair<const char*, const char*> survival{"Survival",
                                                     "$SURVIVAL_DATA/Effects/Database/effectsets.json"};
  const std::pair<const char*, const char*> challenge{"Challenge",
                                                      "$CHALLENGE_DATA/Effects/Database/effectsets.json"};
  auto load = [this](const std::pair<const char*, const char*>& list) {
    loadEffectSetList(list.second, list.first);
  };
  if (bLoadBaseLists) {
    // An active content that is no custom game loads no base list here. A custom game gets the
    // lists of the game it builds on, with "Game" always first; a number outside the three cases
    // loads none.
    if (content.bActive) {
      if (content.bCustomGame) {
        switch (content.uBaseGameContent) {
        case 1:
          load(game);
          break;
        case 3:
          load(game);
          load(survival);
          break;
        case 2:
          load(game);
          load(challenge);
          break;
        default:
          break;
        }
      }
    } else {
      load(game);
      if (!bBaseListsOnly) {
        load(survival);
        load(challenge);
      }
    }
  }
  if (bLoadContentLists) {
    if (content.bActive) {
      if (content.bCustomGame && !content.active.sEffectSetList.empty())
        loadEffectSetList(content.active.sEffectSetList, content.active.sName);
    } else {
      // With no content active, each installed one is loaded: first its list, then its single set
      // files. Those files are not shown in the editor, so the 0 given as their icon is not
      // stored.
      for (const EffectContent& installed : content.vecInstalled) {
        if (!installed.sEffectSetList.empty()) loadEffectSetList(installed.sEffectSetList, installed.sName);
        for (const std::string& sFile : installed.vecEffectSetFiles)
          loadEffectSetFile(sFile, false, 0);
      }
    }
  }
}

// Gives the value under "effectSetList" with its content paths resolved. The caller's list is
// changed once the key is found, even if the type check then fails, so it may be used only after
// true.
bool EffectManager::readSetList(const std::string& sPath, Json::Value& list) {
  Json::Value root;
  if (!loadJsonFile(sPath, root)) return false;
  resolveContentPaths(root, DirectoryManager::getContentUuidFromPath(sPath));
  if (!has(root, "effectSetList")) return false;
  list = root["effectSetList"];
  // An object is let through as well as an array; callers walk its values in the order of its
  // keys.
  if (!list.isArray() && !list.isObject()) {
    RW_LOG_ERROR("Effect set list '", sPath, "': key 'effectSetList' must be an array");
    return false;
  }
  return true;
}

// Registers the list, then reads its entries in order. The path is registered once even if the
// list is loaded again, and the display name given first stays.
void EffectManager::loadEffectSetList(const std::string& sPath, const std::string& sListName) {
  // Known even when it does not read yet, so a first save of it is read.
  if (std::none_of(m_vecLoadedSetLists.begin(), m_vecLoadedSetLists.end(),
                   [&](const LoadedSetList& loaded) { return loaded.sPath == sPath; }))
    m_vecLoadedSetLists.push_back({sPath, sListName, {}});
  Json::Value list;
  if (!readSetList(sPath, list)) return;
  for (const Json::Value& entry : list)
    loadListEntry(entry, sPath, sListName);
}

namespace {
// One entry of a set list: an object, a path alone (never shown), or null (all defaults).
struct SetListEntry {
  std::string sPath;
  bool bShow = false;
  std::string sGizmo;
};
SetListEntry readSetListEntry(const Json::Value& entry) {
  SetListEntry read;
  // For null each lookup falls back to its default, which leaves the path empty; loadListEntry
  // then logs the entry and skips it.
  if (entry.isObject() || entry.isNull()) {
    read.sPath = text(entry, "path");
    read.bShow = boolean(entry, "showInEditor", false);
    read.sGizmo = text(entry, "editorGizmo", "effect");
  } else if (entry.isString()) {
    read.sPath = entry.asString();
  }
  return read;
}
} // namespace

bool EffectManager::loadListEntry(const Json::Value& entry, const std::string& sListPath,
                                  const std::string& sListName) {
  const SetListEntry read = readSetListEntry(entry);
  if (read.sPath.empty()) {
    RW_LOG_ERROR("Empty path in database ", sListPath);
    return false;
  }
  // loadEffectSetFile returns nothing, so whether it made an editor list is told by comparing the
  // count before and after. A file that could not be read, or that has no members, adds none.
  const size_t uListsBefore = m_vecEffectLists.size();
  loadEffectSetFile(read.sPath, read.bShow, nameHash(read.sGizmo));
  const std::string sSetName = sListName + " - " + getFileStem(read.sPath);
  if (read.bShow && m_vecEffectLists.size() > uListsBefore) {
    // The set's value in the editor's choice is its list's position, which differs from the count
    // of names once a list has taken a set out.
    m_vecEffectListSources.back().sListPath = sListPath;
    m_vecEditorListNames.push_back({sSetName, int32_t(m_vecEffectLists.size() - 1)});
  } else if (read.bShow && m_setReadSetFiles.count(read.sPath) != 0) {
    // Read, but with no effects yet: the set is listed once a save gives it some.
    m_vecWaitingEffectLists.push_back({read.sPath, nameHash(read.sGizmo), sSetName, sListPath});
  }
  // Asks whether the file has been read as an object of effects at any time, not whether it held
  // any. A file that failed is not noted in setReadEntries, so a later reload of the list tries it
  // again.
  const bool bRead = m_setReadSetFiles.count(read.sPath) != 0;
  for (LoadedSetList& loaded : m_vecLoadedSetLists)
    if (loaded.sPath == sListPath && bRead) loaded.setReadEntries.insert(read.sPath);
  return bRead;
}

// Compares the list as saved with setReadEntries. If it held A and B and now names A and C, A is
// passed over, C is read or offered, and B is withdrawn at the end. New entries go first, so the
// withdrawal sees the full set of names.
size_t EffectManager::reloadEffectSetList(const std::string& sPath) {
  const LoadedSetList* pKnown = findLoadedSetList(sPath);
  if (pKnown == nullptr) return 0;
  // Copied because the entry it comes from may move when the vector of loaded lists grows.
  const std::string sListName = pKnown->sListName;
  Json::Value list;
  // Leaving here, before anything is compared, keeps a half-saved or broken list from withdrawing
  // all its sets.
  if (!readSetList(sPath, list)) return 0;
  const size_t uListsBefore = m_vecEffectLists.size();
  const uint32_t uRevisionBefore = m_uEffectListsRevision;
  size_t uRead = 0;
  std::unordered_set<std::string> setNamed;
  for (const Json::Value& entry : list) {
    const SetListEntry read = readSetListEntry(entry);
    if (read.sPath.empty()) continue;
    // Noted before any of the skips below, so an entry that was read long ago, or that fails to
    // read now, still counts as named.
    setNamed.insert(read.sPath);
    // Looked up each time: a read may add lists and move them.
    LoadedSetList& loaded = *findLoadedSetList(sPath);
    if (loaded.setReadEntries.count(read.sPath) != 0) continue;
    if (m_setReadSetFiles.count(read.sPath) == 0) {
      if (loadListEntry(entry, sPath, sListName)) ++uRead;
      continue;
    }
    // A file the library read already (for another list, or for this one before it took the file
    // out) is not read anew: its effects are defined once, and the same set is offered under each
    // list that shows it, this one's after every other set.
    loaded.setReadEntries.insert(read.sPath);
    // Asks whether this list already shows the file or waits to show it, so that no second editor
    // list is made for the same pair of file and list.
    const bool bShown = std::any_of(m_vecEffectListSources.begin(), m_vecEffectListSources.end(),
                                    [&](const EditorListSource& source) {
                                      return source.sPath == read.sPath && source.sListPath == sPath;
                                    }) ||
                        std::any_of(m_vecWaitingEffectLists.begin(), m_vecWaitingEffectLists.end(),
                                    [&](const WaitingEditorList& waiting) {
                                      return waiting.sPath == read.sPath && waiting.sListPath == sPath;
                                    });
    // Offering the set again comes first and runs whether or not the entry is shown, since it
    // restores the old position. Only when nothing was taken out does a shown entry get a waiting
    // record, which gives it a new position.
    if (!offerTakenOutSet(sPath, read.sPath) && read.bShow && !bShown)
      // Made by the reread below from the file's members, or once the file has some.
      m_vecWaitingEffectLists.push_back(
          {read.sPath, nameHash(read.sGizmo), sListName + " - " + getFileStem(read.sPath), sPath});
    // The lists are made from the file as it is now; effects whose text did not change stay as
    // they are, with their instances.
    reloadEffectSetFile(read.sPath);
  }
  LoadedSetList& loaded = *findLoadedSetList(sPath);
  // The names are collected first because erasing from setReadEntries while walking it would
  // invalidate the walk.
  std::vector<std::string> vecTakenOut;
  for (const std::string& sEntry : loaded.setReadEntries)
    if (setNamed.count(sEntry) == 0) vecTakenOut.push_back(sEntry);
  for (const std::string& sEntry : vecTakenOut) {
    loaded.setReadEntries.erase(sEntry);
    withdrawSet(sPath, sEntry);
  }
  // New sets stand after every other, so the positions the nodes hold stay.
  if (m_vecEffectLists.size() != uListsBefore && m_uEffectListsRevision == uRevisionBefore)
    ++m_uEffectListsRevision;
  return uRead;
}

std::string EffectManager::getTakenOutSetName(uint32_t uIndex) const {
  for (const TakenOutSet& out : m_vecTakenOutSets)
    if (out.uList == uIndex) return out.sSetName;
  return {};
}

// Starts from the record of the set taken out and looks through the names still offered for one
// whose source is the same file. A withdrawn position cannot match, since withdrawSet removes its
// name and clears its source path.
int32_t EffectManager::findSameSetOffered(uint32_t uIndex) const {
  const auto out = std::find_if(m_vecTakenOutSets.begin(), m_vecTakenOutSets.end(),
                                [&](const TakenOutSet& taken) { return taken.uList == uIndex; });
  if (out == m_vecTakenOutSets.end()) return -1;
  for (const EditorListName& name : m_vecEditorListNames)
    if (name.iIndex >= 0 && size_t(name.iIndex) < m_vecEffectListSources.size() &&
        m_vecEffectListSources[size_t(name.iIndex)].sPath == out->sPath)
      return name.iIndex;
  return -1;
}

// The pointer is into the vector and is good only until a list is added to it. Callers that read
// files in between look it up again.
EffectManager::LoadedSetList* EffectManager::findLoadedSetList(const std::string& sPath) {
  const auto found = std::find_if(m_vecLoadedSetLists.begin(), m_vecLoadedSetLists.end(),
                                  [&](const LoadedSetList& loaded) { return loaded.sPath == sPath; });
  return found != m_vecLoadedSetLists.end() ? &*found : nullptr;
}

// Removes one pair of list and file from the editor in both states it can be in: still waiting for
// its first effects, or shown at a position. Definitions are not touched.
void EffectManager::withdrawSet(const std::string& sListPath, const std::string& sSetPath) {
  // Only what this list shows of the file goes: another list that shows it keeps offering it.
  m_vecWaitingEffectLists.erase(std::remove_if(m_vecWaitingEffectLists.begin(), m_vecWaitingEffectLists.end(),
                                               [&](const WaitingEditorList& waiting) {
                                                 return waiting.sPath == sSetPath &&
                                                        waiting.sListPath == sListPath;
                                               }),
                                m_vecWaitingEffectLists.end());
  for (size_t uList = 0; uList < m_vecEffectListSources.size(); ++uList) {
    EditorListSource& source = m_vecEffectListSources[uList];
    if (source.sPath != sSetPath || source.sListPath != sListPath) continue;
    // The set's position stays, empty, so the positions of the other sets stay; its effects stay
    // defined, as whatever plays them may still hold them, and a node that chose one of them finds
    // it gone from its set.
    const auto name =
        std::find_if(m_vecEditorListNames.begin(), m_vecEditorListNames.end(),
                     [&](const EditorListName& listed) { return listed.iIndex == int32_t(uList); });
    if (name != m_vecEditorListNames.end()) {
      // Keeps the display name and the position before the name is erased; offerTakenOutSet needs
      // both to put the set back where it was.
      m_vecTakenOutSets.push_back({sSetPath, name->sName, uList, sListPath});
      m_vecEditorListNames.erase(name);
    }
    m_vecEffectLists[uList].clear();
    m_vecEffectListsRawNames[uList].clear();
    // With the path gone, reloadEffectSetFile no longer finds this position and does not fill the
    // emptied list again. The list path is kept in the source, so setting the file path again is
    // enough to restore the link.
    source.sPath.clear();
    ++m_uEffectListsRevision;
    RW_LOG(UTILS::LogFlag::Default, "Effect set '", sSetPath, "' is no longer in the effect set list '",
           sListPath, "' and is not offered under it any more");
  }
}

// The opposite of withdrawSet. For a set taken out at position 2 the name goes to the end of the
// names, but its index is 2 again, so stored positions mean the same set as before.
bool EffectManager::offerTakenOutSet(const std::string& sListPath, const std::string& sSetPath) {
  bool bOffered = false;
  for (auto it = m_vecTakenOutSets.begin(); it != m_vecTakenOutSets.end();) {
    if (it->sPath != sSetPath || it->sListPath != sListPath) {
      ++it;
      continue;
    }
    // Its list is made from the file by the caller's reread.
    m_vecEffectListSources[it->uList].sPath = sSetPath;
    m_vecEditorListNames.push_back({it->sSetName, int32_t(it->uList)});
    ++m_uEffectListsRevision;
    it = m_vecTakenOutSets.erase(it);
    bOffered = true;
  }
  return bOffered;
}

bool EffectManager::isLoadedSetList(const std::string& sPath) const {
  return std::any_of(m_vecLoadedSetLists.begin(), m_vecLoadedSetLists.end(),
                     [&](const LoadedSetList& loaded) { return loaded.sPath == sPath; });
}

// Goes through the full reload of each list, so it also withdraws sets that a list no longer
// names, though only files read for the first time are counted.
size_t EffectManager::readNewListEntries() {
  size_t uRead = 0;
  // A read may not add lists while this walks them: copy the paths.
  std::vector<std::string> vecPaths;
  for (const LoadedSetList& loaded : m_vecLoadedSetLists)
    vecPaths.push_back(loaded.sPath);
  for (const std::string& sPath : vecPaths)
    uRead += reloadEffectSetList(sPath);
  return uRead;
}

// A file that does not load leaves no trace in the set of read files, which is what lets
// readNewListEntries pick it up once it exists.
void EffectManager::loadEffectSetFile(const std::string& sPath, bool bShowInEditor, uint64_t uGizmoHash) {
  Json::Value document;
  if (!loadJsonFile(sPath, document)) return;
  resolveContentPaths(document, DirectoryManager::getContentUuidFromPath(sPath));
  readEffectSet(document, sPath, bShowInEditor, uGizmoHash);
}

namespace {
// Taken from the parsed value and not from the file's bytes, so spacing and line breaks in the
// file do not count as a change. The result is only compared with others made in the same run.
uint64_t sourceDigest(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return std::hash<std::string>{}(Json::writeString(writer, value));
}
} // namespace

std::vector<std::string> EffectManager::reloadEffectSetFile(const std::string& sPath,
                                                            std::vector<std::string>* pRemoved) {
  std::vector<std::string> vecChanged;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A file is known if it was read, even empty, or if a definition came from it. For any other
    // path nothing is read and nothing is reported as changed.
    if (m_setReadSetFiles.count(sPath) == 0 &&
        std::none_of(m_mapDefinitions.begin(), m_mapDefinitions.end(),
                     [&](const auto& entry) { return entry.second.sPath == sPath; }))
      return vecChanged;
  }
  Json::Value document;
  if (!loadJsonFile(sPath, document) || !document.isObject()) {
    RW_LOG_ERROR("Effect set '", sPath, "' was not read again: its effects keep their definitions");
    return vecChanged;
  }
  const Uuid contentUuid = DirectoryManager::getContentUuidFromPath(sPath);
  // Has to come before the digests: those stored while loading were taken from text with its paths
  // resolved, and unresolved text would make each effect with a content path look changed.
  resolveContentPaths(document, contentUuid);
  std::vector<std::string> vecMembers = document.getMemberNames();
  std::sort(vecMembers.begin(), vecMembers.end());
  for (const std::string& sMember : vecMembers) {
    const std::string sFullName = contentUuid.isNil() ? sMember : contentUuid.toString() + sMember;
    const uint64_t uHash = hashName(sFullName);
    const uint64_t uDigest = sourceDigest(document[sMember]);
    // Held while the effect is read and stored, so the two lookups below stay valid. Reading the
    // parameters locks the same mutex again, which works because it is recursive.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto digest = m_mapSourceDigests.find(uHash);
    const auto previous = m_mapDefinitions.find(uHash);
    // An equal digest alone is not enough; there must also be a definition standing for it.
    // Skipped effects keep their revision and their instance count.
    if (digest != m_mapSourceDigests.end() && digest->second == uDigest && previous != m_mapDefinitions.end())
      continue;
    EffectDefinition definition;
    // The old digest is left in place with the old definition, so the next reread compares against
    // the text that is really in use and tries the effect again if it still differs.
    if (!readEffectDefinition(document[sMember], sFullName, contentUuid, definition)) {
      RW_LOG_ERROR("Effect set '", sPath, "': the effect '", sFullName, "' is refused and keeps ",
                   previous != m_mapDefinitions.end() ? "its definition" : "no definition");
      continue;
    }
    definition.sName = sFullName;
    definition.sPath = sPath;
    if (previous != m_mapDefinitions.end()) {
      // Instances of the old definition may still be running: the count left moves by the change of
      // the limit, not back to the whole limit.
      definition.uRevision = previous->second.uRevision + 1;
      // With a limit of 10 and 4 left, 6 are in use. A new limit of 15 leaves 4 + 15 - 10 = 9; a
      // new limit of 5 gives -1, held at 0. Signed 64-bit numbers keep the step below zero from
      // wrapping round.
      const int64_t iLeft = int64_t(m_mapRemaining[uHash]) + int64_t(definition.uMaxInstances) -
                            int64_t(previous->second.uMaxInstances);
      m_mapRemaining[uHash] = uint32_t(std::clamp<int64_t>(iLeft, 0, definition.uMaxInstances));
      // Assigned into the existing entry, so pointers to the definition stay valid and see the new
      // contents from here on.
      previous->second = std::move(definition);
    } else {
      m_mapRemaining[uHash] = definition.uMaxInstances;
      m_mapDefinitions[uHash] = std::move(definition);
    }
    m_mapSourceDigests[uHash] = uDigest;
    vecChanged.push_back(sFullName);
  }
  // What the file no longer holds is no longer defined, as after a fresh start.
  std::vector<std::string> vecFullNames;
  vecFullNames.reserve(vecMembers.size());
  for (const std::string& sMember : vecMembers)
    vecFullNames.push_back(contentUuid.isNil() ? sMember : contentUuid.toString() + sMember);
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<uint64_t> vecGone;
    // Compares the path stored in each definition, so an effect another file has since defined
    // under the same name is left alone. A member that was refused above is still in vecFullNames
    // and keeps its old definition.
    for (const auto& [uHash, definition] : m_mapDefinitions)
      if (definition.sPath == sPath &&
          std::find(vecFullNames.begin(), vecFullNames.end(), definition.sName) == vecFullNames.end())
        vecGone.push_back(uHash);
    // A second pass, because taking entries out during the walk over the table would invalidate
    // the iterator in use.
    for (const uint64_t uHash : vecGone) {
      // Taking the node out moves it to the retired list without moving the definition inside it,
      // so its address stays good.
      auto node = m_mapDefinitions.extract(uHash);
      if (pRemoved != nullptr) pRemoved->push_back(node.mapped().sName);
      m_mapSourceDigests.erase(uHash);
      m_vecRetiredDefinitions.push_back(std::move(node));
    }
  }
  if (pRemoved != nullptr) std::sort(pRemoved->begin(), pRemoved->end());
  // The editor's lists of the file: every member in order, whether or not its definition was valid.
  const auto makeLists = [&](uint64_t uGizmoHash, EditorList& list, EditorList& rawNames) {
    for (size_t u = 0; u < vecMembers.size(); ++u) {
      list.push_back({vecFullNames[u], int32_t(u)});
      rawNames.push_back({vecMembers[u], int32_t(u)});
      m_mapEditorGizmos[hashName(vecFullNames[u])] = uGizmoHash;
    }
  };
  for (size_t uList = 0; uList < m_vecEffectListSources.size(); ++uList) {
    if (m_vecEffectListSources[uList].sPath != sPath) continue;
    EditorList list, rawNames;
    makeLists(m_vecEffectListSources[uList].uGizmoHash, list, rawNames);
    const auto sameNames = [](const EditorList& a, const EditorList& b) {
      return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                        [](const EditorEntry& x, const EditorEntry& y) { return x.sName == y.sName; });
    };
    // Comparing names is enough, as the numbers follow from the order. Equal lists leave the
    // revision alone, so an edit to an effect's values does not send holders of positions looking
    // for their effects again.
    if (sameNames(rawNames, m_vecEffectListsRawNames[uList]) && sameNames(list, m_vecEffectLists[uList]))
      continue;
    // An emptied file keeps its list, empty, so the positions of the other sets stay.
    m_vecEffectLists[uList] = std::move(list);
    m_vecEffectListsRawNames[uList] = std::move(rawNames);
    ++m_uEffectListsRevision;
  }
  // A listed file that was empty at the start becomes a set of its own with its first effects,
  // after every other, so the positions the nodes hold stay.
  if (!vecMembers.empty()) {
    for (auto it = m_vecWaitingEffectLists.begin(); it != m_vecWaitingEffectLists.end();) {
      if (it->sPath != sPath) {
        ++it;
        continue;
      }
      EditorList list, rawNames;
      makeLists(it->uGizmoHash, list, rawNames);
      // The set's value in the editor's choice is its list's position.
      m_vecEditorListNames.push_back({it->sSetName, int32_t(m_vecEffectLists.size())});
      m_vecEffectLists.push_back(std::move(list));
      m_vecEffectListsRawNames.push_back(std::move(rawNames));
      // Lists, raw names and sources are parallel vectors: each gains one entry at the same time,
      // and one index serves all three.
      m_vecEffectListSources.push_back({sPath, it->uGizmoHash, it->sListPath});
      ++m_uEffectListsRevision;
      it = m_vecWaitingEffectLists.erase(it);
    }
  }
  return vecChanged;
}

void EffectManager::readEffectSet(const Json::Value& document, const std::string& sPath, bool bShowInEditor,
                                  uint64_t uGizmoHash) {
  const Uuid contentUuid = DirectoryManager::getContentUuidFromPath(sPath);
  if (!document.isObject()) {
    RW_LOG_ERROR("Effect set '", sPath, "': key '(root)' must be an object of effects");
    return;
  }
  // Noted before the members are read, so an empty object counts as read. A document that is no
  // object returns above and stays unread.
  m_setReadSetFiles.insert(sPath);
  std::vector<std::string> vecMembers = document.getMemberNames();
  std::sort(vecMembers.begin(), vecMembers.end());
  EditorList list, rawNames;
  int32_t iPosition = 0;
  for (const std::string& sMember : vecMembers) {
    const std::string sFullName = contentUuid.isNil() ? sMember : contentUuid.toString() + sMember;
    addEffect(document[sMember], sPath, sFullName, contentUuid);
    if (bShowInEditor) {
      list.push_back({sFullName, iPosition});
      rawNames.push_back({sMember, iPosition});
      m_mapEditorGizmos[hashName(sFullName)] = uGizmoHash;
    }
    // Goes up for refused effects as well, so a position is the member's place in the file's
    // sorted names and agrees with what a reread makes.
    ++iPosition;
  }
  // A file without members gets no list here; loadListEntry sees that none was added and keeps a
  // waiting record. The list path is left empty and filled in by loadListEntry when the file came
  // from a list.
  if (bShowInEditor && !vecMembers.empty()) {
    m_vecEffectLists.push_back(std::move(list));
    m_vecEffectListsRawNames.push_back(std::move(rawNames));
    m_vecEffectListSources.push_back({sPath, uGizmoHash, {}});
  }
}

// Stores a whole definition or nothing. Name, path and digest belong together: the path tells a
// reread which file owns the effect, the digest whether its text changed.
void EffectManager::addEffect(const Json::Value& value, const std::string& sPath,
                              const std::string& sFullName, const Uuid& contentUuid) {
  EffectDefinition definition;
  if (!readEffectDefinition(value, sFullName, contentUuid, definition)) {
    // The reader's line names the effect and the key; this one names the file it stands in.
    RW_LOG_ERROR("Effect set '", sPath, "': the effect '", sFullName, "' is refused");
    return;
  }
  definition.sName = sFullName;
  definition.sPath = sPath;
  const uint64_t uHash = hashName(sFullName);
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // The full limit is given back here, with no regard to running instances; a reread adjusts the
  // count instead.
  m_mapRemaining[uHash] = definition.uMaxInstances;
  m_mapDefinitions[uHash] = std::move(definition);
  m_mapSourceDigests[uHash] = sourceDigest(value);
}

bool EffectManager::readParameterList(const Json::Value& value, const std::string& sName,
                                      EffectDefinition& definition) {
  const Json::Value& parameterList = member(value, "parameterList");
  if (!parameterList.isObject()) return true;
  for (const std::string& sParameter : parameterList.getMemberNames()) {
    ParamValue parameter;
    if (!ParamValue::fromJson(parameterList[sParameter], parameter)) {
      RW_LOG_ERROR("Failed to parse parameter '", sParameter, "' effect: ", sName);
      return false;
    }
    // Parameters are kept by the hash of their name, and curves, parts and conditions look them up
    // by that hash, so this list has to be read before any of them.
    const uint64_t uHash = nameHash(sParameter);
    definition.mapParameters[uHash] = std::move(parameter);
    // Guards the table of names, which all effects share. A name stays in it even if the effect is
    // refused further on.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_mapParameterNames[uHash] = sParameter;
  }
  return true;
}

// Works on a local definition and hands it over at the end, so a refused effect leaves the
// caller's object as it was.
bool EffectManager::readEffectDefinition(const Json::Value& value, const std::string& sName,
                                         const Uuid& contentUuid, EffectDefinition& out) {
  if (!has(value, "effectList")) {
    RW_LOG_ERROR("Missing json property 'effectList' effect: ", sName);
    return false;
  }
  const Json::Value& list = value["effectList"];
  // Null is accepted and makes an effect with no parts.
  if (!list.isNull() && !list.isArray()) {
    RW_LOG_ERROR("Json property 'effectList' not an array: ", sName);
    return false;
  }
  EffectDefinition definition;
  // A value that converts to no count is refused like the reader's other failures.
  const Json::Value& maxInstances = member(value, "maxInstances");
  if (!maxInstances.isNull()) {
    if (!maxInstances.isNumeric() || maxInstances.isBool() || !std::isfinite(maxInstances.asDouble()) ||
        maxInstances.asDouble() < 0.0) {
      RW_LOG_ERROR("Json property 'maxInstances' is not a count: ", sName);
      return false;
    }
    // Fractions are cut off, so 2.7 gives 2. Holding the value to the largest 32-bit number first
    // matters because converting a larger double, such as 5e9, would be undefined.
    definition.uMaxInstances = uint32_t(std::min(maxInstances.asDouble(), 4294967295.0));
  }
  readDistances(value, sName, definition);
  // Parameters come first, then the curves that need them, then the parts below that check their
  // parameter names against them.
  if (!readParameterList(value, sName, definition) || !readParameterCurves(value, sName, definition))
    return false;
  if (list.isArray()) {
    for (const Json::Value& object : list) {
      if (!object.isObject()) continue;
      EffectPartDefinition part;
      // One refused part refuses the effect, while an entry that is no object at all is passed
      // over without a message.
      if (!readEffectPart(object, sName, contentUuid, definition, part)) return false;
      definition.vecParts.push_back(std::move(part));
    }
  }
  out = std::move(definition);
  return true;
}

bool EffectManager::readEffectPart(const Json::Value& object, const std::string& sName,
                                   const Uuid& contentUuid, const EffectDefinition& definition,
                                   EffectPartDefinition& part) {
  part.fDelay = number(object, "delay", 0.0f);
  part.m_fDuration = number(object, "duration", -1.0f);
  part.bAttached = boolean(object, "attached", true);
  // A single name and an array of names end up in the same vector. A single value that is no text
  // gives one empty name.
  const Json::Value& name = object["name"];
  if (!name.isNull() && !name.isArray())
    part.vecNames.push_back(asText(name));
  else if (name.isArray())
    for (const Json::Value& n : name)
      part.vecNames.push_back(asText(n));
  // Placed after the names and the duration and before the rest, since the kind may add to the
  // names, replace the duration or refuse the part.
  if (!readPartKind(object, sName, contentUuid, part)) return false;
  if (has(object, "offset")) part.offset = jsonToVec3f(object["offset"], Vec3(0.0f));
  if (has(object, "direction")) {
    const Vec3 d = jsonToVec3f(object["direction"], Vec3(0.0f));
    // Compares the squared length, so directions shorter than about 1.2e-7 are turned down before
    // normalising would divide by them. The part then keeps its default rotation; a "rotation"
    // beside the direction is not used in its place.
    if (glm::dot(d, d) > 1.4210855e-14f)
      part.rotation = rotationFromZ(glm::normalize(d));
    else
      RW_LOG_ERROR("Direction cant be zero! effect: ", sName);
  } else if (has(object, "rotation")) {
    part.rotation = eulerToQuat(jsonToVec3f(object["rotation"], Vec3(0.0f)));
  }
  const Json::Value& parameters = object["parameters"];
  // The key has two forms: an array names the parameters the part takes, an object ties conditions
  // to parameters.
  if (parameters.isArray()) {
    for (const Json::Value& p : parameters) {
      if (!p.isString()) continue;
      const std::string sParameter = p.asString();
      // An undeclared name is logged and left out, but the effect still loads, unlike a curve of
      // an undeclared parameter. Names and hashes are pushed together, so the same index fits both
      // vectors.
      if (definition.mapParameters.count(nameHash(sParameter))) {
        part.vecParameterNames.push_back(sParameter);
        part.vecParameterHashes.push_back(nameHash(sParameter));
      } else {
        RW_LOG_ERROR("[EffectSystem] A part wants to use a parameter not defined in parameterList!",
                     " effect: ", sName);
      }
    }
  } else if (parameters.isObject()) {
    part.mapConditions = readPartParameters(parameters, definition.mapParameters);
  }
  return true;
}

// Calls readCondition for each condition, which calls this again for its nested "parameters", so
// conditions may nest as deep as the file writes them. The declared parameters are the same at
// each depth.
EffectConditionMap EffectManager::readPartParameters(const Json::Value& object, const ParamMap& parameters) {
  EffectConditionMap map;
  if (!object.isObject()) return map;
  for (const std::string& sParameter : object.getMemberNames()) {
    const uint64_t uHash = nameHash(sParameter);
    if (!parameters.count(uHash)) {
      RW_LOG_ERROR("[EffectSystem] A part wants to use a parameter (", sParameter,
                   ") not defined in parameterList!");
      continue;
    }
    const Json::Value& conditions = object[sParameter];
    if (!conditions.isNull() && !conditions.isArray()) continue;
    for (const Json::Value& c : conditions) {
      EffectCondition condition;
      // The map entry is made by the first condition that reads well, so a parameter whose
      // conditions all fail has no entry rather than an empty one.
      if (readCondition(c, parameters, condition)) map[uHash].push_back(std::move(condition));
    }
  }
  return map;
}

bool EffectManager::readCondition(const Json::Value& object, const ParamMap& parameters,
                                  EffectCondition& out) {
  const std::string sComparison = text(object, "condition", "equal");
  EffectCondition condition;
  // Any text that is none of the three others, a misspelt one included, compares for equality.
  condition.eComparison = sComparison == "greater"    ? EffectComparison::Greater
                          : sComparison == "less"     ? EffectComparison::Less
                          : sComparison == "notEqual" ? EffectComparison::NotEqual
                                                      : EffectComparison::Equal;
  // Greater and less need an order, so their values must be floats; equal and not equal take any
  // type that can be read.
  const bool bNumeric =
      condition.eComparison == EffectComparison::Greater || condition.eComparison == EffectComparison::Less;
  // When both keys are present "value" is used and "values" is not read. Either way a condition
  // that is accepted holds at least one value.
  if (has(object, "value")) {
    ParamValue value;
    if (!ParamValue::fromJson(object["value"], value)) {
      RW_LOG_ERROR("[EffectSystem] Failed to parse conitional value");
      return false;
    }
    if (bNumeric && value.getType() != ParamType::Float) {
      RW_LOG_ERROR("[EffectSystem] Parameter condition requires number but recived a ",
                   paramTypeName(value.getType()));
      return false;
    }
    condition.vecValues.push_back(std::move(value));
  } else if (has(object, "values")) {
    const Json::Value& values = object["values"];
    if (!values.isNull() && !values.isArray()) {
      RW_LOG_ERROR("[EffectSystem] Found conditions values which isnt an array");
      return false;
    }
    if (values.empty()) {
      RW_LOG_ERROR("[EffectSystem] Encountered empty conditional value array");
      return false;
    }
    // The values stand or fall together: one that cannot be read or has the wrong type drops the
    // condition, not just itself.
    for (const Json::Value& v : values) {
      ParamValue value;
      if (!ParamValue::fromJson(v, value)) {
        RW_LOG_ERROR("[EffectSystem] Failed to parse conitional values");
        return false;
      }
      if (bNumeric && value.getType() != ParamType::Float) {
        RW_LOG_ERROR("[EffectSystem] Parameter condition requires number but recived a ",
                     paramTypeName(value.getType()));
        return false;
      }
      condition.vecValues.push_back(std::move(value));
    }
  } else {
    RW_LOG_ERROR("[EffectSystem] Condition missing value/values");
    return false;
  }
  // Each way through here leaves at least one name. Unlike a bad value, a missing name or an empty
  // array does not fail the condition: it is logged and an empty name is put in.
  if (has(object, "name")) {
    const Json::Value& name = object["name"];
    if (!name.isNull() && !name.isArray()) {
      condition.vecNames.push_back(asText(name));
    } else if (name.isArray() && !name.empty()) {
      for (const Json::Value& n : name)
        condition.vecNames.push_back(asText(n));
    } else {
      RW_LOG_ERROR("[EffectSystem] Encountered a parameter name array containing no strings!");
      condition.vecNames.emplace_back();
    }
  } else {
    RW_LOG_ERROR("[EffectSystem] Encountered a parameter with no name entry!");
    condition.vecNames.emplace_back();
  }
  if (has(object, "parameters")) condition.mapNested = readPartParameters(object["parameters"], parameters);
  // Written only on success; the caller reuses nothing from a condition that failed.
  out = std::move(condition);
  return true;
}
