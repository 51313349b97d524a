#include "app/form.h"

namespace halvek {

// Placeholder until the arena is built: entering it only switches the stage.
void TForm1::InitVyrTower() { FStage = stVyrTower; }
void TForm1::UpdateVyrTower(double) {}
void TForm1::DrawVyrTowerScene(TCanvas&) const {}

}  // namespace halvek
