#pragma once
// The main window and the single game instance. Every piece of game state is
// a field here, grouped by the subsystem that owns it; each subsystem defines
// its methods in its own folder (app/, game/, arenas/, render/, audio/).
// The object starts with every field zero, as the game relies on.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "arenas/tanks.h"
#include "arenas/voltbikes.h"
#include "arenas/zel_cone.h"
#include "game/random.h"
#include "game/records.h"
#include "game/sectors.h"
#include "platform/bitmap.h"
#include "platform/host.h"
#include "platform/waveout.h"

namespace halvek {

constexpr int kPlayfieldWidth = 1024;
constexpr int kPlayfieldHeight = 768;

constexpr int kWaveBufferCount = 4;
constexpr int kWaveBufferSamples = 512;
constexpr int kWaveBufferBytes = kWaveBufferSamples * 2;
constexpr int kSampleRate = 22050;

class TForm1 : public TWindowEvents {
 public:
  explicit TForm1(THost& host) : FHost(&host) {}
  ~TForm1() override = default;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // ---- app/: start-up, window events, frame tick, input, presentation ----
  void FormCreate() override;
  void FormDestroy() override;
  void FormResize() override;
  void FormPaint() override;
  int WMEraseBkgnd() override;
  void AppIdle(bool& Done) override;
  // The rest after a frame: 1 ms, or with a frame cap until the frame's
  // turn is over.
  void PaceFrame();
  // The frame tick without its picture: clock, input and update. The soak
  // runs most of its frames with this alone.
  void StepGame();
  // A frame's time as the game takes it: a stall slows the game down
  // instead of letting it jump ahead, and a clock that went back stands still.
  static double ClampFrameDt(double dt);
  void PollInput();
  bool KeyIsDown(int virtualKey) const;
  void PresentFrame();
  // The stretch picks the widest vector instructions the processor has;
  // tests pin the narrower paths to check them too.
  enum class TPresentPath { Best, Ssse3, Scalar };
  static void PinPresentPath(TPresentPath path);

  THost* FHost;
  TBitmap* FBackBuffer = nullptr;
  // What the present knows of the surface (tile records, the stretch's
  // plan); defined with the present.
  struct TPresentCache;
  // Bookkeeping of the window-sized screen image the host lends us.
  struct TScreenBuffer {
    TScreenBuffer();
    ~TScreenBuffer();
    TScreenBuffer(const TScreenBuffer&) = delete;
    TScreenBuffer& operator=(const TScreenBuffer&) = delete;
    int Width = 0;
    int Height = 0;
    TPresentCache* Cache;
  };
  TScreenBuffer* FScreenBuffer = nullptr;
  // The next present redraws the whole client area: the window was resized
  // or uncovered, and what it showed is gone.
  bool FPresentWhole = false;
  // Every present also composes the whole frame and counts the presents
  // whose surface differed from it (HALVEK_CHECK_PRESENT=1 turns it on).
  bool FPresentCheck = false;
  std::int64_t FPresentMismatches = 0;
  // Frames a second the loop is held to; 0 runs them back to back.
  int FFrameCap = 0;
  std::int64_t FNextFrameTick = 0;
  std::int64_t FFreq = 0;
  std::int64_t FLastTick = 0;
  std::atomic<double> FGameTime{0.0};
  bool FKeyLeft = false, FKeyRight = false, FKeyUp = false, FKeyDown = false, FKeyFire = false;
  bool FFireLock = false;

  // ---- game/: stage machine, scoring, progression ----
  void AddScore(int points);
  void StartNewGame();
  void EnterHub();
  void EnterSector(int quad);
  // Shows and pays what kSectors gives the sector.
  void SectorCleared(int quad);
  void LoseLife();
  void UpdateGame(double dt);
  void UpdateHub();

  std::atomic<THalvekStage> FStage{stAttract};
  THalvekStage FNextStageAfterClear = stAttract;
  double FStageClearTimer = 0;
  // Always one of the game's literal texts, so nothing is allocated.
  const char* FStageClearText = "";
  std::int32_t FScore = 0;
  std::int32_t FHighScore = 0;
  std::int32_t FNextExtraLife = 0;
  std::int32_t FLives = 0;
  std::int32_t FLevel = 0;
  std::int32_t FSelectedQuad = 0;
  bool FQuadCleared[kSectorCount] = {};
  double FPlayerX = 0, FPlayerY = 0, FPlayerAngle = 0;
  double FInvulnTimer = 0;
  double FFireCooldown = 0;
  bool FNavLock = false;

  // ---- game/: pools and the random generator ----
  void SpawnExplosion(double X, double Y, int Count, TColor Color);
  void SpawnProj(bool Friendly, int Bounces, double X, double Y, double Angle, double Speed);
  void UpdateParticles(double dt);
  void ClearPools();
  double RandomReal() { return FRandom.Real(); }
  int RandomInt(int n) { return FRandom.Int(n); }

