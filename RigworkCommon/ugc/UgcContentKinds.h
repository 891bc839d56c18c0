#pragma once
// The content kinds with files of their own besides custom games: blueprints, tiles, worlds,
// blocks-and-parts mods, terrain-assets mods, challenge packs and challenge levels. Each finds its files in
// its folder when loaded (after its directory key is registered) and says whether it can be used.
//
// Threads: loaded and validated on the main thread; read from any thread afterwards.
#include "ugc/UgcBase.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// The key paths of the regular files directly in the folder (a data path or a file-system path)
// whose names end with the suffix (exact case), sorted; empty for a missing or unreadable folder.
std::vector<std::string> listFilesWithSuffix(const std::string& sFolder, const std::string& sSuffix);
// The key paths of the entries directly in the folder whose path contains the text and none of
// the excluded texts, sorted.
std::vector<std::string> findFilesContaining(const std::string& sFolder, const std::string& sText,
                                             const std::vector<std::string>& vecExcluded = {});

class UgcBlueprint : public UgcBase {
public:
  UgcBlueprint();
  // A new blueprint in sFolder with that local id: its description only (see isCreated).
  UgcBlueprint(const std::string& sFolder, const Uuid& localId);
  // The blueprint file and its icon below the key; a missing one is cleared and logged.
  void load() override;
  // A blueprint that ships with the challenges (below the challenge data's "Blueprints").
  bool isBuiltIn() const override;
  std::string getIconPath() const override { return m_sIconPath; }
  const std::string& getBlueprintPath() const { return m_sBlueprintPath; }

  std::string m_sBlueprintPath;
  std::string m_sIconPath;
};

class UgcTile : public UgcBase {
public:
  UgcTile();
  // A new tile in sFolder with that local id: its description only (see isCreated); the tile
  // editor writes the tile file and its picture next.
  UgcTile(const std::string& sFolder, const Uuid& localId);
  // The one ".tile" file of the folder (the first when there are several, logged) and the first
  // ".png" as its icon.
  void load() override;
  bool validate() override;
  uint32_t getVersion() const override { return 1; }
  std::string getIconPath() const override { return m_sIconPath; }
  const std::string& getTilePath() const { return m_sTilePath; }

  std::string m_sTilePath;
  std::string m_sIconPath;
};

class UgcWorld : public UgcBase {
public:
  UgcWorld();
  // A new world in sFolder with that local id: its description only (see isCreated); the world
  // editor writes the world file and its picture next.
  UgcWorld(const std::string& sFolder, const Uuid& localId);
  // name + ".world" (else name + ".json") and name + ".png", the name read afresh from the
  // description; nothing is logged for missing files.
  void load() override;
  bool validate() override { return !m_sWorldPath.empty(); }
  std::string getIconPath() const override { return m_sIconPath; }
  const std::string& getWorldPath() const { return m_sWorldPath; }

  std::string m_sWorldPath;
  std::string m_sIconPath;
};

class UgcBlocksAndPartsMod : public UgcBase {
public:
  UgcBlocksAndPartsMod();
  // The preview, the language folder, the shape, rotation, particle and effect data in their
  // current or older layouts, the icon set name, tools, projectiles, melee attacks and
  // harvestables.
  void load() override;
  // False, with a message, for a mod without "shapesets.shapedb" or with a data file that does not
  // pass its template.
  bool validate() override;
  uint32_t getVersion() const override { return 1; }
  std::string getPreviewPath() const override { return m_sPreviewPath; }
  const std::string& getIconSetName() const override { return m_sIconSetName; }
  // "Gui/IconMap.xml" as the resource of the icon set's name, once.
  void loadIconSet() override;
  const std::vector<std::string>& getShapeSetFiles() const override { return m_shapeSetFiles; }
  const std::vector<std::string>& getEffectSetFiles() const override { return m_effectSetFiles; }

  std::string m_sPreviewPath;
  std::string m_sIconSetName;
  std::vector<std::string> m_shapeSetFiles;
  std::vector<std::string> m_effectSetFiles;
};

class UgcTerrainAssetsMod : public UgcBase {
public:
  UgcTerrainAssetsMod();
  // The preview, the asset sets (or the older "Database/assetsets.json"), harvestables,
  // kinematics and the asset icon folder ("Icons/", else "Gui/AssetIcons/").
  void load() override;
  // False, with a message, when a data file of the mod does not pass its template.
  bool validate() override;
  uint32_t getVersion() const override { return 1; }
  std::string getPreviewPath() const override { return m_sPreviewPath; }
  std::string getAssetIconsPath() const override { return m_sAssetIconsPath; }

