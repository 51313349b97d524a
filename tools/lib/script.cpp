/*
 * Turns script text into a TSessionSetup. ParseScript takes one line at a time, cuts it into words
 * and lets the first word choose: a setting overwrites its field through kSettings, while "frame"
 * and "at" go to ParseTimed, which reads the moment and then the action, and appends to
 * setup.Script in the order of the text. Parsing stops at the first bad line with a message that
 * names it, and what was stored before that stays in setup. The words are views into the caller's
 * text, so the text must outlive the parsing; paths are copied into strings.
 */
#include "script.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace halvek::tools {

namespace {

// ---- small text helpers ----

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// A run of blanks separates words without making empty ones, so "frame  40" gives two words and a
// blank line gives none. The views point into line's text.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Compares without regard to case, but folds a alone: b must already be in upper case.
bool Upper(std::string_view a, const char* b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = (a[i] >= 'a' && a[i] <= 'z') ? static_cast<char>(a[i] - 32) : a[i];
    if (c != b[i]) return false;
  }
  return true;
}

// The whole word has to be a number: "12a" gives false, although out then already holds 12. "0x"
// with no digits keeps base 10, stops at the x and is refused, as is a value too large for long
// long.
bool ToInt(std::string_view s, long long& out) {
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
  return ec == std::errc() && end == s.data() + s.size();
}

bool ToDouble(std::string_view s, double& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // from_chars also reads "inf" and "nan", which isfinite turns away before they can become a
  // frame time.
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

// Takes the next line off text and gives it without its comment and the
// blanks around it.
std::string_view NextLine(std::string_view& text) {
  const std::size_t eol = text.find('\n');
  std::string_view line = text.substr(0, eol);
  // Without a newline the rest of the text is the last line, and text becomes empty, which ends
  // the callers' loops. "a\nb" gives "a" and leaves "b", then gives "b" and leaves nothing.
  text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
  // The cut is made at the first '#' wherever it stands, so a path in a script cannot contain one.
  if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
    line = line.substr(0, hash);
  }
  return Trim(line);
}

}  // namespace

std::string AtLine(int line) {
  return "line " + std::to_string(line) + ": ";
}

// Tries names, then a single letter or digit, then a number. The order decides what "5" means: the
// digit key, code 0x35, not virtual key 5, which has to be written 0x5. virtualKey is set on
// success alone.
bool ParseKey(std::string_view name, int& virtualKey) {
  struct TName {
    const char* Name;
    int Key;
  };
  static constexpr TName kNames[] = {
      {"RETURN", vk::Return},   {"ENTER", vk::Return},  {"SPACE", vk::Space}, {"CTRL", vk::Control},
      {"CONTROL", vk::Control}, {"ESCAPE", vk::Escape}, {"ESC", vk::Escape},  {"LEFT", vk::Left},
      {"RIGHT", vk::Right},     {"UP", vk::Up},         {"DOWN", vk::Down},   {"F11", vk::F11},
  };
  for (const TName& n : kNames) {
    if (Upper(name, n.Name)) {
      virtualKey = n.Key;
      return true;
    }
  }
  if (name.size() == 1) {
    char c = name[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      // The virtual-key codes of letters and digits equal their upper-case ASCII codes, so 'a'
      // becomes 0x41.
      virtualKey = static_cast<unsigned char>(c);
      return true;
    }
  }
  long long v = 0;
  if (ToInt(name, v) && v > 0 && v <= 0xFF) {
    virtualKey = static_cast<int>(v);
    return true;
  }
  return false;
}

const char* ScriptHelp() {
  return "Script: one command per line, '#' starts a comment.\n"
         "  seed N                 seed of the game's random generator (after start-up)\n"
         "  dt SECONDS             fixed frame time (the game clamps it to 0.05)\n"
         "  frames N               frames to run (default: until the last action)\n"
         "  client W H             window client size for the run (default 1024 768)\n"
         "  frame N ACTION         ACTION in frame N (frames count from 0)\n"
         "  at T ACTION            ACTION in the first frame whose game time reaches T\n"
         "Actions:\n"
         "  down KEY...            hold keys from this frame on\n"
         "  up KEY...              release keys from this frame on\n"
         "  press KEY...           hold keys for this one frame\n"
         "  focus on|off           the window gains or loses the focus\n"
         "  shot PATH              PNG of the 1024x768 back buffer after this frame\n"
         "  window W H PATH        PNG of the window image after this frame, as\n"
         "                         presented at a client size of W x H\n"
         "Keys: RETURN (ENTER), SPACE, CTRL, ESCAPE, LEFT, RIGHT, UP, DOWN, F11,\n"
         "a letter or digit, or a virtual-key number (0x41).\n"
         "Input actions are set before the frame's tick, pictures taken after it.\n"
         "Example:\n"
         "  frame 40 press RETURN   # start a game\n"
         "  frame 42 press RETURN   # enter the voltbikes, selected first\n"
         "  at 3.0 down UP\n"
         "  frame 90 shot bikes.png\n";
}

