#include "scriptapi/ScriptApiChallenge.h"

#include "core/GameMode.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "gameplay/PictureExporter.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "ugc/ProgressionManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <json/value.h>
#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// The world whose challenge runs: -1 before any script machine took up the namespace, 0 after, a
// world id between start and stop, -1 after stop.
std::atomic<int32_t> s_iStartedWorld{-1};

// bv.challenge.start(world): the game script names the world the challenge runs in.
int start(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkGameScript(L);
  ScriptApi::checkArgumentCount(L, 1);
  const int32_t iId = ScriptApi::checkHandle(L, 1, "World");
  const bool bExists = g_rigworkWorldManager != nullptr && iId >= 0 && iId <= 0xFFFF &&
                       (g_rigworkWorldManager->getWorld(uint16_t(iId), true) ||
                        g_rigworkWorldManager->getPendingWorld(uint16_t(iId)));
  if (!bExists) return luaL_error(L, "%s does not exist", "World");
  s_iStartedWorld = iId;
  return 0;
}

// bv.challenge.stop()
int stop(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkGameScript(L);
  ScriptApi::checkArgumentCount(L, 0);
  s_iStartedWorld = -1;
  return 0;
}

// bv.challenge.hasStarted() -> whether the challenge runs in the calling script's world
int hasStarted(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 0);
  const uint16_t uWorld = ScriptApi::checkScriptWorld(L);
  lua_pushboolean(L, s_iStartedWorld.load() == int32_t(uWorld));
  return 1;
}

// bv.challenge.resolveContentPath(path) -> the path with "$CONTENT_DATA" (or "$MOD_DATA") standing
// for the challenge content in play. Without such content the path comes back unchanged.
int resolveContentPath(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  const std::string sPath = ScriptApi::checkString(L, 1);
  const std::shared_ptr<UgcBase> pContent =
      g_rigworkProgressionManager != nullptr && g_rigworkUgcManager != nullptr
          ? g_rigworkUgcManager->getContentByLocalId(g_rigworkProgressionManager->getCurrentPack())
          : nullptr;
  if (pContent == nullptr || pContent->m_sDirectoryKey.empty()) {
    RW_LOG_WARNING("No challenge content is in play: '", sPath, "' is left as it is");
    lua_pushlstring(L, sPath.data(), sPath.size());
    return 1;
  }
  const std::string sResolved = DirectoryManager::replaceContentKey(sPath, pContent->m_sDirectoryKey);
  lua_pushlstring(L, sResolved.data(), sResolved.size());
  return 1;
}

// The challenge content in play, with its folder's key; null when none is.
std::shared_ptr<UgcBase> contentInPlay() {
  if (g_rigworkProgressionManager == nullptr || g_rigworkUgcManager == nullptr) return nullptr;
  std::shared_ptr<UgcBase> pContent =
      g_rigworkUgcManager->getContentByLocalId(g_rigworkProgressionManager->getCurrentPack());
  return pContent != nullptr && !pContent->m_sDirectoryKey.empty() ? pContent : nullptr;
}

// Whether the level file of the level folder still names the file (a level or start creation, a
// tile), each name taken as the level's own path.
bool levelFileNames(const UgcBase& level, const std::filesystem::path& file) {
  Json::Value root;
  if (!loadJsonFile((std::filesystem::path(level.m_sFolderPath) / "challengeLevel.json").string(), root) ||
      !root.isObject() || !root["data"].isObject())
    return false;
  for (const char* szKey : {"levelCreations", "startCreations", "tiles"}) {
    const Json::Value& list = root["data"][szKey];
    if (!list.isArray()) continue;
    for (const Json::Value& name : list) {
      if (!name.isString()) continue;
      const std::string sNamed = DirectoryManager::getFullPath(
          DirectoryManager::replaceContentKey(name.asString(), level.m_sDirectoryKey));
      if (std::filesystem::path(sNamed) == file) return true;
    }
  }
  return false;
}

