#include "IQJpegCheck.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first, and jerror.h the build
// options from jpeglib.h.
#include <jpeglib.h>
#include <jerror.h>

namespace {

// Progressive files with thousands of tiny scans take minutes to decode and
// are made only to do that; real encoders write about ten.
constexpr int kMaxScans = 500;

// What the check may allocate. A multi-scan file needs the coefficients of
// the whole picture, 2 bytes each: this is a progressive picture of about
// 700 megapixels, far more than any photo the memory check lets through on
// an ordinary computer. Arithmetic-coded data, which may take less than a
// bit a block, can otherwise claim any size.
constexpr long kMaxMemory = 2047L << 20;

struct CheckState {
    jpeg_error_mgr manager; // first, so that cinfo->err can be cast back
    std::jmp_buf escape;
    bool scanBegun; // the first scan header has been read
    // The data ran out once and libjpeg was handed an end marker instead.
    bool endReached;
    unsigned scannedComponents; // bit i: component i appeared in a scan
    char message[JMSG_LENGTH_MAX];
};

// Warnings that mean pixels are missing or wrong. libjpeg goes on after
// them and hands out a picture with a grey or smeared part.
bool losesData(int code, bool scanBegun)
{
    switch (code) {
    case JWRN_EXTRANEOUS_DATA:
        // Stray bytes before a marker. Between the segments of the header
        // many cameras write them; once a scan has begun they are
        // entropy-coded data the decoder did not use: it lost its way.
        return scanBegun;
    case JWRN_JPEG_EOF:          // the file ends before the image does
    case JWRN_HIT_MARKER:        // a scan's data ends early
    case JWRN_HUFF_BAD_CODE:     // entropy-coded data is corrupt
    case JWRN_ARITH_BAD_CODE:    // the same for arithmetic coding
    case JWRN_MUST_RESYNC:       // a restart marker is lost or out of order
    case JWRN_BOGUS_PROGRESSION: // a progressive scan is missing
        return true;
    default:
        // Among the others: scan parameters a sequential file ignores, a
        // broken colour profile, unknown JFIF versions. The pixels are all
        // there.
        return false;
    }
}

// Ends the check with the data found damaged, for `message` or else for
// libjpeg's own.
[[noreturn]] void stop(j_common_ptr cinfo, const char* message = nullptr)
{
    auto* state = reinterpret_cast<CheckState*>(cinfo->err);
    if (message)
        std::snprintf(state->message, sizeof state->message, "%s", message);
    else
        (*cinfo->err->format_message)(cinfo, state->message);
    std::longjmp(state->escape, 1);
}

[[noreturn]] void onError(j_common_ptr cinfo)
{
    // Over kMaxMemory libjpeg asks for a backing store, which it lacks.
    stop(cinfo, cinfo->err->msg_code == JERR_NO_BACKING_STORE ? "the picture is too large to check" : nullptr);
}

void onMessage(j_common_ptr cinfo, int level)
{
    // Trace output has a level of 0 or more. One fault decides; the rest of
    // the data need not be read.
    if (level < 0 && losesData(cinfo->err->msg_code, reinterpret_cast<CheckState*>(cinfo->err)->scanBegun))
        stop(cinfo);
}

void onOutput(j_common_ptr) {}

// Hands the data to libjpeg in small pieces. libjpeg-turbo's fast Huffman
// path, which it takes while more than 512 bytes per block of an MCU are
// in the buffer, decodes a bad code as zero without a warning; with less
// in the buffer every code goes through the path that reports it.
constexpr size_t kPieceBytes = 256;

struct PieceSource {
    jpeg_source_mgr manager; // first, so that cinfo->src can be cast back
    const unsigned char* data;
    size_t size;
    size_t next;
};

const JOCTET kEndOfImage[2] = {0xFF, 0xD9};

void sourceStart(j_decompress_ptr) {}
void sourceEnd(j_decompress_ptr) {}

boolean sourceFill(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<PieceSource*>(cinfo->src);
    if (source->next >= source->size) {
        // libjpeg gets an end marker, as its documentation asks. Whether
        // that lost anything shows next: Huffman-coded data that needed
        // more bits warns that the scan ended early, missing scans leave
        // coefficients unfinished (checked after the input), and any
        // further read means the file ended inside a segment. Arithmetic
        // decoding takes zeros for missing data without a word, so an end
        // inside such a scan is a loss at once.
        auto* state = reinterpret_cast<CheckState*>(cinfo->err);
        const bool insideArithmeticScan =
            cinfo->arith_code && state->scanBegun && cinfo->input_iMCU_row < cinfo->total_iMCU_rows;
        if (state->endReached || insideArithmeticScan)
            WARNMS(cinfo, JWRN_JPEG_EOF); // ends the check
        state->endReached = true;
        source->manager.next_input_byte = kEndOfImage;
        source->manager.bytes_in_buffer = sizeof kEndOfImage;
        return TRUE;
    }
    const size_t piece = std::min(kPieceBytes, source->size - source->next);
    source->manager.next_input_byte = source->data + source->next;
    source->manager.bytes_in_buffer = piece;
    source->next += piece;
    return TRUE;
}

void sourceSkip(j_decompress_ptr cinfo, long count)
{
    auto* source = reinterpret_cast<PieceSource*>(cinfo->src);
    if (count <= 0)
        return;
    size_t skip = size_t(count);
    if (skip <= source->manager.bytes_in_buffer) {
        source->manager.next_input_byte += skip;
        source->manager.bytes_in_buffer -= skip;
        return;
    }
    skip -= source->manager.bytes_in_buffer;
    source->manager.bytes_in_buffer = 0;
    source->next += std::min(skip, source->size - source->next);
}

// Called between steps of the input; the components of the scan being read
// are those of the last scan header.
void onProgress(j_common_ptr cinfo)
{
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    auto* state = reinterpret_cast<CheckState*>(cinfo->err);
    if (dinfo->input_scan_number > kMaxScans)
        stop(cinfo, "more scans than a real encoder writes");
    for (int i = 0; i < dinfo->comps_in_scan; ++i)
        state->scannedComponents |= 1u << dinfo->cur_comp_info[i]->component_index;
}

// A file of several scans is read whole when decoding starts; what the
// scans left unfinished is known then. libjpeg fills it in silently: a
// progressive file keeps its coarse first approximation (blocky, banded or
// without fine detail), a component without a scan stays flat.
void checkScansComplete(j_decompress_ptr cinfo)
{
    const auto common = reinterpret_cast<j_common_ptr>(cinfo);
    if (cinfo->progressive_mode) {
        // coef_bits holds, per component and coefficient, the lowest bit
        // position sent so far: 0 when complete, -1 when never sent.
        for (int c = 0; c < cinfo->num_components; ++c) {
            for (int k = 0; k < DCTSIZE2; ++k) {
                if (cinfo->coef_bits[c][k] != 0)
                    stop(common, "progressive scans are missing: the picture never gets its full detail");
            }
        }
    } else if (jpeg_has_multiple_scans(cinfo)) {
        if (reinterpret_cast<CheckState*>(cinfo->err)->scannedComponents != (1u << cinfo->num_components) - 1)
            stop(common, "a colour component has no scan");
    }
}

// Only trivially destructible objects live between setjmp and the calls
// that may longjmp back to it.
bool decodesCleanly(CheckState* state, const unsigned char* data, size_t size)
{
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    jpeg_progress_mgr progress;
    std::memset(&progress, 0, sizeof progress);
    PieceSource source;
    std::memset(&source, 0, sizeof source);
    source.manager.init_source = sourceStart;
    source.manager.fill_input_buffer = sourceFill;
    source.manager.skip_input_data = sourceSkip;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = sourceEnd;
    source.data = data;
    source.size = size;
    cinfo.err = jpeg_std_error(&state->manager);
    state->manager.error_exit = onError;
    state->manager.emit_message = onMessage;
    state->manager.output_message = onOutput;
    if (setjmp(state->escape)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxMemory;
    progress.progress_monitor = onProgress;
    cinfo.progress = &progress;
    cinfo.src = &source.manager;
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK)
        stop(reinterpret_cast<j_common_ptr>(&cinfo), "no image in the file");
    state->scanBegun = true;
    // At 1/8 each block yields one pixel from its DC coefficient: the whole
    // entropy-coded data is still decoded, the transform and the colour
    // conversion almost vanish, and a sequential file needs buffers of one
    // block row only.
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.do_block_smoothing = FALSE;
    cinfo.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&cinfo);
    checkScansComplete(&cinfo);
    const JDIMENSION rowBytes = cinfo.output_width * JDIMENSION(cinfo.output_components);
    JSAMPARRAY rows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, rowBytes,
                                                 JDIMENSION(cinfo.rec_outbuf_height));
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, rows, JDIMENSION(cinfo.rec_outbuf_height));
    // Reads on to the end-of-image marker: the remaining scans of a
    // progressive file, and the cut-off end of any file.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// What the segment walk finds.
