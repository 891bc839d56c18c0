/*
 * Builds the particle editor, brings it up in stages and takes it down again, and turns document
 * edits into preview loads. init() creates the particle manager and its preview instance before
 * the interface, and hooks the document up before the last file is opened, because opening already
 * relies on all of them. Afterwards edits only raise flags and stamp a time here, while
 * loadPreview() hands the document's JSON to the manager. The interface, the document and the
 * content may each be absent, so the methods test for them.
 */
#include "Sparkbench/Sparkbench.h"

#include "PlotsmithCommon/EditorConfirm.h"
#include "Resources/Material.h"
#include "Resources/MaterialManager.h"
#include "Sparkbench/ParticleSystemData.h"
#include "Sparkbench/ParticleValueForms.h"
#include "Sparkbench/SparkbenchInterface.h"
#include "Sparkbench/SparkbenchLayout.h"
#include "Sparkbench/WarningBox.h"
#include "bootstrap/RigworkBootstrap.h"
#include "bootstrap/ToolContent.h"
#include "core/BugSplatUtil.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "editor/DataLibrary.h"
#include "effect/EffectHooks.h"
#include "effect/ParticleSystemManager.h"
#include "gui/GuiSystemManager.h"
#include "physics/DebrisManager.h"
#include "physics/PhysicsBase.h"
#include "renderer/RenderQualitySettings.h"
#include "renderer/TransformManager.h"
#include "shape/ShapeManager.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <json/reader.h>

#include <algorithm>
#include <limits>
#include <vector>

Sparkbench* g_sparkbench = nullptr;

// Only publishes the object and names the settings file for crash reports; the manager, the
// interface and the document stay null until init().
Sparkbench::Sparkbench(RigworkBootstrap& bootstrap) : m_bootstrap(bootstrap) {
  g_sparkbench = this;
  g_rigworkWindowEventReceiver = this;
  BugSplatUtil::addCrashReportFile(DirectoryManager::resolvePath(g_sSparkbenchSettingsFile));
}

// The order matters: the document hooks capture this object, so they are emptied before any member
// goes. The interface goes before the document and manager it was built over, and the preview
// services stop only after the particle manager is gone.
Sparkbench::~Sparkbench() {
  // Cleared only while it still points here, so a receiver that took over in the meantime stays
  // registered.
  if (g_rigworkWindowEventReceiver == this) g_rigworkWindowEventReceiver = nullptr;
  plotsmith::removePopUpQuestions();
  setParticleDocumentHooks({});
  m_pInterface.reset();
  if (m_pParticles) m_pParticles->shutdown();
  m_pDocument.reset();
  m_pParticles.reset();
  stopPreviewServices();
  if (g_sparkbench == this) g_sparkbench = nullptr;
}

bool Sparkbench::init(const cxxopts::ParseResult& options) {
  // "Are you sure?" before a file is replaced, as the program's yes/no pop-up.
  plotsmith::installPopUpQuestions();
  setUpContent(options);
  if (ToolWindowRecord* pWindow = m_bootstrap.getWindow()) {
    // A client size of 0 is raised to 1, so that the view's width and height can serve as
    // divisors.
    m_fWindowWidth = float(std::max(pWindow->iClientWidth, 1));
    m_fWindowHeight = float(std::max(pWindow->iClientHeight, 1));
  }
  // The data roots' index for the file rows, scanned in the background (the bootstrap waits for it
  // at shutdown).
  if (DataLibrary* pLibrary = m_bootstrap.getDataLibrary())
    pLibrary->loadAsync({"$GAME_DATA", "$SURVIVAL_DATA"});
  m_sWorkspace = kDefaultWorkspace;
  RW_LOG(1, "Initializing ResourceManager");

  startPreviewServices();
  m_pParticles = std::make_unique<ParticleSystemManager>();
  m_pParticles->init();
  m_pParticles->registerPreviewSystem();
  // registerPreviewSystem() has just put an empty definition under this name's hash; later preview
  // loads find that same definition and refill it.
  m_uPreviewHandle = m_pParticles->createParticleSystem(nameHash(ParticleSystemManager::kPreviewName),
                                                        kPreviewWorld, std::numeric_limits<float>::max(),
                                                        Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), {}, 0);
  buildMaterialList();
  // The screen: its layout, menus and panels (without the GUI, the tool runs headless).
  if (GuiSystemManager* pGui = g_rigworkGuiSystemManager; pGui && pGui->isCreated()) {
    m_pInterface = std::make_unique<SparkbenchInterface>();
    // A failed build leaves no interface, and the tool goes on as it does without the GUI.
    if (!m_pInterface->build(*this)) m_pInterface.reset();
  }
  // The document tells when it was read anew (the interface follows) and when a paste changed it.
  ParticleDocumentHooks documentHooks;
  // Only a flag is raised, so the panels are not rebuilt in the middle of a read.
  documentHooks.onSystemRead = [this] { m_bRebuildRequested = true; };
  documentHooks.onPasted = [this] { notifyEdited(); };
  documentHooks.materialNames = [this]() -> const std::vector<std::string>& { return m_vecMaterialNames; };
  setParticleDocumentHooks(documentHooks);
  m_sCurrentFile = "Empty";

  m_settings.read();
  if (m_pInterface) {
    // The freshly built screen is captured before the stored layout is applied; the other way
    // round, resetLayout() would bring back the user's layout.
    saveLayout(m_settings.m_defaultLayout, *m_pInterface);
    applyLayout(m_settings.m_layout, *m_pInterface);
  }
  if (m_settings.m_sLastOpenWorkspace.empty())
    m_settings.m_sLastOpenWorkspace = m_sWorkspace;
  else
    m_sWorkspace = m_settings.m_sLastOpenWorkspace;
  if (!m_settings.m_sLastOpenFile.empty()) openFile(m_settings.m_sLastOpenFile);
  // Opening the last file may have raised both flags; loading is no edit, and the rebuild below
  // already serves the request.
  m_bEditedFlag = false;
  m_bRebuildRequested = false;
  if (m_pInterface) m_pInterface->rebuild(m_pDocument ? m_pDocument->getSystem() : nullptr);
  return true;
}

