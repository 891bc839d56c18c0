#pragma once
// The game's command line as the program entry reads it. Words are split at white space and
// compared exactly; words that match no option are ignored (the start-up locations and the Steam
// join arguments are read from the same text by their own readers).
#include <ostream>
#include <string>
#include <vector>

struct CommandLineOptions {
  std::string m_strCommandLine; // the whole command line
  std::string m_strOpenPath;    // after "-open", quotes removed
  std::string m_strUgcArgument; // after "--ugc"
  bool m_bWindowed = false;     // "-w", "-window"
  bool m_bDev = false;          // "-dev", also "--ugc"
  bool m_bNoFuture = false;     // "-no_future"
  bool m_bPlotsmith = false;    // "-plotsmith"
  bool m_bLastSave = false;     // "-last_save"
  bool m_bUgc = false;          // "--ugc"

  // Fills the record from the whole command-line text; usage texts go to out.
  void parse(const std::string& sCommandLine, std::ostream& out);
  // The arguments after the program name, joined by single blanks.
  static std::string joinArguments(int iArgc, const char* const* ppArgv);
};
