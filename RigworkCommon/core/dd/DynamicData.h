#pragma once
// Dynamic data: JSON-shaped trees of small tagged values. Containers remember two 64-bit hashes of
// their place in the tree (the place itself and the template member that describes it), so that
// templates, editors and the edit history can address any place without pointers.
#include "core/math/MathTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Uuid;
class DynamicDataTemplateRecord;

namespace DynamicData {

enum class ValueTag : uint8_t {
  Null = 0,
  Object = 1,
  Array = 2,
  HeapString = 3,
  InlineString = 4,
  Float = 5,
  Double = 6,
  Uint = 7,
  Int = 8,
  Bool = 9,
  UInt64 = 10,
  Uuid = 11,
  Vec2 = 12,
  Vec3 = 13,
  Vec4 = 14,
};
inline constexpr size_t kValueTagCount = 15;
inline constexpr size_t kInvalidIndex = static_cast<size_t>(-1);
inline constexpr size_t kMaxInlineStringLength = 15;

// XXH3 64-bit of a name, seed 0: how member names are identified.
uint64_t nameHash(std::string_view name);
// XXH3 64-bit over the 8 little-endian bytes of v with a seed: one link of a place hash chain.
uint64_t chainHash(uint64_t v, uint64_t uSeed);
// Seeded XXH3 of a text; the empty text gives the seed back.
uint64_t hashText(std::string_view text, uint64_t uSeed);

// The fixed names: the root place, the shared place of elements and map values, and "null".
uint64_t rootHash();
uint64_t valueHash();

class Container;
class Object;
class Array;

class Value {
public:
  Value() noexcept;
  ~Value();
  Value(Value&& other) noexcept;
  // Stores into this slot: releases the old content, then exchanges. Does nothing when this is the
  // shared null value or the source itself.
  Value& operator=(Value&& other) noexcept;
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;

  static Value makeObject(bool bMap);
  static Value makeArray();
  static Value fromString(std::string_view text);
  static Value fromFloat(float f);
  static Value fromDouble(double d);
  static Value fromUint(uint32_t u);
  static Value fromInt(int32_t i);
  static Value fromBool(bool b);
  static Value fromUInt64(uint64_t u);
  static Value fromUuid(const Uuid& uuid);
  static Value fromVec2(const Vec2& v);
  static Value fromVec3(const Vec3& v);
  static Value fromVec4(const Vec4& v);

  // The one process-wide null value that failed lookups return. Never written.
  static Value& sharedNull();
  bool isSharedNull() const { return this == &sharedNull(); }

  // Frees the content (container or heap text); the tag stays.
  void reset();
  // Moves the content out and frees it, leaving Null.
  void clear();

  ValueTag tag() const { return m_tag; }
  bool isNull() const { return m_tag == ValueTag::Null; }
  bool isString() const { return m_tag == ValueTag::HeapString || m_tag == ValueTag::InlineString; }
  bool isNumber() const;
  // An Object or Array that still owns its container.
  bool hasContainer() const;

  Object* getObject();
  const Object* getObject() const;
  Array* getArray();
  const Array* getArray() const;
  Container* getContainer();
  const Container* getContainer() const;

  // Raw payload reads; the caller has checked the tag.
  std::string_view getString() const;
  float getFloat() const;
  double getDouble() const;
  uint32_t getUint() const;
  int32_t getInt() const;
  bool getBool() const;
  uint64_t getUInt64() const;
  Uuid getUuid() const;
  Vec2 getVec2() const;
  Vec3 getVec3() const;
  Vec4 getVec4() const;

  std::string asString(std::string_view def) const;
  float asFloat(float def) const;
  double asDouble(double def) const;
  uint32_t asUint(uint32_t def) const;
  int32_t asInt(int32_t def) const;
  bool asBool(bool def) const;
  uint64_t asUInt64(uint64_t def) const;
  Vec3 asVec3(const Vec3& def) const;
  Color asColor(const Color& def) const;

  uint64_t hash(uint64_t uSeed) const;
  std::string toString() const;
  void assignHashes(uint64_t uPathHash, uint64_t uTemplatePathHash);

  // Full copy; with a record and keepOptional false, members the template marks optional are
  // left out at every depth.
  Value deepCopy(const DynamicDataTemplateRecord* pRecord, bool bKeepOptional) const;

  const Value& findByPath(uint64_t uPathHash) const;
  Value& findByPath(uint64_t uPathHash);
  Container* findContainerOf(uint64_t uPathHash) const;

private:
  template <typename T> T read() const;
  template <typename T> void write(const T& v);
  void* pointer() const;
  static Value withTag(ValueTag tag);