  TProj FProjs[kProjCount] = {};
  TParticle FParticles[kParticleCount] = {};
  TEnemy FEnemies[kEnemyCount] = {};
  TRandom FRandom;

  // ---- arenas/voltbikes ----
  void InitVoltbikes();
  void UpdateVoltbikes(double dt);
  void SteerRival(TVoltbike& bike);
  // The heading with the longest free run ahead (counted up to lookAhead
  // cells), never straight back; an equally long run takes over with
  // tieSwitchChance, drawn from the game's generator.
  struct TVoltbikeTurn {
    int Dir;
    int Run;
  };
  TVoltbikeTurn LongestRunTurn(const TVoltbike& bike, int lookAhead, double tieSwitchChance);
  void DrawVoltbikeScene(TCanvas& c) const;

  std::int32_t FVoltbikeGrid[kVoltbikeCols][kVoltbikeRows] = {};
  TVoltbike FVoltbikes[4] = {};
  std::atomic<bool> FVoltbikeTurbo{false};

  // ---- arenas/zel_cone ----
  void InitZelCone();
  void UpdateZelCone(double dt);
  int ZelSegmentIndex(const TZelRing& ring, double a) const;
  void DrawZelConeScene(TCanvas& c) const;

  TZelRing FZelRings[5] = {};
  double FZelDescentSpeed = 0;

  // ---- arenas/tanks ----
  bool MazeBlocked(double X, double Y, double HalfSize) const;
  void InitTanks();
  void UpdateTanks(double dt);
  void DrawTanksScene(TCanvas& c) const;

  std::int32_t FMaze[kMazeCols][kMazeRows] = {};

  // ---- arenas/vyr_tower ----
  void InitVyrTower();
  void UpdateVyrTower(double dt);
  void DrawVyrTowerScene(TCanvas& c) const;

  bool FVyrTowerOpen = false;
  double FVyrTowerOpenTimer = 0;
  double FBugSpawnTimer = 0;

  // ---- render/: vector primitives, segment font, frame composition ----
  static void GlowLine(TCanvas& c, double X1, double Y1, double X2, double Y2, TColor GlowColor,
                       TColor CoreColor, int Width);
  static void GlowRect(TCanvas& c, double X1, double Y1, double X2, double Y2, TColor GlowColor,
                       TColor CoreColor, int Width);
  static double VecTextWidth(const char16_t* Text, double Size);
  static void DrawVecText(TCanvas& c, const char16_t* Text, double X, double Y, double Size,
                          TColor Color);
  static void DrawVecTextGlow(TCanvas& c, const char16_t* Text, double X, double Y, double Size,
                              TColor GlowColor, TColor Color);
  // Centred on CX; the plain Centered forms centre on the playfield.
  static void DrawVecTextCenteredAt(TCanvas& c, const char16_t* Text, double CX, double Y,
                                    double Size, TColor Color);
  static void DrawVecTextGlowCenteredAt(TCanvas& c, const char16_t* Text, double CX, double Y,
                                        double Size, TColor GlowColor, TColor Color);
  static void DrawVecTextCentered(TCanvas& c, const char16_t* Text, double Y, double Size,
                                  TColor Color);
  static void DrawVecTextGlowCentered(TCanvas& c, const char16_t* Text, double Y, double Size,
                                      TColor GlowColor, TColor Color);
  // The line under an arena, in the same place, size and colour in each.
  static void DrawArenaHint(TCanvas& c, const char16_t* Text);
  // The title (with its opening) and the hub, as each arena draws its scene.
  void DrawAttractScene(TCanvas& c) const;
  void DrawHubScene(TCanvas& c) const;
  void RenderFrame() const;

  // ---- audio/: synthesizer, triggers, wave-out stream ----
  void FillAudio(std::int16_t* Buffer, int Count);
  void StartLaserVoice();
  void KickExplosionVoice();
  void StartSelectVoice();
  void StartFanfareVoice();
  void InitAudio();
  void DoneAudio();
  static void WaveOutProc(TWaveOutDevice* device, unsigned msg, void* instance, TWaveHeader* header,
                          std::uintptr_t param2);

  double FLaserEnv = 0, FLaserFreq = 0, FLaserPhase = 0;
  double FExplosionEnv = 0;
  double FSelectEnv = 0, FSelectFreq = 0, FSelectPhase = 0;
  double FVoltbikePhase = 0;
  double FFanfareEnv = 0, FFanfareTimer = 0;
  std::uint32_t FNoiseSeed = 0;
  std::mutex FAudioLock;
  std::atomic<TWaveOutDevice*> FWaveOut{nullptr};
  TWaveHeader FWaveHeaders[kWaveBufferCount] = {};
  alignas(8) std::uint8_t FWaveBuffers[kWaveBufferCount][kWaveBufferBytes] = {};
};

}  // namespace halvek
