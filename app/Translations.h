#pragma once

#include <QLocale>

// The catalogues of the user's language: Nerid's own (built into the program from
// translations/nerid_*.ts) and Qt's (its dialogs' buttons, from QLibraryInfo's translations
// folder). Log lines are never translated.
namespace Translations {

// Installs the catalogues of the first of locale's languages (for the system locale: LANGUAGE,
// then LC_ALL, LC_MESSAGES, LANG) that Nerid has one for, replacing those installed before;
// English or a language without a catalogue leaves the texts English. Needs a
// QCoreApplication. True when a catalogue of Nerid's was installed.
bool install(const QLocale& locale = QLocale::system());

} // namespace Translations
