// Message templates and the grammar engine on arbitrary templates and nouns.
#include <string>

#include "creature/creature.h"
#include "support.h"
#include "text/grammar.h"
#include "text/message.h"
#include "world/item.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_screen();
    std::string input(reinterpret_cast<const char*>(data), size);
    // The first NUL splits the input: "ab\0cd" gives template "ab" and noun "cd". Without one, the
    // whole input is the template and the noun falls back to "small rock".
    size_t cut = input.find('\0');
    std::string fmt = input.substr(0, cut);
    std::string noun = cut == std::string::npos ? std::string("small rock") : input.substr(cut + 1);
    noun = noun.substr(0, noun.find('\0'));

    // Static, so built on the first input and reused by every later one in the process.
    static Creature* child = creature_new(CREATURE_PRIMUS);
    static Creature* father = creature_new(CREATURE_YOU);
    static Item* rock = item_new(ITEM_SMALL_ROCK);
    // The three calls fill different argument slots and leave the rest null, so one template meets
    // both present and absent creatures, items and strings.
    msg_format(fmt.c_str(), father, nullptr, nullptr, noun.c_str(), child, nullptr, nullptr);
    msg_format(fmt.c_str(), nullptr, rock, nullptr, nullptr, nullptr, rock, nullptr);
    msg_format(fmt.c_str(), nullptr, nullptr, noun.c_str(), noun.c_str(), nullptr, nullptr, noun.c_str());

    grammar_split_phrase(noun.c_str());
    grammar_article(noun.c_str());
    grammar_plural(noun.c_str());
    // Size picks the count, 0 to 4, and the flag: 7 bytes give 2 and true.
    grammar_count_phrase(noun.c_str(), static_cast<int>(size % 5), size & 1);
    for (int person = 0; person < PERSON_COUNT; ++person) grammar_conjugate(noun.c_str(), person, person & 1);
    grammar_capitalise_sentences(fmt.c_str());
    return 0;
}
