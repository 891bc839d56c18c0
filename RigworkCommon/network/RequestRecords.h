#pragma once
// The wire form of every client request record (messages 31, 33-50, 52, 53 and 57): one record type per
// request, with its write and its read. The client's outbox writes them, the network server checks their
// sizes through the message table and the host's request handlers read them back, all through this
// header. The container transaction (32) has its own header, ContainerTransactionRecord.h.
//
// Records "sent as one block" travel as their little-endian packed image reversed as one unit (the
// bit stream's fixed-record write); fromBytes / toBytes work on the image before that reversal.
// The others go field by field. A read is false, with nothing read that matters, when the message
// ends inside the record.
#include <cstdint>
#include <vector>

#include "core/Uuid.h"
#include "core/math/GridTransform.h"
#include "core/math/Vec3.h"

class BitStream;

// Ray-cast type numbers of what a placement hit.
namespace BuildTarget {
inline constexpr uint8_t TerrainSurface = 2, TerrainAsset = 3, Body = 4, Lift = 6, Joint = 8;
}

// Message 31, field by field: the item the sender's own character holds, and its value.
struct HeldItemRecord {
  static constexpr uint32_t kSize = 4 + 16 + 4;
  uint32_t uCharacterId = 0;
  Uuid item;
  uint32_t uInstanceValue = 0;

  void write(BitStream& stream) const;
  bool read(BitStream& stream);
};

// Message 33, field by field: items of a container slot that the host turns into loot.
struct DropFromSlotRecord {
  static constexpr uint32_t kSize = 12;
  uint32_t uContainerId = 0;
  uint32_t uSlot = 0;
  uint32_t uQuantity = 0;

  void write(BitStream& stream) const;
  bool read(BitStream& stream);
};

// Message 34, one block.
struct CreateShapeRecord {
  static constexpr uint32_t kSize = 109;
  uint32_t uTargetId = 0;
  uint32_t uTargetShapeId = 0;
  uint8_t uTargetType = 0;
  Uuid shapeUuid;
  Uuid selectedItemUuid; // the client's selected item; the host does not read it
  Vec3i position;
  Vec3i xAxis{1, 0, 0};
  Vec3i zAxis{0, 0, 1};
  Vec3i jointPosition;
  Vec3i size{1, 1, 1};
  uint32_t uQuantity = 1;
  int32_t iInventorySlot = -1;

  // From / to the 109 bytes in record order (little-endian fields).
  static CreateShapeRecord fromBytes(const uint8_t* pBytes);
  void toBytes(uint8_t* pBytes) const;
  void write(BitStream& stream) const;
  bool read(BitStream& stream);
};

// Messages 35 and 36 (35 carries the first 33 bytes), one block: a shape of a body or lift, or the
// blocks of an area.
struct ShapeTargetRecord {
  static constexpr uint32_t kRemoveSize = 33;
  static constexpr uint32_t kPaintSize = 37;
  uint32_t uBodyId = 0;
  uint32_t uShapeId = 0;
  uint8_t uTargetType = 0; // 4 a body, 6 a lift
  Vec3i areaStart;
  Vec3i areaEnd;
  uint32_t uColor = 0;

  static ShapeTargetRecord fromBytes(const uint8_t* pBytes, uint32_t uSize);
  void toBytes(uint8_t* pBytes) const; // all 37 bytes
  // uSize is kRemoveSize or kPaintSize.
  void write(BitStream& stream, uint32_t uSize) const;
  bool read(BitStream& stream, uint32_t uSize);
};

// Messages 37 (a joint) and 38 (a character), one block.
struct PaintObjectRecord {
  static constexpr uint32_t kSize = 8;
  uint32_t uObjectId = 0;
  uint32_t uColor = 0;

  void write(BitStream& stream) const;
  bool read(BitStream& stream);
};

// Messages 39, 40, 41, 43 and 46: one object id.
struct ObjectIdRecord {
  static constexpr uint32_t kSize = 4;
  uint32_t uObjectId = 0;

  void write(BitStream& stream) const;
  bool read(BitStream& stream);
};

// Message 42, one block.
struct CreateLiftRecord {
  static constexpr uint32_t kSize = 36;
  Vec3i position;        // the lift's foot (cells of the world grid)
  int32_t iHeight = 0;   // its level, 0..20
  int32_t iRotation = 0; // entry of the "Lift" rotation set for the carried creation
  int32_t iBodyId = 0;   // a body of the creation to put on the lift; 0 or less for none
  Vec3i offset;          // the creation's cell that goes on the platform centre

  static CreateLiftRecord fromBytes(const uint8_t* pBytes);
  void toBytes(uint8_t* pBytes) const;
  void write(BitStream& stream) const;
  bool read(BitStream& stream);
};

