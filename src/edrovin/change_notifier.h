#pragma once

#include <QObject>

#include <utility>

namespace kolven::edrovin {

// Announces changed() to whoever connects, in the order they connected; a listener connects with
// a context object, so its end ends its hearing. After disposeNotifier() nothing more is heard.
// UI thread only.
class ChangeNotifier : public QObject {
    Q_OBJECT
public:
    void notifyListeners()
    {
        if (!m_disposed)
            emit changed();
    }
    void disposeNotifier()
    {
        m_disposed = true;
        disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
    }

signals:
    void changed();

private:
    bool m_disposed = false;
};

// A value that notifies its listeners when it changes.
template<typename T>
class ValueNotifier final : public ChangeNotifier {
public:
    [[nodiscard]] const T& value() const { return m_value; }
    void setValue(T v)
    {
        if (v == m_value)
            return;
        m_value = std::move(v);
        notifyListeners();
    }

private:
    T m_value{};
};

} // namespace kolven::edrovin
