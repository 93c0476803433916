#pragma once

#include <functional>

// The whole program: takes the command line, returns the exit status.
// main only forwards to it, so tests can run the program in-process.
int runProgram(int argc, char** argv);

// Runs one program body and turns whatever escapes it into exit status 1. A
// baseException has already written its message, so nothing more is written
// for it; any other exception gets one "Error: " line on standard error.
int runGuarded(const std::function<int()>& body);
