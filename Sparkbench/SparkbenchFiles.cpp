// The particle editor's file commands: open (by path and by dialog), new, close, save and save as,
// the particle workspace rule and the list of opened files.
#include "MyGuiCommon/DialogUtil.h"
#include "PlotsmithCommon/EditorConfirm.h"
#include "Resources/ResourceManager.h"
#include "Sparkbench/ParticleSystemData.h"
#include "Sparkbench/Sparkbench.h"
#include "Sparkbench/WarningBox.h"
#include "bootstrap/RigworkBootstrap.h"
#include "core/BugSplatUtil.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/io/ReplaceFile.h"
#include "editor/DataLibrary.h"
#include "effect/ParticleSystemManager.h"
#include "gui/PopUpManager.h"
#include "ugc/ContentPaths.h"
#include "ugc/UgcBase.h"

#include <MyGUI_InputManager.h>
#include <json/reader.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kUnsavedEntry = "<Unsaved>";

void forget(std::vector<std::string>& vecHistory, const std::string& sPath) {
  vecHistory.erase(std::remove_if(vecHistory.begin(), vecHistory.end(),
                                  [&](const std::string& s) { return s == sPath || s == kUnsavedEntry; }),
                   vecHistory.end());
}

bool endsWithJson(const std::string& s) { return s.size() >= 5 && s.compare(s.size() - 5, 5, ".json") == 0; }

std::string upgraded(const std::string& sPath) {
  return g_rigworkResourceManager ? g_rigworkResourceManager->getUpgradedPath(sPath) : sPath;
}

bool fileExists(const std::string& sPath) {
  std::error_code error;
  return !sPath.empty() && std::filesystem::is_regular_file(DirectoryManager::resolvePath(sPath), error);
}

// Every file an emitter names, relative paths resolved from the file's workspace folder as the
// game's reader resolves them.
constexpr std::string EmitterData::*kFileFields[] = {
    &EmitterData::diffuse,     &EmitterData::mesh,      &EmitterData::renderable, &EmitterData::collisionMesh,
    &EmitterData::meshDiffuse, &EmitterData::normalMap, &EmitterData::asgMap,     &EmitterData::aoMap};

template <typename Visit> void forEachEmitter(std::vector<EmitterData>& vecEmitters, const Visit& visit) {
  for (EmitterData& emitter : vecEmitters) {
    visit(emitter);
    forEachEmitter(emitter.subEmitters, visit);
  }
}

} // namespace

std::string Sparkbench::toDataPath(const std::string& sPath) {
  std::string sResolved = DirectoryManager::resolvePath(sPath);
  std::replace(sResolved.begin(), sResolved.end(), '\\', '/');
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(sResolved, error);
  if (error) return {};
  return DirectoryManager::replacePathWithKey(absolute.lexically_normal().generic_string(), true);
}

std::string Sparkbench::toStoredPath(const std::string& sPath) const {
  std::string sStored = sPath;
  if (m_pContent) sStored = DirectoryManager::replaceContentKey(sStored, m_pContent->m_sDirectoryKey);
  if (DirectoryManager::isMacroPath(sStored)) return upgraded(sStored);
  if (m_sWorkspace.empty() || sStored.empty()) return {};
  std::replace(sStored.begin(), sStored.end(), '\\', '/');
  const std::string sDataPath = toDataPath(m_sWorkspace + sStored);
  return sDataPath.empty() ? std::string() : upgraded(sDataPath);
}

void Sparkbench::keepFilePathsFor(const std::string& sNewWorkspace) {
  if (!m_pDocument || !m_pDocument->getSystem() || sNewWorkspace == m_sWorkspace) return;
  const std::string sContentKey = m_pContent ? m_pContent->m_sDirectoryKey : std::string();
  forEachEmitter(m_pDocument->getSystem()->emitters, [&](EmitterData& emitter) {
    for (std::string EmitterData::*pField : kFileFields) {
      std::string& sPath = emitter.*pField;
      if (sPath.empty() || sPath[0] == '$') continue;
      const std::string sNamed = toStoredPath(sPath);
      const std::string sThere = toDataPath(sNewWorkspace + sPath);
      if (!sNamed.empty() && sNamed == upgraded(sThere)) continue;
      if (sNamed.empty() || !fileExists(sNamed)) {
        RW_LOG_WARNING("The file '", sPath, "' of the emitter '", emitter.name, "' is found neither in ",
                       m_sWorkspace, " nor in ", sNewWorkspace, ": it is left as it was");
        continue;
      }
      // A file of the content the tool works on is named through its placeholder, as the content's
      // own files name each other; any other keeps its data folder's key.
      sPath = makeContentDataPath(sNamed, sContentKey);
    }
  });
}

bool Sparkbench::isParticleWorkspacePath(const std::string& sPath) {
  return DirectoryManager::isMacroPath(sPath) && matchesWildcard(sPath, "$*/Particles/");
}

