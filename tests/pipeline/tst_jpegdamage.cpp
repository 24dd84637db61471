// The check of JPEG data against libjpeg's real decoding of damaged and
// oddly-formed files, whatever logging rules or message handlers are set.
#include "DamagedFiles.h"
#include "IQHDREngine.h"
#include "IQImageReadGuard.h"
#include "IQJpegCheck.h"
#include "SyntheticScene.h"
#include "TestPaths.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

using namespace DamagedFiles;

namespace {

void swallowEverything(QtMsgType, const QMessageLogContext&, const QString&) {}

struct SequentialBuffer : QBuffer {
    using QBuffer::QBuffer;
    bool isSequential() const override { return true; }
};

class Engine : public IQHDREngine {
public:
    Engine() = default;
};

QByteArray photoJpeg(bool progressive)
{
    const SyntheticScene::RadianceScene scene(QSize(200, 150), 3);
    return jpegBytes(SyntheticScene::renderFrame(scene, QSize(640, 424), 0.7), progressive);
}

// What some programs leave after the end marker, a second start marker
// among it.
const char kTrailing[] = "\x00\x00 trailing \xFF\xD8\xFF\xE0 junk";

QByteArray cut(const QByteArray& bytes, double fraction)
{
    return bytes.left(qsizetype(bytes.size() * fraction));
}

// Cuts the file $1 short at random moments, then writes it back in place
// or puts a copy over it, at times with bytes after the end.
const char kChangeFile[] = R"sh(cd "$(dirname "$1")" && cp "$1" whole && cp whole grown
printf 'junk\377\330\377\340' >> grown; files=(whole grown); size=$(stat -c %s whole)
until [ -e stop ] || ((SECONDS > 20)); do
  truncate -s $(((RANDOM << 15 | RANDOM) % size)) "$1"; sleep 0.00$((RANDOM % 4))
  f=${files[RANDOM % 2]}
  if ((RANDOM % 2)); then cp $f next && mv next "$1"; else cat $f > "$1"; fi; sleep 0.00$((RANDOM % 8))
done)sh";

// How warnings are routed while a photo is read.
enum class Logging { AsStarted, JpegWarningsOff, AllWarningsOff, OtherMessageHandler };

class LoggingSetup {
public:
    explicit LoggingSetup(Logging logging) : m_logging(logging)
    {
        IQPrepareImageReading();
        if (logging == Logging::JpegWarningsOff)
            QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.jpeg.warning=false"));
        else if (logging == Logging::AllWarningsOff)
            QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false"));
        else if (logging == Logging::OtherMessageHandler)
            m_previous = qInstallMessageHandler(swallowEverything);
    }
    ~LoggingSetup()
    {
        if (m_logging == Logging::OtherMessageHandler)
            qInstallMessageHandler(m_previous);
        else
            QLoggingCategory::setFilterRules(QString());
    }

private:
    Logging m_logging;
    QtMessageHandler m_previous = nullptr;
};

const char* const kLoggingNames[] = {"as started", "JPEG warnings off", "all warnings off", "another message handler"};

} // namespace

