/*
 * Tunes the allocator, then returns the exit status runProgram gives.
 */
#include "app/program.h"
#include "core/allocatorTuning.h"

int main(int argc, char** argv) {
  tuneAllocator();
  return runProgram(argc, argv);
}
