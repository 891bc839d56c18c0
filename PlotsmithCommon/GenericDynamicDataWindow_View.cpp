// The data window's view: the dynamic data view below the menu bar that shows and edits the
// resource's document, and the events it raises towards the window.
#include "PlotsmithCommon/GenericDynamicDataWindow.h"

#include "MyGuiCommon/DynamicDataView.h"
#include "Resources/MaterialManager.h"
#include "core/dd/DynamicData.h"
#include "core/dd/DynamicDataManager.h"
#include "core/dd/DynamicDataResource.h"
#include "core/io/DirectoryManager.h"

#include <MyGUI.h>

namespace {
// No row selected.
constexpr uint64_t kNothingSelected = 0xFFFFFFFFull;
} // namespace

void GenericDynamicDataWindow::createView() {
  // MyGUI creates widgets by type name through its factory, so the view's type must be registered
  // before createWidgetT asks for it.
  registerDynamicDataView();
  MyGUI::Widget* pClient = getClientWidget() != nullptr ? getClientWidget() : this;
  // Made with an empty rectangle; placeView gives it its size. castType(false) yields null instead
  // of throwing when the widget is of another type, which is one reason the other methods check
  // m_pView.
  m_pView = pClient
                ->createWidgetT(DynamicDataView::getClassTypeName(), "WhiteSkin", MyGUI::IntCoord(),
                                MyGUI::Align::Stretch, "DataView")
                ->castType<DynamicDataView>(false);
  if (m_pView == nullptr) return;
  m_pView->eventViewKeyReleased += MyGUI::newDelegate(this, &GenericDynamicDataWindow::onViewKeyReleased);
  m_pView->eventViewKeyPressed += MyGUI::newDelegate(this, &GenericDynamicDataWindow::onViewKeyPressed);
  m_pView->eventDataChanged += MyGUI::newDelegate(this, &GenericDynamicDataWindow::onViewDataChanged);
  m_pView->eventSelectionChanged +=
      MyGUI::newDelegate(this, &GenericDynamicDataWindow::onViewSelectionChanged);
  m_pView->optionsProvider = [this](uint64_t uKey) { return optionsFor(uKey); };
  // A file the data refers to opens in a window of its own.
  m_pView->openFileHandler = [](const std::string& sPath) {
    GenericDynamicDataWindow::open(MyGUI::IntCoord(200, 200, 400, 420), sPath);
  };
}

void GenericDynamicDataWindow::placeView(const MyGUI::IntCoord& coord) {
  if (m_pView != nullptr) m_pView->setCoord(coord);
}

// Hands the view pointers taken from the current resource, so it needs calling again after
// m_spResource changes. Without a resource the view is given null data; the root key is passed on
// in both cases.
void GenericDynamicDataWindow::showDocument(uint64_t uRootKey) {
  if (m_pView == nullptr) return;
  if (!m_spResource) {
    m_pView->setData(nullptr, nullptr, uRootKey, UidNil);
    return;
  }
  m_pView->setData(m_spResource->getDocument(), m_spResource->getBaseline(), uRootKey,
                   DirectoryManager::getContentUuidFromPath(m_spResource->getPath()));
}

void GenericDynamicDataWindow::forwardKeyToView(MyGUI::Widget* pSender, MyGUI::KeyCode key,
                                                MyGUI::Char character) {
  // A key that came from the view itself is not sent back to it, since raising it there again
  // would handle it twice.
  if (m_pView == nullptr || pSender == m_pView) return;
  m_pView->_riseKeyButtonPressed(key, character);
}

void GenericDynamicDataWindow::onViewKeyReleased(DynamicDataView* pSender, MyGUI::KeyCode key) {
  // The window's onKeyPressed acts on the view's key releases, while the view's presses go to
  // onDockKey.
  onKeyPressed(pSender, key);
}

void GenericDynamicDataWindow::onViewKeyPressed(DynamicDataView* pSender, MyGUI::KeyCode key,
                                                MyGUI::Char character) {
  onDockKey(pSender, key, character);
}

void GenericDynamicDataWindow::onViewDataChanged(DynamicDataView* /*pSender*/) { onValueChanged(); }

void GenericDynamicDataWindow::onViewSelectionChanged(DynamicDataView* pSender) {
  if (pSender == m_pView) onSelectionChanged();
}

// Resolves the key to its template meta as syncDisplayEntity does and gives an empty list when a
// step fails. The choice depends on the file's path as well as on the member, so files sharing a
// template can offer different names.
std::vector<std::string> GenericDynamicDataWindow::optionsFor(uint64_t uKey) const {
  const DynamicData::Document* pDocument = m_spResource ? m_spResource->getDocument() : nullptr;
  if (pDocument == nullptr || pDocument->m_pTemplate == nullptr) return {};
  const DynamicData::Container* pContainer = pDocument->m_root.findContainerOf(uKey);
  if (pContainer == nullptr) return {};
  const size_t uIndex = pContainer->indexOfChildPath(uKey);
  if (uIndex >= pContainer->size()) return {};
  const DynamicTemplate::Meta* pMeta =
      pDocument->m_pTemplate->findMeta(pContainer->childTemplateHash(uIndex));
  if (pMeta == nullptr) return {};
  // The materials a file of this place may name: those listed in its category, each once, sorted.
  if (pMeta->find(DynamicData::nameHash("optionsCategory")).asString("") != "material" ||
      g_rigworkMaterialManager == nullptr)
    return {};
  return g_rigworkMaterialManager->getMaterialNames(getMaterialCategoryForPath(m_spResource->getPath()));
}

// kNothingSelected, not 0, means no view or no selection. Otherwise the answer is the front of the
// selection vector, so keys appended later, as copySceneSelection does, leave it unchanged.
uint64_t GenericDynamicDataWindow::firstSelectedKey() const {
  if (m_pView == nullptr || m_pView->m_vecSelection.empty()) return kNothingSelected;
  return m_pView->m_vecSelection.front();
}
