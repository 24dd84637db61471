/*
 * Adjusts 8-bit B,G,R pictures in tone and detail. `setSource` wraps the caller's buffer and
 * `analyseSource` derives per-pixel highlight and shadow weights, their means and masks.
 * `tonePass`, reached through the highlight and shadow methods, reads those planes, so it needs a
 * picture of the analysed source's size. `applyDetailChain` runs the steps enabled in `params` in
 * a fixed order, in place on the destination. Per-pixel loops run in parallel row bands; scratch
 * planes and the CLAHE object are created on first use and then reused. Noise draws come from one
 * 32-bit generator state that carries over between calls.
 */
#include "IQHDRToneEngine.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <QDebug>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>
#include <type_traits>
#include <vector>

#include "IQBGRData.h"
#include "IQDomainTransform.h"
#include "IQFilterScratch.h"
#include "IQLabTables.h"
#include "IQNonLocalMeans.h"
#include "IQToneByte.h"
#include "IQToneStrength.h"
#include "Rand15.h"

namespace {

template <typename Fn>
void forRowBands(int rows, Fn &&fn)
{
    if (rows <= 0)
        return;
    // Rows are split into about 16-row bands, at most 256, with contiguous bounds from a 64-bit
    // product. For 100 rows there are 6 bands starting at 0, 16, 33, 50, 66 and 83, the last one
    // ending at 100; under 16 rows gives a single band.
    const int bands = std::max(1, std::min(rows / 16, 256));
    cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range &r) {
        const int y0 = int(int64_t(rows) * r.start / bands);
        const int y1 = int(int64_t(rows) * r.end / bands);
        fn(y0, y1);
    });
}

void requireBgr(const cv::Mat &m, const char *what)
{
    // CV_Error throws a cv::Exception, so callers never continue with a wrong picture.
    if (m.type() != CV_8UC3 || m.empty())
        CV_Error(cv::Error::StsBadArg, std::string(what) + " must be a non-empty 8-bit B,G,R picture");
}

// dst receives the pixels of src in its own memory when it already has the
// right size and type, and is allocated otherwise.
void prepareDestination(const cv::Mat &src, cv::Mat &dst)
{
    // When dst already shares src's pixels it is left alone, which lets in-place calls work;
    // otherwise `create` reallocates only if size or type differ.
    if (dst.data != src.data)
        dst.create(src.size(), src.type());
}

// OpenCV filters may hand back fresh pixels; a destination that wraps the
// caller's buffer must see them.
void storeInto(const cv::Mat &result, cv::Mat &dst)
{
    if (result.data == dst.data)
        return;
    result.copyTo(dst);
}

// out = (int)(255 * pow(c / 255, e)) with e = 2^((128 - m) / 128), for every
// blurred mask byte m and channel byte c.
const std::vector<uchar> &localGammaTable()
{
    // The table is built once, thread-safely, on first use. For m = 128 the exponent is 1 and
    // bytes are unchanged. For m = 255 the exponent is about 0.503, so c = 64 becomes 127; for m =
    // 0 the exponent is 2, so c = 128 becomes 64.
    static const std::vector<uchar> table = [] {
        std::vector<uchar> t(256 * 256);
        for (int m = 0; m < 256; ++m) {
            const float e = float(std::pow(2.0, (128 - m) * 0.0078125));
            for (int c = 0; c < 256; ++c) {
                const int v = int(255 * std::pow(c / 255.0, double(e)));
                t[size_t(m) * 256 + size_t(c)] = uchar(std::clamp(v, 0, 255));
            }
        }
        return t;
    }();
    return table;
}

// Counts of all three channel bytes of every pixel together, counted in
// parallel row bands.
std::array<int64_t, 256> byteHistogram(const cv::Mat &src)
{
    std::array<int64_t, 256> hist{};
    std::mutex lock;
    const int rowBytes = src.cols * 3;
    forRowBands(src.rows, [&](int y0, int y1) {
        // Four tables, so that runs of one byte value do not wait on one
        // counter.
        std::vector<uint32_t> counts(4 * 256, 0);
        for (int y = y0; y < y1; ++y) {
            const uchar *p = src.ptr<uchar>(y);
            int x = 0;
            for (; x + 4 <= rowBytes; x += 4) {
                ++counts[p[x]];
                ++counts[256 + p[x + 1]];
                ++counts[512 + p[x + 2]];
                ++counts[768 + p[x + 3]];
            }
            // Leftover bytes at the end of a row all go to the first table; only the totals
            // matter.
            for (; x < rowBytes; ++x)
                ++counts[p[x]];
        }
        // Each band folds its four tables into the shared totals under the lock.
        std::lock_guard<std::mutex> hold(lock);
        for (size_t i = 0; i < 256; ++i)
            hist[i] += int64_t(counts[i]) + counts[256 + i] + counts[512 + i] + counts[768 + i];
    });
    return hist;
}

