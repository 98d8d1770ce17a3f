#include "platform/UserDefaults.h"

#include <QSettings>

#include <cmath>

namespace UserDefaults {

namespace {

QSettings& settings()
{
    // One per thread would be safer, but the defaults are touched from the main thread only.
    static QSettings s(QStringLiteral("nerid"), QStringLiteral("nerid"));
    return s;
}

} // namespace

bool boolForKey(const QString& key, bool fallback)
{
    const QVariant v = settings().value(key);
    if (!v.isValid())
        return fallback;
    const QString text = v.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0") || text == QLatin1String("no"))
        return false;
    return fallback;
}

void setBool(const QString& key, bool value)
{
    settings().setValue(key, value);
}

double doubleForKey(const QString& key, double fallback, double min, double max)
{
    bool ok = false;
    const double v = settings().value(key).toString().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < min || v > max)
        return fallback;
    return v;
}

void setDouble(const QString& key, double value)
{
    settings().setValue(key, value);
}

QStringList stringListForKey(const QString& key)
{
    const QVariant v = settings().value(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() == QMetaType::QString)
        return {v.toString()};
    return {};
}

void setStringList(const QString& key, const QStringList& value)
{
    settings().setValue(key, value);
}

void remove(const QString& key)
{
    settings().remove(key);
}

void sync()
{
    settings().sync();
}

} // namespace UserDefaults
