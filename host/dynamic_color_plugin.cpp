/*
 * Answers one channel method with the desktop's accent colour as an integer and reports every
 * other method as not implemented.
 */
#include "dynamic_color_plugin.h"

#include "platform/engine/method_channel.h"

#include <QGuiApplication>
#include <QPalette>

namespace kolven::host {

void registerDynamicColorPlugin(engine::ChannelRegistry& registry)
{
    engine::MethodChannel channel(QStringLiteral("io.material.plugins/dynamic_color"), &registry);
    channel.setMethodCallHandler([](const engine::MethodCall& call, engine::MethodResult result) {
        if (call.method == QLatin1String("getAccentColor")) {
            const QColor accent = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
            // The colour is packed as 0xAARRGGBB. Widening the unsigned value keeps it positive:
            // opaque black, 0xFF000000, is sent as 4278190080.
            result.success(engine::Value(static_cast<qint64>(accent.rgba())));
            return;
        }
        result.notImplemented();
    });
}

} // namespace kolven::host
