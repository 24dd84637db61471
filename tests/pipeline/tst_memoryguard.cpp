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
#include <cstdlib>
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

// Peak resident memory from a chosen moment on: the kernel's high-water
// mark is reset through /proc/self/clear_refs.
struct PeakMemory {
    bool reset()
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    }
    static int64_t peakBytes(const std::string& field = "VmHWM:")
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind(field, 0) == 0)
                return int64_t(std::stoll(line.substr(field.size()))) * 1024;
        }
        return -1;
    }
};

// Runs this test program as a probe of `photos` (see probe()), with a
// `limit` in a memory control group of its own made at the top of the v1,
// else v2, hierarchy (only root can: "no group"). Empty when it failed.
QByteArray runProbe(const QStringList& photos, qint64 limit)
{
    const bool v1 = QFile::exists(QStringLiteral("/sys/fs/cgroup/memory/memory.limit_in_bytes"));
    const QString group = QStringLiteral("/sys/fs/cgroup%1/vantrel-memtest-%2")
                              .arg(QLatin1String(v1 ? "/memory" : ""))
                              .arg(QCoreApplication::applicationPid());
    QFile limitFile(group + QLatin1String(v1 ? "/memory.limit_in_bytes" : "/memory.max"));
    if (limit > 0 && !(QDir().mkdir(group) && limitFile.open(QIODevice::WriteOnly)
                       && limitFile.write(QByteArray::number(limit)) > 0 && limitFile.flush())) {
        QDir().rmdir(group);
        return "no group";
    }
    QProcess process;
    const QString procs = limit > 0 ? group + QStringLiteral("/cgroup.procs") : QStringLiteral("-");
    process.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--probe"), procs} + photos);
    const bool ok = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
                 && process.exitCode() == 0;
    if (limit > 0)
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

QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;
void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg)
        g_messages << message;
    g_previousHandler(type, context, message);
}

int64_t unknownMemory() { return -1; }

int64_t g_available = 0;
int64_t injectedMemory() { return g_available; }

class Engine : public IQHDREngine {
public:
    Engine() = default;
};

} // namespace

class TestMemoryGuard : public QObject {
    Q_OBJECT

private slots:
    void availableMemoryComesFromThisMachine()
    {
        // No replacement: the figure comes from the kernel.
        IQSetAvailableMemorySource(nullptr);
        const int64_t available = IQAvailableMemory();
        const int64_t total = memTotalBytes();
        QVERIFY(total > 0);
        QVERIFY2(available >= 1024 * 1024 && available <= total,
                 qPrintable(QStringLiteral("%1 of %2 bytes").arg(available).arg(total)));
        // Other programs come and go; the two readings agree to within a
        // quarter of the memory.
        const int64_t direct = procMemAvailableBytes();
        QVERIFY(direct > 0);
        QVERIFY2(std::llabs(available - direct) < total / 4,
                 qPrintable(QStringLiteral("%1 against %2").arg(available).arg(direct)));
    }

    // A v2 tree as a container sees it (the real files are read below): the
    // smallest of every level's limit (memory.high counts, "max" is none) less
    // its use, inactive file pages not counted: 800 - (600 - 50).
    void controlGroupLimitsOfEveryLevel()
    {
        const QString g = QStringLiteral("sys/fs/my cg/");
        const QStringList files{"proc/self/cgroup=0::/docker/abc/app.scope",
                                "proc/self/mountinfo=30 1 0:26 /docker/abc /sys/fs/my\\040cg rw - cgroup2 cgroup2 rw",
                                g + "app.scope/memory.max=max", g + "app.scope/memory.current=100",
                                g + "memory.max=1000", g + "memory.high=800", g + "memory.current=600",
                                g + "memory.stat=anon 1\ninactive_file 50\nactive_file 9"};
        QTemporaryDir root;
        for (const QString& entry : files) {
            const QString path = root.filePath(entry.section(QLatin1Char('='), 0, 0));
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(entry.section(QLatin1Char('='), 1).toUtf8());
        }
        QCOMPARE(qint64(IQCgroupMemoryAllowance(QFile::encodeName(root.path()).constData())), qint64(250));
    }

    void unknownMemoryLetsPhotosThroughAndSaysSoOnce()
    {
        g_messages.clear();
        g_previousHandler = qInstallMessageHandler(capture);
        IQSetAvailableMemorySource(unknownMemory);
        QList<bool> fits;
        for (int i = 0; i < 3; ++i)
            fits << IQPhotosFitInMemory(QSize(30000, 30000), 1 + i);
        IQSetAvailableMemorySource(nullptr);
        qInstallMessageHandler(g_previousHandler);
        QCOMPARE(fits, QList<bool>({true, true, true}));
        QCOMPARE(int(g_messages.filter(QStringLiteral("not known")).size()), 1);
    }

