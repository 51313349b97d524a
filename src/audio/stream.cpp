#include "app/form.h"

namespace halvek {

void TForm1::InitAudio() {}
void TForm1::DoneAudio() {}
void TForm1::WaveOutProc(TWaveOutDevice*, unsigned, void*, TWaveHeader*, std::uintptr_t) {}

}  // namespace halvek
