/*
 * Paths reach the file routines here as data paths, are resolved through DirectoryManager and then
 * opened, hashed or parsed as JSON. The JSON loaders build on one another: a path or inline text
 * ends in parseJsonText, and failures come back as false with a log entry. The folder hash
 * collects files, sorts them and feeds their bytes through one running CRC. The keyframe samplers
 * share one bisection, and the Bezier functions share one blending loop behind range checks. State
 * kept between calls is small: a CRC table filled at start-up and the installed content path
 * upgrader.
 */
#include "core/Util.h"

#include "core/Assert.h"
#include "core/BugSplatUtil.h"
#include "core/Log.h"
#include "core/Uuid.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileCache.h"
#include "core/memory/MemoryManager.h"

#include <json/json.h>
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The block size is part of the result of xxh32File, which seeds each block with the hash of the
// one before, so another value would change every hash of a file that fills a block. The CRC of
// crc32File doesn't depend on it.
constexpr size_t kFileBlockSize = 131072;

// hashDirectory sorts the texts made here, and '\' and '/' sort differently against letters, so
// one separator keeps the file order, and with it the CRC, the same on each platform.
std::string toGenericPath(const fs::path& path) {
  std::string sPath = path.string();
  std::replace(sPath.begin(), sPath.end(), '\\', '/');
  return sPath;
}

// Entry i is the CRC remainder of the single byte i, taken lowest bit first. For i = 128 seven
// shifts bring the set bit down to 1, and the eighth step shifts it out and leaves 0xEDB88320.
std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k)
      c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
    table[i] = c;
  }
  return table;
}

// Filled during static initialisation, so crc32Update must not be called from the initialiser of a
// global in another source file, which may run earlier.
const std::array<uint32_t, 256> s_arrCrcTable = makeCrcTable();

} // namespace

// The results are string literals, so callers may keep the pointer and must not free it.
const char* jsonTypeName(int iType) {
  switch (iType) {
  case Json::nullValue:
    return "null";
  case Json::intValue:
    return "int";
  case Json::uintValue:
    return "uint";
  case Json::realValue:
    return "real";
  case Json::stringValue:
    return "string";
  case Json::booleanValue:
    return "bool";
  case Json::arrayValue:
    return "array";
  case Json::objectValue:
    return "object";
  default:
    return "";
  }
}

std::string readFileToString(const std::string& sPath) {
  // A data path may name anything (content files name paths of their own choosing): a folder, a
  // pipe or a device is not a file to read, and reading one must not throw.
  const fs::path path = fs::u8path(DirectoryManager::resolvePath(sPath));
  std::error_code error;
  // The overload with an error code reports a missing or inaccessible path as false instead of
  // throwing.
  if (!fs::is_regular_file(path, error)) return {};
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::string sText;
  try {
    sText.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return {};
  }
  if (file.bad()) return {};
  return stripBom(std::move(sText));
}

std::string stripBom(std::string sText) {
  // The size is tested first, so a text shorter than three bytes is never indexed past its end.
  if (sText.size() >= 3 && static_cast<unsigned char>(sText[0]) == 0xEF &&
      static_cast<unsigned char>(sText[1]) == 0xBB && static_cast<unsigned char>(sText[2]) == 0xBF) {
    sText.erase(0, 3);
  }
  return sText;
}

uint64_t hashTextInto(std::string_view text, uint64_t uRunningHash) {
  // Without this return an empty text would still replace the running hash by the hash of no
  // bytes. Calls chain by seed, not by concatenation: hashing "ab" and then "c" is not the same as
  // hashing "abc".
  if (text.empty()) return uRunningHash;
  return XXH3_64bits_withSeed(text.data(), text.size(), uRunningHash);
}

// The fallback 4294967295 is also a valid input value, so a caller can't tell a negative number or
// a string from a real 4294967295.
uint32_t jsonToUInt32(const Json::Value& value) {
  if (!value.isNumeric() || !value.isConvertibleTo(Json::uintValue)) {
    // A real number within the unsigned 64-bit range reads as its whole part.
    if (value.isDouble() && value.asDouble() >= 0.0 && value.asDouble() < 4294967296.0)
      return uint32_t(value.asDouble());
    return 0xFFFFFFFFu;
  }
  const uint64_t u = value.asUInt64();
  return u > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(u);
}

