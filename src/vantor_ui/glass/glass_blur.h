#pragma once

#include <QImage>
#include <QRect>

namespace vantor_ui {

// Blurs the region of a premultiplied ARGB image in place with a Gaussian of that sigma (in
// pixels), edges clamped to the region: three box passes per axis, which stays within a few
// percent of the true Gaussian and costs the same for any sigma.
void glassGaussianBlur(QImage& image, const QRect& region, double sigma);

} // namespace vantor_ui
