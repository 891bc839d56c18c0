// Script file loading of LuaVM: path rules, one run per file and environment, developer reload.
#include "script/LuaVM.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileCache.h"
#include "script/ScriptPaths.h"

#include <lua.hpp>
#include <xxhash.h>

#include <cctype>
#include <regex>

namespace {

void logLuaError(const std::string& sText) {
  UTILS::logText(sText, UTILS::LogColour::Error, UTILS::LogFlag::Lua | UTILS::LogFlag::Error);
}

// Works on its own copy of the path, so turning backslashes into slashes leaves the caller's text
// alone. "$GAME_DATA/Scripts/ui/a.lua" gives "$GAME_DATA/Scripts/ui"; a path with no slash gives
// an empty text.
std::string getParentPath(std::string sPath) {
  for (char& c : sPath)
    if (c == '\\') c = '/';
  const size_t uSlash = sPath.rfind('/');
  return uSlash == std::string::npos ? std::string() : sPath.substr(0, uSlash);
}

// Keeps the dot, so "a.lua" gives ".lua". Without a dot the whole path comes back, which for a
// path starting with '$' can never equal ".lua".
std::string getExtension(const std::string& sPath) {
  const size_t uDot = sPath.rfind('.');
  return uDot == std::string::npos ? sPath : sPath.substr(uDot);
}

// Scripts come from the data roots of the game and of content packages; the temporary and cache
// roots are written by the program and never hold code.
bool isScriptRoot(const std::string& sKey) { return sKey != "$TEMP_DATA" && sKey != "$CACHE_DATA"; }

} // namespace

// The hash of the path seeds the hash of the environment id, so one file run for two packages has
// two entries in m_mapLoadedFiles and runs once in each sandbox.
uint32_t LuaVM::computeFileKey(std::string_view sDollarPath, const Uuid& uidEnvironment) {
  const XXH32_hash_t uSeed = XXH32(sDollarPath.data(), sDollarPath.size(), 0);
  return XXH32(uidEnvironment.m_arrBytes.data(), uidEnvironment.m_arrBytes.size(), uSeed);
}

std::string LuaVM::shortenChunkName(std::string_view sName) {
  // The result never exceeds 46 characters: a 47-character name becomes "..." plus its last 43.
  // The end is kept because it holds the file name.
  if (sName.size() <= 46) return std::string(sName);
  return "..." + std::string(sName.substr(sName.size() - 43));
}

// sOutDollarPath is written only on success.
bool LuaVM::validateScriptPath(const std::string& sPath, const Uuid& uidEnvironment,
                               std::string& sOutDollarPath) {
  if (sPath.empty()) {
    logLuaError("LuaVM: Empty path");
    return false;
  }
  std::string sDollarPath;
  if (sPath[0] == '$') {
    sDollarPath = DirectoryManager::expandContentPath(sPath, uidEnvironment);
  } else {
    // A path without a leading '$' is relative to the directory of the file being run. runFile
    // keeps that directory on the stack, so with no file running there is nothing to resolve
    // against.
    if (m_dequeDirectoryStack.empty()) {
      logLuaError("LuaVM: Absolute path not supported: '" + sPath + "'");
      return false;
    }
    sDollarPath = m_dequeDirectoryStack.back() + "/" + sPath;
  }

  const std::string sFullPath = DirectoryManager::getFullPath(sDollarPath);
  std::string sKey, sDirectory;
  if (!DirectoryManager::getKeyAndDirectory(sFullPath, sKey, sDirectory) || !isScriptRoot(sKey)) {
    logLuaError("LuaVM: Invalid file location: '" + sPath + "'");
    return false;
  }
  // Rebuilding the path from the root's key gives relative and '$' spellings of one file the same
  // text, and so the same file key. With key "$GAME_DATA" for "/opt/game",
  // "/opt/game/Scripts/a.lua" becomes "$GAME_DATA/Scripts/a.lua".
  const std::string sNormalised = sKey + sFullPath.substr(sDirectory.size());

  std::string sExtension = getExtension(sNormalised);
  // Only the copied extension is lowered: "A.LUA" passes and the path keeps its case.
  for (char& c : sExtension)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (sExtension != ".lua") {
    logLuaError("LuaVM: Invalid call point location: '" + sPath + "'");
    return false;
  }
  // The Scripts folder must be the first folder below the root.
  static const std::regex s_scriptsFolder(R"(^\$(\w+_DATA|CONTENT_[a-fA-F0-9-]{36})\/[Ss]cripts\/)");
  // The pattern is anchored: "$GAME_DATA/Scripts/a.lua" matches, "$GAME_DATA/ui/Scripts/a.lua"
  // does not.
  if (!std::regex_search(sNormalised, s_scriptsFolder) || !ScriptPaths::staysInsideRoot(sNormalised)) {
    logLuaError("LuaVM: Invalid file location: '" + sPath + "'");
    return false;
  }
  sOutDollarPath = sNormalised;
  return true;
}

bool LuaVM::doFile(const std::string& sPath, const Uuid& uidEnvironment) {
  // Without a content environment a file would run in the real global table, outside the sandbox.
  if (uidEnvironment.isNil()) {
    logLuaError("LuaVM: No content environment for file: '" + sPath + "'");
    return false;
  }
  std::string sDollarPath;
  if (!validateScriptPath(sPath, uidEnvironment, sDollarPath)) return false;
  const uint32_t uKey = computeFileKey(sDollarPath, uidEnvironment);
  auto itr = m_mapLoadedFiles.find(uKey);
  if (itr == m_mapLoadedFiles.end()) {
    LoadedFile file{sPath, sDollarPath, uidEnvironment, uKey, 0};
    return runFile(file, true);
  }
  // Outside developer mode a registered file is not run again, and the repeated request counts as
  // success.
  if (!g_bDevMode) return true;
  int64_t iTime = 0;
  if (ScriptPaths::getFileModificationTime(sDollarPath, iTime) && iTime == itr->second.iModificationTime)
    return true;
  LoadedFile file{sPath, sDollarPath, uidEnvironment, uKey, 0};
  return runFile(file, false);
}