// A whole-picture plane of the engine, in huge pages where the system has
// them; kept when it already has this size and type.
void createPlane(cv::Mat &m, cv::Size size, int type)
{
    // Contiguous memory is also required so that the huge-page advice covers the whole plane.
    if (m.size() == size && m.type() == type && m.isContinuous())
        return;
    m.release();
    m.create(size, type);
    IQAdviseHugePages(m.data, m.total() * m.elemSize());
}

void applyByteMap(const cv::Mat &src, cv::Mat &dst, const uchar *map)
{
    prepareDestination(src, dst);
    const int rowBytes = src.cols * 3;
    forRowBands(src.rows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar *s = src.ptr<uchar>(y);
            uchar *d = dst.ptr<uchar>(y);
            // One map serves all three channel bytes alike.
            for (int x = 0; x < rowBytes; ++x)
                d[x] = map[s[x]];
        }
    });
}

} // namespace

IQHDRToneEngine::IQHDRToneEngine()
    : highlightMean(0, 0, 0, 0), shadowMean(0, 0, 0, 0), noiseState(uint32_t(std::time(nullptr)))
{
    params.reset();
}

IQHDRToneEngine::~IQHDRToneEngine() = default;

IQFilterScratch &IQHDRToneEngine::scratch()
{
    if (!m_scratch)
        m_scratch = std::make_unique<IQFilterScratch>();
    return *m_scratch;
}

cv::CLAHE &IQHDRToneEngine::equaliser()
{
    if (!m_clahe)
        m_clahe = cv::createCLAHE();
    return *m_clahe;
}

void IQHDRToneEngine::setParams(const IQHDRToneParams &p)
{
    params = p;
}

void IQHDRToneEngine::setSource(const IQBGRData &data)
{
    // The width must be positive with width × 3 fitting in int, and the rows must hold width × 3
    // bytes, compared in 64 bits. The matrix wraps the caller's memory without copying, so that
    // buffer must outlive its use here.
    if (!data.data || data.width == 0 || data.height <= 0
        || int64_t(data.bytesPerLine) < int64_t(data.width) * 3 || data.width > uint32_t(INT32_MAX / 3))
        CV_Error(cv::Error::StsBadArg, "the source buffer is empty or its rows are too short");
    source = cv::Mat(data.height, int(data.width), CV_8UC3, data.data, size_t(data.bytesPerLine));
    analyseSource();
}

void IQHDRToneEngine::analyseSource()
{
    requireBgr(source, "the source");
    createPlane(highlightWeight, source.size(), CV_32FC1);
    createPlane(shadowWeight, source.size(), CV_32FC1);
    // Per-pixel work, done in row bands to keep the float copies small.
    forRowBands(source.rows, [&](int y0, int y1) {
        cv::Mat hw = highlightWeight.rowRange(y0, y1);
        cv::Mat sw = shadowWeight.rowRange(y0, y1);
        IQToneWeights(source.rowRange(y0, y1), hw, sw);
    });
    highlightMean = cv::mean(highlightWeight);
    shadowMean = cv::mean(shadowWeight);
    // weight >= mean as OpenCV compares a float plane with a scalar: against
    // the mean rounded to float.
    createPlane(highlightMask, source.size(), CV_8UC1);
    createPlane(shadowMask, source.size(), CV_8UC1);
    const float highlightLimit = float(highlightMean[0]);
    const float shadowLimit = float(shadowMean[0]);
    forRowBands(source.rows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float *hw = highlightWeight.ptr<float>(y);
            const float *sw = shadowWeight.ptr<float>(y);
            uchar *hm = highlightMask.ptr<uchar>(y);
            uchar *sm = shadowMask.ptr<uchar>(y);
            for (int x = 0; x < source.cols; ++x) {
                // Pixels whose weight is at or above the mean get 255 in the mask; all others get
                // 0.
                hm[x] = hw[x] >= highlightLimit ? 255 : 0;
                sm[x] = sw[x] >= shadowLimit ? 255 : 0;
            }
        }
    });

    // Set up now what the first detail pass would: OpenCV's colour tables,
    // the equaliser, and the planes that CLAHE and the non-local means use.
    IQPrepareLabTables();
    equaliser();
    // Slots 0 to 2 are sized for the source the way `applyClahe` uses them: slot 0 three-channel,
    // the others one-channel. Touching the pages commits the memory before the first pass.
    for (int slot = 0; slot < 3; ++slot) {
        cv::Mat plane = scratch().plane(slot, source.rows, source.cols, slot == 0 ? CV_8UC3 : CV_8UC1);
        IQTouchPages(plane.data, plane.total() * plane.elemSize());
    }
}

