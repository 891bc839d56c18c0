/*
 * Turns the command text into option fields in one pass over its words, each option pulling its
 * own argument from the same stream, so a word taken as an argument is not tested as an option.
 */
#include "Boltvale/shell/CommandLineOptions.h"

#include <sstream>

namespace {

void stripQuotes(std::string& sPath) {
  const size_t uFirst = sPath.find_first_not_of('"');
  if (uFirst == std::string::npos) {
    // Nothing but quotes leaves an empty path.
    sPath.clear();
    return;
  }
  const size_t uLast = sPath.find_last_not_of('"');
  sPath = sPath.substr(uFirst, uLast - uFirst + 1);
}

} // namespace

void CommandLineOptions::parse(const std::string& sCommandLine, std::ostream& out) {
  m_strCommandLine = sCommandLine;
  std::istringstream words(sCommandLine);
  std::string sWord;
  while (words >> sWord) {
    if (sWord == "-w" || sWord == "-window") {
      m_bWindowed = true;
    } else if (sWord == "-dev") {
      m_bDev = true;
    } else if (sWord == "-no_future") {
      m_bNoFuture = true;
    } else if (sWord == "-plotsmith") {
      m_bPlotsmith = true;
    } else if (sWord == "-last_save") {
      m_bLastSave = true;
    } else if (sWord == "-open") {
      std::string sPart;
      if (!(words >> sPart)) {
        out << "Usage: -open <path>" << std::endl;
        // The failed read leaves the stream failed, so the loop ends here.
        continue;
      }
      m_strOpenPath += sPart;
      // A quoted path with blanks arrives as several words: join them back.
      if (m_strOpenPath.front() == '"') {
        // A lone quote is both first and last character, so the size test keeps it from counting
        // as closed: "C:\My and a.tile" become "C:\My a.tile".
        while ((m_strOpenPath.size() < 2 || m_strOpenPath.back() != '"') && (words >> sPart))
          m_strOpenPath += " " + sPart;
      }
      stripQuotes(m_strOpenPath);
    } else if (sWord == "--ugc") {
      m_bUgc = true;
      m_bDev = true;
      // A failed read can leave an earlier argument in place, hence the clear.
      if (!(words >> m_strUgcArgument)) m_strUgcArgument.clear();
    }
  }
}

std::string CommandLineOptions::joinArguments(int iArgc, const char* const* ppArgv) {
  std::string sText;
  for (int i = 1; i < iArgc; ++i) {
    if (i > 1) sText += ' ';
    sText += ppArgv[i];
  }
  return sText;
}
