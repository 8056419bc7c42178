// The hash table and the linked list, including their internal checks.
#include <cstdlib>
#include <new>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "foundation/containers.h"

// Counts this program's allocations while `counting` is set, to show that
// a lookup allocates nothing: names are looked up every frame. Kept out of
// line: inlined into a delete, the compiler takes the free for a mismatch
// with new and warns.
namespace {
bool counting = false;
int allocations = 0;
}  // namespace

// Replacing the global operator serves the whole program, the test framework included, so the
// count means something only if nothing but the code under test runs while `counting` is set.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    if (counting) allocations++;
    // malloc(0) may return null, which would be taken here for exhausted memory, so an empty
    // request asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
// The compiler may pick this sized form when it knows the object's size; both forms must free,
// since the memory came from malloc.
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

std::vector<int> contents(const linked_list<int>& list)
{
    std::vector<int> values;
    for (list_elem<int>* e = list.head; e != nullptr; e = e->next) values.push_back(e->data);
    // Walk back as well, so a broken prev link shows.
    std::vector<int> backwards;
    // Inserting at the front turns the tail-to-head walk back into head-to-tail order, so the two
    // vectors can be compared directly.
    for (list_elem<int>* e = list.tail; e != nullptr; e = e->prev) backwards.insert(backwards.begin(), e->data);
    EXPECT_EQ(values, backwards);
    EXPECT_EQ(static_cast<int>(values.size()), list.count);
    return values;
}

TEST(LinkedList, InsertAfterNullPutsAtTheFront)
{
    linked_list<int> list;
    list_elem<int>* first = list_insert_after(&list, nullptr, 1);
    EXPECT_EQ(list.head, first);
    EXPECT_EQ(list.tail, first);
    list_insert_after(&list, nullptr, 0);
    // `first` holds 1 and is the tail again at this point, so inserting after it has to move the
    // tail; otherwise the append of 3 would link in at the wrong place.
    list_insert_after(&list, first, 2);
    list_append(&list, 3);
    EXPECT_EQ(contents(list), (std::vector<int>{0, 1, 2, 3}));
}

TEST(LinkedList, DeletingMovesHeadAndTail)
{
    linked_list<int> list;
    list_elem<int>* a = list_append(&list, 1);
    list_append(&list, 2);
    list_elem<int>* c = list_append(&list, 3);
    EXPECT_EQ(list_delete(&list, a), 1);
    EXPECT_EQ(list_delete(&list, c), 3);
    EXPECT_EQ(contents(list), (std::vector<int>{2}));
    EXPECT_EQ(list_delete(&list, list_head(&list)), 2);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(list.count, 0);
}

TEST(LinkedList, MisuseIsAnInternalCheck)
{
    linked_list<int> list;
    list_elem<int>* none = nullptr;
    EXPECT_DEATH(list_next(none), "node is null");
    EXPECT_DEATH(list_prev(none), "node is null");
    EXPECT_DEATH(list_data(none), "node is null");
    // The cast gives template deduction a list type, which a bare nullptr could not.
    EXPECT_DEATH(list_insert_after(static_cast<linked_list<int>*>(nullptr), none, 1), "llist is null");
    EXPECT_DEATH(list_delete(&list, none), "node is null");
}

TEST(HashTable, AddFindRemove)
{
    hash_table<int> table;
    hash_add(table, "herring", 3);
    int value = 0;
    EXPECT_TRUE(hash_find(table, "herring"));
    EXPECT_TRUE(hash_find(table, "herring", &value));
    EXPECT_EQ(value, 3);
    // Keys are case-sensitive, and a failed lookup leaves the caller's value alone: it still holds
    // the 3 from before.
    EXPECT_FALSE(hash_find(table, "Herring", &value));
    EXPECT_EQ(value, 3);

    EXPECT_TRUE(hash_remove(table, "herring", &value));
    EXPECT_FALSE(hash_find(table, "herring"));
    EXPECT_FALSE(hash_remove(table, "herring"));
    // Adding the name again succeeds only if removal really took the entry out, because a
    // duplicate key aborts.
    hash_add(table, "herring", 4);
    EXPECT_EQ(*hash_get(table, "herring"), 4);
}

TEST(HashTable, LookingUpALongNameAllocatesNothing)
{
    // Longer than any string keeps without allocating.
    const std::string name = ":kiv:body:left_shoulder_frame:shoulder";
    hash_table<int> table;
    hash_add(table, name, 7);
    const hash_table<int>& constant = table;
    // Reset only after the table is filled, since building the name and the entry may allocate.
    allocations = 0;
    counting = true;
    // The results are gathered in one bool and checked after counting stops, so allocations by the
    // test macros cannot be counted. The terms cover a std::string, a C string on a const table, a
    // string_view and a miss.
    const bool found = hash_get(table, name) != nullptr && hash_get(constant, name.c_str()) != nullptr &&
                       hash_find(table, std::string_view(name)) && !hash_find(table, "no such long name at all here");
    counting = false;
    EXPECT_TRUE(found);
    EXPECT_EQ(allocations, 0);
}

TEST(HashTable, DuplicateKeyIsAnInternalCheck)
{
    hash_table<int> table;
    hash_add(table, "ice", 1);
    EXPECT_DEATH(hash_add(table, "ice", 2), "Hash entry already in table");
}

TEST(HashTable, WalkVisitsEveryEntryOnce)
{
    hash_table<int> table;
    auto empty = hash_iter_begin(table);
    EXPECT_FALSE(hash_iter_next(empty, nullptr, nullptr));

    for (int i = 0; i < 50; i++) hash_add(table, "key" + std::to_string(i), i);
    auto it = hash_iter_begin(table);
    const std::string* key;
    int* data;
    std::set<int> seen;
    int steps = 0;
    // The set drops repeats while `steps` counts them: 50 in both means no entry was skipped or
    // visited twice.
    while (hash_iter_next(it, &key, &data)) {
        EXPECT_EQ(*key, "key" + std::to_string(*data));
        seen.insert(*data);
        steps++;
    }
    EXPECT_EQ(steps, 50);
    EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
