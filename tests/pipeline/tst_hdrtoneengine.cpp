/*
 * Tests for IQHDRToneEngine: its fast power against a reference, the weight maps, masks and means
 * that setSource builds, the highlight and shadow passes against a per-pixel reference formula and
 * against visible damage, the detail chain against direct OpenCV calls, its noise sequence, its
 * helpers and its rejection of bad input. Most tests wrap a picture in a PaddedBuffer and hand its
 * data to setSource. The passes read that analysis, so setSource must come before them, and
 * badInput checks that a pass with no analysed source throws. Outputs often go into a PaddedBuffer
 * target so a test can check that the engine wrote into the caller's memory and did not reallocate
 * it.
 */
#include <QtTest>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <cmath>
#include <memory>

#include "IQBGRData.h"
#include "IQHDREngine.h"
#include "IQHDRToneEngine.h"
#include "PaddedBuffer.h"
#include "Rand15.h"
#include "TestPaths.h"
#include "ToneReference.h"

namespace {

// A picture with smooth gradients and some structure, so that both masks
// split it.
cv::Mat makePicture(cv::Size size, uint64_t seed)
{
    // The coarse grid is one eighth of the size but at least 2 x 2, filled with random bytes.
    // Linear resizing turns it into smooth gradients. For 37 x 23 the grid is 4 wide and 2 high.
    cv::Mat coarse(std::max(2, size.height / 8), std::max(2, size.width / 8), CV_8UC3);
    cv::RNG rng(seed);
    rng.fill(coarse, cv::RNG::UNIFORM, 0, 256);
    cv::Mat picture;
    cv::resize(coarse, picture, size, 0, 0, cv::INTER_LINEAR);
    cv::Mat noise(size, CV_8UC3);
    // The noise is 0..11, since the upper bound is exclusive. The += saturates at 255.
    rng.fill(noise, cv::RNG::UNIFORM, 0, 12);
    picture += noise;
    // Both ends of the byte range occur.
    picture.at<cv::Vec3b>(0, 0) = cv::Vec3b(0, 0, 0);
    // The corners are set after the noise so that saturation cannot move them. For a 1 x 1 picture
    // both writes land on the one pixel, which ends white.
    picture.at<cv::Vec3b>(size.height - 1, size.width - 1) = cv::Vec3b(255, 255, 255);
    return picture;
}

// Size and type are compared first because cv::norm needs matching inputs. A NORM_INF of 0 means
// every byte is equal.
bool identical(const cv::Mat &a, const cv::Mat &b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

// What a person sees of a tone pass: mean brightness, the share of bright
// pixels crushed to dark, the share of near-grey pixels turned strongly
// coloured (HSV saturation 0..255). Pixels whose brightest channel is below
// darkFloor are left out of the colour count.
struct ToneDamage {
    // The mean is of the output luma. crushed and coloured are shares of all pixels, so pixels
    // below darkFloor still count in the denominator.
    double mean = 0, crushed = 0, coloured = 0;
};

ToneDamage damageOf(const cv::Mat &in, const cv::Mat &out, int darkFloor = 0)
{
    cv::Mat lumaIn, lumaOut, hsvIn, hsvOut;
    cv::cvtColor(in, lumaIn, cv::COLOR_BGR2GRAY);
    cv::cvtColor(out, lumaOut, cv::COLOR_BGR2GRAY);
    cv::cvtColor(in, hsvIn, cv::COLOR_BGR2HSV);
    cv::cvtColor(out, hsvOut, cv::COLOR_BGR2HSV);
    // Each comparison gives a 0/255 mask, and & keeps pixels that meet both sides: luma above 200
    // before and below 40 after.
    const cv::Mat crushed = (lumaIn > 200) & (lumaOut < 40);
    cv::Mat satIn, satOut, valueIn;
    cv::extractChannel(hsvIn, satIn, 1);
    cv::extractChannel(hsvOut, satOut, 1);
    cv::extractChannel(hsvIn, valueIn, 2);
    // A pixel counts as coloured when its saturation goes from below 30 to above 150, and only
    // where the input value channel reaches darkFloor.
    const cv::Mat coloured = (satIn < 30) & (satOut > 150) & (valueIn >= darkFloor);
    const double n = double(in.total());
    return {cv::mean(lumaOut)[0], cv::countNonZero(crushed) / n, cv::countNonZero(coloured) / n};
}

// Runs one pass of the engine's analysed maps over src.
cv::Mat tonePass(IQHDRToneEngine &engine, const cv::Mat &src, bool highlights, int v)
{
    cv::Mat out;
    if (highlights)
        engine.recoverHighlights(src, out, v);
    else
        engine.recoverShadows(src, out, v);
    return out;
}

// Both passes over the whole slider: bright pixels are not crushed, near-grey
// ones not turned into colour, -100 keeps over a third of the brightness, and
// from -50 to -100 no byte gets brighter.
void checkBoundedPasses(IQHDRToneEngine &engine, const cv::Mat &picture, int darkFloor, int step,
                        const QString &name)
{
    // damageOf of a picture with itself gives the input's mean luma, the baseline for the -100
    // check.
    const double meanIn = damageOf(picture, picture).mean;
    for (const bool highlights : {true, false}) {
        const QString pass = name + (highlights ? QStringLiteral(" highlights ") : QStringLiteral(" shadows "));
        cv::Mat previous;
        // Each setting from -51 down is compared with the one before it.
        for (int v = -50; v >= -100; --v) {
            const cv::Mat out = tonePass(engine, picture, highlights, v);
            if (!previous.empty()) {
                cv::Mat rise;
                // cv::subtract saturates at 0 for bytes, so rise is non-zero only where a byte got
                // brighter than at the weaker setting.
                cv::subtract(out, previous, rise);
                // countNonZero needs one channel, hence reshape(1).
                QVERIFY2(cv::countNonZero(rise.reshape(1)) == 0, qPrintable(pass + QString::number(v)));
            }
            previous = out;
        }
        // With step 5 the sweep from -100 lands exactly on 100 after 40 steps. With step 1 every
        // setting is visited.
        for (int v = -100; v <= 100; v += step) {
            const ToneDamage d = damageOf(picture, tonePass(engine, picture, highlights, v), darkFloor);
            QVERIFY2(d.crushed < 1e-4, qPrintable(pass + QStringLiteral("%1 crushes %2").arg(v).arg(d.crushed)));
            QVERIFY2(d.coloured < 1e-4, qPrintable(pass + QStringLiteral("%1 colours %2").arg(v).arg(d.coloured)));
            // Only the strongest darkening is held to 35 % of the input's mean brightness.
            if (v == -100)
                QVERIFY2(d.mean >= 0.35 * meanIn,
                         qPrintable(pass + QStringLiteral("-100 mean %1 of %2").arg(d.mean).arg(meanIn)));
        }
    }
}

// The detail chain called by hand: OpenCV directly, and the engine's own
// steps written out here, in the chain's order.
cv::Mat referenceDetailChain(const cv::Mat &src, const IQHDRToneParams &p, uint32_t noiseSeed)
{
    // The clone keeps src untouched, since every step below writes into d.
    cv::Mat d = src.clone();
    if (p.localGamma) {
        cv::Mat mask(d.size(), CV_8UC1);
        for (int y = 0; y < d.rows; ++y)
            for (int x = 0; x < d.cols; ++x) {
                const cv::Vec3b q = d.at<cv::Vec3b>(y, x);
                // The mask is 255 minus the truncated (B + 2G) / 3 of each pixel.
                mask.at<uchar>(y, x) = uchar(255 - int((q[0] + 2 * q[1]) / 3.0));
            }
        // The 41 x 41 Gaussian with sigma 4 uses the default reflected border.
        cv::GaussianBlur(mask, mask, cv::Size(41, 41), 4.0, 0, cv::BORDER_DEFAULT);
        for (int y = 0; y < d.rows; ++y)
            for (int x = 0; x < d.cols; ++x) {
                // 0.0078125 is 1/128, so e = 2^((128 - mask) / 128). Mask 128 gives 1, mask 0
                // gives 2 (darkening), and mask 255 gives about 0.5 (brightening). e is rounded to
                // float before the power.
                const float e = float(std::pow(2.0, (128 - mask.at<uchar>(y, x)) * 0.0078125));
                for (int c = 0; c < 3; ++c)
                    d.at<cv::Vec3b>(y, x)[c] = uchar(int(255 * std::pow(d.at<cv::Vec3b>(y, x)[c] / 255.0, double(e))));
            }
    }
    // CLAHE works on the L plane of Lab only, with 8 x 8 tiles and the row's claheClip, and the
    // result is converted back to BGR.
    if (p.clahe) {
        cv::Mat lab;
        cv::cvtColor(d, lab, cv::COLOR_BGR2Lab);
        std::vector<cv::Mat> planes;
        cv::split(lab, planes);
        cv::createCLAHE(p.claheClip, cv::Size(8, 8))->apply(planes[0], planes[0]);
        cv::merge(planes, lab);
        cv::cvtColor(lab, d, cv::COLOR_Lab2BGR);
    }
    // Both equalisations share one histogram over all three channels.
    const auto sharedCounts = [](const cv::Mat &m) {
        // One 256-bin histogram counts every byte of all three channels, so n below is pixels
        // times 3.
        std::vector<double> counts(256, 0.0);
        for (int y = 0; y < m.rows; ++y)
            for (int x = 0; x < m.cols * 3; ++x)
                counts[m.ptr<uchar>(y)[x]] += 1;
        return counts;
    };
    const double n = double(d.total()) * 3;
    // The cumulative share adds up in float. Each entry is rint(c * 255 + 0.5) clamped to 0..255,
    // so a share of 0.5 gives 128.
    if (p.equalizeRounded) {
        const std::vector<double> counts = sharedCounts(d);
        cv::Mat lut(1, 256, CV_8U);
        float c = 0;
        for (int i = 0; i < 256; ++i) {
            c += float(counts[size_t(i)] / n);
            lut.at<uchar>(i) = uchar(std::clamp(std::rint(c * 255 + 0.5), 0.0, 255.0));
        }
        cv::LUT(d, lut, d);
    }
    // This step counts the bytes afresh, after any rounded equalisation above. The cumulative
    // count is in double and is truncated. At 255 the count equals n, so the last entry is exactly
    // 255.
    if (p.equalizeTruncated) {
        const std::vector<double> counts = sharedCounts(d);
        cv::Mat lut(1, 256, CV_8U);
        double c = 0;
        for (int i = 0; i < 256; ++i) {
            c += counts[size_t(i)];
            lut.at<uchar>(i) = uchar(int(c / n * 255.0));
        }
        cv::LUT(d, lut, d);
    }
    if (p.detailEnhance)
        cv::detailEnhance(d.clone(), d, 100.0f, 0.1f);
    if (p.edgePreserve)
        cv::edgePreservingFilter(d.clone(), d, 1, 60.0f, 0.4f);
    if (p.denoiseColored)
        cv::fastNlMeansDenoisingColored(d.clone(), d, 5.0f, 3.0f, 7, 21);
    if (p.addNoise) {
        // The Rand15 generator starts at noiseSeed. Bytes are drawn row by row, channel by
        // channel, each moved by next() % 50 - 25, that is -25..24, and clamped. This is the
        // amount-25 case of addNoiseFollowsOneSequence.
        Rand15 rng(noiseSeed);
        for (int y = 0; y < d.rows; ++y)
            for (int x = 0; x < d.cols * 3; ++x) {
                uchar &b = d.ptr<uchar>(y)[x];
                b = uchar(std::clamp(b + rng.next() % 50 - 25, 0, 255));
            }
    }
    return d;
}

} // namespace

// The declaration lets IQHDRToneParams serve as a QTest data column.
Q_DECLARE_METATYPE(IQHDRToneParams)

class TestHDRToneEngine : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs the slots in declaration order. Each _data slot supplies the rows for the slot
    // of the same name without the suffix.
    void fastPowMatchesFormula();
    void fastPowExtremesAreDefined();
    void analysisWeights();
    void tonePassMaskedByte();
    void tonePassMatchesPerPixelFormula_data();
    void tonePassMatchesPerPixelFormula();
    void tonePassBoundedOnRamps();
    void tonePassBoundedOnRealPhoto();
    void tonePassOutOfRangeActsAsEnds();
    void highlightShadowStartsFromSource();
    void addNoiseFollowsOneSequence();
    void detailChainMatchesDirectCalls_data();
    void detailChainMatchesDirectCalls();
    void oneEngineRunsChainAfterChain();
    void oddWidthsFullChain_data();
    void oddWidthsFullChain();
    void offeredHelpers();
    void badInput();
};

