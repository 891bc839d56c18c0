/*
 * Builds the effect panel as one immediate-mode pass: update() finds the selected emitter through
 * the global application object, describes a section for each of its effects whose name is
 * recognised, and ends with the button that adds another. Rows are bound straight to the fields of
 * the effect objects, while clicks and menu entries carry guids and look the effect up again when
 * they run. Which rows and header an effect gets is decided by its name, and that name also
 * justifies the cast to its concrete type. Edits made here end in notifyEdited(), except copying,
 * which leaves the document as it was.
 */
#include "Sparkbench/ParticleEffectEditor.h"

#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "Sparkbench/ParticleSystemData.h"
#include "Sparkbench/Sparkbench.h"
#include "Sparkbench/SparkbenchEffects.h"
#include "Sparkbench/SparkbenchInterface.h"
#include "core/Log.h"
#include "core/memory/MemoryManager.h"

#include <MyGUI.h>
#include <xxhash.h>

#include <limits>

namespace {

constexpr float kMax = std::numeric_limits<float>::max();
// The negated maximum is used because numeric_limits<float>::min() is the smallest positive normal
// value, which would shut out zero and all negative input.
constexpr float kMin = -std::numeric_limits<float>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
// Particle kinds that change the panel: a mesh particle's rotation has an axis and a local switch,
// and a debris particle gets a shorter Add Effect menu.
constexpr int32_t kMeshParticle = 1;
constexpr int32_t kDebrisParticle = 2;
// Texture animation modes that change the rows in animatorRows; any other mode value shows the
// common rows only.
constexpr int32_t kModeOverTime = 1;
constexpr int32_t kModeRandomStillFrame = 2;

// An index outside 0 to 3 gives an empty string instead of reading past the table, so a Scale
// effect with axis 3 is headed "SCALE - UNIFORM" and one with axis 7 just "SCALE - ".
const char* axisName(int32_t iAxis) {
  static const char* const s_arrNames[4] = {"X", "Y", "Z", "UNIFORM"};
  return iAxis >= 0 && iAxis < 4 ? s_arrNames[iAxis] : "";
}

// Accepts a null emitter, so it can be chained directly onto emitterOf(). Empty slots in the list
// are skipped, and null means that no effect has this guid.
SparkbenchEffect* effectOf(EmitterData* pEmitter, int32_t iGuid) {
  if (pEmitter == nullptr) return nullptr;
  for (const std::unique_ptr<SparkbenchEffect>& pEffect : pEmitter->effects)
    if (pEffect && pEffect->guid == iGuid) return pEffect.get();
  return nullptr;
}

// A non-null result also proves that the application, its document and its system exist. update()
// and deleteEffect() rely on this and use them afterwards without checking again.
EmitterData* emitterOf(int32_t iGuid) {
  if (g_sparkbench == nullptr || g_sparkbench->getDocument() == nullptr) return nullptr;
  SystemData* pSystem = g_sparkbench->getDocument()->getSystem();
  return pSystem ? findEmitterByGuid(pSystem->emitters, iGuid) : nullptr;
}

// Does nothing while the context menu or MyGUI's input manager does not exist, since the position
// comes from the latter.
void showAtMouse(const EditorMenu::Item& root) {
  EditorContextMenu* pMenu = EditorContextMenu::getInstance();
  if (pMenu == nullptr || MyGUI::InputManager::getInstancePtr() == nullptr) return;
  const MyGUI::IntPoint mouse = MyGUI::InputManager::getInstance().getMousePosition();
  pMenu->show(mouse.left, mouse.top, root, nullptr);
}

} // namespace