std::string toAbsoluteKeyPath(const std::string& sPath) {
  const std::string sFull = DirectoryManager::getFullPath(sPath);
  if (sFull.empty()) return {};
  return DirectoryManager::replacePathWithKey(sFull, true);
}

// "*a**b*" appends "", "a", "", "b". After the last star uStart equals the pattern's size, so the
// search finds nothing and the function returns without adding a piece; an empty pattern adds
// nothing for the same reason.
void splitWildcardPattern(std::string_view pattern, std::vector<std::string>& vecOut) {
  size_t uStart = 0;
  while (uStart <= pattern.size()) {
    const size_t uStar = pattern.find('*', uStart);
    if (uStar == std::string_view::npos) {
      if (uStart < pattern.size()) vecOut.emplace_back(pattern.substr(uStart));
      return;
    }
    vecOut.emplace_back(pattern.substr(uStart, uStar - uStart));
    uStart = uStar + 1;
  }
}

std::string trimBlanks(std::string_view text) {
  size_t uBegin = 0, uEnd = text.size();
  // std::isspace is undefined for negative values, hence the cast for bytes above 127. In a text
  // of blanks alone this loop runs to the end, the second one doesn't start, and the result is
  // empty.
  while (uBegin < uEnd && std::isspace(static_cast<unsigned char>(text[uBegin])))
    ++uBegin;
  while (uEnd > uBegin && std::isspace(static_cast<unsigned char>(text[uEnd - 1])))
    --uEnd;
  return std::string(text.substr(uBegin, uEnd - uBegin));
}

bool parseJsonText(std::string_view text, Json::Value& root, std::string& sErrors) {
  // A crash while the text is read carries the text.
  BugSplatUtil::setLatestJson(text);
  Json::Reader reader;
  // The reader throws rather than reports for some input (nesting past its depth limit among
  // them); the text comes from outside, so that is a parse error like any other.
  try {
    // The last argument tells the reader not to collect comments into the values.
    if (reader.parse(text.data(), text.data() + text.size(), root, false)) return true;
  } catch (const Json::Exception& e) {
    sErrors = e.what();
    return false;
  }
  sErrors = reader.getFormattedErrorMessages();
  return false;
}

bool parseJsonBytes(std::string_view text, Json::Value& root, std::string& sErrors, int iStackLimit) {
  BugSplatUtil::setLatestJson(text);
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["stackLimit"] = iStackLimit;
  // newCharReader hands over ownership of a raw pointer; the unique_ptr releases it on the
  // throwing path too.
  const std::unique_ptr<Json::CharReader> pReader(builder.newCharReader());
  try {
    return pReader->parse(text.data(), text.data() + text.size(), &root, &sErrors);
  } catch (const Json::Exception& e) {
    sErrors = e.what();
    return false;
  }
}

bool loadJsonFile(const std::string& sPath, Json::Value& root) {
  const std::string sText = readFileToString(sPath);
  // readFileToString gives empty text for a missing file, a folder, a failed read and a file with
  // nothing after its byte order mark, so all of these end here and never reach the parser.
  if (sText.empty()) {
    RW_LOG_ERROR("Failed to parse '", sPath, "'. File not found!");
    return false;
  }
  std::string sErrors;
  if (!parseJsonText(sText, root, sErrors)) {
    RW_LOG_ERROR("Failed to parse '", sPath, "':\n", sErrors);
    return false;
  }
  return true;
}

bool loadJsonFromPathOrText(const std::string& sSource, Json::Value& root) {
  constexpr std::string_view kInlinePrefix = "?JB:";
  // A source shorter than the prefix compares unequal and is treated as a path. "?JB:{}" passes
  // only "{}" to the parser.
  if (sSource.compare(0, kInlinePrefix.size(), kInlinePrefix) != 0) return loadJsonFile(sSource, root);
  std::string sErrors;
  if (!parseJsonText(std::string_view(sSource).substr(kInlinePrefix.size()), root, sErrors)) {
    RW_LOG_ERROR("Failed to parse:\n", sErrors);
    return false;
  }
  return true;
}

