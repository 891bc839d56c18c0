#pragma once
// Readers of template meta objects shared by the data edit files; a key that is absent or of
// another kind counts as absent. Not meant for other callers.
#include "core/dd/DynamicData.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace DynamicDataEdit {

using Meta = DynamicTemplate::Meta;

// The member of a meta object (the shared null without a meta or member).
const DynamicData::Value& metaMember(const Meta* pMeta, std::string_view name);
// True only for the boolean true.
bool metaBool(const Meta* pMeta, std::string_view name);
// A count from any number kind, fractions cut off, negatives as 0; false when not a number.
bool metaCount(const Meta* pMeta, std::string_view name, int64_t& iOut);
// A number of any kind as a double; false when not a number.
bool metaNumber(const Meta* pMeta, std::string_view name, double& fOut);
// The text of a string member; empty otherwise.
std::string metaString(const Meta* pMeta, std::string_view name);

} // namespace DynamicDataEdit
