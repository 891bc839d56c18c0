/*
 * Implements the tagged Value that forms one node of a dynamic document, the Object and Array
 * containers that own child values, and a Document that checks removals against its template.
 * Scalars, vectors and short text sit in a Value's payload, while containers and longer text are
 * owned through a pointer, which moves hand over and deepCopy duplicates. A container stores a
 * path hash and a template path hash, and those of its children are chained from them by key or
 * index. Operations that change a child's key or index therefore reassign the hashes down that
 * subtree, and path lookups depend on it. Lookups that return a reference answer a miss with one
 * shared null Value, which assignments and moves leave unchanged.
 */
#include "core/dd/DynamicData.h"

#include "core/Uuid.h"
#include "core/dd/DynamicDataManager.h"
#include "core/memory/MemoryManager.h"

#include <xxhash.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace DynamicData {

namespace {

// Content hashes read this many payload bytes per tag.
constexpr size_t kPayloadHashBytes[kValueTagCount] = {0, 0, 0, 0, 0, 4, 8, 4, 4, 1, 8, 16, 8, 12, 16};

// Hashes of the names this code looks up itself. Object keys are name hashes too, so these can be
// passed straight to find().
const uint64_t g_uNullHash = nameHash("null");
const uint64_t g_uRootHash = nameHash("__root__");
const uint64_t g_uValueHash = nameHash("__value__");
const uint64_t g_uOptionalHash = nameHash("optional");
const uint64_t g_uTypeHash = nameHash("type");
const uint64_t g_uReadOnlyHash = nameHash("readOnly");
const uint64_t g_uMinSizeHash = nameHash("minSize");

// Float to unsigned 64-bit truncation that stays defined for every input: not-a-number and
// negatives give 0, values past the range saturate.
uint64_t truncateToU64(double d) {
  // Written as a negated comparison so that not-a-number, for which every comparison is false,
  // also leaves here.
  if (!(d > 0.0)) return 0;
  // The limit is 2^64, the first double that no longer fits; converting it or anything larger
  // would be undefined.
  if (d >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<uint64_t>(d);
}

// Truncation toward zero kept to its low 32 bits (saturating far outside the 64-bit range).
uint32_t truncateLow32(double d) {
  // Examples: 4294967297.0 gives 1, and -1.0 goes through the signed 64-bit conversion to give
  // 0xFFFFFFFF, which asInt reads back as -1.
  if (std::isnan(d)) return 0;
  if (d >= 0.0) return static_cast<uint32_t>(truncateToU64(d));
  // At or below -2^63 the answer is 0, which is also what the low 32 bits of the smallest signed
  // 64-bit integer are.
  if (d <= -9223372036854775808.0) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(d)));
}

uint64_t floatToU64(double d) {
  constexpr double kTwo63 = 9223372036854775808.0;
  if (d >= kTwo63) return truncateToU64(d - kTwo63) | (uint64_t(1) << 63);
  return truncateToU64(d);
}

// Six decimals and no exponent, so 1.5 becomes "1.500000". The largest double needs 309 digits
// before the point, which the buffer holds.
std::string formatFloat(double d) {
  char buffer[512];
  std::snprintf(buffer, sizeof(buffer), "%f", d);
  return buffer;
}

// Searches depth first, testing a child before descending into it. Child hashes are recomputed at
// each step, so the cost grows with the number of values visited. ppHolder may be null, and it is
// written on a match alone, with the container that directly holds the child.
const Value* findChild(const Container& container, uint64_t uPathHash, const Container** ppHolder) {
  const size_t uSize = container.size();
  for (size_t i = 0; i < uSize; ++i) {
    const Value& child = container.at(i);
    if (container.childPathHash(i) == uPathHash) {
      if (ppHolder) *ppHolder = &container;
      return &child;
    }
    const Container* pChild = child.getContainer();
    if (pChild && !pChild->empty()) {
      if (const Value* pFound = findChild(*pChild, uPathHash, ppHolder)) return pFound;
    }
  }
  return nullptr;
}

// Without a template record, or for a template hash that has no meta, nothing is skipped, so
// unknown members survive a filtered copy.
bool skipOptional(const DynamicDataTemplateRecord* pRecord, bool bKeepOptional, uint64_t uTemplateHash) {
  if (!pRecord || bKeepOptional) return false;
  const DynamicTemplate::Meta* pMeta = pRecord->findMeta(uTemplateHash);
  return pMeta && pMeta->isOptional();
}

// Meta "minSize" as a signed 32-bit count; a 64-bit unsigned counts as 0.
int32_t minSizeOf(const Value& value) {
  switch (value.tag()) {
  case ValueTag::Float:
  case ValueTag::Double:
  case ValueTag::Uint:
  case ValueTag::Int:
    return value.asInt(0);
  default:
    return 0;
  }
}

} // namespace

// Hashes the exact bytes, so names that differ in case give different keys.
uint64_t nameHash(std::string_view name) { return XXH3_64bits(name.data(), name.size()); }

