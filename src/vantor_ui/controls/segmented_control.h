#pragma once

#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/theme/kit_widget.h"

#include <functional>
#include <utility>
#include <vector>

namespace vantor_ui {

class PressSurface;
class TextLabel;

// The indicator's horizontal alignment for segment k of n: -1 at the start, 1 at the end.
[[nodiscard]] double segmentAlignment(int k, int n);

// A pill of equal segments with a primary indicator that glides to the chosen one over 250 ms.
// It reports a tap on an unselected segment and never changes its own selection. UI thread only.
class SegmentedControlBase : public KitWidget {
    Q_OBJECT
public:
    SegmentedControlBase(std::vector<QString> labels, int selectedIndex, std::function<void(int)> onChanged,
                         QWidget* parent = nullptr);
    ~SegmentedControlBase() override;
    void setSelectedIndex(int index);
    [[nodiscard]] int selectedIndex() const { return m_selected; }
    [[nodiscard]] int count() const { return static_cast<int>(m_labels.size()); }
    // The indicator's current alignment (-1..1).
    [[nodiscard]] double indicatorAlignment() const;
    [[nodiscard]] PressSurface* segment(int i) const { return m_segments.at(i); }
    [[nodiscard]] QRectF indicatorRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scopeChanged(const QByteArray& key) override;
    bool event(QEvent* e) override;

private:
    void restyle();
    std::vector<QString> m_labels;
    int m_selected;
    std::function<void(int)> m_onChanged;
    std::vector<PressSurface*> m_segments;
    std::vector<TextLabel*> m_texts;
    SimpleAnimation m_align;
    SimpleAnimation m_style;
};

// The control over values of a type: the first segment whose value equals the selection is chosen.
template <class T>
class SegmentedControl final : public SegmentedControlBase {
public:
    SegmentedControl(std::vector<std::pair<T, QString>> segments, const T& selected, std::function<void(const T&)> onChanged,
                     QWidget* parent = nullptr)
        : SegmentedControlBase(labelsOf(segments), indexOf(segments, selected),
                               [segments, onChanged](int i) {
                                   if (onChanged)
                                       onChanged(segments[i].first);
                               },
                               parent),
          m_segments(segments)
    {
    }
    void setSelected(const T& value) { setSelectedIndex(indexOf(m_segments, value)); }

private:
    static std::vector<QString> labelsOf(const std::vector<std::pair<T, QString>>& s)
    {
        std::vector<QString> out;
        for (const auto& p : s)
            out.push_back(p.second);
        return out;
    }
    static int indexOf(const std::vector<std::pair<T, QString>>& s, const T& v)
    {
        for (int i = 0; i < int(s.size()); ++i) {
            if (s[i].first == v)
                return i;
        }
        return -1;
    }
    std::vector<std::pair<T, QString>> m_segments;
};

} // namespace vantor_ui
