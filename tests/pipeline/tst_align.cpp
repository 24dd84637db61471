/*
 * Tests a median-threshold-bitmap aligner made by cv::createAlignIndexMTB, which also takes a
 * chosen reference photo. Helpers build a textured scene larger than a photo by kMargin on each
 * side, and photoAt crops it at a known offset, optionally with a brightness gain, so every
 * expected shift is known exactly. naiveShift repeats the coarse-to-fine search with whole-Mat
 * operations on the aligner's own computeBitmaps and shiftMat, and calculateShift must match it.
 * Further slots check process's reference choice and cropping, pyramid depth, shiftMat at its
 * edges, bitmap thresholds, exact assertion texts, bad series and FileStorage round trips, plus
 * real and synthetic brackets.
 */
#include <QtTest>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "IQHDREngine.h"
#include "IQImageConvert.h"
#include "SyntheticScene.h"
#include "TestPaths.h"
#include "align.h"

// Registered so that cv::Point and cv::Size can serve as QTest data columns and be read back with
// QFETCH.
Q_DECLARE_METATYPE(cv::Point)
Q_DECLARE_METATYPE(cv::Size)

namespace {

// A structured scene bigger than the photos, so that shifted crops have
// real content everywhere.
cv::Mat makeScene(cv::Size size, uint64_t seed)
{
    // Seeded, so the same seed always yields the same scene, and the shifts below can be stated as
    // fixed numbers.
    cv::RNG rng(seed);
    // Smooth texture underneath, so that the median splits real structure
    // rather than a flat background.
    cv::Mat coarse(std::max(2, size.height / 16), std::max(2, size.width / 16), CV_8UC3);
    // The coarse grid is at least 2×2 (a width of 20 gives 20/16 = 1, raised to 2), and it is
    // filled over 0..255 because the upper bound 256 is exclusive.
    rng.fill(coarse, cv::RNG::UNIFORM, 0, 256);
    cv::Mat scene;
    cv::resize(coarse, scene, size, 0, 0, cv::INTER_CUBIC);
    // One shape per 2500 scene pixels, but no fewer than 20; the 600×536 scene behind a 320×256
    // photo gets 321600/2500 = 128 shapes.
    const int shapes = std::max(20, size.area() / 2500);
    for (int i = 0; i < shapes; ++i) {
        const cv::Point c(rng.uniform(0, size.width), rng.uniform(0, size.height));
        // The radius runs from 3 up to a twelfth of the shorter side; the upper bound is raised to
        // at least 4 so that uniform(3, …) never gets an empty range (a shorter side of 536 gives
        // 3..43).
        const int r = rng.uniform(3, std::max(4, std::min(size.width, size.height) / 12));
        const cv::Scalar colour(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256));
        // Odd indices draw discs and even ones draw rectangles 2r wide and r tall from the random
        // point; OpenCV clips any part that falls outside the scene.
        if (i % 2)
            cv::circle(scene, c, r, colour, cv::FILLED);
        else
            cv::rectangle(scene, cv::Rect(c.x, c.y, r * 2, r), colour, cv::FILLED);
    }
    cv::GaussianBlur(scene, scene, cv::Size(3, 3), 0.8);
    return scene;
}

// Each offset component must stay within ±kMargin, or the crop rectangle in photoAt leaves the
// scene and OpenCV throws; the largest offset used here is well inside that.
const int kMargin = 140;

// The photo whose content sits at offset (ox, oy) of the reference crop: it
// aligns onto the reference with the shift (ox, oy).
cv::Mat photoAt(const cv::Mat &scene, cv::Size size, cv::Point offset, double gain = 1.0)
{
    // The zero offset crops the centred window, and clone detaches the photo from the scene, so
    // scaling it or aligning it cannot alter later crops of the same scene.
    cv::Mat photo = scene(cv::Rect(kMargin + offset.x, kMargin + offset.y, size.width, size.height)).clone();
    if (gain != 1.0)
        photo.convertTo(photo, -1, gain, 0);
    return photo;
}

cv::Mat sceneFor(cv::Size size, uint64_t seed)
{
    // Adding 2·kMargin to each dimension leaves exactly kMargin on every side of the zero-offset
    // crop.
    return makeScene(size + cv::Size(2 * kMargin, 2 * kMargin), seed);
}

cv::Mat grey(const cv::Mat &bgr)
{
    cv::Mat g;
    // The photos are B,G,R, but the conversion treats them as R,G,B, so channel 0 (blue) weighs
    // 0.299 and channel 2 (red) weighs 0.114; greyWeighsTheFirstChannelAsRed depends on this.
    cv::cvtColor(bgr, g, cv::COLOR_RGB2GRAY);
    return g;
}

