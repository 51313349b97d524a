#include "session.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "lib/png_write.h"
#include "lib/wav_write.h"

namespace halvek::tools {

namespace {

// The frame tick's own limit; the script needs it to know the game time a
// frame will reach before running it.
constexpr double kMaxDt = 0.05;
// Game times add up in binary fractions; "at 2.5" must not miss the frame
// that reaches 2.4999999999.
constexpr double kTimeSlack = 1e-6;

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

bool Upper(std::string_view a, const char* b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = (a[i] >= 'a' && a[i] <= 'z') ? static_cast<char>(a[i] - 32) : a[i];
    if (c != b[i]) return false;
  }
  return true;
}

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
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

std::string Where(int line) {
  return "line " + std::to_string(line) + ": ";
}

}  // namespace

// ---- scripts ----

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
      virtualKey = c;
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

bool ParseScript(std::string_view text, TSessionSetup& setup, std::string& error) {
  int lineNo = 0;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    ++lineNo;
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    line = Trim(line);
    if (line.empty()) continue;
    const std::vector<std::string_view> w = Words(line);
    const std::string_view cmd = w[0];
    long long n = 0;
    double d = 0;
    if (cmd == "seed") {
      if (w.size() != 2 || !ToInt(w[1], n) || n < 0) {
        error = Where(lineNo) + "seed takes one non-negative integer";
        return false;
      }
      setup.Seed = static_cast<std::uint64_t>(n);
      continue;
    }
    if (cmd == "dt") {
      if (w.size() != 2 || !ToDouble(w[1], d) || d < 0) {
        error = Where(lineNo) + "dt takes one non-negative number of seconds";
        return false;
      }
      setup.Dt = d;
      continue;
    }
    if (cmd == "frames") {
      if (w.size() != 2 || !ToInt(w[1], n) || n < 0 || n > 100'000'000) {
        error = Where(lineNo) + "frames takes one non-negative integer";
        return false;
      }
      setup.Frames = static_cast<int>(n);
      continue;
    }
    if (cmd == "client") {
      long long cw = 0, ch = 0;
      if (w.size() != 3 || !ToInt(w[1], cw) || !ToInt(w[2], ch) || cw < 1 || ch < 1 || cw > 16384 ||
          ch > 16384) {
        error = Where(lineNo) + "client takes a width and a height in pixels";
        return false;
      }
      setup.ClientWidth = static_cast<int>(cw);
      setup.ClientHeight = static_cast<int>(ch);
      continue;
    }
    if (cmd != "frame" && cmd != "at") {
      error = Where(lineNo) + "unknown command '" + std::string(cmd) + "'";
      return false;
    }
    TScriptEntry entry;
    entry.Line = lineNo;
    entry.ByTime = cmd == "at";
    if (w.size() < 3) {
      error = Where(lineNo) + std::string(cmd) + " needs a " +
              (entry.ByTime ? "time" : "frame number") + " and an action";
      return false;
    }
    if (entry.ByTime) {
      if (!ToDouble(w[1], entry.Time) || entry.Time < 0) {
        error = Where(lineNo) + "bad time '" + std::string(w[1]) + "'";
        return false;
      }
    } else {
      if (!ToInt(w[1], n) || n < 0 || n > 100'000'000) {
        error = Where(lineNo) + "bad frame number '" + std::string(w[1]) + "'";
        return false;
      }
      entry.Frame = static_cast<int>(n);
    }
    const std::string_view act = w[2];
    using K = TAction::TKind;
    if (act == "down" || act == "up" || act == "press") {
      if (w.size() < 4) {
        error = Where(lineNo) + std::string(act) + " needs at least one key";
        return false;
      }
      entry.Action.Kind = act == "down" ? K::KeyDown : act == "up" ? K::KeyUp : K::Press;
      for (std::size_t i = 3; i < w.size(); ++i) {
        if (!ParseKey(w[i], entry.Action.Key)) {
          error = Where(lineNo) + "unknown key '" + std::string(w[i]) + "'";
          return false;
        }
        setup.Script.push_back(entry);
      }
      continue;
    }
    if (act == "focus") {
      if (w.size() != 4 || (w[3] != "on" && w[3] != "off")) {
        error = Where(lineNo) + "focus takes on or off";
        return false;
      }
      entry.Action.Kind = K::Focus;
      entry.Action.On = w[3] == "on";
    } else if (act == "shot") {
      if (w.size() != 4) {
        error = Where(lineNo) + "shot takes one path";
        return false;
      }
      entry.Action.Kind = K::Shot;
      entry.Action.Path = std::string(w[3]);
    } else if (act == "window") {
      long long cw = 0, ch = 0;
      if (w.size() != 6 || !ToInt(w[3], cw) || !ToInt(w[4], ch) || cw < 1 || ch < 1 || cw > 16384 ||
          ch > 16384) {
        error = Where(lineNo) + "window takes a width, a height and a path";
        return false;
      }
      entry.Action.Kind = K::Window;
      entry.Action.Width = static_cast<int>(cw);
      entry.Action.Height = static_cast<int>(ch);
      entry.Action.Path = std::string(w[5]);
    } else {
      error = Where(lineNo) + "unknown action '" + std::string(act) + "'";
      return false;
    }
    setup.Script.push_back(entry);
  }
  return true;
}

