#include "app/entry.h"

int main() {
  return halvek::RunGame();
}
