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
  // A failed state left by an earlier run in this process is not this run's.
  std::cout.clear();
  return runGuarded([argc, argv]() {
    optionMap options;
    const int status = getParams(argc, argv, options) ? 0 : runJob(options);
    // The width line of an estimation (or the usage text) is all that such a
    // run produces; if standard output did not take it, the run failed.
    std::cout.flush();
    if (!std::cout) throw baseException("Error: Unable to write to standard output!");
    return status;
  });
}