bool ParseDtList(std::string_view text, std::vector<double>& dts, std::string& error) {
  int lineNo = 0;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    ++lineNo;
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    for (const std::string_view word : Words(Trim(line))) {
      double d = 0;
      if (!ToDouble(word, d) || d < 0) {
        error = Where(lineNo) + "bad frame time '" + std::string(word) + "'";
        return false;
      }
      dts.push_back(d);
    }
  }
  return true;
}

// ---- runs ----

TSession::TSession(TSessionSetup setup) : FSetup(std::move(setup)) {
  FForm = std::make_unique<TForm1>(FHost);
  FForm->FormCreate();
  FForm->FRandom.Seed(FSetup.Seed);
  FHost.ResizeClient(FSetup.ClientWidth, FSetup.ClientHeight);
  if (FHost.Audio() != nullptr) FHost.Audio()->Capture = FSetup.CaptureAudio;
  FTimedDone.assign(FSetup.Script.size(), false);
  for (const TScriptEntry& e : FSetup.Script) {
    if (!e.ByTime) FLastScriptedFrame = std::max(FLastScriptedFrame, e.Frame);
  }
  OnImage = [](const std::string& path, const TBitmap& image, std::string& error) {
    if (WritePng(path, image)) return true;
    error = "cannot write " + path;
    return false;
  };
}

TSession::~TSession() {
  FForm->FormDestroy();
}

double TSession::FrameDt(int frame) const {
  return frame < static_cast<int>(FSetup.DtList.size()) ? FSetup.DtList[frame] : FSetup.Dt;
}

bool TSession::Done() const {
  if (FSetup.Frames >= 0) return FFrame >= FSetup.Frames;
  if (FFrame <= FLastScriptedFrame) return false;
  if (FFrame < static_cast<int>(FSetup.DtList.size())) return false;
  return std::all_of(FTimedDone.begin(), FTimedDone.end(), [](bool b) { return b; }) ||
         FSetup.Script.empty();
}

const std::vector<std::int16_t>& TSession::Audio() const {
  static const std::vector<std::int16_t> kNone;
  return FHost.Audio() != nullptr ? FHost.Audio()->Captured : kNone;
}

std::vector<std::uint8_t> TSession::AudioWav() const {
  const std::vector<std::int16_t>& samples = Audio();
  return EncodeWav(samples.data(), samples.size(), kSampleRate);
}

void TSession::CaptureBackBuffer(TBitmap& out) const {
  const TBitmap& back = *FForm->FBackBuffer;
  out.SetSize(back.Width(), back.Height());
  std::memcpy(out.Data(), back.Data(), back.SizeBytes());
}

