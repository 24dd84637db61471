// The highlight and shadow passes keep the detail they move and never invert
// tones: for every setting and every picture mean the probes of the detail
// rule keep it (the grey axis rises 3 levels in 8, colours keep a third of
// their rise); where the per-pixel formula already does that, the pass is
// that formula byte for byte; colours keep their channel order; and on
// real and made pictures no textured block flattens and no brighter patch
// ends darker than its neighbour, for each control and for the pair.
#include <QtTest>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

#include "IQBGRData.h"
#include "IQHDREngine.h"
#include "IQHDRThread.h"
#include "IQHDRToneEngine.h"
#include "PaddedBuffer.h"
#include "TestPaths.h"
#include "ToneReference.h"

namespace {

// An engine over a picture; setMean makes the chosen pass read another mean
// (the masks rebuilt for it as the analysis builds them).
struct ToneRig {
    cv::Mat picture;
    PaddedBuffer buffer{picture};
    IQHDRToneEngine engine;

    explicit ToneRig(const cv::Mat &p) : picture(p) { engine.setSource(*buffer.data); }

    const cv::Mat &weight(bool highlights) const { return highlights ? engine.highlightWeight : engine.shadowWeight; }

    void setMean(bool highlights, double mean)
    {
        (highlights ? engine.highlightMask : engine.shadowMask) = weight(highlights) >= mean;
        (highlights ? engine.highlightMean : engine.shadowMean) = cv::Scalar::all(mean);
    }

    cv::Mat pass(bool highlights, int v)
    {
        cv::Mat out;
        const auto run = highlights ? &IQHDRToneEngine::recoverHighlights : &IQHDRToneEngine::recoverShadows;
        (engine.*run)(picture, out, v);
        return out;
    }

    cv::Mat formula(bool highlights, double mean, int v) const
    {
        return referenceTonePass(picture, v, weight(highlights) >= mean, weight(highlights), mean);
    }
};

// What a pass did to 16 x 16 blocks of luma, or an empty string: a textured
// block (std at least 2, output mean in 16..239) that keeps less than a third
// of its std; a block at least 10 levels brighter than a 4-neighbour that
// ends 3 darker; a flat near-grey block (std below 2, channel means within
// 12) at least 6 brighter than such a neighbour that ends more than 2 darker.
QString blockFaults(const cv::Mat &before, const cv::Mat &after)
{
    struct Block {
        double mean, std, spread;
    };
    const int bw = before.cols / 16, bh = before.rows / 16;
    const auto blocks = [&](const cv::Mat &bgr) {
        cv::Mat luma;
        cv::cvtColor(bgr, luma, cv::COLOR_BGR2GRAY);
        std::vector<Block> b;
        for (int y = 0; y < bh; ++y)
            for (int x = 0; x < bw; ++x) {
                const cv::Rect r(x * 16, y * 16, 16, 16);
                cv::Scalar m, sd;
                cv::meanStdDev(luma(r), m, sd);
                const cv::Scalar c = cv::mean(bgr(r));
                b.push_back({m[0], sd[0], std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]})});
            }
        return b;
    };
    const std::vector<Block> in = blocks(before), out = blocks(after);
    int flattened = 0, inverted = 0;
    QString first;
    const auto note = [&](int &count, int i, const char *what) {
        if (count++ == 0 && first.isEmpty())
            first = QStringLiteral("%1 block %2,%3: mean %4 std %5 -> mean %6 std %7")
                        .arg(what).arg(i % bw * 16).arg(i / bw * 16)
                        .arg(in[size_t(i)].mean, 0, 'f', 1).arg(in[size_t(i)].std, 0, 'f', 2)
                        .arg(out[size_t(i)].mean, 0, 'f', 1).arg(out[size_t(i)].std, 0, 'f', 2);
    };
    const auto flatGrey = [&](int i) { return in[size_t(i)].std < 2 && in[size_t(i)].spread <= 12; };
    for (int i = 0; i < bw * bh; ++i) {
        const Block &a = in[size_t(i)], &o = out[size_t(i)];
        if (a.std >= 2 && o.mean >= 16 && o.mean <= 239 && o.std < a.std / 3)
            note(flattened, i, "flattened");
        for (const int j : {i % bw + 1 < bw ? i + 1 : -1, i + bw < bw * bh ? i + bw : -1})
            for (const auto &[p, q] : {std::pair(i, j), std::pair(j, i)}) {
                if (j < 0)
                    continue;
                const double rise = in[size_t(p)].mean - in[size_t(q)].mean;
                const double fall = out[size_t(q)].mean - out[size_t(p)].mean;
                if ((rise >= 10 && fall >= 3) || (flatGrey(p) && flatGrey(q) && rise >= 6 && fall > 2))
                    note(inverted, p, "inverted");
            }
    }
    return flattened || inverted
               ? QStringLiteral("%1 flattened, %2 inverted, first %3").arg(flattened).arg(inverted).arg(first)
               : QString();
}

