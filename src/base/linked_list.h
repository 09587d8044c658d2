#pragma once

// Frees the records after `first` in a list linked through `next`, one at a
// time, so a long list cannot exhaust the stack the way a recursive chain of
// destructors would.
template <typename T>
void free_rest_of_list(T& first) {
    T* rest = first.next;
    first.next = nullptr;
    while (rest) {
        T* after = rest->next;
        rest->next = nullptr;
        delete rest;
        rest = after;
    }
}