double IQHDRToneEngine::fastPow(double a, double b)
{
    return IQToneByte::fastPow(a, b);
}

void IQHDRToneEngine::tonePass(const cv::Mat &src, cv::Mat &dst, const IQToneStrength &strength)
{
    requireBgr(src, "the picture");
    const bool highlights = strength.highlights();
    const cv::Mat &mask = highlights ? highlightMask : shadowMask;
    const cv::Mat &weight = highlights ? highlightWeight : shadowWeight;
    // The masks and weights belong to the analysed source, so a picture of any other size is
    // rejected.
    if (mask.size() != src.size() || weight.size() != src.size())
        CV_Error(cv::Error::StsUnmatchedSizes, "the picture does not match the analysed source");
    // A strength that changes nothing leaves the bytes as they are, copied only when dst is a
    // separate buffer.
    if (strength.changesNothing()) {
        if (src.data != dst.data)
            src.copyTo(dst);
        return;
    }
    prepareDestination(src, dst);

    if (!strength.followsFormula()) {
        // Every pixel reads its bytes from the row of its level.
        forRowBands(src.rows, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uchar *sp = src.ptr<uchar>(y);
                uchar *dp = dst.ptr<uchar>(y);
                const float *wp = weight.ptr<float>(y);
                for (int x = 0; x < src.cols; ++x) {
                    // The row is chosen by this pixel's weight and indexed by each channel byte.
                    const uint8_t *row = strength.replacedRow(wp[x]);
                    dp[3 * x] = row[sp[3 * x]];
                    dp[3 * x + 1] = row[sp[3 * x + 1]];
                    dp[3 * x + 2] = row[sp[3 * x + 2]];
                }
            }
        });
        return;
    }

    // Masked pixels share one exponent: their bytes come from a table.
    const IQToneByte::Inputs &inputs = IQToneByte::inputs();
    // Masked pixels all use the same exponent, so their 256 output bytes are worked out once per
    // pass.
    uchar maskedTable[256];
    for (int c = 0; c < 256; ++c)
        maskedTable[c] = IQToneByte::byteOf(inputs, c, strength.maskedInvG(), strength.maskedDivisor());
    forRowBands(src.rows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar *sp = src.ptr<uchar>(y);
            uchar *dp = dst.ptr<uchar>(y);
            const uchar *mp = mask.ptr<uchar>(y);
            const float *wp = weight.ptr<float>(y);
            for (int x = 0; x < src.cols; ++x) {
                const uchar *in = sp + 3 * x;
                uchar *out = dp + 3 * x;
                // Pixels below the mean weight compute their exponent and divisor from their own
                // weight.
                if (mp[x] != 255) {
                    // All three channels share 1 / g and 1 - k, both
                    // positive, so the channels keep their order.
                    float invG, divisor;
                    strength.formula(wp[x], invG, divisor);
                    out[0] = IQToneByte::byteOf(inputs, in[0], invG, divisor);
                    out[1] = IQToneByte::byteOf(inputs, in[1], invG, divisor);
                    out[2] = IQToneByte::byteOf(inputs, in[2], invG, divisor);
                } else {
                    out[0] = maskedTable[in[0]];
                    out[1] = maskedTable[in[1]];
                    out[2] = maskedTable[in[2]];
                }
            }
        }
    });
}

