#pragma once
// What the splash screen needs from the operating system: resources built
// into the program, the executable's own path, files, a PNG decoder, a
// millisecond clock and a modal window. Backends: sdl/sdl_splash (the
// desktop); tests drive the splash with a fake.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmap.h"

namespace halvek {

class TSplashForm;

class TSplashHost {
 public:
  virtual ~TSplashHost() = default;

  // A raw-data resource built into the program; false when there is none of
  // that name. The bytes live as long as the program.
  virtual bool FindResource(const char* name, const std::uint8_t*& data, std::size_t& size) = 0;
  // The full path of the running executable, wherever it was started from;
  // empty when the system cannot tell.
  virtual std::string ExecutablePath() = 0;
  virtual bool FileExists(const std::string& path) = 0;
  // The whole file, if it is a regular one of a size a picture can have;
  // false with the reason otherwise.
  virtual bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                        std::string& error) = 0;
  // PNG bytes into a 24-bit picture; false with the decoder's reason.
  virtual bool DecodePng(const std::uint8_t* data, std::size_t size, TBitmap& picture,
                         std::string& error) = 0;
  // Milliseconds from any fixed start; the splash timer counts with it.
  virtual std::uint64_t TickMs() = 0;
  // Shows the window modally: its own event loop feeds clicks, keys and the
  // timer back into the form until the form has a modal result, then the
  // window goes away. Returns without showing anything when no window can be
  // opened (after reporting it).
  virtual void ShowModal(TSplashForm& form) = 0;
  // One line for the user about a problem start-up gets over; stderr unless
  // a host says otherwise.
  virtual void ReportProblem(const std::string& line);
};

}  // namespace halvek
