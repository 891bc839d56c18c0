// The interface's actions on the document, the selection and the view: what the menus, the emitter
// list and its context menu run. Each structural edit goes through the document's own operation
// (written, changed, read back) and then notes the edit; a change of selection or view only asks
// for a rebuild.
#include "Sparkbench/ParticleSystemData.h"
#include "Sparkbench/Sparkbench.h"
#include "bootstrap/RigworkBootstrap.h"
#include "bootstrap/ToolWindow.h"
#include "renderer/RenderStateManager.h"

// The distance is set after the reset, so that 2.0 stands whatever the reset leaves in it.
void Sparkbench::resetCamera(int32_t iViewMode) {
  m_orbit.reset();
  m_iViewMode = iViewMode;
  m_orbit.fDistance = 2.0f;
}

void Sparkbench::requestExit() {
  if (ToolWindowRecord* pWindow = m_bootstrap.getWindow(); pWindow && pWindow->pWindow)
    pWindow->pWindow->postQuit();
}

void Sparkbench::openPreviousFile() {
  // The last entry stands for the open file and the one before it for the target, so with fewer
  // than two there is nothing to go back to. Both are removed here and a successful open appends
  // the target again: A, B, C becomes A, then A, B.
  if (m_vecFileHistory.size() < 2) return;
  m_vecFileHistory.pop_back();
  // Copied, because the next pop_back destroys the string held in the vector.
  const std::string sPrevious = m_vecFileHistory.back();
  m_vecFileHistory.pop_back();
  openFile(sPrevious);
}

void Sparkbench::addRootEmitter() {
  int32_t iGuid = -1;
  // The selection moves only after the document has accepted the new emitter, so a failed call
  // leaves it as it was.
  if (!m_pDocument || !m_pDocument->newRootEmitter(iGuid)) return;
  m_iSelectedEmitter = iGuid;
  notifyEdited();
}

void Sparkbench::addSubEmitter(int32_t iParentGuid) {
  int32_t iGuid = -1;
  if (!m_pDocument || !m_pDocument->newSubEmitter(iParentGuid, iGuid)) return;
  m_iSelectedEmitter = iGuid;
  notifyEdited();
}

void Sparkbench::duplicateEmitter(int32_t iGuid) {
  int32_t iCopy = -1;
  if (!m_pDocument || !m_pDocument->duplicateEmitter(iGuid, iCopy)) return;
  m_iSelectedEmitter = iCopy;
  notifyEdited();
}

void Sparkbench::copyEmitter(int32_t iGuid) {
  if (m_pDocument) m_pDocument->copyEmitter(iGuid);
}

void Sparkbench::pasteEmitter() {
  int32_t iGuid = -1;
  if (!m_pDocument) return;
  m_pDocument->pasteEmitter(iGuid);
  // The guid is still -1 if the paste did not set it; the old selection is then kept.
  if (iGuid >= 0) m_iSelectedEmitter = iGuid;
  notifyEdited();
}

void Sparkbench::moveEmitter(int32_t iGuid, bool bUp) {
  if (!m_pDocument) return;
  if (bUp ? m_pDocument->moveEmitterUp(iGuid) : m_pDocument->moveEmitterDown(iGuid)) notifyEdited();
}

namespace {

// Searches depth first and removes the match together with everything nested in it. It returns
// right after the erase, because the iterator is then invalid, and the true result ends the search
// at each level above.
bool eraseEmitter(std::vector<EmitterData>& emitters, int32_t iGuid) {
  for (auto it = emitters.begin(); it != emitters.end(); ++it) {
    if (it->guid == iGuid) {
      emitters.erase(it);
      return true;
    }
    if (eraseEmitter(it->subEmitters, iGuid)) return true;
  }
  return false;
}

} // namespace

void Sparkbench::deleteEmitter(int32_t iGuid) {
  if (!m_pDocument || !m_pDocument->getSystem()) return;
  if (!eraseEmitter(m_pDocument->getSystem()->emitters, iGuid)) return;
  if (m_iSelectedEmitter == iGuid) m_iSelectedEmitter = -1;
  notifyEdited();
}

// Gives a pointer straight into the settings or the document, so it holds only until the
// gradient's vector reallocates or the document is replaced. Target 4 is tested first because the
// background colour needs neither a document nor a selected emitter.
float* Sparkbench::getEditedColor() {
  if (m_iColorTarget == 4) return &m_settings.m_backgroundColor.r;
  EmitterData* pEmitter = m_pDocument && m_pDocument->getSystem()
                              ? findEmitterByGuid(m_pDocument->getSystem()->emitters, m_iSelectedEmitter)
                              : nullptr;
  if (pEmitter == nullptr) return nullptr;
  if (m_iColorTarget == 1) return &pEmitter->editorColor.r;
  if (m_iColorTarget == 2) return &pEmitter->color.r;
  if (m_iColorTarget == 3) {
    std::vector<GradientNode>* pGradient = getEditedGradient();
    if (pGradient == nullptr || m_iGradientNodeIndex < 0 || size_t(m_iGradientNodeIndex) >= pGradient->size())
      return nullptr;
    return &(*pGradient)[size_t(m_iGradientNodeIndex)].color.r;
  }
  return nullptr;
}

namespace {

SparkbenchEffect* effectOf(EmitterData* pEmitter, int32_t iGuid) {
  if (pEmitter == nullptr) return nullptr;
  for (const std::unique_ptr<SparkbenchEffect>& pEffect : pEmitter->effects)
    if (pEffect && pEffect->guid == iGuid) return pEffect.get();
  return nullptr;
}

} // namespace

std::vector<GradientNode>* Sparkbench::getEditedGradient() {
  EmitterData* pEmitter = m_pDocument && m_pDocument->getSystem()
                              ? findEmitterByGuid(m_pDocument->getSystem()->emitters, m_iSelectedEmitter)
                              : nullptr;
  if (pEmitter == nullptr) return nullptr;
  // The emitter's own gradient is returned even when empty, while an effect's empty gradient gives
  // null below, so an effect without gradient nodes offers nothing to edit.
  if (m_iGradientTarget == 1) return &pEmitter->gradient;
  if (m_iGradientTarget != 2) return nullptr;
  SparkbenchEffect* pEffect = effectOf(pEmitter, m_iSelectedEffect);
  return pEffect && !pEffect->gradient.empty() ? &pEffect->gradient : nullptr;
}

std::vector<GraphNode>* Sparkbench::getEditedGraph() {
  if (m_iGraphTarget != 1 || !m_pDocument || !m_pDocument->getSystem()) return nullptr;
  SparkbenchEffect* pEffect =
      effectOf(findEmitterByGuid(m_pDocument->getSystem()->emitters, m_iSelectedEmitter), m_iSelectedEffect);
  return pEffect && !pEffect->graph.empty() ? &pEffect->graph : nullptr;
}

void Sparkbench::setPreviewQuality(int32_t iQuality) {
  m_iPreviewQuality = iQuality;
  if (RenderStateManager* pStates = g_rigworkRenderStateManager) {
    // The settings are fetched, changed in one member and set as a whole, so that the other
    // quality settings keep their values.
    GraphicsSettings settings = pStates->getQualitySettings();
    settings.iParticleQuality = iQuality;
    pStates->setQualitySettings(settings);
  }
}
