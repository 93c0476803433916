#pragma once

#include "app/options.h"

// Runs the task that a checked option map asks for (estimation or alignment)
// and returns the exit status. Errors are thrown as baseException.
int runJob(const optionMap& options);
