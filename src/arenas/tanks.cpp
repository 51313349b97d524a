#include "app/form.h"

namespace halvek {

// Placeholder until the arena is built: entering it only switches the stage.
bool TForm1::MazeBlocked(double, double, double) const { return false; }
void TForm1::InitTanks() { FStage = stTanks; }
void TForm1::UpdateTanks(double) {}
void TForm1::DrawTanksScene(TCanvas&) const {}

}  // namespace halvek
