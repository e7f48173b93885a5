/*
 * Chooses the fallback font families for a platform and the user's locales, and supplies the font
 * and pattern for emoji text. The locale list is reduced to one Han variant, which selects the
 * regional families appended after the system's own. Order carries the meaning here, since earlier
 * families are preferred. The emoji data travels separately, through a scope installed on a host
 * widget and read from the widgets below it.
 */
#include "vantor_ui/theme/font_fallback.h"

#include "vantor_ui/runtime/scope_install.h"

namespace vantor_ui {

namespace {

// QLocale canonicalises the codes ("iw" becomes "he") and fills in the likely script, which is
// Hant exactly for Taiwan, Hong Kong and Macao when no script is given.
bool isTraditional(const QLocale& locale)
{
    // The script is asked before the territory, so Chinese in simplified script stays simplified
    // even for Hong Kong.
    if (locale.script() == QLocale::TraditionalHanScript)
        return true;
    if (locale.script() == QLocale::SimplifiedHanScript)
        return false;
    const QLocale::Territory t = locale.territory();
    return t == QLocale::Taiwan || t == QLocale::HongKong || t == QLocale::Macao;
}

QStringList regionalFamilies(TargetPlatform platform, HanVariant v)
{
    switch (platform) {
    case TargetPlatform::windows:
        switch (v) {
        case HanVariant::simplified: return {QStringLiteral("Microsoft YaHei UI")};
        case HanVariant::traditional: return {QStringLiteral("Microsoft JhengHei UI")};
        case HanVariant::japanese: return {QStringLiteral("Yu Gothic UI"), QStringLiteral("Meiryo UI")};
        case HanVariant::korean: return {QStringLiteral("Malgun Gothic")};
        }
        break;
    case TargetPlatform::macOS:
        switch (v) {
        case HanVariant::simplified: return {QStringLiteral("PingFang SC")};
        case HanVariant::traditional: return {QStringLiteral("PingFang TC")};
        case HanVariant::japanese: return {QStringLiteral("Hiragino Sans")};
        case HanVariant::korean: return {QStringLiteral("Apple SD Gothic Neo")};
        }
        break;
    case TargetPlatform::gnuLinux:
        switch (v) {
        case HanVariant::simplified:
            return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                    QStringLiteral("Source Han Sans SC"), QStringLiteral("WenQuanYi Micro Hei")};
        case HanVariant::traditional:
            return {QStringLiteral("Noto Sans CJK TC"), QStringLiteral("Noto Sans TC"),
                    QStringLiteral("Source Han Sans TC")};
        case HanVariant::japanese:
            return {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                    QStringLiteral("Source Han Sans")};
        case HanVariant::korean:
            return {QStringLiteral("Noto Sans CJK KR"), QStringLiteral("Noto Sans KR"),
                    QStringLiteral("Source Han Sans K")};
        }
        break;
    // Other platforms add no regional families and rely on the system fallbacks alone.
    default:
        break;
    }
    return {};
}

} // namespace

HanVariant hanVariantOf(const QList<QLocale>& locales)
{
    // The first match decides and later locales are not looked at: English, Japanese, Chinese
    // gives japanese.
    for (const QLocale& locale : locales) {
        switch (locale.language()) {
        case QLocale::Chinese:
            return isTraditional(locale) ? HanVariant::traditional : HanVariant::simplified;
        case QLocale::Japanese:
            return HanVariant::japanese;
        case QLocale::Korean:
            return HanVariant::korean;
        default:
            break;
        }
    }
    return HanVariant::simplified;
}

QStringList appFontFamilyFallback(const std::optional<QString>& fontFamily, const QList<QLocale>& locales,
                                  TargetPlatform platform)
{
    const SystemFont system = systemFontOf(platform);
    QStringList out;
    // Without a chosen family the system one is left out of the fallbacks; with one, it comes
    // first among them.
    if (fontFamily)
        out << system.family;
    out << system.fallbacks;
    out << regionalFamilies(platform, hanVariantOf(locales));
    return out;
}

EmojiFont::ScopeType* EmojiFont::install(QWidget* host, EmojiFontData data)
{
    return installScope<ScopeType>(host, std::move(data));
}

std::optional<EmojiFontData> EmojiFont::of(QWidget* context)
{
    return ScopeType::maybeOf(context);
}

// Built once and shared by all callers. EmojiFontData compares patterns by pointer, so a new
// object on each call would make equal data look changed.
std::shared_ptr<const QRegularExpression> EmojiFont::defaultPattern()
{
    // Three forms are tried: a pair of regional indicators (a flag), a keycap, and a pictograph
    // with an optional selector or skin tone and further pictographs tied on by U+200D. A plain
    // digit does not match, because the keycap form requires U+20E3. The closing plus joins
    // adjacent emoji into one match.
    static const auto pattern = std::make_shared<const QRegularExpression>(QStringLiteral(
        "(?:[\\x{1F1E6}-\\x{1F1FF}]{2}|[#*0-9]\\x{FE0F}?\\x{20E3}|"
        "(?:[\\x{2600}-\\x{27BF}\\x{1F300}-\\x{1FAFF}\\x{2B00}-\\x{2BFF}\\x{1F000}-\\x{1F2FF}]"
        "[\\x{FE0F}\\x{1F3FB}-\\x{1F3FF}]?(?:\\x{200D}[\\x{2600}-\\x{27BF}\\x{1F300}-\\x{1FAFF}]\\x{FE0F}?)*))+"));
    return pattern;
}

} // namespace vantor_ui
