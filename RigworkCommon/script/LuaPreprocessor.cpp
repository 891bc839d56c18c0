/*
 * Removes conditional regions from Lua source in two passes. The first pass checks the directives
 * and overwrites the inactive text with filler while every newline and offset stays put; the
 * second drops the filler and cuts each directive up to its newline. A malformed script therefore
 * yields an empty text, never a half-processed one.
 */
#include "script/LuaPreprocessor.h"

#include "core/Log.h"

#include <algorithm>

namespace {

constexpr char kBlank = 127;

size_t lineOf(const std::string& sText, size_t uPos) {
  return 1 +
         static_cast<size_t>(std::count(
             sText.begin(), sText.begin() + static_cast<std::ptrdiff_t>(std::min(uPos, sText.size())), '\n'));
}

// Overwrites instead of erasing, so offsets the scan already holds stay valid and lineOf still
// counts the source's lines.
void blank(std::string& sText, size_t uFrom, size_t uTo) {
  for (size_t i = uFrom; i < uTo && i < sText.size(); ++i)
    if (sText[i] != '\n') sText[i] = kBlank;
}

} // namespace

bool preprocessLuaDirectives(std::string& sText, const std::set<std::string>& setDefines,
                             std::string& sOutError) {
  sText.erase(std::remove(sText.begin(), sText.end(), '\r'), sText.end());

  bool bSkipping = false;
  int iDepth = 0;
  size_t uSkipStart = 0;
  size_t uLastDirective = 0;
  size_t uScan = 0;
  for (;;) {
    const size_t uDirective = sText.find("--#", uScan);
    if (uDirective == std::string::npos) break;
    size_t uLineEnd = sText.find('\n', uDirective);
    if (uLineEnd == std::string::npos) uLineEnd = sText.size();
    // The rest of the line belongs to the directive, so "--#end" with a trailing space is an
    // unknown token.
    const std::string sLine = sText.substr(uDirective, uLineEnd - uDirective);
    uScan = uLineEnd;

    if (sLine.find("#if ") != std::string::npos) {
      uLastDirective = uDirective;
      const std::string sName = sLine.size() > 6 ? sLine.substr(6) : std::string();
      // The name starts at offset 6, just past "--#if ". Inside a skipped region the name is
      // irrelevant: the block only adds a level, so that its own "--#end" does not stop the
      // skipping.
      if (bSkipping || setDefines.count(sName)) {
        ++iDepth;
      } else if (iDepth < 0) {
        sOutError = "LUA PREPROCESSOR: Too many closing tokens opened at line" +
                    std::to_string(lineOf(sText, uSkipStart));
        return false;
      } else {
        bSkipping = true;
        iDepth = 1;
        uSkipStart = uLineEnd;
      }
    } else if (sLine == "--#else") {
      uLastDirective = uDirective;
      if (!bSkipping) {
        bSkipping = true;
        iDepth = 1;
        uSkipStart = uLineEnd;
      } else if (iDepth == 1) {
        bSkipping = false;
        blank(sText, uSkipStart, uDirective);
      }
    } else if (sLine == "--#end") {
      uLastDirective = uDirective;
      --iDepth;
      if (bSkipping && iDepth == 0) {
        bSkipping = false;
        blank(sText, uSkipStart, uDirective);
      }
    } else {
      sOutError = "LUA PREPROCESSOR: Unknown token '" + sLine + "' at line " +
                  std::to_string(lineOf(sText, uDirective));
      return false;
    }
  }
  if (iDepth != 0) {
    sOutError = "LUA PREPROCESSOR: Unbalanced open close tokens ending at line " +
                std::to_string(lineOf(sText, uLastDirective));
    return false;
  }
  return true;
}

std::string preprocessLuaScript(const std::string& sText, const std::set<std::string>& setDefines) {
  std::string sWork = sText;
  std::string sError;
  if (!preprocessLuaDirectives(sWork, setDefines, sError)) {
    RW_LOG_WARNING(sError);
    return std::string();
  }
  sWork.erase(std::remove(sWork.begin(), sWork.end(), kBlank), sWork.end());
  std::string sOut;
  sOut.reserve(sWork.size());
  size_t uPos = 0;
  for (;;) {
    const size_t uDirective = sWork.find("--#", uPos);
    if (uDirective == std::string::npos) {
      sOut.append(sWork, uPos, std::string::npos);
      break;
    }
    sOut.append(sWork, uPos, uDirective - uPos);
    const size_t uLineEnd = sWork.find('\n', uDirective);
    if (uLineEnd == std::string::npos) break;
    uPos = uLineEnd;
  }
  return sOut;
}
