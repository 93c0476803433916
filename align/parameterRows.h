#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "align/alignMethod.h"
#include "align/boundMethod.h"
#include "align/phi.h"
#include "core/imageReal.h"
#include "core/stackReal.h"

// One row of the parameter table: the name as its field (quoted where it
// holds white space or a quote, imageNameField), then the column shift, the
// row shift, the angle, the flip flag 0 and the score, each field after five
// blanks, the numbers in "%f" form, and one blank at the end. A name that no
// quoting keeps in one field is refused.
std::string parameterRow(const std::string& name, const phi& p, float score);

// Aligns every image of the stack to the reference once more, scores the
// aligned image against the reference and forms one row per image, name i
// for image i. Neither the stack nor the reference changes. Fewer names than
// images are refused ("Error: Fewer image names than images!") before
// anything is aligned.
std::vector<std::string> parameterRows(const stackReal<float>& stack, const imageReal<float>& ref,
                                       const boundMethod& method, const std::vector<std::string>& names);

// Those rows written to base + "_alignment.xmd". One table for every form:
// the overloads of the forms bind their method and call the first.
void outInfo(const stackReal<float>& stack, const imageReal<float>& ref, const boundMethod& method,
             std::vector<std::string> names, const std::string& base);
void outInfo(const stackReal<float>& stack, const imageReal<float>& ref, alignMethod method,
             std::vector<std::string> names, const std::string& base);
void outInfo(const stackReal<float>& stack, const imageReal<float>& ref, alignMethodPeak method,
             std::vector<std::string> names, const std::string& base, int32_t highWidth, bool fine);
void outInfo(const stackReal<float>& stack, const imageReal<float>& ref, alignMethodShape method,
             std::vector<std::string> names, const std::string& base, int32_t lowWidth, int32_t highWidth,
             float threshold, bool fine);