  std::string m_sPreviewPath;
  std::string m_sAssetIconsPath;
};

// A challenge pack: its "challengePack.json" lists its levels (read and written by the challenge
// menus). Packs of a later version than 1 are refused by the registry.
class UgcChallengePack : public UgcBase {
public:
  static constexpr const char* kPackFile = "challengePack.json";
  static constexpr const char* kNoDescription = "This challenge pack has no description.";

  UgcChallengePack();
  // A new, empty pack in sFolder with that local id: its description (with the default
  // "description") and a pack file whose "levelList" is empty (see isCreated).
  UgcChallengePack(const std::string& sFolder, const Uuid& localId);
  // The pack file's path, then the levels' icons (loadIcons).
  void load() override;
  // Whether the pack may be played: its file reads, and its level list and every entry's data,
  // files, icons, name and uuid pass their checks. Each finding is shown in an error pop-up; the
  // first one that matters ends the check with false (ChallengePackValidation.cpp).
  bool validate() override;
  // The packs that ship with the game, found in its own challenge folder.
  bool isBuiltIn() const override { return m_bBuiltIn; }
  uint32_t getVersion() const override { return 1; }
  // Replaces the pack file in the folder; false (logged) when it cannot be written.
  bool setPackJson(const Json::Value& pack) const;
  // The small and large icon of every level of the list, by level uuid (the pack's key standing
  // for "$CONTENT_DATA"), each picture loaded anew into the interface (it may have been taken
  // again). Levels that left the list keep their entries.
  void loadIcons();
  // The level's large icon; the missing-icon picture for a level the list never named.
  std::string getLargeIcon(const Uuid& level) const;
  std::string getSmallIcon(const Uuid& level) const;

  // Called once a finding of a field check (the text, and whether it is fatal); true when the
  // finding makes the check fail.
  using EntryReporter = std::function<bool(const std::string& sMessage, bool bFatal)>;
  // The entry's member is a text (one of the valid values, when any are given).
  static bool checkStringField(const Json::Value& entry, const std::string& sKey, const EntryReporter& report,
                               const std::vector<std::string>& vecValid);
  // The entry's member is a uuid in lower-case hexadecimal.
  static bool checkUuidField(const Json::Value& entry, const std::string& sKey, const EntryReporter& report);
  // The entry's member names an existing file (the key standing for "$CONTENT_DATA"); an empty
  // text is only a warning.
  static bool checkFileField(const Json::Value& entry, const std::string& sKey,
                             const std::string& sDirectoryKey, const EntryReporter& report);

  std::string m_sPackFile;
  std::map<Uuid, std::string> m_mapSmallIcon;
  std::map<Uuid, std::string> m_mapLargeIcon;
};

// A challenge level of the player's: its "challengeLevel.json" holds the level's data.
class UgcChallengeLevel : public UgcBase {
public:
  static constexpr const char* kLevelFile = "challengeLevel.json";
  static constexpr const char* kNoDescription = "This challenge has no description.";

  UgcChallengeLevel();
  // A new level in sFolder with that local id: its description (with the default "description")
  // and the default level file (see isCreated).
  UgcChallengeLevel(const std::string& sFolder, const Uuid& localId);
  // The level file of a new level: the challenge world script in the level's own folder, the
  // challenge builder's default tile and no creations.
  static Json::Value defaultLevelJson();
  // The level file's path; a folder without one gets the default file. Then the menu pictures
  // (refreshIcons).
  void load() override;
  uint32_t getVersion() const override { return 1; }
  // The menu pictures, small then large: one found before is loaded again into the interface (it
  // may have been taken anew); one that was missing is looked for again in the level's folder, and
  // without it the missing-icon picture of its size stands in.
  void refreshIcons();

  static constexpr const char* kMissingSmallIcon = "$GAME_DATA/Textures/Gui/challenge_missing_icon_small.png";
  static constexpr const char* kMissingLargeIcon = "$GAME_DATA/Textures/Gui/challenge_missing_icon_large.png";

  std::string m_sLevelFile;
  std::string m_sSmallIcon; // empty until load
  std::string m_sLargeIcon;
};
