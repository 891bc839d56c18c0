/*
 * Wraps one effect so that it can follow a widget: the widget's screen rectangle is turned into a
 * position in the effect scene, and playback calls pass through to the handle. Each call tolerates
 * a missing effect, so windows need no tests of their own.
 */
#include "gui/GuiEffect.h"

#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "gui/GuiHelpersCommon.h"

#include <MyGUI_Widget.h>

std::shared_ptr<GuiEffect> GuiEffect::create(const std::string& sEffectName) {
  if (g_rigworkEffectManager == nullptr) return nullptr;
  std::shared_ptr<Effect> pEffect = g_rigworkEffectManager->createEffect(sEffectName, EffectManager::kNoWorld,
                                                                         kLayer, EffectHost::None, -1);
  if (!pEffect) return nullptr;
  return std::make_shared<GuiEffect>(std::move(pEffect));
}

GuiEffect::GuiEffect(std::shared_ptr<Effect> pEffect) : m_pEffect(std::move(pEffect)) {}

// Other owners may share the handle, so letting go of the pointer alone might not end the effect.
GuiEffect::~GuiEffect() { destroy(); }

void GuiEffect::moveTo(const MyGUI::Widget* pWidget) {
  if (pWidget == nullptr) return;
  const MyGUI::IntCoord rect = pWidget->getAbsoluteCoord();
  moveTo(rect.left, rect.top, rect.width, rect.height);
}

void GuiEffect::moveTo(int32_t iLeft, int32_t iTop, int32_t iWidth, int32_t iHeight) {
  if (m_pEffect)
    m_pEffect->setPosition(GuiHelpersCommon::getWidgetEffectPosition(iLeft, iTop, iWidth, iHeight));
}

void GuiEffect::start() {
  if (m_pEffect) m_pEffect->start(0.0f);
}

void GuiEffect::stop() {
  if (m_pEffect) m_pEffect->stop();
}

void GuiEffect::stopImmediate() {
  if (m_pEffect) m_pEffect->stopImmediate();
}

bool GuiEffect::isPlaying() const { return m_pEffect && m_pEffect->isPlaying(); }

// The isDestroyed test lets an explicit destroy be followed by the destructor's.
void GuiEffect::destroy() {
  if (m_pEffect && !m_pEffect->isDestroyed()) m_pEffect->destroy();
}

const std::string& GuiEffect::getName() const {
  // Static, so that a reference can be returned without an effect.
  static const std::string sNone;
  return m_pEffect ? m_pEffect->getName() : sNone;
}
