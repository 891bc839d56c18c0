#pragma once
// Challenge pack files: a pack folder's "challengePack.json" lists its levels in play order, each
// entry a copy of one challenge level with its "$CONTENT_DATA" paths rebased into the pack (the
// level's files copied into the pack's folder of that level). Also the two texts that start a
// challenge game from the front end: the play data of a run (game mode 5) and the build data of one
// level (game mode 6). Main thread only.
#include "core/Uuid.h"

#include <functional>
#include <memory>
#include <string>

#include <json/value.h>

class UgcBase;

namespace ChallengePack {

constexpr uint32_t kPackFormatVersion = 1;
constexpr const char* kPackFile = "challengePack.json";
constexpr const char* kLevelFile = "challengeLevel.json";
constexpr const char* kMissingIcon = "challenge_missing_icon_large.png";

// The installed content of the kind whose local id is the uuid; null when none.
std::shared_ptr<UgcBase> findChallengePack(const Uuid& id);
std::shared_ptr<UgcBase> findChallengeLevel(const Uuid& id);
// Packs inside the game's own challenge folders.
bool isBuiltIn(const UgcBase& pack);

// The pack's "levelList" (an empty array when the file lacks one); false, logged, when the file
// cannot be read or its list is not an array.
bool readLevelList(const UgcBase& pack, Json::Value& list);
bool writeLevelList(const UgcBase& pack, const Json::Value& list);
bool readLevelFile(const UgcBase& level, Json::Value& root);
// An entry's "uuid"; throws BadUuidException for text that is no uuid.
Uuid entryUuid(const Json::Value& entry);

// "$CONTENT_DATA/x" of the level becomes "$CONTENT_DATA/<level id>/x" of the pack, and the file is
// copied there; other paths stay as they are. A "$CONTENT_DATA" path that would leave the level's
// folder (a ".." step, no "/" after the macro) is refused: logged, nothing copied, empty returned;
// so is one that reaches its file through a link (links in a level's folder are never followed).
// The copy replaces the pack's file whole (a link standing there is replaced, not written through).
std::string rebaseLevelPath(const std::string& sPath, const UgcBase& pack, const UgcBase& level);
Json::Value makePackLevelEntry(const UgcBase& pack, const UgcBase& level);
// Completed on its own in its current version.
bool isLevelBeaten(const UgcBase& level);
// Append or replace (false when the level is not beaten); closePopups runs at the end either way.
bool appendLevelToPack(const UgcBase& pack, const UgcBase& level, const std::function<void()>& closePopups);
bool replaceLevelInPack(const UgcBase& pack, const UgcBase& level, uint32_t uIndex,
                        const std::function<void()>& closePopups);
// Drops every entry of the level (and entries without a uuid) and the level's folder in the pack.
bool removeLevelFromPack(const UgcBase& pack, const Uuid& level);
// A pack's large icon of a level entry: its "largeIcon" resolved in the pack; the missing icon else.
std::string largeIconOf(const UgcBase& pack, const Json::Value& entry);
std::string previewOf(const UgcBase& pack);

// One level played or built on its own: its "challengeLevel.json" object with its "uuid" and the
// "name" and "description" of its description, as an entry of a pack's list carries them.
Json::Value makeSingleLevelEntry(const UgcBase& level);
// {"levelList": list, "startLevelIndex": n} (a run, game mode 5) and the level's single entry (its
// build, game mode 6), both written compactly with one closing newline.
std::string makePlayData(const Json::Value& levelList, int32_t iStartLevelIndex);
std::string makeBuildData(const UgcBase& level);

// A new pack or level of the player's, in the user's challenge folder, added to the content
// manager; null when it cannot be written.
std::shared_ptr<UgcBase> createPack(const std::string& sName);
std::shared_ptr<UgcBase> createLevel();
// Writes one member of a content's description (and the content's name for "name").
bool setDescriptionValue(UgcBase& content, const std::string& sKey, const Json::Value& value);

} // namespace ChallengePack
