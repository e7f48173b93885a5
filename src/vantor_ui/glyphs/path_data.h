#pragma once

#include "platform/runtime/error.h"

#include <QPainterPath>
#include <QStringView>

#include <stdexcept>

namespace vantor_ui {

// Malformed path data: what was wrong and at which character.
class PathDataError final : public ::kolven::runtime::Error {
public:
    PathDataError(const std::string& what, qsizetype position) : ::kolven::runtime::Error(QStringLiteral("path_data"), QString::fromStdString(what)), m_position(position) {}
    [[nodiscard]] qsizetype position() const { return m_position; }

private:
    qsizetype m_position;
};

// Receives path data normalised to absolute moves, lines, cubics and closes.
class PathDataSink {
public:
    virtual ~PathDataSink() = default;
    virtual void moveTo(double x, double y) = 0;
    virtual void lineTo(double x, double y) = 0;
    virtual void cubicTo(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
    virtual void close() = 0;
};

// Reads SVG path data (M L H V C S Q T A Z, absolute and relative, implicit repetition, comma or
// space separators): relative coordinates become absolute, smooth curves full ones, quadratic
// curves and elliptical arcs cubics. Throws PathDataError at the first fault.
void parsePathData(QStringView data, PathDataSink& sink);

// The path the data describes; empty data gives an empty path.
[[nodiscard]] QPainterPath pathFromData(QStringView data);

} // namespace vantor_ui