// Booleans are tested before the numeric check, so they give 0 or 1 and not the fallback. NaN
// gives 0, not iFallback.
int32_t jsonAsIntClamped(const Json::Value& value, int32_t iFallback) {
  if (value.isBool()) return value.asBool() ? 1 : 0;
  if (!value.isNumeric()) return iFallback;
  const double dValue = value.asDouble();
  if (std::isnan(dValue)) return 0;
  // Converting a double outside the range of the target integer is undefined, so the clamp has to
  // come before the cast: 3000000000 gives 2147483647 and -2.7 gives -2. NaN would pass through
  // the clamp unchanged, which is why it is handled above.
  const double dClamped = std::clamp(dValue, -2147483648.0, 2147483647.0);
  return static_cast<int32_t>(dClamped);
}

Vec3 readJsonVec3(const Json::Value& value) {
  // Looking up a missing member of a constant JSON object yields a null value, which isn't numeric
  // and so becomes 0, as does a member of the wrong type.
  auto number = [](const Json::Value& v) { return v.isNumeric() ? v.asFloat() : 0.0f; };
  if (value.isArray() && value.size() == 3) return Vec3(number(value[0]), number(value[1]), number(value[2]));
  // Also catches arrays of any length other than 3; looking up a member by name is only valid on
  // an object or null.
  if (!value.isObject()) return Vec3(0.0f);
  return Vec3(number(value["x"]), number(value["y"]), number(value["z"]));
}

// Folders wait in a queue, and files are appended in the order the file system lists them, so a
// caller that needs a stable order must sort. Only subfolders are tested for a leading "."; the
// root is entered whatever its name. The output list is not cleared first.
void collectFiles(const std::string& sRoot, std::vector<std::string>& vecOut) {
  std::deque<std::string> queue{sRoot};
  while (!queue.empty()) {
    const fs::path folder = fs::u8path(DirectoryManager::resolvePath(queue.front()));
    queue.pop_front();
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
      // A root that doesn't exist adds no files, and a folder deleted after it was queued is
      // passed over.
      if (error == std::errc::no_such_file_or_directory) continue;
      throw fs::filesystem_error("directory_iterator::directory_iterator", folder, error);
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
      if (error) throw fs::filesystem_error("directory_iterator::increment", folder, error);
      const fs::file_status status = it->status(error);
      if (error) {
        // The entry vanished between listing and query. The increment that follows overwrites the
        // error code, so this one is not mistaken for an enumeration failure.
        if (error == std::errc::no_such_file_or_directory) continue;
        throw fs::filesystem_error("status", it->path(), error);
      }
      if (fs::is_directory(status)) {
        const std::string sName = it->path().filename().string();
        if (!sName.empty() && sName[0] != '.') queue.push_back(toGenericPath(it->path()));
      } else if (fs::is_regular_file(status)) {
        vecOut.push_back(toGenericPath(it->path()));
      }
    }
    // A failed increment turns the iterator into the end iterator, which ends the loop before its
    // body can look at the error; it has to be checked again here.
    if (error) throw fs::filesystem_error("directory_iterator::increment", folder, error);
  }
}

// The inversion on return is undone by the one on entry of the next call, so updating with A and
// then with B equals one update with A followed by B. Start with 0 for a new checksum; a size of 0
// returns uCrc unchanged.
uint32_t crc32Update(uint32_t uCrc, const void* pData, size_t uSize) {
  const auto* pBytes = static_cast<const unsigned char*>(pData);
  uint32_t c = ~uCrc;
  for (size_t i = 0; i < uSize; ++i)
    c = s_arrCrcTable[(c ^ pBytes[i]) & 0xFFu] ^ (c >> 8);
  return ~c;
}

// Only contents enter the CRC, not names: a rename matters only if it changes the sort order. On
// failure uCrc already holds the files before the failing one, so use it only after true.
bool hashDirectory(const std::string& sRoot, uint32_t& uCrc) {
  RW_LOG_COLOUR(13, UTILS::LogFlag::Default, "Calculate for ", sRoot);
  std::vector<std::string> vecFiles;
  collectFiles(sRoot, vecFiles);
  std::sort(vecFiles.begin(), vecFiles.end());
  RW_LOG_COLOUR(13, UTILS::LogFlag::Default, "Found files: ", vecFiles.size());
  for (const std::string& sFile : vecFiles) {
    // A refused file comes back as null, an unreadable one as empty text: both fail the hash.
    const FileCache::Text text = FileCache::readFile(sFile, 0);
    if (!text || text->empty()) {
      RW_LOG_ERROR("Failed to read file ", sFile);
      return false;
    }
    uCrc = crc32Update(uCrc, text->data(), text->size());
  }
  return true;
}

