/*
 * Defines the constructor and destructor where Json::Value is complete, as the unique_ptr member
 * needs for deletion.
 */
#include "Resources/Material.h"

#include <json/json.h>

Material::Material() = default;
Material::~Material() = default;
