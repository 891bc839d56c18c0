/*
 * Turns client request records into stream data and back by two routes. Some records go field by
 * field, in the order of their Write and Read calls; the others are laid out as a packed image in
 * a local array, which writeBlock reverses and sends and readBlock fetches and reverses back. The
 * joint records use both, ids first and then the placement block. The byte offsets are the wire
 * layout, so the writing and reading halves of a record must change together, along with its size
 * constant.
 */
#include "network/RequestRecords.h"

#include <algorithm>
#include <cstring>

#include "core/io/BitStream.h"

namespace {

// Copies bytes instead of casting the pointer, because fields sit at odd offsets such as 9 and 41,
// where a direct load would be misaligned. Bytes are taken in the machine's own order, so the
// image is little-endian only on a little-endian machine. The caller vouches for the range;
// nothing is checked here.
template <typename T> T readField(const uint8_t* pBytes, uint32_t uOffset) {
  T value;
  std::memcpy(&value, pBytes + uOffset, sizeof(T));
  return value;
}

template <typename T> void writeField(uint8_t* pBytes, uint32_t uOffset, const T& value) {
  std::memcpy(pBytes + uOffset, &value, sizeof(T));
}

Vec3i readVec3i(const uint8_t* pBytes, uint32_t uOffset) {
  return Vec3i(readField<int32_t>(pBytes, uOffset), readField<int32_t>(pBytes, uOffset + 4),
               readField<int32_t>(pBytes, uOffset + 8));
}

void writeVec3i(uint8_t* pBytes, uint32_t uOffset, const Vec3i& v) {
  for (int i = 0; i < 3; ++i)
    writeField<int32_t>(pBytes, uOffset + 4 * i, v[i]);
}

// A block record: its image reversed as one unit.
void writeBlock(BitStream& stream, uint8_t* pBytes, uint32_t uSize) {
  // Works in place, so the caller's array is back to front afterwards and is good for nothing but
  // being thrown away. An 8-byte image goes out as bytes 7 down to 0: the last field first, its
  // highest byte leading.
  std::reverse(pBytes, pBytes + uSize);
  stream.WriteBytes(pBytes, uSize);
}

// uSize must equal the writer's size, since the reversal spans the whole unit and a different
// length would shift every field.
bool readBlock(BitStream& stream, uint8_t* pBytes, uint32_t uSize) {
  if (!stream.ReadBytes(pBytes, uSize)) return false;
  std::reverse(pBytes, pBytes + uSize);
  return true;
}

} // namespace

void HeldItemRecord::write(BitStream& stream) const {
  stream.Write(uCharacterId);
  stream.Write(item);
  stream.Write(uInstanceValue);
}

// The && chain fixes the read order and stops at the first failure, so fields ahead of the cut may
// already hold new values when this returns false.
bool HeldItemRecord::read(BitStream& stream) {
  return stream.Read(uCharacterId) && stream.Read(item) && stream.Read(uInstanceValue);
}

void DropFromSlotRecord::write(BitStream& stream) const {
  stream.Write(uContainerId);
  stream.Write(uSlot);
  stream.Write(uQuantity);
}

bool DropFromSlotRecord::read(BitStream& stream) {
  return stream.Read(uContainerId) && stream.Read(uSlot) && stream.Read(uQuantity);
}

// Needs all 109 bytes at p. The offsets add up as 4 + 4 + 1 = 9, two 16-byte ids to 41, five
// 12-byte vectors to 101, then two 4-byte numbers to 109.
CreateShapeRecord CreateShapeRecord::fromBytes(const uint8_t* p) {
  CreateShapeRecord r;
  r.uTargetId = readField<uint32_t>(p, 0);
  r.uTargetShapeId = readField<uint32_t>(p, 4);
  r.uTargetType = p[8];
  r.shapeUuid = Uuid::fromBytes(p + 9);
  r.selectedItemUuid = Uuid::fromBytes(p + 25);
  r.position = readVec3i(p, 41);
  r.xAxis = readVec3i(p, 53);
  r.zAxis = readVec3i(p, 65);
  r.jointPosition = readVec3i(p, 77);
  r.size = readVec3i(p, 89);
  r.uQuantity = readField<uint32_t>(p, 101);
  r.iInventorySlot = readField<int32_t>(p, 105);
  return r;
}

