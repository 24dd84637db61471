// The JPEG damage check over arbitrary bytes: the segment walk alone and
// with the decoding pass.
#include "IQJpegCheck.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1u << 20)
        return 0;
    // Exact-size copy: any read past the end hits the redzone.
    const std::vector<std::uint8_t> bytes(data, data + size);
    const std::uint8_t* p = bytes.empty() ? nullptr : bytes.data();
    QString reason;
    const IQJpegIntegrity layout = IQCheckJpegLayout(p, size, &reason);
    const IQJpegIntegrity whole = IQCheckJpegData(p, size, &reason);
    // The whole check refuses what its first part refuses, and says why.
    if ((layout == IQJpegIntegrity::Damaged && whole != IQJpegIntegrity::Damaged)
        || (whole == IQJpegIntegrity::Damaged && reason.isEmpty()))
        __builtin_trap();
    return 0;
}