struct Layout {
    bool frame = false;        // a frame header was read
    bool huffmanFrame = false; // of Huffman-coded data
    uint64_t blocks = 0;       // 8 x 8 blocks of all its components
    int scans = 0;
    uint64_t entropyBytes = 0; // bytes of entropy-coded data, up to the end marker
};

unsigned twoBytes(const unsigned char* at)
{
    return unsigned(at[0]) << 8 | at[1];
}

// Blocks of every component of a frame header's picture (segment bytes
// after the length), as libjpeg counts them; 0 when the header is invalid.
uint64_t frameBlocks(const unsigned char* frame, size_t length)
{
    if (length < 6)
        return 0;
    const uint64_t height = twoBytes(frame + 1);
    const uint64_t width = twoBytes(frame + 3);
    const size_t components = frame[5];
    if (components == 0 || length < 6 + 3 * components)
        return 0;
    uint64_t maxH = 1, maxV = 1;
    for (size_t i = 0; i < components; ++i) {
        const unsigned factors = frame[6 + 3 * i + 1];
        if ((factors >> 4) < 1 || (factors >> 4) > 4 || (factors & 15) < 1 || (factors & 15) > 4)
            return 0;
        maxH = std::max<uint64_t>(maxH, factors >> 4);
        maxV = std::max<uint64_t>(maxV, factors & 15);
    }
    uint64_t blocks = 0;
    for (size_t i = 0; i < components; ++i) {
        const unsigned factors = frame[6 + 3 * i + 1];
        blocks += ((width * (factors >> 4) + 8 * maxH - 1) / (8 * maxH))
                * ((height * (factors & 15) + 8 * maxV - 1) / (8 * maxV));
    }
    return blocks;
}

