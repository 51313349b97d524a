#include <algorithm>

#include "app/form.h"

namespace halvek {

// The hub moves its selection by flipping a column bit and a row bit: it
// lays the sectors out 2 x 2, and a fifth needs a layout of its own.
static_assert(kSectorCount == 4, "the hub's 2 x 2 layout holds four sectors");

void TForm1::AddScore(int points) {
  FScore += points;
  if (FScore > FHighScore) FHighScore = FScore;
  // One life at most per call. The threshold moves by a fixed step: 14900 plus 1500 gives a life
  // at 16400, and the next is due at 30000.
  if (FScore >= FNextExtraLife) {
    FLives += 1;
    FNextExtraLife += kExtraLifeStep;
  }
}

void TForm1::StartNewGame() {
  FScore = 0;
  FNextExtraLife = kExtraLifeStep;
  FLives = 3;
  FLevel = 1;
  FSelectedQuad = 0;
  for (bool& cleared : FQuadCleared) cleared = false;
  EnterHub();
}

void TForm1::EnterHub() {
  if (std::all_of(std::begin(FQuadCleared), std::end(FQuadCleared), [](bool c) { return c; })) {
    FLevel += 1;
    for (bool& cleared : FQuadCleared) cleared = false;
    AddScore(FLevel * 1000);
  }
  FSelectedQuad = 0;
  while (FSelectedQuad < kSectorCount - 1 && FQuadCleared[FSelectedQuad]) ++FSelectedQuad;
  FStage = stHub;
}

void TForm1::EnterSector(int quad) {
  ClearPools();
  FSelectedQuad = quad;
  if (quad < 0 || quad >= kSectorCount) return;
  // Every stage named, no default: a new arena stage is a compile error
  // here until it has its set-up.
  switch (kSectors[quad].Stage) {
    case stVoltbikes:
      InitVoltbikes();
      break;
    case stZelCone:
      InitZelCone();
      break;
    case stTanks:
      InitTanks();
      break;
    case stVyrTower:
      InitVyrTower();
      break;
    case stAttract:
    case stHub:
    case stStageClear:
    case stGameOver:
      break;
  }
}

void TForm1::SectorCleared(int quad) {
  FQuadCleared[quad] = true;
  AddScore(kSectors[quad].WinBonus);
  FStageClearText = kSectors[quad].WinText;
  FStageClearTimer = 1.8;
  FNextStageAfterClear = stHub;
  FStage = stStageClear;
  StartFanfareVoice();
}

// FQuadCleared is left untouched, so the hub offers the lost sector again.
void TForm1::LoseLife() {
  FLives -= 1;
  if (FLives > 0) {
    FStageClearText = "DE-RESSED - TRY AGAIN";
    FStageClearTimer = 1.6;
    FNextStageAfterClear = stHub;
    FStage = stStageClear;
  } else {
    FStage = stGameOver;
  }
}

void TForm1::UpdateHub() {
  if (FKeyLeft || FKeyRight) {
    if (!FNavLock) {
      FNavLock = true;
      // Flipping bit 0 swaps 0 with 1 and 2 with 3, so left and right act alike; bit 1 below swaps
      // rows. FNavLock allows one move until all four direction keys are up.
      FSelectedQuad ^= 1;
      StartSelectVoice();
    }
  } else if (FKeyUp || FKeyDown) {
    if (!FNavLock) {
      FNavLock = true;
      FSelectedQuad ^= 2;
      StartSelectVoice();
    }
  } else {
    FNavLock = false;
  }
  if (FKeyFire && !FFireLock) {
    FFireLock = true;
    EnterSector(FSelectedQuad);
  }
}

void TForm1::UpdateGame(double dt) {
  // Ahead of the switch, so sparks keep fading in every stage, the pause included.
  UpdateParticles(dt);
  switch (FStage.load()) {
    case stAttract:
    case stGameOver:
      break;
    case stHub:
      UpdateHub();
      break;
    case stVoltbikes:
      UpdateVoltbikes(dt);
      break;
    case stZelCone:
      UpdateZelCone(dt);
      break;
    case stTanks:
      UpdateTanks(dt);
      break;
    case stVyrTower:
      UpdateVyrTower(dt);
      break;
    case stStageClear:
      FStageClearTimer -= dt;
      // The pause always leads back to the hub, through the level-up check.
      if (FStageClearTimer <= 0) EnterHub();
      break;
  }
}

}  // namespace halvek