void TestHDRToneEngine::fastPowMatchesFormula()
{
    // The bases are the float levels c/255 for c from 1 to 255. QCOMPARE on doubles allows tiny
    // relative differences.
    const double exponents[] = {0.5, 1.0, 1.0 / 1.5, 1.0 / 1.9, 2.0, 10.0, 100.0, 0.01};
    for (const double b : exponents)
        for (int c = 1; c < 256; ++c) {
            // The base goes through float first, as a byte divided by 255.0f would.
            const double a = double(float(c) / 255.0f);
            QCOMPARE(IQHDRToneEngine::fastPow(a, b), referenceFastPow(a, b));
        }
}

void TestHDRToneEngine::fastPowExtremesAreDefined()
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int c = 0; c < 256; ++c) {
        const double a = double(float(c) / 255.0f);
        // Infinite, NaN, huge and negative exponents must all give a finite, non-negative result
        // for every level, including 0.
        for (const double b : {inf, -inf, nan, 1e30, -1e30, 1e6, -50.0}) {
            const double r = IQHDRToneEngine::fastPow(a, b);
            QVERIFY(std::isfinite(r));
            QVERIFY(r >= 0);
        }
    }
    // An infinite exponent sends values below the pivot to 0 and above to
    // a huge value, like a true power.
    QCOMPARE(IQHDRToneEngine::fastPow(0.5, inf), 0.0);
    QVERIFY(IQHDRToneEngine::fastPow(1.0, inf) > 1e300);
    QCOMPARE(IQHDRToneEngine::fastPow(0.0, 4.0), 0.0);
}

