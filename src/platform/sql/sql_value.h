#pragma once

#include "platform/runtime/error.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace kolven::sql {

// One SQLite value: NULL, INTEGER, REAL, TEXT or BLOB.
using Value = std::variant<std::monostate, std::int64_t, double, QString, QByteArray>;

[[nodiscard]] inline Value null() { return std::monostate{}; }
[[nodiscard]] inline bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// A failed statement or opening, with SQLite's result code and message.
class SqlException : public runtime::Error {
public:
    SqlException(int code, const QString& message, const QString& sql = {});
    [[nodiscard]] int code() const { return m_code; }
    [[nodiscard]] const QString& message() const { return m_message; }
    [[nodiscard]] const QString& sql() const { return m_sql; }

private:
    int m_code;
    QString m_message;
    QString m_sql;
};

// A reading of a value as a type it does not hold (NULL in a NOT NULL field, TEXT for INTEGER…).
class ColumnTypeException : public runtime::Error {
public:
    explicit ColumnTypeException(const std::string& what) : runtime::Error(QStringLiteral("column_type"), QString::fromStdString(what)) { }
    explicit ColumnTypeException(const QString& what) : runtime::Error(QStringLiteral("column_type"), what) { }
    explicit ColumnTypeException(const char* what) : runtime::Error(QStringLiteral("column_type"), QString::fromUtf8(what)) { }
};

// One result row; columns by position or by name.
class Row {
public:
    Row(std::shared_ptr<const std::vector<QString>> names, std::vector<Value> values)
        : m_names(std::move(names))
        , m_values(std::move(values))
    {
    }

    [[nodiscard]] std::size_t size() const { return m_values.size(); }
    [[nodiscard]] const Value& at(std::size_t i) const { return m_values.at(i); }
    [[nodiscard]] const Value& operator[](const QString& column) const;
    [[nodiscard]] bool has(const QString& column) const;
    [[nodiscard]] const std::vector<QString>& names() const { return *m_names; }

    // Typed reads; each throws ColumnTypeException when the stored value does not fit.
    [[nodiscard]] std::int64_t integer(const QString& column) const;
    [[nodiscard]] std::optional<std::int64_t> integerOrNull(const QString& column) const;
    [[nodiscard]] double real(const QString& column) const;
    [[nodiscard]] QString text(const QString& column) const;
    [[nodiscard]] std::optional<QString> textOrNull(const QString& column) const;
    [[nodiscard]] bool boolean(const QString& column) const;

private:
    std::shared_ptr<const std::vector<QString>> m_names;
    std::vector<Value> m_values;
};

} // namespace kolven::sql
