// The particle editor's undo history over the document: snapshots of its file text taken once an
// edit settled, undo, redo and reload, the live preview while an edit goes on, and the check that
// the current snapshot gives back what was stored.
#include "MyGuiCommon/EditorMenu.h"
#include "Sparkbench/ParticleSystemData.h"
#include "Sparkbench/Sparkbench.h"
#include "core/Assert.h"
#include "core/BugSplatUtil.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/input/InputManager.h"
#include "effect/ParticleSystemManager.h"

#include <MyGUI_Gui.h>
#include <json/reader.h>

#include <chrono>

namespace {

// While the button is held or the last change is this recent, the edit is still going on.
constexpr int64_t kSettleMs = 150;
// The live preview is refreshed at most this often while an edit goes on.
constexpr int64_t kLiveRefreshMs = 16;
// How long after a snapshot its stored block is read back and checked.
constexpr int64_t kCheckMs = 2000;

} // namespace

int64_t Sparkbench::clockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool Sparkbench::saveState(bool bReset) {
  if (!m_pDocument) return false;
  const std::string sText = m_pDocument->writeFileText();
  BugSplatUtil::setLatestJson(sText);
  const bool bPushed = m_undo.push(sText, bReset);
  if (bPushed) {
    RW_LOG(1, "Save state");
    loadPreview(false);
    m_bSnapshotCheckPending = true;
    // The file bar counts the new step and marks the file unsaved.
    m_bRebuildRequested = true;
  }
  m_bEditedFlag = false;
  return bPushed;
}

void Sparkbench::undo() {
  if (!m_pDocument) return;
  RW_LOG(1, "Undo");
  if (m_bEditedFlag) saveState(false);
  m_undo.undo();
  restoreSnapshot(m_undo.currentText(), false);
}

void Sparkbench::redo() {
  if (!m_pDocument) return;
  RW_LOG(1, "Redo");
  if (m_bEditedFlag) saveState(false);
  m_undo.redo();
  restoreSnapshot(m_undo.currentText(), false);
}

void Sparkbench::reload() {
  if (!m_pDocument) return;
  RW_LOG(1, "Reload");
  if (m_bEditedFlag) saveState(false);
  restoreSnapshot(m_undo.currentText(), true);
}

void Sparkbench::restoreSnapshot(const std::string& sText, bool bForce) {
  Json::Value root;
  std::string sParseErrors;
  if (!parseJsonText(sText, root, sParseErrors)) {
    RW_LOG_WARNING("Failed to read state ", sParseErrors);
    m_bRebuildRequested = true;
    return;
  }
  RW_LOG(1, "loadSourceText loadJson");
  // Read into a document of its own: a snapshot the reader refuses must not empty the open one,
  // which the next save would write over the file.
  auto pDocument = std::make_unique<ParticleSystemData>();
  std::string sError;
  if (pDocument->readJson(root, sError)) {
    closeDocumentMenus();
    m_pDocument = std::move(pDocument);
    loadPreview(bForce);
    m_bSnapshotCheckPending = true;
  } else {
    RW_LOG_WARNING("Failed to read state ", sError);
  }
  m_bRebuildRequested = true;
}

void Sparkbench::closeDocumentMenus() {
  if (MyGUI::Gui::getInstancePtr() == nullptr) return;
  EditorContextMenu* pMenu = EditorContextMenu::getInstance();
  if (pMenu != nullptr) pMenu->setVisible(false);
}

void Sparkbench::updateEditHistory() {
  const int64_t iNow = clockMs();
  if (m_bEditedFlag && m_pDocument) {
    const bool bHeld = g_rigworkInputManager != nullptr && g_rigworkInputManager->isButtonDown(0);
    if (bHeld || iNow - m_iLastEditClock <= kSettleMs) {
      if (iNow - m_iLastLiveRefresh > kLiveRefreshMs) {
        m_iLastLiveRefresh = iNow;
        loadPreview(false);
      }
    } else {
      saveState(false);
    }
  }
  // Once per snapshot: its block must give back the text it was made of.
  if (m_bSnapshotCheckPending && m_undo.current().hasBlock() && iNow - m_iLastCheckClock > kCheckMs) {
    m_iLastCheckClock = iNow;
    const uint64_t uHash = SparkbenchUndoStack::hashText(m_undo.currentText());
    if (uHash != m_undo.current().uHash) RW_ASSERT_TEXT("uHash == snapshot.uHash");
    m_uLastVerifiedHash = uHash;
    m_bSnapshotCheckPending = false;
  }
}
