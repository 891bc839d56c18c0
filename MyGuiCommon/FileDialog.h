#pragma once
// The in-GUI file dialog behind DialogUtil's open and save calls: a window over everything else
// with its title, the folder it shows (as a data path), a page of rows (the parent folder, then
// the folders, then the files the current filter admits, each sorted by name), the filter button
// (a click moves to the next filter), the name box, a status line and the accept and cancel
// buttons. A click on a folder row enters it, on a file row puts its name in the box; a double
// click on a file, Enter in the box or the accept button accepts; Escape or the cancel button
// cancels. The browser stays inside the data folder it started in; a typed path ("$KEY/...",
// an absolute path, or a name relative to the shown folder) may name another data folder but is
// refused, with a line in the status and the log, when it leaves the data folders. Main thread.
#include "MyGuiCommon/DialogUtil.h"

#include <MyGUI_IUnlinkWidget.h>

#include <cstdint>
#include <string>
#include <vector>

namespace MyGUI {
class Button;
class EditBox;
class TextBox;
class Widget;
} // namespace MyGUI

class FileDialog : public MyGUI::IUnlinkWidget {
public:
  enum class Mode : uint8_t { Open, Save };
  struct Entry {
    std::string sName;
    bool bFolder = false;
    bool bParent = false;
  };

  FileDialog(Mode eMode, const std::string& sTitle, DialogUtil::Filter filter,
             DialogUtil::ChosenCallback fnChosen);
  ~FileDialog() override;
  FileDialog(const FileDialog&) = delete;
  FileDialog& operator=(const FileDialog&) = delete;

  // Shows a folder given as a data path; false (nothing changes) when it is no folder inside its
  // data folder.
  bool showFolder(const std::string& sDataFolder);
  // The name box's text resolved and checked; on success the callback runs and the dialog closes.
  // False when the text is refused (the status line says why).
  bool accept();
  void cancel();
  void nextFilter();
  // A row of the page as a click on it (the first visible row is 0).
  void clickRow(size_t uRow, bool bDouble);
  // Scrolls the page by whole rows.
  void scroll(int32_t iRows);

  const std::string& getFolder() const { return m_sFolder; }
  const std::vector<Entry>& getEntries() const { return m_vecEntries; }
  size_t getFilterIndex() const { return m_uFilter; }
  const std::string& getStatus() const { return m_sStatus; }
  void setNameText(const std::string& sText);
  std::string getNameText() const;
  MyGUI::Widget* getWindow() const { return m_pWindow; }
  MyGUI::Widget* getRowWidget(size_t uRow) const;
  MyGUI::Widget* getAcceptButton() const;
  MyGUI::Widget* getCancelButton() const;
  MyGUI::Widget* getFilterButton() const;
  MyGUI::EditBox* getNameBox() const { return m_pName; }
  bool isClosed() const { return m_bClosed; }

  static constexpr size_t kVisibleRows = 12;

  // The typed text as a full file-system path, checked against the data folders; false with the
  // reason when it is refused. Exposed for the dialog's checks.
  static bool resolveTyped(const std::string& sFolder, const std::string& sTyped, std::string& sFullOut,
                           std::string& sReasonOut);
  // Whether a file name is admitted by a pattern list ("*.json;*.rend;").
  static bool matchesPatterns(const std::string& sName, const std::string& sPatterns);

  // The GUI destroyed the window (it shuts down): the dialog is closed and holds no widget.
  void _unlinkWidget(MyGUI::Widget* pWidget) override;

private:
  void build(const std::string& sTitle);
  void refreshRows();
  void setStatus(const std::string& sText, bool bError);
  void close();

  Mode m_eMode;
  DialogUtil::Filter m_filter;
  DialogUtil::ChosenCallback m_fnChosen;
  std::string m_sFolder;
  std::vector<Entry> m_vecEntries;
  size_t m_uFilter = 0;
  size_t m_uFirstRow = 0;
  std::string m_sStatus;
  // A save onto an existing file waits for a second accept of the same path.
  std::string m_sPendingReplace;
  bool m_bClosed = false;
  MyGUI::Widget* m_pWindow = nullptr;
  MyGUI::TextBox* m_pFolderText = nullptr;
  MyGUI::TextBox* m_pStatusText = nullptr;
  MyGUI::Button* m_pFilter = nullptr;
  MyGUI::EditBox* m_pName = nullptr;
  MyGUI::Button* m_pAccept = nullptr;
  MyGUI::Button* m_pCancel = nullptr;
  std::vector<MyGUI::Button*> m_vecRows;
};
