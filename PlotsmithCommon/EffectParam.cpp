/*
 * Keeps a node's effect alive in the editor, stores it by the effect's raw name and draws its
 * panel rows. updateEffect is the centre: followEffectLists first moves or drops the choice when
 * the effect lists changed, then the chosen indices are compared with the applied ones and a
 * difference makes the effect anew. Edited values live in the effect itself, so serialize and
 * clone read them there, and deserialize has to make the effect before it reads the values. An
 * effect that no set lists leaves a record of its name and values, which is written back unchanged
 * until the effect turns up again or another is picked.
 */
#include "PlotsmithCommon/EffectParam.h"

#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/GenericDynamicDataWindow.h"
#include "PlotsmithCommon/NodeEntityType.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/PropertiesWindow.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "effect/Effect.h"
#include "effect/EffectDefinition.h"
#include "effect/EffectInstance.h"
#include "effect/EffectManager.h"
#include "effect/ParamValue.h"
#include "renderer/DebugDrawer.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaUserdataType.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace plotsmith {

namespace {

// Sent when the panel picks another set or effect; the other redraw requests here pass 0.
constexpr uint32_t kEffectChanged = 0x400;
// The stored table has at most the entries "name", "params", "timeOfDay" and "autoPlay". A new
// entry written by serialize needs a higher limit here, or deserialize refuses a table that holds
// all of them.
constexpr uint32_t kMaxEntries = 4;

// Copies the bit pattern, not the value: 1.0f gives 0x3F800000. memcpy is the defined way to do
// this, where a pointer cast would break the aliasing rules.
uint32_t floatBits(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, sizeof(u));
  return u;
}

// The reverse of floatBits, for numbers that the stream hands over as raw 32-bit words.
float bitsFloat(uint32_t u) {
  float f = 0.0f;
  std::memcpy(&f, &u, sizeof(f));
  return f;
}

void requestRedraw(uint32_t uFlags) {
  if (Plotsmith::pInstance) Plotsmith::pInstance->markChanged(uFlags);
}

// Exact comparison is enough: 0 and 1 have exact float forms, so an untouched window still
// compares equal after it was copied or clamped.
bool hasDefaultWindow(float fStart, float fEnd) { return fStart == 0.0f && fEnd == 1.0f; }

// A table header after its tag: count, array bit and, for an array, its first index.
bool readTableAfterTag(BitStream& stream, uint32_t& uCount, bool& bArray, int32_t& iFirst) {
  // iFirst is read for an array only; for a table of named entries it keeps whatever the caller
  // had in it.
  if (!stream.Read(uCount) || !stream.ReadBit(bArray)) return false;
  return !bArray || stream.Read(iFirst);
}

// For the tables nested inside the effect's own, whose type tag is still in the stream.
// deserialize gets the outer table with its tag already consumed and calls readTableAfterTag
// directly.
bool readTableWithTag(BitStream& stream, uint32_t& uCount, bool& bArray, int32_t& iFirst) {
  uint8_t uTag = 0;
  if (!stream.Read(uTag)) return false;
  if (LuaSaveDataType(uTag) != LuaSaveDataType::Table) {
    RW_LOG_ERROR("Effect param: expected a table, found value type ", int(uTag));
    return false;
  }
  return readTableAfterTag(stream, uCount, bArray, iFirst);
}

// A kind without a case here is written as nil rather than left out, because "params" is a flat
// list of names and values and a missing value would shift all pairs after it.
void writeValue(BitStream& stream, const ParamValue& value) {
  switch (value.getType()) {
  case ::ParamType::Float:
    LuaObjectSerializer::writeFloat(stream, value.asFloat());
    return;
  case ::ParamType::Bool:
    LuaObjectSerializer::writeBool(stream, value.asBool());
    return;
  case ::ParamType::Color: {
    const Vec4 rgba = value.asVec4(Vec4(1.0f));
    LuaObjectSerializer::writeUserdataHeader(stream, LuaUserdataTypeId::Color);
    // The four components follow the header as bare 32-bit words without tags of their own;
    // readParamValue reads them back in the same way.
    for (int i = 0; i < 4; ++i)
      stream.Write(floatBits(rgba[i]));
    return;
  }
  case ::ParamType::ShortString:
  case ::ParamType::LongString: {
    const std::string sText = value.toString();
    LuaObjectSerializer::writeString(stream, sText.data(), uint32_t(sText.size()));
    return;
  }
  default:
    LuaObjectSerializer::writeNil(stream);
  }
}

} // namespace

EffectParam::EffectParam() {
  name = "effect";
  type = ParamType::Effect;
}

EffectParam::~EffectParam() {
  // The colour window must not edit a copy that goes with the parameter.
  if (ownsEditedColour()) Plotsmith::pInstance->bindColourEditor(nullptr, 0, {});
  if (!m_pEffect) return;
  // Needs the effect still alive, so it comes before destroy; the other places that drop an effect
  // keep the same order.
  finishInstances();
  m_pEffect->destroy();
}

const EffectDefinition* EffectParam::definition() const {
  return m_pEffect ? m_pEffect->getDefinition() : nullptr;
}

bool EffectParam::isPlaying() const { return m_pEffect && m_pEffect->isPlaying(); }

EditorWindow* EffectParam::editorWindow() const {
  // Serials start at 1: 0 names no window.
  return m_uEditorWindowId != 0 ? EditorWindow::findById(int64_t(m_uEditorWindowId)) : nullptr;
}

// Goes by the applied indices, not the chosen ones, because a combo box may already have changed
// the choice while the old effect still plays. Only the window's id is kept; editorWindow looks it
// up at each use, so a window closed in the meantime comes back as null and not as a dangling
// pointer.
bool EffectParam::openEditorWindow(const Entity& owner) {
  // The effect as it plays: the set and item it was made from.
  const EffectDefinition* pDefinition = definition();
  const EffectManager* pManager = g_rigworkEffectManager;
  const EffectManager::EditorList* pList =
      pManager != nullptr && pDefinition != nullptr && m_iAppliedEffectSetIndex >= 0
          ? pManager->getEffectListRawNames(uint32_t(m_iAppliedEffectSetIndex))
          : nullptr;
  // The applied position can lie past the end when the list became shorter after the effect was
  // made, so it is checked against the list as it is now.
  if (pList == nullptr || m_iAppliedEffectIndex < 0 || size_t(m_iAppliedEffectIndex) >= pList->size()) {
    RW_LOG_ERROR("Edit Effect: the node has no live effect to edit");
    return false;
  }
  const std::string& sRawName = (*pList)[size_t(m_iAppliedEffectIndex)].sName;
  // Beside the properties window, whose "Stop Editing" then stays in reach.
  MyGUI::IntCoord coord(100, 100, 300, 600);
  const Plotsmith* pEditor = Plotsmith::pInstance;
  if (pEditor != nullptr && pEditor->m_pInterface && pEditor->m_pInterface->m_pPropertiesWindow)
    if (const EditorWindow* pPanel = pEditor->m_pInterface->m_pPropertiesWindow->getWindow()) {
      const MyGUI::IntCoord panel = pPanel->getAbsoluteCoord();
      // A properties window whose right edge is at 320 puts the new one at 330, level with its
      // top. A panel lower than 300 still gives a window 300 high.
      coord = MyGUI::IntCoord(panel.right() + 10, panel.top, 300, std::max(panel.height, 300));
    }
  GenericDynamicDataWindow* pWindow =
      GenericDynamicDataWindow::openMember(coord, pDefinition->sPath, sRawName);
  if (pWindow == nullptr) {
    RW_LOG_ERROR("Edit Effect: the effect '", sRawName, "' of '", pDefinition->sPath, "' was not opened");
    return false;
  }
  if (owner.exists()) pWindow->setDisplayTransform(owner.type->getTransform(owner.id));
  pWindow->setPreviewOwner(owner);
  m_uEditorWindowId = uint64_t(pWindow->getId());
  requestRedraw(0);
  return true;
}

