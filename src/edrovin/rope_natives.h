#pragma once

#include "platform/velkar/rope_bridge.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>

namespace kolven::edrovin {

// Where new native ropes come from. create and newUpload are synchronous; the rest answer
// later. Failures of fromUtf8, openFile and finish are velkar::EditorOpenFailure. UI thread only.
class RopeNatives {
public:
    virtual ~RopeNatives() = default;
    virtual std::shared_ptr<velkar::RopeBridge> create(const QString& text) = 0;
    virtual QCoro::Task<std::shared_ptr<velkar::RopeBridge>> fromUtf8(QByteArray bytes) = 0;
    virtual QCoro::Task<std::shared_ptr<velkar::RopeBridge>> openFile(QString path) = 0;
    virtual std::shared_ptr<velkar::RopeUpload> newUpload(std::uint64_t totalBytes) = 0;

    // The process's natives: the support library unless a test installed others.
    [[nodiscard]] static RopeNatives& instance();
    // Installs n (nullptr restores the support library's); returns the previous one.
    static RopeNatives* setInstance(RopeNatives* n);
};

} // namespace kolven::edrovin