class TestJpegDamage : public QObject {
    Q_OBJECT

private slots:
    void jpegVerdictWhateverTheLogging_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("suffix");
        for (const bool progressive : {false, true}) {
            const QByteArray whole = photoJpeg(progressive);
            const char* kind = progressive ? "progressive" : "baseline";
            for (const double fraction : {0.3, 0.7, 0.99})
                QTest::addRow("%s cut at %d%%", kind, int(fraction * 100)) << cut(whole, fraction) << true << "jpg";
            QTest::addRow("%s with corrupt entropy data", kind) << withCorruptEntropyData(whole) << true << "jpg";
            QTest::addRow("%s whole", kind) << whole << false << "jpg";
            QTest::addRow("%s with bytes after the end", kind)
                << whole + QByteArray(kTrailing, sizeof kTrailing - 1) << false << "jpg";
            QTest::addRow("%s with stray bytes between segments", kind)
                << withStrayBytesBeforeScan(whole, 3) << false << "jpg";
            // Every scan complete: no pixel is lost with the end marker.
            const int end = jpegLayout(whole).end;
            QTest::addRow("%s without its end marker", kind) << whole.left(end) << false << "jpg";
            QTest::addRow("%s with stray bytes before the end marker", kind)
                << whole.left(end) + QByteArray(16, '\0') + whole.mid(end) << true << "jpg";
        }
        // Real camera photos, when the shared folder is there (not again in
        // the child processes of the logging rules).
        const QString shared = qEnvironmentVariableIsSet("VANTREL_EXPECT_JPEG_WARNINGS_OFF") ? "" : sharedTestDataDir();
        for (const char* name : {"homedeck_hall_5d3_3exp/group_14.jpg", "homedeck_kitchen_em1_5exp/group_1.jpg"}) {
            QFile photo(shared + '/' + name);
            if (!shared.isEmpty() && photo.open(QIODevice::ReadOnly))
                QTest::addRow("real photo %s", name) << photo.readAll() << false << "jpg";
        }
        // libjpeg's progression: the first bits of DC (scan 0) and of the AC
        // bands (1-4), a luma refinement (5), then the last bits of DC (6),
        // of Cr (7), of Cb (8) and of the luma (9).
        const QByteArray progressive = photoJpeg(true);
        const JpegLayout layout = jpegLayout(progressive);
        QCOMPARE(layout.scans.size(), 10);
        QTest::newRow("progressive with a scan missing") << withoutScan(progressive, 1) << true << "jpg";
        QTest::newRow("progressive without its last scan") << withoutScan(progressive, 9) << true << "jpg";
        QTest::newRow("progressive without its DC refinement") << withoutScan(progressive, 6) << true << "jpg";
        QTest::newRow("progressive, its first scan only")
            << progressive.left(layout.scans[1]) + "\xFF\xD9" << true << "jpg";
        QTest::newRow("progressive cut between scans") << progressive.left(layout.scans[7]) << true << "jpg";
        QTest::newRow("progressive with stray bytes between scans")
            << QByteArray(progressive).insert(layout.scans[4], QByteArray(3, '\0')) << true << "jpg";
        const QImage colours = SyntheticScene::noiseImage(QSize(96, 64), 4);
        const QByteArray componentScans = jpegWithComponentScans(colours);
        QTest::newRow("a scan per component") << componentScans << false << "jpg";
        QTest::newRow("a scan per component, the last missing") << withoutScan(componentScans, 2) << true << "jpg";
        // Arithmetic coding may spend less than a bit on a block, and takes
        // zeros where its data ends.
        QImage flat(1024, 1024, QImage::Format_RGB32);
        flat.fill(qRgb(90, 120, 150));
        QTest::newRow("arithmetic coding, flat") << jpegWithArithmeticCoding(flat) << false << "jpg";
        QTest::newRow("arithmetic coding, cut") << cut(jpegWithArithmeticCoding(colours), 0.8) << true << "jpg";
        // Huffman coding's least: a bit a block, in the DC scan of a flat picture.
        QTest::newRow("flat, a scan per coefficient") << jpegWithManyScans(flat, 0) << false << "jpg";
        // Valid, but so many scans are only ever written to make a decoder
        // spin; a few hundred are let through.
        const QImage small = SyntheticScene::noiseImage(QSize(64, 48), 9);
        const QByteArray manyScans = jpegWithManyScans(small, 5);
        const QByteArray tooManyScans = jpegWithManyScans(small, 8);
        QCOMPARE(jpegLayout(manyScans).scans.size(), 384);
        QCOMPARE(jpegLayout(tooManyScans).scans.size(), 576);
        QTest::newRow("384 scans") << manyScans << false << "jpg";
        QTest::newRow("576 scans") << tooManyScans << true << "jpg";
        const QByteArray baseline = photoJpeg(false);
        // Qt decodes it to the original's pixels (damagedPhotoEndsTheJob).
        const QByteArray zeroed = withZeroedScanParameters(baseline);
        QVERIFY(zeroed.size() == baseline.size() && zeroed != baseline);
        QTest::newRow("baseline with zeroed scan parameters") << zeroed << false << "jpg";
        QTest::newRow("JPEG named .png, cut at 70%") << cut(baseline, 0.7) << true << "png";
        QTest::newRow("stray byte after the start marker, cut") << cut(baseline, 0.7).insert(2, '\0') << true << "jpg";

