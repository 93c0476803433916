/*
 * Scores alignment methods against known parameters, either each image against a reference or each
 * consecutive pair of images. Every public entry point wraps its method, plain or with a bound
 * integer, into one callable type and hands it to one of four drivers: reference or pair, mean
 * line or histogram file. A driver reads and checks its inputs, then runs the method on every
 * image or pair and passes each error to a callback that either averages it or writes it out. The
 * similarity score against the reference takes its own path, with no table and no method.
 */
#include "evaluation/evaluation.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>

#include "core/baseException.h"
#include "core/correntropy.h"
#include "core/mathConstants.h"
#include "core/stackReal.h"
#include "evaluation/evaluationInputs.h"

namespace {

using table = std::vector<std::vector<float>>;
using methodCall = std::function<phi(const imageReal<float>& fixed, const imageReal<float>& moving)>;

// The plain form already has the call signature, so it converts to the std::function as it stands.
methodCall bindMethod(alignMethod method) { return method; }

// The width form becomes a lambda that keeps the method and the integer by value and passes the
// integer as the third argument on every call, so the drivers deal with one form only.
methodCall bindMethod(alignMethodWidth method, int32_t parameter) {
  return [method, parameter](const imageReal<float>& fixed, const imageReal<float>& moving) {
    return method(fixed, moving, parameter);
  };
}

// Nothing in the table format ties its length to the stack, so a short table
// or row is caught here, before any method runs, rather than read past.
void requireRows(const table& rows, int64_t used) {
  // Only the rows that will be scored must exist; rows beyond used are neither required nor
  // checked.
  if (static_cast<int64_t>(rows.size()) < used)
    throw baseException("Error: Parameter table has fewer rows than images to score!");
  // The message counts rows from 1, and since readParams makes one row per line, row i is table
  // line i + 1.
  for (int64_t i = 0; i < used; ++i)
    if (rows[static_cast<size_t>(i)].size() < 3)
      throw baseException("Error: Line " + std::to_string(i + 1) +
                          " of the parameter table holds fewer than three values!");
}

struct referenceInputs {
  stackReal<float> data;
  table rows;
  imageReal<float> reference;
};

// The table is checked against the stack only after all three files are read, so an unreadable
// file is reported before a short table.
referenceInputs readReferenceInputs(const std::string& dataPath, const std::string& tablePath,
                                    const std::string& referencePath) {
  referenceInputs in;
  in.data = readData(dataPath);
  in.rows = readParams(tablePath);
  // Only image 0 of the reference file is kept; any further images in it are ignored.
  in.reference = readData(referencePath).pieceGet(0);
  requireRows(in.rows, in.data.count());
  return in;
}

struct pairInputs {
  stackReal<float> data;
  table rows;
  int64_t pairs = 0;
};

pairInputs readPairInputs(const std::string& dataPath, const std::string& tablePath) {
  pairInputs in;
  in.data = readData(dataPath);
  in.rows = readParams(tablePath);
  // Integer division drops an odd last image: 5 images give 2 pairs, and only rows 0 to 3 are
  // required.
  in.pairs = in.data.count() / 2;
  requireRows(in.rows, 2 * in.pairs);
  return in;
}

// Example: known angle 10, estimate 350 and exact shifts give 20; the callers divide by three to
// spread it over the three parameters.
double alignmentError(float angle, float rowShift, float colShift, const phi& p) {
  return angleError(angle, p.angle) + std::fabs(static_cast<double>(rowShift) - p.rowShift) +
         std::fabs(static_cast<double>(colShift) - p.colShift);
}

// The error of every image, in image order.
void referenceErrors(const referenceInputs& in, const methodCall& method, const std::function<void(double)>& each) {
  for (sizeInt i = 0; i < in.data.count(); ++i) {
    // The data image is passed as fixed and the reference as moving, the direction in which row i
    // brings the reference onto image i.
    const phi p = method(in.data.pieceGet(i), in.reference);
    const std::vector<float>& r = in.rows[static_cast<size_t>(i)];
    each(alignmentError(r[0], r[1], r[2], p));
  }
}

// The error of every pair, in pair order.
void pairErrors(const pairInputs& in, const methodCall& method, const std::function<void(double)>& each) {
  for (int64_t k = 0; k < in.pairs; ++k) {
    const imageReal<float> first = in.data.pieceGet(static_cast<sizeInt>(2 * k));
    const imageReal<float> second = in.data.pieceGet(static_cast<sizeInt>(2 * k + 1));
    // Image 2k + 1 is fixed and image 2k moving, the same direction knownRelative(row 2k, row 2k +
    // 1) describes.
    const phi p = method(second, first);
    const phi known = knownRelative(in.rows[static_cast<size_t>(2 * k)], in.rows[static_cast<size_t>(2 * k + 1)]);
    each(alignmentError(static_cast<float>(known.angle), static_cast<float>(known.rowShift),
                        static_cast<float>(known.colShift), p));
  }
}

// The running sum is rounded to single precision after every term and the
// divisor is three per error: the mean of error / 3 as a float.
class meanError {
public:
  void add(double error) {
    // The double sum is cast back to float on every add, so long runs carry single-precision
    // rounding.
    sum = static_cast<float>(static_cast<double>(sum) + error);
    ++count;
  }
  // Example: errors 3 and 6 give sum 9 and count 2, so 9 / 6 = 1.5; with nothing added it is 0 /
  // 0, NaN, which an empty stack reports.
  float mean() const { return sum / static_cast<float>(3 * count); }

private:
  float sum = 0.0f;
  int64_t count = 0;
};

void writeResult(const char* label, float value, std::ostream& out) {
  // Standard output is written first, so the console line is there even if the caller's stream
  // fails.
  std::cout << label << value << std::endl;
  out << label << value << std::endl;
}

// One value a line, flushed at once so that the lines written before a
// failing method call stay. A file that cannot be opened or written is an
// error: the values would otherwise be lost without a word.
class histFile {
public:
  // The file is truncated here, at construction, and the drivers build it only after their inputs
  // are read and checked, so bad input leaves an existing file untouched.
  explicit histFile(const std::string& filePath) : path(filePath), out(filePath, std::ios::out | std::ios::trunc) {
    if (!out.is_open()) refuse();
  }

