#pragma once
// Looks through a JPEG's compressed data for missing or corrupt parts.
//
// libjpeg decodes a cut-off or damaged file "successfully": it warns, fills
// what is missing with grey or smears, and Qt returns that picture. This
// check decodes the entropy-coded data once more with an error manager of
// our own and reads those warnings by their codes, so the verdict depends
// neither on Qt's logging rules nor on any message handler. It decodes at
// 1/8 scale (DC only): every bit of the data is still read, but almost no
// pixels are made. Beyond the warnings it refuses progressive scans that
// never finish their coefficients and colour components without a scan; a
// file whose scans are all complete may lack its end marker.
#include <QString>

#include <cstddef>

enum class IQJpegIntegrity {
    NotJpeg, // the bytes do not start like a JPEG; nothing was checked
    Intact,  // every scan is there and decodes; warnings that lose no data are allowed
    Damaged, // data is missing or corrupt, or the file cannot be decoded at all
};

// Whether the bytes start with a JPEG start-of-image marker: all that Qt
// asks before it hands a file to libjpeg, which skips stray bytes after it.
bool IQLooksLikeJpeg(const unsigned char* data, size_t size);

// The cheap part of the check, from the segment structure alone and before
// any decoder allocates a picture: Damaged when the entropy-coded data is
// far too short for the size the header claims (Huffman coding spends at
// least one bit on each block's first coefficient), or when the file holds
// more scans than real encoders write. Intact means only that nothing is
// wrong so far. *arithmetic (when given) tells arithmetic-coded data, whose
// length bounds neither: a decoder of it may allocate the claimed picture
// before it finds the data missing.
IQJpegIntegrity IQCheckJpegLayout(const unsigned char* data, size_t size, QString* reason = nullptr,
                                  bool* arithmetic = nullptr);

// The decoding pass alone, for bytes whose layout has been checked.
IQJpegIntegrity IQCheckJpegDecoding(const unsigned char* data, size_t size, QString* reason = nullptr);

// Checks `size` bytes at `data`: the layout above, then a decoding pass.
// With Damaged, *reason (when given) gets the words for the first fault.
IQJpegIntegrity IQCheckJpegData(const unsigned char* data, size_t size, QString* reason = nullptr);
