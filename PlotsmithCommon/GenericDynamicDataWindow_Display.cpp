// The previews of a data window: what the file's template says the data describes ("display" in
// its "template" meta) is shown in the scene and rebuilt only when the content hash of its source
// changed. A renderable description (the whole file, or the renderable member of the selected
// element of a set) becomes a renderable at the display transform; the selected effect of an
// effect set is defined and created as "DynamicDataPreviewEffect" (played by Play, Space or
// Auto-Play) and its camera tracks are drawn as lines.
#include "PlotsmithCommon/GenericDynamicDataWindow.h"
#include "PlotsmithCommon/TrackCurve.h"

#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"
#include "core/GameSettings.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/dd/DynamicDataManager.h"
#include "core/dd/DynamicDataResource.h"
#include "core/io/DirectoryManager.h"
#include "core/memory/MemoryManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "renderer/FrameSettings.h"
#include "renderer/LineBatch.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableUtil.h"

#include <json/json.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* kPreviewEffectName = "DynamicDataPreviewEffect";
constexpr const char* kTrackTexture = "$GAME_DATA/Textures/ConnectTool/connection.tga";
constexpr uint64_t kTrackQueues = 0x80000000ull;
constexpr float kTrackLineWidth = 0.0625f;
// No row selected: set kinds and effect sets show nothing.
constexpr uint64_t kNothingSelected = 0xFFFFFFFFull;

// A value that is not an object gives the shared null value instead of failing, so lookups can be
// nested without checks in between, as in member(member(settings, "fog"), "vertical_fog").
const DynamicData::Value& member(const DynamicData::Value& value, std::string_view name) {
  const DynamicData::Object* pObject = value.getObject();
  return pObject != nullptr ? pObject->find(DynamicData::nameHash(name)) : DynamicData::Value::sharedNull();
}

// The set kinds: where the list is and which member of its elements is the renderable.
struct SetKind {
  std::string_view kind;
  std::string_view list;
  std::string_view item;
};
// The list is looked up in the root and the item in the selected element. With "projectileset", a
// selection anywhere inside the third entry of "projectiles" shows that entry's "mesh".
// refreshDisplay reads the kinds from this table alone, so another set of the same shape needs
// just a row.
constexpr SetKind kSetKinds[] = {
    {"assetset", "assetListRenderable", "renderable"},
    {"shapeset", "partList", "renderable"},
    {"harvestableset", "harvestableList", "renderable"},
    {"kinematicset", "kinematicList", "renderable"},
    {"projectileset", "projectiles", "mesh"},
};

// Searches depth first below the value. The value's own key is not tested, because a value does
// not know its path hash; the caller has to compare that one itself, as selectedChild does. Plain
// values have no container and end the recursion.
bool containsKey(const DynamicData::Value& value, uint64_t uKey) {
  const DynamicData::Container* pContainer = value.getContainer();
  if (pContainer == nullptr) return false;
  for (size_t i = 0; i < pContainer->size(); ++i) {
    if (pContainer->childPathHash(i) == uKey || containsKey(pContainer->at(i), uKey)) return true;
  }
  return false;
}

// The first object or array member of the container that is the selected node or holds it.
const DynamicData::Value* selectedChild(const DynamicData::Container& container, uint64_t uSelected,
                                        size_t* pIndex = nullptr) {
  // A selection deep inside an element counts for that element: with a node under the third entry
  // selected, the result is that entry and index 2. When nothing matches, *pIndex is left as it
  // was, so it may only be read after a non-null result.
  for (size_t i = 0; i < container.size(); ++i) {
    const DynamicData::Value& child = container.at(i);
    // Plain members are passed over even when they are the selected node themselves, since neither
    // a renderable element nor an effect can be one.
    if (child.getContainer() == nullptr) continue;
    if (container.childPathHash(i) == uSelected || containsKey(child, uSelected)) {
      if (pIndex != nullptr) *pIndex = i;
      return &child;
    }
  }
  return nullptr;
}

// Without a manager the text is empty. The result goes through parseJsonText before anything is
// built from it.
std::string toJsonText(const DynamicData::Value& value) {
  return g_rigworkDynamicDataManager != nullptr ? g_rigworkDynamicDataManager->toJsonText(value, nullptr)
                                                : std::string();
}