// Without a window or its list the constructor stops early, leaving the layout and the texture
// null. update() then returns at once and the destructor has nothing to release.
ParticleEffectEditor::ParticleEffectEditor(EditorWindow* pWindow) : m_pWindow(pWindow) {
  MyGUI::Widget* pList = pWindow ? pWindow->findWidget("EffectList") : nullptr;
  if (pList == nullptr) {
    RW_LOG_ERROR(__FILE__, ":", __LINE__, " No EffectList found in ", kWindowName);
    return;
  }
  // castType raises a MyGUI exception by default when the widget is of another type, so
  // "EffectList" has to be a scroll view and not merely exist.
  auto* pView = pList->castType<MyGUI::ScrollView>();
  // The callbacks capture nothing and read g_sparkbench each time they are called, so they hold no
  // pointer that could go stale and do nothing when the application object is absent.
  EditorCallbacks callbacks;
  callbacks.getMainWindow = [] { return static_cast<void*>(nullptr); };
  callbacks.onChanged = [] {
    if (g_sparkbench) g_sparkbench->notifyEdited();
  };
  callbacks.onRefresh = [] {
    if (g_sparkbench) g_sparkbench->requestRebuild();
  };
  // The flag is ignored: a change reported with either value counts as an edit.
  callbacks.onChangedWithFlag = [](bool) {
    if (g_sparkbench) g_sparkbench->notifyEdited();
  };
  callbacks.getViewState = [] {
    return g_sparkbench ? static_cast<void*>(g_sparkbench->getEditedColor()) : nullptr;
  };
  m_pLayout.reset(WidgetLayout::create(pView, callbacks));
  // The same labels stand in every section: rows are told apart by what they edit.
  if (m_pLayout) m_pLayout->hashLabels = false;
  MyGUI::RenderManager& render = MyGUI::RenderManager::getInstance();
  // The texture is looked up by name first, so one already registered under that name is reused
  // and only its storage is set up again.
  m_pGradientTexture = render.getTexture(kGradientTexture);
  if (m_pGradientTexture == nullptr) m_pGradientTexture = render.createTexture(kGradientTexture);
  m_pGradientTexture->createManual(32, 4, MyGUI::TextureUsage::Dynamic | MyGUI::TextureUsage::Write,
                                   MyGUI::PixelFormat::R8G8B8A8);
  // An empty gradient fills the strip until colorRows() first draws an effect's own gradient into
  // it.
  fillGradientTexture(m_pGradientTexture, {});
  // The panel stays open for good: the close button is hidden, and closing and collapsing are
  // switched off. pWindow cannot be null here, as a null window yields no list and has already
  // returned above.
  if (MyGUI::Widget* pClose = pWindow->getCloseButton()) pClose->setVisible(false);
  pWindow->mClosable = false;
  pWindow->mCollapsible = false;
}

ParticleEffectEditor::~ParticleEffectEditor() {
  // The layout goes first because its gradient row refers to the texture by name; left to the
  // member destructors it would outlive the texture. The render manager may already be gone at
  // shutdown, hence the check before using it.
  m_pLayout.reset();
  if (m_pGradientTexture != nullptr && MyGUI::RenderManager::getInstancePtr() != nullptr)
    MyGUI::RenderManager::getInstance().destroyTexture(m_pGradientTexture);
}

ParticleEffectEditor* ParticleEffectEditor::create(EditorWindow* pWindow) {
  return MemoryManager::allocateSingle<ParticleEffectEditor>(__FILE__, __LINE__, pWindow);
}

// An empty kind text stays empty even for a disabled effect, because section() takes an empty
// header to mean that there is nothing to show. A disabled Cutoff gives "CUTOFF (DISABLED)", a
// disabled effect of unknown name gives "".
std::string ParticleEffectEditor::headerText(const SparkbenchEffect& effect, int32_t iParticleKind) {
  const std::string sKind = kindHeaderText(effect, iParticleKind);
  // A file's disabled effect plays nothing in the preview or the game: its header says so.
  return effect.enabled || sKind.empty() ? sKind : sKind + " (DISABLED)";
}

// Each static_cast rests on the name alone, with no check at run time: an effect named "Scale"
// must really be a SparkbenchScaleEffect. A new kind needs a branch here as well as in section(),
// or it stays invisible in the panel.
std::string ParticleEffectEditor::kindHeaderText(const SparkbenchEffect& effect, int32_t iParticleKind) {
  const std::string& s = effect.name;
  if (s == "TextureAnimator") return "ANIMATION";
  if (s == "Color") return "COLOR";
  if (s == "Scale")
    return std::string("SCALE - ") + axisName(static_cast<const SparkbenchScaleEffect&>(effect).axis);
  if (s == "Velocity")
    return std::string("VELOCITY - ") + axisName(static_cast<const SparkbenchVelocityEffect&>(effect).axis);
  if (s == "Cutoff") return "CUTOFF";
  if (s == "RotationBySpeed") return "ROTATION BY SPEED";
  if (s == "RotationOverTime") {
    std::string sText = "ROTATION OVER TIME";
    if (iParticleKind == kMeshParticle)
      sText +=
          std::string("- ") + axisName(static_cast<const SparkbenchRotationOverTimeEffect&>(effect).axis);
    return sText;
  }
  if (s == "LifeTimeOverDuration") return "LIFE TIME OVER DURATION";
  if (s == "Pose") return "POSE - " + std::to_string(static_cast<const SparkbenchPoseEffect&>(effect).index);
  return {};
}

