// Live support's own screens that need no panel: the preview of a picture sent in the chat,
// fetched from a stand-in desk on loopback, and its failure.
#include "gallery.h"

#include "demo_desk.h"
#include "sim_authority.h"
#include "sim_https_server.h"

#include "views/support/support_image_preview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using kolven::views::support::SupportImagePreview;

// A single HTTPS server on loopback, shared by the samples below and started on the first call to
// get(). addPreview asks it for two things: url() joins a path to the server's origin, and trust()
// gives the client the certificate of the same authority the server was built with. Both must come
// from this one object, or the preview would be told to trust a different authority.
class PictureDesk final {
public:
    static PictureDesk& get()
    {
        static PictureDesk desk;
        return desk;
    }
    [[nodiscard]] QUrl url(const char* path) const { return QUrl(m_origin + QLatin1String(path)); }
    [[nodiscard]] kolven::xboard::XBoardHttpClient::Options trust() const
    {
        kolven::xboard::XBoardHttpClient::Options options;
        options.trustedCaPem = m_authority.caPem;
        return options;
    }

private:
    // The members depend on one another in the order they are declared: the authority lives in a
    // folder under m_dir, and the server's handler calls m_desk. Port 0 lets the system pick a
    // free port, so m_origin can be built only after listen().
    PictureDesk()
        : m_authority(kolven::panelsim::SimAuthority::inFolder(m_dir.path() + "/ca"))
        , m_desk([] { return gallery::kPictureClockMs; })
        , m_server(m_authority, [this](const kolven::panelsim::SimRequest& r) { return m_desk.handle(r); })
    {
        (void)m_server.listen(0);
        m_origin = QStringLiteral("https://127.0.0.1:") + QString::number(m_server.port());
    }

    QTemporaryDir m_dir;
    kolven::panelsim::SimAuthority m_authority;
    kolven::panelsim::DemoDesk m_desk;
    kolven::panelsim::SimHttpsServer m_server;
    QString m_origin;
};

// Holds the shot until the preview has left its loading phase, whether with a picture or a
// failure, with 3000 as the limit. A widget of another type casts to null and ends the wait at
// once.
void waitUntilSettled(QWidget* w)
{
    auto* preview = qobject_cast<SupportImagePreview*>(w);
    gallery::waitUntil([preview] { return !preview || preview->phase() != SupportImagePreview::Phase::loading; }, 3000);
}

// The make lambda keeps the bare pointer, not a copy of the text, so path must stay valid until
// the sample is built.
void addPreview(const QString& id, const QString& title, const char* path)
{
    gallery::add({.page = QStringLiteral("Panel"),
                  .id = id,
                  .title = title,
                  .size = {440, 720},
                  .make = [path](const gallery::Shot& shot) -> QWidget* {
                      auto* w = new SupportImagePreview(PictureDesk::get().url(path), PictureDesk::get().trust());
                      gallery::installViewScope(w, shot.size);
                      return w;
                  },
                  .applyState = [](QWidget* w, const gallery::Shot&) { waitUntilSettled(w); },
                  .variants = {{QStringLiteral("narrow"), {390, 700}}},
                  .fullBleed = true,
                  .textsFit = true});
}

const gallery::Registrar registrar([] {
    addPreview(QStringLiteral("support-image-preview"), QStringLiteral("Live support: a picture's preview"),
               kolven::panelsim::DemoDesk::kPicturePath);
    addPreview(QStringLiteral("support-image-preview-error"), QStringLiteral("Live support: a picture that cannot be shown"),
               "/attachments/missing.png");
});

} // namespace
