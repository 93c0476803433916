#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

// Bytes of an MRC header; the data always start right after them.
constexpr int32_t mrcHeaderBytes = 1024;

// Mode words of the element types the system writes.
constexpr int32_t mrcModeFloat = 2;
constexpr int32_t mrcModeComplexFloat = 4;

// The 1024-byte MRC header in memory, one field per header word, in file order
// (exttyp and nversion are copies of bytes 104-111, which also stay in extra).
// Words are kept in the machine's own byte order: files are read and written
// as they are, never byte-swapped, and the machine stamp is not consulted.
class mrcHeader {
public:
  int32_t headerSize = mrcHeaderBytes;  // not in the file
  int32_t nx = 0;
  int32_t ny = 0;
  int32_t nz = 0;
  int32_t mode = mrcModeFloat;
  int32_t nxstart = 0;
  int32_t nystart = 0;
  int32_t nzstart = 0;
  int32_t mx = 0;
  int32_t my = 0;
  int32_t mz = 0;
  float cella[3] = {0, 0, 0};
  float cellb[3] = {0, 0, 0};
  int32_t mapc = 1;
  int32_t mapr = 2;
  int32_t maps = 3;
  float dmin = 0;
  float dmax = 0;
  float dmean = 0;
  int32_t ispg = 0;
  int32_t nsymbt = 0;
  unsigned char extra[100] = {};
  char exttyp[4] = {};
  int32_t nversion = 0;
  float origin[3] = {0, 0, 0};
  char map[4] = {'M', 'A', 'P', ' '};
  unsigned char machst[4] = {0x44, 0x44, 0x00, 0x00};
  float rms = 0;
  int32_t nlabl = 0;
  char label[10][80] = {};

  mrcHeader() = default;
  mrcHeader(const mrcHeader& h);
  mrcHeader& operator=(const mrcHeader& h) = default;

  // Takes the header bytes from the stream and decodes every word. Bytes the
  // stream does not have decode as zero; the result tells whether all 1024
  // were there. Always 1024 bytes, whatever headerSize holds, so the field
  // cannot make the read overrun its buffer.
  bool read(std::istream& stream);

  // Writes the 1024 bytes in file order from the fields, except the mode
  // word, which is the one given: the element type of the data that follow.
  void write(std::ostream& stream, int32_t modeWord = mrcModeFloat) const;

  // The 1024 header bytes as write sends them.
  void encode(unsigned char* bytes, int32_t modeWord = mrcModeFloat) const;
  // Fills every field from 1024 header bytes.
  void decode(const unsigned char* bytes);
};