void ParticleEffectEditor::update() {
  if (!m_pLayout || g_sparkbench == nullptr) return;
  WidgetLayout& layout = *m_pLayout;
  EmitterData* pEmitter = emitterOf(g_sparkbench->getSelectedEmitter());
  SparkbenchEffect* pSelected = effectOf(pEmitter, g_sparkbench->getSelectedEffect());
  // The graph the graph editor shows, when it is one of these effects'.
  const void* pSelectedGraph = g_sparkbench->getGraphTarget() == 1 && pSelected && !pSelected->graph.empty()
                                   ? &pSelected->graph
                                   : nullptr;
  EffectPresence presence;
  // begin() and end() enclose the pass even when no emitter is selected; that is how the panel
  // becomes empty instead of keeping the rows of the last selection.
  layout.begin();
  if (pEmitter != nullptr) {
    const uint64_t uSerial = g_sparkbench->getDocument()->getSystem()->serial;
    // The seed is derived from the system's serial, so systems with different serials do not share
    // a seed even if their effects happen to have the same addresses, which serve as row keys.
    layout.idSeed = XXH3_64bits(&uSerial, sizeof(uSerial));
    for (const std::unique_ptr<SparkbenchEffect>& pEffect : pEmitter->effects) {
      if (!pEffect) continue;
      const std::string& sName = pEffect->name;
      // Only the kinds limited to one per emitter are recorded. The flags build up over the whole
      // loop, so the Add Effect button has to come after it.
      presence.bColor |= sName == "Color";
      presence.bTextureAnimator |= sName == "TextureAnimator";
      presence.bRotationBySpeed |= sName == "RotationBySpeed";
      presence.bLifeTimeOverDuration |= sName == "LifeTimeOverDuration";
      section(*pEmitter, *pEffect, pSelectedGraph);
    }
    if (!pEmitter->effects.empty()) layout.separator(&pEmitter->effects.back());
    WidgetLayout::ButtonOptions add;
    // The list itself is the button's key, distinct from the section headers, which are keyed by
    // their effect objects.
    add.idKey = &pEmitter->effects;
    const int32_t iGuid = pEmitter->guid;
    const int32_t iKind = pEmitter->particleKind;
    // Everything is captured by value, as the locals end with this pass. The menu therefore
    // reflects what the emitter held when the panel was last described.
    add.onClick = [this, iGuid, iKind, presence] { showAddEffectMenu(iGuid, iKind, presence); };
    layout.button("Add Effect", add);
  }
  layout.end();
}

void ParticleEffectEditor::section(EmitterData& emitter, SparkbenchEffect& effect,
                                   const void* pSelectedGraph) {
  const std::string sHeader = headerText(effect, emitter.particleKind);
  // An effect of unknown name gets no section but remains in the emitter's list untouched.
  if (sHeader.empty()) return;
  const int32_t iEmitter = emitter.guid;
  const int32_t iEffect = effect.guid;
  WidgetLayout::ButtonOptions header;
  header.idKey = &effect;
  header.onClick = [iEffect] {
    if (g_sparkbench == nullptr) return;
    g_sparkbench->setSelectedEffect(iEffect);
    g_sparkbench->requestRebuild();
  };
  // The effect is looked up again by guid at the click instead of keeping a reference, which would
  // dangle once the effect is deleted; if it is gone, no menu opens.
  header.onSecondaryClick = [this, iEmitter, iEffect] {
    if (const SparkbenchEffect* pNow = effectOf(emitterOf(iEmitter), iEffect))
      showEffectMenu(iEmitter, *pNow);
  };
  header.selected = g_sparkbench->getSelectedEffect() == iEffect;
  // The open state lives in the effect's own toggle field, so each section folds independently. A
  // closed section describes none of its rows.
  if (!m_pLayout->arrowFoldout(sHeader, &effect.toggle, header)) return;
  const std::string& s = effect.name;
  if (s == "TextureAnimator")
    animatorRows(effect, pSelectedGraph);
  else if (s == "Color")
    colorRows(effect);
  else if (s == "Scale")
    scaleRows(effect, pSelectedGraph);
  else if (s == "Velocity")
    velocityRows(effect, pSelectedGraph);
  else if (s == "Cutoff")
    cutoffRows(effect, pSelectedGraph);
  else if (s == "RotationBySpeed")
    rotationBySpeedRows(effect);
  else if (s == "RotationOverTime")
    rotationOverTimeRows(effect, pSelectedGraph, emitter.particleKind == kMeshParticle);
  else if (s == "LifeTimeOverDuration")
    lifeTimeRows(effect, pSelectedGraph);
  else if (s == "Pose")
    poseRows(effect, pSelectedGraph);
}

