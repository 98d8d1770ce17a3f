#pragma once

#include "model/VOK_File.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

// An element of a VOK_FileList: the record it names (null for an empty slot), without a share
// of its store. Converts to a VOK_FilePtr, which takes one.
class VOK_FileRef
{
public:
    VOK_FileRef() = default;
    explicit VOK_FileRef(VOK_File* record) : m_record(record) {}
    VOK_File* get() const { return m_record; }
    VOK_File* operator->() const { return m_record; }
    VOK_File& operator*() const { return *m_record; }
    explicit operator bool() const { return m_record != nullptr; }
    operator VOK_FilePtr() const { return VOK_File::shared(m_record); }
    friend bool operator==(VOK_FileRef a, VOK_FileRef b) { return a.m_record == b.m_record; }
    friend bool operator==(VOK_FileRef a, const VOK_FilePtr& b) { return a.m_record == b.get(); }

private:
    VOK_File* m_record = nullptr;
};

// An ordered list of shared records: 4 bytes a record. Lists hold records, never copies: a flag
// set through one list is seen through every other list that holds the same record. A list
// holds a share of every store its records live in; the records of its first store are named
// by their index there, those of any other store through a table of their own (rare: records
// made one by one). Copies of a list share its handles until one of them changes.
//
// Shaped like the std::vector of VOK_FilePtr it replaces: elements read as VOK_FileRef, which
// has -> and * and converts to VOK_FilePtr.
class VOK_FileList
{
public:
    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = VOK_FileRef;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = VOK_FileRef;
        const_iterator() = default;
        const_iterator(const VOK_FileList* list, std::size_t i) : m_list(list), m_i(i) {}
        VOK_FileRef operator*() const { return (*m_list)[m_i]; }
        VOK_FileRef operator[](difference_type d) const { return (*m_list)[m_i + d]; }
        const_iterator& operator++() { return ++m_i, *this; }
        const_iterator operator++(int) { return {m_list, m_i++}; }
        const_iterator& operator--() { return --m_i, *this; }
        const_iterator operator--(int) { return {m_list, m_i--}; }
        const_iterator& operator+=(difference_type d) { return m_i += d, *this; }
        const_iterator& operator-=(difference_type d) { return m_i -= d, *this; }
        friend const_iterator operator+(const_iterator a, difference_type d) { return a += d; }
        friend const_iterator operator+(difference_type d, const_iterator a) { return a += d; }
        friend const_iterator operator-(const_iterator a, difference_type d) { return a -= d; }
        friend difference_type operator-(const_iterator a, const_iterator b)
        {
            return difference_type(a.m_i) - difference_type(b.m_i);
        }
        friend bool operator==(const_iterator a, const_iterator b) { return a.m_i == b.m_i; }
        friend auto operator<=>(const_iterator a, const_iterator b) { return a.m_i <=> b.m_i; }

    private:
        const VOK_FileList* m_list = nullptr;
        std::size_t m_i = 0;
    };
    using iterator = const_iterator;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;
    using value_type = VOK_FileRef;
    using size_type = std::size_t;

    // A slot of a list that may be written: list[i] = record.
    class Slot : public VOK_FileRef
    {
    public:
        Slot(VOK_FileList& list, std::size_t i)
            : VOK_FileRef(std::as_const(list)[i]), m_list(list), m_i(i)
        {}
        Slot& operator=(const VOK_FilePtr& record);

    private:
        VOK_FileList& m_list;
        std::size_t m_i;
    };

    VOK_FileList() = default;
    VOK_FileList(const VOK_FileList& other);
    VOK_FileList& operator=(const VOK_FileList& other);
    VOK_FileList(VOK_FileList&& other) noexcept;
    VOK_FileList& operator=(VOK_FileList&& other) noexcept;
    VOK_FileList(std::initializer_list<VOK_FilePtr> records);
    template <typename It> VOK_FileList(It first, It last)
    {
        for (; first != last; ++first)
            push_back(*first);
    }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void reserve(std::size_t n);
    void clear();
    // New slots are empty.
    void resize(std::size_t n);

    VOK_FileRef operator[](std::size_t i) const
    {
        const std::uint32_t h = m_data[i];
        if (h < Loose)
            return VOK_FileRef(m_base + h);
        return VOK_FileRef(h == Empty ? nullptr : m_loose[h - Loose]);
    }
    Slot operator[](std::size_t i) { return Slot(*this, i); }
    VOK_FileRef front() const { return (*this)[0]; }
    VOK_FileRef back() const { return (*this)[size() - 1]; }

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    // A null record makes an empty slot.
    void push_back(const VOK_FilePtr& record);
    // The record at i of from; cheap when both lists start with the same store.
    void push_back(const VOK_FileList& from, std::size_t i);
    template <typename... Args> void emplace_back(Args&&... args)
    {
        push_back(VOK_FilePtr(std::forward<Args>(args)...));
    }

    // Every record of store, in order.
    static VOK_FileList ofStore(const std::shared_ptr<VOK_FileStore>& store);

    // What makes two lists the same records in the same order: the stores they hold (the
    // first names records by index) and the handles.
    const std::vector<std::shared_ptr<VOK_FileStore>>& stores() const { return m_stores; }
    // A handle below LooseHandle is a record's index in the first store; from LooseHandle on,
    // an index into looseRecords() plus LooseHandle; EmptyHandle an empty slot.
    static constexpr std::uint32_t LooseHandle = 0x80000000u;
    static constexpr std::uint32_t EmptyHandle = 0xffffffffu;
    const std::vector<std::uint32_t>& handles() const;
    // The handles as they are now, kept as they are: the list makes its own before it changes.
    std::shared_ptr<const std::vector<std::uint32_t>> sharedHandles() const;
    const std::vector<VOK_File*>& looseRecords() const { return m_loose; }
    // Identifies the handles' storage (changes when the list is replaced or changes; copies
    // share it until then).
    const void* data() const { return m_data; }

    friend bool operator==(const VOK_FileList& a, const VOK_FileList& b);

private:
    static constexpr std::uint32_t Loose = LooseHandle;
    static constexpr std::uint32_t Empty = EmptyHandle;
    using Items = std::vector<std::uint32_t>;
    // The handles; shared is set once a copy shares them, after which they never change.
    struct Handles
    {
        Items items;
        std::atomic<bool> shared{false};
    };
    std::uint32_t handleOf(VOK_File* record, const std::shared_ptr<VOK_FileStore>* share);
    void set(std::size_t i, const VOK_FilePtr& record);
    // The handles to change: the list's own, made when a copy shares them.
    Items& edit();
    // After the handles changed.
    void edited();
    void shareWith(const VOK_FileList& other);

    std::vector<std::shared_ptr<VOK_FileStore>> m_stores; // m_stores[0]: the first store
    VOK_File* m_base = nullptr;                           // its records
    std::shared_ptr<Handles> m_handles;
    const std::uint32_t* m_data = nullptr; // m_handles->items, as read by operator[]
    std::size_t m_size = 0;
    std::vector<VOK_File*> m_loose;
};
