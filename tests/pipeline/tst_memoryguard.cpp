// The memory check before decoding, against the real memory figure of this
// machine: photos that need more than all of it are refused from their
// header, and large ones that fit still go through.
#include "IQAdjustingProcessor.h"
#include "IQHDREngine.h"
#include "IQHDRThread.h"
#include "IQMemoryCheck.h"
#include "StreamedPng.h"
#include "SyntheticScene.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/sysinfo.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

namespace {

// MemTotal and MemAvailable as the kernel gives them, read here without
// the code under test.
int64_t memTotalBytes()
{
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return -1;
    return int64_t(info.totalram) * int64_t(info.mem_unit);
}

int64_t procMemAvailableBytes()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    long long value = 0;
    std::string unit;
    while (meminfo >> key >> value >> unit) {
        if (key == "MemAvailable:")
            return int64_t(value) * 1024;
    }
    return -1;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// A field of /proc/self/status in bytes ("VmHWM:" the peak since the last
// resetPeak(), "VmRSS:"), or -1.
int64_t statusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0)
            return int64_t(std::stoll(line.substr(field.size()))) * 1024;
    }
    return -1;
}
bool resetPeak() { return writeFile(QStringLiteral("/proc/self/clear_refs"), "5"); }

// Runs this program as a probe of `photos` (see probe()), with a `limit` in
// a memory control group of its own at the top of the v1, else v2,
// hierarchy (only root can make one: "no group"). Empty when it failed.
QByteArray runProbe(const QStringList& photos, qint64 limit)
{
    const bool v1 = QFile::exists(QStringLiteral("/sys/fs/cgroup/memory/memory.limit_in_bytes"));
    const QString group = QStringLiteral("/sys/fs/cgroup%1/vantrel-memtest-%2")
                              .arg(QLatin1String(v1 ? "/memory" : ""))
                              .arg(QCoreApplication::applicationPid());
    if (limit > 0 && !(QDir().mkdir(group) && writeFile(group + (v1 ? "/memory.limit_in_bytes" : "/memory.max"),
                                                         QByteArray::number(limit)))) {
        QDir().rmdir(group);
        return "no group";
    }
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(),
                  QStringList{QStringLiteral("--probe"), limit > 0 ? group + "/cgroup.procs" : "-"} + photos);
    const bool ok = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
                 && process.exitCode() == 0;
    QDir().rmdir(group);
    return ok ? process.readAllStandardOutput() : QByteArray();
}

// A photo of this size needs more than all of this machine's memory under
// the program's rule, on any machine: 30000 x 30000, or larger where needed.
QSize sizeBeyondMemory(int photos)
{
    const int64_t total = memTotalBytes();
    QSize size(30000, 30000);
    while (IQPhotoMemoryNeed(size, photos) <= total)
        size *= 2;
    return size;
}

int64_t g_available = 0; // what the memory check is told

} // namespace

class TestMemoryGuard : public QObject {
    Q_OBJECT

private slots:
    void availableMemoryComesFromThisMachine()
    {
        // Other programs come and go: the kernel's figure and the check's
        // agree to within a quarter of the memory, unless a group allows less.
        IQSetAvailableMemorySource(nullptr);
        const int64_t available = IQAvailableMemory(), direct = procMemAvailableBytes(), slack = memTotalBytes() / 4;
        QVERIFY2(available >= 1 << 20 && available < direct + slack
                     && (available > direct - slack || IQCgroupMemoryAllowance() >= 0),
                 qPrintable(QStringLiteral("%1 against %2").arg(available).arg(direct)));
    }

    // A v2 tree as a container sees it (the real files are read below): the
    // smallest of every level's limit (memory.high counts, "max" is none) less
    // its use, inactive file pages not counted: 800 - (600 - 50). docker/ is
    // what a path not taken relative to the mount's root would find.
    void controlGroupLimitsOfEveryLevel()
    {
        const QString g = QStringLiteral("sys/fs/my cg/");
        const QStringList files{"proc/self/cgroup=0::/docker/abc/app.scope",
                                "proc/self/mountinfo=30 1 0:26 /docker/abc /sys/fs/my\\040cg rw - cgroup2 cgroup2 rw",
                                g + "app.scope/memory.max=max", g + "app.scope/memory.current=100",
                                g + "memory.max=1000", g + "memory.high=800", g + "memory.current=600",
                                g + "memory.stat=anon 1\ninactive_file 50\nactive_file 9",
                                g + "docker/memory.max=10", g + "docker/memory.current=0"};
        QTemporaryDir root;
        for (const QString& entry : files) {
            const QString path = root.filePath(entry.section('=', 0, 0));
            QVERIFY(QDir().mkpath(QFileInfo(path).path()) && writeFile(path, entry.section('=', 1).toUtf8()));
        }
        QCOMPARE(qint64(IQCgroupMemoryAllowance(QFile::encodeName(root.path()).constData())), qint64(250));
    }

