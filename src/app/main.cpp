/*
 * Hands the parsed command line to the game and returns its result.
 */
#include "app/entry.h"

int main(int argc, char** argv) {
  return halvek::RunGame(halvek::ParseCommandLine(argc, argv));
}