        const QImage scene = SyntheticScene::noiseImage(QSize(320, 240), 5);
        const QByteArray restarts = jpegWithRestarts(scene, 2);
        QVERIFY(jpegLayout(restarts).restarts.size() >= 6);
        QTest::newRow("restart markers, whole") << restarts << false << "jpg";
        QTest::newRow("a restart marker lost") << withoutRestartMarker(restarts, 3) << true << "jpg";
        QTest::newRow("the last restart marker lost")
            << withoutRestartMarker(restarts, int(jpegLayout(restarts).restarts.size()) - 1) << true << "jpg";
        QTest::newRow("a restart marker out of order") << withRenumberedRestartMarker(restarts, 2) << true << "jpg";
    }
    void jpegVerdictWhateverTheLogging()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, refused);
        QFETCH(QString, suffix);
        // A child process started with logging rules in its environment or
        // configuration checks that the rules really are in force there.
        if (qEnvironmentVariableIsSet("VANTREL_EXPECT_JPEG_WARNINGS_OFF"))
            QVERIFY(!QLoggingCategory("qt.gui.imageio.jpeg").isWarningEnabled());
        QTemporaryDir dir;
        const QString path = writeBytes(bytes, dir.path(), QStringLiteral("photo.") + suffix);
        // What Qt alone makes of the file: the pixels an accepted read keeps.
        const QImage plain = refused ? QImage() : QImage::fromData(bytes);
        for (const Logging logging :
             {Logging::AsStarted, Logging::JpegWarningsOff, Logging::AllWarningsOff, Logging::OtherMessageHandler}) {
            const LoggingSetup setup(logging);
            const char* how = kLoggingNames[int(logging)];
            QImageReader reader(path);
            bool damaged = !refused;
            const QImage image = IQReadImageChecked(reader, &damaged);
            QVERIFY2(damaged == refused, how);
            QVERIFY2(image.isNull() == refused, how);
            if (!refused) {
                QVERIFY(!plain.isNull());
                QVERIFY2(image == plain, how);
            }
            // The same through a name without its suffix, which the reader
            // completes, and through a device instead of a file name.
            if (suffix == QLatin1String("jpg")) {
                QImageReader bare(path.chopped(4));
                QVERIFY2(IQReadImageChecked(bare).isNull() == refused, how);
            }
            QBuffer buffer(&bytes);
            QImageReader fromDevice(&buffer);
            QVERIFY2(IQReadImageChecked(fromDevice).isNull() == refused, how);
        }
        // A sequential device is read unchecked, as Qt reads it.
        SequentialBuffer stream(&bytes), again(&bytes);
        QImageReader fromStream(&stream), plainStream(&again);
        QVERIFY(IQReadImageChecked(fromStream) == plainStream.read());
    }

    void malformedBytesGetAVerdict_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("verdict");
        const int notJpeg = int(IQJpegIntegrity::NotJpeg);
        const int damaged = int(IQJpegIntegrity::Damaged);
        const QByteArray whole = photoJpeg(false);
        const JpegLayout layout = jpegLayout(whole);
        QVERIFY(!layout.scans.isEmpty());
        QTest::newRow("nothing") << QByteArray() << notJpeg;
        QTest::newRow("a PNG") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << notJpeg;
        QTest::newRow("start marker alone") << QByteArray("\xFF\xD8", 2) << damaged;
        QTest::newRow("start marker and a marker byte") << QByteArray("\xFF\xD8\xFF", 3) << damaged;
        QTest::newRow("start then end") << QByteArray("\xFF\xD8\xFF\xD9", 4) << damaged;
        QTest::newRow("start then text") << QByteArray("\xFF\xD8\xFF\xE0 this is not a picture") << damaged;
        QTest::newRow("headers only") << whole.left(layout.scans.first()) << damaged;
        QTest::newRow("headers and the end marker") << whole.left(layout.scans.first()) + "\xFF\xD9" << damaged;
        QTest::newRow("scan header cut") << whole.left(layout.scans.first() + 6) << damaged;
        // A segment length running past the end of the file.
        QByteArray longSegment = whole.left(2) + QByteArray("\xFF\xE1\xFF\xF0", 4) + QByteArray(100, 'x');
        QTest::newRow("segment longer than the file") << longSegment << damaged;
        // Seeded noise after a valid header set: whatever libjpeg makes of
        // it, the check ends with a verdict.
        QByteArray noise = whole.left(layout.scans.first() + 14);
        quint32 state = 12345;
        for (int i = 0; i < 20000; ++i) {
            state = state * 1664525u + 1013904223u;
            noise.append(char(state >> 24));
        }
        QTest::newRow("noise for scan data") << noise << damaged;
    }
    void malformedBytesGetAVerdict()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, verdict);
        QString reason;
        const IQJpegIntegrity result =
            IQCheckJpegData(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()), &reason);
        QCOMPARE(int(result), verdict);
        if (result == IQJpegIntegrity::Damaged)
            QVERIFY(!reason.isEmpty());
    }

    void loggingRulesFromOutsideTheProgram_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("rules");
        QTest::newRow("QT_LOGGING_RULES, JPEG category") << "QT_LOGGING_RULES" << "qt.gui.imageio.jpeg.warning=false";
        QTest::newRow("QT_LOGGING_RULES, every warning") << "QT_LOGGING_RULES" << "*.warning=false";
        QTest::newRow("the user's qtlogging.ini") << "XDG_CONFIG_HOME" << "*.warning=false";
    }
    void loggingRulesFromOutsideTheProgram()
    {
        QFETCH(QString, variable);
        QFETCH(QString, rules);
        QTemporaryDir config;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        if (variable == QLatin1String("XDG_CONFIG_HOME")) {
            QVERIFY(QDir(config.path()).mkpath(QStringLiteral("QtProject")));
            writeBytes("[Rules]\n" + rules.toUtf8() + "\n", config.filePath(QStringLiteral("QtProject")),
                                     QStringLiteral("qtlogging.ini"));
            environment.insert(variable, config.path());
        } else {
            environment.insert(variable, rules);
        }
        environment.insert(QStringLiteral("VANTREL_EXPECT_JPEG_WARNINGS_OFF"), QStringLiteral("1"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("jpegVerdictWhateverTheLogging")});
        QVERIFY(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("Totals:") && !output.contains("FAIL!"), output.constData());
    }

    void hostileFilesAreRefusedCheaply_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid"); // Qt alone decodes every scan of it
        const QImage small = SyntheticScene::noiseImage(QSize(256, 192), 7);
        for (const bool progressive : {false, true})
            QTest::addRow("claims 20000 x 20000%s", progressive ? ", progressive" : "")
                << withClaimedSize(jpegBytes(small, progressive), 20000, 20000) << false;
        QTest::newRow("claims 20000 x 20000, arithmetic coding, cut")
            << cut(withClaimedSize(jpegWithArithmeticCoding(small), 20000, 20000), 0.8) << false;
        QTest::newRow("576 scans of 1 MP")
            << jpegWithManyScans(SyntheticScene::noiseImage(QSize(1280, 800), 8), 8) << true;
    }
    void hostileFilesAreRefusedCheaply()
    {
        // Refused before Qt allocates the picture the header claims or
        // decodes every scan beside a check that has stopped.
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QTemporaryDir dir;
        QImageReader reader(writeBytes(bytes, dir.path(), QStringLiteral("hostile.jpg")));
        rusage before{}, after{};
        QElapsedTimer timer;
        getrusage(RUSAGE_SELF, &before);
        timer.start();
        QVERIFY(IQReadImageChecked(reader).isNull());
        const qint64 readMs = timer.restart();
        getrusage(RUSAGE_SELF, &after);
        QVERIFY2(readMs < 500 && after.ru_maxrss - before.ru_maxrss < 300 * 1024, qPrintable(QString::number(readMs)));
        QVERIFY(!valid || (!QImage::fromData(bytes).isNull() && readMs * 4 < timer.elapsed()));
    }

    void changingPhotoGivesADocumentedResult()
    {
        // While another process cuts, rewrites, grows and replaces the
        // photo, every read ends in the photo's own pixels or a refusal.
        QTemporaryDir dir;
        const QByteArray jpeg = jpegBytes(SyntheticScene::noiseImage(QSize(1200, 900), 3), true);
        const QString path = writeBytes(jpeg, dir.path(), QStringLiteral("photo.jpg"));
        const QImage expected = QImage::fromData(jpeg);
        QProcess other;
        other.start(QStringLiteral("bash"), {QStringLiteral("-c"), QString::fromLatin1(kChangeFile), "bash", path});
        QVERIFY(other.waitForStarted());
        int outcomes[2] = {}; // refusals, the photo's pixels
        for (const QDeadlineTimer end(1000); !end.hasExpired();) {
            const QImage read = IQHDREngine::readPhoto(path);
            QVERIFY2(read.isNull() || read == expected, "a read returned other pixels than the photo's");
            ++outcomes[!read.isNull()];
        }
        writeBytes(QByteArray(), dir.path(), QStringLiteral("stop"));
        QVERIFY(other.waitForFinished(30000) && other.exitCode() == 0);
        QVERIFY(outcomes[0] > 0 && outcomes[1] > 0);
    }

    void damagedPhotoEndsTheJob_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("zeroedScanParameters");
        QTest::addColumn<int>("code");
        QTest::newRow("alone, cut") << 1 << false << int(IQHDR_READ_FAILED);
        QTest::newRow("in a series, cut") << 3 << false << int(IQHDR_READ_FAILED);
        QTest::newRow("alone, zeroed scan parameters") << 1 << true << int(IQHDR_OK);
        QTest::newRow("in a series, zeroed scan parameters") << 3 << true << int(IQHDR_OK);
    }
    void damagedPhotoEndsTheJob()
    {
        // Through the engine: as started, and with every warning filtered
        // out and another message handler installed.
        QFETCH(int, count);
        QFETCH(bool, zeroedScanParameters);
        QFETCH(int, code);
        QTemporaryDir dir;
        const QList<QImage> frames = SyntheticScene::renderBracket(SyntheticScene::BracketSpec());
        QStringList paths;
        QList<QImage> expected;
        for (int i = 0; i < count; ++i) {
            QByteArray bytes = jpegBytes(frames[i], false);
            expected << QImage::fromData(bytes);
            if (i == count / 2)
                bytes = zeroedScanParameters ? withZeroedScanParameters(bytes) : cut(bytes, 0.5);
            paths << writeBytes(bytes, dir.path(), QStringLiteral("f%1.jpg").arg(i));
        }
        for (const bool quiet : {false, true}) {
            if (quiet)
                QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false"));
            const LoggingSetup handler(quiet ? Logging::OtherMessageHandler : Logging::AsStarted);
            Engine engine;
            QList<QImage> sources;
            const int result = engine.load(paths, sources);
            QLoggingCategory::setFilterRules(QString());
            QCOMPARE(result, code);
            if (code != int(IQHDR_OK)) {
                QCOMPARE(int(sources.size()), count / 2);
                continue;
            }
            QCOMPARE(int(sources.size()), count);
            // A series hands over the pictures as read; a single photo its
            // 24-bit copy.
            for (int i = 0; i < count; ++i)
                QCOMPARE(sources[i].convertToFormat(QImage::Format_RGB888),
                         expected[i].convertToFormat(QImage::Format_RGB888));
        }
    }
};

QTEST_GUILESS_MAIN(TestJpegDamage)
#include "tst_jpegdamage.moc"
