#pragma once
// The particle editor's warning to the user about a file it could not open, parse or write: a
// modal message pop-up over the GUI (caption and text as given, UTF-8), also logged as a warning.
// Without the GUI's pop-ups the platform's message box shows it. Main thread.
#include <string>

void showWarningBox(std::string sCaption, std::string sText);
