// What the highlight and shadow passes do to the detail and order of a
// picture, measured on 16 x 16 blocks of luma.
//   tone_blocks PICTURE [--settings V,V,...] [--panel X,Y,W,H] [--list N]
//               [--save DIR]
//               [--crop X,Y,W,H --crops DIR --crop-settings V,V,...]
//   tone_blocks --darken STOPS OUTDIR IN...
// For every setting (default -100,-75,-50,-40,-30,-25,-20,-10,25,50,100) of
// Highlights, of Shadows, for the pair Highlights -50 with Shadows +50 and
// for Highlights v with Shadows -v (rows "pair/+S" with v = H), prints:
//   flat    the share of textured blocks (luma std >= 2, output mean in
//           16..239) that keep less than a third of their std;
//   rev     neighbouring flat near-neutral blocks 6 or more levels apart
//           whose order turns by more than 2 levels;
//   rise    the least rise of the output luma over 8 levels of input luma
//           where the output lies in 16..239, along the grey axis (rise)
//           and along six probe colours (crise), with the picture's means;
//   panel   the luma std inside the --panel rectangle;
//   formula whether the pass is the per-pixel formula (of this setting, or
//           of the weaker one it is held at).
// --crops writes the --crop rectangle at 100 % for the --crop-settings of
// Highlights as PNG files; --save writes every pass's whole picture to DIR;
// --list prints the first N flattened blocks of every pass. --darken writes
// each IN scaled by 2^-STOPS in linear light (sRGB curve) as
// OUTDIR/dark_<n>.png.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "IQBGRData.h"
#include "IQHDRToneEngine.h"
#include "IQToneStrength.h"

namespace {

cv::Mat readBgr(const QString &path)
{
    QImageReader reader(path);
    reader.setAllocationLimit(0);
    const QImage image = reader.read().convertToFormat(QImage::Format_BGR888);
    if (image.isNull())
        return {};
    cv::Mat m(image.height(), image.width(), CV_8UC3);
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), size_t(image.width()) * 3, m.ptr<uchar>(y));
    return m;
}

// The picture in a buffer of the engine's own layout.
std::unique_ptr<IQBGRData> bufferOf(const cv::Mat &bgr)
{
    std::unique_ptr<IQBGRData> data(IQBGRData::create(bgr.cols, bgr.rows));
    for (int y = 0; y < bgr.rows; ++y)
        std::copy_n(bgr.ptr<uchar>(y), size_t(bgr.cols) * 3, data->data + size_t(y) * data->bytesPerLine);
    return data;
}

bool writePng(const cv::Mat &bgr, const QString &path)
{
    return QImage(bgr.data, bgr.cols, bgr.rows, int(bgr.step), QImage::Format_BGR888).save(path);
}

std::vector<int> parseList(const char *text)
{
    std::vector<int> out;
    for (const QString &part : QString::fromLatin1(text).split(QLatin1Char(','), Qt::SkipEmptyParts))
        out.push_back(part.toInt());
    return out;
}

cv::Rect parseRect(const char *text)
{
    const std::vector<int> v = parseList(text);
    return v.size() == 4 ? cv::Rect(v[0], v[1], v[2], v[3]) : cv::Rect();
}

double srgbToLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double l)
{
    return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
}

int darken(double stops, const QString &outDir, const std::vector<QString> &inputs)
{
    uchar lut[256];
    const double scale = std::pow(2.0, -stops);
    for (int c = 0; c < 256; ++c)
        lut[c] = cv::saturate_cast<uchar>(std::lround(255 * linearToSrgb(srgbToLinear(c / 255.0) * scale)));
    const cv::Mat table(1, 256, CV_8U, lut);
    QDir().mkpath(outDir);
    int n = 0;
    for (const QString &in : inputs) {
        const cv::Mat m = readBgr(in);
        if (m.empty()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(in));
            return 1;
        }
        cv::Mat out;
        cv::LUT(m, table, out);
        const QString path = QDir(outDir).filePath(QStringLiteral("dark_%1.png").arg(++n));
        if (!writePng(out, path))
            return 1;
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}

