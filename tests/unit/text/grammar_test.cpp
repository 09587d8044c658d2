/*
 * Checks the English phrase rules through tables of input and expected text: articles, the split
 * of a phrase around its head noun, plurals, counted phrases, verb forms, pronouns and sentence
 * capitals. Most tests loop over a local table and stream the input behind the check, so a failure
 * names its row. The results hang together: the article and the plural both depend on which word
 * is the head, and a counted phrase needs both. A change to the splitting rules can therefore show
 * up in several tests at once.
 */
#include "text/grammar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A row for tests that turn one phrase into one text. Both pointers refer to string literals, so a
// row owns nothing.
struct TextCase {
    const char* input;
    const char* expected;
};

// An empty result means no article: the head is capitalised ("big Rock"), a pronoun, a mass noun
// such as "water", or plural. Otherwise the start of the whole phrase decides, not the head, so
// "old tree" gives "an " although "tree" starts with a consonant. Capitals behind the head do not
// count, as "dog named Rex" shows. An article carries its own trailing blank, so the noun can
// follow directly.
TEST(Grammar, ArticleFollowsFirstLetterAndNamedExceptions) {
    const TextCase cases[] = {
        {"boulder", "a "},
        {"elephant", "an "},
        {"euchre", "a "},
        {"honour", "an "},
        {"house", "a "},
        {"umbrella", "an "},
        {"unicorn", "a "},
        {"use", "a "},
        {"u", "a "},
        {"ugly duck", "an "},
        {"Primus", ""},
        {"Deuce", ""},
        {"you", ""},
        {"it", ""},
        {"water", ""},
        {"muddy water", ""},
        {"grass", ""},
        {"mud", ""},
        {"small rocks", ""},
        {"children", ""},
        {"large rock", "a "},
        {"old tree", "an "},
        {"iron gate", "an "},
        {"big Rock", ""},
        {"small rock (3)", "a "},
        {"pile of rocks", "a "},
        {"dog named Rex", "a "},
        {"7 dwarf", "a "},
        {"Ox", ""},
        {"", "a "},
        // Its final "s" makes it plural before the "euc" rule is reached.
        {"eucalyptus", ""},
    };
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two char pointers would compare their
    // addresses.
    for (const TextCase& c : cases) EXPECT_STREQ(c.expected, grammar_article(c.input)) << c.input;
}

// The articles worked out last are kept by the phrase's text, not by where it lies.
TEST(Grammar, ArticleFollowsTheTextOfAReusedBuffer) {
    // The array keeps one address while its text changes, so a lookup by pointer would still
    // answer "an " for "pear".
    char phrase[16] = "apple";
    EXPECT_STREQ("an ", grammar_article(phrase));
    std::strcpy(phrase, "pear");
    EXPECT_STREQ("a ", grammar_article(phrase));
    std::strcpy(phrase, "apples");
    EXPECT_STREQ("", grammar_article(phrase));
}

// The suffix starts at a joining word such as "of", "to" or "named", or at marks such as "(3)" or
// "!!". The head is the last word before it, and the prefix is what remains in front. "big pile of
// rocks" is cut before "of", which leaves "big pile" and so the head "pile". The blanks at the
// cuts belong to no part.
TEST(Grammar, SplitPhraseFindsPrefixHeadAndSuffix) {
    struct SplitCase {
        const char* input;
        const char* prefix;
        const char* head;
        const char* suffix;
    };
    // A joining word needs something in front of it: " of rocks" comes back whole as the head,
    // leading blank included. The full stop glued to "rocks." stays in the head too.
    const SplitCase cases[] = {
        {"rock", "", "rock", ""},
        {"large rock", "large", "rock", ""},
        {"very large rock", "very large", "rock", ""},
        {"small rock (3)", "small", "rock", "(3)"},
        {"rock !! ??", "", "rock", "!! ??"},
        {"pile of rocks", "", "pile", "of rocks"},
        {"big pile of rocks", "big", "pile", "of rocks"},
        {"way to go", "", "way", "to go"},
        {"dog named Rex", "", "dog", "named Rex"},
        // " of " outranks " to " even when it comes later.
        {"road to pile of rocks", "road to", "pile", "of rocks"},
        {" of rocks", "", " of rocks", ""},
        {"rocks.", "", "rocks.", ""},
        {"", "", "", ""},
    };
    for (const SplitCase& c : cases) {
        PhraseParts parts = grammar_split_phrase(c.input);
        EXPECT_STREQ(c.prefix, parts.prefix.text()) << c.input;
        EXPECT_STREQ(c.head, parts.head.text()) << c.input;
        EXPECT_STREQ(c.suffix, parts.suffix.text()) << c.input;
    }
}

