#pragma once
// Script regions hidden behind "--#if NAME", "--#else" and "--#end" comment directives. The result
// keeps the line numbering of the source so that errors point at the right lines.
#include <set>
#include <string>

// The preprocessed text, or an empty text (after a logged warning) when a directive is malformed.
std::string preprocessLuaScript(const std::string& sText, const std::set<std::string>& setDefines);

// The directive scan alone: rewrites the text in place; false with the reason in sOutError.
bool preprocessLuaDirectives(std::string& sText, const std::set<std::string>& setDefines,
                             std::string& sOutError);
