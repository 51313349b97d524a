#include "app/form.h"

namespace halvek {

// Placeholder until the arena is built: entering it only switches the stage.
void TForm1::InitZelCone() { FStage = stZelCone; }
int TForm1::ZelSegmentIndex(const TZelRing&, double) const { return 0; }
void TForm1::UpdateZelCone(double) {}
void TForm1::DrawZelConeScene(TCanvas&) const {}

}  // namespace halvek
