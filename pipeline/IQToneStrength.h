#pragma once
// How strongly one highlight or shadow pass acts on a pixel of weight w
// (L^2 for highlights, (1 - L)^2 for shadows, L the pixel's luminance).
//
// The pass turns every channel byte c of a pixel into
// fastPow(c / 255, 1 / g) / (1 - k), with g = 1 + 4 se rho and k = s rho for
// a strength rho of w / mean below the mask threshold and 1 at or above it
// (s = v / 400; se = s up to -50 and a fifth of that rate beyond). The
// strength grows with w, and w with the pixel's own brightness, so the
// exponent changes fastest just below the threshold: there a brighter pixel
// is darkened (lifted, for shadows) so much more than a duller one that the
// texture of a wall or a door panel flattens, and at strong settings a
// brighter grey ends darker than a duller one.
//
// Where the formula keeps detail, the pass is the formula byte for byte.
// Keeping detail means: along the grey axis the output rises, and every 8
// levels by at least 3 where the output lies between 16 and 239; along a few
// colours (wood, orange, sky, foliage, red, blue) scaled from black up, the
// output luma keeps at least a third of the input's rise over every 8 levels
// in that range, except where a pass clips a channel at white. A texture is
// a spread of such neighbouring pixels, so this is the local contrast a
// textured block keeps.
//
// A setting between two that keep detail, a few settings apart, takes the
// weaker one's formula (when that is 0, no pass). Otherwise every grey level
// gets an exponent and a divisor of its own, from a walk over the settings:
// from the nearest weaker setting whose formula keeps detail towards this
// one, each step takes its formula's grey curve, lifts it where it rises too
// little (lowers it, when brightening) so that it rises by half a level per
// level (0.7 when brightening) between outputs 7 and 249 (a little
// elsewhere, flat only at 255), keeps it no brighter (no darker) than the
// step before, and strengthens each level's exponent and divisor, both
// together, until its grey meets that curve. So a stronger setting never
// brightens (darkens) a grey, and since both numbers only grow, every other
// byte of a pixel follows the slider the same way.
//
// The walk plans with the true power, and the rows of bytes are the true
// power too: fastPow bends at every octave, and a walk that straightened
// the grey axis level by level would bend the colours, whose channels lie
// elsewhere in their octaves, all the more. With a smooth exponent a colour
// keeps about what its grey keeps. Each row is clamped to the formula of
// the setting the walk starts from, so no byte moves back there. A pixel
// reads its bytes from the row of the level its luminance rounds to; all
// three channels share it, so colours keep their channel order.
//
// A pair (a highlight pass, then a shadow pass on its output) is judged as
// one: the shadow pass is built with the first pass and keeps its formula
// where the two together keep detail. Otherwise it is planned on the first
// pass's model of the grey, and its rows hold both passes, so that the
// first pass's rounding to bytes is not stretched by the second.
#include <cstdint>
#include <vector>

namespace cv {
class Mat;
}

// The weights of a B,G,R byte picture, in single precision: L^2 into
// highlights and (1 - L)^2 into shadows, L = (0.114 B + 0.587 G + 0.299 R)
// / 255. Maps of the picture's size and CV_32FC1 type are written in
// place. The analysis and the grey levels below share it, so they agree
// to the bit.
void IQToneWeights(const cv::Mat &bgr, cv::Mat &highlights, cv::Mat &shadows);

class IQToneStrength {
public:
    // v is the setting (clamped to -100..100), mean the mean weight of the
    // picture, highlights whether w is L^2 (else (1 - L)^2).
    IQToneStrength(int v, double mean, bool highlights);
    // The second pass of a pair, run on the output of first.
    IQToneStrength(int v, double mean, bool highlights, const IQToneStrength &first);

    // Whether the pass is the per-pixel formula (of this setting, or of the
    // weaker one it is held at).
    bool followsFormula() const { return rows.empty(); }
    // Whether the pass is setting 0, or held there: no pass at all, as the
    // controls at 0 are (the formula there would still take a level off
    // most bytes, fastPow dropping the low bits of its input).
    bool changesNothing() const { return rows.empty() && strength == 0 && exponentStrength == 0; }
    // Whether the rows hold the first pass too: the pair is then one pass
    // over the picture, with this pass's weights.
    bool includesFirst() const { return combined; }
    bool highlights() const { return highlightWeights; }

    // 1 / g and 1 - k of a pixel at or above the mask threshold.
    float maskedInvG() const { return 1 / (1 + 4 * exponentStrength); }
    float maskedDivisor() const { return 1 - strength; }

    // 1 / g and 1 - k of the formula for a pixel below the mask threshold.
    void formula(float w, float &invG, float &divisor) const
    {
        formulaOf(w, strength, exponentStrength, meanWeight, invG, divisor);
    }

    // The output bytes 0..255 of a pixel of weight w, when the pass does
    // not follow the formula.
    const uint8_t *replacedRow(float w) const;

    // The weight the analysis gives the grey pixel (c, c, c), c = 0..255.
    static const float *greyWeights(bool highlights);

    static void formulaOf(float w, float s, float se, double mean, float &invG, float &divisor)
    {
        const float g = float(4 * se * w / mean + 1);
        const float k = float(w / mean * s);
        invG = 1 / g;
        divisor = 1 - k;
    }

private:
    // The output byte of a channel byte b in a pixel of weight w (masked as
    // the analysis masks), for a pass that does not include a first one.
    uint8_t byteFor(float w, int b) const;
    void build(int v, const IQToneStrength *first);
    // Every level on the formula of setting v.
    void useFormula(int v);
    bool keepsDetail(int v, const IQToneStrength *first) const;
    void replace(int v, const IQToneStrength *first);
    // The logarithm of the planning model of grey level c (the true power,
    // clipped at 1) for the logarithm of an input value.
    double logModel(int c, double logX) const;

    float strength = 0;
    float exponentStrength = 0;
    double meanWeight = 0;
    bool highlightWeights = true;
    bool combined = false;
    // 1 / g and log(1 - k) of every grey level: the formula's, or the
    // mended ones.
    float levelInvG[256] = {};
    double levelLogDivisor[256] = {};
    // 256 bytes for each level i = round(sqrt(w) * 255), 0..255; empty
    // while the pass is the formula.
    std::vector<uint8_t> rows;
};