void TestHDRToneEngine::analysisWeights()
{
    // The picture is odd-sized at 37 x 23. makePicture's two fixed corners ensure it holds both
    // ends of the byte range.
    const cv::Mat picture = makePicture(cv::Size(37, 23), 3);
    PaddedBuffer buffer(picture);
    IQHDRToneEngine engine;
    engine.setSource(*buffer.data);
    double sum = 0;
    int above = 0;
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x) {
            const cv::Vec3b p = picture.at<cv::Vec3b>(y, x);
            // Luma here is BT.601 on BGR bytes. White gives L = 1, a highlight weight of 1 and a
            // shadow weight of 0.
            const double L = (0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2]) / 255.0;
            const float hw = engine.highlightWeight.at<float>(y, x);
            const float sw = engine.shadowWeight.at<float>(y, x);
            QVERIFY(std::abs(hw - L * L) < 1e-5);
            QVERIFY(std::abs(sw - (1 - L) * (1 - L)) < 1e-5);
            sum += hw;
            const bool masked = engine.highlightMask.at<uchar>(y, x) == 255;
            // The float weight is widened to double because the stored mean is a double.
            QCOMPARE(masked, double(hw) >= engine.highlightMean[0]);
            QCOMPARE(engine.shadowMask.at<uchar>(y, x) == 255, double(sw) >= engine.shadowMean[0]);
            above += masked;
        }
    // The highlight mean must be the average of the float highlight weights. A pixel share
    // strictly between 0 and all shows that the mask splits the picture.
    QVERIFY(std::abs(sum / picture.total() - engine.highlightMean[0]) < 1e-6);
    QVERIFY(above > 0 && above < int(picture.total()));
    // The masks are OpenCV's own comparison of the maps with their means.
    VERIFY_SAME(engine.highlightMask, cv::Mat(engine.highlightWeight >= engine.highlightMean[0]));
    VERIFY_SAME(engine.shadowMask, cv::Mat(engine.shadowWeight >= engine.shadowMean[0]));
}