// Walks the segments from the start marker to the end marker (or the end
// of the data), the way libjpeg's marker reader finds them: a marker is 0xFF
// and a code other than 0x00 and 0xFF, inside entropy-coded data other than
// a restart marker too; bytes before a marker are skipped.
Layout walkSegments(const unsigned char* data, size_t size)
{
    Layout layout;
    size_t at = 2;
    bool inScanData = false;
    size_t scanDataStart = 0;
    while (at < size) {
        const auto* found = static_cast<const unsigned char*>(std::memchr(data + at, 0xFF, size - at));
        if (!found)
            break;
        const size_t markerAt = size_t(found - data);
        at = markerAt + 1;
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at >= size)
            break;
        const unsigned code = data[at++];
        if (code == 0x00 || (inScanData && code >= 0xD0 && code <= 0xD7))
            continue;
        if (inScanData) {
            layout.entropyBytes += markerAt - scanDataStart;
            inScanData = false;
        }
        if (code == 0xD9)
            return layout;
        if ((code >= 0xD0 && code <= 0xD8) || code == 0x01) // no length follows
            continue;
        if (size - at < 2)
            break;
        const size_t length = twoBytes(data + at);
        if (length < 2 || length > size - at)
            break;
        const bool frameHeader = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frameHeader && !layout.frame) {
            // C9 and up (but CC) are arithmetic-coded frames, whose blocks
            // may take less than a bit each.
            layout.frame = true;
            layout.huffmanFrame = code < 0xC9;
            if (layout.huffmanFrame)
                layout.blocks = frameBlocks(data + at + 2, length - 2);
        }
        at += length;
        if (code == 0xDA) {
            ++layout.scans;
            inScanData = true;
            scanDataStart = at;
        }
    }
    if (inScanData)
        layout.entropyBytes += size - scanDataStart;
    return layout;
}

} // namespace

bool IQLooksLikeJpeg(const unsigned char* data, size_t size)
{
    return data && size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

IQJpegIntegrity IQCheckJpegLayout(const unsigned char* data, size_t size, QString* reason, bool* arithmetic)
{
    if (arithmetic)
        *arithmetic = false;
    if (!IQLooksLikeJpeg(data, size))
        return IQJpegIntegrity::NotJpeg;
    const Layout layout = walkSegments(data, size);
    if (arithmetic)
        *arithmetic = layout.frame && !layout.huffmanFrame;
    QString fault;
    if (layout.scans > kMaxScans) {
        fault = QStringLiteral("%1 scans: more than a real encoder writes").arg(layout.scans);
    } else if (layout.huffmanFrame && layout.scans > 0 && layout.blocks / 8 > layout.entropyBytes) {
        // Every component's blocks are coded at least once by a scan that
        // codes their first coefficient, each with a Huffman code of a bit
        // or more.
        fault = QStringLiteral("%1 bytes of picture data, where the size in the header needs at least %2")
                    .arg(layout.entropyBytes)
                    .arg(layout.blocks / 8);
    }
    if (fault.isEmpty())
        return IQJpegIntegrity::Intact;
    if (reason)
        *reason = fault;
    return IQJpegIntegrity::Damaged;
}

IQJpegIntegrity IQCheckJpegDecoding(const unsigned char* data, size_t size, QString* reason)
{
    if (!IQLooksLikeJpeg(data, size))
        return IQJpegIntegrity::NotJpeg;
    CheckState state;
    std::memset(&state, 0, sizeof state);
    if (decodesCleanly(&state, data, size))
        return IQJpegIntegrity::Intact;
    if (reason)
        *reason = QString::fromLocal8Bit(state.message);
    return IQJpegIntegrity::Damaged;
}

IQJpegIntegrity IQCheckJpegData(const unsigned char* data, size_t size, QString* reason)
{
    const IQJpegIntegrity layout = IQCheckJpegLayout(data, size, reason);
    return layout == IQJpegIntegrity::Intact ? IQCheckJpegDecoding(data, size, reason) : layout;
}
