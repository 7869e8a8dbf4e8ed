// Each program's --help against its man page: every option and command of the usage is an item
// of the page's OPTIONS section, and every option the section names is in the usage.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Output {
    int Code = -1;
    std::string Out;
};

// Standard output alone. The registry file is in a folder of the test's own, so no stored
// setting of whoever runs the tests is read.
Output RunProgram(const std::string& program, const std::vector<std::string>& args) {
    std::string folder = (fs::temp_directory_path() / "man-tests-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        ADD_FAILURE() << "no temporary folder";
        return {};
    }
    std::string command = "VELMORA_REGISTRY='" + folder + "/registry.reg' '" + program + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " 2>/dev/null";
    Output result;
    FILE* pipe = ::popen(command.c_str(), "r");
    int c;
    while ((c = std::fgetc(pipe)) != EOF) result.Out += static_cast<char>(c);
    const int status = ::pclose(pipe);
    result.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    fs::remove_all(folder);
    return result;
}

std::string ReadPage(const std::string& name) {
    std::ifstream in(fs::path(MAN_FOLDER) / name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The page's text as a reader sees the words: roff's "\-" is a "-", font changes are dropped.
std::string Plain(std::string roff) {
    roff = std::regex_replace(roff, std::regex(R"(\\f(\[[^\]]*\]|\(..|.))"), "");
    roff = std::regex_replace(roff, std::regex(R"(\\-)"), "-");
    return std::regex_replace(roff, std::regex(R"(\\&)"), "");
}

// The lines from ".SH NAME" to the next section heading.
std::vector<std::string> Section(const std::string& page, const std::string& name) {
    std::vector<std::string> lines;
    std::istringstream in(page);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(".SH")) {
            std::string heading = line.substr(3);
            heading.erase(0, heading.find_first_not_of(" \""));
            heading.erase(heading.find_last_not_of(" \"") + 1);
            inside = heading == name;
        } else if (inside) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::set<std::string> Options(const std::string& text) {
    std::set<std::string> options;
    const std::regex option(R"((^|[^A-Za-z0-9-])(--[a-z][a-z0-9-]*))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it)
        options.insert((*it)[2]);
    return options;
}

// The command words of the usage's synopsis lines ("usage: xbtool walk TABLE.DBF TAG",
// "       zelbtool [--folder DIR] [--fr] city|callsign ..."): the first word after the program's
// name and its bracketed options, when it is written in lower case.
std::set<std::string> Commands(const std::string& usage, const std::string& program) {
    std::set<std::string> commands;
    std::istringstream in(usage);
    const std::regex synopsis("^(usage: |Usage: |\\s+)" + program + "( (.*))?$");
    const std::regex brackets(R"(\[[^\[\]]*\](\.\.\.)?)");
    const std::regex words("^[a-z]+(\\|[a-z]+)*$");
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (!std::regex_match(line, match, synopsis))
            continue;
        std::string rest = match[3];
        for (std::string before; before != rest;) {
            before = rest;
            rest = std::regex_replace(rest, brackets, "");
        }
        std::istringstream tokens(rest);
        std::string first;
        tokens >> first;
        if (!std::regex_match(first, words))
            continue;
        std::istringstream parts(first);
        for (std::string part; std::getline(parts, part, '|');) commands.insert(part);
    }
    return commands;
}

// What the items of the OPTIONS section name: the options and first words of the lines that
// follow ".TP" (the item's tag), and every option of the section's text.
struct OptionsSection {
    std::set<std::string> TagOptions, TagWords, AllOptions;
};

OptionsSection ReadOptionsSection(const std::string& page) {
    OptionsSection section;
    const std::vector<std::string> lines = Section(page, "OPTIONS");
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = Plain(lines[i]);
        for (const std::string& o : Options(line)) section.AllOptions.insert(o);
        if (i == 0 || !lines[i - 1].starts_with(".TP"))
            continue;
        for (const std::string& o : Options(line)) section.TagOptions.insert(o);
        std::string tag = line;
        if (tag.starts_with("."))
            tag.erase(0, tag.find(' ') == std::string::npos ? tag.size() : tag.find(' ') + 1);
        std::smatch word;
        if (std::regex_search(tag, word, std::regex(R"(^"?([a-z]+)\b)")))
            section.TagWords.insert(word[1]);
    }
    return section;
}

struct Program {
    const char* Name;
    const char* Path;
    std::vector<std::vector<std::string>> HelpCommandLines;
};

const Program kPrograms[] = {
    {"velmora", VELMORA_EXE, {{"--help"}, {"--headless", "--help"}}},
    {"xbtool", XBTOOL_EXE, {{"--help"}}},
    {"zelbtool", ZELBTOOL_EXE, {{"--help"}}},
};

TEST(ManPagesTest, EveryOptionAndCommandOfTheUsageIsAnItemOfTheManPageAndNoMore) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.Name);
        std::string usage;
        for (const std::vector<std::string>& args : program.HelpCommandLines) {
            const Output help = RunProgram(program.Path, args);
            EXPECT_EQ(help.Code, 0) << args.back();
            usage += help.Out;
        }
        const std::set<std::string> options = Options(usage);
        const std::set<std::string> commands = Commands(usage, program.Name);
        // The extraction itself: a usage that lost its synopsis must not pass as "nothing to
        // check".
        ASSERT_TRUE(options.contains("--help")) << usage;
        if (std::string(program.Name) != "velmora") {
            ASSERT_FALSE(commands.empty()) << usage;
        }

        const std::string page = ReadPage(std::string(program.Name) + ".1");
        ASSERT_FALSE(page.empty()) << "no man page";
        for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                                    "EXAMPLES", "SEE ALSO"}) {
            EXPECT_FALSE(Section(page, heading).empty()) << "no section " << heading;
        }
        const OptionsSection section = ReadOptionsSection(page);
        for (const std::string& option : options) {
            EXPECT_TRUE(section.TagOptions.contains(option))
                << option << " of --help is no item of the man page's OPTIONS";
        }
        for (const std::string& command : commands) {
            EXPECT_TRUE(section.TagWords.contains(command))
                << "the command " << command << " of --help is no item of the man page's OPTIONS";
        }
        for (const std::string& option : section.AllOptions) {
            EXPECT_TRUE(options.contains(option))
                << option << " of the man page's OPTIONS is not in --help";
        }
        for (const std::string& word : section.TagWords) {
            EXPECT_TRUE(commands.contains(word))
                << "the item " << word << " of the man page's OPTIONS is no command of --help";
        }
    }
}