// The search written out with whole-image operations, as a reference for the
// packed-bitmap implementation: from the doubled shift of the level above, it
// steps to the neighbour of least error (the shorter of equal ones) while the
// step gains more than 3 × √(pixels the two offsets judge apart).
cv::Point naiveShift(cv::AlignIndexMTBImpl &align, const cv::Mat &img0, const cv::Mat &img1)
{
    // The depth comes from the aligner itself, so both searches walk the same number of levels.
    const int maxLevel = align.maxLevelFor(img0.size());
    std::vector<cv::Mat> p0{img0}, p1{img1};
    // Halving keeps the pixel at each even coordinate and drops an odd last row or column (333
    // wide gives 166). calculateShift can match this reference only if its own pyramid samples the
    // same pixels.
    auto halve = [](const cv::Mat &m) {
        cv::Mat out(m.rows / 2, m.cols / 2, CV_8UC1);
        for (int y = 0; y < out.rows; ++y)
            for (int x = 0; x < out.cols; ++x)
                out.at<uchar>(y, x) = m.at<uchar>(2 * y, 2 * x);
        return out;
    };
    for (int l = 1; l <= maxLevel; ++l) {
        p0.push_back(halve(p0.back()));
        p1.push_back(halve(p1.back()));
    }
    cv::Point shift(0, 0);
    for (int level = maxLevel; level >= 0; --level) {
        // The search starts at (0, 0) on the coarsest level, and each finer level doubles the
        // shift found so far, because one coarse pixel spans two fine ones.
        shift *= 2;
        cv::Mat tb1, eb1, tb2, eb2;
        // Each level gets a threshold bitmap (tb) and an exclusion bitmap (eb) from the aligner's
        // own computeBitmaps, so only the search itself is re-implemented here.
        align.computeBitmaps(p0[level], tb1, eb1);
        align.computeBitmaps(p1[level], tb2, eb2);
        // Counts pixels whose thresholds disagree once img1's bitmaps are shifted by test, but
        // only where both exclusion bitmaps are set. shiftMat zero-fills the uncovered border, so
        // pixels with no counterpart never count.
        auto differing = [&](cv::Point test) {
            cv::Mat stb, seb;
            align.shiftMat(tb2, stb, test);
            align.shiftMat(eb2, seb, test);
            return cv::Mat((tb1 ^ stb) & eb1 & seb);
        };
        // Bounds the total shift in this level's pixels at 2^(maxLevel−level+1)−1: with maxLevel
        // 3, that is 1 on level 3 and 15 on level 0; with maxLevel 6, it is 127 at full size.
        const int reach = (2 << (maxLevel - level)) - 1;
        // Each accepted step strictly lowers the error count, so the walk ends after a finite
        // number of steps.
        for (;;) {
            const int here = cv::countNonZero(differing(shift));
            int minErr = here;
            cv::Point best(0, 0);
            // The axis steps come before the diagonals, and only a strictly lower error replaces
            // best, so among equal errors the first listed, shorter step wins; the stripes row
            // depends on this order.
            for (const cv::Point step : {cv::Point(-1, 0), cv::Point(0, -1), cv::Point(0, 1), cv::Point(1, 0),
                                         cv::Point(-1, -1), cv::Point(-1, 1), cv::Point(1, -1), cv::Point(1, 1)}) {
                const cv::Point to = shift + step;
                const int err = cv::countNonZero(differing(to));
                // A neighbour beyond reach is ignored, however low its error.
                if (std::max(std::abs(to.x), std::abs(to.y)) <= reach && err < minErr) {
                    minErr = err;
                    best = step;
                }
            }
            // The gain is how much the error count drops. For example, here = 100 and minErr = 80
            // give a gain of 20, and 400 > 9·n holds only while n ≤ 44 pixels differ between the
            // two comparison maps; at 45 the walk stops.
            const double gain = here - minErr;
            if (best == cv::Point(0, 0)
                || gain * gain <= 9.0 * cv::countNonZero(differing(shift) ^ differing(shift + best)))
                break;
            shift += best;
        }
    }
    return shift;
}

cv::Mat toMat(const QImage &image)
{
    // Any QImage format is brought to 24-bit RGB before conversion, so the Mats compared here are
    // always 3-channel.
    return QImageToMat(image.convertToFormat(QImage::Format_RGB888), true);
}

// Returns the cv::Exception that fn throws; if fn throws nothing, it returns a code-0 placeholder,
// so the checks on code and text that follow fail instead of passing.
template <typename Fn>
cv::Exception expectCvError(Fn &&fn)
{
    try {
        fn();
    } catch (const cv::Exception &e) {
        return e;
    }
    return cv::Exception(0, "no exception", "", "", 0);
}

} // namespace

// Each private slot runs as a test, and a slot ending in _data supplies its rows through QFETCH.
class TestAlign : public QObject {
    Q_OBJECT
private slots:
    void findsKnownShift_data();
    void findsKnownShift();
    void signMatchesStockAligner();
    void packedSearchMatchesWholeImageSearch_data();
    void packedSearchMatchesWholeImageSearch();
    void identicalSeriesStaysUncut();
    void referenceIndexSelection_data();
    void referenceIndexSelection();
    void processAlignsAndCuts();
    void greyWeighsTheFirstChannelAsRed();
    void processWithoutCutKeepsSize();
    void pyramidDepth_data();
    void pyramidDepth();
    void maxBitsLimitsReachableShift();
    void elongatedSeries();
    void realBracketStaysPut_data();
    void realBracketStaysPut();
    void nightBracket_data();
    void nightBracket();
    void shiftMatMovesAndClears_data();
    void shiftMatMovesAndClears();
    void computeBitmapsMedianAndExclusion();
    void assertionTexts();
    void badSeries();
    void persistence();
};

// Offsets of up to 14 px; the gain rows (0.4 to 1.6) check that brightness changes between photos
// do not change the shift that is found.
void TestAlign::findsKnownShift_data()
{
    QTest::addColumn<cv::Point>("offset");
    QTest::addColumn<double>("gain");
    QTest::newRow("3,-2") << cv::Point(3, -2) << 1.0;
    QTest::newRow("-5,7 darker") << cv::Point(-5, 7) << 0.5;
    QTest::newRow("0,1 brighter") << cv::Point(0, 1) << 1.6;
    QTest::newRow("12,-9") << cv::Point(12, -9) << 1.0;
    QTest::newRow("-14,9 darker") << cv::Point(-14, 9) << 0.4;
}

void TestAlign::findsKnownShift()
{
    QFETCH(cv::Point, offset);
    QFETCH(double, gain);
    const cv::Size size(320, 256);
    const cv::Mat scene = sceneFor(size, 11);
    const cv::Mat ref = photoAt(scene, size, {0, 0});
    const cv::Mat moved = photoAt(scene, size, offset, gain);
    // The arguments are max bits, exclude range, cut and reference index, in that order, as the
    // persistence test confirms when it reads them back.
    auto align = cv::createAlignIndexMTB(10, 6, true, -1);
    // The sign convention: content that sits at +offset in moved is reported as the shift offset.
    QCOMPARE(align->calculateShift(grey(ref), grey(moved)), offset);
}

