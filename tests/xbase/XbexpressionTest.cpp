// dBASE expressions: one table of expression, record and expected value, and one of malformed
// expressions with the position of the fault.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "XbTestSupport.h"
#include "common/Numbers.h"
#include "xbase/Tdbffile.h"
#include "xbase/Txbexpression.h"
#include "xbase/Xberror.h"
#include "xbase/Xbkeys.h"

namespace {

class XbexpressionTest : public ::testing::Test {
  protected:
    // One table is built for the whole suite and shared by every test. Record 2 is deleted and has
    // a blank date, and record 3 has an accented name.
    static void SetUpTestSuite() {
        dir_ = new xbtest::TempDir();
        auto table = kv::TDbfFile::Create(dir_->Path("EXPR.DBF"), {{"NAME", 'C', 10},
                                                                   {"CITY", 'C', 12},
                                                                   {"NUM", 'N', 8, 2},
                                                                   {"QTY", 'N', 5},
                                                                   {"DAY", 'D', 8},
                                                                   {"FLAG", 'L', 1}});
        table->AppendRecord({"cbft", "MONTREAL", "12.50", "3", "19991231", "T"});
        // The extra true appends the record as deleted, which the DELETED() cases on record 2 rely
        // on.
        table->AppendRecord({"CKAC", "Laval", "-3.25", "0", "", "F"}, true);
        // The literal is split because a hex escape would also take the hex digit 'c' that
        // follows.
        table->AppendRecord(
            {"\xE9"
             "cole",
             "MONT", "0", "12", "20000229", "F"});
        table->Flush();
        // The suite owns the raw pointer from here on and deletes it in TearDownTestSuite.
        table_ = table.release();
    }
    static void TearDownTestSuite() {
        // The table is closed before the folder that holds its file is removed.
        delete table_;
        delete dir_;
    }

    // The value as "type:text": numbers with %g, dates as CCYYMMDD, logicals T or F.
    static std::string Eval(const std::string& text, uint32_t recno) {
        kv::TXbExpression e(text, table_);
        // The value is a reference into e, so the switch reads it before e goes out of scope.
        const kv::TXbValue& v = e.Evaluate(table_->Record(recno), recno);
        switch (v.Type) {
            case 'C':
                return "C:" + v.Str;
            case 'N':
                return kv::FormatC("N:%g", v.Num);
            case 'D': {
                // Dates are held as day numbers in Num. The conversion writes exactly 8 characters
                // without a terminator, and writes blanks for a blank date, as the cases show.
                char out[8];
                kv::DtosFromJulian(static_cast<long>(v.Num), out);
                return "D:" + std::string(out, 8);
            }
            default:
                return std::string("L:") + (v.Log ? "T" : "F");
        }
    }

