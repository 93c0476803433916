#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "align/alignMethod.h"
#include "align/phi.h"
#include "evaluation/alignMethodWidth.h"

// Scoring of alignment methods against known answers. The data stack holds
// images made from a reference image; row i of the known-parameter table
// (readParams) is the alignment that brings the reference onto image i, as
// the angle, the row shift and the column shift.
//
// Inputs are read in the order data stack, table, reference file. The table
// must hold a row of at least three values for every image scored; a shorter
// table is refused before any method is called. The line-writing functions
// write their one line to standard output and then to the caller's stream,
// each flushed; the Hist functions write one value a line to the file at the
// output path, opened (truncated) after the inputs are read and checked.
// Every method of the width form gets the given integer unchanged.

// The mean similarity score of every data image (first argument) against
// image 0 of the reference file: "RefImage error: " and the score. A stack
// without images gives NaN.
void evaluateRefImage(const std::string& dataPath, const std::string& referencePath, std::ostream& out);

// The method aligns the reference (moving) onto every data image (fixed); the
// error of image i is the angle error plus the absolute errors of the two
// shifts against row i, and the line is "RefParams error: " and the mean of
// error / 3. A stack without images gives NaN.
void evaluateRefParams(const std::string& dataPath, const std::string& tablePath, const std::string& referencePath,
                       alignMethod method, std::ostream& out);
void evaluateRefParams(const std::string& dataPath, const std::string& tablePath, const std::string& referencePath,
                       alignMethodWidth method, int32_t parameter, std::ostream& out);

// error / 3 of every image, in image order.
void evaluateRefParamsHist(const std::string& dataPath, const std::string& tablePath, const std::string& referencePath,
                           alignMethod method, const std::string& outputPath);
void evaluateRefParamsHist(const std::string& dataPath, const std::string& tablePath, const std::string& referencePath,
                           alignMethodWidth method, int32_t parameter, const std::string& outputPath);

// The images are taken in pairs (2k, 2k + 1); an odd last image takes no
// part. The method aligns image 2k (moving) onto image 2k + 1 (fixed) and is
// compared with knownRelative(row 2k, row 2k + 1); the line is
// "PairParams error: " and the mean of error / 3. Fewer than two images give
// NaN.
void evaluatePairParams(const std::string& dataPath, const std::string& tablePath, alignMethod method,
                        std::ostream& out);
void evaluatePairParams(const std::string& dataPath, const std::string& tablePath, alignMethodWidth method,
                        int32_t parameter, std::ostream& out);

// error / 3 of every pair, in pair order.
void evaluatePairParamsHist(const std::string& dataPath, const std::string& tablePath, alignMethod method,
                            const std::string& outputPath);
void evaluatePairParamsHist(const std::string& dataPath, const std::string& tablePath, alignMethodWidth method,
                            int32_t parameter, const std::string& outputPath);

// Exposed for tests and other callers.

// |known - estimated| in degrees, folded once by 360 and once by 180: a half
// turn counts as no error, and differences beyond a whole turn are not
// reduced further (0 against 720 gives 180).
double angleError(float known, double estimated);

// The alignment that brings the image of known row a onto the image of known
// row b (each row: angle, row shift, column shift): the turn t = b - a, and
// b's shift less a's shift turned by t, in single precision. Both rows hold
// at least three values.
phi knownRelative(const std::vector<float>& a, const std::vector<float>& b);
