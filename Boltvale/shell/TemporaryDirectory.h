#pragma once
// Deleting the program's temporary folder at shutdown. Only the "Temp" folder directly inside the
// user directory is ever removed: an empty or relative path, or any other folder, is refused, so a
// wrong path global can never delete a user's files.
#include <string>

// True when sTempPath is an absolute path naming sUserDir + "/Temp" (lexically normalised).
bool isRemovableTemporaryDirectory(const std::string& sTempPath, const std::string& sUserDir);
// Removes the folder and its contents (retried up to 10 times while it is not empty or access is
// denied); false when refused or when it still exists.
bool removeTemporaryDirectory(const std::string& sTempPath, const std::string& sUserDir);
