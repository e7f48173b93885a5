/*
 * Blurs a rectangle of an image in place by running three box averages along each row and then
 * along each column. The widths come from sigma once and serve both axes. Each row or column is
 * copied into a line buffer, blurred there and written back, so pixels outside the region are
 * neither read nor changed.
 */
#include "vantor_ui/glass/glass_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vantor_ui {

namespace {

// Three box widths whose sequence approximates a Gaussian of sigma.
std::array<int, 3> blurBoxesFor(double sigma)
{
    constexpr int n = 3;
    // For sigma 2 the ideal width is sqrt(17), about 4.1, which gives the odd widths 3 and 5. The
    // count of narrow boxes comes to 1.5 and rounds to 2, so the result is 3, 3, 5. Odd widths
    // keep the average centred on its pixel.
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int wl = static_cast<int>(std::floor(ideal));
    if (wl % 2 == 0)
        --wl;
    wl = std::max(wl, 1);
    const int wu = wl + 2;
    const double mIdeal = (12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0);
    const int m = static_cast<int>(std::lround(mIdeal));
    std::array<int, 3> out{};
    for (int i = 0; i < n; ++i)
        out[i] = i < m ? wl : wu;
    return out;
}

// The three box passes over one line held in a buffer, edges clamped to the line's ends.
void blurLineInPlace(std::vector<std::uint32_t>& line, const std::array<int, 3>& radii,
                     std::vector<std::uint32_t>& padded)
{
    const int count = static_cast<int>(line.size());
    for (int radius : radii) {
        if (radius <= 0)
            continue;
        const int width = 2 * radius + 1;
        // One element more than the padding needs, because the window update after the last pixel
        // still reads padded[count + 2 * radius].
        padded.resize(count + 2 * radius + 1);
        for (int i = 0; i < static_cast<int>(padded.size()); ++i)
            padded[i] = line[std::clamp(i - radius, 0, count - 1)];
        std::uint32_t sa = 0, sr = 0, sg = 0, sb = 0;
        for (int i = 0; i < width; ++i) {
            const std::uint32_t p = padded[i];
            sa += p >> 24;
            sr += (p >> 16) & 0xFF;
            sg += (p >> 8) & 0xFF;
            sb += p & 0xFF;
        }
        // Division by the width as a fixed-point multiply.
        const std::uint64_t inv = (std::uint64_t(1) << 32) / width;
        const std::uint64_t half = std::uint64_t(1) << 31;
        auto avg = [&](std::uint32_t sum) { return static_cast<std::uint32_t>((sum * inv + half) >> 32); };
        for (int i = 0; i < count; ++i) {
            line[i] = (avg(sa) << 24) | (avg(sr) << 16) | (avg(sg) << 8) | avg(sb);
            const std::uint32_t out = padded[i];
            const std::uint32_t in = padded[i + width];
            // A difference may be negative and wrap, but unsigned addition wraps back, so the
            // running sums stay exact.
            sa += (in >> 24) - (out >> 24);
            sr += ((in >> 16) & 0xFF) - ((out >> 16) & 0xFF);
            sg += ((in >> 8) & 0xFF) - ((out >> 8) & 0xFF);
            sb += (in & 0xFF) - (out & 0xFF);
        }
    }
}

} // namespace

void glassGaussianBlur(QImage& image, const QRect& region, double sigma)
{
    if (!(sigma > 0.0) || image.isNull())
        return;
    // Premultiplied channels can be averaged independently without transparent pixels bleeding
    // their colour. The caller's image keeps the new format.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect r = region.intersected(image.rect());
    if (r.isEmpty())
        return;
    const auto boxes = blurBoxesFor(sigma);
    const std::array<int, 3> radii{(boxes[0] - 1) / 2, (boxes[1] - 1) / 2, (boxes[2] - 1) / 2};
    // A small sigma ends here: 0.5 gives three boxes of width 1, which change nothing.
    if (radii[0] <= 0 && radii[1] <= 0 && radii[2] <= 0)
        return;
    const int stride = image.bytesPerLine() / 4;
    auto* base = reinterpret_cast<std::uint32_t*>(image.bits());
    std::vector<std::uint32_t> line;
    std::vector<std::uint32_t> padded;
    line.resize(r.width());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        std::uint32_t* row = base + y * stride + r.left();
        std::copy(row, row + r.width(), line.begin());
        blurLineInPlace(line, radii, padded);
        std::copy(line.begin(), line.end(), row);
    }
    line.resize(r.height());
    // The column pass reads the rows already blurred, so the two passes together blur in both
    // directions.
    for (int x = r.left(); x <= r.right(); ++x) {
        std::uint32_t* col = base + r.top() * stride + x;
        for (int i = 0; i < r.height(); ++i)
            line[i] = col[i * stride];
        blurLineInPlace(line, radii, padded);
        for (int i = 0; i < r.height(); ++i)
            col[i * stride] = line[i];
    }
}

} // namespace vantor_ui
