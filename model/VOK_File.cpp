#include "model/VOK_File.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>

#include <cmath>
#include <ctime>

namespace {

double now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

bool isAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

VOK_FileStore::VOK_FileStore()
{
    m_owners.append(QString());
}

void VOK_FileStore::reserve(std::size_t records, std::size_t bytes)
{
    m_records.reserve(records);
    m_bytes.reserve(qsizetype(bytes));
}

VOK_File& VOK_FileStore::append()
{
    VOK_File& f = m_records.emplace_back();
    f.m_store = this;
    const double t = now();
    f.m_created = t;
    f.m_changed = t;
    return f;
}

std::uint32_t VOK_FileStore::ownerIndex(const QString& name)
{
    if (name.isEmpty())
        return 0;
    const qsizetype i = m_owners.indexOf(name);
    if (i >= 0)
        return std::uint32_t(i);
    m_owners.append(name);
    return std::uint32_t(m_owners.size() - 1);
}

VOK_FileList VOK_FileStore::list(const std::shared_ptr<VOK_FileStore>& store)
{
    VOK_FileList out;
    out.reserve(store->m_records.size());
    for (VOK_File& f : store->m_records)
        out.emplace_back(store, &f);
    return out;
}

std::size_t VOK_FileStore::bytesUsed() const
{
    return m_records.capacity() * sizeof(VOK_File) + std::size_t(m_bytes.capacity());
}

std::uint32_t VOK_FileStore::appendBytes(const char* data, std::size_t length)
{
    const auto off = std::uint32_t(m_bytes.size());
    m_bytes.append(data, qsizetype(length));
    return off;
}

VOK_FilePtr VOK_File::create()
{
    auto store = std::make_shared<VOK_FileStore>();
    store->append();
    return VOK_FilePtr(store, &store->at(0));
}

QString VOK_File::text(std::uint32_t off, std::uint32_t len) const
{
    if (!m_store || len == 0)
        return QString();
    return QString::fromUtf8(m_store->m_bytes.constData() + off, qsizetype(len));
}

QString VOK_File::name() const
{
    return text(m_nameOff, m_nameLen);
}

QByteArray VOK_File::nameBytes() const
{
    return m_store ? m_store->m_bytes.mid(m_nameOff, m_nameLen) : QByteArray();
}

QByteArrayView VOK_File::nameView() const
{
    return m_store ? QByteArrayView(m_store->m_bytes.constData() + m_nameOff, m_nameLen)
                   : QByteArrayView();
}

QByteArrayView VOK_File::pathView() const
{
    return m_store ? QByteArrayView(m_store->m_bytes.constData() + m_pathOff, m_pathLen)
                   : QByteArrayView();
}

QByteArrayView VOK_File::suffixView() const
{
    return m_store ? QByteArrayView(m_store->m_bytes.constData() + m_suffixOff, m_suffixLen)
                   : QByteArrayView();
}

void VOK_File::setName(const QString& name)
{
    const QByteArray b = name.toUtf8();
    m_nameOff = m_store->appendBytes(b.constData(), std::size_t(b.size()));
    m_nameLen = std::uint32_t(b.size());
}

QString VOK_File::suffix() const
{
    return text(m_suffixOff, m_suffixLen);
}

void VOK_File::setSuffix(const QString& suffix)
{
    const QByteArray b = suffix.toUtf8();
    m_suffixOff = m_store->appendBytes(b.constData(), std::size_t(b.size()));
    m_suffixLen = std::uint32_t(b.size());
}

QString VOK_File::HFSType() const
{
    if (!m_store)
        return QString();
    const auto index = std::uint32_t(this - m_store->m_records.data());
    for (const auto& [i, type] : m_store->m_hfsTypes)
        if (i == index)
            return type;
    return QString();
}

void VOK_File::setHFSType(const QString& type)
{
    const auto index = std::uint32_t(this - m_store->m_records.data());
    for (auto& entry : m_store->m_hfsTypes)
        if (entry.first == index) {
            entry.second = type;
            return;
        }
    m_store->m_hfsTypes.emplace_back(index, type);
}

QString VOK_File::owner() const
{
    return m_store && m_owner < std::uint32_t(m_store->m_owners.size()) ? m_store->m_owners[m_owner]
                                                                        : QString();
}

void VOK_File::setOwner(const QString& owner)
{
    m_owner = m_store->ownerIndex(owner);
}

QString VOK_File::path() const
{
    return text(m_pathOff, m_pathLen);
}

QByteArray VOK_File::pathBytes() const
{
    return m_store ? m_store->m_bytes.mid(m_pathOff, m_pathLen) : QByteArray();
}

void VOK_File::setPath(const QString& path)
{
    const QByteArray b = path.toUtf8();
    m_pathOff = m_store->appendBytes(b.constData(), std::size_t(b.size()));
    m_pathLen = std::uint32_t(b.size());
}

void VOK_File::assignPath(const char* fullPath, std::size_t length, std::size_t nameStart)
{
    m_pathOff = m_store->appendBytes(fullPath, length);
    m_pathLen = std::uint32_t(length);
    m_nameOff = m_pathOff + std::uint32_t(nameStart);
    m_nameLen = std::uint32_t(length - nameStart);
    m_suffixOff = m_nameOff + m_nameLen;
    m_suffixLen = 0;
    for (std::size_t i = length; i > nameStart; --i) {
        if (fullPath[i - 1] == '.') {
            m_suffixOff = m_pathOff + std::uint32_t(i);
            m_suffixLen = std::uint32_t(length - i);
            break;
        }
    }
}

void VOK_File::setFolder(bool folder)
{
    m_flags = folder ? (m_flags | FolderFlag) : (m_flags & ~FolderFlag);
}

VOK_FileIcon VOK_File::image() const
{
    return VOK_FileIcon{pathBytes(), m_mode, isFolder()};
}

QString VOK_File::sizeText(qint64 n)
{
    constexpr qint64 G = 1073741824, M = 1048576, k = 1024;
    if (n > G)
        return QString::number(n / G) + QStringLiteral(" G");
    if (n > M)
        return QString::number(n / M) + QStringLiteral(" M");
    if (n > k)
        return QString::number(n / k) + QStringLiteral(" k");
    return QString::number(n) + QStringLiteral(" b");
}

QString VOK_File::dateText(double t)
{
    if (std::isnan(t))
        return QString();
    const auto secs = std::time_t(std::floor(t));
    std::tm tm{};
    if (!localtime_r(&secs, &tm))
        return QString();
    char buf[32];
    const std::size_t n = std::strftime(buf, sizeof buf, "%d.%m.%y", &tm);
    return QString::fromLatin1(buf, qsizetype(n));
}

QString VOK_File::nameKey() const
{
    const QString n = name();
    return isAscii(n) ? n : n.normalized(QString::NormalizationForm_C);
}

int VOK_File::compareKeys(const QString& a, const QString& b)
{
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int VOK_File::compareName(const VOK_File& other) const
{
    return compareKeys(nameKey(), other.nameKey());
}

VOK_File::Key VOK_File::keyForName(const QString& key)
{
    static const QHash<QString, Key> keys = {
        {QStringLiteral("x"), Key::X},
        {QStringLiteral("y"), Key::Y},
        {QStringLiteral("orig_x"), Key::Orig_x},
        {QStringLiteral("orig_y"), Key::Orig_y},
        {QStringLiteral("force_x"), Key::Force_x},
        {QStringLiteral("force_y"), Key::Force_y},
        {QStringLiteral("drawSize"), Key::DrawSize},
        {QStringLiteral("selected"), Key::Selected},
        {QStringLiteral("nearest"), Key::Nearest},
        {QStringLiteral("size"), Key::Size},
        {QStringLiteral("created"), Key::Created},
        {QStringLiteral("changed"), Key::Changed},
    };
    return keys.value(key, Key::None);
}

double VOK_File::numberForKey(Key key) const
{
    switch (key) {
    case Key::None:
        return 0.0;
    case Key::X:
        return m_x;
    case Key::Y:
        return m_y;
    case Key::Orig_x:
        return m_orig_x;
    case Key::Orig_y:
        return m_orig_y;
    case Key::Force_x:
        return m_force_x;
    case Key::Force_y:
        return m_force_y;
    case Key::DrawSize:
        return m_drawSize;
    case Key::Selected:
        return m_selected;
    case Key::Nearest:
        return m_nearest;
    case Key::Size:
        return m_size < 0 ? 0.0 : double(m_size);
    case Key::Created:
        return std::isnan(m_created) ? 0.0 : m_created;
    case Key::Changed:
        return std::isnan(m_changed) ? 0.0 : m_changed;
    }
    return 0.0;
}

QVariant VOK_File::valueForKey(const QString& key) const
{
    const auto date = [](double t) {
        return std::isnan(t) ? QVariant()
                             : QVariant(QDateTime::fromMSecsSinceEpoch(
                                   qint64(std::llround(t * 1000)), Qt::UTC));
    };
    switch (keyForName(key)) {
    case Key::Selected:
        return QVariant(selected());
    case Key::Nearest:
        return QVariant(nearest());
    case Key::Size:
        return m_size < 0 ? QVariant() : QVariant(m_size);
    case Key::Created:
        return date(m_created);
    case Key::Changed:
        return date(m_changed);
    case Key::None:
        break;
    default:
        return QVariant(float(numberForKey(keyForName(key))));
    }
    if (key == QLatin1String("name"))
        return name();
    if (key == QLatin1String("suffix"))
        return suffix();
    if (key == QLatin1String("HFSType"))
        return HFSType();
    if (key == QLatin1String("owner"))
        return owner();
    if (key == QLatin1String("path"))
        return path();
    if (key == QLatin1String("image"))
        return QVariant::fromValue(image());
    return QVariant();
}