// Textured 16 x 16 blocks, grey or tinted, at levels spread over the range
// above, and flat grey blocks 7 levels apart below.
cv::Mat texturedBlocks()
{
    const cv::Vec3d tints[] = {{1, 1, 1}, {0.55, 0.9, 1.25}, {1.3, 1.0, 0.75}, {0.7, 1.15, 0.8}};
    cv::Mat picture(512, 512, CV_8UC3);
    cv::RNG rng(30);
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x) {
            const int bx = x / 16, by = y / 16;
            const bool flat = by >= 16;
            const int level = flat ? 12 + 7 * bx : 10 + (bx * 37 + by * 11) % 236;
            const cv::Vec3d tint = tints[flat ? 0 : (bx + by) % 4];
            const double grain = flat ? 0 : rng.uniform(-8.0, 8.0);
            for (int c = 0; c < 3; ++c)
                picture.at<cv::Vec3b>(y, x)[c] = cv::saturate_cast<uchar>(tint[c] * level + grain);
        }
    return picture;
}

} // namespace

class TestToneGreyAxis : public QObject {
    Q_OBJECT
private slots:
    void greyAxisRisesForEveryMean_data();
    void greyAxisRisesForEveryMean();
    void coloursKeepChannelOrder_data();
    void coloursKeepChannelOrder();
    void realPicturesKeepBlocksInOrder_data();
    void realPicturesKeepBlocksInOrder();
};

void TestToneGreyAxis::greyAxisRisesForEveryMean_data()
{
    QTest::addColumn<bool>("highlights");
    QTest::newRow("highlights") << true;
    QTest::newRow("shadows") << false;
}

void TestToneGreyAxis::greyAxisRisesForEveryMean()
{
    // Every setting for means of the weight from 0.02 to 0.9 (with 0.29 and
    // 0.38, where the sky and the orange probe alone tell): the probes keep
    // detail; where the formula keeps it on its own, the pass is the
    // formula; a stronger setting never turns a grey brighter (darker, when
    // brightening) by more than a level.
    QFETCH(bool, highlights);
    ToneRig ramp(referenceProbes());
    int kept = 0, mended = 0;
    for (const int m : {2, 10, 18, 26, 29, 34, 38, 42, 50, 58, 66, 74, 82, 90}) {
        const double mean = m / 100.0;
        ramp.setMean(highlights, mean);
        cv::Mat weaker = ramp.pass(highlights, 0);
        for (int step = 1; step <= 100; ++step)
            for (const int sign : {-1, 1}) {
                const int v = sign * step;
                const QString where = QStringLiteral("mean %1 setting %2").arg(mean).arg(v);
                const cv::Mat out = ramp.pass(highlights, v);
                QVERIFY2(referenceKeepsDetail(ramp.picture, out), qPrintable(where + QStringLiteral(": detail lost")));
                const cv::Mat formula = ramp.formula(highlights, mean, v);
                if (referenceKeepsDetail(ramp.picture, formula)) {
                    QVERIFY2(cv::norm(out, formula, cv::NORM_INF) == 0,
                             qPrintable(where + QStringLiteral(": not the formula")));
                    ++kept;
                } else {
                    ++mended;
                }
                // Highlights darken below 0, shadows brighten above it.
                if ((sign < 0) == highlights) {
                    for (int c = 0; c < 256; ++c) {
                        const int now = out.at<cv::Vec3b>(0, c)[1], before = weaker.at<cv::Vec3b>(0, c)[1];
                        const int moved = highlights ? now - before : before - now;
                        QVERIFY2(moved <= 1, qPrintable(where + QStringLiteral(": grey %1 went back by %2")
                                                                    .arg(c).arg(moved)));
                    }
                    weaker = out;
                }
            }
    }
    // Both kinds occur many times.
    QVERIFY2(kept > 1000 && mended > 500, qPrintable(QStringLiteral("%1 kept, %2 mended").arg(kept).arg(mended)));
}

void TestToneGreyAxis::coloursKeepChannelOrder_data()
{
    QTest::addColumn<bool>("highlights");
    QTest::addColumn<int>("setting");
    QTest::addColumn<double>("mean");
    for (const bool highlights : {true, false})
        for (const int v : {-100, -60, -40, 40, 60, 100})
            for (const double mean : {0.05, 0.15, 0.3, 0.5})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2 mean %3")
                                             .arg(highlights ? "highlights" : "shadows")
                                             .arg(v)
                                             .arg(mean)))
                    << highlights << v << mean;
}

