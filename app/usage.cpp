/*
 * Prints the command-line help from one fixed table of lines. writeUsage writes each entry in one
 * of three ways: in its colour followed by a reset, as plain text, or as an example with the
 * program name placed before it.
 */
#include "app/usage.h"

#include <string>

#include "core/sizeInt.h"

namespace {

// These sequences are written whatever the stream is, so help sent to a file holds them too.
constexpr const char* heading = "\033[1m\033[31m";  // bold red
constexpr const char* needed = "\033[34m";          // blue: options a run needs
constexpr const char* optional = "\033[32m";        // green
constexpr const char* caption = "\033[36m";         // cyan: example captions
constexpr const char* reset = "\033[0m";

// A coloured line is the colour, the text and the reset; a plain line (colour
// null) is the text alone. An example line puts "\t ./" and the program name of
// this build before its text.
struct usageLine {
  // Null marks a plain or an example line. writeUsage tests the colour first, so a coloured line
  // is never written as an example.
  const char* colour;
  const char* text;
  // Read only when colour is null. Every entry that sets it has a null colour.
  bool example = false;
};

// Written in this order. Headings, options and captions are coloured, and every line that explains
// an option is plain. Each example text starts with a space, so it stands apart from the program
// name.
constexpr usageLine usageLines[] = {
    {heading, "USAGE: "},
    {nullptr, "\tAlign a set of images."},
    {heading, "OPTIONS: "},
    {needed, "[-h]"},
    {nullptr, "\t Show commandline instructions."},
    {needed, "[-i <string>]"},
    {nullptr, "\t Path of images to be aligned."},
    {needed, "[-o <string>]"},
    {nullptr, "\t Path of output aligned images."},
    {needed, "[-m <\"LM\" or \"MD\" or \"DA\">]"},
    {nullptr, "\t Method used for alignment. LM: Local Maximum. MD: Main Direction. DA: Direct Alignment"},
    {needed, "[-e <\"LM\" or \"MD\">]"},
    {nullptr,
     "\t Estimation of parameters of alignment method using all data. LM: Local Maximum. MD: Main Direction. Only "
     "mandatory parameters (wl for Main Direction method and wh for Local Maximum method) will be estimated."},
    {optional, "[-r <string: \"XMIPP\" or \"RFAA\" or path>]"},
    {nullptr,
     "\t Reference image for alignment. XMIPP for XMIPP's way of generating reference. RFAA for SPIDER's way of "
     "generating reference. Path for given path of reference image. If none, XMIPP's way will be used."},
    {optional, "[-wh <integer>]"},
    {nullptr,
     "\t Radius for high-pass filter. Required by Local Maximum method and optional for Main Direction method. If "
     "none, automatic estimation using 1/10 data will be executed for Local Maximum method and value set to zero for "
     "Main Direction method."},
    {optional, "[-wl <integer>]"},
    {nullptr,
     "\t Radius for low-pass filter. Required by Main Direction method. If none, automatic estimation using 1/10 data "
     "will be executed."},
    {optional, "[-th <float>]"},
    {nullptr,
     "\t Threshold for power spectrum cutting. Used by Main Direction method. If none, default value will be used."},
    {optional, "[-f <\"True\" or \"False\">]"},
    {nullptr,
     "\t Whether to use fine search. Note fine search takes much more time so that it should only be used when "
     "normal ways doesn't work. If none, it will be set to False."},
    {optional, "[-x <\"True\" or \"False\">]"},
    {nullptr,
     "\t Whether to output XMIPP middle file. Set it to true if you would like to use this alignment method in BRUX, "
     "DOLMAK or other program that makes use of XMIPP libraries. If none, it will be set to False."},
    {optional, "[-u <\"True\" or \"False\">]"},
    {nullptr,
     "\t Whether to output update reference during progress. Note it should be set to True if XMIPP's way of "
     "generating reference is used. If none, it will be set to True."},
    {heading, "EXAMPLES: "},
    {caption, "Estimate width: "},
    {nullptr, " -i /path/to/input -o /path/to/output -e LM", true},
    {caption, "Align using Local Maximum: "},
    {nullptr, " -i /path/to/input -o /path/to/output -m LM -wh 6", true},
    {caption, "Align using Main Direction: "},
    {nullptr, " -i /path/to/input -o /path/to/output -m MD -wl 10", true},
};

}  // namespace

// Each line ends with std::endl, so the stream is flushed after every line. When the help goes to
// std::cout, runProgram checks the stream's state afterwards.
void writeUsage(std::ostream& out) {
  for (const usageLine& line : usageLines) {
    if (line.colour != nullptr) {
      // The reset after each coloured text keeps the colour from carrying into the next line.
      out << line.colour << line.text << reset << std::endl;
    } else if (line.example) {
      // For the first example this writes a tab, a space, "./", the program name, then " -i
      // /path/to/input …".
      out << "\t ./" << programName << line.text << std::endl;
    } else {
      out << line.text << std::endl;
    }
  }
}
