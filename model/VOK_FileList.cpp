#include "model/VOK_FileList.h"

VOK_FileList::VOK_FileList(std::initializer_list<VOK_FilePtr> records)
{
    m_items.reserve(records.size());
    for (const VOK_FilePtr& r : records)
        push_back(r);
}

void VOK_FileList::clear()
{
    m_items.clear();
    m_loose.clear();
    m_stores.clear();
    m_base = nullptr;
}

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
    m_items.push_back(handleOf(record.get(), nullptr));
}

void VOK_FileList::push_back(const VOK_FileList& from, std::size_t i)
{
    const std::uint32_t h = from.m_items[i];
    if (h < Loose && !m_stores.empty() && m_base == from.m_base) {
        m_items.push_back(h);
        return;
    }
    VOK_File* record = from[i].get();
    const std::shared_ptr<VOK_FileStore>* share = nullptr;
    for (const std::shared_ptr<VOK_FileStore>& s : from.m_stores)
        if (record && s.get() == record->m_store)
            share = &s;
    m_items.push_back(handleOf(record, share));
}

void VOK_FileList::set(std::size_t i, const VOK_FilePtr& record)
{
    m_items[i] = handleOf(record.get(), nullptr);
}

VOK_FileList::Slot& VOK_FileList::Slot::operator=(const VOK_FilePtr& record)
{
    m_list.set(m_i, record);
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
    out.m_items.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        out.m_items[i] = std::uint32_t(i);
    return out;
}

bool operator==(const VOK_FileList& a, const VOK_FileList& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].get() != b[i].get())
            return false;
    return true;
}
