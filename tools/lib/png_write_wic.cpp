// The PNG files of the tools and tests on Windows builds without libpng:
// the same interface, through the Windows Imaging Component.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "lib/png_write.h"
#include "platform/win32/win32_png.h"

namespace halvek {

namespace {

// Opens a UTF-8 path. UTF-16 never needs more units than UTF-8 has bytes, so path.size() + 1 has
// room for the text and its terminator. A failed conversion gives null, just as a failed open
// does.
std::FILE* Open(const std::string& path, const wchar_t* mode) {
  std::vector<wchar_t> wide(path.size() + 1);
  if (MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(),
                          static_cast<int>(wide.size())) == 0) {
    return nullptr;
  }
  return _wfopen(wide.data(), mode);
}

}  // namespace

bool WritePng(const std::string& path, const TBitmap& bitmap) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  // The picture is encoded in memory before the file is opened, so a failed encoding does not
  // truncate an existing file.
  if (!EncodePngWic(bitmap, bytes, error)) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  std::FILE* f = Open(path, L"wb");
  bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first in the && so that it runs even after a failed write. Its result counts
  // because it writes out the last buffered bytes.
  if (f != nullptr) ok = std::fclose(f) == 0 && ok;
  if (!ok) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return ok;
}

bool ReadPng(const std::string& path, TBitmap& bitmap) {
  std::FILE* f = Open(path, L"rb");
  if (f == nullptr) {
    std::fprintf(stderr, "cannot read %s: no such file\n", path.c_str());
    return false;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t block[65536];
  // Appends blocks until fread gives 0: 150000 bytes arrive as 65536, 65536 and 18928.
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) {
    bytes.insert(bytes.end(), block, block + n);
  }
  std::fclose(f);
  std::string error;
  if (!DecodePngWic(bytes.data(), bytes.size(), bitmap, error)) {
    std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

}  // namespace halvek