void TestAlign::signMatchesStockAligner()
{
    // Same depth for both: 256 x 256 with 4 bits gives levels 0..3.
    const cv::Size size(256, 256);
    const cv::Mat scene = sceneFor(size, 5);
    const cv::Mat ref = grey(photoAt(scene, size, {0, 0}));
    auto ours = cv::createAlignIndexMTB(4, 4, true, -1);
    // The stock aligner takes the same bits, exclusion and cut, but has no reference index.
    auto stock = cv::createAlignMTB(4, 4, true);
    QCOMPARE(ours->maxLevelFor(size), 3);
    for (const cv::Point offset : {cv::Point(3, -2), cv::Point(-6, 4), cv::Point(9, 9)}) {
        const cv::Mat moved = grey(photoAt(scene, size, offset));
        const cv::Point expected = stock->calculateShift(ref, moved);
        // The stock aligner is first checked against the known offset, so any disagreement after
        // that points at this aligner and not at the scene.
        QCOMPARE(expected, offset);
        QCOMPARE(ours->calculateShift(ref, moved), expected);
        // And shiftMat moves the same way as the stock one.
        cv::Mat a, b;
        ours->shiftMat(moved, a, expected);
        stock->shiftMat(moved, b, expected);
        QCOMPARE(cv::norm(a, b, cv::NORM_INF), 0.0);
    }
}

void TestAlign::packedSearchMatchesWholeImageSearch_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("excludeRange");
    QTest::newRow("odd 333x257") << 333 << 257 << 1 << 6;
    QTest::newRow("word edge 128x96") << 128 << 96 << 2 << 6;
    QTest::newRow("65 wide") << 65 << 300 << 3 << 4;
    QTest::newRow("noise, ties") << 200 << 150 << 4 << 0;
    QTest::newRow("tiny 7x5") << 7 << 5 << 5 << 6;
    QTest::newRow("negative exclusion") << 190 << 130 << 6 << -1;
    QTest::newRow("stripes, one level") << 60 << 40 << 7 << 0;
}

void TestAlign::packedSearchMatchesWholeImageSearch()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, seed);
    QFETCH(int, excludeRange);
    const cv::Size size(width, height);
    // The data tag chooses the kind of image: the stripes and noise rows use random images, and
    // all other rows use scene crops.
    const bool stripes = QByteArray(QTest::currentDataTag()).startsWith("stripes");
    cv::Mat a, b;
    if (stripes || QByteArray(QTest::currentDataTag()).startsWith("noise")) {
        a.create(size, CV_8UC1);
        b.create(size, CV_8UC1);
        cv::RNG rng{uint64_t(seed)};
        rng.fill(a, cv::RNG::UNIFORM, 0, 256);
        // For the noise row, the two images are unrelated, so many shifts score alike and the tie
        // rules decide the outcome.
        rng.fill(b, cv::RNG::UNIFORM, 0, 256);
        if (stripes) {
            // Black and white columns moved one to the right: the move left
            // and both diagonal ones match exactly; the shorter one wins.
            a = cv::repeat(a.row(0) > 160, height, 1);
            // b is a moved one column to the right; b's first column keeps its random values.
            a.colRange(0, width - 1).copyTo(b.colRange(1, width));
        }
    } else {
        const cv::Mat scene = sceneFor(size, uint64_t(seed));
        a = grey(photoAt(scene, size, {0, 0}));
        // The offset follows the seed: seed 1 gives (−4, 3) and seed 6 gives (11, −7). The 0.7
        // gain, and noise of 0..8 added with saturation, make b differ from a by more than a
        // shift.
        b = grey(photoAt(scene, size, {seed * 3 - 7, 5 - seed * 2}, 0.7));
        cv::Mat noise(size, CV_8UC1);
        cv::RNG(uint64_t(seed) + 100).fill(noise, cv::RNG::UNIFORM, 0, 9);
        b += noise;
    }
    auto align = cv::createAlignIndexMTB(10, excludeRange, true, -1);
    QCOMPARE(align->calculateShift(a, b), naiveShift(*align, a, b));
    // The search is checked in both argument orders, because it is not symmetric.
    QCOMPARE(align->calculateShift(b, a), naiveShift(*align, b, a));
}

void TestAlign::identicalSeriesStaysUncut()
{
    const cv::Size size(160, 120);
    const cv::Mat photo = photoAt(sceneFor(size, 3), size, {0, 0});
    // With identical photos every shift is zero, so the cut must keep the full size and the exact
    // content.
    std::vector<cv::Mat> src{photo.clone(), photo.clone(), photo.clone()}, dst;
    auto align = cv::createAlignIndexMTB(10, 6, true, -1);
    align->process(src, dst);
    QCOMPARE(dst.size(), size_t(3));
    for (size_t i = 0; i < 3; ++i) {
        QCOMPARE(dst[i].size(), size);
        QCOMPARE(cv::norm(dst[i], photo, cv::NORM_INF), 0.0);
    }
}

void TestAlign::referenceIndexSelection_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("pivot");
    QTest::newRow("index 2 of 3") << 3 << 2 << 2;
    // A reference index of −1 selects count/2, as these rows show: 3 gives 1, 4 gives 2 and 1
    // gives 0.
    QTest::newRow("index -1 of 3") << 3 << -1 << 1;
    QTest::newRow("index 0 of 3") << 3 << 0 << 0;
    QTest::newRow("index -1 of 4") << 4 << -1 << 2;
    QTest::newRow("index -1 of 1") << 1 << -1 << 0;
}

