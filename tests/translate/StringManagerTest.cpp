/*
 * Tests TStringManager: looking up a text by index in whichever of its English or French lists
 * matches the current language, the difference between ChangeLanguage and Translate for the
 * OnLanguageChange event, and writing the lists to bytes and reading them back.
 */
#include <gtest/gtest.h>

#include "translate/Tstringmanager.h"

namespace {

TEST(StringManager, ReturnsTheTextOfTheCurrentLanguageOrNothing) {
    TStringManager strings;
    strings.English = {"one", "two", "three"};
    strings.French = {"un", "deux"};  // shorter than the English list
    struct Case {
        kv::TLanguage language;
        int index;
        const char* text;
    };
    // Index 2 and 3 in French and 3 in English lie past the end of their list, and -1 lies before
    // its start; each must give an empty text, not an error.
    const Case cases[] = {{kv::lgEnglish, 1, "two"}, {kv::lgFrench, 1, "deux"},
                          {kv::lgFrench, 2, ""},     {kv::lgFrench, 3, ""},
                          {kv::lgFrench, -1, ""},    {kv::lgEnglish, 3, ""}};
    for (const Case& c : cases) {
        strings.ChangeLanguage(c.language);
        EXPECT_EQ(strings.GetString(c.index), c.text) << c.index;
        EXPECT_EQ(strings[c.index], c.text);
    }
    // The loop ends on an English case, so the count is taken with English current.
    EXPECT_EQ(strings.GetCount(), 3);
}

TEST(StringManager, OnlyTranslateFiresTheEventAndOnlyOnAChange) {
    TStringManager strings;
    int events = 0;
    strings.OnLanguageChange = [&](QObject* sender) {
        EXPECT_EQ(sender, &strings);
        ++events;
    };
    strings.ChangeLanguage(kv::lgFrench);
    EXPECT_EQ(events, 0);
    strings.ChangeLanguage(kv::lgEnglish);
    strings.Translate(kv::lgFrench);
    // The second Translate to French is no change, so the event count stays at one.
    strings.Translate(kv::lgFrench);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(strings.GetLanguage(), kv::lgFrench);
}

TEST(StringManager, StoredListsRoundTrip) {
    TStringManager strings;
    strings.English = {"Aborted", "", "Update completed successfully"};
    strings.French = {"Annulé", "", "Mise à jour terminée"};
    TStringManager read;
    read.ReadData(strings.WriteData());
    EXPECT_EQ(read.English, strings.English);
    EXPECT_EQ(read.French, strings.French);
    EXPECT_EQ(strings.WriteData().substr(0, 19),
              "\x11"
              "EnglishStringList\x0A");
}

}  // namespace
