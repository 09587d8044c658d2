/*
 * Turns game events into English sentences and writes them to the current text panel. The report
 * functions fill a template through msg_format, which reduces subject and object to one actor each
 * and leaves the word forms to the grammar helpers. Printed text then passes through msg_print to
 * the panel, and doing so marks the command prompt as gone. The prompt functions write to the
 * panel directly and keep that mark themselves.
 */
#include "text/message.h"

#include <cstdarg>
#include <string>

#include "creature/creature.h"
#include "display/text_panel.h"
#include "text/grammar.h"
#include "world/item.h"

namespace {

// Messages can be printed before the game places its panels; they then go to the log.
TextPanel* g_target_panel = &g_msg_panel;
// True from the moment "> " is written until other text or a question follows it.
bool g_prompt_shown = false;

const char* const NO_NOUN = "no tea";

// One actor of a report, reduced to the first form that was given.
struct Actor {
    const Creature* creature = nullptr;
    const Item* item = nullptr;
    const char* text = nullptr;
};

// A creature wins over an item, and an item over text. At most one field is set, which the tests
// on an Actor rely on.
Actor make_actor(const Creature* creature, const Item* item, const char* text) {
    Actor actor;
    if (creature)
        actor.creature = creature;
    else if (item)
        actor.item = item;
    else
        actor.text = text;
    return actor;
}

TextBuffer actor_noun(const Actor& actor) {
    if (actor.creature) return creature_name(actor.creature);
    if (actor.item) return item_name(actor.item, false);
    if (actor.text) return TextBuffer(actor.text);
    return TextBuffer::literal(NO_NOUN);
}

int actor_person(const Actor& actor) {
    if (actor.creature) return creature_person(actor.creature);
    // A plural text such as "rocks" counts as "they", so that "<be>" gives "are" and not "is".
    if (actor.text && grammar_is_plural(actor.text)) return PERSON_THEY;
    return PERSON_IT;
}

// Compares identity, not names. Both sides must be set, so two actors given as text, or not given,
// never match.
bool same_actor(const Actor& a, const Actor& b) {
    return (a.creature && a.creature == b.creature) || (a.item && a.item == b.item);
}

void append_noun_phrase(std::string& out, const Actor& actor, bool with_article) {
    TextBuffer noun = actor_noun(actor);
    if (with_article) out += grammar_article(noun.text());
    out += noun.text();
}

// An actor that acts on itself is named by a reflexive such as "himself" in place of its noun.
void append_object(std::string& out, const Actor& subject, const Actor& object, bool with_article) {
    if (same_actor(subject, object))
        out += grammar_reflexive(actor_person(object));
    else
        append_noun_phrase(out, object, with_article);
}

// Appends the conjugated verb of the tag that opens at `tag` ('<') and returns where reading goes on.
const char* append_verb_tag(std::string& out, const char* tag, int person) {
    const char* start = tag + 1;
    const char* end = start;
    while (*end && *end != '>') ++end;
    const std::string verb(start, end);
    out += grammar_conjugate(verb.c_str(), person, false).text();
    // A tag without '>' runs to the end of the template; returning the terminator itself then ends
    // the caller's loop.
    return *end ? end + 1 : end;
}

void print_to_panel(const char* text) {
    g_target_panel->write(text);
    g_prompt_shown = false;
}

}  // namespace

