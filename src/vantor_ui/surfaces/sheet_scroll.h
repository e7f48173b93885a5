#pragma once

#include "vantor_ui/runtime/scope.h"

#include <QAbstractScrollArea>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace vantor_ui {

// The vertical scroll of the page lists below one controller. An area attached for the first
// time starts at the initial offset; an area that takes the place of another (a rebuilt list)
// keeps the offset the previous one had. A snap sheet subclasses it to drag itself when a list
// is pulled at its top. UI thread only.
class PageScrollController : public QObject {
    Q_OBJECT
public:
    explicit PageScrollController(double initialScrollOffset = 0.0, QObject* parent = nullptr);
    ~PageScrollController() override;

    [[nodiscard]] double initialScrollOffset() const { return m_initialOffset; }
    // previous: the area this one replaces, if any; it is detached.
    virtual void attach(QAbstractScrollArea* area, QAbstractScrollArea* previous = nullptr);
    void detach(QAbstractScrollArea* area);
    [[nodiscard]] bool hasClients() const;
    // The offset of the one attached area; the initial offset when none is attached.
    [[nodiscard]] double offset() const;

private:
    double m_initialOffset;
    std::vector<QPointer<QAbstractScrollArea>> m_areas;
};

// Published by a snap sheet around its pages: makes the controller of a page list for an offset.
struct SheetScrollScopeData {
    std::shared_ptr<const std::function<std::shared_ptr<PageScrollController>(double initialScrollOffset)>> make;
    bool operator==(const SheetScrollScopeData&) const = default;
};
struct SheetScrollScopeTag {};
using SheetScrollScope = Scope<SheetScrollScopeData, SheetScrollScopeTag>;

// The controller for a page list at the context: the enclosing sheet's when there is one, so the
// list and the sheet cooperate; otherwise a plain page controller.
[[nodiscard]] std::shared_ptr<PageScrollController> sheetScrollController(QWidget* context,
                                                                          double initialScrollOffset = 0.0);

} // namespace vantor_ui
