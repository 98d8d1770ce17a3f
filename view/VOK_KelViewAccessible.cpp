/*
 * Presents the plot to assistive technology through Qt's accessibility classes as a list with one
 * item per shown entry. A factory hands Qt a PlotList for the view, and PlotList makes PlotItem
 * objects on demand and remembers their ids until the data source's list generation changes. Items
 * keep no copy of what they report: they look their record up again when asked, so answers follow
 * the current list. In the other direction, currentChanged() and selectionChanged() turn changes
 * in the view into Qt events, and install() must have run before they can find a PlotList.
 */
#include "view/VOK_KelViewAccessible.h"

#include "view/VOK_KelView.h"
#include "view/VOK_PlotDataSource.h"

#include "model/VOK_File.h"
#include "view/VOK_Globals.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QDateTime>
#include <QKeySequence>
#include <QLocale>
#include <QPointer>
#include <QWindow>

#include <cmath>
#include <unordered_map>

namespace {

class PlotList;

// One shown entry. Holds its record weakly: a new reading or a filter may drop it, and the
// item is then no longer valid.
class PlotItem : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    PlotItem(VOK_KelView* view, const VOK_FilePtr& record) : m_view(view), m_record(record) {}

    // Index of the record in the view's objects(), -1 when it is not shown.
    int index() const
    {
        if (!m_view || !m_view->dataSource())
            return -1;
        return VOK_KelView::indexOfRecord(m_view->dataSource()->objects(), m_record, m_hint);
    }
    VOK_FilePtr record() const { return m_record.lock(); }

    bool isValid() const override { return index() >= 0; }
    // Items have no QObject behind them, so Qt knows them by the id that PlotList::item()
    // registers.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        // Going through Qt's cache gives the same list object on repeated calls, which
        // indexOfChild() relies on when it compares pointers.
        return m_view ? QAccessible::queryAccessibleInterface(m_view) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString&) override {}
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the action interface is the second base and sits at another address
        // than the object's start, and a void pointer can't be adjusted later.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    // Made current (the keys' Up/Down), selected or not (Ctrl+Space).
    QStringList actionNames() const override { return {setFocusAction(), toggleAction()}; }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        if (name == toggleAction())
            return {QKeySequence(Qt::ControlModifier | Qt::Key_Space)
                        .toString(QKeySequence::NativeText)};
        return {};
    }
    void doAction(const QString& name) override
    {
        // Looked up at the time of the call, since the list may have changed after the client got
        // this item; an entry no longer shown is left alone.
        const int i = index();
        if (i < 0)
            return;
        if (name == setFocusAction()) {
            // Focus comes before the index because currentChanged() stays silent for a view
            // without focus, so a report made while the index is set would be lost.
            m_view->setFocus(Qt::OtherFocusReason);
            m_view->setCurrentIndex(i);
        } else if (name == toggleAction()) {
            m_view->toggleSelection(i);
        }
    }

private:
    // Becomes null by itself when the widget is destroyed, hence the tests of m_view before use.
    QPointer<VOK_KelView> m_view;
    std::weak_ptr<VOK_File> m_record;
    mutable int m_hint = -1;
};

class PlotList : public QAccessibleWidget
{
    // QAccessibleWidget is no QObject, so this supplies tr(), also for the static describe().
    Q_DECLARE_TR_FUNCTIONS(VOK_PlotAccessibility)

public:
    explicit PlotList(VOK_KelView* view) : QAccessibleWidget(view, QAccessible::List) {}
    ~PlotList() override { forget(); }

    VOK_KelView* view() const { return static_cast<VOK_KelView*>(widget()); }

