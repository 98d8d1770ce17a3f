#pragma once

#include "model/VOK_File.h"
#include "platform/DirectoryEnumerator.h"

#include <QString>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <pwd.h>
#include <utility>
#include <vector>

// How a scan turns an entry's attributes into its record: shared by the whole scan and the
// live updates, so that an entry read again reads as the scan made it.
namespace VOK_RecordFill {

// Account names, looked up once per uid for one scan; the index is the store's owner index.
class OwnerNames
{
public:
    explicit OwnerNames(VOK_FileStore& store) : m_store(store) {}

    std::uint32_t index(std::uint32_t uid)
    {
        if (m_lastIndex != NotFound && uid == m_lastUid)
            return m_lastIndex;
        std::uint32_t index = NotFound;
        for (const auto& [u, i] : m_known)
            if (u == uid)
                index = i;
        if (index == NotFound) {
            index = m_store.ownerIndex(lookUp(uid));
            m_known.emplace_back(uid, index);
        }
        m_lastUid = uid;
        m_lastIndex = index;
        return index;
    }

    // Empty when the account is unknown: the owner is then absent.
    static QString lookUp(std::uint32_t uid)
    {
        std::vector<char> buffer(16384);
        for (;;) {
            passwd pw;
            passwd* found = nullptr;
            const int rc = getpwuid_r(uid_t(uid), &pw, buffer.data(), buffer.size(), &found);
            if (rc == ERANGE && buffer.size() < (1u << 20)) {
                buffer.resize(buffer.size() * 2);
                continue;
            }
            return rc == 0 && found ? QString::fromUtf8(found->pw_name) : QString();
        }
    }

private:
    static constexpr std::uint32_t NotFound = ~0u;

    VOK_FileStore& m_store;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_known;
    std::uint32_t m_lastUid = 0;
    std::uint32_t m_lastIndex = NotFound;
};

// Size, owner, dates, mode and the folder flag of f; an entry without attributes has them
// absent.
inline void fill(VOK_File& f, const DirectoryEnumerator::Attributes& a, bool folder,
                 OwnerNames& owners)
{
    if (a.valid) {
        f.setSize(a.size);
        f.setOwnerIndex(owners.index(a.uid));
        // Without a birth time the modification time is the truest creation date known.
        const double changed = a.hasModified ? a.modified : NAN;
        f.setCreated(a.hasBirth ? a.birth : changed);
        f.setChanged(changed);
        f.setMode(a.mode);
    } else {
        f.setSize(-1);
        f.setCreated(NAN);
        f.setChanged(NAN);
    }
    f.setFolder(folder);
}

} // namespace VOK_RecordFill