void TestHDRToneEngine::tonePassMaskedByte()
{
    // Uniform: every pixel is masked, so setting 100 uses g = 2 and k = 0.25:
    // (int)(fastPow(64 / 255, 0.5) / 0.75 * 255) = 167.
    cv::Mat picture(5, 3, CV_8UC3, cv::Scalar::all(64));
    PaddedBuffer buffer(picture);
    IQHDRToneEngine engine;
    engine.setSource(*buffer.data);
    cv::Mat out;
    // engine.source is the analysed picture, so the pass sees the same bytes its masks were built
    // from.
    engine.recoverHighlights(engine.source, out, 100);
    // reshape(1) makes the check cover all three channels of every pixel.
    QCOMPARE(cv::countNonZero(out.reshape(1) != 167), 0);
    // For shadows, setting 100 flattens the midtones of any picture and the
    // pass mends it; at 50 a dark picture's mean keeps the masked formula:
    // g = 1.5, k = 0.125, byte 20 gives (int)(fastPow(20 / 255, 1 / 1.5)
    // / 0.875 * 255) = 54.
    cv::Mat dark(5, 3, CV_8UC3, cv::Scalar::all(20));
    PaddedBuffer darkBuffer(dark);
    IQHDRToneEngine darkEngine;
    darkEngine.setSource(*darkBuffer.data);
    darkEngine.recoverShadows(darkEngine.source, out, 50);
    QCOMPARE(cv::countNonZero(out.reshape(1) != 54), 0);
    // The expected byte is recomputed with the reference power, using the float roundings of
    // 20/255 and 1/1.5, so 54 follows from the formula.
    QCOMPARE(int(float(referenceFastPow(double(20.0f / 255.0f), double(1 / 1.5f)) / 0.875) * 255), 54);
}

void TestHDRToneEngine::tonePassMatchesPerPixelFormula_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<bool>("highlights");
    // The settings cover both ends, both sides of ±50 and ±1, and points in between, for each
    // pass.
    for (int v : {-100, -99, -75, -51, -50, -49, -25, -1, 1, 25, 50, 51, 75, 100}) {
        QTest::newRow(qPrintable(QStringLiteral("highlights %1").arg(v))) << v << true;
        QTest::newRow(qPrintable(QStringLiteral("shadows %1").arg(v))) << v << false;
    }
}

void TestHDRToneEngine::tonePassMatchesPerPixelFormula()
{
    // Wherever the formula keeps the detail of the probes with the
    // picture's mean, the pass is the formula on every pixel; elsewhere it
    // differs from it.
    QFETCH(int, setting);
    QFETCH(bool, highlights);
    const cv::Mat picture = makePicture(cv::Size(61, 47), 7);
    PaddedBuffer buffer(picture);
    IQHDRToneEngine engine;
    engine.setSource(*buffer.data);
    const cv::Mat &mask = highlights ? engine.highlightMask : engine.shadowMask;
    const cv::Mat &weight = highlights ? engine.highlightWeight : engine.shadowWeight;
    const double mean = (highlights ? engine.highlightMean : engine.shadowMean)[0];
    // The reference uses the engine's own mask, weight map and mean for this picture.
    const cv::Mat expected = referenceTonePass(picture, setting, mask, weight, mean);

    // The formula on the probes, with this picture's mean.
    const cv::Mat probes = referenceProbes();
    PaddedBuffer probeBuffer(probes);
    IQHDRToneEngine probeEngine;
    probeEngine.setSource(*probeBuffer.data);
    const cv::Mat &probeWeight = highlights ? probeEngine.highlightWeight : probeEngine.shadowWeight;
    // The probes get their own weight map but are masked and toned with this picture's mean. That
    // is the decision the pass is expected to make.
    const bool keeps = referenceKeepsDetail(
        probes, referenceTonePass(probes, setting, probeWeight >= mean, probeWeight, mean));

    const cv::Mat out = tonePass(engine, engine.source, highlights, setting);
    // Both directions are checked: the pass equals the formula when the probes keep detail, and
    // differs from it when they do not.
    QCOMPARE(identical(out, expected), keeps);
    // In place gives the same bytes.
    cv::Mat inPlace = picture.clone();
    const auto pass = highlights ? &IQHDRToneEngine::recoverHighlights : &IQHDRToneEngine::recoverShadows;
    (engine.*pass)(inPlace, inPlace, setting);
    QVERIFY(identical(inPlace, out));
}

