/*
 * Builds small pieces of English: articles, plurals, verb forms, pronouns and sentence capitals.
 * Noun work starts by splitting a phrase into prefix, head and suffix, because only the head word
 * decides the number and takes the plural ending; the phrase is then put together again around the
 * new head. Verbs and pronouns depend on a Person value, which is also a column of the pronoun
 * table. The one state kept between calls is a small store of recent article answers.
 */
#include "text/grammar.h"

#include <cstring>
#include <string>

namespace {

// Each kind is a row of PRONOUN_TABLE, so the two must keep the same order.
enum PronounKind { PRONOUN_BE_PRESENT, PRONOUN_BE_PAST, PRONOUN_POSSESSIVE, PRONOUN_REFLEXIVE, PRONOUN_KIND_COUNT };

// Columns follow the order of Person: row PRONOUN_POSSESSIVE, column PERSON_SHE (3) gives "her".
const char* const PRONOUN_TABLE[PRONOUN_KIND_COUNT][PERSON_COUNT] = {
    {"am", "are", "is", "is", "is", "are", "are", "are", "are", "are"},
    {"was", "were", "was", "was", "was", "were", "were", "were", "were", "were"},
    {"my", "your", "his", "her", "its", "our", "your", "their", "their", "their"},
    {"myself", "yourself", "himself", "herself", "itself", "ourselves", "yourselves", "themselves", "themselves",
     "themselves"},
};

// An unknown person is a programming error; speak of it as a thing rather than read past the table.
const char* pronoun(PronounKind kind, int person) {
    if (person < 0 || person >= PERSON_COUNT) person = PERSON_IT;
    return PRONOUN_TABLE[kind][person];
}

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_third_singular(int person) {
    return person == PERSON_HE || person == PERSON_SHE || person == PERSON_IT;
}

bool ends_with(const char* text, const char* tail) {
    size_t n = strlen(text);
    size_t m = strlen(tail);
    // The length test comes first, or text + n - m could point before the start of a short text.
    return n >= m && strcmp(text + n - m, tail) == 0;
}

// Copies the characters from `from` up to but not including `to`; the caller keeps both within the
// text.
TextBuffer slice(const char* text, int from, int to) {
    TextBuffer out("");
    for (int i = from; i < to; ++i) out.append_char(text[i]);
    return out;
}

// Ends in "y" after a vowel ("day", "play"); the caller has checked the final "y".
bool y_after_vowel(const char* word) {
    size_t n = strlen(word);
    return n >= 2 && grammar_is_vowel(word[n - 2]);
}

// Keeps the first `head_keep` characters of the head, adds the ending, and puts back the blanks
// the split dropped. For "large mouse" with 1 kept and "ice" added, the result is "large mice".
TextBuffer rebuild_phrase(const PhraseParts& parts, const char* head, int head_keep, const char* ending) {
    TextBuffer out("");
    if (parts.prefix.non_empty()) {
        out.append(parts.prefix);
        out.append(" ");
    }
    out.append(slice(head, 0, head_keep));
    out.append(ending);
    if (parts.suffix.non_empty()) {
        out.append(" ");
        out.append(parts.suffix);
    }
    return out;
}

bool has_capitalised_word(const char* text) {
    bool word_start = true;
    for (const char* p = text; *p; ++p) {
        if (*p == ' ') {
            word_start = true;
            continue;
        }
        if (word_start && *p >= 'A' && *p <= 'Z') return true;
        word_start = false;
    }
    return false;
}

const char* last_word(const char* text) {
    const char* blank = strrchr(text, ' ');
    return blank ? blank + 1 : text;
}

// "be" and "have" are irregular and are settled first. For the others only the third person
// singular changes: "go" gives "goes", "carry" gives "carries", "play" gives "plays".
TextBuffer conjugate_word(const char* verb, int person, bool past) {
    if (strcmp(verb, "be") == 0) return TextBuffer(pronoun(past ? PRONOUN_BE_PAST : PRONOUN_BE_PRESENT, person));
    if (strcmp(verb, "have") == 0) return TextBuffer(past ? "had" : is_third_singular(person) ? "has" : "have");
    TextBuffer out(verb);
    if (past || !is_third_singular(person)) return out;
    if (ends_with(verb, "s") || ends_with(verb, "sh") || ends_with(verb, "ch") || ends_with(verb, "o") ||
        ends_with(verb, "x") || ends_with(verb, "z")) {
        out.append("es");
    } else if (ends_with(verb, "y") && !y_after_vowel(verb)) {
        out = slice(verb, 0, static_cast<int>(strlen(verb)) - 1);
        out.append("ies");
    } else {
        out.append("s");
    }
    return out;
}

}  // namespace

