// memory_peak IN1 [IN2 ...] [--presets all|none|N,M,...] [--screen WxH]
// The memory the program needs for a photo, per pixel, measured on the real
// program: the main window (offscreen) runs the HDR job behind its waiting
// dialog and hands the picture to the editing page; the page then applies
// the effect presets one after another as a user picks them (default all,
// in list order), then the edge-preserving preset with every tone box ticked
// and the denoise, sharpening, blur and vignette rows at 100, shows the
// comparison pane and saves the picture as JPEG.
// Peak resident memory (VmHWM, reset through /proc/self/clear_refs) is taken
// above the resident memory just before the job, for the job and for each
// preset, and divided by the pixels of the largest photo. The memory check's
// budget is set from these figures. The last line printed is one JSON object.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QtPlugin>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "IQAdjustingFrame.h"
#include "IQEffectPresets.h"
#include "IQSettings.h"
#include "MainWindow.h"

// Camera RAW files, as in the program.
Q_IMPORT_PLUGIN(QRawPlugin)

namespace {

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS"), or -1.
int64_t statusBytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(key) + ':';
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return int64_t(std::stoll(line.substr(prefix.size()))) * 1024;
    }
    return -1;
}

// Sets the high-water mark back to the resident memory of now.
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Serves the event loop until `done` holds or `ms` have passed.
template <typename Done>
bool serveUntil(Done done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

int usage()
{
    std::fprintf(stderr, "usage: memory_peak IN1 [IN2 ...] [--presets all|none|N,M,...] [--screen WxH]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList inputs;
    QString presets = QStringLiteral("all");
    QSize screen(1920, 1080);
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--presets") && i + 1 < args.size()) {
            presets = args[++i];
        } else if (args[i] == QLatin1String("--screen") && i + 1 < args.size()) {
            const QStringList wh = args[++i].split(QLatin1Char('x'));
            if (wh.size() != 2)
                return usage();
            screen = QSize(wh[0].toInt(), wh[1].toInt());
        } else if (args[i].startsWith(QLatin1String("--"))) {
            return usage();
        } else {
            inputs << QFileInfo(args[i]).absoluteFilePath();
        }
    }
    if (inputs.isEmpty() || screen.isEmpty())
        return usage();
    QList<int> rows;
    const int presetCount = int(iqEffectEntries().size());
    if (presets == QLatin1String("all")) {
        for (int r = 1; r < presetCount; ++r)
            rows << r;
    } else if (presets != QLatin1String("none")) {
        for (const QString& p : presets.split(QLatin1Char(','))) {
            bool ok = false;
            const int r = p.toInt(&ok);
            if (!ok || r < 0 || r >= presetCount)
                return usage();
            rows << r;
        }
    }
    int64_t pixels = 0;
    for (const QString& path : inputs) {
        const QSize size = QImageReader(path).size();
        pixels = std::max(pixels, int64_t(size.width()) * size.height());
    }
    if (pixels <= 0) {
        std::fprintf(stderr, "memory_peak: the size of the photos is not known\n");
        return 1;
    }

    // A user of its own: settings, working folder and an update feed that
    // answers at once with a refused connection.
    QTemporaryDir root;
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toUtf8());
    QDir::setCurrent(root.path());
    QSettings(QStringLiteral("Settings.ini"), QSettings::IniFormat)
        .setValue(QStringLiteral("checkupdate/url"), QStringLiteral("http://127.0.0.1:9/feed.json"));

    MainWindow window;
    window.resize(screen);
    window.show();
    IQAdjustingFrame* page = window.adjustingFrame();
    serveUntil([] { return false; }, 300);

    const int64_t baseline = statusBytes("VmRSS");
    if (!resetPeak()) {
        std::fprintf(stderr, "memory_peak: cannot reset the peak through /proc/self/clear_refs\n");
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    window.onHDRImageSelected(inputs);
    if (window.currentPage() != 1 || page->resultImage().isNull()) {
        std::fprintf(stderr, "memory_peak: the job gave no picture\n");
        return 1;
    }
    serveUntil([page] { return !page->isBusy(); }, 600000);
    const int64_t jobPeak = statusBytes("VmHWM") - baseline;
    const double perPixel = 1.0 / double(pixels);
    std::printf("job: %.0f ms, peak %.0f MB above %.0f MB, %.1f bytes a pixel\n", double(timer.elapsed()),
                double(jobPeak) / 1048576.0, double(baseline) / 1048576.0, double(jobPeak) * perPixel);

    QListWidget* effects = page->findChild<QListWidget*>(QStringLiteral("effectListWidget"));
    QJsonArray presetPeaks;
    int64_t editPeak = 0;
    for (int row : rows) {
        resetPeak();
        timer.restart();
        // A full pass: returns once its waiting dialog has closed.
        effects->setCurrentRow(row);
        serveUntil([page] { return !page->isBusy(); }, 600000);
        const int64_t peak = statusBytes("VmHWM") - baseline;
        editPeak = std::max(editPeak, peak);
        presetPeaks.append(QJsonObject{{QStringLiteral("row"), row},
                                       {QStringLiteral("bytes_per_pixel"), double(peak) * perPixel}});
        std::printf("preset row %d (%s): %.0f ms, peak %.0f MB, %.1f bytes a pixel\n", row,
                    iqEffectEntries()[row].name, double(timer.elapsed()), double(peak) / 1048576.0,
                    double(peak) * perPixel);
    }

    // Beyond the presets: the edge-preserving look with every tone box
    // ticked, full denoise, sharpening, blur and vignette.
    resetPeak();
    timer.restart();
    effects->setCurrentRow(7);
    for (const char* box : {"colorCheckBox", "lccCheckBox", "contrastCheckBox"}) {
        if (QCheckBox* check = page->findChild<QCheckBox*>(QLatin1String(box)))
            check->setChecked(true);
        serveUntil([page] { return !page->isBusy(); }, 600000);
    }
    for (const char* slider : {"LUMINANCE_NAME", "CHROMINANCE_NAME", "SHARPNESS_NAME", "BLUR_NAME", "VIGNETTING_NAME"}) {
        page->onPropertyValueChanged(QLatin1String(slider), 100);
        serveUntil([page] { return !page->isBusy(); }, 600000);
    }
    const int64_t controlsPeak = statusBytes("VmHWM") - baseline;
    editPeak = std::max(editPeak, controlsPeak);
    std::printf("every control: %.0f ms, peak %.0f MB, %.1f bytes a pixel\n", double(timer.elapsed()),
                double(controlsPeak) / 1048576.0, double(controlsPeak) * perPixel);

    resetPeak();
    if (!page->isCompareMode())
        page->toggleCompare();
    serveUntil([] { return false; }, 300);
    QString error;
    if (!page->saveTo(root.filePath(QStringLiteral("saved.jpg")), &error)) {
        std::fprintf(stderr, "memory_peak: cannot save: %s\n", qPrintable(error));
        return 1;
    }
    const int64_t savePeak = statusBytes("VmHWM") - baseline;
    editPeak = std::max(editPeak, savePeak);
    std::printf("comparison and save: peak %.0f MB, %.1f bytes a pixel\n", double(savePeak) / 1048576.0,
                double(savePeak) * perPixel);

    QJsonObject json{{QStringLiteral("photos"), int(inputs.size())},
                     {QStringLiteral("pixels"), double(pixels)},
                     {QStringLiteral("baseline_mb"), double(baseline >> 20)},
                     {QStringLiteral("job_bytes_per_pixel"), double(jobPeak) * perPixel},
                     {QStringLiteral("edit_bytes_per_pixel"), double(editPeak) * perPixel},
                     {QStringLiteral("controls_bytes_per_pixel"), double(controlsPeak) * perPixel},
                     {QStringLiteral("save_bytes_per_pixel"), double(savePeak) * perPixel},
                     {QStringLiteral("presets"), presetPeaks}};
    QTextStream(stdout) << QJsonDocument(json).toJson(QJsonDocument::Compact) << Qt::endl;
    // No unsaved-work question on the way out.
    window.hide();
    return 0;
}
