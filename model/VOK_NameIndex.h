#pragma once

#include "model/VOK_File.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

class VOK_NameFilter;

// The names of one list, ready for the name filter: a view of each name's bytes and, for the
// names that are not ASCII, their folded form, made once so that no term folds a name again.
// Holds a share of every store it has views into, so it stays valid when the list goes. Built
// on the thread that owns the list; after fold() nothing in it changes and any thread may read
// it.
class VOK_NameIndex
{
public:
    explicit VOK_NameIndex(const VOK_FileList& list);
    // previous: a folded index of an earlier list whose records this one keeps in their order,
    // followed by records of its own (a live update's list): fold() takes the folded names of
    // the kept records from it instead of folding them again.
    VOK_NameIndex(const VOK_FileList& list, std::shared_ptr<const VOK_NameIndex> previous);

    // Folds the names that are not ASCII, once, over the shared WorkerPool in short runs; any
    // thread, before the index is shared.
    void fold();
    bool isFolded() const { return m_folded; }
    std::size_t size() const { return m_names.size(); }

    // Positions in the list of the names that contain every term, in the list's order.
    // After fold().
    std::vector<std::uint32_t> match(const VOK_NameFilter& filter) const;
    // The same over the shared WorkerPool, each part with a matcher of its own. For the main
    // thread: a pool run waits for any other run, so a worker that may run long must not use it.
    std::vector<std::uint32_t> matchInParallel(const VOK_NameFilter& filter) const;

private:
    // Takes the folded names from m_previous up to the first record it lacks; returns that
    // position, from which fold() folds.
    std::size_t takeFromPrevious();
    void matchRange(const VOK_NameFilter& filter, std::size_t from, std::size_t to,
                    std::vector<std::uint32_t>& kept) const;
    static constexpr std::uint32_t Ascii = ~0u;
    static constexpr std::uint32_t Absent = ~0u - 1; // a null record: never passes
    struct Name
    {
        const char* data;
        std::uint32_t length;
        std::uint32_t key; // index into m_keyEnds, Ascii or Absent
    };
    std::vector<Name> m_names;
    QByteArray m_keys;                    // the folded names that are not ASCII, one after another
    std::vector<std::uint32_t> m_keyEnds; // where each ends in m_keys
    std::vector<VOK_FilePtr> m_holders;   // one record of each store the views point into
    bool m_folded = false;
    std::shared_ptr<const VOK_NameIndex> m_previous; // until fold()
};
