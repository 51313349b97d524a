#include "app/form.h"

namespace halvek {

// Placeholder until the arena is built: entering it only switches the stage.
void TForm1::InitVoltbikes() { FStage = stVoltbikes; }
void TForm1::UpdateVoltbikes(double) {}
void TForm1::SteerRival(TVoltbike&) {}
void TForm1::DrawVoltbikeScene(TCanvas&) const {}

}  // namespace halvek
