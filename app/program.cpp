#include "app/program.h"

#include <exception>
#include <iostream>
#include <new>

#include "app/options.h"
#include "app/run.h"
#include "core/baseException.h"

namespace {

constexpr int failureStatus = 1;

}  // namespace

int runGuarded(const std::function<int()>& body) {
  try {
    return body();
  } catch (const baseException&) {
    return failureStatus;
  } catch (const std::bad_alloc&) {
    std::cerr << "Error: Not enough memory for this run!" << std::endl;
    return failureStatus;
  } catch (const std::exception& error) {
    std::cerr << "Error: The run stopped on an unexpected failure! " << error.what() << std::endl;
    return failureStatus;
  } catch (...) {
    std::cerr << "Error: The run stopped on an unexpected failure!" << std::endl;
    return failureStatus;
  }
}

int runProgram(int argc, char** argv) {
  return runGuarded([argc, argv]() {
    optionMap options;
    if (getParams(argc, argv, options)) return 0;
    return runJob(options);
  });
}