  void put(double value) {
    out << value << std::endl;
    if (!out) refuse();
  }

  void close() {
    out.close();
    // close() sets failbit when the last flush or the close fails, so a failure at the very end is
    // still reported.
    if (out.fail()) refuse();
  }

private:
  [[noreturn]] void refuse() const { throw baseException("Error: Unable to write Hist file of " + path + "!"); }

  std::string path;
  std::ofstream out;
};

void referenceMean(const std::string& dataPath, const std::string& tablePath, const std::string& referencePath,
                   const methodCall& method, std::ostream& out) {
  const referenceInputs in = readReferenceInputs(dataPath, tablePath, referencePath);
  meanError mean;
  referenceErrors(in, method, [&mean](double error) { mean.add(error); });
  writeResult("RefParams error: ", mean.mean(), out);
}

void referenceHist(const std::string& dataPath, const std::string& tablePath, const std::string& referencePath,
                   const methodCall& method, const std::string& outputPath) {
  const referenceInputs in = readReferenceInputs(dataPath, tablePath, referencePath);
  histFile hist(outputPath);
  // Each value is error / 3.0 in double, not rounded to float as the mean's running sum is.
  referenceErrors(in, method, [&hist](double error) { hist.put(error / 3.0); });
  hist.close();
}

void pairMean(const std::string& dataPath, const std::string& tablePath, const methodCall& method, std::ostream& out) {
  const pairInputs in = readPairInputs(dataPath, tablePath);
  meanError mean;
  pairErrors(in, method, [&mean](double error) { mean.add(error); });
  writeResult("PairParams error: ", mean.mean(), out);
}

void pairHist(const std::string& dataPath, const std::string& tablePath, const methodCall& method,
              const std::string& outputPath) {
  const pairInputs in = readPairInputs(dataPath, tablePath);
  histFile hist(outputPath);
  pairErrors(in, method, [&hist](double error) { hist.put(error / 3.0); });
  hist.close();
}

}  // namespace

