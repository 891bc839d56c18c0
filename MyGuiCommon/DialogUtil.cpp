/*
 * Keeps at most one file dialog open and starts desktop programs for showing folders and opening
 * files. Both dialog functions go through openDialog, which owns the dialog in a function-local
 * static that getOpenDialog and cancelOpenDialog also read. Both shell operations hand an argument
 * vector to the replaceable launcher, by default spawnArguments, which does not wait for the
 * program. Started process ids stay in a list that is swept at the start of the next spawn, so
 * finished children do not pile up as zombies.
 */
#include "MyGuiCommon/DialogUtil.h"

#include "MyGuiCommon/FileDialog.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"

#include <MyGUI_Gui.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace DialogUtil {
namespace {

// The last dialog made: a closed one is kept until the next is opened, since it closes from
// inside its own button's event.
std::unique_ptr<FileDialog>& lastDialog() {
  static std::unique_ptr<FileDialog> s_pDialog;
  return s_pDialog;
}

std::vector<pid_t>& runningLaunches() {
  static std::vector<pid_t> s_vecRunning;
  return s_vecRunning;
}

void reapLaunches() {
  std::vector<pid_t>& vecRunning = runningLaunches();
  for (size_t i = 0; i < vecRunning.size();) {
    int iStatus = 0;
    // WNOHANG makes this return 0 at once for a program still running, so the GUI thread does not
    // stall.
    const pid_t result = waitpid(vecRunning[i], &iStatus, WNOHANG);
    // An entry goes when its child was reaped or the wait failed for good, such as when no such
    // child is left; an interrupted wait keeps it for the next sweep.
    if (result == vecRunning[i] || (result < 0 && errno != EINTR)) {
      // The last id fills the gap, so i stays put and that id is examined next.
      vecRunning[i] = vecRunning.back();
      vecRunning.pop_back();
      continue;
    }
    ++i;
  }
}

// posix_spawnp with the arguments as they are: no shell reads them.
bool spawnArguments(const std::vector<std::string>& vecArguments) {
  reapLaunches();
  if (vecArguments.empty()) return false;
  // The argument vector needs writable char pointers, and these copies must live until
  // posix_spawnp returns.
  std::vector<std::string> vecCopies = vecArguments;
  std::vector<char*> vecPointers;
  for (std::string& s : vecCopies)
    vecPointers.push_back(s.data());
  vecPointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // The started program gets no input and none of the editor's files or sockets.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t pid = 0;
  const int iResult = posix_spawnp(&pid, vecPointers[0], &actions, nullptr, vecPointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (iResult != 0) {
    RW_LOG_ERROR("Failed to start ", vecArguments[0], ": ", std::strerror(iResult));
    return false;
  }
  runningLaunches().push_back(pid);
  return true;
}

Launcher& launcher() {
  static Launcher s_fnLauncher = spawnArguments;
  return s_fnLauncher;
}

bool openDialog(FileDialog::Mode eMode, const std::string& sTitle, const Filter& filter,
                ChosenCallback fnChosen) {
  if (MyGUI::Gui::getInstancePtr() == nullptr) return false;
  std::unique_ptr<FileDialog>& pDialog = lastDialog();
  // Only a closed dialog may be replaced; the assignment below destroys it.
  if (pDialog != nullptr && !pDialog->isClosed()) return false;
  pDialog = std::make_unique<FileDialog>(eMode, sTitle, filter, std::move(fnChosen));
  return true;
}

} // namespace

bool openFileDialog(const std::string& sTitle, const Filter& filter, ChosenCallback fnChosen) {
  return openDialog(FileDialog::Mode::Open, sTitle, filter, std::move(fnChosen));
}

bool saveFileDialog(const std::string& sTitle, ChosenCallback fnChosen) {
  return openDialog(FileDialog::Mode::Save, sTitle,
                    {{"json (.json)", "*.json;"}, {"renderable (.rend)", "*.rend;"}}, std::move(fnChosen));
}

FileDialog* getOpenDialog() {
  FileDialog* pDialog = lastDialog().get();
  return pDialog != nullptr && !pDialog->isClosed() ? pDialog : nullptr;
}

void cancelOpenDialog() {
  if (FileDialog* pDialog = getOpenDialog()) pDialog->cancel();
}

void showInExplorer(const std::string& sDataPath) {
  if (!DirectoryManager::validatePath(sDataPath, "")) {
    RW_LOG_ERROR("Cannot show a file outside the data folders: ", sDataPath);
    return;
  }
  const std::filesystem::path full(DirectoryManager::getFullPath(sDataPath));
  std::error_code error;
  // A path that is not an existing directory, a missing one included, gives its parent:
  // "/data/Gui/a.json" opens "/data/Gui".
  const std::filesystem::path folder = std::filesystem::is_directory(full, error) ? full : full.parent_path();
  launcher()({"xdg-open", folder.string()});
}

void openWithShell(const std::string& sPath) {
  const std::string sResolved =
      sPath.empty() || sPath[0] != '$' ? sPath : DirectoryManager::getFullPath(sPath);
  // A name beginning with "-" would read as an option of the opener.
  const std::string sArgument = !sResolved.empty() && sResolved[0] == '-' ? "./" + sResolved : sResolved;
  launcher()({"xdg-open", sArgument});
}

void setLauncher(Launcher fnLauncher) {
  // An empty function brings back the default launcher, so the stored one can be called unchecked.
  launcher() = fnLauncher ? std::move(fnLauncher) : Launcher(spawnArguments);
}

} // namespace DialogUtil
