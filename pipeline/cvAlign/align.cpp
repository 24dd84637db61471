#include "align.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace cv {

namespace {

// The assertions cite this file with fixed lines so that messages stay the
// same whatever the layout of the source.
const char *const kAlignFile = "cvAlign/align.cpp";

void checkShiftArguments(const Mat &img0, const Mat &img1)
{
    if (!(img0.channels() == 1 && img0.type() == img1.type()))
        cv::error(Error::StsAssert, "img0.channels() == 1 && img0.type() == img1.type()",
                  "calculateShift", kAlignFile, 119);
    if (!(img0.size() == img1.size()))
        cv::error(Error::StsAssert, "img0.size() == img1.size()", "calculateShift", kAlignFile, 120);
}

// Row bands big enough to be worth a task.
Range bandRange(int rows) { return Range(0, std::max(1, std::min(rows / 64, 64))); }

template <typename Fn>
void forRowBands(int rows, Fn &&fn)
{
    const Range bands = bandRange(rows);
    const int n = bands.end;
    parallel_for_(bands, [&](const Range &r) {
        const int y0 = int(int64_t(rows) * r.start / n);
        const int y1 = int(int64_t(rows) * r.end / n);
        fn(y0, y1);
    });
}

struct Histogram {
    int64_t bins[256] = {};
    int64_t total = 0;
};

Histogram histogramOf(const Mat &img)
{
    Histogram hist;
    hist.total = int64_t(img.total());
    std::mutex lock;
    forRowBands(img.rows, [&](int y0, int y1) {
        // Four interleaved counters keep runs of equal bytes from stalling
        // on one memory location.
        int local[4][256] = {};
        for (int y = y0; y < y1; ++y) {
            const uchar *p = img.ptr<uchar>(y);
            int x = 0;
            for (; x + 4 <= img.cols; x += 4) {
                ++local[0][p[x]];
                ++local[1][p[x + 1]];
                ++local[2][p[x + 2]];
                ++local[3][p[x + 3]];
            }
            for (; x < img.cols; ++x)
                ++local[0][p[x]];
        }
        std::lock_guard<std::mutex> guard(lock);
        for (int i = 0; i < 256; ++i)
            hist.bins[i] += local[0][i] + local[1][i] + local[2][i] + local[3][i];
    });
    return hist;
}

int medianOf(const Histogram &hist)
{
    // Bins are added while the running sum stays below half of the pixels.
    const int64_t thresh = hist.total / 2;
    int64_t sum = 0;
    int median = 0;
    while (sum < thresh && median < 256) {
        sum += hist.bins[median];
        ++median;
    }
    return median;
}

// Threshold and exclusion bitmaps of one pyramid level, 64 pixels a word,
// bit x of a row in word x / 64 at bit x % 64. Bits past the width stay 0.
struct BitLevel {
    int width = 0;
    int height = 0;
    int words = 0;
    std::vector<uint64_t> tb;
    std::vector<uint64_t> eb;

    const uint64_t *tbRow(int y) const { return tb.data() + size_t(y) * words; }
    const uint64_t *ebRow(int y) const { return eb.data() + size_t(y) * words; }
};

// Bits for 64 pixels (or fewer at the row's end) of one row.
inline void packWord(const uchar *p, int n, int threshold, int excludeRange, uint64_t &t, uint64_t &e)
{
    t = 0;
    e = 0;
    int b = 0;
#ifdef __SSE2__
    if (n == 64 && threshold <= 255 && excludeRange >= 0 && excludeRange < 255) {
        // Unsigned compares through the sign flip.
        const __m128i flip = _mm_set1_epi8(char(0x80));
        const __m128i med = _mm_set1_epi8(char(threshold));
        const __m128i medFlipped = _mm_xor_si128(med, flip);
        const __m128i excl = _mm_set1_epi8(char(excludeRange ^ 0x80));
        for (; b < 64; b += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + b));
            const __m128i d = _mm_or_si128(_mm_subs_epu8(v, med), _mm_subs_epu8(med, v));
            const __m128i gt = _mm_cmpgt_epi8(_mm_xor_si128(v, flip), medFlipped);
            const __m128i far = _mm_cmpgt_epi8(_mm_xor_si128(d, flip), excl);
            t |= uint64_t(unsigned(_mm_movemask_epi8(gt))) << b;
            e |= uint64_t(unsigned(_mm_movemask_epi8(far))) << b;
        }
        return;
    }
