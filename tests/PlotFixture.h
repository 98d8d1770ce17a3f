#pragma once

#include "document/VOK_NeridController.h"
#include "model/VOK_File.h"
#include "view/VOK_Globals.h"
#include "view/VOK_KelView.h"
#include "view/VOK_ScrollView.h"

#include <QApplication>

// A record of the given name, size and dates at the end of doc's list.
inline VOK_FilePtr addRecord(VOK_NeridController& doc, const QString& name, qint64 size = 0,
                             double created = 0, double changed = 0)
{
    VOK_FilePtr f = VOK_File::create();
    f->setName(name);
    f->setSize(size);
    f->setCreated(created);
    f->setChanged(changed);
    doc.objects().push_back(f);
    return f;
}

// A document without a window, whose plot sits in a scroll view with a viewport of w × h
// points (no frame, no scroll bars), shown off screen so that geometry is real.
struct PlotFixture
{
    VOK_NeridController doc;
    VOK_ScrollView scroll;
    VOK_KelView* view = nullptr;

    PlotFixture(int w, int h)
    {
        scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view = new VOK_KelView;
        scroll.setWidget(view);
        scroll.setAttribute(Qt::WA_DontShowOnScreen);
        scroll.resize(w, h);
        scroll.show();
        QApplication::processEvents();
        doc.setPlotView(view, &scroll);
        doc.setFontFactor(1.0f);
    }
    ~PlotFixture() { doc.setPlotView(nullptr, nullptr); }

    VOK_FilePtr add(const QString& name, qint64 size = 0, double created = 0, double changed = 0)
    {
        return addRecord(doc, name, size, created, changed);
    }
};

// The shared globals as at start.
inline void resetPlotGlobals()
{
    VOK_yAxis_xValue = 110;
    VOK_highlightFontSize = 12.0f;
    VOK_displayLineSpace = 1.0f;
}
