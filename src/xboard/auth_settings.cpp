/*
 * Reads two panel answers into checked values: the sign-up settings and the authorization text of
 * a sign-in. Both refuse data that is not an object with XBoardException(response). Inside an
 * object the settings are lenient, so a missing or odd field just leaves its default, while the
 * sign-in text has no fallback and throws.
 */
#include "xboard/auth_settings.h"

#include "xboard/xboard_errors.h"

#include <QUrl>

namespace kolven::xboard {

namespace {

// The panel's switches come as true, 1 or "1"; everything else is off.
bool authSettingOn(const Json& data, const char* key)
{
    if (!data.contains(key))
        return false;
    const Json& v = data[key];
    // A text "true" or the number 1.0 matches none of the three forms and counts as off.
    return v == Json(true) || (v.is_number_integer() && v.get<long long>() == 1) || v == Json("1");
}

} // namespace

XBoardAuthSettings XBoardAuthSettings::fromJson(const Json& data)
{
    if (!data.is_object())
        throw XBoardException(XBoardFailure::response);
    XBoardAuthSettings out;
    out.emailVerify = authSettingOn(data, "is_email_verify");
    out.inviteForce = authSettingOn(data, "is_invite_force");
    out.captcha = authSettingOn(data, "is_captcha") || authSettingOn(data, "is_recaptcha");
    if (data.contains("email_whitelist_suffix") && data["email_whitelist_suffix"].is_array()) {
        for (const auto& item : data["email_whitelist_suffix"]) {
            if (!item.is_string())
                continue;
            QString suffix = QString::fromStdString(item.get<std::string>()).trimmed();
            // Each suffix is brought to one form before the duplicate check, so " @Example.com"
            // and "example.com" end up as the single entry "example.com".
            if (suffix.startsWith(QLatin1Char('@')))
                suffix.remove(0, 1);
            suffix = suffix.toLower();
            if (!suffix.isEmpty() && !out.emailSuffixes.contains(suffix))
                out.emailSuffixes << suffix;
        }
    }
    const Json terms = data.contains("tos_url") ? data["tos_url"] : Json();
    // A value that is not text becomes an empty string, whose QUrl is not valid, so termsUrl stays
    // unset instead of failing the whole answer.
    const QString text = terms.is_string() ? QString::fromStdString(terms.get<std::string>()) : QString();
    const QUrl url(text, QUrl::TolerantMode);
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty())
        out.termsUrl = url.toString();
    return out;
}

QString xboardAuthorizationOf(const Json& data)
{
    if (!data.is_object() || !data.contains("auth_data") || !data["auth_data"].is_string())
        throw XBoardException(XBoardFailure::response);
    const QString value = QString::fromStdString(data["auth_data"].get<std::string>());
    if (value.trimmed().isEmpty() || value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')))
        throw XBoardException(XBoardFailure::response);
    return value;
}

} // namespace kolven::xboard
