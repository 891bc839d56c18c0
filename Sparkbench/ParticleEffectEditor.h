#pragma once
// The effect panel of the particle editor: the window "EffectEditor" lists the selected emitter's
// effects, one foldable section per effect in list order with the rows of that effect's settings,
// and below them the "Add Effect" button with the menu of effect kinds. A right click on a section
// header opens the effect's menu (Copy and Paste of its kind's settings, Delete Effect); the graph
// and gradient rows open the curve editors on that effect. An immediate-mode property layout bound
// in place to the effects of the document; described again on every rebuild of the interface.
// Main thread only.
#include "MyGuiCommon/EditorMenu.h"

#include <cstdint>
#include <memory>
#include <string>

class EditorWindow;
class SparkbenchEffect;
class WidgetLayout;
struct EmitterData;
namespace MyGUI {
class ITexture;
}

// Which of the kinds that an emitter holds at most once the effect list already holds.
struct EffectPresence {
  bool bColor = false;
  bool bTextureAnimator = false;
  bool bRotationBySpeed = false;
  bool bLifeTimeOverDuration = false;
};

class ParticleEffectEditor {
public:
  static constexpr const char* kWindowName = "EffectEditor";
  static constexpr const char* kGradientTexture = "EffectColorGradient";

  // On the layout's "EffectEditor" window, its rows in the window's scroll view "EffectList".
  explicit ParticleEffectEditor(EditorWindow* pWindow);
  ~ParticleEffectEditor();
  ParticleEffectEditor(const ParticleEffectEditor&) = delete;
  ParticleEffectEditor& operator=(const ParticleEffectEditor&) = delete;
  // Null when the allocation fails (logged); the window must hold a scroll view "EffectList".
  static ParticleEffectEditor* create(EditorWindow* pWindow);

  // One pass over the selected emitter's effects (an empty panel without one).
  void update();
  // The effect's menu at the mouse: Copy, Paste (while its kind's clipboard holds settings), Delete.
  void showEffectMenu(int32_t iEmitterGuid, const SparkbenchEffect& effect);
  // The menu of effect kinds at the mouse, for the emitter with what it already holds.
  void showAddEffectMenu(int32_t iEmitterGuid, int32_t iParticleKind, const EffectPresence& presence);

  // The menus' entry trees (the roots' children in menu order).
  static EditorMenu::Item effectMenuTree(int32_t iEmitterGuid, const SparkbenchEffect& effect);
  static EditorMenu::Item addEffectMenuTree(int32_t iEmitterGuid, int32_t iParticleKind,
                                            const EffectPresence& presence);
  // The header of an effect's section ("" for a name that is none of the nine kinds).
  static std::string headerText(const SparkbenchEffect& effect, int32_t iParticleKind);
  static std::string kindHeaderText(const SparkbenchEffect& effect, int32_t iParticleKind);
  // The application's edits behind the menus: a new effect of the kind (selected), an effect's
  // removal, and its kind's settings pasted; each notes the edit.
  static void addEffect(int32_t iEmitterGuid, const std::string& sKind);
  static void deleteEffect(int32_t iEmitterGuid, int32_t iEffectGuid);
  static void pasteEffect(int32_t iEmitterGuid, int32_t iEffectGuid);
  static void copyEffect(int32_t iEmitterGuid, int32_t iEffectGuid);
  // The graph (gradient) row's click: the graph (gradient) editor on that effect.
  static void openGraphEditor(int32_t iEffectGuid);
  static void openGradientEditor(int32_t iEffectGuid);

  EditorWindow* getWindow() const { return m_pWindow; }
  WidgetLayout* getLayout() const { return m_pLayout.get(); }

private:
  void section(EmitterData& emitter, SparkbenchEffect& effect, const void* pSelectedGraph);
  void animatorRows(SparkbenchEffect& effect, const void* pSelectedGraph);
  void colorRows(SparkbenchEffect& effect);
  void scaleRows(SparkbenchEffect& effect, const void* pSelectedGraph);
  void velocityRows(SparkbenchEffect& effect, const void* pSelectedGraph);
  void cutoffRows(SparkbenchEffect& effect, const void* pSelectedGraph);
  void rotationBySpeedRows(SparkbenchEffect& effect);
  void rotationOverTimeRows(SparkbenchEffect& effect, const void* pSelectedGraph, bool bMesh);
  void lifeTimeRows(SparkbenchEffect& effect, const void* pSelectedGraph);
  void poseRows(SparkbenchEffect& effect, const void* pSelectedGraph);
  void graphRow(SparkbenchEffect& effect, const void* pSelectedGraph);

  EditorWindow* m_pWindow = nullptr;
  std::unique_ptr<WidgetLayout> m_pLayout;
  MyGUI::ITexture* m_pGradientTexture = nullptr; // 32 x 4, the colour effect's strip
};
