#include "PlotsmithCommon/PlotsmithHelp.h"

#include "MyGuiCommon/HyperTextBox.h"
#include "core/Log.h"
#include "core/Util.h"

#include <MyGUI_Gui.h>
#include <MyGUI_SkinManager.h>

namespace plotsmith {

void PlotsmithHelp::create() {
  MyGUI::Gui* pGui = MyGUI::Gui::getInstancePtr();
  if (m_pBox != nullptr || pGui == nullptr) return;
  if (!MyGUI::SkinManager::getInstance().isExist(kSkin)) {
    RW_LOG_ERROR("The editor's help needs the skin ", kSkin);
    return;
  }
  const std::string sDocument = readFileToString(kDocumentPath);
  if (sDocument.empty()) {
    RW_LOG_ERROR("The editor's help could not read ", kDocumentPath);
    return;
  }
  MyGUI::Widget* pWidget = pGui->createWidgetT("HyperTextBox", kSkin, MyGUI::IntCoord(16, 16, 460, 470),
                                               MyGUI::Align::Left | MyGUI::Align::Top, "Overlapped");
  m_pBox = pWidget->castType<MyGUI::HyperTextBox>(false);
  if (m_pBox == nullptr) {
    pGui->destroyWidget(pWidget);
    return;
  }
  m_pBox->setNeedMouseFocus(false);
  m_pBox->setDocument(sDocument);
  m_pBox->setVisible(m_bOn);
}

void PlotsmithHelp::destroy() {
  if (m_pBox == nullptr) return;
  if (MyGUI::Gui* pGui = MyGUI::Gui::getInstancePtr()) pGui->destroyWidget(m_pBox);
  m_pBox = nullptr;
}

void PlotsmithHelp::toggle() {
  m_bOn = !m_bOn;
  if (m_pBox != nullptr) m_pBox->setVisible(m_bOn);
}

} // namespace plotsmith
