#include "IQToneStrength.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

#include "IQToneByte.h"

namespace {

// Rise of the planned grey curve (output levels per input level) while the
// output lies between kLow and kHigh: 4 levels in 8 when darkening, so that
// colours, which keep a little less of it than the greys, and the rounding
// to bytes stay inside the detail rule; more when brightening, where a
// saturated colour's dark channel, lifted less at a brighter level, keeps
// less still. The range reaches beyond 16..239 because a colour's luma
// lies above (darkening) or below (brightening) its grey's. Outside it a
// little everywhere below 1, so no stretch is flat.
constexpr double kDarkeningRise = 0.5;
constexpr double kBrighteningRise = 0.7;
constexpr double kLow = 7.0 / 255;
constexpr double kHigh = 249.0 / 255;
constexpr double kCreep = 1.0 / 256;
// A level keeps its pair while that misses its target by less than this.
constexpr double kKeep = 0.001 / 255;

// The longest run of settings held at the formula of the weaker end.
constexpr int kGap = 8;

// The detail rule: on the grey axis every 8 levels rise by kGreyRise bytes,
// along a colour the luma keeps kColourShare of its rise, where the output
// lies between kRuleLow and kRuleHigh.
constexpr int kSpan = 8;
constexpr int kGreyRise = 3;
constexpr double kColourShare = 1.0 / 3;
constexpr double kRuleLow = 16, kRuleHigh = 239;

struct Setting {
    float s;  // divisor strength
    float se; // exponent strength
};

Setting settingOf(int v)
{
    const float s = float(v) / 100 * 0.25f;
    // Past -50 the exponent follows the slider at a fifth of the rate, so at
    // -100 it is 2.5 (g = 0.4) instead of infinite. The divisor keeps the
    // full strength: it stays at or above 0.75 and goes on darkening.
    const float se = v >= -50 ? s : (-50 + float(v + 50) / 5) / 100 * 0.25f;
    return {s, se};
}

// 1 / g and 1 - k the formula gives weight w, masked as the analysis masks
// (its comparison rounds the mean to single precision).
void formulaPair(const Setting &set, double mean, float w, float &invG, float &divisor)
{
    invG = 1 / (1 + 4 * set.se);
    divisor = 1 - set.s;
    if (!(w >= float(mean)))
        IQToneStrength::formulaOf(w, set.s, set.se, mean, invG, divisor);
}

uint8_t formulaByte(const Setting &set, double mean, float w, int b)
{
    float invG, divisor;
    formulaPair(set, mean, w, invG, divisor);
    return IQToneByte::byteOf(IQToneByte::inputs(), b, invG, divisor);
}

// log(b / 255) of every byte b, as the pass feeds b / 255 to the power.
const double *logBytes()
{
    static const struct Table {
        double log[256];
        Table()
        {
            for (int b = 0; b < 256; ++b)
                log[b] = std::log(double(float(b) / 255.0f));
        }
    } table;
    return table.log;
}

// 1 / g and 1 - k for a strength rho: g = 1 + 4 se rho, k = s rho.
void strengthOf(const Setting &set, float rho, float &invG, float &divisor)
{
    invG = 1 / (1 + 4 * set.se * rho);
    divisor = 1 - set.s * rho;
}

// The bytes the pass judges itself by: the greys, then colours from black
// up (B, G, R proportions of luma 1), with both weights of every pixel.
struct Probes {
    struct Pixel {
        uint8_t bgr[3];
        float weight[2]; // shadows, highlights
        double luma;
    };
    std::vector<std::vector<Pixel>> axes;
    float grey[2][256];

