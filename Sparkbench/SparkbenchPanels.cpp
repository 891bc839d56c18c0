// The system panel (the system's settings and the emitter list with its context menu) and the
// emitter panel (nine foldable sections of the selected emitter), re-described on every rebuild.
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "Sparkbench/ParticleSystemData.h"
#include "Sparkbench/Sparkbench.h"
#include "Sparkbench/SparkbenchInterface.h"

#include <MyGUI.h>
#include <xxhash.h>

#include <algorithm>
#include <limits>

namespace {

constexpr float kMax = std::numeric_limits<float>::max();
// numeric_limits<float>::min() is the smallest positive normal value, not the most negative one,
// so the unbounded lower limit is the negated maximum. For int32_t, min() really is the lowest
// value.
constexpr float kMin = -std::numeric_limits<float>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// Leaves a colour on the layout for the widget described next. Call it directly before that
// widget, since another one placed in between would come first.
void setNextColour(WidgetLayout& layout, float r, float g, float b) {
  layout.nextColourSet = true;
  layout.nextColour[0] = r;
  layout.nextColour[1] = g;
  layout.nextColour[2] = b;
}

// Copies one section's fields between emitters: the section's copy and paste move exactly these.
using SectionCopy = void (*)(EmitterData& to, const EmitterData& from);

// Pasting this section also renames the target emitter. The category is moved for a sub-emitter
// too, although its panel shows no row for it.
void copyEditor(EmitterData& to, const EmitterData& from) {
  to.name = from.name;
  to.category = from.category;
  to.editorColor = from.editorColor;
}
void copyEngineParameters(EmitterData& to, const EmitterData& from) {
  to.renderableParameter = from.renderableParameter;
  to.colorParameter = from.colorParameter;
  to.scaleParameter = from.scaleParameter;
  to.colorFraction = from.colorFraction;
}
// Moves the billboard and the mesh settings together with the kind, whichever kind is selected, so
// a paste can change values whose rows are not on show at the moment.
void copyParticle(EmitterData& to, const EmitterData& from) {
  to.particleKind = from.particleKind;
  to.minQuality = from.minQuality;
  to.billboardType = from.billboardType;
  to.meshType = from.meshType;
  to.defaultParticleSize = from.defaultParticleSize;
  to.meshSize = from.meshSize;
  to.zOffset = from.zOffset;
  to.softParticlesBias = from.softParticlesBias;
  to.sortOffset = from.sortOffset;
}
// Covers each source the material rows can offer: texture, mesh file, renderable and shape uuid.
// The particle kind belongs to copyParticle, so pasting a material between emitters of different
// kinds fills fields that the target's panel may not show. A field added to materialSection or
// colourRows has to be added here as well, or copy and paste will leave it behind.
void copyMaterial(EmitterData& to, const EmitterData& from) {
  to.billboardOrigin = from.billboardOrigin;
  to.sceneBlend = from.sceneBlend;
  to.startColorMode = from.startColorMode;
  to.gradient = from.gradient;
  to.color = from.color;
  to.diffuse = from.diffuse;
  to.mesh = from.mesh;
  to.renderable = from.renderable;
  to.collisionMesh = from.collisionMesh;
  to.shapeUuid = from.shapeUuid;
  to.shapeSize = from.shapeSize;
  to.material = from.material;
  to.meshDiffuse = from.meshDiffuse;
  to.normalMap = from.normalMap;
  to.asgMap = from.asgMap;
  to.aoMap = from.aoMap;
  to.glowStrength = from.glowStrength;
  to.glowExposure = from.glowExposure;
  to.normalRange = from.normalRange;
  to.mass = from.mass;
  to.alpha = from.alpha;
  to.shadows = from.shadows;
  to.normal = from.normal;
  to.glow = from.glow;
  to.tileRows = from.tileRows;
  to.tileColumns = from.tileColumns;
}
// subEmit and inheritVelocity are copied even between root emitters, where they have no rows.
// isSubEmitter is left out because it describes the emitter's place in the tree, and a paste must
// not change that.
void copyEmission(EmitterData& to, const EmitterData& from) {
  to.maxParticles = from.maxParticles;
  to.emissionRate = from.emissionRate;
  to.timeToLive = from.timeToLive;
  to.keepLocal = from.keepLocal;
  to.inheritVelocity = from.inheritVelocity;
  to.subEmit = from.subEmit;
  to.emissionMode = from.emissionMode;
  to.duration = from.duration;
  to.delay = from.delay;
  to.repeatDelay = from.repeatDelay;
  to.spawnChance = from.spawnChance;
}
// Carries the dimensions of all shapes and not just those of the selected one, so choosing another
// shape after a paste brings up the source's values for it.
void copyShape(EmitterData& to, const EmitterData& from) {
  to.shape = from.shape;
  to.surface = from.surface;
  to.boxSize = from.boxSize;
  to.radius = from.radius;
  to.circleAngle = from.circleAngle;
  to.sphereRadius = from.sphereRadius;
  to.coneRadius = from.coneRadius;
  to.coneAngle = from.coneAngle;
  to.cylinderRadiusStart = from.cylinderRadiusStart;
  to.cylinderRadiusEnd = from.cylinderRadiusEnd;
  to.cylinderHeight = from.cylinderHeight;
  to.emissionMesh = from.emissionMesh;
  to.emissionMeshScale = from.emissionMeshScale;
  to.randomSpawnRadius = from.randomSpawnRadius;
  to.position = from.position;
  to.shapeRotation = from.shapeRotation;
}
void copyCollision(EmitterData& to, const EmitterData& from) {
  to.collision = from.collision;
  to.bounce = from.bounce;
  to.lifetimeLoss = from.lifetimeLoss;
}
// Friction, force and wind are moved for debris too, though velocitySection ends before their rows
// for that kind.
void copyVelocity(EmitterData& to, const EmitterData& from) {
  to.velocity = from.velocity;
  to.angle = from.angle;
  to.friction = from.friction;
  to.forceVector = from.forceVector;
  to.directionType = from.directionType;
  to.direction = from.direction;
  to.wind = from.wind;
}
void copyVariation(EmitterData& to, const EmitterData& from) {
  to.width = from.width;
  to.height = from.height;
  to.depth = from.depth;
  to.rotation = from.rotation;
  to.rotationSpeed = from.rotationSpeed;
  to.rotationAxis = from.rotationAxis;
}

// One clipboard per section, by fold index, for the life of the process.
std::unique_ptr<EmitterData>& sectionClipboard(size_t uFold) {
  static std::array<std::unique_ptr<EmitterData>, Fold_Count> s_arrClipboards;
  return s_arrClipboards[uFold];
}

// Opens at the mouse position. An empty menu, or a missing menu instance, shows nothing. The
// callbacks inside the items run later, so they must capture values and not references to the
// locals of whoever built the menu.
void showMenu(const EditorMenu::Item& root) {
  EditorContextMenu* pMenu = EditorContextMenu::getInstance();
  if (pMenu == nullptr || root.children.empty()) return;
  const MyGUI::IntPoint mouse = MyGUI::InputManager::getInstance().getMousePosition();
  pMenu->show(mouse.left, mouse.top, root, nullptr);
}

// The section's menu names its emitter by guid: a menu left open over an undo, redo, reload or another
// file finds no emitter of that guid (every read gives new ones) and does nothing.
EmitterData* liveEmitter(int32_t iGuid) {
  if (g_sparkbench == nullptr || g_sparkbench->getDocument() == nullptr) return nullptr;
  SystemData* pSystem = g_sparkbench->getDocument()->getSystem();
  return pSystem ? findEmitterByGuid(pSystem->emitters, iGuid) : nullptr;
}

// One menu serves all sections: the fold index picks the clipboard and fnCopy says which fields
// move. Both must belong to the same section, since fnCopy is used for filling the clipboard as
// well as for reading it.
void showSectionMenu(int32_t iGuid, size_t uFold, SectionCopy fnCopy) {
  EditorMenu::Item root;
  root.addChild(EditorMenu::Item("Copy", [iGuid, uFold, fnCopy] {
    EmitterData* pEmitter = liveEmitter(iGuid);
    if (pEmitter == nullptr) return;
    // A fresh EmitterData in which only this section's fields are filled, the rest keeping their
    // initial values. It goes into the slot after the copy is complete and replaces the earlier
    // one.
    auto pCopy = std::make_unique<EmitterData>();
    fnCopy(*pCopy, *pEmitter);
    sectionClipboard(uFold) = std::move(pCopy);
  }));
  root.addChild(EditorMenu::Item(
      "Paste",
      [iGuid, uFold, fnCopy] {
        EmitterData* pEmitter = liveEmitter(iGuid);
        // The clipboard is tested again when the item runs. The flag passed as the last argument
        // of this item only records whether there was something to paste when the menu was built.
        if (pEmitter == nullptr || !sectionClipboard(uFold)) return;
        fnCopy(*pEmitter, *sectionClipboard(uFold));
        if (g_sparkbench) g_sparkbench->notifyEdited();
      },
      sectionClipboard(uFold) != nullptr));
  showMenu(root);
}

bool isBillboard(const EmitterData& e) {
  return e.particleKind == ParticleEnums::kParticleKind.at("billboard");
}
bool isMesh(const EmitterData& e) { return e.particleKind == ParticleEnums::kParticleKind.at("mesh"); }
bool isDebris(const EmitterData& e) { return e.particleKind == ParticleEnums::kParticleKind.at("debris"); }
// A name missing from the table gives -1 and not an error, so a comparison against it is false
// unless the field itself holds -1.
int32_t enumValue(const EnumNameTable& table, const char* szName) {
  const auto found = table.find(szName);
  return found != table.end() ? found->second : -1;
}

} // namespace

