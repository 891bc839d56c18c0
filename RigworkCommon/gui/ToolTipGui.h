#pragma once
// The tool-tip window shared by every GUI; its widgets are rebuilt with the GUI.
class ToolTipGui {
public:
  ToolTipGui() = default;
  ~ToolTipGui() = default;
  void initialize() { m_bInitialized = true; }
  void destroyWidgets() { m_bInitialized = false; }
  void shutdown() { m_bInitialized = false; }
  bool isInitialized() const { return m_bInitialized; }

private:
  bool m_bInitialized = false;
};