// Subject text "rat", object text "wall" and the template "%S <hit> %O." give "A rat hits a wall."
// and two blanks. The subject's person governs the verbs and the possessive of "%r".
TextBuffer msg_format(const char* fmt, const Creature* subject, const Item* subject_item, const char* subject_text,
                      const char* verb, const Creature* object, const Item* object_item, const char* object_text) {
    const Actor who = make_actor(subject, subject_item, subject_text);
    const Actor whom = make_actor(object, object_item, object_text);
    const int person = actor_person(who);
    // Built outside TextBuffer, whose appends grow it to the exact size each time.
    std::string out;
    const char* p = fmt ? fmt : "";
    while (*p) {
        if (*p == '<') {
            p = append_verb_tag(out, p, person);
            continue;
        }
        if (*p != '%') {
            out += *p++;
            continue;
        }
        const char code = p[1];
        // A lone '%' at the very end is dropped; stepping over two characters would pass the
        // terminator.
        if (!code) break;
        switch (code) {
            case 'S':
                append_noun_phrase(out, who, true);
                break;
            case 'O':
                append_object(out, who, whom, true);
                break;
            case 'o':
                append_object(out, who, whom, false);
                break;
            case 'r':
                out += grammar_possessive(person);
                break;
            case 'v':
                // The verb comes from the argument here, where a "<...>" tag carries its own.
                if (verb) out += grammar_conjugate(verb, person, false).text();
                break;
            case '%':
                out += '%';
                break;
            case '<':
                out += '<';
                break;
            // An unknown code prints nothing, and both its characters are skipped.
            default:
                break;
        }
        p += 2;
    }
    // The blanks set off the next message. As the text now ends in a blank, msg_print does not add
    // them a second time.
    if (!out.empty() && grammar_is_sentence_end(out.back())) out += "  ";
    return grammar_capitalise_sentences(out.c_str());
}

void msg_report(const char* fmt, const Creature* who) {
    msg_print_buffer(msg_format(fmt, who, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

void msg_report_item(const char* fmt, const Item* item) {
    msg_print_buffer(msg_format(fmt, nullptr, item, nullptr, nullptr, nullptr, nullptr, nullptr));
}

void msg_report_creature(const char* fmt, const Creature* who, const Creature* whom) {
    msg_print_buffer(msg_format(fmt, who, nullptr, nullptr, nullptr, whom, nullptr, nullptr));
}

void msg_report_object(const char* fmt, const Creature* who, const Item* item) {
    msg_print_buffer(msg_format(fmt, who, nullptr, nullptr, nullptr, nullptr, item, nullptr));
}

void msg_report_verb(const char* fmt, const Creature* who, const char* verb, const Creature* whom) {
    msg_print_buffer(msg_format(fmt, who, nullptr, nullptr, verb, whom, nullptr, nullptr));
}

// The noun is passed as the object, so the template reaches it with "%O" or "%o".
void msg_report_text(const char* fmt, const Creature* who, const char* noun) {
    msg_print_buffer(msg_format(fmt, who, nullptr, nullptr, nullptr, nullptr, nullptr, noun));
}

void msg_print(const char* text) {
    if (!text) text = "";
    TextBuffer finished(text);
    if (finished.non_empty() && grammar_is_sentence_end(finished.char_from_end(0))) {
        finished.append("  ");
    }
    print_to_panel(finished.text());
}

void msg_print_buffer(const TextBuffer& text) {
    msg_print(text.text());
}

// A '%' in `fmt` is read as a conversion, so ready-made text belongs in msg_print.
void msg_printf(const char* fmt, ...) {
    TextBuffer text;
    va_list args;
    va_start(args, fmt);
    text.vformat(fmt, args);
    va_end(args);
    msg_print_buffer(text);
}

void msg_prompt() {
    if (g_prompt_shown) return;
    g_prompt_shown = true;
    // Starts a new line only when the cursor's row already holds text, which avoids an empty line
    // above the prompt.
    if (g_target_panel->line(g_target_panel->cursor_row())[0] != '\0') g_target_panel->newline();
    // Written straight to the panel, because print_to_panel would clear the mark just set.
    g_target_panel->write("> ");
}

void msg_ask(const char* prompt, char* buffer, int max_length) {
    g_target_panel->prompt(prompt ? prompt : "", buffer, max_length);
    // The answer ended the prompt's line, so the next command prompt must be written again.
    g_prompt_shown = false;
}

void msg_draw() {
    g_target_panel->draw();
}

// Null brings back the default panel, so the target is never null. The pointer is only borrowed,
// and the panel must outlive its use here.
void msg_set_panel(TextPanel* panel) {
    g_target_panel = panel ? panel : &g_msg_panel;
}

TextPanel* msg_panel() {
    return g_target_panel;
}
