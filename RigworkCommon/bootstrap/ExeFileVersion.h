#pragma once
// The tools' check against the game they ship with: the tool's own file version (made by the
// build) against the version stamp the build writes beside the game program ("Boltvale.version",
// one line "major.minor.revision.build"). Main thread.
#include <array>
#include <cstdint>
#include <string>

namespace ExeFileVersion {

// Major, minor, revision, build.
using FileVersion = std::array<uint16_t, 4>;

// Outcomes of compareWithGame.
enum : int32_t { Equal = 0, ToolNewer = 1, ToolOlder = -1, Unreadable = -2 };

// The version this program was built with.
FileVersion ownVersion();
// Four decimal parts of at most 65535 separated by '.', trailing white space allowed; false for
// anything else.
bool parseVersion(const std::string& sText, FileVersion& version);
// Reads a version stamp file; false when it is missing, unreadable or malformed.
bool readGameVersion(const std::string& sPath, FileVersion& version);
// Major first, then minor, revision and build.
int32_t compare(const FileVersion& tool, const FileVersion& game);

// Where the game's stamp is: in $RIGWORK_GAME_DIR when set, else beside this program, else in the
// build tree's game folder (../Boltvale next to this program's folder).
std::string findGameStamp();

// Logs "Application Version ..." and "Boltvale Version ..." and compares; Unreadable when the
// game's stamp cannot be read.
int32_t compareWithGame(const FileVersion& tool, const std::string& sGameStamp);
int32_t compareWithGame();

} // namespace ExeFileVersion
