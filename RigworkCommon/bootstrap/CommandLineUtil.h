#pragma once
// The tools' command lines: a command line text split into tokens (blanks separate, quotes keep
// blanks inside a token and stay in it), handed to the tool's own cxxopts option table. A command
// line that does not parse ends the process with code 1 after "Error parsing options " and the
// library's reason, followed by the tool's usage. Main thread; holds no state.
#include <cxxopts.hpp>

#include <optional>
#include <string>
#include <vector>

namespace CommandLineUtil {

// Splits at blanks (0x20 only: a tab is an ordinary byte); a double quote runs to the next one
// (or the end) and blanks between them do not split; quotes stay in the token; runs of blanks give
// no empty tokens. Appends to vecTokens.
void splitCommandLine(const std::string& sText, std::vector<std::string>& vecTokens);

// Every double quote removed, then every backslash turned into '/'.
std::string cleanPathArgument(const std::string& sText);

// The made-up program path that stands first in the argument vector: "./" + name + ".exe".
std::string programToken(const std::string& sProgramName);

struct ParseOutcome {
  std::optional<cxxopts::ParseResult> result; // empty when the command line did not parse
  std::string sError;                         // the library's reason when it did not
};

// Parses the tokens (the command line without the program's own path) with the tool's options.
ParseOutcome tryParseArguments(const std::string& sProgramName, cxxopts::Options& options,
                               const std::vector<std::string>& vecArguments);

// The tools' entry: as tryParseArguments, but a command line that does not parse writes
// "Error parsing options " + reason and the usage to the standard output and exits with code 1.
cxxopts::ParseResult parseArguments(const std::string& sProgramName, cxxopts::Options& options,
                                    const std::vector<std::string>& vecArguments);

// One command line text, split as splitCommandLine does.
cxxopts::ParseResult parseCommandLine(const std::string& sProgramName, cxxopts::Options& options,
                                      const std::string& sCommandLine);

// The program's arguments after its own path, as main() receives them.
std::vector<std::string> argumentsOf(int iArgc, const char* const* ppArgv);

} // namespace CommandLineUtil
