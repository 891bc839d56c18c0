#pragma once
// One content item: a folder holding a "description.json". The item's directory key
// ("$CONTENT_" + its local id) is registered with the directory manager so that data paths inside
// the item resolve to its folder.
#include "network/GameInfo.h"

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

// The kinds of content, as a description's "type" numbers them.
namespace UgcContentType {
enum : uint32_t {
  Undefined = 0,
  Blueprint = 1,
  BlocksAndPartsMod = 2,
  Tile = 3,
  World = 4,
  TerrainAssetsMod = 5,
  ChallengePack = 6,
  ChallengeLevel = 7,
  CustomGameMod = 8,
};
} // namespace UgcContentType

class UgcBase {
public:
  static constexpr const char* kDescriptionFile = "description.json";
  static constexpr uint32_t kMaxKind = 8;

  UgcBase() = default;
  UgcBase(const UgcBase&) = default;
  UgcBase& operator=(const UgcBase&) = default;
  virtual ~UgcBase() = default;

  // The kind's own files: finds them in the folder and fills the kind's members (after the
  // directory key is registered). Nothing for the base.
  virtual void load() {}
  // Whether the content can be used; true for the base.
  virtual bool validate() { return true; }
  // Called when a game that uses the content starts; true for the base.
  virtual bool install() { return true; }
  virtual bool uninstall() { return true; }
  // Content that ships with the game's own challenge folders; false for the base.
  virtual bool isBuiltIn() const { return false; }
  // The newest description version the kind reads; 0 for the base.
  virtual uint32_t getVersion() const { return 0; }
  virtual std::string getPreviewPath() const { return {}; }
  virtual std::string getIconPath() const { return {}; }
  virtual const std::string& getIconSetName() const;
  // Loads the content's item icon set as a GUI resource when it has one that is not loaded yet;
  // nothing for the base. Main thread.
  virtual void loadIconSet() {}
  virtual std::string getAssetIconsPath() const { return {}; }
  virtual const std::vector<std::string>& getShapeSetFiles() const;
  virtual const std::vector<std::string>& getEffectSetFiles() const;

  const Uuid& getLocalId() const { return m_idPair.m_localId; }
  // The contents this one needs: the description's "dependencies", in their order, each its
  // "fileId" (0 when missing) and "localId" (nil when missing or malformed).
  const std::vector<UgcIdPair>& getDependencies() const { return m_vecDependencies; }
  // The kind's name as descriptions write it; "Unknown" for 0 and numbers past the last kind.
  static const char* kindText(uint32_t uKind);

  // Data locators: each sets its path to the directory key and the kind's place of that data, and
  // clears it again (false) when nothing lies there.
  bool locateAssetSets();
  bool locateHarvestableSets();
  bool locateKinematicSets();
  bool locateCharacterSets();
  bool locateToolSets();
  bool locateProjectiles();
  bool locateMeleeAttacks();
  bool locateShapeSets();
  bool locateRotationSets();
  // The particles folder when it holds "particles.json" or "particles_2d.json"; unchanged otherwise.
  bool locateParticles();
  bool locateEffectSets();
  bool locateLanguageFolder();
  bool locateTilesFolder();
  bool locateWorldsFolder();
  bool locateBlueprintsFolder();
  bool locateNodes();
  bool locateScriptableObjectSets();
  bool locateLogs();

  // Reads the description in sFolder and keeps it: the getters answer from it, the setters change
  // it and write it through; a later load of the folder takes up what the file holds then. A missing "type"
  // is a blueprint's; an unknown one ("Unknown UGC type: "), a missing, unreadable or nil "localId" and a
  // missing or unreadable description are logged and refused (false), the file left as it was. A "localId"
  // that is not a lower-case version-4 uuid is replaced by a new random one, written back so that the item
  // keeps it. The file id is uFileId when given (a workshop item), else the description's "fileId" (0 when
  // missing or not a whole number).
  bool load(const std::string& sFolder, bool bBuiltIn, uint64_t uFileId);