    // The item of objects()[index], made once per record and list.
    PlotItem* item(int index) const
    {
        VOK_PlotDataSource* source = view()->dataSource();
        if (!source || index < 0 || std::size_t(index) >= source->objects().size())
            return nullptr;
        // Items of an earlier list, or more than a screen reader walks through, go.
        if (source->listGeneration() != m_generation || m_items.size() > MaxItems) {
            forget();
            m_generation = source->listGeneration();
        }
        const VOK_FilePtr record = source->objects()[std::size_t(index)];
        const auto found = m_items.find(record.get());
        // An id can outlast its interface. Then the lookup gives null, and a new item is made and
        // replaces the old id.
        if (found != m_items.end())
            if (auto* known =
                    static_cast<PlotItem*>(QAccessible::accessibleInterface(found->second)))
                return known;
        auto* made = new PlotItem(view(), record);
        // Registering hands the item to Qt's cache, so it is released through
        // deleteAccessibleInterface() in forget() and not with a plain delete.
        m_items[record.get()] = QAccessible::registerAccessibleInterface(made);
        return made;
    }

    int childCount() const override { return view()->placeCount(); }
    QAccessibleInterface* child(int place) const override
    {
        // Children are numbered by place, while item(), the focus and the hit test work with
        // indexes into objects(); indexOfChild() converts the other way.
        return item(view()->indexAtPlace(place));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // The role and parent tests come first because they are what justifies the cast to
        // PlotItem below.
        if (!child || child->role() != QAccessible::ListItem || child->parent() != this)
            return -1;
        return view()->placeOfIndex(static_cast<const PlotItem*>(child)->index());
    }
    QAccessibleInterface* focusChild() const override
    {
        if (!view()->hasFocus())
            return nullptr;
        return item(view()->currentIndex());
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        VOK_PlotDataSource* source = view()->dataSource();
        const QPoint local = view()->mapFromGlobal(QPoint(x, y));
        if (!source || !view()->rect().contains(local))
            return nullptr;
        // The entry whose row holds the point: the one nearest to its height.
        const double py = view()->toPlot(QPointF(local)).y();
        const VOK_FileList& files = source->objects();
        int best = -1;
        double distance = 0.0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            // Heights are compared in plot coordinates and x plays no part. There is no upper
            // limit on the distance, and of two equally near entries the earlier index wins: with
            // heights 10 and 20, a point at 15 gives the first.
            const double d = std::fabs(double(files[i]->y()) - py);
            if (best < 0 || d < distance) {
                best = int(i);
                distance = d;
            }
        }
        return item(best);
    }
    QString text(QAccessible::Text t) const override
    {
        // A name set on the widget itself takes precedence; the default is used just when it is
        // empty, and likewise for the description.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return tr("Entries");
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty())
            return tr("%n entries shown", nullptr, childCount());
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiSelectable = true;
        s.extSelectable = true;
        return s;
    }

    static QString describe(const VOK_File& f)
    {
        const QLocale locale;
        const auto date = [&locale](double seconds) {
            // NaN or infinity must not reach the cast to qint64, whose result would be undefined.
            if (!std::isfinite(seconds))
                return tr("unknown");
            // Rounds down to whole milliseconds, also before 1970: 1.9996 s gives 1999 and -0.0005
            // s gives -1.
            return locale.toString(
                QDateTime::fromMSecsSinceEpoch(qint64(std::floor(seconds * 1000.0))),
                QLocale::ShortFormat);
        };
        const QString dates =
            tr("modified %1, created %2").arg(date(f.changed()), date(f.created()));
        if (f.isFolder())
            return tr("Folder, %1").arg(dates);
        // A negative size is shown as zero bytes.
        return tr("%1, %2").arg(locale.formattedDataSize(std::max<qint64>(f.size(), 0)), dates);
    }

private:
    static constexpr std::size_t MaxItems = 4096;
    // Const because item() calls it, which is why the map and the generation are mutable. Ids
    // whose interface is already gone are skipped.
    void forget() const
    {
        for (const auto& [record, id] : m_items)
            if (QAccessible::accessibleInterface(id))
                QAccessible::deleteAccessibleInterface(id);
        m_items.clear();
    }
    mutable std::unordered_map<const VOK_File*, QAccessible::Id> m_items;
    mutable quint64 m_generation = 0;
};