// Stops the effect but keeps the object, so start can run on it again, as the "Restart" button
// does.
void EffectParam::finishInstances() const {
  if (m_pEffect) m_pEffect->stopImmediate();
}

// Three sources in order: the record of a gone effect, the name the live effect was made from, and
// last the list at the chosen position. The last clamps, so position 9 in a list of 5 reads entry
// 4. No list or an empty one gives an empty name.
std::string EffectParam::effectRawName() const {
  if (isEffectGone()) return m_sGoneEffect;
  // The effect that plays, by the name it was made from (the lists may have moved since).
  if (m_pEffect && !m_sAppliedRawName.empty() && m_iAppliedEffectIndex == int32_t(m_uEffectIndex) &&
      m_iAppliedEffectSetIndex == int32_t(m_uEffectSetIndex))
    return m_sAppliedRawName;
  const EffectManager* pManager = g_rigworkEffectManager;
  const EffectManager::EditorList* pList =
      pManager ? pManager->getEffectListRawNames(m_uEffectSetIndex) : nullptr;
  if (!pList || pList->empty()) return std::string();
  return (*pList)[std::min<size_t>(m_uEffectIndex, pList->size() - 1)].sName;
}

// The hash is taken from the name in getEffectList, not from the raw name that is stored. The
// applied name outlives the effect, so a node whose effect left its set keeps its icon.
uint64_t EffectParam::editorGizmoHash() const {
  const EffectManager* pManager = g_rigworkEffectManager;
  if (pManager != nullptr && !m_sAppliedName.empty() &&
      (isEffectGone() || (m_iAppliedEffectIndex == int32_t(m_uEffectIndex) &&
                          m_iAppliedEffectSetIndex == int32_t(m_uEffectSetIndex))))
    return pManager->getEditorGizmo(EffectManager::hashName(m_sAppliedName));
  // A stored effect no set has listed yet has no icon of its own.
  if (isEffectGone()) return 0;
  const EffectManager::EditorList* pList = pManager ? pManager->getEffectList(m_uEffectSetIndex) : nullptr;
  if (!pList || pList->empty()) return 0;
  // The manager needs no check here: without one the list is null and the function has already
  // returned.
  const std::string& sName = (*pList)[std::min<size_t>(m_uEffectIndex, pList->size() - 1)].sName;
  return pManager->getEditorGizmo(EffectManager::hashName(sName));
}

// Changes only the chosen indices; the effect itself is made by the next updateEffect. When
// several sets list the name, the first set in list order wins. If none does, the choice stays as
// it was and false comes back.
bool EffectParam::selectByRawName(const std::string& sRawName) {
  const EffectManager* pManager = g_rigworkEffectManager;
  if (!pManager) return false;
  for (uint32_t uSet = 0; uSet < pManager->getEffectListCount(); ++uSet) {
    const EffectManager::EditorList* pList = pManager->getEffectListRawNames(uSet);
    if (pList == nullptr) continue;
    for (const EffectManager::EditorEntry& entry : *pList) {
      if (entry.sName != sRawName) continue;
      m_uEffectSetIndex = uSet;
      // The index is unsigned, so a negative position becomes 0 instead of a huge number.
      m_uEffectIndex = uint32_t(std::max(entry.iPosition, 0));
      return true;
    }
  }
  return false;
}

// Compares with the defaults copied when the effect was made, not with the definition as it is
// now. If a default went from 5 to 7, a node still at 5 was never edited and takes the 7, while a
// node at 6 keeps its 6. Values that had no default then are left out.
ParamMap EffectParam::changedValues() const {
  ParamMap map;
  if (!m_pEffect) return map;
  for (const auto& [uHash, value] : m_pEffect->getParameters()) {
    const auto old = m_mapAppliedDefaults.find(uHash);
    if (old != m_mapAppliedDefaults.end() && !value.equals(old->second)) map.emplace(uHash, value);
  }
  return map;
}

// Looks up the node's effect by name again after the effect lists changed, since the indices are
// mere positions. It ends in one of three ways: the indices move with the effect, a gone effect is
// found and marked to be remade, or a live effect is dropped and recorded as gone.
void EffectParam::followEffectLists() {
  const EffectManager* pManager = g_rigworkEffectManager;
  if (pManager == nullptr || pManager->getEffectListsRevision() == m_uAppliedListsRevision) return;
  // Noted before the search, so one change of the lists is handled once, whatever the outcome.
  m_uAppliedListsRevision = pManager->getEffectListsRevision();
  const bool bGone = isEffectGone();
  // A choice not made into an effect yet is read against the lists as they are.
  if (!bGone && (m_iAppliedEffectSetIndex < 0 || m_sAppliedRawName.empty() ||
                 m_iAppliedEffectIndex != int32_t(m_uEffectIndex) ||
                 m_iAppliedEffectSetIndex != int32_t(m_uEffectSetIndex)))
    return;
  const std::string sName = bGone ? m_sGoneEffect : m_sAppliedRawName;
  bool bFound = false;
  // A node that had a live effect is looked for in its own set only, plus the same set file in
  // another list. Searching all sets could land on a different effect that happens to have the
  // same raw name. An applied set of -1, as deserialize leaves it for an unlisted effect, takes
  // the other branch.
  if (m_iAppliedEffectSetIndex >= 0 && m_uEffectSetIndex < pManager->getEffectListCount()) {
    if (const EffectManager::EditorList* pList = pManager->getEffectListRawNames(m_uEffectSetIndex))
      for (const EffectManager::EditorEntry& entry : *pList)
        if (entry.sName == sName) {
          m_uEffectIndex = uint32_t(std::max(entry.iPosition, 0));
          bFound = true;
          break;
        }
    // Its list took the set out while another list still offers the same set file: the node
    // follows the set there, as it would find it there when the tile is opened again.
    const int32_t iSameSet = bFound ? -1 : pManager->findSameSetOffered(m_uEffectSetIndex);
    if (iSameSet >= 0)
      if (const EffectManager::EditorList* pList = pManager->getEffectListRawNames(uint32_t(iSameSet)))
        for (const EffectManager::EditorEntry& entry : *pList)
          if (entry.sName == sName) {
            m_uEffectSetIndex = uint32_t(iSameSet);
            m_uEffectIndex = uint32_t(std::max(entry.iPosition, 0));
            bFound = true;
            break;
          }
  } else {
    // A stored node whose effect no set listed when it was read: any set that lists it now.
    bFound = selectByRawName(sName);
  }
  // Chosen and applied indices move together. If the effect went from position 3 to 2, both become
  // 2, updateEffect sees no difference and the effect plays on undisturbed.
  if (bFound && !bGone) {
    // The same effect at another position: nothing is made again.
    m_iAppliedEffectIndex = int32_t(m_uEffectIndex);
    m_iAppliedEffectSetIndex = int32_t(m_uEffectSetIndex);
    return;
  }
  if (bFound) {
    RW_LOG(UTILS::LogFlag::Default, "Effect node: the effect '", sName,
           "' is in its effect set again and plays with the values the node kept");
    m_sGoneEffect.clear();
    // The flag tells updateEffect to take the recorded values, and the -1 makes the applied index
    // differ from the choice, which forces the remake.
    m_bRemakeKeepingValues = true;
    m_iAppliedEffectIndex = -1;
    return;
  }
  if (bGone) return;
  RW_LOG_WARNING("Effect node: the effect '", sName,
                 "' is no longer in its effect set: the node keeps what it stores for it and plays nothing "
                 "until another effect is chosen");
  // The values are read from the live effect, so they must be taken before it is destroyed below.
  // The applied indices stay as they are; the set among them tells a later search where to look.
  m_mapGoneValues = changedValues();
  m_sGoneEffect = sName;
  if (m_pEffect) {
    finishInstances();
    m_pEffect->destroy();
    m_pEffect.reset();
  }
  requestRedraw(0);
}

