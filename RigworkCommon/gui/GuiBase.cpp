/*
 * Gives a window its default behaviour: whether it is open, how script calls reach its widgets,
 * and how widget events travel back to the attached interface. The setters look widgets up by name
 * below the root panel at each call, so nothing is cached and a window without a panel simply has
 * no matches. Events take the opposite path: the bind methods connect toolkit delegates to the
 * event slots, which forward the sender's name to the interface. Binding needs the panel to exist
 * first. Features that need more than a plain widget fall back to stubs that log a warning.
 */
#include "gui/GuiBase.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiInterface.h"

#include <MyGUI.h>

// Can be called again: the panel pointer is cleared, so a second call finds nothing to destroy.
// The attached interface is left attached and gets no close callback from here.
void GuiBase::shutdown() {
  // The toolkit may already be gone when a window shuts down. In that case the pointer is just
  // dropped, because there is no widget manager left to ask.
  if (m_pMainPanel != nullptr && MyGUI::WidgetManager::getInstancePtr() != nullptr)
    MyGUI::WidgetManager::getInstance().destroyWidget(m_pMainPanel);
  m_pMainPanel = nullptr;
  m_bOpenWithoutPanel = false;
}

// Sets the flag even when a panel exists. isActive then ignores it and asks the panel, so the flag
// counts for windows without a root widget.
bool GuiBase::open() {
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(true);
  m_bOpenWithoutPanel = true;
  return true;
}

// The state is cleared before the callback fires. A callback that asks isActive therefore sees a
// closed window, and one that calls close again does not fire a second time.
bool GuiBase::close() {
  // One close fires the callback once: closing a closed window is no close.
  const bool bWasActive = isActive();
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(false);
  m_bOpenWithoutPanel = false;
  if (bWasActive && m_pGuiInterface != nullptr) m_pGuiInterface->fireCloseCallback();
  return true;
}

// Reads the panel's own visible flag, not that of its parents, so hiding something above the panel
// does not make the window inactive.
bool GuiBase::isActive() const {
  return m_pMainPanel != nullptr ? m_pMainPanel->getVisible() : m_bOpenWithoutPanel;
}

void GuiBase::setFocus(const std::string& sName) {
  // Both tests are needed: a window without a panel can be active and still has no widget to
  // focus.
  if (!isActive() || m_pMainPanel == nullptr) return;
  MyGUI::Widget* pWidget = m_pMainPanel->findWidget(sName);
  if (pWidget == nullptr) {
    // Unlike the setters, a name without a match is logged here.
    logWidgetNotFound(__FILE__, __LINE__, sName);
    return;
  }
  MyGUI::InputManager::getInstance().setKeyFocusWidget(pWidget);
}

// Returns an empty list without a panel, so the loops of the callers do nothing. The list holds
// plain pointers taken at the time of the call; an action run over it must not destroy a widget
// that comes later in the list.
std::vector<MyGUI::Widget*> GuiBase::findWidgetsNamed(const std::string& sName) const {
  MyGUI::VectorWidgetPtr vecFound;
  if (m_pMainPanel != nullptr) m_pMainPanel->findWidgets(sName, vecFound);
  return std::vector<MyGUI::Widget*>(vecFound.begin(), vecFound.end());
}

void GuiBase::setVisible(const std::string& sName, bool bVisible) {
  for (MyGUI::Widget* pWidget : findWidgetsNamed(sName))
    pWidget->setVisible(bVisible);
}

// Touches image boxes and classes derived from them; other widgets of the same name keep their
// colour.
void GuiBase::setColor(const std::string& sName, const Color& colour) {
  for (MyGUI::Widget* pWidget : findWidgetsNamed(sName)) {
    if (!pWidget->isType<MyGUI::ImageBox>()) continue;
    pWidget->setColour(MyGUI::Colour(colour.r, colour.g, colour.b, colour.a));
    // The widget's alpha is set apart from its colour. Children that inherit alpha fade along with
    // the image.
    pWidget->setAlpha(colour.a);
  }
}