void TestHDRToneEngine::tonePassBoundedOnRamps()
{
    // Grey and slightly tinted ramps along x.
    const int width = 256;
    cv::Mat ramps(256, width, CV_8UC3);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < width; ++x)
            ramps.at<cv::Vec3b>(y, x) =
                y < 128 ? cv::Vec3b::all(uchar(x)) : cv::Vec3b(uchar(x), uchar(x * 24 / 25), uchar(x * 23 / 25));
    PaddedBuffer buffer(ramps);
    IQHDRToneEngine engine;
    engine.setSource(*buffer.data);
    // Any darkening exponent takes bytes below about 48 to 0..3, where one
    // level between channels reads as full saturation: the colour count
    // starts above them.
    checkBoundedPasses(engine, ramps, 48, 1, QStringLiteral("ramp"));

    // Over a grey ramp every column has one mask and weight; rows 0..255 of
    // the probe hold bytes 0..255, so a column is the pass's curve for that
    // weight and must not fall.
    cv::Mat probe(256, width, CV_8UC3);
    for (int y = 0; y < 256; ++y)
        probe.row(y).setTo(cv::Scalar(y, y * 24 / 25, y));
    // The analysed picture is 256 copies of the grey row 0, so column x carries the mask and
    // weight of grey byte x. The probe is toned under that analysis.
    PaddedBuffer greyBuffer(cv::repeat(ramps.row(0), 256, 1));
    IQHDRToneEngine grey;
    grey.setSource(*greyBuffer.data);
    for (const bool highlights : {true, false})
        for (int v = -100; v <= 100; v += 5) {
            const cv::Mat out = tonePass(grey, probe, highlights, v);
            // Every byte is compared with the byte one row above in the same column and channel.
            const cv::Mat falls = out.rowRange(1, 256) < out.rowRange(0, 255);
            QVERIFY2(cv::countNonZero(falls.reshape(1)) == 0,
                     qPrintable(QStringLiteral("%1 %2: a column falls")
                                    .arg(highlights ? "highlights" : "shadows").arg(v)));
        }
}

void TestHDRToneEngine::tonePassBoundedOnRealPhoto()
{
    const QString root = sharedTestDataDir();
    const QDir hall(root + QStringLiteral("/homedeck_hall_5d3_3exp"));
    // The test is skipped when the data directory or the first photo is missing.
    if (root.isEmpty() || !hall.exists(QStringLiteral("group_14.jpg")))
        QSKIP("the hall bracket is not available");
    QList<QImage> sources;
    IQHDREngine *hdr = IQHDREngine::instance();
    QCOMPARE(hdr->load({hall.filePath(QStringLiteral("group_14.jpg")), hall.filePath(QStringLiteral("group_15.jpg")),
                        hall.filePath(QStringLiteral("group_16.jpg"))},
                       sources),
             0);
    const cv::Mat picture = bgrMatOf(hdr->toneMapReinhard(1.0f, 0.0f, 0.0f, 1.0f));
    // The shared singleton is cleared once the picture is taken, so later users start empty.
    hdr->clear();
    QVERIFY(!picture.empty());
    PaddedBuffer buffer(picture);
    IQHDRToneEngine engine;
    engine.setSource(*buffer.data);
    // A floor of 0 counts colour at every brightness. Step 5 visits 41 settings.
    checkBoundedPasses(engine, picture, 0, 5, QStringLiteral("hall"));

    // For a person to look at.
    for (const bool highlights : {true, false})
        for (const int v : {-100, -75, 100}) {
            const cv::Mat out = tonePass(engine, picture, highlights, v);
            // The QImage uses out's bytes without copying, with out.step as the line stride. It is
            // saved while out is alive, and BGR888 matches the Mat's byte order.
            QImage(out.data, out.cols, out.rows, int(out.step), QImage::Format_BGR888)
                .save(QDir(testOutputDir())
                          .filePath(QStringLiteral("tone_hall_%1_%2.jpg")
                                        .arg(highlights ? "highlights" : "shadows")
                                        .arg(v)));
        }
}

void TestHDRToneEngine::tonePassOutOfRangeActsAsEnds()
{
    const cv::Mat picture = makePicture(cv::Size(64, 19), 64);
    PaddedBuffer buffer(picture);
    IQHDRToneEngine engine;
    engine.setSource(*buffer.data);
    for (const bool highlights : {true, false}) {
        QVERIFY(identical(tonePass(engine, picture, highlights, 0), picture)); // 0 changes nothing
        // Settings beyond ±100 must act as the ends.
        QVERIFY(identical(tonePass(engine, picture, highlights, -300), tonePass(engine, picture, highlights, -100)));
        QVERIFY(identical(tonePass(engine, picture, highlights, 250), tonePass(engine, picture, highlights, 100)));
        // INT_MIN is included, a value whose negation does not fit in an int.
        QVERIFY(identical(tonePass(engine, picture, highlights, std::numeric_limits<int>::min()),
                          tonePass(engine, picture, highlights, -100)));
    }
    QVERIFY(identical(engine.source, picture)); // the source is never written
}

