#include "app/form.h"

namespace halvek {

void TForm1::FillAudio(std::int16_t* Buffer, int Count) {
  for (int i = 0; i < Count; ++i) Buffer[i] = 0;
}
void TForm1::StartLaserVoice() {}
void TForm1::KickExplosionVoice() {}
void TForm1::StartSelectVoice() {}
void TForm1::StartFanfareVoice() {}

}  // namespace halvek
