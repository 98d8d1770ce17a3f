#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

// The terms of one name filter text, prepared once for many names: split at every space, empty
// terms dropped, each folded as names are (case folded, canonically composed) and identical
// folded terms kept once. A name passes when it contains every term.
//
// Not shared between threads: matching reorders the terms, so that the one that rejected the
// last name is tried first on the next (names of one folder tend to fail on the same term).
class VOK_NameFilter
{
public:
    explicit VOK_NameFilter(const QString& text);

    // Every term as typed, empty ones included, in order: what the log shows.
    const QStringList& terms() const { return m_terms; }
    // How many distinct non-empty terms are tested per name.
    std::size_t keyCount() const { return m_keys.size(); }

    // A name whose bytes are all ASCII, folded here as it is compared.
    bool matchesAscii(QByteArrayView name);
    // A name that is not ASCII, in its folded form (fold() of its text).
    bool matchesFolded(QByteArrayView folded);

    // The form in which names and terms are compared, as UTF-8.
    static QByteArray fold(const QString& text);
    static bool isAscii(QByteArrayView bytes);

private:
    static QString foldedText(const QString& text);
    struct Key
    {
        QByteArray bytes;
        QString units; // a term with a lone surrogate, searched as UTF-16; else null
        bool ascii = true;
    };
    void tried(std::size_t failed);

    QStringList m_terms;
    std::vector<Key> m_keys;
};
