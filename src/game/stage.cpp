/*
 * Runs the game's flow from hub to sector to timed pause and back, along with score, lives and
 * level. UpdateGame dispatches on FStage; arena code such as UpdateZelCone reports its result
 * through SectorCleared or LoseLife, which change the stage.
 */
#include "app/form.h"

namespace halvek {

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
  if (FQuadCleared[0] && FQuadCleared[1] && FQuadCleared[2] && FQuadCleared[3]) {
    // Raised before the bonus is worked out, so finishing level 1 pays 2000.
    FLevel += 1;
    for (bool& cleared : FQuadCleared) cleared = false;
    AddScore(FLevel * 1000);
  }
  FSelectedQuad = 0;
  while (FSelectedQuad < 3 && FQuadCleared[FSelectedQuad]) ++FSelectedQuad;
  FStage = stHub;
}

void TForm1::EnterSector(int quad) {
  ClearPools();
  FSelectedQuad = quad;
  switch (quad) {
    case 0:
      InitVoltbikes();
      break;
    case 1:
      InitZelCone();
      break;
    case 2:
      InitTanks();
      break;
    case 3:
      InitVyrTower();
      break;
    default:
      break;
  }
}

void TForm1::SectorCleared(int quad) {
  FQuadCleared[quad] = true;
  AddScore(kSectorWins[quad].Bonus);
  FStageClearText = kSectorWins[quad].Text;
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
