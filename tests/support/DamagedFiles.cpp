/*
 * Builds JPEG and PNG byte streams for tests and damages them in targeted ways. Clean JPEGs come
 * from Qt's writer or straight from libjpeg through encodeWithLibjpeg. Its callback sets options
 * that Qt's writer lacks: restart intervals, scan scripts or arithmetic coding. jpegLayout walks a
 * JPEG's segments and records where the frame header, each scan, each scan's end and each restart
 * marker lie. Every with... function computes that layout afresh on its own argument and then
 * edits, removes or inserts bytes at those offsets, so edits can be chained. writeBytes and
 * writeCut put the results on disk and stop the test with qFatal when they cannot.
 */
#include "DamagedFiles.h"

#include "StreamedPng.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QtEndian>

#include <functional>

#include <cstdio>
#include <jpeglib.h>

namespace DamagedFiles {

// Encodes through a QBuffer, so nothing touches disk. A failed encode ends the process through
// qFatal instead of returning empty bytes.
QByteArray jpegBytes(const QImage& image, bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image))
        qFatal("cannot encode a JPEG: %s", qPrintable(writer.errorString()));
    return bytes;
}

QString writeBytes(const QByteArray& bytes, const QString& dir, const QString& name)
{
    const QString path = QDir(dir).filePath(name);
    QFile file(path);
    // A short write counts as a failure too: the returned count must equal the size, or the test
    // aborts.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QString writeCut(const QByteArray& bytes, double fraction, const QString& dir, const QString& name)
{
    // For any fraction below 1 the length is clamped to 1..size-1, so the cut always keeps one
    // byte and drops at least the last. For 1000 bytes, 0.5 gives 500, 0.0001 gives 1 and 0.9999
    // gives 999. A fraction of 1 or more writes everything.
    const int length = fraction >= 1.0 ? int(bytes.size()) : qBound(1, int(bytes.size() * fraction), int(bytes.size()) - 1);
    return writeBytes(bytes.left(length), dir, name);
}

QString writePngHeaderOf(int width, int height, const QString& dir, const QString& name)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // IHDR payload: big-endian width and height, bit depth, colour type, then compression, filter
    // and interlace methods, all left at zero.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(width), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 0; // greyscale
    png += StreamedPng::chunk("IHDR", header);
    // Four rows of black: filter byte 0 and zero samples.
    const QByteArray rows(4 * (width + 1), '\0');
    // qCompress is a zlib stream behind a four-byte length.
    const QByteArray packed = qCompress(rows).mid(4);
    // Only four rows are compressed whatever height was declared, so for any height above four the
    // image data ends long before the declared rows.
    png += StreamedPng::chunk("IDAT", packed);
    png += StreamedPng::chunk("IEND", QByteArray());
    return writeBytes(png, dir, name);
}

namespace {

// Installed as libjpeg's error_exit, which must not return. It formats the pending message and
// ends the test with qFatal.
[[noreturn]] void jpegWriteFailed(j_common_ptr cinfo)
{
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    qFatal("cannot encode a JPEG: %s", message);
}

// Reads past the end return -1, which never equals a marker byte, so the parsing loops stop
// instead of reading out of bounds.
int byteAt(const QByteArray& bytes, int offset)
{
    return offset < bytes.size() ? quint8(bytes[offset]) : -1;
}

} // namespace