// The row is highlighted when its graph is the very object open in the graph editor, compared by
// address and not by content. The click passes on the guid only.
void ParticleEffectEditor::graphRow(SparkbenchEffect& effect, const void* pSelectedGraph) {
  const int32_t iEffect = effect.guid;
  m_pLayout->graphButton(
      &effect.graph, [iEffect] { openGraphEditor(iEffect); }, {}, pSelectedGraph == &effect.graph);
}

// Mode 1 shows Animation, FPS, Repeat and Use Graph between Mode and Start; mode 2 shows just
// Mode, Start and End. Hidden fields keep their values, so switching the mode back brings the
// earlier settings into view again.
void ParticleEffectEditor::animatorRows(SparkbenchEffect& effect, const void* pSelectedGraph) {
  WidgetLayout& layout = *m_pLayout;
  auto& e = static_cast<SparkbenchAnimatorEffect&>(effect);
  layout.enumField("Mode", &e.mode, ParticleEnums::kTextureAnimationMode);
  const bool bStill = e.mode == kModeRandomStillFrame;
  if (!bStill) layout.enumField("Animation", &e.animation, ParticleEnums::kTextureSheetLayout);
  if (e.mode == kModeOverTime) {
    layout.intField("FPS", &e.fps, kIntMin, kIntMax);
    layout.checkBox("Repeat", &e.repeat);
  }
  if (!bStill) {
    layout.checkBox("Use Graph", &e.use_graph);
    if (e.use_graph) graphRow(effect, pSelectedGraph);
  }
  layout.intField("Start", &e.start_texture_coords_range, kIntMin, kIntMax);
  layout.intField("End", &e.end_texture_coords_range, kIntMin, kIntMax);
}

void ParticleEffectEditor::colorRows(SparkbenchEffect& effect) {
  // The panel owns a single strip texture, so it is refilled from this effect's gradient whenever
  // the row is described, before the field that displays it by name.
  fillGradientTexture(m_pGradientTexture, effect.gradient);
  const int32_t iEffect = effect.guid;
  const bool bSelected = g_sparkbench->getEditedGradient() == &effect.gradient;
  m_pLayout->gradientField(
      &effect.gradient, kGradientTexture, true, [iEffect] { openGradientEditor(iEffect); }, {}, bSelected);
}

// Max and Min accept negative values, whereas Repeat Time starts at zero and is shown only while
// repeating is on; its value is kept while hidden.
void ParticleEffectEditor::scaleRows(SparkbenchEffect& effect, const void* pSelectedGraph) {
  WidgetLayout& layout = *m_pLayout;
  auto& e = static_cast<SparkbenchScaleEffect&>(effect);
  graphRow(effect, pSelectedGraph);
  layout.enumField("Axis", &e.axis, ParticleEnums::kScaleAxis);
  layout.floatField("Max", &e.max_scale, kMin, kMax);
  layout.floatField("Min", &e.base_scale, kMin, kMax);
  layout.checkBox("Repeat Over Time", &e.repeat);
  if (e.repeat) layout.floatField("Repeat Time", &e.time, 0.0f, kMax);
}

void ParticleEffectEditor::velocityRows(SparkbenchEffect& effect, const void* pSelectedGraph) {
  WidgetLayout& layout = *m_pLayout;
  auto& e = static_cast<SparkbenchVelocityEffect&>(effect);
  graphRow(effect, pSelectedGraph);
  layout.enumField("Axis", &e.axis, ParticleEnums::kEffectAxis);
  layout.floatField("Max", &e.max, kMin, kMax);
  layout.floatField("Min", &e.base, kMin, kMax);
  layout.checkBox("Local", &e.local);
  layout.checkBox("Repeat Over Time", &e.repeat_over_time);
  if (e.repeat_over_time) layout.floatField("Repeat Time", &e.repeat_time, 0.0f, kMax);
}