std::string Sparkbench::workspaceOf(const std::string& sPath) {
  const size_t uAt = sPath.find("/Particles/");
  return uAt == std::string::npos ? std::string() : sPath.substr(0, uAt + 11);
}

void Sparkbench::openFile(std::string sPath) {
  if (sPath == kUnsavedEntry) return;
  BugSplatUtil::setCrashWorkFile(DirectoryManager::resolvePath(sPath));
  // Only a data path under a resolvable key: a path from the history or the settings file must not
  // reach outside the data folders ("$GAME_DATA/../x/Particles/" is refused too).
  if (sPath.find("/Particles/") == std::string::npos || !isParticleWorkspacePath(sPath) ||
      !DirectoryManager::validatePath(sPath, std::string())) {
    showWarningBox("Failed to open file",
                   "The file '" + sPath + "' is not located in a $*/Particles/ directory.");
    return;
  }
  const std::string sText = readFileToString(sPath);
  if (sText.empty()) {
    showWarningBox("Failed to open file",
                   "Failed to open particle system '" + sPath + "': it is missing or empty");
    return;
  }
  // Parsed without the reader's exceptions: a file nested past its depth is refused like any other
  // that does not parse, and the open document stays.
  Json::Value root;
  std::string sParseErrors;
  if (!parseJsonText(sText, root, sParseErrors)) {
    showWarningBox("Failed to parse file",
                   "Failed to parse particle system '" + sPath + "': " + sParseErrors);
    m_bRebuildRequested = true;
    return;
  }
  auto pDocument = std::make_unique<ParticleSystemData>();
  RW_LOG(1, "OpenFile loadJson");
  std::string sError;
  // Read from its text, so that every line about its values names the file.
  const bool bRead = pDocument->readFileText(sText, sPath, sError);
  if (!bRead) {
    showWarningBox("Failed to read file", sError);
    m_bRebuildRequested = true;
    return;
  }
  // The file proved readable: it takes the document's place once no edit would be lost unasked.
  auto pRead = std::make_shared<std::unique_ptr<ParticleSystemData>>(std::move(pDocument));
  askBeforeDroppingEdits([this, sPath, pRead] {
    if (*pRead) takeOpenedDocument(sPath, std::move(*pRead));
  });
}

void Sparkbench::takeOpenedDocument(const std::string& sPath, std::unique_ptr<ParticleSystemData> pRead) {
  m_sWorkspace = workspaceOf(sPath);
  m_settings.m_sLastOpenWorkspace = m_sWorkspace;
  m_vecFileHistory.erase(
      std::remove_if(m_vecFileHistory.begin(), m_vecFileHistory.end(),
                     [&](const std::string& s) { return s == sPath || s == kUnsavedEntry; }),
      m_vecFileHistory.end());
  m_vecFileHistory.push_back(sPath);
  closeDocumentMenus();
  m_pDocument = std::move(pRead);
  if (m_pParticles) m_pParticles->clearAll();
  // The preview was emptied, atlas and all: a file whose text is the current step's (a restore of an
  // unchanged file) makes no new step, so the preview is loaded from it here.
  if (!saveState(true)) loadPreview(true);
  // The document is what the file holds: nothing of it is unsaved.
  m_sLastSavedText = m_pDocument->writeFileText();
  m_undo.markSaved();
  m_sCurrentFile = sPath;
  m_settings.m_sLastOpenFile = m_sCurrentFile;
  m_settings.write();
  m_bRebuildRequested = true;
}

void Sparkbench::openDialog() {
  const bool bShown = DialogUtil::openFileDialog(
      "Open Particle System", {{"Particle System (*.json)", "*.json"}, {"Any (*)", "*"}},
      [this](const std::string& sChosen) {
        const std::string sDataPath = DirectoryManager::replacePathWithKey(sChosen, true);
        if (sDataPath.empty() || sDataPath[0] != '$') {
          showWarningBox("Failed to open file",
                         " The file '" + sDataPath + "' is not located in a data directory");
          return;
        }
        // The open document stays until the chosen file proved readable.
        openFile(sDataPath);
      });
  (void)bShown;
}

void Sparkbench::closeDocument() {
  closeDocumentMenus();
  m_pDocument.reset();
  m_iSelectedEmitter = m_iSelectedEffect = m_iGradientNodeIndex = m_iGraphNodeIndex = -1;
  m_iColorTarget = m_iGradientTarget = m_iGraphTarget = 0;
  m_undo.clear();
  notifyEdited();
  m_sLastSavedText.clear();
  if (MyGUI::InputManager* pInput = MyGUI::InputManager::getInstancePtr()) {
    pInput->resetKeyFocusWidget();
    pInput->resetMouseCaptureWidget();
  }
  if (m_pParticles) m_pParticles->clearAll();
  BugSplatUtil::setCrashWorkFile("");
}

