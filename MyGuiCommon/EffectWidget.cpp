#include "MyGuiCommon/EffectWidget.h"

#include <MyGUI.h>

std::function<std::string(const Uuid&)>& EffectWidget::pictureSource() {
  static std::function<std::string(const Uuid&)> s_fnSource;
  return s_fnSource;
}

void EffectWidget::initialiseOverride() {
  Base::initialiseOverride();
  m_pPicture = createWidget<MyGUI::ImageBox>("ImageBox", MyGUI::IntCoord(0, 0, getWidth(), getHeight()),
                                             MyGUI::Align::Stretch);
  m_pPicture->setNeedMouseFocus(false);
  m_pPicture->setNeedKeyFocus(false);
  m_pPicture->setVisible(false);
}

void EffectWidget::shutdownOverride() {
  m_pPicture = nullptr;
  Base::shutdownOverride();
}

void EffectWidget::setVisible(bool bValue) {
  Base::setVisible(bValue);
  if (bValue) updateEffect();
}

void EffectWidget::setUuid(const Uuid& uuid) {
  if (uuid.isNil()) return;
  if (!m_uuid.isNil() && m_uuid != uuid) {
    // Another item: the look starts again from the skin's first state.
    m_sState = "normal";
    _setWidgetState(m_sState);
  }
  m_uuid = uuid;
}

void EffectWidget::updateEffect() {
  if (m_pPicture == nullptr) return;
  const std::string sTexture = !m_uuid.isNil() && pictureSource() ? pictureSource()(m_uuid) : std::string();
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

void registerEffectWidget() {
  MyGUI::FactoryManager& factories = MyGUI::FactoryManager::getInstance();
  const std::string& sWidgets = MyGUI::WidgetManager::getInstance().getCategoryName();
  if (!factories.isFactoryExist(sWidgets, EffectWidget::getClassTypeName()))
    factories.registerFactory<EffectWidget>(sWidgets);
}