double angleError(float known, double estimated) {
  double e = std::fabs(static_cast<double>(known) - estimated);
  // Example: known 10 and estimate 350 give 340, folded by 360 to 20, which the 180 fold leaves at
  // 20; a difference of 190 becomes 170 and then 10.
  e = std::min(std::fabs(e - 360.0), e);
  e = std::min(std::fabs(e - 180.0), e);
  return e;
}

phi knownRelative(const std::vector<float>& a, const std::vector<float>& b) {
  const float t = b[0] - a[0];
  float theta = t / 360.0f;
  theta = theta * 2.0f;
  // Degrees become radians as t / 360 * 2 * pi, each step rounded to float; only the product with
  // pi is formed in double.
  theta = static_cast<float>(static_cast<double>(theta) * pi);
  const float s = std::sin(theta);
  const float c = std::cos(theta);
  // applyPhi turns about the centre and then shifts, and the turn by t is
  // R = [[c, -s], [s, c]] in (row, column) with row 0 at the top. Image b is
  // image a turned by t and shifted by b's shift less R times a's shift.
  const float row = (a[2] * s - a[1] * c) + b[1];
  const float col = ((-a[2]) * c - s * a[1]) + b[2];
  return phi{t, row, col};
}

void evaluateRefImage(const std::string& dataPath, const std::string& referencePath, std::ostream& out) {
  const stackReal<float> data = readData(dataPath);
  const imageReal<float> reference = readData(referencePath).pieceGet(0);
  // Every image is scored and the sum, kept in single precision, is divided
  // by their number.
  float sum = 0.0f;
  // No table is read and no row count checked; correntropy gets the data image first and the
  // reference second.
  for (sizeInt i = 0; i < data.count(); ++i) sum = sum + correntropy(data.pieceGet(i), reference);
  // An empty stack divides 0 by 0 and prints NaN.
  writeResult("RefImage error: ", sum / static_cast<float>(data.count()), out);
}

// The entry points differ only in how the method is bound and which driver runs; all reading,
// checking and output happen in the drivers.
void evaluateRefParams(const std::string& dataPath, const std::string& tablePath, const std::string& referencePath,
                       alignMethod method, std::ostream& out) {
  referenceMean(dataPath, tablePath, referencePath, bindMethod(method), out);
}

void evaluateRefParams(const std::string& dataPath, const std::string& tablePath, const std::string& referencePath,
                       alignMethodWidth method, int32_t parameter, std::ostream& out) {
  referenceMean(dataPath, tablePath, referencePath, bindMethod(method, parameter), out);
}

void evaluateRefParamsHist(const std::string& dataPath, const std::string& tablePath, const std::string& referencePath,
                           alignMethod method, const std::string& outputPath) {
  referenceHist(dataPath, tablePath, referencePath, bindMethod(method), outputPath);
}

void evaluateRefParamsHist(const std::string& dataPath, const std::string& tablePath, const std::string& referencePath,
                           alignMethodWidth method, int32_t parameter, const std::string& outputPath) {
  referenceHist(dataPath, tablePath, referencePath, bindMethod(method, parameter), outputPath);
}

void evaluatePairParams(const std::string& dataPath, const std::string& tablePath, alignMethod method,
                        std::ostream& out) {
  pairMean(dataPath, tablePath, bindMethod(method), out);
}

void evaluatePairParams(const std::string& dataPath, const std::string& tablePath, alignMethodWidth method,
                        int32_t parameter, std::ostream& out) {
  pairMean(dataPath, tablePath, bindMethod(method, parameter), out);
}

void evaluatePairParamsHist(const std::string& dataPath, const std::string& tablePath, alignMethod method,
                            const std::string& outputPath) {
  pairHist(dataPath, tablePath, bindMethod(method), outputPath);
}

// As with every width form, the integer reaches the method unchanged for each pair.
void evaluatePairParamsHist(const std::string& dataPath, const std::string& tablePath, alignMethodWidth method,
                            int32_t parameter, const std::string& outputPath) {
  pairHist(dataPath, tablePath, bindMethod(method, parameter), outputPath);
}