// Gives the layout the address of the fold flag, so a click changes the same array that the saved
// layout reads and writes. The result tells the caller whether to describe the section's rows;
// fnMenu runs on a secondary click on the header.
bool SparkbenchInterface::sectionFoldout(const char* szLabel, size_t uFold, std::function<void()> fnMenu) {
  WidgetLayout::ButtonOptions options;
  options.onSecondaryClick = std::move(fnMenu);
  return m_pPropertiesList->arrowFoldout(szLabel, &m_arrFoldStates[uFold], options);
}

// Describes the whole list between begin and end. A null system still goes through both, which
// leaves the panel empty instead of showing the rows of the previous system.
void SparkbenchInterface::systemPanel(SystemData* pSystem) {
  WidgetLayout& layout = *m_pEmitterList;
  layout.begin();
  if (pSystem != nullptr) {
    // Widget ids start from the system's serial, so the same label in a system with another serial
    // gets another id and is not taken for the old widget.
    layout.idSeed = XXH3_64bits(&pSystem->serial, sizeof(pSystem->serial));
    if (layout.foldout("SYSTEM", &m_arrFoldStates[Fold_System])) {
      layout.enumField("Min Quality Level", &pSystem->minQuality, ParticleEnums::kQualityLevel);
      layout.floatField("Scale", &pSystem->scale, kMin, kMax);
      layout.floatField("Scale Velocity", &pSystem->scaleVelocity, kMin, kMax);
      layout.floatField("Scale Time", &pSystem->scaleTime, kMin, kMax);
    }
    if (layout.foldout("EMITTER", &m_arrFoldStates[Fold_Emitter])) {
      // Sorts pointers and not the emitters, so grouping by category on screen leaves the
      // document's own order alone. Sub-emitters are not in this vector; addEmitterRow reaches
      // them through their parent.
      std::vector<EmitterData*> vecSorted;
      for (EmitterData& emitter : pSystem->emitters)
        vecSorted.push_back(&emitter);
      std::sort(vecSorted.begin(), vecSorted.end(),
                [](const EmitterData* a, const EmitterData* b) { return a->category < b->category; });
      // Emitter names can repeat and the eye buttons have an empty label, so the rows are told
      // apart by their idKey and not by label. Labels count again after the loop, where the fixed
      // "Add Emitter" button needs them.
      layout.hashLabels = false;
      const std::string* pLastHeader = nullptr;
      static const std::string s_sNone;
      // Starting from an empty string means that emitters without a category, which sort first,
      // get no header. Categories "", "fire", "fire", "smoke" give a header before the second row
      // and one before the fourth. The comparison relies on the sort: unsorted, a category could
      // get several headers.
      pLastHeader = &s_sNone;
      for (EmitterData* pEmitter : vecSorted) {
        if (pEmitter->category != *pLastHeader) {
          // The header's id comes from the category text, so it stays the same when another
          // emitter becomes the first of its group. nextId has to be set directly before the
          // widget it is meant for.
          layout.nextId =
              XXH3_64bits_withSeed(pEmitter->category.data(), pEmitter->category.size(), layout.idSeed);
          layout.sectionHeader(&pEmitter->category, pEmitter->category);
          pLastHeader = &pEmitter->category;
        }
        addEmitterRow(*pEmitter);
      }
      layout.hashLabels = true;
      if (!pSystem->emitters.empty()) layout.separator(&pSystem->emitters);
      Sparkbench* pApp = m_pApp;
      WidgetLayout::ButtonOptions add;
      add.onClick = [pApp] { pApp->addRootEmitter(); };
      layout.button("Add Emitter", add);
    }
  }
  layout.end();
}

