/*
 * Holds the process-wide log file path, an empty string until something assigns it.
 */
#include "core/PathGlobals.h"

std::string g_sLogFilePath;
