/*
 * Keeps an ordered list of records as 32-bit handles in a block that copies share until one of
 * them changes. Adding or replacing a record first asks handleOf() for its handle, which also
 * takes the store share that keeps the record alive. The handles are then changed through edit(),
 * which gives the list its own block if the current one is shared. edited() must follow, since the
 * inline readers use the pointer and size that it refreshes.
 */
#include "model/VOK_FileList.h"

#include <utility>

VOK_FileList::VOK_FileList(const VOK_FileList& other)
    : m_stores(other.m_stores), m_base(other.m_base), m_loose(other.m_loose)
{
    shareWith(other);
}

VOK_FileList& VOK_FileList::operator=(const VOK_FileList& other)
{
    if (this != &other) {
        m_stores = other.m_stores;
        m_base = other.m_base;
        m_loose = other.m_loose;
        shareWith(other);
    }
    return *this;
}

// The block moves by pointer, so m_data stays valid in the new list. Clearing the source's m_data
// and m_size makes it read as empty.
VOK_FileList::VOK_FileList(VOK_FileList&& other) noexcept
    : m_stores(std::move(other.m_stores)), m_base(std::exchange(other.m_base, nullptr)),
      m_handles(std::move(other.m_handles)), m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)), m_loose(std::move(other.m_loose))
{}

VOK_FileList& VOK_FileList::operator=(VOK_FileList&& other) noexcept
{
    if (this != &other) {
        m_stores = std::move(other.m_stores);
        m_base = std::exchange(other.m_base, nullptr);
        m_handles = std::move(other.m_handles);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_loose = std::move(other.m_loose);
    }
    return *this;
}

// The flag is set through a const list, which several threads may copy at once, so it is atomic.
// It is never set back: the list copied from also makes its own block at its next edit.
void VOK_FileList::shareWith(const VOK_FileList& other)
{
    m_handles = other.m_handles;
    m_data = other.m_data;
    m_size = other.m_size;
    if (m_handles)
        m_handles->shared.store(true, std::memory_order_relaxed);
}

VOK_FileList::Items& VOK_FileList::edit()
{
    // Shared handles are read by other lists, maybe on other threads: never written again.
    if (!m_handles)
        m_handles = std::make_shared<Handles>();
    else if (m_handles->shared.load(std::memory_order_relaxed)) {
        auto own = std::make_shared<Handles>();
        own->items = m_handles->items;
        m_handles = std::move(own);
    }
    return m_handles->items;
}

void VOK_FileList::edited()
{
    // The block may be new or its vector reallocated, so the old m_data could dangle.
    m_data = m_handles->items.data();
    m_size = m_handles->items.size();
}

const std::vector<std::uint32_t>& VOK_FileList::handles() const
{
    static const Items none;
    return m_handles ? m_handles->items : none;
}

std::shared_ptr<const std::vector<std::uint32_t>> VOK_FileList::sharedHandles() const
{
    if (!m_handles)
        return std::make_shared<const Items>();
    m_handles->shared.store(true, std::memory_order_relaxed);
    // Points at the items but owns the whole block, so the vector outlives this list if the caller
    // keeps it.
    return std::shared_ptr<const Items>(m_handles, &m_handles->items);
}

VOK_FileList::VOK_FileList(std::initializer_list<VOK_FilePtr> records)
{
    edit().reserve(records.size());
    for (const VOK_FilePtr& r : records)
        push_back(r);
}

void VOK_FileList::reserve(std::size_t n)
{
    edit().reserve(n);
    edited();
}

void VOK_FileList::resize(std::size_t n)
{
    // Shrinking drops handles only; m_loose and m_stores keep their entries.
    edit().resize(n, Empty);
    edited();
}

void VOK_FileList::clear()
{
    // Lets go of the block instead of emptying it, as copies may still read it.
    m_handles.reset();
    m_data = nullptr;
    m_size = 0;
    m_loose.clear();
    m_stores.clear();
    m_base = nullptr;
}

// With first store A, adding A's record 3, two records of B and A's record 5 gives 3, 0x80000000,
// 0x80000001 and 5, with one share each of A and B. Going on to C and back to B adds a second
// share of B, since only the last one is compared. A share passed in must be of the record's own
// store.
std::uint32_t VOK_FileList::handleOf(VOK_File* record, const std::shared_ptr<VOK_FileStore>* share)
{
    if (!record)
        return Empty;
    VOK_FileStore* store = record->m_store;
    if (m_stores.empty()) {
        m_stores.push_back(share ? *share : store->shared_from_this());
        m_base = store->records();
    }
    if (store == m_stores.front().get())
        return std::uint32_t(record - m_base);
    // Lists are mostly runs of one store: a share per run keeps every record alive.
    if (m_stores.back().get() != store)
        m_stores.push_back(share ? *share : store->shared_from_this());
    m_loose.push_back(record);
    return Loose + std::uint32_t(m_loose.size() - 1);
}

void VOK_FileList::push_back(const VOK_FilePtr& record)
{
    const std::uint32_t h = handleOf(record.get(), nullptr);
    edit().push_back(h);
    edited();
}

void VOK_FileList::push_back(const VOK_FileList& from, std::size_t i)
{
    const std::uint32_t h = from.m_data[i];
    // The same base means the same first store, so the index holds here too. A loose handle cannot
    // be copied: it points into from's own table.
    if (h < Loose && !m_stores.empty() && m_base == from.m_base) {
        edit().push_back(h);
        edited();
        return;
    }
    VOK_File* record = from[i].get();
    const std::shared_ptr<VOK_FileStore>* share = nullptr;
    for (const std::shared_ptr<VOK_FileStore>& s : from.m_stores)
        if (record && s.get() == record->m_store)
            share = &s;
    const std::uint32_t handle = handleOf(record, share);
    edit().push_back(handle);
    edited();
}

void VOK_FileList::set(std::size_t i, const VOK_FilePtr& record)
{
    // A replaced loose record stays in m_loose, because removing it would shift the indexes in
    // other handles.
    const std::uint32_t h = handleOf(record.get(), nullptr);
    edit()[i] = h;
    edited();
}

VOK_FileList::Slot& VOK_FileList::Slot::operator=(const VOK_FilePtr& record)
{
    m_list.set(m_i, record);
    // The slot keeps the record it read when made, so that is renewed as well.
    static_cast<VOK_FileRef&>(*this) = VOK_FileRef(record.get());
    return *this;
}

VOK_FileList VOK_FileList::ofStore(const std::shared_ptr<VOK_FileStore>& store)
{
    VOK_FileList out;
    const std::size_t n = store ? store->count() : 0;
    if (n == 0)
        return out;
    out.m_stores.push_back(store);
    out.m_base = store->records();
    Items& items = out.edit();
    items.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        items[i] = std::uint32_t(i);
    out.edited();
    return out;
}

bool operator==(const VOK_FileList& a, const VOK_FileList& b)
{
    if (a.size() != b.size())
        return false;
    // Compares records, not handles: one record can be 5 here and 0x80000000 in a list with
    // another first store.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].get() != b[i].get())
            return false;
    return true;
}
