#pragma once
// The data files of a mod or custom game checked against the data templates that declare them (a
// world file against the world file template, ...), before the content is offered for play.
// Main thread (the dynamic data manager and the pop-ups are).
#include "core/Uuid.h"

#include <string>

// Every file below sFolder (recursively; links are not followed) that a data template declares is
// read and checked against it; files no template declares are passed over. The first one that
// does not pass ends the check: a pop-up names the template, the file and the last mismatch,
// sFailedFile is its key path and sErrorDetail the mismatch. True when every file passed (and when
// no dynamic data manager exists to check against).
bool loadContentDataFiles(const std::string& sFolder, const Uuid& contentUuid, std::string& sFailedFile,
                          std::string& sErrorDetail);
