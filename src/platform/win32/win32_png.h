#pragma once
// PNG pictures through the Windows Imaging Component, which every Windows
// has: no image library to ship. Either call initialises COM for its own use
// on threads that have not done so.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmap.h"

namespace halvek {

// PNG bytes into a 24-bit picture; transparency is flattened onto black.
// False with the decoder's reason (the picture is then empty).
bool DecodePngWic(const std::uint8_t* data, std::size_t size, TBitmap& picture, std::string& error);

// A 24-bit PNG of the picture; the same picture always gives the same bytes.
bool EncodePngWic(const TBitmap& picture, std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace halvek
