/*
 * Keeps the chat commands in a map keyed by their full name, slash included, and runs the one a
 * line names. A line is split into words, the first is looked up, the word count is checked
 * against the parameters, and each word is parsed to its declared type before the action sees it.
 * Actions can therefore rely on the type of every argument that is present. "/help" is an ordinary
 * entry whose action calls back into the same object.
 */
#include "gameplay/ChatCommandManager.h"

#include "core/Assert.h"
#include "core/Log.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

ChatCommandManager* g_rigworkChatCommandManager = nullptr;

namespace {

const char* typeName(ChatCommandManager::ParamType eType) {
  switch (eType) {
  case ChatCommandManager::ParamType::Bool:
    return "bool";
  case ChatCommandManager::ParamType::Int:
    return "int";
  case ChatCommandManager::ParamType::Float:
    return "float";
  case ChatCommandManager::ParamType::String:
    return "string";
  }
  return "?";
}

// A word as its parameter's type; empty when the type cannot read it. Numbers are read from the
// word's start (blanks skipped, a sign allowed); what follows them is ignored.
std::optional<ChatCommandManager::Value> parseArgument(ChatCommandManager::ParamType eType,
                                                       const std::string& sText) {
  switch (eType) {
  case ChatCommandManager::ParamType::Bool:
    if (sText == "true" || sText == "t" || sText == "1") return ChatCommandManager::Value(true);
    if (sText == "false" || sText == "f" || sText == "0") return ChatCommandManager::Value(false);
    return std::nullopt;
  case ChatCommandManager::ParamType::Int: {
    char* pEnd = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number. "12abc" gives 12, "abc" fails because nothing was consumed, and "3000000000" fits a
    // long long but fails the int32_t range.
    errno = 0;
    const long long iValue = std::strtoll(sText.c_str(), &pEnd, 10);
    if (pEnd == sText.c_str() || errno == ERANGE || iValue < INT32_MIN || iValue > INT32_MAX)
      return std::nullopt;
    return ChatCommandManager::Value(int32_t(iValue));
  }
  case ChatCommandManager::ParamType::Float: {
    char* pEnd = nullptr;
    // ERANGE alone is not a failure, since underflow may report it too: "1e-50" is accepted as a
    // tiny or zero value, while "1e50" becomes infinite and is refused.
    errno = 0;
    const float fValue = std::strtof(sText.c_str(), &pEnd);
    // Too large a magnitude overflows to infinity; the word "inf" itself is a value.
    if (pEnd == sText.c_str() || (errno == ERANGE && std::isinf(fValue))) return std::nullopt;
    return ChatCommandManager::Value(fValue);
  }
  case ChatCommandManager::ParamType::String:
    return ChatCommandManager::Value(sText);
  }
  return std::nullopt;
}

// The words of a line, split at every single space; a trailing space adds no word.
std::vector<std::string> splitWords(const std::string& sLine) {
  std::vector<std::string> vecWords;
  size_t uStart = 0;
  // "/help  x" with two spaces gives "/help", "" and "x". After a trailing space uStart equals the
  // size, so the loop ends without adding an empty word.
  while (uStart < sLine.size()) {
    const size_t uSpace = sLine.find(' ', uStart);
    if (uSpace == std::string::npos) {
      vecWords.push_back(sLine.substr(uStart));
      break;
    }
    vecWords.push_back(sLine.substr(uStart, uSpace - uStart));
    uStart = uSpace + 1;
  }
  return vecWords;
}

} // namespace

ChatCommandManager::ChatCommandManager() {
  if (g_rigworkChatCommandManager != nullptr) RW_ASSERT_TEXT("g_rigworkChatCommandManager == nullptr");
  g_rigworkChatCommandManager = this;
  // Capturing this is sound because the class cannot be copied and the map holding the action
  // belongs to the same object.
  registerCommand(
      "/help", {{ParamType::String, "command", true}, {ParamType::Bool, "brief", true}},
      [this](const Arguments& args) { return help(args); }, "Shows help text", false);
}

ChatCommandManager::~ChatCommandManager() {
  // Clears the global only if it still points here, so another instance's registration survives.
  if (g_rigworkChatCommandManager == this) g_rigworkChatCommandManager = nullptr;
}