// Extends a parent's hash (uSeed) by one key or index. The bytes are laid out lowest first by
// shifting, so the result does not depend on the machine's byte order. Swapping the two arguments
// gives a different hash.
uint64_t chainHash(uint64_t v, uint64_t uSeed) {
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i)
    bytes[i] = static_cast<unsigned char>(v >> (8 * i));
  return XXH3_64bits_withSeed(bytes, sizeof(bytes), uSeed);
}

// Empty text returns the seed unchanged, so an empty string adds nothing beyond the tag that
// Value::hash has already mixed in.
uint64_t hashText(std::string_view text, uint64_t uSeed) {
  if (text.empty()) return uSeed;
  return XXH3_64bits_withSeed(text.data(), text.size(), uSeed);
}

// The function-local static is initialised on first call, so this also works while other files'
// globals are being constructed, when g_uRootHash may not have its value yet.
uint64_t rootHash() {
  static const uint64_t s_uHash = nameHash("__root__");
  return s_uHash;
}

uint64_t valueHash() {
  static const uint64_t s_uHash = nameHash("__value__");
  return s_uHash;
}

// ---------------------------------------------------------------------------------------------
// Value

Value::Value() noexcept = default;

Value::~Value() { reset(); }

// Takes over the payload bytes, including any owned pointer. The source must then become Null, or
// both destructors would release the same content.
Value::Value(Value&& other) noexcept : m_tag(other.m_tag) {
  std::memcpy(m_arrPayload, other.m_arrPayload, sizeof(m_arrPayload));
  if (&other != &sharedNull()) {
    other.m_tag = ValueTag::Null;
    std::memset(other.m_arrPayload, 0, sizeof(other.m_arrPayload));
  } else {
    // The shared null is left untouched as a source, since other callers may hold references to
    // it; this value simply becomes Null.
    std::memset(m_arrPayload, 0, sizeof(m_arrPayload));
    m_tag = ValueTag::Null;
  }
}

// Releases the old content, then exchanges tag and payload with the source. The source is
// therefore not Null afterwards: it has this value's old tag, with a null pointer if that tag
// owned content, or the old scalar. Callers that need a Null source call clear() on it. Assigning
// to the shared null does nothing, and the source then keeps its content. The source must not lie
// inside this value's own content, which is released before the source is read.
Value& Value::operator=(Value&& other) noexcept {
  if (this == &sharedNull() || this == &other) return *this;
  reset();
  if (&other == &sharedNull()) {
    m_tag = ValueTag::Null;
    std::memset(m_arrPayload, 0, sizeof(m_arrPayload));
    return *this;
  }
  std::swap(m_tag, other.m_tag);
  unsigned char temp[sizeof(m_arrPayload)];
  std::memcpy(temp, m_arrPayload, sizeof(temp));
  std::memcpy(m_arrPayload, other.m_arrPayload, sizeof(temp));
  std::memcpy(other.m_arrPayload, temp, sizeof(temp));
  return *this;
}

// The one object returned for misses, recognised by its address. It is handed out as a mutable
// reference, so the move operations compare against it to keep it Null; an assignment through a
// missed lookup is dropped.
Value& Value::sharedNull() {
  static Value s_null;
  return s_null;
}

// memcpy lets the payload hold any of the types without alignment or aliasing trouble. The tag is
// not consulted, so the caller must ask for the type that was written: a Float of 1.0 read as
// uint32_t gives 0x3F800000.
template <typename T> T Value::read() const {
  static_assert(sizeof(T) <= sizeof(m_arrPayload));
  T v;
  std::memcpy(&v, m_arrPayload, sizeof(T));
  return v;
}

template <typename T> void Value::write(const T& v) {
  static_assert(sizeof(T) <= sizeof(m_arrPayload));
  std::memcpy(m_arrPayload, &v, sizeof(T));
}

// Meaningful for Object, Array and HeapString alone; under other tags these bytes are the value
// itself.
void* Value::pointer() const { return read<void*>(); }

Value Value::withTag(ValueTag tag) {
  Value value;
  value.m_tag = tag;
  return value;
}

Value Value::makeObject(bool bMap) {
  // A failed allocation (logged by the allocator) leaves an Object without content, read as empty.
  Value value = withTag(ValueTag::Object);
  value.write(RW_NEW(Object, bMap));
  return value;
}

// As with makeObject, a failed allocation leaves the tag with a null pointer, so callers test
// getArray() before using it.
Value Value::makeArray() {
  Value value = withTag(ValueTag::Array);
  value.write(RW_NEW(Array));
  return value;
}

// Length alone decides the tag, so equal texts get the same tag and with it the same hash. Both
// forms are read back up to the first zero byte, so text with an embedded zero is cut there.
Value Value::fromString(std::string_view text) {
  if (text.size() <= kMaxInlineStringLength) {
    Value value = withTag(ValueTag::InlineString);
    std::memcpy(value.m_arrPayload, text.data(), text.size());
    return value;
  }
  Value value = withTag(ValueTag::HeapString);
  char* szBuffer = static_cast<char*>(RW_LINEAR_ALLOC(text.size() + 1));
  if (szBuffer) {
    std::memcpy(szBuffer, text.data(), text.size());
    szBuffer[text.size()] = '\0';
  }
  // Stored even when the allocation failed; a HeapString with a null pointer reads as empty text
  // and hashes as null.
  value.write(szBuffer);
  return value;
}