void TestHDRToneEngine::highlightShadowStartsFromSource()
{
    // Neutral settings copy the source into the caller's buffer.
    const cv::Mat picture = makePicture(cv::Size(40, 30), 9);
    PaddedBuffer source(picture);
    IQHDRToneEngine engine;
    engine.setSource(*source.data);
    PaddedBuffer target(cv::Mat(30, 40, CV_8UC3, cv::Scalar::all(0)));
    // dst wraps the target's memory. The next check confirms the engine wrote there rather than
    // allocating new data.
    cv::Mat dst = target.mat();
    engine.applyHighlightShadow(engine.source, dst);
    QCOMPARE(dst.data, target.data->data);
    QVERIFY(identical(target.mat(), picture));
    // Highlights then shadows equals the two passes run one after the other.
    engine.setParams({40, -30});
    engine.applyHighlightShadow(engine.source, dst);
    cv::Mat step;
    engine.recoverHighlights(picture, step, 40);
    // The second step runs in place on step.
    engine.recoverShadows(step, step, -30);
    QVERIFY(identical(target.mat(), step));
    // A second pass with another setting starts again from the source.
    engine.setParams({10, -30});
    // dst still holds the first result, yet the expected bytes come from picture: the call must
    // read engine.source, not dst.
    engine.applyHighlightShadow(engine.source, dst);
    engine.recoverHighlights(picture, step, 10);
    engine.recoverShadows(step, step, -30);
    QVERIFY(identical(target.mat(), step));
    // Shadows +1 on Highlights 40 lies in a short gap of the pair's detail
    // rule next to 0 and takes setting 0: no second pass.
    engine.setParams({40, 1});
    engine.applyHighlightShadow(engine.source, dst);
    engine.recoverHighlights(picture, step, 40);
    QVERIFY(identical(target.mat(), step));
}

void TestHDRToneEngine::addNoiseFollowsOneSequence()
{
    // Bands drawn in parallel give the bytes of one generator run in row
    // order, +-amount (at most 50) around each byte, and the next call goes
    // on where the last one stopped; amounts of 0 and below draw nothing.
    const cv::Size size(1001, 37);
    IQHDRToneEngine engine;
    // The engine and serial start from the same seed. serial stands for one generator run over all
    // the calls.
    engine.seedNoise(1234);
    Rand15 serial(1234);
    // Amount 25 draws, 0 and -5 draw nothing, and 1000 is capped at 50.
    for (const int amount : {25, 0, -5, 1000}) {
        const int a = std::min(amount, 50);
        cv::Mat grey(size, CV_8UC3, cv::Scalar::all(128));
        engine.addNoise(grey, grey, amount);
        for (int y = 0; y < size.height; ++y) {
            const uchar *row = grey.ptr<uchar>(y);
            for (int x = 0; x < size.width * 3; ++x) {
                // For a = 25 a byte of 128 becomes 128 + next() % 50 - 25, that is 103..152.
                // serial is advanced only when the engine should draw.
                const int expected = a > 0 ? 128 + serial.next() % (2 * a) - a : 128;
                if (row[x] != expected)
                    QFAIL(qPrintable(QStringLiteral("amount %1 byte %2,%3").arg(amount).arg(x).arg(y)));
            }
        }
    }
    // advanceNoiseState(s, n) gives the state after n draws. Zero draws keep the state, and a jump
    // of 1000 must match 1000 calls to next().
    QCOMPARE(IQHDRToneEngine::advanceNoiseState(7, 0), 7u);
    Rand15 r(99);
    for (int i = 0; i < 1000; ++i)
        r.next();
    Rand15 jumped(IQHDRToneEngine::advanceNoiseState(99, 1000));
    QCOMPARE(jumped.next(), r.next());
}

void TestHDRToneEngine::detailChainMatchesDirectCalls_data()
{
    // Each exact switch alone, then all together. The OpenCV photo filters
    // (checked alone where they are replaced) may differ by one level on
    // 0.1 % of the bytes.
    QTest::addColumn<IQHDRToneParams>("params");
    QTest::addColumn<bool>("photoFilter");
    QTest::newRow("none") << IQHDRToneParams() << false;
    // Member pointers let one loop turn on each switch alone.
    const std::pair<const char *, bool IQHDRToneParams::*> switches[] = {
        {"localGamma", &IQHDRToneParams::localGamma},
        {"clahe 2.5", &IQHDRToneParams::clahe},
        {"equalizeRounded", &IQHDRToneParams::equalizeRounded},
        {"equalizeTruncated", &IQHDRToneParams::equalizeTruncated},
        {"addNoise", &IQHDRToneParams::addNoise}};
    IQHDRToneParams p;
    for (const auto &[name, on] : switches) {
        p = IQHDRToneParams();
        p.*on = true;
        // claheClip is set on every single-switch row, but only the CLAHE row reads it.
        p.claheClip = 2.5;
        QTest::newRow(name) << p << false;
    }
    // p still has addNoise on from the last loop row, so both rows below include the noise step as
    // well.
    p.localGamma = p.clahe = p.equalizeRounded = p.equalizeTruncated = true;
    p.detailEnhance = p.edgePreserve = p.denoiseColored = true;
    p.claheClip = 1.5;
    QTest::newRow("all") << p << true;
    p.detailEnhance = p.edgePreserve = p.denoiseColored = false;
    QTest::newRow("all but the photo filters") << p << false;
}

