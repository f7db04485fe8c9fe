/*
 * Thin wrappers over the generated resource table. They reject a null or empty identifier before
 * the table is searched.
 */
#include "EmbeddedResources.h"

#include "EmbeddedResourcesData.h"

const char* findResource (const char* identifier, int& size) noexcept
{
    // Zeroed first, so that every failed lookup also reports a size of 0.
    size = 0;

    if (identifier == nullptr || *identifier == 0)
        return nullptr;

    return EmbeddedResources::getNamedResource (identifier, size);
}

const char* const* resourceIdentifiers() noexcept { return EmbeddedResources::namedResourceList; }

int resourceIdentifierCount() noexcept { return EmbeddedResources::namedResourceListSize; }