// Describes one row, a name button and an eye button, and then calls itself for the sub-emitters,
// in their stored order. It writes to the layout that systemPanel has begun, so it is only of use
// between that begin and end.
void SparkbenchInterface::addEmitterRow(EmitterData& emitter) {
  WidgetLayout& layout = *m_pEmitterList;
  Sparkbench* pApp = m_pApp;
  const int32_t iGuid = emitter.guid;
  setNextColour(layout, emitter.editorColor.r, emitter.editorColor.g, emitter.editorColor.b);
  WidgetLayout::ButtonOptions name;
  name.idKey = &emitter;
  // Captures the guid and not the emitter, so the click selects by identity even if the emitters
  // have moved in memory since the row was described. The rebuild brings the emitter panel and the
  // row highlight in line with the new selection.
  name.onClick = [pApp, iGuid] {
    pApp->setSelectedEmitter(iGuid);
    pApp->requestRebuild();
  };
  name.onSecondaryClick = [this, iGuid] { showEmitterMenu(iGuid); };
  // Leaves room for the eye button, 24 wide, and two spacings. With a width of 300, an indent of
  // 16 and a spacing of 4, the name gets 300 - 16 - (8 + 24) = 252, so rows at any depth end at
  // the same right edge.
  name.options = {true, float(layout.getWidth() - layout.indent - (2 * layout.spacing + 24))};
  name.selected = iGuid == pApp->getSelectedEmitter();
  name.sameLine = true;
  layout.button(emitter.name, name);
  if (emitter.hidden)
    setNextColour(layout, 1.0f, 0.3f, 0.3f);
  else
    setNextColour(layout, 0.3f, 1.0f, 0.3f);
  WidgetLayout::ButtonOptions eye;
  eye.idKey = &emitter.hidden;
  eye.icon = emitter.hidden ? "ed_icon_hide.png" : "ed_icon_show.png";
  eye.options = {true, 24.0f};
  // This handler holds the address of the flag and not a guid, so it is valid only while the
  // emitter stays where it was when the row was described. Code that moves or frees emitters has
  // to rebuild the list before the button can be used again.
  bool* pHidden = &emitter.hidden;
  eye.onClick = [pApp, pHidden] {
    *pHidden = !*pHidden;
    pApp->notifyEdited();
  };
  layout.button("", eye);
  for (EmitterData& sub : emitter.subEmitters) {
    // The indent is shared by the whole layout, so it is put back after each child. A child of a
    // child stands 32 further in than its root, and its name button is narrower by the same
    // amount.
    layout.indent += 16;
    addEmitterRow(sub);
    layout.indent -= 16;
  }
}

