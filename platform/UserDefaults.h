#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

// The user's defaults, kept by QSettings under organisation and application "nerid"
// (~/.config/nerid/nerid.conf). A damaged file may hold anything: every typed read validates
// and falls back to the given default. Main thread.
namespace UserDefaults {

bool boolForKey(const QString& key, bool fallback = false);
void setBool(const QString& key, bool value);

// A finite value inside [min, max], or fallback.
double doubleForKey(const QString& key, double fallback, double min, double max);
void setDouble(const QString& key, double value);

// A text, or fallback when the value is absent or not one text.
QString stringForKey(const QString& key, const QString& fallback = {});
void setString(const QString& key, const QString& value);

QStringList stringListForKey(const QString& key);
void setStringList(const QString& key, const QStringList& value);

// Opaque bytes (a window's geometry); empty when absent or not bytes.
QByteArray dataForKey(const QString& key);
void setData(const QString& key, const QByteArray& value);

void remove(const QString& key);
void sync();

// Where the defaults are kept.
QString filePath();
// Why the defaults cannot be read or saved, as a sentence for the window; empty when they can.
// A settings file that is not a regular file (a named pipe, a device, a folder, a link to one)
// or cannot be read is never opened: the defaults then live in memory for this run only. A
// folder that cannot be written keeps the file read but nothing saved.
QString problem();
// problem() the first time it is asked for; empty afterwards, so that it is said once.
QString takeProblem();

} // namespace UserDefaults
