#include <gtest/gtest.h>

#include "app/form.h"
#include "platform/headless/headless_host.h"

namespace halvek {
namespace {

TEST(Startup, AttractWithHighScoreAndNothingElse) {
  THeadlessHost host;
  host.FailAudioOpen = true;  // the first buffers would already advance the noise generator
  auto form = std::make_unique<TForm1>(host);
  form->FormCreate();
  EXPECT_EQ(form->FStage, stAttract);
  EXPECT_EQ(form->FHighScore, 25000);
  EXPECT_EQ(form->FScore, 0);
  EXPECT_EQ(form->FLevel, 0);
  EXPECT_EQ(form->FNoiseSeed, 0x55AA33CCu);
  form->FormDestroy();
}

}  // namespace
}  // namespace halvek