// Brings the live effect in line with the choice, then moves it to the transform. It is also the
// one place here that creates an effect: applyDefault, deserialize and clone call it with an
// identity transform to get one.
void EffectParam::updateEffect(const Transform& transform, bool bSelected) {
  followEffectLists();
  // Nothing plays for an effect no set lists; the record waits for another choice.
  if (isEffectGone()) return;
  // Dereferences the effect unchecked; call it only where one is known to exist.
  const auto place = [&] {
    m_pEffect->setPosition(transform.getPosition());
    m_pEffect->setRotation(transform.getRotation());
    m_pEffect->setScale(transform.getScale());
  };
  // A definition read again since the effect was made: the effect is remade from it below, with the
  // values this node had changed from the old defaults.
  ParamMap mapKept;
  bool bWasPlaying = false;
  // This case is tested first because a gone effect has no live object or definition to read
  // values from; they come from the record instead.
  if (m_bRemakeKeepingValues) {
    mapKept = std::move(m_mapGoneValues);
    m_mapGoneValues.clear();
    m_bRemakeKeepingValues = false;
  } else if (const EffectDefinition* pDefinition = definition();
             pDefinition && pDefinition->uRevision != m_uAppliedRevision &&
             m_iAppliedEffectIndex == int32_t(m_uEffectIndex) &&
             m_iAppliedEffectSetIndex == int32_t(m_uEffectSetIndex)) {
    // Both are read before the old effect is destroyed. The playing state brings back an effect
    // that was started by hand while AutoPlay is off, which would otherwise fall silent after the
    // definition was read again.
    bWasPlaying = isPlaying();
    mapKept = changedValues();
    m_iAppliedEffectIndex = -1;
  }
  if (m_iAppliedEffectIndex == int32_t(m_uEffectIndex) &&
      m_iAppliedEffectSetIndex == int32_t(m_uEffectSetIndex)) {
    // With AutoPlay on and no editor window open, an effect that has run out is started again
    // here, so a short effect repeats for as long as the node is updated.
    if (m_pEffect) {
      // While an editor window edits the effect it plays only when that window says so.
      if (isPlaying() || !m_bAutoPlay || editorWindow() != nullptr)
        place();
      else
        m_pEffect->start(0.0f);
    }
  } else {
    if (m_pEffect) {
      finishInstances();
      m_pEffect->destroy();
      m_pEffect.reset();
    }
    EffectManager* pManager = g_rigworkEffectManager;
    const EffectManager::EditorList* pList = pManager ? pManager->getEffectList(m_uEffectSetIndex) : nullptr;
    // Without an effect library (or with an empty set) there is nothing to play yet; the next
    // update tries again.
    if (!pList || pList->empty()) return;
    // The clamped index is written back to the choice on purpose. With 9 chosen in a list of 5,
    // both the choice and the applied index end as 4; if the 9 stayed, the two would differ at
    // each update and the effect would be remade every time.
    m_uEffectIndex = std::min<uint32_t>(m_uEffectIndex, uint32_t(pList->size() - 1));
    m_pEffect = pManager->createEffect((*pList)[m_uEffectIndex].sName, EffectManager::kNoWorld, 0,
                                       EffectHost::None, -1);
    // The applied indices are not touched on failure, so they still differ from the choice and the
    // next update tries again.
    if (!m_pEffect) return;
    m_sAppliedName = (*pList)[m_uEffectIndex].sName;
    const EffectManager::EditorList* pRawNames = pManager->getEffectListRawNames(m_uEffectSetIndex);
    // The raw names come from a second list, read at the same position and checked against its own
    // size. An empty result is allowed for: effectRawName then reads the list, and
    // followEffectLists leaves the choice alone.
    m_sAppliedRawName =
        pRawNames != nullptr && m_uEffectIndex < pRawNames->size() ? (*pRawNames)[m_uEffectIndex].sName : "";
    m_uAppliedListsRevision = pManager->getEffectListsRevision();
    if (const EffectDefinition* pDefinition = definition()) {
      m_uAppliedRevision = pDefinition->uRevision;
      // A copy, because the definition can be read again under the live effect; changedValues
      // needs the defaults as they were at this moment.
      m_mapAppliedDefaults = pDefinition->mapParameters;
      for (const auto& [uHash, value] : mapKept) {
        const auto declared = pDefinition->mapParameters.find(uHash);
        // A kept value goes back only if the definition still declares the parameter with the same
        // type; otherwise the new default stands.
        if (declared != pDefinition->mapParameters.end() && declared->second.getType() == value.getType())
          m_pEffect->setParameter(uHash, value);
      }
    }
    // Placed before it starts, so the effect begins at the node and not where it was created.
    place();
    if ((m_bAutoPlay && editorWindow() == nullptr) || bWasPlaying) m_pEffect->start(0.0f);
    // Set only now that the effect exists; from here on the branch above runs instead of this one
    // until the choice changes.
    m_iAppliedEffectIndex = int32_t(m_uEffectIndex);
    m_iAppliedEffectSetIndex = int32_t(m_uEffectSetIndex);
    requestRedraw(0);
  }
  if (bSelected && m_pEffect) drawLightVolumes();
}

// Draws nothing for an effect without running instances, as the lights are read from those and not
// from the definition.
void EffectParam::drawLightVolumes() const {
  rend::DebugDrawer* pDrawer = rend::DebugDrawer::getInstance();
  if (pDrawer == nullptr || !m_pEffect) return;
  // What each running light reaches: a point light's sphere, a spot light's cone (ambient lights
  // have no volume), in the light's own colour.
  for (const std::shared_ptr<EffectInstance>& pInstance : m_pEffect->getInstances()) {
    if (!pInstance) continue;
    for (const EffectPartRunTimeData& light : pInstance->getLights()) {
      const EffectLightDesc desc = pInstance->describeLight(light);
      const Vec4 colour(desc.colour, 1.0f);
      switch (light.m_effectPart.eType) {
      case EffectPartType::PointLight:
        pDrawer->drawSphereOutline(desc.position, desc.fRadius, colour);
        break;
      case EffectPartType::SpotLight:
        // The last size is the radius of the cone's base: range times the tangent of the angle
        // from the axis, in radians. A range of 10 at 0.7854 (45 degrees) gives a radius of about
        // 10.
        pDrawer->drawCone(desc.position, desc.direction, desc.fRange,
                          desc.fRange * std::tan(desc.fOuterAngle), colour);
        break;
      default:
        break;
      }
    }
  }
}

// Expects an object with the effect's raw name under "name". Anything else, an empty name
// included, is logged and changes nothing.
void EffectParam::applyDefault(const Json::Value& value) {
  const Json::Value& nameValue = value.isObject() ? value["name"] : Json::Value::nullSingleton();
  const std::string sName = nameValue.isString() ? nameValue.asString() : std::string();
  if (sName.empty()) {
    RW_LOG_ERROR("Invalid default json node passed to effect param");
    return;
  }
  selectByRawName(sName);
  updateEffect(Transform::identity, false);
  // Having no effect is expected when no effect manager exists, so only the case with a manager is
  // reported.
  if (!m_pEffect && g_rigworkEffectManager) RW_ASSERT_TEXT("m_pEffect");
}

