#pragma once
// Paths published once at start-up, before anything is logged.
#include <string>

extern std::string g_sLogFilePath;