    void unknownMemoryLetsPhotosThroughAndSaysSoOnce()
    {
        const QRegularExpression notKnown(QStringLiteral("not known"));
        QTest::ignoreMessage(QtWarningMsg, notKnown);
        QTest::failOnWarning(notKnown);
        IQSetAvailableMemorySource([] { return int64_t(-1); });
        for (int photos = 1; photos <= 3; ++photos)
            QVERIFY(IQPhotosFitInMemory(QSize(30000, 30000), photos));
        IQSetAvailableMemorySource(nullptr);
    }

    void memoryNeedFollowsThePerPixelBudget_data()
    {
        // The budget by hand: the editing page holds 76 bytes a pixel; a
        // series of n photos holds 5 n + 13 in the job, more from 13 photos.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("photos");
        QTest::addColumn<qint64>("need");
        QTest::newRow("one photo") << QSize(1000, 1000) << 1 << qint64(76000000);
        QTest::newRow("no photo counts as one") << QSize(1000, 1000) << 0 << qint64(76000000);
        QTest::newRow("thirteen photos") << QSize(1000, 1000) << 13 << qint64(78000000);
        QTest::newRow("no pixels") << QSize(0, 4912) << 1 << qint64(0);
        QTest::newRow("beyond 64 bits") << QSize(INT_MAX, INT_MAX) << 1 << std::numeric_limits<qint64>::max();
    }
    void memoryNeedFollowsThePerPixelBudget()
    {
        QFETCH(QSize, size);
        QFETCH(int, photos);
        QFETCH(qint64, need);
        QCOMPARE(qint64(IQPhotoMemoryNeed(size, photos)), need);
        // The photos fit when exactly that much is free, not a byte less.
        if (need <= 0 || need == std::numeric_limits<qint64>::max())
            return;
        g_available = need;
        IQSetAvailableMemorySource([] { return g_available; });
        const bool fitsExactly = IQPhotosFitInMemory(size, photos);
        g_available = need - 1;
        const bool fitsOneByteShort = IQPhotosFitInMemory(size, photos);
        IQSetAvailableMemorySource(nullptr);
        QVERIFY(fitsExactly);
        QVERIFY(!fitsOneByteShort);
    }

