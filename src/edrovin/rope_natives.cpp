/*
 * Supplies the bridges and uploads that ropes are built on, straight from the support library
 * unless a replacement factory is installed. Every request goes through instance, which checks the
 * process-wide pointer each time, so a replacement affects later requests only.
 */
#include "edrovin/rope_natives.h"

namespace kolven::edrovin {

namespace {

class VelkarNatives final : public RopeNatives {
public:
    std::shared_ptr<velkar::RopeBridge> create(const QString& text) override { return velkar::RopeBridge::create(text); }
    QCoro::Task<std::shared_ptr<velkar::RopeBridge>> fromUtf8(QByteArray bytes) override
    {
        return velkar::RopeBridge::fromUtf8(std::move(bytes));
    }
    QCoro::Task<std::shared_ptr<velkar::RopeBridge>> openFile(QString path) override
    {
        return velkar::RopeBridge::openFile(std::move(path));
    }
    std::shared_ptr<velkar::RopeUpload> newUpload(std::uint64_t totalBytes) override
    {
        return velkar::RopeUpload::create(totalBytes);
    }
};

VelkarNatives& velkarNatives()
{
    static VelkarNatives natives;
    return natives;
}

// Borrowed, not owned: an installed factory must outlive its time here.
RopeNatives* g_natives = nullptr;

} // namespace

RopeNatives& RopeNatives::instance()
{
    return g_natives != nullptr ? *g_natives : velkarNatives();
}

RopeNatives* RopeNatives::setInstance(RopeNatives* n)
{
    // Saved before the overwrite so the caller can reinstall it afterwards.
    RopeNatives* previous = g_natives;
    g_natives = n;
    return previous;
}

} // namespace kolven::edrovin
