#pragma once

#include <QObject>

// One document's display settings window.
class VOK_DisplaySettingsController : public QObject
{
    Q_OBJECT
};
