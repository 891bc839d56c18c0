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

  // Starts with "/help" alone: [(string)command] [(bool)brief], "Shows help text".
  ChatCommandManager();
  ~ChatCommandManager();
  ChatCommandManager(const ChatCommandManager&) = delete;
  ChatCommandManager& operator=(const ChatCommandManager&) = delete;

  // A later registration of the same name replaces the earlier one. A name that does not start
  // with "/", or a required parameter after an optional one, is logged and not registered.
  void registerCommand(const std::string& sName, std::vector<Param> vecParams, Action action,
                       const std::string& sHelp, bool bHidden);
  bool hasCommand(const std::string& sName) const { return m_mapCommands.count(sName) != 0; }

  // Runs a chat line: its words are split at every single space (two spaces give an empty word, a
  // trailing one none), the first names the command. False, with sResult untouched, when it names
  // none. Otherwise the command's reply, or for a wrong count or a word its parameter's type cannot
  // read, a red error line followed by the command's help (the handler is then not called).
  bool execute(const std::string& sLine, std::string& sResult);
  // The names (with their "/") of the commands that are not hidden, in byte order.
  std::vector<std::string> getVisibleCommandNames() const;
  // One command's help, its name given without the "/": "#ffffff", the name and each parameter
  // ("(type)name", bracketed when optional) followed by a blank, then, unless brief, "\n#cccccc"
  // and the description; "#ff0000Command '<name>' not found" for an unknown name.
  std::string getCommandHelp(const std::string& sNameWithoutSlash, bool bBrief = false) const;
  // What "/help" answers: without a name the visible commands, sorted, one a line under a heading;
  // with one that command's help.
  std::string help(const Arguments& args) const;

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
