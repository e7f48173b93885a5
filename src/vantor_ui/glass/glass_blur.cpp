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

// One box pass over a line of count pixels spaced stride apart, edges clamped.
void blurBoxLine(std::uint32_t* line, int count, int stride, int radius, std::vector<std::uint32_t>& scratch)
{
    if (radius <= 0 || count <= 1)
        return;
    scratch.resize(count);
    for (int i = 0; i < count; ++i)
        scratch[i] = line[i * stride];
    const int width = 2 * radius + 1;
    auto at = [&](int i) { return scratch[std::clamp(i, 0, count - 1)]; };
    std::uint32_t sa = 0, sr = 0, sg = 0, sb = 0;
    for (int i = -radius; i <= radius; ++i) {
        const std::uint32_t p = at(i);
        sa += p >> 24;
        sr += (p >> 16) & 0xFF;
        sg += (p >> 8) & 0xFF;
        sb += p & 0xFF;
    }
    const std::uint32_t half = width / 2;
    for (int i = 0; i < count; ++i) {
        line[i * stride] = (((sa + half) / width) << 24) | (((sr + half) / width) << 16) |
                           (((sg + half) / width) << 8) | ((sb + half) / width);
        const std::uint32_t out = at(i - radius);
        const std::uint32_t in = at(i + radius + 1);
        sa += (in >> 24) - (out >> 24);
        sr += ((in >> 16) & 0xFF) - ((out >> 16) & 0xFF);
        sg += ((in >> 8) & 0xFF) - ((out >> 8) & 0xFF);
        sb += (in & 0xFF) - (out & 0xFF);
    }
}

} // namespace

void glassGaussianBlur(QImage& image, const QRect& region, double sigma)
{
    if (!(sigma > 0.0) || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect r = region.intersected(image.rect());
    if (r.isEmpty())
        return;
    const auto boxes = blurBoxesFor(sigma);
    const int stride = image.bytesPerLine() / 4;
    auto* base = reinterpret_cast<std::uint32_t*>(image.bits());
    std::vector<std::uint32_t> scratch;
    for (int box : boxes) {
        const int radius = (box - 1) / 2;
        for (int y = r.top(); y <= r.bottom(); ++y)
            blurBoxLine(base + y * stride + r.left(), r.width(), 1, radius, scratch);
        for (int x = r.left(); x <= r.right(); ++x)
            blurBoxLine(base + r.top() * stride + x, r.height(), stride, radius, scratch);
    }
}

} // namespace vantor_ui