bool Sparkbench::hasUnsavedEdits() const {
  if (!m_pDocument) return false;
  const std::string sText = m_pDocument->writeFileText();
  return sText != (m_sCurrentFile.empty() ? m_sNewDocumentText : m_sLastSavedText);
}

void Sparkbench::askBeforeDroppingEdits(std::function<void()> fnDrop) {
  // Without pop-ups there is no one to ask (a batch run); an answer still pending asks nothing more.
  if (!hasUnsavedEdits() || g_rigworkPopUpManager == nullptr) {
    fnDrop();
    return;
  }
  if (m_bDropAsked) return;
  m_bDropAsked = true;
  g_rigworkPopUpManager->postYesNo(
      "#{MENU_YN_TITLE_ARE_YOU_SURE}", "You have unsaved changes, would you like to discard changes?",
      [this, fnDrop] {
        m_bDropAsked = false;
        fnDrop();
      },
      [this] { m_bDropAsked = false; });
}

void Sparkbench::newDocument() {
  askBeforeDroppingEdits([this] { makeNewDocument(); });
}

void Sparkbench::makeNewDocument() {
  closeDocument();
  m_pDocument = std::make_unique<ParticleSystemData>();
  m_pDocument->loadNew();
  m_iSelectedEmitter = m_iSelectedEffect = 0;
  m_sCurrentFile.clear();
  forget(m_vecFileHistory, kUnsavedEntry);
  m_vecFileHistory.push_back(kUnsavedEntry);
  saveState(true);
  m_undo.markUnsaved();
  m_sNewDocumentText = m_pDocument->writeFileText();
  m_bEditedFlag = false;
}

void Sparkbench::saveToChosenPath(const std::string& sChosen) {
  std::string sDataPath = DirectoryManager::replacePathWithKey(sChosen, true);
  const bool bExtended = !sDataPath.empty() && !endsWithJson(sDataPath);
  if (bExtended) sDataPath += ".json";
  if (sDataPath.empty() || !isParticleWorkspacePath(sDataPath) ||
      !DirectoryManager::validatePath(sDataPath, std::string())) {
    showWarningBox("Can't save file",
                   "Can't save file to " + sChosen + " the location is not in a particle workspace.");
    return;
  }
  if (sDataPath == m_sCurrentFile) return;
  const auto fnWrite = [this, sDataPath] {
    // Relative paths are read from the file's own folder: those that would name other files there
    // are keyed first, and the preview reads the rest from there as the game will.
    const std::string sWorkspace = workspaceOf(sDataPath);
    keepFilePathsFor(sWorkspace);
    m_sWorkspace = sWorkspace;
    m_settings.m_sLastOpenWorkspace = m_sWorkspace;
    m_sLastSavedText.clear();
    m_sCurrentFile = sDataPath;
    save();
    loadPreview(false);
    return true;
  };
  // The dialog asked about the name as typed; a file the added ".json" names is another one, which it
  // never saw: it is replaced only on Yes.
  if (bExtended && DirectoryManager::pathExists(DirectoryManager::resolvePath(sDataPath))) {
    plotsmith::askBeforeReplacing(
        "There is already a particle system '" + sDataPath + "'. Do you want to replace it?", fnWrite);
    return;
  }
  fnWrite();
}

void Sparkbench::saveAs() {
  if (!m_pDocument) return;
  DialogUtil::saveFileDialog("Save Particle As",
                             [this](const std::string& sChosen) { saveToChosenPath(sChosen); });
}

void Sparkbench::save() {
  if (!m_pDocument) return;
  if (m_sCurrentFile.empty()) {
    DialogUtil::saveFileDialog("Save Particle System",
                               [this](const std::string& sChosen) { saveToChosenPath(sChosen); });
    return;
  }
  if (!isParticleWorkspacePath(m_sCurrentFile) ||
      !DirectoryManager::validatePath(m_sCurrentFile, std::string())) {
    showWarningBox("Can't save file",
                   "Can't save file to " + m_sCurrentFile + " the location is not in a particle workspace.");
    return;
  }
  if (!m_pDocument->getSystem()) return;
  const std::string sText = m_pDocument->writeFileText();
  if (sText == m_sLastSavedText) return;
  if (!FileUtil::replaceFile(DirectoryManager::resolvePath(m_sCurrentFile), sText)) {
    showWarningBox("Failed to write file", "Failed to open particle system");
    return;
  }
  forget(m_vecFileHistory, m_sCurrentFile);
  m_vecFileHistory.push_back(m_sCurrentFile);
  if (DataLibrary* pLibrary = m_bootstrap.getDataLibrary()) pLibrary->addFile(m_sCurrentFile);
  m_settings.m_sLastOpenFile = m_sCurrentFile;
  m_settings.write();
  m_sLastSavedText = sText;
  // A snapshot of what was written, so that the saved position is the written text.
  saveState(false);
  m_undo.markSaved();
  m_bRebuildRequested = true;
}