  ValueTag m_tag = ValueTag::Null;
  alignas(8) unsigned char m_arrPayload[16] = {};
};

class Container {
public:
  Container() = default;
  virtual ~Container() = default;
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  virtual bool isObject() const = 0;
  virtual bool isArray() const = 0;
  virtual bool isMap() const = 0;
  virtual uint64_t hash(uint64_t uSeed) const = 0;
  virtual const Value& at(size_t uIndex) const = 0;
  virtual Value& at(size_t uIndex) = 0;
  virtual Value* tryAt(size_t uIndex) = 0;
  virtual void erase(size_t uIndex) = 0;
  virtual size_t size() const = 0;
  virtual bool empty() const = 0;
  virtual uint64_t childTemplateHash(size_t uIndex) const = 0;
  virtual uint64_t childPathHash(size_t uIndex) const = 0;

  // First position whose child path hash matches; kInvalidIndex when none.
  size_t indexOfChildPath(uint64_t uPathHash) const;
  // Objects only: the key whose child path hash matches; 0 when none.
  uint64_t keyForChildPath(uint64_t uPathHash) const;

  uint64_t m_uPathHash = 0;
  uint64_t m_uTemplatePathHash = 0;
};

class Object : public Container {
public:
  explicit Object(bool bMap = false) : m_uFlags(bMap ? kFlagMap : 0) {}

  static constexpr uint8_t kFlagMap = 0x1;

  bool isObject() const override { return true; }
  bool isArray() const override { return false; }
  bool isMap() const override { return (m_uFlags & kFlagMap) != 0; }
  uint64_t hash(uint64_t uSeed) const override;
  const Value& at(size_t uIndex) const override;
  Value& at(size_t uIndex) override;
  Value* tryAt(size_t uIndex) override;
  void erase(size_t uIndex) override;
  size_t size() const override { return m_vecKeys.size(); }
  bool empty() const override { return m_vecKeys.empty(); }
  uint64_t childTemplateHash(size_t uIndex) const override;
  uint64_t childPathHash(size_t uIndex) const override;

  // Stores a member: a new key is appended, an existing one keeps its position.
  Value& set(uint64_t uKey, Value&& value);
  const Value& find(uint64_t uKey) const;
  Value& find(uint64_t uKey);
  bool contains(uint64_t uKey) const;
  size_t indexOfKey(uint64_t uKey) const;
  uint64_t keyAt(size_t uIndex) const;
  uint64_t childTemplateHashForKey(uint64_t uKey) const;
  void reserve(size_t uCount);
  // Every key equal to uOld becomes uNew, in place; the member's subtree takes its new places.
  void replaceKey(uint64_t uOld, uint64_t uNew);

  // Readers of template meta objects.
  bool isOptional() const;
  bool hasTypeName() const;
  uint64_t typeNameHash() const;

private:
  std::vector<uint64_t> m_vecKeys;
  std::vector<Value> m_vecValues;
  uint8_t m_uFlags;
};

class Array : public Container {
public:
  bool isObject() const override { return false; }
  bool isArray() const override { return true; }
  bool isMap() const override { return false; }
  uint64_t hash(uint64_t uSeed) const override;
  const Value& at(size_t uIndex) const override;
  Value& at(size_t uIndex) override;
  Value* tryAt(size_t uIndex) override;
  void erase(size_t uIndex) override;
  size_t size() const override { return m_vecElements.size(); }
  bool empty() const override { return m_vecElements.empty(); }
  uint64_t childTemplateHash(size_t uIndex) const override;
  uint64_t childPathHash(size_t uIndex) const override;

  // Stores an element, growing the array with Null elements when the index lies past its end.
  Value& set(size_t uIndex, Value&& value);
  // Inserts before the index (at or past the end: as set); the elements after it take their new
  // places.
  Value& insert(size_t uIndex, Value&& value);
  // Exchanges two elements when both are in range; each takes the place of the other.
  bool swap(size_t uFirst, size_t uSecond);
  void reserve(size_t uCount);

private:
  std::vector<Value> m_vecElements;
};

// One tree bound to the template that describes it. The document does not own the template.
class Document {
public:
  Document() = default;
  explicit Document(const DynamicDataTemplateRecord* pTemplate) : m_pTemplate(pTemplate) {}
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // A full copy (optional members kept) bound to the same template.
  std::unique_ptr<Document> clone() const;
  // Removes the member or element at a place, within the template's limits unless forced.
  bool removeByPath(uint64_t uPathHash, bool bForce);

  Value m_root;
  const DynamicDataTemplateRecord* m_pTemplate = nullptr;
};

} // namespace DynamicData

namespace DynamicTemplate {

// The description of one template member, read from its "_meta" entry.
class Meta : public DynamicData::Object {
public:
  Meta() : DynamicData::Object(false) {}
};

} // namespace DynamicTemplate
