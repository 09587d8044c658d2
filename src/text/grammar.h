/*
 * Declares the helpers that put nouns, verbs and pronouns into the right English form, with the
 * person and phrase types they share.
 */
#pragma once
#include "base/text_buffer.h"

/* The values index the pronoun table's columns, so a new person needs a new column in each row at
   the same place. */
enum Person : int {
    PERSON_I,
    PERSON_YOU,
    PERSON_HE,
    PERSON_SHE,
    PERSON_IT,
    PERSON_WE,
    PERSON_YOU_PLURAL,
    PERSON_THEY_M,
    PERSON_THEY_F,
    PERSON_THEY,
    PERSON_COUNT
};

struct PhraseParts {
    TextBuffer prefix;
    TextBuffer head;
    TextBuffer suffix;
};

bool grammar_is_vowel(char c);
bool grammar_is_sentence_end(char c);
bool grammar_is_pronoun(const char* text);
PhraseParts grammar_split_phrase(const char* text);
bool grammar_is_plural_word(const char* word);
bool grammar_is_plural(const char* phrase);
/* Includes the trailing blank, or is empty when the phrase takes no article. */
const char* grammar_article(const char* phrase);
TextBuffer grammar_plural(const char* phrase);
TextBuffer grammar_count_phrase(const char* noun, int count, bool with_article);
TextBuffer grammar_conjugate(const char* verb, int person, bool past);
const char* grammar_possessive(int person);
const char* grammar_reflexive(int person);
TextBuffer grammar_capitalise_sentences(const char* text);
