#include "evaluation/evaluationInputs.h"

#include <fstream>
#include <locale>
#include <sstream>

#include "core/baseException.h"
#include "io/mrcFile.h"
#include "io/split.h"

namespace {

// One reader for all fields of a call: a stream per field would cost a locale
// copy each time.
float fieldValue(std::istringstream& reader, const std::string& field) {
  reader.clear();
  reader.str(field);
  // Left as 0 when the stream finds nothing but white space before the end;
  // the extraction itself stores 0 or the largest float on failure.
  float value = 0.0f;
  reader >> value;
  return value;
}

std::istringstream classicReader() {
  std::istringstream reader;
  reader.imbue(std::locale::classic());
  return reader;
}

}  // namespace

stackReal<float> readData(const std::string& path) {
  mrcFile file;
  file.read(path);
  return std::move(file.dataReal);
}

float paramsValue(const std::string& field) {
  std::istringstream reader = classicReader();
  return fieldValue(reader, field);
}

std::vector<float> paramsRow(const std::string& line) {
  std::vector<float> row;
  std::istringstream reader = classicReader();
  const std::vector<std::string> fields = split(line, ' ');
  for (size_t k = 1; k < fields.size(); ++k) row.push_back(fieldValue(reader, fields[k]));
  return row;
}

std::vector<std::vector<float>> readParams(const std::string& path) {
  std::vector<std::vector<float>> rows;
  std::ifstream in(path);
  if (!in) throw baseException("Error: Unable to open txt file!");
  std::string line;
  while (std::getline(in, line)) rows.push_back(paramsRow(line));
  // A read error (a folder opens but cannot be read) is not an empty table.
  if (in.bad()) throw baseException("Error: Unable to open txt file!");
  return rows;
}