// A secondary click selects the emitter before the menu opens, so the panel shows the one the menu
// will act on. The items carry the guid, and the application's methods find the emitter from it
// when an item is chosen.
void SparkbenchInterface::showEmitterMenu(int32_t iGuid) {
  Sparkbench* pApp = m_pApp;
  const EmitterData* pEmitter = liveEmitter(iGuid);
  if (pEmitter == nullptr) return;
  pApp->setSelectedEmitter(iGuid);
  pApp->requestRebuild();
  EditorMenu::Item root;
  root.addChild(EditorMenu::Item("Move Up", [pApp, iGuid] { pApp->moveEmitter(iGuid, true); }));
  root.addChild(EditorMenu::Item("Move Down", [pApp, iGuid] { pApp->moveEmitter(iGuid, false); }));
  root.addSeparator();
  // Copy and Paste Add are offered for root emitters only; a sub-emitter can still be duplicated,
  // moved or given children of its own.
  if (!pEmitter->isSubEmitter) {
    root.addChild(EditorMenu::Item("Copy", [pApp, iGuid] { pApp->copyEmitter(iGuid); }));
    const Json::Value& clip = emitterClipboard();
    // Null, [] and {} all count as nothing to paste and disable the item. The type is tested
    // before empty(), so that the test for emptiness applies to containers alone.
    const bool bFull = !clip.isNull() && !((clip.isArray() || clip.isObject()) && clip.empty());
    root.addChild(EditorMenu::Item(
        "Paste Add", [pApp] { pApp->pasteEmitter(); }, bFull));
  }
  root.addChild(EditorMenu::Item("Duplicate", [pApp, iGuid] { pApp->duplicateEmitter(iGuid); }));
  root.addChild(EditorMenu::Item("Add Sub-Emitter", [pApp, iGuid] { pApp->addSubEmitter(iGuid); }));
  root.addSeparator();
  root.addChild(EditorMenu::Item("Delete Emitter", [pApp, iGuid] { pApp->deleteEmitter(iGuid); }));
  showMenu(root);
}