    // The budget against the measured peak of the real job and heaviest
    // editing pass, on photos large enough for the per-pixel part to outweigh
    // fixed buffers; in a real control group of 240 MB (between the need at
    // the old 48 bytes a pixel and at the measured figure), a refusal.
    void budgetCoversTheMeasuredPeak_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qint64>("groupLimit"); // 0: none
#ifndef __SANITIZE_ADDRESS__ // its red zones and quarantine are not the program's memory
        QTest::newRow("three photos of 15 MP") << QSize(4800, 3200) << qint64(0);
#endif
        QTest::newRow("three photos of 4 MP, group of 240 MB") << QSize(2400, 1600) << qint64(240 << 20);
    }
    void budgetCoversTheMeasuredPeak()
    {
        QFETCH(QSize, size);
        QFETCH(qint64, groupLimit);
        if (!groupLimit && procMemAvailableBytes() < int64_t(3) << 30)
            QSKIP("less than 3 GB available");
        SyntheticScene::BracketSpec bracket;
        bracket.size = size / 4;
        QTemporaryDir dir;
        QStringList paths;
        for (const QImage& frame : SyntheticScene::renderBracket(bracket))
            paths << SyntheticScene::writeImage(frame.scaled(size), dir.path(), QString::number(paths.size()), "jpg");
        const QByteArray out = runProbe(paths, groupLimit);
        if (out == "no group")
            QSKIP("no memory control group can be made here (root and a writable /sys/fs/cgroup are needed)");
        long long available = 0, peak = 0;
        int code = 0;
        QCOMPARE(std::sscanf(out.constData(), "available %lld code %d peak %lld", &available, &code, &peak), 3);
        QCOMPARE(code, int(groupLimit ? IQHDR_TOO_LARGE : IQHDR_OK));
        const int64_t need = IQPhotoMemoryNeed(size, int(paths.size()));
        QVERIFY2(groupLimit ? available >= 0 && available <= groupLimit : peak <= need && need < 2 * peak,
                 qPrintable(QStringLiteral("%1, need %2").arg(QString::fromLatin1(out.trimmed())).arg(need)));
    }

    void streamedPngDecodesToBlack_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QSize>("size");
        QTest::newRow("1-bit grey, odd width") << int(StreamedPng::Kind::Grey1) << QSize(301, 7);
        QTest::newRow("8-bit grey") << int(StreamedPng::Kind::Grey8) << QSize(1000, 3);
        QTest::newRow("RGB, rows longer than a repeat") << int(StreamedPng::Kind::Rgb8) << QSize(900, 40);
        QTest::newRow("one pixel") << int(StreamedPng::Kind::Rgb8) << QSize(1, 1);
    }
    void streamedPngDecodesToBlack()
    {
        // The huge files below are only meaningful if such a file decodes
        // in full when nothing stops it.
        QFETCH(int, kind);
        QFETCH(QSize, size);
        QTemporaryDir dir;
        const QString path = StreamedPng::writeBlack(size, StreamedPng::Kind(kind), dir.path(), QStringLiteral("b.png"));
        QImage image;
        QVERIFY(image.load(path));
        QCOMPARE(image.size(), size);
        image = image.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                QCOMPARE(image.pixel(x, y), qRgb(0, 0, 0));
    }

    void photoBeyondMemoryRefusedBeforeDecoding_data()
    {
        QTest::addColumn<bool>("series");
        QTest::newRow("alone") << false;
        QTest::newRow("one of three") << true;
    }
    void photoBeyondMemoryRefusedBeforeDecoding()
    {
        // A complete, valid PNG: without the check it decodes (for 18 s and
        // gigabytes); with the real memory figure it is refused from its header.
        QFETCH(bool, series);
        IQSetAvailableMemorySource(nullptr);
        QTemporaryDir dir;
        const QSize huge = sizeBeyondMemory(series ? 3 : 1);
        QVERIFY(IQPhotoMemoryNeed(huge, series ? 3 : 1) > memTotalBytes());
        QStringList paths{StreamedPng::writeBlack(huge, StreamedPng::Kind::Grey1, dir.path(), QStringLiteral("huge.png"))};
        if (series) {
            // Between two ordinary photos.
            const QList<QImage> frames = SyntheticScene::renderBracket(SyntheticScene::BracketSpec());
            paths.prepend(SyntheticScene::writeImage(frames[0], dir.path(), QStringLiteral("a"), "jpg"));
            paths.append(SyntheticScene::writeImage(frames[2], dir.path(), QStringLiteral("c"), "jpg"));
        }
        const bool measured = resetPeak();
        const int64_t before = statusBytes("VmHWM:");
        QList<QImage> sources;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(IQHDREngine::instance()->load(paths, sources), int(IQHDR_TOO_LARGE));
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(sources.isEmpty());
        if (measured) {
            const int64_t grown = statusBytes("VmHWM:") - before;
            QVERIFY2(grown < 50 * 1024 * 1024, qPrintable(QString::number(grown)));
        }
    }

    void largePhotoStillAcceptedWhereMemoryAllows()
    {
        // 12000 x 8000 (96 MP) goes through on a computer with 8 GB free.
        IQSetAvailableMemorySource(nullptr);
        if (procMemAvailableBytes() < int64_t(8) * 1024 * 1024 * 1024)
            QSKIP("less than 8 GB available");
        const QSize size(12000, 8000);
        QVERIFY(IQPhotosFitInMemory(size, 1));
        QVERIFY(IQPhotosFitInMemory(size, 3));
        QImage grey(size, QImage::Format_Grayscale8);
        for (int y = 0; y < size.height(); ++y)
            memset(grey.scanLine(y), y * 255 / size.height(), size_t(size.width()));
        QTemporaryDir dir;
        const QString path = SyntheticScene::writeImage(grey, dir.path(), QStringLiteral("big"), "jpg", 80);
        QList<QImage> sources;
        QCOMPARE(IQHDREngine::instance()->load({path}, sources), int(IQHDR_OK));
        QCOMPARE(sources.size(), 1);
        QCOMPARE(sources.first().size(), size);
    }
};

// The child of runProbe: joins the group and prints the memory available,
// the code of the HDR job and the peak memory above the start of the job and
// the editing page's heaviest pass (the edge-preserving preset, every tone
// box, full denoise, sharpening, blur and vignette).
int probe(const QStringList& args)
{
    if (args.at(2) != QLatin1String("-") && !writeFile(args.at(2), "0"))
        return 125;
    const int64_t available = IQAvailableMemory(), start = statusBytes("VmRSS:");
    resetPeak();
    int code = -100;
    QImage before, after; // both kept, as the editing page does
    IQHDRThread job(IQHDREngine::instance(), args.mid(3));
    QObject::connect(&job, &IQHDRThread::threadFinished,
                     [&](QImage b, QImage a, int c) { before = b, after = a, code = c; });
    job.run();
    IQProcessParams p;
    p.setPreset(7);
    p.tone.equalizeRounded = p.tone.localGamma = p.tone.clahe = true;
    p.denoise.luminance = p.denoise.chrominance = 100;
    p.adjust.sharpness = p.adjust.blur = p.adjust.vignette = 100;
    if (code == IQHDR_OK && IQAdjustingProcessor(after).processWith(p).isNull())
        code = -100;
    std::printf("available %lld code %d peak %lld\n", (long long)available, code,
                (long long)(statusBytes("VmHWM:") - start));
    return 0;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestMemoryGuard test;
    return argc > 3 && !std::strcmp(argv[1], "--probe") ? probe(app.arguments()) : QTest::qExec(&test, argc, argv);
}
#include "tst_memoryguard.moc"