bool crc32File(const std::string& sPath, uint32_t& uCrc) {
  std::ifstream file(fs::u8path(DirectoryManager::resolvePath(sPath)), std::ios::binary);
  if (!file) {
    RW_LOG_ERROR("Failed to open file: '", sPath, "'");
    return false;
  }
  std::vector<char> vecBlock(kFileBlockSize);
  // The last short read sets the stream's end and fail bits, yet gcount still tells how many bytes
  // arrived, so they are added before the loop ends. A file of 262144 bytes takes two updates and
  // a third read of 0 bytes.
  while (file) {
    file.read(vecBlock.data(), static_cast<std::streamsize>(vecBlock.size()));
    const auto uRead = static_cast<size_t>(file.gcount());
    if (uRead == 0) break;
    uCrc = crc32Update(uCrc, vecBlock.data(), uRead);
  }
  return !file.bad();
}

bool xxh32File(const std::string& sPath, uint32_t& uHash) {
  std::ifstream file(fs::u8path(DirectoryManager::resolvePath(sPath)), std::ios::binary);
  if (!file) {
    RW_LOG_ERROR("Failed to open file: '", sPath, "'");
    return false;
  }
  std::vector<char> vecBlock(kFileBlockSize);
  for (;;) {
    file.read(vecBlock.data(), static_cast<std::streamsize>(vecBlock.size()));
    const auto uRead = static_cast<size_t>(file.gcount());
    // Hashed before the size test, so the short or empty last block counts as well. A file of
    // 131072 bytes goes through two rounds, the second over no bytes, and an empty file through
    // one.
    uHash = XXH32(vecBlock.data(), uRead, uHash);
    if (uRead < kFileBlockSize) break;
  }
  return !file.bad();
}

namespace Util {

// uHash is written only on success. The file is opened at its end so that tellg gives the size,
// then rewound for a single read of the whole content.
bool hashFile(const std::string& sPath, uint32_t& uHash) {
  std::ifstream file(fs::u8path(DirectoryManager::resolvePath(sPath)), std::ios::binary | std::ios::ate);
  if (!file) {
    RW_LOG_ERROR_ONCE("Failed to open file: '", sPath, "'");
    return false;
  }
  const std::streamoff size = file.tellg();
  if (size < 0) return false;
  file.seekg(0);
  if (!file) return false;
  // Small files go through the thread's scratch buffer; larger ones get a block of their own.
  const auto uSize = static_cast<size_t>(size);
  // The scratch buffer belongs to the thread and is shared with its other users, so nothing that
  // might use it may run between the read and the hash below.
  uint8_t* pData =
      uSize < MemoryManager::kThreadScratchBufferSize ? MemoryManager::getThreadScratchBuffer() : nullptr;
  std::unique_ptr<uint8_t, decltype(&std::free)> owned(nullptr, &std::free);
  if (pData == nullptr) {
    // At least one byte is requested, because an allocation of 0 bytes may return null and would
    // look like a failure.
    owned.reset(static_cast<uint8_t*>(RW_LINEAR_ALLOC(uSize > 0 ? uSize : 1)));
    pData = owned.get();
    if (pData == nullptr) return false;
  }
  if (uSize > 0 && !file.read(reinterpret_cast<char*>(pData), size)) return false;
  const uint64_t uContent = XXH3_64bits(pData, uSize);
  unsigned char arrBytes[8];
  // Shifting the bytes out lowest first gives the same hash on processors of either byte order.
  for (int i = 0; i < 8; ++i)
    arrBytes[i] = static_cast<unsigned char>(uContent >> (8 * i));
  uHash = XXH32(arrBytes, sizeof(arrBytes), 0);
  return true;
}

// Bits collect in uBits and leave six at a time from the top; older bits remain above but are
// masked off. "M" (77) gives index 19, 'T', and leaves the two bits 01, which are padded on the
// right to 16, 'Q': "TQ".
std::string encodeBase64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string sOut;
  // Four thirds of the input size, rounded up, is the exact output length without padding.
  sOut.reserve((bytes.size() * 4 + 2) / 3);
  uint32_t uBits = 0;
  int iBitCount = 0;
  for (char c : bytes) {
    uBits = (uBits << 8) | static_cast<unsigned char>(c);
    iBitCount += 8;
    while (iBitCount >= 6) {
      iBitCount -= 6;
      sOut.push_back(kAlphabet[(uBits >> iBitCount) & 0x3Fu]);
    }
  }
  if (iBitCount > 0) sOut.push_back(kAlphabet[(uBits << (6 - iBitCount)) & 0x3Fu]);
  return sOut;
}