void IQHDRToneEngine::recoverHighlights(const cv::Mat &src, cv::Mat &dst, int v)
{
    // The mean highlight weight is the reference level for the strength.
    tonePass(src, dst, IQToneStrength(v, highlightMean[0], true));
}

void IQHDRToneEngine::recoverShadows(const cv::Mat &src, cv::Mat &dst, int v)
{
    // The mean shadow weight is the reference level for the strength.
    tonePass(src, dst, IQToneStrength(v, shadowMean[0], false));
}

void IQHDRToneEngine::applyHighlightShadow(const cv::Mat &src, cv::Mat &dst)
{
    requireBgr(src, "the picture");
    // The first pass reads src directly; that equals copying first.
    if (params.highlight != 0) {
        const IQToneStrength highlights(params.highlight, highlightMean[0], true);
        if (params.shadow == 0) {
            tonePass(src, dst, highlights);
            return;
        }
        // The shadow pass works on what the highlight pass made, and is
        // judged together with it; mended, it holds both.
        const IQToneStrength shadows(params.shadow, shadowMean[0], false, highlights);
        // When the combined shadow strength already covers the highlight step, one pass does both;
        // otherwise the shadow pass runs in place on the highlight result.
        if (shadows.includesFirst()) {
            tonePass(src, dst, shadows);
        } else {
            tonePass(src, dst, highlights);
            tonePass(dst, dst, shadows);
        }
    } else if (params.shadow != 0) {
        // Only shadows are set, so a single shadow pass on src is enough.
        recoverShadows(src, dst, params.shadow);
    } else if (src.data != dst.data) {
        src.copyTo(dst);
    }
}

void IQHDRToneEngine::applyDetailChain(const cv::Mat &src, cv::Mat &dst)
{
    requireBgr(src, "the picture");
    // Every later step works in place on dst, so src is copied in first.
    if (src.data != dst.data)
        src.copyTo(dst);
    if (params.localGamma)
        applyLocalGamma(dst, dst);
    if (params.clahe)
        applyClahe(dst, dst, params.claheClip, cv::Size(8, 8));
    if (params.equalizeRounded)
        equalizeHistogramRounded(dst, dst);
    if (params.equalizeTruncated)
        equalizeHistogramTruncated(dst, dst);
    // Parallel forms of cv::detailEnhance(100, 0.1) and
    // cv::edgePreservingFilter(flags 1, 60, 0.4), written in place.
    if (params.detailEnhance)
        IQDetailEnhance(dst, dst, 100.0f, 0.1f, &scratch());
    if (params.edgePreserve)
        IQEdgePreservingRecursive(dst, dst, 60.0f, 0.4f, &scratch());
    // The same bytes as cv::fastNlMeansDenoisingColored(5, 3, 7, 21), in place.
    if (params.denoiseColored)
        IQNonLocalMeansColored(dst, dst, 5.0f, 3.0f, 7, 21, &scratch());
    if (params.addNoise)
        addNoise(dst, dst, 25);
}

void IQHDRToneEngine::applyLocalGamma(const cv::Mat &src, cv::Mat &dst)
{
    requireBgr(src, "the picture");
    cv::Mat mask(src.size(), CV_8UC1);
    forRowBands(src.rows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar *p = src.ptr<uchar>(y);
            uchar *m = mask.ptr<uchar>(y);
            for (int x = 0; x < src.cols; ++x) {
                // The grey value is (B + 2G) / 3, truncated: B = 90 and G = 120 give 110, so the
                // mask byte is 145. Dark areas get high mask bytes, which select exponents below 1
                // and brighten.
                const int grey = int((p[3 * x] + 2 * p[3 * x + 1]) / 3.0);
                m[x] = uchar(255 - grey);
            }
        }
    });
    // The wide blur spreads the mask so that the exponent changes smoothly across the picture.
    cv::GaussianBlur(mask, mask, cv::Size(41, 41), 4.0, 0, cv::BORDER_DEFAULT);

    prepareDestination(src, dst);
    const uchar *table = localGammaTable().data();
    forRowBands(src.rows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar *s = src.ptr<uchar>(y);
            uchar *d = dst.ptr<uchar>(y);
            const uchar *m = mask.ptr<uchar>(y);
            for (int x = 0; x < src.cols; ++x) {
                // Each pixel's blurred mask byte selects its 256-byte row of the table.
                const uchar *row = table + size_t(m[x]) * 256;
                d[3 * x] = row[s[3 * x]];
                d[3 * x + 1] = row[s[3 * x + 1]];
                d[3 * x + 2] = row[s[3 * x + 2]];
            }
        }
    });
}

