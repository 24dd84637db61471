// The JPEG damage check over arbitrary bytes: the segment walk alone and
// with the decoding pass.
#include "IQJpegCheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // libFuzzer passes a copy of exactly `size` bytes: reads past it hit the redzone.
    if (size > 1u << 20)
        return 0;
    QString reason;
    const IQJpegIntegrity layout = IQCheckJpegLayout(data, size, &reason);
    const IQJpegIntegrity whole = IQCheckJpegData(data, size, &reason);
    // The whole check refuses what its first part refuses, and says why.
    if ((layout == IQJpegIntegrity::Damaged && whole != IQJpegIntegrity::Damaged)
        || (whole == IQJpegIntegrity::Damaged && reason.isEmpty()))
        __builtin_trap();
    return 0;
}