    static xbtest::TempDir* dir_;
    static kv::TDbfFile* table_;
};

xbtest::TempDir* XbexpressionTest::dir_ = nullptr;
kv::TDbfFile* XbexpressionTest::table_ = nullptr;

struct Case {
    const char* Expression;
    uint32_t Record;
    const char* Expected;
};

// Some cases trace rules. "-" joins the texts and moves the left side's trailing blanks to the
// end: "cbft      " - "/" gives "cbft/      ". STR fills with stars when the width is too small
// (12345 in 3). STR rounds half away from zero: 2.5 gives 3 and -3.25 gives -3.3. "=" compares
// only as many characters as the right side has, so "ABC" = "" holds.
const Case kCases[] = {
    // Fields and text.
    {"NAME", 1, "C:cbft      "},
    {"UPPER(NAME)", 1, "C:CBFT      "},
    {"UPPER(NAME)", 3,
     "C:\xC9"
     "COLE     "},
    {"LOWER(\"\xC9"
     "COLE\")",
     1,
     "C:\xE9"
     "cole"},
    {"TRIM(NAME) + \"/\" + TRIM(CITY)", 1, "C:cbft/MONTREAL"},
    {"NAME - \"/\"", 1, "C:cbft/      "},
    {"'a' + [b] + \"c\"", 1, "C:abc"},
    {"SUBSTR(CITY, 3, 4)", 1, "C:NTRE"},
    {"SUBS(CITY, 3)", 1, "C:NTREAL    "},
    {"LEFT(CITY, 4)", 1, "C:MONT"},
    {"RIGHT(TRIM(CITY), 4)", 1, "C:REAL"},
    {"LTRIM(\"  x \")", 1, "C:x "},
    {"ALLTRIM(\"  x  \")", 1, "C:x"},
    {"RTRIM(CITY)", 2, "C:Laval"},
    {"STR(NUM, 8, 2)", 1, "C:   12.50"},
    {"STR(QTY)", 1, "C:         3"},
    {"STR(12345, 3)", 1, "C:***"},
    {"STR(2.5, 1)", 1, "C:3"},
    {"VAL(\"  42.5abc\")", 1, "N:42.5"},
    {"VAL(\"1.5E3\")", 1, "N:1500"},
    {"VAL(\"-2.5e-1x\")", 1, "N:-0.25"},
    {"88.5 + 0", 1, "N:88.5"},
    {"STR(-3.25, 6, 1)", 1, "C:  -3.3"},
    {"LEN(CITY)", 1, "N:12"},
    {"AT(\"TR\", CITY)", 1, "N:4"},
    // dBASE's string comparison: "=" compares the right-hand length only.
    {"\"AB\" = \"A\"", 1, "L:T"},
    {"\"A\" = \"AB\"", 1, "L:F"},
    {"\"ABC\" = \"\"", 1, "L:T"},
    {"CITY = \"MONT\"", 1, "L:T"},
    {"CITY = \"MONTREAL     \"", 1, "L:F"},
    {"CITY <> \"MONT\"", 2, "L:T"},
    {"CITY # \"Lav\"", 2, "L:F"},
    {"\"A\" < \"AB\"", 1, "L:T"},
    {"CITY >= \"MONT\" .AND. CITY < \"MONT\xA6\"", 1, "L:T"},
    {"CITY >= \"MONT\" .AND. CITY < \"MONT\xA6\"", 3, "L:T"},
    {"CITY >= \"MONT\" .AND. CITY < \"MONT\xA6\"", 2, "L:F"},
    {"UPPER(NAME) > \"Z\"", 3, "L:T"},  // accented letters sort after the unaccented ones
    {"\"TRE\" $ CITY", 1, "L:T"},
    {"\"XYZ\" $ CITY", 1, "L:F"},
    // Numbers.
    {"NUM * 2", 1, "N:25"},
    {"NUM + QTY", 1, "N:15.5"},
    {"-NUM", 2, "N:3.25"},
    {"2 ^ 3 ** 2", 1, "N:512"},
    {"7 / 2", 1, "N:3.5"},
    {"1 + 2 * 3", 1, "N:7"},
    {"(1 + 2) * 3", 1, "N:9"},
    {"QTY # 3", 1, "L:F"},
    {"NUM > 12.4 .AND. NUM < 12.6", 1, "L:T"},
    {"QTY>2.AND.QTY<4", 1, "L:T"},
    {".5 + 1.", 1, "N:1.5"},
    {"ROUND(2.345, 2)", 1, "N:2.35"},
    {"INT(-2.7) + ABS(-1)", 1, "N:-1"},
    // Dates.
    {"DTOS(DAY)", 1, "C:19991231"},
    {"DTOS(DAY)", 2, "C:        "},
    {"DTOC(DAY)", 1, "C:12/31/99"},
    {"DAY + 1", 1, "D:20000101"},
    {"DAY + 1", 2, "D:        "},
    {"DAY - CTOD(\"12/25/99\")", 1, "N:6"},
    {"CTOD(\"02/29/2000\")", 1, "D:20000229"},
    {"CTOD(\"02/30/99\")", 1, "D:        "},
    {"DAY = {12/31/99}", 1, "L:T"},
    {"DAY > DAY - 1", 1, "L:T"},
    {"YEAR(DAY) * 100 + MONTH(DAY)", 3, "N:200002"},
    {"STOD(\"20000229\") = DAY", 3, "L:T"},
    // Logicals and the record.
    {"FLAG", 1, "L:T"},
    {".NOT. FLAG .OR. .F.", 1, "L:F"},
    {".NOT. 1 = 2 .AND. .T.", 1, "L:T"},
    {"!FLAG", 2, "L:T"},
    {"FLAG = .T.", 1, "L:T"},
    {"IIF(FLAG, \"yes\", \"no\")", 1, "C:yes"},
    {"IIF(FLAG, 1, 2)", 2, "N:2"},
    {"RECNO()", 3, "N:3"},
    {"DELETED()", 2, "L:T"},
    {"DELETED()", 1, "L:F"},
    {"expr->name", 1, "C:cbft      "},
};

TEST_F(XbexpressionTest, EvaluatesEveryCaseOfTheTable) {
    // Each expression is parsed afresh and evaluated on its own record, and the failure message
    // names both.
    for (const Case& c : kCases) {
        EXPECT_EQ(Eval(c.Expression, c.Record), c.Expected)
            << c.Expression << " on record " << c.Record;
    }
}

// A character result reports the width its key would take. TRIM does not shrink it, so TRIM(NAME)
// + CITY is 10 + 12 = 22. IIF takes the wider branch (12), and SUBSTR(CITY, 3) is 12 − 3 + 1 = 10.
TEST_F(XbexpressionTest, CharacterResultsHaveTheWidthOfAnIndexKey) {
    const struct {
        const char* Expression;
        char Type;
        int Length;
    } cases[] = {
        {"NAME", 'C', 10},
        {"UPPER(NAME) + CITY", 'C', 22},
        {"STR(NUM, 8, 2)", 'C', 8},
        {"SUBSTR(CITY, 3, 4)", 'C', 4},
        {"SUBSTR(CITY, 3)", 'C', 10},
        {"DTOS(DAY)", 'C', 8},
        {"TRIM(NAME) + CITY", 'C', 22},
        {"IIF(FLAG, NAME, CITY)", 'C', 12},
        {"NUM", 'N', 12},
        {"DAY", 'D', 8},
        {"FLAG", 'L', 1},
    };
    for (const auto& c : cases) {
        kv::TXbExpression e(c.Expression, table_);
        EXPECT_EQ(e.Type(), c.Type) << c.Expression;
        EXPECT_EQ(e.Length(), c.Length) << c.Expression;
    }
    // SingleField gives the zero-based number of the field when the expression is that field alone
    // (CITY is the second field), and -1 for anything else.
    EXPECT_EQ(kv::TXbExpression("CITY", table_).SingleField(), 1);
    EXPECT_EQ(kv::TXbExpression("UPPER(CITY)", table_).SingleField(), -1);
}

TEST_F(XbexpressionTest, MalformedExpressionsNameTheFaultAndItsPosition) {
    const struct {
        const char* Expression;
        const char* Message;
    } cases[] = {
        {"NAME +", "unexpected end of expression at position 7"},
        {"NOSUCH = 1", "unknown field name NOSUCH at position 1"},
        {"NAME = 1", "cannot compare character with numeric at position 6"},
        {"UPPER(NAME", "')' expected at position 11"},
        {"\"abc", "unterminated string at position 1"},
        {"FOO(1)", "unknown function FOO at position 1"},
        {"SUBSTR(NAME)", "SUBSTR takes 2 to 3 argument(s) at position 1"},
        {"NAME .AND. FLAG", ".AND. needs a logical value, not character at position 1"},
        {"1 ? 2", "unexpected character '?' at position 3"},
        {"NUM + NAME", "cannot add character to numeric at position 5"},
        {"(NUM", "')' expected at position 5"},
        {"NUM NUM", "unexpected 'NUM' at position 5"},
        {"", "unexpected end of expression at position 1"},
        {"IIF(FLAG, 1, \"a\")", "IIF needs two results of the same type at position 14"},
        // Values no conversion can hold are errors, not undefined behaviour.
        {"DAY = {01/01/4294969296}", "date out of range at position 7"},
        {"RIGHT(NAME,3000000000)", "argument out of range at position 12"},
        {"SPACE(-100000000000000000000)", "argument out of range at position"},
    };
    // Construction alone must throw; getting past it counts as acceptance. Positions count from 1,
    // and an error at the end of the text points one past it, as with "(NUM" at 5.
    for (const auto& c : cases) {
        try {
            kv::TXbExpression e(c.Expression, table_);
            ADD_FAILURE() << "accepted: " << c.Expression;
        } catch (const kv::EXbaseError& e) {
            EXPECT_EQ(e.Code, kv::xbExpression);
            EXPECT_NE(e.Message.find(c.Message), std::string::npos)
                << c.Expression << " gave: " << e.Message;
        }
    }
}

TEST_F(XbexpressionTest, DeepNestingIsAnErrorNotAStackOverflow) {
    // Each deep text nests one form 100000 times. The unbalanced run of "(" must hit the depth
    // error before reaching the end of the text.
    auto repeat = [](const std::string& part, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) {
            text += part;
        }
        return text;
    };
    for (const std::string& deep :
         {repeat("(", 100000) + "NUM" + repeat(")", 100000), repeat("-", 100000) + "NUM",
          repeat(".NOT. ", 100000) + "FLAG", repeat("ABS(", 100000) + "NUM" + repeat(")", 100000),
          repeat("(", 100000)}) {
        try {
            kv::TXbExpression e(deep, table_);
            ADD_FAILURE() << "accepted " << deep.substr(0, 20) << "...";
        } catch (const kv::EXbaseError& e) {
            EXPECT_EQ(e.Code, kv::xbExpression);
            EXPECT_NE(e.Message.find("nested too deeply"), std::string::npos) << e.Message;
        }
    }
    // Far deeper than any expression a person writes still works.
    kv::TXbExpression nested(repeat("(", 150) + "-NUM" + repeat(")", 150), table_);
    EXPECT_EQ(nested.Type(), 'N');
}