#endif
    for (; b < n; ++b) {
        const int v = p[b];
        const int d = v > threshold ? v - threshold : threshold - v;
        t |= uint64_t(v > threshold) << b;
        e |= uint64_t(d > excludeRange) << b;
    }
}

BitLevel packBitmaps(const Mat &img, int threshold, int excludeRange)
{
    BitLevel level;
    level.width = img.cols;
    level.height = img.rows;
    level.words = (img.cols + 63) / 64;
    const size_t total = size_t(level.words) * size_t(img.rows);
    level.tb.assign(total, 0);
    level.eb.assign(total, 0);
    forRowBands(img.rows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar *p = img.ptr<uchar>(y);
            uint64_t *tb = level.tb.data() + size_t(y) * level.words;
            uint64_t *eb = level.eb.data() + size_t(y) * level.words;
            for (int w = 0; w < level.words; ++w) {
                const int x0 = w * 64;
                packWord(p + x0, std::min(64, img.cols - x0), threshold, excludeRange, tb[w], eb[w]);
            }
        }
    });
    return level;
}

// Every second pixel of every second row.
Mat halve(const Mat &img)
{
    Mat out(img.rows / 2, img.cols / 2, CV_8UC1);
    forRowBands(out.rows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar *s = img.ptr<uchar>(2 * y);
            uchar *d = out.ptr<uchar>(y);
            for (int x = 0; x < out.cols; ++x)
                d[x] = s[2 * x];
        }
    });
    return out;
}

// A split at a share of bright pixels, kept clear of black and of white by
// more than the exclusion band so that a pile of clipped pixels counts on its
// side of the split instead of vanishing into the band.
int shareThreshold(const Histogram &hist, double share, int excludeRange)
{
    // The smallest value with at most that share of the pixels above it.
    const double allowed = share * double(hist.total);
    int64_t above = 0;
    int first = 255;
    while (first > 0 && double(above + hist.bins[first]) <= allowed)
        above += hist.bins[first--];
    // Any value up to the next one in use splits the same pixels; the middle
    // of that gap keeps both sides clear of the band (lamps and a window
    // above the noise of a black frame).
    int next = first + 1;
    while (next < 256 && hist.bins[next] == 0)
        ++next;
    const int t = (first + next - 1) / 2;
    const int lowest = excludeRange + 1, highest = 254 - excludeRange;
    return lowest <= highest ? std::clamp(t, lowest, highest) : t;
}

// A grey picture halved level by level, with the histogram of each level.
struct GreyPyramid {
    std::vector<Mat> levels;
    std::vector<Histogram> hists;

    double mean() const
    {
        double sum = 0.0;
        for (int v = 0; v < 256; ++v)
            sum += double(v) * double(hists[0].bins[v]);
        return hists[0].total > 0 ? sum / double(hists[0].total) : 0.0;
    }
};

GreyPyramid greyPyramid(const Mat &grey, int maxLevel)
{
    GreyPyramid pyramid;
    for (int level = 0; level <= maxLevel; ++level) {
        pyramid.levels.push_back(level == 0 ? grey : halve(pyramid.levels.back()));
        pyramid.hists.push_back(histogramOf(pyramid.levels.back()));
    }
    return pyramid;
}

// Bitmaps of every level split at its median, or at a share of bright pixels.
std::vector<BitLevel> bitPyramid(const GreyPyramid &grey, int excludeRange, double share = 0.0)
{
    std::vector<BitLevel> levels;
    for (size_t level = 0; level < grey.levels.size(); ++level) {
        const Histogram &hist = grey.hists[level];
        const int threshold = share > 0.0 ? shareThreshold(hist, share, excludeRange) : medianOf(hist);
        levels.push_back(packBitmaps(grey.levels[level], threshold, excludeRange));
    }
    return levels;
}

