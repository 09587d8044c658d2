// The text database reader on arbitrary bytes, then lookups of every key the
// game asks for and of a key taken from the input.
#include <cstring>
#include <string>

#include "support.h"
#include "text/text_db.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* f = stream_of(data, size);
    text_load_stream(f);
    std::fclose(f);
    static const char* const KEYS[] = {"welcome::You", "welcomeback::You", "game::help", "game::about", "game::victory",
                                       "game::lose",   "mob::Primus",      "exit::You",  "fire::You"};
    for (const char* key : KEYS) {
        TextBuffer body = text_get(key);
        if (!body.c_str()) __builtin_trap();
    }
    std::string first(reinterpret_cast<const char*>(data),
                      strnlen(reinterpret_cast<const char*>(data), size < 64 ? size : 64));
    text_get(first.c_str());
    text_get2(first.c_str(), "You");
    text_free();
    return 0;
}
