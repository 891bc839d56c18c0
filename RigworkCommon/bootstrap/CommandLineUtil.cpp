/*
 * Turns a command line, given as one text or as the array of main(), into cxxopts results. A
 * single text passes through splitCommandLine and then joins the route for ready tokens,
 * parseArguments to tryParseArguments. The latter reports a parse failure as a value; the former
 * prints it and ends the process.
 */
#include "bootstrap/CommandLineUtil.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace CommandLineUtil {

void splitCommandLine(const std::string& sText, std::vector<std::string>& vecTokens) {
  const size_t uLength = sText.size();
  size_t uStart = 0;
  size_t i = 0;
  while (i < uLength) {
    const char c = sText[i];
    if (c == ' ') {
      // On the second of two blanks i equals uStart, so no empty token is stored.
      if (i > uStart) vecTokens.push_back(sText.substr(uStart, i - uStart));
      uStart = i + 1;
    } else if (c == '"') {
      ++i;
      // Stops on the closing quote, which the shared increment below then steps over.
      while (i < uLength && sText[i] != '"')
        ++i;
    }
    ++i;
  }
  // An unclosed quote leaves i past the end.
  if (i > uStart && uStart < uLength) vecTokens.push_back(sText.substr(uStart));
}

// Suits tokens from splitCommandLine, which still carry their quotes: "C:\My Files" in quotes
// becomes C:/My Files without them.
std::string cleanPathArgument(const std::string& sText) {
  std::string sOut;
  sOut.reserve(sText.size());
  for (const char c : sText) {
    if (c == '"') continue;
    sOut += c == '\\' ? '/' : c;
  }
  return sOut;
}

std::string programToken(const std::string& sProgramName) { return "./" + sProgramName + ".exe"; }

ParseOutcome tryParseArguments(const std::string& sProgramName, cxxopts::Options& options,
                               const std::vector<std::string>& vecArguments) {
  std::vector<std::string> vecTokens;
  vecTokens.reserve(vecArguments.size() + 1);
  // The parser takes element 0 as the program's name, so without this entry the first real
  // argument would be lost.
  vecTokens.push_back(programToken(sProgramName));
  vecTokens.insert(vecTokens.end(), vecArguments.begin(), vecArguments.end());
  // The library reads a plain argument array; the tokens own the characters and outlive the parse.
  std::vector<const char*> vecArgv;
  // Filled only once vecTokens is complete; growing that vector later could move its strings and
  // leave these pointers dangling.
  vecArgv.reserve(vecTokens.size());
  for (const std::string& sToken : vecTokens)
    vecArgv.push_back(sToken.c_str());
  ParseOutcome outcome;
  try {
    // When parse throws, emplace is never reached and result stays empty. Exceptions of types
    // outside the library's own pass through to the caller.
    outcome.result.emplace(options.parse(int(vecArgv.size()), vecArgv.data()));
  } catch (const cxxopts::exceptions::exception& e) {
    outcome.sError = e.what();
  }
  return outcome;
}

cxxopts::ParseResult parseArguments(const std::string& sProgramName, cxxopts::Options& options,
                                    const std::vector<std::string>& vecArguments) {
  ParseOutcome outcome = tryParseArguments(sProgramName, options, vecArguments);
  if (outcome.result) return std::move(*outcome.result);
  std::cout << "Error parsing options " << outcome.sError << '\n' << options.help() << std::flush;
  std::exit(1);
}

cxxopts::ParseResult parseCommandLine(const std::string& sProgramName, cxxopts::Options& options,
                                      const std::string& sCommandLine) {
  std::vector<std::string> vecTokens;
  splitCommandLine(sCommandLine, vecTokens);
  return parseArguments(sProgramName, options, vecTokens);
}

std::vector<std::string> argumentsOf(int iArgc, const char* const* ppArgv) {
  std::vector<std::string> vecOut;
  // Starts at 1 to leave out the program path; a count of 0 or 1 gives an empty list.
  for (int i = 1; i < iArgc; ++i)
    vecOut.emplace_back(ppArgv[i]);
  return vecOut;
}

} // namespace CommandLineUtil