bool grammar_is_vowel(char c) {
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}

// A double quote counts too, so speech that ends in a quote is treated as finished, and a letter
// after an opening quote gets a capital.
bool grammar_is_sentence_end(char c) {
    return c == '!' || c == '"' || c == '.' || c == '?';
}

bool grammar_is_pronoun(const char* text) {
    static const char* const PRONOUNS[] = {"I", "you", "he", "she", "it", "they", "we"};
    if (!text) return false;
    for (const char* p : PRONOUNS)
        if (strcmp(text, p) == 0) return true;
    return false;
}

// The head is the last word before the separator, and the suffix keeps the separator's own word.
// In "large piece of cheese" the separator is at 11, which gives prefix "large", head "piece" and
// suffix "of cheese". " of " is looked for in the whole text before " to ", and " to " before "
// named ", wherever they stand. Null is taken as empty.
PhraseParts grammar_split_phrase(const char* text) {
    PhraseParts parts;
    if (!text) text = "";
    const int length = static_cast<int>(strlen(text));
    const char* separator = strstr(text, " of ");
    if (!separator) separator = strstr(text, " to ");
    if (!separator) separator = strstr(text, " named ");

    int head_end = length;
    if (separator) {
        // With nothing before the separator there is no head word to find, so the whole text
        // serves as the head.
        if (separator == text) {
            parts.head = TextBuffer(text);
            return parts;
        }
        head_end = static_cast<int>(separator - text);
        parts.suffix = TextBuffer(text + head_end + 1);
    } else {
        // Without a separator, a tail that holds no letters becomes the suffix, so a plural ending
        // lands on the word: "lamp (3)" splits into "lamp" and "(3)". `blank` ends as the leftmost
        // blank of that tail; a tail with no blank stays part of the head.
        int blank = -1;
        int i = length;
        while (i > 0 && !is_letter(text[i - 1])) {
            if (text[i - 1] == ' ') blank = i - 1;
            --i;
        }
        if (blank >= 0) {
            head_end = blank;
            parts.suffix = TextBuffer(text + blank + 1);
        }
    }
    int head_start = head_end;
    while (head_start > 0 && text[head_start - 1] != ' ') --head_start;
    parts.head = slice(text, head_start, head_end);
    // Stops one short of the head to leave out the blank between them, which rebuild_phrase adds
    // again.
    if (head_start > 0) parts.prefix = slice(text, 0, head_start - 1);
    return parts;
}

bool grammar_is_plural_word(const char* word) {
    if (!word) return false;
    // "rocks" is plural but "glass" is not.
    if (ends_with(word, "s")) return !ends_with(word, "ss");
    if (ends_with(word, "men")) return true;
    return strcmp(word, "oxen") == 0 || strcmp(word, "children") == 0 || strcmp(word, "feet") == 0;
}

// Only the head counts, so "bag of rocks" is singular.
bool grammar_is_plural(const char* phrase) {
    return grammar_is_plural_word(grammar_split_phrase(phrase).head.text());
}

namespace {

// The article comes with its trailing blank, and "" means none, so callers can join it straight to
// the noun. The order matters: plurals, pronouns, certain mass nouns and names are ruled out
// before the first letter is looked at.
const char* find_article(const char* phrase) {
    if (grammar_is_plural(phrase) || grammar_is_pronoun(phrase)) return "";
    const char* last = last_word(phrase);
    if (strcmp(last, "water") == 0 || strcmp(last, "grass") == 0 || strcmp(last, "mud") == 0) return "";
    PhraseParts parts = grammar_split_phrase(phrase);
    // The suffix is left out of the test, so "cat named Tom" still takes "a ".
    if (has_capitalised_word(parts.prefix.text()) || has_capitalised_word(parts.head.text())) return "";
    switch (phrase[0]) {
        case 'a':
        case 'e':
        case 'i':
        case 'o':
            return strncmp(phrase, "euc", 3) == 0 ? "a " : "an ";
        case 'u':
            // Two consonants after the "u" call for "an": "umbrella" does, "unicorn" does not.
            // Testing for the terminator first keeps short phrases from being read past their end.
            if (phrase[1] && phrase[2] && !grammar_is_vowel(phrase[1]) && !grammar_is_vowel(phrase[2])) return "an ";
            return "a ";
        case 'h':
            return strncmp(phrase, "hono", 4) == 0 ? "an " : "a ";
        default:
            return "a ";
    }
}

// The same few things are named over and over (each rock the water takes is a
// "large rock"), and working out an article splits the phrase twice: the last
// few answers are kept, by the phrase's text.
struct KnownArticle {
    // The phrase is a copy, so the caller's buffer may change afterwards; a null `article` marks a
    // slot not yet used.
    std::string phrase;
    const char* article = nullptr;
};

constexpr int KNOWN_ARTICLES = 4;

}  // namespace