namespace {

// ---- the script's lines; each parser gets all the words of its line ----

using TWords = std::vector<std::string_view>;

// Well inside the range of int, so the casts after the range checks lose nothing.
constexpr long long kMaxFrame = 100'000'000;
constexpr long long kMaxPixels = 16384;

// Accepts 1 to kMaxPixels and leaves out alone on failure.
bool ToPixels(std::string_view s, int& out) {
  long long v = 0;
  if (!ToInt(s, v) || v < 1 || v > kMaxPixels) return false;
  out = static_cast<int>(v);
  return true;
}

bool ParseSeed(const TWords& w, TSessionSetup& setup) {
  long long n = 0;
  // The value is read as a signed number, so the largest seed a script can give is 2^63 - 1.
  if (w.size() != 2 || !ToInt(w[1], n) || n < 0) return false;
  setup.Seed = static_cast<std::uint64_t>(n);
  return true;
}

bool ParseDt(const TWords& w, TSessionSetup& setup) {
  double d = 0;
  if (w.size() != 2 || !ToDouble(w[1], d) || d < 0) return false;
  setup.Dt = d;
  return true;
}

bool ParseFrames(const TWords& w, TSessionSetup& setup) {
  long long n = 0;
  // 0 is accepted and runs no frame. The default of -1 cannot be written; leaving the line out
  // gives it.
  if (w.size() != 2 || !ToInt(w[1], n) || n < 0 || n > kMaxFrame) return false;
  setup.Frames = static_cast<int>(n);
  return true;
}

bool ParseClient(const TWords& w, TSessionSetup& setup) {
  int cw = 0, ch = 0;
  // Both sizes are read into locals first, so a bad height does not leave a new width behind in
  // setup.
  if (w.size() != 3 || !ToPixels(w[1], cw) || !ToPixels(w[2], ch)) return false;
  setup.ClientWidth = cw;
  setup.ClientHeight = ch;
  return true;
}

// A setting or an action that has a single usage message for every way its
// words can be wrong.
template <typename TTarget>
struct TDirective {
  const char* Name;
  // Gets the words unchecked and must test their count before indexing. On false the caller
  // reports Usage with the line number in front.
  bool (*Parse)(const TWords& w, TTarget& target);
  const char* Usage;
};

constexpr TDirective<TSessionSetup> kSettings[] = {
    {"seed", ParseSeed, "seed takes one non-negative integer"},
    {"dt", ParseDt, "dt takes one non-negative number of seconds"},
    {"frames", ParseFrames, "frames takes one non-negative integer"},
    {"client", ParseClient, "client takes a width and a height in pixels"},
};

// The action's words start at w[2], after "frame N" or "at T".

bool ParseFocus(const TWords& w, TAction& action) {
  // Four words: "frame 40 focus off" has its value at w[3]. The count is tested first so that w[3]
  // exists.
  if (w.size() != 4 || (w[3] != "on" && w[3] != "off")) return false;
  action.Kind = TAction::TKind::Focus;
  action.On = w[3] == "on";
  return true;
}

bool ParseShot(const TWords& w, TAction& action) {
  if (w.size() != 4) return false;
  action.Kind = TAction::TKind::Shot;
  action.Path = std::string(w[3]);
  return true;
}

bool ParseWindow(const TWords& w, TAction& action) {
  int cw = 0, ch = 0;
  // Six words, as in "frame 90 window 640 480 a.png": sizes at w[3] and w[4], path at w[5].
  if (w.size() != 6 || !ToPixels(w[3], cw) || !ToPixels(w[4], ch)) return false;
  action.Kind = TAction::TKind::Window;
  action.Width = cw;
  action.Height = ch;
  action.Path = std::string(w[5]);
  return true;
}

constexpr TDirective<TAction> kActions[] = {
    {"focus", ParseFocus, "focus takes on or off"},
    {"shot", ParseShot, "shot takes one path"},
    {"window", ParseWindow, "window takes a width, a height and a path"},
};

// The N of "frame N" or the T of "at T", by entry.ByTime.
bool ParseWhen(std::string_view word, TScriptEntry& entry, std::string& error) {
  // ByTime and Line must be set before the call: one chooses the format, the other goes into the
  // message.
  if (entry.ByTime) {
    if (!ToDouble(word, entry.Time) || entry.Time < 0) {
      error = AtLine(entry.Line) + "bad time '" + std::string(word) + "'";
      return false;
    }
    return true;
  }
  long long n = 0;
  if (!ToInt(word, n) || n < 0 || n > kMaxFrame) {
    error = AtLine(entry.Line) + "bad frame number '" + std::string(word) + "'";
    return false;
  }
  entry.Frame = static_cast<int>(n);
  return true;
}

// down, up or press: one entry per key, all for the same moment.
bool ParseKeyAction(const TWords& w, TScriptEntry entry, TSessionSetup& setup, std::string& error) {
  const std::string_view act = w[2];
  if (w.size() < 4) {
    error = AtLine(entry.Line) + std::string(act) + " needs at least one key";
    return false;
  }
  using K = TAction::TKind;
  // Whatever is neither down nor up becomes Press, so the caller must let just these three words
  // through.
  entry.Action.Kind = act == "down" ? K::KeyDown : act == "up" ? K::KeyUp : K::Press;
  for (std::size_t i = 3; i < w.size(); ++i) {
    if (!ParseKey(w[i], entry.Action.Key)) {
      error = AtLine(entry.Line) + "unknown key '" + std::string(w[i]) + "'";
      return false;
    }
    // entry is this function's own copy and serves as a template: "frame 5 down UP SPACE" stores
    // two entries for frame 5 that differ in Key. Keys ahead of an unknown one have already been
    // stored when the error is returned.
    setup.Script.push_back(entry);
  }
  return true;
}

// "frame N ACTION" or "at T ACTION".
bool ParseTimed(const TWords& w, int lineNo, TSessionSetup& setup, std::string& error) {
  TScriptEntry entry;
  entry.Line = lineNo;
  entry.ByTime = w[0] == "at";
  // From here on w[1] and w[2] exist, which ParseWhen's argument and the action lookup rely on.
  if (w.size() < 3) {
    error = AtLine(lineNo) + std::string(w[0]) + " needs a " +
            (entry.ByTime ? "time" : "frame number") + " and an action";
    return false;
  }
  if (!ParseWhen(w[1], entry, error)) return false;
  const std::string_view act = w[2];
  if (act == "down" || act == "up" || act == "press") {
    return ParseKeyAction(w, entry, setup, error);
  }
  for (const TDirective<TAction>& directive : kActions) {
    if (act != directive.Name) continue;
    // The parser fills entry.Action, and the entry is stored after that succeeds, so a bad picture
    // or focus line adds nothing.
    if (!directive.Parse(w, entry.Action)) {
      error = AtLine(lineNo) + directive.Usage;
      return false;
    }
    setup.Script.push_back(entry);
    return true;
  }
  error = AtLine(lineNo) + "unknown action '" + std::string(act) + "'";
  return false;
}

// w must not be empty. Settings take effect line by line, so a second "dt" replaces the first.
bool ParseLine(const TWords& w, int lineNo, TSessionSetup& setup, std::string& error) {
  const std::string_view cmd = w[0];
  for (const TDirective<TSessionSetup>& directive : kSettings) {
    if (cmd != directive.Name) continue;
    if (directive.Parse(w, setup)) return true;
    error = AtLine(lineNo) + directive.Usage;
    return false;
  }
  if (cmd == "frame" || cmd == "at") return ParseTimed(w, lineNo, setup, error);
  error = AtLine(lineNo) + "unknown command '" + std::string(cmd) + "'";
  return false;
}

}  // namespace

bool ParseScript(std::string_view text, TSessionSetup& setup, std::string& error) {
  int lineNo = 0;
  while (!text.empty()) {
    const std::string_view line = NextLine(text);
    // Counted before blank lines are skipped, so that messages give the line number an editor
    // shows.
    ++lineNo;
    if (line.empty()) continue;
    // A line that is not blank after NextLine has at least one word.
    if (!ParseLine(Words(line), lineNo, setup, error)) return false;
  }
  return true;
}

// Appends to dts without clearing it. A line may hold several times or none: "0.016 0.017"
// followed by "0.05" adds three frames.
bool ParseDtList(std::string_view text, std::vector<double>& dts, std::string& error) {
  int lineNo = 0;
  while (!text.empty()) {
    ++lineNo;
    for (const std::string_view word : Words(NextLine(text))) {
      double d = 0;
      if (!ToDouble(word, d) || d < 0) {
        error = AtLine(lineNo) + "bad frame time '" + std::string(word) + "'";
        return false;
      }
      dts.push_back(d);
    }
  }
  return true;
}

}  // namespace halvek::tools