void IQHDRToneEngine::applyClahe(const cv::Mat &src, cv::Mat &dst, double clip, cv::Size tiles)
{
    requireBgr(src, "the picture");
    // Lab in scratch slot 0, its lightness in slot 1, the equalised
    // lightness in slot 2; the result goes straight into dst.
    const int rows = src.rows;
    const int cols = src.cols;
    cv::Mat lab = scratch().plane(0, rows, cols, CV_8UC3);
    cv::cvtColor(src, lab, cv::COLOR_BGR2Lab);
    cv::Mat lightness = scratch().plane(1, rows, cols, CV_8UC1);
    forRowBands(rows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar *p = lab.ptr<uchar>(y);
            uchar *l = lightness.ptr<uchar>(y);
            for (int x = 0; x < cols; ++x)
                l[x] = p[3 * x];
        }
    });
    cv::Mat equalised = scratch().plane(2, rows, cols, CV_8UC1);
    cv::CLAHE &clahe = equaliser();
    // The clip limit and tile grid are set on every call because the equaliser object is shared.
    clahe.setClipLimit(clip);
    clahe.setTilesGridSize(tiles);
    clahe.apply(lightness, equalised);
    forRowBands(rows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uchar *p = lab.ptr<uchar>(y);
            const uchar *l = equalised.ptr<uchar>(y);
            for (int x = 0; x < cols; ++x)
                p[3 * x] = l[x];
        }
    });
    prepareDestination(src, dst);
    // `out` shares dst's pixels; if the conversion hands back fresh memory, `storeInto` copies it
    // into dst.
    cv::Mat out = dst;
    cv::cvtColor(lab, out, cv::COLOR_Lab2BGR);
    storeInto(out, dst);
}

void IQHDRToneEngine::equalizeHistogramRounded(const cv::Mat &src, cv::Mat &dst)
{
    requireBgr(src, "the picture");
    // Shares of all bytes across the three channels build one cumulative curve, which is applied
    // to every channel.
    const std::array<int64_t, 256> hist = byteHistogram(src);
    const double total = double(src.rows) * double(src.cols) * 3;
    uchar map[256];
    float cumulative = 0;
    for (int i = 0; i < 256; ++i) {
        const float p = float(double(hist[size_t(i)]) / total);
        cumulative += p;
        // The cumulative share is at most 1, so values stay within 255.5 and the clamp catches the
        // top. A share of 0.1 maps to 26.
        const double v = std::rint(cumulative * 255 + 0.5);
        map[i] = uchar(std::clamp(v, 0.0, 255.0));
    }
    applyByteMap(src, dst, map);
}

void IQHDRToneEngine::equalizeHistogramTruncated(const cv::Mat &src, cv::Mat &dst)
{
    requireBgr(src, "the picture");
    const std::array<int64_t, 256> hist = byteHistogram(src);
    const double total = double(src.rows) * double(src.cols) * 3;
    uchar map[256];
    int64_t cumulative = 0;
    for (int i = 0; i < 256; ++i) {
        cumulative += hist[size_t(i)];
        // The cumulative share × 255 is truncated: a third of the bytes at or below i gives 85.
        map[i] = uchar(std::clamp(int(double(cumulative) / total * 255.0), 0, 255));
    }
    applyByteMap(src, dst, map);
}