TEST_F(XbexpressionTest, DateArithmeticBeyondTheCalendarIsAnErrorOfItsFunction) {
    for (const char* text : {"DTOS(DAY+1000000000000000000000)", "YEAR(DAY-100000000000000000000)",
                             "DTOC(DAY - 100000000000000000000)"}) {
        // These texts parse; the range error comes only at evaluation and points at position 1,
        // where the outer function starts.
        kv::TXbExpression e(text, table_);
        try {
            e.Evaluate(table_->Record(1), 1);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const kv::EXbaseError& error) {
            EXPECT_EQ(error.Code, kv::xbExpression);
            EXPECT_NE(error.Message.find("date out of range at position 1"), std::string::npos)
                << error.Message;
        }
    }
    // Within the calendar it works, up to the last day dBASE knows.
    EXPECT_EQ(Eval("DTOS(STOD(\"99991230\") + 1)", 1), "C:99991231");
}

// User text becomes a literal that no content can turn into more expression.
TEST_F(XbexpressionTest, QuotedLiteralsKeepTheirTextWhateverItHolds) {
    // The last three hold every delimiter: pieces joined with CHR(34).
    for (const char* text : {"MONTREAL", "X\" .OR. \"A\" = \"A", "l'Île [nord]", "a\"b'c", "",
                             "a\"b'c]", "\"') .OR. .T. .OR. ([\"", "\"\"'][\""}) {
        // The quoted text must parse as a single literal: compared with CITY it gives a logical,
        // and evaluated alone it gives back the text exactly.
        const std::string quoted = kv::XbQuoteLiteral(text);
        kv::TXbExpression e(quoted + " = CITY", table_);
        EXPECT_EQ(e.Type(), 'L') << quoted;
        EXPECT_EQ(Eval(quoted, 1), "C:" + std::string(text)) << quoted;
    }
    // Record 1's CITY is MONTREAL, so a literal holding operators compares false instead of adding
    // an .OR. that is always true.
    EXPECT_EQ(Eval("CITY = " + kv::XbQuoteLiteral("\"') .OR. .T. .OR. ([\""), 1), "L:F");
    // The classic injection matches nothing: the whole text is one value.
    EXPECT_EQ(Eval("CITY = " + kv::XbQuoteLiteral("X\" .OR. \"A\" = \"A"), 1), "L:F");
}

