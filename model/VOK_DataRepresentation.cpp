#include "model/VOK_DataRepresentation.h"

// Placeholder until the scanner lands: keeps the library linkable.
VOK_DataRepresentation::VOK_DataRepresentation() = default;
bool VOK_DataRepresentation::guardSkips(const QString&, const VOK_ScanOptions&) const { return false; }
VOK_ScanResult VOK_DataRepresentation::scan(const QString& dir, const VOK_ScanOptions& o,
                                            std::atomic<qint64>*, const std::atomic<bool>*)
{
    VOK_ScanResult r;
    r.dir = dir;
    r.options = o;
    return r;
}
void VOK_DataRepresentation::adopt(VOK_ScanResult&& r) { m_last = std::move(r); }
bool VOK_DataRepresentation::readDirectory(const QString& d, bool s, bool i, bool f)
{
    adopt(scan(d, {s, i, f}));
    return true;
}
const VOK_FileList& VOK_DataRepresentation::fileArray() const { return m_last.files; }
VOK_FileList VOK_DataRepresentation::fileArrayByNameFilter(const QString&, bool) const { return m_last.files; }
VOK_FileList VOK_DataRepresentation::fileArrayByNameFilter(const QString&) const { return m_last.files; }
VOK_FileList VOK_DataRepresentation::fileArrayBySelection(bool) const { return m_last.files; }
VOK_FileList VOK_DataRepresentation::filterArray(const VOK_FileList& l, const QString&) { return l; }
VOK_FileList VOK_DataRepresentation::filterArrayBySelection(const VOK_FileList& l) { return l; }
