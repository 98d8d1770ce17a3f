/*
 * Fills one shared tool window with the details of a file record. The first showWindow() builds
 * the window but sets no values; setPanelValues() writes them and ignores calls made before that,
 * so a caller shows the panel first and then passes the record. Passing the record shown last
 * again changes nothing.
 */
#include "panels/VOK_FileInfoController.h"

#include "platform/IconProvider.h"

#include "ui_FileInfo.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QShortcut>
#include <QWidget>

#include <cmath>

namespace {

VOK_FileInfoController* sharedInstance = nullptr;

// Seconds since 1970 in the user's locale format; empty for an absent date.
QString localDateText(double secondsSince1970)
{
    // NaN stands for an absent date, and casting it to an integer below would be undefined.
    if (!std::isfinite(secondsSince1970))
        return {};
    // Floor rounds toward the past before 1970 too: -1.2345 s is -1234.5 ms and becomes -1235,
    // where the cast alone gives -1234.
    const QDateTime when =
        QDateTime::fromMSecsSinceEpoch(qint64(std::floor(secondsSince1970 * 1000.0)));
    return QLocale().toString(when.toLocalTime(), QLocale::ShortFormat);
}

} // namespace

VOK_FileInfoController::VOK_FileInfoController() = default;

VOK_FileInfoController* VOK_FileInfoController::init()
{
    if (!sharedInstance)
        sharedInstance = new VOK_FileInfoController;
    return sharedInstance;
}

VOK_FileInfoController* VOK_FileInfoController::fileInfoController()
{
    return init();
}

void VOK_FileInfoController::loadWindow()
{
    m_window = new QWidget(nullptr, Qt::Tool);
    Ui::FileInfo ui;
    ui.setupUi(m_window);
    m_name = ui.name;
    m_size = ui.size;
    m_suffix = ui.suffix;
    m_changed = ui.changed;
    m_created = ui.created;
    m_path = ui.path;
    // A field only so that a long path can be scrolled and copied; it should read as a label.
    QPalette palette = m_path->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    m_path->setPalette(palette);
    m_imageView = ui.imageView;
    auto* close = new QShortcut(QKeySequence::Cancel, m_window);
    connect(close, &QShortcut::activated, m_window, &QWidget::hide);
    windowDidLoad();
}

void VOK_FileInfoController::showWindow(QObject*)
{
    if (!m_window)
        loadWindow();
    m_window->show();
    m_window->raise();
}

void VOK_FileInfoController::setPanelValues(const VOK_FilePtr& record)
{
    // Returns before m_shown is set, so a record passed too early is still filled in when passed
    // again after loading.
    if (!m_window || !record)
        return;
    if (m_shown.lock() == record)
        return;
    m_shown = record;

    const QString name = record->name();
    m_name->setText(name);
    m_name->setToolTip(name);
    m_size->setText(record->sizeAsString());
    // A negative size, such as the -1 of an entry without attributes, gets no byte count.
    m_size->setToolTip(record->size() >= 0 ? tr("%1 bytes").arg(QLocale().toString(record->size()))
                                           : QString());
    m_suffix->setText(record->suffix());
    m_changed->setText(localDateText(record->changed()));
    m_created->setText(localDateText(record->created()));
    const QString path = record->path();
    m_path->setText(path);
    // setText() leaves the cursor at the end, which would scroll a long path to its tail.
    m_path->setCursorPosition(0);
    m_path->setToolTip(path);
    const VOK_FileIcon entry = record->image();
    const QIcon icon = IconProvider::icon(entry.path, entry.mode, entry.folder);
    m_imageView->setPixmap(
        icon.pixmap(QSize(iconSize, iconSize), m_imageView->devicePixelRatioF()));
}
