#pragma once

#include <QObject>
#include <QPointer>

class QDialog;
enum class VOK_ColourScheme;

// The preferences window ("Preferences"): the scan options that new documents start with, and
// the plot colours of every window. Each choice writes its user default at once. Owned by the
// document controller; the window is made on first show and reused.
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

    // The colours saved in the defaults become the plots' (classic when none or not known).
    static void takeSavedColours();
    // Saves the scheme and gives it to every plot.
    static void setColours(VOK_ColourScheme scheme);

private:
    void windowDidLoad();

    QPointer<QDialog> m_window; // top level, owned here
};
