#pragma once
// Small routines shared by the dynamic data implementation files (manager, templates, type
// handlers, resources); not meant for other callers.
#include <string>
#include <string_view>

namespace Json {
class Value;
}
namespace DynamicTemplate {
class Meta;
}

namespace DynamicDataHelpers {

// Whether the meta object has the member as the boolean true; false without a meta object.
bool metaIsTrue(const DynamicTemplate::Meta* pMeta, std::string_view name);

// loadJsonFile and parseJsonText behind a guard: outside files must never take the engine down
// through an exception, whatever the JSON library or the allocator throws.
bool loadJson(const std::string& sPath, Json::Value& root);
bool parseText(std::string_view text, Json::Value& root);

} // namespace DynamicDataHelpers
