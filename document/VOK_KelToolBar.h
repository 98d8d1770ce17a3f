#pragma once

#include <QToolBar>

class QBoxLayout;

// The document window's row of controls as a tool bar. Each label travels with the control it
// names (its buddy), and what does not fit the window's width goes into the bar's overflow
// menu: controls are never drawn over one another, however narrow the window.
class VOK_KelToolBar : public QToolBar
{
    Q_OBJECT

public:
    // Takes the widgets of row, in order, out of that layout, which is then deleted; a spacer
    // becomes a stretch. The controls keep their parents' ownership chain through the bar.
    VOK_KelToolBar(QBoxLayout* row, QWidget* parent);
};
