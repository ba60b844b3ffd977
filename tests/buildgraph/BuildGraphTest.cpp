// The build graph as build.ninja holds it: a program that the client starts
// from its application folder is built before anything that links the code
// starting it (the plug-in, the tests of its pages, a benchmark), so that a
// test built alone after a change of the program runs the program as it now
// is, not the one an earlier build left there.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kbtest/TempDir.h"

namespace {

// A program of the application folder (its path in the build folder) and
// the source whose code starts it.
struct Started {
    const char* program;
    const char* starter;
};

const Started kStarted[] = {
    {"app/Pagelet", "MainFrameModules/Rigwright/DeviceConfig/DeviceLinkWeb.cpp"},
};

struct Statement {
    std::string rule;
    std::vector<std::string> linked;  // explicit and implicit inputs
    std::vector<std::string> inputs;  // those and the order-only ones
};

// A word of a build line as ninja reads it ("$ ", "$:", "$$").
std::string Unescape(const std::string& word) {
    std::string out;
    for (size_t i = 0; i < word.size(); ++i)
        out += word[i] == '$' && i + 1 < word.size() ? word[++i] : word[i];
    return out;
}

// The words of a build line, split at unescaped spaces.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '$' && i + 1 < text.size()) {
            words.back() += text.substr(i++, 2);
        } else if (text[i] == ' ') {
            if (!words.back().empty()) words.emplace_back();
        } else {
            words.back() += text[i];
        }
    }
    if (words.back().empty()) words.pop_back();
    return words;
}

// The number of $ signs that end text.
size_t TrailingDollars(const std::string& text) {
    size_t n = 0;
    while (n < text.size() && text[text.size() - 1 - n] == '$') ++n;
    return n;
}

bool EndsWithUnescapedColon(const std::string& word) {
    return !word.empty() && word.back() == ':' && TrailingDollars(word.substr(0, word.size() - 1)) % 2 == 0;
}

// Every build statement of build.ninja, by each of its outputs.
class BuildGraph {
public:
    explicit BuildGraph(const std::string& text) {
        std::istringstream lines(text);
        std::string line, joined;
        while (std::getline(lines, line)) {
            // A line that ends in an unescaped $ goes on in the next one.
            if (TrailingDollars(line) % 2 == 1) {
                joined += line.substr(0, line.size() - 1);
                continue;
            }
            if (!joined.empty()) {
                const size_t text = line.find_first_not_of(' ');
                line = joined + (text == std::string::npos ? std::string() : line.substr(text));
                joined.clear();
            }
            if (line.compare(0, 6, "build ") == 0) Add(Words(line.substr(6)));
        }
    }

    const Statement* Of(const std::string& output) const {
        const auto it = m_byOutput.find(output);
        return it == m_byOutput.end() ? nullptr : it->second.get();
    }
    const std::map<std::string, std::shared_ptr<Statement>>& All() const { return m_byOutput; }

    // Whether building output waits for on, through any input.
    bool Waits(const std::string& output, const std::string& on) const {
        std::set<std::string> seen;
        std::vector<std::string> next{output};
        while (!next.empty()) {
            const std::string at = next.back();
            next.pop_back();
            if (at == on) return true;
            if (!seen.insert(at).second) continue;
            if (const Statement* s = Of(at)) next.insert(next.end(), s->inputs.begin(), s->inputs.end());
        }
        return false;
    }

private:
    void Add(const std::vector<std::string>& words) {
        auto statement = std::make_shared<Statement>();
        std::vector<std::string> outputs;
        size_t i = 0;
        for (; i < words.size(); ++i) {
            std::string word = words[i];
            const bool last = EndsWithUnescapedColon(word);
            if (last) word.pop_back();
            if (!word.empty() && word != "|") outputs.push_back(Unescape(word));
            if (last) break;
        }
        if (++i >= words.size()) return;
        statement->rule = words[i];
        bool orderOnly = false;
        for (++i; i < words.size(); ++i) {
            if (words[i] == "||" || words[i] == "|@") orderOnly = true;
            if (words[i] == "|" || words[i] == "||" || words[i] == "|@") continue;
            statement->inputs.push_back(Unescape(words[i]));
            if (!orderOnly) statement->linked.push_back(Unescape(words[i]));
        }
        for (const std::string& out : outputs) m_byOutput[out] = statement;
    }

    std::map<std::string, std::shared_ptr<Statement>> m_byOutput;
};

bool IsLink(const Statement& s) { return s.rule.find("_LINKER__") != std::string::npos; }

bool LinksAProgramOrLibrary(const Statement& s) {
    for (const char* kind : {"EXECUTABLE_LINKER__", "SHARED_LIBRARY_LINKER__", "MODULE_LIBRARY_LINKER__"})
        if (s.rule.find(kind) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(BuildGraph, WhatLinksTheCodeThatStartsAProgramIsBuiltAfterTheProgram) {
    const std::string text = kbtest::ReadFile(KB_BUILD_ROOT "/build.ninja");
    ASSERT_FALSE(text.empty());
    const BuildGraph graph(text);
    for (const Started& row : kStarted) {
        SCOPED_TRACE(row.program);
        ASSERT_NE(graph.Of(row.program), nullptr) << "no build statement makes it";
        // The objects compiled from the starter, then every library and
        // program that links one of them or a library holding one.
        std::set<std::string> holding;
        const std::string source = std::string(KB_SOURCE_ROOT "/") + row.starter;
        for (const auto& entry : graph.All())
            for (const std::string& in : entry.second->linked)
                if (in == source) holding.insert(entry.first);
        ASSERT_FALSE(holding.empty()) << "no object is compiled from " << row.starter;
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto& entry : graph.All()) {
                if (!IsLink(*entry.second) || holding.count(entry.first)) continue;
                for (const std::string& in : entry.second->linked) {
                    if (!holding.count(in)) continue;
                    grew = holding.insert(entry.first).second || grew;
                    break;
                }
            }
        }
        std::string early;
        int checked = 0;
        for (const std::string& output : holding) {
            if (!LinksAProgramOrLibrary(*graph.Of(output))) continue;
            ++checked;
            if (!graph.Waits(output, row.program)) early += "  " + output + "\n";
        }
        EXPECT_GT(checked, 0);
        EXPECT_EQ(early, "") << "these link " << row.starter << ", which starts " << row.program
                             << ", but are built without waiting for it:\n"
                             << early;
    }
}
