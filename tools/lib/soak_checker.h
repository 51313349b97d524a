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
  // The rules that need what earlier frames showed; those that need only
  // the current frame live beside Check in the .cpp.
  bool CheckStageAndClock(THalvekStage stage, double gameTime, std::string& why) const;
  // Notices a new game; it updates what the game checks compare against.
  bool FollowNewGame(const TForm1& f, THalvekStage stage, std::string& why);
  bool CheckScoreDiscsLevel(const TForm1& f, THalvekStage stage, std::string& why) const;
  void Remember(const TForm1& f, THalvekStage stage, double gameTime);

  bool FSeen = false;
  bool FInGame = false;
  THalvekStage FLastStage = stAttract;
  std::int32_t FLastScore = 0;
  std::int32_t FLastHighScore = 0;
  std::int32_t FLastLevel = 0;
  double FLastGameTime = 0;
};

}  // namespace halvek::tools
