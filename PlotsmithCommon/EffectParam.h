#pragma once
// A node's effect: one effect of the game's effect library chosen by set and index, its own
// parameter values, a time-of-day window and whether it plays by itself. The effect plays live at
// the node in the editor; the stored form keeps only what differs from the effect's definition.
// Main (editor) thread; a save's cell task serialises it from one task only.
#include "PlotsmithCommon/EntityParams.h"
#include "core/math/Transform.h"
#include "effect/ParamValue.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class EditorWindow;
class Effect;
class ParamValue;
struct EffectDefinition;

namespace plotsmith {

struct EffectParam : IParam {
  uint32_t m_uEffectIndex = 0;
  uint32_t m_uEffectSetIndex = 0;
  std::shared_ptr<Effect> m_pEffect;
  // The indices the live effect was made from; a difference makes the next update remake it.
  int32_t m_iAppliedEffectIndex = -1;
  int32_t m_iAppliedEffectSetIndex = -1;
  // The revision and the default values of the definition the live effect was made from: when the
  // set file is saved and read again, the effect is made again from the new definition, keeping
  // only the values the author changed from the old defaults.
  uint32_t m_uAppliedRevision = 0;
  ParamMap m_mapAppliedDefaults;
  // The effect the live one was made from, by name, and the revision of the editor's effect lists
  // its indices were found in: when a saved set gains or loses effects, the chosen effect is found
  // again by name, not by position.
  std::string m_sAppliedName;
  std::string m_sAppliedRawName;
  uint32_t m_uAppliedListsRevision = 0;
  // A chosen effect that no set lists any more (its set file was saved without it, or a stored node
  // names an effect the sets lack): its raw name and the values the node stored for it. Nothing
  // plays; the node keeps and writes that record until another effect is chosen or the effect is
  // listed again.
  std::string m_sGoneEffect;
  ParamMap m_mapGoneValues;
  int32_t m_iGoneChoice = -1;
  bool m_bRemakeKeepingValues = false;
  float m_fTimeOfDayStart = 0.0f;
  float m_fTimeOfDayEnd = 1.0f;
  bool m_bInverseTimeOfDay = false;
  bool m_bAutoPlay = true;
  // Serial of an editor window editing this effect; 0 for none.
  uint64_t m_uEditorWindowId = 0;
  uint32_t m_uShadowMode = 0;
  uint32_t m_uFalloffMode = 0;

  // The panel's copies of the effect's own values, by name hash, which its rows are bound to.
  struct ShownValue {
    float f = 0.0f;
    bool b = false;
    float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::string text;
  };
  std::map<uint64_t, ShownValue> m_mapShown;
  // The row keys of the "Light" foldout's three separators.
  char m_arrSeparatorKeys[3] = {};
  // While several entities are selected every edit goes to all of them: the value rows' labels
  // say so in this tint.
  static constexpr float kSelectionTint[3] = {0.0f, 0.8f, 0.8f};
  bool m_bTintRows = false;

  EffectParam();
  ~EffectParam() override;

  void drawProperties(WidgetLayout& layout, const Entity& owner) override;
  std::shared_ptr<IParam> clone() const override;
  void serialize(BitStream& stream, bool bOnlyExistingTargets) const override;
  bool deserialize(BitStream& stream) override;
  // The default object's "name" picks the effect by its raw name in the editor's effect sets.
  void applyDefault(const Json::Value& value) override;

  // Places the live effect at the node (making or remaking it after a change of effect) and,
  // for a selected node, draws its light volumes.
  void updateEffect(const Transform& transform, bool bSelected);
  // The effect's "color" (or its definition's) as red, green, blue; false when there is none.
  bool getColor(float (&rgb)[3]) const;

  // The raw name of the chosen effect (the one that plays, or one no set lists any more); empty when
  // the effect sets hold none there.
  std::string effectRawName() const;
  bool isEffectGone() const { return !m_sGoneEffect.empty(); }
  // After the editor's effect lists changed: the chosen effect found again by name, or, when its set
  // no longer lists it, the node keeps its record and plays nothing (logged).
  void followEffectLists();
  // The icon name hash of the effect set that defines the chosen effect; 0 (the default icon)
  // when the effect library does not know it.
  uint64_t editorGizmoHash() const;
  const EffectDefinition* definition() const;
  bool isPlaying() const;
  // The open editor window whose serial is m_uEditorWindowId; null when none (or 0).
  EditorWindow* editorWindow() const;
  // Ends every instance at once.
  void finishInstances() const;
  // The live effect's set file in a data window with the effect selected, its preview standing at
  // the node and its serial in m_uEditorWindowId; false, logged, when nothing opens (no live
  // effect, a set file outside the data folders, a set file that does not hold the effect).
  bool openEditorWindow(const Entity& owner);

  // The panel's edits go to every node they are meant for: the selected entities (with none
  // selected, the one the properties window shows) that are nodes whose live effect's definition
  // declares the parameter with a value of the same kind get the value; each change is an undo
  // step of the tile. Reset puts the definition's default back the same way.
  static void applyEffectValueToSelection(uint64_t uHash, const ParamValue& value);
  static void resetEffectValueOnSelection(uint64_t uHash);
  // The open states of the "Light" and "Misc" foldouts, one each for every effect parameter.
  static bool s_bLightOpen;
  static bool s_bMiscOpen;

private:
  // Sets both indices from the first set and item whose raw name is the name; false for none.
  bool selectByRawName(const std::string& sRawName);
  // The rows of the effect's own parameters, bound to copies of the live values that each change
  // writes back into the effect.
  void drawEffectValues(WidgetLayout& layout);
  // The "Light" foldout's rows for a definition with a light part; the hashes drawn go to vecDrawn.
  void drawLightValues(WidgetLayout& layout, std::vector<uint64_t>& vecDrawn);
  // The volumes the running effect's point and spot lights reach, as lines of the debug drawer.
  void drawLightVolumes() const;
  // Gives the next row's label the selection tint while several entities are selected.
  void tintNextRow(WidgetLayout& layout) const;
  // A colour swatch whose button binds the editor's colour window to the shown copy; while it is
  // bound, what the window changes goes to the live effect and the selection.
  void colourRow(WidgetLayout& layout, const std::string& sLabel, uint64_t uHash, const ParamValue& live);
  // The "Misc" foldout's rows: every other declared parameter not drawn above.
  void drawMiscValues(WidgetLayout& layout, const EffectDefinition& definition,
                      std::vector<uint64_t>& vecDrawn);
  // The colour window bound to one of this parameter's shown colours.
  bool ownsEditedColour() const;
  bool readParams(BitStream& stream, bool bApply, ParamMap* pKeep = nullptr);
  // The values the node changed from the defaults its effect was made with.
  ParamMap changedValues() const;
  bool readParamValue(BitStream& stream, ParamValue& value, bool& bHasValue);
};

} // namespace plotsmith