void CreateShapeRecord::toBytes(uint8_t* p) const {
  writeField(p, 0, uTargetId);
  writeField(p, 4, uTargetShapeId);
  p[8] = uTargetType;
  std::memcpy(p + 9, shapeUuid.m_arrBytes.data(), 16);
  std::memcpy(p + 25, selectedItemUuid.m_arrBytes.data(), 16);
  writeVec3i(p, 41, position);
  writeVec3i(p, 53, xAxis);
  writeVec3i(p, 65, zAxis);
  writeVec3i(p, 77, jointPosition);
  writeVec3i(p, 89, size);
  writeField(p, 101, uQuantity);
  writeField(p, 105, iInventorySlot);
}

void CreateShapeRecord::write(BitStream& stream) const {
  uint8_t arrBytes[kSize];
  toBytes(arrBytes);
  writeBlock(stream, arrBytes, kSize);
}

bool CreateShapeRecord::read(BitStream& stream) {
  uint8_t arrBytes[kSize];
  // Leaves before the assignment, so a message that is too short does not change the record.
  if (!readBlock(stream, arrBytes, kSize)) return false;
  *this = fromBytes(arrBytes);
  return true;
}

ShapeTargetRecord ShapeTargetRecord::fromBytes(const uint8_t* p, uint32_t uSize) {
  ShapeTargetRecord r;
  r.uBodyId = readField<uint32_t>(p, 0);
  r.uShapeId = readField<uint32_t>(p, 4);
  r.uTargetType = p[8];
  r.areaStart = readVec3i(p, 9);
  r.areaEnd = readVec3i(p, 21);
  // The colour occupies bytes 33 to 36, which the shorter form lacks; uColor then keeps its
  // default of 0.
  if (uSize >= kPaintSize) r.uColor = readField<uint32_t>(p, 33);
  return r;
}

void ShapeTargetRecord::toBytes(uint8_t* p) const {
  writeField(p, 0, uBodyId);
  writeField(p, 4, uShapeId);
  p[8] = uTargetType;
  writeVec3i(p, 9, areaStart);
  writeVec3i(p, 21, areaEnd);
  writeField(p, 33, uColor);
}

void ShapeTargetRecord::write(BitStream& stream, uint32_t uSize) const {
  // Always the full 37 bytes, as toBytes writes the colour even when only 33 are sent. The cut
  // happens before the reversal, so the short form is image bytes 32 down to 0 and the colour is
  // what drops out.
  uint8_t arrBytes[kPaintSize];
  toBytes(arrBytes);
  writeBlock(stream, arrBytes, std::min(uSize, kPaintSize));
}

bool ShapeTargetRecord::read(BitStream& stream, uint32_t uSize) {
  uint8_t arrBytes[kPaintSize] = {};
  // Caps the size at the array's length before it is used for reading.
  uSize = std::min(uSize, kPaintSize);
  if (!readBlock(stream, arrBytes, uSize)) return false;
  *this = fromBytes(arrBytes, uSize);
  return true;
}

void PaintObjectRecord::write(BitStream& stream) const {
  uint8_t arrBytes[kSize];
  writeField(arrBytes, 0, uObjectId);
  writeField(arrBytes, 4, uColor);
  writeBlock(stream, arrBytes, kSize);
}

bool PaintObjectRecord::read(BitStream& stream) {
  uint8_t arrBytes[kSize];
  if (!readBlock(stream, arrBytes, kSize)) return false;
  uObjectId = readField<uint32_t>(arrBytes, 0);
  uColor = readField<uint32_t>(arrBytes, 4);
  return true;
}

