/*
 * Generates repeatable test pictures from a procedural scene in linear light. RadianceScene gives
 * each pixel a radiance built from gradients and blocky noise at three scales. In light-and-shadow
 * mode it adds a dark corner and a bright disc; at night it adds a glowing window and three lamps.
 * peak() returns a fixed brightness figure for each mode. renderFrame samples the scene at a
 * shift, scales it by the exposure, encodes it to sRGB and adds seeded Gaussian noise.
 * renderBracket does this once per exposure in a BracketSpec, and writeBracket saves the frames;
 * smaller helpers build uniform images, random-pixel images and a JPEG carrying an EXIF
 * orientation.
 */
#include "SyntheticScene.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <random>

namespace SyntheticScene {

namespace {

quint32 hash3(qint32 x, qint32 y, quint32 seed)
{
    // Mixes the cell coordinates with the seed; the same inputs always give the same value, so
    // every render of a scene repeats exactly.
    quint32 h = seed * 0x9E3779B9u;
    h ^= quint32(x) * 0x85EBCA6Bu;
    h = (h << 13) | (h >> 19);
    h ^= quint32(y) * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Blocky value noise in 0..1: one random value per cell of the given size.
float cellNoise(int x, int y, int cell, quint32 seed)
{
    // Floor division, so negative coordinates from shifted frames get cells of their own. With
    // cell 12, x = -1 maps to cell -1, not 0, so there is no double-width cell at zero.
    const int cx = x >= 0 ? x / cell : -((-x + cell - 1) / cell);
    const int cy = y >= 0 ? y / cell : -((-y + cell - 1) / cell);
    // The low 16 bits are scaled to the range 0..1, both ends included.
    return float(hash3(cx, cy, seed) & 0xFFFF) / 65535.0f;
}

} // namespace

RadianceScene::RadianceScene(QSize layout, quint32 seed, bool lightAndShadow, bool night)
    : m_layout(layout.isValid() && !layout.isEmpty() ? layout : QSize(320, 240)), m_seed(seed),
      m_lightAndShadow(lightAndShadow)
{
    if (!night)
        return;
    const int w = m_layout.width(), h = m_layout.height(), unit = std::min(w, h);
    // Lamp positions and radii scale with the layout, with a radius of at least 2. At 320x240 the
    // short side is 240, the radii are 6, 4 and 7, and the first lamp sits at (176,60).
    m_lamps = {{QPoint(w * 55 / 100, h * 25 / 100), std::max(2, unit * 25 / 1000)},
               {QPoint(w * 80 / 100, h * 60 / 100), std::max(2, unit * 18 / 1000)},
               {QPoint(w * 40 / 100, h * 75 / 100), std::max(2, unit * 30 / 1000)}};
    // At 320x240 the window spans (25,28) to (96,120), corners included.
    m_window = QRect(QPoint(w * 8 / 100, h * 12 / 100), QPoint(w * 30 / 100, h * 50 / 100));
}

float RadianceScene::texture(int x, int y) const
{
    // Structure at several scales: coarse blocks, medium blocks, fine grain.
    const float coarse = cellNoise(x, y, 48, m_seed);
    // Each scale uses a different seed, so the layers are not aligned copies of one another.
    const float medium = cellNoise(x, y, 12, m_seed + 1);
    const float fine = cellNoise(x, y, 3, m_seed + 2);
    return 0.55f + 0.5f * coarse + 0.3f * medium + 0.15f * fine; // 0.55 .. 1.5
}

void RadianceScene::radiance(int x, int y, float rgb[3]) const
{
    const float w = float(m_layout.width());
    const float h = float(m_layout.height());
    // Horizontal and vertical gradients under the texture.
    const float gx = std::clamp(float(x) / w, -0.5f, 1.5f);
    const float gy = std::clamp(float(y) / h, -0.5f, 1.5f);
    const float base = 0.04f + 0.22f * (0.5f + 0.5f * gx) * (0.7f + 0.3f * gy);
    const float t = texture(x, y);
    // At night the room's surfaces range wider, from dark wood to white paint.
    float value = m_lamps.isEmpty() ? base * t : base * t * t * t;
    // A warm tint: red is raised and blue lowered relative to green.
    float r = value * 1.1f, g = value, b = value * 0.85f;
    if (!m_lamps.isEmpty()) {
        // Light from the window falls on the wall around it; the window has
        // four panes divided by a dark cross.
        const QPoint off(std::max({m_window.left() - x, 0, x - m_window.right()}),
                         std::max({m_window.top() - y, 0, y - m_window.bottom()}));
        // The spill is 1.5 at the window's edge and falls by a factor of e every 3% of the short
        // side, which is 7.2 pixels at 240.
        const float spill = 1.5f * std::exp(-std::hypot(off.x(), off.y()) / (0.03f * std::min(w, h)));
        const QPoint c = QPoint(x, y) - m_window.center();
        // A pixel is a pane only when it lies outside both bands of the cross. Each band runs
        // along a centre line, with a half-width of one twentieth of the window's width.
        const bool pane =
            m_window.contains(x, y) && std::min(std::abs(c.x()), std::abs(c.y())) > m_window.width() / 20;
        const float sky = pane ? 40.0f * (0.8f + 0.2f * t) : 0.0f;
        r = pane ? sky * 0.9f : r + spill;
        g = pane ? sky : g + spill;
        b = pane ? sky * 1.1f : b + spill;
        for (const Light& lamp : m_lamps) {
            // Glow falls with the cube of the distance outside the bulb.
            const double d = std::hypot(x - lamp.centre.x(), y - lamp.centre.y());
            // Inside the bulb the value is a flat 3000; outside it is 60*(r/d)^3. A lamp of radius
            // 6 at distance 12 adds 7.5.
            const float light = d <= lamp.radius ? 3000.0f : float(60.0 * std::pow(lamp.radius / d, 3));
            r += light;
            g += light * 0.9f;
            b += light * 0.7f;
        }
    } else if (m_lightAndShadow) {
        // Deep shadow: the lower left quarter.
        if (float(x) < 0.3f * w && float(y) > 0.65f * h) {
            // The corner keeps 2% of its light: below 30% of the width and past 65% of the height.
            r *= 0.02f;
            g *= 0.02f;
            b *= 0.02f;
        }
        // Bright light: a disc in the upper right.
        const float dx = float(x) - 0.75f * w;
        const float dy = float(y) - 0.3f * h;
        const float radius = 0.08f * std::min(w, h);
        // Inside the disc the light replaces the surface colour instead of adding to it. Its
        // radius is 8% of the short side, 19.2 pixels at 320x240.
        if (dx * dx + dy * dy < radius * radius) {
            const float light = 25.0f * (0.8f + 0.2f * t);
            r = light;
            g = light * 0.95f;
            b = light * 0.8f;
        }
    }
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
}

float RadianceScene::peak() const
{
    if (!m_lamps.isEmpty())
        return 3000.0f + (0.04f + 0.22f) * 1.5f * 1.1f;
    // With light and shadow, 25 times the top texture factor gives 32.5; otherwise it is
    // 0.26*1.5*1.1, about 0.43.
    return m_lightAndShadow ? 25.0f * (0.8f + 0.2f * 1.5f) : (0.04f + 0.22f) * 1.5f * 1.1f;
}

int encodeSRGB(double linear)
{
    const double c = std::clamp(linear, 0.0, 1.0);
    // The sRGB encoding curve, applied after clamping to 0..1, so any scaled radiance above 1
    // saturates at 255. For example, 0.5 encodes to 188.
    const double v = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return int(std::lround(v * 255.0));
}

double decodeSRGB(int value)
{
    // The inverse curve: 188 decodes back to about 0.50, and values outside 0..255 are clamped
    // first.
    const double c = std::clamp(value, 0, 255) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QImage renderFrame(const RadianceScene& scene, QSize size, double exposure, QPoint shift, double noiseSigma,
                   quint32 noiseSeed, QImage::Format format)
{
    QImage image(size, QImage::Format_RGB32);
    // A null image, for example from an empty size, is returned unconverted.
    if (image.isNull())
        return image;
    std::mt19937 random(noiseSeed);
    // std::normal_distribution needs a positive sigma, so 1 is passed when noise is off; the
    // distribution is then never drawn from.
    std::normal_distribution<double> noise(0.0, noiseSigma > 0.0 ? noiseSigma : 1.0);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            float rgb[3];
            // Subtracting the shift samples the scene where this pixel's content comes from, so a
            // shift of (5,0) moves the content 5 pixels right.
            scene.radiance(x - shift.x(), y - shift.y(), rgb);
            int v[3];
            for (int c = 0; c < 3; ++c) {
                // Noise is added in sRGB code values after encoding, with one draw per channel in
                // scan order, so one seed always gives the same noise pattern.
                double level = encodeSRGB(double(rgb[c]) * exposure);
                if (noiseSigma > 0.0)
                    level += noise(random);
                v[c] = std::clamp(int(std::lround(level)), 0, 255);
            }
            line[x] = qRgb(v[0], v[1], v[2]);
        }
    }
    return format == QImage::Format_RGB32 ? image : image.convertToFormat(format);
}

QList<QImage> renderBracket(const BracketSpec& recipe)
{
    const RadianceScene scene(recipe.size, recipe.seed, recipe.lightAndShadow, recipe.night);
    QList<QImage> frames;
    for (int i = 0; i < recipe.exposures.size(); ++i) {
        // Exposures without a matching shift are rendered unshifted.
        const QPoint shift = i < recipe.shifts.size() ? recipe.shifts[i] : QPoint();
        // Each frame's noise seed is seed*31 + i, so frames differ from one another while the
        // whole bracket repeats for the same recipe.
        frames.append(renderFrame(scene, recipe.size, recipe.exposures[i], shift, recipe.noiseSigma,
                                  recipe.seed * 31u + quint32(i)));
    }
    return frames;
}

QString writeImage(const QImage& image, const QString& dir, const QString& name, const QByteArray& format,
                   int quality)
{
    // The extension is the format name itself, so "jpeg" gives name.jpeg.
    const QString path = QDir(dir).filePath(name + QLatin1Char('.') + QString::fromLatin1(format));
    QImageWriter writer(path, format);
    writer.setQuality(quality);
    // An empty path reports a failed write.
    return writer.write(image) ? path : QString();
}

QStringList writeBracket(const BracketSpec& recipe, const QString& dir, const QByteArray& format,
                         const QString& baseName)
{
    const QList<QImage> frames = renderBracket(recipe);
    QStringList paths;
    for (int i = 0; i < frames.size(); ++i) {
        const QString path = writeImage(frames[i], dir, baseName + QString::number(i), format);
        // A single failed write returns an empty list, even though files written earlier stay on
        // disk.
        if (path.isEmpty())
            return QStringList();
        paths.append(path);
    }
    return paths;
}

QByteArray jpegWithOrientation(const QImage& stored, int orientation)
{
    // Little-endian TIFF header, one entry (tag 0x0112, SHORT, count 1, the
    // value), no next block.
    QByteArray tiff("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18);
    // The orientation goes into the low byte of the SHORT value. The seven zero bytes fill the
    // rest of the value field and the next-block offset.
    tiff += char(orientation);
    tiff += QByteArray(7, '\0');
    // The Exif identifier with two zero bytes precedes the TIFF data. The payload is 6 + 26 = 32
    // bytes, so the segment length of 34 fits in the single low byte written after a zero high
    // byte.
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    // Qt's own JPEG writer encodes the picture first; the APP1 segment is spliced in afterwards.
    if (!buffer.open(QIODevice::WriteOnly) || !stored.save(&buffer, "jpeg"))
        return QByteArray();
    // APP1 right after the start-of-image marker; its length counts itself.
    return jpeg.insert(2, QByteArray("\xff\xe1\0", 3) + char(exif.size() + 2) + exif);
}

QImage uniformImage(QSize size, QRgb color, QImage::Format format)
{
    QImage image(size, QImage::Format_ARGB32);
    // Filled in ARGB32, so any alpha in color survives until the conversion.
    image.fill(color);
    return format == QImage::Format_ARGB32 ? image : image.convertToFormat(format);
}

QImage noiseImage(QSize size, quint32 seed, QImage::Format format)
{
    QImage image(size, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Each pixel takes the low three bytes of one 32-bit draw, so the same seed and size
            // always give the same image.
            const quint32 v = random();
            line[x] = qRgb(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
        }
    }
    return format == QImage::Format_RGB32 ? image : image.convertToFormat(format);
}

} // namespace SyntheticScene
