/*
 * Stores the message, then writes it with a flushing newline to standard error.
 */
#include "core/baseException.h"

#include <iostream>

baseException::baseException(std::string text) : message(std::move(text)) { std::cerr << message << std::endl; }

baseException::~baseException() = default;