void TestHDRToneEngine::detailChainMatchesDirectCalls()
{
    QFETCH(IQHDRToneParams, params);
    QFETCH(bool, photoFilter);
    // Large enough that eight tiles a side differ from other counts, with
    // coloured structure so that a histogram per channel differs from one
    // shared histogram.
    const cv::Mat picture = makePicture(cv::Size(160, 120), 17);
    PaddedBuffer source(picture);
    IQHDRToneEngine engine;
    engine.setSource(*source.data);
    engine.setParams(params);
    // Seed 5 here matches the noiseSeed given to the reference below.
    engine.seedNoise(5);
    // The target is filled with 1s, so a write that misses the caller's buffer leaves visible
    // bytes.
    PaddedBuffer target(cv::Mat(picture.size(), CV_8UC3, cv::Scalar::all(1)));
    cv::Mat wrapped = target.mat();
    engine.applyDetailChain(engine.source, wrapped);
    QCOMPARE(wrapped.data, target.data->data);
    QVERIFY(identical(engine.source, picture));

    const cv::Mat expected = referenceDetailChain(picture, params, 5);
    const cv::Mat out = target.mat();
    if (photoFilter)
        VERIFY_CLOSE(out, expected);
    else
        VERIFY_SAME(out, expected);
    // Any switch that is on must change the picture.
    if (!params.isDefault())
        QVERIFY(!identical(out, picture));
}

void TestHDRToneEngine::oneEngineRunsChainAfterChain()
{
    // The chain's filters share their working planes from pass to pass: each
    // pass must give what its own filters give on a fresh picture, whatever
    // the passes before it left in those planes.
    const cv::Mat picture = makePicture(cv::Size(203, 131), 29);
    PaddedBuffer source(picture);
    IQHDRToneEngine engine;
    engine.setSource(*source.data);
    PaddedBuffer target(picture);
    struct Pass {
        bool IQHDRToneParams::*on;
        double clip;
        bool photoFilter;
    };
    // The sequence alternates filters and revisits some (edge preserving and colour denoising
    // twice, CLAHE with clips 4 and 1), so stale planes from an earlier pass would show. Only
    // CLAHE reads clip.
    const Pass passes[] = {{&IQHDRToneParams::edgePreserve, 1, true}, {&IQHDRToneParams::clahe, 4.0, false},
                           {&IQHDRToneParams::detailEnhance, 1, true}, {&IQHDRToneParams::denoiseColored, 1, false},
                           {&IQHDRToneParams::clahe, 1.0, false},      {&IQHDRToneParams::localGamma, 1, false},
                           {&IQHDRToneParams::denoiseColored, 1, false}, {&IQHDRToneParams::equalizeRounded, 1, false},
                           {&IQHDRToneParams::edgePreserve, 1, true}};
    int index = 0;
    for (const Pass &pass : passes) {
        IQHDRToneParams p;
        p.*pass.on = true;
        p.claheClip = pass.clip;
        engine.setParams(p);
        // The same target buffer is written by every pass, and each pass reads engine.source.
        cv::Mat out = target.mat();
        engine.applyDetailChain(engine.source, out);
        // addNoise is never on here, so the seed 0 given to the reference is never used.
        const cv::Mat expected = referenceDetailChain(picture, p, 0);
        // Photo-filter passes get the one-level, 0.1 % allowance described for the detail chain
        // rows; the others must match exactly.
        const QString why = disagreement(target.mat(), expected, pass.photoFilter ? 1 : 0, pass.photoFilter ? 0.001 : 0);
        QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("pass %1: %2").arg(index).arg(why)));
        ++index;
    }
}

void TestHDRToneEngine::oddWidthsFullChain_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("3 x 5") << 3 << 5;
    QTest::newRow("1001 x 9") << 1001 << 9;
    QTest::newRow("1 x 1") << 1 << 1;
}

void TestHDRToneEngine::oddWidthsFullChain()
{
    QFETCH(int, width);
    QFETCH(int, height);
    // The seed depends on the size: 3 x 5 gives 98.
    const cv::Mat picture = makePicture(cv::Size(width, height), uint64_t(width * 31 + height));
    PaddedBuffer source(picture);
    IQHDRToneEngine engine;
    engine.setSource(*source.data);
    IQHDRToneParams p;
    p.highlight = 60;
    p.shadow = -100;
    p.localGamma = p.clahe = p.equalizeRounded = p.equalizeTruncated = true;
    // With every switch on plus both tone controls, the test checks only that the buffers stay in
    // place and the source is untouched, not the bytes.
    p.detailEnhance = p.edgePreserve = p.denoiseColored = p.addNoise = true;
    engine.setParams(p);
    PaddedBuffer input(picture), working(picture);
    cv::Mat inputMat = input.mat(), workingMat = working.mat();
    engine.applyDetailChain(engine.source, inputMat);
    // The chain's output is the input of the highlight/shadow stage, as two separate stages.
    engine.applyHighlightShadow(inputMat, workingMat);
    QCOMPARE(inputMat.data, input.data->data);
    QCOMPARE(workingMat.data, working.data->data);
    QVERIFY(identical(engine.source, picture));
}

