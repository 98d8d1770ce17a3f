#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace Translations {

namespace {

const QString translatorName = QStringLiteral("neridTranslator");

QTranslator* loaded(const QString& file, const QString& folder)
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    translator->setObjectName(translatorName);
    if (translator->load(file, folder))
        return translator;
    delete translator;
    return nullptr;
}

} // namespace

bool install(const QLocale& locale)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    // Children of the application, so they live as long as it; a second install replaces them.
    for (QTranslator* old :
         app->findChildren<QTranslator*>(translatorName, Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(old);
        delete old;
    }
    // The first language of the user's list that has a catalogue; English, the texts' own
    // language, ends the search (LANGUAGE=en:de means English).
    for (const QString& language : locale.uiLanguages()) {
        const QLocale candidate(language);
        if (candidate.language() == QLocale::English || candidate.language() == QLocale::C)
            return false;
        QTranslator* own =
            loaded(QStringLiteral("nerid_") + candidate.name(), QStringLiteral(":/i18n"));
        if (!own)
            continue;
        // Qt's own texts (dialog buttons) first, so that ours win where both translate.
        if (QTranslator* qt = loaded(QStringLiteral("qtbase_") + candidate.name(),
                                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(qt);
        QCoreApplication::installTranslator(own);
        return true;
    }
    return false;
}

} // namespace Translations