void TSession::CaptureWindow(int width, int height, TBitmap& out) {
  FHost.ResizeClient(width, height);
  FForm->PresentFrame();
  out.SetSize(FHost.PresentedWidth(), FHost.PresentedHeight());
  const std::vector<std::uint32_t>& px = FHost.Presented();
  for (int y = 0; y < out.Height(); ++y) {
    std::uint8_t* row = out.Row(y);
    for (int x = 0; x < out.Width(); ++x) {
      const std::uint32_t v = px[static_cast<std::size_t>(y) * out.Width() + x];
      row[3 * x] = static_cast<std::uint8_t>(v);
      row[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
      row[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
    }
  }
  FHost.ResizeClient(FSetup.ClientWidth, FSetup.ClientHeight);
}

bool TSession::Apply(const TAction& action, std::string& error) {
  using K = TAction::TKind;
  switch (action.Kind) {
    case K::KeyDown:
      FHost.SetKey(action.Key, true);
      return true;
    case K::KeyUp:
      FHost.SetKey(action.Key, false);
      return true;
    case K::Press:
      FHost.SetKey(action.Key, true);
      FReleaseNext.push_back(action.Key);
      return true;
    case K::Focus:
      FHost.SetFocused(action.On);
      return true;
    case K::Shot: {
      TBitmap image;
      CaptureBackBuffer(image);
      return OnImage(action.Path, image, error);
    }
    case K::Window: {
      TBitmap image;
      CaptureWindow(action.Width, action.Height, image);
      return OnImage(action.Path, image, error);
    }
  }
  return true;
}

void TSession::PumpAudio() {
  THeadlessWaveOut* audio = FHost.Audio();
  if (audio == nullptr) return;
  // The device plays as fast as game time passes, so the stream holds what
  // a listener would have heard up to this frame.
  const double target = std::floor(FForm->FGameTime.load() * kSampleRate);
  while (static_cast<double>(FPlayedSamples + kWaveBufferSamples) <= target && audio->PlayOne()) {
    FPlayedSamples += kWaveBufferSamples;
  }
}

bool TSession::Step(std::string& error) {
  const int frame = FFrame;
  for (const int key : FReleaseNext) FHost.SetKey(key, false);
  FReleaseNext.clear();

  double dt = FrameDt(frame);
  const double seen = std::isnan(dt) || dt > kMaxDt ? kMaxDt : dt;
  const double reaches = FForm->FGameTime.load() + seen;
  // Which entries belong to this frame, decided before it runs.
  std::vector<std::size_t> due;
  for (std::size_t i = 0; i < FSetup.Script.size(); ++i) {
    const TScriptEntry& e = FSetup.Script[i];
    if (e.ByTime ? (!FTimedDone[i] && e.Time <= reaches + kTimeSlack) : e.Frame == frame) {
      due.push_back(i);
      FTimedDone[i] = true;
    }
  }
  using K = TAction::TKind;
  auto isPicture = [](const TAction& a) { return a.Kind == K::Shot || a.Kind == K::Window; };
  for (const std::size_t i : due) {
    if (!isPicture(FSetup.Script[i].Action) && !Apply(FSetup.Script[i].Action, error)) return false;
  }

  FHost.AdvanceClock(dt);
  bool done = false;
  FForm->AppIdle(done);
  PumpAudio();

  for (const std::size_t i : due) {
    const TScriptEntry& e = FSetup.Script[i];
    if (isPicture(e.Action) && !Apply(e.Action, error)) {
      error = Where(e.Line) + error;
      return false;
    }
  }
  ++FFrame;
  return true;
}

bool TSession::Run(std::string& error) {
  // A time the game never reaches (dt 0) would otherwise run for ever.
  constexpr int kFrameLimit = 50'000'000;
  while (!Done()) {
    if (FFrame >= kFrameLimit) {
      error = "a timed action was never reached";
      return false;
    }
    if (!Step(error)) return false;
  }
  return true;
}

// ---- key screens ----

namespace {

// Every run starts a game at 2 s and picks a sector in the hub. The hub
// toggles one bit of the sector per press, so moves are separate presses
// with the keys up in between.
constexpr const char* kStart = "frame 40 press RETURN\n";
constexpr const char* kToVoltbikes = "frame 40 press RETURN\nframe 42 press RETURN\n";
constexpr const char* kToZel =
    "frame 40 press RETURN\nframe 42 press RIGHT\nframe 44 press RETURN\n";
constexpr const char* kToTanks =
    "frame 40 press RETURN\nframe 42 press DOWN\nframe 44 press RETURN\n";
constexpr const char* kToVyr =
    "frame 40 press RETURN\nframe 42 press RIGHT\nframe 44 press DOWN\n"
    "frame 46 press RETURN\n";

constexpr TKeyScreen kKeyScreens[] = {
    {"title", "", "", 39, stAttract},
    {"hub", kStart, "", 45, stHub},
    {"voltbikes_first", kToVoltbikes, "", 42, stVoltbikes},
    {"voltbikes_mid", kToVoltbikes,
     "frame 55 down UP\nframe 62 up UP\nframe 62 down SPACE\n"
     "frame 70 down LEFT\nframe 75 up LEFT SPACE\n",
     80, stVoltbikes},
    {"zel_first", kToZel, "", 44, stZelCone},
    {"zel_mid", kToZel,
     "frame 45 down SPACE LEFT\nframe 55 up LEFT\nframe 55 down UP\nframe 62 up UP\n", 68,
     stZelCone},
    {"tanks_first", kToTanks, "", 44, stTanks},
    {"tanks_mid", kToTanks,
     "frame 45 down UP\nframe 50 down RIGHT\nframe 53 up RIGHT\nframe 58 up UP\n"
     "frame 58 down SPACE\nframe 66 up SPACE\n",
     68, stTanks},
    {"vyr_first", kToVyr, "", 46, stVyrTower},
    {"vyr_mid", kToVyr,
     "frame 47 down SPACE LEFT\nframe 56 down UP\nframe 60 up LEFT\nframe 66 up UP SPACE\n", 70,
     stVyrTower},
    // Left alone, the bike runs head on into the rival coming the other
    // way; three rounds of that end the game.
    {"stage_clear", kToVoltbikes, "", 90, stStageClear},
    {"game_over", kToVoltbikes, "frame 114 press RETURN\nframe 188 press RETURN\n", 245,
     stGameOver},
};

const char* StageName(int stage) {
  static constexpr const char* kNames[] = {"attract", "hub",       "voltbikes",   "zel cone",
                                           "tanks",   "vyr tower", "stage clear", "game over"};
  return stage >= 0 && stage <= stGameOver ? kNames[stage] : "invalid";
}

}  // namespace

std::span<const TKeyScreen> KeyScreens() {
  return kKeyScreens;
}

bool RenderKeyScreen(const TKeyScreen& screen, TBitmap& out, std::string& error) {
  TSessionSetup setup;
  setup.Seed = 1;
  setup.Dt = 0.05;
  setup.CaptureAudio = false;
  if (!ParseScript(screen.Opening, setup, error) || !ParseScript(screen.Play, setup, error)) {
    error = std::string(screen.Name) + ": " + error;
    return false;
  }
  setup.Frames = screen.Frame + 1;
  TSession session(std::move(setup));
  if (!session.Run(error)) return false;
  const THalvekStage stage = session.Form().FStage;
  if (stage != screen.Stage) {
    error = std::string(screen.Name) + ": frame " + std::to_string(screen.Frame) + " shows " +
            StageName(stage) + ", not " + StageName(screen.Stage);
    return false;
  }
  session.CaptureBackBuffer(out);
  return true;
}

// ---- invariants ----

namespace {

bool Finite(double v) {
  return std::isfinite(v);
}

bool Within(double v, double lo, double hi) {
  return std::isfinite(v) && v >= lo && v <= hi;
}

std::string Fmt(const char* format, double a, double b = 0, double c = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

bool IsArena(THalvekStage s) {
  return s >= stVoltbikes && s <= stVyrTower;
}

}  // namespace

bool TInvariantChecker::Check(const TForm1& f, std::string& why) {
  const THalvekStage stage = f.FStage.load();
  const double gameTime = f.FGameTime.load();
  if (static_cast<int>(stage) > stGameOver) {
    why = "stage has the invalid value " + std::to_string(static_cast<int>(stage));
    return false;
  }
  if (!Finite(gameTime) || (FSeen && gameTime < FLastGameTime)) {
    why = Fmt("game time went from %.9g to %.9g", FLastGameTime, gameTime);
    return false;
  }

  const bool fromMenu = FLastStage == stAttract || FLastStage == stGameOver;
  if (!FSeen) {
    // The first look takes the game as it finds it.
    FInGame = stage != stAttract;
    FLastScore = f.FScore;
    FLastLevel = f.FLevel;
  } else if (fromMenu && stage != FLastStage) {
    if (stage != stHub) {
      why = std::string("left ") + StageName(FLastStage) + " for " + StageName(stage);
      return false;
    }
    if (f.FScore != 0 || f.FLives != 3 || f.FLevel != 1) {
      why =
          Fmt("a new game starts with score %g, %g discs, level %g", f.FScore, f.FLives, f.FLevel);
      return false;
    }
    FInGame = true;
    FLastScore = 0;
    FLastLevel = 1;
  }
  if (FInGame) {
    if (f.FScore < FLastScore) {
      why = Fmt("score fell from %g to %g within a game", FLastScore, f.FScore);
      return false;
    }
    if (f.FLives < 0) {
      why = Fmt("%g discs", f.FLives);
      return false;
    }
    if (stage == stGameOver && f.FLives != 0) {
      why = Fmt("game over with %g discs left", f.FLives);
      return false;
    }
    if (stage != stGameOver && f.FLives < 1) {
      why = std::string(StageName(stage)) + Fmt(" with %g discs", f.FLives);
      return false;
    }
    if (f.FLevel < 1 || f.FLevel < FLastLevel || f.FLevel > FLastLevel + 1) {
      why = Fmt("level went from %g to %g", FLastLevel, f.FLevel);
      return false;
    }
  }
  if (f.FHighScore < f.FScore || f.FHighScore < FLastHighScore || f.FHighScore < 25000) {
    why = Fmt("high score %g with score %g (was %g)", f.FHighScore, f.FScore, FLastHighScore);
    return false;
  }
  if (f.FSelectedQuad < 0 || f.FSelectedQuad > 3) {
    why = Fmt("selected sector %g", f.FSelectedQuad);
    return false;
  }
  if (stage == stStageClear && !(f.FStageClearTimer > 0 && f.FStageClearTimer <= 1.8)) {
    why = Fmt("stage-clear pause at %g s", f.FStageClearTimer);
    return false;
  }
  if (f.FStageClearText == nullptr) {
    why = "no stage-clear text";
    return false;
  }

  // Pools. Shots and enemies left over from an arena stay where they were
  // until the next sector is entered, so the bounds hold on every stage.
  for (int i = 0; i < kProjCount; ++i) {
    const TProj& p = f.FProjs[i];
    if (!p.Active) continue;
    if (!Within(p.X, -100, 1124) || !Within(p.Y, -100, 868) || !Finite(p.VX) || !Finite(p.VY) ||
        !Within(p.Life, -1, 2.2) || p.Bounces < 0) {
      why = "shot " + std::to_string(i) + Fmt(" at (%g, %g), life %g", p.X, p.Y, p.Life) +
            Fmt(", bounces %g", p.Bounces);
      return false;
    }
  }
  for (int i = 0; i < kParticleCount; ++i) {
    const TParticle& p = f.FParticles[i];
    if (!p.Active) continue;
    // 280 px/s for at most 0.85 s from a point on or near the playfield.
    if (!Within(p.X, -400, 1424) || !Within(p.Y, -400, 1168) || !Finite(p.VX) || !Finite(p.VY) ||
        !(p.Life > 0 && p.Life < 0.85)) {
      why = "spark " + std::to_string(i) + Fmt(" at (%g, %g), life %g", p.X, p.Y, p.Life);
      return false;
    }
  }
  for (int i = 0; i < kEnemyCount; ++i) {
    const TEnemy& e = f.FEnemies[i];
    if (!e.Active) continue;
    if (!Within(e.X, -100, 1124) || !Within(e.Y, -100, 868) || !Finite(e.VX) || !Finite(e.VY) ||
        !Finite(e.Angle) || !Finite(e.FireTimer) || (stage == stTanks && e.HP < 1)) {
      why = "enemy " + std::to_string(i) + Fmt(" at (%g, %g), hp %g", e.X, e.Y, e.HP);
      return false;
    }
  }

  // The player.
  if (!Finite(f.FPlayerX) || !Finite(f.FPlayerY) || !Finite(f.FPlayerAngle) ||
      !Finite(f.FInvulnTimer) || !Finite(f.FFireCooldown)) {
    why = Fmt("player at (%g, %g), angle %g", f.FPlayerX, f.FPlayerY, f.FPlayerAngle);
    return false;
  }
  bool inside = true;
  if (stage == stZelCone) {
    inside = Within(f.FPlayerX, 180, 844) && Within(f.FPlayerY, 165, 690);
  } else if (stage == stVyrTower) {
    inside = Within(f.FPlayerX, 130, 894) && Within(f.FPlayerY, 120, 690);
  } else if (stage == stTanks) {
    inside = Within(f.FPlayerX, 0, kPlayfieldWidth) && Within(f.FPlayerY, 0, kPlayfieldHeight);
  }
  if (!inside) {
    why = std::string("player outside the ") + StageName(stage) +
          Fmt(" arena at (%g, %g)", f.FPlayerX, f.FPlayerY);
    return false;
  }

  if (stage == stVoltbikes) {
    for (int x = 0; x < kVoltbikeCols; ++x) {
      for (int y = 0; y < kVoltbikeRows; ++y) {
        const std::int32_t v = f.FVoltbikeGrid[x][y];
        const bool border = x == 0 || y == 0 || x == kVoltbikeCols - 1 || y == kVoltbikeRows - 1;
        if (border ? v != 9 : (v < 0 || v > 4)) {
          why = Fmt("grid cell (%g, %g) holds %g", x, y, v);
          return false;
        }
      }
    }
    for (int i = 0; i < 4; ++i) {
      const TVoltbike& b = f.FVoltbikes[i];
      if (!b.Alive) continue;
      const bool onGrid =
          b.X >= 1 && b.X <= kVoltbikeCols - 2 && b.Y >= 1 && b.Y <= kVoltbikeRows - 2;
      if (!onGrid || b.Dir < 0 || b.Dir > 3 || !(b.MoveAcc >= 0 && b.MoveAcc < 1) ||
          f.FVoltbikeGrid[b.X][b.Y] != i + 1) {
        why = "bike " + std::to_string(i) + Fmt(" at (%g, %g) heading %g", b.X, b.Y, b.Dir) +
              Fmt(", step %g", b.MoveAcc);
        return false;
      }
    }
  }
  if (stage == stZelCone) {
    for (int i = 0; i < 5; ++i) {
      const TZelRing& r = f.FZelRings[i];
      if (!Within(r.Radius, 0, 540) || !Finite(r.Angle) || !Finite(r.Spin)) {
        why = "ring " + std::to_string(i) + Fmt(" radius %g, angle %g", r.Radius, r.Angle);
        return false;
      }
    }
  }

  FSeen = true;
  FLastStage = stage;
  FLastScore = f.FScore;
  FLastHighScore = f.FHighScore;
  FLastLevel = f.FLevel;
  FLastGameTime = gameTime;
  return true;
}

// ---- soak ----

namespace {

struct TSectorWin {
  const char* Text;
  int Bonus;
};
// What each arena passes when it is won, for the wins the soak forces.
constexpr TSectorWin kWins[4] = {
    {"VOLTBIKES CLEARED", 1000},
    {"ZEL DE-RESSED!", 1500},
    {"SECTOR SECURED", 1200},
    {"VYR TOWER ACCESSED", 1500},
};

enum TPad { kLeft, kRight, kUp, kDown, kFire, kPadCount };

constexpr double kLongestRound = 120;

class TSoakDriver {
 public:
  TSoakDriver(const TSoakSetup& setup, TSoakReport& report)
      : FSetup(setup), FReport(report), FRng(setup.Seed ^ 0x9E3779B97F4A7C15ull) {}

  bool Run();

 private:
  double Uniform(double lo, double hi) {
    return lo + (hi - lo) * std::uniform_real_distribution<double>(0.0, 1.0)(FRng);
  }
  bool Chance(double p) { return Uniform(0, 1) < p; }
  int Pick(int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(FRng)); }

  double NextDt();
  void Frame(bool render);
  void Press(TPad pad, bool down);
  void ReleaseAll();
  bool AnyHeld() const;
  void Decide();
  void DecideHub();
  void DecideArena();
  void SteerBike();
  void OnStageChange(THalvekStage from, THalvekStage to, bool forced);
  bool Fail(const std::string& why);

  const TSoakSetup& FSetup;
  TSoakReport& FReport;
  std::mt19937_64 FRng;
  THeadlessHost FHost;
  std::unique_ptr<TForm1> FForm;
  TInvariantChecker FChecker;

  bool FHeld[kPadCount] = {};
  int FKeyOf[kPadCount] = {};
  THalvekStage FStage = stAttract;
  double FStageEntered = 0;  // game time
  double FNextChange = 0;    // game time of the next random input change
  double FStartAt = 0;       // menus: when to press fire
  double FForceAt = 0;       // arenas: when the soak clears the sector
  double FUnfocusUntil = -1;
  int FTarget = 0;
  int FMode = 0;
  int FMash = 0;
  bool FCampaign = false;
  int FTargetLevel = 1;
  int FLastLevel = 0;
  std::size_t FPlayedSamples = 0;
  double FNextProgress = 600;
};

double TSoakDriver::NextDt() {
  const double r = Uniform(0, 1);
  if (r < 0.6) return 0.05;
  if (r < 0.8) return 1.0 / 60;
  if (r < 0.9) return 1.0 / 144;
  if (r < 0.95) return Uniform(0.0001, 0.05);
  if (r < 0.995) return Uniform(0.05, 0.5);  // a stall: the game keeps to 0.05
  return 0.0;
}

void TSoakDriver::Press(TPad pad, bool down) {
  if (down && !FHeld[pad]) {
    // Each press may use any of the keys for that control.
    static constexpr int kKeys[kPadCount][3] = {{vk::Left, vk::A, vk::Left},
                                                {vk::Right, vk::D, vk::Right},
                                                {vk::Up, vk::W, vk::Up},
                                                {vk::Down, vk::S, vk::Down},
                                                {vk::Space, vk::Return, vk::Control}};
    FKeyOf[pad] = kKeys[pad][Pick(3)];
  }
  if (FHeld[pad] != down || down) FHost.SetKey(FKeyOf[pad], down);
  FHeld[pad] = down;
}

void TSoakDriver::ReleaseAll() {
  for (int p = 0; p < kPadCount; ++p) Press(static_cast<TPad>(p), false);
}

bool TSoakDriver::AnyHeld() const {
  return std::any_of(std::begin(FHeld), std::end(FHeld), [](bool b) { return b; });
}

void TSoakDriver::OnStageChange(THalvekStage from, THalvekStage to, bool forced) {
  TForm1& f = *FForm;
  const double now = f.FGameTime;
  FStageEntered = now;
  FNextChange = now;
  if (IsArena(from) && !forced) {
    // A lost disc pauses with its own message; any other pause is a win.
    if (to == stGameOver ||
        (to == stStageClear && std::strcmp(f.FStageClearText, "DE-RESSED - TRY AGAIN") == 0)) {
      ++FReport.LivesLost;
    } else if (to == stStageClear) {
      ++FReport.SectorsWon;
    }
  }
  if (to == stGameOver) ++FReport.GameOvers;
  if ((from == stAttract || from == stGameOver) && to == stHub) {
    ++FReport.Games;
    // Each game climbs, with wins forced now and then (some in a rush), to
    // a level of its own and is then played out to its end.
    FTargetLevel = Chance(0.1) ? 20 + Pick(21) : 1 + Pick(16);
    FCampaign = Chance(0.5);
  }
  if (to == stAttract || to == stGameOver) FStartAt = now + Uniform(0.05, 2.5);
  if (to == stHub) {
    // The arena played least so far, among those still to clear while the
    // game climbs.
    const bool climbing = f.FLevel < FTargetLevel;
    FTarget = -1;
    for (int q = 0; q < 4; ++q) {
      if (climbing && f.FQuadCleared[q]) continue;
      if (FTarget < 0 ||
          FReport.StageSeconds[stVoltbikes + q] < FReport.StageSeconds[stVoltbikes + FTarget]) {
        FTarget = q;
      }
    }
    if (FTarget < 0 || Chance(0.2)) FTarget = Pick(4);
    FMash = Chance(0.15) ? 2 + Pick(20) : 0;
  }
  if (IsArena(to)) {
    FForceAt = std::numeric_limits<double>::infinity();
    if (f.FLevel < FTargetLevel) {
      const double r = Uniform(0, 1);
      FMode = r < 0.45 ? 0 : r < 0.9 ? 1 : 2;
      if (Chance(0.85)) FForceAt = now + (FCampaign ? Uniform(0.3, 3) : Uniform(5, 60));
    } else {
      FMode = Chance(0.5) ? 0 : 2;
    }
  }
}

void TSoakDriver::SteerBike() {
  // Head for the longest free run, as a careful player would.
  static constexpr int kDX[4] = {0, 1, 0, -1};
  static constexpr int kDY[4] = {-1, 0, 1, 0};
  static constexpr TPad kPadFor[4] = {kUp, kRight, kDown, kLeft};
  const TForm1& f = *FForm;
  const TVoltbike& b = f.FVoltbikes[0];
  int best = b.Dir, bestLen = -1;
  for (int d = 0; d < 4; ++d) {
    if (d == (b.Dir + 2) % 4) continue;
    int x = b.X + kDX[d], y = b.Y + kDY[d], len = 0;
    while (x > 0 && y > 0 && x < kVoltbikeCols - 1 && y < kVoltbikeRows - 1 &&
           f.FVoltbikeGrid[x][y] == 0 && len < 40) {
      ++len;
      x += kDX[d];
      y += kDY[d];
    }
    if (len > bestLen) {
      best = d;
      bestLen = len;
    }
  }
  for (int d = 0; d < 4; ++d) Press(kPadFor[d], d == best);
  Press(kFire, bestLen > 25 && Chance(0.05));
}

void TSoakDriver::DecideHub() {
  const TForm1& f = *FForm;
  if (FMash > 0) {
    --FMash;
    for (int p = 0; p < kFire; ++p) Press(static_cast<TPad>(p), Chance(0.4));
    Press(kFire, false);
    return;
  }
  if (AnyHeld()) {
    // Every press needs the keys up in between.
    ReleaseAll();
    return;
  }
  const int differ = f.FSelectedQuad ^ FTarget;
  if (differ & 1)
    Press(Chance(0.5) ? kLeft : kRight, true);
  else if (differ & 2)
    Press(Chance(0.5) ? kUp : kDown, true);
  else
    Press(kFire, true);
}

void TSoakDriver::DecideArena() {
  const TForm1& f = *FForm;
  const double now = f.FGameTime;
  if (FMode == 2) {
    ReleaseAll();
    return;
  }
  if (FMode == 1 && FStage == stVoltbikes) {
    SteerBike();
    return;
  }
  if (now < FNextChange) return;
  if (FMode == 0) {
    FNextChange = now + Uniform(0.05, 0.6);
    for (int p = 0; p < kPadCount; ++p) Press(static_cast<TPad>(p), Chance(0.3));
    return;
  }
  // Played: fire held, moving about in runs.
  FNextChange = now + Uniform(0.2, 1.5);
  Press(kFire, Chance(0.9));
  const int across = Pick(3), upDown = Pick(3);
  Press(kLeft, across == 1);
  Press(kRight, across == 2);
  Press(kUp, upDown == 1 || (FStage == stTanks && upDown == 0));
  Press(kDown, upDown == 2);
}

void TSoakDriver::Decide() {
  TForm1& f = *FForm;
  const double now = f.FGameTime;
  // Now and then the window loses the focus for a moment.
  if (FUnfocusUntil >= 0 && now >= FUnfocusUntil) {
    FHost.SetFocused(true);
    FUnfocusUntil = -1;
  } else if (FUnfocusUntil < 0 && Chance(0.002)) {
    FHost.SetFocused(false);
    FUnfocusUntil = now + Uniform(0.05, 1.5);
  }
  // And now and then it is resized, presenting at odd sizes.
  if (Chance(0.0005)) {
    const int w = Chance(0.2) ? 1 + Pick(64) : 200 + Pick(2400);
    const int h = Chance(0.2) ? 1 + Pick(64) : 150 + Pick(1400);
    FHost.ResizeClient(w, h);
  }

  switch (FStage) {
    case stAttract:
    case stGameOver:
      if (AnyHeld() || now < FStartAt) {
        ReleaseAll();
      } else {
        Press(kFire, true);
      }
      break;
    case stHub:
      DecideHub();
      break;
    case stStageClear:
      if (now >= FNextChange) {
        FNextChange = now + Uniform(0.1, 0.8);
        for (int p = 0; p < kPadCount; ++p) Press(static_cast<TPad>(p), Chance(0.15));
      }
      break;
    default:
      DecideArena();
      break;
  }
}

void TSoakDriver::Frame(bool render) {
  TForm1& f = *FForm;
  FHost.AdvanceClock(NextDt());
  if (render) {
    bool done = false;
    f.AppIdle(done);
  } else {
    // The frame tick without its picture: same clock, same input, same
    // update.
    const std::int64_t now = FHost.QueryCounter();
    double dt = static_cast<double>(static_cast<long double>(now - f.FLastTick) /
                                    static_cast<long double>(f.FFreq));
    f.FLastTick = now;
    if (dt > kMaxDt || std::isnan(dt)) dt = kMaxDt;
    f.FGameTime = f.FGameTime + dt;
    f.PollInput();
    f.UpdateGame(dt);
  }
}

bool TSoakDriver::Fail(const std::string& why) {
  const TForm1& f = *FForm;
  FReport.Failure =
      "frame " + std::to_string(FReport.Frames) + Fmt(", game time %.3f s", f.FGameTime.load()) +
      ", " + StageName(f.FStage.load()) + ", seed " + std::to_string(FSetup.Seed) + ": " + why;
  return false;
}

bool TSoakDriver::Run() {
  FForm = std::make_unique<TForm1>(FHost);
  TForm1& f = *FForm;
  f.FormCreate();
  f.FRandom.Seed(FSetup.Seed);
  THeadlessWaveOut* audio = FHost.Audio();
  if (audio != nullptr) audio->Capture = false;
  FStartAt = Uniform(0.5, 3);

  const double goal = FSetup.HoursPerArena * 3600.0;
  // Far more than the arenas need, unless one of them can no longer be
  // reached.
  const double giveUp = 50 * 4 * goal + 600;
  const int renderEvery = std::max(FSetup.RenderEvery, 1);
  while (true) {
    bool met = true;
    for (int s = stVoltbikes; s <= stVyrTower; ++s) met = met && FReport.StageSeconds[s] >= goal;
    if (met) break;
    if (f.FGameTime > giveUp) return Fail("an arena is no longer being reached");

    Decide();
    const double before = f.FGameTime;
    const THalvekStage stageBefore = f.FStage;
    if (stageBefore > stGameOver) return Fail("invalid stage");
    FLastLevel = f.FLevel;
    const bool render = FReport.Frames % renderEvery == 0;
    Frame(render);
    ++FReport.Frames;
    if (render) ++FReport.RenderedFrames;
    FReport.StageSeconds[stageBefore] += f.FGameTime - before;

    // The sound card keeps pace with game time.
    if (audio != nullptr) {
      const double target = std::floor(f.FGameTime * kSampleRate);
      while (static_cast<double>(FPlayedSamples + kWaveBufferSamples) <= target &&
             audio->PlayOne()) {
        FPlayedSamples += kWaveBufferSamples;
        ++FReport.AudioBuffers;
      }
      if (f.FWaveOut.load() == nullptr) return Fail("the sound stream stopped");
      if (audio->QueuedCount() != kWaveBufferCount) {
        return Fail(std::to_string(audio->QueuedCount()) + " sound buffers queued, not 4");
      }
    }

    std::string why;
    if (!FChecker.Check(f, why)) return Fail(why);
    if (f.FLevel > FLastLevel && FLastLevel > 0 && f.FStage == stHub) ++FReport.LevelUps;
    FReport.MaxLevel = std::max(FReport.MaxLevel, static_cast<int>(f.FLevel));
    FReport.MaxScore = std::max(FReport.MaxScore, f.FScore);

    if (f.FStage != FStage) {
      const THalvekStage from = FStage;
      FStage = f.FStage;
      OnStageChange(from, FStage, false);
    }
    const double inStage = f.FGameTime - FStageEntered;
    if (FStage == stHub && inStage > 30) return Fail("30 s in the hub without entering a sector");
    if ((FStage == stAttract || FStage == stGameOver) && inStage > 30) {
      return Fail("30 s on the " + std::string(StageName(FStage)) + " screen without a new game");
    }
    if (FStage == stStageClear && inStage > 2) return Fail("the pause does not end");
    // Wins forced now and then let the levels rise. A round nobody ends
    // (the tanks never find a player who keeps away) is ended too.
    const bool stalled = IsArena(FStage) && inStage > kLongestRound;
    if (stalled) ++FReport.StalledRounds;
    if (IsArena(FStage) && (f.FGameTime >= FForceAt || stalled)) {
      const int quad = FStage - stVoltbikes;
      f.SectorCleared(quad, kWins[quad].Text, kWins[quad].Bonus);
      ++FReport.SectorsForced;
      if (!FChecker.Check(f, why)) return Fail(why);
      FStage = f.FStage;
      OnStageChange(static_cast<THalvekStage>(stVoltbikes + quad), FStage, true);
    }

    if (FSetup.Progress && f.FGameTime >= FNextProgress) {
      FNextProgress += 600;
      FSetup.Progress(FReport.Summary());
    }
  }
  f.FormDestroy();
  return true;
}

}  // namespace

std::string TSoakReport::Summary() const {
  char text[640];
  std::snprintf(
      text, sizeof text,
      "%lld frames (%lld drawn); game time: voltbikes %.0f s, zel cone %.0f s, tanks %.0f s, "
      "vyr tower %.0f s, attract/hub/game over %.0f s, pauses %.0f s; %d games, %d game overs, "
      "%d discs lost, %d sectors won in play, %d forced (%d of them rounds nobody ended in "
      "%.0f s), %d level-ups, levels up to %d, scores up to %d; %lld sound buffers",
      static_cast<long long>(Frames), static_cast<long long>(RenderedFrames),
      StageSeconds[stVoltbikes], StageSeconds[stZelCone], StageSeconds[stTanks],
      StageSeconds[stVyrTower],
      StageSeconds[stAttract] + StageSeconds[stHub] + StageSeconds[stGameOver],
      StageSeconds[stStageClear], Games, GameOvers, LivesLost, SectorsWon, SectorsForced,
      StalledRounds, kLongestRound, LevelUps, MaxLevel, static_cast<int>(MaxScore),
      static_cast<long long>(AudioBuffers));
  return text;
}

bool RunSoak(const TSoakSetup& setup, TSoakReport& report) {
  report = TSoakReport{};
  TSoakDriver driver(setup, report);
  return driver.Run();
}

}  // namespace halvek::tools
