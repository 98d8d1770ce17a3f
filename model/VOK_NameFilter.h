#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

// The terms of one name filter text, prepared once for many names: split at every space, empty
// terms dropped, each folded as names are (case folded, canonically composed) and identical
// folded terms kept once. A name passes when it contains every term.
//
// Nothing in it changes after it is made: any number of threads may match with it at once, each
// through a Matcher of its own.
class VOK_NameFilter
{
public:
    explicit VOK_NameFilter(const QString& text);

    // Every term as typed, empty ones included, in order: what the log shows.
    const QStringList& terms() const { return m_terms; }
    // How many distinct non-empty terms are tested per name.
    std::size_t keyCount() const { return m_keys.size(); }

    // Bytes after a folded name that matching may read (and never uses): a name is searched
    // sixteen positions at a time.
    static constexpr std::size_t Slack = 16;

    // One thread's matching. It reorders the terms, so that the one that rejected the last name
    // is tried first on the next (names of one folder tend to fail on the same term).
    class Matcher
    {
    public:
        explicit Matcher(const VOK_NameFilter& filter);
        // A name whose bytes are all ASCII, folded here as it is compared.
        bool matchesAscii(QByteArrayView name);
        // A name that is not ASCII, in its folded form (fold() of its text), followed by Slack
        // bytes that may be read.
        bool matchesFolded(QByteArrayView folded);

    private:
        void tried(std::size_t failed);
        const VOK_NameFilter& m_filter;
        std::vector<std::uint32_t> m_order; // indices into m_keys, the next to try first
    };

    // The form in which names and terms are compared, as UTF-8.
    static QByteArray fold(const QString& text);
    static bool isAscii(QByteArrayView bytes);

private:
    static QString foldedText(const QString& text);
    struct Key
    {
        std::uint32_t offset = 0, length = 0; // of the folded bytes in m_bytes
        QString units; // a term with a lone surrogate, searched as UTF-16; else null
        bool ascii = true;
    };
    const char* bytesOf(const Key& key) const { return m_bytes.constData() + key.offset; }

    QStringList m_terms;
    std::vector<Key> m_keys;
    QByteArray m_bytes; // the folded terms, one after another
};
