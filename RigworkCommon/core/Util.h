#pragma once
// Small shared routines: JSON loading with formatted errors, file and folder hashes, Base64,
// file-name checks and keyframe and curve sampling. All of them are reentrant and may run on
// any thread.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Json {
class Value;
}
class Uuid;

// The JSON library's type name: "null", "int", "uint", "real", "string", "bool", "array",
// "object"; the empty text for any other number.
const char* jsonTypeName(int iType);

// Paths may be data paths ("$GAME_DATA/..."); they are resolved through the directory manager.

// Reads a whole file and parses it into root. An empty or unreadable file and a parse error are
// logged (with the parser's formatted messages) and give false; never throws.
bool loadJsonFile(const std::string& sPath, Json::Value& root);
// Rewrites every string of the value (recursively) that starts with "$CONTENT_DATA/" or
// "$MOD_DATA/" to the root of the content uuid ("$CONTENT_" and the uuid), and every other data
// path to its current name (the content path upgrader's); nothing for a nil uuid.
void resolveContentPathsInJson(Json::Value& value, const Uuid& contentUuid);
// The current name of a data path that moved between releases (the resource manager's upgrade
// table, which the program sets at start-up); the path itself while none is set.
using ContentPathUpgrader = std::function<std::string(const std::string& sPath)>;
void setContentPathUpgrader(ContentPathUpgrader fnUpgrade);
bool hasContentPathUpgrader();
// "?JB:" followed by JSON text parses that text; anything else is a path for loadJsonFile.
bool loadJsonFromPathOrText(const std::string& sSource, Json::Value& root);
// Parses JSON text; false with the parser's formatted messages in sErrors. Never throws: what the
// JSON library would throw for the text (too deep a nesting) is a parse error, its message in sErrors.
bool parseJsonText(std::string_view text, Json::Value& root, std::string& sErrors);
// The same with the JSON library's stricter reader (comments dropped, a leading byte order mark
// skipped) and a nesting limit; never throws either.
bool parseJsonBytes(std::string_view text, Json::Value& root, std::string& sErrors, int iStackLimit = 1000);

// The whole file as bytes without a leading UTF-8 byte order mark; empty when it cannot be read.
std::string readFileToString(const std::string& sPath);

// A JSON number as a 32-bit integer: the value as a double, clamped to the 32-bit range and
// truncated toward zero. Booleans count as 0 and 1; anything else gives iFallback.
int32_t jsonAsIntClamped(const Json::Value& value, int32_t iFallback = 0);
// A vector from JSON: null is the zero vector, an array of three numbers is (x, y, z), and an
// object gives its "x", "y" and "z" (0 where missing). Anything else is the zero vector.
Vec3 readJsonVec3(const Json::Value& value);

// The files under a folder, breadth first, with "/" separators. Folders whose name begins with
// "." are skipped. Enumeration errors other than "not found" are thrown as filesystem errors.
void collectFiles(const std::string& sRoot, std::vector<std::string>& vecOut);
// Continues crc (CRC-32) over every file under root in ascending path order.
bool hashDirectory(const std::string& sRoot, uint32_t& uCrc);
// Continues crc (CRC-32, reflected polynomial 0xEDB88320) over the file's bytes.
bool crc32File(const std::string& sPath, uint32_t& uCrc);
// Replaces hash by XXH32(block, seed = hash) for every 128 KiB block of the file, including a
// final empty block when the size is a multiple of 128 KiB.
bool xxh32File(const std::string& sPath, uint32_t& uHash);
// CRC-32 continuation over a block of bytes.
uint32_t crc32Update(uint32_t uCrc, const void* pData, size_t uSize);

namespace Util {
// XXH32 (seed 0) of the little-endian bytes of the file's XXH3 64-bit hash (seed 0).
bool hashFile(const std::string& sPath, uint32_t& uHash);

// Standard alphabet, no "=" padding appended.
std::string encodeBase64(std::string_view bytes);
// Six bits per character ("=" counts as six zero bits); trailing bits that do not complete a
// byte are dropped. A character outside the alphabet throws std::invalid_argument, so callers
// that decode outside input must catch it.
std::string decodeBase64(std::string_view text);
} // namespace Util