cv::Mat IQHDRToneEngine::drawHistogram(const cv::Mat &src, int width, int height) const
{
    requireBgr(src, "the picture");
    // The canvas is at least 256 × 16, so each of the 256 bins is at least one pixel wide. A width
    // of 512 gives 2-pixel bars.
    width = std::max(width, 256);
    height = std::max(height, 16);
    cv::Mat canvas(height, width, CV_8UC3, cv::Scalar::all(0));
    const cv::Scalar colours[3] = {cv::Scalar(255, 0, 0), cv::Scalar(0, 255, 0), cv::Scalar(0, 0, 255)};
    const int histSize = 256;
    const float range[] = {0, 256};
    const float *ranges[] = {range};
    const double binWidth = double(width) / histSize;
    for (int c = 0; c < 3; ++c) {
        cv::Mat hist;
        const int channel = c;
        cv::calcHist(&src, 1, &channel, cv::Mat(), hist, 1, &histSize, ranges);
        // Each channel is scaled on its own so that its tallest bin fills the full height.
        cv::normalize(hist, hist, 0, height, cv::NORM_MINMAX);
        for (int i = 0; i < histSize; ++i) {
            const int barHeight = cvRound(hist.at<float>(i));
            // Bins that round to no height draw nothing.
            if (barHeight <= 0)
                continue;
            const cv::Point topLeft(cvRound(i * binWidth), height - barHeight);
            const cv::Point bottomRight(cvRound((i + 1) * binWidth) - 1, height - 1);
            // Channels add up where they overlap.
            cv::Mat bar = canvas(cv::Rect(topLeft, bottomRight + cv::Point(1, 1)));
            // `cv::add` saturates, so overlapping bars blend toward white instead of wrapping.
            cv::add(bar, colours[c], bar);
        }
    }
    return canvas;
}

void IQHDRToneEngine::enhanceDetail(const cv::Mat &src, cv::Mat &dst)
{
    requireBgr(src, "the picture");
    cv::Mat out;
    // No scratch is passed here, so the filter allocates its own memory and the result is copied
    // into dst.
    IQDetailEnhance(src, out, 100.0f, 0.1f);
    prepareDestination(src, dst);
    storeInto(out, dst);
}

void IQHDRToneEngine::applyGammaLut(const cv::Mat &src, cv::Mat &dst, double g)
{
    if (src.empty() || src.depth() != CV_8U || (src.channels() != 1 && src.channels() != 3))
        CV_Error(cv::Error::StsBadArg, "the picture must be an 8-bit one- or three-channel picture");
    // The negated comparison also rejects NaN.
    if (!(g > 0) || !std::isfinite(g))
        CV_Error(cv::Error::StsOutOfRange, "the gamma must be a positive number");
    cv::Mat lut(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i)
        lut.at<uchar>(i) = cv::saturate_cast<uchar>(std::round(255 * std::pow(i / 255.0, g)));
    cv::Mat out;
    cv::LUT(src, lut, out);
    if (dst.data != src.data)
        dst.create(src.size(), src.type());
    storeInto(out, dst);
}

void IQHDRToneEngine::equalizeLuma(const cv::Mat &src, cv::Mat &dst)
{
    requireBgr(src, "the picture");
    cv::Mat ycc;
    // Only luma is equalised; the chroma planes are merged back unchanged.
    cv::cvtColor(src, ycc, cv::COLOR_BGR2YCrCb);
    std::vector<cv::Mat> planes;
    cv::split(ycc, planes);
    cv::Mat luma;
    cv::equalizeHist(planes[0], luma);
    planes[0] = luma;
    cv::merge(planes, ycc);
    cv::Mat out;
    cv::cvtColor(ycc, out, cv::COLOR_YCrCb2BGR);
    prepareDestination(src, dst);
    storeInto(out, dst);
}

void IQHDRToneEngine::equalizeChannels(const cv::Mat &src, cv::Mat &dst)
{
    requireBgr(src, "the picture");
    std::vector<cv::Mat> planes;
    cv::split(src, planes);
    // Each channel is equalised on its own, so colour balance can shift.
    for (cv::Mat &plane : planes) {
        cv::Mat equalised;
        cv::equalizeHist(plane, equalised);
        plane = equalised;
    }
    cv::Mat out;
    cv::merge(planes, out);
    prepareDestination(src, dst);
    storeInto(out, dst);
}

