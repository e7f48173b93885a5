#pragma once

#include "models/format_error.h"
#include "platform/runtime/enum_table.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace kolven::models {

// The argument error of an enumeration value outside its stored texts: "`x` is not one of the
// supported values: a, b".
[[nodiscard]] inline QString unsupportedValueMessage(const QString& value, const QString& supported)
{
    return QStringLiteral("`") + value + QStringLiteral("` is not one of the supported values: ") + supported;
}

// One table of stored texts per enumeration, indexed by the member's underlying value; it must
// name every member, in order.
template<typename E, std::size_t N>
struct EnumNames {
    static_assert(runtime::kCoversEnum<E, N>, "one name per member of the enumeration, in order");

    std::array<const char*, N> names;

    // Empty for a value outside the enumeration, so nothing is stored under another member's name.
    [[nodiscard]] const char* name(E e) const { return runtime::enumEntry(names, e, ""); }
    [[nodiscard]] bool contains(E e) const { return static_cast<std::size_t>(e) < N; }
    [[nodiscard]] QString text(E e) const { return QString::fromUtf8(name(e)); }

    [[nodiscard]] std::optional<E> find(std::string_view text) const
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (text == names[i])
                return static_cast<E>(i);
        }
        return std::nullopt;
    }
    [[nodiscard]] std::optional<E> find(const QString& text) const { return find(std::string_view(text.toStdString())); }

    [[nodiscard]] QString supported() const
    {
        QStringList all;
        for (const char* n : names)
            all << QString::fromUtf8(n);
        return all.join(QStringLiteral(", "));
    }

    // The member named by text, or an argument error naming the value and the supported texts.
    [[nodiscard]] E parse(const std::string& text) const
    {
        if (auto e = find(std::string_view(text)))
            return *e;
        throw FormatError(unsupportedValueMessage(QString::fromStdString(text), supported()));
    }

    [[nodiscard]] static constexpr std::size_t size() { return N; }
    [[nodiscard]] static constexpr E at(std::size_t i) { return static_cast<E>(i); }
};

// Per member of an enumeration shown to the user: its name, its text's catalogue key and the
// English text the key falls back to.
struct MemberText {
    const char* name;
    const char* key;
    const char* english;
};

// The texts of e in a table holding one entry per member; fallback (empty texts unless given)
// for a value outside the enumeration.
template<typename E, std::size_t N>
[[nodiscard]] constexpr MemberText memberText(const std::array<MemberText, N>& table, E e,
                                              MemberText fallback = {"", "", ""})
{
    return runtime::enumEntry(table, e, fallback);
}

// A member as record texts show it: "<Type>.<stored text>"; a value outside the enumeration
// shows its number, "<Type>.7".
template<typename E, std::size_t N>
[[nodiscard]] QString enumText(const char* type, const EnumNames<E, N>& names, E value)
{
    const QString member = names.contains(value) ? names.text(value)
                                                 : QString::number(static_cast<std::underlying_type_t<E>>(value));
    return QString::fromUtf8(type) + QLatin1Char('.') + member;
}

} // namespace kolven::models
