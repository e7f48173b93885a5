#pragma once

#include <QEvent>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <typeinfo>

namespace vantor_ui {

// Sent to a dependant widget when a scope it read has changed in an aspect it depends on.
class ScopeChangedEvent final : public QEvent {
public:
    explicit ScopeChangedEvent(const QByteArray& key) : QEvent(eventType()), m_key(key) {}
    [[nodiscard]] static QEvent::Type eventType();
    [[nodiscard]] const QByteArray& key() const { return m_key; }

private:
    QByteArray m_key;
};

// An inherited value installed on a host widget: found from any widget at or below the host by
// walking the parent chain. Readers that listen become dependants and receive a
// ScopeChangedEvent when the value changes in an aspect they read. UI thread only.
class ScopeBase : public QObject {
    Q_OBJECT
public:
    ScopeBase(QWidget* host, QByteArray key);
    ~ScopeBase() override;

    [[nodiscard]] QWidget* host() const { return m_host; }
    [[nodiscard]] const QByteArray& key() const { return m_key; }
    [[nodiscard]] int dependantCount() const;

    // The nearest scope of that key on the widget or its ancestors.
    [[nodiscard]] static ScopeBase* nearest(const QWidget* context, const QByteArray& key);

signals:
    void changed();

protected:
    void addDependant(QWidget* widget, unsigned aspects);
    // Sends the event to every live dependant whose aspects intersect, then emits changed().
    void notifyDependants(unsigned changedAspects);

private:
    struct Dependant {
        QPointer<QWidget> widget;
        unsigned aspects;
    };
    QPointer<QWidget> m_host;
    QByteArray m_key;
    QHash<const QWidget*, Dependant> m_dependants;
};

inline constexpr unsigned kAllAspects = ~0u;

// A typed scope. Tag tells apart scopes that carry the same type. By default a change is any
// value that compares unequal and touches every aspect; a custom test may report finer aspects
// (bit masks) or identity-only changes.
template <class T, class Tag = T>
class Scope final : public ScopeBase {
public:
    using ChangeTest = std::function<unsigned(const T& oldValue, const T& newValue)>;

    Scope(QWidget* host, T value, ChangeTest changeTest = {})
        : ScopeBase(host, staticKey()), m_value(std::move(value)), m_changeTest(std::move(changeTest))
    {
    }

    [[nodiscard]] const T& value() const { return m_value; }
    void setValue(T value)
    {
        const unsigned aspects = m_changeTest ? m_changeTest(m_value, value) : (m_value != value ? kAllAspects : 0u);
        m_value = std::move(value);
        if (aspects != 0)
            notifyDependants(aspects);
    }

    [[nodiscard]] static QByteArray staticKey()
    {
        return QByteArray("vantor_ui.scope.") + typeid(Tag).name();
    }
    [[nodiscard]] static Scope* nearestOf(const QWidget* context)
    {
        return static_cast<Scope*>(ScopeBase::nearest(context, staticKey()));
    }
    // The nearest value; with listen the context becomes a dependant for those aspects.
    [[nodiscard]] static std::optional<T> maybeOf(QWidget* context, bool listen = true,
                                                  unsigned aspects = kAllAspects)
    {
        Scope* s = nearestOf(context);
        if (!s)
            return std::nullopt;
        if (listen && context)
            s->addDependant(context, aspects);
        return s->m_value;
    }
    [[nodiscard]] static T of(QWidget* context, T fallback, bool listen = true, unsigned aspects = kAllAspects)
    {
        auto v = maybeOf(context, listen, aspects);
        return v ? *v : std::move(fallback);
    }
    // The nearest value above the context, past one the context installed on itself. The
    // context, not its parent, becomes the dependant: a change above must reach the reader.
    [[nodiscard]] static std::optional<T> maybeAbove(QWidget* context, bool listen = true,
                                                     unsigned aspects = kAllAspects)
    {
        QWidget* above = context ? context->parentWidget() : nullptr;
        Scope* s = above ? nearestOf(above) : nullptr;
        if (!s)
            return std::nullopt;
        if (listen)
            s->addDependant(context, aspects);
        return s->m_value;
    }

private:
    T m_value;
    ChangeTest m_changeTest;
};

// Calls fn whenever the watched widget receives a ScopeChangedEvent; dies with the widget.
class ScopeWatcher final : public QObject {
    Q_OBJECT
public:
    ScopeWatcher(QWidget* widget, std::function<void(const QByteArray& key)> fn);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QByteArray&)> m_fn;
};

} // namespace vantor_ui
