/*
 * Gives the notebook a tab bar that looks up tab sizes by text and asks QTabBar only for a text
 * not yet measured.
 */
#include "shell/sheet_notebook.h"

#include <QEvent>
#include <QHash>
#include <QTabBar>

namespace ostrivan {

namespace {

// Tab sizes by tab text: they depend on nothing else that changes in this
// program but the font and the style, which clear them.
class SheetTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override
    {
        const QString text = tabText(index);
        if (auto it = hints_.constFind(text); it != hints_.constEnd())
            return *it;
        const QSize size = QTabBar::tabSizeHint(index);
        hints_.insert(text, size);
        return size;
    }

    QSize minimumTabSizeHint(int index) const override
    {
        const QString text = tabText(index);
        if (auto it = minimum_hints_.constFind(text); it != minimum_hints_.constEnd())
            return *it;
        const QSize size = QTabBar::minimumTabSizeHint(index);
        minimum_hints_.insert(text, size);
        return size;
    }

    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
            event->type() == QEvent::LayoutDirectionChange) {
            // Cleared before the base class sees the event, because its handling may lay out the
            // tabs and ask for sizes at once; stale entries would then be used again.
            hints_.clear();
            minimum_hints_.clear();
        }
        QTabBar::changeEvent(event);
    }

private:
    // Mutable because the const size queries fill them.
    mutable QHash<QString, QSize> hints_;
    mutable QHash<QString, QSize> minimum_hints_;
};

}  // namespace

SheetNotebook::SheetNotebook(QWidget* parent) : QTabWidget(parent)
{
    // Qt wants the tab bar set before any tab is added, so this belongs in the constructor.
    setTabBar(new SheetTabBar(this));
}

}  // namespace ostrivan
