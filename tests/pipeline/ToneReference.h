#pragma once
// The tone pass's power approximation, the pass itself and the detail rule
// written out from their descriptions, for the tone tests' own references.
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// The upper 32 bits of a, scaled around 1072632447, with a saturating
// conversion to int where the scaled value leaves its range (byte 0 with
// large exponents).
inline double referenceFastPow(double a, double b)
{
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int h = int(int32_t(uint32_t(bits >> 32)));
    const double scaled = b * (h - 1072632447) + 1072632447;
    const int hp = int(std::clamp(scaled, double(std::numeric_limits<int>::min()),
                                  double(std::numeric_limits<int>::max())));
    const uint64_t out = uint64_t(uint32_t(hp)) << 32;
    double r;
    std::memcpy(&r, &out, sizeof r);
    return r;
}

// The tone pass written out per pixel. Below -50 the exponent's strength
// follows the slider at a fifth of the rate, reaching -0.15 (g = 0.4) at
// -100; the divisor keeps the setting's own strength s.
inline cv::Mat referenceTonePass(const cv::Mat &src, int v, const cv::Mat &mask, const cv::Mat &weight, double mean)
{
    const float s = float(v) / 100 * 0.25f;
    const float e = v >= -50 ? s : (-50 + float(v + 50) / 5) / 100 * 0.25f;
    cv::Mat out(src.size(), CV_8UC3);
    for (int y = 0; y < src.rows; ++y)
        for (int x = 0; x < src.cols; ++x) {
            const float w = weight.at<float>(y, x);
            const bool masked = mask.at<uchar>(y, x) == 255;
            const float g = masked ? 1 + 4 * e : float(4 * e * w / mean + 1);
            const float k = masked ? s : float(w / mean * s);
            for (int c = 0; c < 3; ++c) {
                const int byte = src.at<cv::Vec3b>(y, x)[c];
                const double p = referenceFastPow(double(float(byte) / 255.0f), double(1 / g));
                const float t = float(p / (1 - k));
                out.at<cv::Vec3b>(y, x)[c] = t > 1 ? 255 : (t > 0 ? uchar(int(t * 255)) : 0);
            }
        }
    return out;
}

// The detail rule from its description, on a probe picture: row 0 the greys
// 0..255, then colours (B, G, R proportions of luma 1) from black up, black
// past the first channel beyond 255.
inline cv::Mat referenceProbes()
{
    static const double colours[][3] = {{0.45, 0.85, 1.35}, {0.15, 0.6, 1.8}, {1.5, 1.0, 0.65},
                                        {0.5, 1.25, 0.7},   {0.3, 0.3, 2.6},  {2.5, 0.8, 0.6}};
    cv::Mat probes(7, 256, CV_8UC3, cv::Scalar::all(0));
    for (int t = 0; t < 256; ++t)
        probes.at<cv::Vec3b>(0, t) = cv::Vec3b::all(uchar(t));
    for (int a = 0; a < 6; ++a) {
        const double *k = colours[a], luma = 0.114 * k[0] + 0.587 * k[1] + 0.299 * k[2];
        for (int t = 0; std::max({k[0], k[1], k[2]}) / luma * t <= 255; ++t)
            for (int c = 0; c < 3; ++c)
                probes.at<cv::Vec3b>(a + 1, t)[c] = uchar(std::lround(k[c] / luma * t));
    }
    return probes;
}

// Whether a pass's output of the probes keeps detail: the greys rise, and
// every 8 levels by 3 where the output lies in 16..239; along a colour the
// output luma keeps a third of the input's rise over 8 levels there (from
// input luma 16 up), unless a channel reached 255.
inline bool referenceKeepsDetail(const cv::Mat &probes, const cv::Mat &out)
{
    const auto luma = [](const cv::Vec3b &p) { return 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2]; };
    for (int a = 0; a < probes.rows; ++a)
        for (int t = 0; t < 255; ++t) {
            const cv::Vec3b o0 = out.at<cv::Vec3b>(a, t);
            if (a == 0 && out.at<cv::Vec3b>(0, t + 1)[1] < o0[1])
                return false;
            if (t + 8 > 255)
                continue;
            const cv::Vec3b i0 = probes.at<cv::Vec3b>(a, t), i1 = probes.at<cv::Vec3b>(a, t + 8);
            const cv::Vec3b o1 = out.at<cv::Vec3b>(a, t + 8);
            const double y0 = a == 0 ? o0[1] : luma(o0), y1 = a == 0 ? o1[1] : luma(o1);
            if (i1 == cv::Vec3b::all(0) || y0 < 16 || y1 > 239)
                continue;
            if (a == 0 ? y1 - y0 < 3
                       : luma(i0) >= 16 && std::max({o1[0], o1[1], o1[2]}) < 255
                             && y1 - y0 < (luma(i1) - luma(i0)) / 3)
                return false;
        }
    return true;
}