void Sparkbench::setUpContent(const cxxopts::ParseResult& options) {
  UgcManager* pUgc = m_bootstrap.getUgcManager();
  if (pUgc == nullptr) return;
  // The player's content folders give each content its key, so that a mod's "Particles" folder is a
  // particle workspace like the game's.
  m_pWorkshop = tool_content::startContent(*pUgc);
  if (options.count("ugc") == 0) return;
  const std::string sLocalId = options["ugc"].as<std::string>();
  std::shared_ptr<UgcBase> pContent = tool_content::findContent(*pUgc, sLocalId);
  // An unknown id or a failed installation leaves m_pContent null, so the tool starts as if no
  // content had been named.
  if (!pContent || pUgc->installContents({pContent->m_idPair}) != 0) {
    RW_LOG_ERROR("Sparkbench starts without the content '", sLocalId,
                 "' given by --ugc: it is not the local id of a content whose folder reads");
    return;
  }
  m_pContent = std::move(pContent);
  const std::string sTitle = std::string("Sparkbench - ") + m_pContent->getDescriptionString("name");
  if (ToolWindowRecord* pWindow = m_bootstrap.getWindow(); pWindow != nullptr && pWindow->pWindow)
    pWindow->pWindow->setTitle(sTitle);
  RW_LOG(1, "Working on the content '", m_pContent->m_sName, "' (", m_pContent->m_sDirectoryKey, ")");
}

void Sparkbench::buildMaterialList() {
  m_vecMaterialNames.clear();
  const MaterialManager* pMaterials = g_rigworkMaterialManager;
  if (!pMaterials) return;
  for (const std::unique_ptr<Material>& pMaterial : pMaterials->getMaterials()) {
    if (pMaterial->eCategory != MaterialCategory_PartsFulltransform) continue;
    // Bit 0 must be set and none of 0x400, 0x20 and 0x4: flags 0x9 pass, 0x5 fail because of 0x4.
    if (!(pMaterial->uFlags & 0x1) || (pMaterial->uFlags & 0x424)) continue;
    // A name met again is skipped, so each name has one index, that of its first appearance.
    if (std::find(m_vecMaterialNames.begin(), m_vecMaterialNames.end(), pMaterial->sName) ==
        m_vecMaterialNames.end())
      m_vecMaterialNames.push_back(pMaterial->sName);
  }
}

std::string Sparkbench::getMaterialName(int32_t iIndex) const {
  return iIndex >= 0 && size_t(iIndex) < m_vecMaterialNames.size() ? m_vecMaterialNames[size_t(iIndex)]
                                                                   : std::string();
}

Json::Value Sparkbench::previewJson() const {
  // The placeholders are resolved in this local value only, so the document itself keeps them.
  Json::Value document = m_pDocument ? m_pDocument->writeJson() : Json::Value();
  // The game plays a content's file with its placeholders naming that content.
  if (m_pContent) resolveContentPathsInJson(document, m_pContent->getLocalId());
  return document;
}

// Without bForce the manager stops before the uploads and the scene reset when neither scene's
// reading reports a change; with it the preview always restarts.
void Sparkbench::loadPreview(bool bForce) {
  if (!m_pParticles || !m_pDocument) return;
  m_pParticles->loadPreviewSystem(previewJson(), m_sWorkspace, bForce);
}

// Loads nothing itself. Each call overwrites the time stamp, so a run of quick edits counts as
// settled only after its last one.
void Sparkbench::notifyEdited() {
  m_bEditedFlag = true;
  m_iLastEditClock = clockMs();
  m_bRebuildRequested = true;
}

// Without an interface the layout read from the settings is kept instead of being overwritten.
void Sparkbench::storeLayout() {
  if (m_pInterface) saveLayout(m_settings.m_layout, *m_pInterface);
}

// The settings' own layout keeps its old places until storeLayout() copies the screen into it.
void Sparkbench::resetLayout() {
  if (m_pInterface) applyLayout(m_settings.m_defaultLayout, *m_pInterface);
  requestRebuild();
}