void ParticleEffectEditor::cutoffRows(SparkbenchEffect& effect, const void* pSelectedGraph) {
  WidgetLayout& layout = *m_pLayout;
  auto& e = static_cast<SparkbenchCutoffEffect&>(effect);
  graphRow(effect, pSelectedGraph);
  // The limits hold for typed values: a file's fade beyond them shows as it is.
  layout.floatField("Fade", &e.fade, 0.0f, 1.0f);
  layout.floatField("Length", &e.length, 0.0f, 1.0f);
  layout.checkBox("Repeat Over Time", &e.repeat);
  if (e.repeat) layout.floatField("Repeat Time", &e.time, 0.0f, kMax);
}

// This kind has no graph row, so it takes no selected graph. All three values are limited to zero
// or more.
void ParticleEffectEditor::rotationBySpeedRows(SparkbenchEffect& effect) {
  WidgetLayout& layout = *m_pLayout;
  auto& e = static_cast<SparkbenchRotationBySpeedEffect&>(effect);
  layout.floatField("Speed", &e.speed, 0.0f, kMax);
  layout.floatField("Range Min", &e.range_min, 0.0f, kMax);
  layout.floatField("Range Max", &e.range_max, 0.0f, kMax);
}

// Axis and Local appear for mesh particles only, matching kindHeaderText(), which names the axis
// only for them. For other kinds the stored values are left alone.
void ParticleEffectEditor::rotationOverTimeRows(SparkbenchEffect& effect, const void* pSelectedGraph,
                                                bool bMesh) {
  WidgetLayout& layout = *m_pLayout;
  auto& e = static_cast<SparkbenchRotationOverTimeEffect&>(effect);
  graphRow(effect, pSelectedGraph);
  if (bMesh) layout.enumField("Axis", &e.axis, ParticleEnums::kEffectAxis);
  layout.floatField("Max", &e.max, kMin, kMax);
  layout.floatField("Min", &e.min, kMin, kMax);
  if (bMesh) layout.checkBox("Local", &e.local);
  layout.checkBox("Repeat Over Time", &e.repeat_over_time);
  if (e.repeat_over_time) layout.floatField("Repeat Time", &e.repeat_time, 0.0f, kMax);
}

void ParticleEffectEditor::lifeTimeRows(SparkbenchEffect& effect, const void* pSelectedGraph) {
  WidgetLayout& layout = *m_pLayout;
  auto& e = static_cast<SparkbenchLifeTimeOverDurationEffect&>(effect);
  graphRow(effect, pSelectedGraph);
  layout.rangeField("Min", &e.min.fValue, 0.0f);
  layout.rangeField("Max", &e.max.fValue, 0.0f);
}

void ParticleEffectEditor::poseRows(SparkbenchEffect& effect, const void* pSelectedGraph) {
  WidgetLayout& layout = *m_pLayout;
  auto& e = static_cast<SparkbenchPoseEffect&>(effect);
  graphRow(effect, pSelectedGraph);
  // The limits 0 and 2 allow three pose indices; the chosen one also appears in the section
  // header, as in "POSE - 2".
  layout.intField("Pose Index", &e.index, 0, 2);
  layout.checkBox("Repeat Over Time", &e.repeat);
  if (e.repeat) layout.floatField("Repeat Time", &e.time, 0.0f, kMax);
}

void ParticleEffectEditor::openGraphEditor(int32_t iEffectGuid) {
  if (g_sparkbench && g_sparkbench->getInterface())
    g_sparkbench->getInterface()->editEffectGraph(iEffectGuid);
}

void ParticleEffectEditor::openGradientEditor(int32_t iEffectGuid) {
  if (g_sparkbench && g_sparkbench->getInterface())
    g_sparkbench->getInterface()->editEffectGradient(iEffectGuid);
}

