#pragma once
// The editors' open and save dialogs and their two shell operations. The dialogs are drawn in the
// GUI itself (a browser of the folders and files under the data folders, starting in
// "$GAME_DATA"), so they work on every display and can be driven like any other window; they do
// not block: the caller hears the outcome through its callback, which runs once with the chosen
// file's full path (forward slashes) or not at all when the dialog is cancelled, so a cancel
// leaves the caller's output as it was. A typed path outside the data folders is refused in the
// dialog. The shell operations start "xdg-open" with an argument vector (never a shell line).
// Main thread only.
#include <functional>
#include <string>
#include <utility>
#include <vector>

class FileDialog;

namespace DialogUtil {

// (description, patterns): patterns are "*.ext" entries ended by ";", "*" or "*.*" for any file.
using Filter = std::vector<std::pair<std::string, std::string>>;
using ChosenCallback = std::function<void(const std::string& sPath)>;

// Opens the open dialog with the caller's filters (the first one chosen): only an existing file
// that one of them admits is taken. False when the dialog could not be shown (no GUI, or another
// file dialog is open); the callback is then never run.
bool openFileDialog(const std::string& sTitle, const Filter& filter, ChosenCallback fnChosen);
// The save dialog, filters "json (.json)" and "renderable (.rend)": any name in an existing folder
// is taken, an existing file only once its replacement is confirmed by a second accept.
bool saveFileDialog(const std::string& sTitle, ChosenCallback fnChosen);
// The file dialog that is open, null when none.
FileDialog* getOpenDialog();
// Cancels the open file dialog (its callback never runs): its owner is going away.
void cancelOpenDialog();

// The folder of a data file opened in the file browser ("xdg-open" of the folder; the file
// browsers of the desktop select nothing through it). A path that does not resolve inside the
// data folders opens nothing.
void showInExplorer(const std::string& sDataPath);
// Opens a file with its associated program ("xdg-open <file>").
void openWithShell(const std::string& sPath);

// The program the shell operations start and its argument vector; tests replace it. It gives
// false when the program could not be started.
using Launcher = std::function<bool(const std::vector<std::string>& vecArguments)>;
void setLauncher(Launcher fnLauncher);

} // namespace DialogUtil