// The parsing above on pages written here, so a check that finds nothing cannot pass for one that
// finds everything.
TEST(ManPagesTest, TheOptionsSectionIsReadFromItsItemTags) {
    const std::string page =
        ".SH OPTIONS\n.TP\n.BI \\-\\-url \" URL\"\nthe \\fB\\-\\-no\\-proxy\\fR twin\n"
        ".TP\n.B walk\nwalks\n.TP\n\\fBquery\\fR \\fITABLE\\fR\nasks\n"
        ".SH EXIT STATUS\n\\-\\-ignored\n";
    const OptionsSection section = ReadOptionsSection(page);
    EXPECT_EQ(section.TagOptions, std::set<std::string>{"--url"});
    EXPECT_EQ(section.AllOptions, (std::set<std::string>{"--url", "--no-proxy"}));
    EXPECT_EQ(section.TagWords, (std::set<std::string>{"walk", "query"}));
    EXPECT_EQ(Commands("usage: zelbtool [--folder DIR | --central FILE] [--fr] COMMAND ...\n"
                       "       zelbtool [--a [B]...] city|callsign fm|tv|am PREFIX\n"
                       "       zelbtool --help\n  Lists the stations.\n",
                       "zelbtool"),
              (std::set<std::string>{"city", "callsign"}));
    EXPECT_EQ(Options("a --b-c, x--y (--z) \\-\\-w"), (std::set<std::string>{"--b-c", "--z"}));
}

}  // namespace