struct BlockStats {
    cv::Mat mean, std, chroma; // per block: luma mean, luma std, channel spread
};

BlockStats blocksOf(const cv::Mat &bgr)
{
    cv::Mat luma;
    cv::cvtColor(bgr, luma, cv::COLOR_BGR2GRAY);
    const int bw = bgr.cols / 16, bh = bgr.rows / 16;
    BlockStats b{cv::Mat(bh, bw, CV_64F), cv::Mat(bh, bw, CV_64F), cv::Mat(bh, bw, CV_64F)};
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            const cv::Rect r(x * 16, y * 16, 16, 16);
            cv::Scalar m, s;
            cv::meanStdDev(luma(r), m, s);
            b.mean.at<double>(y, x) = m[0];
            b.std.at<double>(y, x) = s[0];
            const cv::Scalar c = cv::mean(bgr(r));
            b.chroma.at<double>(y, x) = std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
        }
    return b;
}

struct Figures {
    int textured = 0, flattened = 0, blocks = 0, reversals = 0;
};

int listFlattened = 0; // how many flattened blocks to print per pass

Figures judge(const BlockStats &in, const BlockStats &out)
{
    Figures f;
    f.blocks = in.mean.rows * in.mean.cols;
    for (int y = 0; y < in.mean.rows; ++y)
        for (int x = 0; x < in.mean.cols; ++x) {
            const double sIn = in.std.at<double>(y, x), mOut = out.mean.at<double>(y, x);
            if (sIn >= 2 && mOut >= 16 && mOut <= 239) {
                ++f.textured;
                if (out.std.at<double>(y, x) < sIn / 3 && f.flattened++ < listFlattened)
                    std::printf("  block %d,%d: mean %.1f std %.2f spread %.1f -> mean %.1f std %.2f\n", x * 16,
                                y * 16, in.mean.at<double>(y, x), sIn, in.chroma.at<double>(y, x), mOut,
                                out.std.at<double>(y, x));
            }
            // Flat (std below 2) and near-neutral (channel means within 12).
            const auto flat = [&](int yy, int xx) {
                return in.std.at<double>(yy, xx) < 2 && in.chroma.at<double>(yy, xx) <= 12;
            };
            if (!flat(y, x))
                continue;
            for (const cv::Point d : {cv::Point(1, 0), cv::Point(0, 1)}) {
                const int yy = y + d.y, xx = x + d.x;
                if (yy >= in.mean.rows || xx >= in.mean.cols || !flat(yy, xx))
                    continue;
                const double a = in.mean.at<double>(y, x), b = in.mean.at<double>(yy, xx);
                const double oa = out.mean.at<double>(y, x), ob = out.mean.at<double>(yy, xx);
                if ((a >= b + 6 && oa < ob - 2) || (b >= a + 6 && ob < oa - 2))
                    ++f.reversals;
            }
        }
    return f;
}

// Probe colours (B, G, R), scaled below to luma 1: grey, wood, orange, sky,
// foliage, red, blue.
const double kAxes[][3] = {{1, 1, 1},        {0.45, 0.85, 1.35}, {0.15, 0.6, 1.8}, {1.5, 1.0, 0.65},
                           {0.5, 1.25, 0.7}, {0.3, 0.3, 2.6},    {2.5, 0.8, 0.6}};
constexpr int kAxisCount = int(sizeof kAxes / sizeof kAxes[0]);

struct Rises {
    double grey = 0, colour = 0; // least rise over 8 luma levels
};

