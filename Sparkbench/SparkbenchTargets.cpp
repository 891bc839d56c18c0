// What the auxiliary editors edit: the selected emitter of the open document, the gradient of the
// gradient editor and the graph of the graph editor, each looked up anew from the document (a read
// replaces every record, so nothing is kept by address).
#include "Sparkbench/ParticleSystemData.h"
#include "Sparkbench/Sparkbench.h"

namespace {

SparkbenchEffect* effectWithGuid(EmitterData* pEmitter, int32_t iGuid) {
  if (pEmitter == nullptr) return nullptr;
  for (const std::unique_ptr<SparkbenchEffect>& pEffect : pEmitter->effects)
    if (pEffect && pEffect->guid == iGuid) return pEffect.get();
  return nullptr;
}

} // namespace

EmitterData* Sparkbench::getSelectedEmitterData() {
  if (!m_pDocument || m_pDocument->getSystem() == nullptr) return nullptr;
  return findEmitterByGuid(m_pDocument->getSystem()->emitters, m_iSelectedEmitter);
}

std::vector<GradientNode>* Sparkbench::getEditedGradient() {
  EmitterData* pEmitter = getSelectedEmitterData();
  if (pEmitter == nullptr) return nullptr;
  if (m_iGradientTarget == 1) return &pEmitter->gradient;
  if (m_iGradientTarget != 2) return nullptr;
  SparkbenchEffect* pEffect = effectWithGuid(pEmitter, m_iSelectedEffect);
  return pEffect && !pEffect->gradient.empty() ? &pEffect->gradient : nullptr;
}

std::vector<GraphNode>* Sparkbench::getEditedGraph() {
  if (m_iGraphTarget != 1) return nullptr;
  SparkbenchEffect* pEffect = effectWithGuid(getSelectedEmitterData(), m_iSelectedEffect);
  return pEffect && !pEffect->graph.empty() ? &pEffect->graph : nullptr;
}
