// The checked photo read on hostile, damaged and ordinary JPEGs.
//   read_guard make OUTDIR PHOTO   writes the test files (below) made from PHOTO
//   read_guard read FILE [--thumb N] [--repeat R]
//                                  reads FILE as the job does (or as the photo
//                                  list does, N pixels square); prints the
//                                  verdict, the median time and the peak RSS
//   read_guard flips [--trials T] FILE...
//                                  changes one byte of the entropy-coded data
//                                  at random, T times per file; prints how many
//                                  changes the check refuses, and how many of
//                                  the accepted ones Qt decodes to visibly
//                                  different pixels
// Files of `make`: claims_20000.jpg and claims_20000_progressive.jpg (a small
// picture's data behind a header claiming 20000 x 20000), scans_24mp.jpg (a
// valid 6000 x 4000 progressive file in 576 scans), progressive_2mb.jpg (the
// photo at 5600 pixels wide written progressive). For ordinary large photos
// use bench/make_big_series.
#include "BenchTiming.h"
#include "DamagedFiles.h"
#include "IQImageReadGuard.h"
#include "IQJpegCheck.h"
#include "IQThumbnailItem.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QLoggingCategory>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

double peakRssMb()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

int make(const QString& outDir, const QString& photoPath)
{
    QDir().mkpath(outDir);
    const QImage photo(photoPath);
    if (photo.isNull())
        qFatal("cannot read %s", qPrintable(photoPath));
    const QImage small = photo.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    DamagedFiles::writeBytes(DamagedFiles::withClaimedSize(DamagedFiles::jpegBytes(small, false), 20000, 20000),
                             outDir, QStringLiteral("claims_20000.jpg"));
    DamagedFiles::writeBytes(DamagedFiles::withClaimedSize(DamagedFiles::jpegBytes(small, true), 20000, 20000),
                             outDir, QStringLiteral("claims_20000_progressive.jpg"));
    const QImage large = photo.scaled(5600, 5600, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    DamagedFiles::writeBytes(DamagedFiles::jpegBytes(large, true), outDir, QStringLiteral("progressive_2mb.jpg"));
    const QImage grey = photo.scaled(6000, 4000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    DamagedFiles::writeBytes(DamagedFiles::jpegWithManyScans(grey, 8), outDir, QStringLiteral("scans_24mp.jpg"));
    return 0;
}

int read(const QString& path, int thumb, int repeat)
{
    std::vector<double> times;
    QImage image;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (thumb > 0) {
            IQImageFileItem item(QStringLiteral("bench"), path, QDateTime::currentDateTime());
            image = item.thumbnail(QSize(thumb, thumb));
        } else {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            image = IQReadImageChecked(reader);
        }
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("%s: %s %dx%d, median %.1f ms (min %.1f), peak RSS %.0f MB\n", qPrintable(QFileInfo(path).fileName()),
                image.isNull() ? "refused" : "read", image.width(), image.height(), benchMedian(times),
                *std::min_element(times.begin(), times.end()), peakRssMb());
    return 0;
}

// Pixels whose largest channel difference exceeds 24.
qint64 changedPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return qint64(a.width()) * a.height();
    qint64 count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                    std::abs(qBlue(p[x]) - qBlue(q[x]))});
            count += d > 24;
        }
    }
    return count;
}

int flips(const QStringList& paths, int trials)
{
    std::mt19937 random(31);
    int total = 0, refused = 0, acceptedVisible = 0, acceptedSame = 0;
    for (const QString& path : paths) {
        const QByteArray original = fileBytes(path);
        const QImage reference = QImage::fromData(original).convertToFormat(QImage::Format_RGB32);
        const DamagedFiles::JpegLayout layout = DamagedFiles::jpegLayout(original);
        if (layout.scans.isEmpty())
            qFatal("%s: no scans", qPrintable(path));
        // Entropy-coded data: from the end of each scan header to its end.
        std::vector<std::pair<int, int>> ranges;
        for (int s = 0; s < layout.scans.size(); ++s) {
            const int sos = layout.scans[s];
            const int start = sos + 2 + ((quint8(original[sos + 2]) << 8) | quint8(original[sos + 3]));
            ranges.emplace_back(start, layout.scanEnds[s]);
        }
        qint64 entropyBytes = 0;
        for (const auto& r : ranges)
            entropyBytes += r.second - r.first;
        int fileRefused = 0;
        for (int t = 0; t < trials; ++t) {
            // A byte that neither is nor follows 0xFF, changed to another
            // value that is not 0xFF: markers and stuffing stay as they were.
            int at = -1;
            while (at < 0) {
                qint64 pick = std::uniform_int_distribution<qint64>(0, entropyBytes - 1)(random);
                for (const auto& r : ranges) {
                    if (pick < r.second - r.first) {
                        at = int(r.first + pick);
                        break;
                    }
                    pick -= r.second - r.first;
                }
                if (quint8(original[at]) == 0xFF || quint8(original[at - 1]) == 0xFF)
                    at = -1;
            }
            QByteArray changed = original;
            int value = quint8(original[at]);
            while (value == quint8(original[at]) || value == 0xFF)
                value = std::uniform_int_distribution<int>(0, 254)(random);
            changed[at] = char(value);
            ++total;
            const IQJpegIntegrity verdict =
                IQCheckJpegData(reinterpret_cast<const uchar*>(changed.constData()), size_t(changed.size()));
            if (verdict == IQJpegIntegrity::Damaged) {
                ++refused;
                ++fileRefused;
                continue;
            }
            const QImage decoded = QImage::fromData(changed).convertToFormat(QImage::Format_RGB32);
            // Visible: more than 64 pixels changed by more than 24 levels.
            if (changedPixels(decoded, reference) > 64)
                ++acceptedVisible;
            else
                ++acceptedSame;
        }
        std::printf("%s: %d of %d refused\n", qPrintable(QFileInfo(path).fileName()), fileRefused, trials);
    }
    std::printf("all: %d of %d refused (%.1f %%); accepted: %d visibly damaged, %d without visible change\n", refused,
                total, 100.0 * refused / std::max(total, 1), acceptedVisible, acceptedSame);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Each change makes the decoder warn; the counts are the point here.
    QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false"));
    IQPrepareImageReading();
    QStringList args = app.arguments().mid(1);
    const auto option = [&args](const QString& name, int fallback) {
        const int at = int(args.indexOf(name));
        if (at < 0 || at + 1 >= args.size())
            return fallback;
        const int value = args[at + 1].toInt();
        args.remove(at, 2);
        return value;
    };
    const int thumb = option(QStringLiteral("--thumb"), 0);
    const int repeat = option(QStringLiteral("--repeat"), 5);
    const int trials = option(QStringLiteral("--trials"), 200);
    if (args.size() >= 3 && args[0] == QLatin1String("make"))
        return make(args[1], args[2]);
    if (args.size() == 2 && args[0] == QLatin1String("read"))
        return read(args[1], thumb, repeat);
    if (args.size() >= 2 && args[0] == QLatin1String("flips"))
        return flips(args.mid(1), trials);
    std::fprintf(stderr, "usage: read_guard make OUTDIR PHOTO | read FILE [--thumb N] [--repeat R] | "
                         "flips [--trials T] FILE...\n");
    return 2;
}
