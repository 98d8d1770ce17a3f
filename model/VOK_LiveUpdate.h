#pragma once

#include "model/VOK_DataRepresentation.h"
#include "model/VOK_File.h"

#include <QByteArray>

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The folders that a live update watches, kept by whoever watches them. Paths are relative to
// the scanned folder ("" is the folder itself).
class VOK_LiveFolders
{
public:
    virtual ~VOK_LiveFolders() = default;
    virtual bool isWatched(const std::string& relative) const = 0;
    // Called before the folder is read, so that nothing made in it meanwhile is missed.
    virtual void watch(const std::string& relative) = 0;
    // The folder and every folder below it.
    virtual void unwatch(const std::string& relative) = 0;
};

// Brings the list of one scan up to date with entries that changed, reading only those entries
// and the folders that appeared: each entry is read again as the scan would read it and is
// added, updated in place (its flags and position stay) or removed; a new folder's contents are
// read whole, a gone folder's records leave. Main thread; the records of the list are read and
// their attributes changed there.
class VOK_LiveUpdate
{
public:
    VOK_LiveUpdate(const QByteArray& dir, const VOK_ScanOptions& options);

    struct Outcome
    {
        VOK_FileList files; // the new list: the kept records in their order, then the new ones
        qint64 added = 0, removed = 0, updated = 0;
    };
    // changed: paths relative to the folder, each once. renames: (from, to) pairs among them;
    // the entry under its new name keeps the old one's selection. files is the scanner's list
    // (the one of the scan, or of the last update).
    Outcome apply(const VOK_FileList& files, const std::vector<std::string>& changed,
                  const std::vector<std::pair<std::string, std::string>>& renames,
                  VOK_LiveFolders& folders);

private:
    struct Pass;
    void buildIndex(const VOK_FileList& files);
    // The record of the relative path, or null.
    VOK_File* find(const std::string& relative);
    // Takes the record of the relative path out of the index; false when it held none.
    bool erase(const std::string& relative);
    // Takes the records below the relative folder out of the index and returns them.
    std::vector<VOK_File*> eraseBelow(const std::string& relative);
    bool pathIs(const VOK_File& f, std::string_view relative);

    QByteArray m_dir;
    VOK_ScanOptions m_options;
    // Relative path -> record of the list, made at the first update: the hashes of the paths
    // the list had then, sorted, 16 bytes a record, with null for records taken out since; and
    // the records added since, by path. (A map of the path strings took 65 ms and 50 bytes a
    // record more at 200,000 records.)
    struct Hashed
    {
        std::uint64_t hash;
        VOK_File* file;
    };
    std::vector<Hashed> m_hashed;
    std::unordered_map<std::string, VOK_File*> m_added;
    bool m_indexed = false;
    std::string m_buffer; // the path being compared
};