Value Value::fromFloat(float f) {
  Value v = withTag(ValueTag::Float);
  v.write(f);
  return v;
}
Value Value::fromDouble(double d) {
  Value v = withTag(ValueTag::Double);
  v.write(d);
  return v;
}
Value Value::fromUint(uint32_t u) {
  Value v = withTag(ValueTag::Uint);
  v.write(u);
  return v;
}
Value Value::fromInt(int32_t i) {
  Value v = withTag(ValueTag::Int);
  v.write(i);
  return v;
}
Value Value::fromBool(bool b) {
  Value v = withTag(ValueTag::Bool);
  // Stored as exactly 0 or 1 in one byte, so that equal booleans also hash equally.
  v.write(static_cast<uint8_t>(b ? 1 : 0));
  return v;
}
Value Value::fromUInt64(uint64_t u) {
  Value v = withTag(ValueTag::UInt64);
  v.write(u);
  return v;
}

Value Value::fromUuid(const Uuid& uuid) {
  Value v = withTag(ValueTag::Uuid);
  std::memcpy(v.m_arrPayload, uuid.m_arrBytes.data(), 16);
  return v;
}

Value Value::fromVec2(const Vec2& vec) {
  Value v = withTag(ValueTag::Vec2);
  const float f[2] = {vec.x, vec.y};
  v.write(f);
  return v;
}

Value Value::fromVec3(const Vec3& vec) {
  Value v = withTag(ValueTag::Vec3);
  const float f[3] = {vec.x, vec.y, vec.z};
  v.write(f);
  return v;
}

Value Value::fromVec4(const Vec4& vec) {
  Value v = withTag(ValueTag::Vec4);
  const float f[4] = {vec.x, vec.y, vec.z, vec.w};
  v.write(f);
  return v;
}

// Releases owned content but keeps the tag, so a reset Object is still an Object and reads as
// empty. Nulling the pointer makes a second reset harmless, which the destructor relies on.
// Scalars keep their payload. Use clear() to get a Null.
void Value::reset() {
  switch (m_tag) {
  case ValueTag::Object:
  case ValueTag::Array:
    // Containers are deleted through their base class, whichever of the two they are.
    delete static_cast<Container*>(pointer());
    write<void*>(nullptr);
    break;
  case ValueTag::HeapString:
    std::free(pointer());
    write<void*>(nullptr);
    break;
  default:
    break;
  }
}

// Moving the content into a local leaves this value Null before anything is released. On the
// shared null it has no effect.
void Value::clear() {
  Value released(std::move(*this));
  released.reset();
}

// Bool does not count as a number. UInt64 does, although asFloat, asDouble, asUint and asInt
// answer it with their default.
bool Value::isNumber() const {
  switch (m_tag) {
  case ValueTag::Float:
  case ValueTag::Double:
  case ValueTag::Uint:
  case ValueTag::Int:
  case ValueTag::UInt64:
    return true;
  default:
    return false;
  }
}

// False for a container tag whose allocation failed or whose content was released, which testing
// the tag alone would not tell.
bool Value::hasContainer() const {
  return (m_tag == ValueTag::Object || m_tag == ValueTag::Array) && pointer() != nullptr;
}

Object* Value::getObject() { return m_tag == ValueTag::Object ? static_cast<Object*>(pointer()) : nullptr; }
const Object* Value::getObject() const {
  return m_tag == ValueTag::Object ? static_cast<const Object*>(pointer()) : nullptr;
}
Array* Value::getArray() { return m_tag == ValueTag::Array ? static_cast<Array*>(pointer()) : nullptr; }
const Array* Value::getArray() const {
  return m_tag == ValueTag::Array ? static_cast<const Array*>(pointer()) : nullptr;
}
// The pointer was stored as an Object or Array and is read back here as a Container through void*.
// This works as long as Container sits at the very start of both, so neither may gain another base
// class ahead of it.
Container* Value::getContainer() {
  return (m_tag == ValueTag::Object || m_tag == ValueTag::Array) ? static_cast<Container*>(pointer())
                                                                 : nullptr;
}
const Container* Value::getContainer() const {
  return (m_tag == ValueTag::Object || m_tag == ValueTag::Array) ? static_cast<const Container*>(pointer())
                                                                 : nullptr;
}

// The view points into this value or its heap buffer, so it ends with a move, reset or destruction
// of the value; for inline text, even moving the Value to another place in a vector invalidates
// it.
std::string_view Value::getString() const {
  if (m_tag == ValueTag::InlineString) {
    const char* sz = reinterpret_cast<const char*>(m_arrPayload);
    // The length is bounded by the payload size, so text that fills the payload needs no
    // terminator.
    return std::string_view(sz, strnlen(sz, sizeof(m_arrPayload)));
  }
  if (m_tag == ValueTag::HeapString) {
    const char* sz = static_cast<const char*>(pointer());
    return sz ? std::string_view(sz) : std::string_view();
  }
  return {};
}