    Probes()
    {
        static const double colours[][3] = {{0.45, 0.85, 1.35}, {0.15, 0.6, 1.8}, {1.5, 1.0, 0.65},
                                            {0.5, 1.25, 0.7},   {0.3, 0.3, 2.6},  {2.5, 0.8, 0.6}};
        std::vector<std::vector<cv::Vec3b>> bytes(1);
        for (int c = 0; c < 256; ++c)
            bytes[0].push_back(cv::Vec3b::all(uchar(c)));
        for (const auto &k : colours) {
            const double luma = 0.114 * k[0] + 0.587 * k[1] + 0.299 * k[2];
            bytes.emplace_back();
            for (int t = 0; std::max({k[0], k[1], k[2]}) / luma * t <= 255; ++t) {
                const auto channel = [&](int c) { return uchar(std::lround(k[c] / luma * t)); };
                bytes.back().push_back(cv::Vec3b(channel(0), channel(1), channel(2)));
            }
        }
        for (const auto &axis : bytes) {
            cv::Mat m(1, int(axis.size()), CV_8UC3, const_cast<cv::Vec3b *>(axis.data()));
            cv::Mat hw, sw;
            IQToneWeights(m, hw, sw);
            axes.emplace_back();
            for (size_t t = 0; t < axis.size(); ++t) {
                const cv::Vec3b p = axis[t];
                axes.back().push_back({{p[0], p[1], p[2]},
                                       {sw.at<float>(0, int(t)), hw.at<float>(0, int(t))},
                                       0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2]});
            }
        }
        for (int c = 0; c < 256; ++c) {
            grey[0][c] = axes[0][size_t(c)].weight[0];
            grey[1][c] = axes[0][size_t(c)].weight[1];
        }
    }
};

const Probes &probes()
{
    static const Probes p;
    return p;
}

