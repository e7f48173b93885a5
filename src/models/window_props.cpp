#include "models/window_props.h"

#include "models/record_text.h"

namespace kolven::models {

WindowProps WindowProps::fromJson(const Json& o)
{
    if (o.is_null())
        return {};
    json::requireObject(o, "windowGeometry");
    return {json::real(o, "width"), json::real(o, "height"), json::optReal(o, "top"), json::optReal(o, "left"),
        json::optReal(o, "scale")};
}

Json WindowProps::toJson() const
{
    Json o = Json::object();
    o["width"] = width;
    o["height"] = height;
    o["top"] = json::opt(top);
    o["left"] = json::opt(left);
    o["scale"] = json::opt(scale);
    return o;
}

QString WindowProps::toString() const
{
    return text::Record("WindowProps")
        .add("width", width)
        .add("height", height)
        .add("top", top)
        .add("left", left)
        .add("scale", scale)
        .str();
}

std::optional<QSizeF> WindowProps::savedSize() const
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return QSizeF(width, height);
}

} // namespace kolven::models
