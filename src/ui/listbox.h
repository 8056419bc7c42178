// The list box: one item of a list at a time in a one-line framed box,
// with an up and a down arrow at its right that step to the previous and
// the next item. It walks a linked_list that belongs to someone else and
// asks a label function for the text of an item. Clicking the box itself
// does nothing; the arrows (and the screens' keys through
// listbox_goto_next_item and listbox_goto_prev_item) change the item and
// call the change callback. Every operation on a null list box is the
// internal check "listbox is NULL".
//
//     listbox* lb = listbox_create({0, 0}, 460, 44, "listbox_item",
//                                  listbox_items_of<race_data, race_label>(&cup.races));
//     listbox_set_current_item(lb, selected);
//     listbox_set_item_change_callback(lb, on_change, nullptr);
//     listbox_set_visible(lb, true);
#pragma once

#include <string_view>

#include "foundation/containers.h"
#include "ui/button.h"

// A list seen through its elements, whatever their type: the list box
// keeps elements as opaque pointers and walks them with these functions.
struct listbox_items {
    const void* list = nullptr;
    const void* (*head)(const void* list) = nullptr;
    const void* (*tail)(const void* list) = nullptr;
    const void* (*next)(const void* elem) = nullptr;
    const void* (*prev)(const void* elem) = nullptr;
    std::string_view (*label)(const void* elem) = nullptr;
};

// The items of a linked_list<T>, labelled by Label(data).
template <class T, std::string_view (*Label)(const T&)>
listbox_items listbox_items_of(const linked_list<T>* list)
{
    using elem = list_elem<T>;
    listbox_items items;
    items.list = list;
    items.head = [](const void* l) -> const void* { return static_cast<const linked_list<T>*>(l)->head; };
    items.tail = [](const void* l) -> const void* { return static_cast<const linked_list<T>*>(l)->tail; };
    items.next = [](const void* e) -> const void* { return static_cast<const elem*>(e)->next; };
    items.prev = [](const void* e) -> const void* { return static_cast<const elem*>(e)->prev; };
    items.label = [](const void* e) { return Label(static_cast<const elem*>(e)->data); };
    return items;
}

struct listbox;
using listbox_change_callback = void (*)(listbox* lb, void* data);

struct listbox {
    point2 position;
    double width = 0, height = 0;   // arrows included
    double arrow_width = 36;
    double border_width = 4;
    double text_pad = 8;
    double arrow_vert_separation = 4;
    std::string font;
    colour4 border_colour;
    colour4 background_colour;
    button* up_button = nullptr;    // owned
    button* down_button = nullptr;  // owned
    listbox_change_callback item_change_callback = nullptr;
    void* item_change_data = nullptr;
    listbox_items items;
    const void* cur_item = nullptr; // an element of the list, or none
    bool visible = false;
    bool active = false;
};

listbox* listbox_create(const point2& position, double width, double height, const char* font,
                        const listbox_items& items);
void listbox_delete(listbox* lb);

void listbox_set_item_change_callback(listbox* lb, listbox_change_callback callback, void* data);
// A new list: the current item becomes its first element.
void listbox_set_item_list(listbox* lb, const listbox_items& items);
const void* listbox_get_current_item(const listbox* lb);
// The current item as an element of a linked_list<T>.
template <class T>
list_elem<T>* listbox_current(const listbox* lb)
{
    return const_cast<list_elem<T>*>(static_cast<const list_elem<T>*>(listbox_get_current_item(lb)));
}
// No callback and no redraw request.
void listbox_set_current_item(listbox* lb, const void* item);
// 0 at the last (first) item; otherwise a click on the down (up) arrow,
// which does nothing while that arrow is disabled or inactive, and 1.
int listbox_goto_next_item(listbox* lb);
int listbox_goto_prev_item(listbox* lb);
void listbox_set_position(listbox* lb, const point2& position);
double listbox_get_width(const listbox* lb);
double listbox_get_height(const listbox* lb);
void listbox_set_visible(listbox* lb, bool visible);
bool listbox_is_visible(const listbox* lb);
void listbox_set_active(listbox* lb, bool active);
bool listbox_is_active(const listbox* lb);
void listbox_draw(listbox* lb);

// The texture regions of the arrow looks in "listbox_arrows" (also those of
// "textarea_arrows"): set on a pair of 27 x 15 arrow buttons.
void set_arrow_button_looks(button* up, button* down, const char* binding);
