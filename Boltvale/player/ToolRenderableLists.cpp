/*
 * Names the renderable files of the five built-in tools and brings them into the renderable cache
 * ahead of use. Four path vectors per tool are bound by reference into one constant
 * ToolRenderableLists object, which findToolRenderableLists hands out by kind name. preloadOnce
 * claims an object under a mutex and then lets preload walk its four lists. The claimed set is the
 * one piece of state here that changes after start-up, and it is keyed by the object's address, so
 * callers must use the global objects and not copies of them.
 */
#include "Boltvale/player/ToolRenderableLists.h"

#include "core/Log.h"
#include "core/Uuid.h"
#include "core/UuidConstants.h"
#include "core/io/DirectoryManager.h"
#include "renderer/RenderableUtil.h"

#include <mutex>
#include <set>

namespace {

// The builder bot's first-person hands are one file for all five tools, so its first-person lists
// hold this and the tool's model, without the tool's own first-person animation list.
constexpr const char* kBuilderBotHands =
    "$CHALLENGE_DATA/Character/Char_builderbot/Animations/char_builderbot_fp.rend";

const std::vector<std::string> kConnecttoolFirstPerson = {
    "$GAME_DATA/Character/Char_Tools/Char_connecttool/char_connecttool_fp_animlist.rend",
    "$GAME_DATA/Character/Char_Tools/Char_connecttool/char_connecttool.rend"};
const std::vector<std::string> kConnecttoolThirdPerson = {
    "$GAME_DATA/Character/Char_Male/Animations/char_male_tp_connecttool.rend",
    "$GAME_DATA/Character/Char_Tools/Char_connecttool/char_connecttool_tp_animlist.rend",
    "$GAME_DATA/Character/Char_Tools/Char_connecttool/char_connecttool.rend"};
const std::vector<std::string> kConnecttoolBuilderBotFirstPerson = {
    kBuilderBotHands, "$GAME_DATA/Character/Char_Tools/Char_connecttool/char_connecttool.rend"};
// The builder bot brings its own character moves here but shares the tool's third-person animation
// list and model with the ordinary character.
const std::vector<std::string> kConnecttoolBuilderBotThirdPerson = {
    "$CHALLENGE_DATA/Character/Char_builderbot/Animations/char_builderbot_tp_connecttool.rend",
    "$GAME_DATA/Character/Char_Tools/Char_connecttool/char_connecttool_tp_animlist.rend",
    "$GAME_DATA/Character/Char_Tools/Char_connecttool/char_connecttool.rend"};

const std::vector<std::string> kPainttoolFirstPerson = {
    "$GAME_DATA/Character/Char_Tools/Char_painttool/char_painttool_fp_animlist.rend",
    "$GAME_DATA/Character/Char_Tools/Char_painttool/char_painttool.rend"};
const std::vector<std::string> kPainttoolThirdPerson = {
    "$GAME_DATA/Character/Char_Male/Animations/char_male_tp_painttool.rend",
    "$GAME_DATA/Character/Char_Tools/Char_painttool/char_painttool_tp_animlist.rend",
    "$GAME_DATA/Character/Char_Tools/Char_painttool/char_painttool.rend"};
const std::vector<std::string> kPainttoolBuilderBotFirstPerson = {
    kBuilderBotHands, "$GAME_DATA/Character/Char_Tools/Char_painttool/char_painttool.rend"};
const std::vector<std::string> kPainttoolBuilderBotThirdPerson = {
    "$CHALLENGE_DATA/Character/Char_builderbot/Animations/char_builderbot_tp_painttool.rend",
    "$GAME_DATA/Character/Char_Tools/Char_painttool/char_painttool_tp_animlist.rend",
    "$GAME_DATA/Character/Char_Tools/Char_painttool/char_painttool.rend"};

const std::vector<std::string> kHandbookFirstPerson = {
    "$GAME_DATA/Character/Char_Tools/Char_handbook/char_handbook_fp_animlist.rend",
    "$GAME_DATA/Character/Char_Tools/Char_handbook/char_handbook.rend"};
const std::vector<std::string> kHandbookThirdPerson = {
    "$GAME_DATA/Character/Char_Male/Animations/char_male_tp_handbook.rend",
    "$GAME_DATA/Character/Char_Tools/Char_handbook/char_handbook_tp_animlist.rend",
    "$GAME_DATA/Character/Char_Tools/Char_handbook/char_handbook.rend"};
const std::vector<std::string> kHandbookBuilderBotFirstPerson = {
    kBuilderBotHands, "$GAME_DATA/Character/Char_Tools/Char_handbook/char_handbook.rend"};
const std::vector<std::string> kHandbookBuilderBotThirdPerson = {
    "$CHALLENGE_DATA/Character/Char_builderbot/Animations/char_builderbot_tp_handbook.rend",
    "$GAME_DATA/Character/Char_Tools/Char_handbook/char_handbook_tp_animlist.rend",
    "$GAME_DATA/Character/Char_Tools/Char_handbook/char_handbook.rend"};

const std::vector<std::string> kSledgehammerFirstPerson = {
    "$GAME_DATA/Character/Char_Tools/Char_sledgehammer/char_sledgehammer_fp_animlist.rend",
    "$GAME_DATA/Character/Char_Tools/Char_sledgehammer/char_sledgehammer.rend"};
const std::vector<std::string> kSledgehammerThirdPerson = {
    "$GAME_DATA/Character/Char_Male/Animations/char_male_tp_sledgehammer.rend",
    "$GAME_DATA/Character/Char_Tools/Char_sledgehammer/char_sledgehammer_tp_animlist.rend",
    "$GAME_DATA/Character/Char_Tools/Char_sledgehammer/char_sledgehammer.rend"};
const std::vector<std::string> kSledgehammerBuilderBotFirstPerson = {
    kBuilderBotHands, "$GAME_DATA/Character/Char_Tools/Char_sledgehammer/char_sledgehammer.rend"};
// Unlike the other four tools, the sledgehammer has a separate third-person animation list for the
// builder bot, so this list differs from the ordinary one in two entries.
const std::vector<std::string> kSledgehammerBuilderBotThirdPerson = {
    "$CHALLENGE_DATA/Character/Char_builderbot/Animations/char_builderbot_tp_sledgehammer.rend",
    "$GAME_DATA/Character/Char_Tools/Char_sledgehammer/char_sledgehammer_tp_animlist_builderbot.rend",
    "$GAME_DATA/Character/Char_Tools/Char_sledgehammer/char_sledgehammer.rend"};

const std::vector<std::string> kWeldtoolFirstPerson = {
    "$GAME_DATA/Character/Char_Tools/Char_weldtool/char_weldtool_fp_animlist.rend",
    "$GAME_DATA/Character/Char_Tools/Char_weldtool/char_weldtool.rend"};
const std::vector<std::string> kWeldtoolThirdPerson = {
    "$GAME_DATA/Character/Char_Male/Animations/char_male_tp_weldtool.rend",
    "$GAME_DATA/Character/Char_Tools/Char_weldtool/char_weldtool_tp_animlist.rend",
    "$GAME_DATA/Character/Char_Tools/Char_weldtool/char_weldtool.rend"};
const std::vector<std::string> kWeldtoolBuilderBotFirstPerson = {
    kBuilderBotHands, "$GAME_DATA/Character/Char_Tools/Char_weldtool/char_weldtool.rend"};
const std::vector<std::string> kWeldtoolBuilderBotThirdPerson = {
    "$CHALLENGE_DATA/Character/Char_builderbot/Animations/char_builderbot_tp_weldtool.rend",
    "$GAME_DATA/Character/Char_Tools/Char_weldtool/char_weldtool_tp_animlist.rend",
    "$GAME_DATA/Character/Char_Tools/Char_weldtool/char_weldtool.rend"};

} // namespace