// These getters do not check the tag. Use them after testing tag(), or use the as... functions,
// which convert or fall back to a default.
float Value::getFloat() const { return read<float>(); }
double Value::getDouble() const { return read<double>(); }
uint32_t Value::getUint() const { return read<uint32_t>(); }
int32_t Value::getInt() const { return read<int32_t>(); }
bool Value::getBool() const { return read<uint8_t>() != 0; }
uint64_t Value::getUInt64() const { return read<uint64_t>(); }
Uuid Value::getUuid() const { return Uuid::fromBytes(m_arrPayload); }
Vec2 Value::getVec2() const {
  const auto f = read<std::array<float, 2>>();
  return Vec2(f[0], f[1]);
}
Vec3 Value::getVec3() const {
  const auto f = read<std::array<float, 3>>();
  return Vec3(f[0], f[1], f[2]);
}
Vec4 Value::getVec4() const {
  const auto f = read<std::array<float, 4>>();
  return Vec4(f[0], f[1], f[2], f[3]);
}

std::string Value::asString(std::string_view def) const {
  if (isString()) return std::string(getString());
  return std::string(def);
}

// Converts between the 32-bit integer and floating tags; everything else, UInt64 and numeric text
// included, gives def.
float Value::asFloat(float def) const {
  switch (m_tag) {
  case ValueTag::Float:
    return getFloat();
  case ValueTag::Double:
    return static_cast<float>(getDouble());
  case ValueTag::Uint:
    return static_cast<float>(getUint());
  case ValueTag::Int:
    return static_cast<float>(getInt());
  default:
    return def;
  }
}

double Value::asDouble(double def) const {
  switch (m_tag) {
  case ValueTag::Float:
    return getFloat();
  case ValueTag::Double:
    return getDouble();
  case ValueTag::Uint:
    return getUint();
  case ValueTag::Int:
    return getInt();
  default:
    return def;
  }
}

// Negative input gives def instead of wrapping, and so does not-a-number, because d >= 0.0 is
// false for it. Fractions are cut off, so 3.9 gives 3, while -0.5 already counts as negative.
uint32_t Value::asUint(uint32_t def) const {
  switch (m_tag) {
  case ValueTag::Float:
  case ValueTag::Double: {
    const double d = asDouble(0.0);
    return d >= 0.0 ? truncateLow32(d) : def;
  }
  case ValueTag::Uint:
    return getUint();
  case ValueTag::Int:
    return getInt() >= 0 ? static_cast<uint32_t>(getInt()) : def;
  default:
    return def;
  }
}

// Unlike asUint this wraps: a Uint of 4294967295 gives -1 and a Double of 3000000000.0 gives
// -1294967296. A Double of -2.7 gives -2. Not-a-number gives 0, not def.
int32_t Value::asInt(int32_t def) const {
  switch (m_tag) {
  case ValueTag::Float:
  case ValueTag::Double:
    return static_cast<int32_t>(truncateLow32(asDouble(0.0)));
  case ValueTag::Uint:
    return static_cast<int32_t>(getUint());
  case ValueTag::Int:
    return getInt();
  default:
    return def;
  }
}

bool Value::asBool(bool def) const { return m_tag == ValueTag::Bool ? getBool() : def; }

// The one integer conversion that accepts a UInt64 value. Negative numbers and not-a-number give
// def, as in asUint.
uint64_t Value::asUInt64(uint64_t def) const {
  switch (m_tag) {
  case ValueTag::Float:
  case ValueTag::Double: {
    const double d = asDouble(0.0);
    return d >= 0.0 ? floatToU64(d) : def;
  }
  case ValueTag::Uint:
    return getUint();
  case ValueTag::Int:
    return getInt() >= 0 ? static_cast<uint64_t>(getInt()) : def;
  case ValueTag::UInt64:
    return getUInt64();
  default:
    return def;
  }
}

// For an Array the default is not used: elements that are missing or not convertible become 1, so
// [2, 3] gives (2, 3, 1) and an Array without content gives (1, 1, 1). Elements past the third are
// ignored.
Vec3 Value::asVec3(const Vec3& def) const {
  switch (m_tag) {
  case ValueTag::Vec3:
    return getVec3();
  case ValueTag::Vec4: {
    const Vec4 v = getVec4();
    return Vec3(v.x, v.y, v.z);
  }
  case ValueTag::Array: {
    const Array* pArray = getArray();
    if (!pArray) return Vec3(1.0f);
    return Vec3(pArray->at(0).asFloat(1.0f), pArray->at(1).asFloat(1.0f), pArray->at(2).asFloat(1.0f));
  }
  default:
    return def;
  }
}