// Fills the properties list for one emitter by walking a table of sections. Unlike systemPanel it
// leaves begin and end of its layout to the caller. The rows hold pointers into the emitter, so it
// has to stay in place while they are in use.
void SparkbenchInterface::emitterPanel(SystemData& system, EmitterData& emitter) {
  WidgetLayout& layout = *m_pPropertiesList;
  m_pEmitterWindow->setCaption("Emitter - " + emitter.name);
  const uint64_t uSystemSeed = XXH3_64bits(&system.serial, sizeof(system.serial));
  const EmitterData* pAddress = &emitter;
  const uint64_t uAddressSeed = XXH3_64bits_withSeed(&pAddress, sizeof(pAddress), uSystemSeed);
  // The seed chains the system's serial, the emitter's address and its guid. A change in any one
  // of them gives all rows new ids, for instance when the same guid sits at a new address after
  // the emitter list has grown, so a field does not carry over state that belonged to another
  // emitter.
  layout.idSeed = XXH3_64bits_withSeed(&emitter.guid, sizeof(emitter.guid), uAddressSeed);
  struct Section {
    const char* szLabel;
    size_t uFold;
    SectionCopy fnCopy;
    void (SparkbenchInterface::*fnRows)(EmitterData&);
  };
  // The table's order is the order on screen; the fold index only picks the flag and the
  // clipboard. A new section needs a fold index below Fold_Count, a copy function and a rows
  // method here, and an entry in the layout's key table if its open state is to be saved.
  static const Section s_arrSections[] = {
      {"EDITOR", Fold_Editor, copyEditor, &SparkbenchInterface::editorSection},
      {"ENGINE PARAMETERS", Fold_EngineParameters, copyEngineParameters, nullptr},
      {"PARTICLE", Fold_Particle, copyParticle, &SparkbenchInterface::particleSection},
      {"MATERIAL", Fold_Material, copyMaterial, &SparkbenchInterface::materialSection},
      {"EMISSION", Fold_Emission, copyEmission, &SparkbenchInterface::emissionSection},
      {"VELOCITY", Fold_Velocity, copyVelocity, &SparkbenchInterface::velocitySection},
      {"VARIATION", Fold_Variation, copyVariation, &SparkbenchInterface::variationSection},
      {"SHAPE", Fold_Shape, copyShape, &SparkbenchInterface::shapeSection},
      {"COLLISION", Fold_Collision, copyCollision, &SparkbenchInterface::collisionSection},
  };
  for (const Section& section : s_arrSections) {
    const size_t uFold = section.uFold;
    const SectionCopy fnCopy = section.fnCopy;
    const int32_t iGuid = emitter.guid;
    // The menu callback outlives this loop, so it captures plain copies of the guid, the index and
    // the function pointer. A closed section describes no rows, but its header and its menu still
    // work.
    if (!sectionFoldout(section.szLabel, uFold,
                        [iGuid, uFold, fnCopy] { showSectionMenu(iGuid, uFold, fnCopy); }))
      continue;
    // A null fnRows marks the one section whose rows are written out below. A second entry with a
    // null pointer would get these same engine parameter rows.
    if (section.fnRows != nullptr) {
      (this->*section.fnRows)(emitter);
      continue;
    }
    layout.checkBox("Renderable", &emitter.renderableParameter);
    layout.checkBox("Color", &emitter.colorParameter);
    if (emitter.colorParameter) layout.floatField("Fraction", &emitter.colorFraction, 0.0f, 1.0f);
    layout.checkBox("Scale", &emitter.scaleParameter);
  }
}

void SparkbenchInterface::editorSection(EmitterData& emitter) {
  WidgetLayout& layout = *m_pPropertiesList;
  layout.textField("Name", &emitter.name);
  if (!emitter.isSubEmitter) layout.textField("Category", &emitter.category);
  // The number 1 marks the editor colour as the picker's target and 2, in colourRows, the base
  // colour. The number given to pickColour and the one compared here must agree, or the field
  // would not show itself as the one being edited.
  layout.colourField(
      "Lable Color", &emitter.editorColor.r, [this] { pickColour(1); }, {}, m_pApp->getColorTarget() == 1);
}

// Debris gets just the first two rows, as it is neither billboard nor mesh. The kind is read after
// its own field has been described, and the rows of the other kind keep their values in the
// emitter while hidden.
void SparkbenchInterface::particleSection(EmitterData& emitter) {
  WidgetLayout& layout = *m_pPropertiesList;
  layout.enumField("Type", &emitter.particleKind, ParticleEnums::kParticleKind);
  layout.enumField("Min Quality Level", &emitter.minQuality, ParticleEnums::kQualityLevel);
  if (isBillboard(emitter)) {
    layout.enumField("Billboard Type", &emitter.billboardType, ParticleEnums::kBillboardType);
    // Two fields of this section and one in SHAPE are labelled "Size" under the same seed, so each
    // gets an id from a text of its own. The number is the length of that text (13 for
    // "billboardSize") and has to change with it.
    layout.nextId = XXH3_64bits_withSeed("billboardSize", 13, layout.idSeed);
    layout.float2Field("Size", &emitter.defaultParticleSize.x);
    layout.floatField("Z Offset", &emitter.zOffset, kMin, kMax);
    layout.intField("Edge Softness", &emitter.softParticlesBias, 0, kIntMax);
    layout.floatField("Sort Offset", &emitter.sortOffset, kMin, kMax);
  } else if (isMesh(emitter)) {
    layout.enumField("Mesh Type", &emitter.meshType, ParticleEnums::kMeshType);
    layout.nextId = XXH3_64bits_withSeed("meshSize", 8, layout.idSeed);
    layout.float3Field("Size", &emitter.meshSize.x, kMin);
  }
}

