#pragma once

#include <QObject>
#include <QPointer>

class QDialog;

// The preferences window ("Preferences"): the scan options that new documents start with.
// Each check box writes its user default at once. Owned by the document controller; the window
// is made on first show and reused.
class VOK_PreferenceController : public QObject
{
    Q_OBJECT

public:
    VOK_PreferenceController();
    ~VOK_PreferenceController() override;

    // Loads the window on first use, sets the boxes from the user defaults and brings it to the
    // front.
    void showWindow();
    // Null until first shown.
    QDialog* window() const;

private:
    void windowDidLoad();

    QPointer<QDialog> m_window; // top level, owned here
};
