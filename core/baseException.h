#pragma once

#include <exception>
#include <string>

// The one exception type of the system. Its constructor reports the message on
// standard error at once, so the text is visible even before the throw. The
// standard exception base is private: a handler for std::exception does not
// catch it, and what() is deliberately not overridden.
class baseException : std::exception {
public:
  explicit baseException(std::string text);
  ~baseException() override;

  std::string message;
};