// For mesh and debris, the rows depend on which source is filled in. A uuid alone shows only the
// uuid; a renderable alone shows only the renderable; both show both, so either can be cleared;
// neither shows both and, for a mesh, the FBX file with its material and maps as well. Other kinds
// get the texture rows.
void SparkbenchInterface::materialSection(EmitterData& emitter) {
  WidgetLayout& layout = *m_pPropertiesList;
  bool bTiles = false;
  if (isMesh(emitter) || isDebris(emitter)) {
    const bool bRenderable = !emitter.renderable.empty();
    const bool bUuid = !emitter.shapeUuid.empty();
    bool bDone = false;
    if (bUuid || !bRenderable) {
      layout.nextId = XXH3_64bits_withSeed("__Mesh_ShapeUuid__", 18, layout.idSeed);
      layout.textField("Shape Uuid", &emitter.shapeUuid);
      if (isDebris(emitter) && bUuid) layout.int3Field("Shape Size", &emitter.shapeSize.x, kIntMin, kIntMax);
      // True only for a uuid without a renderable, the one case in which the second half is
      // skipped.
      bDone = !bRenderable && bUuid;
    }
    if (!bDone) {
      layout.nextId = XXH3_64bits_withSeed("__Mesh_Renderable__", 19, layout.idSeed);
      layout.fileField("Renderable", "Select Renderable", "Renderable (*.rend)", &emitter.renderable);
      if (isDebris(emitter) && bRenderable) {
        layout.nextId = XXH3_64bits_withSeed("__Debris_Collision__", 20, layout.idSeed);
        layout.fileField("Collision", "Select Collision", "FBX (*.fbx)", &emitter.collisionMesh);
        layout.floatField("Mass", &emitter.mass, 0.0f, 10000.0f);
      }
      if (isMesh(emitter) && !bRenderable && !bUuid) {
        layout.fileField("Mesh", "Select Mesh", "FBX (*.fbx)", &emitter.mesh);
        // The field stores an index into the material names, with -1 under a blank entry for no
        // material. Two names give the values -1, 0 and 1, so the stored number depends on the
        // order of that list.
        std::vector<std::pair<std::string, int32_t>> vecMaterials{{"", -1}};
        const std::vector<std::string>& vecNames = m_pApp->getMaterialNames();
        for (size_t i = 0; i < vecNames.size(); ++i)
          vecMaterials.emplace_back(vecNames[i], int32_t(i));
        layout.enumField("Material Name", &emitter.material, vecMaterials);
        static const std::string s_arrDisplayIds[4] = {"DIFFUSE_DISPLAY_ID", "NORMAL_MAP_DISPLAY_ID",
                                                       "ASG_MAP_DISPLAY_ID", "AO_MAP_DISPLAY_ID"};
        // Entry i here is drawn with display id i from the array above, so the two lists must keep
        // the same order, or a preview would appear under another map's id.
        const struct {
          const char* szLabel;
          const char* szTitle;
          std::string* pPath;
        } arrMaps[4] = {{"Diffuse", "Select Diffuse Texture", &emitter.meshDiffuse},
                        {"Normal Map", "Select Normal Map", &emitter.normalMap},
                        {"ASG Map", "Select ASG Map", &emitter.asgMap},
                        {"AO Map", "Select AO Map", &emitter.aoMap}};
        for (size_t i = 0; i < 4; ++i) {
          layout.textureView(s_arrDisplayIds[i], previewTexture(*arrMaps[i].pPath));
          layout.fileField(arrMaps[i].szLabel, arrMaps[i].szTitle, "TGA (*.tga)", arrMaps[i].pPath);
        }
        bTiles = true;
      }
    }
  } else {
    static const std::string s_sTextureDisplayId = "TEXTURE_DISPLAY_ID";
    layout.textureView(s_sTextureDisplayId, previewTexture(emitter.diffuse));
    layout.fileField("Texture", "Select Texture", "TGA (*.tga)", &emitter.diffuse);
    // Normal mapping is offered once a texture is chosen, and its range once it is switched on.
    // Clearing the texture hides both rows but does not reset their values.
    if (!emitter.diffuse.empty()) {
      layout.checkBox("Normal Mapped", &emitter.normal);
      if (emitter.normal) layout.floatField("Normal Range", &emitter.normalRange, 0.0f, 1.0f);
    }
    layout.enumField("Origin", &emitter.billboardOrigin, ParticleEnums::kBillboardOrigin);
    layout.enumField("Blend Mode", &emitter.sceneBlend, ParticleEnums::kSceneBlend);
    bTiles = true;
  }
  if (bTiles) {
    // int2Field receives the address of tileRows alone and edits two integers from there, so
    // tileColumns must follow it directly. The assertion stops the build if a member is ever put
    // between them.
    static_assert(offsetof(EmitterData, tileColumns) == offsetof(EmitterData, tileRows) + sizeof(int32_t));
    layout.int2Field("Tiles", &emitter.tileRows, kIntMin, kIntMax);
  }
  colourRows(emitter, bTiles);
}