// The members are references filled by position: first person, third person, then the same two for
// the builder bot. All four have the same type, so two swapped names would still compile and show
// the wrong models. The vectors must live as long as these objects, which their namespace scope
// gives them.
const ToolRenderableLists g_connectToolRenderables{kConnecttoolFirstPerson, kConnecttoolThirdPerson,
                                                   kConnecttoolBuilderBotFirstPerson,
                                                   kConnecttoolBuilderBotThirdPerson};
const ToolRenderableLists g_paintToolRenderables{kPainttoolFirstPerson, kPainttoolThirdPerson,
                                                 kPainttoolBuilderBotFirstPerson,
                                                 kPainttoolBuilderBotThirdPerson};
const ToolRenderableLists g_handbookRenderables{kHandbookFirstPerson, kHandbookThirdPerson,
                                                kHandbookBuilderBotFirstPerson,
                                                kHandbookBuilderBotThirdPerson};
const ToolRenderableLists g_sledgehammerRenderables{kSledgehammerFirstPerson, kSledgehammerThirdPerson,
                                                    kSledgehammerBuilderBotFirstPerson,
                                                    kSledgehammerBuilderBotThirdPerson};
const ToolRenderableLists g_weldToolRenderables{kWeldtoolFirstPerson, kWeldtoolThirdPerson,
                                                kWeldtoolBuilderBotFirstPerson,
                                                kWeldtoolBuilderBotThirdPerson};