// The live value comes first, then the definition's. False means that there is no effect or no
// parameter called "color"; a parameter of another type still returns true, with black.
bool EffectParam::getColor(float (&rgb)[3]) const {
  if (!m_pEffect) return false;
  const uint64_t uHash = nameHash("color");
  const ParamValue* pValue = nullptr;
  const auto found = m_pEffect->getParameters().find(uHash);
  if (found != m_pEffect->getParameters().end()) {
    pValue = &found->second;
  } else if (const EffectDefinition* pDefinition = definition()) {
    const auto fromDefinition = pDefinition->mapParameters.find(uHash);
    if (fromDefinition != pDefinition->mapParameters.end()) pValue = &fromDefinition->second;
  }
  if (!pValue) return false;
  const ::ParamType eType = pValue->getType();
  const bool bVector =
      eType == ::ParamType::Vec3 || eType == ::ParamType::Vec4 || eType == ::ParamType::Color;
  const Vec3 colour = bVector ? pValue->asVec3(Vec3(0.0f)) : Vec3(0.0f);
  for (int i = 0; i < 3; ++i)
    rgb[i] = colour[i];
  return true;
}

// ---- stored form ----

void EffectParam::serialize(BitStream& stream, bool) const {
  // What differs from the definition is kept; parameters the definition does not declare never.
  std::vector<std::pair<uint64_t, const ParamValue*>> vecChanged;
  // vecChanged holds pointers into the record or the live effect's map, so neither may change
  // until the values are written below.
  if (isEffectGone()) {
    // What the node stored for an effect no set lists any more is written back as it was.
    for (const auto& [uHash, value] : m_mapGoneValues)
      vecChanged.emplace_back(uHash, &value);
  } else if (const EffectDefinition* pDefinition = definition()) {
    // A definition is only ever reached through the live effect, so m_pEffect is not null in this
    // branch.
    const ParamMap& live = m_pEffect->getParameters();
    for (const auto& [uHash, defaultValue] : pDefinition->mapParameters) {
      const auto found = live.find(uHash);
      if (found != live.end() && !found->second.equals(defaultValue))
        vecChanged.emplace_back(uHash, &found->second);
    }
  }
  // Without a live effect (no effect library loaded) the choice is still written whole, so the
  // block stays readable; only the changed values, which live in the effect, are missing.
  const bool bWindow = !hasDefaultWindow(m_fTimeOfDayStart, m_fTimeOfDayEnd);
  // Must match the entries written below exactly, as the reader loops by this count. Two changed
  // values, the default window and AutoPlay off give 1 + 1 + 0 + 1 = 3.
  const uint32_t uCount = 1 + (vecChanged.empty() ? 0 : 1) + (bWindow ? 1 : 0) + (m_bAutoPlay ? 0 : 1);
  LuaObjectSerializer::writeTableHeader(stream, uCount, false);
  const auto key = [&](const char* szKey) {
    LuaObjectSerializer::writeString(stream, szKey, uint32_t(std::strlen(szKey)));
  };
  // The name goes first because deserialize insists on it: the effect has to be made before the
  // values that belong to it can be applied.
  key("name");
  const std::string sRawName = effectRawName();
  LuaObjectSerializer::writeString(stream, sRawName.data(), uint32_t(sRawName.size()));
  if (!vecChanged.empty()) {
    key("params");
    // Names and values count separately, so three changed values make a list of 6; readParams
    // refuses an odd count.
    LuaObjectSerializer::writeTableHeader(stream, uint32_t(vecChanged.size() * 2), true);
    for (const auto& [uHash, pValue] : vecChanged) {
      // The stored form carries parameter names and not hashes, so the manager has to turn each
      // hash back into its name.
      const std::string sName = g_rigworkEffectManager ? g_rigworkEffectManager->getParameterName(uHash) : "";
      LuaObjectSerializer::writeString(stream, sName.data(), uint32_t(sName.size()));
      writeValue(stream, *pValue);
    }
  }
  if (bWindow) {
    key("timeOfDay");
    LuaObjectSerializer::writeTableHeader(stream, 3, true);
    LuaObjectSerializer::writeFloat(stream, m_fTimeOfDayStart);
    LuaObjectSerializer::writeFloat(stream, m_fTimeOfDayEnd);
    LuaObjectSerializer::writeBool(stream, m_bInverseTimeOfDay);
  }
  // Written only when off. A reader that finds no such entry leaves its own setting as it is.
  if (!m_bAutoPlay) {
    key("autoPlay");
    LuaObjectSerializer::writeBool(stream, false);
  }
}

// Two results in one: false means that the stream can no longer be followed, while true with
// bHasValue false means that the entry was read past but holds nothing to apply.
bool EffectParam::readParamValue(BitStream& stream, ParamValue& value, bool& bHasValue) {
  bHasValue = false;
  uint8_t uTag = 0;
  if (!stream.Read(uTag)) return false;
  switch (LuaSaveDataType(uTag)) {
  case LuaSaveDataType::Boolean: {
    bool b = false;
    if (!stream.ReadBit(b)) return false;
    value = ParamValue::makeBool(b);
    break;
  }
  case LuaSaveDataType::Number: {
    uint32_t uBits = 0;
    if (!stream.Read(uBits)) return false;
    value = ParamValue::makeFloat(bitsFloat(uBits));
    break;
  }
  case LuaSaveDataType::String: {
    uint32_t uLength = 0;
    if (!stream.Read(uLength)) return false;
    // The characters start on a whole byte, while single bits read earlier, such as a table's
    // array flag, can leave the stream in the middle of one.
    stream.AlignReadToByteBoundary();
    // Checked before the string is allocated, so a damaged length cannot ask for gigabytes. The
    // product needs 64 bits: a length of 0x20000000 times 8 would wrap to 0 in 32 bits and pass.
    if (uint64_t(uLength) * 8 > stream.GetNumberOfUnreadBits()) return false;
    std::string sText(uLength, '\0');
    if (uLength != 0 && !stream.ReadAlignedBytes(sText.data(), uLength)) return false;
    value = ParamValue::makeString(sText);
    break;
  }
  case LuaSaveDataType::Userdata: {
    int32_t iId = 0;
    if (!stream.Read(iId)) return false;
    if (iId != LuaUserdataTypeId::Color) {
      // The payload of another kind has no known length: the rest cannot be read.
      RW_LOG_ERROR("Effect param: a stored value of userdata kind ", iId, " is not a colour");
      return false;
    }
    Vec4 rgba(1.0f);
    for (int i = 0; i < 4; ++i) {
      uint32_t uBits = 0;
      if (!stream.Read(uBits)) return false;
      rgba[i] = bitsFloat(uBits);
    }
    value = ParamValue::makeColor(rgba);
    break;
  }
  case LuaSaveDataType::Nil:
    // A nil has no payload, so unlike the unknown types below it the stream stays readable and the
    // remaining pairs can follow.
    RW_ASSERT_TEXT("!\"Invalid parameter!\"");
    return true;
  default:
    // Of other kinds the length is unknown, so nothing after it can be trusted.
    RW_LOG_ERROR("Effect param: a stored value of type ", int(uTag), " cannot be read");
    return false;
  }
  bHasValue = true;
  return true;
}