// A Vec3 gets an alpha of 1, and so does an Array with three elements. def serves the tags not
// listed here; text is returned as Color::fromHexString leaves it.
Color Value::asColor(const Color& def) const {
  switch (m_tag) {
  case ValueTag::Vec3: {
    const Vec3 v = getVec3();
    return Color{v.x, v.y, v.z, 1.0f};
  }
  case ValueTag::Vec4: {
    const Vec4 v = getVec4();
    return Color{v.x, v.y, v.z, v.w};
  }
  case ValueTag::Array: {
    const Array* pArray = getArray();
    if (!pArray) return Color{};
    return Color{pArray->at(0).asFloat(1.0f), pArray->at(1).asFloat(1.0f), pArray->at(2).asFloat(1.0f),
                 pArray->at(3).asFloat(1.0f)};
  }
  case ValueTag::HeapString:
  case ValueTag::InlineString: {
    Color colour;
    Color::fromHexString(colour, getString());
    return colour;
  }
  default:
    return def;
  }
}

// The tag is mixed in first, so an Int 1 and a Uint 1 hash differently. The result then seeds the
// content's hash, which lets containers chain their children in sequence. Path hashes take no
// part, so the same content hashes alike wherever it sits in a document.
uint64_t Value::hash(uint64_t uSeed) const {
  const uint8_t uTag = static_cast<uint8_t>(m_tag);
  const uint64_t h = XXH3_64bits_withSeed(&uTag, 1, uSeed);
  switch (m_tag) {
  case ValueTag::Null:
    return chainHash(g_uNullHash, h);
  case ValueTag::Object:
  case ValueTag::Array: {
    const Container* pContainer = getContainer();
    return pContainer ? pContainer->hash(h) : chainHash(g_uNullHash, h);
  }
  case ValueTag::HeapString:
    if (!pointer()) return chainHash(g_uNullHash, h);
    return hashText(getString(), h);
  case ValueTag::InlineString:
    return hashText(getString(), h);
  default:
    // Keeps a tag outside the known range from indexing past the table.
    if (uTag >= kValueTagCount) return h;
    return XXH3_64bits_withSeed(m_arrPayload, kPayloadHashBytes[uTag], h);
  }
}

// Text for people, not for parsing back: strings are written without quotes or escapes. Object
// keys are stored as hashes, so their names come from DynamicData::getName. An empty Object gives
// "{  }" with two spaces.
std::string Value::toString() const {
  switch (m_tag) {
  case ValueTag::Null:
    return "null";
  case ValueTag::Object: {
    std::string sOut = "{ ";
    if (const Object* pObject = getObject()) {
      for (size_t i = 0; i < pObject->size(); ++i) {
        if (i) sOut += ", ";
        sOut += DynamicData::getName(pObject->keyAt(i));
        sOut += ": ";
        sOut += pObject->at(i).toString();
      }
    }
    return sOut + " }";
  }
  case ValueTag::Array: {
    std::string sOut = "[ ";
    if (const Array* pArray = getArray()) {
      for (size_t i = 0; i < pArray->size(); ++i) {
        if (i) sOut += ", ";
        sOut += pArray->at(i).toString();
      }
    }
    return sOut + " ]";
  }
  case ValueTag::HeapString:
  case ValueTag::InlineString:
    return std::string(getString());
  case ValueTag::Float:
    return formatFloat(getFloat());
  case ValueTag::Double:
    return formatFloat(getDouble());
  case ValueTag::Uint:
    return std::to_string(getUint());
  case ValueTag::Int:
    return std::to_string(getInt());
  case ValueTag::UInt64:
    return std::to_string(getUInt64());
  case ValueTag::Bool:
    return getBool() ? "true" : "false";
  case ValueTag::Uuid:
    return getUuid().toString();
  case ValueTag::Vec2: {
    const Vec2 v = getVec2();
    return "[ " + formatFloat(v.x) + ", " + formatFloat(v.y) + " ]";
  }
  case ValueTag::Vec3: {
    const Vec3 v = getVec3();
    return "[ " + formatFloat(v.x) + ", " + formatFloat(v.y) + ", " + formatFloat(v.z) + " ]";
  }
  case ValueTag::Vec4: {
    const Vec4 v = getVec4();
    return "[ " + formatFloat(v.x) + ", " + formatFloat(v.y) + ", " + formatFloat(v.z) + ", " +
           formatFloat(v.w) + " ]";
  }
  default:
    return {};
  }
}

// Works from the top down, because the children's hashes are computed from the two fields set just
// before the loop. Scalars store no hash; theirs is derived from the holding container when
// needed.
void Value::assignHashes(uint64_t uPathHash, uint64_t uTemplatePathHash) {
  Container* pContainer = getContainer();
  if (!pContainer) return;
  pContainer->m_uPathHash = uPathHash;
  pContainer->m_uTemplatePathHash = uTemplatePathHash;
  for (size_t i = 0; i < pContainer->size(); ++i) {
    pContainer->at(i).assignHashes(pContainer->childPathHash(i), pContainer->childTemplateHash(i));
  }
}