// castType with false gives null on a wrong type instead of throwing, so mixed widgets may share a
// name. Buttons and edit boxes derive from TextBox and get the text as well.
void GuiBase::setText(const std::string& sName, const std::string& sText) {
  for (MyGUI::Widget* pWidget : findWidgetsNamed(sName))
    if (auto* pText = pWidget->castType<MyGUI::TextBox>(false)) pText->setCaptionWithReplacing(sText);
}

void GuiBase::setTextColor(const std::string& sName, const Color& colour) {
  for (MyGUI::Widget* pWidget : findWidgetsNamed(sName))
    if (auto* pText = pWidget->castType<MyGUI::TextBox>(false))
      pText->setTextColour(MyGUI::Colour(colour.r, colour.g, colour.b, colour.a));
}

void GuiBase::setFont(const std::string& sName, const std::string& sFont) {
  for (MyGUI::Widget* pWidget : findWidgetsNamed(sName))
    if (auto* pText = pWidget->castType<MyGUI::TextBox>(false)) pText->setFontName(sFont);
}

void GuiBase::setButtonState(const std::string& sName, bool bSelected) {
  for (MyGUI::Widget* pWidget : findWidgetsNamed(sName))
    if (auto* pButton = pWidget->castType<MyGUI::Button>(false)) pButton->setStateSelected(bSelected);
}

void GuiBase::setImage(const std::string& sName, const std::string& sTexturePath) {
  for (MyGUI::Widget* pWidget : findWidgetsNamed(sName))
    if (auto* pImage = pWidget->castType<MyGUI::ImageBox>(false)) pImage->setImageTexture(sTexturePath);
}

// Resource, group and name together select one picture of an image set, so the three are set as a
// unit on each image box.
void GuiBase::setItemIcon(const std::string& sName, const std::string& sResource, const std::string& sGroup,
                          const std::string& sItemName) {
  for (MyGUI::Widget* pWidget : findWidgetsNamed(sName)) {
    auto* pImage = pWidget->castType<MyGUI::ImageBox>(false);
    if (pImage == nullptr) continue;
    pImage->setItemResource(sResource);
    pImage->setItemGroup(sGroup);
    pImage->setItemName(sItemName);
  }
}

// Takes an item's uuid instead of a picture's address; the helper works out the icon set and the
// fallback texture.
void GuiBase::setIconImage(const std::string& sName, const Uuid& uuid) {
  for (MyGUI::Widget* pWidget : findWidgetsNamed(sName))
    if (auto* pImage = pWidget->castType<MyGUI::ImageBox>(false)) GuiHelpersCommon::setItemIcon(pImage, uuid);
}

void GuiBase::logUnimplemented(const char* szFile, int iLine, const char* szName) const {
  UTILS::logWarning(szFile, iLine, std::string("UNIMPLEMENTED ") + szName);
}

void GuiBase::logWidgetNotFound(const char* szFile, int iLine, const std::string& sName) const {
  UTILS::logWarning(szFile, iLine, "Widget named '" + sName + "' not found");
}

// A macro, so that file and line are those of the stub that was called and not those of the
// logging method. It calls a member function and therefore works only inside methods of the class.
#define RW_GUI_UNIMPLEMENTED(name) logUnimplemented(__FILE__, __LINE__, name)

