#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// The user's defaults, kept by QSettings under organisation and application "nerid"
// (~/.config/nerid/nerid.conf). A damaged file may hold anything: every typed read validates
// and falls back to the given default.
namespace UserDefaults {

bool boolForKey(const QString& key, bool fallback = false);
void setBool(const QString& key, bool value);

// A finite value inside [min, max], or fallback.
double doubleForKey(const QString& key, double fallback, double min, double max);
void setDouble(const QString& key, double value);

QStringList stringListForKey(const QString& key);
void setStringList(const QString& key, const QStringList& value);

void remove(const QString& key);
void sync();

} // namespace UserDefaults