// The match is exact and case-sensitive: "weld" finds the weld tool's lists, "Weld" gives null.
// The pointer is to a global object, so it stays good for the whole run and is not to be freed.
const ToolRenderableLists* findToolRenderableLists(std::string_view sKind) {
  if (sKind == "connect") return &g_connectToolRenderables;
  if (sKind == "paint") return &g_paintToolRenderables;
  if (sKind == "handbook") return &g_handbookRenderables;
  if (sKind == "sledgehammer") return &g_sledgehammerRenderables;
  if (sKind == "weld") return &g_weldToolRenderables;
  return nullptr;
}

bool isBuilderBotCharacterType(const Uuid& characterType) { return characterType == UidSpecialCharacter; }

namespace {

// Guards s_setPreloaded, which preloadOnce writes and isPreloaded reads. It is held for the set
// access alone and never while files load.
std::mutex s_preloadedMutex;
std::set<const ToolRenderableLists*> s_setPreloaded;

} // namespace

// The object is marked before its files load, and the lock is dropped in between, so a slow load
// does not block isPreloaded. A second caller gets 0 at once, even while the first is still
// loading. Files that failed the first time are not tried again through this method.
size_t ToolRenderableLists::preloadOnce(std::string_view sTool) const {
  {
    std::lock_guard lock(s_preloadedMutex);
    if (!s_setPreloaded.insert(this).second) return 0;
  }
  return preload(sTool);
}

// True as soon as a preloadOnce call has claimed these lists; it does not tell whether loading has
// finished or any file was found. A direct call of preload leaves it false.
bool ToolRenderableLists::isPreloaded() const {
  std::lock_guard lock(s_preloadedMutex);
  return s_setPreloaded.count(this) != 0;
}

// The result counts list entries, not distinct files. The weld tool has 2 + 3 + 2 + 3 = 10
// entries, but its model stands in all four lists, so a full load answers 10 for 6 different
// files.
size_t ToolRenderableLists::preload(std::string_view sTool) const {
  size_t uLoaded = 0;
  for (const std::vector<std::string>* pList :
       {&vecFirstPerson, &vecThirdPerson, &vecBuilderBotFirstPerson, &vecBuilderBotThirdPerson})
    for (const std::string& sPath : *pList) {
      // Said once here rather than by the loader at every pick-up.
      if (!DirectoryManager::pathExists(sPath)) {
        RW_LOG_WARNING(sTool, " model not found, the placeholder shows: ", sPath);
        // A missing file costs its own entry and no more: the rest of the list still loads.
        continue;
      }
      rend::RenderableLoadOptions options;
      options.eCategory = 1;
      // A load that fails is left out of the count without ending the loop.
      if (RenderableUtil::loadRenderable(sPath, options)) ++uLoaded;
    }
  return uLoaded;
}
