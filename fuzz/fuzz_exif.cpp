// EXIF reader over arbitrary bytes: as a whole JPEG file and as an APP1 payload.
#include "ExifReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1u << 20)
        return 0;
    ExifReader reader;
    const int a = reader.parseJpeg(data, unsigned(size));
    const int b = reader.parseExifSegment(data, unsigned(size));
    const bool known = (a == 0 || (a >= 1982 && a <= 1985)) && (b == 0 || (b >= 1983 && b <= 1985));
    if (!known)
        __builtin_trap();
    return 0;
}