// The entries capture guids and not the effect, so the tree may outlive it. Whether Paste is
// enabled is decided once, when the tree is built. The cast is there because canPasteSettings() is
// called on a const reference.
EditorMenu::Item ParticleEffectEditor::effectMenuTree(int32_t iEmitterGuid, const SparkbenchEffect& effect) {
  const int32_t iEffect = effect.guid;
  EditorMenu::Item root;
  root.addChild(EditorMenu::Item("Copy", [iEmitterGuid, iEffect] { copyEffect(iEmitterGuid, iEffect); }));
  root.addChild(EditorMenu::Item(
      "Paste", [iEmitterGuid, iEffect] { pasteEffect(iEmitterGuid, iEffect); },
      const_cast<SparkbenchEffect&>(effect).canPasteSettings()));
  root.addSeparator();
  root.addChild(EditorMenu::Item("Delete Effect", [iEffect] {
    if (g_sparkbench) deleteEffect(g_sparkbench->getSelectedEmitter(), iEffect);
  }));
  return root;
}

void ParticleEffectEditor::showEffectMenu(int32_t iEmitterGuid, const SparkbenchEffect& effect) {
  showAtMouse(effectMenuTree(iEmitterGuid, effect));
}

// For a debris particle with a Color effect, this gives six entries with Color disabled and no
// separator; for other particle kinds, three more follow a separator. Kinds already present are
// disabled, not left out, so the order stays the same.
EditorMenu::Item ParticleEffectEditor::addEffectMenuTree(int32_t iEmitterGuid, int32_t iParticleKind,
                                                         const EffectPresence& presence) {
  EditorMenu::Item root;
  auto entry = [&root, iEmitterGuid](const char* szKind, bool bEnabled) {
    // The kind string is both the entry's label and the name given to newEffect(), so it must
    // match the names compared in section() exactly. The copy lets the click handler own its text.
    const std::string sKind = szKind;
    root.addChild(EditorMenu::Item(
        sKind, [iEmitterGuid, sKind] { addEffect(iEmitterGuid, sKind); }, bEnabled));
  };
  entry("Color", !presence.bColor);
  entry("TextureAnimator", !presence.bTextureAnimator);
  entry("Scale", true);
  entry("Pose", true);
  entry("Cutoff", true);
  entry("LifeTimeOverDuration", !presence.bLifeTimeOverDuration);
  // Debris flies by its own physics: no velocity or rotation curves.
  if (iParticleKind != kDebrisParticle) {
    root.addSeparator();
    entry("Velocity", true);
    entry("RotationBySpeed", !presence.bRotationBySpeed);
    entry("RotationOverTime", true);
  }
  return root;
}

void ParticleEffectEditor::showAddEffectMenu(int32_t iEmitterGuid, int32_t iParticleKind,
                                             const EffectPresence& presence) {
  showAtMouse(addEffectMenuTree(iEmitterGuid, iParticleKind, presence));
}

void ParticleEffectEditor::addEffect(int32_t iEmitterGuid, const std::string& sKind) {
  if (g_sparkbench == nullptr || g_sparkbench->getDocument() == nullptr) return;
  int32_t iGuid = -1;
  // When the document refuses the new effect, the selection stays as it was and no edit is noted.
  // iGuid is used only after success.
  if (!g_sparkbench->getDocument()->newEffect(iEmitterGuid, sKind, iGuid)) return;
  g_sparkbench->setSelectedEffect(iGuid);
  g_sparkbench->notifyEdited();
}

void ParticleEffectEditor::deleteEffect(int32_t iEmitterGuid, int32_t iEffectGuid) {
  EmitterData* pEmitter = emitterOf(iEmitterGuid);
  if (pEmitter == nullptr) return;
  auto& effects = pEmitter->effects;
  for (auto it = effects.begin(); it != effects.end(); ++it) {
    if (*it && (*it)->guid == iEffectGuid) {
      // Erasing destroys the effect, as the list owns it, and invalidates the iterator, so the
      // loop must stop here. Pointers to its graph or gradient are no longer valid afterwards.
      effects.erase(it);
      break;
    }
  }
  g_sparkbench->notifyEdited();
}

// Does nothing when the emitter or the effect no longer exists. Unlike pasteEffect(), it notes no
// edit.
void ParticleEffectEditor::copyEffect(int32_t iEmitterGuid, int32_t iEffectGuid) {
  if (SparkbenchEffect* pEffect = effectOf(emitterOf(iEmitterGuid), iEffectGuid)) pEffect->copySettings();
}

void ParticleEffectEditor::pasteEffect(int32_t iEmitterGuid, int32_t iEffectGuid) {
  if (SparkbenchEffect* pEffect = effectOf(emitterOf(iEmitterGuid), iEffectGuid)) pEffect->pasteSettings();
  if (g_sparkbench) g_sparkbench->notifyEdited();
}