  // A string of the content's description; empty when it or the key is missing or not a string.
  std::string getDescriptionString(const std::string& sKey) const;
  // A member of the description as an unsigned 64-bit number; 0 when missing or not one.
  uint64_t getDescriptionUInt64(const std::string& sKey) const;
  // The description's "version": the layout its folder was written in (0 when missing).
  uint64_t getJsonVersion() const { return getDescriptionUInt64("version"); }
  // Sets one member of the description and writes the whole description file; for "name" also the
  // content's name. False (logged) when the content has no description or the file cannot be
  // written; the change is then kept in memory only.
  bool setDescriptionValue(const std::string& sKey, const Json::Value& value);
  bool setDescriptionString(const std::string& sKey, const std::string& sValue);
  // The content's own file id is the registry's to change (UgcManager::setContentFileId).
  bool setDescriptionUInt64(const std::string& sKey, uint64_t uValue);
  // A member of the description as a boolean: true when it is missing, a number is true when not
  // 0, any other value false.
  bool getDescriptionBool(const std::string& sKey) const;
  // A copy of a member of the description; null when it is missing.
  Json::Value getDescriptionValue(const std::string& sKey) const;
  // Rewrites the description's "dependencies" from the pairs in their order, leaving out the
  // content's own local id; each names its content when the registry has it. Nothing left writes
  // null. False (logged) when the file cannot be written.
  bool setDependencies(const std::vector<UgcIdPair>& vecDependencies);
  // The content's ".tile" and ".world" files (in its tiles and worlds folders); empty without one.
  std::vector<std::string> listTiles() const;
  std::vector<std::string> listWorlds() const;
  // The content's "description".
  std::string getDescription() const { return getDescriptionString("description"); }
  // Replaces the description file with the whole description held in memory; false (logged) when
  // it cannot be written.
  bool writeDescription() const;

  // True once a kind's constructor for new content has made its folder and written its files.
  bool isCreated() const { return m_bCreated; }

  // Sets m_sDirectoryKey and registers it with the directory manager for the item's folder.
  void registerDirectoryKey();
  // Forgets the directory key (m_sDirectoryKey keeps its text).
  void unregisterPathMacro() const;
  // Where a content keeps its character set database, below its directory key.
  static constexpr const char* kCharacterSetsSuffix = "/Characters/Database/charactersets.characterdb";

  std::string m_sName;
  bool m_bBuiltIn = false;
  uint32_t m_uKind = 0;
  uint32_t m_uDescriptionVersion = 0;
  UgcIdPair m_idPair;
  std::string m_sFolderPath;
  std::string m_sDirectoryKey;

  // Data paths of the content (data paths on the directory key); empty where it has none.
  std::string m_sAssetSetsPath;
  std::string m_sHarvestableSetsPath;
  std::string m_sKinematicSetsPath;
  std::string m_sCharacterSetsPath;
  std::string m_sToolSetsPath;
  std::string m_sProjectilesPath;
  std::string m_sMeleeAttacksPath;
  std::string m_sShapeSetsPath;
  std::string m_sRotationSetsPath;
  std::string m_sParticlesFolder;
  std::string m_sEffectSetsPath;
  std::string m_sLanguageFolder;
  std::string m_sTilesFolder;
  std::string m_sWorldsFolder;
  std::string m_sBlueprintsFolder;
  std::string m_sPrefabsFolder; // custom games only
  std::string m_sNodesPath;
  std::string m_sScriptableObjectSetsPath;
  std::string m_sLogsPath;
  std::vector<UgcIdPair> m_vecDependencies;
  // The parsed description; null until the content is loaded or created.
  Json::Value m_jDescription;

protected:
  // New content in sFolder, for the kinds' constructors of new content: makes the folder with its
  // parents, keeps a description already there (normally none) and sets its "type" (the kind's
  // text), "version" and "localId", writes it, then registers the directory key. False (logged,
  // no key) when the folder cannot be made or the description cannot be read or written.
  bool initialize(const std::string& sFolder, uint32_t uVersion, const Uuid& localId);

  bool m_bCreated = false;

private:
  bool locate(std::string& sMember, const char* szSuffix);
};