// The w of 1 lets the matrix's translation act on the point. The resulting w is dropped, which is
// right for matrices made of translation, rotation and scale.
Vec3 movedBy(const Mat4& matrix, const Vec3& point) {
  const glm::vec4 moved = matrix * glm::vec4(point.x, point.y, point.z, 1.0f);
  return Vec3(moved.x, moved.y, moved.z);
}

// An asset instance's record: the inverse of the transform's rotation-scale part, row by row.
rend::InstanceDataAsset assetInstanceData(Transform transform) {
  rend::InstanceDataAsset data;
  const glm::mat3 inverse = glm::inverse(glm::mat3(transform.getMatrix()));
  // glm indexes by column first, so the indices are swapped to store rows: row 1, column 2 is read
  // from inverse[2][1] and written to slot 5.
  for (int iRow = 0; iRow < 3; ++iRow)
    for (int iColumn = 0; iColumn < 3; ++iColumn)
      data.arrInverse[size_t(iRow * 3 + iColumn)] = inverse[iColumn][iRow];
  return data;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The rebuild

void GenericDynamicDataWindow::refreshDisplay() {
  // Each flag is raised only by a branch that still wants its part shown. Every other way through,
  // such as no document, no template or a different selection, leaves it false, and the matching
  // removal below clears the old preview.
  bool bRenderableKept = false, bEffectKept = false, bTracksKept = false;
  // Every member still shown is marked again below; the others lose their entities.
  plotsmith::Entities* pEntities = entities();
  for (auto& [uKey, entry] : m_mapDisplayEntries)
    entry.bInUse = false;
  const DynamicData::Document* pDocument = m_spResource ? m_spResource->getDocument() : nullptr;
  if (pDocument != nullptr && pDocument->m_pTemplate != nullptr) {
    const uint64_t uSelected = firstSelectedKey();
    const DynamicData::Value& root = pDocument->m_root;
    const DynamicTemplate::Meta* pMeta = pDocument->m_pTemplate->findMeta(DynamicData::nameHash("template"));
    const std::string sDisplay =
        pMeta != nullptr ? pMeta->find(DynamicData::nameHash("display")).asString("") : std::string();
    const auto* pSet = std::find_if(std::begin(kSetKinds), std::end(kSetKinds),
                                    [&](const SetKind& set) { return set.kind == sDisplay; });
    // The whole file is the description here, so no selection is needed, unlike for the set kinds
    // and effect sets.
    if (sDisplay == "renderable") {
      bRenderableKept = previewRenderable(root);
    } else if (pSet != std::end(kSetKinds) && uSelected != kNothingSelected) {
      const DynamicData::Array* pList = member(root, pSet->list).getArray();
      const DynamicData::Value* pElement = pList != nullptr ? selectedChild(*pList, uSelected) : nullptr;
      // If the element lacks the member, previewRenderable gets a value that is neither object nor
      // string and returns false, which removes the preview of the element selected before.
      if (pElement != nullptr) bRenderableKept = previewRenderable(member(*pElement, pSet->item));
    } else if (sDisplay == "frame_render_settings") {
      // No flag is raised for this kind, so an effect, lines or renderable left from an earlier
      // state are removed below.
      previewFrameRenderSettings(root);
    } else if (sDisplay == "effectset" && uSelected != kNothingSelected && root.getObject() != nullptr &&
               root.getObject()->isMap()) {
      size_t uIndex = 0;
      // The root is a map from effect name to effect, so the index found with the effect also
      // leads to its key, from which the display name is taken.
      const DynamicData::Value* pEffect = selectedChild(*root.getObject(), uSelected, &uIndex);
      if (pEffect != nullptr) {
        bEffectKept = previewEffect(*pEffect);
        // previewEffect also returns true when there is no effect manager, so the tracks and
        // display entities do not depend on a playable effect.
        if (bEffectKept) {
          m_strDisplayName = DynamicData::getName(root.getObject()->keyAt(uIndex));
          bTracksKept = drawCameraTracks(*pEffect);
          if (pEntities != nullptr) syncDisplayEntities(displaySite(*pEntities, *pDocument), *pEffect);
        }
      }
    }
  }
  // The removals come before refreshPreviewEntity, which is told whether an effect or a renderable
  // exists and must not be given one that is about to go. All three do nothing harmful when there
  // is nothing to remove.
  if (!bEffectKept) removeEffectPreview();
  if (!bTracksKept) destroyLineBatch();
  if (!bRenderableKept) removeRenderablePreview();
  // The preview entity is picked and framed by the renderable's box.
  const Aabb bounds = m_spPreviewRenderable ? RenderableUtil::getBounds(*m_spPreviewRenderable) : Aabb();
  // The lamps whose kept shadows the preview stands in draw them again with it.
  if (m_spPreviewRenderable && g_rigworkRenderStateManager != nullptr) {
    // The region is centred on the display position, and its fourth value is half the box's
    // diagonal, negated. A box from (-1, -2, -2) to (1, 2, 2) has a diagonal of 6 and gives -3.
    const Vec3 centre = m_displayTransform.getPosition();
    g_rigworkRenderStateManager->addChangedRegion(
        Vec4(centre.x, centre.y, centre.z, -0.5f * glm::length(bounds.m_max - bounds.m_min)));
  }
  if (pEntities != nullptr) {
    // Selections made by the sync itself are not echoed back into the view.
    const bool bViewSelectionChanged = m_bSelectionChanged;
    const bool bEntitySelectionChanged = m_bEntitySelectionChanged;
    refreshPreviewEntity(m_spPreviewEffect != nullptr || m_spPreviewRenderable != nullptr, bounds);
    syncEntitySelection(bViewSelectionChanged, bEntitySelectionChanged);
  }
  // Cleared only after the sync, so that flags raised during it are dropped as well and do not
  // count as a user's selection on the next refresh.
  m_bSelectionChanged = false;
  m_bEntitySelectionChanged = false;
  m_bDisplayDirty = false;
  updateMenu();
}

// Moves the live previews directly. The content hashes do not cover the transform, so a refresh
// alone would find them unchanged and leave them at the old place.
void GenericDynamicDataWindow::setDisplayTransform(const Transform& transform) {
  m_displayTransform = transform;
  if (m_spPreviewEffect) {
    m_spPreviewEffect->setPosition(transform.getPosition());
    m_spPreviewEffect->setScale(transform.getScale());
    m_spPreviewEffect->setRotation(transform.getRotation());
  }
  if (m_spPreviewRenderable && !m_spPreviewRenderable->m_vecInstances.empty()) {
    // Asset instances carry the inverse of their rotation and scale beside the transform. Both
    // have to change together, or the record would still describe the old orientation.
    if (m_spPreviewRenderable->m_eMaterialCategory == MaterialCategory_Asset) {
      const rend::InstanceDataAsset data = assetInstanceData(transform);
      m_spPreviewRenderable->setInstanceData(0, transform);
      // Only the inverse is overwritten; the rest of the instance's record keeps its contents.
      // Copying from the start of data relies on arrInverse being the first member of the record.
      if (uint8_t* pBytes = m_spPreviewRenderable->getInstanceBytes(0, rend::InstanceDataAsset::kSize))
        std::memcpy(pBytes, &data, sizeof(data.arrInverse));
    } else {
      m_spPreviewRenderable->setInstanceData(0, transform);
    }
  }
  // The track lines hold points already moved by the old transform, so they have to be collected
  // again; the effect and the renderable are kept by their hashes.
  m_bDisplayDirty = true;
}

// ---------------------------------------------------------------------------------------------
// Frame render settings

FrameSettings* GenericDynamicDataWindow::s_pPreviewFrameSettings = nullptr;

// Writes the file's values straight into the shared frame settings. Missing numbers become 0 and
// missing switches false, so an incomplete file still overwrites every slot listed here and no
// value of another file shows through.
void GenericDynamicDataWindow::previewFrameRenderSettings(const DynamicData::Value& root) {
  // Only the file last given the key focus sets how the scene is drawn.
  if (s_pPreviewFrameSettings == nullptr || EditorWindow::s_focusedWindowId != getId()) return;
  FrameSettings& frame = *s_pPreviewFrameSettings;
  const DynamicData::Value& settings = member(root, "settings");
  const auto number = [](const DynamicData::Value& object, std::string_view name, float fDefault = 0.0f) {
    return member(object, name).asFloat(fDefault);
  };
  // A colour times its multiplier (1 when missing) into four values.
  const auto colour = [&](const DynamicData::Value& object, std::string_view name, std::string_view mul,
                          float* pOut, size_t uCount) {
    const DynamicData::Value& value = member(object, name);
    const Color c =
        value.isNull() ? Color(0.0f, 0.0f, 0.0f, 0.0f) : value.asColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
    const float fMul = number(object, mul, 1.0f);
    // Alpha is multiplied too, and nothing is clamped: (0.5, 1, 0, 1) with a multiplier of 2 gives
    // (1, 2, 0, 2). A caller that asks for three values drops the alpha.
    const float arr[4] = {c.r * fMul, c.g * fMul, c.b * fMul, c.a * fMul};
    std::copy(arr, arr + uCount, pOut);
  };

  const DynamicData::Value& fog = member(settings, "fog");
  const DynamicData::Value& vertical = member(fog, "vertical_fog");
  EnvironmentSettings& environment = frame.m_environment;
  environment.m_bNoFog = false;
  environment.m_bCustomFog = member(fog, "override").asBool(false);
  // The order of the slots is fixed: 0 to 2 hold the distance fog's numbers, 3 to 10 its two
  // colours, 11 to 15 the vertical fog's numbers and 16 to 23 its two colours. All 24 are
  // rewritten on each pass.
  std::array<float, 24>& arrFog = environment.m_arrValues;
  arrFog[0] = number(fog, "falloff");
  arrFog[1] = number(fog, "start");
  arrFog[2] = number(fog, "end");
  colour(fog, "start_color", "start_mul", &arrFog[3], 4);
  colour(fog, "end_color", "end_mul", &arrFog[7], 4);
  arrFog[11] = number(vertical, "opacity");
  arrFog[12] = number(vertical, "fade_distance");
  arrFog[13] = number(vertical, "falloff");
  arrFog[14] = number(vertical, "start");
  arrFog[15] = number(vertical, "end");
  colour(vertical, "start_color", "start_mul", &arrFog[16], 4);
  colour(vertical, "end_color", "end_mul", &arrFog[20], 4);

  const DynamicData::Value& light = member(settings, "camera_light");
  frame.m_bFlag0 = member(light, "override").asBool(false);
  // Two numbers come first, then the colour without alpha in slots 2 to 4.
  frame.m_arrValues0[0] = number(light, "intensity");
  frame.m_arrValues0[1] = number(light, "range");
  colour(light, "color", "color_mul", &frame.m_arrValues0[2], 3);

  const DynamicData::Value& gi = member(settings, "GI");
  frame.m_bFlag1 = member(gi, "override").asBool(false);
  frame.m_arrValues1[0] = number(gi, "weight");
  frame.m_arrValues1[1] = number(gi, "blur");
  const DynamicData::Value& reflection = member(settings, "reflection_color");
  const std::string_view arrLevels[] = {"reflection_off", "reflection_low", "reflection_medium",
                                        "reflection_high"};
  // Weight and blur take slots 0 and 1, and each level follows with three values.
  // "reflection_medium" has u = 2 and fills slots 8, 9 and 10; the last level ends at 13.
  for (size_t u = 0; u < 4; ++u) {
    const DynamicData::Value& level = member(reflection, arrLevels[u]);
    frame.m_arrValues1[2 + 3 * u] = number(level, "min");
    frame.m_arrValues1[3 + 3 * u] = number(level, "max");
    frame.m_arrValues1[4 + 3 * u] = number(level, "mul");
  }
  // The level being edited is the one the scene is drawn with: a selection inside a reflection
  // level picks that quality, one inside the light's "GI" the highest.
  if (g_rigworkGameSettings == nullptr) return;
  const DynamicData::Object* pSettings = settings.getObject();
  const DynamicData::Object* pReflection = reflection.getObject();
  // Turns a member's name into the path hash that selections are compared with. A missing object
  // or key gives kNothingSelected, which the loop below skips.
  const auto keyOf = [](const DynamicData::Object* pObject, std::string_view name) {
    if (pObject == nullptr) return kNothingSelected;
    const size_t uIndex = pObject->indexOfKey(DynamicData::nameHash(name));
    return uIndex < pObject->size() ? pObject->childPathHash(uIndex) : kNothingSelected;
  };
  const struct {
    uint64_t uKey;
    int32_t iQuality;
  } arrChoices[] = {{keyOf(pReflection, arrLevels[0]), 0},
                    {keyOf(pReflection, arrLevels[1]), 1},
                    {keyOf(pReflection, arrLevels[2]), 2},
                    {keyOf(pReflection, arrLevels[3]), 3},
                    {keyOf(pSettings, "GI"), 3}};
  // The first choice that holds a selection wins and ends the function. With no selection in any
  // of them, the quality setting stays as it is.
  for (const auto& choice : arrChoices) {
    if (choice.uKey == kNothingSelected || !isSelectedWithin(choice.uKey)) continue;
    g_rigworkGameSettings->setInt("ReflectionQuality", choice.iQuality);
    return;
  }
}

// ---------------------------------------------------------------------------------------------
// Renderables

bool GenericDynamicDataWindow::previewRenderable(const DynamicData::Value& value) {
  // The result tells refreshDisplay whether to leave the renderable preview alone, not whether
  // something is visible. False makes it remove the preview.
  if (g_rigworkRenderStateManager == nullptr || !m_spResource) return false;
  // Outside the tile editor only the window last given the key focus shows its renderable.
  if (entities() == nullptr && EditorWindow::s_focusedWindowId != getId()) return false;
  const std::string& sResourcePath = m_spResource->getPath();
  const Uuid contentUuid = DirectoryManager::getContentUuidFromPath(sResourcePath);
  if (value.getObject() != nullptr) {
    const uint64_t uHash = value.hash(0);
    // The hash counts only while a renderable exists. After a failed load there is none, so the
    // next refresh tries again even with unchanged content.
    if (m_spPreviewRenderable && uHash == m_uRenderableHash) return true;
    loadRenderablePreview(uHash, toJsonText(value), uint8_t(getMaterialCategoryForPath(sResourcePath)));
    return true;
  }
  if (value.isString()) {
    // The hash is that of the path string, so an unchanged path keeps the preview without reading
    // the file again.
    const uint64_t uHash = value.hash(0);
    if (m_spPreviewRenderable && uHash == m_uRenderableHash) return true;
    std::string sPath(value.getString());
    DirectoryManager::resolveContentPath(sPath, contentUuid);
    // A path that leaves the data folders is not read.
    if (!DirectoryManager::validatePath(sPath, std::string())) return true;
    Json::Value json;
    if (loadJsonFile(sPath, json) && json.isObject()) {
      // Paths inside the named file belong to that file's content, so they are resolved with its
      // uuid first; loadRenderablePreview afterwards uses the uuid of the window's own document.
      resolveContentPathsInJson(json, DirectoryManager::getContentUuidFromPath(sPath));
      // The material category follows the named file's path here, while an inline description
      // takes it from the document's path.
      loadRenderablePreview(uHash, json.toStyledString(), uint8_t(getMaterialCategoryForPath(sPath)));
    }
    // Also reached when the file could not be loaded or is not an object; the renderable shown
    // before then stays.
    return true;
  }
  return false;
}

// Replaces the preview with one instance at the display transform. The render state manager is
// used without a check, so callers must have made sure that it exists, as previewRenderable does.
void GenericDynamicDataWindow::loadRenderablePreview(uint64_t uHash, const std::string& sJson,
                                                     uint8_t uCategory) {
  // Parts are shown with the full-transform materials of their kind.
  const uint8_t uKind =
      uCategory == MaterialCategory_Parts ? uint8_t(MaterialCategory_PartsFulltransform) : uCategory;
  // The old renderable goes before anything can fail. An early return below therefore leaves no
  // renderable and a hash of 0, never the old renderable under new content.
  removeRenderablePreview();
  Json::Value json;
  std::string sErrors;
  if (!parseJsonText(sJson, json, sErrors)) return;
  if (!m_spResource) return;
  const Uuid contentUuid = DirectoryManager::getContentUuidFromPath(m_spResource->getPath());
  resolveContentPathsInJson(json, contentUuid);
  rend::RenderableLoadOptions options;
  options.eCategory = uKind;
  m_spPreviewRenderable = RenderableUtil::parseRenderable(json, options, "GenericDynamicDataWindow");
  if (!m_spPreviewRenderable) return;
  // The instance record has to match the material category the renderable was parsed with.
  // Whatever is neither asset nor character gets the parts record, with every byte set to 0xFF.
  if (uKind == MaterialCategory_Asset) {
    m_spPreviewRenderable->addInstance(m_displayTransform, assetInstanceData(m_displayTransform));
  } else if (uKind == MaterialCategory_Characters) {
    m_spPreviewRenderable->addInstance(m_displayTransform, rend::InstanceDataCharacters{});
  } else {
    rend::InstanceDataPartsFulltransform data;
    data.arrBytes.fill(0xFF);
    m_spPreviewRenderable->addInstance(m_displayTransform, data);
  }
  // An invalid renderable is not given to the list but is still held with its hash, so the same
  // content is not parsed again on every refresh.
  if (m_spPreviewRenderable->isValid()) {
    if (RenderableList* pList =
            g_rigworkRenderStateManager->getRenderableList(m_spPreviewRenderable->m_eScene))
      pList->addRenderable(m_spPreviewRenderable.get());
  }
  m_uRenderableHash = uHash;
}

// The list was given a raw pointer, so the renderable has to leave it before the reset releases
// this window's hold. m_bInList skips those that were never added.
void GenericDynamicDataWindow::removeRenderablePreview() {
  if (!m_spPreviewRenderable) return;
  if (g_rigworkRenderStateManager != nullptr && m_spPreviewRenderable->m_bInList != 0) {
    if (RenderableList* pList =
            g_rigworkRenderStateManager->getRenderableList(m_spPreviewRenderable->m_eScene))
      pList->removeRenderable(m_spPreviewRenderable.get());
  }
  m_spPreviewRenderable.reset();
  m_uRenderableHash = 0;
}

// ---------------------------------------------------------------------------------------------
// Effects

bool GenericDynamicDataWindow::previewEffect(const DynamicData::Value& value) {
  // Only an object can describe an effect; for anything else false makes refreshDisplay remove the
  // old one.
  if (value.getObject() == nullptr) return false;
  const uint64_t uHash = value.hash(0);
  // Unchanged content keeps the running effect, so selecting another node inside the same effect
  // does not interrupt it.
  if (m_spPreviewEffect && uHash == m_uEffectHash) return true;
  // The old instance is destroyed before the definition is replaced, because both are made under
  // the same fixed name.
  removeEffectPreview();
  if (g_rigworkEffectManager == nullptr || !m_spResource) {
    // Without effects the tracks are still drawn; nothing plays.
    m_uEffectHash = uHash;
    return true;
  }
  Json::Value json;
  std::string sErrors;
  if (parseJsonText(toJsonText(value), json, sErrors))
    g_rigworkEffectManager->addEffect(json, m_spResource->getPath(), kPreviewEffectName,
                                      DirectoryManager::getContentUuidFromPath(m_spResource->getPath()));
  m_spPreviewEffect = g_rigworkEffectManager->createEffect(kPreviewEffectName, EffectManager::kNoWorld, 0,
                                                           EffectHost::None, -1);
  // A new effect knows nothing of the display transform, and setDisplayTransform only reaches one
  // that already exists, so it is placed here.
  if (m_spPreviewEffect) {
    m_spPreviewEffect->setPosition(m_displayTransform.getPosition());
    m_spPreviewEffect->setScale(m_displayTransform.getScale());
    m_spPreviewEffect->setRotation(m_displayTransform.getRotation());
  }
  if (m_bAutoPlay) {
    // Started by update a little later, so that typing does not restart it on every key.
    m_bRestartPending = true;
    // Each change of content sets the time anew, so a run of edits keeps putting off the start.
    m_iRestartTime = DynamicDataResource::clockMs();
  }
  m_uEffectHash = uHash;
  return true;
}

// Stops and destroys the effect before letting go of the pointer. It may be called with no effect,
// in which case it just clears the hash.
void GenericDynamicDataWindow::removeEffectPreview() {
  if (m_spPreviewEffect) {
    m_spPreviewEffect->stopImmediate();
    m_spPreviewEffect->destroy();
    m_spPreviewEffect.reset();
  }
  m_uEffectHash = 0;
}

void GenericDynamicDataWindow::toggleEffect() {
  if (!m_spPreviewEffect) return;
  // Only an effect that is both alive and playing is stopped; in any other state it is started.
  if (!m_spPreviewEffect->isDestroyed() && m_spPreviewEffect->isPlaying())
    m_spPreviewEffect->stopImmediate();
  else
    m_spPreviewEffect->start(0.0f);
}

// ---------------------------------------------------------------------------------------------
// Camera tracks

std::vector<GenericDynamicDataWindow::TrackLine>
GenericDynamicDataWindow::collectCameraTrackLines(const DynamicData::Value& effect, const Mat4& matrix) {
  // Works from the description alone, not from the created effect, so tracks can be collected when
  // no effect exists.
  std::vector<TrackLine> vecLines;
  const auto addLine = [&](const Vec3& from, const Vec3& to, uint32_t uColour) {
    // Curves are worked out in the effect's own space and only the finished end points are moved
    // by the matrix.
    const Vec3 a = movedBy(matrix, from), b = movedBy(matrix, to);
    vecLines.push_back({{a.x, a.y, a.z}, {b.x, b.y, b.z}, uColour});
  };
  const DynamicData::Container* pParts = member(effect, "effectList").getContainer();
  for (size_t uPart = 0; pParts != nullptr && uPart < pParts->size(); ++uPart) {
    const DynamicData::Value& part = pParts->at(uPart);
    if (member(part, "type").asString("") != "cameraTrack") continue;
    const DynamicData::Container* pKeys = member(part, "cameraTrack").getContainer();
    if (pKeys == nullptr || pKeys->size() < 2) continue;
    // Each key describes the stretch to the next one: four keys give three stretches, and the last
    // key supplies only its position.
    for (size_t j = 0; j + 1 < pKeys->size(); ++j) {
      const DynamicData::Value& key = pKeys->at(j);
      const Vec3 p0 = member(key, "position").asVec3(Vec3(0.0f));
      const Vec3 p1 = member(pKeys->at(j + 1), "position").asVec3(Vec3(0.0f));
      const bool bJumpCut = member(key, "jumpCut").asBool(false);
      // A jump cut is a single straight line in its own colour, and the key's tangents are
      // ignored.
      if (bJumpCut) {
        addLine(p0, p1, kJumpCutColour);
        continue;
      }
      plotsmith::appendTrackSegment(p0, member(key, "tangents").getContainer(), p1, kMaxCurveLines,
                                    [&](const Vec3& from, const Vec3& to, bool bCurve) {
                                      addLine(from, to, bCurve ? kCurveColour : kStraightColour);
                                    });
    }
  }
  return vecLines;
}

bool GenericDynamicDataWindow::drawCameraTracks(const DynamicData::Value& effect) {
  const std::vector<TrackLine> vecLines = collectCameraTrackLines(effect, m_displayTransform.getMatrix());
  // Without lines the result is false, so refreshDisplay destroys a batch left from another
  // effect.
  if (vecLines.empty()) return false;
  if (m_pLineBatch == nullptr) {
    // No batch can be made yet, but the effect does have tracks, so the answer is still true and a
    // later refresh tries again.
    if (g_rigworkResourceManager == nullptr || g_rigworkMaterialManager == nullptr) return true;
    m_pLineBatch = RW_NEW(LineBatch);
    if (m_pLineBatch == nullptr) return false;
    // The texture is loaded once, together with the batch, and kept in a member because
    // destroyLineBatch has to give it back.
    m_pTrackTexture = g_rigworkResourceManager->loadFileTexture(kTrackTexture, -1, -1,
                                                                resource::TextureResourceLayout_RGBA8, 0, 7);
    m_pLineBatch->create("Visualization", kTrackQueues, m_pTrackTexture, kTrackLineWidth, 0.0f);
  }
  // The batch is reused between refreshes, so the lines of the last one must be cleared or they
  // would pile up.
  m_pLineBatch->clear();
  for (const TrackLine& line : vecLines) {
    // The empty braces zero the fields of the record that are not filled in below.
    LineBatch::Line record{};
    std::copy(std::begin(line.arrStart), std::end(line.arrStart), record.m_arrStart);
    std::copy(std::begin(line.arrEnd), std::end(line.arrEnd), record.m_arrEnd);
    record.m_uValue = line.uColour;
    m_pLineBatch->addLine(record);
  }
  m_pLineBatch->submit();
  return true;
}

// The batch was created with the texture, so it is destroyed first and the texture released after
// it. Both pointers end up null, so a second call does nothing and drawCameraTracks builds them
// again when needed.
void GenericDynamicDataWindow::destroyLineBatch() {
  if (m_pLineBatch != nullptr) {
    m_pLineBatch->destroy();
    delete m_pLineBatch;
    m_pLineBatch = nullptr;
  }
  if (m_pTrackTexture != nullptr && g_rigworkResourceManager != nullptr)
    g_rigworkResourceManager->destroyFileTexture(m_pTrackTexture);
  m_pTrackTexture = nullptr;
}
