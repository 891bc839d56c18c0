#pragma once
// A player of the game as the player manager keeps it: the character it controls, where it is,
// who it is on the network and how it looks. The host saves and restores its state; clients
// receive its network data.
#include "character/CharacterCustomization.h"
#include "core/math/MathTypes.h"
#include "script/LuaScriptClasses.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BitStream;
class Character;

class Player {
public:
  static constexpr uint8_t kNoMaskBit = 255;

  // Host: the saved state (world, position, velocity, view, user, containers, carry colour).
  // Client: the network data (character, user, containers, carry colour, mask bit, name,
  // customisation). A missing value keeps the field as it was.
  void deserialize(BitStream& stream, bool bHost);
  // The same layouts written: bHost the saved state, else the network data.
  void serialize(BitStream& stream, bool bHost) const;

  // The player's character, destroyed ones included (one a script made this tick too, before the
  // character table takes it in); empty when it has none.
  std::shared_ptr<Character> getCharacter() const;
  // Host: takes the character (-1 none) and republishes the player; with a character, where it
  // stands goes into the saved state and the save at once (a game that ends without leaving, killed
  // or crashed, still finds the player, its containers and its place).
  void setCharacter(int32_t iCharacterId);
  // Host: wears the record and republishes the player. A client, for its own player only: sends
  // the record to the host on the customisation upload channel; the player wears it here once the
  // host's public record of the player comes back with it (the host may have mended it).
  void setCustomization(const CharacterCustomization& customization);
  // Host: the colour of what the hands hold (RGBA, red in the low byte); republishes the player.
  void setCarryColor(uint32_t uColor);
  // Copies where the character is (clamped into its world's cell bounds) into the saved state;
  // false without a character.
  bool updateLocation();
  // Host: the network data to every client.
  void writePublicRecord() const;
  // Host: the saved state to the save (PlayerManager::storePlayerData writes it the same way).
  void writeServerRecord() const;
  // The size of a saved state record in bytes; a record of any other size is damaged.
  static constexpr uint32_t kServerRecordBytes = 2 + 12 + 12 + 4 + 4 + 8 + 4 + 4 + 4;
  // Why a saved state record cannot be a player's (empty when it can): a record cut short or
  // grown is no player's.
  static std::string checkServerRecord(const uint8_t* pData, uint32_t uSize);
  // A player is in the game while its public record exists: from the first record written after it
  // joined until it leaves (its record is removed, the player itself is kept for a later join).
  bool isPresent() const;

  // Host, inside an open container transaction: puts iQuantity of the item into the empty hands,
  // with everything the source container holds (a carried part's own container; -1 for none)
  // behind it, slot i of the source into slot i + 1. The carry container takes the source's slot
  // count plus one and its stack size (one slot of one without a source). False, and nothing
  // staged, when the hands are not empty or there is no carry container; a part of it that does
  // not fit fails the transaction.
  bool collectToCarry(const Uuid& item, int64_t iQuantity, int32_t iSourceContainerId);
  // Host, inside an open container transaction: when the hands are empty, the carry container
  // takes the source's slot count and stack size and everything the source holds, slot by slot
  // (what does not fit stays). False, nothing staged, when the hands hold something, the source is
  // missing or the carry container itself; without a transaction it logs "No pending container
  // transaction! moveAll ignored".
  bool moveAllToCarry(int32_t iSourceContainerId);

  // One item whose total in a container of the player changed with a committed transaction: the
  // item, its tool id (above 0 for a tool item, else -1) and the change (positive: gained).
  struct InventoryChange {
    Uuid uuid;
    int32_t iTool = -1;
    int32_t iDifference = 0;
  };
  // Whether the player's script instance has "server_onInventoryChanges" (no script yet: false).
  bool hearsInventoryChanges() const;
  // Host, at the commit of a container transaction: tells the player's script what changed in one
  // of its containers ("server_onInventoryChanges" with the Container and an array of tables
  // {uuid, tool (tool items only), difference}). Nothing for an empty list or a script that does
  // not listen.
  void onInventoryChanges(int32_t iContainerId, const std::vector<InventoryChange>& vecChanges) const;

  // How far the player sees, 1 to 4 (the "DrawDistance" setting of its machine; any other value
  // counts as 2): the cells around its character that its world keeps loaded.
  static int32_t boundedViewDistance(int32_t iViewDistance) {
    return iViewDistance >= 1 && iViewDistance <= 4 ? iViewDistance : 2;
  }
  void setViewDistance(int32_t iViewDistance) { m_iViewDistance = boundedViewDistance(iViewDistance); }
  int32_t getViewDistance() const { return m_iViewDistance; }
  // Host: takes the distance. A client, for its own player: takes it and sends it to the host on
  // the draw-distance upload channel (one int32), but only when it differs from the one it sent
  // last, so that a setting handed in every update travels once per change (the first one always).
  void setDrawDistance(int32_t iDrawDistance);

  // The channels of the player records in the generic data; the key is the player id.
  static const Uuid kServerRecordChannel;
  static const Uuid kPublicRecordChannel;
  // What a client sends its host for its own player (key: the player id): the customisation
  // record, nothing else.
  static const Uuid kCustomizationUploadChannel;
  // What a client sends its host for its own player (key: the player id): its draw distance, one
  // int32.
  static const Uuid kDrawDistanceUploadChannel;
  // Both records belong to no world; the saved one is kept in the save and not sent.
  static constexpr uint16_t kRecordWorld = 0xFFFE;
  static constexpr uint8_t kServerRecordFlags = 3;

  int32_t m_iId = 0; // ids of 0 or less name no player
  int32_t m_iCharacterId = -1;
  uint16_t m_u16WorldId = 0xFFFF;
  Vec3 m_position{0.0f};
  Vec3 m_velocity{0.0f};
  float m_fYaw = 0.0f;
  float m_fPitch = 1.5707964f;
  uint64_t m_uUserId = 0;
  std::string m_sName = "WRENCHER";
  CharacterCustomization m_customization;
  uint32_t m_uCustomizationRevision = 0;
  uint8_t m_u8MaskBit = kNoMaskBit;
  int32_t m_iInventoryContainerId = -1;
  int32_t m_iCarryContainerId = -1;
  uint32_t m_uCarryColor = 0xFFFFFFFF;
  int32_t m_iViewDistance = 2;
  // A client's last draw distance sent to the host (0 before the first).
  int32_t m_iSentDrawDistance = 0;
  // The tables scripts shared through the player (registry references of the VM that set them; 0
  // none): the host's server scripts' and the client scripts' own, so that on a host, where one
  // player serves both VMs, each keeps its own.
  int32_t m_iPublicDataScriptRef = 0;
  int32_t m_iClientPublicDataScriptRef = 0;
  // The player's script instance: -2 while none exists; its class record.
  int32_t m_iScriptRef = -2;
  PlayerScriptClass m_scriptClass;
};
