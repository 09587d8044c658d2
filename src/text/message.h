#pragma once
#include "base/text_buffer.h"

struct Creature;
struct Item;
class TextPanel;

// Formats a template ("%S <push> %O.") for its actors; the first non-null form of
// each actor counts. Returns the finished, capitalised sentence without printing it.
TextBuffer msg_format(const char* fmt, const Creature* subject, const Item* subject_item, const char* subject_text,
                      const char* verb, const Creature* object, const Item* object_item, const char* object_text);

void msg_report(const char* fmt, const Creature* who);
void msg_report_item(const char* fmt, const Item* item);
void msg_report_creature(const char* fmt, const Creature* who, const Creature* whom);
void msg_report_object(const char* fmt, const Creature* who, const Item* item);
void msg_report_verb(const char* fmt, const Creature* who, const char* verb, const Creature* whom);
void msg_report_text(const char* fmt, const Creature* who, const char* noun);

void msg_print(const char* text);
void msg_print_buffer(const TextBuffer& text);
void msg_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void msg_prompt();
void msg_ask(const char* prompt, char* buffer, int max_length);
void msg_draw();
void msg_set_panel(TextPanel* panel);
TextPanel* msg_panel();
