// Times the highlight and shadow passes of the tone engine on one picture.
//   tone_pass IN [--runs K] [--set highlight=V|shadow=V|pair=H,S ...]
// IN is read with Qt and analysed once; every --set (default highlight=-50,
// highlight=-100, shadow=90, shadow=100, pair=-50,50) is then run K times
// (default 5) through applyHighlightShadow into a separate destination.
// Prints the median wall time and the process CPU time of that run, and for
// one pass whether it is the per-pixel formula or reads rows of mended
// strengths.
#include <opencv2/core.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QImageReader>
#include <QString>
#include <QStringList>

#include "IQBGRData.h"
#include "IQHDRToneEngine.h"
#include "IQToneStrength.h"

#include "BenchTiming.h"

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tone_pass IN [--runs K] [--set highlight=V|shadow=V|pair=H,S ...]\n");
        return 2;
    }
    int runs = 5;
    std::vector<std::pair<int, int>> passes; // highlight, shadow
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--set" && i + 1 < argc) {
            const QString set = QString::fromLocal8Bit(argv[++i]);
            const int eq = set.indexOf(QLatin1Char('='));
            const QString name = set.left(eq);
            const QStringList values = set.mid(eq + 1).split(QLatin1Char(','));
            bool ok = eq >= 0 && values.size() == (name == QLatin1String("pair") ? 2 : 1);
            int v[2] = {0, 0};
            for (int k = 0; ok && k < values.size(); ++k)
                v[k] = values[k].toInt(&ok);
            if (!ok || (name != QLatin1String("highlight") && name != QLatin1String("shadow")
                        && name != QLatin1String("pair"))) {
                std::fprintf(stderr, "bad --set %s\n", argv[i]);
                return 2;
            }
            const bool shadow = name == QLatin1String("shadow");
            passes.emplace_back(shadow ? 0 : v[0], shadow ? v[0] : v[1]);
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (passes.empty())
        passes = {{-50, 0}, {-100, 0}, {0, 90}, {0, 100}, {-50, 50}};

    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    reader.setAllocationLimit(0); // 36 MP pictures
    const QImage picture = reader.read().convertToFormat(QImage::Format_BGR888);
    if (picture.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    IQBGRData *source = IQBGRData::create(picture.width(), picture.height());
    for (int y = 0; y < picture.height(); ++y)
        std::copy_n(picture.constScanLine(y), size_t(picture.width()) * 3, source->data + size_t(y) * source->bytesPerLine);
    IQHDRToneEngine engine;
    engine.setSource(*source);
    std::printf("%d x %d, highlight mean %.4f, shadow mean %.4f\n", picture.width(), picture.height(),
                engine.highlightMean[0], engine.shadowMean[0]);

    cv::Mat out(engine.source.size(), CV_8UC3);
    for (const auto &[highlight, shadow] : passes) {
        engine.setParams({highlight, shadow});
        std::vector<std::pair<double, double>> t;
        for (int r = 0; r < runs; ++r) {
            const double cpu = benchCpuMs();
            const auto start = std::chrono::steady_clock::now();
            engine.applyHighlightShadow(engine.source, out);
            t.emplace_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
                           benchCpuMs() - cpu);
        }
        std::sort(t.begin(), t.end());
        const char *kind = "";
        if (highlight == 0 || shadow == 0) {
            const bool h = shadow == 0;
            const double mean = h ? engine.highlightMean[0] : engine.shadowMean[0];
            const IQToneStrength strength(h ? highlight : shadow, mean, h);
            kind = strength.followsFormula() ? ", formula" : ", rows";
        }
        std::printf("highlight %4d shadow %4d: %.1f ms (CPU %.1f ms)%s\n", highlight, shadow, t[t.size() / 2].first,
                    t[t.size() / 2].second, kind);
    }
    delete source;
    return 0;
}
