#pragma once

// The whole program: takes the command line, returns the exit status.
// main only forwards to it, so tests can run the program in-process.
int runProgram(int argc, char** argv);