// bv.challenge.removeCreationFile(path) -> whether a file went: the challenge builder takes away
// the blueprint of a creation that its level no longer holds. Only a ".blueprint" file directly in
// the folder of the level being built goes, never one that the level file still names (that is
// logged and refused).
int removeCreationFile(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  const std::string sPath = ScriptApi::checkString(L, 1);
  if (g_rigworkWorldManager == nullptr || g_rigworkWorldManager->getGameMode() != EGameMode::ChallengeBuilder)
    return luaL_error(L, "Not available this game mode");
  const std::shared_ptr<UgcBase> pLevel = contentInPlay();
  if (pLevel == nullptr) return luaL_error(L, "No challenge level is being built");
  const std::string sResolved = DirectoryManager::replaceContentKey(sPath, pLevel->m_sDirectoryKey);
  const std::filesystem::path file(DirectoryManager::getFullPath(sResolved));
  const std::filesystem::path folder(DirectoryManager::getFullPath(pLevel->m_sDirectoryKey));
  std::string sExtension = file.extension().string();
  std::transform(sExtension.begin(), sExtension.end(), sExtension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (sResolved.rfind(pLevel->m_sDirectoryKey + "/", 0) != 0 || file.parent_path() != folder ||
      sExtension != ".blueprint")
    return luaL_error(L, "'%s' is no creation blueprint of the level being built", sPath.c_str());
  if (levelFileNames(*pLevel, file)) {
    RW_LOG_ERROR("The level still names '", sPath, "': its blueprint is kept");
    lua_pushboolean(L, 0);
    return 1;
  }
  std::error_code error;
  const bool bRemoved = std::filesystem::remove(file, error);
  if (error)
    RW_LOG_ERROR("The level's blueprint '", file.string(), "' could not be removed: ", error.message());
  lua_pushboolean(L, bRemoved ? 1 : 0);
  return 1;
}

// The pictures of the challenge content in play go into its folder.
std::string pictureFolder() {
  const Uuid pack =
      g_rigworkProgressionManager != nullptr ? g_rigworkProgressionManager->getCurrentPack() : Uuid();
  return DirectoryManager::expandContentPath("$CONTENT_DATA/", pack);
}

// The heading of a picture: index 1 looks along 45 degrees, each next one a quarter turn on; 0 and
// 4 give 315.
float pictureHeading(int64_t iAngle) { return float(uint32_t(iAngle - 1) & 3u) * 1.5707964f + 0.7853982f; }

PictureExporter& pictureExporter(lua_State* L) {
  if (g_rigworkPictureExporter == nullptr) luaL_error(L, "Not available this game mode");
  return *g_rigworkPictureExporter;
}

// bv.challenge.takePicture([width [, height [, angle]]]): a picture of the script's world saved as
// the challenge's "challenge.png".
int takePicture(lua_State* L) {
  PictureExporter& exporter = pictureExporter(L);
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentRange(L, 0, 3);
  const int64_t iWidth = ScriptApi::optInteger(L, 1, 1920), iHeight = ScriptApi::optInteger(L, 2, 1080);
  const int64_t iAngle = ScriptApi::optInteger(L, 3, 0);
  const uint16_t uWorldId = ScriptApi::checkScriptWorld(L);
  // Read as unsigned, a negative size counts as too large.
  if (iWidth < 0 || iHeight < 0 || iWidth > 8192 || iHeight > 8192)
    return luaL_error(L, "Picture size too large");
  const int32_t iScale = iWidth > 4096 || iHeight > 4096 ? 1 : iWidth > 2048 || iHeight > 2048 ? 2 : 4;
  exporter.requestPictures(uWorldId, pictureHeading(iAngle),
                           {{int32_t(iWidth), int32_t(iHeight), iScale, pictureFolder() + "challenge.png"}});
  return 0;
}

// bv.challenge.takePicturesForMenu([angle]): the level's two menu icons and its preview.
int takePicturesForMenu(lua_State* L) {
  PictureExporter& exporter = pictureExporter(L);
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentRange(L, 0, 1);
  const int64_t iAngle = ScriptApi::optInteger(L, 1, 0);
  const uint16_t uWorldId = ScriptApi::checkScriptWorld(L);
  const std::string sFolder = pictureFolder();
  exporter.requestPictures(uWorldId, pictureHeading(iAngle),
                           {{115, 90, 8, sFolder + "icon_small.png"},
                            {330, 185, 8, sFolder + "icon_large.png"},
                            {1920, 1080, 2, sFolder + "preview.jpg"}});
  return 0;
}

// bv.challenge.isMasterWrencherTrial() -> whether the content in play is the first shipped pack
int isMasterWrencherTrial(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 0);
  lua_pushboolean(L, g_rigworkProgressionManager != nullptr &&
                         g_rigworkProgressionManager->getCurrentPack() == ProgressionManager::kFirstPackId);
  return 1;
}