// Highlights h then Shadows s with the picture's means (masks as the
// analysis builds them) along each probe colour: the least rise of the
// output luma over 8 levels of input luma where the output lies in 16..239.
Rises axisRises(int h, int s, double hMean, double sMean)
{
    cv::Mat ramp(kAxisCount, 256, CV_8UC3, cv::Scalar::all(0));
    cv::Mat inLuma(kAxisCount, 256, CV_64F, cv::Scalar(-1));
    for (int a = 0; a < kAxisCount; ++a) {
        const double *k = kAxes[a];
        const double norm = 0.114 * k[0] + 0.587 * k[1] + 0.299 * k[2];
        for (int t = 0; t < 256; ++t) {
            const double b = k[0] / norm * t, g = k[1] / norm * t, r = k[2] / norm * t;
            if (std::max({b, g, r}) > 255)
                break;
            const cv::Vec3b p(uchar(std::lround(b)), uchar(std::lround(g)), uchar(std::lround(r)));
            ramp.at<cv::Vec3b>(a, t) = p;
            inLuma.at<double>(a, t) = 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
        }
    }
    const std::unique_ptr<IQBGRData> data = bufferOf(ramp);
    IQHDRToneEngine engine;
    engine.setSource(*data);
    engine.highlightMask = engine.highlightWeight >= hMean;
    engine.highlightMean = cv::Scalar::all(hMean);
    engine.shadowMask = engine.shadowWeight >= sMean;
    engine.shadowMean = cv::Scalar::all(sMean);
    engine.setParams({h, s});
    cv::Mat out;
    engine.applyHighlightShadow(ramp, out);
    Rises rises{255, 255};
    for (int a = 0; a < kAxisCount; ++a)
        for (int t = 0; t + 8 < 256; ++t) {
            const double i0 = inLuma.at<double>(a, t), i1 = inLuma.at<double>(a, t + 8);
            if (i0 < 0 || i1 < 0)
                break;
            const cv::Vec3b o0 = out.at<cv::Vec3b>(a, t), o1 = out.at<cv::Vec3b>(a, t + 8);
            const double y0 = 0.114 * o0[0] + 0.587 * o0[1] + 0.299 * o0[2];
            const double y1 = 0.114 * o1[0] + 0.587 * o1[1] + 0.299 * o1[2];
            // A channel clipped at white is the brightening's own loss.
            if (y0 < 16 || y1 > 239 || (a > 0 && (i0 < 16 || std::max({o1[0], o1[1], o1[2]}) == 255)))
                continue;
            const double rise = (y1 - y0) * 8 / (i1 - i0);
            double &least = a == 0 ? rises.grey : rises.colour;
            least = std::min(least, rise);
        }
    return rises;
}