// Whether out(pixel, channel byte, clipped) keeps detail along every probe
// axis; out sets clipped when a pass clipped the channel at white.
template <typename Out>
bool keepsDetailOn(const Out &out)
{
    const Probes &p = probes();
    std::vector<double> y;
    std::vector<bool> clipped;
    for (size_t a = 0; a < p.axes.size(); ++a) {
        const auto &axis = p.axes[a];
        const size_t n = axis.size();
        y.assign(n, 0);
        clipped.assign(n, false);
        for (size_t t = 0; t < n; ++t) {
            const Probes::Pixel &px = axis[t];
            bool clip = false;
            const int o0 = out(px, px.bgr[0], clip), o1 = out(px, px.bgr[1], clip), o2 = out(px, px.bgr[2], clip);
            y[t] = a == 0 ? o1 : 0.114 * o0 + 0.587 * o1 + 0.299 * o2;
            clipped[t] = clip;
            if (a == 0 && t > 0 && y[t] < y[t - 1])
                return false;
        }
        for (size_t t = 0; t + kSpan < n; ++t) {
            const double low = y[t], high = y[t + kSpan];
            if (low < kRuleLow || high > kRuleHigh)
                continue;
            if (a == 0) {
                if (high - low < kGreyRise)
                    return false;
            } else if (!clipped[t + kSpan] && axis[t].luma >= kRuleLow
                       && high - low < kColourShare * (axis[t + kSpan].luma - axis[t].luma)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

void IQToneWeights(const cv::Mat &bgr, cv::Mat &highlights, cv::Mat &shadows)
{
    cv::Mat f;
    bgr.convertTo(f, CV_32FC3);
    cv::Mat ch[3];
    cv::split(f, ch);
    cv::Mat L = ch[0] * 0.114 + ch[1] * 0.587 + ch[2] * 0.299;
    L = L / 255.0;
    cv::multiply(L, L, highlights);
    cv::Mat inv = 1 - L;
    cv::multiply(inv, inv, shadows);
}

const float *IQToneStrength::greyWeights(bool highlights)
{
    return probes().grey[highlights ? 1 : 0];
}

IQToneStrength::IQToneStrength(int v, double mean, bool highlights)
    : meanWeight(mean), highlightWeights(highlights)
{
    build(v, nullptr);
}

IQToneStrength::IQToneStrength(int v, double mean, bool highlights, const IQToneStrength &first)
    : meanWeight(mean), highlightWeights(highlights)
{
    build(v, &first);
}

void IQToneStrength::build(int v, const IQToneStrength *first)
{
    v = std::clamp(v, -100, 100);
    useFormula(v);
    if (v != 0 && !keepsDetail(v, first))
        replace(v, first);
}

void IQToneStrength::useFormula(int v)
{
    const Setting set = settingOf(v);
    strength = set.s;
    exponentStrength = set.se;
    const float *grey = greyWeights(highlightWeights);
    for (int c = 0; c < 256; ++c) {
        float divisor;
        formulaPair(set, meanWeight, grey[c], levelInvG[c], divisor);
        levelLogDivisor[c] = std::log(double(divisor));
    }
}

bool IQToneStrength::keepsDetail(int v, const IQToneStrength *first) const
{
    const Setting set = settingOf(v);
    const int own = highlightWeights ? 1 : 0;
    const int before = first && first->highlightWeights ? 1 : 0;
    return keepsDetailOn([&](const Probes::Pixel &p, int b, bool &clipped) {
        if (first) {
            b = first->byteFor(p.weight[before], b);
            clipped = clipped || b == 255;
        }
        const int out = formulaByte(set, meanWeight, p.weight[own], b);
        clipped = clipped || out == 255;
        return out;
    });
}

void IQToneStrength::replace(int v, const IQToneStrength *first)
{
    // Everything below runs along the grey axis, c = 0..255 from black; x is
    // what grey c brings into this pass.
    const float *grey = greyWeights(highlightWeights);
    // The planning model: the true power, clipped at 1. A pair is planned
    // on what the first pass's model makes of the grey, unrounded, so that
    // no level makes up for the rounding of another.
    const double *logByte = logBytes();
    double logX[256];
    for (int c = 0; c < 256; ++c)
        logX[c] = first ? first->logModel(c, logByte[c]) : logByte[c];
    const auto model = [&](int c, float invG, float divisor) {
        return std::min(std::exp(double(invG) * logX[c] - std::log(double(divisor))), 1.0);
    };
    const auto formulaCurve = [&](const Setting &set, double *curve) {
        for (int c = 0; c < 256; ++c) {
            float invG, divisor;
            formulaPair(set, meanWeight, grey[c], invG, divisor);
            curve[c] = model(c, invG, divisor);
        }
    };

    // Darkening settings (v < 0) lift their curve where it rises too little
    // and stay at or below the weaker setting's; brightening ones the other
    // way round.
    const bool darkening = v < 0;
    const int weaker = darkening ? 1 : -1;
    int from = v + weaker;
    while (from != 0 && !keepsDetail(from, first))
        from += weaker;
    // A setting between two that keep detail (a gap of a few settings, where
    // rounding tips the formula over) takes the weaker one's formula: so no
    // byte moves back on either side, which rows by level could not promise
    // for every pixel of a level.
    for (int beyond = v - weaker; beyond >= -100 && beyond <= 100 && std::abs(beyond - from) <= kGap;
         beyond -= weaker)
        if (keepsDetail(beyond, first)) {
            useFormula(from);
            return;
        }

    // Each grey level carries the exponent and divisor it had at the
    // previous setting of the walk. A stronger setting only ever makes both
    // stronger, so every byte of a pixel, not only its grey, follows the
    // slider in one direction.
    const auto stronger = [&](float a, float b) { return darkening ? a >= b : a <= b; };
    const auto strongest = [&](float a, float b) { return darkening ? std::max(a, b) : std::min(a, b); };
    float invG[256], divisor[256];
    const Setting start = settingOf(from);
    for (int c = 0; c < 256; ++c)
        formulaPair(start, meanWeight, grey[c], invG[c], divisor[c]);
    double target[256], response[256], mended[256], bound[256];
    formulaCurve(start, target);
    const double required = darkening ? kDarkeningRise : kBrighteningRise;
    const auto rise = [&](double y) {
        if (y >= 1)
            return 0.0;
        return (y >= kLow && y <= kHigh ? required : kCreep) / 255;
    };
    for (int u = from - weaker;; u -= weaker) {
        const Setting set = settingOf(u);
        formulaCurve(set, response);
        if (darkening) {
            // From black up: at least the required rise, never darker than
            // the formula ...
            mended[0] = response[0];
            for (int c = 1; c < 256; ++c)
                mended[c] = std::max(response[c], std::min(mended[c - 1] + rise(mended[c - 1]), 1.0));
            // ... and no brighter than the weaker setting, which, from white
            // down, keeps the required rise too.
            bound[255] = target[255];
            for (int c = 254; c >= 0; --c)
                bound[c] = std::min(target[c], std::max(bound[c + 1] - rise(bound[c + 1]), 0.0));
            for (int c = 0; c < 256; ++c)
                target[c] = std::min(mended[c], bound[c]);
        } else {
            mended[255] = response[255];
            for (int c = 254; c >= 0; --c)
                mended[c] = std::min(response[c], std::max(mended[c + 1] - rise(mended[c + 1]), 0.0));
            bound[0] = target[0];
            for (int c = 1; c < 256; ++c)
                bound[c] = std::max(target[c], std::min(bound[c - 1] + rise(bound[c - 1]), 1.0));
            for (int c = 0; c < 256; ++c)
                target[c] = std::max(mended[c], bound[c]);
        }

        // The strongest pair of this setting: the exponent stays below 5
        // (g above 0.2), the divisor above 0.5.
        float topInvG, topDivisor;
        strengthOf(set, darkening ? std::min(2.0f, 0.8f / (-4 * set.se)) : 2.0f, topInvG, topDivisor);
        for (int c = 0; c < 256; ++c) {
            float fe, fd;
            formulaPair(set, meanWeight, grey[c], fe, fd);
            if (target[c] == response[c] && stronger(fe, invG[c]) && stronger(fd, divisor[c])) {
                invG[c] = fe;
                divisor[c] = fd;
                continue;
            }
            if (!std::isfinite(logX[c]))
                continue; // black stays black
            const double have = model(c, invG[c], divisor[c]);
            if (darkening ? have <= target[c] + kKeep : have >= target[c] - kKeep)
                continue;
            // Strengthen both along a line towards the strongest pair until
            // the grey reaches its target; in logarithms the model is linear
            // along it.
            const float e0 = invG[c], d0 = divisor[c];
            const float e1 = strongest(strongest(e0, fe), topInvG), d1 = strongest(strongest(d0, fd), topDivisor);
            const double slope = double(e1 - e0) * logX[c] - (std::log(double(d1)) - std::log(double(d0)));
            const double wanted = std::log(std::min(target[c], 1.0)) - std::log(have);
            const double t = slope != 0 ? std::clamp(wanted / slope, 0.0, 1.0) : 0.0;
            invG[c] = float(e0 + t * (e1 - e0));
            divisor[c] = float(std::exp(std::log(double(d0)) + t * (std::log(double(d1)) - std::log(double(d0)))));
        }
        if (u == v)
            break;
    }

    std::copy_n(invG, 256, levelInvG);
    for (int c = 0; c < 256; ++c)
        levelLogDivisor[c] = std::log(double(divisor[c]));

    // Rows by i = round(sqrt(w) * 255): i is c for highlights, 255 - c for
    // shadows. With a first pass they hold both passes, from the picture's
    // own bytes.
    combined = first != nullptr;
    rows.resize(size_t(256) * 256);
    for (int i = 0; i < 256; ++i) {
        const int c = highlightWeights ? i : 255 - i;
        uint8_t *row = rows.data() + size_t(i) * 256;
        float startInvG, startDivisor;
        formulaPair(start, meanWeight, grey[c], startInvG, startDivisor);
        for (int b = 0; b < 256; ++b) {
            const double in = first ? first->logModel(c, logByte[b]) : logByte[b];
            const uint8_t byte = IQToneByte::byteOfValue(std::exp(logModel(c, in)));
            if (first) {
                row[b] = byte;
                continue;
            }
            // No byte goes back past the formula the walk started from (true
            // power and fastPow differ by a level or two).
            const uint8_t weakest = IQToneByte::byteOf(IQToneByte::inputs(), b, startInvG, startDivisor);
            row[b] = darkening ? std::min(byte, weakest) : std::max(byte, weakest);
        }
    }
}

double IQToneStrength::logModel(int c, double logX) const
{
    return std::min(double(levelInvG[c]) * logX - levelLogDivisor[c], 0.0);
}

const uint8_t *IQToneStrength::replacedRow(float w) const
{
    const int i = std::clamp(int(std::sqrt(w) * 255 + 0.5f), 0, 255);
    return rows.data() + size_t(i) * 256;
}

uint8_t IQToneStrength::byteFor(float w, int b) const
{
    if (!rows.empty() && !combined)
        return replacedRow(w)[b];
    float invG = maskedInvG(), divisor = maskedDivisor();
    if (!(w >= float(meanWeight)))
        formula(w, invG, divisor);
    return IQToneByte::byteOf(IQToneByte::inputs(), b, invG, divisor);
}
