/*
 * Converts between TBitmap, whose pixels are B, G, R bytes, and PNG files. Writing swaps a copy of
 * the pixels to R, G, B and hands libpng one pointer per row; reading uses libpng's simplified
 * API, which can deliver B, G, R itself. Both directions treat the bitmap's rows as packed, with
 * no padding between them.
 */
#include "png_write.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace halvek {

namespace {

// Closes the file on whichever path WritePng returns. Copying is deleted because two owners would
// close the same handle twice.
struct TPngFile {
  explicit TPngFile(const std::string& path, const char* mode)
      : F(std::fopen(path.c_str(), mode)) {}
  ~TPngFile() {
    if (F != nullptr) std::fclose(F);
  }
  TPngFile(const TPngFile&) = delete;
  TPngFile& operator=(const TPngFile&) = delete;
  std::FILE* F;
};

void Complain(const std::string& path, const char* what) {
  std::fprintf(stderr, "%s: %s\n", path.c_str(), what);
}

// Only plain values live across libpng's jump back to setjmp.
bool WriteRows(std::FILE* f, int width, int height, png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // info is also null when png could not be created, so one test covers both failures.
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // setjmp gives 0 here at first. An error inside a later libpng call jumps back to this line with
  // a nonzero value, so it has to stand before the first call that writes.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const TBitmap& bitmap) {
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0) {
    Complain(path, "nothing to write (empty bitmap)");
    return false;
  }
  // Rows in R, G, B order.
  std::vector<png_byte> rgb(bitmap.SizeBytes());
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = bitmap.Data()[i + 2];
    rgb[i + 1] = bitmap.Data()[i + 1];
    rgb[i + 2] = bitmap.Data()[i];
  }
  // These point into rgb, which must stay alive and unresized until WriteRows is done. At width 2,
  // row 1 starts at byte 6.
  std::vector<png_bytep> rows(bitmap.Height());
  for (int y = 0; y < bitmap.Height(); ++y)
    rows[y] = rgb.data() + static_cast<std::size_t>(y) * bitmap.Width() * 3;

  TPngFile file(path, "wb");
  if (file.F == nullptr) {
    Complain(path, "cannot create the file");
    return false;
  }
  // The flush brings out errors of data still in the stdio buffer, such as a full disk; the
  // destructor ignores what fclose returns.
  if (!WriteRows(file.F, bitmap.Width(), bitmap.Height(), rows.data()) ||
      std::fflush(file.F) != 0) {
    Complain(path, "cannot write the PNG");
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, TBitmap& bitmap) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    Complain(path, image.message);
    return false;
  }
  // Must be set before PNG_IMAGE_SIZE, which works out the buffer size from the format.
  image.format = PNG_FORMAT_BGR;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  const png_color black{0, 0, 0};
  if (!png_image_finish_read(&image, &black, pixels.data(), 0, nullptr)) {
    Complain(path, image.message);
    png_image_free(&image);
    return false;
  }
  // The bitmap is first touched here, so a failed read leaves the caller's picture as it was.
  bitmap.SetSize(static_cast<int>(image.width), static_cast<int>(image.height));
  std::copy(pixels.begin(), pixels.end(), bitmap.Data());
  return true;
}

}  // namespace halvek
