#pragma once
// The user's settings by name in three typed tables, grouped into change groups with one dirty
// bit each, persisted in settings.json. The three game settings of a hosted game ("PhysicsQuality",
// "Difficulty", "Multiplayer") never go to the file; the host shares them with its clients.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class BlobDataManager;
namespace Json {
class Value;
}

class GameSettings {
public:
  // Change groups: one dirty bit each.
  enum Group : uint32_t {
    Group_Game = 0x1, // sent to clients, never written to the file
    Group_Input = 0x2,
    Group_Audio = 0x4,
    Group_Graphics = 0x8,
    Group_Display = 0x10,
    Group_Developer = 0x20,
  };

  enum ValueType : uint32_t { Type_Int = 0, Type_Float = 1, Type_Text = 2, Type_None = 3 };

  struct KeyInfo {
    uint32_t uFlags;
    uint32_t uType;
    int32_t iDefault;
  };

  // Names hash with 64-bit FNV-1a over their bytes.
  struct NameHash {
    size_t operator()(std::string_view name) const noexcept;
  };
  template <typename T> using Table = std::unordered_map<std::string, T, NameHash>;

  // "ScriptCallbackTimeLimit" (milliseconds a script callback may run) and "ScriptMemoryLimit"
  // (MiB a script machine may hold) when the file has none; 0 in the file switches a bound off.
  static constexpr int32_t kDefaultScriptCallbackTimeLimit = 5000;
  static constexpr int32_t kDefaultScriptMemoryLimit = 2048;

  static constexpr int kGraphicsKeyCount = 16;
  // In the order loadGraphics reads them.
  static const char* const kGraphicsKeys[kGraphicsKeyCount];

  // sFilePath is the settings file (the user directory + "/settings.json").
  // Without a path, g_sSettingsFile as set up at start-up.
  explicit GameSettings(std::string sFilePath = {});
  ~GameSettings();
  GameSettings(const GameSettings&) = delete;
  GameSettings& operator=(const GameSettings&) = delete;

  // Writes the defaults of every group in uGroups and marks those groups dirty.
  void setDefaults(uint32_t uGroups);
  void resetToDefaults(uint32_t uGroups) { setDefaults(uGroups); }

  // The general settings (input, audio, display, developer and the file-only display values).
  void load();
  // The graphics settings, kept only when the file's hardware signature matches this machine.
  void loadGraphics();
  // Writes the file when a group other than the game settings is dirty; false when nothing
  // needed saving or the file could not be written. A file that existed but could not be parsed
  // is only replaced once a setting was changed, and then kept beside as "<file>.bak".
  bool save();

  bool getInt(const std::string& sName, int32_t& iOut) const;
  bool getFloat(const std::string& sName, float& fOut) const;
  bool getText(const std::string& sName, std::string& sOut) const;
  // No effect when the stored value is equal; otherwise stores and marks the key's groups dirty
  // (every group but the game settings for keys without key information).
  void setInt(const std::string& sName, int32_t iValue);
  void setFloat(const std::string& sName, float fValue);
  void setText(const std::string& sName, const std::string& sValue);
  // For callers that wrote the tables directly.
  void markDirty(uint32_t uGroups);

  // The far plane for a game mode: 2000 in the challenge modes (5 and 6), else by "DrawDistance".
  float getDrawDistance(int iGameMode) const;
  // "<dedicated video memory in MiB>_<processor count>_1".
  static std::string getGraphicsSettingVersion();
  static KeyInfo getKeyInfo(std::string_view name);
  // The preset of one graphics key for a machine.
  static int32_t getGraphicsPreset(std::string_view key, uint32_t uVideoMemoryMiB, uint32_t uProcessors);

  // During play, once a frame: the host publishes changed game settings as blob data, a client
  // (or a process outside a game) applies what it received. The manager defaults to the generic
  // data manager.
  void synchronize(BlobDataManager* pManager = nullptr);
  // Applies every received game-settings record.
  void pullGameSettings(BlobDataManager* pManager = nullptr);

  // The game settings as compact JSON text, as the host shares them.
  std::string makeGameSettingsText() const;
  // Applies shared game settings; no dirty bits. False when the text is not a JSON object.
  bool applyGameSettingsText(std::string_view text);

  uint32_t getDirtyFlags() const { return m_uDirtyFlags; }
  // Moves with every change of the settings of any settings object, and when one is made or ends,
  // so that a reader may keep a value it read until the revision moves. Writers of the tables
  // below from outside this class call markDirty, which moves it.
  static uint64_t getRevision();
  const std::string& getFilePath() const;

  // Written directly only when followed by markDirty (see getRevision).
  Table<int32_t> m_intSettings;
  Table<float> m_floatSettings;
  Table<std::string> m_textSettings;

private:
  // Reads and parses the settings file into root; false after logging the reason.
  bool readSettingsFile(Json::Value& root, bool& bUnparsable) const;
  void noteChange(const std::string& sName);

  std::string m_sFilePath;
  uint32_t m_uDirtyFlags = 0;
  bool m_bFileUnparsable = false;   // the file exists but could not be parsed
  bool m_bChangedSinceLoad = false; // a setting was changed through this object since load
  // The last parsed file, so that members this program holds no entry for survive a save.
  std::unique_ptr<Json::Value> m_pFileRoot;
};

extern GameSettings* g_rigworkGameSettings;
