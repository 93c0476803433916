#include "app/program.h"

#include <iostream>

int runProgram(int, char**) {
  std::cerr << "Error: Not built yet!" << std::endl;
  return 1;
}