// Message 44, one block. Flags: 0x01 the target is a controller, 0x02 a joint; 0x10 connect, 0x20
// disconnect, 0x40 and 0x80 the two toggles.
struct ConnectRecord {
  static constexpr uint32_t kSize = 9;
  uint8_t uFlags = 0;
  uint32_t uSourceId = 0;
  uint32_t uTargetId = 0;

  void write(BitStream& stream) const;
  bool read(BitStream& stream);
};

// Message 45: the lift the creation goes on, the length of the creation's text and the text as one
// LZ4 block behind its byte count.
struct ImportCreationRecord {
  static constexpr uint32_t kLeastSize = 12;
  uint32_t uLiftId = 0;
  uint32_t uUncompressedLength = 0;
  std::vector<uint8_t> vecCompressed;

  void write(BitStream& stream) const;
  // The three numbers and the block; false when the block runs past the message.
  bool read(BitStream& stream);
  // The three numbers only, leaving the stream at the block: false when the announced block runs
  // past the message. uLength is the block's byte count.
  static bool readHeader(BitStream& stream, uint32_t& uLiftId, uint32_t& uUncompressedLength,
                         uint32_t& uLength);
};

// Message 47, field by field: the receiving static body absorbs the other.
struct AttachBodiesRecord {
  static constexpr uint32_t kSize = 8;
  uint32_t uReceivingId = 0;
  uint32_t uAbsorbedId = 0;

  void write(BitStream& stream) const;
  bool read(BitStream& stream);
};

// The placement of a weld (messages 48 and 49), one 64-byte block: where the second shape's body
// grid goes in the first shape's body grid, as three rows of (x axis, y axis, z axis, position)
// components, then a fourth row that is 0, 0, 0, 1 for a rigid placement.
struct JointPlacementRecord {
  static constexpr uint32_t kSize = 64;
  GridTransform grid; // the identity until read
  int32_t arrFurther[4] = {0, 0, 0, 1};

  static JointPlacementRecord fromBytes(const uint8_t* pBytes);
  void toBytes(uint8_t* pBytes) const;
  void write(BitStream& stream) const;
  bool read(BitStream& stream);
};

// Message 48: the shape welded to, the shape welded on (field by field), then the placement.
struct CreateJointRecord {
  static constexpr uint32_t kSize = 8 + JointPlacementRecord::kSize;
  uint32_t uFirstShapeId = 0;
  uint32_t uSecondShapeId = 0;
  JointPlacementRecord placement;

  void write(BitStream& stream) const;
  bool read(BitStream& stream);
};

// Message 49: the two shapes and the joint being re-placed (field by field), then the placement.
struct MoveJointRecord {
  static constexpr uint32_t kSize = 12 + JointPlacementRecord::kSize;
  uint32_t uFirstShapeId = 0;
  uint32_t uSecondShapeId = 0;
  uint32_t uJointId = 0;
  JointPlacementRecord placement;

  void write(BitStream& stream) const;
  bool read(BitStream& stream);
};

// Messages 50, 52 and 53 name an object whose own data follows the record in the same message:
// the object's kind writes and reads that data (a controller's settings, a lift's input, a tool's
// network data), so the record is the id in front of it, field by field.

// Message 50: the controller whose settings record follows (ControllerBase::writeSettings).
struct InteractableSettingsRecord {
  static constexpr uint32_t kLeastSize = 4;
  uint32_t uControllerId = 0;

  void write(BitStream& stream) const;
  bool read(BitStream& stream);
};

// Message 52: the lift whose input follows (Lift::writeLiftData).
struct LiftDataRecord {
  static constexpr uint32_t kLeastSize = 4;
  uint32_t uLiftId = 0;

  void write(BitStream& stream) const;
  bool read(BitStream& stream);
};

// Message 53: the tool whose network data follows (Tool::getNetworkData).
struct ToolDataRecord {
  static constexpr uint32_t kLeastSize = 4;
  uint32_t uToolId = 0;

  void write(BitStream& stream) const;
  bool read(BitStream& stream);
};

// Message 57, field by field: a harvestable's seat is used, then, for a harvestable that has a
// seat, the character to seat or unseat. A message without the character reads with
// bHasCharacter false.
struct HarvestableSeatRecord {
  static constexpr uint32_t kLeastSize = 4;
  uint32_t uHarvestableId = 0;
  bool bHasCharacter = false;
  uint32_t uCharacterId = 0;

  void write(BitStream& stream) const; // the character only when bHasCharacter
  bool read(BitStream& stream);        // false only when the harvestable id is missing
};