ProgressionManager& progression(lua_State* L) {
  if (g_rigworkProgressionManager == nullptr) luaL_error(L, "No challenge progression");
  return *g_rigworkProgressionManager;
}

// bv.challenge.levelCompleted(level, time [, save])
int levelCompleted(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentRange(L, 2, 3);
  const Uuid level = ScriptApi::checkUuid(L, 1);
  const double dTime = ScriptApi::checkFiniteDouble(L, 2);
  std::string sSave;
  if (lua_gettop(L) >= 3 && !lua_isnil(L, 3)) {
    BitStream stream;
    LuaObjectSerializer::Serialize(L, stream, 3);
    sSave = Util::encodeBase64(
        std::string_view(reinterpret_cast<const char*>(stream.GetData()), stream.GetNumberOfBytesUsed()));
  }
  progression(L).levelCompleted(level, dTime, sSave);
  return 0;
}

// bv.challenge.getCompletionTime(level) -> seconds, 0 without a record
int getCompletionTime(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  const Uuid level = ScriptApi::checkUuid(L, 1);
  lua_pushnumber(L, progression(L).getCompletionTime(level));
  return 1;
}

// bv.challenge.getSaveData(level) -> the value saved with the completion, or nil
int getSaveData(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  const Uuid level = ScriptApi::checkUuid(L, 1);
  ProgressionManager& manager = progression(L);
  const std::string sText = manager.getSaveData(manager.getCurrentPack(), level);
  if (sText.empty()) {
    lua_pushnil(L);
    return 1;
  }
  std::string sBytes;
  try {
    sBytes = Util::decodeBase64(sText);
  } catch (const std::exception& e) {
    RW_LOG_ERROR("Challenge save data of level ", level.toString(), " could not be read: ", e.what());
    lua_pushnil(L);
    return 1;
  }
  BitStream stream(reinterpret_cast<const unsigned char*>(sBytes.data()), uint32_t(sBytes.size()), true);
  const int iTop = lua_gettop(L);
  if (!LuaObjectSerializer::Deserialize(L, stream) || lua_gettop(L) == iTop) {
    lua_settop(L, iTop);
    lua_pushnil(L);
    return 1;
  }
  lua_settop(L, iTop + 1);
  return 1;
}

} // namespace

namespace ScriptApi {

bool registerChallengeNamespace(LuaVM& vm) {
  static const luaL_Reg kFunctions[] = {{"start", start},
                                        {"stop", stop},
                                        {"hasStarted", hasStarted},
                                        {"levelCompleted", levelCompleted},
                                        {"getCompletionTime", getCompletionTime},
                                        {"getSaveData", getSaveData},
                                        {"resolveContentPath", resolveContentPath},
                                        {"isMasterWrencherTrial", isMasterWrencherTrial},
                                        {"takePicture", takePicture},
                                        {"takePicturesForMenu", takePicturesForMenu},
                                        {"removeCreationFile", removeCreationFile},
                                        {nullptr, nullptr}};
  vm.registerFunctions("bv.challenge", kFunctions);
  s_iStartedWorld = 0;
  return true;
}

} // namespace ScriptApi
