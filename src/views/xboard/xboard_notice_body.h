#pragma once

#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/kit_widget.h"
#include "xboard/notice_markup.h"

#include <nlohmann/json.hpp>

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QSet>
#include <QUrl>

#include <functional>
#include <map>
#include <vector>

class QVBoxLayout;

namespace vantor_ui {
struct RichSpan;
class RichText;
} // namespace vantor_ui

namespace kolven::views::xboard {

// A notice's body, which the panel sends as HTML or Markdown, as native text: headings, lists,
// quotes, code, tables, pictures and links. Only web addresses are live: a link asks before the
// system browser opens it, a picture loads from it; anything else is plain text or the
// picture's alternative text. Parsed once per content. UI thread only.
class XBoardNoticeBody final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    using ImageLoader = std::function<QCoro::Task<QByteArray>(QUrl)>;

    explicit XBoardNoticeBody(QString content, QWidget* parent = nullptr);
    ~XBoardNoticeBody() override;

    void setContent(const QString& content);
    [[nodiscard]] const QString& content() const { return m_content; }
    [[nodiscard]] const std::vector<kolven::xboard::NoticeNode>& nodes() const { return m_nodes; }
    // The addresses with a live link, one tap handler each, for the present content.
    [[nodiscard]] QStringList links() const;
    // How many times the rendering was made since the last parse (tests: a rebuild does not parse).
    [[nodiscard]] int parses() const { return m_parses; }
    // What a tap on a link does: "External link" asks, then the system browser opens it.
    void openLink(const QString& address);

    // Tests load pictures without a network.
    static void setImageLoaderForTesting(ImageLoader loader);

private:
    struct Inline {
        vantor_ui::AppTextStyle role = vantor_ui::AppTextStyle::callout;
        bool emphasized = false;
        bool italic = false;
        bool strikeOut = false;
        bool underline = false;
        bool monospace = false;
        bool accent = false;
    };

    void parse();
    void render();
    void clearLinks();
    void blocks(const std::vector<kolven::xboard::NoticeNode>& nodes, QWidget* parent, QVBoxLayout* into);
    QWidget* block(const kolven::xboard::NoticeNode& element, QWidget* parent);
    vantor_ui::RichText* textNodes(const std::vector<kolven::xboard::NoticeNode>& nodes, QWidget* parent,
                                   const Inline& style);
    void spans(const std::vector<kolven::xboard::NoticeNode>& nodes, const Inline& style, const QString& link,
               std::vector<vantor_ui::RichSpan>& out);
    void span(const kolven::xboard::NoticeNode& node, const Inline& style, const QString& link,
              std::vector<vantor_ui::RichSpan>& out);
    void loadImage(const QUrl& address);

    QString m_content;
    std::vector<kolven::xboard::NoticeNode> m_nodes;
    // One handler per address; the rendering's links point here.
    std::map<QString, std::function<void()>> m_links;
    std::map<QString, QImage> m_images;
    QSet<QString> m_loading;
    QWidget* m_rendered = nullptr;
    int m_parses = 0;
    runtime::LifetimeScope m_scope;
};

// One notice as a card: its title, its date when known, and its body.
class XBoardNoticeCard final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit XBoardNoticeCard(const nlohmann::ordered_json& notice, QWidget* parent = nullptr);
    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] XBoardNoticeBody* body() const { return m_body; }

private:
    QString m_title;
    XBoardNoticeBody* m_body;
};

} // namespace kolven::views::xboard
