#pragma once
// Paths as a package's own files write them. Inside a package, files name each other through
// "$CONTENT_DATA" so that the package does not depend on where it is installed; an editor that
// stores a path the user picked turns a file of the package it edits back into that form.
#include <string>

// sPath (a data path or a file-system path) in its "$CONTENT_DATA" form when the directory key
// that reaches it is sPackageKey, the key of the package being edited ("$CONTENT_" + its local
// id); any other path, and any path when no package is edited (an empty key), as it is.
std::string makeContentDataPath(const std::string& sPath, const std::string& sPackageKey);
