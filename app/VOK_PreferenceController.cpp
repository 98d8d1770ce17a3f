/*
 * Fills a dialog from the user defaults and writes each change back as it is made, with no OK
 * step. Two tables tie widgets to what they set, so one loop per table does the filling and
 * connecting. Check boxes only store a bool, while a colour choice goes through setColours, which
 * also updates the global scheme and posts a notification.
 */
#include "app/VOK_PreferenceController.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui_Preferences.h"
#include "view/VOK_PlotColours.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>

namespace {

struct Option
{
    // A pointer to member, since the Ui object exists only while windowDidLoad runs.
    QCheckBox* Ui::Preferences::*box;
    const char* key;
};

const Option options[] = {
    {&Ui::Preferences::withFolders, "VOK_folders"},
    {&Ui::Preferences::withSubpaths, "VOK_subpaths"},
    {&Ui::Preferences::withInvisibles, "VOK_invisibles"},
};

struct ColourChoice
{
    QRadioButton* Ui::Preferences::*button;
    VOK_ColourScheme scheme;
};

const ColourChoice colourChoices[] = {
    {&Ui::Preferences::classicColours, VOK_ColourScheme::Classic},
    {&Ui::Preferences::systemColours, VOK_ColourScheme::System},
    {&Ui::Preferences::highContrastColours, VOK_ColourScheme::HighContrast},
};

const QString coloursKey = QStringLiteral("VOK_plotColours");

} // namespace

VOK_PreferenceController::VOK_PreferenceController() = default;

// Sets the global without posting, so plots already drawn are not told.
void VOK_PreferenceController::takeSavedColours()
{
    // A word the file should not hold leaves the classic colours.
    VOK_plotColourScheme =
        VOK_colourSchemeFromName(UserDefaults::stringForKey(coloursKey).trimmed())
            .value_or(VOK_ColourScheme::Classic);
}

void VOK_PreferenceController::setColours(VOK_ColourScheme scheme)
{
    UserDefaults::setString(coloursKey, VOK_colourSchemeName(scheme));
    UserDefaults::sync();
    // The save above happens even when the scheme is unchanged; only the notification is skipped.
    if (scheme == VOK_plotColourScheme)
        return;
    // Set before the post, so that observers reading the global find the new scheme.
    VOK_plotColourScheme = scheme;
    NotificationCenter::defaultCenter().post(VOK_plotColoursDidChange);
}

VOK_PreferenceController::~VOK_PreferenceController()
{
    delete m_window.data();
}

QDialog* VOK_PreferenceController::window() const
{
    return m_window.data();
}

void VOK_PreferenceController::showWindow()
{
    // The QPointer turns null if the dialog is deleted elsewhere, and the next show then builds a
    // new one.
    if (!m_window)
        windowDidLoad();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void VOK_PreferenceController::windowDidLoad()
{
    auto* window = new QDialog;
    Ui::Preferences ui;
    ui.setupUi(window);
    m_window = window;
    for (const Option& option : options) {
        QCheckBox* box = ui.*(option.box);
        const QString key = QString::fromLatin1(option.key);
        // Checked before connecting, so that filling the box writes nothing back.
        box->setChecked(UserDefaults::boolForKey(key));
        // Written at once: the next document made reads it.
        connect(box, &QCheckBox::toggled, this, [key](bool on) {
            UserDefaults::setBool(key, on);
            UserDefaults::sync();
        });
    }
    for (const ColourChoice& choice : colourChoices) {
        QRadioButton* button = ui.*(choice.button);
        button->setChecked(choice.scheme == VOK_plotColourScheme);
        // Every open plot takes the colours at once.
        connect(button, &QRadioButton::toggled, this, [this, scheme = choice.scheme](bool on) {
            // Switching from one button to another emits toggled twice, off and on; only the newly
            // checked one may save.
            if (on)
                setColours(scheme);
        });
    }
    connect(ui.buttons, &QDialogButtonBox::rejected, window, &QDialog::close);
    auto* close = new QAction(window);
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, window, &QDialog::close);
    // The shortcut works only once a widget holds the action.
    window->addAction(close);
}