void TestHDRToneEngine::offeredHelpers()
{
    IQHDRToneEngine engine;
    // A low-contrast gradient, 100..150.
    cv::Mat flat(16, 51, CV_8UC3);
    // B and G rise from 100 to 150 while R falls from 150 to 100.
    for (int y = 0; y < flat.rows; ++y)
        for (int x = 0; x < flat.cols; ++x)
            flat.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(100 + x), uchar(100 + x), uchar(150 - x));

    // inWrapper runs a helper into a padded target filled with 7. It returns an empty Mat if the
    // helper moved dst to new memory, and otherwise a copy of the target's bytes.
    auto inWrapper = [&](auto &&step) {
        PaddedBuffer target(cv::Mat(flat.size(), CV_8UC3, cv::Scalar::all(7)));
        cv::Mat wrapped = target.mat();
        step(flat, wrapped);
        if (wrapped.data != target.data->data)
            return cv::Mat();
        return target.mat().clone();
    };

    cv::Mat out = inWrapper([&](const cv::Mat &s, cv::Mat &d) { engine.applyLevels(s, d); });
    QVERIFY(!out.empty());
    double lo = 0, hi = 0;
    cv::minMaxLoc(out.reshape(1), &lo, &hi);
    // Levels must stretch the 100..150 bytes to about the full 0..255.
    QVERIFY(lo <= 5 && hi >= 250);

    out = inWrapper([&](const cv::Mat &s, cv::Mat &d) { engine.equalizeChannels(s, d); });
    QVERIFY(!out.empty());
    cv::minMaxLoc(out.reshape(1), &lo, &hi);
    QVERIFY(hi == 255 && lo < 20);

    out = inWrapper([&](const cv::Mat &s, cv::Mat &d) { engine.equalizeLuma(s, d); });
    QVERIFY(!out.empty());
    QVERIFY(!identical(out, flat));

    // A gamma of 1 must leave every byte as it was.
    out = inWrapper([&](const cv::Mat &s, cv::Mat &d) { engine.applyGammaLut(s, d, 1.0); });
    QVERIFY(identical(out, flat));
    const cv::Mat grey = (cv::Mat_<uchar>(1, 3) << 0, 128, 255);
    cv::Mat greyOut;
    engine.applyGammaLut(grey, greyOut, 2.0);
    // With gamma 2, 128 becomes 255 * (128/255)^2 = 64.25, truncated to 64.
    QCOMPARE(int(greyOut.at<uchar>(1)), 64);
    QCOMPARE(int(greyOut.at<uchar>(2)), 255);
    // A gamma of 0 or NaN must raise cv::Exception.
    QVERIFY_THROWS_EXCEPTION(cv::Exception, engine.applyGammaLut(grey, greyOut, 0.0));
    QVERIFY_THROWS_EXCEPTION(cv::Exception, engine.applyGammaLut(grey, greyOut, std::nan("")));

    // The histogram image is 300 x 100 with three channels and must contain something drawn.
    const cv::Mat hist = engine.drawHistogram(flat, 300, 100);
    QCOMPARE(hist.size(), cv::Size(300, 100));
    QCOMPARE(hist.type(), CV_8UC3);
    QVERIFY(cv::countNonZero(hist.reshape(1)) > 0);
}

void TestHDRToneEngine::badInput()
{
    IQHDRToneEngine engine;
    cv::Mat picture = makePicture(cv::Size(20, 10), 1), out;
    // No source analysed yet.
    QVERIFY_THROWS_EXCEPTION(cv::Exception, engine.recoverHighlights(picture, out, 50));
    PaddedBuffer source(picture);
    engine.setSource(*source.data);
    cv::Mat other = makePicture(cv::Size(21, 10), 1);
    // A picture one column wider than the analysed source is rejected.
    QVERIFY_THROWS_EXCEPTION(cv::Exception, engine.recoverShadows(other, out, 50));
    cv::Mat grey(10, 20, CV_8UC1, cv::Scalar(3));
    // A single-channel picture is rejected by the detail chain.
    QVERIFY_THROWS_EXCEPTION(cv::Exception, engine.applyDetailChain(grey, out));
    cv::Mat small(5, 5, CV_8UC3, cv::Scalar::all(0));
    // A noise destination of another size is rejected.
    QVERIFY_THROWS_EXCEPTION(cv::Exception, engine.addNoise(picture, small, 10));
    IQBGRData empty;
    QVERIFY_THROWS_EXCEPTION(cv::Exception, engine.setSource(empty));
    uint8_t pixels[12] = {};
    // setSource must reject this buffer layout as well as an empty buffer.
    IQBGRData shortRows(pixels, 4, 1, 8);
    QVERIFY_THROWS_EXCEPTION(cv::Exception, engine.setSource(shortRows));
}

// The test runs without a GUI application. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestHDRToneEngine)
#include "tst_hdrtoneengine.moc"
