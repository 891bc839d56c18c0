#pragma once
// The editors' windows: every open one is kept in one process-wide list, in the order it was
// created, and the main loop gives each its per-frame update from the last created to the first.
// The windows themselves (menus, panels, data views) come with the editors. Main thread only.
#include <vector>

class EditorWindow {
public:
  // Joins the list of open windows.
  EditorWindow();
  // Leaves it.
  virtual ~EditorWindow();
  EditorWindow(const EditorWindow&) = delete;
  EditorWindow& operator=(const EditorWindow&) = delete;

  virtual void frameUpdate(float /*fDt*/) {}

  static const std::vector<EditorWindow*>& getOpenWindows();
  // The per-frame update of every open window, the last created first. A window that an update
  // closes is skipped; one that an update opens waits for the next frame.
  static void updateAll(float fDt);
};