void ChatCommandManager::registerCommand(const std::string& sName, std::vector<Param> vecParams,
                                         Action action, const std::string& sHelp, bool bHidden) {
  if (sName.empty() || sName[0] != '/') {
    RW_LOG_ERROR("Invalid chat command syntax: '", sName, "'. Must start with '/'");
    return;
  }
  // Words are bound to parameters from left to right and execute checks only their number. With an
  // optional a before a required b, a single word would pass the count but land in a, leaving b
  // empty.
  bool bOptionalSeen = false;
  for (const Param& param : vecParams) {
    if (!param.bOptional && bOptionalSeen) {
      RW_LOG_ERROR("Invalid chat command params: Optional paramesters must be after non optional");
      return;
    }
    bOptionalSeen = bOptionalSeen || param.bOptional;
  }
  m_mapCommands[sName] = Command{std::move(vecParams), std::move(action), sHelp, bHidden};
}

std::vector<std::string> ChatCommandManager::getVisibleCommandNames() const {
  std::vector<std::string> vecNames;
  for (const auto& [sName, command] : m_mapCommands)
    if (!command.bHidden) vecNames.push_back(sName); // the map keeps byte order
  return vecNames;
}

std::string ChatCommandManager::getCommandHelp(const std::string& sNameWithoutSlash, bool bBrief) const {
  // Hidden commands are found here as well; bHidden only keeps a name out of the list.
  const auto it = m_mapCommands.find("/" + sNameWithoutSlash);
  if (it == m_mapCommands.end()) return "#ff0000Command '" + sNameWithoutSlash + "' not found";
  std::string sHelp = "#ffffff" + it->first + " ";
  for (const Param& param : it->second.vecParams) {
    const std::string sParam = std::string("(") + typeName(param.eType) + ")" + param.sName;
    sHelp += (param.bOptional ? "[" + sParam + "]" : sParam) + " ";
  }
  if (bBrief) return sHelp;
  return sHelp + "\n#cccccc" + it->second.sHelp;
}

std::string ChatCommandManager::help(const Arguments& args) const {
  if (args.empty() || !args[0]) {
    std::string sText = "#ffffffAvailable commands:\n#cccccc";
    const std::vector<std::string> vecNames = getVisibleCommandNames();
    for (size_t i = 0; i < vecNames.size(); ++i)
      sText += (i > 0 ? "\n" : "") + vecNames[i];
    return sText;
  }
  // std::get throws if the type differs, so a caller other than execute must pass a string first
  // and a bool second. "/help help t" reaches this with true and gets the brief form.
  const bool bBrief = args.size() > 1 && args[1] && std::get<bool>(*args[1]);
  return getCommandHelp(std::get<std::string>(*args[0]), bBrief);
}

bool ChatCommandManager::execute(const std::string& sLine, std::string& sResult) {
  const std::vector<std::string> vecWords = splitWords(sLine);
  if (vecWords.empty()) return false;
  const std::string& sName = vecWords[0];
  const auto it = m_mapCommands.find(sName);
  if (it == m_mapCommands.end()) return false;
  const Command& command = it->second;
  // Registered names start with "/", so a name found in the map has at least one character to drop
  // here.
  const std::string sHelp = getCommandHelp(sName.substr(1));
  const size_t uGiven = vecWords.size() - 1;
  size_t uRequired = 0;
  for (const Param& param : command.vecParams)
    if (!param.bOptional) ++uRequired;
  if (uGiven > command.vecParams.size()) {
    sResult = "#ff0000Too many parameters provided\n" + sHelp;
    return true;
  }
  if (uGiven < uRequired) {
    sResult = "#ff0000Too few parameters provided\n" + sHelp;
    return true;
  }
  // Sized to all parameters, not to the words given, so an action may index each of its
  // parameters. A plain "/help" yields two empty entries.
  Arguments args(command.vecParams.size());
  for (size_t i = 0; i < uGiven; ++i) {
    const Param& param = command.vecParams[i];
    args[i] = parseArgument(param.eType, vecWords[i + 1]);
    if (!args[i]) {
      sResult = "#ff0000Could not interpret parameter " + std::to_string(i + 1) + " as " +
                typeName(param.eType) + "\n" + sHelp;
      return true;
    }
  }
  // A command registered with an empty action still counts as handled and replies with an empty
  // text.
  sResult = command.action ? command.action(args) : std::string();
  return true;
}