void TestAlign::referenceIndexSelection()
{
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(int, pivot);
    const cv::Size size(200, 160);
    const cv::Mat scene = sceneFor(size, 9);
    std::vector<cv::Mat> src;
    for (int i = 0; i < count; ++i)
        src.push_back(photoAt(scene, size, {2 * i, -i}, 0.6 + 0.3 * i));
    std::vector<cv::Mat> dst;
    // Cut is off, so every output keeps full size and can be compared pixel for pixel with a plain
    // shiftMat.
    auto align = cv::createAlignIndexMTB(6, 6, false, index);
    // referenceIndex() returns the stored value, −1 included; process resolves it to a photo.
    QCOMPARE(align->referenceIndex(), index);
    align->process(src, dst);
    QCOMPARE(int(dst.size()), count);
    // The reference is handed through untouched.
    QVERIFY(dst[size_t(pivot)].data == src[size_t(pivot)].data);
    // Every other photo is moved onto the reference's frame.
    for (int i = 0; i < count; ++i) {
        if (i == pivot)
            continue;
        QVERIFY(dst[size_t(i)].data != src[size_t(i)].data);
        // For example, with the pivot at 1, photo 0 expects (0, 0) − (2, −1) = (−2, 1).
        const cv::Point shift = cv::Point(2 * i, -i) - cv::Point(2 * pivot, -pivot);
        cv::Mat expected;
        align->shiftMat(src[size_t(i)], expected, shift);
        QCOMPARE(cv::norm(dst[size_t(i)], expected, cv::NORM_INF), 0.0);
    }
}

void TestAlign::processAlignsAndCuts()
{
    const cv::Size size(300, 220);
    const cv::Mat scene = sceneFor(size, 21);
    const std::vector<cv::Point> offsets{{3, -2}, {0, 0}, {-4, 5}, {1, 1}};
    std::vector<cv::Mat> src;
    for (size_t i = 0; i < offsets.size(); ++i)
        src.push_back(photoAt(scene, size, offsets[i], 0.5 + 0.25 * double(i)));
    std::vector<cv::Mat> dst;
    // The reference is photo 1, whose offset is (0, 0), so each other photo's shift equals its own
    // offset.
    auto align = cv::createAlignIndexMTB(6, 6, true, 1);
    align->process(src, dst);
    // x spans -4..3, y spans -2..5.
    const cv::Rect common(3, 5, size.width - 7, size.height - 7);
    for (size_t i = 0; i < dst.size(); ++i) {
        QCOMPARE(dst[i].size(), common.size());
        // Cropped content equals the reference's view of the scene, scaled
        // by the photo's gain.
        const cv::Mat expected = photoAt(scene, size, {0, 0}, 0.5 + 0.25 * double(i))(common);
        QCOMPARE(cv::norm(dst[i], expected, cv::NORM_INF), 0.0);
    }

    // Four-channel photos (B,G,R and a fourth byte that differs per photo)
    // find the same shifts; the cut results are views into the sources.
    std::vector<cv::Mat> src4, dst4;
    for (size_t i = 0; i < src.size(); ++i) {
        cv::Mat bgra;
        // The fourth channel gets random values per photo; it must not change the shifts that are
        // found.
        cv::cvtColor(src[i], bgra, cv::COLOR_BGR2BGRA);
        cv::Mat alpha(bgra.size(), CV_8UC1);
        cv::randu(alpha, 0, 256);
        const int toAlpha[] = {0, 3};
        // Copies channel 0 of alpha into channel 3 of bgra.
        cv::mixChannels(&alpha, 1, &bgra, 1, toAlpha, 1);
        src4.push_back(bgra);
    }
    align->process(src4, dst4);
    for (size_t i = 0; i < dst4.size(); ++i) {
        QCOMPARE(dst4[i].size(), common.size());
        QCOMPARE(dst4[i].type(), CV_8UC4);
        // The same datastart shows that the cut result is a region of the source buffer, not a
        // copy.
        QVERIFY(dst4[i].datastart == src4[i].datastart);
        cv::Mat bgr;
        cv::cvtColor(dst4[i], bgr, cv::COLOR_BGRA2BGR);
        // Once the fourth byte is dropped, the results equal the three-channel results exactly.
        QCOMPARE(cv::norm(bgr, dst[i], cv::NORM_INF), 0.0);
    }
}

void TestAlign::greyWeighsTheFirstChannelAsRed()
{
    // Blue carries a random pattern moved 2 px right, red one moved 2 px
    // down. The grey of B,G,R data read as R,G,B weighs blue 0.299 and red
    // 0.114: levels 0, 29, 76 and 105, median 30, so the bitmaps follow blue.
    const cv::Size size(120, 100);
    // The patterns are 2 px larger on each side, so that a crop moved by 2 on either axis still
    // fits.
    cv::Mat blue(size.height + 2, size.width + 2, CV_8UC1), red(blue.size(), CV_8UC1);
    cv::RNG rng(17);
    // The values are 0 or 1, which are scaled to 0 or 255 below.
    rng.fill(blue, cv::RNG::UNIFORM, 0, 2);
    rng.fill(red, cv::RNG::UNIFORM, 0, 2);
    std::vector<cv::Mat> src;
    for (const cv::Point at : {cv::Point(0, 0), cv::Point(2, 0)}) {
        const cv::Mat zero(size, CV_8UC1, cv::Scalar(0));
        const cv::Mat b = blue(cv::Rect(at, size)) * 255;
        // The swapped coordinates move red down where blue moves right: the second photo crops
        // blue at (2, 0) and red at (0, 2).
        const cv::Mat r = red(cv::Rect(cv::Point(at.y, at.x), size)) * 255;
        cv::Mat photo;
        cv::merge(std::vector<cv::Mat>{b, zero, r}, photo);
        src.push_back(photo);
    }
    std::vector<cv::Mat> dst;
    cv::createAlignIndexMTB(6, 6, true, 0)->process(src, dst);
    // Two columns are lost and no rows, so the aligner followed the horizontal move of blue and
    // ignored the vertical move of red.
    QCOMPARE(dst[1].size(), cv::Size(size.width - 2, size.height));
}

