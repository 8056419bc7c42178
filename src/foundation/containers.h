// The two containers every name space and ordered collection uses:
// hash_table, text keys to data, and linked_list, a doubly linked list.
// Neither owns what its data points to; misuse is an internal check.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "foundation/diag.h"

// ---------------------------------------------------------------- hash_table

// Hashes any text the same way, so that a lookup by string_view or char
// pointer finds its entry without first copying the key into a string:
// names longer than a string's inline buffer are looked up every frame.
struct text_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

template <class T>
class hash_table {
public:
    using map_type = std::unordered_map<std::string, T, text_hash, std::equal_to<>>;

    typename map_type::iterator begin() { return entries_.begin(); }
    typename map_type::iterator end() { return entries_.end(); }
    typename map_type::const_iterator begin() const { return entries_.begin(); }
    typename map_type::const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    map_type& entries() { return entries_; }
    const map_type& entries() const { return entries_; }

private:
    map_type entries_;
};

// Adds an entry; a key that is already present is an internal check.
template <class T, class U>
void hash_add(hash_table<T>& table, std::string_view key, U&& data)
{
    auto [it, added] = table.entries().try_emplace(std::string(key), std::forward<U>(data));
    (void)it;
    check_assertion(added, "Hash entry already in table");
}

// The stored data of a key, or nullptr.
template <class T>
T* hash_get(hash_table<T>& table, std::string_view key)
{
    auto it = table.entries().find(key);
    return it == table.end() ? nullptr : &it->second;
}

template <class T>
const T* hash_get(const hash_table<T>& table, std::string_view key)
{
    auto it = table.entries().find(key);
    return it == table.end() ? nullptr : &it->second;
}

// True and a copy of the data through `out` (when given) if the key is present.
template <class T>
bool hash_find(const hash_table<T>& table, std::string_view key, T* out = nullptr)
{
    const T* found = hash_get(table, key);
    if (found == nullptr) return false;
    if (out != nullptr) *out = *found;
    return true;
}

// Like hash_find, and removes the entry; the data is handed back, not freed.
template <class T>
bool hash_remove(hash_table<T>& table, std::string_view key, T* out = nullptr)
{
    auto it = table.entries().find(key);
    if (it == table.end()) return false;
    if (out != nullptr) *out = std::move(it->second);
    table.entries().erase(it);
    return true;
}

// A walk over a table, each entry once, in no particular order. The table
// must not change during the walk.
template <class T>
class hash_iterator {
public:
    explicit hash_iterator(hash_table<T>& table) : it_(table.begin()), end_(table.end()) {}

    bool next(const std::string** key, T** data)
    {
        if (it_ == end_) return false;
        if (key != nullptr) *key = &it_->first;
        if (data != nullptr) *data = &it_->second;
        ++it_;
        return true;
    }

private:
    typename hash_table<T>::map_type::iterator it_;
    typename hash_table<T>::map_type::iterator end_;
};

template <class T>
hash_iterator<T> hash_iter_begin(hash_table<T>& table)
{
    return hash_iterator<T>(table);
}

template <class T>
bool hash_iter_next(hash_iterator<T>& it, const std::string** key, std::type_identity_t<T>** data)
{
    return it.next(key, data);
}

// --------------------------------------------------------------- linked_list

template <class T>
struct list_elem {
    list_elem* next = nullptr;
    list_elem* prev = nullptr;
    T data;
};

template <class T>
struct linked_list {
    list_elem<T>* head = nullptr;
    list_elem<T>* tail = nullptr;
    int count = 0;

    linked_list() = default;
    linked_list(const linked_list&) = delete;
    linked_list& operator=(const linked_list&) = delete;
    linked_list(linked_list&& other) noexcept { swap(other); }
    linked_list& operator=(linked_list&& other) noexcept
    {
        if (this != &other) {
            clear();
            swap(other);
        }
        return *this;
    }
    ~linked_list() { clear(); }

    void clear()
    {
        while (head != nullptr) {
            list_elem<T>* next = head->next;
            delete head;
            head = next;
        }
        tail = nullptr;
        count = 0;
    }

    void swap(linked_list& other) noexcept
    {
        std::swap(head, other.head);
        std::swap(tail, other.tail);
        std::swap(count, other.count);
    }
};

template <class T>
list_elem<T>* list_head(const linked_list<T>* list)
{
    check_assertion(list != nullptr, "llist is null");
    return list->head;
}

template <class T>
list_elem<T>* list_tail(const linked_list<T>* list)
{
    check_assertion(list != nullptr, "llist is null");
    return list->tail;
}

template <class T>
list_elem<T>* list_next(const list_elem<T>* elem)
{
    check_assertion(elem != nullptr, "node is null");
    return elem->next;
}

template <class T>
list_elem<T>* list_prev(const list_elem<T>* elem)
{
    check_assertion(elem != nullptr, "node is null");
    return elem->prev;
}

template <class T>
T& list_data(list_elem<T>* elem)
{
    check_assertion(elem != nullptr, "node is null");
    return elem->data;
}

// Inserts after `elem`, or at the front when `elem` is null.
template <class T, class U>
list_elem<T>* list_insert_after(linked_list<T>* list, std::type_identity_t<list_elem<T>>* elem, U&& data)
{
    check_assertion(list != nullptr, "llist is null");
    auto* node = new list_elem<T>{nullptr, nullptr, T(std::forward<U>(data))};
    if (elem == nullptr) {
        node->next = list->head;
        if (list->head != nullptr) list->head->prev = node;
        list->head = node;
        if (list->tail == nullptr) list->tail = node;
    } else {
        node->prev = elem;
        node->next = elem->next;
        if (elem->next != nullptr) elem->next->prev = node;
        elem->next = node;
        if (list->tail == elem) list->tail = node;
    }
    list->count++;
    return node;
}

// Unlinks and frees the element and hands back its data.
template <class T>
T list_delete(linked_list<T>* list, list_elem<T>* elem)
{
    check_assertion(list != nullptr, "llist is null");
    check_assertion(elem != nullptr, "node is null");
    check_assertion(list->count > 0, "negative list size");

    if (elem->prev != nullptr) elem->prev->next = elem->next;
    else list->head = elem->next;
    if (elem->next != nullptr) elem->next->prev = elem->prev;
    else list->tail = elem->prev;

    T data = std::move(elem->data);
    delete elem;
    list->count--;
    return data;
}

template <class T, class U>
list_elem<T>* list_append(linked_list<T>* list, U&& data)
{
    return list_insert_after(list, list_tail(list), std::forward<U>(data));
}