// The program's name hash (script callbacks, effects, parameters, audio and tags): h = h * 101 + c
// over the bytes taken as signed, from 0, stopping at a zero byte; the empty text gives 0.
constexpr uint64_t hashName(std::string_view sName) {
  uint64_t h = 0;
  for (const char c : sName) {
    if (c == '\0') break;
    h = h * 101u + uint64_t(int64_t(static_cast<signed char>(c)));
  }
  return h;
}
// Continues a running hash over a text: XXH3 64-bit of its bytes seeded with the running hash;
// an empty text leaves it as it is.
uint64_t hashTextInto(std::string_view text, uint64_t uRunningHash);
// A JSON number as an unsigned 32-bit value: read as an unsigned 64-bit number, 4294967295 when
// it does not fit (also for anything that is no number).
uint32_t jsonToUInt32(const Json::Value& value);
// A $-path made absolute ("." and ".." steps gone, "/" separators) and given its key again; the
// empty text when the path cannot be made absolute.
std::string toAbsoluteKeyPath(const std::string& sPath);
// Appends the pieces of a pattern between its "*" characters to the list (not cleared first):
// empty pieces before a leading star and between two stars are kept, an empty piece after the
// last star is not.
void splitWildcardPattern(std::string_view pattern, std::vector<std::string>& vecOut);

// The text without leading and trailing blanks (as std::isspace counts them).
std::string trimBlanks(std::string_view text);
// The text without a leading UTF-8 byte order mark.
std::string stripBom(std::string sText);

// The file name without folder and last extension ("a/b/c.tar.gz" gives "c.tar").
std::string getFileStem(std::string_view path);
// Whether a name can be used as one file or folder name: not empty, no leading or trailing
// blank, no control or reserved character, and no trailing "." (so "." and ".." are refused too).
bool isValidFileName(std::string_view name);
// Whether the pieces of the pattern between its "*"s occur in the text in their order, each
// search starting where the previous match ended; neither end is anchored ("$*/*.json" matches
// "a$b/c.jsonx"), and a pattern without pieces matches everything.
bool matchesWildcard(std::string_view text, std::string_view pattern);

// Bisection for the segment i with keys[i] <= x < keys[i + 1]; t is the position inside it.
// Outside the keys (or fewer than two) t is 0 and the result is count - 1.
int32_t findKeySegment(const float* vecKeys, int32_t iCount, float fX, float& fT);

// Keyframe tracks of one animated part. A track with at most one key gives its constant value.
struct AnimationChannel {
  template <typename T> struct Track {
    std::vector<float> m_vecTimes; // ascending
    std::vector<T> m_vecValues;    // one per key
    T m_constant{};
    int32_t getKeyCount() const { return static_cast<int32_t>(m_vecTimes.size()); }
  };

  Track<Vec3> m_position;
  Track<Quat> m_rotation{{}, {}, Quat(1.0f, 0.0f, 0.0f, 0.0f)};
  Track<Vec3> m_scale{{}, {}, Vec3(1.0f)};

  Vec3 samplePosition(float fX) const;
  Quat sampleRotation(float fX) const;
  Vec3 sampleScale(float fX) const;
};

// Resizes an array of 32-bit values to iCount elements. A failure (count above 0) is logged with the
// caller's location and gives null while the old block stays valid; a count of 0 releases the
// block and gives null.
int32_t* reallocTrackedInts(const char* szFile, int iLine, int32_t* pBlock, size_t uCount);

// Bezier curves by de Casteljau: t = 0 at the first control point, 1 at the last. Points blend
// linearly, rotations by spherical interpolation along the shorter way (linearly, without
// normalising, when the two are nearly equal).
// The curve through every control point; an empty list reports and gives (0, 0, 0) or the identity.
Vec3 bezierPoint(const std::vector<Vec3>& vecPoints, float fT);
Quat bezierRotation(const std::vector<Quat>& vecRotations, float fT);
// The curve of the control points uFirst .. uLast; indices outside the list report and give the
// same defaults.
Vec3 bezierPointRange(const std::vector<Vec3>& vecPoints, float fT, size_t uFirst, size_t uLast);
Quat bezierRotationRange(const std::vector<Quat>& vecRotations, float fT, size_t uFirst, size_t uLast);
