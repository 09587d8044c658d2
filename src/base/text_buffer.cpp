/*
 * Holds text in heap bodies that several handles can share by counting references, so copying a
 * handle copies no characters. Calls that replace the text drop this handle's body and, unless
 * given null, install a new one with a count of 1. The calls append, reserve, clear,
 * sanitize_filename and strip_extension go through make_unique first, so other holders keep their
 * text. A length of -1 makes length() measure again, so code that changes the characters in place
 * has to set it.
 */
#include "base/text_buffer.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

TextBuffer::TextBuffer(const TextBuffer& other) : body_(other.body_) {
    if (body_) body_->refcount++;
}

TextBuffer& TextBuffer::operator=(const TextBuffer& other) {  // NOLINT(bugprone-unhandled-self-assignment)
    // Taken before release, which clears other.body_ when other is this buffer.
    TextBody* incoming = other.body_;
    if (incoming) incoming->refcount++;
    release();
    body_ = incoming;
    return *this;
}

void TextBuffer::release() {
    if (!body_) return;
    if (--body_->refcount <= 0) {
        // Borrowed characters, marked by capacity -1, are not this class's to free, so only the
        // body record goes.
        if (body_->capacity >= 0) delete[] body_->data;
        delete body_;
    }
    body_ = nullptr;
}

void TextBuffer::assign(const char* s) {
    if (!s) {
        release();
        return;
    }
    size_t n = strlen(s) + 1;
    // The copy is finished before release, so s may point into this buffer's own text.
    char* copy = new char[n];
    memcpy(copy, s, n);
    release();
    body_ = new TextBody{1, copy, static_cast<int>(n), -1};
}

// Takes ownership of s, which must come from new[] because release frees it with delete[]. It must
// not be this buffer's own text, since the old body goes first.
void TextBuffer::adopt(char* s) {
    release();
    if (!s) return;
    body_ = new TextBody{1, s, static_cast<int>(strlen(s) + 1), -1};
}

void TextBuffer::assign_literal(const char* s) {
    release();
    if (!s) return;
    // Nothing is copied, so s must outlive every handle that shares this body.
    body_ = new TextBody{1, const_cast<char*>(s), -1, -1};
}

void TextBuffer::reset_capacity(int n) {
    release();
    if (n < 1) n = 1;
    char* data = new char[n];
    data[0] = '\0';
    body_ = new TextBody{1, data, n, -1};
}

int TextBuffer::length() const {
    if (!body_) return 0;
    if (body_->length < 0) body_->length = static_cast<int>(strlen(body_->data));
    return body_->length;
}

// For "abc", n of 0 gives 'c', 2 gives 'a' and 3 gives 0.
char TextBuffer::char_from_end(int n) const {
    int len = length();
    if (n < 0 || n >= len) return 0;
    return body_->data[len - 1 - n];
}

bool TextBuffer::has_extension(const char* ext) const {
    if (!body_) return false;
    const char* dot = strrchr(body_->data, '.');
    if (!dot) return false;
    return strcasecmp(dot + 1, ext) == 0;
}

bool TextBuffer::equals(const char* s) const {
    return strcmp(text(), s ? s : "") == 0;
}

void TextBuffer::make_unique() {
    if (!body_) {
        reset_capacity(50);
        return;
    }
    if (body_->refcount > 1 || body_->capacity < 0) {
        int len = length();
        // A borrowed five-character text gets a block of 6 bytes, while a shared owned one keeps
        // its capacity.
        int cap = body_->capacity < 0 ? len + 1 : body_->capacity;
        if (cap < len + 1) cap = len + 1;
        char* copy = new char[cap];
        memcpy(copy, body_->data, len + 1);
        release();
        body_ = new TextBody{1, copy, cap, len};
    }
}

void TextBuffer::reserve(int n) {
    make_unique();
    int len = length();
    // n counts the terminator and is raised when too small, so the text is never cut short.
    if (n < len + 1) n = len + 1;
    if (n >= body_->capacity) {
        char* bigger = new char[n];
        memcpy(bigger, body_->data, len + 1);
        delete[] body_->data;
        body_->data = bigger;
        body_->capacity = n;
    }
}

void TextBuffer::append(const char* s) {
    if (!s) return;
    if (!body_) {
        assign(s);
        return;
    }
    // `s` may point into this very text, which reserve is about to free: holding
    // a second reference makes the change go to a fresh copy instead.
    TextBuffer keep;
    if (points_into(s)) keep = *this;
    make_unique();
    int len = length();
    int add = static_cast<int>(strlen(s));
    reserve(len + add + 1);
    memcpy(body_->data + len, s, add + 1);
    body_->length = -1;
}

bool TextBuffer::points_into(const char* s) const {
    if (!body_) return false;
    uintptr_t p = reinterpret_cast<uintptr_t>(s);
    uintptr_t begin = reinterpret_cast<uintptr_t>(body_->data);
    // The end is included because s may point at the terminator, an empty tail of this text.
    return p >= begin && p <= begin + static_cast<uintptr_t>(length());
}

void TextBuffer::append_char(char c) {
    char one[2] = {c, '\0'};
    append(one);
}

void TextBuffer::clear() {
    make_unique();
    body_->data[0] = '\0';
    body_->length = -1;
}

int TextBuffer::format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = vformat(fmt, args);
    va_end(args);
    return n;
}

int TextBuffer::vformat(const char* fmt, va_list args) {
    // The arguments may point into the old text; keep it alive until formatted.
    TextBuffer keep(*this);
    int size = 100;
    int produced = 0;
    for (;;) {
        reset_capacity(size);
        body_->data[size - 1] = '\0';
        va_list copy;
        va_copy(copy, args);
        produced = vsnprintf(body_->data, size, fmt, copy);
        va_end(copy);
        if (produced < 0) {
            if (body_->data[size - 1] == '\0') produced = static_cast<int>(strlen(body_->data));
            break;
        }
        if (produced <= size - 1) break;
        // A 250-character result fails at 100 and 200 bytes and fits at 400. Each try needs its
        // own va_copy because vsnprintf uses the arguments up.
        size *= 2;
    }
    body_->length = -1;
    return produced;
}

void TextBuffer::sanitize_filename() {
    if (!body_) return;
    make_unique();
    for (char* p = body_->data; *p; ++p)
        if (*p == '/' || *p == ':' || *p == '\\') *p = '_';
    body_->length = -1;
}

bool TextBuffer::strip_extension() {
    if (!body_ || !strrchr(body_->data, '.')) return false;
    // The dot is looked up again after this call, which may have moved the text to a new block.
    make_unique();
    *strrchr(body_->data, '.') = '\0';
    body_->length = -1;
    return true;
}

char* TextBuffer::writable_data() {
    if (!body_) return nullptr;
    body_->length = -1;
    return body_->data;
}

TextBuffer text_printf(const char* fmt, ...) {
    TextBuffer t;
    va_list args;
    va_start(args, fmt);
    t.vformat(fmt, args);
    va_end(args);
    return t;
}
