/*
 * Couples a toolkit widget with the effect sub-skin of its skin and a picture child. The sub-skin
 * is looked up by findEffectSkin at each use and no pointer to it is kept, since applying a skin
 * again replaces it. The free functions also serve plain widgets; EffectWidget adds a remembered
 * uuid and state.
 */
#include "MyGuiCommon/EffectWidget.h"

#include "MyGuiCommon/EffectSkin.h"
#include "effect/Effect.h"
#include "effect/ParamValue.h"

#include <MyGUI.h>

std::function<std::string(const Uuid&)>& EffectWidget::pictureSource() {
  // Being local to the function, the source exists from the first call, so it can be assigned
  // before there is a widget.
  static std::function<std::string(const Uuid&)> s_fnSource;
  return s_fnSource;
}

void EffectWidget::initialiseOverride() {
  Base::initialiseOverride();
  // A re-applied skin initialises the widget again: the picture, an ordinary child, is still there.
  if (m_pPicture == nullptr) {
    m_pPicture = createWidget<MyGUI::ImageBox>("ImageBox", MyGUI::IntCoord(0, 0, getWidth(), getHeight()),
                                               MyGUI::Align::Stretch);
    m_pPicture->setNeedMouseFocus(false);
    m_pPicture->setNeedKeyFocus(false);
    m_pPicture->setVisible(false);
  }
}

void EffectWidget::setVisible(bool bValue) {
  Base::setVisible(bValue);
  refreshEffectWidget(this);
  if (bValue) updateEffect();
}

void EffectWidget::setUuid(const Uuid& uuid) {
  if (uuid.isNil()) return;
  // Stored whether or not the skin has an effect, so the picture can still follow the item; it
  // changes at the next updateEffect.
  m_uuid = uuid;
  setEffectWidgetUuid(this, uuid);
}

void EffectWidget::updateEffect() {
  refreshEffectWidget(this);
  if (m_pPicture == nullptr) return;
  const std::string sTexture = !m_uuid.isNil() && pictureSource() ? pictureSource()(m_uuid) : std::string();
  // The user string remembers which texture is set, so a repeated update does not set it again.
  if (!sTexture.empty() && m_pPicture->getUserString("Picture") != sTexture) {
    m_pPicture->setImageTexture(sTexture);
    m_pPicture->setUserString("Picture", sTexture);
  }
  m_pPicture->setCoord(0, 0, getWidth(), getHeight());
  m_pPicture->setVisible(!sTexture.empty());
}

void EffectWidget::setEffectState(const std::string& sState) {
  m_sState = sState;
  _setWidgetState(sState);
}

void setEffectWidgetUuid(MyGUI::Widget* pWidget, const Uuid& uuid) {
  if (pWidget == nullptr || uuid.isNil()) return;
  EffectSkin* pSkin = findEffectSkin(pWidget);
  if (pSkin == nullptr || pSkin->getEffect() == nullptr) return;
  const uint64_t uUuidName = nameHash("uuid");
  const Effect* pEffect = pSkin->getEffect();
  const bool bHasItem = pEffect->getParameters().count(uUuidName) != 0;
  const std::string sSkin = pSkin->getState() != nullptr ? pSkin->getState()->mSkinName : std::string();
  if (bHasItem && !sSkin.empty() &&
      GetUuidParameter(pEffect->getParameters(), uUuidName, Uuid(), 0) != uuid) {
    // Another item: the skin is applied again, which makes its sub-skin and effect anew.
    pWidget->changeWidgetSkin(sSkin);
    // The new skin does not carry the old state over, so the remembered one is set again;
    // castType(false) gives null for other widget types instead of raising an error.
    if (auto* pEffectWidget = pWidget->castType<EffectWidget>(false))
      pEffectWidget->setEffectState(pEffectWidget->getEffectState());
    // The old sub-skin went with the old skin, so the pointer must be fetched again before use.
    pSkin = findEffectSkin(pWidget);
  }
  if (pSkin != nullptr) pSkin->setUuid(uuid);
}

void refreshEffectWidget(MyGUI::Widget* pWidget) {
  if (EffectSkin* pSkin = findEffectSkin(pWidget)) pSkin->_updateView();
}

void registerEffectWidget() {
  MyGUI::FactoryManager& factories = MyGUI::FactoryManager::getInstance();
  const std::string& sWidgets = MyGUI::WidgetManager::getInstance().getCategoryName();
  if (!factories.isFactoryExist(sWidgets, EffectWidget::getClassTypeName()))
    factories.registerFactory<EffectWidget>(sWidgets);
}