// A final "s" makes a plural unless another "s" stands before it, so "grass" and "ss" are singular
// while a lone "s" is plural. Irregular plurals such as "feet" are recognised as well. "boxen"
// ends in "oxen" and must still fail, so that word cannot be matched as a bare ending.
TEST(Grammar, PluralWordTest) {
    struct PluralCase {
        const char* word;
        bool plural;
    };
    const PluralCase cases[] = {
        {"rocks", true},  {"grass", false}, {"ss", false},      {"s", true},    {"women", true},
        {"men", true},    {"oxen", true},   {"children", true}, {"feet", true}, {"foot", false},
        {"child", false}, {"ox", false},    {"rock", false},    {"", false},    {"boxen", false},
    };
    for (const PluralCase& c : cases) EXPECT_EQ(c.plural, grammar_is_plural_word(c.word)) << c.word;
    // The phrase test judges the head alone: "pile" decides the first phrase, and "(3)" does not
    // hide the ending of "rocks" in the second.
    EXPECT_FALSE(grammar_is_plural("pile of rocks"));
    EXPECT_TRUE(grammar_is_plural("small rocks (3)"));
}

// The prefix and suffix are put back unchanged around the new head. A head that is already plural
// ("feet") or capitalised ("Primus") stays as it is.
TEST(Grammar, PluralChangesTheHeadNounOnly) {
    // The ending picks the spelling, which is why compounds such as "field mouse" and "grandchild"
    // follow their last part. "house" and "doghouse" guard against a "mouse" rule that matches too
    // much. The letter before a "y" matters: "fly" gives "flies", but "day" gives "days".
    const TextCase cases[] = {
        {"small rock", "small rocks"},
        {"mouse", "mice"},
        {"field mouse", "field mice"},
        {"house", "houses"},
        {"doghouse", "doghouses"},
        {"child", "children"},
        {"grandchild", "grandchildren"},
        {"woman", "women"},
        {"knife", "knives"},
        {"ox", "oxen"},
        {"box", "boxes"},
        {"bush", "bushes"},
        {"church", "churches"},
        {"grass", "grasses"},
        {"potato", "potatoes"},
        {"waltz", "waltzes"},
        {"day", "days"},
        {"fly", "flies"},
        {"foot", "foots"},
        {"rocks", "rocks"},
        {"feet", "feet"},
        {"pile of rocks", "piles of rocks"},
        {"big pile of rocks", "big piles of rocks"},
        {"small rock (3)", "small rocks (3)"},
        {"Primus", "Primus"},
    };
    for (const TextCase& c : cases) EXPECT_STREQ(c.expected, grammar_plural(c.input).text()) << c.input;
}

// Zero gives "no" with the plural, one gives the singular without a number, and the other counts,
// -2 included, are written as digits before the plural. The article flag shows at a count of one,
// and even there "water" stays bare because its article is empty.
TEST(Grammar, CountPhrase) {
    struct CountCase {
        const char* noun;
        int count;
        bool with_article;
        const char* expected;
    };
    const CountCase cases[] = {
        {"small rock", 0, true, "no small rocks"}, {"small rock", 0, false, "no small rocks"},
        {"small rock", 2, true, "2 small rocks"},  {"small rock", 3, false, "3 small rocks"},
        {"small rock", 1, true, "a small rock"},   {"small rock", 1, false, "small rock"},
        {"elephant", 1, true, "an elephant"},      {"water", 1, true, "water"},
        {"boulder", -2, true, "-2 boulders"},      {"mouse", 12, true, "12 mice"},
    };
    for (const CountCase& c : cases)
        EXPECT_STREQ(c.expected, grammar_count_phrase(c.noun, c.count, c.with_article).text())
            << c.noun << " " << c.count;
}