// "TQ" collects 12 bits, emits 'M' and drops the 4 left over. Since "=" adds zero bits like a
// character, "TQ==" collects 24 bits and gives 'M' followed by two zero bytes.
std::string decodeBase64(std::string_view text) {
  std::string sOut;
  sOut.reserve(text.size() * 3 / 4);
  uint32_t uBits = 0;
  int iBitCount = 0;
  for (char c : text) {
    uint32_t uValue;
    if (c >= 'A' && c <= 'Z')
      uValue = static_cast<uint32_t>(c - 'A');
    else if (c >= 'a' && c <= 'z')
      uValue = static_cast<uint32_t>(c - 'a') + 26;
    else if (c >= '0' && c <= '9')
      uValue = static_cast<uint32_t>(c - '0') + 52;
    else if (c == '+')
      uValue = 62;
    else if (c == '/')
      uValue = 63;
    else if (c == '=')
      uValue = 0;
    else
      throw std::invalid_argument("Invalid character in Base64 text");
    // At most 12 bits are pending at this point, so the mask only discards bits already written
    // out.
    uBits = ((uBits << 6) | uValue) & 0xFFFFu;
    iBitCount += 6;
    if (iBitCount >= 8) {
      iBitCount -= 8;
      sOut.push_back(static_cast<char>((uBits >> iBitCount) & 0xFFu));
    }
  }
  return sOut;
}

} // namespace Util

std::string getFileStem(std::string_view path) {
  std::string sPath(path);
  std::replace(sPath.begin(), sPath.end(), '\\', '/');
  const size_t uSlash = sPath.rfind('/');
  const size_t uStart = uSlash == std::string::npos ? 0 : uSlash + 1;
  // The path is empty or ends in a separator, so there is no file name.
  if (uStart >= sPath.size()) return {};
  const size_t uDot = sPath.rfind('.');
  // The only dot of the name is its first character, so a name such as ".config" has an empty
  // stem.
  if (uDot == uStart) return {};
  // A dot before uStart belongs to a folder: "a.b/c" gives "c".
  if (uDot == std::string::npos || uDot < uStart) return sPath.substr(uStart);
  return sPath.substr(uStart, uDot - uStart);
}

// Taking the earliest match for each piece leaves the most text for the rest, so no backtracking
// is needed. For "ab" and "b*a", "b" is found at 1, the search for "a" starts at 2 and fails.
bool matchesWildcard(std::string_view text, std::string_view pattern) {
  size_t uFrom = 0;
  while (!pattern.empty()) {
    const size_t uStar = pattern.find('*');
    const std::string_view piece = pattern.substr(0, uStar);
    const size_t uFound = text.find(piece, uFrom);
    if (uFound == std::string_view::npos) return false;
    uFrom = uFound + piece.size();
    if (uStar == std::string_view::npos) break;
    pattern.remove_prefix(uStar + 1);
  }
  return true;
}

bool isValidFileName(std::string_view name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
  for (char c : name) {
    // Unsigned, so that the bytes of UTF-8 characters above 127 aren't taken for control
    // characters.
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|')
      return false;
  }
  // A trailing "." is dropped by some file systems; "." and ".." name folders, never a file of
  // ours, and ".." would climb out of the folder the name is joined to.
  return name.back() != '.';
}

