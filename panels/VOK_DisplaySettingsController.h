#pragma once

#include "model/VOK_DataRepresentation.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

class QCheckBox;
class QDialog;
class QWidget;

// One document's display settings window ("DisplaySettings"): three check boxes for the scan
// options. Owned by its document; the window is loaded on first show, reused afterwards and
// deleted with the controller. Main thread only.
class VOK_DisplaySettingsController : public QObject
{
    Q_OBJECT

public:
    VOK_DisplaySettingsController();
    ~VOK_DisplaySettingsController() override;

    // Shows the window in front, sets the check boxes from the document's own options, names
    // the document's folder in the title and keeps the window above documentWindow (may be null).
    void showWindow(const VOK_ScanOptions& options, const QString& folder, QWidget* documentWindow);
    // Shows the window in front as it is.
    void showWindow();
    // Nothing to do beyond loading.
    void windowDidLoad() {}
    // The window is closing: stores the check box states in windowPrefs and posts
    // "VOK_DisplaySettingsChanged" with this controller as object and windowPrefs as user info.
    // Every document receives it at once, before this returns.
    void windowWillClose();

    // The states of the last close: "displayFolders", "displayInvisibles", "displaySubpaths",
    // each 0 or 1. Empty before the first close.
    const QVariantMap& windowPrefs() const { return m_windowPrefs; }
    // Null until the window is first shown.
    QDialog* window() const { return m_window; }
    // The object's text form, as the log shows it: "<VOK_DisplaySettingsController: 0x...>".
    QString description() const;

private:
    void loadWindow();

    QCheckBox* m_withFolders = nullptr;
    QCheckBox* m_withInvisibles = nullptr;
    QCheckBox* m_withSubpaths = nullptr;
    QVariantMap m_windowPrefs;
    QDialog* m_window = nullptr; // owned
};
