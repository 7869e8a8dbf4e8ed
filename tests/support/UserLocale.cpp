// Linked into suites that also run under a French locale: before any test, take the user's
// locale from the environment as the front ends do (setlocale(LC_ALL, "")), so that code that
// leaned on the process locale would read and write "," and fail the same tests.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class UserLocaleEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        const char* wanted = std::getenv("LC_ALL");
        const char* set = std::setlocale(LC_ALL, "");
        if (wanted != nullptr && std::strncmp(wanted, "fr_FR", 5) == 0) {
            // A locale that is not generated would silently leave "C" and prove nothing.
            ASSERT_NE(set, nullptr) << "locale " << wanted << " is not available";
            ASSERT_STREQ(std::localeconv()->decimal_point, ",")
                << "locale " << wanted << " did not take effect";
        }
    }
};

const testing::Environment* const gUserLocale =
    testing::AddGlobalTestEnvironment(new UserLocaleEnvironment);

}  // namespace
