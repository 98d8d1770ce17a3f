// The plot as a drop target for folders and as a drag source for the selected entries.

#include "view/VOK_KelViewDragDrop.h"
#include "view/VOK_KelView.h"

#include "view/VOK_PlotDataSource.h"

#include "platform/IconProvider.h"
#include "platform/Log.h"
#include "platform/Workspace.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>

#include <sys/stat.h>

namespace {

// The action offered to a drag that may be dropped. Never a move: a source that is told its
// data was moved may delete the original, and the plot only reads.
Qt::DropAction dropActionFor(Qt::DropActions possible)
{
    if (possible & Qt::CopyAction)
        return Qt::CopyAction;
    if (possible & Qt::LinkAction)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

// Accepts a drag entering, moving over or dropped on the plot with the action it is offered;
// false (ignored) when it cannot be dropped.
bool offerDrop(QDropEvent* event)
{
    const Qt::DropAction action = dropActionFor(event->possibleActions());
    if (action == Qt::IgnoreAction || !VOK_DragDrop::acceptsDrop(event->mimeData())) {
        event->ignore();
        return false;
    }
    event->setDropAction(action);
    event->accept();
    return true;
}

// A path as a shell word: as it is when it holds only characters no shell treats specially,
// otherwise in single quotes. A terminal that takes the plain text then sees file names, never
// a command line (a name may contain a newline).
QString shellWord(const QString& path)
{
    static const QString plain = QStringLiteral("_@%+=:,./-");
    bool safe = !path.isEmpty();
    for (const QChar c : path) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && !plain.contains(c)) {
            safe = false;
            break;
        }
    }
    if (safe)
        return path;
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool isFolder(const QByteArray& path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

namespace VOK_DragDrop {

QList<QByteArray> droppedPaths(const QMimeData* data)
{
    QList<QByteArray> paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        const QByteArray path = Workspace::pathBytes(url);
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

bool acceptsDrop(const QMimeData* data)
{
    return !droppedPaths(data).isEmpty();
}

VOK_FileList selectedRecords(const VOK_FileList& records)
{
    VOK_FileList selected;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const VOK_FileRef record = records[i];
        if (record && record->selected())
            selected.push_back(records, i);
    }
    return selected;
}

std::unique_ptr<QMimeData> dragOutMimeData(const VOK_FileList& records)
{
    if (records.empty())
        return nullptr;
    QList<QUrl> urls;
    QStringList words;
    urls.reserve(qsizetype(records.size()));
    for (const VOK_FileRef record : records) {
        urls.append(Workspace::fileUrl(record->pathBytes()));
        words.append(shellWord(record->path()));
    }
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    data->setText(words.join(QLatin1Char(' ')));
    return data;
}

} // namespace VOK_DragDrop

bool VOK_KelView::registerForDraggedTypes()
{
    setAcceptDrops(true);
    return true;
}

bool VOK_KelView::performDragOperation(const QMimeData* data)
{
    const QList<QByteArray> paths = VOK_DragDrop::droppedPaths(data);
    if (paths.isEmpty() || !m_dataSource)
        return true;
    // Only the first path counts; a file or a path that is gone is taken and does nothing.
    const QByteArray& first = paths.front();
    if (!isFolder(first))
        return true;
    // The bytes as dropped: a folder name that is not valid UTF-8 is still the folder loaded.
    m_dataSource->loadDroppedFolder(first);
    return true;
}

void VOK_KelView::dragEnterEvent(QDragEnterEvent* event)
{
    offerDrop(event);
}

void VOK_KelView::dragMoveEvent(QDragMoveEvent* event)
{
    offerDrop(event);
}

void VOK_KelView::dropEvent(QDropEvent* event)
{
    // Done whatever the path turns out to be, so the source's icon does not slide back.
    if (offerDrop(event))
        performDragOperation(event->mimeData());
}

void VOK_KelView::startDragOut()
{
    if (!m_dataSource)
        return;
    // A snapshot: a load during the drag may replace the document's list.
    const VOK_FileList records = VOK_DragDrop::selectedRecords(m_dataSource->objects());
    std::unique_ptr<QMimeData> data = VOK_DragDrop::dragOutMimeData(records);
    if (!data)
        return;

    constexpr int edge = 48; // device-independent pixels
    const qreal ratio = devicePixelRatioF();
    const VOK_FileIcon entry = records.front()->image();
    QPixmap image =
        IconProvider::icon(entry.path, entry.mode, entry.folder).pixmap(QSize(edge, edge), ratio);
    if (image.isNull()) {
        image = QPixmap(QSize(edge, edge) * ratio);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
    }
    if (records.size() > 1) {
        // The count of entries in the drag, in a badge at the icon's corner.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QString count = QString::number(records.size());
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(11);
        painter.setFont(font);
        const qreal width = qMax<qreal>(18, painter.fontMetrics().horizontalAdvance(count) + 8);
        const QRectF badge(edge - width, 0, width, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromHsvF(0.6, 1.0, 0.6));
        painter.drawRoundedRect(badge, 9, 9);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, count);
    }

    // Not deleted here: the receiver asks for the data after the drop, when exec has returned
    // already; the platform lets go of the drag once the transfer is over, the view at the latest.
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    drag->setPixmap(image);
    drag->setHotSpot(QPoint(0, edge));
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    for (const VOK_FileRef record : records)
        Log::log("drag out: %@", record->path());
}