// Copies the whole subtree. With a record and bKeepOptional false, members whose template meta is
// optional are left out at every level; the value it is called on is not tested itself.
Value Value::deepCopy(const DynamicDataTemplateRecord* pRecord, bool bKeepOptional) const {
  Value copy = withTag(m_tag);
  switch (m_tag) {
  case ValueTag::Object: {
    const Object* pSource = getObject();
    if (!pSource) break;
    Object* pObject = RW_NEW(Object, pSource->isMap());
    copy.write(pObject);
    if (!pObject) break;
    // Must be set before the loop, as set() derives each child's hashes from them. The copy
    // thereby answers to the same path hashes as the source.
    pObject->m_uPathHash = pSource->m_uPathHash;
    pObject->m_uTemplatePathHash = pSource->m_uTemplatePathHash;
    pObject->reserve(pSource->size());
    for (size_t i = 0; i < pSource->size(); ++i) {
      if (skipOptional(pRecord, bKeepOptional, pSource->childTemplateHash(i))) continue;
      pObject->set(pSource->keyAt(i), pSource->at(i).deepCopy(pRecord, bKeepOptional));
    }
    break;
  }
  case ValueTag::Array: {
    const Array* pSource = getArray();
    if (!pSource) break;
    Array* pArray = RW_NEW(Array);
    copy.write(pArray);
    if (!pArray) break;
    pArray->m_uPathHash = pSource->m_uPathHash;
    pArray->m_uTemplatePathHash = pSource->m_uTemplatePathHash;
    pArray->reserve(pSource->size());
    for (size_t i = 0; i < pSource->size(); ++i) {
      // All elements of an Array share one template hash, so this test drops all of them or none,
      // and set(i) leaves no gaps.
      if (skipOptional(pRecord, bKeepOptional, pSource->childTemplateHash(i))) continue;
      pArray->set(i, pSource->at(i).deepCopy(pRecord, bKeepOptional));
    }
    break;
  }
  case ValueTag::HeapString: {
    const char* szSource = static_cast<const char*>(pointer());
    if (!szSource) break;
    const size_t uLength = std::strlen(szSource);
    char* szCopy = static_cast<char*>(RW_LINEAR_ALLOC(uLength + 1));
    if (szCopy) std::memcpy(szCopy, szSource, uLength + 1);
    copy.write(szCopy);
    break;
  }
  default:
    std::memcpy(copy.m_arrPayload, m_arrPayload, sizeof(m_arrPayload));
    break;
  }
  return copy;
}

const Value& Value::findByPath(uint64_t uPathHash) const {
  return const_cast<Value*>(this)->findByPath(uPathHash);
}

// The root hash stands for the value it is called on. Other hashes match when assignHashes has run
// from the document's root, since the search compares hashes chained from the containers' stored
// ones. A miss gives the shared null, so a caller that means to write must check for it first.
Value& Value::findByPath(uint64_t uPathHash) {
  if (uPathHash == 4294967295ull) return sharedNull();
  if (uPathHash == g_uRootHash) return *this;
  const Container* pContainer = getContainer();
  if (!pContainer || pContainer->empty()) return sharedNull();
  const Value* pFound = findChild(*pContainer, uPathHash, nullptr);
  return pFound ? const_cast<Value&>(*pFound) : sharedNull();
}

// Finds the container to change when a value is to be removed. The root has no holder and gives
// null, like a path that is not found.
Container* Value::findContainerOf(uint64_t uPathHash) const {
  if (uPathHash == g_uRootHash) return nullptr;
  const Container* pContainer = getContainer();
  if (!pContainer || pContainer->empty()) return nullptr;
  const Container* pHolder = nullptr;
  if (!findChild(*pContainer, uPathHash, &pHolder)) return nullptr;
  return const_cast<Container*>(pHolder);
}

// ---------------------------------------------------------------------------------------------
// Containers

size_t Container::indexOfChildPath(uint64_t uPathHash) const {
  const size_t uSize = size();
  for (size_t i = 0; i < uSize; ++i) {
    if (childPathHash(i) == uPathHash) return i;
  }
  return kInvalidIndex;
}

// Returns 0 for an Array and for a path that is not a direct child; it does not search deeper.
uint64_t Container::keyForChildPath(uint64_t uPathHash) const {
  if (!isObject()) return 0;
  const size_t uIndex = indexOfChildPath(uPathHash);
  return uIndex == kInvalidIndex ? 0 : static_cast<const Object*>(this)->keyAt(uIndex);
}

// Keys are hashed in stored order, so two Objects with the same members added in a different order
// hash differently. The leading count marks how many entries follow, which keeps nested containers
// apart.
uint64_t Object::hash(uint64_t uSeed) const {
  uint64_t h = chainHash(m_vecKeys.size(), uSeed);
  for (size_t i = 0; i < m_vecKeys.size(); ++i) {
    h = chainHash(m_vecKeys[i], h);
    h = m_vecValues[i].hash(h);
  }
  return h;
}

const Value& Object::at(size_t uIndex) const {
  return uIndex < m_vecValues.size() ? m_vecValues[uIndex] : Value::sharedNull();
}
Value& Object::at(size_t uIndex) {
  return uIndex < m_vecValues.size() ? m_vecValues[uIndex] : Value::sharedNull();
}
// Returns null for an index out of range, where at() gives the shared null; this tells a missing
// entry from a stored Null.
Value* Object::tryAt(size_t uIndex) { return uIndex < m_vecValues.size() ? &m_vecValues[uIndex] : nullptr; }