// vecKeys must ascend. With keys 0, 10, 20, 30 and x = 12, the bisection narrows 0..3 to 1..3 and
// then 1..2, giving segment 1 and t = 0.2.
int32_t findKeySegment(const float* vecKeys, int32_t iCount, float fX, float& fT) {
  if (vecKeys == nullptr) {
    RW_ASSERT_TEXT("vecKeys != nullptr");
    fT = 0.0f;
    return iCount - 1;
  }
  fT = 0.0f;
  // The comparisons are negated so that a NaN, for which both are false, also leaves here instead
  // of entering the bisection.
  if (iCount < 2 || !(fX >= vecKeys[0]) || !(fX < vecKeys[iCount - 1])) return iCount - 1;
  int32_t iLow = 0;
  int32_t iHigh = iCount - 1; // keys[iLow] <= x < keys[iHigh]
  while (iHigh - iLow > 1) {
    const int32_t iMid = iLow + (iHigh - iLow) / 2;
    if (vecKeys[iMid] <= fX)
      iLow = iMid;
    else
      iHigh = iMid;
  }
  // The two keys can't be equal, since keys[iLow] <= x < keys[iLow + 1], so the division is
  // defined even where other keys repeat.
  fT = (fX - vecKeys[iLow]) / (vecKeys[iLow + 1] - vecKeys[iLow]);
  return iLow;
}

namespace {

template <typename T, typename Mix>
T sampleTrack(const AnimationChannel::Track<T>& track, float fX, Mix mix) {
  const int32_t iCount = track.getKeyCount();
  // A track with fewer values than times also falls back to its constant, which keeps the indexing
  // below within m_vecValues.
  if (iCount <= 1 || track.m_vecValues.size() < static_cast<size_t>(iCount)) return track.m_constant;
  float fT = 0.0f;
  const int32_t i = findKeySegment(track.m_vecTimes.data(), iCount, fX, fT);
  // findKeySegment returns the last index for any x outside the keys, so there is no next key to
  // blend with, and the last value is returned on either side.
  if (i < iCount - 1) return mix(track.m_vecValues[i], track.m_vecValues[i + 1], fT);
  return track.m_vecValues[iCount - 1];
}

} // namespace

Vec3 AnimationChannel::samplePosition(float fX) const {
  return sampleTrack(m_position, fX, [](const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; });
}

Quat AnimationChannel::sampleRotation(float fX) const {
  return sampleTrack(m_rotation, fX,
                     [](const Quat& a, const Quat& b, float t) { return glm::slerp(a, b, t); });
}

Vec3 AnimationChannel::sampleScale(float fX) const {
  return sampleTrack(m_scale, fX, [](const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; });
}

int32_t* reallocTrackedInts(const char* szFile, int iLine, int32_t* pBlock, size_t uCount) {
  // std::free accepts null, so a count of 0 without a block is harmless. The block must come from
  // the malloc family.
  if (uCount == 0) {
    std::free(pBlock);
    return nullptr;
  }
  return MemoryManager::reallocateArray(szFile, iLine, pBlock, uCount);
}

namespace {

// Expects unit quaternions. A quaternion and its negation are the same rotation, so a negative dot
// product means that -b is the nearer end.
Quat slerpShorter(const Quat& a, Quat b, float fT) {
  float fDot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  if (fDot < 0.0f) {
    b = -b;
    fDot = -fDot;
  }
  // Nearly equal rotations would divide by a sine close to 0. Returning here also keeps a dot
  // product rounded above 1 away from acos, which would give NaN.
  if (fDot > 0.9999999f) return a * (1.0f - fT) + b * fT;
  const float fAngle = std::acos(fDot);
  return (a * std::sin((1.0f - fT) * fAngle) + b * std::sin(fT * fAngle)) / std::sin(fAngle);
}

// Each level blends neighbours of the one before, so entry i of level k is the curve of the points
// i .. i + k: the same blends as evaluating the two shorter ranges of every range, without
// evaluating the shared ones again.
template <typename T, typename Blend>
T bezierOfRange(const std::vector<T>& vec, float fT, size_t uFirst, size_t uLast, Blend blend) {
  // The callers must have checked uFirst <= uLast < vec.size(). The work happens on a copy, so the
  // control points stay untouched.
  std::vector<T> vecWork(vec.begin() + static_cast<std::ptrdiff_t>(uFirst),
                         vec.begin() + static_cast<std::ptrdiff_t>(uLast) + 1);
  for (size_t uLevel = vecWork.size() - 1; uLevel > 0; --uLevel) {
    // Runs upward because entry i needs entry i + 1 of the previous level, which is overwritten
    // only afterwards. Points 0, 10, 0 at t = 0.5 become 5, 5 and then 5.
    for (size_t i = 0; i < uLevel; ++i)
      vecWork[i] = blend(vecWork[i], vecWork[i + 1], fT);
  }
  return vecWork[0];
}

Vec3 lerpPoint(const Vec3& a, const Vec3& b, float fT) { return a + (b - a) * fT; }

// The constructor takes w first.
const Quat kIdentityRotation(1.0f, 0.0f, 0.0f, 0.0f);

} // namespace