// dst bit x = src bit (x - shift); bits shifted in are 0.
void shiftBits(const uint64_t *src, uint64_t *dst, int words, int shift)
{
    const int64_t amount = shift < 0 ? -int64_t(shift) : int64_t(shift);
    const int64_t q = amount / 64;
    const int r = int(amount % 64);
    for (int w = 0; w < words; ++w) {
        uint64_t v = 0;
        if (shift >= 0) {
            const int64_t s = w - q;
            if (s >= 0)
                v = src[s] << r;
            if (r && s - 1 >= 0)
                v |= src[s - 1] >> (64 - r);
        } else {
            const int64_t s = w + q;
            if (s < words)
                v = src[s] >> r;
            if (r && s + 1 < words)
                v |= src[s + 1] << (64 - r);
        }
        dst[w] = v;
    }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// The hardware population count where the processor has one.
#define ALIGN_POPCOUNT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define ALIGN_POPCOUNT_CLONES
#endif

ALIGN_POPCOUNT_CLONES
int64_t rowErrors(const uint64_t *t1, const uint64_t *e1, const uint64_t *t2, const uint64_t *e2, int words)
{
    int64_t err = 0;
    for (int w = 0; w < words; ++w)
        err += __builtin_popcountll((t1[w] ^ t2[w]) & e1[w] & e2[w]);
    return err;
}

// Number of differing, non-excluded pixels with the second level's
// horizontally pre-shifted bitmaps moved down by dy rows.
int64_t countErrors(const BitLevel &a, const std::vector<uint64_t> &tb2,
                    const std::vector<uint64_t> &eb2, int dy)
{
    const int y0 = std::max(0, dy);
    const int y1 = int(std::min<int64_t>(a.height, int64_t(a.height) + dy));
    if (y1 <= y0)
        return 0;
    std::atomic<int64_t> total(0);
    forRowBands(y1 - y0, [&](int b0, int b1) {
        int64_t err = 0;
        for (int y = y0 + b0; y < y0 + b1; ++y)
            err += rowErrors(a.tbRow(y), a.ebRow(y), tb2.data() + size_t(y - dy) * a.words,
                             eb2.data() + size_t(y - dy) * a.words, a.words);
        total += err;
    });
    return total.load();
}

// The rows of the second level's bitmaps that meet row y of the first when
// moved by `offset`, shifted along x; empty rows outside the picture.
void fetchMoved(const BitLevel &b, int y, Point offset, uint64_t *t, uint64_t *e)
{
    const int source = y - offset.y;
    if (source < 0 || source >= b.height) {
        std::fill(t, t + b.words, uint64_t(0));
        std::fill(e, e + b.words, uint64_t(0));
        return;
    }
    shiftBits(b.tbRow(source), t, b.words, offset.x);
    shiftBits(b.ebRow(source), e, b.words, offset.x);
}

// The same for one offset, moving rows one at a time.
int64_t countErrorsAt(const BitLevel &a, const BitLevel &b, Point offset)
{
    std::atomic<int64_t> total(0);
    forRowBands(a.height, [&](int y0, int y1) {
        std::vector<uint64_t> row(size_t(a.words) * 2);
        int64_t n = 0;
        for (int y = y0; y < y1; ++y) {
            fetchMoved(b, y, offset, row.data(), row.data() + a.words);
            n += rowErrors(a.tbRow(y), a.ebRow(y), row.data(), row.data() + a.words, a.words);
        }
        total += n;
    });
    return total.load();
}

// Number of pixels that one offset counts as differing and the other not:
// the pixels on which the two offsets disagree.
int64_t countDisagreements(const BitLevel &a, const BitLevel &b, Point p, Point q)
{
    std::atomic<int64_t> total(0);
    forRowBands(a.height, [&](int y0, int y1) {
        std::vector<uint64_t> row(size_t(a.words) * 4);
        uint64_t *tp = row.data(), *ep = tp + a.words, *tq = ep + a.words, *eq = tq + a.words;
        int64_t n = 0;
        for (int y = y0; y < y1; ++y) {
            fetchMoved(b, y, p, tp, ep);
            fetchMoved(b, y, q, tq, eq);
            const uint64_t *t1 = a.tbRow(y), *e1 = a.ebRow(y);
            for (int w = 0; w < a.words; ++w) {
                const uint64_t dp = (t1[w] ^ tp[w]) & e1[w] & ep[w];
                const uint64_t dq = (t1[w] ^ tq[w]) & e1[w] & eq[w];
                n += __builtin_popcountll(dp ^ dq);
            }
        }
        total += n;
    });
    return total.load();
}

// Chance alone makes two offsets' errors differ by about the square root of
// the number of pixels on which they disagree; a move has to gain this many
// times that. Bitmaps that cannot tell an offset from the current shift
// (ties, a frame black but for a few lamps) so leave the shift alone instead
// of drifting towards the first offset tried.
const int64_t kSignificance = 3;

// Whether the move of the second level's bitmaps from `from` (error
// stayErr) to `to` (error moveErr) gains significantly.
bool gainIsSignificant(const BitLevel &a, const BitLevel &b, Point from, int64_t stayErr, Point to,
                       int64_t moveErr)
{
    const int64_t gain = stayErr - moveErr;
    const int64_t k2 = kSignificance * kSignificance;
    // The disagreements lie between the gain and the sum of both errors;
    // they are counted only when those bounds leave the answer open.
    if (gain <= k2)
        return false;
    if (double(gain) * double(gain) > double(k2) * double(stayErr + moveErr))
        return true;
    return double(gain) * double(gain) > double(k2) * double(countDisagreements(a, b, from, to));
}

struct Match {
    Point shift;
    // At full size the least error is known to lie within a pixel of the
    // shift along both axes.
    bool decided = false;
};

Match searchShift(const std::vector<BitLevel> &ref, const std::vector<BitLevel> &img)
{
    // One-pixel moves, the shorter ones first and x before y: among equal
    // errors the first one listed wins.
    static const Point kSteps[] = {{-1, 0}, {0, -1}, {0, 1}, {1, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    Match match;
    Point &shift = match.shift;
    std::vector<std::pair<Point, int64_t>> known;
    std::vector<uint64_t> tb2, eb2;
    for (int level = int(ref.size()) - 1; level >= 0; --level) {
        shift *= 2;
        const BitLevel &a = ref[size_t(level)];
        const BitLevel &b = img[size_t(level)];
        // The nine offsets around the shift first, three rows at a time on
        // bitmaps moved along x once.
        known.clear();
        tb2.resize(b.tb.size());
        eb2.resize(b.eb.size());
        for (int i = -1; i <= 1; ++i) {
            const int dx = shift.x + i;
            forRowBands(b.height, [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    shiftBits(b.tbRow(y), tb2.data() + size_t(y) * b.words, b.words, dx);
                    shiftBits(b.ebRow(y), eb2.data() + size_t(y) * b.words, b.words, dx);
                }
            });
            for (int j = -1; j <= 1; ++j)
                known.emplace_back(Point(dx, shift.y + j), countErrors(a, tb2, eb2, shift.y + j));
        }
        auto errorAt = [&](Point at) {
            for (const auto &entry : known)
                if (entry.first == at)
                    return entry.second;
            known.emplace_back(at, countErrorsAt(a, b, at));
            return known.back().second;
        };
        // Moves one pixel at a time while a move gains significantly, so
        // that a fine level still reaches a shift that the coarser ones could
        // not decide; but no farther than one step a level could have gone.
        const int reach = (2 << (int(ref.size()) - 1 - level)) - 1;
        for (;;) {
            const int64_t here = errorAt(shift);
            Point best(0, 0);
            int64_t minErr = here;
            for (const Point step : kSteps) {
                const Point to = shift + step;
                if (std::abs(to.x) <= reach && std::abs(to.y) <= reach && errorAt(to) < minErr) {
                    best = step;
                    minErr = errorAt(to);
                }
            }
            if (best == Point(0, 0) || !gainIsSignificant(a, b, shift, here, shift + best, minErr))
                break;
            shift += best;
        }
        if (level > 0)
            continue;
        // Along each axis the error has to rise significantly on one side,
        // and fall on the other by less than half of that rise: the least
        // error lies within a pixel. A slope that was too shallow to follow,
        // or a plateau where lamps fit anywhere inside the reference's glow,
        // is not a decision.
        const int64_t here = errorAt(shift);
        auto axisDecided = [&](Point step) {
            const int64_t before = errorAt(shift - step), after = errorAt(shift + step);
            const Point up = after >= before ? step : -step;
            const int64_t rise = std::max(before, after) - here, fall = here - std::min(before, after);
            return 2 * fall < rise && gainIsSignificant(a, b, shift + up, here + rise, shift, here);
        };
        match.decided = axisDecided(Point(1, 0)) && axisDecided(Point(0, 1));
    }
    return match;
}

Mat toGrey(const Mat &bgr)
{
    // Code 7 on B,G,R data, as the merge has always done. Four-channel
    // pictures (B,G,R,X) take the same weights through the RGBA form.
    Mat grey;
    cvtColor(bgr, grey, bgr.channels() == 4 ? COLOR_RGBA2GRAY : COLOR_RGB2GRAY);
    return grey;
}

// Pixels that differ from their right or lower neighbour in the threshold
// bitmap, both outside the exclusion band: the structure a split shows.
int64_t structureOf(const BitLevel &level)
{
    int64_t n = 0;
    for (int y = 0; y < level.height; ++y) {
        const uint64_t *t = level.tbRow(y), *e = level.ebRow(y);
        const uint64_t *tn = y + 1 < level.height ? level.tbRow(y + 1) : nullptr;
        const uint64_t *en = y + 1 < level.height ? level.ebRow(y + 1) : nullptr;
        for (int w = 0; w < level.words; ++w) {
            // Bit x against bit x + 1, across word boundaries.
            const uint64_t nextT = (t[w] >> 1) | (w + 1 < level.words ? t[w + 1] << 63 : 0);
            const uint64_t nextE = (e[w] >> 1) | (w + 1 < level.words ? e[w + 1] << 63 : 0);
            n += __builtin_popcountll((t[w] ^ nextT) & e[w] & nextE);
            if (tn)
                n += __builtin_popcountll((t[w] ^ tn[w]) & e[w] & en[w]);
        }
    }
    return n;
}

// Shares of pixels above the split tried for a pair that the medians cannot
// decide: the brightest lamps of a dark frame lie near the top, the deepest
// shadows of a bright one near the bottom.
const double kSplitShares[] = {1.0 / 64, 1.0 / 32, 1.0 / 16, 1.0 / 8, 1.0 / 4,  1.0 / 2,
                               3.0 / 4,  7.0 / 8,  15.0 / 16, 31.0 / 32, 63.0 / 64};

// Two shares within a factor of two.
bool sharesAgree(double a, double b)
{
    return a <= 2.0 * b && b <= 2.0 * a;
}

double shareAbove(const Histogram &hist, int value)
{
    int64_t n = 0;
    for (int v = std::max(0, value + 1); v < 256; ++v)
        n += hist.bins[v];
    return hist.total > 0 ? double(n) / double(hist.total) : 0.0;
}

// Split at the same share, two exposures of one scene mark the same pixels.
// The share at which both frames show the most structure (the lesser of the
// two counts), judged on the level of a sixteenth of the pixels; 0 when none
// shows any in both. Besides a fixed ladder, the shares of each frame's
// clipped whites and of all it shows clear of its median (of the black of a
// nearly black frame) are tried: where one frame clips the window that
// another barely shows, they are the split that both can see.
double sharedSplit(const GreyPyramid &grey0, const GreyPyramid &grey1, int excludeRange)
{
    const size_t level = std::min<size_t>(2, grey0.levels.size() - 1);
    const Mat &small0 = grey0.levels[level], &small1 = grey1.levels[level];
    const Histogram &hist0 = grey0.hists[level], &hist1 = grey1.hists[level];
    std::vector<double> shares(std::begin(kSplitShares), std::end(kSplitShares));
    for (const Histogram *hist : {&hist0, &hist1})
        for (const int edge : {medianOf(*hist) + 2 * excludeRange, 254 - excludeRange})
            if (const double share = shareAbove(*hist, edge); share > 0.0 && share < 1.0)
                shares.push_back(share);
    double bestShare = 0.0;
    int64_t bestStructure = 0;
    for (const double share : shares) {
        const int t0 = shareThreshold(hist0, share, excludeRange);
        const int t1 = shareThreshold(hist1, share, excludeRange);
        // Ties and the clamp can leave a frame's split far from the share
        // asked for; then the two bitmaps mark different parts of the scene.
        const double above0 = shareAbove(hist0, t0), above1 = shareAbove(hist1, t1);
        if (!(sharesAgree(above0, above1) && sharesAgree(1.0 - above0, 1.0 - above1)))
            continue;
        const int64_t structure = std::min(structureOf(packBitmaps(small0, t0, excludeRange)),
                                           structureOf(packBitmaps(small1, t1, excludeRange)));
        if (structure > bestStructure) {
            bestStructure = structure;
            bestShare = share;
        }
    }
    return bestShare;
}

// The shift of `grey` onto `refGrey` with both split at the share where
// they show the most structure in common; nothing when they show none.
std::optional<Match> sharedSplitShift(const GreyPyramid &refGrey, const GreyPyramid &grey, int excludeRange)
{
    const double share = sharedSplit(refGrey, grey, excludeRange);
    if (share <= 0.0)
        return std::nullopt;
    return searchShift(bitPyramid(refGrey, excludeRange, share), bitPyramid(grey, excludeRange, share));
}

} // namespace

AlignIndexMTBImpl::AlignIndexMTBImpl(int maxBits, int excludeRange, bool cutResults, int referenceIndex)
    : name("AlignIndexMTB"), max_bits(maxBits), exclude_range(excludeRange), cut(cutResults),
      index(referenceIndex)
{
}

AlignIndexMTBImpl::~AlignIndexMTBImpl() = default;

void AlignIndexMTBImpl::write(FileStorage &fs) const
{
    writeFormat(fs);
    fs << "name" << name << "max_bits" << max_bits << "exclude_range" << exclude_range << "cut"
       << static_cast<int>(cut);
}

void AlignIndexMTBImpl::read(const FileNode &fn)
{
    FileNode n = fn["name"];
    if (!(n.isString() && String(n) == name))
        cv::error(Error::StsAssert, "n.isString() && String(n) == name", "read", kAlignFile, 197);
    max_bits = fn["max_bits"];
    exclude_range = fn["exclude_range"];
    int cutValue = fn["cut"];
    cut = (cutValue != 0);
}

void AlignIndexMTBImpl::process(InputArrayOfArrays src, std::vector<Mat> &dst, InputArray, InputArray)
{
    process(src, dst);
}

int AlignIndexMTBImpl::maxLevelFor(Size size) const
{
    const int longer = std::max(size.width, size.height);
    const int shorter = std::min(size.width, size.height);
    if (longer <= 0)
        return 0;
    int level = int(std::log(double(longer)) / std::log(2.0)) - 1;
    level = std::min(level, max_bits - 1);
    int cap = 0;
    while ((shorter >> (cap + 1)) >= 32)
        ++cap;
    return std::max(0, std::min(level, cap));
}

void AlignIndexMTBImpl::process(InputArrayOfArrays _src, std::vector<Mat> &dst)
{
    std::vector<Mat> src;
    _src.getMatVector(src);
    const size_t count = src.size();
    dst.resize(count);
    if (count == 0)
        return;

    const size_t pivot = index >= 0 ? size_t(index) : count / 2;
    if (pivot >= count)
        cv::error(Error::StsOutOfRange, "the reference index is outside the series", "process",
                  kAlignFile, __LINE__);

    const int maxLevel = maxLevelFor(src[pivot].size());
    const GreyPyramid greyBase = greyPyramid(toGrey(src[pivot]), maxLevel);
    const std::vector<BitLevel> reference = bitPyramid(greyBase, exclude_range);

    std::vector<size_t> others;
    for (size_t i = 0; i < count; ++i)
        if (i != pivot)
            others.push_back(i);
    std::vector<std::exception_ptr> errors(count);
    auto forEachOther = [&](auto &&fn) {
        parallel_for_(Range(0, int(others.size())), [&](const Range &r) {
            for (int k = r.start; k < r.end; ++k) {
                try {
                    fn(others[size_t(k)]);
                } catch (...) {
                    errors[others[size_t(k)]] = std::current_exception();
                }
            }
        });
        for (const std::exception_ptr &e : errors)
            if (e)
                std::rethrow_exception(e);
    };

    // A frame that the median bitmaps cannot place against the reference (a
    // scene of little contrast, a frame black but for its lamps or white but
    // for a few shadows) is tried against it with a split that both show.
    std::vector<Point> shifts(count, Point(0, 0));
    std::vector<double> means(count, greyBase.mean());
    std::vector<GreyPyramid> unplaced(count); // kept for the next step
    forEachOther([&](size_t i) {
        const Mat grey = toGrey(src[i]);
        checkShiftArguments(greyBase.levels[0], grey);
        GreyPyramid pyramid = greyPyramid(grey, maxLevel);
        means[i] = pyramid.mean();
        Match match = searchShift(reference, bitPyramid(pyramid, exclude_range));
        if (!match.decided)
            if (const std::optional<Match> shared = sharedSplitShift(greyBase, pyramid, exclude_range))
                match = *shared;
        shifts[i] = match.shift;
        if (!match.decided)
            unplaced[i] = std::move(pyramid);
    });

    // Failing that it is placed the same way against its neighbour in
    // exposure order, on the side of the reference, and moves with that
    // neighbour: placing it at no shift would leave it off by the shake of a
    // hand-held bracket.
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return means[a] < means[b]; });
    const size_t pivotRank = size_t(std::find(order.begin(), order.end(), pivot) - order.begin());
    std::vector<size_t> neighbour(count, pivot);
    for (size_t rank = 0; rank < count; ++rank)
        if (rank != pivotRank)
            neighbour[order[rank]] = order[rank < pivotRank ? rank + 1 : rank - 1];
    std::vector<std::optional<Point>> links(count);
    forEachOther([&](size_t i) {
        const size_t n = neighbour[i];
        if (unplaced[i].levels.empty() || n == pivot)
            return;
        GreyPyramid rebuilt; // of a neighbour that was placed
        const GreyPyramid &near =
            unplaced[n].levels.empty() ? (rebuilt = greyPyramid(toGrey(src[n]), maxLevel)) : unplaced[n];
        if (const std::optional<Match> link = sharedSplitShift(near, unplaced[i], exclude_range))
            links[i] = link->shift;
    });
    // Outwards from the reference, so that a neighbour's shift is final
    // before it is used.
    auto follow = [&](size_t i) {
        if (links[i])
            shifts[i] = shifts[neighbour[i]] + *links[i];
    };
    for (size_t rank = pivotRank; rank-- > 0;)
        follow(order[rank]);
    for (size_t rank = pivotRank + 1; rank < count; ++rank)
        follow(order[rank]);

    if (!cut) {
        for (size_t i = 0; i < count; ++i) {
            if (shifts[i] == Point(0, 0))
                dst[i] = src[i];
            else
                shiftMat(src[i], dst[i], shifts[i]);
        }
        return;
    }
    Point maxShift(0, 0), minShift(0, 0);
    for (const Point &s : shifts) {
        maxShift.x = std::max(maxShift.x, s.x);
        maxShift.y = std::max(maxShift.y, s.y);
        minShift.x = std::min(minShift.x, s.x);
        minShift.y = std::min(minShift.y, s.y);
    }
    const Size size = src[pivot].size();
    const int64_t width = int64_t(size.width) + minShift.x - maxShift.x;
    const int64_t height = int64_t(size.height) + minShift.y - maxShift.y;
    if (width <= 0 || height <= 0)
        cv::error(Error::StsBadSize, "the aligned photos have no area in common", "process", kAlignFile,
                  __LINE__);
    // Inside the common area every shifted picture is covered by its source,
    // so the cut result is a view of the source: no shifted copy is needed.
    const Rect common(maxShift.x, maxShift.y, int(width), int(height));
    for (size_t i = 0; i < count; ++i)
        dst[i] = src[i](Rect(common.tl() - shifts[i], common.size()));
}