QString PlotItem::text(QAccessible::Text t) const
{
    const VOK_FilePtr r = record();
    // A live record is not enough: one that was filtered out may still be held elsewhere, so its
    // place in the list is tested too.
    if (!r || !isValid())
        return QString();
    switch (t) {
    case QAccessible::Name:
        return r->name();
    case QAccessible::Description:
        return PlotList::describe(*r);
    default:
        return QString();
    }
}

QRect PlotItem::rect() const
{
    const VOK_FilePtr r = record();
    if (!m_view || !r || !m_view->dataSource())
        return QRect();
    const double line = double(VOK_highlightFontSize) * double(m_view->dataSource()->fontFactor()) +
                        double(VOK_displayLineSpace);
    // The entry's height marks the middle of its row, so half a line is taken off. With a line of
    // 15 and a middle at 100 the top is 92.5, which becomes 92 with a height of 15.
    const double top = m_view->toWidget(QPointF(0.0, double(r->y()))).y() - line / 2.0;
    const QPoint origin = m_view->mapToGlobal(QPoint(0, int(std::floor(top))));
    // The row spans the full width of the view and is at least one pixel high, so that the
    // rectangle isn't empty for a tiny font factor.
    return QRect(origin, QSize(m_view->width(), std::max(1, int(std::ceil(line)))));
}

QAccessible::State PlotItem::state() const
{
    QAccessible::State s;
    const VOK_FilePtr r = record();
    const int i = index();
    if (!m_view || !r || i < 0) {
        s.invalid = true;
        return s;
    }
    s.selectable = true;
    s.selected = r->selected();
    s.focusable = true;
    s.focused = m_view->hasFocus() && m_view->currentIndex() == i;
    const double y = m_view->toWidget(QPointF(0.0, double(r->y()))).y();
    // Judged by the middle of the row: an entry whose middle is at -1 counts as offscreen even if
    // its lower half still shows.
    s.offscreen = y < 0.0 || y > double(m_view->height());
    return s;
}

QAccessibleInterface* plotFactory(const QString& className, QObject* object)
{
    // The widget test guards the cast. Null for other objects tells Qt to go on looking for a
    // suitable interface.
    if (className == QLatin1String("VOK_KelView") && object && object->isWidgetType())
        return new PlotList(static_cast<VOK_KelView*>(object));
    return nullptr;
}

PlotList* listOf(VOK_KelView* view)
{
    // Gives null when the view's interface is of another kind, for instance when the factory was
    // not installed before Qt made it.
    return dynamic_cast<PlotList*>(QAccessible::queryAccessibleInterface(view));
}

} // namespace

namespace VOK_PlotAccessibility {

void install()
{
    // A local static is initialised once, so repeated calls don't add the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(plotFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void currentChanged(VOK_KelView* view, int index)
{
    // Qt drops events while no assistive technology listens: no interfaces made for nothing.
    if (!QAccessible::isActive())
        return;
    PlotList* list = listOf(view);
    PlotItem* item = list ? list->item(index) : nullptr;
    // Without this test a change of the current entry would pull a screen reader away from the
    // widget that really has the focus.
    if (!item || !view->hasFocus())
        return;
    QAccessibleEvent event(item, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void selectionChanged(VOK_KelView* view, int index)
{
    if (!QAccessible::isActive())
        return;
    PlotList* list = listOf(view);
    if (!list)
        return;
    // An index past the end gives no item either, and then the list-wide event below is sent as
    // for -1.
    if (PlotItem* item = index >= 0 ? list->item(index) : nullptr) {
        // The bit says that the selected state changed, not its new value. Listeners read that
        // from PlotItem::state(), so the record's flag must be set before this call.
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(item, changed);
        QAccessible::updateAccessibility(&event);
        return;
    }
    QAccessibleEvent event(list, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&event);
}

} // namespace VOK_PlotAccessibility
