#pragma once
// The files built into the program (factory presets, the UI-geometry document and the images),
// looked up by identifier. Constant data: any thread may read it at any time, also before the
// processor exists.

// The data of the resource with this identifier and its byte count in size, or null and a size of
// 0 when no resource has that identifier (a null or empty identifier included). Only the
// identifier's 31-multiplier hash is compared, as the generated table does.
const char* findResource (const char* identifier, int& size) noexcept;

// The identifiers of all embedded files, in byte order of their file names.
const char* const* resourceIdentifiers() noexcept;
int resourceIdentifierCount() noexcept;
