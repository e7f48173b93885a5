#pragma once

#include "window_controller.h"

#include "platform/engine/method_channel.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kolven::host {

// A required argument is missing or of the wrong type; answered as "bad_args" "<method>: <key>".
struct ArgumentError {
    QString key;
};

// The argument map of one call; a call without a map has an empty one.
class Arguments final {
public:
    explicit Arguments(const engine::Value& arguments);
    [[nodiscard]] bool boolean(const QString& key) const;
    [[nodiscard]] double number(const QString& key) const;
    [[nodiscard]] QString string(const QString& key) const;
    [[nodiscard]] std::optional<double> optionalNumber(const QString& key) const;
    [[nodiscard]] std::optional<QString> optionalString(const QString& key) const;
    [[nodiscard]] std::optional<qint64> optionalInt(const QString& key) const;

private:
    [[nodiscard]] const engine::Value* present(const QString& key) const;
    engine::Value m_values;
};

// The host's end of the "window" channel: answers its 27 methods on the bound window, turns
// failures into channel errors and forwards the controller's events as "onEvent". Also offers
// the quit and reopen hooks of the application. One per process; main thread only.
class WindowPlugin final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<engine::Value(const Arguments&)>;

    // The view the plug-in binds: by default the widget the library published as its view.
    using ViewLookup = std::function<QWidget*()>;

    static WindowPlugin* registerOn(engine::ChannelRegistry& registry, ViewLookup lookup = {});
    [[nodiscard]] static WindowPlugin* instance();

    WindowPlugin(engine::ChannelRegistry& registry, ViewLookup lookup);
    ~WindowPlugin() override;

    [[nodiscard]] WindowController& controller() { return m_controller; }

    // The application was asked to quit; the library decides.
    void handleShouldTerminate();
    // The application was opened again while it runs.
    void handleReopen();

    void handle(const engine::MethodCall& call, const engine::MethodResult& result);

private:
    void makeHandlers();
    void sendEvent(const QString& name);

    engine::MethodChannel m_channel;
    ViewLookup m_lookup;
    WindowController m_controller;
    QHash<QString, Handler> m_handlers;
};

// The widget the library published as the window's content, or nullptr.
[[nodiscard]] QWidget* publishedEngineView();

} // namespace kolven::host
