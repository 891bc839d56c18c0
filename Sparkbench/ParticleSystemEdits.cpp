// The structural edits of the particle system document. All but the moves write the document,
// change the JSON and read the whole document back, so that the reader gives a new item its
// defaults, applies the limits and renumbers the guids; a new item is then found again by its place
// in the tree, and its new guid is the one reported.
#include "Sparkbench/ParticleSystemData.h"

#include "core/Log.h"
#include "core/Util.h"

#include <algorithm>

using namespace ParticleForms;

namespace {

// The place of an emitter: its index in the root list, then in each sub-emitter list below.
using EmitterPath = std::vector<Json::ArrayIndex>;

// The fallback -1 lies outside the guids a read gives out, which start at 0.
int32_t guidOf(const Json::Value& object) {
  const Json::Value& guid = member(object, "guid");
  return guid.isNumeric() ? jsonAsIntClamped(guid, -1) : -1;
}

// The path of the JSON emitter with the guid, searched depth first.
bool findPath(const Json::Value& list, int32_t iGuid, EmitterPath& path) {
  for (Json::ArrayIndex i = 0; list.isArray() && i < list.size(); ++i) {
    // The path works as a stack: an index is pushed before its branch is searched and popped when
    // the branch has no match. On success it holds the whole route, {0, 1} for the second
    // sub-emitter of the first root; on failure it is left as it came in.
    path.push_back(i);
    if (guidOf(list[i]) == iGuid || findPath(member(list[i], "sub"), iGuid, path)) return true;
    path.pop_back();
  }
  return false;
}

// The path must be non-empty and come from this same tree. Nothing is checked here, and the
// non-const operator[] would add a missing member instead of failing.
Json::Value& jsonAt(Json::Value& roots, const EmitterPath& path) {
  Json::Value* p = &roots[path[0]];
  for (size_t i = 1; i < path.size(); ++i)
    p = &(*p)["sub"][path[i]];
  return *p;
}

// Unlike jsonAt this checks each index, because the reader may have dropped the item at one of the
// limits. Null then tells the caller that it was not kept; an empty path gives null too.
EmitterData* emitterAt(std::vector<EmitterData>& roots, const EmitterPath& path) {
  std::vector<EmitterData>* pList = &roots;
  EmitterData* pEmitter = nullptr;
  for (Json::ArrayIndex i : path) {
    if (i >= pList->size()) return nullptr;
    pEmitter = &(*pList)[i];
    pList = &pEmitter->subEmitters;
  }
  return pEmitter;
}

// Exchanges the emitter with the nearest sibling in the direction of the step that has its category:
// -1 when the guid is not in the tree, 0 when the emitter is the first (last) of its list, else 1
// (also when no sibling has its category and nothing moves).
int moveEmitter(std::vector<EmitterData>& list, int32_t iGuid, int iStep) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].guid != iGuid) {
      const int iResult = moveEmitter(list[i].subEmitters, iGuid, iStep);
      // Only -1 lets the search go on; 0 and 1 both mean that the emitter was found in this
      // branch.
      if (iResult >= 0) return iResult;
      continue;
    }
    if ((iStep < 0 && i == 0) || (iStep > 0 && i + 1 == list.size())) return 0;
    // The index is signed so that a step up from 0 gives -1 and ends the loop. With categories a,
    // b, a, moving the third up passes over b and exchanges it with the first; b stays where it
    // is.
    for (ptrdiff_t j = ptrdiff_t(i) + iStep; j >= 0 && size_t(j) < list.size(); j += iStep)
      if (list[size_t(j)].category == list[i].category) {
        // The whole records trade places, guids, sub-emitters and effects included. A pointer held
        // to either slot now sees the other emitter.
        std::swap(list[i], list[size_t(j)]);
        break;
      }
    return 1;
  }
  return -1;
}

} // namespace

bool ParticleSystemData::readEdited(const Json::Value& edited, const Json::Value& before,
                                    const char* szFailure) {
  std::string sError;
  // A failed readJson has already replaced the system, which is why the document must be rebuilt
  // from the earlier JSON below.
  if (readJson(edited, sError)) return true;
  RW_LOG_ERROR(szFailure, sError);
  // A separate string for the second read, whose result is not reported; the error that matters
  // has been logged.
  std::string sIgnored;
  readJson(before, sIgnored);
  return false;
}

Json::Value ParticleSystemData::newEmitterJson(bool bSubEmitter) {
  // The starting values are the member initialisers of EmitterData. Writing them all out keeps the
  // reader from filling gaps with the game's defaults.
  EmitterData emitter;
  emitter.isSubEmitter = bSubEmitter;
  // A sub-emitter starts at 1 particle a second for 0.1 seconds, a root emitter at 10 a second for
  // 1 second.
  emitter.emissionRate = bSubEmitter ? 1.0f : 10.0f;
  emitter.duration = bSubEmitter ? 0.1f : 1.0f;
  Json::Value object = writeEmitterJson(emitter);
  object.removeMember("guid");
  return object;
}

