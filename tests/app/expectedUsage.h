/*
 * Builds the help text a test expects the program to print and derives the program name used in
 * its three example lines from the path the build supplies. The text is kept apart from the
 * program's own table, so a change to either side shows up as a mismatch in the tests that print
 * usage.
 */
#pragma once

#include <string>
#include <vector>

// The usage text as the user sees it, one full line per entry, typed out
// independently of the program's own table. name is the program in the three
// example lines.
inline std::string expectedUsage(const std::string& name) {
  // The escape sequences are ANSI terminal codes that colour the headings and option names. The
  // long descriptions are split only in the source, by adjacent string literals, so each one is
  // still a single printed line.
  const std::vector<std::string> lines = {
      "\033[1m\033[31mUSAGE: \033[0m",
      "\tAlign a set of images.",
      "\033[1m\033[31mOPTIONS: \033[0m",
      "\033[34m[-h]\033[0m",
      "\t Show commandline instructions.",
      "\033[34m[-i <string>]\033[0m",
      "\t Path of images to be aligned.",
      "\033[34m[-o <string>]\033[0m",
      "\t Path of output aligned images.",
      "\033[34m[-m <\"LM\" or \"MD\" or \"DA\">]\033[0m",
      "\t Method used for alignment. LM: Local Maximum. MD: Main Direction. DA: Direct Alignment",
      "\033[34m[-e <\"LM\" or \"MD\">]\033[0m",
      "\t Estimation of parameters of alignment method using all data. LM: Local Maximum. MD: Main Direction. Only "
      "mandatory parameters (wl for Main Direction method and wh for Local Maximum method) will be estimated.",
      "\033[32m[-r <string: \"XMIPP\" or \"RFAA\" or path>]\033[0m",
      "\t Reference image for alignment. XMIPP for XMIPP's way of generating reference. RFAA for SPIDER's way of "
      "generating reference. Path for given path of reference image. If none, XMIPP's way will be used.",
      "\033[32m[-wh <integer>]\033[0m",
      "\t Radius for high-pass filter. Required by Local Maximum method and optional for Main Direction method. If "
      "none, automatic estimation using 1/10 data will be executed for Local Maximum method and value set to zero for "
      "Main Direction method.",
      "\033[32m[-wl <integer>]\033[0m",
      "\t Radius for low-pass filter. Required by Main Direction method. If none, automatic estimation using 1/10 data "
      "will be executed.",
      "\033[32m[-th <float>]\033[0m",
      "\t Threshold for power spectrum cutting. Used by Main Direction method. If none, default value will be used.",
      "\033[32m[-f <\"True\" or \"False\">]\033[0m",
      "\t Whether to use fine search. Note fine search takes much more time so that it should only be used when normal "
      "ways doesn't work. If none, it will be set to False.",
      "\033[32m[-x <\"True\" or \"False\">]\033[0m",
      "\t Whether to output XMIPP middle file. Set it to true if you would like to use this alignment method in BRUX, "
      "DOLMAK or other program that makes use of XMIPP libraries. If none, it will be set to False.",
      "\033[32m[-u <\"True\" or \"False\">]\033[0m",
      "\t Whether to output update reference during progress. Note it should be set to True if XMIPP's way of "
      "generating reference is used. If none, it will be set to True.",
      "\033[1m\033[31mEXAMPLES: \033[0m",
      "\033[36mEstimate width: \033[0m",
      "\t ./" + name + " -i /path/to/input -o /path/to/output -e LM",
      "\033[36mAlign using Local Maximum: \033[0m",
      "\t ./" + name + " -i /path/to/input -o /path/to/output -m LM -wh 6",
      "\033[36mAlign using Main Direction: \033[0m",
      "\t ./" + name + " -i /path/to/input -o /path/to/output -m MD -wl 10",
  };
  // Every entry gets a newline, the last one too, so the returned text ends in "\n". Captured
  // output therefore has to carry that final newline to compare equal.
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The program name of this build, taken from the file name of its binary.
inline std::string builtProgramName() {
  // Only the text after the last slash is kept: "build/bin/tool" gives "tool". With no slash,
  // find_last_of returns npos, npos + 1 wraps to 0, and the whole path is returned.
  const std::string path = QORV_PROGRAM_PATH;
  return path.substr(path.find_last_of('/') + 1);
}
