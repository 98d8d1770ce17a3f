#include "app/VOK_PreferenceController.h"

#include "platform/UserDefaults.h"
#include "ui_Preferences.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace {

struct Option
{
    QCheckBox* Ui::Preferences::*box;
    const char* key;
};

const Option options[] = {
    {&Ui::Preferences::withFolders, "VOK_folders"},
    {&Ui::Preferences::withSubpaths, "VOK_subpaths"},
    {&Ui::Preferences::withInvisibles, "VOK_invisibles"},
};

} // namespace

VOK_PreferenceController::VOK_PreferenceController() = default;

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
        box->setChecked(UserDefaults::boolForKey(key));
        // Written at once: the next document made reads it.
        connect(box, &QCheckBox::toggled, this, [key](bool on) {
            UserDefaults::setBool(key, on);
            UserDefaults::sync();
        });
    }
    connect(ui.buttons, &QDialogButtonBox::rejected, window, &QDialog::close);
    auto* close = new QAction(window);
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, window, &QDialog::close);
    window->addAction(close);
}