static Json::Value newEffectJson(const std::string& sKind) {
  // A missing key means what the game plays; a new effect starts from the editor's own values.
  const auto points = [](std::initializer_list<std::pair<float, float>> nodes) {
    // Builds an array of [time, value] pairs, such as [[0, 0], [1, 10]] for a scale.
    Json::Value out(Json::arrayValue);
    for (const auto& [fTime, fValue] : nodes) {
      Json::Value pair(Json::arrayValue);
      pair.append(fTime);
      pair.append(fValue);
      out.append(pair);
    }
    return out;
  };
  // The curve is under "graph" for TextureAnimator and Pose, and under "control_point" for the
  // others. A kind not listed gets an empty object, so its settings come from the reader's
  // defaults.
  Json::Value effect(Json::objectValue);
  if (sKind == "TextureAnimator") {
    effect["fps"] = 30;
    effect["graph"] = points({{0.0f, 0.0f}, {1.0f, 1.0f}});
  } else if (sKind == "Color") {
    std::vector<GradientNode> nodes = {{0.0f, Color(1.0f, 1.0f, 1.0f, 1.0f)},
                                       {1.0f, Color(0.0f, 0.0f, 0.0f, 1.0f)}};
    effect["control_point"] = gradientPoints(nodes);
  } else if (sKind == "Scale" || sKind == "Velocity") {
    effect["control_point"] = points({{0.0f, 0.0f}, {1.0f, 10.0f}});
  } else if (sKind == "RotationOverTime") {
    effect["control_point"] = points({{0.0f, 0.0f}, {1.0f, 360.0f}});
  } else if (sKind == "Cutoff") {
    effect["length"] = 0;
    effect["fade"] = 10;
    effect["control_point"] = points({{0.0f, 0.0f}, {1.0f, 1.0f}});
  } else if (sKind == "LifeTimeOverDuration") {
    effect["control_point"] = points({{0.0f, 0.0f}, {1.0f, 1.0f}});
  } else if (sKind == "Pose") {
    effect["graph"] = points({{0.0f, 0.0f}, {1.0f, 1.0f}});
  }
  return effect;
}

void ParticleSystemData::loadNew() {
  Json::Value root;
  // JsonCpp turns the null values into objects and an array as they are accessed. No earlier JSON
  // is kept here, so the previous document cannot be restored.
  root["system"]["emitters"].append(newEmitterJson(false));
  RW_LOG(UTILS::LogFlag::Default, "pasteAdd loadNew");
  std::string sError;
  if (!readJson(root, sError)) RW_LOG_ERROR("Failed to create a new particle system: ", sError);
}

bool ParticleSystemData::newRootEmitter(int32_t& iOutGuid) {
  iOutGuid = -1;
  const Json::Value before = writeJson();
  Json::Value root = before;
  Json::Value& roots = root["system"]["emitters"];
  // Checked before anything changes, so at 32 roots the call returns without rereading the
  // document or using a guid.
  if (roots.isArray() && roots.size() >= kMaxRootEmitters) return false;
  // Provisional: the read back numbers everything anew, so this value is not the one to report.
  const int32_t g = ++m_iGuidCounter;
  Json::Value emitter = newEmitterJson(false);
  emitter["guid"] = g;
  roots.append(emitter);
  const EmitterPath path{roots.size() - 1};
  RW_LOG(UTILS::LogFlag::Default, "newRootEmitter loadJson");
  if (!readEdited(root, before, "Failed create new emitter with json error: ")) return false;
  // Found by place, which works because the reader keeps the emitters in the order of the JSON.
  const EmitterData* pNew = emitterAt(m_pSystem->emitters, path);
  iOutGuid = pNew != nullptr ? pNew->guid : -1;
  return pNew != nullptr;
}

bool ParticleSystemData::newSubEmitter(int32_t iParentGuid, int32_t& iOutGuid) {
  iOutGuid = -1;
  const Json::Value before = writeJson();
  Json::Value root = before;
  const int32_t g = ++m_iGuidCounter;
  EmitterPath path;
  Json::Value& roots = root["system"]["emitters"];
  if (!findPath(roots, iParentGuid, path)) {
    RW_LOG_ERROR("Failed create new emitter with at id: ", iParentGuid);
    return false;
  }
  // A missing "sub" is created as null by operator[] and becomes an array at the first append.
  Json::Value& subs = jsonAt(roots, path)["sub"];
  Json::Value emitter = newEmitterJson(true);
  emitter["guid"] = g;
  subs.append(emitter);
  path.push_back(subs.size() - 1);
  RW_LOG(UTILS::LogFlag::Default, "newSubEmitter loadJson");
  if (!readEdited(root, before, "Failed create new sub emitter with json error: ")) return false;
  // Beyond the limits the reader leaves the new emitter out.
  const EmitterData* pNew = emitterAt(m_pSystem->emitters, path);
  iOutGuid = pNew != nullptr ? pNew->guid : -1;
  return pNew != nullptr;
}

