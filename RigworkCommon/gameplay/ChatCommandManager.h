#pragma once
// Chat commands by name: a chat line starting with "/" is matched against the registered
// commands, its typed arguments are parsed and the command's action returns the text shown in the
// chat. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class ChatCommandManager {
public:
  enum class ParamType : int32_t { Bool = 0, Int = 1, Float = 2, String = 3 };

  struct Param {
    ParamType eType = ParamType::String;
    std::string sName;
    bool bOptional = false;
  };

  using Value = std::variant<bool, int32_t, float, std::string>;
  // One entry per parameter; empty for an optional argument that was not given.
  using Arguments = std::vector<std::optional<Value>>;
  using Action = std::function<std::string(const Arguments& args)>;

  ChatCommandManager();
  ~ChatCommandManager();
  ChatCommandManager(const ChatCommandManager&) = delete;
  ChatCommandManager& operator=(const ChatCommandManager&) = delete;

  // A later registration of the same name replaces the earlier one.
  void registerCommand(const std::string& sName, std::vector<Param> vecParams, Action action,
                       const std::string& sHelp, bool bHidden);
  bool hasCommand(const std::string& sName) const { return m_mapCommands.count(sName) != 0; }

  // Runs a chat line; false when the line is no command ("/" first) or names no command, with
  // the text to show in sResult in every case where there is something to show.
  bool execute(const std::string& sLine, std::string& sResult);
  // The "/help" text: every command that is not hidden with its parameters and help.
  std::string getHelpText() const;
  std::string getUsage(const std::string& sName) const;
  // The names (with their "/") of the commands that are not hidden, in byte order.
  std::vector<std::string> getVisibleCommandNames() const;
  // One command's help, its name given without the "/": "#ffffff", the name and each parameter
  // ("(type)name", bracketed when optional) followed by a blank, then "\n#cccccc" and the
  // description; "#ff0000Command '<name>' not found" for an unknown name.
  std::string getCommandHelp(const std::string& sNameWithoutSlash) const;

private:
  struct Command {
    std::vector<Param> vecParams;
    Action action;
    std::string sHelp;
    bool bHidden = false;
  };

  std::map<std::string, Command> m_mapCommands;
};

extern ChatCommandManager* g_rigworkChatCommandManager;
