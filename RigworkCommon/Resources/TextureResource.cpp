#include "Resources/TextureResource.h"

TextureResource::~TextureResource() = default;