double panelStd(const cv::Mat &bgr, const cv::Rect &panel)
{
    if (panel.empty())
        return -1;
    cv::Mat luma;
    cv::cvtColor(bgr(panel), luma, cv::COLOR_BGR2GRAY);
    cv::Scalar m, s;
    cv::meanStdDev(luma, m, s);
    return s[0];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && std::string(argv[1]) == "--darken") {
        std::vector<QString> inputs;
        for (int i = 4; i < argc; ++i)
            inputs.push_back(QString::fromLocal8Bit(argv[i]));
        return darken(std::atof(argv[2]), QString::fromLocal8Bit(argv[3]), inputs);
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: tone_blocks PICTURE [--settings V,...] [--panel X,Y,W,H] [--list N]\n"
                             "                   [--save DIR] [--crop X,Y,W,H --crops DIR --crop-settings V,...]\n"
                             "       tone_blocks --darken STOPS OUTDIR IN...\n");
        return 2;
    }
    std::vector<int> settings = {-100, -75, -50, -40, -30, -25, -20, -10, 25, 50, 100};
    std::vector<int> cropSettings = {-25, -30, -50};
    cv::Rect panel, crop;
    QString cropDir, saveDir;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--settings")
            settings = parseList(argv[i + 1]);
        else if (arg == "--panel")
            panel = parseRect(argv[i + 1]);
        else if (arg == "--crop")
            crop = parseRect(argv[i + 1]);
        else if (arg == "--crops")
            cropDir = QString::fromLocal8Bit(argv[i + 1]);
        else if (arg == "--save")
            saveDir = QString::fromLocal8Bit(argv[i + 1]);
        else if (arg == "--list")
            listFlattened = std::atoi(argv[i + 1]);
        else if (arg == "--crop-settings")
            cropSettings = parseList(argv[i + 1]);
        else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    const cv::Mat picture = readBgr(QString::fromLocal8Bit(argv[1]));
    if (picture.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    if (!saveDir.isEmpty())
        QDir().mkpath(saveDir);
    const cv::Rect whole(0, 0, picture.cols, picture.rows);
    panel &= whole;
    crop &= whole;
    const std::unique_ptr<IQBGRData> source = bufferOf(picture);
    IQHDRToneEngine engine;
    engine.setSource(*source);
    const double hMean = engine.highlightMean[0], sMean = engine.shadowMean[0];
    const BlockStats before = blocksOf(picture);
    const Figures none = judge(before, before);
    std::printf("%d x %d, highlight mean %.4f, shadow mean %.4f, %d blocks, %d textured, panel std %.2f\n",
                picture.cols, picture.rows, hMean, sMean, none.blocks, none.textured, panelStd(picture, panel));
    std::printf("%-9s %5s %8s %8s %5s %5s %5s %7s %s\n", "pass", "v", "flat %", "all %", "rev", "rise", "crise",
                "panel", "formula");

    const auto report = [&](const char *name, int v, const cv::Mat &out, const Rises &rise, bool formula) {
        if (!saveDir.isEmpty())
            writePng(out, QDir(saveDir).filePath(QStringLiteral("%1_%2.png")
                                                     .arg(QString::fromLatin1(name).replace(QLatin1Char('/'), QLatin1Char('_')))
                                                     .arg(v)));
        const Figures f = judge(before, blocksOf(out));
        std::printf("%-9s %5d %8.2f %8.2f %5d %5.1f %5.1f %7.2f %s\n", name, v,
                    f.textured ? 100.0 * f.flattened / f.textured : 0.0, 100.0 * f.flattened / f.blocks, f.reversals,
                    rise.grey, rise.colour, panelStd(out, panel), formula ? "yes" : "no");
    };
    cv::Mat out;
    for (const bool highlights : {true, false})
        for (const int v : settings) {
            if (highlights)
                engine.recoverHighlights(engine.source, out, v);
            else
                engine.recoverShadows(engine.source, out, v);
            const double mean = highlights ? hMean : sMean;
            report(highlights ? "highlight" : "shadow", v, out,
                   axisRises(highlights ? v : 0, highlights ? 0 : v, hMean, sMean),
                   IQToneStrength(v, mean, highlights).followsFormula());
        }
    // The pair: Highlights -50 with Shadows +50, then the mirrored pairs.
    std::vector<std::pair<int, int>> pairs = {{-50, 50}};
    for (const int v : settings)
        if (v < 0 && v != -50)
            pairs.emplace_back(v, -v);
    for (const auto &[h, s] : pairs) {
        engine.setParams({h, s});
        engine.applyHighlightShadow(engine.source, out);
        char name[32];
        std::snprintf(name, sizeof name, "pair/%+d", s);
        report(name, h, out, axisRises(h, s, hMean, sMean),
               IQToneStrength(h, hMean, true).followsFormula()
                   && IQToneStrength(s, sMean, false, IQToneStrength(h, hMean, true)).followsFormula());
    }

    if (!cropDir.isEmpty() && !crop.empty()) {
        QDir().mkpath(cropDir);
        writePng(picture(crop).clone(), QDir(cropDir).filePath(QStringLiteral("crop_0.png")));
        for (const int v : cropSettings) {
            engine.recoverHighlights(engine.source, out, v);
            writePng(out(crop).clone(), QDir(cropDir).filePath(QStringLiteral("crop_highlights_%1.png").arg(v)));
        }
    }
    return 0;
}
