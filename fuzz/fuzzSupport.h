#pragma once

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>

// Shared by the fuzz targets: errors are the expected outcome of most inputs,
// and baseException writes each one to standard error, so both standard
// streams are silenced once at start-up. Crash reports of the sanitizers and
// of libFuzzer go through the C-level descriptor 2, which stays open.
class nullBuffer : public std::streambuf {
protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

inline void silenceStreams() {
  static nullBuffer sink;
  std::cout.rdbuf(&sink);
  std::cerr.rdbuf(&sink);
}

// A fault the sanitizers cannot see (a wrong result) ends the run like a
// crash, so that libFuzzer keeps the input.
inline void fuzzCheck(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}