// Reads all pairs even when nothing is to be applied, because the entries after this table can
// only be reached by reading through it. bApply sends the values to the live effect; pKeep
// collects them for the record of a gone one.
bool EffectParam::readParams(BitStream& stream, bool bApply, ParamMap* pKeep) {
  uint32_t uCount = 0;
  bool bArray = false;
  int32_t iFirst = 0;
  if (!readTableWithTag(stream, uCount, bArray, iFirst)) return false;
  // Four entries are two pairs; three would leave a name without a value. The first index must be
  // 1, where Lua lists begin.
  if (uCount == 0 || !bArray || iFirst != 1 || uCount % 2 != 0) {
    RW_LOG_ERROR("Effect param: \"params\" must be a list of name and value pairs (", uCount, " entries)");
    return false;
  }
  // Every pair takes at least two tags and a length.
  if (uint64_t(uCount) * 24 > stream.GetNumberOfUnreadBits()) return false;
  // The check above is 24 bits an entry because the smallest pair is 48: the name's 8-bit tag and
  // 32-bit length, and the value's 8-bit tag. It keeps this loop from starting on a count that the
  // data cannot hold.
  for (uint32_t u = 0; u < uCount / 2; ++u) {
    std::string sName;
    ParamValue value;
    bool bHasValue = false;
    if (!LuaObjectSerializer::readString(stream, sName) || !readParamValue(stream, value, bHasValue))
      return false;
    if (bApply && bHasValue && m_pEffect) m_pEffect->setParameter(nameHash(sName), value);
    if (pKeep != nullptr && bHasValue) (*pKeep)[nameHash(sName)] = value;
  }
  return true;
}

// The caller has already consumed the table's tag. False can come after some members were set, so
// a failed parameter is left partly read.
bool EffectParam::deserialize(BitStream& stream) {
  uint32_t uCount = 0;
  bool bArray = false;
  int32_t iFirst = 0;
  if (!readTableAfterTag(stream, uCount, bArray, iFirst)) return false;
  if (bArray || uCount < 1 || uCount > kMaxEntries) {
    RW_LOG_ERROR("Effect param: the stored table must hold 1 to 4 named entries, not ", uCount,
                 bArray ? " listed ones" : "");
    return false;
  }
  std::string sKey, sEffectName;
  if (!LuaObjectSerializer::readString(stream, sKey)) return false;
  if (sKey != "name") {
    RW_LOG_ERROR("Effect param: the first stored entry must be \"name\", not \"", sKey, "\"");
    return false;
  }
  if (!LuaObjectSerializer::readString(stream, sEffectName)) return false;
  // Without an effect manager nothing is found either, but the node is not marked as gone: no list
  // exists that could tell.
  const bool bFound = selectByRawName(sEffectName);
  if (!bFound && g_rigworkEffectManager != nullptr) {
    // Another effect in its place would be written back under that effect's name: the node keeps
    // its own record, plays nothing, and finds its effect again once a set lists it.
    RW_LOG_WARNING(
        "Effect node: no effect set lists the effect '", sEffectName,
        "': the node keeps what it stores for it and plays nothing until another effect is chosen");
    m_sGoneEffect = sEffectName;
    m_mapGoneValues.clear();
    if (m_pEffect) {
      finishInstances();
      m_pEffect->destroy();
      m_pEffect.reset();
    }
    // The -1 for the set makes followEffectLists search all sets later, as there is no set of its
    // own to go back to. Noting the revision puts that search off until the lists change.
    m_iAppliedEffectIndex = m_iAppliedEffectSetIndex = -1;
    m_uAppliedListsRevision = g_rigworkEffectManager->getEffectListsRevision();
  }
  // Has to run before the loop, since "params" writes its values into the live effect.
  updateEffect(Transform::identity, false);
  for (uint32_t u = 1; u < uCount; ++u) {
    if (!LuaObjectSerializer::readString(stream, sKey)) return false;
    if (sKey == "params") {
      // The values are applied only when the named effect was found; otherwise they would land in
      // a different effect. For a gone effect they go to the record instead.
      if (!readParams(stream, bFound, isEffectGone() ? &m_mapGoneValues : nullptr)) return false;
    } else if (sKey == "timeOfDay") {
      uint32_t uWindow = 0, uStart = 0, uEnd = 0;
      if (!readTableWithTag(stream, uWindow, bArray, iFirst)) return false;
      if (uWindow != 3 || !bArray || iFirst != 1) {
        RW_LOG_ERROR("Effect param: \"timeOfDay\" must list start, end and the inverse flag");
        return false;
      }
      if (!LuaObjectSerializer::readNumber(stream, uStart) ||
          !LuaObjectSerializer::readNumber(stream, uEnd) ||
          !LuaObjectSerializer::readBoolean(stream, m_bInverseTimeOfDay))
        return false;
      // readNumber hands back the float's bits, so they are converted first. Values outside the
      // range are pulled in and not refused: 1.5 becomes 1.
      m_fTimeOfDayStart = std::clamp(bitsFloat(uStart), 0.0f, 1.0f);
      m_fTimeOfDayEnd = std::clamp(bitsFloat(uEnd), 0.0f, 1.0f);
    } else if (sKey == "autoPlay") {
      if (!LuaObjectSerializer::readBoolean(stream, m_bAutoPlay)) return false;
      // updateEffect above may have started the effect already, because this entry is read after
      // it.
      if (!m_bAutoPlay) finishInstances();
    } else {
      // Its value has no known length, so nothing after it can be trusted.
      RW_LOG_ERROR("Effect param: unknown stored entry \"", sKey, "\"");
      return false;
    }
  }
  return true;
}

// The copy gets an effect of its own and shares none with this node. Null comes back if the
// factory gives something other than an effect parameter.
std::shared_ptr<IParam> EffectParam::clone() const {
  std::shared_ptr<IParam> pCopy = createParam("effect", ParamType::Effect, Json::Value());
  auto* pParam = dynamic_cast<EffectParam*>(pCopy.get());
  if (!pParam) return nullptr;
  pParam->m_uEffectIndex = m_uEffectIndex;
  pParam->m_uEffectSetIndex = m_uEffectSetIndex;
  pParam->m_fTimeOfDayStart = m_fTimeOfDayStart;
  pParam->m_fTimeOfDayEnd = m_fTimeOfDayEnd;
  pParam->m_bInverseTimeOfDay = m_bInverseTimeOfDay;
  pParam->m_bAutoPlay = m_bAutoPlay;
  if (isEffectGone()) {
    // A copy of a node whose effect is gone keeps the same record.
    pParam->m_sGoneEffect = m_sGoneEffect;
    pParam->m_mapGoneValues = m_mapGoneValues;
    pParam->m_sAppliedName = m_sAppliedName;
    // With the applied set copied too, the copy looks in the same set as this node when the lists
    // change; the applied name gives it the same icon.
    pParam->m_iAppliedEffectIndex = m_iAppliedEffectIndex;
    pParam->m_iAppliedEffectSetIndex = m_iAppliedEffectSetIndex;
    pParam->m_uAppliedListsRevision = m_uAppliedListsRevision;
    return pCopy;
  }
  // Makes the copy's effect first, so there is something to take the values. All live values are
  // copied, not only those that differ from the defaults.
  pParam->updateEffect(Transform::identity, false);
  if (pParam->m_pEffect && m_pEffect)
    for (const auto& [uHash, value] : m_pEffect->getParameters())
      pParam->m_pEffect->setParameter(uHash, value);
  return pCopy;
}

// ---- the selection ----