// Keys and values are parallel vectors and must lose the same index. The remaining hashes stay
// valid because they depend on keys, not on positions, unlike in Array::erase.
void Object::erase(size_t uIndex) {
  if (uIndex >= m_vecKeys.size()) return;
  m_vecValues[uIndex].reset();
  m_vecKeys.erase(m_vecKeys.begin() + static_cast<ptrdiff_t>(uIndex));
  m_vecValues.erase(m_vecValues.begin() + static_cast<ptrdiff_t>(uIndex));
}

uint64_t Object::childTemplateHash(size_t uIndex) const {
  if (uIndex >= m_vecKeys.size()) return 0;
  return childTemplateHashForKey(m_vecKeys[uIndex]);
}

uint64_t Object::childPathHash(size_t uIndex) const {
  if (uIndex >= m_vecKeys.size()) return 0;
  return chainHash(m_vecKeys[uIndex], m_uPathHash);
}

// Entries of a map all share the template of "__value__", whatever their key, while their path
// hashes still differ. In a plain Object each member has its own template hash.
uint64_t Object::childTemplateHashForKey(uint64_t uKey) const {
  return chainHash(isMap() ? g_uValueHash : uKey, m_uTemplatePathHash);
}

// Takes the value over and gives its subtree the hashes of its new place. An existing key keeps
// its position and loses its old content; a new key goes to the end. The returned reference, like
// those from find() and at(), can be invalidated by the next insertion or removal, as the vector
// may move its elements.
Value& Object::set(uint64_t uKey, Value&& value) {
  value.assignHashes(chainHash(uKey, m_uPathHash), childTemplateHashForKey(uKey));
  const size_t uIndex = indexOfKey(uKey);
  if (uIndex != kInvalidIndex) {
    m_vecValues[uIndex] = std::move(value);
    // The exchange left the old content's tag behind; nothing there needs releasing any more.
    value.clear();
    return m_vecValues[uIndex];
  }
  m_vecKeys.push_back(uKey);
  m_vecValues.push_back(std::move(value));
  return m_vecValues.back();
}

// A linear search that returns the first match, so filling an Object through set() takes time
// quadratic in its size.
size_t Object::indexOfKey(uint64_t uKey) const {
  for (size_t i = 0; i < m_vecKeys.size(); ++i) {
    if (m_vecKeys[i] == uKey) return i;
  }
  return kInvalidIndex;
}

const Value& Object::find(uint64_t uKey) const {
  const size_t uIndex = indexOfKey(uKey);
  return uIndex == kInvalidIndex ? Value::sharedNull() : m_vecValues[uIndex];
}

Value& Object::find(uint64_t uKey) {
  const size_t uIndex = indexOfKey(uKey);
  return uIndex == kInvalidIndex ? Value::sharedNull() : m_vecValues[uIndex];
}

// Renames in place, keeping the position, and rehashes the subtree because its paths contain the
// key. uNew must not be in use already: it is not looked up here, and lookups would see just the
// first of two equal keys.
void Object::replaceKey(uint64_t uOld, uint64_t uNew) {
  for (size_t i = 0; i < m_vecKeys.size(); ++i) {
    if (m_vecKeys[i] != uOld) continue;
    m_vecKeys[i] = uNew;
    m_vecValues[i].assignHashes(childPathHash(i), childTemplateHash(i));
  }
}

bool Object::contains(uint64_t uKey) const { return indexOfKey(uKey) != kInvalidIndex; }

// Returns 0 past the end.
uint64_t Object::keyAt(size_t uIndex) const { return uIndex < m_vecKeys.size() ? m_vecKeys[uIndex] : 0; }

void Object::reserve(size_t uCount) {
  m_vecKeys.reserve(uCount);
  m_vecValues.reserve(uCount);
}

// Needs a Bool that is true; a missing member or a number such as 1 counts as not optional.
bool Object::isOptional() const {
  const Value& value = find(g_uOptionalHash);
  return value.tag() == ValueTag::Bool && value.getBool();
}

bool Object::hasTypeName() const { return find(g_uTypeHash).isString(); }

// A missing, non-text or empty type name gives 0, so callers have one value to test for.
uint64_t Object::typeNameHash() const {
  const Value& value = find(g_uTypeHash);
  if (!value.isString()) return 0;
  const std::string_view text = value.getString();
  return text.empty() ? 0 : nameHash(text);
}

// Indices are not hashed; order still matters because each element's hash seeds the next.
uint64_t Array::hash(uint64_t uSeed) const {
  uint64_t h = chainHash(m_vecElements.size(), uSeed);
  for (const Value& element : m_vecElements)
    h = element.hash(h);
  return h;
}