TEST_F(XbexpressionTest, QueryMustBeLogical) {
    kv::TXbExpression e("NAME", table_);
    // The constructor accepts a character expression; only evaluating it as a logical throws.
    EXPECT_THROW(e.EvaluateLogical(table_->Record(1), 1), kv::EXbaseError);
}

// Queries compiled by shape: each text, compiled after others of its shape, evaluates on every
// record as the same text parsed afresh; a tree is taken again only once its last user let it
// go, and never for a literal a function reads (CTOD's).
TEST_F(XbexpressionTest, QueriesOfOneShapeEvaluateAsTheirOwnTexts) {
    // The texts come in groups that differ only in their literals, and one also in its spacing.
    // Two rounds make each text be compiled after trees of its shape have already been used.
    const std::vector<std::string> texts = {
        "UPPER(NAME) = \"CBFT\"",
        "UPPER(NAME) = \"CKAC\"",
        "UPPER(NAME) = \"\xC9"
        "COL\"",
        "UPPER(NAME)  = \"CKAC\"",
        "CITY = 'MONT' .AND. NAME = \"cbft\"",
        "CITY = 'Lava' .AND. NAME = \"CKAC\"",
        "CITY = 'MONT' .AND. NAME = \"\xE9"
        "col\"",
        "CITY = [MONT]",
        "CITY = [Lava]",
        "\"MONTREAL\" $ CITY",
        "\"NOWHERE!\" $ CITY",
        "DTOS(CTOD(\"12/31/99\")) = \"19991231\"",
        "DTOS(CTOD(\"02/29/00\")) = \"20000229\"",
        "DTOS(CTOD(\"02/29/00\")) = \"19991231\"",
        "NAME + CITY = \"cbft      MONT\"",
        "NAME + CITY = \"\xE9"
        "cole     MONT\"",
    };
    kv::TXbExpressionCache cache;
    for (int round = 0; round < 2; ++round) {
        for (const std::string& text : texts) {
            // The shared pointer is released at the end of each pass, so the cache may hand the
            // same tree to the next text of that shape.
            const std::shared_ptr<kv::TXbExpression> kept = cache.Compile(text, table_);
            kv::TXbExpression fresh(text, table_);
            // The tree reports the text it was asked for, not the text it was first built from.
            EXPECT_EQ(kept->Text(), text);
            EXPECT_EQ(kept->Type(), fresh.Type()) << text;
            EXPECT_EQ(kept->Length(), fresh.Length()) << text;
            for (uint32_t recno = 1; recno <= 3; ++recno) {
                // The type, text, logical and number of the kept tree's value must all match those
                // of a fresh parse of the same text.
                const kv::TXbValue mine = kept->Evaluate(table_->Record(recno), recno);
                const kv::TXbValue& theirs = fresh.Evaluate(table_->Record(recno), recno);
                EXPECT_EQ(mine.Type, theirs.Type) << text << " #" << recno;
                EXPECT_EQ(mine.Str, theirs.Str) << text << " #" << recno;
                EXPECT_EQ(mine.Log, theirs.Log) << text << " #" << recno;
                EXPECT_EQ(mine.Num, theirs.Num) << text << " #" << recno;
            }
        }
    }
    // Taken again once let go; a new tree while the first is held.
    const kv::TXbExpression* first = cache.Compile("UPPER(NAME) = \"AAAA\"", table_).get();
    EXPECT_EQ(cache.Compile("UPPER(NAME) = \"BBBB\"", table_).get(), first);
    // While this result is held, a text of the same shape must get a different tree, and each tree
    // keeps its own text.
    const auto held = cache.Compile("UPPER(NAME) = \"CCCC\"", table_);
    const auto other = cache.Compile("UPPER(NAME) = \"DDDD\"", table_);
    EXPECT_NE(other.get(), held.get());
    EXPECT_EQ(other->Text(), "UPPER(NAME) = \"DDDD\"");
    EXPECT_EQ(held->Text(), "UPPER(NAME) = \"CCCC\"");
    // Errors are the parser's own.
    EXPECT_THROW(cache.Compile("UPPER(NAME) = \"CCCC", table_), kv::EXbaseError);
    EXPECT_THROW(cache.Compile("UPPER(NOFIELD) = \"CCCC\"", table_), kv::EXbaseError);
}

}  // namespace
