#pragma once

// Helpers shared by the controls and chrome gallery pages.
#include "gallery.h"

#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>

namespace controls_gallery {

using namespace vantor_ui;

// Holds one control at its own size, centred; the control is the target of the shot's state.
class Centred final : public QWidget {
public:
    explicit Centred(QWidget* target, QSize size = {}) : m_target(target), m_size(size)
    {
        target->setParent(this);
        target->setObjectName(QStringLiteral("target"));
        target->installEventFilter(this);
    }

protected:
    // A target that grows (a field taking another line) is placed anew, as a layout would.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == m_target && e->type() == QEvent::LayoutRequest)
            resizeEvent(nullptr);
        return QWidget::eventFilter(o, e);
    }

    void resizeEvent(QResizeEvent*) override
    {
        QSize s = m_size.isValid() ? m_size : m_target->sizeHint().expandedTo(m_target->minimumSize());
        s = s.boundedTo(size());
        m_target->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
    }

private:
    QWidget* m_target;
    QSize m_size;
};

// States go to the target; the disabled state is the kit's own (no callback), not Qt's.
inline std::function<void(QWidget*, const gallery::Shot&)> statesOn(std::function<void(QWidget*)> disable)
{
    return [disable](QWidget* holder, const gallery::Shot& shot) {
        QWidget* t = holder->findChild<QWidget*>(QStringLiteral("target"));
        if (!t)
            t = holder;
        if (shot.state == gallery::State::disabled && disable) {
            disable(t);
            return;
        }
        gallery::applyDefaultState(t, shot);
    };
}

// A muted caption under a sample.
class SampleCaption final : public KitWidget {
public:
    explicit SampleCaption(QString text) : m_text(std::move(text)) { setFixedHeight(18); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(textStyleOf(AppTextStyle::caption1, this).toFont());
        p.setPen(scheme().onSurfaceVariant.toQColor());
        p.drawText(rect(), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
    }

private:
    QString m_text;
};

// A grid of captioned samples, each at its own size.
inline QWidget* sampleGrid(const std::vector<std::pair<QWidget*, QString>>& samples, int columns)
{
    auto* box = new QWidget();
    auto* g = new QGridLayout(box);
    g->setContentsMargins(8, 8, 8, 8);
    g->setHorizontalSpacing(20);
    g->setVerticalSpacing(14);
    for (int i = 0; i < int(samples.size()); ++i) {
        auto* cell = new QWidget();
        auto* v = new QVBoxLayout(cell);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(6);
        auto* holder = new Centred(samples[i].first);
        holder->setMinimumSize(samples[i].first->sizeHint().expandedTo(QSize(48, 48)));
        samples[i].first->setObjectName(QString());
        v->addWidget(holder, 1);
        v->addWidget(new SampleCaption(samples[i].second));
        g->addWidget(cell, i / columns, i % columns);
    }
    return box;
}

} // namespace controls_gallery