namespace {

// The live effect of a node entity, when it has one.
EffectParam* nodeEffect(const Entity& entity) {
  // The type id is what makes the cast below valid; an entity of another type would be read as the
  // wrong kind of instance.
  if (entity.type == nullptr || entity.type->getTypeId() != EntityTypeId_Node) return nullptr;
  auto* pNode = static_cast<NodeEntityType::NodeInstance*>(entity.type->findInstance(entity.id));
  return pNode != nullptr && pNode->pEffect && pNode->pEffect->m_pEffect ? pNode->pEffect.get() : nullptr;
}

// Each node the panel's edits are meant for whose definition declares the parameter, with the
// definition's value.
template <typename Fn> void forEachTargetNode(uint64_t uHash, Fn&& fn) {
  // The targets are the selection or, when nothing is selected, the entity that the properties
  // window shows. Nodes without a live effect or without the parameter are passed over.
  Plotsmith* pEditor = Plotsmith::pInstance;
  if (pEditor == nullptr || !pEditor->m_pEntities) return;
  std::vector<Entity> vecTargets = pEditor->m_pEntities->getSelection();
  if (vecTargets.empty() && pEditor->m_pInterface && pEditor->m_pInterface->m_pPropertiesWindow)
    vecTargets.push_back(pEditor->m_pInterface->m_pPropertiesWindow->getShownEntity());
  for (const Entity& entity : vecTargets) {
    EffectParam* pParam = nodeEffect(entity);
    const EffectDefinition* pDefinition = pParam != nullptr ? pParam->definition() : nullptr;
    if (pDefinition == nullptr) continue;
    const auto found = pDefinition->mapParameters.find(uHash);
    if (found == pDefinition->mapParameters.end()) continue;
    // fn returns whether it changed the node. Only then is an undo step asked for and the document
    // marked, so a node that refused the value leaves no trace.
    if (fn(*pParam->m_pEffect, found->second)) {
      pEditor->requestUndoSnapshot(ChangeFlag::NodeLinks);
      pEditor->markChanged(ChangeFlag::NodeLinks);
    }
  }
}

// Short and long strings count as one kind, so a text can be applied to a node whose declared text
// has the other length form.
bool sameKind(const ParamValue& a, const ParamValue& b) {
  const auto kind = [](::ParamType eType) {
    return eType == ::ParamType::LongString ? ::ParamType::ShortString : eType;
  };
  return kind(a.getType()) == kind(b.getType());
}

// The rows of the "Light" foldout, in order; a separator's maximum is its index.
enum class LightRow { Colour, Switch, Shadow, Falloff, Number, Separator };
struct LightRowDesc {
  LightRow eRow;
  const char* szLabel;
  const char* szName;
  float fMax;
};
// The order here is the order in the panel. Rows are found by the hash of szName, so the spelling
// must match the effect's parameter name exactly, and a row whose parameter the effect lacks is
// not drawn. Each separator needs its own index, as it picks an element of m_arrSeparatorKeys.
constexpr LightRowDesc kLightRows[] = {
    {LightRow::Colour, "Color", "color", 0.0f},
    {LightRow::Switch, "Additive", "additive", 0.0f},
    {LightRow::Shadow, "Shadow Mode", "shadowMode", 0.0f},
    {LightRow::Falloff, "Falloff Mode", "falloffMode", 0.0f},
    {LightRow::Number, "Falloff factor", "falloffFactor", 100.0f},
    {LightRow::Separator, "", "", 0.0f},
    {LightRow::Number, "Intensity", "intensity", 10.0f},
    {LightRow::Number, "Max Intensity", "maxIntensity", 10.0f},
    {LightRow::Separator, "", "", 1.0f},
    {LightRow::Number, "Cone Angle", "coneAngle", 89.0f},
    {LightRow::Number, "Cone Fade", "coneFade", 1.0f},
    {LightRow::Number, "Range", "range", 500.0f},
    {LightRow::Number, "Radius", "radius", 500.0f},
    {LightRow::Separator, "", "", 2.0f},
    {LightRow::Switch, "Ambient", "ambient", 0.0f},
    {LightRow::Number, "Ambient Max Intensity", "ambientMaxIntensity", 10.0f},
    {LightRow::Number, "Ambient Intensity Scale", "ambientIntensityScale", 10.0f},
    {LightRow::Number, "Ambient Range Scale", "ambientRangeScale", 10.0f},
    {LightRow::Number, "Ambient Pos Scale", "ambientPosScale", 10.0f},
};

// The numbers are the values stored in the parameter. drawLightValues clamps to the last one, 2,
// so a further mode needs that limit raised as well.
const std::vector<WidgetLayout::ComboItem>& shadowModes() {
  static const std::vector<WidgetLayout::ComboItem> s_vec = {{"Off", 0}, {"Static", 1}, {"Dynamic", 2}};
  return s_vec;
}

// As with the shadow modes, the limit of 4 in drawLightValues has to follow this list.
const std::vector<WidgetLayout::ComboItem>& falloffModes() {
  static const std::vector<WidgetLayout::ComboItem> s_vec = {
      {"InverseSquare", 0}, {"InverseCubic", 1}, {"InverseQuadratic", 2}, {"Linear", 3}, {"Power", 4}};
  return s_vec;
}

bool isLightPart(EffectPartType eType) {
  return eType == EffectPartType::PointLight || eType == EffectPartType::SpotLight ||
         eType == EffectPartType::AmbientLight;
}

} // namespace

// A selection can mix effects that use one name for different types; a node that declares another
// kind keeps its value.
void EffectParam::applyEffectValueToSelection(uint64_t uHash, const ParamValue& value) {
  forEachTargetNode(uHash, [&](Effect& effect, const ParamValue& declared) {
    if (!sameKind(declared, value)) return false;
    effect.setParameter(uHash, value);
    return true;
  });
}

// Each node goes back to the default of its own definition, so nodes with different effects can
// end up with different values.
void EffectParam::resetEffectValueOnSelection(uint64_t uHash) {
  forEachTargetNode(uHash, [&](Effect& effect, const ParamValue& declared) {
    effect.setParameter(uHash, declared);
    return true;
  });
}

// ---- properties panel ----

bool EffectParam::s_bLightOpen = true;
// Static like the flag above, so both foldouts stay open or closed when the panel moves on to
// another node.
bool EffectParam::s_bMiscOpen = true;

// Compares addresses, not colours: the colour window edits the rgba array of an entry in
// m_mapShown directly. Such an entry must therefore not move or go away while the window is bound
// to it.
bool EffectParam::ownsEditedColour() const {
  Plotsmith* pEditor = Plotsmith::pInstance;
  if (pEditor == nullptr || pEditor->getToolState().pEditedColour == nullptr) return false;
  for (const auto& [uHash, shown] : m_mapShown)
    if (pEditor->getToolState().pEditedColour == shown.rgba) return true;
  return false;
}

