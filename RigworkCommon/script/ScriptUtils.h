#pragma once
// Conversions between Lua values and JSON values, the printable form of Lua values, and the
// lookup of a class table defined by a script file.
#include <iosfwd>
#include <string>
#include <vector>

struct lua_State;
namespace Json {
class Value;
}

namespace ScriptUtils {

void pushJsonScalar(lua_State* L, const Json::Value& value);
void pushJson(lua_State* L, const Json::Value& value, int iDepth = 0);
// Callers outside the converter pass bAssign = true, bNamed = false, sName "".
void toJson(lua_State* L, Json::Value& out, int iIndex, bool bAssign = true, bool bNamed = false,
            const std::string& sName = std::string());

void printValue(lua_State* L, std::ostream& out, int iIndex, std::vector<std::string>& vecPrinting,
                bool bBracketed, bool bQuoteStrings);
void printValue(lua_State* L, std::ostream& out, int iIndex);

// Pushes the class table of a script file onto the script manager's VM stack.
bool getClassTable(const std::string& sScriptPath, const std::string& sClassName);

} // namespace ScriptUtils
