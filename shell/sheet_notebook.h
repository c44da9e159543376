#pragma once
// The notebook of the main window's data sheets: one tab per sheet.
//
// A tab bar lays out all of its tabs again each time a tab is added, and
// measures the text of every tab each time it does, so that adding n
// sheets one after another measured n^2/2 texts (25 s for 2,000 sheets).
// This notebook's tab bar measures each tab text once and keeps the size
// until the font or style changes, so adding a sheet costs one lookup per
// tab.

#include <QTabWidget>

namespace ostrivan {

class SheetNotebook : public QTabWidget {
public:
    explicit SheetNotebook(QWidget* parent = nullptr);
};

}  // namespace ostrivan