// bTilesShown comes from materialSection and is true for a mesh only when it has neither uuid nor
// renderable, so Alpha appears just for meshes built from an FBX file. A start colour mode other
// than solid and random adds no colour row.
void SparkbenchInterface::colourRows(EmitterData& emitter, bool bTilesShown) {
  WidgetLayout& layout = *m_pPropertiesList;
  layout.enumField("Start Color", &emitter.startColorMode, ParticleEnums::kStartColorMode);
  if (emitter.startColorMode == enumValue(ParticleEnums::kStartColorMode, "solid"))
    layout.colourField(
        "Base Color", &emitter.color.r, [this] { pickColour(2); }, {}, m_pApp->getColorTarget() == 2);
  else if (emitter.startColorMode == enumValue(ParticleEnums::kStartColorMode, "random")) {
    // The texture is filled from this emitter's gradient before the field below refers to it by
    // name. It is a single texture reused for whichever emitter is shown, so without this step the
    // preview could still show the previous one's colours.
    fillGradientTexture(m_pStartGradient, emitter.gradient);
    layout.nextId = XXH3_64bits_withSeed(kStartGradientTexture, 19, layout.idSeed);
    layout.gradientField(
        &emitter.gradient, kStartGradientTexture, false, [this] { editStartGradient(); }, {},
        m_pApp->getGradientTarget() == 1);
  }
  if (isBillboard(emitter)) {
    // Shadows depends on the blend mode chosen in materialSection. With another mode the row
    // disappears, while the flag keeps its last value.
    if (emitter.sceneBlend == enumValue(ParticleEnums::kSceneBlend, "alpha_blend"))
      layout.checkBox("Shadows", &emitter.shadows);
    layout.checkBox("Glow", &emitter.glow);
    if (emitter.glow) {
      layout.indent += 16;
      layout.floatField("Glow Strength", &emitter.glowStrength, 0.0f, 1.0f);
      layout.rangeField("Glow Exposure", &emitter.glowExposure.fValue, 0.0f);
      layout.indent -= 16;
    }
  }
  if (isMesh(emitter) && bTilesShown) layout.checkBox("Alpha", &emitter.alpha);
}

// The first two rows need a parent emitter and so appear for sub-emitters only. The later rows
// depend on the emission mode: Duration for default and burst, Repeat Delay for burst alone.
void SparkbenchInterface::emissionSection(EmitterData& emitter) {
  WidgetLayout& layout = *m_pPropertiesList;
  if (emitter.isSubEmitter) {
    layout.enumField("Emit on", &emitter.subEmit, ParticleEnums::kSubEmitTrigger);
    layout.checkBox("Inherit velocity", &emitter.inheritVelocity);
  }
  layout.intField("Max Particles", &emitter.maxParticles, kIntMin, kIntMax);
  layout.floatField("Particles/Sec", &emitter.emissionRate, 0.0f, kMax);
  // Tints the Life time row red when the emitter has an effect of this name. The colour applies to
  // the next widget, so no row may be put between this line and the field.
  if (hasEffectNamed(&emitter, "LifeTimeOverDuration")) setNextColour(layout, 1.0f, 0.32f, 0.32f);
  layout.rangeField("Life time", &emitter.timeToLive.fValue, kMin);
  if (!isDebris(emitter)) layout.checkBox("Local", &emitter.keepLocal);
  layout.enumField("Emission Mode", &emitter.emissionMode, ParticleEnums::kEmissionMode);
  const bool bLoop = emitter.emissionMode == enumValue(ParticleEnums::kEmissionMode, "loop");
  const bool bBurst = emitter.emissionMode == enumValue(ParticleEnums::kEmissionMode, "burst");
  // The lower bound of 0.001 keeps the duration above zero. In loop mode the row is left out and
  // the stored duration is not touched.
  if (emitter.emissionMode == enumValue(ParticleEnums::kEmissionMode, "default") || bBurst)
    layout.floatField("Duration", &emitter.duration, 0.001f, kMax);
  // Only a looping emitter may have a negative delay: the lower bound is -kMax for loop and 0 for
  // the other modes.
  layout.floatField("Delay", &emitter.delay, bLoop ? kMin : 0.0f, kMax);
  if (bBurst) layout.floatField("Repeat Delay", &emitter.repeatDelay, 0.0f, kMax);
  // A slider over 0..1; a typed value outside it is clamped.
  layout.rangedFloatField("Spawn Chance", &emitter.spawnChance, 0.0f, 1.0f, 0.0f, 1.0f);
}

// Debris stops after Spread. For the other kinds friction, gravity and wind follow, with gravity
// going through gizmoRow, as the shape's position and rotation do, because it is tied to a gizmo
// as well as to its three numbers.
void SparkbenchInterface::velocitySection(EmitterData& emitter) {
  WidgetLayout& layout = *m_pPropertiesList;
  layout.enumField("Direction", &emitter.directionType, ParticleEnums::kDirectionType);
  if (emitter.directionType == enumValue(ParticleEnums::kDirectionType, "constant"))
    layout.float3Field("Constant", &emitter.direction.x, kMin);
  layout.rangeField("Velocity", &emitter.velocity.fValue, kMin);
  layout.rangeField("Spread", &emitter.angle.fValue, kMin);
  if (isDebris(emitter)) return;
  layout.rangeField("Friction", &emitter.friction.fValue, kMin);
  gizmoRow(GizmoRow::Gravity, emitter, &emitter.forceVector.x);
  layout.rangeField("Wind Influence", &emitter.wind.fValue, kMin);
}

