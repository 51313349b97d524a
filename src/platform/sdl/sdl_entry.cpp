#include "app/entry.h"

namespace halvek {

// Placeholder until the desktop backend lands.
int RunGame() { return 0; }

}  // namespace halvek
