#pragma once
// The reading of the definition files the asset and harvestable kinds keep their catalogues from:
// a set list names sets, a set lists definitions. Main (editor) thread.
#include "core/Uuid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace plotsmith {

// Reads and parses a set or set list. A file that is not there gives false without a word (a data
// root without that kind of content); one that does not parse, or is too big to be one, is logged.
// On success the content uuid of the path is in contentUuid and the content macros of the document
// are rewritten for it.
bool readCatalogueFile(const std::string& sPath, Json::Value& root, Uuid& contentUuid);
// The elements of a list-valued member: an array in order, an object by its values.
std::vector<const Json::Value*> catalogueElements(const Json::Value& root, const char* szKey);
// A string member, or the empty text for anything else.
std::string catalogueString(const Json::Value& element, const char* szKey);
// "categories" (strings) or else "category" (one string) of a set list entry.
std::vector<std::string> catalogueCategories(const Json::Value& element);
// The icon folder of a built-in set: its data root key and sFolder; empty under no key.
std::string catalogueIconDirectory(const std::string& sSetPath, const char* szFolder);

} // namespace plotsmith