// The stubs from here on leave their parameters unnamed, change no state and log on each call. A
// derived window that offers the feature overrides the method and should not call the base, or the
// warning appears anyway.
void GuiBase::setSliderRange(const std::string&, int32_t) { RW_GUI_UNIMPLEMENTED("setSliderRange"); }
void GuiBase::setSliderPosition(const std::string&, int32_t) { RW_GUI_UNIMPLEMENTED("setSliderPosition"); }
void GuiBase::clearList(const std::string&) { RW_GUI_UNIMPLEMENTED("clearList"); }
void GuiBase::addListItem(const std::string&, const std::string&, const Json::Value&) {
  RW_GUI_UNIMPLEMENTED("addListItem");
}
void GuiBase::setSelectedListItem(const std::string&, const std::string&) {
  RW_GUI_UNIMPLEMENTED("setSelectedListItem");
}
void GuiBase::setMeshPreview(const std::string&, const Uuid&) { RW_GUI_UNIMPLEMENTED("setMeshPreview"); }
void GuiBase::playEffect(const std::string&, const std::string&, bool) { RW_GUI_UNIMPLEMENTED("playEffect"); }
void GuiBase::stopEffect(const std::string&, const std::string&, bool) { RW_GUI_UNIMPLEMENTED("stopEffect"); }
void GuiBase::playGridEffect(const std::string&, int32_t, const std::string&, bool) {
  RW_GUI_UNIMPLEMENTED("playGridEffect");
}
void GuiBase::stopGridEffect(const std::string&, int32_t, const std::string&) {
  RW_GUI_UNIMPLEMENTED("stopGridEffect");
}
void GuiBase::clearGrid(const std::string&) { RW_GUI_UNIMPLEMENTED("clearGrid"); }
void GuiBase::createGridFromJson(const std::string&, const Json::Value&) {
  RW_GUI_UNIMPLEMENTED("createGridFromJson");
}
void GuiBase::addGridItemsFromFile(const std::string&, const std::string&, const Json::Value&) {
  RW_GUI_UNIMPLEMENTED("addGridItemsFromFile");
}
void GuiBase::addGridItem(const std::string&, const Json::Value&) { RW_GUI_UNIMPLEMENTED("addGridItem"); }
void GuiBase::setGridItem(const std::string&, int32_t, const Json::Value&) {
  RW_GUI_UNIMPLEMENTED("setGridItem");
}
void GuiBase::setGridSize(const std::string&, int32_t) { RW_GUI_UNIMPLEMENTED("setGridSize"); }
void GuiBase::setContainer(const std::string&, uint32_t) { RW_GUI_UNIMPLEMENTED("setContainer"); }
void GuiBase::setContainers(const std::string&, const std::vector<uint32_t>&) {
  RW_GUI_UNIMPLEMENTED("setContainers");
}
void GuiBase::setData(const std::string&, const Json::Value&) { RW_GUI_UNIMPLEMENTED("setData"); }
// The selection callback is not stored, so it is never called from here. The two slider creators
// below treat theirs the same way.
void GuiBase::createDropDown(const std::string&, const std::vector<std::string>&,
                             const std::function<void(const std::string&)>&) {
  RW_GUI_UNIMPLEMENTED("createDropDown");
}
void GuiBase::setSelectedDropDownItem(const std::string&, const std::string&) {
  RW_GUI_UNIMPLEMENTED("setSelectedDropDownItem");
}
void GuiBase::createVerticalSlider(const std::string&, int32_t, int32_t, const std::function<void(int32_t)>&,
                                   bool, bool) {
  RW_GUI_UNIMPLEMENTED("createVerticalSlider");
}
void GuiBase::createHorizontalSlider(const std::string&, int32_t, int32_t,
                                     const std::function<void(int32_t)>&, bool, bool) {
  RW_GUI_UNIMPLEMENTED("createHorizontalSlider");
}

// The interface learns just the widget's name. Two buttons that share a name look the same to it.
void GuiBase::onButtonPressed(MyGUI::Widget* pSender) {
  if (m_pGuiInterface != nullptr && pSender != nullptr)
    m_pGuiInterface->fireButtonCallback(pSender->getName());
}

// The toolkit counts positions in size_t while the interface takes a signed 32-bit number, hence
// the narrowing cast.
void GuiBase::onSliderChanged(MyGUI::ScrollBar* pSender, size_t uPosition) {
  if (m_pGuiInterface != nullptr && pSender != nullptr)
    m_pGuiInterface->fireSliderCallback(pSender->getName(), int32_t(uPosition));
}

