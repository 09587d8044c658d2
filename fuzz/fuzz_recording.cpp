// The recording reader on arbitrary bytes; a recording it accepts must write
// out as a text that reads back to the same text.
#include <string>

#include "persist/recording_file.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    Recording recording;
    std::string error;
    if (!recording_parse(input, &recording, &error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    const std::string text = recording_text(recording);
    Recording again;
    if (!recording_parse(text, &again, &error) || recording_text(again) != text) __builtin_trap();
    return 0;
}
