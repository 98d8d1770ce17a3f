#pragma once

#include "model/VOK_File.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct DirectoryProgress; // platform/DirectoryEnumerator.h
class VOK_NameFilter;
class VOK_NameIndex;

struct VOK_ScanOptions
{
    bool subdirectories = false;
    bool invisibles = false;
    bool folders = false;
    bool operator==(const VOK_ScanOptions&) const = default;
};

// What one scan read. Made on any thread; shares nothing mutable with other threads until it is
// adopted on the main thread.
struct VOK_ScanResult
{
    QString dir; // for display; dirBytes is what was opened
    QByteArray dirBytes;
    VOK_ScanOptions options;
    std::shared_ptr<VOK_FileStore> store; // owns the records of files; null when none
    VOK_FileList files;                   // in the enumerator's order
    bool folderReadable = true;           // the folder itself could be opened and read
    int folderError = 0;                  // errno of that failure, 0 when readable
    int unreadableFolders = 0;            // folders below it that could not be opened or read
    int vanishedFolders = 0;              // folders below it gone before they could be opened
    int unreadableAttributes = 0;         // entries listed whose attributes could not be read
    double endTime = 0;                   // seconds since 1970 when the scan ended
    // The cancel flag ended the walk: files holds the records made until then, a prefix of the
    // whole walk's order, and the counts cover only that part.
    bool cancelled = false;
    // With subdirectories: the folders the walk entered below dir, as relative paths, in walk
    // order (the ones whose entries a full scan lists; links to folders are not entered).
    std::vector<std::string> folders;
    // Entries the walk saw that the options left out: folders (with folders off) and hidden
    // entries (with invisible entries off; a hidden folder directly in dir counts once, as
    // what lies below it is not read).
    int foldersLeftOut = 0;
    int hiddenLeftOut = 0;
};

// The document's scanner and filters (one per document, main thread). A load runs scan() on a
// worker and adopt() on the main thread; readDirectory() does both in line.
class VOK_DataRepresentation
{
public:
    VOK_DataRepresentation();

    // True when a request must be skipped: the same folder with the same options as the scan
    // that ended less than 0.8 s ago, unless that scan was stopped before its end.
    bool guardSkips(const QString& dir, const VOK_ScanOptions& options) const;
    // The same with the folder's exact path bytes.
    bool guardSkipsPath(const QByteArray& dir, const VOK_ScanOptions& options) const;

    // Reads dir with the options and writes the scan's log lines. Any thread; progress, when
    // given, counts the records made so far; cancel, when set, ends the walk early; reading,
    // when given, counts the names listed and entries read, which move before the records do
    // (a large folder is listed and its attributes read whole before its first record).
    static VOK_ScanResult scan(const QString& dir, const VOK_ScanOptions& options,
                               std::atomic<qint64>* progress = nullptr,
                               const std::atomic<bool>* cancel = nullptr,
                               DirectoryProgress* reading = nullptr);
    // The same with the folder's exact path bytes (names that are not valid UTF-8).
    static VOK_ScanResult scanPath(const QByteArray& dir, const VOK_ScanOptions& options,
                                   std::atomic<qint64>* progress = nullptr,
                                   const std::atomic<bool>* cancel = nullptr,
                                   DirectoryProgress* reading = nullptr);
    // The result becomes the scanner's list; lastRead becomes its end time. Main thread.
    void adopt(VOK_ScanResult&& result);

    // guardSkips, then scan and adopt on the calling thread; false when skipped.
    bool readDirectory(const QString& dir, bool subdirectories, bool invisibles, bool folders);

    // The whole list of the last scan (logs "DataRep. return fileArray: %i objects").
    const VOK_FileList& fileArray() const;
    // An absent filter text is a null QString.
    VOK_FileList fileArrayByNameFilter(const QString& text, bool selection) const;
    VOK_FileList fileArrayByNameFilter(const QString& text) const;
    VOK_FileList fileArrayBySelection(bool selection) const;
    static VOK_FileList filterArray(const VOK_FileList& list, const QString& text);
    static VOK_FileList filterArrayBySelection(const VOK_FileList& list);

    // The pieces of fileArrayByNameFilter, for a caller that matches on another thread:
    // the terms' log lines; the names of the whole list, folded and kept for later filters
    // (main thread); the same unfolded and not kept, for a worker to fold; the records at the
    // positions that a match kept; the selection filter and the log line of the result.
    static void logTerms(const VOK_NameFilter& filter);
    std::shared_ptr<const VOK_NameIndex> nameIndex() const;
    bool hasNameIndex() const;
    std::shared_ptr<VOK_NameIndex> unfoldedNameIndex() const;
    // Keeps a folded index a worker made, when the list is still the one it was made from.
    void keepNameIndex(std::shared_ptr<const VOK_NameIndex> index, quint64 generation) const;
    static VOK_FileList pick(const VOK_FileList& list, const std::vector<std::uint32_t>& positions);
    VOK_FileList finishFilter(VOK_FileList list, bool selection) const;
    // Changes whenever a scan is adopted or its list replaced.
    quint64 generation() const { return m_generation; }
    // The live updates' list for the last scan's folder: its records changed in place, some
    // gone, some new. lastRead and the rest of the result stay.
    void replaceFiles(VOK_FileList files);

    // What a scan could not read below its folder, one phrase per kind, for the window, the
    // export and the snapshot alike ("2 folders below could not be read", "3 folders vanished
    // while reading", "attributes of 1 entry could not be read"); empty when all was read.
    static QStringList readProblems(const VOK_ScanResult& result);

    double lastRead() const { return m_lastRead; }
    const VOK_ScanResult& lastResult() const { return m_last; }

    // Seconds since 1970; replaceable so tests can move time.
    using Clock = std::function<double()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

private:
    VOK_ScanResult m_last; // m_last.files is fileArray
    bool m_refresh = false;
    double m_lastRead = 0.0;
    Clock m_clock;
    mutable std::shared_ptr<const VOK_NameIndex> m_names; // of m_last.files, made on first use
    // The index of a list that a live update replaced, until the next index takes from it.
    mutable std::shared_ptr<const VOK_NameIndex> m_previousNames;
    quint64 m_generation = 0;
};
