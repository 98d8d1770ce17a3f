#include "model/VOK_NameIndex.h"

#include "model/VOK_NameFilter.h"
#include "platform/WorkerPool.h"

#include <algorithm>

VOK_NameIndex::VOK_NameIndex(const VOK_FileList& list)
{
    m_names.reserve(list.size());
    const VOK_FileStore* lastStore = nullptr;
    for (const VOK_FileRef f : list) {
        if (!f) {
            m_names.push_back(Name{nullptr, 0, Absent});
            continue;
        }
        if (m_holders.empty() || f->store() != lastStore) {
            // Lists are mostly runs of one store: a share per run keeps every view valid.
            lastStore = f->store();
            m_holders.push_back(f);
        }
        const QByteArrayView name = f->nameView();
        m_names.push_back(Name{name.data(), std::uint32_t(name.size()), Ascii});
    }
}

VOK_NameIndex::VOK_NameIndex(const VOK_FileList& list,
                             std::shared_ptr<const VOK_NameIndex> previous)
    : VOK_NameIndex(list)
{
    if (previous && previous->isFolded())
        m_previous = std::move(previous);
}

std::size_t VOK_NameIndex::takeFromPrevious()
{
    const std::vector<Name>& old = m_previous->m_names;
    std::size_t p = 0;
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        Name& n = m_names[i];
        if (n.key == Absent)
            continue;
        // The same record has the same name bytes: a listed store's bytes stay where they are
        // (only the thread that fills it appends), and the previous index keeps its stores.
        // Records that left are passed over.
        while (p < old.size() && old[p].data != n.data)
            ++p;
        if (p == old.size() || old[p].length != n.length)
            return i;
        const Name& o = old[p++];
        if (o.key == Ascii)
            continue;
        const std::uint32_t begin = o.key == 0 ? 0 : m_previous->m_keyEnds[o.key - 1];
        m_keys.append(m_previous->m_keys.constData() + begin,
                      qsizetype(m_previous->m_keyEnds[o.key] - begin));
        n.key = std::uint32_t(m_keyEnds.size());
        m_keyEnds.push_back(std::uint32_t(m_keys.size()));
    }
    return m_names.size();
}

void VOK_NameIndex::fold()
{
    if (m_folded)
        return;
    m_folded = true;
    const std::size_t start = m_previous ? takeFromPrevious() : 0;
    m_previous.reset();
    // A name that is not ASCII takes about a microsecond to fold, so the names fold in parallel,
    // in runs of a block each: a fold on a worker holds the pool from the main thread's layouts
    // for milliseconds at a time.
    struct Part
    {
        QByteArray keys;
        std::vector<std::uint32_t> ends; // where each key ends in keys
    };
    constexpr std::size_t Block = std::size_t(1) << 16;
    WorkerPool& pool = WorkerPool::shared();
    std::vector<Part> parts(pool.threads());
    for (std::size_t begin = start; begin < m_names.size(); begin += Block) {
        const std::size_t length = std::min(Block, m_names.size() - begin);
        const std::size_t chunks = pool.parallelFor(
            length,
            [&](std::size_t from, std::size_t to, std::size_t c) {
                Part& part = parts[c];
                part.keys.clear();
                part.ends.clear();
                for (std::size_t i = begin + from; i < begin + to; ++i) {
                    Name& n = m_names[i];
                    const QByteArrayView bytes(n.data, qsizetype(n.length));
                    if (n.key == Absent || VOK_NameFilter::isAscii(bytes))
                        continue;
                    // Invalid UTF-8 folds as the name shows, with replacement characters.
                    part.keys += VOK_NameFilter::fold(QString::fromUtf8(bytes));
                    n.key = std::uint32_t(part.ends.size()); // within the part, for now
                    part.ends.push_back(std::uint32_t(part.keys.size()));
                }
            },
            1024);
        for (std::size_t c = 0; c < chunks; ++c) {
            const auto firstKey = std::uint32_t(m_keyEnds.size());
            const auto firstByte = std::uint32_t(m_keys.size());
            m_keys += parts[c].keys;
            for (std::uint32_t e : parts[c].ends)
                m_keyEnds.push_back(firstByte + e);
            const std::size_t to = begin + WorkerPool::chunkBegin(length, c + 1, chunks);
            for (std::size_t i = begin + WorkerPool::chunkBegin(length, c, chunks); i < to; ++i)
                if (m_names[i].key != Ascii && m_names[i].key != Absent)
                    m_names[i].key += firstKey;
        }
    }
    m_keys.append(qsizetype(VOK_NameFilter::Slack), '\0'); // the matcher reads past a name
}

std::vector<std::uint32_t> VOK_NameIndex::match(const VOK_NameFilter& filter) const
{
    std::vector<std::uint32_t> kept;
    matchRange(filter, 0, m_names.size(), kept);
    return kept;
}

std::vector<std::uint32_t> VOK_NameIndex::matchInParallel(const VOK_NameFilter& filter) const
{
    WorkerPool& pool = WorkerPool::shared();
    std::vector<std::vector<std::uint32_t>> parts(pool.threads());
    const std::size_t chunks =
        pool.parallelFor(m_names.size(), [&](std::size_t from, std::size_t to, std::size_t c) {
            matchRange(filter, from, to, parts[c]);
        });
    std::size_t total = 0;
    for (std::size_t c = 0; c < chunks; ++c)
        total += parts[c].size();
    std::vector<std::uint32_t> kept;
    kept.reserve(total);
    for (std::size_t c = 0; c < chunks; ++c)
        kept.insert(kept.end(), parts[c].begin(), parts[c].end());
    return kept;
}

void VOK_NameIndex::matchRange(const VOK_NameFilter& filter, std::size_t from, std::size_t to,
                               std::vector<std::uint32_t>& kept) const
{
    Q_ASSERT(m_folded);
    VOK_NameFilter::Matcher matcher(filter);
    const char* keys = m_keys.constData();
    for (std::size_t i = from; i < to; ++i) {
        const Name& n = m_names[i];
        bool pass;
        if (n.key == Absent) {
            pass = false;
        } else if (n.key == Ascii) {
            pass = matcher.matchesAscii(QByteArrayView(n.data, qsizetype(n.length)));
        } else {
            const std::uint32_t begin = n.key == 0 ? 0 : m_keyEnds[n.key - 1];
            pass = matcher.matchesFolded(
                QByteArrayView(keys + begin, qsizetype(m_keyEnds[n.key] - begin)));
        }
        if (pass)
            kept.push_back(std::uint32_t(i));
    }
}