const Value& Array::at(size_t uIndex) const {
  return uIndex < m_vecElements.size() ? m_vecElements[uIndex] : Value::sharedNull();
}
Value& Array::at(size_t uIndex) {
  return uIndex < m_vecElements.size() ? m_vecElements[uIndex] : Value::sharedNull();
}
Value* Array::tryAt(size_t uIndex) {
  return uIndex < m_vecElements.size() ? &m_vecElements[uIndex] : nullptr;
}

void Array::erase(size_t uIndex) {
  if (uIndex >= m_vecElements.size()) return;
  m_vecElements[uIndex].reset();
  m_vecElements.erase(m_vecElements.begin() + static_cast<ptrdiff_t>(uIndex));
  // The elements behind the gap move down by one and their path hashes contain the index. Removing
  // index 1 of four turns 2 and 3 into 1 and 2, so their subtrees are rehashed.
  for (size_t i = uIndex; i < m_vecElements.size(); ++i) {
    m_vecElements[i].assignHashes(childPathHash(i), childTemplateHash(i));
  }
}

uint64_t Array::childTemplateHash(size_t) const { return chainHash(g_uValueHash, m_uTemplatePathHash); }
uint64_t Array::childPathHash(size_t uIndex) const { return chainHash(uIndex, m_uPathHash); }

// An index past the end grows the Array and fills the gap with Null: setting index 5 in an Array
// of two gives six elements, of which 2 to 4 are Null. The argument is left Null.
Value& Array::set(size_t uIndex, Value&& value) {
  if (uIndex >= m_vecElements.size()) m_vecElements.resize(uIndex + 1);
  value.assignHashes(childPathHash(uIndex), childTemplateHash(uIndex));
  m_vecElements[uIndex] = std::move(value);
  value.clear();
  return m_vecElements[uIndex];
}

// At or past the end this acts as set(), including its Null filling. Otherwise the new element and
// all those pushed up by it are rehashed.
Value& Array::insert(size_t uIndex, Value&& value) {
  if (uIndex >= m_vecElements.size()) return set(uIndex, std::move(value));
  m_vecElements.insert(m_vecElements.begin() + static_cast<ptrdiff_t>(uIndex), std::move(value));
  for (size_t i = uIndex; i < m_vecElements.size(); ++i)
    m_vecElements[i].assignHashes(childPathHash(i), childTemplateHash(i));
  return m_vecElements[uIndex];
}

// Returns false and changes nothing if either index is out of range. Path hashes belong to the
// position, so both subtrees are rehashed after the exchange.
bool Array::swap(size_t uFirst, size_t uSecond) {
  if (uFirst >= m_vecElements.size() || uSecond >= m_vecElements.size()) return false;
  if (uFirst == uSecond) return true;
  Value temp(std::move(m_vecElements[uFirst]));
  m_vecElements[uFirst] = std::move(m_vecElements[uSecond]);
  m_vecElements[uSecond] = std::move(temp);
  m_vecElements[uFirst].assignHashes(childPathHash(uFirst), childTemplateHash(uFirst));
  m_vecElements[uSecond].assignHashes(childPathHash(uSecond), childTemplateHash(uSecond));
  return true;
}

void Array::reserve(size_t uCount) { m_vecElements.reserve(uCount); }

// ---------------------------------------------------------------------------------------------
// Document

std::unique_ptr<Document> Document::clone() const {
  // The copy refers to the same template; passing no record and true below keeps the optional
  // members in the content.
  auto pCopy = std::make_unique<Document>(m_pTemplate);
  pCopy->m_root = m_root.deepCopy(nullptr, true);
  return pCopy;
}

// Returns false if the path is not found, is the root, or the template forbids the removal. bForce
// skips the template checks, and they also do not apply when the holding container has no meta.
bool Document::removeByPath(uint64_t uPathHash, bool bForce) {
  Container* pContainer = m_root.findContainerOf(uPathHash);
  if (!pContainer) return false;
  const size_t uIndex = pContainer->indexOfChildPath(uPathHash);
  if (m_pTemplate && !bForce) {
    if (const DynamicTemplate::Meta* pMeta = m_pTemplate->findMeta(pContainer->m_uTemplatePathHash)) {
      const Value& readOnly = pMeta->find(g_uReadOnlyHash);
      if (readOnly.tag() == ValueTag::Bool && readOnly.getBool()) return false;
      if (pContainer->isArray() || pContainer->isMap()) {
        const Value& minSize = pMeta->find(g_uMinSizeHash);
        // Compares the size after removal, in signed arithmetic: with minSize 3, an Array or map
        // of four may lose one entry and one of three may not.
        if (minSize.isNumber() &&
            static_cast<int64_t>(pContainer->size()) - 1 < static_cast<int64_t>(minSizeOf(minSize))) {
          return false;
        }
      } else if (pContainer->isObject()) {
        // A plain Object has fixed members, so just those marked optional, or without any meta,
        // may be removed.
        const DynamicTemplate::Meta* pMember = m_pTemplate->findMeta(pContainer->childTemplateHash(uIndex));
        if (pMember && !pMember->isOptional()) return false;
      }
    }
  }
  if (uIndex == kInvalidIndex) return false;
  pContainer->erase(uIndex);
  return true;
}

} // namespace DynamicData