std::string LuaVM::readScriptText(const LoadedFile& file) {
  // Developer mode leaves out UseCache, so that an edited file is not answered with its older
  // cached text.
  const uint32_t uFlags = g_bDevMode ? (FileReadFlags::Preprocess | FileReadFlags::StoreInCache)
                                     : (FileReadFlags::UseCache | FileReadFlags::StoreInCache);
  auto pText = ScriptPaths::readFile(file.sDollarPath, uFlags);
  // A failed read and an empty file look the same to runFile, which reports both as a failure.
  return pText ? *pText : std::string();
}

bool LuaVM::runFile(LoadedFile& file, bool bRegister) {
  lua_State* L = m_pState;
  // Pushed before the chunk runs, so that a nested doFile resolves relative paths beside this
  // file. Every path through the function must reach the pop at the end.
  m_dequeDirectoryStack.push_back(getParentPath(file.sDollarPath));
  m_uidEnvironment = file.uidEnvironment;

  auto insertFile = [this](const LoadedFile& loaded) {
    auto findItr = m_mapLoadedFiles.find(loaded.uKey);
    if (findItr != m_mapLoadedFiles.end()) {
      RW_ASSERT_TEXT("findItr == m_mapLoadedFiles.end()");
      return;
    }
    m_mapLoadedFiles.emplace(loaded.uKey, loaded);
  };

  bool bResult = false;
  const std::string sText = readScriptText(file);
  // Neither an unreadable file nor one refused by m_fnBeforeFileLoad is registered here, so a
  // later doFile tries it again.
  if (sText.empty()) {
    logLuaError("LuaVM: Failed to read file: '" + file.sDollarPath + "'");
  } else if (m_fnBeforeFileLoad && !m_fnBeforeFileLoad(file)) {
    if (m_fnAfterFileLoad) m_fnAfterFileLoad(false);
  } else {
    bool bRan = false;
    const std::string sChunkName = shortenChunkName(file.sDollarPath);
    // Text only: precompiled bytecode can break the VM's memory safety.
    if (luaL_loadbufferx(L, sText.data(), sText.size(), sChunkName.c_str(), "t") != 0) {
      logLuaError(std::string("On parsing: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : ""));
      lua_pop(L, 1);
    } else {
      if (!file.uidEnvironment.isNil()) {
        // The environment table goes on top of the chunk and lua_setfenv pops it, leaving the
        // chunk on top for the call.
        lua_rawgeti(L, LUA_REGISTRYINDEX, getScriptEnvironment(file.uidEnvironment));
        lua_setfenv(L, -2);
      }
      m_vecLastMethodStack.emplace_back("dofile");
      // The chunk takes no arguments, so the stack top is the function's own index. The -1 below
      // says that no prepare step placed a message handler under it.
      m_iFunctionIndex = lua_gettop(L);
      m_iHandledFunctionIndex = -1;
      // Counted after the push: call must remove exactly that one name, so 3 names before it must
      // be 2 afterwards.
      const size_t uNames = m_vecLastMethodStack.size();
      bRan = call(0);
      if (m_vecLastMethodStack.size() != uNames - 1)
        RW_ASSERT_TEXT("m_vecLastMethodStack.back() == \"dofile\"");
    }
    int64_t iTime = 0;
    const bool bHasTime = ScriptPaths::getFileModificationTime(file.sDollarPath, iTime);
    if (bRan) {
      if (m_fnAfterFileLoad) m_fnAfterFileLoad(true);
      if (g_bDevMode) {
        if (bHasTime) {
          file.iModificationTime = iTime;
          if (bRegister)
            insertFile(file);
          else if (m_fnOnFileReloaded)
            m_fnOnFileReloaded(file);
        }
      } else if (bRegister) {
        insertFile(file);
      }
      bResult = true;
    } else {
      // A file that failed to parse or run still gets its time recorded, so that
      // reloadChangedFiles waits for the next edit instead of repeating the same error on every
      // pass.
      file.iModificationTime = bHasTime ? iTime : 0;
      if (bRegister) insertFile(file);
      if (m_fnAfterFileLoad) m_fnAfterFileLoad(false);
    }
  }
  m_dequeDirectoryStack.pop_back();
  return bResult;
}

void LuaVM::reloadChangedFiles() {
  if (!g_bDevMode) return;
  // Keys are collected first because a running script may load further files, and inserting into
  // the map can invalidate the iterators of this loop.
  std::vector<uint32_t> vecChanged;
  for (const auto& [uKey, file] : m_mapLoadedFiles) {
    int64_t iTime = 0;
    if (ScriptPaths::getFileModificationTime(file.sDollarPath, iTime) && iTime != file.iModificationTime)
      vecChanged.push_back(uKey);
  }
  for (uint32_t uKey : vecChanged) {
    auto itr = m_mapLoadedFiles.find(uKey);
    // Passes the map's own entry, so the new modification time that runFile writes lands in the
    // map. References to entries stay valid when nested loads make the map grow.
    if (itr != m_mapLoadedFiles.end()) runFile(itr->second, false);
  }
}