void IQHDRToneEngine::applyLevels(const cv::Mat &src, cv::Mat &dst)
{
    requireBgr(src, "the picture");
    const double total = double(src.total());
    // Up to 0.5 % of the pixels are clipped at each end of every channel: 1,000,000 pixels allow
    // 5000 per side.
    const double clip = total * 0.005;
    int low[3], high[3];
    for (int c = 0; c < 3; ++c) {
        int64_t hist[256] = {};
        for (int y = 0; y < src.rows; ++y) {
            const uchar *p = src.ptr<uchar>(y);
            for (int x = 0; x < src.cols; ++x)
                ++hist[p[3 * x + c]];
        }
        int lo = 0, hi = 255;
        double sum = 0;
        while (lo < 255 && sum + double(hist[lo]) <= clip)
            sum += double(hist[lo++]);
        sum = 0;
        while (hi > 0 && sum + double(hist[hi]) <= clip)
            sum += double(hist[hi--]);
        // When clipping leaves no span, the full range is used, which also keeps the divisor below
        // positive.
        if (hi <= lo) {
            lo = 0;
            hi = 255;
        }
        low[c] = lo;
        high[c] = hi;
    }
    qDebug("levels: B %d-%d, G %d-%d, R %d-%d", low[0], high[0], low[1], high[1], low[2], high[2]);
    uchar maps[3][256];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            maps[c][i] = cv::saturate_cast<uchar>((i - low[c]) * 255.0 / (high[c] - low[c]));
    prepareDestination(src, dst);
    forRowBands(src.rows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar *s = src.ptr<uchar>(y);
            uchar *d = dst.ptr<uchar>(y);
            for (int x = 0; x < src.cols; ++x) {
                d[3 * x] = maps[0][s[3 * x]];
                d[3 * x + 1] = maps[1][s[3 * x + 1]];
                d[3 * x + 2] = maps[2][s[3 * x + 2]];
            }
        }
    });
}

void IQHDRToneEngine::seedNoise(uint32_t seed)
{
    noiseState = seed;
}

void IQHDRToneEngine::addNoise(const cv::Mat &ref, cv::Mat &dst, int amount)
{
    // The amount is capped at 50, and nothing happens at 0 or below.
    const int a = std::min(amount, 50);
    if (a <= 0)
        return;
    requireBgr(ref, "the picture");
    // For a separate destination, its own bytes get the noise; `ref` supplies only the size
    // checked against.
    if (dst.data != ref.data) {
        requireBgr(dst, "the destination");
        if (dst.size() != ref.size())
            CV_Error(cv::Error::StsUnmatchedSizes, "the destination does not match the picture");
    }
    // One draw per byte in row order. Each band starts its own generator at
    // the state the single sequence would have reached there, so the bytes
    // are the same as drawing them one after another.
    const int rowBytes = ref.cols * 3;
    const uint32_t start = noiseState;
    forRowBands(ref.rows, [&](int y0, int y1) {
        Rand15 rng(advanceNoiseState(start, uint64_t(y0) * uint64_t(rowBytes)));
        for (int y = y0; y < y1; ++y) {
            uchar *d = dst.ptr<uchar>(y);
            for (int x = 0; x < rowBytes; ++x) {
                // The offset lies in [-a, a - 1], and the sum is clamped to a byte.
                const int v = d[x] + rng.next() % (2 * a) - a;
                d[x] = uchar(std::clamp(v, 0, 255));
            }
        }
    });
    // The state moves past every byte drawn, so the next call continues the same sequence.
    noiseState = advanceNoiseState(start, uint64_t(ref.rows) * uint64_t(rowBytes));
}

uint32_t IQHDRToneEngine::advanceNoiseState(uint32_t state, uint64_t steps)
{
    // Compose the generator's step x -> 214013 x + 2531011 (mod 2^32) by
    // repeated squaring.
    uint32_t mul = 214013u, add = 2531011u;
    // The accumulated map x -> accMul x + accAdd starts as the identity, so zero steps return the
    // state unchanged. Each set bit of `steps` composes in the current power of the step, and
    // squaring x -> m x + c gives m² x + (m c + c). Unsigned arithmetic wraps modulo 2^32. One
    // step maps a state s to 214013 s + 2531011.
    uint32_t accMul = 1u, accAdd = 0u;
    while (steps) {
        if (steps & 1u) {
            accMul = accMul * mul;
            accAdd = accAdd * mul + add;
        }
        add = add * mul + add;
        mul = mul * mul;
        steps >>= 1;
    }
    return accMul * state + accAdd;
}