    void memoryNeedFollowsThePerPixelBudget_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("photos");
        QTest::addColumn<qint64>("need"); // -1: whatever the budget says
        QTest::newRow("one photo") << QSize(1000, 1000) << 1 << qint64(-1);
        QTest::newRow("no photo counts as one") << QSize(1000, 1000) << 0 << qint64(-1);
        QTest::newRow("no pixels") << QSize(0, 4912) << 1 << qint64(0);
        QTest::newRow("beyond 64 bits") << QSize(INT_MAX, INT_MAX) << 1 << std::numeric_limits<qint64>::max();
    }
    void memoryNeedFollowsThePerPixelBudget()
    {
        QFETCH(QSize, size);
        QFETCH(int, photos);
        QFETCH(qint64, need);
        if (need >= 0) {
            QCOMPARE(qint64(IQPhotoMemoryNeed(size, photos)), need);
            return;
        }
        need = IQPhotoMemoryNeed(size, photos);
        QVERIFY(need >= IQPhotoMemoryNeed(size, 1));
        // The photos fit when exactly that much is free, not a byte less.
        g_available = need;
        IQSetAvailableMemorySource(injectedMemory);
        const bool fitsExactly = IQPhotosFitInMemory(size, photos);
        g_available = need - 1;
        const bool fitsOneByteShort = IQPhotosFitInMemory(size, photos);
        IQSetAvailableMemorySource(nullptr);
        QVERIFY(fitsExactly);
        QVERIFY(!fitsOneByteShort);
    }

    // The budget against the measured peak of the real job and heaviest
    // editing pass, on photos large enough for the per-pixel part to outweigh
    // buffers of a fixed size; under a real control group limit, a refusal.
    void budgetCoversTheMeasuredPeak_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qint64>("groupLimit"); // 0: none
#ifndef __SANITIZE_ADDRESS__ // its red zones and quarantine are not the program's memory
        QTest::newRow("three photos of 15 MP") << QSize(4800, 3200) << qint64(0);
#endif
        // Between the need at the old 48 bytes a pixel and at the measured figure.
        QTest::newRow("three photos of 4 MP, group of 240 MB") << QSize(2400, 1600) << qint64(240) * 1024 * 1024;
    }
    void budgetCoversTheMeasuredPeak()
    {
        QFETCH(QSize, size);
        QFETCH(qint64, groupLimit);
        if (groupLimit == 0 && procMemAvailableBytes() < int64_t(3) << 30)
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
        if (groupLimit > 0) {
            QVERIFY2(available >= 0 && available <= groupLimit, out.constData());
            QCOMPARE(code, int(IQHDR_TOO_LARGE));
            return;
        }
        QCOMPARE(code, int(IQHDR_OK));
        const int64_t need = IQPhotoMemoryNeed(size, int(paths.size()));
        QVERIFY2(peak > 0 && peak <= need && need < 2 * peak,
                 qPrintable(QStringLiteral("peak %1 MB, budget %2 MB").arg(peak >> 20).arg(need >> 20)));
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
        PeakMemory peak;
        const bool measured = peak.reset();
        const int64_t before = PeakMemory::peakBytes();
        Engine engine;
        QList<QImage> sources;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(engine.load(paths, sources), int(IQHDR_TOO_LARGE));
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(sources.isEmpty());
        if (measured) {
            const int64_t grown = PeakMemory::peakBytes() - before;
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
        Engine engine;
        QList<QImage> sources;
        QCOMPARE(engine.load({path}, sources), int(IQHDR_OK));
        QCOMPARE(sources.size(), 1);
        QCOMPARE(sources.first().size(), size);
    }
};

// The child of runProbe: moves into the control group, prints the memory
// available, runs the HDR job and the editing page's heaviest pass (the
// edge-preserving preset with every tone box, full denoise, sharpening, blur
// and vignette) and prints the job's code and the peak memory above the start.
int probe(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QFile procs(app.arguments().at(2));
    if (procs.fileName() != QLatin1String("-")
        && !(procs.open(QIODevice::WriteOnly) && procs.write("0") == 1 && procs.flush()))
        return 125;
    const int64_t available = IQAvailableMemory();
    const int64_t start = PeakMemory::peakBytes("VmRSS:");
    PeakMemory().reset();
    int code = -100;
    QImage before, after, result; // all three kept, as the editing page does
    IQHDRThread job(IQHDREngine::instance(), app.arguments().mid(3));
    QObject::connect(&job, &IQHDRThread::threadFinished,
                     [&](QImage b, QImage a, int c) { before = b, after = a, code = c; });
    job.run();
    if (code == IQHDR_OK) {
        IQProcessParams p;
        p.setPreset(7);
        p.tone.equalizeRounded = p.tone.localGamma = p.tone.clahe = true;
        p.denoise.luminance = p.denoise.chrominance = 100;
        p.adjust.sharpness = p.adjust.blur = p.adjust.vignette = 100;
        result = IQAdjustingProcessor(after).processWith(p);
        code = result.isNull() ? -100 : code;
    }
    std::printf("available %lld code %d peak %lld\n", (long long)available, code,
                (long long)(PeakMemory::peakBytes() - start));
    return 0;
}

int main(int argc, char** argv)
{
    if (argc > 3 && std::strcmp(argv[1], "--probe") == 0)
        return probe(argc, argv);
    QCoreApplication app(argc, argv);
    TestMemoryGuard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_memoryguard.moc"
