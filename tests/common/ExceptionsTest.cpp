/*
 * Tests the library's exception classes. Each class has a fixed text, optionally followed by a
 * newline and a detail, and what() returns the same text as Message. RethrowWithContext, called
 * inside a catch handler, rethrows the exception in flight with one more context line in front.
 * Library exceptions keep their class, while foreign ones become EUndefinedError or take a
 * caller-given text.
 */
#include "common/Exceptions.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Default construction gives exactly the fixed text, a detail argument appends "\n" plus the
// detail, and what() must match Message.
template <class E>
void ExpectMessages(const std::string& fixed) {
    EXPECT_EQ(E().Message, fixed);
    EXPECT_EQ(E("detail").Message, fixed + "\ndetail");
    EXPECT_STREQ(E("x").what(), (fixed + "\nx").c_str());
}

TEST(Exceptions, LibraryExceptionsCarryTheirFixedTexts) {
    ExpectMessages<kv::EUndefinedError>("An undefined error has occured.");
    ExpectMessages<kv::EIndexOutOfRange>("Index out of range.");
    ExpectMessages<kv::ENullPointer>("NULL Pointer.");
    ExpectMessages<kv::EPatternNotFound>("Pattern was not found.");
    ExpectMessages<kv::EWrongVersion>("Wrong version.");
}

void Inner() {
    try {
        throw kv::EWrongVersion("found 3");
    } catch (...) {
        kv::RethrowWithContext("TInner::Load has failed.");
    }
}

// Outer's handler runs after Inner's has already added its line, so Outer's line lands above it.
void Outer() {
    try {
        Inner();
    } catch (...) {
        kv::RethrowWithContext("TOuter::Load has failed.");
    }
}

TEST(Exceptions, ContextLinesStackOutermostFirstAndKeepTheClass) {
    try {
        Outer();
        FAIL() << "no exception";
    } catch (const kv::EWrongVersion& e) {
        EXPECT_EQ(e.Message,
                  "TOuter::Load has failed.\nTInner::Load has failed.\nWrong version.\nfound 3");
    }
}

// The runtime_error's own text "boom" is dropped: only the context line and the undefined-error
// text remain.
TEST(Exceptions, ForeignFailuresBecomeUndefinedErrors) {
    try {
        try {
            throw std::runtime_error("boom");
        } catch (...) {
            kv::RethrowWithContext("TFm::LoadFromFile has failed.");
        }
    } catch (const kv::EUndefinedError& e) {
        EXPECT_EQ(e.Message, "TFm::LoadFromFile has failed.\nAn undefined error has occured.");
    }
    try {
        try {
            throw 42;
        } catch (...) {
            // With the second argument, that text stands in place of the fixed undefined-error
            // text for a failure that is not a library exception.
            kv::RethrowWithContext("kv::GetNextRecord has failed.", "Undefined error");
        }
    } catch (const kv::Exception& e) {
        EXPECT_EQ(e.Message, "kv::GetNextRecord has failed.\nUndefined error");
    }
}

}  // namespace