void TestAlign::processWithoutCutKeepsSize()
{
    const cv::Size size(300, 220);
    const cv::Mat scene = sceneFor(size, 22);
    std::vector<cv::Mat> src{photoAt(scene, size, {0, 0}), photoAt(scene, size, {6, -3})}, dst;
    // Cut is off and photo 0 is the reference, so photo 1 is moved by (6, −3) at full size.
    auto align = cv::createAlignIndexMTB(6, 6, false, 0);
    align->process(src, dst);
    QCOMPARE(dst[1].size(), size);
    // Content moves by (6, -3): the left 6 columns and the bottom 3 rows are
    // left empty.
    QCOMPARE(cv::countNonZero(grey(dst[1])(cv::Rect(0, 0, 6, size.height))), 0);
    QCOMPARE(cv::countNonZero(grey(dst[1])(cv::Rect(0, size.height - 3, size.width, 3))), 0);
    // The source photos are not written to.
    QCOMPARE(cv::norm(src[1], photoAt(scene, size, {6, -3}), cv::NORM_INF), 0.0);
}

void TestAlign::pyramidDepth_data()
{
    QTest::addColumn<int>("maxBits");
    QTest::addColumn<cv::Size>("size");
    QTest::addColumn<int>("maxLevel");
    // The coarsest level keeps at least 32 pixels on its shorter side.
    QTest::newRow("600x400, 10") << 10 << cv::Size(600, 400) << 3;
    QTest::newRow("1920x1280, 10") << 10 << cv::Size(1920, 1280) << 5;
    QTest::newRow("1024x400 elongated") << 10 << cv::Size(1024, 400) << 3;
    QTest::newRow("8000x6000, 10") << 10 << cv::Size(8000, 6000) << 7;
    // maxBits also caps the depth at maxBits − 1: six bits stop at 5 even though 6000 >> 7 = 46
    // would allow 7.
    QTest::newRow("8000x6000, 6") << 6 << cv::Size(8000, 6000) << 5;
    QTest::newRow("4096x4096, 10") << 10 << cv::Size(4096, 4096) << 7;
    QTest::newRow("63x63") << 10 << cv::Size(63, 63) << 0;
    QTest::newRow("64x64") << 10 << cv::Size(64, 64) << 1;
    QTest::newRow("3000x10 strip") << 10 << cv::Size(3000, 10) << 0;
    QTest::newRow("1x1") << 10 << cv::Size(1, 1) << 0;
    // Zero bits, a 1×1 photo and a 10-pixel strip all stay at level 0 rather than going negative.
    QTest::newRow("max bits 0") << 0 << cv::Size(640, 480) << 0;
}

void TestAlign::pyramidDepth()
{
    QFETCH(int, maxBits);
    QFETCH(cv::Size, size);
    QFETCH(int, maxLevel);
    auto align = cv::createAlignIndexMTB(maxBits, 6, true, -1);
    QCOMPARE(align->maxLevelFor(size), maxLevel);
    // The transposed size must give the same depth, because only the shorter side counts.
    QCOMPARE(align->maxLevelFor(cv::Size(size.height, size.width)), maxLevel);
}

void TestAlign::maxBitsLimitsReachableShift()
{
    // 2048 x 2048: ten bits give levels 0..6 (shifts up to 127 px), six bits
    // levels 0..5 (up to 63 px).
    const cv::Size size(2048, 2048);
    cv::Mat canvas = makeScene(size + cv::Size(400, 400), 31);
    cv::GaussianBlur(canvas, canvas, cv::Size(9, 9), 3);
    // The reference starts at (200, 200) and the moved crop at (300, 110), both inside the 400-px
    // border added to the scene.
    const cv::Mat ref = grey(canvas(cv::Rect(200, 200, size.width, size.height)));
    const cv::Point offset(100, -90);
    const cv::Mat moved = grey(canvas(cv::Rect(200 + offset.x, 200 + offset.y, size.width, size.height)));
    auto ten = cv::createAlignIndexMTB(10, 6, true, -1);
    auto six = cv::createAlignIndexMTB(6, 6, true, -1);
    // The offset (100, −90) fits within ten bits' reach of 127 but not within six bits' reach of
    // 63.
    QCOMPARE(ten->calculateShift(ref, moved), offset);
    const cv::Point limited = six->calculateShift(ref, moved);
    QVERIFY(std::abs(limited.x) <= 63 && std::abs(limited.y) <= 63);
    QVERIFY(limited != offset);
    // The new maxBits takes effect on the next calculateShift call, without creating a new
    // aligner.
    six->setMaxBits(10);
    QCOMPARE(six->getMaxBits(), 10);
    QCOMPARE(six->calculateShift(ref, moved), offset);
}

void TestAlign::elongatedSeries()
{
    const cv::Size size(1024, 400);
    const cv::Mat scene = sceneFor(size, 41);
    // Index −1 with three photos selects photo 1, whose offset is (0, 0).
    const std::vector<cv::Point> offsets{{-7, 3}, {0, 0}, {11, -5}};
    std::vector<cv::Mat> src, dst;
    for (size_t i = 0; i < offsets.size(); ++i)
        src.push_back(photoAt(scene, size, offsets[i], 0.5 + 0.5 * double(i)));
    auto align = cv::createAlignIndexMTB(10, 6, true, -1);
    align->process(src, dst);
    for (size_t i = 0; i < offsets.size(); ++i)
        QCOMPARE(align->calculateShift(grey(src[1]), grey(src[i])), offsets[i]);
    // x spans −7..11, so 18 columns are lost; y spans −5..3, so 8 rows are lost.
    QCOMPARE(dst[0].size(), cv::Size(1024 - 18, 400 - 8));
    // The reference's cut view starts at the largest shift on each axis, (11, 3).
    QCOMPARE(cv::norm(dst[1], src[1](cv::Rect(11, 3, 1024 - 18, 400 - 8)), cv::NORM_INF), 0.0);
}

