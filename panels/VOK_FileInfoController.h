#pragma once

#include "model/VOK_File.h"

#include <QObject>

#include <memory>

class QLabel;
class QLineEdit;
class QWidget;

// The one file info panel of the application (window "FileInfo"). Every document refers to the
// shared instance; nobody releases it, and it lives until the program ends. Main thread only.
class VOK_FileInfoController : public QObject
{
    Q_OBJECT

public:
    // The shared instance, made on first use.
    static VOK_FileInfoController* fileInfoController();
    // The first call makes the shared instance; every later call returns that same instance.
    static VOK_FileInfoController* init();

    // Shows the panel and brings it to the front, loading its window on first use. The sender
    // (the asking document) is not used.
    void showWindow(QObject* sender = nullptr);
    // Called once, after the window has been loaded; nothing to do.
    void windowDidLoad() {}

    // Shows the record's name, size, extension, dates, path and icon. Before the window has been
    // loaded for the first time there are no controls, and this has no visible effect.
    void setPanelValues(const VOK_FilePtr& record);

    // The panel's window; null until it has been loaded.
    QWidget* window() const { return m_window; }

    // Edge of the icon in the panel, in device-independent pixels.
    static constexpr int iconSize = 64;

private:
    VOK_FileInfoController();
    void loadWindow();

    // Top level and never deleted, like the controller that owns it.
    QWidget* m_window = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_suffix = nullptr;
    QLabel* m_changed = nullptr;
    QLabel* m_created = nullptr;
    QLineEdit* m_path = nullptr;
    QLabel* m_imageView = nullptr;
    // The record shown last, so that the animation's report of the same dot on every frame costs
    // nothing. Weak: the panel must not keep a whole scan alive after its document let go of it.
    std::weak_ptr<VOK_File> m_shown;
};
