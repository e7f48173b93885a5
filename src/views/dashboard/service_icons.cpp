/*
 * Paints small service marks from SVG text built into the program, tinted with the ink the caller
 * asks for. A name is looked up in a fixed table, the ink is written into a copy of the SVG, and
 * the parsed renderer is cached for the next paint with the same name and ink. Painting reports
 * false when no renderer can be had, so the caller can tell that nothing was drawn.
 */
#include "views/dashboard/service_icons.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace kolven::views::dashboard {

namespace {

// The services' marks on a 24-unit grid, drawn in the current colour only, so one tile colour
// and one ink serve every theme. Keyed by the icon names of the service list.
const QHash<QString, QByteArray>& serviceIconSources()
{
    // Built on the first call and constant afterwards. A new entry has to open with "<svg "
    // including the space and use currentColor for its paint, because the renderer below finds
    // both by plain text search.
    static const QHash<QString, QByteArray> sources {
        {QStringLiteral("google"),
         R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="none" stroke="currentColor" stroke-width="3" stroke-linecap="round" d="M19.5 8.2A8.4 8.4 0 1 0 20.4 12.6H12.6"/></svg>)svg"},
        {QStringLiteral("github"),
         R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="currentColor" d="M12 2.2a9.8 9.8 0 0 0-3.1 19.1c.5.1.7-.2.7-.5v-1.8c-2.7.6-3.3-1.2-3.3-1.2-.4-1.1-1.1-1.4-1.1-1.4-.9-.6.1-.6.1-.6 1 .1 1.5 1 1.5 1 .9 1.5 2.3 1.1 2.9.8.1-.6.3-1.1.6-1.3-2.2-.2-4.5-1.1-4.5-4.9 0-1.1.4-2 1-2.7-.1-.3-.4-1.3.1-2.6 0 0 .8-.3 2.7 1a9.3 9.3 0 0 1 4.9 0c1.9-1.3 2.7-1 2.7-1 .5 1.3.2 2.3.1 2.6.6.7 1 1.6 1 2.7 0 3.8-2.3 4.7-4.5 4.9.4.3.7.9.7 1.8v2.7c0 .3.2.6.7.5A9.8 9.8 0 0 0 12 2.2z"/></svg>)svg"},
        {QStringLiteral("youtube"),
         R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="currentColor" fill-rule="evenodd" d="M6 4.8h12a4.2 4.2 0 0 1 4.2 4.2v6a4.2 4.2 0 0 1-4.2 4.2H6A4.2 4.2 0 0 1 1.8 15V9A4.2 4.2 0 0 1 6 4.8zM10 8.6v6.8l5.8-3.4z"/></svg>)svg"},
        {QStringLiteral("openai"),
         R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><g fill="none" stroke="currentColor" stroke-width="1.9"><ellipse cx="12" cy="12" rx="4.2" ry="9.2"/><ellipse cx="12" cy="12" rx="4.2" ry="9.2" transform="rotate(60 12 12)"/><ellipse cx="12" cy="12" rx="4.2" ry="9.2" transform="rotate(120 12 12)"/></g></svg>)svg"},
        {QStringLiteral("anthropic"),
         R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><g stroke="currentColor" stroke-width="2.6" stroke-linecap="round"><path d="M12 2.5v19M2.5 12h19M5.3 5.3l13.4 13.4M18.7 5.3 5.3 18.7"/></g><circle cx="12" cy="12" r="3" fill="currentColor"/></svg>)svg"},
        {QStringLiteral("gemini"),
         R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="currentColor" d="M12 1.5C12.9 7.3 16.7 11.1 22.5 12 16.7 12.9 12.9 16.7 12 22.5 11.1 16.7 7.3 12.9 1.5 12 7.3 11.1 11.1 7.3 12 1.5z"/></svg>)svg"},
        {QStringLiteral("netflix"),
         R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="currentColor" d="M6 2h4.2l3.8 10.6V2H18v20c-1.3-.2-2.7-.3-4-.3L10 11v10.8c-1.4.1-2.7.3-4 .5z"/></svg>)svg"},
        {QStringLiteral("disneyplus"),
         R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="none" stroke="currentColor" stroke-width="2.2" stroke-linecap="round" d="M2.5 15.5C4 8.5 10.5 5.6 14 7.4c3.8 2-.3 9.8-7.6 9.6M5.5 9.5v10"/><path stroke="currentColor" stroke-width="2.2" stroke-linecap="round" d="M19 9.5v6M16 12.5h6"/></svg>)svg"},
        {QStringLiteral("primevideo"),
         R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="currentColor" d="M8.5 4.2v8.6L16 8.5z"/><path fill="none" stroke="currentColor" stroke-width="2.2" stroke-linecap="round" d="M2.8 15.6c5.6 3.7 12.6 3.9 18 .4"/><path fill="none" stroke="currentColor" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round" d="M17.6 14.7l3.6 1.1-.9 3.6"/></svg>)svg"},
        {QStringLiteral("spotify"),
         R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><circle cx="12" cy="12" r="9.5" fill="none" stroke="currentColor" stroke-width="2"/><g fill="none" stroke="currentColor" stroke-linecap="round"><path stroke-width="2.2" d="M6.6 9.4c3.7-1.1 7.6-.8 10.9.9"/><path stroke-width="1.9" d="M7.2 12.6c3-.8 6.1-.5 8.7.8"/><path stroke-width="1.6" d="M7.8 15.6c2.4-.6 4.6-.4 6.6.6"/></g></svg>)svg"},
        {QStringLiteral("tiktok"),
         R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="currentColor" d="M13.6 2h3.3c.3 2.6 1.9 4.3 4.3 4.5v3.3c-1.6 0-3.1-.5-4.3-1.3v6.6a6.1 6.1 0 1 1-6.1-6.1c.3 0 .6 0 .9.1v3.4a2.8 2.8 0 1 0 1.9 2.6z"/></svg>)svg"},
        {QStringLiteral("discord"),
         R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="currentColor" fill-rule="evenodd" d="M19.3 5.6A16 16 0 0 0 15.3 4.3l-.5 1a14.6 14.6 0 0 0-5.6 0l-.5-1a16 16 0 0 0-4 1.3C2.2 9.4 1.5 13.1 1.8 16.8a16.3 16.3 0 0 0 4.9 2.5l1.1-1.7c-.6-.2-1.2-.5-1.7-.8l.4-.3c3.4 1.6 7.6 1.6 11 0l.4.3c-.5.3-1.1.6-1.7.8l1.1 1.7a16.3 16.3 0 0 0 4.9-2.5c.4-4.3-.7-8-2.9-11.2zM8.7 14.5c-1 0-1.8-.9-1.8-2s.8-2 1.8-2 1.8.9 1.8 2-.8 2-1.8 2zm6.6 0c-1 0-1.8-.9-1.8-2s.8-2 1.8-2 1.8.9 1.8 2-.8 2-1.8 2z"/></svg>)svg"},
        {QStringLiteral("bilibili"),
         R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" d="M7.5 3.2l2.6 2.9M16.5 3.2l-2.6 2.9"/><rect x="2.6" y="6.4" width="18.8" height="13.6" rx="3.4" fill="none" stroke="currentColor" stroke-width="2.1"/><path stroke="currentColor" stroke-width="2.2" stroke-linecap="round" d="M8.2 11.4v2M15.8 11.4v2"/></svg>)svg"},
    };
    return sources;
}

// One renderer per icon and ink, made on first use.
QSvgRenderer* serviceIconRenderer(const QString& iconName, const QColor& ink)
{
    // Shared by all callers and without a lock, so calls must stay on one thread. The returned
    // pointer belongs to this cache and holds only until a later call empties it; use it at once
    // and do not store it.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    // The key carries the alpha as well, as in "github/#803366cc", because opacity is baked into
    // the parsed SVG. Size is absent since a renderer can draw into any box.
    const QString key = iconName + QLatin1Char('/') + ink.name(QColor::HexArgb);
    if (auto it = cache.find(key); it != cache.end())
        return it->get();
    const auto source = serviceIconSources().find(iconName);
    // An unknown name ends here and leaves no cache entry.
    if (source == serviceIconSources().end())
        return nullptr;
    // Works on a copy, so the replacements below leave the table's text untouched for other inks.
    QByteArray svg = *source;
    // Replaces every fill and stroke placeholder with the colour without its alpha, such as
    // "#3366cc"; transparency is added separately.
    svg.replace("currentColor", ink.name(QColor::HexRgb).toLatin1());
    if (ink.alphaF() < 1) {
        // Three decimals with a point whatever the locale, as SVG expects: an alpha of 128 out of
        // 255 becomes "0.502".
        const QByteArray opacity = QByteArray::number(ink.alphaF(), 'f', 3);
        // The pattern matches just the root tag, so one attribute covers the whole mark and the
        // shapes need none of their own.
        svg.replace("<svg ", "<svg opacity=\"" + opacity + "\" ");
    }
    auto renderer = std::make_shared<QSvgRenderer>(svg);
    // A source that fails to parse is not remembered, so it is parsed again at the next request.
    if (!renderer->isValid())
        return nullptr;
    // Keeps a run of changing inks from growing the cache without end. With 257 entries stored,
    // the next new one drops them all and starts again at 1. Clearing has to come before the
    // insert, or the new renderer would lose its place in the cache and the returned pointer would
    // dangle.
    if (cache.size() > 256)
        cache.clear();
    cache.insert(key, renderer);
    return renderer.get();
}

} // namespace

// Answers from the table alone, without parsing or caching anything. The match is exact and
// case-sensitive: "github" is found, "GitHub" is not.
bool hasServiceIcon(const QString& iconName)
{
    return serviceIconSources().contains(iconName);
}

// The mark is scaled to fill the box, so a square box keeps the proportions of the square 24-unit
// grid.
bool paintServiceIcon(QPainter& p, const QString& iconName, const QRectF& box, const QColor& ink)
{
    // Fetched anew for each paint, since an earlier pointer may have gone with a cleared cache.
    QSvgRenderer* renderer = serviceIconRenderer(iconName, ink);
    if (!renderer)
        return false;
    renderer->render(&p, box);
    return true;
}

} // namespace kolven::views::dashboard