bool ParticleSystemData::newEffect(int32_t iEmitterGuid, const std::string& sTypeName, int32_t& iOutGuid) {
  iOutGuid = -1;
  const Json::Value before = writeJson();
  Json::Value root = before;
  const int32_t g = ++m_iGuidCounter;
  EmitterPath path;
  Json::Value& roots = root["system"]["emitters"];
  if (!findPath(roots, iEmitterGuid, path)) {
    RW_LOG_ERROR("Failed create new effect at emitter with at id: ", iEmitterGuid);
    return false;
  }
  Json::Value effect = newEffectJson(sTypeName);
  effect["guid"] = g;
  effect["name"] = sTypeName;
  Json::Value& effects = jsonAt(roots, path)["effects"];
  effects.append(effect);
  const size_t uIndex = effects.size() - 1;
  RW_LOG(UTILS::LogFlag::Default, "newEffect loadJson");
  if (!readEdited(root, before, "Failed create new effect with json error: ")) return false;
  const EmitterData* pEmitter = emitterAt(m_pSystem->emitters, path);
  // An effect of an unknown kind, or one beyond the limit, is dropped by the reader. With 16
  // effects already there the new index is 16 and the list still ends at 15. The name is compared
  // because dropped elements can shift another effect into this place.
  if (pEmitter == nullptr || uIndex >= pEmitter->effects.size() ||
      pEmitter->effects[uIndex]->name != sTypeName) {
    iOutGuid = -1;
    return false;
  }
  iOutGuid = pEmitter->effects[uIndex]->guid;
  return true;
}

bool ParticleSystemData::duplicateEmitter(int32_t iGuid, int32_t& iOutGuid) {
  iOutGuid = -1;
  const Json::Value before = writeJson();
  Json::Value root = before;
  EmitterPath path;
  Json::Value& roots = root["system"]["emitters"];
  if (!findPath(roots, iGuid, path)) return false;
  // A copy by value, sub-emitters and effects included, since the append below may change the very
  // list it comes from.
  Json::Value copy = jsonAt(roots, path);
  m_iGuidCounter += 2;
  copy["guid"] = m_iGuidCounter;
  // The copy goes to the end of the list that holds the original. For path {2, 1} that is the
  // "sub" of root 2, and the copy's path becomes {2, n} with n the last index.
  Json::Value& list =
      path.size() == 1 ? roots : jsonAt(roots, EmitterPath(path.begin(), path.end() - 1))["sub"];
  list.append(copy);
  path.back() = list.size() - 1;
  RW_LOG(UTILS::LogFlag::Default, "pasteAdd duplicateEmitter");
  if (!readEdited(root, before, "Failed to duplicate emitter with json error: ")) return false;
  const EmitterData* pNew = emitterAt(m_pSystem->emitters, path);
  iOutGuid = pNew != nullptr ? pNew->guid : -1;
  return pNew != nullptr;
}

void ParticleSystemData::copyEmitter(int32_t iGuid) {
  const Json::Value root = writeJson();
  const Json::Value& roots = member(member(root, "system"), "emitters");
  // Only the root list is searched; the guid of a sub-emitter leaves the clipboard as it was.
  for (Json::ArrayIndex i = 0; roots.isArray() && i < roots.size(); ++i)
    if (guidOf(roots[i]) == iGuid) {
      emitterClipboard() = roots[i];
      emitterClipboard()["guid"] = -1;
      return;
    }
}

void ParticleSystemData::pasteEmitter(int32_t& iOutGuid) {
  iOutGuid = -1;
  Json::Value copy = emitterClipboard();
  const int32_t g = ++m_iGuidCounter;
  // With nothing copied yet, pasting adds a new emitter with the starting values.
  if (!copy.isObject()) copy = newEmitterJson(false);
  copy["guid"] = g;
  const Json::Value before = writeJson();
  Json::Value root = before;
  Json::Value& roots = root["system"]["emitters"];
  roots.append(copy);
  const EmitterPath path{roots.size() - 1};
  RW_LOG(UTILS::LogFlag::Default, "pasteAdd loadJson");
  const bool bRead = readEdited(root, before, "Failed paste emitter with json error: ");
  const EmitterData* pNew = bRead ? emitterAt(m_pSystem->emitters, path) : nullptr;
  iOutGuid = pNew != nullptr ? pNew->guid : -1;
  // Runs whatever the outcome, also when the read failed or the limit left the emitter out;
  // iOutGuid is -1 in those cases.
  if (getParticleDocumentHooks().onPasted) getParticleDocumentHooks().onPasted();
}

bool ParticleSystemData::moveEmitterUp(int32_t iGuid) {
  // Works on the records directly, so guids stay as they are and no read hook runs. The result is
  // also true when no sibling shares the category and nothing moved.
  return moveEmitter(m_pSystem->emitters, iGuid, -1) == 1;
}

bool ParticleSystemData::moveEmitterDown(int32_t iGuid) {
  return moveEmitter(m_pSystem->emitters, iGuid, 1) == 1;
}