Vec3 bezierPoint(const std::vector<Vec3>& vecPoints, float fT) {
  if (vecPoints.empty()) {
    RW_ASSERT_TEXT("!vecPoints.empty()");
    return Vec3(0.0f);
  }
  return bezierOfRange(vecPoints, fT, 0, vecPoints.size() - 1, lerpPoint);
}

Quat bezierRotation(const std::vector<Quat>& vecRotations, float fT) {
  if (vecRotations.empty()) {
    RW_ASSERT_TEXT("!vecRotations.empty()");
    return kIdentityRotation;
  }
  return bezierOfRange(vecRotations, fT, 0, vecRotations.size() - 1, slerpShorter);
}

Vec3 bezierPointRange(const std::vector<Vec3>& vecPoints, float fT, size_t uFirst, size_t uLast) {
  if (uFirst > uLast || uLast >= vecPoints.size()) {
    RW_ASSERT_TEXT("uFirst <= uLast && uLast < vecPoints.size()");
    return Vec3(0.0f);
  }
  return bezierOfRange(vecPoints, fT, uFirst, uLast, lerpPoint);
}

Quat bezierRotationRange(const std::vector<Quat>& vecRotations, float fT, size_t uFirst, size_t uLast) {
  if (uFirst > uLast || uLast >= vecRotations.size()) {
    RW_ASSERT_TEXT("uFirst <= uLast && uLast < vecRotations.size()");
    return kIdentityRotation;
  }
  return bezierOfRange(vecRotations, fT, uFirst, uLast, slerpShorter);
}

namespace {
ContentPathUpgrader& contentPathUpgrader() {
  // A function-local static is constructed on first use, so the upgrader can be set from any
  // initialiser, whatever the order of the source files.
  static ContentPathUpgrader s_fnUpgrade;
  return s_fnUpgrade;
}
} // namespace

// The assignment takes no lock, so it must be finished before other threads resolve paths. An
// empty function removes the upgrader.
void setContentPathUpgrader(ContentPathUpgrader fnUpgrade) { contentPathUpgrader() = std::move(fnUpgrade); }

bool hasContentPathUpgrader() { return bool(contentPathUpgrader()); }

void resolveContentPathsInJson(Json::Value& value, const Uuid& contentUuid) {
  if (contentUuid.isNil()) return;
  if (value.isString()) {
    const std::string s = value.asString();
    if (s.empty() || s[0] != '$') return;
    const size_t uSlash = s.find('/');
    const std::string sHead = s.substr(0, uSlash);
    // "$MOD_DATA/a.png" keeps "/a.png" and gets the new root. A bare "$MOD_DATA" without a slash
    // goes to the upgrader, if one is set.
    if (uSlash != std::string::npos && (sHead == "$CONTENT_DATA" || sHead == "$MOD_DATA"))
      value = "$CONTENT_" + contentUuid.toString() + s.substr(uSlash);
    else if (const ContentPathUpgrader& fnUpgrade = contentPathUpgrader())
      value = fnUpgrade(s);
  } else if (value.isArray() || value.isObject()) {
    // Only the values of an object are visited; its member names stay as they are.
    for (Json::Value& element : value)
      resolveContentPathsInJson(element, contentUuid);
  }
}