Point AlignIndexMTBImpl::calculateShift(InputArray _img0, InputArray _img1)
{
    const Mat img0 = _img0.getMat();
    const Mat img1 = _img1.getMat();
    checkShiftArguments(img0, img1);
    CV_Assert(img0.depth() == CV_8U);
    const int maxLevel = maxLevelFor(img0.size());
    return searchShift(bitPyramid(greyPyramid(img0, maxLevel), exclude_range),
                       bitPyramid(greyPyramid(img1, maxLevel), exclude_range))
        .shift;
}

void AlignIndexMTBImpl::shiftMat(InputArray _src, OutputArray _dst, const Point shift)
{
    Mat src = _src.getMat();
    if (!_dst.empty()) {
        // Writing over the source while reading it would smear the picture.
        const Mat current = _dst.getMat();
        if (current.datastart < src.dataend && src.datastart < current.dataend)
            src = src.clone();
    }
    _dst.create(src.size(), src.type());
    Mat dst = _dst.getMat();

    const int w = src.cols, h = src.rows;
    const int64_t dx0 = std::max<int64_t>(0, shift.x), dy0 = std::max<int64_t>(0, shift.y);
    const int64_t dx1 = std::min<int64_t>(w, int64_t(w) + shift.x);
    const int64_t dy1 = std::min<int64_t>(h, int64_t(h) + shift.y);
    if (dx1 <= dx0 || dy1 <= dy0) {
        dst.setTo(Scalar::all(0));
        return;
    }
    const Rect to(int(dx0), int(dy0), int(dx1 - dx0), int(dy1 - dy0));
    const Rect from(int(dx0 - shift.x), int(dy0 - shift.y), to.width, to.height);
    // Only the uncovered border is cleared; the rest is overwritten.
    if (to.y > 0)
        dst.rowRange(0, to.y).setTo(Scalar::all(0));
    if (to.y + to.height < h)
        dst.rowRange(to.y + to.height, h).setTo(Scalar::all(0));
    Mat band = dst.rowRange(to.y, to.y + to.height);
    if (to.x > 0)
        band.colRange(0, to.x).setTo(Scalar::all(0));
    if (to.x + to.width < w)
        band.colRange(to.x + to.width, w).setTo(Scalar::all(0));
    src(from).copyTo(dst(to));
}

void AlignIndexMTBImpl::computeBitmaps(InputArray _img, OutputArray tb, OutputArray eb)
{
    const Mat img = _img.getMat();
    CV_Assert(img.type() == CV_8UC1);
    const int median = medianOf(histogramOf(img));
    compare(img, median, tb, CMP_GT);
    Mat diff;
    absdiff(img, Scalar(median), diff);
    compare(diff, exclude_range, eb, CMP_GT);
}

Ptr<AlignIndexMTBImpl> createAlignIndexMTB(int maxBits, int excludeRange, bool cut, int index)
{
    return makePtr<AlignIndexMTBImpl>(maxBits, excludeRange, cut, index);
}

} // namespace cv