void ObjectIdRecord::write(BitStream& stream) const { stream.Write(uObjectId); }

bool ObjectIdRecord::read(BitStream& stream) { return stream.Read(uObjectId); }

// Layout: position at 0, three numbers at 12, 16 and 20, offset from 24 to the end at 36.
CreateLiftRecord CreateLiftRecord::fromBytes(const uint8_t* p) {
  CreateLiftRecord r;
  r.position = readVec3i(p, 0);
  r.iHeight = readField<int32_t>(p, 12);
  r.iRotation = readField<int32_t>(p, 16);
  r.iBodyId = readField<int32_t>(p, 20);
  r.offset = readVec3i(p, 24);
  return r;
}

void CreateLiftRecord::toBytes(uint8_t* p) const {
  writeVec3i(p, 0, position);
  writeField(p, 12, iHeight);
  writeField(p, 16, iRotation);
  writeField(p, 20, iBodyId);
  writeVec3i(p, 24, offset);
}

void CreateLiftRecord::write(BitStream& stream) const {
  uint8_t arrBytes[kSize];
  toBytes(arrBytes);
  writeBlock(stream, arrBytes, kSize);
}

bool CreateLiftRecord::read(BitStream& stream) {
  uint8_t arrBytes[kSize];
  if (!readBlock(stream, arrBytes, kSize)) return false;
  *this = fromBytes(arrBytes);
  return true;
}

void ConnectRecord::write(BitStream& stream) const {
  uint8_t arrBytes[kSize];
  // The single flag byte leads, which puts the two ids at offsets 1 and 5 and makes 9 bytes in
  // total.
  arrBytes[0] = uFlags;
  writeField(arrBytes, 1, uSourceId);
  writeField(arrBytes, 5, uTargetId);
  writeBlock(stream, arrBytes, kSize);
}

bool ConnectRecord::read(BitStream& stream) {
  uint8_t arrBytes[kSize];
  if (!readBlock(stream, arrBytes, kSize)) return false;
  uFlags = arrBytes[0];
  uSourceId = readField<uint32_t>(arrBytes, 1);
  uTargetId = readField<uint32_t>(arrBytes, 5);
  return true;
}

void ImportCreationRecord::write(BitStream& stream) const {
  stream.Write(uLiftId);
  stream.Write(uUncompressedLength);
  stream.Write(uint32_t(vecCompressed.size()));
  // The padding must be matched by the reader's alignment in readHeader, or the block would be
  // read from the wrong bit.
  stream.AlignWriteToByteBoundary();
  if (!vecCompressed.empty()) stream.WriteBytes(vecCompressed.data(), uint32_t(vecCompressed.size()));
}

bool ImportCreationRecord::readHeader(BitStream& stream, uint32_t& uLift, uint32_t& uUncompressed,
                                      uint32_t& uLength) {
  if (!stream.Read(uLift) || !stream.Read(uUncompressed) || !stream.Read(uLength)) return false;
  stream.AlignReadToByteBoundary();
  // Multiplied in 64 bits: a length of 0x20000000 times 8 would wrap to 0 in 32 bits and pass for
  // a block that fits.
  return uint64_t(uLength) * 8 <= stream.GetNumberOfUnreadBits();
}

bool ImportCreationRecord::read(BitStream& stream) {
  uint32_t uLength = 0;
  if (!readHeader(stream, uLiftId, uUncompressedLength, uLength)) return false;
  // Sized only after readHeader has accepted the length, so the allocation cannot exceed the bytes
  // left in the message. An empty block succeeds without touching the stream.
  vecCompressed.resize(uLength);
  return uLength == 0 || stream.ReadAlignedBytes(vecCompressed.data(), uLength);
}

void AttachBodiesRecord::write(BitStream& stream) const {
  stream.Write(uReceivingId);
  stream.Write(uAbsorbedId);
}

bool AttachBodiesRecord::read(BitStream& stream) {
  return stream.Read(uReceivingId) && stream.Read(uAbsorbedId);
}