void TestToneGreyAxis::coloursKeepChannelOrder()
{
    // Every colour of a 64-level cube (plus every grey), with the picture's
    // mean replaced by one that makes strong settings mend: equal channels
    // stay equal, a brighter channel never comes out darker.
    QFETCH(bool, highlights);
    QFETCH(int, setting);
    QFETCH(double, mean);
    cv::Mat picture(64 * 64 + 4, 64, CV_8UC3);
    for (int y = 0; y < 64 * 64; ++y)
        for (int x = 0; x < 64; ++x)
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 4 + 1), uchar((y % 64) * 4 + 2), uchar((y / 64) * 4 + 3));
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 4; ++y)
            picture.at<cv::Vec3b>(64 * 64 + y, x) = cv::Vec3b::all(uchar(y * 64 + x));
    ToneRig rig(picture);
    rig.setMean(highlights, mean);
    const cv::Mat out = rig.pass(highlights, setting);
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x) {
            const cv::Vec3b in = picture.at<cv::Vec3b>(y, x), o = out.at<cv::Vec3b>(y, x);
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    if ((in[a] == in[b] && o[a] != o[b]) || (in[a] < in[b] && o[a] > o[b]))
                        QFAIL(qPrintable(QStringLiteral("%1,%2,%3 became %4,%5,%6")
                                             .arg(in[0]).arg(in[1]).arg(in[2]).arg(o[0]).arg(o[1]).arg(o[2])));
        }
}

void TestToneGreyAxis::realPicturesKeepBlocksInOrder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("files");
    // Made here: a folder of none.
    QTest::newRow("textured blocks") << QString() << QStringList();
    QTest::newRow("hall") << QStringLiteral("homedeck_hall_5d3_3exp")
                          << QStringList{QStringLiteral("group_14.jpg"), QStringLiteral("group_15.jpg"),
                                         QStringLiteral("group_16.jpg")};
    QTest::newRow("kitchen") << QStringLiteral("homedeck_kitchen_em1_5exp")
                             << QStringList{QStringLiteral("group_1.jpg"), QStringLiteral("group_2.jpg"),
                                            QStringLiteral("group_3.jpg"), QStringLiteral("group_4.jpg"),
                                            QStringLiteral("group_5.jpg")};
    // The darkest photo of the hall on its own.
    QTest::newRow("dark single photo") << QStringLiteral("homedeck_hall_5d3_3exp")
                                       << QStringList{QStringLiteral("group_15.jpg")};
}

void TestToneGreyAxis::realPicturesKeepBlocksInOrder()
{
    // The HDR result the program makes (or the single photo, or a made
    // picture) at the settings where the formula flattens the hall's door
    // and the kitchen's cupboards, at the strongest ones, and with both
    // controls: no textured block flattens, no brighter block ends darker.
    QFETCH(QString, folder);
    QFETCH(QStringList, files);
    cv::Mat picture;
    if (files.isEmpty()) {
        picture = texturedBlocks();
    } else {
        const QString root = sharedTestDataDir();
        const QDir dir(root + QLatin1Char('/') + folder);
        if (root.isEmpty() || !dir.exists(files.first()))
            QSKIP("the test photos are not available");
        QStringList paths;
        for (const QString &file : files)
            paths << dir.filePath(file);
        QImage result;
        if (paths.size() == 1) {
            result = QImage(paths.first());
        } else {
            IQHDRThread job(IQHDREngine::instance(), paths);
            int code = -1;
            connect(&job, &IQHDRThread::threadFinished, this, [&](const QImage &, const QImage &after, int c) {
                result = after;
                code = c;
            });
            job.run();
            QCOMPARE(code, 0);
        }
        picture = bgrMatOf(result);
    }
    QVERIFY(!picture.empty());
    ToneRig rig(picture);
    for (const auto &[highlight, shadow] : {std::pair(-25, 0), std::pair(-30, 0), std::pair(-50, 0), std::pair(-100, 0),
                                            std::pair(0, 50), std::pair(0, 100), std::pair(-50, 50)}) {
        rig.engine.setParams({highlight, shadow});
        cv::Mat out;
        rig.engine.applyHighlightShadow(picture, out);
        const QString fault = blockFaults(picture, out);
        QVERIFY2(fault.isEmpty(),
                 qPrintable(QStringLiteral("highlights %1 shadows %2: %3").arg(highlight).arg(shadow).arg(fault)));
    }
}

QTEST_GUILESS_MAIN(TestToneGreyAxis)
#include "tst_hdrtone_greyaxis.moc"