// getOnlyText leaves out the toolkit's colour tags, so the interface receives the typed characters
// as UTF-8.
void GuiBase::onTextChanged(MyGUI::EditBox* pSender) {
  if (m_pGuiInterface != nullptr && pSender != nullptr)
    m_pGuiInterface->fireTextChangedCallback(pSender->getName(), pSender->getOnlyText().asUTF8());
}

void GuiBase::onTextAccepted(MyGUI::EditBox* pSender) {
  if (m_pGuiInterface != nullptr && pSender != nullptr)
    m_pGuiInterface->fireTextAcceptedCallback(pSender->getName(), pSender->getOnlyText().asUTF8());
}

// Changing from one interface to another takes two calls: null first, then the new one. The
// pointer is not owned, so an interface has to be detached before it is destroyed.
void GuiBase::setGuiInterface(GuiInterface* pGuiInterface) {
  if (!(m_pGuiInterface == nullptr || pGuiInterface == nullptr))
    RW_ASSERT_TEXT("m_pGuiInterface == nullptr || pGuiInterface == nullptr");
  m_pGuiInterface = pGuiInterface;
}

// A missing root and a wrong type are logged, while a name without a match just returns 0. With
// three widgets of the name, one of them of another type, the action runs twice and the result is
// 2.
size_t GuiBase::bindWidgetOfType(const std::string& sName, const std::string& sTypeName,
                                 const std::function<void(MyGUI::Widget*)>& action) {
  if (m_pMainPanel == nullptr) {
    RW_LOG_ERROR("Could not bind widget '", sName, "' root was nullptr");
    return 0;
  }
  size_t uCount = 0;
  for (MyGUI::Widget* pWidget : findWidgetsNamed(sName)) {
    if (!GuiHelpersCommon::isOfType(pWidget, sTypeName)) {
      RW_LOG_ERROR("Could not cast widget '", sName, "' to type '", sTypeName, "'");
      continue;
    }
    action(pWidget);
    ++uCount;
  }
  return uCount;
}

// Asks for the base widget type, which isOfType accepts for everything, so images and panels can
// be made clickable too.
size_t GuiBase::bindButtonsNamed(const std::string& sName) {
  return bindWidgetOfType(sName, MyGUI::Widget::getClassTypeName(),
                          [this](MyGUI::Widget* pWidget) { bindButtonPressed(pWidget); });
}

// The delegate is added to those already on the event, so bind a widget once. It holds this
// window's address, so the window must outlive the widget or destroy it in shutdown.
void GuiBase::bindButtonPressed(MyGUI::Widget* pWidget) {
  if (pWidget != nullptr)
    pWidget->eventMouseButtonClick += MyGUI::newDelegate(this, &GuiBase::onButtonPressed);
}

// Walks the tree depth first. Widgets without a name are not connected, since the interface could
// not tell them apart.
void GuiBase::bindScriptCallbacks(MyGUI::Widget* pWidget) {
  if (pWidget == nullptr) return;
  if (!pWidget->getName().empty()) {
    if (pWidget->isType<MyGUI::Button>()) {
      bindButtonPressed(pWidget);
    } else if (auto* pScroll = pWidget->castType<MyGUI::ScrollBar>(false)) {
      pScroll->eventScrollChangePosition += MyGUI::newDelegate(this, &GuiBase::onSliderChanged);
    } else if (auto* pEdit = pWidget->castType<MyGUI::EditBox>(false)) {
      pEdit->eventEditTextChange += MyGUI::newDelegate(this, &GuiBase::onTextChanged);
      pEdit->eventEditSelectAccept += MyGUI::newDelegate(this, &GuiBase::onTextAccepted);
    }
  }
  // Stands outside the name test: an unnamed container may still hold named widgets.
  for (size_t u = 0; u < pWidget->getChildCount(); ++u)
    bindScriptCallbacks(pWidget->getChildAt(u));
}
