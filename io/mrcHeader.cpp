#include "io/mrcHeader.h"

#include <cstring>

namespace {

// The one table of the header layout: each word's byte offset and the field
// that holds it (the field's type gives the word's type and length). Reading
// and writing both walk it, so they cannot disagree about an offset.
template <typename Header, typename Visit>
void mrcHeaderWords(Header& h, Visit visit) {
  visit(0, h.nx);
  visit(4, h.ny);
  visit(8, h.nz);
  visit(12, h.mode);
  visit(16, h.nxstart);
  visit(20, h.nystart);
  visit(24, h.nzstart);
  visit(28, h.mx);
  visit(32, h.my);
  visit(36, h.mz);
  visit(40, h.cella);
  visit(52, h.cellb);
  visit(64, h.mapc);
  visit(68, h.mapr);
  visit(72, h.maps);
  visit(76, h.dmin);
  visit(80, h.dmax);
  visit(84, h.dmean);
  visit(88, h.ispg);
  visit(92, h.nsymbt);
  visit(96, h.extra);
  visit(196, h.origin);
  visit(208, h.map);
  visit(212, h.machst);
  visit(216, h.rms);
  visit(220, h.nlabl);
  visit(224, h.label);
}

constexpr int mrcModeOffset = 12;
constexpr int mrcExttypOffset = 104;
constexpr int mrcNversionOffset = 108;

static_assert(sizeof(float) == 4, "MRC words are 4 bytes");
static_assert(sizeof(mrcHeader::label) == 800, "ten labels of 80 bytes");
static_assert(sizeof(mrcHeader::extra) == 100, "100 extra bytes");

}  // namespace

mrcHeader::mrcHeader(const mrcHeader& h) {
  *this = h;
  headerSize = mrcHeaderBytes;
}

void mrcHeader::decode(const unsigned char* bytes) {
  mrcHeaderWords(*this, [bytes](int offset, auto& field) { std::memcpy(&field, bytes + offset, sizeof field); });
  // Mirrors of two words inside extra: they are read on their own as well,
  // but only extra is written back.
  std::memcpy(exttyp, bytes + mrcExttypOffset, sizeof exttyp);
  std::memcpy(&nversion, bytes + mrcNversionOffset, sizeof nversion);
}

void mrcHeader::encode(unsigned char* bytes, int32_t modeWord) const {
  std::memset(bytes, 0, mrcHeaderBytes);
  mrcHeaderWords(*this, [bytes](int offset, const auto& field) { std::memcpy(bytes + offset, &field, sizeof field); });
  std::memcpy(bytes + mrcModeOffset, &modeWord, sizeof modeWord);
}

bool mrcHeader::read(std::istream& stream) {
  unsigned char bytes[mrcHeaderBytes] = {};
  stream.read(reinterpret_cast<char*>(bytes), mrcHeaderBytes);
  const bool complete = stream.gcount() == mrcHeaderBytes;
  decode(bytes);
  return complete;
}

void mrcHeader::write(std::ostream& stream, int32_t modeWord) const {
  unsigned char bytes[mrcHeaderBytes];
  encode(bytes, modeWord);
  stream.write(reinterpret_cast<const char*>(bytes), mrcHeaderBytes);
}
