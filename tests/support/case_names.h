#pragma once

#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <string_view>

namespace kolven::case_tables {

// A test name made from a case's own words: letters and digits stay, every other run of
// characters becomes one "_" ("63 digits" → "63_digits").
inline std::string caseName(std::string_view text)
{
    std::string out;
    bool gap = false;
    for (const char ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) {
            if (gap && !out.empty())
                out += '_';
            out += ch;
            gap = false;
        } else {
            gap = true;
        }
    }
    return out.empty() ? std::string("_") : out;
}
inline std::string caseName(const char* text)
{
    return caseName(std::string_view(text));
}
inline std::string caseName(const QString& text)
{
    return caseName(text.toStdString());
}

// The name generator of a table whose cases carry a `name`.
struct CaseName {
    template<typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return caseName(info.param.name);
    }
};

} // namespace kolven::case_tables
