// The data window's view: the dynamic data view below the menu bar that shows and edits the
// resource's document.
#include "PlotsmithCommon/GenericDynamicDataWindow.h"

#include "core/dd/DynamicDataResource.h"

#include <MyGUI.h>

void GenericDynamicDataWindow::createView() {}

void GenericDynamicDataWindow::placeView(const MyGUI::IntCoord& /*coord*/) {}

void GenericDynamicDataWindow::showDocument(uint64_t /*uRootKey*/) {}

void GenericDynamicDataWindow::forwardKeyToView(MyGUI::Widget* /*pSender*/, MyGUI::KeyCode /*key*/,
                                                MyGUI::Char /*character*/) {}

uint64_t GenericDynamicDataWindow::firstSelectedKey() const { return 0xFFFFFFFFull; }