const char* grammar_article(const char* phrase) {
    if (!phrase) phrase = "";
    static KnownArticle known[KNOWN_ARTICLES];
    static int next = 0;
    for (const KnownArticle& k : known)
        if (k.article && k.phrase == phrase) return k.article;
    const char* article = find_article(phrase);
    known[next].phrase = phrase;
    known[next].article = article;
    // Slots are refilled in turn, oldest first. A pointer returned earlier stays good, since it is
    // to a string literal and not into the slot.
    next = (next + 1) % KNOWN_ARTICLES;
    return article;
}

// Irregular endings must be tried before the general ones. "house" is kept out of the "ouse" rule
// and ends as "houses"; "knife" keeps 3 letters and becomes "knives"; "woman" becomes "women". A
// phrase whose head is already plural comes back unchanged.
TextBuffer grammar_plural(const char* phrase) {
    if (!phrase) phrase = "";
    PhraseParts parts = grammar_split_phrase(phrase);
    const char* head = parts.head.text();
    const int n = static_cast<int>(strlen(head));
    if (grammar_is_plural_word(head)) return TextBuffer(phrase);
    if (ends_with(head, "ouse") && !ends_with(head, "house")) return rebuild_phrase(parts, head, n - 4, "ice");
    if (ends_with(head, "child")) return rebuild_phrase(parts, head, n, "ren");
    if (ends_with(head, "man")) return rebuild_phrase(parts, head, n - 3, "men");
    if (ends_with(head, "ife")) return rebuild_phrase(parts, head, n - 2, "ves");
    if (strcmp(head, "ox") == 0) return rebuild_phrase(parts, head, n, "en");
    // Of the heads ending in "s", only those in "ss" get this far, as the others were taken for
    // plurals above.
    if (ends_with(head, "s") || ends_with(head, "sh") || ends_with(head, "ch"))
        return rebuild_phrase(parts, head, n, "es");
    if (ends_with(head, "o") || ends_with(head, "x") || ends_with(head, "z"))
        return rebuild_phrase(parts, head, n, "es");
    if (ends_with(head, "y") && y_after_vowel(head)) return rebuild_phrase(parts, head, n, "s");
    if (ends_with(head, "y")) return rebuild_phrase(parts, head, n - 1, "ies");
    return rebuild_phrase(parts, head, n, "s");
}

// With "rock", 0 gives "no rocks", 3 gives "3 rocks", and 1 gives "a rock" or just "rock".
TextBuffer grammar_count_phrase(const char* noun, int count, bool with_article) {
    if (!noun) noun = "";
    if (count == 0) return text_printf("no %s", grammar_plural(noun).text());
    if (count != 1) return text_printf("%d %s", count, grammar_plural(noun).text());
    if (!with_article) return TextBuffer(noun);
    return text_printf("%s%s", grammar_article(noun), noun);
}

TextBuffer grammar_conjugate(const char* verb, int person, bool past) {
    if (!verb) verb = "";
    const char* blank = strchr(verb, ' ');
    if (!blank) return conjugate_word(verb, person, past);
    // Only the first word is conjugated; the rest is appended from its blank on, so "pick up"
    // gives "picks up".
    TextBuffer first = slice(verb, 0, static_cast<int>(blank - verb));
    TextBuffer out = conjugate_word(first.text(), person, past);
    out.append(blank);
    return out;
}

const char* grammar_possessive(int person) {
    return pronoun(PRONOUN_POSSESSIVE, person);
}

const char* grammar_reflexive(int person) {
    return pronoun(PRONOUN_REFLEXIVE, person);
}

TextBuffer grammar_capitalise_sentences(const char* text) {
    TextBuffer out(text ? text : "");
    out.make_unique();
    char* p = out.writable_data();
    bool at_start = true;
    for (; *p; ++p) {
        // The start mark waits through blanks, digits and signs for the next letter, so "done. 3
        // rats" becomes "Done. 3 Rats".
        if (*p != ' ' && at_start && is_letter(*p)) {
            if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
            at_start = false;
        }
        if (grammar_is_sentence_end(*p)) at_start = true;
    }
    return out;
}
