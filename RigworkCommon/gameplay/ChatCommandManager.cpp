#include "gameplay/ChatCommandManager.h"

#include "core/Assert.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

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

std::optional<ChatCommandManager::Value> parseArgument(ChatCommandManager::ParamType eType,
                                                       const std::string& sText) {
  switch (eType) {
  case ChatCommandManager::ParamType::Bool:
    if (sText == "true" || sText == "1" || sText == "on") return ChatCommandManager::Value(true);
    if (sText == "false" || sText == "0" || sText == "off") return ChatCommandManager::Value(false);
    return std::nullopt;
  case ChatCommandManager::ParamType::Int: {
    char* pEnd = nullptr;
    errno = 0;
    const long iValue = std::strtol(sText.c_str(), &pEnd, 10);
    if (pEnd == sText.c_str() || *pEnd != '\0' || errno == ERANGE || iValue < INT32_MIN || iValue > INT32_MAX)
      return std::nullopt;
    return ChatCommandManager::Value(int32_t(iValue));
  }
  case ChatCommandManager::ParamType::Float: {
    char* pEnd = nullptr;
    const float fValue = std::strtof(sText.c_str(), &pEnd);
    if (pEnd == sText.c_str() || *pEnd != '\0' || !std::isfinite(fValue)) return std::nullopt;
    return ChatCommandManager::Value(fValue);
  }
  case ChatCommandManager::ParamType::String:
    return ChatCommandManager::Value(sText);
  }
  return std::nullopt;
}

} // namespace

ChatCommandManager::ChatCommandManager() {
  if (g_rigworkChatCommandManager != nullptr) RW_ASSERT_TEXT("g_rigworkChatCommandManager == nullptr");
  g_rigworkChatCommandManager = this;
}

ChatCommandManager::~ChatCommandManager() {
  if (g_rigworkChatCommandManager == this) g_rigworkChatCommandManager = nullptr;
}

void ChatCommandManager::registerCommand(const std::string& sName, std::vector<Param> vecParams,
                                         Action action, const std::string& sHelp, bool bHidden) {
  m_mapCommands[sName] = Command{std::move(vecParams), std::move(action), sHelp, bHidden};
}

std::string ChatCommandManager::getUsage(const std::string& sName) const {
  const auto it = m_mapCommands.find(sName);
  if (it == m_mapCommands.end()) return {};
  std::string sUsage = "Usage: " + sName;
  for (const Param& param : it->second.vecParams) {
    const std::string sParam = param.sName + ":" + typeName(param.eType);
    sUsage += param.bOptional ? " [" + sParam + "]" : " <" + sParam + ">";
  }
  return sUsage;
}

std::vector<std::string> ChatCommandManager::getVisibleCommandNames() const {
  std::vector<std::string> vecNames;
  for (const auto& [sName, command] : m_mapCommands)
    if (!command.bHidden) vecNames.push_back(sName); // the map keeps byte order
  return vecNames;
}

std::string ChatCommandManager::getCommandHelp(const std::string& sNameWithoutSlash) const {
  const auto it = m_mapCommands.find("/" + sNameWithoutSlash);
  if (it == m_mapCommands.end()) return "#ff0000Command '" + sNameWithoutSlash + "' not found";
  std::string sHelp = "#ffffff" + it->first + " ";
  for (const Param& param : it->second.vecParams) {
    const std::string sParam = std::string("(") + typeName(param.eType) + ")" + param.sName;
    sHelp += (param.bOptional ? "[" + sParam + "]" : sParam) + " ";
  }
  return sHelp + "\n#cccccc" + it->second.sHelp;
}

std::string ChatCommandManager::getHelpText() const {
  std::string sText = "Available commands:";
  for (const auto& [sName, command] : m_mapCommands) {
    if (command.bHidden) continue;
    sText += "\n" + getUsage(sName).substr(7);
    if (!command.sHelp.empty()) sText += " - " + command.sHelp;
  }
  return sText;
}

bool ChatCommandManager::execute(const std::string& sLine, std::string& sResult) {
  sResult.clear();
  if (sLine.empty() || sLine.front() != '/') return false;
  std::istringstream words(sLine);
  std::string sName;
  words >> sName;
  if (sName == "/help") {
    sResult = getHelpText();
    return true;
  }
  const auto it = m_mapCommands.find(sName);
  if (it == m_mapCommands.end()) {
    sResult = "Unknown command: " + sName;
    return false;
  }
  const Command& command = it->second;
  std::vector<std::string> vecWords;
  for (std::string sWord; words >> sWord;)
    vecWords.push_back(sWord);
  if (vecWords.size() > command.vecParams.size()) {
    sResult = getUsage(sName);
    return true;
  }
  Arguments args(command.vecParams.size());
  for (size_t i = 0; i < command.vecParams.size(); ++i) {
    const Param& param = command.vecParams[i];
    if (i >= vecWords.size()) {
      if (!param.bOptional) {
        sResult = getUsage(sName);
        return true;
      }
      continue;
    }
    args[i] = parseArgument(param.eType, vecWords[i]);
    if (!args[i]) {
      sResult = getUsage(sName);
      return true;
    }
  }
  if (command.action) sResult = command.action(args);
  return true;
}
