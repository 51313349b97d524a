#pragma once
// 24-bit PNG files to and from TBitmap, through libpng. Writing is
// deterministic: the same bitmap always gives the same bytes (fixed
// compression, no time stamp), so generated pictures can be compared.
#include <string>

#include "platform/bitmap.h"

namespace halvek {

// False with a line on stderr when the file cannot be written.
bool WritePng(const std::string& path, const TBitmap& bitmap);
// Any PNG, flattened onto black; false with a line on stderr on failure.
bool ReadPng(const std::string& path, TBitmap& bitmap);

}  // namespace halvek
