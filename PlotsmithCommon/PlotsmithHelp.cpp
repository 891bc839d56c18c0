/*
 * Loads the help document into one rich-text box and keeps the on/off choice apart from the box
 * itself. Toggling therefore works without a GUI, and a box made later starts in the remembered
 * state. A failed create() leaves no box behind, so a later call tries again from the start.
 */
#include "PlotsmithCommon/PlotsmithHelp.h"

#include "MyGuiCommon/HyperTextBox.h"
#include "core/Log.h"
#include "core/Util.h"

#include <MyGUI_Gui.h>
#include <MyGUI_RenderManager.h>
#include <MyGUI_SkinManager.h>

#include <algorithm>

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
  // In the view's lower left corner, clear of the menu bar and the view settings window above it.
  const int iHeight = 470;
  // A view 600 high gives 600 - 16 - 470 = 114; below 502 the top stays at 16 and the box reaches
  // into the bottom margin.
  const int iTop = std::max(16, MyGUI::RenderManager::getInstance().getViewSize().height - 16 - iHeight);
  MyGUI::Widget* pWidget = pGui->createWidgetT("HyperTextBox", kSkin, MyGUI::IntCoord(16, iTop, 460, iHeight),
                                               MyGUI::Align::Left | MyGUI::Align::Bottom, "Overlapped");
  // With false the cast gives null instead of throwing, so a widget of another type can be
  // destroyed here.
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