// Encodes `picture` (RGB888 or Grayscale8) with libjpeg at quality 90;
// `configure` sets what Qt's writer cannot, after the defaults.
static QByteArray encodeWithLibjpeg(const QImage& picture, const std::function<void(jpeg_compress_struct&)>& configure)
{
    // Only Grayscale8 is fed as one component. Anything else is read as three bytes per pixel,
    // which is why callers convert to RGB888 first.
    const bool grey = picture.format() == QImage::Format_Grayscale8;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    // Installed before jpeg_create_compress, so errors raised during setup also reach
    // jpegWriteFailed.
    errors.error_exit = jpegWriteFailed;
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows this buffer itself. buffer and size are meaningful only after
    // jpeg_finish_compress, and the buffer is released with free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(picture.width());
    cinfo.image_height = JDIMENSION(picture.height());
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so it must be set first. configure runs after the
    // defaults so they do not overwrite its settings.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    configure(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows go in one per call, and next_scanline advances after each, which ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(picture.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The bytes are copied into the QByteArray before libjpeg's buffer is freed.
    const QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

QByteArray jpegWithRestarts(const QImage& image, int mcuRows)
{
    // restart_in_rows counts rows of MCUs. With the 4:2:0 default an MCU row is 16 pixels tall, so
    // mcuRows 1 on a 64-pixel-high image gives four intervals and three restart markers between
    // them.
    return encodeWithLibjpeg(image.convertToFormat(QImage::Format_RGB888),
                             [mcuRows](jpeg_compress_struct& cinfo) { cinfo.restart_in_rows = mcuRows; });
}

QByteArray jpegWithComponentScans(const QImage& image)
{
    // Each entry names one component with index 0, 1 or 2, the full spectral range 0..63 and no
    // successive approximation. That gives sequential scans of Y, then Cb, then Cr. The array is
    // static, so the pointer stays valid while libjpeg compresses.
    static const jpeg_scan_info script[3] = {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
    return encodeWithLibjpeg(image.convertToFormat(QImage::Format_RGB888), [](jpeg_compress_struct& cinfo) {
        cinfo.scan_info = script;
        cinfo.num_scans = 3;
    });
}

QByteArray jpegWithArithmeticCoding(const QImage& image)
{
    return encodeWithLibjpeg(image.convertToFormat(QImage::Format_RGB888),
                             [](jpeg_compress_struct& cinfo) { cinfo.arith_code = TRUE; });
}

QByteArray jpegWithManyScans(const QImage& image, int refinements)
{
    QList<jpeg_scan_info> script;
    for (int k = 0; k < 64; ++k) {
        // For coefficient k, the first scan sends every bit above Al = refinements. The inner loop
        // then sends one bit per scan, down to bit 0. With refinements 2, each coefficient gets 3
        // scans, 192 in all.
        script.append(jpeg_scan_info{1, {0, 0, 0, 0}, k, k, 0, refinements});
        for (int bit = refinements; bit > 0; --bit)
            script.append(jpeg_scan_info{1, {0, 0, 0, 0}, k, k, bit, bit - 1});
    }
    // Greyscale, so the script's single component 0 covers the whole picture. The script is
    // captured by reference and stays alive, because compression finishes before this call
    // returns.
    return encodeWithLibjpeg(image.convertToFormat(QImage::Format_Grayscale8), [&script](jpeg_compress_struct& cinfo) {
        cinfo.scan_info = script.constData();
        cinfo.num_scans = int(script.size());
    });
}

JpegLayout jpegLayout(const QByteArray& jpeg)
{
    JpegLayout layout;
    // The data must begin with SOI. Otherwise the result is an empty layout with frame and end at
    // -1.
    if (byteAt(jpeg, 0) != 0xFF || byteAt(jpeg, 1) != 0xD8)
        return JpegLayout();
    int at = 2;
    while (at < jpeg.size()) {
        if (byteAt(jpeg, at) != 0xFF)
            return JpegLayout();
        // Any run of 0xFF fill bytes may come before a marker code; at stops on the last of them.
        while (byteAt(jpeg, at + 1) == 0xFF) // fill bytes
            ++at;
        const int marker = byteAt(jpeg, at + 1);
        // Reaching EOI is the only successful return. Running out of data first falls through to
        // an empty layout.
        if (marker == 0xD9) {
            layout.end = at;
            return layout;
        }
        // The big-endian length counts its own two bytes but not the marker, hence at += 2 +
        // length. A truncated read yields -1, which makes marker or length negative and ends the
        // walk.
        const int length = (byteAt(jpeg, at + 2) << 8) | byteAt(jpeg, at + 3);
        if (marker < 0 || length < 2)
            return JpegLayout();
        const int segmentStart = at;
        at += 2 + length;
        // SOF markers are C0..CF except C4, C8 and CC. Only the first frame header found is kept.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC && layout.frame < 0)
            layout.frame = segmentStart;
        if (marker != 0xDA)
            continue;
        layout.scans << segmentStart;
        // Entropy-coded data runs to the next marker other than a stuffed
        // zero or a restart marker.
        while (at + 1 < jpeg.size()) {
            if (byteAt(jpeg, at) != 0xFF) {
                ++at;
                continue;
            }
            const int next = byteAt(jpeg, at + 1);
            // FF 00 is a stuffed data byte, not a marker.
            if (next == 0x00) {
                at += 2;
            } else if (next >= 0xD0 && next <= 0xD7) {
                // RST0..RST7 lie inside the data; each is recorded at its FF byte.
                layout.restarts << at;
                at += 2;
            } else {
                // Any other marker ends the scan. at stays on its FF, so the outer loop reads that
                // segment next.
                break;
            }
        }
        layout.scanEnds << at;
    }
    // The data ran out before EOI.
    return JpegLayout();
}

QByteArray withZeroedScanParameters(QByteArray jpeg)
{
    const JpegLayout layout = jpegLayout(jpeg);
    if (layout.scans.isEmpty())
        qFatal("withZeroedScanParameters: not a JPEG");
    for (const int sos : layout.scans) {
        // FF DA, length, component count, two bytes per component, then
        // Ss, Se and Ah/Al.
        const int components = byteAt(jpeg, sos + 4);
        // With three components, for a scan at s: the length is at s+2, the count at s+4 and the
        // selectors at s+5..s+10, so Ss is at s+11.
        const int params = sos + 5 + 2 * components;
        jpeg[params] = 0;
        jpeg[params + 1] = 0;
        jpeg[params + 2] = 0;
    }
    return jpeg;
}

QByteArray withoutRestartMarker(QByteArray jpeg, int index)
{
    const JpegLayout layout = jpegLayout(jpeg);
    if (index >= layout.restarts.size())
        qFatal("withoutRestartMarker: the JPEG has %d restart markers", int(layout.restarts.size()));
    // Removes the FF and the RSTn byte. Every later offset shifts by two, which is why each
    // function computes its own layout.
    return jpeg.remove(layout.restarts[index], 2);
}

QByteArray withRenumberedRestartMarker(QByteArray jpeg, int index)
{
    const JpegLayout layout = jpegLayout(jpeg);
    if (index >= layout.restarts.size())
        qFatal("withRenumberedRestartMarker: the JPEG has %d restart markers", int(layout.restarts.size()));
    const int at = layout.restarts[index] + 1;
    // Uses the next number modulo 8: FF D2 becomes FF D3 and FF D7 becomes FF D0, so that marker
    // is out of sequence by one.
    jpeg[at] = char(0xD0 + ((byteAt(jpeg, at) - 0xD0 + 1) & 7));
    return jpeg;
}

QByteArray withoutScan(QByteArray jpeg, int index)
{
    const JpegLayout layout = jpegLayout(jpeg);
    if (index >= layout.scans.size())
        qFatal("withoutScan: the JPEG has %d scans", int(layout.scans.size()));
    // Removes everything from the FF DA header to the end of that scan's data. Tables or other
    // segments between scans stay in place.
    return jpeg.remove(layout.scans[index], layout.scanEnds[index] - layout.scans[index]);
}

QByteArray withCorruptEntropyData(QByteArray jpeg)
{
    const JpegLayout layout = jpegLayout(jpeg);
    if (layout.scans.isEmpty())
        qFatal("withCorruptEntropyData: not a JPEG");
    const int sos = layout.scans.first();
    // The data starts after the two marker bytes plus the header's own length.
    const int dataStart = sos + 2 + ((byteAt(jpeg, sos + 2) << 8) | byteAt(jpeg, sos + 3));
    // With a single scan the span reaches EOI. Otherwise it reaches the second scan's header, so
    // any segments between the scans fall inside it too.
    const int dataEnd = layout.scans.size() > 1 ? layout.scans[1] : layout.end;
    int at = dataStart + (dataEnd - dataStart) / 2;
    // Start on a byte that is not the second half of a stuffed or marker pair.
    while (byteAt(jpeg, at - 1) == 0xFF || byteAt(jpeg, at) == 0xFF)
        ++at;
    // Eight FF 00 pairs: each decodes as a 0xFF data byte, giving 64 one-bits in a row without
    // forming a marker.
    for (int i = 0; i < 16; i += 2) {
        jpeg[at + i] = char(0xFF);
        jpeg[at + i + 1] = 0;
    }
    return jpeg;
}

QByteArray withClaimedSize(QByteArray jpeg, int width, int height)
{
    const int frame = jpegLayout(jpeg).frame;
    if (frame < 0)
        qFatal("withClaimedSize: not a JPEG");
    // Marker, length and precision come first.
    qToBigEndian<quint16>(quint16(height), jpeg.data() + frame + 5);
    // Both fields are 16 bits wide, and the cast keeps only the low 16 bits of each value.
    qToBigEndian<quint16>(quint16(width), jpeg.data() + frame + 7);
    return jpeg;
}

QByteArray withStrayBytesBeforeScan(QByteArray jpeg, int count)
{
    const JpegLayout layout = jpegLayout(jpeg);
    if (layout.scans.isEmpty())
        qFatal("withStrayBytesBeforeScan: not a JPEG");
    // Inserted at the first SOS marker's offset, so the decoder meets zeros where it expects the
    // FF of the next segment.
    return jpeg.insert(layout.scans.first(), QByteArray(count, '\0'));
}

} // namespace DamagedFiles
