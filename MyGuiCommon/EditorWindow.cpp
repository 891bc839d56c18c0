#include "MyGuiCommon/EditorWindow.h"

#include <algorithm>

namespace {
std::vector<EditorWindow*>& openWindows() {
  static std::vector<EditorWindow*> s_vecWindows;
  return s_vecWindows;
}
} // namespace

EditorWindow::EditorWindow() { openWindows().push_back(this); }

EditorWindow::~EditorWindow() { std::erase(openWindows(), this); }

const std::vector<EditorWindow*>& EditorWindow::getOpenWindows() { return openWindows(); }

void EditorWindow::updateAll(float fDt) {
  const std::vector<EditorWindow*> vecWindows = openWindows();
  for (auto it = vecWindows.rbegin(); it != vecWindows.rend(); ++it) {
    const std::vector<EditorWindow*>& vecOpen = openWindows();
    if (std::find(vecOpen.begin(), vecOpen.end(), *it) != vecOpen.end()) (*it)->frameUpdate(fDt);
  }
}