void TestAlign::realBracketStaysPut_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("files"); // in exposure order
    QTest::addColumn<int>("maxBits");
    QTest::addColumn<cv::Size>("size");
    // Shifts that were found earlier on these photos; each may now differ by at most 1 px per
    // axis.
    QTest::addColumn<QList<QPoint>>("before"); // shifts found before ties kept them
    QTest::newRow("hall, 3 shots") << QStringLiteral("homedeck_hall_5d3_3exp")
                                   << QStringList{"group_15.jpg", "group_14.jpg", "group_16.jpg"} << 10
                                   << cv::Size(1920, 1280) << QList<QPoint>{{}, {}, {}};
    QTest::newRow("kitchen, 5 shots") << QStringLiteral("homedeck_kitchen_em1_5exp")
                                      << QStringList{"group_4.jpg", "group_5.jpg", "group_1.jpg",
                                                     "group_2.jpg", "group_3.jpg"}
                                      << 6 << cv::Size(1920, 1440) << QList<QPoint>{{0, -1}, {}, {}, {}, {}};
}

void TestAlign::realBracketStaysPut()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, files);
    QFETCH(int, maxBits);
    QFETCH(cv::Size, size);
    QFETCH(QList<QPoint>, before);
    const QString root = sharedTestDataDir();
    // The test skips instead of failing when the shared photos are missing.
    if (root.isEmpty())
        QSKIP("shared test photos are not available");
    const QDir dir(root + QLatin1Char('/') + folder);
    if (!dir.exists())
        QSKIP("this bracket is not available");
    std::vector<cv::Mat> src;
    for (const QString &name : files) {
        const QImage image(dir.filePath(name));
        QVERIFY2(!image.isNull(), qPrintable(name));
        src.push_back(toMat(image));
        QCOMPARE(src.back().size(), size);
    }
    auto align = cv::createAlignIndexMTB(maxBits, 6, true, -1);
    // The middle photo matches the reference that index −1 selects for these odd counts (3 gives
    // 1, 5 gives 2).
    const cv::Mat base = grey(src[src.size() / 2]);
    int spanX = 0, spanY = 0;
    for (size_t i = 0; i < src.size(); ++i) {
        const cv::Point s = align->calculateShift(base, grey(src[i]));
        QVERIFY2(std::abs(s.x - before[int(i)].x()) <= 1 && std::abs(s.y - before[int(i)].y()) <= 1,
                 qPrintable(QStringLiteral("photo %1 shifted by %2,%3").arg(i).arg(s.x).arg(s.y)));
        spanX = std::max(spanX, std::abs(s.x));
        spanY = std::max(spanY, std::abs(s.y));
    }
    std::vector<cv::Mat> dst;
    align->process(src, dst);
    QCOMPARE(dst.size(), src.size());
    // The cut loses each axis's span of shifts, and that span is never more than twice the largest
    // absolute shift.
    QVERIFY(dst[0].cols >= size.width - 2 * spanX && dst[0].rows >= size.height - 2 * spanY);
    if (folder.startsWith(QLatin1String("homedeck_hall")))
        QCOMPARE(dst[0].size(), cv::Size(1920, 1280)); // the hall aligns with no shift at all
}

// A room at night over many stops: the darkest frames show only lamps and a
// window, the brightest a few shadows. On a tripod all stay put.
void TestAlign::nightBracket_data()
{
    QTest::addColumn<QList<double>>("exposures");
    QTest::addColumn<QList<QPoint>>("moves"); // of each frame's content
    QTest::addColumn<double>("noise");
    const QList<double> stops13{1.0 / 1024, 0.0098, 0.098, 0.98, 9.8};
    QTest::newRow("tripod, 13.3 stops, merged") << stops13 << QList<QPoint>{} << 1.0;
    QTest::newRow("tripod, 15 stops, noisy") << QList<double>{0.001, 0.01, 0.1, 1, 10, 30} << QList<QPoint>{} << 3.0;
    QTest::newRow("hand-held, 13.3 stops") << stops13 << QList<QPoint>{{4, -3}, {-2, 5}, {3, 2}, {0, 0}, {-6, -1}}
                                           << 2.0;
    QTest::newRow("hand-held, 11 stops") << QList<double>{1.0 / 1024, 0.03, 0.25, 2}
                                         << QList<QPoint>{{-5, -2}, {-2, 5}, {0, 0}, {3, 2}} << 1.0;
}

void TestAlign::nightBracket()
{
    QFETCH(QList<double>, exposures);
    QFETCH(QList<QPoint>, moves);
    QFETCH(double, noise);
    // 512 x 384, seed 1, the night scene.
    const SyntheticScene::BracketSpec recipe{QSize(512, 384), exposures, moves, noise, 1, true, true};
    QTemporaryDir folder;
    const QStringList paths = SyntheticScene::writeBracket(recipe, folder.path());
    std::vector<cv::Mat> src, dst;
    for (const QString &path : paths)
        src.push_back(toMat(QImage(path)));
    // The frame of exposure 1 or 2 is the merge's reference; the cut results
    // are views that start where each shift put them.
    const int pivot = 3;
    cv::createAlignIndexMTB(6, 6, true, pivot)->process(src, dst);
    cv::Size whole;
    cv::Point at, refAt;
    // locateROI gives where each cut view starts within its source; the difference between two
    // such starts is the shift. A reference start of (6, 3) and a frame start of (2, 5) give (4,
    // −2).
    dst[pivot].locateROI(whole, refAt);
    for (int i = 0; i < int(src.size()); ++i) {
        dst[size_t(i)].locateROI(whole, at);
        // QList::value returns a null QPoint for a missing index, so the tripod rows, whose moves
        // are empty, expect (0, 0) exactly; the hand-held rows allow a Manhattan error of 1.
        const QPoint shift(refAt.x - at.x, refAt.y - at.y), expected = moves.value(pivot) - moves.value(i);
        QVERIFY2((shift - expected).manhattanLength() <= (moves.isEmpty() ? 0 : 1),
                 qPrintable(QStringLiteral("frame %1 shifted by %2,%3").arg(i).arg(shift.x()).arg(shift.y())));
    }
    // Only the row whose tag ends in "merged" goes on to the merge and tone-map check.
    if (!QByteArray(QTest::currentDataTag()).endsWith("merged"))
        return;

    // Merged and tone-mapped, the lamps are the brightest parts of the
    // picture: white through, brighter than anything off them.
    struct : IQHDREngine {} engine;
    QList<QImage> sources;
    QCOMPARE(engine.load(paths, sources), int(IQHDR_OK));
    const QImage picture = engine.toneMapReinhard(1.0f, 0.0f, 0.0f, 1.0f);
    QVERIFY(picture.save(QDir(testOutputDir()).filePath(QStringLiteral("night-tripod.png"))));
    const cv::Mat luma = grey(toMat(picture));
    // The lamp discs are drawn 2 px larger in one mask and 2 px smaller in the other, so the ring
    // at each lamp's edge falls into neither comparison.
    cv::Mat lamps(luma.size(), CV_8U, cv::Scalar(0)), cores = lamps.clone();
    for (const auto &lamp : SyntheticScene::RadianceScene(recipe.size, recipe.seed, true, true).lamps()) {
        cv::circle(lamps, cv::Point(lamp.centre.x(), lamp.centre.y()), lamp.radius + 2, 255, cv::FILLED);
        cv::circle(cores, cv::Point(lamp.centre.x(), lamp.centre.y()), lamp.radius - 2, 255, cv::FILLED);
    }
    double core = 0, elsewhere = 0;
    cv::minMaxLoc(luma, &core, nullptr, nullptr, nullptr, cores);
    // 255 − lamps inverts the mask, so this finds the brightest pixel away from every lamp.
    cv::minMaxLoc(luma, nullptr, &elsewhere, nullptr, nullptr, 255 - lamps);
    // The dimmest lamp core must be close to white and brighter than anything else in the picture.
    QVERIFY2(core >= 250 && core > elsewhere, qPrintable(QStringLiteral("%1 vs %2").arg(core).arg(elsewhere)));
}