void EffectParam::colourRow(WidgetLayout& layout, const std::string& sLabel, uint64_t uHash,
                            const ParamValue& live) {
  ShownValue& shown = m_mapShown[uHash];
  Plotsmith* pEditor = Plotsmith::pInstance;
  const bool bBound = pEditor != nullptr && pEditor->getToolState().pEditedColour == shown.rgba;
  const Vec4 rgba = live.asVec4(Vec4(1.0f));
  // The direction of the copy depends on the binding. While the colour window is bound, the shown
  // copy is the newer one and goes to the effect; otherwise the effect's value refreshes the shown
  // copy. Refreshing it in both cases would overwrite the user's pick before it was applied.
  if (bBound) {
    // The colour window edits the shown copy: a change there is an edit of the value.
    const Vec4 picked(shown.rgba[0], shown.rgba[1], shown.rgba[2], shown.rgba[3]);
    if (picked != rgba) {
      const ParamValue value = ParamValue::makeColor(picked);
      m_pEffect->setParameter(uHash, value);
      applyEffectValueToSelection(uHash, value);
      requestRedraw(0);
    }
    pEditor->showColourEditor();
  } else {
    for (int i = 0; i < 4; ++i)
      shown.rgba[i] = rgba[i];
  }
  // The click handler and the colour window keep this address after the draw is over, so it has to
  // point into m_mapShown and not at a local copy.
  float* pColour = shown.rgba;
  tintNextRow(layout);
  layout.colourField(
      sLabel, pColour,
      [pColour, uHash] {
        if (Plotsmith::pInstance == nullptr) return;
        Plotsmith::pInstance->bindColourEditor(pColour, 4, [uHash] { resetEffectValueOnSelection(uHash); });
        Plotsmith::pInstance->showColourEditor();
      },
      {}, bBound);
}

// Colours only the row laid out next, so it has to be called directly before that row.
// drawEffectValues sets m_bTintRows beforehand, when more than one entity is selected and an edit
// reaches them all.
void EffectParam::tintNextRow(WidgetLayout& layout) const {
  if (!m_bTintRows) return;
  layout.nextColourSet = true;
  std::copy(std::begin(kSelectionTint), std::end(kSelectionTint), layout.nextColour);
}

void EffectParam::drawLightValues(WidgetLayout& layout, std::vector<uint64_t>& vecDrawn) {
  // A change of a row: the live value here, then every node the edit is meant for.
  const auto change = [this](uint64_t uHash, const ParamValue& value) {
    m_pEffect->setParameter(uHash, value);
    applyEffectValueToSelection(uHash, value);
    requestRedraw(0);
  };
  for (const LightRowDesc& row : kLightRows) {
    if (row.eRow == LightRow::Separator) {
      layout.separator(&m_arrSeparatorKeys[size_t(row.fMax)]);
      continue;
    }
    const uint64_t uHash = nameHash(row.szName);
    const ParamMap& live = m_pEffect->getParameters();
    const auto found = live.find(uHash);
    if (found == live.end()) continue;
    const ::ParamType eType = found->second.getType();
    ShownValue& shown = m_mapShown[uHash];
    switch (row.eRow) {
    case LightRow::Colour:
      // This continue skips to the next row of the table, past the push_back at the end. The
      // parameter is then not counted as drawn, and drawMiscValues shows it by its real type.
      if (eType != ::ParamType::Color) continue;
      colourRow(layout, row.szLabel, uHash, found->second);
      break;
    case LightRow::Switch:
      // The live value is turned into a bool once, so later draws take the plain path: 0.5 becomes
      // off, 1 becomes on.
      if (eType == ::ParamType::Float) {
        // A number stands for a switch: on from 1.
        m_pEffect->setParameter(uHash, ParamValue::makeBool(found->second.asFloat() >= 1.0f));
      } else if (eType != ::ParamType::Bool) {
        continue;
      }
      // Read again from the map because the branch above may just have replaced the value.
      shown.b = m_pEffect->getParameters().at(uHash).asBool();
      tintNextRow(layout);
      layout.checkBox(row.szLabel, &shown.b,
                      [change, uHash](bool b) { change(uHash, ParamValue::makeBool(b)); });
      break;
    case LightRow::Shadow:
    case LightRow::Falloff: {
      if (eType != ::ParamType::Float) continue;
      const bool bShadow = row.eRow == LightRow::Shadow;
      const int32_t iLast = bShadow ? 2 : 4;
      uint32_t& uMode = bShadow ? m_uShadowMode : m_uFalloffMode;
      // Rounded down, then limited to the listed modes: 1.7 shows mode 1, -3 shows 0, and 9 shows
      // 2 for shadows or 4 for falloff. Only the shown index is limited; the effect's value
      // changes when the user picks a mode.
      uMode = uint32_t(std::clamp(int32_t(std::floor(found->second.asFloat())), 0, iLast));
      tintNextRow(layout);
      layout.comboBox(
          row.szLabel, reinterpret_cast<int32_t*>(&uMode), bShadow ? shadowModes() : falloffModes(), {},
          false, [change, uHash](int32_t iIndex) { change(uHash, ParamValue::makeFloat(float(iIndex))); });
      break;
    }
    case LightRow::Number:
      if (eType != ::ParamType::Float) continue;
      shown.f = found->second.asFloat();
      tintNextRow(layout);
      layout.rangedFloatField(row.szLabel, &shown.f, 0.0f, row.fMax, 0.0f, row.fMax, {}, false,
                              [change, uHash](float f) { change(uHash, ParamValue::makeFloat(f)); });
      break;
    case LightRow::Separator:
      break;
    }
    vecDrawn.push_back(uHash);
  }
}

// Parameters driven by a curve get no row here or in drawMiscValues.
void EffectParam::drawEffectValues(WidgetLayout& layout) {
  const EffectDefinition* pDefinition = definition();
  if (!pDefinition) return;
  // Declared parameters the effect does not hold yet get their defaults, so each has a row.
  for (const auto& [uHash, defaultValue] : pDefinition->mapParameters)
    if (!pDefinition->mapCurves.count(uHash) && !m_pEffect->getParameters().count(uHash))
      m_pEffect->setParameter(uHash, defaultValue);
  // The bound colour is noted before the rows are drawn, so that it can be compared afterwards
  // with those that were.
  const bool bBoundBefore = ownsEditedColour();
  const float* pBound = bBoundBefore ? Plotsmith::pInstance->getToolState().pEditedColour : nullptr;
  std::vector<uint64_t> vecDrawn;
  const Plotsmith* pEditor = Plotsmith::pInstance;
  m_bTintRows = pEditor != nullptr && pEditor->m_pEntities && pEditor->m_pEntities->getSelection().size() > 1;
  // Without a light part the light names have no rows of their own, and such parameters are listed
  // under "Misc".
  const bool bLight = std::any_of(pDefinition->vecParts.begin(), pDefinition->vecParts.end(),
                                  [](const EffectPartDefinition& part) { return isLightPart(part.eType); });
  if (bLight && layout.foldout("Light", &s_bLightOpen)) drawLightValues(layout, vecDrawn);
  if (layout.foldout("Misc", &s_bMiscOpen)) drawMiscValues(layout, *pDefinition, vecDrawn);
  // A colour of this parameter whose row is no longer drawn lets the colour window go.
  if (pBound != nullptr) {
    bool bDrawn = false;
    for (const uint64_t uHash : vecDrawn)
      bDrawn = bDrawn || m_mapShown[uHash].rgba == pBound;
    if (!bDrawn && Plotsmith::pInstance != nullptr) Plotsmith::pInstance->bindColourEditor(nullptr, 0, {});
  }
}