void SparkbenchInterface::variationSection(EmitterData& emitter) {
  WidgetLayout& layout = *m_pPropertiesList;
  // Mesh and debris particles have a third dimension, so they get Depth and a rotation axis. For a
  // billboard both rows are left out and their stored values stay as they are.
  const bool bSolid = isMesh(emitter) || isDebris(emitter);
  layout.rangeField("Width", &emitter.width.fValue, kMin);
  layout.rangeField("Height", &emitter.height.fValue, kMin);
  if (bSolid) layout.rangeField("Depth", &emitter.depth.fValue, kMin);
  layout.rangeField("Rotation", &emitter.rotation.fValue, kMin);
  // Works like the tint in emissionSection, here for the Rotation Speed row, and must likewise
  // stand directly before its field.
  if (hasEffectNamed(&emitter, "RotationBySpeed")) setNextColour(layout, 1.0f, 0.32f, 0.32f);
  layout.rangeField("Rotation Speed", &emitter.rotationSpeed.fValue, kMin);
  if (bSolid) layout.float3Field("Axis", &emitter.rotationAxis.x, kMin);
}

// Position, rotation and random spawn belong to every shape and come first; the chain below adds
// the chosen shape's own dimensions. A value that matches none of the names shows the common rows
// only.
void SparkbenchInterface::shapeSection(EmitterData& emitter) {
  WidgetLayout& layout = *m_pPropertiesList;
  const EnumNameTable& shapes = ParticleEnums::kEmitterShape;
  layout.enumField("Shape", &emitter.shape, shapes);
  gizmoRow(GizmoRow::ShapePosition, emitter, &emitter.position.x);
  gizmoRow(GizmoRow::ShapeRotation, emitter, &emitter.shapeRotation.x);
  layout.floatField("Random Spawn", &emitter.randomSpawnRadius, 0.0f, 1000.0f);
  const int32_t s = emitter.shape;
  if (s == enumValue(shapes, "box")) {
    layout.nextId = XXH3_64bits_withSeed("boxSize", 7, layout.idSeed);
    layout.float3Field("Size", &emitter.boxSize.x, kMin);
    layout.checkBox("Surface", &emitter.surface);
  } else if (s == enumValue(shapes, "circle")) {
    layout.floatField("Radius", &emitter.radius, kMin, kMax);
    layout.floatField("Angle", &emitter.circleAngle, -90.0f, 90.0f);
  } else if (s == enumValue(shapes, "sphere") || s == enumValue(shapes, "hemisphere")) {
    // Sphere and hemisphere share one radius, and the surface flag is shared with the box, so
    // switching among these shapes carries the values along. Circle and cone have radius fields of
    // their own and do not affect each other.
    layout.floatField("Radius", &emitter.sphereRadius, kMin, kMax);
    layout.checkBox("Surface", &emitter.surface);
  } else if (s == enumValue(shapes, "mesh")) {
    layout.fileField("Shape Mesh", "Select Mesh", "FBX (*.fbx)", &emitter.emissionMesh);
    layout.float3Field("Mesh Scale", &emitter.emissionMeshScale.x, kMin);
  } else if (s == enumValue(shapes, "cone")) {
    layout.floatField("Radius", &emitter.coneRadius, kMin, kMax);
    layout.floatField("Angle", &emitter.coneAngle, -90.0f, 90.0f);
  } else if (s == enumValue(shapes, "cylinder")) {
    layout.floatField("Radius Start", &emitter.cylinderRadiusStart, kMin, kMax);
    layout.floatField("Radius End", &emitter.cylinderRadiusEnd, kMin, kMax);
    layout.floatField("Cylinder Height", &emitter.cylinderHeight, kMin, kMax);
  }
}

// Debris has no choice of collision mode and goes straight to Lifetime loss. Other kinds see that
// row only in bounce mode, and it edits the same field, so the value survives a change of particle
// kind.
void SparkbenchInterface::collisionSection(EmitterData& emitter) {
  WidgetLayout& layout = *m_pPropertiesList;
  if (isDebris(emitter)) {
    layout.floatField("Lifetime loss", &emitter.lifetimeLoss, 0.0f, 1.0f);
    return;
  }
  layout.enumField("Collision", &emitter.collision, ParticleEnums::kCollisionMode);
  if (emitter.collision == enumValue(ParticleEnums::kCollisionMode, "bounce")) {
    layout.rangeField("Bounce", &emitter.bounce.fValue, 0.0f);
    layout.floatField("Lifetime loss", &emitter.lifetimeLoss, 0.0f, 1.0f);
  }
}