void TestAlign::shiftMatMovesAndClears_data()
{
    QTest::addColumn<cv::Point>("shift");
    QTest::addColumn<bool>("inPlace"); // the source is the destination
    QTest::newRow("none") << cv::Point(0, 0) << false;
    QTest::newRow("right down") << cv::Point(2, 1) << false;
    QTest::newRow("left up") << cv::Point(-1, -3) << false;
    QTest::newRow("beyond the frame") << cv::Point(9, 0) << false;
    // A shift far beyond the frame must clear the whole destination, with no wrapping or overflow.
    QTest::newRow("far beyond") << cv::Point(-1000000, 1000000) << false;
    QTest::newRow("in place") << cv::Point(1, 1) << true;
}

void TestAlign::shiftMatMovesAndClears()
{
    QFETCH(cv::Point, shift);
    QFETCH(bool, inPlace);
    cv::Mat src(5, 7, CV_8UC3);
    for (int y = 0; y < src.rows; ++y)
        for (int x = 0; x < src.cols; ++x)
            src.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(1 + x), uchar(10 + y), 200);
    // Prefilling with 77 shows that uncovered pixels are actively set to zero rather than left as
    // they were.
    cv::Mat dst = inPlace ? src.clone() : cv::Mat(5, 7, CV_8UC3, cv::Scalar::all(77));
    auto align = cv::createAlignIndexMTB(6, 6, true, -1);
    // In the in-place row, source and destination are the same Mat.
    align->shiftMat(inPlace ? dst : src, dst, shift);
    for (int y = 0; y < src.rows; ++y)
        for (int x = 0; x < src.cols; ++x) {
            // Each destination pixel expects the source pixel at minus the shift, or zero where
            // that position falls outside the source.
            const int sx = x - shift.x, sy = y - shift.y;
            const cv::Vec3b expected = (sx >= 0 && sx < src.cols && sy >= 0 && sy < src.rows)
                                           ? src.at<cv::Vec3b>(sy, sx)
                                           : cv::Vec3b(0, 0, 0);
            QCOMPARE(dst.at<cv::Vec3b>(y, x), expected);
        }
}

void TestAlign::computeBitmapsMedianAndExclusion()
{
    // 10 pixels 0..9: the median is 5 (bins added while the sum stays below 5).
    cv::Mat img(1, 10, CV_8UC1);
    for (int i = 0; i < 10; ++i)
        img.at<uchar>(0, i) = uchar(i);
    auto align = cv::createAlignIndexMTB(6, 2, true, -1);
    cv::Mat tb, eb;
    align->computeBitmaps(img, tb, eb);
    for (int i = 0; i < 10; ++i) {
        // Only values strictly above the median are set, so the median value 5 itself stays at 0.
        QCOMPARE(int(tb.at<uchar>(0, i)), i > 5 ? 255 : 0);
        // Both sides of the median count: |v - 5| > 2.
        QCOMPARE(int(eb.at<uchar>(0, i)), std::abs(i - 5) > 2 ? 255 : 0);
    }
    // A single pixel has median 0.
    cv::Mat one(1, 1, CV_8UC1, cv::Scalar(3));
    align->computeBitmaps(one, tb, eb);
    // The value 3 exceeds the median of 0, so it is set, and |3 − 0| > 2 leaves it outside the
    // excluded band.
    QCOMPARE(int(tb.at<uchar>(0, 0)), 255);
    QCOMPARE(int(eb.at<uchar>(0, 0)), 255);
}

