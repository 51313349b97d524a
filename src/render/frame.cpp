#include "app/form.h"

namespace halvek {

void TForm1::RenderFrame() const {}

}  // namespace halvek