JointPlacementRecord JointPlacementRecord::fromBytes(const uint8_t* p) {
  JointPlacementRecord r;
  // The grid's vectors are the columns of the image while the bytes run row by row, 16 to a row.
  // So xAxis.y lies at 16 * 1 + 0 = 16 and position.z at 16 * 2 + 12 = 44; the fourth row starts
  // at 48. toBytes must list the columns in the same order.
  Vec3i* arrColumns[4] = {&r.grid.xAxis, &r.grid.yAxis, &r.grid.zAxis, &r.grid.position};
  for (int iRow = 0; iRow < 3; ++iRow)
    for (int iColumn = 0; iColumn < 4; ++iColumn)
      std::memcpy(&(*arrColumns[iColumn])[iRow], p + 16 * iRow + 4 * iColumn, 4);
  std::memcpy(r.arrFurther, p + 48, 16);
  return r;
}

void JointPlacementRecord::toBytes(uint8_t* p) const {
  const Vec3i* arrColumns[4] = {&grid.xAxis, &grid.yAxis, &grid.zAxis, &grid.position};
  for (int iRow = 0; iRow < 3; ++iRow)
    for (int iColumn = 0; iColumn < 4; ++iColumn)
      std::memcpy(p + 16 * iRow + 4 * iColumn, &(*arrColumns[iColumn])[iRow], 4);
  std::memcpy(p + 48, arrFurther, 16);
}

void JointPlacementRecord::write(BitStream& stream) const {
  uint8_t arrBytes[kSize];
  toBytes(arrBytes);
  writeBlock(stream, arrBytes, kSize);
}

bool JointPlacementRecord::read(BitStream& stream) {
  uint8_t arrBytes[kSize];
  if (!readBlock(stream, arrBytes, kSize)) return false;
  *this = fromBytes(arrBytes);
  return true;
}

void CreateJointRecord::write(BitStream& stream) const {
  stream.Write(uFirstShapeId);
  stream.Write(uSecondShapeId);
  // Only the placement's 64 bytes are reversed as a unit; the ids ahead of it are separate fields.
  placement.write(stream);
}

bool CreateJointRecord::read(BitStream& stream) {
  return stream.Read(uFirstShapeId) && stream.Read(uSecondShapeId) && placement.read(stream);
}

void MoveJointRecord::write(BitStream& stream) const {
  stream.Write(uFirstShapeId);
  stream.Write(uSecondShapeId);
  stream.Write(uJointId);
  placement.write(stream);
}

bool MoveJointRecord::read(BitStream& stream) {
  return stream.Read(uFirstShapeId) && stream.Read(uSecondShapeId) && stream.Read(uJointId) &&
         placement.read(stream);
}

void InteractableSettingsRecord::write(BitStream& stream) const { stream.Write(uControllerId); }

// Leaves the stream directly behind the id, where the data that follows the record begins.
bool InteractableSettingsRecord::read(BitStream& stream) { return stream.Read(uControllerId); }

void LiftDataRecord::write(BitStream& stream) const { stream.Write(uLiftId); }

bool LiftDataRecord::read(BitStream& stream) { return stream.Read(uLiftId); }

void ToolDataRecord::write(BitStream& stream) const { stream.Write(uToolId); }

bool ToolDataRecord::read(BitStream& stream) { return stream.Read(uToolId); }

void HarvestableSeatRecord::write(BitStream& stream) const {
  stream.Write(uHarvestableId);
  // No flag is sent for the character: the reader tells its presence from whether the message goes
  // on, so nothing else can follow this record.
  if (bHasCharacter) stream.Write(uCharacterId);
}

bool HarvestableSeatRecord::read(BitStream& stream) {
  if (!stream.Read(uHarvestableId)) return false;
  // A failed read here means no character, not a bad message. The id is then set to 0 so that a
  // reused record does not keep an earlier one.
  bHasCharacter = stream.Read(uCharacterId);
  if (!bHasCharacter) uCharacterId = 0;
  return true;
}
