#pragma once
#include <cstdarg>

// One string type for the whole program: a handle to a shared, reference-counted,
// copy-on-write body that may borrow a literal without copying it.
class TextBuffer {
public:
    TextBuffer() = default;
    TextBuffer(const char* s) { assign(s); }
    TextBuffer(const TextBuffer& other);
    TextBuffer& operator=(const TextBuffer& other);
    ~TextBuffer() { release(); }

    static TextBuffer literal(const char* s) {
        TextBuffer t;
        t.assign_literal(s);
        return t;
    }

    void assign(const char* s);
    void adopt(char* s);
    void assign_literal(const char* s);
    void reset_capacity(int n);

    const char* c_str() const { return body_ ? body_->data : nullptr; }
    // Never null: for callers that print or compare.
    const char* text() const { return body_ ? body_->data : ""; }
    int length() const;
    bool non_empty() const { return body_ && body_->data[0] != '\0'; }
    char char_from_end(int n) const;
    bool has_extension(const char* ext) const;
    bool equals(const char* s) const;

    void make_unique();
    void reserve(int n);
    void append(const char* s);
    void append(const TextBuffer& s) { append(s.c_str()); }
    void append_char(char c);
    void clear();
    int format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    int vformat(const char* fmt, va_list args);
    void sanitize_filename();
    bool strip_extension();
    char* writable_data();

    // Introspection for tests of the sharing rules.
    int refcount() const { return body_ ? body_->refcount : 0; }
    int capacity() const { return body_ ? body_->capacity : 0; }

private:
    struct TextBody {
        int refcount;
        char* data;
        int capacity;  // -1: data is borrowed and never written or freed
        int length;    // -1: not yet computed
    };
    void release();
    bool points_into(const char* s) const;
    TextBody* body_ = nullptr;
};

TextBuffer text_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