void TestAlign::assertionTexts()
{
    auto align = cv::createAlignIndexMTB(6, 6, true, -1);
    const cv::Mat a(64, 64, CV_8UC1, cv::Scalar(1)), b(64, 64, CV_8UC3, cv::Scalar(1));
    const cv::Mat c(32, 64, CV_8UC1, cv::Scalar(1));
    // Two three-channel images fail the channel count check.
    cv::Exception e = expectCvError([&] { align->calculateShift(b, b); });
    QCOMPARE(e.code, int(cv::Error::StsAssert));
    // The exact text and function name are pinned, and so is e.line, the source line of the
    // assertion, so any edit above it in that file moves these expected values.
    QCOMPARE(QString::fromStdString(e.err), QStringLiteral("img0.channels() == 1 && img0.type() == img1.type()"));
    QCOMPARE(QString::fromStdString(e.func), QStringLiteral("calculateShift"));
    QCOMPARE(e.line, 119);
    QVERIFY(QString::fromStdString(e.file).startsWith(QStringLiteral("cvAlign")));
    // A one-channel image against a three-channel one fails the same assertion, this time through
    // the type check.
    e = expectCvError([&] { align->calculateShift(a, b); });
    QCOMPARE(e.line, 119);
    // The same type with a different size reaches the next assertion, which checks size.
    e = expectCvError([&] { align->calculateShift(a, c); });
    QCOMPARE(e.code, int(cv::Error::StsAssert));
    QCOMPARE(QString::fromStdString(e.err), QStringLiteral("img0.size() == img1.size()"));
    QCOMPARE(e.line, 120);

    // The storage names AlignMTB instead of AlignIndexMTB, so read refuses it.
    cv::FileStorage fs("<?xml version=\"1.0\"?>\n<opencv_storage>\n<name>AlignMTB</name>\n</opencv_storage>\n",
                       cv::FileStorage::READ | cv::FileStorage::MEMORY);
    e = expectCvError([&] { align->read(fs.root()); });
    QCOMPARE(e.code, int(cv::Error::StsAssert));
    QCOMPARE(QString::fromStdString(e.err), QStringLiteral("n.isString() && String(n) == name"));
    QCOMPARE(QString::fromStdString(e.func), QStringLiteral("read"));
    QCOMPARE(e.line, 197);
}

void TestAlign::badSeries()
{
    auto align = cv::createAlignIndexMTB(10, 6, true, -1);
    std::vector<cv::Mat> dst{cv::Mat(2, 2, CV_8UC3)};
    // An empty series clears a destination that already held a Mat.
    align->process(std::vector<cv::Mat>{}, dst);
    QVERIFY(dst.empty());

    // Photos of different sizes fail with the size assertion, not a crash.
    std::vector<cv::Mat> mixed{cv::Mat(100, 120, CV_8UC3, cv::Scalar::all(5)),
                               cv::Mat(100, 121, CV_8UC3, cv::Scalar::all(5)),
                               cv::Mat(100, 120, CV_8UC3, cv::Scalar::all(9))};
    // process checks the photo sizes with the same assertion as calculateShift.
    cv::Exception e = expectCvError([&] { align->process(mixed, dst); });
    QCOMPARE(e.line, 120);

    // A reference index past the series is refused.
    auto outside = cv::createAlignIndexMTB(10, 6, true, 3);
    std::vector<cv::Mat> three(3, cv::Mat(40, 40, CV_8UC3, cv::Scalar::all(5)));
    e = expectCvError([&] { outside->process(three, dst); });
    QCOMPARE(e.code, int(cv::Error::StsOutOfRange));

    // On one pixel every shift but (0, 0) compares nothing: a tie, which
    // keeps the photos where they are.
    cv::Mat dot(1, 1, CV_8UC3, cv::Scalar::all(200));
    std::vector<cv::Mat> dots{dot, cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(10)), dot};
    // Grey levels of 10 against 200 on one pixel still give (0, 0).
    QCOMPARE(align->calculateShift(grey(dots[1]), grey(dot)), cv::Point(0, 0));
    align->process(dots, dst);
    QCOMPARE(dst[0].size(), cv::Size(1, 1));

    // An empty photo is an error.
    std::vector<cv::Mat> withEmpty{cv::Mat(40, 40, CV_8UC3, cv::Scalar::all(5)), cv::Mat()};
    QVERIFY_THROWS_EXCEPTION(cv::Exception, align->process(withEmpty, dst));
}

void TestAlign::persistence()
{
    auto align = cv::createAlignIndexMTB(7, 3, false, 2);
    cv::FileStorage out(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    align->write(out);
    const std::string text = out.releaseAndGetString();
    // The output names the class but has no key containing "index", so the reference index is not
    // saved; after read, other keeps its own −1.
    QVERIFY(text.find("AlignIndexMTB") != std::string::npos);
    QVERIFY(text.find("index") == std::string::npos);

    cv::FileStorage in(text, cv::FileStorage::READ | cv::FileStorage::MEMORY);
    QCOMPARE(int(in["max_bits"]), 7);
    QCOMPARE(int(in["exclude_range"]), 3);
    QCOMPARE(int(in["cut"]), 0);
    auto other = cv::createAlignIndexMTB(10, 6, true, -1);
    other->read(in.root());
    QCOMPARE(other->getMaxBits(), 7);
    QCOMPARE(other->getExcludeRange(), 3);
    QCOMPARE(other->getCut(), false);
    QCOMPARE(other->referenceIndex(), -1);

    cv::FileStorage cutOn("%YAML:1.0\nname: AlignIndexMTB\nmax_bits: 5\nexclude_range: 4\ncut: 2\n",
                          cv::FileStorage::READ | cv::FileStorage::MEMORY);
    // A cut value of 2 reads as true, so any non-zero value turns cutting on.
    other->read(cutOn.root());
    QCOMPARE(other->getCut(), true);
    QCOMPARE(other->getMaxBits(), 5);

    // The four-argument process ignores times and response.
    const cv::Size size(128, 128);
    const cv::Mat scene = sceneFor(size, 8);
    std::vector<cv::Mat> src{photoAt(scene, size, {0, 0}), photoAt(scene, size, {2, 2})}, a, b;
    auto four = cv::createAlignIndexMTB(6, 6, true, 0);
    // The times and the empty response passed here change nothing: the result equals that of the
    // two-argument call.
    four->process(src, a, std::vector<float>{1.f, 2.f}, cv::noArray());
    four->process(src, b);
    QCOMPARE(cv::norm(a[1], b[1], cv::NORM_INF), 0.0);
}

// Runs the slots as one test executable with no GUI application object.
QTEST_GUILESS_MAIN(TestAlign)
#include "tst_align.moc"