void EffectParam::drawMiscValues(WidgetLayout& layout, const EffectDefinition& definition,
                                 std::vector<uint64_t>& vecDrawn) {
  const EffectDefinition* pDefinition = &definition;
  const EffectManager* pManager = g_rigworkEffectManager;
  for (const auto& [uHash, live] : m_pEffect->getParameters()) {
    // Values that the definition does not declare are skipped, which matches serialize, where they
    // are not stored either.
    if (!pDefinition->mapParameters.count(uHash) || pDefinition->mapCurves.count(uHash)) continue;
    if (std::find(vecDrawn.begin(), vecDrawn.end(), uHash) != vecDrawn.end()) continue;
    const std::string sLabel = pManager ? pManager->getParameterName(uHash) : std::to_string(uHash);
    ShownValue& shown = m_mapShown[uHash];
    // A plain copy for the callbacks, which run after this loop has ended; uHash itself names an
    // element of the map being walked.
    const uint64_t uKey = uHash;
    switch (live.getType()) {
    case ::ParamType::Float:
      shown.f = live.asFloat();
      tintNextRow(layout);
      // The bounds are the largest finite floats, so the field sets no limit of its own; the
      // definition gives no range to use.
      layout.floatField(sLabel, &shown.f, -3.4028235e38f, 3.4028235e38f, {}, false, [this, uKey](float f) {
        const ParamValue value = ParamValue::makeFloat(f);
        m_pEffect->setParameter(uKey, value);
        applyEffectValueToSelection(uKey, value);
        requestRedraw(0);
      });
      break;
    case ::ParamType::Bool:
      shown.b = live.asBool();
      tintNextRow(layout);
      layout.checkBox(sLabel, &shown.b, [this, uKey](bool b) {
        const ParamValue value = ParamValue::makeBool(b);
        m_pEffect->setParameter(uKey, value);
        applyEffectValueToSelection(uKey, value);
        requestRedraw(0);
      });
      break;
    case ::ParamType::Color:
      colourRow(layout, sLabel, uHash, live);
      break;
    case ::ParamType::ShortString:
    case ::ParamType::LongString:
      shown.text = live.toString();
      tintNextRow(layout);
      layout.textField(sLabel, &shown.text, {}, false, [this, uKey, pText = &shown.text] {
        m_pEffect->setParameter(uKey, ParamValue::makeString(*pText));
      });
      break;
    default:
      break;
    }
  }
}

// While an editor window has the effect, the panel shows only the button that ends the editing.
// Otherwise the boxes and fields write straight into the members, and updateEffect picks up a
// changed choice by comparing it with the applied one.
void EffectParam::drawProperties(WidgetLayout& layout, const Entity& owner) {
  // A window that closed lets the effect go.
  if (m_uEditorWindowId != 0 && editorWindow() == nullptr) m_uEditorWindowId = 0;
  if (editorWindow() != nullptr) {
    // The window holds the effect: the panel only lets it go.
    const uint64_t uSerial = m_uEditorWindowId;
    // The button keeps the id and looks the window up when clicked, as it may have closed since
    // the draw. It only asks the window to close; the id is cleared by a later draw that no longer
    // finds it.
    layout.button("Stop Editing", &m_uEditorWindowId, [uSerial] {
      if (EditorWindow* pOpen = EditorWindow::findById(int64_t(uSerial))) pOpen->mCloseRequested = true;
      requestRedraw(0);
    });
    return;
  }
  // Run before the boxes are filled, so the indices they show fit the lists as they are now.
  followEffectLists();
  const EffectManager* pManager = g_rigworkEffectManager;
  std::vector<WidgetLayout::ComboItem> vecSets, vecEffects;
  // An effect its set no longer lists stands first, marked, and is not offered as a choice: picking
  // any other makes that one the node's effect.
  if (isEffectGone()) vecEffects.push_back({m_sGoneEffect + " (removed)", -1});
  if (pManager) {
    // The set index is a list position: one past the lists takes the last set offered, and the
    // "Effect" row is read from the set the "Effect Set" row then shows.
    int32_t iLastOffered = -1;
    for (const EffectManager::EditorListName& set : pManager->getEffectListNames()) {
      vecSets.push_back({set.sName, set.iIndex});
      iLastOffered = std::max(iLastOffered, set.iIndex);
    }
    // With 5 lists of which 4 is the last one offered, a stored index of 7 becomes 4. The
    // condition on iLastOffered leaves the index alone when no set is offered at all.
    if (m_uEffectSetIndex >= pManager->getEffectListCount() && iLastOffered >= 0)
      m_uEffectSetIndex = uint32_t(iLastOffered);
    // A set its list took out stays the node's, marked first, until another set is picked.
    const std::string sTakenOut = pManager->getTakenOutSetName(m_uEffectSetIndex);
    if (!sTakenOut.empty())
      vecSets.insert(vecSets.begin(), {sTakenOut + " (removed)", int32_t(m_uEffectSetIndex)});
    if (const EffectManager::EditorList* pList = pManager->getEffectListRawNames(m_uEffectSetIndex))
      for (const EffectManager::EditorEntry& entry : *pList)
        vecEffects.push_back({entry.sName, entry.iPosition});
  }
  // The box has already written the new index by then. Nothing is remade here; the request only
  // gets the change noticed.
  const auto onPick = [](int32_t) { requestRedraw(kEffectChanged); };
  // The combo boxes write the indices in place (an index is never negative).
  layout.comboBox("Effect Set", reinterpret_cast<int32_t*>(&m_uEffectSetIndex), vecSets, {}, false, onPick);
  // Another set may be shorter: item 9 becomes item 4 when the new set has 5 effects. A gone
  // effect is left out because its marked row adds one to the count.
  if (!vecEffects.empty() && !isEffectGone())
    m_uEffectIndex = std::min<uint32_t>(m_uEffectIndex, uint32_t(vecEffects.size() - 1));
  if (isEffectGone()) {
    // A separate index for this box, because the marked row has the value -1, which the unsigned
    // effect index cannot hold.
    m_iGoneChoice = -1;
    layout.comboBox("Effect", &m_iGoneChoice, vecEffects, {}, false, [this](int32_t iPicked) {
      m_iGoneChoice = -1;
      // Picking the marked row again changes nothing, so the record stays.
      if (iPicked < 0) return;
      m_uEffectIndex = uint32_t(iPicked);
      m_sGoneEffect.clear();
      m_mapGoneValues.clear();
      // The picked position can equal the applied one from before the effect went; the -1 forces
      // the new effect to be made even then.
      m_iAppliedEffectIndex = -1;
      requestRedraw(kEffectChanged);
    });
  } else {
    layout.comboBox("Effect", reinterpret_cast<int32_t*>(&m_uEffectIndex), vecEffects, {}, false, onPick);
  }
  if (m_pEffect) layout.button("Edit Effect", &m_uEditorWindowId, [this, owner] { openEditorWindow(owner); });
  layout.floatField("Time of day", &m_fTimeOfDayStart, 0.0f, 1.0f);
  layout.floatField("", &m_fTimeOfDayEnd, 0.0f, 1.0f, {false, 0.35f}, true);
  layout.checkBox("Inverse time of day", &m_bInverseTimeOfDay);
  if (m_pEffect) drawEffectValues(layout);
  layout.separator(this);
  layout.checkBox("AutoPlay", &m_bAutoPlay);
  // Read once, so the three buttons below are chosen from the same state.
  const bool bPlaying = isPlaying();
  if (bPlaying) {
    layout.button("Restart", &m_fTimeOfDayStart, [this] {
      // Stopped first, so that no running instances are left beside those the new start makes.
      finishInstances();
      if (m_pEffect) m_pEffect->start(0.0f);
      requestRedraw(0);
    });
  }
  // Offered only with AutoPlay off: with it on, updateEffect would start the effect again at its
  // next call. For the same reason "Start" below is not shown while AutoPlay is on.
  if (bPlaying && !m_bAutoPlay) {
    layout.button("Stop", &m_fTimeOfDayEnd, [this] {
      finishInstances();
      requestRedraw(0);
    });
  }
  if (!bPlaying && !m_bAutoPlay) {
    layout.button("Start", &m_bAutoPlay, [this] {
      if (m_pEffect) m_pEffect->start(0.0f);
      requestRedraw(0);
    });
  }
}

} // namespace plotsmith
