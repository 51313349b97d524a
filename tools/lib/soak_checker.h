#pragma once
// The rules the game state must keep after every frame of a soak.
#include <cstdint>
#include <string>

#include "app/form.h"

namespace halvek::tools {

// It remembers what it saw (score within a game, high score, game time), so
// one checker follows one game object from frame to frame.
class TInvariantChecker {
 public:
  // False with a description of the first broken rule.
  bool Check(const TForm1& form, std::string& why);

 private:
  bool FSeen = false;
  bool FInGame = false;
  THalvekStage FLastStage = stAttract;
  std::int32_t FLastScore = 0;
  std::int32_t FLastHighScore = 0;
  std::int32_t FLastLevel = 0;
  double FLastGameTime = 0;
};

}  // namespace halvek::tools