// In the present tense the third person singular takes an ending and the other persons keep the
// bare verb, apart from "be". Just the first word is conjugated, so "pick up" becomes "picks up"
// and "be over there" becomes "is over there".
TEST(Grammar, Conjugation) {
    struct VerbCase {
        const char* verb;
        int person;
        bool past;
        const char* expected;
    };
    const VerbCase cases[] = {
        {"be", PERSON_YOU, false, "are"},
        {"be", PERSON_IT, false, "is"},
        {"be", PERSON_I, false, "am"},
        {"be", PERSON_THEY, false, "are"},
        {"be", PERSON_I, true, "was"},
        {"be", PERSON_YOU, true, "were"},
        {"have", PERSON_IT, false, "has"},
        {"have", PERSON_SHE, false, "has"},
        {"have", PERSON_YOU, false, "have"},
        {"have", PERSON_IT, true, "had"},
        {"push", PERSON_IT, false, "pushes"},
        {"try", PERSON_IT, false, "tries"},
        {"play", PERSON_HE, false, "plays"},
        {"do", PERSON_IT, false, "does"},
        {"miss", PERSON_IT, false, "misses"},
        {"catch", PERSON_IT, false, "catches"},
        {"fix", PERSON_IT, false, "fixes"},
        {"buzz", PERSON_IT, false, "buzzes"},
        {"climb", PERSON_IT, false, "climbs"},
        {"climb", PERSON_YOU, false, "climb"},
        {"climb", PERSON_I, false, "climb"},
        {"climb", PERSON_THEY, false, "climb"},
        {"climb", PERSON_IT, true, "climb"},
        {"pick up", PERSON_IT, false, "picks up"},
        {"pick up", PERSON_YOU, false, "pick up"},
        {"be over there", PERSON_IT, false, "is over there"},
    };
    for (const VerbCase& c : cases)
        EXPECT_STREQ(c.expected, grammar_conjugate(c.verb, c.person, c.past).text()) << c.verb << " " << c.person;
}

TEST(Grammar, PronounRowsByPerson) {
    EXPECT_STREQ("your", grammar_possessive(PERSON_YOU));
    EXPECT_STREQ("its", grammar_possessive(PERSON_IT));
    EXPECT_STREQ("their", grammar_possessive(PERSON_THEY));
    EXPECT_STREQ("her", grammar_possessive(PERSON_SHE));
    EXPECT_STREQ("yourself", grammar_reflexive(PERSON_YOU));
    EXPECT_STREQ("itself", grammar_reflexive(PERSON_IT));
    EXPECT_STREQ("ourselves", grammar_reflexive(PERSON_WE));
    EXPECT_STREQ("themselves", grammar_reflexive(PERSON_THEY_F));
    // A person outside the table must not read past it.
    EXPECT_STREQ("itself", grammar_reflexive(PERSON_COUNT));
    // Persons on either side of the table, here -1 and 42, fall back to the forms used for "it",
    // so the caller still gets text it can print.
    EXPECT_STREQ("its", grammar_possessive(-1));
    EXPECT_STREQ("is", grammar_conjugate("be", 42, false).text());
}

// A pronoun must match whole and in case: "I" counts but "i" does not, and the trailing blank in
// "you " is enough to fail.
TEST(Grammar, PronounsAndSentenceEnds) {
    for (const char* word : {"I", "you", "he", "she", "it", "they", "we"}) EXPECT_TRUE(grammar_is_pronoun(word));
    for (const char* word : {"You", "i", "them", "its", "", "you "}) EXPECT_FALSE(grammar_is_pronoun(word)) << word;
    // Looping over a std::string leaves out the terminating zero, which a loop over the bare
    // literal would also pass to the check.
    for (char c : std::string("!\".?")) EXPECT_TRUE(grammar_is_sentence_end(c));
    for (char c : std::string(",:; a'")) EXPECT_FALSE(grammar_is_sentence_end(c));
    for (char c : std::string("aeiou")) EXPECT_TRUE(grammar_is_vowel(c));
    for (char c : std::string("AEyb ")) EXPECT_FALSE(grammar_is_vowel(c));
}

// The first letter of the text and the first letter after a sentence end become capitals, whatever
// lies between. No blank is needed, as "why?no.yes" shows, and digits are passed over: in "  3
// small rocks" the "s" is raised. A quotation mark counts as a sentence end, which gives "Tag" its
// capital after the colon.
TEST(Grammar, CapitaliseSentences) {
    const TextCase cases[] = {
        {"you push a boulder.  primus is blocked.", "You push a boulder.  Primus is blocked."},
        {"primus yells: \"tag!  you're it!\"", "Primus yells: \"Tag!  You're it!\""},
        {"  3 small rocks\n", "  3 Small rocks\n"},
        {"why?no.yes", "Why?No.Yes"},
        {"Already Upper.  ok", "Already Upper.  Ok"},
        {"e.g. this", "E.G. This"},
        {"", ""},
    };
    for (const TextCase& c : cases) EXPECT_STREQ(c.expected, grammar_capitalise_sentences(c.input).text()) << c.input;
}

}  // namespace
